/*
 * Tests the packed integer dates of the kor library: packing and validity, reading digit texts
 * through a pivot-year window, formatting and reading by mask, converting to and from day serials,
 * and completing a partly typed entry against an injected clock. The pivot year and the clock are
 * process-wide state. Tests that change them either set them back, as with SetPivotYear(1980), or
 * scope them with ScopedFixedClock, so later tests see the defaults.
 */
#include "library/KorUtils.h"

#include <gtest/gtest.h>

using namespace kor;

namespace {
// Takes day, month and year in the order dates are written in these tests, and hands them to
// MakeDateInt in year, month, day order.
constexpr TDateInt D(int day, int month, int year) { return MakeDateInt(year, month, day); }
}  // namespace

TEST(KorDates, PacksYearMonthAndDayAndComparesAsIntegers) {
  // The year sits in the high bits, and month and day are each stored one less. So 31.12.2025
  // packs to 2025<<16 | 11<<8 | 30 = 132713246, and plain integer comparison orders dates.
  EXPECT_EQ(D(31, 12, 2025), (2025 << 16) | (11 << 8) | 30);
  EXPECT_LT(D(31, 12, 2024), D(1, 1, 2025));
  EXPECT_EQ(DateIntDay(D(5, 3, 2025)), 5);
  EXPECT_EQ(DateIntMonth(D(5, 3, 2025)), 3);
  // Without a call to SetPivotYear the pivot is 1980.
  EXPECT_EQ(PivotYear(), 1980);
}

TEST(KorDates, ValidityFollowsTheModFourRule) {
  EXPECT_TRUE(IsValidDateInt(D(29, 2, 2024)));
  // Leap years go by divisibility by four alone, so 29.2.2100 passes here.
  EXPECT_TRUE(IsValidDateInt(D(29, 2, 2100)));
  EXPECT_FALSE(IsValidDateInt(D(29, 2, 2025)));
  EXPECT_FALSE(IsValidDateInt(D(30, 2, 2024)));
  EXPECT_FALSE(IsValidDateInt(D(31, 4, 2024)));
  EXPECT_FALSE(IsValidDateInt(D(1, 13, 2024)));
  // Zero is the empty date and counts as valid.
  EXPECT_TRUE(IsValidDateInt(0));
  // DaysInMonth counts months from zero: 0 is January with 31 days, 10 is November with 30, and 12
  // is past the end and gives 0.
  EXPECT_EQ(DaysInMonth(0, 2025), 31);
  EXPECT_EQ(DaysInMonth(10, 2025), 30);
  EXPECT_EQ(DaysInMonth(12, 2025), 0);
}

// Digits are read as day, month and year, either separated by dots or blanks or run together as
// six digits. Empty or zero text gives 0. A two-digit year falls in the hundred years starting at
// the pivot 1980, so 80 reads as 1980, 79 as 2079 and 00 as 2000.
TEST(KorDates, TextToDateIntReadsDigitTextsIntoThePivotWindow) {
  struct Case {
    const char* text;
    TDateInt expected;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"000000", 0},
      {"311225", D(31, 12, 2025)},
      {"31.12.25", D(31, 12, 2025)},
      {"31 12 2025", D(31, 12, 2025)},
      {"31.12.2025", D(31, 12, 2025)},
      {"1.2.25", D(1, 2, 2025)},
      {"311299", D(31, 12, 1999)},
      {"010180", D(1, 1, 1980)},
      {"010179", D(1, 1, 2079)},
      {"010150", D(1, 1, 2050)},
      {"010185", D(1, 1, 1985)},
      {"010100", D(1, 1, 2000)},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToDateInt(c.text), c.expected) << '"' << c.text << '"';
  // The reader does not reject a zero day; it produces a date that IsValidDateInt refuses.
  EXPECT_FALSE(IsValidDateInt(TextToDateInt("001225")));
}

TEST(KorDates, ThePivotYearMovesTheCenturyWindow) {
  // With pivot 1950 the window runs from 1950 to 2049, so 49 reads as 2049 and 50 as 1950.
  SetPivotYear(1950);
  EXPECT_EQ(TextToDateInt("010149"), D(1, 1, 2049));
  EXPECT_EQ(TextToDateInt("010150"), D(1, 1, 1950));
  // Restores the default so that later tests read with pivot 1980.
  SetPivotYear(1980);
  EXPECT_EQ(YearInCentury(79, 1980), 2079);
  EXPECT_EQ(YearInCentury(80, 1980), 1980);
}

// Mask letters match in either case. YY and YYYY both give the four-digit year, Q gives the
// quarter after a leading Q, and other characters are copied as they are.
TEST(KorDates, FormatDateIntByMask) {
  const TDateInt date = D(5, 3, 2025);
  struct Case {
    const char* mask;
    const char* expected;
  } cases[] = {
      {"DD.MM.YY", "05.03.2025"},   {"D/M-YYYY", "5/3-2025"}, {"Q.YYYY", "Q1.2025"},
      {"dd.mm.yyyy", "05.03.2025"}, {"\x86\x86", "2025"},     {"YYYYMMDD", "20250305"},
      {"DdD", "005"},               {"kl. D", "kl. 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateInt(date, c.mask), c.expected) << c.mask;
  EXPECT_EQ(FormatDateInt(D(1, 12, 2025), "Q"), "Q4");
  // The empty date 0 formats as empty text, whatever the mask.
  EXPECT_EQ(FormatDateInt(0, "DD.MM.YYYY"), "");
}

TEST(KorDates, MaskedTexts) {
  // MaskPart takes the text's characters at the places the token occupies in the mask, and gives
  // empty text when the mask lacks the token.
  EXPECT_EQ(MaskPart("2025-12-31", "YYYY-MM-DD", "MM"), "12");
  EXPECT_EQ(MaskPart("2025-12-31", "YYYY-MM-DD", "hh"), "");
  EXPECT_EQ(MaskTextToDateInt("2025-12-31", "YYYY-MM-DD"), D(31, 12, 2025));
  EXPECT_EQ(MaskTextToDateInt("31.12.25", "DD.MM.YY"), D(31, 12, 2025));
  // A date needs a day, month and year, so YYYY-MM gives 0.
  EXPECT_EQ(MaskTextToDateInt("2025-12", "YYYY-MM"), 0);

  // Day serial 46022 is 31.12.2025, and the time of day is the fraction, so 18:00 adds 0.75. A
  // time alone gives just the fraction on day 0. A token in the mask that lies past the end of the
  // text is left out, a mask with no known token gives 0, and an impossible day such as 30
  // February throws.
  EXPECT_DOUBLE_EQ(MaskTextToDateTime("2025-12-31", "YYYY-MM-DD"), 46022);
  EXPECT_DOUBLE_EQ(MaskTextToDateTime("31.12.2025 18:00", "DD.MM.YYYY hh:mm"), 46022.75);
  EXPECT_DOUBLE_EQ(MaskTextToDateTime("06:00", "hh:nn"), 0.25);
  EXPECT_DOUBLE_EQ(MaskTextToDateTime("31.12.2025", "DD.MM.YYYY hh"), 46022);
  EXPECT_DOUBLE_EQ(MaskTextToDateTime("abc", "xyz"), 0);
  EXPECT_THROW(MaskTextToDateTime("2025-02-30", "YYYY-MM-DD"), EConvertError);
}

// Serial 0 is 30.12.1899, so 1.1.1900 is 2 and 1.3.1900 is 2 + 31 + 28 = 61.
TEST(KorDates, DateTimeConversionsCountFromTheLastDayOf1899) {
  EXPECT_DOUBLE_EQ(DateIntToDateTime(D(30, 12, 1899)), 0);
  EXPECT_DOUBLE_EQ(DateIntToDateTime(D(1, 1, 1900)), 2);
  EXPECT_DOUBLE_EQ(DateIntToDateTime(D(1, 3, 1900)), 61);  // 1900 is no leap year on the calendar
  // The empty date maps to serial 0, and serial 0 maps back to the empty date rather than to
  // 30.12.1899.
  EXPECT_DOUBLE_EQ(DateIntToDateTime(0), 0);
  // The fraction is dropped toward zero: 46022.99 is still 31.12.2025, and -1.25 becomes day -1,
  // which is 29.12.1899.
  EXPECT_EQ(DateTimeToDateInt(46022.99), D(31, 12, 2025));
  EXPECT_EQ(DateTimeToDateInt(-1.25), D(29, 12, 1899));
  EXPECT_EQ(DateTimeToDateInt(0), 0);
  // This conversion refuses 29.2.2100, even though IsValidDateInt accepts it.
  EXPECT_THROW(DateIntToDateTime(D(29, 2, 2100)), EConvertError);

  // Only YYYY-MM-DD is taken, optionally followed by a blank and hh:mm or hh:mm:ss. Other orders,
  // a T separator, out-of-range fields, empty text and a trailing blank all throw.
  EXPECT_DOUBLE_EQ(IsoTextToDateTime("2025-12-31"), 46022);
  EXPECT_DOUBLE_EQ(IsoTextToDateTime("2025-12-31 12:00"), 46022.5);
  EXPECT_DOUBLE_EQ(IsoTextToDateTime("2025-12-31 06:00:00"), 46022.25);
  for (const char* bad : {"31.12.2025", "2025-13-01", "2025-12-31 25:00", "2025-12-31T12:00", "", "2025-12-31 "})
    EXPECT_THROW(IsoTextToDateTime(bad), EConvertError) << bad;
}

TEST(KorDates, TodayComesFromTheInjectedClock) {
  // Fixes today at 20.3.2026, 14:30 for this scope, so NowDateTime is that day's serial plus
  // 14.5/24.
  ScopedFixedClock clock(2026, 3, 20, 14, 30);
  EXPECT_EQ(TodayDateInt(), D(20, 3, 2026));
  EXPECT_DOUBLE_EQ(NowDateTime(), DateIntToDateTime(D(20, 3, 2026)) + 14.5 / 24);
}

// Each case runs against its own fixed today. With pivot -1, on 10.5.2026 the entry 1.2.25 gives
// 2025 but 1.2.27 gives 1927. When lenient, missing parts come from today and move forward: 15..
// on 20.5 gives 15.6, and on 20.12 it gives 15.1.2027. Likewise 15 on 15.5 gives June, and 15.3 on
// 16.3 gives 2027. A mask of month and year gives day 1. When not lenient, the text must follow
// the mask.
TEST(KorDates, ParseDateEntryCompletesWhatTheUserTyped) {
  struct Case {
    CivilTime today;
    const char* entry;
    const char* mask;
    int pivot;
    bool lenient;
    TDateInt expected;
  } cases[] = {
      {{2026, 5, 10}, "1.2.25", "DD.MM.YYYY", -1, true, D(1, 2, 2025)},
      {{2026, 5, 10}, "1.2.27", "DD.MM.YYYY", -1, true, D(1, 2, 1927)},
      {{2026, 5, 10}, "31.4.2025", "DD.MM.YYYY", -1, true, 0},
      {{2026, 5, 20}, "15..", "DD.MM.YYYY", -1, true, D(15, 6, 2026)},
      {{2026, 12, 20}, "15..", "DD.MM.YYYY", -1, true, D(15, 1, 2027)},
      {{2026, 5, 10}, "15", "DD.MM.YYYY", -1, true, D(15, 5, 2026)},
      {{2026, 5, 15}, "15", "DD.MM.YYYY", -1, true, D(15, 6, 2026)},
      {{2026, 3, 15}, "1503", "DD.MM.YYYY", -1, true, D(15, 3, 2026)},
      {{2026, 3, 15}, "15.3", "DD.MM.YYYY", -1, true, D(15, 3, 2026)},
      {{2026, 3, 16}, "15.3", "DD.MM.YYYY", -1, true, D(15, 3, 2027)},
      {{2026, 5, 10}, "03.2026", "MM.YYYY", -1, true, D(1, 3, 2026)},
      {{2026, 5, 10}, "2026.03", "YYYY.MM", -1, true, D(1, 3, 2026)},
      {{2026, 5, 10}, "311225", "DDMMYY", -1, false, D(31, 12, 2025)},
      {{2026, 5, 10}, "20251231", "YYYYMMDD", -1, false, D(31, 12, 2025)},
      {{2026, 5, 10}, "25.12.31", "YY.MM.DD", -1, false, D(31, 12, 2025)},
      {{2026, 5, 10}, "311225", "DD.MM.YYYY", 2001, false, D(31, 12, 2025)},
      {{2026, 5, 10}, "010101", "DDMMYY", 2001, false, D(1, 1, 2001)},
      {{2026, 5, 10}, "010100", "DDMMYY", 2001, false, D(1, 1, 2100)},
      {{2026, 5, 10}, "010130", "DDMMYY", 30, false, D(1, 1, 1930)},
      {{2026, 5, 10}, "010120", "DDMMYY", 10, false, D(1, 1, 2020)},
      {{2026, 5, 10}, "1.2.25", "DD.MM.YYYY", -1, false, 0},
      {{2026, 5, 10}, "1.2.25", "", -1, true, 0},
      {{2026, 5, 10}, "01.02", "DD.MM", -1, false, D(1, 2, 2026)},
      {{2026, 5, 10}, "257.1.2025", "DD.MM.YYYY", -1, true, 0},
      {{2026, 5, 10}, "1.2.2025.9", "DD.MM.YYYY", -1, true, D(1, 2, 2025)},
  };
  for (const Case& c : cases) {
    ScopedFixedClock clock(c.today);
    EXPECT_EQ(ParseDateEntry(c.entry, c.mask, c.pivot, c.lenient), c.expected)
        << c.entry << " / " << c.mask << " on " << c.today.day << "." << c.today.month;
  }
}

// MinDateInt skips the empty date 0 and returns the other one. MonthName gives names for 1 to 12
// and empty text for any other number.
TEST(KorDates, MinDateIntAndMonthNames) {
  EXPECT_EQ(MinDateInt(0, D(1, 1, 2025)), D(1, 1, 2025));
  EXPECT_EQ(MinDateInt(D(1, 1, 2025), 0), D(1, 1, 2025));
  EXPECT_EQ(MinDateInt(D(2, 1, 2025), D(1, 1, 2025)), D(1, 1, 2025));
  EXPECT_EQ(MonthName(1), "Januar");
  EXPECT_EQ(MonthName(12), "Desember");
  EXPECT_EQ(MonthName(13), "");
}
