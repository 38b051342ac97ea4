// What the preview shows is what the printer prints: every word of the
// corpus at the same place, the preview's pages one below the other, the
// printer's each on its sheet. Both become PDF through ghostscript, and
// poppler reads the words' boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "PrintFixture.h"
#include "ReaderFixture.h"
#include "preview/Preview.h"
#include "print/DocPrinter.h"

using namespace rtf;
using namespace rtf::test;

namespace {

struct Word {
  std::string text;
  double x, y;  // points from the top left of the page column
};

// The words of a PDF file; the words of page n lie `pageHeight` * (n - 1) lower.
std::vector<Word> Words(const std::string& pdf, double pageHeight) {
  std::string xml = platform::testing::Capture("pdftotext -bbox " + pdf + " - 2>/dev/null");
  static const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>");
  std::vector<Word> words;
  int page = 0;
  size_t at = 0;
  while (at < xml.size()) {
    size_t pageAt = xml.find("<page ", at);
    size_t wordAt = xml.find("<word ", at);
    if (wordAt == std::string::npos) break;
    if (pageAt != std::string::npos && pageAt < wordAt) {
      ++page;
      at = pageAt + 6;
      continue;
    }
    size_t end = xml.find("</word>", wordAt) + 7;
    std::smatch m;
    std::string one = xml.substr(wordAt, end - wordAt);
    if (std::regex_search(one, m, word))
      words.push_back({m[3], std::stod(m[1]), std::stod(m[2]) + pageHeight * (page - 1)});
    at = end;
  }
  std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
    if (std::fabs(a.y - b.y) > 1) return a.y < b.y;
    return a.x < b.x;
  });
  return words;
}

class PrintPreview : public PrintFixture {};

}  // namespace

TEST_F(PrintPreview, ThePreviewAndThePrinterPlaceEveryWordAlike) {
  for (const char* name : {"breaks", "tables", "tabs", "columns", "keepnext", "flowing"}) {
    std::string source = kor::ReadFileBytes(std::string(PENVIK_TEST_DATA) + "/corpus/" + name + ".rtf");

    TWinPrinterFormatter printer;
    printer.PreparePrinter();
    printer.UseHeadersFooters = true;
    auto printed = ReadRtf(source);
    printer.PrintDocument(*printed);
    printer.EndPrintJob();
    std::string printedPdf = ToPdf(LastJob());

    TPreviewPages preview(96);
    preview.SetDocument(ReadRtf(source));
    const int32_t pageHeight = preview.Document->PaperHeight;
    // Both go the same way to PDF, so the fonts' boxes are measured alike.
    kor::MemoryStream out;
    auto canvas = platform::gfx::CairoCanvas::CreatePostScript(out, preview.Document->PaperWidth, 40 * pageHeight);
    preview.Paint(*canvas, 0, 0, 1000, 1000000);
    canvas->Finish();
    std::string previewPs = dir_ + "/" + name + "-preview.ps";
    kor::WriteFileBytes(previewPs, out.Data());
    std::string previewPdf = ToPdf(previewPs);

    std::vector<Word> a = Words(printedPdf, pageHeight / 20.0), b = Words(previewPdf, 0);
    ASSERT_EQ(a.size(), b.size()) << name;
    ASSERT_FALSE(a.empty()) << name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].text, b[i].text) << name << " word " << i;
      EXPECT_NEAR(a[i].x, b[i].x, 0.5) << name << " " << a[i].text;
      EXPECT_NEAR(a[i].y, b[i].y, 0.5) << name << " " << a[i].text;
    }
  }
}
