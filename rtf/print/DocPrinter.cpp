/*
 * Lays a document out onto a print queue as a PostScript job kept in memory and sent to the print
 * system when the job ends. PreparePrinter reads the queue and builds the device settings,
 * CreatePrinterDC opens the job canvas, and PrintDocument runs the page layout once per copy. Each
 * section's page size and orientation flow through ApplySectionPage and ComputePageRect into the
 * page geometry. StartPrintPage then picks the sheet, the paper feature comments and any shrink
 * factor for each sheet. With StackPages, logical pages are laid below one another on a sheet
 * until one would pass the sheet's foot. A counting pass runs through the same steps without
 * touching the job, and EndCounting restores the device state it saved.
 */
#include "rtf/print/DocPrinter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "library/dates/Clock.h"
#include "library/files/KorLog.h"

namespace rtf {
namespace {

using platform::gfx::CairoCanvas;

// Each entry is a device paper code, its width and length in tenths of a millimetre upright, and
// the paper name written into the job.
constexpr TPaperSize kPaperSizes[] = {
    {1, 2159, 2794, "Letter"}, {5, 2159, 3556, "Legal"}, {8, 2970, 4200, "A3"},
    {9, 2100, 2970, "A4"},     {11, 1480, 2100, "A5"},   {40, 2159, 3048, "FanFoldGerman"},
};

// Tenths of a millimetre in twips, rounded.
int32_t TenthsToTwips(int32_t tenths) {
  // Example: A4's 2100 tenths give 2100 * 1440 / 254 = 11905.5, rounded to 11906 twips.
  return static_cast<int32_t>(std::lround(static_cast<double>(tenths) * 1440.0 / 254.0));
}

// Twips in tenths of a millimetre, within what a device setting holds.
int16_t TwipsToTenths(int32_t twips) {
  // Truncates rather than rounds: 11906 twips give 2100.08, so 2100. Zero or negative input gives
  // 1.
  return static_cast<int16_t>(std::clamp<int64_t>(int64_t{twips} * 254 / 1440, 1, INT16_MAX));
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

// Draws `text` so that `point` is the middle of its top edge, whatever its angle.
void TextCentreTop(platform::gfx::Canvas& canvas, TPoint point, const std::string& text) {
  const platform::gfx::Font& font = *canvas.CurrentFont();
  // The escapement is in tenths of a degree, so 900 turns the text a quarter turn.
  double angle = font.Request().escapement * M_PI / 1800.0;
  double width = canvas.TextWidth(text), ascent = font.Metrics().ascent;
  // Along the text (dx, dy), and from the top towards the baseline (nx, ny).
  double dx = std::cos(angle), dy = -std::sin(angle), nx = std::sin(angle), ny = std::cos(angle);
  // Moves back half the width along the text and down by the ascent, so the baseline start lands
  // where the top centre should be at `point`.
  double x = point.x - dx * width / 2 + nx * ascent, y = point.y - dy * width / 2 + ny * ascent;
  canvas.MoveTo({static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))});
  canvas.TextOut(text);
}

platform::gfx::FontPtr MarkFont(int32_t height, int32_t escapement, bool italic) {
  platform::gfx::FontRequest request;
  request.face = "Arial";
  // A negative height asks for the character height rather than the cell height.
  request.height = -height;
  request.weight = 400;
  request.italic = italic;
  request.escapement = escapement;
  return platform::gfx::FontEngine::Instance().CreateFont(request);
}

}  // namespace

const TPaperSize* FindPaperSize(int16_t code) {
  for (const TPaperSize& size : kPaperSizes)
    if (size.Code == code) return &size;
  return nullptr;
}

// A 1x1 image stands in as the canvas whenever no job is open, so Surface always has something to
// draw on.
TWinPrinterFormatter::TWinPrinterFormatter() {
  idleCanvas_ = CairoCanvas::CreateImage(1, 1, 600);
  Surface = std::make_unique<TPrinterSurface>(*idleCanvas_, *this);
}

// The surface is dropped before the job canvas it may refer to.
TWinPrinterFormatter::~TWinPrinterFormatter() {
  // A job that was never ended is not sent.
  Surface.reset();
  DiscardJob();
}

// ------------------------------------------------------------------ the printer

void TWinPrinterFormatter::PreparePrinter() {
  // A printer named in the options comes first, then the current printer; an error is thrown when
  // neither gives a name.
  PrinterName = Options ? Options->GetPrinterName() : std::string();
  if (PrinterName.empty()) PrinterName = CurrentPrinterName();
  if (PrinterName.empty())
    throw platform::sys::EPrintError(platform::sys::QueueMissingText(platform::sys::GetPrintSystem(), ""));
  queue_ = platform::sys::GetPrintSystem().Capabilities(PrinterName);
  offered_.clear();
  writtenPaper_.clear();
  // Device settings start fresh for each preparation, upright, sized from the queue's sheet in
  // tenths of a millimetre.
  DevMode = TDevMode();
  DevMode.Fields = DM_ORIENTATION | DM_PAPERSIZE;
  DevMode.Orientation = 1;
  DevMode.PaperWidth = static_cast<int16_t>(std::lround(queue_.SheetWidth * 254.0 / 1440.0));
  DevMode.PaperLength = static_cast<int16_t>(std::lround(queue_.SheetHeight * 254.0 / 1440.0));
  // 256 is the code that makes ReadPhysicalPage use PaperWidth and PaperLength. It stays unless a
  // table paper is within 2 tenths in both directions; an 11906 x 16838 twip sheet gives 2100 x
  // 2970 and so code 9.
  DevMode.PaperSize = 256;
  for (const TPaperSize& size : kPaperSizes)
    if (std::abs(size.Width - DevMode.PaperWidth) <= 2 && std::abs(size.Length - DevMode.PaperLength) <= 2)
      DevMode.PaperSize = size.Code;
  DevMode.Copies = 1;
  ApplySettingsForPage(1);
}

void TWinPrinterFormatter::CreatePrinterDC() {
  kor::Log("Enter WinCreateDC");
  // Any earlier unsent job is dropped; the new job is written to memory at 600 dpi on the queue's
  // sheet size.
  DiscardJob();
  jobStream_ = std::make_unique<kor::MemoryStream>();
  jobCanvas_ = CairoCanvas::CreatePostScript(*jobStream_, queue_.SheetWidth, queue_.SheetHeight, 600);
  kor::LogFmt("Windows.CreateDC=%d", 1);
  char fields[16];
  std::snprintf(fields, sizeof fields, "%08X", DevMode.Fields);
  kor::LogFmt("dm.Fields=%s", std::string(fields));
  RecreateSurface();
  // The first page always writes the page setup comments.
  pageSetupDue_ = true;
  pagesStarted_ = 0;
  kor::Log("EXIT WinCreateDC");
}

void TWinPrinterFormatter::StartDocument(const std::string& name) {
  // Only a job that is not yet started can start, so repeated calls keep the first title.
  if (JobState != 0) return;
  title_ = name;
  kor::LogFmt("Windows.STARTDOC(%d)=%d", 1, 1);
  JobState = 1;
  DocStarted = true;
}

void TWinPrinterFormatter::EndPrintJob() {
  kor::Log("ENTER EndPrintJob");
  std::exception_ptr failure;
  if (jobCanvas_) {
    try {
      // A page still open must be closed before the PostScript is finished, or its content would
      // not end up as a page.
      if (PageOpen) EndPrintPage();
      // An aborted or failed job is finished only as far as resetting state; it is never
      // submitted.
      if (DocStarted && !failed_) {
        jobCanvas_->Finish();
        platform::sys::GetPrintSystem().Submit(PrinterName, title_, jobStream_->Data());
        kor::LogFmt("Windows.ENDDOC(%d)=%d", 1, 1);
      }
    } catch (const std::exception& e) {
      kor::LogFmt("Windows.ENDDOC(%d)=%d", 1, -1);
      kor::LogFmt("ERR=%s", std::string(e.what()));
      failure = std::current_exception();
    }
  }
  // Everything from here on runs whether or not submission failed, so the formatter is back in its
  // idle state before any error is passed on.
  JobState = 0;
  Surface = std::make_unique<TPrinterSurface>(*idleCanvas_, *this);
  DiscardJob();
  kor::Log("Windows.DeleteDC");
  DocStarted = false;
  PageOpen = false;
  failed_ = false;
  kor::Log("EXIT EndPrintJob");
  // A refused job is an error, unless another one is already on its way.
  if (failure && std::uncaught_exceptions() == 0) std::rethrow_exception(failure);
}

// Marking the job failed first makes EndPrintJob clean up without submitting.
void TWinPrinterFormatter::AbortPrintJob() {
  failed_ = true;
  EndPrintJob();
}

void TWinPrinterFormatter::DiscardJob() {
  jobCanvas_.reset();
  jobStream_.reset();
}

void TWinPrinterFormatter::RecreateSurface() {
  // The surface must be rebuilt whenever the job canvas changes, since it draws on whichever
  // canvas it was given.
  Surface = std::make_unique<TPrinterSurface>(jobCanvas_ ? *jobCanvas_ : *idleCanvas_, *this);
}

// ------------------------------------------------------------------ device settings

void TWinPrinterFormatter::ResetIfChanged() {
  // Only an open job needs new page setup after a change; the change flags are kept until then.
  if (!(OrientationChanged || SourceChanged || PaperChanged) || !jobCanvas_) return;
  kor::Log("windows.ResetDC");
  pageSetupDue_ = true;
  OrientationChanged = SourceChanged = PaperChanged = false;
}

void TWinPrinterFormatter::SetOrientation(int16_t value) {
  kor::Log("ENTER SetOrientation");
  kor::LogFmt("Orientation %d->%d", DevMode.Orientation, value);
  // Only a real change marks the orientation as changed, so setting the same value twice asks for
  // no new setup.
  OrientationChanged = DevMode.Orientation != value;
  DevMode.Orientation = value;
  DevMode.Fields |= DM_ORIENTATION;
  kor::Log("EXIT SetOrientation");
}

void TWinPrinterFormatter::SetLandscape(bool flag) {
  kor::Log("ENTER SetLandscape");
  SetOrientation(flag ? 2 : 1);
  kor::Log("EXIT SetLandscape");
}

void TWinPrinterFormatter::SetPaperSource(int16_t value) {
  SourceChanged = DevMode.DefaultSource != value;
  DevMode.DefaultSource = value;
  DevMode.Fields |= DM_DEFAULTSOURCE;
}

void TWinPrinterFormatter::SetDuplex(int16_t value) {
  DevMode.Duplex = value;
  DevMode.Fields |= DM_DUPLEX;
}

// Shared by both paper dimensions. Any explicit dimension makes the paper custom (256) until
// NormalizePaperSize finds a known code for it.
void TWinPrinterFormatter::SetPaperDimension(int16_t TDevMode::*field, uint32_t bit, int16_t value) {
  if (DevMode.*field != value) PaperChanged = true;
  DevMode.*field = value;
  DevMode.Fields |= bit | DM_PAPERSIZE;
  DevMode.PaperSize = 256;
  NormalizePaperSize();
}

void TWinPrinterFormatter::SetPaperLength(int16_t value) { SetPaperDimension(&TDevMode::PaperLength, DM_PAPERLENGTH, value); }

void TWinPrinterFormatter::SetPaperWidth(int16_t value) { SetPaperDimension(&TDevMode::PaperWidth, DM_PAPERWIDTH, value); }

void TWinPrinterFormatter::NormalizePaperSize() {
  // Matches only a 2100-tenth width. ComputePageRect sets the length before the width, so the
  // match is made on the second call, when both are current.
  if (DevMode.PaperSize != 256 || DevMode.PaperWidth != 2100) return;
  if (DevMode.PaperLength == 3048) DevMode.PaperSize = 40;
  else if (DevMode.PaperLength == 2970) DevMode.PaperSize = 9;
  else return;
  DevMode.Fields |= DM_PAPERSIZE;
  // With a known code, the explicit dimensions are no longer sent.
  DevMode.Fields &= ~static_cast<uint32_t>(DM_PAPERLENGTH | DM_PAPERWIDTH);
}

void TWinPrinterFormatter::ApplySettingsForPage(int32_t n) {
  if (!Options) return;
  TDevMode d = Options->PageDevMode(n);
  // Font default, offsets and scale come from the options for every page, even when the page has
  // no device fields of its own.
  Surface->GetFont().SetDeviceDefault(Options->DeviceDefaultFont());
  Surface->OffsetX = Options->DeltaX1();
  Surface->OffsetY = Options->DeltaY1();
  Surface->Scale = Options->Scale1();
  if (d.Fields == 0) return;
  // When sections choose their own paper source, the options' source for the page is ignored.
  if ((d.Fields & DM_DEFAULTSOURCE) && !SectionSources) SetPaperSource(d.DefaultSource);
  if (d.Fields & DM_ORIENTATION) SetOrientation(d.Orientation);
  if (d.Fields & DM_PAPERWIDTH) SetPaperWidth(d.PaperWidth);
  if (d.Fields & DM_PAPERLENGTH) SetPaperLength(d.PaperLength);
  if (d.Fields & DM_DUPLEX) SetDuplex(d.Duplex);
}

void TWinPrinterFormatter::ApplyPageSettings() { ApplySettingsForPage(DevicePage); }

// ------------------------------------------------------------------ geometry

void TWinPrinterFormatter::ReadPhysicalPage() {
  int32_t width = queue_.SheetWidth, height = queue_.SheetHeight;
  // The sheet comes from the custom dimensions, from a known paper code, or else from the queue's
  // own sheet.
  if (DevMode.PaperSize == 256) {
    if (DevMode.PaperWidth > 0) width = TenthsToTwips(DevMode.PaperWidth);
    if (DevMode.PaperLength > 0) height = TenthsToTwips(DevMode.PaperLength);
  } else if (const TPaperSize* size = FindPaperSize(DevMode.PaperSize)) {
    width = TenthsToTwips(size->Width);
    height = TenthsToTwips(size->Length);
  }
  int32_t offsetX = queue_.MarginLeft, offsetY = queue_.MarginTop;
  if (DevMode.Orientation == 2) {
    std::swap(width, height);
    std::swap(offsetX, offsetY);
  }
  // The origin is the corner of the printable area, so the sheet's own corner lies at minus the
  // queue's margins. With 360-twip margins on A4 this gives (-360, -360, 11546, 16478).
  PhysicalRect = MakeRect(-offsetX, -offsetY, width - offsetX, height - offsetY);
}

void TWinPrinterFormatter::ComputePageRect() {
  ReadPhysicalPage();
  // The document's paper replaces the physical sheet and is recorded in the device settings
  // upright, whatever way the section turns it.
  if (UseDocumentPaper) {
    PageArea = MakeRect(0, 0, CustomWidth, CustomHeight);
    PhysicalRect = PageArea;
    // The device's paper is named upright; a wide sheet is that paper turned.
    SetPaperLength(TwipsToTenths(std::max(CustomWidth, CustomHeight)));
    SetPaperWidth(TwipsToTenths(std::min(CustomWidth, CustomHeight)));
  } else {
    PageArea = PhysicalRect;
  }
  if (StackPages) {
    // While stacking, the page starts StackOffset below the sheet's top.
    PageArea.top = PhysicalRect.top + StackOffset;
    // No logical page is taller than the sheet it is printed on: what lay
    // below the sheet's edge would be lost.
    const int64_t sheet = int64_t{PhysicalRect.bottom} - PhysicalRect.top;
    PageArea.bottom = SaturateTwips(PageArea.top + std::min<int64_t>(CustomHeight, sheet));
  }
  PageRect = PageArea;
}

void TWinPrinterFormatter::ApplySectionPage(TTextSection& section) {
  OtherPagesSource = section.OtherPagesSource;
  FirstPageSource = section.FirstPageSource;
  SetLandscape(section.Landscape);
  TPoint size = SectionPageSize(section, *CurrentDocument);
  // The options' page height stands for the document's paper: the first
  // section's and that of every section without a size of its own. It is
  // held to the sheet: the queue's (below), or the document's own paper.
  const bool ownSize = section.PageWidth != 0 || section.PageHeight != 0;
  // A later section with its own size keeps it. The options' height is capped by the document's
  // own paper only when that paper is used.
  if (optionPageHeight_ > 0 && (firstSection_ || !ownSize))
    size.y = UseDocumentPaper ? std::min(optionPageHeight_, size.y) : optionPageHeight_;
  // Only the first call after PrintDocument or EndCounting counts as the first section.
  firstSection_ = false;
  CustomWidth = size.x;
  CustomHeight = size.y;
  ComputePageRect();
  Margins = MakeRect(section.MarginLeft, section.MarginTop, section.MarginRight, section.MarginBottom);
}

// ------------------------------------------------------------------ pages

void TWinPrinterFormatter::StartPage() {
  ++DevicePage;
  ApplyPageSettings();
  if (StackPages) {
    kor::LogFmt("BeginPage OPT PTop=%d, PBot=%d, PhysB=%d", PageArea.top, PageArea.bottom, PhysicalRect.bottom);
    // A stacked page that would run more than 60 twips past the sheet's foot, on a sheet already
    // holding a page, is moved to the top of a new sheet with the same height.
    if (PhysicalRect.bottom + 60 < PageArea.bottom && StackOffset != 0) {
      EndPrintPage();
      int32_t height = PageArea.bottom - PageArea.top;
      PageArea.top = PhysicalRect.top;
      PageArea.bottom = PageArea.top + height;
      PageRect = PageArea;
    }
  }
  if (!PageOpen) StartPrintPage();
  THFPageFormatter::StartPage();
  DoPageStart();
}

void TWinPrinterFormatter::StartPrintPage() {
  // Each new sheet starts stacking again from its top.
  StackOffset = 0;
  if (SectionSources) {
    // The first page of a section takes its own source when it has one; other pages take the
    // other-pages source.
    if (NewPageFlag && FirstPageSource != 0) SetPaperSource(FirstPageSource);
    else if (OtherPagesSource != 0) SetPaperSource(OtherPagesSource);
  }
  // Counting stops here: no document, canvas page or page setup is touched.
  if (Counting) {
    // The sheet's geometry as printing will have it; nothing reaches the job.
    PageOpen = true;
    JobState = 2;
    ComputePageRect();
    return;
  }
  if (!DocStarted) StartDocument(JobName.empty() ? "RTF" : JobName);
  ResetIfChanged();
  // A job canvas must exist by now; PrintDocument creates it before any page starts.
  if (!jobCanvas_) throw platform::sys::EPrintError("Skriveren har ingen \xE5pen utskrift");
  ReadPhysicalPage();
  // The sheet as the device settings give it; the document's own paper when
  // it brings one and the queue has that paper, else the queue's own paper
  // turned like the page, the page shrunk onto it whole where it is larger
  // (a smaller page prints at its own size).
  TRect sheet = PhysicalRect;
  fit_ = 1.0;
  sheetPaper_.clear();
  if (UseDocumentPaper && CustomWidth > 0 && CustomHeight > 0) {
    sheet = MakeRect(0, 0, CustomWidth, CustomHeight);
    std::optional<std::string> paper = OfferedPaper(CustomWidth, CustomHeight);
    if (!paper) {
      int32_t width = queue_.SheetWidth, height = queue_.SheetHeight;
      // The queue's sheet is turned to match the page. Example: a 16838 x 11906 page on a 12240 x
      // 15840 queue uses 15840 x 12240, so fit_ = min(1, 15840/16838, 12240/11906) = 0.9407.
      if ((CustomWidth > CustomHeight) != (width > height)) std::swap(width, height);
      fit_ = std::min({1.0, static_cast<double>(width) / CustomWidth, static_cast<double>(height) / CustomHeight});
      sheet = MakeRect(0, 0, width, height);
      paper = OfferedPaper(width, height);
    }
    sheetPaper_ = paper.value_or("");
    // Paper that differs from what was last written needs new page setup comments.
    if (sheetPaper_ != writtenPaper_) pageSetupDue_ = true;
  }
  jobCanvas_->SetPageSize(sheet.right - sheet.left, sheet.bottom - sheet.top);
  if (pageSetupDue_) WritePageSetup();
  pageSetupDue_ = false;
  ++pagesStarted_;
  kor::LogFmt("windows.StartPage=%d", 1);
  PageOpen = true;
  JobState = 2;
  ComputePageRect();
  TMappingState saved;
  Surface->SetTwipsMapping(saved);
  // Logical 0,0 is the corner of the printable area, as on a printer's device context.
  jobCanvas_->SetWindowOrigin({PhysicalRect.left - TenthsToTwips(Surface->OffsetX),
                               PhysicalRect.top - TenthsToTwips(Surface->OffsetY)});
  // The shrink is applied on top of the twips mapping just set, so the whole page is scaled onto
  // the sheet.
  if (fit_ != 1.0) jobCanvas_->SetScale(jobCanvas_->Scale() * fit_);
  DrawWatermark();
}

void TWinPrinterFormatter::WritePageSetup() {
  // A listed source writes its named slot or else its number less one as a media position. An
  // unlisted source writes a position only on a queue without a printer description.
  if ((DevMode.Fields & DM_DEFAULTSOURCE) && DevMode.DefaultSource != 0) {
    bool listed = false;
    for (const platform::sys::PaperSource& source : queue_.Sources) {
      if (source.Number != DevMode.DefaultSource) continue;
      listed = true;
      if (!source.Choice.empty()) jobCanvas_->AddPostScriptComment("%%IncludeFeature: *InputSlot " + source.Choice);
      else jobCanvas_->AddPostScriptComment("%%IncludeFeature: *MediaPosition " + std::to_string(source.Number - 1));
    }
    if (!listed && !queue_.Described && DevMode.DefaultSource > 0)
      jobCanvas_->AddPostScriptComment("%%IncludeFeature: *MediaPosition " + std::to_string(DevMode.DefaultSource - 1));
  }
  if (DevMode.Fields & DM_DUPLEX) {
    // Duplex values other than 2 and 3 are written as no duplex.
    const char* duplex = DevMode.Duplex == 2 ? "DuplexNoTumble" : DevMode.Duplex == 3 ? "DuplexTumble" : "None";
    jobCanvas_->AddPostScriptComment(std::string("%%IncludeFeature: *Duplex ") + duplex);
  }
  // With the document's paper, the name chosen in StartPrintPage is written, and remembered so
  // later pages write it again only when it changes.
  if (UseDocumentPaper && CustomWidth > 0 && CustomHeight > 0) {
    if (!sheetPaper_.empty()) jobCanvas_->AddPostScriptComment("%%IncludeFeature: *PageSize " + sheetPaper_);
    writtenPaper_ = sheetPaper_;
  } else if (DevMode.Fields & DM_PAPERSIZE) {
    if (const TPaperSize* size = FindPaperSize(DevMode.PaperSize))
      jobCanvas_->AddPostScriptComment(std::string("%%IncludeFeature: *PageSize ") + size->PpdName);
    writtenPaper_.clear();
  }
}

std::optional<std::string> TWinPrinterFormatter::OfferedPaper(int32_t width, int32_t height) {
  // The key is the paper upright, width in the high 32 bits, so a turned page finds the same
  // entry.
  if (width > height) std::swap(width, height);
  const int64_t key = int64_t{width} << 32 | static_cast<uint32_t>(height);
  // Answers, including refusals, are cached, so the queue is asked once per paper size while
  // prepared.
  for (const auto& [size, name] : offered_)
    if (size == key) return name;
  std::optional<std::string> name;
  if (queue_.Described) {
    std::string ppdName = queue_.PaperName(width, height);
    // 210 mm paper 12 in long is the 8.5 x 12 in paper of its Windows code.
    if (ppdName.empty() && TwipsToTenths(width) == 2100 && TwipsToTenths(height) == 3048)
      if (const TPaperSize* size = FindPaperSize(40))
        ppdName = queue_.PaperName(TenthsToTwips(size->Width), TenthsToTwips(size->Length));
    if (!ppdName.empty()) name = ppdName;
  } else if (std::abs(width - std::min(queue_.SheetWidth, queue_.SheetHeight)) <= 20 &&
             std::abs(height - std::max(queue_.SheetWidth, queue_.SheetHeight)) <= 20) {
    // A queue without a printer description offers its own paper only.
    name = std::string();
  }
  offered_.emplace_back(key, name);
  return name;
}

void TWinPrinterFormatter::EndPrintPage() {
  // Pages laid out while counting never open a canvas page, so none is closed.
  if (jobCanvas_ && PageOpen && !Counting) jobCanvas_->NewPage();
  kor::LogFmt("windows.EndPage=%d", 1);
  PageOpen = false;
  StackOffset = 0;
  // The job goes back to started with no page open.
  JobState = 1;
}

void TWinPrinterFormatter::FinishPage() {
  THFPageFormatter::FinishPage();
  DrawCutMarks();
  DoPageEnd();
  // When stacking, the next page area lies directly below this one with the same height; the sheet
  // is left open for it. Example: 0 to 8000 becomes 8000 to 16000.
  if (StackPages) {
    int32_t top = PageArea.top, bottom = PageArea.bottom;
    PageArea.top = bottom;
    PageArea.bottom = SaturateTwips(2 * int64_t{bottom} - top);
    StackOffset = PageArea.top - PhysicalRect.top;
    PageRect = PageArea;
  } else {
    EndPrintPage();
  }
}

void TWinPrinterFormatter::DoPageStart() {
  // Page hooks and marks draw only on a real job page, never while counting.
  if (OnPageStart && jobCanvas_ && !Counting) OnPageStart(*jobCanvas_, PageArea);
}

void TWinPrinterFormatter::DoPageEnd() {
  if (Counting) return;
  if (jobCanvas_) jobCanvas_->SetCharExtra(0);
  if (OnPageEnd && jobCanvas_) OnPageEnd(*jobCanvas_, PageArea);
  DrawDateStamp();
}

void TWinPrinterFormatter::BeginCounting() {
  TWinPageFormatter::BeginCounting();
  // Everything a counting pass changes on the device is saved so the real pass starts from the
  // same state.
  device_ = {.DevMode = DevMode,
             .OtherPagesSource = OtherPagesSource,
             .FirstPageSource = FirstPageSource,
             .DevicePage = DevicePage,
             .StackOffset = StackOffset,
             .CustomWidth = CustomWidth,
             .CustomHeight = CustomHeight,
             .PhysicalRect = PhysicalRect,
             .PageArea = PageArea,
             .JobState = JobState,
             .DocStarted = DocStarted,
             .PageOpen = PageOpen,
             .OrientationChanged = OrientationChanged,
             .SourceChanged = SourceChanged,
             .PaperChanged = PaperChanged,
             .pageSetupDue = pageSetupDue_};
}

void TWinPrinterFormatter::EndCounting() {
  TWinPageFormatter::EndCounting();
  DevMode = device_.DevMode;
  OtherPagesSource = device_.OtherPagesSource;
  FirstPageSource = device_.FirstPageSource;
  DevicePage = device_.DevicePage;
  StackOffset = device_.StackOffset;
  CustomWidth = device_.CustomWidth;
  CustomHeight = device_.CustomHeight;
  PhysicalRect = device_.PhysicalRect;
  PageArea = device_.PageArea;
  JobState = device_.JobState;
  DocStarted = device_.DocStarted;
  PageOpen = device_.PageOpen;
  OrientationChanged = device_.OrientationChanged;
  SourceChanged = device_.SourceChanged;
  PaperChanged = device_.PaperChanged;
  pageSetupDue_ = device_.pageSetupDue;
  // The pass ran through the document's sections: the real pass starts at the first again.
  firstSection_ = true;
}

// ------------------------------------------------------------------ marks

void TWinPrinterFormatter::DrawWatermark() {
  if (!Options || Options->Watermark1().empty() || !jobCanvas_) return;
  platform::gfx::Canvas& canvas = *jobCanvas_;
  canvas.Save();
  canvas.SelectFont(MarkFont(1600, 550, true));
  canvas.SetTextColor(0xDEDEDE);
  canvas.SetTransparent(true);
  // The five marks are placed in fractions of the page's width and height.
  int32_t w = PageRect.right - PageRect.left, h = PageRect.bottom - PageRect.top;
  const TPoint points[] = {{w / 10, h / 8}, {2 * w / 3, 0}, {w / 3, h / 2}, {3 * w / 4, 3 * h / 4}, {w / 5, 8 * h / 9}};
  for (const TPoint& point : points) TextCentreTop(canvas, point, "Forslag");
  canvas.Restore();
}

void TWinPrinterFormatter::DrawDateStamp() {
  if (!Options || !Options->PrintDateStamp || !jobCanvas_) return;
  kor::CivilTime now = kor::Clock::Now();
  // Day.month.year hour:minute:second, with two-digit fields except the year.
  std::string text = TwoDigits(now.day) + "." + TwoDigits(now.month) + "." + std::to_string(now.year) + " " +
                     TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
  platform::gfx::Canvas& canvas = *jobCanvas_;
  canvas.Save();
  canvas.SelectFont(MarkFont(150, 900, false));
  canvas.SetTextColor(0x3F3F3F);
  canvas.SetTransparent(true);
  // Turned a quarter turn by the font, centred a twentieth of the page in from the left and
  // halfway down.
  TextCentreTop(canvas, {PageRect.left + (PageRect.right - PageRect.left) / 20, (PageRect.bottom - PageRect.top) / 2},
                text);
  canvas.Restore();
}

void TWinPrinterFormatter::DrawCutMarks() {
  if (!Options || !jobCanvas_ || Counting) return;
  const auto& marks = Options->CutMarks;
  // The marks are tenths of a millimetre from the page's corner: left x, top y, right x, bottom y.
  // All four zero means no marks.
  if (marks[0] == 0 && marks[1] == 0 && marks[2] == 0 && marks[3] == 0) return;
  platform::gfx::Canvas& canvas = *jobCanvas_;
  canvas.Save();
  canvas.SetPen({platform::gfx::PenStyle::Solid, platform::gfx::kBlack, 15});
  auto convert = [](int32_t tenths) { return static_cast<int32_t>(static_cast<int64_t>(tenths) * 1440 / 254); };
  int32_t l = PageRect.left + convert(marks[0]), t = PageRect.top + convert(marks[1]);
  int32_t r = PageRect.left + convert(marks[2]), b = PageRect.top + convert(marks[3]);
  for (TPoint p : {TPoint{l, t}, TPoint{r, t}, TPoint{l, b}, TPoint{r, b}}) {
    // Each mark is a cross 100 twips wide and high in a 15-twip black pen.
    canvas.DrawLine({p.x - 50, p.y}, {p.x + 50, p.y});
    canvas.DrawLine({p.x, p.y - 50}, {p.x, p.y + 50});
  }
  canvas.Restore();
}

// ------------------------------------------------------------------ documents

int32_t TWinPrinterFormatter::PrintDocument(TDocument& document) {
  kor::Log("ENTER TWinPrinterFormatter.PrintDocument");
  std::vector<TTextSection*> sections = document.GetSections();
  TTextSection* first = sections.empty() ? nullptr : sections.front();
  // A page height without a positive value would make pages of no height: it
  // is then not used. It is the printout's, not the document's: a document
  // shown in the preview keeps its own pages.
  optionPageHeight_ = 0;
  if (Options && Options->PaperH1() > 0 && Options->PageH1() > 0)
    optionPageHeight_ = SaturateTwips(int64_t{Options->PageH1()} * 1440 / 254);
  // The first section's orientation is set before the printer is prepared, so PreparePrinter's
  // upright default is then replaced by its ApplySettingsForPage.
  SetLandscape(first ? first->Landscape : document.Landscape);
  kor::Log("TWinPrinterFormatter.PrintDocument 1");
  if (PrinterName.empty()) PreparePrinter();
  if (!jobCanvas_) CreatePrinterDC();
  DevicePage = 0;
  // The printer always stacks logical pages on its sheets.
  StackPages = true;
  UseDocumentPaper = document.PaperSizeGiven;
  int32_t copies = CurrentPrinter().Copies;
  kor::LogFmt("Kopier=%d", copies);
  // A positive copy count in the options replaces the printer's copies.
  if (Options && Options->CopyCount() > 0) copies = Options->CopyCount();
  int32_t used = 0;
  try {
    for (int32_t copy = 0; copy < copies; ++copy) {
      firstSection_ = true;
      // Each copy lays the document out again from the first section; the page count returned is
      // the last copy's.
      used = TWinPageFormatter::PrintDocument(document);
    }
  } catch (...) {
    // A failure marks the job so that ending it does not submit a partial job.
    failed_ = true;
    throw;
  }
  kor::Log("EXIT TWinPrinterFormatter.PrintDocument");
  return used;
}

}  // namespace rtf
