// Crash dumps left under a program's process number, where no lock tells
// whether their program still runs: one whose program is known to have
// ended is offered once, then goes whatever the answer; one that may
// belong to a running program is offered with a word of warning and kept.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupList.h"
#include "testsupport/app/TestFiles.h"
#include "testsupport/qt/EndToEndFixture.h"
#include "testsupport/sys/RefusedFileLocks.h"

extern char** environ;

using namespace app;
using app::testing::EndToEnd;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

constexpr const char* kMayStillRun = "Dataene kan h\xF8re til et annet Penvik-program som fortsatt kj\xF8rer";

// The number of a process that has ended: a program started and waited for.
pid_t EndedProcess() {
  pid_t pid = -1;
  char program[] = "true";
  char* argv[] = {program, nullptr};
  if (::posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string HostName() {
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

// The dumps in the folder.
std::vector<std::string> Dumps(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".dmp") names.push_back(entry.path().filename().string());
  return names;
}

}  // namespace

// "Saldo" 777777 typed and "Beregninger" looked at where no lock can be had
// (the file system refuses locks, or every lock file's name is taken): the
// dump goes under the program's number. The program is killed. The next
// start asks once, without the warning that another program may hold the
// data: Ja brings 777.777 back, Nei does not; either way the dump is gone
// after that program's normal end, and three more starts ask nothing. Each
// start used to ask again, for ever, with the warning.
TEST_F(EndToEnd, ADumpWhoseProgramEndedIsOfferedOnce) {
  const std::string folder = (root / "share" / "penvik").string() + "/";
  const struct Road {
    const char* name;
    bool locksRefused;
  } roads[] = {{"where the file system refuses locks", true}, {"where no lock file can be made", false}};
  for (const Road& road : roads) {
    for (const int answer : {platform::ui::mbYes, platform::ui::mbNo}) {
      SCOPED_TRACE(std::string(road.name) + (answer == platform::ui::mbYes ? ", Ja" : ", Nei"));
      std::optional<platform::testing::RefusedFileLocks> refused;
      std::vector<fs::path> taken;
      if (road.locksRefused) {
        refused.emplace(ENOLCK);
      } else {
        fs::create_directories(folder);
        taken.push_back(folder + "Penvik.lck");
        for (int slot = 2; slot <= 32; ++slot) taken.push_back(folder + "Penvik-" + std::to_string(slot) + ".lck");
        for (const fs::path& name : taken) {
          fs::remove(name);
          fs::create_directory(name);
        }
      }
      dialogs.boxes.clear();
      Start();
      TypeInto("InskKntStart", "INNGSALD", "777777");
      QTabBar* tabs = form->tnMain->tabBar();
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgReports).center());
      Pump();
      const std::string own = folder + "Penvik-p" + std::to_string(::getpid()) + ".dmp";
      const std::string left = testfiles::ReadAll(own);
      ASSERT_THAT(left, HasSubstr("INNGSALD=777777"));
      // Killed: its dump stays under the number of a process that has ended.
      form.reset();
      const pid_t ended = EndedProcess();
      ASSERT_GT(ended, 0);
      testfiles::Write(folder + "Penvik-p" + std::to_string(ended) + ".dmp", left);

      dialogs.boxes.clear();
      dialogs.answer = answer;
      Start();
      EXPECT_THAT(Messages(), ElementsAre(AllOf(StartsWith("Gjennopprette data?: "), Not(HasSubstr(kMayStillRun)))));
      EXPECT_EQ(penvik::SetupList().FindPage("InskKntStart")->GetValue("INNGSALD"),
                answer == platform::ui::mbYes ? "777777,00" : "10000");
      dialogs.answer = platform::ui::mbNo;
      QTest::mouseClick(form->btExit, Qt::LeftButton);
      Pump();
      form.reset();

      for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        dialogs.boxes.clear();
        Start();
        EXPECT_THAT(Messages(), IsEmpty());
        QTest::mouseClick(form->btExit, Qt::LeftButton);
        Pump();
        form.reset();
      }
      EXPECT_THAT(Dumps(folder), IsEmpty());
      for (const fs::path& name : taken) fs::remove(name);
    }
  }
}

// A dump left under a process number, found by programs whose locks work
// as by others. It is known to be its program's no longer when no process
// has that number, or when the one that has it started at another time
// than the dump says; then it is offered once and goes. While a process of
// that number runs and the dump does not say when its writer started, or
// it was written on another machine, it may be a running program's: it is
// offered with the warning at every start and kept as it is.
TEST_F(EndToEnd, ADumpUnderAProcessNumberGoesOnlyWhenItsProgramIsKnownToHaveEnded) {
  const std::string folder = (root / "share" / "penvik").string() + "/";
  fs::create_directories(folder);
  const pid_t ended = EndedProcess(), running = ::getppid();
  ASSERT_GT(ended, 0);
  auto record = [](pid_t pid, const std::string& host, const std::string& start) {
    return "[Skrevet av]\r\nProgram=" + std::to_string(pid) + "\r\nMaskin=" + host + "\r\nStart=" + start + "\r\n";
  };
  const struct Row {
    const char* name;
    pid_t pid;
    std::string record;
    bool gone;
  } rows[] = {
      {"no process has its number", ended, "", true},
      {"no process has its number, its writer on this machine", ended, record(ended, HostName(), "1/1"), true},
      {"its number runs another process, started after it", running, record(running, HostName(), "1/1"), true},
      {"its number runs, and it does not say when its writer started", running, "", false},
      {"written on another machine", ended, record(ended, "en-annen-maskin", "1/1"), false},
      {"written on another machine, its number running here", running, record(running, "en-annen-maskin", "1/1"),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dump = folder + "Penvik-p" + std::to_string(row.pid) + ".dmp";
    const std::string text = "Bankinnskudd\r\n[InskKntStart]\r\nINNGSALD=4321\r\n\r\n" + row.record;
    testfiles::Write(dump, text);
    for (int start = 1; start <= 3; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      dialogs.boxes.clear();
      dialogs.answer = platform::ui::mbNo;
      Start();
      if (row.gone && start > 1) {
        EXPECT_THAT(Messages(), IsEmpty());
      } else {
        ASSERT_THAT(Messages(), ElementsAre(StartsWith("Gjennopprette data?: ")));
        EXPECT_EQ(Messages()[0].find(kMayStillRun) != std::string::npos, !row.gone);
      }
      QTest::mouseClick(form->btExit, Qt::LeftButton);
      Pump();
      form.reset();
    }
    if (row.gone) {
      EXPECT_THAT(Dumps(folder), IsEmpty());
    } else {
      EXPECT_EQ(testfiles::ReadAll(dump), text);
    }
    fs::remove(dump);
  }
}
