#include "layout/RtfDraw.h"

#include <algorithm>
#include <utility>

namespace rtf {

namespace {

// A box given by two corners, whichever way round.
TRect Normalized(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return MakeRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
}

}  // namespace

void TRectGraphic::SetBounds(const TRect& rect) {
  Bounds.left = rect.left;
  Bounds.top = rect.top;
  SetWidth(rect.right - rect.left);
  SetHeight(rect.bottom - rect.top);
}

TRect TRectGraphic::GetBoundsRect() const {
  return MakeRect(Bounds.left, Bounds.top, Bounds.left + Bounds.right, Bounds.top + Bounds.bottom);
}

TRect TRectGraphic::PlacedRect(TPoint origin) const { return OffsetRectByPoint(GetBoundsRect(), origin); }

void TRectGraphic::Draw(TDrawingSurface& surface, TPoint origin, TPoint) {
  TSurfacePen& pen = surface.GetPen();
  int32_t savedWidth = pen.GetWidth();
  TColor savedColor = pen.GetColor();
  pen.SetWidth(PenWidth);
  pen.SetColor(PenColor);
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
  if (Points.empty()) return;
  TRect r = PlacedRect(origin);
  surface.Polyline({r.left, r.top}, Points.data(), static_cast<int32_t>(Points.size()) - 1);
}

void TArc::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TRect r = PlacedRect(origin);
  int32_t l = r.left, t = r.top, rt = r.right, b = r.bottom;
  int32_t w = rt - l, h = b - t;
  // The quarter of the ellipse whose centre is the bottom-right corner.
  TRect box = MakeRect(l, t, l + 2 * w, t + 2 * h);
  TPoint start{rt, t}, end{l, b};
  if (!FlipX) {
    auto mirrorY = [&](int32_t y) { return t + b - y; };
    box = Normalized(box.left, mirrorY(box.top), box.right, mirrorY(box.bottom));
    start.y = mirrorY(start.y);
    end.y = mirrorY(end.y);
    std::swap(start, end);
  }
  if (FlipY) {
    auto mirrorX = [&](int32_t x) { return l + rt - x; };
    box = Normalized(mirrorX(box.left), box.top, mirrorX(box.right), box.bottom);
    start.x = mirrorX(start.x);
    end.x = mirrorX(end.x);
    std::swap(start, end);
  }
  surface.Arc(box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
}

void TTextBox::SetWidth(int32_t value) {
  TRectGraphic::SetWidth(value);
  if (BoxText) BoxText->SetWidth(std::max(0, value - MarginLeft - MarginRight));
}

void TTextBox::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TRect r = PlacedRect(origin);
  if (surface.GetPen().GetWidth() > 0) surface.Rectangle(r);
  if (!BoxText) return;
  // The margins may have changed since the width was set.
  BoxText->SetWidth(std::max(0, Bounds.right - MarginLeft - MarginRight));
  BoxText->Format(surface, Bounds.bottom);
  // Text may reach into the side margins, never below the bottom margin.
  surface.SetClipRect(MakeRect(r.left - 1000, r.top, r.right, r.bottom - MarginBottom));
  DrawImageAt(surface, r.left + MarginLeft, r.top + MarginTop, *BoxText);
  surface.SetClipRect(MakeRect(0, 0, 0, 0));
}

void TCallOutGraphic::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TPoint inner{origin.x + Bounds.left, origin.y + Bounds.top};
  if (fPolyLine) fPolyLine->Draw(surface, inner, {1, 0});
  if (fTextBox) fTextBox->Draw(surface, inner, {1, 0});
}

void TGroupGraphic::DoDraw(TDrawingSurface& surface, TPoint origin) {
  TPoint inner{origin.x + Bounds.left, origin.y + Bounds.top};
  for (auto& child : Children)
    if (child) child->Draw(surface, inner, {1, 0});
}

void TDrawingObject::SetPosition(TPoint point) {
  if (!Shape) return;
  Shape->Bounds.left = point.x;
  Shape->Bounds.top = point.y;
}

TPoint TDrawingObject::GetPosition() { return Shape ? TPoint{Shape->Left(), Shape->Top()} : TPoint{0, 0}; }

void TDrawingObject::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Shape) return;
  Shape->Draw(surface, {origin.x - Shape->Left(), origin.y - Shape->Top()}, direction);
}

}  // namespace rtf
