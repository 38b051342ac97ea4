#include "PageItems.h"

#include <array>
#include <cstring>
#include <string>

#include "XGraphics.h"

namespace rtf {

void TFormatable::Format(TDrawingSurface& surface, int32_t minHeight) {
  Height = 0;
  int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    TImage* image = GetItem(i);
    TFormatable* item = image ? image->AsFormatable() : nullptr;
    if (!item) continue;
    item->SetWidth(Width);
    item->Format(surface, i == count - 1 ? minHeight - Height : 0);
    Height += item->GetHeight();
  }
}

void TFormatable::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  Tcharstatus& font = surface.GetFont();
  // The face as its bytes: every cell and paragraph drawn saves and restores it.
  std::array<char, sizeof font.LogFont.lfFaceName> face;
  std::memcpy(face.data(), font.LogFont.lfFaceName, face.size());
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
  if (std::memcmp(face.data(), font.LogFont.lfFaceName, face.size()) != 0)
    font.SetFaceName(std::string(face.data(), strnlen(face.data(), face.size())));
  font.SetSize(size);
  font.SetCharSpacing(spacing);
  font.SetColor(color);
  font.SetStyle(style);
}

void DrawImageAt(TDrawingSurface& surface, int32_t x, int32_t y, TImage& item) {
  item.Draw(surface, TPoint{x, y}, TPoint{item.GetWidth(), 0});
}

}  // namespace rtf
