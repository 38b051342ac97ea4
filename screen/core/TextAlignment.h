#pragma once
// The horizontal alignment of a control's or a grid cell's text.

namespace screen {

enum TAlignment : unsigned char { taLeftJustify, taRightJustify, taCenter };

}  // namespace screen
