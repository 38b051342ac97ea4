// A portrait report and a landscape report joined by the merger, printed on
// the spooler's file target and painted by the preview: both show the same
// pages, the landscape part on turned sheets, and every row is on paper.
#include <gtest/gtest.h>

#include <iterator>
#include <regex>
#include <string>

#include "library/dates/Clock.h"
#include "testsupport/rtf/PrintPreviewFixture.h"
#include "report/merge/RtfMerger.h"
#include "report/tests/ReportTestHelpers.h"

namespace report {
namespace {

class JoinPrint : public rtf::test::PrintPreviewFixture {};

}  // namespace

TEST_F(JoinPrint, AJoinedPortraitAndLandscapeReportPrintsAsItIsPreviewed) {
  kor::ScopedFixedClock clock(2024, 12, 24, 14, 30, 0);
  TRtfMerger merger;
  merger.AddStream(std::make_unique<kor::MemoryStream>(test::AmountsReport("Oversikt", false, 3)));
  merger.AddStream(std::make_unique<kor::MemoryStream>(test::AmountsReport("Forlop linje", true, 40)));
  kor::MemoryStream joined;
  merger.MergeToStream(joined, false);
  const std::string source = joined.Data();
  PrintAndPreview(source, "samlet", "Fake Laser");
  ExpectPagesAlike("samlet");
  ExpectEveryLinePrinted(source, "samlet");
  const std::vector<rtf::test::PdfPage> sheets = ReadPages(printedPdf_);
  ASSERT_GE(sheets.size(), 2u);
  EXPECT_LT(sheets[0].width, sheets[0].height);
  for (size_t i = 1; i < sheets.size(); ++i) EXPECT_GT(sheets[i].width, sheets[i].height) << "sheet " << i + 1;
  const std::string text = PdfText(printedPdf_);
  for (int i = 1; i <= 40; ++i) {
    const std::regex line("Forlop linje " + std::to_string(i) + "[^0-9]");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), line), std::sregex_iterator()), 1) << i;
  }
}

}  // namespace report
