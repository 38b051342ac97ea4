// Documents printed as the program prints them (the document builder under a
// print-job type's options) and painted by the preview as the program builds
// it: on an A4 and on a Letter queue every page of paper is the preview's
// page, and a queue without the document's paper gets the page shrunk onto
// its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "report/tests/ProgramPrintFixture.h"
#include "library/core/Stream.h"

namespace report {
namespace {

class ProgramPrint : public test::ProgramPrintFixture {
 protected:
  std::vector<platform::sys::FilePrintSystem::Queue> Queues() override {
    std::vector<platform::sys::FilePrintSystem::Queue> queues = QueuesWithLetter();
    // A queue whose printer has Letter paper only.
    std::istringstream in(kor::ReadFileBytes(rtf::test::FakePpd()));
    std::string ppd;
    for (std::string line; std::getline(in, line);) {
      if (line.find("A4") != std::string::npos && line.rfind("*Default", 0) == 0)
        line.replace(line.find("A4"), 2, "Letter");
      else if (line.find("A4") != std::string::npos || line.find("FanFoldGerman") != std::string::npos)
        continue;
      ppd += line + "\n";
    }
    kor::WriteFileBytes(dir_ + "/letter-only.ppd", ppd);
    platform::sys::FilePrintSystem::Queue letterOnly;
    letterOnly.Name = "Letter Only";
    letterOnly.PpdFile = dir_ + "/letter-only.ppd";
    queues.push_back(letterOnly);
    return queues;
  }

  static std::vector<std::string> Corpus() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(PENVIK_TESTSUPPORT_DATA) + "/rtf-corpus"))
      if (entry.path().extension() == ".rtf") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string CorpusFile(const std::string& name) {
    return kor::ReadFileBytes(std::string(PENVIK_TESTSUPPORT_DATA) + "/rtf-corpus/" + name + ".rtf");
  }
};

}  // namespace

// Upright and landscape sections, margins per section, A4 and Letter paper:
// each document on the A4 queue and on the Letter queue, which has A4 paper
// too, prints on its own paper, page for page as the preview shows it.
TEST_F(ProgramPrint, EveryCorpusDocumentPrintsAsItIsPreviewedOnAnA4AndALetterQueue) {
  const std::vector<std::string> corpus = Corpus();
  ASSERT_GE(corpus.size(), 12u);
  for (const char* queue : {"Fake Laser", "Letter Laser"}) {
    for (const std::string& name : corpus) {
      SCOPED_TRACE(name + " on " + queue);
      const std::string source = CorpusFile(name);
      PrintAndPreview(source, name, queue);
      ExpectPagesAlike(name);
      ExpectEveryLinePrinted(source, name);
    }
  }
}

// A one-page A4 letter on a queue with Letter paper only: one sheet of
// Letter, the page shrunk onto it whole, every word where the preview has it
// times the scale.
TEST_F(ProgramPrint, AnA4LetterOnAQueueWithoutA4IsShrunkOntoItsPaper) {
  shrinkAllowed_ = true;
  for (const char* name : {"margins", "landscape"}) {
    SCOPED_TRACE(name);
    const std::string source = CorpusFile(name);
    PrintAndPreview(source, name, "Letter Only");
    ExpectPagesAlike(name);
    ExpectEveryLinePrinted(source, name);
    const std::vector<rtf::test::PdfPage> sheets = ReadPages(printedPdf_);
    ASSERT_FALSE(sheets.empty());
    for (const rtf::test::PdfPage& sheet : sheets) {
      EXPECT_NEAR(std::min(sheet.width, sheet.height), 612, 1);
      EXPECT_NEAR(std::max(sheet.width, sheet.height), 792, 1);
    }
    EXPECT_EQ(ReadFile(LastJob()).find("*PageSize A4"), std::string::npos);
  }
}


// A table whose last row comes right before a section break stays in its
// section, and so do the rows before a break between rows: no section's
// sheet is left blank, on paper as in the preview.
TEST_F(ProgramPrint, ATableEndingAtASectionBreakStaysInItsSection) {
  const std::string row =
      "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx3000\\cellx6000\\pard\\intbl\\f0\\fs20 ";
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::vector<const char*>> pages;  // words each sheet holds
  } cases[] = {
      {"sectiontables", CorpusFile("sectiontables"),
       {{"Januar", "Februar", "Forsteside", "Side 1"}, {"Andre del", "Mars", "Side 2"}, {"April", "Tredjeside", "Side 3"}}},
      {"rows-only",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838{\\footer\\pard\\qc\\f0\\fs18 Side \\chpgn\\par}" +
           row + "Rad en\\cell Kontor\\cell \\row\\sect\\sectd\\sbkpage " + row + "Rad to\\cell Filial\\cell \\row}",
       {{"Rad en", "Kontor", "Side 1"}, {"Rad to", "Filial", "Side 2"}}},
  };
  for (const char* queue : {"Fake Laser", "Letter Laser"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " on " + queue);
      PrintAndPreview(c.source, c.name, queue);
      ExpectPagesAlike(c.name);
      ASSERT_EQ(PdfPages(printedPdf_), static_cast<int>(c.pages.size()));
      for (size_t page = 0; page < c.pages.size(); ++page) {
        const std::string text = PdfText(printedPdf_, static_cast<int>(page) + 1);
        for (const char* word : c.pages[page]) EXPECT_NE(text.find(word), std::string::npos) << word << " on sheet " << page + 1 << ":\n" << text;
      }
    }
  }
}

// A PNG and a JPEG picture, as another program writes a logo into a
// template, are on paper where and as large as the preview shows them.
TEST_F(ProgramPrint, PngAndJpegPicturesArePrintedAsThePreviewShowsThem) {
  for (const char* queue : {"Fake Laser", "Letter Laser"}) {
    SCOPED_TRACE(queue);
    const std::string source = CorpusFile("pictures");
    PrintAndPreview(source, "pictures", queue);
    ExpectPagesAlike("pictures");
    int png = 0, jpeg = 0;
    for (const PdfImage& image : ReadImages(printedPdf_)) {
      // 4 x 2 pixels on an inch by half an inch, 8 x 8 on half an inch square.
      if (image.width == 4 && image.height == 2 && image.xPpi == 4 && image.yPpi == 4) ++png;
      if (image.width == 8 && image.height == 8 && image.xPpi == 16 && image.yPpi == 16) ++jpeg;
    }
    EXPECT_EQ(png, 1);
    EXPECT_EQ(jpeg, 1);
  }
}

}  // namespace report
