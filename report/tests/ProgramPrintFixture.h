#pragma once
// Printing and previewing the way the program does: the document builder
// reads the RTF with its fields computed, prints it under the options of a
// print-job type (as app/output's PrintRtfJob), and builds the preview's
// document (as the preview window's container).
#include <memory>
#include <string>

#include "testsupport/rtf/PrintPreviewFixture.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"
#include "report/document/DocumentBuilder.h"
#include "rtf/print/ExtendedPrinterSetup.h"

namespace report::test {

class ProgramPrintFixture : public rtf::test::PrintPreviewFixture {
 protected:
  std::unique_ptr<rtf::TBuildDocument> BuildSource(const std::string& source) override {
    TRTFDocumentBuilder builder;
    kor::MemoryStream stream(source);
    return builder.BuildDocument(stream, kor::Variant());
  }
  void PrintSource(const std::string& source, const std::string& queue) override {
    rtf::TPrinterSetup setup;
    rtf::TPrintJobOptions& letters = setup.AddJobType(1, "Brev/Dokumenter");
    if (!queue.empty()) letters.SetPrinterName(queue);
    TRTFDocumentBuilder builder;
    builder.SetPrintOptions(&letters);
    kor::MemoryStream stream(source);
    builder.PrintRTFJob(stream, "Brev");
  }
};

}  // namespace report::test
