// The shared real windows: attach and detach, colours by state, key
// pre-processing, Tab, commit on leaving, and the behaviour of each kind.
#include "screen/panel/KorShare.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <utility>

#include "platform/ui/Colors.h"
#include "platform/ui/DrawGrid.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/KeyMap.h"
#include "screen/controls/LineEditAdapter.h"
#include "screen/panel/KorCtrls.h"
#include "screen/forms/KorForm.h"
#include "screen/controls/MemoEntry.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

namespace {

// The Qt widget of a shared window: every event of interest goes to its window.
template <class Base>
class TShareWidget : public Base {
 public:
  explicit TShareWidget(TKorShareCtrl* owner) : owner_(owner) {}

 protected:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(e);
      bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
      if (tab && owner_->WantsTab(*key)) {
        this->keyPressEvent(key);
        return true;
      }
    }
    return Base::event(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    GuardEvent([&] { owner_->HandleKey(e, [this](QKeyEvent* k) { Base::keyPressEvent(k); }); });
  }
  void focusInEvent(QFocusEvent* e) override {
    GuardEvent([&] { owner_->HandleFocusIn([&] { Base::focusInEvent(e); }); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    GuardEvent([&] { owner_->HandleFocusOut(e->reason(), [&] { Base::focusOutEvent(e); }); });
  }
  void mousePressEvent(QMouseEvent* e) override {
    GuardEvent([&] { owner_->MousePress(e, [this](QMouseEvent* m) { Base::mousePressEvent(m); }); });
    // The window took the click: it does not go on to the panel below.
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    GuardEvent([&] { owner_->MouseRelease(e, [this](QMouseEvent* m) { Base::mouseReleaseEvent(m); }); });
    e->accept();
  }
  void paintEvent(QPaintEvent* e) override {
    if (owner_->Attaching()) return;
    if (!owner_->Paint(*this)) Base::paintEvent(e);
  }

 private:
  TKorShareCtrl* owner_;
};

// The line of the edit windows: the window's cut, copy and paste reach it
// as the keys do, and so do the line's own menu, the middle click and a
// drop, so that an amount pasted by any of them reads as one pasted by the
// keys.
class TShareLine : public TShareWidget<QLineEdit>, public ClipboardHandler {
 public:
  explicit TShareLine(TKorShareEdit* owner) : TShareWidget<QLineEdit>(owner), owner_(owner) {}
  void CutToClipboard() override { cut(); }
  void CopyToClipboard() override { copy(); }
  void PasteFromClipboard() override {
    GuardEvent([this] { owner_->PasteFromClipboard(); });
  }

 protected:
  void dropEvent(QDropEvent* e) override {
    bool dropped = false;
    GuardEvent([&] { dropped = owner_->Drop(*e); });
    if (!dropped) QLineEdit::dropEvent(e);
  }
  void contextMenuEvent(QContextMenuEvent* e) override {
    ShowEditMenu(*this, *e, [this] { owner_->PasteFromClipboard(); });
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The line's own middle click would put the selection in as it stands.
    if (IsMiddleClick(*e)) {
      GuardEvent([this] { owner_->PasteSelection(); });
      e->accept();
      return;
    }
    TShareWidget<QLineEdit>::mouseReleaseEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    // The line selects the word (and times a third click, which selects
    // all); in a figure the word is the whole figure.
    QLineEdit::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton) GuardEvent([this] { owner_->SelectWholeFigure(); });
  }

 private:
  TKorShareEdit* owner_;
};

// The list window: its focus handling has its own steps.
class TShareList : public TShareWidget<QListWidget> {
 public:
  explicit TShareList(TKorShareCombo* owner) : TShareWidget<QListWidget>(owner), combo_(owner) {}

 protected:
  void focusInEvent(QFocusEvent* e) override {
    GuardEvent([&] { combo_->HandleComboFocusIn([&] { QListWidget::focusInEvent(e); }); });
  }
  void focusOutEvent(QFocusEvent* e) override {
    GuardEvent([&] { combo_->HandleComboFocusOut(e->reason(), [&] { QListWidget::focusOutEvent(e); }); });
  }
  void paintEvent(QPaintEvent* e) override {
    if (combo_->Attaching()) return;
    QListWidget::paintEvent(e);
  }

 private:
  TKorShareCombo* combo_;
};

bool IsNavigationKey(int key) {
  return key == VK_TAB || key == VK_PRIOR || key == VK_NEXT || key == VK_LEFT || key == VK_UP || key == VK_RIGHT ||
         key == VK_DOWN;
}

QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// Whether the keys of the widget's window reach the widget. Qt's focus says
// so only while the window is the active one; where the keyboard reaches a
// window that is not (no window manager, some remote sessions), the keys go
// to the window's own focus widget and no focus event tells of a move.
bool TakesKeys(const QWidget* widget) {
  return widget && (widget->hasFocus() || widget->window()->focusWidget() == widget);
}


}  // namespace

QColor PanelFontColor(const TKorPanel& panel) { return panel.palette().color(QPalette::WindowText); }

void DrawTextAt(QPainter& painter, int x, int y, const std::string& text, bool rightAligned) {
  QString t = ToQt(text);
  QFontMetrics metrics(painter.font());
  painter.drawText(rightAligned ? x - metrics.horizontalAdvance(t) : x, y + metrics.ascent(), t);
}

void SendMouseButton(QWidget* widget, QEvent::Type type, QPoint at) {
  QWidget* target = widget;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    target = area->viewport();
    at = target->mapFrom(widget, at);
  }
  Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, buttons, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &event);
}


// ---- The common window -----------------------------------------------------------

TKorShareCtrl::TKorShareCtrl(TKorPanel* panel) : panel_(panel) {}

TKorShareCtrl::~TKorShareCtrl() {
  if (panel_->ActiveWindow() == this) panel_->SetActiveWindow(nullptr);
  delete widget_.data();
}

void TKorShareCtrl::SetWidget(QWidget* widget) {
  widget_ = widget;
  widget->setParent(panel_->viewport());
  widget->hide();
  widget->setEnabled(true);
  widget->setFocusPolicy(Qt::StrongFocus);
  // The newest window heads the panel's chain.
  for (int kind = skLeftEdit; kind <= skButton; ++kind)
    if (auto* other = dynamic_cast<TKorShareCtrl*>(panel_->SharedWindow(kind)); other && other != this && !next_)
      next_ = other;
}

TKorObject* TKorShareCtrl::Object() const { return object_; }

void TKorShareCtrl::PreKeyDown(int&, TShiftState, bool&) {}
void TKorShareCtrl::PreKeyPress(char&) {}
bool TKorShareCtrl::WantsNavKey(int) const { return true; }
void TKorShareCtrl::SetFilter(TCustomFilter*) {}

void TKorShareCtrl::GetColors(int state, QColor& text, QColor& background) const {
  QColor font = PanelFontColor(*panel_);
  if (state <= osSkipped) {
    text = font;
    background = panel_->BrushColor();
  } else if (state == osHighlighted) {
    text = ToQColor(clNavy);
    background = Qt::white;
  } else {
    text = font;
    background = Qt::white;
  }
}

void TKorShareCtrl::SetBounds(int x, int y, int width, int height, bool repaint) {
  if (!widget_) return;
  widget_->setGeometry(x, y, std::max(0, width), std::max(0, height));
  if (repaint) widget_->update();
}

void TKorShareCtrl::Collapse() {
  if (!widget_) return;
  widget_->setGeometry(QRect());
  widget_->show();
  shown_ = true;
}

void TKorShareCtrl::Repaint(bool erase) {
  (void)erase;  // Qt paints the background first
  if (shown_ && widget_)
    widget_->update();
  else if (object_)
    object_->Invalidate(false);
}

void TKorShareCtrl::Scrolled() {
  if (shown_ && object_) object_->PlaceEditor();
}

void TKorShareCtrl::Navigate(int key, TShiftState shift) { NavigatePanel(panel_, object_, key, shift); }

void TKorShareCtrl::Forget(const TKorObject* object) {
  if (refused_ == object) refused_ = nullptr;
  if (object_ != object) return;
  object_ = nullptr;
  if (panel_->ActiveWindow() == this) Detach();
}

void TKorShareCtrl::Attach(TKorCtrl* object) {
  bool wasBusy = panel_->AttachBusy;
  panel_->AttachBusy = true;
  struct Restore {
    TKorPanel* p;
    bool v;
    ~Restore() { p->AttachBusy = v; }
  } restore{panel_, wasBusy};

  // Moving between two fields of one kind keeps this window: the field left
  // behind is let go as any other leave (its exit step runs and its filter
  // lets go of the window, or it would keep writing into the field entered
  // next), and, when the window took the keys, committed and told.
  bool leaving = shown_ && object_ && object_ != object;
  bool switching = leaving && TakesKeys(widget_);
  if (leaving) {
    TKorCtrl* old = object_;
    DoDetach();
    if (switching && object_ == old) CommitLeaving(old);
    if (switching && object_ == old) old->SendMsg(kmExit, 0, 0);
  }
  if (panel_->ActiveWindow() && panel_->ActiveWindow() != this) panel_->DetachActiveWindow();
  object_ = object;
  object->ClearModified();
  attaching_ = true;
  try {
    object->AttachEditor();
  } catch (...) {
    attaching_ = false;
    throw;
  }
  FlushKeyboardMessages();
  panel_->SetActiveWindow(this);
  attaching_ = false;
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
  Repaint(false);
  if (switching && object_ == object) object->SendMsg(kmEnter, 0, 0);
}

void TKorShareCtrl::DoDetach() {}

void TKorShareCtrl::CommitLeaving(TKorCtrl* object) {
  if (!object->IsModified()) return;
  if (object->ExitCheck()) {
    object->Changed();
    return;
  }
  refused_ = object;
  RunAfter(widget_.data(), 0, [this] {
    if (!refused_) return;
    refused_->ExitRefused();
    // The message box lets posted rebuilds run: the object may be gone.
    TKorCtrl* refused = std::exchange(refused_, nullptr);
    if (refused && refused->Focus()) refused->Modified = true;
  });
}

void TKorShareCtrl::Detach() {
  DoDetach();
  if (widget_) {
    // Hiding a focused widget would hand the focus down the form's chain;
    // the panel takes it, and the window sees itself left. Outside the
    // active window no focus event comes: the field is left all the same.
    if (TakesKeys(widget_)) {
      if (!widget_->hasFocus()) HandleFocusOut(Qt::OtherFocusReason, [] {});
      panel_->setFocus(Qt::OtherFocusReason);
    }
    widget_->setGeometry(QRect());
    widget_->hide();
  }
  shown_ = false;
  if (panel_->ActiveWindow() == this) panel_->SetActiveWindow(nullptr);
  Repaint(false);
}

bool TKorShareCtrl::WantsTab(const QKeyEvent& event) const {
  if (event.modifiers() & Qt::ControlModifier) return true;
  if (!object_) return false;
  bool back = event.key() == Qt::Key_Backtab || (event.modifiers() & Qt::ShiftModifier);
  return HasObjectInTabDirection(panel_, object_, back);
}

void TKorShareCtrl::HandleKey(QKeyEvent* event, const std::function<void(QKeyEvent*)>& inherited) {
  if (!object_) {
    inherited(event);
    return;
  }
  int key = VirtualKeyOf(*event);
  TShiftState shift = ShiftStateOf(event->modifiers());
  if (event->key() == Qt::Key_Backtab) shift |= ssShift;
  const char typed = CharOf(*event);
  const int firstKey = key;
  bool report = true;
  // Qt brings the key and its character in one event: a form the key-down
  // report closed (or asked to close) is not asked again for the character.
  const int closes = panel_->CloseRequests();

  if (key != 0) {
    PreKeyDown(key, shift, report);
    TKorCtrl* o = object_;
    if (o && (o->ClientTop() < 0 || o->ClientTop() + o->Height > panel_->ClientHeight())) {
      panel_->ScrollTo(o->PanelTop() - panel_->RowHeight());
      FlushKeyboardMessages();
    }
    if (key != 0 && !HasCtrl(shift) && IsNavigationKey(key) && WantsNavKey(key)) {
      Navigate(key, shift);
      key = 0;
    }
    if (report && firstKey != 0 && object_) object_->KeyDown(firstKey, shift);
    if (key == 0) {
      event->accept();
      return;
    }
  }
  if (typed == 0) {
    inherited(event);
    return;
  }
  char c = typed;
  PreKeyPress(c);
  bool popup = panel_->IsPopupPanel();
  if (c == '\t') {
  } else if (c == '\r') {
    if (popup && panel_->CloseRequests() == closes) panel_->CloseOwner(1, true);
  } else if (c == 27) {
    if (popup && panel_->CloseRequests() == closes) panel_->CloseOwner(0, true);
  } else if (c != 0) {
    inherited(event);
  }
  event->accept();
  if (object_ && object_->State != osEditable && static_cast<unsigned char>(typed) > 31) object_->DoAction();
}

void TKorShareCtrl::HandleFocusIn(const std::function<void()>& inherited) {
  if (object_) {
    if (panel_->ActiveWindow() != this)
      object_->Focus();
    else if (!panel_->AttachBusy)
      Repaint(false);
  }
  inherited();
  if (object_) object_->SendMsg(kmEnter, 0, 0);
}

void TKorShareCtrl::HandleFocusOut(Qt::FocusReason reason, const std::function<void()>& inherited) {
  if (panel_->RebuildPending || !object_) {
    inherited();
    return;
  }
  // Another window or a menu taking the focus is no leave of the field: an
  // entry it cannot take stays there, uncommitted, until the user leaves it.
  bool away = reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
  if (!away || !object_->IsModified() || object_->ExitCheck()) CommitLeaving(object_);
  if (!panel_->AttachBusy) Repaint(false);
  inherited();
  if (object_) object_->SendMsg(kmExit, 0, 0);
}

void TKorShareCtrl::MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  inherited(event);
}

void TKorShareCtrl::MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  inherited(event);
  if (event->button() == Qt::LeftButton && object_) object_->DoAction();
}

bool TKorShareCtrl::Paint(QWidget&) { return false; }

// ---- Edit windows ------------------------------------------------------------------

TKorShareEdit::TKorShareEdit(TKorPanel* panel, bool right)
    : TKorShareCtrl(panel), edit_(new TShareLine(this)), adapter_(edit_) {
  edit_->setFrame(false);
  edit_->setAlignment(right ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] {
    GuardEvent([this] {
      // The text made what a case holds changes again, and that change goes on.
      if (!KeepHeldByCase()) EditChanged();
    });
  });
  SetWidget(edit_);
}

void TKorShareEdit::PreKeyDown(int& key, TShiftState shift, bool&) {
  if (IsPasteKey(key, shift)) {
    PasteFromClipboard();
    key = 0;
    return;
  }
  if (filter_) filter_->KeyDown(key, shift);
}

bool TKorShareEdit::TakesFigures() const {
  return filter_ && IsPastedNumberKind(filter_->Kind()) && filter_->Editable() && !edit_->isReadOnly();
}

std::string TKorShareEdit::DateFormat() const {
  if (!filter_ || filter_->Kind() != mkLiteral || !filter_->Editable() || edit_->isReadOnly()) return {};
  return DateFormatOfLine(filter_->Mask());
}

bool TKorShareEdit::Drop(QDropEvent& event) {
  if (!TakesFigures() && DateFormat().empty()) return false;
  const std::string text = DroppedText(*edit_, event);
  if (text.empty()) return false;
  PasteText(ToQt(text));
  return true;
}

void TKorShareEdit::PasteFromClipboard() { PasteText(QApplication::clipboard()->text()); }

void TKorShareEdit::PasteSelection() {
  if (edit_->isReadOnly()) return;
  if (const std::optional<QString> selected = PrimarySelectionText()) {
    // Pasted where the middle click put the caret, not over a selection.
    edit_->deselect();
    PasteText(*selected);
  }
}

void TKorShareEdit::PasteText(const QString& text) {
  // A paste of nothing would only delete what is selected.
  if (text.isEmpty()) return;
  // A figure pasted reads as the same figures typed would; what is no
  // figure of the field is told, and the field keeps its figure.
  if (TakesFigures()) {
    PasteNumber(*edit_, filter_->Mask(), filter_->SignMode() != smPositive, ToText1252(text), filter_->MaxLen());
    return;
  }
  // A date pasted reads as the same date typed, over the whole date.
  if (const std::string format = DateFormat(); !format.empty()) {
    PasteDate(*edit_, format, ToText1252(text));
    return;
  }
  // Letters a case cannot hold go in as they came, to be made "?" and told
  // as those typed or dropped are.
  edit_->insert(text);
}

bool TKorShareEdit::KeepHeldByCase() {
  if (attaching_ || SettingValue) return false;
  const QString text = edit_->text();
  int replaced = 0;
  const QString held = HeldByCase(text, replaced);
  if (held == text) return false;
  int before = 0;
  const int caret = static_cast<int>(HeldByCase(text.left(edit_->cursorPosition()), before).size());
  edit_->setText(held);
  edit_->setCursorPosition(caret);
  if (replaced > 0) {
    const auto* edit = dynamic_cast<const TKorEdit*>(object_);
    const std::string caption = edit && !edit->Name.empty() ? edit->Name : std::string("Tekst");
    TMemoEntry entry;
    entry.replaced = replaced;
    const std::string told = MemoEntryMessage(entry, 0);
    // Once the entry is done with, so the box does not come between the
    // field and its text.
    RunAfter(edit_, 0, [caption, told] { ShowErrorMessage(caption, told); });
  }
  return true;
}

bool TKorShareEdit::SelectWholeFigure() {
  // A date is one word too: a double click takes it whole, not its year.
  if (!DateFormat().empty()) {
    edit_->selectAll();
    return true;
  }
  if (!filter_ || !IsPastedNumberKind(filter_->Kind())) return false;
  // The figure, without the postfix after its blank: a double click on
  // "10.000,00" takes it whole, as in the grids, not "000"; so does the
  // fourth click of a series, which comes as a double click again.
  const std::string text = ToText1252(edit_->text());
  const int figure = static_cast<int>(std::min(text.find(' '), text.size()));
  if (figure > 0) edit_->setSelection(0, figure);
  return true;
}

void TKorShareEdit::PreKeyPress(char& c) {
  if (filter_) filter_->KeyPress(c);
}

bool TKorShareEdit::WantsNavKey(int key) const {
  int caret = edit_->cursorPosition();
  bool selected = edit_->hasSelectedText();
  if (key == VK_LEFT) return caret == 0 && !selected;
  if (key == VK_RIGHT) return !selected && caret >= static_cast<int>(edit_->text().size());
  return true;
}

void TKorShareEdit::Attach(TKorCtrl* object) {
  edit_->setTextMargins(0, 0, 0, 0);
  edit_->setCursorPosition(0);
  TKorShareCtrl::Attach(object);
  if (filter_ && object_ == object) {
    filter_->Enter();
    // A template the entry step rewrote is the field's text: no change.
    filter_->SyncFromEdit();
  }
}

void TKorShareEdit::SetFilter(TCustomFilter* filter) {
  filter_ = dynamic_cast<TEditFilter*>(filter);
  if (!filter_) return;
  filter_->AttachEdit(&adapter_);
  filter_->SetEditable(filter_->Editable());
}

void TKorShareEdit::DoDetach() {
  if (!filter_) return;
  TEditFilter* filter = filter_;
  if (object_) filter->Exit();
  filter->AttachEdit(nullptr);
  filter_ = nullptr;
}

void TKorShareEdit::EditChanged() {
  if (attaching_ || SettingValue || !filter_ || filter_->Quiet() || !object_) return;
  filter_->SyncFromEdit();
  edit_->setModified(false);
  object_->TextChanged();
}

// ---- The choice window -----------------------------------------------------------------

TKorShareCombo::TKorShareCombo(TKorPanel* panel) : TKorShareCtrl(panel), list_(new TShareList(this)) {
  list_->setFrameShape(QFrame::NoFrame);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  QObject::connect(list_, &QListWidget::currentRowChanged, list_,
                   [this](int) { GuardEvent([this] { SelectionChanged(); }); });
  SetWidget(list_);
}

void TKorShareCombo::ClearRows() {
  filling_ = true;
  list_->clear();
  filling_ = false;
}

void TKorShareCombo::AddRow(const std::string& text) {
  filling_ = true;
  list_->addItem(ToQt(text));
  filling_ = false;
}

int TKorShareCombo::SelectedRow() const { return list_->currentRow(); }

void TKorShareCombo::SelectRow(int row) {
  filling_ = true;
  list_->setCurrentRow(row);
  filling_ = false;
}

std::string TKorShareCombo::RowText(int row) const {
  QListWidgetItem* item = list_->item(row);
  return item ? kor::Utf8ToWin1252(item->text().toStdString()) : std::string();
}

void TKorShareCombo::SetFilter(TCustomFilter* filter) {
  filter_ = dynamic_cast<TChoiceEditFilter*>(filter);
  if (!filter_) return;
  filter_->SetMode(cmCurrentOnly);
  filter_->AttachWindow(this);
  CloseUp();
}

void TKorShareCombo::Attach(TKorCtrl* object) {
  TKorShareCtrl::Attach(object);
  if (object_ == object) SelectRow(0);
}

void TKorShareCombo::DoDetach() {
  if (dropped_) CloseUp();
  if (filter_) filter_->AttachWindow(nullptr);
  filter_ = nullptr;
}

void TKorShareCombo::DropDown() {
  if (!object_ || !filter_) return;
  dropped_ = true;
  int rowHeight = std::max(list_->sizeHintForRow(0), list_->fontMetrics().height());
  Collapse();
  TKorCtrl* o = object_;
  int count = filter_->GetList().Count();
  int height = (rowHeight + 2) * count + 15;
  int top = o->ClientTop() + o->Height;
  // Only the covered field's own kind stays in sight.
  for (int kind = skLeftEdit; kind <= skButton; ++kind)
    if (auto* other = dynamic_cast<TKorShareCtrl*>(panel_->SharedWindow(kind)); other && other != this)
      if (other->Widget()) other->Widget()->hide();
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list_->setFrameShape(QFrame::Box);
  if (top + height > panel_->ClientHeight()) top = std::max(0, o->ClientTop() - height);
  SetBounds(o->ClientLeft() + 1, top, o->Width - 2, height, true);
  filter_->SetMode(cmListBox);
  list_->raise();
}

void TKorShareCombo::Scrolled() {
  if (dropped_) CloseUp();
  TKorShareCtrl::Scrolled();
}

void TKorShareCombo::CloseUp() {
  if (!dropped_) return;
  recreating_ = true;
  dropped_ = false;
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFrameShape(QFrame::NoFrame);
  if (object_ && shown_) object_->PlaceEditor();
  recreating_ = false;
  if (filter_) filter_->SetMode(cmCurrentOnly);
}

void TKorShareCombo::Commit(const std::string& text, bool haveText) {
  bool differs = haveText && filter_ && text != filter_->GetFmtStr();
  if (differs) filter_->SetFmtStr(text);
  CloseUp();
  if (differs && object_) {
    TKorCtrl* o = object_;
    o->TextChanged();
    if (o->IsModified()) o->Changed();
  }
}

void TKorShareCombo::PreKeyDown(int& key, TShiftState shift, bool&) {
  if (!filter_) return;
  const bool open = (key == VK_DOWN && HasAlt(shift)) || (key == VK_F4 && !HasAlt(shift) && !dropped_);
  const bool close = (key == VK_UP && HasAlt(shift)) || (key == VK_F4 && !HasAlt(shift) && dropped_);
  if (open) {
    if (!dropped_) DropDown();
    key = 0;
  } else if (close) {
    if (dropped_) Commit(filter_->GetFmtStr(), true);
    key = 0;
  }
}

void TKorShareCombo::PreKeyPress(char& c) {
  if (!filter_) return;
  if (c == 27) {
    if (dropped_) {
      CloseUp();
      c = 0;
    }
    return;
  }
  std::string text;
  bool found = false;
  unsigned char u = static_cast<unsigned char>(c);
  if (c == '\r' && dropped_) {
    text = filter_->GetFmtStr();
    found = true;
  } else if (u > 32) {
    std::string code = filter_->FindByFirstLetter(c);
    if (!code.empty()) {
      text = filter_->FormatStr(code);
      found = true;
    }
  }
  if (dropped_ || found) {
    Commit(text, found);
    c = 0;
  } else if (u >= 32) {
    DropDown();
    c = 0;
  }
}

bool TKorShareCombo::WantsNavKey(int key) const {
  if (!dropped_) return true;
  return key != VK_HOME && key != VK_END && key != VK_UP && key != VK_DOWN;
}

void TKorShareCombo::MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  inherited(event);
  if (!object_) return;
  if (!dropped_) {
    DropDown();
  } else {
    CloseUp();
    TKorCtrl* o = object_;
    o->TextChanged();
    if (o->IsModified()) o->Changed();
  }
}

void TKorShareCombo::MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  TKorShareCtrl::MouseRelease(event, inherited);
}

void TKorShareCombo::SelectionChanged() {
  if (filling_ || attaching_ || !filter_ || !object_) return;
  filter_->ReadFromWindow();
  object_->Invalidate(false);
  object_->TextChanged();
}

void TKorShareCombo::HandleComboFocusIn(const std::function<void()>& inherited) {
  if (!panel_->AttachBusy && list_->count() > 0) SelectRow(0);
  QEvent* sync = new KorMessageEvent(kmsgScrollSync, 0, 0);
  QCoreApplication::sendEvent(panel_, sync);
  delete sync;
  HandleFocusIn(inherited);
}

void TKorShareCombo::HandleComboFocusOut(Qt::FocusReason reason, const std::function<void()>& inherited) {
  if (recreating_) {
    inherited();
    return;
  }
  RunAfter(list_, 0, [this] {
    if (dropped_) CloseUp();
    list_->clearSelection();
  });
  HandleFocusOut(reason, inherited);
}

// ---- Check and button windows ------------------------------------------------------------

namespace {

bool PaintByObject(QWidget& widget, TKorCtrl* object) {
  if (!object) return false;
  QPainter painter(&widget);
  painter.fillRect(widget.rect(), widget.palette().color(QPalette::Window));
  object->BeginDraw(painter);
  painter.setFont(widget.font());
  painter.setPen(widget.palette().color(QPalette::WindowText));
  painter.setBackgroundMode(Qt::TransparentMode);
  object->Draw(painter, 0, 0, widget.width(), widget.height());
  object->EndDraw(painter);
  return true;
}

class TPaintedWindow : public TShareWidget<QWidget> {
 public:
  TPaintedWindow(TKorShareCtrl* owner) : TShareWidget<QWidget>(owner), owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (owner_->Attaching()) return;
    PaintByObject(*this, owner_->Served());
  }

 private:
  TKorShareCtrl* owner_;
};

}  // namespace

TKorShareCheck::TKorShareCheck(TKorPanel* panel) : TKorShareCtrl(panel) { SetWidget(new TPaintedWindow(this)); }

void TKorShareCheck::GetColors(int, QColor& text, QColor& background) const {
  text = PanelFontColor(*panel_);
  background = panel_->BrushColor();
}

void TKorShareCheck::ValueChanged() {
  Repaint(false);
  if (object_) object_->TextChanged();
}

void TKorShareCheck::PreKeyPress(char& c) {
  auto* check = dynamic_cast<TKorCheck*>(object_);
  if (!check) return;
  int option = 0;
  if (c == ' ') {
    option = check->Selected() == 1 ? 2 : 1;
  } else if (static_cast<unsigned char>(c) > 32) {
    unsigned char wanted = kor::UpperCase1252(static_cast<unsigned char>(c));
    auto first = [&](int n) {
      const std::string& text = check->OptionText(n);
      return !text.empty() && kor::UpperCase1252(static_cast<unsigned char>(text[0])) == wanted;
    };
    bool one = first(1), two = first(2);
    if (one && two)
      option = check->Selected() == 1 ? 2 : 1;
    else if (one)
      option = 1;
    else if (two)
      option = 2;
  }
  if (option != 0 && check->Select(option)) ValueChanged();
}

void TKorShareCheck::MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  if (widget_ && !widget_->hasFocus()) widget_->setFocus(Qt::MouseFocusReason);
  if (auto* check = dynamic_cast<TKorCheck*>(object_))
    if (check->Select(event->position().x() > widget_->width() / 2 ? 2 : 1)) ValueChanged();
  inherited(event);
}

TKorShareBtn::TKorShareBtn(TKorPanel* panel) : TKorShareCtrl(panel) { SetWidget(new TPaintedWindow(this)); }

void TKorShareBtn::GetColors(int, QColor& text, QColor& background) const {
  text = PanelFontColor(*panel_);
  background = QColor(0xC0, 0xC0, 0xC0);
}

void TKorShareBtn::PreKeyPress(char& c) {
  if ((c == '\r' || c == ' ') && object_) object_->DoAction();
}

void TKorShareBtn::MousePress(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  inherited(event);
  if (widget_ && !widget_->hasFocus()) widget_->setFocus(Qt::MouseFocusReason);
  if (auto* button = dynamic_cast<TKorButton*>(object_)) button->Pressed = true;
  Repaint(false);
  ProcessPaintMessages();
}

void TKorShareBtn::MouseRelease(QMouseEvent* event, const std::function<void(QMouseEvent*)>& inherited) {
  if (auto* button = dynamic_cast<TKorButton*>(object_)) button->Pressed = false;
  Repaint(false);
  ProcessPaintMessages();
  TKorShareCtrl::MouseRelease(event, inherited);
}

// ---- Creation ------------------------------------------------------------------------------

TKorShareCtrl* SharedWindowOf(TKorPanel* panel, TShareKind kind) {
  if (auto* existing = dynamic_cast<TKorShareCtrl*>(panel->SharedWindow(kind))) return existing;
  std::unique_ptr<TKorShareCtrl> window;
  switch (kind) {
    case skLeftEdit: window = std::make_unique<TKorShareLEdit>(panel); break;
    case skRightEdit: window = std::make_unique<TKorShareREdit>(panel); break;
    case skCombo: window = std::make_unique<TKorShareCombo>(panel); break;
    case skCheck: window = std::make_unique<TKorShareCheck>(panel); break;
    case skButton: window = std::make_unique<TKorShareBtn>(panel); break;
  }
  return static_cast<TKorShareCtrl*>(panel->AdoptSharedWindow(std::move(window), kind));
}

}  // namespace screen
