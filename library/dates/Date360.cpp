/*
 * Does 30/360 day and month arithmetic on packed dates; Pack writes year<<16 | month index<<8 |
 * day index. Floor division makes negative offsets borrow from the month and year correctly.
 * AddDays360 moves inside a 30-day month and passes the month carry to AddMonthsWide.
 * Days360Between subtracts the same fields, reading day index 30 as 29.
 */
#include "library/dates/Date360.h"

#include <algorithm>
#include <cstdint>

namespace kor {
namespace {

// Wide enough that no day or month count overflows on the way.
struct WideDivResult {
  std::int64_t quotient, remainder;
};
// C++ division truncates toward zero, so when the remainder's sign differs from the divisor's, the
// quotient steps down and the remainder up. -1 divided by 12 gives quotient -1 and remainder 11.
WideDivResult WideFloorDivMod(std::int64_t a, std::int64_t divisor) {
  std::int64_t quotient = a / divisor, remainder = a % divisor;
  if (remainder != 0 && ((remainder < 0) != (divisor < 0))) {
    --quotient;
    remainder += divisor;
  }
  return {quotient, remainder};
}

TDateInt Pack(std::int64_t year, std::int64_t monthIndex, std::int64_t dayIndex) {
  return static_cast<TDateInt>((static_cast<std::uint32_t>(year) << 16) |
                               ((static_cast<std::uint32_t>(monthIndex) & 0xFF) << 8) |
                               (static_cast<std::uint32_t>(dayIndex) & 0xFF));
}

}  // namespace

FloorDivResult FloorDivMod(int a, int divisor) {
  const WideDivResult result = WideFloorDivMod(a, divisor);
  return {static_cast<int>(result.quotient), static_cast<int>(result.remainder)};
}

namespace {

TDateInt AddMonthsWide(std::int64_t n, TDateInt date) {
  const WideDivResult carry = WideFloorDivMod(DateIntMonthIndex(date) + n, 12);
  return Pack(DateIntYear(date) + carry.quotient, carry.remainder, DateIntDayIndex(date));
}

}  // namespace

TDateInt AddMonths360(int n, TDateInt date) { return AddMonthsWide(n, date); }

TDateInt AddDays360(int n, TDateInt date) {
  const int dayIndex = DateIntDayIndex(date);
  const bool thirtyFirst = dayIndex == 30;
  // The 31st (index 30) counts as index 29. Index 30 plus 1 gives 30, which is quotient 1 and
  // remainder 0: the 1st of the next month. Index 30 plus 30 gives 59, which is quotient 1 and
  // remainder 29, and so restores the 31st.
  const WideDivResult moved = WideFloorDivMod(std::min(dayIndex, 29) + static_cast<std::int64_t>(n), 30);
  const std::int64_t newDay = thirtyFirst && moved.remainder == 29 ? 30 : moved.remainder;
  return AddMonthsWide(moved.quotient, Pack(DateIntYear(date), DateIntMonthIndex(date), newDay));
}

int Days360Between(TDateInt a, TDateInt b) {
  return (DateIntYear(a) - DateIntYear(b)) * 360 + (DateIntMonthIndex(a) - DateIntMonthIndex(b)) * 30 +
         (std::min(DateIntDayIndex(a), 29) - std::min(DateIntDayIndex(b), 29));
}

bool IsValid360Date(TDateInt date) { return DateIntDayIndex(date) <= 29 && DateIntMonthIndex(date) <= 11; }

}  // namespace kor
