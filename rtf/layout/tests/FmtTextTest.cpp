/*
 * Checks how TAttributedText stores items, breaks text into lines and draws them on a recording
 * canvas. Each test builds a paragraph, calls Format with a width, and then inspects the resulting
 * lines or the text and fill operations that Draw records. canvas.ClearOps before each draw leaves
 * only the operations of the part being checked. Tab, border and table definitions come in as
 * shared pointers. A text sequence shows how neighbouring paragraphs with equal borders are
 * grouped into one box.
 */
#include "rtf/layout/FmtText.h"

#include "testsupport/rtf/LayoutFixture.h"

using namespace rtf;
using rtf::test::LayoutFixture;
using Kind = platform::gfx::RecordingCanvas::Kind;

using Paragraphs = LayoutFixture;

TEST_F(Paragraphs, ItemsEncodeAsStoredAndControlBytesNeverBecomeText) {
  TAttributedText p;
  p.AppendText("a\x05\x0C" "b", 4);  // escaped control bytes reached the text
  p.AppendSize(100000);               // 16-bit: saturates
  p.AppendColor(0x00112233);
  p.AppendTab();
  p.AppendStyleBit(0, true);
  // The expected bytes carry an explicit length because they contain zero bytes that would end a C
  // string.
  EXPECT_EQ(p.Data(), std::string("ab\x06\x02\xFF\x7F\x08\x11\x33\x22\x09\x00\x00\x06\x04\x01\x00", 17));
  // Italic set beforehand shows that applying a style bit adds to the font's style instead of
  // replacing it.
  surface.GetFont().SetStyle(fsItalic);
  // ApplyAttribute takes an item's offset in Data and returns the offset just after that item.
  EXPECT_EQ(p.ApplyAttribute(surface, 2), 6u);
  // The size that saturated when appended reaches the font as 32767.
  EXPECT_EQ(surface.GetFont().GetSize(), 32767);
  EXPECT_EQ(p.ApplyAttribute(surface, 6), 10u);
  EXPECT_EQ(surface.GetFont().Color, 0x00112233u);
  EXPECT_EQ(p.ApplyAttribute(surface, 10), 11u);  // a tab is no attribute
  p.ApplyAttribute(surface, 13);
  EXPECT_EQ(surface.GetFont().GetStyle(), fsItalic | fsBold);
  EXPECT_EQ(p.ItemAddress(p.Length())[0], 0);  // a zero follows the last item
}

TEST_F(Paragraphs, FontNameTableIsSharedAndEntriesCarryTheCharacterSet) {
  // The table is shared: the same name and character set give the same index, a different
  // character set gives a new one, and a found index is above zero.
  int arial = FontNameTable::FindOrAdd("Arial", 0);
  EXPECT_EQ(FontNameTable::FindOrAdd("Arial", 0), arial);
  int symbol = FontNameTable::FindOrAdd("Arial", 2);
  EXPECT_NE(symbol, arial);
  EXPECT_GT(arial, 0);
  EXPECT_EQ(FontNameTable::Entry(arial), "  0Arial");
  EXPECT_EQ(FontNameTable::Entry(symbol), "  2Arial");
  EXPECT_EQ(FontNameTable::Entry(0), "");
  TAttributedText p;
  // Applying a font item sets both the face name and the LOGFONT character set.
  p.AppendFont("Courier New", 186);
  p.ApplyAttribute(surface, 0);
  EXPECT_EQ(surface.GetFont().GetFaceName(), "Courier New");
  EXPECT_EQ(surface.GetFont().LogFont.lfCharSet, 186);
}

TEST_F(Paragraphs, ObjectsPastTheSixteenBitIndexAreLeftOut) {
  TAttributedText p;
  // 32768 objects are accepted and the next is refused, so object indices fit in 16 bits; the
  // length shows three bytes of data per object.
  for (int i = 0; i < 32768; ++i) ASSERT_TRUE(p.AppendObject(std::make_unique<TPageNumber>()));
  EXPECT_FALSE(p.AppendObject(std::make_unique<TPageNumber>()));
  EXPECT_EQ(p.ObjectCount(), 32768u);
  EXPECT_EQ(p.Length(), 3u * 32768);
}

TEST_F(Paragraphs, EmptyParagraphHasOneLineOfTheCurrentFont) {
  struct Case {
    int16_t before, after;
    size_t strips;
  };
  // Each nonzero space adds its own strip to Lines, so 120 before and 80 after give three strips;
  // the height is one natural line plus both spaces.
  for (const Case& c : {Case{0, 0, 1}, Case{120, 0, 2}, Case{0, 80, 2}, Case{120, 80, 3}}) {
    TAttributedText p;
    p.Width = 9000;
    p.SpaceBefore = c.before;
    p.SpaceAfter = c.after;
    p.Format(surface, 0);
    ASSERT_EQ(p.Lines.size(), c.strips);
    EXPECT_EQ(p.Height, NaturalLineHeight() + c.before + c.after);
    EXPECT_TRUE(TextLines(p).at(0)->IsLastLine);
  }
}

TEST_F(Paragraphs, WordWiderThanTheLineIsSplitWithADrawnHyphen) {
  const std::string word = "Sparekontoavtalevilk\xE5rene";
  // The width holds "Sparekonto", a drawn hyphen and 5 twips more, so the first break falls after
  // 10 characters.
  int32_t width = W("Sparekonto") + W("-") + 5;
  auto p = Paragraph(word, width);
  p->Format(surface, 0);
  auto lines = TextLines(*p);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_TRUE(lines[0]->EndsWithHyphen);
  EXPECT_EQ(lines[0]->EndIndex, 10);  // "Sparekonto" and a hyphen fit
  EXPECT_LE(lines[0]->UsedWidth, width);
  std::string rebuilt;
  for (TTextLine* line : lines) {
    EXPECT_LE(line->UsedWidth, width);
    // Successive lines' start and end indices must cover the word exactly, which the rebuilt
    // string checks.
    rebuilt += word.substr(line->StartIndex, line->EndIndex - line->StartIndex);
  }
  EXPECT_EQ(rebuilt, word);  // nothing lost, nothing doubled
  for (auto& strip : p->Lines) strip->Draw(surface, {0, 0}, {width, 0});
  auto texts = DrawnTexts();
  EXPECT_EQ(texts.at(0), U"Sparekonto");
  EXPECT_EQ(texts.at(1), U"-");

  // A single character wider than the line stands alone on its line.
  auto narrow = Paragraph("WWW", W("W") / 2);
  // Half the width of a W holds no character, yet each of the three lines still takes exactly one.
  narrow->Format(surface, 0);
  auto single = TextLines(*narrow);
  ASSERT_EQ(single.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(single[i]->EndIndex - single[i]->StartIndex, 1);
}

TEST_F(Paragraphs, BreaksAfterAHyphenAndAtAnOptionalHyphen) {
  // "Rente-" fits, "Rentesrente" does not.
  auto hyphen = Paragraph("Rente-p\xE5-rente", W("Rente-") + 10);
  // The width is 10 twips more than "Rente-", so the line breaks right after the first hyphen, at
  // index 6.
  hyphen->Format(surface, 0);
  auto lines = TextLines(*hyphen);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0]->EndIndex, 6);
  EXPECT_FALSE(lines[0]->EndsWithHyphen);  // the hyphen is the text's own

  auto optional = std::make_unique<TAttributedText>();
  optional->AppendText("Spare");
  optional->AppendOptionalHyphen();
  optional->AppendText("konto");
  // The width holds "Spare" and a hyphen but not the whole word, so the break comes at the
  // optional hyphen.
  optional->Width = W("Spare-") + 10;
  optional->Format(surface, 0);
  lines = TextLines(*optional);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0]->EndsWithHyphen);
  EXPECT_EQ(lines[0]->EndIndex, 5);
  for (auto& strip : optional->Lines) strip->Draw(surface, {0, 0}, {optional->Width, 0});
  EXPECT_EQ(DrawnTexts(), (std::vector<std::u32string>{U"Spare", U"-", U"konto"}));

  // With room the optional hyphen draws nothing.
  canvas.ClearOps();
  // Format runs again after the width changes, leaving Lines with the single new line; the text
  // stays in two runs around the unused hyphen.
  optional->Width = 9000;
  optional->Format(surface, 0);
  ASSERT_EQ(TextLines(*optional).size(), 1u);
  optional->Lines[0]->Draw(surface, {0, 0}, {9000, 0});
  EXPECT_EQ(DrawnTexts(), (std::vector<std::u32string>{U"Spare", U"konto"}));
}

TEST_F(Paragraphs, PageBreakAtTheStartGivesAZeroHeightFirstLine) {
  TAttributedText p;
  p.AppendPageBreak();
  p.AppendText("Side to");
  p.Width = 9000;
  p.KeepNext = true;
  p.Format(surface, 0);
  auto lines = TextLines(p);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0]->BreakBefore);
  EXPECT_EQ(lines[0]->GetHeight(), 0);
  EXPECT_FALSE(lines[1]->BreakBefore);
  EXPECT_EQ(lines[1]->GetHeight(), NaturalLineHeight());
  // Formatting a paragraph that starts with a page break clears its KeepNext flag.
  EXPECT_FALSE(p.KeepNext);
}

TEST_F(Paragraphs, LineBreakEndsALineThatStaysJustified) {
  TAttributedText p;
  p.AppendText("en to tre");
  p.AppendLineBreak();
  p.AppendText("fire fem");
  p.Width = 9000;
  p.Alignment = taJustify;
  p.Format(surface, 0);
  auto lines = TextLines(p);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0]->IsLastLine);
  EXPECT_TRUE(lines[1]->IsLastLine);
  // The forced line break leaves the first line not last, so justification spreads it to 9000,
  // while the final line keeps its natural width.
  lines[0]->Draw(surface, {0, 0}, {9000, 0});
  auto texts = Ops(Kind::Text);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(EndOf(texts[0]), 9000);  // spread to the right edge
  canvas.ClearOps();
  lines[1]->Draw(surface, {0, 0}, {9000, 0});
  EXPECT_EQ(EndOf(Ops(Kind::Text).at(0)), W("fire fem"));  // the last line is not
}

TEST_F(Paragraphs, RightAndCentredStopsPlaceTheTextAfterTheTab) {
  struct Case {
    uint8_t kind;
    int32_t stop;
    int32_t width;
    int32_t expectedEnd;  // where the text after the tab ends
  };
  const std::string text = "Bel\xF8p 1";
  int32_t w = W(text);
  // A centred stop puts the text's middle on the stop, so it ends w - w / 2 past it; with w = 101
  // it ends at 4051. At 8800 the text would pass 9000 and is pulled back to end there.
  const Case cases[] = {
      {tkRight, 4000, 9000, 4000},
      {tkCentered, 4000, 9000, 4000 + w - w / 2},
      // Centred near the right edge: shifted left by what would pass it.
      {tkCentered, 8800, 9000, 9000},
      {tkLeft, 4000, 9000, 4000 + w},
  };
  for (const Case& c : cases) {
    canvas.ClearOps();
    // The single committed stop, not the 720 default step, is the one reached after "A".
    auto tabs = std::make_shared<TTabs>(720);
    tabs->SetNextStopKind(c.kind);
    tabs->SetNextStopPosition(c.stop);
    tabs->CommitStop();
    TAttributedText p;
    p.Tabs = tabs;
    p.AppendText("A");
    p.AppendTab();
    p.AppendText(text);
    p.Width = c.width;
    p.Format(surface, 0);
    ASSERT_EQ(TextLines(p).size(), 1u);
    p.Lines[0]->Draw(surface, {0, 0}, {c.width, 0});
    auto texts = Ops(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(EndOf(texts[1]), c.expectedEnd) << "kind " << int(c.kind) << " at " << c.stop;
  }
}

TEST_F(Paragraphs, LineSpacingExactAndMinimum) {
  int32_t natural = NaturalLineHeight();
  struct Case {
    int16_t spacing;
    int32_t lineHeight;
  };
  // A negative spacing fixes every line at its magnitude (-400 gives 400). A positive one is a
  // minimum: 1000 raises lines to 1000, while 10 leaves the natural height. 0 keeps the natural
  // height.
  for (const Case& c : {Case{-400, 400}, Case{1000, 1000}, Case{10, natural}, Case{0, natural}}) {
    auto p = Paragraph("ord ord ord ord ord ord ord ord ord ord", W("ord ord ord") + 20);
    p->LineSpacing = c.spacing;
    p->Format(surface, 0);
    auto lines = TextLines(*p);
    ASSERT_GT(lines.size(), 2u);
    for (TTextLine* line : lines) EXPECT_EQ(line->GetHeight(), c.lineHeight) << c.spacing;
    EXPECT_EQ(p->Height, static_cast<int32_t>(lines.size()) * c.lineHeight);
  }
}

TEST_F(Paragraphs, AlignedLinesEndAtTheRightIndent) {
  const std::string text = "Innskudd og uttak gjennom hele \xE5ret gir renter fra dagen etter innskuddet.";
  for (uint8_t alignment : {taRight, taCenter, taJustify}) {
    canvas.ClearOps();
    auto p = Paragraph(text, 4000);
    auto borders = std::make_shared<TBorderDef>();
    borders->SetIndent(0, 720);
    borders->SetIndent(1, 300);
    p->Borders = borders;
    p->FirstIndent = 360;
    p->Alignment = alignment;
    p->Format(surface, 0);
    auto lines = TextLines(*p);
    ASSERT_GE(lines.size(), 3u);
    // Both border indents come off the paragraph width: 4000 - 720 - 300 = 2980. FirstIndent then
    // shifts only the first line, by 360.
    EXPECT_EQ(p->LineWidth, 4000 - 720 - 300);
    for (size_t i = 0; i < lines.size(); ++i) {
      canvas.ClearOps();
      lines[i]->Draw(surface, {0, 0}, {4000, 0});
      auto texts = Ops(Kind::Text);
      ASSERT_FALSE(texts.empty());
      int32_t start = texts.front().points[0].x, end = EndOf(texts.back());
      int32_t left = 720 + (i == 0 ? 360 : 0);
      if (alignment == taRight || (alignment == taJustify && i + 1 < lines.size())) {
        // Right-aligned lines, and every justified line but the last, end at 4000 - 300 = 3700,
        // the right indent.
        EXPECT_EQ(end, 3700) << int(alignment) << " line " << i;
      }
      if (alignment == taCenter) {
        // Centred lines leave equal gaps to the left indent and to 3700, within one twip of
        // rounding.
        EXPECT_LE(std::abs((start - left) - (3700 - end)), 1) << "line " << i;
      }
    }
  }
}

TEST_F(Paragraphs, EqualBordersShareOneBoxAndItsShading) {
  TTextSequence sequence;
  auto makeBordered = [&](const char* text) {
    auto p = Paragraph(text, 0);
    auto borders = std::make_shared<TBorderDef>();
    borders->SetSideWidth(bgAll, 30);
    borders->SetSideSpace(bgAll, 60);
    p->Borders = borders;  // separate but equal definitions
    p->Shading = 0xDDDDDD;
    p->SpaceAfter = 100;
    return p;
  };
  auto first = makeBordered("F\xF8rste");
  auto second = makeBordered("Andre");
  TAttributedText* a = first.get();
  TAttributedText* b = second.get();
  sequence.AddItem(std::move(first));
  sequence.AddItem(std::move(second));
  // Adding the pair to the sequence makes them one group, so only the first draws a top border and
  // only the second a bottom one.
  EXPECT_TRUE(a->FirstInGroup);
  EXPECT_FALSE(a->LastInGroup);
  EXPECT_FALSE(b->FirstInGroup);
  EXPECT_TRUE(b->LastInGroup);
  sequence.SetWidth(6000);
  sequence.Format(surface, 0);
  int32_t line = NaturalLineHeight();
  // first: border top, line, shaded space after; second: line, border bottom, space after outside.
  EXPECT_EQ(a->Height, 90 + line + 100);
  // A border takes its width plus its space, 30 + 60 = 90: once at the top of the first paragraph
  // and once at the bottom of the second.
  EXPECT_EQ(b->Height, line + 90 + 100);
  EXPECT_EQ(sequence.Height, a->Height + b->Height);
  sequence.Draw(surface, {1000, 0}, {6000, 0});
  int tops = 0, bottoms = 0, shadedSpaces = 0;
  for (const auto& f : Ops(Kind::Fill)) {
    if (f.color == 0xDDDDDD && f.rect.bottom - f.rect.top == 100) ++shadedSpaces;
    // Horizontal bars are counted as colour 0 fills 30 high and wider than 1000, which leaves out
    // the left and right bars; the one at y 0 is the top.
    if (f.color == 0 && f.rect.bottom - f.rect.top == 30 && f.rect.right - f.rect.left > 1000)
      (f.rect.top == 0 ? tops : bottoms)++;
  }
  EXPECT_EQ(tops, 1);
  EXPECT_EQ(bottoms, 1);
  EXPECT_EQ(shadedSpaces, 1);  // the space between them; the last one's lies outside the box
}
