#include "builder/DocumentBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "CairoCanvas.h"
#include "Clock.h"
#include "PageOutputs.h"
#include "PropertyLists.h"
#include "Stream.h"
#include "tests/ReportTestHelpers.h"

namespace report {
namespace {

using test::Capture;

// What the stand-in printer saw: one PDF per printer job.
struct Spool {
  std::vector<std::string> Jobs;
  int Open = 0;
  int Configured = 0;
  int FailOnPage = 0;  // a page start that fails (0: none)
  bool FailAtEnd = false;
};

// Prints into a PDF that stands for the printer job.
class PdfPrinter : public TBuilderPrinter {
 public:
  explicit PdfPrinter(Spool& spool) : spool_(spool) {}
  void Configure(TRTFDocumentBuilder& builder) override {
    ++spool_.Configured;
    if (pager_) {
      pager_->OnPageNumber = builder.OnPageNumber;
      pager_->FontSubstitutes = builder.FontSubstitutes;
    }
    builder_ = &builder;
  }
  void StartJob() override {
    canvas_ = platform::gfx::CairoCanvas::CreatePdf(out_, 11906, 16838);
    pager_ = std::make_unique<rtf::test::OutputPager>(*canvas_);
    Configure(*builder_);
    --spool_.Configured;
    pager_->OnNewPage = [this](int32_t w, int32_t h) {
      if (spool_.FailOnPage == pager_->Pages + 1) throw kor::EKorError("the printer jammed");
      canvas_->NewPage(w, h);
    };
    ++spool_.Open;
  }
  rtf::TWinPageFormatter& Pages() override { return *pager_; }
  void EndJob() override {
    --spool_.Open;
    pager_.reset();
    canvas_->Finish();
    canvas_.reset();
    spool_.Jobs.push_back(out_.Data());
    if (spool_.FailAtEnd) throw kor::EKorError("the spooler refused the job");
  }

 private:
  Spool& spool_;
  TRTFDocumentBuilder* builder_ = nullptr;
  kor::MemoryStream out_;
  std::unique_ptr<platform::gfx::CairoCanvas> canvas_;
  std::unique_ptr<rtf::test::OutputPager> pager_;
};

std::string Doc(const std::string& body, const std::string& head = "") {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}" + head + "\\pard\\f0\\fs24 " + body + "\\par}";
}

class Builder : public ::testing::Test {
 protected:
  Builder() : clock_(2024, 12, 24, 14, 30, 0) {
    previous_ = SetBuilderPrinterFactory([this] { return std::make_unique<PdfPrinter>(spool_); });
    char dir[] = "/tmp/penvik-builder-XXXXXX";
    dir_ = mkdtemp(dir) ? dir : "/tmp";
  }
  ~Builder() override {
    SetBuilderPrinterFactory(previous_);
    if (dir_ != "/tmp") system(("rm -rf " + dir_).c_str());
  }
  // The pages of a printed job as pdftotext reads them, one text per page.
  std::vector<std::string> Pages(size_t job) {
    const std::string file = dir_ + "/job" + std::to_string(job) + ".pdf";
    kor::WriteFileBytes(file, spool_.Jobs.at(job));
    std::vector<std::string> pages;
    std::string text = Capture("pdftotext -layout " + file + " - 2>/dev/null");
    for (size_t start = 0;;) {
      const size_t end = text.find('\f', start);
      if (end == std::string::npos) break;
      pages.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return pages;
  }

  kor::ScopedFixedClock clock_;
  Spool spool_;
  TBuilderPrinterFactory previous_;
  std::string dir_;
};

TEST_F(Builder, TwoDocumentsInOneBracketAreOneJobAndTheSecondStartsANewPage) {
  TRTFDocumentBuilder builder;
  builder.BeginPrinting();
  kor::MemoryStream first(Doc("F\xF8rste brev")), second(Doc("Andre brev"));
  builder.PrintRTFStream(first);
  EXPECT_EQ(builder.NestLevel, 1);
  EXPECT_TRUE(spool_.Jobs.empty());
  builder.PrintRTFStream(second);
  ASSERT_NE(builder.Document, nullptr);  // kept until the job ends
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Document, nullptr);
  ASSERT_EQ(spool_.Jobs.size(), 1u);
  EXPECT_EQ(spool_.Open, 0);
  const std::vector<std::string> pages = Pages(0);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_NE(pages[0].find("F\xC3\xB8rste brev"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("Andre brev"), std::string::npos) << pages[0];
  EXPECT_NE(pages[1].find("Andre brev"), std::string::npos) << pages[1];
}

TEST_F(Builder, NestedBracketsOpenAndEndTheJobOnceAndEndingWithoutAJobDoesNothing) {
  TRTFDocumentBuilder builder;
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  builder.BeginPrinting();
  builder.BeginPrinting();
  EXPECT_EQ(spool_.Open, 1);
  EXPECT_EQ(spool_.Configured, 2);  // a nested call hands its hooks on again
  kor::MemoryStream doc(Doc("Inni"));
  builder.PrintRTFStream(doc);
  builder.EndPrinting();
  EXPECT_TRUE(spool_.Jobs.empty());
  builder.EndPrinting();
  EXPECT_EQ(spool_.Jobs.size(), 1u);
  builder.EndPrinting();
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(spool_.Jobs.size(), 1u);
}

TEST_F(Builder, PrintRtfJobPrintsAsAStreamWithoutDataWhateverItsName) {
  const std::string rtf = Doc("Til {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt gammel}} i dag");
  TRTFDocumentBuilder builder;
  kor::MemoryStream one(rtf), two(rtf);
  builder.PrintRTFJob(one, "Rapport");
  builder.PrintRTFStream(two);
  ASSERT_EQ(spool_.Jobs.size(), 2u);
  EXPECT_EQ(builder.Document, nullptr);
  EXPECT_EQ(Pages(0), Pages(1));
  EXPECT_EQ(Pages(0).at(0).find("gammel"), std::string::npos) << Pages(0).at(0);
}

TEST_F(Builder, ApplicationDataFillsTheFields) {
  auto data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Navn", kor::Variant("\xC5se"));
  TRTFDocumentBuilder builder;
  kor::MemoryStream doc(Doc("Til {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt gammel}}"));
  builder.PrintRTFStream(doc, kor::Variant(static_cast<kor::IDispatch*>(data.get())));
  ASSERT_EQ(spool_.Jobs.size(), 1u);
  EXPECT_NE(Pages(0).at(0).find("Til \xC3\x85se"), std::string::npos) << Pages(0).at(0);
}

TEST_F(Builder, APageFieldPrintsEachPagesOwnNumberThroughTheCallback) {
  std::string body;
  for (int i = 0; i < 3; ++i) body += "Avsnitt " + std::to_string(i + 1) + "\\page ";
  const std::string footer = "{\\footer \\pard\\f0 Side {\\field{\\*\\fldinst PAGE}{\\fldrslt 9}}\\par}";
  TRTFDocumentBuilder builder;
  std::vector<int32_t> asked;
  builder.OnPageNumber = [&](int32_t number, std::string& text) {
    asked.push_back(number);
    text = "<" + text + ">";
  };
  kor::MemoryStream doc(Doc(body + "slutt", footer));
  builder.PrintRTFStream(doc);
  const std::vector<std::string> pages = Pages(0);
  ASSERT_EQ(pages.size(), 4u);
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_NE(pages[i].find("Side <" + std::to_string(i + 1) + ">"), std::string::npos) << i << pages[i];
  EXPECT_GE(asked.size(), 4u);
}

TEST_F(Builder, AnErrorWhilePrintingEndsTheJobLevelItOpened) {
  TRTFDocumentBuilder builder;
  spool_.FailOnPage = 2;
  kor::MemoryStream doc(Doc("en\\page to\\page tre"));
  EXPECT_THROW(builder.PrintRTFStream(doc), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(spool_.Open, 0);
  EXPECT_EQ(builder.Document, nullptr);

  // Inside the caller's bracket only the document's own level closes.
  builder.BeginPrinting();
  kor::MemoryStream again(Doc("en\\page to"));
  EXPECT_THROW(builder.PrintRTFStream(again), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 1);
  EXPECT_EQ(spool_.Open, 1);
  builder.EndPrinting();
  EXPECT_EQ(spool_.Open, 0);

  // A spooler that refuses the job at its end: the builder is idle again and says so.
  spool_.FailOnPage = 0;
  spool_.FailAtEnd = true;
  kor::MemoryStream third(Doc("tre"));
  EXPECT_THROW(builder.PrintRTFStream(third), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 0);
  EXPECT_EQ(builder.Formatter, nullptr);
}

TEST_F(Builder, ReadingErrorsPassOnAndPrintNothing) {
  TRTFDocumentBuilder builder;
  kor::MemoryStream notRtf("Dette er ikke RTF");
  EXPECT_THROW(builder.PrintRTFStream(notRtf), kor::EKorError);
  EXPECT_TRUE(spool_.Jobs.empty());
  EXPECT_EQ(builder.Parser, nullptr);
  EXPECT_EQ(builder.NestLevel, 0);
}

TEST_F(Builder, WithoutAPrinterPrintingFailsClearlyAndLeavesTheBuilderIdle) {
  SetBuilderPrinterFactory(nullptr);
  TRTFDocumentBuilder builder;
  kor::MemoryStream doc(Doc("x"));
  EXPECT_THROW(builder.PrintRTFStream(doc), kor::EKorError);
  EXPECT_EQ(builder.NestLevel, 0);
}

TEST_F(Builder, BuiltDocumentsOutliveTheBuilderAndTakeThePaperOnlyWhenAsked) {
  std::unique_ptr<rtf::TBuildDocument> doc, logical;
  {
    TRTFDocumentBuilder builder;
    kor::MemoryStream plain(Doc("a", "\\paperw12240\\paperh15840")),
        asked(Doc("b", "\\paperw12240\\paperh15840\\uselogicalpagesize"));
    doc = builder.BuildDocument(plain);
    EXPECT_EQ(builder.Document, nullptr);
    logical = builder.BuildDocument(asked);
  }
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->PaperWidth, 12240);
  EXPECT_FALSE(doc->PaperSizeGiven);
  ASSERT_NE(logical, nullptr);
  EXPECT_TRUE(logical->PaperSizeGiven);
  // And it still prints, from a builder of its own.
  TRTFDocumentBuilder printer;
  printer.PrintDocument(*doc);
  EXPECT_EQ(spool_.Jobs.size(), 1u);
}

}  // namespace
}  // namespace report
