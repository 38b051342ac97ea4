#pragma once
// Fonts on fontconfig and FreeType. Advances come from the font's design
// units without hinting and are scaled to twips, so a document measures the
// same on the screen, on paper and in a PDF file. The font file and its
// tables stay reachable for embedding.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gfx/GfxTypes.h"

struct FT_FaceRec_;

namespace platform::gfx {

KOR_ERROR_CLASS(EFontError, EGfxError);

// One face of one font file, opened once per process.
class FontFace {
 public:
  FontFace(std::string path, int index);
  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  const std::string& FilePath() const { return path_; }
  int FaceIndex() const { return index_; }
  std::string FamilyName() const;      // UTF-8, as the font names itself
  std::string PostScriptName() const;
  bool IsBold() const;
  bool IsItalic() const;
  int UnitsPerEm() const { return unitsPerEm_; }

  // The whole font file, and one of its tables by tag ("OS/2", "glyf"...);
  // empty when the table is missing.
  std::string FileBytes() const;
  std::string Table(std::string_view tag) const;
  // The table's length in bytes without reading it; 0 when it is missing.
  std::size_t TableLength(std::string_view tag) const;
  // Every glyph of the same advance (a monospaced face).
  bool IsFixedPitch() const;

  uint32_t GlyphIndex(char32_t codePoint) const;  // 0 when the font lacks it
  int32_t AdvanceUnits(uint32_t glyph) const;      // unhinted, design units

  // A glyph's outline in design units, y upwards: moves, lines and cubic
  // curves (quadratic ones raised to cubic), each contour closed. Empty
  // for a glyph without one (a blank, a bitmap font).
  struct OutlineStep {
    enum Kind : char { Move = 'm', Line = 'l', Curve = 'c', Close = 'h' } kind = Move;
    // One point for a move or a line, three (two controls, the end) for a curve.
    double x[3] = {}, y[3] = {};
  };
  std::vector<OutlineStep> GlyphOutline(uint32_t glyph) const;

  // Vertical metrics in design units (descents negative as stored).
  struct Vertical {
    int32_t winAscent = 0, winDescent = 0;            // both positive
    int32_t hheaAscent = 0, hheaDescent = 0, hheaLineGap = 0;
    int32_t typoAscent = 0, typoDescent = 0, typoLineGap = 0;
    bool hasOs2 = false;
    int32_t subscriptYSize = 0, subscriptYOffset = 0, superscriptYOffset = 0;
    int32_t strikeoutSize = 0, strikeoutPosition = 0;
    int32_t underlineThickness = 0, underlinePosition = 0;
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // font bounding box
    int32_t capHeight = 0;
    double italicAngle = 0;
  };
  const Vertical& VerticalMetrics() const { return vertical_; }

  FT_FaceRec_* Handle() const { return face_; }

 private:
  std::string path_;
  int index_ = 0;
  FT_FaceRec_* face_ = nullptr;
  int unitsPerEm_ = 2048;
  Vertical vertical_;
  // The glyphs of the first 256 code points, found once: text is mostly
  // Latin-1 and every glyph drawn is looked up.
  std::array<uint32_t, 256> lowGlyphs_{};
};

// What a font is asked for: the fields of a logical font that matter here.
struct FontRequest {
  std::string face;         // Windows-1252 family name; empty asks for the default sans
  int32_t height = 0;       // twips; negative: character height, positive: cell height, 0: 12 pt
  int32_t weight = 400;     // 400 normal, 700 bold
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int32_t escapement = 0;   // tenths of a degree, counter-clockwise
  friend auto operator<=>(const FontRequest&, const FontRequest&) = default;
};

// Metrics of a font at its size, in twips; the plain set Windows calls text
// metrics and the outline set from the font's own tables.
struct TextMetrics {
  int32_t height = 0, ascent = 0, descent = 0, internalLeading = 0, externalLeading = 0;
  int32_t averageCharWidth = 0;
};
struct OutlineMetrics {
  int32_t macAscent = 0, macDescent = 0, macLineGap = 0;  // descent negative as stored
  int32_t typoAscent = 0, typoDescent = 0, typoLineGap = 0;
  int32_t subscriptSizeY = 0, subscriptOffsetY = 0, superscriptOffsetY = 0;
  int32_t underlinePosition = 0, underlineThickness = 0;
  int32_t strikeoutPosition = 0, strikeoutSize = 0;
};

// A face at a size with its style: what a font handle stands for.
class Font {
 public:
  Font(const FontRequest& request, std::shared_ptr<FontFace> face);

  const FontRequest& Request() const { return request_; }
  const FontFace& Face() const { return *face_; }
  std::shared_ptr<FontFace> SharedFace() const { return face_; }
  // The em size in twips (the character height).
  int32_t EmHeight() const { return em_; }
  const TextMetrics& Metrics() const { return metrics_; }
  // Empty when the font has no OS/2 table to take them from.
  bool HasOutlineMetrics() const { return face_->VerticalMetrics().hasOs2; }
  const OutlineMetrics& Outline() const { return outline_; }

  // Advance of one character in whole twips (glyph 0 when missing).
  int32_t Advance(char32_t codePoint) const {
    if (codePoint < low_.size() && low_[codePoint] >= 0) return low_[codePoint];
    return MeasureAdvance(codePoint);
  }
  int32_t Scale(int32_t designUnits) const;

 private:
  FontRequest request_;
  std::shared_ptr<FontFace> face_;
  int32_t em_ = 240;
  TextMetrics metrics_;
  OutlineMetrics outline_;
  // Measuring text is the layout's hot path: the first 256 code points
  // without a map lookup (-1 until measured).
  mutable std::array<int32_t, 256> low_;
  mutable std::map<char32_t, int32_t> advances_;
  int32_t MeasureAdvance(char32_t codePoint) const;
};
using FontPtr = std::shared_ptr<const Font>;

// The process-wide font service.
class FontEngine {
 public:
  static FontEngine& Instance();

  // Always gives a font: a face the system lacks falls back to what
  // fontconfig finds for it, in the end the default sans face.
  FontPtr CreateFont(const FontRequest& request);
  // The font the device draws when nothing else is chosen.
  FontPtr DeviceDefaultFont();
  // Families installed on this system, Windows-1252.
  const std::vector<std::string>& FamilyNames();
  // The faces Windows documents name, with the installed faces that keep
  // their metrics ("Arial" -> "Liberation Sans").
  static const std::vector<std::pair<std::string, std::string>>& StandardSubstitutes();

  std::shared_ptr<FontFace> MatchFace(const std::string& family1252, int weight, bool italic);

 private:
  FontEngine();
  ~FontEngine();
  std::map<std::string, std::shared_ptr<FontFace>> faces_;  // by path and index
  std::map<std::tuple<std::string, int, bool>, std::shared_ptr<FontFace>> matches_;
  std::vector<std::string> families_;
  bool familiesRead_ = false;
};

}  // namespace platform::gfx
