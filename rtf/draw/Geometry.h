#pragma once
// Points, rectangles and colours as the document engine's layout code uses
// them: 32-bit twips, colours $00BBGGRR.
#include <cstdint>

#include "GfxTypes.h"

namespace rtf {

using TPoint = platform::gfx::Point;
using TRect = platform::gfx::Rect;
using TColor = platform::gfx::Color;

// No background colour is written as white.
constexpr TColor clNoBackground = 0xFFFFFF;

// Inline: the layout computes a few of these for every line and cell it draws.
inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) { return {left, top, right, bottom}; }
inline TPoint MakePoint(int32_t x, int32_t y) { return {x, y}; }
inline TPoint RectSize(const TRect& r) { return {r.right - r.left, r.bottom - r.top}; }
inline TPoint AddPoints(TPoint a, TPoint b) { return {a.x + b.x, a.y + b.y}; }
inline TPoint SumPoints(TPoint a, TPoint b) { return AddPoints(a, b); }
inline TPoint SubtractPoints(TPoint a, TPoint b) { return {a.x - b.x, a.y - b.y}; }
inline TRect OffsetRectByPoint(const TRect& r, TPoint p) {
  return {r.left + p.x, r.top + p.y, r.right + p.x, r.bottom + p.y};
}
inline TPoint ScalePoint(int32_t k, TPoint p) { return {k * p.x, k * p.y}; }
inline int32_t DotProduct(TPoint a, TPoint b) { return a.x * b.x + a.y * b.y; }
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
