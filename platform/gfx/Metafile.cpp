/*
 * Writes canvas drawing as enhanced metafile records, and plays enhanced and Windows metafiles
 * back onto any Canvas. EmfCanvas turns each primitive into records, creates pen, brush and font
 * objects only when the canvas state changes, and Finish puts the header in front once counts and
 * bounds are known. Playback detects the format, maps the picture's frame or window onto a
 * destination, and walks the records through a handler table. A Player holds the device context
 * state, the object table and the mapping from logical units to twips, and it balances every
 * canvas Save it makes. Bounds-checked reads throw EPictureError, which skips only the broken
 * record.
 */
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <variant>

#include "platform/gfx/GfxLog.h"
#include "library/text/Win1252.h"

namespace platform::gfx {

namespace {

// Record types of the enhanced metafile format.
enum EmrType : uint32_t {
  kEmrHeader = 1, kEmrPolyBezier = 2, kEmrPolygon = 3, kEmrPolyline = 4, kEmrPolyBezierTo = 5,
  kEmrPolyLineTo = 6, kEmrPolyPolyline = 7, kEmrPolyPolygon = 8, kEmrSetWindowExtEx = 9,
  kEmrSetWindowOrgEx = 10, kEmrSetViewportExtEx = 11, kEmrSetViewportOrgEx = 12, kEmrSetBrushOrgEx = 13,
  kEmrEof = 14, kEmrSetMapperFlags = 16, kEmrSetMapMode = 17, kEmrSetBkMode = 18, kEmrSetPolyFillMode = 19,
  kEmrSetRop2 = 20, kEmrSetStretchBltMode = 21, kEmrSetTextAlign = 22, kEmrSetTextColor = 24,
  kEmrSetBkColor = 25, kEmrMoveToEx = 27, kEmrIntersectClipRect = 30, kEmrSaveDc = 33, kEmrRestoreDc = 34,
  kEmrSetWorldTransform = 35, kEmrModifyWorldTransform = 36, kEmrSelectObject = 37, kEmrCreatePen = 38,
  kEmrCreateBrushIndirect = 39, kEmrDeleteObject = 40, kEmrEllipse = 42, kEmrRectangle = 43,
  kEmrRoundRect = 44, kEmrArc = 45, kEmrSelectPalette = 48, kEmrRealizePalette = 52, kEmrLineTo = 54,
  kEmrSetArcDirection = 57, kEmrSetMiterLimit = 58, kEmrBeginPath = 59, kEmrEndPath = 60,
  kEmrCloseFigure = 61, kEmrFillPath = 62, kEmrStrokeAndFillPath = 63, kEmrStrokePath = 64,
  kEmrGdiComment = 70, kEmrExtSelectClipRgn = 75, kEmrBitBlt = 76, kEmrStretchBlt = 77,
  kEmrSetDiBitsToDevice = 80, kEmrStretchDiBits = 81, kEmrExtCreateFontIndirectW = 82,
  kEmrExtTextOutA = 83, kEmrExtTextOutW = 84, kEmrPolyBezier16 = 85, kEmrPolygon16 = 86,
  kEmrPolyline16 = 87, kEmrPolyBezierTo16 = 88, kEmrPolylineTo16 = 89, kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91, kEmrExtCreatePen = 95, kEmrSetIcmMode = 98, kEmrSetLayout = 115,
};

// Select records name stock objects by setting the high bit; the player strips that bit before
// looking the index up.
constexpr uint32_t kStockObject = 0x80000000u;
constexpr uint32_t kNullBrush = kStockObject | 5;
constexpr uint32_t kNullPen = kStockObject | 8;
constexpr uint32_t kBlackPen = kStockObject | 7;

// Mapping modes: logical units and which way y runs.
enum MapMode : int {
  kMmText = 1, kMmLoMetric = 2, kMmHiMetric = 3, kMmLoEnglish = 4, kMmHiEnglish = 5, kMmTwips = 6,
  kMmIsotropic = 7, kMmAnisotropic = 8,
};
// Text alignment: the reference point's place on the text, and whether the
// text moves the current position on.
constexpr uint32_t kTaUpdateCp = 1;
// Horizontal alignment is the two bits under mask 6: 0 is left, 2 is right and 6 is centre, so
// only a full match with 6 counts as centre.
constexpr uint32_t kTaHorizontal = 6, kTaRight = 2, kTaCenter = 6;
// Vertical alignment is the two bits under mask 24: 0 is top, 8 is bottom and 24 is baseline,
// which needs no shift.
constexpr uint32_t kTaVertical = 24, kTaTop = 0, kTaBottom = 8, kTaBaseline = 24;
// Text output options.
constexpr uint32_t kEtoOpaque = 2, kEtoClipped = 4, kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;
constexpr uint32_t kGmCompatible = 1;
// How a clip region combines with the current one.
constexpr uint32_t kRgnAnd = 1, kRgnCopy = 5;
// How a world transform combines with the current one.
constexpr uint32_t kMwtIdentity = 1, kMwtLeftMultiply = 2, kMwtRightMultiply = 3, kMwtSet = 4;
// The reference device: 14400 units over 254 mm, so one unit is one twip.
constexpr int32_t kDeviceUnits = 14400;
constexpr int32_t kDeviceMillimetres = 254;

// Builds little-endian bytes. Every method returns the builder, so fields chain in record order,
// and Pad brings the length up to a multiple of four, which the player requires of every record
// size.
class Out {
 public:
  std::string bytes;
  Out& U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF)); return *this; }
  Out& I32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Out& U16(uint16_t v) { bytes.push_back(static_cast<char>(v & 0xFF)); bytes.push_back(static_cast<char>(v >> 8)); return *this; }
  // Copies the float's bits so they are written unchanged.
  Out& F32(float f) { uint32_t v; std::memcpy(&v, &f, 4); return U32(v); }
  Out& R(const Rect& r) { return I32(r.left).I32(r.top).I32(r.right).I32(r.bottom); }
  Out& P(Point p) { return I32(p.x).I32(p.y); }
  Out& Pad() { while (bytes.size() % 4) bytes.push_back('\0'); return *this; }
};

// Swaps reversed edges so that left <= right and top <= bottom, which makes widths non-negative.
Rect Normal(Rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

// Code points above the BMP become surrogate pairs; U+1F600, for example, becomes 0xD83D followed
// by 0xDE00.
std::u16string ToUtf16(std::u32string_view text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

// One twip is 2540 / 1440 = 127 / 72 hundredths of a millimetre, so 1440 twips give 2540.
int32_t To01mm(int32_t twips) { return static_cast<int32_t>(std::lround(twips * 127.0 / 72.0)); }

}  // namespace

// ---------------------------------------------------------------- writer

EmfCanvas::EmfCanvas(const Rect& frame) : frame_(Normal(frame)), handles_(1, true) {
  // Together with the reference device of 14400 units over 254 mm, one logical unit equals one
  // twip, so page coordinates are written unchanged.
  Record(kEmrSetMapMode, Out().U32(kMmText).bytes);        // one logical unit is one device unit
  Record(kEmrSetTextAlign, Out().U32(kTaBaseline).bytes);  // reference point on the baseline
}

// Each record is its type and its total size (8 header bytes plus the body). After Finish every
// record throws, so nothing can be drawn once the header exists.
void EmfCanvas::Record(uint32_t type, const std::string& body) {
  if (finished_) throw EGfxError("The metafile is already finished");
  Out out;
  out.U32(type).U32(static_cast<uint32_t>(8 + body.size()));
  records_ += out.bytes;
  records_ += body;
  ++recordCount_;
}

// Returns the lowest free index from 1 up, reusing slots that the Sync methods have freed. Slot 0
// is taken from construction on, so 0 can mean "no handle". The table's final size goes into the
// header's handle count.
uint32_t EmfCanvas::NewHandle() {
  for (uint32_t i = 1; i < handles_.size(); ++i)
    if (!handles_[i]) { handles_[i] = true; return i; }
  handles_.push_back(true);
  return static_cast<uint32_t>(handles_.size() - 1);
}

// Grows the picture bounds by each drawn rectangle; the first rectangle simply replaces the
// bounds.
void EmfCanvas::Bound(const Rect& r) {
  Rect n = Normal(r);
  if (!any_) { bounds_ = n; any_ = true; return; }
  bounds_.left = std::min(bounds_.left, n.left);
  bounds_.top = std::min(bounds_.top, n.top);
  bounds_.right = std::max(bounds_.right, n.right);
  bounds_.bottom = std::max(bounds_.bottom, n.bottom);
}

void EmfCanvas::SyncPen(const Pen& pen) {
  // Nothing is recorded while the pen equals the one last selected. A new pen is created and
  // selected before the old one is deleted, so the object deleted is never the selected one. A
  // null pen selects the stock object and takes no handle.
  if (selected_.pen == pen) return;
  selected_.pen = pen;
  uint32_t old = penHandle_;
  if (pen.style == PenStyle::Null) {
    Record(kEmrSelectObject, Out().U32(kNullPen).bytes);
    penHandle_ = 0;
  } else {
    uint32_t h = NewHandle();
    // Fields: handle, style, width, a zero y width, then the colour.
    Record(kEmrCreatePen, Out().U32(h).U32(static_cast<uint32_t>(pen.style)).I32(pen.width).I32(0).U32(pen.color).bytes);
    Record(kEmrSelectObject, Out().U32(h).bytes);
    penHandle_ = h;
  }
  if (old) {
    Record(kEmrDeleteObject, Out().U32(old).bytes);
    handles_[old] = false;
  }
}

void EmfCanvas::SyncBrush(const Brush& brush) {
  // Follows the same order as SyncPen; a solid brush is written with style 0 and hatch 0.
  if (selected_.brush == brush) return;
  selected_.brush = brush;
  uint32_t old = brushHandle_;
  if (brush.style == BrushStyle::Null) {
    Record(kEmrSelectObject, Out().U32(kNullBrush).bytes);
    brushHandle_ = 0;
  } else {
    uint32_t h = NewHandle();
    Record(kEmrCreateBrushIndirect, Out().U32(h).U32(0).U32(brush.color).U32(0).bytes);
    Record(kEmrSelectObject, Out().U32(h).bytes);
    brushHandle_ = h;
  }
  if (old) {
    Record(kEmrDeleteObject, Out().U32(old).bytes);
    handles_[old] = false;
  }
}

void EmfCanvas::SyncClip() {
  const std::optional<Rect>& clip = Current().clip;
  // Records only when the canvas clip differs from the one last recorded. The region copy with no
  // data clears the clip first, so the intersection starts from the whole page rather than from
  // the previous clip.
  if (selected_.clip && *selected_.clip == clip) return;
  selected_.clip = clip;
  Record(kEmrExtSelectClipRgn, Out().U32(0).U32(kRgnCopy).bytes);  // no region, copy: unclipped
  if (clip) Record(kEmrIntersectClipRect, Out().R(*clip).bytes);
}

void EmfCanvas::SyncText() {
  // Writes the font, text colour, background mode and background colour that the next text needs,
  // each only when it has changed.
  const FontRequest& font = Current().font->Request();
  if (selected_.font != font) {
    selected_.font = font;
    uint32_t h = NewHandle();
    Out lf;
    lf.U32(h);
    // The height is the em negated, the same character-height convention FontRequest uses. Width 0
    // follows, the escapement is written as both escapement and orientation, then come the weight
    // and the three style bytes.
    lf.I32(-Current().font->EmHeight()).I32(0).I32(font.escapement).I32(font.escapement).I32(font.weight);
    lf.bytes.push_back(font.italic ? 1 : 0);
    lf.bytes.push_back(font.underline ? 1 : 0);
    lf.bytes.push_back(font.strikeOut ? 1 : 0);
    lf.bytes.push_back(0);  // ANSI character set
    lf.bytes.append(4, '\0');
    // At most 31 characters of the face are kept, so the 32-unit field always ends in at least one
    // zero unit.
    std::u16string face = ToUtf16(Win1252ToCodePoints(font.face.substr(0, 31)));
    for (size_t i = 0; i < 32; ++i) lf.U16(i < face.size() ? face[i] : 0);
    Record(kEmrExtCreateFontIndirectW, lf.bytes);
    Record(kEmrSelectObject, Out().U32(h).bytes);
    if (fontHandle_) {
      Record(kEmrDeleteObject, Out().U32(fontHandle_).bytes);
      handles_[fontHandle_] = false;
    }
    fontHandle_ = h;
  }
  if (selected_.textColor != Current().textColor) {
    selected_.textColor = Current().textColor;
    Record(kEmrSetTextColor, Out().U32(Current().textColor).bytes);
  }
  if (selected_.transparent != Current().transparent) {
    selected_.transparent = Current().transparent;
    Record(kEmrSetBkMode, Out().U32(Current().transparent ? 1 : 2).bytes);
  }
  // The background colour is written only for opaque text. A colour changed while text was
  // transparent is written when text next turns opaque, because selected_ still holds the old
  // colour.
  if (!Current().transparent && selected_.bkColor != Current().bkColor) {
    selected_.bkColor = Current().bkColor;
    Record(kEmrSetBkColor, Out().U32(Current().bkColor).bytes);
  }
}

void EmfCanvas::DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) {
  // advances needs one entry per code point of text, as the Canvas primitive provides.
  SyncClip();
  SyncText();
  std::u16string units;
  std::vector<int32_t> dx;
  for (size_t i = 0; i < text.size(); ++i) {
    std::u16string u = ToUtf16(text.substr(i, 1));
    units += u;
    dx.push_back(advances[i]);
    // The low surrogate gets a zero advance, so a pair keeps its whole advance on its first unit;
    // EmfExtTextOut merges it back.
    if (u.size() == 2) dx.push_back(0);
  }
  int32_t width = 0;
  for (int32_t a : advances) width += a;
  const TextMetrics& m = Current().font->Metrics();
  // The text's bounds come from the font's ascent and descent around the baseline.
  Rect box{baseline.x, baseline.y - m.ascent, baseline.x + width, baseline.y + m.descent};
  Bound(box);
  Out body;
  // Both scale fields get 100 × 254 / 14400 ≈ 1.764.
  const float scale = 100.0f * kDeviceMillimetres / kDeviceUnits;
  body.R(box).U32(kGmCompatible).F32(scale).F32(scale);
  // The string starts 76 bytes into the record: 8 header bytes, 16 for bounds, 4 for the mode and
  // 8 for the scales, then 40 bytes of reference point, count, offset, options, rectangle and dx
  // offset.
  uint32_t stringOffset = 76;
  // The UTF-16 string is padded to four bytes: 3 units take (6 + 3) / 4 * 4 = 8 bytes, so the
  // advances start at 76 + 8 = 84.
  uint32_t stringBytes = static_cast<uint32_t>((units.size() * 2 + 3) / 4 * 4);
  body.P(baseline).U32(static_cast<uint32_t>(units.size())).U32(stringOffset).U32(0).R(Rect{}).U32(stringOffset + stringBytes);
  for (char16_t u : units) body.U16(u);
  body.Pad();
  for (int32_t d : dx) body.I32(d);
  Record(kEmrExtTextOutW, body.bytes);
}

void EmfCanvas::DrawPolyline(const std::vector<Point>& points, bool closed) {
  // points must not be empty. The brush is synced only for polygons, because a polyline is never
  // filled.
  SyncClip();
  SyncPen(Current().pen);
  if (closed) SyncBrush(Current().brush);
  Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (Point p : points) {
    box.left = std::min(box.left, p.x); box.right = std::max(box.right, p.x);
    box.top = std::min(box.top, p.y); box.bottom = std::max(box.bottom, p.y);
  }
  Bound(box);
  Out body;
  body.R(box).U32(static_cast<uint32_t>(points.size()));
  for (Point p : points) body.P(p);
  Record(closed ? kEmrPolygon : kEmrPolyline, body.bytes);
}

void EmfCanvas::DrawRectangle(const Rect& rect) {
  SyncClip();
  SyncPen(Current().pen);
  SyncBrush(Current().brush);
  Bound(rect);
  Record(kEmrRectangle, Out().R(rect).bytes);
}

void EmfCanvas::DrawEllipse(const Rect& rect) {
  SyncClip();
  SyncPen(Current().pen);
  SyncBrush(Current().brush);
  Bound(rect);
  Record(kEmrEllipse, Out().R(rect).bytes);
}

void EmfCanvas::DrawArc(const Rect& rect, Point start, Point end) {
  SyncClip();
  // Only the pen is synced, because an arc is stroked and never filled.
  SyncPen(Current().pen);
  Bound(rect);
  Record(kEmrArc, Out().R(rect).P(start).P(end).bytes);
}

void EmfCanvas::DrawFill(const Rect& rect, Color color) {
  // A rectangle without outline; the player turns it back into a fill.
  SyncClip();
  // A null pen with a solid brush of the colour is exactly the pair that Player::RectangleAt
  // recognises as a fill.
  SyncPen(Pen{PenStyle::Null, 0, 0});
  SyncBrush(Brush{BrushStyle::Solid, color});
  Bound(rect);
  Record(kEmrRectangle, Out().R(rect).bytes);
}

void EmfCanvas::DrawPicture(const Rect& dest, const Bitmap& bitmap) {
  // The offsets assume EncodeDib returns a 40-byte header followed by the bits. The bitmap header
  // starts 80 bytes into the record (8 header, 16 bounds, 24 for destination and source, 16 for
  // the four offsets and sizes, 16 for usage, operation and destination size), and the bits follow
  // it at 120.
  SyncClip();
  Bound(dest);
  std::string dib = EncodeDib(bitmap);
  const uint32_t headerBytes = 40;
  Out body;
  body.R(Normal(dest)).I32(dest.left).I32(dest.top).I32(0).I32(0).I32(bitmap.width).I32(bitmap.height);
  body.U32(80).U32(headerBytes).U32(80 + headerBytes).U32(static_cast<uint32_t>(dib.size() - headerBytes));
  body.U32(0).U32(0x00CC0020).I32(dest.Width()).I32(dest.Height());
  body.bytes += dib;
  body.Pad();
  Record(kEmrStretchDiBits, body.bytes);
}

std::string EmfCanvas::Finish() {
  // The header goes in front only now, because it needs the total byte count and the record count.
  // A created pen that is still selected is swapped for a stock pen before the end record. A
  // second call throws when it tries to record another end.
  if (penHandle_) Record(kEmrSelectObject, Out().U32(kBlackPen).bytes);
  // The end record has no palette entries, a palette offset of 16, and its own 20-byte size
  // repeated at its end.
  Record(kEmrEof, Out().U32(0).U32(16).U32(20).bytes);
  finished_ = true;
  // When nothing was drawn, the bounds are the empty rectangle {0, 0, -1, -1}.
  Rect bounds = any_ ? bounds_ : Rect{0, 0, -1, -1};
  Rect frame{To01mm(frame_.left), To01mm(frame_.top), To01mm(frame_.right), To01mm(frame_.bottom)};
  Out header;
  // The header is 108 bytes, and the record count adds one for the header itself.
  header.U32(kEmrHeader).U32(108).R(bounds).R(frame).U32(0x464D4520).U32(0x10000);
  header.U32(static_cast<uint32_t>(108 + records_.size())).U32(recordCount_ + 1);
  // handles_.size() counts the reserved slot 0 as well.
  header.U16(static_cast<uint16_t>(handles_.size())).U16(0).U32(0).U32(0).U32(0);
  // The reference device has 14400 units over 254 mm, so one device unit is one twip; the last
  // pair gives the same size in micrometres.
  header.I32(kDeviceUnits).I32(kDeviceUnits).I32(kDeviceMillimetres).I32(kDeviceMillimetres);
  header.U32(0).U32(0).U32(0);
  header.I32(kDeviceMillimetres * 1000).I32(kDeviceMillimetres * 1000);
  return header.bytes + records_;
}

// ---------------------------------------------------------------- player

namespace {

// Every read is checked against the data the reader was built on and throws EPictureError past its
// end. Each record gets its own In, so a bad offset cannot reach into the next record.
class In {
 public:
  explicit In(std::string_view data) : d_(data) {}
  size_t Size() const { return d_.size(); }
  uint32_t U32(size_t at) const {
    Need(at, 4);
    // The top byte is widened to 32 bits before the shift by 24, so the shift cannot land in int's
    // sign bit.
    return static_cast<uint8_t>(d_[at]) | static_cast<uint8_t>(d_[at + 1]) << 8 |
           static_cast<uint8_t>(d_[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d_[at + 3])) << 24;
  }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  uint16_t U16(size_t at) const {
    Need(at, 2);
    return static_cast<uint16_t>(static_cast<uint8_t>(d_[at]) | static_cast<uint8_t>(d_[at + 1]) << 8);
  }
  int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
  uint8_t U8(size_t at) const { Need(at, 1); return static_cast<uint8_t>(d_[at]); }
  float F32(size_t at) const { uint32_t v = U32(at); float f; std::memcpy(&f, &v, 4); return f; }
  std::string_view Bytes(size_t at, size_t count) const { Need(at, count); return d_.substr(at, count); }

 private:
  void Need(size_t at, size_t count) const {
    // The check is written as count > size - at, so a huge count cannot wrap around.
    if (at > d_.size() || count > d_.size() - at) throw EPictureError("en post i metafilbildet slutter for tidlig");
  }
  std::string_view d_;
};

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  // Example: a scale by 2 followed by a move of 5 gives m11 = 2 and dx = 5, so x maps to 2x + 5.
  Matrix Then(const Matrix& b) const {  // this first, then b
    return {m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22, m21 * b.m11 + m22 * b.m21,
            m21 * b.m12 + m22 * b.m22, dx * b.m11 + dy * b.m21 + b.dx, dx * b.m12 + dy * b.m22 + b.dy};
  }
};

// The width is in logical units.
struct LogicalPen { PenStyle style = PenStyle::Solid; double width = 0; Color color = 0; };
struct LogicalFont { FontRequest request; };
// Palettes and regions hold a slot of the object table but draw nothing.
struct Placeholder {};
using Object = std::variant<std::monostate, LogicalPen, Brush, LogicalFont, Placeholder>;

// Defaults: text mode, unit extents, identity world transform, black pen, white brush, Arial,
// opaque background, alignment 0 (left, top, no position update) and position (0, 0).
struct DcState {
  int mapMode = kMmText;
  double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
  double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
  Matrix world;
  LogicalPen pen{PenStyle::Solid, 0, kBlack};
  Brush brush{BrushStyle::Solid, kWhite};
  LogicalFont font{FontRequest{"Arial", 0}};
  Color textColor = kBlack, bkColor = kWhite;
  bool transparent = false;
  uint32_t textAlign = 0;
  double curX = 0, curY = 0;
};

LogicalPen PenFromStyle(uint32_t style, double width, Color color) {
  LogicalPen pen;
  // The low four bits pick the style, and kinds above 5 are drawn solid.
  uint32_t kind = style & 0x0F;
  pen.style = kind <= 5 ? static_cast<PenStyle>(kind) : PenStyle::Solid;  // inside-frame draws solid
  pen.width = width;
  pen.color = color & 0xFFFFFF;
  return pen;
}

Brush BrushFromStyle(uint32_t style, Color color) {
  // Hatched and pattern brushes are shown in their colour.
  return style == 1 ? Brush{BrushStyle::Null, 0} : Brush{BrushStyle::Solid, color & 0xFFFFFF};
}

Object StockObject(uint32_t index) {
  // The index arrives without the high bit. Unlisted indices give an empty object, which Select
  // ignores, so the current object stays selected.
  switch (index) {
    case 0: return Brush{BrushStyle::Solid, kWhite};
    case 1: return Brush{BrushStyle::Solid, MakeColor(192, 192, 192)};
    case 2: return Brush{BrushStyle::Solid, MakeColor(128, 128, 128)};
    case 3: return Brush{BrushStyle::Solid, MakeColor(64, 64, 64)};
    case 4: return Brush{BrushStyle::Solid, kBlack};
    case 5: return Brush{BrushStyle::Null, 0};
    case 6: return LogicalPen{PenStyle::Solid, 0, kWhite};
    case 7: return LogicalPen{PenStyle::Solid, 0, kBlack};
    case 8: return LogicalPen{PenStyle::Null, 0, 0};
    case 10: case 11: return LogicalFont{FontRequest{"Courier New", 0}};
    case 14: return LogicalFont{FontEngine::Instance().DeviceDefaultFont()->Request()};
    case 10 + 2: case 10 + 3: case 10 + 7: return LogicalFont{FontRequest{"Arial", 0}};
    default: return std::monostate{};
  }
}

// What both players share: the device context state, the mapping onto the
// canvas and the drawing calls.
class Player {
 public:
  // The constructor's Save and the destructor's Restores keep playback from leaving state behind
  // on the canvas: one Restore for each SaveDc level still open, and one for this Save.
  explicit Player(Canvas& canvas) : canvas_(canvas) { canvas_.Save(); }
  ~Player() {
    for (size_t i = 0; i < saved_.size(); ++i) canvas_.Restore();
    canvas_.Restore();
  }

  // Device units to canvas twips.
  void SetTarget(double ax, double bx, double ay, double by) { ax_ = ax; bx_ = bx; ay_ = ay; by_ = by; }
  // Device units per logical unit of the fixed mapping modes, x and y.
  void SetFixedUnits(double perMillimetreX, double perMillimetreY) { mmX_ = perMillimetreX; mmY_ = perMillimetreY; }

  DcState dc;
  std::vector<Object> objects;

  // Composes the world transform, then the window-to-viewport page mapping, then the
  // device-to-twips target. Fixed modes scale by device units per millimetre and run y upwards,
  // hence the negative y scale; for example, twips on the reference device give (14400 / 254) *
  // 25.4 / 1440 = 1 device unit each. Text mode keeps scale 1.
  Matrix Mapping() const {
    Matrix page;  // page space to device
    double sx = 1, sy = 1;
    switch (dc.mapMode) {
      case kMmLoMetric: sx = mmX_ * 0.1; sy = -mmY_ * 0.1; break;                 // 0.1 mm
      case kMmHiMetric: sx = mmX_ * 0.01; sy = -mmY_ * 0.01; break;               // 0.01 mm
      case kMmLoEnglish: sx = mmX_ * 0.254; sy = -mmY_ * 0.254; break;            // 0.01 inch
      case kMmHiEnglish: sx = mmX_ * 0.0254; sy = -mmY_ * 0.0254; break;          // 0.001 inch
      case kMmTwips: sx = mmX_ * 25.4 / 1440; sy = -mmY_ * 25.4 / 1440; break;   // twips
      case kMmIsotropic: case kMmAnisotropic:
        sx = dc.winExtX ? dc.vpExtX / dc.winExtX : 1;
        sy = dc.winExtY ? dc.vpExtY / dc.winExtY : 1;
        // Isotropic mode keeps the smaller magnitude for both axes, with each axis's own sign:
        // extents 100 × 100 onto 200 × -400 give 2 and -4, and then 2 and -2. A zero window extent
        // reads as scale 1.
        if (dc.mapMode == kMmIsotropic) {
          double s = std::min(std::abs(sx), std::abs(sy));
          sx = sx < 0 ? -s : s;
          sy = sy < 0 ? -s : s;
        }
        break;
      default: break;
    }
    page.m11 = sx;
    page.m22 = sy;
    // Subtracting winOrg * sx moves the window origin onto the viewport origin.
    page.dx = dc.vpOrgX - dc.winOrgX * sx;
    page.dy = dc.vpOrgY - dc.winOrgY * sy;
    Matrix target{ax_, 0, 0, ay_, bx_, by_};
    return dc.world.Then(page).Then(target);
  }

  // Whole twips, kept well inside 32 bits so later offsets cannot overflow.
  static int32_t Twips(double v) {
    // NaN fails v == v and becomes 0. Values are clamped to ±1e9 before rounding.
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::lround(std::clamp(v, -1e9, 1e9)));
  }
  Point Map(double x, double y) const {
    Matrix m = Mapping();
    return {Twips(m.m11 * x + m.m21 * y + m.dx), Twips(m.m12 * x + m.m22 * y + m.dy)};
  }
  // Serves coordinates already in device units, such as region bounds, to which only the target
  // mapping applies.
  Point MapDevice(double x, double y) const { return {Twips(ax_ * x + bx_), Twips(ay_ * y + by_)}; }
  Rect MapRect(double l, double t, double r, double b) const {
    Point a = Map(l, t), c = Map(r, b);
    return Normal(Rect{a.x, a.y, c.x, c.y});
  }
  // Takes the length of the mapped unit vector, so rotation does not shrink widths. ScaleX serves
  // pen widths and advances, ScaleY font heights.
  double ScaleX() const { Matrix m = Mapping(); return std::hypot(m.m11, m.m12); }
  double ScaleY() const { Matrix m = Mapping(); return std::hypot(m.m21, m.m22); }

  void ApplyPen() {
    Pen pen{dc.pen.style, dc.pen.color, 0};
    // Widths of 0 or 1 logical unit stay 0, the thinnest line; a width of 10 at scale 2.5 becomes
    // 25 twips.
    if (dc.pen.width > 1) pen.width = Twips(dc.pen.width * ScaleX());
    canvas_.SetPen(pen);
  }
  void ApplyBrush() { canvas_.SetBrush(dc.brush); }
  void ApplyText() {
    FontRequest request = dc.font.request;
    // Scaling keeps the height's sign, so both character and cell heights survive. fonts_ caches
    // one Font per distinct request for the whole replay.
    request.height = std::clamp(Twips(request.height * ScaleY()), -100000, 100000);
    auto& font = fonts_[request];
    if (!font) font = FontEngine::Instance().CreateFont(request);
    canvas_.SelectFont(font);
    canvas_.SetTextColor(dc.textColor);
    canvas_.SetBkColor(dc.bkColor);
    canvas_.SetTransparent(dc.transparent);
    // Character extra and justification are cleared, because the file's advances, or the font's
    // own, are meant without any extra.
    canvas_.SetCharExtra(0);
    canvas_.SetJustification(0, 0);
  }

  void Select(const Object& object) {
    // Empty objects and placeholders change nothing.
    if (auto* pen = std::get_if<LogicalPen>(&object)) dc.pen = *pen;
    else if (auto* brush = std::get_if<Brush>(&object)) dc.brush = *brush;
    else if (auto* font = std::get_if<LogicalFont>(&object)) dc.font = *font;
  }

  void Lines(const std::vector<std::pair<double, double>>& pts, bool closed) {
    // Fewer than two points draw nothing.
    if (pts.size() < 2) return;
    std::vector<Point> mapped;
    for (auto [x, y] : pts) mapped.push_back(Map(x, y));
    ApplyPen();
    if (closed) {
      ApplyBrush();
      canvas_.Polygon(mapped);
    } else {
      canvas_.Polyline(mapped);
    }
  }

  void RectangleAt(double l, double t, double r, double b) {
    Rect rect = MapRect(l, t, r, b);
    // This pen and brush pair, which EmfCanvas::DrawFill writes, goes to FillRect rather than to
    // an outlined rectangle.
    if (dc.pen.style == PenStyle::Null && dc.brush.style == BrushStyle::Solid) {
      canvas_.FillRect(rect, dc.brush.color);
      return;
    }
    ApplyPen();
    ApplyBrush();
    canvas_.Rectangle(rect);
  }

  void EllipseAt(double l, double t, double r, double b) {
    ApplyPen();
    ApplyBrush();
    canvas_.Ellipse(MapRect(l, t, r, b));
  }

  void ArcAt(double l, double t, double r, double b, double xs, double ys, double xe, double ye) {
    ApplyPen();
    canvas_.Arc(MapRect(l, t, r, b), Map(xs, ys), Map(xe, ye));
  }

  // Text at a reference point in logical units, with the advances of the
  // file in logical units (empty: the font's own).
  void Text(double x, double y, std::u32string text, const std::vector<double>& dx, uint32_t options,
            const std::optional<std::array<double, 4>>& box) {
    // Empty text returns before the opaque box or the clip is touched.
    if (text.empty()) return;
    ApplyText();
    if (box && (options & kEtoOpaque))
      canvas_.FillRect(MapRect((*box)[0], (*box)[1], (*box)[2], (*box)[3]), dc.bkColor);
    if (box && (options & kEtoClipped)) {
      // The clip of a clipped box lives in its own canvas level, which is restored after the text.
      canvas_.Save();
      canvas_.IntersectClip(MapRect((*box)[0], (*box)[1], (*box)[2], (*box)[3]));
    }
    bool updateCp = dc.textAlign & kTaUpdateCp;
    // With position-update alignment, the text starts at the current position and the record's
    // point is ignored.
    if (updateCp) { x = dc.curX; y = dc.curY; }
    std::vector<int32_t> advances;
    double logicalWidth = 0;
    if (!dx.empty()) {
      // Whole twips per character without the rounding adding up.
      double sx = ScaleX(), run = 0;
      int32_t placed = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        run += (i < dx.size() ? dx[i] : 0) * sx;
        int32_t next = Twips(run);
        advances.push_back(next - placed);
        placed = next;
        logicalWidth += i < dx.size() ? dx[i] : 0;
      }
    } else {
      // Without advances from the file, the canvas's own are used, and the logical width is
      // recovered by dividing by the scale, guarded against zero.
      advances = canvas_.Advances(text);
      for (int32_t a : advances) logicalWidth += a;
      logicalWidth /= std::max(ScaleX(), 1e-9);
    }
    int64_t width = 0;
    for (int32_t a : advances) width += a;
    Point at = Map(x, y);
    const TextMetrics& m = canvas_.CurrentFont()->Metrics();
    int32_t shiftX = 0, shiftY = 0;
    uint32_t horizontal = dc.textAlign & kTaHorizontal, vertical = dc.textAlign & kTaVertical;
    // The canvas draws from the baseline's left end. So centred text shifts back by half the
    // width, right-aligned text by the whole width, top-aligned text down by the ascent and
    // bottom-aligned text up by the descent.
    if (horizontal == kTaCenter) shiftX = Twips(-width / 2.0);
    else if (horizontal == kTaRight) shiftX = Twips(-static_cast<double>(width));
    if (vertical == kTaTop) shiftY = m.ascent;
    else if (vertical == kTaBottom) shiftY = -m.descent;
    int32_t angle = canvas_.CurrentFont()->Request().escapement;
    // With an escapement the shift turns with the text: an angle of 900 (90°) and shiftX -100 move
    // the point by (0, +100), down the page, because y runs downwards.
    if (angle) {
      double a = angle * M_PI / 1800.0;
      at.x += static_cast<int32_t>(std::lround(shiftX * std::cos(a) + shiftY * std::sin(a)));
      at.y += static_cast<int32_t>(std::lround(-shiftX * std::sin(a) + shiftY * std::cos(a)));
    } else {
      at.x += shiftX;
      at.y += shiftY;
    }
    canvas_.MoveTo(at);
    // updatePosition is false because the player tracks the current position itself, in logical
    // units.
    canvas_.TextOutUnicode(text, advances, false);
    if (box && (options & kEtoClipped)) canvas_.Restore();
    // Right-aligned text moves the position back by its width, centred text leaves it in place,
    // and y never changes.
    if (updateCp)
      dc.curX += horizontal == kTaRight ? -logicalWidth : horizontal == kTaCenter ? 0 : logicalWidth;
  }

  void Picture(const Bitmap& bitmap, double x, double y, double w, double h) {
    canvas_.DrawBitmap(MapRect(x, y, x + w, y + h), bitmap);
  }

  void SaveDc() {
    // Each level keeps the whole device context and a canvas level, so any clip set after it is
    // undone with it.
    saved_.push_back(dc);
    canvas_.Save();
  }
  // With 3 levels saved, -1 restores the latest, -2 drops one extra level and restores the second,
  // and 1 restores the first and empties the stack. 0, and levels beyond the stack, are ignored.
  // Every level dropped also restores its canvas level.
  void RestoreDc(int32_t which) {
    // Negative counts back from the latest; positive names a saved level.
    size_t keep = which < 0 ? (saved_.size() >= static_cast<size_t>(-int64_t{which}) ? saved_.size() + which : saved_.size())
                            : static_cast<size_t>(which) - 1;
    if (which == 0 || keep >= saved_.size()) return;
    while (saved_.size() > keep + 1) { saved_.pop_back(); canvas_.Restore(); }
    dc = saved_.back();
    saved_.pop_back();
    canvas_.Restore();
  }
  void ResetClip() { canvas_.ResetClip(); }
  void IntersectClip(const Rect& rect) { canvas_.IntersectClip(rect); }

  Canvas& canvas_;

 private:
  double ax_ = 1, bx_ = 0, ay_ = 1, by_ = 0;
  double mmX_ = 1, mmY_ = 1;
  std::vector<DcState> saved_;
  std::map<FontRequest, FontPtr> fonts_;
};

std::u32string FromUtf16(const std::u16string& units) {
  std::u32string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    // A high surrogate followed by a low one joins into one code point; a lone surrogate passes
    // through unchanged.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

std::string FaceName(const std::u16string& units) {
  std::string face;
  for (char32_t c : FromUtf16(units)) {
    // The name ends at the first NUL, and each character goes through UnicodeToWin1252.
    if (c == 0) break;
    face.push_back(static_cast<char>(kor::UnicodeToWin1252(c)));
  }
  return face;
}

struct EmfHeader {
  Rect bounds, frame;
  double devX = kDeviceUnits, devY = kDeviceUnits;
  double mmX = kDeviceMillimetres, mmY = kDeviceMillimetres;  // millimetres, micrometre precision
  uint32_t bytes = 0;
};

bool IsEmf(std::string_view bytes) {
  // The length check covers the 88 bytes that the header reads below use. The header record type
  // and the signature at offset 40 identify the format.
  return bytes.size() >= 88 && In(bytes).U32(0) == kEmrHeader && In(bytes).U32(40) == 0x464D4520;
}

EmfHeader ReadEmfHeader(std::string_view bytes) {
  In in(bytes);
  EmfHeader h;
  // Offsets follow the EMF header: bounds at 8, frame at 24, byte count at 48, device size at 72
  // and millimetre size at 80.
  h.bounds = {in.I32(8), in.I32(12), in.I32(16), in.I32(20)};
  h.frame = {in.I32(24), in.I32(28), in.I32(32), in.I32(36)};
  h.bytes = in.U32(48);
  h.devX = in.I32(72);
  h.devY = in.I32(76);
  h.mmX = in.I32(80);
  h.mmY = in.I32(84);
  uint32_t size = in.U32(4);
  // A header of 108 bytes or more also gives the millimetre size in micrometres, which replaces
  // the whole-millimetre values.
  if (size >= 108 && bytes.size() >= 108) {
    h.mmX = in.I32(100) / 1000.0;
    h.mmY = in.I32(104) / 1000.0;
  }
  // Any non-positive device or millimetre value makes the whole pair fall back to the reference
  // device.
  if (h.devX <= 0 || h.devY <= 0 || h.mmX <= 0 || h.mmY <= 0) {
    h.devX = h.devY = kDeviceUnits;
    h.mmX = h.mmY = kDeviceMillimetres;
  }
  return h;
}

std::string RecordName(uint32_t type) { return "metafile record " + std::to_string(type) + " skipped"; }

using Points = std::vector<std::pair<double, double>>;

// What an EMF replay carries from record to record besides the device
// context: the path being built and the figures it has finished.
struct EmfState {
  explicit EmfState(Player& player) : p(player) {}
  Player& p;
  Points path;
  std::vector<Points> figures;
  bool inPath = false;
  bool ended = false;

  void FlushFigure(bool close) {
    // Keeps only figures of two points or more. Closing repeats the first point at the end, so a
    // closed triangle holds four points.
    if (path.size() >= 2) {
      if (close) path.push_back(path.front());
      figures.push_back(path);
    }
    path.clear();
  }
  void LineTo(double x, double y) {
    // Inside a path, the first segment starts the figure at the current position; outside a path,
    // the segment is drawn at once.
    if (inPath) {
      if (path.empty()) path.push_back({p.dc.curX, p.dc.curY});
      path.push_back({x, y});
    } else {
      p.Lines({{p.dc.curX, p.dc.curY}, {x, y}}, false);
    }
    p.dc.curX = x;
    p.dc.curY = y;
  }
};

struct EmfRecord {
  uint32_t type;
  uint32_t size;
  In r;
};

using EmfHandler = void (*)(EmfState&, const EmfRecord&);

// The object table slot a create record fills; null when it is out of reach.
Object* EmfObjectSlot(Player& p, uint32_t index) {
  // Indices from 0x10000 up are dropped, which caps how far the table can grow.
  if (index >= 0x10000) return nullptr;
  if (p.objects.size() <= index) p.objects.resize(index + 1);
  return &p.objects[index];
}

void EmfModifyWorldTransform(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  Matrix m{r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
  Matrix& world = s.p.dc.world;
  // Left multiply applies the record's matrix before the current world transform, and right
  // multiply applies it after. Unknown modes leave the transform unchanged.
  switch (r.U32(32)) {
    case kMwtIdentity: world = Matrix{}; break;
    case kMwtLeftMultiply: world = m.Then(world); break;
    case kMwtRightMultiply: world = world.Then(m); break;
    case kMwtSet: world = m; break;
  }
}

void EmfCreatePen(EmfState& s, const EmfRecord& e) {
  // Handle at 8, style at 12, width at 16 and colour at 24; the y width at 20 is not read.
  if (Object* slot = EmfObjectSlot(s.p, e.r.U32(8))) *slot = PenFromStyle(e.r.U32(12), e.r.I32(16), e.r.U32(24));
}

void EmfExtCreatePen(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  Object* slot = EmfObjectSlot(s.p, r.U32(8));
  if (!slot) return;
  uint32_t style = r.U32(28);
  // A geometric pen takes its width from the record, while a cosmetic one gets width 0. A hollow
  // brush style at 36 makes the pen null.
  bool geometric = (style & 0x00010000) != 0;
  LogicalPen pen = PenFromStyle(style, geometric ? r.U32(32) : 0, r.U32(40));
  if (r.U32(36) == 1) pen.style = PenStyle::Null;  // hollow brush
  *slot = pen;
}

void EmfCreateBrush(EmfState& s, const EmfRecord& e) {
  if (Object* slot = EmfObjectSlot(s.p, e.r.U32(8))) *slot = BrushFromStyle(e.r.U32(12), e.r.U32(16));
}

void EmfCreateFont(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  Object* slot = EmfObjectSlot(s.p, r.U32(8));
  if (!slot) return;
  LogicalFont font;
  // LOGFONTW fields: height at 12, escapement at 20, weight at 28 (0 read as 400), then the
  // italic, underline and strike-out bytes; the face's 32 units start at 40.
  font.request.height = r.I32(12);
  font.request.escapement = r.I32(20);
  font.request.weight = r.I32(28) == 0 ? 400 : r.I32(28);
  font.request.italic = r.U8(32) != 0;
  font.request.underline = r.U8(33) != 0;
  font.request.strikeOut = r.U8(34) != 0;
  std::u16string face;
  for (size_t i = 0; i < 32; ++i) face.push_back(static_cast<char16_t>(r.U16(40 + 2 * i)));
  font.request.face = FaceName(face);
  *slot = font;
}

void EmfSelectObject(EmfState& s, const EmfRecord& e) {
  uint32_t index = e.r.U32(8);
  // Indices outside the table are ignored, and the current object stays selected.
  if (index & kStockObject) s.p.Select(StockObject(index & 0x7FFFFFFF));
  else if (index < s.p.objects.size()) s.p.Select(s.p.objects[index]);
}

void EmfDeleteObject(EmfState& s, const EmfRecord& e) {
  uint32_t index = e.r.U32(8);
  // Deleting frees the slot but keeps the selected copy in the device context.
  if (index < s.p.objects.size()) s.p.objects[index] = std::monostate{};
}

Points Bezier(const Points& pts) {
  // Flattens each cubic segment into 16 lines, each segment starting where the last one ended: 4
  // points give 17 and 7 give 33. Points that do not complete a segment are dropped.
  Points flat{pts[0]};
  for (size_t i = 1; i + 2 < pts.size(); i += 3) {
    auto [x0, y0] = pts[i - 1];
    auto [x1, y1] = pts[i];
    auto [x2, y2] = pts[i + 1];
    auto [x3, y3] = pts[i + 2];
    for (int step = 1; step <= 16; ++step) {
      double t = step / 16.0, u = 1 - t;
      flat.push_back({u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3,
                      u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3});
    }
  }
  return flat;
}

// The poly records differ in four ways: 16-bit points, starting from the
// current position, Bézier control points and a closed outline.
struct PolyShape {
  bool small = false, to = false, bezier = false, closed = false;
};

void EmfPoly(EmfState& s, const EmfRecord& e, PolyShape shape) {
  const In& r = e.r;
  uint32_t count = r.U32(24);
  // The count must fit the record after its 28 fixed bytes: a 44-byte record holds at most two
  // 32-bit points or four 16-bit ones.
  if (count > (e.size - 28) / (shape.small ? 4 : 8)) throw EPictureError("et antall i metafilbildet er ugyldig");
  Points pts;
  // The "to" forms start from the current position and leave it at their last point.
  if (shape.to) pts.push_back({s.p.dc.curX, s.p.dc.curY});
  for (uint32_t i = 0; i < count; ++i)
    pts.push_back(shape.small ? std::pair<double, double>(r.I16(28 + 4 * i), r.I16(30 + 4 * i))
                              : std::pair<double, double>(r.I32(28 + 8 * i), r.I32(32 + 8 * i)));
  if (shape.bezier && pts.size() >= 4) pts = Bezier(pts);
  if (shape.to && !pts.empty()) { s.p.dc.curX = pts.back().first; s.p.dc.curY = pts.back().second; }
  // Inside a path, a record other than a "to" form starts a new figure, while a "to" record
  // continues the current one and skips its repeated start point. A closed shape also closes its
  // figure.
  if (s.inPath) {
    if (!shape.to) s.FlushFigure(false);
    if (s.path.empty()) s.path = pts;
    else s.path.insert(s.path.end(), pts.begin() + (shape.to ? 1 : 0), pts.end());
    if (shape.closed) s.FlushFigure(true);
  } else {
    s.p.Lines(pts, shape.closed);
  }
}

void EmfPolyPoly(EmfState& s, const EmfRecord& e, PolyShape shape) {
  const In& r = e.r;
  uint32_t polys = r.U32(24), total = r.U32(28);
  // This first check, against the record size, keeps the counts small. The check below keeps each
  // polygon within the total, and any read past the record still throws.
  if (polys > e.size / 4 || total > e.size / 4) throw EPictureError("et antall i metafilbildet er ugyldig");
  size_t pointsAt = 32 + 4 * size_t{polys};
  size_t k = 0;
  for (uint32_t i = 0; i < polys; ++i) {
    uint32_t n = r.U32(32 + 4 * i);
    if (n > total - k) throw EPictureError("et antall i metafilbildet er ugyldig");
    Points pts;
    for (uint32_t j = 0; j < n; ++j, ++k)
      pts.push_back(shape.small ? std::pair<double, double>(r.I16(pointsAt + 4 * k), r.I16(pointsAt + 4 * k + 2))
                                : std::pair<double, double>(r.I32(pointsAt + 8 * k), r.I32(pointsAt + 8 * k + 4)));
    s.p.Lines(pts, shape.closed);
  }
}

// Fill, stroke or both: the pen or the brush that does not take part is
// set aside for the drawing only.
void EmfDrawPath(EmfState& s, const EmfRecord& e) {
  // The open figure is kept before drawing. Afterwards the figures are gone, but inPath stays as
  // it was.
  s.FlushFigure(false);
  LogicalPen pen = s.p.dc.pen;
  Brush brush = s.p.dc.brush;
  if (e.type == kEmrFillPath) s.p.dc.pen.style = PenStyle::Null;
  if (e.type == kEmrStrokePath) s.p.dc.brush.style = BrushStyle::Null;
  for (auto& figure : s.figures) {
    // Fills always close each figure. A plain stroke closes only a figure that already returns to
    // its start and has more than two points.
    bool closed = e.type != kEmrStrokePath || (figure.size() > 2 && figure.front() == figure.back());
    s.p.Lines(figure, closed);
  }
  s.p.dc.pen = pen;
  s.p.dc.brush = brush;
  s.figures.clear();
}

void EmfExtSelectClipRgn(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  uint32_t dataBytes = r.U32(8), mode = r.U32(12);
  // Copy mode resets the clip first, so a copy with no region data leaves the canvas unclipped,
  // the form EmfCanvas::SyncClip writes. With data, copy and AND both intersect with the box at
  // offsets 32 to 44, and any other mode leaves no clip.
  if (mode == kRgnCopy) s.p.ResetClip();
  if (dataBytes >= 32) {
    // The region's bounding box in device units stands for the region.
    Point a = s.p.MapDevice(r.I32(32), r.I32(36)), b = s.p.MapDevice(r.I32(40), r.I32(44));
    if (mode == kRgnCopy || mode == kRgnAnd) s.p.IntersectClip(Normal(Rect{a.x, a.y, b.x, b.y}));
    else s.p.ResetClip();
  }
}

void EmfExtTextOut(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  const uint32_t size = e.size;
  bool wide = e.type == kEmrExtTextOutW;
  // Offsets: the reference point at 36, then count, string offset and options from 44 to 52, the
  // rectangle at 56 and the dx offset at 72.
  double x = r.I32(36), y = r.I32(40);
  uint32_t count = r.U32(44), offString = r.U32(48), options = r.U32(52), offDx = r.U32(72);
  if (count > size) throw EPictureError("et antall i metafilbildet er ugyldig");
  if (options & kEtoGlyphIndex) { GfxLog("metafile text by glyph index skipped"); return; }
  std::u32string text;
  if (wide) {
    std::u16string units;
    for (uint32_t i = 0; i < count; ++i) units.push_back(static_cast<char16_t>(r.U16(offString + 2 * i)));
    text = FromUtf16(units);
  } else {
    text = Win1252ToCodePoints(r.Bytes(offString, count));
  }
  std::vector<double> dx;
  // dx is read only as far as the record holds it. With ETO_PDY each entry is an x, y pair, so
  // every second value is skipped.
  if (offDx && offDx < size) {
    uint32_t step = (options & kEtoPdy) ? 8 : 4;  // with vertical advances between
    std::vector<double> units;
    for (uint32_t i = 0; i < count && offDx + step * i + 4 <= size; ++i) units.push_back(r.I32(offDx + step * i));
    // Example: one character above U+FFFF with advances 120 and 0 becomes a single advance of 120,
    // which undoes the split made by EmfCanvas::DrawText.
    if (wide && units.size() == count) {
      // Surrogate pairs: the pair's advances make one character's.
      size_t u = 0;
      for (char32_t c : text) {
        double a = units[u++];
        if (c >= 0x10000 && u < units.size()) a += units[u++];
        dx.push_back(a);
      }
    } else {
      dx = units;
    }
  }
  std::optional<std::array<double, 4>> box;
  if (options & (kEtoOpaque | kEtoClipped))
    box = std::array<double, 4>{double(r.I32(56)), double(r.I32(60)), double(r.I32(64)), double(r.I32(68))};
  s.p.Text(x, y, text, dx, options, box);
}

// The bitmap of a blit record from the offsets and sizes at `fieldsAt`; none
// when the record carries no bitmap.
std::optional<Bitmap> EmfBitmap(const In& r, size_t fieldsAt) {
  // Offsets count from the record's start. A zero-size bitmap header means the record carries no
  // bitmap.
  uint32_t offBmi = r.U32(fieldsAt), cbBmi = r.U32(fieldsAt + 4);
  uint32_t offBits = r.U32(fieldsAt + 8), cbBits = r.U32(fieldsAt + 12);
  if (cbBmi == 0) return std::nullopt;
  return DecodeDib(r.Bytes(offBmi, cbBmi), r.Bytes(offBits, cbBits));
}

void EmfStretchDiBits(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  // Destination point at 24 and 28, bitmap fields at 48, and destination size at 72 and 76; this
  // matches the layout EmfCanvas::DrawPicture writes.
  double x = r.I32(24), y = r.I32(28);
  double w = r.I32(72), h = r.I32(76);
  if (auto bitmap = EmfBitmap(r, 48)) s.p.Picture(*bitmap, x, y, w, h);
}

void EmfBitBlt(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  double x = r.I32(24), y = r.I32(28), w = r.I32(32), h = r.I32(36);
  if (e.type == kEmrStretchBlt) { w = r.I32(100); h = r.I32(104); }
  // Both blit records keep their bitmap fields at 84.
  if (auto bitmap = EmfBitmap(r, 84)) s.p.Picture(*bitmap, x, y, w, h);
  else s.p.RectangleAt(x, y, x + w, y + h);  // a pattern fill with the brush
}

void EmfSetDiBitsToDevice(EmfState& s, const EmfRecord& e) {
  const In& r = e.r;
  double x = r.I32(24), y = r.I32(28), w = r.I32(40), h = r.I32(44);
  if (auto bitmap = EmfBitmap(r, 48)) s.p.Picture(*bitmap, x, y, w, h);
}

void NoVisibleEffect(EmfState&, const EmfRecord&) {}

const std::map<uint32_t, EmfHandler>& EmfHandlers() {
  using S = EmfState;
  using E = EmfRecord;
  // Built once; PlayEmf logs and skips any type missing from the table.
  static const std::map<uint32_t, EmfHandler> handlers = {
      {kEmrHeader, NoVisibleEffect},
      {kEmrEof, [](S& s, const E&) { s.ended = true; }},
      // The device context
      {kEmrSetMapMode, [](S& s, const E& e) { s.p.dc.mapMode = e.r.I32(8); }},
      {kEmrSetWindowExtEx, [](S& s, const E& e) { s.p.dc.winExtX = e.r.I32(8); s.p.dc.winExtY = e.r.I32(12); }},
      {kEmrSetWindowOrgEx, [](S& s, const E& e) { s.p.dc.winOrgX = e.r.I32(8); s.p.dc.winOrgY = e.r.I32(12); }},
      {kEmrSetViewportExtEx, [](S& s, const E& e) { s.p.dc.vpExtX = e.r.I32(8); s.p.dc.vpExtY = e.r.I32(12); }},
      {kEmrSetViewportOrgEx, [](S& s, const E& e) { s.p.dc.vpOrgX = e.r.I32(8); s.p.dc.vpOrgY = e.r.I32(12); }},
      {kEmrSetWorldTransform,
       [](S& s, const E& e) {
         const In& r = e.r;
         s.p.dc.world = {r.F32(8), r.F32(12), r.F32(16), r.F32(20), r.F32(24), r.F32(28)};
       }},
      {kEmrModifyWorldTransform, EmfModifyWorldTransform},
      {kEmrSetBkMode, [](S& s, const E& e) { s.p.dc.transparent = e.r.U32(8) == 1; }},
      {kEmrSetBkColor, [](S& s, const E& e) { s.p.dc.bkColor = e.r.U32(8) & 0xFFFFFF; }},
      {kEmrSetTextColor, [](S& s, const E& e) { s.p.dc.textColor = e.r.U32(8) & 0xFFFFFF; }},
      {kEmrSetTextAlign, [](S& s, const E& e) { s.p.dc.textAlign = e.r.U32(8); }},
      {kEmrSaveDc, [](S& s, const E&) { s.p.SaveDc(); }},
      {kEmrRestoreDc, [](S& s, const E& e) { s.p.RestoreDc(e.r.I32(8)); }},
      {kEmrIntersectClipRect,
       [](S& s, const E& e) { s.p.IntersectClip(s.p.MapRect(e.r.I32(8), e.r.I32(12), e.r.I32(16), e.r.I32(20))); }},
      {kEmrExtSelectClipRgn, EmfExtSelectClipRgn},
      // Objects
      {kEmrCreatePen, EmfCreatePen},
      {kEmrExtCreatePen, EmfExtCreatePen},
      {kEmrCreateBrushIndirect, EmfCreateBrush},
      {kEmrExtCreateFontIndirectW, EmfCreateFont},
      {kEmrSelectObject, EmfSelectObject},
      {kEmrDeleteObject, EmfDeleteObject},
      // Lines and shapes
      {kEmrMoveToEx,
       [](S& s, const E& e) {
         if (s.inPath) s.FlushFigure(false);
         s.p.dc.curX = e.r.I32(8);
         s.p.dc.curY = e.r.I32(12);
       }},
      {kEmrLineTo, [](S& s, const E& e) { s.LineTo(e.r.I32(8), e.r.I32(12)); }},
      {kEmrRectangle, [](S& s, const E& e) { s.p.RectangleAt(e.r.I32(8), e.r.I32(12), e.r.I32(16), e.r.I32(20)); }},
      {kEmrRoundRect, [](S& s, const E& e) { s.p.RectangleAt(e.r.I32(8), e.r.I32(12), e.r.I32(16), e.r.I32(20)); }},
      {kEmrEllipse, [](S& s, const E& e) { s.p.EllipseAt(e.r.I32(8), e.r.I32(12), e.r.I32(16), e.r.I32(20)); }},
      {kEmrArc,
       [](S& s, const E& e) {
         const In& r = e.r;
         s.p.ArcAt(r.I32(8), r.I32(12), r.I32(16), r.I32(20), r.I32(24), r.I32(28), r.I32(32), r.I32(36));
       }},
      {kEmrPolyline, [](S& s, const E& e) { EmfPoly(s, e, {}); }},
      {kEmrPolyline16, [](S& s, const E& e) { EmfPoly(s, e, {.small = true}); }},
      {kEmrPolygon, [](S& s, const E& e) { EmfPoly(s, e, {.closed = true}); }},
      {kEmrPolygon16, [](S& s, const E& e) { EmfPoly(s, e, {.small = true, .closed = true}); }},
      {kEmrPolyBezier, [](S& s, const E& e) { EmfPoly(s, e, {.bezier = true}); }},
      {kEmrPolyBezier16, [](S& s, const E& e) { EmfPoly(s, e, {.small = true, .bezier = true}); }},
      {kEmrPolyLineTo, [](S& s, const E& e) { EmfPoly(s, e, {.to = true}); }},
      {kEmrPolylineTo16, [](S& s, const E& e) { EmfPoly(s, e, {.small = true, .to = true}); }},
      {kEmrPolyBezierTo, [](S& s, const E& e) { EmfPoly(s, e, {.to = true, .bezier = true}); }},
      {kEmrPolyBezierTo16, [](S& s, const E& e) { EmfPoly(s, e, {.small = true, .to = true, .bezier = true}); }},
      {kEmrPolyPolyline, [](S& s, const E& e) { EmfPolyPoly(s, e, {}); }},
      {kEmrPolyPolyline16, [](S& s, const E& e) { EmfPolyPoly(s, e, {.small = true}); }},
      {kEmrPolyPolygon, [](S& s, const E& e) { EmfPolyPoly(s, e, {.closed = true}); }},
      {kEmrPolyPolygon16, [](S& s, const E& e) { EmfPolyPoly(s, e, {.small = true, .closed = true}); }},
      // Paths
      {kEmrBeginPath,
       [](S& s, const E&) {
         s.inPath = true;
         s.path.clear();
         s.figures.clear();
       }},
      {kEmrEndPath,
       [](S& s, const E&) {
         s.FlushFigure(false);
         s.inPath = false;
       }},
      {kEmrCloseFigure, [](S& s, const E&) { s.FlushFigure(true); }},
      {kEmrFillPath, EmfDrawPath},
      {kEmrStrokeAndFillPath, EmfDrawPath},
      {kEmrStrokePath, EmfDrawPath},
      // Text and pictures
      {kEmrExtTextOutW, EmfExtTextOut},
      {kEmrExtTextOutA, EmfExtTextOut},
      {kEmrStretchDiBits, EmfStretchDiBits},
      {kEmrBitBlt, EmfBitBlt},
      {kEmrStretchBlt, EmfBitBlt},
      {kEmrSetDiBitsToDevice, EmfSetDiBitsToDevice},
      // No visible effect here
      {kEmrSetBrushOrgEx, NoVisibleEffect},
      {kEmrSetMapperFlags, NoVisibleEffect},
      {kEmrSetPolyFillMode, NoVisibleEffect},
      {kEmrSetRop2, NoVisibleEffect},
      {kEmrSetStretchBltMode, NoVisibleEffect},
      {kEmrSelectPalette, NoVisibleEffect},
      {kEmrRealizePalette, NoVisibleEffect},
      {kEmrSetArcDirection, NoVisibleEffect},
      {kEmrSetMiterLimit, NoVisibleEffect},
      {kEmrGdiComment, NoVisibleEffect},
      {kEmrSetIcmMode, NoVisibleEffect},
      {kEmrSetLayout, NoVisibleEffect},
  };
  return handlers;
}

// Walks the records by their own sizes until the end record or the end of the data. A handler's
// EPictureError skips only that record, and other exceptions propagate.
void PlayEmf(Player& p, std::string_view bytes) {
  In file(bytes);
  EmfState state{p};
  size_t at = 0;
  while (!state.ended && at + 8 <= bytes.size()) {
    uint32_t type = file.U32(at), size = file.U32(at + 4);
    // A size under 8, not a multiple of four, or running past the end stops the replay, because
    // the start of the next record can no longer be trusted.
    if (size < 8 || size % 4 || size > bytes.size() - at) {
      GfxLog("metafile record " + std::to_string(type) + " has a bad size; replay ends");
      return;
    }
    EmfRecord record{type, size, In(bytes.substr(at, size))};
    // at moves on before the handler runs, so a skipped record never stalls the walk.
    at += size;
    auto handler = EmfHandlers().find(type);
    if (handler == EmfHandlers().end()) {
      GfxLog(RecordName(type));
      continue;
    }
    try {
      handler->second(state, record);
    } catch (const EPictureError& e) {
      GfxLog("metafile record " + std::to_string(type) + " is broken (" + e.Message() + "); skipped");
    }
  }
}

// ---- WMF

// The WMF record functions the player knows.
enum WmfFunction : uint16_t {
  kMetaEof = 0x0000, kMetaSaveDc = 0x001E, kMetaRealizePalette = 0x0035, kMetaCreatePalette = 0x00F7,
  kMetaSetBkMode = 0x0102, kMetaSetMapMode = 0x0103, kMetaSetRop2 = 0x0104, kMetaSetPolyFillMode = 0x0106,
  kMetaSetStretchBltMode = 0x0107, kMetaRestoreDc = 0x0127, kMetaSelectObject = 0x012D,
  kMetaSetTextAlign = 0x012E, kMetaDibCreatePatternBrush = 0x0142, kMetaDeleteObject = 0x01F0,
  kMetaCreatePatternBrush = 0x01F9, kMetaSetBkColor = 0x0201, kMetaSetTextColor = 0x0209,
  kMetaSetWindowOrg = 0x020B, kMetaSetWindowExt = 0x020C, kMetaSetViewportOrg = 0x020D,
  kMetaSetViewportExt = 0x020E, kMetaLineTo = 0x0213, kMetaMoveTo = 0x0214, kMetaSetMapperFlags = 0x0231,
  kMetaSelectPalette = 0x0234, kMetaCreatePenIndirect = 0x02FA, kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC, kMetaPolygon = 0x0324, kMetaPolyline = 0x0325,
  kMetaIntersectClipRect = 0x0416, kMetaEllipse = 0x0418, kMetaRectangle = 0x041B, kMetaTextOut = 0x0521,
  kMetaPolyPolygon = 0x0538, kMetaRoundRect = 0x061C, kMetaEscape = 0x0626, kMetaCreateRegion = 0x06FF,
  kMetaArc = 0x0817, kMetaDibBitBlt = 0x0940, kMetaExtTextOut = 0x0A32, kMetaDibStretchBlt = 0x0B41,
  kMetaStretchDib = 0x0F43,
};

// Key of the placeable header that can precede a WMF.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

struct WmfHeader {
  size_t recordsAt = 0;
  bool placeable = false;
  Rect box;         // logical units
  int32_t inch = 1440;
};

bool IsWmf(std::string_view bytes) {
  // The format is either the placeable key, or a standard header of type 1 or 2 with a header size
  // of 9 words.
  if (bytes.size() >= 22 && In(bytes).U32(0) == kPlaceableKey) return true;
  if (bytes.size() < 18) return false;
  In in(bytes);
  return (in.U16(0) == 1 || in.U16(0) == 2) && in.U16(2) == 9;
}

WmfHeader ReadWmfHeader(std::string_view bytes) {
  In in(bytes);
  WmfHeader h;
  size_t at = 0;
  // The placeable header gives the picture's box and its units per inch (0 read as 1440) and takes
  // 22 bytes. The 18-byte standard header follows, and a header size other than 9 throws.
  if (in.U32(0) == kPlaceableKey) {
    h.placeable = true;
    h.box = Normal(Rect{in.I16(6), in.I16(8), in.I16(10), in.I16(12)});
    h.inch = in.U16(14) ? in.U16(14) : 1440;
    at = 22;
  }
  if (in.U16(at + 2) != 9) throw EPictureError("ikke et metafilbilde");
  h.recordsAt = at + 18;
  return h;
}

// The window a WMF sets for itself, when it sets one.
std::optional<Rect> WmfWindow(std::string_view bytes, size_t at) {
  // Scans ahead for the last window origin and extent set before the end record. Parameters come y
  // first. An extent left at zero yields no window.
  In in(bytes);
  double ox = 0, oy = 0, ex = 0, ey = 0;
  while (at + 6 <= bytes.size()) {
    // WMF sizes count 16-bit words; doubling them in 64 bits cannot overflow.
    uint64_t size = uint64_t{in.U32(at)} * 2;
    uint16_t function = in.U16(at + 4);
    if (size < 6 || size > bytes.size() - at || function == kMetaEof) break;
    if (function == kMetaSetWindowOrg && size >= 10) { oy = in.I16(at + 6); ox = in.I16(at + 8); }
    if (function == kMetaSetWindowExt && size >= 10) { ey = in.I16(at + 6); ex = in.I16(at + 8); }
    at += size;
  }
  if (ex == 0 || ey == 0) return std::nullopt;
  return Rect{int32_t(ox), int32_t(oy), int32_t(ox + ex), int32_t(oy + ey)};
}

// What a WMF replay carries besides the device context: nothing but the
// player, whose object table the create records fill at the first free slot.
struct WmfState {
  Player& p;

  void Store(Object object) {
    // Takes the first free slot, as WMF object numbering does: after creating A and B and deleting
    // A, the next object gets A's index 0.
    for (auto& slot : p.objects)
      if (std::holds_alternative<std::monostate>(slot)) { slot = object; return; }
    p.objects.push_back(object);
  }
};

struct WmfRecord {
  uint16_t function;
  uint64_t size;
  In r;
};

using WmfHandler = void (*)(WmfState&, const WmfRecord&);

void WmfLineTo(WmfState& s, const WmfRecord& e) {
  // Parameters come y first, then x.
  double y = e.r.I16(6), x = e.r.I16(8);
  s.p.Lines({{s.p.dc.curX, s.p.dc.curY}, {x, y}}, false);
  s.p.dc.curX = x;
  s.p.dc.curY = y;
}

void WmfPoly(WmfState& s, const WmfRecord& e) {
  const In& r = e.r;
  uint16_t count = r.U16(6);
  Points pts;
  // Points follow the count at offset 8, four bytes each.
  for (uint16_t i = 0; i < count; ++i) pts.push_back({r.I16(8 + 4 * i), r.I16(10 + 4 * i)});
  s.p.Lines(pts, e.function == kMetaPolygon);
}

void WmfPolyPolygon(WmfState& s, const WmfRecord& e) {
  const In& r = e.r;
  uint16_t polys = r.U16(6);
  // The polygons' point counts follow the polygon count, and all the points follow the counts.
  size_t pointsAt = 8 + 2 * size_t{polys};
  for (uint16_t i = 0; i < polys; ++i) {
    uint16_t n = r.U16(8 + 2 * i);
    Points pts;
    for (uint16_t j = 0; j < n; ++j, pointsAt += 4) pts.push_back({r.I16(pointsAt), r.I16(pointsAt + 2)});
    s.p.Lines(pts, true);
  }
}

void WmfTextOut(WmfState& s, const WmfRecord& e) {
  const In& r = e.r;
  uint16_t count = r.U16(6);
  // The string is padded to an even length, and the reference point's y and x follow it: 5
  // characters put y at 14 and x at 16.
  size_t after = 8 + (count + 1) / 2 * 2;
  std::u32string text = Win1252ToCodePoints(r.Bytes(8, count));
  s.p.Text(r.I16(after + 2), r.I16(after), text, {}, 0, std::nullopt);
}

void WmfExtTextOut(WmfState& s, const WmfRecord& e) {
  const In& r = e.r;
  double y = r.I16(6), x = r.I16(8);
  uint16_t count = r.U16(10), options = r.U16(12);
  size_t textAt = 14;
  std::optional<std::array<double, 4>> box;
  // The rectangle is present only with the opaque or clipped option, and it moves the string from
  // offset 14 to 22.
  if (options & (kEtoOpaque | kEtoClipped)) {
    box = std::array<double, 4>{double(r.I16(14)), double(r.I16(16)), double(r.I16(18)), double(r.I16(20))};
    textAt = 22;
  }
  std::u32string text = Win1252ToCodePoints(r.Bytes(textAt, count));
  size_t dxAt = textAt + (count + 1) / 2 * 2;
  std::vector<double> dx;
  // The advances are used only when all of them fit in the record; otherwise the font's own are
  // used.
  if (dxAt + 2 * size_t{count} <= e.size)
    for (uint16_t i = 0; i < count; ++i) dx.push_back(r.I16(dxAt + 2 * i));
  s.p.Text(x, y, text, dx, options, box);
}

void WmfCreateFont(WmfState& s, const WmfRecord& e) {
  const In& r = e.r;
  LogicalFont font;
  // LOGFONT16 fields: height at 6, escapement at 10, weight at 14 (0 read as 400), the style bytes
  // from 16 to 18, and the Windows-1252 face from 24, up to 32 bytes or a NUL.
  font.request.height = r.I16(6);
  font.request.escapement = r.I16(10);
  font.request.weight = r.I16(14) == 0 ? 400 : r.I16(14);
  font.request.italic = r.U8(16) != 0;
  font.request.underline = r.U8(17) != 0;
  font.request.strikeOut = r.U8(18) != 0;
  std::string face;
  for (size_t i = 24; i < e.size && i < 24 + 32; ++i) {
    char c = static_cast<char>(r.U8(i));
    if (!c) break;
    face.push_back(c);
  }
  font.request.face = face;
  s.Store(font);
}

// The blits: height, width, y and x from `first` on, the bitmap after them.
void WmfBlit(WmfState& s, const WmfRecord& e, size_t first) {
  const In& r = e.r;
  double h = r.I16(first), w = r.I16(first + 2), y = r.I16(first + 4), x = r.I16(first + 6);
  // The rest of the record from first + 8 on is a packed bitmap, header and bits together.
  s.p.Picture(DecodeDib(r.Bytes(first + 8, e.size - (first + 8))), x, y, w, h);
}

// A blit without a bitmap is a raster operation only; its record is exactly
// the function's high byte plus three words long.
bool WmfBlitHasBitmap(const WmfRecord& e) { return e.size > ((e.function >> 8) + 3u) * 2u; }

void WmfNoVisibleEffect(WmfState&, const WmfRecord&) {}

const std::map<uint16_t, WmfHandler>& WmfHandlers() {
  using S = WmfState;
  using E = WmfRecord;
  // Built once; PlayWmf logs and skips any function missing from the table. Pattern brushes are
  // stored as solid grey brushes.
  static const std::map<uint16_t, WmfHandler> handlers = {
      // The device context
      {kMetaSetBkColor, [](S& s, const E& e) { s.p.dc.bkColor = e.r.U32(6) & 0xFFFFFF; }},
      {kMetaSetBkMode, [](S& s, const E& e) { s.p.dc.transparent = e.r.U16(6) == 1; }},
      {kMetaSetMapMode, WmfNoVisibleEffect},  // the window maps onto the picture whatever the mode
      {kMetaSetTextColor, [](S& s, const E& e) { s.p.dc.textColor = e.r.U32(6) & 0xFFFFFF; }},
      {kMetaSetTextAlign, [](S& s, const E& e) { s.p.dc.textAlign = e.r.U16(6); }},
      // Window and viewport are read before playing.
      {kMetaSetWindowOrg, WmfNoVisibleEffect},
      {kMetaSetWindowExt, WmfNoVisibleEffect},
      {kMetaSetViewportOrg, WmfNoVisibleEffect},
      {kMetaSetViewportExt, WmfNoVisibleEffect},
      {kMetaSaveDc, [](S& s, const E&) { s.p.SaveDc(); }},
      {kMetaRestoreDc, [](S& s, const E& e) { s.p.RestoreDc(e.r.I16(6)); }},
      {kMetaIntersectClipRect,
       [](S& s, const E& e) { s.p.IntersectClip(s.p.MapRect(e.r.I16(12), e.r.I16(10), e.r.I16(8), e.r.I16(6))); }},
      // Objects
      {kMetaCreatePenIndirect, [](S& s, const E& e) { s.Store(PenFromStyle(e.r.U16(6), e.r.I16(8), e.r.U32(12))); }},
      {kMetaCreateBrushIndirect, [](S& s, const E& e) { s.Store(BrushFromStyle(e.r.U16(6), e.r.U32(8))); }},
      {kMetaCreateFontIndirect, WmfCreateFont},
      // Palettes, pattern brushes and regions take a slot of their own.
      {kMetaCreatePalette, [](S& s, const E&) { s.Store(Placeholder{}); }},
      {kMetaCreateRegion, [](S& s, const E&) { s.Store(Placeholder{}); }},
      {kMetaCreatePatternBrush, [](S& s, const E&) { s.Store(Brush{BrushStyle::Solid, MakeColor(128, 128, 128)}); }},
      {kMetaDibCreatePatternBrush, [](S& s, const E&) { s.Store(Brush{BrushStyle::Solid, MakeColor(128, 128, 128)}); }},
      {kMetaSelectObject,
       [](S& s, const E& e) {
         uint16_t index = e.r.U16(6);
         // Indices outside the table are ignored.
         if (index < s.p.objects.size()) s.p.Select(s.p.objects[index]);
       }},
      {kMetaDeleteObject,
       [](S& s, const E& e) {
         uint16_t index = e.r.U16(6);
         if (index < s.p.objects.size()) s.p.objects[index] = std::monostate{};
       }},
      // Lines and shapes
      {kMetaMoveTo,
       [](S& s, const E& e) {
         s.p.dc.curY = e.r.I16(6);
         s.p.dc.curX = e.r.I16(8);
       }},
      {kMetaLineTo, WmfLineTo},
      {kMetaRectangle, [](S& s, const E& e) { s.p.RectangleAt(e.r.I16(12), e.r.I16(10), e.r.I16(8), e.r.I16(6)); }},
      {kMetaRoundRect, [](S& s, const E& e) { s.p.RectangleAt(e.r.I16(16), e.r.I16(14), e.r.I16(12), e.r.I16(10)); }},
      {kMetaEllipse, [](S& s, const E& e) { s.p.EllipseAt(e.r.I16(12), e.r.I16(10), e.r.I16(8), e.r.I16(6)); }},
      {kMetaArc,
       [](S& s, const E& e) {
         const In& r = e.r;
         // Arc parameters come in reverse order: end point, start point, then the rectangle from
         // bottom to left.
         s.p.ArcAt(r.I16(20), r.I16(18), r.I16(16), r.I16(14), r.I16(12), r.I16(10), r.I16(8), r.I16(6));
       }},
      {kMetaPolygon, WmfPoly},
      {kMetaPolyline, WmfPoly},
      {kMetaPolyPolygon, WmfPolyPolygon},
      // Text and pictures
      {kMetaTextOut, WmfTextOut},
      {kMetaExtTextOut, WmfExtTextOut},
      {kMetaStretchDib, [](S& s, const E& e) { WmfBlit(s, e, 20); }},  // after the source rectangle
      {kMetaDibStretchBlt, [](S& s, const E& e) { if (WmfBlitHasBitmap(e)) WmfBlit(s, e, 18); }},
      {kMetaDibBitBlt, [](S& s, const E& e) { if (WmfBlitHasBitmap(e)) WmfBlit(s, e, 14); }},
      // Raster ops, fill modes, escapes, palette use: no visible effect here
      {kMetaSetRop2, WmfNoVisibleEffect},
      {kMetaSetPolyFillMode, WmfNoVisibleEffect},
      {kMetaSetStretchBltMode, WmfNoVisibleEffect},
      {kMetaEscape, WmfNoVisibleEffect},
      {kMetaSetMapperFlags, WmfNoVisibleEffect},
      {kMetaRealizePalette, WmfNoVisibleEffect},
      {kMetaSelectPalette, WmfNoVisibleEffect},
  };
  return handlers;
}

void PlayWmf(Player& p, std::string_view bytes, size_t at) {
  In file(bytes);
  // Text mode makes the page mapping the identity, so the target set from the window carries the
  // whole mapping; SetMapMode records are ignored so that it stays that way.
  p.dc.mapMode = kMmText;
  WmfState state{p};
  while (at + 6 <= bytes.size()) {
    uint64_t size = uint64_t{file.U32(at)} * 2;
    uint16_t function = file.U16(at + 4);
    // The end record stops play before its size is checked.
    if (function == kMetaEof) return;
    if (size < 6 || size > bytes.size() - at) {
      GfxLog("metafile record " + std::to_string(function) + " has a bad size; replay ends");
      return;
    }
    WmfRecord record{function, size, In(bytes.substr(at, size))};
    at += size;
    auto handler = WmfHandlers().find(function);
    if (handler == WmfHandlers().end()) {
      GfxLog(RecordName(function));
      continue;
    }
    try {
      handler->second(state, record);
    } catch (const EPictureError& e) {
      GfxLog("metafile record " + std::to_string(function) + " is broken (" + e.Message() + "); skipped");
    }
  }
}

}  // namespace

MetafileInfo ReadMetafileInfo(std::string_view bytes) {
  MetafileInfo info;
  if (IsEmf(bytes)) {
    EmfHeader h = ReadEmfHeader(bytes);
    info.enhanced = true;
    // EMF frames are in 0.01 mm, and 72 / 127 turns them into twips, so 2540 gives 1440.
    double width = (static_cast<double>(h.frame.right) - h.frame.left) * 72.0 / 127.0;
    double height = (static_cast<double>(h.frame.bottom) - h.frame.top) * 72.0 / 127.0;
    info.width = static_cast<int32_t>(std::lround(std::clamp(width, -1e9, 1e9)));
    info.height = static_cast<int32_t>(std::lround(std::clamp(height, -1e9, 1e9)));
    return info;
  }
  if (IsWmf(bytes)) {
    WmfHeader h = ReadWmfHeader(bytes);
    if (h.placeable) {
      // Placeable boxes scale by 1440 over units per inch, so 1000 units at 1000 per inch give
      // 1440.
      info.width = static_cast<int32_t>(int64_t{h.box.Width()} * 1440 / h.inch);
      info.height = static_cast<int32_t>(int64_t{h.box.Height()} * 1440 / h.inch);
    } else if (auto window = WmfWindow(bytes, h.recordsAt)) {
      // Without a size of its own a picture is taken at screen resolution.
      info.width = std::abs(window->Width()) * 15;
      info.height = std::abs(window->Height()) * 15;
    }
    return info;
  }
  throw EPictureError("ikke et metafilbilde");
}

void PlayMetafile(Canvas& canvas, std::string_view bytes, const Rect& dest) {
  if (IsEmf(bytes)) {
    EmfHeader h = ReadEmfHeader(bytes);
    // The frame (0.01 mm) in device units is what fills the destination.
    double fl = h.frame.left * h.devX / (h.mmX * 100), fr = h.frame.right * h.devX / (h.mmX * 100);
    double ft = h.frame.top * h.devY / (h.mmY * 100), fb = h.frame.bottom * h.devY / (h.mmY * 100);
    if (fr - fl <= 0 || fb - ft <= 0) {
      // An empty frame falls back to the bounds, which include their right and bottom edges, hence
      // the + 1.
      fl = h.bounds.left; fr = h.bounds.right + 1.0; ft = h.bounds.top; fb = h.bounds.bottom + 1.0;
    }
    // With no usable size at all, nothing is drawn and the canvas is left untouched.
    if (fr - fl <= 0 || fb - ft <= 0) return;
    Player p(canvas);
    // The target maps the frame's corners onto the destination's, so ax is destination twips per
    // device unit.
    double ax = (static_cast<double>(dest.right) - dest.left) / (fr - fl);
    double ay = (static_cast<double>(dest.bottom) - dest.top) / (fb - ft);
    p.SetTarget(ax, dest.left - fl * ax, ay, dest.top - ft * ay);
    p.SetFixedUnits(h.devX / h.mmX, h.devY / h.mmY);
    PlayEmf(p, bytes);
    return;
  }
  if (IsWmf(bytes)) {
    WmfHeader h = ReadWmfHeader(bytes);
    Rect window = h.box;
    // A window the records set overrides the placeable box, and a zero extent draws nothing.
    if (auto own = WmfWindow(bytes, h.recordsAt)) window = *own;
    if (window.Width() == 0 || window.Height() == 0) return;
    Player p(canvas);
    double ax = static_cast<double>(dest.Width()) / window.Width(), ay = static_cast<double>(dest.Height()) / window.Height();
    p.SetTarget(ax, dest.left - window.left * ax, ay, dest.top - window.top * ay);
    PlayWmf(p, bytes, h.recordsAt);
    return;
  }
  throw EPictureError("ikke et metafilbilde");
}

void PlayMetafileNative(Canvas& canvas, std::string_view bytes, Point origin) {
  if (IsEmf(bytes)) {
    EmfHeader h = ReadEmfHeader(bytes);
    Player p(canvas);
    // Device units become twips through millimetres per unit times 1440 / 25.4 twips per
    // millimetre, which is 1 on the reference device; device origin 0 lands on origin.
    double kx = h.mmX * 14400.0 / (254.0 * h.devX), ky = h.mmY * 14400.0 / (254.0 * h.devY);
    p.SetTarget(kx, origin.x, ky, origin.y);
    p.SetFixedUnits(h.devX / h.mmX, h.devY / h.mmY);
    PlayEmf(p, bytes);
    return;
  }
  // A WMF is drawn at its own size from ReadMetafileInfo, with its top left at origin.
  MetafileInfo info = ReadMetafileInfo(bytes);
  PlayMetafile(canvas, bytes, Rect{origin.x, origin.y, origin.x + info.width, origin.y + info.height});
}

MetafileGraphic::MetafileGraphic(std::string bytes) : bytes_(std::move(bytes)) {
  // The size is read once here, so bytes that are not a metafile throw from the constructor.
  MetafileInfo info = ReadMetafileInfo(bytes_);
  width_ = info.width;
  height_ = info.height;
}

}  // namespace platform::gfx
