/*
 * Drives the drawing surface over a canvas that records each operation, and checks how character
 * formatting becomes recorded text. That formatting covers hidden text, capitals, scripts, spacing
 * and colour against the background. The tests also check how font handles are shared and faces
 * substituted, how fills, clips, lines and pictures reach the canvas, how the twips mapping is set
 * and restored, and how containers format and draw their items. Each test gets a fresh 96-dpi
 * recording canvas and a surface whose font SetUp makes Arial at 240. Only() expects exactly one
 * recorded operation and returns it.
 */
#include "rtf/draw/XGraphics.h"

#include <gtest/gtest.h>

#include "platform/gfx/Metafile.h"
#include "rtf/draw/PageItems.h"
#include "platform/gfx/RecordingCanvas.h"

using namespace rtf;
using platform::gfx::RecordingCanvas;

namespace {

// A surface whose device fonts and substitutes a test chooses.
class TestSurface : public TVCLSurface {
 public:
  explicit TestSurface(platform::gfx::Canvas& canvas) : TVCLSurface(canvas) {}
  // Tests edit these lists to decide which faces the device has and which substitutes exist; a
  // substitute list left unset means there is none.
  std::vector<std::string> deviceFonts{"Liberation Sans", "Liberation Serif", "Liberation Mono"};
  std::optional<std::vector<std::string>> substitutes;
  std::vector<std::string> GetDeviceFonts() override { return deviceFonts; }
  std::optional<std::vector<std::string>> GetFontSubstitutes() override { return substitutes; }
};

struct Fixture : ::testing::Test {
  // At 96 pixels per inch and 1440 twips per inch, one pixel is 15 twips, which is what the
  // thin-fill test expects.
  RecordingCanvas canvas{96};
  TVCLSurface surface{canvas};
  // This is a reference to the surface's own font, so changes made through it affect what the
  // surface draws and measures.
  Tcharstatus& font = surface.GetFont();
  void SetUp() override {
    font.SetFaceName("Arial");
    font.SetSize(240);
  }
  const RecordingCanvas::Op& Only() {
    // A wrong count fails the test but does not stop it; at(0) then throws if nothing was
    // recorded.
    EXPECT_EQ(canvas.Ops().size(), 1u);
    return canvas.Ops().at(0);
  }
};

}  // namespace

using Surface = Fixture;

TEST_F(Surface, HiddenTextIsNeitherDrawnNorMeasured) {
  font.SetStyle(fsHidden | fsBold);
  // Hidden text has no width, records no operation and leaves the current position where it was.
  EXPECT_EQ(surface.TextWidth("Skjult tekst"), 0);
  surface.MoveTo(100, 100);
  surface.TextOut("Skjult tekst");
  EXPECT_TRUE(canvas.Ops().empty());
  TPoint at;
  surface.GetCurrentPos(at);
  EXPECT_EQ(at, (TPoint{100, 100}));
}

TEST_F(Surface, SmallCapitalsDrawLowerCaseLettersAtFourFifths) {
  font.SetStyle(fsSmallCaps);
  int32_t width = surface.TextWidth("Ab1");
  surface.MoveTo(0, 500);
  surface.TextOut("Ab1");
  // Only the lower-case letter is drawn smaller, as its capital at 192 = 240 * 4 / 5. Each run of
  // equal size is drawn on its own.
  ASSERT_EQ(canvas.Ops().size(), 3u);
  EXPECT_EQ(canvas.Ops()[0].text, U"A");
  EXPECT_EQ(canvas.Ops()[0].emHeight, 240);
  EXPECT_EQ(canvas.Ops()[1].text, U"B");
  EXPECT_EQ(canvas.Ops()[1].emHeight, 192);
  EXPECT_EQ(canvas.Ops()[2].text, U"1");
  EXPECT_EQ(canvas.Ops()[2].emHeight, 240);
  // The font's size is put back after drawing, and the position advances by exactly the width
  // measured before.
  EXPECT_EQ(font.GetSize(), 240);
  TPoint at;
  surface.GetCurrentPos(at);
  EXPECT_EQ(at.x, width);
  // Capitals alone: every letter in upper case at the full size; Norwegian letters too.
  canvas.ClearOps();
  font.SetStyle(fsCapitals);
  surface.TextOut("\xE6\xF8\xE5");
  for (const auto& op : canvas.Ops()) EXPECT_EQ(op.emHeight, 240);
  EXPECT_EQ(canvas.Ops()[2].text, U"\u00C5");
}

TEST_F(Surface, BlackTextTurnsWhiteOnADarkBackground) {
  surface.SetBackColor(0x00303030);  // brightness 144
  surface.TextOut("x");
  // Black text on a background of brightness 144 is drawn white, but the font's own colour stays
  // 0.
  EXPECT_EQ(Only().color, 0xFFFFFFu);
  EXPECT_EQ(font.Color, 0u);
  canvas.ClearOps();
  surface.SetBackColor(0xFFFFFF);
  surface.TextOut("x");
  EXPECT_EQ(Only().color, 0u);
  canvas.ClearOps();
  font.SetColor(0x0000FF);  // a colour of its own stays
  surface.SetBackColor(0);
  surface.TextOut("x");
  EXPECT_EQ(Only().color, 0x0000FFu);
}

TEST_F(Surface, ThinFillsGrowToOnePixel) {
  EXPECT_EQ(surface.TwipsPerPixel, 15);
  surface.SetBackColor(0x00AA00);
  struct Case { TRect in, out; };
  const Case cases[] = {
      {{100, 100, 1000, 101}, {100, 100, 1000, 115}},  // 1 twip high
      {{100, 100, 105, 900}, {100, 100, 115, 900}},    // 5 twips wide
      {{100, 100, 1000, 400}, {100, 100, 1000, 400}},  // large: unchanged
  };
  for (const Case& c : cases) {
    canvas.ClearOps();
    surface.FillRect(c.in);
    EXPECT_EQ(Only().rect, c.out);
    EXPECT_EQ(Only().color, 0x00AA00u);
  }
  canvas.ClearOps();
  surface.FillRect({100, 100, 100, 900});  // width 0: not widened, nothing to fill
  EXPECT_TRUE(canvas.Ops().empty());
}

TEST_F(Surface, EqualFontsShareOneHandleAndColourKeepsIt) {
  Tcharstatus a, b;
  a.SetFaceName("Courier New");
  a.SetSize(200);
  a.SetStyle(fsItalic);
  b.Assign(a);
  // Fonts with equal formatting share a handle. Changing the colour, or setting a value it already
  // has, keeps the handle. Changing the size or the weight drops it to null, so the next GetHandle
  // creates a new one.
  HFONT ha = a.GetHandle(surface);
  EXPECT_EQ(b.GetHandle(surface), ha);
  a.SetColor(0x123456);
  EXPECT_EQ(a.Handle, ha);
  a.SetSize(200);  // the same value changes nothing
  EXPECT_EQ(a.Handle, ha);
  a.SetSize(220);
  EXPECT_EQ(a.Handle, nullptr);
  EXPECT_NE(a.GetHandle(surface), ha);
  // Small capitals are drawn by the surface and leave the logical font as it was, so the handle
  // stays.
  a.SetStyle(fsItalic | fsSmallCaps);  // no logical-font change
  EXPECT_NE(a.Handle, nullptr);
  a.SetStyle(fsBold);
  EXPECT_EQ(a.Handle, nullptr);
}

TEST_F(Surface, SubstitutesApplyOnlyToFacesTheDeviceLacks) {
  TestSurface s(canvas);
  // Each entry reads as "face=replacement". The lowercase "chain two" still matches "Chain Two",
  // so the lookup ignores case.
  s.substitutes = std::vector<std::string>{"Face Offered=Liberation Serif", "Chain One=Chain Two",
                                           "chain two=Liberation Mono", "Loop A=Loop B", "Loop B=Loop A",
                                           "Empty="};
  s.deviceFonts.push_back("Face Offered");
  struct Case { const char* face; const char* created; };
  const Case cases[] = {
      {"Face Offered", "Face Offered"},    // the device has it
      {"Chain One", "Liberation Mono"},    // a substitute of a substitute is followed
      {"Loop A", "Loop A"},                // a cycle stops where it began
      {"Empty", "Empty"},                  // an empty substitute is none
      {"Unlisted", "Unlisted"},
  };
  for (const Case& c : cases) {
    TFontExt f;
    f.SetFaceName(c.face);
    f.SetSize(240);
    HFONT h = f.CreateHandle(s);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->Request().face, c.created) << c.face;
    // The substitute is used only for the created handle; the font itself keeps the face name it
    // was given.
    EXPECT_EQ(f.GetFaceName(), c.face);
  }
  // No substitutes at all: the face as it is.
  s.substitutes.reset();
  TFontExt f;
  f.SetFaceName("Chain One");
  EXPECT_EQ(f.CreateHandle(s)->Request().face, "Chain One");
}

TEST_F(Surface, StandardSubstitutesGiveTheLiberationFaces) {
  TFontExt f;
  f.SetFaceName("Times New Roman");
  f.SetSize(260);
  // The base surface's standard substitutes map this face to Liberation Serif, and an unknown face
  // falls back to a Sans family.
  EXPECT_EQ(f.CreateHandle(surface)->Face().FamilyName(), "Liberation Serif");
  f.SetFaceName("Nothing Like This");
  EXPECT_NE(f.CreateHandle(surface)->Face().FamilyName().find("Sans"), std::string::npos);
}

TEST_F(Surface, PicturesSitOnTheBaselineWithoutDescent) {
  platform::gfx::BitmapGraphic picture(platform::gfx::Bitmap{2, 2, {0, 0, 0, 0}}, 300, 200);
  TFontMetrics m;
  m.Descent = 99;
  // A picture measures its width of 300 and takes its height of 200 as the ascent, and the descent
  // of 99 is overwritten with 0.
  EXPECT_EQ(surface.MeasureGraphic(picture, m), 300);
  EXPECT_EQ(m, (TFontMetrics{200, 0, 0, 0, 0, 0}));

  TPageNumber number;
  number.Text = "12";
  int32_t width = surface.MeasureGraphic(number, m);
  EXPECT_EQ(width, surface.TextWidth("12"));
  TFontMetrics own;
  surface.GetFontMetrics(own);
  // A page number measures as its text in the current font, and it stores that width and the
  // font's ascent in Size.
  EXPECT_EQ(number.Size, (TPoint{width, own.Ascent}));
  EXPECT_EQ(m.Ascent, own.Ascent);
  EXPECT_EQ(m.Descent, own.Descent);

  TUniCodeSymbolGraphic symbol;
  symbol.Symbol = u'\u2022';
  EXPECT_GT(surface.MeasureGraphic(symbol, m), 0);
  surface.MoveTo(50, 60);
  // A symbol is drawn as text at the current position, whatever x and y are passed, and the
  // position does not move.
  surface.DrawGraphic(0, 0, symbol);
  EXPECT_EQ(Only().text, U"\u2022");
  TPoint at;
  surface.GetCurrentPos(at);
  EXPECT_EQ(at, (TPoint{50, 60}));
}

TEST_F(Surface, ClippingWithAZeroAreaRectangleLeavesTheSurfaceUnclipped) {
  surface.SetClipRect({100, 100, 500, 500});
  surface.FillRect({0, 0, 1000, 1000});
  EXPECT_EQ(canvas.Ops()[0].clip, (TRect{100, 100, 500, 500}));
  // A clip of zero width removes clipping instead of hiding everything.
  surface.SetClipRect({100, 100, 100, 500});
  surface.FillRect({0, 0, 1000, 1000});
  EXPECT_FALSE(canvas.Ops()[1].clip.has_value());
  surface.SetClipRect({-2000000000, -2000000000, 2000000000, 2000000000});  // no overflow
  EXPECT_TRUE(canvas.Clip().has_value());
}

TEST_F(Surface, MetricsComeFromTheFontTables) {
  TFontMetrics m;
  surface.GetFontMetrics(m);
  // Liberation Sans at 12 pt: 1854 / 434 / 67 of 2048 units.
  EXPECT_EQ(m.Ascent, 217);
  EXPECT_EQ(m.Descent, 51);
  EXPECT_EQ(m.LineGap, 8);
  EXPECT_GT(m.ScriptSize, 100);
  EXPECT_LT(m.ScriptSize, 240);
  EXPECT_GT(m.SubscriptOffset, 0);
  EXPECT_GT(m.SuperscriptOffset, 0);
}

TEST_F(Surface, SubscriptSuperscriptAndBaselineOffsetShiftAndComeBack) {
  TFontMetrics m;
  surface.GetFontMetrics(m);
  font.SetStyle(fsSubscript);
  surface.MoveTo(0, 1000);
  surface.TextOut("2");
  // Subscript text moves down by SubscriptOffset, and superscript text moves up by
  // SuperscriptOffset. Both are drawn at ScriptSize, and neither changes the font's size or the
  // current y.
  EXPECT_EQ(Only().points[0].y, 1000 + m.SubscriptOffset);
  EXPECT_EQ(Only().emHeight, m.ScriptSize);
  EXPECT_EQ(font.GetSize(), 240);
  TPoint at;
  surface.GetCurrentPos(at);
  EXPECT_EQ(at.y, 1000);

  canvas.ClearOps();
  font.SetStyle(fsSuperscript);
  surface.TextOut("3");
  EXPECT_EQ(Only().points[0].y, 1000 - m.SuperscriptOffset);

  canvas.ClearOps();
  font.SetStyle(0);
  font.SetBaselineOffset(-60);
  surface.TextOut("x");
  // A baseline offset of -60 draws the text at 1000 - 60 = 940, and the current position stays at
  // 1000.
  EXPECT_EQ(Only().points[0].y, 940);
  surface.GetCurrentPos(at);
  EXPECT_EQ(at.y, 1000);
}

TEST_F(Surface, CharacterSpacingAndJustificationReachTheText) {
  int32_t plain = surface.TextWidth("a b");
  font.SetCharSpacing(10);
  // Character spacing is added once per character, and "a b" has three characters, so 3 * 10 = 30.
  EXPECT_EQ(surface.TextWidth("a b"), plain + 30);
  font.SetCharSpacing(0);
  surface.SetJustification(100, 1);
  // Justification of 100 spread over one break adds the whole 100; (0, 0) turns it off again.
  EXPECT_EQ(surface.TextWidth("a b"), plain + 100);
  surface.SetJustification(0, 0);
  EXPECT_EQ(surface.TextWidth("a b"), plain);
}

TEST(CharFormat, ResetAssignAndAngle) {
  Tcharstatus f;
  EXPECT_EQ(f.LogFont.lfWeight, 0);
  EXPECT_EQ(f.LogFont.lfOutPrecision, 0);
  f.SetFaceName("A face name far longer than thirty-one characters");
  // Face names are cut to their first 31 characters.
  EXPECT_EQ(f.GetFaceName(), "A face name far longer than thi");
  f.SetSize(300);
  EXPECT_EQ(f.LogFont.lfHeight, -300);
  f.SetStyle(fsBold | fsUnderline);
  f.SetColor(0xFF);
  f.SetAngle(45.06f);
  // 45.06 degrees becomes 450.6 tenths of a degree, which rounds to 451; escapement and
  // orientation are both set.
  EXPECT_EQ(f.LogFont.lfEscapement, 451);
  EXPECT_EQ(f.LogFont.lfOrientation, 451);
  f.SetCharSpacing(20);
  f.SetBaselineOffset(-30);

  Tcharstatus g;
  g.Assign(f);
  EXPECT_EQ(g.GetFaceName(), f.GetFaceName());
  EXPECT_EQ(g.GetSize(), 300);
  EXPECT_EQ(g.Style, fsBold | fsUnderline);
  EXPECT_EQ(g.LogFont.lfWeight, 700);
  EXPECT_EQ(g.Color, 0xFFu);
  EXPECT_EQ(g.LogFont.lfEscapement, 0);  // the angle is not copied
  EXPECT_EQ(g.CharSpacing, 20);
  EXPECT_EQ(g.BaselineOffset, -30);

  // After a reset the size is 240, the face is empty, the weight is normal (400), and the colour,
  // angle, spacing and offset are all zero.
  f.ResetCharFormat();
  EXPECT_EQ(f.GetSize(), 240);
  EXPECT_EQ(f.GetFaceName(), "");
  EXPECT_EQ(f.Style, 0);
  EXPECT_EQ(f.LogFont.lfWeight, 400);
  EXPECT_EQ(f.Color, 0u);
  EXPECT_EQ(f.LogFont.lfEscapement, 0);
  EXPECT_EQ(f.CharSpacing, 0);
  EXPECT_EQ(f.BaselineOffset, 0);
}

TEST(CharFormat, PenDescriptionsCloneWithTheirFields) {
  TPenExt pen;
  pen.Style = 2;
  pen.Color = 0x00FF00;
  pen.Width = 15;
  // CloneOf copies the style, colour and width, and the copy reports itself as a clone.
  auto copy = kor::CloneOf(pen);
  EXPECT_EQ(copy->Style, 2);
  EXPECT_EQ(copy->Color, 0x00FF00u);
  EXPECT_EQ(copy->Width, 15);
  EXPECT_TRUE(copy->IsClone());
}

TEST_F(Surface, TheDeviceDefaultFontReportsItsCharacterHeight) {
  font.SetDeviceDefault(true);
  font.SetSize(999);
  // When the device default font is selected, the size set earlier (999) is replaced by that
  // font's em height.
  font.SelectInto(surface);
  EXPECT_EQ(font.GetSize(), platform::gfx::FontEngine::Instance().DeviceDefaultFont()->EmHeight());
  EXPECT_EQ(canvas.CurrentFont(), platform::gfx::FontEngine::Instance().DeviceDefaultFont());
}

TEST_F(Surface, TwipsMappingScalesOffsetsAndRestores) {
  RecordingCanvas printer(600);
  TVCLSurface p(printer);
  // OffsetX and OffsetY are in tenths of a millimetre: 254 becomes 1440 twips and 127 becomes 720.
  // The window origin is their negation, so (0, 0) lands at (1440, 720).
  p.Scale = 2.0;
  p.OffsetX = 254;  // 25.4 mm: one inch
  p.OffsetY = 127;
  TMappingState saved;
  p.SetTwipsMapping(saved);
  EXPECT_EQ(p.TwipsPerPixel, 2);
  EXPECT_EQ(printer.Scale(), 2.0);
  EXPECT_EQ(printer.WindowOrigin(), (TPoint{-1440, -720}));
  p.DrawLine({0, 0}, {100, 0});
  EXPECT_EQ(printer.Ops()[0].points[0], (TPoint{1440, 720}));
  // Polylines are relative to their origin and keep the offsets.
  const TPoint pts[] = {{0, 0}, {10, 10}};
  // Each point is origin plus point plus offset: 500 + 0 + 1440 = 1940 and 500 + 0 + 720 = 1220. A
  // count of 1 gives both points, so the count is the last index.
  p.Polyline({500, 500}, pts, 1);
  EXPECT_EQ(printer.Ops()[1].points, (std::vector<TPoint>{{1940, 1220}, {1950, 1230}}));
  EXPECT_EQ(printer.WindowOrigin(), (TPoint{-1440, -720}));
  p.RestoreMapping(saved);
  EXPECT_EQ(printer.Scale(), 1.0);
  EXPECT_EQ(printer.WindowOrigin(), (TPoint{0, 0}));
  // A scale of zero cannot be mapped and throws EDrawingError.
  p.Scale = 0;
  EXPECT_THROW(p.SetTwipsMapping(saved), EDrawingError);
}

TEST_F(Surface, DeviceCallsAreLoggedWhenTheLogIsOn) {
  std::vector<std::string> lines;
  bool on = false;
  // The first function decides, on each call, whether to log, and the second takes each line.
  // Nothing is logged while it returns false.
  SetDrawLog([&] { return on; }, [&](const std::string& s) { lines.push_back(s); });
  surface.TextOut("a");
  EXPECT_TRUE(lines.empty());
  on = true;
  surface.TextOut("a");
  surface.SetClipRect({0, 0, 1, 1});
  // Clearing the log with nulls keeps the tests that follow from logging.
  SetDrawLog(nullptr, nullptr);
  EXPECT_EQ(lines, (std::vector<std::string>{"SelectObject", "SetTextColor", "SetTextCharacterExtra", "TextOut",
                                             "SelectClipRgn"}));
}

TEST_F(Surface, LinesShapesAndPicturesGoThroughTheCanvas) {
  surface.GetPen().SetColor(0x0000FF);
  surface.GetPen().SetWidth(30);
  surface.SetBackColor(0x00FFFF);
  surface.MoveTo(7, 7);
  surface.DrawLine({0, 0}, {100, 100});
  surface.Rectangle({0, 0, 50, 50});
  surface.Ellipse({0, 0, 60, 40});
  surface.Arc(0, 0, 100, 100, 100, 50, 0, 50);
  platform::gfx::EmfCanvas emf({0, 0, 100, 100});
  emf.FillRect({0, 0, 100, 100}, 0x112233);
  platform::gfx::MetafileGraphic picture(emf.Finish());
  surface.DrawGraphic(1000, 2000, picture);
  // Colours are printed with their bytes reversed (0x0000FF prints as #FF0000). The metafile keeps
  // its 100 by 100 frame and is placed at (1000, 2000).
  EXPECT_EQ(canvas.Dump(),
            "polyline 0,0 100,100 pen=solid/30/#FF0000\n"
            "rectangle 0,0,50,50 pen=solid/30/#FF0000 brush=#FFFF00\n"
            "ellipse 0,0,60,40 pen=solid/30/#FF0000 brush=#FFFF00\n"
            "arc 0,0,100,100 from 100,50 to 0,50 pen=solid/30/#FF0000\n"
            "fill 1000,2000,1100,2100 #332211\n");
  TPoint at;
  surface.GetCurrentPos(at);
  // Drawing lines and shapes does not move the position set by MoveTo.
  EXPECT_EQ(at, (TPoint{7, 7}));
}

namespace {

// A strip of fixed height that records where it was drawn.
class Strip : public TFormatable {
 public:
  explicit Strip(int32_t height, std::vector<TPoint>* drawn = nullptr) : fixed_(height), drawn_(drawn) {}
  int32_t formattedMin = -1;
  void Format(TDrawingSurface&, int32_t minHeight) override {
    formattedMin = minHeight;
    Height = std::max(fixed_, minHeight);
  }
  void Draw(TDrawingSurface& surface, TPoint origin, TPoint) override {
    if (drawn_) drawn_->push_back(origin);
    surface.GetFont().SetSize(100);  // the container puts the font back
  }
  TImage* GetItem(int) override { return nullptr; }
  void SetKeepTogether(bool) override {}
  void SetKeepWithNext(bool) override {}
  void SetPageBreakBefore(bool) override {}
  void AddItem(std::unique_ptr<TImage>) override {}
  int ItemCount() override { return 0; }

 private:
  int32_t fixed_;
  std::vector<TPoint>* drawn_;
};

class Box : public TFormatable {
 public:
  // The box owns its items and keeps them in the order they were added.
  std::vector<std::unique_ptr<TImage>> items;
  TImage* GetItem(int index) override { return items.at(static_cast<size_t>(index)).get(); }
  void SetKeepTogether(bool) override {}
  void SetKeepWithNext(bool) override {}
  void SetPageBreakBefore(bool) override {}
  void AddItem(std::unique_ptr<TImage> item) override { items.push_back(std::move(item)); }
  int ItemCount() override { return static_cast<int>(items.size()); }
};

class NotFormatable : public TPrintable {
 public:
  // This printable item has a height but cannot be formatted, so a container only lays it out.
  int32_t GetHeight() override { return 77; }
  int32_t GetWidth() override { return 0; }
  void SetWidth(int32_t) override {}
  void SetHeight(int32_t) override {}
  void Draw(TDrawingSurface&, TPoint, TPoint) override {}
};

}  // namespace

TEST_F(Surface, ContainersFormatTheirItemsAndDrawThemDownTheLine) {
  std::vector<TPoint> drawn;
  Box box;
  box.Width = 5000;
  box.AddItem(std::make_unique<Strip>(300, &drawn));
  box.AddItem(std::make_unique<NotFormatable>());
  box.AddItem(std::make_unique<Strip>(200, &drawn));
  box.Format(surface, 1000);
  auto* first = static_cast<Strip*>(box.GetItem(0));
  auto* last = static_cast<Strip*>(box.GetItem(2));
  EXPECT_EQ(first->Width, 5000);
  // Every formatable child takes the box's width. The first child gets a minimum of 0, and the
  // last gets whatever the box's minimum still needs.
  EXPECT_EQ(first->formattedMin, 0);
  EXPECT_EQ(last->formattedMin, 700);  // what the minimum leaves after the first
  EXPECT_EQ(box.GetHeight(), 1000);    // the item that is not formatable is not counted
  EXPECT_FALSE(box.GetKeepTogether());
  EXPECT_FALSE(box.BreakBefore);

  font.SetSize(240);
  box.Draw(surface, {100, 200}, {5000, 0});
  // Children are drawn one below another, each advancing by its height, the unformatable 77
  // included: 200 + 300 + 77.
  EXPECT_EQ(drawn, (std::vector<TPoint>{{100, 200}, {100, 200 + 300 + 77}}));
  // The strip set the size to 100, and the container puts back the 240.
  EXPECT_EQ(font.GetSize(), 240);
  drawn.clear();
  box.Draw(surface, {100, 200}, {0, -5000});  // bottom to top: lines advance to the right
  // The direction (0, -5000) reduces to the sign (0, -1), and a quarter turn gives the advance (1,
  // 0).
  EXPECT_EQ(drawn, (std::vector<TPoint>{{100, 200}, {100 + 300 + 77, 200}}));
  drawn.clear();
  DrawImageAt(surface, 5, 6, box);
  EXPECT_EQ(drawn.front(), (TPoint{5, 6}));
}

TEST_F(Surface, TextGraphicsDrawAtTheCurrentPosition) {
  TNumPages pages;
  pages.Text = "7";
  surface.MoveTo(300, 400);
  surface.DrawGraphic(0, 0, pages);
  EXPECT_EQ(Only().text, U"7");
  EXPECT_EQ(Only().points[0], (TPoint{300, 400}));
  // The total-pages graphic is drawn as its text at the current position, and once it has text it
  // is no longer empty.
  EXPECT_FALSE(pages.Empty());
}
