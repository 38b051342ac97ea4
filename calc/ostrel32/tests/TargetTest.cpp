#include <gtest/gtest.h>

#include <vector>

#include "calc/ostrel32/tests/CalcTestSupport.h"

namespace ostrel32 {
namespace {

using testing::Result;

// Records the amount of line 1 at every try of the search.
class Recorder : public TCalc {
 public:
  std::vector<double> tries;

 protected:
  void DoStart() override {
    TCalc::DoStart();
    tries.push_back(lines[1].amount);
  }
};

TEST(Target, ExpectedReturnBecomesAMonthlyRate) {
  TCalc calc;
  ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;AVKASTNING=12;KAPITAL=3;RNTDAGPRAAR=366;RENTE#1=4"), 0);
  Result(calc, "SluttSaldo");
  EXPECT_DOUBLE_EQ(calc.baseRate, 11.386551521499655);
  EXPECT_EQ(calc.capitalInterval, 1);
  EXPECT_EQ(calc.interestDayCount, 360);
  EXPECT_EQ(calc.tiers[1].rate, 0);

  TCalc five;
  ASSERT_EQ(five.ParseInput("STARTDTO=01.01.21;AVKASTNING=5;INNGSALD=1000"), 0);
  Result(five, "SluttSaldo");
  EXPECT_DOUBLE_EQ(five.baseRate, 4.888948540378024);
  EXPECT_EQ(Result(five, "SluttSaldo"), "1050");
  EXPECT_EQ(Result(five, "EFFRNT"), "5,000");

  for (const char* bad : {"AVKASTNING=1000", "AVKASTNING=-150"}) {
    TCalc c;
    ASSERT_EQ(c.ParseInput(std::string("STARTDTO=01.01.21;") + bad), 0);
    int code = 0;
    Result(c, "SluttSaldo", 0, 16, &code);
    EXPECT_EQ(code, kErrReturnTooHigh) << bad;
  }
}

TEST(Target, BisectionFindsTheMonthlyAmount) {
  Recorder calc;
  // Twelve monthly deposits without interest: 9 000 needs 750 a month.
  ASSERT_EQ(calc.ParseInput("STARTDTO=01.01.21;INTRVAL=1;SPAREMAAL=9000"), 0);
  EXPECT_EQ(Result(calc, "InnskBelop"), "750");
  ASSERT_GE(calc.tries.size(), 9u);
  EXPECT_EQ(std::vector<double>(calc.tries.begin(), calc.tries.begin() + 9),
            (std::vector<double>{5250, 2625, 1312, 656, 984, 820, 738, 779, 758}));
  EXPECT_EQ(calc.tries.back(), 750);
  EXPECT_EQ(Result(calc, "SluttSaldo"), "9000");
  // The course is that of the last try only.
  const auto rows = testing::Rows(Result(calc, "FORLOP"));
  EXPECT_EQ(rows[1], "I;01.01.21;01.01.21;750,00;750,00;");
}

// The amount proposed is the smallest whole amount that reaches the target:
// run as a given amount it ends within half a unit of the target or above,
// and one less ends short.
TEST(Target, TheProposedAmountIsTheSmallestThatReachesTheTarget) {
  const char* const cases[] = {
      // Eight years of monthly deposits from 25 000 towards 200 000.
      "STARTDTO=01.03.27;STOPDTO=01.03.35;INNGSALD=25000;INTRVAL=1;RENTE=2;SPAREMAAL=200000",
      "STARTDTO=01.03.27;STOPDTO=01.03.35;INNGSALD=25000;INTRVAL=1;RENTE=3,5;SPAREMAAL=200000",
      "STARTDTO=01.03.27;STOPDTO=01.03.35;INNGSALD=25000;INTRVAL=1;RENTE=5;SPAREMAAL=200000",
      "STARTDTO=01.01.21;STOPDTO=01.01.31;INNGSALD=1000;INTRVAL=3;RENTE=4;SPAREMAAL=123456",
      "STARTDTO=01.01.21;STOPDTO=01.01.26;INTRVAL=12;RENTE=1,5;SPAREMAAL=50000",
      // Lands on the target exactly: 750 a month.
      "STARTDTO=01.01.21;INTRVAL=1;SPAREMAAL=9000",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    TCalc solved;
    ASSERT_EQ(solved.ParseInput(text), 0);
    int code = -1;
    Result(solved, "SluttSaldo", 0, 65535, &code);
    ASSERT_EQ(code, 0);
    const double amount = solved.lines[1].amount;
    const double target = solved.target;
    ASSERT_GT(amount, 0);
    EXPECT_LE(Nearest(target - solved.Totals().balance), 0) << "amount " << amount;
    EXPECT_EQ(Result(solved, "InnskBelop"), std::to_string(static_cast<long>(amount)));

    // The same saving with the amount given: the same closing balance, and
    // one less falls short.
    std::string given = text;
    given.replace(given.find("SPAREMAAL="), std::string::npos, "SPBELOP=");
    for (double tried : {amount, amount - 1}) {
      TCalc calc;
      ASSERT_EQ(calc.ParseInput(given + std::to_string(static_cast<long>(tried))), 0);
      Result(calc, "SluttSaldo");
      if (tried == amount)
        EXPECT_DOUBLE_EQ(calc.Totals().balance, solved.Totals().balance);
      else
        EXPECT_GT(Nearest(target - calc.Totals().balance), 0) << "amount " << tried;
    }
  }
}

TEST(Target, Failures) {
  struct Case {
    const char* text;
    int code;
  } cases[] = {
      {"STARTDTO=01.01.21;INNGSALD=50000;INTRVAL=1;SPAREMAAL=9000", kErrTargetTooLow},
      {"STARTDTO=01.01.21;INTRVAL=1;OVERHOPP=1,2,3,4,5,6,7,8,9,10,11,12;SPAREMAAL=9000", kErrCannotSolve},
      {"STARTDTO=01.01.21;INTRVAL=1;SPBELOP=100;SPAREMAAL=9000", kErrAmountAndTarget},
  };
  for (const Case& c : cases) {
    TCalc calc;
    ASSERT_EQ(calc.ParseInput(c.text), 0);
    int code = 0;
    Result(calc, "SluttSaldo", 0, 16, &code);
    EXPECT_EQ(code, c.code) << c.text;
    if (c.code != kErrAmountAndTarget) {
      EXPECT_EQ(calc.lines[1].amount, 0);
    }
  }
}

}  // namespace
}  // namespace ostrel32
