// Target saving and expected return: two ways of running the calculation
// that change its inputs first.
#include <algorithm>
#include <cmath>

#include "calc/ostrel32/DllProgI.h"

namespace ostrel32 {

void TCalc::ApplyExpectedReturn() {
  for (TTier& tier : tiers) tier = TTier();
  interestDayCount = 360;
  interestDivisor = 360;
  capitalInterval = 1;
  wholeUnitCapitalisation = 1;
  // At -100 % and below there is no monthly rate that loses that much.
  if (expectedReturn >= 1000 || expectedReturn < -100) {
    error_ = kErrReturnTooHigh;
    return;
  }
  // The nominal rate that, credited monthly on 30-day months, grows as much
  // in a year as the expected return.
  baseRate = (std::pow(1 + expectedReturn / 100, 1.0 / 12) - 1) * 1200;
}

void TCalc::SolveDepositForTarget() {
  double low = 500;
  double high = 10000;
  bool overshoot = false;
  bool first = true;
  const double limit = (target - openingBalance - openingInterest) * 3;
  for (;;) {
    ClearTotals();
    error_ = kErrNone;
    const double amount = Nearest(low + (high - low) / 2);
    lines[1].amount = amount;
    Calculate();
    const double gap = Nearest(target - Totals().balance);
    if (gap < 0) {  // the target is passed
      overshoot = true;
      if (Nearest(high) == amount) break;
      high = amount;
      if (first) low = 0;
    } else {
      if (Nearest(low) == amount) break;
      low = amount;
      if (!overshoot) {
        high *= 2;
        if (high > limit) error_ = kErrCannotSolve;
      }
    }
    first = false;
    if (error_ != kErrNone || gap == 0 || Nearest(low) == Nearest(high)) break;
  }
  if (Nearest(low) == 0) error_ = kErrTargetTooLow;
  if (error_ == kErrNone) FinishOnSmallestAmountReaching();
  if (error_ != kErrNone) lines[1].amount = 0;
}

// The bisection stops when its bounds meet, and its last try may then fall a
// little short of the target (1 748 a month ending 78 short). The amount
// proposed is the smallest whole amount whose closing balance reaches the
// target, within half a unit, and the results are those of its run.
void TCalc::FinishOnSmallestAmountReaching() {
  bool failed = false;
  const auto reaches = [&](double amount) {
    ClearTotals();
    error_ = kErrNone;
    lines[1].amount = amount;
    Calculate();
    failed = failed || error_ != kErrNone;
    return Nearest(target - Totals().balance) <= 0;
  };
  // A bracket around the answer: an amount that falls short next below one
  // that reaches, found in growing steps from the last try (the closing
  // balance grows with the amount).
  double reached = Nearest(lines[1].amount);
  double shortOf = reached;
  if (Nearest(target - Totals().balance) <= 0) {
    for (double step = 1; shortOf > 0; step *= 2) {
      shortOf = std::max(0.0, reached - step);
      if (!reaches(shortOf) || failed) break;
      reached = shortOf;
    }
    if (reached == 0) error_ = kErrTargetTooLow;
  } else {
    for (double step = 1;; step *= 2) {
      reached = shortOf + step;
      if (reaches(reached) || failed) break;
      shortOf = reached;
      if (step > 1e12) {
        error_ = kErrCannotSolve;
        return;
      }
    }
  }
  if (failed || error_ != kErrNone) return;
  while (reached - shortOf > 1) {
    const double middle = std::floor(shortOf + (reached - shortOf) / 2);
    const bool ok = reaches(middle);
    if (failed) return;
    (ok ? reached : shortOf) = middle;
  }
  if (lines[1].amount != reached) reaches(reached);
}

}  // namespace ostrel32
