/*
 * Tests table layout. Rows of cells are built from a shared TTableDef, appended to a
 * TParagraphText and formatted into TTextLines through a simple column. Each formatted row becomes
 * a TRowGraph, and after the last row one more TRowGraph with no cells holds the table's bottom
 * border strip. The checks cover exact and minimum row heights, vertical merges, cell drawing and
 * the limit of 40 cells.
 */
#include "pdf/layout/DocTables.h"

#include <gtest/gtest.h>

#include "pdf/layout/tests/RecordingState.h"

using namespace pagrin;
using namespace pagrin::testing;

namespace {

// A row definition of cells of the given widths, cell margin 100.
std::shared_ptr<TTableDef> Def(std::vector<int16_t> widths, int16_t rowHeight = 0) {
  auto def = std::make_shared<TTableDef>();
  def->rowHeight = rowHeight;
  def->leftCellMargin = 100;
  // AddCell returns the new cell, whose rightEdge gets the width as given; for widths 1000 and
  // 2000, the strip's last segment at 3005 shows that the widths add up.
  for (int16_t w : widths) def->AddCell().rightEdge = w;
  return def;
}

// One paragraph per cell; a cell text "" has an empty paragraph.
TTableRow& AddRow(TParagraphText& text, std::shared_ptr<TTableDef> def, std::vector<std::string> cells,
                  int16_t lineSpacing = 0) {
  // Each paragraph goes into the current cell and NextCell then moves on, so cell i gets the i-th
  // string.
  auto row = std::make_unique<TTableRow>(def);
  for (const std::string& words : cells) {
    auto p = std::make_unique<TTextParagraph>();
    p->lineSpacing = lineSpacing;
    p->AppendText(words);
    row->AddParagraph(std::move(p));
    row->NextCell();
  }
  // The reference is taken before ownership moves into the text, so callers can still read the
  // row's rowHeight after layout.
  TTableRow& result = *row;
  text.Append(std::move(row));
  return result;
}

struct Laid {
  TTextLines lines{TTextState{0, 200, 0, 0, 0xFFFFFF, 0, 0}};
  // Assumes that every laid-out line is a TRowGraph, which holds when the text holds only table
  // rows.
  TRowGraph& Row(int32_t i) { return *static_cast<TRowGraph*>(lines.Items(i)); }
};

void LayOut(TParagraphText& text, TRecordingState& state, Laid& laid) {
  // The column is 10000 wide, wider than every table built here.
  TSimpleFormatColumn column(laid.lines, 10000);
  text.FormatAll(state, column);
}

}  // namespace

TEST(Tables, RowsAndTheTablesBottomStrip) {
  TRecordingState state;
  TParagraphText text;
  auto def = Def({1000, 2000});
  for (int side = 0; side < 4; ++side)
    for (int i = 0; i < 2; ++i) def->GetCell(i).GetElement(side).width = static_cast<int16_t>(side == bsBottom ? 30 : 10);
  AddRow(text, def, {"aa", "bb"});
  AddRow(text, def, {"cc", "dd"});
  Laid laid;
  LayOut(text, state, laid);
  ASSERT_EQ(laid.lines.Count(), 3);
  EXPECT_EQ(laid.Row(0).cells.size(), 2u);
  EXPECT_EQ(laid.Row(0).GetHeight(), 210);  // a line of text and the top gap
  EXPECT_TRUE(laid.Row(2).cells.empty());
  EXPECT_EQ(laid.Row(2).GetHeight(), 30);
  // The strip starts below two rows of 210 each.
  EXPECT_EQ(laid.Row(2).y, 420);
  // The strip between the rows: the bottom borders of 30 above win over
  // the top borders of 10 below.
  const auto& between = laid.Row(1).segments;
  ASSERT_FALSE(between.empty());
  EXPECT_EQ(between.front().x, -5);
  EXPECT_EQ(between.front().thickness, 30);
  EXPECT_EQ(between.back().x, 3005);
  EXPECT_EQ(between.back().thickness, 0);
}

TEST(Tables, RowHeights) {
  // A negative rowHeight is exact: 400 whether the text needs one line or three. A positive one is
  // a minimum: 400 for one line, 600 for three. Zero lets two lines of 200 set 400. The added 20
  // is cell 1's top border.
  struct Case {
    int16_t rowHeight;
    int lines;
    int32_t height;
  } cases[] = {{-400, 3, 400 + 20}, {-400, 1, 400 + 20}, {400, 1, 400 + 20}, {400, 3, 600 + 20}, {0, 2, 400 + 20}};
  for (const Case& c : cases) {
    TRecordingState state;
    TParagraphText text;
    // Cells are 1200 wide; less a margin of 100 on each side, they leave 1000, and a nine-letter
    // word is 900, so each further word needs a new line.
    auto def = Def({1200, 1200}, c.rowHeight);
    def->GetCell(1).GetElement(bsTop).width = 20;
    std::string words = "aaaaaaaaa";
    for (int i = 1; i < c.lines; ++i) words += " aaaaaaaaa";  // nine letters fill a line of 1000
    AddRow(text, def, {words, "b"});
    Laid laid;
    LayOut(text, state, laid);
    EXPECT_EQ(laid.Row(0).GetHeight(), c.height) << c.rowHeight << " " << c.lines;
  }
}

TEST(Tables, MergedCellsCarryTheirHeightDown) {
  TRecordingState state;
  TParagraphText text;
  auto first = Def({1200, 1200});
  first->GetCell(0).verticalMerge = 1;
  auto second = Def({1200, 1200});
  second->GetCell(0).verticalMerge = 2;
  std::string tall = "aaaaaaaaa";
  for (int i = 1; i < 10; ++i) tall += " aaaaaaaaa";  // 2000 high
  TTableRow& top = AddRow(text, first, {tall, "b"}, 0);
  // An exact line height of 500 in cell 1 makes the top row 500 high, less than the tall merged
  // text.
  static_cast<TTextParagraph*>(top.CellText(1).First())->lineSpacing = -500;
  TTableRow& below = AddRow(text, second, {"", "c"});
  Laid laid;
  LayOut(text, state, laid);
  // The top row takes 500, and the row below takes the rest of the merged cell's 2000.
  EXPECT_EQ(top.rowHeight, 500);
  EXPECT_EQ(below.rowHeight, 1500);
  // The merged range's height counts the rows below as far as they are laid out.
  EXPECT_EQ(laid.Row(0).cells[0].height, 500);
}

TEST(Tables, CellsDrawBackgroundTextAndBorders) {
  TRecordingState state;
  TParagraphText text;
  // A rowHeight of -900 fixes the row at 900, so cell 0's fill runs from 1000 to 1900.
  auto def = Def({1000, 1000, 1000}, -900);
  def->GetCell(0).verticalAlign = 1;
  def->GetCell(0).backgroundColor = 0x0000FF;
  def->GetCell(1).textFlow = 1;
  def->GetCell(2).GetElement(bsLeft).width = 20;
  def->GetCell(2).GetElement(bsLeft).color = 0x00FF00;
  AddRow(text, def, {"a", "b", "c"}, -300);
  Laid laid;
  LayOut(text, state, laid);
  // Calls from layout are cleared and the text angle is reset, so only drawing is checked,
  // starting at angle 0.
  state.calls.clear();
  state.SetTextAngle(0);
  laid.Row(0).Draw(state, TPoint{0, 1000});
  EXPECT_EQ(state.calls.at(0), "Fill 0,1000-1000,1900 255");
  // The centred cell: 300 of text in a row of 900 starts 300 below the top.
  EXPECT_EQ(state.calls.at(1), "At 100,1560");
  // The rotated cell is drawn from its bottom edge upwards.
  EXPECT_EQ(state.calls.at(3), "At 1360,1900");
  // Cell 2's left border, 20 wide, is filled across its edge at 2000, from 1990 to 2010, in its
  // colour.
  EXPECT_EQ(state.calls.at(7), "Fill 1990,1000-2010,1900 65280");
}

TEST(Tables, MoreThanFortyCellsStayInside) {
  auto def = Def({});
  // The five cells added past the limit of 40 are dropped.
  for (int i = 0; i < 45; ++i) def->AddCell().rightEdge = 100;
  EXPECT_EQ(def->GetCellCount(), 40);
  EXPECT_EQ(def->CellIndexAt(250), -1);
  EXPECT_EQ(def->CellIndexAt(300), 3);
  EXPECT_EQ(def->CellIndexAt(99999), 40);
  TTableRow row(def);
  for (int i = 0; i < 45; ++i) {
    row.AddParagraph(std::make_unique<TTextParagraph>());
    row.NextCell();
  }
  EXPECT_EQ(row.FilledCells(), 40);
  EXPECT_EQ(row.CurrentCell(), 39);
  int count = 0;
  // Paragraphs added past the 40th cell stay in it: its own one plus the five extra make six.
  for (TParagraph* p = row.CellText(39).First(); p; p = p->Next()) ++count;
  EXPECT_EQ(count, 6);
  EXPECT_EQ(def->GetCell(60).Width(), 100);  // stays the 40th
}
