#pragma once
// The preview's page column as the preview paints it, every page one below
// the other, drawn into a PostScript file instead of the screen, so poppler
// can read its words where the preview puts them.
#include <cmath>
#include <cstdint>
#include <string>

#include "library/core/Stream.h"
#include "platform/gfx/CairoCanvas.h"
#include "rtf/preview/Preview.h"

namespace rtf::test {

// Room for forty A4 pages below each other.
inline std::string PreviewColumnPostScript(TPreviewPages& preview) {
  const int32_t width = static_cast<int32_t>(std::lround(preview.ControlWidth() * preview.TwipsPerPixel));
  kor::MemoryStream out;
  auto canvas = platform::gfx::CairoCanvas::CreatePostScript(out, width, 40 * 16838);
  preview.Paint(*canvas, 0, 0, width, 1000000);
  canvas->Finish();
  return out.Data();
}

}  // namespace rtf::test
