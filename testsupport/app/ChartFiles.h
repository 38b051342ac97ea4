#pragma once
// Charts as other programs read them: unrtf the document, and the SVG that
// emf2svg-conv draws from the metafile of its picture.
#include <cctype>
#include <cstdlib>
#include <string>

#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/app/TestFiles.h"

namespace app::testfiles {

// The bytes of the first "\emfblip" picture of an RTF document: the hex
// digits after its size words, up to the picture's closing brace.
inline std::string FirstEmfPicture(const std::string& rtf) {
  const std::size_t start = rtf.find("\\emfblip");
  if (start == std::string::npos) return "";
  const std::size_t goal = rtf.find("\\pichgoal", start);
  if (goal == std::string::npos) return "";
  std::string emf;
  int high = -1;
  for (std::size_t i = rtf.find(' ', goal); i < rtf.size() && rtf[i] != '}'; ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (!std::isxdigit(c)) continue;
    const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      emf += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return emf;
}

inline bool HasUnrtf() { return std::system("command -v unrtf >/dev/null 2>&1") == 0; }

// What unrtf makes of an RTF document as HTML, run in `dir` (where it
// writes the document's pictures).
inline std::string UnrtfHtml(const std::string& rtf, const std::string& dir) {
  Write(dir + "/chart.rtf", rtf);
  return platform::testing::Capture("cd '" + dir + "' && unrtf --html chart.rtf 2>&1");
}

inline bool HasEmf2Svg() { return std::system("command -v emf2svg-conv >/dev/null 2>&1") == 0; }

// The SVG emf2svg-conv writes for a metafile, through files in `dir`; empty
// when the tool refuses it.
inline std::string EmfToSvg(const std::string& emf, const std::string& dir) {
  Write(dir + "/chart.emf", emf);
  const std::string command = "emf2svg-conv -i '" + dir + "/chart.emf' -o '" + dir + "/chart.svg' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return "";
  return ReadAll(dir + "/chart.svg");
}

}  // namespace app::testfiles
