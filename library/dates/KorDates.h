#pragma once
// Calendar dates as one 32-bit integer, the two-digit-year pivot and the date
// texts "DD.MM.YY" / "DD.MM.YYYY" that dates travel in.
#include <cstdint>
#include <string>
#include <string_view>

#include "library/core/KorError.h"

namespace kor {

// Year in bits 16-31, month index (0 = January) in bits 8-15, day index
// (day - 1) in bits 0-7. 0 is "no date". Valid dates compare as integers.
using TDateInt = std::int32_t;

// Days since 30.12.1899, the fraction is the time of day; 0 is "none".
using TDateTime = double;

// A text or a combination of numbers that is no date or time.
KOR_ERROR_CLASS(EConvertError, EKorError);

constexpr TDateInt MakeDateInt(int year, int month, int day) {
  return static_cast<TDateInt>((static_cast<std::uint32_t>(year) << 16) |
                               ((static_cast<std::uint32_t>(month - 1) & 0xFF) << 8) |
                               (static_cast<std::uint32_t>(day - 1) & 0xFF));
}
constexpr int DateIntYear(TDateInt date) { return static_cast<int>((static_cast<std::uint32_t>(date) >> 16) & 0xFFFF); }
constexpr int DateIntMonthIndex(TDateInt date) { return static_cast<int>((static_cast<std::uint32_t>(date) >> 8) & 0xFF); }
constexpr int DateIntDayIndex(TDateInt date) { return static_cast<int>(static_cast<std::uint32_t>(date) & 0xFF); }
constexpr int DateIntMonth(TDateInt date) { return DateIntMonthIndex(date) + 1; }
constexpr int DateIntDay(TDateInt date) { return DateIntDayIndex(date) + 1; }

// The process-wide pivot: two-digit years read by DecodeDdMmYy fall into
// PivotYear() .. PivotYear() + 99. It is 1980 from the start.
void SetPivotYear(int baseYear);
int PivotYear();
// The year in pivot .. pivot + 99 that ends in the two digits `yy`.
int YearInCentury(int yy, int pivot);

// Month index 0-11; February has 29 days in every year divisible by 4.
int DaysInMonth(int monthIndex, int year);
bool IsValidDateInt(TDateInt date);
TDateInt TodayDateInt();

// D, M, Y (or byte 134) runs write day, month and the whole year, padded to
// the run's length; Q writes the quarter; other characters are copied.
std::string FormatDateInt(TDateInt date, std::string_view mask);
void DecodeDdMmYy(std::string_view text, TDateInt& date);
TDateInt TextToDateInt(std::string_view text);
std::string MaskPart(std::string_view text, std::string_view mask, std::string_view letters);
TDateInt MaskTextToDateInt(std::string_view text, std::string_view mask);
TDateTime MaskTextToDateTime(std::string_view text, std::string_view mask);

TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
TDateTime NowDateTime();
TDateTime DateIntToDateTime(TDateInt date);
TDateInt DateTimeToDateInt(TDateTime value);

// Completes and reads a date typed into an edit with the date format `mask`.
// pivot -1: the hundred years that end with this year; below 100: a year
// within the current century; otherwise the first year of the window.
TDateInt ParseDateEntry(std::string_view entry, std::string_view mask, int pivot, bool lenient);
// The earlier date; 0 (no date) never wins.
TDateInt MinDateInt(TDateInt a, TDateInt b);
std::string MonthName(int month);
// "YYYY-MM-DD", optionally followed by a blank and "hh:mm" or "hh:mm:ss".
TDateTime IsoTextToDateTime(std::string_view text);

}  // namespace kor
