/*
 * Loads a report group from a setup file into named reports of several kinds, shows the grid-kind
 * reports as tabs over one shared record grid, and writes the group as one merged RTF document or
 * a single report as a text file. The Set methods store a callback and pass it to reports already
 * loaded, and LoadFromFile hands the stored callbacks to new ones. Tab clicks, Ctrl+Tab in the
 * grid and SelectReport all end in TabClicked, which focuses the grid and refills the current
 * report.
 */
#include "app/output/MultipleReports.h"

#include <QTabBar>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "app/output/ExportReport.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "app/output/OutputServices.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "platform/keys/VirtualKeys.h"
#include "library/text/Win1252.h"
#include "report/merge/RtfMerger.h"
#include "report/output/RtfReport.h"

namespace penvik {

TMultipleReports::TMultipleReports() = default;

TMultipleReports::~TMultipleReports() {
  // The grid's key handler captures this, so it is cleared before the object goes away.
  if (grid_) grid_->OnKeyDown = nullptr;
  Clear();
}

void TMultipleReports::Clear() {
  // Each report is cleared before the list drops it.
  for (auto& [name, report] : reports_)
    if (report) report->Clear();
  reports_.clear();
  if (tabs_)
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
}

TReportSetup* TMultipleReports::GetReport(int i) const {
  // Reports of type rtNone are stored as null pointers, so even a valid index can give nullptr.
  return i >= 0 && i < ReportCount() ? reports_[static_cast<std::size_t>(i)].second.get() : nullptr;
}

bool TMultipleReports::LoadFromFile(const std::string& fileName, const std::string& section,
                                    const std::string& group) {
  Clear();
  SetError(0);
  OpenSetupFile(kor::LocateDataFile(fileName));
  std::vector<std::string> names;
  if (ErrorCode() == 0) {
    // A group that is not set up is an empty group, not an error.
    LatchErrors = false;
    bool found = SelectSetup(section + ";" + group);
    LatchErrors = true;
    // Clearing the error here means a missing group leaves the name list empty and LoadFromFile
    // still returns true.
    SetError(0);
    if (found) {
      GroupID = ReadString("GroupID", "");
      Caption = ReadString("Caption", "");
      JobKind = ReadInteger("JobKind", 10);
      int count = ReadInteger("ReportCount", 0);
      // A group with no ReportCount, or a count of 0, is loaded as a single report whose setup
      // section has the group's own name.
      if (count == 0) names.push_back(group);
      for (int i = 1; i <= count && ErrorCode() == 0; ++i) {
        std::string name = RequireString("Report" + std::to_string(i), "");
        // An entry that raises an error ends the list, and the loop below then stops at once on
        // that error, so no report is loaded and false is returned.
        if (ErrorCode() != 0) break;
        bool accept = true;
        // The filter sees the GroupID read above and drops the entry by clearing accept.
        if (onFilterEntry_) onFilterEntry_(GroupID, name, accept);
        if (accept) names.push_back(name);
      }
    }
  }
  for (const std::string& name : names) {
    if (ErrorCode() != 0) break;
    // A name without a setup section ends loading; reports loaded before it stay.
    if (!SelectSetup(section + ";" + name)) break;
    // A missing Type reads as rtInput, and unknown type numbers also become input reports through
    // the default case.
    int type = ReadInteger("Type", rtInput);
    std::unique_ptr<TReportSetup> report;
    switch (type) {
      case rtGrid: {
        auto grid = std::make_unique<TReportGrid>();
        grid->SetOnRowStyle(onRowStyle_);
        report = std::move(grid);
        break;
      }
      case rtOutput:
        report = std::make_unique<TReportOutput>();
        break;
      // rtNone keeps a null report that still takes a slot, so each report's index stays equal to
      // its name's index.
      case rtNone:
        break;
      case rtByCommand: {
        auto byCommand = std::make_unique<TReportByCommand>();
        byCommand->SetOnStreamRequest(onStreamRequest_);
        report = std::move(byCommand);
        break;
      }
      default:
        report = std::make_unique<TReportInput>();
        break;
    }
    TReportSetup* loaded = report.get();
    reports_.emplace_back(name, std::move(report));
    if (loaded) {
      loaded->OnFieldSetup = onFieldSetup_;
      loaded->LoadFromFile(fileName, section + ";" + name);
    }
  }
  // Re-applying the stored grid and tab bar wires the new grid reports to the grid and rebuilds
  // the tabs from the freshly loaded list.
  SetGrid(grid_);
  SetTabSet(tabs_);
  CloseSetupFile();
  return ErrorCode() == 0;
}

void TMultipleReports::SetGrid(screen::TKorGrid* grid) {
  grid_ = grid;
  if (!grid_) return;
  grid_->OnKeyDown = [this](int& key, platform::ui::TShiftState shift) { GridKeyDown(key, shift); };
  for (auto& [name, report] : reports_)
    if (auto* g = dynamic_cast<TReportGrid*>(report.get())) g->SetGrid(grid_);
}

void TMultipleReports::SetTabSet(QTabBar* tabs) {
  tabs_ = tabs;
  if (!tabs_) return;
  // Earlier tabBarClicked connections are dropped so that repeated calls do not stack handlers and
  // run TabClicked more than once per click.
  QObject::disconnect(tabs_, &QTabBar::tabBarClicked, nullptr, nullptr);
  while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
  for (auto& [name, report] : reports_)
    if (dynamic_cast<TReportGrid*>(report.get()))
      tabs_->addTab(QString::fromStdString(kor::Win1252ToUtf8(report->Caption())));
  QObject::connect(tabs_, &QTabBar::tabBarClicked, tabs_, [this](int index) {
    platform::ui::GuardEvent([&] {
      // A click beside every tab gives -1, which keeps the current tab but still refreshes.
      if (index >= 0) tabs_->setCurrentIndex(index);
      TabClicked();
    });
  });
}

void TMultipleReports::SetOnRowStyle(TRowStyleEvent handler) {
  onRowStyle_ = std::move(handler);
  for (auto& [name, report] : reports_)
    if (auto* g = dynamic_cast<TReportGrid*>(report.get())) g->SetOnRowStyle(onRowStyle_);
}

void TMultipleReports::SetOnFieldSetup(TFieldSetupEvent handler) {
  onFieldSetup_ = std::move(handler);
  for (auto& [name, report] : reports_)
    if (dynamic_cast<TReportGrid*>(report.get())) report->OnFieldSetup = onFieldSetup_;
}

void TMultipleReports::SetOnStreamRequest(TStreamRequestEvent handler) {
  onStreamRequest_ = std::move(handler);
  for (auto& [name, report] : reports_)
    if (auto* c = dynamic_cast<TReportByCommand*>(report.get())) c->SetOnStreamRequest(onStreamRequest_);
}

void TMultipleReports::FillReport(TReportSetup& report) {
  if (auto* input = dynamic_cast<TReportInput*>(&report)) {
    // An input report whose setup name matches a page in SetupList takes that page as its source
    // and skips the fill callback.
    if (TPageSetup* page = SetupList().FindPage(report.SetupName())) {
      input->SetSourcePage(page);
      return;
    }
  }
  // By-command reports are never filled here; they are left to their own WriteRtf.
  if (dynamic_cast<TReportByCommand*>(&report)) return;
  if (onFillReport_) onFillReport_(report);
}

void TMultipleReports::Refresh() {
  // The flag stops a call nested inside filling from starting another refresh; Reset clears it on
  // every way out, exceptions included.
  if (refreshing_) return;
  refreshing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{refreshing_};
  if (!tabs_ || !onFillReport_ || tabs_->count() == 0) return;
  // An out-of-range current index, such as -1 when no tab is selected, is reset to the first tab.
  if (tabs_->currentIndex() < 0 || tabs_->currentIndex() >= tabs_->count()) tabs_->setCurrentIndex(0);
  TReportSetup* report = GetReport(tabs_->currentIndex());
  if (!report) return;
  // A grid report's columns are set up before FillReport runs.
  if (auto* g = dynamic_cast<TReportGrid*>(report)) g->SetupColumns();
  FillReport(*report);
}

void TMultipleReports::TabClicked() {
  if (grid_) grid_->setFocus();
  Refresh();
}

bool TMultipleReports::SelectReport(const std::string& name) {
  for (int i = 0; i < ReportCount(); ++i) {
    // The first report whose name CompareText1252 matches is selected.
    if (kor::CompareText1252(ReportName(i), name) != 0) continue;
    if (tabs_) tabs_->setCurrentIndex(i);
    TabClicked();
    return true;
  }
  return false;
}

void TMultipleReports::GridKeyDown(int& key, std::uint8_t shift) {
  if (key != platform::ui::VK_TAB || !platform::ui::HasCtrl(shift) || !tabs_ || tabs_->count() == 0) return;
  int count = tabs_->count();
  int index = tabs_->currentIndex();
  // With 3 tabs, Ctrl+Tab at index 2 goes to 0, and Ctrl+Shift+Tab at 0, or at -1, goes to 2.
  index = platform::ui::HasShift(shift) ? (index <= 0 ? count - 1 : index - 1) : (index + 1 >= count ? 0 : index + 1);
  tabs_->setCurrentIndex(index);
  TabClicked();
  // Zeroing the key marks it as handled for the grid's caller.
  key = 0;
}

namespace {

constexpr const char* kExportCaption = "Feil ved eskportering";

void ExportFailed(const std::string& fileName, int code) {
  screen::ShowErrorMessage(kExportCaption, "Rapporten ble ikke lagret i " +
                                               screen::QuotedInBox(kor::Utf8ToWin1252(fileName), 240) + ": " +
                                               kor::WhyNotWritten(code) + ". Feilkode " + std::to_string(code));
}

}  // namespace

void TMultipleReports::ExportText() {
  if (!tabs_) return;
  std::vector<std::string> names;
  for (int i = 0; i < tabs_->count(); ++i) {
    // Names come from the tab texts with their accelerators stripped, so they are the strings the
    // dialog shows and can be compared with its answer below.
    names.push_back(StripAccelerator(kor::Utf8ToWin1252(tabs_->tabText(i).toStdString())));
  }
  TExportInfo info;
  if (!RunExportDialog(names, info)) return;
  int chosen = -1;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == info.ReportName) chosen = static_cast<int>(i);
  // An empty or unknown name leaves -1; the tab index is also checked against the number of
  // reports.
  if (chosen < 0 || chosen >= ReportCount()) {
    screen::ShowErrorMessage(kExportCaption, "Velg rapporten som skal eksporteres.");
    return;
  }
  if (info.FileName.empty()) {
    screen::ShowErrorMessage(kExportCaption, "Skriv filnavnet rapporten skal lagres i.");
    return;
  }
  // Selecting the report refills the grid, so the export writes what the grid shows for that
  // report.
  SelectReport(ReportName(chosen));
  if (!grid_) return;
  // Only a regular file is replaced: a FIFO would hold the window until
  // someone read it, and a device is no file to keep a report in.
  struct stat st;
  // A path that does not exist yet passes, because stat fails, and the file is then created.
  if (::stat(info.FileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A folder is reported as EISDIR, any other file that is not regular as EINVAL.
    ExportFailed(info.FileName, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    return;
  }
  // The ownership is read before writing so that it can be checked after the file has been
  // replaced.
  const kor::FileOwnership owner = kor::OwnershipOf(info.FileName);
  std::string text;
  for (int r = 0; r < grid_->RowCount(); ++r) {
    for (int c = 0; c < grid_->ColCount(); ++c) {
      if (c > 0) text += info.FieldSeparator;
      // A column whose mask contains ";T" writes GetCellValue, every other column the GetCell
      // text.
      bool number = grid_->MaskList().Get(c).find(";T") != std::string::npos;
      text += number ? grid_->GetCellValue(c, r) : grid_->GetCell(c, r);
    }
    // Fields of a row are joined by the chosen separator and every row ends in CRLF, for example
    // "a;b\r\n".
    text += "\r\n";
  }
  // Written beside the old file and renamed over it when whole: a full disk
  // must not pass for a written file, nor cut the report it replaces.
  if (const int code = kor::ReplaceFileContents(info.FileName, text)) {
    ExportFailed(info.FileName, code);
    return;
  }
  // A non-empty text means the owner was not kept; it is shown only as information, because the
  // report itself was saved.
  if (const std::string lost = kor::OwnershipNotKept(info.FileName, owner); !lost.empty())
    screen::ShowInfoMessage("Rapporten er lagret", screen::QuotedInBox(lost, lost.size()));
}

int TMultipleReports::Print(int jobKind) {
  kor::MemoryStream stream;
  WriteRtf(stream);
  // The stream is rewound so that the print job reads the document from its start.
  stream.SetPosition(0);
  PrintRtfJob(stream, StripAccelerator(Caption), jobKind);
  return 0;
}

int TMultipleReports::WriteRtf(kor::Stream& stream) {
  struct Kept {
    TReportSetup* report;
    double width;
    bool beside;
  };
  std::vector<Kept> kept;
  for (auto& [name, report] : reports_) {
    if (!report) continue;
    FillReport(*report);
    // Every report is filled first, and reports without data are left out of the document.
    if (!report->HasData()) continue;
    double width = report->GetTableWidth();
    // For widths 10, 6, 9 and 5, the 6 goes beside the 10 (16 < 17); the 9 stands alone because it
    // follows a beside table; the 5 goes beside the 9 (14). A pair never grows beyond two tables.
    bool beside = !kept.empty() && !kept.back().beside && kept.back().width + width < 17;
    kept.push_back({report.get(), width, beside});
  }
  std::vector<std::unique_ptr<kor::Stream>> streams(kept.size());
  std::unique_ptr<report::TRtfReport> besideTable;
  // Walking backwards builds the beside table of a pair first, which waits in besideTable until
  // its partner at i - 1 takes it.
  for (std::size_t i = kept.size(); i-- > 0;) {
    TReportSetup& report = *kept[i].report;
    if (dynamic_cast<TReportByCommand*>(&report)) {
      streams[i] = std::make_unique<kor::MemoryStream>();
      report.WriteRtf(*streams[i]);
      continue;
    }
    auto table = std::make_unique<report::TRtfReport>();
    const double widest = report.MaxTableWidth();
    if (kept[i].beside) {
      // A pair of tables ends where a table of the full width below or
      // above it ends: the one beside gives up what the pair has too much.
      const double room = kFullTableWidthCm - report::kBesideGapCm - kept[i - 1].width;
      // The beside table is capped to what the full width leaves after the gap and its partner,
      // unless its own maximum already fits in that room.
      if (kept[i].width > room && (widest <= 0 || widest > room)) report.SetMaxTableWidth(room);
    }
    report.FillRtf(*table);
    // Restoring the report's own maximum makes the cap last for this document only.
    report.SetMaxTableWidth(widest);
    // Only the first table carries the heading and page numbers.
    if (i == 0 && HeadedPages) {
      // A report of several pages says on each whose and which it is, and numbers them.
      table->Heading = PageHeading();
      table->PageNumbers = true;
    }
    if (kept[i].beside) {
      besideTable = std::move(table);
      continue;
    }
    // The partner takes the beside table into its own stream slot, so the beside table's slot
    // stays empty and the merger skips it.
    if (i + 1 < kept.size() && kept[i + 1].beside && besideTable) {
      table->AppendBeside(*besideTable);
      besideTable.reset();
    }
    streams[i] = std::make_unique<kor::MemoryStream>();
    table->SaveToStream(*streams[i]);
  }
  report::TRtfMerger merger;
  merger.Separator = "\\fs8\\par";
  // Only non-empty streams are merged, in the group's order, each joined by the separator.
  for (auto& s : streams)
    if (s && s->Size() > 0) merger.AddStream(std::move(s));
  merger.MergeToStream(stream, false);
  merger.FreeStreams();
  return 1;
}

// The office, the group's caption and the customer, as far as they are known.
std::string TMultipleReports::PageHeading() const {
  std::string heading;
  for (const std::string& part :
       {SetupList().HasField("KONTORNAVN") ? SetupList().GetValue("KONTORNAVN") : std::string(),
        StripAccelerator(Caption),
        SetupList().HasField("KUNDENAVN") ? SetupList().GetValue("KUNDENAVN") : std::string()})
    if (!kor::TrimText(part).empty()) heading += (heading.empty() ? "" : " - ") + kor::TrimText(part);
  return heading;
}

// ---- TRtfSetup ---------------------------------------------------------------------------------

bool TRtfSetup::LoadFromFile(const std::string& fileName, const std::string& section, const std::string& entry) {
  // The defaults are set before reading, so a missing file or section leaves an empty command, the
  // entry name as caption and job kind 10.
  Command.clear();
  Caption = entry;
  JobKind = 10;
  // Errors are not latched while reading, and afterwards any error is cleared, so the result is
  // always true.
  LatchErrors = false;
  if (OpenSetupFile(kor::LocateDataFile(fileName)) && SelectSetup(section + ";" + entry)) {
    Command = ReadString("Command", "");
    Caption = ReadString("Caption", entry);
    JobKind = ReadInteger("JobKind", 10);
  }
  CloseSetupFile();
  LatchErrors = true;
  SetError(0);
  return true;
}

// The command is evaluated on every call, with whatever variable lookup SetOnGetVariable last gave
// the compiler.
std::string TRtfSetup::GetCommand() { return EvaluateCommand(Command, compiler_); }

}  // namespace penvik
