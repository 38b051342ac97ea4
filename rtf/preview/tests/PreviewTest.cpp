// The preview's pages without a window: sizes at a screen's resolution,
// pages stacked with their outlines, landscape sections turned, and the
// exposed part painted alone exactly as in the whole picture.
#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/rtf/ReaderFixture.h"
#include "platform/gfx/RecordingCanvas.h"
#include "testsupport/gfx/ReferenceImage.h"
#include "rtf/preview/Preview.h"

using namespace rtf;
using namespace rtf::test;
using platform::gfx::CairoCanvas;

namespace {

std::string TwoPages() {
  return "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440"
         "\\margb1440\\f0\\fs24 F\\'f8rste side med litt tekst.\\par\\page Andre side.\\par}";
}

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
  return dark > b.width * 3 / 4;
}

}  // namespace

TEST(Preview, AnA4PageIs793PixelsWideAt96PixelsPerInch) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf(TwoPages()));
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
  EXPECT_EQ(needed, static_cast<int>(std::lround((2 * 16838 + 200) / 15.0)));
  // The outlines: the first page's top, the edge between the pages, the second page's foot.
  EXPECT_TRUE(DarkRow(image, 0));
  int between = 16838 / 15;
  EXPECT_TRUE(DarkRow(image, between) || DarkRow(image, between + 1));
  int foot = 2 * 16838 / 15;
  EXPECT_TRUE(DarkRow(image, foot) || DarkRow(image, foot - 1));
  EXPECT_FALSE(DarkRow(image, between / 2));

  std::string message;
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
  for (const Case& c : cases) {
    TPreviewPages pages(96);
    pages.UseDocMargins = c.useDocMargins;
    pages.SetDocument(ReadRtf(std::string("{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl1800\\margr1800\\margt1440"
                                          "\\margb1440") +
                              c.words + " Tekst.\\par}"));
    int needed = 0;
    PaintAll(pages, 1200, 1200, &needed);
    EXPECT_EQ(needed, static_cast<int>(std::lround((c.height + 200) / 15.0))) << c.words;
    pages.ComputePageFrame();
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
  EXPECT_LE(platform::gfx::test::FarPixels(part, cut), w * h / 100);
}

TEST(Preview, ZoomScalesTheNeededHeight) {
  TPreviewPages pages(96);
  pages.Zoom = 0.5;
  pages.SetDocument(ReadRtf(TwoPages()));
  int needed = 0;
  PaintAll(pages, 400, 1200, &needed);
  EXPECT_EQ(needed, static_cast<int>(std::lround((2 * 16838 + 200) * 0.5 / 15.0)));
}

namespace {

// The texts painted, each with the start of its baseline.
struct Painted {
  std::string text;
  platform::gfx::Point at;
};

std::vector<Painted> PaintTexts(TPreviewPages& pages) {
  platform::gfx::RecordingCanvas canvas(96);
  pages.Paint(canvas, 0, 0, 2000, 20000);
  std::vector<Painted> texts;
  for (const auto& op : canvas.Ops())
    if (op.kind == platform::gfx::RecordingCanvas::Kind::Text)
      texts.push_back({std::string(op.text.begin(), op.text.end()), op.points.at(0)});
  return texts;
}

}  // namespace

// Each section on its own page as the printer lays it out: its size turned
// with its orientation and its four margins, pages stacked at their own
// heights, and the container as wide as its widest page.
TEST(Preview, EachSectionShowsOnItsOwnPageWithItsOwnMargins) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl2400\\margr600"
                            "\\margt1440\\margb400\\f0 Smal\\par\\sect\\sectd\\sbkpage\\marglsxn5000 Innrykket\\par"
                            "\\sect\\sectd\\sbkpage\\lndscpsxn\\pgwsxn16838\\pghsxn11906 Liggende\\qr\\par}"));
  std::vector<Painted> texts = PaintTexts(pages);
  ASSERT_EQ(texts.size(), 3u);
  struct Expected {
    const char* text;
    int32_t left, pageTop;
  } expected[] = {{"Smal", 2400, 0}, {"Innrykket", 5000, 16838}, {"Liggende", 16838 - 600, 2 * 16838}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i].text, expected[i].text);
    EXPECT_GT(texts[i].at.y, expected[i].pageTop + 1440) << texts[i].text;
    EXPECT_LT(texts[i].at.y, expected[i].pageTop + 1440 + 400) << texts[i].text;
  }
  EXPECT_EQ(texts[0].at.x, 2400);
  EXPECT_EQ(texts[1].at.x, 5000);
  // Right-aligned on the turned page: it ends at the right margin.
  EXPECT_GT(texts[2].at.x, 16838 - 600 - 1500);
  EXPECT_EQ(pages.ControlWidth(), 1122);
  int needed = 0;
  PaintAll(pages, 100, 100, &needed);
  EXPECT_EQ(needed, static_cast<int>(std::lround((2 * 16838 + 11906 + 200) / 15.0)));
}

// "Side n av m": m is the document's page count from the first page on.
TEST(Preview, APageCountIsTheDocumentsPageCountFromTheFirstPage) {
  TPreviewPages pages(96);
  pages.SetDocument(ReadRtf("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Side {\\chpgn} av {\\numpages}\\page Side "
                            "{\\chpgn} av {\\numpages}\\page Side {\\chpgn} av {\\numpages}\\par}"));
  std::string all;
  for (const Painted& p : PaintTexts(pages)) all += p.text;
  EXPECT_EQ(all, "Side 1 av 3Side 2 av 3Side 3 av 3");
  // Painted again, the same.
  all.clear();
  for (const Painted& p : PaintTexts(pages)) all += p.text;
  EXPECT_EQ(all, "Side 1 av 3Side 2 av 3Side 3 av 3");
}
