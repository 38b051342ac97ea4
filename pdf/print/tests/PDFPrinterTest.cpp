/*
 * Tests the page content and file structure the PDF printer writes. Most cases draw through
 * TPDFGraphicsState and compare Content(), the current page's content so far, byte for byte. The
 * rest finish the document and read it with pdfinfo and pdftotext. Positions are in twips, 20 to a
 * point, with y flipped from the top of the page, which is 842 points on the default page.
 */
#include "pdf/print/PDFPrinters.h"

#include <gtest/gtest.h>

#include <functional>

#include "testsupport/pdf/PrinterFixture.h"

using namespace pagrin;
using namespace pagrin::testing;
using kor::Variant;

namespace {

using Draw = std::function<void(TPDFGraphicsState&)>;

// A description shown on failure, the drawing, and the content it must produce.
struct ContentCase {
  const char* what;
  Draw draw;
  const char* content;
};

void Text(TPDFGraphicsState& s, int32_t x, int32_t y, const std::string& text) { s.TextOutStr(x, y, text); }

}  // namespace

using PDFPrinter = PrinterTest;

TEST_F(PDFPrinter, ContentOfThePage) {
  // 1440 twips are 72 points, so (1440, 1440) lands at 72 and 842 − 72 = 770. The filled rectangle
  // is 481.85 by 0.75 points with its lower edge at 842 − 2840/20 = 700, and a 20-twip pen writes
  // 1 w.
  const ContentCase cases[] = {
      {"one word and a filled rectangle",
       [](TPDFGraphicsState& s) {
         Text(s, 1440, 1440, "Sum");
         s.SetPenWidth(20);
         s.FillRect(TRect{1134, 2825, 10771, 2840});
       },
       "\r\nBT 72 770 Td /F0 12 Tf (Sum)Tj ET 1 w 56.7 700 481.85 0.75 re f\r\n "},
      {"red text sets its colour before the first font",
       [](TPDFGraphicsState& s) {
         // 0x0000FF writes 1 0 0 rg, so the low byte is red.
         s.SetFontColor(0x0000FF);
         Text(s, 1440, 1440, "A");
       },
       "\r\nBT 72 770 Td 1 0 0 rg /F0 12 Tf (A)Tj "},
      {"text at 90 degrees is placed by a matrix",
       [](TPDFGraphicsState& s) {
         s.SetTextAngle(900);
         Text(s, 1440, 1440, "A");
       },
       "\r\nBT 0 1 -1 0 72 770 Tm /F0 12 Tf (A)Tj "},
      {"no characters open a text object and write nothing else",
       [](TPDFGraphicsState& s) { s.TextOut("A", 0); }, "\r\nBT "},
      {"a zero-width rectangle writes nothing, not even ET",
       [](TPDFGraphicsState& s) {
         s.TextOut("", 0);
         s.FillRect(TRect{100, 100, 100, 500});
         s.Rectangle(100, 100, 500, 100);
       },
       "\r\nBT "},
      {"two placed texts are two text objects",
       [](TPDFGraphicsState& s) {
         Text(s, 1440, 1440, "A");
         Text(s, 2880, 1440, "B");
       },
       "\r\nBT 72 770 Td /F0 12 Tf (A)Tj ET \r\nBT 144 770 Td (B)Tj "},
      {"rise, character and word spacing are written once",
       [](TPDFGraphicsState& s) {
         // Rise −60 twips is written as 3 Ts, 10 twips of spacing as 0.5 Tc, and 300 twips shared
         // by 3 as 5 Tw. The following TextOut repeats none of them.
         s.SetTextRise(-60);
         s.SetCharSpacing(10);
         s.SetTextJustify(300, 3);
         Text(s, 0, 16840, "a b");
         s.TextOut("c", 1);
       },
       "\r\nBT 0 0 Td /F0 12 Tf 3 Ts 0.5 Tc 5 Tw (a b)Tj (c)Tj "},
      {"a new size writes a new font operator",
       [](TPDFGraphicsState& s) {
         Text(s, 0, 0, "a");
         // 200 twips is 10 Tf; setting the same size again writes nothing.
         s.SetFontSize(200);
         s.TextOut("b", 1);
         s.SetFontSize(200);
         s.TextOut("c", 1);
       },
       "\r\nBT 0 842 Td /F0 12 Tf (a)Tj /F0 10 Tf (b)Tj (c)Tj "},
      {"a line ends the text object and strokes from the current point",
       [](TPDFGraphicsState& s) {
         Text(s, 0, 0, "a");
         // Each LineTo strokes its own segment from the current point and moves that point to its
         // end.
         s.MoveTo(1440, 1440);
         s.LineTo(2880, 1440);
         s.LineTo(2880, 2880);
       },
       "\r\nBT 0 842 Td /F0 12 Tf (a)Tj ET 72 770 m 144 770 l S 144 770 m 144 698 l S "},
      {"poly-line and Bézier curves",
       [](TPDFGraphicsState& s) {
         const TPoint p[] = {{0, 0}, {20, 0}, {40, 20}, {60, 40}, {80, 60}};
         // Polyline's count is one below its number of points, so 2 draws three, while PolyBezier
         // with 4 draws a start and one curve. PolyBezierTo starts at the current point (200,
         // 200), which is 10 832.
         s.Polyline(p, 2);
         s.PolyBezier(p, 4);
         s.MoveTo(200, 200);
         s.PolyBezierTo(p, 4);
       },
       "0 842 m 1 842 l 2 841 l S 0 842 m 1 842 2 841 3 840 c S 10 832 m 0 842 1 842 2 841 c S "},
      {"a filled and stroked rectangle and a clip rectangle",
       [](TPDFGraphicsState& s) {
         s.SetBrushColor(0x00FF00);
         // The brush colour fills and B also strokes. RoundRect writes the same plain rectangle,
         // and the clip becomes a one-point square with re W n.
         s.Rectangle(0, 0, 200, 400);
         s.RoundRect(0, 0, 200, 400, 50, 50);
         s.SetClipRect(TRect{20, 20, 40, 40});
       },
       "0 1 0 rg 0 822 10 20 re B\r\n 0 822 10 20 re B\r\n 1 840 1 1 re W n\r\n "},
      {"save and restore; a restore with nothing saved does nothing",
       [](TPDFGraphicsState& s) {
         s.RestoreState();
         Text(s, 0, 0, "a");
         s.SaveState();
         s.RestoreState();
       },
       "\r\nBT 0 842 Td /F0 12 Tf (a)Tj ET q Q "},
      {"after Q the colour set inside is written again",
       [](TPDFGraphicsState& s) {
         s.SaveState();
         s.SetFontColor(0x0000FF);
         Text(s, 0, 0, "a");
         // Q drops the colour set inside the pair, so the same colour is written again afterwards.
         s.RestoreState();
         s.SetFontColor(0x0000FF);
         Text(s, 0, 0, "b");
       },
       "q \r\nBT 0 842 Td 1 0 0 rg /F0 12 Tf (a)Tj ET Q \r\nBT 0 842 Td 1 0 0 rg /F0 12 Tf (b)Tj "},
      {"a poly-line placed at (3000, 4000) through the origin",
       [](TPDFGraphicsState& s) {
         TPoint old;
         // Origin (−3000, −4000) moves points by (3000, 4000), so (1000, 500) lands at 200 and 842
         // − 225 = 617. SetOrigin returns the origin it replaces, which restores the second line
         // to (0, 842).
         s.SetOrigin(TPoint{-3000, -4000}, old);
         const TPoint p[] = {{0, 0}, {1000, 500}};
         s.Polyline(p, 1);
         TPoint placed;
         s.SetOrigin(old, placed);
         EXPECT_EQ(placed.x, -3000);
         s.Polyline(p, 1);
       },
       "150 642 m 200 617 l S 0 842 m 50 817 l S "},
      {"text with brackets and a backslash",
       [](TPDFGraphicsState& s) { Text(s, 0, 0, "(\\)\xE6"); }, "\r\nBT 0 842 Td /F0 12 Tf (\\(\\\\\\)\xE6)Tj "},
      {"pen colour, ellipses and arcs are not drawn",
       [](TPDFGraphicsState& s) {
         s.SetPenColor(0x0000FF);
         s.Ellipse(0, 0, 100, 100);
         s.Arc(0, 0, 100, 100, 0, 0, 100, 100);
       },
       ""},
  };
  for (const ContentCase& c : cases) {
    auto printer = NewPrinter();
    c.draw(printer->GraphicsState());
    EXPECT_EQ(printer->GraphicsState().Content(), c.content) << c.what;
  }
}

// 11906 by 16838 twips give 595 by 842 points. Letter's 15840 twips put y 1440 at 792 − 72 = 720,
// and landscape A4 puts it at 595 − 72 = 523.
TEST_F(PDFPrinter, PageSizeDecidesTheBoxAndTheFlip) {
  struct Case {
    int32_t width, height;
    const char* td;
    const char* size;
  } cases[] = {
      {11906, 16838, "72 770 Td", "595 x 842 pts (A4)"},
      {12240, 15840, "72 720 Td", "612 x 792 pts (letter)"},
      {16838, 11906, "72 523 Td", "842 x 595 pts (A4)"},
  };
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  std::vector<std::string> contents;
  for (size_t i = 0; i < std::size(cases); ++i) {
    if (i > 0) printer->NewPage();
    s.SetPageSize(cases[i].width, cases[i].height);
    Text(s, 1440, 1440, "Side");
    contents.push_back(s.Content());
  }
  Finish(*printer);
  const std::string info = RunTool("pdfinfo -f 1 -l 3 " + Quote(Path("out.pdf")));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(contents[i].find(cases[i].td), std::string::npos) << contents[i];
    EXPECT_NE(info.find("Page    " + std::to_string(i + 1) + " size:  " + cases[i].size), std::string::npos) << info;
  }
}

TEST_F(PDFPrinter, EveryPageSetsItsColourAndFontAgain) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontColor(0x0000FF);
  Text(s, 1440, 1440, "En");
  const std::string first = s.Content();
  printer->NewPage();
  Text(s, 1440, 1440, "To");
  const std::string second = s.Content();
  // The second content ends in the 7 characters "(To)Tj "; putting "(En)Tj " in their place gives
  // the first, so colour and font are written again.
  EXPECT_EQ(first, second.substr(0, second.size() - 7) + "(En)Tj ") << second;
  EXPECT_NE(second.find("1 0 0 rg /F0 12 Tf"), std::string::npos);
  Finish(*printer);
  const std::string text = RunTool("pdftotext " + Quote(Path("out.pdf")) + " -");
  // pdftotext separates pages with a form feed.
  EXPECT_LT(text.find("En"), text.find("\fTo")) << text;
}

TEST_F(PDFPrinter, ObjectsAreNumberedAndWrittenInTheirOrder) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontIndex(kArial);
  TSize size;
  s.TextExtent("Sum", 3, size);
  Text(s, 1440, 1440, "Sum");
  const std::string pdf = Finish(*printer);
  std::vector<int> order;
  for (size_t at = pdf.find(" 0 obj\r\n"); at != std::string::npos; at = pdf.find(" 0 obj\r\n", at + 1))
    order.push_back(std::stoi(pdf.substr(pdf.rfind('\n', at) + 1)));
  // Content stream, page, font, descriptor, resources, procedure set, page tree, and object 8
  // last.
  EXPECT_EQ(order, (std::vector<int>{5, 6, 3, 4, 7, 2, 1, 8}));
  EXPECT_NE(pdf.find("6 0 obj\r\n<</Type /Page \r\n/Contents 5 0 R\r\n/Parent 1 0 R\r\n/MediaBox [0 0 595 842 ]\r\n>>"),
            std::string::npos);
  // The stream filters are applied in reverse when written: Flate first, then ASCII85.
  EXPECT_NE(pdf.find("<<\r\n/Filter [/ASCII85Decode /FlateDecode ]\r\n/Length "), std::string::npos);
  EXPECT_NE(pdf.find("7 0 obj\r\n<<\r\n/ProcSet 2 0 R\r\n/Font <<\r\n/F0 3 0 R\r\n>>\r\n>>"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("2 0 obj\r\n[/PDF /Text /ImageC /ImageI ]"), std::string::npos);
  EXPECT_NE(pdf.find("1 0 obj\r\n<</Type /Pages \r\n/Count 1\r\n/Resources 7 0 R\r\n/Kids [6 0 R ]\r\n>>"),
            std::string::npos);
  // With no picture drawn there is no XObject entry.
  EXPECT_EQ(pdf.find("XObject"), std::string::npos);
  EXPECT_NE(RunTool("pdftotext " + Quote(Path("out.pdf")) + " -").find("Sum"), std::string::npos);
}

TEST_F(PDFPrinter, AnEmptyPageHasContentAndAPage) {
  auto printer = NewPrinter();
  const std::string pdf = Finish(*printer);
  // With nothing drawn, one page with its content stream, object 3, is still written.
  EXPECT_NE(pdf.find("/Contents 3 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/Count 1"), std::string::npos);
  EXPECT_NE(RunTool("pdfinfo " + Quote(Path("out.pdf"))).find("Pages:           1"), std::string::npos);
}

TEST_F(PDFPrinter, AnUnfinishedDocumentLeavesNoFileAndKeepsAnOldOne) {
  {
    auto printer = NewPrinter("new.pdf");
    Text(printer->GraphicsState(), 0, 0, "a");
    printer->Free();  // a failure left the drawing before EndDoc
  }
  // A document freed before EndDoc leaves no file; an existing file of the same name keeps its
  // bytes, and only it remains in the folder.
  EXPECT_FALSE(std::filesystem::exists(Path("new.pdf")));

  WriteFile(Path("old.pdf"), "old bytes");
  {
    auto printer = NewPrinter("old.pdf");
    printer->NewPage();
  }  // freed without finishing
  EXPECT_EQ(ReadFile(Path("old.pdf")), "old bytes");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 1);

  TPDFPrinter printer;
  // Opening in a missing folder throws a kor error, and BeginDoc after that throws EPDFError.
  EXPECT_THROW(printer.Open(Path("no/such/folder/x.pdf").string()), kor::EKorError);
  EXPECT_THROW(printer.BeginDoc(), EPDFError);
}
