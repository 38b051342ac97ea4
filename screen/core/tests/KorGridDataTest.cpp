/*
 * Checks TKorGridData, a grid model whose records lie along rows or along columns, as
 * RecordDirection chooses. Shown rows and columns map to logical ones through visibility tables.
 * One field can be the sort key, and each field gets a kind, format, length and editability from a
 * line of the mask list. Cells are read and set as text, value or number, and blocks move through
 * tab- and line-separated clipboard text. TKorGridCore's static AcceptTypedChar and
 * DeleteFormattedText are checked on a snapshot of the current cell's editing rules, the way a
 * cell editor calls them.
 */
#include "screen/core/KorGridData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keys/VirtualKeys.h"

using namespace screen;
using namespace platform::ui;

// A row and column colour, used to see that colours move with records.
constexpr TGridColor clSilver = 0xC0C0C0;

namespace {

// The data records' texts of one field, top to bottom.
std::vector<std::string> Column(const TKorGridData& grid, int col) {
  std::vector<std::string> texts;
  // Starts at FixedRows to skip the header rows. The loop walks grid rows, so it gives a field's
  // texts only when records are rows.
  for (int r = grid.FixedRows(); r < grid.RowCount(); ++r) texts.push_back(grid.GetCell(col, r));
  return texts;
}

// A 4 x 4 grid with one fixed row and column and texts "c<col>r<row>".
struct FilledGrid : ::testing::Test {
  // Every cell, the fixed ones included, gets its text. The free-text mask "E;0;A" makes every
  // field editable, which the paste and cut cases depend on.
  TKorGridData grid;
  void SetUp() override {
    grid.SetColCount(4);
    grid.SetRowCount(4);
    grid.SetMaskList({"E;0;A", "E;0;A", "E;0;A", "E;0;A"});
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) grid.SetCell(c, r, "c" + std::to_string(c) + "r" + std::to_string(r));
  }
};

}  // namespace

// ---- Records and attributes --------------------------------------------------------------

TEST(GridData, NewGridIsFiveByFiveWithOneFixedRowAndColumn) {
  TKorGridData grid;
  // A new grid is 5 by 5 with one fixed row and column, records as rows and no sort field (-1). It
  // has no mask lines and room for 500 rows.
  EXPECT_EQ(grid.ColCount(), 5);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.FixedCols(), 1);
  EXPECT_EQ(grid.FixedRows(), 1);
  EXPECT_EQ(grid.RecordDirection(), rdRow);
  EXPECT_EQ(grid.SortIndex(), -1);
  EXPECT_EQ(grid.MaskList().Count(), 0);
  EXPECT_EQ(grid.RowCapacity(), 500);
  EXPECT_EQ(grid.ViewDefaultRowHeight(), 20);
  EXPECT_EQ(grid.Records().RecordCount(), 5);
  EXPECT_EQ(grid.Records().FieldCount(), 5);
}

TEST_F(FilledGrid, DirectionSwitchedAfterFillingKeepsTheRecords) {
  // The stored records are not rewritten; only the mapping of a cell to a record and field
  // changes, so (1, 2) now shows "c2r1".
  grid.SetRecordDirection(rdCol);
  // Record c, field r now shows at (c, r): what was row c, column r.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      EXPECT_EQ(grid.GetCell(c, r), "c" + std::to_string(r) + "r" + std::to_string(c));
}

TEST_F(FilledGrid, InsertedRowTakesTheAttributesOfTheRowItPushesDown) {
  grid.SetRowColor(2, clSilver);
  grid.SetRowEditable(2, false);
  // Rows 2 and 3 move down to 3 and 4. The new row 2 is empty but copies the colour and
  // editability of the row it pushed down.
  grid.InsertRecord(2);
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.ViewRowCount(), 5);
  EXPECT_EQ(grid.GetCell(1, 2), "");
  EXPECT_EQ(grid.GetCell(1, 3), "c1r2");
  EXPECT_EQ(grid.GetCell(1, 4), "c1r3");
  EXPECT_EQ(grid.CellColor(1, 2), clSilver);
  EXPECT_EQ(grid.CellColor(1, 3), clSilver);
  EXPECT_FALSE(grid.IsCellEditable(1, 2));
  // Mapping each logical row to its shown row and back must give the same row, so the table has no
  // gaps after the insert.
  for (int r = 0; r < 5; ++r) EXPECT_EQ(grid.LogicalRow(grid.VisualRow(r)), r) << r;
}

TEST_F(FilledGrid, InsertedHiddenRowStaysHiddenAndTheMapSkipsIt) {
  grid.SetRowVisible(2, false);
  grid.InsertRecord(2);
  EXPECT_FALSE(grid.IsRowVisible(2));
  EXPECT_FALSE(grid.IsRowVisible(3));
  // Rows 2 and 3 are both hidden now, so shown row 2 is logical row 4.
  EXPECT_EQ(grid.LogicalRow(2), 4);
}

TEST_F(FilledGrid, DeleteRecordClosesTheGap) {
  grid.DeleteRecord(1);
  EXPECT_EQ(grid.RowCount(), 3);
  // Deleting record 1 leaves rows 0 to 2, and the data rows hold what were rows 2 and 3.
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"c1r2", "c1r3"}));
  EXPECT_EQ(grid.LogicalRow(2), 2);
}

TEST_F(FilledGrid, HidingAColumnMapsDisplayedColumnsPastIt) {
  grid.SetColumnWidth(3, 90);
  // With column 2 hidden, shown columns 0, 1 and 2 are logical columns 0, 1 and 3.
  grid.SetColumnVisible(2, false);
  EXPECT_EQ(grid.ViewColCount(), 3);
  EXPECT_EQ(grid.LogicalCol(2), 3);
  // ViewColWidth takes the shown index, so it reports logical column 3's 90.
  EXPECT_EQ(grid.ViewColWidth(2), 90);
  EXPECT_EQ(grid.GetCell(2, 1), "c2r1");  // the data is untouched
  grid.SetColumnVisible(2, true);
  EXPECT_EQ(grid.ViewColCount(), 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(grid.LogicalCol(c), c);
}

TEST(GridData, HidingTheLastShownColumnSetsTheFlagInsteadOfZeroColumns) {
  TKorGridData grid;
  grid.SetColCount(2);
  grid.SetFixedCols(0);
  grid.SetColumnVisible(0, false);
  // With no fixed columns, hiding column 0 leaves one shown column.
  EXPECT_EQ(grid.ViewColCount(), 1);
  EXPECT_FALSE(grid.AllColumnsHidden());
  grid.SetColumnVisible(1, false);
  // Hiding the last shown column raises AllColumnsHidden, and the shown count stays 1 rather than
  // 0.
  EXPECT_TRUE(grid.AllColumnsHidden());
  EXPECT_EQ(grid.ViewColCount(), 1);
  grid.SetColumnVisible(1, true);
  EXPECT_FALSE(grid.AllColumnsHidden());
  EXPECT_EQ(grid.ViewColCount(), 1);
  // Only column 1 is shown again, so shown column 0 maps to logical column 1.
  EXPECT_EQ(grid.LogicalCol(0), 1);
  // A reset table shows every column again, and the grid draws again.
  grid.SetColumnVisible(1, false);
  ASSERT_TRUE(grid.AllColumnsHidden());
  grid.ResetColumnTable();
  EXPECT_FALSE(grid.AllColumnsHidden());
  EXPECT_EQ(grid.ViewColCount(), 2);
}

TEST(GridData, SortingEqualKeysSwapsThemEachTime) {
  TKorGridData grid;
  grid.SetRowCount(4);
  grid.SetCell(1, 0, "header");
  const char* keys[] = {"B", "a", "A"};
  for (int i = 0; i < 3; ++i) grid.SetCell(1, i + 1, keys[i]);
  grid.SetSortIndex(1);
  // SetSortIndex sorts at once, and the header in row 0 stays put. "a" and "A" count as equal keys
  // here.
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"A", "a", "B"}));
  grid.Sort();
  // A second Sort turns the equal "A" and "a" round.
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"a", "A", "B"}));
  EXPECT_EQ(grid.GetCell(1, 0), "header");
}

TEST(GridData, SortUsesNorwegianOrderAndACustomCompare) {
  TKorGridData grid;
  grid.SetRowCount(5);
  const char* keys[] = {"\xC5s", "\xD8y", "Zeta", "\xC6re"};  // Ås Øy Zeta Ære
  for (int i = 0; i < 4; ++i) grid.SetCell(1, i + 1, keys[i]);
  grid.SetSortIndex(1);
  // The default order puts the three Norwegian letters after "Z".
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"Zeta", "\xC6re", "\xD8y", "\xC5s"}));
  // Setting a compare sorts again at once. This one orders by descending byte values, and those
  // letters lie above "Z" as bytes, so "Zeta" goes last.
  grid.SetOnSort([](const std::string& a, const std::string& b) { return b.compare(a); });
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"\xD8y", "\xC6re", "\xC5s", "Zeta"}));
}

TEST(GridData, SetCellOnTheSortFieldMovesTheRecordAndTheCurrentCell) {
  TKorGridData grid;
  grid.SetRowCount(5);
  const char* keys[] = {"a", "b", "c", "d"};
  for (int i = 0; i < 4; ++i) {
    grid.SetCell(1, i + 1, keys[i]);
    grid.SetCell(2, i + 1, std::string("x") + keys[i]);
  }
  grid.SetSortIndex(1);
  // SetViewRow makes record 1 the current row.
  grid.SetViewRow(1);
  grid.SetCell(1, 1, "e");
  // The new key "e" sends record 1 to the end, and its other field "xa" goes with it to row 4.
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"b", "c", "d", "e"}));
  EXPECT_EQ(grid.GetCell(2, 4), "xa");
  // The current row follows the record to row 4.
  EXPECT_EQ(grid.CurrentRow(), 4);
}

// A cut or a paste on the sort field re-sorts the records, and the current
// cell goes with the record it was on, as it does when a typed key re-sorts
// one; records of equal keys (the empty ones among them) keep their places,
// where Sort turns them round. The others keeping their data in the same
// order hear the new order.
TEST(GridData, CutAndPasteResortWithTheCurrentCellOnItsRecord) {
  struct Case {
    const char* name;
    void (*act)(TKorGridData& grid);
  } cases[] = {
      {"c pasted over a", [](TKorGridData& grid) { grid.PasteFromText("c"); }},
      {"a cut", [](TKorGridData& grid) {
         std::string cut;
         // The cut empties the key "a" at (1, 1).
         grid.CutText(cut);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKorGridData grid;
    grid.SetRowCount(6);
    grid.SetMaskList({"E;0;A", "E;0;A", "E;0;A"});
    const char* keys[] = {"a", "b", "", "", ""};
    for (int i = 0; i < 5; ++i) {
      grid.SetCell(1, i + 1, keys[i]);
      grid.SetCell(2, i + 1, "x" + std::to_string(i + 1));
    }
    // Empty keys last, as the dates of deposits are sorted.
    grid.SetOnSort([](const std::string& a, const std::string& b) {
      // An empty key compares greater than any text, so it sorts last. Other keys compare by byte
      // order.
      if (a.empty() != b.empty()) return a.empty() ? 1 : -1;
      return a < b ? -1 : (a > b ? 1 : 0);
    });
    grid.SetSortIndex(1);
    // The first sort turns the three empty records round, so x3, x4, x5 become x5, x4, x3.
    ASSERT_EQ(Column(grid, 2), (std::vector<std::string>{"x1", "x2", "x5", "x4", "x3"}));
    std::vector<int> heard;
    grid.OnSorted = [&](const std::vector<int>& order) { heard = order; };
    // A TGridRect is {left, top, right, bottom}; this one holds only the cell (1, 1).
    grid.SetViewSelection({1, 1, 1, 1});
    c.act(grid);
    // Both actions put x2 first. Record x1 stays in front of the empty ones it now matches, and
    // those keep their order.
    EXPECT_EQ(Column(grid, 2), (std::vector<std::string>{"x2", "x1", "x5", "x4", "x3"}));
    // For each new row, counting the fixed row 0, the list gives the old row it came from. Rows 1
    // and 2 changed places.
    EXPECT_EQ(heard, (std::vector<int>{0, 2, 1, 3, 4, 5}));
    // The current cell was on row 1 and moved with its record to row 2.
    EXPECT_EQ(grid.CurrentRow(), 2);
  }
}

TEST_F(FilledGrid, ClearAllShrinksAndKeepsTheFixedColumnTexts) {
  grid.SetRowCount(8);
  grid.SetCell(1, 6, "x");
  // ClearAll(true) shrinks the grid to the fixed row and one data row.
  grid.ClearAll(true);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.GetCell(0, 0), "c0r0");
  EXPECT_EQ(grid.GetCell(0, 1), "c0r1");
  // Only the fixed column keeps its texts. Row 0's texts in the other columns are cleared.
  EXPECT_EQ(grid.GetCell(1, 0), "");
  EXPECT_EQ(grid.GetCell(1, 1), "");
}

TEST(GridData, RowCapacityGrowsAndShrinksInSteps) {
  TKorGridData grid;
  grid.SetRowCount(1200);
  // Room grows in steps: 1200 rows get 1700.
  EXPECT_EQ(grid.RowCapacity(), 1700);
  grid.SetRowCount(100);
  // Going down to 100 rows takes capacity down one step, to 1200, not to the row count.
  EXPECT_EQ(grid.RowCapacity(), 1200);
  grid.SetRowVisible(99, false);
  // Hiding a row does not change capacity.
  EXPECT_EQ(grid.RowCapacity(), 1200);
}

TEST(GridData, RowTextRoundTrip) {
  TKorGridData grid;
  grid.SetColCount(3);
  // SetRowText(first column, row, text, separator) fills columns 0 to 2 with "a", "" and "c".
  grid.SetRowText(0, 1, "a;;c", ';');
  // The empty middle part keeps its place, so the text comes back with 4 characters.
  EXPECT_EQ(grid.GetRowText(1, ';'), "a;;c");
  EXPECT_EQ(grid.GetRowText(1, ';').size(), 4u);
  // A third argument of 2 reads only the first two fields.
  EXPECT_EQ(grid.GetRowText(1, ';', 2), "a;");
  // Extra parts are dropped; a text ending in the separator stores nothing after it.
  grid.SetRowText(1, 2, "x;y;z;", ';');
  // Starting at column 1, only "x" and "y" fit in the three columns. Column 0 stays empty, which
  // gives the leading ";".
  EXPECT_EQ(grid.GetRowText(2, ';'), ";x;y");
}

TEST(GridData, HeaderAdaptersReadAndGrowTheGrid) {
  TKorGridData grid;
  grid.SetColCount(2);
  std::vector<std::string> titles{"", "Bel\xF8p", "Dato"};
  // Three titles grow the two-column grid to three and become row 0.
  grid.SetHeaderHorz(&titles);
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.GetCell(2, 0), "Dato");
  // Inserting a title inserts a whole column. Deleting one removes it, and the titles after it
  // move left.
  grid.HeaderHorz().Insert(1, "Nr");
  EXPECT_EQ(grid.ColCount(), 4);
  EXPECT_EQ(grid.HeaderHorz().Lines(), (std::vector<std::string>{"", "Nr", "Bel\xF8p", "Dato"}));
  grid.HeaderHorz().Delete(1);
  EXPECT_EQ(grid.HeaderHorz().Count(), 3);
  EXPECT_EQ(grid.GetCell(1, 0), "Bel\xF8p");
}

TEST(GridData, AutoSizeAndFitColumnsToTheirTexts) {
  TKorGridData grid;
  grid.SetCell(1, 2, "123456");
  // Column 1 is sized from its 6-character text; the view's pixel width wins where it is wider.
  grid.AutoSizeColumn(1);
  // Characters by the font size, but never narrower than the text as the
  // view measures it (7 pixels a character) with the cell's margins.
  EXPECT_EQ(grid.GetColumnWidth(1), std::max(6 * 8 * 10 / 12, 6 * 7 + kCellTextMargins));
  grid.AutoSizeColumn(2);  // at least three characters wide
  // An empty column gets the three-character minimum, 3 * 8 * 10 / 12 = 20.
  EXPECT_EQ(grid.GetColumnWidth(2), 3 * 8 * 10 / 12);
  grid.FitColumnToText(1, 5);  // the window-free view measures 7 pixels a character
  // The second argument, 5, is added to the measured 6 * 7 + 7, giving 54. The shown width matches
  // because no column is hidden.
  EXPECT_EQ(grid.GetColumnWidth(1), 6 * 7 + 7 + 5);
  EXPECT_EQ(grid.ViewColWidth(1), 6 * 7 + 7 + 5);
}

TEST(GridData, CheckBoxGeometryFollowsTheDefaultSizes) {
  TKorGridData grid;
  grid.SetDefaultColWidth(64);
  grid.SetDefaultRowHeight(20);
  const TCheckBoxGeometry& box = grid.CheckBoxGeometry();
  // The box is 14 wide. With a 64 by 20 cell it is centred: Left = (64 - 14) / 2 = 25 and Top =
  // (20 - 14) / 2 = 3.
  EXPECT_EQ(box.Right - box.Left, 14);
  EXPECT_EQ(box.Left, 25);
  EXPECT_EQ(box.Top, 3);
  EXPECT_EQ(box.CrossInset, 3);
}

TEST(GridData, WidthsAndTotalsForTheReport) {
  TKorGridData grid;
  grid.SetDefaultColWidth(50);
  grid.SetColumnWidth(2, 80);
  grid.SetColumnVisible(3, false);
  EXPECT_EQ(grid.GetColumnWidth(2), 80);
  // The hidden column 3 is left out of the total: columns 0, 1 and 4 at the default 50, plus 80
  // for column 2.
  EXPECT_EQ(grid.GetTotalColumnsWidth(), 50 + 50 + 80 + 50);
  EXPECT_EQ(grid.GetVisibleColumnCount(), 4);
}

TEST(GridData, MaskListInsertAndDeleteMoveTheMasksOfFields) {
  TKorGridData grid;
  // Lines map to fields by index, so inserting at 0 moves "X" to field 1, which then becomes a
  // check box.
  grid.MaskList().Assign({"X", "E;5;N0"});
  grid.MaskList().Insert(0, "C;A\\B");
  EXPECT_EQ(grid.MaskList().Lines(), (std::vector<std::string>{"C;A\\B", "X", "E;5;N0"}));
  EXPECT_EQ(grid.FieldMask(1).CellKind, ckCheck);
  grid.MaskList().Delete(0);
  EXPECT_EQ(grid.MaskList().Count(), 2);
  EXPECT_EQ(grid.FieldMask(0).CellKind, ckCheck);
  EXPECT_EQ(grid.FieldMask(2).Mask, "E;5;N0");  // the last field keeps its mask
  grid.MaskList().Clear();
  // Clear leaves field 0 without a kind.
  EXPECT_EQ(grid.FieldMask(0).CellKind, ckNone);
}

TEST_F(FilledGrid, EmptinessOfRowsAndRanges) {
  // ClearGrid(0) empties the data cells but keeps the fixed column's texts.
  grid.ClearGrid(0);
  EXPECT_EQ(grid.GetCell(0, 1), "c0r1");  // fixed column kept
  EXPECT_TRUE(grid.IsRowEmpty(1));
  grid.SetCell(3, 2, "x");
  EXPECT_FALSE(grid.IsRowEmpty(2));
  EXPECT_TRUE(grid.IsRangeEmpty(1, 2, 1, 3));   // fields 1..2 of records 1..3
  EXPECT_FALSE(grid.IsRangeEmpty(1, 3, 2, 2));  // field 3 of record 2 holds "x"
}

TEST_F(FilledGrid, ResetGridShowsClearsAndMakesEditable) {
  grid.SetColumnVisible(2, false);
  grid.SetRowEditable(1, false);
  grid.SetColumnColor(1, clSilver);
  // The flags combine. Together they show hidden columns, make cells editable, reset font and
  // background colours and clear the cells.
  grid.ResetGrid(TKorGridCore::rgClearCells | TKorGridCore::rgMakeEditable | TKorGridCore::rgMakeVisible |
                 TKorGridCore::rgResetFontColors | TKorGridCore::rgResetBackgrounds);
  EXPECT_TRUE(grid.IsColumnVisible(2));
  EXPECT_EQ(grid.ViewColCount(), 4);
  EXPECT_TRUE(grid.IsCellEditable(1, 1));
  // The cell colour goes back to the grid's own colour.
  EXPECT_EQ(grid.CellColor(1, 1), grid.ViewGridColor());
  EXPECT_EQ(grid.GetCell(1, 1), "");
  // The header row keeps its texts.
  EXPECT_EQ(grid.GetCell(1, 0), "c1r0");
}

TEST(GridData, AutoExpandAddsARecordOnlyAtTheEnd) {
  TKorGridData grid;
  int expanded = 0;
  grid.OnExpand = [&] { ++expanded; };
  // Row 3 is not the last of 5 rows, so nothing is added.
  grid.ExpandAt(1, 3);
  EXPECT_EQ(grid.RowCount(), 5);
  // At the last row, one record is added and OnExpand fires.
  grid.ExpandAt(1, 4);
  EXPECT_EQ(grid.RowCount(), 6);
  grid.SetRecordDirection(rdCol);
  // With records as columns, the last column expands the grid by a column.
  grid.ExpandAt(4, 1);
  EXPECT_EQ(grid.ColCount(), 6);
  EXPECT_EQ(expanded, 2);
}

// ---- Indexes outside the grid ------------------------------------------------------------

TEST(GridData, IndexesOutsideTheGridRaiseTheGridError) {
  TKorGridData grid;
  // Column 5 is past the 5 columns.
  EXPECT_THROW(grid.GetCell(5, 0), EGridError);
  EXPECT_THROW(grid.SetCell(0, -1, "x"), EGridError);
  // Column tables hold 101 entries at the start, so index 101 is refused here.
  EXPECT_THROW(grid.SetColumnWidth(101, 10), EGridError);
  EXPECT_THROW(grid.MaskList().Put(101, "X"), EGridError);
  EXPECT_THROW(grid.SetRowVisible(-1, false), EGridError);
  // Record indexes go through the list type and raise its error instead. 7 is past the 5 rows;
  // inserting at the count itself appends.
  EXPECT_THROW(grid.InsertRecord(7), kor::EListError);
  EXPECT_THROW(grid.DeleteRecord(5), kor::EListError);
  EXPECT_THROW(grid.SetSortIndex(5), EGridError);
  // A refused call changes no size and leaves no update open.
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_FALSE(grid.Updating());
}

TEST(GridData, ColumnTablesGrowWithARecordPerColumn) {
  TKorGridData grid;
  grid.SetRecordDirection(rdCol);
  grid.SetColCount(101);
  // Inserting at ColCount appends a record column each time, from 101 to 104, past the tables'
  // first size.
  for (int i = 0; i < 3; ++i) grid.InsertRecord(grid.ColCount());
  EXPECT_EQ(grid.ColCount(), 104);
  grid.SetCell(103, 1, "last");
  grid.SetColumnWidth(103, 33);
  EXPECT_EQ(grid.GetColumnWidth(103), 33);
  EXPECT_EQ(grid.GetCell(103, 1), "last");
  // No column is hidden, so the shown index equals the logical one.
  EXPECT_EQ(grid.LogicalCol(103), 103);
  grid.SetRecordDirection(rdRow);
  grid.SetColCount(102);
  // With 102 columns, the mask list takes index 101 as well.
  grid.MaskList().Put(101, "X");
  EXPECT_EQ(grid.FieldMask(101).CellKind, ckCheck);
}

// ---- Masks and values --------------------------------------------------------------------

TEST(GridMasks, MaskLinesGiveKindsAndFields) {
  struct Case {
    const char* line;
    int cellKind;
    int formatKind;
    int maxLength;
    int decimals;
    bool editable;
  } cases[] = {
      {"", ckNone, 0, 0, 0, false},
      {"E;10;N2", ckEdit, mkNumber, 10, 2, true},
      {"ER;0;T2", ckRightEdit, mkAmount, 0, 2, true},
      {"  E;8;N0;r ", ckEdit, mkWholeNumber, 8, 0, false},
      {"E;300;A", ckEdit, mkFreeText, 300, 0, true},
      {"E;4;DD.MM.YYYY", ckEdit, mkLiteral, 10, 0, true},
      {"C;Ja[1]\\Nei[0]", ckChoice, fkChoice, 0, 0, true},
      {"X;R", ckCheck, fkCheck, 0, 0, false},
      {"Xyz", ckCheck, fkCheck, 0, 0, true},
      {"Q;1;N2", ckNone, 0, 0, 0, true},
      {"e;10;N2", ckNone, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    TKorGridData grid;
    grid.MaskList().Add(c.line);
    const TFmtInfo& info = grid.FieldMask(0);
    EXPECT_EQ(info.CellKind, c.cellKind) << c.line;
    EXPECT_EQ(info.FormatKind, c.formatKind) << c.line;
    EXPECT_EQ(info.MaxLength, c.maxLength) << c.line;
    EXPECT_EQ(info.Decimals, c.decimals) << c.line;
    EXPECT_EQ(info.Editable, c.editable) << c.line;
  }
}

TEST(GridMasks, ChoiceCodesAndTexts) {
  TKorGridData grid;
  grid.SetMaskList({"", "C;Ja[1]\\Nei[0]", "C;Ja\\Nei"});
  // With codes in brackets, setting the code "1" shows "Ja", and reading the value gives the code
  // back.
  grid.SetCellValue(1, 1, "1");
  EXPECT_EQ(grid.GetCell(1, 1), "Ja");
  EXPECT_EQ(grid.GetCellValue(1, 1), "1");
  // A value that is no code is shown as given and reads back as empty.
  grid.SetCellValue(1, 2, "7");  // not a code: stored as it is, reads as no code
  EXPECT_EQ(grid.GetCell(1, 2), "7");
  EXPECT_EQ(grid.GetCellValue(1, 2), "");
  EXPECT_FALSE(grid.FieldMask(2).HasCodes);
  grid.SetCellValue(2, 1, "Nei");
  // Without codes, the value is the shown text itself.
  EXPECT_EQ(grid.GetCellValue(2, 1), "Nei");
}

TEST(GridMasks, ChangingTheMaskReformatsStoredNumbers) {
  TKorGridData grid;
  grid.SetMaskList({"", "E;8;N2", "", "", ""});
  // SetCellNumber writes in the field's format, so 5.5 becomes "5,50".
  grid.SetCellNumber(1, 1, 5.5);
  grid.SetCellNumber(1, 2, 1234.25);
  EXPECT_EQ(grid.GetCell(1, 1), "5,50");
  grid.MaskList().Put(1, "E;8;N0");
  // Changing to N0 reformats the stored numbers: 5,50 rounds to "6" and 1234,25 to "1234". Empty
  // cells stay empty.
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"6", "1234", "", ""}));
  grid.MaskList().Put(1, "ER;10;T2");
  // The T2 format groups thousands and pads to two decimals.
  EXPECT_EQ(grid.GetCell(1, 2), "1.234,00");
  // A field without a mask keeps its texts when it gets one.
  grid.SetCell(2, 1, "5,5");
  grid.MaskList().Put(2, "E;8;N2");
  EXPECT_EQ(grid.GetCell(2, 1), "5,5");
}

TEST(GridMasks, EditableNeedsMaskColumnAndRow) {
  TKorGridData grid;
  grid.SetMaskList({"", "E;5;N0", "E;5;N0;R"});
  // A cell is editable only when its field has a mask without "R" and neither its column nor its
  // row is made read-only.
  EXPECT_TRUE(grid.IsCellEditable(1, 1));
  EXPECT_FALSE(grid.IsCellEditable(2, 1));
  EXPECT_FALSE(grid.IsCellEditable(3, 1));  // no mask
  grid.SetColumnEditable(1, false);
  EXPECT_FALSE(grid.IsCellEditable(1, 1));
  grid.SetColumnEditable(1, true);
  grid.SetRowEditable(1, false);
  EXPECT_FALSE(grid.IsCellEditable(1, 1));
  // ColumnAlignment is 0 for "E" and 2 for "ER".
  EXPECT_EQ(grid.ColumnAlignment(1), 0);
  grid.MaskList().Put(1, "ER;5;N0");
  EXPECT_EQ(grid.ColumnAlignment(1), 2);
}

namespace {

// Types the characters one by one at the end of the text as the cell editor
// does; returns what each key gave ('+' accepted, '-' rejected).
std::string TypeInto(const TEditSnapshot& s, const std::string& keys, std::string& text, int& caret) {
  std::string verdicts;
  // One flag covers the whole key sequence, so a "." typed earlier can be read as a thousands
  // point when a third digit follows it.
  bool commaTypedAsPoint = false;
  for (char c : keys) {
    std::string candidate = text;
    // Each key is tried on a copy at the caret. AcceptTypedChar may regroup the copy and move the
    // caret, and only an accepted copy is kept.
    candidate.insert(static_cast<std::size_t>(caret), 1, c);
    int pos = caret + 1;
    if (TKorGridCore::AcceptTypedChar(s, c, pos, candidate, &commaTypedAsPoint)) {
      text = candidate;
      caret = pos;
      verdicts += '+';
    } else {
      verdicts += '-';
    }
  }
  return verdicts;
}

TEditSnapshot SnapshotOf(const std::string& mask) {
  TKorGridData grid;
  // Field 1 of a default grid gets the mask, and column 1 is made current so the snapshot holds
  // that mask's rules.
  grid.MaskList().Put(1, mask);
  grid.SetViewCol(1);
  return grid.SnapshotOfCurrent();
}

}  // namespace

TEST(GridTyping, TypingByMaskLine) {
  struct Case {
    const char* mask;
    const char* keys;
    const char* verdicts;
    const char* text;
    int caret;
  } cases[] = {
      {"E;10;N2-", "-12,50,1", "++++++--", "-12,50", 6},
      {"E;10;N2-", "12.5", "++++", "12,5", 4},
      {"E;10;N2", "-1", "-+", "1", 1},
      {"E;10;N0", "1,2", "+-+", "12", 2},
      {"E;10;N0", "12345678901", "++++++++++-", "1234567890", 10},
      {"ER;0;T2", "1234", "++++", "1.234", 5},
      {"ER;0;T2", "1234567", "+++++++", "1.234.567", 9},
      {"E;0;DD.MM.YYYY", "24122026", "++++++++", "24.12.2026", 10},
      // An amount takes øre even in whole kroner; a "." is the comma until a
      // third digit shows it was a thousands point; a "," stays the comma.
      {"ER;0;T0", "12345,67", "++++++++", "12.345,67", 9},
      {"ER;0;T0", "12.345,67", "+++++++++", "12.345,67", 9},
      {"ER;0;T0", "1,505", "++++-", "1,50", 4},
      {"ER;0;T0", "1.505", "+++++", "1.505", 5},
      {"ER;0;T2", "0,125", "++++-", "0,12", 4},
      {"ER;0;T2", "1500.50", "+++++++", "1.500,50", 8},
      {"ER;0;T2", "1,2,3", "+++-+", "1,23", 4},
      {"ER;0;T2-", "12.345,67", "+++++++++", "12.345,67", 9},
      {"ER;0;T2", "1.000.000", "+++++++++", "1.000.000", 9},
      {"ER;0;T2", "7.5", "+++", "7,5", 3},
  };
  for (const Case& c : cases) {
    std::string text;
    int caret = 0;
    // Tracing "E;10;N0" with "12345678901": the eleventh digit is refused by the length of 10.
    // With "E;10;N2-" and "-12,50,1", the second comma and a third decimal are refused.
    std::string verdicts = TypeInto(SnapshotOf(c.mask), c.keys, text, caret);
    EXPECT_EQ(verdicts, c.verdicts) << c.mask;
    EXPECT_EQ(text, c.text) << c.mask;
    EXPECT_EQ(caret, c.caret) << c.mask;
  }
  // A length above 255 is kept whole.
  std::string text;
  int caret = 0;
  std::string keys = std::string(299, 'x') + "yz";
  // 299 "x" and the "y" make 300 characters, all taken, and the "z" past the length is refused.
  EXPECT_EQ(TypeInto(SnapshotOf("E;300;A"), keys, text, caret), std::string(300, '+') + "-");
  EXPECT_EQ(caret, 300);
}

TEST(GridTyping, RegroupingWithTheCaretInside) {
  TEditSnapshot s = SnapshotOf("ER;0;T0");
  std::string text = "1.234";
  int caret = 1;  // after the 1
  // "19234" is grouped again as "19.234", and the caret stays after the 9 at 2.
  EXPECT_EQ(TypeInto(s, "9", text, caret), "+");
  EXPECT_EQ(text, "19.234");
  EXPECT_EQ(caret, 2);
  // The arguments are the text, caret, selection length and whether the key was Backspace; the
  // call returns the new caret. Removing the 9 leaves "1234", grouped again as "1.234" with the
  // caret at 1.
  int newCaret = TKorGridCore::DeleteFormattedText(text, 2, 0, true);  // Backspace after the 9
  EXPECT_EQ(text, "1.234");
  EXPECT_EQ(newCaret, 1);
  newCaret = TKorGridCore::DeleteFormattedText(text, 0, 0, false);  // Delete at the start
  EXPECT_EQ(text, "234");
  EXPECT_EQ(newCaret, 0);
}

TEST(GridTyping, CalculatorGetsTheUngroupedValue) {
  TKorGridData grid;
  grid.MaskList().Put(1, "ER;0;T2");
  // SetCellValue takes the value without grouping and shows it in T2: "1.234,50".
  grid.SetCellValue(1, 1, "1234,5");
  EXPECT_EQ(grid.GetCell(1, 1), "1.234,50");
  grid.SetViewCol(1);
  grid.SetViewRow(1);
  double seen = 0;
  std::string seenOp;
  TCalculatorHook saved = CalculatorHook;
  CalculatorHook = [&](double& value, const std::string& op, int, int) {
    seen = value;
    seenOp = op;
    value = value * 2;
    return true;
  };
  int edits = 0;
  grid.OnEditCell = [&](int, int) { ++edits; };
  int key = VK_ADD;
  // Ctrl with the numeric-pad plus hands the hook the value without grouping and "+". The hook
  // doubles it to 2469, which is shown as "2.469,00". The key is zeroed, and OnEditCell fires
  // once.
  grid.CalculatorKey(key, ssCtrl, 10, 20);
  // The hook is put back at once so later cases see the old one.
  CalculatorHook = saved;
  EXPECT_DOUBLE_EQ(seen, 1234.5);
  EXPECT_EQ(seenOp, "+");
  EXPECT_EQ(key, 0);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(grid.GetCell(1, 1), "2.469,00");
}

// ---- Clipboard text ----------------------------------------------------------------------

TEST_F(FilledGrid, CopyOfATwoByTwoBlock) {
  grid.SetViewSelection({1, 1, 2, 2});
  // Fields are joined by a tab and records by "\r", with no line end after the last record.
  EXPECT_EQ(grid.CopyText(), "c1r1\tc2r1\rc1r2\tc2r2");
  // 20 is one more than the 19 characters of the copied text.
  EXPECT_EQ(grid.ClipboardTextSize(), 20);
  grid.SetColumnVisible(2, false);
  grid.SetViewSelection({1, 1, 2, 2});  // displayed column 2 is logical column 3
  // The selection is in shown columns, so shown column 2 copies logical column 3.
  EXPECT_EQ(grid.CopyText(), "c1r1\tc3r1\rc1r2\tc3r2");
}

TEST_F(FilledGrid, PasteLineEndsAndControlBytes) {
  struct Case {
    const char* text;
    const char* r1;
    const char* r2;
  } cases[] = {
      {"a\tb\rc\td", "a;b;c3r1", "c;d;c3r2"},
      {"a\tb\r\nc\td", "a;b;c3r1", "c;d;c3r2"},
      {"a\tb\nc\td\n", "a;b;c3r1", "c;d;c3r2"},
      {"a\x01x\tb\x7F", "ax;b\x7F;c3r1", "c1r2;c2r2;c3r2"},
      {"a\tb\tc\tTOO", "a;b;c", "c1r2;c2r2;c3r2"},
  };
  for (const Case& c : cases) {
    // SetUp runs again so each case starts from the filled grid.
    SetUp();
    grid.SetViewSelection({1, 1, 1, 1});
    grid.PasteFromText(c.text);
    // substr(5) skips the fixed column's text and its separator, "c0r1;".
    EXPECT_EQ(grid.GetRowText(1, ';').substr(5), c.r1) << c.text;
    EXPECT_EQ(grid.GetRowText(2, ';').substr(5), c.r2) << c.text;
  }
}

TEST_F(FilledGrid, PasteSkipsReadOnlyCellsAndReportsTheArea) {
  // Field 2 is read-only, so the paste passes over it.
  grid.SetMaskList({"E;0;A", "E;0;A", "E;5;N0;R", "E;0;A"});
  std::vector<std::pair<int, int>> changes;
  grid.OnChange = [&](int c, int r) { changes.emplace_back(c, r); };
  TGridRect before, after;
  grid.OnBeforePaste = [&](const TGridRect& area, bool&) { before = area; };
  grid.OnAfterPaste = [&](const TGridRect& area) { after = area; };
  grid.SetViewSelection({1, 2, 1, 2});
  grid.PasteFromText("x\ty\tz");
  EXPECT_EQ(grid.GetCell(1, 2), "x");
  EXPECT_EQ(grid.GetCell(2, 2), "c2r2");
  EXPECT_EQ(grid.GetCell(3, 2), "z");
  // OnChange fires only for the two cells that took text.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{1, 2}, {3, 2}}));
  // The area runs from the selected cell over the three pasted fields, {1, 2, 3, 2}, and both
  // handlers get it.
  EXPECT_EQ(before, (TGridRect{1, 2, 3, 2}));
  EXPECT_EQ(after, before);
}

TEST_F(FilledGrid, CutRefusedLeavesEverything) {
  grid.SetViewSelection({1, 1, 2, 1});
  bool afterCut = false;
  grid.OnBeforeCut = [](const TGridRect&, bool& ok) { ok = false; };
  grid.OnAfterCut = [&](const TGridRect&) { afterCut = true; };
  std::string text = "untouched";
  // A handler that sets ok to false stops the cut: the result is false, the text and cells stay,
  // and OnAfterCut is not called.
  EXPECT_FALSE(grid.CutText(text));
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(grid.GetCell(1, 1), "c1r1");
  EXPECT_FALSE(afterCut);
  grid.OnBeforeCut = nullptr;
  EXPECT_TRUE(grid.CutText(text));
  // With no handler, the cut copies both cells as tab-joined text and then empties them.
  EXPECT_EQ(text, "c1r1\tc2r1");
  EXPECT_EQ(grid.GetCell(1, 1), "");
  EXPECT_TRUE(afterCut);
}
