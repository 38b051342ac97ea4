#pragma once
// The printer setup window ("Skriveroppsett"): a tab per print-job type, its
// printer, the paper source and orientation from a page on, duplex, and
// whether the setup is shared with the other users of a network data folder.
// It edits a working copy; OK saves it and reloads the program's setup.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screen/grids/AdvancedGrid.h"
#include "screen/controls/FastEdit.h"
#include "screen/forms/KorForm.h"
#include "rtf/print/ExtendedPrinterSetup.h"

namespace rtfui {

class TFormPrinterSetup : public screen::TKorForm {
 public:
  // `setup` is the program's setup; the form works on a copy of it.
  explicit TFormPrinterSetup(rtf::TPrinterSetup& setup, QWidget* owner = nullptr);

  // Keeps the tabs of these job types (0 to 255) and selects the first.
  void KeepJobTypes(const std::set<int32_t>& jobTypes);
  void SelectTab(int index);

  // The steps the controls run.
  void ShowPrinter(const std::string& name);
  void TabChange(int index);
  void edPrintersChange();
  void grOptionsEdit();
  void edDuplexClick();
  void edSharedSetupClick();
  rtf::TPrintJobOptions& CurrentOptions();

  QTabBar* tabPrintJobs = nullptr;
  screen::TChoiceBox* edPrinters = nullptr;
  screen::TAdvancedGrid* grOptions = nullptr;
  QCheckBox* edDuplex = nullptr;
  QGroupBox* groupNetwork = nullptr;
  screen::TBoxCheck* edSharedSetup = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;

  std::unique_ptr<rtf::TPrinterSetup> WorkCopy;
  int32_t CurrentJob = -1;
  std::vector<std::string> PaperSources;  // "name=number" of the shown printer

 private:
  std::string ShownPrinter() const;
  void FillGrid(rtf::TPrintJobOptions& options);
  // Each column as wide as its heading, its values and its choices.
  void FitColumns();

  rtf::TPrinterSetup& setup_;
  std::map<int, std::string> sourceNames_;
  std::map<std::string, int> sourceNumbers_;
  bool showing_ = false;
  bool okRequested_ = false;
  bool contactMessageShown_ = false;
};

// The dialog for a set of job types: what TPrinterSetup::ShowSetupDialogFor opens.
void ShowPrinterSetupDialog(rtf::TPrinterSetup& setup, const std::set<int32_t>& jobTypes);

// Installs the fill-in dialog and the printer setup dialog for the document
// engine, and the window of a wait for the print system.
void RegisterRtfDialogs();

}  // namespace rtfui
