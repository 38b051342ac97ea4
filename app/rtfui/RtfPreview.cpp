/*
 * Shows an RTF document on screen and prints it. TRTFContainer holds the preview pages and turns
 * each paint request into a Cairo image of just the exposed rectangle, which it copies into a
 * QImage and draws. It also resizes itself to the width and height the pages need. TRTFScroller
 * puts the container in a white scroll area that scrolls by fixed steps. TRTFViewerForm loads a
 * stream into the container and prints either directly with the preview's print options or through
 * a print dialog, ignoring further clicks while a job runs.
 */
#include "app/rtfui/RtfPreview.h"

#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstring>

#include "platform/gfx/CairoCanvas.h"
#include "platform/ui/WinHelpers.h"
#include "platform/ui/DialogService.h"
#include "library/text/Win1252.h"
#include "report/document/DocumentBuilder.h"
#include "platform/sys/PrintQueues.h"

namespace rtfui {
namespace {

// Program strings are Windows-1252, so captions and button texts go through UTF-8 before Qt gets
// them.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// Pixels per wheel event and per arrow key, whatever the size of the wheel delta.
constexpr int kWheelStep = 25;
constexpr int kArrowStep = 15;

void ScrollBy(QScrollArea* area, int pixels) {
  if (area) area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + pixels);
}

// Turning the wheel up (positive delta, e.g. 120) gives -1 and so scrolls up by 25 pixels; a wheel
// turned only sideways gives 0 and does not scroll.
int WheelDirection(QWheelEvent* event) {
  int delta = event->angleDelta().y();
  return delta > 0 ? -1 : delta < 0 ? 1 : 0;
}

}  // namespace

// ------------------------------------------------------------------ container

TRTFContainer::TRTFContainer(QWidget* scroller) : QWidget(scroller), pages_(logicalDpiY() > 0 ? logicalDpiY() : 96) {
  // Starting size only; UpdateSize takes the pages' width once a document is set, and paintEvent
  // takes their height.
  resize(105, 105);
  setAutoFillBackground(false);
}

void TRTFContainer::LoadFromStream(kor::Stream& stream) {
  report::TRTFDocumentBuilder builder;
  // BuildDocument runs before SetDocument, so if it throws, this call leaves pages_ untouched.
  SetDocument(builder.BuildDocument(stream, kor::Variant()));
}

void TRTFContainer::SetDocument(std::unique_ptr<rtf::TBuildDocument> document) {
  // Clear drops the old document's pages before the new one arrives; UpdateSize then recomputes
  // the width from the new pages.
  Clear();
  pages_.SetDocument(std::move(document));
  UpdateSize();
  update();
}

void TRTFContainer::Clear() {
  pages_.Clear();
  update();
}

void TRTFContainer::SetPageFrame(bool on) {
  pages_.Formatter.PageFrame = on;
  update();
}

void TRTFContainer::SetAlignTop(bool on) {
  pages_.AlignTop = on;
  UpdateSize();
  update();
}

void TRTFContainer::SetZoom(double zoom) {
  // A zero or negative zoom falls back to 1.0, so page sizes never collapse or turn negative.
  pages_.Zoom = zoom > 0 ? zoom : 1.0;
  update();
}

void TRTFContainer::SetUseDocMargins(bool on) {
  pages_.UseDocMargins = on;
  update();
}

void TRTFContainer::SetFixedMargin(int32_t twips) {
  pages_.FixedMargin = twips;
  update();
}

bool TRTFContainer::Print() {
  // Returns false only without a document; a job that is held in its queue still counts as
  // printed.
  if (!pages_.Document) return false;
  report::TRTFDocumentBuilder builder;
  // A preview given print options prints with them, not on the default printer.
  builder.SetPrintOptions(PrintOptions);
  builder.JobName = JobName;
  // Before the job goes: a job type's printer that was removed prints on the default printer.
  if (builder.PrintOptions && !builder.PrintOptions->FallbackNotice().empty())
    screen::ShowMessageBox("Skriver mangler", builder.PrintOptions->FallbackNotice(), screen::ButtonSet(platform::ui::mbOK),
                           platform::ui::biWarning);
  // Only EPrintHeld is handled here; any other error from PrintDocument reaches the caller, and
  // PrintWithDialog puts its options back before rethrowing.
  try {
    builder.PrintDocument(*pages_.Document);
  } catch (const platform::sys::EPrintHeld& held) {
    // The job waits in its queue for the printer to be started: it went out.
    screen::ShowMessageBox("Utskrift venter", held.what(), screen::ButtonSet(platform::ui::mbOK),
                           platform::ui::biWarning);
  }
  return true;
}

void TRTFContainer::UpdateSize() {
  // Page frames are computed first so that the width below reflects the current margins and zoom.
  pages_.ComputePageFrame();
  // With AlignTop the container follows the viewport's width and the pages are fitted to it;
  // otherwise it takes the pages' own width, e.g. an A4 page of 11906 twips at 15 twips per pixel
  // is 793 pixels.
  if (pages_.AlignTop) {
    if (parentWidget() && width() != parentWidget()->width()) resize(parentWidget()->width(), height());
    pages_.FitToWidth(width());
    return;
  }
  int w = pages_.ControlWidth();
  if (w > 0 && w != width()) {
    resize(w, height());
    update();
  }
}

int TRTFContainer::PaintPages(platform::gfx::Canvas& canvas, int x, int y, int width, int height) {
  return pages_.Paint(canvas, x, y, width, height);
}

void TRTFContainer::paintEvent(QPaintEvent* event) {
  if (!pages_.Document) return;
  platform::ui::GuardEvent([&] {
    QRect r = event->rect();
    if (r.isEmpty()) return;
    // The canvas covers only the exposed rectangle, at the widget's DPI or 96 when none is
    // reported.
    auto canvas = platform::gfx::CairoCanvas::CreateImage(r.width(), r.height(), logicalDpiY() > 0 ? logicalDpiY() : 96);
    // The rectangle's offset goes to Paint, so the canvas holds that part of the page column; the
    // returned height is known only after painting.
    int needed = PaintPages(*canvas, r.x(), r.y(), r.width(), r.height());
    platform::gfx::Bitmap bitmap = canvas->ToBitmap();
    QImage image(bitmap.width, bitmap.height, QImage::Format_ARGB32);
    // Each row is 4 bytes per pixel and is copied through scanLine, so the QImage keeps its own
    // row layout.
    for (int y = 0; y < bitmap.height; ++y)
      std::memcpy(image.scanLine(y), &bitmap.pixels[static_cast<size_t>(y) * bitmap.width],
                  static_cast<size_t>(bitmap.width) * 4);
    QPainter painter(this);
    painter.drawImage(r.topLeft(), image);
    painter.end();
    // The resize triggers another paint; once the height matches, no further resize happens. Two
    // A4 pages need about (2 × 16838 + 200) / 15 ≈ 2258 pixels.
    if (needed > 0 && needed != height()) resize(width(), needed);
  });
}

// ------------------------------------------------------------------ scroller

TRTFScroller::TRTFScroller(QWidget* owner) : QScrollArea(owner) {
  Container = new TRTFContainer(this);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
  setWidget(Container);
  // The scroll area does not stretch the container, which keeps the size it sets itself, so the
  // scroll bars follow the page size.
  setWidgetResizable(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Container->SetPageFrame(true);
}

void TRTFScroller::wheelEvent(QWheelEvent* event) {
  // Accepting the event keeps it from reaching the form, which would otherwise scroll a second
  // time.
  ScrollBy(this, WheelDirection(event) * kWheelStep);
  event->accept();
}

void TRTFScroller::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // Re-running SetAlignTop refits the pages to the new viewport width.
  if (Container->AlignTop()) Container->SetAlignTop(true);
}

// ------------------------------------------------------------------ viewer

TRTFViewerForm::TRTFViewerForm(QWidget* owner) : screen::TKorForm(owner) {
  setWindowTitle("RTF");
  resize(796, 610);
  Position = screen::poScreenCenter;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  Scroller = new TRTFScroller(this);
  layout->addWidget(Scroller, 1);
  auto* bottom = new QWidget(this);
  auto* buttons = new QHBoxLayout(bottom);
  btnPrint = new QPushButton(Q("   &Skriv ut"), bottom);
  btnClose = new QPushButton(Q("&Lukk"), bottom);
  buttons->addWidget(btnPrint);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  layout->addWidget(bottom);
  // A click goes through GuardEvent; Close and Escape both end the dialog with mrCancel.
  connect(btnPrint, &QPushButton::clicked, this, [this] { platform::ui::GuardEvent([this] { btnPrintClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, [this] { done(screen::mrCancel); });
}

void TRTFViewerForm::ShowDocument(kor::Stream& stream, const std::string& caption, int flags) {
  btnPrint->setEnabled((flags & 1) == 0);
  // Clearing before loading means a stream that fails to build leaves no document, not the
  // previous one.
  Scroller->Container->Clear();
  Scroller->Container->LoadFromStream(stream);
  Scroller->Container->JobName = caption;
  setWindowTitle(Q(caption));
  // exec blocks until the window closes; show returns at once.
  if (Modal) exec();
  else show();
}

void TRTFViewerForm::SetPrintOptions(rtf::TPrintOptions* options) { Scroller->Container->PrintOptions = options; }

bool TRTFViewerForm::PrintDirect() { return Scroller->Container->Print(); }

bool TRTFViewerForm::PrintWithDialog() {
  TRTFContainer& container = *Scroller->Container;
  // OnPrint takes over the whole dialog path; its result is not known, so false is returned.
  if (container.OnPrint) {
    container.OnPrint(container);
    return false;
  }
  platform::ui::TPrintDialogRequest request;
  for (const platform::sys::QueueEntry& q : platform::sys::GetPrintSystem().Queues()) request.printers.push_back(q.Name);
  request.printer = rtf::CurrentPrinterName();
  request.copies = rtf::CurrentPrinter().Copies;
  // On cancel the current printer and copies stay as they were.
  if (!platform::ui::Dialogs().PrintDialog(this, request)) return false;
  // The choice becomes the program's current printer and copy count for later printing too.
  rtf::CurrentPrinter().Name = request.printer;
  rtf::CurrentPrinter().Copies = request.copies;
  // The printer chosen here wins over the preview's print options.
  rtf::TPrintOptions* options = container.PrintOptions;
  // With no options, the builder prints on the current printer chosen above; the options are
  // restored on both paths, so a later direct print uses them again.
  container.PrintOptions = nullptr;
  bool printed = false;
  try {
    printed = container.Print();
  } catch (...) {
    container.PrintOptions = options;
    throw;
  }
  container.PrintOptions = options;
  return printed;
}

void TRTFViewerForm::btnPrintClick() {
  // The document is printed once, however often the button is clicked
  // while it prints: the clicks are not new jobs.
  if (printing_) return;
  // The destructor runs on every exit, a throw included: it flushes input queued during the job
  // and only then clears the flag, so clicks made while printing start no new job.
  struct Printing {
    bool& flag;
    explicit Printing(bool& f) : flag(f) { flag = true; }
    ~Printing() {
      platform::ui::FlushInputMessages();
      flag = false;
    }
  } printing(printing_);
  // Reset first, so a print that throws leaves Printed false.
  Printed = false;
  Printed = Scroller->Container->PrintOptions ? PrintDirect() : PrintWithDialog();
}

void TRTFViewerForm::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    // Page keys scroll half the form's height, e.g. 305 pixels in a 610-pixel-tall form; keys not
    // handled here go to TKorForm unaccepted.
    case Qt::Key_PageUp: ScrollBy(Scroller, -height() / 2); break;
    case Qt::Key_PageDown: ScrollBy(Scroller, height() / 2); break;
    case Qt::Key_Up: ScrollBy(Scroller, -kArrowStep); break;
    case Qt::Key_Down: ScrollBy(Scroller, kArrowStep); break;
    case Qt::Key_Escape: done(screen::mrCancel); break;
    default: screen::TKorForm::keyPressEvent(event); return;
  }
  event->accept();
}

void TRTFViewerForm::wheelEvent(QWheelEvent* event) {
  // The wheel over the buttons or any other part of the form scrolls the preview as well.
  ScrollBy(Scroller, WheelDirection(event) * kWheelStep);
  event->accept();
}

}  // namespace rtfui
