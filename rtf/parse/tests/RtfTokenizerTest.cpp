/*
 * Tests the tokenizer mainly through Tokens, which turns an input into one line per token, with
 * "END" when the source ends. The same table of cases runs once on memory streams, read in place,
 * and once on OtherStream, read byte by byte, and both must give the same lines. Further tests
 * cover word matching, parameters, pushing a token back, hex data and the TRtfStringStream text
 * helpers.
 */
#include "rtf/parse/RtfTokenizer.h"
#include "rtf/parse/WordTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace rtf;

namespace {

// Printable ASCII stays as it is and every other byte becomes <hh>, so CR, NUL and high bytes can
// be compared and read in failure messages.
std::string Shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02x>", c);
      out += hex;
    }
  }
  return out;
}

// One line per token: kind, text, word name and parameter; "END" when the
// source has ended.
// A stream the tokenizer cannot take for a plain memory stream: it reads it
// byte by byte, as it reads files.
class OtherStream : public kor::MemoryStream {
 public:
  using kor::MemoryStream::MemoryStream;
};

std::vector<std::string> Tokens(const std::string& input, bool specialSymbols, bool memory = true) {
  TRtfStringStream memorySource(input);
  OtherStream otherSource(input);
  // Both streams hold the same bytes; only the type decides whether the tokenizer reads in place
  // or byte by byte.
  kor::Stream& source = memory ? static_cast<kor::Stream&>(memorySource) : otherSource;
  source.SetPosition(0);
  TRtfTokenizer tokenizer(&source);
  std::vector<std::string> out;
  // The guard stops a tokenizer that never reports the end after 100 tokens, and the test fails
  // instead of hanging.
  for (int guard = 0; guard < 100; ++guard) {
    try {
      tokenizer.NextToken();
    } catch (const ERtfSourceEnded& e) {
      EXPECT_STREQ(e.what(), "slutt");
      out.push_back("END");
      return out;
    }
    // With special symbols handled, \'e5, \tab, \{ and the typographic words become text, while
    // the raw cases show them as control words.
    if (specialSymbols) tokenizer.HandleSpecialSymbol();
    switch (tokenizer.Kind()) {
      case tkGroupOpen: out.push_back("{"); break;
      case tkGroupClose: out.push_back("}"); break;
      case tkText: out.push_back("T:" + Shown(tokenizer.Text())); break;
      case tkStar: out.push_back("*"); break;
      case tkBinary: out.push_back("B:" + Shown(tokenizer.BinData()->Data())); break;
      case tkControl: {
        // The name before the text: a word read in place is named before its text is copied.
        const std::string name(tokenizer.WordName());
        EXPECT_EQ(tokenizer.WordHead(), RtfWordHead(name)) << Shown(input);
        std::string line = "C:" + Shown(tokenizer.Text()) + "|" + Shown(name);
        // A parameter is shown only when digits were read, so "\li-" shows no "=".
        if (tokenizer.HasParam()) line += "=" + std::to_string(tokenizer.Param());
        out.push_back(line);
        break;
      }
    }
  }
  ADD_FAILURE() << "no end";
  return out;
}

struct TokenCase {
  const char* name;
  std::string input;
  bool special;
  std::vector<std::string> expected;
};

}  // namespace

// Built once and shared, so both stream kinds are checked against exactly the same expectations.
const std::vector<TokenCase>& TokenCases() {
  // A control line shows the word's text with its delimiting blank. Parameters saturate: too many
  // digits give 2147483647 and, negated, -2147483647. A broken hex escape gives "?". A backslash
  // at the end gives a word named by a NUL byte. A \bin count larger than the data takes only the
  // bytes that are there.
  static const std::vector<TokenCase> cases = {
      {"group with a word and text", "{\\rtf1 A}", true, {"{", "C:\\rtf1 |rtf=1", "T:A", "}", "END"}},
      {"negative parameter, no blank", "\\fs-24x", true, {"C:\\fs-24|fs=-24", "T:x", "END"}},
      {"minus without digits", "\\li-x", true, {"C:\\li-|li", "T:x", "END"}},
      {"backslash before CR LF", "a\\\r\nb", true, {"T:a", "C:\\par |par", "T:b", "END"}},
      {"line ends dropped", "a\r\n\rb\n", true, {"T:a", "T:b", "END"}},
      {"TAB", "\t", true, {"C:\\tab|tab", "END"}},
      {"binary data", "\\bin3 xyz}", true, {"B:xyz", "}", "END"}},
      {"binary with braces and line ends", "\\bin4 {\r\n}}", true, {"B:{<0d><0a>}", "}", "END"}},
      {"huge binary count takes what there is", "\\bin2147483647 ab", true, {"B:ab", "END"}},
      {"binary of zero bytes", "\\bin0 x", true, {"B:", "T:x", "END"}},
      {"binary at the end", "\\bin5", true, {"B:", "END"}},
      {"hex escape", "\\'e5", true, {"T:<e5>", "END"}},
      {"hex escape raw", "\\'e5", false, {"C:\\'|'", "T:e", "T:5", "END"}},
      {"hex escape is not split by line ends", "\\'4\r\n", true, {"T:?", "END"}},
      {"escaped delimiters", "\\{\\}\\\\", true, {"T:{", "T:}", "T:\\", "END"}},
      {"typographic symbols", "\\bullet\\endash\\emdash\\lquote\\rquote\\ldblquote\\rdblquote", true,
       {"T:<95>", "T:<96>", "T:<97>", "T:<91>", "T:<92>", "T:<93>", "T:<94>", "END"}},
      {"control symbol then digits", "\\~12", true, {"C:\\~|~", "T:1", "T:2", "END"}},
      {"star", "{\\*\\foo}", true, {"{", "*", "C:\\foo|foo", "}", "END"}},
      {"unknown word passes", "\\zzz5 a", true, {"C:\\zzz5 |zzz=5", "T:a", "END"}},
      {"parameter saturates", "\\fs99999999999999999999 ", true, {"C:\\fs99999999999999999999 |fs=2147483647", "END"}},
      {"negative saturates", "\\fs-99999999999", true, {"C:\\fs-99999999999|fs=-2147483647", "END"}},
      {"backslash at the end", "\\", true, {"C:\\<00>|<00>", "END"}},
      {"empty source", "", true, {"END"}},
      {"word at the end", "a\\par", true, {"T:a", "C:\\par|par", "END"}},
      {"parameter at the end", "\\fs-", true, {"C:\\fs-|fs", "END"}},
      {"word ended by a line end", "\\b\r\nx", true, {"C:\\b|b", "T:x", "END"}},
      {"word ended by a brace", "{\\b1}", true, {"{", "C:\\b1|b=1", "}", "END"}},
      {"upper-case letters belong to the word", "\\fooBAR7 x", true, {"C:\\fooBAR7 |fooBAR=7", "T:x", "END"}},
      {"only one blank is the delimiter", "\\b  x", true, {"C:\\b |b", "T: ", "T:x", "END"}},
      {"six-letter word that is no symbol", "\\brdrsh\\lquotes", true,
       {"C:\\brdrsh|brdrsh", "C:\\lquotes|lquotes", "END"}},
      {"eight letters, then more", "\\abcdefgh5 \\abcdefghi\\clbgdkbdiag x", true,
       {"C:\\abcdefgh5 |abcdefgh=5", "C:\\abcdefghi|abcdefghi", "C:\\clbgdkbdiag |clbgdkbdiag", "T:x", "END"}},
      {"bytes next to the letters end a word", "\\a@\\b[\\c`\\d{\\e\x01\\f\xe5\\g\xc1\\h\x7f\\i:x", true,
       {"C:\\a|a", "T:@", "C:\\b|b", "T:[", "C:\\c|c", "T:`", "C:\\d|d", "{", "C:\\e|e", "T:<01>",
        "C:\\f|f", "T:<e5>", "C:\\g|g", "T:<c1>", "C:\\h|h", "T:<7f>", "C:\\i|i", "T::", "T:x", "END"}},
      {"long word at the end", "\\abcdefghij", true, {"C:\\abcdefghij|abcdefghij", "END"}},
      {"symbol as the last eight bytes", "x\\bullet\\bin1 ab", true, {"T:x", "T:<95>", "B:a", "T:b", "END"}},
  };
  return cases;
}

TEST(RtfTokenizer, CutsBytesIntoTokens) {
  for (const TokenCase& c : TokenCases()) EXPECT_EQ(Tokens(c.input, c.special), c.expected) << c.name;
}

// Memory streams are read in place, other streams byte by byte: both give
// the same tokens.
TEST(RtfTokenizer, EveryStreamGivesTheSameTokens) {
  for (const TokenCase& c : TokenCases()) EXPECT_EQ(Tokens(c.input, c.special, false), c.expected) << c.name;
  const std::string longWord = "\\" + std::string(100, 'a') + "12 x";
  // A word longer than the text limit must be cut and consumed the same way in both reading paths.
  EXPECT_EQ(Tokens(longWord, true, false), Tokens(longWord, true, true));
}

TEST(RtfTokenizer, LongWordsAreCutButConsumed) {
  std::string word(100, 'a');
  // The word, with parameter 12 and its blank, is one token, so x comes next and only three lines
  // result.
  auto tokens = Tokens("\\" + word + "12 x", true);
  ASSERT_EQ(tokens.size(), 3u);
  // kMaxTokenText counts the backslash: 2 plus the limit covers "C:\" and 79 letters, so the limit
  // is 80.
  EXPECT_EQ(tokens[0].substr(0, 2 + TRtfTokenizer::kMaxTokenText), "C:\\" + std::string(79, 'a'));
  EXPECT_EQ(tokens[1], "T:x");
}

TEST(RtfTokenizer, MatchesControlWords) {
  struct Case {
    const char* input;
    const char* word;
    bool matches;
    bool boolParam;
  } cases[] = {
      {"\\b0", "b", true, false},   {"\\b ", "b", true, true},    {"\\b1", "b", true, true},
      {"\\bullet", "b", false, true}, {"\\bin8", "b", false, true}, {"\\bin8", "bin", true, true},
      {"\\B", "b", false, true},     {"\\fs24", "fs", true, true},
  };
  for (const Case& c : cases) {
    TRtfStringStream source(c.input);
    source.SetPosition(0);
    TRtfTokenizer tokenizer(&source);
    tokenizer.NextToken();
    // Matching is by the whole name and case: \bullet and \bin are not "b", and \B is not "b".
    EXPECT_EQ(tokenizer.IsControlWord(c.word), c.matches) << c.input;
    // BoolParam is false only for a parameter of 0; a word with no parameter counts as true.
    EXPECT_EQ(tokenizer.BoolParam(), c.boolParam) << c.input;
  }
}

TEST(RtfTokenizer, ParamOrAndPushBack) {
  TRtfStringStream source("\\li\\ri-5 ");
  source.SetPosition(0);
  TRtfTokenizer tokenizer(&source);
  tokenizer.NextToken();
  // Param gives 0 for a word without digits, and ParamOr gives its default in that case.
  EXPECT_EQ(tokenizer.Param(), 0);
  EXPECT_EQ(tokenizer.ParamOr(7), 7);
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.ParamOr(7), -5);
  // One token can be pushed back and read again.
  tokenizer.UngetToken();
  tokenizer.NextToken();
  EXPECT_TRUE(tokenizer.IsControlWord("ri"));
  EXPECT_THROW(tokenizer.NextToken(), ERtfSourceEnded);
  // Once the end is reported there is no token left to hand out again.
  tokenizer.UngetToken();
  EXPECT_THROW(tokenizer.NextToken(), ERtfSourceEnded);
}

// ReadHexData joins hex pairs across line ends, drops an odd last digit and stops at the first
// byte that is not hex, which becomes the next token.
TEST(RtfTokenizer, HexDataAcrossLineBreaks) {
  struct Case {
    const char* name;
    std::string input;
    std::string data;
    std::vector<std::string> next;  // token after the data
  } cases[] = {
      {"line break inside", "0A1b\r\n2C}", "\x0a\x1b\x2c", {"}"}},
      {"odd digit dropped", "abc}", "\xab", {"}"}},
      {"ends with a word", "ff\\par", "\xff", {"\\par"}},
      {"ends with TAB", "ff\t", "\xff", {"\\tab "}},
      {"ends with a blank", "f0 9", "\xf0", {" "}},
      {"ends with the data", "0102", "\x01\x02", {}},
  };
  for (const Case& c : cases) {
    TRtfStringStream source(c.input);
    source.SetPosition(0);
    TRtfTokenizer tokenizer(&source);
    tokenizer.NextToken();
    kor::MemoryStream data;
    tokenizer.ReadHexData(data);
    EXPECT_EQ(data.Data(), c.data) << c.name;
    if (c.next.empty()) {
      EXPECT_THROW(tokenizer.NextToken(), ERtfSourceEnded) << c.name;
    } else {
      tokenizer.NextToken();
      EXPECT_EQ(tokenizer.Text(), c.next[0]) << c.name;
    }
  }
}

TEST(RtfTokenizer, HexDigitValues) {
  EXPECT_EQ(TRtfTokenizer::HexDigitValue('0'), 0);
  EXPECT_EQ(TRtfTokenizer::HexDigitValue('f'), 15);
  EXPECT_EQ(TRtfTokenizer::HexDigitValue('F'), 15);
  EXPECT_EQ(TRtfTokenizer::HexDigitValue('g'), -1);
  EXPECT_EQ(TRtfTokenizer::HexDigitValue(0), -1);
}

TEST(RtfTokenizer, StartsAtTheStreamPosition) {
  TRtfStringStream source("xx{");
  source.SetPosition(2);
  // The tokenizer starts at the stream's current position 2, not at 0, so its first token is the
  // brace.
  TRtfTokenizer tokenizer(&source);
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.Kind(), tkGroupOpen);
  // A tokenizer with no stream reports the end at once.
  TRtfTokenizer empty;
  EXPECT_THROW(empty.NextToken(), ERtfSourceEnded);
}

TEST(RtfStringStream, TextHelpers) {
  TRtfStringStream s("abc");
  // A stream built from a string stands at its end, so written text is appended.
  EXPECT_EQ(s.Position(), 3);
  s.WriteText("");
  s.WriteText("def");
  s.SetPosition(1);
  // GetText returns the whole content whatever the position and leaves the position where it was.
  EXPECT_EQ(s.GetText(), "abcdef");
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(s.ReadText(2), "bc");
  // ReadText returns what is left when asked for more, and an empty string at the end.
  EXPECT_EQ(s.ReadText(100), "def");
  EXPECT_EQ(s.ReadText(5), "");

  TRtfStringStream big(std::string(300, 'x'));
  big.SetPosition(10);
  // GetHead returns at most the first 256 bytes, whatever the position, and does not move it.
  EXPECT_EQ(big.GetHead(), std::string(256, 'x'));
  EXPECT_EQ(big.Position(), 10);
  EXPECT_EQ(TRtfStringStream("ab").GetHead(), "ab");
}
