/*
 * Turns picture bytes into a Bitmap of 0xAARRGGBB words, top row first, and encodes a Bitmap as
 * PNG or as a 32-bit DIB. DIB decoding reads little-endian header fields with bounds-checked
 * readers, derives a palette or channel masks, and converts every row. DecodeDib(dib) and
 * DecodeBmp only work out where the bits start, then hand both parts to the two-part DecodeDib.
 * PNG and JPEG go through libpng and libjpeg reading from memory; their errors longjmp back to a
 * setjmp in the calling function, which frees the library state and raises EPictureError. Each
 * decoder checks the size against kMaxPixels before allocating pixels.
 */
#include "platform/gfx/Bitmap.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "platform/gfx/GfxLog.h"

namespace platform::gfx {

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr int64_t kMaxPixels = int64_t{1} << 27;

// Little-endian read of four bytes, raising if fewer than four remain at `at`. The top byte is
// widened to uint32 before its shift by 24.
uint32_t U32(std::string_view d, size_t at) {
  if (at + 4 > d.size()) throw EPictureError("bildedataene slutter for tidlig");
  return static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8 |
         static_cast<uint8_t>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d[at + 3])) << 24;
}
uint16_t U16(std::string_view d, size_t at) {
  if (at + 2 > d.size()) throw EPictureError("bildedataene slutter for tidlig");
  return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

// The product is taken in int64, so two 32-bit dimensions cannot overflow it. Example: 16384 x
// 8192 is exactly 2^27 and is allowed; one more row is refused.
void CheckSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width * height > kMaxPixels)
    throw EPictureError("bildets st\xF8rrelse er utenfor det som kan vises");
}

// Number of zero bits below the mask's lowest set bit; 0 for an empty mask.
int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) { mask >>= 1; ++shift; }
  return shift;
}
// Scales a masked channel to 0..255. Example: mask 0x7C00 gives shift 10 and max 31, so a field of
// 31 maps to 255 and 16 maps to 16*255/31 = 131.
uint8_t MaskValue(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = MaskShift(mask);
  uint32_t max = mask >> shift;
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

}  // namespace

// Decodes from a header part (info header, masks, colour table) and a separate bits part. Rows are
// converted through the palette for 1, 4 and 8 bits, by byte order for 24 bits, and through masks
// for 16 and 32 bits.
Bitmap DecodeDib(std::string_view header, std::string_view bits) {
  uint32_t headerSize = U32(header, 0);
  int64_t width = 0, height = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0, colorsUsed = 0;
  // The colour table starts right after the info header unless masks follow a 40-byte header (see
  // below).
  size_t tableAt = headerSize;
  size_t tableEntry = 4;
  // The 12-byte header has 16-bit sizes and 3-byte colour entries.
  if (headerSize == 12) {  // OS/2 core header
    width = U16(header, 4);
    // Height is signed here too, so a negative value means top-down rows.
    height = static_cast<int16_t>(U16(header, 6));
    bitCount = U16(header, 10);
    tableEntry = 3;
  } else if (headerSize >= 40) {
    width = static_cast<int32_t>(U32(header, 4));
    height = static_cast<int32_t>(U32(header, 8));
    bitCount = U16(header, 14);
    compression = U32(header, 16);
    colorsUsed = U32(header, 32);
  } else {
    throw EPictureError("ukjent hode i BMP-bildet");
  }
  bool topDown = height < 0;
  if (topDown) height = -height;
  CheckSize(width, height);

  uint32_t masks[4] = {0, 0, 0, 0};
  // With a 40-byte header, the three masks follow the header and push the colour table back 12
  // bytes. Longer headers hold the masks inside themselves, with alpha at 52 when the header
  // reaches 56 bytes.
  if (compression == 3 || compression == 6) {  // bit fields
    if (headerSize == 40) {
      masks[0] = U32(header, 40); masks[1] = U32(header, 44); masks[2] = U32(header, 48);
      tableAt += 12;
    } else {
      masks[0] = U32(header, 40); masks[1] = U32(header, 44); masks[2] = U32(header, 48);
      if (headerSize >= 56) masks[3] = U32(header, 52);
    }
  } else if (compression != 0) {
    throw EPictureError("komprimerte BMP-bilder kan ikke leses");
  } else if (bitCount == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }

  std::vector<uint32_t> palette;
  if (bitCount <= 8) {
    if (bitCount != 1 && bitCount != 4 && bitCount != 8) throw EPictureError("ukjent fargedybde i BMP-bildet");
    // A count of zero means the full 2^bitCount entries; any count above 256 is refused.
    size_t count = colorsUsed ? colorsUsed : (size_t{1} << bitCount);
    if (count > 256) throw EPictureError("fargetabellen i BMP-bildet er for stor");
    for (size_t i = 0; i < count; ++i) {
      size_t at = tableAt + i * tableEntry;
      if (at + 3 > header.size()) throw EPictureError("bildedataene slutter for tidlig");
      // Entries are stored blue, green, red; the fourth byte is ignored and every colour is
      // opaque.
      palette.push_back(0xFF000000u | static_cast<uint8_t>(header[at + 2]) << 16 |
                        static_cast<uint8_t>(header[at + 1]) << 8 | static_cast<uint8_t>(header[at]));
    }
  } else if (bitCount != 16 && bitCount != 24 && bitCount != 32) {
    throw EPictureError("ukjent fargedybde i BMP-bildet");
  }

  // Rows are padded to whole 32-bit words. Example: width 3 at 24 bits is 72 bits, giving
  // (72+31)/32 = 3 words = 12 bytes, of which 9 are used.
  size_t stride = ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
  // Checked before allocating, so short data never leads to a read past the bits.
  if (bits.size() < stride * static_cast<size_t>(height)) throw EPictureError("bildedataene slutter for tidlig");
  Bitmap bmp;
  bmp.width = static_cast<int32_t>(width);
  bmp.height = static_cast<int32_t>(height);
  bmp.pixels.resize(static_cast<size_t>(width * height));
  bool anyAlpha = false;
  for (int64_t row = 0; row < height; ++row) {
    const auto* line = reinterpret_cast<const uint8_t*>(bits.data()) + stride * row;
    // Bottom-up storage: the first stored row is the picture's last.
    int64_t y = topDown ? row : height - 1 - row;
    uint32_t* out = &bmp.pixels[static_cast<size_t>(y * width)];
    for (int64_t x = 0; x < width; ++x) {
      uint32_t argb = 0;
      switch (bitCount) {
        case 1: case 4: case 8: {
          size_t bitPos = static_cast<size_t>(x) * bitCount;
          uint8_t byte = line[bitPos / 8];
          // Pixels are packed from the high bits down. Example: 4 bits at x = 1 gives bitPos 4 and
          // shift 8-4-4 = 0, the low nibble.
          unsigned index = (byte >> (8 - bitCount - bitPos % 8)) & ((1u << bitCount) - 1);
          // An index past the colour table gives opaque black instead of a read out of range.
          argb = index < palette.size() ? palette[index] : 0xFF000000u;
          break;
        }
        case 24:
          argb = 0xFF000000u | line[x * 3 + 2] << 16 | line[x * 3 + 1] << 8 | line[x * 3];
          break;
        default: {
          uint32_t pixel = bitCount == 16 ? (line[x * 2] | line[x * 2 + 1] << 8)
                                          : (line[x * 4] | line[x * 4 + 1] << 8 | line[x * 4 + 2] << 16 |
                                             static_cast<uint32_t>(line[x * 4 + 3]) << 24);
          uint8_t alpha = masks[3] ? MaskValue(pixel, masks[3]) : 0xFF;
          // Remembers whether any pixel has nonzero alpha, for the check after the loop.
          if (masks[3] && alpha) anyAlpha = true;
          argb = static_cast<uint32_t>(alpha) << 24 | MaskValue(pixel, masks[0]) << 16 |
                 MaskValue(pixel, masks[1]) << 8 | MaskValue(pixel, masks[2]);
        }
      }
      out[x] = argb;
    }
  }
  // A mask that leaves every pixel transparent means the alpha bits were unused.
  if (masks[3] && !anyAlpha)
    for (auto& p : bmp.pixels) p |= 0xFF000000u;
  return bmp;
}

// Finds where the bits start: the header, plus the colour table, plus 12 mask bytes after a
// 40-byte bit-field header. Example: a 40-byte 8-bit header with a colour count of 0 puts the bits
// at 40 + 256*4 = 1064.
Bitmap DecodeDib(std::string_view dib) {
  uint32_t headerSize = U32(dib, 0);
  uint16_t bitCount = headerSize == 12 ? U16(dib, 10) : U16(dib, 14);
  uint32_t compression = headerSize >= 40 ? U32(dib, 16) : 0;
  uint32_t colorsUsed = headerSize >= 40 ? U32(dib, 32) : 0;
  size_t entry = headerSize == 12 ? 3 : 4;
  size_t table = bitCount <= 8 ? (colorsUsed ? colorsUsed : (size_t{1} << bitCount)) * entry : 0;
  if (headerSize == 40 && (compression == 3 || compression == 6)) table += 12;
  size_t bitsAt = headerSize + table;
  if (bitsAt > dib.size()) throw EPictureError("bildedataene slutter for tidlig");
  return DecodeDib(dib.substr(0, bitsAt), dib.substr(bitsAt));
}

// A .bmp file keeps the offset of its bits at byte 10 of the 14-byte file header.
Bitmap DecodeBmp(std::string_view bytes) {
  if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') throw EPictureError("ikke et BMP-bilde");
  uint32_t bitsAt = U32(bytes, 10);
  std::string_view dib = bytes.substr(14);
  // An offset that points inside the file header or past the data is ignored, and the start is
  // computed from the DIB instead.
  if (bitsAt < 14 || bitsAt > bytes.size()) return DecodeDib(dib);
  return DecodeDib(dib.substr(0, bitsAt - 14), bytes.substr(bitsAt));
}

namespace {

// State for PngRead: the data, the read position, and whether a read ran off the end.
struct PngReadState {
  std::string_view data;
  size_t at = 0;
  bool cut = false;  // the data ended before libpng had read all it needs
};

// Copies the next count bytes out of memory. When too few remain, png_error jumps away and the
// flag lets DecodePng report truncation.
void PngRead(png_structp png, png_bytep out, png_size_t count) {
  auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
  if (state->at + count > state->data.size()) {
    state->cut = true;
    png_error(png, "cut");
  }
  std::memcpy(out, state->data.data() + state->at, count);
  state->at += count;
}

// libpng's messages go to the log, never to the host program's stderr; an
// error's message becomes the picture error's.
void PngError(png_structp png, png_const_charp message) {
  // The error pointer is DecodePng's message string (EncodePng passes none). After storing the
  // message, it jumps to the caller's setjmp, because libpng's error handler must not return.
  if (auto* text = static_cast<std::string*>(png_get_error_ptr(png))) *text = message ? message : "";
  png_longjmp(png, 1);
}
void PngWarning(png_structp, png_const_charp message) { GfxLog(std::string("PNG: ") + (message ? message : "")); }

// Output goes straight into the string EncodePng passes as its io pointer; in memory there is
// nothing to flush.
void PngWrite(png_structp png, png_bytep data, png_size_t count) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), count);
}
void PngFlush(png_structp) {}

}  // namespace

Bitmap DecodePng(std::string_view bytes) {
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    throw EPictureError("ikke et PNG-bilde");
  std::string message;
  // The message string is the error pointer, so PngError fills it before jumping.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw EPictureError("ikke nok minne til \xE5 lese PNG-bildet");
  }
  PngReadState state{bytes, 0, false};
  Bitmap bmp;
  std::vector<png_bytep> rows;
  // libpng reports failures by longjmp; nothing with a destructor is created
  // between setjmp and the calls that may jump.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    // libpng's own words (English) follow for support, as the print system's do.
    if (state.cut) throw EPictureError("PNG-bildet er skadet: dataene slutter for tidlig");
    throw EPictureError(message.empty() ? "PNG-bildet er skadet" : "PNG-bildet er skadet (libpng: " + message + ")");
  }
  png_set_read_fn(png, &state, PngRead);
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  // Raised through png_error, so a bad size takes the same cleanup path as any other libpng
  // failure.
  if (width == 0 || height == 0 || int64_t{width} * height > kMaxPixels) png_error(png, "size");
  // Together these transforms turn every PNG kind into 8-bit B, G, R, A bytes: palette and
  // low-depth grey are expanded, 16-bit channels cut to 8, grey turned to RGB, an opaque alpha
  // added where none exists, and the byte order swapped.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  // libpng then combines the interlace passes itself, so one png_read_image call fills every row.
  png_set_interlace_handling(png);
  // The transforms take effect from here, before any rows are read.
  png_read_update_info(png, info);
  bmp.width = static_cast<int32_t>(width);
  bmp.height = static_cast<int32_t>(height);
  bmp.pixels.resize(size_t{width} * height);
  rows.resize(height);
  // Row pointers aim straight into the pixel vector, so libpng writes the result in place.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = reinterpret_cast<png_bytep>(&bmp.pixels[size_t{y} * width]);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return bmp;  // little-endian BGRA bytes are 0xAARRGGBB words
}

// Writes 8-bit RGBA, not interlaced, into a string. An empty bitmap raises before libpng is set
// up.
std::string EncodePng(const Bitmap& bitmap) {
  if (bitmap.Empty()) throw EPictureError("tomt bilde");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw EPictureError("ikke nok minne til \xE5 skrive PNG-bildet");
  }
  std::string out;
  // Allocated before setjmp, like every object with a destructor here.
  std::vector<png_bytep> rows(static_cast<size_t>(bitmap.height));
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw EPictureError("PNG-bildet kunne ikke skrives");
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, bitmap.width, bitmap.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Set after the header is written. Pixel words lie in memory as B, G, R, A on a little-endian
  // machine, and this swaps them to the order PNG stores.
  png_set_bgr(png);
  for (int32_t y = 0; y < bitmap.height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<uint32_t*>(&bitmap.pixels[static_cast<size_t>(y) * bitmap.width]));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

// The manager must stay the first member: JpegFail turns cinfo->err back into this struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process, with a jump back to ReadJpeg's
// setjmp.
void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Warnings and trace messages are dropped.
void JpegSilent(j_common_ptr, int) {}

// Reads the header into `info` and, unless `headerOnly`, the pixels.
Bitmap ReadJpeg(std::string_view bytes, bool headerOnly, JpegInfo& info) {
  // Checks for the start-of-image marker before libjpeg is touched.
  if (bytes.size() < 3 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xD8)
    throw EPictureError("ikke et JPEG-bilde");
  jpeg_decompress_struct cinfo;
  JpegError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = JpegFail;
  error.manager.emit_message = JpegSilent;
  // Everything with a destructor lives from before the setjmp, so a failure
  // jumping back here skips none.
  Bitmap result;
  std::vector<unsigned char> line;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    throw EPictureError("JPEG-bildet er skadet");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  info.width = static_cast<int32_t>(cinfo.image_width);
  info.height = static_cast<int32_t>(cinfo.image_height);
  info.components = cinfo.num_components;
  // Only four-component pictures with an Adobe marker count as inverted.
  info.adobeInverted = cinfo.saw_Adobe_marker && cinfo.num_components == 4;
  if (headerOnly) {
    jpeg_destroy_decompress(&cinfo);
    if (info.width <= 0 || info.height <= 0) throw EPictureError("JPEG-bildet er skadet");
    return result;
  }
  // CMYK and YCCK decode to CMYK and grey stays grey; everything else is converted to RGB by
  // libjpeg.
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) cinfo.out_color_space = JCS_CMYK;
  else if (cinfo.jpeg_color_space == JCS_GRAYSCALE) cinfo.out_color_space = JCS_GRAYSCALE;
  else cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // Checked after decompression starts, when the output size is known. The failure reuses the jump
  // path, so cinfo is still destroyed.
  if (cinfo.output_width == 0 || cinfo.output_height == 0 ||
      int64_t{cinfo.output_width} * cinfo.output_height > kMaxPixels)
    JpegFail(reinterpret_cast<j_common_ptr>(&cinfo));
  result.width = static_cast<int32_t>(cinfo.output_width);
  result.height = static_cast<int32_t>(cinfo.output_height);
  result.pixels.resize(size_t{cinfo.output_width} * cinfo.output_height);
  line.resize(size_t{cinfo.output_width} * cinfo.output_components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = line.data();
    // Read before jpeg_read_scanlines advances output_scanline.
    uint32_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
    uint32_t* out = &result.pixels[size_t{y} * cinfo.output_width];
    for (uint32_t x = 0; x < cinfo.output_width; ++x) {
      const unsigned char* p = &line[size_t{x} * cinfo.output_components];
      uint32_t r, g, b;
      if (cinfo.out_color_space == JCS_CMYK) {
        // Adobe writes inverted CMYK.
        r = p[0] * p[3] / 255; g = p[1] * p[3] / 255; b = p[2] * p[3] / 255;
      } else if (cinfo.output_components == 1) {
        r = g = b = p[0];
      } else {
        r = p[0]; g = p[1]; b = p[2];
      }
      out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return result;
}

}  // namespace

Bitmap DecodeJpeg(std::string_view bytes) {
  JpegInfo info;
  return ReadJpeg(bytes, false, info);
}

// Only the header is read; the empty Bitmap ReadJpeg returns is discarded.
JpegInfo ReadJpegInfo(std::string_view bytes) {
  JpegInfo info;
  ReadJpeg(bytes, true, info);
  return info;
}

// Signatures are tried in this order. Data matching none is decoded as a bare DIB, which raises
// EPictureError when its header size is unknown.
Bitmap DecodePicture(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return DecodeBmp(bytes);
  if (bytes.size() >= 8 && static_cast<uint8_t>(bytes[0]) == 0x89 && bytes.substr(1, 3) == "PNG") return DecodePng(bytes);
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xD8)
    return DecodeJpeg(bytes);
  return DecodeDib(bytes);
}

// Writes a 40-byte header (1 plane, 32 bits, uncompressed, zero resolution and colour counts),
// then rows from the bottom up, since the height is positive. DecodeDib reads such pixels with no
// alpha mask, so a round trip makes every pixel opaque.
std::string EncodeDib(const Bitmap& bitmap) {
  std::string out;
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(bitmap.width));
  PutU32(out, static_cast<uint32_t>(bitmap.height));
  PutU16(out, 1);
  PutU16(out, 32);
  PutU32(out, 0);  // BI_RGB
  PutU32(out, static_cast<uint32_t>(bitmap.width * bitmap.height * 4));
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, 0);
  for (int32_t y = bitmap.height - 1; y >= 0; --y)
    for (int32_t x = 0; x < bitmap.width; ++x) PutU32(out, bitmap.At(x, y));
  return out;
}

}  // namespace platform::gfx
