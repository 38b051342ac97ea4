#pragma once
// The canvas on cairo: image surfaces for the screen and for pictures in
// tests, PostScript for printing and PDF for print-to-file.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "library/core/Stream.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace platform::gfx {

class CairoCanvas : public Canvas {
 public:
  // A white image of the given pixels at `pixelsPerInch`.
  static std::unique_ptr<CairoCanvas> CreateImage(int widthPixels, int heightPixels, int pixelsPerInch = 96);
  // Paged documents of the given page size in twips, written to `out` (which
  // must outlive the canvas). `pixelsPerInch` is the resolution the layout
  // assumes for the thinnest lines.
  static std::unique_ptr<CairoCanvas> CreatePdf(kor::Stream& out, int32_t pageWidth, int32_t pageHeight,
                                                int pixelsPerInch = 600);
  static std::unique_ptr<CairoCanvas> CreatePostScript(kor::Stream& out, int32_t pageWidth, int32_t pageHeight,
                                                       int pixelsPerInch = 600);
  ~CairoCanvas() override;

  int PixelsPerInch() const override { return ppi_; }

  // Ends the page; the next one has the given size (0: the same).
  void NewPage(int32_t pageWidth = 0, int32_t pageHeight = 0);
  // The size of the page being drawn; only before anything is drawn on it.
  void SetPageSize(int32_t pageWidth, int32_t pageHeight);
  // A DSC comment for the next page of a PostScript job ("%%IncludeFeature: ...").
  void AddPostScriptComment(const std::string& comment);
  // Flushes a document to its stream; a failed write raises EGfxError.
  void Finish();

  // The image's pixels (image canvases only).
  Bitmap ToBitmap() const;
  // Edges and text are smoothed (grey levels) unless switched off: a picture
  // drawn for an 8-bit image keeps to the colours it was drawn in.
  void SetSmoothing(bool on);

 protected:
  void DrawText(Point baseline, std::u32string_view text, const std::vector<int32_t>& advances) override;
  void DrawPolyline(const std::vector<Point>& points, bool closed) override;
  void DrawRectangle(const Rect& rect) override;
  void DrawEllipse(const Rect& rect) override;
  void DrawArc(const Rect& rect, Point start, Point end) override;
  void DrawFill(const Rect& rect, Color color) override;
  void DrawPicture(const Rect& dest, const Bitmap& bitmap) override;

 private:
  enum class Kind { Image, Pdf, PostScript };
  CairoCanvas(Kind kind, cairo_surface_t* surface, double unitsPerTwip, int ppi);
  void Begin();  // saves cairo's state, applies clip and scale
  void End();
  void SetSource(Color color);
  bool StrokeReady();
  void FillAndStroke(bool fill);
  cairo_font_face_t* FaceFor(const FontFace& face) const;
  void SetFontOptions() const;
  // Draws the held-back text. Every other primitive, and everything that ends
  // or reads a page, calls it first, so nothing is drawn out of order.
  void Flush() const;
  // Plain text of one face, size and colour is held back and drawn as one
  // operation: cairo's PDF and PostScript pages take time that grows with the
  // square of their number of operations, and a page of words has thousands.
  void JoinTextRun(Color color, const FontFace* face, double emHeight);
  void Begin(double scale, const std::optional<Rect>& clip) const;
  // On paged surfaces fills of one colour are held back too (a table's rules
  // are thousands per document) and drawn together, before the held text;
  // a fill that would cover held text has that text drawn first.
  void FlushFills() const;
  bool FillMissesHeldText(const Rect& rect) const;
  // A box around every glyph's outline, in design units from its origin.
  struct InkBox {
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  const InkBox& GlyphInk(const FontFace& face, std::vector<std::optional<InkBox>>& boxes, unsigned long glyph) const;
  struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Meets(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
  };
  // Adds a rectangle to the held fills, joined with one where their union is
  // a rectangle (a table's shared borders are drawn twice).
  void AddFill(const Rect& rect) const;
  // Indices by 64-bit keys, emptied at once and without freeing: held runs
  // are filled and drawn many times a page.
  class KeyIndex {
   public:
    const uint32_t* Find(uint64_t key) const;
    void Set(uint64_t key, uint32_t value);
    void Clear();

   private:
    struct Slot {
      uint64_t key = 0;
      uint32_t value = 0;
      uint32_t generation = 0;
    };
    size_t SlotOf(uint64_t key) const;
    std::vector<Slot> slots_;
    uint32_t generation_ = 1;
    size_t count_ = 0;
  };
  struct FillRun {
    std::vector<Rect> rects;
    // Index of the last rectangle by its top and bottom, by its left and right.
    KeyIndex byRows, byColumns;
    Color color = kBlack;
    double scale = 1.0;
    std::optional<Rect> clip;
  };
  mutable FillRun fills_;
  mutable std::map<const FontFace*, std::vector<std::optional<InkBox>>> ink_;
  struct TextRun {
    struct Glyph {
      unsigned long index;
      double x, y;
    };
    std::vector<Glyph> glyphs;
    Color color = kBlack;
    const FontFace* face = nullptr;
    double emHeight = 0;
    double scale = 1.0;
    std::optional<Rect> clip;
    // Where the glyphs may put ink, in page units at the run's scale: a box
    // per piece of text, found by the bands of height kInkBand it touches,
    // and the box around them all.
    std::vector<Box> inks;
    KeyIndex bands;                            // band -> its list
    std::vector<std::vector<uint32_t>> lists;  // the first usedLists are in use
    size_t usedLists = 0;
    Box inkAll;
  };
  static constexpr double kInkBand = 240;
  void AddInk(const Box& box) const;
  void AddToBand(int64_t band, uint32_t index) const;
  mutable TextRun run_;

  Kind kind_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  double unitsPerTwip_;  // device units per twip at scale 1
  int ppi_;
  mutable std::map<const FontFace*, cairo_font_face_t*> faces_;
  bool finished_ = false;
  bool smooth_ = true;
};

}  // namespace platform::gfx
