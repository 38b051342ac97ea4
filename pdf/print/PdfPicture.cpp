#include "pdf/print/PdfPicture.h"

#include <algorithm>
#include <climits>
#include <cmath>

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
    bitmap_ = gfx::DecodePicture(bytes_);
    bytes_.clear();
    SetOwnSize(bitmap_.width, bitmap_.height);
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

gfx::Bitmap TPdfPicture::Rasterise() const {
  switch (kind_) {
    case TKind::Raster: return bitmap_;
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
