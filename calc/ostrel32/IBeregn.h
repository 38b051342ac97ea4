#pragma once
// The savings calculation: walks from the start date to the end date posting
// deposits and withdrawals, accruing and capitalising interest and taking
// month, year, 12-month and end figures. What happens is reported through
// virtual hooks, which the course writer overrides.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/ostrel32/EffRente.h"

namespace ostrel32 {

constexpr int kMaxLines = 99;
constexpr int kMaxTiers = 10;

struct TDepositLine {
  std::string text;                  // replaces the row letter in the course
  TPackedDate fromDate = kNoDate;    // first due date
  TPackedDate toDate = kNoDate;      // 0 = open
  std::uint16_t monthCounter = 0;    // months after the from date of the next posting
  std::int32_t intervalMonths = 0;
  std::int32_t intervalDays = 0;     // only one of the two intervals is non-zero
  std::array<bool, 12> skip{};       // no posting in a flagged calendar month
  double amount = 0;                 // positive deposits, negative withdrawals
  std::int16_t valueDays = 0;        // interest begins this many days after the due date
  TPackedDate nextDue = kNoDate;
  bool dueKnown = false;
};

struct TTier {
  std::int32_t threshold = 0;
  double rate = 0;  // additional yearly rate in percent
};

struct TInvestEvent {
  TPackedDate date = kNoDate;
  double value = 0;
  double course = 0;
  double purchase = 0;  // a sale is stored negated
};

// The running figures of one calculation; month and year snapshots are copies.
struct TTotals {
  double totalDeposited = 0;  // opening balance plus all postings, signed
  double balance = 0;
  double debitAccrued = 0;
  double creditAccrued = 0;
  double tierAccrued = 0;
  double capitalisedLatest = 0;  // interest capitalised at the latest capitalisation
  TPackedDate lastAccrual = kNoDate;
  TPackedDate endDate = kNoDate;  // recorded by the closing row of the course
  double withdrawalsTotal = 0;    // positive
  double depositsTotal = 0;
  double balance12 = 0;  // with accrued interest, 12 months after the start
  double interest12 = 0;
  double netDeposits12 = 0;
  double totalDeposited12 = 0;
  double balance3112 = 0;  // at the first year end
  double interest3112 = 0;
  double netDeposits3112 = 0;
  double totalDeposited3112 = 0;
  double withdrawals3112 = 0;
  double deposits3112 = 0;
  bool taken3112 = false;  // a balance of 0 is a first year end too
};

enum TTierBase : int { kTierInterval = 1, kTierBalance = 2 };

// x rounded to the nearest whole number, halves to the even neighbour.
double Nearest(double x);

class TBeregn : public TEffRente {
 public:
  TBeregn() { TBeregn::Reset(); }
  TBeregn(const TBeregn&) = default;
  TBeregn& operator=(const TBeregn&) = default;

  void Reset() override;

  // One complete calculation of the current inputs.
  void Calculate();

  // ---- inputs ----
  TPackedDate startDate = kNoDate;  // STARTDTO
  TPackedDate stopDate = kNoDate;   // STOPDTO
  double openingBalance = 0;        // INNGSALD
  double openingInterest = 0;       // INNGRNT
  double target = 0;                // SPAREMAAL
  double baseRate = 0;              // RENTE
  double debitRate = 0;             // DBTRNT
  std::array<TTier, kMaxTiers + 1> tiers{};  // 1-10
  int tierBase = 0;                 // BEREGN; 0 acts as 1
  int capitalInterval = 1;          // KAPITAL; 0 or 13 = only at the end
  int interestDayCount = 366;       // RNTDAGPRAAR
  int interestDivisor = 366;        // RNTDIV
  int wholeUnitCapitalisation = 1;  // KAPORER; 0 = only whole units
  double expectedReturn = 0;        // AVKASTNING
  int decimals = 2;                 // ANTDESIMAL
  int lineCount = 1;
  std::array<TDepositLine, kMaxLines + 1> lines{};  // 1-99
  std::vector<TInvestEvent> events;
  bool investmentMode = false;

  // ---- results ----
  const TTotals& Totals() const { return totals_; }
  const TTotals& MonthSnapshot() const { return monthSnapshot_; }
  const TTotals& YearSnapshot() const { return yearSnapshot_; }
  double effectiveRate = 0;  // EFFRNT

 protected:
  // Hooks, called by the engine itself.
  virtual void DoStart() {}
  virtual void DoFinish();
  virtual void ClearTotals();
  virtual void Take12MonthFigures();
  virtual void DoDeposit(int line, TPackedDate dueDate, TPackedDate valueDate);
  virtual void DoInvestmentEvent(const TInvestEvent& event);
  virtual void DoInterest(TPackedDate capitalisationDate);
  virtual void DoMonthEnd() {}
  virtual void DoYearEnd();
  virtual void DoEnd();

  // Working state visible to the course writer.
  TTotals totals_;
  TTotals monthSnapshot_;
  TTotals yearSnapshot_;
  TPackedDate effectiveStart_ = kNoDate;
  TPackedDate endDate_ = kNoDate;
  TPackedDate stepDate_ = kNoDate;
  bool finished_ = false;

 private:
  bool Prepare();
  void RunPeriods();
  void Finish();
  TPackedDate ScanDueDates(TPackedDate candidate);
  void PostDueDeposits();
  void InvestmentStep();
  void Accrue(TPackedDate upTo, double balance);
  int DaysInYear() const;
  double TierInterest(double balance) const;
  void CapitaliseAll();
  void Capitalise(double& accrued);
  void AddPosting(double amount);

  TRntDato interestDays_;  // counts interest days under RNTDAGPRAAR
  TPackedDate date12_ = kNeverDate;
  TPackedDate nextYearEnd_ = kNeverDate;
  TPackedDate firstCapitalisation_ = kNeverDate;
  TPackedDate capitalisation_ = kNeverDate;
  TPackedDate pendingEvent_ = kNeverDate;
  TPackedDate nextMonthStart_ = kNeverDate;
  int capitalisationMonths_ = 0;
  std::size_t eventPosition_ = 0;
  double previousCourse_ = 0;
};

}  // namespace ostrel32
