#pragma once
// Rendered pictures against reviewed references, with room for antialiasing.
// PENVIK_UPDATE_REFERENCES=1 writes a new reference to review instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Bitmap.h"
#include "Stream.h"

namespace platform::gfx::test {

// Pixels whose channels differ by more than a rasteriser would: counted.
inline int FarPixels(const Bitmap& a, const Bitmap& b) {
  int far = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    uint32_t p = a.pixels[i], q = b.pixels[i];
    for (int shift = 0; shift < 32; shift += 8) {
      int d = std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF));
      if (d > 96) {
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
inline ReferenceResult CompareWithReference(const Bitmap& image, const std::string& reference, std::string& message) {
  if (std::getenv("PENVIK_UPDATE_REFERENCES")) {
    kor::WriteFileBytes(reference, EncodePng(image));
    message = "reference written: " + reference;
    return ReferenceResult::Written;
  }
  Bitmap expected = DecodePng(kor::ReadFileBytes(reference));
  int far = expected.width == image.width && expected.height == image.height
                ? FarPixels(image, expected)
                : image.width * image.height;
  if (far <= image.width * image.height / 200) return ReferenceResult::Matches;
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
#define PENVIK_EXPECT_MATCHES_REFERENCE(image, reference)                                             \
  do {                                                                                                \
    std::string referenceMessage;                                                                     \
    switch (::platform::gfx::test::CompareWithReference((image), (reference), referenceMessage)) {    \
      case ::platform::gfx::test::ReferenceResult::Written: GTEST_SKIP() << referenceMessage;         \
      case ::platform::gfx::test::ReferenceResult::Differs: FAIL() << referenceMessage;               \
      case ::platform::gfx::test::ReferenceResult::Matches: break;                                    \
    }                                                                                                 \
  } while (false)
