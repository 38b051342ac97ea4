#include "pdf/layout/FmtText.h"

#include <gtest/gtest.h>

#include "pdf/layout/DocTables.h"
#include "pdf/layout/tests/RecordingState.h"

using namespace pagrin;
using namespace pagrin::testing;

namespace {

// On the recording state at size 200 a character is 100 wide and a line of
// text 200 high (ascent 160, descent 40).
std::unique_ptr<TTextParagraph> Para(const std::string& text) {
  auto p = std::make_unique<TTextParagraph>();
  p->AppendText(text);
  return p;
}

struct Cut {
  std::vector<std::unique_ptr<TTextLine>> lines;
  std::vector<int> codes;
  TTextLine& operator[](size_t i) { return *lines.at(i); }
};

Cut CutLines(TTextParagraph& p, TGraphicsState& state, int32_t width) {
  Cut cut;
  TTextFormatState fs(p, state);
  for (int guard = 0; guard < 100; ++guard) {
    TTextState ts;
    std::unique_ptr<TTextElement> line;
    const int code = fs.NextLine(width, ts, line);
    if (!line) break;
    cut.lines.emplace_back(static_cast<TTextLine*>(line.release()));
    cut.codes.push_back(code);
  }
  return cut;
}

// A column of fixed height that starts a new column (kept in a list) when told.
class TTestColumn : public IFormatColumn {
 public:
  TTestColumn(int32_t width, int32_t height) : width_(width), height_(height) { NewColumn(TTextState()); }
  std::vector<std::unique_ptr<TTextLines>> columns;
  std::vector<int32_t> used;

  void AddLine(std::unique_ptr<TTextElement> line, int32_t y) override {
    line->y += y;
    used.back() += line->GetHeight();
    columns.back()->Add(std::move(line));
  }
  void NewColumn(const TTextState& state) override {
    columns.push_back(std::make_unique<TTextLines>(state));
    used.push_back(0);
  }
  void GetRect(int32_t, TRect& rect) override { rect = TRect{0, used.back(), width_, height_}; }
  int32_t GetWidth() override { return width_; }
  std::unique_ptr<TTextElement> RemoveLast() override {
    auto line = columns.back()->RemoveLast();
    if (line) used.back() -= line->GetHeight();
    return line;
  }
  TTextElement* LastLine() override {
    TTextLines& lines = *columns.back();
    return lines.Count() ? lines.Items(lines.Count() - 1) : nullptr;
  }
  // Per column: the paragraph number of each line (spacing lines as "s").
  std::string Layout(const std::vector<TParagraph*>& paragraphs) const {
    std::string out;
    for (const auto& column : columns) {
      out += "[";
      for (int32_t i = 0; i < column->Count(); ++i) {
        TTextElement* line = column->Items(i);
        auto* text = dynamic_cast<TTextLine*>(line);
        const bool spacing = text && text->segments[0].end == 0 && !(line->flags & TTextElement::FirstLine);
        for (size_t k = 0; k < paragraphs.size(); ++k)
          if (paragraphs[k] == line->paragraph) out += spacing ? "s" : std::to_string(k + 1);
      }
      out += "]";
    }
    return out;
  }

 private:
  int32_t width_, height_;
};

}  // namespace

TEST(LineBreaking, AnEmptyParagraphIsOneLineOfTheFontsHeight) {
  TRecordingState state;
  auto p = Para("");
  Cut cut = CutLines(*p, state, 5000);
  ASSERT_EQ(cut.lines.size(), 1u);
  EXPECT_EQ(cut.codes[0], TFormatState::LastLine);
  EXPECT_EQ(cut[0].height, 200);
  EXPECT_EQ(cut[0].textWidth, 0);
  EXPECT_EQ(cut[0].flags & 12, 12);
}

// "A\line\line\line B" as other programs write empty lines within a
// paragraph: each line of nothing but its break is as high as the font.
TEST(LineBreaking, ALineOfNothingButABreakIsAsHighAsTheFont) {
  TRecordingState state;
  for (const char* text : {"A\n\n\n B", "\n\nA"}) {
    auto p = std::make_unique<TTextParagraph>();
    for (const char* c = text; *c; ++c) {
      if (*c == '\n') p->AppendLineBreak();
      else p->AppendText(c, 1);
    }
    TTextLines lines(TTextState{0, 200, 0, 0, 0xFFFFFF, 0, 0});
    TSimpleFormatColumn column(lines, 5000);
    TParagraphText chain;
    chain.Append(std::move(p));
    chain.FormatAll(state, column);
    const int32_t count = text[0] == 'A' ? 4 : 3;
    ASSERT_EQ(lines.Count(), count) << text;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_EQ(lines.Items(i)->GetHeight(), 200) << text << ", line " << i;
      EXPECT_EQ(lines.Items(i)->y, 200 * i) << text << ", line " << i;
    }
  }
}

// A picture wider than the line at the start of its paragraph, as Penvik's
// letters hold their chart: one line as high as the picture, not an empty
// line of its height before a second one that holds it.
TEST(LineBreaking, APictureWiderThanTheLineIsOneLine) {
  struct TBox : TXGraphic {
    void Draw(TGraphicsState&, const TRect&) override {}
    void DoDraw(TGraphicsState&, const TRect&) override {}
    bool IsEmpty() override { return false; }
    int32_t GetHeight() override { return 6000; }
    int32_t GetWidth() override { return 9300; }
    void SetHeight(int32_t) override {}
    void SetWidth(int32_t) override {}
  };
  TRecordingState state;
  for (const char* after : {"", " under"}) {
    auto p = std::make_unique<TTextParagraph>();
    p->SetFontSize(200);
    p->AddGraphic(std::make_unique<TBox>());
    p->AppendText(after);
    Cut cut = CutLines(*p, state, 9072);
    ASSERT_EQ(cut.lines.size(), *after ? 2u : 1u) << after;
    // The picture stands on the baseline, inside its line; a blank after it
    // adds the font's descent below.
    EXPECT_EQ(cut[0].height - cut[0].maxDescent, 6000) << after;
    EXPECT_EQ(cut[0].maxDescent, *after ? 40 : 0) << after;
    EXPECT_GE(cut[0].textWidth, 9300);
  }
}

TEST(LineBreaking, WordsAndHyphens) {
  struct Case {
    const char* text;
    int32_t width;
    std::vector<std::string> lines;  // the drawable text of each line
    std::vector<int32_t> widths;
  } cases[] = {
      {"aaa bbb", 500, {"aaa", "bbb"}, {300, 300}},
      {"aaa bbb", 700, {"aaa bbb"}, {700}},
      {"aaa   bbb ccc", 800, {"aaa", "bbb ccc"}, {300, 700}},
      {"a foo-bar b", 700, {"a foo-", "bar b"}, {600, 500}},
      // The part before the hyphen goes with the rest where it does not
      // fit; a line breaks after the last hyphen whose part fits.
      {"a foo-bar", 500, {"a", "foo-", "bar"}, {100, 400, 300}},
      {"aa bbb-cc-dd", 800, {"aa bbb-", "cc-dd"}, {700, 500}},
      {"aa bbb-cc-dd", 1000, {"aa bbb-cc-", "dd"}, {1000, 200}},
      {"a bbb-cc-dd e", 500, {"a", "bbb-", "cc-dd", "e"}, {100, 400, 500, 100}},
      // A word wider than the line breaks where the line ends.
      {"averyverylongword x", 500, {"avery", "veryl", "ongwo", "rd x"}, {500, 500, 500, 400}},
      {"aaa averyverylongword x", 500, {"aaa", "avery", "veryl", "ongwo", "rd x"}, {300, 500, 500, 500, 400}},
      {"abcdefg", 250, {"ab", "cd", "ef", "g"}, {200, 200, 200, 100}},
      {"abc\ndefghij", 300, {"abc", "def", "ghi", "j"}, {300, 300, 300, 100}},
      {"abc", 50, {"abc"}, {300}},  // not one character fits: the word stays whole
      {"aaa bbb\nccc", 500, {"aaa", "bbb", "ccc"}, {300, 300, 300}},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    auto p = std::make_unique<TTextParagraph>();
    const std::string text = c.text;
    const size_t br = text.find('\n');
    p->AppendText(text.substr(0, br));
    if (br != std::string::npos) {
      p->AppendLineBreak();
      p->AppendText(text.substr(br + 1));
    }
    Cut cut = CutLines(*p, state, c.width);
    std::vector<std::string> texts;
    std::vector<int32_t> widths;
    for (auto& line : cut.lines) {
      std::string drawn;
      for (const char* ch = p->Text() + line->segments[0].start; ch < p->Text() + line->endOffset; ++ch)
        if (static_cast<unsigned char>(*ch) >= ' ') drawn += *ch;
      texts.push_back(drawn);
      widths.push_back(line->textWidth);
    }
    EXPECT_EQ(texts, c.lines) << c.text;
    EXPECT_EQ(widths, c.widths) << c.text;
    EXPECT_EQ(cut.codes.back(), TFormatState::LastLine) << c.text;
  }
}

// A broken word goes on with the attributes in force where it breaks, and
// the first line's indent narrows its room.
TEST(LineBreaking, AWordBrokenAtTheLinesEdgeKeepsItsAttributes) {
  TRecordingState state;
  auto p = std::make_unique<TTextParagraph>();
  p->firstIndent = 200;
  p->SetFontSize(200);
  p->AppendText("abc");
  p->SetFontSize(400);
  p->AppendText("defgh");
  Cut cut = CutLines(*p, state, 700);
  ASSERT_EQ(cut.lines.size(), 3u);
  EXPECT_EQ(cut[0].segments[0].x, 200);
  EXPECT_EQ(cut[0].textWidth, 700);  // "abc" and "d" at twice the size
  TTextFormatState fs(*p, state);
  TTextState start;
  std::unique_ptr<TTextElement> line;
  fs.NextLine(700, start, line);
  fs.NextLine(700, start, line);
  EXPECT_EQ(start.fontSize, 400) << "the second line starts in the larger size";
  EXPECT_EQ(cut[1].textWidth, 600);  // "efg"
  EXPECT_EQ(cut[2].textWidth, 200);
}

TEST(LineBreaking, TrailingBlanksLeaveWidthAndBlankCount) {
  TRecordingState state;
  auto p = Para("aa bb cc dd");
  Cut cut = CutLines(*p, state, 900);
  ASSERT_EQ(cut.lines.size(), 2u);
  EXPECT_EQ(cut[0].textWidth, 800);
  EXPECT_EQ(cut[0].blankCount, 2);
  EXPECT_EQ(cut[0].endOffset, 8);
  EXPECT_EQ(cut[1].segments[0].start, 9);
  EXPECT_EQ(cut[1].blankCount, 0);
}

// A multiple (\slmult1) is in 240ths of the font's single line: 276 is
// 1,15 lines, as LibreOffice writes every paragraph, and \sl20000 is no
// number that wraps.
TEST(LineBreaking, LineSpacing) {
  struct Case {
    int16_t spacing;
    int32_t size;
    int16_t height;
    bool multiple = false;
  } cases[] = {{-300, 200, 300},       {-300, 600, 300},       {300, 200, 300},       {300, 600, 600},
               {0, 600, 600},          {276, 200, 230, true},  {276, 600, 690, true}, {480, 200, 400, true},
               {240, 600, 600, true},  {20000, 200, 16666, true}, {0, 200, 200, true}};
  for (const Case& c : cases) {
    TRecordingState state;
    auto p = std::make_unique<TTextParagraph>();
    p->lineSpacing = c.spacing;
    p->lineSpacingMultiple = c.multiple;
    p->SetFontSize(c.size);
    p->AppendText("aa bb");
    Cut cut = CutLines(*p, state, 10000);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_EQ(cut[0].height, c.height) << c.spacing << " " << c.size << (c.multiple ? " multiple" : "");
  }
}

TEST(LineBreaking, IndentsAlignmentAndRightTabs) {
  TRecordingState state;
  {  // first-line indent on the first line only; right alignment
    auto p = Para("aa bb cc");
    p->leftIndent = 100;
    p->firstIndent = 200;
    Cut cut = CutLines(*p, state, 600);
    ASSERT_EQ(cut.lines.size(), 2u);
    EXPECT_EQ(cut[0].segments[0].x, 300);
    EXPECT_EQ(cut[1].segments[0].x, 100);
    p->alignment = alRight;
    Cut right = CutLines(*p, state, 600);
    EXPECT_EQ(right[0].segments[0].x, 300 + 600 - 500);
    p->alignment = alCentred;
    Cut centred = CutLines(*p, state, 600);
    EXPECT_EQ(centred[0].segments[0].x, 300 + (600 - 500) / 2);
    EXPECT_EQ(centred[1].segments[0].x, 100);
  }
  {  // a right tab: the text grows leftwards from the stop
    auto p = std::make_unique<TTextParagraph>();
    p->tabs->AddTab(1500, tkRight);
    p->AppendTab();
    p->AppendText("abcdefghij");
    Cut cut = CutLines(*p, state, 1200);
    ASSERT_EQ(cut.lines.size(), 1u);
    ASSERT_EQ(cut[0].segments.size(), 2u);
    EXPECT_EQ(cut[0].segments[1].x, 500);
    EXPECT_EQ(cut[0].textWidth, 1500);
  }
  {  // ... until it reaches the left limit: then the line breaks (and the
     // word, wider than a line, at the line's width)
    auto p = std::make_unique<TTextParagraph>();
    p->tabs->AddTab(1500, tkRight);
    p->AppendTab();
    p->AppendText("abcdefghijklmnopqrst");
    Cut cut = CutLines(*p, state, 1200);
    ASSERT_EQ(cut.lines.size(), 3u);
    EXPECT_EQ(cut[1].segments[0].start, 1);
  }
}

TEST(LineBreaking, TabStops) {
  struct Case {
    std::vector<std::pair<int32_t, uint8_t>> stops;
    int32_t defaultTab;
    int32_t x;
    uint32_t next;
  } cases[] = {
      {{}, 720, 0, 720},
      {{}, 720, 720, 1440},
      {{}, 720, 1000, 1440},
      {{}, 0, 100, 1500},
      {{{2000, tkRight}, {1000, tkCentred}}, 720, 500, 2000 | 1u << 16},
      {{{2000, tkRight}, {1000, tkCentred}}, 720, 2000, 2160},
  };
  for (const Case& c : cases) {
    TTabs tabs(c.defaultTab);
    for (auto [position, kind] : c.stops) tabs.AddTab(position, kind);
    EXPECT_EQ(tabs.NextTabStop(c.x), c.next) << c.x;
  }
  TTabs many;
  for (int i = 1; i <= 40; ++i) many.AddTab(i * 100, tkLeft);
  EXPECT_EQ(many.Count(), 33);
  auto shared = std::make_shared<TTabs>();
  ITabulatorarPtr second = shared;
  EXPECT_EQ(shared->GetRefCount(), 2);
  EXPECT_EQ(many.NextTabStop(3300), 3600u);  // the 34th stop was dropped: a default stop
}

TEST(LineBreaking, UndoLineAndPageBreak) {
  TRecordingState state;
  auto p = Para("aaa bbb ccc");
  p->AppendPageBreak();
  TTextFormatState fs(*p, state);
  TTextState ts;
  std::unique_ptr<TTextElement> line;
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::MoreLines);
  fs.UndoLine(std::move(line));
  fs.UndoLine(std::make_unique<TTextLine>());  // nothing to give back: nothing happens
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::MoreLines);
  EXPECT_EQ(static_cast<TTextLine*>(line.get())->segments[0].start, 0);
  EXPECT_NE(line->flags & TTextElement::FirstLine, 0);
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::MoreLines);
  EXPECT_EQ(static_cast<TTextLine*>(line.get())->segments[0].start, 4);
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::PageBreak);
  EXPECT_EQ(static_cast<TTextLine*>(line.get())->segments[0].start, 8);
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::LastLine);  // the empty rest after the break
  EXPECT_EQ(fs.NextLine(500, ts, line), TFormatState::LastLine);
  EXPECT_EQ(line, nullptr);
}

TEST(LineBreaking, HiddenTextTakesNoRoomAndIsNotDrawn) {
  TRecordingState state;
  auto p = Para("aa ");
  p->SetStyleBit(7, true);
  p->AppendText("hidden");
  p->SetStyleBit(7, false);
  p->AppendText("bb");
  Cut cut = CutLines(*p, state, 10000);
  EXPECT_EQ(cut[0].textWidth, 500);
  state.SetFontStyle(0);
  cut[0].Draw(state, TPoint{0, 0});
  EXPECT_EQ(state.Calls(), "At 0,160\nText 'aa '\nText 'bb'\n");
}

TEST(LineDrawing, JustifiedLinesSpreadTheirExtraWidthOverTheBlanks) {
  TRecordingState state;
  auto p = Para("aa bb cc dd");
  p->alignment = alJustified;
  Cut cut = CutLines(*p, state, 900);
  for (auto& line : cut.lines) line->Draw(state, TPoint{1000, 2000});
  EXPECT_EQ(state.Calls(),
            "At 1000,2160\nText 'aa bb cc' justify 100/2\n"
            "At 1000,2160\nText 'dd'\n");
}

// A symbol in a justified line (LibreOffice writes "\u8804?" for a character
// beyond code page 1252) stands after the justified text before it, not
// over it.
TEST(LineDrawing, SymbolsOfAJustifiedLineMoveWithItsText) {
  TRecordingState state;
  auto p = Para("aa bb ");
  p->AddGraphic(std::make_unique<TUniCodeSymbolGraphic>(u'\u2264', "?"));
  p->AppendText("cc dd");
  p->alignment = alJustified;
  Cut cut = CutLines(*p, state, 1000);
  ASSERT_EQ(cut.lines.size(), 2u);
  cut[0].Draw(state, TPoint{1000, 2000});
  EXPECT_EQ(state.Calls(),
            "At 1000,2160\nText 'aa bb ' justify 100/2\nAt 1700,2160\nAt 1700,2160\nText '?' justify 100/2\n"
            "Text 'cc' justify 100/2\n");
}

TEST(LineDrawing, OptionalHyphenOnlyAtTheEndOfALine) {
  for (int32_t width : {400, 5000}) {
    TRecordingState state;
    auto p = Para("aaa");
    p->AppendOptionalHyphen();
    p->AppendText("bbb");
    Cut cut = CutLines(*p, state, width);
    cut[0].Draw(state, TPoint{0, 0});
    EXPECT_EQ(state.Calls(), width == 400 ? "At 0,160\nText 'aaa'\nText '-'\n" : "At 0,160\nText 'aaa'\nText 'bbb'\n");
  }
}

TEST(LineDrawing, ShadingAndBordersOfABorderGroup) {
  TRecordingState state;
  TParagraphText text;
  auto border = std::make_shared<TBorderDef>(0x0000FF);
  for (int side = 0; side < 4; ++side) {
    border->GetElement(side).width = 20;
    border->GetElement(side).spacing = 40;
  }
  for (const char* words : {"aa", "bb"}) {
    auto p = Para(words);
    p->borders = border;
    p->shading = 0x00FF00;
    text.Append(std::move(p));
  }
  TTextLines lines(TTextState{});
  TSimpleFormatColumn column(lines, 1000);
  text.FormatAll(state, column);
  ASSERT_EQ(lines.Count(), 2);
  auto* first = static_cast<TTextLine*>(lines.Items(0));
  auto* second = static_cast<TTextLine*>(lines.Items(1));
  EXPECT_EQ(first->flags, TTextElement::FirstLine | TTextElement::LastLine | TTextElement::TopBorder |
                              TTextElement::LeftBorder | TTextElement::RightBorder);
  EXPECT_EQ(second->flags, TTextElement::FirstLine | TTextElement::LastLine | TTextElement::BottomBorder |
                               TTextElement::LeftBorder | TTextElement::RightBorder);
  EXPECT_EQ(first->GetHeight(), 260);
  EXPECT_EQ(second->y, 260);
  state.calls.clear();
  first->Draw(state, TPoint{0, 0});
  EXPECT_EQ(state.Calls(),
            "Fill -40,0-1040,260 65280\n"
            "Fill -60,0--40,260 255\n"
            "Fill 1040,0-1060,260 255\n"
            "Fill -40,0-1040,20 255\n"
            "At 0,220\nText 'aa'\n");
}

TEST(ParagraphFlow, OneSpacingLineBetweenParagraphs) {
  TRecordingState state;
  TParagraphText text;
  auto a = Para("aa");
  a->spaceAfter = 240;
  auto b = Para("bb");
  b->spaceBefore = 120;
  text.Append(std::move(a));
  text.Append(std::move(b));
  TTextLines lines(TTextState{});
  TSimpleFormatColumn column(lines, 1000);
  text.FormatAll(state, column);
  ASSERT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines.Items(1)->GetHeight(), 240);
  EXPECT_EQ(lines.Items(2)->y, 440);
  EXPECT_EQ(column.UsedHeight(), 640);
}

TEST(ParagraphFlow, WidowControlAndOverflow) {
  struct Case {
    const char* what;
    std::vector<std::string> paragraphs;
    bool widowControl;
    int16_t spaceBefore;
    int32_t height;
    const char* layout;
  } cases[] = {
      {"the last line moves alone", {"aa", "bb cc dd"}, false, 0, 600, "[122][2]"},
      {"widow control moves two lines", {"aa", "bb cc dd"}, true, 0, 600, "[12][22]"},
      {"a one-line paragraph moves alone, its spacing line dropped", {"aa bb", "cc"}, true, 100, 500, "[11][2]"},
      {"a line taller than the column never loops", {"aa bb cc"}, false, 0, 100, "[][1][1][1]"},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    TParagraphText text;
    std::vector<TParagraph*> paragraphs;
    for (const std::string& words : c.paragraphs) {
      auto p = Para(words);
      p->widowControl = c.widowControl;
      if (!paragraphs.empty()) p->spaceBefore = c.spaceBefore;
      paragraphs.push_back(p.get());
      text.Append(std::move(p));
    }
    TTestColumn column(200, c.height);
    text.FormatAll(state, column);
    EXPECT_EQ(column.Layout(paragraphs), c.layout) << c.what;
  }
}

// A table row flows like a paragraph: after a paragraph with space after it
// it gets its spacing line, and a row taller than a whole column goes on in
// the next columns, its cells' lines cut between them, none lost.
TEST(ParagraphFlow, TableRowsTakeSpacingAndGoOnAcrossColumns) {
  TRecordingState state;
  TParagraphText text;
  auto before = Para("aa");
  before->spaceAfter = 200;
  TParagraph* first = before.get();
  text.Append(std::move(before));
  auto def = std::make_shared<TTableDef>();
  def->AddCell().rightEdge = 1000;
  def->AddCell().rightEdge = 1000;
  auto row = std::make_unique<TTableRow>(def);
  auto tall = std::make_unique<TTextParagraph>();
  tall->SetFontSize(300);  // the cell's own size, in force on every page
  for (int i = 0; i < 12; ++i) {
    if (i > 0) tall->AppendLineBreak();
    tall->AppendText("l" + std::to_string(i));
  }
  row->AddParagraph(std::move(tall));
  row->NextCell();
  row->AddParagraph(Para("kort"));
  row->NextCell();
  TParagraph* table = row.get();
  text.Append(std::move(row));
  TTestColumn column(3000, 1000);
  text.FormatAll(state, column);
  // Lines 300 high: two beside the paragraph and its spacing, three in each
  // full column, and the last one.
  EXPECT_EQ(column.Layout({first, table}), "[1s2][2][2][2][22]") << "the last with the bottom strip";
  int32_t cellLines = 0;
  for (size_t k = 0; k < column.columns.size(); ++k) {
    TTextLines& lines = *column.columns[k];
    TRowGraph* part = nullptr;
    for (int32_t i = lines.Count() - 1; i >= 0; --i)
      if (auto* graph = dynamic_cast<TRowGraph*>(lines.Items(i)); graph && !graph->cells.empty()) part = graph;
    ASSERT_NE(part, nullptr) << "column " << k;
    EXPECT_LE(column.used[k], 1000) << "column " << k;
    ASSERT_EQ(part->cells.size(), 2u);
    ASSERT_NE(part->cells[0].lines, nullptr) << "column " << k;
    cellLines += part->cells[0].lines->Count();
    EXPECT_EQ(part->cells[0].lines->Items(0)->y, 0) << "column " << k;
    if (k > 0) {
      EXPECT_EQ(part->cells[0].lines->textState.fontSize, 300) << "column " << k;
    }
    EXPECT_EQ(part->cells[1].lines != nullptr, k == 0) << "the short cell stands in the first part";
  }
  EXPECT_EQ(cellLines, 12);
}

TEST(LineDrawing, PageNumbersAndRotatedLines) {
  TRecordingState state;
  auto p = Para("Side ");
  p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageNumber));
  p->AppendText(" av ");
  p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageCount));
  TTextLines lines(TTextState{0, 200, 0, 0, 0xFFFFFF, 0, 0});
  TSimpleFormatColumn column(lines, 5000);
  TParagraphText text;
  text.Append(std::move(p));
  text.FormatAll(state, column);
  lines.ResolvePageNumbers(3, 12);
  state.calls.clear();
  lines.Draw(state, TRect{1000, 1000, 0, 0});
  EXPECT_EQ(state.Calls(), "At 1000,1160\nText 'Side '\nAt 1500,1160\nAt 1500,1160\nText '3'\n"
                           "Text ' av '\nAt 2100,1160\nAt 2100,1160\nText '12'\n");
  lines.rotation = TTextLines::BottomToTop;
  state.calls.clear();
  lines.Draw(state, TRect{1000, 1000, 0, 0});
  EXPECT_EQ(state.GetTextAngle(), 900);
  EXPECT_EQ(state.calls.front(), "At 1160,1000");  // the baseline turned a quarter about the corner
}

TEST(TextGraphics, SymbolsAndParagraphKindsWithoutLines) {
  TRecordingState state;
  TUniCodeSymbolGraphic symbol(u'\u2248', "~=");
  TTextMetricValues m;
  EXPECT_EQ(symbol.Measure(state, m), 100);  // the first byte of the stand-in
  state.DrawGraphic(500, 1000, &symbol);
  EXPECT_EQ(state.Calls(), "At 500,1000\nText '~='\n");
  TDocParagraph plain;
  try {
    plain.CreateFormatState(state);
    FAIL() << "a paragraph kind without a format state";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "************");
  }
}

// The text state where each line starts, replayed from the paragraph's start,
// and after it, drawn from the state the line starts in; a change between two
// words is the end of the line before. The caller's state is left as it was.
TEST(LineBreaking, TextStateAtAndAfterEachLine) {
  TRecordingState state;
  auto p = std::make_unique<TTextParagraph>();
  p->SetFontSize(200);
  p->AppendText("aa ");
  p->SetTextRise(5);
  p->AppendText("bb ");
  p->SetTextRise(7);
  p->SetStyleBit(0, true);
  p->AppendText("cc ");
  p->SetFontSize(400);
  Cut cut = CutLines(*p, state, 300);
  ASSERT_EQ(cut.lines.size(), 3u);
  TTextState start;
  start.fontSize = 100;
  start.fontColor = 0x123456;
  state.SetFontSize(999);
  state.SetTextRise(-3);
  struct Expected {
    int32_t size, rise;
    uint32_t style;
  };
  const Expected at[] = {{100, 0, 0}, {200, 5, 0}, {200, 7, 1}};
  const Expected after[] = {{200, 5, 0}, {200, 7, 1}, {400, 7, 1}};
  TTextState chained = start;
  for (size_t i = 0; i < 3; ++i) {
    const TTextState atLine = TextStateAtLine(state, start, cut[i]);
    EXPECT_EQ(atLine.fontSize, at[i].size) << "at line " << i;
    EXPECT_EQ(atLine.textRise, at[i].rise) << "at line " << i;
    EXPECT_EQ(atLine.fontStyle, at[i].style) << "at line " << i;
    EXPECT_EQ(atLine.fontColor, 0x123456u) << "at line " << i;
    chained = TextStateAfterLine(state, chained, cut[i]);
    EXPECT_EQ(chained.fontSize, after[i].size) << "after line " << i;
    EXPECT_EQ(chained.textRise, after[i].rise) << "after line " << i;
    EXPECT_EQ(chained.fontStyle, after[i].style) << "after line " << i;
    EXPECT_EQ(chained.fontColor, 0x123456u) << "after line " << i;
    EXPECT_EQ(state.GetFontSize(), 999) << "line " << i;
    EXPECT_EQ(state.GetTextRise(), -3) << "line " << i;
  }
}
