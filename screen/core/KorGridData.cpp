/*
 * Keeps a grid's cell texts and its layout apart from any window, and turns between what the grid
 * shows and the values behind it. TGridViewState holds the view's counts, fixed lines, widths,
 * current cell and selection. TGridRecords keeps the texts as records of fields and sorts them.
 * TKorGridCore maps each cell to a record and field by the record direction, and each logical
 * column or row to a visual position that skips hidden lines. It formats values through per-field
 * masks and handles typed keys, deletion, the calculator and the clipboard. CreateGrid must run
 * before anything else, since it builds the store, the tables and the adapters that every other
 * method uses.
 */
#include "screen/core/KorGridData.h"

#include <algorithm>
#include <climits>

#include "library/text/KorText.h"
#include "screen/core/FastEditRules.h"
#include "platform/keys/VirtualKeys.h"
#include "library/text/Win1252.h"

namespace screen {

using platform::ui::RaiseGridIndexError;

namespace {

// Any character other than a digit place '#' or a date letter counts as a literal of the mask,
// such as '.' in "##.##.####". The typing code puts such literals in by itself.
bool IsLiteralMaskChar(char c) { return c != '#' && c != 'D' && c != 'M' && c != 'Y'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A batch of the grid that ends however the block is left.
class TBatch {
 public:
  // The batch begins on construction and ends on destruction, so an index error raised inside the
  // block still closes it. Copying is deleted so that one batch cannot be ended twice.
  explicit TBatch(TKorGridCore& grid) : grid_(grid) { grid_.BeginUpdate(); }
  ~TBatch() { grid_.EndUpdate(); }
  TBatch(const TBatch&) = delete;
  TBatch& operator=(const TBatch&) = delete;

 private:
  TKorGridCore& grid_;
};

}  // namespace

// ---- TGridViewState ----------------------------------------------------------------

void TGridViewState::SetViewColCount(int n) {
  // A count below 1 becomes 1. Fixed columns are cut so at least one scrollable column is left: n
  // = 0 gives 1 column and 0 fixed. New columns get the default width, and the current cell is
  // clamped again.
  colCount_ = std::max(n, 1);
  if (fixedCols_ >= colCount_) fixedCols_ = colCount_ - 1;
  widths_.resize(static_cast<std::size_t>(colCount_), defaultColWidth_);
  KeepCurrentInside();
}

// Rows follow the same rule as columns, but no per-row heights are kept here.
void TGridViewState::SetViewRowCount(int n) {
  rowCount_ = std::max(n, 1);
  if (fixedRows_ >= rowCount_) fixedRows_ = rowCount_ - 1;
  KeepCurrentInside();
}

void TGridViewState::SetViewFixedCols(int n) {
  // The fixed lines must leave at least one scrollable line, so n equal to the count raises.
  // KeepCurrentInside depends on fixedCols_ < colCount_ for its clamp range.
  if (n < 0 || n >= colCount_) RaiseGridIndexError("fixed columns", n);
  fixedCols_ = n;
  KeepCurrentInside();
}

void TGridViewState::SetViewFixedRows(int n) {
  if (n < 0 || n >= rowCount_) RaiseGridIndexError("fixed rows", n);
  fixedRows_ = n;
  KeepCurrentInside();
}

// A column beyond the widths table reads as the default width instead of raising.
int TGridViewState::ViewColWidth(int col) const {
  if (col >= 0 && col < static_cast<int>(widths_.size())) return widths_[static_cast<std::size_t>(col)];
  return defaultColWidth_;
}

void TGridViewState::SetViewColWidth(int col, int width) {
  if (col < 0 || col >= colCount_) RaiseGridIndexError("column", col);
  // The resize brings the table up to the column count first, so the column written always has a
  // slot.
  widths_.resize(static_cast<std::size_t>(colCount_), defaultColWidth_);
  widths_[static_cast<std::size_t>(col)] = width;
}

// The new default overwrites the width of every existing column, not only of columns added later.
void TGridViewState::SetViewDefaultColWidth(int width) {
  defaultColWidth_ = width;
  widths_.assign(static_cast<std::size_t>(colCount_), width);
}

void TGridViewState::SetViewCol(int col) {
  // The current column is held inside the scrollable range, and any block selection ends: after a
  // move the selection is the current cell alone.
  col_ = std::clamp(col, fixedCols_, colCount_ - 1);
  block_ = false;
}

void TGridViewState::SetViewRow(int row) {
  row_ = std::clamp(row, fixedRows_, rowCount_ - 1);
  block_ = false;
}

// Without a block, the selection is the single current cell.
TGridRect TGridViewState::ViewSelection() const {
  if (block_) return selection_;
  return {col_, row_, col_, row_};
}

// The area's top-left corner becomes the current cell and is clamped first. The far corner is then
// kept between that cell and the last line. On a 5 by 5 view with one fixed line, {0,0,9,9}
// becomes {1,1,4,4}. block_ is set last because KeepCurrentInside clears it.
void TGridViewState::SetViewSelection(const TGridRect& area) {
  col_ = area.Left;
  row_ = area.Top;
  KeepCurrentInside();
  selection_ = area;
  selection_.Right = std::clamp(selection_.Right, col_, colCount_ - 1);
  selection_.Bottom = std::clamp(selection_.Bottom, row_, rowCount_ - 1);
  selection_.Left = col_;
  selection_.Top = row_;
  block_ = true;
}

// Every change of counts or fixed lines comes through here. The current cell is clamped into the
// scrollable area and the block selection is dropped.
void TGridViewState::KeepCurrentInside() {
  col_ = std::clamp(col_, fixedCols_, colCount_ - 1);
  row_ = std::clamp(row_, fixedRows_, rowCount_ - 1);
  block_ = false;
}

// ---- TGridRecords ------------------------------------------------------------------

TGridRecords::TGridRecords(const TKorGridCore* grid, int records, int fields) : grid_(grid) {
  // Sizing at construction gives every record the same number of fields from the start.
  SetSize(records, fields);
}

// Records before the grid's first record are header records. Without a grid, none are.
int TGridRecords::FirstRecord() const { return grid_ ? grid_->FirstRecord() : 0; }

void TGridRecords::CheckRecord(int record) const {
  if (record < 0 || record >= RecordCount()) kor::RaiseListIndexError(record);
}

const std::vector<std::string>& TGridRecords::Record(int record) const {
  CheckRecord(record);
  return records_[static_cast<std::size_t>(record)];
}

// The field index is checked against that record's own length, after the record itself is checked.
const std::string& TGridRecords::Get(int record, int field) const {
  const auto& texts = Record(record);
  if (field < 0 || field >= static_cast<int>(texts.size())) kor::RaiseListIndexError(field);
  return texts[static_cast<std::size_t>(field)];
}

void TGridRecords::Put(int record, int field, std::string text) {
  CheckRecord(record);
  auto& texts = records_[static_cast<std::size_t>(record)];
  if (field < 0 || field >= static_cast<int>(texts.size())) kor::RaiseListIndexError(field);
  texts[static_cast<std::size_t>(field)] = std::move(text);
}

// The count never goes below zero. The change callback fires whenever the count stands at zero,
// which includes an EndUpdate with no batch open.
void TGridRecords::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0 && onChange_) onChange_();
}

// headerRecords chooses whether records from 0 are cleared or only those from FirstRecord, and
// headerFields does the same for fields through the grid's FirstField. The whole clear is one
// batch, so the change callback runs once.
void TGridRecords::Clear(bool headerRecords, bool headerFields) {
  BeginUpdate();
  int firstField = headerFields ? 0 : (grid_ ? grid_->FirstField() : 0);
  int firstRecord = headerRecords ? 0 : FirstRecord();
  for (int r = std::max(firstRecord, 0); r < RecordCount(); ++r) {
    auto& texts = records_[static_cast<std::size_t>(r)];
    for (int f = std::max(firstField, 0); f < static_cast<int>(texts.size()); ++f) texts[static_cast<std::size_t>(f)].clear();
  }
  EndUpdate();
}

// Negative sizes count as 0. With no records, the field count is 0 whatever was asked. Texts
// already inside the new shape are kept.
void TGridRecords::SetSize(int records, int fields) {
  records = std::max(records, 0);
  fields = std::max(fields, 0);
  records_.resize(static_cast<std::size_t>(records));
  if (records_.empty()) {
    fieldCount_ = 0;
    return;
  }
  for (auto& texts : records_) texts.resize(static_cast<std::size_t>(fields));
  fieldCount_ = fields;
}

// The index may equal the count, which appends. The new record gets fieldCount_ empty texts, and
// no change callback fires.
void TGridRecords::InsertRecord(int index) {
  if (index < 0 || index > RecordCount()) kor::RaiseListIndexError(index);
  records_.insert(records_.begin() + index, std::vector<std::string>(static_cast<std::size_t>(fieldCount_)));
}

void TGridRecords::DeleteRecord(int index) {
  CheckRecord(index);
  records_.erase(records_.begin() + index);
}

// `to` is an insertion point taken before the record is removed, valid from 0 to the count. Moving
// down, the record therefore lands at to - 1: from 1 to 4 ends at 3, and from 3 to 1 ends at 1.
// The final index is returned.
int TGridRecords::MoveRecord(int from, int to) {
  CheckRecord(from);
  if (to < 0 || to > RecordCount()) kor::RaiseListIndexError(to);
  int final = from < to ? to - 1 : to;
  if (final == from) return from;
  // The texts are moved out before the erase, so removing the slot does not destroy them.
  std::vector<std::string> texts = std::move(records_[static_cast<std::size_t>(from)]);
  records_.erase(records_.begin() + from);
  records_.insert(records_.begin() + final, std::move(texts));
  return final;
}

// Lengths are in bytes of the stored text.
int TGridRecords::MaxTextLengthOfRecord(int record) const {
  std::size_t longest = 0;
  for (const std::string& text : Record(record)) longest = std::max(longest, text.size());
  return static_cast<int>(longest);
}

// Records shorter than the field are skipped, and a negative field gives 0.
int TGridRecords::MaxTextLengthOfField(int field) const {
  std::size_t longest = 0;
  for (const auto& texts : records_)
    if (field >= 0 && field < static_cast<int>(texts.size()))
      longest = std::max(longest, texts[static_cast<std::size_t>(field)].size());
  return static_cast<int>(longest);
}

// Whatever size CompareText1252 returns is reduced to -1, 0 or 1.
int TGridRecords::DefaultCompare(const std::string& a, const std::string& b) {
  int result = kor::CompareText1252(a, b);
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Setting the same field again does nothing. A negative field is stored, but Sort then leaves the
// order as it is.
void TGridRecords::SetSortField(int field) {
  if (field == sortField_) return;
  sortField_ = field;
  Sort();
}

// A new comparison reorders the records at once when a sort field is set.
void TGridRecords::SetCompare(TSortCompareEvent compare) {
  compare_ = std::move(compare);
  if (sortField_ >= 0) Sort();
}

// The default is a function-local static, so the returned reference stays valid after the call.
const TSortCompareEvent& TGridRecords::CompareOrDefault() const {
  static const TSortCompareEvent byDefault(DefaultCompare);
  return compare_ ? compare_ : byDefault;
}

// Header records are passed over. The record's key is compared with each record in turn, skipping
// the record itself, up to the first one it does not exceed, and it is moved before that one. Keys
// hdr, "b", "d", "a": record 3 stops at "b" and MoveRecord(3, 1) puts it at 1. A key equal to
// another goes before it. A key above all of them goes to the end.
int TGridRecords::FindSortPosition(int record, int limit) {
  CheckRecord(record);
  const TSortCompareEvent& compare = CompareOrDefault();
  const std::string& key = Get(record, sortField_);
  int p = FirstRecord();
  for (; p < limit; ++p) {
    if (p == record) continue;
    if (compare(key, Get(p, sortField_)) <= 0) break;
  }
  if (p >= limit) p = limit;
  return p == record ? record : MoveRecord(record, p);
}

// The result is a permutation: order[i] is the old index of the record that belongs at position i.
// Header records keep their places, and an unset sort field gives the identity order.
std::vector<int> TGridRecords::SortOrder(TEqualKeys equal) const {
  std::vector<int> order(records_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  if (sortField_ < 0 || sortField_ >= fieldCount_) return order;
  // Inserting each record before the first earlier one whose key is greater
  // or equal orders equal keys newest first: a stable sort of the reversed
  // records gives the same order in n log n.
  auto first = order.begin() + std::clamp(FirstRecord(), 0, RecordCount());
  const TSortCompareEvent& compare = CompareOrDefault();
  std::size_t field = static_cast<std::size_t>(sortField_);
  // With keys "b", "a", "a" at records 1 to 3, Kept gives [0,2,3,1]. Reversed sorts [3,2,1] and
  // gives [0,3,2,1], the later "a" first.
  if (equal == TEqualKeys::Reversed) std::reverse(first, order.end());
  std::stable_sort(first, order.end(), [&](int a, int b) {
    return compare(records_[static_cast<std::size_t>(a)][field], records_[static_cast<std::size_t>(b)][field]) < 0;
  });
  return order;
}

// The order must be a full permutation: the same size as the store, every index in range and none
// twice. It is checked before anything moves, so a bad order raises with the store untouched.
void TGridRecords::Reorder(const std::vector<int>& order) {
  if (order.size() != records_.size()) kor::RaiseListIndexError(static_cast<int>(order.size()));
  std::vector<bool> taken(records_.size());
  for (int index : order) {
    CheckRecord(index);
    if (taken[static_cast<std::size_t>(index)]) kor::RaiseListIndexError(index);
    taken[static_cast<std::size_t>(index)] = true;
  }
  BeginUpdate();
  std::vector<std::vector<std::string>> sorted;
  sorted.reserve(records_.size());
  for (int index : order) sorted.push_back(std::move(records_[static_cast<std::size_t>(index)]));
  records_ = std::move(sorted);
  EndUpdate();
}

// Nothing happens when the sort field is unset or past the field count.
void TGridRecords::Sort() {
  if (sortField_ < 0 || sortField_ >= fieldCount_) return;
  Reorder(SortOrder());
}

// Only the given record moves, to its place among records taken as already sorted. Its new index
// is returned.
int TGridRecords::Resort(int record) {
  if (sortField_ < 0 || sortField_ >= fieldCount_) return record;
  BeginUpdate();
  int final = FindSortPosition(record, RecordCount());
  EndUpdate();
  return final;
}

// ---- String-list adapters ------------------------------------------------------------

void TGridStrings::Add(const std::string& text) {
  // Grow is asked for one more item before the write, so Put always has a slot.
  if (count_ >= Capacity()) Grow(count_ + 1);
  Put(count_, text);
  ++count_;
}

// The index may equal the count. Items from the end down to the index are shifted one place with
// Get and Put before the new text is written.
void TGridStrings::Insert(int index, const std::string& text) {
  if (index < 0 || index > count_) RaiseGridIndexError("list item", index);
  if (count_ >= Capacity()) Grow(count_ + 1);
  for (int k = count_ - 1; k >= index; --k) Put(k + 1, Get(k));
  ++count_;
  Put(index, text);
}

// Later items are shifted up one place through Get and Put, and then the count drops.
void TGridStrings::Delete(int index) {
  if (index < 0 || index >= count_) RaiseGridIndexError("list item", index);
  for (int k = index; k < count_ - 1; ++k) Put(k, Get(k + 1));
  --count_;
}

// Every item is written empty before the count is reset, so the underlying cells or masks are
// cleared as well.
void TGridStrings::Clear() {
  for (int k = 0; k < count_; ++k) Put(k, std::string());
  count_ = 0;
}

// The list only grows here; Clear leaves the capacity as it was.
void TGridStrings::Assign(const std::vector<std::string>& lines) {
  Clear();
  for (const std::string& line : lines) Add(line);
}

std::vector<std::string> TGridStrings::Lines() const {
  std::vector<std::string> lines;
  for (int k = 0; k < count_; ++k) lines.push_back(Get(k));
  return lines;
}

// A vertical header is column 0 read down the rows; a horizontal one is row 0 read across the
// columns.
std::string THeaderStrings::Get(int index) const {
  return vertical_ ? grid_.GetCell(0, index) : grid_.GetCell(index, 0);
}

void THeaderStrings::Put(int index, const std::string& text) {
  if (vertical_)
    grid_.SetCell(0, index, text);
  else
    grid_.SetCell(index, 0, text);
}

// The capacity is the grid's row or column count, and growing sets that count.
int THeaderStrings::Capacity() const { return vertical_ ? grid_.RowCount() : grid_.ColCount(); }

void THeaderStrings::Grow(int count) {
  if (vertical_)
    grid_.SetRowCount(count);
  else
    grid_.SetColCount(count);
}

// The items are the field masks' texts. Each Put reparses the mask through SetFieldMaskText.
std::string TMaskListStrings::Get(int index) const { return grid_.FieldMask(index).Mask; }

void TMaskListStrings::Put(int index, const std::string& text) { grid_.SetFieldMaskText(index, text); }

// Both forward to the shifting in TGridStrings, so each mask moved by the shift is written and
// reparsed.
void TMaskListStrings::Insert(int index, const std::string& text) { TGridStrings::Insert(index, text); }

void TMaskListStrings::Delete(int index) { TGridStrings::Delete(index); }

// ---- TKorGridCore: creation and batches -----------------------------------------------------

TKorGridCore::TKorGridCore(TGridView& view) : view_(view) {}

TKorGridCore::~TKorGridCore() = default;

// The order matters. colCount_ and rowCount_ are set before the tables are reset, since the resets
// read them. The fixed line counts come last: the view raises unless a fixed count stays below its
// line count, which is 5 here. The store's change callback repaints the whole grid when a batch
// ends.
void TKorGridCore::CreateGrid() {
  masks_.assign(MinColumnTable, TFmtInfo());
  colAttrs_.assign(MinColumnTable, ColumnAttr());
  colMap_.assign(MinColumnTable, 0);
  records_ = std::make_unique<TGridRecords>(this, 5, 5);
  records_->SetOnChange([this] { InvalidateAll(); });
  sortIndex_ = -1;
  colCount_ = rowCount_ = 5;
  view_.SetViewColCount(5);
  view_.SetViewRowCount(5);
  view_.SetViewDefaultRowHeight(20);
  rowAttrs_.assign(RowCapacityStep, RowAttr());
  rowMap_.assign(RowCapacityStep, 0);
  ResetColumnTable();
  ResetRowTable();
  UpdateCheckBoxGeometry();
  maskList_ = std::make_unique<TMaskListStrings>(*this);
  headerVert_ = std::make_unique<THeaderStrings>(*this, true);
  headerHorz_ = std::make_unique<THeaderStrings>(*this, false);
  editingAllowed_ = true;
  AutoExpand = false;
  NotFocusedHideSelected = true;
  direction_ = rdRow;
  SetFixedCols(1);
  SetFixedRows(1);
}

// Cell writes check updating_ to skip their repaint, editor mirroring, OnChange and re-sort.
void TKorGridCore::BeginUpdate() {
  updating_ = true;
  records_->BeginUpdate();
}

// updating_ is cleared only once the store's count is at most 1, that is, as the last open batch
// ends. Ending the store's batch then repaints everything through its change callback.
void TKorGridCore::EndUpdate() {
  if (records_->UpdateCount() <= 1) updating_ = false;
  records_->EndUpdate();
}

void TKorGridCore::SetRecordDirection(TRecordDirection direction) {
  direction_ = direction;
  // The texts stay in their records; the store only takes the new shape.
  SyncRecords();
  InvalidateAll();
}

// ---- Index checks -------------------------------------------------------------------------

void TKorGridCore::CheckCell(int col, int row) const {
  // Cells are checked against the live counts. Columns and rows are checked against their tables,
  // which can be larger: the column table has at least MinColumnTable entries.
  if (col < 0 || col >= colCount_) RaiseGridIndexError("column", col);
  if (row < 0 || row >= rowCount_) RaiseGridIndexError("row", row);
}

void TKorGridCore::CheckColumn(int col) const {
  if (col < 0 || col >= ColumnTableSize()) RaiseGridIndexError("column", col);
}

void TKorGridCore::CheckRow(int row) const {
  if (row < 0 || row >= RowCapacity()) RaiseGridIndexError("row", row);
}

// A writable attribute is handed out only after the index check.
TKorGridCore::ColumnAttr& TKorGridCore::ColAttr(int col) {
  CheckColumn(col);
  return colAttrs_[static_cast<std::size_t>(col)];
}

TKorGridCore::RowAttr& TKorGridCore::RowAttrRef(int row) {
  CheckRow(row);
  return rowAttrs_[static_cast<std::size_t>(row)];
}

const TKorGridCore::ColumnAttr& TKorGridCore::ColumnAttrOf(int col) const {
  CheckColumn(col);
  return colAttrs_[static_cast<std::size_t>(col)];
}

const TKorGridCore::RowAttr& TKorGridCore::RowAttrOf(int row) const {
  CheckRow(row);
  return rowAttrs_[static_cast<std::size_t>(row)];
}

// ---- Tables and maps -------------------------------------------------------------------------

void TKorGridCore::ResetColumnTable() {
  // Every column returns to identity: visual equals logical, it is shown, and it takes the view's
  // width. The view count goes back to colCount_, since hidden columns had lowered it.
  for (int c = 0; c < ColumnTableSize(); ++c) {
    ColumnAttr fresh;
    fresh.Visual = c;
    fresh.Width = view_.ViewColWidth(c);
    colAttrs_[static_cast<std::size_t>(c)] = fresh;
    colMap_[static_cast<std::size_t>(c)] = c;
  }
  allColsHidden_ = false;
  view_.SetViewColCount(colCount_);
}

// Rows return to identity the same way, without widths.
void TKorGridCore::ResetRowTable() {
  for (int r = 0; r < RowCapacity(); ++r) {
    RowAttr fresh;
    fresh.Visual = r;
    rowAttrs_[static_cast<std::size_t>(r)] = fresh;
    rowMap_[static_cast<std::size_t>(r)] = r;
  }
  allRowsHidden_ = false;
  view_.SetViewRowCount(rowCount_);
}

// The tables only grow. New entries carry on the visual numbering and the map from the entry
// before them: with 20 entries whose last visual is 19, entry 20 gets visual 20.
void TKorGridCore::GrowColumnTables(int count) {
  int size = ColumnTableSize();
  if (count <= size) return;
  colAttrs_.resize(static_cast<std::size_t>(count));
  colMap_.resize(static_cast<std::size_t>(count));
  for (int i = size; i < count; ++i) {
    ColumnAttr fresh;
    fresh.Visual = i > 0 ? colAttrs_[static_cast<std::size_t>(i - 1)].Visual + 1 : 0;
    fresh.Width = view_.ViewDefaultColWidth();
    colAttrs_[static_cast<std::size_t>(i)] = fresh;
    colMap_[static_cast<std::size_t>(i)] = i > 0 ? colMap_[static_cast<std::size_t>(i - 1)] + 1 : 0;
  }
}

// The capacity grows to rowCount_ + RowCapacityStep when the count passes it. It shrinks by one
// step only when the count falls more than a step below it, so inserting and deleting around one
// size does not resize each time.
void TKorGridCore::AdjustRowCapacity() {
  int capacity = RowCapacity();
  if (rowCount_ > capacity) {
    int grown = rowCount_ + RowCapacityStep;
    rowAttrs_.resize(static_cast<std::size_t>(grown));
    rowMap_.resize(static_cast<std::size_t>(grown));
    for (int i = capacity; i < grown; ++i) {
      RowAttr fresh;
      fresh.Visual = i > 0 ? rowAttrs_[static_cast<std::size_t>(i - 1)].Visual + 1 : 0;
      rowAttrs_[static_cast<std::size_t>(i)] = fresh;
      rowMap_[static_cast<std::size_t>(i)] = i > 0 ? rowMap_[static_cast<std::size_t>(i - 1)] + 1 : 0;
    }
  } else if (rowCount_ < capacity - RowCapacityStep) {
    int shrunk = capacity - RowCapacityStep;
    rowAttrs_.resize(static_cast<std::size_t>(shrunk));
    rowMap_.resize(static_cast<std::size_t>(shrunk));
  }
}

// The store takes the shape the counts give, and the row tables follow the row count.
void TKorGridCore::SyncRecords() {
  records_->SetSize(RecordCount(), FieldCount());
  AdjustRowCapacity();
}

// The map is rebuilt as the inverse of Visual for the scrollable columns only. When a hidden
// column shares its visual with the next column, the later column wins because the walk ascends,
// so the map never points at a hidden column there.
void TKorGridCore::RebuildColumnMap() {
  for (int c = fixedCols_; c < ColumnTableSize(); ++c) {
    int visual = colAttrs_[static_cast<std::size_t>(c)].Visual;
    if (visual >= 0 && visual < ColumnTableSize()) colMap_[static_cast<std::size_t>(visual)] = c;
  }
}

void TKorGridCore::RebuildRowMap() {
  for (int r = fixedRows_; r < RowCapacity(); ++r) {
    int visual = rowAttrs_[static_cast<std::size_t>(r)].Visual;
    if (visual >= 0 && visual < RowCapacity()) rowMap_[static_cast<std::size_t>(visual)] = r;
  }
}

// A visual position becomes a logical column, with the position checked against the table size.
int TKorGridCore::LogicalCol(int visual) const {
  if (visual < 0 || visual >= ColumnTableSize()) RaiseGridIndexError("displayed column", visual);
  return colMap_[static_cast<std::size_t>(visual)];
}

int TKorGridCore::LogicalRow(int visual) const {
  if (visual < 0 || visual >= RowCapacity()) RaiseGridIndexError("displayed row", visual);
  return rowMap_[static_cast<std::size_t>(visual)];
}

int TKorGridCore::VisualCol(int col) const { return ColumnAttrOf(col).Visual; }
int TKorGridCore::VisualRow(int row) const { return RowAttrOf(row).Visual; }

// Only the corners are mapped, so the logical rectangle can span hidden lines. CopyText and
// CutText skip those.
TGridRect TKorGridCore::GetLogicalSelection() const {
  TGridRect s = view_.ViewSelection();
  return {LogicalCol(s.Left), LogicalRow(s.Top), LogicalCol(s.Right), LogicalRow(s.Bottom)};
}

// A record is a column in rdCol and a row otherwise. Moving the view's current line also ends any
// block selection.
void TKorGridCore::FocusRecord(int record) {
  if (direction_ == rdCol)
    view_.SetViewCol(VisualCol(record));
  else
    view_.SetViewRow(VisualRow(record));
}

// ---- Counts ---------------------------------------------------------------------------------

void TKorGridCore::SetColCount(int n) {
  // The view may have lowered the fixed columns while they did not fit. `restore` puts them back
  // once the new count leaves room: fixedCols_ 1 with colCount_ 1, then SetColCount(3), gives the
  // view 1 fixed column again. The tables never drop below MinColumnTable.
  if (n < 0) RaiseGridIndexError("column count", n);
  bool restore = fixedCols_ >= colCount_ && fixedCols_ > 0 && fixedCols_ < n;
  GrowColumnTables(std::max(n, MinColumnTable));
  view_.SetViewColCount(n);
  colCount_ = n;
  SyncRecords();
  if (restore) view_.SetViewFixedCols(fixedCols_);
}

// Rows follow the column rule; the row tables are resized in SyncRecords.
void TKorGridCore::SetRowCount(int n) {
  if (n < 0) RaiseGridIndexError("row count", n);
  bool restore = fixedRows_ >= rowCount_ && fixedRows_ > 0 && fixedRows_ < n;
  view_.SetViewRowCount(n);
  rowCount_ = n;
  SyncRecords();
  if (restore) view_.SetViewFixedRows(fixedRows_);
}

// The view is set first, so its range check raises before fixedCols_ changes.
void TKorGridCore::SetFixedCols(int n) {
  view_.SetViewFixedCols(n);
  fixedCols_ = n;
}

void TKorGridCore::SetFixedRows(int n) {
  view_.SetViewFixedRows(n);
  fixedRows_ = n;
}

// While loading, the stored per-column widths are kept; otherwise every column takes the new
// default.
void TKorGridCore::SetDefaultColWidth(int width, bool loading) {
  view_.SetViewDefaultColWidth(width);
  UpdateCheckBoxGeometry();
  if (!loading)
    for (ColumnAttr& attr : colAttrs_) attr.Width = width;
}

void TKorGridCore::SetDefaultRowHeight(int height) {
  view_.SetViewDefaultRowHeight(height);
  UpdateCheckBoxGeometry();
}

// The check box is 70% of the smaller default side, centred in the cell. Width 64 and height 20
// give size 14, left 25, top 3, right 39, bottom 17 and a cross inset of 14 * 2 / 10 + 1 = 3.
void TKorGridCore::UpdateCheckBoxGeometry() {
  int width = view_.ViewDefaultColWidth();
  int height = view_.ViewDefaultRowHeight();
  int size = std::min(width, height) * 7 / 10;
  checkBox_.Left = (width - size) / 2;
  checkBox_.Top = (height - size) / 2;
  checkBox_.Right = size + checkBox_.Left;
  checkBox_.Bottom = size + checkBox_.Top;
  checkBox_.CrossInset = size * 2 / 10 + 1;
}

// ---- Records ----------------------------------------------------------------------------------

void TKorGridCore::InsertRecord(int index) {
  // In rdCol a record is a column. The new column copies the attributes at the index, so it
  // inherits width, colours and hidden state. The table is grown first and its last entry dropped,
  // so its size is unchanged. Later columns move one visual place only when the copy is shown. The
  // batch holds back cell side effects and repaints once at the end.
  TBatch batch(*this);
  records_->InsertRecord(index);
  if (direction_ == rdCol) {
    int old = colCount_;
    colCount_ = old + 1;
    GrowColumnTables(std::max(colCount_ + 1, MinColumnTable));
    view_.SetViewColCount(old + 1);
    ColumnAttr copy = colAttrs_[static_cast<std::size_t>(index)];
    colAttrs_.insert(colAttrs_.begin() + index, copy);
    colAttrs_.pop_back();
    if (!copy.Hidden)
      for (int c = index + 1; c < ColumnTableSize(); ++c) ++colAttrs_[static_cast<std::size_t>(c)].Visual;
    RebuildColumnMap();
  } else {
    int old = rowCount_;
    rowCount_ = old + 1;
    AdjustRowCapacity();
    view_.SetViewRowCount(old + 1);
    RowAttr copy = rowAttrs_[static_cast<std::size_t>(index)];
    rowAttrs_.insert(rowAttrs_.begin() + index, copy);
    rowAttrs_.pop_back();
    if (!copy.Hidden)
      for (int r = index + 1; r < RowCapacity(); ++r) ++rowAttrs_[static_cast<std::size_t>(r)].Visual;
    RebuildRowMap();
  }
}

// The editor is closed when its column goes. The erased attributes are replaced by a fresh entry
// at the end, one visual past the last one and of default width, so the table keeps its size.
// Later lines move one visual place back only when the deleted line was shown.
void TKorGridCore::DeleteRecord(int index) {
  TBatch batch(*this);
  records_->DeleteRecord(index);
  if (direction_ == rdCol) {
    if (index == CurrentCol()) view_.HideEditor();
    int old = colCount_;
    colCount_ = old - 1;
    view_.SetViewColCount(old - 1);
    bool hidden = colAttrs_[static_cast<std::size_t>(index)].Hidden;
    colAttrs_.erase(colAttrs_.begin() + index);
    ColumnAttr last;
    last.Visual = colAttrs_.back().Visual + 1;
    last.Width = view_.ViewDefaultColWidth();
    colAttrs_.push_back(last);
    if (!hidden)
      for (int c = index; c < ColumnTableSize(); ++c) --colAttrs_[static_cast<std::size_t>(c)].Visual;
    RebuildColumnMap();
  } else {
    int old = rowCount_;
    rowCount_ = old - 1;
    view_.SetViewRowCount(old - 1);
    AdjustRowCapacity();
    bool hidden = rowAttrs_[static_cast<std::size_t>(index)].Hidden;
    rowAttrs_.erase(rowAttrs_.begin() + index);
    RowAttr last;
    last.Visual = rowAttrs_.empty() ? 0 : rowAttrs_.back().Visual + 1;
    rowAttrs_.push_back(last);
    if (!hidden)
      for (int r = index; r < RowCapacity(); ++r) --rowAttrs_[static_cast<std::size_t>(r)].Visual;
    RebuildRowMap();
  }
}

// With shrink, only the fixed rows and one data row remain. All lines are shown again in identity
// order, and texts are cleared from record 0 but only in non-header fields.
void TKorGridCore::ClearAll(bool shrink) {
  TBatch batch(*this);
  if (shrink) SetRowCount(fixedRows_ + 1);
  ResetColumnTable();
  ResetRowTable();
  records_->Clear(true, false);
}

// The options speak of columns and rows, and the store of records and fields. In rdRow, records
// are rows, so cgFixedRows decides about the header records. Colour resets touch scrollable lines
// only and clear the Set flags too, so CellColor falls back to the grid colour.
void TKorGridCore::ClearGrid(TClearGridOptions options) {
  const bool fixedCols = options & cgFixedCols, fixedRows = options & cgFixedRows;
  const bool resetColumns = options & cgResetColumns, resetRows = options & cgResetRows;
  const bool resetColors = options & cgResetColors;
  TBatch batch(*this);
  if (direction_ == rdRow)
    records_->Clear(fixedRows, fixedCols);
  else
    records_->Clear(fixedCols, fixedRows);
  if (resetColumns) ResetColumnTable();
  if (resetRows) ResetRowTable();
  if (resetColors) {
    for (int c = fixedCols_; c < ColumnTableSize(); ++c) {
      ColumnAttr& a = colAttrs_[static_cast<std::size_t>(c)];
      a.FontColor = view_.GridFontColor();
      a.Background = view_.ViewGridColor();
      a.FontColorSet = a.BackgroundSet = false;
    }
    for (int r = fixedRows_; r < RowCapacity(); ++r) {
      RowAttr& a = rowAttrs_[static_cast<std::size_t>(r)];
      a.FontColor = view_.GridFontColor();
      a.Background = view_.ViewGridColor();
      a.FontColorSet = a.BackgroundSet = false;
    }
  }
}

// The loops cover the counted lines, not the whole tables. Editable flags are set directly without
// a repaint, while visibility and colours go through their setters. Inside the batch, SetCell
// skips its OnChange and re-sort.
void TKorGridCore::ResetGrid(TResetGridOptions options) {
  const bool includeFixed = options & rgIncludeFixed, clearCells = options & rgClearCells;
  const bool makeEditable = options & rgMakeEditable, makeVisible = options & rgMakeVisible;
  const bool resetFontColors = options & rgResetFontColors, resetBackgrounds = options & rgResetBackgrounds;
  TBatch batch(*this);
  if (clearCells)
    for (int c = includeFixed ? 0 : fixedCols_; c < colCount_; ++c)
      for (int r = includeFixed ? 0 : fixedRows_; r < rowCount_; ++r) SetCell(c, r, std::string());
  for (int c = fixedCols_; c < colCount_; ++c) {
    if (makeEditable) colAttrs_[static_cast<std::size_t>(c)].Editable = true;
    if (makeVisible) SetColumnVisible(c, true);
    if (resetFontColors) SetColumnFontColor(c, view_.GridFontColor());
    if (resetBackgrounds) SetColumnColor(c, view_.ViewGridColor());
  }
  for (int r = fixedRows_; r < rowCount_; ++r) {
    if (makeEditable) rowAttrs_[static_cast<std::size_t>(r)].Editable = true;
    if (makeVisible) SetRowVisible(r, true);
    if (resetFontColors) SetRowFontColor(r, view_.GridFontColor());
    if (resetBackgrounds) SetRowColor(r, view_.ViewGridColor());
  }
}

// ---- Cells ---------------------------------------------------------------------------------------

std::string TKorGridCore::GetCell(int col, int row) const {
  // The cell is checked and then turned into a record and a field, so the same call serves both
  // directions.
  CheckCell(col, row);
  return records_->Get(RecordIndex(col, row), FieldIndex(col, row));
}

void TKorGridCore::StoreCellText(int col, int row, std::string text) {
  CheckCell(col, row);
  records_->Put(RecordIndex(col, row), FieldIndex(col, row), std::move(text));
}

// Outside a batch, the store write is followed in turn by a repaint, the text mirrored into an
// open editor on this cell, OnChange, and a re-sort when the field is the sort field. Inside a
// batch none of these run, so batch callers such as CutText and PasteText raise OnChange
// themselves.
void TKorGridCore::SetCell(int col, int row, const std::string& text) {
  StoreCellText(col, row, text);
  if (updating_) return;
  InvalidateLogicalCell(col, row);
  if (view_.EditorShown() && CurrentCol() == col && CurrentRow() == row) view_.SetEditorText(text);
  if (OnChange) OnChange(col, row);
  if (sortIndex_ >= 0 && FieldIndex(col, row) == sortIndex_) ResortRecord(RecordIndex(col, row));
}

// Cells outside the tables are not repainted, rather than raising.
void TKorGridCore::InvalidateLogicalCell(int col, int row) {
  if (col < ColumnTableSize() && row < RowCapacity()) view_.InvalidateViewCell(VisualCol(col), VisualRow(row));
}

// For the current cell, an open editor's text wins over the stored one, so the value includes
// typing not yet stored. Edit cells are unformatted by their mask. Choice cells with codes give
// the code at the text's 1-based index: texts Yes,No with codes 1,0 turn "No" into "0", and an
// unknown text into "".
std::string TKorGridCore::GetCellValue(int col, int row) const {
  std::string text = view_.EditorShown() && CurrentCol() == col && CurrentRow() == row ? view_.EditorText()
                                                                                        : GetCell(col, row);
  const TFmtInfo& mask = FieldMask(FieldIndex(col, row));
  if (mask.CellKind == ckEdit || mask.CellKind == ckRightEdit)
    return UnformatDisplayText(static_cast<TMaskKind>(mask.FormatKind), mask.Format, text);
  if (mask.CellKind == ckChoice && mask.HasCodes) {
    int index = kor::IndexOfText(text, mask.ChoiceTexts);
    return index > 0 && index <= static_cast<int>(mask.ChoiceCodes.size())
               ? mask.ChoiceCodes[static_cast<std::size_t>(index - 1)]
               : std::string();
  }
  return text;
}

// The reverse of GetCellValue: a code becomes its choice text, and an unknown code is stored as
// given.
void TKorGridCore::SetCellValue(int col, int row, const std::string& value) {
  CheckCell(col, row);
  const TFmtInfo& mask = FieldMask(FieldIndex(col, row));
  std::string text = value;
  if (mask.CellKind == ckEdit || mask.CellKind == ckRightEdit) {
    text = FormatValue(static_cast<TMaskKind>(mask.FormatKind), mask.Format, value);
  } else if (mask.CellKind == ckChoice && mask.HasCodes) {
    int index = kor::IndexOfText(value, mask.ChoiceCodes);
    if (index > 0 && index <= static_cast<int>(mask.ChoiceTexts.size()))
      text = mask.ChoiceTexts[static_cast<std::size_t>(index - 1)];
  }
  SetCell(col, row, text);
}

// The number is written with the field's decimals and then formatted by the mask in SetCellValue.
void TKorGridCore::SetCellNumber(int col, int row, double value) {
  CheckCell(col, row);
  SetCellValue(col, row, kor::FormatDecimal(FieldMask(FieldIndex(col, row)).Decimals, value));
}

// A check cell's value is "1" or "0".
void TKorGridCore::SetCellCheck(int col, int row, bool checked) { SetCellValue(col, row, checked ? "1" : "0"); }

// In rdCol a record is a column and a field a row; otherwise the other way round.
void TKorGridCore::CellOfField(int record, int field, int& col, int& row) const {
  col = direction_ == rdCol ? record : field;
  row = direction_ == rdCol ? field : record;
}

std::string TKorGridCore::GetFieldValue(int record, int field) const {
  int col, row;
  CellOfField(record, field, col, row);
  return GetCellValue(col, row);
}

void TKorGridCore::SetFieldValue(int record, int field, const std::string& value) {
  int col, row;
  CellOfField(record, field, col, row);
  SetCellValue(col, row, value);
}

// Only scrollable columns count, and the stored texts are tested, not the values.
bool TKorGridCore::IsRowEmpty(int row) const {
  for (int c = fixedCols_; c < colCount_; ++c)
    if (!GetCell(c, row).empty()) return false;
  return true;
}

// The field and record ranges are inclusive and tested by value, so an open editor's text counts
// for the current cell.
bool TKorGridCore::IsRangeEmpty(int firstField, int lastField, int firstRecord, int lastRecord) const {
  for (int f = firstField; f <= lastField; ++f)
    for (int r = firstRecord; r <= lastRecord; ++r)
      if (!GetFieldValue(r, f).empty()) return false;
  return true;
}

// The text is split at the separator from startCol on, until the columns or the text run out.
// "1;2" from column 1 sets column 1 to "1" and column 2 to "2". A trailing separator starts no
// further cell.
void TKorGridCore::SetRowText(int startCol, int row, std::string_view text, char separator) {
  std::size_t pos = 0;
  for (int col = startCol; col < colCount_ && pos < text.size(); ++col) {
    std::size_t next = text.find(separator, pos);
    if (next == std::string_view::npos) next = text.size();
    SetCellValue(col, row, std::string(text.substr(pos, next - pos)));
    pos = next + 1;
  }
}

// Every column is included, fixed ones too, as values joined by the separator. A non-negative
// maxLength cuts the result to that many bytes.
std::string TKorGridCore::GetRowText(int row, char separator, int maxLength) const {
  std::string text;
  for (int c = 0; c < colCount_; ++c) {
    if (c > 0) text += separator;
    text += GetCellValue(c, row);
  }
  if (maxLength >= 0 && static_cast<int>(text.size()) > maxLength) text.resize(static_cast<std::size_t>(maxLength));
  return text;
}

// ---- Column and row attributes ---------------------------------------------------------------------

void TKorGridCore::SetColumnWidth(int col, int width) {
  // The width is always stored. It reaches the view only when the column is shown and its visual
  // place lies inside the view's count.
  ColumnAttr& a = ColAttr(col);
  a.Width = width;
  if (!a.Hidden && a.Visual < view_.ViewColCount()) view_.SetViewColWidth(a.Visual, width);
}

int TKorGridCore::GetColumnWidth(int col) const { return ColumnAttrOf(col).Width; }

// Only counted columns that are shown are added up.
int TKorGridCore::GetTotalColumnsWidth() const {
  int total = 0;
  for (int c = 0; c < colCount_; ++c)
    if (!colAttrs_[static_cast<std::size_t>(c)].Hidden) total += colAttrs_[static_cast<std::size_t>(c)].Width;
  return total;
}

int TKorGridCore::GetVisibleColumnCount() const {
  int count = 0;
  for (int c = 0; c < colCount_; ++c)
    if (!colAttrs_[static_cast<std::size_t>(c)].Hidden) ++count;
  return count;
}

bool TKorGridCore::IsColumnVisible(int col) const { return !ColumnAttrOf(col).Hidden; }
bool TKorGridCore::IsRowVisible(int row) const { return !RowAttrOf(row).Hidden; }

namespace {

// Showing or hiding one logical column or row: the same walk over either
// axis; only columns carry widths to the view.
template <class Attr, class Count, class SetCount, class SetWidth>
void ShowOrHideLine(std::vector<Attr>& attrs, std::vector<int>& map, bool& allHidden, int line, bool visible,
                    int fixed, int count, Count viewCount, SetCount setViewCount, SetWidth setWidth) {
  // Asking for the state a line already has returns early, so the view count cannot drift. Showing
  // raises the view count unless every line was hidden: the view had kept one line then, so only
  // the flag clears. Hiding the last shown line sets the flag and leaves the view at one line. In
  // both cases the visual places, widths and map are renumbered. Hiding column 2 of 0 to 3, with 0
  // fixed, gives column 3 visual 2 and map[2] = 3. Showing it again gives column 2 visual 2 and
  // column 3 visual 3.
  Attr& attr = attrs[static_cast<std::size_t>(line)];
  if (attr.Hidden == !visible) return;
  attr.Hidden = !visible;
  int size = static_cast<int>(map.size());
  if (visible) {
    if (allHidden)
      allHidden = false;
    else
      setViewCount(viewCount() + 1);
    for (int i = fixed; i < count; ++i) {
      Attr& a = attrs[static_cast<std::size_t>(i)];
      if (i > line) ++a.Visual;
      if (a.Visual < viewCount()) setWidth(a.Visual, i);
      if (a.Visual < size) map[static_cast<std::size_t>(a.Visual)] = i;
    }
  } else {
    if (viewCount() == 1)
      allHidden = true;
    else
      setViewCount(viewCount() - 1);
    for (int i = line + 1; i < count; ++i) {
      Attr& a = attrs[static_cast<std::size_t>(i)];
      --a.Visual;
      if (a.Visual < viewCount() && !a.Hidden) setWidth(a.Visual, i);
      if (a.Visual >= 0 && a.Visual < size) map[static_cast<std::size_t>(a.Visual)] = i;
    }
  }
}

}  // namespace

// After the view count changes, the fixed columns are set again whenever they fit, since changing
// the count can lower them in the view.
void TKorGridCore::SetColumnVisible(int col, bool visible) {
  CheckColumn(col);
  ShowOrHideLine(
      colAttrs_, colMap_, allColsHidden_, col, visible, fixedCols_, colCount_, [this] { return view_.ViewColCount(); },
      [this](int n) { view_.SetViewColCount(n); },
      [this](int visual, int i) { view_.SetViewColWidth(visual, colAttrs_[static_cast<std::size_t>(i)].Width); });
  InvalidateAll();
  if (view_.ViewColCount() > 1 && fixedCols_ > 0 && fixedCols_ < view_.ViewColCount())
    view_.SetViewFixedCols(fixedCols_);
}

// Rows are shown or hidden like columns, but no widths reach the view.
void TKorGridCore::SetRowVisible(int row, bool visible) {
  CheckRow(row);
  ShowOrHideLine(
      rowAttrs_, rowMap_, allRowsHidden_, row, visible, fixedRows_, rowCount_, [this] { return view_.ViewRowCount(); },
      [this](int n) { view_.SetViewRowCount(n); }, [](int, int) {});
  InvalidateAll();
  if (view_.ViewRowCount() > 1 && fixedRows_ > 0 && fixedRows_ < view_.ViewRowCount())
    view_.SetViewFixedRows(fixedRows_);
}

void TKorGridCore::SetColumnEditable(int col, bool editable) { ColAttr(col).Editable = editable; }
void TKorGridCore::SetRowEditable(int row, bool editable) { RowAttrRef(row).Editable = editable; }

// FontColorSet records that the colour differs from the grid's default, and a repaint follows only
// when the value changed.
void TKorGridCore::SetColumnFontColor(int col, TGridColor color) {
  ColumnAttr& a = ColAttr(col);
  a.FontColorSet = color != view_.GridFontColor();
  bool changed = a.FontColor != color;
  a.FontColor = color;
  if (changed) InvalidateAll();
}

void TKorGridCore::SetColumnColor(int col, TGridColor color) {
  ColumnAttr& a = ColAttr(col);
  a.BackgroundSet = color != view_.ViewGridColor();
  bool changed = a.Background != color;
  a.Background = color;
  if (changed) InvalidateAll();
}

// A row's background repaints just that row, and only outside a batch.
void TKorGridCore::SetRowColor(int row, TGridColor color) {
  RowAttr& a = RowAttrRef(row);
  if (a.Background == color) return;
  a.Background = color;
  a.BackgroundSet = color != view_.ViewGridColor();
  if (!updating_) view_.InvalidateViewRow(a.Visual);
}

void TKorGridCore::SetRowFontColor(int row, TGridColor color) {
  RowAttr& a = RowAttrRef(row);
  a.FontColor = color;
  a.FontColorSet = color != view_.GridFontColor();
  InvalidateAll();
}

// A row's own background wins over the column's, which wins over the grid colour.
TGridColor TKorGridCore::CellColor(int col, int row) const {
  const RowAttr& r = RowAttrOf(row);
  if (r.BackgroundSet) return r.Background;
  const ColumnAttr& c = ColumnAttrOf(col);
  if (c.BackgroundSet) return c.Background;
  return view_.ViewGridColor();
}

// In rdRow the column is a field, read across records with at least 3 characters. In rdCol the
// column is one record. The width is the larger of a character estimate and the measured width: 10
// characters at 9 points give 10 * 9 * 10 / 12 = 75.
void TKorGridCore::AutoSizeColumn(int col) {
  CheckCell(col, 0);
  int longest = direction_ == rdRow ? std::max(records_->MaxTextLengthOfField(col), 3)
                                    : records_->MaxTextLengthOfRecord(col);
  std::vector<std::string> texts;
  for (int r = 0; r < rowCount_; ++r) texts.push_back(GetCell(col, r));
  SetColumnWidth(col, std::max(longest * view_.FontSizePoints() * 10 / 12, ColumnWidthFor(texts, false)));
}

// The widest text in pixels, plus the cell margins, plus the drop button for a choice column.
int TKorGridCore::ColumnWidthFor(const std::vector<std::string>& texts, bool choice) const {
  int widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, view_.TextWidthPixels(text));
  return widest + kCellTextMargins + (choice ? kCellDropButtonWidth : 0);
}

// One "X" width and `extra` are added to the widest text. The width is set only when it changes,
// which saves a view update.
void TKorGridCore::FitColumnToText(int col, int extra) {
  int widest = 0;
  for (int r = 0; r < rowCount_; ++r) widest = std::max(widest, view_.TextWidthPixels(GetCell(col, r)));
  int width = widest + view_.TextWidthPixels("X") + extra;
  if (width != GetColumnWidth(col)) SetColumnWidth(col, width);
}

// 2 for a right-aligned edit field, else 0. The column number is used as the field index.
int TKorGridCore::ColumnAlignment(int col) const { return FieldMask(col).CellKind == ckRightEdit ? 2 : 0; }

// ---- Sorting and adapters ------------------------------------------------------------------------------

void TKorGridCore::SetSortIndex(int field) {
  // -1 ends sorting, and the bound lets field 0 through even with no fields. The store is set
  // first, so a raise leaves sortIndex_ and the store agreeing.
  if (field < -1 || field >= std::max(FieldCount(), 1)) RaiseGridIndexError("sort field", field);
  records_->SetSortField(field);
  sortIndex_ = field;
}

// The index a record has after another moved from `from` to `to`. From 2 to 5: 2 becomes 5, 4
// becomes 3, 6 stays. From 5 to 2: 3 becomes 4.
int TKorGridCore::RecordAfterMove(int index, int from, int to) {
  if (index == from) return to;
  if (from < to && index > from && index <= to) return index - 1;
  if (to < from && index >= to && index < from) return index + 1;
  return index;
}

// SetCell calls this when a sort key changed. OnRecordMoved hears of the move before the current
// cell is moved after its record.
void TKorGridCore::ResortRecord(int record) {
  const int current = CurrentRecord();
  int final = records_->Resort(record);
  if (final != record && OnRecordMoved) OnRecordMoved(record, final);
  // The current cell stays on its record: the one re-sorted, or one that
  // made room for it.
  const int moved = RecordAfterMove(current, record, final);
  if (moved != current && moved < RecordCount()) FocusRecord(moved);
}

// The permutation is taken before the sort so OnSorted can be told it. Since it is a permutation,
// a sorted order means nothing moved, and no event fires.
void TKorGridCore::Sort() {
  std::vector<int> order = records_->SortOrder();
  records_->Sort();
  if (OnSorted && !std::is_sorted(order.begin(), order.end())) OnSorted(order);
}

// The record's new index is its place in the order: with [0,2,3,1], record 1 is now at 3.
int TKorGridCore::SortAfterClipboard(int record) {
  if (records_->SortField() < 0 || records_->SortField() >= records_->FieldCount()) return record;
  // A sort of its own keeps what the user sees still: records of equal keys
  // (the empty ones among them) stay where they are.
  std::vector<int> order = records_->SortOrder(TGridRecords::TEqualKeys::Kept);
  if (std::is_sorted(order.begin(), order.end())) return record;
  records_->Reorder(order);
  if (OnSorted) OnSorted(order);
  const auto at = std::find(order.begin(), order.end(), record);
  return at == order.end() ? record : static_cast<int>(at - order.begin());
}

// Here `to` is the final index. Moving down, it is turned into the store's insertion point to + 1:
// 1 to 3 calls the store with (1, 4), which lands at 3. The batch ends, and repaints, before
// OnRecordMoved runs.
void TKorGridCore::MoveRecord(int from, int to) {
  if (to < 0 || to >= RecordCount()) kor::RaiseListIndexError(to);
  if (from == to) return;
  {
    TBatch batch(*this);
    records_->MoveRecord(from, from < to ? to + 1 : to);
  }
  if (OnRecordMoved) OnRecordMoved(from, to);
}

// An identity order does nothing. Otherwise the store's checks apply, and OnSorted runs after the
// batch ends.
void TKorGridCore::ReorderRecords(const std::vector<int>& order) {
  if (std::is_sorted(order.begin(), order.end())) return;
  {
    TBatch batch(*this);
    records_->Reorder(order);
  }
  if (OnSorted) OnSorted(order);
}

// Without a fixed column there is no vertical header to write, and a null list is ignored. The
// lines go down column 0 and add rows as needed.
void TKorGridCore::SetHeaderVert(const std::vector<std::string>* lines) {
  if (lines == nullptr || fixedCols_ <= 0) return;
  headerVert_->Assign(*lines);
  InvalidateAll();
}

// The horizontal header needs a fixed row; its lines go across row 0 and add columns as needed.
void TKorGridCore::SetHeaderHorz(const std::vector<std::string>* lines) {
  if (lines == nullptr || fixedRows_ <= 0) return;
  headerHorz_->Assign(*lines);
  InvalidateAll();
}

// The fields are made enough for the lines first, so every mask has a field: columns in rdRow,
// rows otherwise. The masks are then written and parsed one by one.
void TKorGridCore::SetMaskList(const std::vector<std::string>& lines) {
  int count = static_cast<int>(lines.size());
  if (count >= FieldCount()) {
    if (direction_ == rdRow)
      SetColCount(count);
    else
      SetRowCount(count);
  }
  maskList_->Assign(lines);
}

// ---- Field masks ----------------------------------------------------------------------------------------

const TFmtInfo& TKorGridCore::FieldMask(int field) const {
  // A negative field raises. A field past the table reads as a shared empty mask of no kind, so
  // callers always get a mask.
  static const TFmtInfo none;
  if (field < 0) RaiseGridIndexError("field", field);
  return field < static_cast<int>(masks_.size()) ? masks_[static_cast<std::size_t>(field)] : none;
}

void TKorGridCore::SetFieldMaskText(int field, const std::string& mask) {
  // Fields up to max(FieldCount, MinColumnTable) - 1 are allowed, and the mask table grows to hold
  // them.
  if (field < 0 || field >= std::max(FieldCount(), MinColumnTable)) RaiseGridIndexError("mask", field);
  if (field >= static_cast<int>(masks_.size())) masks_.resize(static_cast<std::size_t>(field) + 1);
  masks_[static_cast<std::size_t>(field)].Mask = mask;
  ParseColumnMask(field);
}

// The old kind and format are copied now because info is replaced by the parsed mask further down.
void TKorGridCore::ParseColumnMask(int field) {
  if (field < 0 || field >= static_cast<int>(masks_.size())) RaiseGridIndexError("mask", field);
  TBatch batch(*this);
  TFmtInfo& info = masks_[static_cast<std::size_t>(field)];
  const unsigned char oldKind = info.CellKind;
  const unsigned char oldFormatKind = info.FormatKind;
  const std::string oldFormat = info.Format;

  TFmtInfo parsed;
  parsed.Mask = kor::TrimSpaces(info.Mask);
  parsed.Editable = info.Editable;
  const std::string& mask = parsed.Mask;
  bool choice = false;
  // The first letter picks the kind: C is a choice list read from the second ';' part, with a '['
  // meaning items carry codes. E is an edit, ER one aligned right, with the length in the second
  // part and the format in the third. X is a check box. A mask ending ";R" is read-only. An empty
  // mask keeps its Editable flag.
  if (!mask.empty()) {
    parsed.Editable = !kor::TextEndsWith(mask, ";R");
    switch (mask[0]) {
      case 'C': {
        parsed.CellKind = ckChoice;
        parsed.FormatKind = fkChoice;
        parsed.Format = kor::GetFieldByChar(mask, 2, ';');
        parsed.HasCodes = parsed.Format.find('[') != std::string::npos;
        for (const std::string& item : SplitChoiceText(parsed.Format)) {
          parsed.ChoiceTexts.push_back(ChoiceItemText(item));
          if (parsed.HasCodes) parsed.ChoiceCodes.push_back(ChoiceItemCode(item));
        }
        choice = true;
        break;
      }
      case 'E': {
        parsed.CellKind = mask.size() > 1 && mask[1] == 'R' ? ckRightEdit : ckEdit;
        parsed.Format = kor::GetFieldByChar(mask, 3, ';');
        // The whole length is kept: a length above 255 must not wrap around.
        parsed.MaxLength = std::max(kor::TextToInt(kor::GetFieldByChar(mask, 2, ';')), 0);
        TMaskInfo analysed = AnalyzeMask(parsed.Format);
        parsed.FormatKind = analysed.kind;
        parsed.Decimals = analysed.decimals;
        parsed.SignAllowed = analysed.sign;
        // A format of fixed length sets the length, whatever the mask's length part said.
        if (analysed.fixedLength > 0) parsed.MaxLength = analysed.fixedLength;
        break;
      }
      case 'X':
        parsed.CellKind = ckCheck;
        parsed.FormatKind = fkCheck;
        break;
      default:
        break;
    }
  }
  info = std::move(parsed);
  if (choice) ChoiceMaskParsed();

  // A field that had a kind and becomes an edit has its texts rewritten in the new form. Each text
  // is unformatted with the old format and written back as a number or a literal. Other kinds keep
  // their texts. The batch holds back OnChange and re-sorts during the rewrite.
  const TFmtInfo& now = masks_[static_cast<std::size_t>(field)];
  if (oldKind != ckNone && (now.CellKind == ckEdit || now.CellKind == ckRightEdit) && field < FieldCount()) {
    for (int record = FirstRecord(); record < RecordCount(); ++record) {
      int col, row;
      CellOfField(record, field, col, row);
      std::string value = UnformatDisplayText(static_cast<TMaskKind>(oldFormatKind), oldFormat, GetCell(col, row));
      if (IsNumericFormatKind(now.FormatKind)) {
        value = kor::TrimSpaces(value);
        if (!value.empty()) SetCellNumber(col, row, kor::TextToFloat(value));
      } else if (now.FormatKind == mkLiteral) {
        SetCellValue(col, row, value);
      }
    }
  }
}

// The field's mask, the column and the row must all allow editing.
bool TKorGridCore::IsCellEditable(int col, int row) const {
  return FieldMask(FieldIndex(col, row)).Editable && ColumnAttrOf(col).Editable && RowAttrOf(row).Editable;
}

// The current cell must lie inside the counts, be editable while editing is allowed, and be an
// edit field; choice and check cells open no editor.
bool TKorGridCore::CurrentCellOpensEditor() const {
  int col = CurrentCol(), row = CurrentRow();
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) return false;
  unsigned char kind = FieldMask(FieldIndex(col, row)).CellKind;
  return IsCellEditable(col, row) && editingAllowed_ && (kind == ckEdit || kind == ckRightEdit);
}

// The search wraps around and starts after the current item, comparing first letters in
// Windows-1252 upper case. The result is 0-based. Apple, Banana, Avocado from Apple finds Avocado
// (2), and from Avocado wraps to Apple (0). An empty list runs no loop and gives -1.
int TKorGridCore::FindChoiceByFirstLetter(const std::vector<std::string>& texts, const std::string& current,
                                          char letter) {
  int count = static_cast<int>(texts.size());
  int start = kor::IndexOfText(current, texts);  // 1-based, 0 when absent: the search starts after it
  unsigned char wanted = kor::UpperCase1252(static_cast<unsigned char>(letter));
  for (int n = 0; n < count; ++n) {
    int i = (start + n) % count;
    const std::string& text = texts[static_cast<std::size_t>(i)];
    if (!text.empty() && kor::UpperCase1252(static_cast<unsigned char>(text[0])) == wanted) return i;
  }
  return -1;
}

// The view's width at each index is copied into the column of the same index.
void TKorGridCore::StoreViewColumnWidths() {
  for (int c = 0; c < ColumnTableSize(); ++c) colAttrs_[static_cast<std::size_t>(c)].Width = view_.ViewColWidth(c);
}

// The grid grows by one record only when the cell is on the last record line, and OnExpand
// follows.
void TKorGridCore::ExpandAt(int col, int row) {
  if (direction_ == rdCol) {
    if (col != colCount_ - 1) return;
    SetColCount(colCount_ + 1);
  } else {
    if (row != rowCount_ - 1) return;
    SetRowCount(rowCount_ + 1);
  }
  if (OnExpand) OnExpand();
}

// The current cell and its mask's rules, gathered for AcceptTypedChar.
TEditSnapshot TKorGridCore::SnapshotOfCurrent() const {
  TEditSnapshot s;
  s.Col = CurrentCol();
  s.Row = CurrentRow();
  s.Field = CurrentField();
  s.Record = CurrentRecord();
  const TFmtInfo& mask = FieldMask(s.Field);
  s.FormatKind = mask.FormatKind;
  s.MaxLength = mask.MaxLength;
  s.Format = mask.Format;
  s.Decimals = mask.Decimals;
  s.SignAllowed = mask.SignAllowed;
  return s;
}

// `text` already holds the typed character before the caret, and `pos` is the caret after it,
// counted from 0. CharAllowedByMask may change the typed character, for example '.' to ','. False
// refuses the key.
bool TKorGridCore::AcceptTypedChar(const TEditSnapshot& s, char c, int& pos, std::string& text,
                                   bool* commaTypedAsPoint) {
  const int m = s.MaxLength;
  const int length = static_cast<int>(text.size());
  if (m != 0 && length > m) return false;
  char typed = c;
  bool allowed = CharAllowedByMask(s.Format, typed) || (c == '-' && s.SignAllowed);
  if (!allowed) return false;

  if (IsNumericFormatKind(s.FormatKind)) {
    // In a number field a '-' is taken only as the first character, and only where the sign is
    // allowed.
    if (c == '-' && !(s.SignAllowed && pos == 1)) return false;
    const int decimals = TypedDecimals(s.Format);
    if (decimals == 0 && typed == ',') return false;
    bool asPoint = commaTypedAsPoint && *commaTypedAsPoint;
    if (decimals > 0) {
      // A comma typed as '.' is written as ',' into the text, where the typed character stands.
      if (typed == ',' && pos >= 1 && pos <= length) text[static_cast<std::size_t>(pos - 1)] = ',';
      std::size_t comma = text.find(',');
      if (comma != std::string::npos) {
        if (typed == ',') {
          // A second comma is refused, and so is a comma in a field already at its length. asPoint
          // records that the comma came from a '.'.
          if (std::count(text.begin(), text.end(), ',') > 1) return false;
          if (m != 0 && length == m) return false;
          asPoint = c == '.';
        } else {
          int after = 0;
          for (std::size_t i = comma + 1; i < text.size(); ++i)
            if (IsDigitChar(text[i])) ++after;
          // "," is the decimal comma: a third decimal is refused. Only a
          // "." shows by a third digit that it grouped the thousands.
          if (after > decimals && !(asPoint && CommaWasThousands(s.Format, text, pos))) return false;
        }
      }
      // When no comma is left, no '.' can still be waiting to become a thousands point.
      if (text.find(',') == std::string::npos) asPoint = false;
    }
    if (commaTypedAsPoint) *commaTypedAsPoint = asPoint;
    // For amounts the thousands separators are taken out and put back in, and the caret moves by
    // the change in length so it stays after the typed digit.
    if (s.FormatKind == mkAmount) {
      int before = static_cast<int>(text.size());
      text = RemoveThousandSeparators(text);
      InsertThousandSeparators(text);
      pos += static_cast<int>(text.size()) - before;
    }
    return m == 0 || static_cast<int>(text.size()) <= m;
  }

  if (s.FormatKind == mkLiteral) {
    const std::string& f = s.Format;
    bool placeholders = f.find('#') != std::string::npos ||
                        (!f.empty() && (f[0] == 'D' || f[0] == 'M' || f[0] == 'Y'));
    // A literal mask without digit places or date letters takes any allowed character as typed.
    if (!placeholders) return true;
    // Typing inside the text, or at or past the length, rebuilds the whole entry. The characters
    // the mask allows are formatted again, and the key is refused when the result would exceed the
    // length.
    if (pos < length || (m != 0 && pos >= m)) {
      std::string kept;
      for (char ch : text) {
        char probe = ch;
        if (CharAllowedByMask(f, probe)) kept += probe;
      }
      std::string result = FormatValue(mkLiteral, f, kept);
      if (m != 0 && static_cast<int>(result.size()) > m) return false;
      text = result;
      return true;
    }
    std::size_t close = f.find('}');
    // o skips a leading "{...}" set, so positions count within the format that follows it.
    int o = close == std::string::npos ? 0 : static_cast<int>(close) + 1;
    // Format characters by 1-based position.
    auto formatChar = [&](int position) -> int {
      return position >= 1 && position <= static_cast<int>(f.size()) ? static_cast<unsigned char>(f[static_cast<std::size_t>(position - 1)]) : -1;
    };
    // When the next format character is a literal it is put in after the typed one: "1" then "2"
    // in "##.##.####" becomes "12." with the caret at 3.
    int next = formatChar(pos + o + 1);
    if (next >= 0 && IsLiteralMaskChar(static_cast<char>(next))) {
      text.insert(static_cast<std::size_t>(pos), 1, static_cast<char>(next));
      ++pos;
      return true;
    }
    // When a digit lands on a literal's place, the literal goes in before it: "12" then "3"
    // becomes "12.3" with the caret at 4.
    int here = formatChar(pos + o);
    if (here >= 0 && IsLiteralMaskChar(static_cast<char>(here)) && IsDigitChar(c) && pos >= 1) {
      text.insert(static_cast<std::size_t>(pos - 1), 1, static_cast<char>(here));
      ++pos;
    }
    return true;
  }
  return true;
}

// Backspace without a selection deletes the character before the caret, and any other deletion the
// one at it. The caret returned is clamped to the text. Backspace at 2 in "123" gives "13" with
// the caret at 2 - 1 + 0 = 1. Delete at 1 gives "13" with the caret staying at 1.
int TKorGridCore::DeleteFormattedText(std::string& text, int selStart, int selLength, bool backspace) {
  int offset = backspace && selLength == 0 ? 0 : 1;
  int oldLength = static_cast<int>(text.size());
  if (selLength > 0) {
    if (selStart >= 0 && selStart < oldLength)
      text.erase(static_cast<std::size_t>(selStart), static_cast<std::size_t>(selLength));
  } else {
    int at = selStart + offset;  // 1-based
    if (at >= 1 && at <= oldLength) text.erase(static_cast<std::size_t>(at - 1), 1);
  }
  // Thousands separators are set again after every deletion, and the caret moves by the change in
  // length.
  text = RemoveThousandSeparators(text);
  InsertThousandSeparators(text);
  int caret = selStart + (static_cast<int>(text.size()) - oldLength) + offset + selLength;
  return std::clamp(caret, 0, static_cast<int>(text.size()));
}

// The calculator runs only with CalculatorHook set and a key CalculatorKeyOp turns into an
// operator. It starts from the cell's value, an editor's text included. The result is written with
// the field's decimals when the hook accepts it, and the key is consumed either way.
void TKorGridCore::CalculatorKey(int& key, unsigned char shift, int screenX, int screenY) {
  std::string op;
  if (!CalculatorHook || !CalculatorKeyOp(key, shift, op)) return;
  int col = CurrentCol(), row = CurrentRow();
  double value = kor::TextToFloat(GetCellValue(col, row));
  if (CalculatorHook(value, op, screenX, screenY))
    SetCellValue(col, row, kor::FormatDecimal(FieldMask(FieldIndex(col, row)).Decimals, value));
  key = 0;
  if (OnEditCell) OnEditCell(col, row);
}

// ---- Clipboard text -------------------------------------------------------------------------------------

std::string TKorGridCore::CopyText() const {
  // TAB separates cells and CR separates rows, and hidden rows and columns are skipped. The cells
  // give values, so choice codes and unformatted numbers are copied.
  TGridRect area = GetLogicalSelection();
  std::string text;
  for (int r = area.Top; r <= area.Bottom; ++r) {
    if (!IsRowVisible(r)) continue;
    for (int c = area.Left; c <= area.Right; ++c) {
      if (!IsColumnVisible(c)) continue;
      text += GetCellValue(c, r);
      if (c != area.Right)
        text += '\t';
      else if (r != area.Bottom)
        text += '\r';
    }
  }
  return text;
}

// Each shown cell counts its value's length plus one byte for its separator.
int TKorGridCore::ClipboardTextSize() const {
  TGridRect area = GetLogicalSelection();
  int size = 0;
  for (int r = area.Top; r <= area.Bottom; ++r) {
    if (!IsRowVisible(r)) continue;
    for (int c = area.Left; c <= area.Right; ++c)
      if (IsColumnVisible(c)) size += static_cast<int>(GetCellValue(c, r).size()) + 1;
  }
  return size;
}

// OnBeforeCut can refuse the cut. Only shown, editable cells are emptied, each raising OnChange
// since the batch holds back SetCell's own. The records are re-sorted even after a refusal, and
// the current cell follows its record once the batch has ended.
bool TKorGridCore::CutText(std::string& text) {
  const int current = CurrentRecord();
  int moved = current;
  bool ok = true;
  {
    TBatch batch(*this);
    TGridRect area = GetLogicalSelection();
    if (OnBeforeCut) OnBeforeCut(area, ok);
    if (ok) {
      text = CopyText();
      for (int r = area.Top; r <= area.Bottom; ++r)
        for (int c = area.Left; c <= area.Right; ++c)
          if (IsRowVisible(r) && IsColumnVisible(c) && IsCellEditable(c, r)) {
            SetCellValue(c, r, std::string());
            if (OnChange) OnChange(c, r);
          }
      if (OnAfterCut) OnAfterCut(area);
    }
    moved = SortAfterClipboard(current);
  }
  // The current cell stays on its record, as when a typed key re-sorts it.
  if (moved != current) FocusRecord(moved);
  return ok;
}

namespace {

// Line ends as the clipboard brings them: CR LF and a lone LF become CR, a
// final line end starts no further row, other control bytes but TAB go, and
// a zero byte ends the text.
std::string CleanClipboardText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == 0) break;
    if (c == '\r') {
      clean += '\r';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      clean += '\r';
    } else if (c == '\t' || c >= 32) {
      clean += static_cast<char>(c);
    }
  }
  // "a\r\nb\n" comes out as "a\rb": two rows, with no empty third one.
  if (!clean.empty() && clean.back() == '\r') clean.pop_back();
  return clean;
}

}  // namespace

// The walk starts at the selection's top-left visual cell; a TAB moves right, and a CR moves down
// and back to the left column. With store false nothing is written, and only the area is worked
// out. Cells outside the view or the counts, or not editable, are skipped, but the walk still
// moves past them. The far corner of the result is where the walk ended, clamped to the view and
// the counts.
TGridRect TKorGridCore::PasteText(std::string_view raw, bool store) {
  std::string text = CleanClipboardText(raw);
  TGridRect selection = view_.ViewSelection();
  int vc = selection.Left, vr = selection.Top;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    while (i < text.size() && text[i] != '\t' && text[i] != '\r') ++i;
    if (store && vc < view_.ViewColCount() && vr < view_.ViewRowCount()) {
      int c = LogicalCol(vc), r = LogicalRow(vr);
      if (c < colCount_ && r < rowCount_ && IsCellEditable(c, r)) {
        const TFmtInfo& mask = FieldMask(FieldIndex(c, r));
        auto kind = static_cast<TMaskKind>(mask.FormatKind);
        std::string pasted(std::string_view(text).substr(start, i - start));
        std::string format;
        // A date reads as a typed one ("15" the next 15th); what is no date leaves the cell as it was.
        const bool date =
            kind == mkLiteral && !pasted.empty() && DateFormatOfMask(mask.Format, format) && IsDateMask(format);
        std::string figure;
        const bool number = IsPastedNumberKind(kind) && !pasted.empty();
        // A number cell takes only what ReadPastedNumber reads as a figure. Only the first refused
        // text is kept in refusedPaste_, and that cell is left as it was.
        if (number && !ReadPastedNumber(mask.Format, mask.SignAllowed, pasted, figure)) {
          // What is no figure of the cell reaches no number cell: it is told once the paste is done.
          if (refusedPaste_.text.empty()) refusedPaste_ = {kind, pasted};
        } else if (number) {
          SetCellNumber(c, r, kor::TextToFloat(figure));
          if (OnChange) OnChange(c, r);
        } else if (date && !ReadPastedDate(pasted, format)) {
          // Told as a figure is: the clerk sees what the cell did not take.
          if (refusedPaste_.text.empty()) refusedPaste_ = {kind, std::string(std::string_view(text).substr(start, i - start))};
        } else {
          std::string value = UnformatDisplayText(kind, mask.Format, pasted);
          // A number reads as the edits read one: "." groups thousands, "," is the decimal comma.
          if (IsNumericFormatKind(mask.FormatKind))
            SetCellNumber(c, r, kor::TextToFloat(UnformatValue(kind, mask.Format, value)));
          else
            SetCellValue(c, r, value);
          if (OnChange) OnChange(c, r);
        }
      }
    }
    // Past the last separator the walk ends; otherwise the separator decides the next cell.
    if (i >= text.size()) break;
    if (text[i++] == '\t') {
      ++vc;
    } else {
      ++vr;
      vc = selection.Left;
    }
  }
  int lastCol = LogicalCol(std::min(vc, view_.ViewColCount() - 1));
  int lastRow = LogicalRow(std::min(vr, view_.ViewRowCount() - 1));
  return {LogicalCol(selection.Left), LogicalRow(selection.Top), std::min(lastCol, colCount_ - 1),
          std::min(lastRow, rowCount_ - 1)};
}

// The refused-paste note is reset for this paste. A paste is held when holdCurrentRow is set, it
// is a single line in row mode, and it starts on the current row: that row is then not re-sorted
// away from the user, and the return value tells the caller. OnBeforePaste sees the area from a
// dry run and may refuse. Unless held, the records are re-sorted even after a refusal, and the
// current cell follows its record.
bool TKorGridCore::PasteFromText(std::string_view text, bool holdCurrentRow) {
  const int current = CurrentRecord();
  int moved = current;
  refusedPaste_ = {};
  const std::string clean = CleanClipboardText(text);
  const bool held = holdCurrentRow && direction_ == rdRow && clean.find('\r') == std::string::npos &&
                    view_.ViewSelection().Top == view_.ViewRow();
  {
    TBatch batch(*this);
    bool ok = true;
    if (OnBeforePaste) {
      TGridRect area = PasteText(text, false);
      OnBeforePaste(area, ok);
    }
    if (ok) {
      TGridRect area = PasteText(text, true);
      if (OnAfterPaste) OnAfterPaste(area);
    }
    if (!held) moved = SortAfterClipboard(current);
  }
  if (moved != current) FocusRecord(moved);
  return held;
}

}  // namespace screen
