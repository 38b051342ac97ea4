#pragma once
// Tables of the document model: rows with their own row definition, cells
// merged vertically, vertical text, backgrounds and borders, and the first
// header row repeated on every page or column a table continues on.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "rtf/layout/FmtText.h"
#include "rtf/layout/TabsBorders.h"

namespace rtf {

enum TVMerge : uint8_t { vmNone = 0, vmFirst = 1, vmContinue = 2 };
enum TVAlign : uint8_t { vaTop = 0, vaCenter = 1, vaBottom = 2 };
enum TTextFlow : uint8_t { tfLeftToRight = 0, tfBottomToTop = 1, tfTopToBottom = 2 };
enum TRowAlignment : uint8_t { raLeft = 0, raRight = 1, raCenter = 3 };
// A cell's background pattern: stored, not drawn.
enum TCellPattern : uint8_t {
  cpNone = 0, cpHorizontal = 2, cpVertical = 3, cpForwardDiagonal = 4, cpBackwardDiagonal = 5, cpCross = 6,
  cpDiagonalCross = 7
};

class TCellDef final : public TBorderDef {
 public:
  void ClearBorders() override;
  void Assign(const TBorderDef& source) override;
  // The fill: the pattern colour over the background by the shading.
  TColor CellColor() const;

  int16_t Width = 0;
  int16_t ShadingPercent = 0;  // hundredths of a percent
  TColor PatternColor = 0;
  TColor BackColor = clNoBackground;
  uint8_t Pattern = cpNone;
  uint8_t VMerge = vmNone;
  uint8_t VAlign = vaTop;
  uint8_t TextFlow = tfLeftToRight;
};

constexpr int kMaxCells = 40;

class ITableDefinition {
 public:
  virtual ~ITableDefinition() = default;
  // The cell definition, made when missing; index 0 to 39.
  virtual TCellDef* GetCell(int index) = 0;
  virtual void AssignCell(int index, const TCellDef& source) = 0;
  virtual int32_t LeftPadding() const = 0;
  virtual int32_t RightPadding() const = 0;
  // The index of the cell whose left edge lies x twips right of the first
  // cell's, or -1.
  virtual int CellAt(int32_t x) = 0;
  virtual int GetCellCount() const = 0;
  virtual bool IsExactHeight() const = 0;
  virtual int32_t AbsRowHeight() const = 0;
  virtual bool IsHeaderRow() const = 0;
  virtual int32_t GetRowLeft() const = 0;
  virtual uint8_t GetRowAlignment() const = 0;
};

class TTableDef final : public TBorderDef, public ITableDefinition {
 public:
  TTableDef() = default;
  TTableDef(const TTableDef& other);

  TCellDef* GetCell(int index) override {
    // Rows ask for their cells in every loop: a made cell is found inline.
    if (index >= 0 && index < kMaxCells) {
      if (CellBlock* block = cellBlocks_[static_cast<size_t>(index / kCellBlock)].get())
        if (std::optional<TCellDef>& cell = block->cells[static_cast<size_t>(index % kCellBlock)]) return &*cell;
    }
    return MakeCell(index);
  }
  void AssignCell(int index, const TCellDef& source) override;
  int32_t LeftPadding() const override { return std::max(LeftPaddingValue, HalfGap); }
  int32_t RightPadding() const override { return HalfGap; }
  int CellAt(int32_t x) override;
  int GetCellCount() const override { return CellCount; }
  bool IsExactHeight() const override { return RowHeight < 0; }
  int32_t AbsRowHeight() const override { return RowHeight < 0 ? -static_cast<int32_t>(RowHeight) : RowHeight; }
  bool IsHeaderRow() const override { return HeaderRow; }
  int32_t GetRowLeft() const override;
  uint8_t GetRowAlignment() const override { return RowAlignment; }
  // Defines the next cell; definitions beyond the 40th are ignored.
  void AddCell(const TCellDef& source);

  int16_t RowHeight = 0;  // 0 automatic, positive a minimum, negative exact
  int16_t RowLeft = 0;
  uint8_t RowAlignment = raLeft;
  int16_t CellCount = 0;
  int16_t HalfGap = 0;
  int16_t LeftPaddingValue = 0;
  int16_t TableIndent = 0;
  int16_t TableIndentType = 0;  // stored only
  bool KeepRow = false;         // stored only
  bool HeaderRow = false;

 private:
  // The definition at `index` when it has been made, else null.
  const TCellDef* FindCell(int index) const;
  // GetCell for a cell not made yet.
  TCellDef* MakeCell(int index);
  // Cell definitions come in blocks of four, each made when first asked
  // for: a row of a few cells costs one allocation, not one per cell.
  static constexpr int kCellBlock = 4;
  struct CellBlock {
    std::array<std::optional<TCellDef>, kCellBlock> cells;
  };
  std::array<std::unique_ptr<CellBlock>, (kMaxCells + kCellBlock - 1) / kCellBlock> cellBlocks_;
};

class TCellContent : public TTextSequence {};

class TTableRow : public TPrintable {
 public:
  TTableRow();

  int32_t GetHeight() override;
  int32_t GetWidth() override;
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t value) override { Height = value; }
  // direction.x is the width available (the column's).
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  void PlacedBelow(TImage* above) override;

  // Ends the current cell. From the 40th cell on, further content joins it.
  void NextCell();
  void AddToCell(std::unique_ptr<TImage> item);
  TCellContent* Content(int index) const;
  int32_t MergedHeight(int index);
  int32_t CellLeft(int index);
  int32_t ContentHeight(int index) const;
  int32_t MaxBorderWidth(int side);
  TCellDef* Cell(int index) const;
  int DefinedCells() const;

  int32_t Height = 0;
  bool Formatted = false;
  int32_t TopBorder = 0;
  // Drawn directly below the row before it; not after a page or column break
  // or a repeated header row, where a merge it continues needs a top again.
  bool FollowsPrevious = true;
  // The row's paragraphs are kept with the next (\keepn): the row goes to
  // the page or column of the row after it.
  bool KeepWithNext = false;
  // The contents of the cells begun so far (0 to CellCount, at most
  // kMaxCells): the first few live in the row itself, one allocation less
  // each for the usual narrow table.
  static constexpr int kInlineCells = 4;
  std::array<TCellContent, kInlineCells> InlineContents;
  std::vector<std::unique_ptr<TCellContent>> MoreContents;
  int32_t CellCount = 0;
  std::shared_ptr<ITableDefinition> Definition;
  TTableRow* Next = nullptr;
  TTableRow* Previous = nullptr;

 private:
  int32_t RowX0(int32_t originX, int32_t available);
  // Draw's three passes: the cells' backgrounds, the bottom borders of the
  // row above over them, then each cell's content and borders.
  struct TDrawFrame;
  struct TCellPlace;
  void DrawBackgrounds(TDrawingSurface& surface, const TDrawFrame& frame);
  void DrawPreviousBottoms(TDrawingSurface& surface, TPoint origin, TPoint direction);
  void DrawCells(TDrawingSurface& surface, const TDrawFrame& frame);
  void DrawCellContent(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place);
  // Returns the merge's first cell when the merge is drawn row by row.
  TCellDef* DrawMergePart(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place);
  void DrawCellSides(TDrawingSurface& surface, const TDrawFrame& frame, const TCellPlace& place, TCellDef* first);
  int32_t DrawnHeight(const TDrawFrame& frame, int i);
  bool MergeGoesOn(const TDrawFrame& frame, int32_t x) const;
};

class TTableParagraph : public TFormatable {
 public:
  void AddRow(std::unique_ptr<TTableRow> row);
  TTableRow* FirstRow() const { return rows_.empty() ? nullptr : rows_.front().get(); }
  TTableRow* LastRow() const { return rows_.empty() ? nullptr : rows_.back().get(); }

  TImage* GetItem(int index) override { return rows_.at(index).get(); }
  int ItemCount() override { return static_cast<int>(rows_.size()); }
  void AddItem(std::unique_ptr<TImage> item) override;
  void Format(TDrawingSurface& surface, int32_t minHeight) override;
  bool GetKeepTogether() override { return KeepTogether; }
  bool GetKeepWithNext() override { return KeepWithNext; }
  bool GetPageBreakBefore() override { return BreakBefore; }
  void SetKeepTogether(bool flag) override { KeepTogether = flag; }
  void SetKeepWithNext(bool flag) override { KeepWithNext = flag; }
  void SetPageBreakBefore(bool flag) override { BreakBefore = flag; }

  bool KeepTogether = false;
  bool KeepWithNext = false;

 private:
  void FormatRows(TDrawingSurface& surface);
  // `cell` is the row's definition of cell `index`.
  int32_t FormatCell(TDrawingSurface& surface, TTableRow& row, int index, TCellDef& cell);
  std::vector<std::unique_ptr<TTableRow>> rows_;
};

// Walks a table's rows from the first.
class TTparIterator {
 public:
  explicit TTparIterator(const TTableParagraph& table) : next_(table.FirstRow()) {}
  bool HasNext() const { return next_ != nullptr; }
  TTableRow* Next() {
    TTableRow* row = next_;
    if (row) next_ = row->Next;
    return row;
  }

 private:
  TTableRow* next_;
};

// True when the row's cell at x continues a vertical merge.
bool IsMergedContinuation(TTableRow* row, int32_t x);
// The row's cell at x, or the cell of the rows above where its merge starts.
TCellDef* MergeStartCell(TTableRow* row, int32_t x);

}  // namespace rtf
