// A customer's figures on every road of the main window: a product switch,
// dates typed into the grids, a start date emptied, an end date before the
// start, a trigger over a typed date, the report export and the chart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "app/main/AppMng.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "app/output/ExportReport.h"
#include "app/output/ReportSetup.h"
#include "app/setup/PageGroups.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/FocusedKeys.h"
#include "testsupport/qt/ModalDialogs.h"
#include "testsupport/qt/ReferencePicture.h"
#include "testsupport/sys/StubProgram.h"
#include "screen/panel/KorShare.h"
#include "screen/panel/PopUpForm.h"
#include "app/rtfui/PrinterSetupForm.h"
#include "library/text/Win1252.h"

using namespace app;
using app::testing::EndToEnd;
using ::testing::Contains;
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
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: Vil du lagre endringene i " + bank + "?"));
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
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: Vil du lagre endringene i " + bank + "?"));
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
  EXPECT_THAT(Messages(), ElementsAre("Lagre endringer: Vil du lagre den nye saken?"));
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

// "Support: Epost til Korhaug inkl data" writes a copy of the case for the
// mail, which is no save: a recipient typed on "Utskriftsmeny" is still
// asked about on "Avslutt". The copy used to clear the print page's mark.
TEST_F(EndToEnd, TheSupportMailWithDataLeavesTheCaseChanged) {
  platform::testing::StubProgram mailClient((root / "bin").string(), "xdg-email");
  Start();
  form->ShowPage(pgPrint);
  Pump();
  TypeInto("Mottaker", "KUNDENAVN", "Kari Nordmann");
  form->mnSupportMailData->trigger();
  Pump();
  EXPECT_THAT(mailClient.Args(), Contains("--attach"));
  dialogs.boxes.clear();
  dialogs.answer = platform::ui::mbCancel;
  form->mnExit->trigger();
  Pump();
  EXPECT_THAT(Messages(), ElementsAre(SaveChangesAsked()));
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Page("Mottaker", "KUNDENAVN"), "Kari Nordmann");
}

// "Hent" of a case a colleague's save holds locked, and the clerk picks
// another product in the chooser meanwhile: while the program waits for
// the lock, or (the click held back till the windows take clicks again) as
// the case's product is loaded. A case chooses its own product: the
// choice is dropped and the chooser shows the case's product over the
// case's pages, and "Lagre" writes that product. The chooser kept showing
// "Målsparing" over the bank case's pages.
TEST_F(EndToEnd, AfterAHentThatWaitedTheChooserShowsTheCasesProduct) {
  // The clerk's click comes in as the wait message of the product load lets
  // the windows take clicks.
  struct WaitDialogs : app::testing::FileDialogs {
    std::function<void(const std::string&)> onWait;
    void ShowWait(const std::string& caption, const std::string& text, int width, int height) override {
      FileDialogs::ShowWait(caption, text, width, height);
      if (onWait) onWait(caption);
    }
  } waitDialogs;
  struct ServiceBack {
    app::testing::FileDialogs& fixture;
    ~ServiceBack() { platform::ui::SetDialogService(&fixture); }
  } serviceBack{dialogs};
  platform::ui::SetDialogService(&waitDialogs);

  const std::string bank = data + "bank.pvk", fund = data + "fond.pvk";
  const std::string fundCase = "[SaveID]\r\nProduct=Aksjefondsparing\r\n[AksjeInput]\r\nFONDSNAVN=Globalfond\r\n";
  enum class When { WhileLocked, AsTheCaseLoads };
  const struct Row {
    const char* shownBefore;
    const std::string& file;
    const char* product;
    const char* chosen;
  } rows[] = {
      {"Bankinnskudd", bank, "Bankinnskudd", "M\xE5lsparing"},
      {"Bankinnskudd", bank, "Bankinnskudd", "Aksjefondsparing"},
      {"Aksjefondsparing", bank, "Bankinnskudd", "M\xE5lsparing"},
      {"M\xE5lsparing", bank, "Bankinnskudd", "M\xE5lsparing"},
      {"M\xE5lsparing", fund, "Aksjefondsparing", "Bankinnskudd"},
      {"Aksjefondsparing", fund, "Aksjefondsparing", "M\xE5lsparing"},
  };
  Start();
  for (const When when : {When::WhileLocked, When::AsTheCaseLoads})
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(when == When::WhileLocked ? "while locked" : "as the case loads") + ", shown before " +
                   kor::Win1252ToUtf8(row.shownBefore) + ", chosen " + kor::Win1252ToUtf8(row.chosen) + ", case " +
                   row.product);
      testfiles::Write(bank, kBankCase);
      testfiles::Write(fund, fundCase);
      waitDialogs.answer = platform::ui::mbNo;
      form->MainMng()->InOutMng().ClearCase();
      ClickMenuItem(*form->edProduct, row.shownBefore);
      Pump();
      ASSERT_EQ(form->MainMng()->LoadedProduct(), row.shownBefore);
      waitDialogs.boxes.clear();
      // The colleague's save, in a descriptor of its own.
      const int save = ::open(row.file.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(save, 0);
      ASSERT_EQ(::flock(save, LOCK_EX), 0);
      bool letGo = false, chose = false;
      QTimer::singleShot(100, form.get(), [&] {
        if (when == When::WhileLocked) {
          ClickMenuItem(*form->edProduct, row.chosen);
          chose = true;
        }
        QTimer::singleShot(100, form.get(), [&] {
          letGo = true;
          ::flock(save, LOCK_UN);
        });
      });
      waitDialogs.onWait = [&](const std::string& caption) {
        if (when != When::AsTheCaseLoads || !letGo || chose || caption != "Laster produkt") return;
        chose = true;
        ClickMenuItem(*form->edProduct, row.chosen);
      };
      waitDialogs.chosen = row.file;
      form->mnOpen->trigger();
      Pump();
      waitDialogs.onWait = nullptr;
      ::close(save);
      ASSERT_TRUE(chose) << "the chooser was not clicked while Hent read the case";
      EXPECT_THAT(waitDialogs.boxes, IsEmpty());
      EXPECT_EQ(form->MainMng()->InOutMng().CaseFileName(), row.file);
      EXPECT_EQ(form->MainMng()->LoadedProduct(), row.product);
      EXPECT_EQ(form->edProduct->ShownValue(), row.product);
      if (row.file == bank) {
        EXPECT_EQ(Page("InskKntStart", "INNGSALD"), "4321");
      } else {
        EXPECT_EQ(Page("AksjeInput", "FONDSNAVN"), "Globalfond");
      }
      ASSERT_TRUE(form->MainMng()->SaveCase());
      Pump();
      EXPECT_THAT(testfiles::ReadAll(row.file), HasSubstr(std::string("[SaveID]\r\nProduct=") + row.product + "\r\n"));
      EXPECT_EQ(form->edProduct->ShownValue(), row.product);
      EXPECT_EQ(form->MainMng()->LoadedProduct(), row.product);
    }
}

// A switch between the bank account and the target saving, with clicks on
// the chooser, keeps every figure of the case: the target saving's "Første
// innskudd" is the first deposit's date, and the deposits come back on the
// way back, as "Sparemål" does after a visit to the bank account. "Lagre"
// writes the product on screen, and first says which figures it has no
// place for; Nei keeps the file as it was. The deposits used to be gone
// after a switch and back, the first deposit's date replaced by the last's,
// and "Sparemål" back at its default.
TEST_F(EndToEnd, ASwitchWithinTheGroupKeepsEveryFigureOfTheCase) {
  const std::string bank = data + "innskudd.pvk";
  const std::string deposits =
      "[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=1000,00\r\nINTRVAL#0=1\r\n"
      "FRADTO#1=01.06.2027\r\nSPBELOP#1=2000,00\r\nINTRVAL#1=12\r\n";
  testfiles::Write(bank, "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.01.2027\r\n"
                         "STOPDTO=01.01.2037\r\nINNGSALD=5000\r\n" + deposits);
  Start();
  dialogs.chosen = bank;
  QTest::mouseClick(form->btLoad, Qt::LeftButton);
  Pump();
  auto save = [&] {
    dialogs.boxes.clear();
    QTest::mouseClick(form->btSave, Qt::LeftButton);
    Pump();
  };
  // A section of a case file, its heading and lines, without the blank line after it.
  auto lines = [](const std::string& text, const std::string& section) {
    const std::size_t at = text.find("[" + section + "]\r\n");
    if (at == std::string::npos) return std::string();
    const std::size_t next = text.find("\r\n[", at + 1);
    std::string found = text.substr(at, next == std::string::npos ? std::string::npos : next + 2 - at);
    while (found.ends_with("\r\n\r\n")) found.resize(found.size() - 2);
    return found;
  };

  ClickProduct("M\xE5lsparing");
  EXPECT_EQ(Page("InskKntSpar", "FRADTO"), "01.03.2027");
  EXPECT_EQ(Page("InskKntSpar", "INTRVAL"), "1");
  ClickProduct("Bankinnskudd");
  EXPECT_EQ(Page("InskKntSpar", "FRADTO#1"), "01.06.2027");
  EXPECT_EQ(Page("InskKntSpar", "SPBELOP#1"), "2000,00");
  save();
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(lines(testfiles::ReadAll(bank), "InskKntSpar"), deposits);

  // Under the target saving "Lagre" names what it leaves out first.
  ClickProduct("M\xE5lsparing");
  const std::string before = testfiles::ReadAll(bank);
  dialogs.answer = platform::ui::mbNo;
  save();
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].caption, "Lagre");
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("M\xE5lsparing har ikke plass til alle tallene i saken"));
  EXPECT_THAT(dialogs.boxes[0].text, HasSubstr("Fra dato, Bel\xF8p, Hyppighet"));
  EXPECT_EQ(testfiles::ReadAll(bank), before);
  dialogs.answer = platform::ui::mbYes;
  save();
  EXPECT_EQ(dialogs.boxes.size(), 1u);
  const std::string target = testfiles::ReadAll(bank);
  EXPECT_THAT(target, HasSubstr("Product=M\xE5lsparing\r\n"));
  EXPECT_EQ(lines(target, "InskKntSpar"), "[InskKntSpar]\r\nFRADTO=01.03.2027\r\nINTRVAL=1\r\n");

  // The target saving's own figure stays over a visit to the bank account.
  TypeInto("InskKntStart", "SPAREMAAL", "250000");
  ClickProduct("Bankinnskudd");
  EXPECT_EQ(Page("InskKntSpar", "SPBELOP#0"), "1000,00");
  ClickProduct("M\xE5lsparing");
  EXPECT_EQ(Page("InskKntStart", "SPAREMAAL"), "250000");
}

// Whether the case changed since it was opened or saved is its own mark,
// which only opening, saving or a new case clears: a label that follows a
// typed date rebuilds its page, a switch within the product group reloads
// the pages with the figures, a deposit typed into the deposits dialog
// reaches the page behind it, and the crash dump brings back figures never
// saved. After each, as after a value typed and nothing else, "Ny", "Hent",
// "Avslutt" and a switch to another group ask "Lagre endringer"; Avbryt
// keeps the figures on screen.
TEST_F(EndToEnd, ChangedFiguresAreAskedAboutAfterEveryRoadThatRebuildsThePages) {
  const std::string named = data + "navngitt.pvk";
  testfiles::Write(named, kBankCase);
  auto restart = [&] {
    form.reset();
    penvik::ResetSetupList();
    Start();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
  };
  // A figure typed, then the target saving of the same group chosen: no question.
  auto switchWithinGroup = [&] {
    TypeInto("InskKntStart", "INNGSALD", "250000");
    ClickProduct("M\xE5lsparing");
    ASSERT_THAT(Messages(), IsEmpty());
  };
  struct Road {
    const char* name;
    std::function<void()> steps;
    const char* balance;  // "Saldo" on screen afterwards
  } roads[] = {
      {"a value typed", [&] { TypeInto("InskKntStart", "INNGSALD", "123456"); }, "123456,00"},
      {"a label following the start date",
       [&] {
         TypeInto("InskKntStart", "INNGSALD", "123456");
         TypeInto("InskKntStart", "STARTDTO", "01032027");
         ASSERT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetLabel("INNGSALD"), "Saldo pr. 01.03.2027");
       },
       "123456,00"},
      {"a switch within the group", switchWithinGroup, "250000,00"},
      {"a case opened, then a switch within the group",
       [&] {
         OpenCase(named, CaseRoad::Hent);
         switchWithinGroup();
       },
       "250000,00"},
      {"a deposit typed into \"Inn/ut\"",
       [&] {
         platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
           auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
           TypeInto("HugeGrid", "FRADTO", "01.01.2027", &popup);
           TypeInto("HugeGrid", "SPBELOP", "1000", &popup);
           QTest::mouseClick(popup.btOK, Qt::LeftButton);
         });
         form->btEditInOuts->click();
         Pump();
         ASSERT_EQ(Page("InskKntSpar", "SPBELOP#0"), "1000,00");
       },
       "10000"},
      {"the crash dump restored",
       [&] {
         TypeInto("InskKntStart", "INNGSALD", "250000");
         form->tnMain->setCurrentIndex(pgReports);
         Pump();
         // The program ends abnormally: its dump stays for the next start.
         const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
         const std::string left = testfiles::ReadAll(dump);
         ASSERT_THAT(left, HasSubstr("INNGSALD=250000"));
         form.reset();
         testfiles::Write(dump, left);
         dialogs.answer = platform::ui::mbYes;
         restart();
         ASSERT_THAT(Messages(), ElementsAre(::testing::StartsWith("Gjennopprette data?: ")));
       },
       "250000,00"},
  };
  struct Ending {
    const char* name;
    std::function<void()> run;
  } endings[] = {
      {"Ny", [&] { form->mnNew->trigger(); }},
      {"Hent",
       [&] {
         dialogs.chosen = named;
         form->mnOpen->trigger();
       }},
      {"Avslutt", [&] { form->mnExit->trigger(); }},
      {"a switch to another group", [&] { ClickProduct("Aksjefondsparing"); }},
  };
  for (const Road& road : roads)
    for (const Ending& ending : endings) {
      SCOPED_TRACE(std::string(road.name) + ", then " + ending.name);
      restart();
      dialogs.boxes.clear();
      road.steps();
      ASSERT_EQ(Page("InskKntStart", "INNGSALD"), road.balance);
      dialogs.boxes.clear();
      dialogs.answer = platform::ui::mbCancel;
      const std::string asked = SaveChangesAsked();
      ending.run();
      Pump();
      EXPECT_THAT(Messages(), ElementsAre(asked));
      EXPECT_TRUE(form->isVisible());
      penvik::TPageSetup* start = penvik::SetupList().FindPage("InskKntStart");
      EXPECT_NE(start, nullptr);
      if (start) {
        EXPECT_EQ(start->GetValue("INNGSALD"), road.balance);
      }
    }
}

namespace {

// The text the calculation sends the engine for a page.
std::string EngineInput(penvik::TPageSetup& page) {
  std::string text(64000, '\0');
  page.GetText(text.data(), static_cast<int>(text.size()), penvik::smAllFields);
  return text.substr(0, text.find('\0'));
}

}  // namespace

// A date typed into a date cell of the deposits grid is read as an input
// page's date field reads it: "15" is the next 15th, "010327" 01.03.2027,
// "150126" 15.01.2026 (the field setups' window), and the cell shows it
// whole. What is no date is refused with "Dato er ikke korrekt" and the
// focus stays in the cell: nothing but a whole date reaches "Startdato",
// the saved case or the engine. The results are those of the date typed in
// full.
TEST_F(EndToEnd, ADateTypedIntoAGridCellIsReadAsADateFieldReadsIt) {
  // Where the user clicks and what is typed around the date: on the bank
  // the date first, Tab Tab and the amount; in the budget the amount first.
  struct Road {
    const char* product;
    const char* page;
    const char* startPage;
    const char* clicked;
    const char* before;
    const char* after;
  };
  const Road bank{"Bankinnskudd", "InskKntSpar", "InskKntStart", "FRADTO", "", "\t1000\t"};
  const Road budget{"Budsjett", "InnUt", "Start", "SPBELOP", "1000\t", ""};
  struct Row {
    const Road& road;
    const char* typed;
    const char* whole;  // nullptr: refused
    const char* start;  // "Startdato" afterwards
  } rows[] = {
      {bank, "15", "15.12.2026", "14.12.2026"},     {bank, "010327", "01.03.2027", "14.12.2026"},
      {bank, "150126", "15.01.2026", "15.01.2026"}, {bank, "1503", "15.03.2027", "14.12.2026"},
      {bank, "25000", nullptr, "14.12.2026"},       {bank, "310227", nullptr, "14.12.2026"},
      {budget, "25", "25.12.2026", "14.12.2026"},   {budget, "150126", "15.01.2026", "15.01.2026"},
      {budget, "25000", nullptr, "14.12.2026"},
  };
  using screen::testing::KeyToFocused;
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  dialogs.answer = platform::ui::mbNo;
  auto type = [](const std::string& keys) {
    for (char c : keys) {
      if (c == '\t')
        KeyToFocused(Qt::Key_Tab);
      else
        screen::testing::TypeToFocused(std::string(1, c));
    }
    QCoreApplication::processEvents();
  };
  // A new case of the product; its grid page shown with a click on its tab
  // and the first record's cell clicked; the date typed on the road, then
  // Tab. True when the road goes on past the date.
  auto typeDate = [&](const Road& road, const std::string& date) {
    form->mnNew->trigger();
    Pump();
    Choose(road.product);
    dialogs.boxes.clear();
    ClickFirstCell(road.page, road.clicked);
    type(road.before + date + "\t");
    Pump();
  };
  auto closing = [] { return penvik::SetupList().FindReport("pnMainCalc")->GetValue("SluttSaldo"); };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.road.product) + " " + r.typed);
    typeDate(r.road, r.typed);
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(r.road.page);
    penvik::TPageSetup& startPage = *penvik::SetupList().FindPage(r.road.startPage);
    screen::TKorGrid& grid = *page.Grid();
    int col = 0, row = 0;
    ASSERT_TRUE(page.CellOfName("FRADTO#0", col, row));
    if (r.whole) {
      type(r.road.after);
      EXPECT_THAT(Messages(), IsEmpty());
      EXPECT_EQ(grid.GetCell(col, row), r.whole);
      EXPECT_EQ(page.GetValue("FRADTO#0"), r.whole);
      EXPECT_EQ(page.GetValue("SPBELOP#0"), "1000,00");
      EXPECT_EQ(startPage.GetValue("STARTDTO"), r.start);
      EXPECT_THAT(EngineInput(page), HasSubstr(std::string("FRADTO#0=") + r.whole + "\r\n"));
      EXPECT_THAT(EngineInput(startPage), HasSubstr(std::string("STARTDTO=") + r.start + "\r\n"));
      EXPECT_THAT(SavedCase(), HasSubstr(std::string("FRADTO#0=") + r.whole + "\r\n"));
      // The same deposit with its date typed in full gives the same figures.
      const std::string shortened = closing();
      std::string full = r.whole;
      std::erase(full, '.');
      typeDate(r.road, full);
      type(r.road.after);
      EXPECT_EQ(closing(), shortened);
      continue;
    }
    EXPECT_THAT(Messages(), ElementsAre("Feil: Dato er ikke korrekt"));
    // The focus stayed in the cell with what was typed.
    EXPECT_EQ(grid.CurrentCol(), col);
    EXPECT_EQ(grid.CurrentRow(), row);
    ASSERT_NE(grid.CellEditor(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), grid.CellEditor());
    std::string shown = grid.CellEditor()->GetText();
    std::erase(shown, '.');
    EXPECT_EQ(shown, r.typed);
    EXPECT_EQ(page.GetValue("FRADTO#0"), "");
    EXPECT_EQ(startPage.GetValue("STARTDTO"), r.start);
    EXPECT_THAT(EngineInput(page), Not(HasSubstr("FRADTO#0=")));
    EXPECT_THAT(EngineInput(startPage), HasSubstr(std::string("STARTDTO=") + r.start + "\r\n"));
    EXPECT_THAT(SavedCase(), Not(HasSubstr("FRADTO#0=")));
    // Mended, it is taken.
    dialogs.boxes.clear();
    KeyToFocused(Qt::Key_End);
    for (int i = 0; i < 10; ++i) KeyToFocused(Qt::Key_Backspace);
    type("010327\t");
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(page.GetValue("FRADTO#0"), "01.03.2027");
  }
}

// Dates pasted into the deposits grid are read as typed ones: "15" is the
// next 15th, and "25000", no date, leaves its cell empty and is told: the
// engine and the case see whole dates only.
TEST_F(EndToEnd, ADatePastedIntoAGridCellIsReadAsATypedOne) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup& page = *penvik::SetupList().FindPage("InskKntSpar");
  QTabBar* tabs = page.Group->TabSet();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
  Pump();
  // The first record's date is the current cell of the grid, which has the keyboard.
  screen::TKorGrid& grid = *page.Grid();
  int col = 0, row = 0;
  ASSERT_TRUE(page.CellOfName("FRADTO#0", col, row));
  ASSERT_EQ(grid.CurrentCol(), col);
  ASSERT_EQ(grid.CurrentRow(), row);
  ASSERT_EQ(QApplication::focusWidget(), &grid);
  QApplication::clipboard()->setText("15\t\t1000\r\n25000\t\t500\r\n150126\t\t200");
  screen::testing::KeyToFocused(Qt::Key_V, Qt::ControlModifier);
  Pump();
  EXPECT_THAT(Messages(), ElementsAre("Feil: Dato er ikke korrekt: \"25000\""));
  // Sorted by their dates, the whole ones first.
  EXPECT_EQ(page.GetValue("FRADTO#0"), "15.01.2026");
  EXPECT_EQ(page.GetValue("FRADTO#1"), "15.12.2026");
  EXPECT_EQ(page.GetValue("FRADTO#2"), "");
  const std::string input = EngineInput(page);
  EXPECT_THAT(input, HasSubstr("FRADTO#0=15.01.2026\r\n"));
  EXPECT_THAT(input, HasSubstr("FRADTO#1=15.12.2026\r\n"));
  EXPECT_THAT(input, Not(HasSubstr("FRADTO#2=")));
  EXPECT_THAT(SavedCase(), Not(HasSubstr("25.00")));
}

// "Startdato" emptied: "Beregn til" keeps its date (its formula has no date
// to give), the error line names "Startdato", and the saved case holds no
// date nobody typed. A start date typed again moves the end date on, as the
// end date is still the one the start date gave it.
TEST_F(EndToEnd, AnEmptiedStartDateLeavesTheEndDateAndIsNamed) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  TypeInto("InskKntStart", "STARTDTO", "");
  EXPECT_EQ(Page("InskKntStart", "STARTDTO"), "");
  EXPECT_EQ(Page("InskKntStart", "STOPDTO"), "14.12.2036");
  EXPECT_THAT(form->ErrorText(), HasSubstr("Startdato"));
  EXPECT_THAT(form->ErrorText(), Not(HasSubstr("Beregn til")));
  const std::string saved = SavedCase();
  EXPECT_THAT(saved, HasSubstr("STOPDTO=14.12.2036\r\n"));
  EXPECT_THAT(saved, Not(HasSubstr(".0000")));
  form->mnNew->trigger();
  Pump();
  dialogs.chosen = data + "sak.pvk";
  form->mnOpen->trigger();
  Pump();
  EXPECT_EQ(Page("InskKntStart", "STOPDTO"), "14.12.2036");

  TypeInto("InskKntStart", "STARTDTO", "");
  TypeInto("InskKntStart", "STARTDTO", "010327");
  EXPECT_EQ(Page("InskKntStart", "STOPDTO"), "01.03.2037");
  EXPECT_EQ(form->ErrorText(), "");
  EXPECT_THAT(Messages(), IsEmpty());
}

// An end or target date the user typed, or a case brought, stays when
// "Startdato" changes; one that still holds what "Startdato" gave it moves
// on ("ti år fra startdato til du endrer den").
TEST_F(EndToEnd, AChangedStartDateKeepsATypedEndDate) {
  struct Row {
    const char* product;
    const char* page;
    const char* followed;  // the end date after "Startdato" 010327, untouched
    const char* typed;     // then typed into the end date
    const char* kept;
  } rows[] = {
      {"M\xE5lsparing", "InskKntStart", "01.03.2037", "010335", "01.03.2035"},
      {"Budsjett", "Start", "01.03.2028", "311227", "31.12.2027"},
      {"Aksjefondsparing", "AksjeInput", "01.03.2037", "010332", "01.03.2032"},
  };
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.product);
    Choose(r.product);
    TypeInto(r.page, "STARTDTO", "010327");
    EXPECT_EQ(Page(r.page, "STOPDTO"), r.followed);
    TypeInto(r.page, "STOPDTO", r.typed);
    TypeInto(r.page, "STARTDTO", "150127");
    EXPECT_EQ(Page(r.page, "STARTDTO"), "15.01.2027");
    EXPECT_EQ(Page(r.page, "STOPDTO"), r.kept);
    EXPECT_THAT(SavedCase(), HasSubstr(std::string("STARTDTO=15.01.2027\r\nSTOPDTO=") + r.kept + "\r\n"));
  }
  // A case's end date is kept as well.
  const std::string file = data + "bank.pvk";
  testfiles::Write(file, kBankCase);
  dialogs.chosen = file;
  form->mnOpen->trigger();
  Pump();
  TypeInto("InskKntStart", "STARTDTO", "010328");
  EXPECT_EQ(Page("InskKntStart", "STOPDTO"), "01.03.2035");
  EXPECT_THAT(Messages(), IsEmpty());
}

// An end date before the start date is refused before anything is
// calculated, as the engine refuses a wrong end date: the error line names
// the field as its page calls it and no result is shown; a sound end date
// brings the results back.
TEST_F(EndToEnd, AnEndDateBeforeTheStartIsRefusedBeforeTheCalculation) {
  struct Row {
    const char* product;
    const char* page;
    const char* start;
    const char* stop;
    const char* caption;
  } rows[] = {
      {"Bankinnskudd", "InskKntStart", "STARTDTO", "STOPDTO", "Beregn til"},
      {"M\xE5lsparing", "InskKntStart", "STARTDTO", "STOPDTO", "M\xE5let n\xE5s"},
      {"Aksjefondsparing", "AksjeInput", "STARTDTO", "STOPDTO", "Beregn til"},
      {"Budsjett", "Start", "STARTDTO", "STOPDTO", "Budsjett til"},
      {"SparePorteF\xF8lje", "PorteF\xF8ljeStartSlutt", "StartDto", "StopDto", "Beregn til"},
  };
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  for (const Row& r : rows) {
    SCOPED_TRACE(r.product);
    Choose(r.product);
    const bool portfolio = std::string(r.page) == "PorteF\xF8ljeStartSlutt";
    // The shipped portfolio has no rows: one account, as a user adds it.
    if (portfolio) TypeInto("Portef\xF8ljeKonti", "INNGSALD", "30000");
    const char* result = portfolio ? "TotVerdi" : "SluttSaldo";
    penvik::TReportSetup* panel = penvik::SetupList().FindReport("pnMainCalc");
    TypeInto(r.page, r.start, "010327");
    ASSERT_FALSE(panel->GetValue(result).empty());
    TypeInto(r.page, r.stop, "010326");
    EXPECT_EQ(Page(r.page, r.stop), "01.03.2026");
    EXPECT_EQ(form->ErrorText(), std::string("Feil i \"") + r.caption + "\"");
    EXPECT_EQ(panel->GetValue(result), "");
    EXPECT_FALSE(panel->HasData());
    EXPECT_FALSE(penvik::SetupList().FindReport("grMainCalc")->HasData());
    TypeInto(r.page, r.stop, "010337");
    EXPECT_EQ(form->ErrorText(), "");
    EXPECT_FALSE(panel->GetValue(result).empty());
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Fil" -> "Eksporter rapport": the dialog opens at one size that shows its
// file name whole; OK writes the report chosen with clicks, under the name
// proposed or one typed, and a folder that is not there is told in words.
TEST_F(EndToEnd, TheReportExportWritesTheChosenReportOrSaysWhyNot) {
  Start();
  QTabBar& reports = *form->tsReports;
  struct Export {
    std::string report;  // the tab caption; empty: the first, as proposed
    std::string typed;   // the file name typed over the proposal; empty: none
    bool tab;
  };
  std::vector<QSize> sizes;
  auto run = [&](const Export& e) {
    platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
      auto& dialog = dynamic_cast<penvik::TfoExportReport&>(shown);
      sizes.push_back(dialog.size());
      EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
      EXPECT_LE(dialog.edFilename->fontMetrics().horizontalAdvance(dialog.edFilename->text()) + 8,
                dialog.edFilename->width());
      // A click on the round button itself: the label may end before the button's middle.
      if (e.tab) QTest::mouseClick(dialog.rbTab, Qt::LeftButton, {}, QPoint(8, dialog.rbTab->height() / 2));
      if (!e.report.empty()) ClickMenuItem(*dialog.edReportNames, e.report);
      if (!e.typed.empty()) {
        dialog.edFilename->setFocus();
        dialog.edFilename->selectAll();
        QTest::keyClicks(dialog.edFilename, QString::fromStdString(e.typed));
      }
      QTest::mouseClick(dialog.btOK, Qt::LeftButton);
    });
    form->mnExport->trigger();
    Pump();
  };
  auto lines = [](const std::string& file) {
    std::vector<std::string> read;
    std::istringstream text(testfiles::ReadAll(file));
    for (std::string line; std::getline(text, line);) read.push_back(line);
    return read;
  };

  // The proposed name and the first report, separated by ";".
  run({});
  ASSERT_EQ(form->CurrentPage(), pgReports);
  EXPECT_THAT(Messages(), IsEmpty());
  ASSERT_TRUE(fs::exists(data + "rapport.txt"));
  const std::vector<std::string> first = lines(data + "rapport.txt");
  ASSERT_GT(first.size(), 2u);
  EXPECT_THAT(first[0], HasSubstr(";"));
  EXPECT_THAT(first[1], HasSubstr("14.12.26"));

  // Another report with Tabulator, to a name typed.
  ASSERT_GT(reports.count(), 1);
  const std::string second = kor::Utf8ToWin1252(QString(reports.tabText(1)).remove('&').toStdString());
  run({second, data + "eksport.txt", true});
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_EQ(reports.currentIndex(), 1);
  const std::vector<std::string> written = lines(data + "eksport.txt");
  ASSERT_GT(written.size(), 1u);
  EXPECT_THAT(written[0], HasSubstr("\t"));
  EXPECT_NE(written, first);

  // A folder that is not there: nothing written, and why.
  run({"", data + "mangler/eksport.txt", false});
  EXPECT_THAT(Messages(), ElementsAre("Feil ved eskportering: Rapporten ble ikke lagret i " + data +
                                      "mangler/eksport.txt: mappen finnes ikke. Feilkode 2"));
  EXPECT_FALSE(fs::exists(data + "mangler"));
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_EQ(sizes[2], sizes[0]);
}

// Escape closes "Fileksport av rapport" as it closes the program's other
// dialogs, from wherever its focus is: nothing is written. It used to stay.
TEST_F(EndToEnd, EscapeClosesTheReportExport) {
  Start();
  for (const char* focused : {"the report's chooser", "the file name", "OK"}) {
    SCOPED_TRACE(focused);
    fs::remove(data + "rapport.txt");
    bool open = true;
    platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
      auto& dialog = dynamic_cast<penvik::TfoExportReport&>(shown);
      QWidget* focus = std::string(focused) == "OK"          ? static_cast<QWidget*>(dialog.btOK)
                       : std::string(focused) == "the file name" ? static_cast<QWidget*>(dialog.edFilename)
                                                                   : static_cast<QWidget*>(dialog.edReportNames);
      focus->setFocus();
      QApplication::processEvents();
      screen::testing::KeyToFocused(Qt::Key_Escape);
      open = dialog.isVisible();
      if (open) dialog.reject();
    });
    form->mnExport->trigger();
    Pump();
    EXPECT_FALSE(open);
    EXPECT_FALSE(fs::exists(data + "rapport.txt"));
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// "Grafer" shows each product's chart whole at the window's size: the
// chart's picture (620 pixels wide) stands in the viewer to its right edge,
// with the last year's bar and both legend entries; the reviewed picture
// shows the bank's.
TEST_F(EndToEnd, TheChartPageShowsTheWholeChart) {
  Start();
  QTabBar* pages = form->tnMain->tabBar();
  for (const char* product : {"Bankinnskudd", "Aksjefondsparing", "SparePorteF\xF8lje", "M\xE5lsparing"}) {
    SCOPED_TRACE(product);
    Choose(product);
    if (std::string(product) == "SparePorteF\xF8lje") TypeInto("Portef\xF8ljeKonti", "INNGSALD", "30000");
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(pgGraphs).center());
    Pump();
    ASSERT_EQ(form->CurrentPage(), pgGraphs);
    ASSERT_NE(form->chartViewer->Container->Document(), nullptr);
    const QImage shown = form->chartViewer->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture's background, three rows below its top, from its left edge to its right.
    const QRgb white = qRgb(255, 255, 255);
    int top = -1, left = -1, right = -1;
    for (int y = 0; y < shown.height() && top < 0; ++y)
      for (int x = 0; x < shown.width() && top < 0; ++x)
        if (shown.pixel(x, y) != white) top = y;
    ASSERT_GE(top, 0);
    const int y = top + 3;
    for (int x = 0; x < shown.width(); ++x)
      if (shown.pixel(x, y) != white) {
        if (left < 0) left = x;
        right = x;
      }
    EXPECT_NEAR(right - left + 1, 620, 2);
    EXPECT_LT(right, shown.width() - 1);
    if (std::string(product) == "Bankinnskudd")
      PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(form->grab().toImage(), "grafer.png");
    QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(pgInput).center());
    Pump();
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// ---- The small things ---------------------------------------------------------------

namespace {

// The rows of an image that hold ink (a pixel darker than mid grey), first and last; -1, -1 for none.
std::pair<int, int> InkRows(const QImage& image, const QRect& area) {
  int first = -1, last = -1;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first - area.top(), last - area.top()};
}

}  // namespace

// The product chooser's list shows each name whole in the fonts desktops
// give their menus: an item holds its text's ink as the same font draws it,
// with a row to spare above and below ("j" of "Budsjett", "p" and "g" of
// "Aksjefondsparing").
TEST_F(EndToEnd, TheProductChoosersListShowsEachNameWhole) {
  Start();
  std::vector<std::string> cut;
  int items = 0;
  QFont font;
  QTimer menuWatch;
  menuWatch.setInterval(5);
  QObject::connect(&menuWatch, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    menu->setFont(font);
    menu->adjustSize();
    const QImage shown = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (QAction* item : menu->actions()) {
      ++items;
      QImage free(menu->width(), 3 * QFontMetrics(font).height(), QImage::Format_RGB32);
      free.fill(Qt::white);
      QPainter painter(&free);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.drawText(QRect(2, 0, free.width(), free.height()), Qt::AlignLeft | Qt::AlignVCenter, item->text());
      painter.end();
      const std::pair<int, int> whole = InkRows(free, free.rect());
      const std::pair<int, int> inMenu = InkRows(shown, menu->actionGeometry(item));
      const int height = menu->actionGeometry(item).height();
      if (inMenu.second - inMenu.first != whole.second - whole.first || inMenu.first < 1 || inMenu.second > height - 2)
        cut.push_back(font.family().toStdString() + " " + std::to_string(font.pointSize()) + ": " +
                      item->text().toStdString());
    }
    menu->close();
  });
  menuWatch.start();
  // The user's clicks are seconds apart.
  screen::TPopupListExt& menus = screen::TPopupListExt::Instance();
  const std::function<std::int64_t()> monotonic = menus.Now;
  static std::int64_t seconds = 0;
  menus.Now = [] { return seconds += 1000; };
  for (const auto& [family, points] : {std::pair<const char*, int>{"DejaVu Sans", 9}, {"DejaVu Serif", 9},
                                       {"Liberation Sans", 11}, {"Liberation Serif", 12}}) {
    font = QFont(family);
    font.setPointSize(points);
    QTest::mouseClick(form->edProduct, Qt::LeftButton, {}, form->edProduct->rect().center());
  }
  menus.Now = monotonic;
  menuWatch.stop();
  EXPECT_EQ(items, 4 * 5);
  EXPECT_THAT(cut, IsEmpty());
}

// "Kontotype" opens its list with Alt+Down and with F4, as drop-down lists
// do, and Alt+Up and F4 close it again; Down and Enter in the open list
// take an account type, whose rates come with it.
TEST_F(EndToEnd, TheAccountTypeListOpensFromTheKeyboard) {
  using screen::testing::KeyToFocused;
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup& start = *penvik::SetupList().FindPage("InskKntStart");
  auto list = [&] { return dynamic_cast<screen::TKorShareCombo*>(start.Panel()->SharedWindow(screen::skCombo)); };
  struct Keys {
    const char* name;
    Qt::Key open, close;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Alt+Down", Qt::Key_Down, Qt::Key_Up, Qt::AltModifier}, {"F4", Qt::Key_F4, Qt::Key_F4, Qt::NoModifier}};
  for (const Keys& k : keys) {
    SCOPED_TRACE(k.name);
    FocusField("InskKntStart", "Kontotype");
    ASSERT_NE(list(), nullptr);
    ASSERT_FALSE(list()->Dropped());
    KeyToFocused(k.open, k.modifiers);
    EXPECT_TRUE(list()->Dropped());
    EXPECT_GT(list()->List()->height(), 2 * list()->List()->sizeHintForRow(0));
    EXPECT_EQ(start.Panel()->FocusedObject(), start.Window()->Page()->FindObject(start.FieldIndexOfName("Kontotype")));
    KeyToFocused(k.close, k.modifiers);
    EXPECT_FALSE(list()->Dropped());
  }
  // Open, "Default konto", "H\xF8yrentekonto", take it.
  KeyToFocused(Qt::Key_Down, Qt::AltModifier);
  KeyToFocused(Qt::Key_Down);
  KeyToFocused(Qt::Key_Down);
  KeyToFocused(Qt::Key_Return);
  KeyToFocused(Qt::Key_Tab);
  Pump();
  EXPECT_EQ(start.GetValue("Kontotype"), "H\xF8yrentekonto");
  EXPECT_EQ(Page("InskKntRnt", "RENTE#0"), "1,500");
  EXPECT_THAT(Messages(), IsEmpty());
}

// A click into a whole date puts the caret there; the digits typed then
// replace the date's digits from the caret on, as nothing more fits in.
TEST_F(EndToEnd, DigitsTypedIntoAClickedDateReplaceItFromTheCaret) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup& start = *penvik::SetupList().FindPage("InskKntStart");
  struct Click {
    int digitsBefore;  // where the caret lands: after this many digits
    const char* typed;
    const char* shown;
  } clicks[] = {{0, "01032040", "01.03.2040"}, {4, "2050", "01.03.2050"}, {2, "09", "01.09.2050"}};
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.typed);
    screen::TKorObject* stop = start.Window()->Page()->FindObject(start.FieldIndexOfName("STOPDTO"));
    QTest::mouseClick(form->pnMainInput->viewport(), Qt::LeftButton, {},
                      QPoint(stop->ClientLeft() + 3, stop->ClientTop() + stop->Height / 2));
    Pump();
    auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(edit->cursorPosition(), 0);
    ASSERT_EQ(edit->selectedText(), "");
    for (int i = 0; i < c.digitsBefore + c.digitsBefore / 2; ++i) screen::testing::KeyToFocused(Qt::Key_Right);
    screen::testing::TypeToFocused(c.typed);
    EXPECT_EQ(edit->text().toStdString(), c.shown);
    screen::testing::KeyToFocused(Qt::Key_Tab);
    Pump();
    EXPECT_EQ(start.GetValue("STOPDTO"), c.shown);
  }
  EXPECT_THAT(Messages(), IsEmpty());
}

// Tab after a page's last field goes round to its first, Shift+Tab before
// the first to the last: typing on without looking never lands on a command
// of the tool bar ("Ny", "Avslutt").
TEST_F(EndToEnd, TabGoesRoundThePagesFields) {
  struct Row {
    const char* product;
    const char* page;
    const char* first;
    const char* last;
  } rows[] = {{"Aksjefondsparing", "AksjeInput", "FONDSNAVN", "AVKASTNING"},
              {"Bankinnskudd", "InskKntStart", "STARTDTO", "Kontotype"}};
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  screen::TKorPanel& panel = *form->pnMainInput;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.product);
    Choose(r.product);
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(r.page);
    auto field = [&](const char* name) { return page.Window()->Page()->FindObject(page.FieldIndexOfName(name)); };
    ASSERT_TRUE(field(r.last)->Focus());
    Pump();
    screen::testing::KeyToFocused(Qt::Key_Tab);
    Pump();
    EXPECT_EQ(panel.FocusedObject(), field(r.first));
    EXPECT_TRUE(panel.isAncestorOf(QApplication::focusWidget()));
    screen::testing::KeyToFocused(Qt::Key_Backtab, Qt::ShiftModifier);
    Pump();
    EXPECT_EQ(panel.FocusedObject(), field(r.last));
    EXPECT_TRUE(panel.isAncestorOf(QApplication::focusWidget()));
  }
  // On the fund's page what is typed goes where it belongs: the return
  // after the last field, the fund's name into the first.
  Choose("Aksjefondsparing");
  penvik::TPageSetup& fund = *penvik::SetupList().FindPage("AksjeInput");
  ASSERT_TRUE(fund.Window()->Page()->FindObject(fund.FieldIndexOfName("AVKASTNING"))->Focus());
  Pump();
  screen::testing::KeyToFocused(Qt::Key_End);
  for (int i = 0; i < 8; ++i) screen::testing::KeyToFocused(Qt::Key_Backspace);
  screen::testing::TypeToFocused("7");
  screen::testing::KeyToFocused(Qt::Key_Tab);
  screen::testing::TypeToFocused("Globalfond");
  screen::testing::KeyToFocused(Qt::Key_Tab);
  Pump();
  EXPECT_EQ(fund.GetValue("AVKASTNING"), "7,00");
  EXPECT_EQ(fund.GetValue("FONDSNAVN"), "Globalfond");
  EXPECT_EQ(form->MainMng()->ChosenProduct(), "Aksjefondsparing");
  EXPECT_THAT(Messages(), IsEmpty());
}

// "Skriveroppsett" shows every job type's tab and every column's heading
// whole: no tab behind the tab bar's arrows, no heading cut at its column.
TEST_F(EndToEnd, ThePrinterSetupShowsEveryTabAndHeadingWhole) {
  InstallOutputWindows();
  Start();
  bool shown = false;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
    auto& setup = dynamic_cast<rtfui::TFormPrinterSetup&>(dialog);
    Pump();
    shown = true;
    QTabBar& tabs = *setup.tabPrintJobs;
    EXPECT_GE(tabs.count(), 4);
    for (int t = 0; t < tabs.count(); ++t)
      EXPECT_LE(tabs.tabRect(t).right(), tabs.width() - 1) << tabs.tabText(t).toStdString();
    screen::TAdvancedGrid& grid = *setup.grOptions;
    const QFontMetrics metrics(grid.font());
    for (int c = 0; c < grid.ColCount(); ++c) {
      const QString title = QString::fromStdString(kor::Win1252ToUtf8(grid.Columns()[c].Title()));
      EXPECT_LE(metrics.horizontalAdvance(title) + 4, grid.Columns()[c].Width()) << title.toStdString();
    }
    setup.btnCancel->click();
  });
  form->mnPrinterSetup->trigger();
  Pump();
  EXPECT_TRUE(shown);
}

// "Innskudd" and "Uttak" of a saving without deposits or withdrawals look
// the same after the first calculation and after every later one: empty,
// as the panel shows every zero.
TEST_F(EndToEnd, AZeroOnTheResultPanelLooksTheSameAfterEveryCalculation) {
  Start();
  auto* results = dynamic_cast<penvik::TReportOutput*>(penvik::SetupList().FindReport("pnMainCalc"));
  ASSERT_NE(results, nullptr);
  auto shown = [&] {
    std::string texts;
    for (const char* name : {"SluttInn", "SluttUt", "SluttSaldo"}) {
      screen::TKorObject* value = results->Window()->Page()->FindObject(results->IndexOfField(name));
      texts += std::string(name) + "=" + (value ? value->GetFmtStr() : "(none)") + ";";
    }
    return texts;
  };
  ASSERT_EQ(results->GetValue("SluttInn"), "0");
  EXPECT_EQ(shown(), "SluttInn=;SluttUt=;SluttSaldo=11.062;");
  TypeInto("InskKntStart", "INNGSALD", "25000");
  EXPECT_EQ(shown(), "SluttInn=;SluttUt=;SluttSaldo=" + WithThousands(results->GetValue("SluttSaldo")) + ";");
  form->mnNew->trigger();
  Pump();
  EXPECT_EQ(shown(), "SluttInn=;SluttUt=;SluttSaldo=11.062;");
}
