/*
 * Tests for the RTF reader: RTF text runs through a stream tokenizer and a header filter into a
 * text document, whose sections, paragraphs, table rows, headers and embedded objects the tests
 * then check. The Read helper owns both the memory stream and the resulting document, so every
 * case parses its own copy. Visible and Attributes decode a paragraph's text, in which control
 * codes take fixed widths: attribute and colour records span 7 bytes and graphic or numbering
 * records 3, with the object index in the second byte. Date fields are read under a fixed clock so
 * that their recomputed text is known.
 */
#include "pdf/source/RtfFile.h"

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "library/dates/Clock.h"
#include "pdf/print/PdfPicture.h"
#include "testsupport/pdf/PdfTestTools.h"
#include "library/objects/PropertyLists.h"
#include "pdf/layout/docposobj.h"

using namespace pagrin;

namespace {

// The RTF read through the header filter into a document.
struct Read {
  // The stream member is declared before the document, so it is built first and is ready when the
  // body parses it; the tokenizer feeds the header filter, which ReadDocument reads into the
  // document with the optional merge data.
  explicit Read(const std::string& rtf, kor::IDispatch* data = nullptr) : stream(rtf) {
    auto chain = std::make_shared<TRTFFileHeaderFilter>(std::make_shared<TRtfStreamtokenizer>(stream, true));
    ReadDocument(*chain, data, document);
  }
  std::vector<TParagraph*> Paragraphs(size_t section = 0) const {
    std::vector<TParagraph*> list;
    // at() throws when the section does not exist, so a case that expects fewer sections fails
    // loudly rather than reading past the end.
    for (TParagraph* p = document.sections.at(section)->First(); p; p = p->Next()) list.push_back(p);
    return list;
  }
  TTextParagraph& Text(size_t index, size_t section = 0) const {
    // The reference dynamic_cast throws std::bad_cast when the paragraph is a table row or another
    // non-text paragraph, so callers use Text only where a text paragraph is expected.
    return dynamic_cast<TTextParagraph&>(*Paragraphs(section).at(index));
  }
  kor::MemoryStream stream;
  TTextDocument document;
};

// Reads four bytes as a little-endian value by starting at the highest byte and shifting left, so
// bytes 01 00 00 00 give 1.
uint32_t Get32(const char* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The visible text of a paragraph: characters, "\t" for tabs, "#n" for a
// graphic of object n.
std::string Visible(const TTextParagraph& p) {
  std::string out;
  const char* t = p.Text();
  for (int32_t i = 0; i < p.Length();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    // Attribute and colour records are skipped whole: the marker, a 2-byte id and a 4-byte value
    // make 7 bytes.
    if (c == tcAttribute || c == tcColour || c == tcBackColour) {
      i += 7;
    } else if (c == tcGraphic || c == tcTextGraphic || c == tcNumbering) {
      // The byte after a graphic marker is the object index, so the first object of the paragraph
      // reads as "#0"; the record is 3 bytes long.
      out += "#" + std::to_string(static_cast<unsigned char>(t[i + 1]));
      i += 3;
    } else {
      // Tabs show as '\t' and page breaks as '\f'; every other byte, including other control
      // codes, is copied unchanged.
      out += c == tcTab ? '\t' : c == tcPageBreak ? '\f' : static_cast<char>(c);
      ++i;
    }
  }
  return out;
}

// The attribute changes as "id=value" before each visible character run.
std::string Attributes(const TTextParagraph& p) {
  std::string out;
  const char* t = p.Text();
  for (int32_t i = 0; i < p.Length();) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == tcAttribute) {
      // The id is stored low byte first, and the value after it is read by Get32 and cast to
      // signed, so a stored 0xFFFFFFC4 prints as -60.
      const uint16_t id = static_cast<uint16_t>(static_cast<unsigned char>(t[i + 1]) |
                                                (static_cast<unsigned char>(t[i + 2]) << 8));
      out += "[" + std::to_string(id) + "=" + std::to_string(static_cast<int32_t>(Get32(t + i + 3))) + "]";
      i += 7;
    } else if (c == tcColour || c == tcBackColour) {
      i += 7;
    } else if (c >= 32) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // Graphic records are stepped over whole (3 bytes) so that their index byte is not read as a
      // character; every other control byte is a single byte.
      i += (c == tcGraphic || c == tcTextGraphic || c == tcNumbering) ? 3 : 1;
    }
  }
  return out;
}

// Two lowercase hex digits per byte, high nibble first, which is the form a \pict group carries
// its picture data in.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

platform::gfx::Bitmap Pixels(int32_t width, int32_t height) {
  platform::gfx::Bitmap bitmap;
  bitmap.width = width;
  bitmap.height = height;
  // Every pixel gets the same colour value, so the encoded image depends only on its size.
  bitmap.pixels.assign(static_cast<size_t>(width * height), 0xFF336699u);
  return bitmap;
}

std::string PngHex() { return Hex(platform::gfx::EncodePng(Pixels(10, 5))); }

// PENVIK_TEST_DATA is the folder of test files the build provides; the JPEG is read as raw bytes
// and hex-encoded.
std::string JpegHex() { return Hex(pagrin::testing::ReadFile(std::string(PENVIK_TEST_DATA) + "/blue16x8.jpg")); }

TPdfPicture* PictureOf(const TTextParagraph& p, size_t index) {
  // Returns null when the object is not a printable picture or its inner graphic is not a PDF
  // picture, so callers can ASSERT on the result.
  auto* printable = dynamic_cast<TPrintablePicture*>(p.Objects().at(index).graphic.get());
  return printable ? dynamic_cast<TPdfPicture*>(printable->graphic.get()) : nullptr;
}

}  // namespace

TEST(RtfBody, ParagraphsAndText) {
  struct Case {
    const char* rtf;
    std::vector<std::string> paragraphs;
  } cases[] = {
      {"{\\rtf1 Hello\\par World}", {"Hello", "World"}},
      {"{\\rtf1 a\\tab b\\line c\\par}", {"a\tb\nc"}},
      {"{\\rtf1 x\\page y}", {"x\f", "y"}},
      {"{\\rtf1 \\'e6\\'f8\\'e5 \\{\\}\\\\\\par}", {"\xe6\xf8\xe5 {}\\"}},
      {"{\\rtf1 a\\~b\\-c\\_d}", {std::string("a") + char(tcNonBreakingSpace) + "b" + char(tcOptionalHyphen) +
                                  "c" + char(tcNonBreakingHyphen) + "d"}},
      {"{\\rtf1 {\\headerf first}{\\header H}{\\footerl left}Body}", {"Body"}},
      // The field is computed again: its written result gives way to the page number.
      {"{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}} sider}", {"#0 sider"}},
      {"{\\rtf1 {\\*\\unknown hidden}shown}", {"shown"}},
  };
  // Each case must give exactly one section; the visible text of every paragraph is then compared
  // in order, so a missing or extra paragraph fails the case.
  for (const Case& c : cases) {
    Read r(c.rtf);
    ASSERT_EQ(r.document.sections.size(), 1u) << c.rtf;
    std::vector<std::string> got;
    for (TParagraph* p : r.Paragraphs()) got.push_back(Visible(dynamic_cast<TTextParagraph&>(*p)));
    EXPECT_EQ(got, c.paragraphs) << c.rtf;
  }
}

TEST(RtfBody, CharacterStateAndGroups) {
  struct Case {
    const char* rtf;
    const char* attributes;  // of the first paragraph, after its opening attributes
  } cases[] = {
      // bold on as style bit 0 (written 1), then the saved style set (0) after the brace
      {"{\\rtf1 {\\b bold}plain}", "[3=1]bold[4=0]plain"},
      {"{\\rtf1 \\fs24 a\\fs b}", "[2=240]a[2=10]b"},
      // Half-points, as twips; at the ends of the range they saturate.
      {"{\\rtf1 \\up6 a\\dn4 b}", "[7=-60]a[7=40]b"},
      {"{\\rtf1 \\up99999 a\\dn99999 b}", "[7=-32768]a[7=32767]b"},
      {"{\\rtf1 \\expnd2 a\\expndtw-3 b}", "[5=10]a[5=-3]b"},
      {"{\\rtf1 {\\fs30\\i x}y}", "[2=300][3=2]x[4=0][2=240]y"},
      {"{\\rtf1 \\sub a\\nosupersub b}", "[3=9][3=-10]a[3=-9][3=-10]b"},
      {"{\\rtf1 \\b\\i\\plain a}", "[3=1][3=2][4=0][2=240][1=0]a"},
      {"{\\rtf1 {\\f2 x}y}", "[1=2]x[1=0]y"},
  };
  for (const Case& c : cases) {
    Read r(c.rtf);
    const std::string all = Attributes(r.Text(0));
    // Skip the attributes every paragraph opens with (font, style, rise, size, spacing).
    const std::string opening = "[1=0][4=0][7=0][2=240][5=0]";
    // If the opening differs, the substring after it would be misaligned, so the test stops here
    // for that case.
    ASSERT_EQ(all.compare(0, opening.size(), opening), 0) << all;
    EXPECT_EQ(all.substr(opening.size()), c.attributes) << c.rtf;
  }
}

TEST(RtfBody, ParagraphState) {
  {
    // \fi-100 shows that a negative first indent is kept as given; \keep and \keepn both set their
    // own flags.
    Read r("{\\rtf1 \\pard\\ri500\\li200\\fi-100\\sb60\\sa120\\qc\\keep\\keepn a\\par\\pard b\\par}");
    TTextParagraph& a = r.Text(0);
    EXPECT_EQ(a.rightIndent, 500);
    EXPECT_EQ(a.leftIndent, 200);
    EXPECT_EQ(a.firstIndent, -100);
    EXPECT_EQ(a.spaceBefore, 60);
    EXPECT_EQ(a.spaceAfter, 120);
    EXPECT_EQ(a.alignment, alCentred);
    EXPECT_TRUE(a.keep && a.keepNext);
    TTextParagraph& b = r.Text(1);
    // The first paragraph set \ri500, and \pard does not restore the right indent, while it does
    // clear the left indent, the alignment and the keep flags.
    EXPECT_EQ(b.rightIndent, 500) << "\\pard keeps the right indent";
    EXPECT_EQ(b.leftIndent, 0);
    EXPECT_EQ(b.alignment, alLeft);
    EXPECT_FALSE(b.keep || b.keepNext);
  }
  // \slmult1 makes \sl a multiple of single spacing; \sl alone and \pard
  // go back to at-least spacing.
  struct Spacing {
    const char* words;
    int16_t expected;
    bool multiple;
  } spacings[] = {{"\\sl360\\slmult1", 360, true},           {"\\sl1000", 0, false},
                  {"\\sl-300", -300, false},                 {"\\sl240\\slmult0", 240, false},
                  {"\\sl276\\slmult1\\sl300", 300, false},     {"\\sl276\\slmult1\\pard", 0, false},
                  {"\\sl20000\\slmult1", 20000, true}};
  // A later \sl without \slmult clears the multiple flag (276 then 300 gives 300, not a multiple),
  // and \pard resets both the value and the flag.
  for (const Spacing& s : spacings) {
    Read r(std::string("{\\rtf1 \\pard") + s.words + " a\\par}");
    EXPECT_EQ(r.Text(0).lineSpacing, s.expected) << s.words;
    EXPECT_EQ(r.Text(0).lineSpacingMultiple, s.multiple) << s.words;
  }
  // \shading5000 mixes the pattern colour (2) and the background colour (1) half and half.
  Read r("{\\rtf1{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue100;}\\pard\\shading5000\\cbpat1\\cfpat2 a\\par"
         "\\pard b\\par}");
  // Colour 1 (red 200) reads as 0x0000C8 and colour 2 (blue 100) as 0x640000, blue in the high
  // byte; half of each gives 0x320064. \pard then clears the shading to clNone.
  EXPECT_EQ(r.Text(0).shading, Blend(0x640000u, 0x0000C8u, 0.5f));
  EXPECT_EQ(r.Text(0).shading, 0x320064u);
  EXPECT_EQ(r.Text(1).shading, clNone);
}

TEST(RtfBody, TabsAndBorders) {
  Read r("{\\rtf1 \\pard\\tx1000\\tqr\\tx3000 a\\par b\\par\\pard c\\par"
         "\\pard\\brdrb\\brdrs\\brdrw15\\brsp20 d\\par e\\par\\pard f\\par}");
  // NextTabStop returns the position in the low 16 bits and the tab's kind above them, so the
  // first stop compares only the position.
  EXPECT_EQ(r.Text(0).tabs->NextTabStop(0) & 0xFFFF, 1000u);
  // From 1000 the next stop is 3000, and \tqr sets its kind to 1 in the high bits.
  EXPECT_EQ(r.Text(0).tabs->NextTabStop(1000), (1u << 16) | 3000u) << "the right tab";
  // The tab set is compared by pointer: a paragraph without \pard reuses the same object.
  EXPECT_EQ(r.Text(0).tabs, r.Text(1).tabs) << "following paragraphs share the set";
  EXPECT_EQ(r.Text(2).tabs->NextTabStop(0) & 0xFFFF, 720u) << "\\pard goes back to the default set";
  EXPECT_EQ(r.Text(0).borders, DefaultBorderDefinition());
  // \brdrw15 sets the bottom border's width and \brsp20 the space between the border and the text.
  EXPECT_EQ(r.Text(3).borders->GetWidth(bsBottom), 15);
  EXPECT_EQ(r.Text(3).borders->GetSpacing(bsBottom), 20);
  EXPECT_EQ(r.Text(3).borders, r.Text(4).borders) << "equal borders share one definition";
  // After \pard the paragraph goes back to the shared default border definition, compared by
  // pointer.
  EXPECT_EQ(r.Text(5).borders, DefaultBorderDefinition());
}

TEST(RtfBody, UnicodeCharacters) {
  {
    // \u173, a soft hyphen, is the hyphen drawn only where a line breaks.
    Read r("{\\rtf1 Sel\\u173\\'adskap\\par}");
    EXPECT_EQ(Visible(r.Text(0)), "Sel\x1cskap");
  }
  {
    Read r("{\\rtf1 a\\u8804?b}");
    TTextParagraph& p = r.Text(0);
    EXPECT_EQ(Visible(p), "a#0b");
    auto* symbol = dynamic_cast<TUniCodeSymbolGraphic*>(p.Objects().at(0).graphic.get());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->symbol, u'\u2264');
    EXPECT_EQ(symbol->text, "?");
  }
  {
    Read r("{\\rtf1 \\uc0\\u8804?}");
    EXPECT_EQ(Visible(r.Text(0)), "#0?") << "with no stand-in count the ? is text";
  }
  {
    // Characters of code page 1252 are its bytes in the text, whatever
    // stands in for them: the euro sign with "?", LibreOffice's letters
    // with their own byte.
    Read r("{\\rtf1 \\u8364?100 p\\u229\\'e5 \\u8222?\\u8220?\\uc0\\u8211\\u65}");
    EXPECT_EQ(Visible(r.Text(0)), "\x80" "100 p\xE5 \x84\x93\x96" "A");
    EXPECT_TRUE(r.Text(0).Objects().empty());
  }
  {
    Read r("{\\rtf1 \\uc2\\u-3913\\'80\\'81c}");
    auto* symbol = dynamic_cast<TUniCodeSymbolGraphic*>(r.Text(0).Objects().at(0).graphic.get());
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->symbol, char16_t(0xF0B7)) << "negative codes stand for those above 32767";
    EXPECT_EQ(symbol->text, "\x80\x81");
    EXPECT_EQ(Visible(r.Text(0)), "#0c");
  }
}

TEST(RtfBody, NumberingFields) {
  // \chpgn, the NUMPAGES field, \numpages and \sectnum each become a numbering graphic in order,
  // which gives the four objects checked below.
  Read r("{\\rtf1 \\pgnucrm Side \\chpgn  av {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}\\numpages\\sectnum}");
  TTextParagraph& p = r.Text(0);
  ASSERT_EQ(p.Objects().size(), 4u);
  auto* page = dynamic_cast<TNumberingGraphic*>(p.Objects()[0].graphic.get());
  auto* field = dynamic_cast<TNumberingGraphic*>(p.Objects()[1].graphic.get());
  auto* count = dynamic_cast<TNumberingGraphic*>(p.Objects()[2].graphic.get());
  auto* section = dynamic_cast<TNumberingGraphic*>(p.Objects()[3].graphic.get());
  ASSERT_TRUE(page && field && count && section);
  EXPECT_EQ(page->kind, TNumberingGraphic::PageNumber);
  EXPECT_EQ(page->numberFormat, 2) << "pgnucrm";
  EXPECT_EQ(field->kind, TNumberingGraphic::PageCount) << "the NUMPAGES field in place of its written 9";
  EXPECT_EQ(count->kind, TNumberingGraphic::PageCount);
  EXPECT_EQ(section->kind, TNumberingGraphic::SectionNumber);
  // The two spaces after \chpgn show as one, since the first ends the control word; the field's
  // written "9" does not appear.
  EXPECT_EQ(Visible(p), "Side #0 av #1#2#3");
}

// A cell's text stands in from its edges by the cell's own padding (\clpadt
// for its left, as Word and LibreOffice write it; \clpadl is its top), else
// the row's (\trpaddl, \trpaddr), else the gap (\trgaph); a padding whose
// unit is none (0) leaves the gap in force. A cell's padding ends at its
// \cellx.
TEST(RtfBody, CellPaddingAsWritersGiveIt) {
  const struct {
    const char* row;
    const char* firstCell;
    int left0, right0, left1, right1;
  } cases[] = {
      {"\\trgaph108", "", 108, 108, 108, 108},
      {"\\trgaph108\\trpaddl0\\trpaddfl3", "", 0, 108, 0, 108},
      {"\\trgaph108\\trpaddfl0\\trpaddl50\\trpaddr50\\trpaddfr0", "", 108, 108, 108, 108},
      {"\\trpaddft3\\trpaddt0\\trpaddfl3\\trpaddl0\\trpaddfr3\\trpaddr0",
       "\\clpadft3\\clpadt57\\clpadfr3\\clpadr57", 57, 57, 0, 0},
      {"\\trgaph108", "\\clpadl300\\clpadfl3", 108, 108, 108, 108},
      {"\\trgaph108\\trleft-108\\trpaddl108\\trpaddr108\\trpaddfl3\\trpaddfr3", "\\clpadt20\\clpadft3", 20, 108,
       108, 108},
  };
  // Two cells are always defined, at 2000 and 5000, so the first cell's own padding can be
  // compared with the second cell, which falls back to the row or the gap.
  for (const auto& c : cases) {
    Read r(std::string("{\\rtf1 \\trowd") + c.row + c.firstCell +
           "\\cellx2000\\cellx5000\\intbl A\\cell B\\cell\\row}");
    auto* row = dynamic_cast<TTableRow*>(r.Paragraphs().at(0));
    ASSERT_TRUE(row) << c.row;
    ITableDefinition& def = *row->definition;
    // In the fourth case the first cell's \clpadt57 and \clpadr57 (unit 3) give 57 on both sides,
    // while the second cell takes the row's zero paddings; in the fifth, \clpadl300 is a top
    // padding, so the left stays at the 108 gap.
    EXPECT_EQ(def.GetCellPaddingLeft(0), c.left0) << c.row << c.firstCell;
    EXPECT_EQ(def.GetCellPaddingRight(0), c.right0) << c.row << c.firstCell;
    EXPECT_EQ(def.GetCellPaddingLeft(1), c.left1) << c.row << c.firstCell;
    EXPECT_EQ(def.GetCellPaddingRight(1), c.right1) << c.row << c.firstCell;
  }
}

// What a group sets of a paragraph's place ends with the group: the \pard
// in a list item's label group leaves the item in its cell, its alignment
// as it was; a paragraph at a table level (\itap1) is in the table.
TEST(RtfBody, AGroupsEndBringsBackTheParagraphsPlace) {
  // The label group's \pard and \plain are undone at its closing brace, so "Punkt" stays in the
  // cell with the \qr set before the group.
  Read r("{\\rtf1 \\trowd\\cellx2000\\cellx5000\\pard\\intbl\\qr{\\listtext\\pard\\plain 1.\\tab}Punkt\\cell"
         "\\pard\\itap1 B\\cell\\row\\pard after\\par}");
  auto paragraphs = r.Paragraphs();
  ASSERT_EQ(paragraphs.size(), 2u);
  auto* row = dynamic_cast<TTableRow*>(paragraphs[0]);
  ASSERT_TRUE(row);
  // The list label and the item text end up in one paragraph, the label's tab between them.
  auto& item = dynamic_cast<TTextParagraph&>(*row->CellText(0).First());
  EXPECT_EQ(Visible(item), "1.\tPunkt");
  // Alignment 1 here is what \qr produces, as set before the label group.
  EXPECT_EQ(item.alignment, 1);
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*row->CellText(1).First())), "B");
  EXPECT_EQ(Visible(r.Text(1)), "after");
}

TEST(RtfBody, Tables) {
  {
    Read r("{\\rtf1 \\trowd\\trgaph108\\trleft-108\\clcbpat1\\cellx2000\\clvmgf\\clvertalc\\cellx5000"
           "\\intbl A\\cell B\\cell\\row after\\par}");
    auto paragraphs = r.Paragraphs();
    ASSERT_EQ(paragraphs.size(), 2u);
    auto* row = dynamic_cast<TTableRow*>(paragraphs[0]);
    ASSERT_TRUE(row);
    ITableDefinition& def = *row->definition;
    ASSERT_EQ(def.GetCellCount(), 2);
    EXPECT_EQ(def.GetCell(0).rightEdge, 2000);
    // The cell's rightEdge is its width from the previous edge: 5000 - 2000 = 3000.
    EXPECT_EQ(def.GetCell(1).rightEdge, 3000);
    EXPECT_EQ(def.GetCell(1).verticalMerge, 1);
    EXPECT_EQ(def.GetCell(1).verticalAlign, 1);
    // \clcbpat1 belonged to the first cell only; if the cell state were not cleared after \cellx,
    // the second cell would inherit it.
    EXPECT_EQ(def.GetCell(1).backgroundColor, clNone) << "the cell state is cleared after \\cellx";
    EXPECT_EQ(def.GetGap(), 108);
    EXPECT_EQ(def.GetLeft(), -108);
    EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*row->CellText(0).First())), "A");
    EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*row->CellText(1).First())), "B");
    EXPECT_EQ(Visible(r.Text(1)), "after");
  }
  {
    Read r("{\\rtf1 \\trowd\\cellx2000\\cellx5000 A\\cell B\\cell\\row}");
    auto paragraphs = r.Paragraphs();
    // The row is still made from the definition, but the text without \intbl becomes two ordinary
    // paragraphs before it.
    ASSERT_EQ(paragraphs.size(), 3u) << "without \\intbl the paragraphs go into the section";
    EXPECT_EQ(Visible(r.Text(0)), "A");
    EXPECT_EQ(Visible(r.Text(1)), "B");
    EXPECT_TRUE(dynamic_cast<TTableRow*>(paragraphs[2]));
  }
}

TEST(RtfBody, SectionsHeadersAndFooters) {
  // Only \header and \footer are kept in this case; the \headerf group leaves one.header pointing
  // at "Top".
  Read r("{\\rtf1\\paperw11906\\paperh16838\\margl1000 {\\header Top}{\\footer Bottom}{\\headerf First}"
         "One\\sect\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906 Two\\par}");
  ASSERT_EQ(r.document.sections.size(), 2u);
  TTextSection& one = *r.document.sections[0];
  TTextSection& two = *r.document.sections[1];
  EXPECT_EQ(one.paperWidth, 11906);
  EXPECT_EQ(one.marginLeft, 1000);
  EXPECT_FALSE(one.landscape);
  ASSERT_TRUE(one.header && one.footer);
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*one.header->First())), "Top");
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*one.footer->First())), "Bottom");
  // The header pointer itself is shared, so changing one section's header changes the other's.
  EXPECT_EQ(one.header, two.header) << "the next section takes over header and footer";
  EXPECT_TRUE(two.landscape);
  EXPECT_EQ(two.paperWidth, 16838);
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*one.First())), "One");
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*two.First())), "Two");
}

// \sbknone, as LibreOffice writes it around every section of columns: the
// section goes on on the page; \sectd asks for a new page again. The
// "\par\sect" LibreOffice ends a section with adds no empty paragraph.
TEST(RtfBody, AContinuousSectionBreakIsKept) {
  Read r("{\\rtf1\\sectd\\sbknone\\pagebb One\\par\\sect\\sectd\\sbknone\\cols2 Two\\sect\\sectd Three\\par}");
  ASSERT_EQ(r.document.sections.size(), 3u);
  // First equal to Last means one paragraph only: the "\par\sect" pair did not add an empty
  // paragraph.
  EXPECT_EQ(r.document.sections[0]->First(), r.document.sections[0]->Last());
  EXPECT_EQ(r.document.sections[1]->First(), r.document.sections[1]->Last());
  EXPECT_TRUE(r.document.sections[0]->continuous);
  EXPECT_TRUE(r.document.sections[1]->continuous);
  EXPECT_EQ(r.document.sections[1]->columnCount, 2);
  // \sectd without \sbknone gives back a page break before the third section.
  EXPECT_FALSE(r.document.sections[2]->continuous);
}

// A picture given a new size (a header's logo fitted to its page) takes it
// as its scale, its crops kept out.
TEST(RtfBody, APictureTakesANewSizeAsItsScale) {
  TPrintablePicture picture(nullptr);
  picture.goalWidth = 4000;
  picture.goalHeight = 2200;
  picture.cropTop = picture.cropBottom = 100;
  // The height without crops is 2200 - 2*100 = 2000, so a height of 1000 is a scale of 50; the
  // width 2000 on a goal of 4000 is also 50.
  picture.SetHeight(1000);
  picture.SetWidth(2000);
  EXPECT_EQ(picture.scaleY, 50);
  EXPECT_EQ(picture.scaleX, 50);
  EXPECT_EQ(picture.GetHeight(), 1000);
  EXPECT_EQ(picture.GetWidth(), 2000);
  // A negative height is clamped to zero rather than giving a negative scale.
  picture.SetHeight(-5);
  EXPECT_EQ(picture.GetHeight(), 0);
}

TEST(RtfBody, PicturesAndTheirAlternatives) {
  const std::string png = "{\\pict\\pngblip\\picwgoal600\\pichgoal300\\picscalex50 " + PngHex() + "}";
  const std::string jpeg = "{\\pict\\jpegblip\\picwgoal800\\pichgoal400 " + JpegHex() + "}";
  const std::string dib = "{\\pict\\dibitmap0\\picwgoal100\\pichgoal100 " +
                          Hex(platform::gfx::EncodeDib(Pixels(4, 4))) + "}";
  struct Case {
    std::string body;
    std::vector<TPdfPicture::TKind> kinds;
  } cases[] = {
      {"{\\*\\shppict" + png + "}{\\nonshppict" + dib + "}", {TPdfPicture::TKind::Raster}},
      // The JPEG is made, so the alternative is not used.
      {"{\\*\\shppict" + jpeg + "}{\\nonshppict" + dib + "}", {TPdfPicture::TKind::Jpeg}},
      // A damaged preferred picture falls back to the alternative.
      {"{\\*\\shppict{\\pict\\pngblip 0102030405}}{\\nonshppict" + dib + "}", {TPdfPicture::TKind::Raster}},
      {"{\\*\\shppict{\\pict\\macpict 0102}}{\\nonshppict" + png + "}", {TPdfPicture::TKind::Raster}},
      {png + jpeg, {TPdfPicture::TKind::Raster, TPdfPicture::TKind::Jpeg}},
  };
  // Each object of the first paragraph must be a TPdfPicture of the expected kind, in the order
  // the pictures appear.
  for (const Case& c : cases) {
    Read r("{\\rtf1 " + c.body + "}");
    TTextParagraph& p = r.Text(0);
    ASSERT_EQ(p.Objects().size(), c.kinds.size()) << c.body.substr(0, 60);
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      ASSERT_TRUE(PictureOf(p, i));
      EXPECT_EQ(PictureOf(p, i)->Kind(), c.kinds[i]);
    }
  }
  Read r("{\\rtf1 " + png + "}");
  auto* printable = dynamic_cast<TPrintablePicture*>(r.Text(0).Objects()[0].graphic.get());
  ASSERT_TRUE(printable);
  // \picscalex50 halves the width goal 600 to 300; the height keeps its scale of 100, so it stays
  // 300.
  EXPECT_EQ(printable->GetWidth(), 300) << "600 at 50 %";
  EXPECT_EQ(printable->GetHeight(), 300);
  // An absurd scale stays inside the range of page positions.
  Read huge("{\\rtf1 {\\pict\\pngblip\\picwgoal600\\pichgoal300\\picscalex2147483647 " + PngHex() + "}}");
  auto* big = dynamic_cast<TPrintablePicture*>(huge.Text(0).Objects()[0].graphic.get());
  ASSERT_TRUE(big);
  // A width of 600 at 2147483647 % would overflow, so it is clamped at 1 << 28.
  EXPECT_EQ(big->GetWidth(), 1 << 28);
  // A damaged picture outside \shppict is left out, as one in \shppict
  // is; the text around it reads on.
  Read damaged("{\\rtf1 a{\\pict\\pngblip 0102}b}");
  // The damaged picture makes no object, and the text before and after it joins into one run.
  EXPECT_TRUE(damaged.Text(0).Objects().empty());
  EXPECT_EQ(Visible(damaged.Text(0)), "ab");
}

TEST(RtfBody, ShapesShowTheirResultAndFieldResultsStayInTheirGroup) {
  // A shape whose properties make no drawing object shows its result; the
  // DATE field is computed again under the clock, in its old result's bold.
  const kor::ScopedFixedClock clock(2026, 2, 1);
  Read r("{\\rtf1 {\\shp{\\*\\shpinst\\shpleft0{\\sp{\\sn shapeType}{\\sv boks}}}{\\shprslt boks}} "
         "{\\field{\\*\\fldinst DATE \\\\* MERGEFORMAT}{\\fldrslt \\b 31.12.2025}} etter}");
  // The shape's properties make no drawing object, so its \shprslt text is shown; the DATE field
  // is recomputed from the fixed clock.
  EXPECT_EQ(Visible(r.Text(0)), "boks 01.02.2026 etter");
  const std::string attributes = Attributes(r.Text(0));
  // The bold from the old result surrounds only the new date and is switched off before " etter",
  // so the field result's attributes end with its group.
  EXPECT_NE(attributes.find("[3=1]01.02.2026[4=0] etter"), std::string::npos) << attributes;
}

std::string Field(const std::string& instruction, const std::string& result) {
  // Builds a field group whose \fldrslt holds the old result; the reader replaces this result with
  // what it computes.
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + result + "}}";
}

TEST(RtfBody, TheReaderComputesTheFieldsLeftInTheBody) {
  const kor::ScopedFixedClock clock(2026, 3, 14, 9, 30);
  kor::TRef<kor::TListDispatch> data = kor::MakeRef<kor::TListDispatch>();
  data->SetProperty("Navn", kor::Variant("Ola"));
  // Each SYMBOL keeps its result, which holds the next one: past the bound
  // the rest is left out and the reading goes on after it.
  std::string nested = "innerst";
  // Forty nested SYMBOL fields, each holding the next in its result, go deeper than the reader's
  // bound for nested fields.
  for (int i = 0; i < 40; ++i) nested = Field("SYMBOL x", nested);
  struct Case {
    std::string field;
    kor::IDispatch* data;
    std::string text;
  } cases[] = {
      {Field("QUOTE \"ny\"", "gammel"), nullptr, "ny"},
      {Field("DATE \\\\@ \"dd.MM.yyyy\"", "01.01.2000"), nullptr, "14.03.2026"},
      {Field("MERGEFIELD Navn", "gammel"), data.get(), "Ola"},
      {Field("MERGEFIELD Navn", "gammel"), nullptr, ""},
      {nested, nullptr, ""},
  };
  // The second paragraph checks that reading resumes correctly after each field, including the one
  // cut off at the nesting bound.
  for (const Case& c : cases) {
    Read r("{\\rtf1 <" + c.field + ">\\par etter\\par}", c.data);
    // Without merge data a MERGEFIELD yields empty text instead of keeping its old result
    // "gammel".
    EXPECT_EQ(Visible(r.Text(0)), "<" + c.text + ">") << c.field;
    EXPECT_EQ(Visible(r.Text(1)), "etter") << c.field;
  }
}

TEST(RtfBody, ColoursAndFontsComeFromTheTablesTheReaderIsGiven) {
  kor::TRef<TRTFFileDocHeader> header = kor::MakeRef<TRTFFileDocHeader>();
  TTextDocument document;
  // A reader created on a header starts out using that header's colour and font tables.
  kor::TRef<TRTFFileReader> reader = TRTFFileReader::Create(document, nullptr, *header);
  EXPECT_EQ(reader->GetColorTable(), header->colortbl);
  EXPECT_EQ(reader->GetFontTable(), header->fonttbl);

  kor::TRef<TColorTableReader> colors = kor::MakeRef<TColorTableReader>();
  colors->AddColor(0x00FF00u);
  kor::TRef<TRtfFontTableReader> fonts = kor::MakeRef<TRtfFontTableReader>();
  fonts->Fonts().AddFontInfo(0, "Courier New", "", 0, fmodern, 0, "");
  reader->SetColorTable(colors.get());
  reader->SetFontTable(fonts.get());
  EXPECT_EQ(reader->GetColorTable(), colors.get());
  // Setting the reader's tables writes through to the header, so the header's pointers now name
  // the tables given here.
  EXPECT_EQ(header->fonttbl, fonts.get()) << "the tables are the header's";

  // \shading10000 uses the pattern colour alone, and both pattern and background point at colour
  // 1, the green added above; the stream begins at the body, with no \rtf1 header.
  kor::MemoryStream stream("{\\pard\\shading10000\\cfpat1\\cbpat1 a\\par}");
  TRtfStreamtokenizer tokenizer(stream, true);
  reader->ReadBody(tokenizer);
  auto* first = dynamic_cast<TTextParagraph*>(document.sections.at(0)->First());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->shading, 0x00FF00u);
  ASSERT_TRUE(document.fonts.GetFont(0));
  // The font table given to the reader is copied into the document's fonts at ReadBody.
  EXPECT_EQ(document.fonts.GetFont(0)->Name(), "Courier New");
}

TEST(RtfBody, ShapesBecomeDrawingObjectsOfTheirParagraph) {
  Read r("{\\rtf1 Foran {\\shp{\\*\\shpinst\\shpleft100\\shptop0\\shpright2100\\shpbottom1000\\shpz2"
         "{\\sp{\\sn shapeType}{\\sv 202}}{\\shptxt \\pard Hei {\\b du}\\par Linje to\\par}}"
         "{\\shprslt reserve}} etter\\par}");
  // The two spaces are the one after "Foran" and the one after the shape group; the \shprslt text
  // "reserve" is left out because a drawing object was made.
  EXPECT_EQ(Visible(r.Text(0)), "Foran  etter") << "the result is not shown beside the object";
  std::vector<const TParagraphObject*> objects;
  r.Text(0).CollectObjects(objects);
  ASSERT_EQ(objects.size(), 1u);
  auto* shape = dynamic_cast<TDrawingObject*>(objects[0]->positioned.get());
  ASSERT_TRUE(shape);
  // shapeKind 6 is what shapeType 202 gives; zOrder adds 10000 to \shpz2, and the width is
  // \shpright - \shpleft = 2100 - 100 = 2000.
  EXPECT_EQ(shape->shapeKind, 6);
  EXPECT_EQ(shape->zOrder, 10002);
  EXPECT_EQ(shape->positioning.width, 2000);
  ASSERT_TRUE(shape->text && shape->text->First());
  // The \shptxt group becomes the shape's own text: two paragraphs, the bold "du" joined to "Hei "
  // in the first.
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*shape->text->First())), "Hei du");
  ASSERT_TRUE(shape->text->First()->Next());
  EXPECT_EQ(Visible(dynamic_cast<TTextParagraph&>(*shape->text->First()->Next())), "Linje to");
}
