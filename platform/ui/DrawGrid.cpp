/*
 * Implements a scrollable grid whose cells are painted by overridable hooks, with an in-place line
 * editor. Each axis keeps the line sizes, the count of fixed (never scrolled) lines, the current
 * line, the selection anchor and the first scrolled line in view; the scroll bars hold line
 * indices, not pixels. Keys and mouse events go first to the user callbacks and then to the grid's
 * defaults, which move the current cell through MoveCurrent, and the editor sends grid keys back
 * to the grid. Cell text passes through GetEditText and SetEditText, in Windows-1252, when the
 * editor opens and closes.
 */
#include "platform/ui/DrawGrid.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <algorithm>
#include <cstdlib>

#include "platform/ui/KeyMap.h"
#include "library/text/Win1252.h"

namespace platform::ui {

// Converts a cell's Windows-1252 text to the text Qt shows.
QString FromText1252(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

std::string ToText1252(const QString& text) {
  // The narrow, thin and figure spaces that group digits in documents have
  // no place in the code page: its no-break space stands for them, not "?".
  QString kept = text;
  for (QChar& c : kept)
    if (c == QChar(0x202F) || c == QChar(0x2009) || c == QChar(0x2007)) c = QChar(0xA0);
  return kor::Utf8ToWin1252(kept.toStdString());
}

namespace {

// Qt reports Shift+Tab as Key_Backtab.
bool IsTabKey(const QKeyEvent* e) { return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab; }

TShiftState TabShift(const QKeyEvent* e) {
  TShiftState shift = ShiftStateOf(e->modifiers());
  // Backtab gets the Shift flag back, so handlers see Shift+Tab whatever modifiers Qt sends with
  // it.
  if (e->key() == Qt::Key_Backtab) shift |= ssShift;
  return shift;
}

}  // namespace

// ---- InplaceEdit -------------------------------------------------------------------

InplaceEdit::InplaceEdit(DrawGrid* grid) : QLineEdit(grid->viewport()), grid_(grid) {
  // As a child of the viewport, the editor moves and clips with the cells; it stays hidden until
  // ShowEditor, and each text change calls the Change hook.
  setFrame(false);
  hide();
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

std::string InplaceEdit::GetText() const { return ToText1252(text()); }

void InplaceEdit::SetText(const std::string& text) { setText(FromText1252(text)); }

void InplaceEdit::UpdateContents() {
  // The current cell's text replaces the line and is fully selected, so the first typed character
  // overwrites it.
  SetText(grid_->GetEditText(grid_->Col(), grid_->Row()));
  selectAll();
}

int InplaceEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

// Counted in UTF-16 code units of the selected text.
int InplaceEdit::SelLength() const { return hasSelectedText() ? static_cast<int>(selectedText().size()) : 0; }

void InplaceEdit::SetSel(int start, int length) {
  // A length of zero or less only places the cursor.
  if (length > 0)
    setSelection(start, length);
  else
    setCursorPosition(start);
}

void InplaceEdit::TypeChar(char c) {
  char key = c;
  // The grid's key-press handlers see the character first and may change or zero it; only a
  // printable result is inserted.
  grid_->KeyPress(key);
  if (static_cast<unsigned char>(key) >= 32) insert(FromText1252(std::string(1, key)));
}

void InplaceEdit::KeyDown(int& key, TShiftState shift) {
  // Row moves, paging and Escape belong to the grid; zeroing the key keeps the line editor from
  // acting on it too.
  switch (key) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_ESCAPE:
      grid_->HandleKey(key, shift);
      key = 0;
      break;
    case VK_HOME:
    case VK_END:
      // Plain Home and End move the cursor within the line; with Ctrl they go to the first or last
      // row.
      if (HasCtrl(shift)) {
        grid_->HandleKey(key, shift);
        key = 0;
      }
      break;
    default:
      break;
  }
}

bool InplaceEdit::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab is taken here, because the base event handling would otherwise use it to move focus
    // before keyPressEvent sees it.
    if (IsTabKey(key) && grid_->WantsTab(TabShift(key))) {
      grid_->HandleKey(VK_TAB, TabShift(key));
      return true;
    }
  }
  return QLineEdit::event(event);
}

void InplaceEdit::keyPressEvent(QKeyEvent* event) {
  TShiftState shift = ShiftStateOf(event->modifiers());
  int key = VirtualKeyOf(*event);
  if (key != 0) {
    KeyDown(key, shift);
    // A key the grid has handled is not given to the line as well.
    if (key == 0) return;
  }
  char c = CharOf(*event);
  // Enter goes to the grid, which closes the editor and stores its text unless goAlwaysShowEditor
  // is set.
  if (c == '\r') {
    grid_->KeyPress(c);
    return;
  }
  // Ctrl with a letter is the line's command (paste, cut, undo), whatever
  // text the platform gives the key.
  const bool command = HasCtrl(shift) && !HasAlt(shift) && static_cast<unsigned char>(c) >= 32;
  // A printable character or backspace goes through the grid's key-press handlers. A zero result
  // means a handler swallowed it; a printable result is inserted as it came back; backspace goes
  // on to QLineEdit to delete.
  if (!command && (static_cast<unsigned char>(c) >= 32 || c == '\b')) {
    grid_->KeyPress(c);
    if (c == 0) return;
    if (c != '\b') {
      insert(FromText1252(std::string(1, c)));
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

void InplaceEdit::focusInEvent(QFocusEvent* event) {
  // The hook runs before Qt's handler; the grid repaints because its focus mark depends on where
  // the focus is.
  FocusGained();
  QLineEdit::focusInEvent(event);
  grid_->viewport()->update();
}

void InplaceEdit::mousePressEvent(QMouseEvent* event) {
  // The position is mapped into the viewport, the grid's own coordinates, so presses on the grid
  // and on the editor count as one series.
  grid_->NotePress(*event, mapToParent(event->position().toPoint()));
  // The third press of a triple click begun on the grid selects the whole
  // text, as a triple click does in every text field: the editor opened
  // under the mouse by the double click never saw that double click.
  if (event->button() == Qt::LeftButton && grid_->pressCount_ >= 3) {
    SelectWhole();
    event->accept();
    return;
  }
  QLineEdit::mousePressEvent(event);
}

void InplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  grid_->NotePress(*event, mapToParent(event->position().toPoint()));
  // The fourth press of a series comes as a double click again: the whole
  // text stays selected, not the word under the mouse (the øre of an amount).
  if (event->button() == Qt::LeftButton && grid_->pressCount_ >= 3) {
    SelectWhole();
    event->accept();
    return;
  }
  QLineEdit::mouseDoubleClickEvent(event);
}

void InplaceEdit::focusOutEvent(QFocusEvent* event) {
  // The reason is stored before Qt's handler and the FocusLost hook run, so the hook can read it.
  lostFocusReason_ = event->reason();
  QLineEdit::focusOutEvent(event);
  FocusLost();
  grid_->viewport()->update();
}

// ---- Axis ----------------------------------------------------------------------------------

namespace {
// One pixel of grid line follows each shown line on both axes.
constexpr int kLine = 1;  // grid line width
}  // namespace

int DrawGrid::Axis::Size(int i) const {
  // An index outside the axis gets the default size.
  return i >= 0 && i < count ? sizes[static_cast<std::size_t>(i)] : defaultSize;
}

int DrawGrid::Axis::FixedExtent() const {
  int extent = 0;
  // Hidden fixed lines take no space.
  for (int i = 0; i < fixed; ++i)
    if (Shown(i)) extent += Size(i) + kLine;
  return extent;
}

int DrawGrid::Axis::FirstShowing(int index, int room) const {
  room -= FixedExtent();
  int result = index, used = 0;
  for (int i = index; i >= fixed; --i) {
    if (!Shown(i)) continue;
    used += Size(i) + kLine;
    if (used > room) break;
    result = i;
  }
  return result;
}

int DrawGrid::Axis::VisibleCount(int room) const {
  room -= FixedExtent();
  int visible = 0, used = 0;
  // Only lines that fit whole are counted; a partly shown last line is not.
  for (int i = first; i < count; ++i) {
    if (!Shown(i)) continue;
    used += Size(i) + kLine;
    if (used > room) break;
    ++visible;
  }
  return visible;
}

int DrawGrid::Axis::Step(int from, int step) const {
  // Returns the nearest shown line in the step's direction within the scrollable range, or from
  // when there is none; callers pass fixed - 1 or count as from to find the first or last line.
  for (int i = from + step; i >= fixed && i < count; i += step)
    if (Shown(i)) return i;
  return from;
}

int DrawGrid::Axis::Start(int index, int room) const {
  // -1 means not on screen: out of range, hidden, scrolled off before the first line, or beyond
  // the room.
  if (index < 0 || index >= count || !Shown(index)) return -1;
  int start = 0;
  if (index < fixed) {
    for (int i = 0; i < index; ++i)
      if (Shown(i)) start += Size(i) + kLine;
    return start;
  }
  if (index < first) return -1;
  start = FixedExtent();
  for (int i = first; i < index; ++i) {
    if (Shown(i)) start += Size(i) + kLine;
    // Once a line starts past the room, the lines after it get -1.
    if (start > room) return -1;
  }
  return start;
}

std::vector<std::pair<int, int>> DrawGrid::Axis::InView(int room) const {
  std::vector<std::pair<int, int>> lines;
  for (int i = 0, start = 0; i < count && start < room; ++i) {
    // After the fixed lines the walk jumps to the first scrolled line in view; with no fixed lines
    // the jump happens at the start.
    if (i == fixed) i = std::max(first, fixed);
    if (i >= count) break;
    if (!Shown(i)) continue;
    // The last line in the list may be cut off at the edge.
    lines.emplace_back(i, start);
    start += Size(i) + kLine;
  }
  return lines;
}

int DrawGrid::Axis::IndexAt(int pos, int room) const {
  if (pos < 0) return -1;
  for (auto [i, start] : InView(room))
    if (pos < start + Size(i) + kLine) return i;
  return -1;
}

void DrawGrid::Axis::SetCount(int n) {
  // An axis never has fewer than one line; added lines take the default size.
  count = std::max(n, 1);
  sizes.resize(static_cast<std::size_t>(count), defaultSize);
  // At least one line stays scrollable, and the current, anchor and first lines are pulled into
  // the new range.
  if (fixed >= count) fixed = count - 1;
  current = std::clamp(current, fixed, count - 1);
  anchor = std::clamp(anchor, fixed, count - 1);
  first = std::clamp(first, fixed, count - 1);
}

void DrawGrid::Axis::SetFixed(int n, const char* what) {
  // n must leave at least one scrollable line.
  if (n < 0 || n >= count) RaiseGridIndexError(what, n);
  fixed = n;
  // A grid given its fixed lines starts over at the first line after them;
  // with fewer fixed lines than before it would open scrolled past one.
  current = anchor = first = n;
}

// ---- DrawGrid: sizes -------------------------------------------------------------------

DrawGrid::DrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills every exposed pixel itself, so Qt need not erase the viewport first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  cols_.defaultSize = 64;
  rows_.defaultSize = 24;
  cols_.SetCount(5);
  rows_.SetCount(5);
  UpdateScrollBars();
}

DrawGrid::~DrawGrid() = default;

// Sizes or counts changed: scroll range, editor place and picture follow.
void DrawGrid::SizesChanged(bool columns) {
  // The hooks run before the scroll range, the editor and the picture are brought up to date.
  if (columns)
    ColWidthsChanged();
  else
    RowHeightsChanged();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetColCount(int n) {
  // The count is compared after the lower bound of 1 is applied, so asking for 0 rows when there
  // is 1 changes nothing.
  if (std::max(n, 1) == cols_.count) return;
  int old = cols_.count;
  cols_.SetCount(n);
  // The hook gets both counts as they were before.
  SizeChanged(old, rows_.count);
  SizesChanged(true);
}

void DrawGrid::SetRowCount(int n) {
  if (std::max(n, 1) == rows_.count) return;
  int old = rows_.count;
  rows_.SetCount(n);
  SizeChanged(cols_.count, old);
  SizesChanged(false);
}

void DrawGrid::SetFixedCols(int n) {
  cols_.SetFixed(n, "fixed columns");
  SizesChanged(true);
}

void DrawGrid::SetFixedRows(int n) {
  rows_.SetFixed(n, "fixed rows");
  SizesChanged(false);
}

void DrawGrid::SetDefaultColWidth(int width) {
  cols_.defaultSize = width;
  // Every line takes the new size, not only lines added later.
  cols_.sizes.assign(static_cast<std::size_t>(cols_.count), width);
  SizesChanged(true);
}

void DrawGrid::SetDefaultRowHeight(int height) {
  rows_.defaultSize = height;
  rows_.sizes.assign(static_cast<std::size_t>(rows_.count), height);
  SizesChanged(false);
}

int DrawGrid::ColWidth(int col) const { return cols_.Size(col); }
int DrawGrid::RowHeight(int row) const { return rows_.Size(row); }

void DrawGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= cols_.count) RaiseGridIndexError("column", col);
  // An unchanged size does not repaint.
  if (cols_.sizes[static_cast<std::size_t>(col)] == width) return;
  cols_.sizes[static_cast<std::size_t>(col)] = width;
  SizesChanged(true);
}

void DrawGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rows_.count) RaiseGridIndexError("row", row);
  if (rows_.sizes[static_cast<std::size_t>(row)] == height) return;
  rows_.sizes[static_cast<std::size_t>(row)] = height;
  SizesChanged(false);
}

void DrawGrid::SetOptions(TGridOptions options) {
  if (options == options_) return;
  options_ = options;
  // Turning editing off closes the editor and stores its text.
  if (!(options_ & goEditing)) HideEditor();
  if (options_ & goAlwaysShowEditor) ShowEditor();
  viewport()->update();
}

void DrawGrid::SetColor(TColor color) {
  color_ = color;
  viewport()->update();
}

void DrawGrid::SetFixedColor(TColor color) {
  fixedColor_ = color;
  viewport()->update();
}

// ---- Position -------------------------------------------------------------------------------

void DrawGrid::SetCol(int col) { FocusCell(col, Row()); }
void DrawGrid::SetRow(int row) { FocusCell(Col(), row); }

void DrawGrid::FocusCell(int col, int row, bool keepAnchor) {
  // Fixed cells cannot be made current.
  if (col < cols_.fixed || col >= cols_.count) RaiseGridIndexError("column", col);
  if (row < rows_.fixed || row >= rows_.count) RaiseGridIndexError("row", row);
  MoveCurrent(col, row, keepAnchor);
}

void DrawGrid::MoveCurrent(int col, int row, bool keepAnchor) {
  // The SelectCell hook can refuse a move; it is asked only when the cell changes.
  if ((col != Col() || row != Row()) && !SelectCell(col, row)) return;
  if ((col != Col() || row != Row()) && editor_ && editor_->isVisible()) {
    // The editor's text is stored in its own cell before current moves, and focus goes to the grid
    // before the editor hides.
    SetEditText(Col(), Row(), editor_->GetText());
    TakeFocusFromEditor();
    editor_->hide();
  }
  cols_.current = col;
  rows_.current = row;
  // The anchor stays only when range selection is on and the caller asked for it; otherwise the
  // selection collapses to the new cell.
  if (!keepAnchor || !(options_ & goRangeSelect)) {
    cols_.anchor = col;
    rows_.anchor = row;
  }
  MakeCurrentVisible();
  viewport()->update();
  Click();
  // With goAlwaysShowEditor the editor reopens on the new cell. Otherwise an editor still showing
  // here means the cell did not change, and it is closed with its text stored.
  if (options_ & goAlwaysShowEditor)
    ShowEditor();
  else if (editor_ && editor_->isVisible())
    HideEditor();
}

TGridRect DrawGrid::Selection() const {
  // Current and anchor may lie either way round, so the rectangle is normalised.
  TGridRect area{std::min(cols_.current, cols_.anchor), std::min(rows_.current, rows_.anchor),
                 std::max(cols_.current, cols_.anchor), std::max(rows_.current, rows_.anchor)};
  if (options_ & goRowSelect) {
    // Row selection spans all scrollable columns.
    area.Left = cols_.fixed;
    area.Right = cols_.count - 1;
  }
  return area;
}

void DrawGrid::SetSelection(const TGridRect& area) {
  // Left and Top become the current cell, and Right and Bottom the anchor, each clamped into the
  // scrollable range; without range selection only the current cell is set.
  MoveCurrent(std::clamp(area.Left, cols_.fixed, cols_.count - 1), std::clamp(area.Top, rows_.fixed, rows_.count - 1),
              false);
  if (options_ & goRangeSelect) {
    cols_.anchor = std::clamp(area.Right, cols_.fixed, cols_.count - 1);
    rows_.anchor = std::clamp(area.Bottom, rows_.fixed, rows_.count - 1);
  }
  viewport()->update();
}

int DrawGrid::VisibleRowCount() const { return rows_.VisibleCount(viewport()->height()); }
int DrawGrid::VisibleColCount() const { return cols_.VisibleCount(viewport()->width()); }

void DrawGrid::SetFirst(Axis& axis, int first) {
  // The room is the viewport's height for rows and its width for columns.
  int room = &axis == &rows_ ? viewport()->height() : viewport()->width();
  first = std::clamp(first, axis.fixed, axis.MaxFirst(room));
  // An unchanged first line does not call TopLeftChanged.
  if (first == axis.first) return;
  axis.first = first;
  UpdateScrollBars();
  TopLeftChanged();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetTopRow(int row) { SetFirst(rows_, row); }
void DrawGrid::SetLeftCol(int col) { SetFirst(cols_, col); }

void DrawGrid::UpdateScrollBars() {
  // Setting a bar's value calls scrollContentsBy; the flag stops that call from writing
  // half-updated bar values back into the axes.
  syncingScroll_ = true;
  // The bars count lines from the first scrollable one, and each page step is the number of whole
  // lines in view.
  verticalScrollBar()->setRange(rows_.fixed, rows_.MaxFirst(viewport()->height()));
  verticalScrollBar()->setPageStep(std::max(VisibleRowCount(), 1));
  verticalScrollBar()->setValue(rows_.first);
  horizontalScrollBar()->setRange(cols_.fixed, cols_.MaxFirst(viewport()->width()));
  horizontalScrollBar()->setPageStep(std::max(VisibleColCount(), 1));
  horizontalScrollBar()->setValue(cols_.first);
  syncingScroll_ = false;
}

void DrawGrid::scrollContentsBy(int, int) {
  if (syncingScroll_) return;
  // The pixel deltas are ignored; the bars' values become the new first lines.
  int top = verticalScrollBar()->value();
  int left = horizontalScrollBar()->value();
  if (top == rows_.first && left == cols_.first) return;
  rows_.first = top;
  cols_.first = left;
  TopLeftChanged();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::MakeCurrentVisible() {
  for (Axis* axis : {&rows_, &cols_}) {
    int room = axis == &rows_ ? viewport()->height() : viewport()->width();
    // If the current line is above the view, the view scrolls so it is at the top. If it is below,
    // the view scrolls just far enough that it becomes the last whole line shown.
    if (axis->current < axis->first)
      SetFirst(*axis, axis->current);
    else if (int first = axis->FirstShowing(axis->current, room); first > axis->first)
      SetFirst(*axis, first);
  }
}

// ---- Geometry ----------------------------------------------------------------------------

QRect DrawGrid::CellRect(int col, int row) const {
  int x = cols_.Start(col, viewport()->width());
  int y = rows_.Start(row, viewport()->height());
  // An empty rectangle means the cell is not on screen.
  if (x < 0 || y < 0) return {};
  return QRect(x, y, ColWidth(col), RowHeight(row));
}

void DrawGrid::MouseToCell(int x, int y, int& col, int& row) const {
  col = cols_.IndexAt(x, viewport()->width());
  row = rows_.IndexAt(y, viewport()->height());
  // A miss on either axis gives -1 for both.
  if (col < 0 || row < 0) col = row = -1;
}

void DrawGrid::InvalidateCell(int col, int row) {
  QRect rect = CellRect(col, row);
  // One more pixel on each side repaints the grid lines and the focus mark around the cell.
  if (!rect.isEmpty()) viewport()->update(rect.adjusted(-1, -1, 1, 1));
}

void DrawGrid::InvalidateRow(int row) {
  int y = rows_.Start(row, viewport()->height());
  if (y >= 0) viewport()->update(QRect(0, y - 1, viewport()->width(), RowHeight(row) + 2));
}

void DrawGrid::InvalidateGrid() { viewport()->update(); }

// ---- Editor ----------------------------------------------------------------------------------

InplaceEdit* DrawGrid::CreateEditor() { return new InplaceEdit(this); }

// The base grid keeps no text; subclasses with content override this pair.
std::string DrawGrid::GetEditText(int, int) { return {}; }

void DrawGrid::SetEditText(int, int, const std::string&) {}

bool DrawGrid::CanEditShow() const {
  // Row selection and fixed cells rule out editing.
  return (options_ & goEditing) && !(options_ & goRowSelect) && cols_.current >= cols_.fixed && rows_.current >= rows_.fixed;
}

void DrawGrid::SetEditorMode(bool on) {
  if (on)
    ShowEditor();
  else
    HideEditor();
}

void DrawGrid::ShowEditor() {
  // The mode is recorded even when the editor cannot show now.
  editorMode_ = true;
  if (!CanEditShow()) return;
  // Created on first use as a child of the viewport.
  if (!editor_) editor_ = CreateEditor();
  // Contents load only when the editor was hidden, so text being typed is not replaced.
  if (!editor_->isVisible()) editor_->UpdateContents();
  editor_->show();
  // PlaceEditor does nothing for a hidden editor, so show must come first.
  PlaceEditor();
  editor_->setFocus();
}

void DrawGrid::HideEditor() {
  editorMode_ = false;
  if (!editor_ || !editor_->isVisible()) return;
  // Closing always stores the editor's text; to cancel, Escape puts the cell's own text back
  // first.
  SetEditText(cols_.current, rows_.current, editor_->GetText());
  TakeFocusFromEditor();
  editor_->hide();
}

void DrawGrid::TakeFocusFromEditor() {
  // Before the editor hides: a focused widget that hides hands the focus on
  // to the next control of the window, which would be told of a focus it
  // never had for the user, and the grid that it was left.
  if (editor_ && editor_->hasFocus()) setFocus();
}

void DrawGrid::UpdateEditorText() {
  if (editor_ && editor_->isVisible()) editor_->SetText(GetEditText(cols_.current, rows_.current));
}

void DrawGrid::PlaceEditor() {
  if (!editor_ || !editor_->isVisible()) return;
  QRect rect = CellRect(cols_.current, rows_.current);
  if (rect.isEmpty())
    editor_->move(-10000, -10000);
  else
    editor_->setGeometry(rect);
}

// ---- Rows -------------------------------------------------------------------------------------

void DrawGrid::DeleteRow(int row) {
  if (row < 0 || row >= rows_.count) RaiseGridIndexError("row", row);
  // The last remaining row is never deleted.
  if (rows_.count <= 1) return;
  rows_.sizes.erase(rows_.sizes.begin() + row);
  // The deleted row's height is removed, and the default pushed at the end is cut off again when
  // the count drops by one, so heights keep matching rows.
  rows_.sizes.push_back(rows_.defaultSize);
  SetRowCount(rows_.count - 1);
}

void DrawGrid::MoveRow(int from, int to) {
  if (from < 0 || from >= rows_.count) RaiseGridIndexError("row", from);
  if (to < 0 || to >= rows_.count) RaiseGridIndexError("row", to);
  if (from == to) return;
  int height = rows_.sizes[static_cast<std::size_t>(from)];
  rows_.sizes.erase(rows_.sizes.begin() + from);
  // The height moves with the row; the RowMoved hook moves the row's content.
  rows_.sizes.insert(rows_.sizes.begin() + to, height);
  RowMoved(from, to);
  viewport()->update();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool DrawGrid::WantsTab(TShiftState shift) const { return (options_ & goTabs) && !HasCtrl(shift) && !HasAlt(shift); }

void DrawGrid::KeyDown(int& key, TShiftState shift) {
  // OnKeyDown may change the key, or zero it to stop the grid's own handling.
  if (OnKeyDown) OnKeyDown(key, shift);
  if (key != 0) GridKeyDown(key, shift);
}

void DrawGrid::GridKeyDown(int& key, TShiftState shift) {
  // Shift extends the selection from the anchor, but Shift+Tab only moves back.
  bool extend = HasShift(shift) && (options_ & goRangeSelect) && key != VK_TAB;
  int col = cols_.current, row = rows_.current;
  switch (key) {
    case VK_UP:
      row = rows_.Step(rows_.current, -1);
      break;
    case VK_DOWN:
      row = rows_.Step(rows_.current, 1);
      break;
    case VK_LEFT:
      col = cols_.Step(cols_.current, -1);
      break;
    case VK_RIGHT:
      col = cols_.Step(cols_.current, 1);
      break;
    case VK_PRIOR:
      // Paging takes one shown line at a time, as many times as lines fit whole, and stops at the
      // edge because Step then returns its start.
      for (int n = std::max(VisibleRowCount(), 1); n > 0; --n) row = rows_.Step(row, -1);
      break;
    case VK_NEXT:
      for (int n = std::max(VisibleRowCount(), 1); n > 0; --n) row = rows_.Step(row, 1);
      break;
    case VK_HOME:
      // With Ctrl, Home and End go to the first or last scrollable row; without it, to the first
      // or last column. Step starts from just outside the range.
      if (HasCtrl(shift))
        row = rows_.Step(rows_.fixed - 1, 1);
      else
        col = cols_.Step(cols_.fixed - 1, 1);
      break;
    case VK_END:
      if (HasCtrl(shift))
        row = rows_.Step(rows_.count, -1);
      else
        col = cols_.Step(cols_.count, -1);
      break;
    case VK_TAB:
      if (!WantsTab(shift)) return;
      // Tab wraps. With columns 1 to 3 scrollable, Tab on column 3 goes to column 1 of the next
      // row, and from the last row back to the first; Shift+Tab does the reverse.
      if (HasShift(shift)) {
        col = cols_.Step(cols_.current, -1);
        if (col == cols_.current) {
          col = cols_.Step(cols_.count, -1);
          row = rows_.Step(rows_.current, -1);
          if (row == rows_.current) row = rows_.Step(rows_.count, -1);
        }
      } else {
        col = cols_.Step(cols_.current, 1);
        if (col == cols_.current) {
          col = cols_.Step(cols_.fixed - 1, 1);
          row = rows_.Step(rows_.current, 1);
          if (row == rows_.current) row = rows_.Step(rows_.fixed - 1, 1);
        }
      }
      break;
    case VK_F2:
      // F2 opens the editor without moving.
      ShowEditor();
      return;
    default:
      // Other keys are left as they came.
      return;
  }
  if (col < cols_.fixed || row < rows_.fixed || col >= cols_.count || row >= rows_.count) return;
  MoveCurrent(col, row, extend);
}

void DrawGrid::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(key);
  if (key != 0) GridKeyPress(key);
}

void DrawGrid::GridKeyPress(char& key) {
  bool shown = editor_ && editor_->isVisible();
  // Enter opens or closes the editor, unless the editor always shows.
  if (key == '\r' && !(options_ & goAlwaysShowEditor)) {
    if (shown)
      HideEditor();
    else
      ShowEditor();
    key = 0;
  } else if (key == 27 && shown) {
    // Escape puts the cell's stored text back before closing, so closing stores the unchanged
    // text.
    editor_->SetText(GetEditText(cols_.current, rows_.current));
    if (!(options_ & goAlwaysShowEditor)) HideEditor();
    key = 0;
  } else if (static_cast<unsigned char>(key) >= 32 && !shown && CanEditShow()) {
    char typed = key;
    key = 0;
    ShowEditor();
    if (editor_ && editor_->isVisible()) editor_->TypeChar(typed);
  }
}

void DrawGrid::HandleKey(int key, TShiftState shift) {
  // Escape from the editor arrives as a character, so it reaches the cancel branch of
  // GridKeyPress.
  if (key == VK_ESCAPE) {
    char c = 27;
    KeyPress(c);
    return;
  }
  KeyDown(key, shift);
}

bool DrawGrid::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab is taken before the base event handling can move focus. It goes to the key-down handlers
    // and, unless one of them zeroed it, as a tab character to the key-press handlers, which the
    // grid's own default ignores.
    if (IsTabKey(key) && WantsTab(TabShift(key))) {
      int vk = VK_TAB;
      KeyDown(vk, TabShift(key));
      if (vk != 0) {
        char c = '\t';
        KeyPress(c);
      }
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void DrawGrid::keyPressEvent(QKeyEvent* event) {
  TShiftState shift = ShiftStateOf(event->modifiers());
  int key = VirtualKeyOf(*event);
  if (key != 0) KeyDown(key, shift);
  char c = CharOf(*event);
  bool typed = static_cast<unsigned char>(c) >= 32 || c == '\b' || c == '\r' || c == 27;
  // The character is sent whether or not the key-down handlers zeroed the virtual key; Ctrl
  // combinations are not sent.
  if (c != 0 && typed && !HasCtrl(shift)) KeyPress(c);
}

// ---- Mouse -------------------------------------------------------------------------------------

int DrawGrid::SizingColumnAt(int x, int y) const {
  // Sizing works only in the band of fixed rows, within 2 pixels of a column's right edge.
  if (!(options_ & goColSizing) || y < 0 || y >= rows_.FixedExtent()) return -1;
  for (auto [c, start] : cols_.InView(viewport()->width()))
    if (std::abs(x - (start + ColWidth(c))) <= 2) return c;
  return -1;
}

void DrawGrid::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  // The callback cannot stop the grid's own handling.
  if (OnMouseDown) OnMouseDown(button, shift, x, y);
  GridMouseDown(button, shift, x, y);
}

void DrawGrid::GridMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  if (button != Qt::LeftButton) return;
  int sizing = SizingColumnAt(x, y);
  if (sizing >= 0) {
    drag_ = Drag::Sizing;
    sizingCol_ = sizing;
    sizingStartX_ = x;
    sizingStartWidth_ = ColWidth(sizing);
    return;
  }
  int col, row;
  MouseToCell(x, y, col, row);
  // A press on a fixed cell or outside the cells does nothing more.
  if (col < cols_.fixed || row < rows_.fixed) return;
  bool current = col == cols_.current && row == rows_.current;
  // A press on the current cell opens the editor only when the grid had the focus before the
  // press, so the click that focuses the grid does not start editing.
  if (current && (options_ & goEditing) && !HasShift(shift) && pressFocused_) {
    ShowEditor();
    // The third press of a triple click that the editor is not under (the
    // record the clicks aim at moved): the whole text, as in the editor.
    if (pressCount_ == 3 && editor_ && editor_->isVisible()) editor_->SelectWhole();
    return;
  }
  // With range selection, Shift+press extends the selection from the anchor.
  MoveCurrent(col, row, HasShift(shift));
  drag_ = Drag::Selecting;
  // The double-click event opens the editor on the cell just made current.
  if (shift & ssDouble) ShowEditor();
}

void DrawGrid::MouseMove(TShiftState, int x, int y) {
  if (drag_ == Drag::Sizing) {
    // The new width is the width at the press plus the drag distance, never below 0; each move
    // resizes and repaints.
    SetColWidth(sizingCol_, std::max(sizingStartWidth_ + x - sizingStartX_, 0));
  } else if (drag_ == Drag::Selecting && (options_ & goRangeSelect)) {
    int col, row;
    MouseToCell(x, y, col, row);
    if (col >= cols_.fixed && row >= rows_.fixed && (col != cols_.current || row != rows_.current)) MoveCurrent(col, row, true);
  }
}

void DrawGrid::MouseUp(Qt::MouseButton, TShiftState, int, int) {
  // The width hook is called once more when the drag ends.
  if (drag_ == Drag::Sizing) ColWidthsChanged();
  drag_ = Drag::None;
  sizingCol_ = -1;
}

namespace {

TShiftState MouseShift(const QMouseEvent* e) {
  TShiftState shift = ShiftStateOf(e->modifiers());
  // Button flags come from the buttons held down, which during a press include the one pressed.
  if (e->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (e->buttons() & Qt::RightButton) shift |= ssRight;
  if (e->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

}  // namespace

void DrawGrid::NotePress(const QMouseEvent& event, QPoint at) {
  const QStyleHints* hints = QGuiApplication::styleHints();
  const quint64 time = event.timestamp();
  const bool doubleClick = event.type() == QEvent::MouseButtonDblClick;
  // A press continues a series only with the same button, within the double-click distance
  // (Manhattan), and with a timestamp no older than the last one, which keeps the unsigned
  // subtraction below from wrapping.
  const bool samePlace = lastPressEvent_.seen && event.button() == lastPressEvent_.button &&
                         time >= lastPressEvent_.time &&
                         (at - lastPressEvent_.at).manhattanLength() <= hints->mouseDoubleClickDistance();
  const quint64 interval = static_cast<quint64>(std::max(hints->mouseDoubleClickInterval(), 0));
  // In series means within one double-click interval, and soon after within two.
  pressInSeries_ = doubleClick || (samePlace && time - lastPressEvent_.time <= interval);
  pressSoonAfter_ = doubleClick || (samePlace && time - lastPressEvent_.time <= 2 * interval);
  // The double-click event follows the press of its second click, which
  // counted already; alone (a test's double click) it is that press.
  if (doubleClick)
    pressCount_ = std::max(pressCount_, 2);
  else
    pressCount_ = pressInSeries_ ? pressCount_ + 1 : 1;
  lastPressEvent_.seen = true;
  lastPressEvent_.time = time;
  lastPressEvent_.at = at;
  lastPressEvent_.button = event.button();
}

void DrawGrid::mousePressEvent(QMouseEvent* event) {
  // Whether the grid had focus before this press decides whether a press on the current cell opens
  // the editor.
  pressFocused_ = GridFocused();
  if (!pressFocused_) setFocus(Qt::MouseFocusReason);
  QPoint p = event->position().toPoint();
  NotePress(*event, p);
  MouseDown(event->button(), MouseShift(event), p.x(), p.y());
  // Outside the press being handled, pressInSeries_ reads false and pressFocused_ true, so a
  // double-click event that follows counts as a press in a focused grid.
  pressInSeries_ = false;
  pressFocused_ = true;
}

void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  NotePress(*event, p);
  // The double-click flag tells GridMouseDown to open the editor.
  MouseDown(event->button(), MouseShift(event) | ssDouble, p.x(), p.y());
  pressInSeries_ = false;
}

void DrawGrid::mouseMoveEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  MouseMove(MouseShift(event), p.x(), p.y());
}

void DrawGrid::mouseReleaseEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  MouseUp(event->button(), MouseShift(event), p.x(), p.y());
}

void DrawGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Repainted so the focus mark appears or goes away.
  viewport()->update();
}

void DrawGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

bool DrawGrid::GridFocused() const { return hasFocus() || (editor_ && editor_->hasFocus()); }

// ---- Painting ------------------------------------------------------------------------------------

void DrawGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The first lines are clamped again to what the new room allows, and the scroll bars and editor
  // follow.
  rows_.first = std::clamp(rows_.first, rows_.fixed, rows_.MaxFirst(viewport()->height()));
  cols_.first = std::clamp(cols_.first, cols_.fixed, cols_.MaxFirst(viewport()->width()));
  UpdateScrollBars();
  PlaceEditor();
}

// The base grid draws no content; subclasses paint each cell here.
void DrawGrid::DrawCell(QPainter&, int, int, const QRect&, TGridDrawState) {}

void DrawGrid::DrawCellDecoration(QPainter& painter, const QRect& rect, TGridDrawState state) {
  if (state & gdFixed) {
    // Fixed cells get a raised edge: light on top and left, shadow on bottom and right.
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), ToQColor(clBtnHighlight));
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), ToQColor(clBtnHighlight));
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), ToQColor(clBtnShadow));
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), ToQColor(clBtnShadow));
  } else if ((state & gdFocused) && !(options_ & goRowSelect) && !(editor_ && editor_->isVisible())) {
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // drawRect with a 1-pixel pen covers one pixel more than the rectangle, hence the shrink.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

void DrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // The background under every exposed part is painted first, as the opaque viewport requires.
  painter.fillRect(event->rect(), ToQColor(color_));
  PaintCells(painter, event->rect());
}

void DrawGrid::PaintCells(QPainter& painter, const QRect& area) {
  const int width = viewport()->width();
  const int height = viewport()->height();
  const TGridRect selection = Selection();
  const bool focused = GridFocused();
  const QColor lineColor = ToQColor(clSilver);
  const QColor fixedLineColor = ToQColor(clBlack);
  const QColor highlight = ToQColor(clHighlight);
  const QColor highlightText = ToQColor(clHighlightText);
  const QColor background = ToQColor(color_);
  const QColor fixedBackground = ToQColor(fixedColor_);
  const QColor text = ToQColor(clWindowText);

  // The rows and columns in view: the fixed ones, then from the top-left on.
  const std::vector<std::pair<int, int>> rows = rows_.InView(height);
  const std::vector<std::pair<int, int>> cols = cols_.InView(width);

  painter.setFont(font());
  for (auto [row, y] : rows) {
    int h = RowHeight(row);
    // Rows and columns outside the area being repainted are skipped.
    if (y > area.bottom() || y + h < area.top()) continue;
    for (auto [col, x] : cols) {
      int w = ColWidth(col);
      QRect rect(x, y, w, h);
      if (x > area.right() || x + w < area.left()) continue;
      bool fixed = col < cols_.fixed || row < rows_.fixed;
      TGridDrawState state = 0;
      if (fixed) {
        state |= gdFixed;
      } else {
        bool current = col == cols_.current && row == rows_.current;
        if (current && focused) state |= gdFocused;
        bool inSelection = col >= selection.Left && col <= selection.Right && row >= selection.Top &&
                           row <= selection.Bottom;
        // The focused cell keeps the normal background unless goDrawFocusSelected or goRowSelect
        // asks for the selection colour.
        if (inSelection && (!(state & gdFocused) || (options_ & goDrawFocusSelected) || (options_ & goRowSelect)))
          state |= gdSelected;
      }
      QColor brush = fixed ? fixedBackground : ((state & gdSelected) ? highlight : background);
      painter.setBrush(brush);
      painter.setPen((state & gdSelected) ? highlightText : text);
      painter.fillRect(rect, brush);
      DrawCell(painter, col, row, rect, state);
      DrawCellDecoration(painter, rect, state);
      bool vertLine = fixed ? (options_ & goFixedVertLine) : (options_ & goVertLine);
      bool horzLine = fixed ? (options_ & goFixedHorzLine) : (options_ & goHorzLine);
      const QColor& line = fixed ? fixedLineColor : lineColor;
      // Grid lines fill the gap to the right of and below each cell, in black for fixed cells and
      // silver elsewhere.
      if (vertLine) painter.fillRect(QRect(x + w, y, GridLineWidth(), h + GridLineWidth()), line);
      if (horzLine) painter.fillRect(QRect(x, y + h, w + GridLineWidth(), GridLineWidth()), line);
    }
  }
}

}  // namespace platform::ui
