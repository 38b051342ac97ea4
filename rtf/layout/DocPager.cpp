/*
 * Lays a document out onto pages. Each section's items are placed one after another in the current
 * column at a cursor that moves down, and the formatter moves to the next column or page when an
 * item does not fit. Positioned items are queued for the page and resolved against the flow, the
 * margins or the page. Items that wrap become obstacles in a free-space profile, which holds the
 * left and right limits as step functions of y, so flowing items move down to a band wide enough
 * for them. Pending holds the children of items kept with the next until the next item is placed.
 * THFPageFormatter adds headers, footers, numbering and section breaks, and TWinPageFormatter
 * draws on a surface; PrintDocument first runs a counting pass that draws nothing when the
 * document shows a page total.
 */
#include "rtf/layout/DocPager.h"

#include <algorithm>

#include "rtf/layout/Tables.h"

namespace rtf {

// ------------------------------------------------------------------ positioned items

void TPageRelative::SetLeft(int32_t x) {
  // The whole position is read and written back, so only one coordinate changes.
  TPoint p = GetPosition();
  p.x = x;
  SetPosition(p);
}

void TPageRelative::SetTop(int32_t y) {
  TPoint p = GetPosition();
  p.y = y;
  SetPosition(p);
}

namespace {

// Positions and sizes of positioned items come from the document and may lie
// at the far ends of the coordinates: they are resolved in 64 bits and held
// to the 32-bit range.
int32_t ResolveX(int32_t x, int64_t areaWidth, int32_t width) {
  // The two right-hand values align the item's right edge with the area's right edge, and
  // posInside puts it at 0. Centring halves the spare width: area 1000 and width 200 give 400. Any
  // other value is an offset, used as it is.
  switch (x) {
    case posRight:
    case posOutside:
      return SaturateTwips(areaWidth - width);
    case posInside:
      return 0;
    case posCenterX:
      return SaturateTwips((areaWidth - width) / 2);
    default:
      return x;
  }
}

int32_t ResolveY(int32_t y, int64_t areaHeight, int32_t height) {
  switch (y) {
    case posInLine:
      return 0;
    case posBottom:
      return SaturateTwips(areaHeight - height);
    case posCenterY:
      return SaturateTwips((areaHeight - height) / 2);
    default:
      return y;
  }
}

bool IsSpacing(const TImage* item) { return item && item->SpacingFlag(); }
bool BreaksBefore(const TImage* item) { return item && item->BreakBeforeFlag(); }

// Area sizes are taken in 64 bits, so an area running from a very negative left edge to a very
// positive right edge does not overflow.
TPoint ResolvedPosition(const poqnode& node) {
  TPageRelative& item = *node.Item;
  TPoint p = item.GetPosition();
  return {ResolveX(p.x, int64_t{node.Area.right} - node.Area.left, item.GetWidth()),
          ResolveY(p.y, int64_t{node.Area.bottom} - node.Area.top, item.GetHeight())};
}

}  // namespace

TPoint SectionPageSize(const TTextSection& section, const TDocument& document) {
  // The section's own size wins when it is positive; otherwise the paper size is used.
  int32_t width = section.PageWidth > 0 ? section.PageWidth : document.PaperWidth;
  int32_t height = section.PageHeight > 0 ? section.PageHeight : document.PaperHeight;
  // Only a portrait shape is swapped: 12240 by 15840 becomes 15840 by 12240, and a size that is
  // already wider stays as it is.
  if (section.Landscape && width < height) std::swap(width, height);
  return {width, height};
}

// ------------------------------------------------------------------ free-space profile

TProfilSekvens CombineProfiles(const TProfilSekvens& first, const TProfilSekvens& second) {
  // A profile is [v0, y1, v1, y2, v2 ...], meaning value v0 until y1, then v1, and so on.
  // Combining takes the larger value at every y, visits the break points in order and keeps only
  // real changes. For example, {0, 100, 50, 200, 0} combined with {10} gives {10, 100, 50, 200,
  // 10}. An empty profile returns the other one.
  if (first.empty()) return second;
  if (second.empty()) return first;
  int32_t a = first[0], b = second[0];
  int32_t current = std::max(a, b);
  TProfilSekvens out{current};
  size_t i = 1, j = 1;
  while (i + 1 < first.size() || j + 1 < second.size()) {
    int32_t y;
    // Of two equal break points the second sequence's comes first.
    if (j + 1 < second.size() && (i + 1 >= first.size() || second[j] <= first[i])) {
      y = second[j];
      b = second[j + 1];
      j += 2;
    } else {
      y = first[i];
      a = first[i + 1];
      i += 2;
    }
    int32_t value = std::max(a, b);
    if (value != current) {
      out.push_back(y);
      out.push_back(value);
      current = value;
    }
  }
  return out;
}

// The right limits are stored negated, so the larger value is also the tighter limit, and
// CombineProfiles serves both sides.
TSpalteProfil::TSpalteProfil(int32_t left, int32_t right)
    : LeftProfile{left}, RightProfile{-right}, left_(left), right_(right) {}

void TSpalteProfil::AddObstacle(const TRect& rect) {
  // An obstacle that covers an edge of the column limits that side, and one wider than the column
  // limits both.
  bool limitsLeft = left_ >= rect.left && left_ <= rect.right;
  bool limitsRight = right_ >= rect.left && right_ <= rect.right;
  if (!limitsLeft && !limitsRight && rect.left > left_ && rect.right < right_) {
    // An obstacle wholly inside the column blocks its narrower side, so text flows on the wider
    // side. In a column from 0 to 1000, an obstacle from 700 to 900 leaves 100 on the right and
    // 700 on the left, so it limits the right and the run is 0 to 700.
    if (right_ - rect.right < rect.left - left_) limitsRight = true;
    else limitsLeft = true;
  }
  // The limit applies only from the obstacle's top to its bottom, with kNoLimit above and below.
  if (limitsLeft) LeftProfile = CombineProfiles(LeftProfile, {kNoLimit, rect.top, rect.right, rect.bottom, kNoLimit});
  if (limitsRight)
    RightProfile = CombineProfiles(RightProfile, {kNoLimit, rect.top, -rect.left, rect.bottom, kNoLimit});
}

// Walks the break points of both profiles in order. Between two break points the left and right
// limits are fixed. The result is the first band of positive width and height whose bottom is at
// or below y. After the last break point the band runs to kFarDown.
TRect TSpalteProfil::FreeRun(int32_t y) const {
  size_t i = 1, j = 1;
  int32_t left = LeftProfile.at(0), negRight = RightProfile.at(0);
  int32_t top = kNoLimit;
  for (;;) {
    bool moreLeft = i + 1 < LeftProfile.size(), moreRight = j + 1 < RightProfile.size();
    if (!moreLeft && !moreRight) return MakeRect(left, top, -negRight, kFarDown);
    // The band ends at the nearer next break point of the two profiles.
    int32_t bottom = !moreRight || (moreLeft && LeftProfile[i] <= RightProfile[j]) ? LeftProfile[i] : RightProfile[j];
    if (left < -negRight && bottom >= y && bottom > top) return MakeRect(left, top, -negRight, bottom);
    // Every sequence with a break point here moves on.
    if (moreLeft && LeftProfile[i] == bottom) {
      left = LeftProfile[i + 1];
      i += 2;
    }
    if (moreRight && RightProfile[j] == bottom) {
      negRight = RightProfile[j + 1];
      j += 2;
    }
    top = bottom;
  }
}

// ------------------------------------------------------------------ page formatter

TPageFormatter::TPageFormatter() { SetColumnCount(1); }

TRect TPageFormatter::GetContentRect() {
  return MakeRect(PageRect.left + Margins.left, PageRect.top + Margins.top, PageRect.right - Margins.right,
                  PageRect.bottom - Margins.bottom);
}

void TPageFormatter::SetColumnCount(int32_t count) {
  // A count below 1 would divide by zero; a huge one leaves no width.
  Columns = std::clamp(count, 1, kMaxColumns);
  // The column index is kept inside the new count.
  if (Column >= Columns) Column = 0;
  RebuildProfile();
}

int32_t TPageFormatter::ColumnWidthIn(const TRect& content) const {
  // For example, content 10000 wide with 2 columns and spacing 500 gives (10000 - 500) / 2 = 4750,
  // and the second column starts 4750 + 500 = 5250 from the left.
  return (content.right - content.left - (Columns - 1) * ColumnSpacing) / Columns;
}

int32_t TPageFormatter::ColumnLeftIn(const TRect& content) const {
  return content.left + (ColumnWidthIn(content) + ColumnSpacing) * Column;
}

int32_t TPageFormatter::ColumnWidth() { return ColumnWidthIn(GetContentRect()); }
int32_t TPageFormatter::ColumnLeft() { return ColumnLeftIn(GetContentRect()); }
int32_t TPageFormatter::ColumnRight() {
  const TRect content = GetContentRect();
  return ColumnLeftIn(content) + ColumnWidthIn(content);
}

// True only when the cursor is exactly at the plain top margin.
bool TPageFormatter::AtColumnTop() const { return Cursor == PageRect.top + Margins.top; }

void TPageFormatter::EnsureSpace(int32_t height) {
  // The sum is taken in 64 bits. An item taller than the column, placed at the column's top, stays
  // there rather than moving on without end.
  if (GetContentRect().bottom < static_cast<int64_t>(Cursor) + height && !AtColumnTop()) NextColumn();
}

void TPageFormatter::NextColumn() {
  Column = (Column + 1) % Columns;
  // Going past the last column starts a new page. The profile is then rebuilt for the new column's
  // edges, and FreeUntil is reset so the next placement searches for a free band again.
  if (Column == 0) NewPage();
  RebuildProfile();
  Cursor = GetContentRect().top;
  FreeUntil = 0;
  ColumnStarted();
}

void TPageFormatter::RebuildProfile() {
  // Every wrapping item queued on the page is added again as an obstacle, grown by its space above
  // and below, with saturation at the coordinate ends.
  Profile = std::make_unique<TSpalteProfil>(ColumnLeft(), ColumnRight());
  for (const poqnode& node : Positioned) {
    TPageRelative& item = *node.Item;
    if (!item.Wrap) continue;
    TRect r = PlacedRect(node);
    Profile->AddObstacle(MakeRect(r.left, SaturateTwips(int64_t{r.top} - item.SpaceAbove), r.right,
                                  SaturateTwips(int64_t{r.bottom} + item.SpaceBelow)));
  }
}

TRect TPageFormatter::PlacedRect(const poqnode& node) {
  // The absolute rectangle is the area's origin plus the resolved offset, and the item's own size.
  TPoint at = ResolvedPosition(node);
  int32_t left = SaturateTwips(int64_t{node.Area.left} + at.x), top = SaturateTwips(int64_t{node.Area.top} + at.y);
  return MakeRect(left, top, SaturateTwips(int64_t{left} + node.Item->GetWidth()),
                  SaturateTwips(int64_t{top} + node.Item->GetHeight()));
}

void TPageFormatter::NewPage() { FreeUntil = 0; }

int32_t TPageFormatter::PendingHeight() {
  int64_t height = 0;
  for (TImage* item : Pending) height += item->GetHeight();
  // The sum is capped at kFarDown.
  return static_cast<int32_t>(std::min<int64_t>(height, kFarDown));
}

void TPageFormatter::FlushPending() {
  if (Pending.empty()) return;
  // Room for all pending items is asked for first, so they start together in one column.
  EnsureSpace(PendingHeight());
  std::vector<TImage*> items;
  // Pending is emptied before its items are placed.
  items.swap(Pending);
  for (TImage* item : items) PlaceSimple(*item);
}

void TPageFormatter::PlaceSimple(TImage& item) {
  int32_t height = item.GetHeight();
  // The profile is searched only when positioned items exist and the item would reach past the
  // band already known to be free.
  if (!Positioned.empty() && FreeUntil < static_cast<int64_t>(Cursor) + height) FindFreeBand(height);
  EnsureSpace(height);
  // Every row and line is placed here: the content rectangle is asked for once.
  const TRect content = GetContentRect();
  const int32_t left = ColumnLeftIn(content);
  // The previous item is passed on only when it ends exactly at the cursor, that is, when nothing
  // has moved the cursor in between.
  item.PlacedBelow(lastPlaced_ && lastPlacedBottom_ == Cursor ? lastPlaced_ : nullptr);
  PlaceItem(MakeRect(left, Cursor, left + ColumnWidthIn(content), content.bottom), item);
  // A cursor at the far end of the coordinates (a huge top margin) stays there.
  Cursor = SaturateTwips(int64_t{Cursor} + height);
  lastPlaced_ = &item;
  lastPlacedBottom_ = Cursor;
}

void TPageFormatter::PlaceAny(TImage& item) {
  // Formatable items go through the keep and widow rules. Positioned items are queued instead of
  // placed. Anything else places the pending items and then goes into the flow.
  if (TFormatable* formatable = item.AsFormatable()) {
    PlaceFormatable(*formatable);
  } else if (auto* positioned = dynamic_cast<TPageRelative*>(&item)) {
    QueuePositioned(*positioned);
  } else {
    FlushPending();
    PlaceSimple(item);
  }
}

void TPageFormatter::PlaceFormatable(TFormatable& item) {
  // A page break first places what is pending. Keep-together asks for room for the whole item.
  if (item.GetPageBreakBefore()) {
    FlushPending();
    NewPage();
  } else if (item.GetKeepTogether()) {
    EnsureSpace(item.GetHeight());
  }
  const int count = item.ItemCount();
  // The children of an item kept with the next only join Pending; they are placed together with
  // the next item.
  if (item.GetKeepWithNext()) {
    for (int i = 0; i < count; ++i)
      if (TImage* child = item.GetItem(i)) Pending.push_back(child);
    return;
  }
  // secondToLast is the index of the last child but one that is not spacing, and lastHeight is the
  // height of the last such child.
  int secondToLast = -1;
  int32_t lastHeight = 0;
  if (item.GetWidowControl() || !Pending.empty()) {
    // The item's head (its first two lines or rows with the space before
    // them; a one-line paragraph's only line) must fit together with what is
    // kept with it, or all of it goes on: a chain of paragraphs kept with
    // the next never leaves its last line alone on the next page.
    int seen = 0, previous = -1, headEnd = -1;
    for (int i = 0; i < count; ++i) {
      TImage* child = item.GetItem(i);
      if (!child || IsSpacing(child)) continue;
      if (++seen <= 2) headEnd = i;
      secondToLast = previous;
      previous = i;
      lastHeight = child->GetHeight();
    }
    // A table's head is its leading rows kept with the next (a title,
    // headings, a first row) and the row after them: a line kept with the
    // table goes on with them, or it would stand alone at the page's foot
    // when they do. Where the last two rows, which go together, reach into
    // the head, the head is the whole table.
    if (const auto* first = dynamic_cast<TTableRow*>(item.GetItem(0)); first && first->KeepWithNext) {
      int end = 0;
      // end stops at the first row not kept with the next, and never goes past count - 1. With
      // three rows of which only the first is kept, end is 1.
      while (end + 1 < count) {
        const auto* row = dynamic_cast<TTableRow*>(item.GetItem(end));
        if (!row || !row->KeepWithNext) break;
        ++end;
      }
      headEnd = std::max(headEnd, end);
      // Three rows where only the first is kept give end 1 and secondToLast 1, so the head becomes
      // the whole table.
      if (secondToLast >= 0 && secondToLast <= headEnd) headEnd = count - 1;
    }
    int64_t head = 0;
    for (int i = 0; i <= headEnd; ++i)
      if (TImage* child = item.GetItem(i)) head += child->GetHeight();
    // When every child is spacing, nothing is asked for.
    if (seen > 0) EnsureSpace(SaturateTwips(head + PendingHeight()));
  }
  FlushPending();
  TFormatable* header = item.RepeatHeader.get();
  int firstKept = 0;  // the row where a run of rows kept with the next may start
  for (int i = 0; i < count; ++i) {
    TImage* child = item.GetItem(i);
    if (!child) continue;
    if (BreaksBefore(child)) NewPage();
    // The last line but one asks for room for itself and the last line, so the last line never
    // moves on alone.
    if (i == secondToLast) EnsureSpace(child->GetHeight() + lastHeight);
    // Rows kept with the next (a table's title, headings and first row) go
    // to the page of the row after them, so none stands alone at its foot.
    if (const auto* row = dynamic_cast<TTableRow*>(child); row && row->KeepWithNext && i == firstKept) {
      int64_t run = 0;
      int last = i;
      // The run covers the rows kept with the next and the first row after them that is not kept,
      // and it stops at any child that is not a row.
      for (; last < count; ++last) {
        const auto* next = dynamic_cast<TTableRow*>(item.GetItem(last));
        if (!next) break;
        run += item.GetItem(last)->GetHeight();
        if (!next->KeepWithNext) break;
      }
      firstKept = last + 1;
      EnsureSpace(SaturateTwips(run));
    } else if (!row || !row->KeepWithNext) {
      firstKept = i + 1;
    }
    EnsureSpace(child->GetHeight());
    // The repeated header is placed at the top of every new column or page after the first child,
    // unless this child is the header's own first row.
    if (AtColumnTop() && i != 0 && header && header->ItemCount() > 0 && child != header->GetItem(0))
      PlaceAny(*header);
    FlushPending();
    PlaceSimple(*child);
  }
}

void TPageFormatter::QueuePositioned(TPageRelative& item) {
  TRect content = GetContentRect();
  poqnode node;
  node.Item = &item;
  // refFlow reaches down from the cursor to the bottom of the content, and refMargins uses the
  // content rectangle; any other reference uses the whole page. Horizontally, refFlow is the
  // current column.
  switch (item.VertRef) {
    case refFlow:
      node.Area.top = Cursor;
      node.Area.bottom = content.bottom;
      break;
    case refMargins:
      node.Area.top = content.top;
      node.Area.bottom = content.bottom;
      break;
    default:
      node.Area.top = PageRect.top;
      node.Area.bottom = PageRect.bottom;
  }
  switch (item.HorzRef) {
    case refFlow:
      node.Area.left = ColumnLeft();
      node.Area.right = ColumnRight();
      break;
    case refMargins:
      node.Area.left = content.left;
      node.Area.right = content.right;
      break;
    default:
      node.Area.left = PageRect.left;
      node.Area.right = PageRect.right;
  }
  // PositionedBottom is reset when the first item of a page is queued.
  if (Positioned.empty()) PositionedBottom = kNoLimit;
  Positioned.push_back(node);
  // A wrapping item becomes an obstacle at once, so the flow that follows avoids it.
  if (item.Wrap) {
    TRect r = PlacedRect(node);
    Profile->AddObstacle(MakeRect(r.left, SaturateTwips(int64_t{r.top} - item.SpaceAbove), r.right,
                                  SaturateTwips(int64_t{r.bottom} + item.SpaceBelow)));
  }
}

// Reads the free runs from the top down, pushing the cursor down to each run's top. It stops at
// the first run that spans the whole column with room for the height, or at the open run to
// kFarDown. FreeUntil keeps that run's bottom, so no new search happens until the cursor passes
// it.
void TPageFormatter::FindFreeBand(int32_t height) {
  int32_t y = kNoLimit;
  TRect run;
  for (;;) {
    // Asking below the last bottom skips the run just checked.
    run = Profile->FreeRun(y + 1);
    if (run.top > Cursor) Cursor = run.top;
    y = run.bottom;
    if (run.bottom == kFarDown) break;
    if (static_cast<int64_t>(run.bottom) - Cursor >= height && run.left <= ColumnLeft() && run.right >= ColumnRight())
      break;
  }
  FreeUntil = run.bottom;
}

void TPageFormatter::FlushPositioned() {
  std::vector<poqnode> nodes;
  // The queue is taken over first, so it is empty for the next page.
  nodes.swap(Positioned);
  for (const poqnode& node : nodes) {
    TRect r = PlacedRect(node);
    PlaceItem(r, *node.Item);
    // The bottom is counted from the area's top, not from the item's resolved position.
    PositionedBottom = std::max(PositionedBottom, SaturateTwips(int64_t{node.Area.top} + node.Item->GetHeight()));
  }
}

void TPageFormatter::FormatSection(TTextSection& section) {
  Column = 0;
  RebuildProfile();
  const int count = section.ItemCount();
  for (int i = 0; i < count; ++i) {
    TImage* item = section.GetItem(i);
    if (!item) continue;
    if (TFormatable* formatable = item->AsFormatable()) {
      // A formatable whose width is not the column width is formatted again at that width before
      // it is placed.
      if (formatable->Width != ColumnWidth()) {
        formatable->SetWidth(ColumnWidth());
        FormatItem(*formatable);
      }
    }
    PlaceAny(*item);
  }
  // Whatever is still pending at the end of the section is placed.
  EnsureSpace(PendingHeight());
  FlushPending();
}

int32_t TPageFormatter::PrintDocument(TDocument& document) {
  CurrentDocument = &document;
  TotalPages = 0;
  if (document.HasPageCount) {
    // "Page n of m" needs m on page 1: the pages are counted first. The
    // counting pass formats every item, so the real pass breaks them alike.
    BeginCounting();
    Counting = true;
    try {
      Paginate(document);
    } catch (...) {
      Counting = false;
      EndCounting();
      throw;
    }
    Counting = false;
    EndCounting();
    TotalPages = PagesLaidOut;
  }
  return Paginate(document);
}

int32_t TPageFormatter::Paginate(TDocument& document) {
  // Numbering, the section count and the count of pages laid out all start again on each pass.
  PageNumber = 0;
  SectionNumber = 1;
  PagesLaidOut = 0;
  ColumnStarted();
  bool first = true;
  for (TTextSection* section : document.GetSections()) {
    // The first section is marked so that it does not finish a page before it.
    if (first) section->BreakKind = bkFirstSection;
    first = false;
    FormatSection(*section);
    ++SectionNumber;
  }
  FinishPage();
  // Returns the lowest y used, the greater of the cursor and the bottom of the positioned items.
  return std::max(PositionedBottom, Cursor);
}

void TPageFormatter::ApplySectionPage(TTextSection&) {}

void TPageFormatter::BeginCounting() {
  // Saves the page state that a pass changes; EndCounting restores it and drops any queued items.
  saved_ = {PageRect, Margins, PageCount, PositionedBottom, Cursor, Column, FreeUntil, NewPageFlag};
}

void TPageFormatter::EndCounting() {
  PageRect = saved_.PageRect;
  Margins = saved_.Margins;
  PageCount = saved_.PageCount;
  PositionedBottom = saved_.PositionedBottom;
  Cursor = saved_.Cursor;
  Column = saved_.Column;
  FreeUntil = saved_.FreeUntil;
  NewPageFlag = saved_.NewPageFlag;
  Pending.clear();
  Positioned.clear();
}

// ------------------------------------------------------------------ headers and footers

TRect THFPageFormatter::GetContentRect() {
  // A header or footer pushes the content in only where its extent is larger than the margin.
  return MakeRect(PageRect.left + Margins.left, PageRect.top + std::max(Margins.top, HeaderExtent),
                  PageRect.right - Margins.right, PageRect.bottom - std::max(Margins.bottom, FooterExtent));
}

void THFPageFormatter::PlaceHeader() {
  if (!Header) return;
  int32_t h = Header->GetHeight(), left = GetContentRect().left;
  // The header ends at HeaderExtent below the page top. A distance of 720 and a header 300 high
  // give an extent of 1020, so the header's top is at 720.
  int32_t top = PageRect.top + HeaderExtent - h;
  PlaceItem(MakeRect(left, top, left + Header->GetWidth(), top + h), *Header);
}

void THFPageFormatter::StartPage() {
  ++PageNumber;
  ++PagesLaidOut;
  // PageCount grows only when numbering passes it, so restarting the numbering does not add pages.
  if (PageCount < PageNumber) ++PageCount;
  FreeUntil = 0;
  ColumnStarted();
  int32_t h = Header ? Header->GetHeight() : 0;
  PlaceHeader();
  // The cursor starts below both the content top and the header.
  Cursor = std::max(GetContentRect().top, PageRect.top + h);
}

void THFPageFormatter::FinishPage() {
  FlushPositioned();
  // The footer is left off while the cursor stands at the top margin. When it is placed,
  // PositionedBottom reaches the page bottom, so the extent used covers it.
  if (Footer && !AtColumnTop()) {
    int32_t left = GetContentRect().left, top = PageRect.bottom - FooterExtent;
    PlaceItem(MakeRect(left, top, left + Footer->GetWidth(), top + Footer->GetHeight()), *Footer);
    PositionedBottom = std::max(PositionedBottom, PageRect.bottom);
  }
  NewPageFlag = false;
}

void THFPageFormatter::NewPage() {
  FinishPage();
  StartPage();
  // A new page starts in its first column.
  Column = 0;
  RebuildProfile();
}

void THFPageFormatter::FormatSection(TTextSection& section) {
  const uint8_t kind = section.BreakKind;
  // A continuous section goes on on the current page, and the first section has no page to finish.
  const bool breaks = kind != bkContinuous && kind != bkFirstSection;
  if (breaks) FinishPage();
  if (kind != bkContinuous) {
    // The empty page that makes the parity belongs to the section before.
    if ((PageNumber % 2 == 1 && kind == bkOddPage) || (PageNumber % 2 == 0 && kind == bkEvenPage)) {
      // For example, after page 3 an odd-page break adds a blank page 4, and the next StartPage
      // gives page 5.
      StartPage();
      FinishPage();
    }
    NewPageFlag = true;
  }
  // Only now: the last page of the section before is finished on its own page and margins.
  ApplySectionPage(section);
  if (UseHeadersFooters) {
    // When there is no header, the right-page header is used.
    Header = section.Header ? section.Header : section.HeaderRight;
    HeaderExtent = Header ? section.HeaderDistance : 0;
    Footer = section.Footer;
    FooterExtent = Footer ? section.FooterDistance : 0;
    TRect content = GetContentRect();
    if (Header) {
      Header->SetWidth(content.right - content.left);
      FormatItem(*Header);
      // The extent becomes the distance plus the header's formatted height.
      HeaderExtent += Header->GetHeight();
      // A page still at its top gets the new header drawn at once.
      if (AtColumnTop()) PlaceHeader();
    }
    if (Footer) {
      Footer->SetWidth(content.right - content.left);
      FormatItem(*Footer);
      FooterExtent += Footer->GetHeight();
    }
  }
  // StartPage adds one, so subtracting one here makes the next page carry StartPageNumber.
  if (section.RestartNumbering) PageNumber = section.StartPageNumber - 1;
  ColumnSpacing = section.ColumnSpacing;
  SetColumnCount(section.Columns);
  // The column count is set before StartPage, so the new page uses the section's columns.
  if (kind != bkContinuous) StartPage();
  TPageFormatter::FormatSection(section);
}

// ------------------------------------------------------------------ drawing

TPageSurface::TPageSurface(platform::gfx::Canvas& canvas, TWinPageFormatter& formatter)
    : TVCLSurface(canvas), Formatter(&formatter) {}

std::optional<std::vector<std::string>> TPageSurface::GetFontSubstitutes() {
  // The formatter's own substitutes win whenever it has any.
  if (Formatter->FontSubstitutes.empty()) return TVCLSurface::GetFontSubstitutes();
  return Formatter->FontSubstitutes;
}

int32_t TPageSurface::MeasureGraphic(TGraphic& graphic, TFontMetrics& metrics) {
  // Number fields take their text from the formatter just before they are measured. The page total
  // is TotalPages once counted, and otherwise the PageCount reached so far. OnPageNumber may
  // rewrite the page number's text.
  if (auto* number = dynamic_cast<TPageNumber*>(&graphic)) {
    number->Text = std::to_string(Formatter->PageNumber);
    if (Formatter->OnPageNumber) Formatter->OnPageNumber(Formatter->PageNumber, number->Text);
  } else if (auto* section = dynamic_cast<TSectionNumber*>(&graphic)) {
    section->Text = std::to_string(Formatter->SectionNumber);
  } else if (auto* pages = dynamic_cast<TNumPages*>(&graphic)) {
    pages->Text = std::to_string(Formatter->TotalPages > 0 ? Formatter->TotalPages : Formatter->PageCount);
  }
  return TVCLSurface::MeasureGraphic(graphic, metrics);
}

void TWinPageFormatter::FlushPositioned() {
  // Drawing positioned items can change the surface font, so it is saved and put back.
  Tcharstatus& font = Surface->GetFont();
  Tcharstatus saved;
  saved.Assign(font);
  TPageFormatter::FlushPositioned();
  font.Assign(saved);
}

// Items are formatted with a minimum height of 0.
void TWinPageFormatter::FormatItem(TFormatable& item) { item.Format(*Surface, 0); }

void TWinPageFormatter::PlaceItem(const TRect& rect, TImage& item) {
  // In the counting pass nothing is drawn.
  if (Counting) return;
  // A width of zero or less is drawn as 1 twip.
  int32_t width = std::max(rect.right - rect.left, 1);
  item.Draw(*Surface, TPoint{rect.left, rect.top}, TPoint{width, 0});
}

int32_t TWinPageFormatter::PrintDocument(TDocument& document) {
  TMappingState saved;
  // The twips mapping holds for the whole run and is restored even when an exception passes
  // through.
  Surface->SetTwipsMapping(saved);
  Surface->GetFont().ResetCharFormat();
  Surface->SetBackColor(clNoBackground);
  int32_t used;
  try {
    used = THFPageFormatter::PrintDocument(document);
  } catch (...) {
    Surface->RestoreMapping(saved);
    throw;
  }
  Surface->RestoreMapping(saved);
  return used;
}

}  // namespace rtf
