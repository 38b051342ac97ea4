/*
 * Keeps a grid's cell data organised by column, with no window. TGridColumns owns one TGridColumn
 * per grid column, and each column holds a pick list, an edit-mask filter, display settings and
 * one TCellData per grid row. TAdvancedGridCore reads its counts from a TGridView and writes count
 * changes back to it. GridSizeChanged then brings the collection and every column's cells to the
 * new counts. Cell text passes through GetCellText and SetCellText, which convert between the
 * stored Variant and text according to the column's value kind. Row inserts and deletes shift cell
 * records column by column inside a batch, with each column's change lock held, and fire the
 * before/after events.
 */
#include "screen/core/AdvancedGridData.h"

#include <algorithm>

#include "library/dates/FormatPictures.h"
#include "library/dates/KorDates.h"
#include "library/text/KorText.h"

namespace screen {

using platform::ui::RaiseGridIndexError;

// ---- TPickList ------------------------------------------------------------------

const std::string& TPickList::Get(int index) const {
  // An index outside 0..Count()-1 goes to RaiseGridIndexError, labelled "pick list line", before
  // the vector is read.
  if (index < 0 || index >= Count()) RaiseGridIndexError("pick list line", index);
  return lines_[static_cast<std::size_t>(index)].Text;
}

TGridObject* TPickList::Object(int index) const {
  if (index < 0 || index >= Count()) RaiseGridIndexError("pick list line", index);
  return lines_[static_cast<std::size_t>(index)].Object;
}

// Returns the new line's index, so the first Add on an empty list returns 0; OnChange fires before
// that.
int TPickList::Add(const std::string& line, TGridObject* object) {
  lines_.push_back({line, object});
  Changed();
  return Count() - 1;
}

void TPickList::Clear() {
  lines_.clear();
  Changed();
}

// Every line assigned this way has no object.
void TPickList::Assign(const std::vector<std::string>& lines) {
  lines_.clear();
  for (const std::string& line : lines) lines_.push_back({line, nullptr});
  Changed();
}

// The self-assignment check skips a needless OnChange. Only the lines and their object pointers
// are copied; this list keeps its own OnChange.
void TPickList::Assign(const TPickList& other) {
  if (&other == this) return;
  lines_ = other.lines_;
  Changed();
}

std::vector<std::string> TPickList::Lines() const {
  std::vector<std::string> result;
  for (const Line& line : lines_) result.push_back(line.Text);
  return result;
}

// Compares with kor::TextEquals, and the first match wins, so a duplicated line reports its lowest
// index.
int TPickList::IndexOf(const std::string& line) const {
  for (int i = 0; i < Count(); ++i)
    if (kor::TextEquals(lines_[static_cast<std::size_t>(i)].Text, line)) return i;
  return -1;
}

// Splits at the first '=': "A=1=2" has name "A" and value "1=2". A line with no '=' is all name
// and has an empty value.
std::string TPickList::NameOf(const std::string& line) {
  std::size_t at = line.find('=');
  return at == std::string::npos ? line : line.substr(0, at);
}

std::string TPickList::ValueOf(const std::string& line) {
  std::size_t at = line.find('=');
  return at == std::string::npos ? std::string() : line.substr(at + 1);
}

// Lines without '=' are skipped, so a plain line "A" is never found as the name "A", even though
// NameOf("A") gives "A".
int TPickList::IndexOfName(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = lines_[static_cast<std::size_t>(i)].Text;
    if (line.find('=') != std::string::npos && kor::TextEquals(NameOf(line), name)) return i;
  }
  return -1;
}

// Lines without '=' are not skipped and have an empty value, so searching for an empty value can
// match a plain line.
int TPickList::IndexOfValue(const std::string& value) const {
  for (int i = 0; i < Count(); ++i)
    if (kor::TextEquals(ValueOf(lines_[static_cast<std::size_t>(i)].Text), value)) return i;
  return -1;
}

// Gives an empty string both for an absent name and for a line whose value is empty.
std::string TPickList::ValueOfName(const std::string& name) const {
  int i = IndexOfName(name);
  return i < 0 ? std::string() : ValueOf(lines_[static_cast<std::size_t>(i)].Text);
}

// Compares pointers only. FreeCell and SetCellObject use it to leave alone any object that a
// pick-list line also holds.
bool TPickList::HoldsObject(const TGridObject* object) const {
  return std::any_of(lines_.begin(), lines_.end(), [object](const Line& l) { return l.Object == object; });
}

// ---- TGridColumn ----------------------------------------------------------------

TGridColumn::TGridColumn(TGridColumns& owner, int index) : owner_(owner), index_(index) {
  // colorFollows_ starts true, so GridColorChanged keeps updating this colour until SetColor picks
  // a different one.
  color_ = owner.Grid().GridColor();
  filter_.SetMask("A");
  // A pick-list change recomputes the editor kind, because bsAuto chooses a pick-list editor only
  // when the list has lines.
  pickList_.OnChange = [this] { UpdateEditorKind(); };
  // Sized to the grid's current row count, so Cell(row) is valid for every existing row from the
  // start.
  cells_.resize(static_cast<std::size_t>(owner.Grid().RowCount()));
  UpdateEditorKind();
}

TGridColumn::~TGridColumn() {
  // Owned cell objects are deleted here unless a pick-list line holds them.
  for (TCellData& cell : cells_) FreeCell(cell);
}

TAdvancedGridCore& TGridColumn::Grid() const { return owner_.Grid(); }

void TGridColumn::SetIndex(int index) {
  if (index == index_) return;
  // Moving past the last column grows the grid first. For example, with 3 columns SetIndex(3)
  // makes 4, and the collection follows through GridSizeChanged before Move checks index 3.
  if (index > GridLastCol(Grid())) Grid().SetColCount(Grid().ColCount() + 1);
  owner_.Move(index_, index);
}

std::string TGridColumn::GetDisplayName() const {
  // An untitled column at index 2 shows "Col 2".
  return title_.empty() ? "Col " + std::to_string(index_) : title_;
}

void TGridColumn::Assign(const TGridColumn& other) {
  // The batch makes the collection's Update run once, at EndUpdate. readOnly_ is copied before the
  // pick list, whose OnChange recomputes the editor kind with the new flag.
  owner_.BeginUpdate();
  dropDownCount_ = other.dropDownCount_;
  readOnly_ = other.readOnly_;
  SetButtonStyle(other.buttonStyle_);
  pickList_.Assign(other.pickList_);
  owner_.EndUpdate();
}

void TGridColumn::Repaint() {
  TAdvancedGridCore& grid = Grid();
  // Skipped inside a grid batch; the grid's EndUpdate invalidates afterwards.
  if (grid.UpdateCount() > 0) return;
  for (int r = 0; r < grid.RowCount(); ++r) grid.View().InvalidateViewCell(index_, r);
}

void TGridColumn::RepaintTitle() {
  // Row 0 is taken as the title row.
  if (Grid().UpdateCount() == 0) Grid().View().InvalidateViewCell(index_, 0);
}

void TGridColumn::SetTitle(const std::string& title) {
  if (changeLock_ != 0) return;
  title_ = title;
  // The title is also written into cell (index_, 0) through SetCellText, which fires CellChanged
  // for that cell.
  if (Grid().RowCount() > 0 && CellCount() > 0) Grid().SetCellText(index_, 0, title);
}

void TGridColumn::SetButtonStyle(TButtonStyle style) {
  if (changeLock_ != 0 || style == buttonStyle_) return;
  buttonStyle_ = style;
  // A checkbox style sets the value kind, so the cached kind is recomputed on the next read.
  valueKindValid_ = false;
  UpdateEditorKind();
}

unsigned char TGridColumn::ValueKind() const {
  // Computed on demand and cached in mutable fields. The checkbox style wins over the mask, and a
  // mask containing "hh" or "YY" (case-sensitive search) makes the kind vkDateTime.
  if (!valueKindValid_) {
    const std::string& mask = filter_.Mask();
    if (buttonStyle_ == bsCheckBox)
      valueKind_ = vkCheck;
    else if (mask.find("hh") != std::string::npos || mask.find("YY") != std::string::npos)
      valueKind_ = vkDateTime;
    else
      valueKind_ = vkPlain;
    valueKindValid_ = true;
  }
  return valueKind_;
}

void TGridColumn::SetEditMask(const std::string& mask) {
  if (changeLock_ != 0 || mask == filter_.Mask()) return;
  filter_.SetMask(mask);
  // The mask decides the date-time kind, so the cache is dropped.
  valueKindValid_ = false;
  UpdateEditorKind();
}

void TGridColumn::SetPickList(const std::vector<std::string>* lines) {
  // Either branch fires the pick list's OnChange, which updates the editor kind.
  if (lines)
    pickList_.Assign(*lines);
  else
    pickList_.Clear();
}

void TGridColumn::SetAlignment(TAlignment a) {
  // Like the other setters that check changeLock_, it ignores calls while a row insert or delete
  // holds the column; a value equal to the current one does nothing.
  if (changeLock_ != 0 || a == alignment_) return;
  alignment_ = a;
  Repaint();
}

void TGridColumn::SetVertAlignment(TVertAlignment a) {
  if (changeLock_ != 0 || a == vertAlignment_) return;
  vertAlignment_ = a;
  Repaint();
}

void TGridColumn::SetTitleAlignment(TAlignment a) {
  if (changeLock_ != 0 || a == titleAlignment_) return;
  titleAlignment_ = a;
  RepaintTitle();
}

void TGridColumn::SetTitleVertAlignment(TVertAlignment a) {
  if (changeLock_ != 0 || a == titleVertAlignment_) return;
  titleVertAlignment_ = a;
  RepaintTitle();
}

void TGridColumn::SetTitleMultiLine(bool on) {
  if (changeLock_ != 0 || on == titleMultiLine_) return;
  titleMultiLine_ = on;
  RepaintTitle();
}

void TGridColumn::SetColor(TGridColor color) {
  if (changeLock_ != 0 || color == color_) return;
  color_ = color;
  // Choosing the grid's own colour attaches the column to it again, so later grid colour changes
  // reach it.
  colorFollows_ = color == Grid().GridColor();
  Repaint();
}

const TGridFont& TGridColumn::Font() {
  // The grid font at the first call is copied into font_ and served from then on.
  if (!font_) font_ = Grid().GridFont();
  return *font_;
}

void TGridColumn::SetFont(const TGridFont* font) {
  if (changeLock_ != 0) return;
  // A null font resets the column to the grid font; fontFollows_ records whether the result equals
  // it.
  font_ = font ? *font : Grid().GridFont();
  fontFollows_ = *font_ == Grid().GridFont();
  Repaint();
}

const TGridFont& TGridColumn::TitleFont() {
  if (!titleFont_) titleFont_ = Grid().GridFont();
  return *titleFont_;
}

void TGridColumn::SetTitleFont(const TGridFont* font) {
  if (changeLock_ != 0) return;
  titleFont_ = font ? *font : Grid().GridFont();
  titleFontFollows_ = *titleFont_ == Grid().GridFont();
  RepaintTitle();
}

int TGridColumn::Width() {
  // A width of 0 means unset; the first read takes the grid's default width and keeps it.
  if (width_ == 0) width_ = Grid().DefaultColWidth();
  return width_;
}

void TGridColumn::SetWidth(int width) {
  if (changeLock_ != 0 || width == width_) return;
  width_ = width;
  // The view gets the width only for a visible column that the view has; a hidden column keeps the
  // width for when it is shown again.
  if (visible_ && index_ < Grid().ColCount()) Grid().View().SetViewColWidth(index_, width);
}

void TGridColumn::SetVisible(bool visible) {
  if (changeLock_ != 0 || visible == visible_) return;
  visible_ = visible;
  // A hidden column gets view width -1; showing it again restores Width().
  if (index_ < Grid().ColCount()) Grid().View().SetViewColWidth(index_, visible ? Width() : -1);
}

void TGridColumn::SetMultiLine(bool on) {
  if (changeLock_ != 0 || on == multiLine_) return;
  multiLine_ = on;
  UpdateEditorKind();
}

TCellData& TGridColumn::Cell(int row) {
  if (row < 0 || row >= CellCount()) RaiseGridIndexError("row", row);
  return cells_[static_cast<std::size_t>(row)];
}

const TCellData& TGridColumn::Cell(int row) const {
  if (row < 0 || row >= CellCount()) RaiseGridIndexError("row", row);
  return cells_[static_cast<std::size_t>(row)];
}

void TGridColumn::FreeCell(TCellData& cell) {
  // Deletes the object only when the column owns cell objects and no pick-list line holds it.
  // Every other field, including Value, Font and Locked, returns to its default.
  if (ownCellObjects_ && cell.Data && !pickList_.HoldsObject(cell.Data)) delete cell.Data;
  cell = TCellData{};
}

void TGridColumn::MoveCell(int from, int to) {
  TCellData& source = Cell(from);
  // The whole record is copied over the target. Clearing the source's Data leaves the object with
  // a single holder, while the source keeps its other fields.
  Cell(to) = source;
  source.Data = nullptr;
}

void TGridColumn::SetRowCount(int oldRowCount) {
  (void)oldRowCount;
  // oldRowCount is unused; the grid's current count decides. For example, with 10 cells and 7
  // rows, cells 7 to 9 are freed and then cut, and growing appends default cells.
  std::size_t count = static_cast<std::size_t>(Grid().RowCount());
  for (std::size_t i = count; i < cells_.size(); ++i) FreeCell(cells_[i]);
  cells_.resize(count);
}

void TGridColumn::UpdateEditorKind() {
  switch (buttonStyle_) {
    case bsAuto:
      // bsAuto gives a pick-list editor only when the list has lines and the column is not
      // read-only.
      editorKind_ = pickList_.Count() > 0 && !readOnly_ ? ekPickList : ekPlain;
      break;
    case bsPopup:
      editorKind_ = ekPopup;
      break;
    case bsCheckBox:
      editorKind_ = ekCheckBox;
      break;
    case bsDropDownList:
      editorKind_ = ekDropDownList;
      break;
    case bsDropDownMappedList:
      editorKind_ = ekMappedDropDownList;
      break;
    case bsPopupMappedList:
      editorKind_ = ekMappedPopup;
      break;
    // bsNone and any other value fall back to a plain editor.
    default:
      editorKind_ = ekPlain;
      break;
  }
}

void TGridColumn::SeekPickList(int row, const std::string& prefix, TSearchResult& result, int mode) const {
  // The result is reset first, so an empty list or an unknown mode returns First = Next = -1.
  result = TSearchResult{};
  const int n = pickList_.Count();
  auto matches = [&](int i) { return kor::TextStartsWith(pickList_.Get(i), prefix); };
  if (n == 0) return;
  // Default mode: First is the first line starting with prefix and Next is the second such line,
  // found in list order.
  if (mode == lsDefault) {
    for (int i = 0; i < n; ++i)
      if (matches(i)) {
        if (result.First < 0) {
          result.First = i;
        } else {
          result.Next = i;
          break;
        }
      }
  } else if (mode == lsStepThrough) {
    // Step-through starts at the line equal to the cell's text, or at 0 when there is none, and
    // searches circularly from the line after it. Example: list [Apple, Banana, Apricot], prefix
    // "Ap", cell "Apple": start 0, First = 2, Next wraps to 0.
    int start = std::max(pickList_.IndexOf(Grid().GetCellText(index_, row)), 0);
    auto after = [&](int from) {
      for (int k = 1; k <= n; ++k) {
        // k runs to n, so the starting line is checked last. With a single matching line, Next
        // equals First.
        int i = (from + k) % n;
        if (matches(i)) return i;
      }
      return -1;
    };
    result.First = after(start);
    if (result.First >= 0) result.Next = after(result.First);
  }
}

// ---- TGridColumns ----------------------------------------------------------------

TGridColumn& TGridColumns::GetColumn(int index) const {
  // Every column lookup passes through here, so a bad column index in any cell access is reported
  // the same way.
  if (index < 0 || index >= Count()) RaiseGridIndexError("column", index);
  return *items_[static_cast<std::size_t>(index)];
}

TGridColumn& TGridColumns::Add() {
  // The new column's index is the count before the push, so it matches its position.
  items_.push_back(std::make_unique<TGridColumn>(*this, Count()));
  TGridColumn& column = *items_.back();
  // While SyncColumnCount holds lock_, the grid is not grown here, because the grid's count is
  // what drives the sync.
  if (lock_ == 0 && grid_.ColCount() < Count()) grid_.SetColCount(grid_.ColCount() + 1);
  Update(&column);
  return column;
}

void TGridColumns::Delete(int index) {
  // Called only for its range check.
  GetColumn(index);
  items_.erase(items_.begin() + index);
  Renumber();
  // Update shrinks the grid's column count to match, to no fewer than FixedCols() + 1.
  Update(nullptr);
}

void TGridColumns::Move(int from, int to) {
  GetColumn(from);
  GetColumn(to);
  // to is applied after the erase: moving 0 to 2 in [A,B,C,D] gives [B,C,A,D].
  auto item = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(item));
  Renumber();
  Update(nullptr);
}

void TGridColumns::Clear() {
  items_.clear();
  // Update then sets the grid's column count to FixedCols() + 1, or 0 when the grid has no fixed
  // columns.
  Update(nullptr);
}

void TGridColumns::Renumber() {
  // Keeps each column's index_ equal to its position; Repaint, SetTitle and SetWidth address the
  // view by index_.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
}

void TGridColumns::EndUpdate() {
  // Only the outermost EndUpdate runs Update.
  if (--updateCount_ == 0) Update(nullptr);
}

void TGridColumns::SyncColumnCount(int oldColCount, int oldRowCount) {
  (void)oldColCount;
  // lock_ keeps Add and Update from calling SetColCount, which would re-enter this sync.
  ++lock_;
  while (Count() < grid_.ColCount()) Add();
  while (Count() > grid_.ColCount()) {
    // Destroying a column frees its cells and its owned objects.
    items_.pop_back();
  }
  // Added columns were already sized in their constructor; the existing ones are resized only when
  // the row count changed.
  if (oldRowCount != grid_.RowCount())
    for (auto& item : items_) item->SetRowCount(oldRowCount);
  --lock_;
}

void TGridColumns::Update(TGridColumn* item) {
  if (lock_ != 0 || updateCount_ != 0) return;
  // Example: no columns with one fixed column sets the grid to 2 columns.
  if (Count() != grid_.ColCount()) grid_.SetColCount(std::max(Count(), grid_.FixedCols() + 1));
  if (item) item->Repaint();
}

// ---- TAdvancedGridCore -----------------------------------------------------------

TAdvancedGridCore::TAdvancedGridCore(TGridView& view) : checkBoxSize_(12), view_(view), columns_(*this) {}

// The destructor is defined here, where TGridColumn is complete.
TAdvancedGridCore::~TAdvancedGridCore() = default;

void TAdvancedGridCore::CreateGrid() {
  // With height 20, the check box size becomes 20 - 8 = 12.
  view_.SetViewDefaultRowHeight(20);
  checkBoxSize_ = DefaultRowHeight() - 8;
  // Passing the current counts as the old ones builds the columns without firing AfterInsertRow
  // and without resizing cells twice.
  GridSizeChanged(ColCount(), RowCount());
}

void TAdvancedGridCore::SetColCount(int n) {
  int old = ColCount();
  view_.SetViewColCount(n);
  // When the view reports count changes itself, it calls GridSizeChanged; otherwise the core does,
  // and compares against the count the view ends up with.
  if (!ViewReportsSizes() && old != ColCount()) GridSizeChanged(old, RowCount());
}

void TAdvancedGridCore::SetRowCount(int n) {
  int old = RowCount();
  view_.SetViewRowCount(n);
  if (!ViewReportsSizes() && old != RowCount()) GridSizeChanged(ColCount(), old);
}

void TAdvancedGridCore::SetDefaultRowHeight(int height) {
  if (height == DefaultRowHeight()) return;
  view_.SetViewDefaultRowHeight(height);
  // Example: height 24 gives a check box size of 20.
  checkBoxSize_ = height - 4;
}

void TAdvancedGridCore::GridColorChanged() {
  for (int i = 0; i < columns_.Count(); ++i) {
    TGridColumn& column = columns_[i];
    // Only columns still following the grid colour take the new one.
    if (column.colorFollows_) column.color_ = GridColor();
  }
}

void TAdvancedGridCore::EndUpdate() {
  // An EndUpdate with no open batch is ignored, and only the outermost one repaints.
  if (updateCount_ == 0 || --updateCount_ > 0) return;
  if (repaintFrom_ >= 0) {
    // After an insert, only the non-fixed cells from the inserted row down are invalidated; any
    // other batch invalidates the whole view.
    for (int r = repaintFrom_; r < RowCount(); ++r)
      for (int c = FixedCols(); c < ColCount(); ++c) view_.InvalidateViewCell(c, r);
    repaintFrom_ = -1;
  } else {
    view_.InvalidateView();
  }
}

void TAdvancedGridCore::GridSizeChanged(int oldColCount, int oldRowCount) {
  columns_.SyncColumnCount(oldColCount, oldRowCount);
  // Fires AfterInsertRow for each new row, so rows 3→5 fires for rows 3 and 4. AppendRow and
  // InsertRowAt set inserting_ and fire the event themselves.
  if (!inserting_)
    for (int r = oldRowCount; r < RowCount(); ++r) FireAfterInsert(r);
}

void TAdvancedGridCore::Loaded() {
  // Every non-fixed row is announced once after loading.
  for (int r = FixedRows(); r < RowCount(); ++r) FireAfterInsert(r);
}

// ---- Cells

void TAdvancedGridCore::CheckCell(int col, int row) const {
  // The lookup is kept only for its range checks on both indexes.
  columns_.GetColumn(col).Cell(row);
}

TCellData& TAdvancedGridCore::Cell(int col, int row) const { return columns_.GetColumn(col).Cell(row); }

kor::Variant TAdvancedGridCore::GetCellValue(int col, int row) const { return Cell(col, row).Value; }

void TAdvancedGridCore::SetCellValue(int col, int row, const kor::Variant& value) {
  Cell(col, row).Value = value;
  // CellChanged repaints the cell, remeasures its height, syncs the list object and updates the
  // editor.
  CellChanged(columns_[col], col, row);
}

std::string TAdvancedGridCore::GetCellText(int col, int row) const {
  const TGridColumn& column = columns_.GetColumn(col);
  const kor::Variant& value = column.Cell(row).Value;
  try {
    kor::VarTypeCode type = value.Type();
    // Only floating, date and boolean variants are formatted by the column's kind: a date-time
    // column uses its mask turned into a platform picture, and a check column shows "X" or
    // nothing.
    if (type == kor::varDouble || type == kor::varDate || type == kor::varBoolean) {
      if (column.ValueKind() == vkDateTime)
        return kor::FormatDateTimePicture(DateTimeFormatToPlatform(column.EditMask()), value.ToDouble());
      if (column.ValueKind() == vkCheck) return value.ToBoolean() ? "X" : "";
    }
    return value.ToString();
  } catch (const std::exception&) {
    // A value that cannot be converted displays as empty text.
    return {};
  }
}

namespace {

// The text as a whole number, or false.
bool TextIsNumber(const std::string& text, double& value) { return kor::TryTextToFloat(kor::TrimSpaces(text), value); }

}  // namespace

void TAdvancedGridCore::SetCellText(int col, int row, const std::string& text) {
  TGridColumn& column = columns_.GetColumn(col);
  TCellData& cell = column.Cell(row);
  // Fixed cells, such as titles, skip the date and check conversions.
  const bool data = col >= FixedCols() && row >= FixedRows();
  kor::Variant value;
  if (data && column.ValueKind() == vkDateTime) {
    // Empty text in a date-time cell stores an empty Variant.
    if (!text.empty()) {
      TTextFilter filter;
      filter.SetMask(column.EditMask());
      filter.SetStr(text);
      try {
        kor::TDateTime date = kor::MaskTextToDateTime(filter.GetFmtStr(), column.EditMask());
        // No date or time part at all: the text is no date.
        if (date == 0) throw kor::EConvertError("no date");
        value = kor::Variant::FromDate(date);
      } catch (const std::exception&) {
        // Kept as typed: the filter of a date mask drops every letter.
        value = kor::Variant(text);
      }
    }
  } else if (data && column.ValueKind() == vkCheck) {
    // Text that does not read as a boolean becomes false.
    value = kor::Variant(kor::TextToBool(text, false));
  } else {
    double number = 0;
    kor::TDateTime date = 0;
    // The cell's current Variant type chooses the conversion. A cell holding 3.0 given "4.5" holds
    // 4.5; given "abc" it holds text, and later writes then take the default text path.
    switch (cell.Value.Type()) {
      case kor::varSmallint:
      case kor::varInteger:
      case kor::varByte:
        // The text becomes an integer only when its float and integer readings agree, so "12"
        // stores int32 12.
        if (TextIsNumber(text, number) && number == static_cast<double>(kor::TextToInt(kor::TrimSpaces(text))))
          value = kor::Variant(static_cast<int32_t>(kor::TextToInt(kor::TrimSpaces(text))));
        else
          value = kor::Variant(text);
        break;
      case kor::varSingle:
      case kor::varDouble:
        value = TextIsNumber(text, number) ? kor::Variant(number) : kor::Variant(text);
        break;
      case kor::varCurrency:
        value = TextIsNumber(text, number) ? kor::Variant::FromCurrency(number) : kor::Variant(text);
        break;
      case kor::varDate:
        value = kor::TryTextToDateTime(text, date) ? kor::Variant::FromDate(date) : kor::Variant(text);
        break;
      case kor::varBoolean:
        value = kor::Variant(kor::TextToBool(text, false));
        break;
      default:
        value = kor::Variant(text);
        break;
    }
  }
  // Every path ends here, so CellChanged runs once per write.
  SetCellValue(col, row, value);
}

TGridObject* TAdvancedGridCore::CellObject(int col, int row) const { return Cell(col, row).Data; }

void TAdvancedGridCore::SetCellObject(int col, int row, TGridObject* object) {
  TGridColumn& column = columns_.GetColumn(col);
  TCellData& cell = column.Cell(row);
  // Setting the same object again returns before the deletion below could free it.
  if (cell.Data == object) return;
  if (column.OwnCellObjects() && cell.Data && !column.PickList().HoldsObject(cell.Data)) delete cell.Data;
  cell.Data = object;
}

TGridFont TAdvancedGridCore::CellFont(int col, int row) const {
  const TCellData& cell = Cell(col, row);
  // A cell without its own font uses the column font, which is taken from the grid on first use.
  return cell.Font ? *cell.Font : columns_[col].Font();
}

void TAdvancedGridCore::SetCellColor(int col, int row, TGridColor color) {
  TCellData& cell = Cell(col, row);
  // ColorSet marks that the cell's own colour is used.
  cell.ColorSet = true;
  cell.Color = color;
  if (updateCount_ == 0) view_.InvalidateViewCell(col, row);
}

// The row lock lives in column 0's cell, so the row must exist there. FreeCell on that cell clears
// the lock, and MoveCell carries it with the row.
bool TAdvancedGridCore::IsRowLocked(int row) const { return Cell(0, row).Locked; }

void TAdvancedGridCore::SetRowLocked(int row, bool locked) { Cell(0, row).Locked = locked; }

// The view's current column must exist in the collection.
TGridColumn& TAdvancedGridCore::CurrentColumn() const { return columns_.GetColumn(view_.ViewCol()); }

// ---- Clearing and rows

void TAdvancedGridCore::ClearCells(TClearCellsOptions options) {
  BeginUpdate();
  // ccAllRows replaces the other options.
  if (options & ccAllRows) {
    ClearAllRows();
  } else {
    const int lastCol = ColCount() - 1, lastRow = RowCount() - 1;
    // Example: 5 columns, 4 rows, one fixed of each: the data block (1,1)-(4,3) is cleared, titles
    // are row 0 across all columns, and fixed columns are column 0 down all rows.
    if (FixedCols() <= lastCol && FixedRows() <= lastRow) ClearRange(FixedCols(), FixedRows(), lastCol, lastRow);
    if ((options & ccTitles) && FixedRows() > 0) ClearRange(0, 0, lastCol, FixedRows() - 1);
    if ((options & ccFixedColumns) && FixedCols() > 0) ClearRange(0, 0, FixedCols() - 1, lastRow);
  }
  EndUpdate();
}

void TAdvancedGridCore::ClearAllRows() {
  BeginUpdate();
  // Shrinking frees the dropped rows' cells through GridSizeChanged; one data row stays and is
  // cleared.
  SetRowCount(FixedRows() + 1);
  ClearRow(FixedRows());
  EndUpdate();
}

void TAdvancedGridCore::ClearRow(int row) {
  BeginUpdate();
  ClearRange(0, row, ColCount() - 1, row);
  // After clearing, AfterInsertRow fires as for a new row, so handlers can fill in defaults.
  FireAfterInsert(row);
  EndUpdate();
}

void TAdvancedGridCore::ClearRange(int firstCol, int firstRow, int lastCol, int lastRow) {
  CheckCell(firstCol, firstRow);
  CheckCell(lastCol, lastRow);
  // The editor is hidden before its cell is emptied.
  view_.HideEditor();
  BeginUpdate();
  for (int c = firstCol; c <= lastCol; ++c) {
    TGridColumn& column = columns_[c];
    // Cells are emptied directly, without SetCellValue or CellChanged; the repaint comes at the
    // batch's end.
    for (int r = firstRow; r <= lastRow; ++r) column.FreeCell(column.Cell(r));
  }
  // The default height is stored explicitly for each row.
  for (int r = firstRow; r <= lastRow; ++r) SetRowHeight(r, DefaultRowHeight());
  EndUpdate();
}

int TAdvancedGridCore::AppendRow() {
  const bool wasInserting = inserting_;
  // inserting_ keeps GridSizeChanged from firing a second AfterInsertRow; the old value is
  // restored because InsertRowAt calls this inside its own insert.
  inserting_ = true;
  bool canInsert = true;
  // The handler gets the new row's future index, which is the current count.
  if (BeforeInsertRow) BeforeInsertRow(this, RowCount(), canInsert);
  if (canInsert) {
    SetRowCount(RowCount() + 1);
    FireAfterInsert(RowCount() - 1);
  }
  inserting_ = wasInserting;
  // Returns the last row's index even when the append was refused. For example, 5 rows give 6 and
  // return 5.
  return RowCount() - 1;
}

void TAdvancedGridCore::InsertRowAt(int row) {
  // Only an existing row is a valid insert position.
  if (row < 0 || row >= RowCount()) RaiseGridIndexError("row", row);
  const bool wasInserting = inserting_;
  inserting_ = true;
  bool canInsert = true;
  if (BeforeInsertRow) BeforeInsertRow(this, row, canInsert);
  bool inserted = false;
  if (canInsert) {
    BeginUpdate();
    // Column setters that check changeLock_ ignore calls while cells shift.
    for (int c = 0; c < columns_.Count(); ++c) columns_[c].BeginChange();
    const int oldCount = RowCount();
    // The append calls BeforeInsertRow and AfterInsertRow again for the appended last row, so
    // handlers see that pair as well.
    const int last = AppendRow();
    // A refused append inserts nothing: moving the cells down would push the
    // last row's values off the grid.
    if (RowCount() > oldCount) {
      PlatformMoveRow(last, row);
      for (int c = 0; c < columns_.Count(); ++c) {
        TGridColumn& column = columns_[c];
        // Example: 4 rows, insert at 1: append gives last = 4, then cells 3→4, 2→3, 1→2. Only row
        // 1's Value is emptied; its object went with the move.
        for (int r = last; r > row; --r) column.MoveCell(r - 1, r);
        column.Cell(row).Value = kor::Variant();
      }
      // Limits the repaint at the outermost EndUpdate to the rows from the insert down.
      repaintFrom_ = row;
      inserted = true;
    }
    for (int c = 0; c < columns_.Count(); ++c) columns_[c].EndChange();
    EndUpdate();
    // Fired after the batch closes, so handlers see the grid already repainted.
    if (inserted) FireAfterInsert(row);
  }
  inserting_ = wasInserting;
}

void TAdvancedGridCore::PlatformDeleteRow(int row) {
  (void)row;
  // DeleteRow has already shifted the cells up, so the dropped last record's object was handed on.
  SetRowCount(RowCount() - 1);
}

void TAdvancedGridCore::DeleteRow(int row) {
  if (row < 0 || row >= RowCount()) RaiseGridIndexError("row", row);
  view_.HideEditor();
  bool canDelete = true;
  if (BeforeDeleteRow) BeforeDeleteRow(this, row, canDelete);
  const int last = RowCount() - 1;
  if (canDelete) {
    BeginUpdate();
    for (int c = 0; c < columns_.Count(); ++c) columns_[c].BeginChange();
    // The only data row is cleared instead of removed, so the grid keeps one data row.
    if (row == FixedRows() && row == last) {
      ClearRow(row);
      CollapseSelection();
    } else {
      for (int c = 0; c < columns_.Count(); ++c) {
        TGridColumn& column = columns_[c];
        // The deleted row's object is released before the rows below move up over it.
        column.FreeCell(column.Cell(row));
        for (int r = row; r < last; ++r) column.MoveCell(r + 1, r);
      }
      PlatformDeleteRow(row);
    }
    for (int c = 0; c < columns_.Count(); ++c) columns_[c].EndChange();
    EndUpdate();
    if (AfterDeleteRow) AfterDeleteRow(this, row);
  }
  // Outside the canDelete branch: deleting the last, non-first data row under aaOnEdit appends a
  // fresh row. For example, with 5 rows and one fixed, deleting row 4 leaves 5 rows.
  if (row == last && row != FixedRows() && autoAppend_ == aaOnEdit) AppendRow();
}

void TAdvancedGridCore::DeleteRows(int from, int to) {
  BeginUpdate();
  const TAutoAppendType saved = autoAppend_;
  autoAppend_ = aaNone;
  // Deletes from the highest row down, so lower indexes stay valid; auto-append is off for these.
  for (int r = to; r > from; --r) DeleteRow(r);
  autoAppend_ = saved;
  EndUpdate();
  // The lowest row is deleted after the batch with auto-append restored. With from greater than
  // to, only from is deleted.
  DeleteRow(from);
}

void TAdvancedGridCore::CollapseSelection() {
  TGridView& view = view_;
  int col = view.ViewCol(), row = view.ViewRow();
  // Writes the view's current column and row back through its setters.
  view.SetViewCol(col);
  view.SetViewRow(row);
}

bool TAdvancedGridCore::IsRowFilled(int row) const {
  for (int c = FixedCols(); c < ColCount(); ++c)
    if (!GetGridCellText(*this, c, row).empty()) return true;
  return false;
}

int TAdvancedGridCore::RowHeightNeeded(int row) const {
  int height = DefaultRowHeight();
  // Cells that were never measured have height 0, so the default wins for them.
  for (int c = 0; c < columns_.Count(); ++c) height = std::max(height, Cell(c, row).Height);
  return height;
}

bool TAdvancedGridCore::AppendOnDownKey() {
  const int row = view_.ViewRow();
  if (row != RowCount() - 1 || autoAppend_ != aaOnDownKey || !IsRowFilled(row)) return false;
  const int old = RowCount();
  AppendRow();
  // A refused append leaves the current row where it is.
  if (RowCount() == old) return false;
  view_.SetViewRow(RowCount() - 1);
  return true;
}

// ---- Editing

void TAdvancedGridCore::CellChanged(TGridColumn& column, int col, int row) {
  if (updateCount_ == 0) view_.InvalidateViewCell(col, row);
  TCellData& cell = column.Cell(row);
  const bool title = row < FixedRows();
  // Only multi-line cells are measured, and only when the grid is shown; the window-free grid
  // never measures.
  if (((title && column.TitleMultiLine()) || (!title && column.MultiLine())) && GridShown()) {
    cell.Height = MeasureCellHeight(col, row);
    SetRowHeight(row, RowHeightNeeded(row));
  }
  const unsigned char kind = column.EditorKind();
  if ((kind == ekDropDownList || kind == ekMappedDropDownList || kind == ekMappedPopup) && !column.MultiLine()) {
    const std::string text = GetCellText(col, row);
    // A plain drop-down matches the whole line, and mapped lists match the name, so the cell's
    // object follows the chosen line. With no match the object is cleared, and an owned one is
    // deleted.
    int index = kind == ekDropDownList ? column.PickList().IndexOf(text) : column.PickList().IndexOfName(text);
    SetCellObject(col, row, index >= 0 ? column.PickList().Object(index) : nullptr);
  }
  // editorSync_ is nonzero while the editor itself is writing, which stops the text from being
  // echoed back into it.
  if (col == view_.ViewCol() && row == view_.ViewRow() && editorSync_ == 0) {
    if (view_.EditorShown()) {
      const std::string text = GetCellText(col, row);
      // Mapped kinds show the value for the stored name: with the line "1=One", a cell holding "1"
      // shows "One".
      WriteEditor(kind == ekMappedDropDownList || kind == ekMappedPopup ? column.PickList().ValueOfName(text) : text);
    } else {
      RepaintCurrentCell();
    }
  }
}

void TAdvancedGridCore::WriteEditor(const std::string& text) {
  // The counter is also restored on an exception before rethrowing, so later CellChanged calls
  // still reach the editor.
  ++editorSync_;
  try {
    view_.SetEditorText(text);
  } catch (...) {
    --editorSync_;
    throw;
  }
  --editorSync_;
}

void TAdvancedGridCore::DoEdit(int col, int row) {
  if (OnEdit) OnEdit(this, col, row);
  // OnEdit runs before the flag is set; setting it may auto-append a row.
  MarkCellEdited(col, row, true);
}

void TAdvancedGridCore::MarkCellEdited(int col, int row, bool edited) {
  Cell(col, row).Edited = edited;
  // Batches suppress the append. The view scrolls only when a row was actually added.
  if (autoAppend_ == aaOnEdit && row == RowCount() - 1 && updateCount_ == 0) {
    const int old = RowCount();
    AppendRow();
    if (RowCount() > old) ScrollOneRowDown();
  }
}

void TAdvancedGridCore::PopupClick() {
  const int col = view_.ViewCol(), row = view_.ViewRow();
  const std::string before = GetCellText(col, row);
  if (OnPopupClick) OnPopupClick(this);
  // DoEdit runs only when the handler changed the text.
  if (GetCellText(col, row) != before) DoEdit(col, row);
}

void TAdvancedGridCore::ToggleCheckCell() {
  const int col = view_.ViewCol(), row = view_.ViewRow();
  const kor::Variant& value = Cell(col, row).Value;
  bool checked = true;
  // An empty cell becomes checked, and a value that cannot be read as a boolean also becomes
  // checked.
  if (!value.IsEmpty()) {
    try {
      checked = !value.ToBoolean();
    } catch (const std::exception&) {
      checked = true;
    }
  }
  SetCellValue(col, row, kor::Variant(checked));
  DoEdit(col, row);
}

void TAdvancedGridCore::StoreEditText(int col, int row, const std::string& text) {
  // Compared with the display text, so unchanged editor text neither stores anything nor marks the
  // cell edited.
  if (text == GetGridCellText(*this, col, row)) return;
  TGridColumn& column = columns_.GetColumn(col);
  ++editorSync_;
  try {
    const unsigned char kind = column.EditorKind();
    if (kind == ekMappedDropDownList || kind == ekMappedPopup) {
      // The editor shows values and the cell stores names: "One" stores "1" for the line "1=One",
      // and an unknown value stores an empty Variant.
      int index = column.PickList().IndexOfValue(text);
      SetCellValue(col, row, index >= 0 ? kor::Variant(TPickList::NameOf(column.PickList().Get(index))) : kor::Variant());
    } else {
      TTextFilter filter;
      filter.SetMask(column.EditMask());
      // Reverses the mask formatting that GetGridCellText applies for display.
      filter.SetFmtStr(text);
      SetCellText(col, row, filter.GetStr());
    }
  } catch (...) {
    --editorSync_;
    throw;
  }
  --editorSync_;
  // Runs after the sync is released, so an auto-appended row is handled normally.
  DoEdit(col, row);
}

bool TAdvancedGridCore::CellModifiable() const {
  const TGridColumn& column = CurrentColumn();
  bool canEdit = !column.ReadOnly() && column.ButtonStyle() != bsCheckBox && !IsRowLocked(view_.ViewRow());
  // OnCanEdit is asked only when the column allows editing, and may still refuse; const_cast is
  // there because the event takes a non-const sender.
  if (canEdit && OnCanEdit) OnCanEdit(const_cast<TAdvancedGridCore*>(this), canEdit);
  return canEdit;
}

// ---- Helpers ---------------------------------------------------------------------


int AppendGridRow(TAdvancedGridCore& grid) { return grid.AppendRow(); }

std::string GetGridCellText(const TAdvancedGridCore& grid, int col, int row) {
  const std::string text = grid.GetCellText(col, row);
  // Fixed cells are returned as stored.
  if (col < grid.FixedCols() || row < grid.FixedRows()) return text;
  const TGridColumn& column = grid.Columns()[col];
  if (column.ButtonStyle() == bsDropDownMappedList || column.ButtonStyle() == bsPopupMappedList)
    return column.PickList().ValueOfName(text);
  return column.EditFilter().FormatStr(text);
}

// ---- TAdvancedGridData -----------------------------------------------------------

TAdvancedGridData::TAdvancedGridData()
    : TAdvancedGridCore(static_cast<TGridViewState&>(*this)) {
  // TGridViewState is the first base, so it is constructed before the core binds to it. CreateGrid
  // runs here so that this class's SetRowHeight override is the one used.
  CreateGrid();
}

int TAdvancedGridData::RowHeight(int row) const {
  if (row < 0 || row >= RowCount()) RaiseGridIndexError("row", row);
  auto i = static_cast<std::size_t>(row);
  // Heights are kept sparse, with 0 or a missing entry meaning the default: with heights_ {0, 30},
  // row 1 is 30 and row 3 is the default.
  return i < heights_.size() && heights_[i] > 0 ? heights_[i] : DefaultRowHeight();
}

void TAdvancedGridData::SetRowHeight(int row, int height) {
  if (row < 0) return;
  auto i = static_cast<std::size_t>(row);
  // Grows the array with zeros up to the row; a stored height stays even when the default row
  // height changes later.
  if (heights_.size() <= i) heights_.resize(i + 1, 0);
  heights_[i] = height;
}

}  // namespace screen
