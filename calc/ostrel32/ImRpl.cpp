/*
 * Turns the calculation's hooks into a text report: each override calls the engine's own hook
 * first, then appends semicolon-separated rows to a char buffer the caller hands in with
 * SetOutputBuffer. The layout mode chooses between event rows for postings, capitalisations,
 * opening and close, or rows per month, per year, or both with M and Y prefixes. Rows are built
 * whole and dropped whole when they do not fit, so the text stays terminated and never ends in
 * half a row. Copies keep the layout but write nowhere until given a buffer of their own.
 */
#include "calc/ostrel32/ImRpl.h"

#include <algorithm>
#include <cstring>

#include "calc/ostrel32/CalcDates.h"
#include "library/text/KorText.h"

namespace ostrel32 {

namespace {

// More decimals than a Double holds only make rows longer than any buffer.
constexpr int kMaxDecimals = 20;

}  // namespace

// Buffer, length and text length are not among the members copied from other.
TPenvikRapport::TPenvikRapport(const TPenvikRapport& other)
    : TBeregn(other), layoutMode(other.layoutMode), monthRowLimit(other.monthRowLimit),
      yearCounter_(other.yearCounter_) {}

TPenvikRapport& TPenvikRapport::operator=(const TPenvikRapport& other) {
  if (this != &other) {
    TBeregn::operator=(other);
    layoutMode = other.layoutMode;
    monthRowLimit = other.monthRowLimit;
    yearCounter_ = other.yearCounter_;
    // Assignment drops any buffer this report had; it writes nowhere until SetOutputBuffer is
    // called again.
    buffer_ = nullptr;
    length_ = 0;
    textLength_ = 0;
  }
  return *this;
}

void TPenvikRapport::SetOutputBuffer(char* buffer, std::size_t length) {
  // A zero length means no buffer at all.
  buffer_ = length > 0 ? buffer : nullptr;
  length_ = buffer_ ? length : 0;
  textLength_ = 0;
  if (buffer_) buffer_[0] = '\0';
}

void TPenvikRapport::Append(std::string_view row) {
  if (!buffer_) return;
  // The text stays below the capacity (length - 1), so it holds at most
  // length - 2 characters.
  const std::size_t capacity = length_ - 1;
  // A row that does not fit whole is dropped: with length 10 and 5 characters written, a row of 3
  // fits and one of 4 does not.
  if (textLength_ + row.size() < capacity) {
    std::memcpy(buffer_ + textLength_, row.data(), row.size());
    textLength_ += row.size();
  }
  buffer_[textLength_] = '\0';
}

std::string TPenvikRapport::Date(TPackedDate date) const {
  // "DD.MM.YY" is written on every row; spelled out, it costs no mask walk.
  const TDateInt d = DecodeDate(date);
  // A date that decodes to 0 gives an empty field.
  if (d == 0) return {};
  const int day = kor::DateIntDay(d);
  const int month = kor::DateIntMonth(d);
  // Only the last two digits of the year are written.
  const int year = kor::DateIntYear(d) % 100;
  const char text[8] = {static_cast<char>('0' + day / 10),   static_cast<char>('0' + day % 10),   '.',
                        static_cast<char>('0' + month / 10), static_cast<char>('0' + month % 10), '.',
                        static_cast<char>('0' + year / 10),  static_cast<char>('0' + year % 10)};
  return std::string(text, sizeof text);
}

std::size_t TPenvikRapport::ShortestAmount() const {
  const int n = std::clamp(decimals, 0, kMaxDecimals);
  return n > 0 ? static_cast<std::size_t>(n) + 2 : 1;  // "0,00" or "0"
}

bool TPenvikRapport::RoomFor(std::size_t fixedChars, int amounts) const {
  // A lower bound only: it skips building a row that cannot fit even with the shortest amounts,
  // and Append still checks the real length. The buffer test comes first, so length_ - 1 is never
  // taken without a buffer.
  return buffer_ && textLength_ + fixedChars + amounts * ShortestAmount() < length_ - 1;
}

std::string TPenvikRapport::Amount(double value) const {
  const int n = std::clamp(decimals, 0, kMaxDecimals);
  return layoutMode == kLayoutMonths ? kor::FormatDecimal(n, value) : kor::FormatAmount(n, value);
}

void TPenvikRapport::WriteEventRow(std::string_view lineText, const TRowRecord& row) {
  // "K;date;date;0;0;\n": no row is shorter, so a fuller buffer needs no text.
  if (!RoomFor(layoutMode == kLayoutEvents ? 23 : 14, 2)) return;
  std::string kind;
  switch (row.kind) {
    case kRowDeposit: kind = "I"; break;
    case kRowInterest: kind = "R"; break;
    case kRowOpening: kind = "S"; break;
    case kRowClosing: kind = "A"; break;
    case kRowWithdrawal: kind = "U"; break;
  }
  // A deposit or withdrawal whose line has text shows that text instead of the letter.
  if ((row.kind == kRowDeposit || row.kind == kRowWithdrawal) && !lineText.empty()) kind = lineText;
  std::string text = kind + ";" + Date(row.first) + ";";
  if (layoutMode == kLayoutEvents) text += Date(row.second) + ";";
  text += Amount(row.amount) + ";" + Amount(row.balance) + ";\n";
  Append(text);
}

std::string TPenvikRapport::PeriodFields(const TTotals& snapshot, bool withRunningTotals) const {
  const TTotals& t = totals_;
  // Dated the period's last day, the day before the step that closes it; each figure is measured
  // against the snapshot taken at the previous close, and interest is the change of balance not
  // explained by postings.
  std::string text = Date(AddDays(-1, stepDate_));
  text += ";" + Amount(t.depositsTotal - snapshot.depositsTotal);
  text += ";" + Amount(t.withdrawalsTotal - snapshot.withdrawalsTotal);
  text += ";" + Amount((t.balance - t.totalDeposited) - (snapshot.balance - snapshot.totalDeposited));
  if (withRunningTotals) {
    // Running totals count from the start: net deposits without the opening balance, and all
    // interest so far.
    text += ";" + Amount(t.depositsTotal - t.withdrawalsTotal);
    text += ";" + Amount(t.balance - t.totalDeposited);
  }
  text += ";" + Amount(t.balance);
  return text;
}

void TPenvikRapport::DoStart() {
  TBeregn::DoStart();
  yearCounter_ = 0;
  const TPackedDate start = effectiveStart_;
  if (WritesEvents()) {
    // Event layouts open with one row, even for a zero balance.
    WriteEventRow({}, {kRowOpening, start, start, openingBalance, openingBalance});
    return;
  }
  const std::string zero = ";" + Amount(0);
  // The months layout always opens with a row; the year layouts only when the opening balance
  // rounds to a non-zero whole.
  if (layoutMode == kLayoutMonths) {
    Append(Date(start) + zero + zero + zero + ";" + Amount(openingBalance) + "\n");
  } else if ((layoutMode == kLayoutYears || layoutMode == kLayoutMonthsYears) && Nearest(openingBalance) != 0) {
    const std::string row = Date(start) + zero + zero + zero + zero + zero + ";" + Amount(openingBalance) + "\n";
    Append(layoutMode == kLayoutMonthsYears ? "S;" + row : row);
  }
}

void TPenvikRapport::ClearTotals() {
  TBeregn::ClearTotals();
  // The text is emptied together with the totals, so the report holds nothing from before.
  textLength_ = 0;
  if (buffer_) buffer_[0] = '\0';
}

void TPenvikRapport::DoDeposit(int line, TPackedDate dueDate, TPackedDate valueDate) {
  TBeregn::DoDeposit(line, dueDate, valueDate);
  if (!WritesEvents()) return;
  const TDepositLine& l = lines[line];
  // Written after the posting, so the balance field already includes the amount.
  WriteEventRow(l.text, {l.amount < 0 ? kRowWithdrawal : kRowDeposit, dueDate, valueDate, l.amount, totals_.balance});
}

void TPenvikRapport::DoInvestmentEvent(const TInvestEvent& event) {
  TBeregn::DoInvestmentEvent(event);
  if (!WritesEvents()) return;
  WriteEventRow({}, {event.purchase < 0 ? kRowWithdrawal : kRowDeposit, event.date, event.date, event.purchase,
                     totals_.balance});
}

void TPenvikRapport::DoInterest(TPackedDate capitalisationDate) {
  TBeregn::DoInterest(capitalisationDate);
  if (!WritesEvents()) return;
  // Dated from the day before the capitalisation to it; the amount counts all accrued interest,
  // any fraction held back under whole-unit capitalisation included, so it can differ from the
  // balance's change.
  WriteEventRow({}, {kRowInterest, AddDays(-1, capitalisationDate), capitalisationDate, totals_.capitalisedLatest,
                     totals_.balance});
}

// A calculation that ends where it starts closes a month and a year that
// hold none of its days: they get no row, which would be dated the day
// before the start.
bool TPenvikRapport::ClosesNoDay() const { return stepDate_ <= effectiveStart_; }

void TPenvikRapport::DoMonthEnd() {
  TBeregn::DoMonthEnd();
  if (ClosesNoDay()) return;
  // The month row's 8-character date, a separator per amount and the newline make 13 with 4
  // amounts; the combined layout's 6 amounts and "M;" make 17.
  if (!RoomFor(layoutMode == kLayoutMonths ? 13 : 17, layoutMode == kLayoutMonths ? 4 : 6)) return;
  // The combined layout writes month rows only in the first monthRowLimit years: yearCounter_
  // rises in DoYearEnd, which runs after this hook on the same step, so a year's closing month is
  // still written.
  if (layoutMode == kLayoutMonthsYears && yearCounter_ < monthRowLimit)
    Append("M;" + PeriodFields(monthSnapshot_, true) + "\n");
  else if (layoutMode == kLayoutMonths)
    Append(PeriodFields(monthSnapshot_, false) + "\n");
}

void TPenvikRapport::DoYearEnd() {
  TBeregn::DoYearEnd();
  // Counted even when no row is written, so the month-row limit follows the calendar rather than
  // the text.
  ++yearCounter_;
  if (ClosesNoDay()) return;
  if (!RoomFor(15, 6)) return;  // "date;0;0;0;0;0;0\n"
  if (layoutMode == kLayoutYears)
    Append(PeriodFields(yearSnapshot_, true) + "\n");
  else if (layoutMode == kLayoutMonthsYears)
    Append("Y;" + PeriodFields(yearSnapshot_, true) + "\n");
}

void TPenvikRapport::DoEnd() {
  TBeregn::DoEnd();
  if (!WritesEvents()) return;
  // The closing row is dated the day before the final step: the end day in a savings run, which
  // steps one day past it, but the day before the last event in an investment run.
  totals_.endDate = stepDate_;
  const TPackedDate day = AddDays(-1, stepDate_);
  WriteEventRow({}, {kRowClosing, day, day, totals_.capitalisedLatest, totals_.balance});
}

}  // namespace ostrel32
