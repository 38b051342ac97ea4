// The built program starts on a copy of the shipped data, logs its start and
// keeps running until the test ends it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "testsupport/app/RunningProgram.h"

namespace {

namespace fs = std::filesystem;

}  // namespace

TEST(Smoke, TheProgramStartsOnTheShippedDataAndLogsIt) {
  std::string pattern = (fs::temp_directory_path() / "penvik_smoke_XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  fs::path data = root / "data";
  fs::copy(fs::path(PENVIK_TEST_DATA) / ".." / ".." / ".." / "data", data, fs::copy_options::recursive);
  for (const char* dir : {"home", "config", "share", "run"}) fs::create_directories(root / dir);
  fs::permissions(root / "run", fs::perms::owner_all);

  app::testing::RunningProgram program;
  ASSERT_TRUE(program.Start(root, {"/path=" + data.string(), "/LOGG"}));
  const std::string started = "Produkt lastet ";
  const std::string text = program.WaitForLog((data / "penvik.log").string(), {started, "Melding: "});
  EXPECT_TRUE(program.Running()) << text;
  EXPECT_THAT(text, ::testing::HasSubstr("Starter  P e n v i k  "));
  EXPECT_THAT(text, ::testing::HasSubstr("] Start\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr(started));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("Melding: ")));
  program.End();
  fs::remove_all(root);
}
