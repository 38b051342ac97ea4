/*
 * Runs the printer setup window, which edits a working copy of the program's setup: one tab per
 * job type, a printer choice, a grid of per-page paper source and orientation, duplex and the
 * shared flag. Each handler writes straight into WorkCopy for the job of the current tab, and the
 * program's setup is changed only when OK saves the copy and reloads it. ShowPrinter refills the
 * printer's paper sources, grid and check boxes whenever the job or printer changes.
 * ShowPrinterSetupDialog limits the tabs to the requested job types before showing the window, and
 * RegisterRtfDialogs installs this dialog, the fill-in dialog and the print wait.
 */
#include "app/rtfui/PrinterSetupForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <charconv>

#include "platform/ui/DialogService.h"
#include "app/rtfui/FillInEdit.h"
#include "app/rtfui/PrintSystemWait.h"
#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"

namespace rtfui {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }
std::string W(const QString& text) { return kor::Utf8ToWin1252(text.toStdString()); }

constexpr int kMaxJobTypeShown = 255;
// The index is the orientation code, 0 to 2, used by FillGrid and grOptionsEdit; the literal is
// split so that the "e" is not read as part of the hex escape.
const char* const kOrientations[] = {"Standard", "St\xE5" "ende", "Liggende"};

// A whole number, or 0 when the text is none.
int PageNumberOf(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == ' ') t.pop_back();
  size_t start = t.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  int value = 0;
  auto [end, error] = std::from_chars(t.data() + start, t.data() + t.size(), value);
  if (error != std::errc() || end != t.data() + t.size()) return 0;
  return value;
}

// Restores the cursor on every way out of its scope, throws included.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TFormPrinterSetup::TFormPrinterSetup(rtf::TPrinterSetup& setup, QWidget* owner)
    : screen::TKorForm(owner), setup_(setup) {
  setWindowTitle("Skriveroppsett");
  resize(520, 420);
  auto* layout = new QVBoxLayout(this);
  tabPrintJobs = new QTabBar(this);
  tabPrintJobs->setExpanding(false);
  layout->addWidget(tabPrintJobs);

  auto* printerRow = new QHBoxLayout();
  printerRow->addWidget(new QLabel("Printer", this));
  edPrinters = new screen::TChoiceBox(this);
  edPrinters->SetChangeDelay(true);
  edPrinters->setToolTip(Q("Velger blant tilgjengelige skrivere"));
  printerRow->addWidget(edPrinters, 1);
  layout->addLayout(printerRow);

  grOptions = new screen::TAdvancedGrid(this);
  grOptions->SetColCount(3);
  grOptions->SetFixedCols(0);
  grOptions->SetFixedRows(1);
  grOptions->SetRowCount(2);
  const char* titles[] = {"Fra side", "Papirkilde", "Papirretning"};
  for (int c = 0; c < 3; ++c) grOptions->Columns()[c].SetTitle(titles[c]);
  grOptions->Columns()[1].SetButtonStyle(screen::bsAuto);
  grOptions->Columns()[2].SetButtonStyle(screen::bsAuto);
  std::vector<std::string> orientations(std::begin(kOrientations), std::end(kOrientations));
  grOptions->Columns()[2].SetPickList(&orientations);
  grOptions->SetAutoAppend(screen::aaOnDownKey);
  grOptions->OnEdit = [this](screen::TAdvancedGridCore*, int, int) {
    platform::ui::GuardEvent([this] { grOptionsEdit(); });
  };
  layout->addWidget(grOptions, 1);

  edDuplex = new QCheckBox(Q("Aktiver tosidig utskrift (dersom st\xF8ttet av skriveren)"), this);
  connect(edDuplex, &QCheckBox::clicked, this, [this] { platform::ui::GuardEvent([this] { edDuplexClick(); }); });
  layout->addWidget(edDuplex);

  groupNetwork = new QGroupBox("&Nettverksoppsett", this);
  auto* groupLayout = new QVBoxLayout(groupNetwork);
  edSharedSetup = new screen::TBoxCheck(groupNetwork);
  edSharedSetup->setText("Felles skriveroppsett med andre brukere");
  edSharedSetup->setToolTip(Q("Skal dette skriveroppsettet deles med alle brukere p\xE5 nettverket?"));
  edSharedSetup->OnClick = [this](screen::TBoxCheck&) { platform::ui::GuardEvent([this] { edSharedSetupClick(); }); };
  groupLayout->addWidget(edSharedSetup);
  layout->addWidget(groupNetwork);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setToolTip("Avslutter og lagrer endringer i skriveroppsett");
  btnCancel = new QPushButton("Avbryt", this);
  btnCancel->setToolTip(Q("Avslutter skriveroppsettet uten \xE5 lagre endringer"));
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  connect(btnOK, &QPushButton::clicked, this, [this] {
    // okRequested_ is true only inside done(mrOk), so OnCloseQuery saves for OK and skips the save
    // when the window closes any other way.
    okRequested_ = true;
    done(screen::mrOk);
    okRequested_ = false;
  });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(screen::mrCancel); });
  // OK saves the working copy (always: a copy starts modified) and the
  // program's setup reads it back; a failed save keeps the window open.
  OnCloseQuery = [this](screen::TKorForm&, bool& canClose) {
    if (!okRequested_) return;
    // canClose stays false if Save or Reload throws, so the window stays open.
    canClose = false;
    WorkCopy->Save();
    setup_.Reload();
    canClose = true;
  };

  // FormCreate
  screen::ShadeControlColor(*this, -20);
  WorkCopy = std::make_unique<rtf::TPrinterSetup>();
  // Working on a copy lets Avbryt drop every change by not saving it.
  WorkCopy->CopyFrom(setup_);
  for (const auto& job : setup_.Jobs) {
    int tab = tabPrintJobs->addTab(Q(job->Caption));
    // Each tab keeps its job type as data, which TabChange and KeepJobTypes read back.
    tabPrintJobs->setTabData(tab, job->JobType);
  }
  rtf::TInstalledPrinters& printers = rtf::GetInstalledPrinters();
  printers.Refresh();
  std::vector<std::string> names;
  for (int i = 0; i < printers.Count(); ++i) names.push_back(printers.Items(i).Name);
  edPrinters->SetChoiceItems(names);
  edPrinters->OnChange = [this](screen::TChoiceBox&) { platform::ui::GuardEvent([this] { edPrintersChange(); }); };
  // The network group is shown only when the data folder is on a network path; otherwise the
  // window loses that group's height.
  if (!kor::IsNetworkPath(kor::GetDataDir())) {
    int shrink = groupNetwork->sizeHint().height();
    groupNetwork->hide();
    resize(width(), height() - shrink);
  }
  // CurrentJob starts as the first job type, so TabChange has a job whose shown printer it can
  // commit.
  CurrentJob = setup_.JobTypeAt(0);
  connect(tabPrintJobs, &QTabBar::currentChanged, this,
          [this](int index) { platform::ui::GuardEvent([this, index] { TabChange(index); }); });
  // Called directly, since no tab change is signalled for the tab that is current from the start.
  if (tabPrintJobs->count() > 0) TabChange(tabPrintJobs->currentIndex());
  // Every job type's tab in sight, none behind scroll arrows.
  const QMargins margins = layout->contentsMargins();
  const int tabsWidth = tabPrintJobs->sizeHint().width() + margins.left() + margins.right();
  if (width() < tabsWidth) resize(tabsWidth, height());
}

// Throws when the working copy has no options for CurrentJob, so callers never get a null
// reference.
rtf::TPrintJobOptions& TFormPrinterSetup::CurrentOptions() {
  rtf::TPrintJobOptions* options = WorkCopy->GetJobOptions(CurrentJob);
  if (!options) throw rtf::EPrinterSetupError("Ingen utskriftsjobbtyper definert");
  return *options;
}

// Goes backwards so that removing a tab does not shift the ones still to be checked, and blocks
// signals so no TabChange runs on each removal; types above 255 are dropped as well. With types
// {1, 10} and tabs 1, 2, 3 and 10, tabs 1 and 10 stay.
void TFormPrinterSetup::KeepJobTypes(const std::set<int32_t>& jobTypes) {
  QSignalBlocker block(tabPrintJobs);
  for (int tab = tabPrintJobs->count() - 1; tab >= 0; --tab) {
    int32_t type = tabPrintJobs->tabData(tab).toInt();
    if (!jobTypes.count(type) || type > kMaxJobTypeShown) tabPrintJobs->removeTab(tab);
  }
}

void TFormPrinterSetup::SelectTab(int index) {
  // setCurrentIndex signals nothing when the index is already current, so TabChange is called
  // directly then.
  if (tabPrintJobs->currentIndex() == index) TabChange(index);
  else tabPrintJobs->setCurrentIndex(index);
}

std::string TFormPrinterSetup::ShownPrinter() const {
  return edPrinters->currentIndex() < 0 ? std::string() : W(edPrinters->currentText());
}

// Setting the combo can raise its change event and re-enter ShowPrinter, so showing_ ignores that
// call; the Reset object clears the flag on every exit, exceptions included.
void TFormPrinterSetup::ShowPrinter(const std::string& wanted) {
  if (showing_) return;
  showing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{showing_};
  rtf::TPrintJobOptions& options = CurrentOptions();
  // An empty name means the job's stored printer; a printer that is not installed selects nothing
  // in the combo but is still stored in the options.
  std::string name = wanted.empty() ? options.GetPrinterName() : wanted;
  edPrinters->setCurrentIndex(edPrinters->findText(Q(name), Qt::MatchFixedString));
  options.SetPrinterName(name);
  rtf::TInstalledPrinters& printers = rtf::GetInstalledPrinters();
  int index = printers.IndexOf(name);
  if (index >= 0) {
    rtf::TInstalledPrinter& printer = printers.Items(index);
    {
      WaitCursor wait;
      rtf::GetPaperSources(printer, PaperSources);
    }
    // The no-contact message shows at most once for each form.
    if (printer.Unreachable && !contactMessageShown_) {
      contactMessageShown_ = true;
      platform::ui::Dialogs().MessageBox(this, "Error", "F\xE5r ikke kontakt med " + name, platform::ui::btOk,
                                         platform::ui::biNone);
    }
  }
  sourceNames_.clear();
  sourceNumbers_.clear();
  std::vector<std::string> names;
  // Each line is "name=number", split at the last "=": "Tray 2=7" gives name "Tray 2" and number
  // 7. A line without "=" is skipped, and a number that does not parse counts as 0.
  for (const std::string& line : PaperSources) {
    size_t eq = line.rfind('=');
    if (eq == std::string::npos) continue;
    std::string sourceName = line.substr(0, eq);
    int number = PageNumberOf(line.substr(eq + 1));
    sourceNames_[number] = sourceName;
    sourceNumbers_[sourceName] = number;
    names.push_back(sourceName);
  }
  grOptions->Columns()[1].SetPickList(&names);
  FillGrid(options);
  edSharedSetup->SetChecked(WorkCopy->GetShared());
  // Duplex values above 1 count as on, matching the 2 and 1 that edDuplexClick stores.
  edDuplex->setChecked(options.Duplex() > 1);
}

// Lists only the pages with their own entry, from 1 up to the highest. With none it shows one row
// for page 1 with both columns "Standard", so the grid always has at least one data row.
void TFormPrinterSetup::FillGrid(rtf::TPrintJobOptions& options) {
  auto orientationName = [](int code) {
    return code >= 0 && code <= 2 ? std::string(kOrientations[code]) : std::string();
  };
  auto sourceName = [this](int number) {
    auto it = sourceNames_.find(number);
    return it == sourceNames_.end() ? std::string() : it->second;
  };
  std::vector<int32_t> pages;
  for (int32_t p = 1; p <= options.HighestPage(); ++p)
    if (options.HasOwnEntry(p)) pages.push_back(p);
  grOptions->BeginUpdate();
  grOptions->ClearCells(screen::TAdvancedGridCore::ccFixedColumns | screen::TAdvancedGridCore::ccAllRows);
  grOptions->SetRowCount(1 + static_cast<int>(std::max<size_t>(pages.size(), 1)));
  if (pages.empty()) {
    grOptions->SetCellValue(0, 1, kor::Variant(std::string("1")));
    grOptions->SetCellValue(1, 1, kor::Variant(std::string("Standard")));
    grOptions->SetCellValue(2, 1, kor::Variant(std::string("Standard")));
  }
  for (size_t i = 0; i < pages.size(); ++i) {
    int row = static_cast<int>(i) + 1;
    grOptions->SetCellValue(0, row, kor::Variant(std::to_string(pages[i])));
    grOptions->SetCellValue(1, row, kor::Variant(sourceName(options.GetPaperSource(pages[i]))));
    grOptions->SetCellValue(2, row, kor::Variant(orientationName(options.GetOrientation(pages[i]))));
  }
  grOptions->EndUpdate();
  FitColumns();
}

void TFormPrinterSetup::FitColumns() {
  const QFontMetrics metrics(grOptions->font());
  auto textWidth = [&](const std::string& text) { return metrics.horizontalAdvance(Q(text)); };
  for (int c = 0; c < grOptions->ColCount(); ++c) {
    auto& column = grOptions->Columns()[c];
    int widest = textWidth(column.Title());
    for (int i = 0; i < column.PickList().Count(); ++i) widest = std::max(widest, textWidth(column.PickList().Get(i)));
    for (int row = grOptions->FixedRows(); row < grOptions->RowCount(); ++row)
      widest = std::max(widest, textWidth(grOptions->GetCellValue(c, row).ToString()));
    // The cell's text margins, and the drop button of a column that has choices.
    const int button = column.PickList().Count() > 0 ? grOptions->ButtonWidth() : 0;
    // Twelve pixels are added for the cell's text margins.
    column.SetWidth(widest + 12 + button);
  }
}

// Before switching, a printer chosen in the combo but not yet stored for the old job is stored
// there, so the choice is not lost when the tab changes.
void TFormPrinterSetup::TabChange(int index) {
  if (index < 0) return;
  if (CurrentJob >= 0 && WorkCopy->GetJobOptions(CurrentJob)) {
    std::string shown = ShownPrinter();
    if (!shown.empty() && shown != CurrentOptions().GetPrinterName()) ShowPrinter(shown);
  }
  CurrentJob = tabPrintJobs->tabData(index).toInt();
  ShowPrinter("");
}

void TFormPrinterSetup::edPrintersChange() { ShowPrinter(ShownPrinter()); }

// Rebuilds all of the job's page settings from the grid on each edit. Rows whose page is blank or
// not a number are skipped, and a source or orientation text that is not known becomes 0.
void TFormPrinterSetup::grOptionsEdit() {
  rtf::TPrintJobOptions& options = CurrentOptions();
  options.ClearPageSettings();
  std::string refused;
  for (int row = grOptions->FixedRows(); row < grOptions->RowCount(); ++row) {
    int page = PageNumberOf(grOptions->GetCellValue(0, row).ToString());
    if (page == 0) continue;
    // A page number outside 1 to 9999 would make that many page entries.
    if (page < 1 || page > rtf::kMaxPrintPage) {
      refused = grOptions->GetCellValue(0, row).ToString();
      continue;
    }
    auto source = sourceNumbers_.find(grOptions->GetCellValue(1, row).ToString());
    int orientation = 0;
    std::string orientationText = grOptions->GetCellValue(2, row).ToString();
    for (int code = 0; code < 3; ++code)
      if (orientationText == kOrientations[code]) orientation = code;
    options.SetPaperSource(page, source == sourceNumbers_.end() ? 0 : source->second);
    options.SetOrientation(page, orientation);
  }
  // Sets duplex again from the check box once the page settings are cleared.
  edDuplexClick();
  // Only the last refused page number is reported, in a single box.
  if (!refused.empty())
    platform::ui::Dialogs().MessageBox(this, "Skriveroppsett",
                                       "Sidenummeret " + refused + " er ikke mellom 1 og 9999 og blir ikke brukt",
                                       platform::ui::btOk, platform::ui::biWarning);
}

void TFormPrinterSetup::edDuplexClick() { CurrentOptions().SetDuplex(edDuplex->isChecked() ? 2 : 1); }

void TFormPrinterSetup::edSharedSetupClick() { WorkCopy->SetShared(edSharedSetup->Checked()); }

// Throws when the setup has no job types, and returns without showing anything when none of the
// requested types has a tab. The exec result is not needed, because OK has already saved in
// OnCloseQuery.
void ShowPrinterSetupDialog(rtf::TPrinterSetup& setup, const std::set<int32_t>& jobTypes) {
  if (setup.JobTypeCount() == 0) throw rtf::EPrinterSetupError("Ingen utskriftsjobbtyper definert");
  TFormPrinterSetup form(setup);
  form.KeepJobTypes(jobTypes);
  if (form.tabPrintJobs->count() == 0) return;
  // Selecting tab 0 makes sure the first kept job's options are shown, even if the tab that was
  // current earlier has been removed.
  form.SelectTab(0);
  form.exec();
}

void RegisterRtfDialogs() {
  rtf::SetFillInDialog(ShowFillInDialog);
  rtf::TPrinterSetup::SetDialogHook(ShowPrinterSetupDialog);
  InstallPrintSystemWait();
}

}  // namespace rtfui
