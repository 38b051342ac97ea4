/*
 * Edits grid cells in place with an editor that switches between a single-line edit and a wrapping
 * text edit, and adds a drop-down list, a popup button or a check box according to the column's
 * editor kind. TAdvancedGrid creates one TGridInplaceEdit. On UpdateContents the editor reads the
 * current column's kind, alignment, pick list, colours, font and cell text, and it writes each
 * change back through the grid's SetEditText. A key passes, in order, through the grid's OnKeyDown
 * hook, the list keys, the open list, the kind's own handling and then the grid; setting the key
 * or character to 0 stops it at any stage. TPopupListbox is the frameless list shown below or
 * above the editor and closed through CloseUp. The grid also measures multi-line rows on first
 * show, selects whole rows by clicks in the fixed columns, and paints cells, buttons and check
 * boxes itself.
 */
#include "screen/grids/AdvancedGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <algorithm>

#include "platform/ui/KeyMap.h"
#include "library/text/KorText.h"

namespace screen {

using namespace platform::ui;

namespace {

// Every conversion from cell text to QString in this file goes through FromText1252, and
// ToText1252 converts back.
QString ToQt(const std::string& text) { return FromText1252(text); }

// Cell texts break lines with CR LF; the text edit with LF.
QString ToMemo(const std::string& text) {
  // Drops the CR of each CR LF pair and keeps a lone CR, so "a\r\nb" becomes "a\nb".
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return ToQt(out);
}

std::string FromMemo(const QString& text) {
  // Reverses ToMemo by putting a CR before every LF, so "a\nb" becomes "a\r\nb".
  std::string in = ToText1252(text), out;
  for (char c : in) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Relies on the list kinds lying next to each other in the editor-kind numbering, from ekPickList
// through ekMappedDropDownList.
bool IsListKind(unsigned char kind) { return kind >= ekPickList && kind <= ekMappedDropDownList; }
bool IsPopupKind(unsigned char kind) { return kind == ekPopup || kind == ekMappedPopup; }

Qt::Alignment QtAlignment(TAlignment a) {
  switch (a) {
    case taRightJustify:
      return Qt::AlignRight;
    case taCenter:
      return Qt::AlignHCenter;
    default:
      return Qt::AlignLeft;
  }
}

QFont ToQFont(const TGridFont& font) {
  QFont f(QString::fromStdString(font.Name));
  // Clamps a zero or negative size to one point, so QFont is never given an invalid point size.
  f.setPointSize(std::max(font.Size, 1));
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  return f;
}

// Returns milliseconds since the first call. The static timer starts on first use, so the first
// call returns about 0.
std::int64_t MonotonicMs() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

// Splits only at CR LF, and a lone CR stays inside its line. The result always has at least one
// element: "" gives {""} and "a\r\n" gives {"a", ""}.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      line += text[i];
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

// ---- Buttons ------------------------------------------------------------------

void DrawCellButton(QPainter& painter, const QRect& rect, unsigned char kind, bool pressed, bool enabled) {
  // Unpressed, the button is raised: light top and left edges, black bottom and right edges, and a
  // shadow line just inside the bottom and right. Pressed, it gets one shadow frame, and the glyph
  // shifts one pixel right and down.
  painter.save();
  painter.fillRect(rect, ToQColor(clBtnFace));
  const QColor light = ToQColor(clBtnHighlight), shadow = ToQColor(clBtnShadow), dark = Qt::black;
  if (pressed) {
    painter.setPen(shadow);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  } else {
    painter.setPen(light);
    painter.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
    painter.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
    painter.setPen(dark);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setPen(shadow);
    painter.drawLine(rect.bottomLeft() + QPoint(1, -1), rect.bottomRight() - QPoint(1, 1));
    painter.drawLine(rect.topRight() + QPoint(-1, 1), rect.bottomRight() - QPoint(1, 1));
  }
  const int shift = pressed ? 1 : 0;
  const QPoint centre = rect.center() + QPoint(shift, shift);
  if (IsPopupKind(kind)) {
    // Draws three black squares of side width/8 (at least 1), one side apart. For width 16 the
    // side is 2, left is cx-6, and the squares stand at cx-6, cx-2 and cx+2.
    int side = std::max(1, rect.width() / 8);
    int left = centre.x() - side / 2 - 2 * side - side / 2;
    for (int i = 0; i < 3; ++i)
      painter.fillRect(QRect(left + i * 2 * side, centre.y() - side / 2, side, side), Qt::black);
  } else {
    // The drop arrow: a small triangle pointing down.
    QColor arrow = enabled ? QColor(Qt::black) : shadow;
    // The rows are 7, 5, 3 and 1 pixels wide, each one pixel lower and one pixel further right.
    // This puts the tip under the centre. A disabled button draws the arrow in the shadow colour.
    for (int i = 0; i < 4; ++i)
      painter.fillRect(QRect(centre.x() - 3 + i, centre.y() - 1 + i, 7 - 2 * i, 1), arrow);
  }
  painter.restore();
}

// ---- TPopupListbox -----------------------------------------------------------------

std::function<std::int64_t()> TPopupListbox::Now = MonotonicMs;

// Shown as a frameless, always-on-top tool window that neither takes focus nor activates. Keyboard
// focus therefore stays in the editor, which forwards keys to KeyDown and KeyPress. The list
// starts hidden.
TPopupListbox::TPopupListbox(TGridInplaceEdit* editor)
    : QListWidget(editor), editor_(editor) {
  setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Plain);
  setLineWidth(1);
  setUniformItemSizes(true);
  hide();
}

// An empty list ignores the call. Otherwise the row is clamped: with 5 items, -1 selects row 0 and
// 9 selects row 4.
void TPopupListbox::Select(int row) {
  if (count() == 0) return;
  setCurrentRow(std::clamp(row, 0, count() - 1));
}

void TPopupListbox::KeyDown(int key) {
  // A page is the number of rows that fit, minus one, and at least 1. A height of 100 with rows of
  // 18 gives 5 - 1 = 4.
  const int page = std::max(1, height() / std::max(1, sizeHintForRow(0)) - 1);
  switch (key) {
    case VK_UP:
      Select(currentRow() - 1);
      break;
    case VK_DOWN:
      Select(currentRow() + 1);
      break;
    case VK_PRIOR:
      Select(currentRow() - page);
      break;
    case VK_NEXT:
      Select(currentRow() + page);
      break;
    case VK_HOME:
      Select(0);
      break;
    case VK_END:
      Select(count() - 1);
      break;
    // Backspace and Escape only reset the type-ahead search here; closing the list is left to the
    // editor.
    case VK_BACK:
    case VK_ESCAPE:
      search_.clear();
      break;
    default:
      break;
  }
}

void TPopupListbox::KeyPress(char c) {
  // Backspace and Escape (27) reset the search. Any other character below 33, space included, is
  // ignored.
  if (c == '\b' || c == 27) {
    search_.clear();
    return;
  }
  if (static_cast<unsigned char>(c) < 33) return;
  std::int64_t now = Now();
  // A pause of more than 2000 ms starts a new prefix; a quicker key extends the prefix, up to 32
  // characters. Typing "o" then "s" within 2 s searches "os"; a key 3 s later searches only
  // itself.
  if (now - lastKey_ > 2000) search_.clear();
  lastKey_ = now;
  if (search_.size() < 32) search_ += c;
  // The first item whose text starts with the prefix becomes current. When nothing matches, the
  // current row stays as it was.
  for (int i = 0; i < count(); ++i)
    if (kor::TextStartsWith(ToText1252(item(i)->text()), search_)) {
      setCurrentRow(i);
      return;
    }
}

void TPopupListbox::mouseReleaseEvent(QMouseEvent* event) {
  // The base handler runs first, so the current item already follows the click. A release inside
  // the list accepts that item through CloseUp; a release outside closes the list without
  // accepting.
  QListWidget::mouseReleaseEvent(event);
  bool inside = rect().contains(event->position().toPoint());
  editor_->CloseUp(inside);
}

void TPopupListbox::wheelEvent(QWheelEvent* event) {
  // Moves exactly one row per wheel event, whatever the size of the delta. The event is accepted
  // so it goes no further.
  int delta = event->angleDelta().y();
  if (delta < 0)
    Select(currentRow() + 1);
  else if (delta > 0)
    Select(currentRow() - 1);
  event->accept();
}

// ---- TGridMemo -----------------------------------------------------------------------

TGridMemo::TGridMemo(TGridInplaceEdit* editor) : QPlainTextEdit(editor), editor_(editor) {
  // Has no frame and no scroll bars, and wraps at the widget width. Tab moves focus instead of
  // inserting a tab.
  setFrameShape(QFrame::NoFrame);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(2);
  hide();
  // Every text change goes to the editor's Change, which writes the text to the grid unless it is
  // loading or detached.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { editor_->Change(); });
}

// All keys go through the editor's HandleKeyPress. The text edit's own key handling is reached
// only through PlainKey.
void TGridMemo::keyPressEvent(QKeyEvent* event) { editor_->HandleKeyPress(event); }

void TGridMemo::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  editor_->FocusGained();
}

void TGridMemo::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // Focus passing from the text edit to the editor itself is no loss. Only when neither has focus
  // does the editor close its list and leave the filter.
  if (!editor_->hasFocus()) editor_->FocusLost();
}

// ---- TGridInplaceEdit ------------------------------------------------------------------

TGridInplaceEdit::TGridInplaceEdit(TAdvancedGrid* grid) : InplaceEdit(grid), grid_(grid) {
  // The editor keeps adapter_ for its whole life, and each UpdateContents builds a new TEditFilter
  // over it. memo_ is a Qt child of the editor.
  adapter_ = std::make_unique<TLineEditFilterEdit>(this);
  memo_ = new TGridMemo(this);
}

TGridInplaceEdit::~TGridInplaceEdit() = default;

std::string TGridInplaceEdit::GetText() const {
  // The multi-line text comes from the text edit with each LF turned back into CR LF.
  return multiLine_ ? FromMemo(memo_->toPlainText()) : InplaceEdit::GetText();
}

void TGridInplaceEdit::SetText(const std::string& text) {
  // The text edit is set only when its text differs. An unchanged text therefore keeps the caret
  // and selection and sends no textChanged; a new text puts the caret at the end.
  if (multiLine_) {
    QString qt = ToMemo(text);
    if (qt != memo_->toPlainText()) {
      memo_->setPlainText(qt);
      memo_->moveCursor(QTextCursor::End);
    }
  } else if (filter_ && !updating_) {
    filter_->ShowText(text);
  } else {
    InplaceEdit::SetText(text);
  }
}

int TGridInplaceEdit::Caret() const {
  // With a selection in the line edit, the caret counts as the selection's end. Positions count
  // QString characters.
  return multiLine_ ? memo_->textCursor().position() : (hasSelectedText() ? selectionEnd() : cursorPosition());
}

int TGridInplaceEdit::SelLen() const {
  if (multiLine_) {
    QTextCursor cursor = memo_->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
  }
  return hasSelectedText() ? static_cast<int>(selectedText().size()) : 0;
}

void TGridInplaceEdit::Select(int start, int length) {
  if (multiLine_) {
    QTextCursor cursor = memo_->textCursor();
    // Anchors at start and extends length characters, so Select(3, 2) selects characters 3 and 4.
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    memo_->setTextCursor(cursor);
  } else {
    SetSel(start, length);
  }
}

void TGridInplaceEdit::EnsureList() {
  // Creates the list on first need and reuses it afterwards; it is the editor's child.
  if (!listBox_) listBox_ = new TPopupListbox(this);
}

void TGridInplaceEdit::ApplyAlignment() {
  // Both edits get the column's alignment, and the text edit wraps at word boundaries or anywhere.
  setAlignment(QtAlignment(alignment_) | Qt::AlignVCenter);
  QTextOption option = memo_->document()->defaultTextOption();
  option.setAlignment(QtAlignment(alignment_));
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  memo_->document()->setDefaultTextOption(option);
  // Every kind except plain keeps the button width free at the right: the line edit through a text
  // margin, the text edit through a narrower geometry.
  const int button = kind_ == ekPlain ? 0 : grid_->ButtonWidth();
  setTextMargins(0, 0, button, 0);
  memo_->setGeometry(0, 0, std::max(width() - button, 0), height());
  // The text edit is visible only in multi-line mode, and there it is the focus proxy, so focus
  // given to the editor lands in it.
  memo_->setVisible(multiLine_);
  setFocusProxy(multiLine_ ? memo_ : nullptr);
}

void TGridInplaceEdit::UpdateContents() {
  // While updating_ is set, Change writes nothing and SetText bypasses the filter. Loading a cell
  // therefore never writes back into the grid. The old filter and the adapter's content callback
  // go first.
  updating_ = true;
  filter_.reset();
  adapter_->OnContentChanged = nullptr;
  const int col = grid_->Col(), row = grid_->Row();
  TGridColumn& column = grid_->Columns()[col];
  // The list is switched only when the kind changes, and update repaints the button for the new
  // kind.
  if (kind_ != column.EditorKind()) {
    kind_ = column.EditorKind();
    if (IsListKind(kind_)) {
      EnsureList();
      activeList_ = listBox_;
    } else {
      activeList_ = nullptr;
    }
    update();
  }
  multiLine_ = column.MultiLine();
  alignment_ = column.Alignment();
  // Popup kinds are always read-only; their text changes only through the grid's popup.
  const bool readOnly = column.ReadOnly() || IsPopupKind(kind_);
  setReadOnly(readOnly);
  memo_->setReadOnly(readOnly);

  items_.clear();
  // For mapped kinds the items are the values given by TPickList::ValueOf; for the other kinds
  // they are the lines as they stand.
  for (const std::string& line : column.PickList().Lines())
    items_.push_back(kind_ == ekMappedDropDownList || kind_ == ekMappedPopup ? TPickList::ValueOf(line) : line);

  setMaxLength(32767);
  // Both edits are cleared before loading so the previous cell's text never shows.
  InplaceEdit::SetText("");
  memo_->clear();
  const std::string text = grid_->GetEditText(col, row);
  // Multi-line text goes into the text edit. Single-line text gets a fresh filter with the
  // column's mask and a maximum length of 9999. The filter formats the text, and the formatted
  // string is shown.
  if (multiLine_) {
    SetText(text);
  } else {
    filter_ = std::make_unique<TEditFilter>(adapter_.get());
    filter_->SetMask(column.EditMask());
    filter_->SetMaxLen(9999);
    filter_->SetFmtStr(text);
    InplaceEdit::SetText(filter_->GetFmtStr());
  }

  const TCellData& cell = column.Cell(row);
  QPalette pal = palette();
  // The background uses the cell's own colour when one is set, and the column's colour otherwise.
  pal.setColor(QPalette::Base, ToQColor(cell.ColorSet ? cell.Color : column.Color()));
  setPalette(pal);
  memo_->setPalette(pal);
  QFont font = ToQFont(grid_->CellFont(col, row));
  setFont(font);
  memo_->setFont(font);
  // Switching between the line and the wrapping edit takes the place of
  // recreating the window; the button margin follows the kind every time.
  ApplyAlignment();
  updating_ = false;
  // Everything is selected so that the first typed character replaces the whole text.
  selectAll();
  if (multiLine_) memo_->selectAll();
}

void TGridInplaceEdit::resizeEvent(QResizeEvent* event) {
  // Reapplies the layout so the text edit and the button margin follow the new size.
  InplaceEdit::resizeEvent(event);
  ApplyAlignment();
  if (multiLine_) memo_->ensureCursorVisible();
}

QRect TGridInplaceEdit::ButtonRect() const {
  // Plain columns have no button, which gives an empty rectangle. Other kinds use a strip
  // ButtonWidth wide at the right, the full height.
  if (kind_ == ekPlain) return {};
  return QRect(width() - grid_->ButtonWidth(), 0, grid_->ButtonWidth(), height());
}

void TGridInplaceEdit::Change() {
  // Writes to the grid's current cell. Nothing is written while loading, after Detach, or while
  // the filter reports Quiet.
  if (updating_ || detached_ || (filter_ && filter_->Quiet())) return;
  grid_->SetEditText(grid_->Col(), grid_->Row(), GetText());
}

void TGridInplaceEdit::FocusGained() {
  // In multi-line drop-down lists the list's selection is cleared. Single-line edits enter the
  // filter on focus and leave it in FocusLost.
  if (multiLine_ && kind_ == ekDropDownList && listBox_) listBox_->clearSelection();
  if (filter_ && !multiLine_) filter_->Enter();
}

void TGridInplaceEdit::FocusLost() {
  if (detached_) return;
  // An open list is closed without accepting.
  if (dropped_) CloseUp(false);
  if (filter_ && !multiLine_) filter_->Exit();
}

void TGridInplaceEdit::DropDown() {
  // Does nothing when the list is already open or the kind has no list. The list is rebuilt from
  // items_ each time, and it allows several selected rows in multi-line mode.
  if (dropped_ || !activeList_) return;
  TGridColumn& column = grid_->Columns()[grid_->Col()];
  Select(Caret(), 0);
  TPopupListbox* list = activeList_;
  list->clear();
  list->setSelectionMode(multiLine_ ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  QPalette pal = list->palette();
  pal.setColor(QPalette::Base, ToQColor(column.Color()));
  list->setPalette(pal);
  list->setFont(font());
  int widest = 0;
  QFontMetrics metrics(list->font());
  for (const std::string& item : items_) {
    list->addItem(ToQt(item));
    // Each item needs its text width plus 8 pixels.
    widest = std::max(widest, metrics.horizontalAdvance(ToQt(item)) + 8);
  }
  // Shows min(items, DropDownCount) rows plus 4 pixels. With 12 items, DropDownCount 8 and rows of
  // 16 this is 8 * 16 + 4 = 132. The width is at least the editor's.
  const int itemHeight = std::max(list->sizeHintForRow(0), metrics.height());
  const int shown = std::min(static_cast<int>(items_.size()), column.DropDownCount());
  const int h = shown * itemHeight + 4;
  const int w = std::max(width(), widest + 2 * list->frameWidth());
  if (multiLine_) {
    if (list->count() > 0) list->setCurrentRow(0);
  } else {
    // The current row is the item equal to the cell's shown text. With duplicates the last one
    // wins, and with no match no row is current.
    const std::string shownText = GetGridCellText(*grid_, grid_->Col(), grid_->Row());
    for (int i = 0; i < static_cast<int>(items_.size()); ++i)
      if (items_[static_cast<std::size_t>(i)] == shownText) list->setCurrentRow(i);
  }
  QPoint below = mapToGlobal(QPoint(0, height()));
  QScreen* screen = this->screen();
  // The list opens below the editor unless it would pass the screen's bottom; then it opens above,
  // with its bottom at the editor's top.
  if (screen && below.y() + h > screen->geometry().bottom()) below = mapToGlobal(QPoint(0, -h));
  list->setGeometry(below.x(), below.y(), w, h);
  list->show();
  dropped_ = true;
  update();
}

void TGridInplaceEdit::CloseUp(bool accept) {
  if (!dropped_ || !activeList_) return;
  TPopupListbox* list = activeList_;
  QListWidgetItem* item = list->currentItem();
  // An item counts only if it is both current and selected; a current but unselected item is
  // ignored.
  std::string chosen = item && item->isSelected() ? ToText1252(item->text()) : std::string();
  bool selected = item && item->isSelected();
  list->hide();
  dropped_ = false;
  update();
  // Text changes only when accepting, with an item selected, in a cell the grid lets modify. In
  // multi-line mode a non-empty text gains the choice as a new line unless it is already a line:
  // "a\r\nb" plus "c" gives "a\r\nb\r\nc", and choosing "a" changes nothing. Otherwise the choice
  // replaces the text.
  if (accept && selected && grid_->CanEditModify()) {
    const std::string text = GetText();
    if (multiLine_ && !text.empty()) {
      std::vector<std::string> lines = SplitLines(text);
      if (std::find(lines.begin(), lines.end(), chosen) == lines.end()) SetText(text + "\r\n" + chosen);
    } else {
      SetText(chosen);
      selectAll();
    }
  }
}

void TGridInplaceEdit::RunPopup() {
  // Draws the button pressed and runs the grid's PopupClick 50 ms later. The callback checks
  // detached_, so an editor detached in the meantime does not reach the grid.
  pressed_ = true;
  update();
  RunAfter(this, 50, [this] {
    if (detached_) return;
    grid_->PopupClick();
    pressed_ = false;
    update();
  });
}

void TGridInplaceEdit::TypeAhead(char& c, bool fallBack) {
  // A multi-line edit that already holds text skips type-ahead.
  if (multiLine_ && !GetText().empty()) return;
  TGridColumn& column = grid_->Columns()[grid_->Col()];
  TSearchResult result;
  // Searches the column's pick list for the single character at the current row, using the grid's
  // seek type.
  column.SeekPickList(grid_->Row(), std::string(1, c), result, grid_->ListSeekType());
  // With lsStepThrough any hit counts. Otherwise only a unique hit counts (Next < 0), so an
  // ambiguous letter is not taken.
  const bool match = grid_->ListSeekType() == lsStepThrough ? result.First >= 0 : result.First >= 0 && result.Next < 0;
  if (match) {
    // A match puts pick-list entry First into the edit and consumes the character. Without a
    // match, fallBack opens the list and passes the character to its search.
    SetText(column.PickList().Get(result.First));
    c = 0;
  } else if (fallBack) {
    DropDown();
    if (activeList_) activeList_->KeyPress(c);
    c = 0;
  }
}

bool TGridInplaceEdit::MultiLineEditing(TShiftState shift) const {
  // Newlines and line-by-line caret moves apply only to plain and pick-list columns in multi-line
  // mode, and not with Alt held.
  return multiLine_ && !HasAlt(shift) && (kind_ == ekPlain || kind_ == ekPickList);
}

void TGridInplaceEdit::keyPressEvent(QKeyEvent* event) { HandleKeyPress(event); }

void TGridInplaceEdit::TypeChar(char c) {
  // Follows the same path as a typed character, skipping the grid's hooks.
  KindKeyPress(c);
  if (c != 0 && c != '\b') InsertChar(c);
}

void TGridInplaceEdit::HandleKeyPress(QKeyEvent* event) {
  TShiftState shift = ShiftStateOf(event->modifiers());
  int key = VirtualKeyOf(*event);
  char c = CharOf(*event);
  // The grid's OnKeyDown sees the key first and may consume it by setting it to 0.
  if (key != 0 && grid_->OnKeyDown) {
    grid_->OnKeyDown(key, shift);
    if (key == 0) return;
  }
  if (IsListKind(kind_) && ListKey(key, shift, c)) return;
  // While the list is open, it receives every key and character, and nothing else handles them.
  if (dropped_ && activeList_) {
    if (key != 0) activeList_->KeyDown(key);
    if (c != 0) activeList_->KeyPress(c);
    return;
  }
  if (key != 0) {
    KindKeyDown(key, shift);
    if (key == 0) return;
  }
  if (c == 0 || (static_cast<unsigned char>(c) < 32 && c != '\b' && c != '\r' && c != 27)) {
    // Keys without a character the edit widget handles itself (Home, End, Backspace by key ...).
    if (key != 0 && key != VK_RETURN) {
      if (multiLine_)
        memo_->PlainKey(event);
      else
        QLineEdit::keyPressEvent(event);
    }
    return;
  }
  // The grid's OnKeyPress may consume the character.
  if (grid_->OnKeyPress) {
    grid_->OnKeyPress(c);
    if (c == 0) return;
  }
  // Enter and Escape go to the grid, which handles them as it does for any cell editor.
  if (c == '\r' || c == 27) {
    grid_->KeyPress(c);
    return;
  }
  KindKeyPress(c);
  if (c != 0 && c != '\b') InsertChar(c);
  // Backspace reaches the widget only when the kind handling left it alone. Kinds that clear the
  // text set it to 0 first.
  if (c == '\b') {
    if (multiLine_)
      memo_->PlainKey(event);
    else
      QLineEdit::keyPressEvent(event);
  }
}

bool TGridInplaceEdit::ListKey(int& key, TShiftState shift, char& c) {
  // Returns true when the key is consumed. Alt+Enter is swallowed. Enter accepts an open list, and
  // Ctrl+Enter opens a closed one. Escape closes an open list without accepting. Space toggles
  // only drop-down list kinds, so it can still be typed into pick lists. Alt+Up and Alt+Down
  // toggle the list, accepting on close.
  const bool alt = HasAlt(shift);
  switch (key) {
    case VK_RETURN:
      if (alt) return true;
      if (dropped_)
        CloseUp(true);
      else if (HasCtrl(shift))
        DropDown();
      else
        return false;  // the grid's Enter
      return true;
    case VK_ESCAPE:
      if (dropped_ && !alt) {
        CloseUp(false);
        return true;
      }
      return false;
    case VK_SPACE:
      if ((kind_ == ekDropDownList || kind_ == ekMappedDropDownList) && !alt) {
        if (dropped_)
          CloseUp(true);
        else
          DropDown();
        return true;
      }
      return false;
    case VK_UP:
    case VK_DOWN:
      if (alt) {
        if (dropped_)
          CloseUp(true);
        else
          DropDown();
        return true;
      }
      return false;
    default:
      (void)c;
      return false;
  }
}

void TGridInplaceEdit::MoveInGrid(int key) {
  // Moves the grid's view to the neighbouring cell, never into fixed columns or rows. Down on the
  // last row calls AppendOnDownKey instead.
  const int col = grid_->Col(), row = grid_->Row();
  switch (key) {
    case VK_LEFT:
      if (col > grid_->FixedCols()) grid_->SetViewCol(col - 1);
      break;
    case VK_RIGHT:
      if (col < grid_->ColCount() - 1) grid_->SetViewCol(col + 1);
      break;
    case VK_UP:
      if (row > grid_->FixedRows()) grid_->SetViewRow(row - 1);
      break;
    case VK_DOWN:
      if (row < grid_->RowCount() - 1)
        grid_->SetViewRow(row + 1);
      else
        grid_->AppendOnDownKey();
      break;
    default:
      break;
  }
}

void TGridInplaceEdit::SelectLine(bool next) {
  const std::string text = GetText();
  std::vector<std::string> lines = SplitLines(text);
  // The line the caret (or the selection's start) stands in.
  int caret = multiLine_ ? memo_->textCursor().selectionStart() : Caret();
  int pos = 0, index = 0;
  std::vector<int> starts;
  for (const std::string& line : lines) {
    starts.push_back(pos);
    pos += static_cast<int>(ToQt(line).size()) + 1;
  }
  for (int i = 0; i < static_cast<int>(starts.size()); ++i)
    if (caret >= starts[static_cast<std::size_t>(i)]) index = i;
  int target = std::clamp(index + (next ? 1 : -1), 0, static_cast<int>(lines.size()) - 1);
  Select(starts[static_cast<std::size_t>(target)], static_cast<int>(ToQt(lines[static_cast<std::size_t>(target)]).size()));
}

void TGridInplaceEdit::DeleteSelectedLine() {
  // Reads the text edit's cursor, so it serves only the multi-line case, which is the only way
  // KindKeyDown calls it.
  std::vector<std::string> lines = SplitLines(GetText());
  int caret = memo_->textCursor().selectionStart();
  int pos = 0, index = 0;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    if (caret >= pos) index = i;
    pos += static_cast<int>(ToQt(lines[static_cast<std::size_t>(i)]).size()) + 1;
  }
  lines.erase(lines.begin() + index);
  std::string text;
  // The remaining lines are joined with CR LF. Deleting "b" from "a\r\nb\r\nc" leaves "a\r\nc" and
  // then selects "a", the previous line (the first line when index was 0).
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  SetText(text);
  if (!lines.empty()) {
    Select(0, 0);
    int previous = std::max(index - 1, 0);
    int start = 0;
    for (int i = 0; i < previous; ++i) start += static_cast<int>(ToQt(lines[static_cast<std::size_t>(i)]).size()) + 1;
    Select(start, static_cast<int>(ToQt(lines[static_cast<std::size_t>(previous)]).size()));
  }
}

void TGridInplaceEdit::KindKeyDown(int& key, TShiftState shift) {
  // Popup kinds: Ctrl+Enter opens the popup and Delete clears the text; other keys take the
  // general path.
  if (IsPopupKind(kind_)) {
    if (key == VK_RETURN && HasCtrl(shift)) {
      grid_->PopupClick();
      key = 0;
      return;
    }
    if (key == VK_DELETE) {
      SetText("");
      key = 0;
      return;
    }
    GeneralKeyDown(key, shift);
    return;
  }
  if (kind_ == ekDropDownList || kind_ == ekMappedDropDownList) {
    const bool moveKey = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    // A single-line drop-down list uses every arrow key to move to the neighbouring cell, and
    // Delete clears the text.
    if (!multiLine_) {
      if (moveKey) {
        MoveInGrid(key);
        key = 0;
        return;
      }
      if (key == VK_DELETE) {
        SetText("");
        key = 0;
        return;
      }
    } else {
      // A multi-line drop-down list steps its selection line by line. It leaves the cell only from
      // the very start (Left or Up) or once the selection reaches the end (Right or Down). Delete
      // removes the selected line.
      const int textLength = static_cast<int>(ToMemo(GetText()).size());
      if (key == VK_LEFT || key == VK_UP) {
        if (Caret() == 0 && SelLen() == 0)
          MoveInGrid(key);
        else
          SelectLine(false);
        key = 0;
        return;
      }
      if (key == VK_RIGHT || key == VK_DOWN) {
        QTextCursor cursor = memo_->textCursor();
        if (cursor.selectionEnd() >= textLength)
          MoveInGrid(key);
        else
          SelectLine(true);
        key = 0;
        return;
      }
      if (key == VK_DELETE) {
        DeleteSelectedLine();
        key = 0;
        return;
      }
    }
  }
  GeneralKeyDown(key, shift);
}

void TGridInplaceEdit::GeneralKeyDown(int& key, TShiftState shift) {
  switch (key) {
    case VK_RETURN:
      // Enter inserts an LF only in multi-line editing. Otherwise it is left for the grid, which
      // sees it as the character '\r'.
      if (MultiLineEditing(shift)) {
        memo_->textCursor().insertText("\n");
        key = 0;
      }
      return;  // otherwise the grid's Enter, as a character
    case VK_LEFT:
    case VK_RIGHT: {
      const bool left = key == VK_LEFT;
      const int before = Caret();
      const bool selection = SelLen() > 0;
      // Replays the arrow into the edit, with Shift if it was held. If the caret did not move and
      // nothing was selected, the caret was at an edge, so the key moves to the neighbouring cell.
      // A caret at 0 plus Left gives the previous column.
      QKeyEvent move(QEvent::KeyPress, left ? Qt::Key_Left : Qt::Key_Right,
                     HasShift(shift) ? Qt::ShiftModifier : Qt::NoModifier);
      if (multiLine_)
        memo_->PlainKey(&move);
      else
        QLineEdit::keyPressEvent(&move);
      if (Caret() == before && !selection) MoveInGrid(key);
      key = 0;
      return;
    }
    case VK_UP:
    case VK_DOWN:
      if (MultiLineEditing(shift)) {
        // In multi-line editing, Up or Down that leaves the caret in place means the first or last
        // line, so it moves to the neighbouring row.
        const int before = Caret();
        QKeyEvent move(QEvent::KeyPress, key == VK_UP ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        memo_->PlainKey(&move);
        if (Caret() == before) MoveInGrid(key);
        key = 0;
        return;
      }
      break;
    default:
      break;
  }
  // Rows, pages, Escape and Ctrl+Home/End belong to the grid, as in any cell editor.
  InplaceEdit::KeyDown(key, shift);
  // The filter sees only keys that the base editor left unconsumed.
  if (key != 0 && filter_ && !multiLine_) filter_->KeyDown(key, shift);
}

void TGridInplaceEdit::KindKeyPress(char& c) {
  switch (kind_) {
    // Popup kinds consume every character: Backspace clears the text and any printable character
    // opens the popup.
    case ekPopup:
    case ekMappedPopup:
      if (c == '\b')
        SetText("");
      else if (static_cast<unsigned char>(c) >= 32)
        RunPopup();
      c = 0;
      return;
    case ekPickList:
      // A pick list with text sends characters to the filter. An empty one tries type-ahead
      // without opening the list.
      if (!GetText().empty()) {
        FilterOrInsert(c);
        return;
      }
      TypeAhead(c, false);
      // After a match, everything but the first character is selected. If "n" picks "Nord", "ord"
      // is selected, so typing on replaces it.
      if (c == 0 && GetText().size() >= 2) {
        Select(1, static_cast<int>(ToQt(GetText()).size()) - 1);
        return;
      }
      if (c != 0) FilterOrInsert(c);
      return;
    case ekDropDownList:
      // Backspace clears the text. A printable character tries type-ahead, and when nothing
      // matches it opens the list and searches there.
      if (c == '\b') {
        SetText("");
        c = 0;
      } else if (static_cast<unsigned char>(c) >= 32) {
        TypeAhead(c, true);
      }
      return;
    case ekMappedDropDownList:
      // Mapped drop-down lists skip type-ahead. A printable character always opens the list and
      // searches it.
      if (c == '\b') {
        SetText("");
        c = 0;
      } else if (static_cast<unsigned char>(c) >= 32) {
        DropDown();
        if (activeList_) activeList_->KeyPress(c);
        c = 0;
      }
      return;
    default:
      FilterOrInsert(c);
      return;
  }
}

void TGridInplaceEdit::FilterOrInsert(char& c) {
  // Without a filter, as in multi-line mode, the character passes unchanged to InsertChar.
  if (filter_ && !multiLine_) filter_->KeyPress(c);
}

void TGridInplaceEdit::InsertChar(char c) {
  // Read-only edits, which include popup kinds and read-only columns, take no insertion.
  if (isReadOnly()) return;
  if (multiLine_)
    memo_->textCursor().insertText(ToQt(std::string(1, c)));
  else
    insert(ToQt(std::string(1, c)));
}

void TGridInplaceEdit::paintEvent(QPaintEvent* event) {
  InplaceEdit::paintEvent(event);
  if (kind_ == ekPlain) return;
  QPainter painter(this);
  // Paints the button over the edit's right margin. It looks enabled for popup kinds and whenever
  // the kind has a list.
  DrawCellButton(painter, ButtonRect(), kind_, pressed_, kind_ == ekPopup || kind_ == ekMappedPopup || activeList_);
}

void TGridInplaceEdit::mousePressEvent(QMouseEvent* event) {
  // Any click while the list is open closes it without accepting and is swallowed.
  if (kind_ != ekPlain && dropped_) {
    CloseUp(false);
    return;
  }
  // A left click on the button starts tracking, draws it pressed and opens the list for list
  // kinds.
  if (event->button() == Qt::LeftButton && ButtonRect().contains(event->position().toPoint())) {
    tracking_ = true;
    pressed_ = true;
    update();
    if (activeList_) DropDown();
    return;
  }
  InplaceEdit::mousePressEvent(event);
}

void TGridInplaceEdit::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Over the button the cursor is an arrow; elsewhere it is a text beam.
  setCursor(ButtonRect().contains(p) ? Qt::ArrowCursor : Qt::IBeamCursor);
  if (!tracking_) {
    InplaceEdit::mouseMoveEvent(event);
    return;
  }
  // Dragging from the button into the open list ends tracking and makes the item under the pointer
  // current.
  if (dropped_ && activeList_ && activeList_->geometry().contains(mapToGlobal(p))) {
    tracking_ = false;
    pressed_ = false;
    update();
    QPoint inList = activeList_->viewport()->mapFromGlobal(mapToGlobal(p));
    if (QListWidgetItem* item = activeList_->itemAt(inList)) activeList_->setCurrentItem(item);
    return;
  }
  // While tracking, the button looks pressed only while the pointer is over it.
  bool over = ButtonRect().contains(p);
  if (over != pressed_) {
    pressed_ = over;
    update();
  }
}

void TGridInplaceEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (tracking_) {
    const bool wasPressed = pressed_;
    tracking_ = false;
    pressed_ = false;
    update();
    // Popup kinds run PopupClick only if the button was still pressed, meaning the pointer was
    // released over it. List kinds already opened on the press.
    if (event->button() == Qt::LeftButton && wasPressed && IsPopupKind(kind_)) grid_->PopupClick();
    return;
  }
  InplaceEdit::mouseReleaseEvent(event);
}

void TGridInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  // Double clicks on the button are ignored, so they do not select text.
  if (ButtonRect().contains(event->position().toPoint())) return;
  InplaceEdit::mouseDoubleClickEvent(event);
}

// ---- TAdvancedGrid ---------------------------------------------------------------------

TAdvancedGrid::TAdvancedGrid(QWidget* parent)
    : TDrawGridView(parent), TAdvancedGridCore(static_cast<TGridView&>(*this)) {
  // The cell button is as wide as the style's scroll bar.
  buttonWidth_ = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing);
  CreateGrid();
}

TAdvancedGrid::~TAdvancedGrid() {
  // The editor's changes must not reach the columns while they go.
  if (auto* editor = GridEditor()) {
    editor->Detach();
    // The editor is hidden as well, so it no longer shows over the grid.
    editor->hide();
  }
}

// The cast holds because CreateEditor creates a TGridInplaceEdit.
TGridInplaceEdit* TAdvancedGrid::GridEditor() const { return static_cast<TGridInplaceEdit*>(Editor()); }

InplaceEdit* TAdvancedGrid::CreateEditor() { return new TGridInplaceEdit(this); }

void TAdvancedGrid::SetColor(TColor color) {
  // An unchanged colour returns early, so GridColorChanged runs only on a real change.
  if (color == Color()) return;
  DrawGrid::SetColor(color);
  GridColorChanged();
}

TGridFont TAdvancedGrid::GridFont() const {
  TGridFont result;
  QFont f = font();
  result.Name = f.family().toStdString();
  // pointSize is not positive when the font was set in pixels; 8 is used then.
  result.Size = f.pointSize() > 0 ? f.pointSize() : 8;
  result.Style = (f.bold() ? fsBold : 0u) | (f.italic() ? fsItalic : 0u) | (f.underline() ? fsUnderline : 0u) |
                 (f.strikeOut() ? fsStrikeOut : 0u);
  result.PixelsPerInch = logicalDpiY();
  return result;
}

void TAdvancedGrid::SetEditorText(const std::string& text) {
  if (auto* editor = GridEditor()) editor->SetText(text);
}

std::string TAdvancedGrid::GetEditText(int col, int row) { return GetGridCellText(*this, col, row); }

void TAdvancedGrid::SetEditText(int col, int row, const std::string& text) {
  // Writes to cells outside the grid are ignored.
  if (col < 0 || row < 0 || col >= ColCount() || row >= RowCount()) return;
  StoreEditText(col, row, text);
}

bool TAdvancedGrid::CanEditModify() const { return CellModifiable(); }

// The editor shows only where the grid would also let it modify the cell.
bool TAdvancedGrid::CanEditShow() const { return DrawGrid::CanEditShow() && CanEditModify(); }

void TAdvancedGrid::SizeChanged(int oldColCount, int oldRowCount) { GridSizeChanged(oldColCount, oldRowCount); }

void TAdvancedGrid::ColWidthsChanged() {
  // Copies the grid's widths back to the columns. Negative widths and invisible columns are
  // skipped.
  for (int c = 0; c < std::min(Columns().Count(), ColCount()); ++c) {
    TGridColumn& column = Columns()[c];
    if (ColWidth(c) >= 0 && column.Visible()) column.SetWidth(ColWidth(c));
  }
}

void TAdvancedGrid::TopLeftChanged() {
  // Repaints the editor after the grid scrolls.
  if (Editor()) Editor()->update();
}

void TAdvancedGrid::ScrollOneRowDown() {
  // Scrolls only when not every data row is visible. With 20 rows, 1 fixed and 10 visible, 10 <
  // 19, so it scrolls.
  if (VisibleRowCount() < RowCount() - 1 - FixedRows() + 1) SetTopRow(TopRow() + 1);
}

void TAdvancedGrid::DeleteRow(int row) { TAdvancedGridCore::DeleteRow(row); }

int TAdvancedGrid::MeasureCellHeight(int col, int row) {
  TGridColumn& column = Columns()[col];
  const bool title = row < FixedRows();
  // Title cells use the full column width; data cells leave room for the button. Both subtract 4
  // pixels of padding, and the width is at least 1.
  const int width = std::max(column.Width() - (title ? 0 : ButtonWidth()) - 4, 1);
  QFontMetrics metrics(ToQFont(CellFont(col, row)));
  // Measures the text with a CR LF appended, as a word-wrapped block in the cell's alignment. The
  // result adds the grid line width and 4 pixels.
  const QString text = ToMemo(GetCellText(col, row) + "\r\n");
  QRect bounds = metrics.boundingRect(QRect(0, 0, width, 100000),
                                      Qt::TextWordWrap | QtAlignment(title ? column.TitleAlignment() : column.Alignment()),
                                      text);
  return bounds.height() + GridLineWidth() + 4;
}

void TAdvancedGrid::MeasureAllRows() {
  bool any = false;
  // Does nothing unless some column has multi-line data or titles.
  for (int c = 0; c < Columns().Count(); ++c) any = any || Columns()[c].MultiLine() || Columns()[c].TitleMultiLine();
  if (!any) return;
  for (int r = 0; r < RowCount(); ++r) {
    for (int c = 0; c < Columns().Count(); ++c) {
      TGridColumn& column = Columns()[c];
      // Stores each measured height in the cell's data. DrawCell reads it there to place
      // multi-line text vertically.
      if ((r < FixedRows() && column.TitleMultiLine()) || (r >= FixedRows() && column.MultiLine()))
        column.Cell(r).Height = MeasureCellHeight(c, r);
    }
    // A row only grows: its height becomes the larger of its current height and RowHeightNeeded.
    DrawGrid::SetRowHeight(r, std::max(RowHeight(r), RowHeightNeeded(r)));
  }
}

void TAdvancedGrid::showEvent(QShowEvent* event) {
  DrawGrid::showEvent(event);
  // Measures once, on the first show, when the row count and fonts are known.
  if (!shownOnce_) {
    shownOnce_ = true;
    MeasureAllRows();
  }
}

QRect TAdvancedGrid::CheckBoxRect(int col, int row) const {
  QRect cell = CellRect(col, row);
  const int size = CheckBoxSize();
  // A CheckBoxSize square centred in the cell.
  return QRect(cell.left() + (cell.width() - size) / 2, cell.top() + (cell.height() - size) / 2, size, size);
}

void TAdvancedGrid::EditCellAt(int col, int row) {
  if (!GridFocused()) setFocus();
  FocusCell(col, row);
  ShowEditor();
  ShowEditorForColumn();
}

void TAdvancedGrid::ShowEditorForColumn() {
  // Opens the popup or list just after the editor is shown. This is skipped without editing, in
  // read-only columns, when the editor is hidden, and after a click when the editor is always
  // shown.
  if (!(Options() & goEditing) || CurrentColumn().ReadOnly()) return;
  TGridInplaceEdit* editor = GridEditor();
  if (!editor || !editor->isVisible()) return;
  if (clicked_ && (Options() & goAlwaysShowEditor)) return;
  const unsigned char kind = editor->EditorKind();
  if (IsPopupKind(kind))
    editor->RunPopup();
  else if (IsListKind(kind))
    editor->DropDown();
}

void TAdvancedGrid::KeyDown(int& key, TShiftState shift) {
  if (OnKeyDown) {
    OnKeyDown(key, shift);
    if (key == 0) return;
  }
  // Any key other than Delete or a modifier ends a whole-row selection and repaints.
  if (key != VK_DELETE && key != VK_SHIFT && key != VK_CONTROL && key != VK_MENU && rowsSelected_) {
    rowsSelected_ = false;
    InvalidateGrid();
  }
  // direction_ records the last sideways movement: 2 is leftward (Home, Left, Shift+Tab), 3 is
  // rightward, 1 is a mouse move, and 0 is reset by key up and clicks. Click reads it to skip
  // hidden columns.
  switch (key) {
    case VK_TAB:
      direction_ = HasShift(shift) ? 2 : 3;
      break;
    case VK_END:
    case VK_RIGHT:
      direction_ = 3;
      break;
    case VK_HOME:
    case VK_LEFT:
      direction_ = 2;
      break;
    case VK_DOWN:
      // AppendOnDownKey consumes Down when it returns true.
      if (AppendOnDownKey()) {
        key = 0;
        return;
      }
      break;
    default:
      break;
  }
  if (Options() & goEditing) {
    const TGridColumn& column = CurrentColumn();
    const unsigned char kind = column.EditorKind();
    const bool noModifiers = !HasShift(shift) && !HasCtrl(shift) && !HasAlt(shift);
    switch (key) {
      case VK_RETURN:
        if (IsListKind(kind)) {
          // Enter on a list column opens the editor and the list. dropNextChar_ makes KeyPress
          // swallow the '\r' that follows, so the same Enter does not also end the edit.
          dropNextChar_ = true;
          key = 0;
          EditCellAt(Col(), Row());
          return;
        }
        break;
      case VK_DELETE: {
        GridKeyDown(key, shift);
        TGridRect sel = Selection();
        // Whole rows are deleted when rows were selected by clicks, or when there are no fixed
        // columns and the selection spans every column. A row selection replaces the selection's
        // rows.
        const bool wholeRows = rowsSelected_ || (FixedCols() == 0 && sel.Left == 0 && sel.Right == ColCount() - 1);
        if (rowsSelected_) {
          sel.Top = rowsTop_;
          sel.Bottom = rowsBottom_;
        }
        // Ctrl+Delete deletes rows only with adOnDeleteKey. Plain Delete deletes whole rows or
        // clears the current cell. Other modifier mixes do nothing, yet the key is consumed in
        // every case.
        if (HasCtrl(shift) && !HasShift(shift) && !HasAlt(shift)) {
          if (AutoDelete() == adOnDeleteKey) DeleteRows(sel.Top, sel.Bottom);
        } else if (noModifiers) {
          if (wholeRows) {
            DeleteRows(sel.Top, sel.Bottom);
          } else if (CanEditModify()) {
            SetCellText(Col(), Row(), "");
            DoEdit(Col(), Row());
          }
        }
        rowsSelected_ = false;
        key = 0;
        return;
      }
      case VK_INSERT:
        GridKeyDown(key, shift);
        // Insert adds a row at the current row only with aiOnInsertKey; the key is consumed either
        // way.
        if (AutoInsert() == aiOnInsertKey) InsertRowAt(Row());
        key = 0;
        return;
      case VK_SPACE:
        GridKeyDown(key, shift);
        // Space toggles an editable check-box cell and is consumed either way.
        if (kind == ekCheckBox && !column.ReadOnly()) ToggleCheckCell();
        key = 0;
        return;
      default:
        break;
    }
  }
  GridKeyDown(key, shift);
}

void TAdvancedGrid::KeyPress(char& key) {
  if (dropNextChar_) {
    // The flag covers only the next character, whatever it is.
    dropNextChar_ = false;
    if (key == '\r') {
      key = 0;
      return;
    }
  }
  DrawGrid::KeyPress(key);
}

void TAdvancedGrid::KeyUp(int key, TShiftState) {
  // Releasing a sideways key clears the direction that Click would read.
  if (key == VK_END || key == VK_HOME || key == VK_LEFT || key == VK_RIGHT) direction_ = 0;
}

void TAdvancedGrid::keyReleaseEvent(QKeyEvent* event) {
  KeyUp(VirtualKeyOf(*event), ShiftStateOf(event->modifiers()));
  DrawGrid::keyReleaseEvent(event);
}

void TAdvancedGrid::DblClick() {
  // Fixed cells and read-only columns do not start editing.
  if (Col() < FixedCols() || Row() < FixedRows() || CurrentColumn().ReadOnly()) return;
  ShowEditor();
  ShowEditorForColumn();
}

int TAdvancedGrid::NextShownColumn(int from, bool forward) const {
  // Returns -1 when no column is found, and a backward search stops at the fixed columns. A
  // negative width means a hidden column: from 2 with columns 3 and 4 hidden, forward gives 5.
  for (int c = from + (forward ? 1 : -1); c >= 0 && c < ColCount(); c += forward ? 1 : -1) {
    if (!forward && c < FixedCols()) return -1;
    if (ColWidth(c) >= 0) return c;
  }
  return -1;
}

void TAdvancedGrid::Click() {
  // inClick_ makes a nested call return at once while FocusCell moves the cell.
  if (inClick_) return;
  inClick_ = true;
  // A hidden current column moves focus to the nearest shown column. It searches forward unless
  // the last move was leftward, then the other way, and never into fixed columns.
  if (ColWidth(Col()) < 0) {
    const bool forward = direction_ != 2;
    int target = NextShownColumn(Col(), forward);
    if (target < 0) target = NextShownColumn(Col(), !forward);
    if (target >= FixedCols()) FocusCell(target, Row(), true);
  }
  inClick_ = false;
  direction_ = 0;
  clicked_ = true;
}

void TAdvancedGrid::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  clicked_ = false;
  const TGridRect before = Selection();
  const int oldCol = Col(), oldRow = Row();
  int col, row;
  MouseToCell(x, y, col, row);
  // With automatic deletion on, a left click in the fixed columns selects whole rows instead of
  // cells. OnMouseDown still fires, the editor hides, and the base handling is skipped.
  if (AutoDelete() != adNone && button == Qt::LeftButton && col >= 0 && col < FixedCols() && row >= 0) {
    if (OnMouseDown) OnMouseDown(button, shift, x, y);
    HideEditor();
    // A title row selects every data row. Shift or Ctrl extends the row selection, or the cell
    // selection's rows when no rows were selected. Otherwise the clicked row alone is selected.
    // Focus moves to the row, or at least the first data row.
    if (row < FixedRows()) {
      rowsTop_ = FixedRows();
      rowsBottom_ = RowCount() - 1;
    } else if ((HasShift(shift) || HasCtrl(shift)) && rowsSelected_) {
      rowsTop_ = std::min(rowsTop_, row);
      rowsBottom_ = std::max(rowsBottom_, row);
    } else if (HasShift(shift) || HasCtrl(shift)) {
      rowsTop_ = std::min(before.Top, row);
      rowsBottom_ = std::max(before.Bottom, row);
    } else {
      rowsTop_ = rowsBottom_ = row;
    }
    FocusCell(Col(), std::max(row, FixedRows()));
    rowsSelected_ = true;
    InvalidateGrid();
    return;
  }
  rowsSelected_ = false;
  DrawGrid::MouseDown(button, shift, x, y);
  if (Col() != oldCol || Row() != oldRow) direction_ = 1;
  // A double click on a data cell starts editing through DblClick.
  if ((shift & ssDouble) && button == Qt::LeftButton && col >= FixedCols() && row >= FixedRows()) DblClick();
}

void TAdvancedGrid::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  DrawGrid::MouseUp(button, shift, x, y);
  int col, row;
  MouseToCell(x, y, col, row);
  // After a release on a data cell outside a row selection, the column's popup or list opens.
  if (col >= FixedCols() && row >= FixedRows() && !rowsSelected_) {
    ShowEditorForColumn();
    TGridColumn& column = Columns()[col];
    // The check box toggles only in the current cell and only inside the box, grown by one pixel
    // right and down.
    if ((Options() & goEditing) && column.EditorKind() == ekCheckBox && !column.ReadOnly() && col == Col() &&
        row == Row() && CheckBoxRect(col, row).adjusted(0, 0, 1, 1).contains(x, y))
      ToggleCheckCell();
  }
  direction_ = 0;
}

void TAdvancedGrid::DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state) {
  TGridColumn& column = Columns()[col];
  const bool fixed = state & gdFixed;
  // Data cells of columns without default drawing use the base drawing; fixed cells are always
  // drawn here.
  if (!column.DefaultDrawing() && !fixed) {
    DrawGrid::DrawCell(painter, col, row, rect, state);
    return;
  }
  const bool title = row < FixedRows();
  const unsigned char kind = column.EditorKind();
  bool multiLine;
  TAlignment alignment;
  TVertAlignment vert;
  TGridFont font;
  QColor background, foreground;
  if (title) {
    multiLine = column.TitleMultiLine();
    alignment = column.TitleAlignment();
    vert = column.TitleVertAlignment();
    font = column.TitleFontFollowsGrid() ? GridFont() : column.TitleFont();
    background = ToQColor(FixedColor());
    foreground = ToQColor(font.Color);
  } else if (fixed) {
    multiLine = column.MultiLine();
    alignment = column.Alignment();
    vert = column.VertAlignment();
    font = CellFont(col, row);
    background = ToQColor(FixedColor());
    foreground = ToQColor(font.Color);
  } else {
    multiLine = column.MultiLine();
    alignment = column.Alignment();
    vert = column.VertAlignment();
    font = CellFont(col, row);
    TGridRect sel = Selection();
    // A row selection highlights its rows across every column.
    if (rowsSelected_) sel = {0, rowsTop_, ColCount() - 1, rowsBottom_};
    const bool selected = col >= sel.Left && col <= sel.Right && row >= sel.Top && row <= sel.Bottom;
    const bool current = col == Col() && row == Row();
    // A selection is highlighted only when wider or taller than 2 cells. A 2x2 selection stays
    // plain and 3x1 is highlighted. The current cell is highlighted too with goDrawFocusSelected.
    const bool highlight = (selected && (sel.Right - sel.Left + 1 > 2 || sel.Bottom - sel.Top + 1 > 2)) ||
                           (current && (Options() & goDrawFocusSelected));
    const TCellData& cell = column.Cell(row);
    if (highlight) {
      background = ToQColor(clHighlight);
      foreground = ToQColor(clHighlightText);
    } else {
      background = ToQColor(cell.ColorSet ? cell.Color : column.Color());
      foreground = ToQColor(font.Color);
    }
    if (kind == ekCheckBox) {
      // Check-box cells always centre their text in bold.
      alignment = taCenter;
      vert = vaCenter;
      font.Style |= fsBold;
    }
  }
  std::string text = GetGridCellText(*this, col, row);
  // OnDrawCellGetText can replace the text shown in non-fixed cells.
  if (!fixed && OnDrawCellGetText) OnDrawCellGetText(this, col, row, text);

  painter.save();
  painter.setClipRect(rect);
  painter.fillRect(rect, background);
  QFont qfont = ToQFont(font);
  painter.setFont(qfont);
  painter.setPen(foreground);
  QFontMetrics metrics(qfont);
  if (!fixed && kind == ekCheckBox) {
    const QRect box = CheckBoxRect(col, row);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    // A grey frame holds a cross when the text is "X", "x" or true for TextToBool.
    if (text == "X" || text == "x" || kor::TextToBool(text, false)) {
      QPen pen(Qt::black, 2);
      pen.setCapStyle(Qt::FlatCap);
      painter.setPen(pen);
      painter.drawLine(box.left() + 3, box.top() + 3, box.right() - 3, box.bottom() - 3);
      painter.drawLine(box.right() - 3, box.top() + 3, box.left() + 3, box.bottom() - 3);
    }
  } else if (multiLine) {
    QRect area = rect.adjusted(2, 2, -2, -2);
    const int measured = column.Cell(row).Height;
    // Offsets the text by the height MeasureAllRows stored for the cell, inside 2 pixels of
    // padding.
    if (vert == vaCenter)
      area.translate(0, (rect.height() - measured) / 2);
    else if (vert == vaBottom)
      area.translate(0, rect.height() - measured);
    painter.drawText(area, Qt::TextWordWrap | QtAlignment(alignment) | Qt::AlignTop, ToMemo(text));
  } else if (!text.empty()) {
    int y = rect.top() + 2;
    // Single-line text starts 2 pixels down. A 24-pixel row with a 13-pixel font leaves a room of
    // 4, so centring puts the text at top + 4.
    const int room = rect.height() - metrics.height() - 7;
    if (vert == vaCenter)
      y += room / 2;
    else if (vert == vaBottom)
      y += room;
    QRect area(rect.left() + 2, y, rect.width() - 4, metrics.height());
    painter.drawText(area, QtAlignment(alignment) | Qt::AlignTop | Qt::TextSingleLine, ToQt(text));
  }
  // The button appears only in the current cell of a list or popup column while the grid has
  // focus.
  if (!fixed && (IsListKind(kind) || IsPopupKind(kind)) && col == Col() && row == Row() && GridFocused()) {
    QRect button(rect.right() - ButtonWidth() + 1, rect.top(), ButtonWidth(), rect.height());
    DrawCellButton(painter, button, kind, false, true);
  }
  painter.restore();
}

}  // namespace screen
