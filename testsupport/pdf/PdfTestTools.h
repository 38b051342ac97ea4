#pragma once
// Helpers of Pagrin's tests: a private folder, running the PDF tools that
// judge our files, reading files back, and where the PDF tools find a PDF's
// words and pictures.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "testsupport/sys/PlainNumber.h"

namespace pagrin::testing {

inline std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int rc = pclose(pipe);
  if (status) *status = rc;
  return output;
}

inline std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pagrin_XXXXXX").string();
  return mkdtemp(pattern.data());
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The value after `key` on its line of pdfinfo's report.
inline std::string Field(const std::string& report, const std::string& key) {
  size_t at = report.find(key);
  if (at == std::string::npos) return "";
  at = report.find_first_not_of(' ', at + key.size());
  return report.substr(at, report.find('\n', at) - at);
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// pdfimages' list of a PDF's drawn images: per drawing its fields.
inline std::vector<std::vector<std::string>> DrawnImages(const std::filesystem::path& pdf) {
  std::vector<std::vector<std::string>> images;
  std::istringstream list(RunTool("pdfimages -list " + Quote(pdf)));
  for (std::string line; std::getline(list, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string field; fields >> field;) f.push_back(field);
    if (f.size() >= 11 && f[2] == "image") images.push_back(f);
  }
  return images;
}

// Bytes as the hexadecimal digits of an RTF picture.
inline std::string HexOfBytes(const std::string& bytes) {
  std::string hex;
  for (unsigned char c : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A word of a PDF as pdftotext finds it: its page (from 1) and its box in
// points from the page's top-left corner.
struct TWordBox {
  int page = 0;
  std::string text;  // UTF-8
  double left = 0, top = 0, right = 0, bottom = 0;
};

inline std::vector<TWordBox> WordBoxes(const std::filesystem::path& pdf) {
  const std::string xml = RunTool("pdftotext -enc UTF-8 -bbox " + Quote(pdf) + " -");
  static const std::regex kItem(
      "<page |<word xMin=\"([^\"]*)\" yMin=\"([^\"]*)\" xMax=\"([^\"]*)\" yMax=\"([^\"]*)\">([^<]*)</word>");
  std::vector<TWordBox> words;
  int page = 0;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kItem); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (!m[1].matched) {
      ++page;
      continue;
    }
    using penvik::testing::PlainNumber;
    words.push_back(
        TWordBox{page, m[5].str(), PlainNumber(m[1]), PlainNumber(m[2]), PlainNumber(m[3]), PlainNumber(m[4])});
  }
  return words;
}

// What pdftohtml finds on the pages of a PDF: pictures and lines of text,
// with their boxes in points. It writes the pictures beside the PDF.
struct TPlaced {
  int page = 0;
  std::string text;  // empty for a picture
  double left = 0, top = 0, width = 0, height = 0;
};

inline std::vector<TPlaced> PlacedItems(const std::filesystem::path& pdf) {
  const std::string xml = RunTool("pdftohtml -xml -stdout -q " + Quote(pdf));
  static const std::regex kItem(
      "<page number=\"(\\d+)\"|<(image|text) top=\"(-?\\d+)\" left=\"(-?\\d+)\" width=\"(\\d+)\" "
      "height=\"(\\d+)\"[^>]*>(?:(.*?)</text>)?");
  std::vector<TPlaced> items;
  int page = 0;
  const double zoom = 1.5;  // pdftohtml's pixels a point
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), kItem); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    if (m[1].matched) {
      page = std::stoi(m[1]);
      continue;
    }
    using penvik::testing::PlainNumber;
    items.push_back(TPlaced{page, m[2] == "text" ? m[7].str() : std::string(), PlainNumber(m[4]) / zoom,
                            PlainNumber(m[3]) / zoom, PlainNumber(m[5]) / zoom, PlainNumber(m[6]) / zoom});
  }
  return items;
}

}  // namespace pagrin::testing
