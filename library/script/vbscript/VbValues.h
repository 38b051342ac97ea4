#pragma once
// VBScript's values over kor::Variant: its types (Integer is 16 bits, Long
// 32), its conversions and operators. Text to number and back and dates
// follow the Norwegian locale the program writes in: "2,5", "1.234,5",
// "16.12.2026". Failures raise EVbError with VBScript's number.
#include <cstdint>
#include <string>
#include <string_view>

#include "library/objects/Variant.h"
#include "library/script/vbscript/VbTree.h"

namespace kor::vb {

// VBScript's type codes (VarType).
inline constexpr int32_t vbEmpty = 0, vbNull = 1, vbInteger = 2, vbLong = 3, vbSingle = 4, vbDouble = 5,
                         vbCurrency = 6, vbDate = 7, vbString = 8, vbObject = 9, vbBoolean = 11,
                         vbVariant = 12, vbByte = 17, vbArray = 8192;

// The Norwegian locale's identifier (nb-NO), the one locale the engine converts with.
inline constexpr uint32_t kNorwegianLcid = 1044;

int32_t VarTypeOf(const Variant& v);
bool IsObject(const Variant& v);  // an object or Nothing
bool IsNothing(const Variant& v);

// A value from the host in VBScript's types: 64-bit and unsigned whole
// numbers as Long or Double, an object as its dispatch interface. A value
// handed over is taken over, not copied.
Variant FromHost(Variant v);

// Number text as CStr writes it ("2,5", "1E+20"); a date "16.12.2026 14:30:00".
std::string NumberText(const Variant& v);
std::string DateText(double value);
// CStr: Null raises "Invalid use of Null".
std::string ToText(const Variant& v);
// Text to a number the way the locale reads it: "," decimal, "." between
// thousands, an exponent, &H and &O; blanks around it.
bool TextToNumber(std::string_view text, double& value);
// Text to a date and time: "16.12.2026", "16.12.26 14:30", "2026-12-16",
// "16. desember 2026", "14:30:00".
bool TextToDate(std::string_view text, double& value);

double ToDouble(const Variant& v);
int32_t ToLong(const Variant& v);     // banker's rounding, Overflow beyond 32 bits
int16_t ToInteger(const Variant& v);  // banker's rounding, Overflow beyond 16 bits
bool ToBoolean(const Variant& v);
double ToDate(const Variant& v);
// A condition of If, While, Until: Null counts as False.
bool IsTrue(const Variant& v);

Variant Arithmetic(Op op, const Variant& a, const Variant& b);
Variant Concat(const Variant& a, const Variant& b);
Variant Negate(const Variant& v);
Variant LogicalNot(const Variant& v);
Variant Logical(Op op, const Variant& a, const Variant& b);
// =, <>, <, >, <=, >=: a Boolean, or Null when either side is Null.
// A text against a number is read as a number when textAsNumber, else the
// number is the lesser.
Variant Compare(Op op, const Variant& a, const Variant& b, bool textAsNumber = true);
// -1, 0, 1 (Null never reaches it); text by its characters, or without
// regard to case when textCompare.
int CompareValues(const Variant& a, const Variant& b, bool textCompare = false, bool textAsNumber = true);

// Round half to even, the rounding of CInt, CLng and Round.
double RoundHalfEven(double value);

}  // namespace kor::vb
