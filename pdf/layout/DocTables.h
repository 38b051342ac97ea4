#pragma once
// Table rows: the row definition with its cells, the row paragraph that
// holds one paragraph text per cell, and the laid-out row that draws cell
// backgrounds, cell text and borders. Vertically merged cells carry the
// height that does not fit into their row on to the row below.
#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/layout/FmtText.h"

namespace pagrin {

// One cell of a row definition; its border sides are the cell's borders.
class TCellDef : public TBorderDef {
 public:
  explicit TCellDef(uint32_t borderColor = 0) : TBorderDef(borderColor) {}
  int16_t leftOffset = 0;  // the table's left position for the first cell
  int16_t rightEdge = 0;   // \cellx minus the previous \cellx
  int16_t shading = 0;     // hundredths of a percent
  uint32_t patternColor = 0;
  uint32_t backgroundColor = clNone;
  uint8_t verticalMerge = 0;  // 1 first of a merged range, 2 continued
  uint8_t verticalAlign = 0;  // 0 top, 1 centred, 2 bottom
  uint8_t textFlow = 0;       // 0 horizontal, 1 bottom to top, 2 top to bottom
  // The room between the cell's edges and its text, -1 where the cell
  // gives none of its own: the row's then.
  int16_t paddingLeft = -1, paddingRight = -1;
  int16_t paddingTop = -1, paddingBottom = -1;

  int32_t Width() const { return rightEdge - leftOffset; }
  uint32_t CellColor() const { return Blend(patternColor, backgroundColor, shading / 10000.0f); }
  void Reset();
};

class ITableDefinition {
 public:
  virtual ~ITableDefinition() = default;
  // A missing cell is made on demand (no borders, no colour).
  virtual TCellDef& GetCell(int32_t index) = 0;
  virtual int32_t GetCellMargin() = 0;
  // The room between cell `index`'s left or right edge and its text.
  virtual int32_t GetCellPaddingLeft(int32_t index) = 0;
  virtual int32_t GetCellPaddingRight(int32_t index) = 0;
  // The room between cell `index`'s top or bottom edge and its text.
  virtual int32_t GetCellPaddingTop(int32_t index) = 0;
  virtual int32_t GetCellPaddingBottom(int32_t index) = 0;
  virtual int32_t GetGap() = 0;
  // The index of the cell that starts at x, the cell count at or past the
  // row's end, -1 inside a cell.
  virtual int32_t CellIndexAt(int32_t x) = 0;
  virtual int32_t GetCellCount() = 0;
  virtual bool IsExactHeight() = 0;
  virtual int32_t GetRowHeight() = 0;
  virtual bool IsHeaderRow() = 0;
  virtual int32_t GetLeft() = 0;
  virtual uint8_t GetJustification() = 0;
};
using ITableDefinitionPtr = std::shared_ptr<ITableDefinition>;

class TTableDef : public TBorderDef, public ITableDefinition {
 public:
  static constexpr int32_t kMaxCells = 40;
  int16_t rowHeight = 0;  // < 0 exactly, > 0 at least, 0 automatic
  int16_t left = 0;
  uint8_t justification = 0;  // kept: every row stands at the left position
  int16_t leftCellMargin = 0;
  int16_t gap = 0;
  // The row's room on each side of its cells' text, -1 where it gives none:
  // the cell margin then (\trgaph, as older writers give it).
  int16_t paddingLeft = -1, paddingRight = -1;
  // Above and below its cells' text, -1 where it gives none: none then.
  int16_t paddingTop = -1, paddingBottom = -1;
  bool keep = false;       // kept only
  bool headerRow = false;  // heads every page and column the table goes on to

  // Appends a cell with border colour 0; the 41st and later are not kept.
  TCellDef& AddCell();
  TCellDef& GetCell(int32_t index) override;
  int32_t GetCellMargin() override { return std::max(leftCellMargin, gap); }
  int32_t GetCellPaddingLeft(int32_t index) override;
  int32_t GetCellPaddingRight(int32_t index) override;
  int32_t GetCellPaddingTop(int32_t index) override;
  int32_t GetCellPaddingBottom(int32_t index) override;
  int32_t GetGap() override { return gap; }
  int32_t CellIndexAt(int32_t x) override;
  int32_t GetCellCount() override { return static_cast<int32_t>(cells_.size()); }
  bool IsExactHeight() override { return rowHeight < 0; }
  int32_t GetRowHeight() override { return rowHeight < 0 ? -rowHeight : rowHeight; }
  bool IsHeaderRow() override { return headerRow; }
  int32_t GetLeft() override { return left; }
  uint8_t GetJustification() override { return justification; }

 private:
  std::vector<std::unique_ptr<TCellDef>> cells_;
};

class TTableRow : public TDocParagraph {
 public:
  static constexpr int32_t kMaxCells = TTableDef::kMaxCells;
  explicit TTableRow(ITableDefinitionPtr table);

  int32_t rowHeight = 0;  // of the last layout
  int16_t topGap = 0;
  int32_t cellHeights[kMaxCells] = {};
  ITableDefinitionPtr definition;

  // The next cell; past the 40th, text goes on into the 40th.
  void NextCell();
  void AddParagraph(std::unique_ptr<TParagraph> paragraph);
  int32_t CurrentCell() const { return current_; }
  // Cells that received their \cell.
  int32_t FilledCells() const { return filled_; }
  TParagraphText& CellText(int32_t index) { return *texts_.at(static_cast<size_t>(index)); }

  // Its cells' positioned objects are not its own: each stands in its cell,
  // placed with the row's layout.
  void SetSectionNumber(int32_t number) override;
  std::unique_ptr<TFormatState> CreateFormatState(TGraphicsState& state) override;
  // A row whose text is kept with the next (\keepn in a cell) is kept with
  // the row after it, as word processors keep a table's heading rows with
  // its first row.
  bool GetKeepNext() override;

  int32_t CellX(int32_t n);
  int32_t MaxBorderWidth(int side);
  int32_t MergedHeight(int32_t j);
  int32_t SectionNumber() const { return sectionNumber_; }

 private:
  std::vector<std::unique_ptr<TParagraphText>> texts_;
  int32_t current_ = 0;
  int32_t filled_ = 0;
  int32_t sectionNumber_ = 0;
};

class TRowGraph : public TTextElement {
 public:
  struct TBreakpoint {
    int16_t x = 0;
    int32_t thickness = 0;
    uint32_t color = 0;
  };
  struct TCell {
    std::unique_ptr<TTextLines> lines;
    int32_t height = 0;
    // The room above the cell's text (its top padding) and below it (the
    // space after its last paragraph and its bottom padding).
    int32_t above = 0, below = 0;
  };
  std::vector<TBreakpoint> segments;
  int32_t rowHeight = 0;  // a row may be taller than a line's 16 bits
  int32_t rowX = 0;  // kept only
  ITableDefinitionPtr previousDefinition, definition;
  int16_t topGap = 0;
  std::vector<TCell> cells;
  // The positioned objects of the cells' paragraphs, placed from the row's
  // top-left corner.
  std::vector<std::unique_ptr<TPageGraphic>> objects;

  // Adds the span [a, b) with thickness t where it is thicker.
  void AddSpan(int32_t a, int32_t b, int32_t thickness, uint32_t color);
  // The given side of every cell of a row definition, those of merge kinds
  // in `merges` (bit n: merge kind n).
  void AddSide(ITableDefinition& definition, int32_t cellCount, int side, unsigned merges);

  int32_t GetHeight() override { return rowHeight; }
  // A row whose cells hold more than one line can be cut between lines; each
  // part draws its cells' backgrounds, borders and the top border strip.
  bool Divisible() override;
  std::unique_ptr<TTextElement> SplitAt(int32_t limit, TGraphicsState& state) override;
  void SetX(int32_t x) override { rowX = x; }
  int32_t GetX() override { return rowX; }
  void Draw(TGraphicsState& state, TPoint origin) override;
  void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) override;
};

// A cell's text laid out, and the objects of its paragraphs.
struct TLaidOutCell {
  std::unique_ptr<TTextLines> lines;
  std::vector<TAnchoredObject> anchored;
};

// From the top of a cell's text down to the bottom of what stands there.
struct TSpan {
  int32_t top = 0, bottom = 0;
};

// A cell's column: no line of its text stands beside the objects in front
// of it, as word processors keep a cell's text clear of its pictures; such a
// line goes on below them.
class TCellFormatColumn : public TSimpleFormatColumn {
 public:
  TCellFormatColumn(TTextLines& lines, int32_t width) : TSimpleFormatColumn(lines, width) {}
  void AddLine(std::unique_ptr<TTextElement> line, int32_t y) override;
  // No line goes beside `span` (from the top of the cell's text).
  void Block(TSpan span) { blocked_.push_back(span); }

 private:
  std::vector<TSpan> blocked_;
};

class TRowFormatState : public TFormatState {
 public:
  TRowFormatState(TTableRow& row, TGraphicsState& state) : TFormatState(row, state), row_(row) {}
  int NextLine(int32_t width, TTextState& textState, std::unique_ptr<TTextElement>& line) override;
  void UndoLine(std::unique_ptr<TTextElement> line) override;

 private:
  std::unique_ptr<TRowGraph> LayOut();
  // The text of cell `index` laid out `width` wide (turned by `flow`), clear
  // of the objects in front of it, which are placed in the row (from its
  // top-left corner).
  TLaidOutCell LayOutCell(TRowGraph& graph, int32_t index, uint8_t flow, int32_t width);
  // The object of cell `index` where it stands in the row: from where its
  // paragraph begins, in a cell whose text ends `textBottom` below its top.
  std::unique_ptr<TPageGraphic> PlaceCellObject(int32_t index, bool turned, const TAnchoredObject& anchored,
                                                int32_t textBottom);
  TTableRow& row_;
  int32_t lines_ = 0;
};

}  // namespace pagrin
