#pragma once
// The late-bound value of the system: empty, null, Boolean, whole numbers,
// floating numbers, dates, text, dispatch objects, arrays and registered
// custom types whose payload is a reference-counted object. One set of
// conversion rules serves every caller: numbers become text with a decimal
// comma, Booleans "True"/"False", dates "dd.mm.yyyy hh:mm:ss".
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/core/KorError.h"

namespace kor {

class TRefCountedObject;
class IDispatch;
class TCustomVariantType;

KOR_ERROR_CLASS(EVariantError, EKorError);
// A value that cannot become the asked type.
KOR_ERROR_CLASS(EVariantTypeCastError, EVariantError);
// An operator that the operands' types do not support.
KOR_ERROR_CLASS(EVariantInvalidOpError, EVariantError);
// A late-bound member call that the value cannot answer.
KOR_ERROR_CLASS(EVariantDispatchError, EVariantError);

using VarTypeCode = uint16_t;
// The type codes of the COM Variant, so codes read the same in logs and files.
inline constexpr VarTypeCode varEmpty = 0x0000;
inline constexpr VarTypeCode varNull = 0x0001;
inline constexpr VarTypeCode varSmallint = 0x0002;
inline constexpr VarTypeCode varInteger = 0x0003;
inline constexpr VarTypeCode varSingle = 0x0004;
inline constexpr VarTypeCode varDouble = 0x0005;
inline constexpr VarTypeCode varCurrency = 0x0006;
inline constexpr VarTypeCode varDate = 0x0007;
inline constexpr VarTypeCode varOleStr = 0x0008;
inline constexpr VarTypeCode varDispatch = 0x0009;
inline constexpr VarTypeCode varBoolean = 0x000B;
inline constexpr VarTypeCode varShortInt = 0x0010;
inline constexpr VarTypeCode varByte = 0x0011;
inline constexpr VarTypeCode varWord = 0x0012;
inline constexpr VarTypeCode varLongWord = 0x0013;
inline constexpr VarTypeCode varInt64 = 0x0014;
inline constexpr VarTypeCode varString = 0x0100;
inline constexpr VarTypeCode varFirstCustom = 0x010F;
inline constexpr VarTypeCode varArray = 0x2000;
inline constexpr VarTypeCode varTypeMask = 0x0FFF;

class Variant {
 public:
  Variant() = default;
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  Variant(bool value);
  Variant(int32_t value);
  Variant(int64_t value);
  Variant(double value);
  Variant(const char* text);
  Variant(std::string text);
  Variant(std::string_view text);
  Variant(std::vector<Variant> elements);
  // Holds the interface with one added reference; nullptr gives an empty
  // dispatch value.
  Variant(IDispatch* dispatch);

  static Variant Null();
  static Variant FromDate(double dateTime);
  static Variant FromSingle(float value);
  static Variant FromSmallint(int16_t value);
  static Variant FromByte(uint8_t value);
  static Variant FromWord(uint16_t value);
  static Variant FromLongWord(uint32_t value);
  static Variant FromCurrency(double value);
  // Text that the source held as wide text; inside the system it is still 1252.
  static Variant FromWideString(std::string text);

  VarTypeCode Type() const { return type_; }
  bool IsEmpty() const { return type_ == varEmpty; }
  bool IsNull() const { return type_ == varNull; }
  bool IsEmptyOrNull() const { return type_ == varEmpty || type_ == varNull; }
  bool IsArray() const { return type_ == varArray; }
  bool IsText() const { return type_ == varString || type_ == varOleStr; }
  bool IsNumeric() const;
  bool IsCustom() const { return type_ >= varFirstCustom && type_ < varArray; }
  void Clear();

  // Conversions; a value that has no such reading raises EVariantTypeCastError.
  std::string ToString() const;
  double ToDouble() const;
  int64_t ToInt64() const;  // floating values round half to even
  int32_t ToInt32() const;
  bool ToBoolean() const;
  // The dispatch interface (no reference added): a dispatch value, or a
  // custom value whose type can give one.
  IDispatch* ToDispatch() const;

  // Raw access to the stored kind (no conversion).
  int64_t RawInteger() const { return int_; }
  double RawDouble() const { return double_; }
  const std::string& RawText() const { return text_; }
  IDispatch* RawDispatch() const { return dispatch_; }
  const std::vector<Variant>& Elements() const { return elements_; }
  std::vector<Variant>& Elements() { return elements_; }

  // Custom types: the payload object and two free words that a type may use
  // (the PDF writer keeps an owning file and an object number there).
  TCustomVariantType* CustomType() const;
  TRefCountedObject* CustomObject() const { return object_; }
  uintptr_t CustomWord1() const { return word1_; }
  uint32_t CustomWord2() const { return word2_; }
  void SetCustomWords(uintptr_t word1, uint32_t word2) { word1_ = word1; word2_ = word2; }

 private:
  friend class TCustomVariantType;
  void CopyFrom(const Variant& other);
  void MoveFrom(Variant& other) noexcept;

  VarTypeCode type_ = varEmpty;
  int64_t int_ = 0;        // Boolean (0/1), every whole-number type
  double double_ = 0;      // Single, Double, Currency, Date
  std::string text_;       // String, OleStr
  std::vector<Variant> elements_;
  IDispatch* dispatch_ = nullptr;
  TRefCountedObject* object_ = nullptr;
  uintptr_t word1_ = 0;
  uint32_t word2_ = 0;
};

// The name of a type code as the conversion errors show it ("String", "Double", ...).
std::string VarTypeName(VarTypeCode type);

// Operators.
Variant VarAdd(const Variant& a, const Variant& b);
// -1, 0 or 1. Numbers compare by value, texts with the case-sensitive
// Norwegian order, a text against a number as a number; empty counts as
// 0 or the empty text, Null below everything else.
int VarCompare(const Variant& a, const Variant& b);
bool VarSameValue(const Variant& a, const Variant& b);

// The return value at the index of the first case that matches `value` (a
// text compares without regard to case, other values as Variants); when none
// matches, the extra last return value or an empty Variant. The return values
// number the cases or one more.
Variant IfThen(const Variant& value, std::span<const Variant> cases, std::span<const Variant> returns);
Variant IfThen(const Variant& value, std::initializer_list<Variant> cases, std::initializer_list<Variant> returns);

// Floating-point text as the system shows it: shortest form of up to 15
// significant digits, decimal comma, exponent as "E-7"/"E20".
std::string FloatToText(double value);
// Date-time (days since 30.12.1899) as "dd.mm.yyyy", with " hh:mm:ss" unless midnight.
std::string DateTimeToText(double dateTime);
// A number text with a decimal comma or point; false when it is not one.
bool TryTextToDouble(std::string_view text, double& value);

// A registered custom Variant type: its payload is a reference-counted
// object, and late-bound member access on its values goes through the hooks
// below. Each instance registers itself and receives its own type code.
class TCustomVariantType {
 public:
  TCustomVariantType();
  virtual ~TCustomVariantType();
  TCustomVariantType(const TCustomVariantType&) = delete;
  TCustomVariantType& operator=(const TCustomVariantType&) = delete;

  VarTypeCode VarType() const { return varType_; }
  static TCustomVariantType* Find(VarTypeCode type);

  // Makes v a value of this type holding `object` with one added reference;
  // nullptr gives a value of this type that holds nothing.
  void WrapObject(TRefCountedObject* object, Variant& v) const;
  TRefCountedObject* UnwrapObject(const Variant& v) const { return v.object_; }

  virtual void Clear(Variant& v) const;
  virtual bool IsClear(const Variant& v) const { return v.object_ == nullptr; }
  virtual void Copy(Variant& dest, const Variant& source) const;
  // Text of the value: the payload's class name here.
  virtual std::string CastToString(const Variant& v) const;
  // The payload's dispatch interface; the cast error when it has none.
  virtual IDispatch* CastToDispatch(const Variant& v) const;
  // True when `value + text` joins the value's text with the text.
  virtual bool JoinsWithText() const { return false; }
  // Raised for every cast of a value of this type that the type does not
  // answer: the type's own error (ThrowCastError), else the standard one.
  [[noreturn]] void RaiseCastError(const Variant& v, VarTypeCode target) const;

  // Late-bound hooks; false means the member could not be reached.
  virtual bool DoFunction(Variant& result, const Variant& v, const std::string& name,
                          const std::vector<Variant>& args) const;
  virtual bool DoProcedure(const Variant& v, const std::string& name,
                           const std::vector<Variant>& args) const;
  virtual bool GetProperty(Variant& result, const Variant& v, const std::string& name) const;
  virtual bool SetProperty(const Variant& v, const std::string& name, const Variant& value) const;

  enum class CallKind { Method, PropertyGet, PropertyPut };
  // The late-binding dispatcher: tries the hooks in a fixed order and raises
  // EVariantDispatchError when none answers. `result` is nullptr when the
  // caller wants no result.
  virtual void DispInvoke(Variant* result, const Variant& v, CallKind kind,
                          const std::string& name, const std::vector<Variant>& args) const;

 protected:
  // A type with its own cast error throws it here; returning gives the
  // standard conversion error.
  virtual void ThrowCastError(const Variant&, VarTypeCode) const {}

 private:
  VarTypeCode varType_;
};

}  // namespace kor
