// Printing merged templates: the merge engine opens a print job on the
// document builder, and its page breaks carry the paper trays and the odd
// pages of the job's options. Jobs go to the spooler's file target, which
// ghostscript and poppler read.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "platform/gfx/Bitmap.h"
#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/rtf/PrintFixture.h"
#include "report/document/DocumentBuilder.h"
#include "report/merge/RtfExtended.h"

namespace report {
namespace {

std::string Template(const std::string& body) {
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\sectd\\pard\\f0\\fs24 " + body + "\\par}";
}

class MergePrint : public rtf::test::PrintFixture {
 protected:
  MergePrint() : clock_(2024, 12, 24, 14, 30, 0) {}
  void SetUp() override {
    PrintFixture::SetUp();
    options_.SetPrinterName("Kontor");
  }
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override {
    platform::sys::FilePrintSystem::Queue office;
    office.Name = "Kontor";
    office.IsDefault = true;
    office.Sources = {{1, "tray-1", ""}, {2, "tray-2", ""}, {3, "manual", ""}};
    return {office};
  }
  void Print(const std::string& text) {
    kor::MemoryStream source(text);
    engine_.PrintStream("Brev", source, &options_);
  }
  std::string Merge(const std::string& text) {
    kor::MemoryStream source(text), target;
    engine_.Convert(source, target);
    return target.Data();
  }

  kor::ScopedFixedClock clock_;
  rtf::TPrintOptions options_;
  TRtfExtended engine_;
};

TEST_F(MergePrint, FirstPageTakesTheFirstPageTrayAgainAfterItsBreak) {
  options_.SetPaperSource(1, 2);
  options_.SetPaperSource(2, 3);
  Print(Template("En\\page To\\page @FIRSTPAGE Tre\\page Fire"));
  ASSERT_EQ(system_->Jobs.size(), 1u);
  EXPECT_EQ(engine_.Builder, nullptr);
  const std::vector<rtf::test::SheetSettings> sheets = Sheets(LastJob());
  ASSERT_EQ(sheets.size(), 4u);
  // Sources 2, 3, 2, 3 are media positions 1, 2, 1, 2.
  const int expected[] = {1, 2, 1, 2};
  for (size_t i = 0; i < sheets.size(); ++i) EXPECT_EQ(sheets[i].MediaPosition, expected[i]) << "sheet " << i + 1;
  const std::string pdf = ToPdf(LastJob());
  EXPECT_NE(PdfText(pdf, 3).find("Tre"), std::string::npos);
}

TEST_F(MergePrint, OddPagesAndTraysBelongToTheOpenJobOnly) {
  options_.SetDuplex(2);
  options_.SetPaperSource(1, 2);  // from page 1 on: page 2 takes it too
  const std::string text = Template("En\\page @ODDPAGE To");
  engine_.BeginPrinting("Brev", &options_);
  const std::string printing = Merge(text);
  EXPECT_NE(printing.find("\\sect\\sectd\\sbkpage\\sbkodd"), std::string::npos) << printing;
  EXPECT_NE(printing.find("\\sectd\\binfsxn2\\binsxn2 "), std::string::npos) << printing;
  // @FIRSTPAGE two groups deep: the groups closed, the restart, the trays of
  // pages 1 and 2, the odd page, a blank for an even length, the groups reopened.
  const std::string deep = Merge(Template("En{{\\page @FIRSTPAGE To}}"));
  const size_t at = deep.find("}}\\sect\\sectd\\sbkpage\\pgnrestart\\pgnstarts1\\binfsxn2\\binsxn2\\sbkodd {{{}");
  EXPECT_NE(at, std::string::npos) << deep;
  engine_.EndPrinting();
  EXPECT_EQ(engine_.PrintOptions, nullptr);
  // After the job the same engine converts without the job's trays and odd pages.
  const std::string later = Merge(text);
  EXPECT_EQ(later.find("\\sbkodd"), std::string::npos) << later;
  EXPECT_EQ(later.find("\\binfsxn"), std::string::npos) << later;
  // One-sided printing has no odd pages.
  options_.SetDuplex(1);
  engine_.BeginPrinting("Brev", &options_);
  const std::string oneSided = Merge(text);
  engine_.EndPrinting();
  EXPECT_EQ(oneSided.find("\\sbkodd"), std::string::npos) << oneSided;
}

TEST_F(MergePrint, SeveralTemplatesInOneJobAndAMergeWithoutTextPrintsNothing) {
  engine_.BeginPrinting("Brev", &options_);
  Print(Template("F\xF8rste"));
  Print(Template("@IF(1 = 2) @BEGIN Ingenting @END"));
  Print(Template("Andre"));
  EXPECT_TRUE(system_->Jobs.empty());
  engine_.EndPrinting();
  ASSERT_EQ(system_->Jobs.size(), 1u);
  const std::string pdf = ToPdf(LastJob());
  ASSERT_EQ(PdfPages(pdf), 2);
  EXPECT_NE(PdfText(pdf, 1).find("F\xC3\xB8rste"), std::string::npos);
  EXPECT_NE(PdfText(pdf, 2).find("Andre"), std::string::npos);

  Print(Template("@IF(1 = 2) @BEGIN Ingenting @END"));
  EXPECT_EQ(system_->Jobs.size(), 1u);
}

TEST_F(MergePrint, ValuesAndPageNumbersReachThePrintedPages) {
  engine_.Values = {kor::Variant("Navn"), kor::Variant("Kari")};
  engine_.OnPageNumber = [](int32_t, std::string& text) { text = "<" + text + ">"; };
  Print(Template("{\\footer \\pard Side {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"
                 "Til {\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt x}}\\page Slutt"));
  ASSERT_EQ(system_->Jobs.size(), 1u);
  const std::string pdf = ToPdf(LastJob());
  EXPECT_NE(PdfText(pdf, 1).find("Til Kari"), std::string::npos) << PdfText(pdf, 1);
  EXPECT_NE(PdfText(pdf, 1).find("Side <1>"), std::string::npos) << PdfText(pdf, 1);
  EXPECT_NE(PdfText(pdf, 2).find("Side <2>"), std::string::npos) << PdfText(pdf, 2);
}

TEST_F(MergePrint, AFailedMergeEndsItsOwnJobAndPrintsNothing) {
  kor::MemoryStream source(Template("F\xF8r @ABORT(stopp) etter"));
  EXPECT_THROW(engine_.PrintStream("Brev", source, &options_), ERtfAbort);
  EXPECT_EQ(engine_.Builder, nullptr);
  EXPECT_EQ(engine_.PrintOptions, nullptr);
  EXPECT_TRUE(system_->Jobs.empty());
}

TEST_F(MergePrint, PrintFileReadsTheTemplateFromItsFolder) {
  const std::string folder = dir_ + "/maler/";
  std::filesystem::create_directories(folder);
  kor::WriteFileBytes(folder + "vedlegg.rtf", Template("Vedlegg"));
  kor::WriteFileBytes(folder + "brev.rtf", Template("Brev\\page @LINK(vedlegg.rtf)"));
  engine_.PrintFile("Brev", folder + "brev.rtf", &options_);
  ASSERT_EQ(system_->Jobs.size(), 1u);
  const std::string pdf = ToPdf(LastJob());
  ASSERT_EQ(PdfPages(pdf), 2);
  EXPECT_NE(PdfText(pdf, 2).find("Vedlegg"), std::string::npos);
  EXPECT_THROW(engine_.PrintFile("Brev", folder + "mangler.rtf", &options_), kor::EKorError);
  EXPECT_EQ(engine_.Builder, nullptr);
}

// A template's logo (an INCLUDEPICTURE of a file beside the template)
// previews and prints, found in the template's folder whatever the current
// folder is, also where a value names it.
TEST_F(MergePrint, ATemplatesLogoPrintsAndPreviewsFromItsFolder) {
  // A folder name that the merge language and a field instruction would read.
  const std::string folder = dir_ + "/maler {med} \"mellomrom\" @IF(1=2)/";
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(dir_ + "/arbeid");
  platform::gfx::Bitmap logo;
  logo.width = 4;
  logo.height = 2;
  logo.pixels.assign(8, 0xFF336699u);
  kor::WriteFileBytes(folder + "logo.png", platform::gfx::EncodePng(logo));
  const std::string picture = "{\\field{\\*\\fldinst INCLUDEPICTURE logo.png}{\\fldrslt }}";
  const std::string fromValue =
      "{\\field{\\*\\fldinst INCLUDEPICTURE {\\field{\\*\\fldinst MERGEFIELD Logo}{\\fldrslt }}}{\\fldrslt }}";
  kor::WriteFileBytes(folder + "brev.rtf", Template("Logo: " + picture + " og " + fromValue + " slutt"));
  engine_.Values = {kor::Variant("Logo"), kor::Variant("logo.png")};
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_ + "/arbeid");
  // The preview's document, as the builder reads the merged letter.
  kor::MemoryStream merged;
  engine_.ConvertFile(folder + "brev.rtf", merged);
  TRTFDocumentBuilder builder;
  const std::unique_ptr<rtf::TBuildDocument> document = builder.BuildDocument(merged);
  engine_.PrintFile("Brev", folder + "brev.rtf", &options_);
  std::filesystem::current_path(before);
  EXPECT_EQ(rtf::test::DocumentText(*document), "Logo: # og # slutt\n");
  ASSERT_EQ(system_->Jobs.size(), 1u);
  const std::string pdf = ToPdf(LastJob());
  std::istringstream images(platform::testing::Capture("pdfimages -list '" + pdf + "' 2>/dev/null"));
  int pictures = 0;
  for (std::string line; std::getline(images, line);) {
    std::istringstream fields(line);
    std::string page, number, type, width, height;
    fields >> page >> number >> type >> width >> height;
    if (type == "image" && width == "4" && height == "2") ++pictures;
  }
  EXPECT_EQ(pictures, 2);
  EXPECT_NE(PdfText(pdf, 1).find("slutt"), std::string::npos);
}

// A template is found by its bare name in the current folder, then in the
// data folder and in the program folder, or by its full path; its @LINK,
// INCLUDETEXT and INCLUDEPICTURE are found beside it wherever it was found,
// with the data folder apart from the program folder (as "/path=" keeps an
// office's data) and the current folder apart from both. Each folder holds
// files of the same names, each saying whose they are.
TEST_F(MergePrint, ATemplatesIncludesAreFoundBesideItWhereverItWasFound) {
  const std::string data = dir_ + "/data/", program = dir_ + "/program/", work = dir_ + "/arbeid/",
                    templates = dir_ + "/maler/", elsewhere = dir_ + "/annet/", programTemplates = program + "maler/",
                    beside = dir_ + "/x/";
  for (const std::string& folder : {program, work, templates, elsewhere, programTemplates, beside})
    std::filesystem::create_directories(folder);
  platform::gfx::Bitmap logo;
  logo.width = 4;
  logo.height = 2;
  logo.pixels.assign(8, 0xFF336699u);
  const std::string field = "{\\field{\\*\\fldinst INCLUDETEXT tekst.rtf}{\\fldrslt }}"
                            "{\\field{\\*\\fldinst INCLUDEPICTURE logo.png}{\\fldrslt }}";
  const std::pair<std::string, std::string> folders[] = {{data, "data"},          {program, "program"},
                                                         {work, "arbeid"},        {templates, "maler"},
                                                         {programTemplates, "programmaler"}, {beside, "x"}};
  for (const auto& [folder, owner] : folders) {
    const std::string letter = Template("Brev " + owner + " @LINK(del.rtf) " + field + " slutt");
    kor::WriteFileBytes(folder + "brev.rtf", letter);
    // A name the data folder does not have.
    if (folder == program) kor::WriteFileBytes(folder + "programbrev.rtf", letter);
    kor::WriteFileBytes(folder + "del.rtf", Template("Del " + owner));
    kor::WriteFileBytes(folder + "tekst.rtf", Template("Tekst " + owner));
    kor::WriteFileBytes(folder + "logo.png", platform::gfx::EncodePng(logo));
  }
  kor::SetExePath(program + "penvik");
  const std::filesystem::path before = std::filesystem::current_path();
  struct Restore {
    std::filesystem::path folder;
    ~Restore() {
      std::filesystem::current_path(folder);
      kor::SetExePath("");
    }
  } restore{before};
  struct Row {
    const char* where;
    std::string current;  // the current folder
    std::string name;     // as the template is named
    std::string owner;    // the folder it is found in
    // The folder its @LINK is found in, when not the template's: a
    // template's own @LINK name is looked for in the current folder first.
    std::string linked = {};
  } rows[] = {
      {"in the data folder", elsewhere, "brev.rtf", "data"},
      {"in the program folder", elsewhere, "programbrev.rtf", "program"},
      {"in the current folder", work, "brev.rtf", "arbeid"},
      {"by its full path", elsewhere, templates + "brev.rtf", "maler"},
      // As a print entry names it ("Command=maler\\brev.rtf"), the current
      // folder the program's, as the program runs.
      {"with its folder and a backslash", program, "maler\\brev.rtf", "programmaler", "program"},
      {"with its folder and a slash", program, "maler/brev.rtf", "programmaler", "program"},
      {"in a folder beside the current one", program, "../x/brev.rtf", "x", "program"},
      {"by its full path from the program folder", program, beside + "brev.rtf", "x", "program"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.where);
    std::filesystem::current_path(row.current);
    const std::string linked = row.linked.empty() ? row.owner : row.linked;
    const std::string letter = "Brev " + row.owner + " Del " + linked + "Tekst " + row.owner + "# slutt\n";
    // The preview's document, as the builder reads the merged letter.
    kor::MemoryStream merged;
    engine_.ConvertFile(row.name, merged);
    TRTFDocumentBuilder builder;
    EXPECT_EQ(rtf::test::DocumentText(*builder.BuildDocument(merged)), letter);
    // And on paper.
    const size_t jobs = system_->Jobs.size();
    engine_.PrintFile("Brev", row.name, &options_);
    ASSERT_EQ(system_->Jobs.size(), jobs + 1);
    const std::string pdf = ToPdf(LastJob());
    EXPECT_NE(PdfText(pdf).find("Del " + linked + "Tekst " + row.owner), std::string::npos) << PdfText(pdf);
  }
}

// A template file of nothing (or of blanks, or of no RTF) printed an empty
// letter, or nothing, without a word: it is told as a template with no
// letter in it, and nothing is printed.
TEST_F(MergePrint, ATemplateWithNoLetterInItIsTold) {
  const std::pair<std::string, std::string> files[] = {
      {"tom.rtf", ""}, {"blank.rtf", "   "}, {"tekst.rtf", "Kj\xE6re kunde,\r\n"}};
  for (const auto& [name, content] : files) {
    kor::WriteFileBytes(dir_ + "/data/" + name, content);
    for (const bool print : {false, true}) {
      std::string told = "<no error>";
      try {
        kor::MemoryStream merged;
        if (print)
          engine_.PrintFile("Brev", name, &options_);
        else
          engine_.ConvertFile(name, merged);
      } catch (const EExtRtfException& e) {
        told = e.what();
      }
      EXPECT_EQ(told.rfind("Malen har ikke noe brev i seg: ", 0), 0u) << name << ": " << told;
    }
  }
  EXPECT_TRUE(system_->Jobs.empty());
  EXPECT_EQ(engine_.Builder, nullptr);
}

}  // namespace
}  // namespace report
