#include "report/output/KorGraph.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/Font.h"
#include "library/text/KorText.h"
#include "platform/gfx/Metafile.h"

namespace report {

using platform::gfx::MakeColor;

namespace {

constexpr int32_t kTwipsPerPixel = 15;

// Halves to the even neighbour. Out-of-range and undefined values are held
// inside what a picture can address, so no conversion overflows.
int RoundPixel(double value) {
  constexpr double kLimit = 10'000'000;
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(value, -kLimit, kLimit)));
}

std::string AmountText(double value) {
  constexpr double kLimit = 9.0e18;
  if (std::isnan(value)) value = 0;
  return kor::FormatAmountInt64(static_cast<int64_t>(std::nearbyint(std::clamp(value, -kLimit, kLimit))));
}

}  // namespace

Color PaletteColor(bool paletteA, int index) {
  static const Color kPaletteA[4] = {MakeColor(237, 88, 111), MakeColor(255, 0, 0), MakeColor(255, 255, 0),
                                     MakeColor(0, 128, 0)};
  static const Color kPaletteB[4] = {MakeColor(128, 0, 0), MakeColor(237, 88, 111), MakeColor(169, 216, 214),
                                     MakeColor(0, 128, 0)};
  index = ((index % 4) + 4) % 4;
  return paletteA ? kPaletteA[index] : kPaletteB[index];
}

// ---------------------------------------------------------------------------
// TGraphValuesSet

double TGraphValuesSet::MaxValue() const {
  if (FixedMax != 0) return FixedMax;
  if (Count() == 0) return 0;
  return Stacked ? MaxColumnSum() : TValuesSet::MaxValue();
}

namespace {

// The lowest and the highest value the bars of a chart reach, 0 among them:
// a stacked bar's parts above 0 end at the running sum of those above, its
// parts below 0 at the running sum of those below.
std::pair<double, double> BarReach(const TGraphValuesSet& data) {
  double low = 0, high = 0;
  for (int i = 0; i < data.MaxLength(); ++i) {
    double up = 0, down = 0;
    for (int j = 0; j < data.Count(); ++j) {
      const kor::TValues& values = data.Get(j);
      if (i >= values.Count()) continue;
      const double value = values.Get(i);
      if (std::isnan(value)) continue;
      double end = value;
      if (data.Stacked) end = value < 0 ? (down += value) : (up += value);
      low = std::min(low, end);
      high = std::max(high, end);
    }
  }
  return {low, high};
}

// The top of the scale: a fixed maximum when one is set, else the highest a bar reaches.
double ScaleTop(const TGraphValuesSet& data) {
  return data.FixedMax != 0 ? data.FixedMax : std::max(data.MaxValue(), BarReach(data).second);
}

}  // namespace

double TGraphValuesSet::MinValue() const { return BarReach(*this).first; }

void TGraphValuesSet::SetXStep(double x) {
  XStep = x;
  XLabels.clear();
  for (int a = 0; a <= XCount; ++a) XLabels.push_back(AmountText(x * a));
}

void TGraphValuesSet::SetValueStep(double x) {
  if (!(x > 0) || !std::isfinite(x)) throw kor::EKorError("The value step of a chart must be above 0");
  ValueStep = x;
  // Past the lowest value as past the highest, by up to a step. At least one
  // step, and not more than a picture can show: a chart of zeros still gets
  // an axis, and a tiny step cannot run away.
  const auto steps = [x](double value) {
    const double count = std::trunc(value / x + 1);
    return std::clamp(std::isnan(count) ? 1.0 : count, 0.0, 10000.0);
  };
  const double low = MinValue(), high = ScaleTop(*this);
  const double below = low < 0 ? steps(-low) : 0;
  const double above = below == 0 || high > 0 ? steps(std::max(high, 0.0)) : 0;
  const int32_t first = -static_cast<int32_t>(below);
  ValueSteps = static_cast<int32_t>(std::clamp(below + above, 1.0, 10000.0));
  ValueBase = first * x;
  ValueLabels.clear();
  for (int b = first; b <= first + ValueSteps; ++b) ValueLabels.push_back(AmountText(x * b));
}

void TGraphValuesSet::PrepareX() {
  XCount = MaxLength();
  SetXStep(1);
}

void TGraphValuesSet::ChooseValueStep() {
  const double max = ScaleTop(*this) - MinValue();
  if (!(max > 0) || !std::isfinite(max)) {
    SetValueStep(1);
    return;
  }
  double mantissa = 0, exponent = 0;
  kor::SplitMantissaExponent(max, mantissa, exponent);
  double step;
  if (mantissa > 8)
    step = 2 * std::pow(10.0, exponent);
  else if (mantissa > 4)
    step = std::pow(10.0, exponent);
  else if (mantissa > 1.5)
    step = 5 * std::pow(10.0, exponent - 1);
  else
    step = 2 * std::pow(10.0, exponent - 1);
  SetValueStep(step);
}

void TGraphValuesSet::AssignSeriesColors() {
  Colors.Clear();
  const int n = Count();
  if (n == 1) {
    Colors.Add(static_cast<int32_t>(PaletteColor(PaletteA, 1)));
    return;
  }
  for (int i = 1; i <= n; ++i) Colors.Add(static_cast<int32_t>(PaletteColor(PaletteA, i)));
}

void TGraphValuesSet::PrepareScales() {
  PrepareX();
  ChooseValueStep();
  AssignSeriesColors();
}

// ---------------------------------------------------------------------------
// TKorImageGraph: primitives

int TKorImageGraph::TextWidth(const std::string& text) const {
  return RoundPixel(static_cast<double>(Canvas->TextWidth(text)) / kTwipsPerPixel);
}

int TKorImageGraph::TextHeight(const std::string&) const {
  const platform::gfx::FontPtr& font = Canvas->CurrentFont();
  return font ? RoundPixel(static_cast<double>(font->Metrics().height) / kTwipsPerPixel) : 0;
}

int TKorImageGraph::MaxTextWidth(const std::vector<std::string>& texts) const {
  int widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, TextWidth(text));
  return widest;
}

void TKorImageGraph::Line(int x1, int y1, int x2, int y2) {
  Canvas->MoveTo({x1 * kTwipsPerPixel, y1 * kTwipsPerPixel});
  Canvas->LineTo({x2 * kTwipsPerPixel, y2 * kTwipsPerPixel});
}

// The corners may come in any order: charts give the bottom edge first.
void TKorImageGraph::FillBox(int x1, int y1, int x2, int y2, Color color) {
  Canvas->SetBrush({platform::gfx::BrushStyle::Solid, color});
  Canvas->FillRect({std::min(x1, x2) * kTwipsPerPixel, std::min(y1, y2) * kTwipsPerPixel,
                    std::max(x1, x2) * kTwipsPerPixel, std::max(y1, y2) * kTwipsPerPixel},
                   color);
}

void TKorImageGraph::Bar(int x1, int y1, int x2, int y2, Color color) {
  FillBox(x1, y1, x2, y2, color);
  Canvas->Rectangle({std::min(x1, x2) * kTwipsPerPixel, std::min(y1, y2) * kTwipsPerPixel,
                     std::max(x1, x2) * kTwipsPerPixel, std::max(y1, y2) * kTwipsPerPixel});
}

void TKorImageGraph::DrawText(int x, int y, const std::string& text) {
  Canvas->SetTransparent(false);
  Canvas->SetBkColor(TextBack);
  if (TextAlign == 1)
    x -= TextWidth(text);
  else if (TextAlign == 2)
    x -= TextWidth(text) / 2;
  const int top = y - TextHeight("\xC5");
  const platform::gfx::FontPtr& font = Canvas->CurrentFont();
  Canvas->MoveTo({x * kTwipsPerPixel, top * kTwipsPerPixel + (font ? font->Metrics().ascent : 0)});
  Canvas->TextOut(text);
}

// ---------------------------------------------------------------------------
// TKorImageGraph: the chart

void TKorImageGraph::Paint() {
  platform::gfx::FontEngine& fonts = platform::gfx::FontEngine::Instance();
  Canvas->SelectFont(fonts.CreateFont({"Arial", -160, 400}));  // 8 pt
  Canvas->SetTextColor(platform::gfx::kBlack);
  Canvas->SetPen({platform::gfx::PenStyle::Solid, platform::gfx::kBlack, penWidth_});
  TextAlign = 0;
  TextBack = Data.BackColor;
  FillBox(0, 0, Width, Height, Data.BackColor);
  if (Data.ChartKind != 1) return;

  const int cw = TextWidth("x");
  const int ch = TextHeight("\xC5");
  const int lw = MaxTextWidth(Data.ValueLabels);

  const int top = Data.Title.empty() ? RoundPixel(ch * 2.5) : RoundPixel(ch * 3.8);
  const int right = std::max(TextWidth(Data.XCaption) + 2 * cw, 2 * cw);
  const int bottom = 2 * ch;
  const int left = lw + 3 * cw;

  const int pw = Width - left - right;
  const int ph = Height - (top + bottom);
  const int y0 = ph + top;

  // Without x positions or value steps the plot is drawn empty over the
  // whole area instead of dividing by zero.
  const double xSpan = Data.XCount * Data.XStep;
  const double vSpan = Data.ValueSteps * Data.ValueStep;
  const double sx = pw / (xSpan > 0 ? xSpan : 1.0);
  const double sy = ph / (vSpan > 0 ? vSpan : 1.0);
  // The plot's foot is the scale's lowest value, below 0 for a chart in
  // minus; the x axis, its ticks and labels stand there, under every bar.
  const double base = Data.ValueBase;
  const std::function<int(double)> X = [&](double v) { return RoundPixel(sx * v + left); };
  const std::function<int(double)> Y = [&](double v) { return RoundPixel(y0 - sy * (v - base)); };
  const double xEnd = xSpan > 0 ? xSpan : 1.0;
  const double vEnd = base + (vSpan > 0 ? vSpan : 1.0);
  const int foot = Y(base);

  FillBox(X(0), foot, X(xEnd), Y(vEnd), Data.PlotColor);
  for (int w = 0; w < Data.ValueSteps; ++w)
    Line(X(0) - cw, Y(base + w * Data.ValueStep), X(xEnd), Y(base + w * Data.ValueStep));
  // The bars stand on 0: its line is drawn where it is not the plot's foot.
  if (base < 0) Line(X(0), Y(0), X(xEnd), Y(0));
  Line(X(0), foot + cw, X(0), Y(vEnd));
  for (int i = 1; i <= Data.XCount; ++i) Line(X(i * Data.XStep), foot + cw, X(i * Data.XStep), foot);

  TextAlign = 0;
  DrawText(X(0) - cw, Y(vEnd) - 2 * cw, Data.YCaption);

  TextAlign = 1;
  const int lastValueLabel = std::min(static_cast<int>(Data.ValueLabels.size()) - 1, Data.ValueSteps);
  for (int k = 0; k <= lastValueLabel; ++k)
    DrawText(X(0) - 2 * cw, Y(base + k * Data.ValueStep) + ch / 3, Data.ValueLabels[static_cast<size_t>(k)]);

  TextAlign = 0;
  const int position = X(Data.XStep) - X(0);
  int every = position > 0 ? RoundPixel((MaxTextWidth(Data.XLabels) + 2.0 * cw) / position) : 1;
  every = std::max(every, 1);
  DrawText(X(xEnd) + cw, foot + ch / 3, Data.XCaption);

  TextAlign = 2;
  const int lastXLabel = std::min(static_cast<int>(Data.XLabels.size()) - 1, Data.XCount);
  for (int j = 1; j <= lastXLabel; ++j)
    if (j % every == 0) DrawText(X((j - 0.5) * Data.XStep), foot + cw + ch, Data.XLabels[static_cast<size_t>(j)]);

  TextAlign = 0;
  PaintBars(X, Y);

  const int box = RoundPixel(cw * 2.5);
  const int ly = top - RoundPixel(2.0 * ch / 3);
  int x = left + pw;
  const int entries = std::min({static_cast<int>(Data.Legend.size()), Data.Count(), Data.Colors.Count()});
  for (int k = entries - 1; k >= 0; --k) {
    const std::string& text = Data.Legend[static_cast<size_t>(k)];
    x -= TextWidth(text);
    DrawText(x, ly, text);
    Bar(x - box - cw, ly, x - cw, ly - box, static_cast<Color>(Data.Colors.Get(k)));
    x -= box + cw + 6 * cw;
  }

  if (!Data.Title.empty()) {
    const Color band = MakeColor(69, 112, 222);
    TextBack = band;
    Canvas->SelectFont(fonts.CreateFont({"Arial", -200, 700}));  // 10 pt bold
    Canvas->SetTextColor(platform::gfx::kWhite);
    Bar(0, 0, Width, RoundPixel(ch * 1.55), band);
    DrawText(cw, RoundPixel(ch * 1.4), Data.Title);
  }
}

void TKorImageGraph::PaintBars(const std::function<int(double)>& X, const std::function<int(double)>& Y) {
  const double step = Data.XStep;
  const int series = std::min(Data.Count(), Data.Colors.Count());
  if (series == 0) return;
  if (Data.Stacked) {
    // Parts above 0 stack upwards from 0, parts below 0 downwards from 0: a
    // part of the other sign never hides the parts drawn before it.
    for (int i = 0; i <= Data.XCount; ++i) {
      double up = 0, down = 0;
      for (int j = 0; j < series; ++j) {
        const kor::TValues& values = Data.Get(j);
        if (i >= values.Count()) continue;
        const double value = values.Get(i);
        double& sum = value < 0 ? down : up;
        Bar(X(i * step + step / 4), Y(sum), X(i * step + step / 4 + step / 2), Y(sum + value),
            static_cast<Color>(Data.Colors.Get(j)));
        sum += value;
      }
    }
    return;
  }
  const double g = step * 0.7 / series;
  for (int i = 0; i < series; ++i) {
    const kor::TValues& values = Data.Get(i);
    const int last = std::min(values.LastIndex(), Data.XCount);
    for (int e = 0; e <= last; ++e) {
      const double barLeft = e * step + (i + 0.5) * g;
      Bar(X(barLeft), Y(0), X(barLeft + g), Y(values.Get(e)), static_cast<Color>(Data.Colors.Get(i)));
    }
  }
}

void TKorImageGraph::SaveToMetafileStream(kor::Stream& stream) {
  platform::gfx::EmfCanvas emf({0, 0, Width * kTwipsPerPixel, Height * kTwipsPerPixel});
  Canvas = &emf;
  try {
    Paint();
  } catch (...) {
    Canvas = nullptr;
    throw;
  }
  Canvas = nullptr;
  stream.Write(emf.Finish());
}

namespace {

// The one-picture document around a picture's bytes; `words` give the
// picture's kind and sizes.
void WritePictureDocument(kor::Stream& stream, const std::string& words, const std::string& bytes) {
  // The paper is Penvik's, A4: without paper words a reader takes RTF's
  // default, US Letter.
  stream.Write(
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang0\\deflangfe0 {\\fonttbl{\\f0\\fnil\\fcharset0\\fprq0 Arial;}}\r\n"
      "{\\colortbl;\\red0\\green0\\blue0;}\\paperw11906\\paperh16838 \\pard {\\pict\\box\\brdrs\\brdrw10" +
      words + " \r\n");
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2 + bytes.size() / 20 + 4);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
    if ((i + 1) % 40 == 0) hex += "\r\n";
  }
  hex += "}}";
  stream.Write(hex);
}

}  // namespace

void TKorImageGraph::SaveToRtfStream(kor::Stream& stream) {
  kor::MemoryStream picture;
  SaveToMetafileStream(picture);
  const std::string& bytes = picture.Data();
  // Readers that do not look into the metafile header (LibreOffice) need
  // the size as words, or they draw the chart as a dot: the picture's
  // extent in hundredths of a millimetre and its size on the page in twips.
  const platform::gfx::MetafileInfo info = platform::gfx::ReadMetafileInfo(bytes);
  auto hundredthsMm = [](int32_t twips) { return std::to_string(std::lround(twips * 2540.0 / 1440.0)); };
  WritePictureDocument(stream,
                       "\\emfblip \r\n\\picw" + hundredthsMm(info.width) + "\\pich" + hundredthsMm(info.height) +
                           "\\picwgoal" + std::to_string(info.width) + "\\pichgoal" + std::to_string(info.height),
                       bytes);
}

void TKorImageGraph::SaveBitmapToRtfStream(kor::Stream& stream, int pixelsPerInch) {
  const int width = std::max(1, static_cast<int>(std::lround(Width * pixelsPerInch / 96.0)));
  const int height = std::max(1, static_cast<int>(std::lround(Height * pixelsPerInch / 96.0)));
  auto canvas = platform::gfx::CairoCanvas::CreateImage(width, height, pixelsPerInch);
  Canvas = canvas.get();
  // Lines as wide as a pixel of the chart, as the preview draws them: the
  // thinnest line of a finer picture fades when it is shown smaller.
  penWidth_ = kTwipsPerPixel;
  try {
    Paint();
  } catch (...) {
    Canvas = nullptr;
    penWidth_ = 0;
    throw;
  }
  Canvas = nullptr;
  penWidth_ = 0;
  const std::string png = platform::gfx::EncodePng(canvas->ToBitmap());
  WritePictureDocument(stream,
                       "\\pngblip\\picw" + std::to_string(width) + "\\pich" + std::to_string(height) + "\\picwgoal" +
                           std::to_string(Width * kTwipsPerPixel) + "\\pichgoal" + std::to_string(Height * kTwipsPerPixel),
                       png);
}

}  // namespace report
