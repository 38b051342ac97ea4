#include "pdf/layout/DocPager.h"

#include <algorithm>
#include <climits>
#include <string>

#include "pdf/layout/DocTables.h"
#include "pdf/layout/FmtText.h"
#include "library/files/KorLog.h"

namespace pagrin {

// ---------------------------------------------------------------------------
// Sections

void TTextSection::PageSize(int32_t& width, int32_t& height) const {
  width = paperWidth;
  height = paperHeight;
  if ((height < width) != landscape) std::swap(width, height);
}

int32_t TTextSection::ColumnWidth(int32_t index, int32_t pageWidth) const {
  if (columns[index].width != 0) return columns[index].width;
  const int32_t n = ColumnCount();
  return (pageWidth - marginRight - marginLeft - (n - 1) * columns[0].spacing) / n;
}

int32_t TTextSection::ColumnSpacing(int32_t index) const {
  return columns[index].width != 0 ? columns[index].spacing : columns[0].spacing;
}

int32_t TTextSection::ColumnLeft(int32_t index, int32_t pageWidth) const {
  int32_t left = marginLeft;
  for (int32_t k = 0; k < index; ++k) left += ColumnWidth(k, pageWidth) + ColumnSpacing(k);
  return left;
}

// ---------------------------------------------------------------------------
// Pages

TTextLines* TPageDesc::AddLines(const TTextState& state, int32_t x) {
  auto lines = std::make_unique<TTextLines>(state);
  lines->left = x;
  TTextLines* result = lines.get();
  elements.push_back(std::move(lines));
  return result;
}

void TPageDesc::SortElements() {
  for (size_t i = 0; i < elements.size(); ++i) elements[i]->sequence = static_cast<uint16_t>(i);
  std::stable_sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
    return a->zOrder != b->zOrder ? a->zOrder < b->zOrder : a->sequence < b->sequence;
  });
}

void THdrFtrOwner::Draw(TGraphicsState& state, const TRect& rect) {
  for (const auto& object : objects_) state.DrawGraphic(rect.left, rect.top, object.get());
  state.DrawGraphic(rect.left, rect.top, lines_.get());
}

void THdrFtrOwner::ResolvePageNumbers(int32_t pageNumber, int32_t pageCount) {
  lines_->ResolvePageNumbers(pageNumber, pageCount);
  for (const auto& object : objects_) object->ResolvePageNumbers(pageNumber, pageCount);
}

void TPageDesc::Draw(TGraphicsState& state, const TRect& rect) {
  if (header) header->Draw(state, rect);
  if (footer) footer->Draw(state, rect);
  for (const auto& element : elements) state.DrawGraphic(rect.left, rect.top, element.get());
}

TPageDesc& TPageset::AddPage() {
  pages.push_back(std::make_unique<TPageDesc>(pageWidth, pageHeight));
  return *pages.back();
}

void TPageset::SortAll() {
  for (const auto& page : pages) page->SortElements();
}

void TPageset::NumberAll() {
  const int32_t count = Count();
  int32_t counter = 0;
  for (const auto& page : pages) {
    ++counter;
    if (page->header) page->header->ResolvePageNumbers(counter, count);
    if (page->footer) page->footer->ResolvePageNumbers(counter, count);
    for (const auto& element : page->elements) element->ResolvePageNumbers(counter, count);
    if (page->restartNumbering) counter = 0;
  }
}

void TDocument::Paginate(TGraphicsState& state, TPageset& pages) {
  fonts.CopyTo(state.Fonts());
  const TTextState start = CaptureTextState(state);
  // Page-count fields are measured as two digits at first; a document of
  // another count of digits is laid out again with its count (a letter of a
  // few pages, quickly).
  int32_t pageCount = 10;
  for (int pass = 0;; ++pass) {
    pages.pages.clear();
    RestoreTextState(state, start);
    state.layoutNumbers = TLayoutNumbers{0, pageCount, 0, false};
    TPrnFormatColumn column(*this, pages, state);
    state.SetBrushColor(0xFFFFFF);
    int32_t number = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
      TTextSection& section = *sections[i];
      if (column.CurrentPage() && !section.continuous)
        column.CurrentPage()->restartNumbering = section.restartPageNumbers;
      // Columns above a section that goes on on their page end level, as
      // LibreOffice lays them out.
      const bool balance = i + 1 < sections.size() && sections[i + 1]->continuous && section.ColumnCount() > 1;
      column.LayoutSection(section, ++number, balance);
    }
    const bool measured = state.layoutNumbers.pageCountMeasured;
    const bool exact = state.layoutNumbers.pageCountExact;
    state.layoutNumbers = TLayoutNumbers{};
    if (!measured || pass > 0) break;
    if (exact ? pages.Count() == pageCount
              : std::to_string(pages.Count()).size() == std::to_string(pageCount).size())
      break;
    pageCount = pages.Count();
  }
  pages.SortAll();
  pages.NumberAll();
}

// ---------------------------------------------------------------------------
// The paging column

void TPrnFormatColumn::LayoutSection(TTextSection& section, int32_t sectionNumber, bool balance) {
  section_ = &section;
  sectionNumber_ = sectionNumber;
  state_.layoutNumbers.section = sectionNumber;
  columnIndex_ = -1;
  int32_t w = 0, h = 0;
  section.PageSize(w, h);
  // A section that asks for no new page goes on below the text of the page
  // it finds, when that page has its size.
  const bool goesOn = section.continuous && page_ && w == pages_.pageWidth && h == pages_.pageHeight &&
                      BodyBottom() < BottomLimit();
  pages_.pageWidth = w;
  pages_.pageHeight = h;
  pages_.marginLeft = section.marginLeft;
  pages_.marginRight = section.marginRight;
  pages_.marginBottom = section.marginBottom;
  if (goesOn) {
    pages_.bodyTop = std::max(pages_.bodyTop, section.marginTop);
    columnTop_ = std::max(pages_.bodyTop, BodyBottom());
    columnIndex_ = 0;
    sectionColumns_.clear();
    const int32_t left = section.ColumnLeft(0, w), width = section.ColumnWidth(0, w);
    TTextLines* lines = page_->AddLines(CaptureTextState(state_), left);
    lines->top = columnTop_;
    lines->SetWidth(width);
    main_ = TTarget{lines, left, left + width};
    sectionColumns_.push_back(lines);
  } else {
    pages_.bodyTop = section.marginTop;
    NewPageOrColumn(CaptureTextState(state_), false, sectionNumber);
  }
  current_ = nullptr;
  for (TParagraph* p = section.First(); p;) {
    current_ = p;
    // A break before a paragraph that already stands at the top of a page
    // adds no empty page.
    if (p->GetPageBreakBefore() && !AtTopOfPage()) {
      NewPageOrColumn(CaptureTextState(state_), true, sectionNumber);
      RepeatHeadingRows(p);
    }
    try {
      EnterOrLeaveFrame(*p);
      PlaceObjects(*p);
      p->SetSectionNumber(sectionNumber);
      p->Format(state_, *this);
    } catch (const EKeepFailed&) {
      RollBack(true);
      if (Target().lines->Count() > 0) {
        NewPageOrColumn(CaptureTextState(state_), false, sectionNumber);
        RepeatHeadingRows(current_ ? current_->Next() : section.First());
      }
    }
    p = current_ ? current_->Next() : section.First();
  }
  LeaveFrame();
  if (balance) BalanceColumns();
}

bool TPrnFormatColumn::AtTopOfPage() const {
  return page_ && columnIndex_ == 0 && !inFrame_ && main_.lines && main_.lines->Count() == 0 &&
         page_->elements.size() == 1 && page_->elements[0].get() == main_.lines;
}

int32_t TPrnFormatColumn::BodyBottom() const {
  int32_t bottom = pages_.bodyTop;
  if (!page_) return bottom;
  for (const auto& element : page_->elements) {
    auto* lines = dynamic_cast<TTextLines*>(element.get());
    // Frames and text boxes stand apart from the flow of columns.
    if (lines && lines->zOrder == TTextLines::kTextZOrder && lines->Count() > 0)
      bottom = std::max(bottom, lines->Bottom());
  }
  return bottom;
}

void TPrnFormatColumn::BalanceColumns() {
  TTextSection& section = *section_;
  const int32_t n = section.ColumnCount();
  const int32_t w = pages_.pageWidth;
  if (n < 2 || sectionColumns_.empty()) return;
  // Lines move between columns as they were cut, so the columns must be
  // equally wide.
  for (int32_t i = 1; i < n; ++i)
    if (section.ColumnWidth(i, w) != section.ColumnWidth(0, w)) return;
  struct TEntry {
    int32_t height;
    bool spacing;  // the space between two paragraphs, which no column starts with
  };
  std::vector<TEntry> entries;
  int64_t total = 0;
  int32_t tallest = 0;
  for (TTextLines* column : sectionColumns_)
    for (int32_t i = 0; i < column->Count(); ++i) {
      TTextElement* line = column->Items(i);
      auto* text = dynamic_cast<TTextLine*>(line);
      const bool spacing = text && !(line->flags & TTextElement::FirstLine) && text->segments.size() == 1 &&
                           text->segments[0].end == 0 && text->endOffset == 0;
      entries.push_back(TEntry{line->GetHeight(), spacing});
      total += line->GetHeight();
      tallest = std::max(tallest, line->GetHeight());
    }
  if (entries.empty()) return;
  // The column of each line when a column holds at most `height`; -1 for
  // spacing that would start a column.
  auto deal = [&](int32_t height, std::vector<int32_t>* columns) {
    int32_t count = 1, used = 0;
    for (const TEntry& e : entries) {
      if (used > 0 && used + e.height > height) {
        ++count;
        used = 0;
      }
      const bool dropped = e.spacing && used == 0 && count > 1;
      if (!dropped) used += e.height;
      if (columns) columns->push_back(dropped ? -1 : count - 1);
    }
    return count;
  };
  int32_t low = std::max<int32_t>(tallest, static_cast<int32_t>(std::min<int64_t>((total + n - 1) / n, INT32_MAX)));
  int32_t high = std::max(low, BottomLimit() - columnTop_);
  if (deal(high, nullptr) > n) return;  // kept paragraphs spread them wider: they stay as they are
  while (low < high) {
    const int32_t mid = low + (high - low) / 2;
    if (deal(mid, nullptr) <= n) high = mid;
    else low = mid + 1;
  }
  std::vector<int32_t> plan;
  deal(low, &plan);
  // Every line of the section on this page, in order, with the text state
  // each starts with.
  std::vector<std::unique_ptr<TTextElement>> lines;
  std::vector<TTextState> starts;
  for (TTextLines* column : sectionColumns_) {
    std::vector<std::unique_ptr<TTextElement>> taken;
    while (column->Count() > 0) taken.push_back(column->RemoveLast());
    TTextState start = column->textState;
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
      starts.push_back(start);
      start = TextStateAfterLine(state_, start, **it);
      lines.push_back(std::move(*it));
    }
  }
  // Deal them out again.
  for (TTextLines* column : sectionColumns_)
    std::erase_if(page_->elements, [&](const auto& e) { return e.get() == column; });
  sectionColumns_.clear();
  TTextLines* column = nullptr;
  int32_t used = 0;
  for (size_t i = 0; i < lines.size() && i < plan.size(); ++i) {
    if (plan[i] < 0) continue;
    std::unique_ptr<TTextElement>& line = lines[i];
    if (plan[i] >= static_cast<int32_t>(sectionColumns_.size())) {
      const int32_t left = section.ColumnLeft(std::min(plan[i], n - 1), w);
      column = page_->AddLines(starts[i], left);
      column->top = columnTop_;
      column->SetWidth(section.ColumnWidth(0, w));
      sectionColumns_.push_back(column);
      used = 0;
    }
    line->y = used;
    used += line->GetHeight();
    column->Add(std::move(line));
  }
  if (column) main_ = TTarget{column, column->left, column->left + column->GetWidth()};
  columnIndex_ = static_cast<int32_t>(sectionColumns_.size()) - 1;
}

void TPrnFormatColumn::NewPageOrColumn(const TTextState& state, bool forced, int32_t sectionNumber) {
  TTextSection& section = *section_;
  const int32_t n = section.ColumnCount();
  columnIndex_ = forced ? 0 : (columnIndex_ + 1) % n;
  const int32_t w = pages_.pageWidth, h = pages_.pageHeight;
  if (columnIndex_ == 0) {
    // The number this page prints, as NumberAll counts it.
    pageNumber_ = page_ && page_->restartNumbering ? 1 : pageNumber_ + 1;
    state_.layoutNumbers.page = pageNumber_;
    page_ = &pages_.AddPage();
    sectionColumns_.clear();
    if (!section.header) section.header = section.headerRight;
    if (!section.footer) section.footer = section.footerRight;
    IHdrFtrOwner header, footer;
    std::vector<TAnchoredObject> headerObjects, footerObjects;
    if (section.header) {
      header = std::make_shared<THdrFtrOwner>();
      headerObjects = FormatHeaderFooter(*section.header, *header->GetLines(), sectionNumber);
    }
    if (section.footer) {
      footer = std::make_shared<THdrFtrOwner>();
      footerObjects = FormatHeaderFooter(*section.footer, *footer->GetLines(), sectionNumber);
    }
    // Header and footer stay whole as long as one line of the body still
    // fits between them; the header is cut for the bottom margin alone, the
    // footer for what is left.
    const int32_t bodyLine = LineHeight(state);
    if (header)
      CutToRoom(*section.header, *header->GetLines(), headerObjects,
                h - bodyLine - section.marginBottom - section.headerY, sectionNumber, "Topptekst");
    if (footer) {
      const int32_t above = header ? header->GetLines()->GetHeight() + section.headerY : 0;
      CutToRoom(*section.footer, *footer->GetLines(), footerObjects,
                h - bodyLine - std::max(pages_.bodyTop, above) - section.footerY, sectionNumber, "Bunntekst");
    }
    if (header) {
      TTextLines& lines = *header->GetLines();
      pages_.bodyTop = std::max(pages_.bodyTop, lines.GetHeight() + section.headerY);
      lines.left = section.marginLeft;
      lines.top = section.headerY;
      PlaceHeaderFooterObjects(*header, headerObjects);
      page_->header = header;
    }
    if (footer && footer->GetLines()->Count() > 0) {
      TTextLines& lines = *footer->GetLines();
      footerReserve_ = lines.GetHeight() + section.footerY;
      lines.left = section.marginLeft;
      lines.top = h - footerReserve_;
      PlaceHeaderFooterObjects(*footer, footerObjects);
      page_->footer = footer;
    } else if (footer) {
      footerReserve_ = 0;  // cut to nothing: it holds no room
    }
  }
  const int32_t left = section.ColumnLeft(columnIndex_, w);
  const int32_t width = section.ColumnWidth(columnIndex_, w);
  if (columnIndex_ == 0) columnTop_ = pages_.bodyTop;
  TTextLines* lines = page_->AddLines(state, left);
  lines->top = columnTop_;
  lines->SetWidth(width);
  main_ = TTarget{lines, left, left + width};
  sectionColumns_.push_back(lines);
}

std::vector<TAnchoredObject> TPrnFormatColumn::FormatHeaderFooter(TParagraphText& text, TTextLines& lines,
                                                                  int32_t sectionNumber) {
  state_.SaveState();
  lines.textState = CaptureTextState(state_);
  text.SetSectionNumber(sectionNumber);
  TSimpleFormatColumn column(lines, pages_.pageWidth - section_->marginLeft - section_->marginRight);
  lines.SetWidth(column.GetWidth());
  std::vector<TAnchoredObject> anchored = text.FormatAllAnchoring(state_, column);
  // The space after its last paragraph belongs to a header or a footer, as
  // word processors measure them: a footer stands that much higher, and
  // the body starts that much lower below a header.
  if (TParagraph* last = text.Last(); last && last->GetSpaceAfter() > 0)
    if (std::unique_ptr<TTextElement> space = last->CreateLine(last->GetSpaceAfter(), column.GetWidth())) {
      space->flags |= TTextElement::Filler;
      column.AddLine(std::move(space), column.UsedHeight());
    }
  state_.RestoreState();
  return anchored;
}

int32_t TPrnFormatColumn::LineHeight(const TTextState& textState) {
  const TTextState before = CaptureTextState(state_);
  TTextState probe = textState;
  if (probe.fontSize <= 0) probe.fontSize = 240;  // before any paragraph: RTF's 12 points
  RestoreTextState(state_, probe);
  TTextMetricValues m;
  state_.GetTextMetrics(m);
  RestoreTextState(state_, before);
  return m.values[0] + m.values[1] + m.values[2];
}

void TPrnFormatColumn::CutToRoom(TParagraphText& text, TTextLines& lines, std::vector<TAnchoredObject>& anchored,
                                 int32_t room, int32_t sectionNumber, const char* what) {
  room = std::max(room, 0);
  // A picture in the line that does not fit is made smaller to the room
  // left, and the text laid out again; a few rounds settle it.
  for (int round = 0; round < 4 && lines.GetHeight() > room; ++round) {
    int32_t above = 0, i = 0;
    while (i < lines.Count() && above + lines.Items(i)->GetHeight() <= room) above += lines.Items(i++)->GetHeight();
    if (i >= lines.Count()) break;
    TTextElement& line = *lines.Items(i);
    const int32_t over = line.GetHeight() - (room - above);
    bool scaled = false;
    for (TXGraphic* picture : GraphicsOfLine(line)) {
      const int32_t height = picture->GetHeight(), width = picture->GetWidth();
      if (height <= 0 || room - above <= 0) continue;
      const int32_t target = std::max(height - over, 0);
      picture->SetHeight(target);
      picture->SetWidth(static_cast<int32_t>(int64_t{width} * target / height));
      scaled = scaled || picture->GetHeight() < height;
    }
    if (!scaled) break;
    kor::Log(std::string("Pagrin: et bilde i ") + what + "en er gjort mindre, s\xE5 br\xF8" "dteksten f\xE5r plass");
    while (lines.Count() > 0) lines.RemoveLast();
    anchored = FormatHeaderFooter(text, lines, sectionNumber);
  }
  int32_t dropped = 0;
  while (lines.Count() > 0 && lines.GetHeight() > room) {
    lines.RemoveLast();
    ++dropped;
  }
  if (dropped > 0)
    kor::Log(std::string("Pagrin: ") + what + "en gir ikke plass til br\xF8" "dteksten; " + std::to_string(dropped) +
             " linjer av den er utelatt");
}

int32_t TPrnFormatColumn::BottomLimit() const {
  return pages_.pageHeight - std::max(pages_.marginBottom, footerReserve_);
}

TTextElement* TPrnFormatColumn::LastLine() {
  TTextLines& lines = *Target().lines;
  return lines.Count() > 0 ? lines.Items(lines.Count() - 1) : nullptr;
}

void TPrnFormatColumn::NewColumn(const TTextState& state) {
  TParagraph* r = current_;
  // The space before the current paragraph holds none of its text: the
  // paragraph above that space is the one it follows (a heading kept with
  // it, with space after the heading).
  TTextLines& lines = *Target().lines;
  int32_t k = lines.Count();
  while (k > 0 && lines.Items(k - 1)->paragraph == r && (lines.Items(k - 1)->flags & TTextElement::Filler)) --k;
  // Heading rows repeated at the column's top keep nothing with them: what
  // follows them starts the column.
  TParagraph* q =
      k > 0 && !(lines.Items(k - 1)->flags & TTextElement::Repeated) ? lines.Items(k - 1)->paragraph : nullptr;
  if (r && ((r->GetKeep() && q == r) || (q && q->GetKeepNext())) && r != lastKeepFailure_) {
    // What is to be kept together and already starts the column would be
    // laid out again in the same place to meet the same end: its keep is
    // given up there, or it and its neighbour would fail by turns, a page
    // each.
    if (RollBack(false) > 0) {
      lastKeepFailure_ = r;
      throw EKeepFailed("");
    }
  }
  NewPageOrColumn(state, false, sectionNumber_);
  RepeatHeadingRows(r);
}

void TPrnFormatColumn::RepeatHeadingRows(TParagraph* upcoming) {
  auto* row = dynamic_cast<TTableRow*>(upcoming);
  if (!row || inFrame_ || row->definition->IsHeaderRow() || main_.lines->Count() > 0) return;
  // The heading rows nearest above it in its run of rows, in order; none
  // when the table starts here.
  std::vector<TTableRow*> heading;
  for (auto* above = dynamic_cast<TTableRow*>(row->Previous()); above;
       above = dynamic_cast<TTableRow*>(above->Previous())) {
    if (above->definition->IsHeaderRow()) {
      heading.insert(heading.begin(), above);
    } else if (!heading.empty()) {
      break;
    } else if (above == headedRow_) {
      // A long table is not walked back page after page: the row that
      // opened an earlier column of it found them already.
      heading = heading_;
      break;
    }
  }
  headedRow_ = row;
  heading_ = heading;
  if (heading.empty()) return;
  // Each row laid out again as it was, in the text attributes the column
  // goes on with.
  const TTextState before = CaptureTextState(state_);
  std::vector<std::unique_ptr<TTextElement>> lines;
  int64_t height = 0;
  for (TTableRow* r : heading) {
    const int32_t laidOutHeight = r->rowHeight;
    std::unique_ptr<TFormatState> format = r->CreateFormatState(state_);
    TTextState start;
    std::unique_ptr<TTextElement> line;
    format->NextLine(main_.lines->GetWidth(), start, line);
    r->rowHeight = laidOutHeight;
    if (!line) continue;
    // The run's own row above draws no bottom border into it here.
    if (auto* graph = dynamic_cast<TRowGraph*>(line.get()); graph && r == heading.front()) {
      graph->segments.clear();
      graph->previousDefinition.reset();
      graph->AddSide(*r->definition, r->FilledCells(), bsTop, 1u << 0 | 1u << 1);
    }
    line->flags |= TTextElement::Repeated;
    height += line->GetHeight();
    lines.push_back(std::move(line));
  }
  RestoreTextState(state_, before);
  // Headings that would fill more than half the column leave it to the
  // table's own rows.
  if (height > (int64_t{BottomLimit()} - main_.lines->top) / 2) return;
  for (std::unique_ptr<TTextElement>& line : lines) {
    line->y = main_.lines->GetHeight();
    line->SetX(line->GetX() + main_.x0 - main_.lines->left);
    main_.lines->Add(std::move(line));
  }
}

int32_t TPrnFormatColumn::FlowTop() {
  TTextLines& lines = *Target().lines;
  int32_t top = 0;
  for (int32_t i = 0; i < lines.Count() && (lines.Items(i)->flags & TTextElement::Repeated); ++i)
    top += lines.Items(i)->GetHeight();
  return top;
}

int32_t TPrnFormatColumn::RollBack(bool apply) {
  TTextLines& lines = *Target().lines;
  int32_t kept = lines.Count();
  std::vector<TParagraph*> chain;  // the paragraphs taken off, last first
  TParagraph* q = current_;
  for (bool first = true; q; first = false) {
    bool whole = first;
    int32_t from = kept;
    while (from > 0 && lines.Items(from - 1)->paragraph == q) {
      --from;
      if (lines.Items(from)->flags & TTextElement::FirstLine) whole = true;
    }
    // A chain that runs on from an earlier column gave its keep up at that
    // column's end: it flows on as plain text. Taking it back to the
    // paragraph that began there would leave that paragraph's last line
    // alone in this column, and so in every other column.
    if (!whole) return 0;
    chain.push_back(q);
    kept = from;
    q = kept > 0 && !(lines.Items(kept - 1)->flags & TTextElement::Repeated) ? lines.Items(kept - 1)->paragraph
                                                                             : nullptr;
    if (!q || !q->GetKeepNext()) break;
  }
  // Below heading rows repeated at the column's top, the chain starts the
  // column as much as at its very top.
  int32_t repeated = 0;
  while (repeated < kept && (lines.Items(repeated)->flags & TTextElement::Repeated)) ++repeated;
  if (kept > 0 && repeated == kept) return 0;
  if (apply) {
    while (lines.Count() > kept) lines.RemoveLast();
    for (TParagraph* p : chain) {
      std::erase_if(page_->elements, [&](const auto& e) { return e->ownerParagraph == p; });
      current_ = current_ ? current_->Previous() : nullptr;
    }
  }
  return kept;
}

void TPrnFormatColumn::GetRect(int32_t height, TRect& rect) {
  if (height != 0) NarrowBand(height);
  TTarget& t = Target();
  const int32_t available = inFrame_ ? INT_MAX : BottomLimit() - t.lines->top;
  rect = TRect{t.x0, t.lines->GetHeight(), std::max(t.x1, t.x0), available};
}

void TPrnFormatColumn::AddLine(std::unique_ptr<TTextElement> line, int32_t y) {
  TTarget& t = Target();
  line->y += y;
  line->SetX(line->GetX() + t.x0 - t.lines->left);
  t.lines->Add(std::move(line));
  t.x0 = t.lines->left;
  t.x1 = t.lines->left + t.lines->GetWidth();
  NarrowBand(0);
}

void TPrnFormatColumn::NarrowBand(int32_t height) {
  TTarget& t = Target();
  const int64_t y = int64_t{height} + t.lines->GetHeight() + t.lines->top;
  for (const auto& element : page_->elements) {
    TPageGraphic& e = *element;
    // The frame being filled does not push its own text aside.
    if (e.wrapMode == TWrapMode::None || &e == frame_.lines) continue;
    if (y < int64_t{e.top} - e.wrapDistTop || y > int64_t{e.top} + e.GetHeight() + e.wrapDistBottom) continue;
    int64_t from = int64_t{e.left} - e.wrapDistLeft, to = int64_t{e.left} + e.GetWidth() + e.wrapDistRight;
    if (e.wrapSide == TWrapSide::LeftOnly) to = INT64_MAX;
    if (e.wrapSide == TWrapSide::RightOnly) from = INT64_MIN;
    if (from > t.x1 || to < t.x0) continue;
    if (t.x0 < from && to < t.x1) {
      if (t.x1 - to < from - t.x0) t.x1 = static_cast<int32_t>(from);
      else t.x0 = static_cast<int32_t>(to);
    } else if (t.x0 < from) {
      t.x1 = static_cast<int32_t>(from);
    } else {
      t.x0 = static_cast<int32_t>(std::min<int64_t>(to, INT32_MAX));
    }
    if (e.wrapMode == TWrapMode::TopBottom || t.x1 < t.x0) t.x1 = t.x0;
  }
}

int32_t TPrnFormatColumn::StepDown(int32_t height) {
  TTarget& t = Target();
  const int64_t top = int64_t{t.lines->GetHeight()} + t.lines->top, bottom = top + height;
  const int64_t left = t.lines->left, right = left + t.lines->GetWidth();
  int64_t step = INT64_MAX;
  for (const auto& element : page_->elements) {
    TPageGraphic& e = *element;
    if (e.wrapMode == TWrapMode::None || &e == frame_.lines) continue;
    const int64_t from = int64_t{e.top} - e.wrapDistTop, to = int64_t{e.top} + e.GetHeight() + e.wrapDistBottom;
    if (to < top || from > bottom) continue;
    int64_t l = int64_t{e.left} - e.wrapDistLeft, r = int64_t{e.left} + e.GetWidth() + e.wrapDistRight;
    if (e.wrapSide == TWrapSide::LeftOnly) r = INT64_MAX;
    if (e.wrapSide == TWrapSide::RightOnly) l = INT64_MIN;
    if (l > right || r < left) continue;
    // The band is free again once the line's top is past the object's
    // bottom (and its wrapping distance).
    step = std::min(step, to + 1 - top);
  }
  return step == INT64_MAX || step <= 0 ? IFormatColumn::StepDown(height)
                                        : static_cast<int32_t>(std::min<int64_t>(step, 32767));
}

TRect TPrnFormatColumn::AnchorBox(const TPositioning& pos, TTextLines& column, int32_t paragraphTop) {
  TRect box;
  // A line or a character of the paragraph (LibreOffice's frames anchored to
  // a paragraph stand so) is taken as the paragraph: where it begins.
  switch (pos.vertRef) {
    case 0: case 3: box.top = paragraphTop; box.bottom = BottomLimit(); break;
    case 1: box.top = section_->marginTop; box.bottom = BottomLimit(); break;
    default: box.top = 0; box.bottom = pages_.pageHeight; break;
  }
  switch (pos.horzRef) {
    case 0: case 3: box.left = column.left; box.right = column.left + column.GetWidth(); break;
    case 1: box.left = section_->marginLeft; box.right = pages_.pageWidth - section_->marginRight; break;
    default: box.left = 0; box.right = pages_.pageWidth; break;
  }
  return box;
}

TPoint TPrnFormatColumn::PositionOf(const TPositioning& pos) {
  TTextLines& lines = *Target().lines;
  return PositionInBox(pos, AnchorBox(pos, lines, lines.Bottom()));
}

void TPrnFormatColumn::EnterOrLeaveFrame(TParagraph& paragraph) {
  if (!paragraph.frame.IsFrame()) {
    LeaveFrame();
    return;
  }
  if (inFrame_ && paragraph.frame == frameProps_) return;
  LeaveFrame();
  const TPoint at = PositionOf(paragraph.frame.pos);
  TTextLines* lines = page_->AddLines(CaptureTextState(state_), at.x);
  lines->zOrder = 2000;
  lines->top = at.y;
  lines->SetWidth(paragraph.frame.pos.width);
  lines->wrapMode = paragraph.frame.overlay ? TWrapMode::None
                    : paragraph.frame.noWrap ? TWrapMode::TopBottom
                                             : TWrapMode::Around;
  frameProps_ = paragraph.frame;
  frame_ = TTarget{lines, at.x, at.x + paragraph.frame.pos.width};
  inFrame_ = true;
}

void TPrnFormatColumn::LeaveFrame() {
  if (!inFrame_) return;
  TTextLines& lines = *frame_.lines;
  const int32_t rest = frameProps_.pos.height - lines.GetHeight();
  if (rest > 0 && lines.Count() > 0) {
    // A frame of fixed height is filled up, its bottom border drawn below.
    TTextElement* last = lines.Items(lines.Count() - 1);
    if (std::unique_ptr<TTextElement> filler = last->paragraph->CreateLine(rest, frameProps_.pos.width)) {
      last->flags &= static_cast<uint16_t>(~TTextElement::BottomBorder);
      filler->flags =
          TTextElement::BottomBorder | TTextElement::LeftBorder | TTextElement::RightBorder | TTextElement::Filler;
      filler->y = lines.GetHeight();
      lines.Add(std::move(filler));
    }
  }
  inFrame_ = false;
  frame_ = TTarget{};
}

std::unique_ptr<TPageGraphic> TPrnFormatColumn::Placed(TPositionedObject& object, TParagraph& owner,
                                                        TTextLines& column, int32_t paragraphTop) {
  std::unique_ptr<TPageGraphic> graphic = object.CreateGraphic(state_, sectionNumber_);
  if (!graphic) return nullptr;
  graphic->ownerParagraph = &owner;
  const TPoint at = PositionInBox(object.positioning, AnchorBox(object.positioning, column, paragraphTop));
  // An object stays on its page, as word processors keep it: a logo that
  // LibreOffice writes above its header line stands at the page's top, one
  // below a footer at its foot.
  auto onPage = [](int32_t position, int32_t size, int32_t page) {
    return size >= page ? 0 : std::clamp(position, 0, page - size);
  };
  graphic->left = onPage(at.x, graphic->GetWidth(), pages_.pageWidth);
  graphic->top = onPage(at.y, graphic->GetHeight(), pages_.pageHeight);
  return graphic;
}

void TPrnFormatColumn::PlaceObjects(TParagraph& paragraph) {
  std::vector<const TParagraphObject*> objects;
  paragraph.CollectObjects(objects);
  TTextLines& lines = *Target().lines;
  for (const TParagraphObject* object : objects) {
    if (!object->positioned) continue;
    if (std::unique_ptr<TPageGraphic> graphic =
            Placed(*object->positioned, paragraph, lines, lines.Bottom() + SpaceAboveObjects(paragraph)))
      page_->elements.push_back(std::move(graphic));
  }
}

void TPrnFormatColumn::PlaceHeaderFooterObjects(THdrFtrOwner& owner, const std::vector<TAnchoredObject>& anchored) {
  // A text box's text is laid out as the header's is, apart from the body's.
  state_.SaveState();
  TTextLines& lines = *owner.GetLines();
  for (const TAnchoredObject& a : anchored) {
    // The paragraph was cut off with the lines that did not fit.
    if (a.paragraphTop >= lines.GetHeight()) continue;
    if (std::unique_ptr<TPageGraphic> graphic = Placed(*a.object, *a.paragraph, lines, lines.top + a.paragraphTop))
      owner.AddObject(std::move(graphic));
  }
  state_.RestoreState();
}

}  // namespace pagrin
