/*
 * Implements the surfaces and font objects that the layout measures and draws through. Font
 * setters change the logical-font record and clear Handle only when a value really changes.
 * GetHandle then finds a handle lazily: the device's stock font, the process-wide cache keyed by
 * the record's bytes, or a new font made after following the device's substitution chain.
 * TWinSurface sends most device operations through DeviceCall, which writes the operation's name
 * to the log when the log is on. TextRun splits styled runs into reselected pieces, and
 * TVCLSurface binds a canvas it does not own.
 */
#include "rtf/draw/XGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "library/files/KorLog.h"
#include "library/text/Win1252.h"

namespace rtf {

using platform::gfx::FontEngine;
using platform::gfx::FontRequest;

// ------------------------------------------------------------------ log

namespace {

// Replacements that tests put in for the log switch and the writer; either may be empty.
struct DrawLogHooks {
  std::function<bool()> enabled;
  std::function<void(const std::string&)> write;
};

// A function-local static, so the hooks exist at the first call whatever the order of static
// initialisation.
DrawLogHooks& Hooks() {
  static DrawLogHooks hooks;
  return hooks;
}

// Whether a test's hook decides; constant-initialised, so the usual answer
// needs no look at the hooks.
bool hooked = false;

// The process log is made once and never replaced: its switch is read
// through a kept reference, since every device call asks for it.
const kor::TLogFile& ProcessLog() {
  static const kor::TLogFile& log = kor::GetLogFile();
  return log;
}

// The process log unless a test has put hooks of its own in.
bool LogEnabled() {
  if (!hooked) return ProcessLog().Enabled();
  DrawLogHooks& hooks = Hooks();
  return hooks.enabled ? hooks.enabled() : ProcessLog().Enabled();
}

void WriteLog(const std::string& text) {
  // A write hook is used whenever one is set, even when hooked is false and the process log's
  // switch decides.
  if (Hooks().write) Hooks().write(text);
  else kor::Log(text);
}

// The name of a device call, written just before it is made.
void DeviceCall(const char* name) {
  if (LogEnabled()) WriteLog(name);
}

}  // namespace

void SetDrawLog(std::function<bool()> enabled, std::function<void(const std::string&)> write) {
  Hooks().enabled = std::move(enabled);
  Hooks().write = std::move(write);
  // An empty enabled function turns hooked off, so the process log decides again.
  hooked = static_cast<bool>(Hooks().enabled);
}

// ------------------------------------------------------------------ font cache

namespace {

// Orders by all 60 raw bytes, so records that differ in any field, or in face bytes after the
// terminator, are separate keys.
struct LogFontLess {
  bool operator()(const TLogFont& a, const TLogFont& b) const { return std::memcmp(&a, &b, sizeof(TLogFont)) < 0; }
};

// Built on first use; its handles live until program end.
std::map<TLogFont, HFONT, LogFontLess>& CacheMap() {
  static std::map<TLogFont, HFONT, LogFontLess> map;
  return map;
}

std::string_view FaceView(const TLogFont& lf) {
  // Stops at the first NUL or at 32 bytes, so a face that fills the array with no terminator still
  // stays inside it.
  return std::string_view(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
}
std::string FaceOf(const TLogFont& lf) { return std::string(FaceView(lf)); }

void SetFaceOf(TLogFont& lf, const std::string& name) {
  // Zeroed first so that bytes left from a longer name cannot change the cache key; at most 31
  // bytes are copied, which leaves a terminator.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, name.data(), std::min<size_t>(name.size(), 31));
}

// The value of `name` in lines "name=value", names compared without regard to case.
std::string SubstituteOf(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    // Lines without '=' are skipped and the first matching line wins; an empty result, also from
    // "name=", means no substitute.
    size_t eq = line.find('=');
    if (eq != std::string::npos && kor::CompareText1252(line.substr(0, eq), name) == 0) return line.substr(eq + 1);
  }
  return {};
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& n) { return kor::CompareText1252(n, name) == 0; });
}

}  // namespace

namespace FontCache {
HFONT Find(const TLogFont& key) {
  auto it = CacheMap().find(key);
  // Null when no handle has been stored for these exact bytes.
  return it == CacheMap().end() ? nullptr : it->second;
}
// A second store for the same key replaces the first.
void Store(const TLogFont& key, HFONT handle) { CacheMap()[key] = std::move(handle); }
size_t Count() { return CacheMap().size(); }
}  // namespace FontCache

// ------------------------------------------------------------------ fonts

void TFontExt::SetSize(int32_t height) {
  // Stored negated, as GetSize reads it back; an unchanged size keeps the cached handle.
  if (LogFont.lfHeight == -height) return;
  LogFont.lfHeight = -height;
  Handle = nullptr;
}

// Cast through int16_t, so only sizes inside its range come back unchanged; lfHeight -240 gives
// 240.
int32_t TFontExt::GetSize() const { return static_cast<int16_t>(-LogFont.lfHeight); }

std::string TFontExt::GetFaceName() const { return FaceOf(LogFont); }

void TFontExt::SetFaceName(const std::string& name) {
  // Compared in place: the layout sets the face of every run it measures.
  if (FaceView(LogFont) == std::string_view(name).substr(0, 31)) return;
  SetFaceOf(LogFont, name);
  Handle = nullptr;
}

void TFontExt::Assign(const TFontExt& source) {
  // Each setter clears Handle only on a real change, so assigning an identical font keeps the
  // handle already made.
  SetDeviceDefault(source.DeviceDefault);
  SetColor(source.Color);
  SetSize(source.GetSize());
  SetFaceName(source.GetFaceName());
  SetStyle(source.Style);
}

void TFontExt::SelectInto(TDrawingSurface& surface) {
  // GetHandle may create or look up the handle before it is selected.
  surface.SelectFontHandle(GetHandle(surface));
  if (DeviceDefault) {
    platform::gfx::TextMetrics tm = surface.GetTextMetrics();
    // The device font's character height, so GetSize reports it.
    LogFont.lfHeight = tm.internalLeading - tm.height;
  }
  surface.SetTextColor(Color);
}

void TFontExt::SetColor(TColor color) { Color = color; }

uint16_t TFontExt::GetStyle() const { return Style; }

void TFontExt::SetStyle(uint16_t bits) {
  // Bold maps to weight 700, otherwise 400. The other bits (capitals, script, hidden and the rest)
  // live only in Style and do not change the handle.
  int32_t weight = (bits & fsBold) ? 700 : 400;
  uint8_t italic = (bits & fsItalic) ? 1 : 0, underline = (bits & fsUnderline) ? 1 : 0,
          strike = (bits & fsStrikeOut) ? 1 : 0;
  // Compared before Style is stored; Style is always updated, even when the record is not.
  bool changed = LogFont.lfWeight != weight || LogFont.lfItalic != italic || LogFont.lfUnderline != underline ||
                 LogFont.lfStrikeOut != strike;
  Style = bits;
  if (!changed) return;
  LogFont.lfWeight = weight;
  LogFont.lfItalic = italic;
  LogFont.lfUnderline = underline;
  LogFont.lfStrikeOut = strike;
  Handle = nullptr;
}

void TFontExt::SetAngle(float degrees) {
  // Tenths of a degree, rounded: 45.25 degrees is 452.5, which lround takes away from zero to 453.
  int32_t tenths = static_cast<int32_t>(std::lround(degrees * 10.0));
  if (LogFont.lfEscapement == tenths && LogFont.lfOrientation == tenths) return;
  LogFont.lfEscapement = tenths;
  LogFont.lfOrientation = tenths;
  Handle = nullptr;
}

void TFontExt::SetDeviceDefault(bool flag) {
  if (DeviceDefault == flag) return;
  DeviceDefault = flag;
  Handle = nullptr;
}

const HFONT& TFontExt::GetHandle(TDrawingSurface& surface) {
  if (Handle) return Handle;
  if (DeviceDefault) {
    DeviceCall("getStockObject");
    // Not put in the cache: the record does not describe the stock font.
    Handle = FontEngine::Instance().DeviceDefaultFont();
    return Handle;
  }
  Handle = FontCache::Find(LogFont);
  if (!Handle) {
    Handle = CreateHandle(surface);
    // CreateHandle gives the record back its original face, so the key is the requested name, not
    // the substitute.
    FontCache::Store(LogFont, Handle);
  }
  return Handle;
}

HFONT TFontExt::CreateHandle(TDrawingSurface& surface) {
  // A fresh list for each creation, so names tried for one font do not block another.
  std::vector<std::string> visited;
  return CreateHandleFollowing(surface, visited);
}

HFONT TFontExt::CreateHandleFollowing(TDrawingSurface& surface, std::vector<std::string>& visited) {
  std::string face = GetFaceName();
  if (auto substitutes = surface.GetFontSubstitutes()) {
    std::string substitute = SubstituteOf(*substitutes, face);
    // A chain of substitutes is followed; one that comes back to a name
    // already tried stops there rather than looping for ever.
    if (!substitute.empty() && !Contains(visited, face) && !Contains(surface.GetDeviceFonts(), face)) {
      visited.push_back(face);
      SetFaceOf(LogFont, substitute);
      HFONT handle;
      // The face is put back on success and on failure, so the caller's record and the cache key
      // keep the original name.
      try {
        handle = CreateHandleFollowing(surface, visited);
      } catch (...) {
        SetFaceOf(LogFont, face);
        throw;
      }
      SetFaceOf(LogFont, face);
      return handle;
    }
  }
  DeviceCall("CreateFontIndirect");
  FontRequest request;
  request.face = face;
  request.height = LogFont.lfHeight;
  // Weight 0 is asked for as 400.
  request.weight = LogFont.lfWeight == 0 ? 400 : LogFont.lfWeight;
  request.italic = LogFont.lfItalic != 0;
  request.underline = LogFont.lfUnderline != 0;
  request.strikeOut = LogFont.lfStrikeOut != 0;
  request.escapement = LogFont.lfEscapement;
  return FontEngine::Instance().CreateFont(request);
}

void Tcharstatus::Assign(const TFontExt& source) {
  TFontExt::Assign(source);
  // Spacing and baseline offset come only from another Tcharstatus; from a plain TFontExt they are
  // left as they are.
  if (auto* status = dynamic_cast<const Tcharstatus*>(&source)) {
    SetCharSpacing(status->CharSpacing);
    SetBaselineOffset(status->BaselineOffset);
  }
}

void Tcharstatus::SelectInto(TDrawingSurface& surface) {
  TFontExt::SelectInto(surface);
  // Set after the base selection, so every selection of the character format also carries its
  // spacing.
  surface.SetTextCharacterExtra(CharSpacing);
}

void Tcharstatus::SetCharSpacing(int16_t value) { CharSpacing = value; }
void Tcharstatus::SetBaselineOffset(int16_t value) { BaselineOffset = value; }

void Tcharstatus::ResetCharFormat() {
  // Each step is guarded or skips equal values itself, so resetting a format that is already plain
  // keeps its handle.
  SetSize(240);
  if (!GetFaceName().empty()) SetFaceName("");
  SetStyle(0);
  if (Color != 0) SetColor(0);
  SetAngle(0);
  if (CharSpacing != 0) SetCharSpacing(0);
  if (BaselineOffset != 0) SetBaselineOffset(0);
}

// ------------------------------------------------------------------ pen

TColor TSurfacePen::GetColor() const { return canvas_->CurrentPen().color; }
void TSurfacePen::SetColor(TColor color) {
  // Read, change one field, write back: the pen's other attributes stay as they are.
  platform::gfx::Pen pen = canvas_->CurrentPen();
  pen.color = color;
  canvas_->SetPen(pen);
}
int32_t TSurfacePen::GetWidth() const { return canvas_->CurrentPen().width; }
void TSurfacePen::SetWidth(int32_t width) {
  platform::gfx::Pen pen = canvas_->CurrentPen();
  pen.width = width;
  canvas_->SetPen(pen);
}
platform::gfx::PenStyle TSurfacePen::GetStyle() const { return canvas_->CurrentPen().style; }
void TSurfacePen::SetStyle(platform::gfx::PenStyle style) {
  platform::gfx::Pen pen = canvas_->CurrentPen();
  pen.style = style;
  canvas_->SetPen(pen);
}

// ------------------------------------------------------------------ surfaces

TDrawingSurface::TDrawingSurface() : Font(std::make_unique<Tcharstatus>()) { TDrawingSurface::SetBackColor(0xFFFFFF); }

void TDrawingSurface::SetBackColor(TColor color) { BackColor = color; }

platform::gfx::Canvas& TWinSurface::Device() {
  // EDrawingError when no canvas is attached.
  if (!DC) throw EDrawingError("The surface has no device");
  return *DC;
}

void TWinSurface::SelectFontHandle(const HFONT& handle) {
  DeviceCall("SelectObject");
  Device().SelectFont(handle);
}

void TWinSurface::SetTextColor(TColor color) {
  DeviceCall("SetTextColor");
  Device().SetTextColor(color);
}

void TWinSurface::SetTextCharacterExtra(int32_t extra) {
  DeviceCall("SetTextCharacterExtra");
  Device().SetCharExtra(extra);
}

platform::gfx::TextMetrics TWinSurface::GetTextMetrics() {
  DeviceCall("GettextMetrics");
  return Device().CurrentFont()->Metrics();
}

void TWinSurface::SetTwipsMapping(TMappingState& saved) {
  platform::gfx::Canvas& dc = Device();
  saved.Scale = dc.Scale();
  saved.WindowOrigin = dc.WindowOrigin();
  // Mode 1 counts as unmapped; the mode is then marked 8 before the scale is checked.
  saved.Mapped = previousMapMode_ != 1;
  if (LogEnabled()) WriteLog(kor::FormatLogText("SetMapMode=%d", {static_cast<long long>(previousMapMode_)}));
  previousMapMode_ = 8;
  if (!(Scale > 0)) throw EDrawingError("The drawing scale must be positive");
  dc.SetScale(Scale);
  DeviceCall("SetViewportExtEx");
  if (dc.PixelsPerInch() <= 0) throw EDrawingError("SetViewportExtEx failed");
  // Tenths of a millimetre to twips, negated: OffsetX 100 (10 mm) gives -144000 / 254 = -566,
  // truncated toward zero.
  if (OffsetX != 0 || OffsetY != 0) dc.SetWindowOrigin({OffsetX * -1440 / 254, OffsetY * -1440 / 254});
  int ppi = dc.PixelsPerInch();
  // Rounded to the nearest whole number: 96 ppi gives 1488 / 96 = 15, 600 ppi gives 1740 / 600 =
  // 2. The check above keeps ppi non-zero here.
  TwipsPerPixel = (1440 + ppi / 2) / ppi;
}

void TWinSurface::RestoreMapping(const TMappingState& saved) {
  platform::gfx::Canvas& dc = Device();
  dc.SetScale(saved.Scale);
  dc.SetWindowOrigin(saved.WindowOrigin);
  // The saved flag decides which mode the next SetTwipsMapping logs as previous.
  previousMapMode_ = saved.Mapped ? 8 : 1;
}

void TWinSurface::GetFontMetrics(TFontMetrics& metrics) {
  // The font is selected only when it has no handle yet; otherwise the device's current font is
  // read as it is.
  if (!Font->Handle) Font->SelectInto(*this);
  const platform::gfx::Font& font = *Device().CurrentFont();
  if (font.HasOutlineMetrics()) {
    platform::gfx::OutlineMetrics o = font.Outline();
    metrics.Ascent = o.macAscent;
    // Taken as a magnitude, so Descent is never negative from this branch.
    metrics.Descent = std::abs(o.macDescent);
    metrics.LineGap = o.macLineGap;
    metrics.ScriptSize = o.subscriptSizeY;
    metrics.SubscriptOffset = o.subscriptOffsetY;
    metrics.SuperscriptOffset = o.superscriptOffsetY;
  } else {
    platform::gfx::TextMetrics tm = GetTextMetrics();
    metrics.Ascent = tm.ascent;
    metrics.Descent = tm.descent;
    metrics.LineGap = tm.externalLeading;
    // Estimates without outline data: height 300, ascent 240, descent 60 and internal leading 40
    // give script size 195, subscript offset 40 and superscript offset 240 + 40 - 156 = 124.
    metrics.ScriptSize = tm.height * 13 / 20;
    metrics.SubscriptOffset = tm.descent * 2 / 3;
    metrics.SuperscriptOffset = tm.ascent + tm.internalLeading - tm.ascent * 13 / 20;
  }
}

void TWinSurface::SetTransparent() {
  DeviceCall("SetBkMode");
  Device().SetTransparent(true);
}

void TWinSurface::MoveTo(int32_t x, int32_t y) {
  DeviceCall("MoveToEx");
  Device().MoveTo({x, y});
}

void TWinSurface::GetCurrentPos(TPoint& point) {
  DeviceCall("GetCurrentPositionEx");
  point = Device().CurrentPos();
}

void TWinSurface::SetJustification(int32_t extra, int32_t count) {
  DeviceCall("SetTextJustification");
  Device().SetJustification(extra, count);
}

int32_t TWinSurface::RunPiece(std::string_view text, bool draw) {
  if (draw) {
    DeviceCall("TextOut");
    Device().TextOut(text);
    // Drawing reports width 0; only measuring returns a width.
    return 0;
  }
  DeviceCall("GetTextExtentPoint32");
  return Device().TextWidth(text);
}

bool TWinSurface::SelectRunFont() {
  Tcharstatus& font = *Font;
  // The layout measures and draws every word: with the log off and the
  // handle made, the selection is three state changes on the canvas, the
  // same ones SelectInto makes through the logged device calls.
  if (font.Handle && !font.DeviceDefault && !LogEnabled()) {
    platform::gfx::Canvas& dc = Device();
    dc.SelectFont(font.Handle);
    dc.SetTextColor(font.Color);
    dc.SetCharExtra(font.CharSpacing);
    return true;
  }
  font.SelectInto(*this);
  return false;
}

int32_t TWinSurface::TextRun(std::string_view text, bool draw) {
  Tcharstatus& font = *Font;
  // Hidden text has width 0 and is not drawn.
  if (font.Style & fsHidden) return 0;
  // One plain run, the usual case: selected and measured or drawn at once.
  if (!(font.Style & (fsSubscript | fsSuperscript | fsCapitals | fsSmallCaps))) {
    // False means SelectInto ran with logging, so RunPiece logs the call as well.
    if (!SelectRunFont()) return RunPiece(text, draw);
    // The log is off: RunPiece's device call would write nothing.
    platform::gfx::Canvas& dc = Device();
    if (!draw) return dc.TextWidth(text);
    dc.TextOut(text);
    return 0;
  }
  font.SelectInto(*this);
  int32_t shift = 0;
  int32_t savedSize = 0;
  bool script = (font.Style & (fsSubscript | fsSuperscript)) != 0;
  if (script) {
    // The metrics are read at full size before shrinking, and the size is restored at the end.
    // Subscript moves down by SubscriptOffset and superscript up by SuperscriptOffset.
    savedSize = font.GetSize();
    TFontMetrics m;
    GetFontMetrics(m);
    shift = (font.Style & fsSubscript) ? m.SubscriptOffset : -m.SuperscriptOffset;
    font.SetSize(m.ScriptSize);
    font.SelectInto(*this);
  }
  TPoint at;
  // The position moves only when drawing with a shift, and moves back afterwards, so the next run
  // keeps the original baseline.
  if (draw && shift) {
    GetCurrentPos(at);
    MoveTo(at.x, at.y + shift);
  }
  int32_t width = 0;
  if (font.Style & (fsCapitals | fsSmallCaps)) {
    int32_t fullSize = font.GetSize();
    bool small = (font.Style & fsSmallCaps) != 0;
    for (char c : text) {
      char upper = static_cast<char>(kor::UpperCase1252(static_cast<unsigned char>(c)));
      // Each character goes out alone in upper case; with small caps, a letter that was lower case
      // uses four fifths of full size: 240 becomes 192.
      font.SetSize(small && upper != c ? fullSize * 4 / 5 : fullSize);
      font.SelectInto(*this);
      width += RunPiece(std::string_view(&upper, 1), draw);
    }
    font.SetSize(fullSize);
  } else {
    width = RunPiece(text, draw);
  }
  if (draw && shift) {
    GetCurrentPos(at);
    MoveTo(at.x, at.y - shift);
  }
  if (script) font.SetSize(savedSize);
  return width;
}

int32_t TWinSurface::TextWidth(std::string_view text) { return TextRun(text, false); }

void TWinSurface::TextOut(std::string_view text) {
  Tcharstatus& font = *Font;
  // Black text on a dark background would vanish.
  bool whiten = font.Color == 0 && ColorBrightness(BackColor) < 150;
  if (whiten) font.SetColor(0xFFFFFF);
  TPoint at;
  if (font.BaselineOffset != 0) {
    GetCurrentPos(at);
    MoveTo(at.x, at.y + font.BaselineOffset);
  }
  try {
    TextRun(text, true);
  } catch (...) {
    // The colour is put back before rethrowing, so a failed draw leaves the format black.
    if (whiten) font.SetColor(0);
    throw;
  }
  if (font.BaselineOffset != 0) {
    GetCurrentPos(at);
    MoveTo(at.x, at.y - font.BaselineOffset);
  }
  if (whiten) font.SetColor(0);
}

void TWinSurface::DrawLine(TPoint p1, TPoint p2) { Device().DrawLine(p1, p2); }

void TWinSurface::Polyline(TPoint origin, const TPoint* points, int32_t highIndex) {
  // Nothing is drawn for no points or a negative highIndex.
  if (!points || highIndex < 0) return;
  platform::gfx::Canvas& dc = Device();
  TPoint saved = dc.WindowOrigin();
  // Relative to the mapping's own origin, so printer offsets still apply.
  dc.SetWindowOrigin({saved.x - origin.x, saved.y - origin.y});
  dc.Polyline(std::span<const TPoint>(points, static_cast<size_t>(highIndex) + 1));
  dc.SetWindowOrigin(saved);
}

void TWinSurface::Arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t startX, int32_t startY,
                      int32_t endX, int32_t endY) {
  Device().Arc({left, top, right, bottom}, {startX, startY}, {endX, endY});
}

// pen_ holds a reference to DC, so the pen follows whatever canvas DC points to later, as after
// AttachCanvasHandle.
TVCLSurface::TVCLSurface(platform::gfx::Canvas& canvas) : canvas_(&canvas), pen_(DC) {
  DC = canvas_;
  // The override runs here, so the canvas brush also starts white.
  SetBackColor(0xFFFFFF);
}

void TVCLSurface::SetBackColor(TColor color) {
  TDrawingSurface::SetBackColor(color);
  // The brush follows the background, so canvas fills use the same colour.
  canvas_->SetBrush({platform::gfx::BrushStyle::Solid, color});
}

void TVCLSurface::SetClipRect(const TRect& rect) {
  DeviceCall("SelectClipRgn");
  canvas_->ResetClip();
  // The area is non-zero exactly when both sides are.
  if (rect.right != rect.left && rect.top != rect.bottom) canvas_->IntersectClip(rect);
}

void TVCLSurface::FillRect(const TRect& rect) {
  TRect r = rect;
  int32_t height = r.bottom - r.top, width = r.right - r.left;
  // Thin borders never vanish: at least one device pixel either way.
  if (height != 0 && height <= TwipsPerPixel) r.bottom = r.top + TwipsPerPixel;
  if (width > 0 && width <= TwipsPerPixel) r.right = r.left + TwipsPerPixel;
  canvas_->FillRect(r, BackColor);
}

int32_t TVCLSurface::MeasureGraphic(TGraphic& graphic, TFontMetrics& metrics) {
  // Cleared first; only a text graphic fills in the rest of the metrics.
  metrics = TFontMetrics{};
  Font->SelectInto(*this);
  if (auto* symbol = dynamic_cast<TUniCodeSymbolGraphic*>(&graphic)) {
    DeviceCall("GetTextExtentPoint32");
    std::u32string one(1, static_cast<char32_t>(symbol->Symbol));
    // The symbol's size is its single-character width and the current font's cell height.
    symbol->Size = {canvas_->TextWidthUnicode(one), canvas_->CurrentFont()->Metrics().height};
  } else if (auto* text = dynamic_cast<TTextGraphic*>(&graphic)) {
    int32_t width = TextWidth(text->Text);
    GetFontMetrics(metrics);
    text->Size = {width, metrics.Ascent};
  }
  // Every kind reports its own height as ascent and its width as the result, including the sizes
  // just measured.
  metrics.Ascent = graphic.Height();
  return graphic.Width();
}

void TVCLSurface::Rectangle(const TRect& rect) { canvas_->Rectangle(rect); }
void TVCLSurface::Ellipse(const TRect& rect) { canvas_->Ellipse(rect); }

void TVCLSurface::DrawGraphic(int32_t x, int32_t y, TGraphic& graphic) {
  // Selected first so that text graphics draw in the current character format.
  Font->SelectInto(*this);
  canvas_->DrawGraphic({x, y}, graphic);
}

std::vector<std::string> TVCLSurface::GetDeviceFonts() { return FontEngine::Instance().FamilyNames(); }

std::optional<std::vector<std::string>> TVCLSurface::GetFontSubstitutes() {
  std::vector<std::string> lines;
  // Always a list, possibly empty, built from the font engine's standard pairs.
  for (const auto& [name, substitute] : FontEngine::StandardSubstitutes()) lines.push_back(name + "=" + substitute);
  return lines;
}

// ------------------------------------------------------------------ text graphics

void TTextGraphic::Draw(platform::gfx::Canvas& canvas, const TRect&) {
  // The engine's surfaces draw text at the current position, on the baseline.
  canvas.TextOut(Text);
}

void TUniCodeSymbolGraphic::Draw(platform::gfx::Canvas& canvas, const TRect&) {
  std::u32string one(1, static_cast<char32_t>(Symbol));
  canvas.TextOutUnicode(one, {}, false);
}

}  // namespace rtf
