#pragma once
// The small value types every drawing call shares. Coordinates are twips
// (1/1440 inch), x to the right and y downwards; colours are $00BBGGRR.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "library/core/KorError.h"

namespace platform::gfx {

KOR_ERROR_CLASS(EGfxError, kor::EKorError);

// A length in twips held to the 32-bit range.
inline int32_t SaturateTwips(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

using Color = uint32_t;

constexpr Color MakeColor(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<Color>(red) | (static_cast<Color>(green) << 8) | (static_cast<Color>(blue) << 16);
}
constexpr uint8_t RedOf(Color c) { return c & 0xFF; }
constexpr uint8_t GreenOf(Color c) { return (c >> 8) & 0xFF; }
constexpr uint8_t BlueOf(Color c) { return (c >> 16) & 0xFF; }

constexpr Color kBlack = 0x000000;
constexpr Color kWhite = 0xFFFFFF;

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The numbering follows the pen styles of metafiles, which store them.
enum class PenStyle : uint8_t { Solid = 0, Dash = 1, Dot = 2, DashDot = 3, DashDotDot = 4, Null = 5 };

struct Pen {
  PenStyle style = PenStyle::Solid;
  Color color = kBlack;
  int32_t width = 0;  // twips; 0 is the thinnest line the device draws
  friend bool operator==(const Pen&, const Pen&) = default;
};

enum class BrushStyle : uint8_t { Solid = 0, Null = 1 };

struct Brush {
  BrushStyle style = BrushStyle::Solid;
  Color color = kWhite;
  friend bool operator==(const Brush&, const Brush&) = default;
};

}  // namespace platform::gfx
