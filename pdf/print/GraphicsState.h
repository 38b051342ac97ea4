#pragma once
// The abstract drawing target of the layout and the graphic elements that
// draw themselves on it. Lengths are twips with y downwards, font sizes
// twips, angles tenths of a degree, colours 0x00BBGGRR with clNone for
// "no colour". The PDF printer's drawing state is the concrete target.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/core/Stream.h"

namespace pagrin {

inline constexpr uint32_t clNone = 0x1FFFFFFF;

// The largest character a word processor offers, 1638 points: a larger size
// is no size but damage, and would overflow the measures of the text.
inline constexpr int32_t kMaxFontSize = 32760;  // twips
// Widths the layout adds up stay within this bound (some 186 km), so their
// sums and differences never overflow 32 bits.
inline constexpr int32_t kMaxLayoutLength = 1 << 28;  // twips
inline int32_t ClampLength(int64_t length) {
  return static_cast<int32_t>(length < -kMaxLayoutLength ? -kMaxLayoutLength
                              : length > kMaxLayoutLength ? kMaxLayoutLength
                                                          : length);
}

// A length a document gives (a position, a size, an edge, an indent) is
// bounded where it is read, as word processors keep such measures to what a
// page can hold: this bound (some 700 inches) is far beyond any page, and
// thousands of such lengths add up within 32 bits.
inline constexpr int32_t kMaxDocumentLength = 1 << 20;  // twips
inline int32_t DocumentLength(int64_t twips) {
  return static_cast<int32_t>(twips < -kMaxDocumentLength ? -kMaxDocumentLength
                              : twips > kMaxDocumentLength ? kMaxDocumentLength
                                                           : twips);
}
// A number the document model keeps in 16 bits, saturated there instead of
// wrapped to a value of the other sign.
inline int16_t Short(int64_t value) {
  return static_cast<int16_t>(value < INT16_MIN ? INT16_MIN : value > INT16_MAX ? INT16_MAX : value);
}

// Font style bits.
enum TFontStyleBit : uint32_t {
  fsBold = 1u << 0, fsItalic = 1u << 1, fsUnderline = 1u << 2, fsStrikeOut = 1u << 3, fsOutline = 1u << 4,
  fsAllCaps = 1u << 5, fsSmallCaps = 1u << 6, fsHidden = 1u << 7, fsSubscript = 1u << 8,
  fsSuperscript = 1u << 9, fsShadow = 1u << 10,
  // With fsUnderline: under the words only, not under the blanks (\ulw).
  fsWordUnderline = 1u << 11
};

// Pen style codes.
enum TPenStyleCode : int32_t { psSolid = 0, psDash = 1, psDot = 2, psDashDot = 3, psDashDotDot = 4 };

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct TRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

// Font families: 0 fnil .. 7 fbidi.
enum TFontFamily : uint8_t { ffNil, ffRoman, ffSwiss, ffModern, ffScript, ffDecor, ffTech, ffBidi };

// One entry of the document font table; immutable after creation.
class TRtfFontInfo {
 public:
  TRtfFontInfo(int32_t number, std::string name, std::string altName, uint8_t family, uint16_t charset,
               uint16_t pitch, std::string panose)
      : number_(number), name_(std::move(name)), altName_(std::move(altName)), family_(family),
        charset_(charset), pitch_(pitch), panose_(std::move(panose)) {}
  int32_t FontNumber() const { return number_; }
  const std::string& Name() const { return name_; }
  const std::string& AltName() const { return altName_; }
  uint8_t Family() const { return family_; }
  uint16_t Charset() const { return charset_; }
  uint16_t Pitch() const { return pitch_; }
  const std::string& Panose() const { return panose_; }

 private:
  int32_t number_;
  std::string name_, altName_;
  uint8_t family_;
  uint16_t charset_, pitch_;
  std::string panose_;
};

using IRtfFontInfo = std::shared_ptr<const TRtfFontInfo>;

// The font table, indexed by RTF font number.
class TFontList {
 public:
  int32_t GetLastIndex() const { return lastIndex_; }
  // Nothing for an index beyond the table or a slot never set.
  IRtfFontInfo GetFont(int32_t index) const;
  // The entry itself, without taking a reference; nullptr when none.
  const TRtfFontInfo* FontAt(int32_t index) const {
    return index < 0 || static_cast<size_t>(index) >= fonts_.size() ? nullptr : fonts_[static_cast<size_t>(index)].get();
  }
  void SetFont(int32_t index, IRtfFontInfo entry);
  IRtfFontInfo AddFontInfo(int32_t number, const std::string& name, const std::string& panose, uint16_t pitch,
                           uint8_t family, uint16_t charset, const std::string& altName);
  // The lowest index whose entry has exactly this name; −1 when none.
  int32_t IndexOf(const IRtfFontInfo& entry) const;
  int32_t AddOrFind(IRtfFontInfo entry);
  void CopyTo(TFontList& target) const;
  // The entries as RTF font-table text (no group braces around the table).
  void WriteFontTable(kor::Stream& stream) const;

 private:
  void Grow(int32_t index);
  std::vector<IRtfFontInfo> fonts_;
  int32_t lastIndex_ = 0;
};

class TXGraphic;

// The text attributes the layout saves and restores around lines.
struct TTextState {
  int32_t fontIndex = 0;
  int32_t fontSize = 0;
  uint32_t fontStyle = 0;
  uint32_t fontColor = 0;
  uint32_t backColor = 0;
  int16_t charSpacing = 0;
  int16_t textRise = 0;
};

struct TTextMetricValues {
  int32_t values[6] = {0, 0, 0, 0, 0, 0};  // ascent, descent, extra leading, then 0
};

// What the page being laid out prints for its numbering fields, so that
// they are measured as printed; 0 where not known (two digits are kept).
struct TLayoutNumbers {
  int32_t page = 0, pageCount = 0, section = 0;
  bool pageCountMeasured = false;  // a page-count field was measured
  bool pageCountExact = false;     // one whose text needs the count itself, not its digits
};

class TGraphicsState {
 public:
  virtual ~TGraphicsState() = default;
  TFontList& Fonts() { return fonts_; }
  TLayoutNumbers layoutNumbers;
  IRtfFontInfo GetFontInfo(int32_t index) const { return fonts_.GetFont(index); }

  virtual int32_t GetFontSize() = 0;
  virtual void SetFontSize(int32_t size) = 0;
  virtual int32_t GetPenWidth() = 0;
  virtual void SetPenWidth(int32_t width) = 0;
  virtual int32_t GetPenStyle() = 0;
  virtual void SetPenStyle(int32_t style) = 0;
  virtual uint32_t GetPenColor() = 0;
  virtual void SetPenColor(uint32_t colour) = 0;
  virtual uint32_t GetBrushColor() = 0;
  virtual void SetBrushColor(uint32_t colour) = 0;
  virtual void SetTextAngle(int32_t angle) = 0;
  virtual int32_t GetTextAngle() = 0;
  virtual void SetFontStyle(uint32_t style) = 0;
  virtual uint32_t GetFontStyle() = 0;
  virtual void SetCharSpacing(int32_t spacing) = 0;
  virtual int32_t GetCharSpacing() = 0;
  virtual void SetTextRise(int32_t rise) = 0;
  virtual int32_t GetTextRise() = 0;
  virtual void SetFontColor(uint32_t colour) = 0;
  virtual uint32_t GetFontColor() = 0;
  virtual void SetBackColor(uint32_t colour) = 0;
  virtual uint32_t GetBackColor() = 0;
  // Bit 0: UTF-16 text can be measured and drawn.
  virtual uint32_t GetCapabilities() = 0;
  virtual void SetOrigin(TPoint origin, TPoint& previous) = 0;
  virtual void FillRect(const TRect& rect) = 0;
  // Draws the element into (x, y, x + width, y + height) unless it is empty.
  virtual void DrawGraphic(int32_t x, int32_t y, TXGraphic* element);
  virtual void DrawPicture(int32_t x, int32_t y, TXGraphic* picture) = 0;
  virtual void StretchDraw(const TRect& rect, TXGraphic* picture) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void TextExtent(const char* text, int32_t count, TSize& size) = 0;
  virtual void TextExtentWide(const char16_t* text, int32_t count, TSize& size) = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  virtual void TextOut(const char* text, int32_t count) = 0;
  virtual void TextOutAt(int32_t x, int32_t y, const char* text, int32_t count) = 0;
  virtual void TextOutWide(const char16_t* text, int32_t count) = 0;
  virtual void SetClipRect(const TRect& rect) = 0;
  virtual void TextOutStr(int32_t x, int32_t y, const std::string& text) = 0;
  virtual void SetFontIndex(int32_t index) = 0;
  virtual int32_t GetFontIndex() = 0;
  virtual void SetTextJustify(int32_t extraWidth, int32_t breakCount) = 0;
  virtual void GetTextMetrics(TTextMetricValues& metrics) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t x3, int32_t y3, int32_t x4,
                   int32_t y4) = 0;
  virtual void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void Polyline(const TPoint* points, int32_t highIndex) = 0;
  virtual void PolyBezier(const TPoint* points, int32_t highIndex) = 0;
  virtual void PolyBezierTo(const TPoint* points, int32_t highIndex) = 0;
  virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t cornerWidth,
                         int32_t cornerHeight) = 0;

 private:
  TFontList fonts_;
};

TTextState CaptureTextState(TGraphicsState& state);
// Font index first, so size and style apply to the right font.
void RestoreTextState(TGraphicsState& state, const TTextState& text);

// Mixes two colours: factor × colour1 + (1 − factor) × colour2 per byte.
uint32_t Blend(uint32_t colour1, uint32_t colour2, float factor);

class TXGraphic {
 public:
  virtual ~TXGraphic() = default;
  std::function<void(TXGraphic&)> OnChange;
  bool Modified() const { return modified_; }

  virtual void Changed();
  virtual void Draw(TGraphicsState& state, const TRect& rect) = 0;
  virtual bool IsEmpty() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual void SetHeight(int32_t value) = 0;
  virtual void SetWidth(int32_t value) = 0;
  // The shape-specific drawing of drawing objects.
  virtual void DoDraw(TGraphicsState& state, const TRect& rect) = 0;

 private:
  bool modified_ = false;
};

// How text flows around an element.
enum class TWrapMode : uint8_t { None = 0, Around = 1, TopBottom = 2 };
enum class TWrapSide : uint8_t { Wider = 0, LeftOnly = 1, RightOnly = 2 };

class TPageGraphic : public TXGraphic {
 public:
  int32_t left = 0;
  int32_t top = 0;
  TWrapMode wrapMode = TWrapMode::None;
  TWrapSide wrapSide = TWrapSide::Wider;
  int32_t wrapDistLeft = 0, wrapDistTop = 0, wrapDistRight = 0, wrapDistBottom = 0;
  void* ownerParagraph = nullptr;  // the paragraph that placed it
  int16_t zOrder = 0;
  uint16_t sequence = 0;

  bool IsEmpty() override { return false; }
  // Replaces page-number and page-count placeholders; nothing here.
  virtual void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
    (void)pageNumber;
    (void)pageCount;
  }
};

}  // namespace pagrin
