/*
 * Draws vector shapes on a drawing surface: rectangles, ellipses, polylines, quarter arcs, text
 * boxes, callouts and groups. TRectGraphic::Draw sets the pen and fill from the shape's fields and
 * hands over to each shape's DoDraw, which turns the stored bounds plus a drawing origin into
 * surface coordinates through PlacedRect. Callouts and groups shift the origin by their own
 * top-left corner before drawing their parts, so part bounds are relative to the container.
 * Coordinate sums are made in 64 bits and clamped back to 32.
 */
#include "rtf/layout/RtfDraw.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace rtf {

namespace {

// Coordinates come from documents: sums that leave 32 bits stop at its edge.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A box given by two corners, whichever way round.
TRect Normalized(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return MakeRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

}  // namespace

// The corner goes straight into Bounds, while the extents pass through SetWidth and SetHeight so
// an override such as TTextBox's sees them; (10,20)-(110,70) gives width 100 and height 50.
void TRectGraphic::SetBounds(const TRect& rect) {
  Bounds.left = rect.left;
  Bounds.top = rect.top;
  SetWidth(Clamp32(int64_t{rect.right} - rect.left));
  SetHeight(Clamp32(int64_t{rect.bottom} - rect.top));
}

// Bounds.right and Bounds.bottom are read as width and height here: left 10 and right 100 give a
// right edge of 110.
TRect TRectGraphic::GetBoundsRect() const {
  return MakeRect(Bounds.left, Bounds.top, Clamp32(int64_t{Bounds.left} + Bounds.right),
                  Clamp32(int64_t{Bounds.top} + Bounds.bottom));
}

TRect TRectGraphic::PlacedRect(TPoint origin) const {
  TRect r = GetBoundsRect();
  return MakeRect(Clamp32(int64_t{r.left} + origin.x), Clamp32(int64_t{r.top} + origin.y),
                  Clamp32(int64_t{r.right} + origin.x), Clamp32(int64_t{r.bottom} + origin.y));
}

void TRectGraphic::Draw(TDrawingSurface& surface, TPoint origin, TPoint) {
  TSurfacePen& pen = surface.GetPen();
  int32_t savedWidth = pen.GetWidth();
  TColor savedColor = pen.GetColor();
  pen.SetWidth(PenWidth);
  pen.SetColor(PenColor);
  // Style values above 5 are drawn as style 5; only the pen width and colour are put back
  // afterwards.
  pen.SetStyle(static_cast<platform::gfx::PenStyle>(std::min<uint8_t>(PenStyle, 5)));
  surface.SetBackColor(FillColor);
  DoDraw(surface, origin);
  pen.SetWidth(savedWidth);
  pen.SetColor(savedColor);
}

void TRectGraphic::DoDraw(TDrawingSurface&, TPoint) {}

void TRectangle::DoDraw(TDrawingSurface& surface, TPoint origin) { surface.Rectangle(PlacedRect(origin)); }

void TEllipse::DoDraw(TDrawingSurface& surface, TPoint origin) { surface.Ellipse(PlacedRect(origin)); }

void TPolyLine::DoDraw(TDrawingSurface& surface, TPoint origin) {
  // An empty list returns here, before size() - 1 would pass -1.
  if (Points.empty()) return;
  TRect r = PlacedRect(origin);
  surface.Polyline({r.left, r.top}, Points.data(), static_cast<int32_t>(Points.size()) - 1);
}

void TArc::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TRect r = PlacedRect(origin);
  int64_t l = r.left, t = r.top, rt = r.right, b = r.bottom;
  int32_t w = Clamp32(rt - l), h = Clamp32(b - t);
  // The quarter of the ellipse whose centre is the bottom-right corner.
  TRect box = MakeRect(r.left, r.top, Clamp32(l + 2 * int64_t{w}), Clamp32(t + 2 * int64_t{h}));
  // Start is the top of that ellipse and end its leftmost point; r = (0,0,10,20) gives box
  // (0,0,20,40) centred on (10,20), start (10,0) and end (0,20).
  TPoint start{r.right, r.top}, end{r.left, r.bottom};
  // Unless FlipX is set, the arc is mirrored top to bottom about the middle of r, so the example
  // becomes box (0,-20,20,20) with start (0,0) and end (10,20); a mirror reverses the sense of
  // travel, so the ends are swapped.
  if (!FlipX) {
    auto mirrorY = [&](int32_t y) { return Clamp32(t + b - y); };
    box = Normalized(box.left, mirrorY(box.top), box.right, mirrorY(box.bottom));
    start.y = mirrorY(start.y);
    end.y = mirrorY(end.y);
    std::swap(start, end);
  }
  // FlipY mirrors left to right about the middle of r in the same way.
  if (FlipY) {
    auto mirrorX = [&](int32_t x) { return Clamp32(l + rt - x); };
    box = Normalized(mirrorX(box.left), box.top, mirrorX(box.right), box.bottom);
    start.x = mirrorX(start.x);
    end.x = mirrorX(end.x);
    std::swap(start, end);
  }
  surface.Arc(box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
}

// The text gets the box width less both margins, never below 0: width 1000 with margins 100 and
// 150 gives 750.
void TTextBox::SetWidth(int32_t value) {
  TRectGraphic::SetWidth(value);
  if (BoxText) BoxText->SetWidth(Clamp32(std::max<int64_t>(0, int64_t{value} - MarginLeft - MarginRight)));
}

void TTextBox::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TRect r = PlacedRect(origin);
  // The border is drawn only with a positive pen width.
  if (surface.GetPen().GetWidth() > 0) surface.Rectangle(r);
  if (!BoxText) return;
  // The margins may have changed since the width was set.
  BoxText->SetWidth(Clamp32(std::max<int64_t>(0, int64_t{Bounds.right} - MarginLeft - MarginRight)));
  // Bounds.bottom, the box height, is the text's minimum height.
  BoxText->Format(surface, Bounds.bottom);
  // Text may reach into the side margins, never below the bottom margin.
  surface.SetClipRect(MakeRect(Clamp32(int64_t{r.left} - 1000), r.top, r.right, Clamp32(int64_t{r.bottom} - MarginBottom)));
  DrawImageAt(surface, Clamp32(int64_t{r.left} + MarginLeft), Clamp32(int64_t{r.top} + MarginTop), *BoxText);
  surface.SetClipRect(MakeRect(0, 0, 0, 0));
}

void TCallOutGraphic::DoDraw(TDrawingSurface& surface, TPoint origin) {
  // Parts are always drawn left to right, whatever direction came in.
  TPoint inner{Clamp32(int64_t{origin.x} + Bounds.left), Clamp32(int64_t{origin.y} + Bounds.top)};
  if (fPolyLine) fPolyLine->Draw(surface, inner, {1, 0});
  if (fTextBox) fTextBox->Draw(surface, inner, {1, 0});
}

void TGroupGraphic::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TPoint inner{Clamp32(int64_t{origin.x} + Bounds.left), Clamp32(int64_t{origin.y} + Bounds.top)};
  for (auto& child : Children)
    if (child) child->Draw(surface, inner, {1, 0});
}

// Without a shape the position is ignored, and GetPosition reads (0,0).
void TDrawingObject::SetPosition(TPoint point) {
  if (!Shape) return;
  Shape->Bounds.left = point.x;
  Shape->Bounds.top = point.y;
}

TPoint TDrawingObject::GetPosition() { return Shape ? TPoint{Shape->Left(), Shape->Top()} : TPoint{0, 0}; }

void TDrawingObject::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Shape) return;
  // Subtracting the shape's own corner cancels the one PlacedRect adds back, so the shape's
  // top-left lands on origin whatever its stored position.
  Shape->Draw(surface, {Clamp32(int64_t{origin.x} - Shape->Left()), Clamp32(int64_t{origin.y} - Shape->Top())},
              direction);
}

}  // namespace rtf
