#include "rtf/parse/WordTable.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace rtf;

// Every word of a table is found with its own value and nothing else is
// found, for short words, long words that share their first eight bytes and
// enough words that the table has to search for its hash.
TEST(WordTable, FindsItsWordsAndNothingElse) {
  std::deque<std::string> storage;  // keys must outlive the table
  std::vector<std::pair<std::string_view, int>> entries;
  auto add = [&](std::string word, int value) {
    storage.push_back(std::move(word));
    entries.emplace_back(storage.back(), value);
  };
  const std::vector<std::string> fixed = {"b", "i", "par", "cellx", "abcdefgh", "abcdefghi", "abcdefghj",
                                          "abcdefghij", "clbgdkfdiag", "clbgdkbdiag", "~", "-", "'"};
  for (const std::string& word : fixed) add(word, static_cast<int>(entries.size()) + 1);
  // Many words of two to ten letters.
  for (int i = 0; i < 400; ++i) {
    std::string word;
    for (int n = i; word.size() < static_cast<size_t>(2 + i % 9); n = n / 26 + 7 * (int)word.size() + 1)
      word.push_back(static_cast<char>('a' + n % 26));
    bool known = false;
    for (const auto& entry : entries) known = known || entry.first == word;
    if (!known) add(word, static_cast<int>(entries.size()) + 1);
  }
  add("par", -1);  // a repeated word keeps its first value
  TWordTable<int> table(entries);

  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    const std::string_view word = entries[i].first;
    const int* value = table.Find(word);
    ASSERT_NE(value, nullptr) << word;
    EXPECT_EQ(*value, entries[i].second) << word;
    const int* byHead = table.Find(word, RtfWordHead(word));
    EXPECT_EQ(byHead, value) << word;
  }
  EXPECT_EQ(*table.Find("par"), 3);

  const std::vector<std::string> absent = {"", "pa", "pars", "PAR", "Par", "abcdefg", "abcdefgk",
                                           "abcdefghk", "abcdefghijk", "clbgdkediag", "b ", "cellx1"};
  for (const std::string& word : absent) EXPECT_EQ(table.Find(word), nullptr) << word;

  TWordTable<int> empty;
  EXPECT_EQ(empty.Find("par"), nullptr);
}

TEST(WordTable, HeadIsTheFirstEightBytes) {
  EXPECT_EQ(RtfWordHead(""), 0u);
  EXPECT_EQ(RtfWordHead("b"), uint64_t{'b'});
  EXPECT_EQ(RtfWordHead("par"), uint64_t{'p'} | uint64_t{'a'} << 8 | uint64_t{'r'} << 16);
  EXPECT_EQ(RtfWordHead("abcdefghij"), RtfWordHead("abcdefgh"));
  EXPECT_NE(RtfWordHead("\xe5"), 0u);
}
