#pragma once
// The plain types of the draw grid: cell rectangles, draw states, options and
// the grid's index error. Free of Qt, so the toolkit's window-free grid data
// shares them with the grid window.
#include <cstdint>
#include <string>

#include "library/objects/KorClass.h"

namespace platform::ui {

// An index outside a grid's rows, columns or tables.
KOR_ERROR_CLASS(EGridError, kor::EListError);

[[noreturn]] inline void RaiseGridIndexError(const char* what, std::int64_t index) {
  throw EGridError(std::string("Grid index out of range: ") + what + " " + std::to_string(index));
}

// A block of cells, corners included.
struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// How a cell is drawn.
using TGridDrawState = unsigned;
enum : TGridDrawState { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

// The options the toolkit's grids use.
using TGridOptions = unsigned;
enum : TGridOptions {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goColSizing = 1u << 6,
  goEditing = 1u << 7,
  goTabs = 1u << 8,
  goRowSelect = 1u << 9,
  goAlwaysShowEditor = 1u << 10,
};
constexpr TGridOptions goDefaultOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

}  // namespace platform::ui
