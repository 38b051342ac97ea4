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

TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
TPoint MakePoint(int32_t x, int32_t y);
TPoint RectSize(const TRect& r);
TPoint AddPoints(TPoint a, TPoint b);
TPoint SumPoints(TPoint a, TPoint b);
TPoint SubtractPoints(TPoint a, TPoint b);
TRect OffsetRectByPoint(const TRect& r, TPoint p);
TPoint ScalePoint(int32_t k, TPoint p);
int32_t DotProduct(TPoint a, TPoint b);
// Each non-zero component reduced to its sign.
TPoint SignVector(TPoint p);
// (x, y) -> (-y, x): the direction in which lines advance for a text direction.
TPoint RotateQuarter(TPoint p);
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
