// What a user types stays where it was typed and is saved as it stands:
// rows typed out of order into a grid of records sorted by date, the
// letter's text typed, pasted, dropped or composed past its length, a case
// saved where the file system refuses file locks, an entry still being
// typed when a command is given, the crash dump of a program that ended
// abnormally, and a long letter text brought by a case.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/main/Language.h"
#include "app/main/Main.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/ModalDialogs.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/RunningProgram.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/qt/FocusedKeys.h"
#include "testsupport/sys/ProcessTime.h"
#include "testsupport/sys/RefusedFileLocks.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

using namespace app;
using app::testing::EndToEnd;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

namespace fs = std::filesystem;

// Keys to the focused widget: '\t' is Tab, 'E' Enter, 'U' Up, 'D' Down,
// 'H' Home; the rest is typed.
void TypeKeys(const std::string& keys) {
  using screen::testing::KeyToFocused;
  for (char c : keys) {
    switch (c) {
      case '\t': KeyToFocused(Qt::Key_Tab); break;
      case 'E': KeyToFocused(Qt::Key_Return); break;
      case 'U': KeyToFocused(Qt::Key_Up); break;
      case 'D': KeyToFocused(Qt::Key_Down); break;
      case 'H': KeyToFocused(Qt::Key_Home); break;
      default: screen::testing::TypeToFocused(std::string(1, c));
    }
  }
  QCoreApplication::processEvents();
}

// The lines of a section of a saved case.
std::vector<std::string> SectionLines(const std::string& text, const std::string& section) {
  std::vector<std::string> lines;
  std::size_t at = text.find("[" + section + "]\r\n");
  if (at == std::string::npos) return lines;
  at = text.find("\r\n", at) + 2;
  while (at < text.size() && text[at] != '[') {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// The case saved with "Lagre" as a new file, without a word: the lines of
// a page that hold a date ("Fra dato", "Til dato") or an amount.
std::vector<std::string> SavedDatesAndAmounts(EndToEnd& test, const std::string& page) {
  const std::string file = test.data + "sak.pvk";
  fs::remove(file);
  test.dialogs.chosen = file;
  test.form->mnSave->trigger();
  test.Pump();
  EXPECT_THAT(test.Messages(), IsEmpty());
  std::vector<std::string> saved;
  for (const std::string& line : SectionLines(testfiles::ReadAll(file), page))
    if (line.starts_with("FRADTO#") || line.starts_with("TILDTO#") || line.starts_with("SPBELOP#"))
      saved.push_back(line);
  return saved;
}

// A step of the user's in a grid of records: keys (as TypeKeys reads them),
// a click, a double-click or a triple-click on the cell where the grid
// shows FIELD#n at that moment, the clipboard's text pasted with Ctrl+V,
// or Ctrl+X. A DoubleClick is Qt's test double-click (the double-click
// event alone for the second press); QuickClicks2, QuickClicks3 and
// QuickClicks4 are clicks as the window system delivers them (ClickSeries),
// on a page of fields at the figure of the field named; SlowClicks2 two
// presses 450 ms apart, a little slower than the double-click time.
// PasteShiftInsert and PasteMenu paste the text with Shift+Insert and
// "Rediger" > "Lim inn".
struct Step {
  enum Kind {
    Keys, Click, DoubleClick, QuickClicks2, QuickClicks3, QuickClicks4, SlowClicks2, Paste, Cut, PasteShiftInsert,
    PasteMenu
  } kind;
  std::string text;
};

// Clicks in quick succession at one point of a grid, as the window system
// delivers them: each press goes to the widget then under the mouse (the
// grid, or the cell's editor open there), the second press is followed by
// the double-click event, the third is a press again; the events' own
// times lie well within the double-click time, however long the machine
// takes to handle them. With a `gap` past the double-click time the
// presses are single clicks; `between` runs after each click but the last.
void ClickSeries(QWidget* viewport, const QPoint& at, int count, int gap = 60,
                 const std::function<void()>& between = {}) {
  const bool series = gap <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
  quint64 time = static_cast<quint64>(QTest::lastMouseTimestamp) + 10000;
  for (int k = 1; k <= count; ++k, time += static_cast<quint64>(gap)) {
    QWidget* under = viewport->childAt(at);
    if (!under) under = viewport;
    const QPoint there = under->mapFrom(viewport, at);
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
      QMouseEvent event(type, there, under->mapToGlobal(there), Qt::LeftButton, buttons, Qt::NoModifier);
      event.setTimestamp(time);
      QApplication::sendEvent(under, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    if (series && k % 2 == 0) send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (between && k < count) between();
  }
  // Qt's test clicks after these are no part of them.
  QTest::lastMouseTimestamp = static_cast<int>(time) + 10000;
}

// Runs the steps in a page's grid.
void RunSteps(EndToEnd& test, const char* pageName, const std::vector<Step>& steps) {
  using S = Step;
  penvik::TPageSetup& page = *penvik::SetupList().FindPage(pageName);
  for (const Step& step : steps) {
    switch (step.kind) {
      case S::Keys:
        TypeKeys(step.text);
        break;
      case S::Click:
      case S::DoubleClick:
      case S::QuickClicks2:
      case S::QuickClicks3:
      case S::QuickClicks4:
      case S::SlowClicks2: {
        const int count = step.kind == S::QuickClicks2   ? 2
                          : step.kind == S::QuickClicks3 ? 3
                          : step.kind == S::QuickClicks4 ? 4
                                                         : 1;
        if (!page.Grid()) {
          // A field of a page: its edit, clicked where its figure's
          // thousands stand (a figure stands at the right).
          test.FocusField(pageName, step.text);
          auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          ASSERT_NE(line, nullptr) << step.text;
          const int x = line->width() - 4 - line->fontMetrics().horizontalAdvance("0,00");
          ClickSeries(line, QPoint(x, line->height() / 2), count);
          break;
        }
        int col = 0, row = 0;
        ASSERT_TRUE(page.CellOfName(step.text, col, row)) << step.text;
        screen::TKorGrid& grid = *page.Grid();
        const QPoint at = grid.LogicalCellRect(col, row).center();
        if (count > 1) {
          ClickSeries(grid.viewport(), at, count);
          break;
        }
        if (step.kind == S::SlowClicks2) {
          // The grid drawn between the clicks.
          ClickSeries(grid.viewport(), at, 2, 450, [&] { test.Pump(); });
          break;
        }
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
        if (step.kind == S::DoubleClick) {
          // The second press goes where a double-click's goes: to what
          // the first left under the mouse.
          QWidget* under = grid.viewport()->childAt(at);
          if (!under) under = grid.viewport();
          const QPoint there = under->mapFrom(grid.viewport(), at);
          QTest::mouseDClick(under, Qt::LeftButton, {}, there);
          QTest::mouseRelease(under, Qt::LeftButton, {}, there);
        }
        break;
      }
      case S::Paste:
      case S::PasteShiftInsert:
      case S::PasteMenu:
        QApplication::clipboard()->setText(QString::fromStdString(step.text));
        if (step.kind == S::Paste)
          screen::testing::KeyToFocused(Qt::Key_V, Qt::ControlModifier);
        else if (step.kind == S::PasteShiftInsert)
          screen::testing::KeyToFocused(Qt::Key_Insert, Qt::ShiftModifier);
        else
          test.ClickEditMenuItem(test.form->mnPaste);
        break;
      case S::Cut:
        screen::testing::KeyToFocused(Qt::Key_X, Qt::ControlModifier);
        break;
    }
    test.Pump();
  }
}

// The case written as a file and opened with "Hent" in the active main
// window, no message box left from before.
void HentTheCase(EndToEnd& test, const std::string& theCase) {
  test.form->activateWindow();
  QApplication::setActiveWindow(test.form.get());
  const std::string file = test.data + "sak.pvk";
  testfiles::Write(file, theCase);
  test.OpenCase(file, EndToEnd::CaseRoad::Hent);
  test.dialogs.boxes.clear();
}

// Runs the steps on a grid's page, shown with a click on its tab; on
// "HugeGrid" in "Inn/ut", opened from the tool bar with the focus on its
// first date and closed with OK.
void RunStepsOnPage(EndToEnd& test, const char* pageName, const std::vector<Step>& steps) {
  if (std::string(pageName) != "HugeGrid") {
    test.ClickTab(pageName);
    RunSteps(test, pageName, steps);
    return;
  }
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(dialog);
    test.FocusField("HugeGrid", "FRADTO", &popup);
    RunSteps(test, "HugeGrid", steps);
    QTest::mouseClick(popup.btOK, Qt::LeftButton);
  });
  QTest::mouseClick(test.form->btEditInOuts, Qt::LeftButton);
  test.Pump();
}

// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Rows typed out of order into the deposits grid, sorted by their dates:
// leaving a date re-sorts its record, and the current cell goes with the
// record (Tab goes on to its amount) or to the record the key aimed at
// (Down goes to the record that was below), so each amount is saved on its
// own date. The 1.000 typed for June used to be replaced by the 2.000 typed
// for March. The budget's posts are not sorted: they stay as typed.
TEST_F(EndToEnd, AnAmountTypedIntoARecordThatWasResortedStaysOnItsDate) {
  struct Road {
    const char* name;
    const char* product;
    const char* page;
    const char* clicked;  // the first record's cell clicked
    const char* keys;
    std::vector<std::string> saved;  // the page's lines in the saved case that hold a date or an amount
  } roads[] = {
      {"two deposits, the second earlier", "Bankinnskudd", "InskKntSpar", "FRADTO",
       "01062027\t\t1000\t\t\t01032027\t\t2000\t",
       {"FRADTO#0=01.03.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"}},
      {"the same with the dates typed short", "Bankinnskudd", "InskKntSpar", "FRADTO",
       "010627\t\t1000\t\t\t010327\t\t2000\t",
       {"FRADTO#0=01.03.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"}},
      {"a first deposit moved past the second, then Down", "Bankinnskudd", "InskKntSpar", "FRADTO",
       "01032027\t\t1000\t\t\t01062027\t\t2000\tUH01092027D\t\t2500\t",
       {"FRADTO#0=01.06.2027", "SPBELOP#0=2500,00", "FRADTO#1=01.09.2027", "SPBELOP#1=1000,00"}},
      {"the budget's posts", "Budsjett", "InnUt", "SPBELOP", "1000\t01062027\t\t\t\t2000\t01032027\t",
       {"SPBELOP#0=1000,00", "FRADTO#0=01.06.2027", "SPBELOP#1=2000,00", "FRADTO#1=01.03.2027"}},
  };
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    form->mnNew->trigger();
    Pump();
    Choose(road.product);
    dialogs.boxes.clear();
    ClickFirstCell(road.page, road.clicked);
    TypeKeys(road.keys);
    EXPECT_THAT(SavedDatesAndAmounts(*this, road.page), ::testing::UnorderedElementsAreArray(road.saved));
  }
}

// Whatever ends the typing of a date in the deposits grid, on the page or
// in "Inn/ut" (a click or a double-click on another cell, Ctrl+V, Ctrl+X,
// the dialog's OK), the record re-sorted by it moves whole, on the page and
// in the dialog alike, and the next click or key reaches the cell it aims
// at: the amount clicked after a date is that date's. A click used to land
// on the record that took the row, so 2.000 replaced the 1.000 of June;
// Ctrl+X left the current cell behind the record it cut; "Inn/ut" lost its
// amounts to the page's other records; the second press of a double-click
// opened the cell of the record that had taken the row, so 3.000 went to
// June and March kept no amount. Every press of a double or triple click
// goes to the record its first press aimed at: the third press of a
// triple-click, and the second as the window system delivers it (a press
// before its double-click event), went to the record that had taken the
// row, so 3.000 replaced the 1.000 of another date. So does a press too
// soon after the first for the eye to have seen the rows move: a double
// click 450 ms slow edited the record that had taken the row.
TEST_F(EndToEnd, AResortedRecordMovesWholeOnEveryRoadThatEndsItsDate) {
  using S = Step;
  struct Road {
    const char* name;
    std::vector<Step> onPage;    // from a click on the first date of "Innskudd/uttak"
    std::vector<Step> inDialog;  // then, when there are any, in "Inn/ut" from its first date, and OK
    std::vector<std::string> saved;
  };
  const std::vector<std::string> marchThenJune = {"FRADTO#0=01.03.2027", "SPBELOP#0=2000,00",
                                                  "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"};
  // A date typed before the line above, then its amount clicked into.
  const std::vector<Step> marchUnderJune = {{S::Keys, "01062027\t\t1000\t\t\t01032027"}};
  const std::vector<std::string> marchWith3000 = {"FRADTO#0=01.03.2027", "SPBELOP#0=3000,00",
                                                  "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"};
  // A first deposit re-dated past the second, then the second's amount clicked into.
  const std::vector<Step> marchToSeptember = {{S::Keys, "01032027\t\t1000\t\t\t01062027\t\t2000\tUH01092027"}};
  const std::vector<std::string> juneWith3000 = {"FRADTO#0=01.06.2027", "SPBELOP#0=3000,00",
                                                 "FRADTO#1=01.09.2027", "SPBELOP#1=1000,00"};
  auto then = [](std::vector<Step> steps, Step::Kind clicks) {
    steps.push_back({clicks, "SPBELOP#1"});
    steps.push_back({S::Keys, "3000\t"});
    return steps;
  };
  const Road roads[] = {
      {"a date typed, then a click on its amount",
       {{S::Keys, "01062027\t\t1000\t\t\t01032027"}, {S::Click, "SPBELOP#1"}, {S::Keys, "2000\t"}},
       {},
       marchThenJune},
      {"a date pasted into its open cell, then a click on its amount",
       {{S::Keys, "01062027\t\t1000\t\t\t"}, {S::Click, "FRADTO#1"}, {S::Paste, "01.03.2027"},
        {S::Click, "SPBELOP#1"}, {S::Keys, "2000\t"}},
       {},
       marchThenJune},
      {"a date pasted onto its cell, then Tab to its amount",
       {{S::Keys, "01062027\t\t1000\t\t\t"}, {S::Paste, "01.03.2027"}, {S::Keys, "\t\t2000\t"}},
       {},
       marchThenJune},
      {"a date cut, then typed again",
       {{S::Keys, "01032027\t\t2000\t\t\t01062027\t\t1000\tHU"}, {S::Cut, ""}, {S::Keys, "01092027\t"}},
       {},
       {"FRADTO#0=01.06.2027", "SPBELOP#0=1000,00", "FRADTO#1=01.09.2027", "SPBELOP#1=2000,00"}},
      {"Inn/ut: a date typed, then a click on its amount",
       {},
       {{S::Keys, "01062027\t\t1000\t\t\t01032027"}, {S::Click, "SPBELOP#1"}, {S::Keys, "2000\t"}},
       marchThenJune},
      {"a date typed, then a double-click on its amount",
       {{S::Keys, "01062027\t\t1000\t\t\t01032027"}, {S::DoubleClick, "SPBELOP#1"}, {S::Keys, "3000\t"}},
       {},
       {"FRADTO#0=01.03.2027", "SPBELOP#0=3000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"}},
      {"a first deposit re-dated past the second, then a double-click on the second's amount",
       {{S::Keys, "01032027\t\t1000\t\t\t01062027\t\t2000\tUH01092027"},
        {S::DoubleClick, "SPBELOP#1"},
        {S::Keys, "3000\t"}},
       {},
       {"FRADTO#0=01.06.2027", "SPBELOP#0=3000,00", "FRADTO#1=01.09.2027", "SPBELOP#1=1000,00"}},
      {"Inn/ut: a date typed, then a double-click on its amount",
       {},
       {{S::Keys, "01062027\t\t1000\t\t\t01032027"}, {S::DoubleClick, "SPBELOP#1"}, {S::Keys, "3000\t"}},
       {"FRADTO#0=01.03.2027", "SPBELOP#0=3000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"}},
      {"Inn/ut: a date typed, then OK",
       {},
       {{S::Keys, "01062027\t\t1000\t\t\t01032027"}},
       {"FRADTO#0=01.03.2027", "FRADTO#1=01.06.2027", "SPBELOP#1=1000,00"}},
      {"a date typed, then a triple-click on its amount", then(marchUnderJune, S::QuickClicks3), {}, marchWith3000},
      {"a date typed, then a double-click on its amount as the window system gives it",
       then(marchUnderJune, S::QuickClicks2), {}, marchWith3000},
      {"a first deposit re-dated past the second, then a triple-click on the second's amount",
       then(marchToSeptember, S::QuickClicks3), {}, juneWith3000},
      {"a first deposit re-dated past the second, then a double-click as the window system gives it",
       then(marchToSeptember, S::QuickClicks2), {}, juneWith3000},
      {"Inn/ut: a date typed, then a triple-click on its amount", {}, then(marchUnderJune, S::QuickClicks3),
       marchWith3000},
      {"Inn/ut: a first deposit re-dated past the second, then a triple-click on the second's amount", {},
       then(marchToSeptember, S::QuickClicks3), juneWith3000},
      {"a first deposit re-dated past the second, then a double-click a little slower than the double-click time",
       then(marchToSeptember, S::SlowClicks2), {}, juneWith3000},
      {"Inn/ut: a first deposit re-dated past the second, then a double-click a little slower", {},
       then(marchToSeptember, S::SlowClicks2), juneWith3000},
  };
  Start();
  auto run = [&](const char* pageName, const std::vector<Step>& steps) { RunSteps(*this, pageName, steps); };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    form->mnNew->trigger();
    Pump();
    dialogs.boxes.clear();
    if (!road.onPage.empty()) {
      form->activateWindow();
      QApplication::setActiveWindow(form.get());
      ClickFirstCell("InskKntSpar", "FRADTO");
      run("InskKntSpar", road.onPage);
    }
    if (!road.inDialog.empty()) {
      platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
        auto& popup = dynamic_cast<screen::TfoPopUp&>(dialog);
        FocusField("HugeGrid", "FRADTO", &popup);
        run("HugeGrid", road.inDialog);
        QTest::mouseClick(popup.btOK, Qt::LeftButton);
      });
      QTest::mouseClick(form->btEditInOuts, Qt::LeftButton);
      Pump();
    }
    EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"), ::testing::UnorderedElementsAreArray(road.saved));
  }
}

// A line typed out of date order goes to its place among the others once
// the clerk leaves its row, not while the row is being typed: the keys
// typed on along the line and on to the next line land where the clerk is
// typing (Tab from cell to cell, Enter after a date or an amount, the
// mouse), on the page and in "Inn/ut" alike, and every deposit comes back
// with its own amount, dates and "Til dato". The record used to move at
// once and the cell with it, so the Tab after the line's last cell landed
// on the date of a deposit below and the next line was typed over it: the
// 1.000 of 01.03.2027 was lost; of twelve lines with two out of order, two
// deposits were lost and a third took another line's "Til dato".
TEST_F(EndToEnd, ALineTypedOutOfDateOrderLeavesEveryOtherDepositWhole) {
  using S = Step;
  struct Deposit {
    std::string from, to, amount;
  };
  // The page's lines in the saved case that hold a date or an amount.
  auto savedAs = [](const std::vector<Deposit>& deposits) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < deposits.size(); ++i) {
      const std::string n = std::to_string(i);
      lines.push_back("FRADTO#" + n + "=" + deposits[i].from);
      if (!deposits[i].to.empty()) lines.push_back("TILDTO#" + n + "=" + deposits[i].to);
      lines.push_back("SPBELOP#" + n + "=" + deposits[i].amount);
    }
    return lines;
  };
  // The case: 1.000 on 01.03.2027 and 2.000 on 01.06.2027. The clerk types
  // from row 3: 01.01.2027 with 500, then 01.09.2027 with 3000.
  const std::string theCase =
      "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.01.2026\r\nSTOPDTO=01.01.2035\r\n"
      "INNGSALD=4321\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=1000,00\r\nFRADTO#1=01.06.2027\r\n"
      "SPBELOP#1=2000,00\r\n";
  const std::vector<std::string> four = savedAs({{"01.01.2027", "", "500,00"},
                                                 {"01.03.2027", "", "1000,00"},
                                                 {"01.06.2027", "", "2000,00"},
                                                 {"01.09.2027", "", "3000,00"}});
  const std::vector<Step> clerksForm = {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027\t\t500\t\t\t01.09.2027\t\t3000\t"}};
  const std::vector<Step> enterAfterDates = {{S::Click, "FRADTO#2"},
                                             {S::Keys, "01.01.2027E\t\t500\t\t\t01.09.2027E\t\t3000\t"}};
  const std::vector<Step> clickOnItsAmount = {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027"}, {S::Click, "SPBELOP#2"},
                                              {S::Keys, "500\t\t\t01.09.2027\t\t3000\t"}};
  // Twelve lines into a new case, the fifth (August) and the tenth
  // (November) out of order, each with a "Til dato" of its own.
  std::string twelveLines;
  std::vector<Deposit> twelve;
  for (int month : {1, 2, 3, 4, 8, 5, 6, 7, 9, 11, 10, 12}) {
    const std::string mm = (month < 10 ? "0" : "") + std::to_string(month);
    twelveLines += "01." + mm + ".2027\t01." + mm + ".2030\t" + std::to_string(month * 100) + "\t\t\t";
  }
  for (int month = 1; month <= 12; ++month) {
    const std::string mm = (month < 10 ? "0" : "") + std::to_string(month);
    twelve.push_back({"01." + mm + ".2027", "01." + mm + ".2030", std::to_string(month * 100) + ",00"});
  }
  const std::vector<Step> twelveTyped = {{S::Click, "FRADTO#0"}, {S::Keys, twelveLines}};
  struct Road {
    const char* name;
    bool inDialog;    // in "Inn/ut", and OK; else on "Innskudd/uttak"
    bool fromTheCase;  // else from a new case
    std::vector<Step> steps;
    std::vector<std::string> saved;
  };
  const Road roads[] = {
      {"the clerk's form, Tab from cell to cell", false, true, clerksForm, four},
      {"each line with its Til dato", false, true,
       {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027\t31.12.2027\t500\t\t\t01.09.2027\t31.12.2028\t3000\t"}},
       savedAs({{"01.01.2027", "31.12.2027", "500,00"},
                {"01.03.2027", "", "1000,00"},
                {"01.06.2027", "", "2000,00"},
                {"01.09.2027", "31.12.2028", "3000,00"}})},
      {"Enter after each date", false, true, enterAfterDates, four},
      {"Enter after each amount", false, true,
       {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027\t\t500E\t\t\t01.09.2027\t\t3000E\t"}}, four},
      {"a click on the line's amount, then Tab on to the next line", false, true, clickOnItsAmount, four},
      {"every cell clicked", false, true,
       {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027"}, {S::Click, "SPBELOP#2"}, {S::Keys, "500"},
        {S::Click, "FRADTO#3"}, {S::Keys, "01.09.2027"}, {S::Click, "SPBELOP#3"}, {S::Keys, "3000\t"}},
       four},
      {"twelve lines, two out of order", false, false, twelveTyped, savedAs(twelve)},
      {"Inn/ut: the clerk's form", true, true, clerksForm, four},
      {"Inn/ut: Enter after each date", true, true, enterAfterDates, four},
      {"Inn/ut: a click on the line's amount, then Tab on", true, true, clickOnItsAmount, four},
      {"Inn/ut: twelve lines, two out of order", true, false, twelveTyped, savedAs(twelve)},
  };
  Start();
  const std::string file = data + "sak.pvk";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (road.fromTheCase) {
      testfiles::Write(file, theCase);
      OpenCase(file, CaseRoad::Hent);
    } else {
      form->mnNew->trigger();
      Pump();
    }
    dialogs.boxes.clear();
    RunStepsOnPage(*this, road.inDialog ? "HugeGrid" : "InskKntSpar", road.steps);
    EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"), ::testing::UnorderedElementsAreArray(road.saved));
  }
}

// A line pasted out of date order stays in its row while the clerk types
// on along it, as a typed one does, and goes to its place among the others
// once the row is left: an amount pasted after a date typed, a date pasted
// before an amount typed, a whole row pasted, by Ctrl+V, Shift+Insert and
// "Rediger" > "Lim inn", on the page and in "Inn/ut". A paste used to sort
// the records at once, the current cell going with the pasted record to
// row 1, so the next line was typed over the deposit below it: the 1.000 of
// 01.03.2027 was lost.
TEST_F(EndToEnd, APastedLineOutOfDateOrderLeavesEveryOtherDepositWhole) {
  using S = Step;
  const std::string theCase =
      "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.01.2026\r\nSTOPDTO=01.01.2035\r\n"
      "INNGSALD=4321\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=1000,00\r\nFRADTO#1=01.06.2027\r\n"
      "SPBELOP#1=2000,00\r\n";
  const std::vector<std::string> four = {"FRADTO#0=01.01.2027", "SPBELOP#0=500,00",  "FRADTO#1=01.03.2027",
                                         "SPBELOP#1=1000,00",   "FRADTO#2=01.06.2027", "SPBELOP#2=2000,00",
                                         "FRADTO#3=01.09.2027", "SPBELOP#3=3000,00"};
  // The next line typed after the pasted one, from the cell the paste left.
  const std::string nextLine = "01.09.2027\t\t3000\t";
  auto amountPasted = [&](Step::Kind paste, const char* amount) {
    return std::vector<Step>{{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027\t\t"}, {paste, amount},
                             {S::Keys, "\t\t\t" + nextLine}};
  };
  const struct Road {
    const char* name;
    bool inDialog;
    std::vector<Step> steps;
  } roads[] = {
      {"an amount pasted with Ctrl+V", false, amountPasted(S::Paste, "500")},
      {"an amount pasted as a spreadsheet's cell", false, amountPasted(S::Paste, "500\n")},
      {"an amount pasted with Shift+Insert", false, amountPasted(S::PasteShiftInsert, "500")},
      {"an amount pasted with Rediger > Lim inn", false, amountPasted(S::PasteMenu, "500")},
      {"the date pasted, the amount typed", false,
       {{S::Click, "FRADTO#2"}, {S::Paste, "01.01.2027"}, {S::Keys, "\t\t500\t\t\t" + nextLine}}},
      {"a whole row pasted, then Tab on", false,
       {{S::Click, "FRADTO#2"}, {S::Paste, "01.01.2027\t\t500"}, {S::Keys, "\t\t\t\t\t" + nextLine}}},
      {"a whole row from a spreadsheet pasted into the open date cell", false,
       {{S::Click, "FRADTO#2"}, {S::Keys, "01"}, {S::Paste, "01.01.2027\t\t500\r\n"}, {S::Keys, "\t\t\t\t\t" + nextLine}}},
      {"Inn/ut: an amount pasted with Ctrl+V", true, amountPasted(S::Paste, "500")},
      {"Inn/ut: an amount pasted with Shift+Insert", true, amountPasted(S::PasteShiftInsert, "500\n")},
      {"Inn/ut: a whole row pasted, then Tab on", true,
       {{S::Click, "FRADTO#2"}, {S::Paste, "01.01.2027\t\t500"}, {S::Keys, "\t\t\t\t\t" + nextLine}}},
  };
  Start();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    HentTheCase(*this, theCase);
    RunStepsOnPage(*this, road.inDialog ? "HugeGrid" : "InskKntSpar", road.steps);
    EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"), ::testing::UnorderedElementsAreArray(four));
  }
}

// A triple click on a filled amount selects the whole of it, as a triple
// click does in every text field of the desktop, so the amount typed then
// replaces it: on the page, in "Inn/ut", on a record the clicks' first
// press re-sorted, in a portfolio account's "Startsaldo" and a budget
// post's "Bel\xF8p". The third press used to put the caret inside
// "1.000,00", and the digits typed after the øre turned the comma into a
// thousands point: 100040000,00 was saved, without a word. A fourth click
// keeps it whole (it used to select the øre: 1.000,40 was saved), and a
// double click on a field's amount takes it whole as in the grid (it used
// to select "000" of 10.000,00: 104.000,00 was saved).
TEST_F(EndToEnd, ATripleClickOnAFilledAmountSelectsItWhole) {
  using S = Step;
  const std::string theCase =
      "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.01.2026\r\nSTOPDTO=01.01.2035\r\n"
      "INNGSALD=4321\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=1000,00\r\nFRADTO#1=01.06.2027\r\n"
      "SPBELOP#1=2000,00\r\n";
  const std::vector<Step> firstAmount = {{S::QuickClicks3, "SPBELOP#0"}, {S::Keys, "4000\t"}};
  const struct Road {
    const char* name;
    const char* product;  // a new case of it; the case above when none
    const char* page;     // "HugeGrid": "Inn/ut"
    std::vector<Step> steps;
    const char* section;
    std::vector<std::string> saved;  // the section's lines of these fields
  } roads[] = {
      {"the first deposit's amount", nullptr, "InskKntSpar", firstAmount, "InskKntSpar",
       {"SPBELOP#0=4000,00", "SPBELOP#1=2000,00"}},
      {"Inn/ut: the first deposit's amount", nullptr, "HugeGrid", firstAmount, "InskKntSpar",
       {"SPBELOP#0=4000,00", "SPBELOP#1=2000,00"}},
      {"an amount whose record the first press re-sorted", nullptr, "InskKntSpar",
       {{S::Click, "FRADTO#2"}, {S::Keys, "01.01.2027"}, {S::QuickClicks3, "SPBELOP#1"}, {S::Keys, "4000\t"}},
       "InskKntSpar", {"SPBELOP#1=1000,00", "SPBELOP#2=4000,00"}},
      {"a portfolio account's Startsaldo", "SparePorteF\xF8lje", "Portef\xF8ljeKonti",
       {{S::Click, "INNGSALD#0"}, {S::Keys, "20000\t"}, {S::QuickClicks3, "INNGSALD#0"}, {S::Keys, "4000\t"}},
       "Portef\xF8ljeKonti", {"INNGSALD#0=4000"}},
      {"a budget post's amount", "Budsjett", "InnUt",
       {{S::Click, "SPBELOP#0"}, {S::Keys, "30000\t"}, {S::QuickClicks3, "SPBELOP#0"}, {S::Keys, "4000\t"}},
       "InnUt", {"SPBELOP#0=4000,00"}},
      // A fourth click keeps the whole amount selected; a double click on
      // a field's amount selects it whole, as in the grid.
      {"four clicks on the first deposit's amount", nullptr, "InskKntSpar",
       {{S::QuickClicks4, "SPBELOP#0"}, {S::Keys, "4000\t"}}, "InskKntSpar",
       {"SPBELOP#0=4000,00", "SPBELOP#1=2000,00"}},
      {"Inn/ut: four clicks on the first deposit's amount", nullptr, "HugeGrid",
       {{S::QuickClicks4, "SPBELOP#0"}, {S::Keys, "4000\t"}}, "InskKntSpar",
       {"SPBELOP#0=4000,00", "SPBELOP#1=2000,00"}},
      {"a double click on Saldo", nullptr, "InskKntStart",
       {{S::Click, "INNGSALD"}, {S::Keys, "10000\t"}, {S::QuickClicks2, "INNGSALD"}, {S::Keys, "4000\t"}},
       "InskKntStart", {"INNGSALD=4000,00"}},
      {"a triple click on Saldo", nullptr, "InskKntStart",
       {{S::Click, "INNGSALD"}, {S::Keys, "10000\t"}, {S::QuickClicks3, "INNGSALD"}, {S::Keys, "4000\t"}},
       "InskKntStart", {"INNGSALD=4000,00"}},
      {"four clicks on Saldo", nullptr, "InskKntStart",
       {{S::Click, "INNGSALD"}, {S::Keys, "10000\t"}, {S::QuickClicks4, "INNGSALD"}, {S::Keys, "4000\t"}},
       "InskKntStart", {"INNGSALD=4000,00"}},
      // The click puts the caret into the 100.000 standing there: the
      // digits typed go in beside it, and a figure the field has room for
      // is typed.
      {"a double click on M\xE5lsparing's Sparem\xE5l", "M\xE5lsparing", "InskKntStart",
       {{S::Click, "SPAREMAAL"}, {S::Keys, "250\t"}, {S::QuickClicks2, "SPAREMAAL"}, {S::Keys, "4000\t"}},
       "InskKntStart", {"SPAREMAAL=4000"}},
  };
  Start();
  const std::string file = data + "sak.pvk";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    if (road.product) {
      form->activateWindow();
      QApplication::setActiveWindow(form.get());
      form->mnNew->trigger();
      Pump();
      Choose(road.product);
      dialogs.boxes.clear();
    } else {
      HentTheCase(*this, theCase);
    }
    RunStepsOnPage(*this, road.page, road.steps);
    fs::remove(file);
    dialogs.chosen = file;
    form->mnSave->trigger();
    Pump();
    EXPECT_THAT(Messages(), IsEmpty());
    std::vector<std::string> saved;
    for (const std::string& line : SectionLines(testfiles::ReadAll(file), road.section))
      for (const std::string& expected : road.saved)
        if (line.starts_with(expected.substr(0, expected.find('=') + 1))) saved.push_back(line);
    EXPECT_THAT(saved, ::testing::UnorderedElementsAreArray(road.saved));
  }
}

// Enter takes a cell's entry and a second Enter opens the cell again with
// its text selected, as the editor opens on any cell: what is typed then
// replaces it, a date as an amount. (In "Inn/ut" Enter on a closed cell
// is the dialog's OK.) The cell
// used to take the keys after its selected text: a date typed was dropped
// without a word (the cell had no room for it), an amount typed was put in
// front of the one standing (5000 over 4.000,00 made 50.004.000,00).
TEST_F(EndToEnd, ACellOpenedAgainByEnterTakesWhatIsTypedOverIt) {
  using S = Step;
  const std::string theCase =
      "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=1000,00\r\n"
      "FRADTO#1=01.06.2027\r\nSPBELOP#1=2000,00\r\n";
  const struct Road {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> saved;
  } roads[] = {
      {"a date", {{S::Click, "FRADTO#0"}, {S::Keys, "01.04.2027EE01.05.2027\t"}},
       {"FRADTO#0=01.05.2027", "SPBELOP#0=1000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=2000,00"}},
      {"an amount", {{S::Click, "SPBELOP#0"}, {S::Keys, "4000EE5000\t"}},
       {"FRADTO#0=01.03.2027", "SPBELOP#0=5000,00", "FRADTO#1=01.06.2027", "SPBELOP#1=2000,00"}},
  };
  Start();
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    HentTheCase(*this, theCase);
    RunStepsOnPage(*this, "InskKntSpar", road.steps);
    EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"), ::testing::UnorderedElementsAreArray(road.saved));
  }
}

// An amount typed into a deposit without its "Fra dato" is no deposit the
// calculation or the case can take: the row says so in red where the date
// belongs ("mangler") as soon as the amount is taken, and no longer once a
// date is typed. It used to show as 1.000,00 and be left out without a word.
TEST_F(EndToEnd, AnAmountWithoutItsDateIsToldOnItsRow) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  penvik::TPageSetup& page = *penvik::SetupList().FindPage("InskKntSpar");
  ClickFirstCell("InskKntSpar", "FRADTO");
  screen::TKorGrid& grid = *page.Grid();
  int col = 0, row = 0;
  ASSERT_TRUE(page.CellOfName("FRADTO#0", col, row));
  // Red text in the date's cell as the screen shows it.
  auto toldInRed = [&] {
    const QImage shown = grid.viewport()->grab(grid.LogicalCellRect(col, row)).toImage();
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (const QColor c = shown.pixelColor(x, y); c.red() > 160 && c.green() < 110 && c.blue() < 110) return true;
    return false;
  };
  ASSERT_FALSE(toldInRed());
  // The amount, then Home and Down: the row's date cell in view, the next row's current.
  TypeKeys("\t\t1000\tHD");
  EXPECT_EQ(page.GetValue("SPBELOP#0"), "1000,00");
  EXPECT_EQ(grid.GetCell(col, row), "");
  EXPECT_TRUE(page.RecordLeftOut(0));
  EXPECT_TRUE(toldInRed());
  EXPECT_THAT(Messages(), IsEmpty());
  TypeKeys("U01062027\t");
  EXPECT_FALSE(page.RecordLeftOut(0));
  EXPECT_FALSE(toldInRed());
  EXPECT_THAT(SavedCase(), HasSubstr("SPBELOP#0=1000,00\r\n"));
}

// "Inn/ut" holds "Valør" to the limits the deposits page holds it to: 45
// days is told as too many in the dialog as on the page. The dialog used to
// take it without a word.
TEST_F(EndToEnd, TheValueDaysHaveTheDepositsPagesLimitsInInnUt) {
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  ClickTab("InskKntSpar");
  TypeInto("InskKntSpar", "VALDGR", "45");
  EXPECT_THAT(Messages(), ::testing::ElementsAre("Input Error: Max. Val\xF8r: 30"));
  dialogs.boxes.clear();
  std::vector<std::string> inDialog;
  platform::ui::testing::OnNextModal<QDialog>([&](QDialog& dialog) {
    auto& popup = dynamic_cast<screen::TfoPopUp&>(dialog);
    TypeInto("HugeGrid", "VALDGR", "45", &popup);
    inDialog = Messages();
    QTest::mouseClick(popup.btCancel, Qt::LeftButton);
  });
  QTest::mouseClick(form->btEditInOuts, Qt::LeftButton);
  Pump();
  EXPECT_THAT(inDialog, ::testing::ElementsAre("Input Error: Max. Val\xF8r: 30"));
}

// "Tekst i brevet" (240 characters) takes no more than that on any road in:
// typed to the end and then Enter, pasted, dropped or composed past it;
// nor letters a case cannot hold (the "ő" of "Zoltán Kő"), which become "?"
// as in "Navn". Whatever the memo left out or changed is told there and
// then (a paste of 301 characters used to keep 240 without a word, and a
// letter outside Windows-1252 to show on screen and be saved as "?");
// typing stops at the end, which the user sees. "Lagre" and "Hent" give
// the text back as the memo held it, without a word. A longer text in a
// case (one saved before the memo held its length) comes back whole, and
// "Lagre" keeps it.
TEST_F(EndToEnd, TheLettersTextComesBackAsTheMemoHeldIt) {
  const std::string letters = [] {
    std::string text;
    for (int i = 0; i < 301; ++i) text += static_cast<char>('a' + i % 26);
    return text;
  }();
  const std::string cut = letters.substr(0, 240);
  const std::string toldCut = "Tekst i brevet: Teksten har plass til 240 tegn. De siste 61 tegnene er ikke tatt med.";
  struct Road {
    const char* name;
    std::function<void(QPlainTextEdit&)> enter;
    std::string held;  // Windows-1252
    std::vector<std::string> told;
  } roads[] = {
      {"typed, then Enter, a letter and a Norwegian letter",
       [&](QPlainTextEdit& memo) {
         screen::testing::TypeToFocused(cut);
         screen::testing::KeyToFocused(Qt::Key_Return);
         screen::testing::TypeToFocused("x");
         QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_Ooblique, QString::fromUtf8("\u00F8"), Qt::NoModifier);
       },
       cut,
       {}},
      {"pasted",
       [&](QPlainTextEdit&) {
         QApplication::clipboard()->setText(QString::fromStdString(letters));
         screen::testing::KeyToFocused(Qt::Key_V, Qt::ControlModifier);
       },
       cut,
       {toldCut}},
      {"dropped",
       [&](QPlainTextEdit& memo) {
         QMimeData dragged;
         dragged.setText(QString::fromStdString(letters));
         const QPoint at = memo.viewport()->rect().center();
         QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(memo.viewport(), &enter);
         QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(memo.viewport(), &drop);
       },
       cut,
       {toldCut}},
      {"composed by an input method",
       [&](QPlainTextEdit& memo) {
         QInputMethodEvent composed;
         composed.setCommitString(QString::fromStdString(letters));
         QApplication::sendEvent(&memo, &composed);
       },
       cut,
       {toldCut}},
      {"a name typed with a letter a case cannot hold",
       [&](QPlainTextEdit& memo) {
         // Each key gives its letter, as a keyboard with the letters does.
         for (const QChar letter : QString::fromUtf8("Zolt\u00E1n K\u0151"))
           QTest::sendKeyEvent(QTest::Click, &memo, Qt::Key_unknown, QString(letter), Qt::NoModifier);
       },
       "Zolt\xE1n K?",
       {"Tekst i brevet: 1 tegn som ikke kan lagres i saken, er byttet ut med \xAB?\xBB."}},
  };
  Start();
  const std::string file = data + "brev.pvk";
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    form->mnNew->trigger();
    Pump();
    dialogs.boxes.clear();
    form->ShowPage(pgPrint);
    Pump();
    FocusField("Mottaker", "BREVTEKST");
    auto* memo = qobject_cast<QPlainTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(memo, nullptr);
    road.enter(*memo);
    Pump();
    // On screen as the case will hold it: a letter it cannot hold shows as "?" at once.
    EXPECT_EQ(memo->toPlainText().toStdString(), kor::Win1252ToUtf8(road.held));
    EXPECT_EQ(Messages(), road.told);
    dialogs.boxes.clear();
    form->ShowPage(pgInput);
    Pump();
    dialogs.chosen = file;
    fs::remove(file);
    form->mnSave->trigger();
    Pump();
    EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BREVTEKST=" + road.held + "\r\n"));
    OpenCase(file, CaseRoad::Hent);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVTEKST"), road.held);
  }

  // A case that holds 301 characters.
  std::string text = testfiles::ReadAll(file);
  const std::size_t at = text.find("BREVTEKST=");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find("\r\n", at) - at, "BREVTEKST=" + letters);
  testfiles::Write(file, text);
  for (const CaseRoad road : kCaseRoads) {
    SCOPED_TRACE(RoadName(road));
    dialogs.boxes.clear();
    OpenCase(file, road);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVTEKST"), letters);
  }
  TypeInto("InskKntStart", "INNGSALD", "5000");
  form->mnSave->trigger();
  Pump();
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BREVTEKST=" + letters + "\r\n"));
}

// Letters a case cannot hold (outside Windows-1252) become "?" in every
// text field, on every road text comes in by: Ctrl+V, the middle click, a
// drop, an input method and the keys. The field tells it there and then in
// a box named by its label, as "Tekst i brevet" does, and the case holds
// what the field shows. "Navn" took "Łukasz Wiśniewski" pasted and saved
// "?ukasz Wi?niewski" without a word; so did a grid's text cell, the
// budget's "Post".
TEST_F(EndToEnd, LettersACaseCannotHoldBecomeQuestionMarksWithAWordInEveryTextField) {
  const QString pasted = QString::fromUtf8("\u0141ukasz Wi\u015Bniewski");
  const struct Field {
    const char* product;  // nullptr: any
    const char* page;
    const char* field;
    const char* label;
    bool print;  // on the print page
  } fields[] = {
      {nullptr, "Mottaker", "KUNDENAVN", "Navn", true},
      {nullptr, "Mottaker", "KUNDEPOSTSTED", "Postnr. og sted", true},
      {"Aksjefondsparing", "AksjeInput", "FONDSNAVN", "Fond", false},
      // A grid's text cell, its box named by its column.
      {"Budsjett", "InnUt", "BELOPTXT", "Post", false},
  };
  const struct Road {
    const char* name;
    std::function<void(QLineEdit&)> enter;
    std::string held;  // Windows-1252
    int replaced;
  } roads[] = {
      {"Ctrl+V",
       [&](QLineEdit& edit) {
         QApplication::clipboard()->setText(pasted);
         QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
       },
       "?ukasz Wi?niewski", 2},
      {"the middle click",
       [&](QLineEdit& edit) {
         QApplication::clipboard()->setText("x");
         platform::ui::SetPrimarySelectionSource([&] { return std::optional<QString>(pasted); });
         QTest::mouseClick(&edit, Qt::MiddleButton, {}, edit.rect().center());
         platform::ui::SetPrimarySelectionSource({});
       },
       "?ukasz Wi?niewski", 2},
      {"a drop",
       [&](QLineEdit& edit) {
         QMimeData dragged;
         dragged.setText(pasted);
         const QPoint at = edit.rect().center();
         QDragEnterEvent enter(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&edit, &enter);
         QDropEvent drop(at, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(&edit, &drop);
       },
       "?ukasz Wi?niewski", 2},
      {"an input method",
       [&](QLineEdit& edit) {
         QInputMethodEvent composed;
         composed.setCommitString(pasted);
         QApplication::sendEvent(&edit, &composed);
       },
       "?ukasz Wi?niewski", 2},
      {"the keys",
       [&](QLineEdit& edit) {
         for (const QChar letter : QString::fromUtf8("Zolt\u00E1n K\u0151"))
           QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, QString(letter), Qt::NoModifier);
       },
       "Zolt\xE1n K?", 1},
  };
  Start();
  const std::string file = data + "navn.pvk";
  for (const Field& at : fields)
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(at.field) + ", " + road.name);
      form->mnNew->trigger();
      Pump();
      if (at.product) Choose(at.product);
      form->ShowPage(at.print ? pgPrint : pgInput);
      Pump();
      dialogs.boxes.clear();
      const bool grid = penvik::SetupList().FindPage(at.page)->Grid() != nullptr;
      if (grid) {
        // The cell opened by a key, and emptied.
        TypeWithoutLeaving(at.page, at.field, "x");
        screen::testing::KeyToFocused(Qt::Key_Backspace);
        Pump();
      } else {
        TypeWithoutLeaving(at.page, at.field, "");
      }
      auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
      ASSERT_NE(edit, nullptr);
      road.enter(*edit);
      Pump();
      // On screen as the case will hold it.
      EXPECT_EQ(edit->text().toStdString(), kor::Win1252ToUtf8(road.held));
      EXPECT_THAT(Messages(), ::testing::ElementsAre(std::string(at.label) + ": " + std::to_string(road.replaced) +
                                                     " tegn som ikke kan lagres i saken, er byttet ut med \xAB?\xBB."));
      screen::testing::KeyToFocused(Qt::Key_Tab);
      Pump();
      dialogs.boxes.clear();
      dialogs.chosen = file;
      fs::remove(file);
      form->mnSave->trigger();
      Pump();
      EXPECT_THAT(testfiles::ReadAll(file),
                  HasSubstr(std::string(at.field) + (grid ? "#0=" : "=") + road.held + "\r\n"));
      EXPECT_THAT(Messages(), IsEmpty());
    }
}

// Where the file system refuses file locks (NFS without its lock service
// gives ENOLCK), "Lagre" saves the case as anywhere else, a new one and over
// the one saved, and leaves nothing beside it; it used to fail after eight
// tries and leave eight temporary files.
TEST_F(EndToEnd, LagreSavesTheCaseWhereTheFileSystemRefusesLocks) {
  Start();
  const std::string folder = data + "saker/", file = folder + "sak.pvk";
  fs::create_directories(folder);
  platform::testing::RefusedFileLocks refused(ENOLCK);
  for (const char* figure : {"123456", "654321"}) {
    SCOPED_TRACE(figure);
    TypeInto("InskKntStart", "INNGSALD", figure);
    dialogs.boxes.clear();
    dialogs.chosen = file;
    form->mnSave->trigger();
    Pump();
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_THAT(testfiles::ReadAll(file), HasSubstr(std::string("INNGSALD=") + figure));
    EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"sak.pvk"});
  }
  EXPECT_GT(refused.Refused(), 0);
}

namespace {

// A saved case of each product: "Saldo" 4.321, one deposit of 7.000 on
// 01.03.2027, a budget post and a portfolio's account of the same.
std::string SavedCaseOf(const std::string& product) {
  if (product == "Budsjett")
    return "[SaveID]\r\nProduct=Budsjett\r\n[Start]\r\nSTARTDTO=01.03.2027\r\nINNGSALD=4321\r\n"
           "[InnUt]\r\nBELOPTXT#0=L\xF8nn\r\nSPBELOP#0=7000\r\nFRADTO#0=01.03.2027\r\n";
  if (product == "SparePorteF\xF8lje")
    return "[SaveID]\r\nProduct=SparePorteF\xF8lje\r\n[PorteF\xF8ljeStartSlutt]\r\nStartDto=01.03.2027\r\n"
           "[Portef\xF8ljeKonti]\r\nINNGSALD#0=4321\r\nSPBELOP#0=7000\r\nFraDto#0=01.03.2027\r\n";
  return "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\nSTOPDTO=01.03.2035\r\n"
         "INNGSALD=4321\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\nSPBELOP#0=7000\r\n";
}

}  // namespace

// Tool-bar buttons take no focus: a click on one never leaves the field,
// the letter's memo or the grid cell being typed in. Every action that
// reads, saves, closes or replaces the case, or hands it on, takes that
// entry first, as leaving it would: "Lagre" and Ctrl+S save it, "Avslutt",
// "Ny", "Hent", the chooser and the window's close ask "Lagre endringer"
// about it (Ja saves it), and "Inn/ut" starts from it. Each on a saved case,
// the file read back. One test for each kind of entry typed.
struct TypedEntry : EndToEnd, ::testing::WithParamInterface<int> {};

TEST_P(TypedEntry, EveryActionTakesItFirst) {
  const std::string file = data + "sak.pvk";
  auto typeInGrid = [&](const char* page, const char* field, const char* figure) {
    ClickFirstCell(page, field);
    screen::testing::TypeToFocused(figure);
  };
  auto onThePrintPage = [&] {
    form->ShowPage(pgPrint);
    Pump();
  };
  const struct Typed {
    const char* name;
    const char* product;
    std::function<void()> type;
    const char* section;
    const char* line;  // what the saved case holds of it (a pattern: a sum may come with its decimals)
  } typed[] = {
      {"\"Saldo\"", "Bankinnskudd", [&] { TypeWithoutLeaving("InskKntStart", "INNGSALD", "55000"); },
       "InskKntStart", "INNGSALD=55000(,00)?"},
      {"the letter's \"Navn\"", "Bankinnskudd",
       [&] {
         onThePrintPage();
         TypeWithoutLeaving("Mottaker", "KUNDENAVN", "Kari Nordmann");
       },
       "Mottaker", "KUNDENAVN=Kari Nordmann"},
      {"\"Tekst i brevet\"", "Bankinnskudd",
       [&] {
         onThePrintPage();
         TypeWithoutLeaving("Mottaker", "BREVTEKST", "Takk for sist");
       },
       "Mottaker", "BREVTEKST=Takk for sist"},
      {"the deposits grid", "Bankinnskudd", [&] { typeInGrid("InskKntSpar", "SPBELOP", "8000"); }, "InskKntSpar",
       "SPBELOP#0=8000(,00)?"},
      {"the rates grid", "Bankinnskudd", [&] { typeInGrid("InskKntRnt", "RENTE", "2,5"); }, "InskKntRnt",
       "RENTE#0=2,5(00)?"},
      {"the budget's posts", "Budsjett", [&] { typeInGrid("InnUt", "SPBELOP", "8000"); }, "InnUt",
       "SPBELOP#0=8000(,00)?"},
      {"a portfolio's accounts", "SparePorteF\xF8lje", [&] { typeInGrid("Portef\xF8ljeKonti", "SPBELOP", "8000"); },
       "Portef\xF8ljeKonti", "SPBELOP#0=8000"},
  };
  const Typed& t = typed[GetParam()];
  const bool bank = std::string(t.product) == "Bankinnskudd";
  const struct Action {
    const char* name;
    bool asks;  // "Lagre endringer", answered Ja
    std::function<void()> run;
  } actions[] = {
      {"the tool bar's Lagre", false, [&] { QTest::mouseClick(form->btSave, Qt::LeftButton); }},
      {"Ctrl+S", false, [&] { screen::testing::KeyToFocused(Qt::Key_S, Qt::ControlModifier); }},
      {"the tool bar's Avslutt", true, [&] { QTest::mouseClick(form->btExit, Qt::LeftButton); }},
      {"the tool bar's Ny", true, [&] { QTest::mouseClick(form->btNew, Qt::LeftButton); }},
      {"the tool bar's Hent", true,
       [&] {
         dialogs.chosen.clear();
         QTest::mouseClick(form->btLoad, Qt::LeftButton);
       }},
      {"the product chooser", true, [&] { ClickProduct(bank ? "Aksjefondsparing" : "Bankinnskudd"); }},
      {"the tool bar's Inn/ut, a deposit re-dated there", false,
       [&] {
         platform::ui::testing::OnNextModal<QDialog>([&](QDialog& shown) {
           auto& popup = dynamic_cast<screen::TfoPopUp&>(shown);
           TypeInto("HugeGrid", "FRADTO", "01.04.2027", &popup);
           QTest::mouseClick(popup.btOK, Qt::LeftButton);
         });
         QTest::mouseClick(form->btEditInOuts, Qt::LeftButton);
         Pump();
         form->mnSave->trigger();
       }},
      {"the window's close", true, [&] { form->windowHandle()->close(); }},
  };
  for (const Action& action : actions) {
    const bool inOut = std::string(action.name).find("Inn/ut") != std::string::npos;
    // "Inn/ut" belongs to the bank's products.
    if (inOut && !bank) continue;
    SCOPED_TRACE(std::string(t.name) + " typed, then " + action.name);
    // A window that closed starts anew; one still open takes the case by "Hent".
    if (!form || !form->isVisible()) {
      form.reset();
      penvik::ResetSetupList();
      Start();
    }
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    testfiles::Write(file, SavedCaseOf(t.product));
    OpenCase(file, CaseRoad::Hent);
    ASSERT_EQ(form->MainMng()->InOutMng().CaseFileName(), file);
    t.type();
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbYes;
    const std::string asked = SaveChangesAsked();
    action.run();
    Pump();
    if (action.asks) {
      EXPECT_THAT(Messages(), ::testing::ElementsAre(asked));
    } else {
      EXPECT_THAT(Messages(), IsEmpty());
    }
    const std::string saved = testfiles::ReadAll(file);
    EXPECT_THAT(SectionLines(saved, t.section), ::testing::Contains(::testing::MatchesRegex(t.line)));
    if (inOut) {
      EXPECT_THAT(SectionLines(saved, "InskKntSpar"), ::testing::Contains("FRADTO#0=01.04.2027"));
    }
  }
}

std::string TypedEntryName(const ::testing::TestParamInfo<int>& entry) {
  static const char* const names[] = {"Saldo",     "LetterName",  "LetterText",       "DepositsGrid",
                                      "RatesGrid", "BudgetPosts", "PortfolioAccounts"};
  return names[entry.param];
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, TypedEntry, ::testing::Range(0, 7), TypedEntryName);

// An entry the field being typed in refuses (a date that is no date, in a
// field or a grid's cell) stops every action with the field's own message,
// as leaving the field would: nothing is saved, asked, closed or switched,
// and what was typed stays for the user to mend. A page's own Alt+letter
// ("&Beregninger", "&Grafer", "&Utskriftsmeny") used to switch the page
// without a word and leave the date refused on the page behind it.
TEST_F(EndToEnd, AnEntryTheFieldRefusesStopsTheAction) {
  const std::string file = data + "sak.pvk";
  const struct Typed {
    const char* name;
    std::function<void()> type;
    const char* page;
    const char* field;
  } typed[] = {
      {"\"Startdato\"", [&] { TypeWithoutLeaving("InskKntStart", "STARTDTO", "25000"); }, "InskKntStart",
       "STARTDTO"},
      {"a deposit's \"Fra dato\"",
       [&] {
         ClickFirstCell("InskKntSpar", "FRADTO");
         screen::testing::TypeToFocused("25000");
       },
       "InskKntSpar", "FRADTO#0"},
  };
  QTabBar* groupTabs = nullptr;
  const struct Action {
    const char* name;
    std::function<void()> run;
  } actions[] = {
      {"the tool bar's Lagre", [&] { QTest::mouseClick(form->btSave, Qt::LeftButton); }},
      {"Ctrl+S", [&] { screen::testing::KeyToFocused(Qt::Key_S, Qt::ControlModifier); }},
      {"the tool bar's Avslutt", [&] { QTest::mouseClick(form->btExit, Qt::LeftButton); }},
      {"the tool bar's Ny", [&] { QTest::mouseClick(form->btNew, Qt::LeftButton); }},
      {"the tool bar's Hent",
       [&] {
         dialogs.chosen = file;
         QTest::mouseClick(form->btLoad, Qt::LeftButton);
       }},
      {"the product chooser", [&] { ClickProduct("Aksjefondsparing"); }},
      {"the tool bar's Inn/ut", [&] { QTest::mouseClick(form->btEditInOuts, Qt::LeftButton); }},
      {"the window's close", [&] { form->windowHandle()->close(); }},
      {"the tab of \"Beregninger\"",
       [&] {
         QTabBar* tabs = form->tnMain->tabBar();
         QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
       }},
      {"the tab of \"Vilk\xE5r\"", [&] { QTest::mouseClick(groupTabs, Qt::LeftButton, {}, groupTabs->tabRect(3).center()); }},
      {"Alt+B", [&] { screen::testing::KeyToFocused(Qt::Key_B, Qt::AltModifier); }},
      {"Alt+G", [&] { screen::testing::KeyToFocused(Qt::Key_G, Qt::AltModifier); }},
      {"Alt+U", [&] { screen::testing::KeyToFocused(Qt::Key_U, Qt::AltModifier); }},
  };
  Start();
  for (const Typed& t : typed)
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(t.name) + " typed, then " + action.name);
      form->activateWindow();
      QApplication::setActiveWindow(form.get());
      testfiles::Write(file, SavedCaseOf("Bankinnskudd"));
      dialogs.answer = platform::ui::mbNo;
      OpenCase(file, CaseRoad::Hent);
      ASSERT_EQ(form->MainMng()->InOutMng().CaseFileName(), file);
      groupTabs = penvik::SetupList().FindPage("InskKntStart")->Group->TabSet();
      t.type();
      const int groupTab = groupTabs->currentIndex();
      dialogs.boxes.clear();
      dialogs.requests.clear();
      dialogs.answer = platform::ui::mbYes;
      action.run();
      Pump();
      EXPECT_THAT(Messages(), ::testing::ElementsAre("Feil: Dato er ikke korrekt"));
      EXPECT_TRUE(form->isVisible());
      EXPECT_THAT(dialogs.requests, IsEmpty());
      EXPECT_EQ(testfiles::ReadAll(file), SavedCaseOf("Bankinnskudd"));
      EXPECT_EQ(form->MainMng()->ChosenProduct(), "Bankinnskudd");
      EXPECT_EQ(form->CurrentPage(), pgInput);
      EXPECT_EQ(groupTabs->currentIndex(), groupTab);
      EXPECT_EQ(form->MainMng()->InOutMng().CaseFileName(), file);
      EXPECT_NE(penvik::SetupList().FindPage(t.page)->GetValue(t.field), "25000");
      // The window's own focus: a closed menu may still count as the active window.
      auto* edit = qobject_cast<QLineEdit*>(form->focusWidget());
      ASSERT_NE(edit, nullptr);
      EXPECT_EQ(edit->text().toStdString(), "25.00.0");
    }
}

// The crash dump holds the figures of a program that ended abnormally, and
// belongs to the program that writes it. "Saldo" 777777 typed and
// "Beregninger" looked at, the program is killed. Another program started
// then finds the dump and asks about it; a third started meanwhile neither
// offers that live dump nor deletes it. When the second is killed as well,
// a start with a case (a double-click on a case file) asks about the dump
// as a plain start does: Ja brings 777.777 back, as a case not yet saved.
TEST_F(EndToEnd, ACrashDumpIsOfferedOnlyWhenItsProgramIsGoneAlsoToAStartWithACase) {
  const std::string bankCase = data + "bank.pvk";
  testfiles::Write(bankCase, SavedCaseOf("Bankinnskudd"));
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  auto startWith = [&](const std::vector<std::string>& args) {
    form.reset();
    penvik::ResetSetupList();
    dialogs.boxes.clear();
    kor::SetCommandLine(args);
    Start();
    kor::SetCommandLine({});
  };
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  TypeInto("InskKntStart", "INNGSALD", "777777");
  QTabBar* tabs = form->tnMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
  Pump();
  const std::string left = testfiles::ReadAll(dump);
  ASSERT_THAT(left, HasSubstr("INNGSALD=777777"));
  // Killed: the dump stays.
  form.reset();
  testfiles::Write(dump, left);

  app::testing::RunningProgram second;
  ASSERT_TRUE(second.Start(root, {"/path=" + data, "/LOGG"}));
  const std::string log = second.WaitForLog(data + "penvik.log", {"Melding: ", "Produkt lastet "});
  ASSERT_THAT(log, HasSubstr("Melding: Gjennopprette data?"));

  dialogs.answer = platform::ui::mbNo;
  startWith({});
  EXPECT_THAT(Messages(), IsEmpty());
  QTest::mouseClick(form->btExit, Qt::LeftButton);
  Pump();
  form.reset();
  EXPECT_EQ(testfiles::ReadAll(dump), left);
  EXPECT_TRUE(second.Running());

  second.End(SIGKILL);
  dialogs.answer = platform::ui::mbYes;
  startWith({bankCase});
  EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::StartsWith("Gjennopprette data?: ")));
  EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "777777,00");
  EXPECT_EQ(form->MainMng()->InOutMng().CaseFileName(), "");
  EXPECT_EQ(form->Caption(), WindowTitle());
  EXPECT_TRUE(form->MainMng()->Surface().InputModified());
  EXPECT_EQ(testfiles::ReadAll(bankCase), SavedCaseOf("Bankinnskudd"));
}

// A case whose "Tekst i brevet" holds a long text without a blank (750.000
// characters; no one types that, the field takes 240) shows on
// "Utskriftsmeny" at once, whole: laying it out used to take time that grew
// with the square of its length, 83 seconds for this one. "Lagre" keeps it.
TEST_F(EndToEnd, ALongLetterTextWithoutBlanksShowsWithoutFreezingTheWindow) {
  std::string letter(750000, 'a');
  for (std::size_t i = 0; i < letter.size(); ++i) letter[i] = static_cast<char>('a' + i % 26);
  const std::string file = data + "brev.pvk";
  testfiles::Write(file, SavedCaseOf("Bankinnskudd") + "[Mottaker]\r\nKUNDENAVN=Kari Nordmann\r\nBREVTEKST=" + letter +
                             "\r\n");
  Start();
  OpenCase(file, CaseRoad::Hent);
  ASSERT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVTEKST"), letter);
  QTabBar* tabs = form->tnMain->tabBar();
  const double clicked = penvik::testing::ProcessCpuSeconds();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgPrint).center());
  Pump();
  // Seconds where it took minutes: the window answers the click, not a
  // measure of speed. Processor time, which a loaded machine does not
  // stretch as it stretches the wall clock's.
  EXPECT_LT(penvik::testing::ProcessCpuSeconds() - clicked, 30.0);
  ASSERT_EQ(form->CurrentPage(), pgPrint);
  QPlainTextEdit* memo = nullptr;
  for (auto* shown : form->pnPrintEdit->findChildren<QPlainTextEdit*>())
    if (shown->isVisible()) memo = shown;
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText().size(), static_cast<qsizetype>(letter.size()));
  EXPECT_THAT(Messages(), IsEmpty());
  form->mnSave->trigger();
  Pump();
  EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("BREVTEKST=" + letter + "\r\n"));
}

// A case just under 1 MB, most of it "Tekst i brevet", with "Saldo" 22222
// typed: "Lagre" would make it longer than a case is read, so it is refused
// with the reason before a byte is written, and the case stays as it was
// and opens; a case further under the bound is saved and opens again. The
// dump keeps the figures of both: after a kill the next start brings back
// 22.222 and the letter. The save wrote 1.048.879 bytes that the next start
// refused; later the dump of the larger case was not written at all, and a
// kill lost 22.222 without a word.
TEST_F(EndToEnd, WhatACaseOrTheDumpHoldsIsReadBack) {
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  const std::string head = SavedCaseOf("Bankinnskudd") + "[Mottaker]\r\nBREVTEKST=";
  const struct Row {
    std::size_t bytes;
    bool saved;
  } rows[] = {{1048566, false}, {1048576 - 4096, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    std::string letter(row.bytes - head.size() - 2, 'a');
    for (std::size_t i = 0; i < letter.size(); ++i) letter[i] = static_cast<char>('a' + i % 26);
    const std::string text = head + letter + "\r\n", file = data + "lang.pvk";
    ASSERT_EQ(text.size(), row.bytes);
    testfiles::Write(file, text);
    form.reset();
    ::unlink(dump.c_str());
    Start();
    form->MainMng()->RefreshReports();
    const std::string before = testfiles::ReadAll(dump);
    ASSERT_THAT(before, HasSubstr("[InskKntStart]"));
    OpenCase(file, CaseRoad::Hent);
    ASSERT_THAT(Messages(), IsEmpty());
    TypeInto("InskKntStart", "INNGSALD", "22222");
    form->MainMng()->RefreshReports();
    const std::string left = testfiles::ReadAll(dump);
    EXPECT_THAT(left, HasSubstr("INNGSALD=22222"));
    EXPECT_THAT(left, HasSubstr(letter));

    form->mnSave->trigger();
    Pump();
    if (row.saved) {
      EXPECT_THAT(Messages(), IsEmpty());
      EXPECT_THAT(testfiles::ReadAll(file), HasSubstr("INNGSALD=22222"));
    } else {
      EXPECT_THAT(Messages(), ::testing::ElementsAre("Feil!: Kunne ikke lagre filen " + file +
                                          ": den blir for stor til \xE5 v\xE6re en Penvik-sak (over 1 MB)."));
      EXPECT_EQ(testfiles::ReadAll(file), text);
    }
    dialogs.boxes.clear();
    OpenCase(file, CaseRoad::CommandLine);
    EXPECT_THAT(Messages(), IsEmpty());
    EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVTEKST"), letter);

    // Killed: the dump stays, and the next start offers it.
    form.reset();
    testfiles::Write(dump, left);
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbYes;
    Start();
    EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::StartsWith("Gjennopprette data?: ")));
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "22222,00");
    EXPECT_EQ(penvik::SetupList().FindPage("Mottaker")->GetValue("BREVTEKST"), letter);
    dialogs.boxes.clear();
  }
}

// A program killed with "Saldo" 777777 in its dump, and a second program
// that took the dump over and still runs (it waits at the question). A
// third started where the file system refuses locks cannot tell that the
// second runs: it offers the dump with a word that another program may
// still hold it, is answered Nei, and neither writes into that dump nor
// deletes it at its end. Where the third cannot make a lock file of its own
// (the names taken), the second's lock tells it runs: its dump is not
// offered. When the second is killed as well, the next start brings
// 777.777 back. The third used to take the live dump as its own and delete
// it at its end.
TEST_F(EndToEnd, ALiveProgramsDumpIsKeptWhereNoLockCanTell) {
  const std::string folder = (root / "share" / "penvik").string() + "/", dump = folder + "Penvik.dmp";
  const std::string log = data + "penvik.log";
  auto lookAtReports = [&] {
    QTabBar* tabs = form->tnMain->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
    Pump();
  };
  const struct Row {
    const char* name;
    bool locksRefused;
  } rows[] = {{"where the file system refuses locks", true}, {"where no lock file can be made", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    form.reset();
    dialogs.boxes.clear();
    Start();
    TypeInto("InskKntStart", "INNGSALD", "777777");
    lookAtReports();
    const std::string left = testfiles::ReadAll(dump);
    ASSERT_THAT(left, HasSubstr("INNGSALD=777777"));
    // Killed: the dump stays.
    form.reset();
    testfiles::Write(dump, left);

    ::unlink(log.c_str());
    app::testing::RunningProgram second;
    ASSERT_TRUE(second.Start(root, {"/path=" + data, "/LOGG"}));
    ASSERT_THAT(second.WaitForLog(log, {"Melding: ", "Produkt lastet "}), HasSubstr("Melding: Gjennopprette data?"));

    std::optional<platform::testing::RefusedFileLocks> refused;
    std::vector<fs::path> taken;
    if (row.locksRefused) {
      refused.emplace(ENOLCK);
    } else {
      for (int slot = 2; slot <= 32; ++slot) taken.push_back(folder + "Penvik-" + std::to_string(slot) + ".lck");
      for (const fs::path& name : taken) fs::create_directory(name);
    }
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbNo;
    Start();
    if (row.locksRefused)
      EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::AllOf(
                                  ::testing::StartsWith("Gjennopprette data?: "),
                                  HasSubstr("Dataene kan h\xF8re til et annet Penvik-program som fortsatt kj\xF8rer"))));
    else
      EXPECT_THAT(Messages(), IsEmpty());
    TypeInto("InskKntStart", "INNGSALD", "555");
    lookAtReports();
    EXPECT_EQ(testfiles::ReadAll(dump), left);
    QTest::mouseClick(form->btExit, Qt::LeftButton);
    Pump();
    form.reset();
    EXPECT_EQ(testfiles::ReadAll(dump), left);
    EXPECT_TRUE(second.Running());
    refused.reset();
    for (const fs::path& name : taken) fs::remove(name);

    second.End(SIGKILL);
    dialogs.boxes.clear();
    dialogs.answer = platform::ui::mbYes;
    Start();
    EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::AllOf(::testing::StartsWith("Gjennopprette data?: "),
                                                                    ::testing::Not(HasSubstr("Dataene kan")))));
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "777777,00");
  }
}

// Cases holding more records than a grid has room for: 10.000 deposits
// (room for 20), 100 rate tiers (room for 4), 5.000 budget rows (room for
// 20), a deposit of the record index 2147483647. Each opens with the
// "Feil i saken" box listing the records past the room, and "Lagre" writes
// every one of them back as it stood; the case opened without a word and
// the save kept the records on the page alone.
TEST_F(EndToEnd, RecordsPastAGridsRoomAreToldAndKeptBySaving) {
  auto records = [](int from, int to, const std::function<std::string(int)>& lines) {
    std::string text;
    for (int n = from; n < to; ++n) text += lines(n);
    return text;
  };
  auto deposit = [](int n) {
    const std::string i = std::to_string(n);
    return "FRADTO#" + i + "=01.04.2027\r\nSPBELOP#" + i + "=100\r\n";
  };
  auto tier = [](int n) {
    const std::string i = std::to_string(n);
    return "RENTE#" + i + "=1,5\r\nGRENSE#" + i + "=" + std::to_string(n * 1000) + "\r\n";
  };
  auto post = [](int n) {
    const std::string i = std::to_string(n);
    return "BELOPTXT#" + i + "=Post " + i + "\r\nSPBELOP#" + i + "=10\r\nFRADTO#" + i + "=01.03.2027\r\n";
  };
  const struct Row {
    const char* name;
    std::string fitting, pastRoom;
  } rows[] = {
      {"10.000 deposits", SavedCaseOf("Bankinnskudd") + records(1, 20, deposit), records(20, 10000, deposit)},
      {"100 rate tiers", SavedCaseOf("Bankinnskudd") + "[InskKntRnt]\r\n" + records(1, 4, tier),
       records(4, 100, tier)},
      {"5.000 budget rows", SavedCaseOf("Budsjett") + records(1, 20, post), records(20, 5000, post)},
      {"a record index of 2147483647", SavedCaseOf("Bankinnskudd"), deposit(2147483647)},
  };
  auto linesOf = [](const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; at < text.size(); at = end + 2) {
      end = text.find("\r\n", at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  };
  Start();
  const std::string file = data + "mange.pvk";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testfiles::Write(file, row.fitting + row.pastRoom);
    const std::vector<std::string> pastRoom = linesOf(row.pastRoom);
    for (int opened = 0; opened < 2; ++opened) {
      dialogs.boxes.clear();
      OpenCase(file, CaseRoad::Hent);
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_THAT(Messages()[0], ::testing::StartsWith("Feil i saken: Disse linjene i " + file +
                                                       " gjelder rader som siden ikke har plass til."));
      EXPECT_THAT(Messages()[0], HasSubstr(pastRoom.size() > 10 ? "\rog " + std::to_string(pastRoom.size() - 10) +
                                                                      " linjer til."
                                                                : pastRoom[0]));
      dialogs.boxes.clear();
      form->mnSave->trigger();
      Pump();
      EXPECT_THAT(Messages(), IsEmpty());
      // Every line past the room is saved once, as it stood.
      std::map<std::string, int> saved;
      for (const std::string& line : linesOf(testfiles::ReadAll(file))) ++saved[line];
      int missing = 0;
      for (const std::string& line : pastRoom)
        if (!line.empty() && saved[line] != 1) ++missing;
      EXPECT_EQ(missing, 0);
    }
  }
}

namespace {

// The window system's close of a window (its title bar's close box), as
// the platform hands it to the window.
void TitleBarClose(QWidget& window) {
  QCloseEvent close;
  QCoreApplication::sendEvent(window.windowHandle(), &close);
}

// Runs `steps` in the program's message loop, as a user's actions run;
// true when the program was told to end meanwhile (its last window closed).
bool EndsTheProgram(const std::function<void()>& steps) {
  bool ended = false;
  const QMetaObject::Connection watch =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { ended = true; });
  QTimer::singleShot(0, [&] {
    steps();
    QCoreApplication::exit(0);
  });
  QCoreApplication::exec();
  QObject::disconnect(watch);
  return ended;
}

}  // namespace

// While the program asks about the case ("Lagre endringer" after Avslutt,
// Fil > Avslutt or Alt+F4, or "Lagre til fil" after Ja for a case never
// saved), a close from the window's title bar waits for the answer: the
// program goes on, the figures stay on screen and in the crash dump, and
// the answer decides. It used to end the program under the question, the
// case unsaved and the dump deleted.
TEST_F(EndToEnd, ACloseWhileTheCaseIsAskedAboutWaitsForTheAnswer) {
  const std::string file = data + "sak.pvk";
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  const std::string saved = "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nSTARTDTO=01.03.2027\r\n"
                            "INNGSALD=10000\r\n";
  const struct Road {
    const char* name;
    bool opened;  // a case opened, or a new one never saved
    std::function<void()> exit;
  } roads[] = {
      {"the tool bar's Avslutt", true, [&] { QTest::mouseClick(form->btExit, Qt::LeftButton); }},
      {"Fil > Avslutt", true,
       [&] {
         screen::testing::KeyToFocused(Qt::Key_F, Qt::AltModifier);
         ASSERT_EQ(QApplication::activePopupWidget(), form->mnFile);
         QTest::keyClick(form->mnFile, Qt::Key_A);
       }},
      {"Alt+F4", true, [&] { screen::testing::KeyToFocused(Qt::Key_F4, Qt::AltModifier); }},
      {"Ja, then the save dialog", false, [&] { QTest::mouseClick(form->btExit, Qt::LeftButton); }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    form.reset();
    penvik::ResetSetupList();
    fs::remove(file);
    Start();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    if (road.opened) {
      testfiles::Write(file, saved);
      OpenCase(file, CaseRoad::Hent);
    }
    TypeInto("InskKntStart", "INNGSALD", "47000");
    QTabBar* tabs = form->tnMain->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
    Pump();
    ASSERT_THAT(testfiles::ReadAll(dump), HasSubstr("INNGSALD=47000"));
    // The close comes while the question is open, and again while the
    // dialog after Ja is; then the question is answered Avbryt, the dialog
    // cancelled.
    int closes = 0;
    auto closeMeanwhile = [&] {
      ++closes;
      TitleBarClose(*form);
      Pump();
    };
    dialogs.boxes.clear();
    dialogs.onBox = [&](const auto& box) {
      if (box.caption == "Lagre endringer") closeMeanwhile();
    };
    dialogs.answer = road.opened ? platform::ui::mbCancel : platform::ui::mbYes;
    dialogs.fileAnswer = [&](const platform::ui::TFileDialogRequest&) {
      closeMeanwhile();
      return std::string();
    };
    const std::string asked = SaveChangesAsked();
    EXPECT_FALSE(EndsTheProgram([&] {
      road.exit();
      Pump();
    }));
    dialogs.onBox = nullptr;
    dialogs.fileAnswer = nullptr;
    EXPECT_EQ(closes, road.opened ? 1 : 2);
    EXPECT_THAT(Messages(), ::testing::ElementsAre(asked));
    EXPECT_TRUE(form->isVisible());
    EXPECT_THAT(testfiles::ReadAll(dump), HasSubstr("INNGSALD=47000"));
    EXPECT_EQ(road.opened ? testfiles::ReadAll(file) : std::string(), road.opened ? saved : "");
    EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"), "47000,00");
    // Avslutt again, answered Ja: the case holds the figures, the program ends.
    dialogs.answer = platform::ui::mbYes;
    dialogs.chosen = file;
    QTest::mouseClick(form->btExit, Qt::LeftButton);
    Pump();
    EXPECT_FALSE(form->isVisible());
    EXPECT_THAT(SectionLines(testfiles::ReadAll(file), "InskKntStart"), ::testing::Contains("INNGSALD=47000,00"));
  }
}

// A switch within the group keeps every figure of the case, also those the
// product on screen has no place for (the target saving shows the first
// deposit's date, neither its amount nor the other deposits), and so does
// the crash dump: after a crash under the target saving, "Ja" brings the
// case back whole, and the bank account shows and saves every deposit
// again, a withdrawal and a large amount among them. The dump used to hold
// only what the product on screen showed: the first date was all that
// came back.
TEST_F(EndToEnd, TheCrashDumpKeepsWhatASwitchWithinTheGroupKept) {
  const std::string dump = (root / "share" / "penvik" / "Penvik.dmp").string();
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  ClickFirstCell("InskKntSpar", "FRADTO");
  TypeKeys("01032027\t\t1000\t\t\t01062027\t\t-2500\t\t\t01092027\t\t1234567,89\t");
  ClickProduct("M\xE5lsparing");
  QTabBar* tabs = form->tnMain->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
  Pump();
  EXPECT_THAT(Messages(), IsEmpty());
  // Killed: the dump stays.
  const std::string left = testfiles::ReadAll(dump);
  form.reset();
  testfiles::Write(dump, left);
  penvik::ResetSetupList();
  dialogs.answer = platform::ui::mbYes;
  Start();
  EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::StartsWith("Gjennopprette data?: ")));
  EXPECT_EQ(form->MainMng()->ChosenProduct(), "M\xE5lsparing");
  dialogs.boxes.clear();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  ClickProduct("Bankinnskudd");
  EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"),
              ::testing::UnorderedElementsAre("FRADTO#0=01.03.2027", "SPBELOP#0=1000,00", "FRADTO#1=01.06.2027",
                                              "SPBELOP#1=-2500,00", "FRADTO#2=01.09.2027", "SPBELOP#2=1234567,89"));
}

// Cells copied from a spreadsheet (a row of them, or a column) and pasted
// with Ctrl+V or Shift+Insert onto the deposits' date cell being typed in
// (opened by a second click, or with a date begun) go into the grid from
// that cell on, as onto a cell that is not open: every cell of the paste
// is taken, round, large and withdrawn amounts alike, and the deposits sort
// by their new dates; a cell of the paste that its cell does not take is
// told. The open cell used to take the whole text, keep the date and drop
// the rest without a word.
TEST_F(EndToEnd, CellsPastedOntoAnOpenCellGoIntoTheGridWhole) {
  const std::string file = data + "sak.pvk";
  const struct Paste {
    const char* name;
    const char* cells;  // the clipboard's text
    std::vector<std::string> saved;
    std::vector<std::string> told = {};  // the boxes shown
  } pastes[] = {
      {"a row", "01.09.2027\t\t3000",
       {"FRADTO#0=01.06.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.09.2027", "SPBELOP#1=3000,00"}},
      {"a row with a large amount, ended by a line break", "01.09.2027\t\t1234567,89\r\n",
       {"FRADTO#0=01.06.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.09.2027", "SPBELOP#1=1234567,89"}},
      {"a row with a withdrawal", "01.01.2028\t\t-2500",
       {"FRADTO#0=01.06.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.01.2028", "SPBELOP#1=-2500,00"}},
      {"two dates down the column", "01.10.2027\n01.09.2027\n",
       {"FRADTO#0=01.09.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.10.2027", "SPBELOP#1=1000,00"}},
      // The amount lands in "Til dato", which takes no "500": that is told,
      // as an amount cell tells what it does not take. It used to be left
      // out without a word.
      {"a row of a date and an amount", "01.09.2027\t500",
       {"FRADTO#0=01.06.2027", "SPBELOP#0=2000,00", "FRADTO#1=01.09.2027", "SPBELOP#1=1000,00"},
       {"Feil: Dato er ikke korrekt: \"500\""}},
  };
  const struct Opened {
    const char* name;
    const char* typed;
    Qt::Key key;
    Qt::KeyboardModifier modifier;
  } ways[] = {
      {"opened by a second click, Ctrl+V", "", Qt::Key_V, Qt::ControlModifier},
      {"a date begun, Shift+Insert", "0112", Qt::Key_Insert, Qt::ShiftModifier},
  };
  Start();
  for (const Opened& way : ways)
    for (const Paste& paste : pastes) {
      SCOPED_TRACE(std::string(paste.name) + ", " + way.name);
      testfiles::Write(file, "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntSpar]\r\nFRADTO#0=01.03.2027\r\n"
                             "SPBELOP#0=1000,00\r\nFRADTO#1=01.06.2027\r\nSPBELOP#1=2000,00\r\n");
      OpenCase(file, CaseRoad::Hent);
      form->activateWindow();
      QApplication::setActiveWindow(form.get());
      ClickFirstCell("InskKntSpar", "FRADTO");
      penvik::TPageSetup& page = *penvik::SetupList().FindPage("InskKntSpar");
      int col = 0, row = 0;
      ASSERT_TRUE(page.CellOfName("FRADTO#0", col, row));
      QTest::mouseClick(page.Grid()->viewport(), Qt::LeftButton, {}, page.Grid()->LogicalCellRect(col, row).center());
      Pump();
      screen::testing::TypeToFocused(way.typed);
      ASSERT_NE(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr) << "the cell is open";
      dialogs.boxes.clear();
      QApplication::clipboard()->setText(QString::fromStdString(paste.cells));
      screen::testing::KeyToFocused(way.key, way.modifier);
      TypeKeys("\t");
      EXPECT_THAT(Messages(), ::testing::ElementsAreArray(paste.told));
      dialogs.boxes.clear();
      EXPECT_THAT(SavedDatesAndAmounts(*this, "InskKntSpar"), ::testing::UnorderedElementsAreArray(paste.saved));
    }
}

// "Rediger" acts on the text being typed, in a deposit's cell as in a
// field and the letter's text: opening it leaves the entry open with its
// selection, "Kopier" copies the selected figures, "Klipp ut" cuts them and
// "Lim inn" puts them back, and the case saves the figure typed. In the
// cell the menu used to take the entry and drop the selection: nothing was
// copied or cut. A paste of nothing (an empty clipboard, or an empty text
// on it), by Ctrl+V or the menu, leaves each figure as it was: it used to
// empty "Saldo", and the case was saved without it.
TEST_F(EndToEnd, TheEditMenuActsOnTheTextBeingTyped) {
  const struct Entry {
    const char* name;
    std::function<void(const std::string& typed)> type;
    const char* section;
    const char* field;
  } entries[] = {
      {"a deposit's \"Bel\xF8p\"",
       [&](const std::string& typed) {
         // A deposit is saved with its date.
         ClickFirstCell("InskKntSpar", "FRADTO");
         TypeKeys("01032027\t\t" + typed);
       },
       "InskKntSpar", "SPBELOP#0"},
      {"\"Saldo\"", [&](const std::string& typed) { TypeWithoutLeaving("InskKntStart", "INNGSALD", typed); },
       "InskKntStart", "INNGSALD"},
      {"\"Tekst i brevet\"",
       [&](const std::string& typed) {
         form->ShowPage(pgPrint);
         Pump();
         TypeWithoutLeaving("Mottaker", "BREVTEKST", typed);
       },
       "Mottaker", "BREVTEKST"},
  };
  auto shownIn = [](QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) return memo->toPlainText().toStdString();
    return std::string("(no entry)");
  };
  // The tool bar's Lagre, which takes the entry being typed first.
  auto saved = [&](const Entry& entry) {
    const std::string file = data + "sak.pvk";
    fs::remove(file);
    dialogs.chosen = file;
    QTest::mouseClick(form->btSave, Qt::LeftButton);
    Pump();
    for (const std::string& line : SectionLines(testfiles::ReadAll(file), entry.section))
      if (line.starts_with(std::string(entry.field) + "=")) return line.substr(line.find('=') + 1);
    return std::string("(none)");
  };
  Start();
  QClipboard& clipboard = *QApplication::clipboard();
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    form->mnNew->trigger();
    Pump();
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    dialogs.boxes.clear();
    clipboard.clear();
    entry.type("4321");
    QWidget* typing = QApplication::focusWidget();
    // As typed: "Saldo" shows its thousands as they come.
    const std::string typed = shownIn(typing);
    screen::testing::KeyToFocused(Qt::Key_Home, Qt::ShiftModifier);
    ClickEditMenuItem(form->mnCopy);
    EXPECT_EQ(clipboard.text().toStdString(), typed);
    EXPECT_EQ(QApplication::focusWidget(), typing);
    EXPECT_EQ(shownIn(typing), typed);
    ClickEditMenuItem(form->mnCut);
    EXPECT_EQ(clipboard.text().toStdString(), typed);
    EXPECT_EQ(shownIn(typing), "");
    ClickEditMenuItem(form->mnPaste);
    EXPECT_EQ(shownIn(typing), typed);
    EXPECT_THAT(saved(entry), ::testing::StartsWith("4321"));
    EXPECT_THAT(Messages(), IsEmpty());

    // A paste of nothing over the whole figure, by Ctrl+V and by the menu.
    for (const bool emptyText : {false, true}) {
      SCOPED_TRACE(emptyText ? "an empty text" : "an empty clipboard");
      form->mnNew->trigger();
      Pump();
      entry.type("4321");
      typing = QApplication::focusWidget();
      screen::testing::KeyToFocused(Qt::Key_Home, Qt::ShiftModifier);
      if (emptyText)
        clipboard.setText(QString());
      else
        clipboard.clear();
      screen::testing::KeyToFocused(Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(shownIn(typing), typed);
      if (emptyText) ClickEditMenuItem(form->mnPaste);
      EXPECT_EQ(shownIn(typing), typed);
      EXPECT_THAT(saved(entry), ::testing::StartsWith("4321"));
    }
  }
}

// An amount typed into a deposit without its "Fra dato" is no part of the
// case file: "Lagre" names the row before saving, as it names figures the
// product has no place for, also once the grid has scrolled the row's
// "mangler" out of view; Nei keeps the case unsaved, Ja saves it without
// the row. It used to be left out without a word.
TEST_F(EndToEnd, LagreNamesADepositWithoutItsDateFirst) {
  const std::string file = data + "sak.pvk";
  Start();
  form->activateWindow();
  QApplication::setActiveWindow(form.get());
  ClickFirstCell("InskKntSpar", "FRADTO");
  TypeKeys("01032027\t\t2000\t\t\t\t\t1000\t");
  penvik::TPageSetup& page = *penvik::SetupList().FindPage("InskKntSpar");
  ASSERT_TRUE(page.RecordLeftOut(1));
  int col = 0, row = 0;
  ASSERT_TRUE(page.CellOfName("FRADTO#1", col, row));
  page.Grid()->SetLeftCol(page.Grid()->ColCount() - 1);
  Pump();
  EXPECT_TRUE(page.Grid()->LogicalCellRect(col, row).isEmpty()) << "the row's date is out of view";
  const std::string named = "Lagre: Innskudd/uttak: rad 2 mangler Fra dato og lagres ikke i filen.";
  for (const int answer : {platform::ui::mbNo, platform::ui::mbYes}) {
    SCOPED_TRACE(answer == platform::ui::mbYes ? "Ja" : "Nei");
    dialogs.boxes.clear();
    dialogs.answer = answer;
    dialogs.chosen = file;
    QTest::mouseClick(form->btSave, Qt::LeftButton);
    Pump();
    EXPECT_THAT(Messages(), ::testing::ElementsAre(::testing::StartsWith(named)));
    EXPECT_EQ(fs::exists(file), answer == platform::ui::mbYes);
  }
  EXPECT_THAT(SectionLines(testfiles::ReadAll(file), "InskKntSpar"),
              ::testing::AllOf(::testing::Contains("SPBELOP#0=2000,00"),
                               ::testing::Not(::testing::Contains("SPBELOP#1=1000,00"))));
}

namespace {

// The date fields and cells of the products: the bank's, the target
// saving's, the fund's, the portfolio's period and the budget's, each
// filled with a date first.
struct DatePlace {
  const char* name;
  const char* product;
  const char* page;     // "HugeGrid": "Inn/ut"
  const char* field;    // with "#0" in a grid
  const char* section;  // of the saved case
  const char* typed;    // a field's date, typed as digits
  std::vector<Step> fill;  // a cell's date, typed into its record
  const char* held;     // the date it then holds
  const char* replaced; // the date typed or pasted over it
};

std::vector<DatePlace> DatePlaces() {
  using S = Step;
  const std::vector<Step> deposit = {{S::Click, "FRADTO#0"}, {S::Keys, "01032027\t"}};
  const std::vector<Step> depositEnds = {{S::Click, "FRADTO#0"}, {S::Keys, "01032027\t"}, {S::Click, "TILDTO#0"},
                                         {S::Keys, "01032030\t"}};
  const std::vector<Step> postTo = {{S::Click, "TILDTO#0"}, {S::Keys, "01032030\t"}};
  return {
      {"Konto's Startdato", "Bankinnskudd", "InskKntStart", "STARTDTO", "InskKntStart", "16122026",
       {}, "16.12.2026", "01.02.2027"},
      {"Konto's Beregn til", "Bankinnskudd", "InskKntStart", "STOPDTO", "InskKntStart", "16122036",
       {}, "16.12.2036", "01.02.2037"},
      {"a deposit's Fra dato", "Bankinnskudd", "InskKntSpar", "FRADTO#0", "InskKntSpar",
       nullptr, deposit, "01.03.2027", "01.09.2027"},
      {"a deposit's Til dato", "Bankinnskudd", "InskKntSpar", "TILDTO#0", "InskKntSpar",
       nullptr, depositEnds, "01.03.2030", "01.09.2030"},
      {"Inn/ut's Fra dato", "Bankinnskudd", "HugeGrid", "FRADTO#0", "InskKntSpar",
       nullptr, deposit, "01.03.2027", "01.09.2027"},
      {"Inn/ut's Til dato", "Bankinnskudd", "HugeGrid", "TILDTO#0", "InskKntSpar",
       nullptr, depositEnds, "01.03.2030", "01.09.2030"},
      {"M\xE5lsparing's Startdato", "M\xE5lsparing", "InskKntStart", "STARTDTO", "InskKntStart", "16122026",
       {}, "16.12.2026", "01.02.2027"},
      {"M\xE5lsparing's M\xE5let n\xE5s", "M\xE5lsparing", "InskKntStart", "STOPDTO", "InskKntStart", "16122036",
       {}, "16.12.2036", "01.02.2037"},
      {"M\xE5lsparing's F\xF8rste innskudd", "M\xE5lsparing", "InskKntSpar", "FRADTO", "InskKntSpar", "01032027",
       {}, "01.03.2027", "01.09.2027"},
      {"the fund's Startdato", "Aksjefondsparing", "AksjeInput", "STARTDTO", "AksjeInput", "16122026",
       {}, "16.12.2026", "01.02.2027"},
      {"the fund's Beregn til", "Aksjefondsparing", "AksjeInput", "STOPDTO", "AksjeInput", "16122036",
       {}, "16.12.2036", "01.02.2037"},
      {"the portfolio's Startdato", "SparePorteF\xF8lje", "PorteF\xF8ljeStartSlutt", "StartDto",
       "PorteF\xF8ljeStartSlutt", "16122026", {}, "16.12.2026", "01.02.2027"},
      {"the portfolio's Beregn til", "SparePorteF\xF8lje", "PorteF\xF8ljeStartSlutt", "StopDto",
       "PorteF\xF8ljeStartSlutt", "16122036", {}, "16.12.2036", "01.02.2037"},
      {"the budget's Startdato", "Budsjett", "Start", "STARTDTO", "Start", "16122026", {}, "16.12.2026", "01.02.2027"},
      {"the budget's Budsjett til", "Budsjett", "Start", "STOPDTO", "Start", "16122036",
       {}, "16.12.2036", "01.02.2037"},
      {"a budget post's Fra dato", "Budsjett", "InnUt", "FRADTO#0", "InnUt",
       nullptr, deposit, "01.03.2027", "01.09.2027"},
      {"a budget post's Til dato", "Budsjett", "InnUt", "TILDTO#0", "InnUt",
       nullptr, postTo, "01.03.2030", "01.09.2030"},
  };
}

// The date a place holds in a new case of its product: typed into its
// field, or by its fill steps; then `steps` run on its page (in "Inn/ut"
// in the same opening of the dialog).
void FillDateAndRun(EndToEnd& test, const DatePlace& at, const std::vector<Step>& steps) {
  test.form->activateWindow();
  QApplication::setActiveWindow(test.form.get());
  test.form->mnNew->trigger();
  test.Pump();
  test.Choose(at.product);
  test.dialogs.boxes.clear();
  if (at.typed) {
    penvik::TPageSetup& page = *penvik::SetupList().FindPage(at.page);
    if (page.Group && page.Group->TabSet()) test.ClickTab(at.page);
    test.TypeInto(at.page, at.field, at.typed);
    RunSteps(test, at.page, steps);
    return;
  }
  std::vector<Step> all = at.fill;
  all.insert(all.end(), steps.begin(), steps.end());
  RunStepsOnPage(test, at.page, all);
}

// The value the case saved with "Lagre" holds for the place, and the value
// it holds once that case is opened again and saved again; and what was
// told by the steps and the first save.
struct SavedTwice {
  std::string saved, reopened;
  std::vector<std::string> told;
};
SavedTwice SaveAndReopen(EndToEnd& test, const DatePlace& at) {
  const std::string file = test.data + "sak.pvk";
  auto save = [&] {
    fs::remove(file);
    test.dialogs.chosen = file;
    test.form->mnSave->trigger();
    test.Pump();
    const std::string text = testfiles::ReadAll(file);
    std::string value = "(none)";
    for (const std::string& line : SectionLines(text, at.section))
      if (kor::TextEqualsFirstN(line, std::string(at.field) + "=", std::strlen(at.field) + 1))
        value = line.substr(std::strlen(at.field) + 1);
    return std::make_pair(value, text);
  };
  const auto [saved, text] = save();
  const std::vector<std::string> told = test.Messages();
  HentTheCase(test, text);
  return {saved, save().first, told};
}

}  // namespace

// A double click on a date selects the whole date, as it does an amount,
// in the date fields and cells of every product: the date typed
// or pasted then replaces it, and the case saved and opened again holds it.
// The double click used to select the month or the year alone, and what
// was typed or pasted went into that part: 01.09.2027 typed over the month
// of 01.03.2027 made 01.01.2027, over the year of Startdato 16.12.2026 made
// 16.12.2010; pasted, "01.03.01.09.2027" was saved as 01.03.2001. All
// without a word.
TEST_F(EndToEnd, ADoubleClickOnADateSelectsItWhole) {
  using S = Step;
  Start();
  for (const DatePlace& at : DatePlaces()) {
    const std::vector<std::pair<const char*, std::vector<Step>>> roads = {
        {"typed", {{S::QuickClicks2, at.field}, {S::Keys, std::string(at.replaced) + "\t"}}},
        {"pasted with Ctrl+V", {{S::QuickClicks2, at.field}, {S::Paste, at.replaced}, {S::Keys, "\t"}}},
        // Clicked first, a cell is open when the double click comes.
        {"clicked, then typed",
         {{S::Click, at.field}, {S::QuickClicks2, at.field}, {S::Keys, std::string(at.replaced) + "\t"}}},
        {"clicked, then pasted",
         {{S::Click, at.field}, {S::QuickClicks2, at.field}, {S::Paste, at.replaced}, {S::Keys, "\t"}}},
    };
    for (const auto& [how, steps] : roads) {
      SCOPED_TRACE(std::string(at.name) + ", " + how);
      FillDateAndRun(*this, at, steps);
      const SavedTwice saved = SaveAndReopen(*this, at);
      EXPECT_EQ(saved.saved, at.replaced);
      EXPECT_EQ(saved.reopened, at.replaced);
      EXPECT_THAT(saved.told, IsEmpty());
    }
  }
}

// What is pasted into an open date, in the date fields and cells of every
// product, is read as a date typed: what is no date, or more
// than one, is refused with a box, and the date stays as it was. A date
// cell used to show "01.03.01.09.2027" and save 01.03.2001 without a word.
TEST_F(EndToEnd, APasteIntoADateThatIsNoDateIsRefusedWithABox) {
  using S = Step;
  Start();
  for (const DatePlace& at : DatePlaces())
    for (const char* text : {"01.03.01.09.2027", "abc", "31.02.2027"}) {
      SCOPED_TRACE(std::string(at.name) + ": " + text);
      FillDateAndRun(*this, at, {{S::QuickClicks2, at.field}, {S::Paste, text}, {S::Keys, "\t"}});
      const SavedTwice saved = SaveAndReopen(*this, at);
      EXPECT_EQ(saved.saved, at.held);
      EXPECT_EQ(saved.reopened, at.held);
      EXPECT_THAT(saved.told, ::testing::ElementsAre("Feil: Dato er ikke korrekt: \"" + std::string(text) + "\""));
    }
}

// A date the calculation cannot take, typed whole into the date fields and
// cells of every product, is refused where it is typed with the box a date
// that is no date gets, and the place keeps its date: the interest engine
// takes dates from 1 March 1980 to 31 October 2150.
// Such a date used to be taken: 01.03.0102 as a deposit's date moved the
// start to it, the status line named "Startdato", and Lagre saved it
// without a word.
TEST_F(EndToEnd, ADateTheCalculationCannotTakeIsRefusedWhereItIsTyped) {
  using S = Step;
  Start();
  for (const DatePlace& at : DatePlaces())
    for (const char* typed : {"01030102", "29021980", "01112150"}) {
      SCOPED_TRACE(std::string(at.name) + ": " + typed);
      // Refused, then the place's own date typed again: the case saved then
      // holds that, and nothing of what was refused.
      FillDateAndRun(*this, at,
                     {{S::QuickClicks2, at.field},
                      {S::Keys, std::string(typed) + "\t"},
                      {S::QuickClicks2, at.field},
                      {S::Keys, std::string(at.held) + "\t"}});
      const SavedTwice saved = SaveAndReopen(*this, at);
      EXPECT_EQ(saved.saved, at.held);
      EXPECT_EQ(saved.reopened, at.held);
      EXPECT_THAT(saved.told, ::testing::ElementsAre("Feil: Dato er ikke korrekt"));
    }
}
