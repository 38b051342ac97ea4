/*
 * Tests three parts of the graphics-state layer: Blend's colour mixing, TFontList's sparse font
 * table with its RTF output and copy, and TGraphicsState's DrawGraphic with the capture and
 * restore of text state. Two small doubles help the last test: a page graphic of fixed size, and a
 * state that records only its text-state setters. Together they show which rectangle a graphic is
 * drawn into and the order in which RestoreTextState calls the setters.
 */
#include "pdf/print/GraphicsState.h"

#include <gtest/gtest.h>

using namespace pagrin;

TEST(Blend, Colours) {
  struct Case {
    uint32_t c1, c2;
    float f;
    uint32_t result;
  } cases[] = {
      {0xFF0000, 0x0000FF, 0.25f, 0x4000BF}, {clNone, 0x000000, 0.5f, 0x808080},
      {0x000000, 0xFFFFFF, 0.3f, 0xB2B2B2},  {0, 0, 0, clNone},
      {clNone, clNone, 0.3f, clNone},        {0x00FF00, 0x123456, 0, 0x123456},
      // Halves to the even neighbour, byte by byte: 0.5, 2.5, 4.5, 1.5.
      {0x03090501, 0x00000000, 0.5f, 0x02040200},
  };
  // The expected colour is printed in hex when a case fails.
  for (const Case& c : cases) EXPECT_EQ(Blend(c.c1, c.c2, c.f), c.result) << std::hex << c.result;
}

TEST(TFontList, SparseTableIndexAndCopy) {
  TFontList list;
  EXPECT_EQ(list.IndexOf(std::make_shared<TRtfFontInfo>(0, "Arial", "", 2, 0, 0, "")), -1);
  // Fonts sit at the indices they are added under, so entries at 0 and 3 leave a gap at 1 and make
  // 3 the last index.
  list.AddFontInfo(0, "Times New Roman", "", 2, ffRoman, 0, "");
  list.AddFontInfo(3, "Arial", "020b0604020202020204", 0, ffSwiss, 0, "Helvetica");
  EXPECT_EQ(list.GetLastIndex(), 3);
  EXPECT_EQ(list.GetFont(1), nullptr);
  EXPECT_EQ(list.GetFont(500), nullptr);
  // IndexOf compares names only, not font numbers, and the next line shows the comparison is
  // case-sensitive.
  EXPECT_EQ(list.IndexOf(std::make_shared<TRtfFontInfo>(9, "Arial", "", 0, 0, 0, "")), 3);
  EXPECT_EQ(list.IndexOf(std::make_shared<TRtfFontInfo>(9, "arial", "", 0, 0, 0, "")), -1);
  // A new name goes to the slot after the last index, 4, but keeps its own font number 9, which
  // the table writes and the copy uses.
  EXPECT_EQ(list.AddOrFind(std::make_shared<TRtfFontInfo>(9, "Courier New", "", 0, 0, 0, "")), 4);

  kor::MemoryStream out;
  list.WriteFontTable(out);
  // Entries come out in index order, each after CRLF and tagged by font number. Pitch 2 adds
  // \fprq2 and family 0 gives \fnil. Panose and alternate name are written only when given.
  EXPECT_EQ(out.Data(),
            "\r\n{\\f0\\froman\\fcharset0 \\fprq2 Times New Roman;}"
            "\r\n{\\f3\\fswiss\\fcharset0 {\\*\\panose 020b0604020202020204}Arial{\\*\\falt Helvetica};}"
            "\r\n{\\f9\\fnil\\fcharset0 Courier New;}");

  TFontList copy;
  // CopyTo places each entry at its font number, so the entry at index 4 of the list is found at 9
  // in the copy, and gaps stay empty.
  list.CopyTo(copy);
  EXPECT_NE(copy.GetFont(0), nullptr);
  EXPECT_NE(copy.GetFont(3), nullptr);
  EXPECT_EQ(copy.GetFont(1), nullptr);
  EXPECT_NE(copy.GetFont(9), nullptr);  // copied under its font number
  EXPECT_NE(copy.GetFont(3), list.GetFont(3));  // new entries
}

TEST(TFontList, PlainEntryText) {
  TFontList list;
  list.AddFontInfo(2, "Arial", "", 0, ffSwiss, 0, "");
  kor::MemoryStream out;
  list.WriteFontTable(out);
  EXPECT_EQ(out.Data(), "\r\n{\\f2\\fswiss\\fcharset0 Arial;}");
}

namespace {
// A graphic of a fixed 30 by 20 twips that counts Draw calls, keeps the last rectangle and has a
// settable emptiness.
class Box : public TPageGraphic {
 public:
  bool empty = false;
  int draws = 0;
  TRect last;
  void Draw(TGraphicsState&, const TRect& rect) override {
    ++draws;
    last = rect;
  }
  bool IsEmpty() override { return empty; }
  int32_t GetHeight() override { return 20; }
  int32_t GetWidth() override { return 30; }
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t) override {}
  void DoDraw(TGraphicsState&, const TRect&) override {}
};

// Records the text-state calls in order.
class Recorder : public TGraphicsState {
 public:
  // Each text-state setter appends its name, so the string shows the order of calls. The getters
  // return distinct values so the captured fields can be checked.
  std::string calls;
  int32_t GetFontSize() override { return 240; }
  void SetFontSize(int32_t) override { calls += "size "; }
  int32_t GetPenWidth() override { return 0; }
  void SetPenWidth(int32_t) override {}
  int32_t GetPenStyle() override { return 0; }
  void SetPenStyle(int32_t) override {}
  uint32_t GetPenColor() override { return 0; }
  void SetPenColor(uint32_t) override {}
  uint32_t GetBrushColor() override { return 0; }
  void SetBrushColor(uint32_t) override {}
  void SetTextAngle(int32_t) override {}
  int32_t GetTextAngle() override { return 0; }
  void SetFontStyle(uint32_t) override { calls += "style "; }
  uint32_t GetFontStyle() override { return fsBold; }
  void SetCharSpacing(int32_t) override { calls += "spacing "; }
  int32_t GetCharSpacing() override { return 0; }
  void SetTextRise(int32_t) override { calls += "rise "; }
  int32_t GetTextRise() override { return -10; }
  void SetFontColor(uint32_t) override { calls += "colour "; }
  uint32_t GetFontColor() override { return 0xFF; }
  void SetBackColor(uint32_t) override { calls += "back"; }
  uint32_t GetBackColor() override { return 0xFFFFFF; }
  uint32_t GetCapabilities() override { return 0; }
  void SetOrigin(TPoint, TPoint&) override {}
  void FillRect(const TRect&) override {}
  void DrawPicture(int32_t, int32_t, TXGraphic*) override {}
  void StretchDraw(const TRect&, TXGraphic*) override {}
  void MoveTo(int32_t, int32_t) override {}
  void TextExtent(const char*, int32_t, TSize&) override {}
  void TextExtentWide(const char16_t*, int32_t, TSize&) override {}
  void SaveState() override {}
  void RestoreState() override {}
  void TextOut(const char*, int32_t) override {}
  void TextOutAt(int32_t, int32_t, const char*, int32_t) override {}
  void TextOutWide(const char16_t*, int32_t) override {}
  void SetClipRect(const TRect&) override {}
  void TextOutStr(int32_t, int32_t, const std::string&) override {}
  void SetFontIndex(int32_t) override { calls += "font "; }
  int32_t GetFontIndex() override { return 3; }
  void SetTextJustify(int32_t, int32_t) override {}
  void GetTextMetrics(TTextMetricValues&) override {}
  void LineTo(int32_t, int32_t) override {}
  void Arc(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
  void Polyline(const TPoint*, int32_t) override {}
  void PolyBezier(const TPoint*, int32_t) override {}
  void PolyBezierTo(const TPoint*, int32_t) override {}
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override {}
  void RoundRect(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
};
}  // namespace

TEST(TGraphicsState, DrawGraphicSkipsEmptyElementsAndRestoresFontFirst) {
  Recorder state;
  Box box;
  // The rectangle starts at the given point and spans the graphic's own size: 100 + 30 = 130, 200
  // + 20 = 220.
  state.DrawGraphic(100, 200, &box);
  EXPECT_EQ(box.draws, 1);
  EXPECT_EQ(box.last.right, 130);
  EXPECT_EQ(box.last.bottom, 220);
  box.empty = true;
  // An empty graphic and a null pointer are both skipped, leaving the count at one.
  state.DrawGraphic(0, 0, &box);
  state.DrawGraphic(0, 0, nullptr);
  EXPECT_EQ(box.draws, 1);

  const TTextState saved = CaptureTextState(state);
  EXPECT_EQ(saved.fontIndex, 3);
  EXPECT_EQ(saved.textRise, -10);
  RestoreTextState(state, saved);
  // All seven setters are called, even though every value equals what the getters already return.
  EXPECT_EQ(state.calls, "font size style spacing rise colour back");

  int changes = 0;
  // Changed marks the graphic modified and calls OnChange once with it.
  box.OnChange = [&](TXGraphic&) { ++changes; };
  box.Changed();
  EXPECT_TRUE(box.Modified());
  EXPECT_EQ(changes, 1);
}
