#include "PageItems.h"

#include "XGraphics.h"

namespace rtf {

void TFormatable::Format(TDrawingSurface& surface, int32_t minHeight) {
  Height = 0;
  int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    auto* item = dynamic_cast<TFormatable*>(GetItem(i));
    if (!item) continue;
    item->SetWidth(Width);
    item->Format(surface, i == count - 1 ? minHeight - Height : 0);
    Height += item->GetHeight();
  }
}

void TFormatable::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  Tcharstatus& font = surface.GetFont();
  std::string face = font.GetFaceName();
  int32_t size = font.GetSize();
  int16_t spacing = font.CharSpacing;
  TColor color = font.Color;
  uint16_t style = font.GetStyle();
  TPoint advance = RotateQuarter(SignVector(direction));
  int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    TImage* item = GetItem(i);
    if (!item) continue;
    item->Draw(surface, origin, direction);
    origin = AddPoints(origin, ScalePoint(item->GetHeight(), advance));
  }
  font.SetFaceName(face);
  font.SetSize(size);
  font.SetCharSpacing(spacing);
  font.SetColor(color);
  font.SetStyle(style);
}

void DrawImageAt(TDrawingSurface& surface, int32_t x, int32_t y, TImage& item) {
  item.Draw(surface, TPoint{x, y}, TPoint{item.GetWidth(), 0});
}

}  // namespace rtf
