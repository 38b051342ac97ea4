// A case the program reads only in part says so: the lines no page takes
// are listed when it opens, and "Lagre" asks before it writes the case
// without them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/qt/QtBoxes.h"
#include "testsupport/qt/ModalDialogs.h"

using namespace app;
using app::testing::EndToEnd;
using app::testing::QtBoxes;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

constexpr const char* kUnread = "h\xF8rer ikke til noen side eller noe felt i saken, og er ikke lest.";
constexpr const char* kAskUnread = "Disse linjene ble ikke lest inn, og blir ikke med i filen:";

// A bank case as the program saves it but for its first page, `start`,
// and its deposits.
std::string BankCase(const std::string& start) {
  return "[SaveID]\r\nProduct=Bankinnskudd\r\n" + start + "[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=7000\r\n";
}

}  // namespace

// Each broken form of a case as an editor, a copy or a hand leaves it: a
// header without its "]", an empty header, a header after a blank (its lines
// fall into the section before), a misspelt name, a page's section twice,
// a field the page does not have, a header broken by a control character
// (told as lines that did not fit their fields, and "Lagre" wrote the
// defaults without asking), text after the "]" of a header (dropped
// without a word). Opened by either road, the "Feil i saken"
// box lists what was not read; "Lagre" asks first, and Nei leaves the file
// as it was, Ja writes the case without them and asks no more. Such a case
// used to open without a word, and "Lagre" wrote the page's defaults over
// the figures.
TEST_F(EndToEnd, ACaseReadInPartListsWhatWasNotReadAndLagreAsksFirst) {
  const struct Row {
    const char* name;
    std::string start;
    std::vector<std::string> unread;
  } rows[] = {
      {"a header without its ]", "[InskKntStart\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[InskKntStart", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"an empty header", "[]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[]", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"a header after a blank", " [InskKntStart]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[SaveID]", " [InskKntStart]", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"a misspelt name", "[InskKntStrat]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[InskKntStrat]", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"a page's section twice",
       "[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n[InskKntStart]\r\nINNGSALD=8765\r\n",
       {"[InskKntStart]", "INNGSALD=8765"}},
      {"a field the page does not have", "[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\nSALDO2=55\r\n",
       {"[InskKntStart] SALDO2=55"}},
      {"a header broken by a NUL", std::string("[InskKnt") + '\0' + "Start]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[InskKnt Start]", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"a header broken by a ^A", "[InskKnt\x01Start]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[InskKnt Start]", "STARTDTO=01.03.2027", "INNGSALD=4321"}},
      {"text after the ] of a header", "[InskKntStart] x\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n",
       {"[InskKntStart] x"}},
  };
  const std::string file = data + "delvis.pvk";
  for (const Row& row : rows) {
    for (const CaseRoad road : kCaseRoads) {
      SCOPED_TRACE(std::string(row.name) + ", " + RoadName(road));
      const std::string text = BankCase(row.start);
      testfiles::Write(file, text);
      form.reset();
      Start();
      dialogs.boxes.clear();
      OpenCase(file, road);
      ASSERT_THAT(Messages(), ElementsAre(AllOf(StartsWith("Feil i saken: "), HasSubstr(kUnread))));
      const std::string box = Messages()[0];
      std::string listed = box.substr(box.find(kUnread));
      listed = listed.substr(listed.find('\r') + 1);
      std::string expected;
      for (const std::string& line : row.unread) expected += (expected.empty() ? "" : "\r") + line;
      EXPECT_EQ(listed, expected);
      // The deposits were read all the same.
      EXPECT_EQ(penvik::SetupList().FindPage("InskKntSpar")->GetValue("SPBELOP#0"), "7000");

      dialogs.boxes.clear();
      dialogs.answer = platform::ui::mbNo;
      form->mnSave->trigger();
      Pump();
      std::string asked;
      for (const std::string& line : row.unread) asked += "\n" + line;
      EXPECT_THAT(Messages(), ElementsAre("Lagre: " + std::string(kAskUnread) + asked + "\n\nLagre uten dem?"));
      EXPECT_EQ(testfiles::ReadAll(file), text);

      dialogs.boxes.clear();
      dialogs.answer = platform::ui::mbYes;
      form->mnSave->trigger();
      Pump();
      EXPECT_THAT(Messages(), ElementsAre(StartsWith("Lagre: ")));
      const std::string saved = testfiles::ReadAll(file);
      EXPECT_NE(saved, text);
      EXPECT_THAT(saved, HasSubstr("[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=7000\r\n"));
      dialogs.boxes.clear();
      form->mnSave->trigger();
      Pump();
      EXPECT_THAT(Messages(), IsEmpty());
      EXPECT_EQ(testfiles::ReadAll(file), saved);
    }
  }
}

// A case read whole says nothing and saves without a question, also after
// a restore of the dump, whose first line and own sections are the
// program's.
TEST_F(EndToEnd, ACaseReadWholeAsksNothing) {
  const std::string file = data + "hel.pvk";
  const std::string text =
      BankCase("[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n") + "[Mottaker]\r\nKUNDENAVN=Kari\r\n";
  testfiles::Write(file, text);
  Start();
  dialogs.boxes.clear();
  OpenCase(file, CaseRoad::Hent);
  EXPECT_THAT(Messages(), IsEmpty());
  TypeInto("InskKntStart", "INNGSALD", "5555");
  form->mnSave->trigger();
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("INNGSALD=5555"));

  QTabBar* tabs = form->tnMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
  Pump();
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  const std::string left = testfiles::ReadAll(dump);
  ASSERT_THAT(left, HasSubstr("INNGSALD=5555"));
  form.reset();
  testfiles::Write(dump, left);
  dialogs.answer = platform::ui::mbYes;
  Start();
  EXPECT_THAT(Messages(), ElementsAre(StartsWith("Gjennopprette data?: ")));
  EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "5555,00");
}

// The lines of a restored dump that were not read are told as lines of the
// data brought back, not of the program's private file, which the user
// never named. The box used to name ".../Penvik.dmp".
TEST_F(EndToEnd, WhatARestoreDidNotReadIsToldAsTheRestoredData) {
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  std::filesystem::create_directories(root / "share" / "penvik");
  testfiles::Write(dump, "Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=abc\r\n[InskKntStrat]\r\nINNGSALD=4321\r\n");
  dialogs.answer = platform::ui::mbYes;
  Start();
  ASSERT_THAT(Messages(), ElementsAre(StartsWith("Gjennopprette data?: "), StartsWith("Feil i saken: ")));
  const std::string box = Messages()[1];
  EXPECT_THAT(box, Not(HasSubstr("Penvik.dmp")));
  EXPECT_THAT(box, Not(HasSubstr(root.string())));
  EXPECT_THAT(box, HasSubstr("Disse linjene i dataene som ble gjenopprettet passer ikke til feltet sitt"));
  EXPECT_THAT(box, HasSubstr("INNGSALD=abc"));
  EXPECT_THAT(box, HasSubstr("[InskKntStrat]\rINNGSALD=4321"));
}

// "Lagre uten dem?" in the program's own box, answered with Enter: the
// default button is Nei, and the file stays as it was. Enter pressed Ja
// and dropped the listed lines.
TEST_F(EndToEnd, EnterOnLagreUtenDemKeepsTheFile) {
  const std::string file = data + "delvis.pvk";
  const std::string text = BankCase("[InskKntStrat]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n");
  testfiles::Write(file, text);
  Start();
  dialogs.boxes.clear();
  OpenCase(file, CaseRoad::Hent);
  ASSERT_THAT(Messages(), ElementsAre(StartsWith("Feil i saken: ")));
  QtBoxes boxes(dialogs);
  QString asked;
  platform::ui::testing::OnNextModal<QMessageBox>([&](QMessageBox& box) {
    asked = box.text();
    QTest::keyClick(&box, Qt::Key_Return);
  });
  form->mnSave->trigger();
  Pump();
  EXPECT_TRUE(asked.endsWith("Lagre uten dem?")) << asked.toStdString();
  EXPECT_EQ(testfiles::ReadAll(file), text);
}

// A value the page refuses as the case opens (a date no calendar has) is
// told, and "Lagre" asks before it writes the field's default in its
// place: Nei leaves the file as it was. The default was written without a
// question.
TEST_F(EndToEnd, LagreAsksBeforeItWritesTheDefaultOfARefusedValue) {
  const std::string file = data + "dato.pvk";
  const std::string text = BankCase("[InskKntStart]\r\nSTARTDTO=29.02.2027\r\nINNGSALD=4321\r\n");
  testfiles::Write(file, text);
  for (const CaseRoad road : kCaseRoads) {
    SCOPED_TRACE(RoadName(road));
    form.reset();
    Start();
    dialogs.boxes.clear();
    OpenCase(file, road);
    ASSERT_THAT(Messages(), ElementsAre(AllOf(StartsWith("Feil i saken: "), HasSubstr("passer ikke til feltet sitt"),
                                              HasSubstr("STARTDTO=29.02.2027"))));
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbNo;
    form->mnSave->trigger();
    Pump();
    EXPECT_THAT(Messages(), ElementsAre("Lagre: " + std::string(kAskUnread) +
                                        "\n[InskKntStart] STARTDTO=29.02.2027\n\nLagre uten dem?"));
    EXPECT_EQ(testfiles::ReadAll(file), text);
  }
}
