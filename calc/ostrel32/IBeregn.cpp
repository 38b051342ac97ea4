/*
 * Runs one savings or investment calculation as a single date-stepping loop. Calculate saves each
 * deposit line's working fields, has Prepare fix the start, end and capitalisation grid, lets
 * RunPeriods visit every date on which something happens, and restores the lines afterwards so the
 * same inputs can be calculated again. On each step the engine accrues interest on the balance
 * held since the last accrual, capitalises on grid dates, posts due deposits or investment events,
 * and reports through the virtual hooks, taking month, first-year-end and 12-month figures. Each
 * posting and the negated closing balance are also recorded as dated flows, from which Finish
 * derives the effective rate.
 */
#include "calc/ostrel32/IBeregn.h"

#include <algorithm>
#include <cmath>

namespace ostrel32 {

double Nearest(double x) { return std::nearbyint(x); }

namespace {

// The fields of a deposit line that one run changes.
struct TLineWork {
  TPackedDate fromDate;
  TPackedDate toDate;
  std::uint16_t monthCounter;
  TPackedDate nextDue;
  bool dueKnown;
};

}  // namespace

// Puts the settings named here back to their declared defaults and gives interest a fresh day
// counter; inputs not named here keep their values.
void TBeregn::Reset() {
  TEffRente::Reset();
  interestDays_ = TRntDato();
  lineCount = 1;
  decimals = 2;
  capitalInterval = 1;
  interestDayCount = 366;
  interestDivisor = 366;
  wholeUnitCapitalisation = 1;
  date12_ = kNeverDate;
}

void TBeregn::Calculate() {
  // Prepare and PostDueDeposits overwrite these five fields of every line, slot 0 included, as
  // running state; they are restored after the run so a second Calculate sees the same inputs.
  std::array<TLineWork, kMaxLines + 1> saved;
  for (int i = 0; i <= kMaxLines; ++i) {
    const TDepositLine& l = lines[i];
    saved[i] = {l.fromDate, l.toDate, l.monthCounter, l.nextDue, l.dueKnown};
  }
  error_ = kErrNone;
  totals_ = TTotals();
  // Flows exist only during the run: FreeFlows follows whether or not Prepare succeeded, and a
  // failed allocation leaves error 1000 with the totals already cleared.
  if (AllocFlows()) {
    if (Prepare()) {
      RunPeriods();
      Finish();
    }
    FreeFlows();
  }
  for (int i = 0; i <= kMaxLines; ++i) {
    TDepositLine& l = lines[i];
    l.fromDate = saved[i].fromDate;
    l.toDate = saved[i].toDate;
    l.monthCounter = saved[i].monthCounter;
    l.nextDue = saved[i].nextDue;
    l.dueKnown = saved[i].dueKnown;
  }
}

bool TBeregn::Prepare() {
  // A count below 0 runs no lines and one above 99 stops at slot 99.
  const int count = std::clamp(lineCount, 0, kMaxLines);
  // A zero divisor or day count falls back to 360, the basis the interest counter is given first;
  // 365 and 366 both count on a 365 basis and differ only in the flag passed.
  if (interestDivisor == 0) interestDivisor = 360;
  if (interestDayCount == 0) interestDayCount = 360;
  interestDays_.SetDayBasis(360);
  if (interestDayCount == 365)
    interestDays_.SetDayBasis(365, false);
  else if (interestDayCount == 366)
    interestDays_.SetDayBasis(365, true);
  SetDayBasis(365, true);  // the engine's own steps follow the calendar

  TPackedDate start = startDate != kNoDate ? startDate : kNeverDate;
  // In investment mode the first event replaces the start date, and the last event gives the end.
  if (investmentMode && !events.empty()) start = events.front().date;

  for (int i = 1; i <= count; ++i) {
    TDepositLine& l = lines[i];
    // A line without a from date begins at the start, and one dated earlier is moved up to it.
    if (l.fromDate == kNoDate) l.fromDate = start;
    if (l.fromDate != kNoDate && l.fromDate < start) l.fromDate = start;
    // The first posting falls on the from date itself; dueKnown keeps ScanDueDates from advancing
    // it before it is posted.
    l.nextDue = l.fromDate;
    l.dueKnown = true;
  }

  TPackedDate end = kNoDate;
  if (investmentMode && !events.empty()) {
    end = events.back().date;
  } else {
    for (int i = 1; i <= count; ++i) {
      TDepositLine& l = lines[i];
      l.monthCounter = 0;
      end = std::max({end, l.toDate, l.fromDate});
    }
    // Without a stop date the end is at least the start of the year that holds the date twelve
    // months on: a start in March of one year runs at least to 1 January of the next. Line dates
    // and a stop date can only push the end later.
    if (stopDate != kNoDate)
      end = std::max(end, stopDate);
    else
      end = std::max(end, StartOfYear(AddMonths(12, start)));
    if (end % 32 == 0) end = AddDays(-1, end);
  }
  nextYearEnd_ = StartOfYear(AddMonths(12, start));

  // Without a start date nothing runs: the error is set, and Calculate still frees the flows and
  // restores the lines.
  if (start == kNeverDate) {
    error_ = kErrNoStartDate;
    return false;
  }
  effectiveStart_ = start;
  endDate_ = end;

  // Capitalisation dates lie on a grid of KAPITAL months that begins on the
  // 1 January before the start's year.
  firstCapitalisation_ = kNeverDate;
  if (!investmentMode && capitalInterval > 0 && capitalInterval != 13) {
    const long origin = (static_cast<long>(CalendarYear(start) - 1 - kBaseYear - 1) * 12 + 10) * 32;
    const long stride = 32L * capitalInterval;
    long date = origin;
    // When the origin is not after the start, it moves to the first grid point strictly after it:
    // with a stride of 96 (three months) and the start 200 past the origin, 200 / 96 = 2, plus 1,
    // places the date 288 past the origin. A point beyond kNeverDate leaves no capitalisation
    // before the end.
    if (date <= start) date += ((start - date) / stride + 1) * stride;
    if (date < kNeverDate) firstCapitalisation_ = static_cast<TPackedDate>(date);
  }

  // Opening interest starts as accrued credit interest; the opening flow counts balance and
  // interest together, rounded, while only the balance is a deposit.
  totals_.creditAccrued = openingInterest;
  // DoStart runs before the balance is set, so a hook reads the opening balance from the input,
  // not from the totals.
  DoStart();
  const double opening = Nearest(openingBalance + openingInterest);
  if (opening != 0) AddFlow(start, opening);
  totals_.totalDeposited = openingBalance;
  totals_.balance = openingBalance;
  date12_ = AddMonths(12, start);
  return true;
}

void TBeregn::RunPeriods() {
  const TPackedDate start = effectiveStart_;
  finished_ = false;
  totals_.lastAccrual = start;
  stepDate_ = start;
  // Both snapshots begin at the opening totals, so the first month and year rows measure from the
  // start.
  monthSnapshot_ = totals_;
  yearSnapshot_ = totals_;
  nextMonthStart_ = StartOfMonth(AddMonths(1, start));
  capitalisationMonths_ = 0;
  if (investmentMode && !events.empty()) {
    eventPosition_ = 0;
    previousCourse_ = events.front().course;
    pendingEvent_ = events.size() > 1 ? events[1].date : kNeverDate;
    capitalisation_ = kNeverDate;
  } else {
    pendingEvent_ = kNeverDate;
    capitalisation_ = firstCapitalisation_;
  }

  while (!finished_) {
    // Capitalisation dates are not among the candidates: a capitalisation happens only on a step
    // that lands exactly on one.
    TPackedDate candidate = std::min({nextYearEnd_, nextMonthStart_, date12_, pendingEvent_});
    candidate = ScanDueDates(candidate);
    // Anything at or beyond the end collapses onto the end date, making this the final pass.
    if (candidate >= endDate_) {
      stepDate_ = endDate_;
      finished_ = true;
    } else {
      stepDate_ = candidate;
    }

    // Capitalisation precedes the month and year hooks, so their rows include interest capitalised
    // that day; on the end date the finishing block below capitalises instead.
    if (stepDate_ == capitalisation_ && capitalisation_ != kNeverDate && stepDate_ != endDate_) {
      Accrue(stepDate_, totals_.balance);
      totals_.lastAccrual = stepDate_;
      CapitaliseAll();
      DoInterest(stepDate_);
      // Counted from the first date, so a day 31 does not drift.
      capitalisationMonths_ += capitalInterval;
      capitalisation_ = AddMonths(capitalisationMonths_, firstCapitalisation_);
    }
    if (stepDate_ == nextMonthStart_) {
      DoMonthEnd();
      monthSnapshot_ = totals_;
      nextMonthStart_ = AddMonths(1, nextMonthStart_);
    }
    if (stepDate_ == nextYearEnd_) {
      DoYearEnd();
      yearSnapshot_ = totals_;
      nextYearEnd_ = AddMonths(12, nextYearEnd_);
    }
    // Deposits are posted after the period hooks and snapshots, so a deposit due on a month start
    // counts in the new month's row; the 12-month figures are taken after them.
    PostDueDeposits();
    if (stepDate_ == pendingEvent_ && pendingEvent_ != kNeverDate) InvestmentStep();
    if (stepDate_ == date12_ && date12_ != kNeverDate) {
      Take12MonthFigures();
      date12_ = kNeverDate;
    }

    if (finished_) {
      if (!investmentMode) {
        // A savings run accrues through the end day itself by accruing up to the day after, and
        // the closing flow is dated that day.
        stepDate_ = AddDays(1, stepDate_);
        Accrue(stepDate_, totals_.balance);
        CapitaliseAll();
      }
      DoMonthEnd();
      monthSnapshot_ = totals_;
      DoYearEnd();
      yearSnapshot_ = totals_;
      DoEnd();
      const double closing = Nearest(totals_.balance);
      if (closing != 0) AddFlow(stepDate_, -closing);
    }
  }
}

void TBeregn::Finish() {
  // Flows that no rate makes worth nothing leave every total standing: only
  // the rate itself is not there to be asked for.
  if (!EffectiveRate(effectiveRate) && RateExists()) error_ = kErrTooLarge;
  DoFinish();
}

TPackedDate TBeregn::ScanDueDates(TPackedDate candidate) {
  const int count = std::clamp(lineCount, 0, kMaxLines);
  for (int i = 1; i <= count; ++i) {
    TDepositLine& l = lines[i];
    if (l.fromDate == kNoDate) continue;
    // A to date is a stop of its own, so the line is ended on that step even when nothing is due.
    if (l.toDate != kNoDate) candidate = std::min(candidate, l.toDate);
    // Next due dates are worked out only after a posting: day intervals step from the previous due
    // date, month intervals always from the from date.
    if (!l.dueKnown) {
      if (l.intervalDays != 0)
        l.nextDue = AddDays(l.intervalDays, l.nextDue);
      else
        l.nextDue = AddMonths(l.monthCounter, l.fromDate);
      l.dueKnown = true;
    }
    candidate = std::min(candidate, l.nextDue);
  }
  return candidate;
}

void TBeregn::AddPosting(double amount) {
  totals_.totalDeposited += amount;
  totals_.balance += amount;
  if (amount > 0)
    totals_.depositsTotal += amount;
  else
    totals_.withdrawalsTotal -= amount;
}

void TBeregn::PostDueDeposits() {
  const int count = std::clamp(lineCount, 0, kMaxLines);
  const int month = ((DecodeDate(stepDate_) >> 8) & 0xFF);  // 0 = January
  for (int i = 1; i <= count; ++i) {
    TDepositLine& l = lines[i];
    if (stepDate_ == l.nextDue && l.dueKnown) {
      // A skipped month posts nothing but still advances the schedule below, so later postings
      // keep their place.
      if (!l.skip[month]) {
        const TPackedDate valueDate = AddDays(l.valueDays, stepDate_);
        // The flow takes the amount rounded to whole units while the posting takes it unrounded;
        // an amount that rounds to 0 posts nothing, yet interest is still accrued to its value
        // date.
        const double rounded = Nearest(l.amount);
        if (rounded != 0) AddFlow(stepDate_, rounded);
        // Interest up to the value date runs on the balance before the posting and restarts from
        // the value date, so a deposit with valueDays 2 earns nothing for its first two days.
        Accrue(valueDate, totals_.balance);
        if (rounded != 0) {
          AddPosting(l.amount);
          DoDeposit(i, stepDate_, valueDate);
        }
        totals_.lastAccrual = valueDate;
      }
      // A line without a forward interval posts once: a zero or backward
      // interval would never move the calculation on.
      if (l.intervalMonths > 0 && l.intervalDays == 0)
        l.monthCounter = static_cast<std::uint16_t>(std::min(l.monthCounter + l.intervalMonths, 65535));
      else if (l.intervalDays <= 0)
        l.fromDate = kNoDate;
      l.dueKnown = false;
    } else if (stepDate_ == l.toDate) {
      // Ending the line clears its from date, which ScanDueDates and later steps skip.
      l.nextDue = kNoDate;
      l.fromDate = kNoDate;
    }
  }
}

void TBeregn::InvestmentStep() {
  // Position 0 is the first event, which only supplies the start and the opening course, so the
  // index moves on before use.
  ++eventPosition_;
  TInvestEvent& event = events[eventPosition_];
  pendingEvent_ = eventPosition_ + 1 < events.size() ? events[eventPosition_ + 1].date : kNeverDate;
  // The return is the change of value not explained by the purchase. A
  // return needs a base: on a balance or a course of 0 there is none, and the
  // course carries on unchanged instead of turning infinite.
  if (event.value != 0 && totals_.balance != 0) {
    // With a balance of 1000, a value of 1150 and a purchase of 100, the return is 50 and a
    // previous course of 100 becomes 1050 / 1000 * 100 = 105.
    totals_.creditAccrued = event.value - totals_.balance - event.purchase;
    event.course = (event.value - event.purchase) / totals_.balance * previousCourse_;
  } else if (event.value != 0) {
    event.course = previousCourse_;
  } else if (event.course != 0 && previousCourse_ != 0) {
    // Given a course alone, the return is the balance grown by the course's change: 1000 at a
    // course moving from 100 to 110 earns 100.
    totals_.creditAccrued = (event.course - previousCourse_) * totals_.balance / previousCourse_;
  }
  CapitaliseAll();
  // The return is capitalised before the purchase is posted, so the hook sees a balance holding
  // both; the purchase flow is added even when it rounds to 0.
  AddFlow(event.date, Nearest(event.purchase));
  AddPosting(event.purchase);
  DoInvestmentEvent(event);
  totals_.lastAccrual = event.date;
  // An event with neither value nor course leaves the course as it was.
  if (event.course != 0) previousCourse_ = event.course;
}

int TBeregn::DaysInYear() const {
  if (interestDivisor != 366) return interestDivisor;
  const TDateInt step = DecodeDate(stepDate_);
  int year = step >> 16;
  if ((step & 0xFFFF) == 0) --year;  // 1 January closes the year before
  // Every year divisible by 4 counts 366 days.
  return year % 4 == 0 ? 366 : 365;
}

double TBeregn::TierInterest(double balance) const {
  double sum = 0;
  for (int i = 1; i <= kMaxTiers; ++i) {
    const TTier& tier = tiers[i];
    // Tiers add up: each threshold the balance reaches adds its rate, on the whole balance under
    // kTierBalance and otherwise on the part above the threshold; 150000 over a 100000 tier at 0.5
    // adds 750 or 250 a year.
    if (balance - tier.threshold >= 0)
      sum += (tierBase == kTierBalance ? balance : balance - tier.threshold) * tier.rate / 100;
  }
  return sum;
}

void TBeregn::Accrue(TPackedDate upTo, double balance) {
  // Yearly amounts are scaled by days over the year: 10000 at 3 percent for 30 of 360 days gives
  // 25. lastAccrual is left for each caller to move, since the accrual point can differ from the
  // step.
  const int days = interestDays_.DaysBetween(upTo, totals_.lastAccrual);
  const int year = DaysInYear();
  totals_.tierAccrued += TierInterest(balance) * days / year;
  // Tier interest accrues at any sign; credit interest only above zero, debit interest at zero or
  // below, where it accrues a negative amount.
  if (balance > 0)
    totals_.creditAccrued += balance * days * baseRate / (year * 100.0);
  else
    totals_.debitAccrued += balance * days * debitRate / (year * 100.0);
}

void TBeregn::Capitalise(double& accrued) {
  // capitalisedLatest counts the whole accrued amount, even the fraction held back below.
  totals_.capitalisedLatest += accrued;
  // Without whole-unit capitalisation the fraction waits for the next one: 12.7 moves 12 and
  // leaves 0.7, and since trunc rounds toward zero, -3.4 moves -3.
  if (wholeUnitCapitalisation != 0) {
    totals_.balance += accrued;
    accrued = 0;
  } else {
    const double whole = std::trunc(accrued);
    totals_.balance += whole;
    accrued -= whole;
  }
}

void TBeregn::CapitaliseAll() {
  // Zeroed first so capitalisedLatest holds this capitalisation's sum alone.
  totals_.capitalisedLatest = 0;
  Capitalise(totals_.tierAccrued);
  Capitalise(totals_.creditAccrued);
  Capitalise(totals_.debitAccrued);
}

void TBeregn::ClearTotals() { totals_ = TTotals(); }

void TBeregn::Take12MonthFigures() {
  // The 12-month figures include interest accrued but not yet capitalised, and their net deposits
  // leave out the opening balance.
  const double s = totals_.balance + totals_.tierAccrued + totals_.creditAccrued + totals_.debitAccrued;
  totals_.balance12 = s;
  totals_.interest12 = s - totals_.totalDeposited;
  totals_.netDeposits12 = totals_.totalDeposited - openingBalance;
  totals_.totalDeposited12 = totals_.totalDeposited;
}

void TBeregn::DoDeposit(int, TPackedDate, TPackedDate) {}
void TBeregn::DoInvestmentEvent(const TInvestEvent&) {}
void TBeregn::DoInterest(TPackedDate) {}

void TBeregn::DoYearEnd() {
  // Only the first year end is recorded; later calls return at once, and a run without a year end
  // records its end here.
  if (totals_.taken3112) return;
  totals_.taken3112 = true;
  totals_.balance3112 = totals_.balance;
  totals_.interest3112 = totals_.balance - totals_.totalDeposited;
  totals_.netDeposits3112 = totals_.totalDeposited - openingBalance;
  totals_.totalDeposited3112 = totals_.totalDeposited;
  totals_.withdrawals3112 = totals_.withdrawalsTotal;
  totals_.deposits3112 = totals_.depositsTotal;
}

void TBeregn::DoEnd() {
  // The remaining accrued interest moves into the balance; cleared so that
  // figures taken after the end do not count it twice.
  totals_.balance += totals_.tierAccrued + totals_.creditAccrued + totals_.debitAccrued;
  totals_.tierAccrued = totals_.creditAccrued = totals_.debitAccrued = 0;
}

void TBeregn::DoFinish() {
  // A run shorter than twelve months takes the 12-month figures at the finish, after DoEnd has
  // moved all accrued interest into the balance.
  if (date12_ != kNeverDate) Take12MonthFigures();
}

}  // namespace ostrel32
