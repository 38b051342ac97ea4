/*
 * Gives VBScript's value rules over the shared Variant: which kind a value counts as, how it
 * becomes text, a number, a date or a Boolean, and what arithmetic, concatenation, logic and
 * comparison produce. KindOf is the hub: it reads an operand into a double plus a Kind, and each
 * operator picks its result's type from the two Kinds, widening through WholeResult and Typed when
 * a whole result outgrows its kind. Text is read the Norwegian way, with a comma as the decimal
 * mark, and dates go through the Norwegian format settings before the ISO and long forms are
 * tried. Null passes through most operators as Null, while the conversions raise an invalid-null
 * error for it.
 */
#include "library/script/vbscript/VbValues.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/objects/Dispatch.h"
#include "library/objects/PropertyLists.h"
#include "library/script/ScriptFormat.h"
#include "library/script/vbscript/VbErrors.h"
#include "library/text/Win1252.h"

namespace kor::vb {

namespace {

// The kinds arithmetic promotes between, narrowest first.
enum class Kind { Byte, Integer, Long, Single, Double, Currency, Date };

bool IsTextValue(const Variant& v) { return v.IsText(); }

// Fills `number` with the operand's value and returns the kind arithmetic treats it as.
Kind KindOf(const Variant& v, double& number) {
  switch (v.Type()) {
    // Empty reads as Integer 0 and a Boolean as Integer -1 or 0, so True + 1 gives Integer 0.
    case varEmpty: number = 0; return Kind::Integer;
    case varBoolean: number = v.RawInteger() ? -1 : 0; return Kind::Integer;
    case varByte: number = static_cast<double>(v.RawInteger()); return Kind::Byte;
    case varSmallint: case varShortInt: number = static_cast<double>(v.RawInteger()); return Kind::Integer;
    case varInteger: case varWord: number = static_cast<double>(v.RawInteger()); return Kind::Long;
    // A 64-bit host integer counts as Long only while it fits 32 bits; 5000000000 reads as Double.
    case varLongWord: case varInt64:
      number = static_cast<double>(v.RawInteger());
      return number >= std::numeric_limits<int32_t>::min() && number <= std::numeric_limits<int32_t>::max()
                 ? Kind::Long
                 : Kind::Double;
    case varSingle: number = v.RawDouble(); return Kind::Single;
    case varDouble: number = v.RawDouble(); return Kind::Double;
    case varCurrency: number = v.RawDouble(); return Kind::Currency;
    case varDate: number = v.RawDouble(); return Kind::Date;
    default: break;
  }
  // Text counts as Double whatever digits it holds, so "2" * 3 gives the Double 6.
  if (v.IsText()) {
    if (!TextToNumber(v.RawText(), number)) Raise(kTypeMismatch);
    return Kind::Double;
  }
  // Null, objects, arrays and every other type reach the type mismatch.
  Raise(kTypeMismatch);
}

bool IsWholeKind(Kind k) { return k == Kind::Byte || k == Kind::Integer || k == Kind::Long; }

// Infinity or NaN from a result becomes an overflow error; 1E308 * 10 raises instead of yielding
// infinity.
double Checked(double value) {
  if (!std::isfinite(value)) Raise(kOverflow);
  return value;
}

// A whole result in the narrowest of `kind` and wider that holds it.
Variant WholeResult(Kind kind, double value) {
  // A Byte stays Byte only within 0 to 255, so Byte 200 + 100 = 300 gives Integer. A Long kind
  // never narrows back to Integer. Integer 32767 + 1 gives Long, and past 32 bits the result is a
  // Double. The casts truncate, so callers pass whole values.
  if (kind == Kind::Byte && value >= 0 && value <= 255) return Variant::FromByte(static_cast<uint8_t>(value));
  if (kind != Kind::Long && value >= -32768 && value <= 32767)
    return Variant::FromSmallint(static_cast<int16_t>(value));
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
    return Variant(static_cast<int32_t>(value));
  return Variant(value);
}

Variant Typed(Kind kind, double value) {
  switch (kind) {
    // A Single stays Single only while it fits a float; a larger finite value comes back as Double
    // instead of overflowing.
    case Kind::Single: {
      Checked(value);
      if (std::fabs(value) > std::numeric_limits<float>::max()) return Variant(value);
      return Variant::FromSingle(static_cast<float>(value));
    }
    case Kind::Currency: return Variant::FromCurrency(Checked(value));
    case Kind::Date: return Variant::FromDate(Checked(value));
    case Kind::Double: return Variant(Checked(value));
    default: return WholeResult(kind, value);
  }
}

// Windows-1252 characters compared by their Unicode code points, as
// VBScript's binary comparison compares its characters.
int CompareBinary(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char32_t x = Win1252ToUnicode(static_cast<unsigned char>(a[i]));
    const char32_t y = Win1252ToUnicode(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is the start of the other, the shorter is less: "ab" sorts before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// '\xA0' is the no-break space of Windows-1252 and is trimmed like a space.
bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\xA0' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlankChar(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankChar(text.back())) text.remove_suffix(1);
  return text;
}

// Consumes at most `maxDigits` digits from the front, so "2026x" with 4 leaves "x". Returns false,
// with `value` 0, when no digit is there.
bool ReadDigits(std::string_view& text, int& value, int maxDigits) {
  int digits = 0;
  value = 0;
  while (!text.empty() && text.front() >= '0' && text.front() <= '9' && digits < maxDigits) {
    value = value * 10 + (text.front() - '0');
    text.remove_prefix(1);
    ++digits;
  }
  return digits > 0;
}

// "16. desember 2026" and "16 des 2026", a time after it.
bool LongDateText(std::string_view text, double& value) {
  int day = 0;
  // The day has one or two digits and may be followed by a dot.
  if (!ReadDigits(text, day, 2)) return false;
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  text = Trim(text);
  size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '.') ++end;
  const std::string word = LowerCase1252(text.substr(0, end));
  const TFormatSettings& settings = NorwegianFormatSettings();
  int month = 0;
  for (int m = 0; m < 12 && !month; ++m)
    if (word == LowerCase1252(settings.LongMonthNames[m]) || word == LowerCase1252(settings.ShortMonthNames[m]))
      month = m + 1;
  if (!month) return false;
  text.remove_prefix(end);
  if (!text.empty() && text.front() == '.') text.remove_prefix(1);
  text = Trim(text);
  int year = 0;
  const size_t before = text.size();
  if (!ReadDigits(text, year, 4)) return false;
  // A year of one or two digits is put in a century by the pivot year; three or four digits stand
  // as written.
  if (before - text.size() <= 2) year = YearInCentury(year, PivotYear());
  // DaysInMonth takes the month counted from zero, so a day past the month's end, such as 30 in
  // February, fails the text.
  if (month < 1 || day < 1 || day > DaysInMonth(month - 1, year)) return false;
  double time = 0;
  text = Trim(text);
  // Anything after the date must read as a time of day below one whole day, which is then added to
  // the date's serial.
  if (!text.empty() && (!TryTextToDateTime(text, time, settings) || time >= 1)) return false;
  value = EncodeDateTime(year, month, day) + time;
  return true;
}

}  // namespace

// Arrays report vbArray + vbVariant whatever their elements hold. Any kind of text reports
// vbString, a custom value reports vbObject, and every other type reports vbVariant.
int32_t VarTypeOf(const Variant& v) {
  switch (v.Type()) {
    case varEmpty: return vbEmpty;
    case varNull: return vbNull;
    case varSmallint: case varShortInt: return vbInteger;
    case varInteger: case varWord: return vbLong;
    case varLongWord: case varInt64: {
      double number = 0;
      return KindOf(v, number) == Kind::Long ? vbLong : vbDouble;
    }
    case varSingle: return vbSingle;
    case varDouble: return vbDouble;
    case varCurrency: return vbCurrency;
    case varDate: return vbDate;
    case varDispatch: return vbObject;
    case varBoolean: return vbBoolean;
    case varByte: return vbByte;
    case varArray: return vbArray + vbVariant;
    default: break;
  }
  if (v.IsText()) return vbString;
  return v.IsCustom() ? vbObject : vbVariant;
}

bool IsObject(const Variant& v) { return v.Type() == varDispatch; }
bool IsNothing(const Variant& v) { return v.Type() == varDispatch && !v.RawDispatch(); }

// Brings host types down to the ones the script works with. OleStr becomes plain text, ShortInt
// becomes Integer, Word becomes Long, and a 64-bit integer becomes Long when it fits, else Double.
// Arrays are converted element by element, recursively.
Variant FromHost(Variant v) {
  switch (v.Type()) {
    case varOleStr: return Variant(v.RawText());
    case varShortInt: return Variant::FromSmallint(static_cast<int16_t>(v.RawInteger()));
    case varWord: return Variant(static_cast<int32_t>(v.RawInteger()));
    case varLongWord: case varInt64: {
      double number = 0;
      return KindOf(v, number) == Kind::Long ? Variant(static_cast<int32_t>(v.RawInteger())) : Variant(number);
    }
    case varArray: {
      std::vector<Variant> elements = std::move(v.Elements());
      for (Variant& e : elements) e = FromHost(std::move(e));
      return Variant(std::move(elements));
    }
    default: break;
  }
  // A custom value becomes its dispatch interface if it yields one, else its text, else Empty. A
  // failure in either attempt only moves on to the next.
  if (v.IsCustom()) {
    try {
      if (IDispatch* d = v.ToDispatch()) return Variant(d);
    } catch (const EKorError&) {
    }
    try {
      return Variant(v.ToString());
    } catch (const EKorError&) {
      return Variant();
    }
  }
  return v;
}

// Seconds are rounded, and a fraction that rounds up to 86400 carries into the next day, so a
// value just under 1 prints as day 1's date alone, never as 24:00:00. Day 0 prints as the time
// only, and a whole day prints as the date only.
std::string DateText(double value) {
  double days = std::floor(value);
  int64_t seconds = std::llround((value - days) * 86400.0);
  if (seconds >= 86400) {
    days += 1;
    seconds -= 86400;
  }
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", static_cast<int>(seconds / 3600),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  if (days == 0) return time;
  int y = 0, m = 0, d = 0;
  DecodeDate(days, y, m, d);
  char date[24];
  std::snprintf(date, sizeof date, "%02d.%02d.%04d", d, m, y);
  return seconds == 0 ? std::string(date) : std::string(date) + " " + time;
}

// Booleans print as True or False, floating kinds through ScriptNumberText and dates through
// DateText. Every remaining type is printed as its integer.
std::string NumberText(const Variant& v) {
  switch (v.Type()) {
    case varBoolean: return v.RawInteger() ? "True" : "False";
    case varSingle: case varDouble: case varCurrency: return ScriptNumberText(v);
    case varDate: return DateText(v.RawDouble());
    default: break;
  }
  return std::to_string(v.RawInteger());
}

// Empty gives "", and Null raises. Numbers go through FromHost first, so host integer types print
// like the script's own.
std::string ToText(const Variant& v) {
  if (v.IsEmpty()) return {};
  if (v.IsNull()) Raise(kInvalidNull);
  if (v.IsText()) return v.RawText();
  if (v.IsArray() || v.Type() == varDispatch || v.IsCustom()) Raise(kTypeMismatch);
  return NumberText(FromHost(v));
}

bool TextToNumber(std::string_view text, double& value) {
  text = Trim(text);
  // With "&H" or "&O", "&HFF" gives 255 and "&HFFFFFFFF" gives 4294967295, never a negative value.
  // A number needing more than 32 bits, or a digit outside the radix, fails the text.
  if (text.size() > 2 && text[0] == '&') {
    const char r = text[1];
    const int radix = (r == 'H' || r == 'h') ? 16 : (r == 'O' || r == 'o') ? 8 : 0;
    if (!radix) return false;
    uint64_t n = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const char c = text[i];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      else if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      else if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || digit >= radix) return false;
      n = n * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
      if (n > 0xFFFFFFFFull) return false;
    }
    value = static_cast<double>(n);
    return true;
  }
  // A dot after a digit and before the comma counts as a thousands separator and is dropped, and
  // the comma becomes the decimal point: "-1.234,5" builds "-1234.5". Any other character ends the
  // scan.
  std::string plain;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  bool digits = false, decimal = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      plain += c;
      digits = true;
    } else if (c == '.' && digits && !decimal) {
      continue;  // between thousands
    } else if (c == ',' && !decimal) {
      plain += '.';
      decimal = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  // An exponent needs at least one digit after its optional sign; "1E" fails.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') plain += text[i++];
    if (i == start) return false;
  }
  // Any character left unread, such as a second comma or a trailing letter, fails the whole text.
  if (i != text.size()) return false;
  const char* first = plain.c_str();
  // from_chars takes no leading plus, so it is stepped over.
  if (*first == '+') ++first;
  double parsed = 0;
  const auto result = std::from_chars(first, plain.c_str() + plain.size(), parsed);
  // An exponent too large for a double fails the text instead of giving infinity.
  if (result.ec != std::errc() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// Forms are tried in order: the Norwegian settings, then slashes or hyphens read as dots, then
// ISO, then the long form with a month name.
bool TextToDate(std::string_view text, double& value) {
  text = Trim(text);
  if (text.empty()) return false;
  const TFormatSettings& settings = NorwegianFormatSettings();
  if (TryTextToDateTime(text, value, settings)) return true;
  // 16/12/2026 and 16-12-2026 read as 16.12.2026.
  if (text.size() >= 3 && text[0] >= '0' && text[0] <= '9' && (text[1] == '/' || text[1] == '-' ||
                                                              (text[1] >= '0' && text[1] <= '9' && (text[2] == '/' || text[2] == '-')))) {
    std::string dotted(text);
    // The separator is the character after a one- or two-digit day: "5/1/2026" takes '/' at index
    // 1 and "16-12-2026" takes '-' at index 2. Every occurrence of it becomes a dot.
    const char separator = text[1] >= '0' && text[1] <= '9' ? text[2] : text[1];
    for (char& c : dotted)
      if (c == separator) c = '.';
    if (TryTextToDateTime(dotted, value, settings)) return true;
  }
  // An error from the ISO reader only means the text is not in that form.
  try {
    value = IsoTextToDateTime(text);
    return true;
  } catch (const EKorError&) {
  }
  return LongDateText(text, value);
}

// Text is parsed as a number; objects, arrays and other types raise a type mismatch through
// KindOf.
double ToDouble(const Variant& v) {
  if (v.IsNull()) Raise(kInvalidNull);
  double number = 0;
  KindOf(v, number);
  return number;
}

int32_t ToLong(const Variant& v) {
  // Rounds before the range check, so -2147483648.4 still fits while 2147483647.5 rounds to
  // 2147483648 and overflows.
  const double rounded = RoundHalfEven(ToDouble(v));
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
    Raise(kOverflow);
  return static_cast<int32_t>(rounded);
}

int16_t ToInteger(const Variant& v) {
  // 32767.5 rounds to 32768 and overflows, while 32766.5 rounds to 32766.
  const double rounded = RoundHalfEven(ToDouble(v));
  if (rounded < -32768 || rounded > 32767) Raise(kOverflow);
  return static_cast<int16_t>(rounded);
}

bool ToBoolean(const Variant& v) {
  if (v.IsNull()) Raise(kInvalidNull);
  // Trimmed "True" or "False", compared by CompareText1252, give the Boolean directly. Any other
  // text must read as a number, so "1" gives True and "abc" a type mismatch.
  if (v.IsText()) {
    if (CompareText1252(Trim(v.RawText()), "True") == 0) return true;
    if (CompareText1252(Trim(v.RawText()), "False") == 0) return false;
  }
  return ToDouble(v) != 0;
}

double ToDate(const Variant& v) {
  if (v.IsNull()) Raise(kInvalidNull);
  double value = 0;
  if (v.IsText()) {
    // Text tries the date forms first, then falls back to a plain number taken as a day serial.
    if (TextToDate(v.RawText(), value)) return value;
    if (!TextToNumber(v.RawText(), value)) Raise(kTypeMismatch);
  } else {
    value = ToDouble(v);
  }
  // 1.1.100 to 31.12.9999, VBScript's range of dates.
  if (value < -657434 || value >= 2958466) Raise(kOverflow);
  return value;
}

// Null counts as false here instead of raising.
bool IsTrue(const Variant& v) { return !v.IsNull() && ToBoolean(v); }

// nearbyint follows the current rounding mode; under the default one, 2.5 gives 2 and 3.5 gives 4.
double RoundHalfEven(double value) { return std::nearbyint(value); }

Variant Arithmetic(Op op, const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  // + joins its operands when both are text or Empty and at least one is text: "1" + "2" gives
  // "12". "1" + 2 gives the Double 3.
  if (op == Op::Add && (IsTextValue(a) || a.IsEmpty()) && (IsTextValue(b) || b.IsEmpty()) &&
      (IsTextValue(a) || IsTextValue(b)))
    return Concat(a, b);
  double x = 0, y = 0;
  const Kind ka = KindOf(a, x), kb = KindOf(b, y);
  switch (op) {
    case Op::Pow: {
      // Both 0 ^ -1 and (-8) ^ 0.5 raise invalid call; a power is always a Double.
      if (x == 0 && y < 0) Raise(kInvalidCall);
      if (x < 0 && std::floor(y) != y) Raise(kInvalidCall);
      return Variant(Checked(std::pow(x, y)));
    }
    case Op::Div:
      // 0 / 0 raises an overflow and 1 / 0 a division by zero; / always gives a Double.
      if (y == 0) Raise(x == 0 ? kOverflow : kDivisionByZero);
      return Variant(Checked(x / y));
    case Op::IntDiv:
    case Op::Mod: {
      const int32_t p = ToLong(Variant(x)), q = ToLong(Variant(y));
      if (q == 0) Raise(kDivisionByZero);
      const int64_t r = op == Op::IntDiv ? static_cast<int64_t>(p) / q : static_cast<int64_t>(p) % q;
      if (r > std::numeric_limits<int32_t>::max()) Raise(kOverflow);
      const Kind wide = (ka == Kind::Byte && kb == Kind::Byte) ? Kind::Byte
                        : (IsWholeKind(ka) && IsWholeKind(kb) && ka != Kind::Long && kb != Kind::Long) ? Kind::Integer
                                                                                                       : Kind::Long;
      return WholeResult(wide, static_cast<double>(r));
    }
    default: break;
  }
  double r = 0;
  if (op == Op::Add) r = x + y;
  else if (op == Op::Sub) r = x - y;
  else r = x * y;
  // Date * n and Date - Date give Double day counts, while Date + n and Date - n stay Dates within
  // range. Date is checked before Double, so Date + 0.5 stays a Date.
  if (ka == Kind::Date || kb == Kind::Date) {
    if (op == Op::Mul || (op == Op::Sub && ka == Kind::Date && kb == Kind::Date)) return Variant(Checked(r));
    // 1.1.100 to 31.12.9999, VBScript's range of dates.
    if (!(r >= -657434 && r < 2958466)) Raise(kOverflow);
    return Variant::FromDate(r);
  }
  // The order of checks decides ties: Double wins over Currency, and Currency over Single. Single
  // with Long gives a Double.
  if (ka == Kind::Double || kb == Kind::Double) return Variant(Checked(r));
  if (ka == Kind::Currency || kb == Kind::Currency) return Variant::FromCurrency(Checked(r));
  if (ka == Kind::Single || kb == Kind::Single) {
    if (ka == Kind::Long || kb == Kind::Long) return Variant(Checked(r));
    return Typed(Kind::Single, r);
  }
  // Only whole kinds reach here, and the enum's order makes the larger one the wider.
  const Kind wide = std::max(ka, kb);
  return WholeResult(wide, r);
}

Variant Concat(const Variant& a, const Variant& b) {
  // Null counts as empty text unless both sides are Null: "a" & Null gives "a". Numbers are
  // printed through ToText.
  if (a.IsNull() && b.IsNull()) return Variant::Null();
  if (a.IsText() && b.IsText()) {
    std::string joined;
    joined.reserve(a.RawText().size() + b.RawText().size());
    joined += a.RawText();
    joined += b.RawText();
    return Variant(std::move(joined));
  }
  const std::string left = a.IsNull() ? std::string() : ToText(a);
  const std::string right = b.IsNull() ? std::string() : ToText(b);
  return Variant(left + right);
}

Variant Negate(const Variant& v) {
  if (v.IsNull()) return Variant::Null();
  double x = 0;
  const Kind k = KindOf(v, x);
  // Bytes have no sign, so a negated Byte is an Integer. Integer -(-32768) becomes Long 32768
  // through WholeResult.
  if (k == Kind::Byte) return WholeResult(Kind::Integer, -x);
  return Typed(k, -x);
}

namespace {

// A logical operand: Boolean, or a whole number and whether it needs 32 bits.
struct Bits {
  // -1 or 0 for a Boolean; otherwise the operand rounded to Long.
  int64_t value = 0;
  bool boolean = false;
  // Set unless the operand read as Byte or Integer (Empty and Boolean included); it picks a Long
  // result over an Integer one.
  bool wide = false;
};

// Text "True" or "False" counts as a Boolean. Other text is read as a number, and since it reads
// as Double, it is always wide.
Bits BitsOf(const Variant& v) {
  Bits b;
  if (v.Type() == varBoolean) {
    b.value = v.RawInteger() ? -1 : 0;
    b.boolean = true;
    return b;
  }
  if (v.IsText()) {
    const std::string_view t = Trim(v.RawText());
    if (CompareText1252(t, "True") == 0 || CompareText1252(t, "False") == 0) {
      b.value = CompareText1252(t, "True") == 0 ? -1 : 0;
      b.boolean = true;
      return b;
    }
  }
  double number = 0;
  const Kind k = KindOf(v, number);
  b.value = ToLong(v);
  b.wide = !(k == Kind::Byte || k == Kind::Integer);
  return b;
}

// The result is Boolean only when both operands are: True And 6 gives Integer 6.
Variant BitsResult(int64_t value, const Bits& a, const Bits& b) {
  if (a.boolean && b.boolean) return Variant(value != 0);
  // Bitwise operators on two values in 16-bit range stay in that range, so the cast keeps the
  // value.
  if (!a.wide && !b.wide) return Variant::FromSmallint(static_cast<int16_t>(value));
  return Variant(static_cast<int32_t>(value));
}

}  // namespace

// Not True gives False, and Not 0 gives Integer -1.
Variant LogicalNot(const Variant& v) {
  if (v.IsNull()) return Variant::Null();
  const Bits b = BitsOf(v);
  return BitsResult(~b.value, b, b);
}

Variant Logical(Op op, const Variant& a, const Variant& b) {
  // With one Null, only known outcomes escape. Null And False gives False, and Null Or True gives
  // True. Null Imp True and False Imp Null give True. Every other case, such as Null Xor True or
  // Null Or 5, stays Null.
  if (a.IsNull() || b.IsNull()) {
    const Variant& other = a.IsNull() ? b : a;
    if (other.IsNull()) return Variant::Null();
    const Bits o = BitsOf(other);
    if (op == Op::And && o.value == 0) return BitsResult(0, o, o);
    if (op == Op::Or && o.value == -1) return BitsResult(-1, o, o);
    if (op == Op::Imp) {
      if ((a.IsNull() && o.value == -1) || (b.IsNull() && o.value == 0)) return BitsResult(-1, o, o);
    }
    return Variant::Null();
  }
  const Bits x = BitsOf(a), y = BitsOf(b);
  int64_t r = 0;
  switch (op) {
    case Op::And: r = x.value & y.value; break;
    case Op::Or: r = x.value | y.value; break;
    case Op::Xor: r = x.value ^ y.value; break;
    case Op::Eqv: r = ~(x.value ^ y.value); break;
    // Imp is ~x | y: True Imp False is 0 | 0, giving False.
    case Op::Imp: r = ~x.value | y.value; break;
    default: break;
  }
  return BitsResult(r, x, y);
}

int CompareValues(const Variant& a, const Variant& b, bool textCompare, bool textAsNumber) {
  // Empty beside text is compared as text; two Empty values go to the numeric path and compare
  // equal.
  const bool ta = a.IsText() || (a.IsEmpty() && b.IsText());
  const bool tb = b.IsText() || (b.IsEmpty() && a.IsText());
  if (ta && tb) {
    // textCompare selects CompareText1252; otherwise characters are compared by code point.
    const int c = textCompare ? CompareText1252(a.RawText(), b.RawText()) : CompareBinary(a.RawText(), b.RawText());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  if (a.IsArray() || b.IsArray() || a.Type() == varDispatch || b.Type() == varDispatch) Raise(kTypeMismatch);
  double x = 0, y = 0;
  // A number and a text: the text as a number when it reads as one, else the number is less.
  if (ta || tb) {
    const Variant& text = ta ? a : b;
    double n = 0;
    // Text that is not read as a number ranks above any number, so "abc" compares greater than
    // 1000. A textAsNumber of false makes every text rank above.
    if (!textAsNumber || !TextToNumber(text.RawText(), n)) return ta ? 1 : -1;
    (ta ? x : y) = n;
    KindOf(ta ? b : a, ta ? y : x);
  } else {
    KindOf(a, x);
    KindOf(b, y);
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

Variant Compare(Op op, const Variant& a, const Variant& b, bool textAsNumber) {
  // Null on either side gives Null. Texts always compare by code point here, and Is or any other
  // operator gives False.
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const int c = CompareValues(a, b, false, textAsNumber);
  switch (op) {
    case Op::Eq: return Variant(c == 0);
    case Op::Ne: return Variant(c != 0);
    case Op::Lt: return Variant(c < 0);
    case Op::Gt: return Variant(c > 0);
    case Op::Le: return Variant(c <= 0);
    case Op::Ge: return Variant(c >= 0);
    default: return Variant(false);
  }
}

}  // namespace kor::vb
