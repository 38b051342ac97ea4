#pragma once
// The page formatter bound to a printer: it lays documents out on the
// printer's sheets and sends them as one PostScript job to the print queue.
// Per page it follows the job's printer settings (paper source, orientation,
// paper size, duplex), prints the asked number of copies in one job, stacks
// short logical pages on one sheet, and marks pages with a watermark, a date
// stamp and cut marks when the settings ask for them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/CairoCanvas.h"
#include "library/core/Stream.h"
#include "rtf/layout/DocPager.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "platform/sys/PrintQueues.h"

namespace rtf {

// A page surface on the printer. Fonts the machine has are the printer's
// fonts: the job embeds them, so substitutes only apply to missing faces.
class TPrinterSurface : public TPageSurface {
 public:
  using TPageSurface::TPageSurface;
};

// The printer's sizes of the Windows paper codes the system uses, in tenths of a millimetre.
struct TPaperSize {
  int16_t Code;
  int16_t Width, Length;
  const char* PpdName;
};
const TPaperSize* FindPaperSize(int16_t code);

class TWinPrinterFormatter : public TWinPageFormatter {
 public:
  using PageEvent = std::function<void(platform::gfx::Canvas& canvas, const TRect& pageArea)>;

  TWinPrinterFormatter();
  ~TWinPrinterFormatter() override;

  void FinishPage() override;
  void ApplySectionPage(TTextSection& section) override;
  int32_t PrintDocument(TDocument& document) override;
  void StartPage() override;
  virtual void ApplyPageSettings();
  virtual void DoPageStart();
  virtual void DoPageEnd();

  // Opens the printer of the options (else the current printer) and takes
  // its settings; a printer that cannot be opened raises EPrintError.
  void PreparePrinter();
  void CreatePrinterDC();
  void StartDocument(const std::string& name);
  // Ends the job and hands it to the spooler; a refused job raises
  // EPrintError after clean-up.
  void EndPrintJob();
  // Ends the job without sending it: after a failure nothing half-made is printed.
  void AbortPrintJob();
  void RecreateSurface();
  void ResetIfChanged();
  void SetOrientation(int16_t value);
  void SetLandscape(bool flag);
  void SetPaperSource(int16_t value);
  void SetDuplex(int16_t value);
  void SetPaperLength(int16_t value);
  void SetPaperWidth(int16_t value);
  void NormalizePaperSize();
  void ReadPhysicalPage();
  void ComputePageRect();
  void StartPrintPage();
  void EndPrintPage();
  void ApplySettingsForPage(int32_t n);

  TDevMode DevMode;
  int16_t OtherPagesSource = 0, FirstPageSource = 0;
  int32_t DevicePage = 0;
  TRect PhysicalRect;
  TRect PageArea;
  std::string PrinterName;
  int32_t StackOffset = 0;
  int32_t CustomWidth = 0, CustomHeight = 0;
  uint8_t JobState = 0;
  bool DocStarted = false, PageOpen = false;
  bool OrientationChanged = false, SourceChanged = false, PaperChanged = false;
  bool UseDocumentPaper = false;
  PageEvent OnPageStart, OnPageEnd;
  bool StackPages = false;
  TPrintOptions* Options = nullptr;  // not owned
  bool SectionSources = false;
  // The job's name in the print queue: what is printed, as the user knows it.
  std::string JobName = "RTF";

  // The canvas of the open job, none outside one.
  platform::gfx::CairoCanvas* PrinterCanvas() { return jobCanvas_.get(); }

 protected:
  void BeginCounting() override;
  void EndCounting() override;

 private:
  void SetPaperDimension(int16_t TDevMode::*field, uint32_t bit, int16_t value);
  // The queue's name of its paper of that size (twips, either way up), ""
  // for a queue that names none.
  // None when it offers no such paper.
  std::optional<std::string> OfferedPaper(int32_t width, int32_t height);
  void DrawWatermark();
  void DrawDateStamp();
  void DrawCutMarks();
  void WritePageSetup();
  void DiscardJob();

  platform::sys::QueueCapabilities queue_;
  std::unique_ptr<platform::gfx::CairoCanvas> idleCanvas_;  // measures while no job is open
  std::unique_ptr<kor::MemoryStream> jobStream_;
  std::unique_ptr<platform::gfx::CairoCanvas> jobCanvas_;
  bool pageSetupDue_ = false;  // the next page carries the device settings
  int32_t pagesStarted_ = 0;
  std::string title_;
  bool failed_ = false;  // a document of the job failed: the job is not sent
  // The sheet's scale of a page of the document's paper that the queue does
  // not offer: a larger page is shrunk onto the queue's own paper, never
  // enlarged.
  double fit_ = 1.0;
  std::string sheetPaper_, writtenPaper_;  // the queue's name of this sheet's paper, and the last one asked for
  std::vector<std::pair<int64_t, std::optional<std::string>>> offered_;  // sizes asked of the queue, and its answers
  // The options' page height for the document's own pages, twips; 0: none.
  int32_t optionPageHeight_ = 0;
  bool firstSection_ = false;  // the section being applied is the document's first
  // The device state a counting pass changes, kept around it.
  struct DeviceState {
    TDevMode DevMode;
    int16_t OtherPagesSource = 0, FirstPageSource = 0;
    int32_t DevicePage = 0, StackOffset = 0, CustomWidth = 0, CustomHeight = 0;
    TRect PhysicalRect, PageArea;
    uint8_t JobState = 0;
    bool DocStarted = false, PageOpen = false, OrientationChanged = false, SourceChanged = false,
         PaperChanged = false, pageSetupDue = false;
  } device_;
};

}  // namespace rtf
