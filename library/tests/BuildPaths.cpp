// Folders of the build that test programs reach: their own bin/ folder and,
// through paths relative to it, the source tree. The paths are relative so
// that a test source compiles to the same object in every clone of the tree
// (the compiler cache then serves a fresh clone from another clone's objects).
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace penvik_build {

const char* FromBinDir(const char* relative) {
  static std::mutex lock;
  static std::map<std::string, std::string> resolved;
  std::lock_guard<std::mutex> guard(lock);
  auto found = resolved.find(relative);
  if (found != resolved.end()) return found->second.c_str();
  std::error_code error;
  std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  std::string path = (bin / relative).lexically_normal().string();
  // A folder named with a final "/" keeps it (callers append file names).
  const std::string asked(relative);
  const bool keepSlash = !asked.empty() && asked.back() == '/';
  while (!keepSlash && path.size() > 1 && path.back() == '/') path.pop_back();
  return resolved.emplace(relative, path).first->second.c_str();
}

}  // namespace penvik_build
