#include "preview/Preview.h"

#include <cmath>

#include "XGraphics.h"

namespace rtf {

// ------------------------------------------------------------------ formatter

void TControlFormatter::FormatSection(TTextSection& section) {
  Landscape = section.Landscape;
  TWinPageFormatter::FormatSection(section);
}

void TControlFormatter::StartPage() {
  bool wide = PageRect.bottom - PageRect.top < PageRect.right - PageRect.left;
  if (wide != Landscape) {
    int32_t width = PageRect.right - PageRect.left, height = PageRect.bottom - PageRect.top;
    PageRect.right = PageRect.left + height;
    PageRect.bottom = PageRect.top + width;
  }
  TWinPageFormatter::StartPage();
}

void TControlFormatter::FinishPage() {
  TWinPageFormatter::FinishPage();
  if (PageFrame && PageRect.bottom >= VisibleTop && PageRect.top <= VisibleBottom) {
    platform::gfx::Canvas& canvas = Surface->Canvas();
    canvas.Save();
    // One unit: the thinnest line the screen draws.
    canvas.SetPen({platform::gfx::PenStyle::Solid, platform::gfx::kBlack, 0});
    const platform::gfx::Point corners[] = {{PageRect.left, PageRect.top},
                                            {PageRect.right, PageRect.top},
                                            {PageRect.right, PageRect.bottom},
                                            {PageRect.left, PageRect.bottom},
                                            {PageRect.left, PageRect.top}};
    canvas.Polyline(corners);
    canvas.Restore();
  }
  // The whole page counts as used: the container shows every page to its foot.
  PositionedBottom = std::max(PositionedBottom, PageRect.bottom);
  int32_t height = PageRect.bottom - PageRect.top;
  PageRect.top += height;
  PageRect.bottom += height;
}

void TControlFormatter::PlaceItem(const TRect& rect, TImage& item) {
  int64_t bottom = static_cast<int64_t>(rect.top) + item.GetHeight();
  if (bottom < VisibleTop || rect.top > VisibleBottom) return;
  TWinPageFormatter::PlaceItem(rect, item);
}

// ------------------------------------------------------------------ the pages

TPreviewPages::TPreviewPages(int pixelsPerInch)
    : TwipsPerPixel(1440.0 / pixelsPerInch), pixelsPerInch_(pixelsPerInch) {}

void TPreviewPages::SetDocument(std::unique_ptr<TBuildDocument> document) {
  Clear();
  Document = std::move(document);
}

void TPreviewPages::ComputePageFrame() {
  if (!Document) return;
  const TDocument& doc = *Document;
  int32_t left = UseDocMargins ? doc.MarginLeft : FixedMargin;
  int32_t top = UseDocMargins ? doc.MarginTop : FixedMargin;
  Formatter.Margins = MakeRect(left, top, left, top);
  Formatter.PageRect = MakeRect(0, 0, doc.PaperWidth + 2 * left - 2 * doc.MarginLeft,
                                doc.PaperHeight + 2 * top - 2 * doc.MarginTop);
  if (AlignTop && fitWidth_ > 0) Formatter.PageRect.right = Formatter.PageRect.left + fitWidth_;
}

int TPreviewPages::ControlWidth() const {
  if (!Document) return 0;
  return static_cast<int>(Document->PaperWidth / TwipsPerPixel);
}

void TPreviewPages::FitToWidth(int controlWidth) {
  fitWidth_ = static_cast<int32_t>(std::lround(TwipsPerPixel * controlWidth));
}

int TPreviewPages::Paint(platform::gfx::Canvas& canvas, int x, int y, int width, int height) {
  if (!Document) return -1;
  SetDrawLog([] { return false; }, nullptr);
  ComputePageFrame();
  Formatter.Surface = std::make_unique<TScreenSurface>(canvas, Formatter);
  Formatter.Surface->Scale = Zoom;
  double twipsPerPixel = TwipsPerPixel / Zoom;
  Formatter.VisibleTop = static_cast<int32_t>(std::floor(y * twipsPerPixel));
  Formatter.VisibleBottom = static_cast<int32_t>(std::ceil((y + height) * twipsPerPixel));
  (void)width;
  // The exposed part's corner is the image's corner.
  platform::gfx::Point saved = canvas.WindowOrigin();
  canvas.SetWindowOrigin({static_cast<int32_t>(std::lround(x * twipsPerPixel)),
                          static_cast<int32_t>(std::lround(y * twipsPerPixel))});
  int32_t used;
  try {
    used = Formatter.PrintDocument(*Document);
  } catch (...) {
    canvas.SetWindowOrigin(saved);
    Formatter.Surface.reset();
    SetDrawLog(nullptr, nullptr);
    throw;
  }
  canvas.SetWindowOrigin(saved);
  Formatter.Surface.reset();
  SetDrawLog(nullptr, nullptr);
  return static_cast<int>(std::lround((used + 200.0) * Zoom / TwipsPerPixel));
}

}  // namespace rtf
