/*
 * Checks how TPdfPicture pictures built from PNG, JPEG or EMF data end up in a finished PDF once
 * drawn through a printer's graphics state. Each test draws a picture, finishes the printer and
 * then reads out.pdf with outside tools. ImageList and Column parse the rows of pdfimages -list.
 * Images pulled out by pdfimages are compared with the input byte for byte or pixel for pixel, and
 * qpdf's JSON shows the XObject dictionary. Each case removes its img-000 file so the next case
 * reads only its own image.
 */
#include "pdf/print/PdfPicture.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Metafile.h"
#include "pdf/print/PDFPrinters.h"
#include "testsupport/pdf/PrinterFixture.h"
#include "testsupport/gfx/TestJpeg.h"

using namespace pagrin;
using namespace pagrin::testing;
namespace gfx = platform::gfx;

namespace {

std::string EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space) {
  // The colour handed to MakeTestJpeg has one byte per component, each 100, so its length follows
  // the case's component count.
  return gfx::testing::MakeTestJpeg(width, height, space, std::vector<unsigned char>(static_cast<size_t>(components), 100));
}

gfx::Bitmap Pixels(int32_t width, int32_t height, uint32_t argb) {
  gfx::Bitmap b;
  b.width = width;
  b.height = height;
  b.pixels.assign(static_cast<size_t>(width * height), argb);
  return b;
}

// The rows of pdfimages -list after its two heading lines.
std::vector<std::string> ImageList(const std::filesystem::path& pdf) {
  std::istringstream in(RunTool("pdfimages -list " + Quote(pdf)));
  std::vector<std::string> rows;
  std::string line;
  // n counts every line read, so the first two lines, the column names and the rule under them,
  // are skipped.
  for (int n = 0; std::getline(in, line); ++n)
    if (n >= 2) rows.push_back(line);
  return rows;
}

// Column `n` (from 0) of a pdfimages -list row.
std::string Column(const std::string& row, int n) {
  std::istringstream in(row);
  std::string word;
  // Words are split on whitespace, so column n is the (n+1)th word read and the last one kept.
  for (int i = 0; i <= n; ++i) in >> word;
  return word;
}

// A graphic that is not a TPdfPicture: StretchDraw with it must add nothing, and the expected
// content below holds only two Do operators.
class TNotAPicture : public TXGraphic {
 public:
  void Draw(TGraphicsState&, const TRect&) override {}
  bool IsEmpty() override { return false; }
  int32_t GetHeight() override { return 10; }
  int32_t GetWidth() override { return 10; }
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t) override {}
  void DoDraw(TGraphicsState&, const TRect&) override {}
};

}  // namespace

using PdfPictures = PrinterTest;

// A picture drawn twice (a header's logo on two pages) is one image in the
// file, drawn in two places.
TEST_F(PdfPictures, OnePictureDrawnTwiceIsOneImageDrawnTwice) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  TPdfPicture picture(gfx::EncodePng(Pixels(100, 50, 0xFF0000FF)));
  // 100 pixels give 1500 units, 15 per pixel; at 20 units per point that is 75 pt, the width in
  // the first cm below.
  EXPECT_EQ(picture.GetWidth(), 1500);
  EXPECT_EQ(picture.GetHeight(), 750);
  s.TextOutStr(0, 0, "a");
  s.DrawPicture(1440, 1440, &picture);
  s.StretchDraw(TRect{0, 0, 2000, 1000}, &picture);
  TNotAPicture other;
  s.StretchDraw(TRect{0, 0, 2000, 1000}, &other);
  // Traced from an 842 pt page top: DrawPicture at 1440 units is 72 pt in, so y = 842 - 72 - 37.5
  // = 732.5. The 2000 × 1000 stretch gives 100 × 50 pt at y = 842 - 50 = 792. Both draw the same
  // /X1.
  EXPECT_EQ(s.Content(),
            "\r\nBT 0 842 Td /F0 12 Tf (a)Tj ET q 75 0 0 37.5 72 732.5 cm /X1 Do Q q 100 0 0 50 0 792 cm /X1 Do Q ");
  Finish(*printer);
  const std::string json = RunTool("qpdf --json --json-key=qpdf " + Quote(Path("out.pdf")));
  EXPECT_NE(json.find("\"/XObject\": {\n            \"/X1\""), std::string::npos) << json;
  // No /X2 anywhere means the second draw added no image object.
  EXPECT_EQ(json.find("\"/X2\""), std::string::npos);
  const std::vector<std::string> drawn = ImageList(Path("out.pdf"));
  ASSERT_EQ(drawn.size(), 2u);
  // Column 10 of pdfimages -list is the object number, so both rows point at the one image.
  EXPECT_EQ(Column(drawn[0], 10), Column(drawn[1], 10)) << "the same object";
}

TEST_F(PdfPictures, JpegDataAreWrittenWholeInTheirColourSpace) {
  struct Case {
    int components;
    J_COLOR_SPACE space;
    const char* color;
    bool decode;
  } cases[] = {{1, JCS_GRAYSCALE, "gray", false}, {3, JCS_RGB, "rgb", false}, {4, JCS_CMYK, "cmyk", true}};
  for (const Case& c : cases) {
    const std::string jpeg = EncodeJpeg(40, 30, c.components, c.space);
    auto printer = NewPrinter();
    TPdfPicture picture(jpeg);
    ASSERT_EQ(picture.Kind(), TPdfPicture::TKind::Jpeg);
    printer->GraphicsState().DrawPicture(0, 0, &picture);
    const std::string pdf = Finish(*printer);
    const auto rows = ImageList(Path("out.pdf"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Column(rows[0], 3), "40");
    EXPECT_EQ(Column(rows[0], 4), "30");
    EXPECT_EQ(Column(rows[0], 5), c.color);
    EXPECT_EQ(Column(rows[0], 8), "jpeg");
    // find() != npos is compared with c.decode, so a Decode array where none is expected fails as
    // much as a missing one.
    EXPECT_EQ(pdf.find("/Decode [1 0 1 0 1 0 1 0 ]") != std::string::npos, c.decode) << c.color;
    EXPECT_NE(pdf.find("/Filter [/ASCII85Decode /DCTDecode ]"), std::string::npos);
    RunTool("pdfimages -j " + Quote(Path("out.pdf")) + " " + Quote(Path("img")));
    const std::string extracted = ReadFile(Path("img-000.jpg"));
    // pdfimages -j writes DCT data out as stored, so equality proves the JPEG bytes went into the
    // file unchanged under the ASCII85 wrapper.
    EXPECT_EQ(extracted, jpeg) << c.color;
    std::filesystem::remove(Path("img-000.jpg"));
  }
}

// Rasters go to the file with their exact colours: up to 256 as an indexed
// image, more as RGB; transparent pixels over white.
TEST_F(PdfPictures, RastersKeepTheirColours) {
  gfx::Bitmap few = Pixels(16, 8, 0xFFFFFFFF);
  // The first row becomes a second colour, so the image has few colours and stays indexed.
  for (int32_t x = 0; x < 16; ++x) few.pixels[static_cast<size_t>(x)] = 0xFF123456;
  few.pixels[20] = 0x80FF0000;    // half-transparent red
  few.pixels[21] = 0x00000000;    // transparent
  gfx::Bitmap expectedFew = few;
  // Alpha 0x80 over white: green and blue become 255 × (1 − 128/255) = 127 = 0x7F, while red stays
  // 255.
  expectedFew.pixels[20] = 0xFFFF7F7F;
  expectedFew.pixels[21] = 0xFFFFFFFF;
  gfx::Bitmap many = Pixels(20, 15, 0);
  // i × 97 stays below 2^24 for all 300 pixels, so every pixel differs and the count passes 256,
  // which forces RGB.
  for (size_t i = 0; i < many.pixels.size(); ++i) many.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 97);
  struct Case {
    const char* what;
    gfx::Bitmap pixels;
    gfx::Bitmap expected;
    const char* color;
  } cases[] = {{"few colours", few, expectedFew, "index"}, {"300 colours", many, many, "rgb"}};
  for (const Case& c : cases) {
    auto printer = NewPrinter();
    TPdfPicture picture(gfx::EncodePng(c.pixels));
    printer->GraphicsState().DrawPicture(0, 0, &picture);
    Finish(*printer);
    const auto rows = ImageList(Path("out.pdf"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(Column(rows[0], 5), c.color) << c.what;
    // Column 7 is bits per component, expected 8 in both cases.
    EXPECT_EQ(Column(rows[0], 7), "8") << c.what;
    RunTool("pdfimages -png " + Quote(Path("out.pdf")) + " " + Quote(Path("img")));
    const gfx::Bitmap back = gfx::DecodePng(ReadFile(Path("img-000.png")));
    EXPECT_EQ(back, c.expected) << c.what;
    std::filesystem::remove(Path("img-000.png"));
  }
}

TEST_F(PdfPictures, MetafilesArePaintedAtTheirOwnSize) {
  // 1500 × 750 units at 15 per pixel is the 100 × 50 image checked below; red fills only the left
  // half.
  gfx::EmfCanvas emf(gfx::Rect{0, 0, 1500, 750});
  emf.FillRect(gfx::Rect{0, 0, 750, 750}, gfx::MakeColor(255, 0, 0));
  TPdfPicture picture(emf.Finish());
  ASSERT_EQ(picture.Kind(), TPdfPicture::TKind::Metafile);
  EXPECT_EQ(picture.PixelWidth(), 100);
  EXPECT_EQ(picture.PixelHeight(), 50);
  auto printer = NewPrinter();
  // Stretched to twice its size, yet the image must keep 100 × 50 pixels.
  printer->GraphicsState().StretchDraw(TRect{0, 0, 3000, 1500}, &picture);
  const std::string pdf = Finish(*printer);
  // Index range 1 means a palette of two entries: the red and the unpainted white.
  EXPECT_NE(pdf.find("/ColorSpace [/Indexed /DeviceRGB 1 "), std::string::npos) << pdf;
  const auto rows = ImageList(Path("out.pdf"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Column(rows[0], 3), "100");
  EXPECT_EQ(Column(rows[0], 4), "50");
  RunTool("pdfimages -png " + Quote(Path("out.pdf")) + " " + Quote(Path("img")));
  const gfx::Bitmap back = gfx::DecodePng(ReadFile(Path("img-000.png")));
  EXPECT_EQ(back.At(10, 10), 0xFFFF0000u);
  // (10,10) lies in the red half and (90,40) in the unpainted half, which comes back white.
  EXPECT_EQ(back.At(90, 40), 0xFFFFFFFFu);
}

// A drawing becomes an 8-bit indexed image: slanted lines, a round shape and
// text are drawn in their own colours only, with no grey levels at their edges.
TEST_F(PdfPictures, DrawingsKeepToTheirOwnColours) {
  gfx::EmfCanvas emf(gfx::Rect{0, 0, 3000, 1500});
  emf.FillRect(gfx::Rect{0, 0, 3000, 1500}, gfx::MakeColor(255, 255, 255));
  emf.SetPen(gfx::Pen{gfx::PenStyle::Solid, gfx::MakeColor(0, 0, 255), 30});
  emf.DrawLine(gfx::Point{0, 0}, gfx::Point{3000, 1100});
  emf.SetBrush(gfx::Brush{gfx::BrushStyle::Solid, gfx::MakeColor(255, 0, 0)});
  emf.Ellipse(gfx::Rect{1800, 200, 2900, 1300});
  emf.SelectFont(gfx::FontEngine::Instance().CreateFont({"Arial", -240}));
  // Text is drawn without a filled background, so the cells behind the letters keep the white
  // fill.
  emf.SetTransparent(true);
  emf.MoveTo(gfx::Point{100, 1100});
  emf.TextOut("Innskudd 12.000");
  TPdfPicture picture(emf.Finish());
  auto printer = NewPrinter();
  printer->GraphicsState().DrawPicture(0, 0, &picture);
  Finish(*printer);
  const auto rows = ImageList(Path("out.pdf"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Column(rows[0], 5), "index") << rows[0];
  RunTool("pdfimages -png " + Quote(Path("out.pdf")) + " " + Quote(Path("img")));
  const gfx::Bitmap back = gfx::DecodePng(ReadFile(Path("img-000.png")));
  std::set<uint32_t> colours(back.pixels.begin(), back.pixels.end());
  const std::set<uint32_t> drawn = {0xFFFFFFFFu, 0xFF0000FFu, 0xFFFF0000u, 0xFF000000u};
  // The set must equal exactly these four colours, so any blended edge pixel adds a fifth and
  // fails the test.
  EXPECT_EQ(colours, drawn);
}

TEST_F(PdfPictures, DataThatIsNoPictureIsRefused) {
  EXPECT_THROW(TPdfPicture(std::string("no picture at all")), gfx::EPictureError);
  // Three bytes that start like a JPEG but hold no image are refused just like plain text.
  EXPECT_THROW(TPdfPicture(std::string("\xFF\xD8\xFF")), gfx::EPictureError);
}
