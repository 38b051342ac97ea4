// Laid-out text drawn on the PDF printer's state with the Liberation fonts:
// the file is sound and poppler finds the text where the layout put it.
#include <gtest/gtest.h>

#include "FmtText.h"
#include "PrinterFixture.h"

using namespace pagrin;
using namespace pagrin::testing;

using LayoutOnPdf = PrinterTest;

TEST_F(LayoutOnPdf, ParagraphsDrawnOnThePrinter) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontIndex(kArial);
  s.SetFontSize(240);
  TParagraphText text;
  auto first = std::make_unique<TTextParagraph>();
  first->alignment = alJustified;
  first->spaceAfter = 240;
  first->AppendText("Sparekontoen gir fast rente i hele perioden, og innskuddet er sikret av "
                    "Bankenes sikringsfond opp til to millioner kroner per innskyter. Renten "
                    "godskrives \xE5rlig ved \xE5rets slutt.");
  auto second = std::make_unique<TTextParagraph>();
  second->alignment = alRight;
  second->SetStyleBit(0, true);
  second->AppendText("Sum innskudd");
  second->AppendTab();
  second->SetStyleBit(0, false);
  second->AppendText("12 500,00");
  text.Append(std::move(first));
  text.Append(std::move(second));
  TTextLines lines(CaptureTextState(s));
  TSimpleFormatColumn column(lines, 6000);
  text.FormatAll(s, column);
  EXPECT_GE(lines.Count(), 5);
  s.DrawGraphic(1440, 1440, &lines);
  Finish(*printer);
  const std::string out = RunTool("pdftotext -layout " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(out.find("Sparekontoen gir fast rente"), std::string::npos) << out;
  EXPECT_NE(out.find("\xC3\xA5rlig"), std::string::npos) << out;  // UTF-8 from poppler
  EXPECT_NE(out.find("12 500,00"), std::string::npos) << out;
  EXPECT_LT(out.find("Sparekontoen"), out.find("Sum innskudd"));
  const std::string fonts = RunTool("pdffonts " + Quote(Path("out.pdf")));
  EXPECT_NE(fonts.find("Arial,Bold"), std::string::npos) << fonts;
}
