/*
 * Tests how TCalc::ParseInput reads "NAME=value" items, separated by semicolons or line breaks,
 * into the calculation's public fields: lines, rate tiers, dates, rates and investment events. A
 * row number after "#", or one set by INSKNR, picks the line or tier that the unnumbered items
 * after it fill, and that choice carries over between calls on the same object. An error latches
 * in the object: later input and GetResult return the same code and write nothing, and Reset keeps
 * it. Changing the input after a result clears CalcValid, so the next result is calculated again.
 */
#include <gtest/gtest.h>

#include "calc/ostrel32/tests/CalcTestSupport.h"
#include "library/text/Win1252.h"
#include "calc/ostrel32/tests/TestDates.h"

namespace ostrel32 {
namespace {

using testing::DateInt;
using testing::Packed;

TEST(Input, RowNumbersAddressLinesAndTiers) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("RENTE=1;SPBELOP#1=500;INTRVAL=1;RENTE=2,5"), 0);
  EXPECT_EQ(calc.lines[2].amount, 500);
  EXPECT_EQ(calc.lines[2].intervalMonths, 1);
  EXPECT_EQ(calc.lines[1].amount, 0);
  EXPECT_EQ(calc.lineCount, 2);
  EXPECT_EQ(calc.baseRate, 1);
  EXPECT_EQ(calc.tiers[1].rate, 1.5);  // 2.5 in total, 1 of it the base rate

  // Tiers store the rate above the ones beneath. Tier 2 is 2 - (1 + 1,5) = -0,5, raised to 0; tier
  // 3 is 6 - (1 + 1,5 + 0) = 3,5. GRENSE goes to the current tier, and GRENSE3 names tier 3
  // directly.
  ASSERT_EQ(calc.ParseInput("RENTE#2=2;GRENSE=50000;RENTE#3=6;GRENSE3=9"), 0);
  EXPECT_EQ(calc.tiers[2].rate, 0);  // below the tiers beneath it: at least 0
  EXPECT_EQ(calc.tiers[2].threshold, 50000);
  EXPECT_EQ(calc.tiers[3].rate, 3.5);
  EXPECT_EQ(calc.tiers[3].threshold, 9);
  EXPECT_EQ(calc.lineCount, 4);

  // INSKNR gives the line number itself, not counted from 0.
  ASSERT_EQ(calc.ParseInput("INSKNR=7;SPBELOP=70;VALDGR=3"), 0);
  EXPECT_EQ(calc.lines[7].amount, 70);
  EXPECT_EQ(calc.lines[7].valueDays, 3);
  EXPECT_EQ(calc.lineCount, 7);
}

TEST(Input, ValueForms) {
  TCalc calc;
  // Only a lowercase "d" marks days; with "D" the number is taken as months.
  ASSERT_EQ(calc.ParseInput("INTRVAL=14d"), 0);
  EXPECT_EQ(calc.lines[1].intervalDays, 14);
  EXPECT_EQ(calc.lines[1].intervalMonths, 0);
  ASSERT_EQ(calc.ParseInput("INTRVAL=14D"), 0);
  EXPECT_EQ(calc.lines[1].intervalDays, 0);
  EXPECT_EQ(calc.lines[1].intervalMonths, 14);

  ASSERT_EQ(calc.ParseInput("OVERHOPP=7,12"), 0);
  EXPECT_TRUE(calc.lines[1].skip[6]);
  EXPECT_TRUE(calc.lines[1].skip[11]);
  // A 0 ends the month list, so the 12 after it is not read.
  ASSERT_EQ(calc.ParseInput("OVERHOPP=7,0,12"), 0);
  EXPECT_TRUE(calc.lines[1].skip[6]);
  EXPECT_FALSE(calc.lines[1].skip[11]);
  ASSERT_EQ(calc.ParseInput("OVERHOPP=13,2;OVER2=4;OVER1=99"), 0);  // months outside 1-12 are passed over
  EXPECT_TRUE(calc.lines[1].skip[1]);
  EXPECT_TRUE(calc.lines[1].skip[3]);

  // Blanks before a value are dropped, text after a number ("x", " kr") is passed over, and either
  // a comma or a point works as the decimal mark.
  ASSERT_EQ(calc.ParseInput("BELOPTXT=  Fast trekk ;KAPITAL=3x;INNGSALD= -1234,5 kr;DBTRNT=7.25"), 0);
  EXPECT_EQ(calc.lines[1].text, "Fast trekk ");  // trailing blank kept
  EXPECT_EQ(calc.capitalInterval, 3);
  EXPECT_EQ(calc.openingBalance, -1234.5);
  EXPECT_EQ(calc.debitRate, 7.25);

  // Names ignore case and the blanks around them. A lone CR, a lone LF or an empty line separates
  // items just as ';' does. The divisor is taken after the '/', and "(6)" gives a day count of
  // 366.
  ASSERT_EQ(calc.ParseInput("  startdto = 15.03.2020\rRNTBROEK=365/360\n\nRNTDAGPRAAR=365(6)"), 0);
  EXPECT_EQ(calc.startDate, Packed(15, 3, 2020));
  EXPECT_EQ(calc.interestDivisor, 360);
  EXPECT_EQ(calc.interestDayCount, 366);
  ASSERT_EQ(calc.ParseInput("RNTDIV=365;BEREGN=saldo"), 0);
  EXPECT_EQ(calc.interestDivisor, 365);
  EXPECT_EQ(calc.tierBase, kTierBalance);
  // An unknown BEREGN value keeps the balance base. An unknown name is passed over, and RNTDIV=abc
  // gives 360, not the 365 set before.
  ASSERT_EQ(calc.ParseInput("BEREGN=3;UKJENT=1;RNTDIV=abc"), 0);
  EXPECT_EQ(calc.tierBase, kTierBalance);
  EXPECT_EQ(calc.interestDivisor, 360);

  // Items without "=" and rows beyond the 99 lines are passed over.
  ASSERT_EQ(calc.ParseInput("NOEQUALS;SPBELOP#150=5;RENTE#40=3;INNGRNT=12"), 0);
  EXPECT_EQ(calc.openingInterest, 12);
  EXPECT_EQ(calc.lineCount, 99);
}

TEST(Input, DateChecksDependOnOrder) {
  TCalc a;
  // The order check runs when FRADTO is read, so it only compares against a start date that has
  // already been read.
  EXPECT_EQ(a.ParseInput("STARTDTO=01.02.21;FRADTO=01.01.21"), kErrFromBeforeStart);
  TCalc b;
  EXPECT_EQ(b.ParseInput("FRADTO=01.01.21;STARTDTO=01.02.21"), 0);
  TCalc c;
  EXPECT_EQ(c.ParseInput("STARTDTO=01.02.21;FRADTO=;TILDTO="), 0);  // empty dates are open
  TCalc d;
  EXPECT_EQ(d.ParseInput("FRADTO=01.03.21;TILDTO=01.02.21"), kErrToBeforeFrom);
}

TEST(Input, ErrorsLatchAndStopTheReading) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"RENTE=100,01", kErrRateTooHigh}, {"FRADTO=31.04.21", kErrFromDate}, {"TILDTO=1.13.21", kErrToDate},
      {"STOPDTO=32.01.21", kErrStopDate}, {"STARTDTO=15.01.1975", kErrStartDate},
      {"INVEST_DATO=30.02.21", kErrInvestDate}, {"INVEST_DATO=01.01.21;RENTE=1", kErrNotInInvestment},
  };
  for (const Case& c : cases) {
    TCalc calc;
    EXPECT_EQ(calc.ParseInput(std::string(c.text) + ";INNGSALD=5"), c.code) << c.text;
    EXPECT_EQ(calc.openingBalance, 0) << "items after the bad one are not read";
    // With the error latched, nothing more is read.
    EXPECT_EQ(calc.ParseInput("INNGSALD=5"), c.code);
    EXPECT_EQ(calc.openingBalance, 0);
    char buffer[8] = "x";
    EXPECT_EQ(calc.GetResult("SluttSaldo", 0, buffer, sizeof buffer), c.code);
    EXPECT_STREQ(buffer, "x");
    calc.Reset();  // the defaults come back, the error stays
    EXPECT_EQ(calc.ErrorCode(), c.code);
  }
  TCalc ok;
  // 100 is the highest rate accepted; 100,01 fails.
  EXPECT_EQ(ok.ParseInput("RENTE=100"), 0);
}

TEST(Input, InvestmentEvents) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("INVEST_DATO=01.01.21;INVEST_VERDI=1000;INVEST_KURS=5;"
                            "INVEST_DATO=01.07.21;INVEST_VERDI=1100;"
                            "INVEST_DATO#2=31.12.21;INVEST_SALG=100;INVEST_VERDI=1050"),
            0);
  ASSERT_EQ(calc.events.size(), 3u);
  EXPECT_TRUE(calc.investmentMode);
  EXPECT_EQ(calc.events[0].course, 1);  // every INVEST_DATO resets it
  // The first event's value becomes the opening balance.
  EXPECT_EQ(calc.openingBalance, 1000);
  EXPECT_EQ(calc.events[1].date, Packed(1, 7, 2021));
  // A sale is stored as a negative purchase, and SluttUt reports it as a withdrawal of 100.
  EXPECT_EQ(calc.events[2].purchase, -100);
  EXPECT_EQ(testing::Result(calc, "SluttSaldo"), "1050");
  EXPECT_EQ(testing::Result(calc, "SluttUt"), "100");
}

TEST(Input, ErrorTexts) {
  // Written in UTF-8 as a reader sees them; the library answers in Windows-1252.
  const struct {
    int code;
    const char* utf8;
  } cases[] = {
      {1000, "For lite minne!"},
      {1001, "Startdato er ikke utfylt"},
      {1002, "Feil i \"fra dato\""},
      {1003, "Feil i \"til dato\""},
      {1004, "Feil i \"Beregn til\""},
      {1005, "Feil i \"Startdato\""},
      {1006, "Dato for innskudd/uttak kan ikke settes tidligere enn startdato"},
      {1007, "\"Til dato\" for innskudd/uttak kan ikke settes tidligere enn \"Fra dato\""},
      {1008, "Feil nr. 1008"},
      {1009, "Beregning avbrudt grunnet for store tall"},
      {1010, "Kan ikke angi b\u00E5de sparem\u00E5l og sparebel\u00F8p"},
      {1011, "Kan ikke beregne sparebel\u00F8p. Kan v\u00E6re utl\u00F8st av ulogisk m\u00E5nedsnummer angitt i overhopp"},
      {1012, "Sparem\u00E5let er for lavt. Sparebel\u00F8pet blir negativt"},
      {1013, "Ulogisk h\u00F8y rentesats"},
      {1014, "Ulogisk h\u00F8y avkastning"},
      {1015, "Feil nr. 1015"},
      {2000, "Feil nr. 2000"},
      {2001, "Beregningen finnes ikke lenger: h\u00E5ndtaket er ukjent eller allerede frigitt"},
      {2002, "Intern feil i beregningen"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorText(c.code), kor::Utf8ToWin1252(c.utf8)) << c.code;
  char buffer[10];
  // Ten bytes hold nine characters and the terminator, so the text is cut short.
  GetErrorText(1001, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Startdato");
}

TEST(Input, CalculationsFollowTheInputs) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;INNGSALD=1000"), 0);
  EXPECT_EQ(testing::Result(calc, "SluttSaldo"), "1000");
  EXPECT_TRUE(calc.CalcValid());
  ASSERT_EQ(calc.ParseInput("RENTE=10;RNTDAGPRAAR=360;RNTDIV=360;KAPITAL=13"), 0);
  // A year at 10 % on 360/360 gives 1000 · 1,1 = 1100, so the effective rate is exactly 10.
  EXPECT_FALSE(calc.CalcValid());
  EXPECT_EQ(testing::Result(calc, "SluttSaldo"), "1100");
  EXPECT_EQ(testing::Result(calc, "EFFRNT"), "10,000");
}

}  // namespace
}  // namespace ostrel32
