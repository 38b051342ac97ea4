// Target saving and expected return: two ways of running the calculation
// that change its inputs first.
#include <cmath>

#include "DllProgI.h"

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
  if (error_ != kErrNone) lines[1].amount = 0;
}

}  // namespace ostrel32
