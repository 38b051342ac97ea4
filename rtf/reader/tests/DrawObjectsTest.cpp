// Drawing objects: \do and \shp groups read into shapes, drawn on the
// recording canvas, and placed on pages by the page formatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/gfx/CairoCanvas.h"
#include "testsupport/rtf/LayoutFixture.h"
#include "testsupport/rtf/PagerFixture.h"
#include "testsupport/rtf/ReaderFixture.h"
#include "testsupport/gfx/ReferenceImage.h"
#include "rtf/reader/DrawObjects.h"

namespace rtf::test {
namespace {

using Kind = RecordingCanvas::Kind;

// Wraps a body in the smallest document the reader accepts, with one font table entry and font 0
// at 24 half-points (12 pt), so each test writes only the groups it checks.
std::string Doc(const std::string& body) { return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 " + body + "}"; }

// The drawing objects of the first section, in order.
std::vector<TDrawingObject*> Drawings(TBuildDocument& doc) {
  // Only items that are drawing objects are kept; paragraphs and other items between them are
  // skipped, but their relative order is preserved.
  std::vector<TDrawingObject*> out;
  TTextSequence& content = doc.Sections.at(0)->Content;
  for (int i = 0; i < content.ItemCount(); ++i)
    if (auto* d = dynamic_cast<TDrawingObject*>(content.GetItem(i))) out.push_back(d);
  return out;
}

// Fails the test unless the first section holds exactly one drawing object; with more than one it
// still returns the first.
TDrawingObject& OnlyDrawing(TBuildDocument& doc) {
  auto drawings = Drawings(doc);
  EXPECT_EQ(drawings.size(), 1u);
  // The throw keeps the caller from indexing an empty vector, and the exception ends the test
  // there.
  if (drawings.empty()) throw std::runtime_error("no drawing object");
  return *drawings[0];
}

struct DrawObjects : LayoutFixture {
  // Filters the fixture canvas's recorded operations by kind, keeping the order in which they were
  // drawn, so a test can check one kind without counting the others.
  std::vector<RecordingCanvas::Op> OpsOf(Kind kind) {
    std::vector<RecordingCanvas::Op> out;
    for (const auto& op : canvas.Ops())
      if (op.kind == kind) out.push_back(op);
    return out;
  }
};

// Reads a column- and paragraph-anchored rectangle, then draws it with the surface pen set to
// other values, to show that the shape uses its own pen and leaves the surface pen as it found it.
TEST_F(DrawObjects, RedRectangleFilledWhiteIsReadAndDrawnWithItsPen) {
  auto doc = ReadRtf(Doc(
      "{\\*\\do\\dobxcolumn\\dobypara\\dodhgt8192\\dprect\\dpx100\\dpy200\\dpxsize1000\\dpysize500"
      "\\dplinew15\\dplinecor255\\dplinecog0\\dplinecob0}\\par"));
  TDrawingObject& d = OnlyDrawing(*doc);
  auto* rect = dynamic_cast<TRectangle*>(d.Shape.get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(d.GetPosition(), (TPoint{100, 200}));
  EXPECT_EQ(d.GetWidth(), 1000);
  EXPECT_EQ(d.GetHeight(), 500);
  EXPECT_EQ(rect->GetBoundsRect(), MakeRect(100, 200, 1100, 700));
  EXPECT_EQ(rect->PenWidth, 15);
  // Colours pack red into the low byte: red 255 with green and blue 0 gives 0x0000FF.
  EXPECT_EQ(rect->PenColor, 0x0000FFu);
  // No fill words are given, so the expected fill is white.
  EXPECT_EQ(rect->FillColor, 0xFFFFFFu);
  EXPECT_EQ(d.HorzRef, refFlow);
  EXPECT_EQ(d.VertRef, refFlow);
  // Without wrap words the object does not wrap.
  EXPECT_FALSE(d.Wrap);

  surface.GetPen().SetWidth(7);
  surface.GetPen().SetColor(0x123456);
  // The drawn rectangle keeps its 1000 by 500 size but starts at the point passed here, not at its
  // own (100, 200): 3000..4000 across and 4000..4500 down.
  DrawImageAt(surface, 3000, 4000, d);  // the top-left lands where the formatter says
  auto rects = OpsOf(Kind::Rectangle);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].rect, MakeRect(3000, 4000, 4000, 4500));
  EXPECT_EQ(rects[0].pen.width, 15);
  EXPECT_EQ(rects[0].pen.color, 0x0000FFu);
  EXPECT_EQ(rects[0].brush.color, 0xFFFFFFu);
  // These two checks, against the 7 and 0x123456 set before the draw, show that drawing the shape
  // restores the surface pen.
  EXPECT_EQ(surface.GetPen().GetWidth(), 7);
  EXPECT_EQ(surface.GetPen().GetColor(), 0x123456u);
}

// Page and margin anchors map to refPage and refMargins, the dash-dot line word maps to style 3,
// and the fill colours are assembled from their separate byte words.
TEST_F(DrawObjects, ReferencesLineStylesAndFillColours) {
  auto doc = ReadRtf(Doc(
      "{\\*\\do\\dobxpage\\dobymargin\\dpellipse\\dplinedado\\dpfillbgcr10\\dpfillbgcg20\\dpfillbgcb30"
      "\\dpfillfgcb255\\dpfillpat5\\dpx0\\dpy0\\dpxsize10\\dpysize10}"));
  TDrawingObject& d = OnlyDrawing(*doc);
  auto* ellipse = dynamic_cast<TEllipse*>(d.Shape.get());
  ASSERT_NE(ellipse, nullptr);
  EXPECT_EQ(d.HorzRef, refPage);
  EXPECT_EQ(d.VertRef, refMargins);
  EXPECT_EQ(ellipse->PenStyle, 3);
  // Background red 10, green 20, blue 30 pack as 0x0A | 0x14 << 8 | 0x1E << 16 = 0x1E140A.
  EXPECT_EQ(ellipse->FillColor, 0x1E140Au);
  // Only the blue byte of the foreground is set, so 255 lands in the high byte: 0xFF0000.
  EXPECT_EQ(ellipse->FillForeColor, 0xFF0000u);
  EXPECT_EQ(ellipse->FillPattern, 5);
}

// A plain line keeps only its first two points and drops the third. A polyline or polygon keeps at
// most its declared count, and never more points than the document actually supplies.
TEST_F(DrawObjects, PolylinePointsAreKeptUpToTheDeclaredCount) {
  struct Case {
    std::string words;
    std::vector<TPoint> points;
  } cases[] = {
      {"\\dpline\\dpptx0\\dppty0\\dpptx500\\dppty300\\dpptx900\\dppty900", {{0, 0}, {500, 300}}},
      {"\\dppolyline\\dppolycount3\\dpptx0\\dppty0\\dpptx10\\dppty20\\dpptx30\\dppty40",
       {{0, 0}, {10, 20}, {30, 40}}},
      {"\\dppolygon\\dppolycount1\\dpptx5\\dppty6\\dpptx7\\dppty8", {{5, 6}}},
      // A huge declared count reserves nothing: only the points given exist.
      {"\\dppolyline\\dppolycount2000000000\\dpptx1\\dppty2\\dpptx3\\dppty4", {{1, 2}, {3, 4}}},
  };
  // Each case is read on its own; nothing is drawn inside this loop.
  for (const Case& c : cases) {
    auto doc = ReadRtf(Doc("{\\*\\do" + c.words + "\\dpx100\\dpy100\\dpxsize1000\\dpysize1000}"));
    auto* line = dynamic_cast<TPolyLine*>(OnlyDrawing(*doc).Shape.get());
    ASSERT_NE(line, nullptr) << c.words;
    EXPECT_EQ(line->Points, c.points) << c.words;
  }
  // Empties the recorded operations so that only the draw below is counted.
  canvas.ClearOps();
  auto doc = ReadRtf(Doc("{\\*\\do\\dpline\\dpptx0\\dppty0\\dpptx500\\dppty300\\dpx100\\dpy100\\dpxsize500\\dpysize300}"));
  DrawImageAt(surface, 2000, 1000, OnlyDrawing(*doc));
  auto lines = OpsOf(Kind::Polyline);
  ASSERT_EQ(lines.size(), 1u);
  // Points are relative to the shape: (0, 0) and (500, 300), offset by the draw point (2000,
  // 1000), become (2000, 1000) and (2500, 1300). The shape's own \dpx100/\dpy100 is not added.
  EXPECT_EQ(lines[0].points, (std::vector<platform::gfx::Point>{{2000, 1000}, {2500, 1300}}));
}

// Counts nested group levels. A plain shape counts 0, an empty group counts 1, and each group adds
// 1 to its deepest child.
int GroupDepth(const TRectGraphic& shape) {
  auto* group = dynamic_cast<const TGroupGraphic*>(&shape);
  if (!group) return 0;
  int deepest = 0;
  for (const auto& child : group->Children) deepest = std::max(deepest, GroupDepth(*child));
  return deepest + 1;
}

// Once a group opens, every following shape becomes its child, up to the group's end word or, if
// there is none, the end of the object. A shape after the end word is not taken into the group.
TEST_F(DrawObjects, GroupsTakeTheirShapesUntilTheirEnd) {
  const std::string rect = "\\dprect\\dpx10\\dpy10\\dpxsize100\\dpysize100";
  const std::string ellipse = "\\dpellipse\\dpx20\\dpy20\\dpxsize100\\dpysize100";
  const std::string groupBox = "\\dpx1000\\dpy2000\\dpxsize500\\dpysize500";
  struct Case {
    std::string words;
    size_t children;
  } cases[] = {
      {"\\dpgroup" + groupBox + rect + ellipse + "\\dpendgroup" + rect, 2},
      {"\\dpgroup" + groupBox + rect + ellipse + rect, 3},  // without an end: all that follow
      {"\\dpgroup" + groupBox + "\\dpendgroup", 0},
  };
  for (const Case& c : cases) {
    auto doc = ReadRtf(Doc("{\\*\\do" + c.words + "}"));
    auto* group = dynamic_cast<TGroupGraphic*>(OnlyDrawing(*doc).Shape.get());
    ASSERT_NE(group, nullptr) << c.words;
    EXPECT_EQ(group->Children.size(), c.children) << c.words;
  }
  // Children are drawn relative to the group.
  auto doc = ReadRtf(Doc("{\\*\\do\\dpgroup" + groupBox + rect + ellipse + "\\dpendgroup}"));
  // Drawn at (0, 0), the children appear at their own offsets (10, 10) and (20, 20). The group's
  // own (1000, 2000) is not added to them.
  DrawImageAt(surface, 0, 0, OnlyDrawing(*doc));
  ASSERT_EQ(OpsOf(Kind::Rectangle).size(), 1u);
  EXPECT_EQ(OpsOf(Kind::Rectangle)[0].rect, MakeRect(10, 10, 110, 110));
  EXPECT_EQ(OpsOf(Kind::Ellipse)[0].rect, MakeRect(20, 20, 120, 120));
}

// Twenty thousand nested group words would give a very deep tree. The reader stops nesting at
// kMaxGroupDepth but still keeps the inner rectangle.
TEST_F(DrawObjects, DeeplyNestedGroupsAreFlattenedWithTheirShapesKept) {
  std::string words;
  for (int i = 0; i < 20000; ++i) words += "\\dpgroup";
  words += "\\dprect\\dpx0\\dpy0\\dpxsize10\\dpysize10";
  for (int i = 0; i < 20000; ++i) words += "\\dpendgroup";
  // Twenty thousand end words close every group that was opened, so the ellipse after them falls
  // outside the outermost group and is dropped.
  words += "\\dpellipse\\dpx0\\dpy0\\dpxsize10\\dpysize10";  // after the outermost group: not taken
  auto doc = ReadRtf(Doc("{\\*\\do" + words + "}"));
  TDrawingObject& d = OnlyDrawing(*doc);
  ASSERT_NE(d.Shape, nullptr);
  // Only kMaxGroupDepth levels are built, however many group words are read.
  EXPECT_EQ(GroupDepth(*d.Shape), TRTFDrawingObjectReader::kMaxGroupDepth);
  DrawImageAt(surface, 0, 0, d);
  EXPECT_EQ(OpsOf(Kind::Rectangle).size(), 1u);
  EXPECT_EQ(OpsOf(Kind::Ellipse).size(), 0u);
}

// A callout is a text box followed by a line. Drawing it must give the line first, then the box
// frame, then the box text, so that the line sits underneath.
TEST_F(DrawObjects, CalloutDrawsItsLineUnderItsTextBox) {
  auto doc = ReadRtf(Doc(
      "{\\*\\do\\dpcallout\\dpx1000\\dpy1000\\dpxsize3000\\dpysize2000"
      "\\dptxbx\\dptxbxmar0{\\dptxbxtext\\pard Hallo\\par}\\dpx500\\dpy0\\dpxsize2000\\dpysize1000\\dplinew20"
      "\\dpline\\dpptx0\\dppty1000\\dpptx500\\dppty500\\dpx0\\dpy0\\dpxsize500\\dpysize1000}"));
  auto* callout = dynamic_cast<TCallOutGraphic*>(OnlyDrawing(*doc).Shape.get());
  ASSERT_NE(callout, nullptr);
  ASSERT_NE(callout->fTextBox, nullptr);
  ASSERT_NE(callout->fPolyLine, nullptr);
  ASSERT_NE(callout->fTextBox->BoxText, nullptr);
  DrawImageAt(surface, 0, 0, OnlyDrawing(*doc));
  // Takes the first polyline and the first rectangle, and the text operation that draws the word.
  int lineAt = -1, boxAt = -1, textAt = -1;
  for (size_t i = 0; i < canvas.Ops().size(); ++i) {
    const auto& op = canvas.Ops()[i];
    if (op.kind == Kind::Polyline && lineAt < 0) lineAt = static_cast<int>(i);
    if (op.kind == Kind::Rectangle && boxAt < 0) boxAt = static_cast<int>(i);
    if (op.kind == Kind::Text && op.text == U"Hallo") textAt = static_cast<int>(i);
  }
  ASSERT_GE(lineAt, 0);
  ASSERT_GE(boxAt, 0);
  ASSERT_GE(textAt, 0);
  EXPECT_LT(lineAt, boxAt);
  EXPECT_LT(boxAt, textAt);
  // Parts are placed relative to the callout: the box at (0 + 500, 0 + 0).
  EXPECT_EQ(canvas.Ops()[static_cast<size_t>(boxAt)].rect, MakeRect(500, 0, 2500, 1000));
  EXPECT_EQ(canvas.Ops()[static_cast<size_t>(lineAt)].points.front(), (platform::gfx::Point{0, 1000}));
}

// In every case the arc's box is twice the shape's 1000 by 500 size, giving 2000 by 1000. The flip
// flags choose which quadrant of that box the shape covers and swap the start and end points. With
// no flags the box spans x 0..2000 and y -500..500, from (0, 0) to (1000, 500).
TEST_F(DrawObjects, ArcWithoutFlipFlagsIsMirroredAboutItsHorizontalCentre) {
  struct Case {
    std::string flags;
    TRect box;
    platform::gfx::Point start, end;
  } cases[] = {
      {"", MakeRect(0, -500, 2000, 500), {0, 0}, {1000, 500}},
      {"\\dparcflipx1", MakeRect(0, 0, 2000, 1000), {1000, 0}, {0, 500}},
      {"\\dparcflipx1\\dparcflipy1", MakeRect(-1000, 0, 1000, 1000), {1000, 500}, {0, 0}},
      {"\\dparcflipy1", MakeRect(-1000, -500, 1000, 500), {0, 500}, {1000, 0}},
  };
  for (const Case& c : cases) {
    canvas.ClearOps();
    auto doc = ReadRtf(Doc("{\\*\\do\\dparc" + c.flags + "\\dpx0\\dpy0\\dpxsize1000\\dpysize500}"));
    DrawImageAt(surface, 0, 0, OnlyDrawing(*doc));
    auto arcs = OpsOf(Kind::Arc);
    ASSERT_EQ(arcs.size(), 1u) << c.flags;
    EXPECT_EQ(arcs[0].rect, c.box) << c.flags;
    EXPECT_EQ(arcs[0].points, (std::vector<platform::gfx::Point>{c.start, c.end})) << c.flags;
  }
}

// The group's right edge, 2000000000 + 2000000000, does not fit in 32 bits and is expected to stop
// at 2147483647. The child's width of 2100000000 still fits and is kept as read.
TEST_F(DrawObjects, CoordinatesAtTheEdgeOfThirtyTwoBitsStopThere) {
  const std::string far = "\\dpx-2000000000\\dpy-2000000000\\dpxsize2100000000\\dpysize2100000000";
  // A rectangle, an arc, and a text box with a huge margin each exercise their own bounds and
  // drawing arithmetic at these values.
  for (const std::string kind : {"\\dprect", "\\dparc", "\\dptxbx\\dptxbxmar2000000000{\\dptxbxtext\\pard x\\par}"}) {
    auto doc = ReadRtf(Doc("{\\*\\do\\dpgroup\\dpx2000000000\\dpy0\\dpxsize2000000000\\dpysize10" + kind + far + "}"));
    TDrawingObject& d = OnlyDrawing(*doc);
    auto* group = dynamic_cast<TGroupGraphic*>(d.Shape.get());
    ASSERT_NE(group, nullptr) << kind;
    ASSERT_EQ(group->Children.size(), 1u) << kind;
    EXPECT_EQ(group->Children[0]->GetWidth(), 2100000000) << kind;
    EXPECT_EQ(group->GetBoundsRect().right, 2147483647) << kind;
    // There are no expectations here: the draw at the far end of the coordinates must simply
    // finish without overflowing.
    DrawImageAt(surface, 2000000000, 2000000000, d);  // no overflow under the sanitizer
  }
}

// Box text may follow only a text box. Text after a rectangle, or text before any shape, makes the
// whole read throw EInvalidCast rather than dropping the text.
TEST_F(DrawObjects, TextForAShapeThatIsNoTextBoxFailsTheLoad) {
  EXPECT_THROW(ReadRtf(Doc("{\\*\\do\\dprect{\\dptxbxtext\\pard x\\par}\\dpx0\\dpy0\\dpxsize10\\dpysize10}")),
               EInvalidCast);
  EXPECT_THROW(ReadRtf(Doc("{\\*\\do{\\dptxbxtext\\pard x\\par}}")), EInvalidCast);  // before any shape
}

// A \shp whose result describes a text box.
std::string TextBoxShape(const std::string& wrap, const std::string& props) {
  // Builds a shape whose instance sets bounds, an optional wrap word and extra properties, and
  // whose result is a column-anchored text box with margin 50 and the text "Boks".
  return "{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000\\shpbottom1000" + wrap + props +
         "{\\sp{\\sn shapeType}{\\sv 202}}}"
         "{\\shprslt{\\*\\do\\dobxcolumn\\dobypara\\dptxbx\\dptxbxmar50{\\dptxbxtext\\pard Boks\\par}"
         "\\dpx0\\dpy0\\dpxsize2000\\dpysize1000}}}";
}

// Wrap words 1 and 2 turn wrapping on, while 3 or no word leave it off. Distance properties are
// expected in units 635 times finer than twips: 91440 / 635 = 144, 63500 / 635 = 100 and 1270 /
// 635 = 2. Without them, spacing stays 0 and the left margin stays the box's 50.
TEST_F(DrawObjects, ShapesTakeWrapSpacingAndMarginsFromTheirProperties) {
  struct Case {
    std::string wrap, props;
    bool wrapOn;
    int32_t above, below, left, top;
  } cases[] = {
      {"\\shpwr3", "", false, 0, 0, 50, 50},
      {"\\shpwr2", "", true, 0, 0, 50, 50},
      {"", "", false, 0, 0, 50, 50},
      {"\\shpwr1", "{\\sp{\\sn dxTextLeft}{\\sv 91440}}{\\sp{\\sn dyWrapDistTop}{\\sv 63500}}"
                   "{\\sp{\\sn dyWrapDistBottom}{\\sv 1270}}",
       true, 100, 2, 144, 50},
  };
  for (const Case& c : cases) {
    auto doc = ReadRtf(Doc(TextBoxShape(c.wrap, c.props) + "\\par"));
    TDrawingObject& d = OnlyDrawing(*doc);
    auto* box = dynamic_cast<TTextBox*>(d.Shape.get());
    ASSERT_NE(box, nullptr) << c.wrap << c.props;
    EXPECT_EQ(d.Wrap, c.wrapOn) << c.wrap << c.props;
    EXPECT_EQ(d.SpaceAbove, c.above) << c.wrap << c.props;
    EXPECT_EQ(d.SpaceBelow, c.below) << c.wrap << c.props;
    EXPECT_EQ(box->MarginLeft, c.left) << c.wrap << c.props;
    EXPECT_EQ(box->MarginTop, c.top) << c.wrap << c.props;
  }
}

// A shape with no drawing in its result contributes the result's paragraphs as ordinary text. A
// shape with no result contributes nothing, and the text after it is still read.
TEST_F(DrawObjects, ShapeWithoutADrawingShowsItsResultAndWithoutAResultNothing) {
  auto doc = ReadRtf(Doc("{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv 1}}}{\\shprslt\\pard Erstatning\\par}}"
                         "{\\shp{\\*\\shpinst{\\sp{\\sn a}{\\sv 1}}}}Slutt\\par"));
  EXPECT_TRUE(Drawings(*doc).empty());
  std::string text;
  TTextSequence& content = doc->Sections.at(0)->Content;
  for (int i = 0; i < content.ItemCount(); ++i)
    if (auto* p = dynamic_cast<TAttributedText*>(content.GetItem(i))) text += PlainText(*p) + "|";
  EXPECT_EQ(text, "Erstatning|Slutt|");
}

using DrawObjectPages = LayoutFixture;

// A page-anchored rectangle and a wrapping text box are laid out on one page. The text after them
// must start below the box.
TEST_F(DrawObjectPages, ShapesArePlacedOnThePageAndWrappingBoxesPushTheText) {
  auto doc = ReadRtf(Doc(
      "{\\*\\do\\dobxpage\\dobypage\\dprect\\dpx2000\\dpy3000\\dpxsize1000\\dpysize500\\dplinew10}" +
      TextBoxShape("\\shpwr2", "") + "\\pard Etter\\par"));
  ASSERT_EQ(Drawings(*doc).size(), 2u);
  TestPager pager(canvas);
  pager.PrintDocument(*doc);
  ASSERT_EQ(pager.PageCount, 1);
  auto ops = pager.PageOps(0);
  bool pageRect = false, boxRect = false;
  int32_t boxText = -1, afterText = -1;
  for (const auto& op : ops) {
    if (op.kind == Kind::Rectangle && op.rect == MakeRect(2000, 3000, 3000, 3500)) pageRect = true;
    // The 1800 and 1440 used in these checks match the standard document defaults for the left and
    // top page margins, where a column-anchored box at 0 would begin.
    if (op.kind == Kind::Rectangle && op.rect.left == 1800 && op.rect.right == 3800) boxRect = true;
    if (op.kind == Kind::Text && op.text == U"Boks") boxText = op.points[0].y;
    if (op.kind == Kind::Text && op.text == U"Etter") afterText = op.points[0].y;
  }
  EXPECT_TRUE(pageRect);
  // A frame at the box's position, x 1800 to 3800, would only appear if the box had a pen width.
  EXPECT_FALSE(boxRect);  // the box has no pen width: no frame
  EXPECT_GE(boxText, 1440);
  EXPECT_LT(boxText, 1440 + 1000);
  EXPECT_GT(afterText, 1440 + 1000);  // below the wrapping box
}

// Found by fuzzing the page formatter: a text box placed at the far end of
// the coordinates has its lines drawn there, not wrapped round to the top.
TEST_F(DrawObjectPages, ATextBoxAtTheFarEndOfTheCoordinatesDrawsItsTextThere) {
  // A page-anchored text box whose top is at the largest 32-bit value.
  auto doc = ReadRtf(Doc("{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard Boks\\par}"
                         "\\dpx1800\\dpy2147483647\\dpxsize2000\\dpysize1000}\\pard Etter\\par"));
  TestPager pager(canvas);
  pager.PrintDocument(*doc);
  ASSERT_EQ(pager.PageCount, 1);
  int32_t boxText = 0;
  for (const auto& op : pager.PageOps(0))
    if (op.kind == Kind::Text && op.text == U"Boks") boxText = op.points[0].y;
  // The text is expected exactly at 2147483647, which shows that the line positions are held at
  // the limit rather than wrapping to negative values.
  EXPECT_EQ(boxText, 2147483647);
}

// Found by fuzzing: drawing objects placed where the canvas's window origin
// and the point drawn lie at opposite ends of the coordinates, and a picture
// in a line as wide as the coordinates reach.
TEST_F(DrawObjectPages, ItemsAtTheEndsOfTheCoordinatesAreDrawnWithoutOverflow) {
  // A small device-independent bitmap written as hex, used by the last item below as a picture
  // inside a line of text.
  const std::string dib = "28000000020000000100000001001800000000000800000000000000000000000000000000000000"
                          "0000FFFFFFFF0000";
  // The items are: a grouped rectangle at y -2147483647; a grouped polyline whose y has more
  // digits than 32 bits hold; a callout whose line point has an oversized y; a callout whose box
  // width overflows; and a picture whose goal width is the largest 32-bit value.
  const std::string items[] = {
      "{\\*\\do\\dobxpage\\dobypage\\dpgroup\\dpx0\\dpy0\\dpxsize3000\\dpysize2000"
      "\\dprect\\dpx0\\dpy-2147483647\\dpxsize30\\dpysize40\\dpendgroup}",
      "{\\*\\do\\dobxpage\\dobypage\\dpgroup\\dpx0\\dpy0\\dpxsize3000\\dpysize2000"
      "\\dppolyline\\dppolycount2\\dpptx0\\dppty0\\dpptx10\\dppty20"
      "\\dpx0\\dpy66666666666666660\\dpxsize30\\dpysize44\\dpendgroup}",
      "{\\*\\do\\dobxpage\\dobypage\\dpcallout\\dptxbx{\\dptxbxtext\\pard Boks\\par}"
      "\\dpx0\\dpy0\\dpxsize2000\\dpysize1000\\dpline\\dpptx0\\dppty0\\dpptx100"
      "\\dppty188888888888888888\\dpx0\\dpy0\\dpxsize100\\dpysize100}",
      "{\\*\\do\\dobxpage\\dobypage\\dpcallout\\dptxbx{\\dptxbxtext\\pard Boks\\par}"
      "\\dpx0\\dpy0\\dpxsize299999999999000\\dpysize1000\\dpline\\dpptx0\\dppty0"
      "\\dpptx100\\dppty100\\dpx0\\dpy0\\dpxsize100\\dpysize100}",
      "\\pard{\\pict\\dibitmap0\\picwgoal2147483647\\pichgoal300 " + dib + "}\\par",
  };
  // Each item gets a fresh document and pager. The test passes if layout finishes on one page.
  for (const std::string& item : items) {
    auto doc = ReadRtf(Doc(item + "\\pard Etter\\par"));
    TestPager pager(canvas);
    pager.PrintDocument(*doc);
    EXPECT_EQ(pager.PageCount, 1) << item;
  }
}

// Found by fuzzing: a page-anchored shape at the far right end of the
// coordinates is placed there, its rectangle held to the 32-bit range.
TEST_F(DrawObjectPages, AShapeAtTheFarEndOfTheCoordinatesIsPlacedThere) {
  // The x position 2147483647 is already the largest 32-bit value, so adding the 1000 width cannot
  // move the right edge past it. Both edges are expected at the limit.
  auto doc = ReadRtf(Doc("{\\*\\do\\dobxmargin\\dobypage\\dprect\\dpx2147483647\\dpy3000\\dpxsize1000"
                         "\\dpysize500\\dplinew10}\\pard Etter\\par"));
  TestPager pager(canvas);
  pager.PrintDocument(*doc);
  ASSERT_EQ(pager.PageCount, 1);
  bool placed = false;
  for (const auto& op : pager.PageOps(0))
    if (op.kind == Kind::Rectangle && op.rect.left == 2147483647 && op.rect.right == 2147483647) placed = true;
  EXPECT_TRUE(placed);
}

// Every kind of shape read from a document and laid out on a small page,
// drawn at 96 dpi against the reviewed picture: a red rectangle, a blue
// ellipse, an arc, a green zigzag, a framed text box, a callout whose line
// runs under its box, and a group of a frame with a circle.
TEST(DrawObjectPicture, ShapesMatchTheirReviewedReference) {
  // The page is 7200 by 4800 twips with 300-twip margins on every side. All shapes are
  // page-anchored, so their twip positions map straight onto the page.
  auto doc = ReadRtf(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\paperw7200\\paperh4800\\margl300\\margr300\\margt300\\margb300"
      "\\pard\\f0\\fs20 Figurer\\par"
      "{\\*\\do\\dobxpage\\dobypage\\dprect\\dpx300\\dpy600\\dpxsize1500\\dpysize900\\dplinew30"
      "\\dplinecor255\\dplinecog0\\dplinecob0}"
      "{\\*\\do\\dobxpage\\dobypage\\dpellipse\\dpx2100\\dpy600\\dpxsize1500\\dpysize900\\dplinew15"
      "\\dplinecor0\\dplinecog0\\dplinecob255}"
      "{\\*\\do\\dobxpage\\dobypage\\dparc\\dpx3900\\dpy600\\dpxsize1200\\dpysize900\\dplinew15}"
      "{\\*\\do\\dobxpage\\dobypage\\dppolyline\\dppolycount4\\dpptx0\\dppty900\\dpptx500\\dppty0\\dpptx1000"
      "\\dppty900\\dpptx1500\\dppty0\\dpx5400\\dpy600\\dpxsize1500\\dpysize900\\dplinew15"
      "\\dplinecor0\\dplinecog128\\dplinecob0}"
      "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\pard\\f0\\fs20 Tekstboks med ramme\\par}"
      "\\dpx300\\dpy1900\\dpxsize2400\\dpysize800\\dplinew15}"
      "{\\*\\do\\dobxpage\\dobypage\\dpcallout\\dpx3300\\dpy1900\\dpxsize2400\\dpysize1400"
      "\\dptxbx{\\dptxbxtext\\pard\\f0\\fs20 Forklaring\\par}\\dpx600\\dpy0\\dpxsize1800\\dpysize600\\dplinew15"
      "\\dpline\\dpptx0\\dppty1400\\dpptx900\\dppty300\\dpx0\\dpy0\\dpxsize900\\dpysize1400\\dplinew15}"
      "{\\*\\do\\dobxpage\\dobypage\\dpgroup\\dpx300\\dpy3000\\dpxsize2700\\dpysize1400"
      "\\dprect\\dpx0\\dpy0\\dpxsize2700\\dpysize1400\\dplinew15"
      "\\dpellipse\\dpx200\\dpy200\\dpxsize800\\dpysize800\\dplinew15\\dpendgroup}\\par}");
  // At 96 dpi, 7200 by 4800 twips comes to 7200 / 1440 * 96 = 480 by 4800 / 1440 * 96 = 320
  // pixels.
  auto image = platform::gfx::CairoCanvas::CreateImage(480, 320, 96);
  // The fill rectangle is given in page twips and covers the whole page, so areas left undrawn
  // compare as white.
  image->FillRect({0, 0, 7200, 4800}, 0xFFFFFF);
  OutputPager pager(*image);
  pager.PrintDocument(*doc);
  ASSERT_EQ(pager.Pages, 1);
  // The image is finished before it is converted to a bitmap, so the bitmap holds everything
  // drawn.
  image->Finish();
  PENVIK_EXPECT_MATCHES_REFERENCE(image->ToBitmap(), std::string(PENVIK_TEST_DATA) + "/shapes-96dpi.png");
}

}  // namespace
}  // namespace rtf::test
