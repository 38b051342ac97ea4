/*
 * Drives a TKorGrid inside a plain QWidget through real key presses and mouse clicks, and checks
 * cell text, stored values, clipboard contents, focus moves and drawing. The GridForm fixture
 * builds the form, puts a QLineEdit below the grid to take focus when the grid lets go, and counts
 * OnChange and OnEditCell calls. Each test first sets a mask list with Setup and then types with
 * Type or Key, which go to whichever widget has focus. Cell addresses are given as column first,
 * then row, with row 0 and column 0 kept for headers.
 */
#include "screen/grids/KorGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <vector>

#include "testsupport/qt/FocusedKeys.h"
#include "screen/forms/KorForm.h"
#include "testsupport/qt/PanelTestObjects.h"
#include "testsupport/qt/ReferencePicture.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "platform/ui/WinHelpers.h"

using namespace screen;
using namespace screen::testing;
using namespace platform::ui;

namespace {

// Fixture shared by every test: a 520x300 form with a 500x250 grid at the top and a line edit just
// below it.
struct GridForm : ::testing::Test {
  QWidget form;
  // Owned by the form as a Qt child, so a test that deletes it must create a replacement before it
  // calls Setup again.
  TKorGrid* grid = nullptr;
  // The widget that focus reaches when Tab or a test takes focus out of the grid.
  QLineEdit* next = nullptr;
  // Number of OnChange calls; tests set it back to zero before the keys they count.
  int changes = 0;
  // Number of OnEditCell calls, counted alongside changes so a test can show that every accepted
  // key reports an edit.
  int edits = 0;

  // Show, activate and focus before any test runs, so that the key events sent to the focused
  // widget land in the grid.
  void SetUp() override {
    form.resize(520, 300);
    grid = new TKorGrid(&form);
    grid->setGeometry(0, 0, 500, 250);
    next = new QLineEdit(&form);
    next->setGeometry(0, 260, 100, 24);
    // Both handlers capture this fixture; the fixture outlives the grid, which the form deletes as
    // its child.
    grid->OnChange = [this](int, int) { ++changes; };
    grid->OnEditCell = [this](int, int) { ++edits; };
    form.show();
    QApplication::setActiveWindow(&form);
    grid->setFocus(Qt::OtherFocusReason);
    // Lets the show and the focus change take effect before the first key is sent.
    QApplication::processEvents();
  }
  // The first mask belongs to column 0, so {"", "E;10;N2"} makes column 1 a numeric edit column;
  // Loaded applies the list.
  void Setup(const std::vector<std::string>& masks) {
    grid->SetMaskList(masks);
    grid->Loaded();
    QApplication::processEvents();
  }
  // The widget that Key and Type send their events to.
  static QWidget* Focused() { return screen::testing::Focused(); }
  void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { screen::testing::KeyToFocused(qtKey, modifiers); }
  void Type(const std::string& keys) { screen::testing::TypeToFocused(keys); }
  void ClickCell(int col, int row) {
    // Clicks 2 pixels inside the cell's top-left corner, so the click misses the grid lines and
    // lands on the cell itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->LogicalCellRect(col, row).topLeft() + QPoint(2, 2));
    QApplication::processEvents();
  }
};

}  // namespace

// ---- Typing into edit cells ------------------------------------------------------------------

TEST_F(GridForm, TypingByMaskLine) {
  // One mask line, the keys typed into an empty cell, the text they should show, and how many of
  // those keys should be accepted.
  struct Case {
    const char* mask;
    const char* keys;
    const char* shown;
    int accepted;
  } cases[] = {
      {"E;10;N2-", "-12,50,1", "-12,50", 6},
      {"E;10;N0", "1,2", "12", 2},
      {"ER;0;T2", "1234", "1.234", 4},
      {"E;0;DD.MM.YYYY", "24122026", "24.12.2026", 8},
  };
  // Each case clears cell (1,1), closes its editor and hands focus back to the grid, so the first
  // typed key has to open the editor.
  for (const Case& c : cases) {
    Setup({"", c.mask});
    grid->FocusCell(1, 1);
    grid->SetCell(1, 1, "");
    grid->HideEditor();
    grid->setFocus();
    changes = edits = 0;
    Type(c.keys);
    ASSERT_NE(grid->CellEditor(), nullptr) << c.mask;
    EXPECT_EQ(grid->CellEditor()->GetText(), c.shown) << c.mask;
    EXPECT_EQ(grid->GetCell(1, 1), c.shown) << c.mask;
    // In the first case, "-12,50" takes 6 of the 8 keys, and the second comma and the last digit
    // are refused once both decimals are filled; in the second case N0 refuses the comma, so only
    // 2 keys count.
    EXPECT_EQ(changes, c.accepted) << c.mask;
    EXPECT_EQ(edits, c.accepted) << c.mask;
  }
  // Regrouping keeps the caret after the digit just typed.
  EXPECT_EQ(grid->CellEditor()->cursorPosition(), 10);
}

// The N2 mask pads "5" to "5,00" only when the caret leaves the cell, here by moving down to row
// 2.
TEST_F(GridForm, LeavingACellPadsItsDecimals) {
  Setup({"", "E;10;N2"});
  grid->FocusCell(1, 1);
  Type("5");
  EXPECT_EQ(grid->GetCell(1, 1), "5");
  Key(Qt::Key_Down);
  EXPECT_EQ(grid->CurrentRow(), 2);
  EXPECT_EQ(grid->GetCell(1, 1), "5,00");
  EXPECT_EQ(grid->GetCellValue(1, 1), "5,00");
}

// With T0, "12345" is grouped as "12.345"; Backspace leaves "1.234"; Home followed by Delete takes
// away the leading 1, and the grouping dot goes with it, leaving "234".
TEST_F(GridForm, EditorKeysDeleteRegroupAndLeaveAtTheEnds) {
  Setup({"", "ER;0;T0", "E;10;A"});
  grid->FocusCell(1, 1);
  Type("12345");
  EXPECT_EQ(grid->CellEditor()->GetText(), "12.345");
  Key(Qt::Key_Backspace);
  EXPECT_EQ(grid->CellEditor()->GetText(), "1.234");
  Key(Qt::Key_Home);
  Key(Qt::Key_Delete);
  EXPECT_EQ(grid->CellEditor()->GetText(), "234");
  EXPECT_EQ(grid->GetCell(1, 1), "234");
  // The record's text follows the editor; SetCell on the cell shows in the editor.
  grid->SetCell(1, 1, "99");
  EXPECT_EQ(grid->CellEditor()->GetText(), "99");
  Key(Qt::Key_End);
  Key(Qt::Key_Right);  // at the end: on to the next cell
  // Right at the end of the text goes on to column 2, and focus stays in the grid.
  EXPECT_EQ(grid->CurrentCol(), 2);
  EXPECT_TRUE(grid->hasFocus());
  Type("ab");
  // With "ab" typed, the caret stands at 2, so two Left presses reach position 0 and only the
  // third one leaves the cell.
  Key(Qt::Key_Left);
  Key(Qt::Key_Left);
  EXPECT_EQ(grid->CurrentCol(), 2);  // the caret moved inside the text
  Key(Qt::Key_Left);
  EXPECT_EQ(grid->CurrentCol(), 1);
  EXPECT_EQ(grid->GetCell(2, 1), "ab");
}

// The fresh grid has data rows 1 to 4 (5 rows in all), so ticking a check on row 4 adds one row,
// for 6, and fires OnExpand once.
TEST_F(GridForm, CheckOnTheLastRowExpandsTheGrid) {
  Setup({"", "X"});
  grid->AutoExpand = true;
  int expanded = 0;
  grid->OnExpand = [&] { ++expanded; };
  ClickCell(1, 4);
  EXPECT_EQ(grid->RowCount(), 6);
  EXPECT_EQ(grid->GetCell(1, 4), "1");
  EXPECT_EQ(expanded, 1);
}

// The cell holds 1234,5; the calculator hook sees 1234.5, returns 1235.5, and the T2 mask shows
// that as "1.235,50".
TEST_F(GridForm, CalculatorOnAGroupedCellStartsFromItsValue) {
  Setup({"", "ER;0;T2"});
  grid->SetCellValue(1, 1, "1234,5");
  grid->FocusCell(1, 1);
  double seen = 0;
  // CalculatorHook is global, so the test saves it and puts it back right after the key, even
  // though the checks come later.
  TCalculatorHook saved = CalculatorHook;
  CalculatorHook = [&](double& value, const std::string&, int, int) {
    seen = value;
    value += 1;
    return true;
  };
  // Ctrl with the keypad plus is the key that calls the calculator hook on the current cell.
  Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
  CalculatorHook = saved;
  EXPECT_DOUBLE_EQ(seen, 1234.5);
  EXPECT_EQ(grid->GetCell(1, 1), "1.235,50");
  EXPECT_EQ(edits, 1);
}

// The grid's OnKeyPress hears each typed key once, the first key into a
// closed cell (which opens the editor) as much as the later ones.
TEST_F(GridForm, OnKeyPressHearsEachTypedKeyOnce) {
  // Column 1 is numeric and column 2 is text, so the rule is checked for both kinds of editor.
  Setup({"", "E;10;N2", "E;10;A"});
  std::string heard;
  grid->OnKeyPress = [&](char& key) { heard += key; };
  for (int col : {1, 2}) {
    heard.clear();
    grid->FocusCell(col, 1);
    grid->HideEditor();
    grid->setFocus();
    ASSERT_FALSE(grid->CellEditor() && grid->CellEditor()->isVisible());
    Type("12");
    EXPECT_TRUE(grid->CellEditor() && grid->CellEditor()->isVisible());
    EXPECT_EQ(heard, "12") << "column " << col;
    EXPECT_EQ(grid->GetCell(col, 1), "12") << "column " << col;
  }
}

// ---- Clipboard ---------------------------------------------------------------------------------------

TEST_F(GridForm, CopyCutAndPasteThroughTheClipboard) {
  // Five columns of text masks; the mask at index 3 carries R and makes column 3 read-only.
  Setup({"E;0;A", "E;0;A", "E;0;A", "E;5;A;R", "E;0;A"});
  grid->SetCell(1, 1, "a");
  grid->SetCell(2, 1, "b");
  grid->SetCell(1, 2, "c");
  grid->SetCell(2, 2, "d");
  grid->SetSelection({1, 1, 2, 2});
  Key(Qt::Key_C, Qt::ControlModifier);
  // Copy joins columns with a tab and rows with a bare carriage return.
  EXPECT_EQ(QApplication::clipboard()->text(), "a\tb\rc\td");

  // Clipboard text, then the expected text of rows 1 and 2, read with ';' between columns starting
  // at column 0.
  struct Case {
    const char* text;
    const char* row1;
    const char* row2;
  } cases[] = {
      {"1\t2\r3\t4", ";1;2;;", ";3;4;;"},
      {"1\t2\r\n3\t4\r\n", ";1;2;;", ";3;4;;"},
      {"1\t2\n3\t4\n", ";1;2;;", ";3;4;;"},
      {"1\t2\t3\t4\t5\t6", ";1;2;;4", ";;;;"},  // column 3 is read-only; the grid ends at column 4
      {"\x01" "1\x02\t2", ";1;2;;", ";;;;"},
  };
  // The first three cases show that CR, CRLF and LF each split rows, and that a trailing line
  // break adds no empty row; the last case shows that the 0x01 and 0x02 bytes never reach a cell.
  for (const Case& c : cases) {
    // Each paste starts from an empty grid and a single-cell selection at (1,1), which is where
    // the pasted block begins.
    grid->ClearGrid(0);
    grid->SetSelection({1, 1, 1, 1});
    QApplication::clipboard()->setText(QString::fromLatin1(c.text));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->GetRowText(1, ';'), c.row1) << c.text;
    EXPECT_EQ(grid->GetRowText(2, ';'), c.row2) << c.text;
  }

  // Ctrl+Delete cuts; a refusal leaves clipboard and cells alone.
  grid->SetSelection({1, 1, 2, 1});
  // Tells whether OnAfterCut ran, so the test can show that a refused cut never reaches it.
  bool after = false;
  grid->OnBeforeCut = [](const TGridRect&, bool& ok) { ok = false; };
  grid->OnAfterCut = [&](const TGridRect&) { after = true; };
  QApplication::clipboard()->setText("kept");
  // Ctrl+Delete is the cut key; the refusal from OnBeforeCut must leave both "kept" on the
  // clipboard and "1" in cell (1,1).
  Key(Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "kept");
  EXPECT_EQ(grid->GetCell(1, 1), "1");
  EXPECT_FALSE(after);
  grid->OnBeforeCut = nullptr;
  // With the refusal gone, SendCut copies "1\t2" and clears cells (1,1) and (2,1).
  SendCut(grid);
  EXPECT_EQ(QApplication::clipboard()->text(), "1\t2");
  EXPECT_EQ(grid->GetCell(1, 1), "");
  EXPECT_TRUE(after);
}

// A pasted number is read as the edits read a typed one: "." groups
// thousands before a comma, a lone "." is the comma of a number with
// decimals (it used to make "1.5" 15), "," is the decimal comma.
TEST_F(GridForm, PastedNumbersKeepTheirThousandsAndDecimals) {
  // The column's mask, the text pasted into cell (1,1), and the raw value stored for it.
  struct Case {
    const char* mask;
    const char* pasted;
    const char* stored;
  } cases[] = {
      {"E;10;N2", "1.234,5", "1234,50"},   {"E;10;N2", "1234,5", "1234,50"},
      {"E;10;N2-", "-1.234,56", "-1234,56"}, {"E;10;N2", "12 345,5", "12345,50"},
      {"E;10;N0", "1.234", "1234"},        {"E;10;T2", "1.234,5", "1234,50"},
      {"E;10;N2", "7", "7,00"},            {"E;10;N2", "1.5", "1,50"},
  };
  // Each case sets the masks up again, so the column's mask changes from one case to the next.
  for (const Case& c : cases) {
    Setup({"", c.mask});
    grid->ClearGrid(0);
    grid->SetSelection({1, 1, 1, 1});
    QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
    Key(Qt::Key_V, Qt::ControlModifier);
    // GetCellValue gives the stored form: "12 345,5" drops its space, and N2 pads the value,
    // giving "12345,50".
    EXPECT_EQ(grid->GetCellValue(1, 1), c.stored) << c.mask << " " << c.pasted;
  }
}

// ---- Keys, focus and cells ------------------------------------------------------------------------------

TEST_F(GridForm, TabLeavesTheGridFromTheLastCell) {
  // Three columns and three rows leave data cells in columns 1 and 2 on rows 1 and 2, so (2,2) is
  // the last cell.
  grid->SetColCount(3);
  grid->SetRowCount(3);
  grid->FocusCell(1, 2);
  // From (1,2), the first Tab stays in the grid and moves to column 2; the second Tab, from the
  // last cell, moves focus on to the line edit.
  Key(Qt::Key_Tab);
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->Col(), 2);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
}

// Column 1 is an editable check and column 2 a read-only check.
TEST_F(GridForm, CheckCellsToggleByMouseAndKeys) {
  Setup({"", "X", "X;R"});
  ClickCell(1, 1);
  EXPECT_EQ(grid->GetCell(1, 1), "1");
  ClickCell(1, 1);
  EXPECT_EQ(grid->GetCell(1, 1), "0");
  Key(Qt::Key_Space);
  EXPECT_EQ(grid->GetCell(1, 1), "1");
  Key(Qt::Key_Delete);
  EXPECT_EQ(grid->GetCell(1, 1), "0");
  // Click, click, Space and Delete each count as one edit; Delete always sets "0" rather than
  // toggling.
  EXPECT_EQ(edits, 4);
  // The read-only field only becomes current.
  grid->SetCell(2, 1, "1");
  ClickCell(2, 1);
  EXPECT_EQ(grid->CurrentCol(), 2);
  // Neither Return nor Space may change the read-only check's "1".
  Key(Qt::Key_Return);
  Key(Qt::Key_Space);
  EXPECT_EQ(grid->GetCell(2, 1), "1");
}

// Three choices, each with a bracketed code; the stored value is the code, and the cell shows the
// text.
TEST_F(GridForm, ChoiceCellsByFirstLetterAndByTheList) {
  Setup({"", "C;Ja[1]\\Nei[0]\\nesten[2]"});
  grid->FocusCell(1, 1);
  // A letter picks the next choice whose text starts with it, ignoring case, and goes round to the
  // start: n gives "Nei", n again gives "nesten", and N goes back to "Nei".
  Type("n");
  EXPECT_EQ(grid->GetCell(1, 1), "Nei");
  Type("n");
  EXPECT_EQ(grid->GetCell(1, 1), "nesten");
  Type("N");
  EXPECT_EQ(grid->GetCell(1, 1), "Nei");
  EXPECT_EQ(grid->GetCellValue(1, 1), "0");
  // The list stays hidden while the choice is made by letters; only a click drops it down.
  ASSERT_NE(grid->Combo(), nullptr);
  EXPECT_FALSE(grid->Combo()->isVisible());
  ClickCell(1, 1);
  ASSERT_TRUE(grid->Combo()->isVisible());
  EXPECT_EQ(grid->Combo()->count(), 3);
  EXPECT_EQ(grid->Combo()->currentRow(), 1);
  QRect cell = grid->LogicalCellRect(1, 1);
  // The dropped list sits one pixel below the cell's bottom-left corner, mapped into form
  // coordinates, and is exactly as wide as the cell.
  EXPECT_EQ(grid->Combo()->geometry().topLeft(), grid->viewport()->mapTo(&form, cell.bottomLeft() + QPoint(0, 1)));
  EXPECT_EQ(grid->Combo()->width(), cell.width());
  // From "Nei" at list row 1, Down moves to row 2 and Return takes "nesten", closes the list and
  // gives focus back to the grid.
  Key(Qt::Key_Down);
  Key(Qt::Key_Return);
  EXPECT_EQ(grid->GetCell(1, 1), "nesten");
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_FALSE(grid->Combo()->isVisible());
}

// Builds a form with a panel and one page, holding one field at row 1 and the grid's field at row
// 3.
TEST_F(GridForm, UpFromTheFirstDataRowOfAGridOnAPanelGoesToThePreviousField) {
  TKorForm host;
  host.resize(400, 200);
  auto* panel = new TKorPanel(&host, &host);
  panel->SetPixelsPerInch(96);
  panel->setGeometry(0, 0, 400, 200);
  LogWin window(panel, "w", nullptr);
  panel->AddPage(6, &window);
  // Add takes the layer, column, row, width, number of rows, and then the field's own arguments.
  Field* above = window.Page()->Add<Field>(olLeftEdits, 2, 1, 10, 1, 1);
  Field* gridField = window.Page()->Add<Field>(olLeftEdits, 2, 3, 10, 1, 2);
  auto* onPanel = new TKorGrid(panel);
  onPanel->setGeometry(10, 60, 300, 100);
  host.show();
  QApplication::setActiveWindow(&host);
  QApplication::processEvents();
  // The panel's focus is put on the grid's field first, so that Up has a previous field to go to.
  gridField->Focus();
  onPanel->setFocus();
  onPanel->FocusCell(1, 1);
  int keyDowns = 0;
  // Counts only VK_UP, to show that the grid's OnKeyDown still hears the key that moves focus out
  // of the grid.
  onPanel->OnKeyDown = [&](int& key, TShiftState) { keyDowns += key == VK_UP; };
  QTest::keyClick(onPanel, Qt::Key_Up);
  EXPECT_EQ(panel->FocusedObject(), above);
  EXPECT_EQ(onPanel->Row(), 1);
  EXPECT_EQ(keyDowns, 1);
  // The grid and the panel are deleted here, before the form on the stack.
  delete onPanel;
  delete panel;
}

// RecordingDialogs collects message boxes instead of showing them, so the test can read their text
// and caption.
TEST_F(GridForm, DeleteRowByDirection) {
  RecordingDialogs dialogs;
  grid->SetCell(1, 2, "x");
  // Deleting row 1 of the default 5 rows leaves 4 and moves the "x" from row 2 up to row 1.
  grid->DeleteRow(1);
  EXPECT_EQ(grid->RowCount(), 4);
  EXPECT_EQ(grid->GetCell(1, 1), "x");
  // With records running down columns, DeleteRow leaves the 5 columns as they are and shows one
  // message box instead.
  grid->SetRecordDirection(rdCol);
  grid->DeleteRow(1);
  EXPECT_EQ(grid->ColCount(), 5);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].text, "DeleteRow er enn\xE5 ikke implementert for Grid med RecordDirection=rdCol");
  EXPECT_EQ(dialogs.boxes[0].caption, "Feil!");
}

// Column sizing is turned on and logical column 1 hidden, so dragging the first displayed border
// resizes logical column 2.
TEST_F(GridForm, ColumnWidthsSizedByTheUserAreStoredAndReported) {
  grid->SetOptions(grid->Options() | goColSizing);
  grid->SetColumnVisible(1, false);
  std::vector<int> sized;
  grid->OnColSizing = [&](int col) { sized.push_back(col); };
  int border = grid->CellRect(1, 0).right() + 1;  // displayed column 1 shows logical column 2
  grid->MouseDown(Qt::LeftButton, ssLeft, border, 5);
  grid->MouseMove(ssLeft, border + 30, 5);
  grid->MouseUp(Qt::LeftButton, 0, border + 30, 5);
  EXPECT_EQ(sized, std::vector<int>{2});
  // Column 2 grows by the 30-pixel drag, from the default 64 to 94; the hidden column keeps its
  // 64.
  EXPECT_EQ(grid->GetColumnWidth(2), 94);
  EXPECT_EQ(grid->GetColumnWidth(1), 64);
}

// First deletes the grid while its cell editor holds focus, then deletes a second grid while its
// choice list is dropped down.
TEST_F(GridForm, AGridGoesWhileItsEditorOrListHasTheFocus) {
  Setup({"", "E;10;N2", "C;Ja\\Nei"});
  grid->FocusCell(1, 1);
  Type("5");
  ASSERT_TRUE(grid->CellEditor()->hasFocus());
  delete grid;
  QApplication::processEvents();
  grid = new TKorGrid(&form);
  Setup({"", "E;10;N2", "C;Ja\\Nei"});
  grid->show();
  grid->setFocus();
  grid->FocusCell(2, 1);
  ClickCell(2, 1);
  ASSERT_TRUE(grid->Combo()->isVisible());
  delete grid;
  QApplication::processEvents();
  // Once the events have run, no TGridCombo may be left under the form.
  EXPECT_TRUE(form.findChildren<TGridCombo*>().isEmpty());
}

// ---- Drawing ---------------------------------------------------------------------------------------------

TEST_F(GridForm, DrawingMatchesItsReference) {
  // A fixed font at a fixed pixel size keeps the rendered text the same from run to run, so the
  // picture can match its reference.
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  grid->setFont(font);
  grid->resize(420, 150);
  grid->SetColCount(6);
  grid->SetRowCount(5);
  Setup({"", "ER;10;T2", "X", "C;Ja[1]\\Nei[0]", "E;10;A", "E;10;A"});
  // Header titles for columns 0 to 5 and row numbers for rows 0 to 4; the grid is given their
  // addresses.
  std::vector<std::string> titles{"", "Bel\xF8p", "Med", "Valg", "Skjult", "Tekst"};
  std::vector<std::string> numbers{"", "1", "2", "3", "4"};
  grid->SetHeaderHorz(&titles);
  grid->SetHeaderVert(&numbers);
  grid->SetCellNumber(1, 1, 1234.5);
  grid->SetCellNumber(1, 2, 7);
  grid->SetCellCheck(2, 1, true);
  grid->SetCellCheck(2, 2, false);
  grid->SetCellValue(3, 1, "0");
  grid->SetCell(4, 1, "skjult");
  grid->SetCell(5, 2, "gr\xE5");
  // Row 3 gets a silver background, and its text cell shows over that colour.
  grid->SetRowColor(3, clSilver);
  grid->SetCell(5, 3, "s\xF8lv");
  // Column 4 is hidden even though it holds text, so the reference shows that hidden cells are not
  // drawn.
  grid->SetColumnVisible(4, false);
  grid->FocusCell(3, 1);
  next->setFocus();  // the grid shows its current cell unfocused
  QApplication::processEvents();
  // Only the viewport is rendered, at its own size, and then compared with the stored reference
  // image.
  QImage image(grid->viewport()->size(), QImage::Format_RGB32);
  grid->viewport()->render(&image);
  PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(image, "record_grid.png");
}
