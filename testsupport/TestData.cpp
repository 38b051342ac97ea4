// The data folder beside the test that runs. A test program gathers the
// tests of several folders, and a fixture in a shared header serves tests of
// more than one of them: the folder is found at run time from the running
// test's own source, so the fixture reads the data of the test it serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace penvik_build {

const char* FromBinDir(const char* relative);

const char* TestData(const char* besideThisSource) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return FromBinDir(besideThisSource);
  // A source compiled by a relative name is named from the build folder,
  // the parent of bin/.
  const std::filesystem::path source(test->file());
  const std::filesystem::path folder = source.is_absolute() ? source.parent_path() : ".." / source.parent_path();
  return FromBinDir((folder / "data").string().c_str());
}

}  // namespace penvik_build
