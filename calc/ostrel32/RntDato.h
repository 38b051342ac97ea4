#pragma once
// Packed dates and day-count bases: all date arithmetic of the interest engine.
//
// A packed date counts months from March, so the leap day is the last day of
// its "year" and a month step is a plain addition of 32:
//   value = (Y * 12 + M) * 32 + D
// Y = year index from the base year (January and February belong to the year
// before), M = month index from March (0 = March .. 11 = February), D = day - 1.
#include <cstdint>
#include <string>
#include <string_view>

#include "library/dates/KorDates.h"

namespace ostrel32 {

using TPackedDate = std::uint16_t;
using kor::TDateInt;

constexpr TPackedDate kNoDate = 0;
// Later than every real date; the engine uses it as "never".
constexpr TPackedDate kNeverDate = 65535;
// The year that year index 0 stands for: the two-digit-year pivot of the library.
constexpr int kBaseYear = 1980;

// Days per four years: the three day-count conventions.
enum TDayBasis : std::uint16_t {
  kBasis360 = 1440,     // every month 30 days
  kBasis365 = 1460,     // 365 days a year, 29 February not counted
  kBasisActual = 1461,  // actual days
};

struct TPackedParts {
  int y = 0;  // year index
  int m = 0;  // month index from March
  int d = 0;  // day index
};

TPackedParts SplitPackedDate(TPackedDate date);
// Packs parts back; a result outside the 16-bit range gives the never date,
// so stepping past the last representable month cannot wrap to an early date.
TPackedDate JoinPackedDate(int y, int m, int d);
// Continuous day count from 1 March of the base year on basis 1461; on basis
// 1460 the leap day and the following 1 March share a number.
int DayNumber(int y, int m, int d, int basis);
// The inverse of DayNumber on the actual calendar.
TPackedParts FromDayNumber(int n);
struct TMonthsAndDays {
  int months = 0;
  int days = 0;
};
TMonthsAndDays MonthsAndDaysBetween(TPackedDate a, TPackedDate b);
TPackedDate ClampDayToMonth(TPackedDate date);
TPackedDate StartOfMonth(TPackedDate date);
TPackedDate StartOfYear(TPackedDate date);
// Calendar year of a packed date (not the year index).
int CalendarYear(TPackedDate date);
// True when the calendar date lies in the packed range (1 March of the base
// year up to the last day of year index 170).
bool FitsPackedDate(TDateInt date);

// A date-arithmetic object with its day-count convention. Every engine class
// descends from it; the engine keeps a second one that counts interest days.
class TRntDato {
 public:
  TRntDato() { TRntDato::Reset(); }
  virtual ~TRntDato() = default;
  TRntDato(const TRntDato&) = default;
  TRntDato& operator=(const TRntDato&) = default;

  // Back to the 360-day basis; descendants add their own defaults.
  virtual void Reset();

  int Basis() const { return basis_; }
  void SetDayBasis(int daysPerYear, bool leap = false);

  // A date whose year is 0 (or which lies outside the packed range) gives 0.
  TPackedDate EncodeDate(TDateInt date) const;
  TDateInt DecodeDate(TPackedDate date) const;
  // Signed day count a - b under the basis.
  int DaysBetween(TPackedDate a, TPackedDate b) const;
  TPackedDate AddMonths(int n, TPackedDate date) const;
  // Always on the actual calendar, whatever the basis.
  TPackedDate AddDays(int n, TPackedDate date) const;
  // "DD.MM.YY" or "DD.MM.YYYY" text of the date; "" for no date.
  std::string FormatDate(TPackedDate date, std::string_view pattern) const;

 private:
  std::uint16_t basis_ = kBasis360;
};

}  // namespace ostrel32
