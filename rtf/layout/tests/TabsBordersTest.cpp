/*
 * Exercises tab stop lookup and border definitions. TTabs is built with a default step, stops are
 * added by setting a kind and a position and then committing, and NextTabStop picks from the stops
 * before the default grid. TBorderDef is checked through its side setters, Assign, ClearBorders
 * and IsEqual. DrawFrame is checked by the fills it leaves on the fixture's recording canvas:
 * their rectangles, colours and order.
 */
#include "rtf/layout/TabsBorders.h"

#include "testsupport/rtf/LayoutFixture.h"

using namespace rtf;
using rtf::test::LayoutFixture;
using Kind = platform::gfx::RecordingCanvas::Kind;

TEST(TabStops, NextStopFromStopsAndDefaultSteps) {
  struct Case {
    int32_t step;
    bool withStops;
    int32_t x;
    TTabStop expected;
  };
  // The returned stop must lie strictly past x: with step 720, x 700 gives 720 but x 720 gives
  // 1440. With stops at 1000 and 3000, only the first takes the kind set before it; the second
  // commits as tkLeft. At -100 the default grid still yields 0.
  const Case cases[] = {
      {720, false, 0, {720, tkLeft}},
      {720, false, 720, {1440, tkLeft}},  // a stop exactly at x is never returned
      {720, false, 700, {720, tkLeft}},
      {0, false, 0, {1500, tkLeft}},      // step 0 stands for 1500
      {0, false, 1500, {3000, tkLeft}},
      {720, true, 999, {1000, tkRight}},
      {720, true, 1000, {3000, tkLeft}},
      {720, true, 3000, {3600, tkLeft}},  // past the stops: the default ones
      {720, false, 40000, {40320, tkLeft}},  // beyond 16 bits: no wrap-around
      {720, false, -100, {0, tkLeft}},
  };
  for (const Case& c : cases) {
    TTabs tabs(c.step);
    if (c.withStops) {
      tabs.SetNextStopKind(tkRight);
      tabs.SetNextStopPosition(1000);
      tabs.CommitStop();
      tabs.SetNextStopPosition(3000);
      tabs.CommitStop();
    }
    EXPECT_EQ(tabs.NextTabStop(c.x), c.expected) << "step " << c.step << " x " << c.x;
  }
}

TEST(TabStops, StopsBeyondTheThirtyThirdAndTheirKindsAreIgnored) {
  TTabs tabs(720);
  for (int i = 1; i <= 33; ++i) {
    tabs.SetNextStopKind(tkCentered);
    tabs.SetNextStopPosition(i * 100);
    tabs.CommitStop();
  }
  ASSERT_EQ(tabs.StopCount, 33);
  // A copy is kept so the refused 34th commit can be checked stop by stop against the earlier
  // state.
  TTabs before = tabs;
  tabs.SetNextStopKind(tkRight);  // would have written past the last entry
  tabs.SetNextStopPosition(9999);
  tabs.CommitStop();
  EXPECT_EQ(tabs.StopCount, 33);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(tabs.Stops[i], before.Stops[i]);
  // 3300 is the last stop, so the default grid answers: 5 × 720 = 3600, with the refused right
  // kind unused.
  EXPECT_EQ(tabs.NextTabStop(3300), (TTabStop{3600, tkLeft}));
  // Positions are 16-bit: they saturate.
  TTabs far(0);
  far.SetNextStopPosition(100000);
  far.CommitStop();
  EXPECT_EQ(far.Stops[0].Position, 32767);
}

namespace {

// A box with every property set, so each equality case can differ from an equal baseline in one
// attribute only.
std::shared_ptr<TBorderDef> Boxed(int16_t space = 40) {
  auto def = std::make_shared<TBorderDef>();
  def->SetSideWidth(bgAll, 20);
  def->SetSideSpace(bgAll, space);
  def->SetSideColor(bgAll, 0x0000FF);
  def->SetSideStyle(bgAll, 1);
  def->SetIndent(0, 720);
  return def;
}

}  // namespace

TEST(Borders, EqualityComparesIndentsAndEverySide) {
  auto a = Boxed();
  EXPECT_TRUE(a->IsEqual(Boxed().get()));
  struct Case {
    const char* change;
    void (*apply)(TBorderDef&);
  };
  // Each case changes one property of a fresh box, and any single difference must make IsEqual
  // false.
  const Case cases[] = {
      {"space of one side", [](TBorderDef& d) { d.SetSideSpace(bsRight, 41); }},
      {"width", [](TBorderDef& d) { d.SetSideWidth(bsTop, 21); }},
      {"colour", [](TBorderDef& d) { d.SetSideColor(bsBottom, 0); }},
      {"style", [](TBorderDef& d) { d.SetSideStyle(bsLeft, 2); }},
      {"right indent", [](TBorderDef& d) { d.SetIndent(1, 10); }},
  };
  for (const Case& c : cases) {
    auto b = Boxed();
    c.apply(*b);
    EXPECT_FALSE(a->IsEqual(b.get())) << c.change;
  }
  // A null argument compares as unequal, not as a crash.
  EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST(Borders, GroupSettersAndClearing) {
  TBorderDef def;
  def.SetSideWidth(bgTopBottom, 10);
  def.SetSideWidth(bgLeftRight, 30);
  EXPECT_EQ(def.GetWidth(bsTop), 10);
  EXPECT_EQ(def.GetWidth(bsBottom), 10);
  EXPECT_EQ(def.GetWidth(bsLeft), 30);
  EXPECT_EQ(def.GetWidth(bsRight), 30);
  // 70000 is above the int16 maximum, so the stored space is 32767.
  def.SetSideSpace(bsLeft, 70000);  // 16-bit: saturates
  EXPECT_EQ(def.GetSpace(bsLeft), 32767);
  TBorderDef copy;
  copy.Assign(def);
  EXPECT_TRUE(copy.IsEqual(&def));
  // After clearing, the copy must equal a default-constructed definition, so clearing resets every
  // side and indent.
  copy.ClearBorders();
  TBorderDef empty;
  EXPECT_TRUE(copy.IsEqual(&empty));
}

using BorderDrawing = LayoutFixture;

TEST_F(BorderDrawing, FrameDrawsTopAndBottomInsideAndTheSidesOutside) {
  TBorderDef def;
  def.SetSideWidth(bsTop, 30);
  def.SetSideWidth(bsBottom, 45);
  def.SetSideWidth(bsLeft, 60);
  def.SetSideWidth(bsRight, 75);
  def.SetSideSpace(bsLeft, 100);
  def.SetSideSpace(bsRight, 200);
  def.SetSideColor(bsTop, 1);
  def.SetSideColor(bsBottom, 2);
  def.SetSideColor(bsLeft, 3);
  def.SetSideColor(bsRight, 4);
  surface.SetBackColor(0x00ABCDEF);
  def.DrawFrame(surface, MakeRect(1000, 2000, 5000, 3000), 0, TFrameSides{1, 1, 1, 1});
  auto fills = Ops(Kind::Fill);
  // The side bars are drawn outside the widened rectangle: left 900 − 60 = 840, right 5200 + 75 =
  // 5275. The top and bottom are drawn inside it: top 2000 + 30 = 2030, bottom 3000 − 45 = 2955.
  ASSERT_EQ(fills.size(), 4u);
  // Widened by the side spaces to 900 .. 5200; in the order left, bottom, right, top.
  EXPECT_EQ(fills[0].rect, MakeRect(840, 2000, 900, 3000));
  EXPECT_EQ(fills[0].color, 3u);
  EXPECT_EQ(fills[1].rect, MakeRect(900, 2955, 5200, 3000));
  EXPECT_EQ(fills[1].color, 2u);
  EXPECT_EQ(fills[2].rect, MakeRect(5200, 2000, 5275, 3000));
  EXPECT_EQ(fills[2].color, 4u);
  EXPECT_EQ(fills[3].rect, MakeRect(900, 2000, 5200, 2030));
  EXPECT_EQ(fills[3].color, 1u);
  // Drawing with the side colours must leave the surface's back colour as it was set before.
  EXPECT_EQ(surface.BackColor, 0x00ABCDEFu);
  // Only the flagged sides.
  canvas.ClearOps();
  // Only the second flag is set, and the one fill has the top's colour 1.
  def.DrawFrame(surface, MakeRect(1000, 2000, 5000, 3000), 0, TFrameSides{0, 1, 0, 0});
  ASSERT_EQ(Ops(Kind::Fill).size(), 1u);
  EXPECT_EQ(Ops(Kind::Fill)[0].color, 1u);
}
