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

TTrueTypeMetrics MeasureTrueTypeFont(const platform::gfx::Font& font) {
  // At an em of 1000 twips every length in twips is in thousandths of the em.
  if (font.EmHeight() != 1000) throw EPDFError("TrueType fonts are measured at an em of 1000");
  TTrueTypeMetrics m;
  m.firstChar = 32;
  for (int code = 32; code <= 255; ++code)
    m.widths.push_back(static_cast<int16_t>(font.Advance(kor::Win1252ToUnicode(static_cast<unsigned char>(code)))));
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
