#pragma once
// Enhanced metafiles: a canvas that writes real EMF records (charts and
// pictures stay readable by other RTF readers) and a player that replays EMF
// and WMF pictures onto any canvas.
#include <string>
#include <string_view>

#include "platform/gfx/Canvas.h"

namespace platform::gfx {

// Records what is drawn on it as EMF. One device unit of the file is one
// twip of the page; `frame` is the picture's extent in page twips.
class EmfCanvas : public Canvas {
 public:
  explicit EmfCanvas(const Rect& frame);
  int PixelsPerInch() const override { return 1440; }
  // The finished file; the canvas takes no more drawing afterwards.
  std::string Finish();

 protected:
  void DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) override;
  void DrawPolyline(const std::vector<Point>& points, bool closed) override;
  void DrawRectangle(const Rect& rect) override;
  void DrawEllipse(const Rect& rect) override;
  void DrawArc(const Rect& rect, Point start, Point end) override;
  void DrawFill(const Rect& rect, Color color) override;
  void DrawPicture(const Rect& dest, const Bitmap& bitmap) override;

 private:
  struct Selected {
    std::optional<Pen> pen;
    std::optional<Brush> brush;
    std::optional<FontRequest> font;
    std::optional<Color> textColor, bkColor;
    std::optional<bool> transparent;
    std::optional<std::optional<Rect>> clip;
  };
  void Record(uint32_t type, const std::string& body);
  void SyncPen(const Pen& pen);
  void SyncBrush(const Brush& brush);
  void SyncClip();
  void SyncText();
  uint32_t NewHandle();
  void Bound(const Rect& r);
  void Bound(Point p) { Bound(Rect{p.x, p.y, p.x, p.y}); }

  Rect frame_;
  std::string records_;
  uint32_t recordCount_ = 0;
  std::vector<bool> handles_;  // slot 0 stands for the file itself
  uint32_t penHandle_ = 0, brushHandle_ = 0, fontHandle_ = 0;
  Selected selected_;
  bool any_ = false;
  Rect bounds_;
  bool finished_ = false;
};

struct MetafileInfo {
  bool enhanced = false;
  // The picture's size in twips.
  int32_t width = 0;
  int32_t height = 0;
};

// Throws EPictureError when the data is no metafile.
MetafileInfo ReadMetafileInfo(std::string_view bytes);

// Replays a picture (EMF or WMF, detected) scaled into `dest`. Records the
// player does not know are skipped and logged; a broken record ends the
// replay quietly with a log line.
void PlayMetafile(Canvas& canvas, std::string_view bytes, const Rect& dest);
// Replays at the picture's own size, its device point (0, 0) at `origin`.
void PlayMetafileNative(Canvas& canvas, std::string_view bytes, Point origin = {});

// A metafile that stands in a document like any other picture.
class MetafileGraphic : public Graphic {
 public:
  explicit MetafileGraphic(std::string bytes);
  void Draw(Canvas& canvas, const Rect& rect) override { PlayMetafile(canvas, bytes_, rect); }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void SetSize(int32_t width, int32_t height) { width_ = width; height_ = height; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int32_t width_ = 0, height_ = 0;
};

// A raster picture in a document, drawn stretched into its rectangle.
class BitmapGraphic : public Graphic {
 public:
  BitmapGraphic(Bitmap bitmap, int32_t width, int32_t height)
      : bitmap_(std::move(bitmap)), width_(width), height_(height) {}
  void Draw(Canvas& canvas, const Rect& rect) override { canvas.DrawBitmap(rect, bitmap_); }
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  void SetSize(int32_t width, int32_t height) { width_ = width; height_ = height; }
  const Bitmap& Pixels() const { return bitmap_; }

 private:
  Bitmap bitmap_;
  int32_t width_, height_;
};

}  // namespace platform::gfx
