/*
 * Adds up the monthly courses of several calculation handles into portfolio totals, tables and a
 * two-product comparison. GetResult takes the request and lends the caller's buffer for one call.
 * When any handle is stale it fetches each item's course, trims it and checks it for cutting, then
 * checks that all start dates match. BuildCourse or BuildComparison then walk every item's rows in
 * step through StartWalk and StepRows, writing lines with AppendLine or a single value with
 * WriteValue. error_ persists between calls, and the courseBuilt_ and comparisonBuilt_ flags let a
 * totals request reuse the last walk.
 */
#include "calc/tovra/PortFolio.h"

#include <algorithm>
#include <cstring>

#include "library/text/KorText.h"
#include "calc/tovra/TovraDates.h"

namespace tovra {

namespace {

// Table cells carry two decimals.
std::string Table(double value) { return kor::FormatDecimal(2, value); }
std::string Date(kor::TDateInt date) { return FormatDateInt(date, "DD.MM.YY"); }

// The month of a course row "DD.MM.YY;...", counted over a century; -1 when
// the row does not start with such a date.
int RowMonth(std::string_view row) {
  // The row must hold digits at positions 0, 1, 3, 4, 6 and 7. For example, "05.03.25;..." gives
  // 25 * 12 + 3 - 1 = 302.
  auto digit = [&](std::size_t i) { return i < row.size() && row[i] >= '0' && row[i] <= '9'; };
  if (!digit(0) || !digit(1) || !digit(3) || !digit(4) || !digit(6) || !digit(7)) return -1;
  const int month = (row[3] - '0') * 10 + (row[4] - '0');
  const int year = (row[6] - '0') * 10 + (row[7] - '0');
  return year * 12 + month - 1;
}

// Ostrel32 closes a period that ends where it starts with a row dated the day
// before the start. Such a course is its opening row alone: the closing row
// is dropped, so the course neither seems to have lost months nor runs
// backwards.
void DropClosingRowBeforeTheStart(char* course) {
  // The trim acts only when the text has exactly two rows: a single row or a third row returns
  // untouched. The first eight characters of each row are read as dates.
  const std::size_t first = std::strcspn(course, "\r\n");
  std::size_t next = first;
  while (course[next] == '\r' || course[next] == '\n') ++next;
  if (course[next] == '\0') return;
  const std::size_t second = next + std::strcspn(course + next, "\r\n");
  std::size_t after = second;
  while (course[after] == '\r' || course[after] == '\n') ++after;
  if (course[after] != '\0') return;
  const kor::TDateInt start = kor::TextToDateInt(std::string_view(course, first).substr(0, 8));
  const kor::TDateInt closing = kor::TextToDateInt(std::string_view(course + next, second - next).substr(0, 8));
  // When either date fails to read, it comes back as 0 and nothing is dropped. Otherwise, writing
  // a NUL at the start of the second row leaves the opening row alone.
  if (start != 0 && closing != 0 && closing < start) course[next] = '\0';
}

}  // namespace

// A course counts as possibly cut when two dated rows are more than one month apart, or when too
// little room is left for another row.
bool CourseMayBeCut(std::string_view course, std::size_t bufferSize) {
  std::size_t longest = 0;
  int previous = -1;
  std::size_t start = 0;
  while (start < course.size()) {
    std::size_t end = course.find('\n', start);
    if (end == std::string_view::npos) end = course.size();
    // The length counts the newline, so rows are compared at the size they occupy.
    longest = std::max(longest, end + 1 - start);
    const int month = RowMonth(course.substr(start, end - start));
    // Each row is the month of the one before or the next; two-digit years
    // wrap at the century.
    if (month >= 0 && previous >= 0 && (month - previous + 1200) % 1200 > 1) return true;
    if (month >= 0) previous = month;
    start = end + 1;
  }
  // A dropped last row leaves less room than a row needs. Rows grow as the
  // amounts grow, so twice the longest row seen is the margin.
  const std::size_t room = bufferSize > course.size() + 1 ? bufferSize - 1 - course.size() : 0;
  return room < 2 * longest;
}

// Names map to result types in list order starting at 1; an unlisted name gives kNoResult.
TResultType ResultTypeOf(std::string_view name) {
  static constexpr const char* kNames[] = {"TotInn",  "TotUt",   "TotAvk", "TotVerdi", "Forlop1",
                                           "Forlop2", "Forlop3", "Diff",   "TotDiff"};
  for (int i = 0; i < 9; ++i)
    if (kor::TextEquals(name, kNames[i])) return static_cast<TResultType>(i + 1);
  return kNoResult;
}

// ---- TPortFolioItem ---------------------------------------------------------

TPortFolioItem::TPortFolioItem(QIHandle handle, std::string name)
    : name_(std::move(name)), handle_(handle), course_(new char[kCourseSize]()) {}

void TPortFolioItem::ClearRow() {
  date = 0;
  deposits = withdrawals = interest = balance = 0;
}

// A course is fetched again only when none is held or the handle is no longer valid. Its opening
// row sets startDate and openingBalance and is then cleared from the row fields.
void TPortFolioItem::FetchCourse() {
  if (!HasCourse() || !QIcalcvalid(handle_)) {
    QIgetresult(handle_, "FORLOP5", 0, course_.get(), static_cast<std::uint16_t>(kCourseSize));
    cursor_ = 0;
    cut_ = false;
    if (QIgetcurrenterror(handle_) == 0) {
      DropClosingRowBeforeTheStart(course_.get());
      cut_ = CourseMayBeCut(std::string_view(course_.get(), std::strlen(course_.get())), kCourseSize);
      ReadRow();
      startDate = date;
      openingBalance = balance;
      ClearRow();
    }
  }
  // The cursor returns to the start in every case, so the next walk reads the opening row again as
  // its first row.
  cursor_ = 0;
}

bool TPortFolioItem::HasRow() const { return cursor_ < kCourseSize && course_[cursor_] != '\0'; }

bool TPortFolioItem::ReadRow() {
  if (!HasRow()) {
    ClearRow();
    return false;
  }
  std::size_t end = cursor_;
  while (end < kCourseSize && static_cast<unsigned char>(course_[end]) > 13) ++end;
  const std::string_view row(course_.get() + cursor_, end - cursor_);
  std::string_view fields[5];
  std::size_t start = 0;
  for (int i = 0; i < 5; ++i) {
    std::size_t semicolon = row.find(';', start);
    if (semicolon == std::string_view::npos) semicolon = row.size();
    // A row with fewer than five fields leaves the rest empty, and they read as zero.
    if (start <= row.size()) fields[i] = row.substr(start, semicolon - start);
    start = semicolon + 1;
  }
  date = kor::TextToDateInt(fields[0]);
  deposits = kor::TextToFloat(fields[1]);
  withdrawals = kor::TextToFloat(fields[2]);
  interest = kor::TextToFloat(fields[3]);
  balance = kor::TextToFloat(fields[4]);
  // Past the line end, but never past the text's end: what lies behind the
  // NUL is left over from a longer, older course.
  cursor_ = end < kCourseSize && course_[end] != '\0' ? end + 1 : end;
  return true;
}

std::string TPortFolioItem::ErrorText() const {
  char text[254] = {};
  QIgeterror(static_cast<std::uint16_t>(QIgetcurrenterror(handle_)), text, sizeof text);
  // The engine's text is prefixed with the item's name when it has one.
  return name_.empty() ? std::string(text) : name_ + ": " + text;
}

// ---- TPortFolio -------------------------------------------------------------

void TPortFolio::Add(QIHandle handle, std::string_view name) {
  items_.push_back(std::make_unique<TPortFolioItem>(handle, std::string(name)));
  // A new item invalidates any course or comparison built before it.
  ClearBuilt();
}

void TPortFolio::Clear() {
  items_.clear();
  error_ = 0;
  ClearBuilt();
}

// Portfolio codes have their own texts. Any other code is explained by the first item whose handle
// reports an error, or by empty text.
std::string TPortFolio::ErrorText() const {
  switch (error_) {
    case kErrStartDates:
      return "Et eller flere produkter i portef\xF8" "ljen er angitt med fra-dato tidligere enn f\xF8"
             "rste beregningsdato";
    case kErrUnknownResult: return "Ikke-definert funksjonskall";
    case kErrEndDates:
      return "Et eller flere produkter i portef\xF8" "ljen er angitt med til-dato senere enn siste beregningsdato";
    case kErrNeedsTwo: return "Sammenligning krever 2 produkter";
    case kErrCourseCut:
      return "Et eller flere produkter i portef\xF8" "ljen har et for langt forl\xF8" "p til \xE5"
             " summeres (for mange \xE5" "r eller desimaler)";
    default:
      for (const auto& item : items_)
        if (QIgetcurrenterror(item->Handle()) != 0) return item->ErrorText();
      return {};
  }
}

void TPortFolio::EmptyBuffer() {
  textLength_ = 0;
  if (buffer_ && length_ > 0) buffer_[0] = '\0';
}

void TPortFolio::AppendLine(const std::string& line) {
  // Any append, even a dropped one, ends the first-line state that the walk checks.
  firstLine_ = false;
  if (!buffer_ || length_ == 0) return;
  // A line that does not fit whole is dropped, so the buffer never ends mid-line. With length 10
  // and 5 characters held, a 5-character line needs 10 of the 9 usable bytes and is skipped.
  if (textLength_ + line.size() <= length_ - 1) {
    std::memcpy(buffer_ + textLength_, line.data(), line.size());
    textLength_ += line.size();
  }
  buffer_[textLength_] = '\0';
}

void TPortFolio::WriteValue(double value) {
  if (!buffer_ || length_ == 0) return;
  // The value is written with no decimals from the start of the buffer and is cut to fit.
  const std::string text = kor::FormatDecimal(0, value);
  const std::size_t n = std::min(text.size(), length_ - 1);
  std::memcpy(buffer_, text.data(), n);
  buffer_[n] = '\0';
}

int TPortFolio::GetResult(std::string_view name, std::int32_t parameter, char* buffer, std::size_t length) {
  // While an error is held, the call takes neither a new request nor a buffer, so nothing is
  // written and the same code is returned again.
  if (error_ == 0) {
    type_ = ResultTypeOf(name);
    parameter_ = parameter;
    buffer_ = buffer;
    length_ = buffer ? length : 0;
  }
  // An item whose course was never fetched counts as stale too, so a handle
  // calculated before it was added still delivers its course.
  const bool stale = std::any_of(items_.begin(), items_.end(), [](const auto& item) {
    return !QIcalcvalid(item->Handle()) || !item->HasCourse();
  });
  if (stale) {
    ClearBuilt();
    if (error_ == 0) {
      for (const auto& item : items_) {
        item->FetchCourse();
        // Items are fetched in order and the loop stops at the first engine error or cut course.
        error_ = QIgetcurrenterror(item->Handle());
        if (error_ == 0 && item->CourseCut()) error_ = kErrCourseCut;
        if (error_ != 0) break;
      }
    }
    // Every item must start on the same date as the one before it, or the sums would mix different
    // months.
    if (error_ == 0)
      for (std::size_t i = 1; i < items_.size(); ++i)
        if (items_[i]->startDate != items_[i - 1]->startDate) error_ = kErrStartDates;
  }
  if (error_ == 0) {
    switch (type_) {
      case kTotInn: case kTotUt: case kTotAvk: case kTotVerdi:
        BuildCourse();
        // The four totals come from one shared walk; only the value written differs.
        WriteValue(type_ == kTotInn ? totInn : type_ == kTotUt ? totUt : type_ == kTotAvk ? totAvk : totVerdi);
        break;
      case kForlop1: case kForlop2: case kForlop3:
        BuildCourse();
        break;
      case kDiff:
        BuildComparison();
        break;
      case kTotDiff:
        BuildComparison();
        // With other than two items no difference exists, so no value is written.
        if (error_ != kErrNeedsTwo) WriteValue(totDiff);
        break;
      case kNoResult:
        error_ = kErrUnknownResult;
        break;
    }
  }
  const int code = error_;
  buffer_ = nullptr;  // the caller's buffer is only lent for this call
  length_ = 0;
  return code;
}

// Every item is rewound and the walk starts at the earliest start date, in year 1.
void TPortFolio::StartWalk() {
  firstLine_ = true;
  currentDate_ = items_.front()->startDate;
  for (std::size_t i = 1; i < items_.size(); ++i) currentDate_ = MinDateInt(currentDate_, items_[i]->startDate);
  yearCounter_ = 1;
  for (const auto& item : items_) item->Rewind();
}

bool TPortFolio::AllHaveRows() const {
  return std::all_of(items_.begin(), items_.end(), [](const auto& item) { return item->HasRow(); });
}

bool TPortFolio::AnyHasRows() const {
  return std::any_of(items_.begin(), items_.end(), [](const auto& item) { return item->HasRow(); });
}

// Every item advances one row; the first item's date stands for the row. On a year change,
// lastDateOfYear_ keeps the previous row's date, so the year line carries the last month of the
// year that closed.
bool TPortFolio::StepRows() {
  for (const auto& item : items_) item->ReadRow();
  const kor::TDateInt rowDate = items_.front()->date;
  const bool yearChanged = !firstLine_ && kor::DateIntYear(rowDate) != kor::DateIntYear(currentDate_);
  if (yearChanged) lastDateOfYear_ = currentDate_;
  currentDate_ = rowDate;
  return yearChanged;
}

void TPortFolio::BuildCourse() {
  comparisonBuilt_ = false;
  EmptyBuffer();
  const bool table = type_ == kForlop1 || type_ == kForlop2 || type_ == kForlop3;
  if (items_.empty()) {
    // Nothing to add up: the totals of an earlier portfolio must not show.
    totInn = totUt = totAvk = totVerdi = 0;
    return;
  }
  // Table requests always rebuild. A totals request reuses a finished walk because the totals stay
  // in their fields.
  if (!table && courseBuilt_) return;

  StartWalk();
  double yearDeposits = 0, yearWithdrawals = 0, yearInterest = 0;
  totInn = totUt = totAvk = totVerdi = 0;
  auto yearLine = [&] {
    return "Y;" + Date(lastDateOfYear_) + ";" + Table(yearDeposits) + ";" + Table(yearWithdrawals) + ";" +
           Table(yearInterest) + ";" + Table(totInn) + ";" + Table(totUt) + ";" + Table(totAvk) + ";" +
           Table(totVerdi) + "\r";
  };

  if (type_ == kForlop3) {
    std::string header = "Dato|A|10|L";
    for (const auto& item : items_) header += ";" + item->Name() + "|T2|14|R";
    AppendLine(header + ";Sum|T2|14|R\r");
  }

  // The walk ends as soon as any item runs out of rows; rows left over in other items are reported
  // as kErrEndDates below.
  while (AllHaveRows()) {
    if (StepRows()) {
      if (type_ == kForlop1) AppendLine(yearLine());
      yearDeposits = yearWithdrawals = yearInterest = 0;
      ++yearCounter_;
    }
    double monthDeposits = 0, monthWithdrawals = 0, monthInterest = 0, monthValue = 0;
    for (const auto& item : items_) {
      monthDeposits += item->deposits;
      monthWithdrawals += item->withdrawals;
      monthInterest += item->interest;
      monthValue += item->balance;
    }
    yearDeposits += monthDeposits;
    yearWithdrawals += monthWithdrawals;
    yearInterest += monthInterest;
    totInn += monthDeposits;
    totUt += monthWithdrawals;
    totAvk += monthInterest;
    // The value is the combined balance of the latest month, not a sum over months.
    totVerdi = monthValue;

    const std::string date = Date(currentDate_);
    if (type_ == kForlop1) {
      if (firstLine_) {
        const std::string zero = ";" + Table(0);
        AppendLine("S;" + date + zero + zero + zero + zero + zero + zero + ";" + Table(totVerdi) + "\r");
      } else if (parameter_ >= yearCounter_) {
        AppendLine("M;" + date + ";" + Table(monthDeposits) + ";" + Table(monthWithdrawals) + ";" +
                   Table(monthInterest) + ";" + Table(totInn) + ";" + Table(totUt) + ";" + Table(totAvk) + ";" +
                   Table(totVerdi) + "\r");
      }
    } else if (type_ == kForlop2 || type_ == kForlop3) {
      // Past the first parameter_ years only December rows remain, one per year.
      if (parameter_ >= yearCounter_ || kor::DateIntMonth(currentDate_) == 12) {
        std::string line = date;
        for (const auto& item : items_) line += ";" + Table(item->balance);
        AppendLine(line + ";" + Table(totVerdi) + "\r");
      }
    }
  }
  lastDateOfYear_ = currentDate_;
  // The final year line closes the last, possibly partial, year.
  if (type_ == kForlop1) AppendLine(yearLine());
  if (error_ == 0 && AnyHasRows()) error_ = kErrEndDates;
  courseBuilt_ = true;
}

void TPortFolio::BuildComparison() {
  courseBuilt_ = false;
  // Exactly two items are needed; differences are always the second minus the first.
  if (items_.size() != 2) {
    error_ = kErrNeedsTwo;
    return;
  }
  EmptyBuffer();
  // The buffer is emptied before the reuse check, so a cached TotDiff request writes only its
  // value.
  if (type_ != kDiff && comparisonBuilt_) return;

  StartWalk();
  totInn = totUt = totAvk = totVerdi = 0;
  struct Sums {
    double net = 0, interest = 0, balance = 0;
  };
  Sums running[2], final[2];
  TPortFolioItem& a = *items_[0];
  TPortFolioItem& b = *items_[1];
  auto fields = [](const Sums& x, const Sums& y) {
    return ";" + Table(x.net) + ";" + Table(x.interest) + ";" + Table(x.balance) + ";" + Table(y.net) + ";" +
           Table(y.interest) + ";" + Table(y.balance) + ";" + Table(y.net - x.net) + ";" +
           Table(y.interest - x.interest) + ";" + Table(y.balance - x.balance) + "\r";
  };

  while (AllHaveRows()) {
    if (StepRows()) {
      if (type_ == kDiff) AppendLine("Y;" + Date(lastDateOfYear_) + fields(running[0], running[1]));
      ++yearCounter_;
    }
    for (int i = 0; i < 2; ++i) {
      const TPortFolioItem& item = *items_[i];
      // Each row's figures go into both running[i] and final[i].
      for (Sums* s : {&running[i], &final[i]}) {
        s->net += item.NetDeposits();
        s->interest += item.interest;
        s->balance = item.balance;
      }
    }
    // totDiff follows the latest row and ends as the difference of the closing balances.
    totDiff = b.balance - a.balance;
    if (type_ != kDiff) continue;
    const std::string date = Date(currentDate_);
    if (firstLine_) {
      const std::string zero = ";" + Table(0);
      AppendLine("S;" + date + zero + zero + ";" + Table(a.balance) + zero + zero + ";" + Table(b.balance) + zero +
                 zero + ";" + Table(b.balance - a.balance) + "\r");
    } else if (parameter_ >= yearCounter_) {
      const Sums month[2] = {{a.NetDeposits(), a.interest, a.balance}, {b.NetDeposits(), b.interest, b.balance}};
      AppendLine("M;" + date + fields(month[0], month[1]));
    }
  }
  lastDateOfYear_ = currentDate_;
  if (type_ == kDiff) {
    AppendLine("Y;" + Date(lastDateOfYear_) + fields(running[0], running[1]));
    // The T line repeats the final sums of both items and their differences, dated at the last
    // row.
    AppendLine("T;" + Date(lastDateOfYear_) + fields(final[0], final[1]));
  }
  if (error_ == 0 && AnyHasRows()) error_ = kErrEndDates;
  comparisonBuilt_ = true;
}

}  // namespace tovra
