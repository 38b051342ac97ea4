#pragma once
// Points, rectangles and colours as the document engine's layout code uses
// them: 32-bit twips, colours $00BBGGRR.
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace rtf {

using TPoint = platform::gfx::Point;
using TRect = platform::gfx::Rect;
using TColor = platform::gfx::Color;

// No background colour is written as white.
constexpr TColor clNoBackground = 0xFFFFFF;

// Inline: the layout computes a few of these for every line and cell it
// draws. Results beyond 32 bits (an object placed at the far end of the
// coordinates) stop at the nearest end instead of wrapping.
using platform::gfx::SaturateTwips;
inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }
inline TPoint MakePoint(int32_t x, int32_t y) { return {x, y}; }
inline TPoint RectSize(const TRect& r) {
  return {SaturateTwips(int64_t{r.right} - r.left), SaturateTwips(int64_t{r.bottom} - r.top)};
}
inline TPoint AddPoints(TPoint a, TPoint b) {
  return {SaturateTwips(int64_t{a.x} + b.x), SaturateTwips(int64_t{a.y} + b.y)};
}
inline TPoint SumPoints(TPoint a, TPoint b) { return AddPoints(a, b); }
inline TPoint SubtractPoints(TPoint a, TPoint b) {
  return {SaturateTwips(int64_t{a.x} - b.x), SaturateTwips(int64_t{a.y} - b.y)};
}
inline TRect OffsetRectByPoint(const TRect& r, TPoint p) {
  return {SaturateTwips(int64_t{r.left} + p.x), SaturateTwips(int64_t{r.top} + p.y),
          SaturateTwips(int64_t{r.right} + p.x), SaturateTwips(int64_t{r.bottom} + p.y)};
}
inline TPoint ScalePoint(int32_t k, TPoint p) {
  return {SaturateTwips(int64_t{k} * p.x), SaturateTwips(int64_t{k} * p.y)};
}
inline int32_t DotProduct(TPoint a, TPoint b) {
  const int64_t first = int64_t{a.x} * b.x, second = int64_t{a.y} * b.y;
  int64_t sum;
  // Only two products of -2^31 each reach past 64 bits.
  if (__builtin_add_overflow(first, second, &sum)) return first > 0 ? INT32_MAX : INT32_MIN;
  return SaturateTwips(sum);
}
// Each non-zero component reduced to its sign.
inline TPoint SignVector(TPoint p) {
  auto sign = [](int32_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; };
  return {sign(p.x), sign(p.y)};
}
// (x, y) -> (-y, x): the direction in which lines advance for a text direction.
inline TPoint RotateQuarter(TPoint p) { return {-p.y, p.x}; }
TPoint MirrorPointX(TPoint p, int32_t a);
TPoint MirrorPointY(TPoint p, int32_t a);
// Mirrored about x = a (y = a), corners swapped so the result stays ordered.
TRect MirrorRectX(const TRect& r, int32_t a);
TRect MirrorRectY(const TRect& r, int32_t a);

// Per byte, all four: a * x + b * (1 - x), rounded to the nearest integer.
TColor BlendColors(TColor a, TColor b, float x);
// Sum of the red, green and blue bytes.
int32_t ColorBrightness(TColor color);
TColor SetRedByte(TColor color, uint8_t value);
TColor SetGreenByte(TColor color, uint8_t value);
TColor SetBlueByte(TColor color, uint8_t value);

}  // namespace rtf
