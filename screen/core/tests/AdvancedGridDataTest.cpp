/*
 * Tests of the grid's data layer, each building a fresh TAdvancedGridData (five columns by five
 * rows by default) and checking columns, cell text and value conversions, owned cell objects, row
 * insertion and deletion with their events, auto-append, clearing, check cells and pick-list
 * searches. Counted tracks live objects through one static count, so the tests that check it rely
 * on no earlier test leaving a Counted alive; the row-deletion test resets it first. EventLog
 * hooks the four row events into one ordered list and can refuse appends or deletions, which shows
 * how an insertion or a deletion is built from other row operations.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/core/AdvancedGridData.h"

namespace screen {
namespace {

using kor::Variant;

// An object that counts how many of its kind are alive.
struct Counted : TGridObject {
  // Shared by every test: it rises in each constructor and falls in each destructor, so it counts
  // objects not yet freed.
  static int alive;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
};
int Counted::alive = 0;

// Records the row events in order.
struct EventLog {
  std::vector<std::string> lines;
  // refuseInsertAtEnd refuses only an insertion at row == RowCount(), that is an append;
  // refuseDelete refuses every deletion. The lambdas hold `this`, so the log must stay alive while
  // the grid can still fire them.
  void Attach(TAdvancedGridCore& grid, bool refuseInsertAtEnd = false, bool refuseDelete = false) {
    grid.BeforeInsertRow = [this, refuseInsertAtEnd](TAdvancedGridCore* g, int row, bool& can) {
      lines.push_back("before insert " + std::to_string(row));
      // RowCount() is read when the before-event fires, so an append to a five-row grid is asked
      // for row 5.
      if (refuseInsertAtEnd && row == g->RowCount()) can = false;
    };
    grid.AfterInsertRow = [this](TAdvancedGridCore*, int row) { lines.push_back("after insert " + std::to_string(row)); };
    grid.BeforeDeleteRow = [this, refuseDelete](TAdvancedGridCore*, int row, bool& can) {
      lines.push_back("before delete " + std::to_string(row));
      if (refuseDelete) can = false;
    };
    grid.AfterDeleteRow = [this](TAdvancedGridCore*, int row) { lines.push_back("after delete " + std::to_string(row)); };
  }
};

// The check box size follows the default row height: 12 at the default 20, 20 after it is set to
// 24.
TEST(AdvancedGridData, ColumnsFollowTheGridsCounts) {
  TAdvancedGridData grid;
  EXPECT_EQ(grid.Columns().Count(), 5);
  EXPECT_EQ(grid.Columns()[4].CellCount(), 5);
  EXPECT_EQ(grid.DefaultRowHeight(), 20);
  EXPECT_EQ(grid.CheckBoxSize(), 12);
  grid.SetDefaultRowHeight(24);
  EXPECT_EQ(grid.CheckBoxSize(), 20);

  // Resizing the grid resizes every column: after SetRowCount(3) each of the seven columns holds 3
  // cells.
  grid.SetColCount(7);
  grid.SetRowCount(3);
  EXPECT_EQ(grid.Columns().Count(), 7);
  for (int c = 0; c < 7; ++c) EXPECT_EQ(grid.Columns()[c].CellCount(), 3);

  // A column added in code gives the grid one more column; one deleted takes it away.
  grid.Columns().Add();
  EXPECT_EQ(grid.ColCount(), 8);
  grid.Columns().Delete(7);
  EXPECT_EQ(grid.ColCount(), 7);
  EXPECT_EQ(grid.Columns()[0].GetDisplayName(), "Col 0");
  grid.Columns()[2].SetTitle("Fra side");
  EXPECT_EQ(grid.Columns()[2].GetDisplayName(), "Fra side");
  // A column's title is the text of its cell in row 0.
  EXPECT_EQ(grid.GetCellText(2, 0), "Fra side");

  // Moving a column past the last one widens the grid first.
  grid.Columns()[2].SetIndex(7);
  EXPECT_EQ(grid.ColCount(), 8);
  EXPECT_EQ(grid.Columns()[7].Title(), "Fra side");
  EXPECT_EQ(grid.Columns()[7].Index(), 7);

  // Width and visibility reach the grid.
  TGridColumn& col = grid.Columns()[1];
  EXPECT_EQ(col.Width(), grid.DefaultColWidth());
  col.SetWidth(90);
  EXPECT_EQ(grid.ViewColWidth(1), 90);
  col.SetVisible(false);
  // A hidden column reports width -1; making it visible again restores its earlier width of 90.
  EXPECT_EQ(grid.ViewColWidth(1), -1);
  col.SetVisible(true);
  EXPECT_EQ(grid.ViewColWidth(1), 90);
}

// Each case sets a button style, an optional two-item pick list, the read-only flag and a mask,
// then checks both kinds. A read-only column or bsNone gives a plain editor even with a list, and
// a check box gives vkCheck even under a date mask.
TEST(AdvancedGridData, EditorAndValueKindsByStyleMaskAndPickList) {
  struct Case {
    TButtonStyle style;
    bool pickList;
    bool readOnly;
    std::string mask;
    int editorKind;
    int valueKind;
  } cases[] = {
      {bsAuto, false, false, "A", ekPlain, vkPlain},
      {bsAuto, true, false, "A", ekPickList, vkPlain},
      {bsAuto, true, true, "A", ekPlain, vkPlain},
      {bsPopup, false, false, "A", ekPopup, vkPlain},
      {bsCheckBox, false, false, "DD.MM.YYYY", ekCheckBox, vkCheck},
      {bsDropDownList, true, false, "A", ekDropDownList, vkPlain},
      {bsDropDownMappedList, true, false, "A", ekMappedDropDownList, vkPlain},
      {bsPopupMappedList, true, false, "A", ekMappedPopup, vkPlain},
      {bsNone, true, false, "A", ekPlain, vkPlain},
      {bsAuto, false, false, "DD.MM.YYYY", ekPlain, vkDateTime},
      {bsAuto, false, false, "hh:mm", ekPlain, vkDateTime},
      {bsAuto, false, false, "N2", ekPlain, vkPlain},
  };
  for (const Case& c : cases) {
    TAdvancedGridData grid;
    TGridColumn& column = grid.Columns()[1];
    column.SetReadOnly(c.readOnly);  // stored only: the pick list below recomputes
    column.SetButtonStyle(c.style);
    column.SetEditMask(c.mask);
    if (c.pickList) column.PickList().Assign({"a", "b"});
    EXPECT_EQ(column.EditorKind(), c.editorKind) << c.style << " " << c.mask;
    EXPECT_EQ(column.ValueKind(), c.valueKind) << c.style << " " << c.mask;
  }
}

// Each case stores `before` as a value, then writes `text`. The resulting type depends on the
// mask, the style and the type already held: an empty cell keeps text as a string, an integer or
// double cell keeps its type only when the text parses, and a check cell reads "Ja" as true (shown
// "X") and "Nei" as false (shown empty).
TEST(AdvancedGridData, CellTextConvertsByColumnAndByTheValueHeld) {
  struct Case {
    const char* what;
    std::string mask;
    TButtonStyle style;
    Variant before;
    std::string text;
    kor::VarTypeCode type;
    std::string shown;  // GetCellText afterwards
  } cases[] = {
      {"date", "DD.MM.YYYY", bsAuto, Variant(), "01022025", kor::varDate, "01.02.2025"},
      {"not a date kept as text", "DD.MM.YYYY", bsAuto, Variant(), "abc", kor::varString, "abc"},
      {"empty date", "DD.MM.YYYY", bsAuto, Variant("x"), "", kor::varEmpty, ""},
      {"check J", "A", bsCheckBox, Variant(), "Ja", kor::varBoolean, "X"},
      {"check N", "A", bsCheckBox, Variant(), "Nei", kor::varBoolean, ""},
      {"empty holds text", "A", bsAuto, Variant(), "12", kor::varString, "12"},
      {"integer", "A", bsAuto, Variant(int32_t{3}), "12", kor::varInteger, "12"},
      {"integer refuses text", "A", bsAuto, Variant(int32_t{3}), "abc", kor::varString, "abc"},
      {"double", "A", bsAuto, Variant(1.0), "2,5", kor::varDouble, "2,5"},
      {"double refuses text", "A", bsAuto, Variant(1.0), "x", kor::varString, "x"},
      {"boolean", "A", bsAuto, Variant(false), "Sann", kor::varBoolean, "True"},
  };
  // A new grid per case, so no value or column setting carries from one case to the next.
  for (const Case& c : cases) {
    TAdvancedGridData grid;
    TGridColumn& column = grid.Columns()[1];
    column.SetEditMask(c.mask);
    column.SetButtonStyle(c.style);
    grid.SetCellValue(1, 2, c.before);
    grid.SetCellText(1, 2, c.text);
    EXPECT_EQ(grid.GetCellValue(1, 2).Type(), c.type) << c.what;
    EXPECT_EQ(grid.GetCellText(1, 2), c.shown) << c.what;
  }
}

// Null and an array both fail conversion, and each is read back as an empty text rather than
// raising.
TEST(AdvancedGridData, AValueThatDoesNotConvertReadsAsAnEmptyText) {
  TAdvancedGridData grid;
  grid.SetCellValue(1, 1, Variant::Null());
  EXPECT_EQ(grid.GetCellText(1, 1), "");
  grid.SetCellValue(1, 1, Variant(std::vector<Variant>{Variant(1.0)}));
  EXPECT_EQ(grid.GetCellText(1, 1), "");
}

// GetGridCellText gives what is displayed: a mapped list cell shows the name after "=" of the line
// whose value it holds, an unknown value shows nothing, and a T2 cell groups and pads, so "1234,5"
// shows "1.234,50". Title cells skip all of this.
TEST(AdvancedGridData, DisplayTextOfFixedMappedAndMaskedCells) {
  TAdvancedGridData grid;
  grid.Columns()[1].SetButtonStyle(bsDropDownMappedList);
  grid.Columns()[1].PickList().Assign({"P=Stående", "L=Liggende"});
  grid.Columns()[2].SetEditMask("T2");
  grid.Columns()[3].SetButtonStyle(bsPopupMappedList);
  grid.Columns()[3].PickList().Assign({"1=Skuff 1"});

  grid.SetCellValue(1, 0, Variant("P"));  // a title cell is shown as stored
  grid.SetCellValue(1, 1, Variant("L"));
  grid.SetCellValue(1, 2, Variant("X"));  // no such name
  grid.SetCellText(2, 1, "1234,5");
  grid.SetCellValue(3, 1, Variant("1"));
  EXPECT_EQ(GetGridCellText(grid, 1, 0), "P");
  EXPECT_EQ(GetGridCellText(grid, 1, 1), "Liggende");
  EXPECT_EQ(GetGridCellText(grid, 1, 2), "");
  EXPECT_EQ(GetGridCellText(grid, 2, 1), "1.234,50");
  EXPECT_EQ(GetGridCellText(grid, 3, 1), "Skuff 1");

  // The editor's text goes back as the name of the line whose value it is.
  grid.StoreEditText(1, 2, "Stående");
  EXPECT_EQ(grid.GetCellText(1, 2), "P");
  grid.StoreEditText(1, 2, "Ukjent");
  EXPECT_TRUE(grid.GetCellValue(1, 2).IsEmpty());
  // A masked display text is stored without its grouping.
  grid.StoreEditText(2, 2, "2.000,00");
  // "2.000,00" loses its grouping point but keeps both decimals.
  EXPECT_EQ(grid.GetCellText(2, 2), "2000,00");
}

// The cell's object is the one given with the pick-list line whose value the cell holds: "B" gives
// &b, a value no line has gives nullptr.
TEST(AdvancedGridData, ListCellsTakeThePickListObjectOfTheirLine) {
  TAdvancedGridData grid;
  Counted a, b;
  TGridColumn& column = grid.Columns()[1];
  column.SetButtonStyle(bsDropDownMappedList);
  column.SetOwnCellObjects(true);
  column.PickList().Add("A=Alfa", &a);
  column.PickList().Add("B=Beta", &b);
  grid.SetCellValue(1, 1, Variant("B"));
  EXPECT_EQ(grid.CellObject(1, 1), &b);
  grid.SetCellValue(1, 1, Variant("Q"));
  EXPECT_EQ(grid.CellObject(1, 1), nullptr);
  grid.SetCellValue(1, 1, Variant("A"));
  grid.DeleteRow(1);  // owned cells never free the pick list's objects
  EXPECT_EQ(Counted::alive, 2);
}

TEST(AdvancedGridData, IndexesOutsideTheGridRaiseTheGridError) {
  TAdvancedGridData grid;
  EXPECT_THROW(grid.GetCellValue(5, 1), EGridError);
  EXPECT_THROW(grid.SetCellText(1, 5, "x"), EGridError);
  EXPECT_THROW(grid.SetCellValue(-1, 0, Variant(1.0)), EGridError);
  EXPECT_THROW(grid.Columns()[9], EGridError);
  EXPECT_THROW(grid.DeleteRow(5), EGridError);
  EXPECT_THROW(grid.InsertRowAt(-1), EGridError);
  EXPECT_THROW(GetGridCellText(grid, 1, 9), EGridError);
}

TEST(AdvancedGridData, DeletingTheOnlyDataRowClearsIt) {
  TAdvancedGridData grid;
  grid.SetRowCount(2);
  grid.SetCellText(1, 1, "verdi");
  EventLog log;
  log.Attach(grid);
  grid.DeleteRow(1);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.GetCellText(1, 1), "");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"before delete 1", "after insert 1", "after delete 1"}));
}

TEST(AdvancedGridData, DeletingRowsMovesCellsAndTheirObjectsUp) {
  // Reset because the count is static and shared across tests.
  Counted::alive = 0;
  {
    TAdvancedGridData grid;
    TGridColumn& owned = grid.Columns()[1];
    owned.SetOwnCellObjects(true);
    // Index 0 stays unused; data rows run from 1 to 4, row 0 being the title row.
    Counted* rows[5] = {};
    for (int r = 1; r < 5; ++r) {
      grid.SetCellText(1, r, "rad " + std::to_string(r));
      rows[r] = new Counted;
      grid.SetCellObject(1, r, rows[r]);
    }
    Counted kept;  // a column that does not own its objects never frees them
    grid.SetCellObject(2, 3, &kept);

    // Four owned objects plus `kept` make five; deleting row 2 frees one, and every cell below
    // moves up, `kept` from (2,3) to (2,2).
    grid.DeleteRow(2);
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(Counted::alive, 4);  // row 2's own object went with it
    EXPECT_EQ(grid.GetCellText(1, 2), "rad 3");
    EXPECT_EQ(grid.CellObject(1, 2), rows[3]);
    EXPECT_EQ(grid.CellObject(1, 3), rows[4]);
    EXPECT_EQ(grid.CellObject(2, 2), &kept);

    // Removes rows 1 and 2, leaving two rows; rad 4 and its object are now in row 1, and the two
    // live objects are rows[4] and kept.
    grid.DeleteRows(1, 2);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.GetCellText(1, 1), "rad 4");
    EXPECT_EQ(grid.CellObject(1, 1), rows[4]);
    EXPECT_EQ(Counted::alive, 2);

    // Clearing an owned cell frees its object too.
    grid.ClearCells(0);
    EXPECT_EQ(Counted::alive, 1);
    grid.SetCellObject(1, 1, new Counted);
    grid.SetCellObject(1, 1, new Counted);  // an owned object replaced is freed
    EXPECT_EQ(Counted::alive, 2);
  }
  // kept is destroyed with the scope as well, so the count reaches zero only when both the grid
  // and kept have been destroyed.
  EXPECT_EQ(Counted::alive, 0);  // the grid going frees what its cells own
}

// Under aaOnEdit a deletion of last row 4 is followed by an append. Refused: the five rows stay
// and a sixth is appended at 5. Allowed: four rows remain and the append at 4 brings them back to
// five.
TEST(AdvancedGridData, RefusedDeletionOfTheLastRowStillAppendsWithAppendOnEdit) {
  struct Case {
    bool refuse;
    int rowsAfter;
  } cases[] = {{true, 6}, {false, 5}};
  for (const Case& c : cases) {
    TAdvancedGridData grid;
    grid.SetAutoAppend(aaOnEdit);
    EventLog log;
    log.Attach(grid, false, c.refuse);
    grid.DeleteRow(4);
    EXPECT_EQ(grid.RowCount(), c.rowsAfter) << c.refuse;
    EXPECT_EQ(log.lines.back(), c.refuse ? "after insert 5" : "after insert 4") << c.refuse;
  }
}

// The events show an insertion carried out as an append at the end (row 5) nested inside the
// insertion at row 2; the cells from row 2 down then move one row down, leaving row 2 empty with
// no object.
TEST(AdvancedGridData, InsertingARowFiresItsEventsInOrderAndMovesTheCellsDown) {
  TAdvancedGridData grid;
  grid.Columns()[1].SetOwnCellObjects(true);
  for (int r = 1; r < 5; ++r) grid.SetCellText(1, r, "rad " + std::to_string(r));
  auto* object = new Counted;
  grid.SetCellObject(1, 2, object);
  EventLog log;
  log.Attach(grid);
  grid.InsertRowAt(2);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"before insert 2", "before insert 5", "after insert 5", "after insert 2"}));
  EXPECT_EQ(grid.RowCount(), 6);
  std::vector<std::string> texts;
  for (int r = 1; r < 6; ++r) texts.push_back(grid.GetCellText(1, r));
  EXPECT_EQ(texts, (std::vector<std::string>{"rad 1", "", "rad 2", "rad 3", "rad 4"}));
  EXPECT_EQ(grid.CellObject(1, 2), nullptr);
  EXPECT_EQ(grid.CellObject(1, 3), object);
}

// Because the insertion needs the append, refusing the append at row 5 makes InsertRowAt(2) change
// nothing, and the insertion's after-event never fires.
TEST(AdvancedGridData, ARefusedAppendInsertsNothing) {
  TAdvancedGridData grid;
  for (int r = 1; r < 5; ++r) grid.SetCellText(1, r, "rad " + std::to_string(r));
  EventLog log;
  log.Attach(grid, true);
  grid.InsertRowAt(2);
  EXPECT_EQ(grid.RowCount(), 5);
  for (int r = 1; r < 5; ++r) EXPECT_EQ(grid.GetCellText(1, r), "rad " + std::to_string(r));
  EXPECT_EQ(log.lines, (std::vector<std::string>{"before insert 2", "before insert 5"}));
  // With appends refused, AppendGridRow gives 4, the index of the existing last row, the same as
  // GridLastRow.
  EXPECT_EQ(AppendGridRow(grid), 4);
  EXPECT_EQ(GridLastRow(grid), 4);
}

// Each case checks the row count after editing the filled last row and after a down key on the
// last row. aaOnEdit appends on the edit, aaOnDownKey only on the down key and only when the last
// row holds text, and aaNone never.
TEST(AdvancedGridData, RowsAppendWhenTheLastRowIsEditedOrLeftByDown) {
  struct Case {
    TAutoAppendType mode;
    bool filled;
    int afterEdit;
    int afterDown;
  } cases[] = {
      {aaNone, true, 5, 5},
      {aaOnEdit, true, 6, 6},
      {aaOnDownKey, true, 5, 6},
      {aaOnDownKey, false, 5, 5},
  };
  for (const Case& c : cases) {
    TAdvancedGridData grid;
    grid.SetAutoAppend(c.mode);
    grid.SetViewRow(4);
    if (c.filled) {
      grid.BeginUpdate();  // a batch never appends
      grid.SetCellText(2, 4, "x");
      grid.DoEdit(2, 4);
      grid.EndUpdate();
    }
    EXPECT_EQ(grid.RowCount(), 5) << c.mode;
    if (c.filled) grid.DoEdit(2, 4);
    EXPECT_EQ(grid.RowCount(), c.afterEdit) << c.mode;
    // Moves to the last row, which under aaOnEdit is the newly appended empty row 5.
    grid.SetViewRow(grid.RowCount() - 1);
    if (c.mode == aaOnEdit) grid.SetViewRow(4);  // an edited last row was followed by a new one
    grid.AppendOnDownKey();
    EXPECT_EQ(grid.RowCount(), c.afterDown) << c.mode;
  }
  TAdvancedGridData grid;
  grid.SetAutoAppend(aaOnDownKey);
  grid.SetViewRow(4);
  grid.SetCellText(1, 4, "x");
  EXPECT_TRUE(grid.AppendOnDownKey());
  EXPECT_EQ(grid.ViewRow(), 5);
  EXPECT_FALSE(grid.AppendOnDownKey());  // none below an empty last row
}

// `data` is false in every case, so every option clears data cells. 0 keeps the title and the
// fixed column, ccTitles also clears the title, ccFixedColumns also clears the fixed column, and
// ccAllRows does that and cuts the grid to two rows.
TEST(AdvancedGridData, ClearCellsByPart) {
  struct Case {
    TAdvancedGridCore::TClearCellsOptions options;
    int rows;
    bool title, fixed, data;  // still holding their text afterwards
  } cases[] = {
      {0, 5, true, true, false},
      {TAdvancedGridCore::ccTitles, 5, false, true, false},
      {TAdvancedGridCore::ccFixedColumns, 5, true, false, false},
      {TAdvancedGridCore::ccAllRows, 2, true, false, false},
  };
  for (const Case& c : cases) {
    TAdvancedGridData grid;
    grid.SetCellText(1, 0, "Tittel");
    grid.SetCellText(0, 3, "Fast");
    grid.SetCellText(2, 3, "Data");
    grid.SetCellText(2, 1, "Data");
    grid.ClearCells(c.options);
    EXPECT_EQ(grid.RowCount(), c.rows);
    EXPECT_EQ(grid.GetCellText(1, 0), c.title ? "Tittel" : "");
    // Row 3 exists only when the rows were kept.
    if (c.rows > 3) {
      EXPECT_EQ(grid.GetCellText(0, 3), c.fixed ? "Fast" : "");
      EXPECT_EQ(grid.GetCellText(2, 3), "");
    }
    EXPECT_EQ(grid.GetCellText(2, 1), c.data ? "Data" : "");
  }
}

// ToggleCheckCell acts on the view cell (1,1): each call flips it between "X" and empty and fires
// OnEdit, three calls giving three edits.
TEST(AdvancedGridData, CheckCellsToggle) {
  TAdvancedGridData grid;
  grid.Columns()[1].SetButtonStyle(bsCheckBox);
  int edits = 0;
  grid.OnEdit = [&](TAdvancedGridCore*, int, int) { ++edits; };
  grid.SetViewCol(1);
  grid.SetViewRow(1);
  std::vector<std::string> shown;
  for (int i = 0; i < 3; ++i) {
    grid.ToggleCheckCell();
    shown.push_back(grid.GetCellText(1, 1));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"X", "", "X"}));
  EXPECT_EQ(edits, 3);
  grid.SetCellValue(1, 1, Variant("tull"));  // negation fails: true
  grid.ToggleCheckCell();
  EXPECT_EQ(grid.GetCellText(1, 1), "X");
  // A check cell is never modified as text, nor a locked row.
  EXPECT_FALSE(grid.CellModifiable());
  grid.SetViewCol(2);
  EXPECT_TRUE(grid.CellModifiable());
  grid.SetRowLocked(1, true);
  EXPECT_FALSE(grid.CellModifiable());
}

// lsDefault gives the first item starting with the prefix, ignoring case, and the next one (-1
// when none). lsStepThrough steps from the cell's current item and wraps: from "Stående" to 0 then
// 1, from "Standard" to 1 then 0, and an empty cell as from "Standard". Any other mode finds
// nothing.
TEST(AdvancedGridData, PickListSearchByMode) {
  TAdvancedGridData grid;
  TGridColumn& column = grid.Columns()[1];
  column.PickList().Assign({"Standard", "Stående", "Liggende"});
  struct Case {
    std::string cell;
    std::string prefix;
    int mode;
    int first, next;
  } cases[] = {
      {"", "S", lsDefault, 0, 1},
      {"", "s", lsDefault, 0, 1},
      {"", "L", lsDefault, 2, -1},
      {"", "Q", lsDefault, -1, -1},
      {"", "S", lsStepThrough, 1, 0},
      {"Stående", "S", lsStepThrough, 0, 1},
      {"Standard", "S", lsStepThrough, 1, 0},
      {"Liggende", "L", lsStepThrough, 2, 2},
      {"", "S", 7, -1, -1},
  };
  for (const Case& c : cases) {
    grid.SetCellText(1, 1, c.cell);
    TSearchResult result;
    column.SeekPickList(1, c.prefix, result, c.mode);
    EXPECT_EQ(result.First, c.first) << c.cell << "/" << c.prefix << "/" << c.mode;
    EXPECT_EQ(result.Next, c.next) << c.cell << "/" << c.prefix << "/" << c.mode;
  }
}

// A column's font follows the grid until set, and SetFont(nullptr) makes it follow again. Its
// colour counts as following whenever it equals the grid colour, so setting GridColor() restores
// following.
TEST(AdvancedGridData, ColumnFontsAndColoursFollowTheGridUntilSet) {
  TAdvancedGridData grid;
  TGridColumn& column = grid.Columns()[1];
  EXPECT_EQ(column.Font(), TGridFont{});
  TGridFont bold;
  bold.Style = fsBold;
  column.SetFont(&bold);
  EXPECT_FALSE(column.FontFollowsGrid());
  EXPECT_EQ(grid.CellFont(1, 1).Style, fsBold);
  column.SetFont(nullptr);
  EXPECT_TRUE(column.FontFollowsGrid());
  column.SetColor(0x00FFFF);
  EXPECT_FALSE(column.ColorFollowsGrid());
  column.SetColor(grid.GridColor());
  EXPECT_TRUE(column.ColorFollowsGrid());
  // Assign copies only the list behaviour.
  TGridColumn& other = grid.Columns()[2];
  column.SetButtonStyle(bsDropDownList);
  column.PickList().Assign({"a"});
  column.SetTitle("T");
  // Copies the button style and the pick list but not the title, which stays empty.
  other.Assign(column);
  EXPECT_EQ(other.ButtonStyle(), bsDropDownList);
  EXPECT_EQ(other.PickList().Count(), 1);
  EXPECT_EQ(other.Title(), "");
}

}  // namespace
}  // namespace screen
