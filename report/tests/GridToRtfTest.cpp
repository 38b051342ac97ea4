/*
 * Tests for ComponentToRtfStream, which writes a grid component as an A4 RTF table. Fake grids
 * supply widths, texts, hidden rows and columns, alignments, fonts and colours. Convert runs the
 * conversion and flattens line breaks so that searches do not depend on wrapping, and Edges pulls
 * out each row's \cellx positions to check how the usable width is shared. Components that cannot
 * be printed must raise an error and leave the target stream unchanged.
 */
#include "report/output/GridToRtf.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "report/tests/FakeGrids.h"
#include "report/tests/ReportTestHelpers.h"

using namespace report;
using report::test::FakeAdvancedGrid;
using report::test::FakeKorGrid;
using report::test::Count;
using report::test::WithoutLineBreaks;

namespace {

// A non-zero return, or a stream not left at position 0, is reported as a failure while still
// returning the text.
std::string Convert(const ComponentView& grid, const std::string& title = "", bool landscape = false) {
  kor::MemoryStream stream;
  EXPECT_EQ(ComponentToRtfStream(title, grid, stream, landscape), 0);
  EXPECT_EQ(stream.Position(), 0);
  return WithoutLineBreaks(stream.Data());
}

// The \cellx edges of every row, in order.
std::vector<std::vector<int>> Edges(const std::string& flat) {
  // For each row, the \cellx values before its first \intbl are its cell definitions. Each value
  // is parsed from the digits right after the six-character control word; a missing next \cellx
  // gives npos, which ends the inner loop.
  std::vector<std::vector<int>> rows;
  for (size_t at = flat.find("{\\trowd"); at != std::string::npos; at = flat.find("{\\trowd", at + 1)) {
    size_t end = flat.find("\\intbl", at);
    std::vector<int> edges;
    for (size_t x = flat.find("\\cellx", at); x < end; x = flat.find("\\cellx", x + 1))
      edges.push_back(std::stoi(flat.substr(x + 6)));
    rows.push_back(edges);
  }
  return rows;
}

// Not a grid, so conversion must fail; its Name is expected in the error text.
class Form : public ComponentView {
 public:
  std::string Name() const override { return "foMain"; }
};

}  // namespace

// Widths 100, 50 and 50 of 200 share 17 cm, the 21 cm A4 width minus two 2 cm (1134 twips)
// margins. The edges are cumulative: 8.5, 12.75 and 17 cm, the same for the header row and the
// data row.
TEST(GridToRtf, ColumnsShareTheUsableWidthByTheirStoredWidths) {
  FakeKorGrid grid({100, 50, 50}, {{"Navn", "Sum", "Rente"}, {"a", "1", "2"}});
  std::string flat = Convert(grid);
  // 8.5, 4.25 and 4.25 cm: edges at 8.5, 12.75 and 17 cm.
  const std::vector<int> edges{CmToTwips(8.5), CmToTwips(12.75), CmToTwips(17.0)};
  EXPECT_EQ(Edges(flat), (std::vector<std::vector<int>>{edges, edges}));
  EXPECT_NE(flat.find("\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134"), std::string::npos);
  EXPECT_NE(flat.find("{\\footer {\\pard \\qc Side \\chpgn}}"), std::string::npos);
}

// Landscape leaves 29.7 - 4 = 25.7 cm, so two equal widths end at 12.85 and 25.7 cm; SetupA4Report
// returns this usable width for either orientation.
TEST(GridToRtf, LandscapeColumnsShare25Point7Centimetres) {
  FakeKorGrid grid({1, 1}, {{"a", "b"}});
  std::string flat = Convert(grid, "", true);
  EXPECT_NE(flat.find("\\paperw16838\\paperh11906"), std::string::npos);
  EXPECT_NE(flat.find("\\landscape "), std::string::npos);
  EXPECT_EQ(Edges(flat), (std::vector<std::vector<int>>{{CmToTwips(12.85), CmToTwips(25.7)}}));
  TRtfReport report;
  EXPECT_DOUBLE_EQ(SetupA4Report(false, report), 17.0);
  EXPECT_DOUBLE_EQ(SetupA4Report(true, report), 25.7);
}

// Row index 2 ("r2") and column index 1 are hidden. Four rows minus one gives three \row groups,
// and the first edge is 100 * 17 / 140 ≈ 12.14 cm.
TEST(GridToRtf, HiddenRowsAndColumnsOfAKorGridAreLeftOut) {
  FakeKorGrid grid({100, 60, 40}, {{"H1", "H2", "H3"}, {"r1", "x", "y"}, {"r2", "x", "y"}, {"r3", "x", "y"}});
  grid.hiddenRows = {2};
  grid.hiddenColumns = {1};
  std::string flat = Convert(grid);
  EXPECT_EQ(flat.find("r2"), std::string::npos);
  EXPECT_NE(flat.find("r3"), std::string::npos);
  EXPECT_EQ(Count(flat, "\\row }"), 3u);
  // Only the visible widths count: 100 and 40 share 17 cm.
  EXPECT_EQ(Edges(flat)[0], (std::vector<int>{CmToTwips(100 * 17.0 / 140), CmToTwips(17.0)}));
  EXPECT_EQ(flat.find("H2"), std::string::npos);
}

// Alignment codes 0, 2 and 6 come out as \ql, \qr and \qc. The one fixed header row is the only
// one marked \trhdr.
TEST(GridToRtf, FixedRowsBecomeRepeatedHeadersAndAlignmentFollowsTheColumn) {
  FakeKorGrid grid({10, 10, 10}, {{"A", "B", "C"}, {"1", "2", "3"}});
  grid.alignments = {0, 2, 6};
  std::string flat = Convert(grid);
  EXPECT_EQ(Count(flat, "\\trhdr"), 1u);
  EXPECT_LT(flat.find("\\trhdr"), flat.find("A\\cell"));
  EXPECT_NE(flat.find("\\ql 1\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\qr 2\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\qc 3\\cell "), std::string::npos) << flat;
  // Every cell has all four borders.
  EXPECT_EQ(Count(flat, "\\clbrdrt"), 6u);
  EXPECT_EQ(Count(flat, "\\clbrdrl"), 6u);
  EXPECT_EQ(Count(flat, "\\clbrdrr"), 6u);
  EXPECT_EQ(Count(flat, "\\clbrdrb"), 6u);
}

// The title row has a single cell spanning all 17 cm. Its colour table lists white first, so \cf1
// is white text, and \fs20 is 10 pt in half-points.
TEST(GridToRtf, TitleRowSpansTheWidthInTheTitleStyle) {
  FakeKorGrid grid({3, 1}, {{"a", "b"}});
  std::string without = Convert(grid);
  EXPECT_EQ(Count(without, "{\\trowd"), 1u);
  std::string with = Convert(grid, "Kontoutskrift");
  ASSERT_EQ(Count(with, "{\\trowd"), 2u);
  EXPECT_EQ(Edges(with)[0], (std::vector<int>{CmToTwips(17.0)}));
  // 10 pt bold white on the title blue.
  EXPECT_NE(with.find("\\red255\\green255\\blue255;\\red69\\green112\\blue222;"), std::string::npos) << with;
  EXPECT_NE(with.find("\\plain\\f0\\fs20\\cf1\\b\\ql Kontoutskrift\\cell "), std::string::npos) << with;
}

// With all widths zero, the three visible columns get 17/3 cm each. Row 1 is checked because row 0
// is the title row, and the title is escaped like the cells.
TEST(GridToRtf, TextsAreEscapedAndWidthlessColumnsShareEqually) {
  FakeKorGrid grid({0, 0, 0, 0}, {{"a\\b", "{x}", "c:\\temp", "ok"}});
  grid.hiddenColumns = {3};
  std::string flat = Convert(grid, "Sum {brutto}\\netto");
  EXPECT_NE(flat.find(" a\\\\b\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find(" \\{x\\}\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find(" c:\\\\temp\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find(" Sum \\{brutto\\}\\\\netto\\cell "), std::string::npos) << flat;
  const std::vector<int> thirds{CmToTwips(17.0 / 3), CmToTwips(2 * 17.0 / 3), CmToTwips(17.0)};
  EXPECT_EQ(Edges(flat)[1], thirds);
}

// A column-record grid raises EGridNotPrintable before anything is written: both the data and the
// position 3 must be unchanged.
TEST(GridToRtf, AKorGridOfColumnRecordsRaisesAndLeavesTheStream) {
  FakeKorGrid grid({1}, {{"a"}});
  grid.direction = RecordDirection::rdCol;
  kor::MemoryStream stream(std::string("as it was"));
  stream.SetPosition(3);
  try {
    ComponentToRtfStream("T", grid, stream, false);
    ADD_FAILURE() << "no error";
  } catch (const EGridNotPrintable& e) {
    EXPECT_STREQ(e.what(),
                 "Print Method is not yet implemented for this variant of KorGrids (when RecordDirection=rdCol)");
  }
  EXPECT_EQ(stream.Data(), "as it was");
  EXPECT_EQ(stream.Position(), 3);
}

TEST(GridToRtf, OtherComponentsRaiseAnErrorNamingThem) {
  Form form;
  kor::MemoryStream stream(std::string("untouched"));
  try {
    ComponentToRtfStream("T", form, stream, false);
    ADD_FAILURE() << "no error";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "ComponentToRtfStream Error: Unable to convert component to RTF stream (foMain)");
  }
  EXPECT_EQ(stream.Data(), "untouched");
}

// Column 2 is hidden, so widths 20, 40 and 40 (total 100) give edges at 3.4, 10.2 and 17 cm.
// Header cells use the bold title font with the column's right alignment. Body cells of column 1
// use the added Courier New font f1 in italic, and \fs16 is 8 pt.
TEST(GridToRtf, AdvancedGridsWriteEveryRowWithColumnFontsAndColours) {
  FakeAdvancedGrid grid({{"", "Bel\xF8p", "Skjult", "Dato"}, {"1", "100,00", "x", "01.01.2026"},
                         {"2", "200,00", "y", "01.02.2026"}});
  grid.fixedCols = 1;
  grid.widths = {20, 40, 500, 40};
  grid.columns[1].Alignment = alRight;
  grid.columns[1].Color = platform::gfx::MakeColor(255, 255, 200);
  grid.columns[1].Font.Name = "Courier New";
  grid.columns[1].Font.Style = fsItalic;
  grid.columns[1].TitleFont.Style = fsBold;
  grid.columns[0].Color = platform::gfx::MakeColor(10, 20, 30);  // a fixed column keeps the row style
  grid.columns[2].Visible = false;
  std::string flat = Convert(grid);
  EXPECT_EQ(Count(flat, "\\row }"), 3u) << "every row of an advanced grid is written";
  EXPECT_EQ(flat.find("Skjult"), std::string::npos);
  // 20, 40 and 40 share 17 cm; the hidden 500 does not count.
  EXPECT_EQ(Edges(flat)[0], (std::vector<int>{CmToTwips(3.4), CmToTwips(10.2), CmToTwips(17.0)}));
  EXPECT_NE(flat.find("{\\f1\\fnil\\fcharset0 Courier New;}"), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\plain\\f0\\fs16\\cf1\\b\\qr Bel\xF8p\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\plain\\f1\\fs16\\cf1\\i\\qr 100,00\\cell "), std::string::npos) << flat;
  EXPECT_NE(flat.find("\\red255\\green255\\blue200;"), std::string::npos);
  EXPECT_EQ(flat.find("\\red10\\green20\\blue30;"), std::string::npos) << "fixed cells keep the row's background";
  // Body rows: the fixed column keeps the body grey, the amount column is
  // yellow, the white date column is not shaded.
  const std::string second = flat.substr(flat.find("{\\trowd", flat.find("{\\trowd") + 1));
  EXPECT_EQ(Count(second.substr(0, second.find("\\intbl")), "\\clcbpat"), 2u) << second;
}
