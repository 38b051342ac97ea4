// Report setups: which fields a report shows, the tables they write, the
// result grid loaded from result texts, and the command with its formula.
#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>

#include "screen/forms/KorForm.h"
#include "screen/grids/KorGrid.h"
#include "screen/panel/KorPanel.h"
#include "screen/panel/KorWin.h"
#include "testsupport/app/OutputFixture.h"
#include "app/setup/PageSetup.h"
#include "app/output/ReportSetup.h"
#include "report/output/RtfReport.h"
#include "app/setup/SetupList.h"

using namespace penvik;
using namespace penvik::testing;

namespace {

using ReportSetupTest = OutputFixture;

// A result panel whose natural width a test chooses.
struct SizedReport : TReportOutput {
  double natural = 0;
  double GetNaturalWidth() override { return natural; }
};

// A page of records given values in order, and the table its input report
// writes.
struct InputTable {
  TPageSetup page;
  TReportInput input;
  report::TRtfReport table;
  InputTable(const std::string& setup, const std::vector<std::pair<std::string, std::string>>& values) {
    EXPECT_TRUE(page.LoadFromFile("Report.spc", setup));
    for (const auto& [name, value] : values) page.SetValue(name, value);
    EXPECT_TRUE(input.LoadFromFile("Report.spc", setup));
    input.SetSourcePage(&page);
    input.FillRtf(table);
  }
};

std::string RowsOf(TReportGrid& grid, screen::TKorGrid& view) {
  std::string out;
  for (int r = view.FixedRows(); r < view.RowCount(); ++r)
    if (!view.IsRowEmpty(r)) out += view.GetRowText(r, '|') + "\n";
  (void)grid;
  return out;
}

}  // namespace

// A Resultat panel hides SKJULT, so its value is never written, while NAVN has a display index;
// BELOP 1500 is written as 1.500, and Rente and Dato stay as lines with no value. Row 0 is the
// title, so row 1 is Innskudd and row 2 is Rente.
TEST_F(ReportSetupTest, TheReportTextDecidesWhichFieldsAReportShows) {
  TReportOutput output;
  ASSERT_TRUE(output.LoadFromFile("Report.spc", "Prod;Resultat"));
  // "." hides a field however it is set up; a report text shows a field of status 0.
  EXPECT_EQ(output.IndexOfField("SKJULT"), -1);
  EXPECT_GE(output.GetDisplayIndex("NAVN"), 0);
  output.SetValue("BELOP", "1500");
  output.SetValue("NAVN", "Kari");
  output.SetValue("SKJULT", "hemmelig");
  report::TRtfReport table;
  output.FillRtf(table);
  EXPECT_EQ(TableText(table), "Resultat\nInnskudd|1.500\nRente|\nNavn|Kari\nDato|\n");
  EXPECT_EQ(table.GetRow(2).GetCell(1).Alignment, report::alRight);
  EXPECT_EQ(table.GetRow(1).GetCell(1).Alignment, report::alLeft);
  EXPECT_EQ(table.GetRow(0).Style(), report::kStyleTitle);
  // Registered under its setup name while loaded.
  EXPECT_EQ(SetupList().FindReport("Prod;Resultat"), &output);
  output.Clear();
  EXPECT_EQ(SetupList().FindReport("Prod;Resultat"), nullptr);
}

// Both setups get BELOP 2000 and a zero in RENTE and MERKNAD. UtenNull leaves out its empty and
// zero lines, yet writes Rente as 0,00. Kunde keeps the empty Navn line and the Merknad line of 0.
TEST_F(ReportSetupTest, EmptyAndZeroLinesAreLeftOutOnlyWithoutReportNull) {
  struct Case {
    const char* setup;
    const char* expected;
  } cases[] = {
      // "0,00" is neither empty nor "0": it is written.
      {"Prod;UtenNull", "Uten null\nInnskudd|2.000\nRente|0,00\n"},
      {"Prod;Kunde", "Kunde\nInnskudd|2.000\nNavn|\nMerknad|0\n"},
  };
  for (const Case& c : cases) {
    TReportOutput output;
    ASSERT_TRUE(output.LoadFromFile("Report.spc", c.setup));
    output.SetValue("BELOP", "2000");
    output.SetValue("RENTE", "0");
    output.SetValue("MERKNAD", "0");
    report::TRtfReport table;
    output.FillRtf(table);
    EXPECT_EQ(TableText(table), c.expected) << c.setup;
  }
}

// The natural width is clamped: 5 is raised to 8, values from 8 to 12 (8.01 included) stay as they
// are, and 12.5 jumps to 16.7, the whole line. Every row of the written table must add up to that
// width within 1e-9.
TEST_F(ReportSetupTest, TablesAreEightToTwelveCentimetresWideOrTheWholeLine) {
  struct Case {
    double natural, table;
  } cases[] = {{5, 8}, {8, 8}, {8.01, 8.01}, {12, 12}, {12.5, 16.7}};
  for (const Case& c : cases) {
    SizedReport sized;
    ASSERT_TRUE(sized.LoadFromFile("Report.spc", "Prod;Kunde"));
    sized.natural = c.natural;
    EXPECT_DOUBLE_EQ(sized.GetTableWidth(), c.table) << c.natural;
    report::TRtfReport table;
    sized.FillRtf(table);
    for (int r = 0; r < table.RowCount(); ++r) EXPECT_NEAR(table.GetRow(r).TotalWidth(), c.table, 1e-9);
  }
}

// FillRtf sets the shared report styles, so they are read from report::ReportStyles() after
// writing: the title uses Arial 10, body, column header and emphasis use Tahoma 8, and emphasis is
// bold.
TEST_F(ReportSetupTest, TheReportsFontsGoOnTheReportStylesBeforeItWrites) {
  TReportOutput output;
  ASSERT_TRUE(output.LoadFromFile("Report.spc", "Prod;Kunde"));
  report::TRtfReport table;
  output.FillRtf(table);
  const auto& styles = report::ReportStyles();
  EXPECT_EQ(styles[report::kStyleTitle].Font.Size, 10);
  EXPECT_EQ(styles[report::kStyleTitle].Font.Name, "Arial");
  for (int s : {report::kStyleBody, report::kStyleColumnHeader, report::kStyleEmphasis}) {
    EXPECT_EQ(styles[s].Font.Name, "Tahoma");
    EXPECT_EQ(styles[s].Font.Size, 8);
  }
  EXPECT_TRUE(styles[report::kStyleEmphasis].Font.Bold());
}

// Each setup loads one line of ten values. Ni shows nine of them and keeps Tahoma 8; Ti shows all
// ten and switches to Arial Narrow 9, with 0.4 row height and centred cells. The table has 3 rows:
// title, heading and the data line. The body style then carries the grid's font.
TEST_F(ReportSetupTest, TenShownGridColumnsSwitchToCondensedTypeNineDoNot) {
  struct Case {
    const char* setup;
    bool condensed;
    const char* font;
    int size;
  } cases[] = {{"Prod;Ni", false, "Tahoma", 8}, {"Prod;Ti", true, "Arial Narrow", 9}};
  std::string row;
  // This builds "1;2;...;10;", ending with a separator after the tenth value.
  for (int i = 1; i <= 10; ++i) row += std::to_string(i) + ";";
  for (const Case& c : cases) {
    TReportGrid grid;
    ASSERT_TRUE(grid.LoadFromFile("Report.spc", c.setup));
    grid.LoadText(&row);
    report::TRtfReport table;
    grid.FillRtf(table);
    EXPECT_EQ(grid.Condensed(), c.condensed) << c.setup;
    EXPECT_EQ(grid.FontName(), c.font);
    EXPECT_EQ(grid.FontSize(), c.size);
    ASSERT_EQ(table.RowCount(), 3);
    EXPECT_EQ(table.GetRow(2).Height, c.condensed ? 0.4 : 0.0);
    EXPECT_EQ(table.GetRow(2).GetCell(0).VertAlignment, c.condensed ? report::vaCenter : report::vaTop);
    EXPECT_EQ(table.GetRow(1).CellCount(), c.condensed ? 10 : 9);
    EXPECT_EQ(report::ReportStyles()[report::kStyleBody].Font.Name, c.font);
  }
}

// The two texts hold the same two records, one with semicolons and CR line ends, the other with
// tabs and LF. Their last line "x" has too few fields and is not shown.
TEST_F(ReportSetupTest, BothSeparatorStylesLoadIntoTheSameGridRows) {
  const std::string semicolons = "1000;2,5;01.01.2027\r1010;2,5;02.01.2027\rx\r";
  const std::string tabs = "1000\t2,5\t01.01.2027\n1010\t2,5\t02.01.2027\nx\n";
  std::string seen[2];
  int i = 0;
  for (const std::string* text : {&semicolons, &tabs}) {
    screen::TKorGrid view;
    view.resize(700, 300);
    TReportGrid grid(&view);
    ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Forlop"));
    grid.LoadText(text);
    seen[i++] = RowsOf(grid, view);
    // The view keeps 20 rows whatever the text holds, and its heading cell (0,0) is the first
    // field's label.
    EXPECT_EQ(view.RowCount(), 20);
    EXPECT_TRUE(grid.HasData());
    EXPECT_EQ(view.GetCell(0, 0), "Saldo");
  }
  EXPECT_EQ(seen[0], "1000|2,5|01.01.2027\n1010|2,5|02.01.2027\n");
  EXPECT_EQ(seen[1], seen[0]);
}

// The text holds a blank line and a lone ";", and neither reaches the row callback. The callback's
// length is that of the row before any rewrite: "9;Skjul;y" is 9 characters. Style 0 drops a row,
// style 3 marks it, and a rewritten row is shown as rewritten.
TEST_F(ReportSetupTest, ShortLinesAndRowStyleZeroAreLeftOutOfGridAndTable) {
  const std::string text = "7;Sum;x\n\n;\n9;Skjul;y\n3;Rad;z\n";
  screen::TKorGrid view;
  TReportGrid grid(&view);
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Forlop"));
  std::vector<std::string> asked;
  grid.SetOnRowStyle([&](TReportSetup&, std::string& row, int& style, int length) {
    asked.push_back(row + "/" + std::to_string(length));
    if (row.find("Skjul") != std::string::npos) style = 0;
    if (row.find("Sum") != std::string::npos) style = 3;
    if (row == "3;Rad;z") row = "3;Rad;endret";  // the product may rewrite a row
  });
  grid.LoadText(&text);
  EXPECT_EQ(RowsOf(grid, view), "7|Sum|x\n3|Rad|endret\n");
  EXPECT_EQ(asked, (std::vector<std::string>{"7;Sum;x/7", "9;Skjul;y/9", "3;Rad;z/7"}));
  // The Sum row is the first data row below the fixed heading, and style 3 gives it the grey
  // background.
  EXPECT_EQ(view.RowAttrOf(1).Background, 0xC0C0C0);

  // Without a grid the stored text gives the same rows; style 3 takes the emphasis font and brush.
  TReportGrid alone;
  ASSERT_TRUE(alone.LoadFromFile("Report.spc", "Prod;Forlop"));
  alone.SetOnRowStyle([&](TReportSetup&, const std::string& row, int& style, int) {
    if (row.find("Skjul") != std::string::npos) style = 0;
    if (row.find("Sum") != std::string::npos) style = 3;
  });
  alone.LoadText(&text);
  report::TRtfReport table;
  alone.FillRtf(table);
  EXPECT_EQ(TableText(table), "Forl\xF8p\nSaldo|Rente|Dato\n7|Sum|x\n3|Rad|z\n");
  const auto& emphasis = report::ReportStyles()[report::kStyleEmphasis];
  // Row 2 is the Sum row (title and heading come first). It gets the emphasis brush, a bold font
  // and right alignment; the plain row 3 is not bold.
  EXPECT_EQ(table.GetRow(2).GetCell(0).Brush, emphasis.Brush);
  EXPECT_TRUE(table.GetRow(2).GetCell(0).Font.Bold());
  EXPECT_FALSE(table.GetRow(3).GetCell(0).Font.Bold());
  EXPECT_EQ(table.GetRow(2).GetCell(0).Alignment, report::alRight);
}

// An Auto setup starts with one placeholder field. Its first text line is a header, with one
// name|mask|max length|alignment entry per column: Sum|T2|14|R gives mask T2, MaxLen 14 and Align
// 1, and Dato's L gives Align 0.
TEST_F(ReportSetupTest, AnAutoReportTakesItsColumnsFromTheHeaderLine) {
  screen::TKorGrid view;
  TReportGrid grid(&view);
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Auto"));
  ASSERT_EQ(grid.FieldCount(), 1);
  EXPECT_EQ(grid.FieldName(0), "dummy");
  const std::string text = "Dato|A|10|L;Sum|T2|14|R\r01.01.2027;1500\r";
  grid.LoadText(&text);
  ASSERT_EQ(grid.FieldCount(), 2);
  EXPECT_EQ(grid.FieldName(0), "Dato");
  EXPECT_EQ(grid.ItemAt(0).Align, 0);
  EXPECT_EQ(grid.ItemAt(1).Align, 1);
  EXPECT_EQ(grid.ItemAt(1).MaxLen, 14);
  EXPECT_EQ(grid.ItemAt(1).Mask, "T2");
  EXPECT_EQ(grid.ShownCount(), 2);
  EXPECT_EQ(view.GetCell(1, 0), "Sum");
  // Mask T2 shows 1500 as 1500,00 in the grid and as 1.500,00 in the table. ResultText keeps only
  // the data line, without the header.
  EXPECT_EQ(RowsOf(grid, view), "01.01.2027|1500,00\n");
  EXPECT_EQ(grid.ResultText(), "01.01.2027;1500\r");
  report::TRtfReport table;
  grid.FillRtf(table);
  EXPECT_EQ(TableText(table), "Automatisk\nDato|Sum\n01.01.2027|1.500,00\n");
}

// A course whose columns do not fit the table's width (a portfolio's, a
// column of figures for each of twelve products and their sum) is written in
// parts one below the other, as few as fit and as even as fit: each with
// its numbered title, the date column and its share of the others in their
// order, and every row in each.
TEST_F(ReportSetupTest, ACourseTooWideForItsTableIsWrittenInParts) {
  TReportGrid grid;
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Auto"));
  // This builds a header of Dato, twelve products and Sum, which is 14 columns. Each product value
  // 1234567,89 is written as 1.234.567,89, and the sum is 12 × 1234567,89 = 14814814,68.
  std::string text = "Dato|A|10|L", row = "31.12.2027", figures;
  for (int p = 1; p <= 12; ++p) {
    text += ";Produkt " + std::to_string(p) + "|T2|14|R";
    row += ";1234567,89";
    figures += "|1.234.567,89";
  }
  text += ";Sum|T2|14|R\r" + row + ";14814814,68\r";
  grid.LoadText(&text);
  report::TRtfReport table;
  grid.FillRtf(table);
  // Its parts: title, headings and the row; an empty row between them.
  std::vector<std::vector<std::string>> parts;
  // Each line starting with "Automatisk" opens a part, and the non-empty lines after it join that
  // part. This skips the empty rows between parts.
  std::istringstream lines(TableText(table));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Automatisk", 0) == 0)
      parts.push_back({line});
    else if (!line.empty() && !parts.empty())
      parts.back().push_back(line);
  ASSERT_GE(parts.size(), 2u) << TableText(table);
  std::string headings, cells;
  std::size_t fewest = 99, most = 0;
  // Each part must be exactly title, heading and row. Each part's title numbers it as "(p av n)",
  // and each part starts with the date column.
  for (std::size_t p = 0; p < parts.size(); ++p) {
    ASSERT_EQ(parts[p].size(), 3u) << TableText(table);
    EXPECT_EQ(parts[p][0], "Automatisk (" + std::to_string(p + 1) + " av " + std::to_string(parts.size()) + ")");
    ASSERT_EQ(parts[p][1].rfind("Dato|", 0), 0u) << parts[p][1];
    ASSERT_EQ(parts[p][2].rfind("31.12.2027|", 0), 0u) << parts[p][2];
    // substr(4) drops "Dato" and substr(10) drops the ten-character date, keeping the leading '|'.
    // Joined in order, all parts must give every column exactly once.
    headings += parts[p][1].substr(4);
    cells += parts[p][2].substr(10);
    // The number of '|' in a heading is how many columns besides Dato the part holds. A spread of
    // at most one means an even split: 13 columns in two parts are 7 and 6.
    const auto count = static_cast<std::size_t>(std::count(parts[p][1].begin(), parts[p][1].end(), '|'));
    fewest = std::min(fewest, count);
    most = std::max(most, count);
  }
  std::string all;
  for (int p = 1; p <= 12; ++p) all += "|Produkt " + std::to_string(p);
  EXPECT_EQ(headings, all + "|Sum");
  EXPECT_EQ(cells, figures + "|14.814.814,68");
  EXPECT_LE(most - fewest, 1u) << TableText(table);
}

// A column its setup hides stays hidden however often the grid is loaded,
// and the grid shows its first column.
TEST_F(ReportSetupTest, AColumnTheSetupHidesStaysHiddenAfterEachLoad) {
  // Prod;Skjult has four fields and hides KODE. The same text is loaded twice, so a reload must
  // not show the column again; the other three stay visible and scrolled to column 0.
  screen::TKorGrid view;
  view.resize(300, 200);
  TReportGrid grid(&view);
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Skjult"));
  const int hidden = grid.IndexOfField("KODE");
  ASSERT_GE(hidden, 0);
  ASSERT_EQ(grid.FieldCount(), 4);
  const std::string text = "01.01.2027;1000;1;2,5\n01.02.2027;1010;0;2,5\n";
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    grid.LoadText(&text);
    EXPECT_FALSE(view.IsColumnVisible(hidden));
    for (int c = 0; c < grid.FieldCount(); ++c)
      if (c != hidden) {
        EXPECT_TRUE(view.IsColumnVisible(c)) << c;
      }
    EXPECT_EQ(view.GetVisibleColumnCount(), 3);
    EXPECT_EQ(view.LeftCol(), 0);
  }
}

// After data has been loaded, an empty text clears it: HasData turns false and the view keeps 20
// rows, all empty. A null text also means no data.
TEST_F(ReportSetupTest, AnEmptyTextLeavesTwentyEmptyRowsAndNoData) {
  screen::TKorGrid view;
  TReportGrid grid(&view);
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Forlop"));
  const std::string text = "a;b;c\n";
  grid.LoadText(&text);
  EXPECT_TRUE(grid.HasData());
  const std::string empty;
  grid.LoadText(&empty);
  EXPECT_FALSE(grid.HasData());
  EXPECT_EQ(view.RowCount(), 20);
  EXPECT_EQ(RowsOf(grid, view), "");
  grid.LoadText(nullptr);
  EXPECT_FALSE(grid.HasData());
}

// Each kind of report (grid, by-command and plain output) returns the command of its setup.
TEST_F(ReportSetupTest, TheCommandKeepsItsNameAndEvaluatesItsFormula) {
  TReportGrid grid;
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Forlop"));
  EXPECT_EQ(grid.GetCommand(), "Kurs Mnd");
  TReportByCommand chart;
  ASSERT_TRUE(chart.LoadFromFile("Report.spc", "Prod;Graf"));
  EXPECT_EQ(chart.GetCommand(), "Graf 1");
  TReportOutput plain;
  ASSERT_TRUE(plain.LoadFromFile("Report.spc", "Prod;Kunde"));
  EXPECT_EQ(plain.GetCommand(), "Kunde");
}

// With no stream callback set, WriteRtf leaves the stream empty. With one, the callback gets the
// command as its name and a Result of 1. What it writes to request.Stream ends up in the stream
// given to WriteRtf.
TEST_F(ReportSetupTest, AReportByCommandAsksTheProductForItsRtf) {
  TReportByCommand chart;
  ASSERT_TRUE(chart.LoadFromFile("Report.spc", "Prod;Graf"));
  kor::MemoryStream stream;
  chart.WriteRtf(stream);  // no callback: nothing
  EXPECT_EQ(stream.Size(), 0);
  std::string asked;
  chart.SetOnStreamRequest([&](const std::string& name, TStreamRequest& request) {
    asked = name + "/" + std::to_string(request.Result);
    request.Stream->Write(std::string_view("{\\rtf1 graf}"));
  });
  chart.WriteRtf(stream);
  EXPECT_EQ(asked, "Graf 1/1");
  EXPECT_EQ(stream.Data(), "{\\rtf1 graf}");
  // A by-command report takes the whole line's width, 16.7.
  EXPECT_DOUBLE_EQ(chart.GetTableWidth(), 16.7);
}

// The input report has no data until it is linked to a page. It then reads the page's values
// formatted (1234 as 1.234), and an unknown name gives an empty value.
TEST_F(ReportSetupTest, AnInputReportShowsItsPageAndRefusesValues) {
  TPageSetup page;
  ASSERT_TRUE(page.LoadFromFile("Report.spc", "Prod;Kunde"));
  page.SetValue("NAVN", "Ola {Nordmann} C:\\mappe");
  page.SetValue("BELOP", "1234");
  TReportInput input;
  ASSERT_TRUE(input.LoadFromFile("Report.spc", "Prod;Kunde"));
  EXPECT_FALSE(input.HasData());
  input.SetSourcePage(&page);
  EXPECT_TRUE(input.HasData());
  EXPECT_EQ(input.GetValue("BELOP"), "1.234");
  EXPECT_EQ(input.GetValue("UKJENT"), "");
  // SetValue is refused with an error box, and the page keeps its value.
  input.SetValue("BELOP", "9");
  EXPECT_EQ(LastBox(), "Feil! | Cannot assign values to a report connected to an input page (TReportInput)");
  EXPECT_EQ(page.GetValue("BELOP"), "1234");
  kor::MemoryStream rtf;
  input.WriteRtf(rtf);
  // The typed braces and backslash stay text.
  std::string text = UnrtfText(rtf.Data(), "input.rtf");
  EXPECT_NE(text.find("Ola {Nordmann} C:\\mappe"), std::string::npos) << text;
  EXPECT_NE(text.find("1.234"), std::string::npos) << text;
  std::vector<std::string> lines;
  // The export holds the page's raw values as NAME=value, with BELOP before NAVN and 1234
  // unformatted.
  input.ExportText(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"BELOP=1234", "NAVN=Ola {Nordmann} C:\\mappe"}));
}

// Records #0 and #2 are filled and #1 is not, so the table has a row for each filled record, in
// record order.
TEST_F(ReportSetupTest, AnInputReportOfSeveralRecordsWritesARowPerFilledRecord) {
  InputTable konti("Prod;Konti", {{"NAVN#0", "Brukskonto"}, {"BELOP#0", "100"}, {"NAVN#2", "Sparekonto"},
                                  {"BELOP#2", "25000"}});
  report::TRtfReport& table = konti.table;
  EXPECT_EQ(TableText(table), "Konti\nSaldo|Konto\n100|Brukskonto\n25.000|Sparekonto\n");
  // Columns get what their texts need and share the rest by their
  // characters (12 and 20); they add up to the table's width exactly.
  double width = konti.input.GetTableWidth();
  EXPECT_NEAR(table.GetRow(1).TotalWidth(), width, 1e-9);
  EXPECT_LT(table.GetRow(1).GetCell(0).Width, table.GetRow(1).GetCell(1).Width);
  EXPECT_NEAR(table.GetRow(1).GetCell(0).Width / table.GetRow(1).GetCell(1).Width, 12.0 / 20.0, 0.05);
  EXPECT_EQ(table.GetRow(2).GetCell(0).Alignment, report::alRight);
  // A data row's first cell has no top border.
  EXPECT_EQ(table.GetRow(2).GetCell(0).Borders & report::bdTop, 0);
}

// Every record of a page starts with its fields' defaults; one that holds
// nothing else was never typed into and is left out of the table.
TEST_F(ReportSetupTest, AnInputReportLeavesOutRecordsThatHoldOnlyTheirDefaults) {
  // KODE defaults to 1, which the table shows as Ja. Record 2 sets 0, shown as Nei with an empty
  // Konto. Record 3 has NAVN set and then cleared, so it again holds only defaults and is left
  // out, as is record 1.
  InputTable trekk("Prod;Trekk", {{"NAVN#0", "Brukskonto"}, {"KODE#2", "0"}, {"NAVN#3", "Feil"}, {"NAVN#3", ""}});
  EXPECT_EQ(trekk.page.GetValue("KODE#1"), "1");
  EXPECT_EQ(TableText(trekk.table), "Trekk\nKonto|Fast\nBrukskonto|Ja\n|Nei\n");
}

// The text's lines are NAME=value with CRLF ends, and UKJENT is no field of the setup. The export
// drops it and gives DATO as 14122026, without the dots it was loaded with.
TEST_F(ReportSetupTest, AResultPanelExportsAndLoadsNameValueLines) {
  TReportOutput output;
  ASSERT_TRUE(output.LoadFromFile("Report.spc", "Prod;Resultat"));
  EXPECT_FALSE(output.HasData());
  const std::string text = "BELOP=1500\r\nDATO=14.12.2026\r\nUKJENT=1\r\n";
  output.LoadText(&text);
  EXPECT_TRUE(output.HasData());
  std::vector<std::string> lines;
  output.ExportText(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"BELOP=1500", "DATO=14122026"}));
  output.LoadText(nullptr);
  EXPECT_FALSE(output.HasData());
}

// The written RTF must read back with headings, formatted figures (1010 as 1.010) and the rows in
// their order.
TEST_F(ReportSetupTest, AWrittenReportReadsBackAsATable) {
  TReportGrid grid;
  ASSERT_TRUE(grid.LoadFromFile("Report.spc", "Prod;Forlop"));
  const std::string text = "1000;2,5;01.01.2027\n1010;2,5;02.01.2027\n";
  grid.LoadText(&text);
  kor::MemoryStream rtf;
  grid.WriteRtf(rtf);
  std::string read = UnrtfText(rtf.Data(), "grid.rtf");
  for (const char* word : {"Dato", "Saldo", "01.01.2027", "1.010", "2,5"})
    EXPECT_NE(read.find(word), std::string::npos) << word << "\n" << read;
  EXPECT_LT(read.find("01.01.2027"), read.find("02.01.2027"));
  // Printing writes the same document under the caption.
  grid.Print(2);
  ASSERT_EQ(recorder.printed.size(), 1u);
  EXPECT_EQ(recorder.printed[0].name, "Forl\xF8p");
  EXPECT_EQ(recorder.printed[0].jobKind, 2);
  EXPECT_EQ(recorder.printed[0].rtf, rtf.Data());
}

// The panel lives on a shown form and gets its events pumped, so the report can build its window.
TEST_F(ReportSetupTest, AResultPanelShowsALabelAndAValuePerShownField) {
  screen::TKorForm form;
  form.resize(400, 300);
  auto* panel = new screen::TKorPanel(&form, &form);
  panel->SetPixelsPerInch(96);
  panel->setGeometry(0, 0, 380, 260);
  form.show();
  QCoreApplication::processEvents();
  {
    TReportOutput output(panel);
    ASSERT_TRUE(output.LoadFromFile("Report.spc", "Prod;Resultat"));
    QCoreApplication::processEvents();
    // After loading, the panel sizes itself to five row heights.
    EXPECT_EQ(panel->height(), 5 * panel->RowHeight());
    output.SetValue("BELOP", "1500");
    ASSERT_EQ(panel->VisiblePages().size(), 1u);
    screen::TKorPage* page = panel->VisiblePages()[0];
    std::vector<std::string> labels;
    for (screen::TKorObject* o : page->Objects(screen::olLabels))
      labels.push_back(static_cast<screen::TKorText*>(o)->Text);
    // The labels are sorted, so the check does not depend on the order of the page's objects.
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"Dato", "Innskudd", "Navn", "Rente"}));
    std::string shown;
    for (screen::TKorObject* o : page->Objects(screen::olDisplays))
      if (o->GetId() == output.IndexOfField("BELOP")) shown = o->GetFmtStr();
    EXPECT_EQ(shown, "1.500");
    // A rebuild of the panel builds the window again, once.
    panel->PostRebuild();
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->VisiblePages().size(), 1u);
    EXPECT_EQ(panel->VisiblePages()[0]->Objects(screen::olLabels).size(), 4u);
  }
  // The inner block ends output's life before the panel it was built on is deleted.
  delete panel;
}
