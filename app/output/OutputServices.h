#pragma once
// What the report and print-list code asks of the RTF engine's printing and
// preview. The program installs them at start; tests install recorders.
// Printer options travel as the job kind whose options the printer setup
// keeps.
#include <functional>
#include <string>

#include "KorError.h"
#include "Stream.h"

namespace penvik {

KOR_ERROR_CLASS(EOutputError, kor::EKorError);

struct TOutputServices {
  // Parses, lays out and prints an RTF document (stream at its start) on the
  // printer of the job kind's options; errors are raised.
  std::function<void(kor::Stream& rtf, const std::string& jobName, int jobKind)> PrintRtfJob;
  // Shows the document in the modal preview, whose print button prints it
  // with the job kind's options.
  std::function<void(const std::string& caption, kor::Stream& rtf, int jobKind)> ShowPreview;
};

// The services in use; an empty one raises EOutputError when called.
TOutputServices& OutputServices();
void PrintRtfJob(kor::Stream& rtf, const std::string& jobName, int jobKind);

}  // namespace penvik
