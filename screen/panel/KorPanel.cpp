// The panel as a container: metrics, cell grid, pages and their stacking,
// painting, scrolling, hit testing, hiding and showing pages.
#include "screen/panel/KorPanel.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cfenv>
#include <cmath>

#include "platform/ui/DialogService.h"
#include "screen/forms/KorForm.h"
#include "library/text/Win1252.h"
#include "platform/ui/WinHelpers.h"

namespace screen {

using namespace platform::ui;

// ---- Metrics and drawing state ---------------------------------------------

TPanelMetrics ComputePanelMetrics(int pixelsPerInch, int fontSize) {
  // Halves go to the even neighbour, as the platform's rounding did.
  auto roundEven = [](double v) {
    // The caller's rounding mode is restored afterwards, so the change does not leak past this
    // lambda.
    int old = std::fegetround();
    std::fesetround(FE_TONEAREST);
    double r = std::nearbyint(v);
    std::fesetround(old);
    return static_cast<int>(r);
  };
  TPanelMetrics m{};
  double product = static_cast<double>(pixelsPerInch) * fontSize;
  // Example: 96 ppi and 8 pt give a product of 768. That yields 14.4 + 0.33 = 14.73, which rounds
  // to 15 and is raised to 18. RowHeight is then 21, and CharWidth is 6144 / 960 = 6, truncated by
  // integer division.
  m.LineHeight = roundEven(std::fabs(product * 18.0 / 960.0) + 0.33);
  if (m.LineHeight <= 18) m.LineHeight = 18;
  m.RowHeight = roundEven(m.LineHeight * 21.0 / 18.0);
  m.CharWidth = std::abs((pixelsPerInch * fontSize * 8) / 960);
  return m;
}

// A single set of pens, built on first use and shared by every panel.
TPanelPens& Pens() {
  static TPanelPens pens;
  return pens;
}

void LoadBackgroundBitmap(const std::vector<std::string>& folders) {
  bool loaded = false;
  // The tile is only tried at a colour depth of 9 bits or more. The folders are tried in order,
  // and the first file that exists and loads wins.
  if (GetColorDepth() >= 9) {
    for (const std::string& folder : folders) {
      std::string name = folder.empty() || folder.back() == '/' ? folder + "bkgr.bmp" : folder + "/bkgr.bmp";
      // The existence check converts the Windows-1252 path to UTF-8 for Qt. Load gets the name
      // unconverted.
      if (QFileInfo::exists(QString::fromStdString(kor::Win1252ToUtf8(name))) && BackgroundTile().Load(name)) {
        loaded = true;
        break;
      }
    }
  }
  // Without a tile, level 2 makes PaintBackground fill with the brush colour, while separators are
  // still drawn.
  if (!loaded) DrawingLevel = 2;
  Pens().dotted.setColor(loaded ? QColor(0xC0, 0xC0, 0xC0) : QColor(0xAA, 0xAA, 0xAA));
  Pens().separator = Pens().dotted;
}

void InitDrawing(const std::vector<std::string>& backgroundFolders) {
  // Every processor this runs on is of the newest class.
  DrawingLevel = 3;
  LoadBackgroundBitmap(backgroundFolders);
}

TTextStyle::TTextStyle(const TKorPanel& panel)
    : Font(panel.PanelFont()), Brush(panel.BrushColor()), FontColor(panel.palette().color(QPalette::WindowText)) {}

// ---- Objects ---------------------------------------------------------------

namespace {
// The base versions of the object's virtual operations throw EAbstractError. Every concrete object
// type has to override any of them that gets called.
[[noreturn]] void Abstract() { throw EAbstractError("Abstract Error"); }
}  // namespace

// Null while the object has not been placed on a page.
TKorPanel* TKorObject::Panel() const { return page_ ? page_->Panel() : nullptr; }
void TKorObject::AttachEditor() { Abstract(); }
bool TKorObject::IsFocused() const { Abstract(); }
QWidget* TKorObject::GetControl() const { Abstract(); }
TKorSharedWindow* TKorObject::GetEditor() const { Abstract(); }
void TKorObject::LoadBoundValue() { Abstract(); }
void TKorObject::SetStr(const std::string&) { Abstract(); }
std::string TKorObject::GetStr() const { Abstract(); }
int TKorObject::GetDecimals() const { Abstract(); }

// These convert page-relative coordinates to viewport coordinates by subtracting the scroll
// offsets. PanelTop stays in content coordinates.
int TKorObject::ClientLeft() const { return X - Panel()->HorzPosition(); }
int TKorObject::ClientTop() const { return page_->Top() + Y - Panel()->ScrollPosition(); }
int TKorObject::PanelTop() const { return page_->Top() + Y; }
QRect TKorObject::ClientRect() const { return QRect(ClientLeft(), ClientTop(), Width, Height); }

void TKorObject::Invalidate(bool erase) {
  (void)erase;  // Qt always paints the background first
  if (TKorPanel* panel = Panel()) panel->viewport()->update(ClientRect());
}

// ---- Pages -----------------------------------------------------------------

bool IsFocusList(TObjectList list) {
  // The four lists that NearestObject and the focus code treat as focusable.
  return list == olRightEdits || list == olLeftEdits || list == olControls || list == olHosted;
}

TKorPage::TKorPage(TKorPanel* panel, TKorUserWin* window, int height) : panel_(panel), window_(window) {
  // A new page is numbered after the last visible page and stacked directly below it. The first
  // page keeps its members' initial values.
  if (!panel->visible_.empty()) {
    TKorPage* last = panel->visible_.back();
    number_ = last->number_ + 1;
    top_ = last->bottom_;
  }
  height_ = height;
  bottom_ = top_ + height_;
}

TKorPage::~TKorPage() { FreeObjects(); }

void TKorPage::Place(std::unique_ptr<TKorObject> object, TObjectList list, int column, int row, int width,
                     int rows) {
  TKorObject* raw = object.get();
  raw->page_ = this;
  raw->list_ = list;
  // Columns and rows are 1-based grid cells. Example with CharWidth 6, RowHeight 21 and LineHeight
  // 18: column 3, row 2, width 10 and 1 row give X 12, Y 22, Width 60 and Height 18.
  raw->X = (column - 1) * panel_->CharWidth();
  raw->Y = (row - 1) * panel_->RowHeight() + 1;
  raw->Width = width * panel_->CharWidth();
  raw->Height = (rows - 1) * panel_->RowHeight() + panel_->LineHeight();
  // Init runs after the geometry is set, so it can rely on it.
  raw->Init();
  owned_.push_back(std::move(object));
  // Inserted at the front, so the newest object is scanned first. It therefore wins ties in
  // NearestObject and hit tests.
  lists_[list].insert(lists_[list].begin(), raw);
  raw->Invalidate(false);
}

void TKorPage::SetHeight(int pixels) {
  height_ = pixels;
  bottom_ = top_ + pixels;
  if (top_ >= 0 && top_ < panel_->height()) panel_->lastVisible_ = this;
}

void TKorPage::UpdateHeight() {
  // Only pages of auto-height windows follow their used rows; the scroll range is then widened to
  // the new bottom.
  if (!window_ || !window_->AutoHeight) return;
  SetHeight(window_->UsedRows * panel_->RowHeight());
  panel_->EnsureRange(this);
}

void TKorPage::FreeObjects() {
  // The panel's pointers into this page are cleared before owned_ destroys the objects, so none of
  // them is left dangling.
  if (panel_->focused_ && Owns(panel_->focused_)) panel_->focused_ = nullptr;
  if (panel_->activeWindow_ && panel_->activeWindow_->Object() && Owns(panel_->activeWindow_->Object()))
    panel_->DetachActiveWindow();
  for (auto& list : lists_) list.clear();
  hotKeys_.clear();
  owned_.clear();
}

void TKorPage::RemoveObject(TKorObject* object) {
  // Ownership is judged by the object's page_ pointer, so objects of other pages are ignored.
  if (!Owns(object)) return;
  if (panel_->focused_ == object) panel_->focused_ = nullptr;
  if (panel_->activeWindow_ && panel_->activeWindow_->Object() == object) panel_->DetachActiveWindow();
  auto& list = lists_[object->list_];
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
  hotKeys_.erase(std::remove_if(hotKeys_.begin(), hotKeys_.end(), [&](const THotKey& k) { return k.object == object; }),
                 hotKeys_.end());
  auto it = std::find_if(owned_.begin(), owned_.end(), [&](const auto& o) { return o.get() == object; });
  // Erasing the owning pointer destroys the object. Every reference to it was removed above.
  if (it != owned_.end()) owned_.erase(it);
}

bool TKorPage::Owns(const TKorObject* object) const { return object && object->page_ == this; }

TKorObject* TKorPage::FindObject(int id) const {
  // Unlike the focus lists, displays are searched too. The first match in list order is returned.
  for (TObjectList list : {olLeftEdits, olRightEdits, olControls, olHosted, olDisplays})
    for (TKorObject* o : lists_[list])
      if (o->GetId() == id) return o;
  return nullptr;
}

// Vertical distance to the nearer of the top or bottom edge decides first, and horizontal distance
// only breaks ties. Equal distances keep the earlier find, with right edits scanned first.
TKorObject* TKorPage::NearestObject(int x, int y, const TKorObject* exclude) const {
  TKorObject* best = nullptr;
  int bestDy = 0, bestDx = 0;
  for (TObjectList list : {olRightEdits, olLeftEdits, olControls, olHosted}) {
    for (TKorObject* o : lists_[list]) {
      if (o == exclude || o->State == osSkipped) continue;
      int dy = std::min(std::abs(o->Y - y), std::abs(o->Y + o->Height - y));
      int dx = std::min(std::abs(o->X - x), std::abs(o->X + o->Width - x));
      if (!best || dy < bestDy || (dy == bestDy && dx < bestDx)) {
        best = o;
        bestDy = dy;
        bestDx = dx;
      }
    }
  }
  return best;
}

void TKorPage::RegisterHotKey(TKorObject* object, std::uint8_t flags, char ch) {
  // The panel marks the character, and the page keeps the entry. RemoveObject drops the entries of
  // a removed object.
  panel_->MarkHotKey(ch);
  hotKeys_.push_back({object, flags, ch});
}

// ---- The panel ---------------------------------------------------------------

TKorPanel::TKorPanel(QWidget* owner, QWidget* parent)
    : QAbstractScrollArea(parent ? parent : owner), owner_(owner) {
  setFrameShape(QFrame::NoFrame);
  // A click on the panel leaves the focus where it is: only fields take it.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  brushColor_ = ToQColor(clBtnFace);
  font_ = QFont("Tahoma");
  font_.setPointSize(8);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    pixelsPerInch_ = static_cast<int>(std::lround(screen->logicalDotsPerInchY()));
  ComputeMetrics();
  // paintEvent paints its own background, so Qt's fill would only be painted over.
  viewport()->setAutoFillBackground(false);

  // Hook the owner's close query, keeping the handler that was there.
  ownerForm_ = dynamic_cast<TKorForm*>(owner);
  if (ownerForm_) {
    // The hooks outlive the panel in the form: once the panel is gone they
    // pass the query on to the handler that was there before it.
    previousCloseQuery_ = ownerForm_->OnCloseQuery;
    QPointer<TKorPanel> self(this);
    auto previous = previousCloseQuery_;
    ownerForm_->OnCloseQuery = [self, previous](TKorForm& form, bool& canClose) {
      if (self)
        self->CloseQueryHook(canClose);
      else if (previous)
        previous(form, canClose);
    };
    // Before a system command, the focused field's edit is committed.
    ownerForm_->OnSysCommand = [self](TKorForm&) {
      if (self) self->CommitFocused();
    };
  } else if (owner) {
    // A plain owner's close is intercepted through eventFilter instead.
    owner->installEventFilter(this);
  }
  // True when a main form exists and this panel belongs to another window.
  popupPanel_ = MainForm() && owner != MainForm();
}

TKorPanel::~TKorPanel() {
  // The message handler is told kmDone with a copy of the last message before pages and shared
  // windows are destroyed.
  if (onKorMsg_) {
    TKorMsg m = msg_;
    m.Kind = kmDone;
    GuardEvent([&] { onKorMsg_(m); });
  }
  ClearPages(false);
  DestroySharedWindows();
}

void TKorPanel::SetShowSeparators(bool on) {
  if (showSeparators_ && !on) --metrics_.RowHeight;
  showSeparators_ = on;
  viewport()->update();
}

void TKorPanel::SetBorderSingle(bool on) {
  borderSingle_ = on;
  setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
}

void TKorPanel::SetPanelFont(const QFont& font) {
  font_ = font;
  ComputeMetrics();
}

void TKorPanel::SetPixelsPerInch(int ppi) {
  pixelsPerInch_ = ppi;
  ComputeMetrics();
}

void TKorPanel::ComputeMetrics() {
  // pointSize is -1 for a font sized in pixels, and 8 is then used.
  int size = font_.pointSize() > 0 ? font_.pointSize() : 8;
  metrics_ = ComputePanelMetrics(pixelsPerInch_, size);
  underlineFont_ = font_;
  underlineFont_.setUnderline(true);
  // One scroll-bar step is one row, but never less than 8 pixels.
  verticalScrollBar()->setSingleStep(std::max(metrics_.RowHeight, 8));
}

int TKorPanel::TextPixels(const std::string& text) const {
  return QFontMetrics(font_).horizontalAdvance(QString::fromStdString(kor::Win1252ToUtf8(text)));
}

int TKorPanel::TextColumns(const std::string& text) const {
  const int cell = std::max(metrics_.CharWidth, 1);
  // Rounds up to whole cells after adding 2 pixels. Example: 40 px and cell 6 give (42 + 5) / 6 =
  // 7. The cell is clamped to 1 so the division cannot be by zero.
  return (TextPixels(text) + 2 + cell - 1) / cell;
}

void TKorPanel::SetBrushColor(const QColor& color) {
  brushColor_ = color;
  viewport()->update();
}

int TKorPanel::ClientHeight() const { return viewport()->height(); }

int TKorPanel::IndexOf(const TKorPage* page) const {
  auto it = std::find(visible_.begin(), visible_.end(), page);
  // Returns -1 for hidden or unknown pages.
  return it == visible_.end() ? -1 : static_cast<int>(it - visible_.begin());
}

TKorPage* TKorPanel::AddPage(int rows, TKorUserWin* window) {
  // pages_ owns every page, hidden or not, while visible_ only orders the shown ones.
  auto page = std::make_unique<TKorPage>(this, window, rows * RowHeight());
  TKorPage* raw = page.get();
  pages_.push_back(std::move(page));
  visible_.push_back(raw);
  if (window) window->page_ = raw;
  // The first page added becomes the current page.
  if (!current_) current_ = raw;
  EnsureRange(raw);
  verticalScrollBar()->setVisible(true);
  Built = true;
  return raw;
}

void TKorPanel::SetRange(int range) {
  range_ = range;
  QScrollBar* bar = verticalScrollBar();
  // The scroll-bar maximum is the content height minus the client height, never negative. Example:
  // range 1000 and client 400 give 0 to 600.
  bar->setRange(0, std::max(0, range_ - ClientHeight()));
  bar->setPageStep(std::max(1, ClientHeight()));
  // Re-read because setRange may clamp the current value.
  vpos_ = bar->value();
}

void TKorPanel::EnsureRange(TKorPage* page) {
  // The range only grows here; Relayout and HidePage can shrink it.
  if (range_ < page->Bottom()) SetRange(page->Bottom());
  // Once the pages outgrow the widget, the bevels are dropped. If there were any, a single border
  // replaces them.
  if (height() < page->Bottom()) {
    bool hadBevel = BevelOuter != bvNone || BevelInner != bvNone;
    BevelOuter = bvNone;
    BevelInner = bvNone;
    if (!borderSingle_ && hadBevel) SetBorderSingle(true);
  }
}

void TKorPanel::ReadScrollPositions() {
  vpos_ = verticalScrollBar()->value();
  hpos_ = horizontalScrollBar()->value();
}

void TKorPanel::ScrollTo(int position) {
  if (position == vpos_) return;
  // The scroll bar clamps position to its range, so vpos_ is read back rather than assumed.
  verticalScrollBar()->setValue(position);
  vpos_ = verticalScrollBar()->value();
  UpdateVisiblePages();
}

void TKorPanel::ResetBounds() {
  firstVisible_ = nullptr;
  lastVisible_ = nullptr;
}

void TKorPanel::UpdateVisiblePages() {
  if (visible_.empty()) {
    ResetBounds();
    return;
  }
  int first = firstVisible_ ? IndexOf(firstVisible_) : -1;
  int last = lastVisible_ ? IndexOf(lastVisible_) : -1;
  // With unknown bounds, first starts at the last page and last at the first, so both loops scan
  // the whole list.
  if (first < 0 || last < 0) {
    first = static_cast<int>(visible_.size()) - 1;
    last = 0;
  }
  while (first > 0 && vpos_ < visible_[static_cast<std::size_t>(first)]->Top()) --first;
  int clientBottom = vpos_ + ClientHeight();
  // Moves last forward until a page reaches the bottom of the view.
  while (last + 1 < static_cast<int>(visible_.size()) && visible_[static_cast<std::size_t>(last)]->Bottom() < clientBottom)
    ++last;
  firstVisible_ = visible_[static_cast<std::size_t>(first)];
  lastVisible_ = visible_[static_cast<std::size_t>(last)];
}

void TKorPanel::Relayout(TKorPage* from) {
  int index = from ? IndexOf(from) : 0;
  if (index < 0) index = 0;
  for (std::size_t i = static_cast<std::size_t>(index); i < visible_.size(); ++i) {
    TKorPage* p = visible_[i];
    // Restacks the pages from `from` downward with no gaps. A `from` that is not visible means
    // restacking from the first page.
    p->top_ = i == 0 ? 0 : visible_[i - 1]->bottom_;
    p->bottom_ = p->top_ + p->height_;
  }
  if (!visible_.empty()) SetRange(visible_.back()->bottom_);
  // Hosted controls are real child widgets, so they have to be moved to their objects' new client
  // rectangles.
  for (std::size_t i = static_cast<std::size_t>(index); i < visible_.size(); ++i)
    for (TKorObject* o : visible_[i]->lists_[olHosted])
      if (QWidget* control = o->GetControl()) {
        control->setGeometry(o->ClientRect());
        control->show();
      }
}

void TKorPanel::CenterPages() {
  if (visible_.empty()) return;
  // Only when the content is shorter than the widget are all pages shifted down by half the spare
  // space. Example: height 500 and bottom 300 give 100.
  int half = (height() - visible_.back()->Bottom()) / 2;
  if (half <= 0) return;
  for (TKorPage* p : visible_) {
    p->top_ += half;
    p->bottom_ += half;
  }
  // The page tops changed, so the cached bounds are dropped and recomputed.
  ResetBounds();
  UpdateVisiblePages();
  viewport()->update();
}

void TKorPanel::InvalidateBand(int clientTop) {
  // Repaints from clientTop to the bottom of the viewport, since every page below a change moves.
  viewport()->update(QRect(0, clientTop, viewport()->width(), std::max(0, ClientHeight() - clientTop)));
}

void TKorPanel::HidePage(TKorPage* page) {
  if (!page || page->hidden_) return;
  int index = IndexOf(page);
  if (index < 0) return;
  auto neighbour = [&]() -> TKorPage* {
    if (index + 1 < static_cast<int>(visible_.size())) return visible_[static_cast<std::size_t>(index + 1)];
    return index > 0 ? visible_[static_cast<std::size_t>(index - 1)] : nullptr;
  };
  // The bounds are moved off the page before it leaves visible_, so IndexOf never sees them
  // missing.
  if (firstVisible_ == page) firstVisible_ = neighbour();
  if (lastVisible_ == page) lastVisible_ = neighbour();
  TKorPage* before = index > 0 ? visible_[static_cast<std::size_t>(index - 1)] : nullptr;
  // The former client position is captured before Relayout moves the pages that follow.
  int formerClientTop = page->top_ - vpos_;
  int formerClientBottom = page->bottom_ - vpos_;
  visible_.erase(visible_.begin() + index);

  QWidget* keys = window()->focusWidget();
  for (TKorObject* o : page->lists_[olHosted])
    if (QWidget* control = o->GetControl()) {
      // Hiding the control with the focus would hand it down the form's
      // chain, to the tool bar; the panel keeps it for the next field.
      if (keys && (keys == control || control->isAncestorOf(keys))) setFocus(Qt::OtherFocusReason);
      control->hide();
      // The empty geometry keeps the hidden control from being hit at its old place.
      control->setGeometry(QRect());
    }

  // Restacking starts at the page that followed the hidden one, now at the same index.
  Relayout(index < static_cast<int>(visible_.size()) ? visible_[static_cast<std::size_t>(index)] : nullptr);
  hidden_.insert(hidden_.begin(), page);
  page->hidden_ = true;
  if (visible_.empty()) SetRange(0);

  // If the page was on screen, the band from its former top is repainted. If it lay entirely above
  // the view, the view scrolls up by its height so the visible content does not jump.
  if (formerClientBottom > 0 && formerClientTop < ClientHeight()) {
    UpdateVisiblePages();
    InvalidateBand(std::max(0, formerClientTop));
  } else if (formerClientBottom <= 0) {
    ScrollTo(vpos_ - page->height_);
    viewport()->update();
  }

  // The focus goes to the nearest field in the same column, starting from the page before the
  // hidden one.
  if (focused_ && page->Owns(focused_)) FocusAfterHiding(before, focused_->X);
  if (current_ == page) current_ = visible_.empty() ? nullptr : (before ? before : visible_.front());
}

void TKorPanel::FocusAfterHiding(TKorPage* before, int x) {
  int start = before ? IndexOf(before) : 0;
  for (std::size_t i = static_cast<std::size_t>(std::max(start, 0)); i < visible_.size(); ++i) {
    // y 30000 picks the field with the greatest bottom edge. The first page whose field accepts
    // the focus wins, and skipped fields do not.
    if (TKorObject* o = visible_[i]->NearestObject(x, 30000)) {
      if (o->Focus()) return;
    }
  }
  DetachActiveWindow();
  focused_ = nullptr;
}

void TKorPanel::ShowPage(TKorPage* page) {
  if (!page || !page->hidden_) return;
  hidden_.erase(std::remove(hidden_.begin(), hidden_.end(), page), hidden_.end());
  // Reinserted before the first page with a higher number, which restores the original order.
  auto at = std::find_if(visible_.begin(), visible_.end(), [&](TKorPage* p) { return p->number_ > page->number_; });
  visible_.insert(at, page);
  page->hidden_ = false;
  Relayout(page);
  int clientTop = page->top_ - vpos_;
  // A page entirely above the view scrolls it down by its height, keeping the visible content
  // still.
  if (clientTop < 0 && page->bottom_ <= vpos_) {
    ScrollTo(vpos_ + page->height_);
    viewport()->update();
  } else {
    UpdateVisiblePages();
    InvalidateBand(std::max(0, clientTop));
  }
  // The panel holds the focus only for a field just hidden (a page changed
  // under it): that is no control of the user's, and the page shown takes it.
  QWidget* active = owner_ ? owner_->focusWidget() : nullptr;
  if (!active || active == this) FocusFirstObject();
}

TKorObject* TKorPanel::ObjectAt(int x, int y) const {
  // x and y are content coordinates. Only pages within the visible bounds are tested, edges count
  // as inside, and the first hit in list order wins.
  if (!firstVisible_ || !lastVisible_) return nullptr;
  int first = IndexOf(firstVisible_), last = IndexOf(lastVisible_);
  if (first < 0 || last < 0) return nullptr;
  for (int i = first; i <= last; ++i) {
    const TKorPage* p = visible_[static_cast<std::size_t>(i)];
    for (TObjectList list : {olLeftEdits, olRightEdits, olControls, olLabels, olLabels2, olDisplays, olHosted})
      for (TKorObject* o : p->lists_[list])
        if (o->X <= x && x <= o->X + o->Width && p->top_ + o->Y <= y && y <= p->top_ + o->Y + o->Height) return o;
  }
  return nullptr;
}

void TKorPanel::DetachActiveWindow() {
  if (!activeWindow_) return;
  TKorSharedWindow* window = activeWindow_;
  // The pointer is cleared before Detach, so a re-entrant call finds no active window.
  activeWindow_ = nullptr;
  window->Detach();
}

TKorSharedWindow* TKorPanel::AdoptSharedWindow(std::unique_ptr<TKorSharedWindow> window, int slot) {
  TKorSharedWindow* raw = window.get();
  sharedWindows_.push_back(std::move(window));
  // An out-of-range slot is ignored, but the panel still owns the window.
  if (slot >= 0 && slot < static_cast<int>(slots_.size())) slots_[static_cast<std::size_t>(slot)] = raw;
  return raw;
}

void TKorPanel::DestroySharedWindows() {
  // Detaching first keeps activeWindow_ from pointing into the windows about to be destroyed.
  DetachActiveWindow();
  slots_.fill(nullptr);
  sharedWindows_.clear();
}

// ---- Qt events -------------------------------------------------------------

void TKorPanel::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll maximum depends on the client height, so it is recomputed.
  SetRange(range_);
  ReadScrollPositions();
  // The paint band is reset to the whole viewport.
  paintTop_ = 0;
  paintBottom_ = ClientHeight();
  UpdateVisiblePages();
}

// The deltas are ignored, and the positions are read from the scroll bars.
void TKorPanel::scrollContentsBy(int, int) {
  ReadScrollPositions();
  UpdateVisiblePages();
  viewport()->update();
  for (TKorPage* p : visible_)
    for (TKorObject* o : p->lists_[olHosted])
      if (QWidget* control = o->GetControl()) control->setGeometry(o->ClientRect());
  // The active shared window is told the content moved, so it can follow its field.
  if (activeWindow_) activeWindow_->Scrolled();
}

void TKorPanel::wheelEvent(QWheelEvent* event) {
  // Scrolls by the wheel's angle delta in pixels. A common notch of 120 moves 120 pixels, and
  // upward scrolls up.
  ScrollTo(vpos_ - event->angleDelta().y());
  event->accept();
}

void TKorPanel::mousePressEvent(QMouseEvent* event) {
  QAbstractScrollArea::mousePressEvent(event);
  GuardEvent([&] {
    QPoint p = event->position().toPoint();
    // Converts to content coordinates. MouseDown then receives coordinates relative to the object.
    int x = p.x() + hpos_, y = p.y() + vpos_;
    if (TKorObject* o = ObjectAt(x, y)) o->MouseDown(x - o->X, y - (o->Page()->Top() + o->Y));
  });
}

void TKorPanel::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  HandleCreated();
}

void TKorPanel::HandleCreated() {
  // Only the first show builds the content, and only if nothing was built yet.
  if (handleCreated_) return;
  handleCreated_ = true;
  if (!Built) GuardEvent([&] { BuildAll(); });
}

void TKorPanel::PaintBackground(QPainter& painter, const QRect& update) {
  const TKorBitMap& tile = BackgroundTile();
  if (DrawingLevel == 3 && !tile.Empty()) {
    int tw = tile.Width(), th = tile.Height();
    // Tiles are aligned to the content origin, so the pattern scrolls with the fields. Example:
    // tile 32 wide, hpos 0 and update left 50 give x0 = 32.
    int x0 = tw * ((hpos_ + update.left()) / tw) - hpos_;
    int y0 = th * ((vpos_ + update.top()) / th) - vpos_;
    painter.save();
    painter.setClipRect(update);
    for (int y = y0; y < update.bottom() + 1; y += th)
      for (int x = x0; x < update.right() + 1; x += tw) painter.drawPixmap(x, y, tile.Pixmap());
    painter.restore();
  } else {
    painter.fillRect(update, brushColor_);
  }
}

void TKorPanel::PaintBevels(QPainter& painter) {
  QRect r = viewport()->rect().adjusted(0, 0, -1, -1);
  // Each cut draws one rectangle, and the inner cut sits one pixel inside the outer one. A lowered
  // cut swaps the grey and white pens.
  for (TBevelCut cut : {BevelOuter, BevelInner}) {
    if (cut == bvNone) continue;
    QPen topLeft = cut == bvLowered ? Pens().grey : Pens().white;
    QPen bottomRight = cut == bvLowered ? Pens().white : Pens().grey;
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
    r.adjust(1, 1, -1, -1);
  }
}

void TKorPanel::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  QRect update = event->rect();
  // Saved and restored so a nested paint does not leave a narrowed band behind.
  int savedTop = paintTop_, savedBottom = paintBottom_;
  paintTop_ = update.top();
  paintBottom_ = update.bottom() + 1;
  PaintBackground(painter, update);
  painter.setFont(font_);
  // The font's colour: a Qt widget keeps its text colour in its palette.
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBackgroundMode(Qt::TransparentMode);
  GuardEvent([&] {
    if (!firstVisible_ || !lastVisible_) UpdateVisiblePages();
    int first = firstVisible_ ? IndexOf(firstVisible_) : -1;
    int last = lastVisible_ ? IndexOf(lastVisible_) : -1;
    if (first < 0 || last < 0) return;
    bool separators = DrawingLevel >= 2 && showSeparators_;
    for (int i = first; i <= last; ++i) {
      TKorPage* p = visible_[static_cast<std::size_t>(i)];
      if (p->bottom_ - vpos_ < paintTop_ || p->top_ - vpos_ > paintBottom_) continue;
      // The list order is the paint order: labels first and separators last, on top.
      for (TObjectList list : {olLabels, olLabels2, olLeftEdits, olRightEdits, olFrames, olDisplays, olControls,
                               olSeparators}) {
        if (list == olSeparators && !separators) continue;
        const std::vector<TKorObject*>& objects = p->lists_[list];
        if (objects.empty()) continue;
        // BeginDraw and EndDraw run once per list, on its first object.
        objects.front()->BeginDraw(painter);
        for (TKorObject* o : objects) {
          int top = o->ClientTop();
          if (top + o->Height < paintTop_ || top > paintBottom_) continue;
          int left = o->X - hpos_;
          o->Draw(painter, left, top, left + o->Width, top + o->Height);
        }
        objects.front()->EndDraw(painter);
      }
    }
  });
  if (BevelOuter != bvNone || BevelInner != bvNone) PaintBevels(painter);
  paintTop_ = savedTop;
  paintBottom_ = savedBottom;
}

bool TKorPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == owner_ && event->type() == QEvent::Close) {
    bool canClose = true;
    GuardEvent([&] { CloseQueryHook(canClose); });
    // A refused close is ignored and consumed, so the owner stays open.
    if (!canClose) {
      event->ignore();
      return true;
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

bool TKorPanel::event(QEvent* event) {
  // Posted panel messages, such as the deferred focus from FocusId, are handled here and consumed.
  if (const KorMessageEvent* m = KorMessageEvent::From(event)) {
    GuardEvent([&] { HandlePostedMessage(m->Message(), m->WParam(), m->LParam()); });
    return true;
  }
  return QAbstractScrollArea::event(event);
}

}  // namespace screen
