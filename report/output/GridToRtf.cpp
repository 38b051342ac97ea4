/*
 * Turns the read-only grid views into TRtfReport tables. Each converter starts with
 * StartGridReport, then adds one report row per grid row and one bordered, escaped cell per
 * visible column, and saves the report to the stream. ColumnWidth scales the stored widths against
 * the sum over the visible columns, so each row fills the usable width between the margins.
 * ComponentToRtfStream picks the converter by the component's dynamic type and rewinds the stream
 * only after a successful write.
 */
#include "report/output/GridToRtf.h"

#include "library/text/RtfText.h"

namespace report {

namespace {

// The common start: the page, page numbers and the title row.
double StartGridReport(const std::string& title, bool landscape, TRtfReport& report) {
  // The usable width is returned, so the title cell spans the whole row.
  const double usable = SetupA4Report(landscape, report);
  report.PageNumbers = true;
  if (!title.empty()) {
    TReportRow& row = report.GetRow(report.AddRow());
    row.SetStyle(kStyleTitle);
    TReportCell& cell = row.GetCell(row.AddCell());
    cell.Borders = bdAll;
    cell.Width = usable;
    cell.Text = RtfEscapeCellText(title);
  }
  return usable;
}

// A column's share of the usable width. Visible columns that have no width
// at all share it equally.
double ColumnWidth(int width, int total, int visibleColumns, double usable) {
  // With no stored widths, 4 visible columns on 17 cm get 4.25 cm each; otherwise width 50 out of
  // a total of 200 on 17 cm also gives 4.25 cm.
  if (total == 0) return visibleColumns > 0 ? usable / visibleColumns : 0;
  return static_cast<double>(width) * usable / total;
}

TReportCell& AddGridCell(TReportRow& row, double width, const std::string& text) {
  TReportCell& cell = row.GetCell(row.AddCell());
  cell.Borders = bdAll;
  cell.Width = width;
  cell.Text = RtfEscapeCellText(text);
  return cell;
}

}  // namespace

std::string RtfEscapeCellText(std::string_view text) { return kor::EscapeRtfText(text); }

double SetupA4Report(bool landscape, TRtfReport& report) {
  report.PaperWidth = landscape ? 29.7 : 21.0;
  report.PaperHeight = landscape ? 21.0 : 29.7;
  report.MarginLeft = report.MarginRight = report.MarginTop = report.MarginBottom = 2.0;
  // 21 - 2 - 2 gives 17 cm in portrait, and 29.7 - 4 gives 25.7 cm in landscape.
  return report.PaperWidth - report.MarginLeft - report.MarginRight;
}

void KorGridToRtfStream(const std::string& title, const KorGridView& grid, kor::Stream& stream, bool landscape) {
  // This is checked before any report is built, so the stream stays untouched.
  if (grid.RecordDirection() == RecordDirection::rdCol)
    throw EGridNotPrintable(
        "Print Method is not yet implemented for this variant of KorGrids (when RecordDirection=rdCol)");
  TRtfReport report;
  const double usable = StartGridReport(title, landscape, report);
  int visibleColumns = 0;
  for (int i = 0; i < grid.ColCount(); ++i)
    if (grid.IsColumnVisible(i)) ++visibleColumns;
  // The view sums only the visible columns, the same ones the loop writes, so the cell widths add
  // up to usable.
  const int total = grid.GetTotalColumnsWidth();
  for (int r = 0; r < grid.RowCount(); ++r) {
    if (!grid.IsRowVisible(r)) continue;
    TReportRow& row = report.GetRow(report.AddRow());
    // Rows below FixedRows take the header style; a hidden fixed row is dropped like any other
    // hidden row.
    if (r < grid.FixedRows()) row.SetStyle(kStyleColumnHeader);
    for (int i = 0; i < grid.ColCount(); ++i) {
      if (!grid.IsColumnVisible(i)) continue;
      TReportCell& cell =
          AddGridCell(row, ColumnWidth(grid.GetColumnWidth(i), total, visibleColumns, usable), grid.GetCell(i, r));
      const int alignment = grid.ColumnAlignment(i);
      // Flag 2 maps to right, 6 to centre, and any other value, 0 included, to left.
      cell.Alignment = alignment == 2 ? alRight : alignment == 6 ? alCenter : alLeft;
    }
  }
  report.SaveToStream(stream);
}

void AdvancedGridToRtfStream(const std::string& title, const AdvancedGridView& grid, kor::Stream& stream,
                             bool landscape) {
  TRtfReport report;
  const double usable = StartGridReport(title, landscape, report);
  std::vector<GridColumnView> columns;
  // The columns are copied once for reuse on every row, and total sums only the visible columns'
  // widths.
  int visibleColumns = 0, total = 0;
  for (int i = 0; i < grid.ColCount(); ++i) {
    columns.push_back(grid.Columns(i));
    if (columns.back().Visible) {
      ++visibleColumns;
      total += grid.ColWidths(i);
    }
  }
  for (int r = 0; r < grid.RowCount(); ++r) {
    // Unlike the record grid, every row is written, with no check for visibility.
    TReportRow& row = report.GetRow(report.AddRow());
    const bool fixedRow = r < grid.FixedRows();
    if (fixedRow) row.SetStyle(kStyleColumnHeader);
    for (int i = 0; i < grid.ColCount(); ++i) {
      const GridColumnView& column = columns[static_cast<size_t>(i)];
      if (!column.Visible) continue;
      TReportCell& cell =
          AddGridCell(row, ColumnWidth(grid.ColWidths(i), total, visibleColumns, usable), grid.GetGridCellText(i, r));
      cell.Alignment = column.Alignment;
      cell.SetFont(fixedRow ? column.TitleFont : column.Font);
      // The column colour goes only to body cells outside the fixed columns; fixed rows and fixed
      // columns keep the default brush.
      if (i >= grid.FixedCols() && !fixedRow) cell.Brush.Color = column.Color;
    }
  }
  report.SaveToStream(stream);
}

int ComponentToRtfStream(const std::string& title, const ComponentView& component, kor::Stream& stream,
                         bool landscape) {
  // The record grid is tested first, so a view that is both kinds is written as a record grid.
  if (const auto* korGrid = dynamic_cast<const KorGridView*>(&component))
    KorGridToRtfStream(title, *korGrid, stream, landscape);
  else if (const auto* advanced = dynamic_cast<const AdvancedGridView*>(&component))
    AdvancedGridToRtfStream(title, *advanced, stream, landscape);
  else
    throw kor::EKorError("ComponentToRtfStream Error: Unable to convert component to RTF stream (" +
                         component.Name() + ")");
  // Any throw above skips this line, leaving the stream's position as the failed write left it.
  stream.SetPosition(0);
  return 0;
}

}  // namespace report
