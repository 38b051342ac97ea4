#pragma once
// Charts as other programs read them: unrtf the document, and the SVG that
// emf2svg-conv draws from the metafile of its picture; and the chart's
// picture itself, as pixels.
#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/CairoCanvas.h"
#include "platform/gfx/Metafile.h"
#include "testsupport/gfx/CommandOutput.h"
#include "testsupport/app/TestFiles.h"

namespace app::testfiles {

// The bytes of the first picture of an RTF document whose kind is `word`
// ("\\emfblip", "\\pngblip"; any kind when empty): the hex digits after its
// control words, up to the picture's closing brace.
inline std::string FirstPicture(const std::string& rtf, const std::string& word = "") {
  std::size_t i = rtf.find(word.empty() ? std::string("\\pict") : word);
  if (i == std::string::npos) return "";
  while (i < rtf.size()) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (std::isspace(c)) {
      ++i;
    } else if (c == '\\') {
      ++i;
      while (i < rtf.size() && (std::isalnum(static_cast<unsigned char>(rtf[i])) || rtf[i] == '-')) ++i;
    } else {
      break;
    }
  }
  std::string bytes;
  int high = -1;
  for (; i < rtf.size() && rtf[i] != '}'; ++i) {
    const unsigned char c = static_cast<unsigned char>(rtf[i]);
    if (!std::isxdigit(c)) continue;
    const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  return bytes;
}

inline std::string FirstEmfPicture(const std::string& rtf) { return FirstPicture(rtf, "\\emfblip"); }

// The first picture of an RTF document as pixels: a PNG decoded, a
// metafile drawn at 96 pixels an inch without smoothing, as it was drawn.
inline platform::gfx::Bitmap FirstPicturePixels(const std::string& rtf) {
  const std::string bytes = FirstPicture(rtf);
  if (bytes.rfind("\x89PNG", 0) == 0) return platform::gfx::DecodePicture(bytes);
  const platform::gfx::MetafileInfo info = platform::gfx::ReadMetafileInfo(bytes);
  const int width = info.width / 15, height = info.height / 15;
  auto canvas = platform::gfx::CairoCanvas::CreateImage(width, height, 96);
  canvas->SetSmoothing(false);
  platform::gfx::PlayMetafile(*canvas, bytes, platform::gfx::Rect{0, 0, width * 15, height * 15});
  return canvas->ToBitmap();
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
