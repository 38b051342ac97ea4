/*
 * Lays out and draws the document model's containers. Format gives each contained container this
 * container's width, formats it and adds its height. Draw places the items one after another along
 * the line-advance direction taken from the text direction. TKeptFont copies the surface font's
 * face, size, spacing, colour and style when built and writes them back when destroyed, so what
 * the items change in the font does not outlast Draw.
 */
#include "rtf/draw/PageItems.h"

#include <cstring>
#include <string>

#include "rtf/draw/XGraphics.h"

namespace rtf {

// Items that are not containers are skipped and add nothing. Only the last item gets what is left
// of minHeight: with minHeight 1000 and the items before it 600 high, it is asked for 400.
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

TKeptFont::TKeptFont(TDrawingSurface& surface) : surface_(surface) {
  Tcharstatus& font = surface.GetFont();
  // The face as its bytes: every cell and paragraph drawn saves and restores it.
  static_assert(sizeof face_ == sizeof font.LogFont.lfFaceName);
  std::memcpy(face_, font.LogFont.lfFaceName, sizeof face_);
  size_ = font.GetSize();
  spacing_ = font.CharSpacing;
  color_ = font.Color;
  style_ = font.GetStyle();
}

TKeptFont::~TKeptFont() {
  Tcharstatus& font = surface_.GetFont();
  // The bytes are compared first, so a string is built only when an item changed the face.
  if (std::memcmp(face_, font.LogFont.lfFaceName, sizeof face_) != 0)
    font.SetFaceName(std::string(face_, strnlen(face_, sizeof face_)));
  font.SetSize(size_);
  font.SetCharSpacing(spacing_);
  font.SetColor(color_);
  font.SetStyle(style_);
}

void TFormatable::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  TKeptFont kept(surface);
  // Direction (5000, 0) has signs (1, 0) and rotates to (0, 1), so items stack downward by their
  // heights; direction (0, -5000) gives (1, 0).
  TPoint advance = RotateQuarter(SignVector(direction));
  int count = ItemCount();
  for (int i = 0; i < count; ++i) {
    TImage* item = GetItem(i);
    // A null item is skipped and moves the origin by nothing.
    if (!item) continue;
    item->Draw(surface, origin, direction);
    origin = AddPoints(origin, ScalePoint(item->GetHeight(), advance));
  }
}

void DrawImageAt(TDrawingSurface& surface, int32_t x, int32_t y, TImage& item) {
  item.Draw(surface, TPoint{x, y}, TPoint{item.GetWidth(), 0});
}

}  // namespace rtf
