#pragma once
// The toolkit's grids written as RTF report tables: the advanced grid as the
// report converter reads it, and the program's entry that takes a component
// and picks the grid's adapter (the record grid's is report::KorGridAdapter).
#include <QObject>
#include <string>

#include "library/core/Stream.h"
#include "report/output/GridToRtf.h"
#include "screen/core/AdvancedGridData.h"

namespace penvik {

// An advanced grid as the converter reads it: its columns with their fonts
// and colours, the desktop's system colours resolved to RGB, and the cells'
// display texts (a mapped pick list shows its value, not the stored name).
class AdvancedGridAdapter : public report::AdvancedGridView {
 public:
  // `name` is the grid's component name, which an error names.
  AdvancedGridAdapter(const screen::TAdvancedGridCore& grid, std::string name);

  std::string Name() const override { return name_; }
  int RowCount() const override { return grid_.RowCount(); }
  int ColCount() const override { return grid_.ColCount(); }
  int FixedRows() const override { return grid_.FixedRows(); }
  int FixedCols() const override { return grid_.FixedCols(); }
  int ColWidths(int index) const override { return grid_.View().ViewColWidth(index); }
  report::GridColumnView Columns(int index) const override;
  std::string GetGridCellText(int col, int row) const override { return screen::GetGridCellText(grid_, col, row); }

 private:
  const screen::TAdvancedGridCore& grid_;
  std::string name_;
};

// Writes a record grid (screen::TKorGrid) or an advanced grid
// (screen::TAdvancedGrid) as an RTF report table and leaves the stream at
// 0; returns 0. A record grid whose records are columns is not written: the
// toolkit's error box says so and the stream stays as it was. Any other
// component raises the converter's error, which names it by its object name.
int ComponentToRtfStream(const std::string& title, const QObject& component, kor::Stream& stream, bool landscape);

}  // namespace penvik
