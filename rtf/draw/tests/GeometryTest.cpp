/*
 * Checks the geometry and colour helpers against fixed values: point and rectangle arithmetic,
 * mirroring about an axis, reducing a direction to its signs and turning it a quarter, and
 * blending, summing and replacing the bytes of a colour.
 */
#include "rtf/draw/Geometry.h"

#include <gtest/gtest.h>

using namespace rtf;

TEST(Geometry, PointAndRectangleHelpers) {
  EXPECT_EQ(MakeRect(1, 2, 3, 4), (TRect{1, 2, 3, 4}));
  EXPECT_EQ(RectSize(MakeRect(10, 20, 110, 70)), (TPoint{100, 50}));
  EXPECT_EQ(AddPoints({1, 2}, {10, 20}), (TPoint{11, 22}));
  EXPECT_EQ(SumPoints({1, 2}, {10, 20}), (TPoint{11, 22}));
  EXPECT_EQ(SubtractPoints({1, 2}, {10, 20}), (TPoint{-9, -18}));
  EXPECT_EQ(OffsetRectByPoint({0, 0, 10, 10}, {5, -5}), (TRect{5, -5, 15, 5}));
  EXPECT_EQ(ScalePoint(3, {2, -1}), (TPoint{6, -3}));
  EXPECT_EQ(DotProduct({2, 3}, {4, 5}), 23);
  // Mirroring about x = 10 gives 2 * 10 - 3 = 17, and the other coordinate is left alone.
  EXPECT_EQ(MirrorPointX({3, 7}, 10), (TPoint{17, 7}));
  EXPECT_EQ(MirrorPointY({3, 7}, 10), (TPoint{3, 13}));
  // Mirrored rectangles stay ordered left-to-right and top-to-bottom.
  EXPECT_EQ(MirrorRectX({2, 1, 5, 9}, 10), (TRect{15, 1, 18, 9}));
  // Top 1 and bottom 9 mirror about 10 to 19 and 11, and they are swapped so the top stays above
  // the bottom.
  EXPECT_EQ(MirrorRectY({2, 1, 5, 9}, 10), (TRect{2, 11, 5, 19}));
}

TEST(Geometry, DirectionsReduceToSignsAndTurnAQuarter) {
  struct Case { TPoint direction, sign, advance; };
  const Case cases[] = {
      {{9000, 0}, {1, 0}, {0, 1}},     // left to right: lines advance downwards
      {{0, -500}, {0, -1}, {1, 0}},    // bottom to top
      {{0, 500}, {0, 1}, {-1, 0}},     // top to bottom
      {{-7, 3}, {-1, 1}, {-1, -1}},
      {{0, 0}, {0, 0}, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignVector(c.direction), c.sign);
    // The quarter turn maps (x, y) to (-y, x): (1, 0) becomes (0, 1), (0, -1) becomes (1, 0), and
    // a zero direction stays zero.
    EXPECT_EQ(RotateQuarter(SignVector(c.direction)), c.advance);
  }
}

TEST(Geometry, ColourHelpers) {
  EXPECT_EQ(BlendColors(0x00FFFFFF, 0x00000000, 0.5f), 0x00808080u);  // 127.5 goes to the even 128
  // Halves go to the even neighbour in every byte: 0.5 -> 0, 2.5 -> 2, 4.5 -> 4, 1.5 -> 2.
  EXPECT_EQ(BlendColors(0x03090501, 0x00000000, 0.5f), 0x02040200u);
  EXPECT_EQ(BlendColors(0x00FF0000, 0x000000FF, 1.0f), 0x00FF0000u);
  EXPECT_EQ(BlendColors(0x00FF0000, 0x000000FF, 0.0f), 0x000000FFu);
  // 0xFF * 0.25 = 63.75 rounds to 64 (0x40), so the top byte is blended like the other three.
  EXPECT_EQ(BlendColors(0xFF000000, 0x00000000, 0.25f), 0x40000000u);  // all four bytes
  // Brightness is the sum of the three low bytes, 3 * 255 = 765; the next check shows that the top
  // byte is left out.
  EXPECT_EQ(ColorBrightness(0x00FFFFFF), 765);
  EXPECT_EQ(ColorBrightness(0xFF102030), 0x10 + 0x20 + 0x30);
  EXPECT_EQ(SetRedByte(0x00123456, 0xAB), 0x001234ABu);
  EXPECT_EQ(SetGreenByte(0x00123456, 0xAB), 0x0012AB56u);
  // The red byte is the lowest byte and the blue byte is the third, as the expected values show.
  EXPECT_EQ(SetBlueByte(0x00123456, 0xAB), 0x00AB3456u);
}
