#include "CairoCanvas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "CommandOutput.h"
#include "ReferenceImage.h"
#include "SampleDrawing.h"
#include "Stream.h"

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
  std::string message;
  switch (test::CompareWithReference(image, std::string(PENVIK_TEST_DATA) + "/sample-page-96dpi.png", message)) {
    case test::ReferenceResult::Written:
      GTEST_SKIP() << message;
    case test::ReferenceResult::Differs:
      FAIL() << message;
    case test::ReferenceResult::Matches:
      break;
  }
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
      std::string out;
      for (char c : t)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
      return out;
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
