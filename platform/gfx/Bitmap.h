#pragma once
// Raster pictures: a plain 32-bit pixel buffer and the decoders of the
// formats documents carry (DIB/BMP, PNG through libpng, JPEG through libjpeg).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/GfxTypes.h"

namespace platform::gfx {

KOR_ERROR_CLASS(EPictureError, EGfxError);

// Pixels top row first, each 0xAARRGGBB, not premultiplied.
struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
  bool Empty() const { return width <= 0 || height <= 0; }
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  friend bool operator==(const Bitmap&, const Bitmap&) = default;
};

// A device-independent bitmap as stored in metafiles and RTF pictures: the
// info header, the colour table and the bits. Faulty or truncated data
// raises EPictureError.
Bitmap DecodeDib(std::string_view dib);
// A DIB split in two, as metafile records keep it.
Bitmap DecodeDib(std::string_view header, std::string_view bits);
// A .bmp file: the 14-byte file header, then a DIB.
Bitmap DecodeBmp(std::string_view bytes);
Bitmap DecodePng(std::string_view bytes);
Bitmap DecodeJpeg(std::string_view bytes);
// What a JPEG picture's header says, without decoding it. Pictures written
// by Adobe programs with four components store CMYK inverted.
struct JpegInfo {
  int32_t width = 0;
  int32_t height = 0;
  int components = 0;
  bool adobeInverted = false;
};
JpegInfo ReadJpegInfo(std::string_view bytes);
// Picks the decoder by the data's signature (BMP, PNG or JPEG).
Bitmap DecodePicture(std::string_view bytes);

std::string EncodePng(const Bitmap& bitmap);
// A 32-bit bottom-up DIB (info header and bits), as metafiles store pictures.
std::string EncodeDib(const Bitmap& bitmap);

}  // namespace platform::gfx
