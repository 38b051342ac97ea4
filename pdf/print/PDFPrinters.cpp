/*
 * Turns the layout's drawing calls into the pages, fonts and images of a PDF file.
 * TPDFGraphicsState converts twip coordinates, which are relative to a movable origin and count
 * down from the top, into points counted up from the bottom. It writes colour, width, font and
 * spacing operators only when they differ from those recorded in written_. It maps each RTF font
 * index and style to one registered PDF font, named /F<index>. Underlines and strike-throughs are
 * collected while a text object is open and filled as rectangles once it closes. TPDFPrinter owns
 * the file: Open, BeginDoc, drawing with NewPage between pages, EndDoc, then Close or Free.
 */
#include "pdf/print/PDFPrinters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/gfx/Font.h"
#include "library/text/KorText.h"
#include "pdf/print/PdfPicture.h"
#include "library/text/Win1252.h"

namespace pagrin {

using kor::Variant;

namespace {

Variant Name(const char* text) { return MakePDFName(text); }
Variant Int(int64_t value) { return Variant(value); }

std::string Real(double x) { return PDFRealText(x); }

// Red sits in the lowest byte, so 0x0000FF gives red 1, green 0 and blue 0 for the rg operator.
std::string Rgb(uint32_t colour) {
  return Real((colour & 0xFF) / 255.0) + " " + Real(((colour >> 8) & 0xFF) / 255.0) + " " +
         Real(((colour >> 16) & 0xFF) / 255.0) + " rg";
}

// A start longer than the text never matches and an empty start always does; the comparison is
// whatever kor::CompareText1252 calls equal.
bool BeginsWithText(const std::string& text, const std::string& start) {
  return text.size() >= start.size() && kor::CompareText1252(text.substr(0, start.size()), start) == 0;
}

// `symbolCodes`: a character of the private-use area U+F020-U+F0FF is the
// code of the symbol font it stands in (LibreOffice writes Wingdings'
// codes so, as \u61607).
std::string Widen(const char16_t* text, int32_t count, bool symbolCodes) {
  // Each UTF-16 unit becomes exactly one byte, so the result has count bytes and callers keep
  // passing count with it; with symbolCodes, U+F0B7 becomes byte 0xB7.
  std::string out;
  for (int32_t i = 0; i < count; ++i) {
    const char16_t c = text[i];
    out += static_cast<char>(symbolCodes && c >= 0xF020 && c <= 0xF0FF ? c - 0xF000 : kor::UnicodeToWin1252(c));
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// The drawing state

TPDFGraphicsState::TPDFGraphicsState(TPDFPrinter& printer) : printer_(printer) {}

// Twips are rounded to whole points, and flipHeight_ is that rounded height back in twips, so
// flipped y values agree with the MediaBox: 16838 twips gives 842 pt and a flip height of 16840.
void TPDFGraphicsState::SetPageSize(int32_t width, int32_t height) {
  pageWidthPt_ = static_cast<int32_t>(std::lround(width / 20.0));
  pageHeightPt_ = static_cast<int32_t>(std::lround(height / 20.0));
  flipHeight_ = pageHeightPt_ * 20;
}

// Every operator is followed by a space, so consecutive operators never run together.
void TPDFGraphicsState::Emit(const std::string& op) {
  content_.Write(op);
  content_.Write(" ");
}

// The subtraction is done in 64 bits, so an origin far from x cannot overflow before the division
// into points.
std::string TPDFGraphicsState::X(int32_t x) const { return Real((int64_t{x} - origin_.x) / 20.0); }

// The layout's y grows downwards and PDF's grows upwards: with a flip height of 16840, origin 0
// and y 1440, the result is (16840 - 1440) / 20 = 770 pt.
std::string TPDFGraphicsState::Y(int32_t y) const {
  return Real((flipHeight_ - (int64_t{y} - origin_.y)) / 20.0);
}

std::string TPDFGraphicsState::Point(int32_t x, int32_t y) const { return X(x) + " " + Y(y); }

// Closing any open text object first also draws its pending lines; "\r\n" starts each text object
// on a fresh line of the content.
void TPDFGraphicsState::BeginText() {
  EndText();
  Emit("\r\nBT");
  textOpen_ = true;
}

// The lines are drawn only after ET because path operators belong outside a text object; when no
// text object is open, nothing happens.
void TPDFGraphicsState::EndText() {
  if (!textOpen_) return;
  Emit("ET");
  textOpen_ = false;
  DrawTextLines();
}

// Called by TextOut before the pen moves, so textPen_ is still the start of the run; `width` is
// the run's advance in twips.
void TPDFGraphicsState::AddTextLines(int32_t width, const std::string& bytes) {
  const uint32_t lines = cur_.fontStyle & (fsUnderline | fsStrikeOut);
  // Turned text (a cell's text flow) is drawn without them.
  if (lines == 0 || width <= 0 || textAngle_ != 0) return;
  // As thick as word processors draw them, a twentieth of the size; the
  // underline below the baseline, the strike-through at about half the
  // height of a small letter, both raised and lowered with their text.
  const int64_t size = cur_.fontSize;
  // At 12 pt (240 twips) a line is 12 twips thick, and a very small size still gets a thickness of
  // 1.
  const int32_t thickness = static_cast<int32_t>(std::max<int64_t>(size / 20, 1));
  // textRise is in the layout's downward y, which is why TextOut writes it negated as Ts.
  const int64_t baseline = int64_t{textPen_.y} + cur_.textRise;
  // A line across the whole run, its top half a thickness above `middle`.
  auto add = [&](int64_t middle) {
    textLines_.push_back(TTextLine{textPen_.x, width, ClampLength(middle - thickness / 2), thickness, cur_.fontColor});
  };
  if ((lines & fsUnderline) && (cur_.fontStyle & fsWordUnderline)) {
    // Under each word, from its first character to its last.
    const int64_t top = ClampLength(baseline + size / 10 - thickness / 2);
    // The twip advance of bytes [from, to) counted as TextOut counts it: glyph widths plus the
    // word spacing of blanks (both in points, times 20), clamped, plus character spacing per byte.
    auto advance = [&](size_t from, size_t to) {
      const std::string_view run(bytes.data() + from, to - from);
      const double blanks = static_cast<double>(std::count(run.begin(), run.end(), ' '));
      const double points = currentFont_->TextWidth(cur_.fontSize, run) + blanks * cur_.wordSpacing;
      return std::llround(std::clamp(points * 20, -double{kMaxLayoutLength}, double{kMaxLayoutLength})) +
             static_cast<int64_t>(to - from) * cur_.charSpacing;
    };
    // For "ab cd" the words are bytes 0-2 and 3-5; the second starts at advance(0, 3), so the
    // blank and its word spacing count in its position.
    for (size_t start = 0; start < bytes.size();) {
      if (bytes[start] == ' ') {
        ++start;
        continue;
      }
      size_t end = start;
      while (end < bytes.size() && bytes[end] != ' ') ++end;
      const int64_t left = int64_t{textPen_.x} + advance(0, start);
      textLines_.push_back(TTextLine{ClampLength(left), ClampLength(advance(start, end)), static_cast<int32_t>(top),
                                     thickness, cur_.fontColor});
      start = end;
    }
  } else if (lines & fsUnderline) {
    // At 240 twips the underline's middle is 24 twips below the baseline, so its top is 18 twips
    // below it.
    add(baseline + size / 10);
  }
  // At 240 twips the strike-through's middle is 64 twips above the baseline.
  if (lines & fsStrikeOut) add(baseline - size * 27 / 100);
}

// "re" takes the lower-left corner, hence flipping top plus thickness; line.left is already
// relative to the origin, since textPen_ is stored that way.
void TPDFGraphicsState::DrawTextLines() {
  for (const TTextLine& line : textLines_) {
    // This may change the written fill colour; the next TextOut sets the font colour again through
    // SetFill.
    SetFill(line.colour);
    Emit(Real(line.left / 20.0) + " " + Real((flipHeight_ - (int64_t{line.top} + line.thickness)) / 20.0) + " " +
         Real(line.width / 20.0) + " " + Real(line.thickness / 20.0) + " re f");
  }
  textLines_.clear();
}

// Comparing with written_ keeps a run of same-coloured drawing down to a single rg.
void TPDFGraphicsState::SetFill(uint32_t colour) {
  if (colour == written_.fillColor) return;
  Emit(Rgb(colour));
  written_.fillColor = colour;
}

// The old origin is handed back through `previous` so that the caller can restore it.
void TPDFGraphicsState::SetOrigin(TPoint origin, TPoint& previous) {
  previous = origin_;
  origin_ = origin;
}

// current_ is kept relative to the origin and in twips, which is why LineTo and PolyBezierTo flip
// it directly rather than through Y().
void TPDFGraphicsState::MoveTo(int32_t x, int32_t y) {
  current_ = TPoint{static_cast<int32_t>(int64_t{x} - origin_.x), static_cast<int32_t>(int64_t{y} - origin_.y)};
}

// Strokes one segment from the current point and leaves the current point at its end.
void TPDFGraphicsState::LineTo(int32_t x, int32_t y) {
  EndText();
  const TPoint from = current_;
  MoveTo(x, y);
  Emit(Real(from.x / 20.0) + " " + Real((flipHeight_ - from.y) / 20.0) + " m");
  Emit(Point(x, y) + " l");
  Emit("S");
}

// highIndex is the last valid index, one less than the count; a single point gives only "m" and
// "S".
void TPDFGraphicsState::Polyline(const TPoint* points, int32_t highIndex) {
  if (highIndex < 0) return;
  EndText();
  Emit(Point(points[0].x, points[0].y) + " m");
  for (int32_t i = 1; i <= highIndex; ++i) Emit(Point(points[i].x, points[i].y) + " l");
  Emit("S");
}

// After the start point the points are taken in triples: highIndex 6 gives two curves, from points
// 1-3 and 4-6, and points short of a full triple are left out.
void TPDFGraphicsState::PolyBezier(const TPoint* points, int32_t highIndex) {
  if (highIndex < 0) return;
  EndText();
  Emit(Point(points[0].x, points[0].y) + " m");
  for (int32_t i = 1; i + 2 <= highIndex; i += 3)
    Emit(Point(points[i].x, points[i].y) + " " + Point(points[i + 1].x, points[i + 1].y) + " " +
         Point(points[i + 2].x, points[i + 2].y) + " c");
  Emit("S");
}

// The curves start at the current point, so the triples begin at points[0]; the current point then
// moves to points[highIndex] even when that point ended no full triple.
void TPDFGraphicsState::PolyBezierTo(const TPoint* points, int32_t highIndex) {
  if (highIndex < 0) return;
  EndText();
  Emit(Real(current_.x / 20.0) + " " + Real((flipHeight_ - current_.y) / 20.0) + " m");
  for (int32_t i = 0; i + 2 <= highIndex; i += 3)
    Emit(Point(points[i].x, points[i].y) + " " + Point(points[i + 1].x, points[i + 1].y) + " " +
         Point(points[i + 2].x, points[i + 2].y) + " c");
  Emit("S");
  MoveTo(points[highIndex].x, points[highIndex].y);
}

// Rectangles with no width or no height are skipped. Fill colour and line width are written only
// when changed. The corner given is the flipped bottom, and the height is bottom minus top, which
// is positive because the layout's y grows downwards.
void TPDFGraphicsState::RectangleOp(const TRect& rect, const char* op) {
  if (rect.left == rect.right || rect.top == rect.bottom) return;
  EndText();
  SetFill(cur_.brushColor);
  if (cur_.penWidth != written_.lineWidth) {
    Emit(Real(cur_.penWidth / 20.0) + " w");
    written_.lineWidth = cur_.penWidth;
  }
  Emit(Point(rect.left, rect.bottom) + " " + Real((int64_t{rect.right} - rect.left) / 20.0) + " " +
       Real((int64_t{rect.bottom} - rect.top) / 20.0) + " re " + op + "\r\n");
}

// cur_ is kept with written_ because Q returns the content to exactly the state that was written
// at q.
void TPDFGraphicsState::SaveState() {
  // The lines of the open text are drawn before their colour is kept.
  EndText();
  saved_.emplace_back(cur_, written_);
  Emit("q");
}

// A restore with no saved state writes no Q, so q and Q stay balanced.
void TPDFGraphicsState::RestoreState() {
  if (saved_.empty()) return;
  EndText();
  // "Q" brings back the colour, line width and text state the content had
  // at "q", so what was written since is forgotten with it.
  cur_ = saved_.back().first;
  written_ = saved_.back().second;
  saved_.pop_back();
  Emit("Q");
}

// Spacing is kept in points per blank: 200 extra twips over 4 breaks give 2.5 pt each, and no
// breaks give 0.
void TPDFGraphicsState::SetTextJustify(int32_t extraWidth, int32_t breakCount) {
  cur_.wordSpacing = breakCount == 0 ? 0 : static_cast<double>(extraWidth) / breakCount / 20.0;
}

// The font is selected without writing Tf. cx holds the glyph widths plus character spacing per
// byte in twips, without word spacing; cy is 0.
void TPDFGraphicsState::TextExtent(const char* text, int32_t count, TSize& size) {
  SelectFont(false);
  const double points = currentFont_->TextWidth(cur_.fontSize, std::string_view(text, static_cast<size_t>(count)));
  // A long run in a large font is wider than any page, never wider than
  // the layout can add up.
  const double twips = std::clamp(points * 20, -double{kMaxLayoutLength}, double{kMaxLayoutLength});
  size.cx = ClampLength(static_cast<int64_t>(std::nearbyint(twips)) + int64_t{count} * cur_.charSpacing);
  size.cy = 0;
}

// Gives the font to force for a single private-use character, or -1; a font already using symbol
// codes returns -1, since Widen then turns its codes into bytes.
int32_t TPDFGraphicsState::SignFontOf(const char16_t* text, int32_t count) {
  SelectFont(false);
  if (currentFont_->symbolCodes || count != 1 || text[0] < 0xF020 || text[0] > 0xF0FF) return -1;
  // LibreOffice writes a list's labels so in the text's font, the symbol
  // font only in its list table: Word's one bullet of the Symbol font is
  // its "\u61623", the others are Wingdings'.
  return text[0] == 0xF0B7 ? ChooseTrueTypeFont("Symbol") : ChooseWingdingsFont();
}

// SignFontOf runs first because it selects the current font, which Widen then consults;
// forcedFont_ makes the SelectFont inside TextExtent use the sign font and is cleared straight
// after.
void TPDFGraphicsState::TextExtentWide(const char16_t* text, int32_t count, TSize& size) {
  const int32_t sign = SignFontOf(text, count);
  const std::string narrow = Widen(text, count, sign >= 0 || currentFont_->symbolCodes);
  forcedFont_ = sign;
  TextExtent(narrow.data(), count, size);
  forcedFont_ = -1;
}

// Metrics in thousandths of the em scaled to twips: ascent 718 at 240 twips gives 172, and descent
// -207 gives 49, a fifth of which (9) fills the third value.
void TPDFGraphicsState::GetTextMetrics(TTextMetricValues& metrics) {
  SelectFont(false);
  const TFontDesc& desc = currentFont_->FontDesc();
  metrics = TTextMetricValues();
  metrics.values[0] = static_cast<int32_t>(int64_t{desc.ascent} * cur_.fontSize / 1000);
  metrics.values[1] = static_cast<int32_t>(-int64_t{desc.descent} * cur_.fontSize / 1000);
  metrics.values[2] = metrics.values[1] / 5;
}

// The order is fill colour, Tf, rise, spacing, then Tj. A count of zero still opens a text object.
// MarkUsed records the drawn codes so that the font's Complete and its widths cover them.
void TPDFGraphicsState::TextOut(const char* text, int32_t count) {
  if (!textOpen_) BeginText();
  if (count <= 0) return;
  SetFill(cur_.fontColor);
  SelectFont(true);
  const std::string bytes(text, static_cast<size_t>(count));
  currentFont_->MarkUsed(bytes);
  if (cur_.textRise != written_.textRise) {
    // Ts and Tc are in points, hence the division by 20; word spacing is already in points.
    Emit(Real(-cur_.textRise / 20.0) + " Ts");
    written_.textRise = cur_.textRise;
  }
  if (cur_.charSpacing != written_.charSpacing) {
    Emit(Real(cur_.charSpacing / 20.0) + " Tc");
    written_.charSpacing = cur_.charSpacing;
  }
  if (cur_.wordSpacing != written_.wordSpacing) {
    Emit(Real(cur_.wordSpacing) + " Tw");
    written_.wordSpacing = cur_.wordSpacing;
  }
  Emit(PDFStringLiteral(bytes) + "Tj");
  // The pen moves on as the text did: its glyphs, its character spacing
  // and the word spacing of its blanks.
  const double blanks = static_cast<double>(std::count(bytes.begin(), bytes.end(), ' '));
  const double points = currentFont_->TextWidth(cur_.fontSize, bytes) + blanks * cur_.wordSpacing;
  const int64_t width = std::llround(std::clamp(points * 20, -double{kMaxLayoutLength}, double{kMaxLayoutLength})) +
                        int64_t{count} * cur_.charSpacing;
  // Lines are recorded before the pen moves, from the same clamped width.
  AddTextLines(ClampLength(width), bytes);
  textPen_.x = ClampLength(int64_t{textPen_.x} + width);
}

// A fresh text object starts from the identity text matrix, so Td here places the text at an
// absolute point. A turned run gets a rotation in Tm: the angle is in tenths of a degree, so 900
// gives cos 0 and sin 1.
void TPDFGraphicsState::TextOutAt(int32_t x, int32_t y, const char* text, int32_t count) {
  BeginText();
  // The pen is kept in twips relative to the origin, like current_.
  textPen_ = TPoint{ClampLength(int64_t{x} - origin_.x), ClampLength(int64_t{y} - origin_.y)};
  if (textAngle_ == 0) {
    Emit(Point(x, y) + " Td");
  } else {
    const double angle = textAngle_ / 1800.0 * 3.1416;
    const double c = std::cos(angle), s = std::sin(angle);
    Emit(Real(c) + " " + Real(s) + " " + Real(-s) + " " + Real(c) + " " + Point(x, y) + " Tm");
  }
  TextOut(text, count);
}

// Done in the same order as TextExtentWide: the sign font is chosen before widening and forced
// only for this call.
void TPDFGraphicsState::TextOutWide(const char16_t* text, int32_t count) {
  const int32_t sign = SignFontOf(text, count);
  const std::string narrow = Widen(text, count, sign >= 0 || currentFont_->symbolCodes);
  forcedFont_ = sign;
  TextOut(narrow.data(), count);
  forcedFont_ = -1;
}

void TPDFGraphicsState::TextOutStr(int32_t x, int32_t y, const std::string& text) {
  TextOutAt(x, y, text.data(), static_cast<int32_t>(text.size()));
}

// ---------------------------------------------------------------------------
// Fonts

int32_t TPDFGraphicsState::RegisterFont(const Variant& font) {
  // The index names the font: Tf writes /F<index>, and EndDoc lists it under the same key. The
  // name map is keyed by the upper-cased base name, so lookups ignore case; a later font with the
  // same base name takes over the map entry.
  const int32_t index = static_cast<int32_t>(fonts_.size());
  auto* object = PDFObjectOf<TPdfFont>(font);
  object->SetName(Variant("F" + std::to_string(index)));
  fonts_.push_back(font);
  fontObjects_.push_back(object);
  fontNames_[kor::UpperCase1252(object->BaseFontName())] = index;
  return index;
}

// A standard font is created and numbered only the first time its name is asked for.
int32_t TPDFGraphicsState::FindOrCreateBuiltin(const std::string& baseFont) {
  const auto found = fontNames_.find(kor::UpperCase1252(baseFont));
  if (found != fontNames_.end()) return found->second;
  return RegisterFont(CreateBase14Font(printer_.File(), baseFont));
}

// Exact names come first, then Windows names by prefix when allowed, then the family when allowed.
// With windowsNames, "Arial Black" in bold gives Helvetica-Bold. Otherwise the fallback is plain
// Helvetica whatever the style, or -1.
int32_t TPDFGraphicsState::ChooseBuiltinFont(const std::string& name, uint8_t family, TBuiltinMatch match) {
  enum { kNone, kTimes, kHelvetica, kCourier } which = kNone;
  if (!name.empty()) {
    if (name == "Times Roman") which = kTimes;
    else if (name == "Helvetica") which = kHelvetica;
    else if (name == "Courier") which = kCourier;
    else if (match.windowsNames && BeginsWithText(name, "Times New Roman")) which = kTimes;
    else if (match.windowsNames && BeginsWithText(name, "Arial")) which = kHelvetica;
    else if (match.windowsNames && BeginsWithText(name, "Courier New")) which = kCourier;
    else if (match.byFamily && family == ffRoman) which = kTimes;
    else if (match.byFamily && family == ffSwiss) which = kHelvetica;
    else if (match.byFamily && family == ffModern) which = kCourier;
  }
  if (which == kNone) return match.fallback ? FindOrCreateBuiltin("Helvetica") : -1;
  const unsigned style = cur_.fontStyle & 3u;  // bit 0 bold, bit 1 italic
  static const char* const kNames[3][4] = {
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"},
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
  };
  return FindOrCreateBuiltin(kNames[which - 1][style]);
}

// Found by "WINGDINGS" because RegisterFont upper-cases the base name, which is set here before
// registering for that reason.
int32_t TPDFGraphicsState::ChooseWingdingsFont() {
  const auto found = fontNames_.find("WINGDINGS");
  if (found != fontNames_.end()) return found->second;
  Variant font = CreateWingdingsFont(printer_.File());
  PDFObjectOf<TPdfFont>(font)->SetBaseFont(Variant("Wingdings"));
  return RegisterFont(font);
}

// The base name drops a trailing part in parentheses, adds the style and loses its spaces: "Times
// New Roman (Greek)" in bold italic becomes "TimesNewRoman,BoldItalic"; "(Arabic)" in bold becomes
// ",Bold" and is refused.
int32_t TPDFGraphicsState::ChooseTrueTypeFont(const std::string& name) {
  if (name.empty()) return -1;
  std::string suffix;
  if (cur_.fontStyle & fsBold) suffix += "Bold";
  if (cur_.fontStyle & fsItalic) suffix += "Italic";
  std::string base = name;
  if (base.back() == ')' && base.find('(') != std::string::npos) base.erase(base.find('('));
  if (!suffix.empty()) base += "," + suffix;
  base.erase(std::remove(base.begin(), base.end(), ' '), base.end());
  // A face name that is nothing but a script name leaves no font name to write.
  if (base.empty() || base[0] == ',') return -1;
  const auto found = fontNames_.find(kor::UpperCase1252(base));
  if (found != fontNames_.end()) return found->second;
  // The font is measured under the face name as given, while the cleaned base name is both the map
  // key and the name written.
  Variant font = CreateTrueTypeFont(name, cur_.fontStyle);
  auto* object = PDFObjectOf<TPdfTrueTypeFont>(font);
  object->SetBaseFont(Variant(base));
  object->FontDesc().fontName = MakePDFName(base);
  return RegisterFont(font);
}

// Creates the font and its descriptor as numbered objects and measures the system font asked for
// 1000 high, so that widths and metrics come out in thousandths of the em.
Variant TPDFGraphicsState::CreateTrueTypeFont(const std::string& face, uint32_t style) {
  TPDFFile& file = printer_.File();
  Variant v = file.NewObject(TPdfTrueTypeFont::StaticClass(), {}, true);
  Variant descriptor = file.NewObject(TFontDesc::StaticClass(), {}, true);
  auto* font = PDFObjectOf<TPdfTrueTypeFont>(v);
  font->SetDescriptor(descriptor);
  // A face the system lacks is measured in the face fontconfig gives for it.
  platform::gfx::FontRequest request;
  request.face = face;
  request.height = -1000;
  request.weight = (style & fsBold) ? 700 : 400;
  request.italic = (style & fsItalic) != 0;
  const platform::gfx::FontPtr system = platform::gfx::FontEngine::Instance().CreateFont(request);
  // Word writes its bullets as codes of the Symbol font (\'b7). The font is
  // written as the symbolic font it is, with its own encoding, so that every
  // viewer draws its characters from its Symbol font (the standard one all
  // have); under WinAnsiEncoding the usual Linux viewers drew nothing.
  const bool symbol = kor::CompareText1252(kor::TrimSpaces(face), "Symbol") == 0;
  const TTrueTypeMetrics m = MeasureTrueTypeFont(*system, symbol);
  TFontDesc& desc = font->FontDesc();
  SetDescriptorMetrics(desc, m);
  // By the PDF descriptor flags: 4 marks a symbolic font, 32 a nonsymbolic one, and 1 fixed pitch.
  desc.flags = (symbol ? 4 : 32) | (m.fixedPitch ? 1 : 0);
  font->firstChar = m.firstChar;
  font->widths = m.widths;
  if (symbol) {
    font->symbolCodes = true;
    // With the encoding left empty, the font's own encoding applies; symbol fonts are never
    // embedded.
    font->encoding = Variant();
    return v;
  }

  // A face is embedded only when its name begins with a non-blank entry of embedNames, the font
  // allows embedding and it has TrueType outlines; even then the whole file is written as
  // FontFile2.
  bool listed = false;
  for (const std::string& embedName : printer_.embedNames) {
    const std::string trimmed = kor::TrimSpaces(embedName);
    if (!trimmed.empty() && BeginsWithText(face, trimmed)) listed = true;
  }
  if (listed && m.mayEmbed && m.hasOutlines) {
    std::string bytes = system->Face().FileBytes();
    // Only a single TrueType font file is embedded, never a collection.
    const bool single = bytes.size() >= 4 && (bytes.compare(0, 4, std::string("\0\1\0\0", 4)) == 0 ||
                                              bytes.compare(0, 4, "true") == 0);
    if (single) {
      // The length is taken before the bytes are moved into the stream, and is written as Length1.
      const int64_t length = static_cast<int64_t>(bytes.size());
      kor::MemoryStream data(std::move(bytes));
      desc.SetProperty("FontFile2", file.NewStream(data, {Variant("Length1"), Int(length)}));
    }
  }
  return v;
}

// A forced font always wins. Otherwise the choice is cached by the font table entry and its bold
// and italic bits: the last choice is checked first, then all of them. A new choice goes through a
// substitution, Wingdings, the standard fonts as the strategy allows, TrueType, and finally any
// standard font with Helvetica as the last resort.
void TPDFGraphicsState::SelectFont(bool write) {
  if (forcedFont_ >= 0) {
    UseFont(forcedFont_, write);
    return;
  }
  // Asked three times for every word the layout measures and draws.
  const TRtfFontInfo* entry = Fonts().FontAt(cur_.fontIndex);
  const uint32_t style = cur_.fontStyle & (fsBold | fsItalic);
  if (lastChoice_ < choices_.size() && choices_[lastChoice_].info.get() == entry &&
      choices_[lastChoice_].style == style) {
    UseFont(choices_[lastChoice_].index, write);
    return;
  }
  for (size_t i = 0; i < choices_.size(); ++i)
    if (choices_[i].info.get() == entry && choices_[i].style == style) {
      lastChoice_ = i;
      UseFont(choices_[i].index, write);
      return;
    }
  IRtfFontInfo info = GetFontInfo(cur_.fontIndex);
  std::string name = info ? info->Name() : std::string();
  const uint8_t family = info ? info->Family() : static_cast<uint8_t>(ffNil);
  // Only the first "name=replacement" line whose left side matches applies, and the replacement is
  // not itself substituted again.
  for (const std::string& line : printer_.fontSubstitutions) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos && kor::CompareText1252(line.substr(0, eq), name) == 0) {
      name = line.substr(eq + 1);
      break;
    }
  }
  const uint8_t strategy = printer_.fontStrategy;
  int32_t index = -1;
  // Word's bullets and a letterhead's signs in Wingdings are printed as the
  // signs they are, whatever family the writer gave the font (LibreOffice
  // writes it as a roman one) and whichever fonts the printer may use.
  if (kor::CompareText1252(kor::TrimSpaces(name), "Wingdings") == 0) index = ChooseWingdingsFont();
  if (index < 0 && !(strategy & NoBuiltins)) {
    const TBuiltinMatch match{.windowsNames = (strategy & ExtBuiltins) != 0,
                              .byFamily = (strategy & BuiltinsByFamily) != 0};
    index = ChooseBuiltinFont(name, family, match);
  }
  if (index < 0 && !(strategy & NoTrueType)) index = ChooseTrueTypeFont(name);
  if (index < 0) index = ChooseBuiltinFont(name, family, {.windowsNames = true, .byFamily = true, .fallback = true});
  // The choice is cached with its index, so the same entry and style never go through the search
  // again.
  lastChoice_ = choices_.size();
  choices_.push_back({info, style, index});
  UseFont(index, write);
}

// Tf is written only when drawing, and only when the base font name or the size differs from what
// was last written; the size is written in points.
void TPDFGraphicsState::UseFont(int32_t index, bool write) {
  currentFont_ = fontObjects_[static_cast<size_t>(index)];
  if (write && (currentFont_->BaseFontName() != written_.fontName || cur_.fontSize != written_.fontSize)) {
    Emit("/F" + std::to_string(index) + " " + Real(cur_.fontSize / 20.0) + " Tf");
    written_.fontName = currentFont_->BaseFontName();
    written_.fontSize = cur_.fontSize;
  }
}

// ---------------------------------------------------------------------------
// Pictures

void TPDFGraphicsState::DrawPicture(int32_t x, int32_t y, TXGraphic* picture) {
  // Drawn at its natural size, each pixel counting as 15 twips; a picture of any other kind is not
  // drawn.
  auto* p = dynamic_cast<TPdfPicture*>(picture);
  if (!p) return;
  StretchDraw(TRect{x, y, static_cast<int32_t>(x + int64_t{p->PixelWidth()} * 15),
                    static_cast<int32_t>(y + int64_t{p->PixelHeight()} * 15)},
              picture);
}

void TPDFGraphicsState::StretchDraw(const TRect& rect, TXGraphic* picture) {
  auto* p = dynamic_cast<TPdfPicture*>(picture);
  if (!p || p->IsEmpty()) return;
  // A picture is written into the file once, however often it is drawn (a
  // header's logo on every page): each drawing refers to that image.
  auto [named, added] = printer_.imageNames_.try_emplace(p);
  if (added) {
    auto [same, first] = printer_.imagesByContent_.try_emplace(p->ContentKey());
    if (first) same->second = MakeImage(*p);
    named->second = same->second;
  }
  const std::string& name = named->second;
  if (name.empty()) return;
  EndText();
  Emit("q");
  // cm maps the unit square onto the rectangle, scaled to its width and height in points, from its
  // lower-left corner.
  Emit(Real((int64_t{rect.right} - rect.left) / 20.0) + " 0 0 " + Real((int64_t{rect.bottom} - rect.top) / 20.0) +
       " " + Point(rect.left, rect.bottom) + " cm");
  Emit("/" + name + " Do");
  Emit("Q");
}

namespace {

// Each channel is blended over white with rounding: alpha 128 on a 0 channel gives (255 * 127 +
// 127) / 255 = 127; alpha 255 keeps the colour and alpha 0 gives white. The result's top byte is
// 0.
uint32_t OverWhite(uint32_t argb) {
  const uint32_t a = argb >> 24;
  uint32_t rgb = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (argb >> shift) & 0xFF;
    rgb |= ((c * a + 255 * (255 - a) + 127) / 255) << shift;
  }
  return rgb;  // 0x00RRGGBB
}

// A palette is tried first, its indices given in the order colours first appear. A 257th colour
// stops the scan and the pixels are written again as three bytes of RGB each. An empty bitmap
// gives an image of zero size.
TEncodedImage EncodeImage(const platform::gfx::Bitmap& bitmap) {
  TEncodedImage image;
  if (bitmap.Empty()) return image;
  image.width = bitmap.width;
  image.height = bitmap.height;
  // Up to 256 colours: an indexed image with the exact palette.
  std::unordered_map<uint32_t, uint8_t> palette;
  std::string paletteBytes;
  const size_t total = bitmap.pixels.size();
  std::string indices(total, '\0');
  // Drawn pictures are long runs of one colour: a run's colour is looked up
  // once and its indices filled at once.
  const uint32_t* pixels = bitmap.pixels.data();
  for (size_t at = 0; at < total;) {
    const uint32_t argb = pixels[at];
    size_t end = at + 1;
    while (end < total && pixels[end] == argb) ++end;
    const uint32_t rgb = OverWhite(argb);
    // palette.size() is read before the insertion, so the new index is 0 to 255; the 257th colour
    // is turned away before its index is used.
    auto [entry, added] = palette.try_emplace(rgb, static_cast<uint8_t>(palette.size()));
    if (added) {
      if (palette.size() > 256) break;
      paletteBytes += static_cast<char>(rgb >> 16);
      paletteBytes += static_cast<char>(rgb >> 8);
      paletteBytes += static_cast<char>(rgb);
    }
    std::memset(indices.data() + at, entry->second, end - at);
    at = end;
  }
  if (palette.size() <= 256) {
    image.indexed = true;
    image.paletteCount = static_cast<int64_t>(palette.size());
    image.palette = ASCII85Encode(paletteBytes);
    image.rows = FlateASCII85Encode(indices);
    return image;
  }
  std::string rgbBytes(bitmap.pixels.size() * 3, '\0');
  char* out = rgbBytes.data();
  for (uint32_t argb : bitmap.pixels) {
    // Fully opaque pixels skip the blend; the shifts below drop their alpha byte anyway.
    const uint32_t rgb = argb >> 24 == 0xFF ? argb : OverWhite(argb);
    *out++ = static_cast<char>(rgb >> 16);
    *out++ = static_cast<char>(rgb >> 8);
    *out++ = static_cast<char>(rgb);
  }
  image.rows = FlateASCII85Encode(rgbBytes);
  return image;
}

}  // namespace

// Each image is named X<count> from the count of the image dictionary, to which entries are added
// only here. A JPEG goes in as is under DCTDecode, a PNG's compressed rows under FlateDecode, and
// anything else is rasterised and encoded.
std::string TPDFGraphicsState::MakeImage(TPdfPicture& picture) {
  TPDFFile& file = printer_.File();
  auto* dict = PDFObjectOf<TPDFDictionary>(printer_.imageDict_);
  const std::string name = "X" + std::to_string(dict->Count());
  const Variant xobject = Name("XObject"), image = Name("Image");
  Variant object;
  if (picture.Kind() == TPdfPicture::TKind::Jpeg) {
    const auto& info = picture.Jpeg();
    const char* space = info.components == 1 ? "DeviceGray" : info.components == 4 ? "DeviceCMYK" : "DeviceRGB";
    std::vector<Variant> pairs = {Variant("Type"),   xobject,          Variant("Subtype"), image,
                                  Variant("Filter"), Name("DCTDecode"), Variant("Width"),   Int(info.width),
                                  Variant("Height"), Int(info.height),  Variant("BitsPerComponent"), Int(8),
                                  Variant("ColorSpace"), Name(space)};
    // A Decode array of 1 0 pairs reverses the values of each component.
    if (info.adobeInverted) {
      pairs.push_back(Variant("Decode"));
      pairs.push_back(Variant(std::vector<Variant>{Int(1), Int(0), Int(1), Int(0), Int(1), Int(0), Int(1), Int(0)}));
    }
    kor::MemoryStream data(picture.Bytes());
    object = file.NewStream(data, pairs);
  } else if (const std::optional<TPngRows>& png = picture.PngRows()) {
    // The PNG's own compressed rows, read through its predictors (the
    // writer gives every stream a list of filters: the parameters are a
    // list too).
    const Variant parameters = file.NewDictionary({Variant("Predictor"), Int(15), Variant("Colors"), Int(png->colors),
                                                   Variant("BitsPerComponent"), Int(png->bits), Variant("Columns"),
                                                   Int(picture.PixelWidth())},
                                                  false);
    std::vector<Variant> pairs = {Variant("Type"),  xobject,     Variant("Subtype"), image,
                                  Variant("Name"),  Name(name.c_str()), Variant("Filter"), Name("FlateDecode"),
                                  Variant("DecodeParms"), Variant(std::vector<Variant>{parameters}),
                                  Variant("Width"), Int(picture.PixelWidth()),
                                  Variant("Height"), Int(picture.PixelHeight()), Variant("BitsPerComponent"),
                                  Int(png->bits), Variant("ColorSpace")};
    if (!png->palette.empty()) {
      kor::MemoryStream table(png->palette);
      const Variant tableObject = file.NewStream(table, {});
      // The palette holds three bytes per colour and the entry is the highest index: 48 bytes give
      // 16 colours and 15.
      const int64_t highest = static_cast<int64_t>(png->palette.size() / 3) - 1;
      pairs.push_back(
          Variant(std::vector<Variant>{Name("Indexed"), Name("DeviceRGB"), Int(highest), tableObject}));
    } else {
      pairs.push_back(Name(png->colors == 1 ? "DeviceGray" : "DeviceRGB"));
    }
    kor::MemoryStream data(png->data);
    object = file.NewStream(data, pairs);
  } else {
    const TEncodedImage encoded = EncodeImage(picture.Rasterise());
    // An empty image returns an empty name, which StretchDraw caches and then skips.
    if (encoded.width <= 0 || encoded.height <= 0) return {};
    const Variant flate(std::vector<Variant>{Name("ASCII85Decode"), Name("FlateDecode")});
    std::vector<Variant> pairs = {Variant("Type"),  xobject,            Variant("Subtype"), image,
                                  Variant("Name"),  Name(name.c_str()), Variant("Filter"),  flate,
                                  Variant("Width"), Int(encoded.width), Variant("Height"),  Int(encoded.height),
                                  Variant("BitsPerComponent"), Int(8),  Variant("ColorSpace")};
    if (encoded.indexed) {
      kor::MemoryStream table(encoded.palette);
      const Variant tableObject =
          file.NewStream(table, {Variant("Filter"), Variant(std::vector<Variant>{Name("ASCII85Decode")})});
      pairs.push_back(Variant(
          std::vector<Variant>{Name("Indexed"), Name("DeviceRGB"), Int(encoded.paletteCount - 1), tableObject}));
    } else {
      pairs.push_back(Name("DeviceRGB"));
    }
    kor::MemoryStream data(encoded.rows);
    object = file.NewStream(data, pairs);
  }
  dict->SetProperty(name, object);
  // This makes EndDoc add the image dictionary to the shared resources.
  printer_.anyImage_ = true;
  return name;
}

// ---------------------------------------------------------------------------
// The printer

TPDFPrinter::TPDFPrinter() : state_(std::make_unique<TPDFGraphicsState>(*this)) {
  // The image dictionary collects every image and is put into the shared resources at EndDoc.
  imageDict_ = NewPDFObject(TPDFDictionary::StaticClass());
}

// The file is dropped before the stream it writes to.
TPDFPrinter::~TPDFPrinter() {
  file_.reset();
  stream_.reset();  // an uncommitted file is removed
}

// Throws before Open and after Close, when there is no file to write to.
TPDFFile& TPDFPrinter::File() {
  if (!file_) throw EPDFError("The PDF file is not open");
  return *file_;
}

// The file is built over the stream before the stream is moved into the member; moving the
// unique_ptr does not move the stream itself.
void TPDFPrinter::Open(const std::string& fileName) {
  auto stream = std::make_unique<TReplacingFileStream>(fileName);
  file_ = std::make_unique<TPDFFile>(*stream);
  stream_ = std::move(stream);
}

// The ProcSet array is numbered here and written in EndDoc with the resources.
void TPDFPrinter::BeginDoc() {
  procSet_ = File().NewArray({Name("PDF"), Name("Text"), Name("ImageC"), Name("ImageI")}, true);
}

// Writes the page's content and its page dictionary. The page has no resources of its own: it
// inherits those EndDoc sets on the Pages root, which is also its Parent and is written last. The
// content is cleared for the next page.
void TPDFPrinter::EndPage() {
  TPDFFile& file = File();
  state_->EndText();
  kor::MemoryStream& content = state_->ContentStream();
  Variant stream;
  try {
    stream = file.NewStream(content, {});
  } catch (const std::exception&) {
    // The page is kept uncompressed rather than lost.
    stream = file.NewStream(content, {Variant("Filter"), Variant(std::vector<Variant>{})});
  }
  content.Clear();
  Variant page = file.NewDictionary(
      {Variant("Type"), Name("Page"), Variant("Contents"), Variant::Null(), Variant("Parent"),
       MakePDFReference(&file, PDFObjectNumber(file.PagesRoot())), Variant("MediaBox"),
       Variant(std::vector<Variant>{Int(0), Int(0), Int(state_->PageWidthPoints()), Int(state_->PageHeightPoints())})},
      true);
  PDFObjectOf<TPDFDictionary>(page)->SetProperty("Contents", stream);
  file.WriteObject(page);
  kids_.push_back(MakePDFReference(&file, PDFObjectNumber(page)));
}

void TPDFPrinter::NewPage() {
  // Forgetting what was written comes first, because the next page's content starts from the
  // default state and must write its colour, font and spacing again.
  state_->ForgetWritten();
  EndPage();
}

void TPDFPrinter::EndDoc() {
  TPDFFile& file = File();
  // The last page is ended here, so NewPage is needed only between pages.
  EndPage();
  Variant fonts = file.NewDictionary({}, false);
  auto* fontDict = PDFObjectOf<TPDFDictionary>(fonts);
  for (int32_t i = 0; i < state_->FontCount(); ++i) {
    const Variant& font = state_->FontAt(i);
    // Each font is completed with the codes drawn on every page before it and its descriptor are
    // written.
    PDFObjectOf<TPdfFont>(font)->Complete(file);
    fontDict->SetProperty("F" + std::to_string(i), font);
    file.WriteObject(font);
    const Variant descriptor = PDFObjectOf<TPdfFont>(font)->GetFontDescriptor();
    if (!descriptor.IsEmpty()) file.WriteObject(descriptor);
  }
  std::vector<Variant> pairs = {Variant("ProcSet"), procSet_, Variant("Font"), fonts};
  if (anyImage_) {
    pairs.push_back(Variant("XObject"));
    pairs.push_back(imageDict_);
  }
  Variant resources = file.NewDictionary(pairs, true);
  file.WriteObject(resources);
  file.WriteObject(procSet_);
  auto* root = PDFObjectOf<TPDFDictionary>(file.PagesRoot());
  root->SetTypeName("Pages");
  root->SetProperty("Count", Int(static_cast<int64_t>(kids_.size())));
  root->SetProperty("Resources", resources);
  root->SetProperty("Kids", Variant(kids_));
  file.WriteObject(file.PagesRoot());
  // Marks the document as ended, which Close requires and Free needs before it commits.
  ended_ = true;
}

void TPDFPrinter::Free() {
  // Only an ended document is committed; otherwise dropping the stream removes the file.
  if (file_ && ended_) Close()->Commit();
  file_.reset();
  stream_.reset();
}

// Finishes the file and hands the stream to the caller, who commits it; calling this twice throws.
std::unique_ptr<TReplacingFileStream> TPDFPrinter::Close() {
  if (!file_ || !ended_) throw EPDFError("The PDF document has not ended");
  file_->Finish();
  file_.reset();
  return std::move(stream_);
}

}  // namespace pagrin
