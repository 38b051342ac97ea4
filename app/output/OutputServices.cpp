#include "app/output/OutputServices.h"

#include <algorithm>

#include "report/document/DocumentBuilder.h"
#include "platform/sys/PrintQueues.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "screen/forms/KorForm.h"

namespace penvik {

TOutputServices& OutputServices() {
  static TOutputServices services;
  return services;
}

namespace {

TPrintNotices*& CurrentRun() {
  static TPrintNotices* run = nullptr;
  return run;
}

void ShowNotice(TPrintNotices::TKind kind, const std::string& text) {
  static const char* const kCaptions[] = {"Skriver mangler", "Utskrift venter", "Utskrift"};
  screen::ShowMessageBox(kCaptions[kind], text, screen::ButtonSet(platform::ui::mbOK),
                         kind == TPrintNotices::kFailed ? platform::ui::biError : platform::ui::biWarning);
}

}  // namespace

TPrintNotices::TPrintNotices() : outer_(CurrentRun()) { CurrentRun() = this; }
TPrintNotices::~TPrintNotices() { CurrentRun() = outer_; }
TPrintNotices* TPrintNotices::Current() { return CurrentRun(); }

void TPrintNotices::Add(TKind kind, const std::string& message, const std::string& many) {
  auto notice = std::find_if(notices_.begin(), notices_.end(),
                             [&](const TNotice& n) { return n.kind == kind && n.message == message; });
  if (notice == notices_.end()) notice = notices_.insert(notices_.end(), {kind, message, many, {}});
  if (std::find(notice->entries.begin(), notice->entries.end(), entry_) == notice->entries.end())
    notice->entries.push_back(entry_);
}

void TPrintNotices::Tell() {
  for (TKind kind : {kFallback, kHeld, kFailed}) {
    std::vector<const TNotice*> told;
    for (const TNotice& notice : notices_)
      if (notice.kind == kind) told.push_back(&notice);
    if (told.empty()) continue;
    // One job needs no name: its message says all (a failed one's box has
    // the entry's caption, as every entry that fails).
    if (told.size() == 1 && told[0]->entries.size() == 1) {
      if (kind == kFailed)
        screen::ShowErrorMessage(told[0]->entries[0].empty() ? "Utskrift" : told[0]->entries[0], told[0]->message);
      else
        ShowNotice(kind, told[0]->message);
      continue;
    }
    std::string text;
    for (const TNotice* notice : told) {
      const bool several = notice->entries.size() > 1 && !notice->many.empty();
      text += (text.empty() ? "" : "\n\n") + (several ? notice->many : notice->message) + "\n\nGjelder:";
      for (const std::string& entry : notice->entries) text += "\n" + entry;
    }
    ShowNotice(kind, text);
  }
  notices_.clear();
}

void TellPrinterFallback(const rtf::TPrintOptions* options) {
  if (!options) return;
  const std::string notice = options->FallbackNotice();
  if (notice.empty()) return;
  if (TPrintNotices* run = TPrintNotices::Current())
    run->Add(TPrintNotices::kFallback, notice);
  else
    ShowNotice(TPrintNotices::kFallback, notice);
}

void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind) {
  if (auto& print = OutputServices().PrintRtfJob) {
    print(rtf, jobName, jobKind);
    return;
  }
  // A print system that has not answered one request of the job is not
  // asked the rest.
  platform::sys::TPrintErrand errand;
  TPrintNotices* run = TPrintNotices::Current();
  try {
    // A job kind without registered options prints with the printer's defaults.
    report::TRTFDocumentBuilder builder;
    builder.SetPrintOptions(rtf::GetPrinterSetup().GetJobOptions(jobKind));
    TellPrinterFallback(builder.PrintOptions.get());
    builder.PrintRTFJob(rtf, jobName);
  } catch (const platform::sys::EPrintHeld& held) {
    // The job is in its queue and prints when the printer is started: the
    // document went out, and the user is told where it waits, once a run.
    if (run)
      run->Add(TPrintNotices::kHeld, held.what(), held.Many());
    else
      ShowNotice(TPrintNotices::kHeld, held.what());
  } catch (const platform::sys::EPrintUnconfirmed& unknown) {
    if (!run) throw;
    run->Add(TPrintNotices::kFailed, unknown.what(), unknown.Many());
    throw EPrintNoticed(unknown.what());
  } catch (const platform::sys::EPrintStopped& stopped) {
    // The user stopped the wait: the run ends here, without a word.
    throw kor::EAbort(stopped.what());
  } catch (const platform::sys::EPrintError& failed) {
    if (!run) throw;
    run->Add(TPrintNotices::kFailed, failed.what());
    throw EPrintNoticed(failed.what());
  } catch (const rtf::EPrinterNotFound& missing) {
    if (!run) throw;
    run->Add(TPrintNotices::kFailed, missing.what());
    throw EPrintNoticed(missing.what());
  }
}

}  // namespace penvik
