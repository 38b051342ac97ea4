#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "calc/ostrel32/tests/CalcTestSupport.h"

namespace ostrel32 {
namespace {

using testing::kWorkedExample;
using testing::Result;
using testing::Rows;

TEST(Course, WorkedExampleInEveryLayout) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput(kWorkedExample), 0);

  auto events = Rows(Result(calc, "FORLOP"));
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], "S;01.01.21;01.01.21;10.000,00;10.000,00;");
  EXPECT_EQ(events[1], "R;31.01.21;01.02.21;8,33;10.008,33;");
  EXPECT_EQ(events[2], "I;01.02.21;01.02.21;1.000,00;11.008,33;");
  // R rows from 01.02 to 01.12, the I rows, and the closing row.
  EXPECT_EQ(events.size(), 1u + 11 + 11 + 1);
  EXPECT_EQ(events.back().substr(0, 20), "A;31.12.21;31.12.21;");

  auto shortEvents = Rows(Result(calc, "forlop2"));
  EXPECT_EQ(shortEvents[1], "R;31.01.21;8,33;10.008,33;");

  auto years = Rows(Result(calc, "FORLOP3"));
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[0], "01.01.21;0,00;0,00;0,00;0,00;0,00;10.000,00");
  EXPECT_EQ(years[1], "31.12.21;11.000,00;0,00;155,61;11.000,00;155,61;21.155,61");

  auto monthsYears = Rows(Result(calc, "FORLOP4"));
  ASSERT_EQ(monthsYears.size(), 1u + 12 + 1);
  EXPECT_EQ(monthsYears[0], "S;01.01.21;0,00;0,00;0,00;0,00;0,00;10.000,00");
  EXPECT_EQ(monthsYears[2], "M;28.02.21;1.000,00;0,00;9,17;1.000,00;17,51;11.017,51");
  EXPECT_EQ(monthsYears[12].substr(0, 11), "M;31.12.21;");
  EXPECT_EQ(monthsYears[13], "Y;31.12.21;11.000,00;0,00;155,61;11.000,00;155,61;21.155,61");

  auto months = Rows(Result(calc, "FORLOP5"));
  ASSERT_EQ(months.size(), 13u);  // the opening row and twelve months
  EXPECT_EQ(months[0], "01.01.21;0,00;0,00;0,00;10000,00");
  EXPECT_EQ(months[1], "31.01.21;0,00;0,00;8,33;10008,33");
  EXPECT_EQ(months[12].substr(0, 9), "31.12.21;");
}

TEST(Course, OpeningRowsAndMonthLimits) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;STOPDTO=31.12.23;SPBELOP=100;INTRVAL=1;RENTE=2"), 0);
  // No opening balance: FORLOP3 has only year rows, FORLOP5 still its opening row.
  auto years = Rows(Result(calc, "FORLOP3"));
  ASSERT_EQ(years.size(), 3u);
  EXPECT_EQ(years[0].substr(0, 9), "31.12.21;");
  EXPECT_EQ(Rows(Result(calc, "FORLOP5"))[0], "01.01.21;0,00;0,00;0,00;0,00");

  auto countMonths = [](const std::vector<std::string>& rows) {
    return std::count_if(rows.begin(), rows.end(), [](const std::string& r) { return r.rfind("M;", 0) == 0; });
  };
  EXPECT_EQ(countMonths(Rows(Result(calc, "FORLOP6", 0))), 0);
  // Parameter 1: months up to the one that ends at the first 1 January.
  EXPECT_EQ(countMonths(Rows(Result(calc, "FORLOP6", 1))), 12);
  EXPECT_EQ(countMonths(Rows(Result(calc, "FORLOP6", 2))), 24);
  EXPECT_EQ(countMonths(Rows(Result(calc, "FORLOP4"))), 36);
}

TEST(Course, LineTextReplacesTheLetter) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;STOPDTO=28.02.21;BELOPTXT=Innskudd;SPBELOP=100;INTRVAL=1;"
                            "SPBELOP#1=-50;FRADTO=15.01.21"),
            0);
  auto rows = Rows(Result(calc, "FORLOP"));
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1], "Innskudd;01.01.21;01.01.21;100,00;100,00;");
  EXPECT_EQ(rows[2], "U;15.01.21;15.01.21;-50,00;50,00;");
  // No interest at all: the closing row's amount is 0.
  EXPECT_EQ(rows.back(), "A;28.02.21;28.02.21;0,00;150,00;");
}

TEST(Course, DecimalsFollowAntDesimal) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput(std::string(testing::kWorkedExample) + ";ANTDESIMAL=0"), 0);
  EXPECT_EQ(Rows(Result(calc, "FORLOP"))[1], "R;31.01.21;01.02.21;8;10.008;");
}

TEST(Course, RowsThatDoNotFitAreDroppedButShorterOnesStillTried) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput(kWorkedExample), 0);
  const std::string full = Result(calc, "FORLOP");
  const std::string first = Rows(full)[0] + "\n";

  const std::string second = Rows(full)[1] + "\n";
  ASSERT_LT(second.size(), first.size());

  // Room for the opening row only: text length + row length must stay below length - 1.
  EXPECT_EQ(Result(calc, "FORLOP", 0, first.size() + 2), first);
  // One less: the opening row is dropped, and the shorter interest row after it fits.
  EXPECT_EQ(Result(calc, "FORLOP", 0, first.size() + 1), second);

  char one[1] = {'x'};
  EXPECT_EQ(calc.GetResult("FORLOP", 0, one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  char none[1] = {'x'};
  EXPECT_EQ(calc.GetResult("FORLOP", 0, none, 0), 0);
  EXPECT_EQ(none[0], 'x');
}

TEST(Course, EveryBufferLengthKeepsExactlyTheRowsThatFit) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput(std::string(kWorkedExample) + ";BELOPTXT=X;SPBELOP#1=-5;INTRVAL=1;FRADTO=15.01.21"), 0);
  for (const char* name : {"FORLOP", "FORLOP2", "FORLOP3", "FORLOP4", "FORLOP5"}) {
    const auto rows = Rows(Result(calc, name));
    for (std::size_t length = 2; length < 400; length += 7) {
      std::string expected;
      for (const std::string& row : rows)
        if (expected.size() + row.size() + 1 < length - 1) expected += row + "\n";
      ASSERT_EQ(Result(calc, name, 0, length), expected) << name << " " << length;
    }
  }
}

// The first year end counts even when the balance is 0 there.
TEST(Course, FirstYearEndFigures) {
  const struct {
    const char* input;
    const char* balance;
    const char* deposits;
    const char* withdrawals;
    const char* net;
  } cases[] = {
      // Nothing yet on 01.01.21; monthly deposits from March.
      {"STARTDTO=01.11.20;STOPDTO=31.12.22;FRADTO=01.03.21;SPBELOP=1000;INTRVAL=1", "0", "0", "0", "0"},
      // Emptied by a withdrawal in December, filled again in June.
      {"STARTDTO=01.11.20;STOPDTO=31.12.22;INNGSALD=1000;FRADTO=01.12.20;SPBELOP=-1000;"
       "SPBELOP#1=500;FRADTO=01.06.21",
       "0", "0", "1000", "-1000"},
      // An ordinary first year end.
      {"STARTDTO=01.11.20;STOPDTO=31.12.22;INNGSALD=1000;FRADTO=01.12.20;SPBELOP=250", "1250", "250", "0", "250"},
  };
  for (const auto& c : cases) {
    TCalc calc;
    ASSERT_EQ(calc.ParseInput(c.input), 0) << c.input;
    EXPECT_EQ(Result(calc, "Saldo3112"), c.balance) << c.input;
    EXPECT_EQ(Result(calc, "Innsk3112"), c.deposits) << c.input;
    EXPECT_EQ(Result(calc, "Uttak3112"), c.withdrawals) << c.input;
    EXPECT_EQ(Result(calc, "InnUt3112"), c.net) << c.input;
    EXPECT_EQ(Result(calc, "Rnt3112"), "0") << c.input;
  }
}

// Investment events on a base of 0: no rate from it, the later events count.
TEST(Course, InvestmentOnAZeroBase) {
  const struct {
    const char* input;
    const char* balance;
    const char* interest;
  } cases[] = {
      // Event 0 without value: the first purchase meets a balance of 0.
      {"INVEST_DATO=01.01.21;INVEST_DATO=01.03.21;INVEST_KJOP=1000;INVEST_VERDI=1000;"
       "INVEST_DATO=01.07.21;INVEST_KURS=1,1",
       "1100", "100"},
      // A purchase without value or course keeps the course for the next event.
      {"INVEST_DATO=01.01.21;INVEST_VERDI=1000;INVEST_DATO=01.03.21;INVEST_KJOP=500;"
       "INVEST_DATO=01.07.21;INVEST_KURS=1,2",
       "1800", "300"},
      // A course of 0 at the start: the next course finds no base.
      {"INVEST_DATO=01.01.21;INVEST_DATO=01.07.21;INVEST_DATO=31.12.21;"
       "INVEST_KURS#0=0;INVEST_VERDI=1000;INVEST_KURS#1=1,1;INVEST_KURS#2=1,21",
       "1100", "100"},
      // Values without any purchase: nothing held, so no return.
      {"INVEST_DATO=01.01.21;INVEST_DATO=01.03.21;INVEST_VERDI=1000;INVEST_DATO=01.07.21;INVEST_VERDI=1100",
       "0", "0"},
  };
  for (const auto& c : cases) {
    TCalc calc;
    ASSERT_EQ(calc.ParseInput(c.input), 0) << c.input;
    int code = -1;
    for (const char* name : {"FORLOP", "FORLOP2", "FORLOP3", "FORLOP5"}) {
      std::string text = Result(calc, name, 0, 65535, &code);
      EXPECT_EQ(code, 0) << c.input << " " << name;
      for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(text.find("INF"), std::string::npos) << c.input << " " << name;
      EXPECT_EQ(text.find("NAN"), std::string::npos) << c.input << " " << name;
    }
    EXPECT_EQ(Result(calc, "SluttSaldo", 0, 65535, &code), c.balance) << c.input;
    EXPECT_EQ(code, 0) << c.input;
    EXPECT_EQ(Result(calc, "SluttRnt"), c.interest) << c.input;
  }
}

// An amount too large for the calculation stops it with 1009, however it is written.
TEST(Course, AmountsThatDoNotFit) {
  const std::string huge400 = "1" + std::string(400, '0');
  const std::string huge300 = "1" + std::string(300, '0');
  const std::string tiny = "0," + std::string(400, '0') + "1";
  const struct {
    std::string input;
    int code;
    const char* balance;
  } cases[] = {
      {"INNGSALD=" + huge300, kErrTooLarge, nullptr},
      {"INNGSALD=" + huge400, kErrTooLarge, nullptr},
      {"INNGSALD=-" + huge400, kErrTooLarge, nullptr},
      {"INNGSALD=" + huge400 + ",25", kErrTooLarge, nullptr},
      {"INNGSALD=000" + huge400 + " kr", kErrTooLarge, nullptr},
      {"FRADTO=01.02.21;SPBELOP=" + huge400, kErrTooLarge, nullptr},
      {"INNGSALD=" + std::string(400, '0') + "1000", 0, "1000"},
      {"INNGSALD=1000;SPBELOP=" + tiny, 0, "1000"},
  };
  for (const auto& c : cases) {
    TCalc calc;
    ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;" + c.input), 0) << c.input;
    int code = -1;
    const std::string balance = Result(calc, "SluttSaldo", 0, 65535, &code);
    EXPECT_EQ(code, c.code) << c.input;
    if (c.balance) {
      EXPECT_EQ(balance, c.balance) << c.input;
    }
  }
}

TEST(Course, SingleValues) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput(kWorkedExample), 0);
  EXPECT_EQ(Result(calc, "SluttSaldo"), "21156");
  EXPECT_EQ(Result(calc, "sluttinn"), "11000");
  EXPECT_EQ(Result(calc, "SluttUt"), "0");
  EXPECT_EQ(Result(calc, "SluttRnt"), "156");
  EXPECT_EQ(Result(calc, "Saldo3112"), "21156");
  EXPECT_EQ(Result(calc, "InnUt3112"), "11000");
  EXPECT_EQ(Result(calc, "12MNDTOTINN"), "21000");
  EXPECT_EQ(Result(calc, "12MNDINNSK"), "11000");
  EXPECT_EQ(Result(calc, "InnskBelop"), "1000");
  EXPECT_EQ(Result(calc, "VERSJON"), ProductVersionText());
  // The final step is taken on the day after the end date.
  EXPECT_EQ(Result(calc, "Sluttdato"), "01.01.2022");
  const std::string rate = Result(calc, "EFFRNT");
  EXPECT_EQ(rate.size(), 5u);  // "1,00x": three decimals
  EXPECT_EQ(rate.substr(0, 3), "1,0");
  EXPECT_EQ(Result(calc, "SluttSaldo", 0, 3), "21");
  EXPECT_EQ(Result(calc, "NoSuchName", 0, 3), "\x7F\x7F\x7F");  // nothing written

  // After a FORLOP3 course the single values use that calculation, which
  // records no end date.
  Result(calc, "FORLOP3");
  EXPECT_EQ(Result(calc, "SluttSaldo"), "21156");
  EXPECT_EQ(Result(calc, "Sluttdato"), "");
}

}  // namespace
}  // namespace ostrel32
