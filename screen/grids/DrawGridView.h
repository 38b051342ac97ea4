/*
 * Bridges the TGridView interface onto DrawGrid by inheriting both. Each View getter and setter
 * forwards to the matching DrawGrid call, so the grid data always reads the widget's live counts,
 * sizes and cursor. Moves of the current cell are clamped and go through FocusCell.
 */
#pragma once
// A draw grid that is its own TGridView: the window-free grid data of the
// record grid and the advanced grid sees the grid's counts, sizes, current
// cell, selection, repainting and editor through it.
#include <algorithm>
#include <string>

#include "platform/ui/DrawGrid.h"
#include "screen/core/KorGridData.h"

namespace screen {

// TGridView is inherited protected, so only this class and its subclasses can convert to it;
// HideEditor is the one override left public.
class TDrawGridView : public platform::ui::DrawGrid, protected TGridView {
 public:
  using DrawGrid::DrawGrid;

  void HideEditor() override { DrawGrid::HideEditor(); }

 protected:
  int ViewColCount() const override { return DrawGrid::ColCount(); }
  void SetViewColCount(int n) override { DrawGrid::SetColCount(n); }
  int ViewRowCount() const override { return DrawGrid::RowCount(); }
  void SetViewRowCount(int n) override { DrawGrid::SetRowCount(n); }
  int ViewFixedCols() const override { return DrawGrid::FixedCols(); }
  void SetViewFixedCols(int n) override { DrawGrid::SetFixedCols(n); }
  int ViewFixedRows() const override { return DrawGrid::FixedRows(); }
  void SetViewFixedRows(int n) override { DrawGrid::SetFixedRows(n); }
  int ViewColWidth(int col) const override { return DrawGrid::ColWidth(col); }
  void SetViewColWidth(int col, int width) override { DrawGrid::SetColWidth(col, width); }
  int ViewDefaultColWidth() const override { return DrawGrid::DefaultColWidth(); }
  void SetViewDefaultColWidth(int width) override { DrawGrid::SetDefaultColWidth(width); }
  int ViewDefaultRowHeight() const override { return DrawGrid::DefaultRowHeight(); }
  void SetViewDefaultRowHeight(int height) override { DrawGrid::SetDefaultRowHeight(height); }
  int ViewCol() const override { return Col(); }
  int ViewRow() const override { return Row(); }
  // Clamped into the scrollable columns, which needs ColCount greater than FixedCols: with
  // FixedCols 1 and ColCount 5, 9 becomes 4 and 0 becomes 1. FocusCell runs only on a real change.
  void SetViewCol(int col) override {
    col = std::clamp(col, DrawGrid::FixedCols(), DrawGrid::ColCount() - 1);
    if (col != Col()) FocusCell(col, Row());
  }
  // Same clamping over rows; the current column is kept.
  void SetViewRow(int row) override {
    row = std::clamp(row, DrawGrid::FixedRows(), DrawGrid::RowCount() - 1);
    if (row != Row()) FocusCell(Col(), row);
  }
  TGridRect ViewSelection() const override { return Selection(); }
  void InvalidateView() override { InvalidateGrid(); }
  void InvalidateViewCell(int col, int row) override { InvalidateCell(col, row); }
  void InvalidateViewRow(int row) override { InvalidateRow(row); }
  // Editor() can be null until the draw grid has created one, hence the check before isVisible.
  bool EditorShown() const override { return Editor() && Editor()->isVisible(); }
  // Empty text when no editor exists.
  std::string EditorText() const override { return Editor() ? Editor()->GetText() : std::string(); }
  TGridColor ViewGridColor() const override { return Color(); }
};

}  // namespace screen
