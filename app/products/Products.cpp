/*
 * Implements the savings products that the main window hosts. CreateProduct picks a product class
 * by group id, and each product owns one calculation and reaches the window only through
 * TProductHost. A single update manager holds a lock count and the main product. Field changes ask
 * it to recalculate, and BeginUpdate/EndUpdate pairs batch a run of changes so that the
 * calculation runs once when the last pair closes. Products also answer the report engine's letter
 * variables, row styles, report fills and inserts (charts, per-row reports), reading setup pages
 * by name through SetupList. Date fields that move past the start or stop date pull that date
 * along.
 */
#include "app/products/Products.h"

#include <algorithm>

#include "app/products/Globals.h"
#include "library/dates/KorDates.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "screen/panel/KorWin.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"

namespace penvik {

namespace {

// Names of the portfolio's account, fund and start/stop pages in the setup list; kDefaultAccount
// is the choice put first in the "Kontotype" mask and stands for the default account type.
const char* const kAccountPage = "Portef\xF8ljeKonti";
const char* const kFundPage = "Portef\xF8ljeAksjer";
const char* const kStartStopPage = "PorteF\xF8ljeStartSlutt";
const char* const kDefaultAccount = "Default konto";

// A match is any IndexOfText result above 0, as every caller reads it.
bool PageIs(const TPageSetup& page, std::initializer_list<std::string_view> names) {
  return kor::IndexOfText(page.ItemPart(), names) > 0;
}

// Null when no page has the name; every caller checks before use.
TPageSetup* FindPage(const std::string& name) { return SetupList().FindPage(name); }

// The engine names a date field by its usual caption; the page on screen may
// call it otherwise (the target saving's "Beregn til" reads "M\xE5let n\xE5s"),
// and the user must find the field the message means.
std::string WithCaptionsShown(std::string text) {
  // Each pair maps a caption the engine writes to the field whose on-screen label replaces it.
  // Only the first quoted occurrence of each caption is replaced.
  static const std::pair<const char*, const char*> kNamed[] = {{"Beregn til", "STOPDTO"}, {"Startdato", "STARTDTO"}};
  for (const auto& [caption, field] : kNamed) {
    const std::string quoted = std::string("\"") + caption + "\"";
    const std::size_t at = text.find(quoted);
    if (at == std::string::npos) continue;
    for (const auto& entry : SetupList().Pages()) {
      TPageSetup* page = entry.second;
      // Only a page that is on screen and visible, has the field and does not hide it may lend its
      // label.
      if (!page || !page->Window() || !page->Window()->Page() || !page->Visible || page->IndexOfField(field) < 0 ||
          page->GetStatus(field) == fsHidden)
        continue;
      const std::string shown = kor::TrimText(page->GetLabel(field));
      if (!shown.empty()) text.replace(at, quoted.size(), "\"" + shown + "\"");
      // The first page that qualifies ends the search even when its label is blank, and the text
      // then keeps the engine's caption.
      break;
    }
  }
  return text;
}

kor::TDateInt DateOf(TPageSetup& page, const std::string& field) {
  return kor::TextToDateInt(page.GetValue(field));
}

// The date a field holds when it holds one whole ("15." reads as a date of
// the year 2000, and is none); 0 otherwise.
kor::TDateInt WholeDateOf(TPageSetup& page, const std::string& field) {
  const std::string text = page.GetValue(field);
  const kor::TDateInt date = kor::TextToDateInt(text);
  // The text must be exactly the formatted date: "1.3.2024" formats as "01.03.2024", differs, and
  // gives 0, just as a partly typed "15." does.
  return date != 0 && kor::IsValidDateInt(date) && kor::FormatDateInt(date, "DD.MM.YYYY") == text ? date : 0;
}

// A date field moved before the start date moves the start date with it.
void MoveStartDate(TPageSetup& page, const std::string& field, const std::string& startPage,
                   const std::string& startField, bool asTypedText) {
  // Nothing happens without the start page or its field. asTypedText copies the field's text as
  // typed (bank and budget); otherwise the date is reformatted (portfolio).
  TPageSetup* start = FindPage(startPage);
  if (!start || start->IndexOfField(startField) < 0) return;
  const kor::TDateInt date = WholeDateOf(page, field);
  // Only an earlier whole date moves the start date; a later date or an unfinished one leaves it
  // as it was.
  if (date != 0 && date < DateOf(*start, startField))
    start->SetValue(startField, asTypedText ? page.GetValue(field) : kor::FormatDateInt(date, "DD.MM.YYYY"));
}

// FIELD#n of a page of records whose record n has no value there: the
// record is empty, and a letter's loop over the records must not be told the
// first record's value in its place.
bool IsEmptyRecordField(const std::string& name) {
  // "SPBELOP#3" gives the field "SPBELOP" and the index "3".
  const std::string field = kor::GetFieldByChar(name, 1, '#');
  const std::string index = kor::GetFieldByChar(name, 2, '#');
  TPageSetup* page = SetupList().FindPageWithField(field);
  // A single-record page, or a missing or non-numeric index, is not an empty record, so the caller
  // goes on to read the value.
  if (!page || !page->MultiRecord() || index.empty() || index.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int record = kor::TextToInt(index);
  // An index past the last record counts as not empty as well.
  return record >= 0 && record < page->RecordCount() && page->GetRecValue(record, field).empty();
}

// Turns the busy cursor off in its destructor, so the cursor is reset even when drawing the chart
// throws.
struct BusyCursor {
  explicit BusyCursor(TProductHost& busyHost) : host(busyHost) { host.SetBusyCursor(true); }
  ~BusyCursor() { host.SetBusyCursor(false); }
  TProductHost& host;
};

}  // namespace

// ---- the update lock -----------------------------------------------------

TUpdateMng& UpdateMng() {
  // One manager for the run, shared by every product through this function.
  static TUpdateMng mng;
  return mng;
}

void TUpdateMng::Unlock() {
  // Never goes below zero and never recalculates; it closes a Lock.
  if (count_ > 0) --count_;
}

// Closes a BeginUpdate. When the count reaches zero the batch gets its one recalculation, and an
// unmatched call at zero recalculates too.
void TUpdateMng::EndUpdate() {
  if (count_ > 0) --count_;
  if (count_ == 0) Recalculate();
}

void TUpdateMng::Recalculate() {
  // Skipped inside a batch or a running calculation, and when no main product is set.
  if (count_ == 0 && product_) product_->Recalculate();
}

// A stacked bar chart of the given pixel size, before any series is added.
std::unique_ptr<report::TKorImageGraph> CreateChart(TChartSize size) {
  auto chart = std::make_unique<report::TKorImageGraph>(size.width, size.height);
  chart->Data.ChartKind = 1;
  chart->Data.Stacked = true;
  return chart;
}

// Splits each bar into three series: paid in, gain above zero and loss below it. Paid in 100 with
// gain -30 gives value 70, shown as paid in 70 and loss -30. Paid in 100 with gain -130 gives
// value -30, shown as paid in 100 and loss -30: 130 together, the length of the loss that cut
// across zero.
ChartParts PartsOf(const kor::TValues& paidIn, const kor::TValues& gain) {
  ChartParts parts;
  for (int i = 0; i < paidIn.Count(); ++i) {
    // A gain series shorter than the paid-in one counts as 0 for the missing points; the paid-in
    // count sets the number of bars.
    const double p = paidIn.Get(i), g = i < gain.Count() ? gain.Get(i) : 0;
    const double value = p + g;
    double shownPaidIn = p, shownGain = std::max(g, 0.0), shownLoss = std::min(g, 0.0);
    // Of two parts of opposite signs, the one on the value's side of nought
    // ends at the value and the other stands on the other side: the bar's
    // far end is the value, and the two parts together are as long as the
    // part that was cut into.
    if (p > 0 && g < 0) {
      if (value >= 0)
        shownPaidIn = value;
      else
        shownLoss = value;
    } else if (p < 0 && g > 0) {
      if (value >= 0)
        shownGain = value;
      else
        shownPaidIn = value;
    }
    parts.paidIn.Add(shownPaidIn);
    parts.gain.Add(shownGain);
    parts.loss.Add(shownLoss);
    // The flags follow the raw gain, so one negative month puts a loss series in the chart.
    parts.gained = parts.gained || g > 0;
    parts.lost = parts.lost || g < 0;
  }
  return parts;
}

std::string MonthCaption(int month) {
  static const char* const kCaptions[] = {"Jan",  "Feb", "Mars", "Apr", "Mai", "Juni",
                                          "Juli", "Aug", "Sept", "Okt", "Nov", "Des"};
  // Month 1 gives "Jan"; a month outside 1 to 12 gives an empty caption.
  return month >= 1 && month <= 12 ? kCaptions[month - 1] : "";
}

// ---- TProduct ------------------------------------------------------------

TProduct::~TProduct() {
  // The calculation goes first, then the product's window controls are hidden. The manager is
  // cleared only when this product is still its main product, so a newer product stays registered.
  calc_.reset();
  host_.SetChartViewerVisible(false);
  host_.SetAmountsEditEnabled(false);
  if (UpdateMng().MainProduct() == this) UpdateMng().SetMainProduct(nullptr);
}

// Called by CreateProduct after construction: makes the calculation and registers this product, so
// that later recalculations reach it.
void TProduct::Created() {
  calc_ = CreateCalc();
  UpdateMng().SetMainProduct(this);
}

void TProduct::Reset() {
  // The batch makes EndUpdate run one recalculation with the new calculation.
  UpdateMng().BeginUpdate();
  calc_.reset();
  calc_ = CreateCalc();
  UpdateMng().EndUpdate();
}

void TProduct::FilterEntry(const std::string&, const std::string&, bool&) {}
void TProduct::OnPageFieldSetup(const std::string&, const std::string&, TSetupItem&) {}
void TProduct::OnReportFieldSetup(const std::string&, const std::string&, TSetupItem&) {}
void TProduct::OnPageLoaded(TPageSetup&) {}
void TProduct::OnPageSaved(TPageSetup&) {}
void TProduct::OnPageKey(TPageSetup&, screen::TKorMsg&) {}
// Every hook change ends here: a recalculation request that a batch or a running calculation
// swallows.
void TProduct::OnFieldChanged(TPageSetup&, const std::string&) { UpdateMng().Recalculate(); }

void TProduct::GetVariable(const std::string& name, std::string& value) {
  // "Dato" is today's date. A "FIELD#n" name takes the setup list's value of the base field unless
  // record n is empty. Any other name leaves value untouched, so subclasses can fill it.
  if (kor::TextEquals(name, "Dato"))
    value = kor::FormatDateInt(kor::TodayDateInt(), "DD.MM.YYYY");
  else if (name.find('#') != std::string::npos && !IsEmptyRecordField(name))
    value = SetupList().GetValue(BaseNameOf(name));
}

bool TProduct::FillReport(TCalcReport& report) {
  if (!calc_) return false;
  // Each field named in NegativeWords and present in the report: a value with a leading minus
  // loses it and the field text becomes the words, as in "-49.520" shown as "49.520" after the
  // words. Any other value clears the text.
  const bool known = calc_->FillReport(report);
  // "Tap 49.520" beside a sentence that speaks of a loss, where the screen shows "Gevinst -49.520".
  for (const auto& [name, words] : NegativeWords())
    for (int i = 0; i < report.FieldCount(); ++i) {
      if (!kor::TextEquals(report.FieldName(i), name)) continue;
      const std::string value = kor::TrimText(report.GetValue(name));
      const bool below = !value.empty() && value[0] == '-';
      if (below) report.SetValue(name, value.substr(1));
      report.SetFieldText(name, below ? words : "");
    }
  return known;
}

void TProduct::GetRowStyle(const std::string&, std::string&, int&, int) {}

void TProduct::WriteInsert(const std::string&, kor::Stream&) {}

void TProduct::Recalculate() {
  TUpdateMng& mng = UpdateMng();
  // A locked manager means a batch or a calculation already running. Field changes made while
  // calculating call back here and are dropped, so the calculation never re-enters itself.
  if (!mng.IsUnlocked()) return;
  mng.Lock();
  try {
    Calculate();
  } catch (...) {
    mng.Unlock();
    throw;
  }
  mng.Unlock();
}

void TProduct::Calculate() {
  // Results are shown before the error panel is set, and an empty error text hides the panel.
  if (!calc_) return;
  calc_->Calculate();
  ShowResults();
  host_.ShowErrorText(WithCaptionsShown(calc_->ErrorText()));
}

std::string TProduct::GetErrorText() { return calc_ ? WithCaptionsShown(calc_->ErrorText()) : std::string(); }

std::string TProduct::CalculationFailure() {
  // Empty when there is no calculation or it is ok. A failure without its own text still gets a
  // message.
  if (!calc_ || calc_->IsOk()) return {};
  const std::string text = GetErrorText();
  return text.empty() ? "Beregningen ga ingen resultater." : text;
}

void TProduct::ShowGraph() {
  BusyCursor busy(host_);
  kor::MemoryStream stream;
  WriteGraph(stream, kChartSize);
  // An empty stream means the product drew no chart (a budget, or only zero series), and the
  // viewer is cleared instead.
  if (stream.Size() == 0) {
    host_.ClearChart();
  } else {
    stream.Seek(0, kor::SeekOrigin::Begin);
    host_.LoadChart(stream);
  }
}

int TProduct::RowIndexOf(const std::string& name) { return kor::TextToInt(kor::GetFieldByChar(name, 2, '#')); }

std::string TProduct::BaseNameOf(const std::string& name) { return kor::GetFieldByChar(name, 1, '#'); }

// Null for an unknown group id; Created runs only on a product that was made.
std::unique_ptr<TProduct> CreateProduct(const std::string& groupId, TProductHost& host) {
  std::unique_ptr<TProduct> product;
  if (kor::TextEquals(groupId, "INSK"))
    product = std::make_unique<TBankSpar>(host);
  else if (kor::TextEquals(groupId, "AKSJE"))
    product = std::make_unique<TAksjeSpar>(host);
  else if (kor::TextEquals(groupId, "PORTF"))
    product = std::make_unique<TPorteFolje>(host);
  else if (kor::TextEquals(groupId, "BUD"))
    product = std::make_unique<TBudsjett>(host);
  if (product) product->Created();
  return product;
}

// ---- TSpar ---------------------------------------------------------------

TSpar::TSpar(TProductHost& host) : TProduct(host) {
  // Every saving shows the chart page and result controls and adds the amounts dialog from the
  // screen setup file. Changes in that dialog go to this product's OnFieldChanged and so reach the
  // recalculation.
  host.SetChartViewerVisible(true);
  host.SetChartTabVisible(true);
  host.ShowResultControls();
  host.SetReportsHelpContext(51);
  dialogs_.AddDialog(kor::LocateDataFile(host.ScreenSetupFile()), "Bel\xF8pDlg", true);
  dialogs_.SetOnFieldChanged([this](TPageSetup& page, const std::string& field) { OnFieldChanged(page, field); });
}

TSpar::~TSpar() = default;

void TSpar::ShowResults() {
  // Both the result grid and the result panel are filled, each only when the report hook finds it.
  if (!calc_ || !ReportHooks().find) return;
  for (const char* name : {"grMainCalc", "pnMainCalc"})
    if (TCalcReport* report = ReportHooks().find(name)) calc_->FillReport(*report);
}

// Writes nothing without a calculation, or when both series sum to 0. Paid in is always the first
// series. With a loss, gain is added only if some month gained, then the loss; without a loss,
// gain alone follows.
void TSpar::WriteGraph(kor::Stream& stream, TChartSize size) {
  if (!calc_) return;
  auto chart = CreateChart(size);
  kor::TValues paidIn, gain;
  std::vector<std::string> captions;
  std::string axis, inCaption, gainCaption;
  calc_->GetSeries(axis, captions, inCaption, gainCaption, paidIn, gain);
  if (paidIn.Sum() == 0 && gain.Sum() == 0) return;
  const ChartParts parts = PartsOf(paidIn, gain);
  chart->Data.Add(parts.paidIn);
  if (parts.lost) {
    if (parts.gained) chart->Data.Add(parts.gain);
    chart->Data.Add(parts.loss);
  } else {
    chart->Data.Add(parts.gain);
  }
  chart->Data.ChartKind = 1;
  chart->Data.Stacked = true;
  chart->Data.XCaption = axis;
  chart->Data.YCaption.clear();
  chart->Data.PrepareScales();
  chart->Data.SetXLabels(captions);
  chart->Data.Legend = {inCaption, gainCaption};
  // With a loss, colours and legend are rebuilt to match the series in order: palette 1 for paid
  // in, palette 2 for gain when present, then the loss colour and caption.
  if (parts.lost) {
    // A loss has its own colour and word, never the gain's yellow.
    chart->Data.Colors.Clear();
    chart->Data.Colors.Add(static_cast<int32_t>(report::PaletteColor(true, 1)));
    chart->Data.Legend = {inCaption};
    if (parts.gained) {
      chart->Data.Colors.Add(static_cast<int32_t>(report::PaletteColor(true, 2)));
      chart->Data.Legend.push_back(gainCaption);
    }
    chart->Data.Colors.Add(static_cast<int32_t>(kLossColor));
    chart->Data.Legend.push_back(calc_->LossCaption());
  }
  if (size.pixelsPerInch > 0)
    chart->SaveBitmapToRtfStream(stream, size.pixelsPerInch);
  else
    chart->SaveToRtfStream(stream);
  // Rewound so a caller can read the document from its start.
  stream.Seek(0, kor::SeekOrigin::Begin);
}

int TSpar::EditAmounts() { return dialogs_.Execute("Bel\xF8pDlg"); }

void TSpar::OnPageFieldSetup(const std::string&, const std::string& field, TSetupItem& item) {
  // The mask lists the default account first, then each named type split by a backslash; the
  // placeholder names starting with '<' are left out. With no named type the mask is left as it
  // was.
  if (kor::TextEquals(field, "Kontotype")) {
    std::string named;
    if (TStdVerd* stdVerd = StdVerd())
      for (const std::string& name : stdVerd->Names())
        if (!name.empty() && name[0] != '<') named += (named.empty() ? "" : "\\") + name;
    if (!named.empty()) item.Mask = std::string(kDefaultAccount) + "\\" + named;
  } else if (kor::TextEquals(field, "SPAREMAAL")) {
    Host().SetAmountsEditEnabled(false);
  }
}

void TBankSpar::GetVariable(const std::string& name, std::string& value) {
  if (kor::TextEquals(BaseNameOf(name), "SISTEINNSK"))
    value = LastPostingOf(RowIndexOf(name), "InskKntStart", "InskKntSpar");
  else
    TSpar::GetVariable(name, value);
}

std::string TSpar::LastPostingOf(int row, const std::string& startPage, const std::string& linesPage) {
  TPageSetup* start = FindPage(startPage);
  TPageSetup* lines = FindPage(linesPage);
  // Empty when a page is missing, there is no calculation, the row is out of range or the row has
  // no amount.
  if (!start || !lines || !calc_ || row < 0 || row >= lines->RecordCount()) return {};
  if (RecordValueOf(*lines, row, "SPBELOP").empty()) return {};
  return LastPostingDate(start->GetValue("STARTDTO"), RecordValueOf(*lines, row, "FRADTO"),
                         RecordValueOf(*lines, row, "INTRVAL"), RecordValueOf(*lines, row, "TILDTO"),
                         calc_->EndDate());
}

void TSpar::GetVariable(const std::string& name, std::string& value) {
  // Every name but "ProdDoc" goes through up to three lookups. The calculation's exact totals and
  // the result panel are tried only while the value is still empty and the name has no '#', so
  // record fields are never taken as totals.
  if (!kor::TextEquals(name, "ProdDoc")) {
    TProduct::GetVariable(name, value);
    // A letter states the calculation's results by their names: the amount a
    // target needs, the totals that add up to the closing balance. The
    // totals are written as computed, to the øre, as the tables have them.
    if (value.empty() && name.find('#') == std::string::npos && calc_) value = calc_->ExactTotal(name);
    if (value.empty() && name.find('#') == std::string::npos && ReportHooks().find)
      if (TCalcReport* panel = ReportHooks().find("pnMainCalc"))
        for (int i = 0; i < panel->FieldCount(); ++i)
          if (kor::TextEquals(panel->FieldName(i), name)) value = panel->GetValue(name);
    return;
  }
  int position = 0;
  // "ProdDoc" names the letter by the account type's position in the list of types, as in
  // "Konto-3.doc"; without the settings instance the position stays 0.
  if (TStdVerd* stdVerd = StdVerd()) position = kor::IndexOfText(AccountTypeName(), stdVerd->Names());
  value = "Konto-" + kor::IntToText(position) + ".doc";
}

// The year rows of a course month by month are its sums: shaded on screen
// and on paper, so that they do not read as one more month's deposits.
void TSpar::GetRowStyle(const std::string& reportName, std::string& row, int& style, int) {
  // Every row gets style 1 unless it is a year row of the three month-by-month courses, which gets
  // 3.
  style = 1;
  if (kor::IndexOfText(reportName, {"MndRapp", "ToAarsforlop", "MndRappExt"}) > 0 && !row.empty() && row[0] == 'Y')
    style = 3;
}

void TSpar::WriteInsert(const std::string& name, kor::Stream& stream) {
  // Each name is drawn at its own chart size; an unknown name writes nothing.
  if (kor::TextEquals(name, "Graf"))
    WriteGraph(stream, kPrintChartSize);
  else if (kor::TextEquals(name, "Brevgraf"))
    WriteGraph(stream, kLetterChartSize);
}

// ---- TBankSpar -----------------------------------------------------------

TBankSpar::TBankSpar(TProductHost& host) : TSpar(host) { host.SetAmountsEditEnabled(true); }

void TBankSpar::OnPageFieldSetup(const std::string& context, const std::string& field, TSetupItem& item) {
  TSpar::OnPageFieldSetup(context, field, item);
  // Without a named account type there is nothing to choose.
  if (kor::TextEquals(field, "Kontotype") && item.Mask == "A") item.Status = fsDropped;
}

void TBankSpar::OnPageLoaded(TPageSetup& page) {
  // The two standard pages load the default account type's sections when they are loaded.
  if (PageIs(page, {"InskKntRnt"}))
    page.LoadSection(TStdVerd::AccountTypeFile(-1), "KntTypeRnt");
  else if (PageIs(page, {"InskKntStd"}))
    page.LoadSection(TStdVerd::AccountTypeFile(-1), "KntTypeStd");
}

// Reads the chosen type's values into both standard pages inside one batch, so all the loaded
// values cost one recalculation. Nothing happens without the start page.
void TBankSpar::LoadAccountType() {
  TPageSetup* start = FindPage("InskKntStart");
  if (!start) return;
  accountTypeName_ = start->GetValue("Kontotype");
  UpdateMng().BeginUpdate();
  if (TStdVerd* stdVerd = StdVerd()) {
    const std::vector<std::string> lines = stdVerd->GetAccountTypeValues(accountTypeName_);
    for (const char* name : {"InskKntRnt", "InskKntStd"})
      if (TPageSetup* page = FindPage(name)) page->SetValues(lines, smAllFields);
  }
  UpdateMng().EndUpdate();
  // The default account is held by its name only while loading; the field then goes back to empty.
  if (accountTypeName_ == kDefaultAccount) start->SetValue("Kontotype", "");
}

std::string TBankSpar::AccountTypeName() const {
  TPageSetup* start = FindPage("InskKntStart");
  return start && start->IndexOfField("Kontotype") >= 0 ? start->GetValue("Kontotype") : std::string();
}

void TBankSpar::OnFieldChanged(TPageSetup& page, const std::string& field) {
  // On the saving lines, a FRADTO change moves the start date. A SPBELOP change fills that row's
  // VALDGR from the standard page's deposit days for an amount of 0 or more and its withdrawal
  // days for a negative one: "SPBELOP#2" = -500 sets "VALDGR#2" to "UttakValDgr".
  if (PageIs(page, {"InskKntSpar", "HugeGrid"})) {
    if (kor::TextStartsWith(field, "FRADTO")) {
      MoveStartDate(page, field, "InskKntStart", "STARTDTO", true);
    } else if (kor::TextStartsWith(field, "SPBELOP")) {
      const std::string valueDays = "VALDGR#" + kor::IntToText(RowIndexOf(field));
      std::string days;
      if (TPageSetup* standard = FindPage("InskKntStd")) {
        const char* key = page.GetFloatValue(field) >= 0 ? "InnskValDgr" : "UttakValDgr";
        if (standard->IndexOfField(key) >= 0) days = standard->GetValue(key);
      }
      if (page.IndexOfField("VALDGR") >= 0) page.SetValue(valueDays, days);
      // The large grid edits the same rows, so the saving page gets the same value days.
      if (PageIs(page, {"HugeGrid"}))
        if (TPageSetup* saving = FindPage("InskKntSpar")) saving->SetValue(valueDays, days);
    }
  } else if (kor::TextEquals(field, "GRENSE#0")) {
    page.SetValue(field, "");  // the first rate tier has no threshold
  } else if (kor::TextEquals(field, "Kontotype")) {
    LoadAccountType();
  }
  // Every branch ends in the base handler, which asks for the recalculation.
  TProduct::OnFieldChanged(page, field);
}

// ---- TAksjeSpar ----------------------------------------------------------

void TAksjeSpar::GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) {
  TSpar::GetRowStyle(reportName, row, style, rowLength);
  // On top of the base style, the year rows of the main result grid get style 2.
  if (kor::TextEquals(reportName, "grMainCalc") && !row.empty() && row[0] == 'Y') style = 2;
}

// ---- TPorteFolje ---------------------------------------------------------

void TPorteFolje::LoadRowAccountType(int row) {
  // One batch for the row's loaded values. EndUpdate runs on failure too, so the lock count is
  // restored.
  UpdateMng().BeginUpdate();
  try {
    TPageSetup* page = FindPage(kAccountPage);
    if (page && row >= 0 && row < page->RecordCount()) {
      accountTypeName_ = RecordValueOf(*page, row, "Kontotype");
      std::vector<std::string> lines;
      if (TStdVerd* stdVerd = StdVerd()) lines = stdVerd->GetAccountTypeValues(accountTypeName_);
      // The file's "RENTE#1" is the row's field "RENTE_1".
      for (std::string& line : lines) line = kor::ReplaceChar('#', '_', line);
      page->SetRecordValues(row, lines);
      // After the default type's values, the row's type field is set to a blank.
      if (accountTypeName_ == kDefaultAccount) page->SetRecordValues(row, {"Kontotype= "});
    }
  } catch (...) {
    UpdateMng().EndUpdate();
    throw;
  }
  UpdateMng().EndUpdate();
}

void TPorteFolje::OnFieldChanged(TPageSetup& page, const std::string& field) {
  // "Kontotype#n" loads row n's type. "FraDto" moves the start date earlier. A whole "Tildto"
  // later than "StopDto" moves the stop date to it.
  if (kor::TextStartsWith(field, "Kontotype")) {
    LoadRowAccountType(RowIndexOf(field));
  } else if (kor::TextStartsWith(field, "FraDto")) {
    MoveStartDate(page, field, kStartStopPage, "StartDto", false);
  } else if (kor::TextStartsWith(field, "Tildto")) {
    TPageSetup* startStop = FindPage(kStartStopPage);
    const kor::TDateInt date = WholeDateOf(page, field);
    if (startStop && startStop->IndexOfField("StopDto") >= 0 && DateOf(*startStop, "StopDto") < date)
      startStop->SetValue("StopDto", kor::FormatDateInt(date, "DD.MM.YYYY"));
  }
  TProduct::OnFieldChanged(page, field);
}

std::string TPorteFolje::GetRowValue(const std::string& pageName, const std::string& variable) {
  TPageSetup* page = FindPage(pageName);
  const std::string field = BaseNameOf(variable);
  const int row = RowIndexOf(variable);
  // Variables have the form "FIELD#n"; a missing page or an out-of-range row gives an empty value.
  if (!page || row < 0 || row >= page->RecordCount()) return "";
  const auto has = [&](const char* name) {
    return page->IndexOfField(name) >= 0 && !RecordValueOf(*page, row, name).empty();
  };
  // A row counts as active when it has an amount, an opening balance or a target.
  if (kor::TextEquals(field, "aktiv")) return has("SPBELOP") || has("INNGSALD") || has("SPAREMAAL") ? "1" : "";
  if (kor::TextEquals(field, "SISTEINNSK")) {
    // As for the bank: the row's last posting that the figures count.
    auto* calc = dynamic_cast<TPorteFoljeCalc*>(calc_.get());
    TPageSetup* startStop = FindPage(kStartStopPage);
    if (!calc || !startStop) return "";
    // Accounts and funds have separate end dates in the calculation; the row's end bounds its last
    // posting.
    const std::string end = pageName == kAccountPage ? calc->AccountEndDate(row) : calc->StockEndDate(row);
    const auto valueOf = [&](const char* name) {
      return page->IndexOfField(name) >= 0 ? RecordValueOf(*page, row, name) : std::string();
    };
    return LastPostingDate(startStop->GetValue("StartDto"), valueOf("FraDto"), valueOf("INTRVAL"), valueOf("Tildto"),
                           end);
  }
  if (page->IndexOfField(field) < 0) return "";
  std::string value = page->MultiRecord() ? page->GetRecFormattedValue(row, field) : page->GetFormattedValue(field);
  // A blank amount is filled with the calculation's deposit for the row.
  if (value.empty() && kor::TextEquals(field, "SPBELOP")) {
    auto* calc = dynamic_cast<TPorteFoljeCalc*>(calc_.get());
    const int deposit = !calc ? 0 : pageName == kAccountPage ? calc->AccountDepositOf(row) : calc->StockDepositOf(row);
    value = kor::IntToTextOrBlank(deposit);
  }
  if (value.empty()) return value;
  // The letter words each value: amounts are numbers it writes as money
  // ("kr 150.000,00"), rates numbers it puts its "%" beside, and how often
  // a deposit is made the frequency's code; whether a field takes a minus
  // changes none of that.
  const std::string mask = kor::ReplaceText("-", "", page->GetMask(field));
  // "T0" drops thousands dots before reading, so "150.000" becomes 150000 written with up to 2
  // decimals. "N2" and "N3" use the raw record value with up to 5 decimals. INTRVAL keeps its raw
  // code and not the formatted text.
  if (mask == "T0")
    value = kor::FormatDecimalTrimmed(0, 2, kor::TextToFloat(kor::ReplaceText(".", "", value)));
  else if (mask == "N2" || mask == "N3")
    value = kor::FormatDecimalTrimmed(0, 5, kor::TextToFloat(RecordValueOf(*page, row, field)));
  else if (kor::TextEquals(field, "INTRVAL"))
    value = RecordValueOf(*page, row, field);
  return value;
}

void TPorteFolje::GetVariable(const std::string& name, std::string& value) {
  // "k_" and "a_" prefixes are stripped and looked up on the account page or the fund page.
  if (kor::TextStartsWith(name, "k_"))
    value = GetRowValue(kAccountPage, name.substr(2));
  else if (kor::TextStartsWith(name, "a_"))
    value = GetRowValue(kFundPage, name.substr(2));
  else
    TSpar::GetVariable(name, value);
}

void TPorteFolje::GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) {
  TSpar::GetRowStyle(reportName, row, style, rowLength);
  // Year rows of the main grid and of the account and fund reports get style 2.
  if (kor::IndexOfText(reportName, {"grMainCalc", "KontoRapport", "AksjeRapport"}) > 0 &&
      !row.empty() && row[0] == 'Y')
    style = 2;
}

namespace {

// The text of the letters' pages: A4 within margins of 1417 twips. A table
// starts 70 twips left of the text, so one this wide ends inside it.
constexpr double kLetterTextWidthCm = (11906 - 2 * 1417) * 2.54 / 1440;

}  // namespace

// One grid for each record, in record order. The ",i" added to its command makes the calculation
// fill row i. A grid without data is left out, so empty rows add no table. Without a page,
// calculation or grid hook nothing is added.
void TPorteFolje::MergeRowReports(const std::string& pageName, const std::string& setupName,
                                  const std::string& nameField,
                                  std::vector<std::unique_ptr<kor::MemoryStream>>& documents) {
  TPageSetup* page = FindPage(pageName);
  if (!page || !calc_ || !ReportHooks().makeGrid) return;
  const std::string fileName = kor::LocateDataFile(Host().ScreenSetupFile());
  const TCalcRowStyleEvent rowStyle = [this](const std::string& reportName, std::string& row, int& style,
                                         int rowLength) { GetRowStyle(reportName, row, style, rowLength); };
  for (int i = 0; i < page->RecordCount(); ++i) {
    std::unique_ptr<TCalcReport> grid = ReportHooks().makeGrid(fileName, setupName, rowStyle);
    if (!grid) continue;
    grid->SetCommand(grid->GetCommand() + "," + kor::IntToText(i));
    grid->SetCaption(RowHeading(*page, i, nameField));
    grid->SetMaxWidth(kLetterTextWidthCm);
    calc_->FillReport(*grid);
    if (!grid->HasData()) continue;
    // The stream itself, so that the report's data keeps its marks.
    auto stream = std::make_unique<kor::MemoryStream>();
    grid->WriteRtf(*stream);
    documents.push_back(std::move(stream));
  }
}

void TPorteFolje::WriteInsert(const std::string& name, kor::Stream& stream) {
  if (kor::TextEquals(name, "ProduktDetaljer")) {
    std::vector<std::unique_ptr<kor::MemoryStream>> documents;
    MergeRowReports(kAccountPage, "SparePorteF\xF8lje;KontoRapport", "Kontotype", documents);
    MergeRowReports(kFundPage, "SparePorteF\xF8lje;AksjeRapport", "Aksje", documents);
    // Accounts come before funds; without a join hook the stream stays empty.
    if (ReportHooks().join) ReportHooks().join(documents, stream);
  } else if (kor::TextEquals(name, "GrafTotal")) {
    WriteGraph(stream, kPrintChartSize);
  } else {
    TSpar::WriteInsert(name, stream);
  }
}

// ---- TBudsjett -----------------------------------------------------------

TBudsjett::TBudsjett(TProductHost& host) : TSpar(host) {
  // The input panel is a quarter wider while a budget is open, 400 becoming 500; the destructor
  // restores the saved width.
  savedWidth_ = host.InputPanelWidth();
  host.SetInputPanelWidth(savedWidth_ * 5 / 4);
  host.SetChartTabVisible(false);
}

TBudsjett::~TBudsjett() { Host().SetInputPanelWidth(savedWidth_); }

// A budget draws no chart, so ShowGraph clears the viewer.
void TBudsjett::WriteGraph(kor::Stream&, TChartSize) {}

void TBudsjett::OnFieldChanged(TPageSetup& page, const std::string& field) {
  if (PageIs(page, {"InnUt", "HugeGrid"}) && kor::TextStartsWith(field, "FRADTO"))
    MoveStartDate(page, field, "Start", "STARTDTO", true);
  TProduct::OnFieldChanged(page, field);
}

void TBudsjett::GetVariable(const std::string& name, std::string& value) {
  if (kor::TextEquals(BaseNameOf(name), "SISTEINNSK")) {
    // Checked in order: last posting, empty period, the saving's lookups, then the budget's own
    // fields only when these left the value empty.
    value = LastPostingOf(RowIndexOf(name), "Start", "InnUt");
    return;
  }
  if (kor::TextEquals(name, "TOMPERIODE")) {
    value = EmptyPeriod() ? "1" : "";
    return;
  }
  TSpar::GetVariable(name, value);
  if (!value.empty()) return;
  if (kor::TextStartsWith(name, "periode#")) {
    TPageSetup* page = FindPage("InnUt");
    const int row = RowIndexOf(name);
    if (page && page->IndexOfField("Intrval") >= 0 && row >= 0 && row < page->RecordCount())
      value = page->MultiRecord() ? page->GetRecFormattedValue(row, "Intrval") : page->GetFormattedValue("Intrval");
  } else if (kor::IndexOfText(name, {"SluttSaldo", "SluttInn", "SluttUt"}) > 0) {
    if (TCalcReport* panel = ReportHooks().find ? ReportHooks().find("pnMainCalc") : nullptr)
      value = panel->GetValue(name);
  }
}

bool TBudsjett::EmptyPeriod() {
  // A budget that ends where it starts counts no day: its end falls on the
  // day before its start, and no post is after it.
  TPageSetup* start = FindPage("Start");
  // An end date of 0 is never an empty period.
  const kor::TDateInt end = calc_ ? kor::TextToDateInt(calc_->EndDate()) : 0;
  return start && end != 0 && end < kor::TextToDateInt(start->GetValue("STARTDTO"));
}

bool TBudsjett::FillReport(TCalcReport& report) {
  const bool known = TSpar::FillReport(report);
  TPageSetup* start = FindPage("Start");
  const bool empty = EmptyPeriod();
  for (int i = 0; i < report.FieldCount(); ++i) {
    if (!kor::TextEquals(report.FieldName(i), "Sluttdato")) continue;
    // In an empty period "Sluttdato" shows the start date after "Tom periode fra"; otherwise that
    // text is cleared.
    if (empty && start)
      report.SetValue("Sluttdato", kor::FormatDateInt(kor::TextToDateInt(start->GetValue("STARTDTO")), "DD.MM.YYYY"));
    report.SetFieldText("Sluttdato", empty && start ? "Tom periode fra" : "");
  }
  return known;
}

// A month row shows "Mars -24" in place of its date and drops the ",00" of
// whole amounts; sums and years are left out of the budget's grid.
void TBudsjett::GetRowStyle(const std::string& reportName, std::string& row, int& style, int rowLength) {
  TSpar::GetRowStyle(reportName, row, style, rowLength);
  if (!kor::TextEquals(reportName, "grMainCalc") || row.empty()) return;
  if (row[0] == 'S' || row[0] == 'Y') {
    // Style 0 for start and year rows; every other report keeps its base style.
    style = 0;
    return;
  }
  if (row[0] != 'M') return;
  // The row is cut to rowLength, and ",00" becomes three spaces so the columns keep their width.
  std::string text = kor::ReplaceText(",00", "   ", row.substr(0, static_cast<std::size_t>(std::max(rowLength, 0))));
  const std::string date = kor::GetFieldByChar(text, 2, ';');
  std::string caption = MonthCaption(kor::TextToInt(kor::GetFieldByChar(date, 2, '.'))) + " -" +
                        kor::GetFieldByChar(date, 3, '.');
  // The caption is padded left to eight characters: month 5 gives "Mai -" plus the date's third
  // part, so "Mai -24" becomes " Mai -24".
  if (caption.size() < 8) caption.insert(0, 8 - caption.size(), ' ');
  // The eight characters after the row's kind and separator are overwritten, and only in a row of
  // at least ten characters.
  if (text.size() >= 10) text.replace(2, 8, caption.substr(0, 8));
  row = text;
}

}  // namespace penvik
