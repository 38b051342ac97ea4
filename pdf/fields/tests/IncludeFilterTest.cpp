// Includes into field results: RTF documents fitted into the main document's
// font and colour tables, text files, pictures, unknown kinds and missing files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/fields/FeltFlettar.h"
#include "pdf/fields/IncludeFilter.h"
#include "library/objects/PropertyLists.h"
#include "pdf/fields/tests/FieldTestTools.h"

namespace pagrin {
namespace {

namespace fs = std::filesystem;

// Each test gets a temporary folder named by the process id and a header whose font table holds
// indices 0 to 3 and whose colour table holds one added colour; the destructor removes the folder
// and all that was written into it.
class Include : public ::testing::Test {
 protected:
  Include() {
    dir = fs::temp_directory_path() / ("pagrin_include_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    header = kor::MakeRef<TRTFFileDocHeader>();
    TFontList& fonts = header->fonttbl->Fonts();
    fonts.AddFontInfo(0, "Arial", "", 0, fswiss, 0, "");
    fonts.AddFontInfo(1, "Courier New", "", 0, fmodern, 0, "");
    fonts.AddFontInfo(2, "Symbol", "", 0, fnil, 0, "");
    fonts.AddFontInfo(3, "Times New Roman", "", 0, froman, 0, "");
    header->colortbl->AddColor(0x0000FF);  // 1 red
  }
  ~Include() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    // Written in binary mode so that CR and LF bytes reach the file unchanged, which the text-file
    // cases depend on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // A new calculator for each call, but all over the fixture's one header, so fonts and colours an
  // include adds stay there for the test's later checks; no data object is given.
  std::string Compute(const std::string& instruction, const std::string& old = "gammel", bool inlinePictures = true) {
    TCompatibleFieldCalculator calculator(header.get(), inlinePictures, nullptr);
    return testing::Compute(calculator, instruction, old);
  }

  // A name as an instruction word: quoted, so folders with blanks stay one word.
  std::string Quoted(const std::string& path) const { return "\"" + path + "\""; }

  fs::path dir;
  kor::TRef<TRTFFileDocHeader> header;
};

TEST_F(Include, RtfFileBodyWithFontsAndColoursRenumbered) {
  // Font 0 is the main document's font 3; font 1 is new to it. Colour 2 is the
  // main document's colour 1; colour 1 is new.
  Write("Brev.rtf",
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Verdana;}}"
        "{\\colortbl;\\red0\\green255\\blue0;\\red255\\green0\\blue0;}"
        "\\f0 Hei \\f1 2 {\\cf2 r\\'f8d} {\\cf1\\cbpat2 x}\\par}");
  // The name has no extension, and Brev resolves to the Brev.rtf written above. Traced: Verdana is
  // new, so it becomes font 4, one past the header's last index 3; each renumbered control word
  // keeps a space after it, as in \cf2 \cbpat1.
  const std::string result = Compute("INCLUDETEXT " + Quoted((dir / "Brev").string()));
  EXPECT_EQ(header->fonttbl->Fonts().GetFont(4)->Name(), "Verdana");
  EXPECT_EQ(header->fonttbl->Fonts().GetLastIndex(), 4);
  ASSERT_EQ(header->colortbl->ColorCount(), 3);
  EXPECT_EQ(header->colortbl->ColorOf(2), 0x00FF00u);
  EXPECT_EQ(result, "\\f3 Hei \\f4 2 {\\cf1 r\\'f8d} {\\cf2 \\cbpat1 x}\\par");
}

// Lookup ignores case in both name and extension: BREV finds Brev.RTF and Notat.TXT finds
// notat.txt; Arial matches the header's font 0, so \f0 stays as it is.
TEST_F(Include, NamesResolveWithoutRegardToCase) {
  Write("Brev.RTF", "{\\rtf1 {\\fonttbl{\\f0 Arial;}}\\f0 Inne}");
  EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "BREV").string())), "\\f0 Inne");
  Write("notat.txt", "liten");
  EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "Notat.TXT").string())), "liten");
}

// CR LF, a lone CR and a lone LF each give one \line, byte 08 gives \tab, and a real tab passes as
// it is.
TEST_F(Include, TextFilesBecomeRtf) {
  struct Case {
    const char* bytes;
    const char* result;
  } cases[] = {
      {"A\r\nB", "A\\line B"},
      {"A\rB\nC", "A\\line B\\line C"},
      {"A\x08" "B", "A\\tab B"},
      {"A\tB", "A\tB"},
      {"{\\b fet}", "{\\b fet}"},  // the file's own RTF acts as RTF
  };
  for (const Case& c : cases) {
    Write("t.txt", c.bytes);
    EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "t.txt").string())), c.result) << c.bytes;
  }
}

// A .doc file, a missing text file, a missing picture and a .js file without scripts allowed all
// keep the old result.
TEST_F(Include, FailuresKeepTheOldResult) {
  Write("brev.doc", "x");
  Write("skript.js", "text.Add('x')");
  EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "brev.doc").string())), "gammel");
  EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "finnes-ikke.rtf").string())), "gammel");
  EXPECT_EQ(Compute("INCLUDEPICTURE " + Quoted((dir / "finnes-ikke.bmp").string())), "gammel");
  // Scripts are off unless the caller allows them.
  EXPECT_EQ(Compute("INCLUDETEXT " + Quoted((dir / "skript.js").string())), "gammel");
  // FindFile reports a missing file by throwing EFileNotFound, whose message starts with the text
  // checked below.
  EXPECT_THROW(PagrinFileOpenMng().FindFile((dir / "finnes-ikke.rtf").string()), kor::EFileNotFound);
  try {
    PagrinFileOpenMng().FindFile("finnes-ikke-noe-sted.rtf");
  } catch (const kor::EFileNotFound& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Finner ikke filen ", 0), 0u) << e.what();
  }
}

// The picture kind word follows the extension, in any case; the file's bytes appear as upper-case
// hex, two bytes giving four digits, and .gif gets no kind word.
TEST_F(Include, PicturesBecomePictureGroups) {
  struct Case {
    const char* name;
    const char* result;
  } cases[] = {
      {"logo.bmp", "{\\pict\\wbitmap0 424D}"},
      {"LOGO.DIB", "{\\pict\\dibitmap0 424D}"},
      {"a.wmf", "{\\pict\\wmetafile1 424D}"},
      {"a.emf", "{\\pict\\emfblip 424D}"},
      {"a.PNG", "{\\pict\\pngblip 424D}"},
      {"a.jpg", "{\\pict\\jpegblip 424D}"},
      {"a.gif", "{\\pict 424D}"},
  };
  for (const Case& c : cases) {
    Write(c.name, "\x42\x4d");
    EXPECT_EQ(Compute("INCLUDEPICTURE " + Quoted((dir / c.name).string())), c.result) << c.name;
  }
  // With inline pictures off, INCLUDEPICTURE keeps its old result.
  EXPECT_EQ(Compute("INCLUDEPICTURE " + Quoted((dir / "logo.bmp").string()), "gammel", false), "gammel");
}

}  // namespace
}  // namespace pagrin
