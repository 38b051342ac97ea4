/*
 * Builds the font objects that the PDF printer writes, and measures their widths. KOR_PUBLISH
 * lists which fields each font class writes as dictionary keys, some of them through getters only.
 * Standard fonts take their widths and box from built-in tables. TrueType fonts are measured from
 * the face at an em of 1000, so their widths come out in thousandths of the em. The Wingdings
 * replacement is a Type 3 font whose glyphs come from the first of several installed faces that
 * has each sign. TextWidth records every byte it measures, only those bytes get nonzero widths and
 * glyph procedures, and so Complete must run after all text has been measured.
 */
#include "pdf/print/PDFFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pdf/print/Base14Widths.h"
#include "platform/gfx/Font.h"
#include "library/text/Win1252.h"

namespace pagrin {

using kor::Variant;

// The font box is published through GetFontBBox with no setter, built from boxLeft, boxBottom,
// boxRight and boxTop.
KOR_PUBLISH(TFontDesc) {
  p.Property("Flags", &TFontDesc::flags);
  p.Property("Ascent", &TFontDesc::ascent);
  p.Property("Descent", &TFontDesc::descent);
  p.Property("CapHeight", &TFontDesc::capHeight);
  p.Property("FontBBox", &TFontDesc::GetFontBBox, nullptr);
  p.Property("ItalicAngle", &TFontDesc::italicAngle);
  p.Property("FontName", &TFontDesc::fontName);
}

// FontDescriptor, LastChar and Widths are published through getters only, computed from the
// descriptor, firstChar and widths.
KOR_PUBLISH(TPdfFont) {
  p.Property("Name", &TPdfFont::GetName, &TPdfFont::SetName);
  p.Property("BaseFont", &TPdfFont::GetBaseFont, &TPdfFont::SetBaseFont);
  p.Property("Encoding", &TPdfFont::encoding);
  p.Property("FontDescriptor", &TPdfFont::FontDescriptorProp, nullptr);
  p.Property("FirstChar", &TPdfFont::firstChar);
  p.Property("LastChar", &TPdfFont::LastCharProp, nullptr);
  p.Property("Widths", &TPdfFont::WidthsProp, nullptr);
}

KOR_PUBLISH(TPdfBase14Font) {}
KOR_PUBLISH(TPdfTrueTypeFont) {}
KOR_PUBLISH(TPdfType3Font) {
  p.Property("FontBBox", &TPdfType3Font::fontBBox);
  p.Property("FontMatrix", &TPdfType3Font::fontMatrix);
  p.Property("CharProcs", &TPdfType3Font::charProcs);
  p.Property("ToUnicode", &TPdfType3Font::toUnicode);
}

Variant TFontDesc::GetFontBBox() const {
  return Variant(std::vector<Variant>{Variant(boxLeft), Variant(boxBottom), Variant(boxRight), Variant(boxTop)});
}

// Every font starts with WinAnsiEncoding; a Type 3 font replaces it with its own Differences
// dictionary in Complete.
TPdfFont::TPdfFont(kor::TObject* owner) : TPDFDictionary(owner) {
  SetTypeName("Font");
  encoding = MakePDFName("WinAnsiEncoding");
}

// Codes never passed to TextWidth or MarkUsed get 0, so the array carries widths only for bytes
// the document uses. A code of 256 or more, which arises when firstChar plus the count passes 255,
// also gets 0.
Variant TPdfFont::GetWidths() {
  std::vector<Variant> list;
  list.reserve(widths.size());
  for (size_t i = 0; i < widths.size(); ++i) {
    const size_t code = static_cast<size_t>(firstChar) + i;
    list.emplace_back(static_cast<int32_t>(code < 256 && measured_[code] ? widths[i] : 0));
  }
  return Variant(std::move(list));
}

// With firstChar 32 and 224 widths the last code is 255; with no widths it is firstChar − 1.
int32_t TPdfFont::GetLastChar() { return firstChar + static_cast<int32_t>(widths.size()) - 1; }

void TPdfFont::MarkUsed(std::string_view text) {
  // measured_ holds one bit per byte value, and the unsigned char keeps bytes above 127 from
  // indexing negatively.
  for (unsigned char c : text) measured_.set(c);
}

double TPdfFont::TextWidth(int32_t size, std::string_view text) {
  MarkUsed(text);
  int64_t sum = 0;
  for (unsigned char c : text) {
    const int32_t at = c - firstChar;
    if (at >= 0 && static_cast<size_t>(at) < widths.size()) sum += widths[static_cast<size_t>(at)];
  }
  // Widths are in thousandths of the em and size is in twips, so the result is in points. "A" at
  // 667 in a 240-twip font gives 667 × 240 / 20 / 1000 = 8.004. Bytes outside firstChar..LastChar
  // add nothing but are still marked as used.
  return static_cast<double>(sum) * size / 20.0 / 1000.0;
}

TPdfBase14Font::TPdfBase14Font(kor::TObject* owner) : TPdfFont(owner) { SetSubtype(MakePDFName("Type1")); }

TPdfTrueTypeFont::TPdfTrueTypeFont(kor::TObject* owner) : TPdfFont(owner) { SetSubtype(MakePDFName("TrueType")); }

namespace {

// One row per standard font: the descent, then the font box as left, bottom, right and top, all in
// thousandths of the em. CreateBase14Font also uses the box top as the ascent.
struct Base14Metrics {
  const char* name;
  const int16_t* widths;  // nullptr: 600 for every code
  int32_t descent, left, bottom, right, top;
};

constexpr Base14Metrics kBase14[] = {
    {"Helvetica", kHelveticaWidths, -207, -166, -225, 1000, 931},
    {"Helvetica-Bold", kHelveticaBoldWidths, -207, -170, -170, 1003, 962},
    {"Helvetica-Oblique", kHelveticaWidths, -207, -170, -225, 1116, 931},
    {"Helvetica-BoldOblique", kHelveticaBoldWidths, -207, -174, -228, 1114, 962},
    {"Courier", nullptr, -157, -28, -250, 628, 805},
    {"Courier-Bold", nullptr, -142, -113, -250, 749, 801},
    {"Courier-Oblique", nullptr, -157, -28, -250, 742, 805},
    {"Courier-BoldOblique", nullptr, -157, -28, -250, 742, 805},
    {"Times-Roman", kTimesRomanWidths, -217, -168, -218, 1000, 898},
    {"Times-Bold", kTimesBoldWidths, -205, -168, -218, 1000, 935},
    {"Times-Italic", kTimesItalicWidths, -205, -169, -217, 1010, 883},
    {"Times-BoldItalic", kTimesBoldItalicWidths, -205, -200, -218, 921, 820},
};

}  // namespace

// A name that is not in kBase14 gives an empty Variant and creates no object.
Variant CreateBase14Font(TPDFFile& file, const std::string& baseFontName) {
  const Base14Metrics* metrics = nullptr;
  for (const Base14Metrics& m : kBase14)
    if (baseFontName == m.name) metrics = &m;
  if (!metrics) return {};
  Variant v = file.NewObject(TPdfBase14Font::StaticClass(), {}, true);
  auto* font = PDFObjectOf<TPdfBase14Font>(v);
  font->SetBaseFont(Variant(baseFontName));
  font->firstChar = 0;
  // A row with no width table keeps 600 for all 256 codes; any other row takes its 256 widths from
  // its table.
  font->widths.assign(256, 600);
  if (metrics->widths) font->widths.assign(metrics->widths, metrics->widths + 256);
  TFontDesc& desc = font->FontDesc();
  desc.ascent = metrics->top;
  desc.descent = metrics->descent;
  desc.boxLeft = metrics->left;
  desc.boxBottom = metrics->bottom;
  desc.boxRight = metrics->right;
  desc.boxTop = metrics->top;
  return v;
}

// Only the ascent, the descent and the box are set; flags and the other descriptor fields keep
// their values.
void SetDescriptorMetrics(TFontDesc& desc, const TTrueTypeMetrics& metrics) {
  desc.ascent = metrics.ascent;
  desc.descent = metrics.descent;
  desc.boxLeft = metrics.boxLeft;
  desc.boxBottom = metrics.boxBottom;
  desc.boxRight = metrics.boxRight;
  desc.boxTop = metrics.boxTop;
}

char32_t SymbolFontCharacter(unsigned char code) {
  // The Symbol font's encoding from code 32 on; 0 for codes without a
  // character, the private-use code points for its pieces of brackets.
  static const char32_t kCharacters[224] = {
      0x0020, 0x0021, 0x2200, 0x0023, 0x2203, 0x0025, 0x0026, 0x220B, 0x0028, 0x0029, 0x2217, 0x002B, 0x002C, 0x2212,
      0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
      0x003C, 0x003D, 0x003E, 0x003F, 0x2245, 0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399,
      0x03D1, 0x039A, 0x039B, 0x039C, 0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9,
      0x039E, 0x03A8, 0x0396, 0x005B, 0x2234, 0x005D, 0x22A5, 0x005F, 0xF8E5, 0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5,
      0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3,
      0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6, 0x007B, 0x007C, 0x007D, 0x223C, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      0, 0, 0x20AC, 0x03D2, 0x2032, 0x2264, 0x2044, 0x221E, 0x0192, 0x2663, 0x2666, 0x2665, 0x2660, 0x2194,
      0x2190, 0x2191, 0x2192, 0x2193, 0x00B0, 0x00B1, 0x2033, 0x2265, 0x00D7, 0x221D, 0x2202, 0x2022, 0x00F7, 0x2260,
      0x2261, 0x2248, 0x2026, 0xF8E6, 0xF8E7, 0x21B5, 0x2135, 0x2111, 0x211C, 0x2118, 0x2297, 0x2295, 0x2205, 0x2229,
      0x222A, 0x2283, 0x2287, 0x2284, 0x2282, 0x2286, 0x2208, 0x2209, 0x2220, 0x2207, 0xF6DA, 0xF6D9, 0xF6DB, 0x220F,
      0x221A, 0x22C5, 0x00AC, 0x2227, 0x2228, 0x21D4, 0x21D0, 0x21D1, 0x21D2, 0x21D3, 0x25CA, 0x2329, 0xF8E8, 0xF8E9,
      0xF8EA, 0x2211, 0xF8EB, 0xF8EC, 0xF8ED, 0xF8EE, 0xF8EF, 0xF8F0, 0xF8F1, 0xF8F2, 0xF8F3, 0xF8F4, 0, 0x232A,
      0x222B, 0x2320, 0xF8F5, 0x2321, 0xF8F6, 0xF8F7, 0xF8F8, 0xF8F9, 0xF8FA, 0xF8FB, 0xF8FC, 0xF8FD, 0xF8FE, 0};
  // The table is indexed from code 32, so its 224 entries cover 32 to 255; lower codes have no
  // character.
  return code < 32 ? 0 : kCharacters[code - 32];
}

char32_t WingdingsCharacter(unsigned char code) {
  // Wingdings' codes from 32 on, as the characters that Unicode took from
  // it; where a sign has a long-standing character of its own (the
  // telephone, the envelope, the check mark) that one, which more fonts
  // have. 0 where Wingdings has no sign.
  static const char32_t kCharacters[224] = {
      0x0020, 0x270F, 0x2702, 0x2701, 0x1F453, 0x1F56D, 0x1F56E, 0x1F56F,
      0x260E, 0x2706, 0x2709, 0x1F583, 0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,
      0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B, 0x1F5AE,
      0x1F5B0, 0x1F5B2, 0x1F5B3, 0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707, 0x270D,
      0x1F58E, 0x270C, 0x1F44C, 0x1F44D, 0x1F44E, 0x261C, 0x261E, 0x261D,
      0x261F, 0x1F590, 0x263A, 0x1F610, 0x2639, 0x1F4A3, 0x2620, 0x1F3F3,
      0x1F3F1, 0x2708, 0x263C, 0x1F4A7, 0x2744, 0x1F546, 0x271E, 0x1F548,
      0x2720, 0x2721, 0x262A, 0x262F, 0x0950, 0x2638, 0x2648, 0x2649,
      0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651,
      0x2652, 0x2653, 0x1F670, 0x1F675, 0x25CF, 0x274D, 0x25A0, 0x25A1,
      0x1F790, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25,
      0x2327, 0x2BB9, 0x2318, 0x1F3F5, 0x1F3F6, 0x1F676, 0x1F677, 0,
      0x24EA, 0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466,
      0x2467, 0x2468, 0x2469, 0x24FF, 0x2776, 0x2777, 0x2778, 0x2779,
      0x277A, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x1F662, 0x1F660,
      0x1F661, 0x1F663, 0x1F65E, 0x1F65C, 0x1F65D, 0x1F65F, 0x00B7, 0x2022,
      0x25AA, 0x25CB, 0x1F786, 0x1F788, 0x25C9, 0x25CE, 0x1F53F, 0x25AA,
      0x25FB, 0x1F7C2, 0x2726, 0x2605, 0x2736, 0x2734, 0x2739, 0x2735,
      0x2BD0, 0x2316, 0x27E1, 0x2311, 0x2BD1, 0x272A, 0x2730, 0x1F550,
      0x1F551, 0x1F552, 0x1F553, 0x1F554, 0x1F555, 0x1F556, 0x1F557, 0x1F558,
      0x1F559, 0x1F55A, 0x1F55B, 0x2BB0, 0x2BB1, 0x2BB2, 0x2BB3, 0x2BB4,
      0x2BB5, 0x2BB6, 0x2BB7, 0x1F668, 0x1F66A, 0x1F669, 0x1F66B, 0x1F66C,
      0x1F66E, 0x1F66D, 0x1F66F, 0, 0, 0x232B, 0x2326, 0x2B98,
      0x27A2, 0x2B99, 0x2B9B, 0x2B88, 0x2B8A, 0x2B89, 0x2B8B, 0x2190,
      0x2192, 0x2191, 0x2193, 0x2196, 0x2197, 0x2199, 0x2198, 0x21D0,
      0x21D2, 0x21D1, 0x21D3, 0x21D6, 0x21D7, 0x21D9, 0x21D8, 0x21E6,
      0x21E8, 0x21E7, 0x21E9, 0x2B04, 0x21F3, 0x2B01, 0x2B00, 0x2B03,
      0x2B02, 0x1F8AC, 0x1F8AD, 0x2717, 0x2713, 0x2612, 0x2611, 0,
  };
  // Indexed from code 32 like SymbolFontCharacter; codes below 32 give 0.
  return code < 32 ? 0 : kCharacters[code - 32];
}

TPdfType3Font::TPdfType3Font(kor::TObject* owner) : TPdfFont(owner) {
  SetSubtype(MakePDFName("Type3"));
  symbolCodes = true;
}

namespace {

std::string GlyphName(char32_t c) {
  char name[16];
  // Characters above U+FFFF take a five-digit "u" name, the others "uni" with four digits: U+0041
  // gives "uni0041" and U+10000 gives "u10000".
  std::snprintf(name, sizeof name, c > 0xFFFF ? "u%05X" : "uni%04X", static_cast<unsigned>(c));
  return name;
}

std::string Utf16Hex(char32_t c) {
  char hex[16];
  // Characters above U+FFFF are written as a surrogate pair. U+1F600 leaves 0xF600, whose top ten
  // bits 0x3D and low ten bits 0x200 give "D83DDE00".
  if (c > 0xFFFF) {
    const char32_t v = c - 0x10000;
    std::snprintf(hex, sizeof hex, "%04X%04X", static_cast<unsigned>(0xD800 + (v >> 10)),
                  static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
  } else {
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
  }
  return hex;
}

}  // namespace

void TPdfType3Font::Complete(TPDFFile& file) {
  // The blank is always written: poppler takes the size of a Type 3 font's
  // text from the first width it finds, as if it were half an em, and the
  // blank is that.
  MarkUsed(" ");
  std::vector<Variant> differences;
  std::vector<Variant> procs;
  std::vector<std::string> unicode;
  std::vector<std::string> named;
  // The box of the glyphs drawn: readers of the text take a sign's height
  // from it.
  double boxLeft = 0, boxBottom = 0, boxRight = 0, boxTop = 0;
  bool anyGlyph = false;
  // signs and widths share one index, code − firstChar.
  for (size_t i = 0; i < signs.size(); ++i) {
    const int code = firstChar + static_cast<int>(i);
    const TSign& sign = signs[i];
    // Codes above 255, bytes the text never used and signs with no character get no entry at all.
    if (code > 255 || !Measured(static_cast<unsigned char>(code)) || sign.character == 0) continue;
    const std::string name = GlyphName(sign.character);
    differences.push_back(Variant(static_cast<int64_t>(code)));
    differences.push_back(MakePDFName(name));
    char entry[40];
    std::snprintf(entry, sizeof entry, "<%02X> <", code);
    // Every used code gets its own Differences pair and ToUnicode line, such as "<41> <2022>" for
    // code 0x41 shown as U+2022, even when it shares a glyph name with an earlier code.
    unicode.push_back(entry + Utf16Hex(sign.character) + ">");
    // A name that already has a procedure gets no second one, as CharProcs is keyed by name.
    if (std::find(named.begin(), named.end(), name) != named.end()) continue;
    named.push_back(name);
    // The glyph as a path in thousandths of the em, filled in the colour of
    // the text (d1: the glyph has no colour of its own).
    std::string path;
    double left = 0, bottom = 0, right = 0, top = 0;
    bool any = false;
    if (sign.face) {
      // Outline points are in font units, and scaling them by 1000 / UnitsPerEm gives thousandths
      // of the em: at 2048 units per em, a point at 1024 becomes 500.
      const double scale = 1000.0 / sign.face->UnitsPerEm();
      for (const platform::gfx::FontFace::OutlineStep& step : sign.face->GlyphOutline(sign.glyph)) {
        // A curve step carries three points, a close step none and any other step one. Each step's
        // kind is then written as its operator character.
        const int points = step.kind == platform::gfx::FontFace::OutlineStep::Curve ? 3
                           : step.kind == platform::gfx::FontFace::OutlineStep::Close ? 0
                                                                                       : 1;
        for (int k = 0; k < points; ++k) {
          const double x = step.x[k] * scale, y = step.y[k] * scale;
          // Coordinates are rounded to a tenth.
          path += PDFRealText(std::round(x * 10) / 10) + " " + PDFRealText(std::round(y * 10) / 10) + " ";
          // The glyph's box starts at its first point and widens with each later one.
          if (!any || x < left) left = x;
          if (!any || x > right) right = x;
          if (!any || y < bottom) bottom = y;
          if (!any || y > top) top = y;
          any = true;
        }
        path += static_cast<char>(step.kind);
        path += "\n";
      }
    }
    const int32_t width = widths[i];
    // d1 takes the advance width and the glyph box rounded outwards to integers. A glyph with no
    // outline gets the box 0 0 0 0 and no path.
    std::string content = std::to_string(width) + " 0 " + std::to_string(static_cast<int>(std::floor(left))) + " " +
                          std::to_string(static_cast<int>(std::floor(bottom))) + " " +
                          std::to_string(static_cast<int>(std::ceil(right))) + " " +
                          std::to_string(static_cast<int>(std::ceil(top))) + " d1\n";
    if (any) {
      content += path + "f\n";
      // The font's box is the union of all glyph boxes drawn, started by the first glyph that has
      // points.
      boxLeft = anyGlyph ? std::min(boxLeft, left) : left;
      boxBottom = anyGlyph ? std::min(boxBottom, bottom) : bottom;
      boxRight = anyGlyph ? std::max(boxRight, right) : right;
      boxTop = anyGlyph ? std::max(boxTop, top) : top;
      anyGlyph = true;
    }
    kor::MemoryStream data(std::move(content));
    procs.push_back(Variant(name));
    procs.push_back(file.NewStream(data, {}));
  }
  // The encoding maps each used code to its glyph name, and CharProcs maps each name to its
  // procedure stream.
  encoding = file.NewDictionary({Variant("Type"), MakePDFName("Encoding"), Variant("Differences"),
                                 Variant(std::move(differences))},
                                false);
  charProcs = file.NewDictionary(procs, false);
  // When no glyph was drawn, the box set by CreateWingdingsFont stays.
  if (anyGlyph)
    fontBBox = Variant(std::vector<Variant>{Variant(static_cast<int64_t>(std::floor(boxLeft))),
                                            Variant(static_cast<int64_t>(std::floor(boxBottom))),
                                            Variant(static_cast<int64_t>(std::ceil(boxRight))),
                                            Variant(static_cast<int64_t>(std::ceil(boxTop)))});
  // Readers of the text take each sign as its character.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
  // Entries go in blocks of at most 100 per beginbfchar, so 230 entries make blocks of 100, 100
  // and 30.
  for (size_t at = 0; at < unicode.size(); at += 100) {
    const size_t n = std::min<size_t>(100, unicode.size() - at);
    cmap += std::to_string(n) + " beginbfchar\n";
    for (size_t k = at; k < at + n; ++k) cmap += unicode[k] + "\n";
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  kor::MemoryStream data(std::move(cmap));
  toUnicode = file.NewStream(data, {});
}

Variant CreateWingdingsFont(TPDFFile& file) {
  Variant v = file.NewObject(TPdfType3Font::StaticClass(), {}, true);
  auto* font = PDFObjectOf<TPdfType3Font>(v);
  // The signs come from the first of these that has each: DejaVu Sans has
  // most of them, and the sans serif face of this system stands last.
  static const char* const kFaces[] = {"DejaVu Sans", "OpenSymbol", "D050000L", "DejaVu Sans Mono", ""};
  platform::gfx::FontEngine& engine = platform::gfx::FontEngine::Instance();
  std::vector<std::shared_ptr<platform::gfx::FontFace>> faces;
  // Each face is matched once here; a face that is not found is passed over in the loop below.
  for (const char* face : kFaces) faces.push_back(engine.MatchFace(face, 400, false));
  platform::gfx::FontRequest request;
  request.face = kFaces[0];
  // MeasureTrueTypeFont refuses a font whose em is not 1000, so this request has to yield that em.
  request.height = -1000;
  // The descriptor's metrics and box come from the first face listed, whichever faces supply the
  // glyphs.
  const TTrueTypeMetrics m = MeasureTrueTypeFont(*engine.CreateFont(request));
  TFontDesc& desc = font->FontDesc();
  SetDescriptorMetrics(desc, m);
  desc.flags = 4;
  // Codes 32 to 255 map to slots 0 to 223 of both widths and signs.
  font->firstChar = 32;
  font->widths.assign(224, 0);
  font->signs.assign(224, {});
  // Wingdings' blank is half an em wide.
  font->widths[0] = 500;
  font->signs[0].character = 0x20;
  // Each code takes its glyph and width from the first face that has its character. A code that no
  // face has keeps width 0 and no face, and Complete draws nothing for it.
  for (int code = 33; code <= 255; ++code) {
    TPdfType3Font::TSign& sign = font->signs[static_cast<size_t>(code - 32)];
    sign.character = WingdingsCharacter(static_cast<unsigned char>(code));
    if (sign.character == 0) continue;
    for (const auto& face : faces) {
      const uint32_t glyph = face ? face->GlyphIndex(sign.character) : 0;
      if (glyph == 0) continue;
      sign.face = face;
      sign.glyph = glyph;
      // The advance is scaled to thousandths of the em: 1229 units at 2048 per em gives 600.
      font->widths[static_cast<size_t>(code - 32)] =
          static_cast<int16_t>(std::lround(face->AdvanceUnits(glyph) * 1000.0 / face->UnitsPerEm()));
      break;
    }
  }
  // The matrix scales glyph space by 0.001, to match the thousandths of the em used by the widths
  // and the paths.
  font->fontMatrix = Variant(std::vector<Variant>{Variant(0.001), Variant(0), Variant(0), Variant(0.001), Variant(0),
                                                  Variant(0)});
  // This box from the first face stands until Complete replaces it with the box of the glyphs
  // drawn.
  font->fontBBox = Variant(std::vector<Variant>{Variant(desc.boxLeft), Variant(desc.boxBottom),
                                                Variant(desc.boxRight), Variant(desc.boxTop)});
  return v;
}

TTrueTypeMetrics MeasureTrueTypeFont(const platform::gfx::Font& font, bool symbolCodes) {
  // At an em of 1000 twips every length in twips is in thousandths of the em.
  if (font.EmHeight() != 1000) throw EPDFError("TrueType fonts are measured at an em of 1000");
  TTrueTypeMetrics m;
  m.firstChar = 32;
  // One width per code from 32 to 255, 224 in all. The character comes from Windows-1252 or, for a
  // symbol font, from the Symbol encoding.
  for (int code = 32; code <= 255; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    // If a symbol font's face lacks the mapped character for code 0x41, U+F041 is tried, then
    // U+0041, and the first that has a glyph replaces it.
    char32_t character = symbolCodes ? SymbolFontCharacter(byte) : kor::Win1252ToUnicode(byte);
    // A symbol font may list its characters by their codes instead, as
    // symbol fonts' own tables do (at U+F000 on, or from U+0000).
    if (symbolCodes && character != 0 && font.Face().GlyphIndex(character) == 0)
      for (const char32_t own : {static_cast<char32_t>(0xF000 + byte), static_cast<char32_t>(byte)})
        if (font.Face().GlyphIndex(own) != 0) {
          character = own;
          break;
        }
    // A code with no character gets width 0.
    m.widths.push_back(static_cast<int16_t>(character == 0 ? 0 : font.Advance(character)));
  }
  const platform::gfx::FontFace& face = font.Face();
  const auto& v = face.VerticalMetrics();
  // The vertical metrics and the box are scaled from font units to the em of 1000.
  m.ascent = font.Scale(v.hheaAscent);
  m.descent = font.Scale(v.hheaDescent);
  m.boxLeft = font.Scale(v.xMin);
  m.boxBottom = font.Scale(v.yMin);
  m.boxRight = font.Scale(v.xMax);
  m.boxTop = font.Scale(v.yMax);
  m.fixedPitch = face.IsFixedPitch();
  // fsType bit 1: restricted licence, the font must not be embedded.
  const std::string os2 = face.Table("OS/2");
  if (os2.size() >= 10) {
    // fsType is big-endian at bytes 8 and 9 of the OS/2 table. A table too short to hold it leaves
    // mayEmbed as initialised.
    const unsigned fsType = static_cast<unsigned char>(os2[8]) << 8 | static_cast<unsigned char>(os2[9]);
    m.mayEmbed = (fsType & 0x0002) == 0;
  }
  // hasOutlines is true only when the face has a non-empty glyf table.
  m.hasOutlines = face.TableLength("glyf") > 0;
  return m;
}

}  // namespace pagrin
