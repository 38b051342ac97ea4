// LibreOffice reads the report tables, charts and grid tables we write and
// turns them into PDF; poppler judges the pages. Each run of the test suite
// converts all its documents in one office start.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "report/output/GridToRtf.h"
#include "report/output/KorGraph.h"
#include "report/output/RtfReport.h"
#include "report/tests/FakeGrids.h"
#include "report/tests/ReportTestHelpers.h"

using namespace report;
using report::test::Capture;
using report::test::Count;

namespace {

// Runs the given writer against a fresh memory stream and returns everything it wrote, so that
// each document's RTF can go straight into a file.
std::string Rtf(auto&& write) {
  kor::MemoryStream stream;
  write(stream);
  return stream.Data();
}

// Every document is written and converted once, in SetUpTestSuite, and each test only reads the
// resulting PDF files from the shared directory. status_ carries the converter's outcome to every
// test's SetUp.
class ReportOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp fills in the trailing X characters in place, so the buffer has to be writable. If it
    // fails, dir_ stays empty, status_ stays -1 and every test fails in SetUp.
    char dir[] = "/tmp/penvik-office-test-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;

    // Reports of two pages with a column-header row and page numbers in the
    // footer; one with a title row above its header. LibreOffice 7.4 drops
    // \trhdr when it reads RTF (a hand-written table shows the same), so it
    // cannot judge the repeated header; the unit tests check the word.
    for (bool titled : {true, false}) {
      TRtfReport report;
      report.PageNumbers = true;
      if (titled) {
        TReportRow& title = report.GetRow(report.AddRow());
        title.SetStyle(kStyleTitle);
        title.GetCell(title.AddCell()).Width = 15;
        title.GetCell(0).Text = "Sparekonto 2026";
      }
      TReportRow& header = report.GetRow(report.AddRow());
      header.SetStyle(kStyleColumnHeader);
      for (const char* text : {"Kolonnetittel", "Innskudd", "Renter"}) {
        TReportCell& cell = header.GetCell(header.AddCell());
        cell.Width = 5;
        cell.Text = text;
      }
      // The first test expects these 120 bordered rows to fill exactly two A4 pages, with the last
      // row on the second.
      for (int r = 1; r <= 120; ++r) {
        TReportRow& row = report.GetRow(report.AddRow());
        row.SetCellCount(3);
        for (int c = 0; c < 3; ++c) {
          row.GetCell(c).Width = 5;
          // pdftotext prints UTF-8, so the tests search its output for a different byte sequence
          // than the single byte written here.
          row.GetCell(c).Text = "m\xE5ned " + std::to_string(r);
        }
        // In the resulting RTF, bdAll puts the left edge on the first cell and the right edge on
        // the last cell only.
        row.SetBorders(bdAll);
      }
      kor::WriteFileBytes(dir_ + (titled ? "/titled.rtf" : "/report.rtf"),
                          Rtf([&](kor::Stream& s) { report.SaveToStream(s); }));
    }

    TKorImageGraph chart(620, 400);
    chart.Data.Add(kor::TValues());
    for (double v : {1000.0, 2000.0, 3000.0}) chart.Data.Get(0).Add(v);
    chart.Data.Add(kor::TValues());
    for (double v : {50.0, 150.0, 300.0}) chart.Data.Get(1).Add(v);
    chart.Data.Legend = {"Innskudd", "Renter"};
    chart.Data.YCaption = "Kroner";
    // Called once both series, the legend and the caption are set, before the chart is saved.
    chart.Data.PrepareScales();
    kor::WriteFileBytes(dir_ + "/chart.rtf", Rtf([&](kor::Stream& s) { chart.SaveToRtfStream(s); }));

    test::FakeKorGrid grid({100, 50, 50}, {{"Navn", "Sum", "Rente"}, {"Bolig", "1.000", "2,5"}});
    kor::WriteFileBytes(dir_ + "/grid.rtf",
                        Rtf([&](kor::Stream& s) { ComponentToRtfStream("Rentetabell", grid, s, true); }));

    // The script is found relative to the test data directory. All four documents go into one call
    // so that the office starts only once. system returns a wait status, which SetUp decodes.
    const std::string script = std::string(PENVIK_TEST_DATA) + "/../../../scripts/office-convert";
    status_ = system((script + " pdf " + dir_ + " " + dir_ + "/report.rtf " + dir_ + "/titled.rtf " + dir_ +
                      "/chart.rtf " + dir_ + "/grid.rtf")
                         .c_str());
  }

  // Any value of PENVIK_KEEP_OFFICE keeps the files, even an empty one, because only whether it is
  // set is checked.
  static void TearDownTestSuite() {
    // PENVIK_KEEP_OFFICE=1 keeps the documents and PDF files to look at.
    if (!dir_.empty() && !std::getenv("PENVIK_KEEP_OFFICE")) system(("rm -rf " + dir_).c_str());
  }

  void SetUp() override {
    // An exit code of 2 skips the test. Any other non-zero status, including the -1 left when
    // mkdtemp failed, fails it.
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status_, 0) << "office-convert failed";
  }

  static std::string Text(const std::string& name, int page = 0) {
    // Page 0 means the whole document. Otherwise -f and -l limit pdftotext to that one page. "-"
    // sends the text to standard output for Capture, and stderr is discarded.
    std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Capture("pdftotext -layout" + pages + " " + dir_ + "/" + name + ".pdf - 2>/dev/null");
  }
  // The tests match pdfinfo's lines with their exact padding, so the number of blanks after each
  // label matters.
  static std::string Info(const std::string& name) { return Capture("pdfinfo " + dir_ + "/" + name + ".pdf"); }

  static std::string dir_;
  static int status_;
};

std::string ReportOffice::dir_;
// Stays -1 until SetUpTestSuite has run the converter.
int ReportOffice::status_ = -1;

}  // namespace

TEST_F(ReportOffice, ReportRunsOverTwoNumberedPages) {
  std::string info = Info("report");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  // 595.3 by 841.8 points is A4 upright; the width is checked here and the height on the next
  // line.
  EXPECT_NE(info.find("Page size:       595.3"), std::string::npos) << info;
  EXPECT_NE(info.find(" x 841.8"), std::string::npos) << info;
  std::string first = Text("report", 1), second = Text("report", 2);
  EXPECT_NE(first.find("Kolonnetittel"), std::string::npos) << first;
  EXPECT_NE(second.find("m\xC3\xA5ned 120"), std::string::npos) << second;
  EXPECT_NE(first.find("Side 1"), std::string::npos) << first;
  EXPECT_NE(second.find("Side 2"), std::string::npos) << second;
  // All three cells of the last row hold the same text, so three hits show that the whole row was
  // printed.
  EXPECT_EQ(Count(Text("report"), "m\xC3\xA5ned 120"), 3u) << "every cell of the last row";
}

TEST_F(ReportOffice, TitleRowOpensTheFirstPage) {
  std::string first = Text("titled", 1), second = Text("titled", 2);
  EXPECT_NE(first.find("Sparekonto 2026"), std::string::npos) << first;
  // On page 1 the title comes before the column headings; page 2 has no title, so the title row is
  // not repeated.
  EXPECT_LT(first.find("Sparekonto 2026"), first.find("Kolonnetittel")) << first;
  EXPECT_EQ(second.find("Sparekonto 2026"), std::string::npos) << second;
  EXPECT_NE(second.find("Side 2"), std::string::npos) << second;
}

TEST_F(ReportOffice, ChartShowsItsLegendAndCaption) {
  std::string text = Text("chart");
  EXPECT_NE(text.find("Innskudd"), std::string::npos) << text;
  EXPECT_NE(text.find("Renter"), std::string::npos) << text;
  EXPECT_NE(text.find("Kroner"), std::string::npos) << text;
  // The largest value, 3000, appears with a point as its thousands separator.
  EXPECT_NE(text.find("3.000"), std::string::npos) << text;
  // On the paper Penvik prints, A4, not RTF's default US Letter.
  const std::string info = Info("chart");
  EXPECT_NE(info.find("pts (A4)"), std::string::npos) << info;
}

TEST_F(ReportOffice, LandscapeGridFillsALandscapePage) {
  std::string info = Info("grid");
  // Width and height are swapped compared with the report, which makes this a landscape A4 page.
  EXPECT_NE(info.find("Page size:       841.8"), std::string::npos) << info;
  EXPECT_NE(info.find(" x 595.3"), std::string::npos) << info;
  std::string text = Text("grid");
  EXPECT_NE(text.find("Rentetabell"), std::string::npos) << text;
  EXPECT_NE(text.find("Bolig"), std::string::npos) << text;
  EXPECT_NE(text.find("Side 1"), std::string::npos) << text;
}
