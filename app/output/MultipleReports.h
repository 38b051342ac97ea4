#pragma once
// Report groups: a named set of report setups read from one setup section.
// The calculation page shows a group as tabs over one report grid; every
// report entry of the print list is a group printed or written as one RTF
// document, small reports side by side. RTF entries name a template and
// its print-job kind.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/setup/ExprCompiler.h"
#include "app/output/ReportSetup.h"
#include "app/setup/SetupIniTool.h"

class QTabBar;

namespace penvik {

// The product's fill-report callback and entry filter.
using TFillReportEvent = std::function<void(TReportSetup& report)>;
using TFilterEntryEvent = std::function<void(const std::string& groupID, const std::string& name, bool& accept)>;

// Report types of a group's reports.
enum TReportType : int { rtInput = 0, rtGrid = 1, rtOutput = 2, rtNone = 3, rtByCommand = 4 };

class TMultipleReports : public TSetupIniTool {
 public:
  TMultipleReports();
  ~TMultipleReports() override;

  bool LoadFromFile(const std::string& fileName, const std::string& section, const std::string& group);
  void Clear();

  void SetGrid(screen::TKorGrid* grid);
  void SetTabSet(QTabBar* tabs);
  void SetOnRowStyle(TRowStyleEvent handler);
  void SetOnFieldSetup(TFieldSetupEvent handler);
  void SetOnStreamRequest(TStreamRequestEvent handler);
  void SetOnFillReport(TFillReportEvent handler) { onFillReport_ = std::move(handler); }
  void SetOnFilterEntry(TFilterEntryEvent handler) { onFilterEntry_ = std::move(handler); }

  int ReportCount() const { return static_cast<int>(reports_.size()); }
  const std::string& ReportName(int i) const { return reports_[static_cast<std::size_t>(i)].first; }
  // nullptr beyond the end and for a name of type 3.
  TReportSetup* GetReport(int i) const;

  void FillReport(TReportSetup& report);
  void Refresh();
  bool SelectReport(const std::string& name);
  void TabClicked();
  void GridKeyDown(int& key, std::uint8_t shift);
  // The export dialog and the text file of the chosen report.
  void ExportText();

  // Prints the group as one document with the options of its job kind.
  virtual int Print(int jobKind);
  virtual int WriteRtf(kor::Stream& stream);
  std::string PageHeading() const;
  // A document of its own (a print entry, not a report inserted into a
  // letter): its pages name the office, the group and the customer, and are numbered.
  bool HeadedPages = false;

  int JobKind = 10;
  std::string GroupID;
  std::string Caption;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<TReportSetup>>> reports_;
  screen::TKorGrid* grid_ = nullptr;
  QTabBar* tabs_ = nullptr;
  TFillReportEvent onFillReport_;
  TRowStyleEvent onRowStyle_;
  TFieldSetupEvent onFieldSetup_;
  TStreamRequestEvent onStreamRequest_;
  TFilterEntryEvent onFilterEntry_;
  bool refreshing_ = false;
};

// A print-list entry that merges an RTF template.
class TRtfSetup : public TSetupIniTool {
 public:
  TRtfSetup() = default;
  void SetOnGetVariable(TVariableLookup lookup) { compiler_.SetOnGetVariable(std::move(lookup)); }
  // Always true; a missing file or setup keeps the defaults.
  bool LoadFromFile(const std::string& fileName, const std::string& section, const std::string& entry);
  std::string GetCommand();

  std::string Command;
  std::string Caption;
  int JobKind = 10;

 private:
  TExprCompiler compiler_;
};

}  // namespace penvik
