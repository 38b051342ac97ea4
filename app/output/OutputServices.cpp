#include "OutputServices.h"

#include "document/DocumentBuilder.h"
#include "print/ExtendedPrinterSetup.h"

namespace penvik {

TOutputServices& OutputServices() {
  static TOutputServices services;
  return services;
}

void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind) {
  if (auto& print = OutputServices().PrintRtfJob) {
    print(rtf, jobName, jobKind);
    return;
  }
  // A job kind without registered options prints with the printer's defaults.
  report::TRTFDocumentBuilder builder;
  builder.SetPrintOptions(rtf::GetPrinterSetup().GetJobOptions(jobKind));
  builder.PrintRTFJob(rtf, jobName);
}

}  // namespace penvik
