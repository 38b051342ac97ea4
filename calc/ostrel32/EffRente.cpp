#include "calc/ostrel32/EffRente.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace ostrel32 {

namespace {

// The iteration as such has no bound; flows without a root must still end.
constexpr int kMaxNewtonRounds = 1000;

// Where the iteration does not settle, the rate is searched between these
// yearly logarithms: from a loss of all but a trace up to the factor's own
// bound of 10 a day.
constexpr double kLowestYearly = -60;
const double kHighestYearly = 360 * std::log(10.0);
// A yearly growth from this on is too large to report.
constexpr double kYearlyLimit = 200;

}  // namespace

TEffRente::TEffRente(const TEffRente& other)
    : TRntDato(other), error_(other.error_), overflow_(other.overflow_),
      flowsPresent_(other.flowsPresent_) {}

TEffRente& TEffRente::operator=(const TEffRente& other) {
  if (this != &other) {
    TRntDato::operator=(other);
    error_ = other.error_;
    overflow_ = other.overflow_;
    flowsPresent_ = other.flowsPresent_;
    flows_.reset();
  }
  return *this;
}

TEffRente::~TEffRente() = default;

void TEffRente::Reset() {
  FreeFlows();
  TRntDato::Reset();
}

bool TEffRente::AllocFlows() {
  if (!flows_) {
    try {
      // Entries are written before they are read; only the header needs zeroing.
      flows_ = std::make_unique_for_overwrite<FlowBlock>();
    } catch (const std::bad_alloc&) {
      error_ = kErrNoMemory;
      return false;
    }
  }
  flows_->count = 0;
  flows_->previous = kNoDate;
  flows_->largest = 0;
  overflow_ = false;
  flowsPresent_ = false;
  return true;
}

void TEffRente::FreeFlows() { flows_.reset(); }

bool TEffRente::AddFlow(TPackedDate date, double amount) {
  if (!flows_) return false;
  flowsPresent_ = true;
  FlowBlock& block = *flows_;
  if (block.count == 0) block.previous = date;
  if (amount > block.largest) block.largest = amount;
  if (std::fabs(amount) > 2147483647.0) overflow_ = true;
  if (block.count >= kMaxFlows) {
    overflow_ = true;
  } else {
    ++block.count;
    if (!overflow_) {
      const TMonthsAndDays md = MonthsAndDaysBetween(date, block.previous);
      FlowEntry& entry = block.entries[block.count - 1];
      entry.step = static_cast<std::uint16_t>(30 * md.months + md.days);
      entry.amount = -amount;
      block.previous = date;
    }
  }
  return !overflow_;
}

bool TEffRente::EffectiveRate(double& rate) {
  rate = 0;
  rateExists_ = true;
  if (!flows_ || !flowsPresent_ || flows_->count == 0) return !overflow_;
  if (overflow_) return false;
  FlowBlock& block = *flows_;
  // Keeps the sums near 1; with no positive amount there is nothing to scale by.
  if (block.largest > 0)
    for (int i = 0; i < block.count; ++i) block.entries[i].amount /= block.largest;
  double factor = 1.0000001;
  double yearly = 0;
  const bool settled = IterateDailyFactor(factor);
  if (settled) yearly = 360 * std::log(factor);
  // Below a factor of 1 the iteration takes half steps and stops while the
  // factor is still off by about its last step: a third decimal of the rate
  // can be wrong. The root is polished on the same value function.
  if (settled && yearly < 0) PolishYearly(yearly);
  // Flows of a loss, or of a balance that turns to debit, can make the
  // iteration swing without end, or run off to the factor's bound, although
  // a rate exists. It is then searched on the same value function.
  if (!settled || !(yearly < kYearlyLimit)) {
    switch (BracketYearly(yearly)) {
      case TSearch::kFound: break;
      case TSearch::kBeyondReach: return false;
      // The iteration may settle only by running off to the factor's bound.
      // Where the flows keep one sign of value from there on, no rate exists
      // at all; only a change of sign beyond the bound is a growth too large.
      case TSearch::kNone: rateExists_ = settled && SignChangesBeyondReach(); return false;
    }
  }
  if (!(yearly < kYearlyLimit)) return false;
  rate = (std::exp(yearly) - 1) * 100;
  return true;
}

double TEffRente::ScaledValue(double yearly) const {
  const FlowBlock& block = *flows_;
  long last = 0;
  for (int i = 0; i < block.count; ++i) last += block.entries[i].step;
  // Below a factor of 1 the latest flows weigh the most: measured at the
  // last flow's date instead, the powers stay at most 1.
  const long origin = yearly < 0 ? last : 0;
  double sum = 0;
  long time = 0;
  for (int i = 0; i < block.count; ++i) {
    time += block.entries[i].step;
    sum += block.entries[i].amount * std::exp(-yearly * static_cast<double>(time - origin) / 360);
  }
  return sum;
}

void TEffRente::PolishYearly(double& yearly) const {
  auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  const int atRoot = sign(ScaledValue(yearly));
  if (atRoot == 0) return;
  // Widens around the settled value until the value changes sign; where it
  // does not within reach (a root the flows only touch), the settled value
  // stands.
  double width = 1e-9 * std::max(1.0, std::fabs(yearly));
  double inner = yearly, outer = yearly;
  bool found = false;
  for (int round = 0; round < 60 && !found; ++round, width *= 2) {
    for (const double direction : {-1.0, 1.0}) {
      const double candidate = yearly + direction * width;
      if (!(candidate > kLowestYearly) || !(candidate < kYearlyLimit)) continue;
      if (sign(ScaledValue(candidate)) != atRoot) {
        outer = candidate;
        found = true;
        break;
      }
    }
  }
  if (!found) return;
  // inner keeps the settled value's sign, outer the other one.
  for (int round = 0; round < 200; ++round) {
    const double middle = (inner + outer) / 2;
    if (middle == inner || middle == outer) break;
    const int now = sign(ScaledValue(middle));
    if (now == 0) {
      inner = outer = middle;
      break;
    }
    (now == atRoot ? inner : outer) = middle;
  }
  yearly = (inner + outer) / 2;
}

bool TEffRente::SignChangesBeyondReach() const {
  auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  // Past every growth, only the flows on the first flow's date keep a weight.
  const FlowBlock& block = *flows_;
  double first = 0;
  for (int i = 0; i < block.count && block.entries[i].step == 0; ++i) first += block.entries[i].amount;
  return sign(first) != sign(ScaledValue(kHighestYearly));
}

TEffRente::TSearch TEffRente::BracketYearly(double& yearly) const {
  auto sign = [](double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  const int atZero = sign(ScaledValue(0));
  if (atZero == 0) {
    yearly = 0;
    return TSearch::kFound;
  }
  // Grid points grow outward from 0, finer near it, where rates lie.
  struct Bracket {
    double inner, outer;
    int points;  // grid points walked to reach it
    bool found;
  };
  auto walk = [&](double direction, double limit) {
    double inner = 0;
    int before = atZero;
    int points = 0;
    for (double width = 1e-4;; width *= 1.2) {
      const double outer = std::fabs(width) >= std::fabs(limit) ? limit : direction * width;
      ++points;
      const int now = sign(ScaledValue(outer));
      if (now == 0) return Bracket{outer, outer, points, true};
      if (now != before) return Bracket{inner, outer, points, true};
      if (outer == limit) return Bracket{0, 0, points, false};
      inner = outer;
      before = now;
    }
  };
  const Bracket up = walk(1, kHighestYearly);
  const Bracket down = walk(-1, kLowestYearly);
  const bool upInReach = up.found && up.inner < kYearlyLimit;
  Bracket chosen;
  if (upInReach && down.found)
    chosen = up.points <= down.points ? up : down;
  else if (upInReach || down.found)
    chosen = upInReach ? up : down;
  else
    return up.found ? TSearch::kBeyondReach : TSearch::kNone;

  double low = chosen.inner, high = chosen.outer;
  const int atLow = sign(ScaledValue(low));
  for (int round = 0; round < 200 && low != high; ++round) {
    const double middle = (low + high) / 2;
    if (middle == low || middle == high) break;
    const int now = sign(ScaledValue(middle));
    if (now == 0) {
      low = high = middle;
    } else if (now == atLow) {
      low = middle;
    } else {
      high = middle;
    }
  }
  yearly = (low + high) / 2;
  return yearly < kYearlyLimit ? TSearch::kFound : TSearch::kBeyondReach;
}

bool TEffRente::IterateDailyFactor(double& factor) {
  if (factor > 10) factor = 10;
  const FlowBlock& block = *flows_;
  double step = 0;
  int rounds = 0;
  do {
    double sum = 0;
    double derivative = 0;
    double power = 1;       // factor ^ -T(i)
    double stepPower = 1;   // factor ^ -step of the latest step seen
    int lastStep = 0;
    long time = 0;
    for (int i = 0; i < block.count; ++i) {
      const FlowEntry& entry = block.entries[i];
      if (entry.step != lastStep) {
        lastStep = entry.step;
        stepPower = std::pow(factor, -static_cast<double>(lastStep));
      }
      power *= stepPower;
      time += entry.step;
      const double g = -static_cast<double>(time);
      sum += entry.amount * power;
      derivative += g * entry.amount * power / factor;
    }
    if (!std::isfinite(sum) || !std::isfinite(derivative)) return false;
    if (derivative == 0) {
      step = 5e-8;
    } else {
      step = sum / derivative;
      factor -= step;
      if (factor < 1) factor += step / 2;
    }
    if (!(factor > 0) || ++rounds > kMaxNewtonRounds) return false;
  } while (std::fabs(step) >= 1e-7);
  if (factor > 10) factor = 10;
  return true;
}

}  // namespace ostrel32
