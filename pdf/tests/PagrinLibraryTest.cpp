// The conversion through libpagrin.so, loaded by name as the program loads
// it; the PDF tools judge what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

#include "library/dates/Clock.h"
#include "library/text/Win1252.h"
#include "screen/core/EditFilter.h"
#include "pdf/lib/KorCalc.h"
#include "pdf/lib/PagrinConvert.h"
#include "pdf/tests/host/EndlessStream.h"
#include "library/core/Stream.h"
#include "platform/gfx/Bitmap.h"
#include "testsupport/pdf/LibraryFixture.h"
#include "testsupport/pdf/PdfTestTools.h"
#include "testsupport/rtf/DeepScripts.h"
#include "testsupport/rtf/ScriptBackslashes.h"
#include "testsupport/rtf/WordFieldCodes.h"
#include "testsupport/sys/DesktopLocale.h"
#include "testsupport/sys/MeasuredChild.h"
#include "pagrin.h"
#include "testsupport/sys/ProcessTime.h"

using namespace pagrin;
using namespace pagrin::testing;

namespace {

using FileFn = RTFfileToPDFfileFunc;

class PagrinLibrary : public LibraryTest {
 protected:
  int32_t ConvertFile(const std::string& rtf, const char* options = "[EmbedFonts]\rFonts=Interleaved") {
    WriteFile(Path("in.rtf"), rtf);
    return toFile_(Path("in.rtf").c_str(), Path("out.pdf").c_str(), options);
  }
  // A document of one paragraph, converted with scripts allowed.
  int32_t ConvertWithScripts(const std::string& body) {
    return ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + body + "\\par}",
                       "[Fields]\rScripts=1");
  }
  // Each instruction a field in brackets in one paragraph, converted with
  // scripts allowed: the PDF's words are what each case prints, in brackets.
  void ExpectFieldsPrint(const std::vector<std::pair<std::string, std::string>>& cases);
};

// A field whose old result is "gammelt".
std::string ScriptField(const std::string& instruction) {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt gammelt}}";
}

struct MemoryReader {
  std::string data;
  int64_t position = 0;
  static int64_t Read(void* context, void* buffer, int64_t count) {
    auto* self = static_cast<MemoryReader*>(context);
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(self->data.size()) - self->position);
    if (n <= 0) return 0;
    std::memcpy(buffer, self->data.data() + self->position, static_cast<size_t>(n));
    self->position += n;
    return n;
  }
  static int64_t Seek(void* context, int64_t offset, int origin) {
    auto* self = static_cast<MemoryReader*>(context);
    const int64_t base = origin == 0 ? 0 : origin == 1 ? self->position : static_cast<int64_t>(self->data.size());
    self->position = base + offset;
    return self->position;
  }
};

// A file's bytes as the hexadecimal digits of an RTF picture.
std::string HexOf(const std::filesystem::path& file) { return HexOfBytes(ReadFile(file)); }

int PageCount(const std::filesystem::path& pdf) { return std::atoi(Field(RunTool("pdfinfo " + Quote(pdf)), "Pages:").c_str()); }

// pdftotext's words of a PDF or one of its pages, runs of white space as one blank.
std::string Words(const std::filesystem::path& pdf, int page = 0) {
  const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  std::string normal;
  for (char ch : RunTool("pdftotext -enc UTF-8" + pages + " " + Quote(pdf) + " -")) {
    const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\f';
    if (blank && !normal.empty() && normal.back() == ' ') continue;
    normal += blank ? ' ' : ch;
  }
  return normal;
}

void PagrinLibrary::ExpectFieldsPrint(const std::vector<std::pair<std::string, std::string>>& cases) {
  std::string body, expected;
  for (const auto& [instruction, printed] : cases) {
    body += "[" + ScriptField(instruction) + "]";
    expected += "[" + printed + "]";
  }
  ASSERT_EQ(ConvertWithScripts(body), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), expected + " ");
}

}  // namespace

TEST(ConversionOptions, OptionsText) {
  struct Case {
    const char* text;
    std::vector<std::string> embed;
    uint8_t flags;
    std::vector<std::string> substitutions;
  } cases[] = {
      {nullptr, {}, 0, {}},
      {"", {}, 0, {}},
      {"[EmbedFonts]\rFonts=Interleaved", {"Interleaved"}, 0, {}},
      {"[embedfonts]\r\nfonts=Arial, \"Times New Roman\" Tahoma\n", {"Arial", "Times New Roman", "Tahoma"}, 0, {}},
      {"[FontStrategy]\nOptions=nobuiltins", {}, 1, {}},
      {"[FontStrategy]\nOptions=NoBuiltins NoTrueType", {}, 9, {}},
      {"[FontStrategy]\nOptions=ExtBuiltins,BuiltinsByFamily,TrueTypeSubst", {}, 22, {}},
      {"[FontSubst]\nTahoma=Arial\nZ Font=Courier New\n[Other]\nA=B", {}, 0, {"Tahoma=Arial", "Z Font=Courier New"}},
  };
  for (const Case& c : cases) {
    const TConversionOptions options = LoadConversionOptions(c.text);
    EXPECT_EQ(SplitCommaText(ReadEmbedFonts(options)), c.embed) << (c.text ? c.text : "null");
    EXPECT_EQ(ReadFontStrategy(options), c.flags) << (c.text ? c.text : "null");
    EXPECT_EQ(ReadFontSubst(options), c.substitutions) << (c.text ? c.text : "null");
  }
}

TEST(ConversionOptions, ParentFolder) {
  EXPECT_EQ(ParentFolder("/opt/penvik/bin/"), "/opt/penvik/");
  EXPECT_EQ(ParentFolder("/opt/penvik/bin"), "/opt/penvik/");
  EXPECT_EQ(ParentFolder("/opt"), "/");
  EXPECT_EQ(ParentFolder(""), "");
}

TEST_F(PagrinLibrary, ADocumentBecomesAReadablePdf) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
      "{\\info{\\title Rapport}{\\author Penvik}}\\paperw11906\\paperh16838"
      "{\\header\\pard Side \\chpgn  av \\numpages\\par}"
      "\\pard\\f0\\fs24 F\\'f8rste side med \\'e6\\'f8\\'e5\\par\\page\\f1 Andre side\\par"
      "\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906 Liggende\\par}";
  ASSERT_EQ(ConvertFile(rtf, "[EmbedFonts]\rFonts=Arial"), PAGRIN_OK);
  const std::filesystem::path pdf = Path("out.pdf");
  int status = 0;
  RunTool("qpdf --check " + Quote(pdf), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(PageCount(pdf), 3);
  const std::string sizes = RunTool("pdfinfo -f 1 -l 3 " + Quote(pdf));
  EXPECT_NE(sizes.find("Page    1 size:  595 x 842"), std::string::npos) << sizes;
  EXPECT_NE(sizes.find("Page    3 size:  842 x 595"), std::string::npos) << sizes;
  const std::string page1 = RunTool("pdftotext -enc UTF-8 -f 1 -l 1 " + Quote(pdf) + " -");
  EXPECT_NE(page1.find("Første side med æøå"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Side 1 av 3"), std::string::npos) << page1;
  const std::string page2 = RunTool("pdftotext -enc UTF-8 -f 2 -l 2 " + Quote(pdf) + " -");
  EXPECT_NE(page2.find("Andre side"), std::string::npos) << page2;
  EXPECT_NE(RunTool("pdftotext -enc UTF-8 -f 3 -l 3 " + Quote(pdf) + " -").find("Liggende"), std::string::npos);
  const std::string fonts = RunTool("pdffonts " + Quote(pdf));
  bool arialEmbedded = false;
  std::istringstream lines(fonts);
  for (std::string line; std::getline(lines, line);)
    if (line.find("Arial") != std::string::npos || line.find("Liberation") != std::string::npos)
      arialEmbedded = arialEmbedded || line.find(" yes ") != std::string::npos;
  EXPECT_TRUE(arialEmbedded) << fonts;
}

// The file names of every shared object mapped into the process.
std::vector<std::string> MappedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* found = static_cast<std::vector<std::string>*>(data);
        if (info->dlpi_name && *info->dlpi_name) found->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}

bool AnyNamed(const std::vector<std::string>& names, const std::string& part) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

TEST_F(PagrinLibrary, AProgramWithoutQtGetsNoQtFromIt) {
  // This test program has no Qt; the library must not bring any in.
  const std::string needed = RunTool("readelf -d " + Quote(std::string(PENVIK_BIN_DIR) + "/libpagrin.so"));
  EXPECT_NE(needed.find("(NEEDED)"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("Qt"), std::string::npos) << needed;
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hei {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}"),
            PAGRIN_OK);
  // A number field's calculator key in a process without Qt: no window, and
  // the key and the value stay as they are.
  screen::TEditFilter filter;
  filter.SetMask("N2");
  filter.SetStr("12");
  int key = platform::ui::VK_OEM_PLUS;
  pagrin::EditCalculatorHook(filter, key, platform::ui::ssCtrl);
  EXPECT_EQ(key, platform::ui::VK_OEM_PLUS);
  EXPECT_EQ(filter.GetStr(), "12,00");
  const std::vector<std::string> mapped = MappedObjects();
  EXPECT_TRUE(AnyNamed(mapped, "libpagrin.so"));
  EXPECT_FALSE(AnyNamed(mapped, "libQt")) << "a Qt library was mapped";
  EXPECT_FALSE(AnyNamed(mapped, pagrin::kCalculatorCompanion));
}

TEST_F(PagrinLibrary, FailuresLeaveNoPdfAndKeepAnOldOne) {
  // A missing RTF file fails before any PDF is made.
  EXPECT_EQ(toFile_(Path("missing.rtf").c_str(), Path("out.pdf").c_str(), nullptr), PAGRIN_ERR_RTF_UNREADABLE);
  EXPECT_FALSE(std::filesystem::exists(Path("out.pdf")));
  // A folder that does not exist cannot take the PDF.
  WriteFile(Path("in.rtf"), "{\\rtf1 a}");
  EXPECT_EQ(toFile_(Path("in.rtf").c_str(), Path("no/such/out.pdf").c_str(), nullptr), PAGRIN_ERR_PDF_NOT_WRITABLE);
  // A document that is no RTF ends the conversion; the earlier file stays
  // as it was.
  WriteFile(Path("out.pdf"), "old");
  EXPECT_EQ(ConvertFile("{Hello}"), PAGRIN_ERR_NOT_CONVERTIBLE);
  EXPECT_EQ(ReadFile(Path("out.pdf")), "old");
  EXPECT_EQ(toFile_(nullptr, nullptr, nullptr), PAGRIN_ERR_RTF_UNREADABLE);
  EXPECT_EQ(toStream_(nullptr, Path("out.pdf").c_str(), nullptr), PAGRIN_ERR_RTF_UNREADABLE);
}

TEST_F(PagrinLibrary, TheStreamIsReadFromItsStart) {
  MemoryReader reader{"{\\rtf1 Fra str\\'f8mmen\\par}", 0};
  reader.position = static_cast<int64_t>(reader.data.size());  // positioned at its end
  PagrinStream stream{&reader, &MemoryReader::Read, &MemoryReader::Seek};
  ASSERT_EQ(toStream_(&stream, Path("s.pdf").c_str(), nullptr), PAGRIN_OK);
  EXPECT_NE(RunTool("pdftotext -enc UTF-8 " + Quote(Path("s.pdf")) + " -").find("Fra strømmen"), std::string::npos);
  EXPECT_EQ(PageCount(Path("s.pdf")), 1);
}

// Where a document read from a stream ends: at the brace that closes its
// outermost group, braces counted as the tokenizer counts them; what
// follows is not taken.
TEST(RtfStreamDocument, EndsAtTheBraceThatClosesTheOutermostGroup) {
  const std::string braces(40000, '}');
  struct Case {
    std::string document, after;
  } cases[] = {
      {"{\\rtf1 a}", "{\\rtf1 b}"},
      {"{\\rtf1 {\\b fet} \\{ \\} \\\\}", "}x"},
      {"\r\n{\\rtf1 a}", "}"},
      {"{\\rtf1 {\\*\\pict\\bin3 }{}}}", "x}"},     // the data of \bin holds braces
      {"{\\rtf1 {\\pict\\bin2\r\n}}}}", "}"},       // a line end ends the word
      {"{\\rtf1 {\\pict\\bin2}}}}", "}"},           // the byte after the digits is data
      {"{\\rtf1 \\bin }}", "}"},                    // no digits: one byte
      {"{\\rtf1 \\bin-5 }", "}"},                   // a negative length: none
      {"{\\rtf1 \\'}}x}", "}"},                     // \' takes two bytes, whatever they are
      {"{\\rtf1 \\binx}", "}"},                     // another word
      {"{\\rtf1 {\\pict\\bin40000 " + braces + "}}", "}}"},  // data over several reads
      {"{\\rtf1 {a}", ""},                          // the stream ends first
      {"Ingen RTF", ""},
  };
  for (const Case& c : cases) {
    kor::MemoryStream stream(c.document + c.after);
    EXPECT_EQ(ReadRtfDocument(stream), c.document) << c.document.substr(0, 40);
  }
  // A document still open at the bound is refused; one that ends there is whole.
  kor::MemoryStream open("{\\rtf1 " + std::string(100, 'a'));
  EXPECT_THROW(ReadRtfDocument(open, 100), ERtfStreamTooLong);
  kor::MemoryStream ends("{\\rtf1 " + std::string(93, 'a'));
  EXPECT_EQ(ReadRtfDocument(ends, 100).size(), 100u);
}

// A stream that goes on after the document, as a pipe or a socket whose
// writer goes on: the PDF is made from the document, and the stream is read
// little past its end. It was read to its end, which never came, until the
// memory ran out ("std::bad_alloc").
TEST_F(PagrinLibrary, AStreamThatGoesOnAfterTheDocumentIsReadToItsEndOnly) {
  const std::string letter = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Kj\\'e6re kunde \\{ og \\}\\par"
                             "{\\*\\pict\\bin4 }}}}}Med hilsen\\par}";
  for (const char more : {'x', '}', '{'}) {
    SCOPED_TRACE(std::string(1, more));
    TEndlessStream reader(letter, more, int64_t{64} << 20);
    const PagrinStream stream = reader.Stream();
    ASSERT_EQ(toStream_(&stream, Path("s.pdf").c_str(), nullptr), PAGRIN_OK);
    EXPECT_EQ(Words(Path("s.pdf")), "Kj\xC3\xA6re kunde { og } Med hilsen ");
    EXPECT_LE(reader.read, static_cast<int64_t>(letter.size()) + 65536);
  }
}

// Input that does not open with "{" and "\\rtf" is no RTF, however much of it
// could be read as text, and leaves no PDF; an empty file neither.
TEST_F(PagrinLibrary, InputThatIsNotRtfIsCode3) {
  std::string binary;
  for (int i = 0; i < 400; ++i) binary += static_cast<char>(0xFF - i % 7);
  struct Case {
    std::string input;
    int32_t code;
  };
  const std::vector<Case> cases = {
      {"Hello, this is plain text", PAGRIN_ERR_NOT_CONVERTIBLE},
      {binary, PAGRIN_ERR_NOT_CONVERTIBLE},
      {"", PAGRIN_ERR_NOT_CONVERTIBLE},
      {"{Hello}", PAGRIN_ERR_NOT_CONVERTIBLE},
      {"\\rtf1 {tekst}", PAGRIN_ERR_NOT_CONVERTIBLE},
      {"{\\b\\rtf1 tekst}", PAGRIN_ERR_NOT_CONVERTIBLE},
      {"{\\rtf1 tekst}", PAGRIN_OK},
      {"\r\n{\\rtf tekst}", PAGRIN_OK},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Path("out.pdf"));
    EXPECT_EQ(ConvertFile(c.input), c.code) << c.input.substr(0, 30);
    EXPECT_EQ(std::filesystem::exists(Path("out.pdf")), c.code == PAGRIN_OK) << c.input.substr(0, 30);
    MemoryReader reader{c.input, 0};
    PagrinStream stream{&reader, &MemoryReader::Read, &MemoryReader::Seek};
    EXPECT_EQ(toStream_(&stream, Path("s.pdf").c_str(), nullptr), c.code) << c.input.substr(0, 30);
  }
}

TEST_F(PagrinLibrary, DeepNestingAndEmptyDocumentsConvert) {
  EXPECT_EQ(ConvertFile("{\\rtf1}"), PAGRIN_OK);
  EXPECT_EQ(PageCount(Path("out.pdf")), 1);
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 20000; ++i) deep += "{\\field{\\*\\fldinst X}{\\fldrslt ";
  deep += "inne";
  EXPECT_EQ(ConvertFile(deep), PAGRIN_OK) << "unclosed, deeply nested fields end with the data";
}

// Each hand-written corpus document converts through the library with the
// options the program's print list passes; the PDF tools read every page.
TEST_F(PagrinLibrary, TheCorpusConvertsPageByPage) {
  struct Case {
    const char* file;
    int pages;
    std::vector<std::pair<int, std::string>> texts;  // page, text on it
    std::vector<std::string> sizes;                    // "W x H" of each page
  } cases[] = {
      {"paragraphs", 1, {{1, "Første avsnitt med æøå og ÆØÅ i Arial."}, {1, "Sentrert Courier"}, {1, "Høyrejustert rød"}},
       {"595 x 842"}},
      {"tabs", 1, {{1, "Konto"}, {1, "1.234,50"}, {1, "Standard"}}, {"595 x 842"}},
      {"tables", 1, {{1, "Rente"}, {1, "Sammenslått"}, {1, "10.500,00"}, {1, "Etter tabellen."}}, {"595 x 842"}},
      {"headers", 3, {{1, "Side 1 av 3"}, {2, "Andre side"}, {2, "Side 2 av 3"}, {3, "Penvik rapport"}},
       {"595 x 842", "595 x 842", "595 x 842"}},
      // DATE is computed from the library's own clock (see FieldsAreComputedOnTheWay for a fixed one).
      {"fields", 1, {{1, "Dato: "}, {1, "Valg: Ja"}, {1, "Sitat: Hei verden"}}, {"595 x 842"}},
      {"pictures", 1, {{1, "PNG-bilde:"}, {1, "Etter bildene."}}, {"595 x 842"}},
      {"breaks", 3, {{1, "Linje 1 i et langt dokument."}, {2, "Holdt sammen A"}, {3, "Ny side før"}},
       {"595 x 842", "595 x 842", "595 x 842"}},
      {"landscape", 2, {{1, "Stående side"}, {2, "Liggende side"}}, {"595 x 842", "842 x 595"}},
      {"columns", 2, {{1, "Spalte tekst 1 med"}, {2, "Spalte tekst 120"}}, {"595 x 842", "595 x 842"}},
      // The bar chart as Penvik's report output writes it: an EMF picture on A4.
      {"chart", 1, {{1, "Sparediagram fra Penvik"}, {1, "Etter diagrammet."}}, {"595 x 842"}},
      // Penvik's letters as the print list merges them, with their result
      // tables and charts: the chart stands below the table on the first
      // page, as LibreOffice shows it.
      {"bankbrev", 1,
       {{1, "Sparing på innskuddskonto"}, {1, "Saldo ved slutt"}, {1, "Slik vokser sparingen:"},
        {1, "Med vennlig hilsen Kari Nordmann"}},
       {"595 x 842"}},
      {"fondsbrev", 1, {{1, "Sparing i aksjefond"}, {1, "Med vennlig hilsen Kari Nordmann"}}, {"595 x 842"}},
      {"portefoljebrev", 3,
       {{1, "Sparing i portefølje"}, {1, "Porteføljen består av:"}, {3, "Med vennlig hilsen Kari Nordmann"}},
       {"595 x 842", "595 x 842", "595 x 842"}},
      {"budsjettbrev", 1, {{1, "Budsjett"}, {1, "Med vennlig hilsen"}}, {"595 x 842"}},
      // Written by LibreOffice: 1,15 lines of spacing, a link's text, a page
      // break before, a section of two columns going on below it, balanced,
      // and after it a page break before at the top of a section; three
      // pages, as LibreOffice shows it.
      {"libreofficebrev", 3,
       {{1, "Les mer på nettsidene våre før du bestemmer deg."},
        {2, "Vilkår for kontoen"},
        {2, "Renten beregnes daglig"},
        {2, "Uttak er gebyrfritt"},
        {3, "Med vennlig hilsen"}},
       {"595 x 842", "595 x 842", "595 x 842"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string source = std::string(PENVIK_TEST_DATA) + "/corpus/" + c.file + ".rtf";
    const std::filesystem::path pdf = Path(std::string(c.file) + ".pdf");
    ASSERT_EQ(toFile_(source.c_str(), pdf.c_str(), "[EmbedFonts]\rFonts=Interleaved"), PAGRIN_OK);
    int status = 0;
    const std::string check = RunTool("qpdf --check " + Quote(pdf), &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(PageCount(pdf), c.pages);
    const std::string info = RunTool("pdfinfo -f 1 -l 99 " + Quote(pdf));
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string key = "Page" + std::string(i + 1 < 10 ? "    " : "   ") + std::to_string(i + 1) + " size:";
      EXPECT_EQ(Field(info, key).substr(0, c.sizes[i].size()), c.sizes[i]) << "page " << i + 1;
    }
    for (const auto& [page, text] : c.texts) {
      const std::string words = Words(pdf, page);
      EXPECT_NE(words.find(text), std::string::npos) << "page " << page << ": " << words;
    }
  }
  // The PNG as pixels and the JPEG as it was written, not its alternative.
  const std::string images = RunTool("pdfimages -list " + Quote(Path("pictures.pdf")));
  EXPECT_NE(images.find("image      40    20"), std::string::npos) << images;
  EXPECT_NE(images.find("image      16     8  rgb     3   8  jpeg"), std::string::npos) << images;
  EXPECT_EQ(images.find("image       4     2"), std::string::npos) << images;
  // The chart is drawn at its goal size (9300 x 6000 twips) from its own
  // pixels, as an 8-bit indexed image.
  const std::string chart = RunTool("pdfimages -list " + Quote(Path("chart.pdf")));
  EXPECT_NE(chart.find("image     620   400  index   1   8"), std::string::npos) << chart;
  const std::string letter = RunTool("pdfimages -list " + Quote(Path("bankbrev.pdf")));
  EXPECT_NE(letter.find("   1     0 image     620   400"), std::string::npos) << "the chart on page 1: " << letter;
}

// Found by fuzzing: a top margin of two thousand million twips overflowed
// the lines' positions; page measures are bounded and the document converts.
TEST_F(PagrinLibrary, AbsurdPageMeasuresConvert) {
  for (const char* words : {"\\margt1333333333134", "\\paperh2147483647\\margb-2147483647",
                            "\\margl2000000000\\cols2\\colsx2000000000"})
    EXPECT_EQ(ConvertFile(std::string("{\\rtf1 ") + words + " Tekst\\par}"), PAGRIN_OK) << words;
}

// A text box shape is drawn with its text; a shape that makes no drawing
// object shows its result instead.
// Character spacing and a text box at the ends of the parameter range (the
// sanitizers stopped on both; the fuzz corpus holds them too).
TEST_F(PagrinLibrary, ExtremeSpacingAndShapePlacesConvert) {
  const std::pair<const char*, const char*> documents[] = {
      {"{\\rtf1\\ansi Tekst {\\expnd2147483647 vid} {\\expnd-2147483648 smal} slutt\\par}", "slutt"},
      {"{\\rtf1\\ansi Foran\\par {\\shp{\\*\\shpinst\\shpleft-2147483648\\shptop0\\shpright2147483647\\shpbottom1500"
       "\\shpwr3{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Boks\\par}}}Etter\\par}",
       "Etter"},
  };
  for (const auto& [rtf, word] : documents) {
    ASSERT_EQ(ConvertFile(rtf), PAGRIN_OK) << rtf;
    EXPECT_NE(Words(Path("out.pdf")).find(word), std::string::npos) << rtf;
  }
}

// Extreme numbers a document gives (the ends of the parameter range) are
// bounded where they are read, as word processors bound them, so that no
// sum or product of them overflows: each word at each end of the range, in
// a section, a header, a paragraph, a shape, a picture and a table row,
// converts, and the sanitizer build meets no overflow on the way (it
// stopped on \cellx, \shpleft, \shptop, \shpright and \shpbottom).
TEST_F(PagrinLibrary, ExtremeNumbersAreBoundedWhereTheyAreRead) {
  const std::string png = HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png");
  const char* const words[] = {
      "margtsxn", "headery", "footery", "colsx",   "li",       "ri",       "fi",        "sb",       "sa",
      "sl",       "tx",      "posx",    "posy",    "absw",     "absh",     "expndtw",   "brdrw",    "brsp",
      "trleft",   "trgaph",  "trpaddl", "trrh",    "cellx",    "shpleft",  "shptop",    "shpright", "shpbottom",
      "picwgoal", "pichgoal", "picscalex", "piccropl", "piccropb"};
  for (const char* word : words)
    for (const char* value : {"2147483647", "-2147483648"}) {
      const std::string w = std::string("\\") + word + value;
      SCOPED_TRACE(w);
      const std::string shape = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000" + w +
                                "\\shpwr2{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Boks\\par}}}";
      const std::string picture = "{\\pict\\pngblip" + w + " " + png + "}";
      const std::string things = shape + picture + "{\\pict\\pngblip\\picscaley100000" + w + " " + png + "}";
      EXPECT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838\\sectd" + w + "{\\header\\pard\\box\\brdrs" + w +
                            " Topp " + things + "\\par}\\pard\\box\\brdrs" + w + "\\tqr" + w + " Tekst " + things +
                            "\\tab slutt\\par\\trowd" +
                            w + "\\cellx3000" + w + "\\cellx6000\\pard\\intbl" + w + " A " + things +
                            "\\cell B\\cell\\row\\pard Etter\\par}"),
                PAGRIN_OK);
    }
}

// A picture drawn on every page (a letterhead's logo in the header) is
// written into the PDF once and drawn where it stands on each page. Before,
// each page wrote it again: a 31-page letter weighed ten times
// LibreOffice's.
TEST_F(PagrinLibrary, APictureDrawnOnEveryPageIsWrittenOnce) {
  const std::string png = HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png");
  std::string rtf = "{\\rtf1\\ansi\\paperw11906\\paperh16838{\\header {\\pict\\pngblip " + png + "}\\par}";
  for (int page = 1; page <= 6; ++page) rtf += "\\pard" + std::string(page > 1 ? "\\pagebb" : "") + " Side\\par";
  ASSERT_EQ(ConvertFile(rtf + "}"), PAGRIN_OK);
  EXPECT_EQ(PageCount(Path("out.pdf")), 6);
  // pdfimages lists each drawing: its page and the number of the object
  // drawn, the same object on every page.
  std::istringstream list(RunTool("pdfimages -list " + Quote(Path("out.pdf"))));
  std::set<int> pages;
  std::set<std::string> objects;
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() < 11 || f[2] != "image") continue;
    pages.insert(std::atoi(f[0].c_str()));
    objects.insert(f[10]);
  }
  EXPECT_EQ(pages.size(), 6u);
  EXPECT_EQ(objects.size(), 1u);
}

TEST_F(PagrinLibrary, ShapesAreDrawnWithTheirText) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 F\\'f8r boksen\\par "
                        "{\\shp{\\*\\shpinst\\shpleft0\\shptop300\\shpright4000\\shpbottom1500\\shpwr3"
                        "{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Tekst i boksen\\par}}"
                        "{\\shprslt Reserve}}\\par "
                        "{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv x}}}{\\shprslt Uten figur}}\\par }"),
            PAGRIN_OK);
  const std::string text = RunTool("pdftotext -enc UTF-8 " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(text.find("Tekst i boksen"), std::string::npos) << text;
  EXPECT_NE(text.find("Uten figur"), std::string::npos) << text;
  EXPECT_EQ(text.find("Reserve"), std::string::npos) << text;
}

// The conversion chain computes fields: DATE from the (fixed) clock, IF and
// QUOTE from their words, a name without a data object as empty text, and a
// field whose computation fails keeps its written result.
TEST_F(PagrinLibrary, FieldsAreComputedOnTheWay) {
  kor::ScopedFixedClock clock(2024, 3, 7, 9, 30);
  const std::string source = std::string(PENVIK_TEST_DATA) + "/corpus/fields.rtf";
  std::string rtf = ReadFile(source);
  rtf.insert(rtf.rfind('}'), " Navn: [{\\field{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt Gammelt navn}}]\\par "
                             "Feil: {\\field{\\*\\fldinst SYMBOL x}{\\fldrslt Beholdt}}\\par "
                             // A link as WordPad writes it keeps its text.
                             "Lenke: {\\field{\\*\\fldinst{HYPERLINK \"https://www.example.no\" }}"
                             "{\\fldrslt{\\ul\\cf1 nettsidene v\\'e5re}}}\\par ");
  kor::MemoryStream stream(rtf);
  const std::filesystem::path pdf = Path("fields.pdf");
  ConvertStreamToPdf(stream, pdf.string(), "");
  std::string text = RunTool("pdftotext -enc UTF-8 " + Quote(pdf) + " -");
  for (const char* expected : {"Dato: 07.03.2024", "Valg: Ja", "Sitat: Hei verden", "Navn: []", "Feil: Beholdt",
                               "Lenke: nettsidene våre"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
  EXPECT_EQ(text.find("14.12.2026"), std::string::npos) << "the written date was replaced";
  EXPECT_NE(text.find("Symbol: \u00b7 slutt"), std::string::npos) << "SYMBOL 183 in its own font";
}

// Documents as word processors write them, and sizes no word processor
// writes: each converts, and its text is in the PDF.
TEST_F(PagrinLibrary, DocumentsOfOtherProgramsAndAbsurdSizesConvert) {
  const std::string longWord(70000, 'W');
  struct Case {
    std::string rtf;
    std::vector<std::string> texts;
  } cases[] = {
      // A table right after a paragraph with space after it (found in a
      // 46 KB letter written by a current word processor).
      {"{\\rtf1\\ansi\\pard\\sa200 Hello\\par \\trowd\\cellx2000\\pard\\intbl A\\cell\\row}", {"Hello", "A"}},
      {"{\\rtf1\\ansi\\pard\\sb300 Over\\par\\pard\\sa200\\sb100 Mellom\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl "
       "B\\cell C\\cell\\row\\trowd\\cellx2000\\pard\\intbl D\\cell\\row\\pard Under\\par}",
       {"Over", "Mellom", "B", "C", "D", "Under"}},
      // Font sizes of fuzzed documents: characters larger than the page,
      // which convert, but no reader finds on it.
      {"{\\rtf1\\fs241600080 Stor\\par}", {}},
      {"{\\rtf1\\fs200000000 Hello world\\par}", {}},
      {"{\\rtf1\\fs-200000000 Negativ\\par}", {}},
      {"{\\rtf1\\fs3276\\expndtw32767 " + longWord + "\\par}", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rtf.substr(0, 120));
    ASSERT_EQ(ConvertFile(c.rtf), PAGRIN_OK);
    int status = 0;
    const std::string check = RunTool("qpdf --check " + Quote(Path("out.pdf")), &status);
    EXPECT_EQ(status, 0) << check;
    const std::string words = Words(Path("out.pdf"));
    for (const std::string& text : c.texts) EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
  }
}

// A soft hyphen (\u173) shows only where the line breaks: mid-line the
// word is whole, at the end of a line it ends with "-".
TEST_F(PagrinLibrary, ASoftHyphenShowsOnlyWhereTheLineBreaks) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838 Et sel\\u173\\'adskap her.\\par"
                        "\\trowd\\cellx2400\\pard\\intbl Aksjesparekonto sel\\u173\\'adskap i fond\\cell\\row}"),
            PAGRIN_OK);
  // As laid out: pdftotext would join a word broken at its hyphen.
  const std::string text = RunTool("pdftotext -layout -enc UTF-8 " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(text.find("Et selskap her."), std::string::npos) << text;
  EXPECT_NE(text.find("Aksjesparekonto sel-\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nskap i fond"), std::string::npos) << text;
}

// A minus sign belongs to its number: "kr -45.000,00" at a line's end
// broke as "kr -" | "45.000,00" (a debit letter's balance). In columns of
// every width from one that just holds the number to one that holds the
// line, the number stays whole with its sign, written plainly, with the sign
// or the digits in runs of their own, and after a tab; a hyphen between
// words still lets the line end after it.
TEST_F(PagrinLibrary, AMinusSignStaysWithItsDigitsAtALineEnd) {
  struct Case {
    const char* name;
    const char* text;     // the cell's RTF
    const char* number;   // the word that stays whole
  } cases[] = {
      {"plain", "Saldo kr -45.000,00 i dag", "-45.000,00"},
      {"sign in a run of its own", "Saldo kr {\\b -}1500 i dag", "-1500"},
      {"sign and digits in runs of their own", "Saldo kr {\\i -}{\\b 1500} i dag", "-1500"},
      {"after a tab", "Saldo kr\\tab -45.000,00 i dag", "-45.000,00"},
      {"in brackets", "Saldo kr (-1500) i dag", "(-1500)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string rows;
    int count = 0;
    for (int width = 1160; width <= 2800; width += 40, ++count)
      rows += "\\trowd\\trgaph0\\cellx" + std::to_string(width) + "\\pard\\intbl " + c.text + "\\cell\\row";
    ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh40000{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 " + rows +
                          "\\pard\\par}"),
              PAGRIN_OK);
    const std::vector<TWordBox> words = WordBoxes(Path("out.pdf"));
    int whole = 0;
    for (const TWordBox& w : words) {
      EXPECT_NE(w.text, "-") << "a sign alone at a line's end";
      if (w.text == c.number) {
        ++whole;
        EXPECT_LT(w.bottom - w.top, 18) << "the number on two lines";
      }
    }
    EXPECT_EQ(whole, count);
  }
  // A hyphen after a letter or a digit is still a place to break: in a
  // column too narrow for the whole word, "Sparing-konto" ends its first
  // line with "Sparing-", and "2020-2025" with "2020-".
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 "
                        "\\trowd\\trgaph0\\cellx1000\\pard\\intbl Sparing-konto\\cell\\row"
                        "\\trowd\\trgaph0\\cellx1000\\pard\\intbl 2020-2025\\cell\\row\\pard\\par}"),
            PAGRIN_OK);
  std::vector<std::string> words;
  for (const TWordBox& w : WordBoxes(Path("out.pdf"))) words.push_back(w.text);
  EXPECT_EQ(words, (std::vector<std::string>{"Sparing-", "konto", "2020-", "2025"}));
}

// A soft hyphen shown at a line's end takes its room: on justified and
// right-aligned lines it was drawn some 4 pt past the text's edge, the
// line's width taken without it. Word writes it as \-, LibreOffice as
// \u173\'ad; in each alignment every word box stays inside the margins,
// and the lines that end at one show it.
TEST_F(PagrinLibrary, ASoftHyphenAtALineEndStaysInsideTheMargins) {
  const std::string words[] = {"Sparekonto", "sel", "skaps", "kon", "toen", "gir", "ren", "te", "hver", "m\\'e5",
                               "ned", "til", "inn", "skyt", "eren", "som", "spa", "rer", "fast"};
  struct Writer {
    const char* name;
    const char* softHyphen;
  } writers[] = {{"Word", "\\-"}, {"LibreOffice", "\\u173\\'ad"}};
  struct Alignment {
    const char* name;
    const char* word;
  } alignments[] = {{"justified", "\\qj"}, {"right-aligned", "\\qr"}, {"left-aligned", "\\ql"}, {"centred", "\\qc"}};
  // Text 4000 twips wide from 1000: 50 pt to 250 pt.
  constexpr double kLeft = 50, kRight = 250, kSlack = 0.3;
  for (const Writer& writer : writers) {
    for (const Alignment& alignment : alignments) {
      SCOPED_TRACE(std::string(writer.name) + ", " + alignment.name);
      std::string text;
      for (int k = 0; k < 6; ++k) {
        for (size_t w = 0; w < std::size(words); ++w) {
          // Words joined by soft hyphens into long compounds, a blank after every third part.
          text += words[(w + static_cast<size_t>(k)) % std::size(words)];
          text += (w % 3 == 2) ? " " : writer.softHyphen;
        }
      }
      ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw6000\\paperh16838\\margl1000\\margr1000"
                            "{\\fonttbl{\\f0\\fswiss Arial;}}\\pard" + std::string(alignment.word) +
                            "\\f0\\fs24 " + text + "\\par}"),
                PAGRIN_OK);
      const std::vector<TWordBox> boxes = WordBoxes(Path("out.pdf"));
      ASSERT_GT(boxes.size(), 20u);
      int shown = 0;
      for (const TWordBox& w : boxes) {
        EXPECT_GE(w.left, kLeft - kSlack) << w.text;
        EXPECT_LE(w.right, kRight + kSlack) << w.text;
        if (w.text.back() == '-') ++shown;
      }
      EXPECT_GT(shown, 3) << "too few lines end at a soft hyphen to judge";
    }
  }
}

// Footnotes are not laid out at the foot of the page (the README says so):
// LibreOffice's are left out with their mark, a group without "\*" shows
// its text where it stands.
TEST_F(PagrinLibrary, FootnotesAreNotPrintedAtTheFootOfThePage) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi Tekst{\\*\\footnote \\chftn\\pard\\plain Fotnoten her.} videre.\\par}"), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), "Tekst videre. ");
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi Tekst{\\footnote\\pard\\plain Fotnoten her.} videre.\\par}"), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), "TekstFotnoten her. videre. ");
}

// A word wider than the column breaks at the column's edge instead of
// running off the page or through the next cell: every character of a
// 3000-character word and of a long address in a table cell is on paper.
TEST_F(PagrinLibrary, AWordWiderThanItsColumnBreaksAtItsEdge) {
  std::string word, url = "https://www.example.no/";
  for (int i = 0; i < 300; ++i) word += "abcdefghi" + std::to_string(i % 10);
  for (int i = 0; word.size() < 3000; ++i) word += "x";
  while (url.size() < 220) url += "sti" + std::to_string(url.size()) + "/";
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838 " + word + "\\par"
                        "\\trowd\\cellx3000\\cellx6000\\pard\\intbl " + url + "\\cell Naboen\\cell\\row\\pard Slutt\\par}"),
            PAGRIN_OK);
  auto joined = [&](const std::string& crop) {
    std::string text;
    for (char ch : RunTool("pdftotext -enc UTF-8" + crop + " " + Quote(Path("out.pdf")) + " -"))
      if (ch != ' ' && ch != '\n' && ch != '\f') text += ch;
    return text;
  };
  const std::string all = joined("");
  EXPECT_NE(all.find(word), std::string::npos) << all.substr(0, 400);
  // The address stays inside its cell, which ends 1800 + 3000 twips (240
  // points) from the page's left edge, where the neighbour begins.
  const std::string cell = joined(" -x 0 -y 0 -W 239 -H 842");
  EXPECT_NE(cell.find(url), std::string::npos) << cell;
  EXPECT_EQ(cell.find("Naboen"), std::string::npos) << cell;
  EXPECT_NE(all.find("Naboen"), std::string::npos);
}

// A caller that converts on several threads at once: four threads, started
// together in a fresh process, convert five documents each, and every PDF
// holds the text a single conversion of its document gives afterwards.
TEST_F(PagrinLibrary, FourThreadsConvertAsOneConversionDoes) {
  const char* const documents[] = {"columns", "breaks", "tables", "headers", "paragraphs"};
  auto source = [](const char* name) { return std::string(PENVIK_TEST_DATA) + "/corpus/" + name + ".rtf"; };
  std::vector<std::thread> threads;
  std::vector<std::vector<int32_t>> results(4);
  std::latch start(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int k = 0; k < 5; ++k) {
        const char* name = documents[(k + t) % 5];
        const std::string pdf = Path(std::string(name) + "-" + std::to_string(t) + ".pdf").string();
        results[static_cast<size_t>(t)].push_back(toFile_(source(name).c_str(), pdf.c_str(), "[EmbedFonts]\rFonts=Arial"));
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (const char* name : documents) {
    const std::filesystem::path pdf = Path(std::string(name) + "-alone.pdf");
    ASSERT_EQ(toFile_(source(name).c_str(), pdf.c_str(), "[EmbedFonts]\rFonts=Arial"), PAGRIN_OK);
    const std::string alone = Words(pdf);
    ASSERT_GT(alone.size(), 20u) << name;
    for (int t = 0; t < 4; ++t)
      EXPECT_EQ(Words(Path(std::string(name) + "-" + std::to_string(t) + ".pdf")), alone) << name << " on thread " << t;
  }
  for (int t = 0; t < 4; ++t)
    EXPECT_EQ(results[static_cast<size_t>(t)], std::vector<int32_t>(5, PAGRIN_OK)) << "thread " << t;
}

// Runs a conversion on a thread of its own, as a caller's thread would; the
// future is ready when it returns. Its destructor does not wait, so a
// conversion that hangs cannot hold the test past its deadline.
std::future<int32_t> ConvertAside(FileFn convert, std::string rtf, std::string pdf, std::string options) {
  std::promise<int32_t> done;
  std::future<int32_t> result = done.get_future();
  std::thread([=, done = std::move(done)]() mutable {
    done.set_value(convert(rtf.c_str(), pdf.c_str(), options.c_str()));
  }).detach();
  return result;
}

constexpr auto kHangDeadline = std::chrono::minutes(2);

// Whether a conversion ends before the deadline. One that does not is let
// go where it waits on the pipe, so the test ends with its thread.
bool EndsInTime(std::future<int32_t>& conversion, const std::string& pipe) {
  if (conversion.wait_for(kHangDeadline) == std::future_status::ready) return true;
  const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
  if (writer >= 0) ::close(writer);
  conversion.wait_for(kHangDeadline);
  return false;
}

// A conversion of "Et vanlig dokument" is done and its PDF says so.
void ExpectPlainDocumentDone(std::future<int32_t>& conversion, const std::filesystem::path& pdf, const char* which) {
  ASSERT_EQ(conversion.wait_for(kHangDeadline), std::future_status::ready) << which << " waits";
  EXPECT_EQ(conversion.get(), PAGRIN_OK) << which;
  EXPECT_NE(Words(pdf).find("Et vanlig dokument"), std::string::npos) << which;
}

// An include of a pipe, of a device or a link to one, or of the document
// itself ends in a message in the document; a plain document converted on
// another thread at the same time, and the next one after it, are done
// too. A pipe held the conversion and every one behind it for good, a link
// to /dev/zero read gigabytes, and a self-include stopped without a word.
// The deadline only guards against such a hang.
TEST_F(PagrinLibrary, AnIncludeOfAPipeADeviceOrItselfEndsInAMessage) {
  const auto field = [](const std::string& instruction) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt gammelt}}";
  };
  const auto document = [](const std::string& body) {
    return "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 " + body + "\\par}";
  };
  const std::string pipe = Path("ror.rtf").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const char* link : {"null.rtf", "null.txt", "null.js", "null.png"})
    std::filesystem::create_symlink("/dev/zero", Path(link));
  const std::string self = Path("selv.rtf").string();
  WriteFile(self, document("Runde " + field("INCLUDETEXT \"" + self + "\"")));
  WriteFile(Path("vanlig.rtf"), document("Et vanlig dokument"));
  const std::string notAFile = "er ingen vanlig fil og settes ikke inn";
  struct Row {
    const char* name;
    std::string body;
    std::string message;
  } rows[] = {
      {"a pipe", "Pipe: " + field("INCLUDETEXT \"" + pipe + "\""), pipe + " " + notAFile},
      {"/dev/zero as a picture", "Bilde: " + field("INCLUDEPICTURE \"/dev/zero\""), "/dev/zero " + notAFile},
      {"a link to /dev/zero as RTF", field("INCLUDETEXT \"" + Path("null.rtf").string() + "\""), notAFile},
      {"a link to /dev/zero as text", field("INCLUDETEXT \"" + Path("null.txt").string() + "\""), notAFile},
      {"a link to /dev/zero as a script", field("INCLUDETEXT \"" + Path("null.js").string() + "\""), notAFile},
      {"a link to /dev/zero as a picture", field("INCLUDEPICTURE \"" + Path("null.png").string() + "\""), notAFile},
      {"the document itself", "Start " + field("INCLUDETEXT \"" + self + "\""),
       "Feltene er nestet dypere enn 16 niv"},
  };
  const std::string options = "[Fields]\rScripts=1";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string in = Path("inn.rtf").string(), out = Path("ut.pdf").string();
    WriteFile(in, document(row.body));
    std::future<int32_t> hostile = ConvertAside(toFile_, in, out, options);
    std::future<int32_t> beside = ConvertAside(toFile_, Path("vanlig.rtf").string(), Path("ved-siden.pdf").string(), "");
    ASSERT_TRUE(EndsInTime(hostile, pipe)) << "the conversion hangs";
    EXPECT_EQ(hostile.get(), PAGRIN_OK);
    EXPECT_NE(Words(out).find(row.message), std::string::npos) << Words(out);
    ExpectPlainDocumentDone(beside, Path("ved-siden.pdf"), "the conversion beside it");
    std::future<int32_t> next = ConvertAside(toFile_, Path("vanlig.rtf").string(), Path("etter.pdf").string(), "");
    ExpectPlainDocumentDone(next, Path("etter.pdf"), "the next conversion");
  }
}

// Scripts of a document converted with scripts allowed: VBScript as
// VBScript gives it, JScript's functions as JScript's; a script's error is
// shown in the document with its line and position.
TEST_F(PagrinLibrary, ScriptsRunInVBScriptAndJScript) {
  const auto field = [](const std::string& instruction) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt gammelt}}";
  };
  const std::string body =
      "VB: " + field("PRIVATE VBSCRIPT text.Add CStr(2 ^ 3) & \"-\" & 10 Mod 3 & \"-\" & FormatNumber(1234.5)") +
      " Blokk: " + field("PRIVATE SCRIPT VBSCRIPT \\par Dim s\\par For i = 1 To 3\\par s = s & i\\par Next\\par text.Add s") +
      " JS: " + field("PRIVATE JSCRIPT function hilsen()\\{ return 'God dag'; \\} text.Add(hilsen())") +
      " Uttrykk: " + field("PRIVATE JSCRIPT var f = function()\\{ return 'virker'; \\}; text.Add(f())") +
      " Feil: " + field("PRIVATE VBSCRIPT text.Add 1 / 0");
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + body + "\\par}",
                        "[Fields]\rScripts=1"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  for (const char* expected : {"VB: 8-1-1.234,50", "Blokk: 123", "JS: God dag", "Uttrykk: virker",
                               "Divisjon med null (Division by zero) i linje 1 pos. 1"})
    EXPECT_NE(words.find(expected), std::string::npos) << expected << " in " << words;
}

// Each field runs in the language it is written in, whatever ran before it:
// JScript fields and a .js include share one JScript engine, VBSCRIPT fields
// one VBScript engine; the same letter as a merged one gives the same text.
TEST_F(PagrinLibrary, EachFieldRunsInItsOwnLanguage) {
  WriteFile(Path("dobbel.js"), "text.Add('inkl' + Dobbel(2));");
  const std::string letter =
      "[" + ScriptField("= 2+3") + "][" + ScriptField("PRIVATE JSCRIPT function Dobbel(n)\\{ return 2 * n; \\} text.Add('x');") +
      "][" + ScriptField("PRIVATE VBSCRIPT g = 7 Mod 4: text.Add \"v\" & g") + "][" +
      ScriptField("INCLUDETEXT \"" + Path("dobbel.js").string() + "\"") + "][" + ScriptField("PRIVATE JSCRIPT text.Add(Dobbel(21))") +
      "][" + ScriptField("PRIVATE VBSCRIPT text.Add g * 2") + "][" + ScriptField("= 2^3") + "]";
  ASSERT_EQ(ConvertWithScripts(letter), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), "[5][x][v3][inkl4][42][6][8] ");
}

// A script field's code is the script's own text: its backslashes are
// VBScript's integer division and JScript's patterns, as in a merged letter.
TEST_F(PagrinLibrary, ABackslashInAScriptIsTheScripts) {
  ExpectFieldsPrint(penvik::testing::BackslashScripts());
}

// A host object's error reads in Norwegian, as the languages' own errors
// do; it was the value's English message alone.
TEST_F(PagrinLibrary, AHostObjectsErrorReadsInNorwegian) {
  ASSERT_EQ(ConvertWithScripts("[" + ScriptField("PRIVATE VBSCRIPT text.Add Array(1, 2)") + "][" +
                               ScriptField("PRIVATE JSCRIPT text.Add([1, 2]);") + "]"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  const std::string norwegian = "Typene passer ikke sammen (Could not convert variant of type (Array) into type (String))";
  EXPECT_NE(words.find("[Scriptfeil: " + norwegian), std::string::npos) << words;
  EXPECT_NE(words.find("[Scriptfeil: Error: " + norwegian), std::string::npos) << words;
}

// A script field Word's field dialog inserted ends in the field's own
// switch (\* MERGEFORMAT); the code before it is the script's, its
// backslashes too, as in a merged letter. Such a field printed a script error.
TEST_F(PagrinLibrary, AScriptFieldsEndingSwitchesAreTheFields) {
  ExpectFieldsPrint(penvik::testing::ScriptsBeforeFieldSwitches());
}

// In an "=" field a backslash is integer division, as in a merged letter;
// only \#, \@, \* and \! are the field's switches (17 \ 4 printed 17).
// Word's _GoBack bookmark and a deleted run are no part of an instruction.
TEST_F(PagrinLibrary, FormulasAndScriptsReadAsWordWritesThem) {
  auto cases = penvik::testing::FormulasWithBackslashes();
  for (const auto& marked : penvik::testing::InstructionsWithMarksOfEdits()) cases.push_back(marked);
  ExpectFieldsPrint(cases);
}

// An empty starred group ({\*}, as a merge left where it dropped a letter's
// list table) ended the letter: {\rtf1\ansi{\*}Hei\par} converted to a
// blank page with code 0. A starred group no reader knows is skipped whole,
// and nothing after it.
TEST_F(PagrinLibrary, AnUnknownStarredGroupIsSkippedWholeAndNoMore) {
  const std::pair<const char*, const char*> cases[] = {
      {"{\\rtf1\\ansi{\\*}Hei\\par}", "Hei "},
      {"{\\rtf1\\ansi\\pard Hei {\\*}{\\*\\ukjent {skjult} skjult}p\\'e5 {\\*\\userprops {\\propname x}}deg.\\par "
       "{\\b {\\*}Ha det}\\par}",
       "Hei p\xC3\xA5 deg. Ha det "},
  };
  for (const auto& [rtf, words] : cases) {
    ASSERT_EQ(ConvertFile(rtf), PAGRIN_OK) << rtf;
    EXPECT_EQ(Words(Path("out.pdf")), words) << rtf;
  }
}

// With \uc2 a Unicode letter has two substitutes after it: "\u20ac 5"
// printed the euro twice, in the text and in a field's result.
TEST_F(PagrinLibrary, AUnicodeLetterTakesAllItsSubstitutes) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\pard [{\\uc2\\u8364\\'80\\'80 5}][\\uc2\\u8364\\'80\\'80 5]"
                        "[{\\field{\\*\\fldinst HYPERLINK \"https://penvik.no\"}{\\fldrslt \\uc2\\u8364\\'80\\'80 5}}]\\par}"),
            PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), "[\xE2\x82\xAC 5][\xE2\x82\xAC 5][\xE2\x82\xAC 5] ");
}

// A Unicode letter in a field's instruction is one character, its
// substitutes none, as in a merged letter: with \uc2 a number picture and a
// script printed the euro twice, and an IF compared both substitutes and
// printed the euro before its result.
TEST_F(PagrinLibrary, AUnicodeLetterInAnInstructionIsOneCharacter) {
  auto cases = penvik::testing::UnicodeLettersInInstructions();
  for (auto& [instruction, printed] : cases) printed = kor::Win1252ToUtf8(printed);
  ExpectFieldsPrint(cases);
}

// "=" fields as Word's Formula dialog writes them: MAX, MIN and IF were
// computed, ROUND, SUM, INT, ABS and MOD kept the figure the letter was
// saved with. Each prints what the merge prints: the figure, or that it
// could not be computed.
TEST_F(PagrinLibrary, AFormulaPrintsItsFigureOrThatItCouldNotBeComputed) {
  ExpectFieldsPrint(penvik::testing::FormulasOfWordsFormulaDialog());
}

// A REF prints what its SET or its bookmark of the text holds in this
// document, as in a merged letter: it printed the text the document was
// saved with.
TEST_F(PagrinLibrary, ARefPrintsWhatItsSetHolds) {
  std::string body, expected;
  for (const auto& [fields, printed] : penvik::testing::BookmarksSetAndReferred()) {
    body += "[" + fields + "]";
    expected += "[" + printed + "]";
  }
  ASSERT_EQ(ConvertWithScripts(body), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), expected + " ");
}

// A script's code may start on the line after its language word, hold
// Word's single curly quotes or a field of its own, as in a merged letter.
// Code on the next line printed nothing.
TEST_F(PagrinLibrary, ScriptsAsOfficesWriteThem) {
  ExpectFieldsPrint(penvik::testing::ScriptsAsOfficesWriteThem());
}

// A VBSCRIPT field's line is a statement, as VBScript reads one: a call
// without Call takes the whole expression after its name, parentheses
// included, and "=" assigns.
TEST_F(PagrinLibrary, AScriptLineIsAStatement) {
  const std::string body = "[" + ScriptField("PRIVATE VBSCRIPT text.Add 1234.56 + 1") + "][" +
                           ScriptField("PRIVATE VBSCRIPT text.Add (10000) & \" kr\"") + "][" +
                           ScriptField("PRIVATE VBSCRIPT text.Add (1) + 2") + "][" +
                           ScriptField("PRIVATE VBSCRIPT text.Add 2 * (3 + 4) - 1") + "][" + ScriptField("PRIVATE VBSCRIPT x = 5") +
                           ScriptField("PRIVATE VBSCRIPT text.Add x") + "]";
  ASSERT_EQ(ConvertWithScripts(body), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), "[1235,56][10000 kr][3][13][5] ");
}

// A program whose process has a Norwegian desktop's locale (Qt gives it the
// desktop's LC_NUMERIC), converting on its main thread and on a thread it
// gave the C locale (uselocale): "= 1,5 * 2" and the scripts' 1.5 * 2 print
// 3 on both. VBScript's printed 2 on both: its literal was read in the
// process's locale, on the script thread, which had the process's locale
// whatever the caller's.
TEST_F(PagrinLibrary, FiguresAreTheSameWhateverLocaleTheCallerHas) {
  const penvik::testing::NorwegianDesktopLocale desktop;
  ASSERT_TRUE(desktop.Made()) << "no locale " << penvik::testing::kNorwegianDesktopLocale << ": run scripts/install-deps";
  const std::string body = "[" + ScriptField("= 1,5 * 2") + "][" + ScriptField("= 0,25 * 10") + "][" +
                           ScriptField("PRIVATE VBSCRIPT text.Add 1.5 * 2") + "][" +
                           ScriptField("PRIVATE JSCRIPT text.Add(1.5 * 2);") + "]";
  const std::string expected = "[3][2,5][3][3] ";
  ASSERT_EQ(ConvertWithScripts(body), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), expected) << "on the process's locale";
  int32_t code = -1;
  std::thread caller([&] {
    const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t previous = uselocale(plain);
    code = ConvertWithScripts(body);
    uselocale(previous);
    freelocale(plain);
  });
  caller.join();
  ASSERT_EQ(code, PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")), expected) << "on a thread of the C locale";
}

// A number prints as VBScript's CStr writes its subtype, through CStr and
// through text.Add alike.
TEST_F(PagrinLibrary, NumbersPrintAsCStrWritesThem) {
  const auto both = [](const std::string& value) {
    return "[" + ScriptField("PRIVATE VBSCRIPT text.Add " + value + ": text.Add \"|\" & CStr(" + value + ")") + "]";
  };
  const std::string body = both("CCur(1234.56)") + both("CCur(19.99) * 3") + both("CSng(1 / 3)") + both("1E+20");
  ASSERT_EQ(ConvertWithScripts(body), PAGRIN_OK);
  EXPECT_EQ(Words(Path("out.pdf")),
            "[1234,56|1234,56][59,97|59,97][0,3333333|0,3333333][1E+20|1E+20] ");
}

// A field stopped by a budget stops itself: the fields after it still see
// the globals and functions the fields before it set, or, where the stop
// took the engine with it, say that they are gone.
TEST_F(PagrinLibrary, AStoppedFieldKeepsTheDocumentsScriptState) {
  const std::string vbSets = ScriptField("PRIVATE SCRIPT VBSCRIPT \\par g = 5\\par Function Dobbel(n)\\par Dobbel = 2 * n\\par End Function");
  const std::string vbUses = ScriptField("PRIVATE VBSCRIPT text.Add \"g=\" & g & \" d=\" & Dobbel(g)");
  const std::string jsSets = ScriptField("PRIVATE JSCRIPT var g = 5; function Dobbel(n)\\{ return 2 * n; \\}");
  const std::string jsUses = ScriptField("PRIVATE JSCRIPT text.Add('g=' + g + ' d=' + Dobbel(g))");
  const struct {
    const char* name;
    std::string letter;
    const char* after;  // what the field after the stopped one prints
  } cases[] = {
      {"VBScript out of memory", vbSets + ScriptField("PRIVATE SCRIPT VBSCRIPT \\par s = \"x\"\\par Do\\par s = s & s\\par Loop") + " | " + vbUses,
       "| g=5 d=10"},
      {"VBScript out of time", vbSets + ScriptField("PRIVATE VBSCRIPT Do: Loop") + " | " + vbUses, "| g=5 d=10"},
      {"JScript out of time", jsSets + ScriptField("PRIVATE JSCRIPT for (;;) \\{\\}") + " | " + jsUses,
       "| Scriptfeil: Skriptets variabler og funksjoner gikk tapt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ConvertWithScripts(c.letter), PAGRIN_OK);
    const std::string words = Words(Path("out.pdf"));
    EXPECT_NE(words.find("Skriptet ble stoppet"), std::string::npos) << words;
    EXPECT_NE(words.find(c.after), std::string::npos) << words;
  }
}

// An RTF file name that leads to a pipe, a device or a folder is refused at
// once as input that cannot be read, and leaves no PDF; a conversion
// started beside it on another thread is done. The open of a pipe waited
// for a writer while it held the conversion lock, and every conversion of
// the process waited with it. The deadline only guards against such a hang.
TEST_F(PagrinLibrary, AnInputThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string pipe = Path("ror.rtf").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Path("null.rtf"));
  std::filesystem::create_directory(Path("mappe.rtf"));
  WriteFile(Path("vanlig.rtf"), "{\\rtf1\\ansi Et vanlig dokument\\par}");
  for (const std::string& input : {pipe, Path("null.rtf").string(), Path("mappe.rtf").string()}) {
    SCOPED_TRACE(input);
    const std::string out = Path("ut.pdf").string();
    std::future<int32_t> refused = ConvertAside(toFile_, input, out, "");
    std::future<int32_t> beside = ConvertAside(toFile_, Path("vanlig.rtf").string(), Path("ved-siden.pdf").string(), "");
    ASSERT_TRUE(EndsInTime(refused, pipe)) << "the conversion hangs";
    EXPECT_EQ(refused.get(), PAGRIN_ERR_RTF_UNREADABLE);
    EXPECT_FALSE(std::filesystem::exists(out));
    ExpectPlainDocumentDone(beside, Path("ved-siden.pdf"), "the conversion beside it");
  }
}

// The codes a caller tells its user: a PDF that cannot be written is 2,
// whether it fails at its creation, at a later write or when it is put in
// place; an old file of that name stays as it was, and nothing is left beside it.
TEST_F(PagrinLibrary, APdfThatCannotBeWrittenIsCode2) {
  std::string rtf = "{\\rtf1\\ansi ";
  for (int i = 0; i < 300; ++i) rtf += "Avsnitt " + std::to_string(i) + " med litt tekst i\\par ";
  rtf += "}";
  WriteFile(Path("in.rtf"), rtf);
  // A folder as the target.
  std::filesystem::create_directory(Path("mappe.pdf"));
  EXPECT_EQ(toFile_(Path("in.rtf").c_str(), Path("mappe.pdf").c_str(), nullptr), PAGRIN_ERR_PDF_NOT_WRITABLE);
  EXPECT_TRUE(std::filesystem::is_directory(Path("mappe.pdf")));
  // A write that fails half-way: the file may not grow past 4 KB.
  WriteFile(Path("out.pdf"), "old");
  {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t code = toFile_(Path("in.rtf").c_str(), Path("out.pdf").c_str(), nullptr);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, PAGRIN_ERR_PDF_NOT_WRITABLE);
  }
  EXPECT_EQ(ReadFile(Path("out.pdf")), "old");
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"in.rtf", "mappe.pdf", "out.pdf"}));
  // And the same document converts where it may be written.
  EXPECT_EQ(toFile_(Path("in.rtf").c_str(), Path("out.pdf").c_str(), nullptr), PAGRIN_OK);
}

// A new PDF takes the modes the caller's umask gives a new file, so a PDF
// saved to a shared folder is read by the others; a replaced one keeps its own.
TEST_F(PagrinLibrary, ANewPdfTakesTheUmaskAndAReplacedOneKeepsItsModes) {
  const mode_t previous = umask(022);
  auto mode = [](const std::filesystem::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
  };
  EXPECT_EQ(ConvertFile("{\\rtf1 Ny fil\\par}"), PAGRIN_OK);
  EXPECT_EQ(mode(Path("out.pdf")), 0644u);
  chmod(Path("out.pdf").c_str(), 0664);
  EXPECT_EQ(ConvertFile("{\\rtf1 Erstattet fil\\par}"), PAGRIN_OK);
  EXPECT_EQ(mode(Path("out.pdf")), 0664u);
  EXPECT_NE(Words(Path("out.pdf")).find("Erstattet fil"), std::string::npos);
  umask(077);
  EXPECT_EQ(toFile_(Path("in.rtf").c_str(), Path("privat.pdf").c_str(), nullptr), PAGRIN_OK);
  EXPECT_EQ(mode(Path("privat.pdf")), 0600u);
  umask(previous);
}

// The PDF goes where its name leads: through a symbolic link into the file it
// names (the link stays a link), into a FIFO or a device as into any file
// written to, and a replaced file keeps its owner and group. A hard link is
// split, as every replacing rename splits one.
TEST_F(PagrinLibrary, ThePdfReplacesWhatItsNameLeadsTo) {
  WriteFile(Path("in.rtf"), "{\\rtf1 Gjennom lenken\\par}");
  auto convertTo = [&](const std::filesystem::path& pdf) { return toFile_(Path("in.rtf").c_str(), pdf.c_str(), nullptr); };
  auto stats = [](const std::filesystem::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
  };
  const bool root = geteuid() == 0;

  // A link to an existing file, and one to a file not made yet.
  std::filesystem::create_directory(Path("real"));
  WriteFile(Path("real/target.pdf"), "old");
  chmod(Path("real/target.pdf").c_str(), 0640);
  if (root) {
    ASSERT_EQ(chown(Path("real/target.pdf").c_str(), 65534, 65534), 0);
  }
  std::filesystem::create_symlink("real/target.pdf", Path("link.pdf"));
  std::filesystem::create_symlink("real/new.pdf", Path("dangling.pdf"));
  for (const char* link : {"link.pdf", "dangling.pdf"}) {
    ASSERT_EQ(convertTo(Path(link)), PAGRIN_OK) << link;
    EXPECT_TRUE(std::filesystem::is_symlink(Path(link))) << link;
    EXPECT_NE(Words(Path(link)).find("Gjennom lenken"), std::string::npos) << link;
  }
  const struct stat target = stats(Path("real/target.pdf"));
  EXPECT_EQ(target.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(target.st_uid, 65534u);
    EXPECT_EQ(target.st_gid, 65534u);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("real/new.pdf")));

  // A hard link keeps the old contents under its other name.
  WriteFile(Path("one.pdf"), "old");
  std::filesystem::create_hard_link(Path("one.pdf"), Path("other.pdf"));
  ASSERT_EQ(convertTo(Path("one.pdf")), PAGRIN_OK);
  EXPECT_EQ(ReadFile(Path("other.pdf")), "old");

  // A FIFO gets the PDF and stays a FIFO.
  ASSERT_EQ(mkfifo(Path("fifo.pdf").c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] { read = ReadFile(Path("fifo.pdf")); });
  const int32_t code = convertTo(Path("fifo.pdf"));
  if (code != PAGRIN_OK) {  // let the reader go
    std::ofstream unblock(Path("fifo.pdf"));
  }
  reader.join();
  EXPECT_EQ(code, PAGRIN_OK);
  EXPECT_TRUE(S_ISFIFO(stats(Path("fifo.pdf")).st_mode));
  EXPECT_EQ(read.rfind("%PDF-", 0), 0u);
  EXPECT_NE(read.find("%%EOF"), std::string::npos);

  // A device node (one like /dev/null, where the system lets us make one).
  if (root && mknod(Path("null.pdf").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    EXPECT_EQ(convertTo(Path("null.pdf")), PAGRIN_OK);
    EXPECT_TRUE(S_ISCHR(stats(Path("null.pdf")).st_mode));
  }
  // Nothing is left beside the files written.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_))
    left.push_back(entry.path().lexically_relative(dir_));
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"dangling.pdf", "fifo.pdf", "in.rtf", "link.pdf", "one.pdf", "other.pdf",
                                       "real", "real/new.pdf", "real/target.pdf"};
  if (std::filesystem::exists(Path("null.pdf"))) expected.insert(expected.begin() + 4, "null.pdf");
  EXPECT_EQ(left, expected);
}

// A PDF name that leads to a FIFO nobody reads holds up its own call alone:
// a conversion on another thread is done meanwhile, and the first writes its
// PDF once a reader comes. The PDF went into the FIFO under the
// process-wide conversion lock, and every conversion of the process waited
// for the reader with it. The deadline only guards against such a hang.
TEST_F(PagrinLibrary, APdfFifoWithoutAReaderHoldsUpNoOtherConversion) {
  WriteFile(Path("vanlig.rtf"), "{\\rtf1\\ansi Et vanlig dokument\\par}");
  const std::string fifo = Path("fifo.pdf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The library started and the document converted once, so the FIFO's
  // conversion soon waits for its reader; the other starts only then.
  ASSERT_EQ(toFile_(Path("vanlig.rtf").c_str(), Path("forst.pdf").c_str(), ""), PAGRIN_OK);
  std::future<int32_t> waiting = ConvertAside(toFile_, Path("vanlig.rtf").string(), fifo, "");
  EXPECT_NE(waiting.wait_for(std::chrono::seconds(1)), std::future_status::ready) << "nothing has read the FIFO";
  std::future<int32_t> beside = ConvertAside(toFile_, Path("vanlig.rtf").string(), Path("ved-siden.pdf").string(), "");
  const bool besideDone = beside.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(besideDone) << "the conversion beside it waits for the FIFO's reader";
  const std::string read = ReadFile(fifo);
  ASSERT_EQ(waiting.wait_for(kHangDeadline), std::future_status::ready);
  EXPECT_EQ(waiting.get(), PAGRIN_OK);
  EXPECT_EQ(read.rfind("%PDF-", 0), 0u);
  EXPECT_NE(read.find("%%EOF"), std::string::npos);
  if (besideDone) {
    EXPECT_EQ(beside.get(), PAGRIN_OK);
    EXPECT_NE(Words(Path("ved-siden.pdf")).find("Et vanlig dokument"), std::string::npos);
  }
}

// A PDF name that leads to a pipe whose reader goes away after 100 bytes
// (head -c 100): the call returns 2, the PDF not written, and the caller,
// which never thought of SIGPIPE, goes on, no signal of the library's
// writes pending on its thread. The caller died of SIGPIPE (exit 141),
// where pagrin.h promises that nothing is thrown out of the library.
TEST_F(PagrinLibrary, APdfReaderThatGoesEndsTheCallWithCode2AndNoSignal) {
  std::signal(SIGPIPE, SIG_DFL);
  // A PDF much larger than a pipe holds, so its writes go on after the reader has gone.
  std::string rtf = "{\\rtf1\\ansi ";
  unsigned seed = 7;
  for (int i = 0; i < 6000; ++i) {
    rtf += "Avsnitt " + std::to_string(i);
    for (int w = 0; w < 12; ++w) rtf += " " + std::to_string(seed = seed * 1103515245u + 12345u);
    rtf += "\\par ";
  }
  WriteFile(Path("stor.rtf"), rtf + "}");
  const std::string fifo = Path("ror.pdf").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t head = fork();
  if (head == 0) {
    const int out = ::open("/dev/null", O_WRONLY);
    dup2(out, 1);
    execlp("head", "head", "-c", "100", fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(head, 0);
  EXPECT_EQ(toFile_(Path("stor.rtf").c_str(), fifo.c_str(), nullptr), PAGRIN_ERR_PDF_NOT_WRITABLE);
  int status = 0;
  waitpid(head, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  sigset_t blocked;
  pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGPIPE)) << "the thread's signal mask is the caller's again";
}

namespace {

// Runs the tests' host program, which loads libpagrin.so by name, with the
// arguments given after the library's; its exit code.
int RunHost(const std::vector<std::string>& args, const std::string& errors = "",
            const std::string& program = "pagrin_host") {
  std::vector<std::string> all = {std::string(PENVIK_BIN_DIR) + "/" + program,
                                  std::string(PENVIK_BIN_DIR) + "/libpagrin.so"};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t child = fork();
  if (child == 0) {
    // What it writes to stderr goes to `errors` when given.
    if (!errors.empty()) {
      const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    }
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// A program of its own loads libpagrin.so by name with "/path=<folder>" and
// "/LOGG" on its command line: the library writes why a conversion failed
// into the program's log in that folder (the program's base name and
// ".log"), after the lines already there; without "/LOGG" it writes no log.
// The library read no command line: "/path=" and "/LOGG" were ignored, and
// the reasons it logs were written nowhere, also when Penvik loaded it.
TEST_F(PagrinLibrary, TheHostsCommandLineGivesTheLibraryItsLogAndDataFolder) {
  const std::filesystem::path data = Path("data"), quiet = Path("stille");
  std::filesystem::create_directories(data);
  std::filesystem::create_directories(quiet);
  const std::string pipe = Path("ror.rtf").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  WriteFile(data / "pagrin_host.log", "Vertens egen linje\r\n");
  EXPECT_EQ(RunHost({pipe, Path("ut.pdf").string(), "/path=" + data.string(), "/LOGG"}), PAGRIN_ERR_RTF_UNREADABLE);
  const std::string log = ReadFile(data / "pagrin_host.log");
  EXPECT_EQ(log.rfind("Vertens egen linje\r\n", 0), 0u) << log;
  EXPECT_NE(log.find("Pagrin: konverteringen til PDF feilet: Filen " + pipe + " er ingen vanlig fil"), std::string::npos)
      << log;
  EXPECT_EQ(RunHost({pipe, Path("ut.pdf").string(), "/path=" + quiet.string()}), PAGRIN_ERR_RTF_UNREADABLE);
  EXPECT_TRUE(std::filesystem::is_empty(quiet));
}

// The library's lines in the log of a program that keeps one (as Penvik
// does) carry the program's time, the time since the program's log was
// opened, by the program's clock: the program logs a line, 3 h 25 min
// 45.67 s pass, and the library logs why a conversion failed. They carried
// the library's own time, from "[00:00:00:00]". A program whose log is not
// open yet when the library logs has it opened then, so its start, which
// empties the file, never comes after the library's lines; they were
// emptied away by the program's next line.
TEST_F(PagrinLibrary, TheLibrarysLinesInTheProgramsLogCarryTheProgramsTime) {
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  const std::string pipe = Path("ror.rtf").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::string failed = "Pagrin: konverteringen til PDF feilet: Filen " + pipe + " er ingen vanlig fil";
  using Lines = std::vector<std::pair<std::string, std::string>>;
  struct Row {
    bool silent;
    Lines expected;  // each line's time and the start of its text
  } rows[] = {
      {false,
       {{"[00:00:00:00] ", "StartTime "},
        {"[00:00:00:00] ", "Vertens f\xF8rste linje"},
        {"[03:25:45:67] ", "StartTime "},
        {"[03:25:45:67] ", failed},
        {"[03:25:45:67] ", "Vertens siste linje"}}},
      {true,
       {{"[00:00:00:00] ", "StartTime "},
        {"[00:00:00:00] ", "StartTime "},
        {"[00:00:00:00] ", failed},
        {"[00:00:00:00] ", "Vertens siste linje"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.silent ? "the program's log not open yet" : "the program's log open");
    std::filesystem::remove(data / "pagrin_logging_host.log");
    if (row.silent) setenv("PAGRIN_LOGGING_HOST_SILENT", "1", 1);
    EXPECT_EQ(RunHost({pipe, Path("ut.pdf").string(), "/path=" + data.string(), "/LOGG"}, "", "pagrin_logging_host"),
              PAGRIN_ERR_RTF_UNREADABLE);
    unsetenv("PAGRIN_LOGGING_HOST_SILENT");
    const std::string log = ReadFile(data / "pagrin_logging_host.log");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
      if (end > at) lines.push_back(log.substr(at, end - at));
    ASSERT_EQ(lines.size(), row.expected.size()) << log;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, 14), row.expected[i].first) << lines[i];
      EXPECT_EQ(lines[i].substr(14, row.expected[i].second.size()), row.expected[i].second) << lines[i];
    }
  }
}

// A stream whose document never closes and that never ends is read up to
// a bound: the call gives code 1, the log says why, and no PDF is left. It
// was read until the memory ran out, and the log said "std::bad_alloc".
TEST_F(PagrinLibrary, AStreamWhoseDocumentNeverClosesIsReadUpToABoundAndTold) {
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  WriteFile(Path("start.rtf"), "{\\rtf1\\ansi Aldri slutt ");
  setenv("PAGRIN_HOST_ENDLESS", "a", 1);
  const int code = RunHost({Path("start.rtf").string(), Path("ut.pdf").string(), "/path=" + data.string(), "/LOGG"});
  unsetenv("PAGRIN_HOST_ENDLESS");
  EXPECT_EQ(code, PAGRIN_ERR_RTF_UNREADABLE);
  EXPECT_FALSE(std::filesystem::exists(Path("ut.pdf")));
  const std::string log = ReadFile(data / "pagrin_host.log");
  EXPECT_NE(log.find("] Pagrin: konverteringen til PDF feilet: RTF-dokumentet i str\xF8mmen er ikke avsluttet etter "
                     "256 MB\r\n"),
            std::string::npos)
      << log;
}

// A caller's stream that cannot be read or positioned: the line the
// library adds to the program's log says so in the log's code page,
// Windows-1252, as every other line. It read "RTF-strÃ¸mmen".
TEST_F(PagrinLibrary, AStreamThatFailsIsLoggedInTheLogsCodePage) {
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  WriteFile(Path("start.rtf"), "{\\rtf1\\ansi Brev\\par}");
  struct Row {
    const char* fails;
    std::string told;
  } rows[] = {
      {"read", "RTF-str\xF8mmen kan ikke leses"},
      {"seek", "RTF-str\xF8mmen kan ikke posisjoneres"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fails);
    std::filesystem::remove(data / "pagrin_host.log");
    setenv("PAGRIN_HOST_ENDLESS", "}", 1);
    setenv("PAGRIN_HOST_STREAM_FAILS", row.fails, 1);
    const int code = RunHost({Path("start.rtf").string(), Path("ut.pdf").string(), "/path=" + data.string(), "/LOGG"});
    unsetenv("PAGRIN_HOST_STREAM_FAILS");
    unsetenv("PAGRIN_HOST_ENDLESS");
    EXPECT_EQ(code, PAGRIN_ERR_RTF_UNREADABLE);
    const std::string log = ReadFile(data / "pagrin_host.log");
    EXPECT_NE(log.find("] Pagrin: konverteringen til PDF feilet: " + row.told + "\r\n"), std::string::npos) << log;
  }
}

// LibreOffice writes a landscape document's portrait section with its size
// words alone: the section is portrait, as LibreOffice shows it.
TEST_F(PagrinLibrary, ASectionsOwnPaperSizeHolds) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw16838\\paperh11906\\landscape\\margl1134\\margr1134"
                        "\\sectd\\pgwsxn16838\\pghsxn11906\\lndscpsxn Liggende\\par"
                        "\\sect\\sectd\\pgwsxn11906\\pghsxn16838 St\\'e5ende\\par"
                        "\\sect\\sectd Som dokumentet\\par"
                        "\\sect\\sectd\\lndscpsxn\\pgwsxn11906\\pghsxn16838 Snudd\\par}"),
            PAGRIN_OK);
  const std::string info = RunTool("pdfinfo -f 1 -l 4 " + Quote(Path("out.pdf")));
  const char* const sizes[] = {"842 x 595", "595 x 842", "842 x 595", "842 x 595"};
  for (int page = 1; page <= 4; ++page)
    EXPECT_EQ(Field(info, "Page    " + std::to_string(page) + " size:").substr(0, 9), sizes[page - 1])
        << "page " << page;
  EXPECT_NE(Words(Path("out.pdf"), 2).find("Stående"), std::string::npos);
}

// Characters code page 1252 holds, given as \u with "?" to stand in for
// them, print as themselves; others print their stand-in.
// AbiWord writes its list bullets as \\bullet, other programs their dashes as
// \\emdash: they print as the characters they name.
TEST_F(PagrinLibrary, BulletAndDashWordsPrintTheirCharacters) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 "
                        "{\\listtext\\pard\\plain \\bullet\\tab}Punkt en\\par "
                        "a\\emdash b\\endash c\\par}"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  for (const char* text : {"• Punkt en", "a—b–c"}) EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
}

TEST_F(PagrinLibrary, UnicodeCharactersOfCodePage1252PrintAsThemselves) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 "
                        "Pris \\u8364? 100 \\u8222?sitat\\u8220? \\u8216?enkel\\u8217? a\\u8211?b "
                        "c\\u8212?d tre\\u8230? \\u8226? punkt \\u352?\\u353?\\u381?\\u382? \\u229?\\u198? "
                        "\\u26085? {\\uc0 \\u9731}x\\par}",
                        "[EmbedFonts]\rFonts=Arial"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  for (const char* text : {"Pris € 100", "„sitat“", "‘enkel’", "a–b", "c—d", "tre…", "• punkt", "ŠšŽž", "åÆ", "? x"})
    EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
}

// Page fields inside IF and "=" fields, nested as Word writes them, in a
// footer: "Forts. neste side" on every page but the last, "Siste side" on
// the last, and "Side {= {PAGE} - 1} av {= {NUMPAGES} - 1}" counting
// without the cover page, each computed for the page it prints on. Before,
// the IF printed the page number and count run together ("13") and each
// formula -1.
TEST_F(PagrinLibrary, PageFieldsInsideIfAndFormulasAreComputedForEachPage) {
  auto field = [](const std::string& instruction, const std::string& result) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt {" + result + "}}}";
  };
  const std::string page = field("{ PAGE }", "1"), count = field("{ NUMPAGES }", "3");
  const std::string footer = "{\\footer\\pard\\plain\\f0\\fs24 " +
                             field("{ IF }" + page + "{ < }" + count + "{ \"Forts. neste side\" \"Siste side\" }",
                                   "Forts. neste side") +
                             "\\par\nSide " + field("{ = }" + page + "{ - 1 }", "0") + " av " +
                             field("{ = }" + count + "{ - 1 }", "2") + "\\par}\n";
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}"
                        "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\n" +
                        footer + "\\pard\\plain\\f0\\fs24 Forside\\par\\page Side to\\par\\page Side tre\\par}"),
            PAGRIN_OK);
  ASSERT_EQ(PageCount(Path("out.pdf")), 3);
  const char* const expected[][2] = {
      {"Forts. neste side", "Side 0 av 2"}, {"Forts. neste side", "Side 1 av 2"}, {"Siste side", "Side 2 av 2"}};
  for (int p = 1; p <= 3; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::string words = Words(Path("out.pdf"), p);
    for (const char* text : expected[p - 1]) EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
    EXPECT_EQ(words.find(p < 3 ? "Siste side" : "Forts."), std::string::npos) << words;
  }
}

// A letter as Word writes it, with an IF over page fields whose result is
// a sentence of some 135 characters ending "side {PAGE} av {NUMPAGES}." in
// its centred footer and in its justified body on each of twelve pages, the
// last time at the end of a paragraph that begins on page 11 and reaches
// the last page. Each result breaks into lines as the paragraph's words do,
// every word inside the margins and clear of the one before it, and each
// page prints its own sentence with its own numbers: "Brevet fortsetter"
// until the last page, "Dette er siste side" there. Before, each result
// stood as one unbroken line up to 75 points into the margins, the
// footer's past both edges of the paper.
TEST_F(PagrinLibrary, APageFieldsIfResultBreaksIntoLinesAsItsParagraphsText) {
  using penvik::testing::WordRun;
  auto field = [](const std::string& instruction, const std::string& result) {
    return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + WordRun(result) + "}}";
  };
  const std::string page = field(WordRun(" PAGE "), "1"), count = field(WordRun(" NUMPAGES "), "12");
  const std::string numbers = page + WordRun(" av ") + count;
  const std::string last =
      "Dette er siste side av brevet, og vi ber deg lese vilk\\'e5rene for sparekontoen og fondskontoen "
      "n\\'f8ye f\\'f8r du signerer, side ";
  const std::string more =
      "Brevet fortsetter p\\'e5 neste side, der vilk\\'e5rene for sparekontoen og fondskontoen som gjelder "
      "fra neste m\\'e5ned st\\'e5r, side ";
  const std::string ifField = field(WordRun(" IF ") + page + WordRun(" = ") + count + WordRun(" \"" + last) + numbers +
                                        WordRun(".\" \"" + more) + numbers + WordRun(".\" "),
                                    "Brevet fortsetter");
  auto pard = [](const char* alignment) {
    return std::string("\\pard\\plain \\ltrpar") + alignment +
           " \\li0\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 "
           "\\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044"
           "\\langfenp1033 ";
  };
  std::string rtf =
      "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\deflang1044\\deflangfe1033"
      "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}}\n"
      "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\\gutter0\\ltrsect\n"
      "\\widowctrl\\ftnbj\\aenddoc\\sectd \\ltrsect\\linex0\\headery708\\footery708\\colsx708\\endnhere"
      "\\sectlinegrid360\\sectdefaultcl\\sftnbj\n{\\footerr " +
      pard("\\qc") + ifField + "\\par }\n";
  for (int p = 1; p <= 10; ++p)
    rtf += pard(p > 1 ? "\\qj\\pagebb" : "\\qj") + WordRun("Avsnitt nummer " + std::to_string(p) + " i brevet. ") +
           ifField + "\\par\n";
  std::string filler;
  for (int i = 0; i < 130; ++i) filler += "Vi viser til samtalen om sparekontoen din. ";
  rtf += pard("\\qj\\pagebb") + WordRun(filler) + ifField + "\\par\n}";
  ASSERT_EQ(ConvertFile(rtf), PAGRIN_OK);
  ASSERT_EQ(PageCount(Path("out.pdf")), 12);

  // The margins of 2,5 cm on A4, in points.
  const double left = 1417 / 20.0, right = (11906 - 1417) / 20.0;
  const std::vector<TWordBox> words = WordBoxes(Path("out.pdf"));
  for (size_t i = 0; i < words.size(); ++i) {
    const TWordBox& w = words[i];
    SCOPED_TRACE("\"" + w.text + "\" on page " + std::to_string(w.page));
    EXPECT_GE(w.left, left - 0.5);
    EXPECT_LE(w.right, right + 0.5);
    if (i > 0 && words[i - 1].page == w.page && std::abs(words[i - 1].top - w.top) < 1) {
      EXPECT_GT(w.left, words[i - 1].right + 1);
    }
  }
  auto times = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  const std::string lastText = "Dette er siste side av brevet, og vi ber deg lese vilk\u00E5rene for sparekontoen og "
                               "fondskontoen n\u00F8ye f\u00F8r du signerer, side 12 av 12.";
  for (int p = 1; p <= 12; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    const std::string text = Words(Path("out.pdf"), p);
    const std::string moreText = "Brevet fortsetter p\u00E5 neste side, der vilk\u00E5rene for sparekontoen og "
                                 "fondskontoen som gjelder fra neste m\u00E5ned st\u00E5r, side " +
                                 std::to_string(p) + " av 12.";
    // The footer's and the body's, but on page 11, where the body's stands
    // at its paragraph's end on the next page.
    EXPECT_EQ(times(text, p < 12 ? moreText : lastText), p == 11 ? 1 : 2) << text;
    EXPECT_EQ(times(text, p < 12 ? "Dette er siste side" : "Brevet fortsetter"), 0) << text;
  }
}

// A malformed escape (\'zz) in the instruction of a page field inside an
// IF reads as the same bytes read in the body text, instead of failing the
// whole letter (code 4): the IF still prints its text for page 1, and the
// body's "Br\'zzdtekst" prints as before.
TEST_F(PagrinLibrary, AMalformedEscapeInAPageFieldInsideAnIfReadsAsInTheBody) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}\n"
                        "\\pard\\plain\\f0\\fs24 Br\\'zzdtekst\\par "
                        "{\\field{\\*\\fldinst { IF }{\\field{\\*\\fldinst { PAGE \\'zz}}{\\fldrslt {1}}}"
                        "{ = 1 \"Forside\" \"Annen side\" }}{\\fldrslt {Forside}}}\\par}"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  EXPECT_NE(words.find("Br\u00EFdtekst"), std::string::npos) << words;
  EXPECT_NE(words.find("Forside"), std::string::npos) << words;
  EXPECT_EQ(words.find("Annen side"), std::string::npos) << words;
}

// A table row taller than a page goes on over the next pages instead of
// running off the first: no line of its long cell is lost.
TEST_F(PagrinLibrary, ARowTallerThanAPageGoesOnOverTheNextPages) {
  std::string cell;
  for (int i = 1; i <= 80; ++i) cell += "Linje " + std::to_string(i) + (i < 80 ? "\\line " : "");
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838 F\\'f8r tabellen\\par"
                        "\\trowd\\trgaph108\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx3000\\cellx6000"
                        "\\pard\\intbl " + cell + "\\cell Kort celle\\cell\\row\\pard Etter tabellen\\par}"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  size_t at = 0;
  for (int i = 1; i <= 80; ++i) {
    const size_t found = words.find("Linje " + std::to_string(i) + " ", at);
    ASSERT_NE(found, std::string::npos) << "line " << i << " of the cell, in order: " << words;
    at = found;
  }
  EXPECT_NE(words.find("Kort celle"), std::string::npos);
  EXPECT_NE(words.find("Etter tabellen"), std::string::npos);
  EXPECT_GE(PageCount(Path("out.pdf")), 2);
}

// A header taller than the page is cut where the body text still has a line
// below it; a header of 14 lines on a landscape page, which leaves the body
// room, stays whole.
TEST_F(PagrinLibrary, AHeaderTallerThanThePageLeavesTheBodyRoom) {
  std::string header;
  for (int i = 1; i <= 100; ++i) header += "Topptekst " + std::to_string(i) + "\\par ";
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838{\\header " + header + "}"
                        "Br\\'f8dteksten\\par Andre avsnitt\\par}"),
            PAGRIN_OK);
  const std::string page1 = Words(Path("out.pdf"), 1);
  EXPECT_NE(page1.find("Brødteksten"), std::string::npos) << page1;
  EXPECT_NE(page1.find("Topptekst 1 "), std::string::npos) << page1;
  EXPECT_NE(page1.find("Topptekst 40 "), std::string::npos) << "more than a third of the page: " << page1;
  EXPECT_NE(Words(Path("out.pdf")).find("Andre avsnitt"), std::string::npos);

  std::string fourteen;
  for (int i = 1; i <= 14; ++i) fourteen += "Linje " + std::to_string(i) + " i toppteksten\\par ";
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw16838\\paperh11906\\landscape{\\header " + fourteen + "}"
                        "Br\\'f8dteksten\\par}"),
            PAGRIN_OK);
  const std::string landscape = Words(Path("out.pdf"), 1);
  for (int i = 1; i <= 14; ++i)
    EXPECT_NE(landscape.find("Linje " + std::to_string(i) + " i toppteksten"), std::string::npos) << i << landscape;
  EXPECT_NE(landscape.find("Brødteksten"), std::string::npos) << landscape;
}

// A header's logo taller than the page is made smaller to the room the body
// leaves it, not dropped with the header.
TEST_F(PagrinLibrary, AHeaderPictureTallerThanThePageIsScaledNotDropped) {
  const std::string hex = HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png");
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838{\\header {\\pict\\pngblip\\picwgoal4000"
                        "\\pichgoal20000 " + hex + "}\\par Firma AS\\par}Br\\'f8dteksten\\par}"),
            PAGRIN_OK);
  EXPECT_EQ(PageCount(Path("out.pdf")), 1);
  EXPECT_NE(Words(Path("out.pdf"), 1).find("Brødteksten"), std::string::npos);
  const std::string images = RunTool("pdfimages -list " + Quote(Path("out.pdf")));
  EXPECT_NE(images.find("   1     0 image"), std::string::npos) << images;
}

// What the library logs of a header that leaves the body no room, a
// picture made smaller or lines left out, is in the log's code page,
// Windows-1252, as every other line. It read "brÃ¸dteksten".
TEST_F(PagrinLibrary, AHeaderCutToTheBodysRoomIsLoggedInTheLogsCodePage) {
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  std::string lines;
  for (int i = 1; i <= 100; ++i) lines += "Topptekst " + std::to_string(i) + "\\par ";
  const std::string hex = HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png");
  struct Row {
    const char* name;
    std::string header, told;
  } rows[] = {
      {"lines left out", lines, "en gir ikke plass til br\xF8" "dteksten; "},
      {"a picture made smaller", "{\\pict\\pngblip\\picwgoal4000\\pichgoal20000 " + hex + "}\\par Firma AS\\par ",
       "en er gjort mindre, s\xE5 br\xF8" "dteksten f\xE5r plass\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(data / "pagrin_host.log");
    WriteFile(Path("topp.rtf"), "{\\rtf1\\ansi\\paperw11906\\paperh16838{\\header " + row.header +
                                    "}Br\\'f8dteksten\\par}");
    EXPECT_EQ(RunHost({Path("topp.rtf").string(), Path("ut.pdf").string(), "/path=" + data.string(), "/LOGG"}),
              PAGRIN_OK);
    const std::string log = ReadFile(data / "pagrin_host.log");
    EXPECT_NE(log.find(row.told), std::string::npos) << log;
    EXPECT_EQ(log.find('\xC3'), std::string::npos) << log;
  }
}

namespace {

// The page each word of a PDF stands on, by the word (its last place).
std::map<std::string, int> PagesOfWords(const std::filesystem::path& pdf) {
  std::map<std::string, int> pages;
  const std::string xml = RunTool("pdftotext -bbox " + Quote(pdf) + " -");
  static const std::regex kItem("<page |<word [^>]*>([^<]*)</word>");
  int page = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kItem); it != std::sregex_iterator(); ++it) {
    if (it->str(0) == "<page ")
      ++page;
    else
      pages[it->str(1)] = page;
  }
  return pages;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Rows whose text is kept with the next (a table's title and heading) go
// to the next page with the table's first row, wherever the page ends
// under them; rows without it may part.
TEST_F(PagrinLibrary, RowsKeptWithTheNextStayWithTheFirstRow) {
  const std::string row = "\\trowd\\trgaph70\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx4000\\cellx8000";
  int moved = 0, parted = 0;
  for (bool keep : {true, false}) {
    for (int fill = 46; fill <= 50; ++fill) {
      SCOPED_TRACE(std::to_string(fill) + (keep ? " kept" : " not kept"));
      std::string rtf = "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margt1417\\margb1417 ";
      for (int i = 1; i <= fill; ++i) rtf += "\\pard Fyll" + std::to_string(i) + "\\par ";
      const std::string kept = keep ? "\\keepn " : "";
      rtf += "{" + row + "\\pard\\intbl" + kept + " Tittelrad\\cell \\cell \\row }";
      rtf += "{" + row + "\\trhdr\\pard\\intbl" + kept + " Overskrift\\cell Kolonne\\cell \\row }";
      for (int r = 1; r <= 3; ++r)
        rtf += "{" + row + "\\pard\\intbl Rad" + std::to_string(r) + "\\cell 100\\cell \\row }";
      rtf += "\\pard Slutt\\par}";
      ASSERT_EQ(ConvertFile(rtf), PAGRIN_OK);
      std::map<std::string, int> pages = PagesOfWords(Path("out.pdf"));
      ASSERT_EQ(pages.count("Rad1"), 1u);
      if (keep) {
        EXPECT_EQ(pages["Tittelrad"], pages["Rad1"]);
        // The heading row stands on the first row's page (and on the pages
        // after it that the table reaches, repeated).
        EXPECT_EQ(Count(Words(Path("out.pdf"), pages["Rad1"]), "Overskrift"), 1u);
        if (pages["Tittelrad"] > pages["Fyll" + std::to_string(fill)]) ++moved;
      } else if (pages["Tittelrad"] != pages["Rad1"]) {
        ++parted;
      }
      // Nothing is lost or repeated on the way but the heading row, which
      // stands once on each page the table's rows reach.
      for (const char* word : {"Tittelrad", "Rad1", "Rad2", "Rad3", "Slutt"})
        EXPECT_EQ(Count(Words(Path("out.pdf")), word), 1u) << word;
      for (int page = 1; page <= PageCount(Path("out.pdf")); ++page) {
        const std::string words = Words(Path("out.pdf"), page);
        EXPECT_LE(Count(words, "Overskrift"), 1u) << page;
        if (Count(words, "Rad") > 0) {
          EXPECT_EQ(Count(words, "Overskrift"), 1u) << page;
        }
      }
    }
  }
  // The page did end under the heading in some of them.
  EXPECT_GT(parted, 0);
  EXPECT_GT(moved, 0);
}

namespace {

// The lines of a PDF's pages from the top, each its words from the left.
std::vector<std::vector<std::vector<TWordBox>>> LinesOfPages(const std::filesystem::path& pdf) {
  std::vector<std::vector<std::vector<TWordBox>>> pages;
  for (const TWordBox& w : WordBoxes(pdf)) {
    if (static_cast<int>(pages.size()) < w.page) pages.resize(static_cast<size_t>(w.page));
    auto& lines = pages[static_cast<size_t>(w.page - 1)];
    auto line = std::find_if(lines.begin(), lines.end(),
                             [&](const std::vector<TWordBox>& l) { return std::abs(l[0].bottom - w.bottom) < 1; });
    if (line == lines.end()) lines.push_back({w});
    else line->push_back(w);
  }
  for (auto& lines : pages) {
    for (auto& line : lines)
      std::sort(line.begin(), line.end(), [](const TWordBox& a, const TWordBox& b) { return a.left < b.left; });
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a[0].top < b[0].top; });
  }
  return pages;
}

std::string TextOf(const std::vector<TWordBox>& line) {
  std::string text;
  for (const TWordBox& w : line) text += (text.empty() ? "" : " ") + w.text;
  return text;
}

}  // namespace

// A table's heading rows (\trhdr) head every page the table goes on to, as
// on paper, each word where it stands over its column on the table's first
// page, and no row of the table is lost or printed twice: a course table
// as Penvik's reports write it (a title row, then the heading row, both kept
// with the next), a table with two heading rows as Word writes it, and a
// table in two parts, each part headed by its own heading on its pages.
// Before, the heading stood on the table's first page only.
TEST_F(PagrinLibrary, HeadingRowsHeadEveryPageATableGoesOnTo) {
  auto row = [](const std::vector<std::string>& cells, const std::string& words) {
    std::string rtf = "{\\trowd\\trgaph70\\trleft-70" + words;
    for (size_t c = 0; c < cells.size(); ++c)
      rtf += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\cellx" + std::to_string(1800 * (c + 1));
    rtf += "\\pard\\intbl";
    for (const std::string& cell : cells) rtf += "\\plain\\fs20 " + cell + "\\cell ";
    return rtf + "\\row }\\pard ";
  };
  auto rows = [&](const std::string& name, int count) {
    std::string rtf;
    for (int r = 1; r <= count; ++r)
      rtf += row({name + std::to_string(r), "01.01.2027", "01.01.2027", std::to_string(r) + ",00", "100,00"}, "");
    return rtf;
  };
  const std::string head = "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margt1417\\margb1417 ";
  const std::vector<std::string> course = {"Hendelse", "Dato", "Val\\'f8r", "Bel\\'f8p", "Saldo"};
  struct Case {
    const char* name;
    std::string rtf;
    // The first word of each part's rows and the lines that head its pages.
    std::vector<std::pair<std::string, std::vector<std::string>>> parts;
  } cases[] = {
      {"report",
       head + "\\pard Over\\par " + row({"Forl\\'f8p m\\'e5ned for m\\'e5ned"}, "\\keepn") +
           row(course, "\\trhdr\\keepn") + rows("Rad", 130) + "\\pard Slutt\\par}",
       {{"Rad", {"Hendelse Dato Valør Beløp Saldo"}}}},
      {"word",
       head + row({"Kontoer", "", "", "", ""}, "\\trhdr") + row({"Konto", "Fra", "Til", "Rente", "Saldo"}, "\\trhdr") +
           rows("Rad", 130) + "\\pard Slutt\\par}",
       {{"Rad", {"Kontoer", "Konto Fra Til Rente Saldo"}}}},
      {"parts",
       head + row({"Del", "En", "To", "Tre", "Fire"}, "\\trhdr") + rows("A", 70) + "\\pard\\par " +
           row({"Andre", "Fem", "Seks", "Sju", "Ni"}, "\\trhdr") + rows("B", 110) + "\\pard Slutt\\par}",
       {{"A", {"Del En To Tre Fire"}}, {"B", {"Andre Fem Seks Sju Ni"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ConvertFile(c.rtf), PAGRIN_OK);
    const auto pages = LinesOfPages(Path("out.pdf"));
    std::string all;
    for (const auto& lines : pages)
      for (const auto& line : lines) all += TextOf(line) + "\n";
    int continued = 0;
    for (const auto& [first, heading] : c.parts) {
      // The rows of the part: each once.
      for (int r = 1; Count(all, "\n" + first + std::to_string(r) + " ") > 0; ++r)
        ASSERT_EQ(Count(all, "\n" + first + std::to_string(r) + " "), 1u) << first << r;
      // Where the heading stands on the part's first page.
      std::vector<std::vector<TWordBox>> own;
      size_t firstPage = 0;
      for (size_t p = 0; p < pages.size() && own.empty(); ++p)
        for (size_t l = 0; l + heading.size() <= pages[p].size() && own.empty(); ++l)
          if (TextOf(pages[p][l]) == heading[0]) {
            firstPage = p;
            own.assign(pages[p].begin() + static_cast<std::ptrdiff_t>(l),
                       pages[p].begin() + static_cast<std::ptrdiff_t>(l + heading.size()));
          }
      ASSERT_EQ(own.size(), heading.size()) << all;
      for (size_t h = 0; h < heading.size(); ++h) EXPECT_EQ(TextOf(own[h]), heading[h]);
      // Every later page that holds a row of the part opens with its heading.
      for (size_t p = firstPage + 1; p < pages.size(); ++p) {
        const bool holdsRow = std::any_of(pages[p].begin(), pages[p].end(), [&](const auto& line) {
          return line[0].text.rfind(first, 0) == 0 && std::isdigit(static_cast<unsigned char>(line[0].text.back()));
        });
        if (!holdsRow) continue;
        SCOPED_TRACE("page " + std::to_string(p + 1));
        ++continued;
        ASSERT_GE(pages[p].size(), heading.size());
        for (size_t h = 0; h < heading.size(); ++h) {
          const std::vector<TWordBox>& line = pages[p][h];
          ASSERT_EQ(TextOf(line), heading[h]);
          for (size_t w = 0; w < line.size(); ++w) EXPECT_NEAR(line[w].left, own[h][w].left, 0.5) << line[w].text;
        }
        // The part's own rows follow their heading.
        EXPECT_EQ(pages[p][heading.size()][0].text.rfind(first, 0), 0u);
      }
    }
    EXPECT_GE(continued, static_cast<int>(c.parts.size())) << all;
  }
}

namespace {

// The conversion's code, run in a child process that is killed when it has
// not ended within `seconds`: -1 then. A conversion that never ends fails
// its test instead of hanging the suite.
int32_t ConvertInChild(RTFfileToPDFfileFunc convert, const std::filesystem::path& rtf,
                       const std::filesystem::path& pdf, int seconds) {
  const pid_t pid = fork();
  if (pid == 0) _exit(convert(rtf.c_str(), pdf.c_str(), "[EmbedFonts]\rFonts=Interleaved"));
  if (pid < 0) return -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

}  // namespace

// A paragraph kept with the next whose first line cannot stand on any page
// (a line spacing, a picture or a page too small for it) ends the
// conversion: its keep is given up where it already starts a page. These
// looped, each round adding a page (the fuzz corpus holds them).
TEST_F(PagrinLibrary, AKeepThatNoPageCanHoldIsGivenUp) {
  const std::string head = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}";
  const std::string a4 = "\\paperw11906\\paperh16838\\margt1134\\margb1134 ";
  const std::string picture = "{\\pict\\pngblip\\picwgoal4000\\pichgoal20000 " +
                              HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png") + "}";
  const struct Case {
    const char* what;
    std::string rtf;
  } cases[] = {
      {"a line spacing taller than the page",
       head + a4 + "\\pard\\sb238\\keepn\\sl-20000 Tall line\\par\\pard Next.\\par}"},
      {"a picture taller than the page", head + a4 + "\\pard\\sb238\\keepn" + picture + "\\par\\pard Next.\\par}"},
      {"a page lower than a line",
       head + "\\paperw11906\\paperh600\\landscape\\margt100\\margb100 \\pard\\sb238\\keepn Kept\\par\\pard Next.\\par}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(Path("in.rtf"), c.rtf);
    std::filesystem::remove(Path("out.pdf"));
    const int32_t code = ConvertInChild(toFile_, Path("in.rtf"), Path("out.pdf"), 30);
    EXPECT_EQ(code, PAGRIN_OK) << "-1: still converting after 30 s";
    if (code != PAGRIN_OK) continue;
    const int pages = PageCount(Path("out.pdf"));
    EXPECT_GE(pages, 1);
    EXPECT_LE(pages, 4);
    EXPECT_EQ(Count(Words(Path("out.pdf")), "Next."), 1u);
  }
}

// LibreOffice writes a picture in a frame as a shape, the picture's data on
// a line after the word that ends its header. A letter with a logo (PNG)
// and a photo (JPEG) has both where LibreOffice shows them: at the left
// margin, the logo at the top and the photo below the line before its
// paragraph, each the size of its frame.
TEST_F(PagrinLibrary, PicturesInLibreOfficesShapesStandWhereItShowsThem) {
  const std::string source = std::string(PENVIK_TEST_DATA) + "/corpus/bildebrev.rtf";
  ASSERT_EQ(toFile_(source.c_str(), Path("brev.pdf").c_str(), "[EmbedFonts]\rFonts=Interleaved"), PAGRIN_OK);
  const std::string images = RunTool("pdfimages -list " + Quote(Path("brev.pdf")));
  EXPECT_NE(images.find("   1     0 image     240    80"), std::string::npos) << "the logo: " << images;
  EXPECT_NE(images.find("   1     1 image     160   120"), std::string::npos) << "the photo: " << images;

  const TPlaced* logo = nullptr;
  const TPlaced* photo = nullptr;
  const TPlaced* before = nullptr;  // the line before the photo's paragraph
  const TPlaced* after = nullptr;   // and the line after it
  const std::vector<TPlaced> items = PlacedItems(Path("brev.pdf"));
  for (const TPlaced& item : items) {
    if (item.text.rfind("Takk for ", 0) == 0) before = &item;
    else if (item.text.rfind("Med vennlig hilsen", 0) == 0) after = &item;
    else if (!item.text.empty()) continue;
    else if (!logo) logo = &item;
    else if (!photo) photo = &item;
  }
  ASSERT_TRUE(logo && photo) << images;
  ASSERT_TRUE(before && after);
  const double margin = 2 / 2.54 * 72;  // 2 cm
  // As LibreOffice lays its own letter out (within 2 points).
  const struct {
    const TPlaced* picture;
    double left, top, width, height;
  } expected[] = {{logo, margin, margin, 120, 40}, {photo, margin, 98, 160, 120}};
  for (const auto& e : expected) {
    EXPECT_EQ(e.picture->page, 1);
    EXPECT_NEAR(e.picture->left, e.left, 2);
    EXPECT_NEAR(e.picture->top, e.top, 2);
    EXPECT_NEAR(e.picture->width, e.width, 2);
    EXPECT_NEAR(e.picture->height, e.height, 2);
  }
  EXPECT_GT(photo->top, before->top);
  EXPECT_LT(photo->top, after->top);
}

// A locked field keeps the result it was written with: LibreOffice writes a
// fixed date so, and a letter's date must not change when it is converted.
// A field that is not locked is computed.
TEST_F(PagrinLibrary, ALockedFieldKeepsItsWrittenResult) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\paperw11906\\paperh16838 "
                        "Dato: {\\field\\fldlock{\\*\\fldinst DATE \\\\@ \"dd.MM.yyyy\"}{\\fldrslt 24.12.2023}}\\par "
                        "Tid: {\\field\\fldlock{\\*\\fldinst TIME}{\\fldrslt 13:45}}\\par "
                        "Navn: {\\field\\fldlock{\\*\\fldinst MERGEFIELD Navn}{\\fldrslt Kari}}\\par "
                        "Side: {\\field\\fldlock{\\*\\fldinst PAGE}{\\fldrslt 7}}\\par "
                        "Ul\\'e5st: {\\field{\\*\\fldinst DATE \\\\@ \"dd.MM.yyyy\"}{\\fldrslt skrevet}}\\par}"),
            PAGRIN_OK);
  const std::string words = Words(Path("out.pdf"));
  for (const char* text : {"Dato: 24.12.2023 ", "Tid: 13:45 ", "Navn: Kari ", "Side: 7 ", "Ulåst: "})
    EXPECT_NE(words.find(text), std::string::npos) << text << " in " << words;
  EXPECT_EQ(words.find("skrevet"), std::string::npos) << words;
}

// AbiWord writes every date field as TIME with a date picture: it shows the
// day of the conversion (this process's date before or after it), not the
// day time is counted from (30.12.1899).
TEST_F(PagrinLibrary, TimeWithADatePictureShowsTheDate) {
  const std::string before = TodayAs("yyyy-mm-dd");
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\paperw11906\\paperh16838 "
                        "{\\header Utskrevet {\\field{\\*\\fldinst TIME \\\\@ \"yyyy-MM-dd\"}{\\fldrslt 2001-01-01}}\\par}"
                        "Brev\\par}"),
            PAGRIN_OK);
  const std::string after = TodayAs("yyyy-mm-dd");
  const std::string words = Words(Path("out.pdf"));
  EXPECT_TRUE(words.find("Utskrevet " + before + " ") != std::string::npos ||
              words.find("Utskrevet " + after + " ") != std::string::npos)
      << before << " in " << words;
}

// \up and \dn move text by half-points: \up6 raises it 3 points, \dn4
// lowers it 2, beside the words of its line; without a number they move it
// 6 half-points.
TEST_F(PagrinLibrary, UpAndDownMoveTextByHalfPoints) {
  ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw11906\\paperh16838\\f0\\fs24 "
                        "Grunn {\\up6 opp} {\\dn4 ned} {\\up6\\dn0 flat} {\\up over} {\\dn under} slutt\\par}"),
            PAGRIN_OK);
  std::map<std::string, double> tops;
  for (const TWordBox& word : WordBoxes(Path("out.pdf"))) tops[word.text] = word.top;
  ASSERT_EQ(tops.count("Grunn"), 1u);
  const double base = tops["Grunn"];
  const struct {
    const char* word;
    double shift;  // points down
  } cases[] = {{"opp", -3}, {"ned", 2}, {"flat", 0}, {"over", -3}, {"under", 3}, {"slutt", 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(tops.count(c.word), 1u) << c.word;
    EXPECT_NEAR(tops[c.word] - base, c.shift, 0.2) << c.word;
  }
}

// A letter edited with its changes recorded prints as it reads after them:
// what a change deleted is left out, with its tabs, symbols, pictures and
// page numbers; what one inserted is plain text; \plain ends a deletion as
// it ends all character formatting; a field's instruction is the one the
// changes leave. Before, the deleted figure stood beside the new one
// ("3,50 %4,25 %"), deleted page numbers printed ("Vedlegg: 11ingen."),
// everything after \plain in a deletion was lost, and a field whose
// instruction was changed lost its result or kept its old one.
TEST_F(PagrinLibrary, ARecordedChangePrintsAsTheLetterReadsAfterIt) {
  const std::string png = HexOf(std::string(PENVIK_TEST_DATA) + "/corpus/pict001.png");
  const struct {
    const char* body;
    const char* words;
  } cases[] = {
      {"Renten p\\u229\\'e5 sparekontoen blir {\\deleted\\revauthdel1\\revdttmdel0 3,50 %}"
       "{\\revised\\revauth1\\revdttm0 4,25 %} fra nytt\\u229\\'e5r.",
       "Renten på sparekontoen blir 4,25 % fra nyttår."},
      {"Saldo{\\deleted\\tab kr\\~1\\u8364?}{\\revised  kr 2000} n\\u229\\'e5.", "Saldo kr 2000 nå."},
      {"Fra {\\deleted gammel {\\deleted0 ny }og {\\pict\\pngblip }}konto.", "Fra ny konto."},
      {"Uten {\\deleted slettet\\line linje }endring.", "Uten endring."},
      {"Vedlegg: {\\deleted\\revauthdel1\\revdttmdel0 {\\field{\\*\\fldinst  PAGE }{\\fldrslt 1}}}"
       "{\\deleted\\revauthdel1\\revdttmdel0 {\\field{\\*\\fldinst  NUMPAGES }{\\fldrslt 1}}}ingen.",
       "Vedlegg: ingen."},
      {"Side {\\deleted\\chpgn}{\\deleted\\sectnum}{\\deleted\\numpages}en.", "Side en."},
      {"Sum \\deleted\\revauthdel1\\revdttmdel0 kr 12,00\\plain\\f0\\fs24  kr 35,00", "Sum kr 35,00"},
      {"Sum {\\field{\\*\\fldinst QUOTE {\\deleted\\revauthdel1\\revdttmdel0 \"kr 12,00\"}"
       "{\\revised\\revauth1\\revdttm0 \"kr 35,00\"}}{\\fldrslt kr 12,00}} i alt.",
       "Sum kr 35,00 i alt."},
      {"Sum {\\field{\\*\\fldinst {\\deleted QUOTE \"kr 12,00\" }{\\revised QUOTE \"kr 35,00\" \\\\* CHARFORMAT}}"
       "{\\fldrslt kr 12,00}} i alt.",
       "Sum kr 35,00 i alt."},
      {"Vedlegg: {\\field{\\*\\fldinst {\\deleted\\revauthdel1\\revdttmdel0 PAGE }"
       "{\\revised\\revauth1\\revdttm0 QUOTE \"ingen\"}}{\\fldrslt 7}}.",
       "Vedlegg: ingen."},
  };
  for (const auto& c : cases) {
    std::string body = c.body;
    const size_t blip = body.find("\\pngblip ");
    if (blip != std::string::npos) body.insert(blip + 9, png);
    ASSERT_EQ(ConvertFile("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                          "{\\*\\revtbl{Unknown;}{Kari;}}\\paperw11906\\paperh16838\\pard\\plain\\f0\\fs24 " +
                          body + "\\par}"),
              PAGRIN_OK)
        << c.body;
    EXPECT_EQ(Words(Path("out.pdf")), std::string(c.words) + " ") << c.body;
    EXPECT_EQ(RunTool("pdfimages -list " + Quote(Path("out.pdf"))).find(" image "), std::string::npos) << c.body;
  }
}

namespace {

// The chunks' data of a PNG file that are its compressed rows (IDAT), one
// after the other.
std::string CompressedRows(const std::string& png) {
  std::string rows;
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = uint32_t{static_cast<unsigned char>(png[at])} << 24 |
                            uint32_t{static_cast<unsigned char>(png[at + 1])} << 16 |
                            uint32_t{static_cast<unsigned char>(png[at + 2])} << 8 |
                            uint32_t{static_cast<unsigned char>(png[at + 3])};
    if (png.compare(at + 4, 4, "IDAT") == 0) rows += png.substr(at + 8, length);
    at += 12 + length;
  }
  return rows;
}

// A PNG picture as RTF writes it, `goalWidth` twips wide.
std::string PictHex(const std::string& png, int goalWidth) {
  return "{\\pict\\pngblip\\picwgoal" + std::to_string(goalWidth) + "\\pichgoal" + std::to_string(goalWidth / 2) + " " +
         HexOfBytes(png) + "}";
}

}  // namespace

// A letter of twelve photos, three pictures (RGB, grey, a 16-colour
// palette), each in it four times: each picture is one image object, its
// data the PNG's own compressed rows read through the PNG predictors,
// binary, and the pixels a reader gets from it are the picture's; the PDF
// is little larger than the pictures' files. Before, each photo was
// decoded and written again as Flate and ASCII85, once per place.
TEST_F(PagrinLibrary, PngPicturesAreWrittenWithTheirOwnRowsOnceEach) {
  const std::string dir = std::string(PENVIK_TEST_DATA) + "/photos/";
  const std::vector<std::string> names = {"foto1.png", "foto2.png", "palett.png"};
  std::vector<std::string> files;
  size_t bytes = 0;
  for (const std::string& name : names) {
    files.push_back(ReadFile(dir + name));
    bytes += files.back().size();
  }
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw11906\\paperh16838\\f0\\fs24 ";
  for (int i = 0; i < 12; ++i)
    rtf += "Bilde " + std::to_string(i + 1) + " " + PictHex(files[static_cast<size_t>(i % 3)], 1440 + 300 * (i % 4)) +
           "\\par ";
  ASSERT_EQ(ConvertFile(rtf + "}"), PAGRIN_OK);
  const std::filesystem::path pdf = Path("out.pdf");
  const std::vector<std::vector<std::string>> drawn = DrawnImages(pdf);
  EXPECT_EQ(drawn.size(), 12u);
  // The images as a reader decodes them, written out as PNG files again,
  // one for each drawing in the list's order.
  RunTool("pdfimages -png " + Quote(pdf) + " " + Quote(Path("bild")));
  std::map<std::string, size_t> objects;  // object number: its first drawing
  for (size_t j = 0; j < drawn.size(); ++j) objects.try_emplace(drawn[j][10], j);
  ASSERT_EQ(objects.size(), 3u);
  for (const auto& [number, j] : objects) {
    const std::vector<std::string>& f = drawn[j];
    SCOPED_TRACE("object " + number + ", " + f[3] + " x " + f[4]);
    size_t k = 0;
    while (k < files.size() && platform::gfx::DecodePicture(files[k]).width != std::atoi(f[3].c_str())) ++k;
    ASSERT_LT(k, files.size());
    const std::string object = RunTool("qpdf --show-object=" + number + " " + Quote(pdf));
    EXPECT_NE(object.find("/Predictor 15"), std::string::npos) << object;
    EXPECT_EQ(object.find("ASCII85"), std::string::npos) << object;
    RunTool("qpdf --show-object=" + number + " --raw-stream-data " + Quote(pdf) + " > " + Quote(Path("rows")));
    EXPECT_TRUE(ReadFile(Path("rows")) == CompressedRows(files[k])) << "the stream holds the PNG's own rows";
    char file[32];
    std::snprintf(file, sizeof file, "bild-%03zu.png", j);
    EXPECT_EQ(platform::gfx::DecodePicture(ReadFile(Path(file))), platform::gfx::DecodePicture(files[k]));
  }
  EXPECT_LT(std::filesystem::file_size(pdf), bytes + 20000);
}

// One damaged byte in an inline logo and in the same picture in a shape:
// both are left out, the letter prints, and the log says why in Norwegian,
// libpng's own message never reaching the host program's stderr. Before,
// the inline picture failed the whole letter with code 3, and libpng wrote
// its message to stderr; then the log said "Faulty PNG picture: PNG data
// ends too early", in English.
TEST_F(PagrinLibrary, ADamagedPictureIsLeftOutAndLogged) {
  std::string png = ReadFile(std::string(PENVIK_TEST_DATA) + "/photos/foto2.png");
  const size_t rows = png.find("IDAT") + 40;
  png[rows] = static_cast<char>(png[rows] ^ 0x55);
  const std::string shape = "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1440\\shpbottom720\\shpwr3"
                            "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " +
                            PictHex(png, 1440) + "}}}}";
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  for (const auto& [name, body] : {std::pair{"inline", "Logo " + PictHex(png, 1440) + " Penvik Sparebank"},
                                   std::pair{"shape", "Logo " + shape + " Penvik Sparebank"}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(data / "pagrin_host.log");
    WriteFile(Path("brev.rtf"), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 " + body + "\\par}");
    EXPECT_EQ(RunHost({Path("brev.rtf").string(), Path("brev.pdf").string(), "/path=" + data.string(), "/LOGG"},
                      Path("stderr.txt").string()),
              PAGRIN_OK);
    EXPECT_EQ(Words(Path("brev.pdf")), "Logo Penvik Sparebank ");
    EXPECT_TRUE(DrawnImages(Path("brev.pdf")).empty());
    const std::string log = ReadFile(data / "pagrin_host.log");
    EXPECT_NE(log.find("Pagrin: et bilde er utelatt: PNG-bildet er skadet"), std::string::npos) << log;
    EXPECT_EQ(log.find("Faulty"), std::string::npos) << log;
    EXPECT_EQ(log.find("too early"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(Path("stderr.txt")), "");
  }
}

// A letter cut before its closing brace (a program that wrote it died, a
// disk that filled): it converts as far as it goes, with code 0, and the
// log says the document was not closed; one closed logs nothing of it. The
// cut letter converted without a word in the log.
TEST_F(PagrinLibrary, ALetterCutBeforeItsClosingBraceConvertsAndIsLogged) {
  const std::filesystem::path data = Path("data");
  std::filesystem::create_directories(data);
  const std::string letter = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 Penvik Sparebank\\par "
                             "{\\b Kari Nordmann}\\par";
  const std::string cutText = "Pagrin: RTF-dokumentet slutter f\xF8r klammeparentesen som avslutter det";
  for (const auto& [name, rtf, cut] : {std::tuple{"cut", letter, true},
                                       std::tuple{"cut inside a group", letter.substr(0, letter.size() - 6), true},
                                       std::tuple{"closed", letter + "}", false}}) {
    SCOPED_TRACE(name);
    std::filesystem::remove(data / "pagrin_host.log");
    std::filesystem::remove(Path("brev.pdf"));
    WriteFile(Path("brev.rtf"), rtf);
    EXPECT_EQ(RunHost({Path("brev.rtf").string(), Path("brev.pdf").string(), "/path=" + data.string(), "/LOGG"}),
              PAGRIN_OK);
    EXPECT_EQ(Words(Path("brev.pdf")).rfind("Penvik Sparebank Kari Nordma", 0), 0u) << Words(Path("brev.pdf"));
    const std::string log = std::filesystem::exists(data / "pagrin_host.log") ? ReadFile(data / "pagrin_host.log") : "";
    EXPECT_EQ(log.find(cutText) != std::string::npos, cut) << log;
  }
}

namespace {

using penvik::testing::MeasuredRun;
using penvik::testing::RunMeasured;

// A private field that runs VBScript (or JScript) code.
std::string PrivateScript(const std::string& code, const char* language = "VBSCRIPT") {
  return "{\\field{\\*\\fldinst PRIVATE " + std::string(language) + " " + code + "}{\\fldrslt gammelt}}";
}

std::string Zeros(int dimensions) {
  std::string list;
  for (int i = 0; i < dimensions; ++i) list += i ? ",0" : "0";
  return list;
}

struct HostedLetter {
  MeasuredRun run;
  std::string words;  // of the PDF, empty when none was written
};

// A letter converted with scripts allowed by the tests' host program, which
// loads libpagrin.so by name: on its main thread, or on a thread with a
// stack of `stackKb`; with `blockSignals`, every signal blocked on every
// thread of the host. The host's peak memory and time are its own alone.
HostedLetter ConvertInHost(const std::filesystem::path& dir, const std::string& body, size_t stackKb = 0,
                           bool blockSignals = false) {
  const std::filesystem::path rtf = dir / "brev.rtf", pdf = dir / "brev.pdf";
  std::filesystem::remove(pdf);
  WriteFile(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + body + " Slutt\\par}");
  std::vector<std::string> environment = {"PAGRIN_HOST_OPTIONS=[Fields]\rScripts=1"};
  if (stackKb) environment.push_back("PAGRIN_HOST_STACK_KB=" + std::to_string(stackKb));
  if (blockSignals) environment.push_back("PAGRIN_HOST_BLOCK_SIGNALS=1");
  HostedLetter letter;
  letter.run = RunMeasured({std::string(PENVIK_BIN_DIR) + "/pagrin_host", std::string(PENVIK_BIN_DIR) + "/libpagrin.so",
                            rtf.string(), pdf.string()},
                           environment);
  if (std::filesystem::exists(pdf)) letter.words = Words(pdf);
  return letter;
}

// The host ended well and wrote the whole letter.
void ExpectConverted(const HostedLetter& letter) {
  EXPECT_TRUE(letter.run.ended) << "killed after " << letter.run.seconds << " s";
  EXPECT_EQ(letter.run.status, PAGRIN_OK);
  EXPECT_NE(letter.words.find("Slutt"), std::string::npos) << letter.words.substr(0, 300);
}

}  // namespace

// The JScript engine's end runs the script's finalizers on the script's
// clock: a finalizer that never ends held the conversion for ever (the host
// is killed at its deadline). Past the budget the heap is given up whole,
// and the letter is written.
TEST_F(PagrinLibrary, TheEnginesEndRunsOnTheScriptsClock) {
  const HostedLetter letter = ConvertInHost(
      dir_, "Felt: " + PrivateScript("var v = \\{\\}; Duktape.fin(v, function () \\{ for (;;) \\{\\} \\}); text.Add(1);",
                                     "JSCRIPT"));
  ExpectConverted(letter);
  EXPECT_NE(letter.words.find("Felt: 1 Slutt"), std::string::npos) << letter.words;
}

// An array of up to 60 dimensions is made; one of more is a script error
// in the letter. A ReDim of 60.000 dimensions, built by Execute, made the
// array by one call per dimension and ended the caller with SIGSEGV.
TEST_F(PagrinLibrary, AnArrayOfMoreThanSixtyDimensionsIsAScriptError) {
  const std::string body =
      "Seksti: " + PrivateScript("ReDim a(" + Zeros(60) + "): a(" + Zeros(60) + ") = 7: text.Add a(" + Zeros(60) + ")") +
      " Sekstien: " + PrivateScript("ReDim a(" + Zeros(61) + ")") +
      " Mange: " + PrivateScript("Execute \"ReDim a(\" & Replace(Space(60000), \" \", \"0,\") & \"0)\"");
  for (size_t stackKb : {size_t{0}, size_t{1024}}) {
    const HostedLetter letter = ConvertInHost(dir_, body, stackKb);
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find("Seksti: 7"), std::string::npos) << letter.words;
    EXPECT_NE(letter.words.find("Sekstien: Scriptfeil: Indeksen er utenfor"), std::string::npos) << letter.words;
    EXPECT_NE(letter.words.find("Mange: Scriptfeil: Indeksen er utenfor"), std::string::npos) << letter.words;
  }
}

// Recursion without end on the caller's thread, whatever its stack, ends as
// a script error and the caller lives; a text of 10.000 lines built in one
// expression is read whole. With a 1 MB stack 500 calls ended the caller
// (SIGSEGV), and 250 line breaks were "Out of stack space".
TEST_F(PagrinLibrary, RecursionOnAThreadOfAnyStackIsAScriptError) {
  std::string lines = "s = \"a\"";
  for (int i = 0; i < 10000; ++i) lines += " & vbCrLf & \"a\"";
  const std::string body = "Rekursjon: " + PrivateScript("Function R(n): R = R(n + 1): End Function: text.Add R(1)") +
                           " Linjer: " + PrivateScript(lines + ": text.Add Len(s)") +
                           " JS: " + PrivateScript("function r(n)\\{ return r(n + 1); \\} text.Add(r(1));", "JSCRIPT");
  for (size_t stackKb : {256, 1024, 8192}) {
    SCOPED_TRACE(std::to_string(stackKb) + " KB");
    const HostedLetter letter = ConvertInHost(dir_, body, stackKb);
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find("Rekursjon: Scriptfeil: Ikke nok stakkplass (Out of stack space)"), std::string::npos)
        << letter.words;
    EXPECT_NE(letter.words.find("Linjer: 30001"), std::string::npos) << letter.words;
    EXPECT_NE(letter.words.find("JS: Scriptfeil: "), std::string::npos) << letter.words;
  }
}

// What a script builds or copies counts against the memory budget before
// it is made: each field stops with the budget's message, and the host's
// peak memory stays under the budget above what a plain letter takes (a
// margin for the sanitizers and for what one step holds on top). The
// program grew to 5,5 GB, 22 GB (killed), 3,9 GB, 862 MB and 2,1 GB.
TEST_F(PagrinLibrary, WhatAScriptBuildsCountsAgainstTheMemoryBudget) {
  const HostedLetter plain = ConvertInHost(dir_, "Vanlig: " + PrivateScript("text.Add 1 + 1"));
  ExpectConverted(plain);
  const char* const memory = "Skriptet ble stoppet: mer enn 256 MB minne";
  // Copies of 50 and 100 MB are slow under the sanitizers on a loaded
  // machine: which budget ends those fields first depends on them.
  const char* const either = "Skriptet ble stoppet";
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"ReDim a(5000, 5000)", memory},
      {"ReDim a(50000, 50000)", memory},
      {"Dim a(1000, 1000, 100)", memory},
      {"s = Space(50000000): For i = 0 To 200: ReDim Preserve a(i): a(i) = s: Next", either},
      {"s = Space(100000000): a = s: b = s: c = s: d = s: e = s: f = s: g = s: h = s", either},
      // Fifty million parts: on a loaded machine the clock may stop it
      // first; the peak below holds either way.
      {"a = Split(Space(50000000), \" \"): text.Add \"kept \" & UBound(a)", either},
      // Escape's text grew by doubling, uncounted (912 MB).
      {"s = Space(100000000): t = Escape(s)", either},
      // Each Execute's program kept: the time budget ends it now, in little memory.
      {"Do: Execute \"y = 1\": Loop", "Skriptet ble stoppet etter "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const HostedLetter letter = ConvertInHost(dir_, "Felt: " + PrivateScript(c.code));
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find(std::string("Felt: Scriptfeil: ") + c.message), std::string::npos) << letter.words;
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 256 + 160) << "a plain letter: " << plain.run.peakMb << " MB";
  }
}

// A slow built-in function and a loop of long steps end within about twice
// the budget, and a letter of ten looping fields within the letter's (twice
// a field's), saying how long they ran; a plain letter converted beside them on another thread is done
// meanwhile. InStr ran 80 s and held a plain letter 91 s behind it; a
// Replace loop said "stoppet etter 5000 ms" after 70 s; ten loops took 50 s.
// What the conversions did is their processor time: a step run past the
// budget takes its own on any machine, while the wall time of a loaded one
// grows with the load.
TEST_F(PagrinLibrary, ScriptsKeepToTheirTimeBudgetAlongsideOtherConversions) {
  WriteFile(Path("vanlig.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 Et vanlig dokument\\par}");
  std::string loops;
  for (int i = 0; i < 10; ++i) loops += PrivateScript("Do: Loop") + " ";
  for (const std::string& body :
       {"Felt: " + PrivateScript("Do: r = InStr(String(20000000, \"a\"), String(200000, \"a\") & \"b\"): Loop"),
        "Felt: " + PrivateScript("Do: t = Replace(Space(20000000), \" \", \"ab\"): Loop"), "Felt: " + loops,
        // Its time spent in the host's copies: it ran 66 s.
        "Felt: " + PrivateScript("var s = \" \".repeat(1000000); for (;;) text.Add(s);", "JSCRIPT")}) {
    SCOPED_TRACE(body.substr(0, 80));
    WriteFile(Path("brev.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + body + "\\par}");
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = penvik::testing::ProcessCpuSeconds();
    std::future<int32_t> hostile =
        ConvertAside(toFile_, Path("brev.rtf").string(), Path("brev.pdf").string(), "[Fields]\rScripts=1");
    std::future<int32_t> beside = ConvertAside(toFile_, Path("vanlig.rtf").string(), Path("ved-siden.pdf").string(), "");
    ExpectPlainDocumentDone(beside, Path("ved-siden.pdf"), "the conversion beside it");
    ASSERT_EQ(hostile.wait_for(kHangDeadline), std::future_status::ready);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(hostile.get(), PAGRIN_OK);
    EXPECT_LT(penvik::testing::ProcessCpuSeconds() - cpuStart, 16.0);
    const std::string words = Words(Path("brev.pdf"));
    const size_t at = words.find("Felt: Scriptfeil: Skriptet ble stoppet etter ");
    ASSERT_NE(at, std::string::npos) << words;
    const int said = std::stoi(words.substr(at + 45));
    EXPECT_GE(said, 5000) << words;
    EXPECT_LE(said, seconds * 1000) << words;
  }
}

// JScript that goes deep in the engine's own code ends as a script error on
// a caller's thread of any stack, and the caller lives: the engines run on
// a stack of their own. On 256 KB and 1 MB threads each of these ended the
// caller with SIGSEGV.
TEST_F(PagrinLibrary, DeepJScriptOnAThreadOfAnyStackIsAScriptError) {
  const auto scripts = penvik::testing::DeepJScripts();
  std::string body;
  for (size_t i = 0; i < scripts.size(); ++i)
    body += " F" + std::to_string(i) + ": " + PrivateScript(scripts[i].first, "JSCRIPT");
  for (size_t stackKb : {256, 1024, 8192}) {
    SCOPED_TRACE(std::to_string(stackKb) + " KB");
    const HostedLetter letter = ConvertInHost(dir_, body, stackKb);
    ExpectConverted(letter);
    for (size_t i = 0; i < scripts.size(); ++i) {
      const std::string expected = "F" + std::to_string(i) + ": " + scripts[i].second;
      EXPECT_NE(letter.words.find(expected), std::string::npos) << expected << " in " << letter.words.substr(0, 600);
    }
  }
}

// A program that takes its signals with sigwait blocks them on every
// thread: a JScript loop still stops at the time budget, saying so, and the
// letter converts, on the main thread and on a small one. It ran on until
// killed. Processor time is what the conversion did, whatever the load.
TEST_F(PagrinLibrary, JScriptsTimeBudgetHoldsWhereTheCallerBlocksSignals) {
  const std::string body = "JS: " + PrivateScript("for (;;) \\{\\}", "JSCRIPT") + " VB: " + PrivateScript("Do: Loop");
  for (size_t stackKb : {size_t{0}, size_t{1024}}) {
    SCOPED_TRACE(std::to_string(stackKb) + " KB");
    const HostedLetter letter = ConvertInHost(dir_, body, stackKb, true);
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find("JS: Scriptfeil: Skriptet ble stoppet etter "), std::string::npos) << letter.words;
    EXPECT_NE(letter.words.find("VB: Scriptfeil: "), std::string::npos) << letter.words;
    EXPECT_LT(letter.run.cpuSeconds, 60.0);
  }
}

// A long text in upper case is one copy, counted; a text comparison reads
// the text folded as it goes, and the copy of the text handed in is not
// made again: UCase, InStr's and Replace's text comparison of a 120 MB
// text took 580 to 840 MB. On a loaded machine
// the time budget may stop them first.
TEST_F(PagrinLibrary, ALongTextComparedAsTextIsCopiedOnce) {
  const HostedLetter plain = ConvertInHost(dir_, "Vanlig: " + PrivateScript("text.Add 1 + 1"));
  ExpectConverted(plain);
  for (const auto& [code, printed] : penvik::testing::LongTextComparisons()) {
    SCOPED_TRACE(code);
    const HostedLetter letter = ConvertInHost(dir_, "Felt: " + PrivateScript(std::string("s = Space(120000000): ") + code));
    ExpectConverted(letter);
    EXPECT_TRUE(letter.words.find(printed) != std::string::npos ||
                letter.words.find("Felt: Scriptfeil: Skriptet ble stoppet etter ") != std::string::npos)
        << letter.words.substr(0, 300);
    EXPECT_LT(letter.run.peakMb, plain.run.peakMb + 256 + 160) << "a plain letter: " << plain.run.peakMb << " MB";
  }
}

// A JScript finalizer that calls "text" when the conversion's engine ends:
// by then the document the text object writes into is gone, and the call
// is a script error nobody reads, the letter converted whole without it.
// "text.Add" wrote into the freed buffer of the field's output (one longer
// than a string holds in itself) without a sign.
TEST_F(PagrinLibrary, AFinalizerReachesNoHostObjectAtTheEnginesEnd) {
  for (const std::string call : {"text.FontId(\"Courier New\");", "text.Add(\"etter\");"}) {
    SCOPED_TRACE(call);
    const HostedLetter letter = ConvertInHost(
        dir_, "Felt: " + PrivateScript("var keep = \\{\\}; Duktape.fin(keep, function () \\{ " + call +
                                           " \\}); text.Add(\"defdefdefdefdefdefdefdef\");",
                                       "JSCRIPT"));
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find("Felt: defdefdefdefdefdefdefdef Slutt"), std::string::npos) << letter.words;
    EXPECT_EQ(letter.words.find("etter"), std::string::npos) << letter.words;
  }
}

namespace {

// JScript a careless or hostile template author leaves for the host.
const std::string kThrows = "function () \\{ throw \"y\"; \\}";
const std::string kNeverEnds = "function () \\{ for (;;) \\{\\} \\}";

std::string ErrorWithLineGetter(const std::string& getter) {
  return "var e = new Error(\"x\"); Object.defineProperty(e, \"lineNumber\", \\{get: " + getter + "\\}); throw e;";
}

std::string ArrayWithGetter(const std::string& getter) {
  return "var a = [1]; Object.defineProperty(a, 0, \\{get: " + getter + "\\}); 0; ";
}

// A function whose every call gives a new object with the finalizer
// `finalizer`, none of whose own scopes it holds.
std::string FreshWithFinalizer(const std::string& finalizer) {
  return "(function () \\{ var fin = " + finalizer + "; return function () \\{ var o = \\{\\}; Duktape.fin(o, fin); "
         "return o; \\}; \\})()";
}

// A field whose value is such an object, which only the host holds then.
std::string ReleasedWithFinalizer(const std::string& finalizer) {
  return "var make = " + FreshWithFinalizer(finalizer) + "; make();";
}

struct HostedCase {
  std::string body;
  std::string expected;
  size_t stackKb = 0;
};

// Each letter converted by a host program of its own, all at once: most of
// them wait out a field's time budget.
void ExpectHostedCases(const std::filesystem::path& dir, const std::vector<HostedCase>& cases) {
  std::vector<std::future<HostedLetter>> letters;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::filesystem::path folder = dir / ("brev" + std::to_string(i));
    std::filesystem::create_directories(folder);
    letters.push_back(std::async(std::launch::async, [folder, c = cases[i]] {
      return ConvertInHost(folder, c.body, c.stackKb);
    }));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].body.substr(0, 160));
    const HostedLetter letter = letters[i].get();
    ExpectConverted(letter);
    EXPECT_NE(letter.words.find(cases[i].expected), std::string::npos) << letter.words.substr(0, 400);
  }
}

}  // namespace

// What the host reads of a script's values (its error's text and line, its
// value's elements, a host call's arguments) and what
// it lets go of (a finalizer) runs as the script's code: protected, on the
// field's clock and on the script thread. A throw there ended the caller
// ("script engine fatal error", SIGABRT); a getter, a toString or a
// finalizer that never ended held the conversion for ever (the host is
// killed at its deadline); a host call that failed inside a try left the
// clock unable to stop the loop after it; a finalizer that builds a pattern
// of 5000 nested groups ended a caller on a 256 KB or 1 MB thread (SIGSEGV),
// where the same pattern in a field is built.
TEST_F(PagrinLibrary, WhatTheHostRunsOfAScriptIsProtectedOnTheClockAndTheScriptThread) {
  const std::string stopped = "Scriptfeil: Skriptet ble stoppet etter ";
  const std::string deep = "new RegExp(new Array(5001).join(\"(\") + new Array(5001).join(\")\"))";
  const std::string releasesDeep = PrivateScript(ReleasedWithFinalizer("function () \\{ " + deep + "; \\}"), "JSCRIPT");
  const std::vector<HostedCase> cases = {
      {"F: " + PrivateScript(ErrorWithLineGetter(kThrows), "JSCRIPT"), "F: Scriptfeil: Error: x i linje 0"},
      {"F: " + PrivateScript(ArrayWithGetter(kThrows) + "a;", "JSCRIPT"), "F: Scriptfeil: y i linje 0"},
      {"F: " + PrivateScript(ArrayWithGetter(kThrows) + "try \\{ text.Add(a); \\} catch (e) \\{ text.Add(\"fanget \" + e); \\}",
                             "JSCRIPT"),
       "F: fanget y"},
      {"F: " + PrivateScript("new Proxy([1], \\{get: " + kThrows + "\\});", "JSCRIPT"), "F: Scriptfeil: y i linje 0"},
      {"F: " + PrivateScript("throw \\{ toString: " + kNeverEnds + " \\};", "JSCRIPT"), "F: " + stopped},
      {"F: " + PrivateScript(ErrorWithLineGetter(kNeverEnds), "JSCRIPT"), "F: " + stopped},
      {"F: " + PrivateScript(ArrayWithGetter(kNeverEnds) + "a;", "JSCRIPT"), "F: " + stopped},
      {"F: " + PrivateScript(ArrayWithGetter(kNeverEnds) + "text.Add(a);", "JSCRIPT"), "F: " + stopped},
      {"F: " + PrivateScript(ReleasedWithFinalizer(kNeverEnds), "JSCRIPT") + " V: " + PrivateScript("text.Add \"ok\""),
       "F: V: ok"},
      {"F: " + PrivateScript(ArrayWithGetter(FreshWithFinalizer(kNeverEnds)) + "text.Add(a);", "JSCRIPT"), "F: " + stopped},
      {"F: " + PrivateScript(ArrayWithGetter(kThrows) + "try \\{ text.Add(a); \\} catch (e) \\{\\} for (;;) \\{\\}",
                             "JSCRIPT"),
       "F: " + stopped},
      {"F: " + releasesDeep + " G: " + PrivateScript("text.Add(\"neste\");", "JSCRIPT") + " H: " +
           PrivateScript("text.Add(" + deep + ".source.length);", "JSCRIPT"),
       "F: G: neste H: 10000 Slutt", 256},
      {"F: " + releasesDeep + " G: " + PrivateScript("text.Add(\"neste\");", "JSCRIPT"), "F: G: neste", 1024},
  };
  ExpectHostedCases(dir_, cases);
}

// The document's budget bounds what its letter takes, whatever the host
// does for its scripts: the names of a script of 30.000 globals are listed
// once a name (made unique one by one after every field, quadratic: with
// 100.000 the letter took 44 s and its third field found the document's
// time spent).
TEST_F(PagrinLibrary, TheNamesOfAScriptOfManyGlobalsAreListedOnceAName) {
  const std::vector<HostedCase> cases = {
      {PrivateScript("for (var i = 0; i < 30000; i++) this[\"g\" + i] = i;", "JSCRIPT") + " F1: " +
           PrivateScript("text.Add(g29999);", "JSCRIPT") + " F2: " + PrivateScript("text.Add(\"ok\");", "JSCRIPT") +
           " F3: " + PrivateScript("text.Add(\"ok\");", "JSCRIPT"),
       "F1: 29999 F2: ok F3: ok Slutt"},
  };
  ExpectHostedCases(dir_, cases);
}
