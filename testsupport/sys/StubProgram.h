#pragma once
// A program the system starts by name (xdg-email, xdg-open) stood in for by
// a stub while the object lives: a shell script in a folder of the test's,
// put first on PATH, that writes its arguments to a file, one a line, and
// exits 0. PATH is put back when the object goes.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform::testing {

class StubProgram {
 public:
  StubProgram(const std::string& folder, const std::string& name) : folder_(folder + "/") {
    std::filesystem::create_directories(folder_);
    const std::string stub = folder_ + name;
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << folder_ << "args'; done\n";
    std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
    const char* path = getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (folder_ + (oldPath_.empty() ? "" : ":" + oldPath_)).c_str(), 1);
  }
  ~StubProgram() { setenv("PATH", oldPath_.c_str(), 1); }
  StubProgram(const StubProgram&) = delete;
  StubProgram& operator=(const StubProgram&) = delete;

  // The arguments of every start so far, one after the other.
  std::vector<std::string> Args() const {
    std::vector<std::string> args;
    std::ifstream in(folder_ + "args");
    for (std::string line; std::getline(in, line);) args.push_back(line);
    return args;
  }

 private:
  std::string folder_;
  std::string oldPath_;
};

}  // namespace platform::testing
