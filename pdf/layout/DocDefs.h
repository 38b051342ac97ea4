#pragma once
// The document model's paragraphs, the lines a paragraph is cut into, the
// columns lines flow into and the element that holds a column's lines on a
// page, in a text box or in a table cell.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pdf/print/GraphicsState.h"

namespace pagrin {

class IFormatColumn;
class TParagraph;

// Where a frame or a positioned object stands: references (0 paragraph or
// column, 1 margin, 2 page), the kinds of x and y (0 the value; 1 left or
// top, 2 centred, 3 right or bottom, 4 inside, 5 outside) and the box.
struct TPositioning {
  uint8_t vertRef = 0, horzRef = 0, xKind = 0, yKind = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const TPositioning&, const TPositioning&) = default;
};

// Where an object with this positioning stands in `box`, the area its
// references give: its x and y kinds applied to the box, halves toward zero.
TPoint PositionInBox(const TPositioning& pos, const TRect& box);

// A paragraph's frame: its positioning, and whether text may overlay it or
// must not wrap beside it.
struct TFrameProperties {
  TPositioning pos;
  uint8_t overlay = 0, noWrap = 0;
  bool IsFrame() const {
    return pos.vertRef || pos.horzRef || pos.xKind || pos.yKind || pos.x || pos.y || pos.width;
  }
  friend bool operator==(const TFrameProperties&, const TFrameProperties&) = default;
};

class TPageGraphic;

// An object a paragraph places on the page instead of in its text.
class TPositionedObject {
 public:
  virtual ~TPositionedObject() = default;
  TPositioning positioning;
  int16_t zOrder = 0;
  TWrapMode wrapMode = TWrapMode::None;
  TWrapSide wrapSide = TWrapSide::Wider;
  // The page element for this object; nothing when there is none.
  virtual std::unique_ptr<TPageGraphic> CreateGraphic(TGraphicsState& state, int32_t sectionNumber) = 0;
};

// A line element of a column: a line of text or a table row.
class TTextElement {
 public:
  enum TFlags : uint16_t {
    FirstLine = 4, LastLine = 8, TopBorder = 16, BottomBorder = 32, LeftBorder = 64, RightBorder = 128,
    // An empty line its paragraph puts in, none of its text: the space
    // before it, a step down past an obstacle, a frame's filler.
    Filler = 256,
    // A table's heading row drawn again at the top of a column the table
    // goes on in: it heads the flow there and is no part of it.
    Repeated = 512
  };
  virtual ~TTextElement() = default;
  int32_t textWidth = 0;
  int16_t height = 0;
  TParagraph* paragraph = nullptr;
  int32_t availableWidth = 0;
  uint16_t flags = 0;
  int32_t y = 0;  // from the top of the column

  virtual int32_t GetHeight() { return height; }
  // An element taller than a whole column can be cut across columns: it
  // keeps the part that fits into `limit` and hands back the rest, an
  // element of its own; nothing when no part of it fits there. Only
  // elements that are Divisible are ever cut.
  virtual bool Divisible() { return false; }
  virtual std::unique_ptr<TTextElement> SplitAt(int32_t limit, TGraphicsState& state) {
    (void)limit;
    (void)state;
    return nullptr;
  }
  virtual void SetX(int32_t x) = 0;
  virtual int32_t GetX() = 0;
  // Draws the element of a column whose top-left corner is at `origin`.
  virtual void Draw(TGraphicsState& state, TPoint origin) = 0;
  virtual void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
    (void)pageNumber;
    (void)pageCount;
  }
};

// One object of a paragraph's object list: an embedded graphic referenced
// from the text by its index, or a positioned object.
struct TParagraphObject {
  std::unique_ptr<TXGraphic> graphic;
  std::unique_ptr<TPositionedObject> positioned;
};

class TParagraph {
 public:
  virtual ~TParagraph() = default;
  TParagraph() = default;
  TParagraph(const TParagraph&) = delete;
  TParagraph& operator=(const TParagraph&) = delete;

  uint16_t paragraphId = 0;
  TFrameProperties frame;
  TParagraph* Next() const { return next_; }
  TParagraph* Previous() const { return previous_; }
  const std::vector<TParagraphObject>& Objects() const { return objects_; }
  // Appends; the index of the new entry.
  int32_t AddObject(TParagraphObject object);

  virtual bool GetKeep() { return false; }
  virtual bool GetKeepNext() { return false; }
  virtual bool GetPageBreakBefore() { return false; }
  virtual void SetKeep(bool) {}
  virtual void SetKeepNext(bool) {}
  virtual void SetPageBreakBefore(bool) {}
  virtual int32_t GetLeftIndent() { return 0; }
  virtual int32_t GetSpaceBefore() { return 0; }
  virtual int32_t GetSpaceAfter() { return 0; }
  virtual void SetSpaceBefore(int32_t) {}
  virtual void SetSpaceAfter(int32_t) {}
  // Flows the paragraph's lines into the column.
  virtual void Format(TGraphicsState& state, IFormatColumn& column) {
    (void)state;
    (void)column;
  }
  virtual std::unique_ptr<TTextElement> CreateLine(int32_t height, int32_t width) {
    (void)height;
    (void)width;
    return nullptr;
  }
  virtual void CollectObjects(std::vector<const TParagraphObject*>& list);
  virtual void SetSectionNumber(int32_t number) { (void)number; }

 private:
  friend class TParagraphText;
  std::vector<TParagraphObject> objects_;
  TParagraph* next_ = nullptr;
  TParagraph* previous_ = nullptr;
};

// Where a paragraph's positioned objects are measured from, below the text
// before it: the space after the paragraph before it lies above, its own
// space before below, as LibreOffice places a picture anchored to it.
int32_t SpaceAboveObjects(TParagraph& paragraph);

// A positioned object of a paragraph laid out into a column, and where
// that paragraph begins there (SpaceAboveObjects included), from the
// column's top.
struct TAnchoredObject {
  TParagraph* paragraph = nullptr;
  TPositionedObject* object = nullptr;
  int32_t paragraphTop = 0;
};

// An ordered chain of paragraphs that owns them: a section, a table cell,
// a header, a footer, a text box.
class TParagraphText {
 public:
  TParagraphText() = default;
  virtual ~TParagraphText();
  TParagraphText(const TParagraphText&) = delete;
  TParagraphText& operator=(const TParagraphText&) = delete;

  void Append(std::unique_ptr<TParagraph> paragraph);
  TParagraph* First() const { return first_; }
  TParagraph* Last() const { return last_; }
  bool Empty() const { return first_ == nullptr; }
  void FormatAll(TGraphicsState& state, IFormatColumn& column);
  // FormatAll into a column of its own (a header, a footer, a table cell),
  // whose paragraphs' positioned objects stand where it places them: they
  // are handed back with where their paragraphs begin, and each is given
  // to `reached` before its paragraph is laid out.
  std::vector<TAnchoredObject> FormatAllAnchoring(
      TGraphicsState& state, IFormatColumn& column,
      const std::function<void(const TAnchoredObject&)>& reached = nullptr);
  void SetSectionNumber(int32_t number);

 private:
  TParagraph* first_ = nullptr;
  TParagraph* last_ = nullptr;
};

// Where lines go.
class IFormatColumn {
 public:
  virtual ~IFormatColumn() = default;
  // The line's y grows by `y`; the used height grows by its height.
  virtual void AddLine(std::unique_ptr<TTextElement> line, int32_t y) = 0;
  // Goes on in a new column whose first line starts with `state`.
  virtual void NewColumn(const TTextState& state) = 0;
  // The band for the next line: left and right edge, top = the used
  // height, bottom = the height still available.
  virtual void GetRect(int32_t height, TRect& rect) = 0;
  virtual int32_t GetWidth() = 0;
  // Removes the last line and hands it back; nothing when empty.
  virtual std::unique_ptr<TTextElement> RemoveLast() = 0;
  // The last line, still in the column; nothing when empty.
  virtual TTextElement* LastLine() = 0;
  // How far the next line, `height` high, steps down when nothing of it
  // fits beside what narrows its band: to just below that.
  virtual int32_t StepDown(int32_t height) {
    (void)height;
    return 60;
  }
  // Where the column's own flow starts: below the heading rows it repeats
  // at its top, where a line that cannot be cut any smaller stays.
  virtual int32_t FlowTop() { return 0; }
};

// A column's lines as one element.
class TTextLines : public TPageGraphic {
 public:
  enum TRotation : uint8_t { NoRotation = 0, BottomToTop = 1, TopToBottom = 2 };
  // The z-order of a column's text; objects below it stand behind the text.
  static constexpr int16_t kTextZOrder = 10000;
  explicit TTextLines(const TTextState& state);

  TTextState textState;
  uint8_t rotation = NoRotation;

  void Add(std::unique_ptr<TTextElement> line);
  std::unique_ptr<TTextElement> RemoveLast();
  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  TTextElement* Items(int32_t index) const { return lines_.at(static_cast<size_t>(index)).get(); }
  int32_t Bottom() const { return top + totalHeight_; }

  void Draw(TGraphicsState& state, const TRect& rect) override;
  void DoDraw(TGraphicsState& state, const TRect& rect) override { Draw(state, rect); }
  bool IsEmpty() override { return false; }
  int32_t GetHeight() override { return totalHeight_; }
  int32_t GetWidth() override { return width_; }
  void SetHeight(int32_t) override {}
  void SetWidth(int32_t value) override { width_ = value; }
  void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) override;

 private:
  std::vector<std::unique_ptr<TTextElement>> lines_;
  int32_t width_ = 0;
  int32_t totalHeight_ = 0;
};

// An unbounded column: headers, footers, text boxes, table cells.
class TSimpleFormatColumn : public IFormatColumn {
 public:
  TSimpleFormatColumn(TTextLines& lines, int32_t width) : lines_(lines), width_(width < 0 ? 0 : width) {}
  void AddLine(std::unique_ptr<TTextElement> line, int32_t y) override;
  void NewColumn(const TTextState&) override {}
  void GetRect(int32_t height, TRect& rect) override;
  int32_t GetWidth() override { return width_; }
  std::unique_ptr<TTextElement> RemoveLast() override;
  TTextElement* LastLine() override;
  int32_t UsedHeight() const { return used_; }

 private:
  TTextLines& lines_;
  int32_t left_ = 0;
  int32_t used_ = 0;
  int32_t width_;
};

}  // namespace pagrin
