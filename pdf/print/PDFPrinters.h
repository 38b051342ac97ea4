#pragma once
// The PDF document being written and the drawing state on which the laid-out
// pages draw themselves. Drawing operations become content-stream operators
// of the open page; fonts and images become objects shared by all pages.
// Coordinates come in twips from the top left of the page and go out in
// points from the bottom left.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/print/GraphicsState.h"
#include "pdf/print/PDFFonts.h"
#include "pdf/objects/PDFLibrary.h"

namespace pagrin {

class TPdfPicture;
class TPDFPrinter;

// The font strategy of the [FontStrategy] options: flags that steer the
// choice between standard and TrueType fonts.
enum TFontStrategyFlag : uint8_t {
  NoBuiltins = 1,
  ExtBuiltins = 2,
  BuiltinsByFamily = 4,
  NoTrueType = 8,
  TrueTypeSubst = 16,
};

class TPDFGraphicsState : public TGraphicsState {
 public:
  explicit TPDFGraphicsState(TPDFPrinter& printer);

  // The page drawn now, in twips. The written page is its size in whole
  // points, and y flips by that height.
  void SetPageSize(int32_t width, int32_t height);
  int32_t PageWidthPoints() const { return pageWidthPt_; }
  int32_t PageHeightPoints() const { return pageHeightPt_; }

  int32_t GetFontSize() override { return cur_.fontSize; }
  void SetFontSize(int32_t size) override { cur_.fontSize = std::clamp(size, 0, kMaxFontSize); }
  int32_t GetPenWidth() override { return cur_.penWidth; }
  void SetPenWidth(int32_t width) override { cur_.penWidth = width; }
  // Lines are always stroked in black.
  int32_t GetPenStyle() override { return psSolid; }
  void SetPenStyle(int32_t) override {}
  uint32_t GetPenColor() override { return 0; }
  void SetPenColor(uint32_t) override {}
  uint32_t GetBrushColor() override { return cur_.brushColor; }
  void SetBrushColor(uint32_t colour) override { cur_.brushColor = colour; }
  void SetTextAngle(int32_t angle) override { textAngle_ = static_cast<int16_t>(angle); }
  int32_t GetTextAngle() override { return textAngle_; }
  void SetFontStyle(uint32_t style) override { cur_.fontStyle = static_cast<uint16_t>(style); }
  uint32_t GetFontStyle() override { return cur_.fontStyle; }
  void SetCharSpacing(int32_t spacing) override { cur_.charSpacing = static_cast<int16_t>(spacing); }
  int32_t GetCharSpacing() override { return cur_.charSpacing; }
  void SetTextRise(int32_t rise) override { cur_.textRise = static_cast<int16_t>(rise); }
  int32_t GetTextRise() override { return cur_.textRise; }
  void SetFontColor(uint32_t colour) override { cur_.fontColor = colour; }
  uint32_t GetFontColor() override { return cur_.fontColor; }
  void SetBackColor(uint32_t) override {}
  uint32_t GetBackColor() override { return 0xFFFFFF; }
  uint32_t GetCapabilities() override { return 0; }
  // Later drawing lands at its point minus the origin.
  void SetOrigin(TPoint origin, TPoint& previous) override;
  void FillRect(const TRect& rect) override { RectangleOp(rect, "f"); }
  void DrawPicture(int32_t x, int32_t y, TXGraphic* picture) override;
  void StretchDraw(const TRect& rect, TXGraphic* picture) override;
  void MoveTo(int32_t x, int32_t y) override;
  void TextExtent(const char* text, int32_t count, TSize& size) override;
  // UTF-16 text goes through its code page 1252 form.
  void TextExtentWide(const char16_t* text, int32_t count, TSize& size) override;
  void SaveState() override;
  // With nothing saved, nothing happens.
  void RestoreState() override;
  void TextOut(const char* text, int32_t count) override;
  void TextOutAt(int32_t x, int32_t y, const char* text, int32_t count) override;
  void TextOutWide(const char16_t* text, int32_t count) override;
  void SetClipRect(const TRect& rect) override { RectangleOp(rect, "W n"); }
  void TextOutStr(int32_t x, int32_t y, const std::string& text) override;
  void SetFontIndex(int32_t index) override { cur_.fontIndex = index; }
  int32_t GetFontIndex() override { return cur_.fontIndex; }
  void SetTextJustify(int32_t extraWidth, int32_t breakCount) override;
  void GetTextMetrics(TTextMetricValues& metrics) override;
  void LineTo(int32_t x, int32_t y) override;
  // Ellipses and arcs are not drawn.
  void Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void Polyline(const TPoint* points, int32_t highIndex) override;
  void PolyBezier(const TPoint* points, int32_t highIndex) override;
  void PolyBezierTo(const TPoint* points, int32_t highIndex) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    // Without a brush only the outline is drawn.
    RectangleOp(TRect{left, top, right, bottom}, cur_.brushColor == clNone ? "S" : "B");
  }
  // The rounding is not drawn.
  void RoundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t, int32_t) override {
    Rectangle(left, top, right, bottom);
  }

  // Font selection: the current font for the current font index and style;
  // with `write`, "Tf" when font or size changed since the last one.
  void SelectFont(bool write);
  void UseFont(int32_t index, bool write);
  // Which names a built-in font stands for besides its own: the usual
  // Windows faces, any face of its family, and (fallback) every face.
  struct TBuiltinMatch {
    bool windowsNames = false, byFamily = false, fallback = false;
  };
  int32_t ChooseBuiltinFont(const std::string& name, uint8_t family, TBuiltinMatch match);
  int32_t ChooseTrueTypeFont(const std::string& name);
  int32_t ChooseWingdingsFont();
  kor::Variant CreateTrueTypeFont(const std::string& face, uint32_t style);
  int32_t RegisterFont(const kor::Variant& font);
  TPdfFont* CurrentFont() const { return currentFont_; }
  int32_t FontCount() const { return static_cast<int32_t>(fonts_.size()); }
  const kor::Variant& FontAt(int32_t index) const { return fonts_.at(static_cast<size_t>(index)); }

  // The content of the open page so far.
  const std::string& Content() const { return content_.Data(); }
  kor::MemoryStream& ContentStream() { return content_; }
  void EndText();
  // Forgets what the content last set, so the next page sets it again.
  void ForgetWritten() { written_ = {}; }

 private:
  // What SaveState and RestoreState keep.
  struct TCurrentValues {
    uint16_t fontStyle = 0;
    int32_t fontSize = 0;
    uint32_t brushColor = 0;
    uint32_t fontColor = 0;
    int16_t textRise = 0;
    int16_t charSpacing = 0;
    double wordSpacing = 0;
    int32_t fontIndex = 0;
    int32_t penWidth = 0;
  };
  // What the content stream of the page last set.
  struct TWritten {
    std::string fontName;
    int32_t fontSize = 0;
    uint32_t fillColor = 0;
    int32_t textRise = 0;
    int32_t charSpacing = 0;
    double wordSpacing = 0;
    int32_t lineWidth = 0;
  };

  // A line under or through a run of text, drawn once its text object ends
  // (paths have no place inside one): from `left` `width` long, its top
  // `top` and `thickness` high, in twips of the page.
  struct TTextLine {
    int32_t left = 0, width = 0, top = 0, thickness = 0;
    uint32_t colour = 0;
  };
  void Emit(const std::string& op);
  void BeginText();
  // The lines of a run just drawn at the text pen, whose width it gives.
  // The lines under and through `bytes`, drawn from the pen `width` wide.
  void AddTextLines(int32_t width, const std::string& bytes);
  void DrawTextLines();
  void SetFill(uint32_t colour);
  std::string Point(int32_t x, int32_t y) const;
  std::string X(int32_t x) const;
  std::string Y(int32_t y) const;
  void RectangleOp(const TRect& rect, const char* op);
  int32_t FindOrCreateBuiltin(const std::string& baseFont);
  std::string MakeImage(TPdfPicture& picture);

  TPDFPrinter& printer_;
  int32_t pageWidthPt_ = 595, pageHeightPt_ = 842;
  int32_t flipHeight_ = 16840;
  bool textOpen_ = false;
  std::vector<kor::Variant> fonts_;
  std::map<std::string, int32_t> fontNames_;  // BaseFont in upper case -> index
  TCurrentValues cur_;
  int16_t textAngle_ = 0;
  TPdfFont* currentFont_ = nullptr;
  // The font a symbol font's code given as a character is drawn in, in
  // place of the chosen one; -1 for none.
  int32_t forcedFont_ = -1;
  // The symbol font that draws `text` when it is one code of a symbol font
  // given as a character (U+F020-U+F0FF) outside one; -1 otherwise.
  int32_t SignFontOf(const char16_t* text, int32_t count);
  std::vector<TPdfFont*> fontObjects_;  // the objects fonts_ holds
  // The choices of SelectFont: the same entry and style choose the same font
  // again (substitutions and strategy hold for the whole document). The
  // entry is held, so its address is not taken by another one.
  struct TFontChoice {
    IRtfFontInfo info;
    uint32_t style = 0;
    int32_t index = -1;
  };
  std::vector<TFontChoice> choices_;
  size_t lastChoice_ = 0;
  TWritten written_;
  // Each "q" keeps the values of the graphics state that "Q" brings back.
  std::vector<std::pair<TCurrentValues, TWritten>> saved_;
  TPoint origin_;
  TPoint current_;  // page twips, origin applied
  // Where the next text goes, in page twips with the origin applied: the
  // point of the last TextOutAt moved on by what was drawn since.
  TPoint textPen_;
  std::vector<TTextLine> textLines_;
  kor::MemoryStream content_;
};

class TPDFPrinter {
 public:
  TPDFPrinter();
  // Frees without finishing: a file whose document never ended is dropped.
  ~TPDFPrinter();
  TPDFPrinter(const TPDFPrinter&) = delete;
  TPDFPrinter& operator=(const TPDFPrinter&) = delete;

  // Creates the file (a UTF-8 path); an existing target is replaced only
  // when the document is complete.
  void Open(const std::string& fileName);
  void BeginDoc();
  void NewPage();
  void EndDoc();
  // Finishes and keeps the file when EndDoc completed; otherwise removes
  // what was written, so an earlier file of that name stays.
  void Free();
  // After EndDoc: finishes the file and hands it over still under its own
  // name; its Commit puts it in place.
  std::unique_ptr<TReplacingFileStream> Close();

  TPDFGraphicsState& GraphicsState() { return *state_; }
  TPDFFile& File();
  bool IsOpen() const { return file_ != nullptr; }

  // [EmbedFonts] Fonts, [FontSubst] lines "name=value", [FontStrategy] flags.
  std::vector<std::string> embedNames;
  std::vector<std::string> fontSubstitutions;
  uint8_t fontStrategy = 0;

 private:
  friend class TPDFGraphicsState;
  void EndPage();

  std::unique_ptr<TReplacingFileStream> stream_;
  std::unique_ptr<TPDFFile> file_;
  kor::Variant procSet_;
  std::vector<kor::Variant> kids_;
  kor::Variant imageDict_;
  // The name of each picture's image in imageDict_; empty for a picture
  // that makes none.
  std::map<const TPdfPicture*, std::string> imageNames_;
  // The same picture in several places of a document (a photo put in
  // twice) is one image: its name by the picture's content.
  std::map<std::string, std::string> imagesByContent_;
  bool anyImage_ = false;
  std::unique_ptr<TPDFGraphicsState> state_;
  bool ended_ = false;
};

}  // namespace pagrin
