/*
 * Tests the chart code in two layers: TGraphValuesSet, which turns added series into a value scale
 * (step, step count, labels, lowest base), x labels and series colours once PrepareScales runs,
 * and TKorImageGraph, which paints that data onto whatever canvas its Canvas pointer holds. Most
 * tests paint onto a RecordingCanvas and read back its recorded operations by kind, such as Text,
 * Rectangle or Fill, so bar geometry, label order and plot bounds can be checked in drawing units.
 * The rest save the chart as a metafile, an RTF picture or a PNG and check them through replay,
 * hex decoding, an external converter or a reviewed reference image.
 */
#include "report/output/KorGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/RecordingCanvas.h"
#include "library/text/KorText.h"
#include "testsupport/gfx/ReferenceImage.h"
#include "testsupport/sys/PlainNumber.h"

using namespace report;
using platform::gfx::MakeColor;
using platform::gfx::RecordingCanvas;

namespace {

// Adds the values in the order given, so position i of the series is the i-th value; an empty list
// gives an empty series.
kor::TValues Series(std::initializer_list<double> values) {
  kor::TValues series;
  for (double v : values) series.Add(v);
  return series;
}

// The application's chart: 620 by 400 pixels, two series, captions, legend.
void FillTwoSeries(TKorImageGraph& graph) {
  // PrepareScales comes after both series, the captions and the legend are set, so the scale and
  // the palette are worked out over both series.
  graph.Data.Add(Series({1000, 2100, 3300, 4600, 6000, 7500, 9100, 10800}));
  graph.Data.Add(Series({0, 40, 125, 260, 440, 680, 960, 1300}));
  graph.Data.Title = "Innskudd og renter";
  graph.Data.XCaption = "\xC5r";
  graph.Data.YCaption = "Kroner";
  graph.Data.Legend = {"Innskudd", "Renter"};
  graph.Data.PrepareScales();
}

// Keeps only the low byte of each char32_t, which is enough for the Latin-1 texts these tests
// compare, such as the "\xC5r" caption.
std::vector<std::string> DrawnTexts(const RecordingCanvas& canvas) {
  std::vector<std::string> texts;
  for (const auto& op : canvas.Ops())
    if (op.kind == RecordingCanvas::Kind::Text) {
      std::string text;
      for (char32_t c : op.text) text += static_cast<char>(c);
      texts.push_back(text);
    }
  return texts;
}

// Keeps the rectangles in drawing order; the bar tests index into this order, which runs series by
// series side by side and position by position when stacked.
std::vector<RecordingCanvas::Op> Bars(const RecordingCanvas& canvas) {
  std::vector<RecordingCanvas::Op> bars;
  for (const auto& op : canvas.Ops())
    if (op.kind == RecordingCanvas::Kind::Rectangle) bars.push_back(op);
  return bars;
}

// Canvas is set only for the paint and reset after it, so the graph holds no pointer to a canvas
// that goes out of scope when the caller returns.
void PaintOn(TKorImageGraph& graph, platform::gfx::Canvas& canvas) {
  graph.Canvas = &canvas;
  graph.Paint();
  graph.Canvas = nullptr;
}

// The bars of a 620 by 400 chart of the given series.
std::vector<RecordingCanvas::Op> BarsOf(bool stacked, std::initializer_list<kor::TValues> series) {
  // Every bar test uses the application's 620 by 400 size, so tolerances in drawing units are
  // comparable between them.
  TKorImageGraph graph(620, 400);
  graph.Data.Stacked = stacked;
  for (const kor::TValues& s : series) graph.Data.Add(s);
  graph.Data.PrepareScales();
  RecordingCanvas canvas;
  PaintOn(graph, canvas);
  return Bars(canvas);
}

// mkdtemp replaces the XXXXXX in the array in place; if it fails, /tmp itself is used.
std::string TempDir() {
  char dir[] = "/tmp/penvik-chart-XXXXXX";
  if (!mkdtemp(dir)) return "/tmp";
  return dir;
}

}  // namespace

// Each case adds a series {max/2, max}. Worked example: max 8.5 gets step 2 and 5 steps, 6 labels
// 0..10, the top label the first step at or above the maximum. An all-zero series still gets one
// step of 1.
TEST(GraphValuesSet, ValueStepsAreRound) {
  struct Case {
    double max;
    double step;
    int steps;
    const char* lastLabel;
  };
  const Case cases[] = {
      {8.5, 2, 5, "10"},        {35000, 5000, 8, "40.000"}, {1200, 200, 7, "1.400"}, {5, 1, 6, "6"},
      {2, 0.5, 5, "2"},         {1, 0.2, 6, "1"},           {0, 1, 1, "1"},
      {1e300, 2e299, 6, "9.000.000.000.000.000.000"},
  };
  for (const Case& c : cases) {
    TGraphValuesSet data;
    data.Add(Series({c.max / 2, c.max}));
    data.PrepareScales();
    EXPECT_DOUBLE_EQ(data.ValueStep, c.step) << c.max;
    EXPECT_EQ(data.ValueSteps, c.steps) << c.max;
    ASSERT_EQ(data.ValueLabels.size(), static_cast<size_t>(c.steps + 1)) << c.max;
    EXPECT_EQ(data.ValueLabels.front(), "0");
    EXPECT_EQ(data.ValueLabels.back(), c.lastLabel) << c.max;
  }
  TGraphValuesSet eight;
  eight.Add(Series({8.5}));
  eight.PrepareScales();
  EXPECT_EQ(eight.ValueLabels, (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
  // A step of zero or below is rejected with EKorError rather than leaving labels that could never
  // reach the maximum.
  EXPECT_THROW(eight.SetValueStep(0), kor::EKorError);
  EXPECT_THROW(eight.SetValueStep(-1), kor::EKorError);
}

// A chart of an account or a portfolio in minus: the scale reaches in round
// steps from below the lowest value a bar reaches to above the highest, and
// its labels run from the lowest step up. Stacked parts of mixed signs reach
// past their column's sum.
TEST(GraphValuesSet, TheScaleHoldsTheLowestAndTheHighestValueABarReaches) {
  struct Case {
    const char* name;
    bool stacked;
    std::vector<std::vector<double>> series;
    double step;
    int steps;
    const char* first;
    const char* last;
  };
  // Worked example for "values in minus": the lowest bar reaches -40, so the scale runs 9 steps of
  // 5 from -45 to 0. For "a part below 0 under a part above", the column sum is 7000 but the parts
  // reach 10000 and -3000, so 8 steps of 2000 run from -4000 to 12000.
  const Case cases[] = {
      {"values in minus", false, {{-20, -40}}, 5, 9, "-45", "0"},
      {"an account in minus", true, {{-6000, -12000, -18000}, {-10, -60, -150}}, 5000, 4, "-20.000", "0"},
      {"a portfolio going into minus", true, {{10000, 5000, -10000, -24777}, {500, 300, -200, 0}}, 5000, 8,
       "-25.000", "15.000"},
      {"a part below 0 under a part above", true, {{10000}, {-3000}}, 2000, 8, "-4.000", "12.000"},
      {"in plus", true, {{1000, 2000}, {10, 40}}, 500, 5, "0", "2.500"},
  };
  for (const Case& c : cases) {
    TGraphValuesSet data;
    data.Stacked = c.stacked;
    for (const auto& values : c.series) {
      kor::TValues series;
      for (double v : values) series.Add(v);
      data.Add(series);
    }
    data.PrepareScales();
    EXPECT_DOUBLE_EQ(data.ValueStep, c.step) << c.name;
    EXPECT_EQ(data.ValueSteps, c.steps) << c.name;
    ASSERT_EQ(data.ValueLabels.size(), static_cast<size_t>(data.ValueSteps + 1)) << c.name;
    EXPECT_EQ(data.ValueLabels.front(), c.first) << c.name;
    EXPECT_EQ(data.ValueLabels.back(), c.last) << c.name;
    // ValueBase is the bottom of the scale and must lie at or below every value a bar reaches.
    EXPECT_LE(data.ValueBase, data.MinValue()) << c.name;
  }
}

// Worked example: side by side the maximum is the largest single value, 10; stacked it is the
// largest column sum, max(3+4, 10+1, 2+9) = 11; FixedMax replaces either.
TEST(GraphValuesSet, MaximumIsFixedStackedOrSingle) {
  TGraphValuesSet data;
  EXPECT_EQ(data.MaxValue(), 0) << "no series";
  data.Add(Series({3, 10, 2}));
  data.Add(Series({4, 1, 9}));
  EXPECT_EQ(data.MaxValue(), 10);
  data.Stacked = true;
  EXPECT_EQ(data.MaxValue(), 11);
  data.FixedMax = 50;
  EXPECT_EQ(data.MaxValue(), 50);
}

// XCount follows the longest series (5), and the default labels count positions from 0 to XCount,
// one more label than positions.
TEST(GraphValuesSet, XLabelsCountThePositions) {
  TGraphValuesSet data;
  data.Add(Series({1, 2, 3}));
  data.Add(Series({1, 2, 3, 4, 5}));
  data.PrepareScales();
  EXPECT_EQ(data.XCount, 5);
  EXPECT_EQ(data.XStep, 1);
  EXPECT_EQ(data.XLabels, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  // With a step of 2500, the last label is 5 * 2500 = 12.500, using a dot as the thousands
  // separator like the value labels.
  data.SetXStep(2500);
  EXPECT_EQ(data.XLabels.back(), "12.500");
  // Labels given explicitly replace the computed ones as they are, even when there are fewer of
  // them than positions.
  data.SetXLabels({"", "jan", "feb"});
  EXPECT_EQ(data.XLabels, (std::vector<std::string>{"", "jan", "feb"}));
}

TEST(GraphValuesSet, SeriesColoursComeFromThePalette) {
  const Color red = MakeColor(255, 0, 0), pink = MakeColor(237, 88, 111);
  struct Case {
    int series;
    bool paletteA;
    std::vector<Color> colors;
  };
  // Palette A starts with red and palette B with pink. In the five-series case of palette A, the
  // fifth series gets red again, the first colour.
  const Case cases[] = {
      {1, true, {red}},
      {1, false, {pink}},
      {5, true, {red, MakeColor(255, 255, 0), MakeColor(0, 128, 0), pink, red}},
      {3, false, {pink, MakeColor(169, 216, 214), MakeColor(0, 128, 0)}},
      {4, false, {pink, MakeColor(169, 216, 214), MakeColor(0, 128, 0), MakeColor(128, 0, 0)}},
  };
  for (const Case& c : cases) {
    TGraphValuesSet data;
    data.PaletteA = c.paletteA;
    for (int i = 0; i < c.series; ++i) data.Add(Series({1}));
    data.PrepareScales();
    ASSERT_EQ(data.Colors.Count(), c.series);
    // The stored colour is cast to Color before comparing, because the list's Get returns a
    // different type.
    for (int i = 0; i < c.series; ++i)
      EXPECT_EQ(static_cast<Color>(data.Colors.Get(i)), c.colors[static_cast<size_t>(i)])
          << c.series << " series, palette " << (c.paletteA ? "A" : "B") << ", series " << i + 1;
  }
}

TEST(KorImageGraph, SideBySideBarsStandOnTheAxisInSeriesColours) {
  // Five bars in all: three for the first series, then two for the second, which has no value at
  // position 2.
  std::vector<RecordingCanvas::Op> bars = BarsOf(false, {Series({10, 20, 30}), Series({5, 15})});
  ASSERT_EQ(bars.size(), 5u);
  // Side by side, every bar stands on the same axis line, so the first bar's bottom serves as the
  // reference for the rest.
  const int32_t axis = bars[0].rect.bottom;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(bars[i].rect.bottom, axis) << i;
    EXPECT_EQ(bars[i].brush.color, i < 3 ? MakeColor(255, 0, 0) : MakeColor(255, 255, 0)) << i;
  }
  // Heights follow the values; the second series stands right of the first.
  EXPECT_NEAR(bars[1].rect.Height(), 2 * bars[0].rect.Height(), 30);
  EXPECT_NEAR(bars[3].rect.Height(), bars[0].rect.Height() / 2, 30);
  // At one position the second series' bar touches the first one's right edge and ends before the
  // next position's first bar.
  EXPECT_EQ(bars[3].rect.left, bars[0].rect.right);
  EXPECT_LT(bars[3].rect.right, bars[1].rect.left);
}

TEST(KorImageGraph, StackedBarsStartWhereTheSeriesBelowEnds) {
  // Stacked bars come position by position: bars 0 and 1 are position 0, bars 2 and 3 position 1.
  std::vector<RecordingCanvas::Op> bars = BarsOf(true, {Series({10, 20}), Series({5, 15})});
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[1].rect.bottom, bars[0].rect.top);  // position 0: second on the first
  EXPECT_EQ(bars[1].rect.left, bars[0].rect.left);
  EXPECT_EQ(bars[3].rect.bottom, bars[2].rect.top);
  EXPECT_EQ(bars[0].rect.bottom, bars[2].rect.bottom);
}

// A part below nought hangs from nought, under the parts above it: a loss
// stacked on what was paid in reached up into that bar and hid its top.
TEST(KorImageGraph, StackedPartsBelowNoughtHangFromNought) {
  // Position 0 holds 100 and -30, position 1 holds -40 and -20.
  std::vector<RecordingCanvas::Op> bars = BarsOf(true, {Series({100, -40}), Series({-30, -20})});
  ASSERT_EQ(bars.size(), 4u);
  // Position 0: 100 up from nought, -30 down from nought.
  EXPECT_LT(bars[0].rect.top, bars[0].rect.bottom);
  EXPECT_EQ(bars[1].rect.top, bars[0].rect.bottom);
  // The heights are compared scaled by ten to stay in integers: 30/100 of the first bar's height,
  // with the 30-unit tolerance also scaled by ten.
  EXPECT_NEAR(bars[1].rect.Height() * 10, bars[0].rect.Height() * 3, 10 * 30);
  // Position 1: both below nought, the second under the first.
  EXPECT_EQ(bars[2].rect.top, bars[0].rect.bottom);
  EXPECT_EQ(bars[3].rect.top, bars[2].rect.bottom);
  // The scale reaches the lowest end: -60 at position 1.
  TGraphValuesSet data;
  data.Stacked = true;
  data.Add(Series({100, -40}));
  data.Add(Series({-30, -20}));
  data.PrepareScales();
  // The lowest end is -40 + -20 = -60, so the scale base must reach at least that far.
  EXPECT_LE(data.ValueBase, -60);
}

TEST(KorImageGraph, CrowdedXLabelsAreThinnedOut) {
  TKorImageGraph graph(620, 400);
  kor::TValues months;
  for (int i = 0; i < 12; ++i) months.Add(100 + i);
  graph.Data.Add(months);
  graph.Data.PrepareScales();
  // Label 0 is a placeholder ("-") before the first position, so label k belongs to x position
  // k-1.
  std::vector<std::string> labels{"-"};
  for (int i = 1; i <= 12; ++i) labels.push_back("Termin nr. " + std::to_string(100 + i));
  graph.Data.SetXLabels(labels);
  RecordingCanvas canvas;
  PaintOn(graph, canvas);
  std::vector<std::string> drawn;
  for (const std::string& text : DrawnTexts(canvas))
    if (text.rfind("Termin", 0) == 0) drawn.push_back(text);
  // Twelve long labels do not fit, so only every other one is drawn: labels 2, 4, ..., 12,
  // numbered 102 to 112.
  EXPECT_EQ(drawn, (std::vector<std::string>{"Termin nr. 102", "Termin nr. 104", "Termin nr. 106", "Termin nr. 108", "Termin nr. 110",
                                             "Termin nr. 112"}));
  // Label 2 stands under x position 1: centred in the second of the bars' slots.
  std::vector<RecordingCanvas::Op> bars = Bars(canvas);
  ASSERT_EQ(bars.size(), 12u);
  for (const auto& op : canvas.Ops()) {
    if (op.kind != RecordingCanvas::Kind::Text || op.text != U"Termin nr. 102") continue;
    int32_t width = 0;
    for (int32_t a : op.advances) width += a;
    // The label's centre is its start point plus half the sum of its glyph advances, allowed 300
    // units either side of bar 1's slot.
    const int32_t centre = op.points.at(0).x + width / 2;
    EXPECT_GT(centre, bars[1].rect.left - 300);
    EXPECT_LT(centre, bars[1].rect.right + 300);
  }
}

// Charts of accounts and portfolios in minus, read from the drawing as in a
// chart in plus: every bar inside the plot, value labels from the lowest
// value a bar reaches to the highest, and every year labelled under the plot,
// where no bar covers it.
TEST(KorImageGraph, ChartsInMinusKeepEveryBarInsideThePlotAndLabelEveryYear) {
  struct Case {
    const char* name;
    std::vector<double> paidIn, gain;
  };
  // Ten years of -500 a month from 0 and from 5.000 (debit interest growing),
  // a portfolio whose withdrawals take it into minus, and an account in plus.
  const Case cases[] = {
      {"from 0", {-6000, -12000, -18000, -24000, -30000, -36000, -42000, -48000, -54000, -60000},
       {-120, -480, -1080, -1900, -2950, -4250, -5800, -7600, -9650, -11950}},
      {"from 5.000", {-1000, -7000, -13000, -19000, -25000, -31000, -37000, -43000, -49000, -55000},
       {40, -60, -380, -920, -1690, -2700, -3950, -5450, -7200, -9200}},
      {"a portfolio", {25000, 12000, 2000, -8000, -18000, -24777, -24777, -24777, -24777, -24777},
       {900, 1500, 1700, 1500, 900, 0, 0, 0, 0, 0}},
      {"in plus", {43000, 61000, 79000, 97000, 115000, 133000, 151000, 169000, 187000, 205000},
       {700, 2100, 4100, 6900, 10400, 14700, 19800, 25800, 32700, 40500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKorImageGraph graph(620, 400);
    graph.Data.Stacked = true;
    kor::TValues paidIn, gain;
    // low and high start at 0, so the expected reach always includes nought. Each column
    // contributes both the paid-in end and paid-in plus gain.
    double low = 0, high = 0;
    for (size_t i = 0; i < c.paidIn.size(); ++i) {
      paidIn.Add(c.paidIn[i]);
      gain.Add(c.gain[i]);
      for (double end : {c.paidIn[i], c.paidIn[i] + c.gain[i]}) {
        low = std::min(low, end);
        high = std::max(high, end);
      }
    }
    graph.Data.Add(paidIn);
    graph.Data.Add(gain);
    graph.Data.XCaption = "\xC5r";
    graph.Data.PrepareScales();
    std::vector<std::string> years{""};
    for (int year = 2027; year <= 2036; ++year) years.push_back(std::to_string(year));
    graph.Data.SetXLabels(years);
    graph.Data.Legend = {"Startsaldo + innskudd", "Renter"};
    RecordingCanvas canvas;
    PaintOn(graph, canvas);

    const auto& ops = canvas.Ops();
    // The plot area is taken to be the first white fill; everything else in the test is measured
    // against its rectangle.
    const auto plotOp = std::find_if(ops.begin(), ops.end(), [](const RecordingCanvas::Op& op) {
      return op.kind == RecordingCanvas::Kind::Fill && op.color == platform::gfx::kWhite;
    });
    ASSERT_NE(plotOp, ops.end());
    const platform::gfx::Rect plot = plotOp->rect;
    // The bars: the boxes drawn before the legend, which starts with its last text.
    const auto legend = std::find_if(ops.begin(), ops.end(), [](const RecordingCanvas::Op& op) {
      return op.kind == RecordingCanvas::Kind::Text && op.text == U"Renter";
    });
    int bars = 0;
    for (auto op = ops.begin(); op != legend; ++op) {
      if (op->kind != RecordingCanvas::Kind::Rectangle) continue;
      ++bars;
      EXPECT_GE(op->rect.top, plot.top) << RecordingCanvas::DumpOp(*op);
      EXPECT_LE(op->rect.bottom, plot.bottom) << RecordingCanvas::DumpOp(*op);
      EXPECT_GE(op->rect.left, plot.left) << RecordingCanvas::DumpOp(*op);
      EXPECT_LE(op->rect.right, plot.right) << RecordingCanvas::DumpOp(*op);
    }
    // Ten years of two stacked series give 20 bars.
    EXPECT_EQ(bars, 20);
    // The texts left of the plot are the value labels; those under it the years.
    std::vector<double> values;
    std::vector<std::string> labelled;
    for (const auto& op : ops) {
      if (op.kind != RecordingCanvas::Kind::Text || op.points.empty() || op.text.empty()) continue;
      std::string text;
      for (char32_t ch : op.text) text += static_cast<char>(ch);
      // Texts left of the plot are value labels; their thousands dots are removed before parsing,
      // so "-20.000" reads as -20000.
      if (op.points[0].x < plot.left) {
        values.push_back(penvik::testing::PlainNumber(kor::ReplaceText(".", "", text)));
      } else if (op.points[0].y > plot.bottom && text.rfind("20", 0) == 0) {
        labelled.push_back(text);
      }
    }
    ASSERT_FALSE(values.empty());
    EXPECT_LE(*std::min_element(values.begin(), values.end()), low);
    EXPECT_GE(*std::max_element(values.begin(), values.end()), high);
    // Every year from 2027 to 2036 appears once below the plot, in order, with none dropped by
    // thinning or hidden under a bar.
    EXPECT_EQ(labelled, std::vector<std::string>(years.begin() + 1, years.end()));
  }
}

TEST(KorImageGraph, LegendRunsLeftFromThePlotsRightEdge) {
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  RecordingCanvas canvas;
  PaintOn(graph, canvas);
  std::vector<std::string> texts = DrawnTexts(canvas);
  // at returns texts.size() for a text that was never drawn, which the asserts below use as
  // "missing".
  auto at = [&](const std::string& text) { return std::find(texts.begin(), texts.end(), text) - texts.begin(); };
  ASSERT_LT(at("Renter"), static_cast<long>(texts.size()));
  ASSERT_LT(at("Innskudd"), static_cast<long>(texts.size()));
  EXPECT_LT(at("Renter"), at("Innskudd")) << "drawn from the last entry to the first";
  // The title is the last text drawn, after the plot, the captions and the legend.
  EXPECT_EQ(texts.back(), "Innskudd og renter") << "the title band comes last";
  EXPECT_NE(at("\xC5r"), static_cast<long>(texts.size()));
  EXPECT_NE(at("Kroner"), static_cast<long>(texts.size()));
  EXPECT_NE(at("12.000"), static_cast<long>(texts.size()));
}

TEST(KorImageGraph, ChartKindZeroDrawsTheBackgroundOnly) {
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  // With ChartKind 0 only the background is painted, which the metafile replay shows as its only
  // operation.
  graph.Data.ChartKind = 0;
  kor::MemoryStream emf;
  graph.SaveToMetafileStream(emf);
  RecordingCanvas replay(1440);
  platform::gfx::PlayMetafileNative(replay, emf.Data());
  ASSERT_EQ(replay.Ops().size(), 1u) << replay.Dump();
  EXPECT_EQ(replay.Ops()[0].kind, RecordingCanvas::Kind::Fill);
  // 9300 by 6000 is 15 units per pixel of the 620 by 400 chart, the same size the metafile header
  // reports in the replay test.
  EXPECT_EQ(replay.Ops()[0].rect, (platform::gfx::Rect{0, 0, 9300, 6000}));
  EXPECT_EQ(replay.Ops()[0].color, MakeColor(245, 245, 245));
}

TEST(KorImageGraph, EmptyAndZeroChartsDrawWithoutDividingByZero) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> series;
    bool prepare;
  };
  // Each case would divide by a zero span or step, or by an unprepared scale, if painting did not
  // guard against it; "huge" also checks values near the double range.
  const Case cases[] = {
      {"no series", {}, true},
      {"all zero", {{0, 0, 0}}, true},
      {"negative", {{-5, -10}}, true},
      {"not prepared", {{1, 2}}, false},
      {"huge", {{1e300, 1e305}}, true},
  };
  for (const Case& c : cases) {
    TKorImageGraph graph(620, 400);
    for (const auto& values : c.series) {
      kor::TValues s;
      for (double v : values) s.Add(v);
      graph.Data.Add(s);
    }
    // A legend entry is given even to the chart with no series, so the legend code runs with more
    // entries than series.
    graph.Data.Legend = {"a"};
    if (c.prepare) graph.Data.PrepareScales();
    RecordingCanvas canvas;
    PaintOn(graph, canvas);
    // The empty plot still has its area and its value axis.
    bool plot = false;
    for (const auto& op : canvas.Ops())
      if (op.kind == RecordingCanvas::Kind::Fill && op.color == platform::gfx::kWhite && op.rect.Width() > 3000)
        plot = true;
    EXPECT_TRUE(plot) << c.name;
  }
  // A 3 by 2 pixel chart leaves almost no room for a plot; painting it must still not throw.
  TKorImageGraph tiny(3, 2);
  FillTwoSeries(tiny);
  RecordingCanvas canvas;
  EXPECT_NO_THROW(PaintOn(tiny, canvas));
}

TEST(KorImageGraph, ThePlayerReplaysTheMetafileToTheSameDrawing) {
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  RecordingCanvas direct(1440);
  PaintOn(graph, direct);
  kor::MemoryStream emf;
  graph.SaveToMetafileStream(emf);
  platform::gfx::MetafileInfo info = platform::gfx::ReadMetafileInfo(emf.Data());
  EXPECT_TRUE(info.enhanced);
  EXPECT_EQ(info.width, 9300);
  EXPECT_EQ(info.height, 6000);
  RecordingCanvas replay(1440);
  platform::gfx::PlayMetafileNative(replay, emf.Data());
  // Replaying the saved metafile must record exactly the same operations, in the same order, as
  // painting directly.
  EXPECT_EQ(replay.Dump(), direct.Dump());
}

TEST(KorImageGraph, RtfDocumentHoldsThePictureInLinesOfEightyDigits) {
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  kor::MemoryStream rtf, emf;
  // Writing "kept" first shows that the RTF is appended at the stream's position and does not
  // overwrite what is already there.
  rtf.Write("kept", 4);  // written at the stream's position
  graph.SaveToRtfStream(rtf);
  graph.SaveToMetafileStream(emf);
  const std::string header =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang0\\deflangfe0 {\\fonttbl{\\f0\\fnil\\fcharset0\\fprq0 Arial;}}\r\n"
      "{\\colortbl;\\red0\\green0\\blue0;}\\paperw11906\\paperh16838 \\pard {\\pict\\box\\brdrs\\brdrw10\\emfblip \r\n";
  ASSERT_EQ(header.size(), 192u);
  const std::string& text = rtf.Data();
  ASSERT_EQ(text.substr(0, 4), "kept");
  ASSERT_EQ(text.substr(4, 192), header);
  ASSERT_EQ(text.substr(text.size() - 2), "}}");
  // The size follows the fixed header on a line of its own.
  const std::string size = "\\picw16404\\pich10583\\picwgoal9300\\pichgoal6000 \r\n";
  // The size line comes after the 192-byte fixed header and before the hex digits.
  ASSERT_EQ(text.substr(4 + 192, size.size()), size);
  std::string hex = text.substr(4 + 192 + size.size(), text.size() - 4 - 192 - size.size() - 2);
  std::string bytes;
  size_t start = 0, lines = 0;
  while (start < hex.size()) {
    size_t end = hex.find("\r\n", start);
    std::string line = hex.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ++lines;
    // Every line but the last holds exactly 80 hex digits, that is 40 bytes; the last may be
    // shorter.
    if (end != std::string::npos && end + 2 < hex.size()) {
      EXPECT_EQ(line.size(), 80u) << "line " << lines;
    }
    EXPECT_LE(line.size(), 80u);
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
      // Digits must be uppercase hexadecimal; each pair is decoded back into one byte of the
      // picture.
      EXPECT_TRUE(isxdigit(line[i]) && !islower(line[i]));
      bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_EQ(bytes, emf.Data());
  // At 40 bytes a line, an n-byte metafile needs (n + 39) / 40 lines, rounding up.
  EXPECT_EQ(lines, (emf.Data().size() + 39) / 40);
}

// The chart as a picture for readers that make a metafile a picture of 96
// pixels an inch: a PNG of the resolution asked for, as large on the page as
// the metafile, whose lines are as wide as a pixel of the chart.
TEST(KorImageGraph, TheChartAsAPictureOfAPrintersResolution) {
  // Worked example at 300 dpi: 600 pixels at 96 an inch becomes 600 * 300 / 96 = 1875 pixels wide
  // and 240 becomes 750 high, while the goal size stays 600 * 15 = 9000 by 3600, the metafile's
  // size.
  TKorImageGraph graph(600, 240);
  FillTwoSeries(graph);
  kor::MemoryStream rtf;
  graph.SaveBitmapToRtfStream(rtf, 300);
  const std::string& text = rtf.Data();
  const std::string words = "\\pngblip\\picw1875\\pich750\\picwgoal9000\\pichgoal3600 \r\n";
  const std::size_t at = text.find(words);
  ASSERT_NE(at, std::string::npos) << text.substr(0, 300);
  std::string bytes;
  // Line breaks between hex pairs are skipped, and decoding stops at the closing brace of the
  // picture group.
  for (std::size_t i = at + words.size(); i + 1 < text.size() && text[i] != '}';) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    i += 2;
  }
  const platform::gfx::Bitmap picture = platform::gfx::DecodePicture(bytes);
  EXPECT_EQ(picture.width, 1875);
  EXPECT_EQ(picture.height, 750);
  // The chart's own background at its lower corner (a title band runs along its top).
  EXPECT_EQ(picture.At(0, picture.height - 1) & 0xFFFFFFu, 0xF5F5F5u);
  kor::MemoryStream emf;
  graph.SaveToMetafileStream(emf);
  EXPECT_EQ(platform::gfx::ReadMetafileInfo(emf.Data()).width, 9000);
}

TEST(KorImageGraph, AnIndependentReaderDrawsTheChart) {
  // The test is skipped on machines without the converter instead of failing.
  if (system("command -v emf2svg-conv >/dev/null 2>&1") != 0) GTEST_SKIP() << "emf2svg-conv not installed";
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  kor::MemoryStream emf;
  graph.SaveToMetafileStream(emf);
  std::string dir = TempDir();
  std::string in = dir + "/chart.emf", out = dir + "/chart.svg";
  kor::WriteFileBytes(in, emf.Data());
  ASSERT_EQ(system(("emf2svg-conv -i " + in + " -o " + out + " >/dev/null 2>&1").c_str()), 0);
  std::string svg = kor::ReadFileBytes(out);
  // The files and the directory are removed before the text checks, so failed expectations leave
  // nothing behind.
  std::remove(in.c_str());
  std::remove(out.c_str());
  rmdir(dir.c_str());
  EXPECT_NE(svg.find("Innskudd"), std::string::npos);
  EXPECT_NE(svg.find("Renter"), std::string::npos);
  EXPECT_NE(svg.find("Kroner"), std::string::npos);
}

// The two-series chart against its reviewed rendering. PENVIK_UPDATE_REFERENCES=1
// writes a new reference to review instead.
TEST(KorImageGraph, TwoSeriesChartMatchesItsReviewedPicture) {
  TKorImageGraph graph(620, 400);
  FillTwoSeries(graph);
  // The metafile is replayed onto a Cairo image at 96 dpi, and Finish is called before ToBitmap so
  // the drawing is complete when the pixels are read.
  auto canvas = platform::gfx::CairoCanvas::CreateImage(620, 400, 96);
  kor::MemoryStream emf;
  graph.SaveToMetafileStream(emf);
  platform::gfx::PlayMetafileNative(*canvas, emf.Data());
  canvas->Finish();
  platform::gfx::Bitmap image = canvas->ToBitmap();
  PENVIK_EXPECT_MATCHES_REFERENCE(image, std::string(PENVIK_TEST_DATA) + "/chart-two-series-96dpi.png");
}
