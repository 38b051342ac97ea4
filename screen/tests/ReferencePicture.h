#pragma once
// Compares a rendering with its reviewed reference picture in tests/data;
// the rendering is saved beside the test programs for review.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

namespace screen::testing {

inline void ExpectMatchesReference(const QImage& image, const char* fileName) {
  image.save(QString(PENVIK_BIN_DIR) + "/" + fileName);
  QImage reference(QString(PENVIK_TEST_DATA) + "/" + fileName);
  ASSERT_FALSE(reference.isNull()) << "reference missing; the rendering is in " << PENVIK_BIN_DIR;
  ASSERT_EQ(reference.size(), image.size());
  QImage a = reference.convertToFormat(QImage::Format_RGB32);
  QImage b = image.convertToFormat(QImage::Format_RGB32);
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
  // Text antialiasing may move a few pixels between font builds.
  EXPECT_LT(differing, a.width() * a.height() / 100);
}

}  // namespace screen::testing
