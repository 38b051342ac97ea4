// The shared real windows and the light field controls, driven by Qt events
// as a user drives them.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>

#include "library/dates/Clock.h"
#include "testsupport/qt/FocusedKeys.h"
#include "screen/panel/KorCtrls.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/WinFixture.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

using CtrlTest = WinFixture;

// Gives the line edit only when the shared window is an edit window; a combo or check window gives
// nullptr, so callers assert before they use it.
QLineEdit* EditOf(TKorShareCtrl* window) {
  auto* edit = dynamic_cast<TKorShareEdit*>(window);
  return edit ? edit->Edit() : nullptr;
}

// A window on the panel of another form with one number field, which gets
// the focus; `onMsg` sees the window's messages before the field is built.
TKorEdit* FocusedNumberField(TKorPanel* panel, std::unique_ptr<TKorWin>& holder,
                             std::function<void(TKorMsg&)> onMsg = {}) {
  TKorWin* win = nullptr;
  // `win` is read right after this line, so the constructor must store the new window through
  // &win; the caller's holder owns the window.
  holder = std::make_unique<TKorWin>(&win, panel, 0);
  // Every message reaches `onMsg` first, so a caller sees kmInit and later kmCloseQuery too; the
  // field is built only on kmInit.
  win->OnMsg = [win, onMsg](TKorMsg& m) {
    if (onMsg) onMsg(m);
    if (m.Kind != kmInit) return;
    win->BeginBox(0, 0, 0, 0, "");
    win->AddEdit(1, 10, "5", "N");
    win->EndBox();
  };
  // Build sends kmInit, and that is when the field with id 1 appears; if it is missing, nullptr is
  // returned and the callers' assertions fail.
  win->Build();
  auto* edit = dynamic_cast<TKorEdit*>(win->Page()->FindObject(1));
  if (edit) edit->Focus();
  // The pump lets the focus settle on the field's shared window before the caller sends keys.
  Pump();
  return edit;
}

}  // namespace

TEST_F(CtrlTest, AClickIntoALongEditLeavesTheCaretThereAndReportsAction) {
  TKorEdit* edit = nullptr;
  const std::string text = "Innskudd med rente hver m\xE5ned";
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(2, 0);
    edit = w.AddEdit(1, 40, text, "A");
    w.EndBox();
  });
  // Two pixels of inset plus the advance of the first 12 characters put the click on the boundary
  // after the 12th character; the check below allows one character either way.
  int x = 2 + QFontMetrics(panel->PanelFont(), panel->viewport()).horizontalAdvance(QString::fromLatin1(text.substr(0, 12).c_str()));
  Click(edit, x, 8);
  Settle();
  ASSERT_TRUE(edit->IsFocused());
  QLineEdit* line = EditOf(Active());
  ASSERT_NE(line, nullptr);
  // The text holds a byte outside ASCII, and the edit is read back through Latin-1, so the shared
  // edit must carry the field's text over byte for byte.
  EXPECT_EQ(line->text().toLatin1().toStdString(), text);
  EXPECT_NEAR(line->cursorPosition(), 12, 1);
  EXPECT_FALSE(line->hasSelectedText());
  // A click into the field also reports one kmAction for id 1.
  EXPECT_EQ(Count(kmAction, 1), 1);
}

TEST_F(CtrlTest, LeftMovesTheCaretUntilItStandsAtTheStart) {
  TKorEdit *first = nullptr, *second = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(2, 0);
    first = w.AddEdit(1, 10, "abc", "A");
    w.SetFieldColumn(20, 0);
    second = w.AddEdit(2, 10, "abcdef", "A");
    w.EndBox();
  });
  struct Case {
    int caret;
    TKorEdit* focused;
    int caretAfter;
  };
  // At caret 3 in the second field, Left only moves the caret to 2. At caret 0 it moves the focus
  // to the first field, and caretAfter -1 skips the caret check there.
  for (const Case& c : {Case{3, second, 2}, Case{0, first, -1}}) {
    // Each case starts again from the second field, so the first case's move does not decide where
    // the second begins.
    second->Focus();
    Pump();
    QLineEdit* line = EditOf(Active());
    ASSERT_NE(line, nullptr);
    line->setCursorPosition(c.caret);
    Key(Qt::Key_Left);
    EXPECT_TRUE(c.focused->IsFocused()) << "caret " << c.caret;
    if (c.caretAfter >= 0) {
      EXPECT_EQ(EditOf(Active())->cursorPosition(), c.caretAfter);
    }
  }
}

TEST_F(CtrlTest, ALetterInAHighlightedPopupFieldAsksForThePopupAndChangesNothing) {
  TKorEdit* edit = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(40, 1);
    edit = w.AddPopupEdit(4, 12, "Bank", "A");
    w.EndBox();
  });
  edit->Focus();
  Pump();
  // The log is cleared after focusing, so only what the key itself caused is counted.
  log.clear();
  Key(Qt::Key_X);
  EXPECT_EQ(edit->GetStr(), "Bank");
  EXPECT_EQ(EditOf(Active())->text(), "Bank");
  // In a pop-up field a letter asks for the pop-up with one kmAction; the text and the stored
  // value stay "Bank", and nothing is committed.
  EXPECT_EQ(Count(kmAction, 4), 1);
  EXPECT_EQ(Count(kmChange, 4), 0);
}

TEST_F(CtrlTest, EnterAndEscapeCloseAPopupFormButNotTheMainForm) {
  QWidget other;
  struct Case {
    bool popup;
    Qt::Key key;
    int result;
    bool open;
  };
  const Case cases[] = {
      {true, Qt::Key_Return, mrOk, false},
      {true, Qt::Key_Escape, mrCancel, false},
      {false, Qt::Key_Return, mrNone, true},
      {false, Qt::Key_Escape, mrNone, true},
  };
  // Each case makes a fresh form. With `popup` set, another widget is the main form, so this form
  // counts as a pop-up; otherwise it is the main form itself, which Enter and Escape leave open
  // with mrNone.
  for (const Case& c : cases) {
    TKorForm popup;
    SetMainForm(c.popup ? &other : static_cast<QWidget*>(&popup));
    popup.resize(300, 200);
    auto* p = new TKorPanel(&popup, &popup);
    p->SetPixelsPerInch(96);
    p->setGeometry(0, 0, 300, 200);
    popup.show();
    QApplication::setActiveWindow(&popup);
    Pump();
    std::unique_ptr<TKorWin> win;
    TKorEdit* edit = FocusedNumberField(p, win);
    ASSERT_TRUE(edit && edit->IsFocused());
    QTest::keyClick(QApplication::focusWidget(), c.key);
    Pump();
    EXPECT_EQ(popup.result(), c.result) << c.popup << " " << c.key;
    EXPECT_EQ(popup.isVisible(), c.open) << c.popup << " " << c.key;
    // `win` is destroyed after the panel that is deleted next, so its handler, which builds fields
    // on kmInit, is cleared first.
    win->OnMsg = nullptr;
    delete p;
  }
}

TEST_F(CtrlTest, AChoiceListOpensBelowItsFieldOrAboveItNearTheBottom) {
  TKorCombo *top = nullptr, *bottom = nullptr;
  const std::string choices = "Bank [INSK]\\Fond [AKSJE]\\Obligasjon [OBL]\\Blandet [BL]";
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 10, "");
    top = w.AddCombo(1, 20, "INSK", choices);
    w.EndBox();
    w.BeginBox(0, 0, 0, 2, "");
    bottom = w.AddCombo(2, 20, "AKSJE", choices);
    w.EndBox();
  });
  // The lower field must stand within 120 pixels of the panel's bottom, otherwise its list would
  // have room below it and the upward case would not be tested.
  ASSERT_GT(bottom->ClientTop() + 120, panel->ClientHeight());
  for (TKorCombo* combo : {top, bottom}) {
    combo->Focus();
    Pump();
    // Space drops the list of the focused choice field; the active shared window must then be a
    // combo window.
    Key(Qt::Key_Space);
    auto* window = dynamic_cast<TKorShareCombo*>(Active());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Dropped());
    QRect list = window->Widget()->geometry();
    EXPECT_EQ(window->List()->count(), 4);
    // Below the field, the list's top meets the field's bottom edge; near the bottom, the list
    // ends at or above the field's top.
    if (combo == top)
      EXPECT_EQ(list.top(), combo->ClientTop() + combo->Height);
    else
      EXPECT_LE(list.bottom(), combo->ClientTop());
    Key(Qt::Key_Escape);
    EXPECT_FALSE(window->Dropped());
  }
  // A letter picks the entry it starts, and commits.
  top->Focus();
  Pump();
  log.clear();
  // O picks Obligasjon, the entry that letter starts. Its code OBL becomes the stored value, and
  // it is committed at once with one kmChange.
  Key(Qt::Key_O);
  EXPECT_EQ(top->GetStr(), "OBL");
  EXPECT_EQ(Count(kmChange, 1), 1);
}

TEST_F(CtrlTest, LettersAndSpaceChooseBetweenJaAndNei) {
  TKorCheck* check = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    check = w.AddCheck(3, 16, "0", "Ja [1]\\Nei [0]");
    w.EndBox();
  });
  // The value "0" matches the second choice, so Selected counts choices from 1 in list order.
  EXPECT_EQ(check->Selected(), 2);
  check->Focus();
  Pump();
  struct Step {
    Qt::Key key;
    int selected;
    int changes;
  };
  // J picks Ja and commits once, and a second J commits nothing. Space toggles to Nei. N on Nei
  // commits nothing. Space toggles back to Ja, which leaves the value "1".
  for (const Step& s : {Step{Qt::Key_J, 1, 1}, Step{Qt::Key_J, 1, 0}, Step{Qt::Key_Space, 2, 1},
                        Step{Qt::Key_N, 2, 0}, Step{Qt::Key_Space, 1, 1}}) {
    log.clear();
    Key(s.key);
    EXPECT_EQ(check->Selected(), s.selected) << s.key;
    EXPECT_EQ(Count(kmChange, 3), s.changes) << s.key;
  }
  EXPECT_EQ(check->GetStr(), "1");
}

TEST_F(CtrlTest, LeavingAModifiedFieldWithTheMouseCommitsBeforeExit) {
  TKorEdit* edit = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    edit = w.AddEdit(5, 10, "", "N");
    w.EndBox();
  });
  auto* button = new QPushButton("OK", &form);
  button->setGeometry(10, 270, 60, 24);
  button->show();
  edit->Focus();
  Pump();
  Key(Qt::Key_7);
  EXPECT_EQ(edit->GetStr(), "7");
  log.clear();
  // Clicking a widget outside the panel commits the typed 7 before the field's exit is reported,
  // in that order and once each.
  QTest::mouseClick(button, Qt::LeftButton);
  Pump();
  EXPECT_TRUE(button->hasFocus());
  EXPECT_EQ(Of(5), (std::vector<Logged>{{kmChange, 5}, {kmExit, 5}}));
}

TEST_F(CtrlTest, MovingBetweenFieldsOfOneKindCommitsTheFieldLeft) {
  TKorEdit *first = nullptr, *second = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    first = w.AddEdit(1, 10, "", "N");
    second = w.AddEdit(2, 10, "", "N");
    w.EndBox();
  });
  first->Focus();
  Pump();
  Key(Qt::Key_4);
  log.clear();
  // Down moves between two number fields that share one real edit; the field left must still
  // commit its own typed value.
  Key(Qt::Key_Down);
  EXPECT_TRUE(second->IsFocused());
  EXPECT_EQ(Of(1), (std::vector<Logged>{{kmChange, 1}, {kmExit, 1}}));
  // The key is reported for the field the window serves after the move.
  EXPECT_EQ(Of(2), (std::vector<Logged>{{kmEnter, 2}, {kmKey, 2}}));
  EXPECT_EQ(first->GetStr(), "4");
}

// Two amounts share the right edit and two dates the left edit. Walking
// back and forth between them, by every key that moves and by the mouse,
// typing on the way, every field keeps its own value and shows it; the
// field left runs its exit step (decimals padded) and is committed once.
TEST_F(CtrlTest, EveryFieldKeepsItsOwnValueWhileTheFocusWandersBetweenFieldsOfOneWindow) {
  TKorWin* win = nullptr;
  std::array<TKorEdit*, 4> fields{};
  win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(30, 1);
    fields[0] = w.AddEdit(1, 12, "", "T2");
    fields[1] = w.AddEdit(2, 12, "77", "T2");
    w.SetFieldColumn(20, 0);
    fields[2] = w.AddEdit(3, 10, "15122025", "DD.MM.YYYY");
    fields[3] = w.AddEdit(4, 10, "31122035", "DD.MM.YYYY");
    w.EndBox();
  });
  // Fields with the same mask share one real window, so the test covers one edit serving two
  // fields in turn, and two such edits.
  ASSERT_EQ(fields[0]->Share(), fields[1]->Share());
  ASSERT_EQ(fields[2]->Share(), fields[3]->Share());
  ASSERT_NE(fields[0]->Share(), fields[2]->Share());
  // Each helper returns a closure, so the step table lists actions that run only in their turn in
  // the loop below.
  auto click = [&](int i) {
    return [&, i] {
      Click(fields[i], 8, 8);
      Settle();
    };
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [&, k, m] { Key(k, m); }; };
  auto type = [&](const char* keys) { return [keys] { TypeToFocused(keys); }; };
  auto setValue = [&](int id, const char* value) { return [&, id, value] { win->SetValue(id, value); }; };
  struct Value {
    int field;  // 1 to 4
    const char* shown;
    const char* stored;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    int focused;                 // field id after the step
    std::vector<Value> changed;  // fields whose value the step changes
    std::vector<int> commits;    // ids committed (kmChange) during the step
  };
  // Typing shows thousand separators but stores the raw text, e.g. "1234,5" shows "1.234,5";
  // leaving pads to two decimals, "1234,50". A value set into a field that is not focused is
  // committed at once.
  const Step steps[] = {
      {"click a", click(0), 1, {}, {}},
      {"type into a", type("1234,5"), 1, {{1, "1.234,5", "1234,5"}}, {}},
      {"Tab to b", key(Qt::Key_Tab), 2, {{1, "1.234,50", "1234,50"}}, {1}},
      {"Shift+Tab back to a", key(Qt::Key_Backtab, Qt::ShiftModifier), 1, {}, {}},
      {"type over a", type("9"), 1, {{1, "9", "9"}}, {}},
      {"Down to b", key(Qt::Key_Down), 2, {{1, "9,00", "9,00"}}, {1}},
      {"type over b", type("3"), 2, {{2, "3", "3"}}, {}},
      {"Up to a", key(Qt::Key_Up), 1, {{2, "3,00", "3,00"}}, {2}},
      {"click b", click(1), 2, {}, {}},
      {"Tab to the first date", key(Qt::Key_Tab), 3, {}, {}},
      {"Down to the second date", key(Qt::Key_Down), 4, {}, {}},
      {"Shift+Tab to the first date", key(Qt::Key_Backtab, Qt::ShiftModifier), 3, {}, {}},
      {"type over the first date", type("01022026"), 3, {{3, "01.02.2026", "01022026"}}, {}},
      {"click the second date", click(3), 4, {}, {3}},
      {"a value set into the first date", setValue(3, "24122027"), 4, {{3, "24.12.2027", "24122027"}}, {3}},
      {"a value set into a", setValue(1, "500"), 4, {{1, "500,00", "500,00"}}, {1}},
      {"click a", click(0), 1, {}, {}},
      {"a value set into b", setValue(2, "42"), 1, {{2, "42,00", "42,00"}}, {2}},
      {"Tab to b", key(Qt::Key_Tab), 2, {}, {}},
      {"Up to a", key(Qt::Key_Up), 1, {}, {}},
  };
  // The first amount starts empty and the second shows its stored "77" padded to "77,00"; the
  // dates start with their initial values.
  std::array<std::pair<std::string, std::string>, 4> expected{{{"", ""}, {"77,00", "77,00"}, {"15.12.2025", "15122025"},
                                                               {"31.12.2035", "31122035"}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    log.clear();
    step.act();
    Pump();
    // A step overwrites only the fields it names; every other field must keep the value expected
    // before the step.
    for (const Value& v : step.changed) expected[static_cast<std::size_t>(v.field - 1)] = {v.shown, v.stored};
    ASSERT_TRUE(fields[static_cast<std::size_t>(step.focused - 1)]->IsFocused());
    // The shared edit must show the value of the field it now serves, not that of the field it
    // served before.
    EXPECT_EQ(EditOf(Active())->text().toStdString(), expected[static_cast<std::size_t>(step.focused - 1)].first)
        << "the shared edit";
    for (std::size_t i = 0; i < fields.size(); ++i) {
      EXPECT_EQ(fields[i]->GetFmtStr(), expected[i].first) << "field " << i + 1;
      EXPECT_EQ(fields[i]->GetStr(), expected[i].second) << "field " << i + 1;
    }
    std::vector<int> commits;
    for (const Logged& l : log)
      if (l.kind == kmChange) commits.push_back(l.id);
    // The commits are compared as an exact list, so a missing, extra or repeated kmChange fails
    // the step.
    EXPECT_EQ(commits, step.commits);
  }
}

// A date field reads what was typed by the date-entry rules when it is left:
// a short entry is completed, and a text that is no date is refused with the
// date message, the focus put back, and nothing committed, however the field
// is left (Tab to a field of its kind, Up to another kind, a click outside
// the panel). Leaving it again untouched refuses again; typing a date then
// commits that date.
TEST_F(CtrlTest, ADateFieldCompletesWhatWasTypedAndRefusesWhatIsNoDate) {
  // The clock is fixed at 14 Dec 2026, so completions are fixed: "15" becomes 15.12.2026, and
  // "3.1" becomes 03.01.2027 because 3 Jan 2026 has passed.
  kor::ScopedFixedClock clock(2026, 12, 14);
  TKorWin* win = nullptr;
  TKorEdit *amount = nullptr, *date = nullptr, *other = nullptr;
  win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(30, 1);
    amount = w.AddEdit(3, 12, "77", "T2");
    w.SetFieldColumn(20, 0);
    date = w.AddEdit(1, 10, "15122025", "DD.MM.YYYY");
    other = w.AddEdit(2, 10, "31122035", "DD.MM.YYYY");
    w.EndBox();
  });
  ASSERT_EQ(date->Share(), other->Share());
  ASSERT_NE(date->Share(), amount->Share());
  auto* button = new QPushButton("OK", &form);
  button->setGeometry(10, 270, 60, 24);
  button->show();
  std::vector<std::string> committed;  // the date field's value at each kmChange
  // This handler still fills the fixture's log and also records the date's stored value at each of
  // its commits.
  panel->SetOnKorMsg([&](TKorMsg& m) {
    log.push_back({m.Kind, m.Id});
    if (m.Kind == kmChange && m.Id == 1) committed.push_back(date->GetStr());
  });
  auto messages = [&] {
    std::vector<std::string> texts;
    for (const auto& box : dialogs.boxes) texts.push_back(box.caption + ": " + box.text);
    return texts;
  };
  enum Leave { byTab, byUp, byClickOutside };
  auto leave = [&](Leave how) {
    if (how == byTab) Key(Qt::Key_Tab);
    if (how == byUp) Key(Qt::Key_Up);
    if (how == byClickOutside) QTest::mouseClick(button, Qt::LeftButton);
    Pump();
  };
  // The refusal is one message box with the caption "Feil".
  const std::vector<std::string> refused{"Feil: Dato er ikke korrekt"};
  struct Case {
    const char* typed;
    Leave how;
    const char* shown;  // what the date field shows afterwards
    bool accepted;      // committed and left, or refused and focused again
    const char* stored;
  } cases[] = {
      {"25000", byTab, "25.00.0", false, ""},
      {"25000", byUp, "25.00.0", false, ""},
      {"25000", byClickOutside, "25.00.0", false, ""},
      {"31042026", byTab, "31.04.2026", false, ""},
      {"99999999", byUp, "99.99.9999", false, ""},
      {"250126", byTab, "25.01.2026", true, "25012026"},
      {"1.2.25", byUp, "01.02.2025", true, "01022025"},
      {"15", byTab, "15.12.2026", true, "15122026"},  // the next 15th
      {"3.1", byClickOutside, "03.01.2027", true, "03012027"},
      {"29022028", byTab, "29.02.2028", true, "29022028"},
      // Two-digit years run from 25 years ago, as the field setup reads them.
      {"311299", byUp, "31.12.2099", true, "31122099"},
      {"010100", byTab, "01.01.2100", true, "01012100"},
      {"010101", byTab, "01.01.2001", true, "01012001"},
      {"", byTab, "", true, ""},
  };
  // End and ten Backspaces clear up to ten characters, the width of the date field. The records
  // are cleared after typing, so only the leave is judged.
  auto typeOver = [&](const char* typed) {
    Key(Qt::Key_End);
    for (int i = 0; i < 10; ++i) Key(Qt::Key_Backspace);
    TypeToFocused(typed);
    committed.clear();
    dialogs.boxes.clear();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("typed \"") + c.typed + "\"");
    // The stored date is reset before each case, so a date that an earlier case accepted does not
    // affect the next one.
    win->SetValue(1, "15122025");
    date->Focus();
    Pump();
    typeOver(c.typed);
    leave(c.how);
    EXPECT_EQ(date->GetFmtStr(), c.shown);
    if (c.accepted) {
      EXPECT_TRUE(messages().empty());
      EXPECT_FALSE(date->IsFocused());
      EXPECT_EQ(committed, std::vector<std::string>{c.stored});
      continue;
    }
    EXPECT_EQ(messages(), refused);
    ASSERT_TRUE(date->IsFocused());
    EXPECT_EQ(EditOf(Active())->text().toStdString(), c.shown);
    EXPECT_TRUE(committed.empty());
    // Left again untouched: refused again.
    dialogs.boxes.clear();
    leave(c.how);
    EXPECT_EQ(messages(), refused);
    ASSERT_TRUE(date->IsFocused());
    EXPECT_TRUE(committed.empty());
    EXPECT_EQ(other->GetStr(), "31122035");
    EXPECT_EQ(amount->GetStr(), "77,00");
    // Corrected, the date is taken.
    typeOver("010226");
    leave(c.how);
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(date->IsFocused());
    EXPECT_EQ(date->GetFmtStr(), "01.02.2026");
    EXPECT_EQ(committed, std::vector<std::string>{"01022026"});
  }
}

// Another window taking the focus is no leave: an entry that is no date waits
// in the field, uncommitted and without a message, until the user leaves it.
TEST_F(CtrlTest, AnEntryThatIsNoDateWaitsUncommittedWhileAnotherWindowIsActive) {
  kor::ScopedFixedClock clock(2026, 12, 14);
  TKorEdit* date = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    date = w.AddEdit(1, 10, "15122025", "DD.MM.YYYY");
    w.AddEdit(2, 10, "31122035", "DD.MM.YYYY");
    w.EndBox();
  });
  date->Focus();
  Pump();
  Key(Qt::Key_End);
  for (int i = 0; i < 10; ++i) Key(Qt::Key_Backspace);
  TypeToFocused("25000");
  log.clear();
  // Activating another top-level window is not leaving the field, so no message box appears and
  // nothing is committed.
  QWidget elsewhere;
  elsewhere.show();
  QApplication::setActiveWindow(&elsewhere);
  Pump();
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_EQ(Count(kmChange, 1), 0);
  QApplication::setActiveWindow(&form);
  Pump();
  ASSERT_TRUE(date->IsFocused());
  EXPECT_EQ(date->GetFmtStr(), "25.00.0");
  // Only a real leave, here Tab, judges the waiting entry; it is refused, and the focus stays in
  // the date field.
  Key(Qt::Key_Tab);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "Dato er ikke korrekt");
  EXPECT_TRUE(date->IsFocused());
  EXPECT_EQ(Count(kmChange, 1), 0);
}

// ---- Light controls --------------------------------------------------------------

TEST_F(CtrlTest, ZeroShowsAnEmptyEdit) {
  TKorEdit* edit = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    edit = w.AddEdit(1, 10, "12", "N");
    w.EndBox();
  });
  // In a number field zero reads back as empty, both formatted and stored.
  edit->SetStr("0");
  EXPECT_EQ(edit->GetFmtStr(), "");
  EXPECT_EQ(edit->GetStr(), "");
}

TEST_F(CtrlTest, EditTextStandsTwoPixelsInFromItsAlignedEdge) {
  TKorEdit *left = nullptr, *right = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.SetFieldColumn(2, 0);
    left = w.AddEdit(1, 10, "H", "A");
    w.SetFieldColumn(40, 1);
    right = w.AddEdit(2, 10, "H", "A");
    w.EndBox();
  });
  // With the focus on the panel and no shared window attached, the render shows the fields' own
  // painting.
  panel->setFocus();
  panel->DetachActiveWindow();
  QImage image = Render();
  // The columns holding dark text pixels inside a field (its frame excluded).
  auto inkColumns = [&](TKorObject* o) {
    int first = -1, last = -1;
    for (int x = o->ClientLeft() + 1; x < o->ClientLeft() + o->Width - 1; ++x)
      for (int y = o->ClientTop() + 1; y < o->ClientTop() + o->Height - 1; ++y)
        if (qGray(image.pixel(x, y)) < 100) {
          if (first < 0) first = x;
          last = x;
        }
    return std::pair<int, int>{first, last};
  };
  QFontMetrics metrics(panel->PanelFont(), &image);
  // The left text ink starts at the 2-pixel inset plus the left bearing of H. The right ink ends 2
  // pixels in from the edge, one less for the inclusive last column, minus the right bearing.
  int bearing = metrics.leftBearing('H');
  auto [l1, l2] = inkColumns(left);
  EXPECT_NEAR(l1, left->ClientLeft() + 2 + bearing, 1);
  auto [r1, r2] = inkColumns(right);
  int rightEdge = right->ClientLeft() + right->Width - 2;
  EXPECT_NEAR(r2, rightEdge - 1 - metrics.rightBearing('H'), 1);
  // A positive first column shows that the right field has any ink at all.
  EXPECT_GT(r1, 0);
}

TEST_F(CtrlTest, ACheckShowsBothOptionsWithBoxesAndAClickOnTheRightHalfChoosesNei) {
  TKorCheck* check = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    check = w.AddCheck(3, 20, "1", "Ja [1]\\Nei [0]");
    w.EndBox();
  });
  panel->setFocus();
  panel->DetachActiveWindow();
  QImage image = Render();
  int cell = CheckBoxCellWidth();
  int left = check->ClientLeft(), top = check->ClientTop(), right = left + check->Width,
      bottom = top + check->Height;
  // The box cell is centred vertically in the field; the +1 puts y on the row where the painted
  // box starts.
  int y = top + (bottom - top - cell) / 2 + 1;
  // The strip holds each look of the box one cell wide. Look 1 is the chosen box and look 0 the
  // other, and only their interiors are compared.
  QImage strip = CheckBoxStrip().Pixmap().toImage().convertToFormat(QImage::Format_RGB32);
  auto matches = [&](int x, int look) {
    for (int dy = 1; dy < cell - 1; ++dy)
      for (int dx = 1; dx < cell - 1; ++dx)
        if (image.pixel(x + dx, y + dy) != strip.pixel(look * cell + dx, dy)) return false;
    return true;
  };
  // Where each look of the box stands, vertically centred in the field.
  auto find = [&](int look) {
    for (int x = left; x + cell <= right; ++x)
      if (matches(x, look)) return x;
    return -1;
  };
  int ja = find(1), nei = find(0);
  ASSERT_GT(ja, left + 4) << "the chosen box follows \"Ja\"";
  EXPECT_LT(ja, left + check->Width / 2);
  EXPECT_GT(nei, left + check->Width / 2) << "the other box precedes \"Nei\"";
  EXPECT_LT(nei + cell + 4, right - 3);
  // Text stands between the left edge and the first box, and after the second.
  auto ink = [&](int from, int to) {
    for (int x = from; x < to; ++x)
      for (int yy = top + 1; yy < bottom - 1; ++yy)
        if (qGray(image.pixel(x, yy)) < 100) return true;
    return false;
  };
  EXPECT_TRUE(ink(left + 3, ja));
  EXPECT_TRUE(ink(nei + cell, right - 2));
  EXPECT_FALSE(ink(ja + cell + 1, nei - 1));
  log.clear();
  // A click near the right end picks Nei. Selected becomes 2 and the value "0", with one kmChange
  // and one kmAction.
  Click(check, check->Width - 10, 8);
  Settle();
  EXPECT_EQ(check->Selected(), 2);
  EXPECT_EQ(check->GetStr(), "0");
  EXPECT_EQ(Count(kmChange, 3), 1);
  EXPECT_EQ(Count(kmAction, 3), 1);
}

TEST_F(CtrlTest, AButtonThatTakesNoFocusShowsItsPressedLookThenActs) {
  TKorEdit* edit = nullptr;
  TKorButton* button = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    edit = w.AddEdit(1, 10, "", "A");
    w.EndBox();
    button = TKorButton::Create(w.Page(), 9, 2, 5, 10, "Beregn", "", false, false);
  });
  edit->Focus();
  Pump();
  log.clear();
  Click(button, 10, 8);
  // The pressed look shows before the action, which comes only after the event loop settles; the
  // focus stays in the edit.
  EXPECT_TRUE(button->Pressed);
  EXPECT_EQ(Count(kmAction, 9), 0);
  Settle();
  EXPECT_FALSE(button->Pressed);
  EXPECT_EQ(Count(kmAction, 9), 1);
  EXPECT_TRUE(edit->IsFocused());
  EXPECT_EQ(panel->FocusedObject(), edit);
}

TEST_F(CtrlTest, AltAndTheHotKeyLetterPressTheButtonWhateverItsCase) {
  for (const char* caption : {"&Lagre", "&lagre"}) {
    TKorEdit* edit = nullptr;
    TKorWin* win = Window([&](TKorWin& w) {
      w.BeginBox(0, 0, 0, 0, "");
      edit = w.AddEdit(1, 10, "", "A");
      w.EndBox();
      TKorButton::Create(w.Page(), 8, 2, 5, 10, caption);
    });
    edit->Focus();
    Pump();
    log.clear();
    // The hot key is the letter after the ampersand, matched whatever its case, so Alt+L presses
    // the button in both captions.
    Key(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(Count(kmAction, 8), 1) << caption;
    win->SetVisible(false);
  }
}

TEST_F(CtrlTest, DownInAMemoMovesTheCaretUntilTheLastLineThenTheFieldBelow) {
  TKorWinMemo* memo = nullptr;
  TKorEdit* below = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    memo = w.AddMemo(6, 30, 3, "linje en\nlinje to", 200);
    w.NextRow();
    below = w.AddEdit(7, 10, "", "A");
    w.EndBox();
  });
  TKorObject* owner = panel->VisiblePages().front()->FindObject(6);
  ASSERT_NE(owner, nullptr);
  owner->Focus();
  Pump();
  ASSERT_TRUE(memo->hasFocus());
  memo->moveCursor(QTextCursor::Start);
  // The first Down moves the caret to the memo's second line, which is block 1. Only a Down on the
  // last line moves on to the field below.
  Key(Qt::Key_Down);
  EXPECT_TRUE(memo->hasFocus());
  EXPECT_EQ(memo->textCursor().blockNumber(), 1);
  Key(Qt::Key_Down);
  EXPECT_TRUE(below->IsFocused());
  EXPECT_EQ(panel->FocusedObject(), below);
}

// ---- Faults mended -----------------------------------------------------------------

TEST_F(CtrlTest, ASharedWindowForgetsAFieldThatARebuildDestroyed) {
  TKorCheck* check = nullptr;
  TKorWin* win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    check = w.AddCheck(2, 16, "1", "Ja [1]\\Nei [0]");
    w.AddEdit(1, 10, "", "A");
    w.EndBox();
  });
  TKorObject* edit = win->Page()->FindObject(1);
  edit->Focus();
  Pump();
  auto* editWindow = Active();
  check->Focus();
  Pump();
  // After the focus moves to the check, the edit window still records the edit it served last.
  ASSERT_EQ(editWindow->Served(), edit);
  win->PostRebuild();
  Pump();
  // The rebuilt page's first field is a check: the edit window stays unused.
  ASSERT_TRUE(check->IsFocused() || panel->FocusedObject() != nullptr);
  // The rebuild destroys that edit, so the shared window must drop its pointer rather than keep
  // one that now dangles.
  EXPECT_EQ(editWindow->Served(), nullptr);
  editWindow->Repaint(false);  // ASan reports a use of the old field here
  Pump();
}

TEST_F(CtrlTest, AHostedGridGetsItsOwnHandlersBackWhenItsFieldGoes) {
  auto* grid = new TKorGrid(&form);
  int ownChanges = 0;
  grid->OnChange = [&](int, int) { ++ownChanges; };
  TKorWin* win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.AddChildWindow(4, 30, 4, grid);
    w.NextRow();
    w.EndBox();
  });
  // While the grid is hosted, its change reaches its own handler and marks the hosting field
  // modified, but sends no kmChange.
  grid->OnChange(1, 1);
  EXPECT_EQ(ownChanges, 1);
  EXPECT_EQ(Count(kmChange, 4), 0);
  EXPECT_EQ(win->Page()->FindObject(4)->IsModified(), true);
  // Clearing the panel must give the grid its own handlers back: a later change counts only for
  // the grid, and a key must not reach the gone field.
  panel->Clear();
  grid->OnChange(1, 1);
  EXPECT_EQ(ownChanges, 2);
  QTest::keyClick(grid, Qt::Key_A);
  delete grid;
}

// A record grid on a panel takes Tab from cell to cell, as it does on any
// form; only from its last cell does Tab go on to the next field.
TEST_F(CtrlTest, TabWalksTheCellsOfAGridOnThePanelAndLeavesItFromTheLastCell) {
  auto* grid = new TKorGrid(&form);
  grid->SetColCount(3);
  grid->SetRowCount(3);
  // Only columns 1 and 2 have edit masks, so Tab walks (1,1), (2,1), (1,2) and (2,2), row by row.
  grid->SetMaskList({"", "E;10;A", "E;10;A"});
  grid->Loaded();
  TKorEdit *before = nullptr, *after = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    before = w.AddEdit(1, 10, "", "A");
    w.AddChildWindow(4, 30, 4, grid);
    w.NextRow();
    after = w.AddEdit(5, 10, "", "A");
    w.EndBox();
  });
  before->Focus();
  Pump();
  Key(Qt::Key_Tab);
  ASSERT_TRUE(grid->hasFocus());
  EXPECT_EQ(panel->FocusedObject()->GetId(), 4);
  grid->FocusCell(1, 1);
  const std::pair<int, int> walk[] = {{2, 1}, {1, 2}, {2, 2}};
  for (auto [col, row] : walk) {
    Key(Qt::Key_Tab);
    ASSERT_TRUE(grid->hasFocus()) << col << "," << row;
    EXPECT_EQ(grid->Col(), col);
    EXPECT_EQ(grid->Row(), row);
  }
  TypeToFocused("x");
  ASSERT_TRUE(grid->CellEditor() && grid->CellEditor()->hasFocus());
  // Tab from the last cell stores the cell editor's "x" and only then leaves the grid for the next
  // field.
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->GetCell(2, 2), "x");
  EXPECT_TRUE(after->IsFocused());
  EXPECT_EQ(panel->FocusedObject(), after);
}

TEST_F(CtrlTest, LoweringAFocusedHostedFieldMovesTheFocusOn) {
  TKorEdit* edit = nullptr;
  TKorWinMemo* memo = nullptr;
  TKorWin* win = Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    memo = w.AddMemo(6, 30, 2, "notat", 100);
    w.NextRow();
    edit = w.AddEdit(7, 10, "", "A");
    w.EndBox();
  });
  win->Page()->FindObject(6)->Focus();
  Pump();
  ASSERT_TRUE(memo->hasFocus());
  // Skipping the focused memo must move the focus to the next field without any message box.
  win->SetObjectState(6, osSkipped);
  Pump();
  EXPECT_TRUE(dialogs.boxes.empty());
  EXPECT_TRUE(edit->IsFocused());
}

TEST_F(CtrlTest, TabMovesBetweenFieldsAndLeavesThePanelAtItsEnds) {
  TKorEdit *first = nullptr, *last = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    first = w.AddEdit(1, 10, "", "A");
    w.AddCombo(2, 12, "INSK", "Bank [INSK]\\Fond [AKSJE]");
    last = w.AddEdit(3, 10, "", "A");
    w.EndBox();
  });
  auto* button = new QPushButton("OK", &form);
  button->setGeometry(10, 270, 60, 24);
  button->show();
  first->Focus();
  Pump();
  Key(Qt::Key_Tab);
  EXPECT_EQ(panel->FocusedObject()->GetId(), 2);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(last->IsFocused());
  // Tab from the last field leaves the panel for the button outside it; Shift+Tab from the first
  // field leaves the panel the other way.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(button->hasFocus());
  EXPECT_FALSE(last->IsFocused());
  first->Focus();
  Pump();
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_FALSE(first->IsFocused());
  EXPECT_FALSE(panel->viewport()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(CtrlTest, AFocusableButtonActsOnAClickAndOnEnterOrSpace) {
  TKorButton* button = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.AddEdit(1, 10, "", "A");
    w.EndBox();
    button = TKorButton::Create(w.Page(), 9, 2, 5, 10, "Beregn");
  });
  log.clear();
  Click(button, 10, 8);
  EXPECT_TRUE(button->IsFocused());
  EXPECT_TRUE(button->Pressed);
  Settle();
  EXPECT_FALSE(button->Pressed);
  EXPECT_EQ(Count(kmAction, 9), 1);
  // Space and Enter each act once more, 3 actions in all, and the form stays visible, so Enter on
  // a focused button does not close it.
  Key(Qt::Key_Space);
  Key(Qt::Key_Return);
  EXPECT_EQ(Count(kmAction, 9), 3);
  EXPECT_TRUE(form.isVisible());
}

TEST_F(CtrlTest, AHostedEditReportsItsKeysAndCommitsWhenLeft) {
  auto* line = new QLineEdit(&form);
  TKorEdit* below = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 0, "");
    w.AddChildWindow(4, 20, 1, line);
    w.NextRow();
    below = w.AddEdit(5, 10, "", "A");
    w.EndBox();
  });
  TKorObject* owner = panel->VisiblePages().front()->FindObject(4);
  // A hosted line edit counts as an editable field of the panel.
  EXPECT_EQ(owner->State, osEditable);
  owner->Focus();
  Pump();
  ASSERT_TRUE(line->hasFocus());
  log.clear();
  Key(Qt::Key_K);
  EXPECT_EQ(owner->GetStr(), "k");
  // K is reported twice, as the key and as the character, and neither counts as an action; leaving
  // the edit commits "k" with kmChange.
  EXPECT_EQ(Count(kmKey, 4), 2);  // the key, then the character
  EXPECT_EQ(Count(kmAction, 4), 0);
  below->Focus();
  Pump();
  EXPECT_EQ(Of(4), (std::vector<Logged>{{kmKey, 4}, {kmKey, 4}, {kmChange, 4}}));
}

// Enter and Escape close a pop-up form at the key; the close query is asked
// once, also when a window refuses the close and tells the user why.
TEST_F(CtrlTest, EnterOrEscapeInAFieldOfAPopupFormAsksTheCloseQueryOnce) {
  QWidget other;
  SetMainForm(&other);
  struct Case {
    const char* what;
    Qt::Key key;
    bool refuse;
    int result;
  };
  for (const Case& c : {Case{"Enter", Qt::Key_Return, false, mrOk}, Case{"Escape", Qt::Key_Escape, false, mrCancel},
                        Case{"Enter, refused", Qt::Key_Return, true, mrNone},
                        Case{"Escape, refused", Qt::Key_Escape, true, mrNone}}) {
    SCOPED_TRACE(c.what);
    dialogs.boxes.clear();
    std::unique_ptr<TKorWin> win;  // outlives the form, whose panel tells it it is done
    // Flags 2 shows only the footer. The form is placed at column 2, row 2 and is 60 cells wide
    // and 12 rows high.
    TfoPopUp popup(&form, "Velg", 2, 2, 60, 12, 2);
    popup.show();
    QApplication::setActiveWindow(&popup);
    Pump();
    int queries = 0;
    TKorEdit* edit = FocusedNumberField(popup.pnKorWin, win, [&](TKorMsg& m) {
      if (m.Kind != kmCloseQuery) return;
      ++queries;
      // A refusing window shows its own message and marks the query not handled. The form then
      // stays open with mrNone, and the query is still asked only once.
      if (c.refuse) {
        ShowErrorMessage("", "Bel\xF8pet mangler");
        m.Handled = false;
      }
    });
    ASSERT_TRUE(edit && edit->IsFocused());
    QTest::keyClick(QApplication::focusWidget(), c.key);
    Pump();
    EXPECT_EQ(popup.result(), c.result);
    EXPECT_EQ(popup.isVisible(), c.refuse);
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(dialogs.boxes.size(), c.refuse ? 1u : 0u);
    // The handler captures the loop's case and counter, so it is cleared before these go out of
    // scope.
    win->OnMsg = nullptr;
  }
}

TEST_F(CtrlTest, TheWindowOfTheFocusedFieldFollowsItWhenThePanelScrolls) {
  TKorEdit* far = nullptr;
  Window([&](TKorWin& w) {
    w.BeginBox(0, 0, 0, 30, "");
    // 25 fields in a 30-row box reach beyond the panel, so focusing the last one scrolls the
    // panel.
    for (int i = 1; i <= 25; ++i) far = w.AddEdit(i, 10, std::to_string(i), "N");
    w.EndBox();
  });
  far->Focus();
  Pump();
  QWidget* window = ActiveWidget();
  ASSERT_NE(window, nullptr);
  EXPECT_GT(panel->ScrollPosition(), 0);
  // The shared window stands 2 pixels right of and 1 pixel below the field's top-left corner, and
  // it keeps that place after a 3-row scroll.
  EXPECT_EQ(window->geometry().topLeft(), QPoint(far->ClientLeft() + 2, far->ClientTop() + 1));
  panel->ScrollTo(panel->ScrollPosition() - 3 * panel->RowHeight());
  Pump();
  EXPECT_EQ(window->geometry().topLeft(), QPoint(far->ClientLeft() + 2, far->ClientTop() + 1));
}

TEST_F(CtrlTest, BoundFieldsWriteTheirVariableOnEveryChangeAndReadItBack) {
  std::int32_t years = 10;
  bool tax = true;
  TKorEdit* edit = nullptr;
  TKorCheck* check = nullptr;
  Window([&](TKorWin& w) {
    edit = TKorREdit::Create(w.Page(), 1, 2, 1, 8, "", "N", {&years, kor::dkInteger});
    check = TKorCheck::Create(w.Page(), 2, 2, 2, 16, "", "Ja [1]\\Nei [0]", {&tax, kor::dkBoolean});
  });
  EXPECT_EQ(edit->GetStr(), "10");
  EXPECT_EQ(check->Selected(), 1);
  edit->Focus();
  Pump();
  Key(Qt::Key_End);
  Key(Qt::Key_5);
  // End then 5 after "10" gives 105, which is written to the bound variable as soon as it is
  // typed.
  EXPECT_EQ(years, 105);
  check->Focus();
  Pump();
  Key(Qt::Key_N);
  EXPECT_FALSE(tax);
  years = 42;
  tax = true;
  // LoadBoundValue reads the variables back, so 42 and true replace what the fields showed.
  edit->LoadBoundValue();
  check->LoadBoundValue();
  EXPECT_EQ(edit->GetStr(), "42");
  EXPECT_EQ(check->Selected(), 1);
}
