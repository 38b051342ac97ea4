// The preview's pages without a window: sizes at a screen's resolution,
// pages stacked with their outlines, landscape sections turned, and the
// exposed part painted alone exactly as in the whole picture.
#include <gtest/gtest.h>

#include <cmath>

#include "ReaderFixture.h"
#include "ReferenceImage.h"
#include "preview/Preview.h"

using namespace rtf;
using namespace rtf::test;
using platform::gfx::CairoCanvas;

namespace {

// A4 paper in twips, 11906 by 16838, with 1800 side margins and 1440 top and bottom margins; the
// \page puts the second paragraph on a page of its own.
std::string TwoPages() {
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440"
         "\\margb1440\\f0\\fs24 F\\'f8rste side med litt tekst.\\par\\page Andre side.\\par}";
}

// Paints from the top left of the pages at 96 pixels per inch and passes Paint's result, the
// height the pages need, back through `needed` when asked.
platform::gfx::Bitmap PaintAll(TPreviewPages& pages, int width, int height, int* needed = nullptr) {
  auto canvas = CairoCanvas::CreateImage(width, height, 96);
  int h = pages.Paint(*canvas, 0, 0, width, height);
  if (needed) *needed = h;
  return canvas->ToBitmap();
}

// Whether a row of pixels holds a dark run across most of its width (a page edge).
bool DarkRow(const platform::gfx::Bitmap& b, int y) {
  int dark = 0;
  for (int x = 0; x < b.width; ++x)
    if ((b.At(x, y) & 0xFF) < 200) ++dark;
  // More than three quarters of the row must be dark, judged by the lowest byte of each pixel; at
  // 794 pixels that means 596 or more.
  return dark > b.width * 3 / 4;
}

}  // namespace

TEST(Preview, AnA4PageIs793PixelsWideAt96PixelsPerInch) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf(TwoPages()));
  // 1440 twips per inch over 96 pixels gives 15 twips a pixel; 11906 / 15 = 793.7, and the width
  // drops the fraction.
  EXPECT_EQ(pages.ControlWidth(), 793);
  pages.Clear();
  EXPECT_EQ(pages.ControlWidth(), 0);
  auto canvas = CairoCanvas::CreateImage(10, 10, 96);
  EXPECT_EQ(pages.Paint(*canvas, 0, 0, 10, 10), -1);
}

TEST(Preview, PagesStandOneBelowTheOtherEachWithItsOutline) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf(TwoPages()));
  int needed = 0;
  platform::gfx::Bitmap image = PaintAll(pages, 794, 2260, &needed);
  // Two page heights plus 200 twips: 33876 / 15 = 2258.4, rounded to 2258, so the 2260-row image
  // holds all of it.
  EXPECT_EQ(needed, static_cast<int>(std::lround((2 * 16838 + 200) / 15.0)));
  // The outlines: the first page's top, the edge between the pages, the second page's foot.
  EXPECT_TRUE(DarkRow(image, 0));
  // 16838 / 15 = 1122.5, which truncates to 1122, so the edge may fall on that row or the next.
  int between = 16838 / 15;
  EXPECT_TRUE(DarkRow(image, between) || DarkRow(image, between + 1));
  // 33676 / 15 = 2245.07, so the foot is row 2245 or the row above it.
  int foot = 2 * 16838 / 15;
  EXPECT_TRUE(DarkRow(image, foot) || DarkRow(image, foot - 1));
  EXPECT_FALSE(DarkRow(image, between / 2));

  std::string message;
  // Only a Differs result fails; any other result of the comparison passes.
  EXPECT_NE(platform::gfx::test::CompareWithReference(image, std::string(PENVIK_TEST_DATA) + "/preview-two-pages-96dpi.png",
                                                      message),
            platform::gfx::test::ReferenceResult::Differs)
      << message;
}

TEST(Preview, ALandscapeSectionIsTurnedAndFixedMarginsFrameTheText) {
  struct Case {
    const char* words;
    bool useDocMargins;
    int32_t width, height;  // the page shown, twips
  } cases[] = {
      {"\\landscape", true, 16838, 11906},
      {"", false, 11906 + 60 - 3600, 16838 + 60 - 2880},
  };
  // The landscape case swaps A4's sides. Without the document's margins, the page shown is the
  // paper less both margins plus 60 twips, 8366 by 14018.
  for (const Case& c : cases) {
    TPreviewPages pages(96);
    pages.UseDocMargins = c.useDocMargins;
    pages.SetDocument(ReadRtf(std::string("{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440"
                                          "\\margb1440") +
                              c.words + " Tekst.\\par}"));
    int needed = 0;
    PaintAll(pages, 1200, 1200, &needed);
    // Landscape: (11906 + 200) / 15 = 807.1, so 807. Framed case: 14218 / 15 = 947.9, so 948.
    EXPECT_EQ(needed, static_cast<int>(std::lround((c.height + 200) / 15.0))) << c.words;
    pages.ComputePageFrame();
    // Either the document's left margin of 1800, or half of the 60 extra twips when fixed margins
    // frame the text.
    EXPECT_EQ(pages.Formatter.Margins.left, c.useDocMargins ? 1800 : 30);
  }
}

TEST(Preview, AnExposedPartPaintsAsInTheWholePicture) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf(TwoPages()));
  platform::gfx::Bitmap whole = PaintAll(pages, 794, 2260);
  const int x = 100, y = 1050, w = 400, h = 200;  // across the edge between the pages
  auto canvas = CairoCanvas::CreateImage(w, h, 96);
  pages.Paint(*canvas, x, y, w, h);
  platform::gfx::Bitmap part = canvas->ToBitmap();
  platform::gfx::Bitmap cut;
  cut.width = w;
  cut.height = h;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) cut.pixels.push_back(whole.At(x + col, y + row));
  // Rows 1050 to 1249 cross the page edge at row 1122; at most 1% of the part's pixels, 800 of
  // 80000, may differ far from the whole picture.
  EXPECT_LE(platform::gfx::test::FarPixels(part, cut), w * h / 100);
}

TEST(Preview, ZoomScalesTheNeededHeight) {
  TPreviewPages pages(96);
  pages.Zoom = 0.5;
  pages.SetDocument(ReadRtf(TwoPages()));
  int needed = 0;
  PaintAll(pages, 400, 1200, &needed);
  // Half of the unzoomed 2258.4 pixels: 33876 * 0.5 / 15 = 1129.2, rounded to 1129.
  EXPECT_EQ(needed, static_cast<int>(std::lround((2 * 16838 + 200) * 0.5 / 15.0)));
}
