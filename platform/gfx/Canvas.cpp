/*
 * Implements the device-independent side of Canvas. It keeps the drawing state (font, scale, clip,
 * position, character extra and justification) on a save/restore stack, maps logical points and
 * rectangles through ToPage, and hands the results to the protected Draw* primitives that a
 * subclass implements. All text measuring and drawing goes through ForEachAdvance, which yields
 * each character's code point and advance. TextOut and TextOutUnicode fill the reused codePoints_
 * and advances_ buffers, and DrawAndAdvance passes advances_ to DrawText, so that buffer must hold
 * the advances of the text being drawn. Widths are summed in 64 bits and saturated back to twips.
 */
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "library/text/Win1252.h"

namespace platform::gfx {

// Converts byte by byte, so the result always has one code point per input byte.
std::u32string Win1252ToCodePoints(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(kor::Win1252ToUnicode(c));
  return out;
}

Canvas::Canvas() { state_.font = FontEngine::Instance().CreateFont(FontRequest{"Arial", -240}); }

int32_t Canvas::TwipsPerPixel() const {
  // The resolution is clamped to at least 1 to avoid dividing by zero, and the result is rounded
  // to the nearest twip: 96 ppi gives (1440+48)/96 = 15, and 600 ppi gives (1440+300)/600 = 2.
  int ppi = std::max(1, PixelsPerInch());
  return (1440 + ppi / 2) / ppi;
}

void Canvas::SetScale(double scale) {
  // Written as a negated test so that NaN is rejected along with zero and negative values.
  if (!(scale > 0)) throw EGfxError("The drawing scale must be positive");
  state_.scale = scale;
}

void Canvas::SelectFont(const FontPtr& font) {
  // A null font is ignored, and the current font stays selected.
  if (font && font != state_.font) state_.font = font;
}

void Canvas::SetJustification(int32_t extra, int32_t count) {
  // A count of zero or less switches justification off, and the extra is dropped as well.
  state_.justifyExtra = count > 0 ? extra : 0;
  state_.justifyCount = count > 0 ? count : 0;
}

void Canvas::IntersectClip(const Rect& rect) {
  Rect r = ToPage(rect);
  // Mapping can invert a rectangle, so its edges are put back in order before intersecting.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (state_.clip) {
    r.left = std::max(r.left, state_.clip->left);
    r.top = std::max(r.top, state_.clip->top);
    // The max keeps the result from inverting: with the clip at 0..100 and the rect at 200..300,
    // left becomes 200 and right becomes max(200, 100) = 200, which is an empty clip.
    r.right = std::max(r.left, std::min(r.right, state_.clip->right));
    r.bottom = std::max(r.top, std::min(r.bottom, state_.clip->bottom));
  }
  state_.clip = r;
}

void Canvas::Save() { saved_.push_back(state_); }

void Canvas::Restore() {
  // Restore without a matching Save does nothing.
  if (saved_.empty()) return;
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

Rect Canvas::ToPage(const Rect& r) const {
  Point topLeft = ToPage(Point{r.left, r.top}), bottomRight = ToPage(Point{r.right, r.bottom});
  return {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

// Calls `use` with every character's code point and advance: the font's
// advance, the character extra and the justification share of blanks.
template <class Text, class Use>
void Canvas::ForEachAdvance(const Text& text, Use&& use) const {
  const Font& font = *state_.font;
  int32_t blanks = 0;
  for (auto unit : text) {
    char32_t c;
    if constexpr (sizeof(unit) == 1) {
      // Only 0x80-0x9F differ from their code points.
      auto byte = static_cast<unsigned char>(unit);
      c = byte >= 0x80 && byte < 0xA0 ? kor::Win1252ToUnicode(byte) : byte;
    } else {
      c = unit;
    }
    int32_t advance = font.Advance(c) + state_.charExtra;
    if (c == U' ' && state_.justifyCount > 0) {
      // The first blanks take the remainder, so the shares add up exactly.
      int32_t share = state_.justifyExtra / state_.justifyCount;
      int32_t rest = state_.justifyExtra % state_.justifyCount;
      advance += share + (blanks < std::abs(rest) ? (rest > 0 ? 1 : -1) : 0);
      ++blanks;
    }
    use(c, advance);
  }
}

std::vector<int32_t> Canvas::Advances(std::u32string_view text) const {
  std::vector<int32_t> advances;
  advances.reserve(text.size());
  ForEachAdvance(text, [&](char32_t, int32_t a) { advances.push_back(a); });
  return advances;
}

int32_t Canvas::TextWidthUnicode(std::u32string_view text) const {
  int64_t width = 0;
  ForEachAdvance(text, [&](char32_t, int32_t a) { width += a; });
  return SaturateTwips(width);
}

// Measured without converting the text first: the layout measures every word.
int32_t Canvas::TextWidth(std::string_view text1252) const {
  int64_t width = 0;
  ForEachAdvance(text1252, [&](char32_t, int32_t a) { width += a; });
  return SaturateTwips(width);
}

void Canvas::TextOut(std::string_view text1252) {
  // The layout draws every word: the code points and advances come in one
  // pass into storage that is reused.
  std::u32string& text = codePoints_;
  std::vector<int32_t>& advances = advances_;
  // Sized to the byte count, because ForEachAdvance yields exactly one code point per byte.
  text.resize(text1252.size());
  advances.resize(text1252.size());
  int64_t width = 0;
  size_t i = 0;
  ForEachAdvance(text1252, [&](char32_t c, int32_t a) {
    text[i] = c;
    advances[i] = a;
    ++i;
    width += a;
  });
  DrawAndAdvance(text, width, true);
}

void Canvas::TextOutUnicode(std::u32string_view text, std::span<const int32_t> dx, bool updatePosition) {
  std::vector<int32_t>& advances = advances_;
  advances.clear();
  ForEachAdvance(text, [&](char32_t, int32_t a) { advances.push_back(a); });
  // dx replaces only the leading advances; extra dx entries are ignored, and characters past the
  // end of dx keep their computed advance.
  for (size_t i = 0; i < dx.size() && i < advances.size(); ++i) advances[i] = dx[i];
  int64_t width = 0;
  for (int32_t a : advances) width += a;
  DrawAndAdvance(text, width, updatePosition);
}

void Canvas::DrawAndAdvance(std::u32string_view text, int64_t width, bool updatePosition) {
  // Empty text draws nothing, but the position is still updated (by zero).
  if (!text.empty()) DrawText(ToPage(state_.position), text, advances_);
  if (updatePosition) {
    // Along the baseline, which an angled font turns.
    int32_t angle = state_.font->Request().escapement;
    // Text far out on the page stops at the edge of the coordinates.
    if (angle == 0) {
      state_.position.x = SaturateTwips(int64_t{state_.position.x} + width);
    } else {
      // Escapement counts tenths of a degree: 900 gives cos 0 and sin 1, so all of the width is
      // subtracted from y.
      double radians = angle * M_PI / 1800.0;
      state_.position.x = SaturateTwips(state_.position.x + std::llround(width * std::cos(radians)));
      state_.position.y = SaturateTwips(state_.position.y - std::llround(width * std::sin(radians)));
    }
  }
}

void Canvas::LineTo(Point p) {
  DrawPolyline({ToPage(state_.position), ToPage(p)}, false);
  state_.position = p;
}

void Canvas::DrawLine(Point from, Point to) { DrawPolyline({ToPage(from), ToPage(to)}, false); }

void Canvas::Polyline(std::span<const Point> points) {
  // Fewer than two points draw nothing.
  if (points.size() < 2) return;
  std::vector<Point> page;
  for (Point p : points) page.push_back(ToPage(p));
  DrawPolyline(page, false);
}

void Canvas::Polygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  std::vector<Point> page;
  for (Point p : points) page.push_back(ToPage(p));
  DrawPolyline(page, true);
}

void Canvas::Rectangle(const Rect& rect) { DrawRectangle(ToPage(rect)); }
void Canvas::Ellipse(const Rect& rect) { DrawEllipse(ToPage(rect)); }
void Canvas::Arc(const Rect& rect, Point start, Point end) { DrawArc(ToPage(rect), ToPage(start), ToPage(end)); }

void Canvas::FillRect(const Rect& rect, Color color) {
  Rect r = ToPage(rect);
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // After normalising, a fill with zero width or height is skipped and never reaches DrawFill.
  if (r.left == r.right || r.top == r.bottom) return;
  DrawFill(r, color);
}

void Canvas::DrawBitmap(const Rect& dest, const Bitmap& bitmap) {
  if (bitmap.Empty()) return;
  DrawPicture(ToPage(dest), bitmap);
}

void Canvas::DrawGraphic(Point topLeft, Graphic& graphic) {
  // The destination is the graphic's own size placed at topLeft, with its edges saturated so that
  // they cannot overflow.
  graphic.Draw(*this, Rect{topLeft.x, topLeft.y, SaturateTwips(int64_t{topLeft.x} + graphic.Width()),
                           SaturateTwips(int64_t{topLeft.y} + graphic.Height())});
}

int32_t GetTextWidthDC(const Canvas* canvas, std::string_view text1252, size_t length) {
  // Without a canvas or a font the width is 0, and any exception during measuring also yields 0.
  // substr limits a length past the end of the text to the text's size.
  if (!canvas || !canvas->CurrentFont()) return 0;
  try {
    return canvas->TextWidth(text1252.substr(0, length));
  } catch (const std::exception&) {
    return 0;
  }
}

void MoveToXY(Canvas& canvas, int32_t x, int32_t y) { canvas.MoveTo({x, y}); }

}  // namespace platform::gfx
