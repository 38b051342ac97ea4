#pragma once
// Tab stops of a paragraph and border definitions of paragraphs, rows and
// cells. Both are shared by the paragraphs that use them: the last holder
// frees them.
#include <array>
#include <cstdint>
#include <memory>

#include "rtf/draw/Geometry.h"
#include "rtf/draw/XGraphics.h"

namespace rtf {

// The model's positions, shifts, indents and sizes are 16-bit: a value that
// does not fit stops at the nearest end instead of wrapping.
int16_t Saturate16(int64_t value);

enum TTabKind : uint8_t { tkLeft = 0, tkRight = 1, tkCentered = 3 };

struct TTabStop {
  int32_t Position = 0;  // twips from the paragraph's left edge
  uint8_t Kind = tkLeft;
  friend bool operator==(const TTabStop&, const TTabStop&) = default;
};

class TTabs;

class ITabulator {
 public:
  virtual ~ITabulator() = default;
  // The first stop beyond x: a stop exactly at x is never returned.
  virtual TTabStop NextTabStop(int32_t x) const = 0;
  virtual TTabs* GetObject() = 0;
};

class TTabs : public ITabulator {
 public:
  static constexpr int kMaxStops = 33;

  // A step of 0 stands for 1500 twips between default stops.
  explicit TTabs(int32_t defaultStep) : DefaultStep(defaultStep) {}

  // The stop being defined is the entry at StopCount; once all entries are
  // committed, further stops and their kinds are ignored.
  void SetNextStopKind(uint8_t kind);
  void SetNextStopPosition(int32_t position);
  void CommitStop();

  TTabStop NextTabStop(int32_t x) const override;
  TTabs* GetObject() override { return this; }

  std::array<TTabStop, kMaxStops> Stops{};
  uint8_t StopCount = 0;
  int32_t DefaultStep = 0;
};

// One side of a border: style (stored, compared, drawn solid), colour,
// thickness and the space between the border and the text.
class TBorderElement : public TPenExt {
  KOR_CLONE_ABLE(TBorderElement)
  int16_t Space = 0;
};

enum TBorderSide { bsTop = 0, bsBottom = 1, bsLeft = 2, bsRight = 3 };
// Index groups of the setters.
enum TBorderGroup { bgTopBottom = 4, bgLeftRight = 5, bgAll = 6 };
// The styles a side keeps besides the plain one (0).
enum TBorderLineStyle : uint8_t { bdHairline = 1, bdShadowed = 2, bdDouble = 3, bdDashed = 4, bdDotted = 5 };
enum TIndentSide { isLeft = 0, isRight = 1 };

class TBorderDef;

// Side flags of DrawFrame, non-zero meaning the side is drawn.
struct TFrameSides {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

class IBorderDefinition {
 public:
  virtual ~IBorderDefinition() = default;
  virtual TBorderDef* GetObject() = 0;
  virtual int32_t GetWidth(int side) const = 0;
  virtual int32_t GetSpace(int side) const = 0;
  virtual TColor GetColor(int side) const = 0;
  virtual uint8_t GetStyle(int side) const = 0;
  virtual int32_t GetIndent(int index) const = 0;
  virtual bool IsEqual(const IBorderDefinition* other) const = 0;
  virtual void DrawFrame(TDrawingSurface& surface, const TRect& rect, int32_t reserved, const TFrameSides& flags) = 0;
};

class TBorderDef : public IBorderDefinition {
 public:
  TBorderDef() = default;
  TBorderDef(const TBorderDef& other) : IBorderDefinition() { TBorderDef::Assign(other); }
  TBorderDef& operator=(const TBorderDef& other) {
    Assign(other);
    return *this;
  }

  virtual void ClearBorders();
  virtual void Assign(const TBorderDef& source);

  TBorderDef* GetObject() override { return this; }
  int32_t GetWidth(int side) const override { return Sides.at(side).Width; }
  int32_t GetSpace(int side) const override { return Sides.at(side).Space; }
  TColor GetColor(int side) const override { return Sides.at(side).Color; }
  uint8_t GetStyle(int side) const override { return Sides.at(side).Style; }
  int32_t GetIndent(int index) const override { return Indents.at(index); }
  bool IsEqual(const IBorderDefinition* other) const override;
  void DrawFrame(TDrawingSurface& surface, const TRect& rect, int32_t reserved, const TFrameSides& flags) override;

  // Index 0-3 one side, 4 top and bottom, 5 left and right, 6 all four.
  void SetSideWidth(int index, int32_t value);
  void SetSideSpace(int index, int32_t value);
  void SetSideColor(int index, TColor value);
  void SetSideStyle(int index, uint8_t value);
  void SetIndent(int index, int32_t value) { Indents.at(index) = Saturate16(value); }

  // One solid bar in the side's colour: top and bottom sides `length` wide,
  // left and right sides `length` high.
  void DrawSide(TDrawingSurface& surface, int side, int32_t left, int32_t top, int32_t length);

  std::array<TBorderElement, 4> Sides;  // top, bottom, left, right
  std::array<int16_t, 2> Indents{};     // left, right

 private:
  template <class F>
  void ForSides(int index, F&& set);
};

// Fills `rect` in `color` and gives the surface its background colour back.
void FillInColor(TDrawingSurface& surface, const TRect& rect, TColor color);

}  // namespace rtf
