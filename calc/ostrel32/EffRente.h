#pragma once
// Dated cash flows of one calculation and the effective annual rate: the
// yearly rate that makes all flows, the closing balance last, worth nothing.
#include <cstdint>
#include <memory>

#include "calc/ostrel32/RntDato.h"

namespace ostrel32 {

// Error codes shared by every engine class; their texts live with the parser.
enum TCalcError : int {
  kErrNone = 0,
  kErrNoMemory = 1000,
  kErrNoStartDate = 1001,
  kErrFromDate = 1002,
  kErrToDate = 1003,
  kErrStopDate = 1004,
  kErrStartDate = 1005,
  kErrFromBeforeStart = 1006,
  kErrToBeforeFrom = 1007,
  kErrTooLarge = 1009,
  kErrAmountAndTarget = 1010,
  kErrCannotSolve = 1011,
  kErrTargetTooLow = 1012,
  kErrRateTooHigh = 1013,
  kErrReturnTooHigh = 1014,
  kErrInvestDate = 1015,
  // Asked of EFFRNT alone: the flows have no rate; every other result stands.
  kErrNoEffectiveRate = 1016,
  kErrNotInInvestment = 2000,
};

class TEffRente : public TRntDato {
 public:
  static constexpr int kMaxFlows = 16000;

  TEffRente() = default;
  // A copy shares no flow list: it is a working block of one calculation.
  TEffRente(const TEffRente& other);
  TEffRente& operator=(const TEffRente& other);
  ~TEffRente() override;

  void Reset() override;

  int ErrorCode() const { return error_; }
  void SetErrorCode(int code) { error_ = code; }

  // Allocates (once) and empties the flow list; error 1000 without memory.
  bool AllocFlows();
  void FreeFlows();
  // Records `amount` (a whole number) going into the account on `date`.
  // False once the list has overflowed; an amount beyond 32 bits counts as
  // an overflow too, so the rate reports "too large numbers" instead of
  // working on a wrapped value.
  bool AddFlow(TPackedDate date, double amount);
  // Rate in percent; false after an overflow, when the rate is out of reach
  // or when the flows have none (then RateExists() is false).
  bool EffectiveRate(double& rate);
  // Newton iteration on the daily factor; false when it does not settle.
  bool IterateDailyFactor(double& factor);
  // Whether the latest EffectiveRate found flows that no rate makes worth
  // nothing; large numbers are another failure.
  bool RateExists() const { return rateExists_; }

 protected:
  int error_ = kErrNone;

 private:
  struct FlowEntry {
    std::uint16_t step;  // days since the previous flow, 30 per month
    double amount;
  };
  struct FlowBlock {
    std::int32_t count;
    TPackedDate previous;
    double largest;
    FlowEntry entries[kMaxFlows];
  };

  // The value of all flows at the first flow's date, with the daily factor
  // exp(yearly / 360); scaled by a positive factor where it would overflow,
  // so only its sign is to be relied on.
  double ScaledValue(double yearly) const;
  enum class TSearch { kFound, kBeyondReach, kNone };
  // A yearly logarithm where the value changes sign, by bisection between
  // the nearest grid points around 0 that bracket one.
  TSearch BracketYearly(double& yearly) const;
  // The settled yearly logarithm made exact by bisection between the nearest
  // values around it of the other sign; left as it is where none lies near.
  void PolishYearly(double& yearly) const;
  // Whether the value changes sign at a growth above the factor's bound: the
  // flows then have a rate, only one too large to report.
  bool SignChangesBeyondReach() const;

  std::unique_ptr<FlowBlock> flows_;
  bool rateExists_ = true;
  bool overflow_ = false;
  bool flowsPresent_ = false;
};

}  // namespace ostrel32
