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

THeldJobs*& CurrentRun() {
  static THeldJobs* run = nullptr;
  return run;
}

void ShowHeld(const std::string& text) {
  screen::ShowMessageBox("Utskrift venter", text, screen::ButtonSet(platform::ui::mbOK), platform::ui::biWarning);
}

}  // namespace

THeldJobs::THeldJobs() : outer_(CurrentRun()) { CurrentRun() = this; }
THeldJobs::~THeldJobs() { CurrentRun() = outer_; }
THeldJobs* THeldJobs::Current() { return CurrentRun(); }

void THeldJobs::Add(const std::string& message) {
  auto queue = std::find_if(held_.begin(), held_.end(), [&](const auto& h) { return h.first == message; });
  if (queue == held_.end()) queue = held_.insert(held_.end(), {message, {}});
  queue->second.push_back(entry_);
}

void THeldJobs::Tell() {
  if (held_.empty()) return;
  // One job needs no name: its queue's message says all.
  if (held_.size() == 1 && held_[0].second.size() == 1) {
    ShowHeld(held_[0].first);
  } else {
    std::string text;
    for (const auto& [message, entries] : held_) {
      text += (text.empty() ? "" : "\n\n") + message + "\n\nGjelder:";
      for (const std::string& entry : entries) text += "\n" + entry;
    }
    ShowHeld(text);
  }
  held_.clear();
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
    // document went out, and the user is told where it waits, once a run.
    if (THeldJobs* run = THeldJobs::Current())
      run->Add(held.what());
    else
      ShowHeld(held.what());
  }
}

}  // namespace penvik
