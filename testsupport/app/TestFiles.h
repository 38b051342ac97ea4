#pragma once
// Reading and writing whole files in the program's tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app::testfiles {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the folders on the way.
inline void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace app::testfiles
