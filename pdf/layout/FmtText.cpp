#include "pdf/layout/FmtText.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "library/core/KorError.h"

namespace pagrin {

namespace {

uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// How many bytes a code takes in the buffer.
int32_t CodeLength(unsigned char code) {
  switch (code) {
    case tcNumbering: case tcTextGraphic: case tcGraphic: return 3;
    case tcAttribute: case tcColour: case tcBackColour: return 7;
    default: return 1;
  }
}

bool IsAttribute(unsigned char code) { return code == tcAttribute || code == tcColour || code == tcBackColour; }

bool Hidden(TGraphicsState& state) { return (state.GetFontStyle() & fsHidden) != 0; }

int32_t Extent(TGraphicsState& state, const char* text, int32_t count) {
  TSize size;
  state.TextExtent(text, count, size);
  return size.cx;
}

// A text graphic's text cut into its words and runs of blanks, in turn.
std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (size_t from = 0; from < text.size();) {
    const bool blank = text[from] == ' ';
    size_t to = from;
    while (to < text.size() && (text[to] == ' ') == blank) ++to;
    pieces.push_back(text.substr(from, to - from));
    from = to;
  }
  return pieces;
}

}  // namespace

// ---------------------------------------------------------------------------
// Borders and tabs

TBorderDef::TBorderDef(uint32_t color) {
  for (TBorderElement& e : elements_) e.color = color;
}

void TBorderDef::Reset() {
  for (TBorderElement& e : elements_) e = TBorderElement();
}

bool TBorderDef::Equals(IBorderDefinition* other) {
  TBorderDef* def = other ? other->GetObject() : nullptr;
  if (!def) return false;
  for (int i = 0; i < 4; ++i)
    if (!(elements_[i] == def->elements_[i])) return false;
  return true;
}

IBorderDefinitionPtr DefaultBorderDefinition() {
  static const IBorderDefinitionPtr definition = std::make_shared<TBorderDef>(clNone);
  return definition;
}

uint32_t TTabs::NextTabStop(int32_t x) {
  for (int i = 0; i < count_; ++i)
    if (stops_[i].position > x)
      return static_cast<uint16_t>(stops_[i].position) | uint32_t{stops_[i].kind} << 16 |
             uint32_t{stops_[i].leader} << 24;
  // Default stops are counted in 16 bits, as they always were.
  const int16_t d = static_cast<int16_t>(defaultTab_ == 0 ? 1500 : defaultTab_);
  const int16_t x16 = static_cast<int16_t>(x);
  if (d <= 0) return static_cast<uint16_t>(x16);
  int16_t stop = static_cast<int16_t>(static_cast<int16_t>(static_cast<int16_t>(d + x16) / d) * d);
  if (stop == x16) stop = static_cast<int16_t>(stop + d);
  return static_cast<uint16_t>(stop);
}

bool TTabs::HasOwnStopAfter(int32_t x) {
  for (int i = 0; i < count_; ++i)
    if (stops_[i].position > x) return true;
  return false;
}

void TTabs::AddTab(int32_t position, uint8_t kind, uint8_t leader) {
  if (count_ >= kMaxStops) return;
  stops_[count_++] = Stop{static_cast<int16_t>(position), kind, leader};
}

// ---------------------------------------------------------------------------
// Paragraphs

std::unique_ptr<TFormatState> TDocParagraph::CreateFormatState(TGraphicsState&) {
  throw kor::EKorError("************");
}

std::unique_ptr<TTextElement> TDocParagraph::CreateLine(int32_t height, int32_t width) {
  auto line = std::make_unique<TTextLine>();
  line->height = static_cast<int16_t>(std::clamp(height, 0, 32767));
  line->availableWidth = width;
  line->paragraph = this;
  return line;
}

void TTextParagraph::Reset() {
  firstIndent = 0;
  lineSpacing = 0;
  lineSpacingMultiple = false;
  spaceBefore = 0;
  spaceAfter = 0;
  alignment = alLeft;
  shading = clNone;
  keep = keepNext = pageBreakBefore = false;
}

std::unique_ptr<TFormatState> TTextParagraph::CreateFormatState(TGraphicsState& state) {
  return std::make_unique<TTextFormatState>(*this, state);
}

void TTextParagraph::AppendText(const char* bytes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    text_ += c < 32 ? ' ' : static_cast<char>(c);
  }
  if (count > 0) hasText_ = true;
}

void TTextParagraph::AppendCode(uint8_t code) {
  text_ += static_cast<char>(code);
  hasText_ = true;
}

void TTextParagraph::AppendAttribute(uint16_t id, int32_t value) {
  text_ += static_cast<char>(tcAttribute);
  Put16(text_, id);
  Put32(text_, static_cast<uint32_t>(value));
}

void TTextParagraph::SetColour(uint32_t colour, bool background) {
  text_ += static_cast<char>(background ? tcBackColour : tcColour);
  Put16(text_, static_cast<uint16_t>(colour >> 16));
  Put32(text_, colour);
}

void TTextParagraph::AddGraphic(std::unique_ptr<TXGraphic> graphic) {
  uint8_t code = tcGraphic;
  if (dynamic_cast<TNumberingGraphic*>(graphic.get())) code = tcNumbering;
  else if (dynamic_cast<TTextGraphic*>(graphic.get())) code = tcTextGraphic;
  TParagraphObject object;
  object.graphic = std::move(graphic);
  const int32_t index = AddObject(std::move(object));
  text_ += static_cast<char>(code);
  Put16(text_, static_cast<uint16_t>(index));
}

void ApplyAttribute(TGraphicsState& state, const unsigned char* code) {
  if (code[0] == tcColour || code[0] == tcBackColour) {
    const uint32_t colour = static_cast<uint32_t>(U16(code + 1)) << 16 | (U32(code + 3) & 0xFFFF);
    if (code[0] == tcColour) state.SetFontColor(colour);
    else state.SetBackColor(colour);
    return;
  }
  if (code[0] != tcAttribute) return;
  const int32_t value = static_cast<int32_t>(U32(code + 3));
  switch (U16(code + 1)) {
    case atFontNumber: state.SetFontIndex(value); break;
    case atFontSize: state.SetFontSize(value); break;
    case atStyleBit: {
      const uint32_t style = state.GetFontStyle();
      if (value > 0 && value <= 32) state.SetFontStyle(style | 1u << (value - 1));
      else if (value < 0 && value >= -32) state.SetFontStyle(style & ~(1u << (-value - 1)));
      break;
    }
    case atStyle: state.SetFontStyle(static_cast<uint32_t>(value) & 0xFFFF); break;
    case atCharSpacing: state.SetCharSpacing(static_cast<int16_t>(value)); break;
    case atTextRise: state.SetTextRise(static_cast<int16_t>(value)); break;
    default: break;
  }
}

namespace {

enum class TLineSpan { BeforeLine, ThroughLine };

// `start` with the attribute codes of the line's paragraph replayed, those
// before the line or those in it; the caller's state is put back after.
TTextState ReplayLineAttributes(TGraphicsState& state, const TTextState& start, TTextElement& line, TLineSpan span) {
  auto* text = dynamic_cast<TTextParagraph*>(line.paragraph);
  auto* textLine = dynamic_cast<TTextLine*>(&line);
  if (!text || !textLine) return start;
  const TTextState before = CaptureTextState(state);
  RestoreTextState(state, start);
  const auto* b = reinterpret_cast<const unsigned char*>(text->Text());
  auto replay = [&](int32_t from, int32_t to) {
    for (int32_t pos = from; pos >= 0 && pos < to && pos + CodeLength(b[pos]) <= to; pos += CodeLength(b[pos]))
      if (IsAttribute(b[pos])) ApplyAttribute(state, b + pos);
  };
  if (span == TLineSpan::BeforeLine) {
    replay(0, std::min(textLine->segments[0].start, text->Length()));
  } else {
    for (const TTextLine::TSegment& segment : textLine->segments)
      replay(segment.start, std::min(segment.end, text->Length()));
  }
  const TTextState result = CaptureTextState(state);
  RestoreTextState(state, before);
  return result;
}

}  // namespace

TTextState TextStateAtLine(TGraphicsState& state, const TTextState& start, TTextElement& line) {
  return ReplayLineAttributes(state, start, line, TLineSpan::BeforeLine);
}

std::vector<TXGraphic*> GraphicsOfLine(TTextElement& line) {
  std::vector<TXGraphic*> result;
  auto* text = dynamic_cast<TTextParagraph*>(line.paragraph);
  auto* textLine = dynamic_cast<TTextLine*>(&line);
  if (!text || !textLine) return result;
  const auto* b = reinterpret_cast<const unsigned char*>(text->Text());
  for (const TTextLine::TSegment& segment : textLine->segments) {
    const int32_t end = std::min(segment.end, text->Length());
    for (int32_t pos = segment.start; pos >= 0 && pos < end && pos + CodeLength(b[pos]) <= end;
         pos += CodeLength(b[pos])) {
      if (b[pos] != tcGraphic) continue;
      const size_t index = U16(b + pos + 1);
      if (index < text->Objects().size() && text->Objects()[index].graphic)
        result.push_back(text->Objects()[index].graphic.get());
    }
  }
  return result;
}

TTextState TextStateAfterLine(TGraphicsState& state, const TTextState& start, TTextElement& line) {
  return ReplayLineAttributes(state, start, line, TLineSpan::ThroughLine);
}

bool SameBorderGroup(TParagraph* a, TParagraph* b) {
  auto* pa = dynamic_cast<TTextParagraph*>(a);
  auto* pb = dynamic_cast<TTextParagraph*>(b);
  if (!pa || !pb) return false;
  return pa->borders->Equals(pb->borders.get()) && pa->frame == pb->frame && pa->leftIndent == pb->leftIndent;
}

// ---------------------------------------------------------------------------
// Measuring

TTextFormatState::TTextFormatState(TTextParagraph& paragraph, TGraphicsState& state)
    : TFormatState(paragraph, state), text_(paragraph) {
  items_.reserve(40);
  Measure();
}

void TTextFormatState::Advance(int64_t width) { x_ = ClampLength(x_ + width); }

void TTextFormatState::AddMetrics(int32_t ascent, int32_t descent) {
  const int32_t rise = state_.GetTextRise();
  if (rise < 0) ascent += -rise;
  if (rise > 0) descent += rise;
  TItem& item = items_.back();
  item.ascent = std::max(item.ascent, ascent);
  item.descent = std::max(item.descent, descent);
}

void TTextFormatState::AddFontMetrics() {
  TTextMetricValues m;
  state_.GetTextMetrics(m);
  AddMetrics(m.values[0] + m.values[2], m.values[1]);
}

int32_t TTextFormatState::MeasureRun(int32_t pos, int32_t count) {
  // Hidden text takes no room at all.
  if (Hidden(state_)) return 0;
  const int32_t width = Extent(state_, text_.Text() + pos, count);
  Advance(width);
  AddFontMetrics();
  return width;
}

int32_t TTextFormatState::SpacedHeight(int32_t ascent, int32_t descent) const {
  const int64_t natural = int64_t{ascent} + descent;
  const int32_t s = text_.lineSpacing;
  if (text_.lineSpacingMultiple && s != 0) return ClampLength(natural * std::abs(s) / 240);
  return ClampLength(s < 0 ? -int64_t{s} : s == 0 ? natural : std::max<int64_t>(s, natural));
}

void TTextFormatState::CloseItem(int32_t pos) {
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  // A line that holds nothing but its break is as high as the font, as an
  // empty paragraph is: "A\line\line B" leaves an empty line between them.
  if (b[pos] == tcLineBreak && items_.back().ascent == 0 && items_.back().descent == 0) AddFontMetrics();
  TItem& item = items_.back();
  item.height = SpacedHeight(item.ascent, item.descent);
  item.lineBreakAfter = b[pos] == tcLineBreak;
  item.pageBreakAfter = b[pos] == tcPageBreak;
  TItem next;
  next.start = pos;
  next.x = x_;
  next.firstCode = b[pos];
  next.textState = CaptureTextState(state_);
  items_.push_back(next);
}

namespace {

// A letter or digit of the document's code page (Windows-1252).
bool IsWordCharacter(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

}  // namespace

bool TTextFormatState::DigitFollows(int32_t pos) const {
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  const int32_t length = text_.Length();
  while (pos < length && IsAttribute(b[pos]) && pos + 7 <= length) pos += 7;
  return pos < length && b[pos] >= '0' && b[pos] <= '9';
}

int32_t TTextFormatState::ScanWord(int32_t pos) {
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  const int32_t length = text_.Length();
  unsigned char last = 0;  // the word's last character so far
  for (;;) {
    const unsigned char c = b[pos];
    if (c == tcNonBreakingSpace) {
      if (!Hidden(state_)) Advance(Extent(state_, " ", 1));
      last = ' ';
      ++pos;
    } else if (c == tcNonBreakingHyphen) {
      if (!Hidden(state_)) Advance(Extent(state_, "-", 1));
      last = '-';
      ++pos;
    } else if (c == tcOptionalHyphen) {
      items_.back().hyphenAfter = true;
      items_.back().optionalHyphenWidth = Hidden(state_) ? 0 : Extent(state_, "-", 1);
      return pos + 1;
    } else if (c == '-') {
      if (!Hidden(state_)) Advance(Extent(state_, "-", 1));
      // A minus sign keeps to its number ("kr -1500"): no line ends
      // between them. A hyphen after a letter or digit ("2020-2025") is
      // one to break at.
      if (!IsWordCharacter(last) && DigitFollows(pos + 1)) {
        last = c;
        ++pos;
        continue;
      }
      items_.back().hyphenAfter = true;
      return pos + 1;
    } else if (c > ' ') {
      int32_t end = pos;
      while (b[end] > ' ' && b[end] != '-') ++end;
      MeasureRun(pos, end - pos);
      last = b[end - 1];
      pos = end;
    } else if (IsAttribute(c) && pos + 7 <= length) {
      ApplyAttribute(state_, b + pos);
      pos += 7;
    } else {
      return pos;
    }
  }
}

void TTextFormatState::Measure() {
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  const int32_t length = text_.Length();
  measuredPage_ = state_.layoutNumbers.page;
  measuredCount_ = state_.layoutNumbers.pageCount;
  TItem first;
  first.textState = CaptureTextState(state_);
  items_.push_back(first);
  int32_t pos = ScanWord(0);
  // The first item is a word, or empty when the text starts with anything
  // else; an empty one must not pass for a tab or a blank.
  if (pos > 0) items_[0].firstCode = b[0];
  for (;;) {
    const unsigned char c = b[pos];
    // A code cut short by the end of the buffer ends it.
    if (c == tcEnd || pos + CodeLength(c) > length) {
      if (items_.back().ascent == 0) AddFontMetrics();
      CloseItem(length);
      return;
    }
    switch (c) {
      case tcNumbering:
      case tcTextGraphic:
      case tcGraphic: {
        CloseItem(pos);
        const size_t index = U16(b + pos + 1);
        TXGraphic* graphic = index < text_.Objects().size() ? text_.Objects()[index].graphic.get() : nullptr;
        if (auto* textGraphic = dynamic_cast<TTextGraphic*>(graphic); textGraphic && c != tcGraphic) {
          TTextMetricValues m;
          const int32_t width = textGraphic->Measure(state_, m);
          if (textGraphic->BreaksAsText()) {
            MeasurePieces(textGraphic->text, pos, m);
          } else {
            Advance(width);
            AddMetrics(m.values[0], m.values[1]);
          }
        } else if (graphic) {
          const bool upright = state_.GetTextAngle() == 0;
          const int32_t ascent = upright ? graphic->GetHeight() : graphic->GetWidth();
          Advance(upright ? int64_t{graphic->GetWidth()} + 20 : graphic->GetHeight());
          AddMetrics(ascent, 0);
        }
        pos += 3;
        break;
      }
      case tcTab:
      case tcLineBreak:
      case tcPageBreak:
        CloseItem(pos);
        hasTab_ = hasTab_ || c == tcTab;
        ++pos;
        break;
      case ' ':
        CloseItem(pos);
        for (;;) {
          if (b[pos] == ' ') {
            int32_t end = pos;
            while (b[end] == ' ') ++end;
            items_.back().blanks = static_cast<int16_t>(items_.back().blanks + (end - pos));
            MeasureRun(pos, end - pos);
            pos = end;
          } else if (IsAttribute(b[pos]) && pos + 7 <= length) {
            ApplyAttribute(state_, b + pos);
            pos += 7;
          } else {
            break;
          }
        }
        break;
      default: {
        CloseItem(pos);
        const int32_t after = ScanWord(pos);
        pos = after > pos ? after : pos + 1;  // a byte that is no code is passed over
        break;
      }
    }
  }
}

void TTextFormatState::MeasurePieces(const std::string& text, int32_t pos, const TTextMetricValues& metrics) {
  // The line breaks are those of the text the layout's numbers give (the
  // page it is measured on, the page count of this pass); each page draws
  // its own text piece by piece into them, as a page field's digits fill
  // the room measured for them.
  const std::vector<std::string_view> pieces = Pieces(text);
  hasPieces_ = true;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) CloseItem(pos);
    TItem& item = items_.back();
    const bool blank = pieces[k][0] == ' ';
    item.part = static_cast<int32_t>(k);
    item.firstCode = blank ? uint8_t{' '} : uint8_t{tcTextGraphic};
    if (blank) item.blanks = static_cast<int16_t>(std::min<size_t>(pieces[k].size(), 32767));
    if (!Hidden(state_)) Advance(Extent(state_, pieces[k].data(), static_cast<int32_t>(pieces[k].size())));
    AddMetrics(metrics.values[0], metrics.values[1]);
  }
  if (pieces.empty()) AddMetrics(metrics.values[0], metrics.values[1]);
}

void TTextFormatState::EndSegment(TTextLine::TSegment& segment, size_t k) const {
  const TItem& item = items_[k];
  segment.end = item.part > 0 ? item.start + CodeLength(tcTextGraphic) : item.start;
  segment.partTo = item.part > 0 ? item.part : -1;
}

void TTextFormatState::MeasureForPage() {
  const TLayoutNumbers& numbers = state_.layoutNumbers;
  if (!hasPieces_ || (numbers.page == measuredPage_ && numbers.pageCount == measuredCount_)) return;
  const int32_t start = items_[next_].start, part = items_[next_].part;
  const TTextState saved = CaptureTextState(state_);
  RestoreTextState(state_, items_[0].textState);
  std::vector<TItem> before;
  before.swap(items_);
  x_ = 0;
  Measure();
  RestoreTextState(state_, saved);
  // A graphic whose text on this page has fewer pieces goes on after it.
  const size_t from = FirstItemFrom(start, part, items_.size() - 1);
  // The rest of a word cut for being wider than the line is cut again
  // where it was; the lines keep the measure they had where that fails.
  if (part == 0 && items_[from].start != start && (from == 0 || !SplitWord(from - 1, 0, start))) {
    items_.swap(before);
    return;
  }
  next_ = from;
}

size_t TTextFormatState::FirstItemFrom(int32_t start, int32_t part, size_t limit) const {
  size_t k = 0;
  while (k < limit && (items_[k].start < start || (items_[k].start == start && items_[k].part < part))) ++k;
  return k;
}

bool TTextFormatState::SplitWord(size_t index, int32_t room, int32_t at) {
  const TItem item = items_[index];
  switch (item.firstCode) {
    case ' ': case tcTab: case tcLineBreak: case tcPageBreak: case tcNumbering: case tcTextGraphic: case tcGraphic:
      return false;
    default: break;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  const int32_t end = items_[index + 1].start;
  const TTextState saved = CaptureTextState(state_);
  RestoreTextState(state_, item.textState);
  int64_t x = 0;
  int32_t split = -1, characters = 0;
  for (int32_t pos = item.start; pos < end;) {
    const unsigned char c = b[pos];
    if (IsAttribute(c) && pos + 7 <= end) {
      ApplyAttribute(state_, b + pos);
      pos += 7;
      continue;
    }
    int32_t w = 0;
    if (Hidden(state_) || c == tcOptionalHyphen) w = 0;
    else if (c == tcNonBreakingSpace) w = Extent(state_, " ", 1);
    else if (c == tcNonBreakingHyphen) w = Extent(state_, "-", 1);
    else if (c >= ' ') w = Extent(state_, reinterpret_cast<const char*>(b + pos), 1);
    if (at >= 0 ? pos >= at : x + w > room) {
      // Not even one character fits (a font larger than the page): the word
      // stays whole rather than becoming one line per character.
      if (characters > 0) split = pos;
      break;
    }
    x += w;
    ++characters;
    ++pos;
  }
  TItem rest = item;
  if (split > item.start) {
    rest.start = split;
    rest.x = ClampLength(item.x + x);
    rest.blanks = 0;
    rest.firstCode = b[split];
    rest.textState = CaptureTextState(state_);
  }
  RestoreTextState(state_, saved);
  if (split <= item.start) return false;
  items_[index].lineBreakAfter = items_[index].pageBreakAfter = false;
  items_[index].hyphenAfter = false;
  items_[index].optionalHyphenWidth = 0;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index) + 1, rest);
  return true;
}

int32_t TTextFormatState::DecimalWidth(size_t first, size_t end, int32_t whole) {
  // Amounts stand at their decimal comma, as the offices align them; a
  // number without one ends at the stop.
  const auto* b = reinterpret_cast<const unsigned char*>(text_.Text());
  const int32_t length = text_.Length();
  for (size_t k = first; k < end; ++k) {
    const TItem& item = items_[k];
    const int32_t stop = items_[k + 1].start;
    int32_t comma = -1;
    for (int32_t pos = item.start; pos < stop && pos < length; pos += std::max(CodeLength(b[pos]), 1))
      if (b[pos] == ',') {
        comma = pos;
        break;
      }
    if (comma < 0) continue;
    const TTextState saved = CaptureTextState(state_);
    RestoreTextState(state_, item.textState);
    int64_t x = 0;
    for (int32_t pos = item.start; pos < comma;) {
      const unsigned char c = b[pos];
      if (IsAttribute(c) && pos + 7 <= comma) {
        ApplyAttribute(state_, b + pos);
        pos += 7;
        continue;
      }
      if (!Hidden(state_)) {
        if (c == tcNonBreakingSpace) x += Extent(state_, " ", 1);
        else if (c == tcNonBreakingHyphen) x += Extent(state_, "-", 1);
      }
      int32_t run = pos;
      while (run < comma && b[run] >= ' ') ++run;
      if (run > pos) {
        if (!Hidden(state_)) x += Extent(state_, reinterpret_cast<const char*>(b + pos), run - pos);
        pos = run;
      } else {
        pos += std::max(CodeLength(c), 1);
      }
    }
    RestoreTextState(state_, saved);
    return ClampLength(int64_t{item.x} - items_[first].x + x);
  }
  return whole;
}

// ---------------------------------------------------------------------------
// Cutting lines

bool TTextFormatState::MayBreakBefore(size_t k, size_t count) const {
  if (k >= count) return true;
  const uint8_t code = items_[k].firstCode;
  if (code == ' ' || code == tcLineBreak || code == tcPageBreak) return true;
  // After a hyphen only a word goes on: a tab, a field or a picture after
  // one keeps to it as it does to any word.
  const bool word = code > ' ' || code == tcNonBreakingSpace || code == tcNonBreakingHyphen || IsAttribute(code);
  return word && items_[k - 1].hyphenAfter;
}

int TTextFormatState::NextLine(int32_t width, TTextState& textState, std::unique_ptr<TTextElement>& result) {
  result.reset();
  if (next_ + 1 >= items_.size()) return LastLine;
  MeasureForPage();
  size_t count = items_.size() - 1;  // the last item only closes the others
  if (next_ >= count) return LastLine;
  std::unique_ptr<TTextElement> element = text_.CreateLine(0, width);
  auto* line = static_cast<TTextLine*>(element.get());
  textState = items_[next_].textState;
  line->segments[0].start = items_[next_].start;
  line->segments[0].partFrom = items_[next_].part;

  int32_t stopPos = text_.leftIndent + (lineCount_ == 0 ? text_.firstIndent : 0);
  uint8_t stopKind = tkLeft;
  if (text_.inTableCell && !hasTab_) {
    for (int32_t x = -1; text_.tabs->HasOwnStopAfter(x);) {
      const uint32_t stop = text_.tabs->NextTabStop(x);
      const int32_t position = static_cast<int16_t>(stop & 0xFFFF);
      if (static_cast<uint8_t>(stop >> 16) == tkDecimal) {
        stopPos = position;
        stopKind = tkDecimal;
        break;
      }
      if (position <= x) break;
      x = position;
    }
  }
  int32_t limit = 0;
  int32_t segmentStart = items_[next_].x;
  size_t current = 0, positioned = 0;
  const size_t firstOnLine = next_;
  size_t runFirst = next_;  // the first item after the last tab
  auto place = [&] {
    const int32_t w = items_[next_].x - segmentStart;
    int32_t p = stopPos;
    if (stopKind == tkRight) p = stopPos - w;
    else if (stopKind == tkCentred) p = stopPos - w / 2;
    else if (stopKind == tkDecimal) p = stopPos - DecimalWidth(runFirst, next_, w);
    return std::max(p, limit);
  };
  auto endX = [&] { return place() + (items_[next_].x - segmentStart); };
  // A segment after the one a stop places (a field, a symbol, a picture)
  // keeps its distance from that one's start until the stop's run is whole:
  // a right or centred stop moves the whole run, so its place is known only
  // at the run's end.
  auto newSegment = [&] {
    EndSegment(line->segments[current], next_);
    TTextLine::TSegment segment;
    segment.start = items_[next_].start;
    segment.partFrom = items_[next_].part;
    segment.x = items_[next_].x - segmentStart;
    line->segments.push_back(segment);
    current = line->segments.size() - 1;
  };
  auto placeRun = [&](int32_t x) {
    line->segments[positioned].x = x;
    for (size_t k = positioned + 1; k < line->segments.size(); ++k) line->segments[k].x += x;
  };

  // The line holds the tallest of its items above the baseline and the
  // deepest below it: a picture stands on the baseline over the text's
  // descent, not down into it.
  int32_t maxAscent = 0;
  auto grow = [&](const TItem& item) {
    maxAscent = std::max(maxAscent, item.ascent);
    line->maxDescent = std::max(line->maxDescent, item.descent);
    const int32_t height = std::max(item.height, SpacedHeight(maxAscent, line->maxDescent));
    line->height = static_cast<int16_t>(std::clamp<int32_t>(std::max<int32_t>(line->height, height), 0, 32767));
  };
  for (;;) {
    const TItem& item = items_[next_];
    grow(item);
    if (item.firstCode == tcNumbering) {
      newSegment();
      const size_t index = U16(reinterpret_cast<const unsigned char*>(text_.Text()) + item.start + 1);
      const auto* field = index < text_.Objects().size()
                              ? dynamic_cast<const TNumberingGraphic*>(text_.Objects()[index].graphic.get())
                              : nullptr;
      if (field)
        line->segments[current].number = field->kind == TNumberingGraphic::PageNumber    ? -2
                                         : field->kind == TNumberingGraphic::PageCount ? -3
                                                                                       : text_.sectionNumber;
    } else if (item.firstCode == tcTextGraphic || item.firstCode == tcGraphic) {
      newSegment();
    } else if (item.firstCode == tcTab) {
      const int32_t p = place();
      placeRun(p);
      limit = p + (item.x - segmentStart);
      const uint32_t stop = text_.tabs->NextTabStop(limit);
      stopPos = static_cast<int16_t>(stop & 0xFFFF);
      stopKind = static_cast<uint8_t>(stop >> 16);
      if (stopKind > tkDecimal) stopKind = tkLeft;
      uint8_t leader = static_cast<uint8_t>(stop >> 24);
      // A hanging indent is a stop of the first line, as word processors set
      // a list's items: the text after a label that ends before the indent
      // starts at the indent, even where a default stop lies between them;
      // only a stop the paragraph sets itself comes first. A label that
      // reaches the indent goes on to the next stop, so that it never
      // touches the text.
      if (lineCount_ == 0 && text_.firstIndent < 0 && limit < text_.leftIndent &&
          (stopPos > text_.leftIndent || !text_.tabs->HasOwnStopAfter(limit))) {
        stopPos = text_.leftIndent;
        stopKind = tkLeft;
        leader = 0;
      }
      segmentStart = item.x;
      runFirst = next_ + 1;
      newSegment();
      positioned = current;
      line->segments[current].leader = leader;
      line->segments[current].leaderFrom = limit;
    }
    line->blankCount = static_cast<int16_t>(line->blankCount + item.blanks);
    if (next_ > 0 && items_[next_ - 1].firstCode == tcGraphic) newSegment();
    ++next_;
    // Overflow is looked at before a break ends the line, so the last word
    // before a break wraps like any other instead of running past the edge.
    if (endX() > width && !(stopKind == tkRight && place() > limit)) {
      // What stays on the line when the last item leaves it must be more
      // than the attribute codes a paragraph opens with: a picture wider
      // than the line at a paragraph's start would leave a line of nothing
      // as high as the picture above itself.
      auto holdsSomething = [&](size_t end) {
        for (size_t k = firstOnLine; k < end; ++k)
          if (items_[k + 1].x != items_[k].x || items_[k].firstCode == tcTab || items_[k].firstCode == tcGraphic ||
              items_[k].firstCode == tcTextGraphic || items_[k].firstCode == tcNumbering)
            return true;
        return false;
      };
      // A word wider than the whole line breaks where the line ends; on
      // paper the rest of it would be gone.
      const size_t word = next_ - 1;
      if (!holdsSomething(word) && SplitWord(word, width - (endX() - (items_[next_].x - items_[word].x)))) {
        ++count;
        break;
      }
      // The line ends at the last place it may end where what stays on it
      // fits: a compound whose part before the hyphen does not fit goes to
      // the next line whole. Only where no such place fits does the old
      // rule hold, and the word runs past the edge.
      size_t fitting = 0;
      const size_t lowest = std::max(firstOnLine + 1, runFirst);
      for (size_t k = next_; k >= lowest && fitting == 0; --k) {
        // Before a blank run the break at its start is the one to weigh.
        if (!MayBreakBefore(k, count) || items_[k - 1].firstCode == ' ' || !holdsSomething(k)) continue;
        const size_t placed = next_;
        next_ = k;
        const int64_t end = int64_t{endX()} + (k < count && items_[k].firstCode != ' ' &&
                                                       items_[k].firstCode != tcLineBreak &&
                                                       items_[k].firstCode != tcPageBreak
                                                   ? items_[k - 1].optionalHyphenWidth
                                                   : 0);
        next_ = placed;
        if (end <= width) fitting = k;
      }
      if (fitting > 0) {
        next_ = fitting;
        // The blanks of the items that left the line leave its count.
        int32_t blanks = 0;
        for (size_t k = firstOnLine; k < next_; ++k) blanks += items_[k].blanks;
        line->blankCount = static_cast<int16_t>(blanks);
      } else {
        while ((next_ >= count || items_[next_].firstCode == ' ' || items_[next_].firstCode == tcLineBreak ||
                items_[next_].firstCode == tcPageBreak) &&
               next_ - firstOnLine > 1 && holdsSomething(next_ - 1))
          --next_;
      }
      // A word wider than the line keeps the blanks after it, which the line
      // drops as trailing blanks, instead of sending them to a line of their
      // own.
      if (next_ < count && items_[next_].firstCode == ' ' && items_[next_ - 1].firstCode != ' ') {
        const TItem& blank = items_[next_];
        grow(blank);
        line->blankCount = static_cast<int16_t>(line->blankCount + blank.blanks);
        ++next_;
      }
      break;
    }
    if (item.lineBreakAfter || item.pageBreakAfter) break;
    if (next_ >= count) break;
  }

  line->textWidth = endX();
  EndSegment(line->segments[current], next_);
  line->endOffset = items_[next_].start;
  const TItem& last = items_[next_ - 1];
  if (last.firstCode == ' ') {
    line->endOffset = last.start;
    line->textWidth -= items_[next_].x - last.x;
    line->blankCount = static_cast<int16_t>(line->blankCount - last.blanks);
  } else if (last.optionalHyphenWidth > 0 && line->endOffset > 0 &&
             static_cast<unsigned char>(text_.Text()[line->endOffset - 1]) == tcOptionalHyphen) {
    // An optional hyphen the line ends with is drawn, so it takes its room:
    // a right-aligned or justified line puts it at the edge, not past it.
    line->textWidth = ClampLength(int64_t{line->textWidth} + last.optionalHyphenWidth);
  }
  placeRun(place());
  if (text_.alignment == alRight || text_.alignment == alCentred) {
    const int32_t shift = text_.alignment == alRight ? width - line->textWidth : (width - line->textWidth) / 2;
    for (TTextLine::TSegment& segment : line->segments) {
      segment.x += shift;
      segment.leaderFrom += shift;
    }
  }

  const int code = last.pageBreakAfter ? PageBreak : next_ >= count ? LastLine : MoreLines;
  if (lineCount_ == 0) {
    line->flags |= TTextElement::FirstLine;
    if (!SameBorderGroup(text_.Previous(), &text_)) line->flags |= TTextElement::TopBorder;
  }
  if (code == LastLine) {
    line->flags |= TTextElement::LastLine;
    if (!SameBorderGroup(&text_, text_.Next())) line->flags |= TTextElement::BottomBorder;
  }
  ++lineCount_;
  result = std::move(element);
  return code;
}

void TTextFormatState::UndoLine(std::unique_ptr<TTextElement> line) {
  if (next_ == 0) return;
  auto* textLine = dynamic_cast<TTextLine*>(line.get());
  const int32_t start = textLine ? textLine->segments[0].start : 0;
  // A line may start inside a graphic's text, whose items share its start.
  const int32_t part = textLine ? textLine->segments[0].partFrom : 0;
  next_ = FirstItemFrom(start, part, next_ - 1);
  --lineCount_;
}

// ---------------------------------------------------------------------------
// Flowing a paragraph into a column

void TDocParagraph::Format(TGraphicsState& state, IFormatColumn& column) {
  uint16_t borderFlags = 0;
  if (borders->GetWidth(bsLeft) > 0 && borders->GetColor(bsLeft) != clNone) borderFlags |= TTextElement::LeftBorder;
  if (borders->GetWidth(bsRight) > 0 && borders->GetColor(bsRight) != clNone)
    borderFlags |= TTextElement::RightBorder;
  std::unique_ptr<TFormatState> formatState = CreateFormatState(state);

  int16_t before = static_cast<int16_t>(GetSpaceBefore());
  int16_t after = Previous() ? static_cast<int16_t>(Previous()->GetSpaceAfter()) : int16_t{0};
  // Items of a list in one style stand without their spacing between them.
  const auto* self = dynamic_cast<const TTextParagraph*>(this);
  const auto* previous = dynamic_cast<const TTextParagraph*>(Previous());
  if (self && previous && self->styleNumber == previous->styleNumber) {
    if (self->contextualSpace) before = 0;
    if (previous->contextualSpace) after = 0;
  }
  const int32_t spacing = std::max(before, after);
  TRect r;
  column.GetRect(0, r);
  if (spacing > 0) {
    std::unique_ptr<TTextElement> line = CreateLine(spacing, r.right - r.left);
    line->flags |= TTextElement::Filler;
    if (SameBorderGroup(Previous(), this)) line->flags |= borderFlags;
    column.AddLine(std::move(line), r.top);
  }

  // The lines this call produced, with the text state each starts with.
  std::vector<std::pair<const TTextElement*, TTextState>> produced;
  auto produce = [&](int32_t width, std::unique_ptr<TTextElement>& line) {
    TTextState textState;
    const int d = formatState->NextLine(std::max(0, width), textState, line);
    if (line) {
      line->flags |= borderFlags;
      produced.emplace_back(line.get(), textState);
    }
    return d;
  };
  auto undo = [&](std::unique_ptr<TTextElement> line) {
    std::erase_if(produced, [&](const auto& entry) { return entry.first == line.get(); });
    formatState->UndoLine(std::move(line));
  };
  auto startState = [&](const TTextElement* line) {
    for (const auto& [element, textState] : produced)
      if (element == line) return textState;
    return CaptureTextState(state);
  };

  int32_t i = 0;
  int32_t steps = 0;  // empty lines stepping down past obstacles
  constexpr int32_t kMaxStepsDown = 5000;  // 300000 twips, some 5 metres
  column.GetRect(0, r);
  for (;;) {
    std::unique_ptr<TTextElement> line;
    int d = produce(r.right - r.left, line);
    if (!line) break;
    TRect r2;
    column.GetRect(line->GetHeight(), r2);
    if (r2.right - r2.left < r.right - r.left) {
      // An object beside this band narrows it: the line is cut again.
      undo(std::move(line));
      d = produce(r2.right - r2.left, line);
      r = r2;
      if (!line) break;
    }
    const int32_t band = r.right - r.left;
    if ((line->textWidth > band || band <= 0) && band < column.GetWidth() && steps < kMaxStepsDown) {
      // Nothing fits beside the obstacle: the text moves down past it. A
      // line that just fills the band fits; a band of no width (an object
      // with no text beside it) holds no line at all, not even an empty
      // one. A column without a bottom (a frame) beside an object of
      // absurd height stops stepping after a while and takes the text there.
      const int32_t height = line->GetHeight();
      undo(std::move(line));
      line = CreateLine(column.StepDown(height), r.right - r.left);
      line->flags |= TTextElement::Filler;
      d = TFormatState::MoreLines;
      ++steps;
    }
    const TTextState lineStart = startState(line.get());
    const bool last = d == TFormatState::LastLine;
    // A line taller than a whole column (a table row with a long cell) is
    // cut where the column ends and goes on in the next ones, instead of
    // running off the page. A part that no column can hold any better is
    // placed as it is.
    bool remainder = false;
    auto room = [&r] { return int64_t{r.bottom} - r.top; };  // a column without a foot has all room
    while (line->GetHeight() > room() && line->GetHeight() > r.bottom && line->Divisible()) {
      std::unique_ptr<TTextElement> rest = line->SplitAt(ClampLength(room()), state);
      if (rest) {
        column.AddLine(std::move(line), r.top);
        line = std::move(rest);
        remainder = true;
      } else if (r.top <= column.FlowTop()) {
        break;
      }
      column.NewColumn(lineStart);
      column.GetRect(0, r);
    }
    column.AddLine(std::move(line), r.top);
    column.GetRect(0, r);
    if (room() < 0 && !remainder) {
      const int n = GetWidowControl() && (last || i == 1) ? 2 : 1;
      int given = 0;
      TTextState restart = lineStart;
      for (int k = 0; k < n; ++k) {
        TTextElement* tail = column.LastLine();
        if (!tail || tail->paragraph != this) break;
        std::unique_ptr<TTextElement> back = column.RemoveLast();
        const bool fromFormatState = std::any_of(produced.begin(), produced.end(),
                                                 [&](const auto& p) { return p.first == back.get(); });
        if (fromFormatState) {
          restart = startState(back.get());
          undo(std::move(back));
          ++given;
        }
        // A spacing or filler line taken back is dropped.
      }
      column.NewColumn(restart);
      column.GetRect(0, r);
      for (int k = 0; k < given; ++k) {
        std::unique_ptr<TTextElement> again;
        d = produce(r.right - r.left, again);
        if (!again) break;
        column.AddLine(std::move(again), r.top);
        column.GetRect(0, r);
      }
    }
    if (d == TFormatState::PageBreak) {
      column.NewColumn(lineStart);
      column.GetRect(0, r);
    }
    ++i;
    // A band left without width beside an object does not end the paragraph:
    // its lines step down past the object. Only a column of no width does.
    if (d == TFormatState::LastLine || d == TFormatState::PageBreak || column.GetWidth() <= 0) break;
  }
}

// ---------------------------------------------------------------------------
// Drawing a line

int32_t TTextLine::GetHeight() {
  int32_t h = height;
  auto* p = dynamic_cast<TDocParagraph*>(paragraph);
  if (p) {
    if ((flags & FirstLine) && (flags & TopBorder)) h += p->borders->GetWidth(bsTop) + p->borders->GetSpacing(bsTop);
    if ((flags & LastLine) && (flags & BottomBorder))
      h += p->borders->GetWidth(bsBottom) + p->borders->GetSpacing(bsBottom);
  }
  return h;
}

void TTextLine::ResolvePageNumbers(int32_t page, int32_t count) {
  pageNumber = page;
  pageCount = count;
  for (TSegment& segment : segments) {
    if (segment.number == -2) segment.number = page;
    else if (segment.number == -3) segment.number = count;
  }
}

namespace {

// Turns `p` about `centre` by n quarter turns (positive: counter-clockwise).
TPoint Turn(TPoint p, TPoint centre, int n) {
  int32_t dx = p.x - centre.x, dy = p.y - centre.y;
  for (int k = 0; k < n; ++k) std::tie(dx, dy) = std::make_pair(dy, -dx);
  for (int k = 0; k > n; --k) std::tie(dx, dy) = std::make_pair(-dy, dx);
  return TPoint{centre.x + dx, centre.y + dy};
}

}  // namespace

void TTextLine::Draw(TGraphicsState& state, TPoint origin) {
  auto* p = dynamic_cast<TTextParagraph*>(paragraph);
  const int n = state.GetTextAngle() / 900;
  const TPoint q = Turn(TPoint{origin.x, origin.y + y}, origin, n);
  auto at = [&](int32_t dx, int32_t dy) { return Turn(TPoint{q.x + dx, q.y + dy}, q, n); };
  auto fill = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const TPoint a = at(left, top), b = at(right, bottom);
    state.FillRect(TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
  };

  int32_t extra = 0, blanks = 0;
  if (p && p->alignment == alJustified && !(flags & LastLine)) {
    extra = availableWidth - textWidth;
    blanks = blankCount;
  }
  const uint32_t brush = state.GetBrushColor();

  // The paragraph's rectangle, relative to the line's corner.
  const int32_t leftIndent = p ? p->leftIndent : 0, firstIndent = p ? p->firstIndent : 0;
  int32_t left = std::min(leftIndent, leftIndent + firstIndent), right = availableWidth;
  const int32_t top = 0, bottom = GetHeight();
  auto* borders = dynamic_cast<TDocParagraph*>(paragraph) ? static_cast<TDocParagraph*>(paragraph)->borders.get()
                                                           : nullptr;
  int32_t baseline = height - maxDescent;
  if (borders && (flags & FirstLine) && (flags & TopBorder))
    baseline += borders->GetWidth(bsTop) + borders->GetSpacing(bsTop);
  if (borders) {
    left -= borders->GetSpacing(bsLeft);
    right += borders->GetSpacing(bsRight);
  }
  if (p && p->shading != clNone) {
    state.SetBrushColor(p->shading);
    fill(left, top, right, bottom);
  }
  if (borders) {
    auto bar = [&](int side, int32_t l, int32_t t, int32_t r, int32_t b) {
      // A side without colour or width is not drawn.
      if (borders->GetColor(side) == clNone || borders->GetWidth(side) <= 0) return;
      state.SetBrushColor(borders->GetColor(side));
      fill(l, t, r, b);
    };
    if (flags & LeftBorder) bar(bsLeft, left - borders->GetWidth(bsLeft), top, left, bottom);
    if (flags & RightBorder) bar(bsRight, right, top, right + borders->GetWidth(bsRight), bottom);
    if (flags & BottomBorder) bar(bsBottom, left, bottom - borders->GetWidth(bsBottom), right, bottom);
    if (flags & TopBorder) bar(bsTop, left, top, right, top + borders->GetWidth(bsTop));
  }
  if (state.GetBrushColor() != brush) state.SetBrushColor(brush);

  if (!p) return;
  const auto* b = reinterpret_cast<const unsigned char*>(p->Text());
  const int32_t length = p->Length();
  size_t seg = 0;
  TPoint pen = at(segments[0].x, baseline);
  state.TextOutAt(pen.x, pen.y, "", 0);
  int32_t pos = segments[0].start;
  auto text = [&](const char* bytes, int32_t count) {
    if (!Hidden(state)) state.TextOut(bytes, count);
  };
  // A leader fills the gap before its stop's text with whole characters of
  // the font in force at the tab, as the offices draw it.
  auto drawLeader = [&](const TSegment& segment) {
    static const char kLeaders[] = {'.', '\xB7', '-', '_', '_', '='};
    if (segment.leader == 0 || segment.leader > sizeof kLeaders || Hidden(state)) return;
    const char c = kLeaders[segment.leader - 1];
    const int32_t w = Extent(state, &c, 1);
    const int64_t room = int64_t{segment.x} - segment.leaderFrom;
    if (w <= 0 || room < w) return;
    const std::string dots(static_cast<size_t>(std::min<int64_t>(room / w, 4096)), c);
    const TPoint from = at(segment.x - static_cast<int32_t>(dots.size()) * w, baseline);
    state.TextOutAt(from.x, from.y, dots.data(), static_cast<int32_t>(dots.size()));
  };
  // The width justification has spread over the blanks so far moves the
  // segments after them (a symbol, a field, a picture) with their text; a
  // tab's segment stands where its stop is.
  int32_t spread = 0;
  // Blanks the line counts for justification get their share of it, in a
  // run of text or in the run of a graphic's text.
  auto justify = [&](int32_t runBlanks) {
    if (extra <= 0 || blanks <= 0 || runBlanks <= 0) return;
    // A page's text of a graphic may have more blanks than the one the
    // line was measured with: it never takes more than the whole width.
    const int32_t share = std::min(runBlanks, blanks);
    const int32_t e = extra * share / blanks;
    extra -= e;
    blanks -= share;
    if (e > 0) state.SetTextJustify(e, runBlanks);
    spread += e;
  };
  // The pieces of the text graphic at `code` (its text for this line's page)
  // the current segment holds; the blanks that end the line are not drawn.
  auto drawPieces = [&](const std::string& graphicText, int32_t code) {
    const std::vector<std::string_view> pieces = Pieces(graphicText);
    const TSegment& segment = segments[seg];
    size_t from = code == segment.start ? static_cast<size_t>(std::max(segment.partFrom, 0)) : 0;
    size_t to = code + 3 == segment.end && segment.partTo >= 0 ? static_cast<size_t>(segment.partTo) : pieces.size();
    to = std::min(to, pieces.size());
    if (seg + 1 == segments.size() && code + 3 >= segment.end)
      while (to > from && pieces[to - 1][0] == ' ') --to;
    if (from >= to) return;
    const char* first = pieces[from].data();
    const char* last = pieces[to - 1].data() + pieces[to - 1].size();
    int32_t runBlanks = 0;
    for (size_t k = from; k < to; ++k)
      if (pieces[k][0] == ' ') runBlanks += static_cast<int32_t>(pieces[k].size());
    justify(runBlanks);
    text(first, static_cast<int32_t>(last - first));
  };
  for (;;) {
    if (pos >= segments[seg].end) {
      if (seg + 1 >= segments.size()) break;
      ++seg;
      pos = segments[seg].start;
      if (pos < length && b[pos] == tcTab) spread = 0;
      drawLeader(segments[seg]);
      pen = at(segments[seg].x + spread, baseline);
      state.TextOutAt(pen.x, pen.y, "", 0);
      continue;
    }
    const unsigned char c = b[pos];
    if (c == tcEnd || pos + CodeLength(c) > length) break;
    switch (c) {
      case tcNumbering: {
        const size_t index = U16(b + pos + 1);
        const auto* field = index < p->Objects().size()
                                ? dynamic_cast<const TNumberingGraphic*>(p->Objects()[index].graphic.get())
                                : nullptr;
        const std::string digits =
            field ? field->Printed(segments[seg].number) : std::to_string(segments[seg].number);
        if (!Hidden(state)) state.TextOutAt(pen.x, pen.y, digits.data(), static_cast<int32_t>(digits.size()));
        pos += 3;
        break;
      }
      case tcTextGraphic:
      case tcGraphic: {
        const size_t index = U16(b + pos + 1);
        TXGraphic* graphic = index < p->Objects().size() ? p->Objects()[index].graphic.get() : nullptr;
        if (auto* textGraphic = dynamic_cast<TTextGraphic*>(graphic)) {
          const TLayoutNumbers numbers = state.layoutNumbers;
          if (pageNumber > 0) {
            state.layoutNumbers.page = pageNumber;
            state.layoutNumbers.pageCount = pageCount;
          }
          TTextMetricValues m;
          textGraphic->Measure(state, m);
          state.layoutNumbers = numbers;
          if (textGraphic->BreaksAsText()) {
            drawPieces(textGraphic->text, pos);
            pos += 3;
            break;
          }
          state.DrawGraphic(pen.x, pen.y - m.values[0], graphic);
        } else if (graphic) {
          const int32_t h = graphic->GetHeight(), w = graphic->GetWidth();
          state.DrawGraphic(n % 2 != 0 ? pen.x - w : pen.x, pen.y - h, graphic);
        }
        pos += 3;
        break;
      }
      case tcNonBreakingSpace: text(" ", 1); ++pos; break;
      case tcNonBreakingHyphen: text("-", 1); ++pos; break;
      case tcOptionalHyphen:
        if (seg + 1 == segments.size() && pos + 1 == segments[seg].end) text("-", 1);
        ++pos;
        break;
      case tcAttribute:
      case tcColour:
      case tcBackColour:
        ApplyAttribute(state, b + pos);
        pos += 7;
        break;
      default:
        if (c >= ' ' && pos < endOffset) {
          const int32_t stop = std::min(endOffset, segments[seg].end);
          int32_t end = pos;
          while (end < stop && b[end] >= ' ') ++end;
          int32_t runBlanks = 0;
          for (int32_t k = pos; k < end; ++k)
            if (b[k] == ' ' && k + 1 != endOffset) ++runBlanks;
          justify(runBlanks);
          text(reinterpret_cast<const char*>(b + pos), end - pos);
          pos = end;
        } else {
          ++pos;
        }
        break;
    }
  }
  state.SetTextJustify(0, 0);
  if (state.GetBrushColor() != brush) state.SetBrushColor(brush);
}

// ---------------------------------------------------------------------------
// Text graphics

void TTextGraphic::Draw(TGraphicsState& state, const TRect& rect) {
  TTextMetricValues m;
  Measure(state, m);
  state.TextOutAt(rect.left, rect.top + m.values[0], "", 0);
  DrawText(state);
}

int32_t TNumberingGraphic::Measure(TGraphicsState& state, TTextMetricValues& metrics) {
  state.GetTextMetrics(metrics);
  TLayoutNumbers& numbers = state.layoutNumbers;
  if (kind == PageCount) numbers.pageCountMeasured = true;
  const int32_t number = kind == PageNumber ? numbers.page : kind == PageCount ? numbers.pageCount : numbers.section;
  const std::string printed = number > 0 ? Printed(number) : text;
  return Extent(state, printed.data(), static_cast<int32_t>(printed.size()));
}

std::string TNumberingGraphic::Printed(int32_t number) const {
  const bool roman = kind != PageCount && (numberFormat == 2 || numberFormat == 3);
  if (!roman || number <= 0 || number >= 4000) return std::to_string(number);
  static const struct {
    int value;
    const char* upper;
    const char* lower;
  } kNumerals[] = {{1000, "M", "m"}, {900, "CM", "cm"}, {500, "D", "d"}, {400, "CD", "cd"}, {100, "C", "c"},
                   {90, "XC", "xc"}, {50, "L", "l"},    {40, "XL", "xl"}, {10, "X", "x"},    {9, "IX", "ix"},
                   {5, "V", "v"},    {4, "IV", "iv"},   {1, "I", "i"}};
  std::string out;
  for (const auto& numeral : kNumerals)
    for (; number >= numeral.value; number -= numeral.value) out += numberFormat == 2 ? numeral.upper : numeral.lower;
  return out;
}

namespace {

// A code of a symbol font as writers give it in \u (U+F020-U+F0FF): the
// drawing state knows whether its font is one.
bool SymbolFontCode(char16_t c) { return c >= 0xF020 && c <= 0xF0FF; }

}  // namespace

int32_t TUniCodeSymbolGraphic::Measure(TGraphicsState& state, TTextMetricValues& metrics) {
  TSize size;
  if ((state.GetCapabilities() & 1) || SymbolFontCode(symbol)) state.TextExtentWide(&symbol, 1, size);
  else state.TextExtent(text.data(), text.empty() ? 0 : 1, size);
  metrics = TTextMetricValues();
  metrics.values[0] = size.cy;
  return size.cx;
}

void TUniCodeSymbolGraphic::DrawText(TGraphicsState& state) {
  if ((state.GetCapabilities() & 1) || SymbolFontCode(symbol)) state.TextOutWide(&symbol, 1);
  else state.TextOut(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace pagrin
