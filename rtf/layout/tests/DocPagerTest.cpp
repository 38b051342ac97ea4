#include "rtf/layout/DocPager.h"

#include <algorithm>
#include <functional>

#include "testsupport/rtf/PagerFixture.h"
#include "rtf/layout/Tables.h"

using namespace rtf;
using namespace rtf::test;
using Kind = platform::gfx::RecordingCanvas::Kind;

TEST(Profiles, CombineKeepsTheLargerValueAtEveryHeight) {
  struct Case {
    TProfilSekvens a, b, expected;
  };
  const Case cases[] = {
      {{100}, {kNoLimit, 500, 2000, 900, kNoLimit}, {100, 500, 2000, 900, 100}},
      {{100, 300, 50}, {kNoLimit, 200, 150, 400, kNoLimit}, {100, 200, 150, 400, 50}},
      {{100}, {80}, {100}},
      // Equal break points: no step where the value stays.
      {{kNoLimit, 500, 300, 900, kNoLimit}, {kNoLimit, 500, 300, 900, kNoLimit}, {kNoLimit, 500, 300, 900, kNoLimit}},
  };
  for (const Case& c : cases) EXPECT_EQ(CombineProfiles(c.a, c.b), c.expected);
}

TEST(Profiles, ObstaclesLimitTheNearerEdgeAndFreeRunsSkipClosedBands) {
  TSpalteProfil column(1000, 5000);
  column.AddObstacle(MakeRect(800, 2000, 2000, 3000));  // over the left edge
  EXPECT_EQ(column.LeftProfile, (TProfilSekvens{1000, 2000, 2000, 3000, 1000}));
  EXPECT_EQ(column.FreeRun(0), MakeRect(1000, kNoLimit, 5000, 2000));
  EXPECT_EQ(column.FreeRun(2500), MakeRect(2000, 2000, 5000, 3000));
  EXPECT_EQ(column.FreeRun(3001), MakeRect(1000, 3000, 5000, kFarDown));
  TSpalteProfil inside(1000, 5000);
  inside.AddObstacle(MakeRect(3500, 100, 4500, 200));  // nearer the right edge
  EXPECT_EQ(inside.RightProfile, (TProfilSekvens{-5000, 100, -3500, 200, -5000}));
  TSpalteProfil blocked(1000, 5000);
  blocked.AddObstacle(MakeRect(0, 100, 6000, 200));  // both edges: no room
  EXPECT_EQ(blocked.FreeRun(150), MakeRect(1000, 200, 5000, kFarDown));
  TSpalteProfil beside(1000, 5000);
  beside.AddObstacle(MakeRect(6000, 100, 7000, 200));
  EXPECT_EQ(beside.LeftProfile, TProfilSekvens{1000});
  EXPECT_EQ(beside.RightProfile, TProfilSekvens{-5000});
}

using Pager = LayoutFixture;

TEST_F(Pager, TwoColumnsOnA4) {
  TestPager pager(canvas);
  pager.PageRect = MakeRect(0, 0, 11906, 16838);
  pager.Margins = MakeRect(1800, 1440, 1800, 1440);
  pager.SetColumnCount(2);
  EXPECT_EQ(pager.ColumnWidth(), 3793);
  int32_t first = pager.ColumnLeft();
  pager.Column = 1;
  EXPECT_EQ(pager.ColumnLeft() - first, 4513);
  // No column count divides by zero or leaves no width.
  pager.SetColumnCount(0);
  EXPECT_EQ(pager.Columns, 1);
  pager.SetColumnCount(100000);
  EXPECT_EQ(pager.Columns, TPageFormatter::kMaxColumns);
}

TEST_F(Pager, TextFlowsIntoTheSecondColumnThenTheNextPage) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  s.Columns = 2;
  s.Content.AddItem(Lines("l", 100));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  auto texts = pager.PageTexts(0);
  ASSERT_EQ(texts.size(), 92u);  // 46 lines a column
  auto ops = pager.PageOps(0);
  std::vector<int32_t> xs;
  for (const auto& op : ops)
    if (op.kind == Kind::Text) xs.push_back(op.points[0].x);
  EXPECT_EQ(xs.front(), 1800);
  EXPECT_EQ(xs[46], 1800 + 4513);
  EXPECT_EQ(pager.PageTexts(1).front(), U"l93");
}

TEST_F(Pager, OddAndEvenSectionBreaksAndRestartedNumbering) {
  struct Case {
    int firstPages;
    uint8_t kind;
    bool restart;
    std::vector<int32_t> numbers;  // page numbers as started
  };
  const Case cases[] = {
      {3, bkOddPage, false, {1, 2, 3, 4, 5}},  // empty page 4
      {2, bkOddPage, false, {1, 2, 3}},
      {2, bkEvenPage, false, {1, 2, 3, 4}},  // empty page 3
      {3, bkPage, false, {1, 2, 3, 4}},
      // Parity on the old numbering, then the section starts at 1.
      {3, bkOddPage, true, {1, 2, 3, 4, 1}},
  };
  for (const Case& c : cases) {
    canvas.ClearOps();
    TestDocument doc;
    auto first = std::make_unique<TAttributedText>();
    for (int i = 0; i < c.firstPages; ++i) {
      if (i) first->AppendPageBreak();
      first->AppendText("side");
    }
    doc.AddSection().Content.AddItem(std::move(first));
    TestSection& second = doc.AddSection();
    second.BreakKind = c.kind;
    second.RestartNumbering = c.restart;
    second.Content.AddItem(Lines("neste", 1));
    TestPager pager(canvas);
    pager.PrintDocument(doc);
    EXPECT_EQ(pager.pageNumbers, c.numbers) << c.firstPages << " pages, kind " << int(c.kind);
    EXPECT_EQ(pager.PageTexts(pager.pageNumbers.size() - 1), std::vector<std::u32string>{U"neste1"});
  }
}

TEST_F(Pager, TallHeaderMovesTheContentDownAndFootersCarryPageNumbers) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  TTextSequence header, footer;
  header.AddItem(Lines("topp", 8));  // 2400 twips, taller than the top margin
  auto number = std::make_unique<TAttributedText>();
  number->AppendText("Side ");
  number->AppendObject(std::make_unique<TPageNumber>());
  number->AppendText(" av ");
  number->AppendObject(std::make_unique<TNumPages>());
  footer.AddItem(std::move(number));
  s.Header = &header;
  s.Footer = &footer;
  s.HeaderDistance = 500;
  s.Content.AddItem(Lines("l", 60));
  TestPager pager(canvas);
  pager.OnPageNumber = [](int32_t page, std::string& text) { text = "<" + std::to_string(page) + ">"; };
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  for (size_t page = 0; page < 2; ++page) {
    int32_t firstBody = -1;
    bool footerSeen = false;
    for (const auto& op : pager.PageOps(page)) {
      if (op.kind != Kind::Text) continue;
      if (op.text == U"l1" || op.text.substr(0, 1) == U"l") {
        if (firstBody < 0) firstBody = op.points[0].y;
      }
      if (op.text == (page == 0 ? U"<1>" : U"<2>")) footerSeen = true;
    }
    EXPECT_TRUE(footerSeen) << "page " << page + 1;
    // Content top = 500 + 2400, the baseline one line's ascent below it.
    EXPECT_GT(firstBody, 2900);
    EXPECT_LT(firstBody, 2900 + 300);
  }
  auto texts = pager.PageTexts(1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), U"2"), texts.end());  // "av 2": the page count
}

TEST_F(Pager, KeepWithNextMovesBothParagraphsTogether) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  s.Content.AddItem(Lines("fyll", 44));  // two lines left on the page
  auto title = Lines("tittel", 1);
  title->KeepNext = true;
  s.Content.AddItem(std::move(title));
  auto body = Lines("tekst", 5);
  body->WidowControl = true;
  s.Content.AddItem(std::move(body));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  auto second = pager.PageTexts(1);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.front(), U"tittel1");
}

// A letter's closing: paragraphs kept with the next, ending in a paragraph
// of one line (the office's name under the signature). Below the filling
// the page has room for the chain without its last line: the whole chain
// goes to the next page whenever its last line (with the space before it)
// does not fit there. A chain longer than a page flows from the top of the
// next.
TEST_F(Pager, AChainKeptWithTheNextGoesWholeWhenItsLastLineDoesNotFit) {
  struct Para {
    int lines;
    int32_t spaceBefore;
  };
  struct Case {
    const char* name;
    int fill;  // lines of 300 before the chain; 46 fill a page
    std::vector<Para> kept;  // the chain's paragraphs kept with the next
    Para last;
    int chainPage;  // the page (from 0) of the chain's first line
  } cases[] = {
      {"ending in a one-line paragraph", 44, {{1, 0}, {1, 0}}, {1, 0}, 1},
      {"its last line fits", 43, {{1, 0}, {1, 0}}, {1, 0}, 0},
      {"the last paragraph's space before pushes its line over", 44, {{1, 0}}, {1, 200}, 1},
      {"a two-line paragraph after space", 42, {{1, 0}}, {2, 500}, 1},
      {"longer than a page", 10, {{50, 0}}, {1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDocument doc;
    TestSection& s = doc.AddSection();
    s.Content.AddItem(Lines("fyll", c.fill));
    int n = 0;
    std::vector<std::u32string> chain;
    const auto add = [&](const Para& part, bool keep) {
      auto p = Lines("kjede" + std::to_string(++n) + "-", part.lines);
      p->KeepNext = keep;
      p->WidowControl = true;
      p->SpaceBefore = part.spaceBefore;
      for (int line = 1; line <= part.lines; ++line) {
        const std::string text = "kjede" + std::to_string(n) + "-" + std::to_string(line);
        chain.emplace_back(text.begin(), text.end());
      }
      s.Content.AddItem(std::move(p));
    };
    for (const Para& part : c.kept) add(part, true);
    add(c.last, false);
    TestPager pager(canvas);
    pager.PrintDocument(doc);
    std::vector<std::u32string> printed;
    int firstPage = -1;
    for (size_t page = 0; page < pager.pageNumbers.size(); ++page)
      for (const std::u32string& text : pager.PageTexts(page))
        if (text.rfind(U"kjede", 0) == 0) {
          if (firstPage < 0) firstPage = static_cast<int>(page);
          printed.push_back(text);
        }
    EXPECT_EQ(firstPage, c.chainPage);
    EXPECT_EQ(printed, chain);
    // No page is left with the chain's last line alone.
    const std::vector<std::u32string> lastPage = pager.PageTexts(pager.pageNumbers.size() - 1);
    EXPECT_GT(std::count_if(lastPage.begin(), lastPage.end(),
                            [](const std::u32string& t) { return t.rfind(U"kjede", 0) == 0; }),
              1);
    canvas.ClearOps();
  }
}

TEST_F(Pager, TableRowsOnANewPageGetTheHeaderRowFirst) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  auto table = std::make_unique<TTableParagraph>();
  for (int i = 0; i < 60; ++i) {
    auto def = std::make_shared<TTableDef>();
    def->HeaderRow = i == 1;  // the second row is the header
    TCellDef cell;
    cell.Width = 3000;
    def->AddCell(cell);
    auto row = std::make_unique<TTableRow>();
    row->Definition = def;
    row->AddToCell(Lines(i == 1 ? "hode" : "rad" + std::to_string(i) + "-", 1));
    row->NextCell();
    table->AddRow(std::move(row));
  }
  s.Content.AddItem(std::move(table));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  auto first = pager.PageTexts(0);
  EXPECT_EQ(first.at(0), U"rad0-1");
  EXPECT_EQ(first.at(1), U"hode1");
  auto second = pager.PageTexts(1);
  EXPECT_EQ(second.at(0), U"hode1");
  EXPECT_EQ(second.at(1), U"rad46-1");
}

// A letter's lead-in line kept with the table it introduces: a "Resultat"
// box of a title and three rows, a course of a title and six rows, the
// title and first row kept with the next as report tables are written.
// Wherever the filling above leaves the page's foot, the lead-in goes with
// the title and two rows: no page ends with the lead-in, or with the title
// and one row. The box's last two rows go together too, so it goes whole.
TEST_F(Pager, ALeadInKeptWithATableGoesWithItsTitleAndTwoRows) {
  for (int rows : {4, 7}) {
    // What must fit below the lead-in: the box whole, or the course's title and two rows.
    const int head = rows == 4 ? 4 : 3;
    for (int fill = 38; fill <= 45; ++fill) {
      SCOPED_TRACE(std::to_string(rows) + " rows, " + std::to_string(fill) + " lines before the lead-in");
      canvas.ClearOps();
      TestDocument doc;
      TestSection& s = doc.AddSection();
      s.Content.AddItem(Lines("fyll", fill));
      auto leadIn = Lines("innledning", 1);
      leadIn->KeepNext = true;
      s.Content.AddItem(std::move(leadIn));
      auto table = std::make_unique<TTableParagraph>();
      for (int i = 0; i < rows; ++i) {
        auto def = std::make_shared<TTableDef>();
        TCellDef cell;
        cell.Width = 3000;
        def->AddCell(cell);
        auto row = std::make_unique<TTableRow>();
        row->Definition = def;
        row->KeepWithNext = i < 2;  // the title and the first row
        row->AddToCell(Lines(i == 0 ? "tittel" : "rad" + std::to_string(i) + "-", 1));
        row->NextCell();
        table->AddRow(std::move(row));
      }
      s.Content.AddItem(std::move(table));
      TestPager pager(canvas);
      pager.PrintDocument(doc);
      const auto pageOf = [&](const std::u32string& text) {
        for (size_t page = 0; page < pager.pageNumbers.size(); ++page) {
          const auto texts = pager.PageTexts(page);
          if (std::find(texts.begin(), texts.end(), text) != texts.end()) return static_cast<int>(page);
        }
        return -1;
      };
      const int leadInPage = pageOf(U"innledning1");
      for (const char32_t* part : {U"tittel1", U"rad1-1", U"rad2-1"}) EXPECT_EQ(pageOf(part), leadInPage);
      // 46 lines fill a page: where the lead-in and the head fit, they stay on the first.
      EXPECT_EQ(leadInPage, fill + 1 + head <= 46 ? 0 : 1);
    }
  }
}

namespace {

// A positioned block of a given size.
class Block : public TPageRelative {
 public:
  Block(int32_t w, int32_t h) : w_(w), h_(h) {}
  int32_t GetHeight() override { return h_; }
  int32_t GetWidth() override { return w_; }
  void SetWidth(int32_t w) override { w_ = w; }
  void SetHeight(int32_t h) override { h_ = h; }
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint) override {
    FillInColor(surface, MakeRect(origin.x, origin.y, origin.x + w_, origin.y + h_), 0x00FF00);
  }
  void SetPosition(TPoint p) override { p_ = p; }
  TPoint GetPosition() override { return p_; }

 private:
  int32_t w_, h_;
  TPoint p_;
};

}  // namespace

TEST_F(Pager, WrappingPictureAtTheColumnTopPushesTheTextBelowIt) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  auto block = std::make_unique<Block>(2000, 1500);
  block->Wrap = true;
  block->SpaceBelow = 100;
  block->SetPosition({posCenterX, 0});
  s.Content.AddItem(std::move(block));
  s.Content.AddItem(Lines("l", 2));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  auto ops = pager.PageOps(0);
  int32_t blockLeft = -1, firstText = -1;
  for (const auto& op : ops) {
    if (op.kind == Kind::Fill && op.color == 0x00FF00) blockLeft = op.rect.left;
    if (op.kind == Kind::Text && firstText < 0) firstText = op.points[0].y;
  }
  EXPECT_EQ(blockLeft, 1800 + (8306 - 2000) / 2);
  EXPECT_GT(firstText, 1440 + 1500 + 100);  // below the block and its space
  EXPECT_LT(firstText, 1440 + 1600 + 300);
}

// Found by fuzzing: a top margin at the far end of the coordinates leaves
// the cursor there; each line placed keeps it there instead of wrapping it
// round to the top of the page.
TEST_F(Pager, ATopMarginAtTheFarEndOfTheCoordinatesKeepsTheLinesThere) {
  TestDocument doc;
  TestSection& s = doc.AddSection();
  s.MarginTop = 2147483647;
  s.Content.AddItem(Lines("l", 3));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  std::vector<int32_t> ys;
  for (const auto& op : canvas.Ops())
    if (op.kind == Kind::Text) ys.push_back(op.points[0].y);
  ASSERT_EQ(ys.size(), 3u);
  for (int32_t y : ys) EXPECT_GT(y, 2147483647 - 1000);
}

TEST_F(Pager, EmptyDocumentStartsAndFinishesOnePage) {
  TestDocument doc;
  doc.AddSection();
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  EXPECT_EQ(pager.pageNumbers, std::vector<int32_t>{1});
  EXPECT_EQ(pager.PageCount, 1);
}

TEST_F(Pager, PageBreakInsideAParagraphMovesOnlyTheTextAfterIt) {
  auto p = std::make_unique<TAttributedText>();
  p->AppendText("f\xF8r");
  p->AppendPageBreak();
  p->AppendText("etter");
  p->Width = 9000;
  p->Format(surface, 0);
  auto lines = TextLines(*p);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0]->BreakBefore);
  EXPECT_EQ(lines[0]->GetHeight(), NaturalLineHeight());
  EXPECT_TRUE(lines[1]->BreakBefore);
  TestDocument doc;
  doc.AddSection().Content.AddItem(std::move(p));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  EXPECT_EQ(pager.PageTexts(0), std::vector<std::u32string>{U"f\u00F8r"});
  EXPECT_EQ(pager.PageTexts(1), std::vector<std::u32string>{U"etter"});
}

TEST_F(Pager, SectionWithoutAHeaderDoesNotKeepThePreviousSectionsHeaderSpace) {
  TestDocument doc;
  TTextSequence header;
  header.AddItem(Lines("topp", 8));  // 2400 twips below a distance of 500
  TestSection& first = doc.AddSection();
  first.Header = &header;
  first.HeaderDistance = 500;
  first.Content.AddItem(Lines("a", 1));
  doc.AddSection().Content.AddItem(Lines("b", 1));
  TestPager pager(canvas);
  pager.PrintDocument(doc);
  ASSERT_EQ(pager.pageNumbers.size(), 2u);
  int32_t firstBody = -1;
  for (const auto& op : pager.PageOps(1))
    if (op.kind == Kind::Text && op.text == U"b1") firstBody = op.points[0].y;
  // The top margin, the baseline one line's ascent below it.
  EXPECT_GT(firstBody, 1440);
  EXPECT_LT(firstBody, 1440 + 300);
}

TEST_F(Pager, NewPageStartsInTheFirstColumn) {
  // 50 lines fill the first column (46) and go on in the second.
  auto breakBefore = [] {
    auto p = Lines("ny", 1);
    p->PageBreakBefore = true;
    return p;
  };
  auto breakInside = [] {
    auto p = std::make_unique<TAttributedText>();
    p->LineSpacing = -300;
    p->AppendText("gammel");
    p->AppendPageBreak();
    p->AppendText("ny1");
    return p;
  };
  std::function<std::unique_ptr<TAttributedText>()> makers[] = {breakBefore, breakInside};
  for (auto& make : makers) {
    canvas.ClearOps();
    TestDocument doc;
    TestSection& s = doc.AddSection();
    s.Columns = 2;
    s.Content.AddItem(Lines("l", 50));
    s.Content.AddItem(make());
    TestPager pager(canvas);
    pager.PrintDocument(doc);
    ASSERT_EQ(pager.pageNumbers.size(), 2u);
    auto ops = pager.PageOps(1);
    auto text = std::find_if(ops.begin(), ops.end(), [](const auto& op) { return op.kind == Kind::Text; });
    ASSERT_NE(text, ops.end());
    EXPECT_EQ(text->text, U"ny1");
    EXPECT_EQ(text->points[0].x, 1800);
  }
}
