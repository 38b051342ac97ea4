/*
 * Tests for TRTFDocumentBuilder printing through the file print system that PrintFixture sets up.
 * BeginPrinting and EndPrinting brackets nest through NestLevel, and a job is spooled only when
 * the outermost bracket closes. Documents printed inside one bracket share a job, each starting on
 * a new page. A failure unwinds only the level that the failing call opened. Spooled job files are
 * turned into PDF and read back page by page with pdftotext, while a fixed clock keeps
 * time-dependent output steady.
 */
#include "report/document/DocumentBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "testsupport/rtf/PrintFixture.h"
#include "library/objects/PropertyLists.h"
#include "library/core/Stream.h"
#include "platform/sys/PrintQueues.h"

namespace report {
namespace {

std::string Doc(const std::string& body, const std::string& head = "") {
  // head goes between the font table and the body. The tests use it for paper words and footers.
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}" + head + "\\pard\\f0\\fs24 " + body + "\\par}";
}

// Jobs go to the spooler's file target: two queues without a PPD, the first
// the default one.
class Builder : public rtf::test::PrintFixture {
 protected:
  // The clock stays fixed for the life of each test.
  Builder() : clock_(2024, 12, 24, 14, 30, 0) {}
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override {
    // Kontor, being the default, receives a job whenever no options name a printer.
    platform::sys::FilePrintSystem::Queue office, other;
    office.Name = "Kontor";
    office.IsDefault = true;
    office.Sources = {{1, "tray-1", ""}, {2, "tray-2", ""}};
    other.Name = "Annen";
    return {office, other};
  }
  // The pages of a printed job as pdftotext reads them.
  std::vector<std::string> Pages(size_t job) {
    const std::string pdf = ToPdf(system_->Jobs.at(job).FileName);
    std::vector<std::string> pages;
    // Pages are numbered from 1. The result holds one string per page, in order.
    const int n = PdfPages(pdf);
    for (int i = 1; i <= n; ++i) pages.push_back(PdfText(pdf, i));
    return pages;
  }

  kor::ScopedFixedClock clock_;
};

TEST_F(Builder, TwoDocumentsInOneBracketAreOneJobAndTheSecondStartsANewPage) {
  TRTFDocumentBuilder builder;
  builder.BeginPrinting();
  kor::MemoryStream first(Doc("F\xF8rste brev")), second(Doc("Andre brev"));
  // Inside an open bracket the document is laid out but not spooled, so no job exists until
  // EndPrinting.
  builder.PrintRTFStream(first);
  EXPECT_EQ(builder.NestLevel, 1);
  EXPECT_TRUE(system_->Jobs.empty());
  builder.PrintRTFStream(second);
  ASSERT_NE(builder.Document, nullptr);  // kept until the job ends
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Document, nullptr);
  EXPECT_EQ(builder.Formatter, nullptr);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(system_->Jobs[0].Queue, "Kontor");
  const std::vector<std::string> pages = Pages(0);
  ASSERT_EQ(pages.size(), 2u);
  // pdftotext writes UTF-8. The expected text is therefore in UTF-8, while the RTF input uses a
  // single-byte code.
  EXPECT_NE(pages[0].find("F\xC3\xB8rste brev"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("Andre brev"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Andre brev"), std::string::npos) << pages[1];
}

TEST_F(Builder, NestedBracketsOpenAndEndTheJobOnceAndEndingWithoutAJobDoesNothing) {
  TRTFDocumentBuilder builder;
  // Ending without a job leaves NestLevel at 0 and spools nothing.
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  builder.BeginPrinting();
  rtf::TWinPrinterFormatter* formatter = builder.Formatter.get();
  int started = 0;
  // The hook is set after the outer BeginPrinting. It still counts the page, because the nested
  // BeginPrinting passes the hooks on to the open formatter.
  builder.OnPageStart = [&](platform::gfx::Canvas&, const rtf::TRect&) { ++started; };
  builder.BeginPrinting();  // a nested call hands its hooks on and opens nothing new
  EXPECT_EQ(builder.Formatter.get(), formatter);
  kor::MemoryStream doc(Doc("Inni"));
  builder.PrintRTFStream(doc);
  EXPECT_EQ(started, 1);
  builder.EndPrinting();
  // Only the outer EndPrinting spools. The third call finds no open level and changes nothing.
  EXPECT_TRUE(system_->Jobs.empty());
  builder.EndPrinting();
  EXPECT_EQ(system_->Jobs.size(), 1u);
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(system_->Jobs.size(), 1u);
}

TEST_F(Builder, PrintRtfJobPrintsAsAStreamWithoutDataWhateverItsName) {
  const std::string rtf = Doc("Til {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt gammel}} i dag");
  TRTFDocumentBuilder builder;
  kor::MemoryStream one(rtf), two(rtf);
  // The job name does not matter, and no data is given, so the MERGEFIELD prints empty rather than
  // its old result "gammel". Both calls therefore spool the same pages.
  builder.PrintRTFJob(one, "Rapport");
  builder.PrintRTFStream(two);
  ASSERT_EQ(system_->Jobs.size(), 2u);
  EXPECT_EQ(builder.Document, nullptr);
  EXPECT_EQ(Pages(0), Pages(1));
  EXPECT_NE(Pages(0).at(0).find("Til"), std::string::npos) << Pages(0).at(0);
  EXPECT_EQ(Pages(0).at(0).find("gammel"), std::string::npos) << Pages(0).at(0);
}

TEST_F(Builder, ApplicationDataFillsTheFields) {
  auto data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Navn", kor::Variant("\xC5se"));
  TRTFDocumentBuilder builder;
  kor::MemoryStream doc(Doc("Til {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt gammel}}"));
  // The data object is passed as an IDispatch variant. Its Navn property replaces the field's old
  // result.
  builder.PrintRTFStream(doc, kor::Variant(static_cast<kor::IDispatch*>(data.get())));
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_NE(Pages(0).at(0).find("Til \xC3\x85se"), std::string::npos) << Pages(0).at(0);
}

TEST_F(Builder, APageFieldPrintsEachPagesOwnNumberThroughTheCallback) {
  std::string body;
  // Three \page breaks give four pages.
  for (int i = 0; i < 3; ++i) body += "Avsnitt " + std::to_string(i + 1) + "\\page ";
  const std::string footer = "{\\footer \\pard\\f0 Side {\\field{\\*\\fldinst PAGE}{\\fldrslt 9}}\\par}";
  TRTFDocumentBuilder builder;
  // The callback gets the page number and the text the field computed, and may change that text.
  // Each footer then reads "Side <n>" in place of the stored result 9.
  builder.OnPageNumber = [&](int32_t, std::string& text) { text = "<" + text + ">"; };
  kor::MemoryStream doc(Doc(body + "slutt", footer));
  builder.PrintRTFStream(doc);
  const std::vector<std::string> pages = Pages(0);
  ASSERT_EQ(pages.size(), 4u);
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_NE(pages[i].find("Side <" + std::to_string(i + 1) + ">"), std::string::npos) << i << pages[i];
}

TEST_F(Builder, AnErrorWhilePrintingEndsTheJobLevelItOpened) {
  TRTFDocumentBuilder builder;
  int failOn = 2;
  builder.OnPageStart = [&](platform::gfx::Canvas&, const rtf::TRect&) {
    // DevicePage reaches 2 at the second page's start, so the first document fails partway.
    if (builder.Formatter->DevicePage == failOn) throw kor::EKorError("the printer jammed");
  };
  kor::MemoryStream doc(Doc("en\\page to\\page tre"));
  // The call opened its own level, so that level is closed and nothing is spooled.
  EXPECT_THROW(builder.PrintRTFStream(doc), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Formatter, nullptr);
  EXPECT_EQ(builder.Document, nullptr);
  EXPECT_TRUE(system_->Jobs.empty());  // nothing half-printed

  // Inside the caller's bracket only the document's own level closes.
  builder.BeginPrinting();
  kor::MemoryStream again(Doc("en\\page to"));
  // Here the caller's bracket stays open at level 1. Only the caller's EndPrinting brings the
  // builder back to idle.
  EXPECT_THROW(builder.PrintRTFStream(again), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 1);
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Formatter, nullptr);

  // A spooler that refuses the job: the builder is idle again and says why.
  failOn = 0;
  platform::sys::FilePrintSystem::Queue refusing;
  refusing.Name = "Kontor";
  refusing.IsDefault = true;
  refusing.RefuseReason = "out of paper";
  // The scoped print system replaces the fixture's for the rest of the test. Its only queue
  // refuses jobs and gives a reason.
  platform::sys::ScopedPrintSystem scoped(std::make_shared<platform::sys::FilePrintSystem>(
      dir_ + "/jobs", std::vector<platform::sys::FilePrintSystem::Queue>{refusing}));
  kor::MemoryStream third(Doc("tre"));
  try {
    builder.PrintRTFStream(third);
    ADD_FAILURE() << "a refused job returned as printed";
  } catch (const platform::sys::EPrintError& e) {
    // The refusal surfaces as EPrintError carrying the queue's reason, and the builder is left
    // idle.
    EXPECT_NE(std::string(e.what()).find("out of paper"), std::string::npos) << e.what();
  }
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Formatter, nullptr);
  EXPECT_EQ(builder.Document, nullptr);
}

TEST_F(Builder, TheJobKeepsTheOptionsAsTheyWereGiven) {
  rtf::TPrintOptions options;
  options.SetPrinterName("Annen");
  TRTFDocumentBuilder builder;
  builder.SetPrintOptions(&options);
  // These changes are made after SetPrintOptions. The job still goes to Annen, so the builder
  // works from the options as they were when it was given them.
  options.SetPrinterName("Kontor");
  options.SetCopyCount(3);
  kor::MemoryStream doc(Doc("Kopi"));
  builder.PrintRTFStream(doc);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(system_->Jobs[0].Queue, "Annen");
  EXPECT_EQ(Pages(0).size(), 1u);
  // Without options the current printer prints.
  builder.SetPrintOptions(nullptr);
  EXPECT_EQ(builder.PrintOptions, nullptr);
  kor::MemoryStream again(Doc("Kopi"));
  builder.PrintRTFStream(again);
  ASSERT_EQ(system_->Jobs.size(), 2u);
  EXPECT_EQ(system_->Jobs[1].Queue, "Kontor");
}

TEST_F(Builder, ReadingErrorsPassOnAndPrintNothing) {
  TRTFDocumentBuilder builder;
  kor::MemoryStream notRtf("Dette er ikke RTF");
  // Input that is not RTF fails while reading. The parser is released and no level stays open.
  EXPECT_THROW(builder.PrintRTFStream(notRtf), kor::EKorError);
  EXPECT_TRUE(system_->Jobs.empty());
  EXPECT_EQ(builder.Parser, nullptr);
  EXPECT_EQ(builder.NestLevel, 0);
}

// A document that names its paper prints on it, whether by paper words or by
// the logical page size; one without paper words prints on the queue's.
TEST_F(Builder, BuiltDocumentsOutliveTheBuilderAndTakeThePaperTheyName) {
  // The documents are built inside an inner scope so that they are still used after their builder
  // is gone. BuildDocument does not leave its result in builder.Document.
  std::unique_ptr<rtf::TBuildDocument> doc, logical, bare;
  {
    TRTFDocumentBuilder builder;
    kor::MemoryStream plain(Doc("a", "\\paperw12240\\paperh15840")),
        asked(Doc("b", "\\paperw12240\\paperh15840\\uselogicalpagesize")), none(Doc("c"));
    doc = builder.BuildDocument(plain);
    EXPECT_EQ(builder.Document, nullptr);
    logical = builder.BuildDocument(asked);
    bare = builder.BuildDocument(none);
  }
  ASSERT_NE(doc, nullptr);
  // PaperWidth is kept in twips, as written in \paperw.
  EXPECT_EQ(doc->PaperWidth, 12240);
  EXPECT_TRUE(doc->PaperSizeGiven);
  ASSERT_NE(logical, nullptr);
  EXPECT_TRUE(logical->PaperSizeGiven);
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->PaperSizeGiven);
  // And it still prints, from a builder of its own.
  TRTFDocumentBuilder printer;
  // A separate builder prints the kept document as one job.
  printer.PrintDocument(*doc);
  EXPECT_EQ(system_->Jobs.size(), 1u);
}

// PAGE and NUMPAGES fields in a footer, computed by the field computer:
// "Side n av m" with the document's page count on every page.
TEST_F(Builder, NumpagesInAFooterIsTheDocumentsPageCount) {
  TRTFDocumentBuilder builder;
  // Two \page breaks give three pages. The stored results of 1 are replaced, so each page shows
  // its own number and the total, 3.
  kor::MemoryStream doc(Doc("En\\page To\\page Tre",
                            "{\\footer\\pard\\f0 Side {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} av "
                            "{\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 1}}\\par}"));
  builder.PrintRTFStream(doc);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  const std::vector<std::string> pages = Pages(0);
  ASSERT_EQ(pages.size(), 3u);
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(pages[static_cast<size_t>(page - 1)].find("Side " + std::to_string(page) + " av 3"), std::string::npos)
        << pages[static_cast<size_t>(page - 1)];
}

}  // namespace
}  // namespace report
