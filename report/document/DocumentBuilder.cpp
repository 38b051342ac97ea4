/*
 * Reads RTF streams into built documents through the base field computer's parse entry points, and
 * prints them through a printer formatter that exists only while a job is open. Read makes a new
 * parser for each stream, exposes it through Parser only while parsing, then takes its document.
 * BeginPrinting and EndPrinting keep a nesting count, so only the outermost pair opens and closes
 * the job. PrintDocument wraps each document in such a pair. Documents replaced inside an open job
 * are parked in jobDocuments_ and released with the formatter when the count returns to zero.
 */
#include "report/document/DocumentBuilder.h"

#include <exception>

#include "library/core/KorError.h"
#include "library/files/KorLog.h"
#include "rtf/reader/DocReader.h"

namespace report {

TRTFDocumentBuilder::~TRTFDocumentBuilder() = default;

void TRTFDocumentBuilder::SetPrintOptions(rtf::TPrintOptions* options) {
  // A null pointer drops the kept options. Otherwise Assign fills an owned instance, created on
  // first use, so later jobs never read through the caller's pointer.
  if (!options) {
    PrintOptions.reset();
    return;
  }
  if (!PrintOptions) PrintOptions = std::make_unique<rtf::TPrintOptions>();
  PrintOptions->Assign(*options);
}

void TRTFDocumentBuilder::Read(kor::Stream& stream, const kor::Variant* appData) {
  auto reader = std::make_unique<rtf::TRtfDocumentParser>();
  // The reader owns the parser, so Parser is a borrowed pointer that is valid only until this
  // method returns.
  Parser = reader.get();
  PicturesAsData = true;
  try {
    if (appData)
      TKHFieldComputer::ParseRtfStreamWithData(stream, *appData);
    else
      TKHFieldComputer::ParseRtfStream(stream);
  } catch (...) {
    // Cleared before rethrowing, because the reader and its parser are destroyed while the
    // exception unwinds.
    Parser = nullptr;
    throw;
  }
  Parser = nullptr;
  // A document printed inside the open job must outlive it.
  if (Document && NestLevel > 0) jobDocuments_.push_back(std::move(Document));
  // Outside a job, the previous Document is destroyed here.
  Document = std::move(reader->Document);
  // The paper words the reader met give the paper, and so does the logical page size asked for.
  if (Document) Document->PaperSizeGiven = Document->PaperSizeGiven || reader->FLogicalPageSize;
}

void TRTFDocumentBuilder::ParseRtfStream(kor::Stream& stream) { Read(stream, nullptr); }

void TRTFDocumentBuilder::ParseRtfStreamWithData(kor::Stream& stream, const kor::Variant& appData) {
  Read(stream, &appData);
}

std::unique_ptr<rtf::TBuildDocument> TRTFDocumentBuilder::BuildDocument(kor::Stream& stream,
                                                                         const kor::Variant& appData) {
  if (appData.IsEmpty())
    ParseRtfStream(stream);
  else
    ParseRtfStreamWithData(stream, appData);
  return std::move(Document);
}

void TRTFDocumentBuilder::BeginPrinting() {
  ++NestLevel;
  // Only the call that takes the count from 0 to 1 creates the formatter and prepares the printer.
  // For example, two BeginPrinting calls leave NestLevel at 2, and the second one only refreshes
  // the handlers and options.
  const bool opens = NestLevel == 1;
  try {
    if (opens) {
      kor::Log("BeginPrinting");
      Formatter = std::make_unique<rtf::TWinPrinterFormatter>();
      Formatter->FontSubstitutes = FontSubstitutes;
    }
    // A nested call may change these for the documents that follow.
    Formatter->OnPageStart = OnPageStart;
    Formatter->OnPageEnd = OnPageEnd;
    Formatter->OnPageNumber = OnPageNumber;
    Formatter->SectionSources = SectionPaperSources;
    Formatter->Options = PrintOptions.get();
    if (opens) {
      if (!JobName.empty()) Formatter->JobName = JobName;
      Formatter->PreparePrinter();
    }
  } catch (...) {
    // A job that could not open leaves the builder idle.
    if (opens) {
      NestLevel = 0;
      Formatter.reset();
    } else {
      // A failing nested call undoes only its own increment, so the outer job stays open.
      --NestLevel;
    }
    throw;
  }
}

void TRTFDocumentBuilder::EndPrinting() {
  // An unbalanced call is ignored, and inner calls only decrement the count.
  if (NestLevel == 0) return;
  if (--NestLevel > 0) return;
  // A failure while ending the job is held back so that the formatter, Document and parked
  // documents are still released. It is rethrown afterwards.
  std::exception_ptr failure;
  try {
    Formatter->EndPrintJob();
    Formatter->RecreateSurface();
  } catch (...) {
    failure = std::current_exception();
  }
  Formatter.reset();
  FreeDocument();
  jobDocuments_.clear();
  kor::Log("EndPrinting");
  if (failure) std::rethrow_exception(failure);
}

void TRTFDocumentBuilder::PrintDocument(rtf::TBuildDocument& document) {
  kor::Log("ENTER TRTFDocumentBuilder.PrintDocument");
  BeginPrinting();
  try {
    // Margins are set for every document, because one job may print several documents with
    // different margins.
    Formatter->Margins =
        rtf::MakeRect(document.MarginLeft, document.MarginTop, document.MarginRight, document.MarginBottom);
    Formatter->UseHeadersFooters = true;
    Formatter->PrintDocument(document);
  } catch (...) {
    // The error that stopped the document is the one the caller hears of.
    try {
      // EndPrinting still balances the BeginPrinting above. A std::exception from it is only
      // logged, so the original error is the one rethrown.
      EndPrinting();
    } catch (const std::exception& e) {
      kor::Log(std::string("EndPrinting: ") + e.what());
    }
    throw;
  }
  EndPrinting();
  kor::Log("EXIT TRTFDocumentBuilder.PrintDocument");
}

void TRTFDocumentBuilder::PrintRTFStream(kor::Stream& stream, const kor::Variant& appData) {
  kor::Log("Enter PrintRTFStream");
  if (appData.IsEmpty())
    ParseRtfStream(stream);
  else
    ParseRtfStreamWithData(stream, appData);
  try {
    PrintDocument(*Document);
  } catch (...) {
    // Outside a job the document is freed at once. Inside one it stays as Document, and the next
    // Read parks it until EndPrinting.
    if (NestLevel == 0) FreeDocument();
    throw;
  }
  if (NestLevel == 0) FreeDocument();
  kor::Log("Exit PrintRTFStream");
}

void TRTFDocumentBuilder::PrintRTFJob(kor::Stream& stream, const std::string& jobName) {
  // JobName is kept and also names later jobs.
  JobName = jobName;
  PrintRTFStream(stream, kor::Variant());
}

void TRTFDocumentBuilder::FreeDocument() { Document.reset(); }

}  // namespace report
