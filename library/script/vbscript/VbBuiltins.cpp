/*
 * Implements the VBScript built-in functions and named constants over the runtime's Variant
 * values, with texts held as single-byte 1252 strings. Each built-in takes the Runtime and the
 * argument list and returns a Variant. The kBuiltins table binds upper-case names to these
 * functions, and FindBuiltin and FindConstant resolve names through maps built on first use.
 * Functions that build or scan long texts first call Charge with the size they are about to
 * allocate, then Work as they read, so the runtime's budgets can stop them midway. Dates are day
 * counts held as doubles: the whole part is the day and the fraction is the time, converted with
 * EncodeDateTime and DecodeDate.
 */
#include "library/script/vbscript/VbBuiltins.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "library/dates/Clock.h"
#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/script/vbscript/VbErrors.h"
#include "library/script/vbscript/VbValues.h"
#include "library/text/Win1252.h"

namespace kor::vb {

namespace {

using Args = Arguments;

// -- helpers ----------------------------------------------------------------

const Variant& Arg(const Args& a, size_t i) {
  // A missing argument reads as this one default Variant, shared by every call, so callers can
  // take a reference without a copy.
  static const Variant empty;
  return a.Has(i) ? a[i] : empty;
}

// An absent argument gives `fallback`; a present one goes through ToLong with its conversions and
// errors.
int32_t LongArg(const Args& a, size_t i, int32_t fallback) { return a.Has(i) ? ToLong(a[i]) : fallback; }

// Only the first `count` arguments are checked, and only those actually passed, so a call with
// fewer arguments than `count` is not an error here.
bool AnyNull(const Args& a, size_t count) {
  for (size_t i = 0; i < count && i < a.Count(); ++i)
    if (a.Has(i) && a[i].IsNull()) return true;
  return false;
}

// An omitted argument converts from the default Variant, so it reads as whatever ToText makes of
// that value.
std::string TextArg(const Args& a, size_t i) { return ToText(Arg(a, i)); }

// A count or a position that must not be negative.
int32_t NonNegative(const Variant& v) {
  // For example, -1 raises an invalid call and 0 passes.
  const int32_t n = ToLong(v);
  if (n < 0) Raise(kInvalidCall);
  return n;
}

// An omitted compare argument means binary comparison; 0 is binary, 1 and 2 both mean text
// comparison, and anything outside 0..2 raises an invalid call.
bool TextCompareArg(const Args& a, size_t i) {
  if (!a.Has(i)) return false;
  const int32_t mode = ToLong(a[i]);
  if (mode < 0 || mode > 2) Raise(kInvalidCall);
  return mode != 0;
}

// Where `part` stands in `text` from `from`, npos when nowhere. A long
// part is sought in time in proportion to the texts' lengths (Knuth, Morris
// and Pratt), where a plain search can take their product (a long run of
// "a" sought in another).
size_t Find(const std::string& text, const std::string& part, size_t from = 0) {
  // A start past the end finds nothing. A start equal to the size still lets an empty part match
  // there through std::string::find.
  if (from > text.size()) return std::string::npos;
  // Parts up to 16 bytes use the library search, whose worst case grows only with that short
  // length times the text.
  if (part.size() <= 16) return text.find(part, from);
  // border[j] is the length of the longest proper prefix of part[0..j) that is also its suffix;
  // for "abab" the table is 0, 0, 0, 1, 2.
  std::vector<size_t> border(part.size() + 1, 0);
  for (size_t i = 1, k = 0; i < part.size(); ++i) {
    while (k > 0 && part[i] != part[k]) k = border[k];
    if (part[i] == part[k]) ++k;
    border[i + 1] = k;
  }
  // On a mismatch k falls back along the border table instead of moving the text index back, so
  // each text byte is read once and k grows at most once per byte.
  for (size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != part[k]) k = border[k];
    if (text[i] == part[k]) ++k;
    // k reaching the part's length means the match ends at i, so it starts part.size() - 1 bytes
    // earlier.
    if (k == part.size()) return i + 1 - part.size();
  }
  return std::string::npos;
}

// Where `upperPart` (in upper case) first starts in `text` read in upper
// case, from `from`: the same search, each character of the text folded as
// it is read, so that no upper-case copy of a long text is made; the clock
// is told of each stretch read.
size_t FindFolded(Runtime& rt, const std::string& text, const std::string& upperPart, size_t from = 0) {
  if (from > text.size()) return std::string::npos;
  // An empty part matches at `from` itself.
  if (upperPart.empty()) return from;
  // The border table is built as in Find, here on the part already in upper case.
  std::vector<size_t> border(upperPart.size() + 1, 0);
  for (size_t i = 1, k = 0; i < upperPart.size(); ++i) {
    while (k > 0 && upperPart[i] != upperPart[k]) k = border[k];
    if (upperPart[i] == upperPart[k]) ++k;
    border[i + 1] = k;
  }
  constexpr size_t kStretch = size_t{1} << 20;
  for (size_t i = from, k = 0; i < text.size(); ++i) {
    // Once per 2^20 bytes read from `from`, the runtime is told of a full stretch's work; a search
    // that ends before a stretch is complete reports no work for it.
    if ((i - from) % kStretch == kStretch - 1) rt.Work(kStretch);
    // Folding each byte as it is read keeps every position the same as in the original, so the
    // returned index holds for `text` itself.
    const char c = static_cast<char>(UpperCase1252(static_cast<unsigned char>(text[i])));
    while (k > 0 && c != upperPart[k]) k = border[k];
    if (c == upperPart[k]) ++k;
    if (k == upperPart.size()) return i + 1 - upperPart.size();
  }
  return std::string::npos;
}

// Where `part` last starts at or before `last`, npos when nowhere; also in
// proportion to the lengths.
size_t FindLast(const std::string& text, const std::string& part, size_t last) {
  // A part longer than the text cannot be found; this check also keeps text.size() - part.size()
  // from wrapping below zero.
  if (part.size() > text.size()) return std::string::npos;
  // end is one past the last byte a match may use: a match starting at `last` ends at last +
  // part.size(), capped at the text's end.
  const size_t end = std::min(last, text.size() - part.size()) + part.size();
  // Reversing the prefix turns the last match in it into the first match in the reversed copy.
  const std::string reversedText(text.rend() - static_cast<std::ptrdiff_t>(end), text.rend());
  const std::string reversedPart(part.rbegin(), part.rend());
  const size_t at = Find(reversedText, reversedPart);
  // A match at `at` in the reversed text covers original positions end - at - size up to end - at.
  // For text "abcab", part "ab" and last 3: end is 5, the reversed "bacba" holds "ba" at 0, and
  // the result is 5 - 0 - 2 = 3.
  return at == std::string::npos ? at : end - at - part.size();
}

// Case is changed this many bytes at a time between looks at the clock.
constexpr size_t kCaseChunk = size_t{1} << 20;

// `text` in upper (or lower) case: counted before it is made, and clocked
// as it is, so a long text stops at the budgets as a loop would.
std::string Cased(Runtime& rt, const std::string& text, bool upper) {
  // The full output size is charged before the string is allocated, so the budget sees it before
  // any copy is made.
  rt.Charge(text.size());
  // The output has the same length as the input, because case mapping turns one byte into one
  // byte.
  std::string out(text.size(), '\0');
  for (size_t at = 0; at < text.size(); at += kCaseChunk) {
    const size_t end = std::min(text.size(), at + kCaseChunk);
    for (size_t i = at; i < end; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      out[i] = static_cast<char>(upper ? UpperCase1252(c) : LowerCase1252(c));
    }
    // Each chunk of up to kCaseChunk bytes is reported after it is converted.
    rt.Work(end - at);
  }
  return out;
}

// The text of an argument: the value's own when it is a text (a long text
// is not copied for a look at it), else its conversion, kept in `holder`.
const std::string& TextOf(const Variant& value, std::string& holder) {
  // The returned reference points into `value` or into `holder`, so both must outlive its use; a
  // text value is not copied.
  if (value.IsText()) return value.RawText();
  holder = ToText(value);
  return holder;
}

// Position (from 1) of `part` in `text` from `start`; 0 when not found.
size_t FindText(Runtime& rt, const std::string& text, const std::string& part, size_t start, bool textCompare) {
  // Start is 1-based. A start of size + 1 is allowed, where only an empty part could match;
  // anything greater gives 0.
  if (start > text.size() + 1) return 0;
  if (!textCompare) {
    // start - 1 turns the 1-based start into Find's 0-based offset, and at + 1 turns the found
    // offset back.
    const size_t at = Find(text, part, start - 1);
    return at == std::string::npos ? 0 : at + 1;
  }
  // Text comparison upper-cases only the part; the text is folded byte by byte inside FindFolded.
  const size_t at = FindFolded(rt, text, Cased(rt, part, true), start - 1);
  return at == std::string::npos ? 0 : at + 1;
}

Variant Text(std::string text) { return Variant(std::move(text)); }

double Today() {
  const CivilTime now = Clock::Now();
  // The whole day count for the current date, with no time fraction.
  return EncodeDateTime(now.year, now.month, now.day);
}
double Moment() {
  const CivilTime now = Clock::Now();
  // The current date and time to the second; milliseconds are left out.
  return EncodeDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

// The value is floored first so the time fraction does not affect the decoded day.
void DateParts(double value, int& y, int& m, int& d) { DecodeDate(std::floor(value), y, m, d); }

int64_t SecondsOfDay(double value) {
  const double days = std::floor(value);
  // The fraction of the day is rounded to whole seconds.
  int64_t seconds = std::llround((value - days) * 86400.0);
  // A fraction that rounds up to a full day becomes 0, so the result stays within 0..86399. For
  // example, 0.999999 is 86399.91 seconds, which rounds to 86400 and is returned as 0.
  return seconds >= 86400 ? 0 : seconds;
}

// 1 (Sunday) to 7 (Saturday); with another first day counted from that day.
int WeekdayOf(double value, int firstDay) {
  const int64_t day = static_cast<int64_t>(std::floor(value));
  // Day 0 maps to 7 and day 1 maps to 1. The double modulo keeps negative days in range: day -8
  // gives (-2 + 7) % 7 + 1 = 6.
  const int sunday = static_cast<int>(((day + 6) % 7 + 7) % 7) + 1;
  if (firstDay == 0) firstDay = 2;  // the system's: Monday, as in Norway
  // The number is then counted from firstDay. With firstDay 2, a Sunday-based 1 gives (1 - 2 + 7)
  // % 7 + 1 = 7, and a Sunday-based 2 gives 1.
  return (sunday - firstDay + 7) % 7 + 1;
}

int FirstDayArg(const Args& a, size_t i) {
  // An omitted argument means 1, the Sunday-based numbering; 0 passes through, and callers map it
  // to Monday.
  const int first = a.Has(i) ? ToLong(a[i]) : 1;
  if (first < 0 || first > 7) Raise(kInvalidCall);
  return first;
}

double MakeDate(double year, double month, double day) {
  // Non-finite parts raise before any date arithmetic.
  if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(day)) Raise(kInvalidCall);
  // Years 0..29 become 2000..2029 and 30..99 become 1930..1999; other years stay as given.
  if (year >= 0 && year < 30) year += 2000;
  else if (year >= 30 && year < 100) year += 1900;
  // Month overflow and underflow carry into the year through a total count of months. Year 2020
  // with month 13 gives y = 2021 and m = 1; month 0 gives December of 2019.
  const double months = year * 12 + (month - 1);
  const double y = std::floor(months / 12);
  const int m = static_cast<int>(months - y * 12) + 1;
  if (y < 100 || y > 9999) Raise(kInvalidCall);
  // The day is added as an offset from the 1st, so day 0 is the last day of the previous month and
  // day 32 runs into the next month.
  const double value = EncodeDateTime(static_cast<int>(y), m, 1) + (day - 1);
  // The final value is checked against the range of day counts that dates in this code accept.
  if (value < -657434 || value >= 2958466) Raise(kInvalidCall);
  return value;
}

// Months added with the day kept, or the month's last when it has fewer.
double AddMonths(double value, int64_t months) {
  int y = 0, m = 0, d = 0;
  DateParts(value, y, m, d);
  const double fraction = value - std::floor(value);
  // Months are counted from year 0 so that the addition is one integer sum.
  const int64_t total = static_cast<int64_t>(y) * 12 + (m - 1) + months;
  // Floor division is used for negative totals: total -1 gives ny = -1 and nm = 12, where plain
  // division would give year 0.
  const int64_t ny = total >= 0 ? total / 12 : (total - 11) / 12;
  const int nm = static_cast<int>(total - ny * 12) + 1;
  if (ny < 100 || ny > 9999) Raise(kInvalidCall);
  // The day is capped at the target month's length, so 31 January plus one month gives 28 or 29
  // February.
  const int nd = std::min(d, DaysInMonth(nm - 1, static_cast<int>(ny)));
  // The time-of-day fraction is carried over unchanged.
  return EncodeDateTime(static_cast<int>(ny), nm, nd) + fraction;
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval IntervalArg(const Variant& v) {
  // Codes compare after 1252 lower-casing, so "YYYY" and "yyyy" both give Year while "Y" gives
  // DayOfYear; an unknown code raises an invalid call.
  const std::string key = LowerCase1252(ToText(v));
  if (key == "yyyy") return Interval::Year;
  if (key == "q") return Interval::Quarter;
  if (key == "m") return Interval::Month;
  if (key == "y") return Interval::DayOfYear;
  if (key == "d") return Interval::Day;
  if (key == "w") return Interval::Weekday;
  if (key == "ww") return Interval::Week;
  if (key == "h") return Interval::Hour;
  if (key == "n") return Interval::Minute;
  if (key == "s") return Interval::Second;
  Raise(kInvalidCall);
}

// Number pictures of FormatNumber: digits after the comma, a leading 0,
// parentheses for negatives, thousands grouped; -2 is the locale's choice.
std::string FormatNumberText(double value, const Args& a, size_t first) {
  // Each of the four options is optional; a missing digit count is -1, and the other three default
  // to -2.
  const int32_t digits = a.Has(first) ? ToLong(a[first]) : -1;
  const int32_t leading = a.Has(first + 1) ? ToLong(a[first + 1]) : -2;
  const int32_t parens = a.Has(first + 2) ? ToLong(a[first + 2]) : -2;
  const int32_t group = a.Has(first + 3) ? ToLong(a[first + 3]) : -2;
  // A negative digit count, the default included, means two decimals; more than 99 raises.
  const int32_t decimals = digits < 0 ? 2 : digits;
  if (decimals > 99) Raise(kInvalidCall);
  // Grouping is on unless the group option is 0. The picture's last integer digit is forced ('0')
  // unless leading is 0, in which case it becomes optional ('#').
  std::string picture = group == 0 ? std::string("0") : std::string("#,##0");
  if (leading == 0) picture.back() = '#';
  if (decimals > 0) picture += "." + std::string(static_cast<size_t>(decimals), '0');
  std::string text = FormatNumberPicture(picture, std::fabs(value));
  // A result that is empty or starts at ',' gets a leading 0 unless leading zeros were turned off.
  if (text.empty() || text[0] == ',') {
    if (leading != 0) text.insert(0, "0");
  }
  // A value rounded to zero loses its sign.
  bool negative = value < 0;
  // For example, -0.001 with two decimals formats with no nonzero digit, so it gets no minus sign.
  if (negative && text.find_first_of("123456789") == std::string::npos) negative = false;
  // Parentheses are used only when the parens option is -1; every other value, the default -2
  // included, gets a leading minus.
  if (negative) text = parens == -1 ? "(" + text + ")" : "-" + text;
  return text;
}

Variant ArrayOf(std::vector<Variant> elements) { return Variant(std::move(elements)); }

const std::vector<Variant>& ArrayArg(const Variant& v) {
  // Any value that is not an array raises a type mismatch.
  if (!v.IsArray()) Raise(kTypeMismatch);
  return v.Elements();
}

// The array a dimension (from 1) of nested arrays reaches.
const std::vector<Variant>& Dimension(const Variant& v, int32_t dim) {
  // Multi-dimensional arrays are held as arrays of arrays. Dimension d is reached by following the
  // first element d - 1 times, raising a subscript error when that element is missing or not an
  // array.
  const Variant* current = &v;
  for (int32_t d = 1; d < dim; ++d) {
    if (!current->IsArray() || current->Elements().empty() || !current->Elements()[0].IsArray()) Raise(kSubscript);
    current = &current->Elements()[0];
  }
  return ArrayArg(*current);
}

std::string HexOrOct(const Variant& v, int radix) {
  const int32_t n = ToLong(v);
  const int32_t type = VarTypeOf(v);
  uint32_t bits = static_cast<uint32_t>(n);
  // Negative Integer, Byte and Boolean values keep only their low 16 bits, so -1 as an Integer
  // gives "FFFF" while -1 as a Long gives "FFFFFFFF".
  if ((type == vbInteger || type == vbByte || type == vbBoolean) && n < 0) bits &= 0xFFFF;
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  // The do-while writes at least one digit, so 0 gives "0". Digits are prepended, so the least
  // significant is written first.
  do {
    text.insert(text.begin(), digits[bits % static_cast<uint32_t>(radix)]);
    bits /= static_cast<uint32_t>(radix);
  } while (bits);
  return text;
}

// -- strings ----------------------------------------------------------------

Variant Len(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  // The length is the byte count of the converted text.
  return Variant(static_cast<int32_t>(ToText(a[0]).size()));
}
Variant Left(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const std::string s = ToText(a[0]);
  // A negative count raises, and a count past the end is cut to the text's length.
  return Text(s.substr(0, std::min<size_t>(s.size(), static_cast<size_t>(NonNegative(a[1])))));
}
Variant Right(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const std::string s = ToText(a[0]);
  const size_t n = std::min<size_t>(s.size(), static_cast<size_t>(NonNegative(a[1])));
  // n is capped at the size, so s.size() - n cannot wrap.
  return Text(s.substr(s.size() - n));
}
Variant Mid(Runtime& rt, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  // The text is read where it stands; only the part is made, counted first.
  std::string holder;
  const std::string& s = TextOf(a[0], holder);
  const int32_t start = ToLong(a[1]);
  // A start below 1 raises even when the text is empty. A start past the end gives "" with no
  // charge.
  if (start < 1) Raise(kInvalidCall);
  // Without a length the rest of the text is taken, because npos makes substr stop at the end.
  const size_t length = a.Has(2) ? static_cast<size_t>(NonNegative(a[2])) : std::string::npos;
  if (static_cast<size_t>(start) > s.size()) return Text("");
  const size_t from = static_cast<size_t>(start) - 1;
  // Only the bytes actually copied are charged: for "abcdef" with start 5 and length 10, the
  // charge is min(10, 2) = 2.
  rt.Charge(std::min(length, s.size() - from));
  return Text(s.substr(from, length));
}
Variant LCase(Runtime& rt, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  std::string holder;
  return Text(Cased(rt, TextOf(a[0], holder), false));
}
Variant UCase(Runtime& rt, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  std::string holder;
  return Text(Cased(rt, TextOf(a[0], holder), true));
}
Variant Trimmed(const Args& a, bool left, bool right) {
  if (a[0].IsNull()) return Variant::Null();
  // Only the space character is removed; tabs and other white space stay.
  std::string s = ToText(a[0]);
  size_t b = 0, e = s.size();
  if (left)
    while (b < e && s[b] == ' ') ++b;
  if (right)
    while (e > b && s[e - 1] == ' ') --e;
  return Text(s.substr(b, e - b));
}
Variant LTrim(Runtime&, const Args& a) { return Trimmed(a, true, false); }
Variant RTrim(Runtime&, const Args& a) { return Trimmed(a, false, true); }
Variant Trim(Runtime&, const Args& a) { return Trimmed(a, true, true); }

Variant InStr(Runtime& rt, const Args& a) {
  // InStr([start,] text, part[, compare])
  size_t i = 0;
  int32_t start = 1;
  // With three or more arguments the first is the start position; with two, the text and part are
  // a[0] and a[1].
  if (a.Count() >= 3) {
    // A Null start raises, whereas a Null text or part makes the result Null.
    if (a[0].IsNull()) Raise(kInvalidNull);
    start = ToLong(a[0]);
    if (start < 1) Raise(kInvalidCall);
    i = 1;
  }
  // The count i + 2 covers the text at i and the part at i + 1.
  if (AnyNull(a, i + 2)) return Variant::Null();
  std::string textHolder, partHolder;
  const std::string& text = TextOf(Arg(a, i), textHolder);
  const std::string& part = TextOf(Arg(a, i + 1), partHolder);
  // The compare argument is read only in the four-argument form, at index 3.
  const bool textCompare = a.Count() >= 4 ? TextCompareArg(a, 3) : false;
  // An empty part is found at the start itself when the start is within size + 1, else 0: InStr(1,
  // "abc", "") is 1 and InStr(5, "abc", "") is 0.
  if (part.empty()) return Variant(static_cast<int32_t>(static_cast<size_t>(start) <= text.size() + 1 ? start : 0));
  return Variant(static_cast<int32_t>(FindText(rt, text, part, static_cast<size_t>(start), textCompare)));
}

Variant InStrRev(Runtime& rt, const Args& a) {
  if (AnyNull(a, 2)) return Variant::Null();
  // Both texts are copied here, because text comparison replaces them with upper-case copies.
  std::string text = TextArg(a, 0), part = TextArg(a, 1);
  int32_t start = a.Has(2) ? ToLong(a[2]) : -1;
  // The start is 1-based, or -1 for the end of the text; 0 and values below -1 raise.
  if (start == 0 || start < -1) Raise(kInvalidCall);
  if (TextCompareArg(a, 3)) {
    text = Cased(rt, text, true);
    part = Cased(rt, part, true);
  }
  if (start == -1) start = static_cast<int32_t>(text.size());
  // A start past the text's end finds nothing.
  if (static_cast<size_t>(start) > text.size()) return Variant(int32_t{0});
  // An empty part matches at the start itself.
  if (part.empty()) return Variant(start);
  if (part.size() > static_cast<size_t>(start)) return Variant(int32_t{0});
  // The match must end at or before the start, so the latest allowed offset is start -
  // part.size(). For "abcab", "ab" and start 4, the limit is offset 2, and the match at offset 0
  // gives 1.
  const size_t at = FindLast(text, part, static_cast<size_t>(start) - part.size());
  return Variant(static_cast<int32_t>(at == std::string::npos ? 0 : at + 1));
}

Variant Replace(Runtime& rt, const Args& a) {
  // A Null text, find or replacement raises; the optional arguments are not checked for Null here.
  if (a[0].IsNull() || a[1].IsNull() || a[2].IsNull()) Raise(kInvalidNull);
  std::string textHolder;
  const std::string& text = TextOf(a[0], textHolder);
  const std::string find = ToText(a[1]), with = ToText(a[2]);
  const int32_t start = a.Has(3) ? ToLong(a[3]) : 1;
  const int32_t count = a.Has(4) ? ToLong(a[4]) : -1;
  // start is 1-based and a count of -1 replaces every match; any count below -1 raises.
  if (start < 1 || count < -1) Raise(kInvalidCall);
  const bool textCompare = TextCompareArg(a, 5);
  // A start past the end gives "", not the text.
  if (static_cast<size_t>(start) > text.size()) return Text("");
  // The text from `start` on, and in text comparison its upper case: each
  // a copy, counted before it is made.
  std::string restHolder;
  // The result begins at `start`, so the bytes before it are dropped from the output.
  if (start > 1) {
    rt.Charge(text.size() - static_cast<size_t>(start) + 1);
    restHolder = text.substr(static_cast<size_t>(start) - 1);
  }
  const std::string& rest = start > 1 ? restHolder : text;
  // With nothing to find, or a count of 0, the text from `start` on is returned unchanged.
  if (find.empty() || count == 0) return Text(rest);
  // In text comparison the text is folded as it is read, not copied.
  const std::string needle = textCompare ? Cased(rt, find, true) : find;
  const auto search = [&](size_t from) {
    return textCompare ? FindFolded(rt, rest, needle, from) : Find(rest, needle, from);
  };
  // matches walks non-overlapping matches from left to right, each search starting after the
  // previous match, and stops after `count` of them unless count is -1; "aaa" searched for "aa"
  // yields one match.
  const auto matches = [&](auto each) {
    size_t found = 0;
    for (size_t at = search(0); at != std::string::npos && (count < 0 || found < static_cast<size_t>(count));
         at = search(at + needle.size())) {
      ++found;
      each(at);
    }
    return found;
  };
  // The size of the result is counted before it is built.
  const size_t hits = matches([](size_t) {});
  // When `with` is longer, the result grows by the difference per hit: "aXbXc" with "X" replaced
  // by "--" charges 5 + 2 × 1 = 7. Otherwise the size of `rest` is charged as an upper bound.
  rt.Charge(with.size() > find.size() ? rest.size() + hits * (with.size() - find.size()) : rest.size());
  std::string out;
  out.reserve(rest.size() + (with.size() > find.size() ? hits * (with.size() - find.size()) : 0));
  size_t from = 0;
  // The second pass copies the gap before each match and then the replacement, then moves past the
  // match.
  matches([&](size_t at) {
    out.append(rest, from, at - from);
    out += with;
    from = at + find.size();
  });
  // The tail after the last replaced match is appended unchanged.
  out.append(rest, from, std::string::npos);
  return Text(std::move(out));
}

Variant Split(Runtime& rt, const Args& a) {
  // A Null text raises.
  if (a[0].IsNull()) Raise(kInvalidNull);
  // The text is read where it stands; a text comparison's folded copy is
  // counted and clocked as it is made.
  std::string holder;
  const std::string& text = TextOf(a[0], holder);
  // An omitted delimiter is a single space.
  const std::string delimiter = a.Has(1) ? TextArg(a, 1) : " ";
  // A limit of -1 means no limit, 0 gives an empty array, and values below -1 raise.
  const int32_t limit = a.Has(2) ? ToLong(a[2]) : -1;
  if (limit < -1) Raise(kInvalidCall);
  const bool textCompare = TextCompareArg(a, 3);
  std::vector<Variant> parts;
  // An empty text gives an empty array, not one holding "".
  if (text.empty() || limit == 0) return ArrayOf({});
  // An empty delimiter gives the whole text as the only element.
  if (delimiter.empty()) {
    rt.Charge(text.size());
    return ArrayOf({Variant(text)});
  }
  // In text comparison a folded copy is searched, but the parts are cut from `text` at the same
  // offsets, since folding keeps each byte in place.
  const std::string folded = textCompare ? Cased(rt, text, true) : std::string();
  const std::string& haystack = textCompare ? folded : text;
  const std::string needle = textCompare ? UpperCase1252(delimiter) : delimiter;
  const auto cut = [&](auto each) {
    size_t from = 0, count = 0;
    while (true) {
      // With a positive limit the loop stops after limit - 1 cuts, and the last part is the
      // remainder: Split("a,b,c", ",", 2) gives "a" and "b,c".
      if (limit > 0 && count + 1 == static_cast<size_t>(limit)) break;
      const size_t at = Find(haystack, needle, from);
      if (at == std::string::npos) break;
      each(from, at);
      // What the parts will take is counted as the count grows, so a text
      // of too many parts stops before it is all read.
      if ((++count & 0xFFFF) == 0) rt.Charge(count * sizeof(Variant));
      from = at + needle.size();
    }
    return std::make_pair(from, count);
  };
  // The whole array is counted before it is built.
  rt.Charge((cut([](size_t, size_t) {}).second + 1) * sizeof(Variant) + text.size());
  const size_t last = cut([&](size_t from, size_t at) { parts.emplace_back(text.substr(from, at - from)); }).first;
  // The remainder after the last delimiter, which may be empty, is always the final part.
  parts.emplace_back(text.substr(last));
  return ArrayOf(std::move(parts));
}

Variant Join(Runtime& rt, const Args& a) {
  const std::vector<Variant>& list = ArrayArg(a[0]);
  const std::string delimiter = a.Has(1) ? TextArg(a, 1) : " ";
  size_t size = 0;
  // Each non-text element is estimated at 24 bytes for the charge, and each element adds one
  // delimiter.
  for (const Variant& v : list) size += (v.IsText() ? v.RawText().size() : 24) + delimiter.size();
  rt.Charge(size);
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += delimiter;
    // Null elements join as empty text.
    out += list[i].IsNull() ? std::string() : ToText(list[i]);
  }
  return Text(std::move(out));
}

Variant StrComp(Runtime&, const Args& a) {
  if (AnyNull(a, 2)) return Variant::Null();
  // Both arguments are converted to text before comparing, so numbers compare as their texts; the
  // result is an Integer.
  const int c = CompareValues(Variant(TextArg(a, 0)), Variant(TextArg(a, 1)), TextCompareArg(a, 2));
  return Variant::FromSmallint(static_cast<int16_t>(c));
}

Variant StrReverse(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  // The text is reversed byte by byte.
  std::string s = ToText(a[0]);
  std::reverse(s.begin(), s.end());
  return Text(std::move(s));
}

Variant StringOf(Runtime& rt, const Args& a) {
  if (a[0].IsNull() || a[1].IsNull()) return Variant::Null();
  const int32_t n = NonNegative(a[0]);
  char c;
  // A text gives its first byte, and an empty text raises. A number gives its low eight bits, so
  // 321 gives byte 65.
  if (a[1].IsText()) {
    if (a[1].RawText().empty()) Raise(kInvalidCall);
    c = a[1].RawText()[0];
  } else {
    c = static_cast<char>(static_cast<unsigned char>(ToLong(a[1]) & 0xFF));
  }
  // The n-byte result is charged before it is built.
  rt.Charge(static_cast<size_t>(n));
  return Text(std::string(static_cast<size_t>(n), c));
}

Variant Space(Runtime& rt, const Args& a) {
  const int32_t n = NonNegative(a[0]);
  rt.Charge(static_cast<size_t>(n));
  return Text(std::string(static_cast<size_t>(n), ' '));
}

Variant Asc(Runtime&, const Args& a) {
  const std::string s = ToText(a[0]);
  if (s.empty()) Raise(kInvalidCall);
  // The result is the first byte as 0..255, as an Integer; an empty text raises.
  return Variant::FromSmallint(static_cast<int16_t>(static_cast<unsigned char>(s[0])));
}
Variant AscW(Runtime&, const Args& a) {
  const std::string s = ToText(a[0]);
  if (s.empty()) Raise(kInvalidCall);
  // The first byte is mapped to its Unicode value through the 1252 table.
  return Variant(static_cast<int32_t>(Win1252ToUnicode(static_cast<unsigned char>(s[0]))));
}
Variant Chr(Runtime&, const Args& a) {
  const int32_t n = ToLong(a[0]);
  // Only byte values 0..255 are accepted.
  if (n < 0 || n > 255) Raise(kInvalidCall);
  return Text(std::string(1, static_cast<char>(static_cast<unsigned char>(n))));
}
Variant ChrW(Runtime&, const Args& a) {
  const int32_t n = ToLong(a[0]);
  if (n < -32768 || n > 65535) Raise(kInvalidCall);
  // Masking with 0xFFFF wraps negative values, so -1 becomes 0xFFFF, before the value is mapped
  // back to a 1252 byte.
  return Text(std::string(1, static_cast<char>(UnicodeToWin1252(static_cast<char32_t>(n & 0xFFFF)))));
}

Variant Filter(Runtime& rt, const Args& a) {
  const std::vector<Variant>& list = ArrayArg(a[0]);
  if (a[1].IsNull()) Raise(kInvalidNull);
  const std::string match = ToText(a[1]);
  // include defaults to true, which keeps the matches; false keeps the non-matches.
  const bool include = a.Has(2) ? ToBoolean(a[2]) : true;
  const bool textCompare = TextCompareArg(a, 3);
  std::vector<Variant> kept;
  for (const Variant& v : list) {
    // Null elements are searched as empty text, and kept elements are stored as texts.
    const std::string text = v.IsNull() ? std::string() : ToText(v);
    // An empty match counts as found in every element; otherwise each element is searched from
    // position 1.
    const bool found = match.empty() || FindText(rt, text, match, 1, textCompare) != 0;
    if (found == include) kept.emplace_back(text);
  }
  return ArrayOf(std::move(kept));
}

Variant Escape(Runtime& rt, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  std::string holder;
  const std::string& s = TextOf(a[0], holder);
  const auto kept = [](unsigned char c) {
    // Letters, digits and @*_+-./ pass unchanged. The test on c keeps byte 0 from matching the
    // string's terminating NUL in strchr.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c && std::strchr("@*_+-./", c));
  };
  // What each character becomes: itself, %XX or %uXXXX.
  static const auto widths = [&kept] {
    std::array<uint8_t, 256> w{};
    for (int c = 0; c < 256; ++c)
      w[static_cast<size_t>(c)] = kept(static_cast<unsigned char>(c)) ? 1 : Win1252ToUnicode(static_cast<unsigned char>(c)) < 256 ? 3 : 6;
    return w;
  }();
  // The escaped text, up to six times as long, is counted before it is made.
  size_t size = 0;
  // The first pass sums the widths, reporting work per chunk: "a b" sums to 1 + 3 + 1 = 5.
  for (size_t at = 0; at < s.size(); at += kCaseChunk) {
    const size_t end = std::min(s.size(), at + kCaseChunk);
    for (size_t i = at; i < end; ++i) size += widths[static_cast<unsigned char>(s[i])];
    rt.Work(end - at);
  }
  rt.Charge(size);
  std::string out;
  out.reserve(size);
  static const char hex[] = "0123456789ABCDEF";
  // The second pass writes each byte by the same widths table, so the output fits the reserved
  // size.
  for (size_t at = 0; at < s.size(); at += kCaseChunk) {
    const size_t end = std::min(s.size(), at + kCaseChunk);
    for (size_t i = at; i < end; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      const char32_t u = Win1252ToUnicode(c);
      if (widths[c] == 1) {
        out += static_cast<char>(c);
      } else if (u < 256) {
        out += '%';
        out += hex[u >> 4];
        out += hex[u & 15];
      } else {
        out += "%u";
        // Four hex digits are written, from the highest nibble down.
        for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 15];
      }
    }
    rt.Work(end - at);
  }
  return Text(std::move(out));
}

Variant Unescape(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const std::string s = ToText(a[0]);
  // hexValue reads exactly `count` hex digits of either case starting at `at`; it fails if they
  // run past the end or if any character is not a hex digit.
  auto hexValue = [&](size_t at, size_t count, uint32_t& value) {
    if (at + count > s.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      const char c = s[i];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    return true;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t value = 0;
    // %u with four hex digits is tried first, then % with two; a % not followed by valid digits is
    // copied as it stands.
    if (s[i] == '%' && i + 1 < s.size() && (s[i + 1] == 'u' || s[i + 1] == 'U') && hexValue(i + 2, 4, value)) {
      // The code point is mapped to a 1252 byte.
      out += static_cast<char>(UnicodeToWin1252(value));
      // Skips the five bytes after '%', with the loop's ++i passing the last of the six.
      i += 5;
    } else if (s[i] == '%' && hexValue(i + 1, 2, value)) {
      out += static_cast<char>(UnicodeToWin1252(value));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return Text(std::move(out));
}

// -- conversions ---------------------------------------------------------------

Variant CStr(Runtime&, const Args& a) { return Text(ToText(a[0])); }
Variant CInt(Runtime&, const Args& a) { return Variant::FromSmallint(ToInteger(a[0])); }
Variant CLng(Runtime&, const Args& a) { return Variant(ToLong(a[0])); }
Variant CDbl(Runtime&, const Args& a) { return Variant(ToDouble(a[0])); }
Variant CSng(Runtime&, const Args& a) {
  const double d = ToDouble(a[0]);
  // A value beyond float range raises an overflow rather than becoming infinity.
  if (std::fabs(d) > std::numeric_limits<float>::max()) Raise(kOverflow);
  return Variant::FromSingle(static_cast<float>(d));
}
Variant CCur(Runtime&, const Args& a) {
  const double d = ToDouble(a[0]);
  // Values beyond this limit raise; others are rounded to four decimals by nearbyint, which
  // follows the current rounding mode.
  if (std::fabs(d) > 922337203685477.0) Raise(kOverflow);
  return Variant::FromCurrency(std::nearbyint(d * 10000) / 10000);
}
Variant CByte(Runtime&, const Args& a) {
  // The value is rounded half to even first, so 255.5 raises and 254.5 gives 254.
  const double d = RoundHalfEven(ToDouble(a[0]));
  if (d < 0 || d > 255) Raise(kOverflow);
  return Variant::FromByte(static_cast<uint8_t>(d));
}
Variant CBool(Runtime&, const Args& a) { return Variant(ToBoolean(a[0])); }
Variant CDate(Runtime&, const Args& a) { return Variant::FromDate(ToDate(a[0])); }

Variant IsNumeric(Runtime&, const Args& a) {
  const Variant& v = a[0];
  // Empty counts as numeric.
  if (v.IsEmpty()) return Variant(true);
  if (v.IsText()) {
    double n = 0;
    return Variant(TextToNumber(v.RawText(), n));
  }
  // Values that are not text count as numeric by their type alone, so Date and Null are not
  // numeric.
  const int32_t t = VarTypeOf(v);
  return Variant(t == vbInteger || t == vbLong || t == vbSingle || t == vbDouble || t == vbCurrency ||
                 t == vbBoolean || t == vbByte);
}
Variant IsDate(Runtime&, const Args& a) {
  const Variant& v = a[0];
  if (v.Type() == varDate) return Variant(true);
  double d = 0;
  // A text counts as a date only when it parses and falls within the accepted range of day counts.
  return Variant(v.IsText() && TextToDate(v.RawText(), d) && d >= -657434 && d < 2958466);
}
Variant IsEmptyValue(Runtime&, const Args& a) { return Variant(a[0].IsEmpty()); }
Variant IsNullValue(Runtime&, const Args& a) { return Variant(a[0].IsNull()); }
Variant IsArrayValue(Runtime&, const Args& a) { return Variant(a[0].IsArray()); }
Variant IsObjectValue(Runtime&, const Args& a) { return Variant(IsObject(a[0])); }

Variant TypeName(Runtime& rt, const Args& a) {
  const Variant& v = a[0];
  switch (VarTypeOf(v)) {
    case vbEmpty: return Text("Empty");
    case vbNull: return Text("Null");
    case vbInteger: return Text("Integer");
    case vbLong: return Text("Long");
    case vbSingle: return Text("Single");
    case vbDouble: return Text("Double");
    case vbCurrency: return Text("Currency");
    case vbDate: return Text("Date");
    case vbString: return Text("String");
    case vbBoolean: return Text("Boolean");
    case vbByte: return Text("Byte");
    // An object reference gives "Nothing", or else the type name the runtime reports for it.
    case vbObject: return Text(IsNothing(v) ? "Nothing" : rt.ObjectTypeName(v));
    default: break;
  }
  // For types not listed, arrays give "Variant()" and anything else gives "Unknown".
  return Text(v.IsArray() ? "Variant()" : "Unknown");
}
Variant VarType(Runtime&, const Args& a) { return Variant::FromSmallint(static_cast<int16_t>(VarTypeOf(a[0]))); }

// -- math --------------------------------------------------------------------------

Variant Abs(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  // Text converts to Double and Empty to an Integer 0; other values keep their own type through
  // Negate.
  const Variant v = a[0].IsText() ? Variant(ToDouble(a[0])) : a[0].IsEmpty() ? Variant::FromSmallint(0) : a[0];
  if (v.Type() == varBoolean) return Variant::FromSmallint(v.RawInteger() ? 1 : 0);
  return ToDouble(v) < 0 ? Negate(v) : v;
}
Variant Sgn(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const double d = ToDouble(a[0]);
  // The result is an Integer: -1, 0 or 1.
  return Variant::FromSmallint(static_cast<int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}
Variant WholePart(const Variant& v, bool floor) {
  if (v.IsNull()) return Variant::Null();
  const int32_t type = VarTypeOf(v);
  // Integer, Long and Byte values are already whole and come back unchanged.
  if (type == vbInteger || type == vbLong || type == vbByte) return v;
  if (type == vbBoolean) return Variant::FromSmallint(v.RawInteger() ? -1 : 0);
  if (type == vbEmpty) return Variant::FromSmallint(0);
  const double d = ToDouble(v);
  // floor for Int and trunc for Fix, so -2.5 gives -3 and -2.
  const double r = floor ? std::floor(d) : std::trunc(d);
  // Single, Currency and Date keep their type; anything else comes back as a Double.
  if (type == vbSingle) return Variant::FromSingle(static_cast<float>(r));
  if (type == vbCurrency) return Variant::FromCurrency(r);
  if (type == vbDate) return Variant::FromDate(r);
  return Variant(r);
}
Variant Int(Runtime&, const Args& a) { return WholePart(a[0], true); }
Variant Fix(Runtime&, const Args& a) { return WholePart(a[0], false); }

Variant Round(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const int32_t digits = a.Has(1) ? ToLong(a[1]) : 0;
  // The digit count must be in 0..22.
  if (digits < 0 || digits > 22) Raise(kInvalidCall);
  const int32_t type = VarTypeOf(a[0]);
  // Integer-typed values have nothing to round.
  if (type == vbInteger || type == vbLong || type == vbByte) return a[0];
  const double d = ToDouble(a[0]);
  const double scale = std::pow(10.0, digits);
  const double scaled = d * scale;
  // A number this large has no decimals to round (and scaling it would overflow).
  if (!std::isfinite(scaled) || std::fabs(d) >= 4503599627370496.0) return a[0];
  double r = std::round(scaled);
  // A half in the decimal digits written (2,5; 0,125) rounds to the even neighbour.
  const double fraction = std::fabs(scaled - std::trunc(scaled));
  // A scaled value within a small relative tolerance of a half is treated as an exact half, which
  // absorbs the binary error in d * scale; Round(3.5) gives 4. Any other value keeps the result of
  // std::round.
  if (std::fabs(fraction - 0.5) <= 1e-9 * std::max(1.0, std::fabs(scaled))) r = RoundHalfEven(std::trunc(scaled) + (scaled < 0 ? -0.5 : 0.5));
  const double result = r / scale;
  // Single and Currency inputs come back in their own type; everything else comes back as a
  // Double.
  if (type == vbSingle) return Variant::FromSingle(static_cast<float>(result));
  if (type == vbCurrency) return Variant::FromCurrency(result);
  return Variant(result);
}

double NumberArg(const Args& a) {
  return ToDouble(a[0]);
}
Variant Math(const Args& a, double (*f)(double)) {
  // Null in gives Null out.
  if (a[0].IsNull()) return Variant::Null();
  const double r = f(NumberArg(a));
  // A non-finite result raises an overflow, as Exp(1000) would.
  if (!std::isfinite(r)) Raise(kOverflow);
  return Variant(r);
}
Variant Sqr(Runtime&, const Args& a) {
  // Sqr of a negative number, and Log of zero or less, raise an invalid call before the function
  // runs.
  if (!a[0].IsNull() && ToDouble(a[0]) < 0) Raise(kInvalidCall);
  return Math(a, [](double x) { return std::sqrt(x); });
}
Variant Exp(Runtime&, const Args& a) { return Math(a, [](double x) { return std::exp(x); }); }
Variant Log(Runtime&, const Args& a) {
  if (!a[0].IsNull() && ToDouble(a[0]) <= 0) Raise(kInvalidCall);
  return Math(a, [](double x) { return std::log(x); });
}
Variant Sin(Runtime&, const Args& a) { return Math(a, [](double x) { return std::sin(x); }); }
Variant Cos(Runtime&, const Args& a) { return Math(a, [](double x) { return std::cos(x); }); }
Variant Tan(Runtime&, const Args& a) { return Math(a, [](double x) { return std::tan(x); }); }
Variant Atn(Runtime&, const Args& a) { return Math(a, [](double x) { return std::atan(x); }); }

Variant Hex(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  return Text(HexOrOct(a[0], 16));
}
Variant Oct(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  return Text(HexOrOct(a[0], 8));
}

// VBScript's own generator: a 24-bit linear congruence, seeded by Randomize.
Variant Rnd(Runtime& rt, const Args& a) {
  // The state lives in the Runtime, so each runtime has its own sequence.
  uint32_t& x = rt.randomState;
  if (a.Has(0)) {
    const float f = static_cast<float>(ToDouble(a[0]));
    // A negative argument reseeds from the bit pattern of its single-precision value before
    // stepping, so the same negative number always gives the same next value.
    if (f < 0) {
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      x = (bits + (bits >> 24)) & 0xFFFFFF;
    } else if (f == 0) {
      return Variant::FromSingle(static_cast<float>(x) / 16777216.0f);
    }
  }
  // A positive or missing argument just steps the generator. The state stays within 24 bits, so
  // state / 2^24 lies in [0, 1).
  x = (x * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
  return Variant::FromSingle(static_cast<float>(x) / 16777216.0f);
}

Variant RGB(Runtime&, const Args& a) {
  // Each part is clamped to 0..255, with red in the low byte: RGB(255, 0, 300) is 255 + 255 ×
  // 65536.
  auto part = [&](size_t i) { return std::clamp(ToLong(a[i]), 0, 255); };
  return Variant(part(0) + part(1) * 256 + part(2) * 65536);
}

// -- dates ---------------------------------------------------------------------------

Variant DateNow(Runtime&, const Args&) { return Variant::FromDate(Today()); }
Variant Now(Runtime&, const Args&) { return Variant::FromDate(Moment()); }
// The difference keeps only the time fraction, on day 0.
Variant TimeNow(Runtime&, const Args&) { return Variant::FromDate(Moment() - Today()); }
Variant Timer(Runtime&, const Args&) {
  const CivilTime now = Clock::Now();
  // Seconds since midnight, including the milliseconds, as a Single.
  return Variant::FromSingle(static_cast<float>(now.hour * 3600 + now.minute * 60 + now.second +
                                                now.millisecond / 1000.0));
}

template <int Part>
Variant DatePartOf(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  const double d = ToDate(a[0]);
  int y = 0, m = 0, day = 0;
  DateParts(d, y, m, day);
  const int64_t s = SecondsOfDay(d);
  // Part indexes year, month, day, hour, minute and second as 0 to 5, matching the table entries
  // for YEAR through SECOND.
  const int values[] = {y, m, day, static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
  return Variant::FromSmallint(static_cast<int16_t>(values[Part]));
}

Variant Weekday(Runtime&, const Args& a) {
  if (a[0].IsNull()) return Variant::Null();
  return Variant::FromSmallint(static_cast<int16_t>(WeekdayOf(ToDate(a[0]), FirstDayArg(a, 1))));
}

Variant WeekdayName(Runtime&, const Args& a) {
  const int32_t n = ToLong(a[0]);
  if (n < 1 || n > 7) Raise(kInvalidCall);
  const bool shortName = a.Has(1) && ToBoolean(a[1]);
  // 0 for the first day means Monday, as in WeekdayOf.
  int first = FirstDayArg(a, 2);
  if (first == 0) first = 2;
  // Turns n, counted from `first`, into an index counted from 0 for Sunday: n = 1 with first = 2
  // gives 1, and n = 7 with first = 2 gives 0.
  const int sunday0 = (n - 1 + first - 1) % 7;
  // Day names come from the fixed Norwegian settings; the runtime's locale is not consulted.
  const TFormatSettings& s = NorwegianFormatSettings();
  return Text(shortName ? s.ShortDayNames[static_cast<size_t>(sunday0)] : s.LongDayNames[static_cast<size_t>(sunday0)]);
}

Variant MonthNameOf(Runtime&, const Args& a) {
  const int32_t n = ToLong(a[0]);
  // Only months 1..12 are accepted.
  if (n < 1 || n > 12) Raise(kInvalidCall);
  const bool shortName = a.Has(1) && ToBoolean(a[1]);
  const TFormatSettings& s = NorwegianFormatSettings();
  return Text(shortName ? s.ShortMonthNames[static_cast<size_t>(n - 1)] : s.LongMonthNames[static_cast<size_t>(n - 1)]);
}

Variant DateSerial(Runtime&, const Args& a) {
  if (AnyNull(a, 3)) Raise(kInvalidNull);
  // Each part passes through ToLong before MakeDate does the carrying and range checks.
  return Variant::FromDate(MakeDate(ToLong(a[0]), ToLong(a[1]), ToLong(a[2])));
}
Variant TimeSerial(Runtime&, const Args& a) {
  if (AnyNull(a, 3)) Raise(kInvalidNull);
  // Parts may exceed their usual range or go negative and carry: TimeSerial(0, 90, 0) is 5400
  // seconds, 0.0625 of a day. The result is not limited to one day.
  const double seconds = ToLong(a[0]) * 3600.0 + ToLong(a[1]) * 60.0 + ToLong(a[2]);
  return Variant::FromDate(seconds / 86400.0);
}
Variant DateValue(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  // Flooring drops the time of day.
  return Variant::FromDate(std::floor(ToDate(a[0])));
}
Variant TimeValue(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  const double d = ToDate(a[0]);
  // Only the time of day is kept, rounded to whole seconds.
  return Variant::FromDate(SecondsOfDay(d) / 86400.0);
}

Variant DateAdd(Runtime&, const Args& a) {
  if (a[1].IsNull() || a[2].IsNull()) Raise(kInvalidNull);
  const Interval interval = IntervalArg(a[0]);
  // The count is rounded half to even; a magnitude above 1e9 raises.
  const double n = RoundHalfEven(ToDouble(a[1]));
  if (std::fabs(n) > 1e9) Raise(kInvalidCall);
  const double d = ToDate(a[2]);
  double r = d;
  switch (interval) {
    // Years and quarters become months, so 29 February plus one year gives 28 February.
    case Interval::Year: r = AddMonths(d, static_cast<int64_t>(n) * 12); break;
    case Interval::Quarter: r = AddMonths(d, static_cast<int64_t>(n) * 3); break;
    case Interval::Month: r = AddMonths(d, static_cast<int64_t>(n)); break;
    // "y", "d" and "w" all add whole days.
    case Interval::DayOfYear: case Interval::Day: case Interval::Weekday: r = d + n; break;
    case Interval::Week: r = d + n * 7; break;
    // Hours, minutes and seconds are added as fractions of a day.
    case Interval::Hour: r = d + n / 24; break;
    case Interval::Minute: r = d + n / 1440; break;
    case Interval::Second: r = d + n / 86400; break;
  }
  // A result outside the accepted range of day counts raises.
  if (r < -657434 || r >= 2958466) Raise(kInvalidCall);
  return Variant::FromDate(r);
}

// Gives the day count of the start of the week holding d, with weeks beginning on firstDay.
double StartOfWeek(double d, int firstDay) { return std::floor(d) - (WeekdayOf(d, firstDay) - 1); }

Variant DateDiff(Runtime&, const Args& a) {
  // Null dates give Null here, where DateAdd raises.
  if (a[1].IsNull() || a[2].IsNull()) return Variant::Null();
  const Interval interval = IntervalArg(a[0]);
  const double d1 = ToDate(a[1]), d2 = ToDate(a[2]);
  const int first = FirstDayArg(a, 3);
  int y1 = 0, m1 = 0, day1 = 0, y2 = 0, m2 = 0, day2 = 0;
  DateParts(d1, y1, m1, day1);
  DateParts(d2, y2, m2, day2);
  // Whole seconds since day 0, with the time rounded as in SecondsOfDay.
  auto seconds = [](double d) { return std::floor(d) * 86400.0 + static_cast<double>(SecondsOfDay(d)); };
  double r = 0;
  switch (interval) {
    // Year, quarter and month count the calendar boundaries crossed: 31 December 2020 to 1 January
    // 2021 is 1 year.
    case Interval::Year: r = y2 - y1; break;
    case Interval::Quarter: r = (y2 * 4 + (m2 - 1) / 3) - (y1 * 4 + (m1 - 1) / 3); break;
    case Interval::Month: r = (y2 * 12 + m2) - (y1 * 12 + m1); break;
    case Interval::DayOfYear: case Interval::Day: r = std::floor(d2) - std::floor(d1); break;
    // "w" counts whole seven-day spans, truncated toward zero.
    case Interval::Weekday: r = std::trunc((std::floor(d2) - std::floor(d1)) / 7); break;
    // "ww" counts the week starts crossed, with weeks beginning on `first`.
    case Interval::Week: r = (StartOfWeek(d2, first) - StartOfWeek(d1, first)) / 7; break;
    // Hours and minutes also count boundaries crossed: 10:59 to 11:01 is 1 hour.
    case Interval::Hour: r = std::floor(seconds(d2) / 3600) - std::floor(seconds(d1) / 3600); break;
    case Interval::Minute: r = std::floor(seconds(d2) / 60) - std::floor(seconds(d1) / 60); break;
    case Interval::Second: r = seconds(d2) - seconds(d1); break;
  }
  // Results outside the Long range come back as a Double.
  if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return Variant(r);
  return Variant(static_cast<int32_t>(r));
}

Variant DatePart(Runtime&, const Args& a) {
  if (a[1].IsNull()) return Variant::Null();
  const Interval interval = IntervalArg(a[0]);
  const double d = ToDate(a[1]);
  int first = FirstDayArg(a, 2);
  // firstWeek defaults to 1, and only 0..3 are accepted.
  int32_t firstWeek = a.Has(3) ? ToLong(a[3]) : 1;
  if (firstWeek < 0 || firstWeek > 3) Raise(kInvalidCall);
  // The system's week is Norway's: from Monday, week 1 the first with four days of the year.
  if (first == 0) first = 2;
  if (firstWeek == 0) firstWeek = 2;
  int y = 0, m = 0, day = 0;
  DateParts(d, y, m, day);
  const int64_t s = SecondsOfDay(d);
  int r = 0;
  switch (interval) {
    case Interval::Year: r = y; break;
    case Interval::Quarter: r = (m - 1) / 3 + 1; break;
    case Interval::Month: r = m; break;
    // The day of the year comes from the difference to 1 January: 1 February gives 32.
    case Interval::DayOfYear: r = static_cast<int>(std::floor(d) - EncodeDateTime(y, 1, 1)) + 1; break;
    case Interval::Day: r = day; break;
    case Interval::Weekday: r = WeekdayOf(d, first); break;
    case Interval::Week: {
      // Week 1 holds 1 January (vbFirstJan1), or is the first with four days
      // of the year (vbFirstFourDays), or the first whole week (vbFirstFullWeek).
      auto weekOne = [&](int year) {
        const double jan1 = EncodeDateTime(year, 1, 1);
        const double start = StartOfWeek(jan1, first);
        // daysInFirst is the number of days of the week holding 1 January that fall in the new
        // year. With Monday first and 1 January a Friday, that week starts the Monday before, so 3
        // days belong to the year and the four-day rule moves week 1 to the following Monday.
        const int daysInFirst = static_cast<int>(start + 7 - jan1);
        if (firstWeek == 2) return daysInFirst >= 4 ? start : start + 7;
        if (firstWeek == 3) return daysInFirst == 7 ? start : start + 7;
        return start;
      };
      double start = weekOne(y);
      // A date before its own year's week 1 belongs to the previous year's last week; a date on or
      // after next year's week 1 belongs to that week.
      if (std::floor(d) < start) start = weekOne(y - 1);
      else if (std::floor(d) >= weekOne(y + 1)) start = weekOne(y + 1);
      // The week number is the count of weeks from week 1's start, plus 1.
      r = static_cast<int>((StartOfWeek(d, first) - start) / 7) + 1;
      break;
    }
    case Interval::Hour: r = static_cast<int>(s / 3600); break;
    case Interval::Minute: r = static_cast<int>(s / 60 % 60); break;
    case Interval::Second: r = static_cast<int>(s % 60); break;
  }
  return Variant(static_cast<int32_t>(r));
}

Variant FormatDateTime(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  const double d = ToDate(a[0]);
  const int32_t format = a.Has(1) ? ToLong(a[1]) : 0;
  const TFormatSettings& s = NorwegianFormatSettings();
  // 0 gives the general text from DateText, 1 the settings' long date, and 2 to 4 fixed pictures;
  // any other format raises.
  switch (format) {
    case 0: return Text(DateText(d));
    case 1: return Text(FormatDateTimePicture(s.LongDateFormat, d, s));
    case 2: return Text(FormatDateTimePicture("dd.mm.yyyy", d, s));
    case 3: return Text(FormatDateTimePicture("hh:nn:ss", d, s));
    case 4: return Text(FormatDateTimePicture("hh:nn", d, s));
    default: Raise(kInvalidCall);
  }
}

// -- formats ----------------------------------------------------------------------------

Variant FormatNumber(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  return Text(FormatNumberText(ToDouble(a[0]), a, 1));
}
Variant FormatCurrency(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  std::string text = FormatNumberText(ToDouble(a[0]), a, 1);
  // The currency prefix goes before the number and any minus sign or parenthesis.
  return Text("kr " + text);
}
Variant FormatPercent(Runtime&, const Args& a) {
  if (a[0].IsNull()) Raise(kInvalidNull);
  // The value is multiplied by 100 before formatting, so the decimal options apply to the
  // percentage.
  return Text(FormatNumberText(ToDouble(a[0]) * 100, a, 1) + "%");
}

// -- arrays -------------------------------------------------------------------------------

Variant MakeArray(Runtime& rt, const Args& a) {
  // The copy is charged per element before it is made.
  rt.Charge(a.Count() * sizeof(Variant));
  return ArrayOf(a.values);
}
Variant UBound(Runtime&, const Args& a) {
  const int32_t dim = LongArg(a, 1, 1);
  if (dim < 1) Raise(kSubscript);
  // The result is the dimension's size minus one, so an empty array gives -1.
  return Variant(static_cast<int32_t>(Dimension(a[0], dim).size()) - 1);
}
Variant LBound(Runtime&, const Args& a) {
  const int32_t dim = LongArg(a, 1, 1);
  if (dim < 1) Raise(kSubscript);
  // Dimension is called only so that a missing dimension raises; the lower bound is always 0.
  Dimension(a[0], dim);
  return Variant(int32_t{0});
}

// -- the engine and what it refuses ----------------------------------------------------

Variant ScriptEngineName(Runtime&, const Args&) { return Text("VBScript"); }
// The engine reports fixed version numbers.
Variant ScriptEngineMajorVersion(Runtime&, const Args&) { return Variant(int32_t{5}); }
Variant ScriptEngineMinorVersion(Runtime&, const Args&) { return Variant(int32_t{8}); }
Variant ScriptEngineBuildVersion(Runtime&, const Args&) { return Variant(int32_t{16384}); }
// The locale id comes from the runtime.
Variant GetLocale(Runtime& rt, const Args&) { return Variant(static_cast<int32_t>(rt.Lcid())); }
// The one locale there is stays: the old one is given back, as SetLocale does.
Variant SetLocale(Runtime& rt, const Args&) { return Variant(static_cast<int32_t>(rt.Lcid())); }

// Always raises, naming the requested class when it was given as text.
Variant CreateObject(Runtime&, const Args& a) { Raise(kCannotCreate, a.Has(0) && a[0].IsText() ? a[0].RawText() : ""); }
Variant GetObject(Runtime&, const Args&) { Raise(kCannotCreate, "GetObject"); }
// LoadPicture, MsgBox and InputBox all raise permission denied.
Variant LoadPicture(Runtime&, const Args&) { Raise(kPermissionDenied, "LoadPicture"); }
Variant MsgBox(Runtime&, const Args&) { Raise(kPermissionDenied, "MsgBox"); }
Variant InputBox(Runtime&, const Args&) { Raise(kPermissionDenied, "InputBox"); }

// Each entry holds an upper-case name, two counts that bracket how many arguments the function
// reads (2 and 4 for INSTR), the function, and on some entries a further flag. Names with a B
// suffix share the plain function, since texts here are byte strings.
const Builtin kBuiltins[] = {
    {"ABS", 1, 1, &Abs},
    {"ARRAY", 0, -1, &MakeArray, true},
    {"ASC", 1, 1, &Asc},
    {"ASCB", 1, 1, &Asc},
    {"ASCW", 1, 1, &AscW},
    {"ATN", 1, 1, &Atn},
    {"CBOOL", 1, 1, &CBool},
    {"CBYTE", 1, 1, &CByte},
    {"CCUR", 1, 1, &CCur},
    {"CDATE", 1, 1, &CDate},
    {"CDBL", 1, 1, &CDbl},
    {"CHR", 1, 1, &Chr},
    {"CHRB", 1, 1, &Chr},
    {"CHRW", 1, 1, &ChrW},
    {"CINT", 1, 1, &CInt},
    {"CLNG", 1, 1, &CLng},
    {"COS", 1, 1, &Cos},
    {"CREATEOBJECT", 1, 2, &CreateObject},
    {"CSNG", 1, 1, &CSng},
    {"CSTR", 1, 1, &CStr},
    {"DATE", 0, 0, &DateNow},
    {"DATEADD", 3, 3, &DateAdd},
    {"DATEDIFF", 3, 5, &DateDiff},
    {"DATEPART", 2, 4, &DatePart},
    {"DATESERIAL", 3, 3, &DateSerial},
    {"DATEVALUE", 1, 1, &DateValue},
    {"DAY", 1, 1, &DatePartOf<2>},
    {"ESCAPE", 1, 1, &Escape},
    {"EXP", 1, 1, &Exp},
    {"FILTER", 2, 4, &Filter},
    {"FIX", 1, 1, &Fix},
    {"FORMATCURRENCY", 1, 5, &FormatCurrency},
    {"FORMATDATETIME", 1, 2, &FormatDateTime},
    {"FORMATNUMBER", 1, 5, &FormatNumber},
    {"FORMATPERCENT", 1, 5, &FormatPercent},
    {"GETLOCALE", 0, 0, &GetLocale},
    {"GETOBJECT", 0, 2, &GetObject},
    {"HEX", 1, 1, &Hex},
    {"HOUR", 1, 1, &DatePartOf<3>},
    {"INPUTBOX", 1, 7, &InputBox},
    {"INSTR", 2, 4, &InStr},
    {"INSTRREV", 2, 4, &InStrRev},
    {"INT", 1, 1, &Int},
    {"ISARRAY", 1, 1, &IsArrayValue, true},
    {"ISDATE", 1, 1, &IsDate},
    {"ISEMPTY", 1, 1, &IsEmptyValue, true},
    {"ISNULL", 1, 1, &IsNullValue, true},
    {"ISNUMERIC", 1, 1, &IsNumeric},
    {"ISOBJECT", 1, 1, &IsObjectValue, true},
    {"JOIN", 1, 2, &Join},
    {"LBOUND", 1, 2, &LBound},
    {"LCASE", 1, 1, &LCase},
    {"LEFT", 2, 2, &Left},
    {"LEFTB", 2, 2, &Left},
    {"LEN", 1, 1, &Len},
    {"LENB", 1, 1, &Len},
    {"LOADPICTURE", 1, 1, &LoadPicture},
    {"LOG", 1, 1, &Log},
    {"LTRIM", 1, 1, &LTrim},
    {"MID", 2, 3, &Mid},
    {"MIDB", 2, 3, &Mid},
    {"MINUTE", 1, 1, &DatePartOf<4>},
    {"MONTH", 1, 1, &DatePartOf<1>},
    {"MONTHNAME", 1, 2, &MonthNameOf},
    {"MSGBOX", 1, 5, &MsgBox},
    {"NOW", 0, 0, &Now},
    {"OCT", 1, 1, &Oct},
    {"REPLACE", 3, 6, &Replace},
    {"RGB", 3, 3, &RGB},
    {"RIGHT", 2, 2, &Right},
    {"RIGHTB", 2, 2, &Right},
    {"RND", 0, 1, &Rnd},
    {"ROUND", 1, 2, &Round},
    {"RTRIM", 1, 1, &RTrim},
    {"SCRIPTENGINE", 0, 0, &ScriptEngineName},
    {"SCRIPTENGINEBUILDVERSION", 0, 0, &ScriptEngineBuildVersion},
    {"SCRIPTENGINEMAJORVERSION", 0, 0, &ScriptEngineMajorVersion},
    {"SCRIPTENGINEMINORVERSION", 0, 0, &ScriptEngineMinorVersion},
    {"SECOND", 1, 1, &DatePartOf<5>},
    {"SETLOCALE", 0, 1, &SetLocale},
    {"SGN", 1, 1, &Sgn},
    {"SIN", 1, 1, &Sin},
    {"SPACE", 1, 1, &Space},
    {"SPLIT", 1, 4, &Split},
    {"SQR", 1, 1, &Sqr},
    {"STRCOMP", 2, 3, &StrComp},
    {"STRING", 2, 2, &StringOf},
    {"STRREVERSE", 1, 1, &StrReverse},
    {"TAN", 1, 1, &Tan},
    {"TIME", 0, 0, &TimeNow},
    {"TIMER", 0, 0, &Timer},
    {"TIMESERIAL", 3, 3, &TimeSerial},
    {"TIMEVALUE", 1, 1, &TimeValue},
    {"TRIM", 1, 1, &Trim},
    {"TYPENAME", 1, 1, &TypeName, true},
    {"UBOUND", 1, 2, &UBound},
    {"UCASE", 1, 1, &UCase},
    {"UNESCAPE", 1, 1, &Unescape},
    {"VARTYPE", 1, 1, &VarType, true},
    {"WEEKDAY", 1, 2, &Weekday},
    {"WEEKDAYNAME", 1, 3, &WeekdayName},
    {"YEAR", 1, 1, &DatePartOf<0>},
};

// Built once, on the first call, with upper-case names. integer stores a 16-bit Integer variant,
// and longValue stores a Long for VBOBJECTERROR and the colours.
const std::unordered_map<std::string, Variant>& Constants() {
  static const std::unordered_map<std::string, Variant> constants = [] {
    std::unordered_map<std::string, Variant> c;
    auto integer = [&](const char* name, int32_t value) { c[name] = Variant::FromSmallint(static_cast<int16_t>(value)); };
    auto longValue = [&](const char* name, int32_t value) { c[name] = Variant(value); };
    c["VBCR"] = Variant("\r");
    c["VBLF"] = Variant("\n");
    c["VBCRLF"] = Variant("\r\n");
    c["VBNEWLINE"] = Variant("\r\n");
    c["VBTAB"] = Variant("\t");
    c["VBNULLSTRING"] = Variant("");
    // Built with an explicit length, because a C string literal would end at byte 0.
    c["VBNULLCHAR"] = Variant(std::string(1, '\0'));
    c["VBFORMFEED"] = Variant("\f");
    c["VBVERTICALTAB"] = Variant("\v");
    c["VBBACK"] = Variant("\b");
    integer("VBTRUE", -1);
    integer("VBFALSE", 0);
    integer("VBUSEDEFAULT", -2);
    integer("VBBINARYCOMPARE", 0);
    integer("VBTEXTCOMPARE", 1);
    integer("VBDATABASECOMPARE", 2);
    integer("VBGENERALDATE", 0);
    integer("VBLONGDATE", 1);
    integer("VBSHORTDATE", 2);
    integer("VBLONGTIME", 3);
    integer("VBSHORTTIME", 4);
    integer("VBUSESYSTEMDAYOFWEEK", 0);
    integer("VBSUNDAY", 1);
    integer("VBMONDAY", 2);
    integer("VBTUESDAY", 3);
    integer("VBWEDNESDAY", 4);
    integer("VBTHURSDAY", 5);
    integer("VBFRIDAY", 6);
    integer("VBSATURDAY", 7);
    integer("VBUSESYSTEM", 0);
    integer("VBFIRSTJAN1", 1);
    integer("VBFIRSTFOURDAYS", 2);
    integer("VBFIRSTFULLWEEK", 3);
    integer("VBEMPTY", 0);
    integer("VBNULL", 1);
    integer("VBINTEGER", 2);
    integer("VBLONG", 3);
    integer("VBSINGLE", 4);
    integer("VBDOUBLE", 5);
    integer("VBCURRENCY", 6);
    integer("VBDATE", 7);
    integer("VBSTRING", 8);
    integer("VBOBJECT", 9);
    integer("VBERROR", 10);
    integer("VBBOOLEAN", 11);
    integer("VBVARIANT", 12);
    integer("VBDATAOBJECT", 13);
    integer("VBDECIMAL", 14);
    integer("VBBYTE", 17);
    integer("VBARRAY", 8192);
    longValue("VBOBJECTERROR", -2147221504);
    longValue("VBBLACK", 0);
    longValue("VBRED", 0xFF);
    longValue("VBGREEN", 0xFF00);
    longValue("VBYELLOW", 0xFFFF);
    longValue("VBBLUE", 0xFF0000);
    longValue("VBMAGENTA", 0xFF00FF);
    longValue("VBCYAN", 0xFFFF00);
    longValue("VBWHITE", 0xFFFFFF);
    return c;
  }();
  return constants;
}

}  // namespace

const Builtin* FindBuiltin(const std::string& key) {
  // Built once from kBuiltins on the first lookup; the pointers refer into the static array and
  // stay valid for the program's life.
  static const std::unordered_map<std::string, const Builtin*> table = [] {
    std::unordered_map<std::string, const Builtin*> t;
    for (const Builtin& b : kBuiltins) t[b.name] = &b;
    return t;
  }();
  // The lookup is exact, so the key must already be upper case; an unknown name gives nullptr.
  auto found = table.find(key);
  return found == table.end() ? nullptr : found->second;
}

bool FindConstant(const std::string& key, Variant& value) {
  auto found = Constants().find(key);
  // On a miss `value` is left untouched; on a hit it receives a copy of the constant.
  if (found == Constants().end()) return false;
  value = found->second;
  return true;
}

}  // namespace kor::vb
