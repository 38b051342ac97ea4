// A number as the tools the tests read write it (pdftotext's boxes,
// ghostscript, LibreOffice's files, our own CSV): with a point, whatever
// locale the test runs under. std::stod reads it in the C library's locale,
// which a test run as a Norwegian desktop runs has set to a decimal comma.
#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

namespace penvik::testing {

// The number at the start of `text` (blanks and a "+" before it allowed);
// throws std::invalid_argument where there is none, as std::stod does.
inline double PlainNumber(const std::string& text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  while (first < last && (*first == ' ' || *first == '\t' || *first == '\n' || *first == '\r')) ++first;
  if (first < last && *first == '+') ++first;
  double value = 0;
  if (std::from_chars(first, last, value).ec != std::errc()) throw std::invalid_argument("no number: " + text);
  return value;
}

}  // namespace penvik::testing
