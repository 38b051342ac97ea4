#pragma once
// The document and its pagination: sections of paragraphs are laid out for
// one drawing state into pages, each with its header, footer and elements
// (columns of lines, frames, drawing objects), sorted for drawing and
// numbered.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/layout/DocDefs.h"
#include "library/core/KorError.h"

namespace pagrin {

// Raised when a column break would split what must stay together.
KOR_ERROR_CLASS(EKeepFailed, kor::EKorError);

class TTextSection : public TParagraphText {
 public:
  // Headers and footers are shared: a new section takes over the previous one's.
  std::shared_ptr<TParagraphText> header, headerRight, footer, footerRight;
  int32_t marginLeft = 1800, marginTop = 1440, marginRight = 1800, marginBottom = 1440;
  int32_t paperWidth = 12240, paperHeight = 15840;  // RTF's defaults until the header says
  int32_t gutter = 0;  // kept only
  int32_t headerY = 720, footerY = 720;
  bool landscape = false;
  int16_t paperSources[2] = {0, 0};  // kept only
  int32_t firstPageNumber = 1;       // kept only
  bool restartPageNumbers = false;
  bool titlePage = false;  // kept only
  int16_t columnCount = 1;
  struct TColumn {
    int32_t width = 0;  // 0: equal columns
    int32_t spacing = 0;
  };
  // A section with more than four columns uses four.
  TColumn columns[4] = {{0, 720}, {0, 0}, {0, 0}, {0, 0}};
  bool lineBetween = false;  // kept only
  // \sbknone: the section goes on on the page of the section before.
  bool continuous = false;

  int32_t ColumnCount() const { return columnCount <= 0 ? 1 : std::min<int32_t>(columnCount, 4); }
  // The page size with the orientation applied.
  void PageSize(int32_t& width, int32_t& height) const;
  int32_t ColumnWidth(int32_t index, int32_t pageWidth) const;
  int32_t ColumnSpacing(int32_t index) const;
  int32_t ColumnLeft(int32_t index, int32_t pageWidth) const;
};

// Holds the laid-out lines of a page's header or footer, and the positioned
// objects of its paragraphs (a letterhead's logo), placed on the page.
class THdrFtrOwner {
 public:
  THdrFtrOwner() : lines_(std::make_unique<TTextLines>(TTextState{})) {}
  TTextLines* GetLines() const { return lines_.get(); }
  void SetLines(std::unique_ptr<TTextLines> lines) { lines_ = std::move(lines); }
  void AddObject(std::unique_ptr<TPageGraphic> object) { objects_.push_back(std::move(object)); }
  // Its objects, then its lines: a letterhead's name stays readable over
  // its logo, as word processors print it.
  void Draw(TGraphicsState& state, const TRect& rect);
  void ResolvePageNumbers(int32_t pageNumber, int32_t pageCount);

 private:
  std::unique_ptr<TTextLines> lines_;
  std::vector<std::unique_ptr<TPageGraphic>> objects_;
};
using IHdrFtrOwner = std::shared_ptr<THdrFtrOwner>;

class TPageDesc : public TXGraphic {
 public:
  TPageDesc(int32_t width, int32_t height) : width_(width), height_(height) {}
  IHdrFtrOwner header, footer;
  std::vector<std::unique_ptr<TPageGraphic>> elements;
  bool restartNumbering = false;  // numbering starts again after this page

  TTextLines* AddLines(const TTextState& state, int32_t x);
  // Numbers the elements in list order and sorts them by z-order.
  void SortElements();
  void Draw(TGraphicsState& state, const TRect& rect) override;
  void DoDraw(TGraphicsState& state, const TRect& rect) override { Draw(state, rect); }
  bool IsEmpty() override { return false; }
  int32_t GetWidth() override { return width_; }
  int32_t GetHeight() override { return height_; }
  void SetWidth(int32_t value) override { width_ = value; }
  void SetHeight(int32_t value) override { height_ = value; }

 private:
  int32_t width_, height_;
};

class TPageset {
 public:
  std::vector<std::unique_ptr<TPageDesc>> pages;
  // The section being laid out.
  int32_t pageWidth = 0, pageHeight = 0, marginLeft = 0, bodyTop = 0, marginRight = 0, marginBottom = 0;

  TPageDesc& AddPage();
  int32_t Count() const { return static_cast<int32_t>(pages.size()); }
  TPageDesc& Page(int32_t index) const { return *pages.at(static_cast<size_t>(index)); }
  void SortAll();
  void NumberAll();
};

class TTableRow;

class TDocument {
 public:
  virtual ~TDocument() = default;
  std::vector<std::unique_ptr<TTextSection>> sections;
  TFontList fonts;
  virtual void Paginate(TGraphicsState& state, TPageset& pages);
};

class TTextDocument : public TDocument {
 public:
  std::string title, author;  // from the information group; not laid out
};

// The paging column: lines flow into the columns of pages, around frames
// and positioned objects, under the keep rules.
class TPrnFormatColumn : public IFormatColumn {
 public:
  TPrnFormatColumn(TDocument& document, TPageset& pages, TGraphicsState& state)
      : document_(document), pages_(pages), state_(state) {}

  // `balance`: the section's columns on its last page come out of equal
  // height, for a section that goes on below them on the same page.
  void LayoutSection(TTextSection& section, int32_t sectionNumber, bool balance = false);
  TPageDesc* CurrentPage() const { return page_; }

  void AddLine(std::unique_ptr<TTextElement> line, int32_t y) override;
  void NewColumn(const TTextState& state) override;
  void GetRect(int32_t height, TRect& rect) override;
  int32_t GetWidth() override { return Target().lines->GetWidth(); }
  std::unique_ptr<TTextElement> RemoveLast() override { return Target().lines->RemoveLast(); }
  TTextElement* LastLine() override;
  int32_t StepDown(int32_t height) override;
  int32_t FlowTop() override;

  void NewPageOrColumn(const TTextState& state, bool forced, int32_t sectionNumber);
  // Hands back the positioned objects of its paragraphs, with where each
  // paragraph begins in the lines.
  std::vector<TAnchoredObject> FormatHeaderFooter(TParagraphText& text, TTextLines& lines, int32_t sectionNumber);
  // Cuts the laid-out header or footer `text` to `room`: a picture in the
  // line that reaches past it is made smaller, lines that still do not fit
  // are left out, and the log says so. `anchored` follows a new layout.
  void CutToRoom(TParagraphText& text, TTextLines& lines, std::vector<TAnchoredObject>& anchored, int32_t room,
                 int32_t sectionNumber, const char* what);
  // The height of a line of text in the attributes `textState`.
  int32_t LineHeight(const TTextState& textState);
  int32_t BottomLimit() const;
  // The box a positioning is measured in; a reference to the paragraph (or
  // a line or a character of it) is to `column`, where the paragraph begins
  // at `paragraphTop` (on the page).
  TRect AnchorBox(const TPositioning& pos, TTextLines& column, int32_t paragraphTop);
  // Where a frame stands, measured from the current target's end.
  TPoint PositionOf(const TPositioning& pos);
  void NarrowBand(int32_t height);

 private:
  struct TTarget {
    TTextLines* lines = nullptr;
    int32_t x0 = 0, x1 = 0;
  };
  TTarget& Target() { return inFrame_ ? frame_ : main_; }
  void EnterOrLeaveFrame(TParagraph& paragraph);
  void LeaveFrame();
  void PlaceObjects(TParagraph& paragraph);
  // The object's element for the current page, measured as AnchorBox says;
  // nothing when it makes none.
  std::unique_ptr<TPageGraphic> Placed(TPositionedObject& object, TParagraph& owner, TTextLines& column,
                                       int32_t paragraphTop);
  // Places `anchored`, laid out into the owner's lines where they stand on
  // the page.
  void PlaceHeaderFooterObjects(THdrFtrOwner& owner, const std::vector<TAnchoredObject>& anchored);
  // Takes the current paragraph, and the paragraphs kept with it before it,
  // off the current target when `apply`; returns how many of its lines stay:
  // none when the chain starts the column or runs on from an earlier one,
  // where its keep is given up.
  int32_t RollBack(bool apply);
  // Nothing stands in the body of the current page yet.
  bool AtTopOfPage() const;
  // Where the text of the current page ends: the bottom of its lowest column.
  int32_t BodyBottom() const;
  void BalanceColumns();
  // A table that goes on in a new column is headed there by its heading
  // rows (\trhdr) again, as on paper: those nearest above `upcoming`, the
  // row that comes next, in its run of rows.
  void RepeatHeadingRows(TParagraph* upcoming);

  TDocument& document_;
  TPageset& pages_;
  TGraphicsState& state_;
  TTextSection* section_ = nullptr;
  int32_t sectionNumber_ = 0;
  TPageDesc* page_ = nullptr;
  TParagraph* current_ = nullptr;
  TParagraph* lastKeepFailure_ = nullptr;
  TTarget main_, frame_;
  bool inFrame_ = false;
  TFrameProperties frameProps_;
  int32_t columnIndex_ = -1;
  int32_t columnTop_ = 0;  // where the columns of the section start on the current page
  // The columns of the section being laid out on the current page, in order.
  std::vector<TTextLines*> sectionColumns_;
  int32_t footerReserve_ = 0;
  int32_t pageNumber_ = 0;  // what the current page prints for its page number
  // The last row a column opened with in a table, and the heading rows
  // found above it.
  TTableRow* headedRow_ = nullptr;
  std::vector<TTableRow*> heading_;
};

}  // namespace pagrin
