#pragma once
// The toolkit's record grid as the grid converter reads it. It reads the
// grid's window-free data, which the grid on screen and a grid without a
// window (TKorGridData) both are, so report code needs no window to write one.
#include <string>
#include <utility>

#include "report/output/GridToRtf.h"
#include "screen/core/KorGridData.h"

namespace report {

class KorGridAdapter : public KorGridView {
 public:
  // `name` is the grid's component name, which an error names.
  KorGridAdapter(const screen::TKorGridCore& grid, std::string name) : grid_(grid), name_(std::move(name)) {}

  std::string Name() const override { return name_; }
  report::RecordDirection RecordDirection() const override {
    return grid_.RecordDirection() == screen::rdCol ? report::RecordDirection::rdCol : report::RecordDirection::rdRow;
  }
  int RowCount() const override { return grid_.RowCount(); }
  int ColCount() const override { return grid_.ColCount(); }
  int FixedRows() const override { return grid_.FixedRows(); }
  bool IsRowVisible(int row) const override { return grid_.IsRowVisible(row); }
  bool IsColumnVisible(int col) const override { return grid_.IsColumnVisible(col); }
  int GetColumnWidth(int col) const override { return grid_.GetColumnWidth(col); }
  int GetTotalColumnsWidth() const override { return grid_.GetTotalColumnsWidth(); }
  int ColumnAlignment(int col) const override { return grid_.ColumnAlignment(col); }
  std::string GetCell(int col, int row) const override { return grid_.GetCell(col, row); }

 private:
  const screen::TKorGridCore& grid_;
  std::string name_;
};

}  // namespace report
