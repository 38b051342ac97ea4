#pragma once
// The export dialog of report groups: which report, the field separator and
// the text file.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <functional>
#include <string>
#include <vector>

#include "screen/controls/DropDownMenuEdit.h"
#include "screen/forms/KorForm.h"

class QGroupBox;

namespace penvik {

struct TExportInfo {
  std::string ReportName;
  std::string FileName;  // a native file name
  char FieldSeparator = ';';
};

class TfoExportReport : public screen::TKorForm {
 public:
  explicit TfoExportReport(QWidget* owner = nullptr);

  void btSaveToFileClick();
  void FormCreate();
  // The selected separator item: 0 "Semikolon", 1 "Tabulator".
  int SeparatorIndex() const { return rbTab->isChecked() ? 1 : 0; }
  void SetSeparatorIndex(int index);

  // Shows the dialog modally and gives the modal result; tests put their
  // own in its place.
  inline static std::function<int(TfoExportReport&)> RunModal;

  QLabel* lbReport;
  screen::TDropDownMenuEdit* edReportNames;
  QGroupBox* edFieldSepChr;
  QRadioButton* rbSemicolon;
  QRadioButton* rbTab;
  QLabel* lbFilename;
  QLineEdit* edFilename;
  QPushButton* btSaveToFile;
  QPushButton* btOK;
  QPushButton* btCancel;
};

// The proposed export file: "rapport.txt" in the data folder.
std::string ProposedExportFile();
// True on OK, with the chosen report, file and separator in `info`.
bool RunExportDialog(const std::vector<std::string>& reportNames, TExportInfo& info);

}  // namespace penvik
