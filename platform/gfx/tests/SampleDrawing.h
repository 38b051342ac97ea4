/*
 * Draws one fixed page that exercises the canvas's drawing calls, so backend tests render the same
 * picture. Canvas state set by one call (transparency, font, colours, pen, brush, spacing, clip)
 * carries into the later calls, so the order of steps shapes the picture.
 */
#pragma once
// One drawing that exercises every primitive, shared by the backend tests.
#include "platform/gfx/Canvas.h"

namespace platform::gfx::test {

// Pixels go row by row; a cell whose x + y is odd gets the blue colour, so (0,0) is yellow and
// (1,0) blue.
inline Bitmap Checker(int w, int h) {
  Bitmap bmp;
  bmp.width = w;
  bmp.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) bmp.pixels.push_back(((x + y) % 2) ? 0xFF2060C0u : 0xFFF0E040u);
  return bmp;
}

// A 4 x 3 inch sample page, in twips.
inline void DrawSample(Canvas& c) {
  FontEngine& fonts = FontEngine::Instance();
  // 4 x 1440 = 5760 by 3 x 1440 = 4320 twips: the whole page.
  c.FillRect({0, 0, 5760, 4320}, kWhite);
  c.FillRect({360, 360, 5400, 375}, MakeColor(0, 0, 128));  // a thin rule
  c.SetTransparent(true);
  c.SelectFont(fonts.CreateFont({"Arial", -360, 700}));
  c.SetTextColor(MakeColor(0, 0, 128));
  c.MoveTo({360, 800});
  c.TextOut("Sparem\xE5l 2026");
  c.SelectFont(fonts.CreateFont({.face = "Times New Roman", .height = -240, .italic = true}));
  c.SetTextColor(kBlack);
  c.MoveTo({360, 1200});
  c.TextOut("Bel\xF8p: ");
  c.SelectFont(fonts.CreateFont({"Courier New", -240}));
  c.TextOut("12.345,67 kr");
  c.SetTransparent(false);
  c.SetBkColor(MakeColor(255, 255, 160));
  c.SelectFont(fonts.CreateFont({.face = "Arial", .height = -200, .underline = true}));
  // Spacing is reset at 106, so only this line is spaced.
  c.SetCharExtra(20);
  c.MoveTo({360, 1600});
  c.TextOut("Opaque, spaced");
  c.SetCharExtra(0);
  c.SetTransparent(true);
  c.SetPen({PenStyle::Solid, MakeColor(200, 0, 0), 30});
  c.SetBrush({BrushStyle::Solid, MakeColor(255, 220, 220)});
  c.Rectangle({360, 2000, 1800, 3000});
  // A null brush draws the ellipse as an outline only.
  c.SetBrush({BrushStyle::Null, 0});
  c.SetPen({PenStyle::Dash, MakeColor(0, 120, 0), 0});
  c.Ellipse({2000, 2000, 3400, 3000});
  c.SetPen({PenStyle::Solid, kBlack, 15});
  c.Arc({3600, 2000, 4600, 3000}, {4600, 2500}, {3600, 2500});
  const Point zigzag[] = {{360, 3300}, {900, 3900}, {1400, 3300}, {1900, 3900}};
  c.Polyline(zigzag);
  c.SetBrush({BrushStyle::Solid, MakeColor(160, 160, 255)});
  const Point triangle[] = {{2400, 3900}, {2900, 3300}, {3400, 3900}};
  c.Polygon(triangle);
  c.DrawLine({3600, 3300}, {5400, 3900});
  // Save and Restore bound the clip: of the 700 x 700 twip bitmap, only the 500 x 400 corner
  // shows.
  c.Save();
  c.IntersectClip({4700, 2000, 5200, 2400});
  c.DrawBitmap({4700, 2000, 5400, 2700}, Checker(4, 4));
  c.Restore();
  c.SelectFont(fonts.CreateFont({.face = "Arial", .height = -200, .escapement = 900}));
  c.MoveTo({5500, 3000});
  c.TextOut("Opp");
}

}  // namespace platform::gfx::test
