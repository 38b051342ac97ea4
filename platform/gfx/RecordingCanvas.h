#pragma once
// A canvas that draws nothing and keeps every primitive with the state it
// was drawn in, for tests: the calls as values and as a text dump, one line
// per primitive in page coordinates.
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"

namespace platform::gfx {

class RecordingCanvas : public Canvas {
 public:
  enum class Kind { Text, Polyline, Polygon, Rectangle, Ellipse, Arc, Fill, Picture };
  struct Op {
    Kind kind = Kind::Text;
    std::u32string text;
    std::vector<int32_t> advances;
    std::vector<Point> points;  // polylines; the arc's start and end
    Rect rect;
    FontRequest font;
    int32_t emHeight = 0;
    Color color = 0;            // text colour or fill colour
    std::optional<Color> background;  // opaque text only
    Pen pen;
    Brush brush;
    std::optional<Rect> clip;
    int32_t pictureWidth = 0, pictureHeight = 0;
    uint32_t pictureSum = 0;
  };

  explicit RecordingCanvas(int pixelsPerInch = 96) : ppi_(pixelsPerInch) {}
  int PixelsPerInch() const override { return ppi_; }

  const std::vector<Op>& Ops() const { return ops_; }
  void ClearOps() { ops_.clear(); }
  std::string Dump() const;
  static std::string DumpOp(const Op& op);

 protected:
  void DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) override;
  void DrawPolyline(const std::vector<Point>& points, bool closed) override;
  void DrawRectangle(const Rect& rect) override;
  void DrawEllipse(const Rect& rect) override;
  void DrawArc(const Rect& rect, Point start, Point end) override;
  void DrawFill(const Rect& rect, Color color) override;
  void DrawPicture(const Rect& dest, const Bitmap& bitmap) override;

 private:
  Op Begin(Kind kind) const;
  int ppi_;
  std::vector<Op> ops_;
};

}  // namespace platform::gfx
