/*
 * Records every draw call as an Op holding the pen, brush and clip current at that moment plus the
 * call's own data, and Dump turns the list into one text line per Op. Text ops also keep the font
 * request, em height, text colour and, when drawing is opaque, the background colour. Pictures
 * keep only their size and a checksum of their pixels, not the pixels.
 */
#include "platform/gfx/RecordingCanvas.h"

#include <cstdio>

#include "library/text/Win1252.h"

namespace platform::gfx {

namespace {

// Formats as uppercase "#RRGGBB"; for example red 255, green 0, blue 16 gives "#FF0010". The
// 8-byte buffer holds the 7 characters and the terminator.
std::string Hex(Color c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return buf;
}

std::string Pt(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string Rc(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

std::string PenText(const Pen& pen) {
  // Indexed by the PenStyle value cast to int, so this order must match the enum's order.
  static const char* names[] = {"solid", "dash", "dot", "dashdot", "dashdotdot", "null"};
  // A null pen prints no width or colour.
  if (pen.style == PenStyle::Null) return " pen=null";
  return std::string(" pen=") + names[static_cast<int>(pen.style)] + "/" + std::to_string(pen.width) + "/" +
         Hex(pen.color);
}

std::string BrushText(const Brush& brush) {
  return brush.style == BrushStyle::Null ? " brush=null" : " brush=" + Hex(brush.color);
}

std::string Utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    // A quote or backslash gets a backslash first, so the text can sit between quotes in a dump
    // line.
    if (c == U'"' || c == U'\\') out.push_back('\\');
    // Encodes to 1–4 UTF-8 bytes by range; for example U+00E9 becomes 0xC3 0xA9.
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) { out.push_back(static_cast<char>(0xC0 | (c >> 6))); out.push_back(static_cast<char>(0x80 | (c & 0x3F))); }
    else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Copies the state rather than referring to it, so later pen, brush or clip changes leave recorded
// ops as they were.
RecordingCanvas::Op RecordingCanvas::Begin(Kind kind) const {
  Op op;
  op.kind = kind;
  op.pen = Current().pen;
  op.brush = Current().brush;
  op.clip = Current().clip;
  return op;
}

void RecordingCanvas::DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) {
  Op op = Begin(Kind::Text);
  op.points = {baseline};
  op.text = text;
  op.advances = advances;
  op.font = Current().font->Request();
  op.emHeight = Current().font->EmHeight();
  op.color = Current().textColor;
  // With transparent drawing, background stays empty and the dump shows "bk=none".
  if (!Current().transparent) op.background = Current().bkColor;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawPolyline(const std::vector<Point>& points, bool closed) {
  Op op = Begin(closed ? Kind::Polygon : Kind::Polyline);
  op.points = points;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawRectangle(const Rect& rect) {
  Op op = Begin(Kind::Rectangle);
  op.rect = rect;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawEllipse(const Rect& rect) {
  Op op = Begin(Kind::Ellipse);
  op.rect = rect;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawArc(const Rect& rect, Point start, Point end) {
  Op op = Begin(Kind::Arc);
  op.rect = rect;
  op.points = {start, end};
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawFill(const Rect& rect, Color color) {
  Op op = Begin(Kind::Fill);
  op.rect = rect;
  op.color = color;
  ops_.push_back(std::move(op));
}

void RecordingCanvas::DrawPicture(const Rect& dest, const Bitmap& bitmap) {
  Op op = Begin(Kind::Picture);
  op.rect = dest;
  op.pictureWidth = bitmap.width;
  op.pictureHeight = bitmap.height;
  uint32_t sum = 0;
  // A rolling hash with wrapping 32-bit arithmetic; pixels {1, 2} give 0*31+1 = 1, then 1*31+2 =
  // 33, dumped as "00000021".
  for (uint32_t p : bitmap.pixels) sum = sum * 31 + p;
  op.pictureSum = sum;
  ops_.push_back(std::move(op));
}

std::string RecordingCanvas::DumpOp(const Op& op) {
  std::string line;
  switch (op.kind) {
    case Kind::Text: {
      line = "text " + Pt(op.points[0]) + " \"" + Utf8(op.text) + "\" [";
      // Advances are joined by commas, with no comma before the first.
      for (size_t i = 0; i < op.advances.size(); ++i) line += (i ? "," : "") + std::to_string(op.advances[i]);
      line += "] font=\"" + kor::Win1252ToUtf8(op.font.face) + "\"/" + std::to_string(op.emHeight);
      // A weight of 600 or more counts as bold.
      if (op.font.weight >= 600) line += "/bold";
      if (op.font.italic) line += "/italic";
      if (op.font.underline) line += "/underline";
      if (op.font.strikeOut) line += "/strike";
      if (op.font.escapement) line += "/angle" + std::to_string(op.font.escapement);
      line += " color=" + Hex(op.color);
      line += op.background ? " bk=" + Hex(*op.background) : std::string(" bk=none");
      break;
    }
    case Kind::Polyline:
    case Kind::Polygon:
      line = op.kind == Kind::Polyline ? "polyline" : "polygon";
      for (Point p : op.points) line += " " + Pt(p);
      line += PenText(op.pen);
      // Only polygons print their brush; polylines and arcs are not filled.
      if (op.kind == Kind::Polygon) line += BrushText(op.brush);
      break;
    case Kind::Rectangle:
    case Kind::Ellipse:
      line = std::string(op.kind == Kind::Rectangle ? "rectangle " : "ellipse ") + Rc(op.rect) + PenText(op.pen) +
             BrushText(op.brush);
      break;
    case Kind::Arc:
      line = "arc " + Rc(op.rect) + " from " + Pt(op.points[0]) + " to " + Pt(op.points[1]) + PenText(op.pen);
      break;
    case Kind::Fill:
      line = "fill " + Rc(op.rect) + " " + Hex(op.color);
      break;
    case Kind::Picture: {
      char sum[12];
      // Eight hex digits fit easily in the 12-byte buffer.
      std::snprintf(sum, sizeof sum, "%08X", op.pictureSum);
      line = "picture " + Rc(op.rect) + " " + std::to_string(op.pictureWidth) + "x" +
             std::to_string(op.pictureHeight) + " sum=" + sum;
      break;
    }
  }
  // A clip is appended to every kind of line when one was set.
  if (op.clip) line += " clip=" + Rc(*op.clip);
  return line;
}

std::string RecordingCanvas::Dump() const {
  std::string out;
  // Each op ends in a newline; no ops give an empty string.
  for (const Op& op : ops_) out += DumpOp(op) + "\n";
  return out;
}

}  // namespace platform::gfx
