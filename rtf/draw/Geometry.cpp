#include "rtf/draw/Geometry.h"

#include <cmath>
#include <cstdlib>

namespace rtf {

TPoint MirrorPointX(TPoint p, int32_t a) { return {2 * a - p.x, p.y}; }
TPoint MirrorPointY(TPoint p, int32_t a) { return {p.x, 2 * a - p.y}; }

TRect MirrorRectX(const TRect& r, int32_t a) {
  TPoint first = MirrorPointX({r.right, r.top}, a);
  TPoint second = MirrorPointX({r.left, r.bottom}, a);
  return {first.x, first.y, second.x, second.y};
}

TRect MirrorRectY(const TRect& r, int32_t a) {
  TPoint first = MirrorPointY({r.left, r.bottom}, a);
  TPoint second = MirrorPointY({r.right, r.top}, a);
  return {first.x, first.y, second.x, second.y};
}

TColor BlendColors(TColor a, TColor b, float x) {
  // Unshaded cells and paragraphs, the usual case, need no arithmetic: the
  // sum below gives exactly one of the two colours then.
  if (x == 0.0f) return b;
  if (x == 1.0f) return a;
  TColor result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    double va = (a >> shift) & 0xFF, vb = (b >> shift) & 0xFF;
    // Halves go to the even neighbour, as the PDF writer's blend rounds, so
    // preview and PDF shade alike.
    double v = std::nearbyint(va * x + vb * (1.0 - static_cast<double>(x)));
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    result |= static_cast<TColor>(v) << shift;
  }
  return result;
}

int32_t ColorBrightness(TColor color) {
  return static_cast<int32_t>((color & 0xFF) + ((color >> 8) & 0xFF) + ((color >> 16) & 0xFF));
}

TColor SetRedByte(TColor color, uint8_t value) { return (color & ~TColor{0xFF}) | value; }
TColor SetGreenByte(TColor color, uint8_t value) { return (color & ~TColor{0xFF00}) | TColor{value} << 8; }
TColor SetBlueByte(TColor color, uint8_t value) { return (color & ~TColor{0xFF0000}) | TColor{value} << 16; }

}  // namespace rtf
