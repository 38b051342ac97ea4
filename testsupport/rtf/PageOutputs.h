#pragma once
// Outputs for paginated documents, shared by the tests, the benchmark and
// the fuzz target: a canvas that only measures, a page formatter whose pages
// take each section's paper and margins, and a document laid out into a
// cairo PDF with one PDF page per page.
#include <functional>
#include <memory>

#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/Canvas.h"
#include "library/core/Stream.h"
#include "rtf/layout/DocPager.h"

namespace rtf::test {

// Measures text like any canvas and draws nothing.
class MeasureCanvas : public platform::gfx::Canvas {
 public:
  int PixelsPerInch() const override { return 600; }

 protected:
  void DrawText(platform::gfx::Point, std::u32string_view, const std::vector<int32_t>&) override {}
  void DrawPolyline(const std::vector<platform::gfx::Point>&, bool) override {}
  void DrawRectangle(const platform::gfx::Rect&) override {}
  void DrawEllipse(const platform::gfx::Rect&) override {}
  void DrawArc(const platform::gfx::Rect&, platform::gfx::Point, platform::gfx::Point) override {}
  void DrawFill(const platform::gfx::Rect&, platform::gfx::Color) override {}
  void DrawPicture(const platform::gfx::Rect&, const platform::gfx::Bitmap&) override {}
};

// Pages of each section's size and margins, headers and footers on.
class OutputPager : public TWinPageFormatter {
 public:
  explicit OutputPager(platform::gfx::Canvas& canvas) {
    Surface = std::make_unique<TPageSurface>(canvas, *this);
    UseHeadersFooters = true;
  }
  void ApplySectionPage(TTextSection& section) override {
    const TPoint size = SectionPageSize(section, *CurrentDocument);
    PageRect = MakeRect(0, 0, size.x, size.y);
    Margins = MakeRect(section.MarginLeft, section.MarginTop, section.MarginRight, section.MarginBottom);
  }
  void StartPage() override {
    if (!Counting) {
      if (Pages > 0 && OnNewPage) OnNewPage(PageRect.right - PageRect.left, PageRect.bottom - PageRect.top);
      ++Pages;
    }
    THFPageFormatter::StartPage();
  }

  int Pages = 0;  // pages output, a counting pass's not among them
  // Called before every page but the first, with that page's size.
  std::function<void(int32_t width, int32_t height)> OnNewPage;
};

// The document's pages as a PDF file in `out`; the number of pages.
inline int PaginateToPdf(TDocument& document, kor::Stream& out) {
  int32_t width = document.PaperWidth, height = document.PaperHeight;
  std::vector<TTextSection*> sections = document.GetSections();
  if (!sections.empty()) {
    const TPoint size = SectionPageSize(*sections[0], document);
    width = size.x;
    height = size.y;
  }
  auto canvas = platform::gfx::CairoCanvas::CreatePdf(out, width, height);
  OutputPager pager(*canvas);
  pager.OnNewPage = [&](int32_t w, int32_t h) { canvas->NewPage(w, h); };
  pager.PrintDocument(document);
  canvas->Finish();
  return pager.Pages;
}

}  // namespace rtf::test
