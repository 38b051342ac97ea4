/*
 * Tests the edit controls in two layers. The free functions are tested without any window:
 * building a number mask, reading a date format from a mask, classifying date masks and completing
 * time entries. The controls themselves are placed on a shown, active form so that focus changes
 * run as they would for a user. The shared change timer is driven by hand through Tick, so change
 * counts do not depend on waiting. RecordingDialogs gathers the message boxes a test raises, so
 * tests can assert their count, caption, text and icon.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "library/dates/Clock.h"
#include "screen/controls/FastEdit.h"
#include "library/text/KorCheckDigits.h"
#include "screen/forms/KorForm.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "library/text/Win1252.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

// Converts the widget's UTF-8 text to Windows-1252 bytes, so expectations are single-byte strings
// like the ones GetStr returns.
std::string Shown(const QLineEdit& edit) { return kor::Utf8ToWin1252(edit.text().toStdString()); }

// A shown, active form holding a few controls, so focus moves as for a user.
struct Form {
  TKorForm form;
  // Showing the form and making it the active window first lets later setFocus calls take effect;
  // processEvents delivers the show and activation events before any test step.
  Form() {
    form.resize(400, 200);
    form.show();
    QApplication::setActiveWindow(&form);
    QApplication::processEvents();
  }
  template <class C>
  C* Add(int row) {
    auto* control = new C(&form);
    control->setGeometry(10, 10 + 30 * row, 200, 24);
    control->show();
    return control;
  }
  // Processing events after setFocus lets the previous control's focus-out handling, such as exit
  // checks and flushing a pending delayed change, finish before the test asserts.
  static void Focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
};

}  // namespace

// ---- Window-free rules -------------------------------------------------------------

TEST(NumEditMask, BuiltFromTheProperties) {
  // Each case edits default options and names the expected mask. The defaults give "T0", and
  // turning off grouping switches the letter to "N". A sign rule appends "-" or "--", and a hidden
  // zero adds "H0". Factor and postfix follow after semicolons, a factor of 0 is left out and a
  // fractional factor is written with a decimal comma. Twelve decimals are capped at 9.
  struct Case {
    std::function<void(TNumEditOptions&)> set;
    const char* mask;
  } cases[] = {
      {[](TNumEditOptions&) {}, "T0"},
      {[](TNumEditOptions& o) { o.fmt1000 = false; o.decimals = 2; }, "N2"},
      {[](TNumEditOptions& o) { o.allowNegative = true; }, "T0-"},
      {[](TNumEditOptions& o) { o.allowNegative = true; o.allowPositive = false; }, "T0--"},
      {[](TNumEditOptions& o) { o.showNull = false; }, "T0H0"},
      {[](TNumEditOptions& o) { o.decimals = 1; o.factor = 100; o.postfix = "%"; }, "T1;100;%"},
      {[](TNumEditOptions& o) { o.factor = 0; }, "T0"},
      {[](TNumEditOptions& o) { o.factor = 0.001; }, "T0;0,001"},
      {[](TNumEditOptions& o) { o.postfix = "kr"; }, "T0;kr"},
      {[](TNumEditOptions& o) { o.decimals = 12; }, "T9"},
  };
  for (const Case& c : cases) {
    // A fresh options object per case keeps one case's settings from carrying into the next.
    TNumEditOptions options;
    c.set(options);
    EXPECT_EQ(BuildNumEditMask(options), c.mask);
  }
}

TEST(MalEditRules, DateFormatOfMask) {
  // Letter masks pass through unchanged. Digit-place masks are read by their group widths, so
  // 2-2-2 gives DD.MM.YY, 2-2-4 gives DD.MM.YYYY and 4-2-2 gives YYYY.MM.DD. "##-##-####" and "A"
  // are refused.
  struct Case {
    const char* mask;
    bool ok;
    const char* format;
  } cases[] = {
      {"DD.MM.YYYY", true, "DD.MM.YYYY"}, {"YY-MM-DD", true, "YY-MM-DD"},  {"##.##.##", true, "DD.MM.YY"},
      {"##.##.####", true, "DD.MM.YYYY"}, {"####.##.##", true, "YYYY.MM.DD"}, {"##-##-####", false, "kept"},
      {"A", false, "kept"},
  };
  for (const Case& c : cases) {
    // Preset so that a refused mask can be seen to leave the output argument untouched.
    std::string format = "kept";
    EXPECT_EQ(DateFormatOfMask(c.mask, format), c.ok) << c.mask;
    EXPECT_EQ(format, c.format) << c.mask;
  }
}

// Only a mask of the date letters makes a field a date field: times, digit
// places and character sets are not read as dates.
TEST(MalEditRules, IsDateMask) {
  for (const char* mask : {"DD.MM.YYYY", "DD.MM.YY", "MM.YYYY", "YYYY.MM.DD", "DDMMYY"})
    EXPECT_TRUE(IsDateMask(mask)) << mask;
  // The empty mask is refused, and so is a date followed by a time.
  for (const char* mask : {"", "A", "T2", "hh:mm", "##.##.####", "DD.MM.YYYY hh:mm", "{ABC}###", "__.__"})
    EXPECT_FALSE(IsDateMask(mask)) << mask;
}

TEST(MalEditRules, TimeEntriesAreCompletedByTheMask) {
  // Missing parts are padded: a lone hour digit gets a leading zero, a lone minute digit a
  // trailing zero ("12:3" becomes "12:30:00"), and absent groups become "00". An hour of 25 or a
  // minute of 60 returns false, but the text is still completed. A one-place mask keeps the entry
  // as it is.
  struct Case {
    const char* entry;
    const char* mask;
    bool ok;
    const char* completed;
  } cases[] = {
      {"9", "##:##:##", true, "09:00:00"},   {"12:3", "##:##:##", true, "12:30:00"},
      {"23:59:59", "##:##:##", true, "23:59:59"}, {"7", "##:##", true, "07:00"},
      {"25", "##:##:##", false, "25:00:00"}, {"12:60", "##:##", false, "12:60"},
      {"5", "#", true, "5"},
  };
  for (const Case& c : cases) {
    std::string text = c.entry;
    EXPECT_EQ(CompleteTimeEntry(text, c.mask), c.ok) << c.entry;
    EXPECT_EQ(text, c.completed) << c.entry;
  }
}

// ---- Number edit -------------------------------------------------------------------

TEST(NumEdit, ShowsStoredValuesByItsProperties) {
  // Stored strings use a decimal comma and no grouping. The shown text adds dot grouping by
  // default ("1234" shows as "1.234") and fixed decimals. It also applies the factor, so 0,25
  // times 100 shows 25, and puts the postfix after a space. Zero shows as empty when ShowNull is
  // off.
  struct Case {
    std::function<void(TNumEdit&)> setup;
    const char* stored;
    const char* shown;
  } cases[] = {
      {[](TNumEdit&) {}, "1234", "1.234"},
      {[](TNumEdit& e) { e.SetFmt1000(false); e.SetDecimals(2); }, "1234", "1234,00"},
      {[](TNumEdit& e) { e.SetFactor(100); e.SetPostfix("%"); }, "0,25", "25 %"},
      {[](TNumEdit& e) { e.SetShowNull(false); }, "0", ""},
      {[](TNumEdit& e) { e.SetAllowNegative(true); }, "-1234567", "-1.234.567"},
  };
  for (const Case& c : cases) {
    TNumEdit edit;
    c.setup(edit);
    edit.SetStr(c.stored);
    // The failure message prints the mask that each case's setup produced.
    EXPECT_EQ(Shown(edit), c.shown) << c.stored << " with " << edit.GetMask();
  }
}

// Turning off one sign turns the other on, so the mask never forbids both. Refusing positives
// forces "T0--"; then refusing negatives restores positives and plain "T0".
TEST(NumEdit, OneSignIsAlwaysAllowed) {
  TNumEdit edit;
  EXPECT_EQ(edit.GetMask(), "T0");
  edit.SetAllowPositive(false);
  EXPECT_TRUE(edit.AllowNegative());
  EXPECT_EQ(edit.GetMask(), "T0--");
  edit.SetAllowNegative(false);
  EXPECT_TRUE(edit.AllowPositive());
  EXPECT_FALSE(edit.AllowNegative());
  EXPECT_EQ(edit.GetMask(), "T0");
}

// With only negatives allowed, a typed "5" is shown and stored as "-5" at once. The bound int32
// follows each keystroke, so after "000" it holds -5000 while the text shows grouping. Each of the
// four keystrokes fires OnChange.
TEST(NumEdit, TypedNumberFollowsTheMaskAndTheBoundVariable) {
  Form f;
  auto* edit = f.Add<TNumEdit>(0);
  edit->SetAllowPositive(false);
  int32_t bound = 0;
  edit->Bind(&bound, kor::dkInteger);
  int changes = 0;
  edit->OnChange = [&](TFastEdit&) { ++changes; };
  Form::Focus(edit);
  QTest::keyClicks(edit, "5");
  EXPECT_EQ(Shown(*edit), "-5");
  EXPECT_EQ(edit->GetStr(), "-5");
  EXPECT_EQ(bound, -5);
  QTest::keyClicks(edit, "000");
  EXPECT_EQ(Shown(*edit), "-5.000");
  EXPECT_EQ(bound, -5000);
  EXPECT_GE(changes, 4);
}

// ---- Delayed change ------------------------------------------------------------------

TEST(ChangeDelay, FiresOnceOnTheThirdTickOrAtOnceOnLeaving) {
  // One shared timer follows the focused edit. Focus makes the edit the timer's control and typing
  // activates the timer. The third Tick after the last keystroke fires OnChange once and
  // deactivates the timer. Moving focus flushes the change still pending in the edit being left
  // and hands the timer to the new edit, which has typed nothing and so gets no change.
  Form f;
  auto* delayed = f.Add<TAlfaEdit>(0);
  auto* other = f.Add<TAlfaEdit>(1);
  delayed->SetChangeDelay(true);
  other->SetChangeDelay(true);
  int delayedChanges = 0, otherChanges = 0;
  delayed->OnChange = [&](TFastEdit&) { ++delayedChanges; };
  other->OnChange = [&](TFastEdit&) { ++otherChanges; };
  // Tick is called directly instead of waiting for a real interval, so the counts do not depend on
  // timing.
  TChangeEventTimer& timer = TChangeEventTimer::Instance();

  Form::Focus(delayed);
  EXPECT_EQ(timer.Control(), delayed);
  QTest::keyClicks(delayed, "abc");
  EXPECT_TRUE(timer.Active());
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(delayedChanges, 0);
  timer.Tick();
  EXPECT_EQ(delayedChanges, 1);
  EXPECT_FALSE(timer.Active());
  timer.Tick();
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(delayedChanges, 1);

  // A keystroke starts the count again.
  QTest::keyClicks(delayed, "d");
  timer.Tick();
  timer.Tick();
  // This keystroke falls after two ticks and restarts the count, so the two ticks that follow are
  // not enough to fire.
  QTest::keyClicks(delayed, "e");
  timer.Tick();
  timer.Tick();
  EXPECT_EQ(delayedChanges, 1);

  // Leaving fires the pending change at once, and only for its own edit.
  Form::Focus(other);
  EXPECT_EQ(delayedChanges, 2);
  EXPECT_EQ(timer.Control(), other);
  // Six ticks, twice the delay, show that the flushed change does not fire again.
  for (int i = 0; i < 6; ++i) timer.Tick();
  EXPECT_EQ(delayedChanges, 2);
  EXPECT_EQ(otherChanges, 0);
  EXPECT_EQ(delayed->GetStr(), "abcde");
}

// Deleting the timed edit must clear the timer's control, so later ticks have no edit to fire
// into.
TEST(ChangeDelay, AnEditDestroyedWhileTypingIsNoLongerTimed) {
  Form f;
  auto* edit = f.Add<TAlfaEdit>(0);
  edit->SetChangeDelay(true);
  int changes = 0;
  edit->OnChange = [&](TFastEdit&) { ++changes; };
  Form::Focus(edit);
  QTest::keyClicks(edit, "x");
  TChangeEventTimer& timer = TChangeEventTimer::Instance();
  ASSERT_EQ(timer.Control(), edit);
  delete edit;
  EXPECT_EQ(timer.Control(), nullptr);
  for (int i = 0; i < 3; ++i) timer.Tick();  // nothing to fire into
  EXPECT_EQ(changes, 0);
}

// ---- Fixed-mask edit -------------------------------------------------------------------

TEST(MalEdit, DateAndTimeEntriesAreCompletedOnLeaving) {
  kor::ScopedFixedClock clock(2026, 6, 15);
  RecordingDialogs dialogs;
  Form f;
  auto* date = f.Add<TMalEdit>(0);
  auto* time = f.Add<TMalEdit>(1);
  auto* next = f.Add<TAlfaEdit>(2);
  date->SetMaskKind(mkDate);
  time->SetMaskKind(mkTime);
  // Choosing the date kind sets the template to the four-digit-year date mask.
  EXPECT_EQ(date->Mal(), "DD.MM.YYYY");

  Form::Focus(date);
  QTest::keyClicks(date, "1.2.25");
  Form::Focus(time);
  // The date is completed when focus leaves it: "1.2.25" gets padded day and month and a
  // four-digit year.
  EXPECT_EQ(Shown(*date), "01.02.2025");
  QTest::keyClicks(time, "9");
  Form::Focus(next);
  EXPECT_EQ(Shown(*time), "09:00:00");
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST(MalEdit, AFaultyEntryGivesOneMessageAndKeepsTheFocus) {
  kor::ScopedFixedClock clock(2026, 6, 15);
  // For each kind, an invalid entry must raise exactly one box when the user leaves and must keep
  // the focus in the edit. The invalid entries are an impossible day, an unreadable date, hour 25,
  // and numbers that fail the check digits. Date and time faults use the error icon; person and
  // account numbers use the warning icon.
  struct Case {
    TMaskEditKind kind;
    const char* typed;
    const char* caption;
    const char* text;
    TBoxIcon icon;
  } cases[] = {
      {mkDate, "31.2.2025", "Feil", "Dato er ikke korrekt", biError},
      {mkDate, "25000", "Feil", "Dato er ikke korrekt", biError},
      {mkTime, "25", "Feil", "Klokkeslett er ikke korrekt", biError},
      {mkPersNr, "01010112345", "Feil", "Personnummer er ikke korrekt", biWarning},
      {mkAccount, "12345678901", "Feil", "Kontonummer ikke korrekt", biWarning},
  };
  // These guard the premise: if the check-digit functions accepted these numbers, the person and
  // account cases would prove nothing.
  ASSERT_FALSE(kor::IsValidPersonalNumber("01010112345"));
  ASSERT_FALSE(kor::IsValidAccountNumber("12345678901"));
  for (const Case& c : cases) {
    // A fresh recorder and form per case keep the box count to one case's messages.
    RecordingDialogs dialogs;
    Form f;
    auto* edit = f.Add<TMalEdit>(0);
    auto* next = f.Add<TAlfaEdit>(1);
    edit->SetMaskKind(c.kind);
    Form::Focus(edit);
    QTest::keyClicks(edit, c.typed);
    // The user clicks into the other field.
    QTest::mouseClick(next, Qt::LeftButton);
    // Both the click and the explicit focus change move the focus away, yet only one message may
    // result.
    Form::Focus(next);
    QApplication::processEvents();
    ASSERT_EQ(dialogs.boxes.size(), 1u) << c.text;
    EXPECT_EQ(dialogs.boxes[0].caption, c.caption);
    EXPECT_EQ(dialogs.boxes[0].text, c.text);
    EXPECT_EQ(dialogs.boxes[0].icon, c.icon);
    EXPECT_TRUE(edit->hasFocus()) << c.text;
  }
}

// ExitCheck passes an empty field. A six-digit date-only entry fails until SetPersNrAcceptDate
// allows it. With the default check off, an eleven-digit number passes unchecked. The single
// failing call is the one recorded box.
TEST(MalEdit, ChecksLetValidOrEmptyEntriesPass) {
  RecordingDialogs dialogs;
  TMalEdit persNr;
  persNr.SetMaskKind(mkPersNr);
  EXPECT_TRUE(persNr.ExitCheck());  // empty
  persNr.SetStr("010180");
  EXPECT_FALSE(persNr.ExitCheck());
  persNr.SetPersNrAcceptDate(true);
  EXPECT_TRUE(persNr.ExitCheck());
  persNr.SetStr("01018012345");
  persNr.SetDefaultCheck(false);
  EXPECT_TRUE(persNr.ExitCheck());
  EXPECT_EQ(dialogs.boxes.size(), 1u);
}

// With the default check off, an impossible date does not block leaving: ExitCheck returns true,
// the text is emptied and no box appears.
TEST(MalEdit, WithoutTheDefaultCheckABadDateIsClearedSilently) {
  kor::ScopedFixedClock clock(2026, 6, 15);
  RecordingDialogs dialogs;
  TMalEdit edit;
  edit.SetMaskKind(mkDate);
  edit.SetDefaultCheck(false);
  edit.SetFmtStr("31.02.2025");
  EXPECT_TRUE(edit.ExitCheck());
  EXPECT_EQ(edit.GetFmtStr(), "");
  EXPECT_TRUE(dialogs.boxes.empty());
}

// InsertText does nothing while the edit lacks focus. With focus, it inserts at the caret and
// moves the caret past the inserted text, here from 1 to 2.
TEST(FastEdit, InsertTextGoesToTheCaretOfAFocusedEdit) {
  Form f;
  auto* edit = f.Add<TAlfaEdit>(0);
  edit->SetStr("Hei");
  edit->InsertText("x");  // no focus, no caret
  EXPECT_EQ(edit->GetStr(), "Hei");
  Form::Focus(edit);
  edit->setCursorPosition(1);
  edit->InsertText("\xE5");
  EXPECT_EQ(edit->GetStr(), "H\xE5" "ei");
  EXPECT_EQ(edit->cursorPosition(), 2);
}

// In the "__.__.__" template, Tab moves the caret forward from 1 to 3, then from 3 to 5, while the
// edit keeps the focus. Only the next Tab leaves for the following control.
TEST(MalEdit, TabMovesThroughTemplateGroupsBeforeLeavingTheEdit) {
  Form f;
  auto* edit = f.Add<TMalEdit>(0);
  auto* next = f.Add<TAlfaEdit>(1);
  edit->SetMal("__.__.__");
  Form::Focus(edit);
  edit->setCursorPosition(0);
  QTest::keyClicks(edit, "12");
  edit->setCursorPosition(1);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->cursorPosition(), 3);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(edit->cursorPosition(), 5);
  // From the last group the Tab goes on to the next control.
  QTest::keyClick(edit, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(next->hasFocus());
}

// For a date edit, a dotted digit template yields DD.MM.YY. A dashed one is refused with an error
// box, and the earlier format stays, as DateFormatOfMask keeps its output when it refuses.
TEST(MalEdit, AnUnknownDateMaskIsRefusedAndTheFormatKept) {
  RecordingDialogs dialogs;
  TMalEdit edit;
  edit.SetMaskKind(mkDate);
  edit.SetMal("##.##.##");
  EXPECT_EQ(edit.DateFormat(), "DD.MM.YY");
  edit.SetMal("##-##-##");
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "Ulovlig datoformat");
  EXPECT_EQ(dialogs.boxes[0].caption, "Feil!");
  EXPECT_EQ(edit.DateFormat(), "DD.MM.YY");
}

// ---- Choice box and check box ------------------------------------------------------------

TEST(ChoiceBox, SettingTheChoiceFiresOnlyWhenTheSelectionMoved) {
  // Items carry their stored value in brackets, so "Nei[0]" shows Nei and stores 0. SetChoice
  // matches a row by value or by shown text. OnChange and the bound variable update only when the
  // row actually changes, so "Nei" after "0" fires nothing.
  TChoiceBox box;
  box.SetChoiceItems({"Ja[1]", "Nei[0]", "Kanskje[2]"});
  int32_t bound = -1;
  box.Bind(&bound, kor::dkInteger);
  int changes = 0;
  box.OnChange = [&](TChoiceBox&) { ++changes; };
  EXPECT_EQ(box.Choice(), "");
  box.SetChoice("0");
  EXPECT_EQ(box.Choice(), "0");
  EXPECT_EQ(box.currentText().toStdString(), "Nei");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(bound, 0);
  box.SetChoice("Nei");
  EXPECT_EQ(changes, 1);
  box.SetChoice("Kanskje");
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(bound, 2);
  // A new list keeps the selected row when it still exists.
  box.SetChoiceItems({"Kanskje[2]", "Ja[1]"});
  // Replacing the list fires nothing while the chosen value is still present.
  EXPECT_EQ(box.Choice(), "2");
  EXPECT_EQ(changes, 2);
}

// With CanDelete off, Delete and Backspace leave the choice alone. With it on, Delete empties the
// selection (index -1) and fires once. Turning CanDelete off again makes the empty box take the
// first row, here value 1.
TEST(ChoiceBox, DeleteClearsTheSelectionOnlyWhenAllowed) {
  Form f;
  auto* box = f.Add<TChoiceBox>(0);
  box->SetChoiceItems({"Ja[1]", "Nei[0]"});
  box->SetChoice("1");
  int changes = 0;
  box->OnChange = [&](TChoiceBox&) { ++changes; };
  Form::Focus(box);
  box->SetCanDelete(false);
  QTest::keyClick(box, Qt::Key_Delete);
  QTest::keyClick(box, Qt::Key_Backspace);
  EXPECT_EQ(box->Choice(), "1");
  EXPECT_EQ(changes, 0);
  box->SetCanDelete(true);
  QTest::keyClick(box, Qt::Key_Delete);
  EXPECT_EQ(box->currentIndex(), -1);
  EXPECT_EQ(changes, 1);
  // Without CanDelete an empty box takes the first row.
  box->SetCanDelete(false);
  EXPECT_EQ(box->Choice(), "1");
}

// With the delay on, a choice fires only on the third Tick, as with the edits. A choice still
// pending when focus moves is flushed at once.
TEST(ChoiceBox, DelayedChangeWaitsForTheTimer) {
  Form f;
  auto* box = f.Add<TChoiceBox>(0);
  auto* next = f.Add<TAlfaEdit>(1);
  box->SetChoiceItems({"Ja[1]", "Nei[0]"});
  box->SetChangeDelay(true);
  int changes = 0;
  box->OnChange = [&](TChoiceBox&) { ++changes; };
  Form::Focus(box);
  box->SetChoice("0");
  EXPECT_EQ(changes, 0);
  TChangeEventTimer& timer = TChangeEventTimer::Instance();
  for (int i = 0; i < 3; ++i) timer.Tick();
  EXPECT_EQ(changes, 1);
  box->SetChoice("1");
  Form::Focus(next);
  EXPECT_EQ(changes, 2);
}

// Each click toggles the state and writes it to the bound bool before OnClick runs, which the
// handler checks. TrueText and FalseText keep their default strings.
TEST(BoxCheck, AClickStoresTheStateInTheBoundVariable) {
  Form f;
  auto* box = f.Add<TBoxCheck>(0);
  bool bound = false;
  int clicks = 0;
  box->Bind(&bound);
  box->OnClick = [&](TBoxCheck&) {
    ++clicks;
    EXPECT_EQ(bound, box->Checked());
  };
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(bound);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 12));
  EXPECT_FALSE(bound);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(box->TrueText, "True");
  EXPECT_EQ(box->FalseText, "False");
}
