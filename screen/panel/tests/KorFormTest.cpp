/*
 * Exercises the form layer through its free functions and its popup and progress forms: scaling
 * and centring, first activation, placement on an owner, message and wait boxes, colour shading
 * and the popup's ways of closing. FakeDialogs registers itself as the dialog service for as long
 * as it lives, so the message and wait helpers reach it instead of showing real windows. The popup
 * tests attach a logging window to the popup's panel and read the messages it receives to check
 * their order. Activation, deferred closing and timers only take effect once the Qt event loop
 * runs.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <functional>
#include <vector>

#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/PopUpForm.h"
#include "testsupport/qt/PanelTestObjects.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

// Records message boxes and wait-window calls instead of showing anything. The constructor
// installs the instance and the destructor clears the service to nullptr, so create it before
// calling the helpers it should observe, and keep only one alive at a time.
struct FakeDialogs : DialogService {
  struct Box {
    std::string caption, text;
    TBoxType type;
    TBoxIcon icon;
  };
  std::vector<Box> boxes;
  // Every MessageBox call returns this value, so a test picks the button the user pressed.
  int answer = mbOK;
  std::string waitCaption, waitText;
  int waitWidth = 0, waitHeight = 0;
  bool waitShown = false;

  FakeDialogs() { SetDialogService(this); }
  ~FakeDialogs() override { SetDialogService(nullptr); }
  int MessageBox(QWidget*, const std::string& caption, const std::string& text, TBoxType type, TBoxIcon icon) override {
    boxes.push_back({caption, text, type, icon});
    return answer;
  }
  std::string FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
  // Keeps only the last wait request. waitShown is also what WaitShown reports, which makes
  // HideWait observable.
  void ShowWait(const std::string& caption, const std::string& text, int width, int height) override {
    waitCaption = caption;
    waitText = text;
    waitWidth = width;
    waitHeight = height;
    waitShown = true;
  }
  void HideWait() override { waitShown = false; }
  bool WaitShown() const override { return waitShown; }
};

}  // namespace

// The expected size is 400 * 120 / 96 by 300 * 120 / 96, capped by the screen. The position
// centres the form in the screen space left over.
TEST(KorForm, SizeableFormScalesWithResolutionAndCentres) {
  TKorForm form;
  form.resize(400, 300);
  form.SetPixelsPerInch(120);
  form.ScaleAndCenter();
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  EXPECT_EQ(form.width(), std::min(w, 500));
  EXPECT_EQ(form.height(), std::min(h, 375));
  EXPECT_EQ(form.x(), (w - form.width()) / 2);
  EXPECT_EQ(form.y(), (h - form.height()) / 2);
}

TEST(KorForm, FirstActivationRunsOnceAfterShowing) {
  TKorForm form;
  int calls = 0;
  form.OnFirstActivate = [&](TKorForm&) { ++calls; };
  form.show();
  QApplication::setActiveWindow(&form);
  // Activation arrives through queued events, so the loop is pumped before counting. Hiding and
  // showing again must not run the handler a second time.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  form.hide();
  form.show();
  QApplication::setActiveWindow(&form);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
}

TEST(KorForm, CenterAndClampKeepsTheFormOnTheScreen) {
  TKorForm form;
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  // Starts almost entirely past the bottom-right corner of the screen, so the clamp has to pull it
  // back.
  form.setGeometry(w - 50, h - 50, 200, 100);
  CenterAndClampForm(form);
  EXPECT_GE(form.x(), 0);
  EXPECT_LE(form.x() + form.width(), w);
  EXPECT_LE(form.y() + form.height(), h);
}

TEST(KorForm, PlacingAFormThatDoesNotFitCentresItOnItsOwner) {
  TKorForm owner;
  owner.setGeometry(100, 100, 400, 300);
  TKorForm* form = nullptr;
  // CreatePlacedForm returns a form parented to the owner. The unique_ptr takes it so it is
  // deleted when the test ends.
  CreatePlacedForm(form, &owner);
  std::unique_ptr<TKorForm> keep(form);
  EXPECT_EQ(form->parentWidget(), &owner);
  form->Sizeable = false;
  // The form is not sizeable and keeps its designed position, so PlaceForm centres it on the
  // owner: 100 + (400 - 200) / 2 = 200 and 100 + (300 - 100) / 2 = 200.
  form->Position = poDesigned;
  form->setGeometry(0, 0, 200, 100);
  PlaceForm(*form);
  EXPECT_EQ(form->geometry(), QRect(200, 200, 200, 100));
}

TEST(MessageBoxes, TypesTextsAndAnswers) {
  FakeDialogs dialogs;
  dialogs.answer = mbNo;
  // Yes, No and Cancel together map to btYesNoCancel, and the fake's preset answer mbNo comes
  // straight back.
  EXPECT_EQ(ShowMessageBox("Lagre endringer", "Lagre?", ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel),
                           biInformation),
            mbNo);
  EXPECT_EQ(dialogs.boxes.back().type, btYesNoCancel);
  struct Case {
    unsigned buttons;
    TBoxType type;
  } cases[] = {
      {ButtonSet(mbOK), btOk},
      {ButtonSet(mbOK) | ButtonSet(mbCancel), btOkCancel},
      {ButtonSet(mbYes) | ButtonSet(mbNo), btYesNo},
      {ButtonSet(mbRetry) | ButtonSet(mbCancel), btRetryCancel},
      {ButtonSet(mbAbort) | ButtonSet(mbRetry) | ButtonSet(mbIgnore), btAbortRetryIgnore},
  };
  // Each button combination must map to its box type; the bit set is printed on failure.
  for (const Case& c : cases) EXPECT_EQ(MessageBoxType(c.buttons), c.type) << c.buttons;

  // A tilde and the lone backslash in "En\to" become line breaks. The backslashes of a file path
  // and a leading double backslash are kept as they are.
  EXPECT_EQ(MessageBoxText("En~to"), "En\nto");
  EXPECT_EQ(MessageBoxText("Fila C:\\data\\sak.pvk mangler"), "Fila C:\\data\\sak.pvk mangler");
  EXPECT_EQ(MessageBoxText("En\\to"), "En\nto");
  EXPECT_EQ(MessageBoxText("\\\\server\\del"), "\\\\server\\del");

  // An empty caption gets the error caption, an error icon and a single OK button.
  ShowErrorMessage("", "Dato er ikke korrekt");
  EXPECT_EQ(dialogs.boxes.back().caption, "Feil!");
  EXPECT_EQ(dialogs.boxes.back().icon, biError);
  EXPECT_EQ(dialogs.boxes.back().type, btOk);
  ShowInfoMessage("Info", "Ferdig");
  EXPECT_EQ(dialogs.boxes.back().icon, biInformation);
}

TEST(WaitWindow, SizeFromTheLongestLineAndTheCaption) {
  int width = 0, height = 0;
  // Splitting at the carriage return leaves a longest line of 20 characters, and 20 * 8 = 160
  // gives the width. The 12-character caption is shorter, so it does not widen the box.
  SizeWaitForm("Tolv tegn ok", "Kort\r12345678901234567890", 8, width, height);
  EXPECT_EQ(width, 160);
  EXPECT_EQ(height, 80);

  FakeDialogs dialogs;
  // The tilde becomes a line break, and the text that reaches the service starts with an extra
  // line break.
  ShowWaitMessage("Vent", "Beregner~Et \xF8yeblikk");
  EXPECT_TRUE(dialogs.waitShown);
  EXPECT_EQ(dialogs.waitText, "\nBeregner\nEt \xF8yeblikk");
  HideWaitMessage();
  EXPECT_FALSE(dialogs.waitShown);
}

TEST(Colours, ShadingKeepsTheReservedShadesApart) {
  // Each channel gets its own offset. Depths 24 and 32 change the colour, while depth 15 leaves it
  // unchanged. The last two cases keep results inside 0..255, with red stopping at 254 when pushed
  // upward.
  EXPECT_EQ(ShadeColorAtDepth(RGBColor(100, 100, 100), 236, 236, 236, 24), RGBColor(80, 80, 80));
  EXPECT_EQ(ShadeColorAtDepth(RGBColor(100, 100, 100), 20, 0, 241, 32), RGBColor(120, 100, 85));
  EXPECT_EQ(ShadeColorAtDepth(RGBColor(100, 100, 100), 20, 20, 20, 15), RGBColor(100, 100, 100));
  EXPECT_EQ(ShadeColorAtDepth(RGBColor(250, 250, 250), 10, 10, 10, 24), RGBColor(254, 255, 255));
  EXPECT_EQ(ShadeColorAtDepth(RGBColor(10, 10, 10), -20, -20, -20, 24), RGBColor(0, 0, 0));
}

TEST(PopUpForm, PlacedInThePanelsCells) {
  TKorForm main;
  main.setGeometry(100, 50, 600, 500);
  // The popup places itself relative to the registered main form, which is cleared at the end so
  // later tests see none.
  SetMainForm(&main);
  {
    // Column 2, row 3, 60 columns by 20 rows, in cells of 6 x 21. That gives an offset of (12, 63)
    // from the main form and a size of 360 x 420.
    TfoPopUp popup(&main, "Detaljer", 2, 3, 60, 20, 2);
    // Tahoma 8 at 96 dpi: cells of 6 x 21.
    ASSERT_EQ(popup.pnKorWin->CharWidth(), 6);
    ASSERT_EQ(popup.pnKorWin->RowHeight(), 21);
    EXPECT_EQ(popup.geometry(), QRect(100 + 12, 50 + 63, 360, 420));
    // With these arguments the footer shows, while the tab set and the Save button stay hidden.
    EXPECT_TRUE(popup.pnFooter->isVisibleTo(&popup));
    EXPECT_FALSE(popup.tabset->isVisibleTo(&popup));
    EXPECT_FALSE(popup.btSave->isVisibleTo(&popup));
  }
  SetMainForm(nullptr);
}

namespace {
// Stands for the shared edit window that covers the focused field.
struct AttachedEditor : TKorSharedWindow {
  TKorObject* object = nullptr;
  TKorObject* Object() const override { return object; }
  void Detach() override { object = nullptr; }
};
}  // namespace

TEST(PopUpForm, EveryWayOfClosingGoesThroughTheCloseQuery) {
  AttachedEditor editor;  // outlives the form, which detaches it
  TfoPopUp popup(nullptr, "Detaljer", 0, 0, 40, 10, 2);
  MsgLog log;
  // A two-row page with one field gives the commit and the close query a window to receive them.
  LogWin w(popup.pnKorWin, "w", &log);
  TKorPage* page = popup.pnKorWin->AddPage(2, &w);
  Field* f = page->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  bool refuse = true;
  // Clearing Handled on the close query is how the window refuses to close.
  w.onMsg = [&](TKorMsg& m) {
    if (m.Kind == kmCloseQuery && refuse) m.Handled = false;
  };
  // Sends Escape to the dialog itself rather than to a field.
  auto escapeToTheForm = [&] {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&popup, &escape);
  };
  // Each way of closing, paired with the modal result it must leave when the close is allowed.
  struct Way {
    const char* name;
    std::function<void()> close;
    int result;
  } ways[] = {
      {"OK", [&] { popup.btOK->click(); }, mrOk},
      {"Avbryt", [&] { popup.btCancel->click(); }, mrCancel},
      {"Escape to the form", escapeToTheForm, mrCancel},
      {"Enter in a field", [&] { f->KeyDown(VK_RETURN, 0); }, mrOk},
      {"Escape in a field", [&] { f->KeyDown(VK_ESCAPE, 0); }, mrCancel},
      {"close kind 3", [&] { popup.pnKorWin->CloseOwner(3, true); }, mrIgnore},
      {"title bar", [&] { popup.close(); }, mrCancel},
  };
  // Every way is tried refused and then allowed on the same popup. Each round shows it again and
  // resets the modal result, so one round cannot leak into the next.
  for (bool refusing : {true, false}) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(way.name) + (refusing ? ", refused" : ", allowed"));
      refuse = refusing;
      popup.show();
      popup.SetModalResult(mrNone);
      // Attaching the editor to f and marking f modified leaves an uncommitted edit for the close
      // to flush.
      editor.object = f;
      popup.pnKorWin->SetActiveWindow(&editor);
      f->modified = true;
      log.clear();
      way.close();
      std::vector<int> kinds;
      // Key messages are dropped, because the ways that press Enter or Escape in a field log them
      // as well.
      for (const LoggedMsg& m : log)
        if (m.kind != kmKey) kinds.push_back(m.kind);
      // The pending edit is committed first, then the window is asked.
      EXPECT_EQ(kinds.empty() ? 0 : kinds.front(), kmChange);
      EXPECT_EQ(kinds.empty() ? 0 : kinds.back(), kmCloseQuery);
      // A refused close leaves the popup shown with no result. An allowed close hides it with the
      // way's result.
      EXPECT_EQ(popup.isVisible(), refusing);
      EXPECT_EQ(popup.ModalResult(), refusing ? mrNone : way.result);
    }
  }
  popup.pnKorWin->ClearPages(false);  // the window goes before the form
}

TEST(PopUpForm, AModalFormEndsWithTheResultOfItsButton) {
  TfoPopUp popup(nullptr, "Detaljer", 0, 0, 40, 10, 2);
  // The click is queued so that it runs inside the event loop started by exec.
  QTimer::singleShot(0, &popup, [&] { popup.btOK->click(); });
  // Should the click not end the loop, this does, and the result shows it.
  QTimer::singleShot(5000, &popup, [&] { popup.QDialog::done(99); });
  EXPECT_EQ(popup.exec(), mrOk);
}

TEST(PopUpForm, EnterAndEscapeCloseWithTheirResults) {
  TfoPopUp popup(nullptr, "Detaljer", 0, 0, 40, 10, 2);
  MsgLog log;
  LogWin w(popup.pnKorWin, "w", &log);
  TKorPage* page = popup.pnKorWin->AddPage(2, &w);
  Field* f = page->Add<Field>(olRightEdits, 1, 1, 10, 1, 1);
  popup.show();
  // Enter in a field closes with OK. The popup is shown again before Escape is tried.
  f->KeyDown(VK_RETURN, 0);
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ(popup.ModalResult(), mrOk);
  popup.show();
  f->KeyDown(VK_ESCAPE, 0);
  EXPECT_EQ(popup.ModalResult(), mrCancel);
  popup.pnKorWin->ClearPages(false);  // the window goes before the form
}

TEST(Progress, RangeFirstPositionAndCancel) {
  TProgress progress;
  // A minimum set above the maximum raises the maximum to it. A maximum set below the minimum
  // lowers the minimum.
  progress.SetMax(50);
  progress.SetMin(60);
  EXPECT_EQ(progress.GetMin(), 60);
  EXPECT_EQ(progress.GetMax(), 60);
  progress.SetMin(0);
  progress.SetMax(-5);
  EXPECT_EQ(progress.GetMin(), -5);
  progress.SetMax(100);
  progress.CanCancel = true;
  // 20 plus a step of 10 gives 30, and the step's text becomes the shown text.
  progress.SetPosition(20);
  progress.StepWithText(10, "Skriver rapport");
  EXPECT_EQ(progress.GetPosition(), 30);
  EXPECT_EQ(progress.GetText(), "Skriver rapport");
  // With CanCancel set, the form is 144 pixels high and shows Cancel. Clicking Cancel marks the
  // progress cancelled and disables the button.
  EXPECT_EQ(progress.Form().height(), 144);
  EXPECT_TRUE(progress.Form().btnCancel->isVisible());
  progress.Form().btnCancel->click();
  EXPECT_TRUE(progress.Cancelled());
  EXPECT_FALSE(progress.Form().btnCancel->isEnabled());
}
