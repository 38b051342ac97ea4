/*
 * Tests of the advanced grid on a real, shown form that holds the grid and a line edit below it,
 * counting every OnEdit call. Keys go to whichever widget has the focus, so they reach the grid,
 * its in-place editor or its dropped list, whichever is focused at the time. Clicks go to the
 * grid's viewport. The groups check pick lists and mapped lists, leaving the editor, check boxes,
 * appending, inserting and deleting rows, hidden columns, popup buttons, the drawing of blocks and
 * multi-line rows, a grid deleted while its editor is open, and a picture matched against a stored
 * reference.
 */
#include "screen/grids/AdvancedGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/qt/FocusedKeys.h"
#include "testsupport/qt/ReferencePicture.h"
#include "platform/ui/WinHelpers.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

// Two items begin with "S" and one with "L", so typing "S" is ambiguous while "L" names one item;
// the tests rely on this order for list rows, with "Liggende" at index 2.
const std::vector<std::string> kOrientations = {"Standard", "Stående", "Liggende"};

// Each test gets a fresh form; "next" gives the form a second focusable control beside the grid.
struct AdvGridForm : ::testing::Test {
  QWidget form;
  TAdvancedGrid* grid = nullptr;
  QLineEdit* next = nullptr;
  int edits = 0;

  void SetUp() override {
    form.resize(520, 300);
    grid = new TAdvancedGrid(&form);
    grid->setGeometry(0, 0, 500, 250);
    next = new QLineEdit(&form);
    next->setGeometry(0, 260, 100, 24);
    // Each stored change calls OnEdit once, so the tests compare edits with the number of changes
    // they expect.
    grid->OnEdit = [this](TAdvancedGridCore*, int, int) { ++edits; };
    form.show();
    // Focus only lands in an active window: the window is activated before the grid takes the
    // focus, and pending events are processed so the first key already finds the grid focused.
    QApplication::setActiveWindow(&form);
    grid->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  static QWidget* Focused() { return screen::testing::Focused(); }
  // Keys and typed text go to the focused widget rather than to the grid, so that they reach an
  // editor or list once one opens.
  void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { screen::testing::KeyToFocused(qtKey, modifiers); }
  void Type(const std::string& keys) { screen::testing::TypeToFocused(keys); }
  void ClickAt(QPoint p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Cells are drawn on the viewport, so clicks are sent there; the processEvents call lets the
    // click's effects settle before the next check.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, p);
    QApplication::processEvents();
  }
  // The offset of 4 pixels puts the click inside the cell, clear of its border.
  void ClickCell(int col, int row) { ClickAt(grid->CellRect(col, row).topLeft() + QPoint(4, 4)); }
  TGridInplaceEdit* Editor() const { return grid->GridEditor(); }
  bool EditorShown() const { return Editor() && Editor()->isVisible(); }
  std::string EditorText() const { return Editor()->GetText(); }
  // The editor opened on a cell, by Enter.
  void OpenEditor(int col, int row) {
    // FocusCell makes the cell current and ShowEditor opens the editor on it, as Enter does.
    grid->FocusCell(col, row);
    grid->ShowEditor();
    QApplication::processEvents();
  }
  // Renders the viewport into an RGB32 image of the same size, for the pixel probes and the
  // reference picture.
  QImage Picture() {
    QImage image(grid->viewport()->size(), QImage::Format_RGB32);
    grid->viewport()->render(&image);
    return image;
  }
};

// ---- The printer setup's use ----------------------------------------------------------------

TEST_F(AdvGridForm, PrinterSetupPagesWithPickLists) {
  // Row 0 holds the titles and column 0 is fixed, as the GridFixedCols and GridFixedRows checks
  // below confirm.
  grid->SetColCount(4);
  grid->SetRowCount(2);
  // With aaOnDownKey, Down on a filled last row appends a row.
  grid->SetAutoAppend(aaOnDownKey);
  grid->Columns()[1].SetTitle("Fra side");
  grid->Columns()[1].SetEditMask("N0");
  grid->Columns()[2].SetTitle("Papirkilde");
  grid->Columns()[2].SetButtonStyle(bsDropDownMappedList);
  // Mapped entries are "name=value": the cell stores the name and shows the value, so the "2" set
  // below is shown as "Nedre skuff".
  grid->Columns()[2].PickList().Assign({"1=Øvre skuff", "2=Nedre skuff"});
  grid->Columns()[3].SetTitle("Papirretning");
  grid->Columns()[3].PickList().Assign(kOrientations);
  // Numbers the fixed column with the row index; the check below expects Loaded to have numbered
  // the existing row 1 this way.
  grid->AfterInsertRow = [](TAdvancedGridCore* g, int row) { g->SetCellText(0, row, std::to_string(row)); };
  grid->Loaded();
  EXPECT_EQ(grid->GetCellText(0, 1), "1");

  // Typing a page number: OnEdit after each change.
  grid->FocusCell(1, 1);
  // Two keys make two changes, so OnEdit ran twice.
  Type("12");
  EXPECT_TRUE(EditorShown());
  EXPECT_EQ(grid->GetCellText(1, 1), "12");
  EXPECT_EQ(edits, 2);

  // Down on the filled last row appends a row and moves into it.
  Key(Qt::Key_Down);
  // The appended row becomes row 2 and the current row, and AfterInsertRow numbered it.
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->Row(), 2);
  EXPECT_EQ(grid->GetCellText(0, 2), "2");
  Key(Qt::Key_Down);  // none below an empty last row
  EXPECT_EQ(grid->RowCount(), 3);

  grid->SetCellValue(2, 1, kor::Variant("2"));
  grid->SetCellText(3, 1, "Liggende");
  grid->SetCellText(1, 2, "1234");
  // GetGridCellText reads the shown text and GetCellText the stored one; they differ only in the
  // mapped column.
  EXPECT_EQ(GetGridCellText(*grid, 0, 1), "1");
  EXPECT_EQ(GetGridCellText(*grid, 1, 0), "Fra side");
  EXPECT_EQ(GetGridCellText(*grid, 2, 1), "Nedre skuff");
  EXPECT_EQ(GetGridCellText(*grid, 3, 1), "Liggende");
  EXPECT_EQ(GetGridCellText(*grid, 1, 2), "1234");
  EXPECT_EQ(GridLastRow(*grid), 2);
  EXPECT_EQ(GridLastCol(*grid), 3);
  EXPECT_EQ(GridFixedCols(*grid), 1);
  EXPECT_EQ(GridFixedRows(*grid), 1);

  // Clearing all rows leaves the title row and one data row, empties the cells and keeps the
  // titles.
  grid->ClearCells(TAdvancedGridCore::ccAllRows);
  EXPECT_EQ(grid->RowCount(), 2);
  EXPECT_EQ(GetGridCellText(*grid, 1, 1), "");
  EXPECT_EQ(grid->GetCellText(0, 1), "1");  // AfterInsertRow numbered the cleared row again
  EXPECT_EQ(grid->GetCellText(3, 0), "Papirretning");
}

// ---- Pick lists ----------------------------------------------------------------------------------

TEST_F(AdvGridForm, TypeAheadInAPickListByDefault) {
  // A pick list with no button style set makes the column's editor kind ekPickList.
  grid->Columns()[1].PickList().Assign(kOrientations);
  ASSERT_EQ(grid->Columns()[1].EditorKind(), ekPickList);
  // selStart and selLength describe the completed tail: "L" gives "Liggende", with the caret after
  // the 1 letter typed and the other 7 letters selected. "l" matches the same item.
  struct Case {
    int row;
    std::string keys;
    std::string text;
    int selStart;
    int selLength;
  } cases[] = {
      {1, "S", "S", 1, 0},  // two items match: the filter types the letter
      {2, "L", "Liggende", 1, 7},
      {3, "l", "Liggende", 1, 7},
  };
  for (const Case& c : cases) {
    grid->FocusCell(1, c.row);
    Type(c.keys);
    ASSERT_TRUE(EditorShown());
    EXPECT_EQ(EditorText(), c.text) << c.keys;
    EXPECT_EQ(Editor()->SelStart(), c.selStart) << c.keys;
    EXPECT_EQ(Editor()->SelLength(), c.selLength) << c.keys;
    EXPECT_EQ(grid->GetCellText(1, c.row), c.text) << c.keys;
    // Return takes the entry before the next case moves to another row.
    Key(Qt::Key_Return);
  }
}

TEST_F(AdvGridForm, StepThroughADropDownListByRepeatingTheLetter) {
  grid->Columns()[1].SetButtonStyle(bsDropDownList);
  grid->Columns()[1].PickList().Assign(kOrientations);
  // With lsStepThrough, each repeat of a letter steps to the next item that begins with it; the
  // two "S" items alternate.
  grid->SetListSeekType(lsStepThrough);
  grid->FocusCell(1, 1);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    Type("S");
    seen.push_back(EditorText());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Stående", "Standard", "Stående"}));
  EXPECT_FALSE(Editor()->Dropped());
  // Without a match the list drops down and searches.
  Type("q");
  EXPECT_TRUE(Editor()->Dropped());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Editor()->Dropped());
}

TEST_F(AdvGridForm, EscapeAndEnterOnADroppedList) {
  grid->Columns()[1].SetButtonStyle(bsDropDownList);
  grid->Columns()[1].PickList().Assign(kOrientations);
  grid->SetCellText(1, 1, "Standard");
  grid->FocusCell(1, 1);
  Key(Qt::Key_Return);  // Enter on a list column opens its list
  ASSERT_TRUE(EditorShown());
  ASSERT_TRUE(Editor()->Dropped());
  // The cell holds "Standard", so the dropped list starts on row 0.
  EXPECT_EQ(Editor()->ActiveList()->currentRow(), 0);
  EXPECT_TRUE(Editor()->ActiveList()->isVisible());
  Key(Qt::Key_Down);
  // Escape closes the list without taking the row Down moved to: the text stays "Standard" and the
  // editor stays open.
  Key(Qt::Key_Escape);
  EXPECT_FALSE(Editor()->Dropped());
  EXPECT_FALSE(Editor()->ActiveList()->isVisible());
  EXPECT_EQ(EditorText(), "Standard");
  EXPECT_TRUE(EditorShown());

  // Alt+Down drops the list again; two Downs from "Standard" reach "Liggende".
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(Editor()->Dropped());
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_FALSE(Editor()->Dropped());
  EXPECT_EQ(EditorText(), "Liggende");
  EXPECT_EQ(grid->GetCellText(1, 1), "Liggende");
  EXPECT_TRUE(EditorShown());  // the Enter closed the list only

  // Space drops and takes on a drop-down list, too; the list's search text.
  Key(Qt::Key_Space);
  ASSERT_TRUE(Editor()->Dropped());
  // The search text "st" picks row 0; adding "å" makes "stå", which picks "Stående", and Space
  // takes it.
  Type("st");
  EXPECT_EQ(Editor()->ActiveList()->SearchText(), "st");
  EXPECT_EQ(Editor()->ActiveList()->currentRow(), 0);
  Type("å");
  Key(Qt::Key_Space);
  EXPECT_EQ(grid->GetCellText(1, 1), "Stående");
}

TEST_F(AdvGridForm, TheListsSearchTextStartsOverAfterTwoSecondsAndTheWheelSteps) {
  // The list's clock is replaced so the test steps time itself; the saved clock is put back at the
  // end.
  std::int64_t now = 10000;
  auto savedNow = TPopupListbox::Now;
  TPopupListbox::Now = [&now] { return now; };
  grid->Columns()[1].SetButtonStyle(bsDropDownList);
  grid->Columns()[1].PickList().Assign(kOrientations);
  grid->FocusCell(1, 1);
  Key(Qt::Key_Return);
  TPopupListbox* list = Editor()->ActiveList();
  ASSERT_TRUE(Editor()->Dropped());
  Type("l");
  EXPECT_EQ(list->currentRow(), 2);
  // 2001 ms is past two seconds, so "st" starts a fresh search instead of being added to "l".
  now += 2001;
  Type("st");
  EXPECT_EQ(list->SearchText(), "st");
  EXPECT_EQ(list->currentRow(), 0);
  // 1500 ms is still within the two seconds, so the 40 letters add up, and the search text stops
  // at 32 characters.
  now += 1500;
  Type(std::string(40, 'x'));
  EXPECT_EQ(list->SearchText().size(), 32u);
  // Backspace empties the whole search text, not just one letter.
  Key(Qt::Key_Backspace);
  EXPECT_EQ(list->SearchText(), "");

  // One wheel notch toward the user (a delta of -120) moves the current row down one, from 0 to 1.
  QWheelEvent down(QPointF(5, 5), list->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(list->viewport(), &down);
  EXPECT_EQ(list->currentRow(), 1);
  TPopupListbox::Now = savedNow;
}

TEST_F(AdvGridForm, AMappedListStoresTheNameAndShowsTheValue) {
  TGridColumn& column = grid->Columns()[1];
  column.SetButtonStyle(bsDropDownMappedList);
  column.PickList().Assign({"P=Stående", "L=Liggende"});
  // The cell stores the name "P"; the editor and its list show only the values.
  grid->SetCellValue(1, 1, kor::Variant("P"));
  grid->FocusCell(1, 1);
  Key(Qt::Key_Return);
  ASSERT_TRUE(Editor()->Dropped());
  EXPECT_EQ(Editor()->ListItems(), (std::vector<std::string>{"Stående", "Liggende"}));
  EXPECT_EQ(EditorText(), "Stående");
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  // Taking "Liggende" stores its name "L", while the grid shows the value.
  EXPECT_EQ(grid->GetCellText(1, 1), "L");
  EXPECT_EQ(GetGridCellText(*grid, 1, 1), "Liggende");
  // Setting the cell from code shows the value in the open editor.
  grid->SetCellValue(1, 1, kor::Variant("P"));
  EXPECT_EQ(EditorText(), "Stående");
  // Typing a letter drops the list and searches it.
  Type("l");
  EXPECT_TRUE(Editor()->Dropped());
  EXPECT_EQ(Editor()->ActiveList()->currentRow(), 1);
}

// Each pick adds its item on a new line, joined with CRLF, unless the text already holds it: item
// 0 and the second pick of item 2 add nothing.
TEST_F(AdvGridForm, AMultiLinePickListAddsNoLineTwice) {
  TGridColumn& column = grid->Columns()[1];
  column.SetMultiLine(true);
  column.PickList().Assign(kOrientations);
  grid->SetCellText(1, 1, "Standard");
  OpenEditor(1, 1);
  ASSERT_TRUE(Editor()->MultiLine());
  struct Case {
    int item;
    std::string text;
  } cases[] = {{0, "Standard"}, {2, "Standard\r\nLiggende"}, {2, "Standard\r\nLiggende"}, {1, "Standard\r\nLiggende\r\nStående"}};
  for (const Case& c : cases) {
    Key(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(Editor()->Dropped());
    for (int i = 0; i < c.item; ++i) Key(Qt::Key_Down);
    // The current item is marked selected before Return takes it.
    Editor()->ActiveList()->currentItem()->setSelected(true);
    Key(Qt::Key_Return);
    EXPECT_EQ(EditorText(), c.text) << c.item;
  }
  EXPECT_EQ(grid->GetCellText(1, 1), "Standard\r\nLiggende\r\nStående");
}

// ---- Moving out of the editor ----------------------------------------------------------------------

TEST_F(AdvGridForm, LeftAndRightLeaveTheCellOnlyAtTheTextsEdges) {
  grid->SetCellText(2, 1, "abcd");
  // Left at caret 0 goes to column 1 and Right at caret 4, the end of "abcd", goes to column 3; in
  // between, the caret moves one place within the cell. A caretAfter of -1 means the cell was
  // left.
  struct Case {
    int caret;
    Qt::Key key;
    int col;
    int caretAfter;
  } cases[] = {
      {0, Qt::Key_Left, 1, -1},
      {2, Qt::Key_Left, 2, 1},
      {2, Qt::Key_Right, 2, 3},
      {4, Qt::Key_Right, 3, -1},
  };
  for (const Case& c : cases) {
    OpenEditor(2, 1);
    Editor()->SetSel(c.caret, 0);
    Key(c.key);
    EXPECT_EQ(grid->Col(), c.col) << c.caret << " " << c.key;
    if (c.caretAfter >= 0) {
      EXPECT_EQ(Editor()->SelStart(), c.caretAfter);
    }
  }
}

TEST_F(AdvGridForm, MultiLineCellsBreakLinesWithEnterAndLeaveAtTheEdges) {
  grid->Columns()[1].SetMultiLine(true);
  grid->SetAutoAppend(aaOnDownKey);
  // Row 4 is the last row here: the append further down makes RowCount 6.
  OpenEditor(1, 4);
  // A multi-line cell's editor hands the focus to its memo widget.
  ASSERT_TRUE(Editor()->Memo()->hasFocus());
  Type("ab");
  Key(Qt::Key_Return);
  Type("cd");
  // Return in a multi-line cell breaks the line, and the stored text holds CRLF.
  EXPECT_EQ(grid->GetCellText(1, 4), "ab\r\ncd");
  EXPECT_TRUE(EditorShown());
  Key(Qt::Key_Up);  // within the text: the caret moves up a line
  EXPECT_EQ(grid->Row(), 4);
  EXPECT_TRUE(EditorShown());
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);  // below the last line of the filled last row: a new row
  EXPECT_EQ(grid->RowCount(), 6);
  EXPECT_EQ(grid->Row(), 5);
  grid->FocusCell(1, 4);
  OpenEditor(1, 4);
  // The caret is put on the first line, so Up leaves the cell instead of moving within it.
  Editor()->Memo()->moveCursor(QTextCursor::Start);
  Key(Qt::Key_Up);  // on the first line: the row above
  EXPECT_EQ(grid->Row(), 3);
}

// ---- Check boxes -------------------------------------------------------------------------------------

TEST_F(AdvGridForm, CheckCellsToggleBySpaceAndByAClickInTheSquareOnly) {
  // In a check column, Space toggles the stored text between "X" and empty without opening an
  // editor, with one OnEdit call per toggle.
  grid->Columns()[1].SetButtonStyle(bsCheckBox);
  grid->FocusCell(1, 1);
  Key(Qt::Key_Space);
  EXPECT_EQ(grid->GetCellText(1, 1), "X");
  EXPECT_FALSE(EditorShown());
  EXPECT_EQ(edits, 1);
  // Neither Enter nor a letter opens an editor on a check cell.
  Key(Qt::Key_Return);
  Type("a");
  EXPECT_FALSE(EditorShown());

  QRect box = grid->CheckBoxRect(1, 1);
  ClickAt(box.center());
  EXPECT_EQ(grid->GetCellText(1, 1), "");
  ClickAt(box.topLeft());  // the edges count
  EXPECT_EQ(grid->GetCellText(1, 1), "X");
  ClickAt(grid->CellRect(1, 1).topLeft() + QPoint(1, 1));  // outside the square
  EXPECT_EQ(grid->GetCellText(1, 1), "X");
  EXPECT_FALSE(EditorShown());
  // Three toggles in all: the Space and two clicks in the square.
  EXPECT_EQ(edits, 3);
}

// ---- Rows ------------------------------------------------------------------------------------------------

TEST_F(AdvGridForm, EditingTheLastRowAppendsOneWithAppendOnEdit) {
  // aaOnEdit appends a row on the first change in the last row; after that, row 2 is no longer the
  // last row, so "y" appends nothing.
  grid->SetRowCount(3);
  grid->SetAutoAppend(aaOnEdit);
  grid->FocusCell(1, 2);
  Type("x");
  EXPECT_EQ(grid->RowCount(), 4);
  Type("y");
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->GetCellText(1, 2), "xy");
}

TEST_F(AdvGridForm, DeleteAndInsertKeys) {
  grid->SetAutoDelete(adOnDeleteKey);
  grid->SetAutoInsert(aiOnInsertKey);
  for (int r = 1; r < 5; ++r) grid->SetCellText(1, r, "rad " + std::to_string(r));
  grid->FocusCell(1, 2);
  // With adOnDeleteKey, a plain Delete on a cell clears its text and keeps the row.
  Key(Qt::Key_Delete);  // a cell: its text goes
  EXPECT_EQ(grid->GetCellText(1, 2), "");
  EXPECT_EQ(grid->RowCount(), 5);
  // Insert adds a row at the current position, shifting "rad 3" down one row; Ctrl+Delete removes
  // one row and brings it back to row 3.
  Key(Qt::Key_Insert);
  EXPECT_EQ(grid->RowCount(), 6);
  EXPECT_EQ(grid->GetCellText(1, 4), "rad 3");
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(grid->RowCount(), 5);
  EXPECT_EQ(grid->GetCellText(1, 2), "");
  EXPECT_EQ(grid->GetCellText(1, 3), "rad 3");

  // Rows picked in the fixed column go with a plain Delete.
  ClickAt(grid->CellRect(0, 3).center());
  ClickAt(grid->CellRect(0, 4).center(), Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->GetCellText(1, 1), "rad 1");
}

// ---- Hidden columns, popups ---------------------------------------------------------------------------------

TEST_F(AdvGridForm, MovesSkipHiddenColumnsInTheirDirection) {
  grid->Columns()[2].SetVisible(false);
  grid->Columns()[4].SetVisible(false);
  // Moves skip hidden columns; column 4 is the last one and hidden, so Right and End from column 3
  // stay on column 3.
  struct Case {
    int from;
    Qt::Key key;
    int to;
  } cases[] = {
      {1, Qt::Key_Right, 3},
      {3, Qt::Key_Left, 1},
      {3, Qt::Key_Right, 3},  // the last column is hidden: back to the shown one
      {3, Qt::Key_End, 3},
  };
  for (const Case& c : cases) {
    grid->FocusCell(c.from, 1);
    Key(c.key);
    EXPECT_EQ(grid->Col(), c.to) << c.from << " " << c.key;
  }
}

TEST_F(AdvGridForm, APopupColumnRunsItsClickAfterThePressedLook) {
  grid->Columns()[1].SetButtonStyle(bsPopup);
  int clicks = 0;
  grid->OnPopupClick = [&](TAdvancedGridCore* g) {
    ++clicks;
    g->SetCellValue(1, 1, kor::Variant("valgt"));
  };
  grid->FocusCell(1, 1);
  // The popup handler runs only after the button has shown pressed, so clicks is still 0 here and
  // the wait allows up to 2000 ms.
  Type("a");  // a printable character runs the popup
  ASSERT_TRUE(EditorShown());
  EXPECT_TRUE(Editor()->ButtonPressed());
  EXPECT_EQ(clicks, 0);
  QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 2000);
  EXPECT_FALSE(Editor()->ButtonPressed());
  EXPECT_EQ(EditorText(), "valgt");
  EXPECT_EQ(edits, 1);  // the text changed: OnEdit
  // Ctrl+Return runs the popup handler at once; the value is already "valgt", so OnEdit is not
  // called.
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(edits, 1);  // nothing changed this time
}

TEST_F(AdvGridForm, TheMouseOnTheButtonsAndInTheList) {
  grid->Columns()[1].SetButtonStyle(bsPopup);
  grid->Columns()[2].SetButtonStyle(bsDropDownList);
  grid->Columns()[2].PickList().Assign(kOrientations);
  int clicks = 0;
  grid->OnPopupClick = [&](TAdvancedGridCore*) { ++clicks; };

  // A release over the pressed popup button clicks at once.
  OpenEditor(1, 1);
  // The button's centre in the editor's coordinates; a release over the pressed button runs the
  // handler at once, unlike the delayed run after a typed key.
  const QPoint button = Editor()->ButtonRect().center();
  QTest::mousePress(Editor(), Qt::LeftButton, Qt::NoModifier, button);
  EXPECT_TRUE(Editor()->ButtonPressed());
  QTest::mouseRelease(Editor(), Qt::LeftButton, Qt::NoModifier, button);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(Editor()->ButtonPressed());

  // A double click on a list cell drops its list; a release on an item takes it.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(2, 2).center());
  QApplication::processEvents();
  ASSERT_TRUE(EditorShown());
  ASSERT_TRUE(Editor()->Dropped());
  TPopupListbox* list = Editor()->ActiveList();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
  EXPECT_FALSE(Editor()->Dropped());
  EXPECT_EQ(grid->GetCellText(2, 2), "Liggende");
  // A press on the editor while the list is down closes it without taking anything.
  Key(Qt::Key_Down, Qt::AltModifier);
  ASSERT_TRUE(Editor()->Dropped());
  // A click at (3,3) on the editor closes the dropped list and leaves the cell as it was.
  QTest::mouseClick(Editor(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_FALSE(Editor()->Dropped());
  EXPECT_EQ(grid->GetCellText(2, 2), "Liggende");
}

// ---- Drawing ----------------------------------------------------------------------------------------------

TEST_F(AdvGridForm, BlocksOfMoreThanTwoCellsAreHighlighted) {
  // Range selection must be allowed before SetSelection takes a block; the expected colour of each
  // case is in its highlighted field.
  grid->SetOptions(grid->Options() | goRangeSelect);
  struct Case {
    TGridRect area;
    bool highlighted;
  } cases[] = {{{1, 1, 2, 2}, false}, {{1, 1, 3, 1}, true}, {{1, 1, 1, 3}, true}};
  for (const Case& c : cases) {
    grid->SetSelection(c.area);
    QImage image = Picture();
    // The probe sits 3 pixels in from the bottom-right corner of cell (1,1), inside the cell.
    QPoint probe = grid->CellRect(1, 1).bottomRight() - QPoint(3, 3);
    EXPECT_EQ(QColor(image.pixel(probe)) == ToQColor(clHighlight), c.highlighted) << c.area.Right;
  }
}

TEST_F(AdvGridForm, MultiLineRowsGrowToTheirText) {
  // A grid on a form that is not shown yet keeps the default row height of 20, since rows are
  // measured only once shown; the form also owns the grid and deletes it.
  QWidget other;
  auto* g = new TAdvancedGrid(&other);
  g->setGeometry(0, 0, 400, 200);
  g->Columns()[1].SetMultiLine(true);
  g->Columns()[1].SetWidth(80);
  g->SetCellText(1, 1, "Dette er en lang tekst som brytes over flere linjer");
  EXPECT_EQ(g->RowHeight(1), 20);  // not shown yet: not measured
  other.show();
  QApplication::processEvents();
  const int shown = g->RowHeight(1);
  EXPECT_GT(shown, 40);
  g->SetCellText(1, 1, "Kort");
  // Shorter text shrinks the row again, and three CRLF lines make row 2 taller than 40.
  EXPECT_LT(g->RowHeight(1), shown);
  g->SetCellText(1, 2, "En\r\nTo\r\nTre");
  EXPECT_GT(g->RowHeight(2), 40);
}

TEST_F(AdvGridForm, AGridDestroyedWhileItsEditorHasTheFocus) {
  grid->Columns()[1].SetButtonStyle(bsDropDownList);
  grid->Columns()[1].PickList().Assign(kOrientations);
  grid->FocusCell(1, 1);
  Key(Qt::Key_Return);
  ASSERT_TRUE(Editor()->Dropped());
  // Deleting a Qt child takes it out of its parent, so the form does not delete the grid a second
  // time; the test passes if nothing crashes while pending events run.
  delete grid;
  grid = nullptr;
  QApplication::processEvents();
  SUCCEED();
}

TEST_F(AdvGridForm, ReferencePicture) {
  // The reference picture is two renders stacked: the first with the list cell current, the second
  // with the popup cell current so that its button shows.
  form.resize(420, 200);
  grid->setGeometry(0, 0, 400, 180);
  grid->SetColCount(5);
  grid->SetRowCount(4);
  grid->Columns()[1].SetTitle("Merket");
  grid->Columns()[1].SetButtonStyle(bsCheckBox);
  grid->Columns()[1].SetWidth(50);
  grid->Columns()[2].SetTitle("Merknad");
  grid->Columns()[2].SetMultiLine(true);
  grid->Columns()[2].SetWidth(90);
  grid->Columns()[3].SetTitle("Retning");
  grid->Columns()[3].PickList().Assign(kOrientations);
  grid->Columns()[3].SetWidth(90);
  grid->Columns()[4].SetTitle("Mer");
  grid->Columns()[4].SetButtonStyle(bsPopup);
  grid->Columns()[4].SetWidth(90);
  for (int r = 1; r < 4; ++r) grid->SetCellText(0, r, std::to_string(r));
  grid->SetCellText(1, 1, "X");
  grid->SetCellText(1, 3, "Ja");
  grid->SetCellText(2, 2, "To linjer\r\nmed tekst");
  grid->SetCellText(3, 1, "Liggende");
  grid->SetCellText(4, 1, "...");
  grid->FocusCell(3, 1);
  QApplication::processEvents();
  QImage image = Picture();
  // The popup column's button shows only on its current cell: draw it as a second picture part.
  grid->FocusCell(4, 2);
  QApplication::processEvents();
  QImage second = Picture();
  // Twice the height of one render, with the second render drawn below the first.
  QImage both(image.width(), image.height() * 2, QImage::Format_RGB32);
  QPainter painter(&both);
  painter.drawImage(0, 0, image);
  painter.drawImage(0, image.height(), second);
  painter.end();
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(both, "advanced_grid.png");
}

}  // namespace
