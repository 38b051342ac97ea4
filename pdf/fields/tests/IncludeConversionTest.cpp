// Includes seen through a whole conversion: the PDF tools judge the result.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "pdf/fields/FieldCalc.h"
#include "pdf/lib/PagrinConvert.h"
#include "testsupport/pdf/PdfTestTools.h"

namespace pagrin {
namespace {

using namespace pagrin::testing;

// Each test gets a new temporary directory, removed with everything in it when the fixture is
// destroyed, so files written by one test never reach another.
class IncludeConversion : public ::testing::Test {
 protected:
  IncludeConversion() : dir(MakeTempDir()) {}
  ~IncludeConversion() override { std::filesystem::remove_all(dir); }

  // Wraps the body in a small RTF document (font 0 Arial, \fs24 in half-points, so 12 pt) and
  // converts it to out.pdf. The conversion must pass qpdf --check with exit status 0 before its
  // path is returned.
  std::string Convert(const std::string& body, const char* options = "") {
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 " + body + "\\par}";
    kor::MemoryStream stream(rtf);
    const std::filesystem::path pdf = dir / "out.pdf";
    ConvertStreamToPdf(stream, pdf.string(), options);
    int status = 0;
    const std::string check = RunTool("qpdf --check " + Quote(pdf), &status);
    EXPECT_EQ(status, 0) << check;
    return pdf.string();
  }
  // With "-" as its output file, pdftotext writes the PDF's text to standard output, which RunTool
  // returns.
  std::string Text(const std::string& pdf) { return RunTool("pdftotext -enc UTF-8 '" + pdf + "' -"); }
  std::string Field(const std::string& instruction, const std::string& old) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + old + "}}";
  }

  std::filesystem::path dir;
};

TEST_F(IncludeConversion, PictureFilesAreDrawn) {
  platform::gfx::Bitmap bitmap;
  bitmap.width = 40;
  bitmap.height = 20;
  // Every pixel gets the same colour; the test checks only that a 40 by 20 image reaches the PDF.
  bitmap.pixels.assign(40 * 20, 0xFF3366CCu);
  WriteFile(dir / "Logo.png", platform::gfx::EncodePng(bitmap));
  // The field names logo.PNG while the file on disk is Logo.png, and the test still expects the
  // picture to be found and drawn.
  const std::string pdf =
      Convert("Bilde: " + Field("INCLUDEPICTURE \"" + (dir / "logo.PNG").string() + "\"", "gammelt") + " Slutt");
  const std::string images = RunTool("pdfimages -list '" + pdf + "'");
  // pdfimages -list prints one row per image with its width and height; the spacing follows its
  // column layout.
  EXPECT_NE(images.find("image      40    20"), std::string::npos) << images;
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("Bilde:"), std::string::npos) << text;
  EXPECT_EQ(text.find("gammelt"), std::string::npos) << text;
}

TEST_F(IncludeConversion, IncludedDocumentsAreMergedAndSelfIncludesStop) {
  WriteFile(dir / "Vedlegg.rtf",
            "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0 Vedlagt tekst\\par}");
  const std::string self = (dir / "Selv.rtf").string();
  WriteFile(self, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Runde " + Field("INCLUDETEXT \"" + self + "\"", "slutt") +
                      "}");
  // The first include names "vedlegg", with no extension and in lower case, yet Vedlagt tekst from
  // Vedlegg.rtf must appear.
  const std::string pdf = Convert(Field("INCLUDETEXT \"" + (dir / "vedlegg").string() + "\"", "gammel") + "\\par " +
                                  Field("INCLUDETEXT \"" + self + "\"", "start"));
  const std::string text = Text(pdf);
  EXPECT_NE(text.find("Vedlagt tekst"), std::string::npos) << text;
  EXPECT_EQ(text.find("gammel"), std::string::npos) << text;
  // The self-including file ends at the depth bound instead of the stack.
  size_t rounds = 0;
  for (size_t at = text.find("Runde"); at != std::string::npos; at = text.find("Runde", at + 1)) ++rounds;
  EXPECT_GT(rounds, 1u);
  EXPECT_LE(rounds, 16u);
  // Times in the font list shows that the included document's own font table is carried into the
  // result.
  const std::string fonts = RunTool("pdffonts '" + pdf + "'");
  EXPECT_NE(fonts.find("Times"), std::string::npos) << fonts;
}

// A file that includes itself twice at every level took 2^16 files within
// the depth bound (half a minute and 455 MB; three a level never ended).
// A conversion brings in a bounded number of files.
TEST_F(IncludeConversion, IncludesAreBoundedInNumber) {
  const std::string self = (dir / "Dobbel.rtf").string();
  const std::string include = Field("INCLUDETEXT \"" + self + "\"", "utelatt");
  // Each round includes the file twice. Without a bound on their number, the includes would double
  // at every level of depth.
  WriteFile(self, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}Runde " + include + include + "}");
  const std::string text = Text(Convert(include));
  size_t rounds = 0;
  for (size_t at = text.find("Runde"); at != std::string::npos; at = text.find("Runde", at + 1)) ++rounds;
  // More than 100 rounds shows that the includes are cut off by their number, not by the depth
  // bound.
  EXPECT_GT(rounds, 100u);
  EXPECT_LE(rounds, static_cast<size_t>(TFieldDepth::kMaxIncludes));
  EXPECT_NE(text.find("utelatt"), std::string::npos) << "an include past the bound keeps its result";
}

// 200 includes of a 2 MB file took 4,8 GB of memory. The included bytes are
// bounded as their number is, and the document says where it stopped. The
// files are 6 MB on disk but sparse: only their short RTF is read.
TEST_F(IncludeConversion, IncludedBytesAreBoundedAndTheDocumentSaysSo) {
  const std::filesystem::path big = dir / "Stor.rtf";
  WriteFile(big, "{\\rtf1\\ansi Stor}");
  // The file grows to 6 << 20 = 6291456 bytes, so each include counts 6 MiB against the byte
  // bound.
  std::filesystem::resize_file(big, 6 << 20);
  std::string body;
  for (int i = 0; i < 8; ++i) body += Field("INCLUDETEXT \"" + big.string() + "\"", "utelatt") + " ";
  const std::string text = Text(Convert(body));
  size_t rounds = 0;
  for (size_t at = text.find("Stor"); at != std::string::npos; at = text.find("Stor", at + 1)) ++rounds;
  // The integer division gives the number of whole files that fit under the byte bound. A 16 MiB
  // bound, for example, gives 16 / 6 = 2 of the 8 fields.
  EXPECT_EQ(rounds, static_cast<size_t>(TFieldDepth::kMaxIncludedBytes / (6 << 20))) << text;
  EXPECT_NE(text.find("mer enn 16 MB fra filer; resten settes ikke inn"), std::string::npos) << text;
  EXPECT_NE(text.find("utelatt"), std::string::npos) << "the fields after it keep their results";
}

// The bound on their number shows in the document too, once.
TEST_F(IncludeConversion, TheBoundOnIncludesIsShownOnce) {
  WriteFile(dir / "Liten.txt", "liten");
  std::string body;
  // Five more fields than kMaxIncludes, so several go past the bound, yet its message must appear
  // only once.
  for (int i = 0; i < TFieldDepth::kMaxIncludes + 5; ++i)
    body += Field("INCLUDETEXT \"" + (dir / "Liten.txt").string() + "\"", "utelatt") + " ";
  const std::string text = Text(Convert(body));
  size_t shown = 0;
  for (size_t at = text.find("resten settes ikke inn"); at != std::string::npos;
       at = text.find("resten settes ikke inn", at + 1))
    ++shown;
  EXPECT_EQ(shown, 1u) << text;
}

TEST(FieldPermissions, OnlyWhenTheOptionsSaySo) {
  struct Case {
    const char* options;
    bool scripts, database;
  } cases[] = {
      {"", false, false},
      {"[Fields]\rScripts=1", true, false},
      {"[fields]\r database = 1 \rscripts=0", false, true},
      {"[Fields]\rScripts=yes\rDatabase=2", false, false},
      {"[Other]\rScripts=1\rDatabase=1", false, false},
      {"[Fields]\r\nScripts=1\r\nDatabase=1", true, true},
  };
  for (const Case& c : cases) {
    const TFieldPermissions p = ReadFieldPermissions(LoadConversionOptions(c.options));
    EXPECT_EQ(p.scripts, c.scripts) << c.options;
    EXPECT_EQ(p.database, c.database) << c.options;
  }
}

}  // namespace
}  // namespace pagrin
