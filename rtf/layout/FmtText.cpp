/*
 * Builds a paragraph as one byte string of text mixed with item codes for attributes, colours,
 * objects, tabs and breaks, and turns that string into line and spacing strips. A process-wide
 * table maps face and charset pairs to the 16-bit values that font attributes carry.
 * TTextFormatter walks the string once, measuring words on the surface and breaking lines at
 * recorded break points, and writes tab shifts back into the string. TTextLine::Draw walks the
 * same bytes again, replaying attributes so the surface font matches what was measured.
 * TTextSequence holds owned or borrowed items and groups neighbouring paragraphs with equal
 * borders into one frame.
 */
#include "rtf/layout/FmtText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>

#include "library/files/KorLog.h"

namespace rtf {

// ------------------------------------------------------------------ font-name table

namespace {

// One table entry. `text` is the lookup key from EntryText, so the same face with two charsets
// gives two entries.
struct FontName {
  std::string text;  // the table entry
  std::string face;
  uint8_t charset = 0;
  // The face as a logical font holds it (at most 31 bytes, zeros after),
  // for a face without zero bytes: an attribute naming the face the font
  // already has is then one comparison.
  bool plain = false;
  std::array<char, sizeof(TLogFont::lfFaceName)> held{};
};

// `plain` is set only when the face has no zero byte. At most size-1 bytes are copied, so `held`
// always ends in a zero, as a logical font's face does.
FontName MakeFontName(std::string text, const std::string& face, uint8_t charset) {
  FontName name{std::move(text), face, charset};
  name.plain = face.find('\0') == std::string::npos;
  std::memcpy(name.held.data(), face.data(), std::min(face.size(), name.held.size() - 1));
  return name;
}

// Entry 0 is an empty placeholder, so every real index is at least 1. FindOrAdd's cache test `last
// > 0` relies on that.
struct FontNames {
  std::vector<FontName> entries{FontName{}};
  std::map<std::string, int> index;
};

// A function-local static: created on first use and shared by every paragraph and every formatting
// pass.
FontNames& Names() {
  static FontNames names;
  return names;
}

// The charset is right-aligned in three characters ahead of the face: charset 0 with "Arial" gives
// "  0Arial", and 204 gives "204Arial". A uint8_t never has more than three digits, so the padding
// count is never negative.
std::string EntryText(const std::string& face, uint8_t charset) {
  std::string number = std::to_string(charset);
  return std::string(3 - std::min<size_t>(3, number.size()), ' ') + number + face;
}

}  // namespace

namespace FontNameTable {

// Returns the entry's index, adding the entry when it is new. The static `last` is shared across
// calls and is checked before the map lookup.
int FindOrAdd(const std::string& face, uint8_t charset) {
  FontNames& names = Names();
  // Every paragraph names its face again: the last answer is kept.
  static int last = -1;
  if (last > 0 && names.entries[last].charset == charset && names.entries[last].face == face) return last;
  std::string text = EntryText(face, charset);
  auto it = names.index.find(text);
  if (it != names.index.end()) return last = it->second;
  // The new index is the count before the push, so indexes follow the order in which faces are
  // first seen.
  int index = static_cast<int>(names.entries.size());
  names.entries.push_back(MakeFontName(text, face, charset));
  names.index.emplace(std::move(text), index);
  return last = index;
}

// at() throws std::out_of_range for an unknown index; index 0 gives the empty placeholder text.
const std::string& Entry(int index) { return Names().entries.at(index).text; }
int Count() { return static_cast<int>(Names().entries.size()); }

}  // namespace FontNameTable

// ------------------------------------------------------------------ building

namespace {

// Little-endian 16 bits. Read16 sign-extends, so bytes FE FF read as -2, while ReadU16 reads the
// same bytes as 65534.
int32_t Read16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadU16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }

}  // namespace

TAttributedText::TAttributedText() { data_.reserve(256 - 4); }
TAttributedText::~TAttributedText() = default;

void TAttributedText::AppendCode(uint8_t code) { data_.push_back(static_cast<char>(code)); }

// Every attribute and colour item is four bytes: code, a sub-kind byte, then the value's low and
// high bytes. Only the low 16 bits of `value` survive.
void TAttributedText::AppendItem(uint8_t code, uint8_t first, int32_t value) {
  // Every paragraph starts with several of these: one append each.
  auto v = static_cast<uint16_t>(value);
  const char item[4] = {static_cast<char>(code), static_cast<char>(first), static_cast<char>(v & 0xFF),
                        static_cast<char>(v >> 8)};
  data_.append(item, 4);
}

void TAttributedText::Append16(int32_t value) {
  auto v = static_cast<uint16_t>(value);
  data_.push_back(static_cast<char>(v & 0xFF));
  data_.push_back(static_cast<char>(v >> 8));
}

void TAttributedText::AppendAttribute(uint8_t kind, int32_t value) { AppendItem(icAttribute, kind, value); }

// Keeps runs of bytes of 32 and above, which includes bytes of 128 and above since they are
// compared as uint8_t, and drops the rest: "a\tb" is stored as "ab".
void TAttributedText::AppendText(const char* bytes, size_t count) {
  // Bytes below 32 would read back as item codes (an object index past the
  // object list): the reader never means them as text.
  const char* const end = bytes + count;
  while (bytes < end) {
    const char* text = bytes;
    while (text < end && static_cast<uint8_t>(*text) >= 32) ++text;
    data_.append(bytes, text);
    while (text < end && static_cast<uint8_t>(*text) < 32) ++text;
    bytes = text;
  }
}

// An index above 0xFFFF would not fit the attribute's 16 bits, so no attribute is written. The
// face has still been added to the table by then.
void TAttributedText::AppendFont(const std::string& name, uint8_t charset) {
  int index = FontNameTable::FindOrAdd(name, charset);
  if (index > 0xFFFF) {
    kor::Log("Paragraph: font table full, face not switched: " + name);
    return;
  }
  AppendAttribute(akFont, index);
}

// Bits 16 to 23 of the colour go in the sub-kind byte and the low 16 bits in the value.
// ApplyAttribute joins them back together; any higher bits are dropped.
void TAttributedText::AppendColor(TColor color) {
  AppendItem(icColor, static_cast<uint8_t>((color >> 16) & 0xFF), static_cast<int32_t>(color & 0xFFFF));
}

void TAttributedText::AppendSize(int32_t twips) { AppendAttribute(akSize, Saturate16(twips)); }

// The bit is stored as bit+1 so that its sign can carry on or off and the value is never zero: bit
// 0 on gives 1, off gives -1. Bits outside 0 to 15 are ignored.
void TAttributedText::AppendStyleBit(int bit, bool on) {
  if (bit < 0 || bit > 15) return;
  AppendAttribute(akStyleBit, on ? bit + 1 : -(bit + 1));
}

// Replaces the whole style word, unlike AppendStyleBit, which changes a single bit.
void TAttributedText::AppendStyle(uint16_t bits) { AppendAttribute(akStyle, bits); }
void TAttributedText::AppendCharSpacing(int32_t twips) { AppendAttribute(akCharSpacing, Saturate16(twips)); }
void TAttributedText::AppendBaselineOffset(int32_t twips) { AppendAttribute(akBaselineOffset, Saturate16(twips)); }

// Writes a three-byte item: the code and the object's 16-bit index into `objects_`. On a null
// object or a full list it returns false and the object is destroyed when the parameter goes out
// of scope.
bool TAttributedText::AppendObject(std::unique_ptr<TGraphic> object) {
  if (!object) return false;
  if (objects_.size() > 0x7FFF) {
    kor::Log("Paragraph: more than 32768 objects, object left out");
    return false;
  }
  AppendCode(icObject);
  Append16(static_cast<int32_t>(objects_.size()));
  objects_.push_back(std::move(object));
  return true;
}

// The two zero bytes are a slot for the tab's shift, which formatting fills in later through
// SetTabShift.
void TAttributedText::AppendTab() {
  AppendCode(icTab);
  Append16(0);
}

void TAttributedText::AppendLineBreak() { AppendCode(icLineBreak); }
void TAttributedText::AppendPageBreak() { AppendCode(icPageBreak); }
void TAttributedText::AppendNonBreakingSpace() { AppendCode(icNonBreakingSpace); }
void TAttributedText::AppendNonBreakingHyphen() { AppendCode(icNonBreakingHyphen); }
void TAttributedText::AppendOptionalHyphen() { AppendCode(icOptionalHyphen); }

// An index past the end is clamped to the size, so the pointer lands on the string's terminating
// zero.
const uint8_t* TAttributedText::ItemAddress(size_t index) {
  if (data_.capacity() == 0) data_.reserve(256 - 4);
  // The string keeps a zero after its last byte.
  return reinterpret_cast<const uint8_t*>(data_.c_str()) + std::min(index, data_.size());
}

// Does nothing unless both shift bytes lie inside the string and the byte at `tabIndex` is a tab
// code. The shift is overwritten in place, so formatting again replaces it.
void TAttributedText::SetTabShift(size_t tabIndex, int32_t shift) {
  if (tabIndex + 2 >= data_.size() + 0 || At(tabIndex) != icTab) return;
  auto v = static_cast<uint16_t>(Saturate16(shift));
  data_[tabIndex + 1] = static_cast<char>(v & 0xFF);
  data_[tabIndex + 2] = static_cast<char>(v >> 8);
}

// Gives 0 for anything that is not a tab item, which leaves the pen at the stop itself.
int32_t TAttributedText::TabShift(size_t tabIndex) const {
  if (tabIndex + 2 >= data_.size() || At(tabIndex) != icTab) return 0;
  return Read16(reinterpret_cast<const uint8_t*>(data_.data()) + tabIndex + 1);
}

// Applies the item at `index` to the surface font and returns the index of the next item. A colour
// or attribute item advances by 4, and any other code, or an index past the end, advances by 1.
// That one-byte step is what lets callers skip codes they do not handle.
size_t TAttributedText::ApplyAttribute(TDrawingSurface& surface, size_t index) {
  if (index >= data_.size()) return index + 1;
  const auto* p = reinterpret_cast<const uint8_t*>(data_.data()) + index;
  Tcharstatus& font = surface.GetFont();
  if (p[0] == icColor) {
    font.SetColor((static_cast<TColor>(p[1]) << 16) | ReadU16(p + 2));
    return index + 4;
  }
  if (p[0] != icAttribute) return index + 1;
  int32_t value = Read16(p + 2);
  switch (p[1]) {
    // An index the table does not hold is ignored. A charset change clears the font handle; the
    // face is set again only when it differs from the one the font already holds, or when the face
    // contains zero bytes and cannot be compared.
    case akFont: {
      const std::vector<FontName>& entries = Names().entries;
      uint32_t entry = ReadU16(p + 2);
      if (entry < entries.size()) {
        const FontName& name = entries[entry];
        if (font.LogFont.lfCharSet != name.charset) {
          font.LogFont.lfCharSet = name.charset;
          font.Handle = nullptr;
        }
        // Either way the handle stays when the face is the same.
        if (!name.plain || std::memcmp(font.LogFont.lfFaceName, name.held.data(), name.held.size()) != 0)
          font.SetFaceName(name.face);
      }
      break;
    }
    case akSize:
      font.SetSize(value);
      break;
    case akStyleBit:
      // Values 1 to 16 set bit value-1, and -1 to -16 clear bit -value-1, matching how
      // AppendStyleBit encodes them.
      if (value > 0 && value <= 16) font.SetStyle(static_cast<uint16_t>(font.GetStyle() | (1u << (value - 1))));
      else if (value < 0 && value >= -16)
        font.SetStyle(static_cast<uint16_t>(font.GetStyle() & ~(1u << (-value - 1))));
      break;
    case akStyle:
      font.SetStyle(static_cast<uint16_t>(ReadU16(p + 2)));
      break;
    case akCharSpacing:
      font.SetCharSpacing(static_cast<int16_t>(value));
      break;
    case akBaselineOffset:
      font.SetBaselineOffset(static_cast<int16_t>(value));
      break;
    default:
      break;
  }
  return index + 4;
}

TImage* TAttributedText::GetItem(int index) { return Lines.at(index).get(); }

// Lines exist only as the output of Format, so adding one from outside throws.
void TAttributedText::AddItem(std::unique_ptr<TImage>) {
  throw EDrawingError("A paragraph's strips are made by formatting it");
}

// Leaves indents, shading, tabs and borders as they are.
void TAttributedText::ResetParagraphFormat() {
  FirstIndent = 0;
  LineSpacing = 0;
  SpaceBefore = 0;
  SpaceAfter = 0;
  Alignment = taLeft;
  Keep = false;
  KeepNext = false;
  PageBreakBefore = false;
}

// Copies shading and tabs along with the spacing fields, but not the keep and page-break flags.
void TAttributedText::AssignTo(TAttributedText& target) const {
  target.FirstIndent = FirstIndent;
  target.LineSpacing = LineSpacing;
  target.SpaceBefore = SpaceBefore;
  target.SpaceAfter = SpaceAfter;
  target.Alignment = Alignment;
  target.Shading = Shading;
  target.Tabs = Tabs;
}

// ------------------------------------------------------------------ line formatter

namespace {

// The stops used when a paragraph has none. Both the formatter and Draw ask this same object, so
// they find the same stops.
const ITabulator& DefaultTabs() {
  static const TTabs tabs(0);
  return tabs;
}

// The state of one formatting pass over a paragraph.
class TTextFormatter {
 public:
  // Data comes from c_str(), so Data[Length] is a readable zero, and the loops can read one byte
  // ahead without a length check.
  TTextFormatter(TAttributedText& paragraph, TDrawingSurface& surface)
      : P(paragraph), S(surface), Data(reinterpret_cast<const uint8_t*>(paragraph.Data().c_str())),
        Length(static_cast<int32_t>(paragraph.Data().size())) {}

  void Run();

 private:
  int32_t Width(int32_t from, int32_t to) {
    return S.TextWidth(std::string_view(reinterpret_cast<const char*>(Data) + from, static_cast<size_t>(to - from)));
  }
  int32_t MeasureString(std::string_view s) {
    ++Pos;
    return S.TextWidth(s);
  }
  // The widths of " " and "-" and the font metrics change only with the
  // font: measured once per attribute change, not once per word.
  struct FontCache {
    bool valid = false;
    int32_t space = 0, hyphen = 0, ascent = 0, descent = 0;
  };
  // The ascent includes the line gap, so the gap falls above the text of each line.
  const FontCache& Font() {
    if (!cache.valid) {
      TFontMetrics m;
      S.GetFontMetrics(m);
      cache = FontCache{true, S.TextWidth(" "), S.TextWidth("-"), m.Ascent + m.LineGap, m.Descent};
    }
    return cache;
  }
  // Any item may have changed the font, so the cached widths and metrics are dropped.
  void Apply() {
    Pos = static_cast<int32_t>(P.ApplyAttribute(S, static_cast<size_t>(Pos)));
    cache.valid = false;
  }
  void SetRunMetrics(int32_t ascent, int32_t descent);
  void UpdateRunMetrics();
  void ResolveTab();
  void ProcessTab();
  void CommitSegment();
  void MakeLine(bool pageBreak);
  void Word();
  void MainLoop();

  TAttributedText& P;
  TDrawingSurface& S;
  const uint8_t* Data;
  int32_t Length;
  int32_t LineCount = 0, MaxWidth = 0, Pos = 0, SegEnd = 0, LineStart = 0, FirstDrawn = 0;
  int32_t BreakPos = -1, BreakWidth = 0, NextStart = 0, BreakX = 0;
  int32_t LineAscent = 0, LineDescent = 0, PendingAscent = 0, PendingDescent = 0;
  bool EndsWithHyphen = false;
  int32_t SpacesAtBreak = 0, SpaceCount = 0, X = 0;
  TTabStop TabStop;
  int32_t TabItem = -1, TabStartX = 0;
  int32_t RunAscent = 0, RunDescent = 0, WordAscent = 0, WordDescent = 0;
  TTextLine* CurrentLine = nullptr;
  int32_t HyphenWidth = 0;
  FontCache cache;
  bool breakNextLine = false;  // a page break ended the line before
};

// A negative offset raises the run, so it adds to the ascent; a positive one lowers it, so it adds
// to the descent. For example, ascent 200 with offset -60 gives 260. The word's extents only ever
// grow here.
void TTextFormatter::SetRunMetrics(int32_t ascent, int32_t descent) {
  RunAscent = ascent;
  RunDescent = descent;
  int32_t offset = S.GetFont().BaselineOffset;
  if (offset < 0) RunAscent -= offset;  // raised
  else if (offset > 0) RunDescent += offset;
  WordAscent = std::max(WordAscent, RunAscent);
  WordDescent = std::max(WordDescent, RunDescent);
}

void TTextFormatter::UpdateRunMetrics() {
  const FontCache& f = Font();
  SetRunMetrics(f.ascent, f.descent);
}

// Works on the tab left open by ProcessTab. For a right tab at 2000 that opened at X 500 with 300
// of text after it, the shift is 300 and X becomes 2000; Draw later puts the pen at 2000-300 =
// 1700, so the text ends at the stop. A centred tab shifts by half the width, plus any part that
// would pass MaxWidth.
void TTextFormatter::ResolveTab() {
  if (TabItem == -1) return;
  int32_t shift = 0;
  if (TabStop.Kind == tkRight) {
    shift = X - TabStartX;
    X = TabStop.Position;
  } else if (TabStop.Kind == tkCentered) {
    shift = (X - TabStartX) / 2;
    int32_t overshoot = TabStop.Position + shift - MaxWidth;
    if (overshoot > 0) shift += overshoot;
    X = TabStop.Position;
  }
  P.SetTabShift(static_cast<size_t>(TabItem), shift);
  TabItem = -1;
}

// Left stops move X at once. Right and centred stops keep X where it is, so the text after them
// can be measured until the next tab or break resolves them. The three bytes skipped are the code
// and the shift slot, and the commit makes a break possible after the tab.
void TTextFormatter::ProcessTab() {
  ResolveTab();
  TabItem = Pos;
  TabStop = (P.Tabs ? *P.Tabs : DefaultTabs()).NextTabStop(X);
  if (TabStop.Kind != tkRight && TabStop.Kind != tkCentered) X = TabStop.Position;
  TabStartX = X;
  Pos += 3;
  CommitSegment();
}

// Records a break point at SegEnd, with the line width there including any hyphen pending. It then
// steps over spaces and attribute items up to the next drawable item, whose position becomes
// NextStart, the first byte the following line draws. BreakX is X at that point.
void TTextFormatter::CommitSegment() {
  BreakPos = SegEnd;
  BreakWidth = X + HyphenWidth;
  EndsWithHyphen = HyphenWidth != 0;
  HyphenWidth = 0;
  SpacesAtBreak = SpaceCount;
  if (Length == 0) return;
  for (;;) {
    uint8_t c = Data[Pos];
    if (c == ' ') {
      X += Font().space;
      ++Pos;
      ++SpaceCount;
      UpdateRunMetrics();
    } else if (c > ' ' || c == icEnd || c == icObject || c == icTab || c == icLineBreak || c == icPageBreak) {
      NextStart = Pos;
      BreakX = X;
      LineAscent = std::max(LineAscent, WordAscent);
      LineDescent = std::max(LineDescent, WordDescent);
      PendingAscent = WordAscent = RunAscent;
      PendingDescent = WordDescent = RunDescent;
      return;
    } else {
      Apply();
    }
  }
}

// Makes a line only when a break point has been recorded; in every case the space count is reset.
// LineStart becomes the break position, so the next line replays the attribute items between the
// break and its first drawn byte. A page-break line that gets no ascent or descent keeps a text
// height of 0.
void TTextFormatter::MakeLine(bool pageBreak) {
  if (BreakPos != -1) {
    auto line = std::make_unique<TTextLine>(&P);
    CurrentLine = line.get();
    P.Lines.push_back(std::move(line));
    ++LineCount;
    // A page break with content before it on its line ends that line where
    // it stands and moves the next line to a new page; only a break with
    // nothing before it gives the line of height 0 that starts a new page.
    bool breakHere = breakNextLine;
    breakNextLine = false;
    if (pageBreak && BreakPos > FirstDrawn) {
      pageBreak = false;
      breakNextLine = true;
      P.SetKeepWithNext(false);
    } else if (pageBreak) {
      breakHere = true;
    }
    if (breakHere) {
      CurrentLine->BreakBefore = true;
      P.SetKeepWithNext(false);
    }
    CurrentLine->UsedWidth = BreakWidth;
    CurrentLine->StartIndex = LineStart;
    CurrentLine->FirstDrawnIndex = FirstDrawn;
    CurrentLine->EndIndex = BreakPos;
    CurrentLine->EndsWithHyphen = EndsWithHyphen;
    CurrentLine->SpaceCount = SpacesAtBreak;
    if (!pageBreak) {
      CurrentLine->Descent = LineDescent;
      CurrentLine->Ascent = LineAscent;
    }
    FirstDrawn = NextStart;
    LineStart = BreakPos;
    // UsedWidth is measured from the left edge and includes the left indent. With left indent 0,
    // line width 6000 and 4000 used, a right-aligned line starts at 2000 and a centred one at
    // 1000.
    int32_t room = P.LeftIndent() + P.LineWidth - CurrentLine->UsedWidth;
    int32_t indent = P.LeftIndent() + (LineCount == 1 ? P.FirstIndent : 0);
    if (P.Alignment == taRight) indent += room;
    else if (P.Alignment == taCenter) indent += room / 2;
    CurrentLine->Indent = indent;
    BreakPos = -1;
    LineAscent = PendingAscent;
    LineDescent = PendingDescent;
    // Width measured past the break carries over to the new line: with BreakX 4000, X 4600 and
    // left indent 0, X becomes 600.
    X = X - BreakX + P.LeftIndent();
    TabStartX -= BreakX;
    BreakX = 0;
  }
  SpaceCount = 0;
}

// A word ends before a byte of 32 or below, or right after a '-', so "well-known" is measured as
// "well-" and then "known", with a break point between them.
void TTextFormatter::Word() {
  int32_t start = Pos;
  do ++Pos;
  while (Data[Pos] > ' ' && Data[Pos - 1] != '-');
  int32_t end = Pos;
  int32_t w = Width(start, end);
  int32_t h = Font().hyphen;
  bool breakFollows = Data[end - 1] == '-';
  // The test allows for a hyphen's width. On overflow the longest prefix that still fits with a
  // hyphen is kept. If no byte fits and the word cannot fit on any line, one byte is taken anyway,
  // so each word step consumes at least one byte.
  if (MaxWidth < h + (X - BreakX) + w) {
    // Not even a break at the last opportunity makes room: split the word.
    Pos = start;
    HyphenWidth = h;
    while (Pos < end && Width(start, Pos + 1) + (X - BreakX) + HyphenWidth < MaxWidth) ++Pos;
    if (Pos == start && w + h > MaxWidth) Pos = start + 1;
    if (Pos > start) SegEnd = Pos;
    w = Width(start, Pos);
    breakFollows = true;
  } else {
    SegEnd = Pos;
  }
  X += w;
  // An optional hyphen right after the word reserves the hyphen's width, in case the line breaks
  // there.
  if (Data[Pos] == icOptionalHyphen) HyphenWidth = h;
  UpdateRunMetrics();
  // The line is closed at the last recorded break point; the width measured past it carries over
  // to the next line.
  if (MaxWidth < X + HyphenWidth) MakeLine(false);
  if (breakFollows) CommitSegment();
}

// Runs until the zero that ends the string. Each branch advances Pos, so each pass moves forward.
void TTextFormatter::MainLoop() {
  for (;;) {
    uint8_t c = Data[Pos];
    if (c == icEnd) return;
    if (c > ' ') {
      Word();
      continue;
    }
    // Every paragraph starts with a row of attributes: tested apart from
    // the switch, whose jump mispredicts.
    if (c == icAttribute || c == icColor) {
      Apply();
      continue;
    }
    switch (c) {
      case icObject: {
        TGraphic* object = P.Object(ReadU16(Data + Pos + 1));
        if (object) {
          TFontMetrics m;
          X += S.MeasureGraphic(*object, m);
          cache.valid = false;
          SetRunMetrics(m.Ascent, m.Descent);
        }
        // Sets SegEnd past the object without committing, so no break point falls right after it
        // until the next commit.
        Pos += 3;
        SegEnd = Pos;
        break;
      }
      // Reserves the width of "000" for a page-number field.
      case icNumber:
        X += MeasureString("000");
        break;
      case icTab:
        ProcessTab();
        break;
      // Closes any open tab, then commits at the break item itself, so the line ends there; a page
      // break also marks the line for a new page.
      case icLineBreak:
      case icPageBreak:
        UpdateRunMetrics();
        ResolveTab();
        SegEnd = Pos;
        ++Pos;
        CommitSegment();
        MakeLine(c == icPageBreak);
        break;
      // These add width but record no break point, so the line cannot break at them.
      case icNonBreakingSpace:
        X += Font().space;
        ++Pos;
        break;
      case icNonBreakingHyphen:
        X += Font().hyphen;
        ++Pos;
        break;
      // Pos is not advanced for an optional hyphen: CommitSegment's Apply steps over it by the
      // one-byte skip in ApplyAttribute.
      case icOptionalHyphen:
      case ' ':
        CommitSegment();
        break;
      default:
        Apply();
    }
  }
}

// MaxWidth falls back to the full width when the right indent leaves less than 1. The first line
// begins at the left indent plus the first-line indent, which may be negative.
void TTextFormatter::Run() {
  MaxWidth = P.Width - P.RightIndent();
  if (MaxWidth < 1) MaxWidth = P.Width;
  X = P.LeftIndent() + P.FirstIndent;
  if (Length > 0) {
    MainLoop();
    CommitSegment();
    ResolveTab();
  }
  // A final break point at the end of the data makes the remaining text the last line. An empty
  // paragraph still takes its height from the current font.
  SegEnd = Pos;
  CommitSegment();
  if (LineAscent == 0) {
    UpdateRunMetrics();
    LineAscent = std::max(LineAscent, WordAscent);
    LineDescent = std::max(LineDescent, WordDescent);
  }
  MakeLine(false);
  // Marked as the last line so that Draw does not justify it.
  if (CurrentLine) CurrentLine->IsLastLine = true;
}

}  // namespace

// Keeps Height equal to the sum of the strips while spacing is added.
void TAttributedText::InsertSpace(size_t at, std::unique_ptr<TTextSpace> space) {
  Height += space->GetHeight();
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(space));
}

void TAttributedText::AppendSpace(std::unique_ptr<TTextSpace> space) {
  Height += space->GetHeight();
  Lines.push_back(std::move(space));
}

// Recomputes the lines from scratch, then surrounds them with spacing strips. The unframed space
// before is inserted at 0 after the top-border strip, so it sits above the border. A group's inner
// spacing keeps only the side rules, so one frame runs through the whole group.
void TAttributedText::Format(TDrawingSurface& surface, int32_t minHeight) {
  ClearItems();
  LineWidth = Width - LeftIndent() - RightIndent();
  TTextFormatter(*this, surface).Run();
  Height = 0;
  for (const auto& line : Lines) Height += line->GetHeight();

  using Sides = TVerticalSpace::Sides;
  if (FirstInGroup) {
    if (Borders && Borders->GetWidth(bsTop) + Borders->GetSpace(bsTop) > 0)
      InsertSpace(0, std::make_unique<TVerticalSpace>(this, 0, Sides{.left = true, .top = true, .right = true}));
    if (SpaceBefore > 0) InsertSpace(0, std::make_unique<TVerticalSpace>(nullptr, SpaceBefore, Sides{}));
  } else if (SpaceBefore > 0) {
    InsertSpace(0, std::make_unique<TVerticalSpace>(this, SpaceBefore, Sides{.left = true, .right = true}));
  }

  // Pads to minHeight, counting the bottom border and the space after. For example, minHeight
  // 1000, Height 600, bottom 40 and SpaceAfter 100 give a pad of 260.
  int32_t bottom = (LastInGroup && Borders) ? Borders->GetWidth(bsBottom) + Borders->GetSpace(bsBottom) : 0;
  if (bottom + Height + SpaceAfter < minHeight)
    AppendSpace(std::make_unique<TVerticalSpace>(this, minHeight - Height - bottom - SpaceAfter,
                                                 Sides{.left = true, .right = true}));
  if (LastInGroup) {
    if (bottom > 0)
      AppendSpace(std::make_unique<TVerticalSpace>(this, 0, Sides{.left = true, .right = true, .bottom = true}));
    if (SpaceAfter > 0) AppendSpace(std::make_unique<TVerticalSpace>(nullptr, SpaceAfter, Sides{}));
  } else if (SpaceAfter > 0) {
    AppendSpace(std::make_unique<TVerticalSpace>(this, SpaceAfter, Sides{.left = true, .right = true}));
  }
}

// ------------------------------------------------------------------ strips

int32_t TTextSpace::GetWidth() { return Paragraph ? Paragraph->LineWidth : 0; }

// u runs along the text and v across it, so the band works in each of the four directions. With a
// hanging indent, left is the first line's start; right stays at LeftIndent+LineWidth either way.
// Shading also covers the border spacing, while the border is drawn at the text edges.
void TTextSpace::DrawBand(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Paragraph) return;
  TAttributedText& p = *Paragraph;
  TPoint u = SignVector(direction), v = RotateQuarter(u);
  int32_t left = std::min<int32_t>(p.LeftIndent(), p.LeftIndent() + p.FirstIndent);
  int32_t right = left + p.LineWidth - std::min<int32_t>(p.FirstIndent, 0);
  int32_t spaceLeft = p.Borders ? p.Borders->GetSpace(bsLeft) : 0;
  int32_t spaceRight = p.Borders ? p.Borders->GetSpace(bsRight) : 0;
  // In the strip's own frame: along the text from `left`, across it the strip's height.
  auto rectOf = [&](int32_t from, int32_t to) {
    TPoint a = AddPoints(origin, ScalePoint(from, u));
    TPoint b = AddPoints(AddPoints(origin, ScalePoint(to, u)), ScalePoint(GetHeight(), v));
    return MakeRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
  };
  try {
    if (p.Shading == clNoBackground) {
      surface.SetBackColor(clNoBackground);
      surface.SetTransparent();
    } else {
      surface.SetBackColor(p.Shading);
      surface.FillRect(rectOf(left - spaceLeft, right + spaceRight));
    }
    if (p.Borders) DrawBorder(surface, rectOf(left, right));
  } catch (const kor::EKorError&) {
    // A band that cannot be drawn leaves the text readable.
  }
}

TVerticalSpace::TVerticalSpace(TAttributedText* paragraph, int32_t height, Sides sides) : TTextSpace(paragraph) {
  IsSpacing = true;
  StripHeight = height;
  LeftSide = sides.left;
  TopSide = sides.top;
  RightSide = sides.right;
  BottomSide = sides.bottom;
}

// TopSide and BottomSide add the border's width and spacing as 0 or 1 times; a strip of height 0
// with the bottom side set is exactly the bottom border's height.
int32_t TVerticalSpace::GetHeight() {
  int32_t height = StripHeight;
  if (Paragraph && Paragraph->Borders) {
    const IBorderDefinition& b = *Paragraph->Borders;
    height += (b.GetWidth(bsTop) + b.GetSpace(bsTop)) * TopSide +
              (b.GetWidth(bsBottom) + b.GetSpace(bsBottom)) * BottomSide;
  }
  return height;
}

void TVerticalSpace::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  DrawBand(surface, origin, direction);
}

void TVerticalSpace::DrawBorder(TDrawingSurface& surface, const TRect& rect) {
  Paragraph->Borders->DrawFrame(surface, rect, 0, TFrameSides{LeftSide, TopSide, RightSide, BottomSide});
}

// A negative LineSpacing is the exact height and a positive one a minimum: -240 gives 240, while
// 240 with ascent 200 and descent 60 gives 260.
int32_t TTextLine::GetHeight() {
  int32_t spacing = Paragraph ? Paragraph->LineSpacing : 0;
  if (spacing < 0) return -spacing;
  return std::max(Ascent + Descent, spacing);
}

// Draws only the left and right rules, outside the border spacing; the top and bottom rules belong
// to the vertical spaces.
void TTextLine::DrawBorder(TDrawingSurface& surface, const TRect& rect) {
  const IBorderDefinition& b = *Paragraph->Borders;
  int32_t left = rect.left - b.GetSpace(bsLeft), right = rect.right + b.GetSpace(bsRight);
  FillInColor(surface, MakeRect(left - b.GetWidth(bsLeft), rect.top, left, rect.bottom), b.GetColor(bsLeft));
  FillInColor(surface, MakeRect(right, rect.top, right + b.GetWidth(bsRight), rect.bottom), b.GetColor(bsRight));
}

// Justification spreads the line's unused width over its runs, in proportion to their spaces: with
// 300 left over and 6 spaces, a run holding 2 of them gets 100. A space in the line's last byte is
// not counted. The pen starts on the baseline: the origin plus the ascent (at most the line's
// height) across, plus the indent along.
void TTextLine::Draw(TDrawingSurface& surface, TPoint origin, TPoint direction) {
  if (!Paragraph) return;
  TAttributedText& p = *Paragraph;
  TColor savedBack = surface.BackColor;
  TPoint u = SignVector(direction), v = RotateQuarter(u);
  int32_t extra = 0, spaces = 0;
  if (p.Alignment == taJustify && !IsLastLine) {
    extra = p.LeftIndent() + p.LineWidth - UsedWidth;
    spaces = SpaceCount;
  }
  DrawBand(surface, origin, direction);
  surface.SetTransparent();
  Tcharstatus& font = surface.GetFont();
  font.SetAngle(u.y == 0 ? 0.0f : (u.y < 0 ? 90.0f : -90.0f));
  TPoint pen = AddPoints(AddPoints(origin, ScalePoint(std::min(GetHeight(), Ascent), v)), ScalePoint(Indent, u));
  surface.MoveTo(pen.x, pen.y);

  const std::string& data = p.Data();
  auto byte = [&](int32_t i) { return static_cast<uint8_t>(data[static_cast<size_t>(i)]); };
  bool justifying = false;
  int32_t end = std::min<int32_t>(EndIndex, static_cast<int32_t>(data.size()));
  int32_t i = StartIndex;
  while (i < end) {
    uint8_t c = byte(i);
    if (c >= ' ') {
      // Bytes before FirstDrawnIndex are the spaces left at the break; attribute items among them
      // still run, since they fall through to the code branches below.
      if (i < FirstDrawnIndex) {
        ++i;
        continue;
      }
      int32_t j = i;
      int32_t runSpaces = 0;
      while (j < end && byte(j) >= ' ') {
        if (byte(j) == ' ' && j != end - 1) ++runSpaces;
        ++j;
      }
      if (extra > 0 && spaces > 0 && runSpaces > 0) {
        int32_t share = static_cast<int32_t>(static_cast<int64_t>(extra) * runSpaces / spaces);
        extra -= share;
        spaces -= runSpaces;
        if (share != 0) {
          surface.SetJustification(share, runSpaces);
          justifying = true;
        } else if (justifying) {
          surface.SetJustification(0, 0);
          justifying = false;
        }
      } else if (justifying) {
        surface.SetJustification(0, 0);
        justifying = false;
      }
      surface.TextOut(std::string_view(data).substr(static_cast<size_t>(i), static_cast<size_t>(j - i)));
      if (j == EndIndex && EndsWithHyphen) surface.TextOut("-");
      i = j;
      continue;
    }
    if (c == icAttribute || c == icColor) {
      i = static_cast<int32_t>(p.ApplyAttribute(surface, static_cast<size_t>(i)));
      continue;
    }
    switch (c) {
      case icObject: {
        TGraphic* object = i + 2 < static_cast<int32_t>(data.size())
                                ? p.Object(ReadU16(reinterpret_cast<const uint8_t*>(data.data()) + i + 1))
                                : nullptr;
        if (object) {
          TFontMetrics m;
          int32_t width = surface.MeasureGraphic(*object, m);
          TPoint at;
          surface.GetCurrentPos(at);
          int32_t y = 0;
          if (font.GetStyle() & (fsSubscript | fsSuperscript)) y = font.BaselineOffset != 0 ? font.BaselineOffset : 30;
          // The object's bottom sits on the baseline, or 30 below it for sub- or superscript with
          // no offset set. The pen then moves on by the object's measured width.
          TPoint topLeft = AddPoints(at, ScalePoint(y - object->Height(), v));
          surface.DrawGraphic(topLeft.x, topLeft.y, *object);
          TPoint next = AddPoints(at, ScalePoint(width, u));
          surface.MoveTo(next.x, next.y);
          surface.SetTransparent();
        }
        i += 3;
        break;
      }
      // Finds the stop again from the pen's position along the text and subtracts the shift stored
      // by ResolveTab. The pen only ever moves forward.
      case icTab: {
        TPoint at;
        surface.GetCurrentPos(at);
        TPoint rel = SubtractPoints(at, origin);
        int32_t along = DotProduct(rel, u), across = DotProduct(rel, v);
        // The same stop the formatter chose for this pen position.
        TTabStop stop = (p.Tabs ? *p.Tabs : DefaultTabs()).NextTabStop(along);
        int32_t target = stop.Position - p.TabShift(static_cast<size_t>(i));
        if (target > along) {
          TPoint to = AddPoints(AddPoints(origin, ScalePoint(target, u)), ScalePoint(across, v));
          surface.MoveTo(to.x, to.y);
        }
        i += 3;
        break;
      }
      case icNonBreakingSpace:
        surface.TextOut(" ");
        ++i;
        break;
      case icNonBreakingHyphen:
        surface.TextOut("-");
        ++i;
        break;
      case icNumber:
        surface.TextOut("0");
        ++i;
        break;
      case icLineBreak:
      case icPageBreak:
      case icOptionalHyphen:
        ++i;
        break;
      default:
        i = static_cast<int32_t>(p.ApplyAttribute(surface, static_cast<size_t>(i)));
    }
  }
  // Justification and back colour are restored, since DrawBand and the runs changed them.
  surface.SetJustification(0, 0);
  if (surface.BackColor != savedBack) surface.SetBackColor(savedBack);
}

// Applies the line's attribute items without drawing, leaving the surface font as it would be
// after drawing the line.
void TTextLine::PassFormatting(TDrawingSurface& surface) {
  if (!Paragraph) return;
  TAttributedText& p = *Paragraph;
  const int32_t end = std::min<int32_t>(EndIndex, static_cast<int32_t>(p.Length()));
  for (int32_t i = StartIndex; i < end;) {
    const uint8_t c = p.At(static_cast<size_t>(i));
    if (c >= ' ') ++i;
    else if (c == icObject || c == icTab) i += 3;
    else i = static_cast<int32_t>(p.ApplyAttribute(surface, static_cast<size_t>(i)));
  }
}

// ------------------------------------------------------------------ sequences

TTextSequence::~TTextSequence() {
  // In the order they came, as the items were freed before.
  for (size_t i = 0; i < count_; ++i)
    if (At(i).owned) delete At(i).item;
}

TImage* TTextSequence::GetItem(int index) {
  if (index < 0 || static_cast<size_t>(index) >= count_) throw std::out_of_range("TTextSequence::GetItem");
  return At(static_cast<size_t>(index)).item;
}

// The first entry is kept apart from the rest. Clearing LastSurface makes the next Format run in
// full. A paragraph joins the previous paragraph's frame when both have equal borders; an item
// that is not a paragraph does not end the group.
void TTextSequence::Link(TImage* item, bool owned) {
  if (count_ == 0) first_ = Entry{item, owned};
  else rest_.push_back(Entry{item, owned});
  ++count_;
  LastSurface = nullptr;
  if (auto* paragraph = dynamic_cast<TAttributedText*>(item)) {
    paragraph->FirstInGroup = true;
    paragraph->LastInGroup = true;
    if (LastParagraph && LastParagraph->Borders && paragraph->Borders &&
        LastParagraph->Borders->IsEqual(paragraph->Borders.get())) {
      LastParagraph->LastInGroup = false;
      paragraph->FirstInGroup = false;
    }
    LastParagraph = paragraph;
  }
}

// Ownership passes to the sequence only after Link has stored the pointer.
void TTextSequence::AddItem(std::unique_ptr<TImage> item) {
  if (!item) return;
  Link(item.get(), true);
  item.release();  // the sequence holds it from here on
}

// A borrowed item is linked but not deleted by the destructor.
void TTextSequence::AddBorrowedItem(TImage* item) {
  if (item) Link(item, false);
}

// Skips formatting when the surface and width are unchanged and the height already reaches
// minHeight; Link clears this cache.
void TTextSequence::Format(TDrawingSurface& surface, int32_t minHeight) {
  if (&surface == LastSurface && Width == LastWidth && Height >= minHeight) return;
  TFormatable::Format(surface, minHeight);
  LastSurface = &surface;
  LastWidth = Width;
}

}  // namespace rtf
