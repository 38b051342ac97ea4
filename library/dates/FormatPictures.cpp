/*
 * Formats date-times and numbers through picture strings, and parses text back into numbers and
 * date-times, using names and separators from TFormatSettings. A date is split once into parts,
 * and DateFormatter walks the picture token by token, recursing into the settings' own pictures. A
 * number picks one of up to three ';' sections, Analyse measures it, RoundedDigits rounds the
 * 15-digit decimal text, and NumberWriter lays the digits into the section. Both parsers accept
 * only the whole text and report failure by returning false.
 */
#include "library/dates/FormatPictures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names are Windows-1252 bytes. Day names start on Sunday, matching DateParts::dayOfWeek.
TFormatSettings MakeNorwegianSettings() {
  TFormatSettings s;
  s.ShortMonthNames = {"jan", "feb", "mar", "apr", "mai", "jun", "jul", "aug", "sep", "okt", "nov", "des"};
  s.LongMonthNames = {"januar", "februar", "mars",      "april",   "mai",      "juni",
                      "juli",   "august",  "september", "oktober", "november", "desember"};
  s.ShortDayNames = {"s\xF8n", "man", "tir", "ons", "tor", "fre", "l\xF8r"};
  s.LongDayNames = {"s\xF8ndag", "mandag", "tirsdag", "onsdag", "torsdag", "fredag", "l\xF8rdag"};
  return s;
}

struct DateParts {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
  int dayOfWeek = 0;  // 0 = Sunday
};

// Rounds the fraction of the day to milliseconds. A fraction that rounds to a whole day, such as
// 0.9999999999, becomes 00:00:00.000 of the next day, never 24:00. floor makes a negative value
// count its time forward from the earlier midnight.
DateParts Decode(TDateTime value) {
  DateParts p;
  double days = std::floor(value);
  int64_t ms = std::llround((value - days) * 86400000.0);
  if (ms >= 86400000) {
    days += 1;
    ms -= 86400000;
  }
  DecodeDate(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  // 30.12.1899, day 0, was a Saturday.
  p.dayOfWeek = static_cast<int>(((static_cast<int64_t>(days) - 1) % 7 + 7) % 7);
  return p;
}

// Pads only; a longer number is kept whole, so Padded(2024, 2) stays "2024".
std::string Padded(int value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

// Compares under the collation's case folding, so "AM" matches "am".
bool StartsWithText(std::string_view text, size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  return CompareText1252(text.substr(pos, word.size()), word) == 0;
}

class DateFormatter {
 public:
  DateFormatter(const DateParts& parts, const TFormatSettings& settings) : p_(parts), s_(settings) {}

  void Append(std::string_view picture, int depth = 0) {
    // The settings' own pictures may name each other (ddddd, c); they never
    // nest deeper than that.
    if (depth > 2) return;
    // An am/pm element anywhere in the picture turns every H into a 12-hour clock, including the H
    // elements that come before it.
    const bool twelveHour = HasAmPm(picture);
    char lastToken = 0;
    size_t i = 0;
    while (i < picture.size()) {
      const char starter = picture[i];
      char token = static_cast<char>(UpperCase1252(static_cast<unsigned char>(starter)));
      if (token >= 'A' && token <= 'Z') {
        // lastToken changes only on letters, so in "hh:mm" the ':' keeps H as last and the M's
        // become minutes. In "dd.mm" they stay months.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      // The run is counted without regard to case, so "Mm" is one run of two.
      const size_t count = Run(picture, i, starter);
      switch (token) {
        case 'Y':
          // One or two Y's give two digits; three or more give four.
          out_ += count <= 2 ? Padded(p_.year % 100, 2) : Padded(p_.year, 4);
          i += count;
          break;
        case 'M':
          if (count == 1 || count == 2)
            out_ += Padded(p_.month, static_cast<int>(count));
          else if (count == 3)
            out_ += s_.ShortMonthNames[p_.month - 1];
          else
            out_ += s_.LongMonthNames[p_.month - 1];
          i += count;
          break;
        case 'D':
          // d and dd give the day number, ddd and dddd the day name, ddddd the short date picture,
          // and six or more the long date picture.
          if (count <= 2)
            out_ += Padded(p_.day, static_cast<int>(count));
          else if (count == 3)
            out_ += s_.ShortDayNames[p_.dayOfWeek];
          else if (count == 4)
            out_ += s_.LongDayNames[p_.dayOfWeek];
          else if (count == 5)
            Append(s_.ShortDateFormat, depth + 1);
          else
            Append(s_.LongDateFormat, depth + 1);
          i += count;
          break;
        case 'H': {
          int hour = p_.hour;
          if (twelveHour) {
            // On a 12-hour clock, hours 0 and 12 both show 12, and 13 shows 1.
            hour %= 12;
            if (hour == 0) hour = 12;
          }
          out_ += Padded(hour, count >= 2 ? 2 : 1);
          i += count;
          break;
        }
        case 'N':
          out_ += Padded(p_.minute, count >= 2 ? 2 : 1);
          i += count;
          break;
        case 'S':
          out_ += Padded(p_.second, count >= 2 ? 2 : 1);
          i += count;
          break;
        case 'Z':
          // A single z writes the milliseconds unpadded; zz or more pad them to three digits.
          out_ += Padded(p_.millisecond, count >= 2 ? 3 : 1);
          i += count;
          break;
        case 'T':
          Append(count == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, depth + 1);
          i += count;
          break;
        case 'C':
          Append(s_.ShortDateFormat, depth + 1);
          out_ += ' ';
          Append(s_.LongTimeFormat, depth + 1);
          i += count;
          break;
        case 'A':
          // AmPm writes the element and returns how many picture characters it used, which is 1
          // for a lone 'a'.
          i += AmPm(picture, i);
          break;
        case '/':
          out_ += s_.DateSeparator;
          ++i;
          break;
        case ':':
          out_ += s_.TimeSeparator;
          ++i;
          break;
        case '\'':
        case '"': {
          // Quoted text is copied without its quotes. An unclosed quote runs to the end, and i
          // then passes the end, which stops the loop.
          size_t end = picture.find(starter, i + 1);
          if (end == std::string_view::npos) end = picture.size();
          out_.append(picture.substr(i + 1, end - i - 1));
          i = end + 1;
          break;
        }
        // Letters with no meaning here and every other character, including '.', are copied as
        // they are.
        default:
          out_ += starter;
          ++i;
          break;
      }
    }
  }

  std::string Take() { return std::move(out_); }

 private:
  static size_t Run(std::string_view picture, size_t i, char starter) {
    const unsigned char folded = UpperCase1252(static_cast<unsigned char>(starter));
    size_t n = 0;
    while (i + n < picture.size() && UpperCase1252(static_cast<unsigned char>(picture[i + n])) == folded) ++n;
    return n;
  }

  static bool HasAmPm(std::string_view picture) {
    for (size_t i = 0; i < picture.size(); ++i)
      if (StartsWithText(picture, i, "am/pm") || StartsWithText(picture, i, "a/p") || StartsWithText(picture, i, "ampm"))
        return true;
    return false;
  }

  // Writes the am/pm element at i and returns its length; a lone "a" is copied.
  size_t AmPm(std::string_view picture, size_t i) {
    const bool pm = p_.hour >= 12;
    if (StartsWithText(picture, i, "am/pm")) {
      // "am/pm" keeps the picture's own case: "AM/PM" at 15:00 writes "PM".
      out_.append(picture.substr(pm ? i + 3 : i, 2));
      return 5;
    }
    if (StartsWithText(picture, i, "a/p")) {
      out_ += picture[pm ? i + 2 : i];
      return 3;
    }
    if (StartsWithText(picture, i, "ampm")) {
      // Only "ampm" takes its texts from the settings.
      out_ += pm ? s_.TimePMString : s_.TimeAMString;
      return 4;
    }
    out_ += picture[i];
    return 1;
  }

  // Both members are references, so the formatter must not outlive the parts and settings.
  // FormatDateTimePicture keeps both alive for its whole use.
  const DateParts& p_;
  const TFormatSettings& s_;
  std::string out_;
};

// ---------------------------------------------------------------------------
// Numbers

// The decimal digits of |value| rounded half away from zero to `decimals`
// places, read from its 15 significant digits as the text a user saw.
struct Digits {
  std::string integer;   // no leading zeros; empty for 0
  std::string fraction;  // exactly `decimals` digits
};

// Scientific notation with 14 places keeps 15 significant digits, dropping the binary tail before
// rounding. For 2.675 with two decimals, the mantissa is "267500000000000" and pointAt is 1. The
// kept "267" is followed by '5', so it rounds up to integer "2" and fraction "68".
Digits RoundedDigits(double value, int decimals) {
  value = std::fabs(value);
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
  std::string text(buffer, end);
  const size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string mantissa;
  for (size_t i = 0; i < e; ++i)
    if (IsDigit(text[i])) mantissa += text[i];
  // mantissa holds 15 digits; the first has weight 10^exponent.
  int pointAt = exponent + 1;  // digits before the decimal point
  // For a value below 1, leading zeros put the point before the first character. 0.004 has
  // exponent -3, so two zeros are inserted and the fraction reads "004".
  if (pointAt < 0) {
    mantissa.insert(0, static_cast<size_t>(-pointAt), '0');
    pointAt = 0;
  }
  if (static_cast<int>(mantissa.size()) < pointAt + decimals) mantissa.append(pointAt + decimals - mantissa.size(), '0');
  const size_t keep = static_cast<size_t>(pointAt + decimals);
  // value is absolute here, so rounding half up on the first dropped digit rounds away from zero.
  const bool up = keep < mantissa.size() && mantissa[keep] >= '5';
  mantissa.resize(keep);
  if (up) {
    int i = static_cast<int>(keep) - 1;
    for (; i >= 0; --i) {
      if (mantissa[static_cast<size_t>(i)] == '9') {
        mantissa[static_cast<size_t>(i)] = '0';
      } else {
        ++mantissa[static_cast<size_t>(i)];
        break;
      }
    }
    // The carry can run past the first digit: 9.96 to one decimal becomes "100" with pointAt 2,
    // giving integer "10" and fraction "0".
    if (i < 0) {
      mantissa.insert(mantissa.begin(), '1');
      ++pointAt;
    }
  }
  Digits d;
  d.integer = mantissa.substr(0, static_cast<size_t>(pointAt));
  d.fraction = mantissa.substr(static_cast<size_t>(pointAt));
  const size_t first = d.integer.find_first_not_of('0');
  d.integer = first == std::string::npos ? std::string() : d.integer.substr(first);
  return d;
}

// A ';' inside quotes belongs to its section, and the quotes stay in the text for Analyse and
// NumberWriter. There is always at least one section, and "0;;" gives three, the last two empty.
std::vector<std::string> SplitSections(std::string_view picture) {
  std::vector<std::string> sections(1);
  char quote = 0;
  for (char c : picture) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

struct SectionLayout {
  int integerPlaces = 0;    // 0 and # before the point
  int minIntegerDigits = 0; // 0 before the point
  int decimals = 0;         // 0 and # after the point
  bool thousands = false;
  bool point = false;
  bool scientific = false;
};

// Quoted text is skipped. Counting stops at E+ or E-, so placeholders in the exponent do not
// count. A comma anywhere outside quotes turns on thousands grouping.
SectionLayout Analyse(std::string_view section) {
  SectionLayout l;
  char quote = 0;
  for (size_t i = 0; i < section.size(); ++i) {
    const char c = section[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() && (section[i + 1] == '+' || section[i + 1] == '-')) {
      l.scientific = true;
      break;
    } else if (c == '0' || c == '#') {
      if (l.point) {
        ++l.decimals;
      } else {
        ++l.integerPlaces;
        if (c == '0') ++l.minIntegerDigits;
      }
    } else if (c == '.') {
      l.point = true;
    } else if (c == ',') {
      l.thousands = true;
    }
  }
  return l;
}

class NumberWriter {
 public:
  NumberWriter(std::string_view section, const SectionLayout& layout, const TFormatSettings& settings)
      : section_(section), l_(layout), s_(settings) {}

  std::string Write(double value, bool writeMinus) {
    int exponent = 0;
    if (l_.scientific && value != 0) {
      // Scales the value so its integer part fills the integer places. 12345 in "0.00E+00" gives
      // exponent 4 and 1.2345, written as 1, the decimal separator, 23 and "E+04".
      const int wanted = std::max(1, l_.integerPlaces);
      exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)))) - (wanted - 1);
      value /= std::pow(10.0, exponent);
      // Rounding may carry into one more integer digit.
      if (static_cast<int>(RoundedDigits(value, l_.decimals).integer.size()) > wanted) {
        value /= 10;
        ++exponent;
      }
    }
    d_ = RoundedDigits(value, l_.decimals);
    // When the value rounds to zero the minus is dropped, so -0.001 in "0" writes "0", not "-0".
    const bool allZero = d_.integer.empty() && d_.fraction.find_first_not_of('0') == std::string::npos;
    // The cast turns npos into -1 when every fraction digit is zero, so no '#' after the point
    // writes anything.
    lastSignificant_ = static_cast<int>(d_.fraction.find_last_not_of('0'));
    std::string out;
    if (writeMinus && !allZero) out += '-';
    int integerPlace = 0, fractionPlace = 0;
    bool afterPoint = false;
    char quote = 0;
    const int totalDigits = static_cast<int>(d_.integer.size());
    // The integer digits are padded with zeros to at least the number of '0' places.
    const int width = std::max(totalDigits, l_.minIntegerDigits);
    for (size_t i = 0; i < section_.size(); ++i) {
      const char c = section_[i];
      if (quote) {
        if (c == quote)
          quote = 0;
        else
          out += c;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
      } else if (l_.scientific && (c == 'E' || c == 'e') && i + 1 < section_.size() &&
                 (section_[i + 1] == '+' || section_[i + 1] == '-')) {
        size_t zeros = 0;
        size_t j = i + 2;
        while (j < section_.size() && section_[j] == '0' && zeros < 4) ++zeros, ++j;
        out += c;
        if (exponent < 0)
          out += '-';
        else if (section_[i + 1] == '+')
          out += '+';
        out += Padded(std::abs(exponent), static_cast<int>(std::max<size_t>(zeros, 1)));
        // Whatever follows the exponent is copied as it stands.
        for (; j < section_.size(); ++j)
          if (section_[j] != '"' && section_[j] != '\'') out += section_[j];
        break;
      } else if (c == '0' || c == '#') {
        if (!afterPoint) {
          WriteIntegerPlace(out, c, integerPlace++, width);
        } else {
          // A '0' always writes its digit, while a '#' writes only up to the last significant
          // digit. The separator is written before the first fraction digit, so 3 in "0.##" gives
          // "3" with no separator.
          if (c == '0' || fractionPlace <= lastSignificant_) {
            if (!pointWritten_) {
              out += s_.DecimalSeparator;
              pointWritten_ = true;
            }
            out += d_.fraction[static_cast<size_t>(fractionPlace)];
          }
          ++fractionPlace;
        }
      } else if (c == '.') {
        afterPoint = true;
      } else if (c == ',') {
        // Marks thousands separators; writes nothing here.
      } else {
        out += c;
      }
    }
    return out;
  }

 private:
  // Place `place` of the integer part; the first place also takes the digits
  // the picture has no room for.
  void WriteIntegerPlace(std::string& out, char placeholder, int place, int width) {
    const int places = l_.integerPlaces;
    const int totalDigits = static_cast<int>(d_.integer.size());
    // Positions left of the real digits read as '0', which serves the padding required by '0'
    // placeholders.
    auto digitAt = [&](int fromLeft) {  // position in a number padded to `width`
      const int index = fromLeft - (width - totalDigits);
      return index >= 0 ? d_.integer[static_cast<size_t>(index)] : '0';
    };
    auto emit = [&](int fromLeft) {
      out += digitAt(fromLeft);
      const int fromRight = width - 1 - fromLeft;
      // A separator follows any digit with a nonzero multiple of three digits to its right:
      // 1234567 in "#,##0" gives 1, sep, 234, sep, 567.
      if (l_.thousands && fromRight > 0 && fromRight % 3 == 0) out += s_.ThousandSeparator;
    };
    if (place == 0) {
      // The first placeholder also writes the digits the picture has no room for. 12345 in "00"
      // writes "123" here, then '4' and '5' for the two places.
      for (int k = 0; k < width - places; ++k) emit(k);
    }
    const int fromLeft = width - places + place;
    // When there are more places than digits, the leftmost places fall before the number and write
    // nothing: 5 in "###0" writes only "5".
    if (fromLeft < 0) return;
    if (placeholder == '0' || fromLeft >= width - totalDigits) emit(fromLeft);
  }

  std::string_view section_;
  const SectionLayout& l_;
  const TFormatSettings& s_;
  Digits d_;
  int lastSignificant_ = -1;
  bool pointWritten_ = false;
};

// Shortest general form with 15 significant digits, with the point replaced by the separator. It
// serves non-finite values and an empty picture.
std::string GeneralNumber(double value, char decimalSeparator) {
  char buffer[64];
  char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
  std::string text(buffer, end);
  for (char& c : text)
    if (c == '.') c = decimalSeparator;
  return text;
}

}  // namespace

const TFormatSettings& NorwegianFormatSettings() {
  // The settings are built once on first use; later calls return the same object.
  static const TFormatSettings settings = MakeNorwegianSettings();
  return settings;
}

std::string FormatDateTimePicture(std::string_view picture, TDateTime value, const TFormatSettings& settings) {
  const DateParts parts = Decode(value);
  DateFormatter formatter(parts, settings);
  formatter.Append(picture);
  return formatter.Take();
}

std::string FormatNumberPicture(std::string_view picture, double value, const TFormatSettings& settings) {
  if (!std::isfinite(value) || picture.empty()) return GeneralNumber(value, settings.DecimalSeparator);
  const std::vector<std::string> sections = SplitSections(picture);
  size_t chosen = 0;
  bool writeMinus = value < 0;
  // The second section supplies its own sign, if any, so no minus is written. The digits come from
  // the absolute value either way.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    chosen = 1;
    writeMinus = false;
  }
  // The zero section serves what rounds to zero in the first section.
  if (sections.size() >= 3 && !sections[2].empty()) {
    const Digits d = RoundedDigits(value, Analyse(sections[0]).decimals);
    if (d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos) {
      chosen = 2;
      writeMinus = false;
    }
  }
  const SectionLayout layout = Analyse(sections[chosen]);
  return NumberWriter(sections[chosen], layout, settings).Write(value, writeMinus);
}

// Accepts optional spaces, an optional sign, digits around the given decimal separator, and an
// optional exponent. It rebuilds the number with '.' for from_chars, so the locale plays no part:
// "1,5" with ',' gives 1.5. ",5" and "1," are accepted, while "+" and "1e" are not.
bool TryTextToNumber(std::string_view text, char decimalSeparator, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  if (b == e) return false;
  std::string s;
  size_t i = b;
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') s += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < e && IsDigit(text[i])) s += text[i++], ++digits;
  if (i < e && text[i] == decimalSeparator) {
    s += '.';
    ++i;
    while (i < e && IsDigit(text[i])) s += text[i++], ++digits;
  }
  // At least one digit is needed, before or after the separator.
  if (digits == 0) return false;
  if (i < e && (text[i] == 'e' || text[i] == 'E')) {
    s += 'e';
    ++i;
    if (i < e && (text[i] == '+' || text[i] == '-')) {
      if (text[i] == '-') s += '-';
      ++i;
    }
    size_t expDigits = 0;
    while (i < e && IsDigit(text[i])) s += text[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != e) return false;
  double parsed = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), parsed);
  // A value out of double's range also fails here, and value is only assigned on success.
  if (ec != std::errc() || ptr != s.data() + s.size()) return false;
  value = parsed;
  return true;
}

bool TryTextToDateTime(std::string_view text, TDateTime& value, const TFormatSettings& settings) {
  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && text[pos] == ' ') ++pos;
  };
  auto number = [&](int& n, size_t maxDigits) {
    const size_t start = pos;
    n = 0;
    while (pos < text.size() && IsDigit(text[pos]) && pos - start < maxDigits) n = n * 10 + (text[pos++] - '0');
    return pos > start;
  };
  skipBlanks();
  // The date: day, month and an optional year, in the short date's order.
  TDateTime date = 0;
  bool haveDate = false;
  const size_t dateStart = pos;
  int day = 0, month = 0, year = 0;
  if (number(day, 2) && pos < text.size() && text[pos] == settings.DateSeparator) {
    ++pos;
    if (number(month, 2)) {
      // A missing year is this year according to Clock, which a fixed clock controls.
      const CivilTime today = Clock::Now();
      year = today.year;
      if (pos < text.size() && text[pos] == settings.DateSeparator) {
        ++pos;
        const size_t yearStart = pos;
        if (!number(year, 4)) return false;
        if (pos - yearStart <= 2) year = YearInCentury(year, PivotYear());
      }
      // An EConvertError from EncodeDateTime becomes false, so this parser never throws it.
      try {
        date = EncodeDateTime(year, month, day);
      } catch (const EConvertError&) {
        return false;
      }
      haveDate = true;
    }
  }
  // Without a full day and month, parsing rewinds and tries a time. "12" alone then fails because
  // no time separator follows.
  if (!haveDate) pos = dateStart;
  skipBlanks();
  double time = 0;
  if (pos < text.size()) {
    int hour = 0, minute = 0, second = 0, ms = 0;
    if (!number(hour, 2) || pos >= text.size() || text[pos] != settings.TimeSeparator) return false;
    ++pos;
    if (!number(minute, 2)) return false;
    if (pos < text.size() && text[pos] == settings.TimeSeparator) {
      ++pos;
      if (!number(second, 2)) return false;
      if (pos < text.size() && (text[pos] == '.' || text[pos] == settings.DecimalSeparator)) {
        ++pos;
        const size_t msStart = pos;
        if (!number(ms, 3)) return false;
        // The digits after the point are read as a fraction of a second: ".5" gives 500 ms and
        // ".05" gives 50.
        for (size_t k = pos - msStart; k < 3; ++k) ms *= 10;
      }
    }
    skipBlanks();
    if (pos < text.size()) {
      const bool pm = StartsWithText(text, pos, "PM") || StartsWithText(text, pos, settings.TimePMString);
      const bool am = StartsWithText(text, pos, "AM") || StartsWithText(text, pos, settings.TimeAMString);
      if (!pm && !am) return false;
      // A 12-hour suffix needs hours from 1 to 12: 12 PM stays 12, 12 AM becomes 0, and 3 PM
      // becomes 15.
      if (hour > 12 || hour == 0) return false;
      if (pm && hour < 12) hour += 12;
      if (am && hour == 12) hour = 0;
      pos += 2;
      skipBlanks();
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    // Expressed as a fraction of a day, so 12:00 adds 0.5 to the date.
    time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
  } else if (!haveDate) {
    return false;
  }
  // Anything left over, such as a second suffix or stray text, rejects the whole text.
  if (pos != text.size()) return false;
  value = date + time;
  return true;
}

std::string DateTimeToDefaultText(TDateTime value, const TFormatSettings& settings) {
  // The "c" picture expands to the short date, a space and the long time.
  return FormatDateTimePicture("c", value, settings);
}

}  // namespace kor
