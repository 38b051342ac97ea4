#pragma once
// The document engine's drawing target: surfaces in twips with a current
// font, the font objects with their process-wide handle cache, and the text
// graphics that stand in a paragraph like pictures. The layout code measures
// and draws only through TDrawingSurface, so preview, print and files agree.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Font.h"
#include "rtf/draw/Geometry.h"
#include "library/objects/KorClass.h"

namespace rtf {

KOR_ERROR_CLASS(EDrawingError, kor::EKorError);

using TGraphic = platform::gfx::Graphic;
// A font handle: the resolved font; shared, never freed before program end.
using HFONT = platform::gfx::FontPtr;

// Device calls are written to the process log when it is on; tests may put
// hooks of their own in (none restores the process log).
void SetDrawLog(std::function<bool()> enabled, std::function<void(const std::string&)> write);

struct TFontMetrics {
  int32_t Ascent = 0;
  int32_t Descent = 0;
  int32_t LineGap = 0;
  int32_t ScriptSize = 0;         // character height of subscript and superscript
  int32_t SubscriptOffset = 0;    // downward shift of subscript
  int32_t SuperscriptOffset = 0;  // upward shift of superscript
  friend bool operator==(const TFontMetrics&, const TFontMetrics&) = default;
};

// The logical-font record the handle cache is keyed by, compared byte by byte.
struct TLogFont {
  int32_t lfHeight = 0;
  int32_t lfWidth = 0;
  int32_t lfEscapement = 0;
  int32_t lfOrientation = 0;
  int32_t lfWeight = 0;
  uint8_t lfItalic = 0;
  uint8_t lfUnderline = 0;
  uint8_t lfStrikeOut = 0;
  uint8_t lfCharSet = 0;
  uint8_t lfOutPrecision = 0;
  uint8_t lfClipPrecision = 0;
  uint8_t lfQuality = 0;
  uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
static_assert(sizeof(TLogFont) == 60);

// The style bits of TFontExt::Style by number, as a reader switches them one
// at a time.
enum TStyleBit : int {
  sbBold = 0,
  sbItalic = 1,
  sbUnderline = 2,
  sbStrikeOut = 3,
  sbOutline = 4,
  sbCapitals = 5,
  sbSmallCaps = 6,
  sbShadow = 7,
  sbSubscript = 8,
  sbSuperscript = 9,
  sbHidden = 10,
};

// Style bits of TFontExt::Style.
enum : uint16_t {
  fsBold = 1 << sbBold,
  fsItalic = 1 << sbItalic,
  fsUnderline = 1 << sbUnderline,
  fsStrikeOut = 1 << sbStrikeOut,
  fsOutline = 1 << sbOutline,
  fsCapitals = 1 << sbCapitals,
  fsSmallCaps = 1 << sbSmallCaps,
  fsShadow = 1 << sbShadow,
  fsSubscript = 1 << sbSubscript,
  fsSuperscript = 1 << sbSuperscript,
  fsHidden = 1 << sbHidden,
};

class TDrawingSurface;

class AbstractFont {
 public:
  virtual ~AbstractFont() = default;
  virtual void SetSize(int32_t height) = 0;
  virtual int32_t GetSize() const = 0;
  virtual std::string GetFaceName() const = 0;
  virtual void SetFaceName(const std::string& name) = 0;
};

class TFontExt : public AbstractFont {
 public:
  HFONT Handle;  // none when it must be made again
  TColor Color = 0;
  uint16_t Style = 0;
  TLogFont LogFont;
  bool DeviceDefault = false;

  void SetSize(int32_t height) override;
  int32_t GetSize() const override;
  std::string GetFaceName() const override;
  void SetFaceName(const std::string& name) override;

  virtual void Assign(const TFontExt& source);
  virtual void SelectInto(TDrawingSurface& surface);
  virtual void SetColor(TColor color);
  virtual uint16_t GetStyle() const;
  virtual void SetStyle(uint16_t bits);
  virtual void SetAngle(float degrees);

  const HFONT& GetHandle(TDrawingSurface& surface);
  HFONT CreateHandle(TDrawingSurface& surface);
  void SetDeviceDefault(bool flag);

 private:
  HFONT CreateHandleFollowing(TDrawingSurface& surface, std::vector<std::string>& visited);
};

// The current character format.
class Tcharstatus : public TFontExt {
 public:
  int16_t CharSpacing = 0;     // extra twips between characters
  int16_t BaselineOffset = 0;  // positive moves down

  void Assign(const TFontExt& source) override;
  void SelectInto(TDrawingSurface& surface) override;
  virtual void SetCharSpacing(int16_t value);
  virtual void SetBaselineOffset(int16_t value);
  // The RTF \plain defaults.
  virtual void ResetCharFormat();
};

// The process-wide font-handle cache: one handle per distinct logical font.
namespace FontCache {
HFONT Find(const TLogFont& key);
void Store(const TLogFont& key, HFONT handle);
size_t Count();
}  // namespace FontCache

// A pen description that border sides derive from; copies by cloning.
class TPenExt : public kor::TCloneAble {
  KOR_CLONE_ABLE(TPenExt)
  uint8_t Style = 0;  // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 none
  TColor Color = 0;
  int16_t Width = 0;  // twips
};

// The pen a surface draws lines with; changes go straight to the canvas.
class TSurfacePen {
 public:
  explicit TSurfacePen(platform::gfx::Canvas*& canvas) : canvas_(canvas) {}
  TColor GetColor() const;
  void SetColor(TColor color);
  int32_t GetWidth() const;
  void SetWidth(int32_t width);
  platform::gfx::PenStyle GetStyle() const;
  void SetStyle(platform::gfx::PenStyle style);

 private:
  platform::gfx::Canvas*& canvas_;
};

class TDrawingSurface {
 public:
  TDrawingSurface();
  virtual ~TDrawingSurface() = default;
  TDrawingSurface(const TDrawingSurface&) = delete;
  TDrawingSurface& operator=(const TDrawingSurface&) = delete;

  Tcharstatus& GetFont() { return *Font; }

  virtual void SetBackColor(TColor color);
  virtual TSurfacePen& GetPen() = 0;
  virtual void SetClipRect(const TRect& rect) = 0;
  virtual void GetFontMetrics(TFontMetrics& metrics) = 0;
  virtual void SetTransparent() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void GetCurrentPos(TPoint& point) = 0;
  virtual void FillRect(const TRect& rect) = 0;
  virtual void SetJustification(int32_t extra, int32_t count) = 0;
  virtual int32_t MeasureGraphic(TGraphic& graphic, TFontMetrics& metrics) = 0;
  virtual int32_t TextWidth(std::string_view text) = 0;
  virtual void TextOut(std::string_view text) = 0;
  virtual void Rectangle(const TRect& rect) = 0;
  virtual void Ellipse(const TRect& rect) = 0;
  virtual void DrawLine(TPoint p1, TPoint p2) = 0;
  // HighIndex + 1 points, relative to Origin.
  virtual void Polyline(TPoint origin, const TPoint* points, int32_t highIndex) = 0;
  virtual void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY,
                   int32_t endX, int32_t endY) = 0;
  virtual void DrawGraphic(int32_t x, int32_t y, TGraphic& graphic) = 0;
  // Font names the device offers.
  virtual std::vector<std::string> GetDeviceFonts() = 0;
  // Lines "name=substitute"; none when the device has no substitutes.
  virtual std::optional<std::vector<std::string>> GetFontSubstitutes() = 0;

  // What the font objects need of the device.
  virtual void SelectFontHandle(const HFONT& handle) = 0;
  virtual void SetTextColor(TColor color) = 0;
  virtual void SetTextCharacterExtra(int32_t extra) = 0;
  virtual platform::gfx::TextMetrics GetTextMetrics() = 0;

  TColor BackColor = 0xFFFFFF;

 protected:
  std::unique_ptr<Tcharstatus> Font;
};

// What SetTwipsMapping saved.
struct TMappingState {
  double Scale = 1.0;
  TPoint WindowOrigin;
  bool Mapped = false;
};

// A surface on a device context: the canvas, mapped to twips.
class TWinSurface : public TDrawingSurface {
 public:
  int32_t TwipsPerPixel = 15;
  double Scale = 1.0;
  int32_t OffsetX = 0;  // tenths of a millimetre
  int32_t OffsetY = 0;
  platform::gfx::Canvas* DC = nullptr;  // not owned

  void GetFontMetrics(TFontMetrics& metrics) override;
  void SetTransparent() override;
  void MoveTo(int32_t x, int32_t y) override;
  void GetCurrentPos(TPoint& point) override;
  void SetJustification(int32_t extra, int32_t count) override;
  int32_t TextWidth(std::string_view text) override;
  void TextOut(std::string_view text) override;
  void DrawLine(TPoint p1, TPoint p2) override;
  void Polyline(TPoint origin, const TPoint* points, int32_t highIndex) override;
  void Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY, int32_t endX,
           int32_t endY) override;

  void SelectFontHandle(const HFONT& handle) override;
  void SetTextColor(TColor color) override;
  void SetTextCharacterExtra(int32_t extra) override;
  platform::gfx::TextMetrics GetTextMetrics() override;

  void SetTwipsMapping(TMappingState& saved);
  void RestoreMapping(const TMappingState& saved);

 protected:
  platform::gfx::Canvas& Device();
  // Draws (or only measures) one run of text in the current character format.
  int32_t TextRun(std::string_view text, bool draw);
  int32_t RunPiece(std::string_view text, bool draw);
  // The surface font into the device, as its SelectInto does; true when
  // that was done directly because the device-call log is off.
  bool SelectRunFont();
  int previousMapMode_ = 1;
};

// A surface drawing through a canvas it does not own.
class TVCLSurface : public TWinSurface {
 public:
  explicit TVCLSurface(platform::gfx::Canvas& canvas);

  platform::gfx::Canvas& Canvas() { return *canvas_; }
  void AttachCanvasHandle() { DC = canvas_; }

  void SetBackColor(TColor color) override;
  TSurfacePen& GetPen() override { return pen_; }
  void SetClipRect(const TRect& rect) override;
  void FillRect(const TRect& rect) override;
  int32_t MeasureGraphic(TGraphic& graphic, TFontMetrics& metrics) override;
  void Rectangle(const TRect& rect) override;
  void Ellipse(const TRect& rect) override;
  void DrawGraphic(int32_t x, int32_t y, TGraphic& graphic) override;
  std::vector<std::string> GetDeviceFonts() override;
  std::optional<std::vector<std::string>> GetFontSubstitutes() override;

 private:
  platform::gfx::Canvas* canvas_;
  TSurfacePen pen_;
};

// A text that stands in a paragraph's object list like a picture.
class TTextGraphic : public TGraphic {
 public:
  std::string Text;
  TPoint Size;  // cx, cy in twips, set by measuring

  void Draw(platform::gfx::Canvas& canvas, const TRect& rect) override;
  bool Empty() const override { return false; }
  int32_t Height() const override { return Size.y; }
  int32_t Width() const override { return Size.x; }
};

// One UTF-16 code unit, drawn without moving the current position.
class TUniCodeSymbolGraphic : public TTextGraphic {
 public:
  char16_t Symbol = 0;
  void Draw(platform::gfx::Canvas& canvas, const TRect& rect) override;
};

// A page surface replaces the texts of these each time it measures them.
class TPageNumber : public TTextGraphic {};
class TNumPages : public TTextGraphic {};
class TSectionNumber : public TTextGraphic {};

}  // namespace rtf
