/*
 * Checks the drawing state the base Canvas keeps, as seen through a RecordingCanvas. The tests
 * cover text placement and the moving current point, clamping at the int32 limit, character extra
 * and justification, save/restore with clipping, the window origin, dropping of empty fills, and
 * the DC-style helpers.
 */
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include "platform/gfx/RecordingCanvas.h"

using namespace platform::gfx;

namespace {
// A negative height asks for the em height, 240 twips.
FontPtr Arial() { return FontEngine::Instance().CreateFont({"Arial", -240}); }
}  // namespace

TEST(Canvas, TextGoesOnTheBaselineAtTheCurrentPointWhichMovesOn) {
  RecordingCanvas c;
  c.SelectFont(Arial());
  c.MoveTo({100, 500});
  c.TextOut("Ai");
  ASSERT_EQ(c.Ops().size(), 1u);
  EXPECT_EQ(c.Ops()[0].points[0], (Point{100, 500}));
  EXPECT_EQ(c.Ops()[0].advances, (std::vector<int32_t>{160, 53}));
  // 100 plus the advances 160 and 53 gives 313.
  EXPECT_EQ(c.CurrentPos(), (Point{313, 500}));
  // With the last argument false, the current point stays where it was.
  c.TextOutUnicode(U"x", {}, false);
  EXPECT_EQ(c.CurrentPos(), (Point{313, 500}));
}

// Found by fuzzing the RTF reader: text drawn at the far edge of the
// coordinates moved the current point past it.
TEST(Canvas, TextAtTheEdgeOfTheCoordinatesStopsThere) {
  RecordingCanvas c;
  c.SelectFont(Arial());
  c.MoveTo({2147483647 - 10, 500});
  c.TextOut("Ai");
  // 2147483637 plus 213 would overflow, so the point is held at the largest int32.
  EXPECT_EQ(c.CurrentPos(), (Point{2147483647, 500}));
  c.SetCharExtra(2000000000);
  EXPECT_EQ(c.TextWidth("AiAi"), 2147483647);
}

TEST(Canvas, CharacterExtraAndJustificationShareOutExactly) {
  RecordingCanvas c;
  c.SelectFont(Arial());
  int32_t plain = c.TextWidth("a b c d");
  c.SetCharExtra(5);
  // Seven characters, spaces included, each get 5 more.
  EXPECT_EQ(c.TextWidth("a b c d"), plain + 7 * 5);
  c.SetCharExtra(0);
  c.SetJustification(10, 3);
  std::vector<int32_t> a = c.Advances(U"a b c d");
  int32_t blank = FontEngine::Instance().CreateFont({"Arial", -240})->Advance(U' ');
  // 10 spread over 3 blanks is 3 each with 1 left over, and the leftover goes to the first blank.
  // Indexes 1, 3 and 5 are the blanks.
  EXPECT_EQ(a[1], blank + 4);
  EXPECT_EQ(a[3], blank + 3);
  EXPECT_EQ(a[5], blank + 3);
  EXPECT_EQ(c.TextWidth("a b c d"), plain + 10);
  c.SetJustification(0, 0);
  EXPECT_EQ(c.TextWidth("a b c d"), plain);
}

TEST(Canvas, SaveRestoreAndClipping) {
  RecordingCanvas c;
  c.SetPen({PenStyle::Dot, 0x123456, 7});
  c.Save();
  c.SetPen({PenStyle::Solid, 0, 0});
  c.IntersectClip({0, 0, 100, 100});
  c.IntersectClip({50, 50, 200, 200});
  // The clips intersect: 0..100 with 50..200 leaves 50..100 on each axis.
  EXPECT_EQ(*c.Clip(), (Rect{50, 50, 100, 100}));
  c.Restore();
  EXPECT_FALSE(c.Clip().has_value());
  EXPECT_EQ(c.CurrentPen(), (Pen{PenStyle::Dot, 0x123456, 7}));
  c.Restore();  // unmatched: nothing happens
  EXPECT_EQ(c.CurrentPen().width, 7);
}

TEST(Canvas, WindowOriginShiftsOutputAndEmptyFillsAreDropped) {
  RecordingCanvas c;
  c.SetWindowOrigin({-1000, -500});
  c.DrawLine({0, 0}, {10, 10});
  c.FillRect({0, 0, 0, 100}, kBlack);
  c.FillRect({5, 5, 0, 0}, kBlack);  // reversed corners are put in order
  ASSERT_EQ(c.Ops().size(), 2u);
  // An origin of (-1000, -500) adds 1000 and 500 to each point. The zero-width fill recorded
  // nothing, so only two ops remain.
  EXPECT_EQ(c.Ops()[0].points, (std::vector<Point>{{1000, 500}, {1010, 510}}));
  EXPECT_EQ(c.Ops()[1].rect, (Rect{1000, 500, 1005, 505}));
  // 1440 twips per inch divided by the default 96 pixels per inch gives 15.
  EXPECT_EQ(c.TwipsPerPixel(), 15);
  EXPECT_THROW(c.SetScale(0), EGfxError);
}

TEST(Canvas, DeviceContextHelpersMeasureAPrefixAndMoveThePoint) {
  RecordingCanvas c;
  EXPECT_EQ(GetTextWidthDC(nullptr, "Ai", 2), 0);
  c.SelectFont(Arial());
  EXPECT_EQ(GetTextWidthDC(&c, "Aix", 2), c.TextWidth("Ai"));
  // A length past the end of the string measures the whole string.
  EXPECT_EQ(GetTextWidthDC(&c, "Ai", 99), c.TextWidth("Ai"));
  MoveToXY(c, 40, 70);
  EXPECT_EQ(c.CurrentPos(), (Point{40, 70}));
}
