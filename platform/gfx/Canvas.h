#pragma once
// The drawing target of Penvik in place of a device context: integer twips,
// a current font, pen, brush, text colour, background, current point and
// clip, with a save/restore stack. Text is drawn with its baseline at the
// current point, which moves on by the text's advance. Backends (cairo
// surfaces, the recording canvas, the metafile writer) implement the
// protected drawing primitives; the state lives here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/GfxTypes.h"

namespace platform::gfx {

class Canvas;

// Something that draws itself into a rectangle: a picture or a text graphic.
class Graphic {
 public:
  virtual ~Graphic() = default;
  virtual void Draw(Canvas& canvas, const Rect& rect) = 0;
  virtual int32_t Width() const = 0;   // twips
  virtual int32_t Height() const = 0;  // twips
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
};

class Canvas {
 public:
  Canvas();
  virtual ~Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Logical pixels per inch of the device (96 for a screen).
  virtual int PixelsPerInch() const = 0;
  int32_t TwipsPerPixel() const;

  // Mapping: page point = logical point - window origin; the device draws a
  // page twip at Scale() times its true size.
  void SetScale(double scale);
  double Scale() const { return state_.scale; }
  void SetWindowOrigin(Point origin) { state_.origin = origin; }
  Point WindowOrigin() const { return state_.origin; }

  void SelectFont(const FontPtr& font);
  const FontPtr& CurrentFont() const { return state_.font; }
  void SetPen(const Pen& pen) { state_.pen = pen; }
  const Pen& CurrentPen() const { return state_.pen; }
  void SetBrush(const Brush& brush) { state_.brush = brush; }
  const Brush& CurrentBrush() const { return state_.brush; }
  void SetTextColor(Color color) { state_.textColor = color; }
  Color TextColor() const { return state_.textColor; }
  // Background of text cells; transparent text leaves the background alone.
  void SetBkColor(Color color) { state_.bkColor = color; }
  Color BkColor() const { return state_.bkColor; }
  void SetTransparent(bool transparent) { state_.transparent = transparent; }
  bool Transparent() const { return state_.transparent; }
  // Extra twips after every character.
  void SetCharExtra(int32_t extra) { state_.charExtra = extra; }
  int32_t CharExtra() const { return state_.charExtra; }
  // Spreads `extra` twips over `count` blanks of each later text call; (0, 0) ends it.
  void SetJustification(int32_t extra, int32_t count);

  void MoveTo(Point p) { state_.position = p; }
  Point CurrentPos() const { return state_.position; }

  void ResetClip() { state_.clip.reset(); }
  void IntersectClip(const Rect& rect);
  // In page coordinates; none when unclipped.
  const std::optional<Rect>& Clip() const { return state_.clip; }

  void Save();
  // Without a matching Save it does nothing.
  void Restore();

  // Advance of every character in twips: the font's advance, the character
  // extra and the justification share of blanks.
  std::vector<int32_t> Advances(std::u32string_view text) const;
  int32_t TextWidth(std::string_view text1252) const;
  int32_t TextWidthUnicode(std::u32string_view text) const;

  // Draws at the current point and moves it on by the text's width.
  void TextOut(std::string_view text1252);
  // `dx`, when given, holds the advance of each character (a metafile's
  // spacing); `updatePosition` false leaves the current point where it was.
  void TextOutUnicode(std::u32string_view text, std::span<const int32_t> dx = {}, bool updatePosition = true);

  void LineTo(Point p);
  // A line that leaves the current point where it was.
  void DrawLine(Point from, Point to);
  void Polyline(std::span<const Point> points);
  void Polygon(std::span<const Point> points);
  // Filled with the brush over exactly the rectangle, outlined with the pen.
  void Rectangle(const Rect& rect);
  void Ellipse(const Rect& rect);
  // An arc of the ellipse in `rect`, counter-clockwise from the ray through
  // `start` to the ray through `end`.
  void Arc(const Rect& rect, Point start, Point end);
  void FillRect(const Rect& rect, Color color);
  void DrawBitmap(const Rect& dest, const Bitmap& bitmap);
  void DrawGraphic(Point topLeft, Graphic& graphic);

  // Page coordinates of a logical point.
  // A point and an origin at opposite ends of the coordinates stop at the
  // edge instead of overflowing.
  Point ToPage(Point p) const {
    return {SaturateTwips(int64_t{p.x} - state_.origin.x), SaturateTwips(int64_t{p.y} - state_.origin.y)};
  }
  Rect ToPage(const Rect& r) const;

 protected:
  struct State {
    double scale = 1.0;
    Point origin;
    FontPtr font;
    Pen pen;
    Brush brush;
    Color textColor = kBlack;
    Color bkColor = kWhite;
    bool transparent = false;
    int32_t charExtra = 0;
    int32_t justifyExtra = 0;
    int32_t justifyCount = 0;
    Point position;
    std::optional<Rect> clip;
  };
  const State& Current() const { return state_; }
  template <class Text, class Use>
  void ForEachAdvance(const Text& text, Use&& use) const;

  // The primitives, in page coordinates, drawn with the current state.
  // `advances` has one entry per character; `baseline` is the first
  // character's origin.
  virtual void DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) = 0;
  virtual void DrawPolyline(const std::vector<Point>& points, bool closed) = 0;
  virtual void DrawRectangle(const Rect& rect) = 0;
  virtual void DrawEllipse(const Rect& rect) = 0;
  virtual void DrawArc(const Rect& rect, Point start, Point end) = 0;
  virtual void DrawFill(const Rect& rect, Color color) = 0;
  virtual void DrawPicture(const Rect& dest, const Bitmap& bitmap) = 0;

 private:
  // Draws `text` with the advances in advances_ and, when asked, moves the
  // current point on by `width` along the baseline.
  void DrawAndAdvance(std::u32string_view text, int64_t width, bool updatePosition);

  State state_;
  std::vector<State> saved_;
  // Storage the text calls reuse.
  std::u32string codePoints_;
  std::vector<int32_t> advances_;
};

// Decodes Windows-1252 bytes to code points for the text calls.
std::u32string Win1252ToCodePoints(std::string_view text);

// The window helpers' device-context calls, on a canvas.
// Width in twips of the first `length` characters; 0 when measuring fails.
int32_t GetTextWidthDC(const Canvas* canvas, std::string_view text1252, size_t length);
void MoveToXY(Canvas& canvas, int32_t x, int32_t y);

}  // namespace platform::gfx
