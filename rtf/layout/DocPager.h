#pragma once
// Pagination: a document of sections laid out in columns and pages, with
// keep and widow rules, positioned items the text flows below, headers,
// footers and page numbers. The formatter hands every placed item to its
// output; TWinPageFormatter draws on a page surface.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtf/draw/PageItems.h"
#include "rtf/draw/XGraphics.h"
#include "rtf/layout/FmtText.h"
#include "rtf/parse/RtfDocInfo.h"

namespace rtf {

class TTextSection;

enum TBreakKind : uint8_t {
  bkContinuous = 0,
  bkColumn = 1,
  bkPage = 2,
  bkEvenPage = 3,
  bkOddPage = 4,
  bkFirstSection = 5,
};

class TDocument {
 public:
  virtual ~TDocument() = default;
  virtual std::vector<TTextSection*> GetSections() = 0;
  virtual void SetFirstSectionBottomMargin(int32_t value) = 0;

  int32_t PaperWidth = 11906, PaperHeight = 16838;  // A4
  int32_t MarginLeft = 1800, MarginTop = 1440, MarginRight = 1800, MarginBottom = 1440;
  bool FacingPages = false;
  int16_t Gutter = 0;
  bool Landscape = false;
  TDocInfoRec Info;
  int16_t HyphenationZone = 720;  // stored only
  bool AutoHyphenation = false;   // stored only
  bool PaperSizeGiven = false;
  // The text shows the page count somewhere: pagination counts the pages first.
  bool HasPageCount = false;
};

class TTextSection {
 public:
  virtual ~TTextSection() = default;
  virtual TImage* GetItem(int index) = 0;
  virtual int ItemCount() = 0;
  virtual TTextSequence* GetContent() = 0;

  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  int32_t PageWidth = 0, PageHeight = 0;  // both 0: the document's paper
  // Not owned. The formatter uses Header (else HeaderRight) and Footer.
  TFormatable* Header = nullptr;
  TFormatable* HeaderLeft = nullptr;
  TFormatable* HeaderRight = nullptr;
  TFormatable* HeaderFirst = nullptr;
  TFormatable* FooterLeft = nullptr;
  TFormatable* FooterRight = nullptr;
  TFormatable* FooterFirst = nullptr;
  TFormatable* Footer = nullptr;
  int32_t HeaderDistance = 720, FooterDistance = 720;
  uint8_t BreakKind = bkPage;
  int32_t Columns = 1;
  int32_t ColumnSpacing = 720;
  bool Landscape = false;
  int16_t OtherPagesSource = 0, FirstPageSource = 0;
  int32_t StartPageNumber = 1;
  bool RestartNumbering = false;
};

// The page a section is laid out on: its own size, a missing side from the
// document's paper; a landscape section's page is wide, so a size given
// upright turns with the sheet.
TPoint SectionPageSize(const TTextSection& section, const TDocument& document);

// Special positions of positioned items.
enum : int32_t {
  posCenterX = -30001,
  posRight = -30002,
  posInside = -30003,
  posOutside = -30004,
  posCenterY = -30005,
  posBottom = -30006,
  posInLine = -30007,
};

// References of positioned items.
enum : uint8_t { refFlow = 0, refMargins = 1, refPage = 2 };

// An item placed relative to the page, the margins or the column.
class TPageRelative : public TPageElement {
 public:
  virtual void SetPosition(TPoint point) = 0;
  virtual TPoint GetPosition() = 0;
  void SetLeft(int32_t x);
  void SetTop(int32_t y);

  uint8_t VertRef = refFlow;  // the paragraph's place, the margins, the page
  uint8_t HorzRef = refFlow;  // the column, the margins, the page
  int32_t SpaceAbove = 0, SpaceBelow = 0;
  bool Wrap = false;  // an obstacle for the text flow
};

// A step function of y: [E0, Y1, E1, Y2, E2, ...].
using TProfilSekvens = std::vector<int32_t>;
constexpr int32_t kNoLimit = -2147483647;
constexpr int32_t kFarDown = 2147483647;

// At every y the larger value of the two.
TProfilSekvens CombineProfiles(const TProfilSekvens& first, const TProfilSekvens& second);

// The free space of one column: the usable left edge and the usable right
// edge (stored negated, so both combine by maximum).
class TSpalteProfil {
 public:
  TSpalteProfil(int32_t left, int32_t right);
  void AddObstacle(const TRect& rect);
  // The first run between break points that is not closed and reaches y.
  TRect FreeRun(int32_t y) const;

  TProfilSekvens LeftProfile, RightProfile;

 private:
  int32_t left_, right_;
};

// One queued positioned item.
struct poqnode {
  TRect Area;
  TPageRelative* Item = nullptr;
};

class TPageFormatter {
 public:
  // Columns above this count are laid out as this many.
  static constexpr int32_t kMaxColumns = 45;

  TPageFormatter();
  virtual ~TPageFormatter() = default;
  TPageFormatter(const TPageFormatter&) = delete;
  TPageFormatter& operator=(const TPageFormatter&) = delete;

  virtual void FlushPositioned();
  virtual void FormatItem(TFormatable& item) = 0;
  virtual TRect GetContentRect();
  virtual void PlaceItem(const TRect& rect, TImage& item) = 0;
  virtual void NewPage();
  virtual void FinishPage() = 0;
  virtual void FormatSection(TTextSection& section);
  // Paginates the whole document; the height used on the last page. A
  // document that shows its page count is laid out once without output
  // first, so every page shows the total.
  virtual int32_t PrintDocument(TDocument& document);
  // A section's page size and margins take effect (the page before it is
  // finished by then).
  virtual void ApplySectionPage(TTextSection& section);

  void SetColumnCount(int32_t count);
  int32_t ColumnWidth();
  int32_t ColumnLeft();
  int32_t ColumnRight();
  // The same within a content rectangle already asked for.
  int32_t ColumnWidthIn(const TRect& content) const;
  int32_t ColumnLeftIn(const TRect& content) const;
  bool AtColumnTop() const;
  void EnsureSpace(int32_t height);
  void NextColumn();
  void RebuildProfile();
  int32_t PendingHeight();
  void FlushPending();
  void PlaceFormatable(TFormatable& item);
  void PlaceAny(TImage& item);
  void PlaceSimple(TImage& item);
  void QueuePositioned(TPageRelative& item);
  void FindFreeBand(int32_t height);

  int32_t FreeUntil = 0;
  int32_t Column = 0;
  std::vector<TImage*> Pending;
  std::vector<poqnode> Positioned;
  std::unique_ptr<TSpalteProfil> Profile;
  int32_t Columns = 1;
  int32_t Cursor = 0;
  int32_t PositionedBottom = 0;
  int32_t PageNumber = 0, SectionNumber = 1, PageCount = 0;
  // The document's page count once a counting pass has run, else 0.
  int32_t TotalPages = 0;
  // Pages started by the pass under way.
  int32_t PagesLaidOut = 0;
  // A counting pass: pages are laid out, nothing is drawn or sent.
  bool Counting = false;
  TDocument* CurrentDocument = nullptr;  // the document being paginated
  bool NewPageFlag = false;
  TRect PageRect;
  TRect Margins;  // left, top, right, bottom
  int32_t ColumnSpacing = 720;
  std::function<void(int32_t pageNumber, std::string& text)> OnPageNumber;
  std::vector<std::string> FontSubstitutes;  // "name=substitute"

 protected:
  // The rectangle of a queued item: the area's top-left plus its resolved position.
  static TRect PlacedRect(const poqnode& node);
  // One pass over the document.
  int32_t Paginate(TDocument& document);
  // The state a counting pass changes, kept around it.
  virtual void BeginCounting();
  virtual void EndCounting();
  // A column or page starts: nothing placed in it yet.
  void ColumnStarted() { lastPlaced_ = nullptr; }

 private:
  struct CountingState {
    TRect PageRect, Margins;
    int32_t PageCount = 0, PositionedBottom = 0, Cursor = 0, Column = 0, FreeUntil = 0;
    bool NewPageFlag = false;
  } saved_;
  // The item placed last in the current column, and where it ended.
  TImage* lastPlaced_ = nullptr;
  int32_t lastPlacedBottom_ = 0;
};

class THFPageFormatter : public TPageFormatter {
 public:
  TRect GetContentRect() override;
  void NewPage() override;
  void FinishPage() override;
  void FormatSection(TTextSection& section) override;
  virtual void StartPage();

  TFormatable* Header = nullptr;
  TFormatable* Footer = nullptr;
  int32_t HeaderExtent = 0, FooterExtent = 0;
  bool UseHeadersFooters = false;

 private:
  void PlaceHeader();
};

class TWinPageFormatter;

// A surface that gives page-number graphics the numbers of the page being laid out.
class TPageSurface : public TVCLSurface {
 public:
  TPageSurface(platform::gfx::Canvas& canvas, TWinPageFormatter& formatter);
  std::optional<std::vector<std::string>> GetFontSubstitutes() override;
  int32_t MeasureGraphic(TGraphic& graphic, TFontMetrics& metrics) override;

  TWinPageFormatter* Formatter;
};

class TWinPageFormatter : public THFPageFormatter {
 public:
  void FlushPositioned() override;
  void FormatItem(TFormatable& item) override;
  void PlaceItem(const TRect& rect, TImage& item) override;
  int32_t PrintDocument(TDocument& document) override;

  std::unique_ptr<TPageSurface> Surface;  // made by the subclass
};

}  // namespace rtf
