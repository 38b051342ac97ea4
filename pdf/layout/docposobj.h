#pragma once
// Drawing objects and shapes placed on the page: the record a paragraph
// holds, the translation of Word shape properties into element settings,
// and the elements (rectangles, ellipses, lines, arcs, text boxes, callouts,
// groups) that draw themselves.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdf/layout/DocDefs.h"

namespace pagrin {

// Base of the drawn shapes.
class TRectGraphic : public TPageGraphic {
 public:
  int32_t width = 0, height = 0;
  uint8_t outline = 0;  // draw the outline
  uint8_t penStyle = psSolid;
  int16_t penWidth = 0;
  uint32_t fillColor = 0xFFFFFF;
  uint32_t penColor = 0;

  // Draws with its own pen and brush, moved by its left and top.
  void Draw(TGraphicsState& state, const TRect& rect) override;
  bool IsEmpty() override { return false; }
  int32_t GetHeight() override { return height; }
  int32_t GetWidth() override { return width; }
  void SetHeight(int32_t value) override { height = value; }
  void SetWidth(int32_t value) override { width = value; }
};

class TRectangle : public TRectGraphic {
 public:
  void DoDraw(TGraphicsState& state, const TRect& r) override { state.Rectangle(r.left, r.top, r.right, r.bottom); }
};

class TEllipse : public TRectGraphic {
 public:
  void DoDraw(TGraphicsState& state, const TRect& r) override { state.Ellipse(r.left, r.top, r.right, r.bottom); }
};

class TPolyLine : public TRectGraphic {
 public:
  // Relative to the rectangle's top-left.
  std::vector<TPoint> points = std::vector<TPoint>(2);
  void DoDraw(TGraphicsState& state, const TRect& rect) override;
};

class TArc : public TRectGraphic {
 public:
  uint8_t flipX = 0, flipY = 0;  // mirror the arc
  void DoDraw(TGraphicsState& state, const TRect& rect) override;
};

class TParagraphText;

class TTextBox : public TRectGraphic {
 public:
  TTextBox();
  int32_t insetLeft = 144, insetTop = 72, insetRight = 144, insetBottom = 72;
  std::unique_ptr<TTextLines> lines;
  uint8_t textFlow = 0;  // 0 horizontal, 1 bottom to top, 2 top to bottom
  uint8_t noClip = 0;
  void FormatText(TGraphicsState& state, TParagraphText* text, int32_t sectionNumber, const TRect& rect);
  void DoDraw(TGraphicsState& state, const TRect& rect) override;
  void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) override;
};

// A line to a text box; the two parts belong to whoever made them.
class TCallOutGraphic : public TRectGraphic {
 public:
  TTextBox* fTextBox = nullptr;
  TPolyLine* fPolyLine = nullptr;
  void DoDraw(TGraphicsState& state, const TRect& rect) override;
};

class TGroupGraphic : public TRectGraphic {
 public:
  std::vector<std::unique_ptr<TRectGraphic>> elements;
  void DoDraw(TGraphicsState& state, const TRect& rect) override;
};

// Marks the end of a group for the shape reader; it draws nothing.
class TGroupEndDummy : public TRectGraphic {
 public:
  void DoDraw(TGraphicsState&, const TRect&) override {}
};

class TDrawingObject : public TPositionedObject {
 public:
  // "name=value" texts: Word shape properties with whole-number values.
  std::vector<std::string> properties;
  // The text of a text box.
  std::unique_ptr<TParagraphText> text;
  int32_t shapeKind = 0;

  // The property's value as a whole number; `defaultValue` when it is
  // missing, empty or (logged) not a whole number.
  int32_t GetIntProperty(const std::string& name, int32_t defaultValue) const;
  // A length in English Metric Units, in twips; the default is in twips.
  int32_t GetEmuProperty(const std::string& name, int32_t defaultValue) const;
  std::unique_ptr<TPageGraphic> CreateGraphic(TGraphicsState& state, int32_t sectionNumber) override;

 private:
  std::optional<int32_t> PropertyValue(const std::string& name) const;
};

}  // namespace pagrin
