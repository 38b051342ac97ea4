/*
 * Draws in twips onto a cairo surface: a white-filled ARGB image, or a PDF or PostScript document
 * written through a kor::Stream. Each drawing is scaled by unitsPerTwip_ times the current state's
 * scale and clipped by its clip. Plain transparent text is not drawn at once: its glyphs gather in
 * run_ while colour, face, size, scale and clip stay the same. On the paged kinds, solid fills
 * likewise gather in fills_. Flush draws the held fills, then the held glyphs. To keep painting
 * order, a fill whose rectangle meets held text ink forces a Flush first. Ink boxes are indexed by
 * horizontal bands, and fills by their rows and columns, in the open-addressing KeyIndex. Drawing
 * that goes straight to cairo starts with Begin, which flushes.
 */
#include "platform/gfx/CairoCanvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace platform::gfx {

namespace {

// Exceptions must not cross cairo's C code, so a failed write becomes a status that Finish
// reports.
cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<kor::Stream*>(closure)->Write(data, length);
    return CAIRO_STATUS_SUCCESS;
  } catch (...) {
    // cairo is C: the failure travels as a status and Finish reports it.
    return CAIRO_STATUS_WRITE_ERROR;
  }
}

// Extents in double: coordinates near the int32 limits must not overflow.
double W(const Rect& r) { return static_cast<double>(r.right) - r.left; }
double H(const Rect& r) { return static_cast<double>(r.bottom) - r.top; }

// Destroys the failed surface before throwing, so the factories do not leak it.
void CheckSurface(cairo_surface_t* surface) {
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string text = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    throw EGfxError("Drawing surface could not be made: " + text);
  }
}

}  // namespace

CairoCanvas::CairoCanvas(Kind kind, cairo_surface_t* surface, double unitsPerTwip, int ppi)
    : kind_(kind), surface_(surface), unitsPerTwip_(unitsPerTwip), ppi_(ppi) {
  cr_ = cairo_create(surface_);
}

// One twip is pixelsPerInch/1440 pixels, for example 1/15 at 96 ppi. A new image surface is
// transparent, so it is painted white.
std::unique_ptr<CairoCanvas> CairoCanvas::CreateImage(int widthPixels, int heightPixels, int pixelsPerInch) {
  if (widthPixels <= 0 || heightPixels <= 0 || pixelsPerInch <= 0 || int64_t{widthPixels} * heightPixels > (1 << 28))
    throw EGfxError("Image size out of range");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, widthPixels, heightPixels);
  CheckSurface(surface);
  std::unique_ptr<CairoCanvas> canvas(new CairoCanvas(Kind::Image, surface, pixelsPerInch / 1440.0, pixelsPerInch));
  cairo_set_source_rgb(canvas->cr_, 1, 1, 1);
  cairo_paint(canvas->cr_);
  return canvas;
}

std::unique_ptr<CairoCanvas> CairoCanvas::CreatePdf(kor::Stream& out, int32_t pageWidth, int32_t pageHeight,
                                                    int pixelsPerInch) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create_for_stream(WriteToStream, &out, pageWidth / 20.0, pageHeight / 20.0);
  CheckSurface(surface);
  return std::unique_ptr<CairoCanvas>(new CairoCanvas(Kind::Pdf, surface, 1 / 20.0, pixelsPerInch));
}

std::unique_ptr<CairoCanvas> CairoCanvas::CreatePostScript(kor::Stream& out, int32_t pageWidth, int32_t pageHeight,
                                                           int pixelsPerInch) {
  cairo_surface_t* surface =
      cairo_ps_surface_create_for_stream(WriteToStream, &out, pageWidth / 20.0, pageHeight / 20.0);
  CheckSurface(surface);
  // Comments before the first drawing belong to the first page's setup.
  cairo_ps_surface_dsc_begin_setup(surface);
  cairo_ps_surface_dsc_begin_page_setup(surface);
  return std::unique_ptr<CairoCanvas>(new CairoCanvas(Kind::PostScript, surface, 1 / 20.0, pixelsPerInch));
}

CairoCanvas::~CairoCanvas() {
  Flush();
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
  for (auto& [face, cairoFace] : faces_) cairo_font_face_destroy(cairoFace);
}

// Held drawing is flushed first, or it would land on the next page. The size is changed after
// show_page so it applies to the new page; a size of zero or less keeps the current one.
void CairoCanvas::NewPage(int32_t pageWidth, int32_t pageHeight) {
  Flush();
  cairo_show_page(cr_);
  if (pageWidth > 0 && pageHeight > 0) {
    if (kind_ == Kind::Pdf) cairo_pdf_surface_set_size(surface_, pageWidth / 20.0, pageHeight / 20.0);
    if (kind_ == Kind::PostScript) cairo_ps_surface_set_size(surface_, pageWidth / 20.0, pageHeight / 20.0);
  }
}

void CairoCanvas::SetPageSize(int32_t pageWidth, int32_t pageHeight) {
  if (pageWidth <= 0 || pageHeight <= 0) return;
  if (kind_ == Kind::Pdf) cairo_pdf_surface_set_size(surface_, pageWidth / 20.0, pageHeight / 20.0);
  if (kind_ == Kind::PostScript) cairo_ps_surface_set_size(surface_, pageWidth / 20.0, pageHeight / 20.0);
}

// Flushes first, so the comment comes after everything drawn so far.
void CairoCanvas::AddPostScriptComment(const std::string& comment) {
  Flush();
  if (kind_ == Kind::PostScript) cairo_ps_surface_dsc_comment(surface_, comment.c_str());
}

// Runs once; later calls do nothing. An image surface is not finished, so ToBitmap can still read
// it. A surface error is reported before a context error.
void CairoCanvas::Finish() {
  if (finished_) return;
  finished_ = true;
  Flush();
  cairo_surface_flush(surface_);
  if (kind_ != Kind::Image) cairo_surface_finish(surface_);
  cairo_status_t status = cairo_surface_status(surface_);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr_);
  if (status != CAIRO_STATUS_SUCCESS) throw EGfxError(std::string("Drawing failed: ") + cairo_status_to_string(status));
}

// cairo stores premultiplied pixels, so translucent ones are divided back, rounded and capped at
// 255. Example: a = 128 and a stored 64 give (64*255 + 64)/128 = 128.
Bitmap CairoCanvas::ToBitmap() const {
  if (kind_ != Kind::Image) throw EGfxError("Only an image canvas has pixels");
  Flush();
  cairo_surface_flush(surface_);
  Bitmap bmp;
  bmp.width = cairo_image_surface_get_width(surface_);
  bmp.height = cairo_image_surface_get_height(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  bmp.pixels.resize(static_cast<size_t>(bmp.width) * bmp.height);
  for (int y = 0; y < bmp.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < bmp.width; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24;
      // Opaque pixels are stored as they are; only translucent ones are premultiplied.
      if (a == 255) {
        bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = p;
        continue;
      }
      if (a == 0) { bmp.pixels[static_cast<size_t>(y) * bmp.width + x] = 0; continue; }
      auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
      bmp.pixels[static_cast<size_t>(y) * bmp.width + x] =
          a << 24 | un((p >> 16) & 0xFF) << 16 | un((p >> 8) & 0xFF) << 8 | un(p & 0xFF);
    }
  }
  return bmp;
}

// Flushes first because SetFontOptions reads smooth_ when glyphs are drawn, and held glyphs must
// keep the setting they were drawn under.
void CairoCanvas::SetSmoothing(bool on) {
  Flush();
  smooth_ = on;
  cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

// Pairs with End: a cairo save with the current scale and clip, restored by End.
void CairoCanvas::Begin() {
  Flush();
  Begin(Current().scale, Current().clip);
}

// After scaling by k, coordinates are in twips, and the clip rectangle is given in twips too.
void CairoCanvas::Begin(double scale, const std::optional<Rect>& clip) const {
  cairo_save(cr_);
  double k = unitsPerTwip_ * scale;
  cairo_scale(cr_, k, k);
  if (clip) {
    cairo_rectangle(cr_, clip->left, clip->top, W(*clip), H(*clip));
    cairo_clip(cr_);
  }
}

// Starting a new run, even when the old one was empty, calls Flush, which also draws held fills,
// so they stay below the new text.
void CairoCanvas::JoinTextRun(Color color, const FontFace* face, double emHeight) {
  bool joins = !run_.glyphs.empty() && run_.color == color && run_.face == face && run_.emHeight == emHeight &&
               run_.scale == Current().scale && run_.clip == Current().clip;
  if (joins) return;
  Flush();
  run_.color = color;
  run_.face = face;
  run_.emHeight = emHeight;
  run_.scale = Current().scale;
  run_.clip = Current().clip;
}

void CairoCanvas::FlushFills() const {
  if (fills_.rects.empty()) return;
  FillRun& run = fills_;
  Begin(run.scale, run.clip);
  cairo_set_source_rgb(cr_, RedOf(run.color) / 255.0, GreenOf(run.color) / 255.0, BlueOf(run.color) / 255.0);
  // One fill per rectangle: viewers align a lone thin rectangle to their
  // pixels, which a path of many would lose (grey, blurred rules).
  for (const Rect& r : run.rects) {
    cairo_rectangle(cr_, r.left, r.top, W(r), H(r));
    cairo_fill(cr_);
  }
  cairo_restore(cr_);
  run.rects.clear();
  run.byRows.Clear();
  run.byColumns.Clear();
}

// Caches each glyph's ink box in unscaled font units, with y growing upwards. The vector is
// indexed by glyph number and grows on demand.
const CairoCanvas::InkBox& CairoCanvas::GlyphInk(const FontFace& face, std::vector<std::optional<InkBox>>& boxes,
                                                  unsigned long glyph) const {
  if (glyph >= boxes.size()) boxes.resize(glyph + 1);
  std::optional<InkBox>& box = boxes[glyph];
  if (!box) {
    FT_Face ft = face.Handle();
    box = InkBox{};
    if (FT_Load_Glyph(ft, static_cast<FT_UInt>(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
      const FT_Glyph_Metrics& m = ft->glyph->metrics;
      box = InkBox{static_cast<int32_t>(m.horiBearingX), static_cast<int32_t>(m.horiBearingY - m.height),
                   static_cast<int32_t>(m.horiBearingX + m.width), static_cast<int32_t>(m.horiBearingY)};
    } else {
      // Unknown ink: the font's bounding box holds every glyph.
      const FontFace::Vertical& v = face.VerticalMetrics();
      box = InkBox{v.xMin, v.yMin, v.xMax, v.yMax};
    }
  }
  return *box;
}

// Multiplicative hashing with the high bits folded in. The mask needs a power-of-two slot count,
// which Set keeps (64, then doubling).
size_t CairoCanvas::KeyIndex::SlotOf(uint64_t key) const {
  uint64_t h = key * 0x9E3779B97F4A7C15ull;
  return static_cast<size_t>(h ^ (h >> 31)) & (slots_.size() - 1);
}

// Linear probing. A slot from another generation is empty, which ends the search. Set keeps at
// least half the slots empty, so the loop always stops.
const uint32_t* CairoCanvas::KeyIndex::Find(uint64_t key) const {
  if (slots_.empty()) return nullptr;
  for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
    const Slot& slot = slots_[i];
    if (slot.generation != generation_) return nullptr;
    if (slot.key == key) return &slot.value;
  }
}

// Grows once an insert would fill more than half the slots. Example: at 64 slots, the 33rd key
// triggers growth to 128. Reinserting the at most 32 live keys cannot trigger growth again.
void CairoCanvas::KeyIndex::Set(uint64_t key, uint32_t value) {
  if ((count_ + 1) * 2 > slots_.size()) {
    // Grown to keep half the slots free; the live entries move over.
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(std::max<size_t>(64, old.size() * 2), Slot{});
    const uint32_t live = generation_;
    generation_ = 1;
    count_ = 0;
    for (const Slot& slot : old)
      if (slot.generation == live) Set(slot.key, slot.value);
  }
  for (size_t i = SlotOf(key);; i = (i + 1) & (slots_.size() - 1)) {
    Slot& slot = slots_[i];
    if (slot.generation != generation_) {
      slot = Slot{key, value, generation_};
      ++count_;
      return;
    }
    if (slot.key == key) {
      slot.value = value;
      return;
    }
  }
}

// Clears in constant time by moving to a new generation. When the counter wraps to 0, every slot
// is reset to 0 and the count restarts at 1, so generation 0 never marks a live entry.
void CairoCanvas::KeyIndex::Clear() {
  count_ = 0;
  if (++generation_ == 0) {
    for (Slot& slot : slots_) slot.generation = 0;
    generation_ = 1;
  }
}

// Maps a band to a list in run.lists. Lists are kept across runs, and usedLists counts those in
// use, so a new band reuses storage and allocates only when every list is taken.
void CairoCanvas::AddToBand(int64_t band, uint32_t index) const {
  TextRun& run = run_;
  const uint64_t key = static_cast<uint64_t>(band);
  const uint32_t* list = run.bands.Find(key);
  if (!list) {
    if (run.usedLists == run.lists.size()) run.lists.emplace_back();
    run.bands.Set(key, static_cast<uint32_t>(run.usedLists));
    list = run.bands.Find(key);
    ++run.usedLists;
  }
  run.lists[*list].push_back(index);
}

// Adds the box to the union in inkAll and to every band it spans. Bands are the floor of y over
// kInkBand.
void CairoCanvas::AddInk(const Box& box) const {
  TextRun& run = run_;
  if (run.inks.empty()) {
    run.inkAll = box;
  } else {
    run.inkAll.left = std::min(run.inkAll.left, box.left), run.inkAll.right = std::max(run.inkAll.right, box.right);
    run.inkAll.top = std::min(run.inkAll.top, box.top), run.inkAll.bottom = std::max(run.inkAll.bottom, box.bottom);
  }
  const auto index = static_cast<uint32_t>(run.inks.size());
  run.inks.push_back(box);
  const auto first = static_cast<int64_t>(std::floor(box.top / kInkBand));
  const auto last = static_cast<int64_t>(std::floor(box.bottom / kInkBand));
  // Text taller than a few bands (huge type) is kept apart and tested by
  // every fill.
  if (last - first > 8) {
    AddToBand(INT64_MIN, index);
    return;
  }
  for (int64_t band = first; band <= last; ++band) AddToBand(band, index);
}

// True when the fill can be held without flushing text: the run is empty, or no held ink box meets
// the fill's rectangle. A different scale counts as meeting. So does a fill spanning more than 64
// bands, which is not searched.
bool CairoCanvas::FillMissesHeldText(const Rect& rect) const {
  if (run_.glyphs.empty()) return true;
  if (run_.scale != Current().scale) return false;
  // A margin of a twip covers the rounding of outlines to device units.
  const Box fill{rect.left - 1.0, rect.top - 1.0, rect.right + 1.0, rect.bottom + 1.0};
  if (!fill.Meets(run_.inkAll)) return true;
  const auto first = static_cast<int64_t>(std::floor(fill.top / kInkBand));
  const auto last = static_cast<int64_t>(std::floor(fill.bottom / kInkBand));
  if (last - first > 64) return false;
  auto meets = [&](int64_t band) {
    const uint32_t* list = run_.bands.Find(static_cast<uint64_t>(band));
    if (!list) return false;
    for (uint32_t index : run_.lists[*list])
      if (fill.Meets(run_.inks[index])) return true;
    return false;
  };
  if (meets(INT64_MIN)) return false;
  for (int64_t band = first; band <= last; ++band)
    if (meets(band)) return false;
  return true;
}

// Skips a rectangle that one of the last four held rectangles already covers, since fills in one
// run share a colour.
void CairoCanvas::AddFill(const Rect& rect) const {
  std::vector<Rect>& rects = fills_.rects;
  const size_t recent = rects.size() > 4 ? rects.size() - 4 : 0;
  for (size_t i = rects.size(); i-- > recent;) {
    const Rect& r = rects[i];
    if (r.left <= rect.left && r.top <= rect.top && r.right >= rect.right && r.bottom >= rect.bottom) return;
  }
  // The last rectangle of the same top and bottom (a rule across cells), or
  // of the same left and right (a rule down rows), joins it when they touch.
  auto key = [](int32_t a, int32_t b) { return uint64_t{static_cast<uint32_t>(a)} << 32 | static_cast<uint32_t>(b); };
  if (const uint32_t* row = fills_.byRows.Find(key(rect.top, rect.bottom))) {
    const uint32_t index = *row;
    Rect& r = rects[index];
    // The index entry may be stale, because the rectangle it names may have been stretched since.
    // So the sides are compared again. Example: [0,100] then [100,200], both with top 10 and
    // bottom 20, merge into [0,200].
    if (r.top == rect.top && r.bottom == rect.bottom && r.left <= rect.right && rect.left <= r.right) {
      r.left = std::min(r.left, rect.left);
      r.right = std::max(r.right, rect.right);
      fills_.byColumns.Set(key(r.left, r.right), index);
      return;
    }
  }
  if (const uint32_t* column = fills_.byColumns.Find(key(rect.left, rect.right))) {
    const uint32_t index = *column;
    Rect& r = rects[index];
    if (r.left == rect.left && r.right == rect.right && r.top <= rect.bottom && rect.top <= r.bottom) {
      r.top = std::min(r.top, rect.top);
      r.bottom = std::max(r.bottom, rect.bottom);
      fills_.byRows.Set(key(r.top, r.bottom), index);
      return;
    }
  }
  const auto index = static_cast<uint32_t>(rects.size());
  fills_.byRows.Set(key(rect.top, rect.bottom), index);
  fills_.byColumns.Set(key(rect.left, rect.right), index);
  rects.push_back(rect);
}

// Fills are drawn first. A fill held while text was held missed it, and text held after a fill was
// drawn later, so this order keeps painting order.
void CairoCanvas::Flush() const {
  FlushFills();
  if (run_.glyphs.empty()) return;
  TextRun& run = run_;
  Begin(run.scale, run.clip);
  cairo_set_source_rgb(cr_, RedOf(run.color) / 255.0, GreenOf(run.color) / 255.0, BlueOf(run.color) / 255.0);
  cairo_set_font_face(cr_, FaceFor(*run.face));
  cairo_set_font_size(cr_, run.emHeight);
  SetFontOptions();
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(run.glyphs.size());
  for (const auto& g : run.glyphs) glyphs.push_back({g.index, g.x, g.y});
  cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_restore(cr_);
  // Emptied in place: the next run reuses the storage.
  run.glyphs.clear();
  run.inks.clear();
  run.bands.Clear();
  // Only the lists in use are emptied; their capacity stays for the next run.
  for (size_t i = 0; i < run.usedLists; ++i) run.lists[i].clear();
  run.usedLists = 0;
}

void CairoCanvas::End() { cairo_restore(cr_); }

// With no hinting and no hinted metrics, glyphs sit exactly at their twip positions on every
// device.
void CairoCanvas::SetFontOptions() const {
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, smooth_ ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  cairo_set_font_options(cr_, options);
  cairo_font_options_destroy(options);
}

void CairoCanvas::SetSource(Color color) {
  cairo_set_source_rgb(cr_, RedOf(color) / 255.0, GreenOf(color) / 255.0, BlueOf(color) / 255.0);
}

// `pixel` is the number of twips per device pixel at the current scale, for example 15 at 96 ppi
// and scale 1. A zero width draws one pixel wide. Dash lengths are in units of three line widths,
// at least three pixels. Example: width 20 gives u = 60, so {6, 2} draws 360 twips on and 120 off.
// Pattern 0 has no dashes.
bool CairoCanvas::StrokeReady() {
  const Pen& pen = Current().pen;
  if (pen.style == PenStyle::Null) return false;
  double pixel = 1440.0 / (ppi_ * Current().scale);
  double width = pen.width > 0 ? pen.width : pixel;
  cairo_set_line_width(cr_, width);
  double u = std::max(width, pixel) * 3;
  static const double patterns[5][6] = {{0}, {6, 2}, {1, 1}, {6, 2, 1, 2}, {6, 2, 1, 2, 1, 2}};
  static const int counts[5] = {0, 2, 2, 4, 6};
  int style = static_cast<int>(pen.style);
  double dashes[6];
  for (int i = 0; i < counts[style]; ++i) dashes[i] = patterns[style][i] * u;
  cairo_set_dash(cr_, dashes, counts[style], 0);
  cairo_set_line_cap(cr_, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
  SetSource(pen.color);
  return true;
}

// Fill and stroke use the same path, with the stroke on top; the path is then cleared.
void CairoCanvas::FillAndStroke(bool fill) {
  if (fill && Current().brush.style != BrushStyle::Null) {
    SetSource(Current().brush.color);
    cairo_fill_preserve(cr_);
  }
  if (StrokeReady()) cairo_stroke_preserve(cr_);
  cairo_new_path(cr_);
}

// One cairo face per FontFace pointer, created on first use and destroyed with the canvas.
cairo_font_face_t* CairoCanvas::FaceFor(const FontFace& face) const {
  auto& cairoFace = faces_[&face];
  if (!cairoFace) cairoFace = cairo_ft_font_face_create_for_ft_face(face.Handle(), FT_LOAD_NO_HINTING);
  return cairoFace;
}

// Transparent text with no rotation, underline or strike-out joins the held run at absolute twip
// positions. On the paged kinds, its ink box is also recorded for the fill checks. `advances`
// needs an entry for each character.
void CairoCanvas::DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) {
  const Font& font = *Current().font;
  const FontRequest& request = font.Request();
  if (Current().transparent && !request.escapement && !request.underline && !request.strikeOut) {
    JoinTextRun(Current().textColor, &font.Face(), font.EmHeight());
    const bool paged = kind_ != Kind::Image;
    // Converts font units to twips; y is flipped because font y grows upwards. Example: emHeight
    // 240 with 2048 units per em gives about 0.117.
    const double units = static_cast<double>(font.EmHeight()) / font.Face().UnitsPerEm();
    const double y = baseline.y;
    auto& inkBoxes = ink_[&font.Face()];
    Box ink{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    double x = baseline.x;
    for (size_t i = 0; i < text.size(); ++i) {
      unsigned long glyph = font.Face().GlyphIndex(text[i]);
      if (paged) {
        const InkBox& box = GlyphInk(font.Face(), inkBoxes, glyph);
        ink.left = std::min(ink.left, x + box.xMin * units), ink.right = std::max(ink.right, x + box.xMax * units);
        ink.top = std::min(ink.top, y - box.yMax * units), ink.bottom = std::max(ink.bottom, y - box.yMin * units);
      }
      run_.glyphs.push_back({glyph, x, y});
      x += advances[i];
    }
    if (paged && !text.empty()) AddInk(ink);
    return;
  }
  // Any other text is drawn at once, relative to the baseline.
  Begin();
  cairo_translate(cr_, baseline.x, baseline.y);
  // Escapement is in tenths of a degree. Example: 900 rotates by -pi/2, which is counter-clockwise
  // on a page where y grows downwards.
  if (font.Request().escapement) cairo_rotate(cr_, -font.Request().escapement * M_PI / 1800.0);
  double total = 0;
  for (int32_t a : advances) total += a;
  const TextMetrics& m = font.Metrics();
  if (!Current().transparent) {
    SetSource(Current().bkColor);
    cairo_rectangle(cr_, 0, -m.ascent, total, m.ascent + m.descent);
    cairo_fill(cr_);
  }
  cairo_set_font_face(cr_, FaceFor(font.Face()));
  cairo_set_font_size(cr_, font.EmHeight());
  SetFontOptions();
  std::vector<cairo_glyph_t> glyphs;
  double x = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    glyphs.push_back({font.Face().GlyphIndex(text[i]), x, 0});
    x += advances[i];
  }
  SetSource(Current().textColor);
  cairo_show_glyphs(cr_, glyphs.data(), static_cast<int>(glyphs.size()));
  OutlineMetrics o = font.Outline();
  // Rules are at least one device pixel thick. Positions count upwards from the baseline, hence
  // the minus sign.
  auto rule = [&](int32_t position, int32_t thickness) {
    double t = std::max<double>(thickness, 1440.0 / (ppi_ * Current().scale));
    cairo_rectangle(cr_, 0, -position - t / 2, total, t);
    cairo_fill(cr_);
  };
  if (font.Request().underline) rule(o.underlinePosition, o.underlineThickness);
  if (font.Request().strikeOut) rule(o.strikeoutPosition, o.strikeoutSize);
  End();
}

// Expects at least one point. Only a closed outline is filled.
void CairoCanvas::DrawPolyline(const std::vector<Point>& points, bool closed) {
  Begin();
  cairo_move_to(cr_, points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr_, points[i].x, points[i].y);
  if (closed) cairo_close_path(cr_);
  FillAndStroke(closed);
  End();
}

void CairoCanvas::DrawRectangle(const Rect& rect) {
  Begin();
  cairo_rectangle(cr_, rect.left, rect.top, W(rect), H(rect));
  FillAndStroke(true);
  End();
}

void CairoCanvas::DrawEllipse(const Rect& rect) {
  if (W(rect) == 0 || H(rect) == 0) return;
  Begin();
  // The unit-circle scale is undone before stroking, so the pen width uses the canvas scale, not
  // the ellipse's radii.
  cairo_save(cr_);
  cairo_translate(cr_, (rect.left + rect.right) / 2.0, (rect.top + rect.bottom) / 2.0);
  cairo_scale(cr_, W(rect) / 2.0, H(rect) / 2.0);
  cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr_);
  FillAndStroke(true);
  End();
}

void CairoCanvas::DrawArc(const Rect& rect, Point start, Point end) {
  if (W(rect) == 0 || H(rect) == 0) return;
  double cx = (rect.left + rect.right) / 2.0, cy = (rect.top + rect.bottom) / 2.0;
  double rx = std::abs(W(rect)) / 2.0, ry = std::abs(H(rect)) / 2.0;
  // Angles are taken in the ellipse's unit circle. Equal start and end angles draw the full
  // ellipse.
  double a1 = std::atan2((start.y - cy) / ry, (start.x - cx) / rx);
  double a2 = std::atan2((end.y - cy) / ry, (end.x - cx) / rx);
  Begin();
  cairo_save(cr_);
  cairo_translate(cr_, cx, cy);
  cairo_scale(cr_, rx, ry);
  // Counter-clockwise on the page, where y grows downwards.
  cairo_arc_negative(cr_, 0, 0, 1, a1, a2 == a1 ? a1 - 2 * M_PI : a2);
  cairo_restore(cr_);
  if (StrokeReady()) cairo_stroke(cr_);
  cairo_new_path(cr_);
  End();
}

// Paged kinds normalise the rectangle, flush held text it meets, and flush held fills whose
// colour, scale or clip differ before holding it. Images draw at once; their Begin flushes held
// glyphs first.
void CairoCanvas::DrawFill(const Rect& rect, Color color) {
  if (kind_ != Kind::Image) {
    // Rectangles of one orientation: overlapping ones fill their union, as
    // one after the other would in an opaque colour.
    Rect r{std::min(rect.left, rect.right), std::min(rect.top, rect.bottom), std::max(rect.left, rect.right),
           std::max(rect.top, rect.bottom)};
    if (!FillMissesHeldText(r)) Flush();
    if (!fills_.rects.empty() &&
        (fills_.color != color || fills_.scale != Current().scale || fills_.clip != Current().clip))
      FlushFills();
    if (fills_.rects.empty()) {
      fills_.color = color;
      fills_.scale = Current().scale;
      fills_.clip = Current().clip;
    }
    AddFill(r);
    return;
  }
  Begin();
  SetSource(color);
  cairo_rectangle(cr_, rect.left, rect.top, W(rect), H(rect));
  cairo_fill(cr_);
  End();
}

// A surface that cannot be made (for example, an empty bitmap) draws nothing.
void CairoCanvas::DrawPicture(const Rect& dest, const Bitmap& bitmap) {
  if (W(dest) == 0 || H(dest) == 0) return;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap.width, bitmap.height);
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return;
  }
  unsigned char* data = cairo_image_surface_get_data(image);
  int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < bitmap.width; ++x) {
      uint32_t p = bitmap.At(x, y), a = p >> 24;
      // cairo wants premultiplied pixels. Example: alpha 128 and channel 255 give (255*128 +
      // 127)/255 = 128.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      row[x] = a << 24 | pre((p >> 16) & 0xFF) << 16 | pre((p >> 8) & 0xFF) << 8 | pre(p & 0xFF);
    }
  }
  // Required after writing the surface's memory directly, before cairo reads it.
  cairo_surface_mark_dirty(image);
  Begin();
  cairo_translate(cr_, dest.left, dest.top);
  // Scales so the bitmap's pixel grid covers the target rectangle in twips.
  cairo_scale(cr_, W(dest) / bitmap.width, H(dest) / bitmap.height);
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_rectangle(cr_, 0, 0, bitmap.width, bitmap.height);
  cairo_fill(cr_);
  End();
  cairo_surface_destroy(image);
}

}  // namespace platform::gfx
