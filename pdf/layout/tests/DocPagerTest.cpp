#include "pdf/layout/DocPager.h"

#include <gtest/gtest.h>

#include <functional>

#include "pdf/layout/FmtText.h"
#include "pdf/layout/tests/RecordingState.h"
#include "pdf/layout/docposobj.h"

using namespace pagrin;
using namespace pagrin::testing;

namespace {

// A small page: one column of 3000 (30 characters) and 1000 high (five
// lines of 200) from y 1000.
TTextSection& AddSection(TDocument& doc) {
  doc.sections.push_back(std::make_unique<TTextSection>());
  TTextSection& s = *doc.sections.back();
  s.paperWidth = 5000;
  s.paperHeight = 2440;
  s.marginLeft = s.marginRight = 1000;
  s.marginTop = 1000;
  s.marginBottom = 440;
  s.landscape = true;  // wider than high
  return s;
}

// A paragraph of `lines` lines of 30 characters.
TTextParagraph& AddPara(TParagraphText& text, int lines, char letter = 'x') {
  auto p = std::make_unique<TTextParagraph>();
  for (int i = 0; i < lines; ++i) {
    if (i > 0) p->AppendText(" ");
    p->AppendText(std::string(29, letter));
  }
  TTextParagraph& result = *p;
  text.Append(std::move(p));
  return result;
}

// Per page, per column of text: the letters of its lines' paragraphs ("-"
// for a line of no text, such as spacing).
std::string Layout(const TPageset& pages) {
  std::string out;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    out += "|";
    for (const auto& element : pages.Page(i).elements) {
      auto* lines = dynamic_cast<TTextLines*>(element.get());
      if (!lines || lines->zOrder != 10000) continue;
      out += "[";
      for (int32_t k = 0; k < lines->Count(); ++k) {
        auto* line = dynamic_cast<TTextLine*>(lines->Items(k));
        auto* p = line ? dynamic_cast<TTextParagraph*>(line->paragraph) : nullptr;
        const bool text = p && line->endOffset > line->segments[0].start;
        out += text ? p->Text()[line->segments[0].start] : '-';
      }
      out += "]";
    }
  }
  return out + "|";
}

}  // namespace

TEST(Pagination, ColumnsAndPageSizes) {
  TTextSection s;
  s.paperWidth = 11906;
  s.paperHeight = 16838;
  s.columnCount = 2;
  EXPECT_EQ(s.ColumnWidth(0, 11906), 3793);
  EXPECT_EQ(s.ColumnWidth(1, 11906), 3793);
  EXPECT_EQ(s.ColumnLeft(1, 11906), 6313);
  int32_t w, h;
  s.landscape = true;
  s.PageSize(w, h);
  EXPECT_EQ(w, 16838);
  EXPECT_EQ(h, 11906);
  s.columnCount = 7;  // four at the most
  EXPECT_EQ(s.ColumnCount(), 4);
  s.columnCount = 0;
  EXPECT_EQ(s.ColumnCount(), 1);

  TRecordingState state;
  TTextDocument doc;
  TTextSection& two = AddSection(doc);
  two.paperWidth = 8520;  // two columns of 2900 with 720 between
  two.columnCount = 2;
  AddPara(two, 7, 'a');
  TPageset pages;
  doc.Paginate(state, pages);
  EXPECT_EQ(Layout(pages), "|[aaaaa][aa]|");
  auto* second = dynamic_cast<TTextLines*>(pages.Page(0).elements.at(1).get());
  EXPECT_EQ(second->left, 1000 + 2900 + 720);
  EXPECT_EQ(second->GetWidth(), 2900);
}

TEST(Pagination, SectionsPagesAndBreaks) {
  struct Case {
    const char* what;
    std::function<void(TTextDocument&)> build;
    const char* layout;
  } cases[] = {
      {"a section without paragraphs gets one page", [](TTextDocument& d) { AddSection(d); }, "|[]|"},
      {"every section starts on a new page",
       [](TTextDocument& d) {
         AddPara(AddSection(d), 1, 'a');
         AddPara(AddSection(d), 1, 'b');
       },
       "|[a]|[b]|"},
      // A break before a paragraph at the top of a page adds no empty page.
      {"a page break before at the start of the document",
       [](TTextDocument& d) { AddPara(AddSection(d), 1, 'a').pageBreakBefore = true; }, "|[a]|"},
      {"a page break before at the start of a section",
       [](TTextDocument& d) {
         AddPara(AddSection(d), 1, 'a');
         AddPara(AddSection(d), 1, 'b').pageBreakBefore = true;
       },
       "|[a]|[b]|"},
      {"a page break before right after a page break",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 1, 'a').AppendPageBreak();
         AddPara(s, 1, 'b').pageBreakBefore = true;
       },
       "|[a]|[b]|"},
      {"a page break before in the middle of a page",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 1, 'a');
         AddPara(s, 1, 'b').pageBreakBefore = true;
       },
       "|[a]|[b]|"},
      {"a continuous section goes on on the page",
       [](TTextDocument& d) {
         AddPara(AddSection(d), 2, 'a');
         TTextSection& s = AddSection(d);
         s.continuous = true;
         AddPara(s, 2, 'b');
         AddPara(s, 2, 'c');
       },
       "|[aa][bbc]|[c]|"},
      {"a continuous section of another page size starts a page",
       [](TTextDocument& d) {
         AddPara(AddSection(d), 1, 'a');
         TTextSection& s = AddSection(d);
         s.continuous = true;
         s.paperHeight = 2640;
         AddPara(s, 1, 'b');
       },
       "|[a]|[b]|"},
      {"a continuous section then a page break before",
       [](TTextDocument& d) {
         AddPara(AddSection(d), 1, 'a');
         TTextSection& s = AddSection(d);
         s.continuous = true;
         AddPara(s, 1, 'b').pageBreakBefore = true;
       },
       "|[a][]|[b]|"},
      {"lines flow on to the next page",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 3, 'a');
         AddPara(s, 3, 'b');
       },
       "|[aaabb]|[b]|"},
      {"a kept paragraph moves whole",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 3, 'a');
         AddPara(s, 3, 'b').keep = true;
       },
       "|[aaa]|[bbb]|"},
      {"a kept paragraph longer than a column is broken the second time",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 3, 'a');
         AddPara(s, 7, 'b').keep = true;
       },
       "|[aaa]|[bbbbb]|[bb]|"},
      {"a chain kept with the next moves with the paragraph",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 2, 'a');
         AddPara(s, 1, 'h').keepNext = true;
         AddPara(s, 1, 'i').keepNext = true;
         AddPara(s, 2, 'b').keep = true;
       },
       "|[aa]|[hibb]|"},
      {"a line taller than the page goes on a page of its own and never loops",
       [](TTextDocument& d) { AddPara(AddSection(d), 2, 'a').lineSpacing = -1500; }, "|[]|[a]|[a]|"},
      // Kept with the next, the tall line and the paragraph after it once
      // failed by turns, a page each, without end.
      {"a paragraph kept with the next whose line is taller than the page",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         TTextParagraph& tall = AddPara(s, 1, 'a');
         tall.keepNext = true;
         tall.spaceBefore = 200;
         tall.lineSpacing = -1500;
         AddPara(s, 1, 'b');
       },
       "|[-]|[a]|[b]|"},
      {"a chain kept with the next that fills a page is broken there",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 1, 'a');
         AddPara(s, 4, 'h').keepNext = true;
         AddPara(s, 2, 'b').keepNext = true;
         AddPara(s, 1, 'c');
       },
       "|[a]|[hhhhb]|[bc]|"},
      {"a page break in the text",
       [](TTextDocument& d) {
         TTextSection& s = AddSection(d);
         AddPara(s, 1, 'a').AppendPageBreak();
         AddPara(s, 1, 'b');
       },
       "|[a]|[b]|"},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    TTextDocument doc;
    c.build(doc);
    TPageset pages;
    doc.Paginate(state, pages);
    EXPECT_EQ(Layout(pages), c.layout) << c.what;
  }
}

// Columns above a continuous section break end level, the first the
// longer, and the section after them starts below the longest; the column
// a line moves to starts with the attributes in force there.
TEST(Pagination, ColumnsBeforeAContinuousBreakAreBalanced) {
  auto build = [](TTextDocument& d, int aLines, int bLines, bool continuous, int16_t space = 0) {
    TTextSection& s = AddSection(d);
    s.paperWidth = 8520;  // two columns of 2900 with 720 between
    s.columnCount = 2;
    // Bold from the end of the first paragraph on.
    AddPara(s, aLines, 'a').SetStyleBit(0, true);
    AddPara(s, bLines, 'b').spaceBefore = space;
    TTextSection& next = AddSection(d);
    next.paperWidth = 8520;
    next.continuous = continuous;
    AddPara(next, 1, 'c');
  };
  struct Case {
    int a, b;
    bool continuous;
    const char* layout;
    int16_t space = 0;
  } cases[] = {
      {3, 2, true, "|[aaa][bb][c]|"},  {1, 1, true, "|[a][b][c]|"}, {2, 2, true, "|[aa][bb][c]|"},
      {3, 2, false, "|[aaabb]|[c]|"},  // a section on a page of its own is not balanced
      {5, 3, true, "|[aaaa][abbb][c]|"},
      {5, 5, true, "|[aaaaa][bbbbb]|[c]|"},  // no room below: the next section goes to a new page
      {3, 2, true, "|[aaa][bb][c]|", 200},  // no column starts with the space between paragraphs
      {2, 2, true, "|[aa][bb][c]|", 200},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    TTextDocument doc;
    build(doc, c.a, c.b, c.continuous, c.space);
    TPageset pages;
    doc.Paginate(state, pages);
    EXPECT_EQ(Layout(pages), c.layout) << c.a << " " << c.b << " " << c.continuous << " " << c.space;
  }
  TRecordingState state;
  TTextDocument doc;
  build(doc, 3, 2, true);
  TPageset pages;
  doc.Paginate(state, pages);
  ASSERT_EQ(pages.Count(), 1);
  auto& elements = pages.Page(0).elements;
  ASSERT_EQ(elements.size(), 3u);
  auto* second = dynamic_cast<TTextLines*>(elements[1].get());
  auto* below = dynamic_cast<TTextLines*>(elements[2].get());
  ASSERT_TRUE(second && below);
  EXPECT_EQ(second->left, 1000 + 2900 + 720);
  EXPECT_EQ(second->top, 1000);
  EXPECT_NE(second->textState.fontStyle & 1u, 0u) << "the bold of the first paragraph goes on";
  EXPECT_EQ(second->Items(1)->y, 200);
  EXPECT_EQ(below->top, 1000 + 3 * 200);
}

// A header or footer stays whole as long as one line of the body fits
// between them (on the small page: header from 720, body bottom 2000 or
// the footer's top); the header is cut for the bottom margin, the footer
// for what the header leaves.
TEST(Pagination, HeadersAndFootersStayWholeWhileABodyLineFits) {
  struct Case {
    int headerLines, footerLines;
    int32_t keptHeader, keptFooter;
  } cases[] = {
      {5, 0, 5, 0},  // 720 + 1000 + one line of 200 + 440
      {8, 0, 5, 0}, {2, 2, 2, 2}, {2, 8, 2, 2}, {8, 3, 5, 0}, {0, 4, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.headerLines) + " " + std::to_string(c.footerLines));
    TRecordingState state;
    TTextDocument doc;
    TTextSection& s = AddSection(doc);
    if (c.headerLines) {
      s.header = std::make_shared<TParagraphText>();
      for (int i = 0; i < c.headerLines; ++i) AddPara(*s.header, 1, 'h');
    }
    if (c.footerLines) {
      s.footer = std::make_shared<TParagraphText>();
      for (int i = 0; i < c.footerLines; ++i) AddPara(*s.footer, 1, 'f');
    }
    AddPara(s, 2, 'a');
    TPageset pages;
    doc.Paginate(state, pages);
    ASSERT_GE(pages.Count(), 1);
    TPageDesc& page = pages.Page(0);
    EXPECT_EQ(page.header ? page.header->GetLines()->Count() : 0, c.keptHeader);
    EXPECT_EQ(page.footer ? page.footer->GetLines()->Count() : 0, c.keptFooter);
    EXPECT_EQ(Layout(pages).substr(0, 3), "|[a") << "a line of the body on the first page";
  }
}

// A header whose picture does not leave the body a line is not dropped: the
// picture is made smaller to the room left, its proportions kept.
TEST(Pagination, APictureInAHeaderIsScaledToTheRoomLeft) {
  struct TLogo : TXGraphic {
    int32_t width = 4000, height = 3000;
    void Draw(TGraphicsState&, const TRect&) override {}
    void DoDraw(TGraphicsState&, const TRect&) override {}
    bool IsEmpty() override { return false; }
    int32_t GetHeight() override { return height; }
    int32_t GetWidth() override { return width; }
    void SetHeight(int32_t value) override { height = value; }
    void SetWidth(int32_t value) override { width = value; }
  };
  TRecordingState state;
  TTextDocument doc;
  TTextSection& s = AddSection(doc);
  s.header = std::make_shared<TParagraphText>();
  auto logo = std::make_unique<TLogo>();
  TLogo* picture = logo.get();
  auto p = std::make_unique<TTextParagraph>();
  p->AddGraphic(std::move(logo));
  s.header->Append(std::move(p));
  AddPara(*s.header, 1, 'h');
  AddPara(s, 1, 'a');
  TPageset pages;
  doc.Paginate(state, pages);
  ASSERT_EQ(pages.Count(), 1);
  TTextLines& header = *pages.Page(0).header->GetLines();
  ASSERT_GE(header.Count(), 1);
  EXPECT_EQ(GraphicsOfLine(*header.Items(0)).size(), 1u) << "the picture stays";
  EXPECT_EQ(picture->height, 1080);  // 2440 - 440 - 200 - 720
  EXPECT_EQ(picture->width, 1440);
  EXPECT_LE(header.GetHeight() + 720 + 200, 2440 - 440);
  EXPECT_EQ(Layout(pages), "|[a]|");
}

TEST(Pagination, HeadersFootersAndPageNumbers) {
  TRecordingState state;
  TTextDocument doc;
  auto header = std::make_shared<TParagraphText>();
  AddPara(*header, 1, 'h').lineSpacing = -500;
  auto footer = std::make_shared<TParagraphText>();
  {
    auto p = std::make_unique<TTextParagraph>();
    p->AppendText("Side ");
    p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageNumber));
    p->AppendText(" av ");
    p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageCount));
    footer->Append(std::move(p));
  }
  TTextSection& first = AddSection(doc);
  first.paperHeight = 4000;
  first.headerRight = header;  // only a right-page header: it shows on every page
  first.footer = footer;
  AddPara(first, 12, 'a');
  TTextSection& second = AddSection(doc);
  second.paperHeight = 4000;
  second.header = header;
  second.footer = footer;
  second.restartPageNumbers = true;
  AddPara(second, 1, 'b');
  TPageset pages;
  doc.Paginate(state, pages);
  ASSERT_EQ(pages.Count(), 3);
  std::vector<std::string> numbers;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    TPageDesc& page = pages.Page(i);
    ASSERT_TRUE(page.header && page.footer) << i;
    EXPECT_EQ(page.header->GetLines()->top, 720);
    auto* body = dynamic_cast<TTextLines*>(page.elements.at(0).get());
    EXPECT_EQ(body->top, 1220) << "the body starts below the header of 500 at 720";
    auto* line = static_cast<TTextLine*>(page.footer->GetLines()->Items(0));
    numbers.push_back(std::to_string(line->segments[1].number) + "/" + std::to_string(line->segments[2].number));
    // The footer stands above the bottom edge by its height and 720.
    EXPECT_EQ(page.footer->GetLines()->top, 4000 - 200 - 720);
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1/3", "2/3", "1/3"}));
  // Body lines between 1220 and 4000 - 920: 9 lines on the first page.
  EXPECT_EQ(Layout(pages), "|[aaaaaaaaa]|[aaa]|[b]|");
}

TEST(Pagination, TextFlowsAroundPositionedObjects) {
  struct Case {
    TWrapMode mode;
    TWrapSide side;
    int32_t x;
    int32_t firstLineX;      // of the line beside the object, from the column's left
    int32_t firstLineWidth;  // available
  } cases[] = {
      {TWrapMode::Around, TWrapSide::Wider, 1200, 1200 + 500 + 180 - 1000, 4000 - 1880},
      {TWrapMode::Around, TWrapSide::LeftOnly, 3000, 0, 3000 - 180 - 1000},
      {TWrapMode::Around, TWrapSide::RightOnly, 1200, 880, 4000 - 1880},
      {TWrapMode::TopBottom, TWrapSide::Wider, 3000, 0, 0},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    TTextDocument doc;
    TTextSection& s = AddSection(doc);
    s.paperHeight = 6000;
    s.landscape = false;
    TTextParagraph& p = AddPara(s, 3, 'a');
    auto shape = std::make_unique<TDrawingObject>();
    shape->shapeKind = 4;
    shape->positioning = TPositioning{2, 2, 0, 0, c.x, 1000, 500, 600};  // on the page
    shape->wrapMode = c.mode;
    shape->wrapSide = c.side;
    TParagraphObject object;
    object.positioned = std::move(shape);
    p.AddObject(std::move(object));
    TPageset pages;
    doc.Paginate(state, pages);
    TPageDesc& page = pages.Page(0);
    TTextLines* body = nullptr;
    for (const auto& e : page.elements)
      if (e->zOrder == 10000) body = dynamic_cast<TTextLines*>(e.get());
    ASSERT_TRUE(body);
    auto* line = static_cast<TTextLine*>(body->Items(0));
    EXPECT_EQ(line->GetX(), c.firstLineX) << c.x;
    EXPECT_EQ(line->availableWidth, c.firstLineWidth) << c.x;
    if (c.mode == TWrapMode::TopBottom) {
      // An empty line steps down past the object; the text goes on right
      // below it.
      EXPECT_EQ(body->top + line->height, 1601);
      int32_t y = 0;
      for (int32_t k = 0; k < body->Count(); ++k)
        if (static_cast<TTextLine*>(body->Items(k))->endOffset > 0) {
          y = body->Items(k)->y;
          break;
        }
      EXPECT_EQ(body->top + y, 1601);
    }
  }
}

// An object on a line or a character of its paragraph (LibreOffice's
// frames anchored to a paragraph) stands where the paragraph begins, as one
// on the paragraph and its column does; not on the page's corner.
TEST(Pagination, ObjectsOnALineOrACharacterStandAtTheirParagraph) {
  const struct Case {
    uint8_t vertRef, horzRef;
    int32_t left, top;
  } cases[] = {
      {0, 0, 1000 + 100, 1000 + 400 + 50},
      {3, 3, 1000 + 100, 1000 + 400 + 50},
      {3, 0, 1000 + 100, 1000 + 400 + 50},
      {2, 2, 100, 50},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    TTextDocument doc;
    TTextSection& s = AddSection(doc);
    AddPara(s, 2, 'a');
    TTextParagraph& p = AddPara(s, 1, 'b');
    auto shape = std::make_unique<TDrawingObject>();
    shape->shapeKind = 4;
    shape->positioning = TPositioning{c.vertRef, c.horzRef, 0, 0, 100, 50, 500, 300};
    TParagraphObject object;
    object.positioned = std::move(shape);
    p.AddObject(std::move(object));
    TPageset pages;
    doc.Paginate(state, pages);
    const TPageGraphic* placed = nullptr;
    for (const auto& e : pages.Page(0).elements)
      if (e->ownerParagraph == &p) placed = e.get();
    ASSERT_TRUE(placed) << int{c.vertRef} << "/" << int{c.horzRef};
    EXPECT_EQ(placed->left, c.left) << int{c.vertRef} << "/" << int{c.horzRef};
    EXPECT_EQ(placed->top, c.top) << int{c.vertRef} << "/" << int{c.horzRef};
  }
}

TEST(Pagination, FramesStandWhereTheySay) {
  TRecordingState state;
  TTextDocument doc;
  TTextSection& s = AddSection(doc);
  s.paperHeight = 6000;
  s.landscape = false;
  AddPara(s, 1, 'a');
  auto framedParagraph = std::make_unique<TTextParagraph>();
  framedParagraph->AppendText("ffff ffff ffff ffff");
  TTextParagraph& framed = *framedParagraph;
  s.Append(std::move(framedParagraph));
  framed.frame.pos = TPositioning{2, 2, 0, 0, 3000, 3000, 1500, 1000};
  AddPara(s, 1, 'b');
  TPageset pages;
  doc.Paginate(state, pages);
  TPageDesc& page = pages.Page(0);
  TTextLines* frame = nullptr;
  for (const auto& e : page.elements)
    if (e->zOrder == 2000) frame = dynamic_cast<TTextLines*>(e.get());
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->left, 3000);
  EXPECT_EQ(frame->top, 3000);
  EXPECT_EQ(frame->GetWidth(), 1500);
  // Two lines of at most 15 characters, then a filler up to the frame's height.
  EXPECT_EQ(frame->Count(), 3);
  EXPECT_EQ(frame->GetHeight(), 1000);
  EXPECT_EQ(Layout(pages), "|[ab]|");
  page.SortElements();
  EXPECT_EQ(page.elements.front()->zOrder, 2000);
}

TEST(Pagination, AFrameBesideAnEndlessObjectStillTakesItsText) {
  TRecordingState state;
  TTextDocument doc;
  TTextSection& s = AddSection(doc);
  TTextParagraph& framed = AddPara(s, 1, 'f');
  framed.frame.pos = TPositioning{2, 2, 0, 0, 1000, 1000, 3000, 0};
  auto shape = std::make_unique<TDrawingObject>();
  shape->shapeKind = 4;
  shape->positioning = TPositioning{2, 2, 0, 0, 0, 0, 5000, 2000000000};
  shape->wrapMode = TWrapMode::TopBottom;
  TParagraphObject object;
  object.positioned = std::move(shape);
  framed.AddObject(std::move(object));
  TPageset pages;
  doc.Paginate(state, pages);
  TTextLines* frame = nullptr;
  for (const auto& e : pages.Page(0).elements)
    if (e->zOrder == 2000) frame = dynamic_cast<TTextLines*>(e.get());
  ASSERT_TRUE(frame);
  ASSERT_GT(frame->Count(), 0);
  auto* last = static_cast<TTextLine*>(frame->Items(frame->Count() - 1));
  EXPECT_GT(last->endOffset, 0);  // the text is there, after the empty lines
  EXPECT_EQ(frame->Count(), 5001);
}
