#include "screen/core/FastEditRules.h"

#include <algorithm>

#include "library/dates/Clock.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"

namespace screen {

std::string BuildNumEditMask(const TNumEditOptions& options) {
  std::string mask = options.fmt1000 ? "T" : "N";
  mask += static_cast<char>('0' + std::clamp(options.decimals, 0, 9));
  if (!options.allowPositive)
    mask += "--";
  else if (options.allowNegative)
    mask += "-";
  if (!options.showNull) mask += "H0";
  if (options.factor != 1 && options.factor != 0) mask += ";" + kor::FormatDecimalTrimmed(0, 6, options.factor);
  if (!options.postfix.empty()) mask += ";" + options.postfix;
  return mask;
}

bool DateFormatOfMask(const std::string& mask, std::string& format) {
  if (mask.find("YY") != std::string::npos || mask.find("DD") != std::string::npos) {
    format = mask;
    return true;
  }
  if (mask == "##.##.##") {
    format = "DD.MM.YY";
  } else if (mask == "##.##.####") {
    format = "DD.MM.YYYY";
  } else if (mask == "####.##.##") {
    format = "YYYY.MM.DD";
  } else {
    return false;
  }
  return true;
}

bool IsDateMask(const std::string& mask) {
  if (mask.empty() || (mask[0] != 'D' && mask[0] != 'M' && mask[0] != 'Y')) return false;
  // Time letters, digit places and character sets make it another kind of mask.
  return mask.find_first_of("#_{hmns") == std::string::npos;
}

bool CompleteDateEntry(std::string& text, const std::string& format, int pivot) {
  kor::TDateInt date = kor::ParseDateEntry(text, format, pivot, true);
  if (date == 0) return false;
  if (format.find("YYYY") != std::string::npos) text = kor::FormatDateInt(date, format);
  return true;
}

namespace {
bool (*inputDateTaken)(kor::TDateInt) = nullptr;
}  // namespace

void SetInputDateCheck(bool (*taken)(kor::TDateInt)) { inputDateTaken = taken; }

bool CompleteInputDate(std::string& text, const std::string& format) {
  const kor::TDateInt date = kor::ParseDateEntry(text, format, InputDatePivot(), true);
  if (date == 0) return false;
  // 01.03.0102 is a date, but one no calculation can be made with: taken,
  // it fails every calculation after, naming its field, and is saved so.
  if (inputDateTaken && !inputDateTaken(date)) return false;
  return CompleteDateEntry(text, format, InputDatePivot());
}

bool ReadPastedDate(std::string& text, const std::string& format) {
  // A date copied from a line of text or a spreadsheet's cell brings the
  // blanks and the line break around it.
  std::string date = kor::TrimText(text);
  // Digits, and no more of the format's separators than it has: the date
  // reader takes the first three parts of a longer text.
  auto separator = [&](char c) { return c != 'D' && c != 'M' && c != 'Y' && format.find(c) != std::string::npos; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (date.empty() || !std::all_of(date.begin(), date.end(), [&](char c) { return digit(c) || separator(c); }) ||
      std::count_if(date.begin(), date.end(), separator) > std::count_if(format.begin(), format.end(), separator))
    return false;
  if (!CompleteInputDate(date, format)) return false;
  text = date;
  return true;
}

int InputDatePivot() { return kor::Clock::Today().year - 25; }

bool IsTimeOfDay(const std::string& text) {
  static const int limits[] = {24, 60, 60};
  int part = 0;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(':', start);
    std::string field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part > 2 || field.empty() || field.size() > 2) return false;
    int value = 0;
    for (char c : field) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value >= limits[part]) return false;
    ++part;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool CompleteTimeEntry(std::string& text, const std::string& mask) {
  if (text.size() == 1 && mask.size() != 1) text.insert(0, 1, '0');
  while (text.size() < mask.size()) {
    std::string digits = kor::KeepChars(text, kor::CharSetOf("0123456789")) + "0";
    std::string formatted = digits;
    FormatLiteral(formatted, mask);
    // A mask that cannot take more digits would never grow the text.
    if (formatted.size() <= text.size()) break;
    text = formatted;
  }
  return IsTimeOfDay(text);
}

}  // namespace screen
