#pragma once
// Rendered pictures against reviewed references, with room for antialiasing.
// PENVIK_UPDATE_REFERENCES=1 writes a new reference to review instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "platform/gfx/Bitmap.h"
#include "library/core/Stream.h"

namespace platform::gfx::test {

// How far a rendering may stray from its reference. The default leaves room
// for a rasteriser's antialiasing; the screen's pictures, drawn by one
// toolkit, allow fewer than one pixel in a hundred off at all.
struct ReferenceTolerance {
  int channel = 96;    // a pixel is off when one of its channels differs by more
  int oneIn = 200;     // at most one pixel in `oneIn` may be off,
  bool fewer = false;  // or, when set, fewer than one in `oneIn`
  bool Allows(int off, int pixels) const { return fewer ? off * oneIn < pixels : off * oneIn <= pixels; }
};

// Pixels whose channels differ by more than `channel`: counted.
inline int FarPixels(const Bitmap& a, const Bitmap& b, int channel = ReferenceTolerance{}.channel) {
  int far = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    uint32_t p = a.pixels[i], q = b.pixels[i];
    for (int shift = 0; shift < 32; shift += 8) {
      int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
      if (d > channel) {
        ++far;
        break;
      }
    }
  }
  return far;
}

enum class ReferenceResult { Matches, Written, Differs };

// Compares `image` with the PNG at `reference`; on a difference `message`
// says how much and where this run's picture was put.
inline ReferenceResult CompareWithReference(const Bitmap& image, const std::string& reference, std::string& message,
                                            const ReferenceTolerance& tolerance = {}) {
  if (std::getenv("PENVIK_UPDATE_REFERENCES")) {
    kor::WriteFileBytes(reference, EncodePng(image));
    message = "reference written: " + reference;
    return ReferenceResult::Written;
  }
  Bitmap expected = DecodePng(kor::ReadFileBytes(reference));
  int far = expected.width == image.width && expected.height == image.height
                ? FarPixels(image, expected, tolerance.channel)
                : image.width * image.height;
  if (tolerance.Allows(far, image.width * image.height)) return ReferenceResult::Matches;
  char dir[] = "/tmp/penvik-reference-XXXXXX";
  std::string actual = std::string(mkdtemp(dir) ? dir : "/tmp") + "/" + reference.substr(reference.rfind('/') + 1);
  kor::WriteFileBytes(actual, EncodePng(image));
  message = std::to_string(far) + " pixels differ; this run's picture: " + actual;
  return ReferenceResult::Differs;
}

}  // namespace platform::gfx::test

// In a test body: the picture matches its reference, or the test fails saying
// where this run's picture is; with PENVIK_UPDATE_REFERENCES the reference is
// written and the test skipped. A macro, since only the test body can skip.
// A third argument, a ReferenceTolerance, replaces the default one.
#define PENVIK_EXPECT_MATCHES_REFERENCE(image, reference, ...)                                           \
  do {                                                                                                \
    std::string referenceMessage;                                                                     \
    switch (::platform::gfx::test::CompareWithReference((image), (reference), referenceMessage __VA_OPT__(, ) __VA_ARGS__)) { \
      case ::platform::gfx::test::ReferenceResult::Written: GTEST_SKIP() << referenceMessage;         \
      case ::platform::gfx::test::ReferenceResult::Differs: FAIL() << referenceMessage;               \
      case ::platform::gfx::test::ReferenceResult::Matches: break;                                    \
    }                                                                                                 \
  } while (false)
