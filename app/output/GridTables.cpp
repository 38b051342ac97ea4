/*
 * Adapts the toolkit's grids to the report converter's views, so that one converter writes them as
 * RTF tables. AdvancedGridAdapter answers the converter's questions on demand from the live grid,
 * converting column fonts, colours and alignment into the report's types. The entry function picks
 * an adapter by the component's dynamic type, and falls back to a view that carries only a name.
 * Component names are converted from UTF-8 to Windows-1252 before they reach the converter.
 */
#include "app/output/GridTables.h"

#include "library/text/Win1252.h"
#include "platform/ui/Colors.h"
#include "report/output/KorGridAdapter.h"
#include "screen/forms/KorForm.h"
#include "screen/grids/AdvancedGrid.h"
#include "screen/grids/KorGrid.h"

namespace penvik {

namespace {

// Grid colours are 0x00BBGGRR like the report's, once a system colour is resolved.
report::Color ReportColor(screen::TGridColor color) {
  return static_cast<report::Color>(platform::ui::ColorToRGB(color));
}

report::TFont ReportFont(const screen::TGridFont& font) {
  report::TFont result;
  result.Name = font.Name;
  result.Size = font.Size;
  result.Style = static_cast<uint8_t>(font.Style);  // the same bits: bold 1, italic 2, underline 4
  result.Color = ReportColor(font.Color);
  return result;
}

report::CellAlignment ReportAlignment(screen::TAlignment alignment) {
  switch (alignment) {
    case screen::taRightJustify: return report::alRight;
    case screen::taCenter: return report::alCenter;
    // Left justification and any other alignment value map to left.
    default: return report::alLeft;
  }
}

// The converter's error names a component that is no grid by this name.
class OtherComponent : public report::ComponentView {
 public:
  explicit OtherComponent(std::string name) : name_(std::move(name)) {}
  std::string Name() const override { return name_; }

 private:
  std::string name_;
};

}  // namespace

AdvancedGridAdapter::AdvancedGridAdapter(const screen::TAdvancedGridCore& grid, std::string name)
    : grid_(grid), name_(std::move(name)) {}

report::GridColumnView AdvancedGridAdapter::Columns(int index) const {
  screen::TGridColumn& column = grid_.Columns()[index];
  report::GridColumnView view;
  view.Title = column.Title();
  view.Width = column.Width();
  // The pick list's lines are copied into the view, so later changes to the grid's list do not
  // alter a view already taken.
  view.PickList = column.PickList().Lines();
  view.Visible = column.Visible();
  view.Alignment = ReportAlignment(column.Alignment());
  view.Color = ReportColor(column.Color());
  view.Font = ReportFont(column.Font());
  view.TitleFont = ReportFont(column.TitleFont());
  return view;
}

int ComponentToRtfStream(const std::string& title, const QObject& component, kor::Stream& stream, bool landscape) {
  const std::string name = kor::Utf8ToWin1252(component.objectName().toStdString());
  if (const auto* grid = dynamic_cast<const screen::TKorGrid*>(&component)) {
    try {
      // Only this record-grid path catches EGridNotPrintable: the error box is shown and 0 is
      // returned without writing. Errors raised for an advanced grid or another component reach
      // the caller.
      return report::ComponentToRtfStream(title, report::KorGridAdapter(*grid, name), stream, landscape);
    } catch (const report::EGridNotPrintable& e) {
      screen::ShowErrorMessage("", e.what());
      return 0;
    }
  }
  if (const auto* grid = dynamic_cast<const screen::TAdvancedGrid*>(&component))
    return report::ComponentToRtfStream(title, AdvancedGridAdapter(*grid, name), stream, landscape);
  // The view has nothing but a Name, so the converter's own handling decides the outcome for a
  // component that is not a grid.
  return report::ComponentToRtfStream(title, OtherComponent(name), stream, landscape);
}

}  // namespace penvik
