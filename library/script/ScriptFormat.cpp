/*
 * Renders a script's Format call. ScriptFormat walks the format once, copying plain characters and
 * turning each % specification into text from the argument cursor. Each specification may first
 * move the cursor with an index, then reads flag, width and precision through one shared reader
 * before the type letter picks a conversion. The helpers above it shape numbers with the Norwegian
 * settings' separators. ScriptNumberText separately writes Single, Double and Currency values with
 * fixed significant digits and a decimal comma.
 */
#include "library/script/ScriptFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "library/dates/FormatPictures.h"
#include "library/core/KorError.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

// Only these integer types count as whole; any other type, text included, is rejected by d, u, x,
// p and '*'.
bool IsWhole(const Variant& v) {
  switch (v.Type()) {
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      return true;
    default:
      return false;
  }
}

// e, f, g, n and m accept these as well as whole numbers.
bool IsFloat(const Variant& v) {
  return v.Type() == varSingle || v.Type() == varDouble || v.Type() == varCurrency;
}

// Splits at the '.' that to_chars writes and groups only the unsigned integer part, so the '-' is
// never grouped as a digit. It then joins the fraction with the settings' decimal separator.
std::string WithSeparators(std::string digits, bool thousands) {
  const char decimal = NorwegianFormatSettings().DecimalSeparator;
  const size_t point = digits.find('.');
  std::string integer = digits.substr(0, point);
  std::string fraction = point == std::string::npos ? std::string() : digits.substr(point + 1);
  const bool negative = !integer.empty() && integer[0] == '-';
  if (negative) integer.erase(0, 1);
  if (thousands) kor::GroupThousands(integer, 0, integer.size(), NorwegianFormatSettings().ThousandSeparator);
  std::string text = (negative ? "-" : "") + integer;
  if (!fraction.empty()) text += decimal + fraction;
  return text;
}

std::string Fixed(double value, int precision) {
  // The largest double has 309 integer digits; with at most 18 decimals, a sign and a point it
  // stays within 400 characters.
  char buffer[400];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision).ptr;
  return std::string(buffer, end);
}

std::string Scientific(double value, int precision) {
  char buffer[64];
  // Precision counts significant digits, so one fewer goes after the point: 12345.678 at precision
  // 3 gives "1.23e+04", rewritten as mantissa "1.23" with the settings' separator, then "E+004",
  // the exponent always signed and padded to three digits.
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                            std::max(0, precision - 1)).ptr;
  std::string text(buffer, end);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string exp = std::to_string(std::abs(exponent));
  while (exp.size() < 3) exp.insert(0, 1, '0');
  return WithSeparators(mantissa, false) + "E" + (exponent < 0 ? "-" : "+") + exp;
}

// Bad syntax, a missing argument and a wrong argument type all raise this one error, naming the
// whole format.
[[noreturn]] void FormatError(const std::string& format) {
  throw EKorError("Formatet '" + format + "' er ugyldig eller passer ikke til argumentene (Format '" + format +
                  "' invalid or incompatible with argument)");
}

}  // namespace

std::string ScriptFormat(const std::string& format, const std::vector<Variant>& args) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  // Reads a width, precision or index into value. '*' takes the next argument, which must be
  // whole. Digits raise an error past 100000, which keeps the count and any padding bounded.
  // Returns whether anything was read.
  auto number = [&](int& value) {
    if (i < format.size() && format[i] == '*') {
      ++i;
      if (next >= args.size() || !IsWhole(args[next])) FormatError(format);
      value = args[next++].ToInt32();
      return true;
    }
    const size_t start = i;
    value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      value = value * 10 + (format[i++] - '0');
      if (value > 100000) FormatError(format);
    }
    return i > start;
  };
  while (i < format.size()) {
    const char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // An argument index: digits and ":".
    size_t digitsEnd = i;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
    // Digits count as an index only when ':' follows them; the cursor then jumps there and later
    // specifications continue from it, so "%1:s %s" reads arguments 1 and 2. Without ':' the same
    // digits are read below as a width.
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      int index = 0;
      number(index);
      next = static_cast<size_t>(index);
      ++i;
    }
    bool left = false;
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    int width = 0, precision = -1;
    number(width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      number(precision);
    }
    if (i >= format.size()) FormatError(format);
    // Lowercased, so "%D" and "%d" are alike.
    const char type = static_cast<char>(LowerCase1252(static_cast<unsigned char>(format[i++])));
    if (next >= args.size()) FormatError(format);
    const Variant& arg = args[next++];
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x':
      case 'p': {
        if (!IsWhole(arg)) FormatError(format);
        int64_t value = arg.ToInt64();
        if (type == 'd') {
          // The sign comes off here and goes back after zero padding: "%5.3d" of -7 gives "007",
          // then "-007", then " -007".
          text = std::to_string(value < 0 ? -value : value);
        } else {
          // u, x and p show the low 32 bits, p always as eight hex digits; zeroing value keeps a
          // '-' from being added below.
          const uint32_t u = static_cast<uint32_t>(value);
          char buffer[16];
          if (type == 'u') std::snprintf(buffer, sizeof buffer, "%u", u);
          else std::snprintf(buffer, sizeof buffer, type == 'p' ? "%08X" : "%X", u);
          text = buffer;
          value = 0;
        }
        if (precision > 0 && static_cast<int>(text.size()) < precision) text.insert(0, precision - text.size(), '0');
        if (value < 0) text.insert(0, 1, '-');
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!IsWhole(arg) && !IsFloat(arg)) FormatError(format);
        const double value = arg.ToDouble();
        if (type == 'e') {
          // Without a precision, e shows 15 significant digits and f, n and m two decimals; larger
          // precisions stop at 18.
          text = Scientific(value, precision < 0 ? 15 : std::min(precision, 18));
        } else if (type == 'g') {
          text = FormatNumberPicture("", value);
        } else {
          const int decimals = precision < 0 ? 2 : std::min(precision, 18);
          text = WithSeparators(Fixed(value, decimals), type != 'f');
          // m puts "kr " in front and, for a negative value, moves the minus after it: "kr -"
          // followed by the text without its sign.
          if (type == 'm') text = value < 0 ? "kr -" + text.substr(1) : "kr " + text;
        }
        break;
      }
      case 's':
        if (!arg.IsText()) FormatError(format);
        text = arg.ToString();
        // For s, precision is a maximum length: "%.2s" of "abc" gives "ab".
        if (precision >= 0 && static_cast<int>(text.size()) > precision) text.resize(static_cast<size_t>(precision));
        break;
      default:
        FormatError(format);
    }
    // Width is a minimum: longer text is never cut, and '-' pads on the right instead of the left.
    if (static_cast<int>(text.size()) < width) {
      const std::string pad(static_cast<size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    out += text;
  }
  return out;
}

namespace {

// "%.nG" as VBScript writes it: decimal comma, "E+20", "E-07".
std::string GeneralText(double value, int precision) {
  char buffer[64];
  // General form gives at most precision significant digits. The mantissa loses trailing zeros
  // only when it has a point, the point turns to a comma, and the exponent gets a sign and at
  // least two digits: 1.5e-7 gives "1,5E-07".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  std::string text(buffer, result.ptr);
  const size_t e = text.find('e');
  std::string mantissa = text.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
    if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
  }
  for (char& c : mantissa)
    if (c == '.') c = ',';
  if (e == std::string::npos) return mantissa;
  const char sign = text[e + 1] == '-' ? '-' : '+';
  const size_t digits = text[e + 1] == '-' || text[e + 1] == '+' ? e + 2 : e + 1;
  const std::string exponent = text.substr(digits);
  return mantissa + "E" + sign + (exponent.size() < 2 ? "0" : "") + exponent;
}

// A Currency counts ten-thousandths: its text is that whole number with the
// decimal comma four places in, trailing zeros dropped.
std::string CurrencyText(double value) {
  // Rounds to whole ten-thousandths; beyond about 9.2e18 units, the range of long long, it falls
  // back to 15 significant digits. 12.5 gives 125000 units, so 12 and fraction "5000", trimmed to
  // "12,5"; 0.0001 pads "1" to "0001", giving "0,0001".
  const double units = std::round(value * 10000);
  if (!(std::fabs(units) < 9.2e18)) return GeneralText(value, 15);
  const long long whole = std::llabs(static_cast<long long>(units));
  std::string text = std::to_string(whole / 10000);
  std::string fraction = std::to_string(whole % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "," + fraction;
  return units < 0 ? "-" + text : text;
}

}  // namespace

// Only these three types get fixed digit counts; any other value is the Variant's own text.
std::string ScriptNumberText(const Variant& value) {
  switch (value.Type()) {
    case varSingle: return GeneralText(value.RawDouble(), 7);
    case varDouble: return GeneralText(value.RawDouble(), 15);
    case varCurrency: return CurrencyText(value.RawDouble());
    default: return value.ToString();
  }
}

}  // namespace kor
