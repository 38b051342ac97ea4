// One file saved and read at once by colleagues in a folder of their group
// with the sticky bit, where a colleague's save is written into the file
// itself (only its owner may rename over it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/files/KorIni.h"
#include "library/dates/Clock.h"
#include "library/files/KorPaths.h"
#include "testsupport/sys/FileSystemFaults.h"
#include "testsupport/sys/OfficeUsers.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kOwner = 43001;
constexpr gid_t kKontor = 43000;

// Save `number` of a writer: the first writer's saves are long, the
// second's short, so a read that got parts of two would show it.
std::vector<std::string> SaveLines(int writer, int number) {
  std::vector<std::string> lines;
  const int count = writer == 0 ? 3000 : 2;
  for (int k = 0; k < count; ++k)
    lines.push_back("Felt" + std::to_string(k) + "=" + std::to_string(writer) + "-" + std::to_string(number));
  return lines;
}

// A save as "Lagre" writes a case: the file begun anew and written whole
// when the last handle on it closes.
void Save(const std::string& file, int writer, int number) {
  TKorIni ini(file, imReplace);
  ini.WriteSectionLines("Sak", SaveLines(writer, number));
  ini.Close();
}

// A colleague (a user of the group, not the file's owner) saving the file
// `saves` times in a process of his own; its exit code is 0 when every save
// was told to have gone through.
pid_t Colleague(uid_t uid, const std::string& file, int writer, int saves) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const gid_t groups[] = {kKontor};
  if (::setgroups(1, groups) != 0 || ::setegid(uid) != 0 || ::seteuid(uid) != 0) ::_exit(2);
  try {
    for (int i = 0; i < saves; ++i) Save(file, writer, i);
  } catch (const std::exception&) {
    ::_exit(1);
  }
  ::_exit(0);
}

}  // namespace

// Two colleagues save one case over and over while a third reads it: every
// read is one whole save. Reads got a save followed by NUL bytes, or by the
// last bytes of a longer save before it.
TEST(SharedFolderSaves, EveryReadIsOneWholeSaveWhileColleaguesSave) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as colleagues takes root";
  const fs::path kontor = fs::temp_directory_path() / ("kor_kontor_" + std::to_string(::getpid()));
  fs::remove_all(kontor);
  fs::create_directories(kontor);
  ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
  ASSERT_EQ(::chmod(kontor.c_str(), 01770), 0);
  const std::string file = (kontor / "sak.pvk").string();
  Save(file, 1, -1);
  ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);

  constexpr int kSaves = 150;
  std::vector<pid_t> writers = {Colleague(43002, file, 0, kSaves), Colleague(43003, file, 1, kSaves)};
  int reads = 0, whole = 0;
  std::string firstBad;
  std::vector<int> exits;
  while (!writers.empty()) {
    {
      TKorIni ini(file, imOpen);
      std::vector<std::string> lines;
      ini.ReadSectionLines("Sak", lines);
      int sections = 0;
      for (bool more = ini.FirstSection(); more; more = ini.NextSection()) ++sections;
      const std::string first = lines.empty() ? std::string() : lines[0];
      const size_t dash = first.find('-');
      bool ok = sections == 2 && first.rfind("Felt0=", 0) == 0 && dash != std::string::npos;
      if (ok) {
        const int writer = std::stoi(first.substr(6, dash - 6)), number = std::stoi(first.substr(dash + 1));
        ok = lines == SaveLines(writer, number);
      }
      ++reads;
      whole += ok;
      if (!ok && firstBad.empty())
        firstBad = std::to_string(lines.size()) + " lines, the last \"" + (lines.empty() ? "" : lines.back()) + "\"";
    }
    for (auto it = writers.begin(); it != writers.end();) {
      int status = 0;
      if (::waitpid(*it, &status, WNOHANG) == *it) {
        exits.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status));
        it = writers.erase(it);
      } else {
        ++it;
      }
    }
  }
  EXPECT_EQ(whole, reads) << "first read that was no whole save: " << firstBad;
  EXPECT_EQ(exits, std::vector<int>({0, 0}));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOwner);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  fs::remove_all(kontor);
}

using platform::testing::OfficeUsers;

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes into the file itself, as a program that rewrites it in place: the
// file keeps its numbers.
void WriteInto(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// The lines of the case as a read of it gives them.
std::vector<std::string> ReadLines(const std::string& file) {
  std::vector<std::string> lines;
  TKorIni ini(file, imOpen);
  ini.ReadSectionLines("Sak", lines);
  return lines;
}

// The copies saves left beside the case.
std::vector<std::string> CopiesBeside(const fs::path& folder) {
  std::vector<std::string> copies;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind(".sak.pvk.", 0) == 0) copies.push_back(entry.path().string());
  return copies;
}

// A folder of the office's group, made anew with the mode given, holding the
// owner's case (0660, the group's) as save 1 of writer 1 left it.
std::string OfficeFolderWithCase(const fs::path& kontor, mode_t mode) {
  fs::remove_all(kontor);
  fs::create_directories(kontor);
  EXPECT_EQ(::chown(kontor.c_str(), 0, OfficeUsers::kKontor), 0);
  EXPECT_EQ(::chmod(kontor.c_str(), mode), 0);
  const std::string file = (kontor / "sak.pvk").string();
  Save(file, 1, 1);
  EXPECT_EQ(::chown(file.c_str(), OfficeUsers::kOwner, OfficeUsers::kKontor), 0);
  EXPECT_EQ(::chmod(file.c_str(), 0660), 0);
  return file;
}

// A colleague of the group, in a process of his own, runs `work` and
// exits with what it returns; its exit code, or 100 + the signal that ended it.
int AsColleague(const std::function<int()>& work, uid_t colleague = OfficeUsers::kColleague) {
  const pid_t child = ::fork();
  if (child == 0) {
    struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    const gid_t groups[] = {OfficeUsers::kKontor};
    if (::setgroups(1, groups) != 0 || ::setegid(colleague) != 0 || ::seteuid(colleague) != 0) ::_exit(2);
    ::_exit(work());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// The colleague's save of writer 0's save 1, killed once `bytes` bytes of it
// went into the case.
int KilledSave(const std::string& file, long long bytes) {
  return AsColleague([&] {
    platform::testing::KillAfterWriting([&](const std::string& written) { return written == file; }, bytes);
    Save(file, 0, 1);
    return 0;
  });
}

}  // namespace

// A colleague's save into the case killed half way leaves a whole copy of
// the save beside the case, a file of the colleague's own that only the
// case's group may read, and the next open writes it into the case. A copy
// whose owner may not write the case (by the group database) is never
// written into it, also where the folder gives every file made in it the
// case's group (set-group-id): an outsider's copy there was taken as a
// member's, and the copy had the case's rights, its group writing it.
TEST(SharedFolderSaves, OnlyACopyWhoseOwnerMayWriteTheCaseIsTakenBack) {
  OfficeUsers users;
  if (!users.Ready()) GTEST_SKIP() << users.Why();
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_kopi_" + std::to_string(::getpid()));
  const struct Row {
    const char* name;
    mode_t folder;
    uid_t owner;  // who owns the copy when the case is opened; 0: as it was made
    gid_t group;
    bool taken;
  } rows[] = {{"the colleague's copy", 01770, 0, 0, true},
              {"a copy of someone outside the group", 01777, OfficeUsers::kOutsider, OfficeUsers::kOutsider, false},
              {"an outsider's copy of the case's group in a set-group-id folder", 03777, OfficeUsers::kOutsider,
               OfficeUsers::kKontor, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = OfficeFolderWithCase(kontor, row.folder);
    ASSERT_EQ(KilledSave(file, 20), 100 + SIGKILL);
    const std::vector<std::string> copies = CopiesBeside(kontor);
    ASSERT_EQ(copies.size(), 1u) << "no copy beside the case";
    struct stat made {};
    ASSERT_EQ(::stat(copies[0].c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, OfficeUsers::kColleague);
    EXPECT_EQ(made.st_gid, OfficeUsers::kKontor);
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    if (row.owner != 0) {
      ASSERT_EQ(::chown(copies[0].c_str(), row.owner, row.group), 0);
    }
    const std::string torn = ReadAll(file);
    const std::vector<std::string> lines = ReadLines(file);
    if (row.taken) {
      EXPECT_EQ(lines, SaveLines(0, 1));
      EXPECT_TRUE(CopiesBeside(kontor).empty());
    } else {
      EXPECT_EQ(ReadAll(file), torn);
    }
  }
  fs::remove_all(kontor);
}

// A colleague's save killed half way, then a second colleague's open of
// the case: the case is mended from the copy, which stays whole beside it
// (only its owner may remove it in the folder with the sticky bit), and
// goes with its owner's next open. The second colleague's open emptied it,
// and the emptied copy stayed for good.
TEST(SharedFolderSaves, TheCopyOfAMendedCaseGoesWithItsOwnersNextOpen) {
  OfficeUsers users;
  if (!users.Ready()) GTEST_SKIP() << users.Why();
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_mended_" + std::to_string(::getpid()));
  const std::string file = OfficeFolderWithCase(kontor, 01770);
  ASSERT_EQ(KilledSave(file, 20), 100 + SIGKILL);
  const std::vector<std::string> copies = CopiesBeside(kontor);
  ASSERT_EQ(copies.size(), 1u);
  const std::string copy = ReadAll(copies[0]);
  const auto opens = [&](uid_t who) {
    return AsColleague([&] { return ReadLines(file) == SaveLines(0, 1) ? 0 : 1; }, who);
  };
  EXPECT_EQ(opens(OfficeUsers::kSecondColleague), 0);
  EXPECT_EQ(CopiesBeside(kontor), copies);
  EXPECT_EQ(ReadAll(copies[0]), copy);
  EXPECT_EQ(opens(OfficeUsers::kColleague), 0);
  EXPECT_TRUE(CopiesBeside(kontor).empty());
  fs::remove_all(kontor);
}

// The copy of a save killed half way is bound to what the case held and
// the save, not to the file's numbers: the case and its copy as another
// mount of the share or another machine shows them (other numbers) are
// mended; the owner's new case of the same name written into the old one's
// file, or the case as it was before the save, keep their bytes, and the
// copy is set aside for good. The first was left torn, and the others got
// the killed save written over them without a word.
TEST(SharedFolderSaves, ACopyIsTakenBackOnlyIntoAMixOfWhatTheCaseHeldAndItsSave) {
  OfficeUsers users;
  if (!users.Ready()) GTEST_SKIP() << users.Why();
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_binding_" + std::to_string(::getpid()));
  const fs::path other = kontor.string() + "_annen";
  const std::string owners = "[Sak]\r\nEier=ny sak\r\n";
  enum class Then { moved, replaced, asBefore };
  const struct Row {
    const char* name;
    Then then;
  } rows[] = {{"the case and its copy in another folder, with other numbers", Then::moved},
              {"the owner's new case written into the old one's file", Then::replaced},
              {"the case as it was before the save", Then::asBefore}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string file = OfficeFolderWithCase(kontor, 01770);
    const std::string before = ReadAll(file);
    ASSERT_EQ(KilledSave(file, 20), 100 + SIGKILL);
    ASSERT_EQ(CopiesBeside(kontor).size(), 1u);
    std::string expected;
    if (row.then == Then::moved) {
      fs::remove_all(other);
      fs::create_directories(other);
      ASSERT_EQ(::chown(other.c_str(), 0, OfficeUsers::kKontor), 0);
      ASSERT_EQ(::chmod(other.c_str(), 01770), 0);
      for (const auto& entry : fs::directory_iterator(kontor)) {
        const fs::path moved = other / entry.path().filename();
        fs::copy_file(entry.path(), moved);
        struct stat st {};
        ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
        ASSERT_EQ(::chown(moved.c_str(), st.st_uid, st.st_gid), 0);
        ASSERT_EQ(::chmod(moved.c_str(), st.st_mode & 07777), 0);
      }
      fs::remove_all(kontor);
      file = (other / "sak.pvk").string();
    } else {
      struct stat was {}, now {};
      ASSERT_EQ(::stat(file.c_str(), &was), 0);
      expected = row.then == Then::replaced ? owners : before;
      WriteInto(file, expected);
      ASSERT_EQ(::stat(file.c_str(), &now), 0);
      ASSERT_EQ(now.st_ino, was.st_ino);
    }
    const std::vector<std::string> lines = ReadLines(file);
    if (row.then == Then::moved) {
      EXPECT_EQ(lines, SaveLines(0, 1));
    } else {
      EXPECT_EQ(ReadAll(file), expected);
      // Set aside: the next open keeps the case too.
      (void)ReadLines(file);
      EXPECT_EQ(ReadAll(file), expected);
    }
    EXPECT_TRUE(CopiesBeside(fs::path(file).parent_path()).empty());
  }
  fs::remove_all(kontor);
  fs::remove_all(other);
}

// A colleague's save told as failed for a full disk before it wrote a byte
// of the case (where room cannot be reserved, the part past the old end
// goes first) leaves the case as it was and no copy beside it: the next
// open, once there is room, keeps the case. The copy stayed, and that open
// made the failed save the case.
TEST(SharedFolderSaves, ASaveThatFailedBeforeTheCaseWasTouchedLeavesNoCopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as colleagues takes root";
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_full_" + std::to_string(::getpid()));
  const std::string file = OfficeFolderWithCase(kontor, 01770);
  const std::string before = ReadAll(file);
  const int told = AsColleague([&] {
    platform::testing::RefusedRoomReservation refused;
    platform::testing::RefusedWriting full([&](const std::string& written) { return written == file; }, ENOSPC);
    try {
      Save(file, 0, 1);
    } catch (const EIniSaveError& e) {
      return e.Code() == ENOSPC && full.Refused() > 0 ? 0 : 3;
    }
    return 1;
  });
  EXPECT_EQ(told, 0) << "the save was not told as failed for a full disk";
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_TRUE(CopiesBeside(kontor).empty());
  (void)ReadLines(file);
  EXPECT_EQ(ReadAll(file), before);
  fs::remove_all(kontor);
}

// In a folder everybody may write (1777), an outsider's own file or folder
// at the name the copy had: a colleague's save makes its copy a new file of
// its own and goes through, and the outsider's file gets none of the case,
// also while a save killed half way leaves its copy. His file everybody may
// write received the whole case; one only he may write, or a folder,
// stopped every save ("du har ikke lov til å skrive der", "navnet er en
// mappe").
TEST(SharedFolderSaves, AFileAnOutsiderPutAtTheCopysNameGetsNothingAndStopsNothing) {
  OfficeUsers users;
  if (!users.Ready()) GTEST_SKIP() << users.Why();
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_plant_" + std::to_string(::getpid()));
  const struct Row {
    const char* name;
    bool folder;
    mode_t mode;
  } rows[] = {{"a file everybody may write", false, 0666},
              {"a file only he may write", false, 0644},
              {"a folder", true, 0755}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string file = OfficeFolderWithCase(kontor, 01777);
    const std::string planted = (kontor / ".sak.pvk.~").string();
    if (row.folder) {
      fs::create_directory(planted);
    } else {
      std::ofstream(planted) << "";
    }
    ASSERT_EQ(::chown(planted.c_str(), OfficeUsers::kOutsider, OfficeUsers::kOutsider), 0);
    ASSERT_EQ(::chmod(planted.c_str(), row.mode), 0);
    EXPECT_EQ(KilledSave(file, 20), 100 + SIGKILL);
    if (!row.folder) {
      EXPECT_EQ(ReadAll(planted), "");
    }
    EXPECT_EQ(CopiesBeside(kontor).size(), 2u);
    const int told = AsColleague([&] {
      try {
        Save(file, 0, 1);
      } catch (const std::exception&) {
        return 1;
      }
      return 0;
    });
    EXPECT_EQ(told, 0) << "the save failed";
    EXPECT_EQ(ReadLines(file), SaveLines(0, 1));
    if (!row.folder) {
      EXPECT_EQ(ReadAll(planted), "");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, OfficeUsers::kOutsider);
    EXPECT_EQ(CopiesBeside(kontor), std::vector<std::string>{planted});
  }
  fs::remove_all(kontor);
}

// A read of a case whose save was stopped half way (its program holds the
// case locked, a copy beside it under either name a save gave it) waits
// 20 s in all, then says the file is in use: the wait to finish that save
// and the read's own wait are one. They were two, 40 s. The waits are
// counted on the tests' clock, moved on by each pause.
TEST(SharedFolderSaves, AReadWaitsForAStoppedSaveOnceInAll) {
  const fs::path folder = fs::temp_directory_path() / ("kor_wait_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string file = (folder / "sak.pvk").string();
  Save(file, 1, 1);
  std::ofstream((folder / ".sak.pvk.~").string()) << "";
  std::ofstream((folder / ".sak.pvk.~AbCdEf").string()) << "";
  const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::chrono::microseconds waited{0};
  const uint64_t start = 1000000;
  Clock::SetTickSource([&] { return start + static_cast<uint64_t>(waited.count() / 1000); });
  SetLockWaitPause([&](std::chrono::microseconds pause) { waited += pause; });
  int code = 0;
  try {
    TKorIni ini(file, imOpen);
  } catch (const EIniError& e) {
    code = e.Code();
  }
  SetLockWaitPause(nullptr);
  Clock::SetTickSource(nullptr);
  ::close(held);
  EXPECT_EQ(code, EWOULDBLOCK);
  EXPECT_GE(waited, std::chrono::seconds(20));
  EXPECT_LE(waited, std::chrono::milliseconds(20100));
  fs::remove_all(folder);
}
