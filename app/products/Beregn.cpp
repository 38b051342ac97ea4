/*
 * Turns page setups into text input for calculation engines reached through handle-based C calls,
 * and reads their results back into reports, series and totals. TCalc keeps one fixed-size char
 * buffer that every page text, record text and engine result passes through. It also keeps a
 * latched error: the first nonzero code stands, and kBridgeError marks a check that failed before
 * anything was sent. Calculate runs Init, which clears errors and releases handles before
 * subclasses open new ones, then Input; FillReport, GetSeries and the totals read results
 * afterwards, each overwriting the buffer. TSparCalc and its subclasses use one engine handle,
 * while TPorteFoljeCalc opens one per page record and gathers them under a portfolio handle.
 */
#include "app/products/Beregn.h"

#include <algorithm>
#include <cstring>

#include "app/products/CalcDLL.h"
#include "library/files/Import.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"
#include "app/setup/PageSetup.h"
#include "app/products/PortFolioDLL.h"
#include "library/objects/PropertyLists.h"
#include "app/setup/SetupList.h"

namespace penvik {

// A multi-record page keeps a value per record; a single-record page ignores the record and gives
// its one value.
std::string RecordValueOf(TPageSetup& page, int record, const std::string& field) {
  return page.MultiRecord() ? page.GetRecValue(record, field) : page.GetValue(field);
}

// When the page lacks the name field or the record's name is blank, the heading falls back to
// "Fond" for the "Aksje" name field and to "Konto" otherwise.
std::string RowHeading(TPageSetup& page, int record, const std::string& nameField) {
  const std::string name = page.IndexOfField(nameField) >= 0 ? RecordValueOf(page, record, nameField) : "";
  if (!kor::TrimText(name).empty()) return name;
  return kor::TextEquals(nameField, "Aksje") ? "Fond" : "Konto";
}

namespace {

const char* const kAccountPage = "Portef\xF8ljeKonti";
const char* const kFundPage = "Portef\xF8ljeAksjer";
const char* const kFundCaptionPage = "PorteF\xF8ljeAksjer";
const char* const kStartStopPage = "PorteF\xF8ljeStartSlutt";

// A field of a page with a value in a record; a field the page lacks has none.
bool RecordHasValue(TPageSetup& page, int record, const std::string& field) {
  return page.IndexOfField(field) >= 0 && !RecordValueOf(page, record, field).empty();
}

// True when any record of the named page has a nonempty value in the field; a missing page counts
// as having none.
bool PageHasValue(const std::string& pageName, const std::string& field) {
  TPageSetup* page = SetupList().FindPage(pageName);
  if (!page) return false;
  for (int i = 0; i < page->RecordCount(); ++i)
    if (RecordHasValue(*page, i, field)) return true;
  return false;
}

// The length of command text the lines make, each ended by CR LF.
std::size_t LinesLength(const std::vector<std::string>& lines) {
  std::size_t length = 0;
  for (const std::string& line : lines) length += line.size() + 2;
  return length;
}

// The name of the first field whose value holds what ends an item of the
// engine's input (";", CR or LF); empty when none does. Such a value would
// tell the engine more than the field shows.
std::string FieldEndingAnItem(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    std::size_t equals = line.find('=');
    // Only the part after the first '=' is searched, so a field name is never flagged, and a line
    // without '=' is skipped.
    if (equals != std::string::npos && line.find_first_of(";\r\n", equals + 1) != std::string::npos)
      return line.substr(0, equals);
  }
  return {};
}

std::string ItemEndText(const std::string& field, const std::string& where) {
  return "Feltet \"" + field + "\" " + where + " har et tegn som beregningen ikke kan ta imot (\";\" eller linjeskift). Ingen beregning er gjort.";
}

// Why a page's period cannot be calculated: an end date before its start
// date gives a course that ends before it begins, which the engine
// calculates without a word. It is told as the engine tells a wrong end
// date. Empty when the period is sound or not given.
std::string PeriodFault(TPageSetup& page) {
  // Only a single-record page that has both date fields is checked.
  if (page.MultiRecord() || page.IndexOfField("STARTDTO") < 0 || page.IndexOfField("STOPDTO") < 0) return {};
  const kor::TDateInt start = kor::TextToDateInt(page.GetValue("STARTDTO"));
  const kor::TDateInt stop = kor::TextToDateInt(page.GetValue("STOPDTO"));
  // A date that converts to 0 counts as not given, and an end on or after the start passes.
  if (start == 0 || stop == 0 || stop >= start) return {};
  return "Feil i \"Beregn til\"";
}

// CR and LF each end a line, so "ab\r\ncde" gives 3; the empty part between CR and LF counts as 0.
std::size_t LongestLine(const char* text) {
  std::size_t longest = 0, current = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == '\n' || *c == '\r') {
      longest = std::max(longest, current);
      current = 0;
    } else {
      ++current;
    }
  }
  return std::max(longest, current);
}

}  // namespace

// ---- TCalc ---------------------------------------------------------------

TCalc::TCalc() : buffer_(kBufferSize, '\0'), capacity_(static_cast<std::uint16_t>(kBufferSize)) {}

TCalc::~TCalc() = default;

// Errors are cleared and handles released before a subclass's own Init, which calls this first,
// opens new ones.
void TCalc::Init() {
  ClearError();
  Terminate();
}

void TCalc::Calculate() {
  Init();
  Input();
}

void TCalc::ClearError() {
  error_ = 0;
  bridgeError_.clear();
  courseNote_.clear();
}

// Only the first code is kept; later codes are ignored while one stands, so ErrorText reports the
// earliest failure.
void TCalc::SetError(std::int32_t code) {
  if (error_ == 0) error_ = code;
}

// Bridge errors obey the same latch, and the text is stored only when this call sets the code.
void TCalc::SetBridgeError(const std::string& text) {
  if (error_ != 0) return;
  error_ = kBridgeError;
  bridgeError_ = text;
}

void TCalc::GetRaw(const std::string&) { buffer_[0] = '\0'; }

std::string TCalc::ExactTotal(const std::string&) { return {}; }

bool TCalc::InputPage(const std::string& pageName) {
  TPageSetup* page = SetupList().FindPage(pageName);
  return page && PageText(*page);
}

// The engine would calculate with a value cut off in the middle, so a page
// whose text does not fit is not sent at all.
bool TCalc::PageText(TPageSetup& page) {
  buffer_[0] = '\0';
  std::vector<std::string> lines;
  page.GetValues(lines, smAllFields);
  // One byte is kept for the terminator; with a capacity of 100, a 99-character text is sent and a
  // 100-character one is refused.
  if (LinesLength(lines) > static_cast<std::size_t>(capacity_) - 1) {
    SetBridgeError("Siden \"" + page.ItemPart() + "\" har for mye tekst til beregningen (mer enn " +
                   kor::IntToText(capacity_ - 1) + " tegn). Ingen beregning er gjort.");
    return false;
  }
  // The checks run in order: size, then characters that end an item, then the period. The first
  // failure latches its text and leaves the buffer empty.
  if (std::string field = FieldEndingAnItem(lines); !field.empty()) {
    SetBridgeError(ItemEndText(field, "p\xE5 siden \"" + page.ItemPart() + "\""));
    return false;
  }
  if (std::string fault = PeriodFault(page); !fault.empty()) {
    SetBridgeError(fault);
    return false;
  }
  page.GetText(buffer_.data(), capacity_, smAllFields);
  return true;
}

// The same checks as PageText for one record, without the period check; rows are numbered from 1
// in the messages.
bool TCalc::RecordText(TPageSetup& page, int record) {
  buffer_[0] = '\0';
  std::vector<std::string> lines;
  page.GetRecordValues(lines, record);
  if (LinesLength(lines) > static_cast<std::size_t>(capacity_) - 1) {
    SetBridgeError("Rad " + kor::IntToText(record + 1) + " p\xE5 siden \"" + page.ItemPart() +
                   "\" har for mye tekst til beregningen (mer enn " + kor::IntToText(capacity_ - 1) +
                   " tegn). Ingen beregning er gjort.");
    return false;
  }
  if (std::string field = FieldEndingAnItem(lines); !field.empty()) {
    SetBridgeError(ItemEndText(field, "i rad " + kor::IntToText(record + 1) + " p\xE5 siden \"" + page.ItemPart() + "\""));
    return false;
  }
  page.GetRecordText(record, buffer_.data(), capacity_);
  return true;
}

void TCalc::SetNote(const std::string& text) {
  // The first note is kept; later ones are dropped.
  if (courseNote_.empty()) courseNote_ = text;
}

// Treats a result as possibly cut off when one more line as long as its longest would not fit.
// With a capacity of 100, 80 characters and a longest line of 20 give 100 ≥ 99 and set a note,
// while 70 and 20 give 90 and set none.
void TCalc::CheckCourseComplete(const std::string& key) {
  const std::size_t length = std::strlen(buffer_.data());
  if (length == 0 || !courseNote_.empty()) return;
  if (length + LongestLine(buffer_.data()) < static_cast<std::size_t>(capacity_) - 1) return;
  courseNote_ = "Forl\xF8pet \"" + key +
                "\" er for langt til \xE5 vises helt; rader kan mangle. Velg en kortere periode.";
}

// Each report field is fetched by name into the buffer and copied into the report; the code that
// fetch returns goes through the latch.
void TCalc::FillPanel(TCalcReport& report, const std::function<std::int32_t(const std::string&)>& fetch) {
  for (int i = 0; i < report.FieldCount(); ++i) {
    const std::string name = report.FieldName(i);
    SetError(fetch(name));
    if (!IsOk()) return;  // the remaining fields keep their values
    report.SetValue(name, Buffer());
  }
}

// The command's first two space-separated words choose the result, and a latched error skips
// reading. After an error or an empty buffer the report's text is emptied. The return value tells
// whether the first word was recognised.
bool TCalc::FillReport(TCalcReport& report) {
  buffer_[0] = '\0';
  bool known = false;
  if (IsOk()) {
    const std::string command = report.GetCommand();
    known = ReadResult(kor::GetFieldByChar(command, 1, ' '), kor::GetFieldByChar(command, 2, ' '), report);
  }
  if (!IsOk() || buffer_[0] == '\0') report.LoadText("");
  return known;
}

void TCalc::GetSeries(std::string& axisCaption, std::vector<std::string>& xCaptions, std::string& inCaption,
                      std::string& gainCaption, kor::TValues& paidIn, kor::TValues& gain) {
  // Both parses read the buffer GetRaw filled from SeriesKey, so nothing may use the buffer
  // between them.
  GetRaw(SeriesKey());
  inCaption = InCaption();
  gainCaption = GainCaption();
  axisCaption = "M\xE5ned";
  ParseSeries("M", xCaptions, paidIn, gain);
  // More than 24 monthly points switch to yearly points, parsed again from the same buffer.
  if (paidIn.Count() > 24) {
    axisCaption = "\xC5r";
    ParseSeries("Y", xCaptions, paidIn, gain);
  }
}

void TCalc::ParseSeries(const std::string& kind, std::vector<std::string>& xCaptions, kor::TValues& paidIn,
                        kor::TValues& gain) {
  kor::TImport reader;
  reader.SetText(buffer_.data());
  reader.SetSeparator(';');
  // A line needs at least one field beyond the higher value column, so columns 3 and 5 need 6
  // fields.
  const int needed = std::max({TotalColumn(), GainColumn(), 1}) + 1;
  int count = 0;
  // The first pass only counts lines of this kind; the count chooses the yearly caption format.
  while (reader.NextLine())
    if (kor::TextEquals(reader.GetField(0), kind)) ++count;
  reader.Rewind();
  xCaptions.clear();
  // The first caption is empty, so there is one caption more than there are values.
  xCaptions.emplace_back();
  paidIn.Clear();
  gain.Clear();
  while (reader.NextLine()) {
    // A line cut short at the buffer's end carries no figures.
    if (reader.FieldCount() < needed || !kor::TextEquals(reader.GetField(0), kind)) continue;
    const std::string& date = reader.GetField(1);
    if (kor::TextEquals(kind, "M"))
      xCaptions.push_back(kor::MonthName(kor::TextToInt(kor::CopyRange(date, 4, 5))).substr(0, 3));
    else if (count > 15)
      xCaptions.push_back(kor::CopyRange(date, 7, 8));
    else
      xCaptions.push_back(kor::FormatDateInt(kor::TextToDateInt(date), "YYYY"));
    const double total = reader.FieldAsFloat(TotalColumn());
    const double part = reader.FieldAsFloat(GainColumn());
    // Total minus gain gives the paid-in part, so the two series stack up to the total.
    paidIn.Add(total - part);
    gain.Add(part);
  }
}

// ---- TSparCalc -----------------------------------------------------------

TSparCalc::~TSparCalc() { TSparCalc::Terminate(); }

void TSparCalc::Init() {
  TCalc::Init();
  // TCalc::Init has already released any previous handle through Terminate.
  handle_ = QIinitialize();
}

void TSparCalc::Terminate() {
  // Zero marks no handle, so Terminate may run again, as the destructor does after Init.
  if (handle_ != 0) QIterminate(handle_);
  handle_ = 0;
}

std::string TSparCalc::ErrorText() {
  // Without an error, the text is the note about a cut-off result or a missing effective rate, or
  // empty when there is none.
  if (IsOk()) return CourseNote();
  if (LatchedError() == kBridgeError) return BridgeErrorText();
  char text[256] = {};
  QIgeterror(static_cast<std::uint16_t>(LatchedError()), text, sizeof text);
  return text;
}

// A missing page is skipped without an error. After an engine code has latched, later pages are
// still sent, but their codes are ignored.
void TSparCalc::InputPages(const std::vector<std::string>& pageNames) {
  for (const std::string& name : pageNames) {
    if (InputPage(name)) {
      SetError(QIinput(handle_, Buffer()));
    } else if (LatchedError() == kBridgeError) {
      return;  // a page that did not fit: nothing more is sent
    }
  }
}

bool TSparCalc::ReadResult(const std::string& word1, const std::string& word2, TCalcReport& report) {
  if (kor::TextEquals(word1, "pnMainCalc")) {
    FillPanel(report, [this](const std::string& name) {
      if (kor::TextEquals(name, "Sluttdato")) {
        const std::string end = EndText();
        // Sluttdato is answered from EndText, copied with its terminator into the buffer, and is
        // not asked of the engine.
        std::memcpy(Buffer(), end.c_str(), end.size() + 1);
        return std::int32_t{0};
      }
      const std::int16_t code = QIgetresult(handle_, name.c_str(), 0, Buffer(), Capacity());
      // Flows without an effective rate: the rate's field stays empty and
      // says why; the totals stand and print.
      if (code != kNoEffectiveRate) return static_cast<std::int32_t>(code);
      Buffer()[0] = '\0';
      char text[256] = {};
      QIgeterror(static_cast<std::uint16_t>(code), text, sizeof text);
      SetNote(text);
      return std::int32_t{0};
    });
    return true;
  }
  static const char* const kCourses[] = {"Forlop", "Forlop2", "Forlop3", "Forlop4", "Forlop6"};
  for (const char* course : kCourses) {
    if (!kor::TextEquals(word1, course)) continue;
    // Only Forlop6 takes the second word as its number; the other courses ask with 0.
    const std::int32_t parameter = kor::TextEquals(word1, "Forlop6") ? kor::TextToInt(word2) : 0;
    const std::string key = kor::ReplaceText("forlop", "FORLOP", course);
    SetError(QIgetresult(handle_, key.c_str(), parameter, Buffer(), Capacity()));
    if (IsOk()) {
      CheckCourseComplete(key);
      report.LoadText(Buffer());
    }
    // A recognised course returns true even after an error, and FillReport then empties the
    // report.
    return true;
  }
  return false;
}

void TSparCalc::GetRaw(const std::string& key) {
  SetError(QIgetresult(handle_, key.c_str(), 9999, Buffer(), Capacity()));
  if (IsOk()) CheckCourseComplete(key);
}

std::string TSparCalc::ExactTotal(const std::string& name) {
  // The match position counts from 1 and 0 means no match, so SluttInn through SluttSaldo select
  // totals 1 to 4.
  const int which = kor::IndexOfText(name, {"SluttInn", "SluttUt", "SluttRnt", "SluttSaldo"});
  if (which == 0 || !IsOk()) return {};
  // Year rows: date, deposits, withdrawals, interest, net deposits to date, interest to date, balance.
  GetRaw("Forlop3");
  if (!IsOk()) return {};
  kor::TImport reader;
  reader.SetText(Buffer());
  reader.SetSeparator(';');
  double deposits = 0, withdrawals = 0, interest = 0, balance = 0;
  bool rows = false;
  // Deposits and withdrawals are summed over every year row, while interest and balance keep the
  // last row's running values.
  while (reader.NextLine()) {
    if (reader.FieldCount() < 7) continue;
    deposits += reader.FieldAsFloat(1);
    withdrawals += reader.FieldAsFloat(2);
    interest = reader.FieldAsFloat(5);
    balance = reader.FieldAsFloat(6);
    rows = true;
  }
  if (!rows) return {};
  // The last year row is taken before the end's step adds the interest still
  // accrued: with whole-krone capitalisation its fraction. The closing row
  // has the balance as the window's totals count it.
  if (which >= 3 && QIgetresult(handle_, "FORLOP2", 0, Buffer(), Capacity()) == 0) {
    kor::TImport events;
    events.SetText(Buffer());
    events.SetSeparator(';');
    while (events.NextLine())
      if (events.FieldCount() >= 4 && kor::TextEquals(events.GetField(0), "A")) {
        const double closing = events.FieldAsFloat(3);
        interest += closing - balance;
        balance = closing;
      }
  }
  const double totals[] = {deposits, withdrawals, interest, balance};
  return kor::FormatDecimal(2, totals[which - 1]);
}

namespace {

// The last day the figures of an engine calculation count, "DD.MM.YYYY";
// empty when it has none. The engine records its end with the course of
// postings; the figures count up to the day before the final step it records.
std::string FiguresEndOf(QIHandle handle, char* buffer, std::uint16_t capacity) {
  char end[32] = {};
  if (handle == 0 || QIgetresult(handle, "FORLOP2", 0, buffer, capacity) != 0 ||
      QIgetresult(handle, "Sluttdato", 0, end, sizeof end) != 0)
    return {};
  const kor::TDateInt step = kor::TextToDateInt(end);
  if (step == 0) return {};
  // One day is taken off through the date-time form, so month and year boundaries roll over.
  return kor::FormatDateInt(kor::DateTimeToDateInt(kor::DateIntToDateTime(step) - 1), "DD.MM.YYYY");
}

}  // namespace

std::string TSparCalc::EndDate() {
  if (!IsOk()) return {};
  return FiguresEndOf(handle_, Buffer(), Capacity());
}

// Both start and end must be readable dates. A readable "to" shortens the end, and "from" can only
// move the first posting later than start.
std::string LastPostingDate(const std::string& start, const std::string& from, const std::string& interval,
                            const std::string& to, const std::string& end) {
  const kor::TDateInt first = kor::TextToDateInt(start);
  kor::TDateInt stop = kor::TextToDateInt(end);
  if (first == 0 || stop == 0) return {};
  if (const kor::TDateInt until = kor::TextToDateInt(to); until != 0) stop = std::min(stop, until);
  const kor::TDateInt base = std::max(kor::TextToDateInt(from), first);
  const int months = kor::TextToInt(kor::TrimText(interval));
  // Each posting counts its months from the first one, its day held to the
  // month's length, as the engine steps.
  const int baseMonth = kor::DateIntYear(base) * 12 + kor::DateIntMonthIndex(base);
  kor::TDateInt posted = 0;
  int step = 1;
  for (kor::TDateInt due = base; due <= stop; ++step) {
    posted = due;
    // A zero or unreadable interval posts once, at base, when base is not after the end.
    if (months <= 0) break;
    const int month = baseMonth + step * months;
    due = kor::MakeDateInt(month / 12, month % 12 + 1,
                           std::min(kor::DateIntDay(base), kor::DaysInMonth(month % 12, month / 12)));
  }
  // Empty when even the first posting falls after the end.
  return posted == 0 ? std::string() : kor::FormatDateInt(posted, "DD.MM.YYYY");
}

void TInnskCalc::Input() {
  InputPages({"InskKntStart", "InskKntSpar", "InskKntRnt", "InskKntStd"});
  // Only a bridge error stops here; an engine error from the pages does not.
  if (LatchedError() == kBridgeError) return;
  // With a target the engine finds the first line's amount. Nobody typed that
  // amount, so nothing gave the line its value days: it takes the deposits'
  // value days of the terms shown, unless the line has days of its own.
  TPageSetup* start = SetupList().FindPage("InskKntStart");
  TPageSetup* saving = SetupList().FindPage("InskKntSpar");
  TPageSetup* terms = SetupList().FindPage("InskKntStd");
  if (!start || !saving || !terms || start->IndexOfField("SPAREMAAL") < 0 || terms->IndexOfField("InnskValDgr") < 0)
    return;
  if (start->GetFloatValue("SPAREMAAL") == 0 || RecordHasValue(*saving, 0, "SPBELOP") ||
      RecordHasValue(*saving, 0, "VALDGR"))
    return;
  const std::string days = kor::TrimText(terms->GetValue("InnskValDgr"));
  // The days go as one extra input line ended by CR LF, and its code is latched like any page's.
  if (!days.empty()) SetError(QIinput(Handle(), ("VALDGR#0=" + days + "\r\n").c_str()));
}

std::string TInnskCalc::InCaption() {
  return PageHasValue("InskKntStart", "INNGSALD") ? "Startsaldo + innskudd" : "Innskudd";
}

void TAksjeCalc::Input() { InputPages({"AksjeInput"}); }

std::string TAksjeCalc::InCaption() {
  return PageHasValue("AksjeInput", "INNGSALD") ? "Startverdi + kj\xF8p" : "Kj\xF8p";
}

void TBudsjettCalc::Input() { InputPages({"Start", "InnUt"}); }

std::string TBudsjettCalc::EndText() {
  const std::string end = EndDate();
  TPageSetup* start = SetupList().FindPage("Start");
  // An end date before the Start page's start date gives no end text. A start date that does not
  // convert leaves any readable end in place.
  if (!end.empty() && start && kor::TextToDateInt(end) < kor::TextToDateInt(start->GetValue("STARTDTO")))
    return {};
  return end;
}

std::string TBudsjettCalc::InCaption() { throw kor::EAbstractError("Abstract Error"); }

std::string TBudsjettCalc::GainCaption() { throw kor::EAbstractError("Abstract Error"); }

std::string TBudsjettCalc::LossCaption() { throw kor::EAbstractError("Abstract Error"); }

// ---- TPorteFoljeCalc -----------------------------------------------------

TPorteFoljeCalc::~TPorteFoljeCalc() { TPorteFoljeCalc::Terminate(); }

void TPorteFoljeCalc::Init() {
  TCalc::Init();
  portfolio_ = PFinitialize();
}

void TPorteFoljeCalc::Terminate() {
  // Both per-row lists are released and emptied first, then the portfolio handle.
  for (std::vector<QIHandle>* handles : {&accounts_, &stocks_}) {
    for (QIHandle& handle : *handles) {
      if (handle != 0) QIterminate(handle);
      handle = 0;
    }
    handles->clear();
  }
  if (portfolio_ != 0) PFterminate(portfolio_);
  portfolio_ = 0;
}

std::string TPorteFoljeCalc::ErrorText() {
  if (LatchedError() == kBridgeError) return BridgeErrorText();
  std::string text = app::PortfolioGetError(portfolio_);
  // The portfolio's own error text wins even when no code is latched; only when it is empty and
  // nothing is latched is the course note shown.
  return text.empty() && IsOk() ? CourseNote() : text;
}

void TPorteFoljeCalc::Input() {
  TPageSetup* startStop = SetupList().FindPage(kStartStopPage);
  TPageSetup* accounts = SetupList().FindPage(kAccountPage);
  TPageSetup* funds = SetupList().FindPage(kFundPage);
  // Funds are added only when the accounts passed their checks; a missing page adds nothing and
  // counts as passing.
  if (AddRows(accounts, "Kontotype", accounts_, startStop)) AddRows(funds, "Aksje", stocks_, startStop);
}

bool TPorteFoljeCalc::AddRows(TPageSetup* page, const std::string& nameField, std::vector<QIHandle>& handles,
                              TPageSetup* startStop) {
  if (!page) return true;
  // One slot per record, left at 0 where a row is skipped, so slot i matches record i.
  handles.assign(static_cast<std::size_t>(page->RecordCount()), 0);
  for (int i = 0; i < page->RecordCount(); ++i) {
    if (!RecordText(*page, i)) return false;
    if (Buffer()[0] == '\0') continue;
    // A record with none of the three amount fields filled gets no engine.
    if (!RecordHasValue(*page, i, "SPBELOP") && !RecordHasValue(*page, i, "SPAREMAAL") &&
        !RecordHasValue(*page, i, "INNGSALD"))
      continue;
    kor::ReplaceCharInBuf('_', '#', Buffer(), std::strlen(Buffer()));
    const QIHandle row = QIinitialize();
    const std::string name = page->IndexOfField(nameField) >= 0 ? RecordValueOf(*page, i, nameField) : "";
    app::SendInputText(row, "ProdNavn=" + name);
    // The codes of these inputs are not latched.
    QIinput(row, Buffer());
    handles[static_cast<std::size_t>(i)] = row;
    if (startStop) {
      // The buffer now holds the record, so the start/stop page is checked and written again for
      // each row. If it fails, no more rows are added; handles already opened stay in the list for
      // Terminate.
      if (!PageText(*startStop)) return false;
      QIinput(row, Buffer());
    }
    app::PortfolioAdd(portfolio_, row, RowHeading(*page, i, nameField));
  }
  return true;
}

bool TPorteFoljeCalc::ReadResult(const std::string& word1, const std::string& word2, TCalcReport& report) {
  if (kor::TextEquals(word1, "pnMainCalc")) {
    FillPanel(report, [this](const std::string& name) {
      return PFgetresult(portfolio_, name.c_str(), 0, Buffer(), Capacity());
    });
    return true;
  }
  // Forlop1 to Forlop3 go to the portfolio with both words, the second as text.
  if (kor::IndexOfText(word1, {"Forlop1", "Forlop2", "Forlop3"}) > 0) {
    SetError(app::PortfolioGetResultText(portfolio_, word1, word2, Capacity(), Buffer()));
    if (IsOk()) {
      CheckCourseComplete(word1);
      report.LoadText(Buffer());
    }
    return true;
  }
  if (kor::TextEquals(word1, "KontoRapp")) return RowReport(accounts_, word2, report);
  if (kor::TextEquals(word1, "AksjeRapp")) return RowReport(stocks_, word2, report);
  return false;
}

// A row outside the page's records has no calculation and an empty report.
bool TPorteFoljeCalc::RowReport(const std::vector<QIHandle>& handles, const std::string& word2,
                                TCalcReport& report) {
  // word2 holds "n,row": the course parameter and then the row index, so "3,0" asks row 0 with
  // parameter 3.
  const int row = kor::TextToInt(kor::GetFieldByChar(word2, 2, ','));
  const int n = kor::TextToInt(kor::GetFieldByChar(word2, 1, ','));
  const QIHandle handle =
      row >= 0 && row < static_cast<int>(handles.size()) ? handles[static_cast<std::size_t>(row)] : 0;
  // A row with no handle leaves the buffer empty without an error, so the report is loaded with
  // empty text.
  if (handle != 0)
    SetError(QIgetresult(handle, "FORLOP6", n, Buffer(), Capacity()));
  else
    Buffer()[0] = '\0';
  if (IsOk()) {
    CheckCourseComplete("FORLOP6");
    report.LoadText(Buffer());
  }
  return true;
}

void TPorteFoljeCalc::GetRaw(const std::string& key) {
  // The key holds a name and a number separated by a space, as in "Forlop1 0".
  SetError(app::PortfolioGetResult(portfolio_, kor::GetFieldByChar(key, 1, ' '),
                                   kor::TextToInt(kor::GetFieldByChar(key, 2, ' ')), Buffer(), Capacity()));
  if (IsOk()) CheckCourseComplete(key);
}

std::string TPorteFoljeCalc::ExactTotal(const std::string& name) {
  const int which = kor::IndexOfText(name, {"TotInn", "TotUt", "TotAvk", "TotVerdi"});
  if (which == 0 || !IsOk()) return {};
  // Without month lines: the opening line, "S;" date, six zeros and the
  // start values, and one line a year, "Y;" date, the year's three sums,
  // TotInn, TotUt, TotAvk and TotVerdi.
  GetRaw("Forlop1 0");
  if (!IsOk()) return {};
  kor::TImport reader;
  reader.SetText(Buffer());
  reader.SetSeparator(';');
  std::string total;
  while (reader.NextLine())
    if (reader.FieldCount() >= 9 && kor::TextEquals(reader.GetField(0), "Y"))
      total = kor::FormatDecimal(2, reader.FieldAsFloat(4 + which));
  return total;
}

std::string TPorteFoljeCalc::InCaption() {
  return PageHasValue(kAccountPage, "InngSald") || PageHasValue(kFundCaptionPage, "InngSald")
             ? "Startverdi + sparebel\xF8p"
             : "Sparebel\xF8p";
}

int TPorteFoljeCalc::DepositOf(const std::vector<QIHandle>& handles, int row) {
  if (row < 0 || row >= static_cast<int>(handles.size()) || handles[static_cast<std::size_t>(row)] == 0) return 0;
  // The return code is ignored; the buffer is emptied first, so a failed call does not leave the
  // previous result to be read.
  Buffer()[0] = '\0';
  QIgetresult(handles[static_cast<std::size_t>(row)], "INNSKBELOP", 0, Buffer(), Capacity());
  return kor::TextToInt(Buffer());
}

int TPorteFoljeCalc::AccountDepositOf(int row) { return DepositOf(accounts_, row); }

int TPorteFoljeCalc::StockDepositOf(int row) { return DepositOf(stocks_, row); }

std::string TPorteFoljeCalc::AccountEndDate(int row) {
  // A row out of range gives handle 0, which FiguresEndOf answers with an empty text.
  return IsOk() ? FiguresEndOf(AccountHandle(row), Buffer(), Capacity()) : std::string();
}

std::string TPorteFoljeCalc::StockEndDate(int row) {
  return IsOk() ? FiguresEndOf(StockHandle(row), Buffer(), Capacity()) : std::string();
}

QIHandle TPorteFoljeCalc::AccountHandle(int row) const {
  return row >= 0 && row < static_cast<int>(accounts_.size()) ? accounts_[static_cast<std::size_t>(row)] : 0;
}

QIHandle TPorteFoljeCalc::StockHandle(int row) const {
  return row >= 0 && row < static_cast<int>(stocks_.size()) ? stocks_[static_cast<std::size_t>(row)] : 0;
}

}  // namespace penvik
