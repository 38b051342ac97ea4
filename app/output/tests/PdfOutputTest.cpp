// PDF output: file names, the save dialog, RTF or PDF by the target's name,
// and the Pagrin library loaded from the program's own folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "library/files/KorPaths.h"
#include "testsupport/app/OutputFixture.h"
#include "app/output/PdfOutput.h"
#include "report/output/RtfReport.h"

using namespace penvik;
using namespace penvik::testing;
namespace fs = std::filesystem;

namespace {

struct PdfOutputTest : OutputFixture {
  std::string folder;
  void SetUp() override {
    OutputFixture::SetUp();
    kor::SetExePath(std::string(PENVIK_BIN_DIR) + "/penvik");
    folder = kor::GetTempDir() + "pdf-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    kor::SetExePath("");
    fs::remove_all(folder);
    OutputFixture::TearDown();
  }
  static int TempFiles() {
    int n = 0;
    for (const auto& e : fs::directory_iterator(kor::GetTempDir()))
      if (e.path().filename().string().rfind("STMP", 0) == 0) ++n;
    return n;
  }
  static kor::MemoryStream Letter() {
    return kor::MemoryStream(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 Saldo 12.345,67 kr\\par}");
  }
};

}  // namespace

TEST_F(PdfOutputTest, FileNamesFollowTheEntrysText) {
  struct Case {
    const char* text;
    const char* name;
  } cases[] = {
      {"Avtale : Kunde", "Avtale - Kunde.pdf"},
      {"  Rente   og  skatt ", " Rente og skatt .pdf"},
      {"Forl\xF8p", "Forl\xF8p.pdf"},
      {"Kl:12", "Kl:12.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(PdfFileName(c.text), c.name) << c.text;
  EXPECT_EQ(MailPdfName(folder, "Forl\xF8p : 2027"), folder + "Forl\xC3\xB8p - 2027.pdf");
}

TEST_F(PdfOutputTest, TheSaveDialogProposesTheNameAndCancellingEndsTheRun) {
  dialogs.fileAnswers = {folder + "valgt.pdf"};
  EXPECT_EQ(AskPdfTarget("Avtale : Kunde"), folder + "valgt.pdf");
  ASSERT_EQ(dialogs.fileRequests.size(), 1u);
  EXPECT_EQ(dialogs.fileRequests[0].caption, "Lagre \"Avtale : Kunde\" til PDF-fil");
  EXPECT_EQ(dialogs.fileRequests[0].filter, "PDF (*.pdf)|*.PDF");
  EXPECT_EQ(dialogs.fileRequests[0].fileName, "Avtale - Kunde.pdf");
  EXPECT_TRUE(dialogs.fileRequests[0].save);
  try {
    AskPdfTarget("Brev");
    FAIL() << "no error";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "Lagring til fil avbrudt");
  }
}

TEST_F(PdfOutputTest, ATargetWithPdfInItsNameBecomesAPdfFile) {
  int before = TempFiles();
  for (const char* name : {"brev.pdf", "BREV.PDF", "brev.pdf.kopi"}) {
    kor::MemoryStream letter = Letter();
    letter.SetPosition(20);  // the whole document, wherever the stream stands
    std::string target = folder + name;
    SaveRtfOrPdf(letter, target);
    ASSERT_TRUE(fs::exists(target)) << name;
    EXPECT_EQ(platform::testing::Capture("qpdf --check '" + target + "' >/dev/null 2>&1; echo $?"), "0\n") << name;
    std::string text = platform::testing::Capture("pdftotext '" + target + "' - 2>/dev/null");
    EXPECT_NE(text.find("Saldo 12.345,67 kr"), std::string::npos) << name << ": " << text;
  }
  EXPECT_EQ(TempFiles(), before);
  EXPECT_TRUE(dialogs.boxes.empty());
}

TEST_F(PdfOutputTest, AnyOtherTargetGetsTheRtfItself) {
  kor::MemoryStream letter = Letter();
  SaveRtfOrPdf(letter, folder + "brev.rtf");
  EXPECT_EQ(kor::ReadTextFile(folder + "brev.rtf"), letter.Data());
}

TEST_F(PdfOutputTest, AFailedConversionLeavesNoPdfAndNoTemporaryFile) {
  int before = TempFiles();
  kor::MemoryStream letter = Letter();
  std::string target = folder + "mangler/brev.pdf";
  EXPECT_THROW(SaveRtfOrPdf(letter, target), EOutputError);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(TempFiles(), before);
}

TEST_F(PdfOutputTest, AMissingLibraryOrOneWithoutTheExportEndsOnlyTheRun) {
  struct Case {
    const char* name;
    const char* library;  // copied in as libpagrin.so; none when null
  } cases[] = {{"missing", nullptr}, {"without the export", "libostrel32.so"}};
  for (const Case& c : cases) {
    std::string program = folder + c.name + "/";
    fs::create_directories(program);
    if (c.library) fs::copy_file(std::string(PENVIK_BIN_DIR) + "/" + c.library, program + "libpagrin.so");
    kor::SetExePath(program + "penvik");
    dialogs.boxes.clear();
    kor::MemoryStream letter = Letter();
    EXPECT_THROW(SaveRtfOrPdf(letter, program + "brev.pdf"), kor::EAbort) << c.name;
    EXPECT_EQ(LastBox(), "Kritisk feil | Finner ikke libpagrin.so") << c.name;
    EXPECT_FALSE(fs::exists(program + "brev.pdf"));
  }
}

// A library that lost a letter's body answered done with a page without
// text, and that blank page was saved (and mailed) as the letter. A PDF
// with no text where the letter has some is refused with a word and leaves
// no file; a letter without text, and a PDF with its text, are saved.
TEST_F(PdfOutputTest, APdfWithoutTheLettersTextIsNeverSavedAsTheLetter) {
  const std::string program = folder + "program/";
  fs::create_directories(program);
  fs::copy_file(std::string(PENVIK_BIN_DIR) + "/stubs/libpagrin_blank_stub.so", program + "libpagrin.so");
  kor::SetExePath(program + "penvik");
  const int before = TempFiles();
  kor::MemoryStream letter = Letter();
  try {
    SaveRtfOrPdf(letter, folder + "brev.pdf");
    FAIL() << "a blank page saved as the letter";
  } catch (const EOutputError& e) {
    EXPECT_STREQ(e.what(),
                 "PDF-filen kunne ikke lages: PDF-biblioteket skrev sider uten tekst, men dokumentet har tekst");
  }
  EXPECT_FALSE(fs::exists(folder + "brev.pdf"));
  EXPECT_EQ(TempFiles(), before);
  // Text only in a picture, a field's instruction, hidden or deleted: none printed.
  kor::MemoryStream empty(
      "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\userprops{\\propname Kunde}\\proptype30{\\staticval Ola}}"
      "\\pard{\\field{\\*\\fldinst PAGE}{\\fldrslt }}{\\v skjult}{\\deleted borte}{\\pict\\pngblip 89504e47}\\par}");
  EXPECT_NO_THROW(SaveRtfOrPdf(empty, folder + "tom.pdf"));
  EXPECT_TRUE(fs::exists(folder + "tom.pdf"));
  kor::SetExePath(std::string(PENVIK_BIN_DIR) + "/penvik");
  kor::MemoryStream again = Letter();
  EXPECT_NO_THROW(SaveRtfOrPdf(again, folder + "brev.pdf"));
  EXPECT_TRUE(fs::exists(folder + "brev.pdf"));
}

// The shipped library writes a font entry into every PDF, with text or
// without, so a guard that looked for one never refused a blank page. It
// goes by the text the pages draw: where the library draws none for a
// letter that has text (a cell outside any row, a row never ended), nothing
// is saved; a letter without printed text (empty, a picture alone, hidden
// text alone) and one whose text is drawn are saved.
TEST_F(PdfOutputTest, ThePdfLibrarysPagesWithoutTheLettersTextAreNeverSaved) {
  const std::string refused =
      "PDF-filen kunne ikke lages: PDF-biblioteket skrev sider uten tekst, men dokumentet har tekst";
  struct Case {
    const char* name;
    const char* body;
    bool saved;
  } cases[] = {
      {"text", "\\pard Saldo 12.345,67 kr\\par", true},
      {"text in a table", "\\trowd\\cellx2000\\pard\\intbl Saldo\\cell\\row\\pard\\par", true},
      {"empty", "\\pard\\par", true},
      {"a picture alone", "\\pard{\\pict\\pngblip 89504e47}\\par", true},
      {"hidden text alone", "\\pard{\\v Saldo 12.345,67 kr}\\par", true},
      {"a cell outside any row", "\\pard\\intbl Saldo 12.345,67 kr\\par", false},
      {"a row never ended", "\\trowd\\cellx2000\\pard\\intbl Saldo 12.345,67 kr\\cell", false},
  };
  const int before = TempFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kor::MemoryStream letter(std::string("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") + c.body +
                             "}");
    const std::string target = folder + "brev.pdf";
    fs::remove(target);
    if (c.saved) {
      EXPECT_NO_THROW(SaveRtfOrPdf(letter, target));
      EXPECT_TRUE(fs::exists(target));
    } else {
      try {
        SaveRtfOrPdf(letter, target);
        ADD_FAILURE() << "a blank page saved as the letter";
      } catch (const EOutputError& e) {
        EXPECT_STREQ(e.what(), refused.c_str());
      }
      EXPECT_FALSE(fs::exists(target));
    }
  }
  EXPECT_EQ(TempFiles(), before);
}

// Pagrin takes Windows-1252 names: "Søknad Łukasz.pdf" was written as
// "Søknad ?ukasz.pdf" and reported saved, and a folder with such a letter
// failed every save. Every name reaches the disk as given, and the PDF goes
// where a link leads, keeps a replaced file's modes, and a failure leaves an
// old file as it was.
TEST_F(PdfOutputTest, AnyNameReachesTheDiskAsGiven) {
  const int before = TempFiles();
  const std::string letters = folder + "\xC5\x81ukasz \xC3\xB8 \xE2\x82\xAC/";  // "Łukasz ø €"
  fs::create_directories(letters);
  for (const std::string& target : {letters + "S\xC3\xB8knad \xC5\x81ukasz.pdf", letters + "\xE6\x97\xA5.pdf",
                                    folder + "Bl\xC3\xA5 \xC3\xA6.pdf"}) {
    kor::MemoryStream letter = Letter();
    SaveRtfOrPdf(letter, target);
    ASSERT_TRUE(fs::is_regular_file(target)) << target;
    const std::string text = platform::testing::Capture("pdftotext '" + target + "' - 2>/dev/null");
    EXPECT_NE(text.find("Saldo 12.345,67 kr"), std::string::npos) << target << ": " << text;
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(letters)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"S\xC3\xB8knad \xC5\x81ukasz.pdf", "\xE6\x97\xA5.pdf"}));

  // Through a link into the file it names, with that file's modes.
  const std::string real = letters + "ekte.pdf";
  kor::WriteFileBytes(real, "gammel");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, letters + "lenke.pdf");
  kor::MemoryStream letter = Letter();
  SaveRtfOrPdf(letter, letters + "lenke.pdf");
  EXPECT_TRUE(fs::is_symlink(letters + "lenke.pdf"));
  EXPECT_EQ(kor::ReadFileBytes(real).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  // A document Pagrin refuses leaves the old file.
  kor::MemoryStream notRtf("Bare tekst");
  EXPECT_THROW(SaveRtfOrPdf(notRtf, real), EOutputError);
  EXPECT_EQ(kor::ReadFileBytes(real).rfind("%PDF-", 0), 0u);
  EXPECT_EQ(TempFiles(), before);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A letter saved as PDF into a folder others may write (a shared data
// folder, 0775, of the office's group), where a colleague has put a link
// under the letter's name to a file of the user's: the PDF takes the link's
// place and the user's file stays as it was. The save followed the link and
// replaced the file. (A user without root shares the folder with everybody:
// his own group may be his alone.)
TEST_F(PdfOutputTest, APdfInAFolderOthersMayWriteNeverGoesThroughALink) {
  const std::string shared = folder + "felles/", mine = folder + "profil";
  fs::create_directories(shared);
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(shared.c_str(), static_cast<uid_t>(-1), 43000), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), ::geteuid() == 0 ? 0775 : 0777), 0);
  kor::WriteFileBytes(mine, "export PATH=/usr/bin\n");
  fs::create_symlink(mine, shared + "brev.pdf");
  kor::MemoryStream letter = Letter();
  SaveRtfOrPdf(letter, shared + "brev.pdf");
  EXPECT_EQ(kor::ReadFileBytes(mine), "export PATH=/usr/bin\n");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shared + "brev.pdf")));
  EXPECT_EQ(kor::ReadFileBytes(shared + "brev.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(dialogs.boxes.empty());
}

// A report's table that begins near the foot of a page: its title and
// column headings go to the next page with its first row, wherever the page
// ends under them.
TEST_F(PdfOutputTest, ATablesHeadingStaysWithItsFirstRow) {
  int moved = 0;
  for (int fill = 68; fill <= 73; ++fill) {
    SCOPED_TRACE(fill);
    report::TRtfReport report;
    const auto add = [&](int style, const std::vector<std::string>& texts) {
      report::TReportRow& row = report.GetRow(report.AddRow());
      row.SetStyle(style);
      row.SetCellCount(static_cast<int>(texts.size()));
      for (std::size_t c = 0; c < texts.size(); ++c) {
        row.GetCell(static_cast<int>(c)).Text = texts[c];
        row.GetCell(static_cast<int>(c)).Width = 12.0 / static_cast<double>(texts.size());
      }
      row.SetBorders(report::bdAll);
    };
    for (int i = 1; i <= fill; ++i) add(report::kStyleBody, {"Fyll" + std::to_string(i), "1.500,00"});
    add(report::kStyleTitle, {"Verdioversikt"});
    add(report::kStyleColumnHeader, {"Dato", "Verdi"});
    for (int r = 1; r <= 3; ++r) add(report::kStyleBody, {"Rad" + std::to_string(r), "2.000,00"});
    kor::MemoryStream stream;
    report.SaveToStream(stream);
    SaveRtfOrPdf(stream, folder + "tabell.pdf");
    const std::string xml = platform::testing::Capture("pdftotext -bbox '" + folder + "tabell.pdf' - 2>/dev/null");
    std::map<std::string, int> pages;
    static const std::regex kItem("<page |<word [^>]*>([^<]*)</word>");
    int page = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kItem); it != std::sregex_iterator(); ++it)
      if (it->str(0) == "<page ")
        ++page;
      else
        pages[it->str(1)] = page;
    ASSERT_EQ(pages.count("Rad1"), 1u) << xml;
    EXPECT_EQ(pages["Verdioversikt"], pages["Rad1"]);
    EXPECT_EQ(pages["Dato"], pages["Rad1"]);
    if (pages["Verdioversikt"] > pages["Fyll" + std::to_string(fill)]) ++moved;
  }
  // The page did end under the heading.
  EXPECT_GT(moved, 0);
}
