/*
 * Implements the layout model's positioning arithmetic, the paragraph chain and the columns that
 * lines flow into. TParagraphText owns its paragraphs through raw next and previous links, which
 * Append sets and its destructor frees; formatting walks that chain, and each paragraph adds lines
 * to an IFormatColumn. TSimpleFormatColumn passes each line on to a TTextLines and tracks the used
 * height, which GetRect reports as the top of the next band. Heights are summed in 64 bits and
 * passed through ClampLength before they are stored back.
 */
#include "pdf/layout/DocDefs.h"

namespace pagrin {

// Kinds other than those listed keep pos.x or pos.y. Example: in a box 1000 wide, a centred object
// 300 wide gives x = 350, so the point is box.left + 350; an object wider than the box gets a
// negative offset.
TPoint PositionInBox(const TPositioning& pos, const TRect& box) {
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  int32_t x = pos.x, y = pos.y;
  switch (pos.xKind) {
    case 1: case 4: x = 0; break;
    case 2: x = (w - pos.width) / 2; break;
    case 3: case 5: x = w - pos.width; break;
    default: break;
  }
  switch (pos.yKind) {
    case 1: y = 0; break;
    case 2: y = (h - pos.height) / 2; break;
    case 3: y = h - pos.height; break;
    default: break;
  }
  return TPoint{box.left + x, box.top + y};
}

// The first paragraph of a chain has none before it and gets 0.
int32_t SpaceAboveObjects(TParagraph& paragraph) {
  return paragraph.Previous() ? paragraph.Previous()->GetSpaceAfter() : 0;
}

int32_t TParagraph::AddObject(TParagraphObject object) {
  objects_.push_back(std::move(object));
  return static_cast<int32_t>(objects_.size() - 1);
}

// The pointers point into objects_ and stay valid only while it does not grow.
void TParagraph::CollectObjects(std::vector<const TParagraphObject*>& list) {
  for (const TParagraphObject& object : objects_) list.push_back(&object);
}

// next is read before the delete, because the paragraph holding it is freed.
TParagraphText::~TParagraphText() {
  for (TParagraph* p = first_; p;) {
    TParagraph* next = p->next_;
    delete p;
    p = next;
  }
}

// The chain takes ownership from the unique_ptr, and the first append also sets first_.
void TParagraphText::Append(std::unique_ptr<TParagraph> paragraph) {
  TParagraph* p = paragraph.release();
  p->previous_ = last_;
  p->next_ = nullptr;
  if (last_) last_->next_ = p;
  else first_ = p;
  last_ = p;
}

void TParagraphText::FormatAll(TGraphicsState& state, IFormatColumn& column) {
  for (TParagraph* p = first_; p; p = p->Next()) p->Format(state, column);
}

std::vector<TAnchoredObject> TParagraphText::FormatAllAnchoring(
    TGraphicsState& state, IFormatColumn& column, const std::function<void(const TAnchoredObject&)>& reached) {
  std::vector<TAnchoredObject> anchored;
  for (TParagraph* p = first_; p; p = p->Next()) {
    // Read before Format, so above.top is the used height before this paragraph's lines: with 500
    // used and 120 after the previous paragraph, paragraphTop is 620.
    TRect above;
    column.GetRect(0, above);
    std::vector<const TParagraphObject*> objects;
    p->CollectObjects(objects);
    for (const TParagraphObject* object : objects)
      if (object->positioned) {
        anchored.push_back(TAnchoredObject{p, object->positioned.get(), above.top + SpaceAboveObjects(*p)});
        if (reached) reached(anchored.back());
      }
    p->Format(state, column);
  }
  return anchored;
}

void TParagraphText::SetSectionNumber(int32_t number) {
  for (TParagraph* p = first_; p; p = p->Next()) p->SetSectionNumber(number);
}

// ---------------------------------------------------------------------------

TTextLines::TTextLines(const TTextState& state) : textState(state) { zOrder = kTextZOrder; }

// The heights of a column's lines add up within the layout's bound: a
// frame or a cell has no foot that stops them.
void TTextLines::Add(std::unique_ptr<TTextElement> line) {
  totalHeight_ = ClampLength(int64_t{totalHeight_} + line->GetHeight());
  lines_.push_back(std::move(line));
}

// Returns null on an empty list; the height removed is clamped like the height added.
std::unique_ptr<TTextElement> TTextLines::RemoveLast() {
  if (lines_.empty()) return nullptr;
  std::unique_ptr<TTextElement> line = std::move(lines_.back());
  lines_.pop_back();
  totalHeight_ = ClampLength(int64_t{totalHeight_} - line->GetHeight());
  return line;
}

void TTextLines::Draw(TGraphicsState& state, const TRect& rect) {
  state.SetTextAngle(rotation == BottomToTop ? 900 : rotation == TopToBottom ? -900 : 0);
  RestoreTextState(state, textState);
  const TPoint origin{rect.left + left, rect.top + top};
  for (const auto& line : lines_) line->Draw(state, origin);
}

void TTextLines::ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
  for (const auto& line : lines_) line->ResolvePageNumbers(pageNumber, pageCount);
}

// ---------------------------------------------------------------------------

void TSimpleFormatColumn::AddLine(std::unique_ptr<TTextElement> line, int32_t y) {
  line->y = ClampLength(int64_t{line->y} + y);
  used_ = ClampLength(int64_t{used_} + line->GetHeight());
  lines_.Add(std::move(line));
}

// The height is ignored: the band starts at the used height, its right edge equals the width
// because left_ stays 0, and its bottom is INT_MAX, so it never runs short.
void TSimpleFormatColumn::GetRect(int32_t, TRect& rect) { rect = TRect{left_, used_, width_, INT_MAX}; }

std::unique_ptr<TTextElement> TSimpleFormatColumn::RemoveLast() {
  std::unique_ptr<TTextElement> line = lines_.RemoveLast();
  // The used height shrinks only when a line came back.
  if (line) used_ = ClampLength(int64_t{used_} - line->GetHeight());
  return line;
}

TTextElement* TSimpleFormatColumn::LastLine() {
  return lines_.Count() > 0 ? lines_.Items(lines_.Count() - 1) : nullptr;
}

}  // namespace pagrin
