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

// The jobs of a print run that stopped queues hold: while one lives,
// PrintRtfJob keeps them to it instead of showing a box a job, and Tell()
// shows one "Utskrift venter" box naming the entries they came from.
class THeldJobs {
 public:
  THeldJobs();
  ~THeldJobs();
  THeldJobs(const THeldJobs&) = delete;
  THeldJobs& operator=(const THeldJobs&) = delete;

  // The entry the jobs printed from now on come from, as the list shows it.
  void SetEntry(std::string entry) { entry_ = std::move(entry); }
  // A job the queue took and holds, with the queue's message.
  void Add(const std::string& message);
  // The box, when any job waits; then nothing is kept.
  void Tell();
  // The run that keeps held jobs now, or null.
  static THeldJobs* Current();

 private:
  std::string entry_;
  // Each queue's message with the entries waiting there, in print order.
  std::vector<std::pair<std::string, std::vector<std::string>>> held_;
  THeldJobs* outer_;
};

// The services in use; an empty preview raises EOutputError when called.
TOutputServices& OutputServices();
void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind);
// Before a job goes: the job type's printer was removed, so the default printer prints it.
void TellPrinterFallback(const rtf::TPrintOptions* options);

}  // namespace penvik
