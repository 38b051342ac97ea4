/*
 * Runs the pop-up calculator dialog: an expression line, a read-only sum line, a grid of buttons,
 * and "Returner"/"Avbryt" below it. Every button, key and edit of the line becomes a call on
 * `core_`, and `Show()` then writes the core's expression, caret and sum back into the widgets.
 * `showing_` keeps the line's own change and caret signals from feeding `Show()`'s writes back
 * into the core. `ScheduleUpdate()` defers enabling the percent button to the event loop.
 * `ShowCalculator` builds the form, opens it with the field's value and operator, and runs it
 * modally.
 */
#include "screen/controls/KorhaugKalkulator.h"

#include <QApplication>
#include <QGridLayout>
#include <QStyle>
#include <QTimer>

#include "screen/core/KorValid.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"
#include "platform/sys/VersionInfo.h"

namespace screen {

using namespace platform::ui;

namespace {

// Pixel sizes: every button is square, and one gap lies between buttons and around the edges.
constexpr int ButtonSize = 34;
constexpr int Gap = 4;

// The title uses the product name from the program's own version info, or the application's
// display name when that name is empty. It is kept in Windows-1252 until the constructor converts
// it once for Qt.
std::string CalculatorCaption() {
  platform::sys::TVersionInfo info;
  platform::sys::ReadOwnVersionInfo(info);
  std::string name = info.ProductName;
  if (name.empty()) name = kor::Utf8ToWin1252(QGuiApplication::applicationDisplayName().toStdString());
  return name + "  -  Kalkulator";
}

}  // namespace

TFormKalkulator::TFormKalkulator(QWidget* owner) : TKorForm(owner) {
  Sizeable = false;
  QFont font("Tahoma");
  font.setPointSize(9);
  setFont(font);
  setWindowTitle(QString::fromStdString(kor::Win1252ToUtf8(CalculatorCaption())));

  // Five button columns and six gaps: 5 * 34 + 6 * 4 = 194 pixels, which is the width of the whole
  // form.
  int width = 5 * ButtonSize + 6 * Gap;
  edUttrykk = new TAlfaEdit(this);
  edUttrykk->setObjectName("edUttrykk");
  // The line cannot hold more characters than the core accepts in an expression.
  edUttrykk->SetMaxLength(TCalculatorCore::MaxLength);
  edUttrykk->setGeometry(Gap, Gap, width - 2 * Gap, 24);
  edSum = new TAlfaEdit(this);
  edSum->setObjectName("edSum");
  edSum->SetMaxLength(20);
  edSum->SetReadonly(true);
  edSum->SetAlignment(taRightJustify);
  // The sum line never takes focus, so typing always lands in the expression.
  edSum->setFocusPolicy(Qt::NoFocus);
  edSum->setGeometry(Gap, 2 * Gap + 24, width - 2 * Gap, 24);

  // Column and row in the grid: row 4 has only "C" and the delete-back button, in columns 3 and 4.
  btn[7] = AddButton("7", 0, 0);
  btn[8] = AddButton("8", 1, 0);
  btn[9] = AddButton("9", 2, 0);
  btnDiv = AddButton("/", 3, 0);
  btnPrntsStart = AddButton("(", 4, 0);
  btn[4] = AddButton("4", 0, 1);
  btn[5] = AddButton("5", 1, 1);
  btn[6] = AddButton("6", 2, 1);
  btnMult = AddButton("x", 3, 1);
  btnPrntsStopp = AddButton(")", 4, 1);
  btn[1] = AddButton("1", 0, 2);
  btn[2] = AddButton("2", 1, 2);
  btn[3] = AddButton("3", 2, 2);
  btnSub = AddButton("-", 3, 2);
  btnPtns = AddButton("^", 4, 2);
  btn[0] = AddButton("0", 0, 3);
  btnPkt = AddButton(".", 1, 3);
  btnPrsnt = AddButton("%", 2, 3);
  btnAdd = AddButton("+", 3, 3);
  btnErLik = AddButton("=", 4, 3);
  btnBlankUt = AddButton("C", 3, 4);
  btnSlett = AddButton("", 4, 4);
  btnSlett->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));

  // The buttons start at 3 * 4 + 48 + 4 = 64, and five rows of 38 pixels end at 254. The last
  // row's buttons end at 250, which leaves one gap above the bottom buttons.
  int top = 3 * Gap + 48 + 5 * (ButtonSize + Gap) + Gap;
  btnReturner = new QPushButton(" Returner", this);
  btnAvbryt = new QPushButton(" Avbryt", this);
  // Two buttons share the width less three gaps: (194 - 12) / 2 = 91 each. The fixed size is then
  // 194 by 254 + 28 + 4 = 286.
  int half = (width - 3 * Gap) / 2;
  btnReturner->setGeometry(Gap, top, half, 28);
  btnAvbryt->setGeometry(2 * Gap + half, top, half, 28);
  btnReturner->setDefault(true);
  btnReturner->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  btnAvbryt->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  setFixedSize(width, top + 28 + Gap);

  // `text` is captured by value, so each button's slot keeps its own string after the loop ends.
  auto insert = [this](QPushButton* button, std::string text) {
    connect(button, &QPushButton::clicked, this, [this, text] {
      core_.Insert(text);
      Show();
    });
  };
  for (int d = 0; d <= 9; ++d) insert(btn[d], std::string(1, static_cast<char>('0' + d)));
  // The "." button inserts a comma, which is the decimal sign the expression uses.
  insert(btnPkt, ",");
  insert(btnAdd, "+");
  insert(btnSub, "-");
  // Multiplication inserts the core's own `Times` character, not the "x" shown on the button.
  insert(btnMult, std::string(1, TCalculatorCore::Times));
  insert(btnDiv, "/");
  insert(btnPtns, "^");
  insert(btnPrntsStart, "(");
  insert(btnPrntsStopp, ")");
  connect(btnPrsnt, &QPushButton::clicked, this, [this] { Command(&TCalculatorCore::Percent); });
  connect(btnErLik, &QPushButton::clicked, this, [this] { Command(&TCalculatorCore::Equals); });
  connect(btnBlankUt, &QPushButton::clicked, this, [this] {
    core_.Clear();
    Show();
  });
  connect(btnSlett, &QPushButton::clicked, this, [this] {
    core_.DeleteLast();
    Show();
  });
  // When `Result` fails, the dialog only beeps and stays open, so the user can correct the
  // expression.
  connect(btnReturner, &QPushButton::clicked, this, [this] {
    double value = 0;
    // "ERROR" or "OVERFLOW" is no value to hand back.
    if (Result(value))
      accept();
    else
      QApplication::beep();
  });
  connect(btnAvbryt, &QPushButton::clicked, this, [this] { reject(); });

  edUttrykk->OnKeyDown = [this](int& key, TShiftState) { KeyDown(key); };
  edUttrykk->OnKeyPress = [this](char& c) { KeyPress(c); };
  // Pasted text and other changes of the line itself.
  edUttrykk->OnChange = [this](TFastEdit&) {
    if (showing_) return;
    core_.SetExpression(edUttrykk->GetStr(), edUttrykk->cursorPosition());
    Show();
  };
  // A caret moved by mouse or arrow keys is passed to the core, and the percent button is
  // refreshed later.
  connect(edUttrykk, &QLineEdit::cursorPositionChanged, this, [this](int, int position) {
    if (showing_) return;
    core_.SetCursor(position);
    ScheduleUpdate();
  });
  // The caret is moved to the end of the expression from the event loop, so the move happens after
  // the Enter key has been handled.
  edUttrykk->OnEnter = [this](TFastEdit&) {
    QTimer::singleShot(0, edUttrykk, [this] { edUttrykk->setCursorPosition(static_cast<int>(core_.Expression().size())); });
  };
  Show();
}

// A button spans `columns` cells and the gaps between them: two columns give 2 * 34 + 4 = 72
// pixels. Buttons start one gap below the two lines, at y = 64.
QPushButton* TFormKalkulator::AddButton(const char* text, int column, int row, int columns) {
  auto* button = new QPushButton(QString::fromStdString(kor::Win1252ToUtf8(text)), this);
  // Speed buttons: the keyboard stays in the expression.
  button->setFocusPolicy(Qt::NoFocus);
  // With auto-default off, `btnReturner` stays the only default button.
  button->setAutoDefault(false);
  int top = 3 * Gap + 48 + Gap;
  button->setGeometry(Gap + column * (ButtonSize + Gap), top + row * (ButtonSize + Gap),
                      columns * ButtonSize + (columns - 1) * Gap, ButtonSize);
  return button;
}

void TFormKalkulator::Open(double value, const std::string& op) {
  core_.Open(value, op);
  Show();
}

// `command` is a core member, either `Percent` or `Equals`. A false result only beeps, and the
// widgets are redrawn either way.
void TFormKalkulator::Command(bool (TCalculatorCore::*command)()) {
  if (!(core_.*command)()) QApplication::beep();
  Show();
}

// Only Delete is handled here: it removes the selection, or one character at the caret. Setting
// `key` to 0 stops the line from deleting a second time.
void TFormKalkulator::KeyDown(int& key) {
  if (key != VK_DELETE) return;
  int start = edUttrykk->hasSelectedText() ? edUttrykk->selectionStart() : edUttrykk->cursorPosition();
  int length = edUttrykk->hasSelectedText() ? edUttrykk->selectionLength() : 1;
  core_.Remove(start, length);
  Show();
  key = 0;
}

// Every key that changes the text is applied to the core and then redrawn from it. `c = 0` keeps
// the line from inserting or deleting the character itself. Backspace at position 0 with no
// selection removes nothing.
void TFormKalkulator::KeyPress(char& c) {
  if (c == '\b') {
    if (edUttrykk->hasSelectedText())
      core_.Remove(edUttrykk->selectionStart(), edUttrykk->selectionLength());
    else if (edUttrykk->cursorPosition() > 0)
      core_.Remove(edUttrykk->cursorPosition() - 1, 1);
    Show();
    c = 0;
    return;
  }
  if (c == '%') {
    Command(&TCalculatorCore::Percent);
    c = 0;
    return;
  }
  // Tab, Enter and Escape go on unchanged, to move focus or close the dialog.
  if (c == '\t' || c == '\r' || c == '\x1b') return;
  // Other control characters, such as Ctrl+C (3) and Ctrl+V (22), are left for the line edit to
  // handle.
  if (static_cast<unsigned char>(c) < 32) return;  // the edit's clipboard keys
  // Typing over a selection first removes the selection, as a line edit would.
  if (edUttrykk->hasSelectedText()) core_.Remove(edUttrykk->selectionStart(), edUttrykk->selectionLength());
  core_.TypeChar(c);
  Show();
  c = 0;
}

// `showing_` is set only while the widgets are written, so the change and caret handlers ignore
// these writes.
void TFormKalkulator::Show() {
  showing_ = true;
  edUttrykk->SetStr(core_.Expression());
  edUttrykk->setCursorPosition(core_.Cursor());
  edSum->SetStr(core_.SumText());
  QPalette palette = edSum->palette();
  // The sum turns red when the core asks for it; otherwise it uses the application palette's text
  // colour.
  palette.setColor(QPalette::Text, core_.SumRed() ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
  edSum->setPalette(palette);
  edSum->update();
  showing_ = false;
  ScheduleUpdate();
}

// Calls that come before the event loop runs again share one deferred update, which sets the
// percent button from `PercentAllowed()`.
void TFormKalkulator::ScheduleUpdate() {
  if (updatePending_) return;
  updatePending_ = true;
  QTimer::singleShot(0, this, [this] {
    updatePending_ = false;
    btnPrsnt->setEnabled(core_.PercentAllowed());
  });
}

bool ShowCalculator(double& value, const std::string& op) {
  // The Ctrl held to open the calculator must not reach it.
  SetKeyState(VK_CONTROL, 0);
  TFormKalkulator* form = nullptr;
  CreatePlacedForm(form, MainForm());
  // `owned` deletes the form on every return path.
  std::unique_ptr<TFormKalkulator> owned(form);
  ShadeControlColor(*form, 236);
  form->Open(value, op);
  // On "Avbryt" or Escape the result is false and `value` is left unchanged.
  if (form->exec() != QDialog::Accepted) return false;
  return form->Result(value);
}

void InstallCalculator() {
  // The hook's two int arguments are ignored.
  CalculatorHook = [](double& value, const std::string& op, int, int) { return ShowCalculator(value, op); };
}

}  // namespace screen
