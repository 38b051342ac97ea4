#pragma once
// Runs a command text through a calculation object and returns results as text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "calc/ostrel32/DllProgI.h"

namespace ostrel32::testing {

inline std::string Result(TCalc& calc, const std::string& name, int parameter = 0, std::size_t length = 65535,
                          int* code = nullptr) {
  std::string buffer(length, '\x7F');
  const int rc = calc.GetResult(name, parameter, buffer.data(), length);
  if (code) *code = rc;
  return length == 0 ? std::string() : std::string(buffer.c_str());
}

inline std::vector<std::string> Rows(const std::string& text) {
  std::vector<std::string> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line, '\n');) rows.push_back(line);
  return rows;
}

// The worked example: 10 000 on 01.01.21, 1 000 on the first of every month
// from 01.02.21, 1 % on 30-day months, capitalised monthly.
inline const char* kWorkedExample =
    "STARTDTO=01.01.21;INNGSALD=10000;RENTE=1;RNTDAGPRAAR=360;RNTDIV=360\r\n"
    "FRADTO=01.02.21;SPBELOP=1000;INTRVAL=1";

}  // namespace ostrel32::testing
