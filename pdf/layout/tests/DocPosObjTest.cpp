/*
 * Tests how drawing objects become page graphics and how those graphics draw. Each test builds a
 * TDrawingObject from a shape kind and "name=value" property strings, asks it for a graphic
 * through CreateGraphic, and then either checks the element's fields or draws it on a
 * TRecordingState and compares the recorded calls as text. The same recording state serves both
 * creating and drawing, so tests that only care about drawing clear its calls first.
 */
#include "pdf/layout/docposobj.h"

#include <gtest/gtest.h>

#include "pdf/layout/FmtText.h"
#include "pdf/layout/tests/RecordingState.h"

using namespace pagrin;
using namespace pagrin::testing;

namespace {

// Each helper shape is 2000 wide and 1000 high, so the text-box widths and rectangle corners
// checked below are derived from these two numbers.
std::unique_ptr<TDrawingObject> Shape(int32_t kind, std::vector<std::string> properties = {}) {
  auto shape = std::make_unique<TDrawingObject>();
  shape->shapeKind = kind;
  shape->properties = std::move(properties);
  shape->positioning.width = 2000;
  shape->positioning.height = 1000;
  return shape;
}

template <class T>
std::unique_ptr<T> Make(TDrawingObject& shape, TGraphicsState& state) {
  // On success, ownership moves from the generic pointer to the typed one through release. If the
  // graphic has another type, it is destroyed here and nullptr is returned, which the tests catch
  // with ASSERT_TRUE.
  std::unique_ptr<TPageGraphic> graphic = shape.CreateGraphic(state, 1);
  auto* element = dynamic_cast<T*>(graphic.get());
  if (!element) return nullptr;
  graphic.release();
  return std::unique_ptr<T>(element);
}

}  // namespace

TEST(DrawingObjects, TextBoxDefaults) {
  TRecordingState state;
  auto shape = Shape(6);
  auto box = Make<TTextBox>(*shape, state);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->insetLeft, 144);
  EXPECT_EQ(box->insetTop, 72);
  EXPECT_EQ(box->insetRight, 144);
  EXPECT_EQ(box->insetBottom, 72);
  EXPECT_EQ(box->penWidth, 15);
  EXPECT_EQ(box->penStyle, psSolid);
  EXPECT_EQ(box->outline, 1);
  EXPECT_EQ(box->fillColor, 0xFFFFFFu);
  EXPECT_EQ(box->wrapDistLeft, 180);
  EXPECT_EQ(box->wrapDistTop, 0);
  EXPECT_EQ(box->wrapDistRight, 180);
  EXPECT_EQ(box->wrapDistBottom, 0);
  EXPECT_EQ(box->GetWidth(), 2000);
  EXPECT_EQ(box->GetHeight(), 1000);
  // Kind 8 also yields a text box, but its four insets are expected to sum to zero.
  auto frame = Make<TTextBox>(*Shape(8), state);
  EXPECT_EQ(frame->insetLeft + frame->insetTop + frame->insetRight + frame->insetBottom, 0);
}

TEST(DrawingObjects, PropertiesAndTheirUnits) {
  // Sizes in EMUs are turned into twips at 635 EMUs each, so 91440 gives 144 and 12700 gives 20.
  // An empty value, a non-integer, a non-number, a value beyond int32 and a name that only starts
  // with the wanted one all give the default; a negative integer is kept.
  struct Case {
    const char* property;
    const char* name;
    int32_t defaultValue;
    bool emu;
    int32_t value;
  } cases[] = {
      {"dxTextLeft=91440", "dxTextLeft", 144, true, 144},
      {"lineWidth=12700", "lineWidth", 15, true, 20},
      {"lineWidth=", "lineWidth", 15, true, 15},
      {"lineWidth=1.5", "lineWidth", 15, true, 15},
      {"fillColor=red", "fillColor", 0xFFFFFF, false, 0xFFFFFF},
      {"fillColor=255", "fillColor", 0xFFFFFF, false, 255},
      {"fLine=-1", "fLine", 1, false, -1},
      {"fLine=99999999999", "fLine", 1, false, 1},
      {"fLineX=0", "fLine", 1, false, 1},
  };
  for (const Case& c : cases) {
    TDrawingObject shape;
    // The lookup must pass over "other=5" to find the property under test.
    shape.properties = {"other=5", c.property};
    const int32_t value = c.emu ? shape.GetEmuProperty(c.name, c.defaultValue) : shape.GetIntProperty(c.name, c.defaultValue);
    EXPECT_EQ(value, c.value) << c.property;
  }
  // A faulty property takes its default when the element is made, too.
  TRecordingState state;
  auto box = Make<TTextBox>(*Shape(4 + 2, {"lineWidth=1.5", "fillColor=red"}), state);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->penWidth, 15);
  EXPECT_EQ(box->fillColor, 0xFFFFFFu);
}

TEST(DrawingObjects, KindsAndPenStyles) {
  TRecordingState state;
  struct Case {
    int32_t kind;
    bool made;
  } kinds[] = {{0, true}, {2, true}, {3, true}, {4, true}, {5, true}, {7, true}, {23, true}, {99, true}, {9, false}};
  // Every listed kind but 9 must give a graphic; kind 9 gives nullptr.
  for (const Case& c : kinds) EXPECT_EQ(Shape(c.kind)->CreateGraphic(state, 1) != nullptr, c.made) << c.kind;
  // Maps each lineDashing value to the pen style the rectangle must get; values such as 0, 5 and
  // 12 give psSolid.
  const std::pair<int, uint8_t> dashes[] = {{0, psSolid}, {5, psSolid}, {2, psDot},   {6, psDot},
                                             {3, psDashDot}, {10, psDashDot}, {4, psDashDotDot}, {11, psDashDotDot},
                                             {1, psDash},   {8, psDash},   {12, psSolid}};
  for (auto [dashing, style] : dashes) {
    auto rect = Make<TRectangle>(*Shape(4, {"lineDashing=" + std::to_string(dashing)}), state);
    EXPECT_EQ(rect->penStyle, style) << dashing;
  }
}

TEST(DrawingObjects, ShapesDrawAtTheirPlace) {
  TRecordingState state;
  auto line = std::make_unique<TPolyLine>();
  line->points = {{0, 0}, {1000, 500}};
  line->left = 3000;
  line->top = 4000;
  // Polyline points are offset by left and top, so (1000,500) is drawn at 4000,4500.
  state.DrawGraphic(0, 0, line.get());

  // lineWidth=6350 is 10 twips, recorded as pen 10; the rectangle spans left,top to
  // left+2000,top+1000.
  auto rect = Make<TRectangle>(*Shape(4, {"fillColor=255", "lineWidth=6350"}), state);
  rect->left = 100;
  rect->top = 200;
  state.DrawGraphic(0, 0, rect.get());

  auto arc = std::make_unique<TArc>();
  arc->SetWidth(100);
  arc->SetHeight(50);
  state.DrawGraphic(0, 0, arc.get());
  // Flipping both axes moves the arc's box and swaps its start and end points, as the fourth
  // recorded call shows.
  arc->flipX = 1;
  arc->flipY = 1;
  state.DrawGraphic(0, 0, arc.get());

  TGroupGraphic group;
  group.SetWidth(10);
  group.SetHeight(10);
  group.left = 50;
  group.elements.push_back(std::make_unique<TRectangle>());
  group.elements.back()->SetWidth(5);
  group.elements.back()->SetHeight(5);
  // The group-end marker draws nothing; only the rectangle, shifted by the group's left of 50, is
  // recorded.
  group.elements.push_back(std::make_unique<TGroupEndDummy>());
  group.elements.back()->SetWidth(5);
  state.DrawGraphic(0, 0, &group);
  EXPECT_EQ(state.Calls(),
            "Polyline 3000,4000 4000,4500\n"
            "Rectangle 100,200-2100,1200 pen 10 style 0 fill 255\n"
            "Arc 0,-50-200,50 100,50 0,0\n"
            "Arc -100,0-100,100 0,0 100,50\n"
            "Rectangle 50,0-55,5 pen 0 style 0 fill 16777215\n");
  EXPECT_EQ(state.GetPenWidth(), 0);  // the pen is set back
}

TEST(DrawingObjects, TextBoxesFormatAndDrawTheirText) {
  // Horizontal flow leaves 2000 - 144 - 144 for the text. Both rotated flows leave the height less
  // the top and bottom insets, 1000 - 72 - 72.
  struct Case {
    const char* flow;
    int32_t lineWidth;  // of the formatted text
    const char* at;     // where its first line is drawn
    int32_t angle;
  } cases[] = {
      {"txflTextFlow=0", 2000 - 288, "At 1144,2232", 0},
      {"txflTextFlow=2", 1000 - 144, "At 1304,2928", 900},
      {"txflTextFlow=1", 1000 - 144, "At 2696,2072", -900},
  };
  for (const Case& c : cases) {
    TRecordingState state;
    auto shape = Shape(6, {c.flow});
    shape->text = std::make_unique<TParagraphText>();
    auto p = std::make_unique<TTextParagraph>();
    p->AppendText("Hei");
    shape->text->Append(std::move(p));
    auto box = Make<TTextBox>(*shape, state);
    ASSERT_TRUE(box);
    ASSERT_EQ(box->lines->Count(), 1);
    EXPECT_EQ(box->lines->Items(0)->availableWidth, c.lineWidth) << c.flow;
    box->left = 1000;
    box->top = 2000;
    // Formatting inside Make can record calls of its own; clearing them makes the outline the
    // first call.
    state.calls.clear();
    state.DrawGraphic(0, 0, box.get());
    EXPECT_EQ(state.calls.at(0), "Rectangle 1000,2000-3000,3000 pen 15 style 0 fill 16777215");
    EXPECT_EQ(state.calls.at(1), "Save");
    EXPECT_EQ(state.calls.at(2), "Clip 0,2000-3000,2928");
    EXPECT_EQ(state.calls.at(3), c.at) << c.flow;
    EXPECT_EQ(state.GetTextAngle(), c.angle);
    EXPECT_EQ(state.calls.back(), "Restore");
  }
  // Insets that leave no width: no text, only the outline.
  TRecordingState state;
  // 635000 EMUs is 1000 twips on each side, which uses up the whole width of 2000, so no line is
  // formatted.
  auto shape = Shape(6, {"dxTextLeft=635000", "dxTextRight=635000"});
  shape->text = std::make_unique<TParagraphText>();
  shape->text->Append(std::make_unique<TTextParagraph>());
  auto box = Make<TTextBox>(*shape, state);
  EXPECT_EQ(box->lines->Count(), 0);
}
