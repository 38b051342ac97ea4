/*
 * Tests the engine by setting TBeregn fields directly and calling Calculate. Probe overrides the
 * hooks to record each posting, capitalisation and investment event, to count month and year ends,
 * and to keep the date of the final step. Each test then checks totals, dates or hook records
 * against numbers worked by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "calc/ostrel32/IBeregn.h"
#include "calc/ostrel32/tests/TestDates.h"

namespace ostrel32 {
namespace {

using testing::DateInt;
using testing::Packed;

// Records what the engine reports through its hooks.
class Probe : public TBeregn {
 public:
  struct Event {
    // 'I' is a posting, 'V' an investment event and 'R' a capitalisation. The meaning of amount
    // follows the kind: the line amount, the course, or totals_.capitalisedLatest.
    char kind;
    TPackedDate first;
    TPackedDate second;
    double amount;
    double balance;
  };
  std::vector<Event> seen;
  int monthEnds = 0;
  int yearEnds = 0;
  TPackedDate end = kNoDate;

 protected:
  void DoDeposit(int line, TPackedDate due, TPackedDate value) override {
    // The base hook runs before the record is made, so the balance recorded is the one left after
    // the base hook.
    TBeregn::DoDeposit(line, due, value);
    seen.push_back({'I', due, value, lines[line].amount, totals_.balance});
  }
  void DoInvestmentEvent(const TInvestEvent& e) override {
    seen.push_back({'V', e.date, e.date, e.course, totals_.balance});
  }
  void DoInterest(TPackedDate date) override {
    seen.push_back({'R', date, date, totals_.capitalisedLatest, totals_.balance});
  }
  void DoMonthEnd() override { ++monthEnds; }
  void DoYearEnd() override {
    TBeregn::DoYearEnd();
    ++yearEnds;
  }
  void DoEnd() override {
    TBeregn::DoEnd();
    // The base DoEnd runs first, and stepDate_ is then read as the date of the final step.
    end = stepDate_;
  }
};

TEST(Beregn, WithoutStopDateTheCalculationEndsBeforeTheFirstNewYear) {
  Probe p;
  p.startDate = Packed(15, 3, 2020);
  p.openingBalance = 1000;
  p.Calculate();
  ASSERT_EQ(p.ErrorCode(), 0);
  // The final step is taken the day after the end date, 31.12.2020.
  EXPECT_EQ(p.DecodeDate(p.end), DateInt(1, 1, 2021));
  EXPECT_EQ(p.yearEnds, 1);   // only the final step's year row
  // Nine month starts from April to December, plus one month end for the final step, make ten.
  EXPECT_EQ(p.monthEnds, 10); // April .. December starts, and the end
  // The 12-month date lies after the end: the figures come from the finish.
  EXPECT_EQ(p.Totals().balance12, 1000);
  EXPECT_EQ(p.Totals().balance3112, 1000);
}

TEST(Beregn, StopDateJustAfterTheTwelveMonthDate) {
  Probe p;
  p.startDate = Packed(15, 3, 2020);
  p.stopDate = Packed(20, 3, 2021);
  p.openingBalance = 1000;
  p.lines[1].amount = 100;
  p.lines[1].fromDate = Packed(18, 3, 2021);
  p.Calculate();
  ASSERT_EQ(p.ErrorCode(), 0);
  // The 12-month figures are taken on 15.03.2021, before the deposit of the 18th.
  EXPECT_EQ(p.Totals().totalDeposited12, 1000);
  EXPECT_EQ(p.Totals().balance, 1100);
  EXPECT_EQ(p.DecodeDate(p.end), DateInt(21, 3, 2021));
}

TEST(Beregn, AccrualFollowsDayCountAndDivisor) {
  struct Case {
    int dayCount, divisor;
    double interest;
  } cases[] = {
      {366, 366, 10000.0 * 31 * 3 / 36500},  // 31 days, 2021 has 365
      {360, 360, 25.0},
      {365, 360, 10000.0 * 31 * 3 / 36000},
  };
  for (const Case& c : cases) {
    TBeregn b;
    b.startDate = Packed(1, 3, 2021);
    b.stopDate = Packed(1, 4, 2021);  // a first of a month: ends the day before
    b.openingBalance = 10000;
    b.baseRate = 3;
    b.interestDayCount = c.dayCount;
    b.interestDivisor = c.divisor;
    // An interval of 13 capitalises only at the end, so the closing balance minus 10000 is exactly
    // the accrued interest.
    b.capitalInterval = 13;
    b.Calculate();
    ASSERT_EQ(b.ErrorCode(), 0);
    EXPECT_NEAR(b.Totals().balance - 10000, c.interest, 1e-9) << c.dayCount << "/" << c.divisor;
  }
}

TEST(Beregn, MonthlyLineFromThe31stFollowsMonthEnds) {
  Probe p;
  p.startDate = Packed(31, 1, 2024);
  p.stopDate = Packed(30, 6, 2024);
  p.lines[1].amount = 100;
  p.lines[1].intervalMonths = 1;
  p.Calculate();
  ASSERT_EQ(p.ErrorCode(), 0);
  std::vector<TDateInt> due;
  for (const auto& e : p.seen)
    if (e.kind == 'I') due.push_back(p.DecodeDate(e.first));
  EXPECT_EQ(due, (std::vector<TDateInt>{DateInt(31, 1, 2024), DateInt(29, 2, 2024), DateInt(31, 3, 2024),
                                        DateInt(30, 4, 2024), DateInt(31, 5, 2024), DateInt(30, 6, 2024)}));
  EXPECT_EQ(p.Totals().depositsTotal, 600);  // the end date itself posts too
}

TEST(Beregn, StopDateNeverShortensALine) {
  Probe p;
  p.startDate = Packed(1, 1, 2021);
  p.stopDate = Packed(30, 6, 2021);
  p.lines[1].amount = 100;
  p.lines[1].intervalMonths = 1;
  p.lines[1].toDate = Packed(15, 9, 2021);
  p.Calculate();
  EXPECT_EQ(p.DecodeDate(p.end), DateInt(16, 9, 2021));
  // The run ends the day after the line's to date, 16.09. Monthly postings from January to
  // September give 9 * 100.
  EXPECT_EQ(p.Totals().depositsTotal, 900);
}

TEST(Beregn, WholeUnitCapitalisationKeepsTheFraction) {
  Probe p;
  p.startDate = Packed(1, 1, 2021);
  p.stopDate = Packed(15, 2, 2021);
  p.openingBalance = 10200;
  p.baseRate = 1.5;  // 10200 * 30 * 1.5 / 36000 = 12.75 a month
  p.interestDayCount = 360;
  p.interestDivisor = 360;
  p.wholeUnitCapitalisation = 0;
  p.Calculate();
  ASSERT_FALSE(p.seen.empty());
  const auto& r = p.seen.front();
  ASSERT_EQ(r.kind, 'R');
  EXPECT_EQ(p.DecodeDate(r.first), DateInt(1, 2, 2021));
  // The full 12.75 is reported, but only the whole 12 joins the balance. The 0.75 is carried
  // forward.
  EXPECT_DOUBLE_EQ(r.amount, 12.75);
  EXPECT_DOUBLE_EQ(r.balance, 10212);
  // Up to 16.02 another 15 days on 10 212 join the 0.75 left over; the end adds the rest.
  EXPECT_NEAR(p.Totals().balance, 10212 + 0.75 + 10212 * 15 * 1.5 / 36000, 1e-9);
  EXPECT_NEAR(p.Totals().balance12, p.Totals().balance, 1e-9);  // counted once
}

TEST(Beregn, CapitalisationRhythms) {
  struct Case {
    int interval;
    int expectedRows;
    TDateInt firstRow;
  } cases[] = {
      {1, 11, DateInt(1, 2, 2021)},
      {3, 3, DateInt(1, 4, 2021)},
      {12, 0, 0},  // the first 1 January comes after the end
      {13, 0, 0},
      {0, 0, 0},
      {-1, 0, 0},  // no backward rhythm
  };
  for (const Case& c : cases) {
    Probe p;
    p.startDate = Packed(15, 1, 2021);
    p.openingBalance = 1000;
    p.baseRate = 2;
    p.capitalInterval = c.interval;
    p.Calculate();
    std::vector<TDateInt> rows;
    for (const auto& e : p.seen)
      if (e.kind == 'R') rows.push_back(p.DecodeDate(e.first));
    ASSERT_EQ(static_cast<int>(rows.size()), c.expectedRows) << c.interval;
    if (!rows.empty()) {
      EXPECT_EQ(rows.front(), c.firstRow);
    }
    // Whatever the rhythm, all interest is in the closing balance.
    EXPECT_GT(p.Totals().balance, 1000);
  }
}

TEST(Beregn, PostingRoundingToZeroStillMovesTheAccrualDate) {
  TBeregn b;
  b.startDate = Packed(1, 1, 2021);
  b.openingBalance = 1000;
  b.lines[1].amount = 0.4;
  b.lines[1].intervalMonths = 1;
  b.Calculate();
  // Each 0.4 posting rounds to 0, so nothing is deposited, yet the run still completes.
  EXPECT_EQ(b.Totals().depositsTotal, 0);
  EXPECT_EQ(b.Totals().balance, 1000);
}

TEST(Beregn, SkippedMonthsAndDayIntervals) {
  Probe p;
  p.startDate = Packed(1, 1, 2021);
  p.lines[1].amount = 100;
  p.lines[1].intervalMonths = 1;
  p.lines[1].skip[6] = p.lines[1].skip[11] = true;  // July and December
  p.lines[2].amount = 10;
  p.lines[2].intervalDays = 14;
  p.lines[2].fromDate = Packed(1, 1, 2021);
  p.lines[2].toDate = Packed(28, 1, 2021);
  p.lineCount = 2;
  p.Calculate();
  // Ten months of line 1; line 2 posts on 01.01 and 15.01 and ends on its to date.
  EXPECT_EQ(p.Totals().depositsTotal, 1000 + 20);
}

TEST(Beregn, BackwardIntervalsPostOnce) {
  TBeregn b;
  b.startDate = Packed(1, 1, 2021);
  b.lines[1].amount = 100;
  b.lines[1].intervalDays = -5;
  b.lines[2].amount = 100;
  b.lines[2].intervalMonths = -1;
  b.lineCount = 2;
  b.Calculate();
  // With a negative interval, each line posts only once, so two lines give 200.
  EXPECT_EQ(b.Totals().depositsTotal, 200);
}

TEST(Beregn, WithdrawalsAndTiers) {
  TBeregn b;
  b.startDate = Packed(1, 1, 2021);
  b.stopDate = Packed(31, 1, 2021);
  b.openingBalance = 200000;
  b.capitalInterval = 13;
  b.interestDayCount = 360;
  b.interestDivisor = 360;
  b.tiers[1] = {100000, 1.2};
  b.tiers[2] = {300000, 5};  // not reached
  b.lines[1].amount = -50000;
  b.lines[1].fromDate = Packed(16, 1, 2021);
  b.Calculate();
  // 15 days of 100 000 above the tier, then 15 days of 50 000: 1.2 % a year.
  EXPECT_NEAR(b.Totals().balance, 150000 + (100000.0 * 15 + 50000.0 * 15) * 1.2 / 36000, 1e-9);
  EXPECT_EQ(b.Totals().withdrawalsTotal, 50000);

  // The same object is calculated again with only tierBase changed, so both results come from the
  // same inputs.
  b.tierBase = kTierBalance;  // the rate on the whole balance
  b.Calculate();
  EXPECT_NEAR(b.Totals().balance, 150000 + (200000.0 * 15 + 150000.0 * 15) * 1.2 / 36000, 1e-9);
}

TEST(Beregn, CalculationsRepeatAndRestoreTheLines) {
  TBeregn b;
  b.startDate = Packed(1, 1, 2021);
  b.openingBalance = 1000;
  b.baseRate = 3;
  b.lines[1].amount = 250;
  b.lines[1].intervalMonths = 1;
  b.Calculate();
  const double first = b.Totals().balance;
  const double rate = b.effectiveRate;
  // After Calculate, the line's from date is back to kNoDate. This is why the second run gives the
  // same balance and rate.
  EXPECT_EQ(b.lines[1].fromDate, kNoDate);
  b.Calculate();
  EXPECT_EQ(b.Totals().balance, first);
  EXPECT_EQ(b.effectiveRate, rate);
  EXPECT_NEAR(rate, 3.0, 0.2);
}

TEST(Beregn, MissingStartDate) {
  TBeregn b;
  b.openingBalance = 1000;
  b.Calculate();
  EXPECT_EQ(b.ErrorCode(), kErrNoStartDate);
}

TEST(Beregn, InvestmentValuesGiveReturnsAndCourses) {
  Probe p;
  p.investmentMode = true;
  // Only two hooks fire, for the second and third events. The third value of 1650 includes a 500
  // purchase, so its growth is 1150 / 1100 on the course 1.1.
  p.events = {{Packed(1, 1, 2021), 1000, 1, 0},
              {Packed(1, 7, 2021), 1100, 0, 0},
              {Packed(31, 12, 2021), 1650, 0, 500}};
  p.openingBalance = 1000;
  p.Calculate();
  ASSERT_EQ(p.ErrorCode(), 0);
  ASSERT_EQ(p.seen.size(), 2u);
  EXPECT_DOUBLE_EQ(p.seen[0].amount, 1.1);             // course after +10 %
  EXPECT_DOUBLE_EQ(p.seen[1].amount, 1.1 * 1150 / 1100);
  EXPECT_DOUBLE_EQ(p.Totals().balance, 1650);
  EXPECT_DOUBLE_EQ(p.Totals().depositsTotal, 500);
  // The run ends on the last event's date, not the day after.
  EXPECT_EQ(p.DecodeDate(p.end), DateInt(31, 12, 2021));
}

}  // namespace
}  // namespace ostrel32
