#pragma once
// What the report and print-list code asks of the RTF engine's printing and
// preview: printing goes to the document builder with the printer options
// of the job kind unless another printer is installed; the preview is
// installed by the program. Tests install recorders.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace rtf {
class TPrintOptions;
}

namespace penvik {

KOR_ERROR_CLASS(EOutputError, kor::EKorError);

struct TOutputServices {
  // Parses, lays out and prints an RTF document (stream at its start) on the
  // printer of the job kind's options; errors are raised. Empty: the
  // document builder prints.
  std::function<void(kor::Stream& rtf, const std::string& jobName, int jobKind)> PrintRtfJob;
  // Shows the document in the modal preview, whose print button prints it
  // with the job kind's options.
  std::function<void(const std::string& caption, kor::Stream& rtf, int jobKind)> ShowPreview;
};

// What the print jobs of one run have to tell the user: jobs that went to
// the default printer in place of a missing one ("Skriver mangler"), jobs
// that stopped queues hold ("Utskrift venter"), and jobs the print system
// did not take ("Utskrift": a queue that refuses them, one that wants a
// password, a print system that is stopped or does not answer). While one
// lives, PrintRtfJob keeps them to it instead of showing a box a job, and
// Tell() shows one box of each kind, naming the entries they came from.
class TPrintNotices {
 public:
  enum TKind { kFallback, kHeld, kFailed };

  TPrintNotices();
  ~TPrintNotices();
  TPrintNotices(const TPrintNotices&) = delete;
  TPrintNotices& operator=(const TPrintNotices&) = delete;

  // The entry the jobs printed from now on come from, as the list shows it.
  void SetEntry(std::string entry) { entry_ = std::move(entry); }
  // A job's notice, with its message; `many`, where given, says the same of
  // several entries and is told when more than one has it.
  void Add(TKind kind, const std::string& message, const std::string& many = "");
  // The boxes, when there is anything to tell; then nothing is kept.
  void Tell();
  // The run that keeps notices now, or null.
  static TPrintNotices* Current();

 private:
  struct TNotice {
    TKind kind;
    std::string message, many;
    std::vector<std::string> entries;  // in print order
  };
  std::string entry_;
  std::vector<TNotice> notices_;
  TPrintNotices* outer_;
};

// A job of a run that the print system did not take: the run's notices tell
// it, so the entry says nothing more and stays ticked.
KOR_ERROR_CLASS(EPrintNoticed, EOutputError);

// The services in use; an empty preview raises EOutputError when called.
TOutputServices& OutputServices();
void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind);
// Before a job goes: the job type's printer was removed, so the default printer prints it.
void TellPrinterFallback(const rtf::TPrintOptions* options);

}  // namespace penvik
