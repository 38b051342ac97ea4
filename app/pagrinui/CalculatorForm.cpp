/*
 * Builds a fixed-size Qt dialog that displays an ICalculatorState and passes each button click,
 * edit change and key on to it, redrawing from the state after every call through ShowState. The
 * tool buttons, the number edit and the two framed texts are placed at fixed positions. Returner
 * accepts the dialog and Avbryt rejects it. An application-wide event filter is installed in the
 * constructor and removed in the destructor. While the Ctrl that opened the window is still held,
 * the filter rewrites key events aimed at the dialog so they reach the edit as plain keys.
 */
#include "app/pagrinui/CalculatorForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

#include "library/text/Win1252.h"

namespace pagrin::ui {

namespace {

// Converts state texts held in Windows-1252 to the UTF-8 that QString::fromStdString expects; it
// is used for the operator sign.
QString Text(const std::string& win1252) { return QString::fromStdString(kor::Win1252ToUtf8(win1252)); }

}  // namespace

// CustomizeWindowHint drops the default border buttons and only the title hint is added back, so
// the window has a title bar but no close, minimize or help buttons.
TCalculator::TCalculator(pagrin::ICalculatorState& state, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      state_(state) {
  setObjectName("Calculator");
  setWindowTitle("Korhaug Minikalkulator");
  QFont font("Arial");
  font.setPixelSize(13);
  setFont(font);
  setFixedSize(ClientWidth, ClientHeight);

  btAdd = SpeedButton("+", "Addere", 0);
  btSub = SpeedButton("-", "Subtrahere", 1);
  btMult = SpeedButton("X", "Multiplisere", 2);
  btDiv = SpeedButton("/", "Dividere", 3);
  btAddPrcnt = SpeedButton("+%", "Addere prosentvis", 4);
  btSubPrcnt = SpeedButton("-%", "Subtrahere prosentvis", 5);
  btCE = SpeedButton("CE", "Slett siste tall", 6);
  btC = SpeedButton("C", "Nullstill", 7);
  // The six operator buttons share one handler, which passes the button's caption, so the caption
  // text is the operator the state receives.
  for (QToolButton* b : {btAdd, btSub, btMult, btDiv, btAddPrcnt, btSubPrcnt})
    connect(b, &QToolButton::clicked, this, [this, b] { btOpClick(b); });
  connect(btCE, &QToolButton::clicked, this, [this] { btCEClick(); });
  connect(btC, &QToolButton::clicked, this, [this] { btCClick(); });

  // The first panel: the running value, the operator and the entered number.
  auto* panel1 = new QWidget(this);
  panel1->setGeometry(4, 40, 262, 32);
  txValue = new TBorderText(panel1);
  txValue->setObjectName("txValue");
  txValue->SetBounds(4, 6, 112, 19);
  txValue->SetAlignment(screen::taRightJustify);
  laOp = new QLabel(panel1);
  laOp->setObjectName("laOp");
  laOp->setAlignment(Qt::AlignCenter);
  laOp->setGeometry(120, 5, 20, 22);
  edValue = new screen::TNumEdit(panel1);
  edValue->setObjectName("edValue");
  edValue->setGeometry(142, 5, 98, 22);
  edValue->SetAlignment(screen::taRightJustify);
  edValue->SetAllowNegative(true);
  laPrcnt = new QLabel("%", panel1);
  laPrcnt->setObjectName("laPrcnt");
  laPrcnt->setGeometry(243, 5, 16, 22);

  // The second panel: "=" and the sum.
  auto* panel2 = new QWidget(this);
  panel2->setGeometry(4, 74, 262, 32);
  laEquals = new QLabel("=", panel2);
  laEquals->setAlignment(Qt::AlignCenter);
  laEquals->setGeometry(120, 5, 20, 22);
  txSum = new TBorderText(panel2);
  txSum->setObjectName("txSum");
  txSum->SetBounds(142, 6, 96, 19);
  txSum->SetAlignment(screen::taRightJustify);

  BitBtn1 = new QPushButton("Avbryt", this);
  BitBtn1->setObjectName("BitBtn1");
  BitBtn1->setGeometry(94, 136, 82, 27);
  BitBtn1->setAutoDefault(false);
  BitBtn2 = new QPushButton("Returner", this);
  BitBtn2->setObjectName("BitBtn2");
  BitBtn2->setGeometry(182, 136, 82, 27);
  BitBtn2->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

  // The decimals are set before ShowState first writes the entered number, so the edit formats it
  // with the state's precision.
  edValue->SetDecimals(state_.EnteredDecimals());
  edValue->OnChange = [this](screen::TFastEdit&) { edValueChange(); };
  edValue->OnKeyDown = [this](int& key, platform::ui::TShiftState shift) { edValueKeyDown(key, shift); };
  ShowState();
  edValue->setFocus();

  // The Ctrl still held for the hot key must not act in here: keys come
  // without it until it is let go.
  hotKeyCtrl_ = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
  // Filtering at application level sees key events before the edit does; eventFilter itself
  // ignores widgets outside this dialog.
  qApp->installEventFilter(this);
}

TCalculator::~TCalculator() { qApp->removeEventFilter(this); }

QToolButton* TCalculator::SpeedButton(const char* caption, const char* hint, int index) {
  auto* button = new QToolButton(this);
  button->setText(caption);
  button->setToolTip(hint);
  // Speed buttons: the keyboard stays in the entered number.
  button->setFocusPolicy(Qt::NoFocus);
  button->setAutoRaise(false);
  // The buttons sit in one row 33 pixels apart; index 7 starts at x = 6 + 7*33 = 237 and ends at
  // 267, inside the 270-wide client area.
  button->setGeometry(6 + index * 33, 8, 30, 26);
  return button;
}

void TCalculator::ShowState() {
  showing_ = true;
  txValue->SetText(state_.RunningText());
  laOp->setText(Text(state_.OperatorSign()));
  laPrcnt->setVisible(state_.PercentShown());
  txSum->SetText(state_.SumText());
  // The state puts the entered number back to 0 when an operation moves the
  // sum on; the edit shows that without reporting it back as a change.
  if (edValue->Value() != state_.Entered()) edValue->SetValue(state_.Entered());
  showing_ = false;
}

void TCalculator::btOpClick(QToolButton* button) {
  state_.btOpClick(button->text().toStdString());
  ShowState();
}

void TCalculator::btCEClick() {
  state_.btCEClick();
  ShowState();
}

void TCalculator::btCClick() {
  state_.btCClick();
  ShowState();
}

void TCalculator::edValueChange() {
  // While ShowState writes the state's number into the edit, the edit's change report is not user
  // input and must not go back to the state.
  if (showing_) return;
  state_.edValueChange(edValue->Value());
  ShowState();
}

void TCalculator::edValueKeyDown(int& key, platform::ui::TShiftState shift) {
  state_.edValueKeyDown(key, shift);
  ShowState();
}

// Returning true swallows the original event after a rewritten copy has been sent to the same
// target; returning false lets Qt deliver it unchanged.
bool TCalculator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() == Qt::Key_Control) {
    // On its release the flag is cleared and false is returned, so the release itself passes
    // through and later keys are no longer rewritten.
    if (hotKeyCtrl_ && event->type() == QEvent::KeyRelease) hotKeyCtrl_ = false;
    return hotKeyCtrl_;  // the held key's repeats
  }
  Qt::KeyboardModifiers modifiers = key->modifiers();
  int code = key->key();
  QString text = key->text();
  // A Ctrl pressed again later inside the dialog keeps its modifier, so keys such as Ctrl+'-'
  // reach the state's key handler with Ctrl.
  if (hotKeyCtrl_ && modifiers.testFlag(Qt::ControlModifier)) {
    modifiers &= ~Qt::ControlModifier;
    // With Ctrl the key brings a control character or nothing as its text.
    if ((text.isEmpty() || text[0] < QChar(32)) && code >= 32 && code < 127) text = QChar(code);
  }
  // Qt names the shifted symbol; the calculator's keys are the digit keys.
  if (code == Qt::Key_Percent) code = Qt::Key_5;
  // Nothing was changed, so the event goes on untouched; this also stops the resent copy from
  // being rewritten again when it passes this filter.
  if (modifiers == key->modifiers() && code == key->key()) return false;
  QKeyEvent plain(key->type(), code, modifiers, key->nativeScanCode(), key->nativeVirtualKey(),
                  key->nativeModifiers(), text, key->isAutoRepeat(), key->count());
  // The copy passes through this filter once more, but it no longer carries the held Ctrl or
  // Key_Percent, so the check above lets it through.
  QCoreApplication::sendEvent(watched, &plain);
  return true;
}

}  // namespace pagrin::ui
