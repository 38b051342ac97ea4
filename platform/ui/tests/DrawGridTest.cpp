/*
 * Tests DrawGrid through ProbeGrid, a subclass that counts the callbacks the base makes: Click
 * when the current cell is set by a key, ColWidthsChanged after a column is dragged wider,
 * DrawCell for each painted cell, and GetEditText and SetEditText for the inline editor. Each test
 * puts a 400 by 200 grid on a form, with a line edit below it that takes the focus when it leaves
 * the grid. The expected numbers follow from the grid's defaults as the tests use them: columns 64
 * wide and rows 24 high, each plus a 1-pixel line; one fixed row and one fixed column; the current
 * cell at column 1, row 1.
 */
#include "platform/ui/DrawGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <utility>

using namespace platform::ui;

namespace {

// A grid that writes its cell coordinates and records what the base asks of it.
class ProbeGrid : public DrawGrid {
 public:
  // The cell texts live in the map, so an editor opened on a cell reads from it and a closed
  // editor writes back to it.
  explicit ProbeGrid(QWidget* parent) : DrawGrid(parent) {}
  int clicks = 0;
  int widthNotices = 0;
  int drawn = 0;
  std::map<std::pair<int, int>, std::string> texts;
  void Click() override { ++clicks; }
  void ColWidthsChanged() override { ++widthNotices; }
  void DrawCell(QPainter&, int, int, const QRect&, TGridDrawState) override { ++drawn; }
  std::string GetEditText(int col, int row) override { return texts[{col, row}]; }
  void SetEditText(int col, int row, const std::string& text) override { texts[{col, row}] = text; }
};

// The form is shown and made the active window, and the grid gets the focus, so key clicks reach
// it as real focused input.
struct GridForm : ::testing::Test {
  QWidget form;
  ProbeGrid* grid = nullptr;
  QLineEdit* next = nullptr;
  void SetUp() override {
    form.resize(420, 260);
    grid = new ProbeGrid(&form);
    grid->setGeometry(0, 0, 400, 200);
    next = new QLineEdit(&form);
    next->setGeometry(0, 210, 100, 24);
    form.show();
    QApplication::setActiveWindow(&form);
    grid->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // Sends the key to whatever has the focus, so keys reach the inline editor while it is open and
  // reach the line edit once Tab has left the grid; the grid is only the fallback when nothing is
  // focused.
  void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : grid, static_cast<Qt::Key>(qtKey), modifiers);
  }
};

}  // namespace

// Worked layout: column 0 at 30 wide plus its line puts column 1 at x 31, and hidden column 2 puts
// column 3 at 31 + 65 = 96; row 0 puts row 1 at y 25, and rows 1 and 2 at 25 each plus row 3 at 40
// + 1 put row 4 at 25 + 25 + 25 + 41 = 116.
TEST_F(GridForm, CellRectanglesAndMouseToCellAgree) {
  grid->SetColCount(6);
  grid->SetRowCount(30);
  grid->SetColWidth(0, 30);
  grid->SetColWidth(2, -1);  // hidden
  grid->SetRowHeight(3, 40);
  // Fixed column 0 is 30 wide plus its line; column 1 follows, column 3 after the hidden 2.
  EXPECT_EQ(grid->CellRect(1, 1), QRect(31, 25, 64, 24));
  EXPECT_EQ(grid->CellRect(3, 1), QRect(96, 25, 64, 24));
  EXPECT_TRUE(grid->CellRect(2, 1).isEmpty());
  EXPECT_EQ(grid->CellRect(1, 4), QRect(31, 25 + 25 + 25 + 41, 64, 24));
  int col, row;
  grid->MouseToCell(100, 30, col, row);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(3, 1));
  grid->MouseToCell(5, 5, col, row);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(0, 0));
  // x 280 falls in column 5 (columns 3, 4 and 5 start at 96, 161 and 226); y 150 falls in row 5,
  // which starts at 116 + 25 = 141.
  grid->MouseToCell(280, 150, col, row);
  EXPECT_EQ(std::make_pair(col, row), std::make_pair(5, 5));
  // The last column, 5, ends at x 290, so x 399 is in no column and gives -1.
  grid->MouseToCell(399, 150, col, row);  // right of the last column
  EXPECT_EQ(col, -1);
  grid->MouseToCell(-1, 10, col, row);
  EXPECT_EQ(col, -1);
  // Scrolled down, the fixed row stays on top and row 10 follows it.
  grid->SetTopRow(10);
  EXPECT_EQ(grid->TopRow(), 10);
  EXPECT_EQ(grid->CellRect(1, 0).top(), 0);
  EXPECT_EQ(grid->CellRect(1, 10).top(), 25);
  EXPECT_TRUE(grid->CellRect(1, 5).isEmpty());
  grid->MouseToCell(40, 30, col, row);
  EXPECT_EQ(row, 10);
}

// Lowering the row count to 2 pulls the fixed rows down to 1, so one row that is not fixed
// remains; asking for 2 fixed rows out of 2 then throws. A row count of 0 is raised to 1.
TEST_F(GridForm, CountsKeepFixedRowsBelowThemAndRejectBadFixedCounts) {
  grid->SetRowCount(3);
  grid->SetFixedRows(2);
  grid->SetRowCount(2);
  EXPECT_EQ(grid->FixedRows(), 1);
  EXPECT_THROW(grid->SetFixedRows(2), EGridError);
  EXPECT_THROW(grid->SetColWidth(5, 10), EGridError);
  // Column 0 is fixed, so the current cell cannot be put there.
  EXPECT_THROW(grid->FocusCell(0, 1), EGridError);
  grid->SetRowCount(0);
  EXPECT_EQ(grid->RowCount(), 1);
}

// A grid made with no fixed column (or fewer than it had) opens at its
// first column, not scrolled past it.
TEST_F(GridForm, AGridGivenFewerFixedColumnsOpensAtItsFirstColumn) {
  grid->SetColCount(12);
  grid->SetFixedCols(0);
  EXPECT_EQ(grid->LeftCol(), 0);
  EXPECT_EQ(grid->CellRect(0, 1).left(), 0);
  // Two fixed columns with the grid scrolled to column 5; dropping to one fixed column must leave
  // the left column at 1, the first column that is not fixed, and not at 5.
  grid->SetFixedCols(2);
  grid->SetLeftCol(5);
  grid->SetFixedCols(1);
  EXPECT_EQ(grid->LeftCol(), 1);
  EXPECT_EQ(grid->CellRect(1, 1).left(), grid->ColWidth(0) + 1);
}

// From (1,1): Down, Right, then End to the last column 3; Right there stays put; Home goes back to
// column 1; Ctrl+End goes to the last row 39 and Ctrl+Home back to row 1. The count expects one
// Click for each key in the list, the keys that leave the cell where it is included.
TEST_F(GridForm, KeysMoveTheCurrentCellAndClickFollowsEachMove) {
  grid->SetColCount(4);
  grid->SetRowCount(40);
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    int col;
    int row;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, 1, 2},  {Qt::Key_Right, Qt::NoModifier, 2, 2},
      {Qt::Key_End, Qt::NoModifier, 3, 2},   {Qt::Key_Right, Qt::NoModifier, 3, 2},
      {Qt::Key_Home, Qt::NoModifier, 1, 2},  {Qt::Key_End, Qt::ControlModifier, 1, 39},
      {Qt::Key_Up, Qt::NoModifier, 1, 38},   {Qt::Key_Home, Qt::ControlModifier, 1, 1},
      {Qt::Key_Up, Qt::NoModifier, 1, 1},
  };
  int clicks = 0;
  for (const Step& s : steps) {
    Key(s.key, s.modifiers);
    ++clicks;
    EXPECT_EQ(grid->Col(), s.col) << s.key;
    EXPECT_EQ(grid->Row(), s.row) << s.key;
  }
  EXPECT_EQ(grid->clicks, clicks);
  Key(Qt::Key_PageDown);
  // PageDown moves down by exactly one screen of rows from row 1.
  EXPECT_EQ(grid->Row(), 1 + grid->VisibleRowCount());
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_GT(grid->TopRow(), 1);  // scrolled so the last row shows
  EXPECT_FALSE(grid->CellRect(1, 39).isEmpty());
}

// Shift+Right and then Shift+Down stretch the selection from (1,1) to (2,2); a plain Down from the
// current cell (2,2) shrinks it to the single cell (2,3). Turning on row selection widens it to
// columns 1 through 4.
TEST_F(GridForm, ShiftExtendsTheSelection) {
  grid->SetColCount(5);
  grid->SetRowCount(5);
  Key(Qt::Key_Right, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 1, 2, 2}));
  Key(Qt::Key_Down);
  EXPECT_EQ(grid->Selection(), (TGridRect{2, 3, 2, 3}));
  grid->SetOptions(grid->Options() | goRowSelect);
  EXPECT_EQ(grid->Selection(), (TGridRect{1, 3, 4, 3}));
}

// Without goTabs, Tab moves the focus on to the line edit and leaves the column alone. With it,
// Tab moves within the grid and wraps rows: from (1,1) to (2,1), then from the last column to
// (1,2); Backtab wraps back to (2,1).
TEST_F(GridForm, TabMovesWithinTheGridOnlyWithTabsOn) {
  grid->SetColCount(3);
  grid->SetRowCount(3);
  Key(Qt::Key_Tab);
  EXPECT_EQ(grid->Col(), 1);
  EXPECT_TRUE(next->hasFocus());
  grid->setFocus();
  grid->SetOptions(grid->Options() | goTabs);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  EXPECT_EQ(std::make_pair(grid->Col(), grid->Row()), std::make_pair(1, 2));
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(std::make_pair(grid->Col(), grid->Row()), std::make_pair(2, 1));
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridForm, EditorOpensByTypingAndEnterWritesItBack) {
  grid->SetOptions(grid->Options() | goEditing);
  grid->texts[std::make_pair(1, 1)] = "old";
  // Typing a character on the grid opens the editor with that character in it, and the focus moves
  // to the editor, so the next key is sent to the focused widget.
  QTest::keyClick(grid, 'a');
  QTest::keyClicks(QApplication::focusWidget(), "b");
  ASSERT_NE(grid->Editor(), nullptr);
  EXPECT_TRUE(grid->Editor()->isVisible());
  EXPECT_EQ(grid->Editor()->GetText(), "ab");
  // The editor is placed over cell (1,1), the current cell.
  EXPECT_EQ(grid->Editor()->geometry(), grid->CellRect(1, 1));
  Key(Qt::Key_Return);
  EXPECT_FALSE(grid->Editor()->isVisible());
  EXPECT_EQ(grid->texts[std::make_pair(1, 1)], "ab");
  // Escape puts the cell's text back.
  Key(Qt::Key_F2);
  EXPECT_TRUE(grid->Editor()->isVisible());
  QTest::keyClicks(grid->Editor(), "X");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(grid->Editor()->isVisible());
  EXPECT_EQ(grid->texts[std::make_pair(1, 1)], "ab");
  // Down in the editor moves the cell and takes the text along.
  Key(Qt::Key_F2);
  QTest::keyClicks(grid->Editor(), "c");
  Key(Qt::Key_Down);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->texts[std::make_pair(1, 1)], "c");
}

// The right edge of column 1's heading is x 94 (31 + 64 - 1), so the drag starts on the line at x
// 95; moving it 20 pixels makes the column 64 + 20 = 84 wide.
TEST_F(GridForm, ColumnWidthByDragInTheFixedRow) {
  grid->SetOptions(grid->Options() | goColSizing);
  QRect first = grid->CellRect(1, 0);
  int border = first.right() + 1;
  grid->MouseDown(Qt::LeftButton, ssLeft, border, 5);
  grid->MouseMove(ssLeft, border + 20, 5);
  grid->MouseUp(Qt::LeftButton, 0, border + 20, 5);
  EXPECT_EQ(grid->ColWidth(1), 84);
  EXPECT_GE(grid->widthNotices, 1);
  // A press on a data cell selects it instead.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(2, 3).center());
  EXPECT_EQ(std::make_pair(grid->Col(), grid->Row()), std::make_pair(2, 3));
  EXPECT_EQ(grid->ColWidth(1), 84);
}

// With 100000 rows scrolled to row 50000, painting must be bounded by the view: x 40, y 190 lies
// in the sixth row below the fixed row ((190 - 25) / 25 = 6.6), which is row 50006.
TEST_F(GridForm, OnlyTheCellsInViewArePainted) {
  grid->SetColCount(12);
  grid->SetRowCount(100000);
  grid->SetTopRow(50000);
  grid->drawn = 0;
  grid->viewport()->repaint();
  // 400 x 200 pixels hold at most 7 columns of 65 and 9 rows of 25.
  EXPECT_GT(grid->drawn, 0);
  EXPECT_LE(grid->drawn, 7 * 9);
  int col, row;
  grid->MouseToCell(40, 190, col, row);
  EXPECT_EQ(row, 50000 + 6);
}

// A row's height moves with the row: row 1's 30 goes to index 3, and index 1 drops back to the
// default of 24. Deleting row 3 leaves three rows, so a second deletion of row 3 is out of range
// and throws.
TEST_F(GridForm, RowsMoveAndDeleteWithTheirHeights) {
  grid->SetRowCount(4);
  grid->SetRowHeight(1, 30);
  grid->MoveRow(1, 3);
  EXPECT_EQ(grid->RowHeight(3), 30);
  EXPECT_EQ(grid->RowHeight(1), 24);
  grid->DeleteRow(3);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->RowHeight(2), 24);
  EXPECT_THROW(grid->DeleteRow(3), EGridError);
}
