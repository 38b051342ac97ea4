/*
 * Tests how the PDF printer chooses, measures and writes fonts, checked against outside
 * references. URW AFM files give the built-in Type1 widths, FreeType readings of Liberation Sans
 * give TrueType widths and metrics, and pdffonts and pdftotext read the finished file. Each test
 * takes a printer from the PrinterTest fixture, with a font strategy where it matters, and draws
 * or measures through its TPDFGraphicsState. It then reads the PDF text that Finish returns.
 */
#include "pdf/print/PDFFonts.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <sstream>

#include "platform/gfx/Font.h"
#include "pdf/print/PDFPrinters.h"
#include "testsupport/pdf/PrinterFixture.h"
#include "library/text/Win1252.h"

using namespace pagrin;
using namespace pagrin::testing;
using kor::Variant;

namespace {

// Metrics of the URW base-35 fonts, whose widths the built-in Helvetica, Times and Courier are
// expected to use.
const char* const kAfmDir = "/usr/share/fonts/type1/urw-base35/";
// The FreeType reference for Arial, which the tests expect to resolve to this file; it is also
// copied into a renamed font below.
const char* const kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Glyph widths by name, read from an AFM file.
std::map<std::string, int> AfmWidths(const std::string& file) {
  std::map<std::string, int> widths;
  std::istringstream in(ReadFile(std::string(kAfmDir) + file));
  std::string line;
  while (std::getline(in, line)) {
    // Only character lines count, such as "C 32 ; WX 278 ; N space ; ...". The WX number is the
    // width and the word after "; N " is the name; stoi stops at the space before the next
    // semicolon.
    if (line.rfind("C ", 0) != 0) continue;
    const size_t wx = line.find("WX "), n = line.find("; N ");
    if (wx == std::string::npos || n == std::string::npos) continue;
    const std::string name = line.substr(n + 4, line.find(' ', n + 4) - n - 4);
    widths[name] = std::stoi(line.substr(wx + 3));
  }
  return widths;
}

// The measured width of `text` at 1000 twips: exactly the sum of its widths.
int32_t Measure(TPDFGraphicsState& s, const std::string& text) {
  TSize size;
  // This changes the state's font size. At 1000 twips a width of w per mille measures w twips.
  s.SetFontSize(1000);
  s.TextExtent(text.data(), static_cast<int32_t>(text.size()), size);
  return size.cx;
}

TPdfFont& Current(TPDFGraphicsState& s) {
  // SelectFont makes the state choose the font for its current index and style, so CurrentFont
  // reflects the latest SetFontIndex and SetFontStyle.
  s.SelectFont(false);
  return *s.CurrentFont();
}

}  // namespace

using PDFFonts = PrinterTest;

// The cases expect the following. Under strategy 0, TrueType names take a comma style suffix while
// Helvetica stays Type1, and a missing entry falls back to plain Helvetica. Substitutions match
// the name in any case, drop a parenthesised suffix and lose their spaces. ExtBuiltins and
// BuiltinsByFamily map fonts to the built-in ones, NoBuiltins writes even Helvetica as TrueType,
// and adding NoTrueType falls back to Type1 by family.
TEST_F(PDFFonts, ChoiceOfFont) {
  struct Case {
    uint8_t strategy;
    int32_t font;
    uint32_t style;
    const char* substitution;
    const char* baseFont;
    const char* subtype;
  } cases[] = {
      {0, kArial, fsBold, "", "Arial,Bold", "TrueType"},
      {0, kHelvetica, fsItalic, "", "Helvetica-Oblique", "Type1"},
      {0, kNoEntry, fsBold, "", "Helvetica", "Type1"},
      {0, kTimesNewRoman, fsBold | fsItalic, "", "TimesNewRoman,BoldItalic", "TrueType"},
      {0, kGaramond, 0, "Garamond=Times Roman", "Times-Roman", "Type1"},
      {0, kGaramond, fsBold, "garamond=Courier", "Courier-Bold", "Type1"},
      {ExtBuiltins, kTimesNewRoman, fsItalic, "", "Times-Italic", "Type1"},
      {ExtBuiltins, kArial, 0, "Arial=Arial Narrow", "Helvetica", "Type1"},
      {ExtBuiltins, kCourierNew, fsBold | fsItalic, "", "Courier-BoldOblique", "Type1"},
      {BuiltinsByFamily, kGaramond, 0, "", "Times-Roman", "Type1"},
      {BuiltinsByFamily, kCourierNew, fsItalic, "", "Courier-Oblique", "Type1"},
      {NoBuiltins, kHelvetica, 0, "", "Helvetica", "TrueType"},
      {NoBuiltins | NoTrueType, kCourierNew, 0, "", "Courier", "Type1"},
      {NoBuiltins | NoTrueType, kGaramond, fsBold, "", "Times-Bold", "Type1"},
      {NoBuiltins | NoTrueType, kArial, fsBold, "Arial=Zapf", "Helvetica-Bold", "Type1"},
      {NoBuiltins | NoTrueType, kNoEntry, fsBold | fsItalic, "", "Helvetica", "Type1"},
      {0, kArial, 0, "Arial=Arial (Baltic)", "Arial", "TrueType"},
      {0, kArial, 0, "Arial=times roman", "timesroman", "TrueType"},
      {0, kArial, fsBold, "Arial=(Baltic)", "Helvetica-Bold", "Type1"},
  };
  for (const Case& c : cases) {
    // A new printer for each case, so the chosen font is always the first and named F0.
    auto printer = NewPrinter("choice.pdf", c.strategy);
    if (*c.substitution) printer->fontSubstitutions = {c.substitution};
    TPDFGraphicsState& s = printer->GraphicsState();
    s.SetFontIndex(c.font);
    s.SetFontStyle(c.style);
    TPdfFont& font = Current(s);
    EXPECT_EQ(font.BaseFontName(), c.baseFont) << c.baseFont;
    EXPECT_EQ(font.GetSubtype().ToString(), c.subtype) << c.baseFont;
    EXPECT_EQ(font.GetName().ToString(), "F0");
  }
}

// The printer keeps a single font for kArial and entry 7 named "arial", although
// TFontList::IndexOf tells the two names apart. A new style makes a second font, F1.
TEST_F(PDFFonts, OneFontPerNameWhateverItsCase) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.Fonts().AddFontInfo(7, "arial", "", 0, ffSwiss, 0, "");
  s.SetFontIndex(kArial);
  TPdfFont* first = &Current(s);
  s.SetFontIndex(7);
  EXPECT_EQ(&Current(s), first);
  s.SetFontStyle(fsBold);
  EXPECT_NE(&Current(s), first);
  EXPECT_EQ(s.FontCount(), 2);
  EXPECT_EQ(s.CurrentFont()->GetName().ToString(), "F1");
  Finish(*printer);
}

// Italic Helvetica is expected to measure with the upright widths, and Garamond under
// BuiltinsByFamily measures as Times. The apostrophe measures as the AFM's quotesingle and 0x92 as
// its quoteright, as WinAnsi maps them.
TEST_F(PDFFonts, StandardWidthsAreTheAfmWidthsThroughWinAnsi) {
  struct Case {
    int32_t font;
    uint32_t style;
    const char* afm;
    int quotesingle;
  } cases[] = {
      {kHelvetica, 0, "NimbusSans-Regular.afm", 191},
      {kHelvetica, fsBold, "NimbusSans-Bold.afm", 238},
      {kHelvetica, fsItalic, "NimbusSans-Regular.afm", 191},
      {kGaramond, 0, "NimbusRoman-Regular.afm", 180},
      {kGaramond, fsBold, "NimbusRoman-Bold.afm", 278},
      {kGaramond, fsItalic, "NimbusRoman-Italic.afm", 214},
      {kGaramond, fsBold | fsItalic, "NimbusRoman-BoldItalic.afm", 278},
  };
  // "Blåbærsyltetøy, é og Æ Ø Å" in code page 1252.
  const std::string text = "Bl\xE5" "b\xE6rsyltet\xF8y, \xE9 og \xC6 \xD8 \xC5";
  // One AFM glyph name per byte of text, in order. The literal is split after \xE5 so that the b
  // is not read into the hex escape.
  const char* const names[] = {"B", "l", "aring", "b", "ae", "r", "s", "y", "l", "t", "e", "t", "oslash", "y",
                               "comma", "space", "eacute", "space", "o", "g", "space", "AE", "space",
                               "Oslash", "space", "Aring"};
  for (const Case& c : cases) {
    auto printer = NewPrinter("widths.pdf", BuiltinsByFamily);
    TPDFGraphicsState& s = printer->GraphicsState();
    s.SetFontIndex(c.font);
    s.SetFontStyle(c.style);
    const auto afm = AfmWidths(c.afm);
    int sum = 0;
    // at throws for a name the file lacks, failing the test instead of adding zero.
    for (const char* name : names) sum += afm.at(name);
    EXPECT_EQ(Measure(s, text), sum) << c.afm;
    EXPECT_EQ(Measure(s, "'"), c.quotesingle) << c.afm;
    EXPECT_EQ(Measure(s, "\x92"), afm.at("quoteright")) << c.afm;
  }
  // Courier is 600 for every code.
  auto printer = NewPrinter("courier.pdf", BuiltinsByFamily);
  // Default style, so plain Courier: 26 bytes at 600 make 15600.
  printer->GraphicsState().SetFontIndex(kCourierNew);
  EXPECT_EQ(Measure(printer->GraphicsState(), text), 600 * static_cast<int32_t>(text.size()));
}

// Widths are scaled by size/1000 and rounded half to even. Two spaces at 250 give 139 exactly, so
// the sum is rounded once, not per character (70 + 70 would be 140), and spacing adds 15 per
// character.
TEST_F(PDFFonts, MeasuringRoundsHalvesToEvenAndAddsCharacterSpacing) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  TSize size;
  s.SetFontSize(750);  // a space of 278 is 208.5 twips
  s.TextExtent(" ", 1, size);
  EXPECT_EQ(size.cx, 208);
  EXPECT_EQ(size.cy, 0);
  s.SetFontSize(250);  // 69.5
  s.TextExtent(" ", 1, size);
  EXPECT_EQ(size.cx, 70);
  s.SetCharSpacing(15);
  s.TextExtent("  ", 2, size);
  EXPECT_EQ(size.cx, 139 + 30);
}

TEST_F(PDFFonts, TextMetricsFromTheFontsAscentAndDescent) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  TTextMetricValues m;
  s.GetTextMetrics(m);  // Helvetica at 240: 931 and -207
  // These match ascent and depth scaled by size/1000 and cut toward zero: 931×240/1000 = 223.44
  // gives 223, and 207×240/1000 = 49.68 gives 49.
  EXPECT_EQ(m.values[0], 223);
  EXPECT_EQ(m.values[1], 49);
  EXPECT_EQ(m.values[2], 9);
  EXPECT_EQ(m.values[3], 0);
  s.SetFontIndex(kCourierNew);
  s.SetFontStyle(fsBold);
  // The strategy is set after index and style yet still applies, so the font is chosen when the
  // metrics are read: 801×240/1000 = 192.24 gives 192.
  printer->fontStrategy = ExtBuiltins;
  s.GetTextMetrics(m);  // Courier-Bold: 801 and -142
  EXPECT_EQ(m.values[0], 192);
  EXPECT_EQ(m.values[1], 34);
  EXPECT_EQ(m.values[2], 6);
}

// TrueType widths and metrics come from the font file, read here with
// FreeType directly.
TEST_F(PDFFonts, TrueTypeMeasuresAsTheFontFile) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, kLiberationSans, 0, &face), 0);
  const double em = face->units_per_EM;
  // FT_LOAD_NO_SCALE leaves advances in font units; perMille turns them into rounded thousandths
  // of an em.
  auto perMille = [em](long units) { return static_cast<int>(std::lround(units * 1000.0 / em)); };

  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontIndex(kArial);
  const std::string text = "Sparekonto \xE6\xF8\xE5 \xE9 \x80 1.234,50";
  int sum = 0;
  for (unsigned char c : text) {
    // Each code-page 1252 byte is mapped to Unicode first, so 0x80 is measured as the euro glyph.
    ASSERT_EQ(FT_Load_Char(face, kor::Win1252ToUnicode(c), FT_LOAD_NO_SCALE), 0);
    sum += perMille(face->glyph->advance.x);
  }
  EXPECT_EQ(Measure(s, text), sum);

  TFontDesc& desc = s.CurrentFont()->FontDesc();
  EXPECT_EQ(desc.ascent, perMille(face->ascender));
  EXPECT_EQ(desc.descent, perMille(face->descender));
  EXPECT_EQ(desc.boxLeft, perMille(face->bbox.xMin));
  EXPECT_EQ(desc.boxTop, perMille(face->bbox.yMax));
  // 32 is the PDF Nonsymbolic flag; the fixed-pitch font below adds 1.
  EXPECT_EQ(desc.flags, 32);
  EXPECT_EQ(s.CurrentFont()->firstChar, 32);
  EXPECT_EQ(s.CurrentFont()->GetLastChar(), 255);
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  s.SetFontIndex(kCourierNew);
  EXPECT_EQ(Current(s).FontDesc().flags, 33);  // fixed pitch
}

TEST_F(PDFFonts, WidthsAreWrittenForMeasuredAndDrawnCodesOnly) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontIndex(kArial);
  TSize size;
  // Measuring 0 and drawing 1 and 7 are the only uses, so only those three of the 224 widths for
  // codes 32 to 255 are non-zero.
  s.TextExtent("00", 2, size);
  s.TextOutStr(1440, 1440, "17");  // drawn, never measured
  const std::vector<Variant> widths = s.CurrentFont()->GetWidths().Elements();
  ASSERT_EQ(widths.size(), 224u);
  for (int code = 32; code <= 255; ++code) {
    const bool used = code == '0' || code == '1' || code == '7';
    EXPECT_EQ(widths[static_cast<size_t>(code - 32)].ToInt32() != 0, used) << code;
  }
  const std::string pdf = Finish(*printer);
  EXPECT_NE(pdf.find("<</Type /Font \r\n/Subtype /TrueType\r\n/Name /F0\r\n/BaseFont /Arial\r\n/Encoding "
                     "/WinAnsiEncoding\r\n/FontDescriptor 4 0 R\r\n/FirstChar 32\r\n/LastChar 255\r\n/Widths ["),
            std::string::npos)
      << pdf;
  // Ascent, descent and box are those of the Liberation Sans file that Arial resolves to; the
  // descriptor is object 4.
  EXPECT_NE(pdf.find("<</Type /FontDescriptor \r\n/Flags 32\r\n/Ascent 905\r\n/Descent -212\r\n/CapHeight 0\r\n"
                     "/FontBBox [-544 -303 1302 980 ]\r\n/ItalicAngle 0\r\n/FontName /Arial\r\n>>"),
            std::string::npos)
      << pdf;
}

TEST_F(PDFFonts, StandardFontsAreWrittenByName) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.TextOutStr(1440, 1440, "Sum");
  const std::string pdf = Finish(*printer);
  // A built-in font is written with name and encoding only: FirstChar and LastChar 0, with no
  // widths and no descriptor.
  EXPECT_NE(pdf.find("<</Type /Font \r\n/Subtype /Type1\r\n/Name /F0\r\n/BaseFont /Helvetica\r\n/Encoding "
                     "/WinAnsiEncoding\r\n/FirstChar 0\r\n/LastChar 0\r\n>>"),
            std::string::npos)
      << pdf;
  EXPECT_EQ(pdf.find("FontDescriptor"), std::string::npos);
  const std::string fonts = RunTool("pdffonts " + Quote(Path("out.pdf")));
  // The last three columns are embedded, subset and ToUnicode.
  EXPECT_NE(fonts.find("Helvetica                            Type 1            WinAnsi          no  no  no"),
            std::string::npos)
      << fonts;
}

namespace {

// A copy of Liberation Sans named "Restricted Sans" whose licence bits
// forbid embedding.
std::string RestrictedCopy() {
  // The new name has the same length as the old, so every offset in the file stays valid. It is
  // replaced once in single bytes and once in two-byte big-endian form.
  std::string bytes = ReadFile(kLiberationSans);
  auto replaceAll = [&bytes](const std::string& from, const std::string& to) {
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size()))
      bytes.replace(at, from.size(), to);
  };
  replaceAll("Liberation", "Restricted");
  std::string from16, to16;
  for (char c : std::string("Liberation")) from16 += std::string(1, '\0') + c;
  for (char c : std::string("Restricted")) to16 += std::string(1, '\0') + c;
  replaceAll(from16, to16);
  auto u16 = [&bytes](size_t at) { return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]); };
  // The table count is the 16-bit value at byte 4. Each 16-byte record after the 12-byte header
  // holds a tag, a checksum, the table's offset at +8 and its length.
  const int tables = u16(4);
  for (int i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * static_cast<size_t>(i);
    if (bytes.compare(record, 4, "OS/2") != 0) continue;
    const size_t offset = static_cast<size_t>(u16(record + 8)) << 16 | u16(record + 10);
    // fsType is the 16-bit field at byte 8 of the OS/2 table.
    bytes[offset + 8] = 0;
    bytes[offset + 9] = 2;  // restricted licence embedding
  }
  return bytes;
}

}  // namespace

TEST_F(PDFFonts, ListedFontsAreEmbeddedWhenTheirLicenceAllows) {
  platform::gfx::FontEngine::Instance();  // fontconfig is started
  const auto restricted = Path("RestrictedSans.ttf");
  WriteFile(restricted, RestrictedCopy());
  // The copy joins fontconfig's current configuration, and the match check makes sure the name now
  // resolves to it.
  ASSERT_TRUE(FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(restricted.c_str())));
  ASSERT_EQ(platform::gfx::FontEngine::Instance().MatchFace("Restricted Sans", 400, false)->FilePath(),
            restricted.string());

  auto printer = NewPrinter();
  // A listed name need not be the whole font name or free of spaces, so "Times" covers Times New
  // Roman. Restricted Sans is listed but its licence forbids embedding, and Courier New is not
  // listed.
  printer->embedNames = {" Arial ", "Times", "Restricted"};
  TPDFGraphicsState& s = printer->GraphicsState();
  s.Fonts().AddFontInfo(8, "Restricted Sans", "", 0, ffSwiss, 0, "");
  s.Fonts().AddFontInfo(9, "Courier New", "", 0, ffModern, 0, "");
  int32_t y = 1440;
  for (int32_t font : {int32_t{kArial}, int32_t{kTimesNewRoman}, 8, 9}) {
    s.SetFontIndex(font);
    s.TextOutStr(1440, y += 400, "Tekst");
  }
  const std::string pdf = Finish(*printer);
  // Length1 belongs to an embedded TrueType file stream.
  EXPECT_NE(pdf.find("/Length1 "), std::string::npos);
  const std::string fonts = RunTool("pdffonts " + Quote(Path("out.pdf")));
  struct Expect {
    const char* name;
    const char* embedded;
  } expected[] = {{"Arial ", "yes"}, {"TimesNewRoman ", "yes"}, {"RestrictedSans ", "no"}, {"CourierNew ", "no"}};
  for (const Expect& e : expected) {
    // Each row is found by the base font name at the start of a line.
    const size_t line = fonts.find(std::string("\n") + e.name);
    ASSERT_NE(line, std::string::npos) << fonts;
    const std::string row = fonts.substr(line + 1, fonts.find('\n', line + 1) - line - 1);
    EXPECT_NE(row.find(std::string("TrueType          WinAnsi          ") + e.embedded), std::string::npos) << row;
  }
  EXPECT_NE(RunTool("pdftotext " + Quote(Path("out.pdf")) + " -").find("Tekst"), std::string::npos);
}
