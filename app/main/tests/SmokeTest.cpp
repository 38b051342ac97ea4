// The built program starts on a copy of the shipped data, logs its start and
// keeps running until the test ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/app/TestFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Program {
  pid_t pid = -1;
  ~Program() { End(); }
  void End() {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
  bool Running() {
    if (pid <= 0) return false;
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
  }
};

}  // namespace

TEST(Smoke, TheProgramStartsOnTheShippedDataAndLogsIt) {
  std::string pattern = (fs::temp_directory_path() / "penvik_smoke_XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  fs::path data = root / "data";
  fs::copy(fs::path(PENVIK_TEST_DATA) / ".." / ".." / ".." / "data", data, fs::copy_options::recursive);
  for (const char* dir : {"home", "config", "share", "run"}) fs::create_directories(root / dir);
  fs::permissions(root / "run", fs::perms::owner_all);

  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + (root / "home").string(),
                                  "XDG_CONFIG_HOME=" + (root / "config").string(),
                                  "XDG_DATA_HOME=" + (root / "share").string(),
                                  "XDG_RUNTIME_DIR=" + (root / "run").string(), "TZ=UTC", "LC_ALL=C"};
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("ASAN_", 0) == 0 || entry.rfind("UBSAN_", 0) == 0 || entry.rfind("PATH=", 0) == 0)
      env.push_back(entry);
  }
  std::vector<std::string> args = {std::string(PENVIK_BIN_DIR) + "/penvik", "/path=" + data.string(), "/LOGG"};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  Program program;
  ASSERT_EQ(::posix_spawn(&program.pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
  const std::string log = (data / "penvik.log").string();
  const std::string started = "Produkt lastet ";
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    text = app::testfiles::ReadAll(log);
    if (text.find(started) != std::string::npos || text.find("Melding: ") != std::string::npos || !program.Running())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(program.Running()) << text;
  EXPECT_THAT(text, ::testing::HasSubstr("Starter  P e n v i k  "));
  EXPECT_THAT(text, ::testing::HasSubstr("] Start\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(started));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Melding: ")));
  program.End();
  fs::remove_all(root);
}
