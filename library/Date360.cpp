/*
 * Does 30/360 calendar arithmetic on packed dates, where every month counts 30 days and every year
 * 360, carrying overflow between days, months and years with floor division.
 */
#include "Date360.h"

#include <algorithm>
#include <cstdint>

namespace kor {
namespace {

// Year sits from bit 16 up; month and day indices take one byte each.
TDateInt Pack(int year, int monthIndex, int dayIndex) {
  return static_cast<TDateInt>((static_cast<std::uint32_t>(year) << 16) |
                               ((static_cast<std::uint32_t>(monthIndex) & 0xFF) << 8) |
                               (static_cast<std::uint32_t>(dayIndex) & 0xFF));
}

}  // namespace

FloorDivResult FloorDivMod(int a, int divisor) {
  int quotient = a / divisor;
  int remainder = a % divisor;
  // Turns truncation into floor division: -1 by 12 gives quotient -1, remainder 11.
  if (remainder != 0 && ((remainder < 0) != (divisor < 0))) {
    --quotient;
    remainder += divisor;
  }
  return {quotient, remainder};
}

TDateInt AddMonths360(int n, TDateInt date) {
  const FloorDivResult carry = FloorDivMod(DateIntMonthIndex(date) + n, 12);
  return Pack(DateIntYear(date) + carry.quotient, carry.remainder, DateIntDayIndex(date));
}

TDateInt AddDays360(int n, TDateInt date) {
  const int dayIndex = DateIntDayIndex(date);
  const bool thirtyFirst = dayIndex == 30;
  // Day index 30 counts as 29 here; adding 0 keeps it at 30, adding 1 gives index 0 of the next
  // month.
  const FloorDivResult moved = FloorDivMod(std::min(dayIndex, 29) + n, 30);
  const int newDay = thirtyFirst && moved.remainder == 29 ? 30 : moved.remainder;
  return AddMonths360(moved.quotient, Pack(DateIntYear(date), DateIntMonthIndex(date), newDay));
}

int Days360Between(TDateInt a, TDateInt b) {
  return (DateIntYear(a) - DateIntYear(b)) * 360 + (DateIntMonthIndex(a) - DateIntMonthIndex(b)) * 30 +
         (std::min(DateIntDayIndex(a), 29) - std::min(DateIntDayIndex(b), 29));
}

bool IsValid360Date(TDateInt date) { return DateIntDayIndex(date) <= 29 && DateIntMonthIndex(date) <= 11; }

}  // namespace kor
