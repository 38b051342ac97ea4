#include "library/text/Win1252.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace kor;

TEST(Win1252, RoundTripsEveryDefinedByteThroughUtf8) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(Utf8ToWin1252(Win1252ToUtf8(all)), all);
}

TEST(Win1252, MapsTheNorwegianLettersAndTheEuroSign) {
  EXPECT_EQ(Win1252ToUtf8("b\xE5" "de \x80"), "b\xC3\xA5" "de \xE2\x82\xAC");
  EXPECT_EQ(Utf8ToWin1252("\xC3\x86\xC3\x98\xC3\x85"), "\xC6\xD8\xC5");
  EXPECT_EQ(Utf8ToWin1252("\xE4\xB8\xAD"), "?");  // no such letter in 1252
}

// A platform's UTF-8 text (a file's name, a lower layer's message) becomes
// Windows-1252; a text that is Windows-1252 already stays as it is.
TEST(Win1252, PlatformTextsBecomeWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"Kan ikke \xC3\xA5pne filen /tmp/gr\xC3\xB8nn-\xC3\xA6r.rtf", "Kan ikke \xE5pne filen /tmp/gr\xF8nn-\xE6r.rtf"},
      {"Kan ikke \xE5pne filen", "Kan ikke \xE5pne filen"},
      {"No such file or directory", "No such file or directory"},
      {"\xC3\xA5 og \xE5", "\xC3\xA5 og \xE5"},  // not UTF-8 as a whole
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(kor::PlatformTextToWin1252(text), expected) << text;
}

TEST(Win1252, FoldsCaseOfNorwegianLetters) {
  EXPECT_EQ(UpperCase1252("bl\xE5\xE6r \xF8l"), "BL\xC5\xC6R \xD8L");
  EXPECT_EQ(LowerCase1252("\xC6\xD8\xC5"), "\xE6\xF8\xE5");
  EXPECT_EQ(UpperCase1252(static_cast<unsigned char>(0xF7)), 0xF7);  // division sign
  EXPECT_EQ(UpperCase1252(static_cast<unsigned char>(0xDF)), 0xDF);  // sharp s has no capital
}

TEST(Win1252, SortsAeOeAaAfterZ) {
  std::vector<std::string> words = {"\xC5s", "Zebra", "\xE6re", "apal", "\xD8y", "Berg"};
  std::sort(words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return CompareText1252(a, b) < 0; });
  std::vector<std::string> expected = {"apal", "Berg", "Zebra", "\xE6re", "\xD8y", "\xC5s"};
  EXPECT_EQ(words, expected);
  EXPECT_EQ(CompareText1252("bl\xC5", "BL\xE5"), 0);
  EXPECT_LT(CompareText1252("ab", "abc"), 0);
}
