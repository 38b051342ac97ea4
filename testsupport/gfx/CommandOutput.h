#pragma once
// What another program prints: the tests of every layer ask pdfinfo,
// pdftotext, pdffonts or unrtf about what we wrote.

#include <cstdio>
#include <string>

namespace platform::testing {

// What a command prints on its standard output.
inline std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  return out;
}

}  // namespace platform::testing
