/*
 * Tests the picture decoders: DIB data at 1, 8, 16, 24 and 32 bits in both row orders, BMP files,
 * PNG round trips and JPEG, plus refusal of damaged or oversized input with EPictureError. Small
 * helpers write the little-endian headers by hand, so each test sets every field itself.
 * DecodePicture is also checked to choose the same decoder from the bytes alone.
 */
#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include "testsupport/gfx/TestJpeg.h"

using namespace platform::gfx;

namespace {

void Put32(std::string& s, uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i))); }
void Put16(std::string& s, uint16_t v) { s.push_back(static_cast<char>(v)); s.push_back(static_cast<char>(v >> 8)); }

// Writes a 40-byte info header in this order: its size, width, height (negative for top-down
// rows), one plane, bit depth and compression. Then come a zero image size, zero resolutions, the
// palette count and zero important colours.
std::string InfoHeader(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0, uint32_t colors = 0) {
  std::string s;
  Put32(s, 40); Put32(s, static_cast<uint32_t>(w)); Put32(s, static_cast<uint32_t>(h));
  Put16(s, 1); Put16(s, bits); Put32(s, compression); Put32(s, 0);
  Put32(s, 0); Put32(s, 0); Put32(s, colors); Put32(s, 0);
  return s;
}

// Adds the 14-byte file header in front: "BM", a total length of 14 plus the DIB, a reserved zero
// and bitsAt, the offset of the pixel data. The tests pass 54, which is 14 plus the 40-byte info
// header.
std::string BmpFile(const std::string& dib, uint32_t bitsAt) {
  std::string s = "BM";
  Put32(s, static_cast<uint32_t>(14 + dib.size())); Put32(s, 0); Put32(s, bitsAt);
  return s + dib;
}

std::string Jpeg(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  return platform::gfx::testing::MakeTestJpeg(w, h, JCS_RGB, {r, g, b}, 95);
}

}  // namespace

TEST(Dib, DecodesEveryDepthBottomUpAndTopDown) {
  // 24 bit, 3 x 2, bottom-up: the first stored row is the lowest.
  std::string dib = InfoHeader(3, 2, 24);
  // A row is 3 pixels of 3 bytes, 9 bytes, padded with 3 zeros to a multiple of 4. Because it is
  // stored first in bottom-up order, this row becomes y = 1.
  std::string bottom = std::string("\x00\x00\xFF" "\x00\xFF\x00" "\xFF\x00\x00", 9) + std::string(3, '\0');
  std::string top = std::string("\xFF\xFF\xFF" "\x00\x00\x00" "\x80\x80\x80", 9) + std::string(3, '\0');
  Bitmap b = DecodeDib(dib + bottom + top);
  ASSERT_EQ(b.width, 3);
  ASSERT_EQ(b.height, 2);
  EXPECT_EQ(b.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(b.At(2, 0), 0xFF808080u);
  EXPECT_EQ(b.At(0, 1), 0xFFFF0000u);
  EXPECT_EQ(b.At(1, 1), 0xFF00FF00u);
  EXPECT_EQ(b.At(2, 1), 0xFF0000FFu);

  // 1 bit with a two-colour table, 9 pixels wide (crosses a byte), top-down.
  std::string mono = InfoHeader(9, -1, 1, 0, 2);
  // Palette index 0 is black and 1 is white. A 9-bit row needs 2 bytes, padded to 4, and a height
  // of -1 gives one top-down row.
  Put32(mono, 0x000000); Put32(mono, 0xFFFFFF);
  mono += std::string("\xA0\x80\x00\x00", 4);  // 1010 0000 1...
  Bitmap m = DecodeDib(mono);
  EXPECT_EQ(m.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(m.At(1, 0), 0xFF000000u);
  EXPECT_EQ(m.At(2, 0), 0xFFFFFFFFu);
  EXPECT_EQ(m.At(8, 0), 0xFFFFFFFFu);

  // 8 bit palette, 16 bit 5-5-5, 32 bit.
  std::string pal = InfoHeader(1, 1, 8, 0, 3);
  Put32(pal, 0); Put32(pal, 0); Put32(pal, 0x00123456);
  // Index 2 picks the third palette entry, and three zero bytes pad the row.
  pal += std::string("\x02\x00\x00\x00", 4);
  EXPECT_EQ(DecodeDib(pal).At(0, 0), 0xFF123456u);
  std::string hi = InfoHeader(1, 1, 16);
  // In 5-5-5, 0x7C00 sets all five red bits, which scale to 255. The zero word pads the row to 4
  // bytes.
  Put16(hi, 0x7C00); Put16(hi, 0);
  EXPECT_EQ(DecodeDib(hi).At(0, 0), 0xFFFF0000u);
  std::string full = InfoHeader(1, 1, 32);
  Put32(full, 0x00ABCDEF);
  EXPECT_EQ(DecodeDib(full).At(0, 0), 0xFFABCDEFu);

  // A BMP file with its 14-byte header.
  Bitmap f = DecodeBmp(BmpFile(dib + bottom + top, 54));
  EXPECT_EQ(f, b);
  EXPECT_EQ(DecodePicture(BmpFile(dib + bottom + top, 54)), b);
}

TEST(Dib, RefusesBrokenAndOversizedData) {
  std::string dib = InfoHeader(3, 2, 24);
  // Two padded rows need 24 bytes, and 12 is only one row.
  EXPECT_THROW(DecodeDib(dib + std::string(12, '\0')), EPictureError);  // one row short
  EXPECT_THROW(DecodeDib(std::string("\x28\x00", 2)), EPictureError);
  // Ten billion pixels must be refused.
  EXPECT_THROW(DecodeDib(InfoHeader(100000, 100000, 24)), EPictureError);
  // A zero width is refused like a bad header.
  EXPECT_THROW(DecodeDib(InfoHeader(0, 5, 24)), EPictureError);
  EXPECT_THROW(DecodeDib(InfoHeader(2, 2, 8, 1)), EPictureError);  // run-length coded
  EXPECT_THROW(DecodeDib(InfoHeader(2, 2, 7)), EPictureError);
  EXPECT_THROW(DecodeBmp("XM"), EPictureError);
}

TEST(Png, RoundTripsAndRefusesBrokenData) {
  Bitmap b;
  b.width = 3;
  b.height = 2;
  // Alpha values of 0xFF, 0x80 and 0 must all survive the round trip unchanged.
  b.pixels = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0xFF123456u, 0xFFFFFFFFu, 0xFF000000u};
  std::string png = EncodePng(b);
  // Bytes 1 to 3 of a PNG signature spell "PNG".
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(DecodePng(png), b);
  EXPECT_EQ(DecodePicture(png), b);
  EXPECT_THROW(DecodePng(png.substr(0, png.size() / 2)), EPictureError);
  EXPECT_THROW(DecodePng("not a png"), EPictureError);
}

TEST(Jpeg, DecodesColourAndRefusesBrokenData) {
  std::string jpeg = Jpeg(16, 8, 200, 40, 40);
  Bitmap b = DecodeJpeg(jpeg);
  ASSERT_EQ(b.width, 16);
  ASSERT_EQ(b.height, 8);
  uint32_t p = b.At(5, 5);
  // JPEG is lossy, so channels are compared within 6 of the colour asked for, while alpha must
  // come out fully opaque.
  EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 6);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 40, 6);
  EXPECT_EQ(p >> 24, 0xFFu);
  EXPECT_EQ(DecodePicture(jpeg).width, 16);
  // A file cut to 40 bytes must throw rather than return a partial picture.
  EXPECT_THROW(DecodeJpeg(jpeg.substr(0, 40)), EPictureError);
  EXPECT_THROW(DecodeJpeg("\xFF\xD8\xFF\xE0garbage"), EPictureError);
}
