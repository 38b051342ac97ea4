#include "DrawGrid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdlib>

#include "KeyMap.h"
#include "Win1252.h"

namespace platform::ui {

QString FromText1252(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

std::string ToText1252(const QString& text) { return kor::Utf8ToWin1252(text.toStdString()); }

namespace {

bool IsTabKey(const QKeyEvent* e) { return e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab; }

TShiftState TabShift(const QKeyEvent* e) {
  TShiftState shift = ShiftStateOf(e->modifiers());
  if (e->key() == Qt::Key_Backtab) shift |= ssShift;
  return shift;
}

}  // namespace

// ---- InplaceEdit -------------------------------------------------------------------

InplaceEdit::InplaceEdit(DrawGrid* grid) : QLineEdit(grid->viewport()), grid_(grid) {
  setFrame(false);
  hide();
  connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
}

std::string InplaceEdit::GetText() const { return ToText1252(text()); }

void InplaceEdit::SetText(const std::string& text) { setText(FromText1252(text)); }

int InplaceEdit::SelStart() const { return hasSelectedText() ? selectionStart() : cursorPosition(); }

int InplaceEdit::SelLength() const { return hasSelectedText() ? static_cast<int>(selectedText().size()) : 0; }

void InplaceEdit::SetSel(int start, int length) {
  if (length > 0)
    setSelection(start, length);
  else
    setCursorPosition(start);
}

void InplaceEdit::TypeChar(char c) {
  char key = c;
  grid_->KeyPress(key);
  if (static_cast<unsigned char>(key) >= 32) insert(FromText1252(std::string(1, key)));
}

void InplaceEdit::KeyDown(int& key, TShiftState shift) {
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
    if (key == 0) return;
  }
  char c = CharOf(*event);
  if (c == '\r') {
    grid_->KeyPress(c);
    return;
  }
  if (static_cast<unsigned char>(c) >= 32 || c == '\b') {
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
  FocusGained();
  QLineEdit::focusInEvent(event);
  grid_->viewport()->update();
}

void InplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  FocusLost();
  grid_->viewport()->update();
}

// ---- DrawGrid: sizes -------------------------------------------------------------------

DrawGrid::DrawGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  colWidths_.assign(static_cast<std::size_t>(colCount_), defaultColWidth_);
  rowHeights_.assign(static_cast<std::size_t>(rowCount_), defaultRowHeight_);
  UpdateScrollBars();
}

DrawGrid::~DrawGrid() = default;

void DrawGrid::SetColCount(int n) {
  n = std::max(n, 1);
  if (n == colCount_) return;
  int oldCols = colCount_;
  colCount_ = n;
  colWidths_.resize(static_cast<std::size_t>(n), defaultColWidth_);
  if (fixedCols_ >= n) fixedCols_ = n - 1;
  col_ = std::clamp(col_, fixedCols_, n - 1);
  anchorCol_ = std::clamp(anchorCol_, fixedCols_, n - 1);
  leftCol_ = std::clamp(leftCol_, fixedCols_, n - 1);
  SizeChanged(oldCols, rowCount_);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetRowCount(int n) {
  n = std::max(n, 1);
  if (n == rowCount_) return;
  int oldRows = rowCount_;
  rowCount_ = n;
  rowHeights_.resize(static_cast<std::size_t>(n), defaultRowHeight_);
  if (fixedRows_ >= n) fixedRows_ = n - 1;
  row_ = std::clamp(row_, fixedRows_, n - 1);
  anchorRow_ = std::clamp(anchorRow_, fixedRows_, n - 1);
  topRow_ = std::clamp(topRow_, fixedRows_, n - 1);
  SizeChanged(colCount_, oldRows);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetFixedCols(int n) {
  if (n < 0 || n >= colCount_) RaiseGridIndexError("fixed columns", n);
  fixedCols_ = n;
  col_ = std::max(col_, n);
  anchorCol_ = std::max(anchorCol_, n);
  leftCol_ = std::max(leftCol_, n);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetFixedRows(int n) {
  if (n < 0 || n >= rowCount_) RaiseGridIndexError("fixed rows", n);
  fixedRows_ = n;
  row_ = std::max(row_, n);
  anchorRow_ = std::max(anchorRow_, n);
  topRow_ = std::max(topRow_, n);
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetDefaultColWidth(int width) {
  defaultColWidth_ = width;
  colWidths_.assign(static_cast<std::size_t>(colCount_), width);
  ColWidthsChanged();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetDefaultRowHeight(int height) {
  defaultRowHeight_ = height;
  rowHeights_.assign(static_cast<std::size_t>(rowCount_), height);
  RowHeightsChanged();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

int DrawGrid::ColWidth(int col) const {
  return col >= 0 && col < colCount_ ? colWidths_[static_cast<std::size_t>(col)] : defaultColWidth_;
}

int DrawGrid::RowHeight(int row) const {
  return row >= 0 && row < rowCount_ ? rowHeights_[static_cast<std::size_t>(row)] : defaultRowHeight_;
}

void DrawGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= colCount_) RaiseGridIndexError("column", col);
  if (colWidths_[static_cast<std::size_t>(col)] == width) return;
  colWidths_[static_cast<std::size_t>(col)] = width;
  ColWidthsChanged();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rowCount_) RaiseGridIndexError("row", row);
  if (rowHeights_[static_cast<std::size_t>(row)] == height) return;
  rowHeights_[static_cast<std::size_t>(row)] = height;
  RowHeightsChanged();
  UpdateScrollBars();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetOptions(TGridOptions options) {
  if (options == options_) return;
  options_ = options;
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

void DrawGrid::SetCol(int col) { FocusCell(col, row_); }
void DrawGrid::SetRow(int row) { FocusCell(col_, row); }

void DrawGrid::FocusCell(int col, int row, bool keepAnchor) {
  if (col < fixedCols_ || col >= colCount_) RaiseGridIndexError("column", col);
  if (row < fixedRows_ || row >= rowCount_) RaiseGridIndexError("row", row);
  MoveCurrent(col, row, keepAnchor);
}

void DrawGrid::MoveCurrent(int col, int row, bool keepAnchor) {
  if (col != col_ || row != row_) {
    if (editor_ && editor_->isVisible()) {
      SetEditText(col_, row_, editor_->GetText());
      bool hadFocus = editor_->hasFocus();
      editor_->hide();
      if (hadFocus) setFocus();
    }
  }
  col_ = col;
  row_ = row;
  if (!keepAnchor || !(options_ & goRangeSelect)) {
    anchorCol_ = col;
    anchorRow_ = row;
  }
  MakeCurrentVisible();
  viewport()->update();
  Click();
  if (options_ & goAlwaysShowEditor)
    ShowEditor();
  else if (editor_ && editor_->isVisible())
    HideEditor();
}

TGridRect DrawGrid::Selection() const {
  TGridRect area{std::min(col_, anchorCol_), std::min(row_, anchorRow_), std::max(col_, anchorCol_),
                 std::max(row_, anchorRow_)};
  if (options_ & goRowSelect) {
    area.Left = fixedCols_;
    area.Right = colCount_ - 1;
  }
  return area;
}

void DrawGrid::SetSelection(const TGridRect& area) {
  int left = std::clamp(area.Left, fixedCols_, colCount_ - 1);
  int top = std::clamp(area.Top, fixedRows_, rowCount_ - 1);
  MoveCurrent(left, top, false);
  if (options_ & goRangeSelect) {
    anchorCol_ = std::clamp(area.Right, fixedCols_, colCount_ - 1);
    anchorRow_ = std::clamp(area.Bottom, fixedRows_, rowCount_ - 1);
  }
  viewport()->update();
}

int DrawGrid::FixedWidth() const {
  int width = 0;
  for (int c = 0; c < fixedCols_; ++c)
    if (ColShown(c)) width += ColWidth(c) + GridLineWidth();
  return width;
}

int DrawGrid::FixedHeight() const {
  int height = 0;
  for (int r = 0; r < fixedRows_; ++r)
    if (RowShown(r)) height += RowHeight(r) + GridLineWidth();
  return height;
}

int DrawGrid::MaxTopRow() const {
  int room = viewport()->height() - FixedHeight();
  int top = rowCount_ - 1;
  int used = 0;
  for (int r = rowCount_ - 1; r >= fixedRows_; --r) {
    if (!RowShown(r)) continue;
    used += RowHeight(r) + GridLineWidth();
    if (used > room) break;
    top = r;
  }
  return std::max(top, fixedRows_);
}

int DrawGrid::MaxLeftCol() const {
  int room = viewport()->width() - FixedWidth();
  int left = colCount_ - 1;
  int used = 0;
  for (int c = colCount_ - 1; c >= fixedCols_; --c) {
    if (!ColShown(c)) continue;
    used += ColWidth(c) + GridLineWidth();
    if (used > room) break;
    left = c;
  }
  return std::max(left, fixedCols_);
}

int DrawGrid::VisibleRowCount() const {
  int room = viewport()->height() - FixedHeight();
  int count = 0;
  for (int r = topRow_, y = 0; r < rowCount_; ++r) {
    if (!RowShown(r)) continue;
    y += RowHeight(r) + GridLineWidth();
    if (y > room) break;
    ++count;
  }
  return count;
}

int DrawGrid::VisibleColCount() const {
  int room = viewport()->width() - FixedWidth();
  int count = 0;
  for (int c = leftCol_, x = 0; c < colCount_; ++c) {
    if (!ColShown(c)) continue;
    x += ColWidth(c) + GridLineWidth();
    if (x > room) break;
    ++count;
  }
  return count;
}

void DrawGrid::SetTopRow(int row) {
  row = std::clamp(row, fixedRows_, MaxTopRow());
  if (row == topRow_) return;
  topRow_ = row;
  UpdateScrollBars();
  TopLeftChanged();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::SetLeftCol(int col) {
  col = std::clamp(col, fixedCols_, MaxLeftCol());
  if (col == leftCol_) return;
  leftCol_ = col;
  UpdateScrollBars();
  TopLeftChanged();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::UpdateScrollBars() {
  syncingScroll_ = true;
  verticalScrollBar()->setRange(fixedRows_, MaxTopRow());
  verticalScrollBar()->setPageStep(std::max(VisibleRowCount(), 1));
  verticalScrollBar()->setValue(topRow_);
  horizontalScrollBar()->setRange(fixedCols_, MaxLeftCol());
  horizontalScrollBar()->setPageStep(std::max(VisibleColCount(), 1));
  horizontalScrollBar()->setValue(leftCol_);
  syncingScroll_ = false;
}

void DrawGrid::scrollContentsBy(int, int) {
  if (syncingScroll_) return;
  int top = verticalScrollBar()->value();
  int left = horizontalScrollBar()->value();
  if (top == topRow_ && left == leftCol_) return;
  topRow_ = top;
  leftCol_ = left;
  TopLeftChanged();
  PlaceEditor();
  viewport()->update();
}

void DrawGrid::MakeCurrentVisible() {
  if (row_ < topRow_) {
    SetTopRow(row_);
  } else {
    int room = viewport()->height() - FixedHeight();
    int used = 0, top = row_;
    for (int r = row_; r >= fixedRows_; --r) {
      if (!RowShown(r)) continue;
      used += RowHeight(r) + GridLineWidth();
      if (used > room) break;
      top = r;
    }
    if (top > topRow_) SetTopRow(top);
  }
  if (col_ < leftCol_) {
    SetLeftCol(col_);
  } else {
    int room = viewport()->width() - FixedWidth();
    int used = 0, left = col_;
    for (int c = col_; c >= fixedCols_; --c) {
      if (!ColShown(c)) continue;
      used += ColWidth(c) + GridLineWidth();
      if (used > room) break;
      left = c;
    }
    if (left > leftCol_) SetLeftCol(left);
  }
}

// ---- Geometry ----------------------------------------------------------------------------

QRect DrawGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_ || !ColShown(col) || !RowShown(row)) return {};
  int x = 0;
  if (col < fixedCols_) {
    for (int c = 0; c < col; ++c)
      if (ColShown(c)) x += ColWidth(c) + GridLineWidth();
  } else {
    if (col < leftCol_) return {};
    x = FixedWidth();
    for (int c = leftCol_; c < col; ++c) {
      if (ColShown(c)) x += ColWidth(c) + GridLineWidth();
      if (x > viewport()->width()) return {};
    }
  }
  int y = 0;
  if (row < fixedRows_) {
    for (int r = 0; r < row; ++r)
      if (RowShown(r)) y += RowHeight(r) + GridLineWidth();
  } else {
    if (row < topRow_) return {};
    y = FixedHeight();
    for (int r = topRow_; r < row; ++r) {
      if (RowShown(r)) y += RowHeight(r) + GridLineWidth();
      if (y > viewport()->height()) return {};
    }
  }
  return QRect(x, y, ColWidth(col), RowHeight(row));
}

void DrawGrid::MouseToCell(int x, int y, int& col, int& row) const {
  col = row = -1;
  if (x < 0 || y < 0) return;
  int edge = 0;
  for (int c = 0; c < colCount_ && col < 0; ++c) {
    if (c == fixedCols_) c = std::max(leftCol_, fixedCols_);
    if (c >= colCount_ || edge > viewport()->width()) break;
    if (!ColShown(c)) continue;
    edge += ColWidth(c) + GridLineWidth();
    if (x < edge) col = c;
  }
  edge = 0;
  for (int r = 0; r < rowCount_ && row < 0; ++r) {
    if (r == fixedRows_) r = std::max(topRow_, fixedRows_);
    if (r >= rowCount_ || edge > viewport()->height()) break;
    if (!RowShown(r)) continue;
    edge += RowHeight(r) + GridLineWidth();
    if (y < edge) row = r;
  }
  if (col < 0 || row < 0) col = row = -1;
}

void DrawGrid::InvalidateCell(int col, int row) {
  QRect rect = CellRect(col, row);
  if (!rect.isEmpty()) viewport()->update(rect.adjusted(-1, -1, 1, 1));
}

void DrawGrid::InvalidateRow(int row) {
  QRect rect = CellRect(fixedCols_ > 0 ? 0 : leftCol_, row);
  if (!rect.isEmpty()) viewport()->update(QRect(0, rect.top() - 1, viewport()->width(), rect.height() + 2));
}

void DrawGrid::InvalidateGrid() { viewport()->update(); }

// ---- Editor ----------------------------------------------------------------------------------

InplaceEdit* DrawGrid::CreateEditor() { return new InplaceEdit(this); }

std::string DrawGrid::GetEditText(int, int) { return {}; }

void DrawGrid::SetEditText(int, int, const std::string&) {}

bool DrawGrid::CanEditShow() const {
  return (options_ & goEditing) && !(options_ & goRowSelect) && col_ >= fixedCols_ && row_ >= fixedRows_;
}

void DrawGrid::SetEditorMode(bool on) {
  if (on)
    ShowEditor();
  else
    HideEditor();
}

void DrawGrid::ShowEditor() {
  editorMode_ = true;
  if (!CanEditShow()) return;
  if (!editor_) editor_ = CreateEditor();
  if (!editor_->isVisible()) {
    editor_->SetText(GetEditText(col_, row_));
    editor_->selectAll();
  }
  editor_->show();
  PlaceEditor();
  editor_->setFocus();
}

void DrawGrid::HideEditor() {
  editorMode_ = false;
  if (!editor_ || !editor_->isVisible()) return;
  SetEditText(col_, row_, editor_->GetText());
  bool hadFocus = editor_->hasFocus();
  editor_->hide();
  if (hadFocus) setFocus();
}

void DrawGrid::UpdateEditorText() {
  if (editor_ && editor_->isVisible()) editor_->SetText(GetEditText(col_, row_));
}

void DrawGrid::PlaceEditor() {
  if (!editor_ || !editor_->isVisible()) return;
  QRect rect = CellRect(col_, row_);
  if (rect.isEmpty())
    editor_->move(-10000, -10000);
  else
    editor_->setGeometry(rect);
}

// ---- Rows -------------------------------------------------------------------------------------

void DrawGrid::DeleteRow(int row) {
  if (row < 0 || row >= rowCount_) RaiseGridIndexError("row", row);
  if (rowCount_ <= 1) return;
  rowHeights_.erase(rowHeights_.begin() + row);
  rowHeights_.push_back(defaultRowHeight_);
  SetRowCount(rowCount_ - 1);
}

void DrawGrid::MoveRow(int from, int to) {
  if (from < 0 || from >= rowCount_) RaiseGridIndexError("row", from);
  if (to < 0 || to >= rowCount_) RaiseGridIndexError("row", to);
  if (from == to) return;
  int height = rowHeights_[static_cast<std::size_t>(from)];
  rowHeights_.erase(rowHeights_.begin() + from);
  rowHeights_.insert(rowHeights_.begin() + to, height);
  RowMoved(from, to);
  viewport()->update();
}

// ---- Keys ---------------------------------------------------------------------------------------

bool DrawGrid::WantsTab(TShiftState shift) const { return (options_ & goTabs) && !HasCtrl(shift) && !HasAlt(shift); }

int DrawGrid::StepCol(int from, int step) const {
  for (int c = from + step; c >= fixedCols_ && c < colCount_; c += step)
    if (ColShown(c)) return c;
  return from;
}

int DrawGrid::StepRow(int from, int step) const {
  for (int r = from + step; r >= fixedRows_ && r < rowCount_; r += step)
    if (RowShown(r)) return r;
  return from;
}

void DrawGrid::KeyDown(int& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(key, shift);
  if (key != 0) GridKeyDown(key, shift);
}

void DrawGrid::GridKeyDown(int& key, TShiftState shift) {
  bool extend = HasShift(shift) && (options_ & goRangeSelect) && key != VK_TAB;
  int col = col_, row = row_;
  switch (key) {
    case VK_UP:
      row = StepRow(row_, -1);
      break;
    case VK_DOWN:
      row = StepRow(row_, 1);
      break;
    case VK_LEFT:
      col = StepCol(col_, -1);
      break;
    case VK_RIGHT:
      col = StepCol(col_, 1);
      break;
    case VK_PRIOR:
      for (int n = std::max(VisibleRowCount(), 1); n > 0; --n) row = StepRow(row, -1);
      break;
    case VK_NEXT:
      for (int n = std::max(VisibleRowCount(), 1); n > 0; --n) row = StepRow(row, 1);
      break;
    case VK_HOME:
      if (HasCtrl(shift))
        row = StepRow(fixedRows_ - 1, 1);
      else
        col = StepCol(fixedCols_ - 1, 1);
      break;
    case VK_END:
      if (HasCtrl(shift))
        row = StepRow(rowCount_, -1);
      else
        col = StepCol(colCount_, -1);
      break;
    case VK_TAB:
      if (!WantsTab(shift)) return;
      if (HasShift(shift)) {
        col = StepCol(col_, -1);
        if (col == col_) {
          col = StepCol(colCount_, -1);
          row = StepRow(row_, -1);
          if (row == row_) row = StepRow(rowCount_, -1);
        }
      } else {
        col = StepCol(col_, 1);
        if (col == col_) {
          col = StepCol(fixedCols_ - 1, 1);
          row = StepRow(row_, 1);
          if (row == row_) row = StepRow(fixedRows_ - 1, 1);
        }
      }
      break;
    case VK_F2:
      ShowEditor();
      return;
    default:
      return;
  }
  if (col < fixedCols_ || row < fixedRows_ || col >= colCount_ || row >= rowCount_) return;
  MoveCurrent(col, row, extend);
}

void DrawGrid::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(key);
  if (key != 0) GridKeyPress(key);
}

void DrawGrid::GridKeyPress(char& key) {
  bool shown = editor_ && editor_->isVisible();
  if (key == '\r' && !(options_ & goAlwaysShowEditor)) {
    if (shown)
      HideEditor();
    else
      ShowEditor();
    key = 0;
  } else if (key == 27 && shown) {
    editor_->SetText(GetEditText(col_, row_));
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
  if (c != 0 && typed && !HasCtrl(shift)) KeyPress(c);
}

// ---- Mouse -------------------------------------------------------------------------------------

int DrawGrid::SizingColumnAt(int x, int y) const {
  if (!(options_ & goColSizing) || y < 0 || y >= FixedHeight()) return -1;
  for (int c = 0; c < colCount_; ++c) {
    if (c == fixedCols_) c = std::max(leftCol_, fixedCols_);
    if (c >= colCount_) break;
    QRect rect = CellRect(c, 0);
    if (rect.isEmpty()) {
      if (c >= leftCol_ && ColShown(c)) break;
      continue;
    }
    if (std::abs(x - (rect.right() + 1)) <= 2) return c;
  }
  return -1;
}

void DrawGrid::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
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
  if (col < fixedCols_ || row < fixedRows_) return;
  bool current = col == col_ && row == row_;
  if (current && (options_ & goEditing) && !HasShift(shift) && pressFocused_) {
    ShowEditor();
    return;
  }
  MoveCurrent(col, row, HasShift(shift));
  drag_ = Drag::Selecting;
  if (shift & ssDouble) ShowEditor();
}

void DrawGrid::MouseMove(TShiftState, int x, int y) {
  if (drag_ == Drag::Sizing) {
    SetColWidth(sizingCol_, std::max(sizingStartWidth_ + x - sizingStartX_, 0));
  } else if (drag_ == Drag::Selecting && (options_ & goRangeSelect)) {
    int col, row;
    MouseToCell(x, y, col, row);
    if (col >= fixedCols_ && row >= fixedRows_ && (col != col_ || row != row_)) MoveCurrent(col, row, true);
  }
}

void DrawGrid::MouseUp(Qt::MouseButton, TShiftState, int, int) {
  if (drag_ == Drag::Sizing) ColWidthsChanged();
  drag_ = Drag::None;
  sizingCol_ = -1;
}

namespace {

TShiftState MouseShift(const QMouseEvent* e) {
  TShiftState shift = ShiftStateOf(e->modifiers());
  if (e->buttons() & Qt::LeftButton) shift |= ssLeft;
  if (e->buttons() & Qt::RightButton) shift |= ssRight;
  if (e->buttons() & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

}  // namespace

void DrawGrid::mousePressEvent(QMouseEvent* event) {
  pressFocused_ = GridFocused();
  if (!pressFocused_) setFocus(Qt::MouseFocusReason);
  QPoint p = event->position().toPoint();
  MouseDown(event->button(), MouseShift(event), p.x(), p.y());
  pressFocused_ = true;
}

void DrawGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  QPoint p = event->position().toPoint();
  MouseDown(event->button(), MouseShift(event) | ssDouble, p.x(), p.y());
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
  topRow_ = std::clamp(topRow_, fixedRows_, MaxTopRow());
  leftCol_ = std::clamp(leftCol_, fixedCols_, MaxLeftCol());
  UpdateScrollBars();
  PlaceEditor();
}

void DrawGrid::DrawCell(QPainter&, int, int, const QRect&, TGridDrawState) {}

void DrawGrid::DrawCellDecoration(QPainter& painter, const QRect& rect, TGridDrawState state) {
  if (state & gdFixed) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), ToQColor(clBtnHighlight));
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), ToQColor(clBtnHighlight));
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), ToQColor(clBtnShadow));
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), ToQColor(clBtnShadow));
  } else if ((state & gdFocused) && !(options_ & goRowSelect) && !(editor_ && editor_->isVisible())) {
    QPen pen(Qt::black, 1, Qt::DotLine);
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
  }
}

void DrawGrid::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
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

  // The rows in view: the fixed ones, then from the top row on.
  std::vector<std::pair<int, int>> rows;  // row, y
  for (int r = 0, y = 0; r < rowCount_ && y < height; ++r) {
    if (r == fixedRows_) r = std::max(topRow_, fixedRows_);
    if (r >= rowCount_) break;
    if (!RowShown(r)) continue;
    rows.emplace_back(r, y);
    y += RowHeight(r) + GridLineWidth();
  }
  std::vector<std::pair<int, int>> cols;  // col, x
  for (int c = 0, x = 0; c < colCount_ && x < width; ++c) {
    if (c == fixedCols_) c = std::max(leftCol_, fixedCols_);
    if (c >= colCount_) break;
    if (!ColShown(c)) continue;
    cols.emplace_back(c, x);
    x += ColWidth(c) + GridLineWidth();
  }

  painter.setFont(font());
  for (auto [row, y] : rows) {
    int h = RowHeight(row);
    if (y > area.bottom() || y + h < area.top()) continue;
    for (auto [col, x] : cols) {
      int w = ColWidth(col);
      QRect rect(x, y, w, h);
      if (x > area.right() || x + w < area.left()) continue;
      bool fixed = col < fixedCols_ || row < fixedRows_;
      TGridDrawState state = 0;
      if (fixed) {
        state |= gdFixed;
      } else {
        bool current = col == col_ && row == row_;
        if (current && focused) state |= gdFocused;
        bool inSelection = col >= selection.Left && col <= selection.Right && row >= selection.Top &&
                           row <= selection.Bottom;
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
      if (vertLine) painter.fillRect(QRect(x + w, y, GridLineWidth(), h + GridLineWidth()), line);
      if (horzLine) painter.fillRect(QRect(x, y + h, w + GridLineWidth(), GridLineWidth()), line);
    }
  }
}

}  // namespace platform::ui
