/*
 * Unit tests for TRtfReport, its rows and cells, the shared style table, the centimetre and twip
 * conversions, and TFontHelper. Most tests build a report in memory, save it, and search the RTF
 * for exact runs of control words. Flat removes the writer's line breaks, and Body keeps only the
 * part from the first table row on. Two tests read the RTF back with the RTF reader to check table
 * rows and keep flags, and one passes it to unrtf. Tests that change the global styles hold a
 * ScopedStyles so that later tests see the defaults.
 */
#include "report/output/RtfReport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "library/text/KorText.h"
#include "report/tests/ReportTestHelpers.h"
#include "testsupport/rtf/ReaderFixture.h"

using namespace report;
using namespace report::test;

namespace {

// Also checks that SaveToStream leaves the stream at its start, so the result can be read back at
// once.
std::string Save(const TRtfReport& report) {
  kor::MemoryStream stream;
  report.SaveToStream(stream);
  EXPECT_EQ(stream.Position(), 0);
  return stream.Data();
}

// The writer breaks lines with CRLF between fragments, so searches for exact runs of control words
// work on text without those breaks.
std::string Flat(const TRtfReport& report) { return WithoutLineBreaks(Save(report)); }

// The part of the document from the first table row on.
std::string Body(const TRtfReport& report) {
  std::string flat = Flat(report);
  // "{\trowd" opens the first table row. A report without rows yields an empty string, so any
  // search in it fails.
  size_t at = flat.find("{\\trowd");
  return at == std::string::npos ? std::string() : flat.substr(at);
}

// A row of cells with the given widths and texts.
TReportRow& AddRowOf(TRtfReport& report, std::initializer_list<std::pair<double, const char*>> cells) {
  TReportRow& row = report.GetRow(report.AddRow());
  for (auto [width, text] : cells) {
    TReportCell& cell = row.GetCell(row.AddCell());
    cell.Width = width;
    cell.Text = text;
  }
  return row;
}

class ScopedStyles {
 public:
  // ReportStyles returns the shared table itself. Copying all four styles in and assigning them
  // back on destruction keeps one test's change from reaching the others.
  ScopedStyles() : saved_(ReportStyles()) {}
  ~ScopedStyles() { ReportStyles() = saved_; }

 private:
  std::array<TReportStyle, 4> saved_;
};

}  // namespace

TEST(RtfReport, AnEmptyReportWritesTheFrameOnly) {
  TRtfReport report;
  // Defaults are in centimetres. 21.001 and 2.499 are what 11906 and 1417 twips convert to, as
  // ReportUnits checks.
  EXPECT_EQ(report.PaperWidth, 21.001);
  EXPECT_EQ(report.PaperHeight, 29.7);
  EXPECT_EQ(report.MarginLeft, 2.499);
  // Even an empty report writes one empty paragraph. Its font table is empty and its colour table
  // holds only the default entry.
  EXPECT_EQ(Save(report),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl}{\\colortbl;}"
            "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417 \\deftab708 \r\n"
            "\\pard \\par }");
}

TEST(RtfReport, TheStreamIsEmptiedFirstAndLeftAtItsStart) {
  TRtfReport report;
  // 5000 bytes with the position at 4000: the report must truncate the stream and write from its
  // start, not from the current position.
  kor::MemoryStream stream(std::string(5000, 'x'));
  stream.SetPosition(4000);
  report.SaveToStream(stream);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Data().substr(0, 6), "{\\rtf1");
  EXPECT_EQ(stream.Data().find('x'), std::string::npos);
}

TEST(RtfReport, LandscapePaperIsSaidSo) {
  TRtfReport report;
  report.PaperWidth = 29.7;
  report.PaperHeight = 21;
  std::string flat = Flat(report);
  // A width of 29.7 cm and a height of 21 cm become 16838 and 11906 twips. Upright paper gets no
  // \landscape.
  EXPECT_NE(flat.find("\\paperw16838\\paperh11906"), std::string::npos);
  EXPECT_NE(flat.find("\\landscape "), std::string::npos);
  report.PaperWidth = 21;
  report.PaperHeight = 29.7;
  EXPECT_EQ(Flat(report).find("\\landscape"), std::string::npos);
}

TEST(RtfReport, PageNumbersGoIntoACentredFooter) {
  TRtfReport report;
  EXPECT_EQ(Flat(report).find("\\footer"), std::string::npos);
  report.PageNumbers = true;
  // Without PageNumbers there is no footer. With them the footer is a centred paragraph of "Side"
  // followed by the page-number field.
  EXPECT_NE(Flat(report).find("\\pard {\\footer {\\pard \\qc Side \\chpgn}}\\pard "), std::string::npos);
}

TEST(ReportRow, BordersSpreadOverTheCellsThereAre) {
  struct Case {
    int cells;
    uint8_t borders;
    std::vector<uint8_t> expected;
  };
  // With bdAll, top and bottom go to every cell, but left only to the first and right only to the
  // last; a single cell gets all four. With left and right only, a middle cell gets 0.
  const Case cases[] = {
      {1, bdAll, {bdAll}},
      {2, bdAll, {bdTop | bdLeft | bdBottom, bdTop | bdRight | bdBottom}},
      {3, bdAll, {bdTop | bdLeft | bdBottom, bdTop | bdBottom, bdTop | bdRight | bdBottom}},
      {3, bdLeft | bdRight, {bdLeft, 0, bdRight}},
      {3, bdTop, {bdTop, bdTop, bdTop}},
  };
  for (const Case& c : cases) {
    TReportRow row;
    row.SetCellCount(c.cells);
    row.SetBorders(c.borders);
    for (int i = 0; i < c.cells; ++i)
      EXPECT_EQ(row.GetCell(i).Borders, c.expected[static_cast<size_t>(i)]) << c.cells << " cells, cell " << i;
  }
  TReportRow row;
  row.SetCellCount(2);
  row.SetBorders(bdAll);
  // SetBorders applies only to the cells present when it is called.
  row.AddCell();
  EXPECT_EQ(row.GetCell(2).Borders, 0) << "cells added later get nothing";
}

TEST(RtfReport, BorderWordsFollowTheCellsBits) {
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{2, "a"}, {2, "b"}, {2, "c"}});
  row.SetBorders(bdAll);
  std::string body = Body(report);
  const std::string t = "\\clbrdrt\\brdrs\\brdrw10 ", l = "\\clbrdrl\\brdrs\\brdrw10 ",
                    b = "\\clbrdrb\\brdrs\\brdrw10 ", r = "\\clbrdrr\\brdrs\\brdrw10 ";
  const std::string shade = "\\clcbpat2\\clvertalt";
  // Cell edges are cumulative. Three 2 cm cells end at 1134, 2268 and 3402 twips, which is 567
  // twips per centimetre. \clcbpat2 is the body grey.
  EXPECT_NE(body.find("\\trgaph70\\trleft-70" + t + l + b + shade + "\\cellx1134" + t + b + shade + "\\cellx2268" +
                      t + b + r + shade + "\\cellx3402\\intbl"),
            std::string::npos)
      << body;
}

TEST(RtfReport, OnlyCellsOffWhiteAreShaded) {
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{1, "body"}, {1, "white"}});
  // A solid white brush still adds white as colour 3 to the table, but its cell is written without
  // any \clcbpat word.
  row.GetCell(1).SetBrush(TBrush{TBrush::Solid, platform::gfx::kWhite});
  std::string flat = Flat(report);
  // Colour 1 is the body font's black, 2 the body grey, 3 white.
  EXPECT_NE(flat.find("{\\colortbl;\\red0\\green0\\blue0;\\red252\\green252\\blue252;\\red255\\green255\\blue255;}"),
            std::string::npos)
      << flat;
  EXPECT_EQ(Count(flat, "\\clcbpat"), 1u);
  // Two 1 cm cells: the grey one ends at 567 twips, and the white one, with no shading word, at
  // 1134.
  EXPECT_NE(flat.find("\\clcbpat2\\clvertalt\\cellx567\\clvertalt\\cellx1134"), std::string::npos) << flat;
}

TEST(RtfReport, CellTextKeepsItsLineBreaksAndTabs) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"a\r\nb\tc", " a\\par b\\tab c\\cell "},
      {"a\rb\nc", " a\\par b\\par c\\cell "},
      {"a\n\rb", " a\\par \\par b\\cell "},
      {"{\\b fet}", " {\\b fet}\\cell "},  // callers may put RTF into cells
      {"", " \\cell "},
  };
  for (const Case& c : cases) {
    TRtfReport report;
    AddRowOf(report, {{3, c.text}});
    EXPECT_NE(Body(report).find(c.written), std::string::npos) << c.text;
  }
}

TEST(RtfReport, InvisibleCellsAreLeftOutAndTakeNoWidth) {
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{2, "one"}, {3, "hidden"}, {4, "two"}});
  row.GetCell(1).Visible = false;
  // TotalWidth adds visible cells only, 2 + 4 = 6 cm. The edges are 1134 and 3402 twips, and the
  // hidden cell's text and \cell are left out.
  EXPECT_EQ(row.TotalWidth(), 6);
  std::string body = Body(report);
  EXPECT_NE(body.find("\\cellx1134\\clcbpat2\\clvertalt\\cellx3402\\intbl"), std::string::npos) << body;
  EXPECT_EQ(body.find("hidden"), std::string::npos);
  EXPECT_EQ(Count(body, "\\cell "), 2u);
}

TEST(RtfReport, RowsWithoutCellsAreSkipped) {
  TRtfReport report;
  report.AddRow();
  AddRowOf(report, {{1, "x"}});
  report.AddRow();
  // Two empty rows around a one-cell row: only the one-cell row writes a \trowd group.
  EXPECT_EQ(Count(Flat(report), "{\\trowd "), 1u);
}

TEST(RtfReport, RowWordsForHeightPageBreakAndRepeatedHeader) {
  TRtfReport report;
  TReportRow& header = AddRowOf(report, {{2, "Kolonne"}});
  header.SetStyle(kStyleColumnHeader);
  TReportRow& body = AddRowOf(report, {{2, "Verdi"}});
  body.Height = 1.0;
  body.PageBreakBefore = true;
  std::string flat = Body(report);
  // The column-header style marks its row \trhdr. Height 1.0 is written as \trrh-567, and a
  // negative value in RTF means an exact height. PageBreakBefore writes \page just before the
  // row's group.
  EXPECT_NE(flat.find("{\\trowd \\trgaph70\\trleft-70\\trhdr"), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\page {\\trowd \\trrh-567\\trgaph70\\trleft-70\\clcbpat"), std::string::npos) << flat;
  EXPECT_EQ(Count(flat, "\\trhdr"), 1u);
  // Each row's group closes with "\row }" and returns to left alignment.
  EXPECT_EQ(Count(flat, "\\row }\\ql "), 2u);
}

// A table's title, its headings and its first row are kept with the row
// after them, and the row before its last with the last, and only those:
// the RTF engine, which keeps a paragraph's keep flags past the end of the
// group that set them, reads the same rows kept as a reader that restores
// them does, and nothing after the table kept.
TEST(RtfReport, OnlyTheHeadAndTheRowBeforeTheLastAreKeptWithTheNext) {
  TRtfReport report;
  AddRowOf(report, {{4, "Konto"}}).SetStyle(kStyleTitle);
  AddRowOf(report, {{2, "Dato"}, {2, "Saldo"}}).SetStyle(kStyleColumnHeader);
  for (const char* date : {"01.01.27", "31.12.27", "31.12.28", "31.12.29"})
    AddRowOf(report, {{2, date}, {2, "1.000,00"}});
  const std::unique_ptr<rtf::TBuildDocument> document = rtf::test::ReadRtf(Save(report));
  rtf::TTextSequence& body = *document->GetSections().at(0)->GetContent();
  auto* table = rtf::test::ItemAs<rtf::TTableParagraph>(body, 0);
  ASSERT_NE(table, nullptr);
  std::vector<bool> kept;
  for (int r = 0; r < table->ItemCount(); ++r) kept.push_back(dynamic_cast<rtf::TTableRow&>(*table->GetItem(r)).KeepWithNext);
  // Six rows: title, headings, then four data rows. The first three are kept with the next, then
  // the second data row is not, the third, being before the last, is, and the last is not.
  EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, true, false}));
  auto* after = rtf::test::ItemAs<rtf::TAttributedText>(body, 1);
  ASSERT_NE(after, nullptr);
  // The paragraph after the table is read as not kept with the next.
  EXPECT_FALSE(after->KeepNext);
}

// A row with space before it starts a table of its own, below an empty
// paragraph of exactly that height: the parts of a report written one below
// the other each have a first heading row of their own, which the RTF engine
// repeats on the pages the part goes on to.
TEST(RtfReport, ARowWithSpaceBeforeItStartsATableOfItsOwn) {
  TRtfReport report;
  for (const char* part : {"Del 1", "Del 2"}) {
    TReportRow& title = AddRowOf(report, {{4, part}});
    title.SetStyle(kStyleTitle);
    // part[4] is the last character of "Del 2", so only the second part's title has space before
    // it.
    if (part[4] == '2') title.SpaceBefore = 0.4;
    AddRowOf(report, {{2, "Dato"}, {2, part}}).SetStyle(kStyleColumnHeader);
    AddRowOf(report, {{2, "01.01.27"}, {2, "1.000,00"}});
  }
  const std::unique_ptr<rtf::TBuildDocument> document = rtf::test::ReadRtf(Save(report));
  rtf::TTextSequence& body = *document->GetSections().at(0)->GetContent();
  auto* first = rtf::test::ItemAs<rtf::TTableParagraph>(body, 0);
  auto* space = rtf::test::ItemAs<rtf::TAttributedText>(body, 1);
  auto* second = rtf::test::ItemAs<rtf::TTableParagraph>(body, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(space, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->ItemCount(), 3);
  EXPECT_EQ(second->ItemCount(), 3);
  // The empty paragraph's negative line spacing sets its height to exactly 0.4 cm.
  EXPECT_EQ(space->LineSpacing, -CmToTwips(0.4));
  EXPECT_FALSE(space->KeepNext);
  for (auto* table : {first, second})
    EXPECT_TRUE(dynamic_cast<rtf::TTableRow&>(*table->GetItem(1)).Definition->IsHeaderRow());
}

TEST(RtfReport, StylesGiveFontsBrushesAndVerticalAlignment) {
  struct Case {
    uint8_t style;
    int size;
    uint8_t fontStyle;
    platform::gfx::Color font, brush;
    uint8_t vertical;
  };
  using platform::gfx::MakeColor;
  // Font sizes are in points. A colour of 0 is black.
  const Case cases[] = {
      {kStyleBody, 8, 0, 0, MakeColor(252, 252, 252), vaTop},
      {kStyleTitle, 10, fsBold, platform::gfx::kWhite, MakeColor(69, 112, 222), vaCenter},
      {kStyleColumnHeader, 8, fsBold | fsItalic, 0, MakeColor(169, 216, 214), vaCenter},
      {kStyleEmphasis, 8, fsBold, 0, MakeColor(234, 234, 234), vaTop},
  };
  for (const Case& c : cases) {
    TReportRow row;
    // One cell added before SetStyle and one after: SetStyle restyles the cells the row already
    // has, and AddCell styles a new cell with the row's current style.
    row.AddCell();        // styled when the style changes
    row.SetStyle(c.style);
    row.AddCell();        // styled when added
    for (int i = 0; i < 2; ++i) {
      const TReportCell& cell = row.GetCell(i);
      EXPECT_EQ(cell.Font.Name, "Arial");
      EXPECT_EQ(cell.Font.Size, c.size) << int(c.style);
      EXPECT_EQ(cell.Font.Style, c.fontStyle) << int(c.style);
      EXPECT_EQ(cell.Font.Color, c.font) << int(c.style);
      EXPECT_EQ(cell.Brush.Color, c.brush) << int(c.style);
      EXPECT_EQ(cell.VertAlignment, c.vertical) << int(c.style);
    }
  }
}

TEST(RtfReport, ChangedStylesReachNewCells) {
  ScopedStyles keep;
  // Cells styled after this change get the new font. 11 points is written as \fs22 because RTF
  // sizes are in half points.
  ReportStyles()[kStyleEmphasis].Font.Name = "Times New Roman";
  ReportStyles()[kStyleEmphasis].Font.Size = 11;
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{2, "a"}});
  row.SetStyle(kStyleEmphasis);
  std::string flat = Flat(report);
  EXPECT_NE(flat.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Times New Roman;}}"), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\plain\\f0\\fs22\\cf1\\b\\ql a\\cell "), std::string::npos) << flat;
}

TEST(RtfReport, EachCellStartsFromPlainText) {
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{2, "fet"}, {2, "vanlig"}, {2, "skr\xE5"}});
  row.GetCell(0).Font.Style = fsBold | fsUnderline;
  row.GetCell(1).Alignment = alRight;
  row.GetCell(2).Font.Style = fsItalic;
  row.GetCell(2).Alignment = alCenter;
  std::string body = Body(report);
  // Each cell restarts with \plain, then font, size (8 points as \fs16), colour 1, style words and
  // alignment. No formatting carries over from the cell before.
  EXPECT_NE(body.find("\\intbl\\plain\\f0\\fs16\\cf1\\b\\ul\\ql fet\\cell "
                      "\\plain\\f0\\fs16\\cf1\\qr vanlig\\cell "
                      "\\plain\\f0\\fs16\\cf1\\i\\qc skr\xE5\\cell \\row }\\ql "),
            std::string::npos)
      << body;
}

TEST(RtfReport, FontsAndColoursAreListedOnceInTheOrderMet) {
  TRtfReport report;
  TReportRow& row = AddRowOf(report, {{1, "a"}, {1, "b"}, {1, "c"}, {1, "d"}});
  // Font names match regardless of case, so "ARIAL" reuses f0. A different charset with the same
  // name is a new entry, f1.
  row.GetCell(1).Font.Name = "ARIAL";  // the same font
  row.GetCell(2).Font.Charset = 2;     // another one
  row.GetCell(3).Font.Name = "Courier New";
  row.GetCell(3).Font.Color = platform::gfx::MakeColor(1, 2, 3);
  // A hidden cell is not written, but its font and colour still enter the tables.
  row.GetCell(3).Visible = false;  // still listed
  std::string flat = Flat(report);
  EXPECT_NE(flat.find("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}{\\f1\\fnil\\fcharset2 Arial;}"
                      "{\\f2\\fnil\\fcharset0 Courier New;}}"),
            std::string::npos)
      << flat;
  // After black and the body grey comes only the hidden cell's colour; no white is listed, because
  // no cell uses it.
  EXPECT_NE(flat.find("{\\colortbl;\\red0\\green0\\blue0;\\red252\\green252\\blue252;\\red1\\green2\\blue3;}"),
            std::string::npos)
      << flat;
  EXPECT_NE(flat.find("\\plain\\f0\\fs16\\cf1\\ql b\\cell \\plain\\f1\\fs16"), std::string::npos) << flat;
}

TEST(RtfReport, LinesBreakBetweenFragmentsOnly) {
  TRtfReport report;
  for (int r = 0; r < 5; ++r) AddRowOf(report, {{2, "en ganske lang tekst"}, {3, "mer"}, {4, "enda mer"}});
  std::string text = Save(report);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    std::string line = text.substr(start, end - start);
    // A line is broken only once it passes 80 characters, and only at a fragment boundary. The
    // next line begins with a control word, a brace or the start of a cell's text.
    EXPECT_GT(line.size(), 80u) << "a line is broken only once it is longer than 80";
    EXPECT_LT(line.size(), 200u);
    // The next line never starts inside a control word or with a loose blank.
    EXPECT_TRUE(text[end + 2] == '\\' || text[end + 2] == '{' || text[end + 2] == '}' ||
                text.compare(end + 2, 3, "en ") == 0 || text.compare(end + 2, 3, "mer") == 0 ||
                text.compare(end + 2, 4, "enda") == 0)
        << text.substr(end + 2, 20);
    start = end + 2;
  }
}

TEST(RtfReport, ReportsSideBySide) {
  TRtfReport left, right;
  // The widest left row is 5 cm. Each right-hand cell is moved to 5.7 cm: row 0 gets a 0.7 cm
  // spacer and row 1, being 4 cm wide, a 1.7 cm one.
  AddRowOf(left, {{3, "L1"}, {2, "L1b"}});  // 5 cm, the widest
  AddRowOf(left, {{4, "L2"}});
  for (int i = 1; i <= 4; ++i) AddRowOf(right, {{1.5, "R"}});
  right.GetRow(0).GetCell(0).Font.Style = fsBold;
  left.AppendBeside(right);

  ASSERT_EQ(left.RowCount(), 4);
  EXPECT_EQ(right.RowCount(), 4) << "the other report is not changed";
  EXPECT_EQ(right.GetRow(0).CellCount(), 1);

  const TReportRow& first = left.GetRow(0);
  ASSERT_EQ(first.CellCount(), 4);
  EXPECT_DOUBLE_EQ(first.GetCell(2).Width, 0.7);
  EXPECT_DOUBLE_EQ(left.GetRow(1).GetCell(1).Width, 1.7);
  for (int r = 2; r < 4; ++r) {
    const TReportRow& row = left.GetRow(r);
    ASSERT_EQ(row.CellCount(), 2) << "a spacer, then the other report's cell";
    // The right report's extra rows get a single spacer as wide as the whole left part, with a
    // clear brush and no borders.
    EXPECT_DOUBLE_EQ(row.GetCell(0).Width, 5.7);
    EXPECT_EQ(row.GetCell(0).Brush.Style, TBrush::Clear);
    EXPECT_EQ(row.GetCell(0).Borders, 0);
  }
  const TReportCell& copied = first.GetCell(3);
  EXPECT_EQ(copied.Text, "R");
  EXPECT_EQ(copied.Width, 1.5);
  EXPECT_TRUE(copied.Font.Bold());
  // Every right-hand cell now starts at the same place.
  for (int r = 0; r < 4; ++r) {
    const TReportRow& row = left.GetRow(r);
    EXPECT_DOUBLE_EQ(row.TotalWidth() - row.GetCell(row.CellCount() - 1).Width, 5.7) << r;
  }

  // The spacer of a shaded title row paints nothing; the title cells keep their colour.
  TRtfReport titled, beside;
  AddRowOf(titled, {{3, "Konto"}});
  AddRowOf(beside, {{3, "Resultat"}});
  titled.GetRow(0).SetStyle(kStyleTitle);
  beside.GetRow(0).SetStyle(kStyleTitle);
  titled.AppendBeside(beside);
  kor::MemoryStream written;
  titled.SaveToStream(written);
  const std::string rtf = kor::ReplaceText("\r\n", "", written.Data());
  const std::size_t row = rtf.find("{\\trowd ");
  const std::string definitions = rtf.substr(row, rtf.find("\\intbl", row) - row);
  // Only the two title cells are shaded. The part between the first and the second \cellx is the
  // spacer's definition, and it has no \clcbpat.
  EXPECT_EQ(Count(definitions, "\\clcbpat"), 2u) << definitions;
  const std::size_t spacerFrom = definitions.find("\\cellx"), spacerTo = definitions.find("\\cellx", spacerFrom + 1);
  EXPECT_EQ(definitions.substr(spacerFrom, spacerTo - spacerFrom).find("\\clcbpat"), std::string::npos) << definitions;

  TRtfReport two, four;
  AddRowOf(two, {{2, "a"}});
  AddRowOf(two, {{2, "b"}});
  for (int i = 0; i < 4; ++i) AddRowOf(four, {{2, "c"}});
  two.AppendBeside(four);
  // When the right report has more rows, the left one grows to match: two rows become four.
  EXPECT_EQ(two.RowCount(), 4);
}

TEST(RtfReport, CopyFromLeavesTheVerticalAlignment) {
  TReportCell source, target;
  source.Alignment = alCenter;
  source.VertAlignment = vaBottom;
  source.Borders = bdTop;
  source.Text = "t";
  source.Width = 2.5;
  source.Visible = false;
  source.Font.Size = 12;
  source.Brush.Color = 7;
  // CopyFrom copies every field set here except VertAlignment, which keeps the target's default,
  // vaTop.
  target.CopyFrom(source);
  EXPECT_EQ(target.Alignment, alCenter);
  EXPECT_EQ(target.VertAlignment, vaTop);
  EXPECT_EQ(target.Borders, bdTop);
  EXPECT_EQ(target.Text, "t");
  EXPECT_EQ(target.Width, 2.5);
  EXPECT_FALSE(target.Visible);
  EXPECT_EQ(target.Font.Size, 12);
  EXPECT_EQ(target.Brush.Color, 7u);
}

TEST(RtfReport, IndexesOutOfBoundsRaise) {
  TRtfReport report;
  report.SetRowCount(2);
  report.GetRow(1).SetCellCount(3);
  EXPECT_EQ(report.GetRow(1).CellCount(), 3);
  // Each out-of-range access must throw EKorError with exactly this message. Row 0 has no cells,
  // so even GetCell(0) fails.
  auto expectOut = [](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const kor::EKorError& e) {
      EXPECT_STREQ(e.what(), "Index out of bounds");
    }
  };
  expectOut([&] { report.GetRow(-1); });
  expectOut([&] { report.GetRow(2); });
  expectOut([&] { report.GetRow(1).GetCell(3); });
  expectOut([&] { report.GetRow(0).GetCell(0); });
  // SetCellCount can also shrink a row, and SetRowCount(0) empties the report.
  report.GetRow(1).SetCellCount(1);
  EXPECT_EQ(report.GetRow(1).CellCount(), 1);
  report.SetRowCount(0);
  EXPECT_EQ(report.RowCount(), 0);
}

namespace {

class FailingStream : public kor::MemoryStream {
 public:
  using kor::MemoryStream::Write;
  void Write(const void* buffer, size_t count) override {
    // Fails only writes of more than 10 bytes, so the 3-byte "old" gets in and the report's first
    // larger write throws.
    if (count > 10) throw kor::EStreamError("disk full");
    kor::MemoryStream::Write(buffer, count);
  }
};

}  // namespace

TEST(RtfReport, AFailedWriteLeavesAnEmptyStream) {
  TRtfReport report;
  AddRowOf(report, {{2, "a"}});
  FailingStream stream;
  stream.Write("old", 3);
  // The error leaves SaveToStream, and the stream is left empty; the earlier "old" bytes are gone
  // as well.
  EXPECT_THROW(report.SaveToStream(stream), kor::EStreamError);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(ReportUnits, CentimetresAndTwips) {
  struct Case {
    int32_t twips;
    double cm;
  };
  const Case toCm[] = {{11906, 21.001}, {16838, 29.7}, {1417, 2.499}, {1440, 2.54}, {0, 0}, {-567, -1.0}};
  // Compared with EXPECT_EQ, so each conversion must give exactly these doubles, for example 11906
  // twips to 21.001 cm and -567 twips to -1.0.
  for (const Case& c : toCm) EXPECT_EQ(TwipsToCm(c.twips), c.cm) << c.twips;
  const Case toTwips[] = {{11906, 21.001}, {16838, 29.7}, {1417, 2.499}, {1440, 2.54}, {567, 1.0}, {-567, -1.0}};
  for (const Case& c : toTwips) EXPECT_EQ(CmToTwips(c.cm), c.twips) << c.cm;
  // A value too large for int32 is clamped to INT32_MAX.
  EXPECT_EQ(CmToTwips(1e12), INT32_MAX);
}

TEST(FontHelper, WidthsGrowWithCountAndSize) {
  TFontHelper& helper = FontHelper();
  EXPECT_EQ(helper.FontName, "Arial");
  // The arguments are the character, how many of it, and the font size in points. The tolerances
  // allow the per-character rounding to add up.
  double one = helper.TextWidthCm('x', 1, 8);
  double ten = helper.TextWidthCm('x', 10, 8);
  EXPECT_GT(one, 0.1);
  EXPECT_LT(one, 0.3);
  EXPECT_NEAR(ten, 10 * one, 10 * 0.0005 + 0.0005);
  EXPECT_NEAR(helper.TextWidthCm('x', 1, 16), 2 * one, 0.0015);
  EXPECT_GT(helper.TextWidthCm('W', 1, 8), helper.TextWidthCm('i', 1, 8));
  EXPECT_EQ(helper.TextWidthCm('\n', 5, 8), 0) << "control characters are not measured";
  // Liberation Sans keeps Arial's widths: "x" is 1024/2048 of an em, 67 of
  // the 133 1/3 pixels at 100 pt.
  EXPECT_EQ(helper.Widths['x'], 67);
  // One 8-point "x" measures exactly 0.189 cm, a value already rounded.
  EXPECT_EQ(one, 0.189);
}

TEST(FontHelper, AnotherFontOrStyleIsMeasuredAgain) {
  TFontHelper helper("Arial");
  double regular = helper.TextWidthCm('a', 10, 10);
  helper.Style = fsBold;
  // Setting Style alone does not trigger a new measurement. Cached widths stay until SetFontName
  // clears Measured.
  EXPECT_EQ(helper.TextWidthCm('a', 10, 10), regular) << "measured once until the name is set";
  helper.SetFontName("Arial");
  EXPECT_FALSE(helper.Measured);
  EXPECT_GT(helper.TextWidthCm('a', 10, 10), regular - 0.001);
  helper.Style = 0;
  helper.SetFontName("Courier New");
  // In a fixed-pitch font, "i" and "W" have the same width.
  EXPECT_EQ(helper.TextWidthCm('i', 1, 10), helper.TextWidthCm('W', 1, 10)) << "a fixed-pitch font";
}

// An independent reader finds every cell's text, also those after a bold cell.
TEST(RtfReport, UnrtfReadsTheTable) {
  // Skipped when unrtf is missing. The 30 rows after a bold title must each yield both their
  // amount and "slutt".
  if (system("command -v unrtf >/dev/null 2>&1") != 0) GTEST_SKIP() << "unrtf not installed";
  TRtfReport report;
  report.PageNumbers = true;
  TReportRow& title = AddRowOf(report, {{10, "Sparing"}});
  title.SetStyle(kStyleTitle);
  for (int r = 0; r < 30; ++r) AddRowOf(report, {{4, "Rad"}, {3, "1.234,50"}, {3, "slutt"}});
  char path[] = "/tmp/penvik-report-XXXXXX";
  // mkstemp creates the file and returns its descriptor. The descriptor is closed at once, the
  // file is written by its path and removed after reading.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  kor::WriteFileBytes(path, Save(report));
  std::string text = Capture(std::string("unrtf --text ") + path + " 2>/dev/null");
  std::remove(path);
  EXPECT_NE(text.find("Sparing"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "1.234,50"), 30u) << text;
  EXPECT_EQ(Count(text, "slutt"), 30u) << text;
}
