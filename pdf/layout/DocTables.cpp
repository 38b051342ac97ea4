/*
 * Builds and draws table rows. TTableDef holds a row's cell definitions and resolves each cell's
 * padding. TTableRow gathers one paragraph text per cell as the row is read. TRowFormatState lays
 * the row out into a TRowGraph, measuring each cell, placing its anchored objects and passing the
 * overflow of vertically merged cells into the next row's cellHeights. It does this through
 * TTableRow fields shared between neighbouring rows: cellHeights, rowHeight and topGap. TRowGraph
 * then draws backgrounds, objects, text, side bars and border strips, and can cut itself in two
 * between lines.
 */
#include "pdf/layout/DocTables.h"

#include <algorithm>

namespace pagrin {

// ---------------------------------------------------------------------------
// Definitions

void TCellDef::Reset() {
  TBorderDef::Reset();
  leftOffset = rightEdge = shading = 0;
  patternColor = 0;
  backgroundColor = clNone;
  verticalMerge = 0;
  // -1 makes the padding getters fall back to the row's value, and then to the cell margin or 0.
  paddingLeft = paddingRight = paddingTop = paddingBottom = -1;
}

TCellDef& TTableDef::AddCell() {
  // Once kMaxCells cells exist, the last cell is returned instead of a new one, so a caller's
  // writes land on cell 40.
  if (cells_.size() >= static_cast<size_t>(kMaxCells)) return *cells_.back();
  cells_.push_back(std::make_unique<TCellDef>(0));
  // Only the first cell measures its Width() from the table's left position; later cells keep
  // leftOffset 0.
  if (cells_.size() == 1) cells_[0]->leftOffset = left;
  return *cells_.back();
}

TCellDef& TTableDef::GetCell(int32_t index) {
  // Out-of-range indexes are clamped rather than rejected: GetCell(-3) yields cell 0 and
  // GetCell(100) yields cell 39, after empty cells with border colour clNone are appended up to
  // that index.
  index = std::clamp(index, 0, kMaxCells - 1);
  while (static_cast<int32_t>(cells_.size()) <= index) cells_.push_back(std::make_unique<TCellDef>(clNone));
  // Refreshed on every request for cell 0, so the first cell follows a changed left position.
  if (index == 0) cells_[0]->leftOffset = left;
  return *cells_[static_cast<size_t>(index)];
}

int32_t TTableDef::GetCellPaddingLeft(int32_t index) {
  const int16_t own = GetCell(index).paddingLeft;
  // The cell's own value wins, then the row's, then GetCellMargin(). For example, with both at -1,
  // leftCellMargin 108 and gap 72, the result is 108.
  return own >= 0 ? own : paddingLeft >= 0 ? paddingLeft : GetCellMargin();
}

int32_t TTableDef::GetCellPaddingRight(int32_t index) {
  const int16_t own = GetCell(index).paddingRight;
  return own >= 0 ? own : paddingRight >= 0 ? paddingRight : GetCellMargin();
}

int32_t TTableDef::GetCellPaddingTop(int32_t index) {
  const int16_t own = GetCell(index).paddingTop;
  // Top and bottom have no margin fallback: with neither the cell nor the row giving a value, the
  // padding is 0.
  return own >= 0 ? own : std::max<int16_t>(paddingTop, 0);
}

int32_t TTableDef::GetCellPaddingBottom(int32_t index) {
  const int16_t own = GetCell(index).paddingBottom;
  return own >= 0 ? own : std::max<int16_t>(paddingBottom, 0);
}

int32_t TTableDef::CellIndexAt(int32_t x) {
  int32_t i = 0;
  while (x > 0 && i < GetCellCount()) x -= cells_[static_cast<size_t>(i++)]->Width();
  return x < 0 ? -1 : i;
}

// ---------------------------------------------------------------------------
// The row paragraph

TTableRow::TTableRow(ITableDefinitionPtr table) : definition(std::move(table)) {
  // Cell 0's text exists from the start, so paragraphs added before the first NextCell go into it.
  texts_.push_back(std::make_unique<TParagraphText>());
}

void TTableRow::NextCell() {
  // filled_ counts cell ends up to 40. current_ stops at index 39, so text after the 40th cell end
  // is appended to the last cell's text.
  filled_ = std::min(filled_ + 1, kMaxCells);
  if (current_ >= kMaxCells - 1) return;
  ++current_;
  texts_.push_back(std::make_unique<TParagraphText>());
}

void TTableRow::AddParagraph(std::unique_ptr<TParagraph> paragraph) {
  // Only text paragraphs are marked as standing in a cell; other paragraph kinds are appended
  // unchanged.
  if (auto* text = dynamic_cast<TTextParagraph*>(paragraph.get())) text->inTableCell = true;
  texts_[static_cast<size_t>(current_)]->Append(std::move(paragraph));
}

void TTableRow::SetSectionNumber(int32_t number) {
  // Stored for PlaceCellObject, which passes it on to CreateGraphic; only filled cells' texts
  // receive it.
  sectionNumber_ = number;
  for (int32_t i = 0; i < filled_; ++i) texts_[static_cast<size_t>(i)]->SetSectionNumber(number);
}

bool TTableRow::GetKeepNext() {
  for (int32_t i = 0; i < filled_; ++i)
    for (TParagraph* p = texts_[static_cast<size_t>(i)]->First(); p; p = p->Next())
      if (p->GetKeepNext()) return true;
  return false;
}

std::unique_ptr<TFormatState> TTableRow::CreateFormatState(TGraphicsState& state) {
  return std::make_unique<TRowFormatState>(*this, state);
}

int32_t TTableRow::CellX(int32_t n) {
  int32_t x = 0;
  // Sums the definition's widths of the cells before n. GetCell creates any that are missing, so
  // CellX(n) past the definition's end adds only zero-width cells.
  for (int32_t k = 0; k < n; ++k) x += definition->GetCell(k).Width();
  return x;
}

int32_t TTableRow::MaxBorderWidth(int side) {
  int32_t widest = 0;
  for (int32_t i = 0; i < filled_; ++i) widest = std::max(widest, definition->GetCell(i).GetWidth(side));
  return widest;
}

// Only a cell starting a merged range (kind 1) reaches past its own row. It adds the rowHeight of
// each following row in which a cell starts at the same x, and stops at the first row where none
// does. Each rowHeight is as last set by that row's own LayOut, and is 0 before it.
int32_t TTableRow::MergedHeight(int32_t j) {
  int32_t height = rowHeight;
  if (definition->GetCell(j).verticalMerge != 1) return height;
  const int32_t x = CellX(j);
  for (auto* next = dynamic_cast<TTableRow*>(Next()); next; next = dynamic_cast<TTableRow*>(next->Next())) {
    const int32_t k = next->definition->CellIndexAt(x);
    if (k < 0 || k >= next->definition->GetCellCount()) break;
    height += next->rowHeight;
  }
  return height;
}

// ---------------------------------------------------------------------------
// Laying a row out

void TCellFormatColumn::AddLine(std::unique_ptr<TTextElement> line, int32_t y) {
  // Remembered so the final y can be shifted by however much filler was inserted before the line.
  const int32_t before = UsedHeight();
  // Space before a paragraph may lie beside an object; text goes on below
  // every object it would stand beside.
  for (bool moved = !(line->flags & TTextElement::Filler); moved;) {
    moved = false;
    // The band the line would take if placed now; after each inserted filler it is measured again,
    // since moving down may reach another blocked span.
    const int64_t top = UsedHeight(), bottom = top + line->GetHeight();
    for (const TSpan& span : blocked_) {
      if (span.top >= bottom || span.bottom <= top) continue;
      std::unique_ptr<TTextElement> gap =
          line->paragraph ? line->paragraph->CreateLine(span.bottom - UsedHeight(), line->availableWidth) : nullptr;
      // Without a paragraph, or when CreateLine returns nothing, moved stays false and the line is
      // placed where it is.
      if (!gap) break;
      gap->flags |= TTextElement::Filler;
      TSimpleFormatColumn::AddLine(std::move(gap), UsedHeight());
      moved = true;
      break;
    }
  }
  TSimpleFormatColumn::AddLine(std::move(line), ClampLength(int64_t{y} + UsedHeight() - before));
}

std::unique_ptr<TPageGraphic> TRowFormatState::PlaceCellObject(int32_t index, bool turned,
                                                                const TAnchoredObject& anchored,
                                                                int32_t textBottom) {
  TTableRow& row = row_;
  ITableDefinition& def = *row.definition;
  std::unique_ptr<TPageGraphic> graphic = anchored.object->CreateGraphic(state_, row.SectionNumber());
  // A null graphic means the object is left out of the row.
  if (!graphic) return nullptr;
  // Left and right are row coordinates: the cell's left edge plus its left padding, and its right
  // edge minus its right padding.
  const int32_t left = row.CellX(index) + def.GetCellPaddingLeft(index);
  const int32_t right = row.CellX(index) + def.GetCell(index).Width() - def.GetCellPaddingRight(index);
  // An object stands in its cell whatever its record measures it from (the
  // page, the margins), as word processors lay a cell's objects out: from
  // the cell and its paragraph, never above the cell. Turned text has its
  // paragraphs across the cell: its objects stand at the cell's top.
  const TPositioning& pos = anchored.object->positioning;
  // For vertical references 0 and 3 the box top moves down to where the anchoring paragraph starts
  // in the cell's text; other references measure from the text's top.
  const bool onParagraph = !turned && (pos.vertRef == 0 || pos.vertRef == 3);
  const int32_t textTop = row.topGap + def.GetCellPaddingTop(index);
  const int32_t top = ClampLength(int64_t{textTop} + (onParagraph ? anchored.paragraphTop : 0));
  const TPoint at = PositionInBox(pos, TRect{left, top, right, ClampLength(int64_t{textTop} + textBottom)});
  graphic->left = at.x;
  // Whatever PositionInBox returns, the object is not drawn above the row's top border strip.
  graphic->top = std::max<int32_t>(at.y, row.topGap);
  graphic->ownerParagraph = anchored.paragraph;
  return graphic;
}

TLaidOutCell TRowFormatState::LayOutCell(TRowGraph& graph, int32_t index, uint8_t flow, int32_t width) {
  TParagraphText& text = row_.CellText(index);
  const bool turned = flow != TTextLines::NoRotation;
  // The cell's text starts in the attributes in force where it is laid out,
  // so that it draws as it was measured.
  const TTextState start = CaptureTextState(state_);
  auto layOut = [&](const std::function<void(const TAnchoredObject&, TCellFormatColumn&)>& reached) {
    // Each pass restores the attributes in force at the start, so the second pass measures exactly
    // as the first did.
    RestoreTextState(state_, start);
    TLaidOutCell cell;
    cell.lines = std::make_unique<TTextLines>(start);
    cell.lines->rotation = flow;
    TCellFormatColumn column(*cell.lines, width);
    cell.lines->SetWidth(column.GetWidth());
    cell.anchored = text.FormatAllAnchoring(state_, column, [&](const TAnchoredObject& a) {
      if (reached) reached(a, column);
    });
    return cell;
  };
  TLaidOutCell cell = layOut(nullptr);
  // With no anchored objects the first pass is the result, and the cell is laid out only once.
  if (cell.anchored.empty()) return cell;
  // Again, each object placed as its paragraph is reached, and the text
  // after it kept clear of it; where the text ends without them measures
  // objects that stand at the foot of what they are anchored in.
  const int32_t textBottom = cell.lines->GetHeight();
  std::vector<std::unique_ptr<TPageGraphic>> objects;
  cell = layOut([&](const TAnchoredObject& a, TCellFormatColumn& column) {
    std::unique_ptr<TPageGraphic> graphic = PlaceCellObject(index, turned, a, textBottom);
    if (!graphic) return;
    // Only objects in front of the text, in a cell that is not turned, block lines. The span is
    // converted from row coordinates back to the top of the cell's text, which is what the column
    // measures from.
    if (!turned && graphic->zOrder >= TTextLines::kTextZOrder) {
      const int64_t top = int64_t{graphic->top} - row_.topGap - row_.definition->GetCellPaddingTop(index);
      column.Block(TSpan{ClampLength(top), ClampLength(top + graphic->GetHeight())});
    }
    objects.push_back(std::move(graphic));
  });
  // Objects move to the graph only after the final pass, so none are left over from the first
  // pass.
  for (auto& object : objects) graph.objects.push_back(std::move(object));
  return cell;
}

std::unique_ptr<TRowGraph> TRowFormatState::LayOut() {
  TTableRow& row = row_;
  ITableDefinition& def = *row.definition;
  auto* previous = dynamic_cast<TTableRow*>(row.Previous());
  auto* next = dynamic_cast<TTableRow*>(row.Next());
  const int32_t cells = row.FilledCells();
  auto graph = std::make_unique<TRowGraph>();
  graph->paragraph = &row;
  graph->definition = row.definition;
  if (previous) graph->previousDefinition = previous->definition;
  graph->cells.resize(static_cast<size_t>(cells));

  // Raised to the widest top border of the filled cells, and never lowered here, so a re-layout
  // keeps the larger value.
  row.topGap = static_cast<int16_t>(std::max<int32_t>(row.topGap, row.MaxBorderWidth(bsTop)));
  // The first row of a table starts with no carried heights. Later rows keep what the row above
  // wrote into them.
  if (!previous) std::fill(std::begin(row.cellHeights), std::end(row.cellHeights), 0);
  for (int32_t i = 0; i < cells; ++i) {
    TCellDef& cell = def.GetCell(i);
    // Continued merged cells keep their carried height. Turned cells are measured only after the
    // row height is known, because their width is the cell's height.
    if (cell.verticalMerge == 2 || cell.textFlow != 0) continue;
    const size_t placed = graph->objects.size();
    const int32_t width = cell.Width() - def.GetCellPaddingLeft(i) - def.GetCellPaddingRight(i);
    TLaidOutCell laidOut = LayOutCell(*graph, i, TTextLines::NoRotation, width);
    // The cell holds its objects as it holds its text.
    int64_t objects = 0;
    // How far the cell's objects reach below the top of its text, so a cell grows to hold them.
    for (size_t k = placed; k < graph->objects.size(); ++k)
      objects = std::max(objects, int64_t{graph->objects[k]->top} - row.topGap - def.GetCellPaddingTop(i) +
                                      graph->objects[k]->GetHeight());
    // A cell is as high as its writer makes it: its padding above and below
    // the text, and the space after its last paragraph, which nothing
    // follows in the cell.
    TRowGraph::TCell& out = graph->cells[static_cast<size_t>(i)];
    TParagraph* last = row.CellText(i).Last();
    out.above = def.GetCellPaddingTop(i);
    out.below = def.GetCellPaddingBottom(i) + (last ? std::max(last->GetSpaceAfter(), 0) : 0);
    const int32_t content = ClampLength(std::max<int64_t>(laidOut.lines->GetHeight(), objects) + row.topGap +
                                        out.above + out.below);
    const int32_t fixed = def.GetRowHeight() + row.topGap;
    int32_t& height = row.cellHeights[i];
    // An exact height (definition rowHeight < 0) ignores the content. An at-least height takes the
    // larger: rowHeight 400, topGap 15 and content 250 give 415.
    if (def.IsExactHeight()) height = fixed;
    else if (def.GetRowHeight() > 0) height = std::max(fixed, content);
    else height = content;
    out.lines = std::move(laidOut.lines);
  }

  // The next row's heights are cleared first, so after this loop they hold only what this row
  // carries into them.
  if (next) std::fill(std::begin(next->cellHeights), std::end(next->cellHeights), 0);
  int32_t a = 0;
  for (int32_t i = 0; i < cells; ++i)
    if (def.GetCell(i).verticalMerge == 0) a = std::max(a, row.cellHeights[i]);
  for (int32_t i = 0; i < cells && next; ++i) {
    if (def.GetCell(i).verticalMerge == 0) continue;
    const int32_t k = next->definition->CellIndexAt(row.CellX(i));
    // Height is carried only into a continued cell (kind 2) that starts at the same x in the next
    // row.
    if (k < 0 || k >= next->definition->GetCellCount() || next->definition->GetCell(k).verticalMerge != 2) continue;
    // With a at 500, a merged cell measuring 800 passes 300 down and keeps 500 here; one measuring
    // 400 carries 0.
    const int32_t carry = std::max(0, row.cellHeights[i] - a);
    next->cellHeights[k] = carry;
    row.cellHeights[i] -= carry;
  }
  int32_t height = 0;
  for (int32_t i = 0; i < cells; ++i) height = std::max(height, row.cellHeights[i]);
  row.rowHeight = height;
  graph->rowHeight = height;
  graph->topGap = row.topGap;

  for (int32_t j = 0; j < cells; ++j) {
    TRowGraph::TCell& out = graph->cells[static_cast<size_t>(j)];
    // The first cell of a merged range spans the following rows, as far as MergedHeight reads
    // them.
    out.height = row.MergedHeight(j);
    TCellDef& cell = def.GetCell(j);
    if (cell.textFlow == 0 || cell.verticalMerge == 2) continue;
    // The text angle is set only for this layout and reset afterwards, so horizontal cells laid
    // out later are not turned.
    state_.SetTextAngle(cell.textFlow == 1 ? 900 : -900);
    TLaidOutCell laidOut = LayOutCell(*graph, j, cell.textFlow, out.height);
    state_.SetTextAngle(0);
    out.lines = std::move(laidOut.lines);
  }

  // Top borders come from unmerged cells and from the first cell of each merged range; continued
  // cells draw no top border inside their range. The previous row's bottom borders of unmerged
  // cells share the same strip, where the thicker line wins.
  graph->AddSide(def, cells, bsTop, 1u << 0 | 1u << 1);
  if (previous) graph->AddSide(*previous->definition, previous->FilledCells(), bsBottom, 1u << 0);
  return graph;
}

int TRowFormatState::NextLine(int32_t width, TTextState& textState, std::unique_ptr<TTextElement>& line) {
  // A row hands its own text state back as the default; its cells carry their states in their own
  // lines.
  textState = TTextState{};
  std::unique_ptr<TRowGraph> graph;
  // On the first call the whole row is laid out. A second call happens only after MoreLines, which
  // is returned only for a table's last row.
  if (lines_ == 0) {
    graph = LayOut();
    graph->flags |= TTextElement::FirstLine;
  } else {
    // The bottom strip of the table's last row.
    graph = std::make_unique<TRowGraph>();
    graph->paragraph = &row_;
    graph->definition = row_.definition;
    graph->AddSide(*row_.definition, row_.FilledCells(), bsBottom, 1u << 0 | 1u << 1 | 1u << 2);
    graph->rowHeight = row_.MaxBorderWidth(bsBottom);
  }
  graph->availableWidth = width;
  ++lines_;
  // Rows followed by another row end after one element. The last row returns MoreLines once, so
  // its bottom border strip follows as a second element.
  const int code = dynamic_cast<TTableRow*>(row_.Next()) || lines_ > 1 ? LastLine : MoreLines;
  if (code == LastLine) graph->flags |= TTextElement::LastLine;
  line = std::move(graph);
  return code;
}

void TRowFormatState::UndoLine(std::unique_ptr<TTextElement> line) {
  line.reset();
  // Going back to 0 makes the next NextLine lay the row out again.
  if (lines_ > 0) --lines_;
}

// ---------------------------------------------------------------------------
// The laid-out row

void TRowGraph::AddSpan(int32_t a, int32_t b, int32_t thickness, uint32_t color) {
  // Breakpoints are kept in int16_t, so positions beyond its range are truncated.
  const auto a16 = static_cast<int16_t>(a), b16 = static_cast<int16_t>(b);
  // Adds a breakpoint at x that copies the values of the one before it, so splitting a segment
  // leaves its appearance unchanged. Before the first breakpoint the thickness is 0.
  auto ensure = [this](int16_t x) {
    auto at = std::lower_bound(segments.begin(), segments.end(), x,
                               [](const TBreakpoint& p, int16_t value) { return p.x < value; });
    if (at != segments.end() && at->x == x) return;
    TBreakpoint point;
    if (at != segments.begin()) point = *(at - 1);
    else point.thickness = 0;
    point.x = x;
    segments.insert(at, point);
  };
  ensure(a16);
  ensure(b16);
  for (TBreakpoint& p : segments)
    if (p.x >= a16 && p.x < b16 && p.thickness < thickness) {
      p.thickness = thickness;
      p.color = color;
    }
}

void TRowGraph::AddSide(ITableDefinition& def, int32_t cellCount, int side, unsigned merges) {
  int32_t x = 0;
  for (int32_t i = 0; i < cellCount; ++i) {
    TCellDef& cell = def.GetCell(i);
    const int32_t w = cell.GetWidth(side);
    // The bitmask is tested by merge kind: 1u<<0|1u<<1 takes unmerged cells and the first cells of
    // merged ranges.
    if (w > 0 && (merges >> cell.verticalMerge & 1u)) {
      const int32_t l = cell.GetWidth(bsLeft), r = cell.GetWidth(bsRight);
      // Example: x 0, left border 20, right border 10 and width 1000 give the span from -10 to -10
      // + 15 + 1000 = 1005.
      const int32_t from = x - l / 2;
      AddSpan(from, from + (l + r) / 2 + cell.Width(), w, cell.GetColor(side));
    }
    // x advances past skipped cells too, so later cells keep their positions.
    x += cell.Width();
  }
}

void TRowGraph::Draw(TGraphicsState& state, TPoint origin) {
  if (!definition) return;
  ITableDefinition& def = *definition;
  const int32_t rowTop = origin.y + y;
  const int32_t rowLeft = origin.x + def.GetLeft();
  const uint32_t brush = state.GetBrushColor();
  const int32_t count = static_cast<int32_t>(cells.size());

  int32_t x = rowLeft;
  for (int32_t i = 0; i < count; ++i) {
    TCellDef& cell = def.GetCell(i);
    const uint32_t colour = cell.CellColor();
    // Continued cells draw no background; the first cell of the range fills its merged height down
    // over them.
    if (cell.verticalMerge != 2 && colour != clNone) {
      state.SetBrushColor(colour);
      state.FillRect(TRect{x, rowTop, x + cell.Width(), rowTop + cells[static_cast<size_t>(i)].height});
      state.SetBrushColor(brush);
    }
    x += cell.Width();
  }
  // Objects behind the text, then the text, then those in front of it.
  auto drawObjects = [&](bool behindText) {
    for (const auto& object : objects)
      if ((object->zOrder < TTextLines::kTextZOrder) == behindText) state.DrawGraphic(rowLeft, rowTop, object.get());
  };
  drawObjects(true);

  x = rowLeft;
  for (int32_t i = 0; i < count; ++i) {
    TCellDef& cell = def.GetCell(i);
    const TCell& c = cells[static_cast<size_t>(i)];
    const int32_t w = cell.Width();
    const int32_t m = def.GetCellPaddingLeft(i);
    if (cell.verticalMerge != 2 && c.lines) {
      const int32_t linesHeight = c.lines->GetHeight() + c.above + c.below;
      int32_t ty = rowTop;
      // Alignment uses the cell's full height less topGap and the text's height with its padding
      // and space after. Centred text takes half the leftover room, and bottom-aligned text takes
      // all of it.
      if (cell.verticalAlign == 1) ty += (c.height - linesHeight - topGap) / 2;
      else if (cell.verticalAlign == 2) ty += c.height - linesHeight - topGap;
      state.SetBrushColor(cell.CellColor());
      // Text running bottom to top starts at the cell's bottom edge, and text running top to
      // bottom starts at its right edge less the padding.
      if (cell.textFlow == 1) state.DrawGraphic(x + m, ty + c.height, c.lines.get());
      else if (cell.textFlow == 2) state.DrawGraphic(x + w - m, ty, c.lines.get());
      else state.DrawGraphic(x + m, ty + topGap + c.above, c.lines.get());
    }
    // A side bar is centred on the cell's edge, runs the full row height and is drawn for
    // continued cells as well.
    auto bar = [&](int side, int32_t at) {
      const int32_t bw = cell.GetWidth(side);
      if (bw <= 0 || cell.GetColor(side) == clNone) return;
      state.SetBrushColor(cell.GetColor(side));
      state.FillRect(TRect{at - bw / 2, rowTop, at - bw / 2 + bw, rowTop + rowHeight});
    };
    bar(bsLeft, x);
    bar(bsRight, x + w);
    state.SetBrushColor(brush);
    x += w;
  }
  drawObjects(false);

  // The last breakpoint only closes the segment before it and draws nothing itself.
  for (size_t k = 0; k + 1 < segments.size(); ++k) {
    const TBreakpoint& p = segments[k];
    if (p.thickness <= 0 || p.color == clNone) continue;
    state.SetBrushColor(p.color);
    state.FillRect(TRect{rowLeft + p.x, rowTop, rowLeft + segments[k + 1].x, rowTop + p.thickness});
  }
  state.SetBrushColor(brush);
}

bool TRowGraph::Divisible() {
  for (const TCell& cell : cells)
    if (cell.lines && cell.lines->rotation == TTextLines::NoRotation && cell.lines->Count() > 1) return true;
  return false;
}

std::unique_ptr<TTextElement> TRowGraph::SplitAt(int32_t limit, TGraphicsState& state) {
  // Per cell, how many of its lines end within the limit. Turned text
  // stays whole in the first part.
  std::vector<int32_t> keep(cells.size(), -1);
  bool anyKept = false, anyMoved = false;
  for (size_t i = 0; i < cells.size(); ++i) {
    TTextLines* lines = cells[i].lines.get();
    if (!lines || lines->rotation != TTextLines::NoRotation) continue;
    // Example: limit 600, topGap 15, above 50 and below 100 leave room for 435. Lines at y 0, 200
    // and 400, each 200 high, keep 2.
    const int32_t room = limit - topGap - cells[i].above - cells[i].below;
    int32_t n = 0;
    while (n < lines->Count() && int64_t{lines->Items(n)->y} + lines->Items(n)->GetHeight() <= room) ++n;
    keep[i] = n;
    anyKept = anyKept || n > 0;
    anyMoved = anyMoved || n < lines->Count();
  }
  // There is no cut if no cell keeps a line, or if every cell fits whole.
  if (!anyKept || !anyMoved) return nullptr;

  auto rest = std::make_unique<TRowGraph>();
  rest->paragraph = paragraph;
  rest->availableWidth = availableWidth;
  rest->definition = definition;
  rest->previousDefinition = previousDefinition;
  rest->topGap = topGap;
  // Objects are not copied and stay with the first part.
  rest->segments = segments;  // the continued row opens with its top borders again
  rest->cells.resize(cells.size());
  int32_t kept = topGap, moved = topGap;
  for (size_t i = 0; i < cells.size(); ++i) {
    TTextLines* lines = cells[i].lines.get();
    if (!lines) continue;
    if (keep[i] >= 0 && keep[i] < lines->Count()) {
      std::vector<std::unique_ptr<TTextElement>> tail;
      while (lines->Count() > keep[i]) tail.push_back(lines->RemoveLast());
      auto continued =
          std::make_unique<TTextLines>(TextStateAtLine(state, lines->textState, *tail.back()));
      continued->SetWidth(lines->GetWidth());
      const int32_t shift = tail.back()->y;
      for (; !tail.empty(); tail.pop_back()) {
        tail.back()->y -= shift;
        continued->Add(std::move(tail.back()));
      }
      moved = std::max(moved, topGap + cells[i].above + continued->GetHeight() + cells[i].below);
      rest->cells[i].lines = std::move(continued);
    }
    rest->cells[i].above = cells[i].above;
    rest->cells[i].below = cells[i].below;
    // Cells that are turned or fit whole keep all their lines and count fully toward the kept
    // height.
    kept = std::max(kept, topGap + cells[i].above + lines->GetHeight() + cells[i].below);
  }
  rowHeight = kept;
  rest->rowHeight = moved;
  for (size_t i = 0; i < cells.size(); ++i) {
    // Each part gives all its cells one height, so merged heights do not reach past a cut.
    cells[i].height = kept;
    rest->cells[i].height = moved;
  }
  // Only the first part stays FirstLine and only the rest stays LastLine.
  rest->flags = static_cast<uint16_t>(flags & ~FirstLine);
  flags = static_cast<uint16_t>(flags & ~LastLine);
  return rest;
}

void TRowGraph::ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
  for (TCell& cell : cells)
    if (cell.lines) cell.lines->ResolvePageNumbers(pageNumber, pageCount);
  // Objects are resolved as well as text, since page-number fields may stand in either.
  for (const auto& object : objects) object->ResolvePageNumbers(pageNumber, pageCount);
}

}  // namespace pagrin
