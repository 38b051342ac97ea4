#include "platform/gfx/CairoCanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/gfx/ReferenceImage.h"
#include "platform/gfx/tests/SampleDrawing.h"
#include "library/core/Stream.h"

using namespace platform::gfx;
using platform::testing::Capture;

namespace {

std::string TempDir() {
  char dir[] = "/tmp/penvik-cairo-XXXXXX";
  if (!mkdtemp(dir)) return "/tmp";
  return dir;
}

}  // namespace

// The sample page against its reviewed rendering. PENVIK_UPDATE_REFERENCES=1
// writes a new reference to review instead.
TEST(CairoCanvas, SamplePageMatchesItsReviewedReference) {
  auto canvas = CairoCanvas::CreateImage(384, 288, 96);
  test::DrawSample(*canvas);
  canvas->Finish();
  Bitmap image = canvas->ToBitmap();
  PENVIK_EXPECT_MATCHES_REFERENCE(image, std::string(PENVIK_TEST_DATA) + "/sample-page-96dpi.png");
}

TEST(CairoCanvas, ThinRulesAndTheBackgroundReachThePixels) {
  auto canvas = CairoCanvas::CreateImage(96, 96, 96);
  canvas->FillRect({0, 0, 1440, 15}, MakeColor(255, 0, 0));  // one pixel high
  canvas->SetScale(2.0);
  canvas->FillRect({0, 360, 15, 375}, MakeColor(0, 0, 255));  // two pixels at scale 2
  Bitmap b = canvas->ToBitmap();
  EXPECT_EQ(b.At(50, 0), 0xFFFF0000u);
  EXPECT_EQ(b.At(50, 1), 0xFFFFFFFFu);
  EXPECT_EQ(b.At(0, 48), 0xFF0000FFu);
  EXPECT_EQ(b.At(1, 49), 0xFF0000FFu);
  EXPECT_EQ(b.At(2, 48), 0xFFFFFFFFu);
  EXPECT_EQ(b.At(0, 50), 0xFFFFFFFFu);
  EXPECT_THROW(CairoCanvas::CreateImage(0, 10), EGfxError);
}

TEST(CairoCanvas, PdfPagesCheckAndEmbedTheFonts) {
  kor::MemoryStream out;
  {
    auto pdf = CairoCanvas::CreatePdf(out, 5760, 4320);
    test::DrawSample(*pdf);
    pdf->NewPage(11906, 16838);
    pdf->MoveTo({1440, 1440});
    pdf->TextOut("Side 2");
    pdf->Finish();
  }
  ASSERT_EQ(out.Data().substr(0, 5), "%PDF-");
  std::string dir = TempDir(), file = dir + "/sample.pdf";
  kor::WriteFileBytes(file, out.Data());
  if (system("command -v qpdf >/dev/null 2>&1") == 0) {
    EXPECT_EQ(system(("qpdf --check " + file + " >/dev/null 2>&1").c_str()), 0);
  }
  if (system("command -v pdfinfo >/dev/null 2>&1") == 0) {
    std::string info = Capture("pdfinfo -f 1 -l 2 " + file);
    auto squeeze = [](std::string t) {
      std::string squeezed;
      for (char c : t)
        if (!(c == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed.push_back(c);
      return squeezed;
    };
    info = squeeze(info);
    EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 1 size: 288 x 216 pts"), std::string::npos) << info;
    EXPECT_NE(info.find("Page 2 size: 595.3 x 841.9 pts"), std::string::npos) << info;
    std::string fonts = Capture("pdffonts " + file);
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationMono"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << "a font is not embedded:\n" << fonts;
  }
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

TEST(CairoCanvas, PostScriptJobsCarryPagesAndComments) {
  kor::MemoryStream out;
  auto ps = CairoCanvas::CreatePostScript(out, 11906, 16838);
  ps->AddPostScriptComment("%%IncludeFeature: *MediaType Plain");
  ps->MoveTo({1440, 1440});
  ps->TextOut("Side 1");
  ps->NewPage();
  ps->TextOut("Side 2");
  ps->Finish();
  const std::string& text = out.Data();
  EXPECT_EQ(text.substr(0, 11), "%!PS-Adobe-");
  EXPECT_NE(text.find("%%Pages: 2"), std::string::npos);
  EXPECT_NE(text.find("%%IncludeFeature: *MediaType Plain"), std::string::npos);
}

TEST(CairoCanvas, AFailedWriteIsReportedByFinish) {
  struct FullDisk : kor::MemoryStream {
    using kor::MemoryStream::Write;
    void Write(const void*, size_t) override { throw kor::EStreamError("disk full"); }
  } disk;
  auto pdf = CairoCanvas::CreatePdf(disk, 11906, 16838);
  pdf->TextOut("x");
  EXPECT_THROW(pdf->Finish(), EGfxError);
}

namespace {

// Dark pixels inside a rectangle of pixels.
int DarkPixels(const Bitmap& b, int left, int top, int right, int bottom) {
  int dark = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if ((b.At(x, y) & 0xFF) < 128) ++dark;
  return dark;
}

}  // namespace

// Plain text is held back and drawn in runs; whatever comes between two
// texts must still land between them, and each text keeps its own clip.
TEST(CairoCanvas, TextKeepsItsPlaceAmongOtherDrawing) {
  auto canvas = CairoCanvas::CreateImage(192, 96, 96);
  canvas->SelectFont(FontEngine::Instance().CreateFont({"Arial", -360}));
  canvas->SetTransparent(true);
  canvas->MoveTo({0, 360});
  canvas->TextOut("MMMM");  // held back
  canvas->FillRect({0, 0, 1440, 720}, kWhite);  // must cover it
  canvas->MoveTo({1440, 360});
  canvas->TextOut("MMMM");
  canvas->IntersectClip({0, 720, 720, 1440});
  canvas->MoveTo({0, 1080});
  canvas->TextOut("MMMMMMMM");  // same face and colour, other clip: only its left half shows
  Bitmap b = canvas->ToBitmap();
  EXPECT_EQ(DarkPixels(b, 0, 0, 96, 48), 0);
  EXPECT_GT(DarkPixels(b, 96, 0, 192, 48), 20);
  EXPECT_GT(DarkPixels(b, 0, 48, 48, 96), 20);
  EXPECT_EQ(DarkPixels(b, 48, 48, 192, 96), 0);
}

TEST(CairoCanvas, TextStaysOnThePageItWasDrawnOn) {
  kor::MemoryStream out;
  {
    auto pdf = CairoCanvas::CreatePdf(out, 11906, 16838);
    pdf->SetTransparent(true);
    pdf->MoveTo({1440, 1440});
    pdf->TextOut("Forside");
    pdf->NewPage();
    pdf->MoveTo({1440, 1440});
    pdf->TextOut("Baksiden");
    pdf->Finish();
  }
  if (system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  std::string dir = TempDir(), file = dir + "/pages.pdf";
  kor::WriteFileBytes(file, out.Data());
  std::string first = Capture("pdftotext -f 1 -l 1 " + file + " -");
  std::string second = Capture("pdftotext -f 2 -l 2 " + file + " -");
  EXPECT_NE(first.find("Forside"), std::string::npos) << first;
  EXPECT_EQ(first.find("Baksiden"), std::string::npos) << first;
  EXPECT_NE(second.find("Baksiden"), std::string::npos) << second;
  std::remove(file.c_str());
  rmdir(dir.c_str());
}

namespace {

// One page of a PDF file as pixels at 96 per inch (poppler's rendering).
Bitmap RenderPdfPage(const std::string& pdf, int page) {
  std::string dir = TempDir(), file = dir + "/page.pdf", image = dir + "/page";
  kor::WriteFileBytes(file, pdf);
  std::string command = "pdftoppm -r 96 -png -singlefile -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " " + file + " " + image;
  Bitmap bitmap;
  if (system(command.c_str()) == 0) bitmap = DecodePng(kor::ReadFileBytes(image + ".png"));
  std::remove(file.c_str());
  std::remove((image + ".png").c_str());
  rmdir(dir.c_str());
  return bitmap;
}

// Pixels of a rectangle of pixels whose colour is near `rgb` (0xRRGGBB).
int PixelsOf(const Bitmap& b, uint32_t rgb, int left, int top, int right, int bottom) {
  int count = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      uint32_t p = b.At(x, y);
      auto near = [](int x1, int x2) { return x1 - x2 < 48 && x2 - x1 < 48; };
      if (near((p >> 16) & 0xFF, (rgb >> 16) & 0xFF) && near((p >> 8) & 0xFF, (rgb >> 8) & 0xFF) &&
          near(p & 0xFF, rgb & 0xFF))
        ++count;
    }
  return count;
}

}  // namespace

// On PDF pages fills are held back and joined too: each must still cover the
// text drawn before it and lie under the text drawn after it, and the joined
// rectangles must cover what they covered one by one. 15 twips are a pixel.
TEST(CairoCanvas, PdfFillsKeepTheirPlaceAmongTextAndTheirShape) {
  if (system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  kor::MemoryStream out;
  auto pdf = CairoCanvas::CreatePdf(out, 2880, 1440);
  pdf->SelectFont(FontEngine::Instance().CreateFont({"Arial", -360}));
  pdf->SetTransparent(true);
  auto px = [](int left, int top, int right, int bottom) { return Rect{left * 15, top * 15, right * 15, bottom * 15}; };
  // Text, then a white fill over it: the text is gone.
  pdf->MoveTo({0, 360});
  pdf->TextOut("MMMM");
  pdf->FillRect(px(0, 0, 96, 48), kWhite);
  // A black fill, then white text on it: the text shows.
  pdf->FillRect(px(96, 0, 144, 48), kBlack);
  pdf->SetTextColor(kWhite);
  pdf->MoveTo({96 * 15, 540});
  pdf->TextOut("MM");
  // Rectangles that join (side by side, one inside another, one below
  // another, one drawn right to left) and two that overlap without joining.
  for (Rect r : {px(0, 50, 20, 60), px(20, 50, 40, 60), px(10, 52, 30, 58), px(50, 50, 60, 70), px(50, 70, 60, 94),
                 px(90, 50, 70, 70), px(100, 50, 130, 60), px(120, 55, 150, 65)})
    pdf->FillRect(r, kBlack);
  // Red under blue where they overlap.
  pdf->FillRect(px(160, 50, 180, 70), MakeColor(255, 0, 0));
  pdf->FillRect(px(170, 50, 190, 70), MakeColor(0, 0, 255));
  // Type taller than many bands of the held text's index, then a white fill
  // over its lower half.
  pdf->NewPage();
  pdf->SelectFont(FontEngine::Instance().CreateFont({"Arial", -3000}));
  pdf->SetTextColor(kBlack);
  pdf->MoveTo({0, 1440});
  pdf->TextOut("I");
  pdf->FillRect(px(0, 48, 192, 96), kWhite);
  pdf->Finish();

  Bitmap b = RenderPdfPage(out.Data(), 1);
  ASSERT_EQ(b.width, 192);
  ASSERT_EQ(b.height, 96);
  EXPECT_EQ(DarkPixels(b, 0, 0, 96, 48), 0);
  EXPECT_GT(PixelsOf(b, 0xFFFFFF, 98, 2, 142, 46), 20);
  EXPECT_GT(DarkPixels(b, 98, 2, 142, 46), 200);
  struct Probe {
    int x, y;
    uint32_t rgb;
  };
  const Probe probes[] = {
      {5, 55, 0x000000},   {25, 55, 0x000000},  {35, 55, 0x000000},  {45, 55, 0xFFFFFF}, {15, 62, 0xFFFFFF},
      {55, 55, 0x000000},  {55, 90, 0x000000},  {75, 60, 0x000000}, {85, 65, 0x000000},
      {95, 60, 0xFFFFFF},  {110, 55, 0x000000}, {140, 60, 0x000000},  {110, 62, 0xFFFFFF}, {140, 52, 0xFFFFFF},
      {165, 60, 0xFF0000}, {175, 60, 0x0000FF}, {185, 60, 0x0000FF},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(PixelsOf(b, p.rgb, p.x - 1, p.y - 1, p.x + 2, p.y + 2), 9) << p.x << "," << p.y;
  Bitmap tall = RenderPdfPage(out.Data(), 2);
  ASSERT_EQ(tall.height, 96);
  EXPECT_GT(DarkPixels(tall, 0, 0, 192, 46), 100);
  EXPECT_EQ(DarkPixels(tall, 0, 48, 192, 96), 0);
}

// Many held fills on one page and then on the next, where each of the second
// page's squares would touch one of the first page's: nothing joins across
// the page break.
TEST(CairoCanvas, ManyHeldFillsKeepTheirShapeFromPageToPage) {
  if (system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is not installed";
  kor::MemoryStream out;
  auto pdf = CairoCanvas::CreatePdf(out, 2880, 1440);
  auto square = [](int row, int column, int shift) { return Rect{4 + column * 16, 4 + row * 16 + shift, 0, 0}; };
  auto draw = [&](int row, int column, int shift) {
    Rect at = square(row, column, shift);
    pdf->FillRect({at.left * 15, at.top * 15, (at.left + 8) * 15, (at.top + 8) * 15}, kBlack);
  };
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 11; ++column) draw(row, column, 0);
  pdf->NewPage();
  // Right below the first page's squares, from the bottom row up.
  for (int row = 4; row >= 0; --row)
    for (int column = 0; column < 11; ++column) draw(row, column, 8);
  pdf->Finish();
  for (int page = 1; page <= 2; ++page) {
    Bitmap b = RenderPdfPage(out.Data(), page);
    ASSERT_EQ(b.width, 192) << page;
    for (int row = 0; row < 5; ++row)
      for (int column = 0; column < 11; ++column) {
        Rect at = square(row, column, page == 1 ? 0 : 8);
        int x = at.left, y = at.top;
        EXPECT_EQ(PixelsOf(b, 0x000000, x + 2, y + 2, x + 6, y + 6), 16) << page << ": " << x << "," << y;
        EXPECT_EQ(PixelsOf(b, 0xFFFFFF, x + 10, y + 2, x + 14, y + 6), 16) << page << ": " << x << "," << y;
        EXPECT_EQ(PixelsOf(b, 0xFFFFFF, x + 2, y + 10, x + 6, y + 14), 16) << page << ": " << x << "," << y;
      }
  }
}
