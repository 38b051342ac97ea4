/*
 * Tests version records. The product version is normalised against the file version. Reading a
 * file fills the product name, code page, build date text, file date and age, using the file's
 * modification time against a fixed clock; a missing file clears the record.
 */
#include "platform/sys/VersionInfo.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <sys/time.h>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/KorUtils.h"
#include "library/core/Stream.h"

using namespace platform::sys;
namespace fs = std::filesystem;

namespace {

TEST(VersionInfo, ProductVersionIsNormalised) {
  struct Case {
    const char* product;
    const char* file;
    const char* expected;
  } cases[] = {
      {"1.0.0.0", "1.5.3.0", "1.5.3"}, {"", "1.5.3.0", "1.5.3"},      {" 1.5.x ", "1.5.3.0", "1.53"},
      {"4.930", "4.9.0.0", "4.93"},    {"4.93", "4.9.0.0", "4.93"},   {"2.X", "2.17.4.0", "2.17"},
      {"5.0.0", "5.0.0.0", "5.0.0"},
  };
  // Each row gives a product version, a file version and the expected text; blank padding, a
  // placeholder letter and trailing zeros all occur among the inputs.
  for (const auto& c : cases)
    EXPECT_EQ(NormaliseProductVersion(c.product, c.file), c.expected) << c.product << " / " << c.file;
}

TEST(VersionInfo, RecordOfAFileAndOfAMissingFile) {
  TVersionInfo info;
  info.ProductName = "old";
  ReadVersionInfo("/no/such/file", info);
  // The earlier product name is cleared, so a failed read leaves no stale fields.
  EXPECT_EQ(info.ProductName, "");
  EXPECT_EQ(info.FileDate, 0);

  std::string file = (fs::temp_directory_path() / ("sys_version_" + std::to_string(::getpid()))).string();
  kor::WriteFileBytes(file, "x");
  // 15.06.2024 12:00 in the local time zone, which dates the file, so the
  // day is the same wherever the test runs.
  std::tm noon{};
  noon.tm_year = 2024 - 1900;
  // tm_mon counts from zero, so 5 is the sixth month; tm_isdst -1 lets mktime decide whether
  // daylight saving applies.
  noon.tm_mon = 5;
  noon.tm_mday = 15;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const time_t stamp = std::mktime(&noon);
  struct timeval times[2] = {{stamp, 0}, {stamp, 0}};
  // Both the access time and the modification time are set to the stamp.
  ASSERT_EQ(::utimes(file.c_str(), times), 0);
  kor::ScopedFixedClock clock(2025, 6, 15);
  ReadVersionInfo(file, info);
  fs::remove(file);
  EXPECT_EQ(info.ProductName, "Penvik");
  EXPECT_EQ(info.CodePage, 1252);
  EXPECT_FALSE(info.FileVersion.empty());
  EXPECT_EQ(info.BuildDateText, "15.06.2024  -  " + info.FileVersion);
  EXPECT_DOUBLE_EQ(info.FileDate, kor::EncodeDateTime(2024, 6, 15));
  // Exactly 365 days between the file's date and the fixed clock give an age of 1.
  EXPECT_DOUBLE_EQ(info.AgeYears, 365.0 / 365);
}

}  // namespace
