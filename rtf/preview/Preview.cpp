/*
 * Lays out document pages for on-screen preview, one under another. TControlFormatter sizes each
 * page from the section with either the document's margins or a thin fixed frame, draws an
 * optional outline for each page that meets the visible band, and skips images that lie wholly
 * outside it. TPreviewPages owns the document and the formatter. Paint recomputes the frame, sets
 * a screen surface at the zoom, the visible band and the window origin, prints, and restores the
 * origin and releases the surface also when printing throws.
 */
#include "rtf/preview/Preview.h"

#include <algorithm>
#include <cmath>

#include "rtf/draw/XGraphics.h"

namespace rtf {

// ------------------------------------------------------------------ formatter

TPoint TControlFormatter::ShownSize(const TTextSection& section, const TDocument& document) const {
  // With fixed margins only the text area plus FixedMargin on each side is shown: width 11906 with
  // margins of 1418 and FixedMargin 100 gives 11906 - 2836 + 200 = 9270. The sums are taken in 64
  // bits and saturated into twips.
  TPoint size = SectionPageSize(section, document);
  if (!UseDocMargins) {
    // The text area of the page with a thin frame around it.
    size.x = SaturateTwips(int64_t{size.x} - section.MarginLeft - section.MarginRight + 2 * int64_t{FixedMargin});
    size.y = SaturateTwips(int64_t{size.y} - section.MarginTop - section.MarginBottom + 2 * int64_t{FixedMargin});
  }
  // A positive FitWidth replaces the width and leaves the height from the page.
  if (FitWidth > 0) size.x = FitWidth;
  return size;
}

void TControlFormatter::FrameSection(const TTextSection& section, const TDocument& document) {
  const TPoint size = ShownSize(section, document);
  Landscape = section.Landscape;
  Margins = UseDocMargins
                ? MakeRect(section.MarginLeft, section.MarginTop, section.MarginRight, section.MarginBottom)
                : MakeRect(FixedMargin, FixedMargin, FixedMargin, FixedMargin);
  // Only right and bottom change; left and top keep the place of the current page.
  PageRect.right = SaturateTwips(int64_t{PageRect.left} + size.x);
  PageRect.bottom = SaturateTwips(int64_t{PageRect.top} + size.y);
}

void TControlFormatter::ApplySectionPage(TTextSection& section) { FrameSection(section, *CurrentDocument); }

void TControlFormatter::FinishPage() {
  TWinPageFormatter::FinishPage();
  // The outline is drawn only when the page meets the visible band from VisibleTop to
  // VisibleBottom.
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
  // Moving the rectangle down by its own height starts the next page right under this one.
  int32_t height = PageRect.bottom - PageRect.top;
  PageRect.top += height;
  PageRect.bottom += height;
}

void TControlFormatter::PlaceItem(const TRect& rect, TImage& item) {
  // The bottom is summed in 64 bits so a tall image near the top of the twip range cannot wrap;
  // images wholly above or below the band are skipped.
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
  Formatter.UseDocMargins = UseDocMargins;
  Formatter.FixedMargin = FixedMargin;
  // The fit width is used only with AlignTop; otherwise 0 leaves the page width.
  Formatter.FitWidth = AlignTop ? fitWidth_ : 0;
  // Resetting PageRect each time makes the first page start again at the origin.
  Formatter.PageRect = MakeRect(0, 0, 0, 0);
  if (!Document) return;
  std::vector<TTextSection*> sections = Document->GetSections();
  // The frame is set from the first section; later sections are framed by ApplySectionPage as
  // printing reaches them.
  if (!sections.empty()) Formatter.FrameSection(*sections.front(), *Document);
}

int TPreviewPages::ControlWidth() {
  if (!Document) return 0;
  ComputePageFrame();
  int32_t widest = 0;
  for (TTextSection* section : Document->GetSections())
    widest = std::max(widest, Formatter.ShownSize(*section, *Document).x);
  // At 96 pixels per inch TwipsPerPixel is 15, so a widest page of 9270 twips gives 618 pixels.
  return static_cast<int>(widest / TwipsPerPixel);
}

void TPreviewPages::FitToWidth(int controlWidth) {
  fitWidth_ = static_cast<int32_t>(std::lround(TwipsPerPixel * controlWidth));
}

int TPreviewPages::Paint(platform::gfx::Canvas& canvas, int x, int y, int width, int height) {
  // With no document nothing is drawn, and -1 tells the caller so.
  if (!Document) return -1;
  SetDrawLog([] { return false; }, nullptr);
  ComputePageFrame();
  Formatter.Surface = std::make_unique<TScreenSurface>(canvas, Formatter);
  Formatter.Surface->Scale = Zoom;
  // Zoom shrinks twips per pixel: 15 at 96 pixels per inch and zoom 2 gives 7.5.
  double twipsPerPixel = TwipsPerPixel / Zoom;
  // Floor and ceiling widen the band so rows that are only partly exposed are still drawn.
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
  // The height adds 200 twips below the last page: 14400 twips used at zoom 1 and 15 twips per
  // pixel give 14600 / 15, rounded to 973 pixels.
  return static_cast<int>(std::lround((used + 200.0) * Zoom / TwipsPerPixel));
}

}  // namespace rtf
