#pragma once
// The built program in a process of its own, started as a user starts it:
// offscreen, with the home, configuration, data and runtime folders of a
// test's own root, and its log read while it runs.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/app/TestFiles.h"

extern char** environ;

namespace app::testing {

class RunningProgram {
 public:
  RunningProgram() = default;
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram() { End(); }

  // Starts bin/penvik with `args`; `root` holds the folders "home",
  // "config", "share" and "run" it takes for HOME and the XDG folders.
  bool Start(const std::filesystem::path& root, std::vector<std::string> args) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + (root / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root / "config").string(),
                                    "XDG_DATA_HOME=" + (root / "share").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "run").string(), "TZ=UTC", "LC_ALL=C"};
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      if (entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0 || entry.rfind("PATH=", 0) == 0)
        env.push_back(entry);
    }
    args.insert(args.begin(), std::string(PENVIK_BIN_DIR) + "/penvik");
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    return ::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
  }
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    return ::waitpid(pid_, &status, WNOHANG) == 0;
  }
  // Ends the program as the system ends it, or as a crash does (SIGKILL).
  void End(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // The log's text once it holds one of `texts`, the program ended or a
  // minute passed.
  std::string WaitForLog(const std::string& log, const std::vector<std::string>& texts) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      text = testfiles::ReadAll(log);
      for (const std::string& wanted : texts)
        if (text.find(wanted) != std::string::npos) return text;
      if (!Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return text;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace app::testing
