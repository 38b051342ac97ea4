/*
 * Resolves Windows-1252 family names to font files through fontconfig, opens each file and face
 * index once through FreeType, and turns design-unit data into twip metrics for one size.
 * FontEngine::MatchFace caches both the name-to-face match and the opened FontFace, so every Font
 * that CreateFont builds on the same file shares one FontFace. A FontFace reads its vertical
 * metrics once at construction and fills gaps with fixed fractions when the OS/2 table is absent.
 * A Font then scales those metrics by its em size and caches each character's advance on first
 * use. Outlines come back in design units, with quadratic curves raised to cubic.
 */
#include "platform/gfx/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <tuple>

#include "library/core/Stream.h"
#include "library/text/Win1252.h"

namespace platform::gfx {

namespace {

// One FreeType library serves the whole process and is started on first use. If starting it
// throws, C++ tries the static's initialisation again on the next call.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw EFontError("FreeType could not be started");
    return lib;
  }();
  return library;
}

// A negative denominator is moved into the numerator first, so only the numerator's sign decides
// the result's: RoundDiv(5, 2) = (10 + 2) / 4 = 3, RoundDiv(-5, 2) = -3 and RoundDiv(5, -2) = -3.
int32_t RoundDiv(int64_t numerator, int64_t denominator) {
  // Halves away from zero, as MulDiv rounds.
  if (denominator < 0) { numerator = -numerator; denominator = -denominator; }
  int64_t q = (std::llabs(numerator) * 2 + denominator) / (2 * denominator);
  return static_cast<int32_t>(numerator < 0 ? -q : q);
}

}  // namespace

FontFace::FontFace(std::string path, int index) : path_(std::move(path)), index_(index) {
  // A failure to open throws EFontError, so every constructed face holds a FreeType handle.
  if (FT_New_Face(Library(), path_.c_str(), index_, &face_) != 0)
    throw EFontError("Cannot open the font file " + path_);
  // Units per em fall back to 2048 when the face reports none, so later divisions by UnitsPerEm
  // never see zero.
  unitsPerEm_ = face_->units_per_EM > 0 ? face_->units_per_EM : 2048;
  // Caches the glyph index of code points 0 to 255, so GlyphIndex answers them without a cmap
  // lookup. A missing character stores glyph 0.
  for (char32_t c = 0; c < lowGlyphs_.size(); ++c) lowGlyphs_[c] = FT_Get_Char_Index(face_, c);
  Vertical& v = vertical_;
  // These start from FreeType's generic metrics, which the hhea and OS/2 tables overwrite below
  // when present. The descender is negative, so height minus ascender plus descender is the gap
  // left over: 1200 - 900 + (-250) = 50.
  v.hheaAscent = face_->ascender;
  v.hheaDescent = face_->descender;
  v.hheaLineGap = face_->height - face_->ascender + face_->descender;
  v.xMin = face_->bbox.xMin; v.yMin = face_->bbox.yMin;
  v.xMax = face_->bbox.xMax; v.yMax = face_->bbox.yMax;
  v.underlinePosition = face_->underline_position;
  v.underlineThickness = face_->underline_thickness;
  if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA))) {
    v.hheaAscent = hhea->Ascender;
    v.hheaDescent = hhea->Descender;
    v.hheaLineGap = hhea->Line_Gap;
  }
  // The post table stores the italic angle as 16.16 fixed point, so dividing by 65536 turns
  // -786432 into -12.0 degrees.
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST)))
    v.italicAngle = post->italicAngle / 65536.0;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  // FreeType marks a face without a usable OS/2 table with version 0xFFFF, so that case also takes
  // the fallback branch. hasOs2 is set only here, and Font::HasOutlineMetrics reads it.
  if (os2 && os2->version != 0xFFFF) {
    v.hasOs2 = true;
    v.winAscent = os2->usWinAscent;
    v.winDescent = os2->usWinDescent;
    v.typoAscent = os2->sTypoAscender;
    v.typoDescent = os2->sTypoDescender;
    v.typoLineGap = os2->sTypoLineGap;
    v.subscriptYSize = os2->ySubscriptYSize;
    v.subscriptYOffset = os2->ySubscriptYOffset;
    v.superscriptYOffset = os2->ySuperscriptYOffset;
    v.strikeoutSize = os2->yStrikeoutSize;
    v.strikeoutPosition = os2->yStrikeoutPosition;
    // Only OS/2 version 2 and later store a cap height; older tables leave 0 for the fallback
    // below.
    v.capHeight = os2->version >= 2 ? os2->sCapHeight : 0;
  } else {
    // Without OS/2, the Windows ascent and descent come from hhea, with the descent's sign flipped
    // so that both stay positive. The script and strikeout values are fixed fractions of the em or
    // of those ascents; for example, 2048 units per em give a subscript size of 2048 * 13 / 20 =
    // 1331.
    v.winAscent = v.hheaAscent;
    v.winDescent = -v.hheaDescent;
    v.typoAscent = v.hheaAscent;
    v.typoDescent = v.hheaDescent;
    v.typoLineGap = v.hheaLineGap;
    v.subscriptYSize = unitsPerEm_ * 13 / 20;
    v.subscriptYOffset = v.winDescent * 2 / 3;
    v.superscriptYOffset = v.winAscent * 7 / 20;
    v.strikeoutSize = v.underlineThickness;
    v.strikeoutPosition = v.winAscent / 3;
  }
  // Covers both a missing table and a version 2+ table that stores zero: 70% of the Windows
  // ascent, so 1854 gives 1854 * 7 / 10 = 1297.
  if (v.capHeight == 0) v.capHeight = v.winAscent * 7 / 10;
}

FontFace::~FontFace() {
  if (face_) FT_Done_Face(face_);
}

std::string FontFace::FamilyName() const { return face_->family_name ? face_->family_name : ""; }

std::string FontFace::PostScriptName() const {
  const char* name = FT_Get_Postscript_Name(face_);
  return name ? name : "";
}

bool FontFace::IsBold() const { return (face_->style_flags & FT_STYLE_FLAG_BOLD) != 0; }
bool FontFace::IsItalic() const { return (face_->style_flags & FT_STYLE_FLAG_ITALIC) != 0; }

std::string FontFace::FileBytes() const { return kor::ReadFileBytes(path_); }

std::size_t FontFace::TableLength(std::string_view tag) const {
  // Tags must be exactly four characters. A null buffer asks FreeType only for the length, so no
  // table bytes are read.
  if (tag.size() != 4) return 0;
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face_, FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]), 0, nullptr, &length) != 0) return 0;
  return length;
}

bool FontFace::IsFixedPitch() const { return FT_IS_FIXED_WIDTH(face_); }

std::string FontFace::Table(std::string_view tag) const {
  // The table is read twice, first through TableLength for its size and then into a buffer of that
  // size. A failure on the second read also returns an empty string, which callers cannot tell
  // from a missing table.
  FT_ULong length = TableLength(tag);
  if (length == 0) return {};
  FT_ULong ftTag = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
  std::string bytes(length, '\0');
  if (FT_Load_Sfnt_Table(face_, ftTag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0)
    return {};
  return bytes;
}

uint32_t FontFace::GlyphIndex(char32_t codePoint) const {
  // Code points below 256 come from the table filled at construction; all others ask FreeType on
  // every call.
  return codePoint < lowGlyphs_.size() ? lowGlyphs_[codePoint] : FT_Get_Char_Index(face_, codePoint);
}

int32_t FontFace::AdvanceUnits(uint32_t glyph) const {
  FT_Fixed advance = 0;
  // FT_LOAD_NO_SCALE gives the advance in font units, whatever size is set on the face. A FreeType
  // error reads as an advance of 0.
  if (FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) != 0) return 0;
  return static_cast<int32_t>(advance);
}

namespace {

// Carries the step list and the last end point through FreeType's callbacks, because the conic
// conversion needs the previous point and FreeType does not pass it.
struct OutlineWalk {
  std::vector<FontFace::OutlineStep>& steps;
  double lastX = 0, lastY = 0;
};

// Serves moves, lines and cubics. Each Move after the first pushes a Close, so every contour but
// the last is closed here, and GlyphOutline closes the last one. The final point given becomes the
// start for the next step; the points list is never empty.
int AddOutlineStep(void* user, FontFace::OutlineStep::Kind kind, std::initializer_list<const FT_Vector*> points) {
  auto& w = *static_cast<OutlineWalk*>(user);
  if (kind == FontFace::OutlineStep::Move && !w.steps.empty()) w.steps.push_back({FontFace::OutlineStep::Close});
  FontFace::OutlineStep step{kind};
  int i = 0;
  for (const FT_Vector* p : points) {
    step.x[i] = static_cast<double>(p->x);
    step.y[i] = static_cast<double>(p->y);
    ++i;
  }
  w.lastX = step.x[i - 1];
  w.lastY = step.y[i - 1];
  w.steps.push_back(step);
  return 0;
}

}  // namespace

std::vector<FontFace::OutlineStep> FontFace::GlyphOutline(uint32_t glyph) const {
  std::vector<OutlineStep> steps;
  // Loads the glyph unscaled and unhinted, so the outline is in design units. A load error, or a
  // glyph whose format is not an outline, yields an empty list.
  if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return steps;
  OutlineWalk walk{steps};
  FT_Outline_Funcs funcs{};
  funcs.move_to = [](const FT_Vector* to, void* user) { return AddOutlineStep(user, OutlineStep::Move, {to}); };
  funcs.line_to = [](const FT_Vector* to, void* user) { return AddOutlineStep(user, OutlineStep::Line, {to}); };
  funcs.conic_to = [](const FT_Vector* control, const FT_Vector* to, void* user) {
    // A quadratic curve is the cubic whose controls lie two thirds of the
    // way from each end to its one control.
    auto& w = *static_cast<OutlineWalk*>(user);
    // Example: from (0, 0) with control (3, 3) to (6, 0), the cubic's controls are (2, 2) and (4,
    // 2).
    const double cx = static_cast<double>(control->x), cy = static_cast<double>(control->y);
    const double tx = static_cast<double>(to->x), ty = static_cast<double>(to->y);
    OutlineStep step{OutlineStep::Curve};
    step.x[0] = w.lastX + 2.0 / 3.0 * (cx - w.lastX);
    step.y[0] = w.lastY + 2.0 / 3.0 * (cy - w.lastY);
    step.x[1] = tx + 2.0 / 3.0 * (cx - tx);
    step.y[1] = ty + 2.0 / 3.0 * (cy - ty);
    step.x[2] = tx;
    step.y[2] = ty;
    w.lastX = tx;
    w.lastY = ty;
    w.steps.push_back(step);
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    return AddOutlineStep(user, OutlineStep::Curve, {c1, c2, to});
  };
  // A decomposition error throws away any partial steps, so callers get either a whole outline or
  // none.
  if (FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk) != 0) steps.clear();
  if (!steps.empty()) steps.push_back({OutlineStep::Close});
  return steps;
}

namespace {

// Scales each design-unit field by the font's em size. The values keep their stored signs, so
// macDescent stays negative.
OutlineMetrics OutlineOf(const Font& font, const FontFace::Vertical& v) {
  auto Scale = [&](int32_t units) { return font.Scale(units); };
  OutlineMetrics m;
  m.macAscent = Scale(v.hheaAscent);
  m.macDescent = Scale(v.hheaDescent);
  m.macLineGap = Scale(v.hheaLineGap);
  m.typoAscent = Scale(v.typoAscent);
  m.typoDescent = Scale(v.typoDescent);
  m.typoLineGap = Scale(v.typoLineGap);
  m.subscriptSizeY = Scale(v.subscriptYSize);
  m.subscriptOffsetY = Scale(v.subscriptYOffset);
  m.superscriptOffsetY = Scale(v.superscriptYOffset);
  m.underlinePosition = Scale(v.underlinePosition);
  m.underlineThickness = Scale(v.underlineThickness);
  m.strikeoutPosition = Scale(v.strikeoutPosition);
  m.strikeoutSize = Scale(v.strikeoutSize);
  return m;
}

}  // namespace

Font::Font(const FontRequest& request, std::shared_ptr<FontFace> face)
    : request_(request), face_(std::move(face)) {
  low_.fill(-1);
  const FontFace::Vertical& v = face_->VerticalMetrics();
  int32_t upem = face_->UnitsPerEm();
  // The Windows cell is never less than one unit, so a face with zero ascent and descent cannot
  // cause a division by zero below.
  int32_t cell = std::max(1, v.winAscent + v.winDescent);
  // A negative height is the em itself; a positive one is a cell height, scaled by units per em
  // over the Windows cell. Example: 1000 units per em, Windows ascent 800 and descent 200 give
  // cell 1000, so height 300 gives em 300, ascent 240 and descent 60.
  if (request.height < 0) em_ = -request.height;
  else if (request.height > 0) em_ = std::max(1, RoundDiv(int64_t{request.height} * upem, cell));
  else em_ = 240;
  // Ascent and descent are scaled separately, so height can differ by a twip from scaling their
  // sum. Internal leading is what the cell holds beyond the em.
  metrics_.ascent = Scale(v.winAscent);
  metrics_.descent = Scale(v.winDescent);
  metrics_.height = metrics_.ascent + metrics_.descent;
  metrics_.internalLeading = metrics_.height - em_;
  // The gap is the hhea line gap minus whatever part of it the Windows cell already covers beyond
  // the hhea ascent-to-descent span, and it never goes below 0. Example: hhea 750 / -250 with gap
  // 90 and a Windows cell of 1050 give 90 - (1050 - 1000) = 40 units.
  int32_t gap = v.hheaLineGap - ((v.winAscent + v.winDescent) - (v.hheaAscent - v.hheaDescent));
  metrics_.externalLeading = std::max(0, Scale(gap));
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_->Handle(), FT_SFNT_OS2));
  // The average width comes from OS/2 when present; otherwise the advance of 'x' is measured. That
  // works inside the constructor because em_, face_ and the -1 cache fill are already set.
  metrics_.averageCharWidth = os2 ? Scale(os2->xAvgCharWidth) : Advance(U'x');
  outline_ = OutlineOf(*this, v);
  (void)upem;
}

int32_t Font::Scale(int32_t designUnits) const {
  // Rounds as RoundDiv does: 800 units at em 300 and 1000 units per em give 240 twips.
  return RoundDiv(int64_t{designUnits} * em_, face_->UnitsPerEm());
}


int32_t Font::MeasureAdvance(char32_t codePoint) const {
  // Reached from Advance on a cache miss. Code points below 256 fill the fixed array and all
  // others the map, so each character is measured once per Font; both caches are mutable so that a
  // const Font can fill them.
  if (codePoint < low_.size()) return low_[codePoint] = Scale(face_->AdvanceUnits(face_->GlyphIndex(codePoint)));
  auto it = advances_.find(codePoint);
  if (it != advances_.end()) return it->second;
  int32_t advance = Scale(face_->AdvanceUnits(face_->GlyphIndex(codePoint)));
  advances_.emplace(codePoint, advance);
  return advance;
}

FontEngine& FontEngine::Instance() {
  // Built on the first call. Its constructor starts fontconfig and throws if that fails, in which
  // case a later call tries again.
  static FontEngine engine;
  return engine;
}

FontEngine::FontEngine() {
  if (!FcInit()) throw EFontError("fontconfig could not be started");
}

FontEngine::~FontEngine() {
  // Returns fontconfig's caches at program end.
  FcFini();
}

std::shared_ptr<FontFace> FontEngine::MatchFace(const std::string& family1252, int weight, bool italic) {
  // The cache key uses the uppercased family and a weight rounded to 400 or 700, so "arial" at 650
  // and "ARIAL" at 700 share one match. Any weight from 600 up counts as bold.
  bool bold = weight >= 600;
  auto key = std::make_tuple(kor::UpperCase1252(family1252), bold ? 700 : 400, italic);
  auto hit = matches_.find(key);
  if (hit != matches_.end()) return hit->second;

  // An empty family asks for the sans default directly. Other names are converted to UTF-8, which
  // fontconfig takes.
  std::string family = family1252.empty() ? std::string("sans-serif") : kor::Win1252ToUtf8(family1252);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  // A face the system lacks ends in the default sans face, never in nothing.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Configuration and default substitution fill in the pattern before FcFontMatch, the order
  // fontconfig's matching expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* file = nullptr;
  int index = 0;
  // A match without a file path throws, even with the sans fallback in the pattern; the match is
  // freed first.
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) {
    if (match) FcPatternDestroy(match);
    throw EFontError("No font is installed");
  }
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  std::string path = reinterpret_cast<const char*>(file);
  FcPatternDestroy(match);

  // Faces are shared by file and face index, so requests that fontconfig resolves to the same file
  // reuse one FontFace and its caches.
  std::string faceKey = path + "#" + std::to_string(index);
  auto& face = faces_[faceKey];
  if (!face) face = std::make_shared<FontFace>(path, index);
  matches_[key] = face;
  return face;
}

FontPtr FontEngine::CreateFont(const FontRequest& request) {
  return std::make_shared<Font>(request, MatchFace(request.face, request.weight, request.italic));
}

FontPtr FontEngine::DeviceDefaultFont() {
  // Built once on the first call: Courier New at a character height of 240 twips. The lambda
  // captures this, the singleton instance.
  static FontPtr font = [this] {
    FontRequest request;
    request.face = "Courier New";
    request.height = -240;
    return CreateFont(request);
  }();
  return font;
}

const std::vector<std::string>& FontEngine::FamilyNames() {
  // The list is built once per process. familiesRead_ is set before fontconfig is asked, so a
  // failed listing leaves the list empty for good. A font can carry several family names and each
  // is kept; the list is then converted to Windows-1252, sorted and deduplicated.
  if (familiesRead_) return families_;
  familiesRead_ = true;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n)
        families_.push_back(kor::Utf8ToWin1252(reinterpret_cast<const char*>(family)));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::sort(families_.begin(), families_.end());
  families_.erase(std::unique(families_.begin(), families_.end()), families_.end());
  return families_;
}

const std::vector<std::pair<std::string, std::string>>& FontEngine::StandardSubstitutes() {
  // Built once. The pairs are data only, and no code in this file applies them.
  static const std::vector<std::pair<std::string, std::string>> table = {
      {"Arial", "Liberation Sans"},          {"Helvetica", "Liberation Sans"},
      {"Arial Narrow", "Liberation Sans Narrow"},
      {"Times New Roman", "Liberation Serif"}, {"Times", "Liberation Serif"},
      {"Courier New", "Liberation Mono"},    {"Courier", "Liberation Mono"},
      {"Tahoma", "DejaVu Sans"},             {"Verdana", "DejaVu Sans"},
      {"MS Sans Serif", "Liberation Sans"},  {"MS Serif", "Liberation Serif"},
  };
  return table;
}

}  // namespace platform::gfx
