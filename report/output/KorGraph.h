#pragma once
// Bar charts of value series drawn into an enhanced metafile and wrapped in a
// one-picture RTF document, so charts travel through the same RTF paths as
// every other report. Chart coordinates are pixels of a 96-dpi picture: one
// pixel is 15 twips of the metafile.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "library/objects/KorClass.h"
#include "library/core/Stream.h"
#include "library/objects/Values.h"

namespace report {

using platform::gfx::Color;

// The series of a chart and what is derived from them for drawing.
class TGraphValuesSet : public kor::TValuesSet {
 public:
  // FixedMax when set; else the largest column sum when stacked, otherwise
  // the largest value.
  double MaxValue() const;
  // The lowest value a bar reaches, stacked bars at the end of their lowest
  // part: 0 when no bar goes below 0.
  double MinValue() const;
  void SetXStep(double x);
  // The steps reach from the lowest to past the highest value a bar
  // reaches; raises EKorError for a step that is not above 0.
  void SetValueStep(double x);
  void SetXLabels(const std::vector<std::string>& labels) { XLabels = labels; }
  void PrepareX();
  // A round step for the span from the lowest to the highest value; a chart
  // of zeros takes the step 1.
  void ChooseValueStep();
  void AssignSeriesColors();
  // PrepareX, ChooseValueStep and AssignSeriesColors. Callers with their own
  // x labels set them afterwards.
  void PrepareScales();

  std::string Title;  // a title band is drawn when not empty
  int32_t XCount = 0;
  int32_t ValueSteps = 0;
  double XStep = 0;
  double ValueStep = 0;
  // The value at the plot's foot: 0, or as many whole steps below 0 as an
  // account or a portfolio in minus needs.
  double ValueBase = 0;
  std::vector<std::string> XLabels;  // label k belongs to x position k - 1
  std::vector<std::string> ValueLabels;  // one per step from ValueBase up
  std::string XCaption;  // right of the x axis
  std::string YCaption;  // above the value axis
  uint8_t ChartKind = 1;  // 1 bar chart; anything else only the background
  // The series of a position in one bar: parts above 0 stacked upwards from
  // 0, parts below 0 downwards from 0, each in series order.
  bool Stacked = false;
  std::vector<std::string> Legend;  // one text per series
  kor::TIntList Colors;            // one bar colour per series
  Color BackColor = platform::gfx::MakeColor(245, 245, 245);
  Color PlotColor = platform::gfx::kWhite;
  double FixedMax = 0;
  bool PaletteA = true;
};

// The two palettes, taken by series number i at index i mod 4.
Color PaletteColor(bool paletteA, int index);

class TKorImageGraph {
 public:
  TKorImageGraph(int width = 0, int height = 0) : Width(width), Height(height) {}

  // Draws the chart on `Canvas`.
  void Paint();
  void SaveToMetafileStream(kor::Stream& stream);
  // A complete RTF document holding the chart as one boxed picture.
  void SaveToRtfStream(kor::Stream& stream);
  // The same document with the chart drawn as a PNG picture of
  // `pixelsPerInch`, on the page as large as the metafile's: a reader that
  // makes a metafile a picture of 96 pixels an inch (the PDF library) shows
  // this one as sharp as paper does.
  void SaveBitmapToRtfStream(kor::Stream& stream, int pixelsPerInch);

  // Drawing primitives in chart pixels on `Canvas`.
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;
  int MaxTextWidth(const std::vector<std::string>& texts) const;
  void Line(int x1, int y1, int x2, int y2);
  void FillBox(int x1, int y1, int x2, int y2, Color color);
  void Bar(int x1, int y1, int x2, int y2, Color color);
  // Y is the text's bottom: the top is Y less the height of "Å".
  void DrawText(int x, int y, const std::string& text);

  TGraphValuesSet Data;
  int Width, Height;  // pixels
  platform::gfx::Canvas* Canvas = nullptr;  // set while a chart is drawn
  uint8_t TextAlign = 0;                    // 0 left, 1 right-aligned at x, 2 centred at x
  Color TextBack = platform::gfx::kWhite;

 private:
  void PaintBars(const std::function<int(double)>& X, const std::function<int(double)>& Y);
  int32_t penWidth_ = 0;  // twips; 0 the device's thinnest line
};

}  // namespace report
