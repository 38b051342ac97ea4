#pragma once
// Screen grids written as RTF report tables: an A4 page with 2 cm margins,
// page numbers, an optional title row and one table row per grid row, the
// columns scaled to fill the width between the margins.
//
// The grids are widgets of the screen toolkit; report/ reads them through
// the read-only views below. KorGridAdapter (report/output/KorGridAdapter.h)
// reads a record grid's window-free data; the program adapts the advanced
// grid and hands its components over (app/output/GridTables.h).
#include <cstdint>
#include <string>
#include <vector>

#include "report/output/RtfReport.h"
#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace report {

// Raised for a record grid whose records are columns: the converter writes
// grids of row records only.
KOR_ERROR_CLASS(EGridNotPrintable, kor::EKorError);

// Anything that can be handed to ComponentToRtfStream.
class ComponentView {
 public:
  virtual ~ComponentView() = default;
  virtual std::string Name() const = 0;
};

enum class RecordDirection { rdRow, rdCol };

// The toolkit's TKorGrid as the converter reads it.
class KorGridView : public ComponentView {
 public:
  virtual report::RecordDirection RecordDirection() const = 0;
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  virtual int FixedRows() const = 0;
  virtual bool IsRowVisible(int row) const = 0;
  virtual bool IsColumnVisible(int col) const = 0;
  // The stored width of a logical column.
  virtual int GetColumnWidth(int col) const = 0;
  // The sum of the stored widths of the visible columns.
  virtual int GetTotalColumnsWidth() const = 0;
  // The text-drawing alignment flag: 2 right-aligned, 6 centred, else left.
  virtual int ColumnAlignment(int col) const = 0;
  virtual std::string GetCell(int col, int row) const = 0;
};

// One column of the toolkit's TAdvancedGrid. Colours are RGB, system colours
// already resolved by the adapter.
struct GridColumnView {
  std::string Title;
  int Width = 0;
  std::vector<std::string> PickList;
  bool Visible = true;
  CellAlignment Alignment = alLeft;
  platform::gfx::Color Color = platform::gfx::kWhite;
  TFont Font;
  TFont TitleFont;
};

// The toolkit's TAdvancedGrid as the converter reads it.
class AdvancedGridView : public ComponentView {
 public:
  virtual int RowCount() const = 0;
  virtual int ColCount() const = 0;
  virtual int FixedRows() const = 0;
  virtual int FixedCols() const = 0;
  virtual int ColWidths(int index) const = 0;
  virtual GridColumnView Columns(int index) const = 0;
  // The display text of a cell (fixed cells as stored, pick lists mapped,
  // others through the column's format).
  virtual std::string GetGridCellText(int col, int row) const = 0;
};

// Writes a KorGridView or an AdvancedGridView and leaves the stream at 0;
// any other component raises an error naming it, with the stream untouched.
// Returns 0.
int ComponentToRtfStream(const std::string& title, const ComponentView& component, kor::Stream& stream,
                         bool landscape);
// A grid whose records are columns cannot be written: it raises
// EGridNotPrintable and leaves the stream as it was.
void KorGridToRtfStream(const std::string& title, const KorGridView& grid, kor::Stream& stream, bool landscape);
void AdvancedGridToRtfStream(const std::string& title, const AdvancedGridView& grid, kor::Stream& stream,
                             bool landscape);
// A4 with 2 cm margins; returns the usable width (17 or 25.7 cm).
double SetupA4Report(bool landscape, TRtfReport& report);

// Text for a cell that shows it as it stands: "\", "{" and "}" escaped.
std::string RtfEscapeCellText(std::string_view text);

}  // namespace report
