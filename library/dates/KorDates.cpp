/*
 * Converts between three date forms: the packed TDateInt, the day-count TDateTime, and date texts
 * (DD.MM.YY(YY), masked, typed or ISO). DaysFromCivil and CivilFromDays map proleptic Gregorian
 * dates to days since 1.1.1970 and back, and kDateTimeEpoch shifts that count to TDateTime's day
 * 0. Text readers either pack digits straight into a TDateInt or go through EncodeDateTime, which
 * throws EConvertError for an impossible date or time. Two-digit years are placed by the
 * process-wide pivot in g_pivotYear, or in ParseDateEntry by its own pivot argument.
 */
#include "library/dates/KorDates.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "library/dates/Clock.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace kor {
namespace {

// Set before any other start-up code can read a date: constant initialisation.
std::atomic<int> g_pivotYear{1980};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Days since 1.1.1970 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so 29 February is the last day of its year and January and
  // February belong to the year before. Example 1.1.1970: y 1969, era 4, yoe 369, doy 306, doe
  // 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // Floors the division for negative years, so era counts whole 400-year cycles of 146097 days.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. 1460, 36524 and 146096 are the last days of
  // the first 4-, 100- and 400-year spans, which keeps yoe in 0-399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp 0 is March, as in DaysFromCivil, so January and February move back into their calendar year
  // on the next line.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Days from 1.1.1970 back to 30.12.1899 (-25569). Subtracting it turns a civil day count into a
// TDateTime day number.
const std::int64_t kDateTimeEpoch = DaysFromCivil(1899, 12, 30);

bool IsGregorianLeap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Applies the full Gregorian leap rule and the year range 1-9999. EncodeDateTime relies on this
// check, while IsValidDateInt relies on DaysInMonth.
bool IsCalendarDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return day <= kDays[month - 1] + (month == 2 && IsGregorianLeap(year) ? 1 : 0);
}

// Reads up to `maxChars` digits or spaces (spaces skipped) from text[pos].
int ReadDigits(std::string_view text, std::size_t& pos, int maxChars, int& count) {
  // Spaces use up the character budget but add nothing, so " 5" reads 5 with count 2. Spaces alone
  // give 0 with a nonzero count.
  int value = 0;
  count = 0;
  while (count < maxChars && pos < text.size() && (IsDigit(text[pos]) || text[pos] == ' ')) {
    if (text[pos] != ' ') value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return value;
}

// "ddmmyy" or "yyyymmdd" without points cut into three "."-separated parts.
std::string WithPoints(std::string_view text, bool yearFirst) {
  // A start past the end gives an empty part, and substr cuts a short length, so short input still
  // gets both points. For example, "15" (day first) becomes "15..", "240301" (year first) becomes
  // "24.03.01", and "01032024" becomes "01.03.2024".
  auto part = [&](std::size_t from, std::size_t length) {
    return from >= text.size() ? std::string_view() : text.substr(from, length);
  };
  std::string out;
  if (yearFirst && text.size() == 8) {
    out.append(part(0, 4)).append(".").append(part(4, 2)).append(".").append(part(6, 2));
  } else if (yearFirst) {
    out.append(part(0, 2)).append(".").append(part(2, 2)).append(".").append(part(4, 2));
  } else {
    out.append(part(0, 2)).append(".").append(part(2, 2)).append(".").append(part(4, 4));
  }
  return out;
}

std::string TwoDigits(int value) { return IntToTextPadded(value, 2); }

}  // namespace

void SetPivotYear(int baseYear) { g_pivotYear.store(baseYear); }

int PivotYear() { return g_pivotYear.load(); }

// Example with pivot 1980: the century is 1900. yy 85 is not below 80, so it gives 1985. yy 24 is
// below, so it gives 2024. The window is therefore 1980-2079.
int YearInCentury(int yy, int pivot) {
  const int century = pivot / 100 * 100;
  return century + yy + (yy < pivot % 100 ? 100 : 0);
}

int DaysInMonth(int monthIndex, int year) {
  switch (monthIndex) {
    case 0: case 2: case 4: case 6: case 7: case 9: case 11:
      return 31;
    case 3: case 5: case 8: case 10:
      return 30;
    case 1:
      // Only divisibility by 4 counts here, so 29.2.1900 passes IsValidDateInt while
      // EncodeDateTime rejects it.
      return year % 4 == 0 ? 29 : 28;
    default:
      return 0;
  }
}

bool IsValidDateInt(TDateInt date) {
  // The month index and the day index are both unsigned bytes, so a packed month above 11 or a day
  // beyond the month fails here.
  if (date == 0) return true;
  const int month = DateIntMonthIndex(date);
  return month <= 11 && DateIntDay(date) <= DaysInMonth(month, DateIntYear(date));
}

TDateInt TodayDateInt() {
  const CivilTime today = Clock::Today();
  return MakeDateInt(today.year, today.month, today.day);
}

std::string FormatDateInt(TDateInt date, std::string_view mask) {
  if (date == 0) return std::string();
  std::string out;
  std::size_t i = 0;
  while (i < mask.size()) {
    const char letter = UpperChar(mask[i]);
    const bool isYear = letter == 'Y' || static_cast<unsigned char>(letter) == 134;
    if (letter == 'D' || letter == 'M' || isYear) {
      // A run is every following character equal to the same upper-case letter. Its length is a
      // minimum width, so "dd.mm.yy" of 5.3.2024 gives "05.03.2024": the year is padded, never
      // cut.
      std::size_t run = 0;
      while (i < mask.size() && UpperChar(mask[i]) == letter) {
        ++i;
        ++run;
      }
      const int value = letter == 'D' ? DateIntDay(date) : letter == 'M' ? DateIntMonth(date) : DateIntYear(date);
      out += PadLeft(std::to_string(value), "0", run);
    } else if (letter == 'Q') {
      out += 'Q';
      out += std::to_string((DateIntMonth(date) + 2) / 3);
      ++i;
    } else {
      out += mask[i++];
    }
  }
  return out;
}

void DecodeDdMmYy(std::string_view text, TDateInt& date) {
  // Fields are at most 2, 2 and 4 characters, and one non-digit character is skipped between them.
  // So "5.3.24" and "050324" both give 5.3.2024 with pivot 1980. Values are packed without any
  // range check.
  date = 0;
  if (text.empty() || text == "0") return;
  std::size_t pos = 0;
  auto skipSeparator = [&] {
    if (pos < text.size() && !IsDigit(text[pos])) ++pos;
  };
  std::uint32_t dayByte = 0, monthByte = 0;
  int count = 0;
  const int day = ReadDigits(text, pos, 2, count);
  if (count > 0) dayByte = static_cast<std::uint32_t>(day - 1) & 0xFF;
  skipSeparator();
  const int month = ReadDigits(text, pos, 2, count);
  if (count > 0) monthByte = static_cast<std::uint32_t>(month - 1) & 0xFF;
  skipSeparator();
  int year = ReadDigits(text, pos, 4, count);

  // A blank or zero day and month with a zero year, as in "  .  .  ", means no date and leaves 0.
  if (dayByte == 0xFF && monthByte == 0xFF && year == 0) return;
  // A year of 0-99, including a missing one, goes through the pivot: "05.03" gives 2000 with pivot
  // 1980.
  if (year < 100) year = YearInCentury(year, PivotYear());
  date = static_cast<TDateInt>((static_cast<std::uint32_t>(year) << 16) | (monthByte << 8) | dayByte);
}

TDateInt TextToDateInt(std::string_view text) {
  TDateInt date = 0;
  DecodeDdMmYy(text, date);
  return date;
}

std::string MaskPart(std::string_view text, std::string_view mask, std::string_view letters) {
  // The letters are found in the mask case-sensitively, and the text is cut at the same offset.
  // For example, mask "DD.MM.YYYY", text "05.03.2024" and letters "MM" give "03". The result is
  // empty if the letters are empty or absent, or if they start past the end of the text.
  const std::size_t pos = letters.empty() ? std::string_view::npos : mask.find(letters);
  if (pos == std::string_view::npos || pos >= text.size()) return std::string();
  return std::string(text.substr(pos, letters.size()));
}

namespace {

std::string YearPart(std::string_view text, std::string_view mask) {
  return MaskPart(text, mask, mask.find("YYYY") != std::string_view::npos ? "YYYY" : "YY");
}

}  // namespace

TDateInt MaskTextToDateInt(std::string_view text, std::string_view mask) {
  const std::string year = YearPart(text, mask);
  const std::string month = MaskPart(text, mask, "MM");
  const std::string day = MaskPart(text, mask, "DD");
  if (year.empty() || month.empty() || day.empty()) return 0;
  // The parts are joined in day, month, year order, the widths DecodeDdMmYy reads. For example,
  // "20240305" with mask "YYYYMMDD" becomes "05032024".
  return TextToDateInt(day + month + year);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
  if (!IsCalendarDate(year, month, day)) throw EConvertError("Invalid argument to date encode");
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999)
    throw EConvertError("Invalid argument to time encode");
  const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month),
                                                        static_cast<unsigned>(day)) - kDateTimeEpoch);
  const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
  // Before the epoch the fraction still counts forwards from midnight.
  return days < 0 ? days - time : days + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) + kDateTimeEpoch, year, month, day);
}

TDateTime NowDateTime() {
  const CivilTime now = Clock::Now();
  return EncodeDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second, now.millisecond);
}

TDateTime MaskTextToDateTime(std::string_view text, std::string_view mask) {
  TDateTime result = 0;
  const std::string year = YearPart(text, mask);
  const std::string month = MaskPart(text, mask, "MM");
  const std::string day = MaskPart(text, mask, "DD");
  if (!year.empty() && !month.empty() && !day.empty())
    result = EncodeDateTime(TextToInt(year), TextToInt(month), TextToInt(day));

  // Time letters are lower case and date letters upper case, because MaskPart matches case. So
  // "DD.MM.YYYY hh:nn" reads both. "mm" is taken as minutes only when the mask has no "nn".
  // Without a date, the result is a time of day alone.
  const std::string hour = MaskPart(text, mask, "hh");
  const std::string minute =
      MaskPart(text, mask, mask.find("nn") != std::string_view::npos ? "nn" : "mm");
  const std::string second = MaskPart(text, mask, "ss");
  if (!hour.empty() || (!minute.empty() && !second.empty())) {
    const int h = TextToInt(hour), n = TextToInt(minute), s = TextToInt(second);
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59) throw EConvertError("Invalid argument to time encode");
    result += ((h * 60.0 + n) * 60.0 + s) / 86400.0;
  }
  return result;
}

TDateTime DateIntToDateTime(TDateInt date) {
  if (date == 0) return 0;
  return EncodeDateTime(DateIntYear(date), DateIntMonth(date), DateIntDay(date));
}

TDateInt DateTimeToDateInt(TDateTime value) {
  // 30.12.1899 at midnight also encodes as 0, so it comes back as no date.
  if (value == 0) return 0;
  int year, month, day;
  DecodeDate(value, year, month, day);
  return MakeDateInt(year, month, day);
}

TDateInt ParseDateEntry(std::string_view typed, std::string_view dateMask, int pivot, bool lenient) {
  if (dateMask.empty()) return 0;
  std::string mask = UpperCase1252(dateMask);
  std::string entry(typed);
  const CivilTime today = Clock::Today();
  const bool points = mask.find('.') != std::string::npos;
  const std::string point = points ? "." : "";

  // A month-and-year or day-and-month format is completed to a whole date.
  if (mask.find('D') == std::string::npos) {
    // A mask without days gets the first of the month, and a mask without a year gets this year,
    // on the side its first letter shows. For example, "MM.YYYY" with "03.2024" becomes
    // "DD.MM.YYYY" with "01.03.2024".
    if (mask[0] == 'Y') {
      mask += point + "DD";
      entry += point + "01";
    } else {
      mask = "DD" + point + mask;
      entry = "01" + point + entry;
    }
  } else if (mask.find('Y') == std::string::npos) {
    if (mask[0] == 'D') {
      mask += point + "YYYY";
      entry += point + std::to_string(today.year);
    } else {
      mask = "YYYY" + point + mask;
      entry = std::to_string(today.year) + point + entry;
    }
  }

  const auto letters = std::count_if(mask.begin(), mask.end(), [](char c) { return c == 'D' || c == 'M' || c == 'Y'; });
  // Only masks with six or eight date letters are read. The typed digits must also number six or
  // eight unless lenient.
  if (letters != 6 && letters != 8) return 0;
  const auto digits = std::count_if(entry.begin(), entry.end(), IsDigit);
  if (digits != 6 && digits != 8 && !lenient) return 0;

  const bool yearFirst = mask[0] == 'Y';
  if (entry.find('.') == std::string::npos) {
    // An entry without points is cut at fixed widths. A lenient entry with points is rebuilt from
    // fields 1 to 3, so any further fields are dropped.
    entry = WithPoints(entry, yearFirst);
  } else if (lenient) {
    entry = GetFieldByChar(entry, 1, '.') + "." + GetFieldByChar(entry, 2, '.') + "." + GetFieldByChar(entry, 3, '.');
  }
  if (mask.find('.') == std::string::npos) mask = WithPoints(mask, yearFirst);

  // A day alone, or a day and a month, means the next such date from today on.
  if (mask == "DD.MM.YYYY") {
    // A day alone arrives as "dd..". Its month is this one if the day is still ahead, otherwise
    // the next, with December wrapping to 1. Example on 20.12.2024: "15" becomes "15.." and then
    // "15.01.". Typing 20 also gives January.
    if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "..") == 0) {
      entry.pop_back();
      const int typedDay = TextToInt(GetFieldByChar(entry, 1, '.'));
      const int month = today.day < typedDay ? today.month : today.month % 12 + 1;
      entry += TwoDigits(month) + ".";
    }
    if (!entry.empty() && entry.back() == '.') {
      const int typedDay = TextToInt(GetFieldByChar(entry, 1, '.'));
      const int typedMonth = TextToInt(GetFieldByChar(entry, 2, '.'));
      // The year is this one if the day and month are today or later, otherwise the next: "15.01."
      // on 20.12.2024 gets 2025.
      const bool thisYear = typedMonth > today.month || (typedMonth == today.month && typedDay >= today.day);
      entry += std::to_string(thisYear ? today.year : today.year + 1);
    }
  }

  const int month = TextToInt(GetFieldByChar(entry, 2, '.'));
  const int day = TextToInt(GetFieldByChar(entry, yearFirst ? 3 : 1, '.'));
  int year = TextToInt(GetFieldByChar(entry, yearFirst ? 1 : 3, '.'));
  // Years 0-99, including four typed digits such as "0024", go into a hundred-year window. Example
  // with today in 2024 and pivot 30: 2030 is later than today, so the window starts at 1930, and
  // 24 gives 2024 while 35 gives 1935. Pivot -1 gives the window 1925-2024.
  if (year >= 0 && year < 100) {
    int window;
    if (pivot == -1) {
      window = today.year - 99;
    } else if (pivot < 100) {
      window = pivot + today.year / 100 * 100;
      if (window > today.year) window -= 100;
    } else {
      window = pivot;
    }
    year = YearInCentury(year, window);
  }
  // Numbers out of range would wrap into another valid date when packed.
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 0 || year > 0xFFFF) return 0;
  const TDateInt date = MakeDateInt(year, month, day);
  return IsValidDateInt(date) ? date : 0;
}

TDateInt MinDateInt(TDateInt a, TDateInt b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

std::string MonthName(int month) {
  static const char* const kNames[] = {"Januar", "Februar", "Mars",      "April",   "Mai",      "Juni",
                                       "Juli",   "August",  "September", "Oktober", "November", "Desember"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : std::string();
}

TDateTime IsoTextToDateTime(std::string_view text) {
  // fail always throws; its return type only lets `return fail()` compile.
  const auto fail = [&]() -> TDateTime {
    throw EConvertError("'" + std::string(text) + "' is not a valid date and time");
  };
  std::size_t pos = 0;
  // Reads one to maxDigits digits, so "2024-3-5" is accepted. Finding no digit throws.
  auto number = [&](std::size_t maxDigits) {
    const std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && pos - start < maxDigits && IsDigit(text[pos])) value = value * 10 + (text[pos++] - '0');
    if (pos == start) fail();
    return value;
  };
  auto expect = [&](char c) {
    if (pos >= text.size() || text[pos] != c) fail();
    ++pos;
  };
  const int year = number(4);
  expect('-');
  const int month = number(2);
  expect('-');
  const int day = number(2);
  int hour = 0, minute = 0, second = 0;
  if (pos < text.size()) {
    expect(' ');
    hour = number(2);
    expect(':');
    minute = number(2);
    if (pos < text.size()) {
      expect(':');
      second = number(2);
    }
  }
  if (pos != text.size()) fail();
  try {
    return EncodeDateTime(year, month, day, hour, minute, second);
  } catch (const EConvertError&) {
    // A range error from EncodeDateTime is thrown again with this function's message, which names
    // the text.
    return fail();
  }
}

}  // namespace kor
