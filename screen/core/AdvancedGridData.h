#pragma once
// The advanced grid's data, free of any window: a grid organised by columns,
// each column describing its cells (title, width, alignment, colours, fonts,
// edit mask, pick list, button style) and holding one cell record per grid
// row whose value is a Variant. Rows are appended, inserted and deleted with
// before/after events; a cell of the last row that is edited, or Down on a
// filled last row, may append a row by itself.
//
// What the data needs of the showing grid goes through TGridView (counts,
// current cell, selection, repainting, the editor); TAdvancedGridData is the
// window-free grid that the report merge and tests use. The grid window
// derives from TAdvancedGridCore and overrides the drawing hooks.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "screen/core/EditFilter.h"
#include "screen/core/TextAlignment.h"
#include "screen/core/KorGridData.h"
#include "library/objects/Variant.h"

namespace screen {

enum TButtonStyle : unsigned char {
  bsAuto,
  bsPopup,
  bsCheckBox,
  bsDropDownList,
  bsDropDownMappedList,
  bsPopupMappedList,
  bsNone
};
enum TAutoAppendType : unsigned char { aaNone, aaOnEdit, aaOnDownKey };
enum TAutoDeleteType : unsigned char { adNone, adOnDeleteKey, adOnEdit };
enum TAutoInsertType : unsigned char { aiNone, aiOnInsertKey };
enum TListSeekType : unsigned char { lsDefault, lsStepThrough };
enum TVertAlignment : unsigned char { vaTop, vaCenter, vaBottom };

// Editor kinds of a column.
enum : unsigned char {
  ekPlain = 0,
  ekPopup = 1,
  ekPickList = 2,
  ekDropDownList = 3,
  ekMappedDropDownList = 4,
  ekCheckBox = 5,
  ekMappedPopup = 6
};
// Value kinds of a column.
enum : unsigned char { vkPlain = 0, vkDateTime = 1, vkCheck = 2 };

// Font styles.
enum : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as plain values, so the report merge reads it without a window.
struct TGridFont {
  std::string Name = "Arial";
  int Size = 8;  // points
  unsigned Style = 0;
  TGridColor Color = static_cast<TGridColor>(0xFF000008u);  // window text
  int PixelsPerInch = 96;
  friend bool operator==(const TGridFont&, const TGridFont&) = default;
};

// An object a caller hangs on a cell or a pick-list line.
class TGridObject {
 public:
  virtual ~TGridObject() = default;
};

// A pick list: lines with an optional object each. Mapped lists hold lines
// of a name, "=" and a value.
class TPickList {
 public:
  int Count() const { return static_cast<int>(lines_.size()); }
  const std::string& Get(int index) const;
  TGridObject* Object(int index) const;
  int Add(const std::string& line, TGridObject* object = nullptr);
  void Clear();
  void Assign(const std::vector<std::string>& lines);
  void Assign(const TPickList& other);
  std::vector<std::string> Lines() const;
  // Exact line (case-insensitive), -1 when absent.
  int IndexOf(const std::string& line) const;
  // The line whose name (before "=") is `name`, -1 when absent.
  int IndexOfName(const std::string& name) const;
  // The line whose value (after "=") is `value`, -1 when absent.
  int IndexOfValue(const std::string& value) const;
  static std::string NameOf(const std::string& line);
  static std::string ValueOf(const std::string& line);
  // The value of the line named `name`; empty when absent.
  std::string ValueOfName(const std::string& name) const;
  bool HoldsObject(const TGridObject* object) const;
  std::function<void()> OnChange;

 private:
  void Changed() const {
    if (OnChange) OnChange();
  }
  struct Line {
    std::string Text;
    TGridObject* Object = nullptr;
  };
  std::vector<Line> lines_;
};

struct TCellData {
  kor::Variant Value;
  TGridObject* Data = nullptr;  // for list columns the pick list's object of the chosen line
  int Height = 0;               // measured height of a multi-line cell
  bool Edited = false;
  bool ColorSet = false;
  TGridColor Color = 0;
  bool Locked = false;  // first column only: the whole row is read-only
  std::optional<TGridFont> Font;
};

// The cells of a column, one per grid row.
using TColumnData = std::vector<TCellData>;

// The result of a pick-list search: indexes, -1 when none.
struct TSearchResult {
  int First = -1;
  int Next = -1;
};

class TAdvancedGridCore;
class TGridColumns;

class TGridColumn {
 public:
  TGridColumn(TGridColumns& owner, int index);
  ~TGridColumn();
  TGridColumn(const TGridColumn&) = delete;
  TGridColumn& operator=(const TGridColumn&) = delete;

  TAdvancedGridCore& Grid() const;
  int Index() const { return index_; }
  // Moves the column within the collection; an index beyond the grid's last
  // column gives the grid one more column first.
  void SetIndex(int index);
  std::string GetDisplayName() const;
  // Copies the drop-down count, button style, read-only flag and pick list.
  void Assign(const TGridColumn& other);

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  TButtonStyle ButtonStyle() const { return buttonStyle_; }
  void SetButtonStyle(TButtonStyle style);
  unsigned char EditorKind() const { return editorKind_; }
  unsigned char ValueKind() const;
  const std::string& EditMask() const { return filter_.Mask(); }
  void SetEditMask(const std::string& mask);
  const TTextFilter& EditFilter() const { return filter_; }
  TPickList& PickList() { return pickList_; }
  const TPickList& PickList() const { return pickList_; }
  void SetPickList(const std::vector<std::string>* lines);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int n) { dropDownCount_ = n; }
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment a);
  TVertAlignment VertAlignment() const { return vertAlignment_; }
  void SetVertAlignment(TVertAlignment a);
  TAlignment TitleAlignment() const { return titleAlignment_; }
  void SetTitleAlignment(TAlignment a);
  TVertAlignment TitleVertAlignment() const { return titleVertAlignment_; }
  void SetTitleVertAlignment(TVertAlignment a);
  bool TitleMultiLine() const { return titleMultiLine_; }
  void SetTitleMultiLine(bool on);
  TGridColor Color() const { return color_; }
  void SetColor(TGridColor color);
  bool ColorFollowsGrid() const { return colorFollows_; }
  const TGridFont& Font();
  void SetFont(const TGridFont* font);
  const TGridFont& TitleFont();
  void SetTitleFont(const TGridFont* font);
  bool FontFollowsGrid() const { return fontFollows_; }
  bool TitleFontFollowsGrid() const { return titleFontFollows_; }
  int Width();
  void SetWidth(int width);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  // Cells own their data objects (and free them) only when set.
  bool OwnCellObjects() const { return ownCellObjects_; }
  void SetOwnCellObjects(bool on) { ownCellObjects_ = on; }
  bool DefaultDrawing() const { return defaultDrawing_; }
  void SetDefaultDrawing(bool on) { defaultDrawing_ = on; }

  int CellCount() const { return static_cast<int>(cells_.size()); }
  // The grid's error outside the rows.
  TCellData& Cell(int row);
  const TCellData& Cell(int row) const;
  // Brings the cell array to the grid's row count; the cells of removed rows
  // are emptied and their owned objects freed.
  void SetRowCount(int oldRowCount);
  // Empties a cell; its object is freed when owned.
  void FreeCell(TCellData& cell);
  // Moves a cell record from one row to another, handing the object over: the
  // row left behind has no object.
  void MoveCell(int from, int to);

  void UpdateEditorKind();
  // Searches the pick list for lines starting with `prefix`; `mode` is a TListSeekType.
  void SeekPickList(int row, const std::string& prefix, TSearchResult& result, int mode) const;

  int ChangeLock() const { return changeLock_; }
  void BeginChange() { ++changeLock_; }
  void EndChange() { --changeLock_; }

 private:
  friend class TGridColumns;
  friend class TAdvancedGridCore;
  void Repaint();
  void RepaintTitle();

  TGridColumns& owner_;
  int index_;
  std::string title_;
  std::string name_;
  bool readOnly_ = false;
  TButtonStyle buttonStyle_ = bsAuto;
  unsigned char editorKind_ = ekPlain;
  TTextFilter filter_;
  mutable bool valueKindValid_ = false;
  mutable unsigned char valueKind_ = vkPlain;
  TPickList pickList_;
  int dropDownCount_ = 7;
  TAlignment alignment_ = taLeftJustify;
  TGridColor color_ = 0;
  bool colorFollows_ = true;
  bool fontFollows_ = true;
  bool titleFontFollows_ = true;
  TAlignment titleAlignment_ = taLeftJustify;
  std::optional<TGridFont> font_;
  std::optional<TGridFont> titleFont_;
  int width_ = 0;
  bool visible_ = true;
  int changeLock_ = 0;
  TColumnData cells_;
  bool multiLine_ = false;
  bool ownCellObjects_ = false;
  TVertAlignment vertAlignment_ = vaTop;
  bool titleMultiLine_ = false;
  TVertAlignment titleVertAlignment_ = vaTop;
  bool defaultDrawing_ = true;
};

class TGridColumns {
 public:
  explicit TGridColumns(TAdvancedGridCore& grid) : grid_(grid) {}
  TAdvancedGridCore& Grid() const { return grid_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // The grid's error outside the collection.
  TGridColumn& GetColumn(int index) const;
  TGridColumn& operator[](int index) const { return GetColumn(index); }
  TGridColumn& Add();
  void Delete(int index);
  void Move(int from, int to);
  void Clear();
  // Adds or deletes columns at the end until there are as many as the grid
  // has; a changed row count resizes every column's cells.
  void SyncColumnCount(int oldColCount, int oldRowCount);
  // A column changed: the grid's column count follows the collection.
  void Update(TGridColumn* item);
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int Locked() const { return lock_; }

 private:
  void Renumber();
  TAdvancedGridCore& grid_;
  std::vector<std::unique_ptr<TGridColumn>> items_;
  int updateCount_ = 0;
  int lock_ = 0;
};

class TAdvancedGridCore {
 public:
  using TEditEvent = std::function<void(TAdvancedGridCore* sender, int col, int row)>;
  using TCanEditEvent = std::function<void(TAdvancedGridCore* sender, bool& canEdit)>;
  using TNotifyEvent = std::function<void(TAdvancedGridCore* sender)>;
  using TGetTextEvent = std::function<void(TAdvancedGridCore* sender, int col, int row, std::string& s)>;
  using TBeforeDeleteEvent = std::function<void(TAdvancedGridCore* sender, int row, bool& canDelete)>;
  using TBeforeInsertEvent = std::function<void(TAdvancedGridCore* sender, int row, bool& canInsert)>;
  using TAfterDeleteEvent = std::function<void(TAdvancedGridCore* sender, int row)>;
  using TAfterInsertEvent = std::function<void(TAdvancedGridCore* sender, int atRowIndex)>;

  explicit TAdvancedGridCore(TGridView& view);
  virtual ~TAdvancedGridCore();
  TAdvancedGridCore(const TAdvancedGridCore&) = delete;
  TAdvancedGridCore& operator=(const TAdvancedGridCore&) = delete;

  TGridView& View() const { return view_; }
  TGridColumns& Columns() { return columns_; }
  const TGridColumns& Columns() const { return columns_; }

  // ---- Counts (through the showing grid)
  int ColCount() const { return view_.ViewColCount(); }
  int RowCount() const { return view_.ViewRowCount(); }
  int FixedCols() const { return view_.ViewFixedCols(); }
  int FixedRows() const { return view_.ViewFixedRows(); }
  void SetColCount(int n);
  void SetRowCount(int n);
  void SetFixedCols(int n) { view_.SetViewFixedCols(n); }
  void SetFixedRows(int n) { view_.SetViewFixedRows(n); }
  int DefaultColWidth() const { return view_.ViewDefaultColWidth(); }
  int DefaultRowHeight() const { return view_.ViewDefaultRowHeight(); }
  void SetDefaultRowHeight(int height);
  int CheckBoxSize() const { return checkBoxSize_; }
  int ButtonWidth() const { return buttonWidth_; }
  void SetButtonWidth(int width) { buttonWidth_ = width; }
  TGridColor GridColor() const { return view_.ViewGridColor(); }
  virtual TGridFont GridFont() const { return TGridFont{}; }
  // The grid's colour changed: columns following it take it.
  void GridColorChanged();

  TAutoAppendType AutoAppend() const { return autoAppend_; }
  void SetAutoAppend(TAutoAppendType v) { autoAppend_ = v; }
  TAutoDeleteType AutoDelete() const { return autoDelete_; }
  void SetAutoDelete(TAutoDeleteType v) { autoDelete_ = v; }
  TAutoInsertType AutoInsert() const { return autoInsert_; }
  void SetAutoInsert(TAutoInsertType v) { autoInsert_ = v; }
  TListSeekType ListSeekType() const { return listSeekType_; }
  void SetListSeekType(TListSeekType v) { listSeekType_ = v; }

  // ---- Batches
  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  bool Inserting() const { return inserting_; }

  // ---- Cells
  kor::Variant GetCellValue(int col, int row) const;
  void SetCellValue(int col, int row, const kor::Variant& value);
  std::string GetCellText(int col, int row) const;
  void SetCellText(int col, int row, const std::string& text);
  TGridObject* CellObject(int col, int row) const;
  void SetCellObject(int col, int row, TGridObject* object);
  TCellData& Cell(int col, int row) const;
  TGridFont CellFont(int col, int row) const;
  void SetCellColor(int col, int row, TGridColor color);
  bool IsRowLocked(int row) const;
  void SetRowLocked(int row, bool locked);
  TGridColumn& CurrentColumn() const;

  // ---- Clearing, rows
  // What ClearCells empties besides the cells of the non-fixed columns and rows.
  enum TClearCellsOption : unsigned {
    ccTitles = 1,        // the fixed rows
    ccFixedColumns = 2,
    ccAllRows = 4,       // instead: every row but one goes, the titles stay
  };
  using TClearCellsOptions = unsigned;
  void ClearCells(TClearCellsOptions options);
  void ClearAllRows();
  void ClearRow(int row);
  void ClearRange(int firstCol, int firstRow, int lastCol, int lastRow);
  void InsertRowAt(int row);
  virtual void DeleteRow(int row);
  virtual void DeleteRows(int from, int to);
  // Appends a row (the insert events may refuse it); the last row's index.
  int AppendRow();
  bool IsRowFilled(int row) const;
  int RowHeightNeeded(int row) const;
  // Down on the last row: with aaOnDownKey and a filled row a row is appended
  // and becomes current. True when a row was appended.
  bool AppendOnDownKey();

  // ---- Editing
  virtual void CellChanged(TGridColumn& column, int col, int row);
  virtual void DoEdit(int col, int row);
  void MarkCellEdited(int col, int row, bool edited);
  virtual void PopupClick();
  virtual void ToggleCheckCell();
  // The editor's text written back into the cell.
  void StoreEditText(int col, int row, const std::string& text);
  // May the current cell be modified: the column, its style, the row lock, OnCanEdit.
  bool CellModifiable() const;

  // The platform grid's steps the data runs in order.
  void Loaded();
  // The counts changed (called by whoever changed them).
  void GridSizeChanged(int oldColCount, int oldRowCount);

  TEditEvent OnEdit;
  TCanEditEvent OnCanEdit;
  TNotifyEvent OnPopupClick;
  TGetTextEvent OnDrawCellGetText;
  TBeforeDeleteEvent BeforeDeleteRow;
  TBeforeInsertEvent BeforeInsertRow;
  TAfterDeleteEvent AfterDeleteRow;
  TAfterInsertEvent AfterInsertRow;

 protected:
  // The creation steps; the most derived grid runs them once its view answers.
  void CreateGrid();

  // ---- What the showing grid adds
  // Whether the showing grid itself reports count changes (GridSizeChanged).
  virtual bool ViewReportsSizes() const { return false; }
  virtual bool GridShown() const { return false; }
  // Measures a multi-line cell; 0 without a window.
  virtual int MeasureCellHeight(int col, int row) { (void)col, (void)row; return 0; }
  virtual void SetRowHeight(int row, int height) { (void)row, (void)height; }
  virtual void PlatformDeleteRow(int row);
  virtual void PlatformMoveRow(int from, int to) { (void)from, (void)to; }
  virtual void RepaintCurrentCell() {}
  virtual void ScrollOneRowDown() {}
  // The editor is showing on the current cell: it takes `text` (inside an editor sync).
  void WriteEditor(const std::string& text);
  void CollapseSelection();
  void FireAfterInsert(int row) {
    if (AfterInsertRow) AfterInsertRow(this, row);
  }

  int editorSync_ = 0;
  int checkBoxSize_;
  int buttonWidth_ = 16;

 private:
  friend class TGridColumn;
  friend class TGridColumns;
  void CheckCell(int col, int row) const;

  TGridView& view_;
  TGridColumns columns_;
  int updateCount_ = 0;
  int repaintFrom_ = -1;  // an insert's block to repaint at the batch's end
  TAutoAppendType autoAppend_ = aaNone;
  TAutoDeleteType autoDelete_ = adNone;
  TAutoInsertType autoInsert_ = aiNone;
  TListSeekType listSeekType_ = lsDefault;
  bool inserting_ = false;
};

// The grid helpers that take any grid (anything with the counts of a grid).
template <class Grid>
int GridFixedCols(const Grid& grid) { return grid.FixedCols(); }
template <class Grid>
int GridFixedRows(const Grid& grid) { return grid.FixedRows(); }
template <class Grid>
int GridLastCol(const Grid& grid) { return grid.ColCount() - 1; }
template <class Grid>
int GridLastRow(const Grid& grid) { return grid.RowCount() - 1; }
int AppendGridRow(TAdvancedGridCore& grid);
// The display text of a cell: fixed cells as stored, mapped lists by their
// values, other cells through the column's edit mask.
std::string GetGridCellText(const TAdvancedGridCore& grid, int col, int row);

// The window-free advanced grid.
class TAdvancedGridData : public TGridViewState, public TAdvancedGridCore {
 public:
  TAdvancedGridData();
  using TAdvancedGridCore::ColCount;
  using TAdvancedGridCore::FixedCols;
  using TAdvancedGridCore::FixedRows;
  using TAdvancedGridCore::RowCount;
  using TAdvancedGridCore::SetColCount;
  using TAdvancedGridCore::SetFixedCols;
  using TAdvancedGridCore::SetFixedRows;
  using TAdvancedGridCore::SetRowCount;
  using TAdvancedGridCore::DefaultRowHeight;
  using TAdvancedGridCore::SetDefaultRowHeight;
  using TAdvancedGridCore::DefaultColWidth;
  using TAdvancedGridCore::GridColor;

  int RowHeight(int row) const;
  void SetRowHeight(int row, int height) override;

 private:
  std::vector<int> heights_;
};

}  // namespace screen
