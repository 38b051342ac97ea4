/*
 * Test doubles for the two grid views that GridToRtf reads. Each fake answers the view's queries
 * from a table of strings held by row, indexed as [row][col] even though the accessors take (col,
 * row). Tests change the public fields before converting: widths, hidden rows and columns,
 * alignments, fixed rows and columns, and the record direction. FakeKorGrid takes its column
 * widths from the caller. FakeAdvancedGrid gives every column a width of 64 and a default
 * GridColumnView.
 */
#pragma once
// Grids for the converter tests: the views filled from tables of texts.
#include <set>
#include <string>
#include <vector>

#include "report/output/GridToRtf.h"

namespace report::test {

class FakeKorGrid : public KorGridView {
 public:
  FakeKorGrid(std::vector<int> columnWidths, std::vector<std::vector<std::string>> rows)
      : widths(std::move(columnWidths)), cells(std::move(rows)) {}
  std::string Name() const override { return "grKorGrid"; }
  report::RecordDirection RecordDirection() const override { return direction; }
  int RowCount() const override { return static_cast<int>(cells.size()); }
  int ColCount() const override { return static_cast<int>(widths.size()); }
  int FixedRows() const override { return fixedRows; }
  // Rows and columns are visible unless their index is in the hidden set.
  bool IsRowVisible(int row) const override { return !hiddenRows.count(row); }
  bool IsColumnVisible(int col) const override { return !hiddenColumns.count(col); }
  int GetColumnWidth(int col) const override { return widths.at(static_cast<size_t>(col)); }
  // Only visible columns count. For example, widths {10, 20, 30} with column 1 hidden give a total
  // of 40.
  int GetTotalColumnsWidth() const override {
    int total = 0;
    for (int i = 0; i < ColCount(); ++i)
      if (IsColumnVisible(i)) total += GetColumnWidth(i);
    return total;
  }
  int ColumnAlignment(int col) const override {
    // An empty list means alignment 0 for every column. Otherwise the list needs one entry per
    // column asked for, or at() throws.
    return alignments.empty() ? 0 : alignments.at(static_cast<size_t>(col));
  }
  std::string GetCell(int col, int row) const override {
    return cells.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
  }

  std::vector<int> widths;
  std::vector<std::vector<std::string>> cells;  // by row
  std::vector<int> alignments;
  std::set<int> hiddenRows, hiddenColumns;
  // By default the first row is a fixed header row.
  int fixedRows = 1;
  report::RecordDirection direction = RecordDirection::rdRow;
};

class FakeAdvancedGrid : public AdvancedGridView {
 public:
  explicit FakeAdvancedGrid(std::vector<std::vector<std::string>> rows)
      : cells(std::move(rows)), widths(ColCount(), 64), columns(static_cast<size_t>(ColCount())) {}
  std::string Name() const override { return "grAdvanced"; }
  int RowCount() const override { return static_cast<int>(cells.size()); }
  int ColCount() const override { return cells.empty() ? 0 : static_cast<int>(cells[0].size()); }
  int FixedRows() const override { return fixedRows; }
  int FixedCols() const override { return fixedCols; }
  int ColWidths(int index) const override { return widths.at(static_cast<size_t>(index)); }
  GridColumnView Columns(int index) const override { return columns.at(static_cast<size_t>(index)); }
  std::string GetGridCellText(int col, int row) const override {
    return cells.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
  }

  std::vector<std::vector<std::string>> cells;  // by row
  std::vector<int> widths;
  std::vector<GridColumnView> columns;
  int fixedRows = 1;
  int fixedCols = 0;
};

}  // namespace report::test
