#include "app/output/OutputServices.h"

#include "report/document/DocumentBuilder.h"
#include "platform/sys/PrintQueues.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "screen/forms/KorForm.h"

namespace penvik {

TOutputServices& OutputServices() {
  static TOutputServices services;
  return services;
}

void TellPrinterFallback(const rtf::TPrintOptions* options) {
  if (!options) return;
  const std::string notice = options->FallbackNotice();
  if (!notice.empty())
    screen::ShowMessageBox("Skriver mangler", notice, screen::ButtonSet(platform::ui::mbOK), platform::ui::biWarning);
}

void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind) {
  if (auto& print = OutputServices().PrintRtfJob) {
    print(rtf, jobName, jobKind);
    return;
  }
  // A job kind without registered options prints with the printer's defaults.
  report::TRTFDocumentBuilder builder;
  builder.SetPrintOptions(rtf::GetPrinterSetup().GetJobOptions(jobKind));
  TellPrinterFallback(builder.PrintOptions.get());
  try {
    builder.PrintRTFJob(rtf, jobName);
  } catch (const platform::sys::EPrintHeld& held) {
    // The job is in its queue and prints when the printer is started: the
    // document went out, and the user is told where it waits.
    screen::ShowMessageBox("Utskrift venter", held.what(), screen::ButtonSet(platform::ui::mbOK),
                           platform::ui::biWarning);
  }
}

}  // namespace penvik
