#pragma once
// A picture of a document as the PDF printer draws it: JPEG data are kept
// whole and written as they are, and so are the compressed rows of a PNG
// picture a PDF image can take (no transparency, no interlacing, at most 8
// bits a sample); other PNG, BMP and DIB pictures are decoded to pixels;
// EMF and WMF pictures are kept as bytes and replayed onto pixels when they
// are drawn.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "pdf/print/GraphicsState.h"

namespace pagrin {

// A raster as the PDF printer writes it: up to 256 colours as 8-bit palette
// indices with the palette's RGB bytes, else RGB bytes; both ASCII85-encoded,
// the rows Flate-compressed first.
struct TEncodedImage {
  int32_t width = 0, height = 0;
  bool indexed = false;
  int64_t paletteCount = 0;
  std::string palette;
  std::string rows;
};

// A PNG picture's rows as they are compressed in its file, with what a PDF
// image needs to read them: the samples of a pixel, the bits of a sample
// and, for a palette image, the palette's RGB bytes.
struct TPngRows {
  int32_t colors = 0, bits = 0;
  std::string palette;
  std::string data;
};

class TPdfPicture : public TXGraphic {
 public:
  enum class TKind { Jpeg, Raster, Metafile };

  // The bytes of a JPEG, PNG, BMP, EMF or WMF picture or of a bare DIB;
  // platform::gfx::EPictureError when they are none of them.
  explicit TPdfPicture(std::string bytes);
  explicit TPdfPicture(platform::gfx::Bitmap bitmap);

  TKind Kind() const { return kind_; }
  const std::string& Bytes() const { return bytes_; }
  const platform::gfx::JpegInfo& Jpeg() const { return jpeg_; }
  // A PNG picture's compressed rows when a PDF image can take them.
  const std::optional<TPngRows>& PngRows() const { return png_; }
  // Two pictures of equal content have the same key: what the picture is
  // written from (its bytes or its pixels), hashed twice, and its sizes.
  std::string ContentKey() const;
  // The picture's own size in pixels of 96 per inch.
  int32_t PixelWidth() const { return pixelWidth_; }
  int32_t PixelHeight() const { return pixelHeight_; }
  // The picture as pixels of its own size; metafiles are replayed on a
  // white image of 96 pixels per inch.
  platform::gfx::Bitmap Rasterise() const;

  void Draw(TGraphicsState& state, const TRect& rect) override { state.StretchDraw(rect, this); }
  void DoDraw(TGraphicsState& state, const TRect& rect) override { Draw(state, rect); }
  bool IsEmpty() override { return pixelWidth_ <= 0 || pixelHeight_ <= 0; }
  // Twips; the own size until set.
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  void SetWidth(int32_t value) override { width_ = value; }
  void SetHeight(int32_t value) override { height_ = value; }

 private:
  void SetOwnSize(int32_t pixelWidth, int32_t pixelHeight);

  TKind kind_ = TKind::Raster;
  std::string bytes_;
  platform::gfx::Bitmap bitmap_;
  platform::gfx::JpegInfo jpeg_;
  std::optional<TPngRows> png_;
  int32_t pixelWidth_ = 0, pixelHeight_ = 0;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace pagrin
