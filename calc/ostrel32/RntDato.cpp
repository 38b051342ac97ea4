/*
 * Implements the packed-date arithmetic declared in RntDato.h. Split and join move between a
 * packed value and its year, month and day indices; DayNumber and FromDayNumber move between those
 * indices and a continuous day count. TRntDato adds the day-count basis: DaysBetween counts 30-day
 * months on the 360 basis and day numbers otherwise, and AddMonths clamps the day only off that
 * basis. EncodeDate and DecodeDate translate to and from the library's TDateInt.
 */
#include "calc/ostrel32/RntDato.h"

#include "calc/ostrel32/CalcDates.h"

namespace ostrel32 {

namespace {

// Bit M set: the month with index M (from March) has 31 days.
constexpr int kLongMonthMask = 1717;
constexpr int kLastYearIndex = 170;

}  // namespace

TPackedParts SplitPackedDate(TPackedDate date) {
  // Each year index spans 12 * 32 = 384 values. For example, 16064 splits into year index 41,
  // month index 10 and day index 0.
  return {date / 384, (date % 384) / 32, date % 32};
}

TPackedDate JoinPackedDate(int y, int m, int d) {
  // The arithmetic is done in long so that a large month count cannot overflow int before the
  // range checks below.
  const long value = (static_cast<long>(y) * 12 + m) * 32 + d;
  if (value < 0) return kNoDate;
  if (value > kNeverDate) return kNeverDate;
  return static_cast<TPackedDate>(value);
}

int DayNumber(int y, int m, int d, int basis) {
  // (153 * m + 2) / 5 gives the days before month index m. Index 1 gives 31 and index 11 gives
  // 337, so 29 February of y = 3 gives 1095 + 337 + 28 = 1460.
  return (y / 4) * basis + (y % 4) * 365 + (153 * m + 2) / 5 + d;
}

TPackedParts FromDayNumber(int n) {
  const int q = n / 1461;
  // Within a cycle, y comes out as 4 only for r = 1460, which is the leap day.
  const int r = n % 1461;
  int y = r / 365;
  int e = r % 365;
  if (y == 4) {  // the leap day, last day of the four-year cycle
    y = 3;
    e += 365;
  }
  // For e = 365, (5 * 365 + 2) = 1827 gives month 1827 / 153 = 11 and day (1827 % 153) / 5 = 28,
  // which is 29 February.
  return {4 * q + y, (5 * e + 2) / 153, ((5 * e + 2) % 153) / 5};
}

TMonthsAndDays MonthsAndDaysBetween(TPackedDate a, TPackedDate b) {
  return {a / 32 - b / 32, a % 32 - b % 32};
}

TPackedDate ClampDayToMonth(TPackedDate date) {
  TPackedParts p = SplitPackedDate(date);
  // A day index of 27 or less is the 28th or earlier, and every month has that day.
  if (p.d <= 27) return date;
  if (p.m == 11) {
    // Year index 3 ends in February 1984, so y % 4 == 3 is a leap February.
    p.d = (p.y % 4 == 3) ? 28 : 27;
  } else if (p.d >= 30) {
    // Day index 28 or 29 (the 29th or 30th) exists in every month but February, so only 30 and
    // above need the mask.
    p.d = 29 + ((kLongMonthMask >> p.m) & 1);
  }
  return JoinPackedDate(p.y, p.m, p.d);
}

TPackedDate StartOfMonth(TPackedDate date) {
  return static_cast<TPackedDate>(date - date % 32);
}

int CalendarYear(TPackedDate date) {
  const TPackedParts p = SplitPackedDate(date);
  // Month indices 10 and 11 (January and February) give (m + 2) / 12 = 1, which moves them into
  // the next calendar year.
  return kBaseYear + p.y + (p.m + 2) / 12;
}

TPackedDate StartOfYear(TPackedDate date) {
  // 1 January is month index 10 of the year index before.
  return JoinPackedDate(CalendarYear(date) - kBaseYear - 1, 10, 0);
}

bool FitsPackedDate(TDateInt date) {
  const int year = date >> 16;
  const int month = (date >> 8) & 0xFF;
  const int k = month + 10;
  const int y = k / 12 + year - kBaseYear - 1;
  const int m = k % 12;
  // In year index 170, only month indices up to 7 pass. This keeps the last day of the range at
  // (2047 * 32) + 30 = 65534, below kNeverDate.
  return y >= 0 && (y < kLastYearIndex || (y == kLastYearIndex && m <= 7));
}

void TRntDato::Reset() { basis_ = kBasis360; }

void TRntDato::SetDayBasis(int daysPerYear, bool leap) {
  if (daysPerYear <= 360)
    basis_ = kBasis360;
  else
    basis_ = leap ? kBasisActual : kBasis365;
}

TPackedDate TRntDato::EncodeDate(TDateInt date) const {
  const int year = date >> 16;
  if (year == 0 || !FitsPackedDate(date)) return kNoDate;
  // By DecodeDate's (m + 2) % 12, the month field counts January as 0. Adding 10 makes March give
  // k = 12, which is month index 0.
  const int k = ((date >> 8) & 0xFF) + 10;
  return JoinPackedDate(k / 12 + year - kBaseYear - 1, k % 12, date & 0xFF);
}

TDateInt TRntDato::DecodeDate(TPackedDate date) const {
  if (date == kNoDate) return 0;
  const TPackedParts p = SplitPackedDate(date);
  const int j = p.m + 2;
  const int year = kBaseYear + p.y + j / 12;
  return (year << 16) | ((j % 12) << 8) | p.d;
}

int TRntDato::DaysBetween(TPackedDate a, TPackedDate b) const {
  if (basis_ == kBasis360) {
    const TMonthsAndDays md = MonthsAndDaysBetween(a, b);
    return 30 * md.months + md.days;
  }
  const TPackedParts pa = SplitPackedDate(a);
  const TPackedParts pb = SplitPackedDate(b);
  return DayNumber(pa.y, pa.m, pa.d, basis_) - DayNumber(pb.y, pb.m, pb.d, basis_);
}

TPackedDate TRntDato::AddMonths(int n, TPackedDate date) const {
  // Each month step adds 32. The check for >= kNeverDate keeps the never value from being reached
  // by stepping.
  const long value = static_cast<long>(date) + 32L * n;
  if (value < 0) return kNoDate;
  if (value >= kNeverDate) return kNeverDate;
  const TPackedDate result = static_cast<TPackedDate>(value);
  // On the 30-day basis the day stays: 31 January + 1 month is "31 February".
  return basis_ == kBasis360 ? result : ClampDayToMonth(result);
}

TPackedDate TRntDato::AddDays(int n, TPackedDate date) const {
  const TPackedParts p = SplitPackedDate(date);
  const long number = static_cast<long>(DayNumber(p.y, p.m, p.d, kBasisActual)) + n;
  if (number < 0) return kNoDate;
  // The limit is the day number of the start of year index 171, one past the packed range.
  if (number > DayNumber(kLastYearIndex + 1, 0, 0, kBasisActual)) return kNeverDate;
  const TPackedParts r = FromDayNumber(static_cast<int>(number));
  return JoinPackedDate(r.y, r.m, r.d);
}

std::string TRntDato::FormatDate(TPackedDate date, std::string_view pattern) const {
  return FormatDateInt(DecodeDate(date), pattern);
}

}  // namespace ostrel32
