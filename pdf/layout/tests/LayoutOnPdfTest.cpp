// Laid-out text drawn on the PDF printer's state with the Liberation fonts:
// the file is sound and poppler finds the text where the layout put it.
#include <gtest/gtest.h>

#include "pdf/layout/DocPager.h"
#include "pdf/layout/FmtText.h"
#include "testsupport/pdf/PrinterFixture.h"

using namespace pagrin;
using namespace pagrin::testing;

using LayoutOnPdf = PrinterTest;

// Lays out two paragraphs in a column 6000 wide and draws them at (1440, 1440). It then reads the
// PDF back through pdftotext and pdffonts.
TEST_F(LayoutOnPdf, ParagraphsDrawnOnThePrinter) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  s.SetFontIndex(kArial);
  s.SetFontSize(240);
  TParagraphText text;
  auto first = std::make_unique<TTextParagraph>();
  first->alignment = alJustified;
  first->spaceAfter = 240;
  // The escaped byte is single-byte input. The check further down looks for the same text in the
  // UTF-8 that pdftotext prints.
  first->AppendText("Sparekontoen gir fast rente i hele perioden, og innskuddet er sikret av "
                    "Bankenes sikringsfond opp til to millioner kroner per innskyter. Renten "
                    "godskrives \xE5rlig ved \xE5rets slutt.");
  auto second = std::make_unique<TTextParagraph>();
  second->alignment = alRight;
  // Style bit 0 is set only around the label. The pdffonts check for an Arial,Bold font at the end
  // depends on this run being styled.
  second->SetStyleBit(0, true);
  second->AppendText("Sum innskudd");
  // The tab keeps the label and the amount in one right-aligned paragraph.
  second->AppendTab();
  second->SetStyleBit(0, false);
  second->AppendText("12 500,00");
  text.Append(std::move(first));
  text.Append(std::move(second));
  // The line list takes the state's text settings as they are at this point, so the font index and
  // size must be set before it.
  TTextLines lines(CaptureTextState(s));
  TSimpleFormatColumn column(lines, 6000);
  text.FormatAll(s, column);
  // Five lines or more holds only if the long justified paragraph wraps inside the 6000-wide
  // column.
  EXPECT_GE(lines.Count(), 5);
  s.DrawGraphic(1440, 1440, &lines);
  Finish(*printer);
  const std::string out = RunTool("pdftotext -layout " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(out.find("Sparekontoen gir fast rente"), std::string::npos) << out;
  EXPECT_NE(out.find("\xC3\xA5rlig"), std::string::npos) << out;  // UTF-8 from poppler
  EXPECT_NE(out.find("12 500,00"), std::string::npos) << out;
  // The first paragraph must come before the second in the extracted text, so it was drawn above
  // it.
  EXPECT_LT(out.find("Sparekontoen"), out.find("Sum innskudd"));
  const std::string fonts = RunTool("pdffonts " + Quote(Path("out.pdf")));
  EXPECT_NE(fonts.find("Arial,Bold"), std::string::npos) << fonts;
}

// Builds two sections that share one footer with the page number and the page count, paginates
// them, and draws each page on its own PDF page.
TEST_F(LayoutOnPdf, APaginatedDocumentDrawnPageByPage) {
  auto printer = NewPrinter();
  TPDFGraphicsState& s = printer->GraphicsState();
  TTextDocument doc;
  doc.fonts.AddFontInfo(0, "Arial", "", 0, ffSwiss, 0, "");
  // Both sections point to this same footer object, so its number graphics must take their values
  // from the page being drawn.
  auto footer = std::make_shared<TParagraphText>();
  {
    auto p = std::make_unique<TTextParagraph>();
    p->alignment = alCentred;
    p->SetFontSize(200);
    p->AppendText("Side ");
    p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageNumber));
    p->AppendText(" av ");
    p->AddGraphic(std::make_unique<TNumberingGraphic>(TNumberingGraphic::PageCount));
    footer->Append(std::move(p));
  }
  for (int section = 0; section < 2; ++section) {
    doc.sections.push_back(std::make_unique<TTextSection>());
    TTextSection& sec = *doc.sections.back();
    sec.paperWidth = 11906;
    sec.paperHeight = 16838;
    sec.footer = footer;
    // Only the second section restarts numbering, so its first page shows page 1 again.
    sec.restartPageNumbers = section == 1;
    for (int i = 0; i < (section == 0 ? 60 : 3); ++i) {
      auto p = std::make_unique<TTextParagraph>();
      p->SetFontSize(240);
      p->spaceAfter = 120;
      p->AppendText("Avsnitt " + std::to_string(section + 1) + "." + std::to_string(i + 1) +
                    ": renten beregnes dag for dag og legges til kontoen ved \xE5rets slutt.");
      sec.Append(std::move(p));
    }
  }
  TPageset pages;
  doc.Paginate(s, pages);
  // An ASSERT stops the test here, because the page-by-page checks below need a first page and a
  // later last page.
  ASSERT_GE(pages.Count(), 3);
  for (int32_t i = 0; i < pages.Count(); ++i) {
    // The printer already has its first page, so a new page is started only from the second one
    // on, before it is sized and drawn.
    if (i > 0) printer->NewPage();
    s.SetPageSize(pages.Page(i).GetWidth(), pages.Page(i).GetHeight());
    s.DrawGraphic(0, 0, &pages.Page(i));
  }
  Finish(*printer);
  const std::string last = std::to_string(pages.Count());
  const std::string first = RunTool("pdftotext -layout -f 1 -l 1 " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(first.find("Avsnitt 1.1: renten"), std::string::npos) << first;
  EXPECT_NE(first.find("Side 1 av " + last), std::string::npos) << first;
  const std::string final = RunTool("pdftotext -layout -f " + last + " -l " + last + " " + Quote(Path("out.pdf")) + " -");
  EXPECT_NE(final.find("Avsnitt 2.3"), std::string::npos) << final;
  // The last page still reads page 1 because the second section restarted numbering. The count
  // stays pages.Count(), the document's total.
  EXPECT_NE(final.find("Side 1 av " + last), std::string::npos) << final;
  // No paragraph of the first section may reach the last page, so the second section must begin on
  // a fresh page.
  EXPECT_EQ(final.find("Avsnitt 1."), std::string::npos) << final;
}
