// Pagrin beside LibreOffice: the corpus (Penvik's merged letters with it,
// and a letter LibreOffice wrote itself) has the same pages in both, and the RTF LibreOffice writes itself (its
// re-saves of the corpus, and a letter it makes from a web page) converts
// through libpagrin.so, loaded by name, with the words LibreOffice shows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/pdf/LibraryFixture.h"
#include "testsupport/pdf/PdfTestTools.h"
#include "pagrin.h"

using namespace pagrin::testing;

namespace {

namespace fs = std::filesystem;

const char* const kCorpus[] = {"paragraphs", "tabs",     "tables",   "headers",   "fields",
                               "pictures",   "breaks",   "landscape", "columns",  "chart",
                               "bankbrev",   "fondsbrev", "portefoljebrev", "budsjettbrev", "libreofficebrev"};

// Where LibreOffice's words differ from ours for a reason of its own.
const std::map<std::string, std::string> kOwnWords = {
    {"fields", "LibreOffice writes the date of a DATE field in its own format"},
    {"chart", "LibreOffice draws a chart's labels as text, Pagrin the chart as a picture"},
    {"bankbrev", "the chart's labels"},
    {"fondsbrev", "the chart's labels"},
    {"portefoljebrev", "the chart's labels"},
};

// A letter as a web page; LibreOffice makes an RTF document of it, with
// space after its paragraphs and a table after one of them.
const char* const kWebLetter =
    "<html><head><meta charset=\"utf-8\"><title>Brev</title></head><body>\n"
    "<h1>Sparing på innskuddskonto</h1><p>Hei Ola Nordmann,</p>\n"
    "<p>Her er beregningen av sparingen din. Du starter med kr 10.000,00 og sparer kr 1.000,00 i måneden.</p>\n"
    "<table border=\"1\"><tr><th>År</th><th>Innskudd</th><th>Renter</th><th>Saldo</th></tr>\n"
    "<tr><td>2027</td><td>12.000,00</td><td>310,25</td><td>22.310,25</td></tr>\n"
    "<tr><td>2028</td><td>12.000,00</td><td>702,14</td><td>35.012,39</td></tr></table>\n"
    "<p>Med vennlig hilsen</p><p>Kari Nordmann<br>Penvik Sparebank</p></body></html>\n";

int Pages(const fs::path& pdf) { return std::atoi(Field(RunTool("pdfinfo " + Quote(pdf)), "Pages:").c_str()); }

// A page's width and height in whole points (LibreOffice gives fractions).
std::pair<long, long> PageSize(const fs::path& pdf, int page) {
  const std::string n = std::to_string(page);
  std::istringstream size(Field(RunTool("pdfinfo -f " + n + " -l " + n + " " + Quote(pdf)),
                                "Page" + std::string(n.size() < 2 ? "    " : "   ") + n + " size:"));
  double width = 0, height = 0;
  std::string by;
  size >> width >> by >> height;
  return {std::lround(width), std::lround(height)};
}

std::vector<std::string> SortedWords(const fs::path& pdf) {
  std::istringstream in(RunTool("pdftotext -enc UTF-8 " + Quote(pdf) + " -"));
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

class PagrinOffice : public LibraryTest {
 protected:
  static void SetUpTestSuite() {
    converted_ = MakeTempDir();
    for (const char* sub : {"office", "resaved", "resaved-office"}) fs::create_directory(converted_ / sub);
    WriteFile(converted_ / "webbrev.html", kWebLetter);
    std::string corpus;
    for (const char* name : kCorpus) corpus += " " + Quote(Source(name));
    const std::string script = Quote(fs::path(PENVIK_TEST_DATA) / ".." / ".." / ".." / "scripts" / "office-convert");
    status_ = std::system((script + " pdf " + Quote(converted_ / "office") + corpus).c_str());
    if (status_ == 0)
      status_ = std::system((script + " 'rtf:Rich Text Format' " + Quote(converted_ / "resaved") + corpus + " " +
                             Quote(converted_ / "webbrev.html"))
                                .c_str());
    if (status_ == 0) {
      std::string resaved;
      for (const auto& entry : fs::directory_iterator(converted_ / "resaved")) resaved += " " + Quote(entry.path());
      status_ = std::system((script + " pdf " + Quote(converted_ / "resaved-office") + resaved).c_str());
    }
  }
  static void TearDownTestSuite() {
    // PENVIK_KEEP_OFFICE=1 keeps the documents and PDF files to look at.
    if (!std::getenv("PENVIK_KEEP_OFFICE")) fs::remove_all(converted_);
  }
  void SetUp() override {
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status_, 0) << "office-convert failed";
    LibraryTest::SetUp();
  }

  static fs::path Source(const std::string& name) {
    return fs::path(PENVIK_TEST_DATA) / "corpus" / (name + ".rtf");
  }
  // Our PDF of an RTF file, with the options the program's print list passes.
  fs::path Ours(const fs::path& rtf, const std::string& name) {
    const fs::path pdf = Path(name + ".pdf");
    EXPECT_EQ(toFile_(rtf.c_str(), pdf.c_str(), "[EmbedFonts]\rFonts=Interleaved"), PAGRIN_OK) << rtf;
    return pdf;
  }

  static fs::path converted_;
  static int status_;
};

fs::path PagrinOffice::converted_;
int PagrinOffice::status_ = -1;

}  // namespace

TEST_F(PagrinOffice, TheCorpusHasLibreOfficesPages) {
  for (const char* name : kCorpus) {
    SCOPED_TRACE(name);
    const fs::path office = converted_ / "office" / (std::string(name) + ".pdf");
    ASSERT_TRUE(fs::exists(office));
    EXPECT_EQ(Pages(Ours(Source(name), name)), Pages(office));
  }
}

// The RTF LibreOffice writes: every letter beyond ASCII as \u with its byte
// to stand in, paragraphs with space after them before tables, a landscape
// document's portrait section by its size words.
TEST_F(PagrinOffice, DocumentsLibreOfficeWritesConvertWithItsWords) {
  int documents = 0;
  for (const auto& entry : fs::directory_iterator(converted_ / "resaved")) {
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ++documents;
    const fs::path ours = Ours(entry.path(), "resaved-" + name);
    const fs::path office = converted_ / "resaved-office" / (name + ".pdf");
    ASSERT_TRUE(fs::exists(office));
    EXPECT_EQ(Pages(ours), Pages(office));
    for (int page = 1; page <= Pages(ours); ++page)
      EXPECT_EQ(PageSize(ours, page), PageSize(office, page)) << "page " << page;
    if (kOwnWords.count(name)) continue;
    EXPECT_EQ(SortedWords(ours), SortedWords(office));
  }
  EXPECT_EQ(documents, static_cast<int>(std::size(kCorpus)) + 1);
}
