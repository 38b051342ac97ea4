#pragma once
// What the process log is told while the object lives, as "/LOGG" would
// write it: the platform's own words for a failure (CUPS's, curl's) go
// there beside the Norwegian text the user reads.
#include <string>
#include <string_view>

#include "library/files/KorLog.h"

namespace platform::testing {

class ProcessLog {
 public:
  ProcessLog() {
    kor::SetLogSink([this](std::string_view line) { text_.append(line).append("\n"); });
  }
  ~ProcessLog() { kor::SetLogSink(nullptr); }
  ProcessLog(const ProcessLog&) = delete;
  ProcessLog& operator=(const ProcessLog&) = delete;

  // Every line so far, each ended by a line feed.
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

}  // namespace platform::testing
