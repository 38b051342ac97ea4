// One file saved and read at once by colleagues in a folder of their group
// with the sticky bit, where a colleague's save is written into the file
// itself (only its owner may rename over it).
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/files/KorIni.h"
#include "testsupport/sys/FileSystemFaults.h"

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

// A colleague's save into the case killed half way leaves a whole copy of
// the save beside the case, and the next open writes it into the case. A
// copy whose maker may not write the case (put there under the copy's name
// in the shared folder by someone outside the group) is never written into
// it: the open leaves the case as it is.
TEST(SharedFolderSaves, OnlyACopyWhoseMakerMayWriteTheCaseIsTakenBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as colleagues takes root";
  const fs::path kontor = fs::canonical(fs::temp_directory_path()) / ("kor_kopi_" + std::to_string(::getpid()));
  fs::remove_all(kontor);
  fs::create_directories(kontor);
  ASSERT_EQ(::chown(kontor.c_str(), 0, kKontor), 0);
  ASSERT_EQ(::chmod(kontor.c_str(), 01777), 0);
  const std::string file = (kontor / "sak.pvk").string();
  for (const bool outsider : {false, true}) {
    SCOPED_TRACE(outsider ? "a copy of someone outside the group" : "the colleague's copy");
    Save(file, 1, 1);
    ASSERT_EQ(::chown(file.c_str(), kOwner, kKontor), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const gid_t groups[] = {kKontor};
      if (::setgroups(1, groups) != 0 || ::setegid(43002) != 0 || ::seteuid(43002) != 0) ::_exit(2);
      platform::testing::KillAfterWriting([&](const std::string& written) { return written == file; }, 20);
      Save(file, 0, 1);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    std::string copy;
    for (const auto& entry : fs::directory_iterator(kontor))
      if (entry.path().filename().string()[0] == '.') copy = entry.path().string();
    ASSERT_FALSE(copy.empty()) << "no copy beside the case";
    if (outsider) {
      ASSERT_EQ(::chown(copy.c_str(), 43009, 43009), 0);
    }
    std::ifstream torn(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(torn)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    {
      TKorIni ini(file, imOpen);
      ini.ReadSectionLines("Sak", lines);
    }
    std::ifstream now(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(now)), std::istreambuf_iterator<char>());
    if (outsider) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(lines, SaveLines(0, 1));
      EXPECT_FALSE(fs::exists(copy));
    }
    fs::remove(copy);
  }
  fs::remove_all(kontor);
}
