/*
 * Tests the packed-date arithmetic of TRntDato. They check that encoding and decoding agree on
 * every real day from 1980 to 2150, and that the range ends give "no date" or "never". They also
 * check that month steps clamp the day only on calendar bases, that day differences follow the
 * basis while day steps ignore it, and that dates format to the run lengths of their pattern.
 */
#include <gtest/gtest.h>

#include "calc/ostrel32/CalcDates.h"
#include "calc/ostrel32/RntDato.h"
#include "calc/ostrel32/tests/TestDates.h"

namespace ostrel32 {
namespace {

using testing::DateInt;
using testing::Packed;

// Only the two listed bases change the day setting; any other value, kBasis360 included, keeps
// what a default TRntDato has.
TRntDato WithBasis(int basis) {
  TRntDato r;
  if (basis == kBasis365) r.SetDayBasis(365, false);
  if (basis == kBasisActual) r.SetDayBasis(365, true);
  return r;
}

TEST(RntDato, EncodeAndDecodeAgreeOnEveryDayOfTheRange) {
  TRntDato r;
  for (int year = 1980; year <= 2150; ++year)
    for (int month = 1; month <= 12; ++month)
      for (int day = 1; day <= 31; ++day) {
        // Leap years here follow the every-fourth-year rule only, so days like 31 April never
        // reach the encoder.
        const int last = month == 2 ? (year % 4 == 0 ? 29 : 28)
                         : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
        if (day > last) continue;
        const TDateInt d = DateInt(day, month, year);
        // 1 March 1980 is skipped because it would pack to 0 (2 March packs to 1), and 0 decodes
        // to 0 rather than back to that date.
        if (!FitsPackedDate(d) || (year == 1980 && month == 3 && day == 1)) continue;
        const TPackedDate p = r.EncodeDate(d);
        ASSERT_NE(p, kNoDate);
        ASSERT_EQ(r.DecodeDate(p), d) << day << "." << month << "." << year;
        // Day numbers are a continuous count on the actual calendar.
        const TPackedParts parts = SplitPackedDate(p);
        // Rebuilding the packed value from its actual-basis day number shows the packing leaves no
        // gaps between days.
        const TPackedParts back = FromDayNumber(DayNumber(parts.y, parts.m, parts.d, kBasisActual));
        ASSERT_EQ(JoinPackedDate(back.y, back.m, back.d), p);
      }
}

TEST(RntDato, RangeAndSpecialValues) {
  TRntDato r;
  EXPECT_EQ(r.DecodeDate(0), 0);  // not 1 March 1980
  EXPECT_EQ(r.EncodeDate(0), kNoDate);
  EXPECT_EQ(Packed(2, 3, 1980), 1);
  // The packed range runs from 1 March 1980 up to 31 October 2150, which packs to 65534.
  EXPECT_FALSE(FitsPackedDate(DateInt(29, 2, 1980)));
  EXPECT_TRUE(FitsPackedDate(DateInt(31, 10, 2150)));
  EXPECT_FALSE(FitsPackedDate(DateInt(1, 11, 2150)));
  EXPECT_EQ(r.EncodeDate(DateInt(1, 1, 1975)), kNoDate);
  EXPECT_EQ(Packed(31, 10, 2150), 65534);
  // Steps past the last representable date give "never", never a wrapped date.
  EXPECT_EQ(r.AddMonths(1, Packed(15, 10, 2150)), kNeverDate);
  EXPECT_EQ(r.AddDays(1, Packed(31, 10, 2150)), kNeverDate);
  EXPECT_EQ(r.AddMonths(12, kNeverDate), kNeverDate);
}

// Going from 31 January to February clamps to 29 or 28 on the actual and 365 bases. On the 360
// basis the raw day part stays at 30, that is day 31 of month part 1.
TEST(RntDato, MonthStepsClampOnCalendarBasesOnly) {
  struct Case {
    int basis;
    TPackedDate from;
    int months;
    TDateInt expected;
  } cases[] = {
      {kBasisActual, Packed(31, 1, 2024), 1, DateInt(29, 2, 2024)},
      {kBasis365, Packed(31, 1, 2024), 1, DateInt(29, 2, 2024)},
      {kBasisActual, Packed(31, 1, 2023), 1, DateInt(28, 2, 2023)},
      {kBasisActual, Packed(31, 3, 2023), 1, DateInt(30, 4, 2023)},
      {kBasisActual, Packed(31, 1, 2023), 2, DateInt(31, 3, 2023)},
      {kBasisActual, Packed(30, 4, 2023), -1, DateInt(30, 3, 2023)},
      {kBasisActual, Packed(31, 12, 2023), 12, DateInt(31, 12, 2024)},
      // On the 30-day basis the day stays: "31 February".
      {kBasis360, Packed(31, 1, 2024), 1, (2024 << 16) | (1 << 8) | 30},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WithBasis(c.basis).DecodeDate(WithBasis(c.basis).AddMonths(c.months, c.from)), c.expected)
        << c.basis << " " << c.months;
}

// DaysBetween(a, b) counts from b up to a, so a later a is positive. From 28 to 1 March 2024, the
// 360 basis gives 3 because February counts 30 days, the 365 basis gives 1 by skipping 29
// February, and the actual basis gives 2.
TEST(RntDato, DaysBetweenFollowsTheBasis) {
  struct Case {
    TPackedDate a, b;
    int days360, days365, daysActual;
  } cases[] = {
      {Packed(1, 3, 2024), Packed(28, 2, 2024), 3, 1, 2},
      {Packed(1, 3, 2023), Packed(28, 2, 2023), 3, 1, 1},
      {Packed(1, 3, 2021), Packed(31, 1, 2021), 30, 29, 29},
      {Packed(1, 4, 2021), Packed(1, 3, 2021), 30, 31, 31},
      {Packed(1, 1, 2025), Packed(1, 1, 2024), 360, 365, 366},
      {Packed(1, 2, 2021), Packed(31, 1, 2021), 0, 1, 1},  // the 31st to the 1st counts nothing on 360
      {Packed(1, 1, 2021), Packed(1, 7, 2021), -180, -181, -181},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithBasis(kBasis360).DaysBetween(c.a, c.b), c.days360);
    EXPECT_EQ(WithBasis(kBasis365).DaysBetween(c.a, c.b), c.days365);
    EXPECT_EQ(WithBasis(kBasisActual).DaysBetween(c.a, c.b), c.daysActual);
  }
}

// On the 360 basis too, AddDays walks real days, so 366 days from 1 January 2024 crosses the leap
// day and lands on 1 January 2025.
TEST(RntDato, DayStepsIgnoreTheBasis) {
  const TRntDato r360 = WithBasis(kBasis360);
  EXPECT_EQ(r360.DecodeDate(r360.AddDays(1, Packed(28, 2, 2024))), DateInt(29, 2, 2024));
  EXPECT_EQ(r360.DecodeDate(r360.AddDays(1, Packed(29, 2, 2024))), DateInt(1, 3, 2024));
  EXPECT_EQ(r360.DecodeDate(r360.AddDays(-1, Packed(1, 1, 2021))), DateInt(31, 12, 2020));
  EXPECT_EQ(r360.DecodeDate(r360.AddDays(366, Packed(1, 1, 2024))), DateInt(1, 1, 2025));
}

TEST(RntDato, MonthAndYearStarts) {
  TRntDato r;
  EXPECT_EQ(r.DecodeDate(StartOfYear(Packed(15, 2, 2021))), DateInt(1, 1, 2021));
  EXPECT_EQ(r.DecodeDate(StartOfYear(Packed(15, 3, 2021))), DateInt(1, 1, 2021));
  EXPECT_EQ(r.DecodeDate(StartOfMonth(Packed(15, 2, 2021))), DateInt(1, 2, 2021));
  EXPECT_EQ(CalendarYear(Packed(15, 2, 2021)), 2021);
  // The year part of a split packed date is an offset, 40 here, while CalendarYear gives the real
  // year.
  EXPECT_EQ(SplitPackedDate(Packed(15, 2, 2021)).y, 40);
}

// DD pads the day to two digits while d does not, YY gives two year digits and YYYY four, a letter
// like Q is copied as it stands, and kNoDate formats as empty text.
TEST(RntDato, DateTextWritesEachPartToItsRunLength) {
  TRntDato r;
  EXPECT_EQ(r.FormatDate(Packed(31, 12, 2025), "DD.MM.YY"), "31.12.25");
  EXPECT_EQ(r.FormatDate(Packed(5, 3, 2025), "DD.MM.YYYY"), "05.03.2025");
  EXPECT_EQ(r.FormatDate(Packed(5, 3, 2025), "d/m-y"), "5/3-25");
  EXPECT_EQ(r.FormatDate(Packed(15, 3, 2025), "D.M"), "15.3");
  EXPECT_EQ(r.FormatDate(kNoDate, "DD.MM.YY"), "");
  EXPECT_EQ(FormatDateInt(DateInt(5, 3, 2025), "\x86\x86\x86\x86-MM"), "2025-03");
  EXPECT_EQ(FormatDateInt(DateInt(5, 3, 2025), "Q.YYYY"), "Q.2025");
}

}  // namespace
}  // namespace ostrel32
