#pragma once
// The font objects of a PDF file: the standard fonts every viewer has
// (Times, Helvetica and Courier with built-in metrics) and TrueType fonts
// measured on this system and embedded whole when allowed. The layout
// measures with the same widths the viewer will show.
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/objects/PDFLibrary.h"

namespace platform::gfx {
class Font;
class FontFace;
}

namespace pagrin {

// A font descriptor: metrics in thousandths of the em.
class TFontDesc : public TPDFDictionary {
  KOR_CLASS(TFontDesc, TPDFDictionary)
 public:
  explicit TFontDesc(kor::TObject* owner = nullptr) : TPDFDictionary(owner) { SetTypeName("FontDescriptor"); }
  int32_t flags = 0;
  int32_t ascent = 0;
  int32_t descent = 0;  // negative
  int32_t capHeight = 0;
  // The box as stored: top is the highest point, bottom the lowest.
  int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
  int32_t italicAngle = 0;
  kor::Variant fontName;
  // Written as [left bottom right top].
  kor::Variant GetFontBBox() const;
};

class TPdfFont : public TPDFDictionary {
  KOR_CLASS(TPdfFont, TPDFDictionary)
 public:
  explicit TPdfFont(kor::TObject* owner = nullptr);

  kor::Variant GetName() const { return name_.empty() ? kor::Variant() : MakePDFName(name_); }
  void SetName(const kor::Variant& value) { name_ = value.ToString(); }
  kor::Variant GetBaseFont() const { return baseFont_.empty() ? kor::Variant() : MakePDFName(baseFont_); }
  void SetBaseFont(const kor::Variant& value) { baseFont_ = value.ToString(); }
  const std::string& BaseFontName() const { return baseFont_; }

  kor::Variant encoding;
  int32_t firstChar = 0;
  // Widths in thousandths of the em, the first for code firstChar.
  std::vector<int16_t> widths;

  // The widths of measured codes from FirstChar to LastChar, 0 for the others.
  virtual kor::Variant GetWidths();
  virtual int32_t GetLastChar();
  virtual kor::Variant GetFontDescriptor() = 0;
  virtual TFontDesc& FontDesc() = 0;
  // The width of `text` at `size` twips, in points; every code counts as measured.
  double TextWidth(int32_t size, std::string_view text);
  // Codes that are drawn count as measured too, so they get their widths.
  void MarkUsed(std::string_view text);
  bool Measured(unsigned char code) const { return measured_[code]; }
  // Writes what the font needs of the codes drawn, once every page is
  // written and before the font itself is.
  virtual void Complete(TPDFFile&) {}
  // The codes are a symbol font's own (Symbol, Wingdings): a character of
  // the private-use area U+F020-U+F0FF, as writers give such a font's
  // codes in \u, stands for its code.
  bool symbolCodes = false;

  // The published forms of the virtual getters.
  kor::Variant WidthsProp() { return GetWidths(); }
  int32_t LastCharProp() { return GetLastChar(); }
  kor::Variant FontDescriptorProp() { return GetFontDescriptor(); }

 private:
  std::string name_, baseFont_;
  std::bitset<256> measured_;
};

// One of the standard fonts; only its name is written.
class TPdfBase14Font : public TPdfFont {
  KOR_CLASS(TPdfBase14Font, TPdfFont)
 public:
  explicit TPdfBase14Font(kor::TObject* owner = nullptr);
  kor::Variant GetWidths() override { return {}; }
  int32_t GetLastChar() override { return 0; }
  kor::Variant GetFontDescriptor() override { return {}; }
  TFontDesc& FontDesc() override { return desc_; }

 private:
  TFontDesc desc_;  // metrics only, never numbered or written
};

class TPdfTrueTypeFont : public TPdfFont {
  KOR_CLASS(TPdfTrueTypeFont, TPdfFont)
 public:
  explicit TPdfTrueTypeFont(kor::TObject* owner = nullptr);
  kor::Variant GetFontDescriptor() override { return descriptor_; }
  TFontDesc& FontDesc() override { return *desc_; }
  void SetDescriptor(const kor::Variant& descriptor) {
    descriptor_ = descriptor;
    desc_ = PDFObjectOf<TFontDesc>(descriptor_);
  }

 private:
  kor::Variant descriptor_;
  TFontDesc* desc_ = nullptr;  // the object descriptor_ holds
};

// A font of signs drawn from their outlines (Type 3): Wingdings, which no
// viewer has and Linux systems lack, printed as the characters its codes
// stand for, each taken from a font of this system that has it. A reader
// of the text gets those characters.
class TPdfType3Font : public TPdfFont {
  KOR_CLASS(TPdfType3Font, TPdfFont)
 public:
  explicit TPdfType3Font(kor::TObject* owner = nullptr);
  kor::Variant GetFontDescriptor() override { return {}; }
  TFontDesc& FontDesc() override { return desc_; }
  void Complete(TPDFFile& file) override;

  struct TSign {
    char32_t character = 0;
    std::shared_ptr<platform::gfx::FontFace> face;  // none: nothing is drawn
    uint32_t glyph = 0;
  };
  // One for each code from firstChar on.
  std::vector<TSign> signs;

  kor::Variant fontBBox, fontMatrix, charProcs, toUnicode;

 private:
  TFontDesc desc_;  // metrics only, never numbered or written
};

// A Wingdings font for `file`, its signs taken from the fonts of this
// system that have them.
kor::Variant CreateWingdingsFont(TPDFFile& file);

// The character the Wingdings code `code` stands for; 0 where none.
char32_t WingdingsCharacter(unsigned char code);

// The standard font of that name with its metrics, numbered in `file`;
// nothing for a name that is not one of the twelve.
kor::Variant CreateBase14Font(TPDFFile& file, const std::string& baseFontName);

// What a TrueType font takes from the system's font made 1000 twips high:
// widths of the code page 1252 codes 32 to 255 and the metrics in
// thousandths of the em, whether the font allows embedding and has
// TrueType outlines to embed.
struct TTrueTypeMetrics {
  int32_t firstChar = 32;
  std::vector<int16_t> widths;
  int32_t ascent = 0, descent = 0;
  int32_t boxLeft = 0, boxBottom = 0, boxRight = 0, boxTop = 0;
  bool fixedPitch = false;
  bool mayEmbed = true;
  bool hasOutlines = true;
};
// `symbolCodes`: the codes are those of the Symbol font's own encoding
// (Word's bullets, \'b7 in Symbol), measured as the characters they stand for.
TTrueTypeMetrics MeasureTrueTypeFont(const platform::gfx::Font& font, bool symbolCodes = false);

// The descriptor's ascent, descent and box from `metrics`.
void SetDescriptorMetrics(TFontDesc& desc, const TTrueTypeMetrics& metrics);

// The character code `code` of the Symbol font stands for; 0 where none.
char32_t SymbolFontCharacter(unsigned char code);

}  // namespace pagrin
