#pragma once
// Screen pictures go to the drawing layer's reference comparison as its
// bitmaps, with the screen's own tolerance:
// PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(image, "x.png").
#include <QImage>
#include <cstring>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "testsupport/gfx/ReferenceImage.h"

namespace screen::testing {

inline platform::gfx::Bitmap ScreenBitmap(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_RGB32);
  platform::gfx::Bitmap bitmap;
  bitmap.width = argb.width();
  bitmap.height = argb.height();
  bitmap.pixels.resize(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height));
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(bitmap.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(bitmap.width), argb.constScanLine(y),
                static_cast<size_t>(bitmap.width) * sizeof(uint32_t));
  return bitmap;
}

inline std::string ReferencePath(const char* fileName) { return std::string(PENVIK_TEST_DATA) + "/" + fileName; }

// Text antialiasing may move a few pixels between font builds; nothing else may.
inline constexpr platform::gfx::test::ReferenceTolerance kScreenTolerance{0, 100, true};

}  // namespace screen::testing

#define PENVIK_EXPECT_SCREEN_MATCHES_REFERENCE(image, fileName)                                      \
  PENVIK_EXPECT_MATCHES_REFERENCE(::screen::testing::ScreenBitmap(image), ::screen::testing::ReferencePath(fileName), \
                                  ::screen::testing::kScreenTolerance)
