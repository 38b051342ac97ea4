// The "\cell" words values go in front of, and data kept from becoming RTF.
#include <gtest/gtest.h>

#include "platform/db/RecordTables.h"

namespace platform::db {
namespace {

TEST(RecordTables, CellWordsAndWhatGoesInFrontOfThem) {
  const struct {
    const char* row;
    size_t cells;
    const char* filled;  // with the texts "a", "b"
  } cases[] = {
      {"\\trowd\\cellx100\\cellx200\\intbl x\\cell y\\cell\\row", 2, "\\trowd\\cellx100\\cellx200\\intbl xa\\cell yb\\cell\\row"},
      {"\\cell\\cell\\cell", 3, "a\\cellb\\cell\\cell"},          // a third cell stays as it is
      {"\\\\cell \\cell", 1, "\\\\cell a\\cell"},                 // an escaped backslash, then text
      {"\\\\\\cell", 1, "\\\\a\\cell"},                           // an escaped backslash, then the word
      {"\\cellx5\\cells\\cell5 ", 1, "\\cellx5\\cellsa\\cell5 "},  // other words; a parameter counts
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CellPositions(c.row).size(), c.cells) << c.row;
    EXPECT_EQ(InsertBeforeCells(c.row, {"a", "b"}), c.filled) << c.row;
  }
}

TEST(RecordTables, DataNeverBecomesRtf) {
  EXPECT_EQ(EscapeDataText("\\rtf1 {\\b fet}\nneste"), "\\\\rtf1 \\{\\\\b fet\\}\\line neste");
  EXPECT_EQ(EscapeDataText("\xe6\xf8\xe5 100%"), "\xe6\xf8\xe5 100%");
}

TEST(RecordTables, QueriesOpenOnlyExistingDatabases) {
  EXPECT_THROW(OpenQuery("Data Source=/finnes/ikke.db", "select 1"), std::exception);
  EXPECT_THROW(TRecordSetReader(kor::Variant()), std::exception);
}

}  // namespace
}  // namespace platform::db
