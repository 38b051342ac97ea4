/*
 * Tests the kor log file: the elapsed-time prefix on each line, appending and clearing, falling
 * silent on failure, and the process log. The process log is switched on by a /LOGG argument and
 * writes only a regular file of its own. A fixture injects both the time of day and the tick
 * count, so prefixes and start lines are exact. It resets the clock, command line, executable path
 * and path state afterwards, because these are process-wide. Figures are also checked under a
 * Norwegian desktop locale.
 */
#include "library/files/KorLog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "library/files/KorPaths.h"
#include "library/KorUtils.h"
#include "library/core/Stream.h"
#include "library/text/KorText.h"
#include "testsupport/sys/DesktopLocale.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder under the temp directory, named by process id and test name. dir_
// keeps a trailing slash so that file names can be appended directly.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("kor_log_" + std::to_string(::getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string() + "/";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Both clocks read the fixture's fields, so only Advance or a direct assignment moves time.
    Clock::SetSource([this] { return now_; });
    Clock::SetTickSource([this] { return ticks_; });
  }
  void TearDown() override {
    // The clock, command line, executable path and path state outlive the test, so each one is put
    // back.
    Clock::Reset();
    Clock::SetTickSource(nullptr);
    SetCommandLine({});
    SetExePath("");
    ResetPathState();
    fs::remove_all(dir_);
  }
  // Time passes: the time of day and the tick count move together.
  void Advance(int ms) {
    // Carries run from milliseconds up to days, but days are not carried into months. That is
    // enough for the spans used here: 100 hours from 09:05 on 1 March ends on 5 March.
    ticks_ += static_cast<uint64_t>(ms);
    now_.millisecond += ms;
    now_.second += now_.millisecond / 1000;
    now_.millisecond %= 1000;
    now_.minute += now_.second / 60;
    now_.second %= 60;
    now_.hour += now_.minute / 60;
    now_.minute %= 60;
    now_.day += now_.hour / 24;
    now_.hour %= 24;
  }

  std::string dir_;
  // The clock starts at 1 March 2024, 09:05:07.000 and tick 123456789. The tick start value does
  // not matter, because prefixes count from an opening.
  CivilTime now_{2024, 3, 1, 9, 5, 7, 0};
  uint64_t ticks_ = 123456789;
};

TEST_F(LogTest, LinesCarryTheTimeSinceOpening) {
  std::string name = dir_ + "trace.log";
  {
    TLogFile log(name, true, true);
    // The file is made at the first write, and the prefix counts from there. So first, written 1.5
    // s after construction, still shows zero. The start line reads 09:05:08 from 09:05:08.5, the
    // last prefix field is hundredths, and hours grow past two digits.
    EXPECT_FALSE(fs::exists(name));  // opened by the first write
    Advance(1500);
    log.WriteLine("first");
    Advance(1500);
    // Write followed by WriteLine makes one line with one prefix.
    log.Write("a");
    log.WriteLine("b");
    Advance(100 * 3600 * 1000);
    log.WriteLine("late");
  }
  EXPECT_EQ(ReadFileBytes(name),
            "[00:00:00:00] StartTime 01.03.2024 09:05:08\r\n"
            "[00:00:00:00] first\r\n"
            "[00:00:01:50] ab\r\n"
            "[100:00:01:50] late\r\n");
  // The log is created readable and writable by its owner only.
  struct stat st;
  ASSERT_EQ(::stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The prefix follows the tick count, so moving the time of day an hour or a day back or ahead
// between lines changes nothing: 1.5 s after first still reads 00:00:01:50.
TEST_F(LogTest, TheTimeOfDaySetBackOrForwardDoesNotReachThePrefix) {
  const struct {
    int hourShift;  // of the time of day, between the two lines
    const char* line;
  } cases[] = {{-1, "[00:00:01:50] later\r\n"}, {+1, "[00:00:01:50] later\r\n"}, {-24, "[00:00:01:50] later\r\n"}};
  for (const auto& c : cases) {
    const std::string name = dir_ + "clock" + std::to_string(c.hourShift) + ".log";
    now_ = {2024, 3, 1, 9, 5, 7, 0};
    {
      TLogFile log(name, true, true);
      log.WriteLine("first");
      Advance(1500);
      now_.hour += c.hourShift;
      // A shift of -24 hours would leave a negative hour, so a day is borrowed.
      if (now_.hour < 0) {
        now_.hour += 24;
        now_.day -= 1;
      }
      log.WriteLine("later");
    }
    const std::string text = ReadFileBytes(name);
    EXPECT_EQ(text.substr(text.size() - std::string(c.line).size()), c.line) << c.hourShift;
  }
}

TEST_F(LogTest, PrefixRollsOverAsTheTickArithmeticDoes) {
  struct Case {
    uint32_t ms;
    const char* prefix;
  } cases[] = {{0, "[00:00:00:00] "},        {1500, "[00:00:01:50] "},      {61010, "[00:01:01:01] "},
               {3599990, "[00:59:59:99] "},  {3600000, "[01:00:00:00] "},   {360000000, "[100:00:00:00] "}};
  // 61010 ms is 1 min, 1 s and 1 hundredth (the last 10 ms), and 3599990 ms is the last hundredth
  // before the hour.
  for (const auto& c : cases) EXPECT_EQ(TLogFile::Prefix(c.ms), c.prefix) << c.ms;
}

TEST_F(LogTest, AppendingClearingAndErrors) {
  std::string name = dir_ + "append.log";
  WriteFileBytes(name, "old\r\n");
  {
    TLogFile log(name, true, false);
    log.SetTimestamps(false);
    log.WriteLine("new");
  }
  // Opened on a file that already holds text, the log appends after two empty lines and a start
  // line. With timestamps off, no line is prefixed, and the start time reads 09:05:07 because no
  // time has passed.
  EXPECT_EQ(ReadFileBytes(name), "old\r\n\r\n\r\nStartTime 01.03.2024 09:05:07\r\nnew\r\n");
  {
    TLogFile log(name, true, false);
    // Clear drops the old text, and no start line follows it.
    log.Clear();
    log.WriteLine("after");
  }
  EXPECT_EQ(ReadFileBytes(name), "[00:00:00:00] after\r\n");

  // When the second argument is false, the log makes no file.
  TLogFile off(dir_ + "off.log", false, true);
  off.WriteLine("x");
  EXPECT_FALSE(fs::exists(dir_ + "off.log"));

  TLogFile broken(dir_ + "no/such/folder/x.log", true, true);
  broken.WriteLine("x");  // no exception: the log falls silent
  // The failure is kept as a nonzero code, and later writes do not throw either.
  EXPECT_NE(broken.Error(), 0);
  broken.WriteLine("y");
}

TEST_F(LogTest, BareNameLandsInTheCurrentFolder) {
  std::string old = fs::current_path().string();
  fs::current_path(dir_);
  {
    TLogFile log("debug.log", true, true);
    log.WriteLine("x");
  }
  // The current folder is set back before the check, so later tests do not run from a folder that
  // TearDown removes.
  fs::current_path(old);
  EXPECT_TRUE(fs::exists(dir_ + "debug.log"));
}

TEST_F(LogTest, ProcessLogIsSwitchedOnByLogg) {
  SetExePath(dir_ + "penvik");
  SetDataDir(dir_);
  // Neither an empty argument, a bare LOGG nor a longer word such as /logging switches the log on.
  for (const char* args : {"", "LOGG", "/logging"}) {
    SetCommandLine({"case.pvk", args});
    auto log = CreateProcessLog();
    EXPECT_FALSE(log->Enabled()) << args;
    log->WriteLine("x");
  }
  EXPECT_FALSE(fs::exists(dir_ + "penvik.log"));
  // A / or - before LOGG, in any case, switches it on, and the file is named after the executable
  // and placed in the data folder.
  for (const char* args : {"/logg", "-LOGG", "/LoGg"}) {
    SetCommandLine({args});
    auto log = CreateProcessLog();
    EXPECT_TRUE(log->Enabled()) << args;
    EXPECT_EQ(log->FileName(), dir_ + "penvik.log");
  }
}

// With /LOGG the log in the data folder is the log's own file: a symbolic
// link under its name is not followed (its file was emptied and made 0600),
// a file with another name besides is not emptied, and a FIFO is neither
// waited for (the start hung) nor written. The log is then silent. A log of
// its own, left by the last run, is emptied and written as always.
TEST_F(LogTest, TheProcessLogWritesOnlyItsOwnFile) {
  SetExePath(dir_ + "penvik");
  SetDataDir(dir_);
  SetCommandLine({"/LOGG"});
  const std::string log = dir_ + "penvik.log", other = dir_ + "annen.txt";
  // Makes the neighbouring file with mode 0644, so that any emptying or change of mode shows up in
  // otherKept.
  auto otherFile = [&] {
    WriteFileBytes(other, "viktig");
    ::chmod(other.c_str(), 0644);
  };
  auto otherKept = [&] {
    struct stat st {};
    ::stat(other.c_str(), &st);
    EXPECT_EQ(ReadFileBytes(other), "viktig");
    EXPECT_EQ(st.st_mode & 07777, 0644u);
  };

  otherFile();
  // A symbolic link stands under the log's name; its target must stay as it was, and the link must
  // remain a link.
  fs::create_symlink(other, log);
  CreateProcessLog()->WriteLine("linje");
  otherKept();
  EXPECT_TRUE(fs::is_symlink(log));
  fs::remove(log);

  otherFile();
  // A hard link shares the neighbour's file, so writing the log through it would change that file.
  fs::create_hard_link(other, log);
  CreateProcessLog()->WriteLine("linje");
  otherKept();
  fs::remove(log);

  // A FIFO: should the log wait for a reader, one comes after three seconds.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  // Runs on another thread so that an open blocking on the FIFO cannot hang the test. If it has
  // not finished within three seconds, a non-blocking reader is opened to release it, and the wait
  // counts as a failure.
  auto written = std::async(std::launch::async, [] {
    auto fifoLog = CreateProcessLog();
    fifoLog->WriteLine("linje");
    return fifoLog->Error();
  });
  const bool waited = written.wait_for(std::chrono::seconds(3)) != std::future_status::ready;
  if (waited) {
    const int reader = ::open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    written.wait();
    ::close(reader);
  }
  EXPECT_FALSE(waited) << "the log waited for a reader of the FIFO";
  // The log reports an error and leaves the FIFO in place.
  EXPECT_NE(written.get(), 0);
  EXPECT_TRUE(fs::is_fifo(log));
  fs::remove(log);

  // A regular file left by a previous run with mode 0644 is emptied, written and set to 0600.
  WriteFileBytes(log, "forrige kj\xF8ring\r\n");
  ::chmod(log.c_str(), 0644);
  {
    auto own = CreateProcessLog();
    own->WriteLine("linje");
    EXPECT_EQ(own->Error(), 0);
  }
  const std::string text = ReadFileBytes(log);
  EXPECT_EQ(text.find("forrige"), std::string::npos);
  EXPECT_NE(text.find("linje\r\n"), std::string::npos);
  struct stat st {};
  ::stat(log.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(FormatLogText, FillsDirectivesInOrder) {
  // Values fill the directives from left to right. %x writes lowercase hex, %% writes a single
  // percent sign, and a directive left without a value writes a question mark.
  EXPECT_EQ(FormatLogText("%s=%d (%x) %.2f %% %5d|%s", {std::string("a"), 42LL, 255LL, 2.5, 7LL}),
            "a=42 (ff) 2.50 %     7|?");
  // A value of the wrong kind for its directive also writes a question mark.
  EXPECT_EQ(FormatLogText("%d", {std::string("text")}), "?");
  // A lone % at the end is copied as it is.
  EXPECT_EQ(FormatLogText("end %", {}), "end %");
}

// A log's figures read the same from every desktop: a Norwegian one (which
// Qt hands to the C library) wrote "2,50" where the C locale writes "2.50".
TEST(FormatLogText, FiguresHaveADecimalPointOnANorwegianDesktop) {
  // Switches to the Norwegian locale for this scope; Made is false when that locale is not
  // installed.
  const penvik::testing::NorwegianDesktopLocale desktop;
  ASSERT_TRUE(desktop.Made()) << "no locale " << penvik::testing::kNorwegianDesktopLocale << ": run scripts/install-deps";
  EXPECT_EQ(FormatLogText("%.2f|%g|%e|%8.1f|%n", {2.5, 0.125, 1500.0, -3.25, 7LL}),
            "2.50|0.125|1.500000e+03|    -3.2|7.000000");
  // PrintfFloat keeps the decimal point under this locale as well.
  EXPECT_EQ(PrintfFloat("%.3f", 1234.5), "1234.500");
}

}  // namespace
