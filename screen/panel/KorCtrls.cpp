// The light field controls: drawing, values, bindings, the click hand-over,
// buttons with their pressed look, and hosted real controls.
#include "screen/panel/KorCtrls.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <limits>

#include "library/dates/Clock.h"
#include "platform/ui/Colors.h"
#include "platform/ui/DialogService.h"
#include "screen/core/FastEditRules.h"
#include "platform/ui/KeyMap.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "screen/controls/MemoEntry.h"
#include "library/objects/TypedValues.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

namespace {

// Field text is held as Windows-1252 bytes; it is turned into UTF-8 before Qt gets it.
QString ToQt(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// Text colour for a field in the osHighlighted state.
const QColor kNavy(0, 0, 0x80);

// The rounded focus mark; a mark drawn earlier is painted over in silver.
void DrawFocusMark(QPainter& painter, const QRect& rect, bool focused, bool& marked) {
  // With no focus and no earlier red mark, there is nothing to draw and nothing to paint over.
  if (!focused && !marked) return;
  painter.save();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(focused ? Pens().dottedRed : Pens().silver);
  // Shrunk by one pixel on the right and bottom, because the pen draws just outside a QRectF's far
  // edges.
  painter.drawRoundedRect(QRectF(rect).adjusted(0, 0, -1, -1), 2, 2);
  painter.restore();
  // Remembers whether a red mark is now on screen, so the next unfocused paint knows to cover it.
  marked = focused;
}

// The frame or filled box of an edit or choice field, by state.
void DrawFieldBox(QPainter& painter, std::uint8_t state, int left, int top, int right, int bottom) {
  painter.save();
  painter.setPen(FramePen());
  // States up to osSkipped get only a frame; states above it also get filled with the brush the
  // caller set, which is white when BeginDraw ran.
  if (state <= osSkipped) painter.setBrush(Qt::NoBrush);
  // The frame is one pixel smaller than the fill, since drawRect with a 1-pixel pen covers one
  // more pixel on the right and at the bottom.
  QRect box(left, top, right - 1 - left, bottom - 1 - top);
  if (state > osSkipped) painter.fillRect(QRect(left, top, right - left, bottom - top), painter.brush());
  // A FramePen set to NoPen draws no frame at all.
  if (FramePen().style() != Qt::NoPen) painter.drawRect(box);
  painter.restore();
}

}  // namespace

// ---- Glyphs -------------------------------------------------------------------------

TKorBitMap LoadResourceBitmap(const std::string& name) {
  TKorBitMap bitmap;
  // An empty name, or a name with no matching resource, gives an empty bitmap.
  if (name.empty()) return bitmap;
  QPixmap pixmap(":/bitmaps/" + ToQt(name) + ".png");
  if (!pixmap.isNull()) bitmap.Assign(pixmap);
  return bitmap;
}

const TKorBitMap& PopupGlyph() {
  // Loaded once, on the first call, and shared by every caller after that.
  static TKorBitMap glyph = LoadResourceBitmap("BM_POPUP");
  return glyph;
}

// Each look in the check-box strip is a 13x13 square.
int CheckBoxCellWidth() { return 13; }

const TKorBitMap& CheckBoxStrip() {
  // Built once: four 13-pixel looks side by side, where look 0 is unchecked, 1 checked, 2
  // unchecked and greyed, 3 checked and greyed; look 3, for example, starts at x 39.
  static TKorBitMap strip = [] {
    int cell = CheckBoxCellWidth();
    QPixmap pixmap(4 * cell, cell);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    for (int look = 0; look < 4; ++look) {
      bool inactive = look >= 2, checked = look % 2 == 1;
      QRect r(look * cell, 0, cell, cell);
      painter.fillRect(r.adjusted(1, 1, -1, -1), inactive ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::white));
      painter.setPen(QColor(0x80, 0x80, 0x80));
      // Grey top and left edges with white bottom and right edges make the box look sunken.
      painter.drawLine(r.left(), r.top(), r.right(), r.top());
      painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
      painter.setPen(QColor(Qt::white));
      painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
      if (checked) {
        painter.setPen(QPen(inactive ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black), 2));
        int x = r.left(), y = r.top();
        // The tick is two 2-pixel lines, from (3,6) down to (5,9) and then up to (9,3).
        painter.drawLine(x + 3, y + 6, x + 5, y + 9);
        painter.drawLine(x + 5, y + 9, x + 9, y + 3);
      }
    }
    painter.end();
    TKorBitMap bitmap;
    bitmap.Assign(pixmap);
    return bitmap;
  }();
  return strip;
}

// The drop-down box of a choice field; TKorCombo::PlaceEditor keeps the shared editor clear of it.
int DownArrowWidth() { return 17; }

// ---- TKorCtrl --------------------------------------------------------------------------

TKorCtrl::~TKorCtrl() {
  // A shared window outlives the page's objects: it must not keep this one.
  if (TKorPage* page = Page())
    if (auto* window = dynamic_cast<TKorShareCtrl*>(page->Panel()->SharedWindow(kind_))) window->Forget(this);
}

TKorShareCtrl* TKorCtrl::Share() const {
  // Gives null for a control that does not use a shared window, for one not on a page, and when
  // the panel's window of this kind is not a TKorShareCtrl.
  if (!UsesShare() || !Page()) return nullptr;
  return dynamic_cast<TKorShareCtrl*>(Panel()->SharedWindow(kind_));
}

void TKorCtrl::Init() {
  // Controls that use a shared window ask the panel for theirs during Init, before any focus
  // comes.
  if (UsesShare()) SharedWindowOf(Panel(), kind_);
}

bool TKorCtrl::Focus() {
  // The shared window is fetched before the base Focus runs; focus counts only when the base
  // accepts it and such a window exists, and only then is the window attached to this control.
  TKorShareCtrl* window = UsesShare() ? SharedWindowOf(Panel(), kind_) : nullptr;
  if (!TKorObject::Focus()) return false;
  if (!window) return false;
  window->Attach(this);
  return true;
}

// Dresses the shared widget for this control: panel font, colours by state, then collapse, show,
// and place over the field.
void TKorCtrl::AttachEditor() {
  TKorShareCtrl* window = Share();
  if (!window || !window->Widget()) return;
  QWidget* widget = window->Widget();
  widget->setFont(Panel()->PanelFont());
  QColor text, background;
  window->GetColors(State, text, background);
  QPalette palette = widget->palette();
  // Base and Window both get the background, and Text and WindowText both get the text colour, so
  // widgets that paint with either role look the same.
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window}) palette.setColor(role, background);
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText}) palette.setColor(role, text);
  widget->setPalette(palette);
  // Without auto-fill the Window background is not painted behind the widget.
  widget->setAutoFillBackground(true);
  window->Collapse();
  window->Shown();
  PlaceEditor();
}

bool TKorCtrl::IsFocused() const {
  TKorShareCtrl* window = Share();
  // One shared widget serves many fields, so this control counts as focused only while the window
  // serves it and the widget has Qt focus.
  return window && window->Served() == this && window->Widget() && window->Widget()->hasFocus();
}

QWidget* TKorCtrl::GetControl() const {
  TKorShareCtrl* window = Share();
  return window ? window->Widget() : nullptr;
}

TKorSharedWindow* TKorCtrl::GetEditor() const { return Share(); }

void TKorCtrl::PlaceEditor() {
  // Leaves the field's frame showing: a 100x20 field gets a 97x18 editor, 2 pixels in from the
  // left and 1 down from the top.
  if (TKorShareCtrl* window = Share()) window->SetBounds(ClientLeft() + 2, ClientTop() + 1, Width - 3, Height - 2, false);
}

void TKorCtrl::HandOverClick(int x, int y) {
  // The click goes on only when focus succeeds, the panel's active window is this control's shared
  // window, and that window is serving this control.
  if (!Focus()) return;
  TKorShareCtrl* window = Share();
  if (!window || Panel()->ActiveWindow() != window || window->Served() != this || !window->Widget()) return;
  QWidget* widget = window->Widget();
  // Turns the field-relative click into widget coordinates: a field at ClientLeft 50 clicked at x
  // 10, with the widget at x 52, gives x 8.
  QPoint at(ClientLeft() + x - widget->x(), ClientTop() + y - widget->y());
  SendMouseButton(widget, QEvent::MouseButtonPress, at);
  // The button-up follows as a user's would, a little later.
  QPointer<QWidget> target(widget);
  RunAfter(widget, 21, [target, at] {
    if (target) SendMouseButton(target, QEvent::MouseButtonRelease, at);
  });
}

// A plain field passes the whole click on to the shared widget.
void TKorCtrl::MouseDown(int x, int y) { HandOverClick(x, y); }

// ---- Widths from masks ------------------------------------------------------------------

namespace {

// The shared edit covers a field less 3 pixels, keeps 2 pixels on each side
// of its text and needs one more for the caret and the glyphs' overhang.
constexpr int kEditChrome = 10;
// A choice field's text starts 3 pixels in and its drop-down box takes 17;
// the shared list keeps a few pixels on each side of its row.
constexpr int kChoiceChrome = 3 + 17 + 6;

// Gives 0 for an empty list.
int WidestPixels(const TKorPanel& panel, const std::vector<std::string>& texts) {
  int widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, panel.TextPixels(text));
  return widest;
}

}  // namespace

// The widest of the sample texts the mask allows, plus the edit's chrome; 0 means the mask gives
// no width and the field keeps its own.
int EditPixels(const TKorPanel& panel, const std::string& mask, int maxLen) {
  int widest = WidestPixels(panel, WidestMaskTexts(mask, maxLen));
  return widest > 0 ? widest + kEditChrome : 0;
}

// Measures only each item's text part, as ChoiceItemText gives it; a widest item of 40 pixels
// gives 40 + 26 = 66.
int ChoicePixels(const TKorPanel& panel, const std::vector<std::string>& items) {
  std::vector<std::string> texts;
  for (const std::string& item : items) texts.push_back(ChoiceItemText(item));
  int widest = WidestPixels(panel, texts);
  return widest > 0 ? widest + kChoiceChrome : 0;
}

// ---- Edits -------------------------------------------------------------------------------

TKorEdit::TKorEdit(TShareKind kind, std::int32_t id, int width, const std::string& value, const std::string& mask,
                   TBoundVariable binding, std::uint8_t state)
    : TKorCtrl(kind), binding_(binding), right_(kind == skRightEdit) {
  // right_ holds for skRightEdit, which draws its text against the right edge and grows to the
  // left.
  Id = id;
  State = state;
  InitEdit(width, value, mask);
}

// The filter's editable flag, length and mask are all set before the first text, so that text is
// filtered under the right rules; a bound variable's value takes the place of value.
void TKorEdit::InitEdit(int width, const std::string& value, const std::string& mask) {
  StateChanged();
  filter_.SetMaxLen(width);
  filter_.SetMask(mask);
  filter_.SetStr(binding_.Set() ? kor::TypedValueToText(binding_.address, binding_.kind) : value);
}

void TKorEdit::Init() {
  TKorCtrl::Init();
  // Only ever widens; for example, a right edit with Width 60 that needs 80 moves X left by 20, so
  // its right edge stays put.
  const int needed = EditPixels(*Panel(), filter_.Mask(), filter_.MaxLen());
  if (needed <= Width) return;
  if (right_) X -= needed - Width;
  Width = needed;
}

void TKorEdit::AttachEditor() {
  TKorCtrl::AttachEditor();
  // The shared edit now reads and writes this control's filter; ClearModified keeps the attach
  // from counting as a change.
  if (TKorShareCtrl* window = Share()) window->SetFilter(&filter_);
  ClearModified();
}

// Only osEditable lets typing reach the filter.
void TKorEdit::StateChanged() { filter_.SetEditable(State == osEditable); }

void TKorEdit::LoadBoundValue() {
  // Pulls the current value from the bound variable; with no binding nothing happens.
  if (binding_.Set()) SetStr(kor::TypedValueToText(binding_.address, binding_.kind));
}

void TKorEdit::Refresh() {
  // While focused, the shared widget shows the text, so the field itself is repainted only when it
  // is not focused.
  if (!IsFocused()) Invalidate(State <= osSkipped);
  TextChanged();
  // A text change that committed already needs no second commit.
  if (IsModified()) Changed();
}

void TKorEdit::SetStr(const std::string& value) {
  auto* window = dynamic_cast<TKorShareEdit*>(Share());
  bool mine = window && window->Filter() == &filter_;
  // SettingValue is raised on the shared edit only when that edit shows this control's filter, and
  // only while the new text goes in.
  if (mine) window->SettingValue = true;
  // "0" goes in as an empty text, so SetStr("0") leaves the edit blank.
  filter_.SetStr(value == "0" ? std::string() : value);
  if (mine) window->SettingValue = false;
  Refresh();
}

std::string TKorEdit::GetStr() const { return filter_.GetStr(); }
int TKorEdit::GetDecimals() const { return filter_.GetDecimals(); }
std::string TKorEdit::GetFmtStr() const { return filter_.GetFmtStr(); }

// Writes the formatted text without Refresh; when the shared edit shows this filter, the widget is
// given the new formatted text too.
void TKorEdit::WriteFmtStr(const std::string& text) {
  auto* window = dynamic_cast<TKorShareEdit*>(Share());
  bool mine = window && window->Filter() == &filter_;
  if (mine) window->SettingValue = true;
  filter_.SetFmtStr(text);
  if (mine) {
    filter_.ShowText(filter_.GetFmtStr());
    window->SettingValue = false;
  }
}

void TKorEdit::SetFmtStr(const std::string& text) {
  WriteFmtStr(text);
  Refresh();
}

bool TKorEdit::ExitCheck() {
  const std::string& mask = filter_.Mask();
  std::string shown = filter_.GetFmtStr();
  if (!IsDateMask(mask) || shown.empty()) return true;
  // The edit lets any digits through ("25000" shows as 25.00.0): only a date
  // may be committed.
  std::string full = shown;
  // A field's date is read back by its field setup, whose two-digit years
  // run from 25 years ago: what is stored must be the date that was shown.
  if (!CompleteInputDate(full, mask)) return false;
  // A completed date differs from what was typed; it is written back, repainted and passed to the
  // bound variable before the exit is allowed.
  if (full != shown) {
    WriteFmtStr(full);
    Invalidate(false);
    TextChanged();
  }
  return true;
}

// Shown when ExitCheck refuses to let the caret leave the date field.
void TKorEdit::ExitRefused() { ShowErrorMessage("Feil", "Dato er ikke korrekt"); }

bool TKorEdit::TakeEntry() {
  // An unmodified field gives its entry without asking the filter to finish.
  if (!IsModified()) return true;
  auto* window = dynamic_cast<TKorShareEdit*>(Share());
  // The filter's Exit runs under SettingValue only when the shared edit is showing this filter.
  if (window && window->Filter() == &filter_) {
    window->SettingValue = true;
    filter_.Exit();
    window->SettingValue = false;
  }
  return TKorCtrl::TakeEntry();
}

void TKorEdit::TextChanged() {
  // Every text change marks the field modified and writes GetStr into the bound variable, if there
  // is one, before the base class hears of it.
  Modified = true;
  if (binding_.Set()) kor::TextToTypedValue(GetStr(), binding_.address, binding_.kind);
  TKorObject::TextChanged();
}

// White brush for the fill DrawFieldBox gives a field above osSkipped; EndDraw puts back the
// panel's brush colour.
void TKorEdit::BeginDraw(QPainter& painter) { painter.setBrush(Qt::white); }

void TKorEdit::EndDraw(QPainter& painter) { painter.setBrush(Panel()->BrushColor()); }

void TKorEdit::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  DrawFieldBox(painter, State, left, top, right, bottom);
  painter.save();
  painter.setPen(State == osHighlighted ? kNavy : PanelFontColor(*Panel()));
  // A right edit anchors its text 2 pixels in from the right edge; a left edit starts it 2 pixels
  // in from the left.
  if (right_)
    DrawTextAt(painter, right - 2, top + 1, filter_.GetFmtStr(), true);
  else
    DrawTextAt(painter, left + 2, top + 1, filter_.GetFmtStr(), false);
  painter.restore();
}

TKorLEdit* TKorLEdit::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                             const std::string& value, const std::string& mask, TBoundVariable binding,
                             std::uint8_t state) {
  // Placed on the left-edit layer at the given column and row, one row tall.
  return page->Add<TKorLEdit>(olLeftEdits, column, row, width, 1, id, width, value, mask, binding, state);
}

TKorREdit::TKorREdit(std::int32_t id, int width, const std::string& value, const std::string& mask,
                     TBoundVariable binding, std::uint8_t state)
    : TKorEdit(skRightEdit, id, width, value, mask, binding, state) {
  // Every text the filter shows is reported to the window as a change.
  filter_.SetNotify(true);
}

TKorREdit* TKorREdit::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                             const std::string& value, const std::string& mask, TBoundVariable binding,
                             std::uint8_t state) {
  // The same as the left edit, but on the right-edit layer.
  return page->Add<TKorREdit>(olRightEdits, column, row, width, 1, id, width, value, mask, binding, state);
}

// ---- Choice fields -------------------------------------------------------------------------

TKorCombo::TKorCombo(std::int32_t id, const std::string& value, const std::string& choices, TBoundVariable binding)
    : TKorOthers(skCombo), filter_(nullptr, cmCurrentOnly), binding_(binding) {
  Id = id;
  State = osEditable;
  // The choice list is filled before SetStr, so the value is read against these choices.
  filter_.GetList().SetText(choices);
  std::string v = binding_.Set() ? kor::TypedValueToText(binding_.address, binding_.kind) : value;
  // A bound choice field with no value, whose choices carry bracketed codes, starts at code "0".
  if (binding_.Set() && v.empty() && choices.find('[') != std::string::npos) v = "0";
  filter_.SetStr(v);
}

TKorCombo* TKorCombo::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                             const std::string& value, const std::string& choices, TBoundVariable binding) {
  return page->Add<TKorCombo>(olControls, column, row, width, 1, id, value, choices, binding);
}

void TKorCombo::Init() {
  TKorOthers::Init();
  // Only widens, to fit the widest choice text plus the box and list chrome.
  Width = std::max(Width, ChoicePixels(*Panel(), filter_.GetList().Items()));
}

void TKorCombo::AttachEditor() {
  TKorCtrl::AttachEditor();
  // Unlike an edit, attaching leaves the modified flag as it is.
  if (TKorShareCtrl* window = Share()) window->SetFilter(&filter_);
}

void TKorCombo::StateChanged() {}

void TKorCombo::LoadBoundValue() {
  if (binding_.Set()) SetStr(kor::TypedValueToText(binding_.address, binding_.kind));
}

void TKorCombo::SetStr(const std::string& value) {
  // Sets the value, repaints unless the shared list shows it, then commits at once when the text
  // changed.
  filter_.SetStr(value);
  if (!IsFocused()) Invalidate(State <= osSkipped);
  TextChanged();
  if (IsModified()) Changed();
}

std::string TKorCombo::GetStr() const { return filter_.GetStr(); }
std::string TKorCombo::GetFmtStr() const { return filter_.GetFmtStr(); }
void TKorCombo::SetFmtStr(const std::string& text) { filter_.SetFmtStr(text); }

// As for edits: mark modified, write the bound variable, then tell the base class.
void TKorCombo::TextChanged() {
  Modified = true;
  if (binding_.Set()) kor::TextToTypedValue(GetStr(), binding_.address, binding_.kind);
  TKorObject::TextChanged();
}

void TKorCombo::MouseDown(int x, int y) {
  // A click on this field while its own list is dropped closes the list; any other click is handed
  // to the shared widget.
  auto* window = dynamic_cast<TKorShareCombo*>(Share());
  if (window && window->Served() == this && window->Dropped())
    window->CloseUp();
  else
    HandOverClick(x, y);
}

void TKorCombo::PlaceEditor() {
  // Keeps the editor off the drop-down box: a 120-pixel field gets 120 - 17 - 1 = 102 pixels.
  if (TKorShareCtrl* window = Share())
    window->SetBounds(ClientLeft() + 1, ClientTop() + 1, Width - DownArrowWidth() - 1, Height - 2, true);
}

void TKorCombo::BeginDraw(QPainter& painter) { painter.setBrush(Qt::white); }

void TKorCombo::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  DrawFieldBox(painter, State, left, top, right, bottom);
  painter.save();
  painter.setPen(State == osHighlighted ? kNavy : PanelFontColor(*Panel()));
  DrawTextAt(painter, left + 3, top + 1, filter_.GetFmtStr(), false);
  // Only an editable choice field draws the box with its arrow: 16 pixels wide, ending one pixel
  // before the right edge, with a black triangle 10 wide and 5 tall.
  if (State == osEditable) {
    QRect box(right - 17, top + 1, 16, bottom - 1 - (top + 1));
    painter.fillRect(box, Qt::white);
    int bl = box.left(), bt = box.top();
    QPolygon triangle({QPoint(bl + 2, bt + 5), QPoint(bl + 7, bt + 10), QPoint(bl + 12, bt + 5)});
    painter.setPen(Qt::black);
    painter.setBrush(Qt::black);
    painter.drawPolygon(triangle);
  }
  painter.restore();
}

// ---- Check fields --------------------------------------------------------------------------

TKorCheck::TKorCheck(std::int32_t id, const std::string& value, const std::string& texts, TBoundVariable binding)
    : TKorOthers(skCheck), texts_(texts), binding_(binding) {
  Id = id;
  State = osEditable;
  std::string v = binding_.Set() ? kor::TypedValueToText(binding_.address, binding_.kind) : value;
  // With no value and choices that carry bracketed codes, the check starts at "0", whether it is
  // bound or not.
  if (v.empty() && texts.find('[') != std::string::npos) v = "0";
  std::vector<std::string> items = SplitChoiceText(texts);
  if (!items.empty()) {
    text1_ = ChoiceItemText(items[0]);
    code1_ = ChoiceItemCode(items[0]);
  }
  if (items.size() > 1) {
    text2_ = ChoiceItemText(items[1]);
    code2_ = ChoiceItemCode(items[1]);
  }
  // The second option is chosen only when a second item exists and the value equals its code;
  // anything else selects the first.
  selected_ = items.size() > 1 && v == code2_ ? 2 : 1;
}

TKorCheck* TKorCheck::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                             const std::string& value, const std::string& texts, TBoundVariable binding) {
  return page->Add<TKorCheck>(olControls, column, row, width, 1, id, value, texts, binding);
}

bool TKorCheck::Select(int option) {
  // Any option other than 2 is taken as 1; the result is false when the selection does not change.
  option = option == 2 ? 2 : 1;
  if (option == selected_) return false;
  selected_ = option;
  return true;
}

void TKorCheck::LoadBoundValue() {
  if (!binding_.Set()) return;
  SetStr(kor::TypedValueToText(binding_.address, binding_.kind));
  // Marks the field modified after the bound value is loaded.
  Modified = true;
}

void TKorCheck::SetStr(const std::string& value) {
  // An empty second code never matches, so an empty value cannot select option 2 that way.
  selected_ = value == code2_ && !code2_.empty() ? 2 : 1;
  if (!IsFocused()) Invalidate(State <= osSkipped);
  // When the shared window serves this check, it is repainted too, so both show the new selection.
  if (TKorShareCtrl* window = Share(); window && window->Served() == this) window->Repaint(false);
  // A check commits in its text change.
  TextChanged();
}

// Maps the shown text back to its code: the second text gives code2_, and any other text gives
// code1_.
void TKorCheck::SetFmtStr(const std::string& text) { SetStr(text == text2_ && !text2_.empty() ? code2_ : code1_); }

void TKorCheck::TextChanged() {
  Modified = true;
  if (binding_.Set()) kor::TextToTypedValue(GetStr(), binding_.address, binding_.kind);
  TKorObject::TextChanged();
  // Unlike the edits, a check commits inside TextChanged itself.
  if (Modified) Changed();
}

void TKorCheck::PlaceEditor() {
  if (TKorShareCtrl* window = Share()) window->SetBounds(ClientLeft(), ClientTop(), Width, Height, true);
}

void TKorCheck::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  painter.save();
  painter.setFont(Panel()->PanelFont());
  painter.setPen(PanelFontColor(*Panel()));
  QFontMetrics metrics(painter.font());
  int cell = CheckBoxCellWidth();
  // Centres the 13-pixel box plus one pixel: a field from top 0 to bottom 20 puts it at y = (20 -
  // 13) / 2 + 1 = 4.
  int y = top + (bottom - top - cell) / 2 + 1;
  // Picks a strip look: 0 or 1 while editable, 2 or 3 otherwise, with the odd looks showing a
  // tick.
  auto column = [&](int option) {
    bool selected = option == selected_;
    if (State == osEditable) return selected ? 1 : 0;
    return selected ? 3 : 2;
  };
  const QPixmap& strip = CheckBoxStrip().Pixmap();
  DrawTextAt(painter, left + 3, top + 1, text1_, false);
  // The first box sits right after the first text; the second sits before the second text, which
  // is right-aligned 3 pixels in.
  int x1 = left + 4 + metrics.horizontalAdvance(ToQt(text1_));
  painter.drawPixmap(x1, y, strip, column(1) * cell, 0, cell, cell);
  DrawTextAt(painter, right - 3, top + 1, text2_, true);
  int x2 = right - cell - metrics.horizontalAdvance(ToQt(text2_)) - 4;
  painter.drawPixmap(x2, y, strip, column(2) * cell, 0, cell, cell);
  painter.restore();
  // The focus mark is drawn after restore, around the whole field, 1 pixel in on each side.
  DrawFocusMark(painter, QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1)), IsFocused(), focusMarked_);
}

// ---- Buttons ---------------------------------------------------------------------------------

TKorButton::TKorButton(std::int32_t id, const std::string& caption, const std::string& bitmapName, bool tall,
                       bool focusable)
    : TKorOthers(skButton), caption_(caption), tall_(tall), focusable_(focusable) {
  Id = id;
  State = focusable ? osEditable : osSkipped;
  std::size_t amp = caption.find('&');
  // hotKey_ is the position of the letter after '&', so 0 means no hot key; for "&lagre", amp is 0
  // and hotKey_ is 1.
  hotKey_ = amp == std::string::npos ? 0 : static_cast<int>(amp) + 1;
  bitmap_ = LoadResourceBitmap(bitmapName);
  // A bitmap more than 1.5 times as wide as it is tall holds two images; 32x16 counts, since 48 <
  // 64.
  twoImages_ = !bitmap_.Empty() && 3 * bitmap_.Height() < 2 * bitmap_.Width();
}

TKorButton* TKorButton::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                               const std::string& caption, const std::string& bitmapName, bool tall, bool focusable) {
  TKorButton* button = page->Add<TKorButton>(olControls, column, row, width, 1, id, caption, bitmapName, tall, focusable);
  std::size_t amp = caption.find('&');
  // A '&' at the very end of the caption has no letter after it and registers nothing.
  if (amp != std::string::npos && amp + 1 < caption.size()) {
    // Key codes of letters are upper case: "&lagre" answers Alt+L too.
    char key = static_cast<char>(kor::UpperCase1252(static_cast<unsigned char>(caption[amp + 1])));
    page->RegisterHotKey(button, 2, key);
  }
  return button;
}

void TKorButton::Init() {
  TKorCtrl::Init();
  if (tall_) {
    // A tall button spans two lines less 5 pixels and sits 3 pixels lower; with a line height of
    // 20, it is 35 pixels tall.
    Height = 2 * Panel()->LineHeight() - 5;
    Y += 3;
  }
}

void TKorButton::PlaceEditor() {
  if (TKorShareCtrl* window = Share()) window->SetBounds(ClientLeft(), ClientTop(), Width, Height, true);
}

void TKorButton::MouseDown(int x, int y) {
  // A disabled button still takes focus but does nothing else.
  Focus();
  if (!Enabled) return;
  TKorShareCtrl* window = Share();
  bool focused = IsFocused();
  QPoint at;
  // A focused button passes the press to its shared widget; an unfocused one draws itself pressed
  // and paints at once.
  if (focused) {
    QWidget* widget = window->Widget();
    at = QPoint(ClientLeft() + x - widget->x(), ClientTop() + y - widget->y());
    SendMouseButton(widget, QEvent::MouseButtonPress, at);
  } else {
    Pressed = true;
    Invalidate(false);
    ProcessPaintMessages();
  }
  // The pressed look stays a moment before the button acts.
  TKorPanel* panel = Panel();
  // life_ expires with the button, so the delayed step knows whether this object is still alive.
  std::weak_ptr<int> life = life_;
  // Holds the widget only on the focused path; if that widget is gone, the release is skipped.
  QPointer<QWidget> widget(focused ? window->Widget() : nullptr);
  RunAfter(panel, 51, [this, life, focused, widget, at] {
    if (life.expired()) return;
    if (focused) {
      if (!widget) return;
      SendMouseButton(widget, QEvent::MouseButtonRelease, at);
    } else {
      Pressed = false;
      Invalidate(false);
      ProcessPaintMessages();
      // Checked again after painting, and the action runs only if the button still exists.
      if (!life.expired()) DoAction();
    }
  });
}

void TKorButton::Draw(QPainter& painter, int left, int top, int right, int bottom) {
  painter.save();
  int imageWidth = 0;
  if (const TKorBitMap* glyph = Glyph()) {
    const QPixmap& pixmap = glyph->Pixmap();
    // In a two-image bitmap, the left half is the enabled image and the right half the disabled
    // one.
    int cellWidth = twoImages_ ? pixmap.width() / 2 : pixmap.width();
    int sourceX = twoImages_ && !Enabled ? cellWidth : 0;
    int h = pixmap.height();
    // With no caption the image is centred; with one, it sits 4 pixels from the left.
    int x = caption_.empty() ? left + (right - left - cellWidth) / 2 : left + 4;
    int y = top + (bottom - top - h) / 2;
    painter.drawPixmap(x, y, pixmap, sourceX, 0, cellWidth, h);
    imageWidth = cellWidth;
  }
  // Pressed swaps the light and dark edges, turning the raised look into a sunken one.
  QPen light = Pressed ? Pens().black : Pens().white;
  QPen dark = Pressed ? Pens().white : Pens().black;
  painter.setPen(Pens().grey);
  painter.drawPolyline(QPolygon({QPoint(left, top), QPoint(right - 2, top), QPoint(right - 2, bottom - 2),
                                 QPoint(left, bottom - 2), QPoint(left, top)}));
  painter.setPen(light);
  painter.drawPolyline(QPolygon({QPoint(left + 1, bottom - 3), QPoint(left + 1, top + 1), QPoint(right - 1, top + 1)}));
  painter.setPen(dark);
  painter.drawPolyline(
      QPolygon({QPoint(right - 1, top + 1), QPoint(right - 1, bottom - 1), QPoint(left - 1, bottom - 1)}));
  // A flat button draws only its frame and image: no focus mark and no caption.
  if (!flat_) {
    DrawFocusMark(painter, QRect(QPoint(left + 2, top + 2), QPoint(right - 3, bottom - 3)), IsFocused(),
                  focusMarked_);
    if (!caption_.empty()) {
      painter.setFont(Panel()->PanelFont());
      painter.setPen(Enabled ? PanelFontColor(*Panel()) : QColor(0x80, 0x80, 0x80));
      // With an image, the caption is centred in the space 8 pixels to the right of it.
      int areaLeft = imageWidth ? left + imageWidth + 8 : left;
      QFontMetrics metrics(painter.font());
      int width = metrics.horizontalAdvance(ToQt(caption_));
      int x = areaLeft + (right - areaLeft - width) / 2;
      // A tall button's caption starts a fifth of the way down.
      int y = tall_ ? top + (bottom - top) / 5 : top + 1;
      if (hotKey_ == 0) {
        DrawTextAt(painter, x, y, caption_, false);
      } else {
        // The caption still holds the '&': for "&lagre", before is empty, letter is "l", and after
        // is "agre"; only the letter uses the underline font.
        std::string before = caption_.substr(0, static_cast<std::size_t>(hotKey_ - 1));
        std::string letter = caption_.substr(static_cast<std::size_t>(hotKey_), 1);
        std::string after = caption_.substr(std::min(caption_.size(), static_cast<std::size_t>(hotKey_) + 1));
        DrawTextAt(painter, x, y, before, false);
        x += metrics.horizontalAdvance(ToQt(before));
        painter.setFont(Panel()->UnderlineFont());
        DrawTextAt(painter, x, y, letter, false);
        x += QFontMetrics(painter.font()).horizontalAdvance(ToQt(letter));
        painter.setFont(Panel()->PanelFont());
        DrawTextAt(painter, x, y, after, false);
      }
    }
  }
  painter.restore();
}

TKorSpeedButtonRC* TKorSpeedButtonRC::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                                             const TKorBitMap* bitmap) {
  return page->Add<TKorSpeedButtonRC>(olControls, column, row, width, 1, id, bitmap);
}

void TKorPopUpRButton::Init() {
  TKorSpeedButtonRC::Init();
  // One pixel wider than a plain speed button.
  Width += 1;
}

void TKorPopUpLButton::Init() {
  TKorSpeedButtonRC::Init();
  // Moves one pixel left as well as growing one pixel wider.
  X -= 1;
  Width += 1;
}

// ---- Hosted controls -------------------------------------------------------------------------

// Takes over the hosted control's key and focus events; removed with the object.
class TKorChildWinOwner::Filter : public QObject {
 public:
  explicit Filter(TKorChildWinOwner* owner) : owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        int vk = VirtualKeyOf(*key);
        TShiftState shift = ShiftStateOf(key->modifiers());
        // Backtab is counted as Tab with Shift.
        if (key->key() == Qt::Key_Backtab) shift |= ssShift;
        bool taken = false;
        // The owner's own key handling runs first; a key it takes never reaches the control.
        GuardEvent([&] { taken = owner_->ControlKeyDown(vk, shift); });
        if (taken) return true;
        // Returning false leaves a Tab the control does not want to Qt's normal handling.
        if (vk == VK_TAB && !owner_->ControlWantsTab(shift)) return false;
        // The control's own handling first, then the panel hears of the key.
        char c = CharOf(*key);
        // The control may be destroyed while it handles the key; in that case the panel hears
        // nothing more.
        QPointer<QObject> alive(watched);
        // The event is delivered here and the filter returns true, so the control does not get the
        // key a second time.
        watched->event(event);
        if (!alive) return true;
        GuardEvent([&] {
          owner_->ReportKey(vk, shift);
          if (c != 0) owner_->ControlKeyPress(c);
        });
        return true;
      }
      // Focus changes are passed to the owner and then still delivered to the control.
      case QEvent::FocusIn:
        GuardEvent([&] { owner_->ControlEnter(); });
        break;
      case QEvent::FocusOut:
        GuardEvent([&] { owner_->ControlExit(false, false); });
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TKorChildWinOwner* owner_;
};

TKorChildWinOwner::TKorChildWinOwner(std::int32_t id, QWidget* control) : control_(control) {
  Id = id;
  // Starts as display only; TakeOver raises it to osEditable when the control can take focus by
  // Tab.
  State = osDisplay;
}

TKorChildWinOwner* TKorChildWinOwner::Create(TKorPage* page, std::int32_t id, int column, int row, int width,
                                             int rows, QWidget* control) {
  return page->Add<TKorChildWinOwner>(olHosted, column, row, width, rows, id, control);
}

void TKorChildWinOwner::Init() {
  if (!control_) return;
  // The control moves into the panel's viewport over the field, and is visible only while its page
  // is not hidden.
  control_->setParent(Panel()->viewport());
  control_->setGeometry(ClientRect());
  control_->setVisible(!Page()->Hidden());
  TakeOver();
}

void TKorChildWinOwner::TakeOver() {
  filter_ = std::make_unique<Filter>(this);
  control_->installEventFilter(filter_.get());
  // The panel does the moving between fields, so an editable control accepts focus only by click.
  if (control_->isEnabled() && (control_->focusPolicy() & Qt::TabFocus)) {
    State = osEditable;
    // The panel, not the form's tab order, moves between fields.
    control_->setFocusPolicy(Qt::ClickFocus);
  }
  // Edits by the user in a line edit, and every text change in a plain text edit, mark the object
  // changed.
  if (auto* edit = qobject_cast<QLineEdit*>(control_.data()))
    changeConnection_ = QObject::connect(edit, &QLineEdit::textEdited, edit, [this] { ControlChanged(); });
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(control_.data()))
    changeConnection_ = QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [this] { ControlChanged(); });
  // The grid's own handlers are kept and still run before the ones added here; GiveBack puts them
  // back.
  if (auto* grid = dynamic_cast<TKorGrid*>(control_.data())) {
    grid_ = grid;
    previousGridChange_ = grid->OnChange;
    previousGridMouseDown_ = grid->OnMouseDown;
    grid->OnChange = [this](int col, int row) {
      if (previousGridChange_) previousGridChange_(col, row);
      ControlChanged();
      // A change made while an action runs only marks an update as pending on the panel.
      if (Panel()->ActionActive) Panel()->UpdatePending = true;
    };
    grid->OnMouseDown = [this](Qt::MouseButton button, TShiftState shift, int x, int y) {
      if (previousGridMouseDown_) previousGridMouseDown_(button, shift, x, y);
      DoAction();
    };
  }
}

void TKorChildWinOwner::GiveBack() {
  // The control gets its own handlers back: none may reach this object again.
  QObject::disconnect(changeConnection_);
  if (control_ && filter_) control_->removeEventFilter(filter_.get());
  filter_.reset();
  // The grid's handlers are restored only while the control itself still exists.
  if (grid_ && control_) {
    grid_->OnChange = previousGridChange_;
    grid_->OnMouseDown = previousGridMouseDown_;
  }
  grid_ = nullptr;
}

TKorChildWinOwner::~TKorChildWinOwner() {
  GiveBack();
  if (!control_) return;
  TKorPanel* panel = Page() ? Panel() : nullptr;
  // The control is deleted here only while the panel waits to rebuild; otherwise it is left where
  // it is.
  if (panel && panel->RebuildPending) delete control_.data();
}

bool TKorChildWinOwner::Focus() {
  // A skipped object, or one with no control, refuses focus.
  if (State == osSkipped || !control_) return false;
  if (!TKorObject::Focus()) return false;
  Panel()->FocusChild(control_);
  SendMsg(kmEnter, 0, 0);
  return true;
}

bool TKorChildWinOwner::IsFocused() const {
  if (!control_) return false;
  // Focus anywhere inside the control, including its child widgets, counts.
  QWidget* focused = control_->window()->focusWidget();
  return focused && (focused == control_ || control_->isAncestorOf(focused));
}

bool TKorChildWinOwner::TakeEntry() {
  // A hosted grid decides its own entry.
  if (grid_ && control_) return grid_->TakeEntry();
  return TKorCtrlLL::TakeEntry();
}

void TKorChildWinOwner::SetStr(const std::string& value) {
  if (!control_) return;
  // TKorWinMemo is tested before QPlainTextEdit, which it derives from, so that memo text goes
  // through SetText and its wrap handling.
  if (auto* edit = qobject_cast<QLineEdit*>(control_.data()))
    edit->setText(ToQt(value));
  else if (auto* memo = dynamic_cast<TKorWinMemo*>(control_.data()))
    memo->SetText(ToQt(value));
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(control_.data()))
    plain->setPlainText(ToQt(value));
  else
    control_->setWindowTitle(ToQt(value));
}

std::string TKorChildWinOwner::GetStr() const {
  if (!control_) return {};
  QString text;
  // A TKorWinMemo is read as a QPlainTextEdit; the text comes back as Windows-1252.
  if (auto* edit = qobject_cast<QLineEdit*>(control_.data()))
    text = edit->text();
  else if (auto* memo = qobject_cast<QPlainTextEdit*>(control_.data()))
    text = memo->toPlainText();
  else
    text = control_->windowTitle();
  return kor::Utf8ToWin1252(text.toStdString());
}

void TKorChildWinOwner::ControlEnter() {
  // Tells the panel which object has focus, then posts a scroll sync.
  Panel()->NoteFocused(this);
  PostMessage(Panel(), kmsgScrollSync);
}

void TKorChildWinOwner::ControlExit(bool, bool) {
  // Commits only when the control changed while it had focus.
  if (IsModified()) Changed();
}

void TKorChildWinOwner::ControlChanged() {
  Modified = true;
  TextChanged();
}

// Only a hosted grid can want Tab.
bool TKorChildWinOwner::ControlWantsTab(TShiftState shift) const { return grid_ && control_ && grid_->WantsTab(shift); }

bool TKorChildWinOwner::ControlKeyDown(int key, TShiftState shift) {
  // Only a plain Tab or Shift+Tab that the control does not want is considered.
  if (key != VK_TAB || HasCtrl(shift) || ControlWantsTab(shift)) return false;
  // If the panel has another object in that direction, the panel moves to it and the key is taken.
  if (HasObjectInTabDirection(Panel(), this, HasShift(shift))) {
    NavigatePanel(Panel(), this, VK_TAB, shift);
    return true;
  }
  // Tab leaves the panel through the form's own tab order.
  if (control_) control_->setFocusPolicy(Qt::StrongFocus);
  return false;
}

void TKorChildWinOwner::ReportKey(int key, TShiftState shift) {
  KeyDown(key, shift);
  // Space and key codes 48 to 105 count as typed; on a control that is not editable, such a key
  // without Alt or Ctrl runs the action.
  bool typed = key == VK_SPACE || (key >= 48 && key <= 105);
  if (State != osEditable && !HasAlt(shift) && !HasCtrl(shift) && typed) DoAction();
}

void TKorChildWinOwner::ControlKeyPress(char c) { KeyPress(c); }

// ---- The memo ----------------------------------------------------------------------------------

TKorWinMemo::TKorWinMemo(QWidget* owner) : QPlainTextEdit(owner) {
  // The scroll bar always shows, and Tab moves focus instead of typing a tab.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(true);
  hide();
}

void TKorWinMemo::keyPressEvent(QKeyEvent* event) {
  int key = VirtualKeyOf(*event);
  TShiftState shift = ShiftStateOf(event->modifiers());
  TKorPanel* panel = nullptr;
  // Looks up through the parents for the nearest panel; if there is none, panel stays null.
  for (QWidget* w = parentWidget(); w && !panel; w = w->parentWidget()) panel = dynamic_cast<TKorPanel*>(w);
  // Page Up and Page Down always go to the panel.
  if (key == VK_PRIOR || key == VK_NEXT) {
    GuardEvent([&] { NavigateFromControl(panel, key, shift); });
    return;
  }
  // An arrow goes to the panel only when the editor did not move the caret and nothing is
  // selected; Right does so only at the end of the text.
  if (key == VK_UP || key == VK_DOWN || key == VK_LEFT || key == VK_RIGHT) {
    int before = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    QTextCursor cursor = textCursor();
    bool stayed = cursor.position() == before && !cursor.hasSelection();
    bool atEnd = cursor.atEnd();
    if (stayed && (key != VK_RIGHT || atEnd)) GuardEvent([&] { NavigateFromControl(panel, key, shift); });
    return;
  }
  // What a key gives in a case's characters (0: none of them), read
  // unsigned, as the Norwegian letters lie above 127; and whether it is
  // text at all, in a case's characters or not.
  const auto given = static_cast<unsigned char>(CharOf(*event));
  const QString typed = event->text();
  // Counted as text if the character has a code of at least 32, or if it has none and Qt's text
  // starts with a printable character.
  const bool text = given >= 32 || (given == 0 && !typed.isEmpty() && typed.at(0) >= QChar(' '));
  // A typed character or line break takes a place; one replacing a selection takes its place.
  if ((text || key == VK_RETURN) && Room() <= 0 && !textCursor().hasSelection()) return;
  // A letter no case can hold goes the way pasted text goes.
  if (text && given == 0) {
    InsertFitting(typed);
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TKorWinMemo::SetText(const QString& text) {
  // Any run of more than 1000 characters without a blank, for example 1001 letters in a row,
  // counts as a long word.
  constexpr qsizetype kLongestWord = 1000;
  qsizetype run = 0;
  bool longWord = false;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > kLongestWord) {
      longWord = true;
      break;
    }
  }
  // A change of wrap lays out again what the memo holds: the long run is
  // never laid out at its blanks, neither the one coming nor the one going.
  if (longWord) {
    setWordWrapMode(QTextOption::WrapAnywhere);
    setPlainText(text);
  } else {
    setPlainText(text);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  }
}

int TKorWinMemo::Room() const {
  // A maximum of 0 or less means no limit.
  if (maxLength_ <= 0) return std::numeric_limits<int>::max();
  const QTextCursor cursor = textCursor();
  // Selected text counts as free room, since typing replaces it: with a maximum of 100, 90
  // characters held and 5 selected, 15 are left.
  const int kept = static_cast<int>(toPlainText().size()) - (cursor.selectionEnd() - cursor.selectionStart());
  return maxLength_ - kept;
}

QString TKorWinMemo::Fitting(QString text) {
  // TakeMemoEntry cuts the text to the room left and may give a message for the user.
  const TMemoEntry entry = TakeMemoEntry(std::move(text), Room());
  if (std::string told = MemoEntryMessage(entry, maxLength_); !told.empty()) {
    const std::string caption = ToText1252(accessibleName());
    // Once the entry is done with, so the box does not come between the memo and its text.
    RunAfter(this, 0, [caption, told] { ShowErrorMessage(caption, told); });
  }
  return entry.text;
}

void TKorWinMemo::InsertFitting(const QString& text) {
  const QString fitting = Fitting(text);
  // Nothing is inserted, and the cursor does not move, when none of the text fits.
  if (fitting.isEmpty()) return;
  QTextCursor cursor = textCursor();
  cursor.insertText(fitting);
  setTextCursor(cursor);
  ensureCursorVisible();
}

// Pasted or dropped text goes in as far as the memo has room for it.
void TKorWinMemo::insertFromMimeData(const QMimeData* source) {
  // Anything without text is ignored.
  if (source && source->hasText()) InsertFitting(source->text());
}

// So does what an input method composed.
void TKorWinMemo::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = event->commitString();
  const QString fitting = Fitting(commit);
  // A commit that fits in full goes through untouched.
  if (fitting == commit) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  // Otherwise the event is rebuilt with the same preedit and attributes and the shortened commit,
  // at the same replacement range.
  QInputMethodEvent cut(event->preeditString(), event->attributes());
  cut.setCommitString(fitting, event->replacementStart(), event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&cut);
}

}  // namespace screen
