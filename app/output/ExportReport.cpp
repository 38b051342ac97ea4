/*
 * Builds the report export dialog in code and runs it. The constructor lays out the report
 * selector, a two-choice separator group, the file row and OK/Cancel; OK and Cancel only close the
 * dialog with their modal result. RunExportDialog fills the selector and the proposed file name,
 * runs the dialog, and on OK copies the shown report name, the file name and the separator
 * character into TExportInfo. The browse button only rewrites the file name field.
 */
#include "app/output/ExportReport.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/DialogService.h"
#include "platform/ui/DrawGrid.h"
#include "library/files/KorPaths.h"
#include "library/text/Win1252.h"

namespace penvik {

TfoExportReport::TfoExportReport(QWidget* owner) : screen::TKorForm(owner) {
  setWindowTitle(QString::fromUtf8("Fileksport av rapport"));
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  lbReport = new QLabel("Rapport", this);
  edReportNames = new screen::TDropDownMenuEdit(this);
  edFieldSepChr = new QGroupBox("Feltseparator", this);
  auto* sepLayout = new QHBoxLayout(edFieldSepChr);
  rbSemicolon = new QRadioButton("Semikolon", edFieldSepChr);
  rbTab = new QRadioButton("Tabulator", edFieldSepChr);
  // Semikolon starts checked, so SeparatorIndex gives 0 and RunExportDialog gives ';' unless the
  // user picks Tabulator.
  rbSemicolon->setChecked(true);
  sepLayout->addWidget(rbSemicolon);
  sepLayout->addWidget(rbTab);
  lbFilename = new QLabel("Filnavn", this);
  auto* fileRow = new QHBoxLayout();
  edFilename = new QLineEdit(this);
  btSaveToFile = new QPushButton("...", this);
  btSaveToFile->setFixedWidth(24);
  fileRow->addWidget(edFilename);
  fileRow->addWidget(btSaveToFile);
  auto* buttons = new QHBoxLayout();
  btOK = new QPushButton("OK", this);
  btCancel = new QPushButton("Avbryt", this);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  layout->addWidget(lbReport);
  layout->addWidget(edReportNames);
  layout->addWidget(edFieldSepChr);
  layout->addWidget(lbFilename);
  layout->addLayout(fileRow);
  layout->addLayout(buttons);
  // One size, wide enough for a file name with its folder.
  edFilename->setMinimumWidth(edFilename->fontMetrics().horizontalAdvance(QString(48, QChar('x'))));
  // With a fixed size constraint the dialog takes its layout's size hint and cannot be resized, so
  // the minimum width set above decides its width.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  QObject::connect(btSaveToFile, &QPushButton::clicked, this,
                   [this] { platform::ui::GuardEvent([this] { btSaveToFileClick(); }); });
  QObject::connect(btOK, &QPushButton::clicked, this, [this] { done(screen::mrOk); });
  QObject::connect(btCancel, &QPushButton::clicked, this, [this] { done(screen::mrCancel); });
  FormCreate();
}

void TfoExportReport::FormCreate() { screen::ShadeControlColor(*this, 236); }

// Any index other than 1, including a negative or too large one, checks Semikolon.
void TfoExportReport::SetSeparatorIndex(int index) { (index == 1 ? rbTab : rbSemicolon)->setChecked(true); }

void TfoExportReport::btSaveToFileClick() {
  platform::ui::TFileDialogRequest request;
  request.save = true;
  request.fileName = edFilename->text().toStdString();
  request.filter = "Tekstfil|*.txt";
  request.defaultExtension = "txt";
  std::string chosen = platform::ui::Dialogs().FileDialog(this, request);
  // An empty result leaves the file name field as it was.
  if (chosen.empty()) return;
  // A dialog that did not add the extension itself.
  if (kor::ExtractFileExt(chosen).empty()) chosen += ".txt";
  edFilename->setText(QString::fromStdString(chosen));
}

std::string ProposedExportFile() {
  // Only the file's own name is in small letters: on this file system a
  // folder name in other letters would be another folder.
  return kor::AddBackslash(kor::GetDataDir()) + "rapport.txt";
}

bool RunExportDialog(const std::vector<std::string>& reportNames, TExportInfo& info) {
  TfoExportReport dialog;
  dialog.edReportNames->SetItems(reportNames);
  // With an empty list no item is selected, and on OK the report name is whatever the selector
  // then shows.
  if (!reportNames.empty()) dialog.edReportNames->SetItemIndex(0);
  dialog.edFilename->setText(QString::fromStdString(ProposedExportFile()));
  // Resetting first means a cancelled dialog hands back empty names and ';', never values left
  // from an earlier call.
  info = TExportInfo{};
  // An empty RunModal falls back to exec; whichever runs, only a result equal to mrOk counts as
  // acceptance.
  int result = TfoExportReport::RunModal ? TfoExportReport::RunModal(dialog) : dialog.exec();
  if (result != screen::mrOk) return false;
  // The selector shows the chosen name; its line underneath holds no text.
  info.ReportName = dialog.edReportNames->ShownValue();
  info.FileName = dialog.edFilename->text().toStdString();
  // Index 1 (Tabulator) gives '\t'; every other index gives ';'.
  info.FieldSeparator = dialog.SeparatorIndex() == 1 ? '\t' : ';';
  return true;
}

}  // namespace penvik
