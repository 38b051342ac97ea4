#include "rtf/layout/Tables.h"

#include <chrono>

#include "platform/gfx/CairoCanvas.h"
#include "testsupport/rtf/LayoutFixture.h"
#include "testsupport/gfx/ReferenceImage.h"

using namespace rtf;
using rtf::test::LayoutFixture;
using Kind = platform::gfx::RecordingCanvas::Kind;

namespace {

struct CellSpec {
  int16_t width = 2000;
  int32_t need = 0;  // content height; 0: no content
  uint8_t vmerge = vmNone;
  uint8_t flow = tfLeftToRight;
  int16_t borderWidth = 0;
};

std::unique_ptr<TAttributedText> Exact(int32_t height, const std::string& text = "x") {
  auto p = std::make_unique<TAttributedText>();
  p->AppendText(text);
  p->LineSpacing = Saturate16(-height);
  return p;
}

std::unique_ptr<TTableRow> Row(const std::vector<CellSpec>& cells, int16_t rowHeight = 0, bool header = false) {
  auto def = std::make_shared<TTableDef>();
  def->RowHeight = rowHeight;
  def->HeaderRow = header;
  for (const CellSpec& c : cells) {
    TCellDef cell;
    cell.Width = c.width;
    cell.VMerge = c.vmerge;
    cell.TextFlow = c.flow;
    cell.SetSideWidth(bgAll, c.borderWidth);
    def->AddCell(cell);
  }
  auto row = std::make_unique<TTableRow>();
  row->Definition = def;
  for (const CellSpec& c : cells) {
    if (c.need > 0) row->AddToCell(Exact(c.need));
    row->NextCell();
  }
  return row;
}

std::vector<int32_t> Heights(TTableParagraph& table) {
  std::vector<int32_t> heights;
  for (TTparIterator it(table); it.HasNext();) heights.push_back(it.Next()->Height);
  return heights;
}

}  // namespace

using Tables = LayoutFixture;

TEST_F(Tables, RowHeightsFromContentMinimumAndExactHeights) {
  struct Case {
    const char* name;
    int16_t rowHeight;
    int32_t need;
    int16_t border;
    int32_t expected;
  };
  const Case cases[] = {
      {"automatic", 0, 500, 0, 500},
      {"minimum below the content", 300, 500, 0, 500},
      {"minimum above the content", 800, 500, 0, 800},
      // Exact: the height less the thickest top border, plus the row's top border.
      {"exact", -300, 500, 20, 300},
      {"exact without borders", -300, 500, 0, 300},
  };
  for (const Case& c : cases) {
    TTableParagraph table;
    table.AddRow(Row({{2000, c.need, vmNone, tfLeftToRight, c.border}}, c.rowHeight));
    table.Format(surface, 0);
    EXPECT_EQ(Heights(table), std::vector<int32_t>{c.expected}) << c.name;
    EXPECT_EQ(table.Height, c.expected) << c.name;
    // The last row adds its thickest bottom border.
    EXPECT_EQ(table.LastRow()->GetHeight(), c.expected + c.border) << c.name;
  }
}

TEST_F(Tables, MergedCellNeedLandsOnTheLastRowOfItsMerge) {
  TTableParagraph table;
  table.AddRow(Row({{2000, 2000, vmFirst}, {2000, 400}}));
  table.AddRow(Row({{2000, 0, vmContinue}, {2000, 400}}));
  table.AddRow(Row({{2000, 0, vmContinue}, {2000, 400}}));
  table.AddRow(Row({{2000, 300}, {2000, 300}}));
  table.Format(surface, 0);
  EXPECT_EQ(Heights(table), (std::vector<int32_t>{400, 400, 1200, 300}));
  EXPECT_EQ(table.FirstRow()->MergedHeight(0), 2000);
  EXPECT_EQ(table.FirstRow()->MergedHeight(1), 400);
  EXPECT_TRUE(IsMergedContinuation(table.FirstRow()->Next, 0));
  EXPECT_FALSE(IsMergedContinuation(table.FirstRow()->Next, 2000));
  EXPECT_FALSE(IsMergedContinuation(table.FirstRow()->Next, 1000));  // no cell edge there
  EXPECT_EQ(MergeStartCell(table.LastRow()->Previous, 0), table.FirstRow()->Cell(0));
  // Rows that already hold the need leave the last one its own.
  TTableParagraph tall;
  tall.AddRow(Row({{2000, 500, vmFirst}, {2000, 400}}));
  tall.AddRow(Row({{2000, 0, vmContinue}, {2000, 400}}));
  tall.Format(surface, 0);
  EXPECT_EQ(Heights(tall), (std::vector<int32_t>{400, 400}));
}

// Found by fuzzing the reader: a row without cells below another row.
TEST_F(Tables, RowWithoutCellsIsNoHigh) {
  TTableParagraph table;
  table.AddRow(Row({{2000, 500}}));
  table.AddRow(Row({}));
  table.Format(surface, 0);
  EXPECT_EQ(Heights(table), (std::vector<int32_t>{500, 0}));
}

TEST_F(Tables, FormattingAgainGivesTheHeightsOfTheNewWidths) {
  TTableParagraph table;
  auto row = Row({{6000}});
  row->Content(0)->AddItem(std::make_unique<TAttributedText>());
  auto* p = static_cast<TAttributedText*>(row->Content(0)->GetItem(0));
  p->AppendText("Renten beregnes daglig og legges til kontoen ved \xE5rets slutt.");
  auto def = std::static_pointer_cast<TTableDef>(row->Definition);
  table.AddRow(std::move(row));
  table.Format(surface, 0);
  int32_t wide = table.Height;
  def->GetCell(0)->Width = 1500;
  table.Format(surface, 0);
  int32_t narrow = table.Height;
  EXPECT_GT(narrow, wide);
  def->GetCell(0)->Width = 6000;
  table.Format(surface, 0);
  EXPECT_EQ(table.Height, wide);  // not the narrow width's leftover height
}

TEST_F(Tables, HundredThousandRowsWithOneLongMergeFormatInOnePass) {
  TTableParagraph table;
  const int rows = 100000;
  table.AddRow(Row({{2000, 0, vmFirst}, {2000}}, 400));
  for (int i = 1; i < rows; ++i) table.AddRow(Row({{2000, 0, vmContinue}, {2000}}, 400));
  auto start = std::chrono::steady_clock::now();
  table.Format(surface, 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(table.Height, 400 * rows);
  EXPECT_EQ(table.LastRow()->Height, 400);
  EXPECT_EQ(table.ItemCount(), rows);
  // A pass per row over the later rows would take minutes, not seconds.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 60);
}

TEST_F(Tables, CellsAndContentBeyondTheFortiethAreKeptInTheFortieth) {
  TTableDef def;
  TCellDef cell;
  cell.Width = 100;
  for (int i = 0; i < 45; ++i) def.AddCell(cell);
  EXPECT_EQ(def.CellCount, 40);
  EXPECT_THROW(def.GetCell(40), kor::EListError);
  TTableRow row;
  for (int i = 0; i < 45; ++i) {
    row.AddToCell(std::make_unique<TAttributedText>());
    row.NextCell();
  }
  EXPECT_EQ(row.CellCount, 40);
  EXPECT_EQ(row.Content(38)->ItemCount(), 1);
  EXPECT_EQ(row.Content(39)->ItemCount(), 6);  // the 40th and the five after it
}

// A row's first cells are kept apart from the later ones: every cell begun
// has its own content and no other cell has one, on both sides of the split.
TEST_F(Tables, EveryCellBegunHasItsOwnContent) {
  TTableRow row;
  for (int cells = 1; cells <= 7; ++cells) {
    row.AddToCell(std::make_unique<TAttributedText>());
    for (int i = 0; i < cells; ++i) {
      ASSERT_NE(row.Content(i), nullptr) << cells << " cells, cell " << i;
      EXPECT_EQ(row.Content(i)->ItemCount(), 1) << cells << " cells, cell " << i;
    }
    EXPECT_EQ(row.Content(cells), nullptr) << cells;
    row.NextCell();
    ASSERT_NE(row.Content(cells), nullptr) << cells;
    EXPECT_EQ(row.Content(cells)->ItemCount(), 0) << cells;
  }
  EXPECT_EQ(row.Content(-1), nullptr);
  EXPECT_EQ(row.Content(40), nullptr);
}

TEST_F(Tables, DefinitionPaddingRowLeftAndCellColour) {
  TTableDef def;
  def.HalfGap = 108;
  def.LeftPaddingValue = 50;
  EXPECT_EQ(def.LeftPadding(), 108);
  EXPECT_EQ(def.RightPadding(), 108);
  def.TableIndent = 500;
  EXPECT_EQ(def.GetRowLeft(), 450);
  def.RowLeft = -108;
  EXPECT_EQ(def.GetRowLeft(), -108);
  TCellDef cell;
  EXPECT_EQ(cell.CellColor(), 0xFFFFFFu);
  cell.ShadingPercent = 5000;
  EXPECT_EQ(cell.CellColor(), 0x808080u);
  cell.VAlign = vaBottom;
  cell.ClearBorders();
  EXPECT_EQ(cell.ShadingPercent, 0);
  EXPECT_EQ(cell.VAlign, vaBottom);  // alignment and text flow stay
}

// A continuation cell draws its left and right borders and no top or bottom
// of its own; of the merge's text it draws the part that falls on its row.
TEST_F(Tables, ContinuationCellsDrawTheirSidesAndThePartOfTheMergeOnThem) {
  struct Case {
    const char* what;
    int32_t firstRow;                   // what a cell beside the merge needs on the first row
    std::vector<std::u32string> texts;  // drawn by the second row
  } cases[] = {
      {"the merge's text on the first row", 700, {}},
      {"the merge's text on the second row", 0, {U"flett"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTableParagraph table;
    table.AddRow(Row({{2000, 0, vmFirst, tfLeftToRight, 30}, {1000, c.firstRow}}));
    table.AddRow(Row({{2000, 0, vmContinue, tfLeftToRight, 30}, {1000, 0}}));
    table.FirstRow()->Content(0)->AddItem(Exact(600, "flett"));
    table.Format(surface, 0);
    canvas.ClearOps();
    TTableRow* second = table.LastRow();
    second->Draw(surface, {1000, 5000}, {9000, 0});
    std::vector<TRect> bars;
    for (const auto& f : Ops(Kind::Fill))
      if (f.rect.left < 3100) bars.push_back(f.rect);  // the merged cell's, not the one beside it
    // No background, no top or bottom of its own: the left and right bars, and the
    // table's closing bottom border under the merge.
    int32_t h = second->Height;
    EXPECT_EQ(bars, (std::vector<TRect>{MakeRect(985, 5000, 1015, 5000 + h), MakeRect(2985, 5000, 3015, 5000 + h),
                                        MakeRect(985, 5000 + h, 3015, 5030 + h)}));
    std::vector<std::u32string> texts = DrawnTexts();
    texts.erase(std::remove(texts.begin(), texts.end(), U"x"), texts.end());
    EXPECT_EQ(texts, c.texts);
  }
}

// The rows of a merge on two pages: each row draws the lines of the merge
// that end on it, the first row's cell stays open below, and the row that
// continues the merge on the next page closes it above and draws the rest of
// its text below that border. Nothing lands between the rows.
TEST_F(Tables, AMergeAcrossAPageBreakGoesOnOnTheNextPage) {
  TTableParagraph table;
  table.AddRow(Row({{2000, 0, vmFirst, tfLeftToRight, 30}, {2000, 300, vmNone, tfLeftToRight, 30}}));
  table.AddRow(Row({{2000, 0, vmContinue, tfLeftToRight, 30}, {2000, 300, vmNone, tfLeftToRight, 30}}));
  table.AddRow(Row({{2000, 0, vmContinue, tfLeftToRight, 30}, {2000, 300, vmNone, tfLeftToRight, 30}}));
  for (const char* word : {"en", "to", "tre"}) table.FirstRow()->Content(0)->AddItem(Exact(300, word));
  table.Format(surface, 0);
  ASSERT_EQ(Heights(table), (std::vector<int32_t>{330, 330, 330}));
  TTableRow* rows[] = {table.FirstRow(), table.FirstRow()->Next, table.LastRow()};
  const int32_t tops[] = {0, 330, 20000};  // the third row on the next page
  std::vector<std::vector<std::u32string>> texts;
  std::vector<std::vector<TRect>> fills;
  for (int i = 0; i < 3; ++i) {
    canvas.ClearOps();
    rows[i]->PlacedBelow(i == 1 ? rows[0] : nullptr);
    rows[i]->Draw(surface, {0, tops[i]}, {9000, 0});
    std::vector<std::u32string> drawn;
    for (const auto& op : Ops(Kind::Text)) {
      drawn.push_back(op.text);
      // Each line within its row, below the row's top border.
      EXPECT_GE(op.points[0].y, tops[i] + 30) << i;
      EXPECT_LE(op.points[0].y, tops[i] + 330) << i;
    }
    texts.push_back(drawn);
    std::vector<TRect> rects;
    for (const auto& op : Ops(Kind::Fill)) rects.push_back(op.rect);
    fills.push_back(rects);
  }
  EXPECT_EQ(texts, (std::vector<std::vector<std::u32string>>{{U"en", U"x"}, {U"to", U"x"}, {U"tre", U"x"}}));
  // The first two rows draw nothing below the second row's foot.
  for (int i = 0; i < 2; ++i)
    for (const TRect& r : fills[static_cast<size_t>(i)]) EXPECT_LE(r.bottom, 660 + 30) << i;
  // The third row closes the merge above: a top border across the merged cell.
  EXPECT_NE(std::find(fills[2].begin(), fills[2].end(), MakeRect(0, 20000, 2000, 20030)), fills[2].end());
}

TEST_F(Tables, BottomToTopTextRunsAlongTheMergedHeight) {
  TTableParagraph table;
  table.AddRow(Row({{600, 0, vmFirst, tfBottomToTop}, {2000, 700}}));
  table.AddRow(Row({{600, 0, vmContinue}, {2000, 700}}));
  table.FirstRow()->Content(0)->AddItem(Exact(300, "Opp"));
  table.Format(surface, 0);
  TCellContent* vertical = table.FirstRow()->Content(0);
  EXPECT_EQ(vertical->Width, 1400);
  table.FirstRow()->Draw(surface, {0, 0}, {9000, 0});
  auto texts = Ops(Kind::Text);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, U"Opp");
  EXPECT_EQ(texts[0].font.escapement, 900);
  EXPECT_GT(texts[0].points[0].y, 1000);  // starts at the bottom of the merge
  EXPECT_EQ(texts[1].font.escapement, 0);
}

TEST_F(Tables, FirstHeaderRowIsTheRepeatedOne) {
  TTableParagraph table;
  table.AddRow(Row({{2000, 300}}));
  table.AddRow(Row({{2000, 300}}, 0, true));
  table.AddRow(Row({{2000, 300}}, 0, true));
  table.AddRow(Row({{2000, 300}}));
  table.Format(surface, 0);
  ASSERT_TRUE(table.RepeatHeader);
  ASSERT_EQ(table.RepeatHeader->ItemCount(), 1);
  EXPECT_EQ(table.RepeatHeader->GetItem(0), table.FirstRow()->Next);
  auto* made = table.RepeatHeader.get();
  table.Format(surface, 0);
  EXPECT_EQ(table.RepeatHeader.get(), made);  // made once
}

TEST_F(Tables, RightAlignedRowEndsAtTheColumnEdge) {
  auto row = Row({{2000, 300}, {1500, 300}});
  auto def = std::static_pointer_cast<TTableDef>(row->Definition);
  def->RowAlignment = 1;
  for (int i = 0; i < 2; ++i) def->GetCell(i)->ShadingPercent = 1000;  // white cells are not filled
  TTableParagraph table;
  table.AddRow(std::move(row));
  table.Format(surface, 0);
  table.FirstRow()->Draw(surface, {1000, 0}, {9000, 0});
  auto fills = Ops(Kind::Fill);
  ASSERT_EQ(fills.size(), 2u);  // the two backgrounds
  EXPECT_EQ(fills[1].rect.right, 10000);
  EXPECT_EQ(fills[0].rect.left, 10000 - 3500);
}

// A bordered group, a tabbed list and a table with a merged cell and
// bottom-to-top text, drawn at 96 dpi against the reviewed picture.
TEST_F(Tables, SampleMatchesItsReviewedReference) {
  auto image = platform::gfx::CairoCanvas::CreateImage(480, 400, 96);
  image->FillRect({0, 0, 7200, 6000}, 0xFFFFFF);
  TVCLSurface cairo(*image);
  cairo.GetFont().SetFaceName("Arial");
  cairo.GetFont().SetSize(200);
  TTextSequence doc;
  auto box = std::make_shared<TBorderDef>();
  box->SetSideWidth(bgAll, 20);
  box->SetSideSpace(bgAll, 80);
  box->SetSideColor(bgAll, 0x800000);
  for (const char* text : {"Sparekonto med fast rente", "Renten legges til ved \xE5rets slutt."}) {
    auto p = std::make_unique<TAttributedText>();
    p->AppendText(text);
    p->Borders = box;
    p->Shading = 0xF0F0E0;
    doc.AddItem(std::move(p));
  }
  auto tabs = std::make_shared<TTabs>(720);
  tabs->SetNextStopKind(tkRight);
  tabs->SetNextStopPosition(4000);
  tabs->CommitStop();
  for (const char* item : {"Innskudd", "Rente", "Saldo"}) {
    auto p = std::make_unique<TAttributedText>();
    p->Tabs = tabs;
    p->SpaceBefore = 60;
    p->AppendText(item);
    p->AppendTab();
    p->AppendText("12.345,00");
    doc.AddItem(std::move(p));
  }
  auto table = std::make_unique<TTableParagraph>();
  table->AddRow(Row({{500, 0, vmFirst, tfBottomToTop, 15}, {2500, 0, vmNone, tfLeftToRight, 15}}));
  table->AddRow(Row({{500, 0, vmContinue, tfLeftToRight, 15}, {2500, 0, vmNone, tfLeftToRight, 15}}));
  table->AddRow(Row({{500, 0, vmContinue, tfLeftToRight, 15}, {2500, 0, vmNone, tfLeftToRight, 15}}));
  std::static_pointer_cast<TTableDef>(table->FirstRow()->Definition)->GetCell(1)->ShadingPercent = 2000;
  table->FirstRow()->Content(0)->AddItem(Paragraph("\xC5r 2026", 0));
  int year = 1;
  for (TTparIterator it(*table); it.HasNext(); ++year)
    it.Next()->Content(1)->AddItem(Paragraph("Termin " + std::to_string(year), 0));
  doc.AddItem(std::move(table));
  doc.SetWidth(6000);
  doc.Format(cairo, 0);
  doc.Draw(cairo, {600, 300}, {6000, 0});
  image->Finish();
  PENVIK_EXPECT_MATCHES_REFERENCE(image->ToBitmap(), std::string(PENVIK_TEST_DATA) + "/layout-sample-96dpi.png");
}
