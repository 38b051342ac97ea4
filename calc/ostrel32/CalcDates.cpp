/*
 * Turns a packed date into text by a mask: each run of day, month or year letters becomes that
 * part's digits, and every other byte is copied as it is. FormatDateInt calls it with its own
 * extra year letter.
 */
#include "calc/ostrel32/CalcDates.h"

#include "library/text/Win1252.h"

namespace ostrel32 {

namespace {

void AppendPart(std::string& out, int value, std::size_t run) {
  std::string digits = std::to_string(value);
  if (digits.size() > run)
    digits.erase(0, digits.size() - 2);  // run >= 1, so at least two digits
  else if (digits.size() < run)
    digits.insert(0, run - digits.size(), '0');
  out += digits;
}

}  // namespace

std::string FormatDateIntWith(std::int32_t date, std::string_view mask,
                              std::string_view yearLetters) {
  // A zero date gives empty text whatever the mask.
  if (date == 0) return {};
  // The low byte is day - 1, the next byte month - 1 and the upper half the year, so (2025 << 16)
  // | (11 << 8) | 30 is 31.12.2025.
  const int day = (date & 0xFF) + 1;
  const int month = ((date >> 8) & 0xFF) + 1;
  const int year = date >> 16;
  auto kindOf = [&](unsigned char c) -> char {
    const unsigned char u = kor::UpperCase1252(c);
    if (u == 'D') return 'D';
    if (u == 'M') return 'M';
    if (u == 'Y' || yearLetters.find(static_cast<char>(c)) != std::string_view::npos) return 'Y';
    return 0;
  };
  std::string out;
  std::size_t i = 0;
  while (i < mask.size()) {
    const char kind = kindOf(static_cast<unsigned char>(mask[i]));
    if (kind == 0) {
      out += mask[i++];
      continue;
    }
    std::size_t run = 0;
    while (i < mask.size() && kindOf(static_cast<unsigned char>(mask[i])) == kind) {
      ++run;
      ++i;
    }
    AppendPart(out, kind == 'D' ? day : kind == 'M' ? month : year, run);
  }
  return out;
}

std::string FormatDateInt(std::int32_t date, std::string_view mask) {
  return FormatDateIntWith(date, mask, "\x86");
}

}  // namespace ostrel32
