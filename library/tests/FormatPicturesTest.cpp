/*
 * Checks the picture formatters for numbers and date-times and the two text readers. With no
 * settings passed, numbers are written with a comma decimal mark and a point between thousands,
 * and FormatDateTimePicture writes the day and month names the cases list. Each test is a table of
 * picture, value and expected text run in a loop, so a failing case prints its picture.
 */
#include <gtest/gtest.h>

#include "library/dates/Clock.h"
#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"

using namespace kor;

namespace {

struct NumberCase {
  const char* picture;
  double value;
  const char* expected;
};

TEST(FormatNumberPicture, PictureElements) {
  const NumberCase cases[] = {
      {"0,00", 1234.5, "1.235"},  // a comma asks for thousands, no point means no decimals
      {"0.00", 1234.5, "1234,50"},
      {"#,##0.00", 1234567.891, "1.234.567,89"},
      {"#,##0.00", -1234.5, "-1.234,50"},
      {"0.##", 5, "5"},
      {"0.##", 5.1, "5,1"},
      {"0.##", 5.125, "5,13"},  // half away from zero
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"000", 7, "007"},
      {"#", 0, ""},
      {"0", 12345, "12345"},  // digits the picture has no room for still come out
      {"'kr' 0.00", 3.5, "kr 3,50"},
      {"\"NOK\" #,##0", 12000, "NOK 12.000"},
      {"0.00;(0.00)", -4.25, "(4,25)"},
      {"0.00;(0.00);'null'", 0, "null"},
      {"0.00;;'null'", 0.001, "null"},  // rounds to zero in the first section
      {"0;0", -3, "3"},                 // the negative section writes its own sign
      {"0.00E+00", 1234.5, "1,23E+03"},
      {"0.0E-0", 0.00012, "1,2E-4"},
      {"0.00", 2.675, "2,68"},  // the decimal text a user sees, not its binary neighbour
      {"0", -0.4, "0"},
  };
  // Sections split by ; serve positive, negative and zero values; 0.00E+00 writes 1234.5 as 1,23
  // times ten to the 3, and -0.4 under picture 0 rounds to 0 and gets no minus sign.
  for (const NumberCase& c : cases)
    EXPECT_EQ(FormatNumberPicture(c.picture, c.value), c.expected) << c.picture << " " << c.value;
}

TEST(FormatNumberPicture, DecimalSeparatorIsPassedIn) {
  TFormatSettings settings = NorwegianFormatSettings();
  settings.DecimalSeparator = '.';
  settings.ThousandSeparator = ' ';
  // Both separators come from the settings argument: a space between thousands and a point for
  // decimals.
  EXPECT_EQ(FormatNumberPicture("#,##0.00", 1234.5, settings), "1 234.50");
  // The shared record is untouched.
  EXPECT_EQ(FormatNumberPicture("0.00", 1.5), "1,50");
}

TEST(FormatDateTimePicture, PictureElements) {
  const TDateTime value = EncodeDateTime(2024, 12, 24, 14, 30, 5, 7);  // a Tuesday
  const TDateTime morning = EncodeDateTime(2024, 3, 1, 9, 4, 0);       // a Friday
  struct Case {
    const char* picture;
    TDateTime value;
    const char* expected;
  };
  const Case cases[] = {
      {"dd.mm.yyyy", value, "24.12.2024"},
      {"d.m.yy", morning, "1.3.24"},
      {"ddd dddd", value, "tir tirsdag"},
      {"mmm mmmm", value, "des desember"},
      {"ddddd", value, "24.12.2024"},
      {"dddddd", value, "24. desember 2024"},
      {"hh:mm", value, "14:30"},  // minutes right after an hour
      {"h:nn:ss.zzz", morning + 0.0, "9:04:00.000"},
      {"hh:nn:ss.zzz", value, "14:30:05.007"},
      {"t / tt", value, "14:30 . 14:30:05"},
      {"c", value, "24.12.2024 14:30:05"},
      {"h am/pm", value, "2 pm"},
      {"h AM/PM", morning, "9 AM"},
      {"h a/p", value, "2 p"},
      {"hh ampm", morning, "09 AM"},
      {"'kl.' hh", value, "kl. 14"},
      {"\"dd\" dd", value, "dd 24"},
      {"DD.MM.YYYY", value, "24.12.2024"},
      {"dddd d. mmmm", EncodeDateTime(2024, 6, 30), "s\xF8ndag 30. juni"},
      {"ddd", EncodeDateTime(2024, 6, 29), "l\xF8r"},
  };
  // mm right after an hour means minutes, otherwise month, and nn always means minutes; ddddd and
  // dddddd are the short and long date, t and tt the short and long time, and c is date with time;
  // / is written as the date separator, a point here; the am/pm forms give a 12-hour clock, so 14
  // becomes 2; text in quotes or apostrophes is copied as it is.
  for (const Case& c : cases) EXPECT_EQ(FormatDateTimePicture(c.picture, c.value), c.expected) << c.picture;
}

TEST(TryTextToNumber, ReadsOnlyWholeNumbers) {
  double v = 0;
  // Blanks around the number are allowed; the decimal mark must be the one passed in, and
  // thousands separators, units, empty text or a lone sign all fail.
  EXPECT_TRUE(TryTextToNumber(" 1234,5 ", ',', v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(TryTextToNumber("-1.5e3", '.', v));
  EXPECT_DOUBLE_EQ(v, -1500);
  EXPECT_FALSE(TryTextToNumber("1.234,5", ',', v));
  EXPECT_FALSE(TryTextToNumber("1234,5", '.', v));
  EXPECT_FALSE(TryTextToNumber("12 kr", ',', v));
  EXPECT_FALSE(TryTextToNumber("", ',', v));
  EXPECT_FALSE(TryTextToNumber("-", ',', v));
}

TEST(TryTextToDateTime, DateAndTimeForms) {
  // The fixed clock supplies the year for 3.4, which gives none; a time on its own is encoded on
  // 30.12.1899.
  ScopedFixedClock clock(2024, 5, 17, 12, 0, 0);
  struct Case {
    const char* text;
    TDateTime expected;
  };
  const Case cases[] = {
      {"24.12.2024", EncodeDateTime(2024, 12, 24)},
      {"24.12.2024 14:30", EncodeDateTime(2024, 12, 24, 14, 30)},
      {"1.2.24 7:05:09", EncodeDateTime(2024, 2, 1, 7, 5, 9)},
      {"3.4", EncodeDateTime(2024, 4, 3)},  // this year
      {"14:30", EncodeDateTime(1899, 12, 30, 14, 30)},
      {"2:15 PM", EncodeDateTime(1899, 12, 30, 14, 15)},
  };
  for (const Case& c : cases) {
    TDateTime v = 0;
    ASSERT_TRUE(TryTextToDateTime(c.text, v)) << c.text;
    EXPECT_NEAR(v, c.expected, 1e-9) << c.text;
  }
  // Rejected: empty text, a word, an impossible date, words after the time, hour 25, a lone number
  // and a year-first date.
  for (const char* bad : {"", "Oslo", "31.02.2024", "24.12.2024 kl", "25:00", "12", "2024-12-24"}) {
    TDateTime v = 0;
    EXPECT_FALSE(TryTextToDateTime(bad, v)) << bad;
  }
  // The default text is day, month, four-digit year and then hours, minutes and seconds, each
  // padded with a leading zero.
  EXPECT_EQ(DateTimeToDefaultText(EncodeDateTime(2024, 12, 24, 9, 5, 0)), "24.12.2024 09:05:00");
}

}  // namespace
