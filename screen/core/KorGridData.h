#pragma once
// The record grid's data, free of any window: cell texts kept as records of
// fields (a record is a row or a column), per-column and per-row colours,
// widths, editable and hidden flags, the maps between logical and displayed
// rows and columns, field masks, cell values, sorting, header and mask list
// adapters and the clipboard text of a block of cells.
//
// What the data needs of the grid that shows it (displayed counts, widths,
// current cell, selection, repainting, the cell editor) goes through
// TGridView; TGridViewState is the window-free one that report code and
// tests use, the grid window supplies its own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/grid/GridTypes.h"
#include "screen/core/KorValid.h"

namespace screen {

using platform::ui::EGridError;
using platform::ui::TGridRect;
using TGridColor = std::int32_t;  // 0x00BBGGRR, or 0xFF000000 | system colour index

enum TRecordDirection : unsigned char { rdRow = 0, rdCol = 1 };
enum TChangeEventMethod : unsigned char { ceKeyPress = 0, ceCellExit = 1, ceTimer = 2 };

// Cell kinds of a field mask.
enum TCellKind : unsigned char { ckNone = 0, ckEdit = 1, ckRightEdit = 2, ckCheck = 3, ckChoice = 4 };
// Format kinds beyond the mask language's: check and choice fields.
constexpr unsigned char fkCheck = 10;
constexpr unsigned char fkChoice = 11;
inline bool IsNumericFormatKind(unsigned char kind) { return kind >= 1 && kind <= 3; }

// The parsed mask of one field.
struct TFmtInfo {
  unsigned char CellKind = ckNone;
  unsigned char FormatKind = 0;
  int MaxLength = 0;  // characters; 0 = no limit
  int Decimals = 0;
  std::string Mask;
  bool SignAllowed = false;
  std::string Format;  // edit fields: the format; choice fields: the choice text
  std::vector<std::string> ChoiceTexts;
  std::vector<std::string> ChoiceCodes;
  bool HasCodes = false;  // the choice text holds "["
  bool Editable = false;
};

// What the cell editor knows of its cell while it has the focus.
struct TEditSnapshot {
  int Col = 0;
  int Row = 0;
  int Field = 0;
  int Record = 0;
  unsigned char FormatKind = 0;
  int MaxLength = 0;
  std::string Format;
  int Decimals = 0;
  bool SignAllowed = false;
};

// The check box of a check cell: offsets from the cell's top-left corner.
struct TCheckBoxGeometry {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int CrossInset = 0;
};

// ---- The grid that shows the data -------------------------------------------

class TGridView {
 public:
  virtual ~TGridView() = default;
  virtual int ViewColCount() const = 0;
  virtual void SetViewColCount(int n) = 0;
  virtual int ViewRowCount() const = 0;
  virtual void SetViewRowCount(int n) = 0;
  virtual int ViewFixedCols() const = 0;
  virtual void SetViewFixedCols(int n) = 0;
  virtual int ViewFixedRows() const = 0;
  virtual void SetViewFixedRows(int n) = 0;
  // The width of a displayed column; the default width beyond the count.
  virtual int ViewColWidth(int col) const = 0;
  virtual void SetViewColWidth(int col, int width) = 0;
  virtual int ViewDefaultColWidth() const = 0;
  virtual void SetViewDefaultColWidth(int width) = 0;
  virtual int ViewDefaultRowHeight() const = 0;
  virtual void SetViewDefaultRowHeight(int height) = 0;
  virtual int ViewCol() const = 0;
  virtual int ViewRow() const = 0;
  virtual void SetViewCol(int col) = 0;
  virtual void SetViewRow(int row) = 0;
  virtual TGridRect ViewSelection() const = 0;

  virtual void InvalidateView() {}
  virtual void InvalidateViewCell(int col, int row) { (void)col, (void)row; }
  virtual void InvalidateViewRow(int row) { (void)row; }
  // The in-place editor, when the grid has one and shows it on the current cell.
  virtual bool EditorShown() const { return false; }
  virtual std::string EditorText() const { return {}; }
  virtual void SetEditorText(const std::string& text) { (void)text; }
  virtual void HideEditor() {}
  virtual TGridColor ViewGridColor() const { return static_cast<TGridColor>(0xFF000005u); }      // window
  virtual TGridColor GridFontColor() const { return static_cast<TGridColor>(0xFF000008u); }  // window text
  virtual int FontSizePoints() const { return 8; }
  // The width in pixels of a text in the grid's font on the screen.
  virtual int TextWidthPixels(const std::string& text) const { return static_cast<int>(text.size()) * 7; }
};

// A cell's text keeps 4 pixels from each side of its cell, and the grid line
// takes one more.
constexpr int kCellTextMargins = 10;
// The drop-down button at the right of a choice cell.
constexpr int kCellDropButtonWidth = 15;

// The window-free grid: counts, widths, current cell and selection kept as the
// desktop grid keeps them (at least one row and column; fewer fixed ones than
// the count).
class TGridViewState : public TGridView {
 public:
  int ViewColCount() const override { return colCount_; }
  void SetViewColCount(int n) override;
  int ViewRowCount() const override { return rowCount_; }
  void SetViewRowCount(int n) override;
  int ViewFixedCols() const override { return fixedCols_; }
  void SetViewFixedCols(int n) override;
  int ViewFixedRows() const override { return fixedRows_; }
  void SetViewFixedRows(int n) override;
  int ViewColWidth(int col) const override;
  void SetViewColWidth(int col, int width) override;
  int ViewDefaultColWidth() const override { return defaultColWidth_; }
  void SetViewDefaultColWidth(int width) override;
  int ViewDefaultRowHeight() const override { return defaultRowHeight_; }
  void SetViewDefaultRowHeight(int height) override { defaultRowHeight_ = height; }
  int ViewCol() const override { return col_; }
  int ViewRow() const override { return row_; }
  void SetViewCol(int col) override;
  void SetViewRow(int row) override;
  TGridRect ViewSelection() const override;
  // A block selection; the current cell moves to its top-left corner.
  void SetViewSelection(const TGridRect& area);

 private:
  void KeepCurrentInside();

  int colCount_ = 5;
  int rowCount_ = 5;
  int fixedCols_ = 1;
  int fixedRows_ = 1;
  int defaultColWidth_ = 64;
  int defaultRowHeight_ = 24;
  std::vector<int> widths_;
  int col_ = 1;
  int row_ = 1;
  TGridRect selection_{1, 1, 1, 1};
  bool block_ = false;
};

class TKorGridCore;

// ---- The stored texts ---------------------------------------------------------

using TSortCompareEvent = std::function<int(const std::string&, const std::string&)>;

class TGridRecords {
 public:
  TGridRecords(const TKorGridCore* grid, int records, int fields);

  int RecordCount() const { return static_cast<int>(records_.size()); }
  int FieldCount() const { return fieldCount_; }
  const std::string& Get(int record, int field) const;
  void Put(int record, int field, std::string text);
  const std::vector<std::string>& Record(int record) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  void SetOnChange(std::function<void()> callback) { onChange_ = std::move(callback); }

  void Clear(bool headerRecords, bool headerFields);
  void SetSize(int records, int fields);
  void InsertRecord(int index);
  void DeleteRecord(int index);
  // Removes the record and inserts it before the record that was at `to`;
  // returns its final index.
  int MoveRecord(int from, int to);
  int MaxTextLengthOfRecord(int record) const;
  int MaxTextLengthOfField(int field) const;

  int SortField() const { return sortField_; }
  void SetSortField(int field);
  const TSortCompareEvent& Compare() const { return compare_; }
  // An empty method restores the default compare.
  void SetCompare(TSortCompareEvent compare);
  // Without regard to case, in Norwegian order; -1, 0 or 1.
  static int DefaultCompare(const std::string& a, const std::string& b);
  int FindSortPosition(int record, int limit);
  // Records with equal keys come out in the reverse of their order before.
  void Sort();
  // Moves one record to its sorted place; returns its final index.
  int Resort(int record);
  // How a sort orders records of equal keys: in the reverse of their order
  // before (as Sort does), or as they were.
  enum class TEqualKeys { Reversed, Kept };
  // The record indexes in the order a sort would leave them (the fixed
  // records first, in place).
  std::vector<int> SortOrder(TEqualKeys equal = TEqualKeys::Reversed) const;
  // Puts the records in an order: the old indexes in their new order.
  void Reorder(const std::vector<int>& order);

 private:
  void CheckRecord(int record) const;
  int FirstRecord() const;
  const TSortCompareEvent& CompareOrDefault() const;

  const TKorGridCore* grid_;
  std::vector<std::vector<std::string>> records_;
  int fieldCount_ = 0;
  int sortField_ = -1;
  TSortCompareEvent compare_;
  std::function<void()> onChange_;
  int updateCount_ = 0;
};

// ---- String-list adapters --------------------------------------------------------

// A list of texts whose items live elsewhere; it keeps its own count.
class TGridStrings {
 public:
  virtual ~TGridStrings() = default;
  virtual std::string Get(int index) const = 0;
  virtual void Put(int index, const std::string& text) = 0;
  int Count() const { return count_; }
  virtual void Add(const std::string& text);
  virtual void Insert(int index, const std::string& text);
  virtual void Delete(int index);
  void Clear();
  void Assign(const std::vector<std::string>& lines);
  std::vector<std::string> Lines() const;

 protected:
  // The largest count the items may reach before Add grows the grid.
  virtual int Capacity() const { return count_; }
  virtual void Grow(int count) { (void)count; }
  int count_ = 0;
};

// A header: item i is the text of logical column 0, row i (vertical) or of
// column i, row 0 (horizontal).
class THeaderStrings : public TGridStrings {
 public:
  THeaderStrings(TKorGridCore& grid, bool vertical) : grid_(grid), vertical_(vertical) {}
  std::string Get(int index) const override;
  void Put(int index, const std::string& text) override;

 protected:
  int Capacity() const override;
  void Grow(int count) override;

 private:
  TKorGridCore& grid_;
  bool vertical_;
};

// The field masks as lines: item i is the mask of field i.
class TMaskListStrings : public TGridStrings {
 public:
  explicit TMaskListStrings(TKorGridCore& grid) : grid_(grid) {}
  std::string Get(int index) const override;
  void Put(int index, const std::string& text) override;
  void Insert(int index, const std::string& text) override;
  void Delete(int index) override;

 private:
  TKorGridCore& grid_;
};

// ---- The grid's data ------------------------------------------------------------

class TKorGridCore {
 public:
  struct ColumnAttr {
    int Visual = 0;
    bool FontColorSet = false;
    bool BackgroundSet = false;
    TGridColor FontColor = 0;
    TGridColor Background = 0;
    bool Hidden = false;
    int Width = 0;
    bool Editable = true;
  };
  struct RowAttr {
    bool Hidden = false;
    bool Editable = true;
    bool FontColorSet = false;
    bool BackgroundSet = false;
    int Visual = 0;
    TGridColor FontColor = 0;
    TGridColor Background = 0;
  };

  using TCellEvent = std::function<void(int col, int row)>;
  using TConfirmClipboardEvent = std::function<void(const TGridRect& area, bool& ok)>;
  using TClipboardEvent = std::function<void(const TGridRect& area)>;
  using TColEvent = std::function<void(int col)>;

  static constexpr int RowCapacityStep = 500;
  static constexpr int MinColumnTable = 101;

  explicit TKorGridCore(TGridView& view);
  virtual ~TKorGridCore();
  TKorGridCore(const TKorGridCore&) = delete;
  TKorGridCore& operator=(const TKorGridCore&) = delete;

  TGridView& View() const { return view_; }
  TGridRecords& Records() { return *records_; }
  const TGridRecords& Records() const { return *records_; }

  // ---- Direction, records and batches
  TRecordDirection RecordDirection() const { return direction_; }
  virtual void SetRecordDirection(TRecordDirection direction);
  virtual void ClearAll(bool shrink);
  virtual void InsertRecord(int index);
  virtual void DeleteRecord(int index);
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updating_; }
  // What ClearGrid clears besides the cells of the non-fixed rows and columns.
  enum TClearGridOption : unsigned {
    cgFixedCols = 1,     // the fixed columns' cells too
    cgFixedRows = 2,     // the fixed rows' cells too
    cgResetColumns = 4,  // the column table
    cgResetRows = 8,     // the row table
    cgResetColors = 16,  // the colours of the non-fixed columns and rows
  };
  using TClearGridOptions = unsigned;
  void ClearGrid(TClearGridOptions options);
  // What ResetGrid sets back, for the non-fixed columns and rows.
  enum TResetGridOption : unsigned {
    rgIncludeFixed = 1,      // clearing cells takes the fixed ones too
    rgClearCells = 2,
    rgMakeEditable = 4,
    rgMakeVisible = 8,
    rgResetFontColors = 16,
    rgResetBackgrounds = 32,
  };
  using TResetGridOptions = unsigned;
  void ResetGrid(TResetGridOptions options);
  void ResetColumnTable();
  void ResetRowTable();

  // ---- Cells, records and fields
  std::string GetCell(int col, int row) const;
  void SetCell(int col, int row, const std::string& text);
  std::string GetCellValue(int col, int row) const;
  void SetCellValue(int col, int row, const std::string& value);
  void SetCellNumber(int col, int row, double value);
  void SetCellCheck(int col, int row, bool checked);
  std::string GetFieldValue(int record, int field) const;
  void SetFieldValue(int record, int field, const std::string& value);
  int RecordIndex(int col, int row) const { return direction_ == rdCol ? col : row; }
  int FieldIndex(int col, int row) const { return direction_ == rdCol ? row : col; }
  void CellOfField(int record, int field, int& col, int& row) const;
  int RecordCount() const { return direction_ == rdCol ? colCount_ : rowCount_; }
  int FieldCount() const { return direction_ == rdCol ? rowCount_ : colCount_; }
  int FirstRecord() const { return direction_ == rdCol ? fixedCols_ : fixedRows_; }
  int FirstField() const { return direction_ == rdCol ? fixedRows_ : fixedCols_; }
  bool IsRowEmpty(int row) const;
  bool IsRangeEmpty(int firstField, int lastField, int firstRecord, int lastRecord) const;
  // Splits the text at the separator into the columns from `startCol` on.
  void SetRowText(int startCol, int row, std::string_view text, char separator);
  // The values of every column joined by the separator, cut to `maxLength`
  // characters when that is not negative.
  std::string GetRowText(int row, char separator, int maxLength = -1) const;

  // ---- Position and maps
  int CurrentCol() const { return LogicalCol(view_.ViewCol()); }
  int CurrentRow() const { return LogicalRow(view_.ViewRow()); }
  int CurrentField() const { return FieldIndex(CurrentCol(), CurrentRow()); }
  int CurrentRecord() const { return RecordIndex(CurrentCol(), CurrentRow()); }
  void FocusRecord(int record);
  int LogicalCol(int visual) const;
  int LogicalRow(int visual) const;
  int VisualCol(int col) const;
  int VisualRow(int row) const;
  TGridRect GetLogicalSelection() const;

  // ---- Sizes
  int ColCount() const { return colCount_; }
  int RowCount() const { return rowCount_; }
  void SetColCount(int n);
  void SetRowCount(int n);
  int FixedCols() const { return fixedCols_; }
  int FixedRows() const { return fixedRows_; }
  void SetFixedCols(int n);
  void SetFixedRows(int n);
  void SetDefaultColWidth(int width, bool loading = false);
  void SetDefaultRowHeight(int height);
  int RowCapacity() const { return static_cast<int>(rowAttrs_.size()); }
  int ColumnTableSize() const { return static_cast<int>(colAttrs_.size()); }

  // ---- Column and row attributes
  void SetColumnWidth(int col, int width);
  int GetColumnWidth(int col) const;
  int GetTotalColumnsWidth() const;
  int GetVisibleColumnCount() const;
  void SetColumnVisible(int col, bool visible);
  bool IsColumnVisible(int col) const;
  void SetRowVisible(int row, bool visible);
  bool IsRowVisible(int row) const;
  void SetColumnEditable(int col, bool editable);
  void SetRowEditable(int row, bool editable);
  void SetColumnFontColor(int col, TGridColor color);
  void SetColumnColor(int col, TGridColor color);
  void SetRowColor(int row, TGridColor color);
  void SetRowFontColor(int row, TGridColor color);
  TGridColor CellColor(int col, int row) const;
  const ColumnAttr& ColumnAttrOf(int col) const;
  const RowAttr& RowAttrOf(int row) const;
  bool AllColumnsHidden() const { return allColsHidden_; }
  bool AllRowsHidden() const { return allRowsHidden_; }
  // Sizes a column by the characters of its longest text, and never so
  // narrow that a text of the column is cut.
  void AutoSizeColumn(int col);
  void FitColumnToText(int col, int extra);
  // The width a column needs to show these texts whole in the grid's font,
  // with the drop-down button of a choice column.
  int ColumnWidthFor(const std::vector<std::string>& texts, bool choice) const;
  // 2 (right) for a right-aligned edit field, else 0.
  int ColumnAlignment(int col) const;

  // ---- Sorting
  int SortIndex() const { return sortIndex_; }
  void SetSortIndex(int field);
  const TSortCompareEvent& OnSort() const { return records_->Compare(); }
  void SetOnSort(TSortCompareEvent compare) { records_->SetCompare(std::move(compare)); }
  void Sort();
  void ResortRecord(int record);
  // Where a record's index is after the record at `from` moved to `to`.
  static int RecordAfterMove(int index, int from, int to);
  // For a grid that keeps its records in step with another's: moves a
  // record to its final index, or puts them all in an order (the old
  // indexes in their new order), as a sort of the other grid did. The
  // current cell stays where it is.
  void MoveRecord(int from, int to);
  void ReorderRecords(const std::vector<int>& order);

  // ---- Adapters
  THeaderStrings& HeaderVert() { return *headerVert_; }
  THeaderStrings& HeaderHorz() { return *headerHorz_; }
  void SetHeaderVert(const std::vector<std::string>* lines);
  void SetHeaderHorz(const std::vector<std::string>* lines);
  TMaskListStrings& MaskList() { return *maskList_; }
  void SetMaskList(const std::vector<std::string>& lines);

  // ---- Field masks
  void ParseColumnMask(int field);
  const TFmtInfo& FieldMask(int field) const;
  void SetFieldMaskText(int field, const std::string& mask);
  unsigned char FieldFormatKind(int field) const { return FieldMask(field).FormatKind; }
  int FieldMaxLength(int field) const { return FieldMask(field).MaxLength; }
  bool FieldSignAllowed(int field) const { return FieldMask(field).SignAllowed; }
  int FieldDecimals(int field) const { return FieldMask(field).Decimals; }
  const std::string& FieldFormat(int field) const { return FieldMask(field).Format; }
  bool IsCellEditable(int col, int row) const;
  bool EditingAllowed() const { return editingAllowed_; }
  void SetEditingAllowed(bool allowed) { editingAllowed_ = allowed; }
  // Whether the editor may open on the current cell: an editable edit cell.
  bool CurrentCellOpensEditor() const;
  void ExpandAt(int col, int row);
  // The typing check of an edit cell: `text` is the candidate with the
  // character in, `pos` the caret after it (from 1); both may be rewritten.
  // `commaTypedAsPoint`, when given, says whether the text's comma was typed
  // as "." (only such a comma may turn out a thousands point) and is kept
  // up to date with the accepted text.
  static bool AcceptTypedChar(const TEditSnapshot& snapshot, char c, int& pos, std::string& text,
                              bool* commaTypedAsPoint = nullptr);
  // A snapshot of the current cell's field.
  TEditSnapshot SnapshotOfCurrent() const;
  // Deletes for a thousands-grouped number (a selection, or the character
  // before the caret for Backspace, at it for Delete) and groups again;
  // positions from 0. Returns the new caret.
  static int DeleteFormattedText(std::string& text, int selStart, int selLength, bool backspace);
  // Ctrl with an operator key on the current cell: the calculator hook gets
  // the cell's value and the screen point of the cell; the key becomes 0.
  void CalculatorKey(int& key, unsigned char shift, int screenX, int screenY);

  // ---- Clipboard text
  // The shown cells of the selection: TAB between cells, CR between rows.
  std::string CopyText() const;
  int ClipboardTextSize() const;
  // Runs OnBeforeCut; when allowed, returns true with the text and empties
  // the shown editable cells.
  bool CutText(std::string& text);
  // Walks the text from the selection's top-left cell; stores when `store`.
  // Returns the logical area reached.
  TGridRect PasteText(std::string_view text, bool store);
  // The whole paste: OnBeforePaste, storing, OnAfterPaste, sorting. With
  // `holdCurrentRow`, a paste that stays within the current row (one line
  // from a cell of it) sorts nothing: the row keeps its record while it is
  // being typed, and true is returned; the caller sorts it once the row is left.
  bool PasteFromText(std::string_view text, bool holdCurrentRow = false);
  // A text of the last paste that was no figure for its number cell, or
  // no date for its date cell, which kept what it held: the first of them
  // with its cell's kind, then none (an empty text).
  struct TRefusedPaste {
    TMaskKind kind = mkFreeText;
    std::string text;
  };
  TRefusedPaste TakeRefusedPaste() { return std::exchange(refusedPaste_, TRefusedPaste()); }

  // The index of the first choice after `current` (wrapping, once round)
  // whose text starts with the letter, without regard to case; -1 when none.
  static int FindChoiceByFirstLetter(const std::vector<std::string>& texts, const std::string& current, char letter);
  // Every column's stored width becomes the width the view shows.
  void StoreViewColumnWidths();
  void InvalidateLogicalCell(int col, int row);

  const TCheckBoxGeometry& CheckBoxGeometry() const { return checkBox_; }
  void UpdateCheckBoxGeometry();

  bool AutoExpand = false;
  bool NotFocusedHideSelected = true;
  TChangeEventMethod ChangeEvent = ceKeyPress;
  TCellEvent OnChange;
  TCellEvent OnEditCell;
  std::function<void()> OnExpand;
  TColEvent OnColSizing;
  TConfirmClipboardEvent OnBeforeCut;
  TConfirmClipboardEvent OnBeforePaste;
  TClipboardEvent OnAfterCut;
  TClipboardEvent OnAfterPaste;
  // For those who keep data of the records elsewhere in the same order: a
  // record moved to its sorted place, or all of them were sorted (the old
  // indexes in their new order).
  std::function<void(int from, int to)> OnRecordMoved;
  std::function<void(const std::vector<int>& order)> OnSorted;

 protected:
  // Builds the grid as a new one is built: 5 x 5, one fixed row and column.
  // Called once the view is ready.
  void CreateGrid();
  virtual void InvalidateAll() { view_.InvalidateView(); }
  // A choice mask was parsed: the window grid creates its choice list.
  virtual void ChoiceMaskParsed() {}
  void CheckCell(int col, int row) const;
  void CheckColumn(int col) const;
  void CheckRow(int row) const;

  ColumnAttr& ColAttr(int col);
  RowAttr& RowAttrRef(int row);
  void GrowColumnTables(int count);
  void AdjustRowCapacity();
  void SyncRecords();
  void RebuildColumnMap();
  void RebuildRowMap();
  void StoreCellText(int col, int row, std::string text);
  // Sorts the records after a cut or a paste: records of equal keys keep
  // their order. Returns where the record `record` went.
  int SortAfterClipboard(int record);

 private:
  TRefusedPaste refusedPaste_;
  TGridView& view_;
  TRecordDirection direction_ = rdRow;
  std::unique_ptr<TGridRecords> records_;
  int colCount_ = 0;
  int rowCount_ = 0;
  int fixedCols_ = 0;
  int fixedRows_ = 0;
  std::unique_ptr<THeaderStrings> headerVert_;
  std::unique_ptr<THeaderStrings> headerHorz_;
  bool allRowsHidden_ = false;
  bool allColsHidden_ = false;
  std::vector<TFmtInfo> masks_;
  std::vector<ColumnAttr> colAttrs_;
  std::vector<int> colMap_;
  std::vector<RowAttr> rowAttrs_;
  std::vector<int> rowMap_;
  bool updating_ = false;
  bool editingAllowed_ = true;
  std::unique_ptr<TMaskListStrings> maskList_;
  int sortIndex_ = -1;
  TCheckBoxGeometry checkBox_;
};

// A grid's data without a window: the view is kept in memory.
class TKorGridData : public TGridViewState, public TKorGridCore {
 public:
  TKorGridData() : TKorGridCore(static_cast<TGridViewState&>(*this)) { CreateGrid(); }
};

}  // namespace screen
