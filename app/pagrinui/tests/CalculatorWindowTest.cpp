// Pagrin's calculator window as a program's user meets it: Ctrl and an
// operator key in a number edit of the toolkit, over the screen core the
// library's objects use, with the hook the library installs at start-up and
// the companion loaded from the folder it was built into.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <functional>

#include "app/pagrinui/CalculatorForm.h"
#include "screen/core/EditFilter.h"
#include "screen/controls/FastEdit.h"
#include "pdf/lib/KorCalc.h"
#include "testsupport/qt/ReferencePicture.h"

namespace {

// Every lookup finds the dialog by this title, which the constructor sets.
const QString kCaption = "Korhaug Minikalkulator";

// Returns the first visible top-level window with the calculator's title, or null when none is
// shown.
QWidget* OpenCalculator() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == kCaption) return w;
  return nullptr;
}

// Counting visible calculators lets a test see that no second one opened and that the dialog
// closed.
int OpenCalculators() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == kCaption) ++n;
  return n;
}

// Runs `action` on the calculator once it is open (its modal loop runs the
// waiting); a long deadline, checked often.
void WhenCalculatorOpens(std::function<void(QWidget&)> action) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The timer is started before the hot key is pressed. It keeps firing inside the dialog's modal
  // loop, because the press only returns once the dialog has closed.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, action, deadline] {
    QWidget* calculator = OpenCalculator();
    // Each 5 ms tick returns early until the window appears or 60 s have passed; after the
    // deadline the calculator is null and the assertion records the failure.
    if (!calculator && std::chrono::steady_clock::now() < deadline) return;
    timer->stop();
    // deleteLater rather than delete, because this lambda is still running inside the timer's
    // timeout.
    timer->deleteLater();
    ASSERT_TRUE(calculator) << "the calculator did not open";
    // Activating the calculator makes its focused edit the target of the keys the action sends.
    QApplication::setActiveWindow(calculator);
    action(*calculator);
  });
  timer->start();
}

// A key event to the widget with the focus, as the window system sends it.
void Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  // Sending to whatever has the focus lets both the dialog's application-wide filter and the
  // edit's own handling see the event as they would see real typing.
  QWidget* target = QApplication::focusWidget();
  ASSERT_TRUE(target) << "no widget has the focus";
  QKeyEvent event(type, key, modifiers, text);
  QApplication::sendEvent(target, &event);
}
void Press(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  Key(QEvent::KeyPress, key, modifiers, text);
}
void Release(int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
  Key(QEvent::KeyRelease, key, modifiers, text);
}
// Ctrl is held: a digit brings no text, as Qt gives it.
void TypeWithCtrl(const char* digits) {
  for (const char* d = digits; *d; ++d) {
    // The character itself is the key code, since Qt's digit keys equal the ASCII digits. No text
    // is passed, so the dialog's filter must supply it.
    Press(*d, Qt::ControlModifier);
    Release(*d, Qt::ControlModifier);
  }
}
void Type(const char* chars) {
  for (const char* c = chars; *c; ++c) {
    const int key = *c == ',' ? int{Qt::Key_Comma} : *c;
    // Plain typing carries the character as the event's text, which the edit inserts.
    Press(key, Qt::NoModifier, QString(QChar(*c)));
    Release(key, Qt::NoModifier, QString(QChar(*c)));
  }
}

// Line edits give their text, and labels give theirs only when visible, so a hidden "%" reads as
// empty. Other widgets give their accessible name, and "?" marks a missing child.
std::string Shown(QWidget& calculator, const char* name) {
  QWidget* w = calculator.findChild<QWidget*>(name);
  if (!w) return "?";
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* label = qobject_cast<QLabel*>(w)) return label->isVisible() ? label->text().toStdString() : "";
  return w->accessibleName().toStdString();
}

void Click(QWidget& calculator, const char* name) {
  auto* button = calculator.findChild<QAbstractButton*>(name);
  ASSERT_TRUE(button) << name;
  button->click();
}

// A window with one number edit that has the focus.
struct Host {
  // A factor of 1 leaves the edit unscaled; with any other factor the field shows its stored value
  // times the factor, as the factor test checks.
  explicit Host(double factor = 1, int decimals = 2) {
    pagrin::InstallCalculatorHook();  // what libpagrin.so runs when it is loaded
    edit = new screen::TNumEdit(&window);
    edit->SetDecimals(decimals);
    if (factor != 1) edit->SetFactor(factor);
    edit->setGeometry(10, 10, 150, 24);
    window.resize(200, 60);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();
  }
  // Clearing the hook here means the hook installed by this Host does not outlive it.
  ~Host() { screen::FilterCalculatorHook = nullptr; }
  // Ctrl+'+' as the keyboard gives it: Ctrl goes down, then '+'.
  void CtrlPlus() {
    Press(Qt::Key_Control, Qt::ControlModifier);
    // This press returns only after the calculator has closed; the action queued by
    // WhenCalculatorOpens runs inside it.
    Press(Qt::Key_Plus, Qt::ControlModifier);
  }
  void ReleaseCtrl() {
    // The host window is made active again so the releases reach its edit and not the closed
    // dialog.
    QApplication::setActiveWindow(&window);
    Release(Qt::Key_Plus, Qt::ControlModifier);
    Release(Qt::Key_Control, Qt::NoModifier);
  }
  QWidget window;
  screen::TNumEdit* edit;
};

TEST(PagrinCalculator, CtrlPlusOpensItDigitsWithCtrlHeldCountAndReturnerWritesTheSumBack) {
  Host host;
  host.edit->SetStr("100");
  std::string value, op, sum;
  // The action is queued before the hot key, since CtrlPlus blocks until the dialog closes.
  WhenCalculatorOpens([&](QWidget& calculator) {
    EXPECT_EQ(calculator.size(), QSize(270, 173));
    EXPECT_EQ(calculator.font().family(), "Arial");
    EXPECT_EQ(calculator.font().pixelSize(), 13);
    value = Shown(calculator, "txValue");
    op = Shown(calculator, "laOp");
    // Ctrl is still down from the hot key: the digits are the entered number.
    TypeWithCtrl("25");
    // The digits came with Ctrl and no text; the dialog's filter restored both, so the edit reads
    // 25.
    EXPECT_EQ(Shown(calculator, "edValue"), "25");
    sum = Shown(calculator, "txSum");
    Click(calculator, "BitBtn2");
  });
  host.CtrlPlus();
  // Zero, because by the time CtrlPlus returns, Returner has closed the window.
  EXPECT_EQ(OpenCalculators(), 0);
  host.ReleaseCtrl();
  // The start value 100 is shown with two decimals and a comma; 100 + 25 = 125,00 is written back
  // into the field.
  EXPECT_EQ(value, "100,00");
  EXPECT_EQ(op, "+");
  EXPECT_EQ(sum, "125,00");
  EXPECT_EQ(host.edit->GetStr(), "125,00");
}

TEST(PagrinCalculator, AFieldWithAFactorStartsScaledAndStoresTheResultScaledBack) {
  // Factor 100 with one decimal, so the stored 2,5 shows as 250,0.
  Host host(100, 1);
  host.edit->SetStr("2,5");
  const std::string shownBefore = host.edit->text().toStdString();
  std::string value;
  WhenCalculatorOpens([&](QWidget& calculator) {
    value = Shown(calculator, "txValue");
    // Letting Ctrl go clears the dialog's held-Ctrl state, so the following keys pass its filter
    // unchanged.
    Release(Qt::Key_Control, Qt::NoModifier);
    Type("10");
    // 250,0 + 10 = 260,0 in the window; divided by the factor 100, the field stores 2.6.
    EXPECT_EQ(Shown(calculator, "txSum"), "260,0");
    Click(calculator, "BitBtn2");
  });
  host.CtrlPlus();
  EXPECT_EQ(shownBefore, "250,0") << "the field shows its stored 2,5 times the factor";
  EXPECT_EQ(value, "250,0");
  EXPECT_DOUBLE_EQ(host.edit->Value(), 2.6);
  EXPECT_EQ(host.edit->text().toStdString(), "260,0");
}

TEST(PagrinCalculator, CtrlShiftFiveAndShiftFiveChooseThePercentOperations) {
  Host host;
  host.edit->SetStr("1000");
  std::vector<std::string> seen;
  WhenCalculatorOpens([&](QWidget& calculator) {
    Release(Qt::Key_Control, Qt::NoModifier);
    // Qt names the shifted symbol of the 5 key.
    Press(Qt::Key_Control, Qt::ControlModifier);
    // This Ctrl was pressed inside the dialog, so the filter keeps Ctrl and only turns Key_Percent
    // into Key_5.
    Press(Qt::Key_Percent, Qt::ControlModifier | Qt::ShiftModifier, "%");
    Release(Qt::Key_Percent, Qt::ControlModifier | Qt::ShiftModifier, "%");
    Release(Qt::Key_Control, Qt::ShiftModifier);
    seen.push_back(Shown(calculator, "laOp") + Shown(calculator, "laPrcnt"));
    Press(Qt::Key_Percent, Qt::ShiftModifier, "%");
    Release(Qt::Key_Percent, Qt::ShiftModifier, "%");
    seen.push_back(Shown(calculator, "laOp") + Shown(calculator, "laPrcnt"));
    Type("10");
    seen.push_back(Shown(calculator, "txSum"));
    Click(calculator, "BitBtn1");
  });
  host.CtrlPlus();
  // After "+%" and 10, the sum is 1000 + 10 % = 1.100,00, with a dot separating thousands.
  EXPECT_EQ(seen, (std::vector<std::string>{"-%", "+%", "1.100,00"}));
}

TEST(PagrinCalculator, AvbrytKeepsTheStartValue) {
  Host host;
  host.edit->SetStr("42,5");
  WhenCalculatorOpens([&](QWidget& calculator) {
    Release(Qt::Key_Control, Qt::NoModifier);
    Type("7");
    // 42,5 + 7 = 49,50 is shown, but Avbryt rejects the dialog, so the field keeps 42,50.
    EXPECT_EQ(Shown(calculator, "txSum"), "49,50");
    Click(calculator, "BitBtn1");
  });
  host.CtrlPlus();
  EXPECT_EQ(host.edit->GetStr(), "42,50");
}

TEST(PagrinCalculator, ADialogBoxWithoutBorderIconsThatEscapeLeaves) {
  Host host;
  host.edit->SetStr("8");
  Qt::WindowFlags flags;
  WhenCalculatorOpens([&](QWidget& calculator) {
    flags = calculator.windowFlags();
    Release(Qt::Key_Control, Qt::NoModifier);
    Type("3");
    // Escape rejects the dialog as in any QDialog, so the field's 8 is kept.
    Press(Qt::Key_Escape, Qt::NoModifier);
  });
  host.CtrlPlus();
  EXPECT_TRUE(flags.testFlag(Qt::Dialog));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  // None of the border buttons may be set, matching the flags the constructor passes.
  for (Qt::WindowType icon : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                              Qt::WindowMaximizeButtonHint, Qt::WindowContextHelpButtonHint})
    EXPECT_FALSE(flags.testFlag(icon)) << std::hex << icon;
  EXPECT_EQ(OpenCalculators(), 0);
  EXPECT_EQ(host.edit->GetStr(), "8,00");
}

TEST(PagrinCalculator, CtrlPlusInsideTheOpenCalculatorOpensNoSecondOne) {
  Host host;
  host.edit->SetStr("5");
  int open = 0;
  std::string op;
  WhenCalculatorOpens([&](QWidget& calculator) {
    Release(Qt::Key_Control, Qt::NoModifier);
    Press(Qt::Key_Control, Qt::ControlModifier);
    // This Ctrl is not the one that opened the window, so Ctrl+'-' reaches the state as a key with
    // Ctrl, and no second window may open.
    Press(Qt::Key_Minus, Qt::ControlModifier);  // the operation changes ...
    Release(Qt::Key_Minus, Qt::ControlModifier);
    Press(Qt::Key_Plus, Qt::ControlModifier);  // ... and back; no window opens on it
    Release(Qt::Key_Plus, Qt::ControlModifier);
    Release(Qt::Key_Control, Qt::NoModifier);
    QApplication::processEvents();
    open = OpenCalculators();
    op = Shown(calculator, "laOp");
    Type("1");
    Click(calculator, "BitBtn2");
  });
  host.CtrlPlus();
  EXPECT_EQ(open, 1);
  EXPECT_EQ(op, "+");
  // 5 + 1 = 6, written back with two decimals.
  EXPECT_EQ(host.edit->GetStr(), "6,00");
}

// --- Pictures ------------------------------------------------------------------

QImage Rendered(QWidget& widget) {
  // Rendering into an image of the widget's own size gives a picture that does not depend on the
  // screen.
  QImage image(widget.size(), QImage::Format_RGB32);
  widget.render(&image);
  return image;
}

TEST(PagrinCalculatorPicture, TheWindow) {
  pagrin::TCalculator state;
  state.Start("+%", 2, 1000);
  // A "+%" calculation on 1000 with 10 entered; the sum checked below is 1.100,00.
  state.edValueChange(10);
  pagrin::ui::TCalculator window(state);
  window.show();
  QApplication::processEvents();
  window.edValue->clearFocus();  // a blinking caret would make the picture depend on the moment
  QApplication::processEvents();
  EXPECT_EQ(window.txSum->DisplayText(), "1.100,00");
  EXPECT_EQ(window.windowTitle(), "Korhaug Minikalkulator");
  std::vector<std::string> buttons;
  for (QToolButton* b : {window.btAdd, window.btSub, window.btMult, window.btDiv, window.btAddPrcnt,
                         window.btSubPrcnt, window.btCE, window.btC})
    buttons.push_back(b->text().toStdString() + " " + b->toolTip().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"+ Addere", "- Subtrahere", "X Multiplisere", "/ Dividere",
                                               "+% Addere prosentvis", "-% Subtrahere prosentvis",
                                               "CE Slett siste tall", "C Nullstill"}));
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(Rendered(window), "pagrin_calculator.png");
  // The buttons work the state: "-" moves the sum on and starts a subtraction.
  window.btSub->click();
  EXPECT_EQ(window.txValue->DisplayText(), "1.100,00");
  EXPECT_EQ(window.laOp->text(), "-");
  EXPECT_FALSE(window.laPrcnt->isVisible());
  // The state set its entered number back to 0, and ShowState pushed that into the edit.
  EXPECT_EQ(window.edValue->Value(), 0);
}

TEST(PagrinCalculatorPicture, BorderTextAlignedAndFramed) {
  QWidget panel;
  panel.resize(240, 110);
  QFont font("Arial");
  font.setPixelSize(13);
  panel.setFont(font);
  using pagrin::ui::bsNone;
  using pagrin::ui::bsSingle;
  using screen::taCenter;
  using screen::taLeftJustify;
  using screen::taRightJustify;
  const struct {
    screen::TAlignment alignment;
    bool ctl3D;
    pagrin::ui::TBorderStyle style;
  } cases[] = {{taLeftJustify, true, bsSingle},   {taRightJustify, true, bsSingle}, {taCenter, true, bsSingle},
               {taLeftJustify, false, bsSingle}, {taRightJustify, false, bsSingle}, {taCenter, false, bsNone}};
  int i = 0;
  for (const auto& c : cases) {
    auto* text = new pagrin::ui::TBorderText(&panel);
    text->SetBounds(8 + (i % 2) * 116, 8 + (i / 2) * 34, 104, 20);
    text->SetAlignment(c.alignment);
    text->SetCtl3D(c.ctl3D);
    text->SetBorderStyle(c.style);
    text->SetMask("T2");
    text->SetText("1234,5");
    ++i;
  }
  auto* first = panel.findChildren<pagrin::ui::TBorderText*>().value(0);
  ASSERT_TRUE(first);
  // Left, Top, Width and Height report the 8, 8, 104, 20 given to SetBounds, while the widget's
  // own geometry is 9, 7, 106, 22.
  EXPECT_EQ(first->geometry(), QRect(9, 7, 106, 22)) << "the frame's inner box is the geometry given";
  EXPECT_EQ(first->Left(), 8);
  EXPECT_EQ(first->Top(), 8);
  EXPECT_EQ(first->Width(), 104);
  EXPECT_EQ(first->Height(), 20);
  // The text 1234,5 is formatted as 1.234,50.
  EXPECT_EQ(first->DisplayText(), "1.234,50");
  panel.show();
  QApplication::processEvents();
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(Rendered(panel), "border_text.png");
}

TEST(PagrinCalculatorPicture, TextXFollowsTheAlignment) {
  pagrin::ui::TBorderText text;
  // The default size is 100 by 22. TextX is 2 from the left edge, 98 (100 - 2) for right
  // alignment, and 50 in the middle.
  EXPECT_EQ(text.size(), QSize(100, 22));
  const std::pair<screen::TAlignment, int> cases[] = {
      {screen::taLeftJustify, 2}, {screen::taRightJustify, 98}, {screen::taCenter, 50}};
  for (auto [alignment, x] : cases) {
    text.SetAlignment(alignment);
    EXPECT_EQ(text.TextX, x) << alignment;
  }
}

}  // namespace
