/*
 * Implements the edit controls: a shared change-delay timer, the unfocused painting of the base
 * edit, the filter-driven edit with its numeric and mask variants, a combo box and a check box.
 * Text typed into a TFastEdit passes through its edit filter, and EditChanged asks DeferChange
 * whether the shared timer should hold the change back; otherwise FireChange writes the bound
 * variable and calls OnChange. The timer times only the control that focusInEvent handed it, and
 * it fires through TDelayedChange on its third tick. focusOutEvent fires any pending change before
 * the focus is gone. TNumEdit rebuilds its mask from its options and keeps the stored value, and
 * TMalEdit checks the entry on leaving and pulls the focus back when the check fails.
 */
#include "screen/controls/FastEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include "platform/ui/KeyMap.h"
#include "library/dates/KorDates.h"
#include "screen/forms/KorForm.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace screen {

using namespace platform::ui;

namespace {

// Converts the program's Windows-1252 text into the UTF-8 that QString::fromStdString reads.
QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// A function-local static holds the one timer pointer, so Instance and Existing see the same
// pointer.
TChangeEventTimer*& TimerInstance() {
  static TChangeEventTimer* timer = nullptr;
  return timer;
}

// True while the application shuts down; a pending change is not fired then.
bool Terminating() { return QCoreApplication::closingDown(); }

// Gives the focus back to a control once the focus change under way is done.
void RefocusLater(QWidget* control) {
  // A zero-delay single shot runs after the current event returns, so the focus change under way
  // finishes first and this setFocus comes last. With the control as context, the call is dropped
  // if the control is destroyed before it runs.
  QTimer::singleShot(0, control, [control] { control->setFocus(Qt::OtherFocusReason); });
}

}  // namespace

// ---- TChangeEventTimer -----------------------------------------------------------

TChangeEventTimer::TChangeEventTimer() : QObject(QCoreApplication::instance()) {
  // Parented to the application object, the timer is deleted along with it.
  timer_.setInterval(Interval);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
}

TChangeEventTimer& TChangeEventTimer::Instance() {
  TChangeEventTimer*& timer = TimerInstance();
  if (!timer) {
    timer = new TChangeEventTimer();
    // When the application object deletes the timer, the pointer goes back to null, so Existing
    // reports none and a later Instance builds a new timer.
    QObject::connect(timer, &QObject::destroyed, [] { TimerInstance() = nullptr; });
  }
  return *timer;
}

TChangeEventTimer* TChangeEventTimer::Existing() { return TimerInstance(); }

void TChangeEventTimer::SetControl(QWidget* control) {
  control_ = control;
  // Switching controls drops any running count. The previous control's pending change is not fired
  // here; its focusOutEvent fires it.
  timer_.stop();
  count_ = 0;
}

void TChangeEventTimer::SetActive(bool active) {
  // Every call resets the count, so each deferred keystroke pushes the firing back. The running
  // QTimer is not restarted, so the first tick comes 0 to 400 ms later and the third comes 800 to
  // 1200 ms later.
  count_ = 0;
  if (!active)
    timer_.stop();
  else if (!timer_.isActive())
    timer_.start();
}

void TChangeEventTimer::Tick() {
  // Ticks one and two only count, and the third fires. A tick while the timer is stopped does
  // nothing.
  if (!timer_.isActive() || ++count_ < 3) return;
  timer_.stop();
  count_ = 0;
  // QPointer gives null once the control is destroyed, and a widget without TDelayedChange is
  // skipped.
  if (auto* target = dynamic_cast<TDelayedChange*>(control_.data())) target->FireDelayedChange();
}

bool TChangeEventTimer::DeferChange(QWidget* control, bool delay, bool& pending) {
  TChangeEventTimer* timer = Existing();
  // Only a delaying control that is the timed one waits. Any other change, such as one set by the
  // program while the control is unfocused, fires at once.
  if (!delay || !timer || timer->Control() != control) return false;
  pending = true;
  timer->SetActive(true);
  return true;
}

void TChangeEventTimer::ChangeFired(bool delay, bool& pending) {
  // A control without delay never started the timer, so there is nothing to reset.
  if (!delay) return;
  pending = false;
  // Stopping the timer keeps a change fired early, for example on focus out, from firing again on
  // the third tick.
  if (TChangeEventTimer* timer = Existing()) timer->SetActive(false);
}

// ---- TCustomKorhaugEdit ----------------------------------------------------------

TCustomKorhaugEdit::TCustomKorhaugEdit(QWidget* parent) : QLineEdit(parent) {}

void TCustomKorhaugEdit::SetFlat(bool flat) {
  flat_ = flat;
  update();
}

QPoint TCustomKorhaugEdit::TextMargins() const {
  // A flat frame is 2 px wide, a sunken one 1 px, and no frame 0; a flat framed edit gets margins
  // (4, 2).
  int border = !hasFrame() ? 0 : flat_ ? 2 : 1;
  // The line edit's own inner margin, as it uses while it has the focus.
  constexpr int innerMargin = 2;
  return {innerMargin + border, border};
}

QColor TCustomKorhaugEdit::PaintEditBackground(QPainter& painter) {
  // The edit's palette is the parent's unless the edit was given its own colours.
  QPalette palette = this->palette();
  QWidget* parent = parentWidget();
  // A disabled edit takes the parent's Window colour so it blends into the form; without a parent
  // it uses its own palette's Window colour.
  QColor background = isEnabled() ? palette.color(QPalette::Active, QPalette::Base)
                                  : (parent ? parent->palette() : palette).color(QPalette::Active, QPalette::Window);
  QColor text = isEnabled() ? palette.color(QPalette::Active, QPalette::Text)
                            : palette.color(QPalette::Disabled, QPalette::Text);
  painter.fillRect(rect(), background);
  if (!hasFrame()) return text;
  if (flat_) {
    painter.setPen(QColor(128, 128, 128));
    painter.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the 1 px outline inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  } else {
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Clearing the focus flag draws the panel as an unfocused one.
    option.state &= ~QStyle::State_HasFocus;
    // The computed background, the parent's colour when disabled, replaces the style's Base
    // colour.
    option.palette.setColor(QPalette::Base, background);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
  }
  return text;
}

// ---- TFastEdit -------------------------------------------------------------------

TFastEdit::TFastEdit(QWidget* parent) : TCustomKorhaugEdit(parent), adapter_(this), filter_(&adapter_) {
  // Every text change, whether typed or written by the filter, goes through EditChanged.
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { EditChanged(); });
}

TFastEdit::~TFastEdit() {
  // A form closed while the user was typing: its edit is no longer timed.
  if (TChangeEventTimer* timer = TChangeEventTimer::Existing(); timer && timer->Control() == this)
    timer->SetControl(nullptr);
}

void TFastEdit::PaintOverlay(QPainter& painter, const QRect& rect) {
  (void)painter;
  (void)rect;
}

void TFastEdit::SetMask(const std::string& mask) { filter_.SetMask(mask); }

void TFastEdit::SetStr(const std::string& value) { filter_.SetStr(value); }

void TFastEdit::SetFmtStr(const std::string& text) {
  filter_.SetFmtStr(text);
  filter_.ShowText(filter_.GetFmtStr());
}

void TFastEdit::InsertText(const std::string& text) {
  // Only an edit with the focus has a caret.
  if (!hasFocus()) return;
  std::string shown = filter_.GetFmtStr();
  // The clamp keeps the insertion inside the display text when the caret lies beyond it.
  int caret = std::clamp(cursorPosition(), 0, static_cast<int>(shown.size()));
  shown.insert(static_cast<std::size_t>(caret), text);
  SetFmtStr(shown);
  // The caret moves past the inserted text; caret 3 with "ab" ends at 5.
  setCursorPosition(caret + static_cast<int>(text.size()));

}

void TFastEdit::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  update();
}

void TFastEdit::SetChangeDelay(bool on) {
  changeDelay_ = on;
  // Creating the timer now lets focusInEvent hand this edit to it.
  if (on) TChangeEventTimer::Instance();
}

void TFastEdit::EditChanged() {
  filter_.SyncFromEdit();
  // Text the filter writes while Quiet fires no change.
  if (filter_.Quiet()) return;
  if (TChangeEventTimer::DeferChange(this, changeDelay_, changePending_)) return;
  FireChange();
}

void TFastEdit::FireChange() {
  TChangeEventTimer::ChangeFired(changeDelay_, changePending_);
  // The bound variable gets the stored value, converted to its kind, before OnChange runs.
  if (bound_.Set()) kor::TextToTypedValue(GetStr(), bound_.address, bound_.kind);
  if (OnChange) OnChange(*this);
}

bool TFastEdit::event(QEvent* event) {
  // A template edit takes Tab for its own group moves while there is a group to go to.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab normally moves the focus before keyPressEvent sees it, so it is caught here. When the
    // filter wants it, it goes in as an ordinary key, and returning true stops the focus move.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        filter_.WantsTab(ShiftStateOf(key->modifiers()))) {
      keyPressEvent(key);
      return true;
    }
  }
  return TCustomKorhaugEdit::event(event);
}

void TFastEdit::focusInEvent(QFocusEvent* event) {
  // Making this edit the timed control also resets the count.
  if (changeDelay_) TChangeEventTimer::Instance().SetControl(this);
  GuardEvent([this] { filter_.Enter(); });
  focused_ = true;
  TCustomKorhaugEdit::focusInEvent(event);
  // Unfocused painting placed the text by alignment_; the repaint switches to the line edit's own
  // drawing.
  if (alignment_ != taLeftJustify) update();
  if (OnEnter) GuardEvent([this] { OnEnter(*this); });
}

void TFastEdit::focusOutEvent(QFocusEvent* event) {
  if (changeDelay_) {
    TChangeEventTimer* timer = TChangeEventTimer::Existing();
    if (timer && timer->Control() == this) timer->SetControl(nullptr);
    // A waiting change fires now so leaving never loses it. The timer was released first, so it
    // cannot fire the change a second time.
    if (changePending_ && !Terminating()) GuardEvent([this] { FireChange(); });
  }
  GuardEvent([this] { filter_.Exit(); });
  focused_ = false;
  TCustomKorhaugEdit::focusOutEvent(event);
  update();
  if (OnExit) GuardEvent([this] { OnExit(*this); });
}

void TFastEdit::keyPressEvent(QKeyEvent* event) {
  bool consumed = false;
  GuardEvent([&] {
    // The filter sees the key first, with OnKeyDown and OnKeyPress as its hooks; a consumed key
    // never reaches QLineEdit.
    consumed = FilterKeyPress(
        filter_, *event, [this](int& key, unsigned char shift) { if (OnKeyDown) OnKeyDown(key, shift); },
        [this](char& c) { if (OnKeyPress) OnKeyPress(c); });
  });
  if (consumed) {
    event->accept();
    return;
  }
  TCustomKorhaugEdit::keyPressEvent(event);
}

void TFastEdit::paintEvent(QPaintEvent* event) {
  // With the focus, the line edit paints itself, caret and selection included, and only the
  // overlay is added.
  if (hasFocus()) {
    TCustomKorhaugEdit::paintEvent(event);
    QPainter painter(this);
    PaintOverlay(painter, contentsRect());
    return;
  }
  QPainter painter(this);
  QColor textColor = PaintEditBackground(painter);
  QPoint margins = TextMargins();
  // The clip is inset by the border width on every side so text never covers the frame.
  QRect client = rect().adjusted(margins.y(), margins.y(), -margins.y(), -margins.y());
  QString shown = text();
  int width = painter.fontMetrics().horizontalAdvance(shown);
  int x = margins.x();
  // For a 100 px edit, 40 px of text and a 3 px margin, right alignment gives x 57 and centring
  // gives 30, with no margin.
  if (alignment_ == taRightJustify)
    x = rect().width() - width - margins.x();
  else if (alignment_ == taCenter)
    x = (rect().width() - width) / 2;
  painter.setClipRect(client);
  painter.setPen(textColor);
  // The full-height line lets AlignVCenter centre the text; the extra pixel keeps the last column
  // from being cut.
  QRect line(x, 0, width + 1, rect().height());
  painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
  painter.setClipping(false);
  PaintOverlay(painter, contentsRect());
}

// ---- TNumEdit --------------------------------------------------------------------

TNumEdit::TNumEdit(QWidget* parent) : TFastEdit(parent) { SetFmt1000(true); }

// Reads the current options back from the filter, so each setter changes one option and keeps the
// rest.
TNumEditOptions TNumEdit::Options() const {
  TNumEditOptions options;
  options.fmt1000 = Fmt1000();
  options.decimals = Decimals();
  options.allowNegative = AllowNegative();
  options.allowPositive = AllowPositive();
  options.showNull = ShowNull();
  options.factor = Factor();
  options.postfix = Postfix();
  return options;
}

void TNumEdit::Rebuild(const TNumEditOptions& options) {
  // The value stays as it is stored; only its display follows the new mask.
  std::string value = GetStr();
  SetMask(BuildNumEditMask(options));
  // Writing the saved value back reformats it under the new mask.
  SetStr(value);
}

void TNumEdit::SetDecimals(int decimals) {
  TNumEditOptions o = Options();
  o.decimals = decimals;
  Rebuild(o);
}

void TNumEdit::SetFmt1000(bool on) {
  TNumEditOptions o = Options();
  o.fmt1000 = on;
  Rebuild(o);
}

void TNumEdit::SetAllowNegative(bool on) {
  TNumEditOptions o = Options();
  // At least one sign stays allowed: forbidding negatives while positives are off turns positives
  // back on.
  if (!on && !o.allowPositive) o.allowPositive = true;
  o.allowNegative = on;
  Rebuild(o);
}

void TNumEdit::SetAllowPositive(bool on) {
  TNumEditOptions o = Options();
  o.allowPositive = on;
  // Likewise, forbidding positives while negatives are off turns negatives back on.
  if (!on && !o.allowNegative) o.allowNegative = true;
  Rebuild(o);
}

void TNumEdit::SetShowNull(bool on) {
  TNumEditOptions o = Options();
  o.showNull = on;
  Rebuild(o);
}

void TNumEdit::SetFactor(double factor) {
  TNumEditOptions o = Options();
  o.factor = factor;
  Rebuild(o);
}

void TNumEdit::SetPostfix(const std::string& postfix) {
  TNumEditOptions o = Options();
  o.postfix = postfix;
  Rebuild(o);
}

// The value is formatted to Decimals() places and stored through SetStr like any stored text.
void TNumEdit::SetValue(double value) { SetStr(kor::FormatDecimal(Decimals(), value)); }

// ---- TMalEdit --------------------------------------------------------------------

TMalEdit::TMalEdit(QWidget* parent) : TFastEdit(parent) { SetMal("A"); }

void TMalEdit::SetMaskKind(TMaskEditKind kind) {
  // The kind is stored before SetMal, so a date mask derives its date format.
  kind_ = kind;
  // The table is indexed in TMaskEditKind order; mkCustom's entry is null, so a custom edit keeps
  // its mask.
  static const char* const masks[] = {nullptr,         "####",       "## ## ## ##", "##.##.##.#####",
                                      "####.##.#####", "DD.MM.YYYY", "##:##:##"};
  if (masks[kind]) SetMal(masks[kind]);
  update();
}

void TMalEdit::SetMal(const std::string& mask) {
  SetMask(mask);
  if (kind_ != mkDate) return;
  std::string format;
  // An unreadable date mask keeps the previous format and shows a message.
  if (DateFormatOfMask(mask, format))
    dateFormat_ = format;
  else
    ShowErrorMessage("", "Ulovlig datoformat");
}

bool TMalEdit::Refuse() {
  RefocusLater(this);
  return false;
}

bool TMalEdit::ExitCheck() {
  std::string shown = GetFmtStr();
  switch (kind_) {
    case mkDate: {
      // An empty date is always accepted.
      if (shown.empty()) return true;
      std::string full = shown;
      // CompleteDateEntry completes `full` in place and reports whether it is a valid date.
      bool valid = CompleteDateEntry(full, dateFormat_);
      if (defaultCheck_ && !valid) {
        ShowErrorMessage("Feil", "Dato er ikke korrekt");
        return Refuse();
      }
      // Unchecked, an entry that is no date is cleared where the format is whole.
      if (!valid && dateFormat_.find("YYYY") != std::string::npos) full.clear();
      // The text is written back only when completing or clearing changed it.
      if (full != shown) SetFmtStr(full);
      return true;
    }
    case mkTime: {
      if (shown.empty()) return true;
      std::string completed = shown;
      // Time is checked whatever defaultCheck_ says.
      if (!CompleteTimeEntry(completed, GetMask())) {
        ShowErrorMessage("Feil", "Klokkeslett er ikke korrekt");
        return Refuse();
      }
      if (completed != shown) SetFmtStr(completed);
      return true;
    }
    case mkPersNr: {
      if (!defaultCheck_) return true;
      std::string value = GetStr();
      // A six-digit value passes as a date only with persNrAcceptDate_ on and a valid date. Any
      // other value must pass the personal-number check; empty always passes.
      bool digitsOnly = value.size() == 6 && kor::KeepChars(value, kor::CharSetOf("0123456789")) == value;
      bool valid = value.empty() ||
                   (digitsOnly && persNrAcceptDate_ && kor::IsValidDateInt(kor::TextToDateInt(value))) ||
                   kor::IsValidPersonalNumber(value);
      if (valid) return true;
      ShowMessageBox("Feil", "Personnummer er ikke korrekt", ButtonSet(mbOK), biWarning);
      return Refuse();
    }
    case mkAccount: {
      std::string value = GetStr();
      // An empty value, or any value when the check is off, passes.
      if (!defaultCheck_ || value.empty() || kor::IsValidAccountNumber(value)) return true;
      ShowMessageBox("Feil", "Kontonummer ikke korrekt", ButtonSet(mbOK), biWarning);
      return Refuse();
    }
    default:
      return true;
  }
}

void TMalEdit::focusOutEvent(QFocusEvent* event) {
  // The result is not used here: on failure Refuse has already queued the refocus, and the
  // focus-out still runs so a pending change fires.
  GuardEvent([this] { ExitCheck(); });
  TFastEdit::focusOutEvent(event);
}

// ---- TChoiceBox ------------------------------------------------------------------

TChoiceBox::TChoiceBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // The list calls back with this box as its user data, so any change of the items rebuilds the
  // rows.
  filter_.GetList().SetOnChange([](void* user, TChoiceList&) { static_cast<TChoiceBox*>(user)->Rebuild(); }, this);
  // Only the user's choice is a change here; a choice set by the program
  // fires through SetChoice.
  QObject::connect(this, &QComboBox::activated, this, [this] { GuardEvent([this] { Change(); }); });
}

TChoiceBox::~TChoiceBox() {
  // Unhooked so the list never calls back into a destroyed box.
  filter_.GetList().SetOnChange(nullptr, nullptr);
  if (TChangeEventTimer* timer = TChangeEventTimer::Existing(); timer && timer->Control() == this)
    timer->SetControl(nullptr);
}

void TChoiceBox::Rebuild() {
  // The selected text is saved before clear() drops it.
  std::string selected = currentIndex() >= 0 ? CurrentText1252() : std::string();
  bool hadSelection = currentIndex() >= 0;
  rebuilding_ = true;
  clear();
  const TChoiceList& list = filter_.GetList();
  for (int i = 0; i < list.Count(); ++i) addItem(ToQt(filter_.ItemText(i)));
  int row = -1;
  // The former selection is found again by its display text, even if the rows moved.
  if (hadSelection) row = findText(ToQt(selected), Qt::MatchExactly);
  // A box that may not be empty falls back to the first row; a deletable box stays empty when the
  // old text is gone.
  if (row < 0 && !canDelete_ && list.Count() > 0) row = 0;
  setCurrentIndex(row);
  rebuilding_ = false;
}

std::string TChoiceBox::CurrentText1252() const { return kor::Utf8ToWin1252(currentText().toStdString()); }

// The code comes from the filter by row, so it can differ from the shown text.
std::string TChoiceBox::Choice() const { return currentIndex() < 0 ? std::string() : filter_.ItemCode(currentIndex()); }

void TChoiceBox::SetChoice(const std::string& value) {
  int row = filter_.GetList().IndexOf(value);
  // Choosing the current row again fires no change.
  if (row == currentIndex()) return;
  setCurrentIndex(row);
  // The activated signal reports only user choices, so a choice made by the program fires here.
  Change();
}

void TChoiceBox::SetChangeDelay(bool on) {
  changeDelay_ = on;
  if (on) TChangeEventTimer::Instance();
}

void TChoiceBox::SetCanDelete(bool on) {
  canDelete_ = on;
  // Turning deletion off with nothing selected selects the first row, with no change event.
  if (!on && currentIndex() < 0 && count() > 0) setCurrentIndex(0);
}

void TChoiceBox::Change() {
  if (TChangeEventTimer::DeferChange(this, changeDelay_, changePending_)) return;
  FireChange();
}

void TChoiceBox::FireChange() {
  TChangeEventTimer::ChangeFired(changeDelay_, changePending_);
  // The bound variable gets the unformatted shown text, not the item code.
  if (bound_.Set()) kor::TextToTypedValue(filter_.UnformatStr(CurrentText1252()), bound_.address, bound_.kind);
  if (OnChange) OnChange(*this);
}

void TChoiceBox::focusInEvent(QFocusEvent* event) {
  if (changeDelay_) TChangeEventTimer::Instance().SetControl(this);
  QComboBox::focusInEvent(event);
}

void TChoiceBox::focusOutEvent(QFocusEvent* event) {
  if (changeDelay_) {
    TChangeEventTimer* timer = TChangeEventTimer::Existing();
    if (timer && timer->Control() == this) timer->SetControl(nullptr);
    if (changePending_ && !Terminating()) GuardEvent([this] { FireChange(); });
  }
  QComboBox::focusOutEvent(event);
}

void TChoiceBox::keyPressEvent(QKeyEvent* event) {
  int key = VirtualKeyOf(*event);
  // Backspace or Delete without Ctrl clears a deletable box and fires the change; on any other box
  // the key is swallowed.
  if ((key == VK_BACK || key == VK_DELETE) && !HasCtrl(ShiftStateOf(event->modifiers()))) {
    if (canDelete_) {
      setCurrentIndex(-1);
      GuardEvent([this] { Change(); });
    }
    event->accept();
    return;
  }
  if (key == VK_SPACE) {
    // Space opens the list.
    showPopup();
    event->accept();
    return;
  }
  QComboBox::keyPressEvent(event);
}

// ---- TBoxCheck -------------------------------------------------------------------

TBoxCheck::TBoxCheck(QWidget* parent) : QCheckBox(parent) {
  QObject::connect(this, &QCheckBox::clicked, this, [this] {
    // The variable is updated before OnClick, so the handler sees the new state. Only the clicked
    // signal does this; setChecked changes neither.
    if (bound_) *bound_ = isChecked();
    if (OnClick) GuardEvent([this] { OnClick(*this); });
  });
}

}  // namespace screen
