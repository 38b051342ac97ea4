/*
 * Turns colour values into plain RGB. A non-negative value is already RGB. A negative one is a
 * system colour, resolved from a fixed table by its low byte. The Qt conversions split or pack the
 * red, green and blue bytes.
 */
#include "platform/ui/Colors.h"

namespace platform::ui {

TColor ColorToRGB(TColor color) {
  // The mask drops any high byte, so clNone, 0x1FFFFFFF, comes out as 0xFFFFFF.
  if (color >= 0) return color & 0xFFFFFF;
  switch (color & 0xFF) {
    case 5: return clWhite;                    // window
    case 8: return clBlack;                    // window text
    case 13: return RGBColor(0, 120, 215);     // highlight
    case 14: return clWhite;                   // highlight text
    case 15: return RGBColor(240, 240, 240);   // button face
    case 16: return RGBColor(160, 160, 160);   // button shadow
    case 17: return RGBColor(109, 109, 109);   // grey text
    case 18: return clBlack;                   // button text
    case 20: return clWhite;                   // button highlight
    // An index missing from the table resolves to the button-face grey.
    default: return RGBColor(240, 240, 240);
  }
}

QColor ToQColor(TColor color) {
  TColor rgb = ColorToRGB(color);
  return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

}  // namespace platform::ui
