/*
 * Collects free functions for Windows-1252 text: number formatting with a comma as decimal mark,
 * number parsing that ignores the locale, case-insensitive search and replace, trimming, field
 * splitting, marker extraction, and a few helpers for exceptions and bytes. Positions that the
 * public search, range and field functions take or return are 1-based, with 0 meaning not found,
 * while the private helpers work 0-based. Case folding goes through UpperCase1252 and
 * LowerCase1252, so bytes above 127 fold by the code page and not by the C locale. FindNoCase is
 * the shared search beneath the position, replace, field, between and extraction functions.
 * FormatDecimal is the shared formatter beneath the amount, trimmed, blank and decimal-count
 * functions.
 */
#include "library/text/KorText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <limits>
#include <locale.h>

#include "library/text/Win1252.h"

namespace kor {
namespace {

// Every byte up to and including the space counts, so tabs, line ends and other control bytes are
// treated as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Letters and digits of Windows-1252 for whole-word matching.
bool IsWordChar(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  // Bytes from 0xC0 upward count as word bytes except the two excluded ones, and the switch adds a
  // few single bytes from below 0xC0.
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c >= 0xC0) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      return false;
  }
}

// Position (0-based) of `part` in `text` from `from` on, without regard to case.
std::size_t FindNoCase(std::string_view part, std::string_view text, std::size_t from = 0) {
  // Rejects an empty part and any part that cannot fit after `from`; this test also keeps `last`
  // from underflowing.
  if (part.empty() || from > text.size() || part.size() > text.size() - from) return std::string_view::npos;
  // The part is upper-cased once; each text byte is folded as it is compared.
  const std::string upperPart = UpperCase1252(part);
  const std::size_t last = text.size() - part.size();
  for (std::size_t pos = from; pos <= last; ++pos) {
    std::size_t i = 0;
    while (i < part.size() &&
           UpperCase1252(static_cast<unsigned char>(text[pos + i])) == static_cast<unsigned char>(upperPart[i]))
      ++i;
    if (i == part.size()) return pos;
  }
  return std::string_view::npos;
}

// The caller must ensure that pos + part.size() does not exceed text.size(), because nothing is
// bounds-checked here.
bool MatchesAt(std::string_view part, std::string_view text, std::size_t pos, bool matchCase) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(text[pos + i]);
    const unsigned char b = static_cast<unsigned char>(part[i]);
    if (matchCase ? a != b : UpperCase1252(a) != UpperCase1252(b)) return false;
  }
  return true;
}

// Adds one to a string of decimal digits.
void IncrementDigits(std::string& digits) {
  // Carries from the last digit: "129" becomes "130", and "999" runs out of digits and gets a
  // leading 1, giving "1000".
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

void InsertThousandPoints(std::string& text) {
  // Only the integer part is grouped: a leading minus is skipped and the comma ends the run, so in
  // "-1234567,50" the seven digits are grouped and the decimals are left alone.
  const std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  std::size_t end = text.find(',');
  if (end == std::string::npos) end = text.size();
  for (std::size_t i = start; i < end; ++i)
    if (text[i] < '0' || text[i] > '9') return;  // INF, NAN
  GroupThousands(text, start, end);
}

// Parses a whole number text (sign, digits, point, exponent) without the locale.
bool ParseFloat(std::string_view text, double& value, std::size_t& used) {
  // from_chars accepts no leading plus sign, so the sign is read here and applied afterwards; the
  // first byte after the sign must be a digit or a point, which also keeps "inf" and "nan" out.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i >= text.size() || !((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) return false;
  const auto result = std::from_chars(text.data() + i, text.data() + text.size(), value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; overflow is infinite, underflow zero.
    const char* e = std::find_if(text.data() + i, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
    // A minus right after the e marks underflow and gives 0; anything else that is out of range,
    // including a huge digit run with no exponent, becomes infinity.
    value = (e != result.ptr && e + 1 < result.ptr && e[1] == '-') ? 0.0 : std::numeric_limits<double>::infinity();
  }
  if (negative) value = -value;
  // `used` counts from the start of `text`, sign included, so callers can compare it with the
  // whole length.
  used = static_cast<std::size_t>(result.ptr - text.data());
  return true;
}

// Only the first comma becomes a point: "1,234,5" turns into "1.234,5", of which a prefix parse
// reads 1.234.
std::string WithFirstCommaAsPoint(std::string_view text) {
  std::string s(text);
  const std::size_t comma = s.find(',');
  if (comma != std::string::npos) s[comma] = '.';
  return s;
}

}  // namespace

TCharSet CharSetOf(std::string_view chars) {
  TCharSet set;
  for (char c : chars) set.set(static_cast<unsigned char>(c));
  return set;
}

TCharSet CharRange(unsigned char first, unsigned char last) {
  TCharSet set;
  // The counter is an int so that a range ending at 255 terminates; an unsigned char counter would
  // wrap back to 0.
  for (int c = first; c <= last; ++c) set.set(static_cast<std::size_t>(c));
  return set;
}

// ---- Number to text -------------------------------------------------------

std::string IntToText(std::int32_t value) { return std::to_string(value); }

std::string IntToTextOrBlank(std::int32_t value) { return value == 0 ? std::string() : IntToText(value); }

std::string IntToTextPadded(std::int64_t value, int width) {
  // A negative width means no padding.
  return PadLeft(std::to_string(value), "0", width < 0 ? 0 : static_cast<std::size_t>(width));
}

std::string FormatDecimal(int decimals, double value) {
  if (decimals < 0) decimals = 0;
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";

  // The value's 18 significant digits: value = 0.d1d2...d18 * 10^(exponent + 1).
  std::string digits = "0";
  int exponent = 0;
  const double magnitude = std::fabs(value);
  if (magnitude != 0) {
    char buffer[64];
    // Seventeen digits after the point plus the leading one give 18 significant digits; `digits`
    // keeps them without the point, and `exponent` is the power of ten of the first digit.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  }

  // `scaled` is the value times 10^decimals, rounded half away from zero.
  const long keep = static_cast<long>(exponent) + 1 + decimals;
  std::string scaled;
  // Rounds on decimal digits: 1234.5 has digits 123450000000000000 and exponent 3, so at 0
  // decimals keep is 4, scaled is "1234", and the fifth digit 5 carries it to "1235"; at 2
  // decimals the result is "1234,50".
  if (keep <= 0) {
    // With keep 0 only the first digit decides: 0.6 at 0 decimals has exponent -1 and keep 0, and
    // becomes "1"; a negative keep means the value is below half a unit and gives "0".
    scaled = (keep == 0 && digits[0] >= '5') ? "1" : "0";
  } else if (keep >= static_cast<long>(digits.size())) {
    // All 18 digits are kept and zeros fill out the rest of the integer scale.
    scaled = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
  } else {
    scaled = digits.substr(0, static_cast<std::size_t>(keep));
    if (digits[static_cast<std::size_t>(keep)] >= '5') IncrementDigits(scaled);
  }
  // Zero-padding to decimals + 1 digits guarantees a digit before the comma: 0.05 at 2 decimals
  // gives "5", which becomes "005" and prints as "0,05".
  if (scaled.size() < static_cast<std::size_t>(decimals) + 1)
    scaled.insert(0, static_cast<std::size_t>(decimals) + 1 - scaled.size(), '0');

  std::string out;
  // The minus is written only when a nonzero digit survives rounding, so -0.001 at 2 decimals
  // prints "0,00" and not "-0,00".
  if (std::signbit(value) && scaled.find_first_not_of('0') != std::string::npos) out = "-";
  out += scaled.substr(0, scaled.size() - static_cast<std::size_t>(decimals));
  if (decimals > 0) {
    out += ',';
    out += scaled.substr(scaled.size() - static_cast<std::size_t>(decimals));
  }
  return out;
}

std::string FormatDecimalTrimmed(int minDecimals, int maxDecimals, double value) {
  std::string out = FormatDecimal(maxDecimals, value);
  const std::size_t comma = out.find(',');
  if (comma == std::string::npos) return out;
  // Zeros are removed only down to minDecimals: with 1 and 4, the value 2.5 gives "2,5000" and
  // then "2,5"; with 0 and 4, the value 3.0 ends as "3," and the bare comma is then dropped.
  while (out.size() - comma - 1 > static_cast<std::size_t>(std::max(minDecimals, 0)) && out.back() == '0')
    out.pop_back();
  if (out.back() == ',') out.pop_back();
  return out;
}

// The blank test rounds halves to even, while FormatDecimal rounds them away from zero, so 0.5 at
// 0 decimals yields an empty text but 1.5 yields "2".
std::string FormatDecimalOrBlank(int decimals, double value) {
  // nearbyint rounds halves to even in the default rounding mode.
  if (std::nearbyint(value * std::pow(10.0, decimals)) == 0) return std::string();
  return FormatDecimal(decimals, value);
}

void GroupThousands(std::string& text, std::size_t from, std::size_t to, char separator) {
  // Works from right to left so each insert leaves the positions still to visit unchanged, and
  // stops once three or fewer digits remain: "1234567" over 0..7 gets inserts at 4 and then 1,
  // giving three groups.
  for (std::size_t pos = to; pos >= from + 4; pos -= 3) text.insert(pos - 3, 1, separator);
}

std::string FormatAmount(int decimals, double value) {
  std::string out = FormatDecimal(decimals, value);
  InsertThousandPoints(out);
  return out;
}

std::string FormatAmountInt64(std::int64_t value) {
  std::string out = std::to_string(value);
  InsertThousandPoints(out);
  return out;
}

std::string PrintfFloat(const std::string& conversion, double value) {
  // The C locale for this conversion alone, on this thread alone; never
  // freed, as it is made once for the whole run.
  static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  // uselocale switches only the calling thread, so snprintf prints a point as decimal mark here
  // without touching other threads; if newlocale failed, the thread's current locale is used.
  const locale_t previous = plain ? uselocale(plain) : static_cast<locale_t>(nullptr);
  char buffer[512];
  const int length = std::snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  if (previous) uselocale(previous);
  if (length < 0) return std::string();
  // snprintf reports the full length even when it truncates, so the copy is capped at the 511
  // usable bytes of the buffer.
  return std::string(buffer, std::min(static_cast<std::size_t>(length), sizeof buffer - 1));
}

// ---- Text to number -------------------------------------------------------

std::int32_t TextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A $, x or X prefix, or a 0x prefix, after the sign switches to hexadecimal.
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Decimal numbers stop at the 32-bit range; hexadecimal ones take all 32 bits.
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
  // The limits let "-2147483648" through, since its bits negate to themselves, and let "$FFFFFFFF"
  // become -1 through the 32-bit cast.
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else digit = -1;
    const std::uint64_t next = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Reading ends at the first byte that is not a digit, or at the digit that would pass the
    // limit, and returns what was read: "12a" gives 12 and "99999999999" gives 999999999.
    if (digit < 0 || next > limit) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    value = next;
  }
  const std::uint32_t bits = static_cast<std::uint32_t>(value);
  // Negating in unsigned arithmetic avoids signed overflow for 0x80000000.
  return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

double TextToFloat(std::string_view text) {
  // Text after the number is ignored because `used` is not checked: " 1,5 kr" gives 1.5, and a
  // text that does not start with a number gives 0.
  const std::string s = WithFirstCommaAsPoint(TrimText(text));
  double value = 0;
  std::size_t used = 0;
  return ParseFloat(s, value, used) ? value : 0.0;
}

double TextToFloatKeep(std::string_view text, char decimalChar) {
  // Keeps only digits, minus signs and the decimal character before parsing, so "kr 1 234,50" with
  // ',' becomes "1234,50" and reads as 1234.5.
  return TextToFloat(KeepChars(text, CharSetOf("0123456789-") | CharSetOf(std::string_view(&decimalChar, 1))));
}

bool TryTextToInt32(std::string_view text, std::int32_t& value) {
  const std::string trimmed = TrimText(text);
  std::string_view digits = trimmed;
  // from_chars rejects a plus sign, so it is stripped here; the digit test after it stops "+-5"
  // from parsing as -5.
  if (!digits.empty() && digits[0] == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits[0] < '0' || digits[0] > '9') return false;
  }
  std::int32_t parsed = 0;
  const char* last = digits.data() + digits.size();
  const auto [end, ec] = std::from_chars(digits.data(), last, parsed);
  // The whole trimmed text must be consumed and fit in 32 bits; on failure `value` is left as it
  // was.
  if (ec != std::errc() || end != last) return false;
  value = parsed;
  return true;
}

bool TryTextToFloat(std::string_view text, double& value) {
  std::size_t first = 0;
  while (first < text.size() && IsBlankOrControl(text[first])) ++first;
  // Only leading blanks are skipped, so a trailing blank makes the parse fail; an empty or
  // all-blank text counts as 0.
  const std::string s = WithFirstCommaAsPoint(text.substr(first));
  if (s.empty()) {
    value = 0;
    return true;
  }
  double parsed = 0;
  std::size_t used = 0;
  if (!ParseFloat(s, parsed, used) || used != s.size()) return false;
  value = parsed;
  return true;
}

bool TextToBool(std::string_view text, bool defaultValue) {
  if (text.empty()) return defaultValue;
  // Only the first character decides, after upper-casing; any other first character, like an empty
  // text, gives the default.
  switch (UpperChar(text[0])) {
    case '1': case 'J': case 'S': case 'T': case 'X': case 'Y':
      return true;
    case '0': case 'F': case 'N': case 'U':
      return false;
    default:
      return defaultValue;
  }
}

int CountDecimals(double value) {
  // Counts at most five decimals: 1.25 formats as "1,25000" and gives 2, while 3.0 gives
  // "3,00000", whose last non-zero byte is the comma itself, hence 0.
  const std::string text = FormatDecimal(5, value);
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) return 0;
  const std::size_t lastSignificant = text.find_last_not_of('0');
  return lastSignificant > comma ? static_cast<int>(lastSignificant - comma) : 0;
}

// std::round rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double value) { return std::round(value); }

double RoundDecimals(int decimals, double value) {
  const double scale = std::pow(10.0, decimals);
  return RoundHalfAway(value * scale) / scale;
}

std::int64_t ClampInt64(std::int64_t value, std::int64_t low, std::int64_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

void SplitMantissaExponent(double x, double& mantissa, double& exponent) {
  // The exponent is truncated towards zero, so for x below 1 the mantissa is also below 1: 0.05
  // gives exponent -1 and mantissa 0.5, while 500 gives 2 and 5; x must be positive for log10 to
  // be finite.
  exponent = std::trunc(std::log10(x));
  mantissa = x / std::pow(10.0, exponent);
}

// ---- Comparing and searching ----------------------------------------------

bool TextEquals(std::string_view a, std::string_view b) { return CompareText1252(a, b) == 0; }

bool TextEqualsFirstN(std::string_view a, std::string_view b, std::size_t n) {
  // Each side is cut to at most n bytes before comparing, so a text shorter than n is compared
  // whole.
  return TextEquals(a.substr(0, std::min(n, a.size())), b.substr(0, std::min(n, b.size())));
}

bool TextStartsWith(std::string_view text, std::string_view prefix) {
  // A text shorter than the prefix is compared whole against the prefix, so it matches only if the
  // two are equal.
  return TextEqualsFirstN(text, prefix, prefix.size());
}

bool TextEndsWith(std::string_view text, std::string_view suffix) {
  if (suffix.size() >= text.size()) return TextEquals(text, suffix);
  return TextEquals(suffix, text.substr(text.size() - suffix.size()));
}

int PosText(std::string_view part, std::string_view text) {
  const std::size_t pos = FindNoCase(part, text);
  // The result is 1-based, and 0 when the part is not found or is empty.
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

int PosTextFrom(std::string_view part, std::string_view text, int start) {
  // A start below 1 is treated as 1; a start past the end finds nothing.
  if (start < 1) start = 1;
  const std::size_t pos = FindNoCase(part, text, static_cast<std::size_t>(start - 1));
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

bool PosOf(std::string_view part, std::string_view text, int& position) {
  // Unlike PosText, this search is case-sensitive; an empty part is reported as not found.
  const std::size_t pos = part.empty() ? std::string_view::npos : text.find(part);
  position = pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
  return position > 0;
}

int SearchText(std::string_view part, std::string_view text, int start, TSearchOptions options) {
  // start is 1-based and must lie inside the text.
  if (part.empty() || text.empty() || start < 1 || static_cast<std::size_t>(start) > text.size()) return 0;
  if (part.size() > text.size()) return 0;
  const bool matchCase = options & stMatchCase;
  const bool wholeWord = options & stWholeWord;
  const std::size_t last = text.size() - part.size();
  auto accept = [&](std::size_t pos) {
    if (!MatchesAt(part, text, pos, matchCase)) return false;
    if (!wholeWord) return true;
    const bool before = pos > 0 && IsWordChar(text[pos - 1]);
    // A whole-word match needs a non-word byte or the edge of the text on both sides.
    const bool after = pos + part.size() < text.size() && IsWordChar(text[pos + part.size()]);
    return !before && !after;
  };
  // The backward search tests positions start-1 down to 1: in "abcabc" with "bc" and start 5 it
  // checks 4, 3 and 2 and returns 2; capping at last + 1 keeps every tested match inside the text.
  if (options & stBackward) {
    // From the character before the start position towards the beginning.
    for (std::size_t pos = std::min<std::size_t>(static_cast<std::size_t>(start) - 1, last + 1); pos-- > 0;)
      if (accept(pos)) return static_cast<int>(pos) + 1;
    return 0;
  }
  // The forward search begins at start itself.
  for (std::size_t pos = static_cast<std::size_t>(start) - 1; pos <= last; ++pos)
    if (accept(pos)) return static_cast<int>(pos) + 1;
  return 0;
}

int CountChar(char c, std::string_view text) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }

bool ContainsCharOf(const TCharSet& set, std::string_view text) {
  return std::any_of(text.begin(), text.end(), [&](char c) { return InSet(set, c); });
}

int IndexOfText(std::string_view text, std::span<const std::string> items) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (TextEquals(text, items[i])) return static_cast<int>(i) + 1;
  return 0;
}

int IndexOfText(std::string_view text, std::initializer_list<std::string_view> items) {
  int index = 1;
  for (std::string_view item : items) {
    if (TextEquals(text, item)) return index;
    ++index;
  }
  return 0;
}

bool SameBytes(const void* a, const void* b, std::size_t length) {
  // A zero length returns true without calling memcmp, so the pointers are not read at all.
  return length == 0 || std::memcmp(a, b, length) == 0;
}

bool IsZeroBytes(const void* buffer, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  return std::all_of(bytes, bytes + length, [](unsigned char b) { return b == 0; });
}

const char* FindChar(char c, const char* buffer, std::size_t length) {
  // A zero length returns null without calling memchr.
  return length == 0 ? nullptr : static_cast<const char*>(std::memchr(buffer, c, length));
}

const char* FindCharOrEnd(char c, const char* buffer, std::size_t length) {
  const char* found = FindChar(c, buffer, length);
  return found ? found : buffer + length;
}

// Needs a NUL-terminated text; returns a pointer to the first c or to the terminating NUL.
const char* ScanToChar(const char* text, char c) {
  while (*text != '\0' && *text != c) ++text;
  return text;
}

// ---- Case and letters -----------------------------------------------------

char UpperChar(char c) { return static_cast<char>(UpperCase1252(static_cast<unsigned char>(c))); }

std::string ProperCaseName(std::string_view text, bool collapseSpaces) {
  // Names that already contain a lower-case byte are returned as given; only all-capital input is
  // recased.
  const bool hasLower = std::any_of(text.begin(), text.end(), [](char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || c == 0xE6 || c == 0xF8 || c == 0xE5;
  });
  if (hasLower) return std::string(text);

  std::string out = collapseSpaces ? GetStripStr(text, ' ', stripAll) : std::string(text);
  out = LowerCase1252(out);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const unsigned char before = i == 0 ? ' ' : static_cast<unsigned char>(out[i - 1]);
    // A letter is capitalized at the start of the text and after a space, &, -, ., / or the 0xA0
    // byte.
    if (i == 0 || before == ' ' || before == '&' || before == '-' || before == '.' || before == '/' || before == 0xA0)
      out[i] = UpperChar(out[i]);
  }
  static const std::pair<const char*, const char*> kSmallWords[] = {
      {"V/", "v/"},   {" Og ", " og "},   {" Ikt", " IKT"},          {" I ", " i "},
      {" For ", " for "}, {" P\xE5 ", " p\xE5 "}, {" Il ", " IL "}};
  // ReplaceText matches without regard to case, so these pairs lower or raise the listed words
  // wherever they occur after the capitalizing pass.
  for (const auto& [from, to] : kSmallWords) out = ReplaceText(from, to, out);

  // Traced: "HANSEN OG BERG AS" becomes "hansen og berg as", then "Hansen Og Berg As"; " Og "
  // turns into " og ", and the ending rule gives "Hansen og Berg AS".
  if (TextEndsWith(out, " As")) out.back() = 'S';
  else if (TextEndsWith(out, " Asa")) out.replace(out.size() - 4, 4, " ASA");
  else if (TextEndsWith(out, " Il")) out.back() = 'L';
  return out;
}

// Maps four single byte values to other byte values and copies every other byte unchanged.
std::string ConvertDosLetters(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    switch (static_cast<unsigned char>(ch)) {
      case 134: ch = static_cast<char>(229); break;
      case 145: ch = static_cast<char>(230); break;
      case 146: ch = static_cast<char>(198); break;
      case 155: ch = static_cast<char>(248); break;
      default: break;
    }
  }
  return out;
}

// ---- Trimming, filtering, replacing ---------------------------------------

std::string TrimChars(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  if (first == std::string_view::npos) return std::string();
  // If any byte lies outside `chars`, find_last_not_of also finds one at or after first, so the
  // length is never negative.
  return std::string(text.substr(first, text.find_last_not_of(chars) - first + 1));
}

std::string TrimSpaces(std::string_view text) { return TrimChars(text, " "); }

std::string TrimText(std::string_view text) {
  // Trailing blanks go first so that the leading scan can stop at `end`; every byte up to the
  // space is removed, control bytes included.
  std::size_t first = 0, end = text.size();
  while (end > 0 && IsBlankOrControl(text[end - 1])) --end;
  while (first < end && IsBlankOrControl(text[first])) ++first;
  return std::string(text.substr(first, end - first));
}

std::string GetStripStr(std::string_view text, char c, TStripOptions options) {
  std::string out(text);
  // The steps run in order: right, then left, then collapsing, and only runs of c shrink to one;
  // with ' ' and stripRight, stripLeft and stripMultiple, "  a   b  " becomes "a b".
  if (options & stripRight) {
    while (!out.empty() && out.back() == c) out.pop_back();
  }
  if (options & stripLeft) {
    const std::size_t first = out.find_first_not_of(c);
    out.erase(0, first == std::string::npos ? out.size() : first);
  }
  if (options & stripMultiple) {
    std::string collapsed;
    collapsed.reserve(out.size());
    for (char ch : out)
      if (!(ch == c && !collapsed.empty() && collapsed.back() == c)) collapsed += ch;
    out = std::move(collapsed);
  }
  return out;
}

std::string GetStripStrSet(std::string_view text, const TCharSet& set, TStripOptions options) {
  // This set-based variant rejects stripMultiple with an exception and supports only the two ends.
  if (options & stripMultiple) throw EKorError("stripMultiple st\xF8" "ttes ikke av denne varianten av getStripStr");
  std::size_t first = 0, end = text.size();
  if (options & stripRight)
    while (end > 0 && InSet(set, text[end - 1])) --end;
  if (options & stripLeft)
    while (first < end && InSet(set, text[first])) ++first;
  return std::string(text.substr(first, end - first));
}

std::string KeepChars(std::string_view text, const TCharSet& set) { return FilterChars(text, set, false); }

// remove=false keeps the members of the set, and remove=true drops them.
std::string FilterChars(std::string_view text, const TCharSet& set, bool remove) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (InSet(set, c) != remove) out += c;
  return out;
}

bool IsNumericText(std::string_view text) {
  // An empty text counts as numeric; digits, spaces and minus signs may stand anywhere, with at
  // most one point and one comma, so "1-2" passes.
  int points = 0, commas = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c == ',') ++commas;
    else if (!((c >= '0' && c <= '9') || c == ' ' || c == '-')) return false;
  }
  return points <= 1 && commas <= 1;
}

void DropLastChars(std::string& text, std::size_t n) { text.resize(n >= text.size() ? 0 : text.size() - n); }

int LastCharCode(std::string_view text) { return text.empty() ? 0 : static_cast<unsigned char>(text.back()); }

int PenultimateCharCode(std::string_view text) {
  return text.size() < 2 ? 0 : static_cast<unsigned char>(text[text.size() - 2]);
}

// position is 1-based; a position outside the text leaves it unchanged.
std::string DeleteCharAt(std::string_view text, int position) {
  std::string out(text);
  if (position >= 1 && static_cast<std::size_t>(position) <= out.size())
    out.erase(static_cast<std::size_t>(position) - 1, 1);
  return out;
}

std::string ReplaceChar(char oldChar, char newChar, std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), oldChar, newChar);
  return out;
}

void ReplaceCharInBuf(char oldChar, char newChar, char* buffer, std::size_t length) {
  std::replace(buffer, buffer + length, oldChar, newChar);
}

std::string ReplaceText(std::string_view oldText, std::string_view newText, std::string_view text) {
  // An empty oldText would match everywhere and never advance, so the text is returned as it is.
  if (oldText.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  // The search resumes after each match, so matches never overlap and replaced text is never
  // searched again: replacing "aa" by "a" in "aaaa" gives "aa".
  for (std::size_t pos; (pos = FindNoCase(oldText, text, from)) != std::string_view::npos;
       from = pos + oldText.size()) {
    out.append(text.substr(from, pos - from));
    out.append(newText);
  }
  out.append(text.substr(from));
  return out;
}

std::string DefaultIfEmpty(std::string_view text, std::string_view defaultText) {
  return std::string(text.empty() ? defaultText : text);
}

std::string FirstNonBlank(std::initializer_list<std::string_view> texts) {
  for (std::string_view text : texts) {
    // Each entry is trimmed of spaces, and the first non-empty one is returned in its trimmed
    // form.
    std::string trimmed = TrimSpaces(text);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string();
}

std::string FirstNonBlank(std::span<const std::string> texts) {
  for (const std::string& text : texts) {
    std::string trimmed = TrimSpaces(text);
    if (!trimmed.empty()) return trimmed;
  }
  return std::string();
}

std::string PadLeft(std::string_view text, std::string_view pad, std::size_t width) {
  std::string out(text);
  // The whole pad is inserted each time, so a pad of several bytes can overshoot: "xyz" with "ab"
  // to width 4 gives "abxyz".
  if (pad.empty()) return out;
  while (out.size() < width) out.insert(0, pad);
  return out;
}

std::string CopyPCharMax(const char* text, std::size_t n) {
  if (!text) return std::string();
  // strnlen stops after n bytes, so the text does not need a terminator within them.
  return std::string(text, strnlen(text, n));
}

// ---- Fields and parts -----------------------------------------------------

std::string GetFieldByChar(std::string_view text, int n, char separator) {
  if (n < 1) return std::string();
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    const std::size_t next = text.find(separator, start);
    if (next == std::string_view::npos) return std::string();
    start = next + 1;
  }
  // n is 1-based: "a;b;c" with 2 gives "b"; a field that would start at the end, like the third of
  // "a;b;", gives an empty text.
  if (start >= text.size()) return std::string();
  const std::size_t end = text.find(separator, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string GetFieldByCharP(const char* text, int n, char separator) {
  return GetFieldByChar(text ? std::string_view(text) : std::string_view(), n, separator);
}

std::string GetFieldByText(std::string_view text, int n, std::string_view separator) {
  // The empty-separator case returns the whole text before n is checked, so any n, even 0, gets
  // the whole text then.
  if (text.empty()) return std::string();
  if (separator.empty()) return std::string(text);
  if (n < 1) return std::string();
  std::size_t start = 0;
  for (int field = 1; field < n; ++field) {
    // Separators are matched without regard to case.
    const std::size_t next = FindNoCase(separator, text, start);
    if (next == std::string_view::npos) return std::string();
    start = next + separator.size();
  }
  const std::size_t end = FindNoCase(separator, text, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string CopyRange(std::string_view text, int first, int last) {
  if (first < 1) first = 1;
  if (last > static_cast<int>(text.size())) last = static_cast<int>(text.size());
  // Both ends are 1-based, inclusive and clamped to the text, so "abcdef" with 2 and 4 gives
  // "bcd", and a range outside the text gives an empty one.
  if (last < first) return std::string();
  return std::string(text.substr(static_cast<std::size_t>(first) - 1, static_cast<std::size_t>(last - first) + 1));
}

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
  std::size_t start = 0;
  // An empty start marker means from the beginning; an end marker that is missing or empty lets
  // the part run to the end, since FindNoCase never finds an empty text.
  if (!startMarker.empty()) {
    const std::size_t pos = FindNoCase(startMarker, text);
    if (pos == std::string_view::npos) return std::string();
    start = pos + startMarker.size();
  }
  const std::size_t end = FindNoCase(endMarker, text, start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool SplitAtText(std::string& text, std::string_view delimiter, std::string& head, bool trim) {
  const std::size_t pos = FindNoCase(delimiter, text);
  const bool found = pos != std::string_view::npos;
  // When the delimiter is missing, head keeps its old value and text stays whole, though both are
  // still trimmed if asked.
  if (found) {
    head = text.substr(0, pos);
    text.erase(0, pos + delimiter.size());
  }
  if (trim) {
    text = TrimText(text);
    head = TrimText(head);
  }
  return found;
}

bool ExtractBetween(std::string& text, std::string_view startMarker, std::string_view endMarker,
                    TExtractOptions options, std::string& part) {
  const std::string starts[] = {std::string(startMarker)};
  const std::string ends[] = {std::string(endMarker)};
  return ExtractBetweenAny(text, starts, options, part, ends);
}

bool ExtractBetweenAny(std::string& text, std::span<const std::string> startMarkers, TExtractOptions options,
                       std::string& part, std::span<const std::string> endMarkers) {
  part.clear();
  if (text.empty()) return false;

  // Earliest occurrence of any non-empty marker at or after `from`: (position, length).
  auto earliest = [&](std::span<const std::string> markers, std::size_t from) {
    std::size_t best = std::string::npos, length = 0;
    // FindNoCase never finds an empty marker, so empty markers matter only through the fallbacks
    // below.
    for (const std::string& marker : markers) {
      const std::size_t pos = FindNoCase(marker, text, from);
      if (pos < best) {
        best = pos;
        length = marker.size();
      }
    }
    return std::pair{best, length};
  };

  std::size_t markerStart = 0, startLength = 0;
  if (!startMarkers.empty()) {
    const auto [pos, length] = earliest(startMarkers, 0);
    if (pos != std::string::npos) {
      markerStart = pos;
      startLength = length;
    } else if (!startMarkers.front().empty()) {
      return false;
    }
  }
  const std::size_t inner = markerStart + startLength;

  bool extracted = true;
  std::size_t innerEnd = text.size(), endLength = 0;
  if (!endMarkers.empty()) {
    const auto [pos, length] = earliest(endMarkers, inner);
    if (pos != std::string::npos) {
      innerEnd = pos;
      endLength = length;
    } else if (!endMarkers.back().empty()) {
      extracted = false;
    }
  }

  // Traced on "a[b]c" with "[" and "]": part is "b" and text becomes "a[]c"; with ebRemoveMarkers
  // text becomes "ac", and with ebWithMarkers part is "[b]".
  if (extracted) {
    const bool withMarkers = options & ebWithMarkers;
    part = withMarkers ? text.substr(markerStart, innerEnd + endLength - markerStart)
                       : text.substr(inner, innerEnd - inner);
    if (options & ebRemoveMarkers) text.erase(markerStart, innerEnd + endLength - markerStart);
    else text.erase(inner, innerEnd - inner);
  }
  // Trimming runs even when nothing was extracted.
  if (options & ebTrim) {
    text = TrimText(text);
    part = TrimText(part);
  }
  return extracted;
}

std::string LastLine(std::string_view text, std::string_view separator) {
  // Each separator becomes CRLF and trailing line ends are dropped, so "a;b;" with ";" ends as
  // "a\r\nb" and gives "b"; any CR or LF already in the text splits lines too.
  std::string lines = ReplaceText(separator, "\r\n", text);
  while (!lines.empty() && (lines.back() == '\r' || lines.back() == '\n')) lines.pop_back();
  const std::size_t lastBreak = lines.find_last_of("\r\n");
  return lastBreak == std::string::npos ? lines : lines.substr(lastBreak + 1);
}

void SplitToList(std::vector<std::string>& list, const char* text, char separator, char terminator) {
  list.clear();
  if (!text) return;
  std::string_view rest(text);
  // Everything from the terminator on is ignored; empty inner fields are kept but a trailing one
  // is not, so "a,,b," gives "a", "" and "b".
  rest = rest.substr(0, rest.find(terminator));
  while (!rest.empty()) {
    const std::size_t pos = rest.find(separator);
    list.emplace_back(rest.substr(0, pos));
    if (pos == std::string_view::npos) break;
    rest.remove_prefix(pos + 1);
  }
}

std::string JoinNonEmpty(std::string_view separator, std::initializer_list<std::string_view> texts) {
  std::string out;
  for (std::string_view text : texts) {
    // Only empty entries are skipped; entries made only of blanks count as content.
    if (text.empty()) continue;
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

std::string JoinNonEmpty(std::string_view separator, std::span<const std::string> texts) {
  std::string out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    if (!out.empty()) out += separator;
    out += text;
  }
  return out;
}

// ---- Objects and errors ---------------------------------------------------

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, and free on a null result does nothing; the
  // mangled name is kept when demangling fails.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = (status == 0 && demangled) ? demangled : type.name();
  std::free(demangled);
  const std::size_t templateStart = name.find('<');
  // Drops the namespace in front of any template arguments, so "kor::TList<kor::TItem>" becomes
  // "TList<kor::TItem>".
  const std::size_t scope = name.rfind("::", templateStart);
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

void RaiseMissingOverride(std::string_view className, std::string_view methodName) {
  // The message always names the method, or a fixed word when the name is empty, and names the
  // class only when one is given.
  std::string message = "Manglende overstyring av ";
  message += methodName.empty() ? std::string_view("metode") : methodName;
  if (!className.empty()) {
    message += " i klasse ";
    message += className;
  }
  throw EKorError(message);
}

std::string CurrentExceptionText() {
  // Meaningful only inside a catch handler; outside one there is no current exception and the text
  // is empty.
  const std::exception_ptr current = std::current_exception();
  if (!current) return std::string();
  try {
    std::rethrow_exception(current);
  } catch (const EAbort&) {
    return "Avbrudd";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Ukjent Exception-klasse. Kan ikke hente ut feilmelding";
  }
}

std::string TextFileAsRtf(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    // Byte 8 becomes an RTF tab, and each line end becomes an RTF line break.
    if (c == '\x08') {
      text += "\\tab ";
    } else if (c == '\n') {
      text += "\\line ";
    } else if (c == '\r') {
      text += "\\line ";
      // A CR followed by an LF yields a single \line.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text += c;
    }
  }
  return text;
}

std::string UpperHexDigits(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // The high nibble comes first: byte 0x1F gives "1F".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace kor
