/*
 * Tests the path layer: how the program and data folders are found, the per-user settings file,
 * private temporary files, path text helpers, reading streams and text files, the settings store,
 * and replacing a file where locks are refused. The fixture gives each test a fresh tree under the
 * system temp folder, named by process id and test name. It points HOME and the XDG variables into
 * that tree, so nothing outside it is touched. SetUp resets the library's path state before naming
 * the program and command line, and installs dialog callbacks that record warnings and count
 * questions. TearDown restores the saved environment and resets again.
 */
#include "library/files/KorPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "library/files/KorIni.h"
#include "library/core/Stream.h"
#include "testsupport/sys/RefusedFileLocks.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

// A program folder, a home and XDG folders of the test's own.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kor_paths_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string() + "/";
    // Removing the tree first clears leftovers from an earlier run with the same process id and
    // test name. The run folder is then made owner-only, which the temporary-file test checks is
    // carried over.
    fs::remove_all(root_);
    for (const char* d : {"prog", "home", "config", "share", "etc", "run", "data"})
      fs::create_directories(root_ + d);
    ::chmod((root_ + "run").c_str(), 0700);
    Set("HOME", root_ + "home");
    Set("XDG_CONFIG_HOME", root_ + "config");
    Set("XDG_DATA_HOME", root_ + "share");
    Set("XDG_CONFIG_DIRS", root_ + "etc");
    Set("XDG_RUNTIME_DIR", root_ + "run");
    // The reset comes after the environment is set, so every folder the library works out later is
    // read from the test's own variables.
    ResetPathState();
    // The program file is written as well as named, because the misplaced-install test expects it
    // to survive the clean-up.
    SetExePath(root_ + "prog/penvik");
    WriteFileBytes(root_ + "prog/penvik", "program");
    // The first callback records each warning as caption|text. The second counts questions and
    // returns answer_, which a test sets before the answer matters.
    SetCommandLine({});
    SetStartupDialogs({[this](const std::string& c, const std::string& t) { warnings_.push_back(c + "|" + t); },
                       [this](const std::string&, const std::string&) { ++questions_; return answer_; }});
  }
  void TearDown() override {
    // Each variable goes back to its state before the first Set: it is restored if it had a value
    // and unset if it had none.
    for (auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    SetStartupDialogs({});
    SetExePath("");
    SetCommandLine({});
    ResetPathState();
    fs::remove_all(root_);
  }
  // Only the first change of a name saves the old value, so several Sets in one test still restore
  // the value from before the test.
  void Set(const std::string& name, const std::string& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Parent folders are created first, so nested relative paths work in one call.
  void Touch(const std::string& relative, const std::string& content = "") {
    fs::create_directories(fs::path(root_ + relative).parent_path());
    WriteFileBytes(root_ + relative, content);
  }

  std::string root_;
  // nullopt marks a variable that was unset before the test.
  std::map<std::string, std::optional<std::string>> saved_;
  std::vector<std::string> warnings_;
  int questions_ = 0;
  // false by default, so every question is declined unless a test changes it.
  bool answer_ = false;
};

// With no /PATH option and no .dir file, the data folder is the program folder with a trailing
// slash, and the data ini is named after the executable's base name.
TEST_F(PathsTest, DataFolderIsTheProgramFolderWithoutOptionOrDirectoryFile) {
  InitDataDir();
  EXPECT_EQ(GetExeDir(), root_ + "prog/");
  EXPECT_EQ(GetExeBaseName(), "penvik");
  EXPECT_EQ(GetDataDir(), root_ + "prog/");
  EXPECT_FALSE(IsDataDirElsewhere());
  EXPECT_EQ(GetDataIniName(), root_ + "prog/penvik.ini");
  EXPECT_TRUE(warnings_.empty());
}

// A /PATH option naming a missing folder gives exactly one warning, then the LocalPath in the
// program's .dir file is used. The expected text shows caption and message joined by the recording
// callback.
TEST_F(PathsTest, MissingPathOptionWarnsOnceAndTheDirectoryFileIsNext) {
  Touch("prog/penvik.dir", "[Path]\r\nLocalPath=" + root_ + "data\r\n");
  SetCommandLine({"case.pvk", "/PATH=" + root_ + "nowhere"});
  InitDataDir();
  EXPECT_EQ(GetDataDir(), root_ + "data/");
  EXPECT_TRUE(IsDataDirElsewhere());
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_EQ(warnings_[0], "Advarsel|Angitt katalog for applikasjonsdata og konfigurasjon eksisterer ikke!");

  // The "w.dir" file wins, and its LocalConfigFile names the file that holds the folder.
  ResetPathState();
  warnings_.clear();
  Touch("data/local.cfg", "[Path]\r\nLocalPath=" + root_ + "share\r\n");
  // penvik.dir from the first round still exists, and LocalPath=/none in this file is passed over
  // for the folder read from local.cfg.
  Touch("prog/penvikw.dir", "[Path]\r\nLocalConfigFile=" + root_ + "data/local.cfg\r\nLocalPath=/none\r\n");
  SetCommandLine({});
  InitDataDir();
  EXPECT_EQ(GetDataDir(), root_ + "share/");
  EXPECT_TRUE(warnings_.empty());
}

// An option matches only at the start of an argument and ignores case, so x/path= is skipped and
// /Path= answers /path=. The value is the text after the option, and an absent option gives empty
// text.
TEST_F(PathsTest, CommandLineOptionMatchesOnlyAtTheStart) {
  SetCommandLine({"x/path=" + root_ + "share", "/Path=" + root_ + "data"});
  EXPECT_EQ(GetCmdLineOption("/path="), root_ + "data");
  EXPECT_EQ(GetCmdLineOption("/none"), "");
  InitDataDir();
  EXPECT_EQ(GetDataDir(), root_ + "data/");
}

// The data folder holds copies of the executable and its library. InitDataDir asks once, and
// because answer_ is false nothing is removed.
TEST_F(PathsTest, MisplacedInstallLosesOnlyTheProgramsOwnFilesAndOnlyWhenTheUserAgrees) {
  for (const char* f : {"prog/libtovra.so", "prog/notes.txt", "data/penvik", "data/libtovra.so",
                        "data/notes.txt", "data/Screen.spc"})
    Touch(f, "x");
  SetCommandLine({"/path=" + root_ + "data"});
  InitDataDir();
  EXPECT_EQ(questions_, 1);
  EXPECT_TRUE(fs::exists(root_ + "data/penvik"));

  answer_ = true;
  // On yes, only the program's own copies go. notes.txt stays even though the program folder has a
  // file of that name too, and the data file and the program folder are untouched.
  CleanUpMisplacedInstall();
  EXPECT_EQ(questions_, 2);
  EXPECT_FALSE(fs::exists(root_ + "data/penvik"));
  EXPECT_FALSE(fs::exists(root_ + "data/libtovra.so"));
  EXPECT_TRUE(fs::exists(root_ + "data/notes.txt"));
  EXPECT_TRUE(fs::exists(root_ + "data/Screen.spc"));
  EXPECT_TRUE(fs::exists(root_ + "prog/penvik"));
}

// With no settings file anywhere, the name lies under XDG_CONFIG_HOME, and asking for it creates
// its folder.
TEST_F(PathsTest, UserSettingsFile) {
  std::string appData = root_ + "config/penvik/penvik.ini";
  EXPECT_EQ(GetUserIniName(), appData);
  EXPECT_TRUE(fs::is_directory(root_ + "config/penvik"));

  ResetPathState();
  // A file found only under XDG_DATA_HOME is used instead, until one exists under the config
  // folder, which then wins again.
  Touch("share/penvik/penvik.ini");
  EXPECT_EQ(GetUserIniName(), root_ + "share/penvik/penvik.ini");

  ResetPathState();
  Touch("config/penvik/penvik.ini");
  EXPECT_EQ(GetUserIniName(), appData);
}

TEST_F(PathsTest, PathTexts) {
  // The separator added is '/', and empty text stays empty rather than becoming the root.
  EXPECT_EQ(AddBackslash(""), "");
  EXPECT_EQ(AddBackslash("/a"), "/a/");
  EXPECT_EQ(AddBackslash("/a/"), "/a/");
  EXPECT_EQ(RemoveBackslash("/a/"), "/a");
  EXPECT_EQ(JoinPath("", "f.txt"), "f.txt");
  EXPECT_EQ(JoinPath("/a/", "f.txt"), "/a/f.txt");
  EXPECT_EQ(JoinPath("/a", "f.txt"), "/a/f.txt");
  // The extension belongs to the last component only.
  EXPECT_EQ(SetFileExt("/home/u/.config/penvik/case", "pvk"), "/home/u/.config/penvik/case.pvk");
  // Only the last extension is replaced, and a leading dot in the new one is not doubled.
  EXPECT_EQ(SetFileExt("/home/u/.config/case.old.pvk", ".bak"), "/home/u/.config/case.bak");
  // An empty extension removes the old one, and the dot in the folder name dir.d is left alone.
  EXPECT_EQ(SetFileExt("dir.d/case.pvk", ""), "dir.d/case");
  EXPECT_TRUE(HasPathChars("a\\b"));
  EXPECT_TRUE(HasPathChars("a/b"));
  EXPECT_FALSE(HasPathChars("ab.txt"));
  // Paths are compared after normalising, so a trailing slash or a '..' step makes no difference.
  EXPECT_TRUE(SamePath(root_ + "prog", root_ + "prog/"));
  EXPECT_TRUE(SamePath(root_ + "prog", root_ + "data/../prog"));
  EXPECT_FALSE(SamePath(root_ + "prog", root_ + "data"));
  EXPECT_FALSE(IsNetworkPath(root_ + "prog/missing/file"));
}

// ResolveFileName turns backslashes into '/' and matches each component against the disk without
// regard to case. The one-byte spelling of a name also finds its UTF-8 form. When nothing matches,
// the path comes back with only the slashes converted.
TEST_F(PathsTest, NamesFromSetupFilesFindTheFileOnDisk) {
  Touch("data/Maler/Brev.rtf");
  Touch("data/\xC3\xA6rlig.txt");  // "ærlig" on disk in UTF-8
  EXPECT_EQ(ResolveFileName(root_ + "data\\maler\\BREV.RTF"), root_ + "data/Maler/Brev.rtf");
  EXPECT_EQ(ResolveFileName(root_ + "data/\xE6rlig.txt"), root_ + "data/\xC3\xA6rlig.txt");
  EXPECT_EQ(ResolveFileName(root_ + "data\\no\\such.txt"), root_ + "data/no/such.txt");

  SetCommandLine({"/path=" + root_ + "data"});
  InitDataDir();
  Touch("prog/Std.spc");
  Touch("data/knttype.1");
  // The folder part of a name from an older setup is dropped. The file name is looked up, ignoring
  // case, in the data and program folders, and a file found in neither is placed in the data
  // folder.
  EXPECT_EQ(LocateDataFile("c:\\old\\KNTTYPE.1"), root_ + "data/knttype.1");
  EXPECT_EQ(LocateDataFile("std.spc"), root_ + "prog/Std.spc");
  EXPECT_EQ(LocateDataFile("none.spc"), root_ + "data/none.spc");
}

// The temporary folder is named after the program below XDG_RUNTIME_DIR and is owner-only. Each
// new name already exists as an empty file when returned, so two calls cannot hand out the same
// name.
TEST_F(PathsTest, TemporaryFilesAreCreatedExclusivelyInAPrivateFolder) {
  std::string a = NewTempFileName(), b = NewTempFileName();
  EXPECT_NE(a, b);
  EXPECT_EQ(ExtractFilePath(a), GetTempDir());
  EXPECT_EQ(ExtractFileName(a).substr(0, 4), "STMP");
  EXPECT_EQ(GetTempDir(), root_ + "run/penvik/");
  struct stat st;
  ASSERT_EQ(::stat(GetTempDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(FileSizeOf(a), 0);
  EXPECT_TRUE(FileExists(a));
}

TEST_F(PathsTest, StreamTextUnderstandsByteOrderMarks) {
  // The position is set inside the byte order mark, yet the whole text is decoded and the position
  // is restored afterwards, so LoadStreamText reads from the start without moving the caller's
  // place.
  MemoryStream utf8("\xEF\xBB\xBF" "bl\xC3\xA5");
  utf8.SetPosition(2);
  EXPECT_EQ(LoadStreamText(utf8), "bl\xE5");
  EXPECT_EQ(utf8.Position(), 2);
  // UTF-16 little-endian is converted to one byte per unit, and the last unit becomes the single
  // byte \x80. Text without a mark is returned unchanged.
  MemoryStream utf16(std::string("\xFF\xFE" "b\0l\0\xE5\0\xAC\x20", 10));
  EXPECT_EQ(LoadStreamText(utf16), "bl\xE5\x80");
  MemoryStream plain("bl\xE5");
  EXPECT_EQ(LoadStreamText(plain), "bl\xE5");

  Touch("data/t.txt", "\xEF\xBB\xBF" "\xC3\xB8");
  EXPECT_EQ(ReadTextFile(root_ + "data/t.txt"), "\xF8");
  // A missing file reads as empty text rather than failing.
  EXPECT_EQ(ReadTextFile(root_ + "data/none.txt"), "");
  MemoryStream source("skip-keep");
  source.SetPosition(5);
  // Only the bytes from the current position onwards are written.
  SaveStreamToFile(source, root_ + "data/out.txt");
  EXPECT_EQ(ReadFileBytes(root_ + "data/out.txt"), "keep");
}

TEST_F(PathsTest, FilesAndFolders) {
  Touch("data/a.spc", "12345");
  Touch("data/B.SPC");
  Touch("data/c.txt");
  fs::create_directories(root_ + "data/d.spc");
  // The pattern ignores case and skips folders, so the folder d.spc is not listed.
  auto names = FindFileNames(root_ + "data/*.spc");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"a.spc", "B.SPC"}));
  // The three files are returned and the folder is left out; a.spc, the only file with content,
  // comes first under size sorting.
  auto sorted = FindFilesRecursive(root_ + "data/*", {false, false, FindSort::Size, true});
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[0].name, "a.spc");

  // Surrounding blanks are trimmed and every missing level is created.
  EXPECT_TRUE(ForceDirs("  " + root_ + "data/x/y/z "));
  EXPECT_TRUE(DirExists(root_ + "data/x/y/z/"));
  EXPECT_TRUE(IsDirWritable(root_ + "data"));
  EXPECT_FALSE(IsDirWritable(root_ + "none"));
  // The writability probe leaves no file behind.
  EXPECT_TRUE(IsFileWritable(root_ + "data/new.txt"));
  EXPECT_FALSE(fs::exists(root_ + "data/new.txt"));
  EXPECT_EQ(FileSizeOf(root_ + "data/a.spc"), 5);
  // A missing file reports size 0, and FileReadError gives 0 only when reading succeeds.
  EXPECT_EQ(FileSizeOf(root_ + "data/none"), 0);
  EXPECT_EQ(FileReadError(root_ + "data/a.spc"), 0);
  EXPECT_NE(FileReadError(root_ + "data/none"), 0);
  EXPECT_TRUE(CopyFileOverwrite(root_ + "data/a.spc", root_ + "data/c.txt"));
  EXPECT_EQ(ReadFileBytes(root_ + "data/c.txt"), "12345");
  // A missing ini file yields the given default.
  EXPECT_EQ(ReadProfileString(root_ + "none.ini", "S", "k", "d"), "d");
}

TEST_F(PathsTest, ProgramPathIsRegisteredInTheSettingsStore) {
  // The program folder is written under the same key and value name both to registry.ini in the
  // user config folder and to the one under the first XDG_CONFIG_DIRS folder.
  RegisterAppPath();
  std::string value;
  EXPECT_TRUE(ReadIniString(root_ + "config/penvik/registry.ini", "Software\\Korhaug\\Applications",
                            "penvik", "", value));
  EXPECT_EQ(value, root_ + "prog/");
  EXPECT_TRUE(ReadIniString(root_ + "etc/penvik/registry.ini", "Software\\Korhaug\\Applications",
                            "penvik", "", value));

  // The machine-wide store now sits below a file, so writing to it must throw ERegistryError with
  // a message naming the key and the value.
  Set("XDG_CONFIG_DIRS", root_ + "prog/penvik");  // a file: no folder can be made below it
  try {
    WriteRegString(RegRoot::LocalMachine, "Software\\X", "V", "1");
    FAIL();
  } catch (const ERegistryError& e) {
    EXPECT_EQ(e.Message(), "Mangler skrivetilgang til registry! (Software\\X / V)");
  }
  RegisterAppPath();  // errors are ignored
}

// A file replaced where the file system refuses file locks (NFS without its
// lock service gives ENOLCK) is written as anywhere else, new or replaced,
// keeping its mode, and leaves no temporary file beside it; a lock
// interrupted by a signal is asked for again.
TEST_F(PathsTest, AFileIsReplacedWhereTheFileSystemRefusesLocks) {
  // Each case gives the errno that lock calls fail with and a count, both handed to
  // RefusedFileLocks.
  struct Refusal {
    int error;
    int times;
  } refusals[] = {{ENOLCK, -1}, {EINTR, 1}};
  const std::string folder = root_ + "data/", file = folder + "sak.pvk";
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(std::strerror(r.error));
    // Removing the file first makes the first write create it, so each round covers both a new
    // file and a replaced one.
    fs::remove(file);
    platform::testing::RefusedFileLocks refused(r.error, r.times);
    EXPECT_EQ(ReplaceFileContents(file, "[SaveID]\r\n"), 0);
    // The mode is changed between the two writes, so the replacing write must carry 0640 over.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(ReplaceFileContents(file, "[SaveID]\r\nProduct=Bank\r\n"), 0);
    // A refusal count above zero shows that the lock path was actually taken.
    EXPECT_GT(refused.Refused(), 0);
    EXPECT_EQ(ReadFileBytes(file), "[SaveID]\r\nProduct=Bank\r\n");
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    // Only sak.pvk may be listed, which shows that no temporary file was left in the folder.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"sak.pvk"});
  }
}

TEST_F(PathsTest, RunningProcessesAreFoundByName) {
  // The running test program is looked up under the name LIBRARY_TESTS.
  EXPECT_TRUE(IsProcessRunning("LIBRARY_TESTS"));
  EXPECT_FALSE(IsProcessRunning("no-such-program-xyz"));
}

}  // namespace
