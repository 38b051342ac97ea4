// Print mode on the spooler's file target: the print list's documents go
// through the document builder to the printer of their job kind, and
// ghostscript and poppler read the jobs.
#include <gtest/gtest.h>

#include <QListWidget>

#include "testsupport/app/OutputFixture.h"
#include "app/setup/PageSetup.h"
#include "testsupport/rtf/PrintFixture.h"
#include "app/output/PrintSetup.h"
#include "app/setup/SetupList.h"

using namespace penvik;

namespace {

class PrintJobTest : public rtf::test::PrintFixture {
 protected:
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override {
    platform::sys::FilePrintSystem::Queue office;
    office.Name = "Kontor";
    office.IsDefault = true;
    return {office};
  }
  void SetUp() override {
    PrintFixture::SetUp();
    kor::SetDataDir(PENVIK_TEST_DATA);
    kor::SetExePath(std::string(PENVIK_BIN_DIR) + "/penvik");
    ResetSetupList();
  }
  void TearDown() override {
    ResetSetupList();
    kor::SetExePath("");
    PrintFixture::TearDown();
  }
  penvik::testing::OutputDialogs dialogs;
  kor::ScopedFixedClock clock{2026, 12, 14};
};

}  // namespace

TEST_F(PrintJobTest, EachTickedEntryIsAPrinterJobReadBackFromTheSpooler) {
  QListWidget box;
  TPrintSetup list(&box, nullptr);
  list.SetOnFillReport([](TReportSetup& report) {
    if (!dynamic_cast<TReportInput*>(&report)) report.SetValue("BELOP", "1000");
  });
  ASSERT_TRUE(list.LoadFromFile("Report.spc", "Prod"));
  TPageSetup kunde;
  ASSERT_TRUE(kunde.LoadFromFile("Report.spc", "Prod;Kunde"));
  kunde.SetValue("BELOP", "4321");
  kunde.SetValue("NAVN", "Kari Nordmann");
  SetupList().FindPage("Prod;Mottaker")->SetValue("NAVN", "Ola Nordmann");
  for (int i = 0; i < list.EntryCount(); ++i) list.SetEntryTicked(i, list.EntryName(i) == "Brev" || list.EntryName(i) == "Kunder");
  list.OutputMode = omPrint;
  list.Run();
  EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.boxes.front().text;
  ASSERT_EQ(system_->Jobs.size(), 2u);
  std::string letter = PdfText(ToPdf(system_->Jobs[0].FileName));
  EXPECT_NE(letter.find("Ola Nordmann"), std::string::npos) << letter;
  EXPECT_NE(letter.find("Slutt"), std::string::npos) << letter;
  std::string report = PdfText(ToPdf(system_->Jobs[1].FileName));
  EXPECT_NE(report.find("4.321"), std::string::npos) << report;
  EXPECT_NE(report.find("Kari Nordmann"), std::string::npos) << report;
}

namespace {

// The print list of Report.spc with the letter ticked; the customer's name filled in.
void TickTheLetter(TPrintSetup& list, TPageSetup& kunde) {
  ASSERT_TRUE(list.LoadFromFile("Report.spc", "Prod"));
  ASSERT_TRUE(kunde.LoadFromFile("Report.spc", "Prod;Kunde"));
  SetupList().FindPage("Prod;Mottaker")->SetValue("NAVN", "Ola Nordmann");
  for (int i = 0; i < list.EntryCount(); ++i) list.SetEntryTicked(i, list.EntryName(i) == "Brev");
  list.OutputMode = omPrint;
}

// The letters' job type as the program registers it, read from the test's settings file.
struct LetterJobType {
  explicit LetterJobType(const std::string& iniFile) {
    rtf::TPrinterSetup& setup = rtf::GetPrinterSetup();
    setup.IniFileName = iniFile;
    setup.Jobs.clear();
    setup.AddJobType(1, "Brev/Dokumenter");
  }
  ~LetterJobType() { rtf::GetPrinterSetup().Jobs.clear(); }
};

}  // namespace

// The letters' printer was deleted: the letter goes to the default printer,
// from the default printer's own tray, and the user is told before it goes.
TEST_F(PrintJobTest, ALetterWhosePrinterWasDeletedGoesToTheDefaultFromItsOwnTrayAndSaysSo) {
  WriteFile(UserIni(),
            "[PrinterSetup 1]\r\nPrinterName=Filial\r\n"
            "[PrinterSetup 1 Filial]\r\nMaxPageNumber=1\r\nSource1=3\r\nOrientation1=0\r\n"
            "[PrinterSetup 1 Kontor]\r\nMaxPageNumber=1\r\nSource1=2\r\nOrientation1=0\r\n");
  LetterJobType letters(UserIni());
  QListWidget box;
  TPrintSetup list(&box, nullptr);
  TPageSetup kunde;
  TickTheLetter(list, kunde);
  list.Run();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Skriver mangler");
  EXPECT_EQ(dialogs.boxes[0].text,
            "Skriveren \xAB" "Filial\xBB finnes ikke lenger. Utskriften g\xE5r til standardskriveren \xABKontor\xBB med "
            "dens egne innstillinger.");
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(system_->Jobs[0].Queue, "Kontor");
  const std::vector<rtf::test::SheetSettings> sheets = Sheets(system_->Jobs[0].FileName);
  ASSERT_FALSE(sheets.empty());
  EXPECT_EQ(sheets[0].MediaPosition, 1) << "the tray of the deleted printer's settings";
}

// With the print system stopped the letter is not printed, the user reads why
// in Norwegian under the entry's name, and the entry stays ticked to be run again.
TEST_F(PrintJobTest, WithThePrintSystemStoppedTheUserIsToldSoAndTheEntryStaysTicked) {
  LetterJobType letters(UserIni());
  QListWidget box;
  TPrintSetup list(&box, nullptr);
  TPageSetup kunde;
  TickTheLetter(list, kunde);
  system_->Stopped = true;
  list.Run();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Brev : Kunde");
  EXPECT_EQ(dialogs.boxes[0].text, "F\xE5r ikke kontakt med utskriftssystemet");
  EXPECT_TRUE(system_->Jobs.empty());
  int ticked = 0;
  for (int i = 0; i < list.EntryCount(); ++i) ticked += list.EntryTicked(i) ? 1 : 0;
  EXPECT_EQ(ticked, 1);
}

// A run where an entry failed leaves the print page as it was: the failed
// letter stays ticked with its "Mottaker" page, to be filled in and run
// again; a run where every entry went out hides the pages.
TEST_F(PrintJobTest, ARunWhereAnEntryFailedLeavesItsPagesShown) {
  LetterJobType letters(UserIni());
  QListWidget box;
  TPrintSetup list(&box, nullptr);
  TPageSetup kunde;
  TickTheLetter(list, kunde);
  const auto shown = [&](const std::string& page) {
    for (int i = 0; i < list.PageCount(); ++i)
      if (list.PageName(i) == page) return list.GetPage(i)->Visible;
    ADD_FAILURE() << "no page " << page;
    return false;
  };
  ASSERT_TRUE(shown("Mottaker"));
  system_->Stopped = true;
  list.Run();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_TRUE(shown("Mottaker"));
  EXPECT_EQ(SetupList().FindPage("Prod;Mottaker")->GetValue("NAVN"), "Ola Nordmann");
  system_->Stopped = false;
  list.Run();
  EXPECT_EQ(system_->Jobs.size(), 1u);
  EXPECT_FALSE(shown("Mottaker"));
}

// A stopped printer takes the letter and holds it: the user reads where it
// waits, and the letter counts as printed (unticked, nothing to run again).
TEST_F(PrintJobTest, ALetterForAStoppedPrinterWaitsInItsQueueAndTheUserIsTold) {
  platform::sys::FilePrintSystem::Queue paused;
  paused.Name = "Kontor";
  paused.IsDefault = true;
  paused.Paused = true;
  auto system = std::make_shared<platform::sys::FilePrintSystem>(dir_ + "/jobs",
                                                                  std::vector<platform::sys::FilePrintSystem::Queue>{paused});
  platform::sys::ScopedPrintSystem scoped(system);
  LetterJobType letters(UserIni());
  QListWidget box;
  TPrintSetup list(&box, nullptr);
  TPageSetup kunde;
  TickTheLetter(list, kunde);
  list.Run();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Utskrift venter");
  EXPECT_EQ(dialogs.boxes[0].text,
            "Skriveren \xAB" "Kontor\xBB er stoppet. Utskriften venter i k\xF8" "en og skrives ut n\xE5r skriveren "
            "startes igjen.");
  EXPECT_EQ(system->Jobs.size(), 1u);
  for (int i = 0; i < list.EntryCount(); ++i) EXPECT_FALSE(list.EntryTicked(i)) << list.EntryName(i);
}
