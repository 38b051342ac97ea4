#include "calc/ostrel32/EffRente.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace ostrel32 {

namespace {

// The iteration as such has no bound; flows without a root must still end.
constexpr int kMaxNewtonRounds = 1000;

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
  if (!flows_ || !flowsPresent_ || flows_->count == 0) return !overflow_;
  if (overflow_) return false;
  FlowBlock& block = *flows_;
  // Keeps the sums near 1; with no positive amount there is nothing to scale by.
  if (block.largest > 0)
    for (int i = 0; i < block.count; ++i) block.entries[i].amount /= block.largest;
  double factor = 1.0000001;
  if (!IterateDailyFactor(factor)) return false;
  const double yearly = 360 * std::log(factor);
  if (!(yearly < 200)) return false;
  rate = (std::exp(yearly) - 1) * 100;
  return true;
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
