#pragma once
// What the process log is told while the object lives, read from the log
// file as "/LOGG" has the program write it: the platform's own words for a
// failure (CUPS's, curl's) go there beside the Norwegian text the user reads.
#include <fstream>
#include <iterator>
#include <string>

#include "library/files/KorLog.h"

namespace platform::testing {

class ProcessLog {
 public:
  // The process log switched on and emptied, its lines without the time in front.
  ProcessLog()
      : log_(kor::GetLogFile()), wasEnabled_(log_.Enabled()), hadTimestamps_(log_.Timestamps()) {
    log_.SetEnabled(true);
    log_.SetTimestamps(false);
    log_.Clear();
  }
  ~ProcessLog() {
    log_.SetTimestamps(hadTimestamps_);
    log_.SetEnabled(wasEnabled_);
  }
  ProcessLog(const ProcessLog&) = delete;
  ProcessLog& operator=(const ProcessLog&) = delete;

  // Every line so far, each ended by a line feed.
  std::string Text() const {
    std::ifstream file(log_.FileName(), std::ios::binary);
    std::string text, raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char c : raw)
      if (c != '\r') text += c;
    return text;
  }
  void Clear() { log_.Clear(); }

 private:
  kor::TLogFile& log_;
  bool wasEnabled_;
  bool hadTimestamps_;
};

}  // namespace platform::testing
