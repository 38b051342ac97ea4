// Pagrin beside LibreOffice, place by place: small documents written the way
// LibreOffice writes them (pictures in shapes, tables, lists, date fields,
// paragraphs kept with the next) convert through libpagrin.so, loaded by
// name, with their pictures and words where LibreOffice's own PDF of the
// same RTF has them, within 2 points. Each test converts its table of
// documents with LibreOffice in one start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "testsupport/pdf/LibraryFixture.h"
#include "testsupport/pdf/PdfTestTools.h"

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

// A row of a two-cell table across the page, LibreOffice's way; each cell
// holds its paragraphs' content.
std::string Row(const std::vector<std::string>& left, const std::vector<std::string>& right) {
  std::string rtf =
      "\\trowd\\trql\\ltrrow\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfb3\\trpaddb0\\trpaddfr3\\trpaddr0"
      "\\cellx4819\\cellx9638";
  for (const auto* cell : {&left, &right})
    for (size_t i = 0; i < cell->size(); ++i)
      rtf += std::string(kPard) + "\\intbl{\\loch " + (*cell)[i] + "}" + (i + 1 < cell->size() ? "\\par\n" : "\\cell");
  return rtf + "\\row\\pard\n";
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
  void ConvertBoth(const std::vector<TDocument>& documents) {
    fs::create_directory(Path("office"));
    fs::create_directory(Path("ours"));
    std::string files;
    for (const TDocument& d : documents) {
      WriteFile(Rtf(d.name), d.rtf);
      files += " " + Quote(Rtf(d.name));
    }
    const int status =
        std::system((Quote(fs::path(PENVIK_SCRIPTS_DIR) / "office-convert") + " pdf " + Quote(Path("office")) + files)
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

}  // namespace

// A letterhead's logo in a header shape (how LibreOffice writes one), and a
// picture in the footer, on every page; a plain \pict in the header always
// printed, these were dropped.
TEST_F(PagrinPlaces, PicturesInHeadersAndFootersStandWhereLibreOfficeHasThem) {
  const std::string header = "\\margtsxn1417\\headery1134\\margbsxn1417\\footery1134{\\header" +
                             Para("", Shape(9038, 0, kSmallPng) + "Firma AS") + "}";
  const std::string footer = "{\\footer" + Para("", "Bunn" + Shape(0, 0, kSmallPng)) + "}";
  ConvertBoth({{"brevark", Head() + header + footer + Para("", "Side en") + Para("\\pagebb", "Side to") + "}"}});
  if (!Converted()) return;
  ExpectPicturesAsInOffice(Ours("brevark"), Office("brevark"));
  EXPECT_EQ(Pictures(Ours("brevark")).size(), 4u);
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

// A numbered list as LibreOffice writes it: each label in \listtext, then a
// tab to the hanging indent. Labels from 10. on end right at the indent
// (" 10." under \li720\fi-360), labels of a list indented 1 cm before it:
// every item's text starts at the indent.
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
  ConvertBoth({{"liste", list(720, 360)}, {"liste1cm", list(567, 567)}});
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
