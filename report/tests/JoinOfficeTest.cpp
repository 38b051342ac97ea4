// Joined and merged documents with their own page setup, read by LibreOffice
// and unrtf: three reports (each with a heading line) joined with page
// breaks keep their orientation,
// and a template that links documents with their own margins after
// @FIRSTPAGE converts with all its text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "library/dates/Clock.h"
#include "library/core/Stream.h"
#include "report/merge/RtfExtended.h"
#include "report/merge/RtfMerger.h"
#include "testsupport/rtf/PageOutputs.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "report/output/RtfReport.h"
#include "report/tests/ReportTestHelpers.h"
#include "testsupport/sys/PlainNumber.h"

using report::test::Capture;

namespace report {
namespace {

std::unique_ptr<kor::Stream> Report(const std::string& title, bool landscape, int rows = 1) {
  std::string text = test::AmountsReport(title, landscape, rows);
  // A heading line before the table: LibreOffice drops the break before a
  // section that begins with a table, so the pages are only comparable so.
  const size_t body = text.find("\\pard ");
  text.insert(body + 6, "Overskrift\\par ");
  return std::make_unique<kor::MemoryStream>(text);
}

class JoinOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/penvik-join-office-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    kor::ScopedFixedClock clock(2024, 12, 24, 14, 30, 0);
    TRtfMerger merger;
    merger.AddStream(Report("Rapport en", false));
    merger.AddStream(Report("Rapport to", true));
    merger.AddStream(Report("Rapport tre", false));
    kor::MemoryStream joined;
    merger.MergeToStream(joined, false);
    kor::WriteFileBytes(dir_ + "/samlet.rtf", joined.Data());
    TRtfMerger longer;
    longer.AddStream(Report("Oversikt", false));
    longer.AddStream(Report("Forlop", true, 40));
    kor::MemoryStream joinedLonger;
    longer.MergeToStream(joinedLonger, false);
    kor::WriteFileBytes(dir_ + "/langt.rtf", joinedLonger.Data());
    // Our own pages of both, laid out as the printer and the preview lay them out.
    for (const char* name : {"samlet", "langt"}) {
      kor::MemoryStream pdf;
      rtf::test::PaginateToPdf(*rtf::test::ReadRtf(kor::ReadFileBytes(dir_ + "/" + name + ".rtf")), pdf);
      kor::WriteFileBytes(dir_ + "/" + name + "-ours.pdf", pdf.Data());
    }

    const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}";
    kor::WriteFileBytes(dir_ + "/vedlegg1.rtf",
                        head + "\\margl2800\\margr2800\\margt2000\\margb2000\\pard\\f0 Vedlegg en med brede marger\\par}");
    kor::WriteFileBytes(dir_ + "/vedlegg2.rtf",
                        head + "\\paperw16838\\paperh11906\\landscape\\margl700\\margr700\\pard\\f0 Vedlegg to "
                               "liggende\\par}");
    TRtfExtended engine;
    engine.TemplateFolder = dir_ + "/";
    engine.UniformMargins = false;
    kor::MemoryStream source(head + "\\margl1417\\margr1417\\margt1417\\margb1417\\sectd\\pard\\f0 Forside\\par"
                                    "\\page @FIRSTPAGE @LINK(vedlegg1.rtf)\\page @LINK(vedlegg2.rtf)\\page Bakside\\par}"),
        merged;
    engine.Convert(source, merged);
    kor::WriteFileBytes(dir_ + "/mal.rtf", merged.Data());

    const std::string script = std::string(PENVIK_TEST_DATA) + "/../../../scripts/office-convert";
    status_ = system(
        (script + " pdf " + dir_ + " " + dir_ + "/samlet.rtf " + dir_ + "/langt.rtf " + dir_ + "/mal.rtf").c_str());
  }
  static void TearDownTestSuite() {
    if (!dir_.empty() && !std::getenv("PENVIK_KEEP_OFFICE")) system(("rm -rf " + dir_).c_str());
  }
  void SetUp() override {
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status_, 0) << "office-convert failed";
  }

  // Per page of the PDF: true when it is wider than high.
  static std::vector<bool> Landscape(const std::string& name) {
    const std::string info = Capture("pdfinfo -f 1 -l 99 " + dir_ + "/" + name + ".pdf 2>/dev/null");
    std::vector<bool> pages;
    const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
      pages.push_back(penvik::testing::PlainNumber((*it)[1]) > penvik::testing::PlainNumber((*it)[2]));
    return pages;
  }
  static std::string Text(const std::string& name, int page) {
    return Capture("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + dir_ + "/" + name +
                   ".pdf - 2>/dev/null");
  }

  static std::string dir_;
  static int status_;
};

std::string JoinOffice::dir_;
int JoinOffice::status_ = -1;

TEST_F(JoinOffice, JoinedReportsKeepTheirOrientationPageByPage) {
  EXPECT_EQ(Landscape("samlet"), (std::vector<bool>{false, true, false}));
  const char* const titles[] = {"Rapport en", "Rapport to", "Rapport tre"};
  for (int page = 1; page <= 3; ++page) {
    const std::string text = Text("samlet", page);
    EXPECT_NE(text.find(titles[page - 1]), std::string::npos) << page << ": " << text;
    EXPECT_NE(text.find("1.234,50"), std::string::npos) << page << ": " << text;
  }
  const std::string unrtf = Capture("unrtf --text " + dir_ + "/samlet.rtf 2>/dev/null");
  size_t at = 0;
  for (const char* title : titles) {
    at = unrtf.find(title, at);
    EXPECT_NE(at, std::string::npos) << title << "\n" << unrtf;
  }
}

// Our pages of joined reports are LibreOffice's: as many, each turned alike,
// a landscape part of many rows on landscape pages to its end.
TEST_F(JoinOffice, OurPagesOfJoinedReportsAreLibreOfficesPages) {
  for (const char* name : {"samlet", "langt"}) {
    const std::vector<bool> theirs = Landscape(name);
    EXPECT_GE(theirs.size(), 2u) << name;
    EXPECT_EQ(Landscape(std::string(name) + "-ours"), theirs) << name;
  }
}

TEST_F(JoinOffice, ATemplateWithFirstPageAndLinkedMarginsConvertsWithAllItsText) {
  const std::vector<bool> pages = Landscape("mal");
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages, (std::vector<bool>{false, false, true, false}));
  const char* const texts[] = {"Forside", "Vedlegg en med brede marger", "Vedlegg to liggende", "Bakside"};
  for (int page = 1; page <= 4; ++page)
    EXPECT_NE(Text("mal", page).find(texts[page - 1]), std::string::npos) << page << ": " << Text("mal", page);
  const std::string unrtf = Capture("unrtf --text " + dir_ + "/mal.rtf 2>/dev/null");
  for (const char* text : texts) EXPECT_NE(unrtf.find(text), std::string::npos) << text << "\n" << unrtf;
}

}  // namespace
}  // namespace report
