#pragma once
// Day arithmetic on packed dates in the 30/360 convention: every month has 30
// days and a year 360; the 31st counts as the 30th.
#include "library/dates/KorDates.h"

namespace kor {

struct FloorDivResult {
  int quotient;   // rounded towards minus infinity
  int remainder;  // 0 .. divisor - 1
};
FloorDivResult FloorDivMod(int a, int divisor);

// Month index + n, carried into the year; the day stays as it is.
TDateInt AddMonths360(int n, TDateInt date);
// Moves by n days of 30/360 counting; a 31st that lands on the 30th stays a 31st.
TDateInt AddDays360(int n, TDateInt date);
// 30/360 days from b to a.
int Days360Between(TDateInt a, TDateInt b);
// Day index at most 29 and month index at most 11.
bool IsValid360Date(TDateInt date);

}  // namespace kor
