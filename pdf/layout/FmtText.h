#pragma once
// Text paragraphs: their compact content buffer and its writer, tab stops,
// borders, the line breaker that cuts a paragraph into lines of a given
// width, the flow of lines into a column and the drawing of a line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/layout/DocDefs.h"

namespace pagrin {

// Codes of the content buffer below 32.
enum TTextCode : uint8_t {
  tcEnd = 0, tcNumbering = 3, tcTextGraphic = 4, tcGraphic = 5, tcAttribute = 6, tcColour = 8, tcTab = 9,
  tcLineBreak = 10, tcBackColour = 11, tcPageBreak = 12, tcNonBreakingSpace = 24, tcNonBreakingHyphen = 25,
  tcOptionalHyphen = 28
};
// Attribute ids of code 6.
enum TAttributeId : uint16_t {
  atFontNumber = 1, atFontSize = 2, atStyleBit = 3, atStyle = 4, atCharSpacing = 5, atTextRise = 7
};

// One side of a border.
class TBorderElement {
 public:
  uint8_t style = 0;  // the RTF border kind, kept only
  uint32_t color = 0;
  int16_t width = 0;
  int16_t spacing = 0;  // between the text and the border
  void AssignTo(TBorderElement& target) const { target = *this; }
  friend bool operator==(const TBorderElement&, const TBorderElement&) = default;
};

enum TBorderSide { bsLeft = 0, bsTop = 1, bsRight = 2, bsBottom = 3 };

class TBorderDef;

class IBorderDefinition {
 public:
  virtual ~IBorderDefinition() = default;
  virtual TBorderDef* GetObject() = 0;
  virtual int32_t GetWidth(int side) = 0;
  virtual int32_t GetSpacing(int side) = 0;
  virtual uint32_t GetColor(int side) = 0;
  virtual uint8_t GetStyle(int side) = 0;
  virtual bool Equals(IBorderDefinition* other) = 0;
  virtual TBorderElement& GetElement(int side) = 0;
};
using IBorderDefinitionPtr = std::shared_ptr<IBorderDefinition>;

class TBorderDef : public IBorderDefinition {
 public:
  explicit TBorderDef(uint32_t color = clNone);
  void Reset();
  TBorderDef* GetObject() override { return this; }
  int32_t GetWidth(int side) override { return elements_[side & 3].width; }
  int32_t GetSpacing(int side) override { return elements_[side & 3].spacing; }
  uint32_t GetColor(int side) override { return elements_[side & 3].color; }
  uint8_t GetStyle(int side) override { return elements_[side & 3].style; }
  bool Equals(IBorderDefinition* other) override;
  TBorderElement& GetElement(int side) override { return elements_[side & 3]; }

 private:
  TBorderElement elements_[4];
};

// The definition every paragraph without borders shares: no width, no colour.
IBorderDefinitionPtr DefaultBorderDefinition();

enum TTabKind : uint8_t { tkLeft = 0, tkRight = 1, tkCentred = 2, tkDecimal = 3 };

class TTabs;

class ITabulatorar {
 public:
  virtual ~ITabulatorar() = default;
  // Bits 0-15 the position, bits 16-23 the kind, bits 24-31 the leader
  // drawn before the stop (the RTF leader kind: 0 none, 1 dots, 2 middle
  // dots, 3 hyphens, 4 underline, 5 thick line, 6 equal signs).
  virtual uint32_t NextTabStop(int32_t x) = 0;
  virtual void AddTab(int32_t position, uint8_t kind, uint8_t leader = 0) = 0;
  // Whether one of the set's own stops, not a default one, lies beyond x.
  virtual bool HasOwnStopAfter(int32_t x) = 0;
  virtual void SetDefaultTab(int32_t width) = 0;
  virtual TTabs* GetObject() = 0;
  // How many holders share the set.
  virtual int32_t GetRefCount() = 0;
};
using ITabulatorarPtr = std::shared_ptr<ITabulatorar>;

class TTabs : public ITabulatorar, public std::enable_shared_from_this<TTabs> {
 public:
  static constexpr int kMaxStops = 33;
  explicit TTabs(int32_t defaultTab = 720) : defaultTab_(defaultTab) {}
  uint32_t NextTabStop(int32_t x) override;
  // A stop past the 33rd is dropped.
  void AddTab(int32_t position, uint8_t kind, uint8_t leader = 0) override;
  bool HasOwnStopAfter(int32_t x) override;
  void SetDefaultTab(int32_t width) override { defaultTab_ = width; }
  TTabs* GetObject() override { return this; }
  int32_t GetRefCount() override { return static_cast<int32_t>(weak_from_this().use_count()); }
  int32_t Count() const { return count_; }

 private:
  struct Stop {
    int16_t position = 0;
    uint8_t kind = 0;
    uint8_t leader = 0;
  };
  Stop stops_[kMaxStops];
  uint8_t count_ = 0;
  int32_t defaultTab_;
};

class TFormatState;

class TDocParagraph : public TParagraph {
 public:
  TDocParagraph() : borders(DefaultBorderDefinition()) {}
  IBorderDefinitionPtr borders;
  virtual void SetWidowControl(bool) {}
  virtual bool GetWidowControl() { return false; }
  // Raises for a paragraph kind that has no format state.
  virtual std::unique_ptr<TFormatState> CreateFormatState(TGraphicsState& state);
  void Format(TGraphicsState& state, IFormatColumn& column) override;
  // An empty line of this paragraph: spacing before it, a step down past an
  // obstacle, the filler of a frame. Text paragraphs and table rows alike
  // flow through Format, which asks every paragraph for such lines.
  std::unique_ptr<TTextElement> CreateLine(int32_t height, int32_t width) override;
};

enum TAlignment : uint8_t { alLeft = 0, alRight = 1, alCentred = 2, alJustified = 3, alDistributed = 4 };

class TTextParagraph : public TDocParagraph {
 public:
  TTextParagraph() { Reset(); }

  ITabulatorarPtr tabs = std::make_shared<TTabs>();
  uint8_t alignment = alLeft;
  bool keep = false, keepNext = false, pageBreakBefore = false, widowControl = false;
  uint32_t shading = clNone;
  int16_t lineSpacing = 0;  // < 0 exactly, 0 automatic, > 0 at least
  // The line spacing is a multiple of single spacing in 240ths instead.
  bool lineSpacingMultiple = false;
  int16_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
  int16_t spaceBefore = 0, spaceAfter = 0;
  // The paragraph's style (\s) and whether it adds no space before or
  // after itself next to a paragraph of the same style (\contextualspace,
  // as Word writes its lists).
  int16_t styleNumber = 0;
  bool contextualSpace = false;
  // The paragraph stands in a table cell, where text without a tab stands
  // at the cell's first decimal stop, as word processors place amounts.
  bool inTableCell = false;
  int32_t sectionNumber = 0;

  // The content; Text()[Length()] is always 0.
  const char* Text() const { return text_.c_str(); }
  int32_t Length() const { return static_cast<int32_t>(text_.size()); }
  bool HasText() const { return hasText_; }
  bool IsEmpty() const { return !hasText_ && Objects().empty(); }

  virtual void Reset();

  bool GetKeep() override { return keep; }
  bool GetKeepNext() override { return keepNext; }
  bool GetPageBreakBefore() override { return pageBreakBefore; }
  void SetKeep(bool value) override { keep = value; }
  void SetKeepNext(bool value) override { keepNext = value; }
  void SetPageBreakBefore(bool value) override { pageBreakBefore = value; }
  int32_t GetLeftIndent() override { return leftIndent; }
  int32_t GetSpaceBefore() override { return spaceBefore; }
  int32_t GetSpaceAfter() override { return spaceAfter; }
  void SetSpaceBefore(int32_t value) override { spaceBefore = static_cast<int16_t>(value); }
  void SetSpaceAfter(int32_t value) override { spaceAfter = static_cast<int16_t>(value); }
  void SetSectionNumber(int32_t number) override { sectionNumber = number; }
  void SetWidowControl(bool value) override { widowControl = value; }
  bool GetWidowControl() override { return widowControl; }
  std::unique_ptr<TFormatState> CreateFormatState(TGraphicsState& state) override;

  // Writers. Bytes below 32 in text are written as blanks: the buffer keeps
  // them for its codes.
  void AppendText(const char* bytes, int32_t count);
  void AppendText(const std::string& bytes) { AppendText(bytes.data(), static_cast<int32_t>(bytes.size())); }
  void AppendCode(uint8_t code);
  void AppendTab() { AppendCode(tcTab); }
  void AppendLineBreak() { AppendCode(tcLineBreak); }
  void AppendPageBreak() { AppendCode(tcPageBreak); }
  void AppendNonBreakingSpace() { AppendCode(tcNonBreakingSpace); }
  void AppendNonBreakingHyphen() { AppendCode(tcNonBreakingHyphen); }
  void AppendOptionalHyphen() { AppendCode(tcOptionalHyphen); }
  void SetFontNumber(int32_t number) { AppendAttribute(atFontNumber, number); }
  void SetFontSize(int32_t twips) { AppendAttribute(atFontSize, twips); }
  void SetStyleBit(int bit, bool on) { AppendAttribute(atStyleBit, on ? bit + 1 : -(bit + 1)); }
  void SetStyle(uint32_t style) { AppendAttribute(atStyle, static_cast<int32_t>(style)); }
  void SetCharSpacing(int32_t twips) { AppendAttribute(atCharSpacing, twips); }
  void SetTextRise(int32_t twips) { AppendAttribute(atTextRise, twips); }
  void SetColour(uint32_t colour, bool background);
  // Takes the graphic into the object list and refers to it from the text.
  void AddGraphic(std::unique_ptr<TXGraphic> graphic);

 private:
  void AppendAttribute(uint16_t id, int32_t value);
  std::string text_;
  bool hasText_ = false;
};

// Applies the attribute change at `code` (codes 6, 8 and 11) to the state.
void ApplyAttribute(TGraphicsState& state, const unsigned char* code);

// True when both are text paragraphs that draw their borders as one box.
bool SameBorderGroup(TParagraph* a, TParagraph* b);

// The text attributes in force where `line` starts: `start` with the
// attribute codes of the line's paragraph before it replayed.
TTextState TextStateAtLine(TGraphicsState& state, const TTextState& start, TTextElement& line);
// The pictures (not the text graphics) a line of text holds.
std::vector<TXGraphic*> GraphicsOfLine(TTextElement& line);
// The text attributes in force after `line`, drawn from `start`.
TTextState TextStateAfterLine(TGraphicsState& state, const TTextState& start, TTextElement& line);

class TFormatState {
 public:
  enum TResult { MoreLines = 0, LastLine = 1, PageBreak = 2 };
  TFormatState(TParagraph& paragraph, TGraphicsState& state) : paragraph_(paragraph), state_(state) {}
  virtual ~TFormatState() = default;
  // The next line of `width`, with the text state at its start; no line when
  // every part of the paragraph is placed.
  virtual int NextLine(int32_t width, TTextState& textState, std::unique_ptr<TTextElement>& line) = 0;
  // Takes a line back: the next line starts where it started.
  virtual void UndoLine(std::unique_ptr<TTextElement> line) = 0;

 protected:
  TParagraph& paragraph_;
  TGraphicsState& state_;
};

class TTextLine : public TTextElement {
 public:
  struct TSegment {
    int32_t x = 0;  // from the column's left edge
    int32_t start = 0, end = 0;
    int32_t number = 0;  // a numbering field's value; -2 page number, -3 page count
    // A segment a tab stop places with a leader: the leader's kind and where
    // it starts, the end of the text before the tab.
    uint8_t leader = 0;
    int32_t leaderFrom = 0;
    // The pieces of a text graphic that breaks as text (its words and its
    // runs of blanks, counted from 0) the segment holds: from `partFrom` of
    // a graphic it starts at, up to `partTo` of one it ends in; -1 to its end.
    int32_t partFrom = 0, partTo = -1;
  };
  TTextLine() : segments(1) {}
  int32_t maxDescent = 0;
  int16_t blankCount = 0;
  int32_t endOffset = 0;  // where the drawable text ends, trailing blanks left out
  std::vector<TSegment> segments;
  // The page the line prints on and the page count, once known: fields
  // computed from them draw their text for that page.
  int32_t pageNumber = 0, pageCount = 0;

  int32_t GetHeight() override;
  void SetX(int32_t x) override { segments[0].x = x; }
  int32_t GetX() override { return segments[0].x; }
  void Draw(TGraphicsState& state, TPoint origin) override;
  void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) override;
};

class TTextFormatState : public TFormatState {
 public:
  // Measures the paragraph; afterwards the state holds the attributes in
  // force at its end.
  TTextFormatState(TTextParagraph& paragraph, TGraphicsState& state);
  int NextLine(int32_t width, TTextState& textState, std::unique_ptr<TTextElement>& line) override;
  void UndoLine(std::unique_ptr<TTextElement> line) override;

  struct TItem {
    int32_t start = 0;
    int32_t x = 0;
    int32_t ascent = 0, descent = 0;
    int32_t height = 0;
    int16_t blanks = 0;
    bool lineBreakAfter = false, pageBreakAfter = false;
    uint8_t firstCode = 0;
    // The word ends with a hyphen (a line may end after it), and the width
    // of the hyphen an optional one shows there; 0 for a hyphen of the text.
    bool hyphenAfter = false;
    int32_t optionalHyphenWidth = 0;
    // In a text graphic that breaks as text, the piece the item holds; its
    // start is the graphic's code. 0 for every other item.
    int32_t part = 0;
    TTextState textState;
  };
  // Every item and the closing one after them, whose x is the full width.
  const std::vector<TItem>& Items() const { return items_; }

 private:
  void Measure();
  // Measures the paragraph again when the line to come stands on another
  // page than the one its text graphics were measured for; the next line
  // starts where it would have.
  void MeasureForPage();
  // The first item at or after piece `part` of what starts at `start`;
  // `limit` when none before it is.
  size_t FirstItemFrom(int32_t start, int32_t part, size_t limit) const;
  // The height of a line of this ascent and descent, the paragraph's line
  // spacing applied.
  int32_t SpacedHeight(int32_t ascent, int32_t descent) const;
  void CloseItem(int32_t pos);
  // Cuts the word of item `index` where it reaches `room` (at `at` when
  // given), the rest an item of its own after it; false when not even its
  // first character fits.
  bool SplitWord(size_t index, int32_t room, int32_t at = -1);
  // The width of the run of items [first, end) up to its first decimal
  // comma; `whole` when it has none.
  int32_t DecimalWidth(size_t first, size_t end, int32_t whole);
  // The items of a text graphic at `pos` that breaks as text: one for each
  // of its words and runs of blanks, `metrics` the graphic's.
  void MeasurePieces(const std::string& text, int32_t pos, const TTextMetricValues& metrics);
  // Ends `segment` where item `k` starts, inside a graphic's text when the
  // item is one of its later pieces.
  void EndSegment(TTextLine::TSegment& segment, size_t k) const;
  void AddMetrics(int32_t ascent, int32_t descent);
  void AddFontMetrics();
  // The running width grows; a paragraph wider than any page stops growing
  // at the layout's bound instead of overflowing.
  void Advance(int64_t width);
  int32_t MeasureRun(int32_t pos, int32_t count);
  int32_t ScanWord(int32_t pos);
  // Whether the next character at or after pos (past attribute changes) is a digit.
  bool DigitFollows(int32_t pos) const;
  // Whether the line may end before item `k`: at a blank, a break, the
  // paragraph's end, or after a word's hyphen.
  bool MayBreakBefore(size_t k, size_t count) const;
  TTextParagraph& text_;
  std::vector<TItem> items_;
  int32_t x_ = 0;
  bool hasTab_ = false;  // the paragraph holds a tab
  size_t next_ = 0;
  int32_t lineCount_ = 0;
  // Whether a graphic's text breaks as text, and the page and page count
  // the layout gave when it was measured.
  bool hasPieces_ = false;
  int32_t measuredPage_ = 0, measuredCount_ = 0;
};

// A graphic drawn as text in the current font.
class TTextGraphic : public TXGraphic {
 public:
  int32_t width = 0, height = 0;
  std::string text;
  virtual void DrawText(TGraphicsState& state) { state.TextOut(text.data(), static_cast<int32_t>(text.size())); }
  // The width; `metrics` gets the ascent, descent and extra leading.
  virtual int32_t Measure(TGraphicsState& state, TTextMetricValues& metrics) = 0;
  // Whether its text breaks into lines at its blanks as the paragraph's own
  // words do (a field's result of many words) rather than standing whole.
  virtual bool BreaksAsText() const { return false; }

  void Draw(TGraphicsState& state, const TRect& rect) override;
  void DoDraw(TGraphicsState& state, const TRect& rect) override { Draw(state, rect); }
  bool IsEmpty() override { return false; }
  int32_t GetHeight() override { return height; }
  int32_t GetWidth() override { return width; }
  void SetHeight(int32_t value) override { height = value; }
  void SetWidth(int32_t value) override { width = value; }
};

// A page-number, section-number or page-count field; it is as wide as the
// number the layout says it prints, two digits where that is not known.
class TNumberingGraphic : public TTextGraphic {
 public:
  enum TKind : uint8_t { PageNumber = 0, SectionNumber = 1, PageCount = 2 };
  explicit TNumberingGraphic(uint8_t fieldKind = PageNumber, uint8_t format = 0)
      : kind(fieldKind), numberFormat(format) {
    text = "00";
  }
  uint8_t kind;
  // 2 upper-case roman numerals, 3 lower-case (\pgnucrm, \pgnlcrm, and their
  // section forms); page numbers and section numbers are drawn so, page
  // counts and every other format in decimal.
  uint8_t numberFormat;
  int32_t Measure(TGraphicsState& state, TTextMetricValues& metrics) override;
  // The number as this field prints it.
  std::string Printed(int32_t number) const;
};

// One UTF-16 character with an 8-bit stand-in.
class TUniCodeSymbolGraphic : public TTextGraphic {
 public:
  TUniCodeSymbolGraphic(char16_t character, std::string fallback) : symbol(character) { text = std::move(fallback); }
  char16_t symbol;
  int32_t Measure(TGraphicsState& state, TTextMetricValues& metrics) override;
  void DrawText(TGraphicsState& state) override;
};

}  // namespace pagrin
