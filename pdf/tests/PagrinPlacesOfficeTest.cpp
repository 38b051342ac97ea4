// Pagrin beside LibreOffice, place by place: small documents written the way
// LibreOffice writes them (pictures in shapes, tables, lists, date fields,
// paragraphs kept with the next) convert through libpagrin.so, loaded by
// name, with their pictures and words where LibreOffice's own PDF of the
// same RTF has them, within 2 points. Each test converts its table of
// documents with LibreOffice in one start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/pdf/LibraryFixture.h"
#include "testsupport/pdf/PdfTestTools.h"
#include "testsupport/sys/PlainNumber.h"

using namespace pagrin::testing;

namespace {

namespace fs = std::filesystem;

// How near our places must be to LibreOffice's, in points.
constexpr double kNear = 2;

// A PNG of 40 x 20 pixels and one of 48 x 96, which LibreOffice shows at
// 96 pixels an inch: 600 x 300 and 720 x 1440 twips.
struct TPng {
  const char* hex;
  int width, height;  // pixels
};
const TPng kSmallPng = {
    "89504e470d0a1a0a0000000d49484452000000280000001408020000007024e8ec0000002449444154789c6390ab383120"
    "8861d4e2518b472d1eb578d4e2518b472d1eb578e4580c00d28445fdf6f7d0410000000049454e44ae426082",
    40, 20};
const TPng kTallPng = {
    "89504e470d0a1a0a0000000d494844520000003000000060010000000073f7ccdd000000124944415478da630805038651"
    "6a941a8c14001555bf410584d7100000000049454e44ae426082",
    48, 96};

// The head of an A4 document as LibreOffice writes it: margins of 2 cm,
// default tabs of 1,25 cm; `words` go before the section's own.
std::string Head(const std::string& words = "") {
  return "{\\rtf1\\ansi\\deff3\\adeflang1025\n"
         "{\\fonttbl{\\f3\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}\n" +
         words +
         "\\deftab709\\paperh16838\\paperw11906\\margl1134\\margr1134\\margt1134\\margb1134"
         "\\sectd\\sbknone\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\\margtsxn1134\\margbsxn1134\n";
}

const char* const kPard = "\\pard\\plain \\s0\\f3\\fs24\\ql\\ltrpar";

// A paragraph as LibreOffice writes one: its own words, then its content.
std::string Para(const std::string& words, const std::string& content) {
  return kPard + words + "{\\loch " + content + "}\\par\n";
}

// A picture in a frame anchored to its paragraph, as LibreOffice writes it:
// a shape in a SHAPE field, placed from the paragraph's column by its box,
// here as large as its picture (LibreOffice draws a shape's picture in a
// table cell at the picture's own size, whatever its shape says).
std::string Shape(int left, int top, const TPng& png) {
  const int right = left + png.width * 15, bottom = top + png.height * 15;
  return "{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpleft" + std::to_string(left) + "\\shptop" +
         std::to_string(top) + "\\shpright" + std::to_string(right) + "\\shpbottom" + std::to_string(bottom) +
         "\\shpwr3\\shpbxignore\\shpbyignore\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn posrelh}{\\sv 3}}"
         "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip\\picw" +
         std::to_string(png.width) + "\\pich" + std::to_string(png.height) + "\n" + png.hex +
         "}}}{\\sp{\\sn fLine}{\\sv 0}}}}}}";
}

// A row of a table, LibreOffice's way: each cell holds its paragraphs'
// content and ends at its edge (twips from the column's left).
std::string Cells(const std::vector<std::vector<std::string>>& cells, const std::vector<int>& edges) {
  std::string rtf =
      "\\trowd\\trql\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0";
  for (int edge : edges) rtf += "\\cellx" + std::to_string(edge);
  for (const std::vector<std::string>& cell : cells)
    for (size_t i = 0; i < cell.size(); ++i)
      rtf += std::string(kPard) + "\\intbl{\\loch " + cell[i] + "}" + (i + 1 < cell.size() ? "\\par\n" : "\\cell");
  return rtf + "\\row\\pard\n";
}

// A row of a two-cell table across the page.
std::string Row(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  return Cells({left, right}, {4819, 9638});
}

struct TDocument {
  const char* name;
  std::string rtf;
};

class PagrinPlaces : public LibraryTest {
 protected:
  // Writes the documents and converts them with LibreOffice, in one start,
  // and with libpagrin.so as the program's print list does. Skips the test
  // when LibreOffice is not installed.
  // `locale`, when given, is the one LibreOffice runs in.
  void ConvertBoth(const std::vector<TDocument>& documents, const std::string& locale = "") {
    fs::create_directory(Path("office"));
    fs::create_directory(Path("ours"));
    std::string files;
    for (const TDocument& d : documents) {
      WriteFile(Rtf(d.name), d.rtf);
      files += " " + Quote(Rtf(d.name));
    }
    const std::string environment = locale.empty() ? "" : "LC_ALL=" + locale + " ";
    const int status = std::system((environment + Quote(fs::path(PENVIK_SCRIPTS_DIR) / "office-convert") + " pdf " +
                                    Quote(Path("office")) + files)
                                       .c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "LibreOffice is not installed";
    ASSERT_EQ(status, 0) << "office-convert failed";
    for (const TDocument& d : documents) {
      ASSERT_TRUE(fs::exists(Office(d.name))) << d.name;
      ASSERT_EQ(toFile_(Rtf(d.name).c_str(), Ours(d.name).c_str(), "[EmbedFonts]\rFonts=Interleaved"), PAGRIN_OK)
          << d.name;
    }
  }
  bool Converted() { return !IsSkipped() && !HasFatalFailure(); }
  // Converts the documents as ConvertBoth does; each one's words stand
  // where LibreOffice's do.
  void ExpectWordsOfEachAsInOffice(const std::vector<TDocument>& documents);

  fs::path Rtf(const std::string& name) const { return Path(name + ".rtf"); }
  fs::path Ours(const std::string& name) const { return Path("ours") / (name + ".pdf"); }
  fs::path Office(const std::string& name) const { return Path("office") / (name + ".pdf"); }
};

// The pictures of a PDF, page by page, from the top.
std::vector<TPlaced> Pictures(const fs::path& pdf) {
  std::vector<TPlaced> pictures;
  for (const TPlaced& item : PlacedItems(pdf))
    if (item.text.empty()) pictures.push_back(item);
  std::sort(pictures.begin(), pictures.end(), [](const TPlaced& a, const TPlaced& b) {
    return a.page != b.page ? a.page < b.page : a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  return pictures;
}

// Our pictures stand where LibreOffice's do, each as large.
void ExpectPicturesAsInOffice(const fs::path& ours, const fs::path& office) {
  const std::vector<TPlaced> mine = Pictures(ours), theirs = Pictures(office);
  ASSERT_FALSE(theirs.empty());
  ASSERT_EQ(mine.size(), theirs.size());
  for (size_t i = 0; i < mine.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i + 1) + " on page " + std::to_string(theirs[i].page));
    EXPECT_EQ(mine[i].page, theirs[i].page);
    EXPECT_NEAR(mine[i].left, theirs[i].left, kNear);
    EXPECT_NEAR(mine[i].top, theirs[i].top, kNear);
    EXPECT_NEAR(mine[i].width, theirs[i].width, kNear);
    EXPECT_NEAR(mine[i].height, theirs[i].height, kNear);
  }
}

// The first word of a PDF whose text is `text`, or the word after it;
// nothing when there is none.
const TWordBox* FindWord(const std::vector<TWordBox>& words, const std::string& text, int after = 0) {
  const auto it = std::find_if(words.begin(), words.end(), [&](const TWordBox& w) { return w.text == text; });
  return words.end() - it > after ? &*(it + after) : nullptr;
}

// Each word of our PDF stands where LibreOffice's same word does: the n-th
// of a text in ours, from the top of the first page, where the n-th of that
// text is in LibreOffice's, within 2 points.
void ExpectWordsAsInOffice(const fs::path& ours, const fs::path& office) {
  auto byText = [](const fs::path& pdf) {
    std::map<std::string, std::vector<TWordBox>> words;
    for (const TWordBox& w : WordBoxes(pdf)) words[w.text].push_back(w);
    for (auto& [text, boxes] : words)
      std::sort(boxes.begin(), boxes.end(), [](const TWordBox& a, const TWordBox& b) {
        return a.page != b.page ? a.page < b.page : std::abs(a.top - b.top) > 1 ? a.top < b.top : a.left < b.left;
      });
    return words;
  };
  const auto mine = byText(ours), theirs = byText(office);
  ASSERT_FALSE(theirs.empty());
  for (const auto& [text, boxes] : theirs) {
    SCOPED_TRACE("\"" + text + "\"");
    const auto it = mine.find(text);
    ASSERT_TRUE(it != mine.end());
    ASSERT_EQ(it->second.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      SCOPED_TRACE("occurrence " + std::to_string(i + 1) + " on page " + std::to_string(boxes[i].page));
      EXPECT_EQ(it->second[i].page, boxes[i].page);
      EXPECT_NEAR(it->second[i].left, boxes[i].left, kNear);
      EXPECT_NEAR(it->second[i].top, boxes[i].top, kNear);
    }
  }
  EXPECT_EQ(mine.size(), theirs.size());
}

void PagrinPlaces::ExpectWordsOfEachAsInOffice(const std::vector<TDocument>& documents) {
  ConvertBoth(documents);
  if (!Converted()) return;
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.name);
    ExpectWordsAsInOffice(Ours(d.name), Office(d.name));
  }
}

}  // namespace

// A letterhead's logo in a header shape (how LibreOffice writes one), and a
// picture in the footer, on every page; a plain \pict in the header always
// printed, these were dropped. A logo standing as a character in a header
// line, which LibreOffice writes as a shape above its line, stands at the
// page's top, and a footer's picture that would reach below the page at
// its foot, as LibreOffice keeps them on the page; before, the logo was
// drawn from 36 points above the page.
TEST_F(PagrinPlaces, PicturesInHeadersAndFootersStandWhereLibreOfficeHasThem) {
  const std::string header = "\\margtsxn1417\\headery1134\\margbsxn1417\\footery1134{\\header" +
                             Para("", Shape(9038, 0, kSmallPng) + "Firma AS") + "}";
  const std::string footer = "{\\footer" + Para("", "Bunn" + Shape(0, 0, kSmallPng)) + "}";
  const std::string lineLogo = "\\margtsxn1417\\headery709\\margbsxn1417\\footery200{\\header" +
                               Para("", Shape(0, -1440, kTallPng) + "}{ }{\\loch Firma AS") + "}{\\footer" +
                               Para("", "Bunn " + Shape(0, 0, kTallPng)) + "}";
  ConvertBoth({{"brevark", Head() + header + footer + Para("", "Side en") + Para("\\pagebb", "Side to") + "}"},
               {"tegnlogo", Head() + lineLogo + Para("", "Side en") + "}"}});
  if (!Converted()) return;
  for (const char* name : {"brevark", "tegnlogo"}) {
    SCOPED_TRACE(name);
    ExpectPicturesAsInOffice(Ours(name), Office(name));
  }
  EXPECT_EQ(Pictures(Ours("brevark")).size(), 4u);
}

// Page-number and page-count fields are as wide as the numbers they print,
// in a right-aligned header ("Side 1 av 2" ends at the margin) and along a
// footer's line; and the space after a header's or a footer's last
// paragraph belongs to it, as LibreOffice measures them: the footer stands
// that much higher, the body starts that much lower. Before, each field
// kept the room of two digits and that space was not counted.
TEST_F(PagrinPlaces, PageNumbersAndTheSpaceAfterHeadersAndFootersAreAsLibreOfficeHasThem) {
  const std::string page = "}{\\field{\\*\\fldinst  PAGE }{\\fldrslt 1}}{\\loch ";
  const std::string count = "}{\\field{\\*\\fldinst  NUMPAGES }{\\fldrslt 2}}{\\loch ";
  auto numbered = [&](int pages) {
    std::string rtf = Head() + "\\margtsxn1417\\headery709\\margbsxn1417\\footery709{\\header" +
                      std::string(kPard) + "\\qr{\\loch Side " + page + " av " + count + "}\\par}{\\footer" +
                      Para("", "Side " + page + " av " + count + " slutt") + "}";
    for (int i = 1; i <= pages; ++i) rtf += Para(i > 1 ? "\\pagebb" : "", "Tekst " + std::to_string(i));
    return rtf + "}";
  };
  const std::vector<TDocument> documents = {
      {"sidetall", numbered(2)},
      {"sidetall12", numbered(12)},
      {"etteravstand", Head() + "\\margtsxn567\\headery709\\margbsxn567\\footery709{\\header" +
                           Para("\\sa600", "Topptekst") + "}{\\footer" + Para("\\sa600", "Bunntekst") + "}" +
                           Para("", "Tekst") + "}"},
  };
  ExpectWordsOfEachAsInOffice(documents);
}

// A logo in the right-hand cell of a letterhead row, and a picture standing
// as a character in a cell (LibreOffice writes it as a shape above its
// line): each stands in its cell, not against the page's column, and the
// row is as tall as the picture in it.
TEST_F(PagrinPlaces, PicturesInTableCellsStandInTheirCells) {
  const std::vector<TDocument> documents = {
      {"logocelle", Head() + Para("", "Over") +
                        Row({"Firma AS", "Gate 1"}, {Shape(1500, 0, kTallPng) + "Logo"}) +
                        Para("", "Under") + "}"},
      {"tegncelle", Head() + Para("", "Over") +
                        Row({"Venstre"}, {"Tegn}{\\loch " + Shape(0, -1440, kTallPng) + "}{\\loch slutt"}) +
                        Para("", "Under") + "}"},
  };
  ConvertBoth(documents);
  if (!Converted()) return;
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.name);
    ExpectPicturesAsInOffice(Ours(d.name), Office(d.name));
    const std::vector<TPlaced> pictures = Pictures(Ours(d.name));
    const std::vector<TWordBox> words = WordBoxes(Ours(d.name));
    const TWordBox* under = FindWord(words, "Under");
    ASSERT_TRUE(under && !pictures.empty());
    EXPECT_GE(under->top, pictures[0].top + pictures[0].height - 1) << "the row holds its picture";
  }
}

// A picture anchored to a paragraph stands below the space after the
// paragraph before it, and above the paragraph's own space before, as
// LibreOffice measures it.
TEST_F(PagrinPlaces, PicturesStandWhereTheirParagraphsBegin) {
  const std::string picture = Shape(0, 0, kSmallPng);
  ConvertBoth({
      {"etteravstand", Head() + Para("\\sb0\\sa567", "Over") + Para("", picture + "Bilde") + "}"},
      {"foravstand", Head() + Para("", "Over") + Para("\\sb283\\sa0", picture + "Egen") + "}"},
  });
  if (!Converted()) return;
  for (const char* name : {"etteravstand", "foravstand"}) {
    SCOPED_TRACE(name);
    ExpectPicturesAsInOffice(Ours(name), Office(name));
  }
}

// LibreOffice writes every date field with its picture's dots escaped:
// "dd\.MM\.yyyy" shows 16.12.2026, in the body, the header and the footer,
// as wide as LibreOffice shows it.
TEST_F(PagrinPlaces, EscapedCharactersOfADatePictureAreLiteral) {
  const std::string date = "}{\\field{\\*\\fldinst  DATE \\\\@\"dd\\\\.MM\\\\.yyyy\" }{\\fldrslt 24.12.2023}}{\\loch ";
  const std::string before = TodayAs("dd.mm.yyyy");
  ConvertBoth({{"dato", Head() + "\\margtsxn1417\\headery1134\\margbsxn1417\\footery1134{\\header" +
                            Para("", "Topp " + date) + "}{\\footer" + Para("", "Bunn " + date) + "}" +
                            Para("", "Dato " + date) + "}"}});
  if (!Converted()) return;
  const std::string after = TodayAs("dd.mm.yyyy");
  const std::vector<TWordBox> mine = WordBoxes(Ours("dato")), theirs = WordBoxes(Office("dato"));
  for (const char* label : {"Topp", "Dato", "Bunn"}) {
    SCOPED_TRACE(label);
    const TWordBox* oursDate = FindWord(mine, label, 1);
    const TWordBox* officeDate = FindWord(theirs, label, 1);
    ASSERT_TRUE(oursDate && officeDate);
    EXPECT_TRUE(oursDate->text == before || oursDate->text == after) << oursDate->text;
    EXPECT_NEAR(oursDate->left, officeDate->left, kNear);
    EXPECT_NEAR(oursDate->right, officeDate->right, kNear);
    EXPECT_NEAR(oursDate->top, officeDate->top, kNear);
  }
}

// A numbered list as LibreOffice writes it: each label in \listtext, after
// a blank LibreOffice does not draw, then a tab to the hanging indent.
// Labels from 10. on end before the indent under \li720\fi-360, labels of
// a list indented 1 cm before it: every item's text starts at the indent.
// Labels stand where LibreOffice draws them, and items where it starts
// them, under hanging indents of 0,4 to 1,27 cm with labels of one to three
// digits: at the indent after a label that ends before it, at the next tab
// stop after a label that reaches it. Before, each label stood a blank to
// the right, and a label that reached the indent that way touched its text.
TEST_F(PagrinPlaces, ListItemsStartAtTheirIndent) {
  auto list = [](int indent, int hanging) {
    const std::string level = "\\fi-" + std::to_string(hanging) + "\\li" + std::to_string(indent);
    std::string rtf = Head("{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1"
                           "\\levelfollow0{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}" +
                           level +
                           "}\\listid1}}{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n");
    for (int i = 1; i <= 12; ++i)
      rtf += "\\pard\\plain \\s0\\f3\\fs24{\\listtext\\pard\\plain  " + std::to_string(i) + ".\\tab}\\ilvl0\\ls1 " +
             level + "\\ql\\ltrpar{\\loch Punkt " + std::to_string(i) + "}\\par\n";
    return rtf + "}";
  };
  // Lists of three items from each of `starts`, one after the other.
  auto lists = [](int hanging, const std::vector<int>& starts) {
    const std::string level = "\\fi-" + std::to_string(hanging) + "\\li" + std::to_string(hanging);
    std::string table = "{\\*\\listtable", overrides = "{\\listoverridetable", body;
    for (size_t k = 0; k < starts.size(); ++k) {
      const std::string id = std::to_string(k + 1);
      table += "{\\list\\listtemplateid" + id + "{\\listlevel\\levelnfc0\\leveljc0\\levelstartat" +
               std::to_string(starts[k]) + "\\levelfollow0{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}" + level +
               "}\\listid" + id + "}";
      overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
      for (int i = starts[k]; i < starts[k] + 3; ++i)
        body += "\\pard\\plain \\s0\\f3\\fs24{\\listtext\\pard\\plain  " + std::to_string(i) + ".\\tab}\\ilvl0\\ls" +
                id + " " + level + "\\ql\\ltrpar{\\loch oversikt " + std::to_string(i) + "}\\par\n";
    }
    return Head(table + "}" + overrides + "}\n") + body + "}";
  };
  const std::vector<TDocument> documents = {
      {"liste", list(720, 360)},
      {"liste1cm", list(567, 567)},
      {"liste04cm", lists(227, {1, 9, 99})},
      {"liste06cm", lists(340, {1, 9, 99})},
      {"liste10cm", lists(567, {1, 9, 99})},
      {"liste127cm", lists(720, {1, 9, 99})},
      // Labels as wide as their hanging indent: 1., 10. and 100.
      {"listefull1", lists(180, {1})},
      {"listefull2", lists(300, {8})},
      {"listefull3", lists(420, {98})},
  };
  ExpectWordsOfEachAsInOffice(documents);
  if (!Converted()) return;
  for (const char* name : {"liste", "liste1cm"}) {
    const std::vector<TWordBox> mine = WordBoxes(Ours(name)), theirs = WordBoxes(Office(name));
    for (int i = 1; i <= 12; ++i) {
      SCOPED_TRACE(std::string(name) + " item " + std::to_string(i));
      // The item's own number, after "Punkt": the text's place.
      const TWordBox* ours = FindWord(mine, std::to_string(i));
      const TWordBox* office = FindWord(theirs, std::to_string(i));
      ASSERT_TRUE(ours && office);
      EXPECT_NEAR(ours->left, office->left, kNear);
      EXPECT_NEAR(ours->top, office->top, kNear);
    }
  }
}

// The text after a label goes to the hanging indent even where a default
// tab stop lies between the label's end and the indent, as LibreOffice and
// Word set it: plain hanging paragraphs with labels "1." to "10.2.", their
// labels starting 0 to 1,5 cm in, under hanging indents of 0,4 to 1,27 cm,
// and an outline list's second level ("1.1.", "1.2."). A stop the paragraph
// sets itself before the indent still comes first. Before, the default stop
// won, and the text stood a few points after its label or touched it.
TEST_F(PagrinPlaces, TheTextAfterALabelGoesToTheHangingIndentBeforeADefaultStop) {
  // One document for each place of the labels, its lines exactly 13,8
  // points apart, so that each holds one page.
  auto sweep = [](int start) {
    std::string rtf = Head();
    for (int hanging : {227, 357, 567, 720})
      for (const char* label : {"1.", "12.", "123.", "1.1.", "10.2."})
        rtf += Para("\\sl-276\\slmult0\\fi-" + std::to_string(hanging) + "\\li" + std::to_string(start + hanging),
                    std::string(label) + "\\tab Underpunkt");
    return rtf + "}";
  };
  const std::string level2 = "\\fi-567\\li907";
  std::string outline = Head(
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0"
      "{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-340\\li340}{\\listlevel\\levelnfc0\\leveljc0"
      "\\levelstartat1\\levelfollow0{\\leveltext \\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}" +
      level2 + "}\\listid1}}{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n");
  outline += "\\pard\\plain \\s0\\f3\\fs24{\\listtext\\pard\\plain  1.\\tab}\\ilvl0\\ls1 \\fi-340\\li340\\ql\\ltrpar"
             "{\\loch Hovedpunkt}\\par\n";
  for (int i = 1; i <= 12; ++i)
    outline += "\\pard\\plain \\s0\\f3\\fs24{\\listtext\\pard\\plain  1." + std::to_string(i) +
               ".\\tab}\\ilvl1\\ls1 " + level2 + "\\ql\\ltrpar{\\loch Underpunkt " + std::to_string(i) + "}\\par\n";
  outline += Para("", "Slutt") + "}";
  const std::vector<TDocument> documents = {
      {"hengende0", sweep(0)},
      {"hengende05", sweep(284)},
      {"hengende10", sweep(567)},
      {"hengende15", sweep(850)},
      {"disposisjon", outline},
      // A stop of the paragraph's own before the indent.
      {"egenstopp", Head() + Para("\\fi-720\\li1134\\tx850", "1.\\tab Egen") +
                        Para("\\fi-720\\li1134", "1.\\tab Innrykk") + "}"},
  };
  ExpectWordsOfEachAsInOffice(documents);
}

// A table nested in a cell, as LibreOffice and Word write it: its cells
// (\\itap2, \\nestcell), then its row's definition in a group of its own;
// in the right-hand cell after a line of the cell's own, in the left-hand
// cell before one. Its words stand apart, where LibreOffice prints them.
// Before, each of its rows ran together into one word ("Konto 11000,00").
TEST_F(PagrinPlaces, ATableNestedInACellKeepsItsCellsApart) {
  const std::string pard = std::string(kPard) + "\\intbl";
  auto nested = [&](const std::vector<std::vector<std::string>>& rows, const std::vector<int>& edges) {
    std::string rtf;
    for (const std::vector<std::string>& row : rows) {
      for (const std::string& cell : row) rtf += pard + "\\itap2{\\loch " + cell + "}\\nestcell";
      rtf += "{\\*\\nesttableprops\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0"
             "\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0";
      for (int edge : edges) rtf += "\\cellx" + std::to_string(edge);
      rtf += "\\nestrow}{\\nonesttables\\par}\n";
    }
    return rtf;
  };
  const std::string outer =
      "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3"
      "\\trpaddr0\\cellx4819\\cellx9638";
  const std::vector<TDocument> documents = {
      {"kontoer", Head() + Para("", "Over") + outer + pard + "{\\loch Kontoer}\\cell" +
                      nested({{"Konto 1", "1000,00"}, {"Konto 2", "2500,50"}}, {2000, 4000}) + pard +
                      "{\\loch Sum 3500,50}\\cell\\row\\pard\n" + Para("", "Under") + "}"},
      {"venstre", Head() + outer +
                      nested({{"Renter", "3,25 %"}, {"Gebyr", "0,00"}, {"Saldo", "12000,00"}}, {1500, 4000}) +
                      pard + "{\\loch Totalt}\\cell" + pard + "{\\loch Merknad}\\cell\\row\\pard\n" +
                      Para("", "Under") + "}"},
  };
  ExpectWordsOfEachAsInOffice(documents);
}

// A table nested two deep, as Word and LibreOffice write it: the innermost
// table's cells (\\itap3) and its row's definition come first in the
// middle table's cell, whose own line follows (\\itap2); the middle table
// stands in the outer table's right-hand cell. Each level's words stand in
// their own cells, where LibreOffice prints them, none on another's line.
// Before, the innermost table went into the outer table's cell, its figure
// on the middle table's line.
TEST_F(PagrinPlaces, ATableNestedTwoDeepKeepsEachLevelInItsCell) {
  auto props = [](int level, const std::vector<int>& edges) {
    std::string rtf = std::string(kPard) + "\\intbl\\itap" + std::to_string(level) +
                      "{\\*\\nesttableprops\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3"
                      "\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0";
    for (int edge : edges) rtf += "\\cellx" + std::to_string(edge);
    return rtf + "\\nestrow}{\\nonesttables\\par}\n";
  };
  auto cell = [](int level, const std::string& text) {
    return std::string(kPard) + "\\intbl\\itap" + std::to_string(level) + "{\\loch " + text + "}\\nestcell";
  };
  auto para = [](int level, const std::string& text) {
    return std::string(kPard) + "\\intbl\\itap" + std::to_string(level) + "{\\loch " + text + "}\\par\n";
  };
  const std::string inner = cell(3, "Rente") + cell(3, "3,25") + props(3, {1200, 2400}) + cell(3, "Gebyr") +
                            cell(3, "35,00") + props(3, {1200, 2400});
  const std::string middle = para(2, "Sparekonto") + inner + cell(2, "Vilk\\u229\\'e5r") + cell(2, "12000,00") +
                             props(2, {2800, 4600}) + cell(2, "Fond") + cell(2, "8000,00") + props(2, {2800, 4600});
  const std::string outer =
      "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3"
      "\\trpaddr0\\cellx4819\\cellx9638";
  const std::string rtf = Head() + Para("", "Over") + outer + std::string(kPard) + "\\intbl{\\loch Kontoer}\\cell" +
                          middle + std::string(kPard) + "\\intbl{\\loch Sum}\\cell\\row\\pard\n" +
                          Para("", "Under") + "}";
  ExpectWordsOfEachAsInOffice({{"todypt", rtf}});
  if (!Converted()) return;
  const std::vector<TWordBox> words = WordBoxes(Ours("todypt"));
  auto at = [&](const std::string& text) {
    const TWordBox* w = FindWord(words, text);
    EXPECT_TRUE(w) << text;
    return w ? *w : TWordBox{};
  };
  // The innermost rows stand in the middle table's first cell, below its
  // name and above its own line; the middle table's figure beside them.
  const TWordBox account = at("Sparekonto"), rate = at("3,25"), fee = at("35,00"), terms = at("Vilk\xC3\xA5r"),
                 figure = at("12000,00"), fund = at("Fond");
  EXPECT_GT(rate.top, account.bottom - 1);
  EXPECT_GT(fee.top, rate.bottom - 1);
  EXPECT_GT(terms.top, fee.bottom - 1);
  EXPECT_GT(fund.top, terms.bottom - 1);
  EXPECT_LT(rate.right, figure.left);
  EXPECT_GT(std::abs(rate.top - figure.top), 1);
}

// How many pixels of a word's box are (nearly) black, the page drawn at
// 144 pixels an inch in grey.
int DarkPixels(const fs::path& pdf, const TWordBox& word, const fs::path& scratch) {
  const auto px = [](double points) { return std::to_string(static_cast<int>(points * 2)); };
  RunTool("pdftoppm -r 144 -gray -singlefile -f " + std::to_string(word.page) + " -l " + std::to_string(word.page) +
          " -x " + px(word.left) + " -y " + px(word.top) + " -W " + px(word.right - word.left) + " -H " +
          px(word.bottom - word.top) + " " + Quote(pdf) + " " + Quote(scratch));
  std::istringstream in(ReadFile(scratch.string() + ".pgm"));
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  in.get();
  int dark = 0;
  for (int i = 0; i < width * height; ++i) dark += in.get() < 64;
  return dark;
}

// A letterhead's name in the header paragraph that holds its logo can be
// read over the logo, as in LibreOffice's print, the logo standing where it
// has it; and a picture frame with a line of its own paints no fill under
// its picture, only the line. Before, the logo was drawn over the name, and
// the frame's white fill too.
TEST_F(PagrinPlaces, TextUnderALogoStaysVisible) {
  std::string framed = Shape(0, 0, kSmallPng);
  framed.replace(framed.find("{\\sp{\\sn fLine}{\\sv 0}}"), 22, "");
  const std::string header = "\\margtsxn1417\\headery709{\\header" + std::string(kPard) + "\\qr{\\loch " +
                             Shape(8000, 0, kSmallPng) + "Penvik Sparebank}\\par}";
  ConvertBoth({{"brevhode", Head() + header + Para("", "Tekst" + framed) + "}"}});
  if (!Converted()) return;
  ExpectPicturesAsInOffice(Ours("brevhode"), Office("brevhode"));
  const std::vector<TWordBox> mine = WordBoxes(Ours("brevhode")), theirs = WordBoxes(Office("brevhode"));
  const TWordBox* ours = FindWord(mine, "Penvik");
  const TWordBox* office = FindWord(theirs, "Penvik");
  ASSERT_TRUE(ours && office);
  const int dark = DarkPixels(Office("brevhode"), *office, Path("theirs"));
  EXPECT_GT(dark, 20);
  EXPECT_GT(DarkPixels(Ours("brevhode"), *ours, Path("mine")), dark / 2);
  // The page's drawing, uncompressed: rectangles are only stroked.
  const std::string drawing = RunTool("qpdf --qdf --object-streams=disable " + Quote(Ours("brevhode")) + " -");
  EXPECT_NE(drawing.find(" re S"), std::string::npos);
  EXPECT_EQ(drawing.find(" re B"), std::string::npos);
}

// The objects (first numbers) of a PDF's drawn images, one for each
// drawing.
std::vector<std::string> ImageObjects(const fs::path& pdf) {
  std::vector<std::string> objects;
  for (const std::vector<std::string>& fields : DrawnImages(pdf)) objects.push_back(fields[10]);
  return objects;
}

// A letter of twelve photos, three pictures each four times at different
// sizes: as many drawings and image objects as LibreOffice writes, one
// object for each picture, each drawing where LibreOffice has it. Before,
// every drawing was an image object of its own.
TEST_F(PagrinPlaces, PhotosAreOneImageObjectEachAsInLibreOffice) {
  const std::string dir = std::string(PENVIK_TEST_DATA) + "/photos/";
  const char* const names[] = {"foto1.png", "foto2.png", "palett.png"};
  std::string rtf = Head();
  for (int i = 0; i < 12; ++i) {
    const std::string hex = HexOfBytes(ReadFile(dir + names[i % 3]));
    const std::string size = "\\picwgoal" + std::to_string(1440 + 300 * (i % 4)) + "\\pichgoal" +
                             std::to_string(720 + 150 * (i % 4));
    rtf += Para("", "Bilde " + std::to_string(i + 1) + "}{\\pict\\pngblip" + size + "\n" + hex + "}{\\loch ");
  }
  ConvertBoth({{"bilder", rtf + "}"}});
  if (!Converted()) return;
  ExpectPicturesAsInOffice(Ours("bilder"), Office("bilder"));
  const std::vector<std::string> mine = ImageObjects(Ours("bilder")), theirs = ImageObjects(Office("bilder"));
  EXPECT_EQ(mine.size(), theirs.size());
  EXPECT_EQ(std::set<std::string>(mine.begin(), mine.end()).size(),
            std::set<std::string>(theirs.begin(), theirs.end()).size());
  EXPECT_EQ(std::set<std::string>(mine.begin(), mine.end()).size(), 3u);
}

// Two-line paragraphs all kept with the next, more than a page of them:
// the keep is given up where the chain fills a page, and the chain flows
// on over the next pages as LibreOffice's does, with as many pages and no
// page holding a single line. Before, every other page held one line.
TEST_F(PagrinPlaces, AKeptChainLongerThanAPageFlowsOn) {
  auto chain = [](int count) {
    std::string rtf = Head();
    for (int i = 1; i <= count; ++i)
      rtf += Para("\\keepn", "Avsnitt " + std::to_string(i) +
                                 " har en lang tekst som fyller mer enn en linje p\\u229\\'e5 siden, slik at hvert "
                                 "avsnitt blir to linjer h\\u248\\'f8yt i begge programmene her.");
    return rtf + "}";
  };
  ConvertBoth({{"kjede60", chain(60)}, {"kjede90", chain(90)}});
  if (!Converted()) return;
  for (const char* name : {"kjede60", "kjede90"}) {
    SCOPED_TRACE(name);
    const int pages = std::atoi(Field(RunTool("pdfinfo " + Quote(Ours(name))), "Pages:").c_str());
    EXPECT_EQ(pages, std::atoi(Field(RunTool("pdfinfo " + Quote(Office(name))), "Pages:").c_str()));
    std::vector<std::set<double>> lines(static_cast<size_t>(pages) + 1);
    for (const TWordBox& word : WordBoxes(Ours(name))) lines.at(static_cast<size_t>(word.page)).insert(word.top);
    for (int page = 1; page <= pages; ++page) EXPECT_GT(lines[static_cast<size_t>(page)].size(), 1u) << "page " << page;
  }
}

// A heading kept with the paragraph after it, with space after the heading:
// where what follows does not fit below it at a page's foot, the heading
// goes with it to the next page, as LibreOffice moves it; before a
// paragraph, before a table and before a paragraph with widow control.
// Before, the space after the heading stood between them and the heading
// stayed alone at the page's foot.
TEST_F(PagrinPlaces, AHeadingKeptWithTheNextGoesWithItPastItsSpaceAfter) {
  // 51 lines of exactly 13,8 points: the heading fits below them, its space
  // after and the line after that do not.
  auto foot = [](const std::string& next) {
    std::string rtf = Head();
    for (int i = 1; i <= 51; ++i) rtf += Para("\\sl-276\\slmult0", "Linje " + std::to_string(i));
    return rtf + Para("\\keepn\\sa113", "Overskrift om sparing") + next + "}";
  };
  const std::vector<TDocument> documents = {
      {"overskrift", foot(Para("", "Avsnittet etter overskriften."))},
      {"overskrifttabell", foot(Row({"Tabellen etter"}, {"overskriften"}))},
      {"overskriftenkelt",
       foot(Para("\\widctlpar", "Avsnittet etter overskriften har enkeltlinjekontroll og er s\\u229\\'e5 langt at "
                                "det fyller tre linjer p\\u229\\'e5 siden, slik at bare den f\\u248\\'f8rste linjen kunne "
                                "ha st\\u229\\'e5tt nederst p\\u229\\'e5 siden under overskriften."))},
  };
  ExpectWordsOfEachAsInOffice(documents);
}

// Text in a table cell stands where LibreOffice puts it, never under the
// cell's picture: below a logo at the cell's top ("Logo her"), below a logo
// LibreOffice writes as a shape above its line (an address cell's logo
// standing as a character), below pictures beside amounts, beside a picture
// in the text's own line; the row as tall as both. Before, the text was
// drawn under the pictures, and a picture in a line of text stood above it.
TEST_F(PagrinPlaces, TextInACellStandsBelowOrBesideItsPictures) {
  const std::string inLine = "{\\*\\shppict{\\pict\\pngblip\\picw40\\pich20\\picwgoal600\\pichgoal300\n" +
                             std::string(kSmallPng.hex) + "}}";
  // Nine amounts, each with a picture above it. (LibreOffice adds a line
  // below a cell whose last paragraph holds a picture: here none does.)
  std::vector<std::string> years, amounts;
  for (int i = 0; i < 9; ++i) {
    years.push_back("\\u197\\'c5r " + std::to_string(2027 + i));
    amounts.push_back(Shape(0, 0, kSmallPng) + std::to_string(1800 + 100 * i) + ",00");
  }
  years.push_back("Sum");
  amounts.push_back("19800,00");
  const std::vector<TDocument> documents = {
      {"logotopp", Head() + Para("", "Over") +
                       Row({Shape(0, 0, kTallPng) + "Logo her", "www.penvik.no"},
                           {"Penvik Sparebank", "Storgata 1", "0155 Oslo"}) +
                       Para("", "Under") + "}"},
      {"adresselogo", Head() + Para("", "Over") +
                          Row({Shape(0, -300, kSmallPng) + "}{ }{\\loch Penvik Sparebank", "Storgata 1"},
                              {"Kari Nordmann"}) +
                          Para("", "Under") + "}"},
      {"belop", Head() + Para("", "Innskudd") + Cells({years, amounts, {"kr"}}, {3000, 6000, 9638}) +
                    Para("", "Under") + "}"},
      {"linjebilde", Head() + Para("", "Over") + Row({inLine + " Penvik Sparebank", "Storgata 1"}, {"Kari"}) +
                         Para("", "Under") + "}"},
  };
  ExpectWordsOfEachAsInOffice(documents);
  if (!Converted()) return;
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.name);
    ExpectPicturesAsInOffice(Ours(d.name), Office(d.name));
    for (const TPlaced& picture : Pictures(Ours(d.name)))
      for (const TWordBox& word : WordBoxes(Ours(d.name)))
        EXPECT_FALSE(word.page == picture.page && word.left < picture.left + picture.width - 1 &&
                     word.right > picture.left + 1 && word.top < picture.top + picture.height - 1 &&
                     word.bottom > picture.top + 1)
            << word.text << " under a picture";
  }
}

// Text beside a box with square wrapping flows beside it down the box, as
// LibreOffice flows it, also where a line just fills the band beside the
// box; before, such a line counted as one that did not fit, and it and
// every line after it went below the box. Beside a box that lets no text
// stand beside it (a band of no width), not even an empty paragraph does.
TEST_F(PagrinPlaces, TextBesideABoxFlowsBesideIt) {
  auto box = [](int left, int width, int wrap) {
    return "{\\field{\\*\\fldinst SHAPE }{\\fldrslt{\\shp{\\*\\shpinst\\shpleft" + std::to_string(left) +
           "\\shptop0\\shpright" + std::to_string(left + width) + "\\shpbottom1700\\shpwr" + std::to_string(wrap) +
           "\\shpbxignore\\shpbyignore\\shpz0{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn posrelh}{\\sv 3}}"
           "{\\sp{\\sn dxWrapDistLeft}{\\sv 0}}{\\sp{\\sn dxWrapDistRight}{\\sv 0}}{\\sp{\\sn dyWrapDistTop}{\\sv 0}}"
           "{\\sp{\\sn dyWrapDistBottom}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}"
           "{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\shptxt \\pard\\plain \\f3\\fs24 "
           "Penvik Sparebank\\par\\pard\\plain \\f3\\fs24 Storgata 1\\par\\pard\\plain \\f3\\fs24 0155 Oslo\\par"
           "\\pard\\plain \\f3\\fs24 Telefon 22 00 00 00\\par}}}}}";
  };
  const std::string text =
      "Her er beregningen av sparingen din. Du starter med kr 10.000,00 og sparer kr 1.000,00 i m\\u229\\'e5neden. "
      "Renten er 3,25 prosent per \\u229\\'e5r, og rentene legges til kontoen ved \\u229\\'e5rets slutt. Etter ti "
      "\\u229\\'e5r har du spart kr 130.000,00 og f\\u229\\'e5tt renter p\\u229\\'e5 kr 23.456,78. Ta gjerne kontakt "
      "med oss hvis du har sp\\u248\\'f8rsm\\u229\\'e5l om beregningen eller \\u248\\'f8nsker \\u229\\'e5 endre "
      "sparebel\\u248\\'f8pet.";
  // Boxes where a line beside them fills the band to the twip.
  auto letter = [&](int left) {
    return Head() + Para("", "Hei Ola Nordmann,") + Para("", box(left, 3000, 2) + text) +
           Para("", "Med vennlig hilsen") + "}";
  };
  const std::vector<TDocument> documents = {
      {"kontaktboks", letter(6600)},
      {"kontaktboks2", letter(6625)},
      {"ingenvedsiden", Head() + Para("", box(3000, 3000, 1)) + Para("", "") + Para("", "") +
                            Para("", "Neste avsnitt") + "}"},
  };
  ExpectWordsOfEachAsInOffice(documents);
}

// The terms of each account as a list in its row's right-hand cell, the
// way LibreOffice writes it (the label group after \intbl, with a \pard of
// its own), the way Word writes it (the label group before the paragraph's
// \pard) and the way AbiWord writes it (the label group before a group of
// the paragraph's own, in a table by \itap1 alone or with \intbl): bullets
// and numbers, every item in its row's cell where LibreOffice prints it.
// Before, LibreOffice's and AbiWord's items stood as body paragraphs above
// their rows, and the next account's terms under the first account's name.
TEST_F(PagrinPlaces, ListsInTableCellsStayInTheirCells) {
  const std::string lists =
      "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23\\leveljc0\\levelstartat1\\levelfollow0"
      "{\\leveltext \\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid1}"
      "{\\list\\listtemplateid2{\\listlevel\\levelnfc0\\leveljc0\\levelstartat1\\levelfollow0"
      "{\\leveltext \\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid2}}"
      "{\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
      "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\n";
  const std::vector<std::string> accounts = {"Sparekonto", "H\\u248\\'f8yrentekonto"};
  const std::vector<std::vector<std::string>> terms = {{"Rente 3,10 %", "Gebyr kr 0,00"},
                                                       {"Rente 4,25 %", "Gebyr kr 35,00 per uttak"}};
  // The label of item `i` (from 0) of the list of row `row`: a bullet in
  // the first row, numbers in the second.
  auto label = [](size_t row, size_t i) {
    return row == 0 ? std::string("\\u8226\\'95") : std::to_string(i + 1) + ".";
  };
  // AbiWord writes a bullet as \bullet.
  auto abiLabel = [&](size_t row, size_t i) { return row == 0 ? std::string("\\bullet") : label(row, i); };
  const std::string row =
      "\\trowd\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3"
      "\\trpaddr0\\cellx3000\\cellx9638\n";
  // Writes the table with `item`, which gives the RTF of item i of row r,
  // ended with `end`.
  auto table = [&](const std::function<std::string(size_t, size_t, const std::string&)>& item) {
    std::string rtf = Head(lists) + Para("", "Vilk\\u229\\'e5r");
    for (size_t r = 0; r < accounts.size(); ++r) {
      rtf += row + kPard + "\\intbl{\\loch " + accounts[r] + "}\\cell\n";
      for (size_t i = 0; i < terms[r].size(); ++i)
        rtf += item(r, i, i + 1 < terms[r].size() ? "\\par\n" : "\\cell") ;
      rtf += "\\row\\pard\n";
    }
    return rtf + Para("", "Under") + "}";
  };
  const std::string level = "\\li720\\ri0\\lin720\\rin0\\fi-360";
  const std::vector<TDocument> documents = {
      {"libreoffice", table([&](size_t r, size_t i, const std::string& end) {
         return std::string(kPard) + "\\intbl{\\listtext\\pard\\plain  " + label(r, i) + "\\tab}\\ilvl0\\ls" +
                std::to_string(r + 1) + " " + level + "\\ql\\ltrpar{\\loch " + terms[r][i] + "}" + end;
       })},
      {"word", table([&](size_t r, size_t i, const std::string& end) {
         return "{\\listtext\\pard\\plain\\f3\\fs24 " + label(r, i) + "\\tab}\\pard\\plain \\ltrpar\\ql " + level +
                "\\intbl\\ls" + std::to_string(r + 1) + "\\ilvl0\\f3\\fs24 {" + terms[r][i] + "}" + end;
       })},
      {"abiword", table([&](size_t r, size_t i, const std::string& end) {
         return "{\\listtext\\pard" + level + " " + abiLabel(r, i) + "\\tab}\\pard\\plain{\\ql" + level + "\\ls" +
                std::to_string(r + 1) + "\\ilvl0\\itap1\\f3\\fs24 " + terms[r][i] + end + "}";
       })},
      {"abiword2", table([&](size_t r, size_t i, const std::string& end) {
         return "{\\listtext\\pard" + level + " " + abiLabel(r, i) + "\\tab}\\pard\\plain{\\ql" + level + "\\ls" +
                std::to_string(r + 1) + "\\ilvl0\\intbl\\itap1\\f3\\fs24 " + terms[r][i] + end + "}";
       })},
  };
  ExpectWordsOfEachAsInOffice(documents);
  if (!Converted()) return;
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.name);
    // Each item stands in the right-hand cell, at or below its account's
    // name and above the next account's.
    const std::vector<TWordBox> words = WordBoxes(Ours(d.name));
    const TWordBox* first = FindWord(words, "Sparekonto");
    const TWordBox* second = FindWord(words, "Høyrentekonto");
    ASSERT_TRUE(first && second);
    const std::vector<std::vector<std::string>> amounts = {{"3,10", "0,00"}, {"4,25", "35,00"}};
    for (size_t r = 0; r < amounts.size(); ++r)
      for (const std::string& text : amounts[r]) {
        SCOPED_TRACE(text);
        const TWordBox* amount = FindWord(words, text);
        ASSERT_TRUE(amount);
        EXPECT_GT(amount->left, first->left + 150);
        EXPECT_GE(amount->top, (r == 0 ? first : second)->top - 1);
        if (r == 0) {
          EXPECT_LT(amount->top, second->top - 1);
        }
      }
  }
}

// Two letters' tables of accounts as AbiWord 3.0.5 writes them (the
// committed RTF of the AbiWord documents beside it, pdf/tests/data/abiword):
// each list item inside its label group, \pard first, its \par and the
// row's last \cell too, without \intbl; the lists in the right-hand cells,
// and in the left-hand ones, where an item comes straight after \trowd.
// Every item stands in its row's cell where AbiWord's own PDF of the
// document has it (from the body's left edge, within 2 points), at or
// below its account's name and above the next row. Before, every item
// stood as a body paragraph above its row.
TEST_F(PagrinPlaces, AbiWordsListsInTableCellsStayInTheirCells) {
  if (std::system("command -v abiword >/dev/null 2>&1") != 0) GTEST_SKIP() << "AbiWord is not installed";
  const fs::path data = fs::path(PENVIK_TEST_DATA) / "abiword";
  fs::create_directory(Path("abiword"));
  fs::create_directory(Path("ours"));
  const std::vector<std::vector<std::string>> items = {{"Rente", "2,10", "Gebyr", "0,00"},
                                                       {"Rente", "4,25", "Gebyr", "35,00", "per", "uttak"}};
  // The n-th word (from 0) of a text, from the top.
  auto NthWord = [](const std::vector<TWordBox>& words, const std::string& text, int n) -> const TWordBox* {
    std::vector<const TWordBox*> found;
    for (const TWordBox& w : words)
      if (w.text == text) found.push_back(&w);
    std::stable_sort(found.begin(), found.end(), [](const TWordBox* a, const TWordBox* b) { return a->top < b->top; });
    return n < static_cast<int>(found.size()) ? found[static_cast<size_t>(n)] : nullptr;
  };
  for (const char* name : {"kontolister", "kontolister-venstre"}) {
    SCOPED_TRACE(name);
    const fs::path abiword = Path("abiword") / (std::string(name) + ".pdf");
    // AbiWord keeps its settings in the home folder: a private one.
    const std::string command = "env -u LD_PRELOAD -u ASAN_OPTIONS -u UBSAN_OPTIONS HOME=" + Quote(Path("abiword")) +
                                " timeout 300 abiword --to=pdf -o " + Quote(abiword) + " " +
                                Quote(data / (std::string(name) + ".abw")) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "abiword failed";
    ASSERT_EQ(toFile_((data / (std::string(name) + ".rtf")).c_str(), Ours(name).c_str(), ""), PAGRIN_OK);
    const std::vector<TWordBox> mine = WordBoxes(Ours(name)), theirs = WordBoxes(abiword);
    const TWordBox* body[] = {FindWord(mine, "Vilkår"), FindWord(theirs, "Vilkår")};
    const TWordBox* accounts[] = {FindWord(mine, "Sparekonto"), FindWord(mine, "Høyrentekonto")};
    const TWordBox* under = FindWord(mine, "Under");
    ASSERT_TRUE(body[0] && body[1] && accounts[0] && accounts[1] && under);
    for (size_t r = 0; r < items.size(); ++r)
      for (const std::string& text : items[r]) {
        // Rente and Gebyr stand in both rows: the second of each in the second.
        const int nth = text == "Rente" || text == "Gebyr" ? static_cast<int>(r) : 0;
        SCOPED_TRACE(text + " in row " + std::to_string(r + 1));
        const TWordBox* ours = NthWord(mine, text, nth);
        const TWordBox* office = NthWord(theirs, text, nth);
        ASSERT_TRUE(ours && office);
        EXPECT_NEAR(ours->left - body[0]->left, office->left - body[1]->left, kNear);
        EXPECT_GE(ours->top, accounts[r]->top - 1);
        EXPECT_LT(ours->top, (r == 0 ? accounts[1] : under)->top - 1);
      }
  }
}

// A price list as LibreOffice writes it (pdf/tests/data/libreoffice/
// prisliste.rtf, from prisliste.fodt): each price at a decimal stop
// (decimal ","), its date at a right stop after it. Every price stands
// with its comma at the stop (a price without one ends there, one followed
// by "kr" keeps its comma there) and every date where LibreOffice's PDF has
// them, within 2 points; the last line's dotted and underlined leaders fill
// the room before their stops as LibreOffice's do. LibreOffice aligns at
// its desktop's decimal sign, so it prints in an office's Norwegian
// desktop here. Before, a decimal stop stood as a left stop:
// "95099,2014.08.2027".
TEST_F(PagrinPlaces, AmountsAtADecimalStopStandAtTheirCommaAsInLibreOffice) {
  if (RunTool("locale -a").find("nb_NO.utf8") == std::string::npos) GTEST_SKIP() << "no nb_NO.UTF-8 locale";
  const TDocument document = {"prisliste",
                              ReadFile(fs::path(PENVIK_TEST_DATA) / "libreoffice" / "prisliste.rtf")};
  ConvertBoth({document}, "nb_NO.UTF-8");
  if (!Converted()) return;
  // The words of every line but the one with leaders, which LibreOffice
  // draws as one word with its leaders.
  auto withoutLeaders = [](const fs::path& pdf) {
    std::vector<TWordBox> words = WordBoxes(pdf);
    const auto sum = std::find_if(words.begin(), words.end(),
                                  [](const TWordBox& w) { return w.text.rfind("Sum", 0) == 0; });
    if (sum == words.end()) return words;
    const double top = sum->top;
    std::erase_if(words, [&](const TWordBox& w) { return std::abs(w.top - top) < 1; });
    return words;
  };
  const std::vector<TWordBox> mine = withoutLeaders(Ours("prisliste"));
  const std::vector<TWordBox> theirs = withoutLeaders(Office("prisliste"));
  ASSERT_EQ(mine.size(), theirs.size());
  for (const TWordBox& office : theirs) {
    SCOPED_TRACE(office.text);
    const TWordBox* ours = FindWord(mine, office.text);
    ASSERT_TRUE(ours);
    EXPECT_NEAR(ours->left, office.left, kNear);
    EXPECT_NEAR(ours->right, office.right, kNear);
  }
  // The leaders' line reads as LibreOffice's: the label, dots up to the
  // sum, a line up to the date, which ends where LibreOffice's does.
  auto leaderLine = [](const fs::path& pdf) {
    std::string line;
    for (const TWordBox& w : WordBoxes(pdf))
      if (w.text.find("Sum") == 0 || !line.empty()) line += w.text;
    return line;
  };
  const std::regex leaders("Sum\\.{40,}1341342,59_{15,}20\\.08\\.2027");
  EXPECT_TRUE(std::regex_match(leaderLine(Office("prisliste")), leaders)) << leaderLine(Office("prisliste"));
  EXPECT_TRUE(std::regex_match(leaderLine(Ours("prisliste")), leaders)) << leaderLine(Ours("prisliste"));
  auto dateEnd = [](const fs::path& pdf) {
    const std::vector<TWordBox> words = WordBoxes(pdf);
    const auto date = std::find_if(words.begin(), words.end(), [](const TWordBox& w) {
      return w.text.size() >= 10 && w.text.compare(w.text.size() - 10, 10, "20.08.2027") == 0;
    });
    return date == words.end() ? -100.0 : date->right;
  };
  EXPECT_NEAR(dateEnd(Ours("prisliste")), dateEnd(Office("prisliste")), kNear);
}

// An account statement as LibreOffice writes it (pdf/tests/data/
// libreoffice/kontoutskrift.rtf, from kontoutskrift.fodt): 60 rows whose
// cells have padding above and below their text (\clpadl, \clpadb) and
// paragraphs with space after them. Every row is as high as in
// LibreOffice's PDF, within 2 points, its text as far below its top, and
// every row on the page LibreOffice puts it on. Before, rows were as high
// as their text: the statement printed on 2 pages where LibreOffice sets 3.
TEST_F(PagrinPlaces, TableRowsAreAsHighAsTheirCellsPaddingAndSpacingMakeThem) {
  const TDocument document = {"kontoutskrift",
                              ReadFile(fs::path(PENVIK_TEST_DATA) / "libreoffice" / "kontoutskrift.rtf")};
  ConvertBoth({document});
  if (!Converted()) return;
  // The date of each row, from the top of the first page.
  auto dates = [](const fs::path& pdf) {
    std::vector<TWordBox> found;
    for (const TWordBox& w : WordBoxes(pdf))
      if (std::regex_match(w.text, std::regex("\\d\\d\\.01\\.2027"))) found.push_back(w);
    return found;
  };
  const std::vector<TWordBox> mine = dates(Ours("kontoutskrift")), theirs = dates(Office("kontoutskrift"));
  ASSERT_EQ(theirs.size(), 60u);
  ASSERT_EQ(mine.size(), theirs.size());
  EXPECT_EQ(Field(RunTool("pdfinfo " + Quote(Ours("kontoutskrift"))), "Pages:"),
            Field(RunTool("pdfinfo " + Quote(Office("kontoutskrift"))), "Pages:"));
  const std::vector<TWordBox> ourWords = WordBoxes(Ours("kontoutskrift"));
  const std::vector<TWordBox> officeWords = WordBoxes(Office("kontoutskrift"));
  const TWordBox* heading[] = {FindWord(ourWords, "Kontoutskrift"), FindWord(officeWords, "Kontoutskrift")};
  ASSERT_TRUE(heading[0] && heading[1]);
  EXPECT_NEAR(mine[0].top - heading[0]->top, theirs[0].top - heading[1]->top, kNear) << "the first row's text";
  for (size_t i = 0; i < theirs.size(); ++i) {
    SCOPED_TRACE("row " + std::to_string(i + 1));
    EXPECT_EQ(mine[i].page, theirs[i].page);
    if (i + 1 < theirs.size() && theirs[i + 1].page == theirs[i].page && mine[i + 1].page == mine[i].page) {
      EXPECT_NEAR(mine[i + 1].top - mine[i].top, theirs[i + 1].top - theirs[i].top, kNear);
    }
  }
}

// A bullet list as Word writes it: its font table's Symbol entry
// (\fcharset2) and each label as \'b7 in that font, in its \listtext
// group. Poppler (the library behind the usual Linux viewers) draws every
// bullet, reads it as "•", and finds it where LibreOffice's PDF has it,
// within 2 points. Before, Symbol was written as a text font with
// WinAnsiEncoding, and poppler drew nothing for the labels.
TEST_F(PagrinPlaces, WordsSymbolBulletsShowInPoppler) {
  const std::string item =
      "{\\listtext\\pard\\plain\\ltrpar \\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 "
      "\\f3\\fs24\\lang1044\\langfe1033\\langnp1044\\insrsid2755613 \\loch\\af3\\dbch\\af0\\hich\\f3 \\'b7\\tab}"
      "\\pard\\plain \\ltrpar\\ql \\fi-360\\li720\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto"
      "\\ls1\\adjustright\\rin0\\lin720\\itap0\\pararsid2755613\\contextualspace \\rtlch\\fcs1 \\af0\\afs24"
      "\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044\\langfenp1033 "
      "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid2755613 ";
  const std::string rtf =
      "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\deflang1044\\deflangfe1033"
      "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
      "{\\f3\\fbidi \\froman\\fcharset2\\fprq2{\\*\\panose 05050102010706020507}Symbol;}}\n"
      "{\\*\\listtable{\\list\\listtemplateid-1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
      "\\levelfollow0\\levelstartat1\\levelspace0\\levelindent0{\\leveltext\\leveltemplateid67698689\\'01\\u-3913 ?;}"
      "{\\levelnumbers;}\\f3\\fbias0 \\fi-360\\li720\\lin720 }{\\listname ;}\\listid1}}\n"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
      "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\\gutter0\\ltrsect\n"
      "\\widowctrl\\ftnbj\\aenddoc\\sectd \\ltrsect\\linex0\\headery708\\footery708\\colsx708\\endnhere"
      "\\sectlinegrid360\\sectdefaultcl\\sftnbj \\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa160\\widctlpar\\wrapdefault"
      "\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 "
      "\\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044\\langfenp1033 {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 "
      "\\insrsid2755613 Vilk\\'e5r for kontoen:\n\\par }" +
      item + "Rente 2,10 %\n\\par }" + item + "Gebyr kr 0,00\n\\par }}";
  ConvertBoth({{"punkter", rtf}});
  if (!Converted()) return;
  const std::vector<TWordBox> mine = WordBoxes(Ours("punkter")), theirs = WordBoxes(Office("punkter"));
  for (const char* text : {"Rente", "Gebyr"}) {
    SCOPED_TRACE(text);
    const TWordBox* ours = FindWord(mine, text);
    const TWordBox* office = FindWord(theirs, text);
    ASSERT_TRUE(ours && office);
    // The label: the nearest word before the item's text on its line.
    auto label = [](const std::vector<TWordBox>& words, const TWordBox& entry) -> const TWordBox* {
      const TWordBox* found = nullptr;
      for (const TWordBox& w : words)
        if (w.page == entry.page && w.right <= entry.left + 0.5 &&
            std::abs((w.top + w.bottom) - (entry.top + entry.bottom)) < 8 && (!found || w.left > found->left))
          found = &w;
      return found;
    };
    const TWordBox* bullet = label(mine, *ours);
    const TWordBox* officeBullet = label(theirs, *office);
    ASSERT_TRUE(bullet && officeBullet);
    EXPECT_EQ(bullet->text, "•");
    EXPECT_NEAR(bullet->left, officeBullet->left, kNear);
    // Poppler draws it: dark pixels in its box, at 4 pixels a point.
    const std::string crop = " -r 288 -gray -x " + std::to_string(static_cast<int>(bullet->left * 4)) + " -y " +
                             std::to_string(static_cast<int>(bullet->top * 4)) + " -W " +
                             std::to_string(static_cast<int>((bullet->right - bullet->left) * 4) + 1) + " -H " +
                             std::to_string(static_cast<int>((bullet->bottom - bullet->top) * 4) + 1);
    RunTool("pdftoppm" + crop + " -singlefile " + Quote(Ours("punkter")) + " " + Quote(Path("punkt")));
    const std::string pgm = ReadFile(Path("punkt.pgm"));
    size_t header = 0;
    for (int newlines = 0; header < pgm.size() && newlines < 3; ++header)
      if (pgm[header] == '\n') ++newlines;
    ASSERT_LT(header, pgm.size());
    const auto dark = std::count_if(pgm.begin() + static_cast<std::ptrdiff_t>(header), pgm.end(),
                                    [](char c) { return static_cast<unsigned char>(c) < 128; });
    EXPECT_GT(dark, 20) << "the bullet is drawn";
  }
}

// A footer with the page number in small and in capital roman numerals,
// as LibreOffice writes it (PAGE \* roman, PAGE \* ROMAN;
// pdf/tests/data/libreoffice/romertall.rtf, from romertall.fodt): every
// page reads "Side i og I" to "Side iv og IV", where LibreOffice has them.
// Before, the numbers printed in arabic numerals.
TEST_F(PagrinPlaces, PageNumbersInRomanNumeralsPrintSo) {
  const TDocument document = {"romertall",
                              ReadFile(fs::path(PENVIK_TEST_DATA) / "libreoffice" / "romertall.rtf")};
  ExpectWordsOfEachAsInOffice({document});
  if (!Converted()) return;
  const std::vector<TWordBox> words = WordBoxes(Ours("romertall"));
  const char* const numbers[][2] = {{"i", "I"}, {"ii", "II"}, {"iii", "III"}, {"iv", "IV"}};
  for (int page = 1; page <= 4; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::string footer;
    for (const TWordBox& w : words)
      if (w.page == page && (w.text == "Side" || !footer.empty())) footer += (footer.empty() ? "" : " ") + w.text;
    EXPECT_EQ(footer, std::string("Side ") + numbers[page - 1][0] + " og " + numbers[page - 1][1]);
  }
}

// Tables of figures as LibreOffice writes them (no row padding, each cell's
// own: \clpadt for its left, as Word reads it, and \clpadr) and as Word
// writes them (\trgaph, and the row's padding \trpaddl and \trpaddr), with
// and without borders, and one that gives only \trgaph: every amount, date
// and rate apart from its neighbour as in LibreOffice's PDF, and where
// LibreOffice puts it in LibreOffice's own tables. (LibreOffice moves a
// whole table by its row padding where Word does not: the neighbours stand
// as far apart.) Before, a cell's text started at its edge: an amount and
// the next cell's date read as one word ("1250,0001.02.2027").
TEST_F(PagrinPlaces, FiguresInTableCellsStandApartAsInLibreOffice) {
  const std::vector<std::vector<std::string>> rows = {{"1250,00", "01.02.2027", "2,10", "2,60"},
                                                      {"980,50", "01.03.2027", "3,15", "3,40"},
                                                      {"12000,00", "01.04.2027", "4,25", "4,85"}};
  const std::string borders =
      "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
  // A table of the rows: `rowWords` after \trowd, `cellWords` before each
  // \cellx; the date left-aligned, the amount and rates right-aligned.
  auto table = [&](const std::string& rowWords, const std::string& cellWords) {
    std::string rtf = Head() + Para("", "Oversikt");
    for (const std::vector<std::string>& row : rows) {
      rtf += "\\trowd" + rowWords;
      for (int edge : {2400, 4800, 7200, 9600}) rtf += cellWords + "\\cellx" + std::to_string(edge);
      for (size_t i = 0; i < row.size(); ++i)
        rtf += std::string(kPard) + (i == 1 ? "\\ql" : "\\qr") + "\\intbl{\\loch " + row[i] + "}\\cell";
      rtf += "\\row\\pard\n";
    }
    return rtf + Para("", "Under") + "}";
  };
  const std::string officeRow =
      "\\trql\\trleft0\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0";
  const std::string officeCell = "\\clpadft3\\clpadt57\\clpadfr3\\clpadr57";
  const std::string word = "\\trgaph108\\trleft-108\\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3";
  const std::string wordBorders = "\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10"
                                  "\\trbrdrr\\brdrs\\brdrw10";
  const std::vector<TDocument> offices = {
      {"libreoffice", table(officeRow, officeCell)},
      {"libreofficerammer", table(officeRow, borders + officeCell)},
  };
  const std::vector<TDocument> others = {
      {"word", table(word, "")},
      {"wordrammer", table(word + wordBorders, borders)},
      {"mellomrom", table("\\trgaph85", "")},
  };
  std::vector<TDocument> documents = offices;
  documents.insert(documents.end(), others.begin(), others.end());
  ConvertBoth(documents);
  if (!Converted()) return;
  for (const TDocument& d : offices) {
    SCOPED_TRACE(d.name);
    ExpectWordsAsInOffice(Ours(d.name), Office(d.name));
  }
  for (const TDocument& d : documents) {
    SCOPED_TRACE(d.name);
    const std::vector<TWordBox> mine = WordBoxes(Ours(d.name)), theirs = WordBoxes(Office(d.name));
    for (const std::vector<std::string>& row : rows)
      for (size_t i = 0; i + 1 < row.size(); ++i) {
        SCOPED_TRACE(row[i] + " and " + row[i + 1]);
        const TWordBox* ours = FindWord(mine, row[i]);
        const TWordBox* oursNext = FindWord(mine, row[i + 1]);
        const TWordBox* office = FindWord(theirs, row[i]);
        const TWordBox* officeNext = FindWord(theirs, row[i + 1]);
        EXPECT_TRUE(ours && oursNext && office && officeNext);
        if (!ours || !oursNext || !office || !officeNext) continue;
        EXPECT_NEAR(oursNext->left - ours->right, officeNext->left - office->right, kNear);
        EXPECT_NEAR(oursNext->top, ours->top, 1);
      }
  }
}

namespace {

// A filled rectangle of a PDF's drawing, in points from its page's top-left
// corner (pages 842 points high), and the fill colour it is drawn in.
struct TFilledRect {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string colour;  // the operands of its "rg"
};

// The filled rectangles of a one-page PDF, read from its drawing
// uncompressed by qpdf.
std::vector<TFilledRect> FilledRects(const fs::path& pdf) {
  const std::string drawing = RunTool("qpdf --qdf --object-streams=disable " + Quote(pdf) + " -");
  static const std::regex kOperator(
      "([-0-9.]+) ([-0-9.]+) ([-0-9.]+) rg|([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) re f");
  std::vector<TFilledRect> rects;
  std::string colour = "0 0 0";
  for (auto it = std::sregex_iterator(drawing.begin(), drawing.end(), kOperator); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      colour = m[1].str() + " " + m[2].str() + " " + m[3].str();
      continue;
    }
    using penvik::testing::PlainNumber;
    const double x = PlainNumber(m[4]), y = PlainNumber(m[5]), w = PlainNumber(m[6]), h = PlainNumber(m[7]);
    rects.push_back(TFilledRect{x, 842 - (y + h), x + w, 842 - y, colour});
  }
  return rects;
}

// The n-th (from 1) word of a PDF whose text is `text`.
const TWordBox* NthWord(const std::vector<TWordBox>& words, const std::string& text, int n) {
  for (const TWordBox& w : words)
    if (w.text == text && --n == 0) return &w;
  return nullptr;
}

}  // namespace

// An offer as LibreOffice writes it, the old fee and the old rate struck
// out (the rate in red), the offer's term underlined: a line through the
// struck-out words at the middle of their small letters, one under the
// underlined words below their baseline, each as long as its words and in
// their colour, none at the words that stand as they are; the words where
// LibreOffice has them. Before, no line was drawn: the old fee read as a
// price beside the new one ("kr 2.500,00 kr 0,00").
TEST_F(PagrinPlaces, StruckOutAndUnderlinedWordsHaveTheirLines) {
  const std::string colours = "{\\colortbl;\\red0\\green0\\blue0;\\red201\\green33\\blue30;}\n";
  const std::string offer = Head(colours) + Para("", "Etableringsgebyr }{\\strike\\loch kr 2.500,00}{\\loch  kr 0,00") +
                            Para("", "Rente }{\\strike\\cf2\\loch 5,10 %}{\\loch  4,85 %") +
                            Para("", "}{\\ul\\ulc0\\loch Tilbudet gjelder}{\\loch  ut januar") + "}";
  ExpectWordsOfEachAsInOffice({{"tilbud", offer}});
  if (!Converted()) return;
  const std::vector<TWordBox> words = WordBoxes(Ours("tilbud"));
  const std::vector<TFilledRect> rects = FilledRects(Ours("tilbud"));
  enum TLine { kNone, kThrough, kUnder };
  const std::string black = "0 0 0", red = "0.78824 0.12941 0.11765";
  const struct {
    const char* text;
    int n;
    TLine line;
    const std::string& colour;
  } cases[] = {
      {"kr", 1, kThrough, black},      {"2.500,00", 1, kThrough, black}, {"5,10", 1, kThrough, red},
      {"%", 1, kThrough, red},         {"Tilbudet", 1, kUnder, black},   {"gjelder", 1, kUnder, black},
      {"Etableringsgebyr", 1, kNone, black}, {"kr", 2, kNone, black},    {"0,00", 1, kNone, black},
      {"4,85", 1, kNone, black},       {"%", 2, kNone, black},           {"ut", 1, kNone, black},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.n));
    const TWordBox* w = NthWord(words, c.text, c.n);
    ASSERT_TRUE(w);
    const double height = w->bottom - w->top;
    std::vector<TFilledRect> at;
    for (const TFilledRect& r : rects)
      if (r.left < w->right - 0.5 && r.right > w->left + 0.5 && r.bottom > w->top && r.top < w->bottom + height / 4)
        at.push_back(r);
    if (c.line == kNone) {
      EXPECT_TRUE(at.empty());
      continue;
    }
    ASSERT_EQ(at.size(), 1u);
    const TFilledRect& r = at[0];
    EXPECT_LE(r.left, w->left + 0.5);
    EXPECT_GE(r.right, w->right - 0.5);
    EXPECT_LT(r.bottom - r.top, height / 8);
    EXPECT_EQ(r.colour, c.colour);
    // pdftotext's box runs from the font's ascent to its descent: the
    // baseline lies some four fifths down.
    const double middle = (r.top + r.bottom) / 2 - w->top;
    if (c.line == kThrough) {
      EXPECT_GT(middle, height * 0.4);
      EXPECT_LT(middle, height * 0.7);
    } else {
      EXPECT_GT(middle, height * 0.8);
      EXPECT_LT(middle, height * 1.05);
    }
  }
}

// A line for each kind of underline as LibreOffice writes them, with
// \ulc0 (pdf/tests/data/libreoffice/understreking.rtf, from
// understreking.fodt): a double-underlined total, words underlined without
// their blanks, dotted, dashed, thick and wavy. Each underlined word has a
// line below its baseline as long as it; the blank between the words of
// the word underline has none; the words around them none; every word
// where LibreOffice has it. Before, only \ul drew a line: a
// double-underlined total printed plain.
TEST_F(PagrinPlaces, EveryKindOfUnderlineDrawsItsLine) {
  const TDocument document = {"understreking",
                              ReadFile(fs::path(PENVIK_TEST_DATA) / "libreoffice" / "understreking.rtf")};
  ExpectWordsOfEachAsInOffice({document});
  if (!Converted()) return;
  const std::vector<TWordBox> words = WordBoxes(Ours("understreking"));
  const std::vector<TFilledRect> rects = FilledRects(Ours("understreking"));
  // The lines that stand below a word's box, between its edges.
  auto linesUnder = [&](double left, double right, const TWordBox& w) {
    std::vector<TFilledRect> at;
    const double height = w.bottom - w.top;
    for (const TFilledRect& r : rects)
      if (r.left < right - 0.5 && r.right > left + 0.5 && r.bottom > w.top && r.top < w.bottom + height / 4)
        at.push_back(r);
    return at;
  };
  const struct {
    const char* text;
    int n;
    bool underlined;
  } cases[] = {
      {"Totalt", 1, true}, {"12.500,00", 1, true}, {"Ordene", 1, true}, {"her", 1, true},
      {"Prikket", 1, true}, {"Stiplet", 1, true},  {"Tykk", 1, true},   {"Bølget", 1, true},
      {"Linje", 1, false}, {"slutt", 1, false},    {"Linje", 2, false}, {"slutt", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.n));
    const TWordBox* w = NthWord(words, c.text, c.n);
    ASSERT_TRUE(w);
    const std::vector<TFilledRect> at = linesUnder(w->left, w->right, *w);
    if (!c.underlined) {
      EXPECT_TRUE(at.empty());
      continue;
    }
    ASSERT_EQ(at.size(), 1u);
    EXPECT_LE(at[0].left, w->left + 0.5);
    EXPECT_GE(at[0].right, w->right - 0.5);
    EXPECT_GT((at[0].top + at[0].bottom) / 2 - w->top, (w->bottom - w->top) * 0.8);
  }
  // The word underline leaves the blank between its words.
  const TWordBox* first = NthWord(words, "Ordene", 1);
  const TWordBox* second = NthWord(words, "her", 1);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(linesUnder(first->right + 0.6, second->left - 0.6, *first).empty());
}

namespace {

// The lines of a PDF that hold "Side": on each page, the words of each such
// line from left to right.
std::map<int, std::vector<std::vector<TWordBox>>> PageNumberLines(const std::vector<TWordBox>& words) {
  std::map<int, std::vector<std::vector<TWordBox>>> lines;
  std::vector<std::vector<TWordBox>> all;
  for (const TWordBox& w : words) {
    auto line = std::find_if(all.begin(), all.end(), [&](const std::vector<TWordBox>& l) {
      return l[0].page == w.page && std::abs(l[0].bottom - w.bottom) < 1;
    });
    if (line == all.end()) all.push_back({w});
    else line->push_back(w);
  }
  for (std::vector<TWordBox>& line : all) {
    std::sort(line.begin(), line.end(), [](const TWordBox& a, const TWordBox& b) { return a.left < b.left; });
    if (std::any_of(line.begin(), line.end(), [](const TWordBox& w) { return w.text == "Side"; }))
      lines[line[0].page].push_back(line);
  }
  return lines;
}

}  // namespace

// "Side X av Y" in headers, footers and the body, three pages long: the
// page number (PAGE, and \chpgn as older writers give it) and the count
// (NUMPAGES) after a right, a centred and a left tab stop, and in left,
// right, centred and justified paragraphs. On every page each line reads
// "Side", its page's number, "av", "3" in that order, every word apart from
// the one before it and inside the margins, where LibreOffice prints it.
// Before, after a right stop both numbers were drawn at the stop, over each
// other, and "av" past the right margin; after a centred stop the number
// stood late and the count over "av".
TEST_F(PagrinPlaces, PageNumbersAfterTabsAndInEveryAlignmentStandInTheirPlaces) {
  const std::string page = "}{\\field{\\*\\fldinst  PAGE }{\\fldrslt 1}}{\\loch ";
  const std::string count = "}{\\field{\\*\\fldinst  NUMPAGES }{\\fldrslt 3}}{\\loch ";
  const std::string chpgn = "}{\\chpgn}{\\loch ";
  // LibreOffice's header and footer paragraphs: a centred and a right stop.
  const std::string stops = "\\tqc\\tx4819\\tqr\\tx9638";
  struct TLetter {
    const char* name;
    std::string header, footer, body;  // each a paragraph's words and content
    int lines;                         // lines of "Side X av Y" on each page
  };
  auto side = [&](const std::string& number) { return "Side " + number + " av " + count; };
  const std::vector<TLetter> letters = {
      {"hoyretab", stops + "|Penvik Sparebank\\tab\\tab " + side(page), stops + "|\\tab " + side(page),
       "\\tqr\\tx9638|Saldo\\tab " + side(page), 3},
      {"chpgn", stops + "|Penvik Sparebank\\tab\\tab " + side(chpgn), stops + "|\\tab " + side(chpgn),
       "\\tqc\\tx4819|Saldo\\tab " + side(chpgn), 3},
      {"venstretab", "\\tx6000|Penvik Sparebank\\tab " + side(page), "\\tx3000|Kontoutskrift\\tab " + side(chpgn),
       "|Saldo", 2},
      {"justering", "\\qr|" + side(page), "\\qc|" + side(chpgn), "\\qj|" + side(page), 3},
      {"justering2", "\\ql|" + side(chpgn), "\\qj|Kontoutskrift " + side(page), "|Saldo", 2},
  };
  auto paragraph = [&](const std::string& aligned, const std::string& before = "") {
    const size_t bar = aligned.find('|');
    return Para(before + aligned.substr(0, bar), aligned.substr(bar + 1));
  };
  std::vector<TDocument> documents;
  for (const TLetter& l : letters) {
    std::string rtf = Head() + "\\margtsxn1417\\headery709\\margbsxn1417\\footery709{\\header" + paragraph(l.header) +
                      "}{\\footer" + paragraph(l.footer) + "}";
    for (int i = 1; i <= 3; ++i) rtf += paragraph(l.body, i > 1 ? "\\pagebb" : "");
    documents.push_back({l.name, rtf + "}"});
  }
  ExpectWordsOfEachAsInOffice(documents);
  if (!Converted()) return;
  // The margins of 2 cm on A4, in points.
  const double left = 1134 / 20.0, right = (11906 - 1134) / 20.0;
  for (const TLetter& l : letters) {
    SCOPED_TRACE(l.name);
    const auto lines = PageNumberLines(WordBoxes(Ours(l.name)));
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& [number, onPage] : lines) {
      SCOPED_TRACE("page " + std::to_string(number));
      EXPECT_EQ(onPage.size(), static_cast<size_t>(l.lines));
      for (const std::vector<TWordBox>& line : onPage) {
        std::vector<std::string> read;
        for (const TWordBox& w : line) read.push_back(w.text);
        const auto at = std::find(read.begin(), read.end(), "Side");
        EXPECT_EQ(std::vector<std::string>(at, read.end()),
                  (std::vector<std::string>{"Side", std::to_string(number), "av", "3"}));
        for (size_t i = 0; i < line.size(); ++i) {
          SCOPED_TRACE("\"" + line[i].text + "\"");
          EXPECT_GE(line[i].left, left - 0.5);
          EXPECT_LE(line[i].right, right + 0.5);
          if (i > 0) {
            EXPECT_GT(line[i].left, line[i - 1].right + 1);
          }
        }
      }
    }
  }
}

// Everyday compounds with hyphens (BSU-kontoen, e-post-varsling,
// aksjesparekonto-ordningen) at every place near the line's end, one
// character further in each paragraph: every word stays inside the text
// width, and a line breaks after a hyphen only where the part before it
// fits; otherwise the whole compound moves on, as LibreOffice breaks it.
// Before, the part before the hyphen stayed on the line even where it
// reached past the margin, up to the paper's edge.
TEST_F(PagrinPlaces, AHyphenatedWordNeverRunsPastTheMargin) {
  std::string rtf = Head();
  const char* const compounds[] = {"aksjesparekonto-ordningen", "BSU-kontoen", "e-post-varsling"};
  for (const char* compound : compounds)
    for (int shift = 0; shift < 30; ++shift)
      rtf += Para("", "Vi har sett p\\'e5 sparingen din, og " + std::string(static_cast<size_t>(shift), 'x') +
                          " renten som gjelder fra neste m\\'e5ned er fast, med " + compound +
                          " og litt mer tekst etter.");
  rtf += "}";
  ConvertBoth({{"bindestrek", rtf}});
  if (!Converted()) return;
  const double edge = (11906 - 1134) / 20.0;
  for (const auto& [pdf, who] : {std::pair{Ours("bindestrek"), "Pagrin"}, {Office("bindestrek"), "LibreOffice"}}) {
    SCOPED_TRACE(who);
    const std::vector<TWordBox> words = WordBoxes(pdf);
    ASSERT_GT(words.size(), 90u * 15);
    int broken = 0;
    for (const TWordBox& w : words) {
      EXPECT_LE(w.right, edge + 0.5) << "\"" << w.text << "\" on page " << w.page << " ends at " << w.right;
      for (const char* compound : compounds) {
        const std::string whole = compound;
        // A compound is whole on its line or broken after one of its hyphens.
        if (w.text.size() < whole.size() && whole.compare(0, w.text.size(), w.text) == 0 && w.text.back() == '-')
          ++broken;
      }
    }
    EXPECT_GT(broken, 0) << "some lines break after a compound's hyphen";
  }
  // Each paragraph has as many lines as LibreOffice gives it: the text
  // breaks where LibreOffice's does.
  auto lines = [](const std::vector<TWordBox>& words) {
    std::vector<std::string> starts;
    double lastTop = -1;
    int lastPage = 0;
    for (const TWordBox& w : words) {
      if (w.page != lastPage || std::abs(w.top - lastTop) > 3) starts.push_back(w.text);
      lastTop = w.top;
      lastPage = w.page;
    }
    return starts;
  };
  EXPECT_EQ(lines(WordBoxes(Ours("bindestrek"))), lines(WordBoxes(Office("bindestrek"))));
}

// A one-page letter as Word writes it, with a list of six items and one of
// four in the List Paragraph style: 8 points after each paragraph and
// \contextualspace, no space between paragraphs of the same style. Its
// items step as LibreOffice's do (one line each) and the letter stays on
// one page, every word where LibreOffice has it. Before, each item kept
// its 8 points and "Med vennlig hilsen" went alone onto page 2.
TEST_F(PagrinPlaces, WordsListsKeepNoSpaceBetweenTheirItems) {
  const std::string normal =
      "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright"
      "\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid"
      "\\langnp1044\\langfenp1033 {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid2755613 ";
  const std::string item =
      "{\\listtext\\pard\\plain\\ltrpar \\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 "
      "\\f3\\fs24\\lang1044\\langfe1033\\langnp1044\\insrsid2755613 \\loch\\af3\\dbch\\af0\\hich\\f3 \\'b7\\tab}"
      "\\pard\\plain \\ltrpar\\s34\\ql \\fi-360\\li720\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto"
      "\\ls1\\adjustright\\rin0\\lin720\\itap0\\pararsid2755613\\contextualspace \\rtlch\\fcs1 \\af0\\afs24"
      "\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044\\langfenp1033 "
      "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid2755613 ";
  std::string rtf =
      "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\deflang1044\\deflangfe1033"
      "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
      "{\\f3\\fbidi \\froman\\fcharset2\\fprq2{\\*\\panose 05050102010706020507}Symbol;}}\n"
      "{\\stylesheet{\\ql \\li0\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0"
      "\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044"
      "\\langfenp1033 \\snext0 \\sqformat \\spriority0 Normal;}\n"
      "{\\s34\\ql \\fi-720\\li720\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright\\rin0"
      "\\lin720\\itap0\\contextualspace \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044"
      "\\langfe1033\\cgrid\\langnp1044\\langfenp1033 \\sbasedon0 \\snext34 \\sqformat \\spriority34 List Paragraph;}}\n"
      "{\\*\\listtable{\\list\\listtemplateid-1\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0"
      "\\levelfollow0\\levelstartat1\\levelspace0\\levelindent0{\\leveltext\\leveltemplateid67698689\\'01\\u-3913 ?;}"
      "{\\levelnumbers;}\\f3\\fbias0 \\fi-360\\li720\\lin720 }{\\listname ;}\\listid1}}\n"
      "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}\n"
      "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\\gutter0\\ltrsect\n"
      "\\widowctrl\\ftnbj\\aenddoc\\sectd \\ltrsect\\linex0\\headery708\\footery708\\colsx708\\endnhere"
      "\\sectlinegrid360\\sectdefaultcl\\sftnbj\n";
  for (const char* line : {"Kari Nordmann", "Storgata 1", "0155 Oslo", "Vedr\\'f8rende sparekontoen din"})
    rtf += normal + line + "\n\\par }";
  for (int i = 1; i <= 16; ++i)
    rtf += normal + "Dette er avsnitt nummer " + std::to_string(i) +
           " i brevet, med litt tekst som fyller en linje eller to p\\'e5 siden.\n\\par }";
  rtf += normal + "Dette f\\'e5r du hos oss:\n\\par }";
  for (const char* line : {"Fast rente i tre \\'e5r", "Ingen gebyrer", "Nettbank og mobilbank", "Sparem\\'e5l",
                           "Rapport hvert kvartal", "Personlig r\\'e5dgiver"})
    rtf += item + line + "\n\\par }";
  rtf += normal + "Husk dette:\n\\par }";
  for (const char* line : {"Skattefradrag", "Innskudd hver m\\'e5ned", "Uttak med varsel", "Endringer i vilk\\'e5rene"})
    rtf += item + line + "\n\\par }";
  rtf += normal + "Med vennlig hilsen\n\\par }" + normal + "Banken\n\\par }}";
  ConvertBoth({{"wordliste", rtf}});
  if (!Converted()) return;
  const std::vector<TWordBox> mine = WordBoxes(Ours("wordliste")), theirs = WordBoxes(Office("wordliste"));
  ASSERT_FALSE(mine.empty() || theirs.empty());
  EXPECT_EQ(theirs.back().page, 1);
  EXPECT_EQ(mine.back().page, 1) << "the letter stays on one page";
  // From each paragraph of the lists and around them to the next, as far
  // as in LibreOffice's, within a point.
  const char* const firsts[] = {"oss:", "Fast", "Ingen", "Nettbank", "Sparem\u00E5l", "Rapport", "Personlig", "Husk",
                                "Skattefradrag", "Innskudd", "Uttak", "Endringer", "Med", "Banken"};
  for (size_t i = 0; i + 1 < std::size(firsts); ++i) {
    const std::string a = firsts[i], b = firsts[i + 1];
    SCOPED_TRACE(a + " to " + b);
    const TWordBox *oursA = FindWord(mine, a), *oursB = FindWord(mine, b);
    const TWordBox *officeA = FindWord(theirs, a), *officeB = FindWord(theirs, b);
    ASSERT_TRUE(oursA && oursB && officeA && officeB);
    EXPECT_EQ(oursB->page, officeB->page);
    EXPECT_NEAR(oursB->top - oursA->top, officeB->top - officeA->top, 1);
  }
}

// Amounts in table cells as Word writes them: each cell's paragraph has a
// decimal stop (\tqdec\tx1800) and the amount is typed without a tab.
// Word and LibreOffice stand them at the stop by their comma; so does
// Pagrin, each amount where LibreOffice (in a Norwegian desktop) has it.
// Before, they stood at the cell's left edge.
TEST_F(PagrinPlaces, AmountsInCellsStandAtTheCellsDecimalStopWithoutATab) {
  if (RunTool("locale -a").find("nb_NO.utf8") == std::string::npos) GTEST_SKIP() << "no nb_NO.UTF-8 locale";
  const std::string row =
      "\\trowd\\irow0\\irowband0\\ltrrow\\ts11\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10 \\trbrdrl\\brdrs"
      "\\brdrw10 \\trbrdrb\\brdrs\\brdrw10 \\trbrdrr\\brdrs\\brdrw10 \\trftsWidth1\\trpaddl108\\trpaddr108\\trpaddfl3"
      "\\trpaddfr3\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrr"
      "\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth3000\\cellx2892\\clvertalt\\clbrdrt\\brdrs\\brdrw10 \\clbrdrl"
      "\\brdrs\\brdrw10 \\clbrdrb\\brdrs\\brdrw10 \\clbrdrr\\brdrs\\brdrw10 \\cltxlrtb\\clftsWidth3\\clwWidth3000"
      "\\cellx5892\n";
  const std::string cell = "\\pard\\plain\\ltrpar\\ql\\li0\\ri0\\widctlpar\\intbl\\wrapdefault\\aspalpha\\aspnum"
                           "\\faauto\\adjustright\\rin0\\lin0\\f0\\fs24 ";
  const std::string amountCell = "\\pard\\plain\\ltrpar\\ql\\li0\\ri0\\widctlpar\\intbl\\tqdec\\tx1800\\wrapdefault"
                                 "\\aspalpha\\aspnum\\faauto\\adjustright\\rin0\\lin0\\f0\\fs24 ";
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0\\deflang1044{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2 "
                    "Times New Roman;}}\n\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\n"
                    "\\pard\\plain\\f0\\fs24 Bel\\'f8p:\\par\n";
  const char* const rows[][2] = {{"Innskudd", "1.250,00"}, {"Rente", "12,50"}, {"Saldo", "99.999,99"}};
  for (const auto& [label, amount] : rows)
    rtf += row + cell + label + "\\cell\n" + amountCell + amount + "\\cell\n" + cell + "{" + row + "\\row}\n";
  rtf += "\\pard\\plain\\f0\\fs24 Slutt\\par}";
  ConvertBoth({{"belop", rtf}}, "nb_NO.UTF-8");
  if (!Converted()) return;
  const std::vector<TWordBox> mine = WordBoxes(Ours("belop")), theirs = WordBoxes(Office("belop"));
  // LibreOffice sets the table 108 twips further left (it reads \trleft
  // without the cell's gap), so each amount is measured from its row's label.
  for (const auto& [label, amount] : rows) {
    SCOPED_TRACE(amount);
    const TWordBox *ours = FindWord(mine, amount), *oursLabel = FindWord(mine, label);
    const TWordBox *office = FindWord(theirs, amount), *officeLabel = FindWord(theirs, label);
    ASSERT_TRUE(ours && office && oursLabel && officeLabel);
    EXPECT_NEAR(ours->left - oursLabel->left, office->left - officeLabel->left, kNear);
    EXPECT_NEAR(ours->right - oursLabel->left, office->right - officeLabel->left, kNear);
  }
}

// Page 1 of a PDF as a PGM image at 4 pixels a point, rendered by poppler
// or by Ghostscript.
std::string PageImage(const fs::path& pdf, bool ghostscript, const fs::path& image) {
  if (ghostscript) {
    RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=pgmraw -r288 -sOutputFile=" +
            Quote(image) + " " + Quote(pdf));
    return ReadFile(image);
  }
  RunTool("pdftoppm -r 288 -gray -f 1 -l 1 -singlefile " + Quote(pdf) + " " + Quote(image.string()));
  return ReadFile(image.string() + ".pgm");
}

// Dark pixels of a page image in a box (points from the page's top-left corner).
long DarkPixels(const std::string& pgm, const TWordBox& box) {
  const int x = static_cast<int>(box.left * 4), y = static_cast<int>(box.top * 4);
  const int w = static_cast<int>((box.right - box.left) * 4) + 1, h = static_cast<int>((box.bottom - box.top) * 4) + 1;
  int width = 0;
  // The header: P5, the width and height, the largest value, each maybe
  // after a comment (Ghostscript names itself in one).
  size_t start = 0;
  std::vector<int> numbers;
  while (start < pgm.size() && numbers.size() < 4) {
    if (pgm[start] == '#') {
      start = pgm.find('\n', start);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(pgm[start]))) {
      ++start;
      continue;
    }
    const size_t end = pgm.find_first_of(" \t\r\n", start);
    numbers.push_back(numbers.empty() ? 0 : std::atoi(pgm.substr(start, end - start).c_str()));
    start = end;
  }
  ++start;  // the one blank before the pixels
  if (numbers.size() < 4) return 0;
  width = numbers[1];
  const int height = numbers[2];
  long dark = 0;
  for (int row = y; row < y + h && row < height; ++row)
    for (int column = x; column < x + w && column < width; ++column) {
      const size_t at = start + static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
      if (at < pgm.size() && static_cast<unsigned char>(pgm[at]) < 128) ++dark;
    }
  return dark;
}

// Word's Wingdings bullets (▪ ✓ ➢, \'a7 \'fc \'d8 in its \listtext) and a
// letterhead's ☎ and ✉ (\'28 and \'2a), in the letter as Word writes it
// and in the same letter saved again as RTF by LibreOffice, which gives
// them as \u61607 and so on, its labels in the text's font (and Word's
// Symbol bullet, \'b7, as \u61623): poppler and Ghostscript read each as
// the sign it is, and both draw it. Before, Wingdings was written as a text
// font: "§", "ü", "Ø", "(" and "*" in the one, "?" in the other.
TEST_F(PagrinPlaces, WordsWingdingsSignsPrintAsTheSignsTheyAre) {
  auto list = [](int id, int code, int font = 10) {
    return "{\\list\\listtemplateid" + std::to_string(100 + id) +
           "\\listhybrid{\\listlevel\\levelnfc23\\levelnfcn23\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1"
           "\\levelspace0\\levelindent0{\\leveltext\\leveltemplateid6769868" + std::to_string(id) + "\\'01\\u" +
           std::to_string(code - 65536) + " ?;}{\\levelnumbers;}\\f" + std::to_string(font) +
           "\\fbias0 \\fi-360\\li720\\lin720 }{\\listname ;}"
           "\\listid" + std::to_string(id) + "}";
  };
  std::string rtf =
      "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\deflang1044\\deflangfe1033\n"
      "{\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}\n"
      "{\\f3\\fbidi \\froman\\fcharset2\\fprq2{\\*\\panose 05050102010706020507}Symbol;}\n"
      "{\\f10\\fbidi \\fnil\\fcharset2\\fprq2{\\*\\panose 05000000000000000000}Wingdings;}}\n{\\*\\listtable" +
      list(1, 0xF0A7) + list(2, 0xF0FC) + list(3, 0xF0D8) + list(4, 0xF0B7, 3) +
      "}\n{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
      "{\\listoverride\\listid2\\listoverridecount0\\ls2}{\\listoverride\\listid3\\listoverridecount0\\ls3}"
      "{\\listoverride\\listid4\\listoverridecount0\\ls4}}\n"
      "\\paperw11906\\paperh16838\\margl1417\\margr1417\\margt1417\\margb1417\\gutter0\\ltrsect\n"
      "\\widowctrl\\ftnbj\\aenddoc\\sectd \\ltrsect\\linex0\\headery708\\footery708\\colsx708\\endnhere"
      "\\sectlinegrid360\\sectdefaultcl\\sftnbj\n"
      "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto\\adjustright"
      "\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid"
      "\\langnp1044\\langfenp1033 {\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\f10\\insrsid2755613 \\'28}{\\rtlch\\fcs1 \\af0 "
      "\\ltrch\\fcs0 \\insrsid2755613  22 33 44 55 }{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\f10\\insrsid2755613 \\'2a}"
      "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid2755613  post@bank.no\n\\par }";
  const struct {
    const char* code;
    int font;
    const char* words;
    const char* sign;
    const char* before;  // what it printed as
  } items[] = {{"a7", 10, "Firkant", "▪", "§"},
               {"fc", 10, "Hake", "✓", "ü"},
               {"d8", 10, "Pil", "➢", "Ø"},
               {"b7", 3, "Punkt", "•", "·"}};
  int ls = 0;
  for (const auto& item : items)
    rtf += "{\\listtext\\pard\\plain\\ltrpar \\rtlch\\fcs1 \\af0\\afs24 \\ltrch\\fcs0 \\f" + std::to_string(item.font) +
           "\\fs24\\lang1044\\langfe1033\\langnp1044\\insrsid2755613 \\loch\\af" + std::to_string(item.font) +
           "\\dbch\\af0\\hich\\f" + std::to_string(item.font) + " \\'" + item.code +
           "\\tab}\\pard\\plain \\ltrpar\\s34\\ql \\fi-360\\li720\\ri0\\sa160\\widctlpar\\wrapdefault\\aspalpha"
           "\\aspnum\\faauto\\ls" + std::to_string(++ls) +
           "\\adjustright\\rin0\\lin720\\itap0\\pararsid2755613\\contextualspace \\rtlch\\fcs1 \\af0\\afs24"
           "\\alang1025 \\ltrch\\fcs0 \\fs24\\lang1044\\langfe1033\\cgrid\\langnp1044\\langfenp1033 {\\rtlch\\fcs1 "
           "\\af0 \\ltrch\\fcs0 \\insrsid2755613 " + item.words + "\n\\par }";
  rtf += "}";
  WriteFile(Path("wingdings.rtf"), rtf);
  // The same letter saved again by LibreOffice.
  fs::create_directory(Path("saved"));
  int status = 0;
  RunTool(Quote(fs::path(PENVIK_SCRIPTS_DIR) / "office-convert") + " rtf " + Quote(Path("saved")) + " " +
              Quote(Path("wingdings.rtf")),
          &status);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "LibreOffice is not installed";
  ASSERT_EQ(status, 0);
  const std::string saved = ReadFile(Path("saved") / "wingdings.rtf");
  ASSERT_NE(saved.find("\\u61607"), std::string::npos) << "LibreOffice writes the bullets as characters";
  for (const fs::path& source : {Path("wingdings.rtf"), Path("saved") / "wingdings.rtf"}) {
    SCOPED_TRACE(source.string());
    const fs::path pdf = source.string() + ".pdf";
    ASSERT_EQ(toFile_(source.c_str(), pdf.c_str(), ""), PAGRIN_OK);
    // The text as poppler and as Ghostscript read it, each run of blanks one.
    auto lines = [](std::string text) {
      text = std::regex_replace(text, std::regex("[ \\t]+"), " ");
      return std::regex_replace(text, std::regex(" ?\\n ?"), "\\n");
    };
    const std::string poppler = lines(RunTool("pdftotext -enc UTF-8 -layout " + Quote(pdf) + " -"));
    const std::string gs =
        lines(RunTool("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- " + Quote(pdf)));
    const std::vector<TWordBox> words = WordBoxes(pdf);
    for (const auto& [reader, text] : {std::pair{"poppler", poppler}, {"Ghostscript", gs}}) {
      SCOPED_TRACE(reader);
      EXPECT_NE(text.find("\u260E 22 33 44 55 \u2709 post@bank.no"), std::string::npos) << text;
      for (const auto& item : items) {
        EXPECT_NE(text.find(std::string(item.sign) + " " + item.words), std::string::npos) << text;
        EXPECT_EQ(text.find(item.before), std::string::npos) << text;
      }
      EXPECT_EQ(text.find('?'), std::string::npos) << text;
    }
    // Both draw each sign.
    const std::string popplerImage = PageImage(pdf, false, Path("poppler"));
    const std::string gsImage = PageImage(pdf, true, Path("gs.pgm"));
    for (const char* sign : {"\u260E", "\u2709", "\u25AA", "\u2713", "\u27A2", "\u2022"}) {
      SCOPED_TRACE(sign);
      const TWordBox* box = FindWord(words, sign);
      ASSERT_TRUE(box);
      EXPECT_GT(DarkPixels(popplerImage, *box), 20) << "poppler draws the sign";
      EXPECT_GT(DarkPixels(gsImage, *box), 20) << "Ghostscript draws the sign";
    }
  }
}
