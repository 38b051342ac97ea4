#pragma once
// The advanced grid on screen: the window-free columns and cells of
// AdvancedGridData shown by the draw grid, with an in-place editor that edits
// through the column's mask, drops a pick list down, offers a popup button,
// toggles check cells and edits multi-line cells in a wrapping text edit.
//
// A grid built in code calls Loaded() once it is set up, as a form would.
#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/core/AdvancedGridData.h"
#include "screen/grids/DrawGridView.h"
#include "screen/controls/LineEditAdapter.h"

namespace screen {

class TAdvancedGrid;
class TGridInplaceEdit;

// The drop-down list of a cell: a bordered top-level list on top of
// everything, shown without taking the focus from the editor.
class TPopupListbox : public QListWidget {
 public:
  explicit TPopupListbox(TGridInplaceEdit* editor);

  // Keys the editor passes on while the list is down.
  void KeyDown(int key);
  void KeyPress(char c);
  const std::string& SearchText() const { return search_; }
  // The clock of the search text (milliseconds); replaceable in tests.
  static std::function<std::int64_t()> Now;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Select(int row);
  TGridInplaceEdit* editor_;
  std::string search_;
  std::int64_t lastKey_ = 0;
};

// The wrapping edit of multi-line cells, over the line editor.
class TGridMemo : public QPlainTextEdit {
 public:
  explicit TGridMemo(TGridInplaceEdit* editor);
  // The text edit's own handling of a key.
  void PlainKey(QKeyEvent* event) { QPlainTextEdit::keyPressEvent(event); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  TGridInplaceEdit* editor_;
};

class TGridInplaceEdit : public platform::ui::InplaceEdit {
 public:
  explicit TGridInplaceEdit(TAdvancedGrid* grid);
  ~TGridInplaceEdit() override;

  TAdvancedGrid* AdvancedGrid() const { return grid_; }
  unsigned char EditorKind() const { return kind_; }
  bool MultiLine() const { return multiLine_; }
  bool Dropped() const { return dropped_; }
  bool ButtonPressed() const { return pressed_; }
  TPopupListbox* ListBox() const { return listBox_; }
  TPopupListbox* ActiveList() const { return activeList_; }
  TGridMemo* Memo() const { return memo_; }
  TEditFilter* Filter() const { return filter_.get(); }
  const std::vector<std::string>& ListItems() const { return items_; }

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void UpdateContents() override;
  void TypeChar(char c) override;

  void DropDown();
  void CloseUp(bool accept);
  void RunPopup();
  // Fills the text from the pick list by the typed character; `c` is 0 when it was taken.
  void TypeAhead(char& c, bool fallBack);
  // The button area in the editor's coordinates; empty for plain cells.
  QRect ButtonRect() const;

  // The grid is going: no more writes into it.
  void Detach() { detached_ = true; }

  // One key press, whichever edit widget received it.
  void HandleKeyPress(QKeyEvent* event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void Change() override;
  void FocusGained() override;
  void FocusLost() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class TGridMemo;
  bool ListKey(int& key, platform::ui::TShiftState shift, char& c);
  void KindKeyDown(int& key, platform::ui::TShiftState shift);
  void GeneralKeyDown(int& key, platform::ui::TShiftState shift);
  void KindKeyPress(char& c);
  void FilterOrInsert(char& c);
  void InsertChar(char c);
  void MoveInGrid(int key);
  void SelectLine(bool next);
  void DeleteSelectedLine();
  int Caret() const;
  int SelLen() const;
  void Select(int start, int length);
  void EnsureList();
  void ApplyAlignment();
  bool MultiLineEditing(platform::ui::TShiftState shift) const;

  TAdvancedGrid* grid_;
  TPopupListbox* listBox_ = nullptr;
  TPopupListbox* activeList_ = nullptr;
  TGridMemo* memo_ = nullptr;
  unsigned char kind_ = ekPlain;
  bool multiLine_ = false;
  bool dropped_ = false;
  bool tracking_ = false;
  bool pressed_ = false;
  std::unique_ptr<TLineEditFilterEdit> adapter_;
  std::unique_ptr<TEditFilter> filter_;
  std::vector<std::string> items_;
  TAlignment alignment_ = taLeftJustify;
  bool updating_ = false;
  bool detached_ = false;
};

class TAdvancedGrid : public TDrawGridView, public TAdvancedGridCore {
 public:
  explicit TAdvancedGrid(QWidget* parent = nullptr);
  ~TAdvancedGrid() override;

  using TAdvancedGridCore::ColCount;
  using TAdvancedGridCore::FixedCols;
  using TAdvancedGridCore::FixedRows;
  using TAdvancedGridCore::RowCount;
  using TAdvancedGridCore::SetColCount;
  using TAdvancedGridCore::SetRowCount;
  using TAdvancedGridCore::SetFixedCols;
  using TAdvancedGridCore::SetFixedRows;
  using TAdvancedGridCore::DefaultRowHeight;
  using TAdvancedGridCore::SetDefaultRowHeight;
  using TAdvancedGridCore::DefaultColWidth;

  TGridInplaceEdit* GridEditor() const;
  // The grid's colour; columns that follow it take it.
  void SetColor(platform::ui::TColor color);
  TGridFont GridFont() const override;
  void EditCellAt(int col, int row);
  void ShowEditorForColumn();
  // The check box square of a cell (viewport coordinates).
  QRect CheckBoxRect(int col, int row) const;
  int Direction() const { return direction_; }

  using TAdvancedGridCore::GridColor;
  void DeleteRow(int row) override;
  void KeyDown(int& key, platform::ui::TShiftState shift) override;
  void KeyPress(char& key) override;
  void MouseDown(Qt::MouseButton button, platform::ui::TShiftState shift, int x, int y) override;
  void MouseUp(Qt::MouseButton button, platform::ui::TShiftState shift, int x, int y) override;
  void Click() override;
  // A key released: End, Home, Left and Right end the horizontal move.
  virtual void KeyUp(int key, platform::ui::TShiftState shift);
  // A double click on a data cell opens its editor (and its list or popup).
  virtual void DblClick();
  bool CanEditShow() const override;
  bool CanEditModify() const override;
  std::string GetEditText(int col, int row) override;
  void SetEditText(int col, int row, const std::string& text) override;
  void SizeChanged(int oldColCount, int oldRowCount) override;
  void ColWidthsChanged() override;
  void TopLeftChanged() override;

 protected:
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, platform::ui::TGridDrawState state) override;
  platform::ui::InplaceEdit* CreateEditor() override;
  void showEvent(QShowEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

  bool ViewReportsSizes() const override { return true; }
  bool GridShown() const override { return shownOnce_; }
  int MeasureCellHeight(int col, int row) override;
  void SetRowHeight(int row, int height) override { DrawGrid::SetRowHeight(row, height); }
  void PlatformDeleteRow(int row) override { DrawGrid::DeleteRow(row); }
  void PlatformMoveRow(int from, int to) override { DrawGrid::MoveRow(from, to); }
  void RepaintCurrentCell() override { InvalidateCell(Col(), Row()); }
  void ScrollOneRowDown() override;

 private:
  friend class TGridInplaceEdit;
  void MeasureAllRows();
  int NextShownColumn(int from, bool forward) const;

  // ---- What the advanced grid's view adds
  void SetEditorText(const std::string& text) override;

  int direction_ = 0;  // of the last horizontal move: 0 none, 1 mouse, 2 backwards, 3 forwards
  bool shownOnce_ = false;
  bool clicked_ = false;
  bool inClick_ = false;
  bool dropNextChar_ = false;
  bool rowsSelected_ = false;  // whole rows picked in the fixed columns
  int rowsTop_ = 0;
  int rowsBottom_ = 0;
};

// Draws the button of a cell or editor: a drop button for list kinds, a
// raised button with three dots for popup kinds.
void DrawCellButton(QPainter& painter, const QRect& rect, unsigned char kind, bool pressed, bool enabled);

}  // namespace screen
