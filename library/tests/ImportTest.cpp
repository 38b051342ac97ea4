/*
 * Checks TImport, which splits text from memory or a file into lines and fields. ReadAll calls
 * NextLine until it returns false and copies every field of each line. Fields lose their
 * surrounding blanks, and Rewind starts the same source again from its first line, returning false
 * when no source has been set.
 */
#include "library/files/Import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "library/objects/KorClass.h"
#include "library/core/Stream.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

std::vector<std::vector<std::string>> ReadAll(TImport& import) {
  std::vector<std::vector<std::string>> lines;
  while (import.NextLine()) {
    std::vector<std::string> fields;
    for (int i = 0; i < import.FieldCount(); ++i) fields.push_back(import.GetField(i));
    lines.push_back(fields);
  }
  return lines;
}

using Lines = std::vector<std::vector<std::string>>;

TEST(Import, TextInMemory) {
  TImport import;
  EXPECT_FALSE(import.Rewind());
  import.SetSeparator(';');
  import.SetText("a;b;\r\n\r\nc\n x ; 12,5 ;;\r\n");
  // Empty lines in the text are skipped, and a trailing separator gives an empty last field.
  EXPECT_EQ(ReadAll(import), (Lines{{"a", "b", ""}, {"c"}, {"x", "12,5", "", ""}}));
  EXPECT_TRUE(import.Rewind());
  ASSERT_TRUE(import.NextLine());
  EXPECT_EQ(import.GetField(0), "a");
  EXPECT_THROW(import.GetField(3), EListError);

  TImport tabs;
  // With no separator set, fields split at tabs.
  tabs.SetText("1\t 1.234,50 \t-2\n");
  ASSERT_TRUE(tabs.NextLine());
  // FieldAsFloat reads a point between thousands and a decimal comma, so 1.234,50 is 1234.5.
  EXPECT_DOUBLE_EQ(tabs.FieldAsFloat(1), 1234.5);
  EXPECT_DOUBLE_EQ(tabs.FieldAsFloat(2), -2);
}

TEST(Import, FileEndsAtAnEmptyLineAndLongLinesStayWhole) {
  std::string path = (fs::temp_directory_path() / ("kor_import_" + std::to_string(::getpid()))).string();
  std::string longField(5000, 'x');
  WriteFileBytes(path, "a\t1\r\n" + longField + "\tend\r\n\r\nlater\r\n");
  TImport import;
  import.SetFileName(path);
  EXPECT_EQ(ReadAll(import), (Lines{{"a", "1"}, {longField, "end"}}));
  EXPECT_TRUE(import.Rewind());
  ASSERT_TRUE(import.NextLine());
  EXPECT_EQ(import.GetField(0), "a");

  // CR, LF, byte 26 and byte 27 end a line; byte 26 at a line's start ends the file.
  WriteFileBytes(path, "a\rb\nc\x1B" "d\x1A" "e\r\n\x1A" "f\r\n");
  TImport ends;
  ends.SetFileName(path);
  EXPECT_EQ(ReadAll(ends), (Lines{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}));
  fs::remove(path);

  TImport missing;
  missing.SetFileName(path);
  // A missing file gives no lines rather than an error.
  EXPECT_FALSE(missing.NextLine());
}

}  // namespace
