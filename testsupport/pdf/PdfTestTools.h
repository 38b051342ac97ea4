#pragma once
// Helpers of Pagrin's tests: a private folder, running the PDF tools that
// judge our files, and reading files back.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace pagrin::testing
