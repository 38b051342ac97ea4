// Our reading and pagination of a small corpus against LibreOffice's: both
// turn the same RTF files into PDF, and poppler's pdftotext reads the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/rtf/PageOutputs.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/sys/PlainNumber.h"

using namespace rtf;
using namespace rtf::test;
using platform::testing::Capture;

namespace {

const char* const kCorpus[] = {"breaks",  "tables", "tabs",      "columns", "keepnext", "pictures",
                               "flowing", "shapes", "landscape", "turned",  "margins",  "letter"};

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class RtfOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/penvik-rtf-office-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    std::string files;
    for (const char* name : kCorpus) {
      std::string source = std::string(PENVIK_TESTSUPPORT_DATA) + "/rtf-corpus/" + name + ".rtf";
      files += " " + source;
      auto doc = ReadRtf(kor::ReadFileBytes(source));
      kor::MemoryStream pdf;
      PaginateToPdf(*doc, pdf);
      kor::WriteFileBytes(dir_ + "/" + name + "-ours.pdf", pdf.Data());
    }
    const std::string script = std::string(PENVIK_SCRIPTS_DIR) + "/office-convert";
    status_ = system((script + " pdf " + dir_ + files).c_str());
  }
  static void TearDownTestSuite() {
    // PENVIK_KEEP_OFFICE=1 keeps the PDF files to look at.
    if (!dir_.empty() && !std::getenv("PENVIK_KEEP_OFFICE")) system(("rm -rf " + dir_).c_str());
  }
  void SetUp() override {
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status_, 0) << "office-convert failed";
  }

  static std::string Pdf(const std::string& name, bool ours) {
    return dir_ + "/" + name + (ours ? "-ours" : "") + ".pdf";
  }
  static int Pages(const std::string& name, bool ours) {
    std::string info = Capture("pdfinfo " + Pdf(name, ours) + " 2>/dev/null");
    size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
  }
  // Width and height of every page, in points.
  static std::vector<std::pair<double, double>> Sizes(const std::string& name, bool ours) {
    const std::string info = Capture("pdfinfo -f 1 -l 999 " + Pdf(name, ours) + " 2>/dev/null");
    static const std::regex size("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+)");
    std::vector<std::pair<double, double>> sizes;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), size); it != std::sregex_iterator(); ++it)
      sizes.emplace_back(penvik::testing::PlainNumber((*it)[1]), penvik::testing::PlainNumber((*it)[2]));
    return sizes;
  }
  static std::vector<std::string> Text(const std::string& name, bool ours, int page = 0) {
    std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return Words(Capture("pdftotext" + pages + " " + Pdf(name, ours) + " - 2>/dev/null"));
  }

  static std::string dir_;
  static int status_;
};

std::string RtfOffice::dir_;
int RtfOffice::status_ = -1;

}  // namespace

TEST_F(RtfOffice, OurPdfFilesAreSound) {
  for (const char* name : kCorpus) {
    EXPECT_EQ(system(("qpdf --check " + Pdf(name, true) + " >/dev/null 2>&1").c_str()), 0) << name;
    EXPECT_GT(Pages(name, true), 0) << name;
  }
}

// Explicit page and section breaks: the same pages with the same text. Our
// odd-page section adds its empty page 4 (with the header only), which
// LibreOffice leaves out of its PDF files.
TEST_F(RtfOffice, BreaksGiveTheSamePagesAndText) {
  for (const char* name : {"breaks", "tabs", "pictures", "keepnext"}) {
    bool parityPage = std::string(name) == "breaks";
    int pages = Pages(name, false);
    EXPECT_EQ(Pages(name, true), pages + (parityPage ? 1 : 0)) << name;
    for (int page = 1; page <= pages; ++page) {
      int ourPage = parityPage && page >= 4 ? page + 1 : page;
      EXPECT_EQ(Text(name, true, ourPage), Text(name, false, page)) << name << " page " << page;
    }
    if (parityPage) {
      EXPECT_EQ(Text(name, true, 4), (std::vector<std::string>{"Sparekonto", "2026"}));
    }
  }
}

// Flowing text: the same text in the same order, page counts within one.
TEST_F(RtfOffice, FlowingTextKeepsItsOrder) {
  for (const char* name : {"columns", "flowing"}) {
    EXPECT_LE(std::abs(Pages(name, true) - Pages(name, false)), 1) << name;
    EXPECT_EQ(Text(name, true), Text(name, false)) << name;
  }
}

// LibreOffice does not repeat header rows it reads from RTF, so the header's
// words after the first page are ours alone. pdftotext reads the columns of a
// table as blocks, so the words are compared as collections.
TEST_F(RtfOffice, TableRowsAndMergedCellsAcrossPages) {
  int pages = Pages("tables", true);
  EXPECT_GT(pages, 1);
  EXPECT_LE(std::abs(pages - Pages("tables", false)), 1);
  const std::vector<std::string> header{"M\xC3\xA5ned", "Innskudd", "Saldo"};
  std::vector<std::string> ours;
  for (int page = 1; page <= pages; ++page) {
    std::vector<std::string> words = Text("tables", true, page);
    if (page > 1) {
      for (const std::string& word : header) {
        auto at = std::find(words.begin(), words.end(), word);
        ASSERT_NE(at, words.end()) << word << " on page " << page;
        words.erase(at);
      }
    }
    ours.insert(ours.end(), words.begin(), words.end());
  }
  std::vector<std::string> theirs = Text("tables", false);
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
}

// Drawing objects: a text box, a callout and a group placed on the page, and
// a shape's text box in the flow. The box texts land on the same pages in
// both (LibreOffice orders them apart from the body text, so the words of
// each page are compared as collections). LibreOffice refuses to load a
// callout with its line, so the corpus callout has its box only.
TEST_F(RtfOffice, ShapeTextsLandOnTheSamePages) {
  const int pages = Pages("shapes", false);
  ASSERT_EQ(pages, 3);
  EXPECT_EQ(Pages("shapes", true), pages);
  const std::vector<std::vector<std::string>> boxes{{"Tekstboks", "Forklaring"}, {"Gruppetekst"}, {"Skjemaboks"}};
  for (int page = 1; page <= pages; ++page) {
    std::vector<std::string> ours = Text("shapes", true, page), theirs = Text("shapes", false, page);
    for (const std::string& box : boxes[static_cast<size_t>(page - 1)]) {
      EXPECT_EQ(std::count(ours.begin(), ours.end(), box), 1) << box << " on our page " << page;
      EXPECT_EQ(std::count(theirs.begin(), theirs.end(), box), 1) << box << " on their page " << page;
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << "page " << page;
  }
}

// A landscape section after an upright page, margins that differ side by
// side and from section to section, and US Letter paper: the same pages of
// the same sizes, the same text. LibreOffice reads \landscape over upright
// paper words as upright; we turn the page, so there only the count is near.
TEST_F(RtfOffice, SectionsOwnPagesMarginsAndPaper) {
  for (const char* name : {"landscape", "margins", "letter"}) {
    const auto ours = Sizes(name, true), theirs = Sizes(name, false);
    ASSERT_EQ(ours.size(), theirs.size()) << name;
    for (size_t page = 0; page < ours.size(); ++page) {
      EXPECT_NEAR(ours[page].first, theirs[page].first, 1) << name << " page " << page + 1;
      EXPECT_NEAR(ours[page].second, theirs[page].second, 1) << name << " page " << page + 1;
    }
    EXPECT_EQ(Text(name, true), Text(name, false)) << name;
  }
  EXPECT_LE(std::abs(Pages("turned", true) - Pages("turned", false)), 1);
}
