// The built program starts on a copy of the shipped data, logs its start and
// keeps running until the test ends it; it opens the case named on its
// command line from the folder it was started in, and its own files in the
// user's folders never hold or flood its start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/app/TestFiles.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A copy of the shipped data and a home, configuration, data and runtime
// folder of the test's own.
struct Installation {
  fs::path root, data;
  Installation() {
    std::string pattern = (fs::temp_directory_path() / "penvik_smoke_XXXXXX").string();
    root = mkdtemp(pattern.data());
    data = root / "data";
    fs::copy(fs::path(PENVIK_TEST_DATA) / ".." / ".." / ".." / "data", data, fs::copy_options::recursive);
    for (const char* dir : {"home", "config", "share", "run"}) fs::create_directories(root / dir);
    fs::permissions(root / "run", fs::perms::owner_all);
  }
  // The tools the program starts to rebuild the desktop's caches may still
  // be writing there once it has ended.
  ~Installation() {
    std::error_code ec;
    for (int i = 0; i < 50 && (fs::remove_all(root, ec), fs::exists(root)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string Log() const { return app::testfiles::ReadAll((data / "penvik.log").string()); }
};

// The built program, started with `args` from the folder `folder`, ended
// when it goes.
struct Program {
  pid_t pid = -1;
  Program(const Installation& at, std::vector<std::string> args, const fs::path& folder = {}) {
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + (at.root / "home").string(),
                                    "XDG_CONFIG_HOME=" + (at.root / "config").string(),
                                    "XDG_DATA_HOME=" + (at.root / "share").string(),
                                    "XDG_RUNTIME_DIR=" + (at.root / "run").string(), "TZ=UTC", "LC_ALL=C"};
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
  }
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
  // The bytes the program has read so far (its read calls, whatever they read).
  long long BytesRead() const {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string key; io >> key;) {
      long long value = 0;
      io >> value;
      if (key == "rchar:") return value;
    }
    return -1;
  }
};

// Waits until `done` holds, the program has gone or a minute has passed;
// gives whether `done` held.
bool Until(Program& program, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    if (!program.Running()) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The log once it holds one of `marks`, the program has gone or a minute has passed.
std::string LogOnce(const Installation& at, Program& program, const std::vector<std::string>& marks) {
  std::string text;
  Until(program, [&] {
    text = at.Log();
    return std::any_of(marks.begin(), marks.end(), [&](const std::string& m) { return text.find(m) != std::string::npos; });
  });
  return text;
}

const char* const kStarted = "Produkt lastet ";

// A file of `size` bytes that takes no room: the file system gives zeros.
void Sparse(const fs::path& file, long long size) {
  std::ofstream(file).close();
  fs::resize_file(file, static_cast<std::uintmax_t>(size));
}

}  // namespace

TEST(Smoke, TheProgramStartsOnTheShippedDataAndLogsIt) {
  Installation at;
  Program program(at, {"/path=" + at.data.string(), "/LOGG"});
  const std::string text = LogOnce(at, program, {kStarted, "Melding: "});
  EXPECT_TRUE(program.Running()) << text;
  EXPECT_THAT(text, ::testing::HasSubstr("Starter  P e n v i k  "));
  EXPECT_THAT(text, ::testing::HasSubstr("] Start\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(kStarted));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Melding: ")));
}

// A write to a pipe whose reader has gone is an error the writer tells, not
// the end of the program: the running program ignores SIGPIPE. It ended
// with exit code 141 and the case on screen lost.
TEST(Smoke, NoBrokenPipeEndsTheProgram) {
  Installation at;
  Program program(at, {"/path=" + at.data.string(), "/LOGG"});
  const std::string text = LogOnce(at, program, {kStarted, "Melding: "});
  ASSERT_TRUE(program.Running()) << text;
  std::ifstream status("/proc/" + std::to_string(program.pid) + "/status");
  unsigned long long ignored = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigIgn:", 0) == 0) ignored = std::stoull(line.substr(7), nullptr, 16);
  EXPECT_TRUE(ignored & (1ULL << (SIGPIPE - 1))) << std::hex << ignored;
}

// `cd saker; penvik kunde.pvk`: the case of the folder the program was
// started in opens, though the program makes its own folder current before
// it reads its cases. It said "Filen kunde.pvk finnes ikke".
TEST(Smoke, ACaseNamedOnTheCommandLineIsTheFileOfTheFolderItStartsIn) {
  Installation at;
  const fs::path saker = at.root / "saker";
  app::testfiles::Write((saker / "kunde.pvk").string(),
                        "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=11111\r\n");
  Program program(at, {"/path=" + at.data.string(), "kunde.pvk", "/LOGG"}, saker);
  const std::string text = LogOnce(at, program, {"Hentet sak ", "Melding: "});
  EXPECT_TRUE(program.Running()) << text;
  EXPECT_THAT(text, ::testing::HasSubstr("Hentet sak " + (saker / "kunde.pvk").string() + "\r\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Melding: ")));
}

// The program's own files in the user's folders, as another program or a
// mistake may leave them: a FIFO, a link to a device, a file of a gigabyte
// (sparse). The start neither waits on them nor reads them past a bound:
// a FIFO "Penvik.dmp" or "penvik.ini" held the start for good, a dump
// linked to /dev/zero read 11 GB, and a gigabyte's dump or settings file
// was read whole, at each look. All start at once, each in its own folders.
TEST(Smoke, TheProgramsOwnFilesNeitherHoldNorFloodItsStart) {
  const struct Row {
    const char* name;
    const char* file;  // under the test's root
    std::function<void(const fs::path&)> make;
  } rows[] = {
      {"a FIFO as the dump", "share/penvik/Penvik.dmp", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"the dump a link to /dev/zero", "share/penvik/Penvik.dmp", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
      {"a dump of a gigabyte", "share/penvik/Penvik.dmp", [](const fs::path& f) { Sparse(f, 1LL << 30); }},
      {"a FIFO as the settings", "config/penvik/penvik.ini", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }},
      {"settings of a gigabyte", "config/penvik/penvik.ini", [](const fs::path& f) { Sparse(f, 1LL << 30); }},
  };
  struct Run {
    std::unique_ptr<Installation> at;
    std::unique_ptr<Program> program;
  };
  std::vector<Run> runs;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto at = std::make_unique<Installation>();
    const fs::path file = at->root / row.file;
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    row.make(file);
    auto program = std::make_unique<Program>(*at, std::vector<std::string>{"/path=" + at->data.string(), "/LOGG"});
    runs.push_back({std::move(at), std::move(program)});
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    Run& run = runs[i];
    const std::string text = LogOnce(*run.at, *run.program, {kStarted, "Melding: "});
    EXPECT_THAT(text, ::testing::HasSubstr(kStarted));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Melding: ")));
    EXPECT_LT(run.program->BytesRead(), 256LL << 20);
    EXPECT_TRUE(run.program->Running());
    run.program->End();
  }
}

// With /LOGG the log in the data folder is written only when it is a file
// of its own: a FIFO "penvik.log" held the start until someone read it, and
// a symbolic link "penvik.log" was followed, its file emptied and made
// 0600. The start goes on past the log to the case named on the command
// line, and the log is silent.
TEST(Smoke, TheLogInTheDataFolderNeitherHoldsTheStartNorEmptiesAnotherFile) {
  const struct Row {
    const char* name;
    std::function<void(const Installation&, const fs::path&)> make;
  } rows[] = {
      {"a FIFO", [](const Installation&, const fs::path& log) { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
      {"a link to a file of the user's",
       [](const Installation& at, const fs::path& log) {
         app::testfiles::Write((at.root / "home" / "viktig.txt").string(), "viktig");
         fs::permissions(at.root / "home" / "viktig.txt", fs::perms(0644));
         fs::create_symlink(at.root / "home" / "viktig.txt", log);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Installation at;
    const fs::path log = at.data / "penvik.log", saker = at.root / "saker";
    row.make(at, log);
    app::testfiles::Write((saker / "kunde.pvk").string(),
                          "[SaveID]\r\nProduct=Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=11111\r\n");
    // The case is read once the main window is made, well after the log.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, saker.c_str(), IN_CLOSE_NOWRITE), 0);
    Program program(at, {"/path=" + at.data.string(), "kunde.pvk", "/LOGG"}, saker);
    EXPECT_TRUE(Until(program, [&] {
      alignas(struct inotify_event) char events[4096];
      const ssize_t n = ::read(watch, events, sizeof events);
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(events + offset);
        if (event->len > 0 && std::string(event->name) == "kunde.pvk") return true;
        offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
      return false;
    })) << "the start stopped at the log";
    ::close(watch);
    EXPECT_TRUE(program.Running());
    program.End();
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(log)));
    if (fs::is_symlink(log)) {
      EXPECT_EQ(app::testfiles::ReadAll((at.root / "home" / "viktig.txt").string()), "viktig");
      EXPECT_EQ(fs::status(log).permissions(), fs::perms(0644));
    }
  }
}
