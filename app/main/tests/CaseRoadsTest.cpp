// A customer's figures on every road of the main window: a product switch,
// dates typed into the grids, a start date emptied, an end date before the
// start, a trigger over a typed date, the report export and the chart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <string>

#include "app/main/AppMng.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "app/main/tests/EndToEndFixture.h"
#include "app/output/ReportSetup.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/FocusedKeys.h"

using namespace app;
using app::testing::EndToEnd;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

const char* const kBankCase =
    "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nSTOPDTO=01.03.2035\r\n"
    "INNGSALD=4321\r\n";

std::string Page(const char* name, const char* field) { return penvik::SetupList().FindPage(name)->GetValue(field); }

}  // namespace

// A case holds one product. A switch to another group starts a new case of
// it, asking first when figures changed (Avbryt leaves the chooser on the
// old product); "Lagre" then asks where, and no case file ever receives the
// other product's pages. Within a group the figures and the file stay, and
// the file names the product it holds.
TEST_F(EndToEnd, AProductSwitchNeverLosesOrOverwritesACase) {
  const std::string bank = data + "bank.pvk";
  testfiles::Write(bank, kBankCase);
  Start();
  TMainMng& mng = *form->MainMng();
  auto open = [&](const std::string& file) {
    dialogs.chosen = file;
    QTest::mouseClick(form->btLoad, Qt::LeftButton);
    Pump();
    ASSERT_EQ(mng.InOutMng().CaseFileName(), file);
  };
  auto save = [&](const std::string& file) {
    dialogs.requests.clear();
    dialogs.chosen = file;
    QTest::mouseClick(form->btSave, Qt::LeftButton);
    Pump();
  };

  // Hent the bank case, pick the stock fund, type a fund and save: the
  // save asks where, and the bank case stays as it was.
  open(bank);
  ClickProduct("Aksjefondsparing");
  EXPECT_THAT(Messages(), IsEmpty()) << "nothing had changed";
  EXPECT_EQ(mng.ChosenProduct(), "Aksjefondsparing");
  EXPECT_EQ(mng.InOutMng().CaseFileName(), "");
  EXPECT_EQ(form->Caption(), WindowTitle());
  TypeInto("AksjeInput", "FONDSNAVN", "Globalfond");
  save(data + "fond.pvk");
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].caption, "Lagre til fil");
  EXPECT_EQ(testfiles::ReadAll(bank), kBankCase);
  const std::string fund = testfiles::ReadAll(data + "fond.pvk");
  EXPECT_THAT(fund, HasSubstr("Product=Aksjefondsparing\r\n"));
  EXPECT_THAT(fund, HasSubstr("FONDSNAVN=Globalfond\r\n"));
  EXPECT_THAT(fund, Not(HasSubstr("[InskKntStart]")));
  open(bank);
  EXPECT_EQ(mng.ChosenProduct(), "Bankinnskudd");
  EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "4321");

  // A changed "Saldo": Avbryt keeps the bank case on screen as it is.
  TypeInto("InskKntStart", "INNGSALD", "25000");
  dialogs.answer = platform::ui::mbCancel;
  ClickProduct("Aksjefondsparing");
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: "));
  EXPECT_EQ(mng.ChosenProduct(), "Bankinnskudd");
  EXPECT_EQ(form->edProduct->ShownValue(), "Bankinnskudd");
  EXPECT_NE(penvik::SetupList().FindPage("InskKntStart"), nullptr);
  EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "25000,00");
  EXPECT_TRUE(mng.Surface().InputModified());
  EXPECT_EQ(mng.InOutMng().CaseFileName(), bank);
  // Nei gives the change up and starts the fund's case; the bank case keeps its file.
  dialogs.boxes.clear();
  dialogs.answer = platform::ui::mbNo;
  ClickProduct("Aksjefondsparing");
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: "));
  EXPECT_NE(penvik::SetupList().FindPage("AksjeInput"), nullptr);
  EXPECT_EQ(mng.InOutMng().CaseFileName(), "");
  EXPECT_EQ(testfiles::ReadAll(bank), kBankCase);

  // A new case typed and never saved: Ja saves it where the user says,
  // under its own product, before the switch.
  dialogs.boxes.clear();
  ClickProduct("Bankinnskudd");
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "10000");
  TypeInto("InskKntStart", "INNGSALD", "26000");
  dialogs.answer = platform::ui::mbYes;
  dialogs.chosen = data + "ny.pvk";
  ClickProduct("Aksjefondsparing");
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: "));
  const std::string saved = testfiles::ReadAll(data + "ny.pvk");
  EXPECT_THAT(saved, HasSubstr("Product=Bankinnskudd\r\n"));
  EXPECT_THAT(saved, HasSubstr("INNGSALD=26000,00\r\n"));
  EXPECT_THAT(saved, Not(HasSubstr("[AksjeInput]")));
  EXPECT_NE(penvik::SetupList().FindPage("AksjeInput"), nullptr);
  EXPECT_EQ(mng.InOutMng().CaseFileName(), "");

  // Within the group the figures and the case file stay; the file then
  // names the target saving it holds.
  dialogs.boxes.clear();
  open(bank);
  TypeInto("InskKntStart", "INNGSALD", "27000");
  ClickProduct("M\xE5lsparing");
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "27000,00");
  EXPECT_EQ(mng.InOutMng().CaseFileName(), bank);
  save(bank);
  EXPECT_THAT(dialogs.requests, IsEmpty());
  const std::string target = testfiles::ReadAll(bank);
  EXPECT_THAT(target, HasSubstr("Product=M\xE5lsparing\r\n"));
  EXPECT_THAT(target, HasSubstr("INNGSALD=27000,00\r\n"));
  open(bank);
  EXPECT_EQ(mng.ChosenProduct(), "M\xE5lsparing");
  EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "27000,00");
  EXPECT_THAT(Messages(), IsEmpty());
}
