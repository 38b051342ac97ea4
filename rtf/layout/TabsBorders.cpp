/*
 * Finds tab stops and holds paragraph border definitions. Stops are built one at a time: the kind
 * and position setters write a slot, and CommitStop keeps it. NextTabStop searches the committed
 * stops and otherwise falls back to evenly spaced default stops. A border definition keeps four
 * sides and two indents, set singly or in groups through ForSides, copied by Assign and compared
 * field by field. It is drawn as solid bars through FillInColor, and values bound for 16-bit
 * fields pass through Saturate16.
 */
#include "rtf/layout/TabsBorders.h"

#include <algorithm>
#include <limits>

namespace rtf {

// Example: 100000 becomes 32767 and -40000 becomes -32768.
int16_t Saturate16(int64_t value) {
  return static_cast<int16_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// ------------------------------------------------------------------ tab stops

void TTabs::SetNextStopKind(uint8_t kind) {
  // Kind and position only write the slot at StopCount, so they may come in either order; a slot
  // that is never committed is overwritten by the next definition.
  if (StopCount < kMaxStops) Stops[StopCount].Kind = kind;
}

void TTabs::SetNextStopPosition(int32_t position) {
  // A position past the 16-bit range clamps, so 40000 twips is stored as 32767.
  if (StopCount < kMaxStops) Stops[StopCount].Position = Saturate16(position);
}

void TTabs::CommitStop() {
  // StopCount stays at most kMaxStops (33), so neither the setters nor NextTabStop index past the
  // array.
  if (StopCount < kMaxStops) ++StopCount;
}

TTabStop TTabs::NextTabStop(int32_t x) const {
  // Takes the first committed stop in stored order whose position lies strictly past x; this is
  // the nearest one only if stops were committed in ascending order.
  for (int i = 0; i < StopCount; ++i)
    if (Stops[i].Position > x) return Stops[i];
  // Default stops in 32 bits: a 16-bit step would wrap beyond 32767 twips.
  int64_t step = DefaultStep != 0 ? DefaultStep : 1500;
  // Rounds x up to the next multiple of step: with step 720 and x = 1000, (1720 / 720) * 720 =
  // 1440.
  int64_t p = ((x + step) / step) * step;
  if (p == x) p += step;
  // Near the top of the int32 range, x plus a step goes past it, and the 64-bit result is clamped
  // instead of wrapping.
  p = std::clamp<int64_t>(p, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  return TTabStop{static_cast<int32_t>(p), tkLeft};
}

// ------------------------------------------------------------------ borders

void FillInColor(TDrawingSurface& surface, const TRect& rect, TColor color) {
  TColor saved = surface.BackColor;
  surface.SetBackColor(color);
  // A throwing FillRect still gets the saved colour restored before the exception goes on to the
  // caller.
  try {
    surface.FillRect(rect);
  } catch (...) {
    surface.SetBackColor(saved);
    throw;
  }
  surface.SetBackColor(saved);
}

void TBorderDef::ClearBorders() {
  Indents = {0, 0};
  for (TBorderElement& side : Sides) {
    side.Style = 0;
    side.Color = 0;
    side.Width = 0;
    side.Space = 0;
  }
}

void TBorderDef::Assign(const TBorderDef& source) {
  // Self-assignment returns early, and only Style, Color, Width and Space are copied from each
  // side, not whole TBorderElement objects.
  if (&source == this) return;
  Indents = source.Indents;
  for (int i = 0; i < 4; ++i) {
    Sides[i].Style = source.Sides[i].Style;
    Sides[i].Color = source.Sides[i].Color;
    Sides[i].Width = source.Sides[i].Width;
    Sides[i].Space = source.Sides[i].Space;
  }
}

bool TBorderDef::IsEqual(const IBorderDefinition* other) const {
  // A null pointer or a definition of another class compares unequal.
  const TBorderDef* def = other ? dynamic_cast<const TBorderDef*>(other) : nullptr;
  if (!def) return false;
  if (def->Indents != Indents) return false;
  for (int i = 0; i < 4; ++i) {
    const TBorderElement &a = Sides[i], &b = def->Sides[i];
    if (a.Style != b.Style || a.Color != b.Color || a.Width != b.Width || a.Space != b.Space) return false;
  }
  return true;
}

template <class F>
void TBorderDef::ForSides(int index, F&& set) {
  // Indices 4 to 6 expand to groups of sides; any other index goes through Sides.at, so a value
  // outside 0-6 throws std::out_of_range.
  switch (index) {
    case bgTopBottom:
      set(Sides[bsTop]);
      set(Sides[bsBottom]);
      break;
    case bgLeftRight:
      set(Sides[bsLeft]);
      set(Sides[bsRight]);
      break;
    case bgAll:
      for (TBorderElement& side : Sides) set(side);
      break;
    default:
      set(Sides.at(index));
  }
}

void TBorderDef::SetSideWidth(int index, int32_t value) {
  // Widths saturate to 16 bits, so SetSideWidth(bgAll, 70000) gives each side 32767.
  ForSides(index, [&](TBorderElement& s) { s.Width = Saturate16(value); });
}
void TBorderDef::SetSideSpace(int index, int32_t value) {
  ForSides(index, [&](TBorderElement& s) { s.Space = Saturate16(value); });
}
void TBorderDef::SetSideColor(int index, TColor value) {
  ForSides(index, [&](TBorderElement& s) { s.Color = value; });
}
void TBorderDef::SetSideStyle(int index, uint8_t value) {
  ForSides(index, [&](TBorderElement& s) { s.Style = value; });
}

void TBorderDef::DrawSide(TDrawingSurface& surface, int side, int32_t left, int32_t top, int32_t length) {
  // Example: bsTop with left 100, top 0, length 500 and width 30 fills (100,0)-(600,30).
  int32_t width = GetWidth(side);
  TRect bar = (side == bsTop || side == bsBottom) ? MakeRect(left, top, left + length, top + width)
                                                  : MakeRect(left, top, left + width, top + length);
  FillInColor(surface, bar, GetColor(side));
}

// Left and right bars lie outside rect, pushed out by their side's space. Top and bottom bars lie
// inside rect, between the widened edges. With rect.left 1000, space 60 and width 30, the left bar
// runs from 910 to 940. The reserved argument is not used.
void TBorderDef::DrawFrame(TDrawingSurface& surface, const TRect& rect, int32_t, const TFrameSides& flags) {
  int32_t left = rect.left - GetSpace(bsLeft), right = rect.right + GetSpace(bsRight);
  int32_t top = rect.top, bottom = rect.bottom;
  if (flags.Left) FillInColor(surface, MakeRect(left - GetWidth(bsLeft), top, left, bottom), GetColor(bsLeft));
  if (flags.Bottom)
    FillInColor(surface, MakeRect(left, bottom - GetWidth(bsBottom), right, bottom), GetColor(bsBottom));
  if (flags.Right) FillInColor(surface, MakeRect(right, top, right + GetWidth(bsRight), bottom), GetColor(bsRight));
  if (flags.Top) FillInColor(surface, MakeRect(left, top, right, top + GetWidth(bsTop)), GetColor(bsTop));
}

}  // namespace rtf
