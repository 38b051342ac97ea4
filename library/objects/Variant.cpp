/*
 * Implements the late-bound Variant: construction, copy and move with reference counting of
 * dispatch and custom payloads, conversions to text, numbers, Booleans and dispatch, the add and
 * compare operators, and the registry of custom types. Conversions and operators branch on type_
 * and, for codes from varFirstCustom below varArray, fall back to the TCustomVariantType found by
 * that code, which may supply its own copy, clear, text, dispatch and cast-error behaviour. Types
 * register in constructor order and receive consecutive codes, so Find is an index into one
 * vector. Text output uses a decimal comma and day-first dates; text input accepts a comma or a
 * point.
 */
#include "library/objects/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cctype>
#include <limits>

#include "library/objects/Dispatch.h"
#include "library/text/KorText.h"
#include "library/objects/PropertyLists.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

// Registered custom types by code (window thread only, like every registry here).
std::vector<TCustomVariantType*>& CustomTypes() {
  // Slot = type code - varFirstCustom. A destroyed type leaves a null slot rather than being
  // erased, so the codes of the other types keep their slots. The function-local static exists
  // before the first registration, even from a static type instance.
  static std::vector<TCustomVariantType*> types;
  return types;
}

// Boolean counts as whole because its value sits in int_ as 0 or 1; this set picks the exact
// integer path in the conversions, VarAdd and VarCompare.
bool IsWholeType(VarTypeCode t) {
  switch (t) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64: case varBoolean:
      return true;
    default:
      return false;
  }
}

bool IsFloatType(VarTypeCode t) {
  // Currency and Date are held in double_, so they take the floating path everywhere.
  return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

[[noreturn]] void CastError(VarTypeCode from, VarTypeCode to) {
  // VarTypeName shows every unlisted code, registered or not, as "Custom".
  throw EVariantTypeCastError("Could not convert variant of type (" + VarTypeName(from) +
                              ") into type (" + VarTypeName(to) + ")");
}

// A value of a custom type fails through its type, which may have its own message.
[[noreturn]] void CastErrorOf(const Variant& v, VarTypeCode to) {
  // A registered type's RaiseCastError does not return; an unregistered custom code falls through
  // to the standard message.
  if (v.IsCustom())
    if (TCustomVariantType* type = v.CustomType()) type->RaiseCastError(v, to);
  CastError(v.Type(), to);
}

int64_t RoundHalfEven(double value, VarTypeCode from) {
  // The bounds are -2^63 (allowed) and 2^63 (not representable, so excluded); NaN and infinities
  // also fail. nearbyint in the default rounding mode rounds half to even: 2.5 gives 2, 3.5 gives
  // 4, -2.5 gives -2.
  if (!std::isfinite(value) || value >= 9.2233720368547758e18 || value < -9.2233720368547758e18)
    CastError(from, varInt64);
  return static_cast<int64_t>(std::nearbyint(value));
}

// Shifts the epoch so each year starts in March and the leap day ends it, then splits the count
// into 400-year eras of 146097 days, the year of the era, the day of that year and the month; z =
// 0 gives the day named in the comment below.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  // Days since 1970-01-01 to a proleptic Gregorian date.
  z += 719468;
  // Subtracting 146096 first makes the division round down for negative counts, so days before the
  // epoch land in the right era.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The year of the era, 0 to 399, corrected for the leap days every 4, 100 and 400 years.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March (0), so mp 10 and 11 are January and February, which belong to the
  // following calendar year; hence the +1 below.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

std::string VarTypeName(VarTypeCode type) {
  switch (type) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varDispatch: return "Dispatch";
    case varBoolean: return "Boolean";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varString: return "String";
    case varArray: return "Array";
    default: return "Custom";
  }
}

// Works from the 15-digit scientific form so that rounding can move the exponent:
// 9.9999999999999999 rounds to 1.00000000000000e+01 and is shown as "10".
std::string FloatToText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  // Also catches -0.0, which would otherwise print as "-0".
  if (value == 0) return "0";
  // to_chars ignores the C locale, which a Qt program sets from the user's.
  char buffer[64];
  // Trailing zeros are only stripped after a point, so whole parts such as "100" keep theirs.
  auto trimmed = [](std::string text) {
    if (text.find('.') != std::string::npos) {
      while (text.back() == '0') text.pop_back();
      if (text.back() == '.') text.pop_back();
    }
    return text;
  };
  // The decimal exponent of the value rounded to 15 digits decides between
  // fixed form (while it fits in 15 digits and is at least 0,00001) and
  // exponent form.
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
  const std::string scientific(buffer, end);
  const size_t e = scientific.find('e');
  // atoi reads the exponent with its sign, e.g. "+03" as 3 for 1234.5, whose scientific form is
  // "1.23450000000000e+03".
  const int exponent = std::atoi(scientific.c_str() + e + 1);
  std::string text;
  // Fixed form with 14 - exponent decimals keeps 15 significant digits: 1234.5 gives 11 decimals,
  // "1234.50000000000", trimmed to "1234,5". 1e15 gives exponent 15 and "1E15"; 1.5e-7 gives
  // "1,5E-7"; 0.1 + 0.2 gives "0,3".
  if (exponent >= -5 && exponent < 15) {
    end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 14 - exponent).ptr;
    text = trimmed(std::string(buffer, end));
  } else {
    text = trimmed(scientific.substr(0, e)) + "E" + std::to_string(exponent);
  }
  // The comma is put in after formatting, so both forms and the exponent path get it.
  for (char& c : text)
    if (c == '.') c = ',';
  return text;
}

// floor keeps the fraction in [0, 1) for negative values: -0.25 is the day before the epoch day at
// 18:00:00.
std::string DateTimeToText(double dateTime) {
  double days = std::floor(dateTime);
  double fraction = dateTime - days;
  int64_t ms = static_cast<int64_t>(std::llround(fraction * 86400000.0));
  // Rounding to milliseconds can reach a whole day (fraction 0.9999999999), which carries into the
  // next day at midnight.
  if (ms >= 86400000) { days += 1; ms -= 86400000; }
  int y, m, d;
  // 25569 days lie between the header's epoch and the one CivilFromDays counts from.
  CivilFromDays(static_cast<int64_t>(days) - 25569, y, m, d);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d, m, y);
  std::string text = buffer;
  const int64_t seconds = ms / 1000;
  // The time is shown from one whole second on; less than 1000 ms after midnight prints the date
  // alone, and milliseconds are cut, not rounded.
  if (seconds != 0) {
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    text += buffer;
  }
  return text;
}

// value is only written on success. "1,5" and "1.5" both read as 1.5; "1.234,5" becomes "1.234.5",
// where from_chars stops at the second point, so it fails.
bool TryTextToDouble(std::string_view text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  std::string s(text.substr(b, e - b));
  for (char& c : s) {
    if (c == ',') c = '.';
    // Only plain decimal text: no hexadecimal, infinity or NaN forms.
    else if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  }
  // from_chars ignores the C locale; it takes no leading "+".
  const char* first = s.c_str();
  const char* last = first + s.size();
  // s is not empty here (blank text returned false above). A lone "+" leaves an empty range, which
  // from_chars rejects.
  if (*first == '+') ++first;
  double parsed = 0;
  auto [ptr, ec] = std::from_chars(first, last, parsed);
  // The whole text must be consumed: "1e" parses "1" and stops at "e", so it fails.
  if (ec != std::errc() || ptr != last) return false;
  value = parsed;
  return true;
}

// ---------------------------------------------------------------------------

Variant::Variant(const Variant& other) { CopyFrom(other); }
Variant::Variant(Variant&& other) noexcept { MoveFrom(other); }

// The copy is made before Clear, so a throwing custom Copy leaves this value as it was; Clear then
// releases the old references before the copy's are taken over.
Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    Variant copy(other);
    Clear();
    MoveFrom(copy);
  }
  return *this;
}

// The old references are released first; other is left Empty by MoveFrom.
Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    Clear();
    MoveFrom(other);
  }
  return *this;
}

Variant::~Variant() { Clear(); }

// Stored as 0/1; ToInt64 and VarAdd read True as -1.
Variant::Variant(bool value) : type_(varBoolean), int_(value ? 1 : 0) {}
Variant::Variant(int32_t value) : type_(varInteger), int_(value) {}
Variant::Variant(int64_t value) : type_(varInt64), int_(value) {}
Variant::Variant(double value) : type_(varDouble), double_(value) {}
// A null pointer gives an empty String value, not an Empty one.
Variant::Variant(const char* text) : type_(varString), text_(text ? text : "") {}
Variant::Variant(std::string text) : type_(varString), text_(std::move(text)) {}
Variant::Variant(std::string_view text) : type_(varString), text_(text) {}
Variant::Variant(std::vector<Variant> elements) : type_(varArray), elements_(std::move(elements)) {}
Variant::Variant(IDispatch* dispatch) : type_(varDispatch), dispatch_(dispatch) {
  if (dispatch_) dispatch_->AddRef();
}

// The factories reuse a constructor's storage and then retag type_: Single is widened to double,
// and LongWord goes through int64_t so values above INT32_MAX keep their value.
Variant Variant::Null() { Variant v; v.type_ = varNull; return v; }
Variant Variant::FromDate(double dateTime) { Variant v(dateTime); v.type_ = varDate; return v; }
Variant Variant::FromSingle(float value) { Variant v(static_cast<double>(value)); v.type_ = varSingle; return v; }
Variant Variant::FromCurrency(double value) { Variant v(value); v.type_ = varCurrency; return v; }
Variant Variant::FromSmallint(int16_t value) { Variant v(int32_t{value}); v.type_ = varSmallint; return v; }
Variant Variant::FromByte(uint8_t value) { Variant v(int32_t{value}); v.type_ = varByte; return v; }
Variant Variant::FromWord(uint16_t value) { Variant v(int32_t{value}); v.type_ = varWord; return v; }
Variant Variant::FromLongWord(uint32_t value) { Variant v(int64_t{value}); v.type_ = varLongWord; return v; }
Variant Variant::FromWideString(std::string text) { Variant v(std::move(text)); v.type_ = varOleStr; return v; }

// A registered custom type copies through its Copy hook; every other value copies the plain fields
// and adds one reference to a held dispatch interface, but not object_ or the custom words.
void Variant::CopyFrom(const Variant& other) {
  if (other.IsCustom()) {
    if (TCustomVariantType* type = other.CustomType()) {
      type->Copy(*this, other);
      return;
    }
  }
  type_ = other.type_;
  int_ = other.int_;
  double_ = other.double_;
  text_ = other.text_;
  elements_ = other.elements_;
  dispatch_ = other.dispatch_;
  if (dispatch_) dispatch_->AddRef();
}

// No reference count changes: ownership of the dispatch and object pointers passes over, and other
// is left Empty with null pointers so its destructor releases nothing. The target must hold no
// references yet (the callers construct or Clear it first).
void Variant::MoveFrom(Variant& other) noexcept {
  type_ = other.type_;
  int_ = other.int_;
  double_ = other.double_;
  text_ = std::move(other.text_);
  elements_ = std::move(other.elements_);
  dispatch_ = other.dispatch_;
  object_ = other.object_;
  word1_ = other.word1_;
  word2_ = other.word2_;
  other.type_ = varEmpty;
  other.dispatch_ = nullptr;
  other.object_ = nullptr;
  other.word1_ = 0;
  other.word2_ = 0;
}

// A registered type's Clear releases the payload and resets type_, so the object_ branch below
// only runs for a code whose type is no longer registered.
void Variant::Clear() {
  if (IsCustom()) {
    if (TCustomVariantType* type = CustomType()) type->Clear(*this);
  }
  if (dispatch_) {
    // Each pointer is nulled before Release, so this value never holds an interface that has
    // already been released, even if Release runs code that reaches it.
    IDispatch* d = dispatch_;
    dispatch_ = nullptr;
    d->Release();
  }
  if (object_) {  // a custom value whose type is gone; should not happen
    TRefCountedObject* o = object_;
    object_ = nullptr;
    o->Release();
  }
  type_ = varEmpty;
  int_ = 0;
  double_ = 0;
  text_.clear();
  elements_.clear();
  word1_ = 0;
  word2_ = 0;
}

// Null for built-in codes and for codes whose type was destroyed or never registered.
TCustomVariantType* Variant::CustomType() const { return TCustomVariantType::Find(type_); }

bool Variant::IsNumeric() const { return IsWholeType(type_) || IsFloatType(type_); }

// Empty reads as "" but Null raises; whole types print with std::to_string, e.g. a LongWord of
// 4000000000 as "4000000000".
std::string Variant::ToString() const {
  switch (type_) {
    case varEmpty: return "";
    case varNull: CastError(varNull, varString);
    case varBoolean: return int_ ? "True" : "False";
    case varString: case varOleStr: return text_;
    case varDate: return DateTimeToText(double_);
    case varSingle: case varDouble: case varCurrency: return FloatToText(double_);
    default: break;
  }
  if (IsWholeType(type_)) return std::to_string(int_);
  // Arrays, dispatch values and unregistered custom codes reach the cast error.
  if (IsCustom())
    if (TCustomVariantType* type = CustomType()) return type->CastToString(*this);
  CastError(type_, varString);
}

double Variant::ToDouble() const {
  if (type_ == varEmpty) return 0;
  if (IsWholeType(type_)) return static_cast<double>(int_);
  if (IsFloatType(type_)) return double_;
  // Text is tried as a number first, so "1,5" gives 1.5; only then "True" (-1) or "False" (0).
  // Null, arrays and dispatch values raise.
  if (IsText()) {
    double value;
    if (TryTextToDouble(text_, value)) return value;
    // "True"/"False" read as numbers as they do as Booleans.
    if (CompareText1252(text_, "True") == 0) return -1;
    if (CompareText1252(text_, "False") == 0) return 0;
  }
  CastErrorOf(*this, varDouble);
}

int64_t Variant::ToInt64() const {
  if (type_ == varEmpty) return 0;
  if (type_ == varBoolean) return int_ ? -1 : 0;
  if (IsWholeType(type_)) return int_;
  // Floating and date values round half to even; out of the Int64 range they raise naming their
  // own type.
  if (IsFloatType(type_)) return RoundHalfEven(double_, type_);
  if (IsText()) {
    double value;
    // "2,5" gives 2; the overflow error names String or OleStr as the source.
    if (TryTextToDouble(text_, value)) return RoundHalfEven(value, type_);
    if (CompareText1252(text_, "True") == 0) return -1;
    if (CompareText1252(text_, "False") == 0) return 0;
  }
  CastErrorOf(*this, varInt64);
}

int32_t Variant::ToInt32() const {
  // The range check follows the Int64 conversion, so "3000000000" converts and then raises with
  // Integer as the target.
  const int64_t value = ToInt64();
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    CastError(type_, varInteger);
  return static_cast<int32_t>(value);
}

bool Variant::ToBoolean() const {
  if (type_ == varEmpty) return false;
  if (IsWholeType(type_)) return int_ != 0;
  if (IsFloatType(type_)) return double_ != 0;
  // "True"/"False" are checked before numbers; then "0" and "0,0" give false and "2" true.
  if (IsText()) {
    if (CompareText1252(text_, "True") == 0) return true;
    if (CompareText1252(text_, "False") == 0) return false;
    double value;
    if (TryTextToDouble(text_, value)) return value != 0;
  }
  CastErrorOf(*this, varBoolean);
}

IDispatch* Variant::ToDispatch() const {
  // A dispatch value holding nullptr returns nullptr; the caller adds its own reference if it
  // keeps the pointer.
  if (type_ == varDispatch) return dispatch_;
  if (IsCustom())
    if (TCustomVariantType* type = CustomType()) return type->CastToDispatch(*this);
  CastError(type_, varDispatch);
}

// ---------------------------------------------------------------------------

Variant VarAdd(const Variant& a, const Variant& b) {
  // A custom operand joins only with a varString (not OleStr) and only when its type opts in; the
  // result is both ToString results concatenated, with no numeric reading.
  auto joins = [](const Variant& custom, const Variant& other) {
    TCustomVariantType* type = custom.CustomType();
    return type && type->JoinsWithText() && other.Type() == varString;
  };
  if (a.IsCustom() || b.IsCustom()) {
    if ((a.IsCustom() && joins(a, b)) || (b.IsCustom() && joins(b, a)))
      return Variant(a.ToString() + b.ToString());
    throw EVariantInvalidOpError("Invalid variant operation");
  }
  // Null wins before any text check: Null + "a" is Null.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  // Two texts join rather than add: "1" + "2" is "12".
  if (a.IsText() && b.IsText()) return Variant(a.RawText() + b.RawText());
  if (a.IsArray() || b.IsArray() || a.Type() == varDispatch || b.Type() == varDispatch)
    throw EVariantInvalidOpError("Invalid variant operation");
  // A number with a text: the text is read as a number.
  const bool floating = IsFloatType(a.Type()) || IsFloatType(b.Type()) || a.IsText() || b.IsText();
  if (!floating) {
    int64_t r;
    // The sum is Int64 when either side is, or when it leaves the 32-bit range (Integer 2147483647
    // + 1 gives Int64 2147483648), else Integer. True + True is -2. An Int64 overflow falls
    // through to the double sum.
    if (!__builtin_add_overflow(a.ToInt64(), b.ToInt64(), &r)) {
      if (a.Type() == varInt64 || b.Type() == varInt64 || r < INT32_MIN || r > INT32_MAX) return Variant(r);
      return Variant(static_cast<int32_t>(r));
    }
  }
  return Variant(a.ToDouble() + b.ToDouble());
}

int VarCompare(const Variant& a, const Variant& b) {
  // Null equals Null and sorts below everything else.
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
  auto sign = [](auto x) { return x < 0 ? -1 : (x > 0 ? 1 : 0); };
  // Empty pairs with text as the empty text, since its text_ is cleared; Empty against Empty gives
  // 0.
  if ((a.IsText() || a.IsEmpty()) && (b.IsText() || b.IsEmpty()))
    return sign(CompareTextCase1252(a.RawText(), b.RawText()));
  if (a.IsCustom() || b.IsCustom() || a.IsArray() || b.IsArray() || a.Type() == varDispatch ||
      b.Type() == varDispatch)
    throw EVariantInvalidOpError("Invalid variant operation");
  if (IsWholeType(a.Type()) && IsWholeType(b.Type())) {
    const int64_t x = a.ToInt64(), y = b.ToInt64();
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const double x = a.ToDouble(), y = b.ToDouble();
  return x < y ? -1 : (x > y ? 1 : 0);
}

bool VarSameValue(const Variant& a, const Variant& b) {
  // Identity, not conversion: Integer 1 and Int64 1 differ, and a NaN value differs from itself.
  if (a.Type() != b.Type()) return false;
  if (a.IsCustom()) return a.CustomObject() == b.CustomObject() && a.CustomWord1() == b.CustomWord1() &&
                           a.CustomWord2() == b.CustomWord2();
  if (a.Type() == varDispatch) return a.RawDispatch() == b.RawDispatch();
  if (a.IsArray()) {
    if (a.Elements().size() != b.Elements().size()) return false;
    for (size_t i = 0; i < a.Elements().size(); ++i)
      if (!VarSameValue(a.Elements()[i], b.Elements()[i])) return false;
    return true;
  }
  // The constructors and Clear leave unused fields zero or empty, so comparing all three raw
  // fields compares the stored kind.
  return a.RawInteger() == b.RawInteger() && a.RawDouble() == b.RawDouble() && a.RawText() == b.RawText();
}

// ---------------------------------------------------------------------------

TCustomVariantType::TCustomVariantType() {
  auto& types = CustomTypes();
  // The first type gets 0x010F, the second 0x0110. Codes count every type ever made, destroyed
  // ones included, so none is reused; IsCustom holds only while codes stay below varArray (7921
  // types).
  varType_ = static_cast<VarTypeCode>(varFirstCustom + types.size());
  types.push_back(this);
}

TCustomVariantType::~TCustomVariantType() {
  auto& types = CustomTypes();
  const size_t slot = varType_ - varFirstCustom;
  // Values of this type left alive then find no type, so Variant::Clear releases their payload
  // through the object_ branch.
  if (slot < types.size()) types[slot] = nullptr;
}

TCustomVariantType* TCustomVariantType::Find(VarTypeCode type) {
  auto& types = CustomTypes();
  if (type < varFirstCustom) return nullptr;
  const size_t slot = type - varFirstCustom;
  return slot < types.size() ? types[slot] : nullptr;
}

void TCustomVariantType::WrapObject(TRefCountedObject* object, Variant& v) const {
  // Clear first releases whatever v held; the words stay zero from that Clear.
  v.Clear();
  v.type_ = varType_;
  v.object_ = object;
  if (object) object->AddRef();
}

void TCustomVariantType::Clear(Variant& v) const {
  // The payload is detached before Release; the words are reset by Variant::Clear afterwards.
  TRefCountedObject* object = v.object_;
  v.object_ = nullptr;
  v.type_ = varEmpty;
  if (object) object->Release();
}

void TCustomVariantType::Copy(Variant& dest, const Variant& source) const {
  // The payload is shared with one more reference. dest's old content is not released, so callers
  // pass a value that holds nothing.
  dest.type_ = source.type_;
  dest.object_ = source.object_;
  dest.word1_ = source.word1_;
  dest.word2_ = source.word2_;
  if (dest.object_) dest.object_->AddRef();
}

std::string TCustomVariantType::CastToString(const Variant& v) const {
  // A value without payload gives the empty text.
  return v.object_ ? v.object_->ClassName() : std::string();
}

IDispatch* TCustomVariantType::CastToDispatch(const Variant& v) const {
  // Only a payload that derives from IDispatch answers; no reference is added.
  if (auto* d = dynamic_cast<IDispatch*>(v.object_)) return d;
  RaiseCastError(v, varDispatch);
}

void TCustomVariantType::RaiseCastError(const Variant& v, VarTypeCode target) const {
  // The default ThrowCastError returns, which leaves the standard message.
  ThrowCastError(v, target);
  CastError(v.type_, target);
}

bool TCustomVariantType::DoFunction(Variant&, const Variant&, const std::string&,
                                    const std::vector<Variant>&) const {
  // The default hooks answer nothing, so DispInvoke raises for a type that overrides none of them.
  return false;
}
bool TCustomVariantType::DoProcedure(const Variant&, const std::string&, const std::vector<Variant>&) const {
  return false;
}
bool TCustomVariantType::GetProperty(Variant&, const Variant&, const std::string&) const { return false; }
bool TCustomVariantType::SetProperty(const Variant&, const std::string&, const Variant&) const { return false; }

void TCustomVariantType::DispInvoke(Variant* result, const Variant& v, CallKind kind, const std::string& name,
                                    const std::vector<Variant>& args) const {
  // A method call that wants a result and has no arguments tries the property first (v.Count reads
  // the property Count), then the function. Without a result, the procedure is tried, then the
  // function with its result thrown away. PropertyGet needs no arguments; PropertyPut exactly one.
  bool done = false;
  switch (kind) {
    case CallKind::Method:
      if (result) {
        if (args.empty()) done = GetProperty(*result, v, name);
        if (!done) done = DoFunction(*result, v, name, args);
      } else {
        done = DoProcedure(v, name, args);
        if (!done) {
          Variant discarded;
          done = DoFunction(discarded, v, name, args);
        }
      }
      break;
    case CallKind::PropertyGet:
      if (result && args.empty()) done = GetProperty(*result, v, name);
      break;
    case CallKind::PropertyPut:
      if (args.size() == 1) done = SetProperty(v, name, args[0]);
      break;
  }
  // The message says "Method" for property access too.
  if (!done) throw EVariantDispatchError("Method '" + name + "' not supported by automation object");
}

Variant IfThen(const Variant& value, std::span<const Variant> cases, std::span<const Variant> returns) {
  // With two cases, two or three return values are accepted; one or four raise.
  if (returns.size() != cases.size() && returns.size() != cases.size() + 1)
    throw EKorError("Ikke samsvarende antall i cases og caseReturns i kall til ifthen");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A text value compares with each case's ToString, so a Null case raises a cast error; other
    // values go through VarCompare, which raises for arrays, dispatch and text that is not a
    // number.
    const bool match =
        value.IsText() ? TextEquals(cases[i].ToString(), value.RawText()) : VarCompare(value, cases[i]) == 0;
    // IfThen(5, {1, 5}, {"x", "y", "z"}) gives "y"; IfThen(7, ...) gives "z"; with only two return
    // values it gives an Empty Variant.
    if (match) return returns[i];
  }
  return returns.size() > cases.size() ? returns.back() : Variant();
}

// The lists live until this call returns, so the spans over them stay valid for the whole lookup.
Variant IfThen(const Variant& value, std::initializer_list<Variant> cases, std::initializer_list<Variant> returns) {
  return IfThen(value, std::span<const Variant>(cases.begin(), cases.size()),
                std::span<const Variant>(returns.begin(), returns.size()));
}

}  // namespace kor
