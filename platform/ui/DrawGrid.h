#pragma once
// The draw grid: a grid of cells on a scroll area that draws nothing of its
// own content. It keeps counts, fixed rows and columns (which stay put when
// the rest scrolls), default and per-row and per-column sizes (width -1
// hides a column), the current cell and the selection, moves them by keys and
// mouse, lets the user size columns by dragging in the fixed row, and runs an
// in-place line editor on the current cell. Descendants draw the cells
// (DrawCell) and supply the editor's text.
//
// Only the rows and columns in view are walked, so a grid of many thousands of
// rows paints and hit-tests as fast as a small one.
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Colors.h"
#include "platform/grid/GridTypes.h"
#include "platform/keys/VirtualKeys.h"
#include "platform/ui/WinHelpers.h"

namespace platform::ui {

class DrawGrid;

// Windows-1252 text at the edge to Qt.
QString FromText1252(const std::string& text);
std::string ToText1252(const QString& text);

// The in-place editor. Keys the line does not use (rows up and down, Tab,
// Enter, Escape) go to the grid; typed characters pass the grid's KeyPress
// first, and reach the line only when it leaves them set.
class InplaceEdit : public QLineEdit {
 public:
  explicit InplaceEdit(DrawGrid* grid);

  DrawGrid* Grid() const { return grid_; }
  virtual std::string GetText() const;
  virtual void SetText(const std::string& text);
  // Loads the current cell into the editor as it is shown on it.
  virtual void UpdateContents();
  int SelStart() const;
  int SelLength() const;
  // Selects from `start` (from 0) `length` characters; the caret ends the selection.
  void SetSel(int start, int length);
  // A character typed while the grid had the focus, handled as if typed here.
  virtual void TypeChar(char c);
  // Why the editor last lost the focus (a mouse press, Tab, another window ...).
  Qt::FocusReason LostFocusReason() const { return lostFocusReason_; }
  // Selects the whole text, as the third press of a triple click does.
  virtual void SelectWhole() { selectAll(); }

 protected:
  // The editor's own key handling before the grid's; a key set to 0 is done.
  virtual void KeyDown(int& key, TShiftState shift);
  // The text changed (typing, deleting or SetText).
  virtual void Change() {}
  virtual void FocusGained() {}
  virtual void FocusLost() {}

  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The presses of a click series that began on the grid count on here.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  friend class DrawGrid;
  DrawGrid* grid_;
  Qt::FocusReason lostFocusReason_ = Qt::OtherFocusReason;
};

class DrawGrid : public QAbstractScrollArea, public ClipboardHandler {
 public:
  explicit DrawGrid(QWidget* parent = nullptr);
  ~DrawGrid() override;

  // ---- Sizes
  int ColCount() const { return cols_.count; }
  int RowCount() const { return rows_.count; }
  // At least one; fixed columns (rows) drop below the new count.
  void SetColCount(int n);
  void SetRowCount(int n);
  int FixedCols() const { return cols_.fixed; }
  int FixedRows() const { return rows_.fixed; }
  // EGridError unless 0 <= n < count.
  void SetFixedCols(int n);
  void SetFixedRows(int n);
  int DefaultColWidth() const { return cols_.defaultSize; }
  int DefaultRowHeight() const { return rows_.defaultSize; }
  // Every column (row) takes the default size.
  void SetDefaultColWidth(int width);
  void SetDefaultRowHeight(int height);
  // The default beyond the count.
  int ColWidth(int col) const;
  int RowHeight(int row) const;
  void SetColWidth(int col, int width);
  void SetRowHeight(int row, int height);
  int GridLineWidth() const { return 1; }
  TGridOptions Options() const { return options_; }
  void SetOptions(TGridOptions options);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TColor FixedColor() const { return fixedColor_; }
  void SetFixedColor(TColor color);

  // ---- Position
  int Col() const { return cols_.current; }
  int Row() const { return rows_.current; }
  void SetCol(int col);
  void SetRow(int row);
  // Makes the cell current (EGridError outside the data cells); the selection
  // starts there again unless `keepAnchor`.
  void FocusCell(int col, int row, bool keepAnchor = false);
  TGridRect Selection() const;
  void SetSelection(const TGridRect& area);
  int TopRow() const { return rows_.first; }
  int LeftCol() const { return cols_.first; }
  void SetTopRow(int row);
  void SetLeftCol(int col);
  // Rows (columns) that fit whole below (right of) the fixed ones from the top-left.
  int VisibleRowCount() const;
  int VisibleColCount() const;

  // ---- Geometry
  // The cell's rectangle in the viewport, grid lines excluded; empty when it is not in view.
  QRect CellRect(int col, int row) const;
  // The cell under a viewport point; -1, -1 outside the cells.
  void MouseToCell(int x, int y, int& col, int& row) const;
  void InvalidateCell(int col, int row);
  void InvalidateRow(int row);
  void InvalidateGrid();

  // ---- The in-place editor
  InplaceEdit* Editor() const { return editor_; }
  bool EditorMode() const { return editorMode_; }
  void SetEditorMode(bool on);
  void ShowEditor();
  void HideEditor();
  // Reloads the shown editor's text from GetEditText.
  void UpdateEditorText();
  // Puts the editor back on the current cell.
  void PlaceEditor();

  // ---- Rows
  virtual void DeleteRow(int row);
  virtual void MoveRow(int from, int to);

  // ---- The handlers descendants override
  virtual void KeyDown(int& key, TShiftState shift);
  virtual void KeyPress(char& key);
  virtual void MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  // Whether Tab with these modifiers moves within the grid rather than on to the next control.
  virtual bool WantsTab(TShiftState shift) const;
  // Asked before the current cell moves to another: false keeps it where it is.
  virtual bool SelectCell(int col, int row) { return (void)col, (void)row, true; }
  // After every change of the current cell.
  virtual void Click() {}
  virtual void DrawCell(QPainter& painter, int col, int row, const QRect& rect, TGridDrawState state);
  virtual InplaceEdit* CreateEditor();
  virtual std::string GetEditText(int col, int row);
  virtual void SetEditText(int col, int row, const std::string& text);
  virtual bool CanEditShow() const;
  virtual bool CanEditModify() const { return true; }
  virtual void SizeChanged(int oldColCount, int oldRowCount) { (void)oldColCount, (void)oldRowCount; }
  virtual void ColWidthsChanged() {}
  virtual void RowHeightsChanged() {}
  virtual void TopLeftChanged() {}
  virtual void RowMoved(int from, int to) { (void)from, (void)to; }

  void CutToClipboard() override {}
  void CopyToClipboard() override {}
  void PasteFromClipboard() override {}

  // The grid or its editor has the focus.
  bool GridFocused() const;
  // Whether the press being handled goes on from the one before it as the
  // second and later presses of a double or triple click do: the same
  // button, where the last press was, within the double-click time (by the
  // times the events carry, not by when they are handled).
  bool PressInSeries() const { return pressInSeries_; }
  // Whether the press being handled came at the last press's place within
  // twice the double-click time: too soon after it for the eye to have
  // taken in what that press changed on the grid.
  bool PressSoonAfterLast() const { return pressSoonAfter_; }

  std::function<void(int& key, TShiftState shift)> OnKeyDown;
  std::function<void(char& key)> OnKeyPress;
  std::function<void(Qt::MouseButton button, TShiftState shift, int x, int y)> OnMouseDown;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

  // A key the editor passes on: the grid handles it as its own.
  void HandleKey(int key, TShiftState shift);
  // The grid's own handling, after the events have fired.
  void GridKeyDown(int& key, TShiftState shift);
  void GridKeyPress(char& key);
  void GridMouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
  // Draws the cell's frame parts the grid owns: fixed-cell edges, the focus frame.
  virtual void DrawCellDecoration(QPainter& painter, const QRect& rect, TGridDrawState state);

 private:
  friend class InplaceEdit;

  // One direction of the grid: its columns or its rows. Positions are pixels
  // along that direction; `room` is the viewport's extent there.
  struct Axis {
    int count = 5;
    int fixed = 1;
    int defaultSize = 0;
    std::vector<int> sizes;
    int first = 1;  // the first scrolled line in view
    int current = 1;
    int anchor = 1;

    int Size(int i) const;
    bool Shown(int i) const { return Size(i) >= 0; }
    int FixedExtent() const;
    // The first line that still shows `index` whole at the far edge.
    int FirstShowing(int index, int room) const;
    int MaxFirst(int room) const { return std::max(FirstShowing(count - 1, room), fixed); }
    int VisibleCount(int room) const;
    int Step(int from, int step) const;
    // The start of a line in view; -1 when it is not in view.
    int Start(int index, int room) const;
    int IndexAt(int pos, int room) const;
    // The lines in view, fixed ones first, with their starts.
    std::vector<std::pair<int, int>> InView(int room) const;
    void SetCount(int n);
    void SetFixed(int n, const char* what);
  };

  void SizesChanged(bool columns);
  void SetFirst(Axis& axis, int first);
  void UpdateScrollBars();
  void MakeCurrentVisible();
  void MoveCurrent(int col, int row, bool keepAnchor);
  int SizingColumnAt(int x, int y) const;
  void PaintCells(QPainter& painter, const QRect& area);

  Axis cols_;
  Axis rows_;
  TGridOptions options_ = goDefaultOptions;
  TColor color_ = clWindow;
  TColor fixedColor_ = clBtnFace;
  bool syncingScroll_ = false;

  InplaceEdit* editor_ = nullptr;
  bool editorMode_ = false;
  bool pressFocused_ = true;  // the grid had the focus before the press that is being handled
  bool pressInSeries_ = false;
  // Which press of its series the press being handled is: 1 for a single
  // click, 2 for a double click, 3 for the third press of a triple click,
  // whether the presses went to the grid or to the editor opened on it.
  int pressCount_ = 0;
  bool pressSoonAfter_ = false;
  struct {
    bool seen = false;
    quint64 time = 0;
    QPoint at;
    Qt::MouseButton button = Qt::NoButton;
  } lastPressEvent_;
  // `at` in the viewport's coordinates.
  void NotePress(const QMouseEvent& event, QPoint at);
  void TakeFocusFromEditor();

  enum class Drag { None, Selecting, Sizing } drag_ = Drag::None;
  int sizingCol_ = -1;
  int sizingStartX_ = 0;
  int sizingStartWidth_ = 0;
};

}  // namespace platform::ui
