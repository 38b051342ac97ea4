#include "pdf/print/PdfPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string_view>

#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/Metafile.h"

namespace pagrin {

namespace gfx = platform::gfx;

namespace {
constexpr int32_t kTwipsPerPixel = 15;  // 96 pixels per inch
constexpr double kMaxRasterPixels = 1 << 24;

bool StartsWith(const std::string& bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && std::string_view(bytes).substr(0, signature.size()) == signature;
}

// Whole pixels of a length in twips, at least one, and few enough that the
// length in twips stays a 32-bit number.
int32_t PixelsOf(int32_t twips) {
  const int64_t pixels = (int64_t{twips} + kTwipsPerPixel / 2) / kTwipsPerPixel;
  return static_cast<int32_t>(std::clamp<int64_t>(pixels, 1, INT32_MAX / kTwipsPerPixel));
}

uint32_t BigEndian32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The rows of a PNG file as they are compressed, when a PDF image can take
// them with the PNG predictors: grey, RGB or palette samples of at most 8
// bits, not interlaced, without transparency (which the pixels of a decoded
// picture show over white). Nothing for any other PNG.
std::optional<TPngRows> PngRowsOf(const std::string& bytes) {
  TPngRows rows;
  int colorType = -1, interlace = 0;
  bool ended = false;
  for (size_t at = 8; at + 12 <= bytes.size() && !ended;) {
    const uint32_t length = BigEndian32(bytes, at);
    if (length > bytes.size() - at - 12) return std::nullopt;
    const std::string_view type(bytes.data() + at + 4, 4);
    const size_t data = at + 8;
    if (type == "IHDR") {
      if (length < 13) return std::nullopt;
      rows.bits = static_cast<unsigned char>(bytes[data + 8]);
      colorType = static_cast<unsigned char>(bytes[data + 9]);
      interlace = static_cast<unsigned char>(bytes[data + 12]);
      if (bytes[data + 10] != 0 || bytes[data + 11] != 0) return std::nullopt;
    } else if (type == "PLTE") {
      rows.palette.assign(bytes, data, length);
    } else if (type == "IDAT") {
      rows.data.append(bytes, data, length);
    } else if (type == "tRNS") {
      return std::nullopt;
    } else if (type == "IEND") {
      ended = true;
    }
    at = data + length + 4;
  }
  if (!ended || rows.data.empty() || interlace != 0) return std::nullopt;
  const bool smallBits = rows.bits == 1 || rows.bits == 2 || rows.bits == 4 || rows.bits == 8;
  switch (colorType) {
    case 0: rows.colors = 1; break;
    case 2: rows.colors = 3; break;
    case 3:
      rows.colors = 1;
      if (rows.palette.empty() || rows.palette.size() % 3 != 0) return std::nullopt;
      break;
    default: return std::nullopt;
  }
  if (!smallBits || (colorType == 2 && rows.bits != 8)) return std::nullopt;
  if (colorType != 3) rows.palette.clear();
  return rows;
}

bool IsMetafile(const std::string& bytes, gfx::MetafileInfo& info) {
  try {
    info = gfx::ReadMetafileInfo(bytes);
    return true;
  } catch (const gfx::EPictureError&) {
    return false;
  }
}
}  // namespace

TPdfPicture::TPdfPicture(std::string bytes) : bytes_(std::move(bytes)) {
  gfx::MetafileInfo info;
  if (StartsWith(bytes_, "\xFF\xD8")) {
    kind_ = TKind::Jpeg;
    jpeg_ = gfx::ReadJpegInfo(bytes_);
    SetOwnSize(jpeg_.width, jpeg_.height);
  } else if (StartsWith(bytes_, "BM") || StartsWith(bytes_, "\x89PNG") || !IsMetafile(bytes_, info)) {
    kind_ = TKind::Raster;
    // Decoded in any case: a damaged picture is found here, not by the
    // reader of the PDF.
    bitmap_ = gfx::DecodePicture(bytes_);
    SetOwnSize(bitmap_.width, bitmap_.height);
    if (StartsWith(bytes_, "\x89PNG")) png_ = PngRowsOf(bytes_);
    // The PNG's file stays for its pixels (Rasterise), not the decoded rows.
    if (png_)
      bitmap_ = {};
    else
      bytes_.clear();
  } else {
    kind_ = TKind::Metafile;
    SetOwnSize(PixelsOf(info.width), PixelsOf(info.height));
  }
}

TPdfPicture::TPdfPicture(gfx::Bitmap bitmap) : bitmap_(std::move(bitmap)) {
  SetOwnSize(bitmap_.width, bitmap_.height);
}

void TPdfPicture::SetOwnSize(int32_t pixelWidth, int32_t pixelHeight) {
  pixelWidth_ = pixelWidth;
  pixelHeight_ = pixelHeight;
  width_ = pixelWidth * kTwipsPerPixel;
  height_ = pixelHeight * kTwipsPerPixel;
}

std::string TPdfPicture::ContentKey() const {
  std::string_view content = bytes_;
  if (kind_ == TKind::Raster && !png_)
    content = std::string_view(reinterpret_cast<const char*>(bitmap_.pixels.data()),
                               bitmap_.pixels.size() * sizeof(uint32_t));
  // FNV-1a beside the library's hash: two different pictures that share
  // both and their sizes are not to be met with.
  uint64_t fnv = 14695981039346656037ull;
  for (char c : content) fnv = (fnv ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  std::string key = std::to_string(static_cast<int>(kind_)) + ":" + std::to_string(pixelWidth_) + "x" +
                    std::to_string(pixelHeight_) + ":" + std::to_string(content.size()) + ":" +
                    std::to_string(fnv) + ":" + std::to_string(std::hash<std::string_view>{}(content));
  return key;
}

gfx::Bitmap TPdfPicture::Rasterise() const {
  switch (kind_) {
    case TKind::Raster: return png_ ? gfx::DecodePicture(bytes_) : bitmap_;
    case TKind::Jpeg: return gfx::DecodeJpeg(bytes_);
    case TKind::Metafile: {
      // A damaged header may claim any size: the replay is kept to a
      // raster of at most kMaxRasterPixels, the picture's shape kept.
      double scale = 1;
      const double pixels = static_cast<double>(pixelWidth_) * pixelHeight_;
      if (pixels > kMaxRasterPixels) scale = std::sqrt(kMaxRasterPixels / pixels);
      const int w = std::max(1, static_cast<int>(pixelWidth_ * scale));
      const int h = std::max(1, static_cast<int>(pixelHeight_ * scale));
      auto canvas = gfx::CairoCanvas::CreateImage(w, h, 96);
      // The drawing goes to an 8-bit indexed image: unsmoothed, it keeps to
      // the colours it was drawn in and needs no more than a palette.
      canvas->SetSmoothing(false);
      gfx::PlayMetafile(*canvas, bytes_, gfx::Rect{0, 0, w * kTwipsPerPixel, h * kTwipsPerPixel});
      return canvas->ToBitmap();
    }
  }
  return {};
}

}  // namespace pagrin
