// LibreOffice reads merged documents and turns them into PDF; pdftotext finds
// the merged text in order. One office start converts all the documents.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "library/dates/Clock.h"
#include "library/core/Stream.h"
#include "report/merge/RtfExtended.h"
#include "report/tests/ReportTestHelpers.h"

using report::test::Capture;

namespace report {
namespace {

// Shares one temporary folder and one pair of conversions among all its tests, so the office
// program is started once per suite instead of once per test.
class MergeOffice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp fills in the trailing X characters in place. If it fails, dir_ stays empty and
    // status_ keeps -1, so SetUp fails every test and TearDown removes nothing.
    char dir[] = "/tmp/penvik-merge-office-XXXXXX";
    if (!mkdtemp(dir)) return;
    dir_ = dir;
    kor::ScopedFixedClock clock(2024, 12, 24, 14, 30, 0);
    kor::WriteFileBytes(dir_ + "/rad.rtf",
                        "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\pard\\f0 Rad \\{i\\}: "
                        "\\{Vare\\}\\par}");
    TRtfExtended engine;
    engine.TemplateFolder = dir_ + "/";
    // Belop 1234,5 is above 1000, so the @IF takes its first branch. Antall 3 makes the @FOR link
    // rad.rtf three times, with i running 1, 2, 3.
    engine.OnGetValue = [](const std::string& name, kor::Variant& value) {
      if (name == "Navn") value = kor::Variant("\xC5se \xD8stby");
      if (name == "Belop") value = kor::Variant("1234,5");
      if (name == "Vare") value = kor::Variant("bl\xE5" "b\xE6r {frisk}");
      if (name == "Antall") value = kor::Variant("3");
    };
    const std::string body =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs24 Til \\{Navn[AA]\\}\\par "
        "@IF(\\{Belop\\} > 1000) @BEGIN\\par Saldo: \\{Belop[T2]\\} kr\\par @ELSE\\par Lav saldo\\par @END\\par "
        "@FOR(i = 1 TO \\{Antall\\}) @LINK(rad.rtf)\\par "
        "Dato: {\\field{\\*\\fldinst DATE \\\\@ \"d. MMMM yyyy\"}{\\fldrslt x}}\\par Slutt\\par }";
    kor::MemoryStream source(body), target;
    engine.Convert(source, target);
    kor::WriteFileBytes(dir_ + "/brev.rtf", target.Data());
    // A template LibreOffice 7.4 wrote, with one picture as Word writes it:
    // PNG for readers of shapes (\shppict), WMF for the others (\nonshppict).
    kor::MemoryStream logo;
    engine.ConvertFile(std::string(PENVIK_TEST_DATA) + "/libreoffice-logo.rtf", logo);
    kor::WriteFileBytes(dir_ + "/logo.rtf", logo.Data());
    const std::string script = std::string(PENVIK_TEST_DATA) + "/../../../scripts/office-convert";
    // An exit code of 2 from the script means LibreOffice is missing. The odt conversion runs only
    // after the pdf one succeeded, so status_ keeps the first failure.
    status_ = system((script + " pdf " + dir_ + " " + dir_ + "/brev.rtf").c_str());
    // As a document of its own LibreOffice keeps every picture it read.
    if (status_ == 0) status_ = system((script + " odt " + dir_ + " " + dir_ + "/logo.rtf").c_str());
  }

  static void TearDownTestSuite() {
    // Setting PENVIK_KEEP_OFFICE leaves the converted files in place to be inspected.
    if (!dir_.empty() && !std::getenv("PENVIK_KEEP_OFFICE")) system(("rm -rf " + dir_).c_str());
  }

  void SetUp() override {
    // WIFEXITED and WEXITSTATUS unpack the raw status that system returned.
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status_, 0) << "office-convert failed";
  }

  static std::string dir_;
  static int status_;
};

std::string MergeOffice::dir_;
int MergeOffice::status_ = -1;

TEST_F(MergeOffice, MergedLetterReadsInOrder) {
  const std::string text = Capture("pdftotext " + dir_ + "/brev.pdf - 2>/dev/null");
  size_t at = 0;
  // Each piece is searched for from where the previous one was found, so the pieces must appear in
  // this order. The [AA] picture shows up as upper case, and T2 turns 1234,5 into 1.234,50.
  for (const char* expected : {"Til \xC3\x85SE \xC3\x98STBY", "Saldo: 1.234,50 kr", "Rad 1: bl\xC3\xA5" "b\xC3\xA6r {frisk}",
                               "Rad 2:", "Rad 3:", "Dato: 24. desember 2024", "Slutt"}) {
    const size_t found = text.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << "\n" << text;
    at = found;
  }
  // The @ELSE branch must have been dropped.
  EXPECT_EQ(text.find("Lav saldo"), std::string::npos) << text;
}

TEST_F(MergeOffice, WordsPairOfPicturesGivesOnePicture) {
  // unzip -p writes the odt's content.xml to standard output.
  const std::string content = Capture("unzip -p " + dir_ + "/logo.odt content.xml 2>/dev/null");
  ASSERT_NE(content.find("Logo:"), std::string::npos) << content;
  size_t frames = 0;
  // Counts the draw:frame elements; exactly one means only one picture of Word's pair survived.
  for (size_t at = content.find("<draw:frame"); at != std::string::npos; at = content.find("<draw:frame", at + 1))
    ++frames;
  EXPECT_EQ(frames, 1u) << content;
}

}  // namespace
}  // namespace report
