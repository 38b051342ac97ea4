/*
 * Tests starting programs and desktop integration, each test inside its own temporary folder. The
 * fixture puts a script first on PATH under the desktop opener's name, which writes its argument
 * count, first argument and working folder to a file. It also points the user data folder into the
 * temporary root and gives the executable a name with a dollar sign. Spawning, watched spawning,
 * opening documents and links, and file-type registration can then be checked from the files they
 * leave behind.
 */
#include "platform/sys/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/core/Stream.h"

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and separate tests apart; the trailing
    // slash lets paths be built by plain concatenation.
    root_ = (fs::temp_directory_path() / ("sys_shell_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string() + "/";
    fs::remove_all(root_);
    fs::create_directories(root_ + "bin");
    fs::create_directories(root_ + "docs dir");
    // An unset variable is saved as empty text.
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    oldData_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    ::setenv("XDG_DATA_HOME", (root_ + "share").c_str(), 1);
    // A stand-in opener that records its arguments and working folder.
    kor::WriteFileBytes(root_ + "bin/xdg-open",
                        "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$(pwd)\" > \"" + root_ + "opened\"\n");
    ::chmod((root_ + "bin/xdg-open").c_str(), 0755);
    ::setenv("PATH", (root_ + "bin:" + oldPath_).c_str(), 1);
    // The dollar sign in this program path is what the desktop entry check below expects escaped.
    kor::SetExePath(root_ + "prog/pen$vik");
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    // An empty saved value is read as unset, so a variable that was set but empty is removed
    // rather than restored.
    if (oldData_.empty()) ::unsetenv("XDG_DATA_HOME");
    else ::setenv("XDG_DATA_HOME", oldData_.c_str(), 1);
    kor::SetExePath("");
    fs::remove_all(root_);
  }

  std::string root_, oldPath_, oldData_;
};

TEST_F(ShellTest, ProgramsStartWithAnArgumentListNotAShell) {
  int code = -1;
  // The shell's exit status, 3, comes back through the last argument; a program that cannot be
  // found makes the call return false.
  EXPECT_TRUE(SpawnProgram({"sh", "-c", "exit 3"}, "", true, &code));
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(SpawnProgram({"no-such-program-xyz"}, "", true, &code));
  // Blanks and semicolons stay inside one argument.
  EXPECT_TRUE(SpawnProgram({"touch", "a b; touch c"}, root_ + "docs dir", true, &code));
  EXPECT_TRUE(fs::exists(root_ + "docs dir/a b; touch c"));
  EXPECT_FALSE(fs::exists(root_ + "docs dir/c"));
}

// Penvik ignores SIGPIPE; a program it starts (xdg-email, a shell script
// in a pipeline) gets the signal's default back, as when started from a shell.
TEST_F(ShellTest, AStartedProgramGetsSigpipesDefault) {
  void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
  const std::string status = root_ + "status";
  int code = -1;
  // Inside sh -c, "$0" is the first argument after the script, so the status path travels as data
  // and is never spliced into the command.
  EXPECT_TRUE(SpawnProgram({"sh", "-c", "grep SigIgn /proc/$$/status > \"$0\"", status}, "", true, &code));
  // The parent's handler is restored right after the spawn, so the ignore setting only covers the
  // child's start.
  std::signal(SIGPIPE, saved);
  EXPECT_EQ(code, 0);
  std::ifstream in(status);
  std::string key, mask;
  in >> key >> mask;
  ASSERT_EQ(key, "SigIgn:");
  // The mask is hexadecimal with bit n-1 standing for signal n; a clear bit means the child does
  // not ignore SIGPIPE.
  EXPECT_EQ(std::stoull(mask, nullptr, 16) & (1ULL << (SIGPIPE - 1)), 0u) << mask;
}

TEST_F(ShellTest, AWatchedProgramFailsOnlyWhenItEndsBadlyWithinTheWatch) {
  // The watch is long enough for a loaded machine to start and end a shell;
  // a program that ends is not waited for to the end of its watch.
  constexpr int watchMs = 20000;
  struct Case {
    std::vector<std::string> argv;
    bool ok;
  } cases[] = {
      {{"sh", "-c", "exit 0"}, true},
      {{"sh", "-c", "exit 2"}, false},
      {{"no-such-program-xyz"}, false},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SpawnProgramWatched(c.argv, "", watchMs), c.ok) << c.argv.back();
    // Each call must return well before its watch ends, which shows that a program that exits is
    // not waited for until the full watch.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(watchMs)) << c.argv.back();
  }
}

TEST_F(ShellTest, AProgramStillRunningWhenItsWatchEndsIsNotWaitedFor) {
  // The child outlives its watch by far; the test ends it afterwards.
  const std::string pidFile = root_ + "child.pid";
  auto start = std::chrono::steady_clock::now();
  // exec replaces the shell with sleep, so the pid the shell writes is the pid of the process
  // still running.
  EXPECT_TRUE(SpawnProgramWatched({"sh", "-c", "echo $$ > \"$0\"; exec sleep 60", pidFile}, "", 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  pid_t child = 0;
  // The file is polled for up to 2000 × 10 ms, since the child may not have written it by the time
  // the call returns.
  for (int i = 0; i < 2000 && child <= 0; ++i) {
    std::ifstream in(pidFile);
    in >> child;
    if (child <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(child, 0);
  // Signal 0 only checks that the process exists.
  EXPECT_EQ(::kill(child, 0), 0) << "the child should still run";
  ::kill(child, SIGTERM);
}

TEST_F(ShellTest, DocumentsOpenWithTheDesktopOpenerInTheirFolder) {
  kor::WriteFileBytes(root_ + "docs dir/Brev.rtf", "{\\rtf1}");
  // The path uses a backslash and a different letter case from the file on disk; the record shows
  // the opener got the file's real name.
  EXPECT_TRUE(ShellOpenAndWait(root_ + "docs dir\\brev.RTF", true, 1));
  std::string real = fs::canonical(root_ + "docs dir").string();
  // The opener ran in the document's folder; canonical resolves links in the temporary path, as
  // pwd reports them.
  EXPECT_EQ(kor::ReadFileBytes(root_ + "opened"), "1|" + root_ + "docs dir/Brev.rtf|" + real);
  EXPECT_TRUE(ShellOpenAndWait("https://example.org/a?b=1&c", true, 1));
  // The first 30 characters cover the count, the 27-character link and the separator after it,
  // leaving out the working folder.
  EXPECT_EQ(kor::ReadFileBytes(root_ + "opened").substr(0, 30), "1|https://example.org/a?b=1&c|");
  EXPECT_FALSE(ShellOpenAndWait("", true, 1));
}

TEST_F(ShellTest, FileTypeIsRegisteredForTheUser) {
  EXPECT_TRUE(RegisterFileType("pvk", "Penvik-sak \xE6\xF8\xE5 <1>"));
  // Registration writes a MIME package named after the executable and the extension, plus a
  // desktop entry named after the executable, under the data folder set in SetUp.
  std::string xml = kor::ReadFileBytes(root_ + "share/mime/packages/pen$vik-pvk.xml");
  std::string entry = kor::ReadFileBytes(root_ + "share/applications/pen$vik.desktop");
  EXPECT_NE(xml.find("<glob pattern=\"*.pvk\"/>"), std::string::npos);
  // The description's non-ASCII bytes come out re-encoded, and its angle brackets are escaped for
  // XML.
  EXPECT_NE(xml.find("<comment>Penvik-sak \xC3\xA6\xC3\xB8\xC3\xA5 &lt;1&gt;</comment>"), std::string::npos);
  // The quoted program path carries a doubled backslash before the dollar sign, followed by the
  // file-name field code.
  EXPECT_NE(entry.find("Exec=\"" + root_ + "prog/pen\\\\$vik\" %f\n"), std::string::npos);
  EXPECT_NE(entry.find("MimeType=application/x-pen$vik-pvk;\n"), std::string::npos);

  fs::remove_all(root_ + "share");
  // Registering again after the files are removed, now with a leading dot on the extension, must
  // write both files byte for byte the same.
  EXPECT_TRUE(RegisterFileType(".pvk", "Penvik-sak \xE6\xF8\xE5 <1>"));
  EXPECT_EQ(kor::ReadFileBytes(root_ + "share/mime/packages/pen$vik-pvk.xml"), xml);
  EXPECT_EQ(kor::ReadFileBytes(root_ + "share/applications/pen$vik.desktop"), entry);
  // An extension holding a path is refused.
  EXPECT_FALSE(RegisterFileType("../x", "bad"));
}

}  // namespace
