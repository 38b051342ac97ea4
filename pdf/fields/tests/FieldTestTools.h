#pragma once
// One field computed in a test: its RTF read, its instruction computed by a
// calculator, its new result without the reader's line breaks.
#include <string>

#include "pdf/fields/FieldCalc.h"
#include "library/core/Stream.h"

namespace pagrin::testing {

inline std::string WithoutLineBreaks(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

inline std::string Compute(TFieldCalculator& calculator, const std::string& instruction,
                           const std::string& old = "gammel") {
  return WithoutLineBreaks(ComputeFieldResult(calculator, instruction, old));
}

}  // namespace pagrin::testing
