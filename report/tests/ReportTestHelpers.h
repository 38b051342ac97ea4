#pragma once
// Small helpers the report tests share.
#include <cstdio>
#include <string>

#include "CommandOutput.h"

namespace report::test {

using platform::testing::Capture;

// How often `word` occurs in `text`, overlaps included.
inline size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// RTF without the line breaks a writer puts between fragments.
inline std::string WithoutLineBreaks(const std::string& text) {
  std::string flat;
  for (char c : text)
    if (c != '\r' && c != '\n') flat += c;
  return flat;
}

}  // namespace report::test
