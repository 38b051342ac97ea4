#include "rtf/layout/Tables.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace rtf {

// ------------------------------------------------------------------ definitions

void TCellDef::ClearBorders() {
  TBorderDef::ClearBorders();
  Width = 0;
  ShadingPercent = 0;
  PatternColor = 0;
  BackColor = clNoBackground;
  Pattern = 0;
  VMerge = vmNone;
}

void TCellDef::Assign(const TBorderDef& source) {
  TBorderDef::Assign(source);
  if (const auto* cell = dynamic_cast<const TCellDef*>(&source)) {
    Width = cell->Width;
    ShadingPercent = cell->ShadingPercent;
    PatternColor = cell->PatternColor;
    BackColor = cell->BackColor;
    Pattern = cell->Pattern;
    VMerge = cell->VMerge;
    VAlign = cell->VAlign;
    TextFlow = cell->TextFlow;
  }
}

TColor TCellDef::CellColor() const {
  return BlendColors(PatternColor, BackColor, static_cast<float>(ShadingPercent) / 10000.0f);
}

TTableDef::TTableDef(const TTableDef& other)
    : TBorderDef(other), ITableDefinition(), RowHeight(other.RowHeight), RowLeft(other.RowLeft),
      RowAlignment(other.RowAlignment), CellCount(other.CellCount), HalfGap(other.HalfGap),
      LeftPaddingValue(other.LeftPaddingValue), TableIndent(other.TableIndent),
      TableIndentType(other.TableIndentType), KeepRow(other.KeepRow), HeaderRow(other.HeaderRow) {
  for (int i = 0; i < kMaxCells; ++i)
    if (const TCellDef* cell = other.FindCell(i)) GetCell(i)->Assign(*cell);
}

const TCellDef* TTableDef::FindCell(int index) const {
  const CellBlock* block = cellBlocks_[static_cast<size_t>(index / kCellBlock)].get();
  if (!block) return nullptr;
  const std::optional<TCellDef>& cell = block->cells[static_cast<size_t>(index % kCellBlock)];
  return cell ? &*cell : nullptr;
}

TCellDef* TTableDef::MakeCell(int index) {
  if (index < 0 || index >= kMaxCells) throw kor::EListError("Cell index out of range");
  std::unique_ptr<CellBlock>& block = cellBlocks_[static_cast<size_t>(index / kCellBlock)];
  if (!block) block = std::make_unique<CellBlock>();
  std::optional<TCellDef>& cell = block->cells[static_cast<size_t>(index % kCellBlock)];
  if (!cell) cell.emplace();
  return &*cell;
}

void TTableDef::AssignCell(int index, const TCellDef& source) { GetCell(index)->Assign(source); }

void TTableDef::AddCell(const TCellDef& source) {
  if (CellCount >= kMaxCells) return;
  AssignCell(CellCount, source);
  ++CellCount;
}

int TTableDef::CellAt(int32_t x) {
  int64_t rest = x;
  int i = 0;
  while (rest > 0 && i < CellCount) rest -= GetCell(i++)->Width;
  return rest == 0 && i < CellCount ? i : -1;
}

int32_t TTableDef::GetRowLeft() const {
  return RowLeft != 0 ? RowLeft : Saturate16(static_cast<int32_t>(TableIndent) - LeftPaddingValue);
}

// ------------------------------------------------------------------ merges

namespace {

TCellDef* CellAtX(TTableRow* row, int32_t x) {
  if (!row || !row->Definition) return nullptr;
  int index = row->Definition->CellAt(x);
  return index < 0 ? nullptr : row->Definition->GetCell(index);
}

}  // namespace

bool IsMergedContinuation(TTableRow* row, int32_t x) {
  TCellDef* cell = CellAtX(row, x);
  return cell && cell->VMerge == vmContinue;
}

namespace {

// The row and cell where the merge of the cell at x begins, and how far the
// row asked about lies below that row's top.
struct TMergeStart {
  TTableRow* row = nullptr;
  int index = -1;
  int64_t offset = 0;
  TCellDef* cell() const { return index >= 0 ? row->Cell(index) : nullptr; }
};

TMergeStart FindMergeStart(TTableRow* row, int32_t x) {
  TMergeStart start{row, -1, 0};
  while (IsMergedContinuation(start.row, x) && start.row->Previous && CellAtX(start.row->Previous, x)) {
    start.row = start.row->Previous;
    start.offset += start.row->Height;
  }
  start.index = start.row->Definition ? start.row->Definition->CellAt(x) : -1;
  return start;
}

}  // namespace

TCellDef* MergeStartCell(TTableRow* row, int32_t x) { return row ? FindMergeStart(row, x).cell() : nullptr; }

// ------------------------------------------------------------------ rows

TTableRow::TTableRow() = default;

int TTableRow::DefinedCells() const {
  return Definition ? std::clamp(Definition->GetCellCount(), 0, kMaxCells) : 0;
}

TCellDef* TTableRow::Cell(int index) const {
  return Definition && index >= 0 && index < DefinedCells() ? Definition->GetCell(index) : nullptr;
}

TCellContent* TTableRow::Content(int index) const {
  if (index < 0 || index > std::min(CellCount, kMaxCells - 1)) return nullptr;
  if (index < kInlineCells) return const_cast<TCellContent*>(&InlineContents[static_cast<size_t>(index)]);
  return MoreContents[static_cast<size_t>(index - kInlineCells)].get();
}

void TTableRow::NextCell() {
  if (CellCount >= kMaxCells) return;
  ++CellCount;
  if (CellCount < kMaxCells && CellCount >= kInlineCells) MoreContents.push_back(std::make_unique<TCellContent>());
}

void TTableRow::AddToCell(std::unique_ptr<TImage> item) {
  Content(std::min(CellCount, kMaxCells - 1))->AddItem(std::move(item));
}

int32_t TTableRow::CellLeft(int index) {
  int32_t left = 0;
  const int cells = std::min(index, DefinedCells());
  for (int i = 0; i < cells; ++i) left += Definition->GetCell(i)->Width;
  return left;
}

int32_t TTableRow::ContentHeight(int index) const {
  TCellContent* content = Content(index);
  return content ? content->Height : 0;
}

int32_t TTableRow::MaxBorderWidth(int side) {
  int32_t widest = 0;
  const int cells = DefinedCells();
  for (int i = 0; i < cells; ++i) widest = std::max(widest, Definition->GetCell(i)->GetWidth(side));
  return widest;
}

int32_t TTableRow::MergedHeight(int index) {
  int32_t height = Height;
  TCellDef* cell = Cell(index);
  if (cell && cell->VMerge == vmFirst) {
    int32_t x = CellLeft(index);
    for (TTableRow* row = Next; row && IsMergedContinuation(row, x); row = row->Next) height += row->Height;
  }
  return height;
}

int32_t TTableRow::GetHeight() {
  if (Next) return Height;
  return Height + MaxBorderWidth(bsBottom);
}

int32_t TTableRow::GetWidth() {
  return CellLeft(CellCount);
}

int32_t TTableRow::RowX0(int32_t originX, int32_t available) {
  int32_t x0 = originX;
  const uint8_t alignment = Definition ? Definition->GetRowAlignment() : uint8_t{raLeft};
  if (alignment == raRight) x0 += available - GetWidth();
  else if (alignment == raCenter) x0 += (available - GetWidth()) / 2;
  return x0 + (Definition ? Definition->GetRowLeft() : 0);
}

namespace {

// A merge of cells with text across the rows is drawn row by row: each row
// draws the part of the first cell's content that falls on it, so a merge
// across a page break continues on the next page instead of running into the
// margin. Vertical text runs along the whole merge and stays with its first row.
bool DrawnRowByRow(const TCellDef& cell) { return cell.VMerge == vmFirst && cell.TextFlow == tfLeftToRight; }

// The strips of a merged cell's content a row draws: those whose bottom,
// measured from the merge's top, lies in (from, to].
struct TStripBand {
  int64_t from, to;
  bool Holds(int64_t bottom) const { return bottom > from && bottom <= to; }
};

// A band open at that end.
constexpr int64_t kAllStrips = std::numeric_limits<int64_t>::max();

// The top of the first strip of `item` in the band, measured like the band;
// `top` is the item's top and moves past what was looked at.
std::optional<int64_t> FirstStripTop(TImage& item, int64_t& top, const TStripBand& band) {
  if (TFormatable* container = item.AsFormatable()) {
    const int count = container->ItemCount();
    for (int i = 0; i < count; ++i)
      if (TImage* child = container->GetItem(i))
        if (std::optional<int64_t> found = FirstStripTop(*child, top, band)) return found;
    return std::nullopt;
  }
  const int64_t bottom = top + item.GetHeight();
  if (band.Holds(bottom)) return top;
  top = bottom;
  return std::nullopt;
}

// Draws the strips of `item` that lie in the band, top down from `origin`;
// `top` is the item's top, measured like the band. A line outside the band is
// not drawn but passes its character formatting on, as drawing it would.
void DrawStrips(TDrawingSurface& surface, TImage& item, TPoint& origin, TPoint direction, int64_t& top,
                const TStripBand& band) {
  if (TFormatable* container = item.AsFormatable()) {
    TKeptFont kept(surface);
    const int count = container->ItemCount();
    for (int i = 0; i < count; ++i)
      if (TImage* child = container->GetItem(i)) DrawStrips(surface, *child, origin, direction, top, band);
    return;
  }
  const int32_t height = item.GetHeight();
  if (band.Holds(top + height)) item.Draw(surface, origin, direction);
  else if (auto* line = dynamic_cast<TTextLine*>(&item)) line->PassFormatting(surface);
  origin.y = SaturateTwips(int64_t{origin.y} + height);
  top += height;
}

// How far a cell's content moves down in the merged height for its vertical alignment.
int32_t AlignShift(const TCellDef& cell, int32_t merged, int32_t contentHeight, int32_t topBorder) {
  int32_t room = merged - contentHeight - topBorder;
  if (cell.VAlign == vaCenter) return room / 2;
  if (cell.VAlign == vaBottom) return room;
  return 0;
}

}  // namespace

void TTableRow::PlacedBelow(TImage* above) { FollowsPrevious = above && above == Previous; }

// Where the row is drawn, with its cell definitions looked up once for the
// passes over its cells.
struct TTableRow::TDrawFrame {
  int32_t x0 = 0, y = 0;
  int cells = 0;
  TColor savedBack = 0;
  std::array<TCellDef*, kMaxCells> defs{};
  TCellDef& Def(int i) const { return *defs[static_cast<size_t>(i)]; }
};

// One cell of the row: its left edge, whether it continues a merge from the
// rows above, and the height it is drawn in.
struct TTableRow::TCellPlace {
  int index = 0;
  int32_t x = 0;
  bool continuation = false;
  int32_t merged = 0;
};

void TTableRow::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Definition) return;
  TDrawFrame frame;
  frame.x0 = RowX0(origin.x, direction.x);
  frame.y = origin.y;
  frame.cells = DefinedCells();
  frame.savedBack = surface.BackColor;
  for (int i = 0; i < frame.cells; ++i) frame.defs[static_cast<size_t>(i)] = Definition->GetCell(i);

  DrawBackgrounds(surface, frame);
  DrawPreviousBottoms(surface, origin, direction);
  DrawCells(surface, frame);
}

// MergedHeight(i), which only a merge's first cell makes more than the row's.
int32_t TTableRow::DrawnHeight(const TDrawFrame& frame, int i) {
  return frame.Def(i).VMerge == vmFirst ? MergedHeight(i) : Height;
}

bool TTableRow::MergeGoesOn(const TDrawFrame& frame, int32_t x) const {
  return Next && IsMergedContinuation(Next, x - frame.x0);
}

void TTableRow::DrawBackgrounds(TDrawingSurface& surface, const TDrawFrame& frame) {
  const int32_t x0 = frame.x0, y = frame.y;
  int32_t x = x0;
  for (int i = 0; i < frame.cells; ++i) {
    TCellDef& cell = frame.Def(i);
    // White is no background, as for paragraphs: nothing to fill.
    if (!IsMergedContinuation(this, x - x0)) {
      if (cell.CellColor() != clNoBackground) {
        int32_t top = y + cell.GetWidth(bsTop) / 2;
        int32_t height = DrawnRowByRow(cell) ? Height : DrawnHeight(frame, i);
        FillInColor(surface, MakeRect(x, top, x + cell.Width, top + height), cell.CellColor());
      }
    } else if (TCellDef* first = FindMergeStart(this, x - x0).cell();
               first && DrawnRowByRow(*first) && first->CellColor() != clNoBackground) {
      int32_t top = y + first->GetWidth(bsTop) / 2;
      FillInColor(surface, MakeRect(x, top, x + cell.Width, top + Height), first->CellColor());
    }
    x += cell.Width;
  }
}

// The bottom borders of the row above, drawn over this row's backgrounds.
void TTableRow::DrawPreviousBottoms(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Previous || !Previous->Definition) return;
  const int32_t y = origin.y;
  int32_t px = Previous->RowX0(origin.x, direction.x);
  const int previousCells = Previous->DefinedCells();
  for (int i = 0; i < previousCells; ++i) {
    TCellDef& cell = *Previous->Definition->GetCell(i);
    if (cell.VMerge == vmNone) {
      int32_t left = px - cell.GetWidth(bsLeft) / 2;
      FillInColor(surface,
                  MakeRect(left, y, left + cell.Width + cell.GetWidth(bsRight), y + cell.GetWidth(bsBottom)),
                  cell.GetColor(bsBottom));
    }
    px += cell.Width;
  }
}

void TTableRow::DrawCells(TDrawingSurface& surface, const TDrawFrame& frame) {
  int32_t x = frame.x0;
  for (int i = 0; i < frame.cells; ++i) {
    TCellDef& cell = frame.Def(i);
    const TCellPlace place{i, x, IsMergedContinuation(this, x - frame.x0), DrawnHeight(frame, i)};
    try {
      DrawCellContent(surface, frame, place);
      TCellDef* first = place.continuation ? DrawMergePart(surface, frame, place) : nullptr;
      DrawCellSides(surface, frame, place, first);
    } catch (...) {
      surface.SetBackColor(frame.savedBack);
      throw;
    }
    surface.SetBackColor(frame.savedBack);
    x += cell.Width;
  }
}

void TTableRow::DrawCellContent(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place) {
  TCellContent* content = Content(place.index);
  if (place.continuation || !content) return;
  TCellDef& cell = frame.Def(place.index);
  const int32_t x = place.x, merged = place.merged;
  const int32_t leftPadding = Definition->LeftPadding(), rightPadding = Definition->RightPadding();
  int32_t top = frame.y + AlignShift(cell, merged, content->Height, TopBorder);
  surface.SetBackColor(cell.CellColor());
  if (cell.TextFlow == tfBottomToTop) {
    content->Draw(surface, MakePoint(x + leftPadding, top + merged), MakePoint(0, -merged));
  } else if (cell.TextFlow == tfTopToBottom) {
    content->Draw(surface, MakePoint(x + cell.Width - leftPadding, top), MakePoint(0, merged));
  } else if (DrawnRowByRow(cell) && MergeGoesOn(frame, x)) {
    // The part of the merge on this row; the rows below draw the rest.
    TPoint at = MakePoint(x + leftPadding, top + TopBorder);
    int64_t stripTop = int64_t{top} + TopBorder - frame.y;
    DrawStrips(surface, *content, at, MakePoint(cell.Width - leftPadding - rightPadding, 0), stripTop,
               TStripBand{-kAllStrips, Height});
  } else {
    content->Draw(surface, MakePoint(x + leftPadding, top + TopBorder),
                  MakePoint(cell.Width - leftPadding - rightPadding, 0));
  }
}

TCellDef* TTableRow::DrawMergePart(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place) {
  const int32_t x = place.x, y = frame.y;
  TMergeStart start = FindMergeStart(this, x - frame.x0);
  TCellDef* first = start.cell();
  if (!first || !DrawnRowByRow(*first)) return nullptr;
  TCellContent* firstContent = start.row->Content(start.index);
  if (!firstContent || !start.row->Definition) return first;
  // This row's part of the merge, where it lies when the rows stand
  // together; after a break the part starts below the row's top border.
  ITableDefinition& firstDef = *start.row->Definition;
  const int32_t firstLeft = firstDef.LeftPadding(), firstRight = firstDef.RightPadding();
  const int64_t contentTop =
      AlignShift(*first, start.row->MergedHeight(start.index), firstContent->Height, start.row->TopBorder) +
      int64_t{start.row->TopBorder};
  const TStripBand band{start.offset, MergeGoesOn(frame, x) ? start.offset + Height : kAllStrips};
  int64_t at = int64_t{y} - start.offset + contentTop;
  if (!FollowsPrevious) {
    int64_t walked = contentTop;
    if (std::optional<int64_t> firstTop = FirstStripTop(*firstContent, walked, band))
      at += std::max<int64_t>(0, start.offset + TopBorder - *firstTop);
  }
  TPoint from = MakePoint(x + firstLeft, SaturateTwips(at));
  int64_t stripTop = contentTop;
  surface.SetBackColor(first->CellColor());
  DrawStrips(surface, *firstContent, from, MakePoint(first->Width - firstLeft - firstRight, 0), stripTop, band);
  return first;
}

// `first` is the first cell of a merge drawn row by row that this cell continues.
void TTableRow::DrawCellSides(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place,
                              TCellDef* first) {
  TCellDef& cell = frame.Def(place.index);
  const int32_t x = place.x, y = frame.y, merged = place.merged;
  cell.DrawSide(surface, bsLeft, x - cell.GetWidth(bsLeft) / 2, y, Height);
  cell.DrawSide(surface, bsRight, x + cell.Width - cell.GetWidth(bsRight) / 2, y, Height);
  if (!place.continuation) {
    cell.DrawSide(surface, bsTop, x, y, cell.Width);
    // A merge drawn row by row gets its foot from its last row.
    if (!(DrawnRowByRow(cell) && MergeGoesOn(frame, x))) cell.DrawSide(surface, bsBottom, x, y + merged, cell.Width);
  } else if (first) {
    // A merge continued on a new page or column is closed above there.
    if (!FollowsPrevious) first->DrawSide(surface, bsTop, x, y, cell.Width);
    if (Next && !MergeGoesOn(frame, x)) first->DrawSide(surface, bsBottom, x, y + Height, cell.Width);
  }
  if (!Next) {
    if (TCellDef* merge = MergeStartCell(this, x - frame.x0)) {
      int32_t lw = merge->GetWidth(bsLeft), rw = merge->GetWidth(bsRight);
      FillInColor(surface,
                  MakeRect(x - lw / 2, y + merged, x - lw / 2 + rw / 2 + merge->Width + lw / 2,
                           y + merged + merge->GetWidth(bsBottom)),
                  merge->GetColor(bsBottom));
    }
  }
}

// ------------------------------------------------------------------ tables

void TTableParagraph::AddRow(std::unique_ptr<TTableRow> row) {
  if (!row) return;
  row->Next = nullptr;
  row->Previous = LastRow();
  if (row->Previous) row->Previous->Next = row.get();
  rows_.push_back(std::move(row));
}

void TTableParagraph::AddItem(std::unique_ptr<TImage> item) {
  auto* row = dynamic_cast<TTableRow*>(item.get());
  if (!row) throw EDrawingError("A table holds table rows only");
  item.release();
  AddRow(std::unique_ptr<TTableRow>(row));
}

int32_t TTableParagraph::FormatCell(TDrawingSurface& surface, TTableRow& row, int index, TCellDef& cell) {
  ITableDefinition& def = *row.Definition;
  int32_t need = def.AbsRowHeight();
  TCellContent* content = row.Content(index);
  if (cell.TextFlow == tfLeftToRight && content) {
    content->SetWidth(cell.Width - (def.LeftPadding() + def.RightPadding()));
    content->Format(surface, 0);
    need = std::max(content->Height, need);
  }
  if (def.IsExactHeight()) need = def.AbsRowHeight() - row.MaxBorderWidth(bsTop);
  return need;
}

// A merged cell's need lands on the last row of its merge, less the heights
// the rows above it already have. One pass over the rows: each need is kept
// as "need + height of all rows above the merge's first row", so a row's
// height is its largest kept need minus the height of all rows above it.
void TTableParagraph::FormatRows(TDrawingSurface& surface) {
  const size_t n = rows_.size();
  // The last row of the vertical merge starting at each cell: row i's cells
  // at mergeEnd[first[i]...first[i + 1]), one list for the whole table.
  std::vector<size_t> first(n + 1, 0);
  for (size_t i = 0; i < n; ++i) first[i + 1] = first[i] + static_cast<size_t>(rows_[i]->DefinedCells());
  std::vector<uint32_t> mergeEnd(first[n]);
  for (size_t i = n; i-- > 0;) {
    TTableRow& row = *rows_[i];
    int cells = row.DefinedCells();
    std::fill(mergeEnd.begin() + static_cast<std::ptrdiff_t>(first[i]),
              mergeEnd.begin() + static_cast<std::ptrdiff_t>(first[i + 1]), static_cast<uint32_t>(i));
    if (i + 1 == n) continue;
    TTableRow& next = *rows_[i + 1];
    const size_t nextCells = first[i + 2] - first[i + 1];
    int32_t x = 0;
    for (int c = 0; c < cells; ++c) {
      if (next.Definition) {
        int below = next.Definition->CellAt(x);
        if (below >= 0 && next.Definition->GetCell(below)->VMerge == vmContinue &&
            static_cast<size_t>(below) < nextCells)
          mergeEnd[first[i] + static_cast<size_t>(c)] = mergeEnd[first[i + 1] + static_cast<size_t>(below)];
      }
      x += row.Cell(c)->Width;
    }
  }

  // Needs are never negative: a row that nothing needs is 0 high.
  std::vector<int64_t> need(n, 0);
  int64_t above = 0;  // the height of all rows above the current one
  int32_t bottomAbove = 0;
  bool vertical = false;  // a cell with vertical text, formatted below
  for (size_t i = 0; i < n; ++i) {
    TTableRow& row = *rows_[i];
    row.TopBorder = std::max(i == 0 ? 0 : bottomAbove, row.MaxBorderWidth(bsTop));
    bottomAbove = row.MaxBorderWidth(bsBottom);
    const int cells = static_cast<int>(first[i + 1] - first[i]);
    for (int c = 0; c < cells; ++c) {
      TCellDef& cell = *row.Definition->GetCell(c);
      if (cell.TextFlow != tfLeftToRight) vertical = true;
      int64_t e = static_cast<int64_t>(FormatCell(surface, row, c, cell)) + row.TopBorder;
      uint32_t target = mergeEnd[first[i] + static_cast<size_t>(c)];
      need[target] = std::max(need[target], e + above);
    }
    int64_t height = std::max<int64_t>(0, need[i] - above);
    row.Height = static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max()));
    row.Formatted = true;
    above += row.Height;
  }

  // Vertical text runs along the merged height, known only now.
  if (!vertical) return;
  for (const auto& row : rows_)
    for (int c = 0; c < row->DefinedCells(); ++c) {
      TCellContent* content = row->Content(c);
      if (row->Cell(c)->TextFlow != tfLeftToRight && content) {
        content->SetWidth(row->MergedHeight(c));
        content->Format(surface, 0);
      }
    }
}

void TTableParagraph::Format(TDrawingSurface& surface, int32_t) {
  if (rows_.empty()) return;
  for (const auto& row : rows_) {
    row->Height = 0;
    row->TopBorder = 0;
  }
  FormatRows(surface);
  int64_t height = 0;
  for (const auto& row : rows_) height += row->Height;
  Height = static_cast<int32_t>(std::min<int64_t>(height, std::numeric_limits<int32_t>::max()));
  if (!RepeatHeader) {
    for (const auto& row : rows_)
      if (row->Definition && row->Definition->IsHeaderRow()) {
        auto header = std::make_shared<TTextSequence>();
        header->AddBorrowedItem(row.get());
        RepeatHeader = header;
        break;
      }
  }
}

}  // namespace rtf
