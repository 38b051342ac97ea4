/*
 * Tests TFileOpenMng, which finds a named file by trying the search path with default extensions,
 * aliases and a base folder, then the data and program folders, and throws EFileNotFound when
 * every attempt fails. The fixture builds a private tree and points the library's program and data
 * folders into it, resetting path state at both ends.
 */
#include "library/files/OpenMng.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/core/Stream.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

class OpenMngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kor_openmng_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string() + "/";
    fs::remove_all(root_);
    for (const char* d : {"prog", "data", "maler", "base/maler", "extra"}) fs::create_directories(root_ + d);
    ResetPathState();
    SetExePath(root_ + "prog/penvik");
    SetDataDir(root_ + "data");
  }
  void TearDown() override {
    SetExePath("");
    ResetPathState();
    fs::remove_all(root_);
  }
  void Touch(const std::string& relative, const std::string& content = "x") {
    WriteFileBytes(root_ + relative, content);
  }
  std::string root_;
};

TEST_F(OpenMngTest, DefaultExtensionsInOrderAndTheSearchPath) {
  Touch("maler/brev.rtf");
  Touch("maler/brev.txt");
  Touch("extra/notat.txt");
  TFileOpenMng mng;
  // Entries are split on ';' with blanks trimmed and empty entries skipped, so LastPathEntry is
  // the extra folder.
  mng.SetSearchPath(root_ + "maler ; ;" + root_ + "extra;");
  mng.SetDefaultExtensions({"rtf", "txt"});
  // The extensions are tried in the order given, so the .rtf file wins over the .txt one.
  EXPECT_EQ(mng.FindFile("brev"), root_ + "maler/brev.rtf");
  EXPECT_EQ(mng.FindFile("notat"), root_ + "extra/notat.txt");
  EXPECT_EQ(mng.FindFile("BREV.TXT"), root_ + "maler/brev.txt");  // case and "\" of older setups
  EXPECT_EQ(mng.LastPathEntry(), root_ + "extra");
}

TEST_F(OpenMngTest, AliasesBaseFolderAndFallbacks) {
  Touch("maler/mal2024.rtf");
  Touch("maler/brev.rtf", "own");
  Touch("base/maler/mal2024.rtf", "base");
  TFileOpenMng mng;
  mng.SetSearchPath(root_ + "maler");
  mng.SetAliases({"Brev.rtf=mal2024.rtf"});
  EXPECT_EQ(mng.FindFile("brev.rtf"), root_ + "maler/mal2024.rtf");
  // When the alias target is missing, the name itself is searched.
  mng.SetAliases({"brev.rtf=mal1999.rtf"});  // the alias finds nothing: the name itself
  EXPECT_EQ(mng.FindFile("brev.rtf"), root_ + "maler/brev.rtf");

  mng.SetBaseFolder(root_ + "base");
  // A relative name with backslashes is joined to the base folder.
  EXPECT_EQ(mng.FindFile("maler\\mal2024.rtf"), root_ + "base/maler/mal2024.rtf");

  Touch("data/std.rtf", "data");
  Touch("prog/prog.rtf");
  EXPECT_EQ(mng.FindFile("std.rtf"), root_ + "data/std.rtf");
  EXPECT_EQ(mng.FindFile("prog.rtf"), root_ + "prog/prog.rtf");
  try {
    mng.FindFile("none.rtf");
    FAIL();
  } catch (const EFileNotFound& e) {
    EXPECT_EQ(e.Message(), "Finner ikke filen none.rtf");
  }
  EXPECT_EQ(mng.ReadText("std.rtf"), "data");
  EXPECT_THROW(mng.Open("none.rtf"), EFileNotFound);
}

}  // namespace
