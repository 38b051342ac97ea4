/*
 * Turns a paragraph's drawing-object record into a page element and draws those elements.
 * CreateGraphic picks the element class from shapeKind and reads Word shape properties, stored as
 * "name=value" lines, through PropertyValue, converting lengths from English Metric Units to
 * twips. It then copies positioning, wrapping, pen and fill onto the element. A text box formats
 * its text into its own TTextLines once, at creation. At draw time, TRectGraphic::Draw sets the
 * element's pen and brush, shifts the rectangle by left and top, calls the subclass's DoDraw, and
 * puts the caller's pen back.
 */
#include "pdf/layout/docposobj.h"

#include <algorithm>
#include <charconv>

#include "library/files/KorLog.h"

namespace pagrin {

// ---------------------------------------------------------------------------
// Elements

void TRectGraphic::Draw(TGraphicsState& state, const TRect& rect) {
  // Pen width, colour and style are saved so that later drawing keeps the caller's pen.
  const int32_t oldWidth = state.GetPenWidth();
  const uint32_t oldColour = state.GetPenColor();
  const int32_t oldStyle = state.GetPenStyle();
  state.SetPenColor(penColor);
  state.SetPenStyle(penStyle);
  state.SetPenWidth(penWidth);
  state.SetBrushColor(fillColor);
  // Left and top are offsets from the given rectangle, and both edges move by them, so the size is
  // kept: rect left 1000 with left 200 draws from 1200.
  DoDraw(state, TRect{rect.left + left, rect.top + top, rect.right + left, rect.bottom + top});
  state.SetPenWidth(oldWidth);
  state.SetPenColor(oldColour);
  state.SetPenStyle(oldStyle);
}

void TPolyLine::DoDraw(TGraphicsState& state, const TRect& rect) {
  if (points.empty()) return;
  TPoint old;
  // The points are relative to the rectangle's top-left, so the origin is moved by it for the call
  // and put back afterwards.
  state.SetOrigin(TPoint{-rect.left, -rect.top}, old);
  state.Polyline(points.data(), static_cast<int32_t>(points.size()) - 1);
  TPoint ours;
  state.SetOrigin(old, ours);
}

namespace {
// Reflects across the line y = m: with y 10 and m 4 the result is -2.
TPoint MirrorY(TPoint p, int32_t m) { return TPoint{p.x, 2 * m - p.y}; }
TPoint MirrorX(TPoint p, int32_t m) { return TPoint{2 * m - p.x, p.y}; }
TRect Ordered(TPoint a, TPoint b) {
  return TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}
}  // namespace

void TArc::DoDraw(TGraphicsState& state, const TRect& r) {
  const int32_t w = r.right - r.left, h = r.bottom - r.top;
  // The ellipse is twice the rectangle's size from its top-left. For rect (0,0,100,50) it is
  // (0,0)-(200,100), centred on the rectangle's bottom-right, so start (100,0) and end (0,50)
  // bound the quarter inside the rectangle.
  TPoint e1{r.left, r.top}, e2{r.left + 2 * w, r.top + 2 * h};
  TPoint start{r.right, r.top}, end{r.left, r.bottom};
  // When flipX is zero, all four points are mirrored across the rectangle's horizontal centre
  // line.
  if (flipX == 0) {
    const int32_t m = (r.top + r.bottom) / 2;
    e1 = MirrorY(e1, m), e2 = MirrorY(e2, m), start = MirrorY(start, m), end = MirrorY(end, m);
  }
  if (flipY != 0) {
    const int32_t m = (r.left + r.right) / 2;
    e1 = MirrorX(e1, m), e2 = MirrorX(e2, m), start = MirrorX(start, m), end = MirrorX(end, m);
  }
  // Mirroring can put e1 below or right of e2, so the corners are put back in order.
  const TRect box = Ordered(e1, e2);
  state.Arc(box.left, box.top, box.right, box.bottom, start.x, start.y, end.x, end.y);
}

TTextBox::TTextBox() : lines(std::make_unique<TTextLines>(TTextState{})) {}

void TTextBox::FormatText(TGraphicsState& state, TParagraphText* text, int32_t sectionNumber, const TRect& rect) {
  lines->rotation = textFlow;
  const int32_t lineWidth = textFlow == 1 || textFlow == 2 ? rect.bottom - rect.top - insetTop - insetBottom
                                                          : rect.right - rect.left - insetLeft - insetRight;
  // With no text or no room, nothing is formatted and the lines stay as they were.
  if (!text || text->Empty() || lineWidth <= 0) return;
  // The box's text starts in the attributes in force where it is formatted.
  lines->textState = CaptureTextState(state);
  text->SetSectionNumber(sectionNumber);
  TSimpleFormatColumn column(*lines, lineWidth);
  text->FormatAll(state, column);
}

namespace {

// A shape may stand at the ends of the coordinate range; sums near it saturate.
int32_t Sum(int64_t a, int64_t b, int64_t c = 0) {
  // Saturates instead of wrapping: INT32_MAX plus 144 stays INT32_MAX.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b + c, INT32_MIN, INT32_MAX));
}

}  // namespace

void TTextBox::DoDraw(TGraphicsState& state, const TRect& rect) {
  if (outline && penWidth > 0) state.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
  // The text area is the rectangle less the four insets.
  const TRect inner{Sum(rect.left, insetLeft), Sum(rect.top, insetTop), Sum(rect.right, -int64_t{insetRight}),
                    Sum(rect.bottom, -int64_t{insetBottom})};
  // The clip is set between SaveState and RestoreState so it does not last beyond this box.
  state.SaveState();
  if (!noClip)
    state.SetClipRect(
        TRect{Sum(rect.left, -1000), rect.top, Sum(rect.left, width), Sum(rect.top, height, -int64_t{insetBottom})});
  // Rotated text starts at another corner: bottom-left for flow 1, top-right for flow 2.
  if (textFlow == 1) state.DrawGraphic(inner.left, inner.bottom, lines.get());
  else if (textFlow == 2) state.DrawGraphic(inner.right, inner.top, lines.get());
  else state.DrawGraphic(inner.left, inner.top, lines.get());
  state.RestoreState();
}

void TTextBox::ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
  lines->ResolvePageNumbers(pageNumber, pageCount);
}

void TCallOutGraphic::DoDraw(TGraphicsState& state, const TRect& rect) {
  // Both parts are drawn from the callout's top-left; they are not owned here.
  if (fPolyLine) state.DrawGraphic(rect.left, rect.top, fPolyLine);
  if (fTextBox) state.DrawGraphic(rect.left, rect.top, fTextBox);
}

void TGroupGraphic::DoDraw(TGraphicsState& state, const TRect& rect) {
  for (const auto& element : elements) state.DrawGraphic(rect.left, rect.top, element.get());
}

// ---------------------------------------------------------------------------
// The record

std::optional<int32_t> TDrawingObject::PropertyValue(const std::string& name) const {
  // The prefix includes "=", so "fLine" never matches "fLineX=…"; the first matching line wins,
  // and at most 80 characters of the value are read.
  const std::string prefix = name + "=";
  for (const std::string& line : properties) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string value = line.substr(prefix.size(), 80);
    if (value.empty()) return std::nullopt;
    int32_t result = 0;
    // std::from_chars takes no leading '+', so it is skipped: "+12700" gives 12700.
    const char* first = value.data() + (value[0] == '+' ? 1 : 0);
    const char* last = value.data() + value.size();
    const auto [end, ec] = std::from_chars(first, last, result);
    // Trailing characters such as "12pt" and out-of-range numbers are both rejected.
    if (ec != std::errc() || end != last) {
      // One faulty property must not end the whole conversion: it counts
      // as absent.
      kor::LogFmt("Shape property %s=%s is not a whole number; its default is used", name, value);
      return std::nullopt;
    }
    return result;
  }
  return std::nullopt;
}

int32_t TDrawingObject::GetIntProperty(const std::string& name, int32_t defaultValue) const {
  return PropertyValue(name).value_or(defaultValue);
}

int32_t TDrawingObject::GetEmuProperty(const std::string& name, int32_t defaultValue) const {
  const std::optional<int32_t> value = PropertyValue(name);
  // There are 635 EMU in a twip, and the division truncates: 12700 gives 20 before DocumentLength.
  return value ? DocumentLength(*value / 635) : defaultValue;
}

namespace {
uint8_t PenStyleOf(int32_t dashing) {
  // Codes not listed, 0 among them, give a solid pen.
  switch (dashing) {
    case 2: case 6: return psDot;
    case 3: case 9: case 10: return psDashDot;
    case 4: case 11: return psDashDotDot;
    case 1: case 7: case 8: return psDash;
    default: return psSolid;
  }
}

// A picture frame shows its picture at the frame's size, whatever size the
// picture gives itself: LibreOffice gives it none, and at 96 pixels an inch
// it would be cut off by its frame or leave it half empty.
void FitPictures(TParagraphText& text, int32_t width, int32_t height) {
  // Every object of every paragraph is visited; only graphics with a positive width and height are
  // resized.
  for (TParagraph* paragraph = text.First(); paragraph; paragraph = paragraph->Next())
    for (const TParagraphObject& object : paragraph->Objects())
      if (object.graphic && object.graphic->GetWidth() > 0 && object.graphic->GetHeight() > 0) {
        object.graphic->SetWidth(width);
        object.graphic->SetHeight(height);
      }
}

}  // namespace

std::unique_ptr<TPageGraphic> TDrawingObject::CreateGraphic(TGraphicsState& state, int32_t sectionNumber) {
  std::unique_ptr<TRectGraphic> element;
  TTextBox* box = nullptr;
  // Unknown kinds return nullptr before any property is read.
  switch (shapeKind) {
    case 0: case 1: case 2: element = std::make_unique<TPolyLine>(); break;
    case 3: element = std::make_unique<TEllipse>(); break;
    case 4: element = std::make_unique<TRectangle>(); break;
    case 5: element = std::make_unique<TArc>(); break;
    case 6:
    case 8: {
      auto textBox = std::make_unique<TTextBox>();
      box = textBox.get();
      if (shapeKind == 6) {
        box->insetLeft = GetEmuProperty("dxTextLeft", 144);
        box->insetTop = GetEmuProperty("dyTextTop", 72);
        box->insetRight = GetEmuProperty("dxTextRight", 144);
        box->insetBottom = GetEmuProperty("dyTextBottom", 72);
        const int32_t flow = GetIntProperty("txflTextFlow", 0);
        // Property values 1 and 3 become top to bottom (2), 2 becomes bottom to top (1), and any
        // other value is horizontal.
        box->textFlow = flow == 1 || flow == 3 ? 2 : flow == 2 ? 1 : 0;
      } else {
        box->insetLeft = box->insetTop = box->insetRight = box->insetBottom = 0;
      }
      element = std::move(textBox);
      break;
    }
    case 7: element = std::make_unique<TCallOutGraphic>(); break;
    case 23: element = std::make_unique<TGroupGraphic>(); break;
    case 99: element = std::make_unique<TGroupEndDummy>(); break;
    default: return nullptr;
  }
  const TPositioning& p = positioning;
  // Pictures are resized before FormatText so that lines are measured at the frame's size.
  if (shapeKind == 8 && text) FitPictures(*text, p.width, p.height);
  // box is set only for kinds 6 and 8; it is formatted in the positioning rectangle.
  if (box) box->FormatText(state, text.get(), sectionNumber, TRect{p.x, p.y, p.x + p.width, p.y + p.height});
  element->zOrder = zOrder;
  element->SetHeight(p.height);
  element->SetWidth(p.width);
  element->wrapMode = wrapMode;
  element->wrapSide = wrapSide;
  // Without fLine the outline is drawn; the pen width defaults to 15 twips.
  element->outline = static_cast<uint8_t>(GetIntProperty("fLine", 1));
  element->penWidth = static_cast<int16_t>(GetEmuProperty("lineWidth", 15));
  element->penStyle = PenStyleOf(GetIntProperty("lineDashing", 0));
  // A picture frame shows its picture and nothing around it: a white fill
  // of its own would cover what stands beside a logo's transparent parts.
  element->fillColor = shapeKind == 8 ? clNone : static_cast<uint32_t>(GetIntProperty("fillColor", 0xFFFFFF));
  // Wrap distances default to 180 twips at the sides and 0 above and below.
  element->wrapDistLeft = GetEmuProperty("dxWrapDistLeft", 180);
  element->wrapDistRight = GetEmuProperty("dxWrapDistRight", 180);
  element->wrapDistTop = GetEmuProperty("dyWrapDistTop", 0);
  element->wrapDistBottom = GetEmuProperty("dyWrapDistBottom", 0);
  return element;
}

}  // namespace pagrin
