// The printer setup window on the fake queues: tabs, the grid's pages, the
// contact message, and OK against "Avbryt".
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "testsupport/rtf/PrintFixture.h"
#include "app/rtfui/PrinterSetupForm.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "library/text/Win1252.h"
#include "rtf/parse/RtfField.h"

using namespace rtfui;
using rtf::test::PrintFixture;

namespace {

// Runs on the fixture's fake print queues with four job types, one of them numbered above 255.
class PrinterSetupForm : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    setup_ = std::make_unique<rtf::TPrinterSetup>();
    setup_->AddJobType(1, "Brev/Dokumenter");
    setup_->AddJobType(2, "Forl\xF8p/Rapporter");
    setup_->AddJobType(300, "Utenfor");
    setup_->AddJobType(10, "Andre utskrifter");
  }
  // Grows the grid as needed; column 0 is the page, 1 the paper source, 2 the orientation, all as
  // text.
  void SetRow(TFormPrinterSetup& form, int row, const std::string& page, const std::string& source,
              const std::string& orientation) {
    if (form.grOptions->RowCount() <= row) form.grOptions->SetRowCount(row + 1);
    form.grOptions->SetCellValue(0, row, kor::Variant(page));
    form.grOptions->SetCellValue(1, row, kor::Variant(source));
    form.grOptions->SetCellValue(2, row, kor::Variant(orientation));
  }
  // Tab texts are converted back to Windows-1252 so they compare byte for byte with the names
  // given to AddJobType.
  std::vector<std::string> Tabs(TFormPrinterSetup& form) {
    std::vector<std::string> tabs;
    for (int i = 0; i < form.tabPrintJobs->count(); ++i)
      tabs.push_back(kor::Utf8ToWin1252(form.tabPrintJobs->tabText(i).toStdString()));
    return tabs;
  }

  // Records message boxes instead of showing them; the tests check their captions and texts.
  screen::testing::RecordingDialogs dialogs_;
  std::unique_ptr<rtf::TPrinterSetup> setup_;
};

}  // namespace

TEST_F(PrinterSetupForm, OnlyTheAskedJobTypesUpTo255GetATab) {
  TFormPrinterSetup form(*setup_);
  EXPECT_EQ(Tabs(form).size(), 4u);
  // Types 1 and 10 keep their tabs; 300 is above 255 and 2 was not asked for, so two tabs remain.
  form.KeepJobTypes({1, 10, 300});
  EXPECT_EQ(Tabs(form), (std::vector<std::string>{"Brev/Dokumenter", "Andre utskrifter"}));
  form.SelectTab(1);
  EXPECT_EQ(form.CurrentJob, 10);
  // The data folder is no network folder: no shared setup to choose.
  EXPECT_TRUE(form.groupNetwork->isHidden());
  EXPECT_EQ(form.windowTitle(), "Skriveroppsett");
}

TEST_F(PrinterSetupForm, GridRowsBecomeThePageSettingsAndPagesOutOfRangeAreRefused) {
  TFormPrinterSetup form(*setup_);
  form.SelectTab(0);
  EXPECT_EQ(form.grOptions->GetCellValue(1, 1).ToString(), "Standard");
  EXPECT_EQ(form.PaperSources,
            (std::vector<std::string>{"Standard=0", "Skuff 1=1", "Skuff 2=2", "Manuell mating=3"}));
  // Only 10000 gets a message, naming the page; "x" leaves no entry and no message, so exactly one
  // box is recorded.
  SetRow(form, 1, "1", "Skuff 2", "Liggende");
  SetRow(form, 2, "3", "Standard", "Standard");
  SetRow(form, 3, "10000", "Skuff 1", "Standard");
  SetRow(form, 4, "x", "Skuff 1", "Standard");
  form.grOptionsEdit();
  rtf::TPrintJobOptions& options = form.CurrentOptions();
  EXPECT_EQ(options.GetPaperSource(1), 2);
  EXPECT_EQ(options.GetOrientation(1), 2);
  EXPECT_EQ(options.GetPaperSource(3), 0);
  EXPECT_EQ(options.GetOrientation(3), 0);
  EXPECT_LT(options.HighestPage(), 10);
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_NE(dialogs_.boxes[0].text.find("10000"), std::string::npos);

  // Showing the job again lists the rows of its own entries.
  form.SelectTab(1);
  form.SelectTab(0);
  // After switching away and back, the grid is rebuilt from the job's own entries: pages 1 and 3
  // in rows 1 and 2, none for 10000 or "x".
  EXPECT_EQ(form.grOptions->RowCount(), 3);
  EXPECT_EQ(form.grOptions->GetCellValue(0, 1).ToString(), "1");
  EXPECT_EQ(form.grOptions->GetCellValue(1, 1).ToString(), "Skuff 2");
  EXPECT_EQ(form.grOptions->GetCellValue(2, 1).ToString(), "Liggende");
  EXPECT_EQ(form.grOptions->GetCellValue(0, 2).ToString(), "3");
}

TEST_F(PrinterSetupForm, AnUnreachablePrinterIsReportedOncePerDialog) {
  TFormPrinterSetup form(*setup_);
  form.SelectTab(0);
  form.ShowPrinter("Slow Printer");
  form.SelectTab(1);
  // The second unreachable printer on another tab adds no box: the message comes once per dialog.
  form.ShowPrinter("Slow Printer");
  ASSERT_EQ(dialogs_.boxes.size(), 1u);
  EXPECT_EQ(dialogs_.boxes[0].caption, "Error");
  EXPECT_EQ(dialogs_.boxes[0].text, "F\xE5r ikke kontakt med Slow Printer");
}

TEST_F(PrinterSetupForm, OkSavesAndReloadsCancelDiscards) {
  {
    TFormPrinterSetup form(*setup_);
    form.SelectTab(0);
    form.edDuplex->setChecked(true);
    form.edDuplexClick();
    // Cancel leaves the program's setup as it was, so duplex stays 1.
    form.btnCancel->click();
  }
  EXPECT_EQ(setup_->GetJobOptions(1)->Duplex(), 1);
  {
    TFormPrinterSetup form(*setup_);
    form.SelectTab(0);
    form.ShowPrinter("Plain Queue");
    form.edDuplex->setChecked(true);
    form.edDuplexClick();
    // OK writes the working copy back: job 1 gets duplex 2 and Plain Queue, while job 2 keeps Fake
    // Laser.
    form.btnOK->click();
  }
  EXPECT_EQ(setup_->GetJobOptions(1)->Duplex(), 2);
  EXPECT_EQ(setup_->GetJobOptions(1)->GetPrinterName(), "Plain Queue");
  EXPECT_EQ(setup_->GetJobOptions(2)->GetPrinterName(), "Fake Laser");
}

TEST_F(PrinterSetupForm, TheSetupOpensTheDialogOnceRegistered) {
  RegisterRtfDialogs();
  bool shown = false;
  // The timer fires inside the modal dialog's event loop, checks that only job type 2 has a tab,
  // and cancels so that ShowSetupDialogFor returns.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* form = dynamic_cast<TFormPrinterSetup*>(w); form && form->isVisible()) {
        shown = form->tabPrintJobs->count() == 1;
        form->btnCancel->click();
      }
  });
  setup_->ShowSetupDialogFor({2});
  EXPECT_TRUE(shown);
  // Both hooks are reset so that later tests do not open these dialogs.
  rtf::TPrinterSetup::SetDialogHook(nullptr);
  rtf::SetFillInDialog(nullptr);
}
