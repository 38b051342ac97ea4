#include "pdf/print/PDFFonts.h"

#include <cmath>
#include <cstring>

#include "pdf/print/Base14Widths.h"
#include "platform/gfx/Font.h"
#include "library/text/Win1252.h"

namespace pagrin {

using kor::Variant;

KOR_PUBLISH(TFontDesc) {
  p.Property("Flags", &TFontDesc::flags);
  p.Property("Ascent", &TFontDesc::ascent);
  p.Property("Descent", &TFontDesc::descent);
  p.Property("CapHeight", &TFontDesc::capHeight);
  p.Property("FontBBox", &TFontDesc::GetFontBBox, nullptr);
  p.Property("ItalicAngle", &TFontDesc::italicAngle);
  p.Property("FontName", &TFontDesc::fontName);
}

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

Variant TFontDesc::GetFontBBox() const {
  return Variant(std::vector<Variant>{Variant(boxLeft), Variant(boxBottom), Variant(boxRight), Variant(boxTop)});
}

TPdfFont::TPdfFont(kor::TObject* owner) : TPDFDictionary(owner) {
  SetTypeName("Font");
  encoding = MakePDFName("WinAnsiEncoding");
}

Variant TPdfFont::GetWidths() {
  std::vector<Variant> list;
  list.reserve(widths.size());
  for (size_t i = 0; i < widths.size(); ++i) {
    const size_t code = static_cast<size_t>(firstChar) + i;
    list.emplace_back(static_cast<int32_t>(code < 256 && measured_[code] ? widths[i] : 0));
  }
  return Variant(std::move(list));
}

int32_t TPdfFont::GetLastChar() { return firstChar + static_cast<int32_t>(widths.size()) - 1; }

void TPdfFont::MarkUsed(std::string_view text) {
  for (unsigned char c : text) measured_.set(c);
}

double TPdfFont::TextWidth(int32_t size, std::string_view text) {
  MarkUsed(text);
  int64_t sum = 0;
  for (unsigned char c : text) {
    const int32_t at = c - firstChar;
    if (at >= 0 && static_cast<size_t>(at) < widths.size()) sum += widths[static_cast<size_t>(at)];
  }
  return static_cast<double>(sum) * size / 20.0 / 1000.0;
}

TPdfBase14Font::TPdfBase14Font(kor::TObject* owner) : TPdfFont(owner) { SetSubtype(MakePDFName("Type1")); }

TPdfTrueTypeFont::TPdfTrueTypeFont(kor::TObject* owner) : TPdfFont(owner) { SetSubtype(MakePDFName("TrueType")); }

namespace {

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

Variant CreateBase14Font(TPDFFile& file, const std::string& baseFontName) {
  const Base14Metrics* metrics = nullptr;
  for (const Base14Metrics& m : kBase14)
    if (baseFontName == m.name) metrics = &m;
  if (!metrics) return {};
  Variant v = file.NewObject(TPdfBase14Font::StaticClass(), {}, true);
  auto* font = PDFObjectOf<TPdfBase14Font>(v);
  font->SetBaseFont(Variant(baseFontName));
  font->firstChar = 0;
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
  return code < 32 ? 0 : kCharacters[code - 32];
}

TTrueTypeMetrics MeasureTrueTypeFont(const platform::gfx::Font& font, bool symbolCodes) {
  // At an em of 1000 twips every length in twips is in thousandths of the em.
  if (font.EmHeight() != 1000) throw EPDFError("TrueType fonts are measured at an em of 1000");
  TTrueTypeMetrics m;
  m.firstChar = 32;
  for (int code = 32; code <= 255; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    char32_t character = symbolCodes ? SymbolFontCharacter(byte) : kor::Win1252ToUnicode(byte);
    // A symbol font may list its characters by their codes instead, as
    // symbol fonts' own tables do (at U+F000 on, or from U+0000).
    if (symbolCodes && character != 0 && font.Face().GlyphIndex(character) == 0)
      for (const char32_t own : {static_cast<char32_t>(0xF000 + byte), static_cast<char32_t>(byte)})
        if (font.Face().GlyphIndex(own) != 0) {
          character = own;
          break;
        }
    m.widths.push_back(static_cast<int16_t>(character == 0 ? 0 : font.Advance(character)));
  }
  const platform::gfx::FontFace& face = font.Face();
  const auto& v = face.VerticalMetrics();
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
    const unsigned fsType = static_cast<unsigned char>(os2[8]) << 8 | static_cast<unsigned char>(os2[9]);
    m.mayEmbed = (fsType & 0x0002) == 0;
  }
  m.hasOutlines = face.TableLength("glyf") > 0;
  return m;
}

}  // namespace pagrin
