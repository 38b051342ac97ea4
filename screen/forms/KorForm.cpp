/*
 * Gives the application's dialogs their shared behaviour on top of QDialog and provides the
 * helpers they use for placement, colours, message boxes, a wait window and a progress window. A
 * form centres itself on creation, runs OnFirstActivate once through a posted message after its
 * first activation, and routes done() through close() so OnCloseQuery can refuse any close.
 * Placement measures against the full screen size and falls back to the main form set with
 * SetMainForm when a form has no parent window. DrawingLevel and the background tile are shared by
 * all forms; message texts pass through MessageBoxText, whose quote marks protect parts from its
 * line-break rules.
 */
#include "screen/forms/KorForm.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPolygon>
#include <QVBoxLayout>
#include <cmath>

#include "library/KorUtils.h"
#include "platform/ui/PostedMessages.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

namespace {

// Set by SetMainForm; CenterAndClampForm centres a parentless form over it.
QWidget* g_mainForm = nullptr;

// Text in this code is Win1252, so it is converted to UTF-8 before Qt sees it.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// A private message number above WM_USER, posted to the form itself.
constexpr int kFirstActivation = WM_USER + 1;

}  // namespace

void SetMainForm(QWidget* form) { g_mainForm = form; }
QWidget* MainForm() { return g_mainForm; }

int ScreenWidthForForms() { return GetFullScreenWidth(); }
int ScreenHeightForForms() { return GetFullScreenHeight(); }

// ---- The background look ----

int DrawingLevel = 2;

// On failure the previously loaded picture stays in place and false is returned.
bool TKorBitMap::Load(const std::string& fileName) {
  QPixmap pixmap;
  if (!pixmap.load(QString::fromStdString(kor::Win1252ToUtf8(fileName)))) return false;
  pixmap_ = pixmap;
  return true;
}

// A function-local static: every caller shares the one tile, created on first use.
TKorBitMap& BackgroundTile() {
  static TKorBitMap tile;
  return tile;
}

// ---- TKorForm ----------------------------------------------------------------

TKorForm::TKorForm(QWidget* owner) : QDialog(owner ? owner : QApplication::activeWindow()) {
  // Auto fill is needed for the palette's window colour to be painted at all.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(pal);
  setAutoFillBackground(true);
  ScaleAndCenter();
}

// Scales a design made for 96 pixels per inch and caps it to the screen: 400 wide at 120 gives
// 500. The form is centred on the screen whether or not it was scaled.
void TKorForm::ScaleAndCenter() {
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  int width = this->width(), height = this->height();
  if (Sizeable && pixelsPerInch_ != 0) {
    width = std::min(w, static_cast<int>(std::lround(pixelsPerInch_ * width / 96.0)));
    height = std::min(h, static_cast<int>(std::lround(pixelsPerInch_ * height / 96.0)));
    resize(width, height);
  }
  move((w - width) / 2, (h - height) / 2);
}

void TKorForm::SysCommand() {
  if (OnSysCommand) OnSysCommand(*this);
}

// The first WindowActivate only posts a message, so OnFirstActivate runs after activation has
// finished. The bool keeps it from being posted again on later activations. The posted message is
// consumed here rather than passed to QDialog.
bool TKorForm::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate && !firstActivationPosted_) {
    firstActivationPosted_ = true;
    PostMessage(this, kFirstActivation);
  }
  if (const KorMessageEvent* m = KorMessageEvent::From(event)) {
    if (m->Message() == kFirstActivation) {
      GuardEvent([&] {
        if (OnFirstActivate) OnFirstActivate(*this);
      });
      return true;
    }
  }
  if (event->type() == QEvent::WindowStateChange) GuardEvent([&] { SysCommand(); });
  return QDialog::event(event);
}

// accept() and reject() end here; the result is parked in requestedResult_ and close() is called
// so closeEvent and OnCloseQuery run. Rejected maps to mrCancel, and the earlier value is restored
// in case the close was refused. While closing_ is set the call goes straight to QDialog::done.
void TKorForm::done(int result) {
  if (closing_) {
    QDialog::done(result);
    return;
  }
  int saved = requestedResult_;
  requestedResult_ = result == QDialog::Rejected ? mrCancel : result;
  close();
  requestedResult_ = saved;
}

// OnCloseQuery may clear canClose; the event is then ignored and the form stays open with its
// result unset.
void TKorForm::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  GuardEvent([&] {
    // A close from the title bar is a system command: pending edits first.
    if (event->spontaneous()) SysCommand();
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
  });
  if (!canClose) {
    event->ignore();
    return;
  }
  // A close without a result (the title bar, close()) cancels.
  int result = requestedResult_ != mrNone ? requestedResult_ : mrCancel;
  // closing_ brackets the QDialog::done call so a done() reached from it does not loop back into
  // close().
  closing_ = true;
  QDialog::done(result);
  closing_ = false;
  event->accept();
}

// Each axis is fixed only when the form reaches past the screen: on a 1024-wide screen a 400-wide
// form at x 800 is moved to x 312. Geometry is set only when it changed.
void TKorForm::showEvent(QShowEvent* event) {
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  QRect g = geometry();
  if (g.x() + g.width() > w) {
    g.setWidth(std::min(w, g.width()));
    g.moveLeft((w - g.width()) / 2);
  }
  if (g.y() + g.height() > h) {
    g.setHeight(std::min(h, g.height()));
    g.moveTop((h - g.height()) / 2);
  }
  if (g != geometry()) setGeometry(g);
  QDialog::showEvent(event);
}

// Does nothing at 8 bits of colour or fewer, with no tile loaded, or when the look is already as
// asked. DrawingLevel is global, so the change affects every form, and 3 is the value
// HasBackgroundLook reads as on.
void TKorForm::SetBackgroundLook(bool on) {
  if (GetColorDepth() <= 8 || BackgroundTile().Empty() || on == HasBackgroundLook()) return;
  DrawingLevel = on ? 3 : 2;
  // The panels paint the tile; every scrolled surface on the form is painted
  // anew, which needs no knowledge of the panels here.
  for (QAbstractScrollArea* area : findChildren<QAbstractScrollArea*>()) area->viewport()->update();
  // Lets the repaints just queued happen before returning.
  ProcessAllMessages();
}

bool TKorForm::HasBackgroundLook() const { return DrawingLevel == 3; }

// Only a TKorForm with a StatusControl is touched. The text goes to a setText the control exposes
// to Qt's meta-object system; if the call fails, it becomes the control's window title.
void SetFormStatusText(QWidget* form, const std::string& text) {
  auto* korForm = dynamic_cast<TKorForm*>(form);
  if (!korForm || !korForm->StatusControl) return;
  QWidget* control = korForm->StatusControl;
  if (!QMetaObject::invokeMethod(control, "setText", Q_ARG(QString, Q(text))))
    control->setWindowTitle(Q(text));
}

// ---- Placement and colours -----------------------------------------------------

void PlaceForm(TKorForm& form) {
  // Same 96-per-inch scaling as ScaleAndCenter, here without capping to the screen.
  if (form.Sizeable && form.PixelsPerInch() != 0)
    form.resize(static_cast<int>(std::lround(form.width() * form.PixelsPerInch() / 96.0)),
                static_cast<int>(std::lround(form.height() * form.PixelsPerInch() / 96.0)));
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  bool centring = form.Position == poDefaultSizeOnly || form.Position == poScreenCenter ||
                  form.Position == poDesktopCenter || form.Position == poMainFormCenter ||
                  form.Position == poOwnerFormCenter;
  QRect g = form.geometry();
  bool inside = g.x() + g.width() <= w && g.y() + g.height() <= h;
  // A centring position that already fits on screen is left as it is; every other form is
  // recentred and clamped.
  if (centring && inside) return;
  CenterAndClampForm(form);
}

// Size is capped to the screen, then the form is centred over its reference and clamped inside the
// screen. On a 1024-wide screen, a 400-wide form over a window at x 900, width 300, would start at
// 850 and is pulled back to 624.
void CenterAndClampForm(QWidget& form) {
  int w = ScreenWidthForForms(), h = ScreenHeightForForms();
  QWidget* reference = form.parentWidget() ? form.parentWidget()->window() : nullptr;
  if (!reference) reference = MainForm();
  // A form never centres over itself, which can happen when it is the main form.
  if (reference == &form) reference = nullptr;
  int width = std::min(form.width(), w), height = std::min(form.height(), h);
  int left, top;
  if (reference) {
    QRect r = reference->geometry();
    left = r.x() + r.width() / 2 - width / 2;
    top = r.y() + r.height() / 2 - height / 2;
  } else {
    left = (w - width) / 2;
    top = (h - height) / 2;
  }
  left = std::max(0, std::min(left, w - width));
  top = std::max(0, std::min(top, h - height));
  form.setGeometry(left, top, width, height);
}

// Computed once at static initialisation: the button face lightened by 15 per channel, each capped
// at 255.
TColor ReservedShade = RGBColor(std::min(255, RedOf(ColorToRGB(clBtnFace)) + 15),
                                std::min(255, GreenOf(ColorToRGB(clBtnFace)) + 15),
                                std::min(255, BlueOf(ColorToRGB(clBtnFace)) + 15));

// Below 16 bits per pixel the colour is returned unchanged. Each delta is cut to a signed byte
// before adding, so 200 acts as -56, and each channel is clamped to 0-255. A result equal to the
// reserved shade or the window colour is moved one step in its numeric value.
TColor ShadeColorAtDepth(TColor color, int deltaRed, int deltaGreen, int deltaBlue, int bitsPerPixel) {
  if (bitsPerPixel <= 15) return color;
  TColor rgb = ColorToRGB(color);
  auto add = [](int channel, int delta) { return std::clamp(channel + static_cast<std::int8_t>(delta), 0, 255); };
  TColor result = RGBColor(add(RedOf(rgb), deltaRed), add(GreenOf(rgb), deltaGreen), add(BlueOf(rgb), deltaBlue));
  if (result == ReservedShade)
    // One more would leave the colour range when the reserved shade is white.
    result = result < 0xFFFFFF ? result + 1 : result - 1;
  else if (result == ColorToRGB(clWindow))
    result -= 1;
  return result;
}

TColor ShadeColor(TColor color, int deltaRed, int deltaGreen, int deltaBlue) {
  return ShadeColorAtDepth(color, deltaRed, deltaGreen, deltaBlue, GetColorDepth());
}

TColor ShadeColorAll(TColor color, int delta) { return ShadeColor(color, delta, delta, delta); }

void ShadeControlColorRGB(QWidget& control, int deltaRed, int deltaGreen, int deltaBlue) {
  QPalette pal = control.palette();
  TColor shaded = ShadeColor(FromQColor(pal.color(QPalette::Window)), deltaRed, deltaGreen, deltaBlue);
  pal.setColor(QPalette::Window, ToQColor(shaded));
  control.setPalette(pal);
  control.setAutoFillBackground(true);
}

void ShadeControlColor(QWidget& control, int delta) { ShadeControlColorRGB(control, delta, delta, delta); }

// Clears the rect to white and draws a downward triangle 10 pixels wide and 5 high near its
// top-left; save and restore leave the painter's pen and brush as they were.
void DrawDropDownTriangle(QPainter& painter, const QRect& rect, const QColor& color) {
  painter.save();
  painter.fillRect(rect, Qt::white);
  QPolygon triangle;
  triangle << QPoint(rect.left() + 2, rect.top() + 5) << QPoint(rect.left() + 7, rect.top() + 10)
           << QPoint(rect.left() + 12, rect.top() + 5);
  painter.setPen(color);
  painter.setBrush(color);
  painter.drawPolygon(triangle);
  painter.restore();
}

// ---- Message boxes ---------------------------------------------------------------

namespace {

// The marks around a quoted part: control characters, which a quoted part
// never holds itself.
constexpr char kQuoteStart = '\x02';
constexpr char kQuoteEnd = '\x03';

}  // namespace

// Bytes below 32 become blanks, so the marks themselves can never occur inside a quoted part. Text
// longer than maxChars is cut with "...": "abcd" with 2 gives "ab..." between the marks, while
// text of exactly maxChars gets no dots.
std::string QuotedInBox(std::string_view text, std::size_t maxChars) {
  std::string quoted(1, kQuoteStart);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == maxChars) {
      quoted += "...";
      break;
    }
    quoted += static_cast<unsigned char>(text[i]) < 32 ? ' ' : text[i];
  }
  return quoted + kQuoteEnd;
}

// The first pass collects the text outside quoted parts; an unterminated start mark drops the
// rest. If that text has a '~', only '~' breaks lines; otherwise '\' does too, unless the text
// looks like a path (":\" anywhere or a leading '\'). Quoted parts are copied unchanged without
// their marks, and every other character goes through ConvertDosLetters.
std::string MessageBoxText(const std::string& text) {
  // The rules of "~" and "\" read the caller's own text: a quoted part is
  // neither looked at nor changed.
  std::string own;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != kQuoteStart) {
      own += text[i];
      continue;
    }
    const std::size_t end = text.find(kQuoteEnd, i);
    if (end == std::string::npos) break;
    i = end;
  }
  const bool tilde = own.find('~') != std::string::npos;
  const bool path = own.find(":\\") != std::string::npos || (!own.empty() && own[0] == '\\');
  std::string result;
  bool quoted = false;
  for (char c : text) {
    if (c == kQuoteStart || c == kQuoteEnd) {
      quoted = c == kQuoteStart;
    } else if (quoted) {
      result += c;
    } else if (c == '~' || (c == '\\' && !tilde && !path)) {
      result += '\n';
    } else {
      result += kor::ConvertDosLetters(std::string_view(&c, 1));
    }
  }
  return result;
}

// Traced: Yes and No give 4; exactly Yes, No and Cancel give 3; any other set with Cancel gives 1;
// Retry adds the bits of 5, so Retry with Cancel gives 5; Abort or Ignore forces 2.
TBoxType MessageBoxType(unsigned buttons) {
  auto has = [&](TMsgButton b) { return (buttons & ButtonSet(b)) != 0; };
  int type = 0;
  if (has(mbYes) || has(mbNo)) type |= 4;
  if (buttons == (ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel)))
    type = 3;
  else if (has(mbCancel))
    type = 1;
  if (has(mbRetry)) type |= 5;
  if (has(mbAbort)) type = 2;
  if (has(mbIgnore)) type = 2;
  return static_cast<TBoxType>(type);
}

// The active window is the parent, and the caption gets the same letter conversion as the text.
int ShowMessageBox(const std::string& caption, const std::string& text, unsigned buttons, int icon) {
  return Dialogs().MessageBox(QApplication::activeWindow(), kor::ConvertDosLetters(caption), MessageBoxText(text),
                              MessageBoxType(buttons), static_cast<TBoxIcon>(icon));
}

int ShowInfoMessage(const std::string& caption, const std::string& text) {
  return ShowMessageBox(caption, text, ButtonSet(mbOK), biInformation);
}

int AskMessage(const std::string& caption, const std::string& text, unsigned buttons) {
  return ShowMessageBox(caption, text, buttons, biInformation);
}

int AskMessage(const std::string& caption, const std::string& text, unsigned buttons,
               platform::ui::TMsgButton defaultButton) {
  return Dialogs().MessageBoxDefault(QApplication::activeWindow(), kor::ConvertDosLetters(caption),
                                     MessageBoxText(text), MessageBoxType(buttons), biInformation, defaultButton);
}

// An empty caption is replaced by "Feil!".
int ShowErrorMessage(const std::string& caption, const std::string& text) {
  return ShowMessageBox(caption.empty() ? "Feil!" : caption, text, ButtonSet(mbOK), biError);
}

// ---- Wait window -------------------------------------------------------------------

void SizeWaitForm(const std::string& caption, const std::string& text, int fontSize, int& width, int& height) {
  int lines = 1;
  std::size_t longest = caption.size();
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\r') {
      // A line ended by a carriage return counts it as one more character.
      std::size_t length = i - start + (i < text.size() ? 1 : 0);
      longest = std::max(longest, length);
      if (i < text.size()) ++lines;
      start = i + 1;
    }
  }
  width = fontSize * (static_cast<int>(longest) + 10) * 2 / 3;
  height = (fontSize + 2) * (lines + 6);
}

void ShowWaitMessage(const std::string& caption, const std::string& text) {
  std::string t = text;
  // '~' and '\' become line breaks only when the text has no CR of its own.
  if (t.find('\r') == std::string::npos) {
    for (char& c : t)
      if (c == '~') c = '\r';
    for (char& c : t)
      if (c == '\\') c = '\r';
  }
  // Only one wait window exists; any earlier one is hidden first.
  HideWaitMessage();
  std::string shownCaption = kor::ConvertDosLetters(caption);
  t = kor::ConvertDosLetters(t);
  int width = 0, height = 0;
  SizeWaitForm(shownCaption, t, 8, width, height);
  // The leading CR is added after sizing, so it does not count toward the height.
  if (t.empty() || t[0] != '\r') t.insert(0, 1, '\r');
  std::string lines;
  for (char c : t) lines += c == '\r' ? '\n' : c;
  Dialogs().ShowWait(shownCaption, lines, width, height);
}

void HideWaitMessage() {
  // FlushKeyboardMessages runs only when a wait window was actually shown.
  if (Dialogs().WaitShown()) {
    Dialogs().HideWait();
    FlushKeyboardMessages();
  }
}

// ---- Progress window -------------------------------------------------------------

TFormProgress::TFormProgress(QWidget* owner) : QDialog(owner) {
  // With CustomizeWindowHint and only the title hint, the window has a title bar without close,
  // minimise or maximise buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  resize(334, 95);
  ProgressText = new QLabel(this);
  ProgressText->move(8, 11);
  ProgressText->resize(318, 13);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setGeometry(7, 25, 313, 16);
  ProgressBar->setTextVisible(false);
  ProgressBar->setValue(0);
  btnCancel = new QPushButton("Avbryt", this);
  btnCancel->setGeometry(131, 57, 75, 25);
  btnCancel->hide();
  // Centred on the owner when there is one.
  if (owner) move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
}

TProgress::TProgress(QWidget* owner) : form_(std::make_unique<TFormProgress>(owner)) {
  // Paired with restoreOverrideCursor in the destructor; Qt stacks override cursors, so each
  // progress must restore exactly one.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  form_->setWindowTitle(Q("Vent et \xF8yeblikk..."));
  form_->ProgressText->clear();
  QObject::connect(form_->btnCancel, &QPushButton::clicked, [this] { btnCancelClick(); });
}

TProgress::~TProgress() {
  // The form is destroyed before the cursor is restored.
  form_.reset();
  QApplication::restoreOverrideCursor();
}

int TProgress::GetMax() const { return form_->ProgressBar->maximum(); }
int TProgress::GetMin() const { return form_->ProgressBar->minimum(); }
int TProgress::GetPosition() const { return form_->ProgressBar->value(); }
std::string TProgress::GetText() const { return kor::Utf8ToWin1252(form_->ProgressText->text().toStdString()); }

// Lowers the minimum first when needed so the range stays valid; SetMin mirrors this for the
// maximum.
void TProgress::SetMax(int value) {
  if (value < GetMin()) form_->ProgressBar->setMinimum(value);
  form_->ProgressBar->setMaximum(value);
}

void TProgress::SetMin(int value) {
  if (value > GetMax()) form_->ProgressBar->setMaximum(value);
  form_->ProgressBar->setMinimum(value);
}

// The first position shows the form, so CanCancel must be set before it. Height is (3*CanCancel +
// 6) times the bar's height: with the 16-pixel bar, 96 without Cancel and 144 with it.
void TProgress::SetPosition(int value) {
  if (!shown_) {
    shown_ = true;
    form_->btnCancel->setVisible(CanCancel);
    form_->resize(form_->width(), (3 * (CanCancel ? 1 : 0) + 6) * form_->ProgressBar->height());
    form_->show();
  }
  form_->ProgressBar->setValue(value);
  // Processing messages repaints the bar and lets a Cancel click reach btnCancelClick during long
  // work.
  ProcessAllMessages();
}

void TProgress::SetCaption(const std::string& text) {
  form_->setWindowTitle(Q(text));
  ProcessAllMessages();
}

// The step is relative to the current position, and the text is set first so it appears when the
// form is shown.
void TProgress::StepWithText(int step, const std::string& text) {
  form_->ProgressText->setText(Q(text));
  SetPosition(GetPosition() + step);
}

// Sets the flag and disables the button so a second click has no effect.
void TProgress::btnCancelClick() {
  cancelled_ = true;
  form_->btnCancel->setEnabled(false);
}

}  // namespace screen
