// Print mode on the spooler's file target: the print list's documents go
// through the document builder to the printer of their job kind, and
// ghostscript and poppler read the jobs.
#include <gtest/gtest.h>

#include <QListWidget>

#include "OutputFixture.h"
#include "PageSetup.h"
#include "PrintFixture.h"
#include "PrintSetup.h"
#include "SetupList.h"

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
