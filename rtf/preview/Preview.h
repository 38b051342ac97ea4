#pragma once
// The screen side of a document, without a window: all pages one below the
// other, each with a thin outline, a section marked landscape turned. The
// preview window paints only what is exposed: a part of the page column
// drawn onto an image of that size.
#include <cstdint>
#include <memory>

#include "platform/gfx/CairoCanvas.h"
#include "rtf/layout/DocPager.h"
#include "rtf/reader/DocWriter.h"

namespace rtf {

// A page surface on the screen; its fonts are the machine's.
class TScreenSurface : public TPageSurface {
 public:
  using TPageSurface::TPageSurface;
};

class TControlFormatter : public TWinPageFormatter {
 public:
  TControlFormatter() { UseHeadersFooters = true; }
  // Each section's page as the printer lays it out: its size, turned with
  // its orientation, and its own margins.
  void ApplySectionPage(TTextSection& section) override;
  void FinishPage() override;
  void PlaceItem(const TRect& rect, TImage& item) override;

  // The page shown for a section at the current page top, with its margins.
  void FrameSection(const TTextSection& section, const TDocument& document);
  // The size of that page.
  TPoint ShownSize(const TTextSection& section, const TDocument& document) const;

  bool Landscape = false;
  bool PageFrame = true;
  // With the document's margins the whole page is shown; otherwise the text
  // area framed by FixedMargin.
  bool UseDocMargins = true;
  int32_t FixedMargin = 30;
  int32_t FitWidth = 0;  // twips: every page this wide (an aligned container); 0: none
  // Only items reaching into this band of y (twips) are drawn; the layout is the same.
  int32_t VisibleTop = kNoLimit, VisibleBottom = kFarDown;
};

// What the container shows and how big it is: one document, laid out by a
// screen page formatter at a zoom on a screen of some pixels per inch.
class TPreviewPages {
 public:
  explicit TPreviewPages(int pixelsPerInch = 96);

  void SetDocument(std::unique_ptr<TBuildDocument> document);
  void Clear() { Document.reset(); }

  // The page rectangle and margins of the formatter for the first page,
  // from its section and the margin choice.
  void ComputePageFrame();
  // The width in pixels of a container that is not aligned: its widest page's.
  int ControlWidth();
  // An aligned container: the page fills its width.
  void FitToWidth(int controlWidth);
  // Paints the exposed pixels (x, y, width, height of the container) onto
  // `canvas`, an image of the exposed size; returns the container's needed
  // height in pixels, -1 without a document.
  int Paint(platform::gfx::Canvas& canvas, int x, int y, int width, int height);

  double TwipsPerPixel;
  std::unique_ptr<TBuildDocument> Document;
  double Zoom = 1.0;
  bool UseDocMargins = true;
  int32_t FixedMargin = 30;
  bool AlignTop = false;
  TControlFormatter Formatter;

 private:
  int pixelsPerInch_;
  int32_t fitWidth_ = 0;  // the width an aligned container asked for, in twips; 0: none
};

}  // namespace rtf
