#pragma once
// Simple vector drawings in documents: rectangles, ellipses, arcs, lines and
// polylines, text boxes, callouts and groups, and the positioned item that
// places one on the page. Lengths are twips.
#include <cstdint>
#include <memory>
#include <vector>

#include "rtf/draw/PageItems.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/DocPager.h"
#include "rtf/layout/FmtText.h"

namespace rtf {

class TRectGraphic : public TImage {
 public:
  int32_t GetHeight() override { return Bounds.bottom; }
  int32_t GetWidth() override { return Bounds.right; }
  void SetWidth(int32_t value) override { Bounds.right = value; }
  void SetHeight(int32_t value) override { Bounds.bottom = value; }
  // Sets the pen and fill of the surface, draws, and gives the pen's width
  // and colour back.
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;
  virtual void DoDraw(TDrawingSurface& surface, TPoint origin);

  // Left and top from the rectangle, width and height from its size.
  void SetBounds(const TRect& rect);
  TRect GetBoundsRect() const;
  int32_t Left() const { return Bounds.left; }
  int32_t Top() const { return Bounds.top; }

  // left, top, width (in right), height (in bottom)
  TRect Bounds{0, 0, 0, 0};
  uint8_t PenStyle = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear
  int16_t PenWidth = 0;
  TColor PenColor = 0;
  TColor FillColor = 0xFFFFFF;
  // Kept with the shape, not drawn.
  TColor FillForeColor = 0;
  int16_t LineGray = 0, FillBackGray = 0, FillForeGray = 0;
  int32_t FillPattern = 0;

 protected:
  // The shape's rectangle moved by the origin.
  TRect PlacedRect(TPoint origin) const;
};

class TRectangle : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
};

class TEllipse : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
};

class TPolyLine : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
  // Relative to the shape's top-left.
  std::vector<TPoint> Points = std::vector<TPoint>(2);
};

class TArc : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
  bool FlipX = false, FlipY = false;
};

class TTextBox : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
  void SetWidth(int32_t value) override;
  int32_t MarginLeft = 144, MarginTop = 72, MarginRight = 144, MarginBottom = 72;
  std::unique_ptr<TTextSequence> BoxText;
};

class TCallOutGraphic : public TRectGraphic {
 public:
  // The line first, the box over it.
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
  std::unique_ptr<TTextBox> fTextBox;
  std::unique_ptr<TPolyLine> fPolyLine;
};

class TGroupGraphic : public TRectGraphic {
 public:
  void DoDraw(TDrawingSurface& surface, TPoint origin) override;
  // Coordinates relative to the group.
  std::vector<std::unique_ptr<TRectGraphic>> Children;
};

// Marks the end of a group while a drawing is read; never kept.
class TGroupEndDummy : public TRectGraphic {};

// One shape placed on the page like every positioned item.
class TDrawingObject : public TPageRelative {
 public:
  int32_t GetHeight() override { return Shape ? Shape->GetHeight() : 0; }
  int32_t GetWidth() override { return Shape ? Shape->GetWidth() : 0; }
  void SetWidth(int32_t value) override {
    if (Shape) Shape->SetWidth(value);
  }
  void SetHeight(int32_t value) override {
    if (Shape) Shape->SetHeight(value);
  }
  void SetPosition(TPoint point) override;
  TPoint GetPosition() override;
  // The shape's top-left corner lands on the origin.
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) override;

  std::unique_ptr<TRectGraphic> Shape;
};

}  // namespace rtf
