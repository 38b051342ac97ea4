#pragma once
// The one way from RTF to a formatted document and onto paper: every
// document is read with its fields computed (the builder is a field
// computer), and documents print alone or several in one printer job
// between BeginPrinting and EndPrinting.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"
#include "report/fields/FieldComputer.h"
#include "rtf/layout/DocPager.h"
#include "rtf/print/DocPrinter.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "rtf/reader/DocWriter.h"

namespace report {

class TRTFDocumentBuilder : public TKHFieldComputer {
 public:
  TRTFDocumentBuilder() = default;
  ~TRTFDocumentBuilder() override;

  // Keeps a copy of the options for the following jobs; none drops the copy
  // and the current printer's defaults apply.
  void SetPrintOptions(rtf::TPrintOptions* options);

  // A new document reader for every parse, pictures of INCLUDEPICTURE as data.
  void ParseRtfStream(kor::Stream& stream) override;
  void ParseRtfStreamWithData(kor::Stream& stream, const kor::Variant& appData) override;

  // The document of the stream with its fields computed (appData may be
  // empty); the caller owns it.
  std::unique_ptr<rtf::TBuildDocument> BuildDocument(kor::Stream& stream, const kor::Variant& appData = {});
  // Prints a document as one job, or inside the open one; it stays the caller's
  // and must live until the job ends.
  void PrintDocument(rtf::TBuildDocument& document);
  // Reads and prints; inside an open job the document lives until EndPrinting.
  void PrintRTFStream(kor::Stream& stream, const kor::Variant& appData = {});
  // Prints as one job that the print queue shows under `jobName`.
  void PrintRTFJob(kor::Stream& stream, const std::string& jobName);
  void BeginPrinting();
  // Nothing without an open job.
  void EndPrinting();
  void FreeDocument();

  int32_t NestLevel = 0;
  // Exists while a job is open.
  std::unique_ptr<rtf::TWinPrinterFormatter> Formatter;
  rtf::TWinPrinterFormatter::PageEvent OnPageStart, OnPageEnd;
  bool SectionPaperSources = false;
  std::function<void(int32_t pageNumber, std::string& text)> OnPageNumber;
  std::unique_ptr<rtf::TPrintOptions> PrintOptions;
  // The name of the next job in the print queue; empty: "RTF".
  std::string JobName;
  std::unique_ptr<rtf::TBuildDocument> Document;
  // "name=substitute" lines for the printer formatter.
  std::vector<std::string> FontSubstitutes;

 private:
  void Read(kor::Stream& stream, const kor::Variant* appData);
  // Documents printed inside the open job, kept until it ends: a printer
  // page may still hold their items.
  std::vector<std::unique_ptr<rtf::TBuildDocument>> jobDocuments_;
};

}  // namespace report
