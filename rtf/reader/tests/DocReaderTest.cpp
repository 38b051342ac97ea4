/*
 * Tests that read RTF text into a built document through the fixture's ReadRtf and check what the
 * document holds. They cover paragraphs, group state, tables, frames, Unicode skipping, fields,
 * sections, metadata reading and pictures. Character formatting is checked by formatting a
 * paragraph, drawing its first line on the fixture's recording canvas and looking at the text
 * calls. Several tests run a table of cases with SCOPED_TRACE, so a failure names the RTF that
 * caused it.
 */
#include "rtf/reader/DocReader.h"

#include "testsupport/rtf/LayoutFixture.h"
#include "platform/gfx/Metafile.h"
#include "testsupport/rtf/ReaderFixture.h"

using namespace rtf;
using namespace rtf::test;
using Kind = platform::gfx::RecordingCanvas::Kind;

namespace {

// at() throws when the section is missing, so a test fails instead of reading past the end.
TTextSequence& Body(TBuildDocument& doc, size_t section = 0) { return doc.Sections.at(section)->Content; }

// Throws instead of returning null, so a wrong item type fails the test with its index.
TAttributedText& Para(TTextSequence& sequence, int index) {
  auto* p = ItemAs<TAttributedText>(sequence, index);
  if (!p) throw std::runtime_error("item " + std::to_string(index) + " is not a paragraph");
  return *p;
}

}  // namespace

class Reader : public LayoutFixture {
 protected:
  // The text calls of a paragraph's first line, drawn on a fresh record.
  std::vector<platform::gfx::RecordingCanvas::Op> FirstLineTexts(TAttributedText& p) {
    // The ops are cleared first, so only this paragraph's draw calls are returned.
    canvas.ClearOps();
    p.Width = 9000;
    p.Format(surface, 0);
    p.Lines.at(0)->Draw(surface, {0, 0}, {9000, 0});
    return Ops(Kind::Text);
  }
};

// \fs20 is in half points, so the text is 10 points, an em height of 200 twips. The bold group
// splits the line into three runs with weights 400, 700 and 400.
TEST_F(Reader, GroupsSwitchBoldAndTheDocumentsFontAndSize) {
  auto doc = ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}}\\f0\\fs20 A{\\b B}C\\par}");
  ASSERT_EQ(doc->Sections.size(), 1u);
  ASSERT_EQ(Body(*doc).ItemCount(), 1);
  TAttributedText& p = Para(Body(*doc), 0);
  EXPECT_EQ(PlainText(p), "ABC");
  auto texts = FirstLineTexts(p);
  ASSERT_EQ(texts.size(), 3u);
  const int weights[] = {400, 700, 400};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].emHeight, 200) << i;
    EXPECT_EQ(texts[i].font.weight, weights[i]) << i;
    EXPECT_EQ(texts[i].font.face, "Liberation Serif") << i;  // stands in for Times
  }
}

// The "}" brings the size back to the default 24 half points (an em height of 240). The centring
// from inside the group stays on the paragraph.
TEST_F(Reader, GroupEndsRestoreCharactersButKeepAlignment) {
  auto doc = ReadRtf("{\\rtf1 {\\qc\\fs40 stor}etter\\par}");
  TAttributedText& p = Para(Body(*doc), 0);
  EXPECT_EQ(p.Alignment, taCenter);
  auto texts = FirstLineTexts(p);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].emHeight, 400);
  EXPECT_EQ(texts[1].emHeight, 240);
}

// Entry 0 of the colour table is empty, so \cf1 is red. In $00BBGGRR form red is 0x0000FF.
TEST_F(Reader, TextColourIsBlackForAnIndexTheColourTableLacks) {
  struct Case {
    const char* rtf;
    uint32_t color;
  };
  const Case cases[] = {
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1 a\\par}", 0x0000FF},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf7 a\\par}", 0},
      {"{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf-1 a\\par}", 0},
      {"{\\rtf1\\cf2 a\\par}", 0},  // no table at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    auto doc = ReadRtf(c.rtf);
    TAttributedText& p = Para(Body(*doc), 0);
    auto texts = FirstLineTexts(p);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].color, c.color);
  }
}

// Every "{" saves the state, so the "}" of a skipped or empty group restores
// the state it saved, not the one saved by the group around it.
TEST_F(Reader, EveryGroupRestoresTheStateItSaved) {
  // The groups are ignorable destinations, unknown words and empty groups, alone and in pairs.
  const char* const groups[] = {"{\\*}", "{\\*{\\ukjent y}}", "{\\*\\ukjent z}", "{\\*\\generator x;}",
                                "{\\i}", "{\\*}{\\*{\\ukjent}}"};
  for (const char* group : groups) {
    SCOPED_TRACE(group);
    auto doc = ReadRtf(std::string("{\\rtf1 {\\b\\fs40 ") + group + "A}B\\par}");
    TAttributedText& p = Para(Body(*doc), 0);
    EXPECT_EQ(PlainText(p), "AB");
    auto texts = FirstLineTexts(p);
    EXPECT_EQ(texts.size(), 2u);
    if (texts.size() != 2) continue;
    EXPECT_EQ(texts[0].font.weight, 700);  // A keeps the group's bold and size
    EXPECT_EQ(texts[0].emHeight, 400);
    EXPECT_EQ(texts[1].font.weight, 400);  // B has the state before the group
    EXPECT_EQ(texts[1].emHeight, 240);
  }
}

// Shading 5000 is 50 percent of the black pattern colour over the white background, giving
// 0x808080. \tqr applies only to the \tx after it, so 5000 is a right stop and 6000 a left stop.
TEST_F(Reader, ParagraphWordsAndTheirDefaults) {
  auto doc = ReadRtf(
      "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;}"
      "\\pard\\sl1000\\sb120\\sa60\\fi-200\\li720\\ri300\\keepn\\cfpat1\\cbpat2\\shading5000 a\\par"
      "\\pard\\sl-400\\tqr\\tx5000\\tx6000 b\\par}");
  TAttributedText& a = Para(Body(*doc), 0);
  EXPECT_EQ(a.LineSpacing, 0);  // 1000 stands for automatic
  EXPECT_EQ(a.SpaceBefore, 120);
  EXPECT_EQ(a.SpaceAfter, 60);
  EXPECT_EQ(a.FirstIndent, -200);
  EXPECT_EQ(a.LeftIndent(), 720);
  EXPECT_EQ(a.RightIndent(), 300);
  EXPECT_TRUE(a.KeepNext);
  EXPECT_EQ(a.Shading, 0x808080u);
  TAttributedText& b = Para(Body(*doc), 1);
  EXPECT_EQ(b.LineSpacing, -400);
  EXPECT_FALSE(b.KeepNext);  // \pard
  EXPECT_EQ(b.Shading, 0xFFFFFFu);
  ASSERT_TRUE(b.Tabs);
  EXPECT_EQ(b.Tabs->NextTabStop(0), (TTabStop{5000, tkRight}));
  EXPECT_EQ(b.Tabs->NextTabStop(5000), (TTabStop{6000, tkLeft}));
  std::string many = "{\\rtf1\\pard";
  for (int i = 1; i <= 34; ++i) many += "\\tx" + std::to_string(i * 100);
  many += " x\\par}";
  auto tabs = ReadRtf(many);
  // Of the 34 \tx words only 33 stops are kept.
  EXPECT_EQ(Para(Body(*tabs), 0).Tabs->GetObject()->StopCount, 33);
}

TEST_F(Reader, FinishedParagraphKeepsItsTabsAndBordersWhenLaterWordsAddToThem) {
  // No \pard: the second paragraph goes on with the first one's lists.
  auto doc = ReadRtf("{\\rtf1\\pard\\tx1000\\brdrb\\brdrw10 a\\par\\tx2000\\brdrb\\brdrw40 b\\par}");
  TAttributedText& a = Para(Body(*doc), 0);
  TAttributedText& b = Para(Body(*doc), 1);
  ASSERT_TRUE(a.Tabs && b.Tabs && a.Borders && b.Borders);
  // The first paragraph's next stop after 1000 is the 1440 default step. So the \tx2000 read after
  // its \par did not change the list it took.
  EXPECT_EQ(a.Tabs->NextTabStop(1000), (TTabStop{1440, tkLeft}));  // the default step, not 2000
  EXPECT_EQ(b.Tabs->NextTabStop(1000), (TTabStop{2000, tkLeft}));
  EXPECT_EQ(a.Borders->GetWidth(bsBottom), 10);
  EXPECT_EQ(b.Borders->GetWidth(bsBottom), 40);
}

TEST_F(Reader, CellWidthsRowsAndTablesBeforeTheNextParagraph) {
  auto doc = ReadRtf(
      "{\\rtf1\\trowd\\trbrdrr\\brdrw30\\cellx1000\\cellx2500\\intbl a\\cell b\\cell\\row"
      "\\trowd\\trleft500\\cellx1500\\intbl c\\cell\\row\\pard etter\\par"
      "\\trowd\\clvmgf\\clcbpat1\\cellx800\\intbl slutt\\cell\\row}");
  TTextSequence& body = Body(*doc);
  ASSERT_EQ(body.ItemCount(), 3);
  auto* table = ItemAs<TTableParagraph>(body, 0);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->ItemCount(), 2);
  TTableRow* first = table->FirstRow();
  // \cellx gives right edges, so edges at 1000 and 2500 make cells of 1000 and 1500.
  EXPECT_EQ(first->Cell(0)->Width, 1000);
  EXPECT_EQ(first->Cell(1)->Width, 1500);
  EXPECT_EQ(PlainText(Para(*first->Content(1), 0)), "b");
  auto* def = dynamic_cast<TTableDef*>(first->Definition.get());
  EXPECT_EQ(def->GetWidth(bsRight), 30);  // \trbrdrr is side 3
  EXPECT_EQ(first->Next->Cell(0)->Width, 1000);  // measured from \trleft500
  EXPECT_EQ(PlainText(Para(body, 1)), "etter");
  // A document that ends right after \row still shows its table.
  auto* last = ItemAs<TTableParagraph>(body, 2);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->FirstRow()->Cell(0)->VMerge, vmFirst);
}

// The 42 \cellx words define 40 cells. Cells 40, 41 and 42 all write into the fortieth, so it
// holds three paragraphs and the last one is "c42".
TEST_F(Reader, CellsPastTheFortiethKeepTheirContentInTheFortieth) {
  std::string rtf = "{\\rtf1\\trowd";
  for (int i = 1; i <= 42; ++i) rtf += "\\cellx" + std::to_string(i * 100);
  rtf += "\\intbl";
  for (int i = 1; i <= 42; ++i) rtf += " c" + std::to_string(i) + "\\cell";
  rtf += "\\row}";
  auto doc = ReadRtf(rtf);
  auto* table = ItemAs<TTableParagraph>(Body(*doc), 0);
  ASSERT_NE(table, nullptr);
  TTableRow* row = table->FirstRow();
  EXPECT_EQ(row->Definition->GetCellCount(), 40);
  EXPECT_EQ(row->Content(39)->ItemCount(), 3);
  EXPECT_EQ(PlainText(Para(*row->Content(39), 2)), "c42");
}

// "en" gets a frame of its own because its height (0) differs from the -500 that follows. "to" and
// "tre" (no \pard) and "fire" (the same block) then share the second frame, whose exact height
// -500 reads back as 500.
TEST_F(Reader, ParagraphsWithTheSameFramePropertiesShareOneFrame) {
  auto doc = ReadRtf(
      "{\\rtf1\\pard\\posx1000\\posy1000\\absw3000 en\\par"
      "\\pard\\posx1000\\posy1000\\absw3000\\absh-500 to\\par tre\\par"
      "\\pard\\posx1000\\posy1000\\absw3000\\absh-500 fire\\par\\pard fem\\par}");
  TTextSequence& body = Body(*doc);
  ASSERT_EQ(body.ItemCount(), 3);
  auto* first = ItemAs<TTextFrame>(body, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Content.ItemCount(), 1);
  auto* exact = ItemAs<TTextFrame>(body, 1);
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(exact->Content.ItemCount(), 3);  // an exact height shares too
  EXPECT_EQ(exact->GetPosition(), (TPoint{1000, 1000}));
  EXPECT_EQ(exact->GetWidth(), 3000);
  EXPECT_EQ(exact->GetHeight(), 500);
  EXPECT_EQ(PlainText(Para(body, 2)), "fem");  // in the flow after the frame
}

// Each word changes one field that InFlow checks, except \overlay, which only touches the wrap
// flag InFlow ignores.
TEST_F(Reader, OnlyPositionSizeOrReferenceMakesAFrameNotTheWrapWord) {
  struct Case {
    const char* words;
    bool frame;
  };
  const Case cases[] = {
      {"", false},
      {"\\overlay", false},  // wrapping alone is no position
      {"\\posx500", true},
      {"\\posy500", true},
      {"\\absw2000", true},
      {"\\absh-300", true},
      {"\\phpg", true},
      {"\\pvmrg", true},
      {"\\posx500\\overlay", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    auto doc = ReadRtf(std::string("{\\rtf1\\pard") + c.words + " a\\par}");
    ASSERT_EQ(Body(*doc).ItemCount(), 1);
    EXPECT_EQ(ItemAs<TTextFrame>(Body(*doc), 0) != nullptr, c.frame);
    EXPECT_EQ(ItemAs<TAttributedText>(Body(*doc), 0) != nullptr, !c.frame);
  }
}

TEST_F(Reader, UnicodeSymbolsSkipTheirSubstitutes) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1\\uc1\\u8364?kr\\par}", "#kr"},
      {"{\\rtf1\\uc0\\u8364?kr\\par}", "#?kr"},
      {"{\\rtf1\\uc2\\u-3913\\'80\\'81x\\par}", "#x"},
      {"{\\rtf1{\\uc2}\\u8364?x\\par}", "#x"},  // \uc ends with its group
  };
  for (const Case& c : cases) {
    auto doc = ReadRtf(c.rtf);
    TAttributedText& p = Para(Body(*doc), 0);
    EXPECT_EQ(PlainText(p), c.text) << c.rtf;
  }
  auto doc = ReadRtf("{\\rtf1\\u8364?\\par}");
  auto* symbol = dynamic_cast<TUniCodeSymbolGraphic*>(Para(Body(*doc), 0).Object(0));
  ASSERT_NE(symbol, nullptr);
  EXPECT_EQ(symbol->Symbol, u'\u20AC');
}

namespace {

// Read through a stream the tokenizer takes byte by byte, as it does files.
class OtherStream : public kor::MemoryStream {
 public:
  using kor::MemoryStream::MemoryStream;
};

// The text of the body's paragraphs, each ended by "|".
std::string BodyText(TBuildDocument& doc) {
  // The "|" separators show where each paragraph ends, including a last one that has no \par.
  std::string text;
  for (int i = 0; i < Body(doc).ItemCount(); ++i) text += PlainText(Para(Body(doc), i)) + "|";
  return text;
}

// Passing false to LoadFromStream reads the whole document, unlike the metadata-only read further
// down.
std::string TextReadFromOtherStream(const std::string& rtf) {
  OtherStream stream(rtf);
  TRtfDocumentParser reader;
  reader.LoadFromStream(stream, false);
  return BodyText(*reader.Document);
}

}  // namespace

// Plain text is taken in runs up to the next byte that means something else;
// every such byte still ends the run where it stands.
TEST_F(Reader, TextRunsStopAtEveryByteWithAMeaning) {
  struct Case {
    const char* rtf;
    const char* text;
  };
  const Case cases[] = {
      {"{\\rtf1 Renten\\par}", "Renten|"},
      {"{\\rtf1 p\\'e5 \\'e5ret\\par}", "p\xE5 \xE5ret|"},
      {"{\\rtf1 a\\{b\\}c\\\\d\\par}", "a{b}c\\d|"},
      {"{\\rtf1 ab\r\ncd\ref\\par}", "abcdef|"},
      {"{\\rtf1 ab\tcd\\par}", "ab\tcd|"},
      {"{\\rtf1 ab{\\b cd}ef\\par gh}", "abcdef|gh|"},
      {"{\\rtf1\\uc3\\u8364 abcdef\\par}", "#def|"},
      {"{\\rtf1\\uc2\\u8364 a\\'e5bc\\par}", "#bc|"},
      {"{\\rtf1 a\x01\x1F b\\par}", "a b|"},
      {"{\\rtf1 tekst til slutt}", "tekst til slutt|"},
      {"{\\rtf1 x\\bin2 {}y\\par}", "xy|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    EXPECT_EQ(BodyText(*ReadRtf(c.rtf)), c.text);
    EXPECT_EQ(TextReadFromOtherStream(c.rtf), c.text);
  }
}

namespace {

// Puts a fixed result into every field.
class FixedResult : public TFieldComputer {
 public:
  explicit FixedResult(const char* result) : result_(result) {}
  // A null result clears the field's result, so the field shows nothing.
  void ComputeField(TRtfFileParser&, TRtfFieldParser& field) override {
    ++calls;
    if (result_) field.Result = std::make_unique<TRtfStringStream>(result_);
    else field.Result.reset();
  }
  int calls = 0;

 private:
  const char* result_;
};

}  // namespace

// With no computer the stored \fldrslt text is shown. With one, its result replaces the stored
// text, or removes it when it is empty.
TEST_F(Reader, FieldsWithAndWithoutResultOrComputer) {
  const std::string rtf = "{\\rtf1 a{\\field{\\*\\fldinst DATE}{\\fldrslt {\\b gammel}}}b\\par}";
  EXPECT_EQ(PlainText(Para(Body(*ReadRtf(rtf)), 0)), "agammelb");
  FixedResult none(nullptr);
  EXPECT_EQ(PlainText(Para(Body(*ReadRtf(rtf, &none)), 0)), "ab");
  EXPECT_EQ(none.calls, 1);
  FixedResult fresh("{\\i ny}");
  EXPECT_EQ(PlainText(Para(Body(*ReadRtf(rtf, &fresh)), 0)), "anyb");
}

// "\\literal" at the start of a group is a marker readers ignore: a field
// after it is computed as any field, other words and text read on.
TEST_F(Reader, ALiteralMarkerIsIgnored) {
  FixedResult fresh("{\\i ny}");
  const std::string rtf = "{\\rtf1 a{\\literal\\field{\\*\\fldinst INCLUDEPICTURE x.png \\\\d}{\\fldrslt }}b\\par}";
  EXPECT_EQ(PlainText(Para(Body(*ReadRtf(rtf, &fresh)), 0)), "anyb");
  EXPECT_EQ(fresh.calls, 1);
  auto doc = ReadRtf("{\\rtf1 a{\\literal\\b b}{\\literal}{\\literal c}d\\par}");
  EXPECT_EQ(PlainText(Para(Body(*doc), 0)), "abcd");
}

// Without \paperw the paper width is 11906 twips (A4). \paperw with no number gives 12240 (US
// Letter) and marks the size as given.
TEST_F(Reader, DocumentAndSectionWords) {
  auto plain = ReadRtf("{\\rtf1 x\\par}");
  EXPECT_EQ(plain->PaperWidth, 11906);
  EXPECT_FALSE(plain->PaperSizeGiven);
  auto doc = ReadRtf(
      "{\\rtf1\\paperw\\margl1000\\margr1000{\\header \\pard topp\\par}\\cols2\\colsx500\\sbkodd x\\par\\sect y\\par"
      "\\sect\\sectd\\cols0 z\\par}");
  EXPECT_EQ(doc->PaperWidth, 12240);
  EXPECT_TRUE(doc->PaperSizeGiven);
  ASSERT_EQ(doc->Sections.size(), 3u);
  TBuildSection& first = *doc->Sections[0];
  EXPECT_EQ(first.MarginLeft, 1000);
  ASSERT_NE(first.Header, nullptr);
  EXPECT_EQ(PlainText(Para(*dynamic_cast<TTextSequence*>(first.Header), 0)), "topp");
  EXPECT_EQ(PlainText(Para(Body(*doc), 0)), "x");  // the header's text stays out of the body
  // A section without \sectd keeps the header, columns, break kind and margins.
  TBuildSection& second = *doc->Sections[1];
  EXPECT_EQ(second.Header, first.Header);
  EXPECT_EQ(second.Columns, 2);
  EXPECT_EQ(second.ColumnSpacing, 500);
  EXPECT_EQ(second.BreakKind, bkOddPage);
  EXPECT_EQ(second.MarginLeft, 1000);
  TBuildSection& third = *doc->Sections[2];
  // \sectd brings back a page break and zero columns. The page width still comes from the
  // document's paper.
  EXPECT_EQ(third.BreakKind, bkPage);
  EXPECT_EQ(third.Columns, 0);  // read as 1 when laid out
  EXPECT_EQ(third.PageWidth, 12240);
}

TEST_F(Reader, HeaderAndFooterGroupsLeaveTheBodyTextAroundThemInTheBody) {
  // The header group sits inside "før etter" but leaves one body paragraph. The footer's text is
  // ended by its group.
  auto doc = ReadRtf("{\\rtf1 f\\'f8r{\\header topp\\par} etter\\par a{\\footer bunn}b\\par}");
  EXPECT_EQ(BodyText(*doc), "f\xF8r etter|ab|");
  TBuildSection& section = *doc->Sections[0];
  auto* header = dynamic_cast<TTextSequence*>(section.Header);
  auto* footer = dynamic_cast<TTextSequence*>(section.Footer);
  ASSERT_TRUE(header && footer);
  ASSERT_EQ(header->ItemCount(), 1);
  EXPECT_EQ(PlainText(Para(*header, 0)), "topp");
  ASSERT_EQ(footer->ItemCount(), 1);  // ended by the group, without \par
  EXPECT_EQ(PlainText(Para(*footer, 0)), "bunn");
}

TEST_F(Reader, SectionsStartWithTheMarginsInForce) {
  struct Case {
    const char* rtf;
    size_t section;
    int32_t left, top, right, bottom;
  };
  // With no margin words the margins are 1800 left and right, 1440 top and bottom. With \sectd the
  // second section drops the \marglsxn700 and takes the document's \margl1000.
  const Case cases[] = {
      {"{\\rtf1 x\\par}", 0, 1800, 1440, 1800, 1440},  // the document's
      {"{\\rtf1 x\\sect y\\par}", 1, 1800, 1440, 1800, 1440},
      {"{\\rtf1\\marglsxn700\\margtsxn900\\margrsxn600\\margbsxn800 x\\sect y\\par}", 1, 700, 900, 600, 800},
      {"{\\rtf1\\margl1000\\marglsxn700 x\\sect\\sectd y\\par}", 1, 1000, 1440, 1800, 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf);
    auto doc = ReadRtf(c.rtf);
    ASSERT_GT(doc->Sections.size(), c.section);
    const TBuildSection& s = *doc->Sections[c.section];
    EXPECT_EQ(s.MarginLeft, c.left);
    EXPECT_EQ(s.MarginTop, c.top);
    EXPECT_EQ(s.MarginRight, c.right);
    EXPECT_EQ(s.MarginBottom, c.bottom);
  }
}

TEST_F(Reader, MetaOnlyStopsAtTheFirstTextAndKeepsTheTables) {
  const std::string rtf =
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}{\\info{\\title Rapport}}"
      "{\\*\\userprops{\\propname EXECSQL}\\proptype30{\\staticval select 1}}tekst\\par}";
  TRtfStringStream stream(rtf);
  stream.SetPosition(0);
  TRtfDocumentParser reader;
  // true stops reading at the first body text, yet the font, colour and info tables are read
  // before it.
  reader.LoadFromStream(stream, true);
  ASSERT_TRUE(reader.FFontList);
  EXPECT_EQ(reader.FFontList->GetFont(0)->Name, "Arial");
  ASSERT_TRUE(reader.FColorTable);
  EXPECT_EQ(reader.FColorTable->GetColor(1), 0x0000FFu);
  ASSERT_TRUE(reader.Document);
  EXPECT_EQ(reader.Document->Info.title, "Rapport");
  // Nothing of the body was read.
  EXPECT_EQ(reader.Document->Sections[0]->Content.ItemCount(), 0);
}

TEST_F(Reader, UserPropertiesReachTheFieldComputer) {
  struct Computer : TFieldComputer {
    void ComputeField(TRtfFileParser&, TRtfFieldParser&) override {}
    void RunExecSqlProperty(TUserPropsParser& props, TRtfFileParser&) override { sql = props.ExecSql; }
    std::string sql;
  } computer;
  ReadRtf("{\\rtf1{\\*\\userprops{\\propname EXECSQL}\\proptype30{\\staticval update x}}a\\par}", &computer);
  EXPECT_EQ(computer.sql, "update x");
}

TEST_F(Reader, PicturesBySizeKindAndTheAlternativeForShapes) {
  // A 2 x 1 pixel bottom-up 24-bit DIB.
  std::string dib = "28000000020000000100000001001800000000000800000000000000000000000000000000000000";
  dib += "0000FFFFFFFF0000";
  // A metafile of its header and the end record only.
  const std::string wmf = "0100090000030C0000000000030000000000" "030000000000";
  const std::string png =
      "89504e470d0a1a0a0000000d4948445200000004000000020802000000f0caea34000000164944415478da6378364d0e88e4"
      "524e0011038482200091ce0af170eedd5c0000000049454e44ae426082";
  struct Case {
    std::string rtf;
    int32_t width, height;  // 0: no picture
  };
  // A DIB counts 15 twips a pixel, so 2 x 1 pixels give 30 x 15. With \picscalex50 and
  // \picscaley200 the crop is taken off before scaling: (30 - 10) x 50% = 10 wide and (15 - 5) x
  // 200% = 20 high. A PNG no decoder takes adds no picture, and there the \nonshppict DIB is used.
  // 2540 x 1270 hundredths of a millimetre are 1 x 0.5 inch, or 1440 x 720 twips.
  const Case cases[] = {
      {"{\\pict\\dibitmap0 " + dib + "}", 30, 15},  // 15 twips a pixel
      {"{\\pict\\dibitmap0\\picwgoal600\\pichgoal300 " + dib + "}", 600, 300},
      {"{\\pict\\dibitmap0\\picscalex50\\picscaley200\\piccropl10\\piccropb5 " + dib + "}", 10, 20},
      {"{\\pict\\pngblip 89504E47}", 0, 0},  // a PNG no decoder takes: none
      // A 4 x 2 pixel PNG, as another program writes a logo.
      {"{\\pict\\pngblip\\picw4\\pich2 " + png + "}", 60, 30},
      {"{\\pict\\pngblip\\picw4\\pich2\\picwgoal600\\pichgoal300 " + png + "}", 600, 300},
      {"{\\*\\shppict{\\pict\\pngblip 89504E47}}{\\nonshppict{\\pict\\dibitmap0 " + dib + "}}", 30, 15},
      // A metafile without a goal size keeps its own (2540 x 1270 hundredths of a millimetre).
      {"{\\pict\\wmetafile8\\picw2540\\pich1270 " + wmf + "}", 1440, 720},
      {"{\\pict\\wmetafile8\\picw2540\\pich1270\\picwgoal600\\pichgoal300 " + wmf + "}", 600, 300},
  };
  for (const Case& c : cases) {
    auto doc = ReadRtf("{\\rtf1 " + c.rtf + "\\par}");
    TAttributedText& p = Para(Body(*doc), 0);
    if (c.width == 0) {
      EXPECT_EQ(p.ObjectCount(), 0u) << c.rtf;
      continue;
    }
    ASSERT_EQ(p.ObjectCount(), 1u) << c.rtf;
    auto* picture = dynamic_cast<TPrintablePicture*>(p.Object(0));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), c.width) << c.rtf;
    EXPECT_EQ(picture->Height(), c.height) << c.rtf;
  }
}

TEST_F(Reader, CroppedPictureIsClippedAndShiftedByItsScaledCrop) {
  auto picture = std::make_unique<TPrintablePicture>();
  picture->Graphic =
      std::make_unique<platform::gfx::BitmapGraphic>(platform::gfx::Bitmap{2, 2, {0, 0, 0, 0}}, 1000, 1000);
  picture->ScaleX = 50;
  picture->ScaleY = 200;
  picture->CropL = 100;
  picture->CropT = 100;
  // Scaling makes the graphic 500 x 2000, and the crop scales with it to 50 and 200. That leaves
  // 450 x 1800.
  EXPECT_EQ(picture->Width(), 450);
  EXPECT_EQ(picture->Height(), 1800);
  canvas.DrawGraphic({5000, 5000}, *picture);
  auto pictures = Ops(Kind::Picture);
  ASSERT_EQ(pictures.size(), 1u);
  // The drawn picture is moved up and left by the scaled crop. The clip keeps only the 450 x 1800
  // area at the drawing point.
  EXPECT_EQ(pictures[0].rect, MakeRect(5000 - 50, 5000 - 200, 5000 - 50 + 500, 5000 - 200 + 2000));
  ASSERT_TRUE(pictures[0].clip);
  EXPECT_EQ(*pictures[0].clip, MakeRect(5000, 5000, 5450, 6800));
}
