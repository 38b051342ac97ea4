/*
 * A TGraphicsState that draws nothing. It keeps each setting in a field and returns it, measures
 * text from the current size and spacing alone, and records each drawing call as a line in
 * `calls`. Points in those lines are relative to the current origin. Tests compare Calls() with
 * the lines they expect. Font colour changes are recorded only when recordTextState is set.
 */
#pragma once
// A drawing state for layout tests: every character is half the font size
// wide (a blank as wide as a letter), the ascent is four fifths of the size
// and the descent one fifth, and every drawing call is kept as a line of text.
#include <string>
#include <vector>

#include "pdf/print/GraphicsState.h"

namespace pagrin::testing {

class TRecordingState : public TGraphicsState {
 public:
  // One entry per drawing call, in call order. Save and Restore are recorded as well, so nesting
  // shows in the output.
  std::vector<std::string> calls;
  bool recordTextState = false;  // also keep font, size, colour and spacing changes

  // A newline follows every entry, the last one too, and no calls give an empty string.
  std::string Calls() const {
    std::string out;
    for (const std::string& c : calls) out += c + "\n";
    return out;
  }

  int32_t GetFontSize() override { return size_; }
  void SetFontSize(int32_t size) override { size_ = size; }
  int32_t GetPenWidth() override { return penWidth_; }
  void SetPenWidth(int32_t width) override { penWidth_ = width; }
  int32_t GetPenStyle() override { return penStyle_; }
  void SetPenStyle(int32_t style) override { penStyle_ = style; }
  uint32_t GetPenColor() override { return penColor_; }
  void SetPenColor(uint32_t colour) override { penColor_ = colour; }
  uint32_t GetBrushColor() override { return brush_; }
  void SetBrushColor(uint32_t colour) override { brush_ = colour; }
  void SetTextAngle(int32_t angle) override { angle_ = angle; }
  int32_t GetTextAngle() override { return angle_; }
  void SetFontStyle(uint32_t style) override { style_ = style; }
  uint32_t GetFontStyle() override { return style_; }
  void SetCharSpacing(int32_t spacing) override { spacing_ = spacing; }
  int32_t GetCharSpacing() override { return spacing_; }
  void SetTextRise(int32_t rise) override { rise_ = rise; }
  int32_t GetTextRise() override { return rise_; }
  void SetFontColor(uint32_t colour) override {
    // Only an actual change is recorded: setting the colour already in use adds nothing. With
    // recordTextState false, nothing is recorded at all.
    if (recordTextState && colour != fontColor_) Add("Colour " + std::to_string(colour));
    fontColor_ = colour;
  }
  uint32_t GetFontColor() override { return fontColor_; }
  void SetBackColor(uint32_t colour) override { backColor_ = colour; }
  uint32_t GetBackColor() override { return backColor_; }
  uint32_t GetCapabilities() override { return 0; }
  // Hands back the old origin so the caller can restore it. Every later recorded point is made
  // relative to the new one.
  void SetOrigin(TPoint origin, TPoint& previous) override {
    previous = origin_;
    origin_ = origin;
  }
  void FillRect(const TRect& r) override { Add("Fill " + Rect(r) + " " + std::to_string(brush_)); }
  void DrawPicture(int32_t x, int32_t y, TXGraphic*) override { Add("Picture " + Pt(x, y)); }
  void StretchDraw(const TRect& r, TXGraphic*) override { Add("Stretch " + Rect(r)); }
  void MoveTo(int32_t x, int32_t y) override { Add("MoveTo " + Pt(x, y)); }
  // The text itself is never read, which is why TextExtentWide may pass null. Example: size 200
  // and spacing 0 give 5 * (100 + 0) = 500 for five characters, with a height of 0.
  void TextExtent(const char*, int32_t count, TSize& size) override {
    size.cx = count * (size_ / 2 + spacing_);
    size.cy = 0;
  }
  void TextExtentWide(const char16_t*, int32_t count, TSize& size) override { TextExtent(nullptr, count, size); }
  void SaveState() override { Add("Save"); }
  void RestoreState() override { Add("Restore"); }
  void TextOut(const char* text, int32_t count) override {
    std::string line = "Text '" + std::string(text, static_cast<size_t>(count)) + "'";
    // While justification is set, each text line also carries the extra space and the number of
    // breaks, such as " justify 300/4".
    if (justifyBreaks_ > 0) line += " justify " + std::to_string(justifyExtra_) + "/" + std::to_string(justifyBreaks_);
    Add(line);
  }
  void TextOutAt(int32_t x, int32_t y, const char* text, int32_t count) override {
    Add("At " + Pt(x, y));
    // A zero count records only the position line.
    if (count > 0) TextOut(text, count);
  }
  // Wide text records only its character count, not the characters.
  void TextOutWide(const char16_t*, int32_t count) override { Add("Wide " + std::to_string(count)); }
  void SetClipRect(const TRect& r) override { Add("Clip " + Rect(r)); }
  void TextOutStr(int32_t x, int32_t y, const std::string& text) override {
    TextOutAt(x, y, text.data(), static_cast<int32_t>(text.size()));
  }
  void SetFontIndex(int32_t index) override { font_ = index; }
  int32_t GetFontIndex() override { return font_; }
  // These values stay in force for every later TextOut until set again. Zero breaks turns the
  // justify suffix off.
  void SetTextJustify(int32_t extra, int32_t breaks) override {
    justifyExtra_ = extra;
    justifyBreaks_ = breaks;
  }
  // At the default size of 200 this gives an ascent of 160 and a descent of 40. Every other metric
  // value is reset to its default.
  void GetTextMetrics(TTextMetricValues& m) override {
    m = TTextMetricValues();
    m.values[0] = size_ * 4 / 5;
    m.values[1] = size_ / 5;
  }
  void LineTo(int32_t x, int32_t y) override { Add("LineTo " + Pt(x, y)); }
  void Arc(int32_t l, int32_t t, int32_t r, int32_t b, int32_t x3, int32_t y3, int32_t x4, int32_t y4) override {
    Add("Arc " + Rect(TRect{l, t, r, b}) + " " + Pt(x3, y3) + " " + Pt(x4, y4));
  }
  void Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) override { Add("Ellipse " + Rect(TRect{l, t, r, b})); }
  // `high` is the last index, not a count: high 2 records three points.
  void Polyline(const TPoint* points, int32_t high) override {
    std::string line = "Polyline";
    for (int32_t i = 0; i <= high; ++i) line += " " + Pt(points[i].x, points[i].y);
    Add(line);
  }
  void PolyBezier(const TPoint*, int32_t) override { Add("PolyBezier"); }
  void PolyBezierTo(const TPoint*, int32_t) override { Add("PolyBezierTo"); }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
    Add("Rectangle " + Rect(TRect{l, t, r, b}) + " pen " + std::to_string(penWidth_) + " style " +
        std::to_string(penStyle_) + " fill " + std::to_string(brush_));
  }
  // The corner sizes are dropped, so a rounded rectangle is recorded exactly as a Rectangle line.
  void RoundRect(int32_t l, int32_t t, int32_t r, int32_t b, int32_t, int32_t) override { Rectangle(l, t, r, b); }

 private:
  // Points are recorded as drawn: minus the origin.
  std::string Pt(int32_t x, int32_t y) const {
    // Example: with origin (100, 50), a call at (300, 80) is recorded as "200,30".
    return std::to_string(x - origin_.x) + "," + std::to_string(y - origin_.y);
  }
  std::string Rect(const TRect& r) const { return Pt(r.left, r.top) + "-" + Pt(r.right, r.bottom); }
  void Add(const std::string& call) { calls.push_back(call); }

  // The font size starts at 200. Brush and back colours start at 0xFFFFFF, so a Fill before any
  // SetBrushColor records that value.
  int32_t size_ = 200, penWidth_ = 0, penStyle_ = 0, angle_ = 0, spacing_ = 0, rise_ = 0, font_ = 0;
  uint32_t penColor_ = 0, brush_ = 0xFFFFFF, style_ = 0, fontColor_ = 0, backColor_ = 0xFFFFFF;
  int32_t justifyExtra_ = 0, justifyBreaks_ = 0;
  TPoint origin_;
};

}  // namespace pagrin::testing
