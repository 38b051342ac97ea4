/*
 * Tests for the RTF token sources: the stream tokenizer, which cuts bytes into group, character
 * and control-word tokens, and a filter that puts inserted text in a token's place. Most tests
 * build a TRtfStreamtokenizer over a kor::MemoryStream and pull tokens with NextToken until
 * ERtfSourceEnded is thrown. They compare the tokens as the short strings Describe makes. Other
 * tests cover binary and hex data read beside a token, UngetToken, WriteToken, and the named and
 * string sources, which open already holding their first token.
 */
#include "pdf/source/RtfSources.h"

#include <gtest/gtest.h>

#include "testsupport/pdf/PdfTestTools.h"

using namespace pagrin;

namespace {

// A token as a short text: braces as they are, characters as c<code>, words
// as their source text with "*" before a starred one and "=param".
std::string Describe(const TRTFSymbolDescriptor& t) {
  // Any kind not listed gives "-", which is how a token a filter emptied shows in the filter
  // tests.
  switch (t.Kind) {
    case rtGroupOpen:
      return "{";
    case rtGroupClose:
      return "}";
    case rtChar:
      return "c" + std::to_string(t.CharCode);
    case rtWord: {
      // Source() keeps the word's delimiter, so "{\\*\\fldinst X}" describes its word as
      // "*\\fldinst " with the space.
      std::string s = (t.Starred ? "*" : "") + std::string(t.Source());
      if (t.HasParam) s += "=" + std::to_string(t.Param);
      return s;
    }
    default:
      return "-";
  }
}

std::vector<std::string> Tokens(IRTFSource& source) {
  std::vector<std::string> out;
  try {
    // The bound stops a source that never ends from hanging the test; the normal way out is the
    // exception.
    for (int i = 0; i < 100000; ++i) out.push_back(Describe(source.NextToken()));
  } catch (const ERtfSourceEnded& e) {
    // The end of data is signalled only by this exception, so its message is pinned down here.
    EXPECT_STREQ(e.what(), "slutt");
  }
  return out;
}

std::vector<std::string> Tokens(const std::string& rtf) {
  kor::MemoryStream stream(rtf);
  TRtfStreamtokenizer tokenizer(stream, true);
  return Tokens(tokenizer);
}

using V = std::vector<std::string>;

}  // namespace

TEST(RtfTokenizer, CutsRtfIntoTokens) {
  struct Case {
    std::string rtf;
    V tokens;
  };
  // A non-letter, non-digit byte ends a word without joining it, so "\\fs-24x" gives the word and
  // then c120. A space or a CR LF after a word stays in its source. Bare line ends in text give no
  // token. A tab becomes \tab, and a backslash before a line end becomes \par. Parameters saturate
  // at plus or minus 2147483647.
  const Case cases[] = {
      {"{\\b Text}", {"{", "\\b ", "c84", "c101", "c120", "c116", "}"}},
      {"\\fs-24x", {"\\fs-24=-24", "c120"}},
      {"\\par\r\nA", {"\\par\r\n", "c65"}},
      {"\\b\nA\r\n\r\nB", {"\\b\n", "c65", "c66"}},
      {"\t", {"\\tab "}},
      {"\\\r\nX", {"\\par ", "c88"}},
      {"\\\nX", {"\\par ", "c88"}},
      {"\\'e5\\'C6", {"c229", "c198"}},
      {"{\\*\\fldinst X}", {"{", "*\\fldinst ", "c88", "}"}},
      {"{\\*\r\n\\fldinst X}", {"{", "*\\fldinst ", "c88", "}"}},
      {"\\lquote \\rquote\\ldblquote\\rdblquote\\endash", {"c145", "c146", "c147", "c148", "c150"}},
      {"\\bullet\\tab \\emdash x", {"c149", "\\tab ", "c151", "c120"}},
      {"\\{\\}\\\\", {"c123", "c125", "c92"}},
      {"\\~\\-\\_\\:", {"\\~", "\\-", "\\_", "\\:"}},
      {"\\b0\\i1 ", {"\\b0=0", "\\i1 =1"}},
      {"\\li-", {"\\li-"}},
      {"a\\'e", {"c97", "c479"}},  // cut off by the end: a missing digit counts 255
      {"a\\", {"c97", "\\"}},
      // Parameters saturate instead of overflowing.
      {"\\li99999999999 \\ri-99999999999 ", {"\\li99999999999 =2147483647", "\\ri-99999999999 =-2147483647"}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.rtf), c.tokens) << c.rtf;
}

TEST(RtfTokenizer, TokenFieldsOfTheTellingCases) {
  kor::MemoryStream stream(std::string("{\\b Text}\\fs-24x\\par\r\nA\\'e5"));
  TRtfStreamtokenizer t(stream, true);
  t.NextToken();
  TRTFSymbolDescriptor& b = t.NextToken();
  EXPECT_EQ(b.Kind, rtWord);
  EXPECT_FALSE(b.HasParam);
  EXPECT_EQ(b.Param, 0);
  // Length counts the source bytes with the delimiter: "\\b " is 3, while ControlWordName gives
  // "b" alone.
  EXPECT_EQ(b.Length, 3);
  EXPECT_EQ(b.ControlWordName(), "b");
  // Skips T, e, x, t and the closing brace to reach \fs-24.
  for (int i = 0; i < 5; ++i) t.NextToken();
  TRTFSymbolDescriptor& fs = t.NextToken();
  EXPECT_EQ(fs.Param, -24);
  // Six bytes, "\\fs-24": the x that ended the word is not counted.
  EXPECT_EQ(fs.Length, 6);
  EXPECT_EQ(t.NextToken().CharCode, 'x');
  EXPECT_EQ(t.NextToken().Length, 6);  // \par with its CR LF
  EXPECT_EQ(t.NextToken().CharCode, 'A');
  TRTFSymbolDescriptor& e5 = t.NextToken();
  EXPECT_EQ(e5.Kind, rtChar);
  EXPECT_EQ(e5.CharCode, 229);
  // Four bytes, "\\'e5"; its code is 229.
  EXPECT_EQ(e5.Length, 4);
  EXPECT_THROW(t.NextToken(), ERtfSourceEnded);
  EXPECT_THROW(t.NextToken(), ERtfSourceEnded) << "the end stays the end";
}

TEST(RtfTokenizer, BinaryDataTravelsBesideTheWord) {
  kor::MemoryStream stream(std::string("\\bin3 a}c}\\bin-5 x\\bin z"));
  TRtfStreamtokenizer t(stream, true);
  TRTFSymbolDescriptor& bin = t.NextToken();
  EXPECT_EQ(std::string(bin.Source()), "\\bin0 ");
  EXPECT_EQ(bin.Length, 6);
  // The braces inside the three data bytes never become tokens.
  EXPECT_EQ(bin.BinData->Data(), "a}c");
  kor::MemoryStream copy, written;
  t.ReadBinData(copy);
  EXPECT_EQ(copy.Data(), "a}c");
  // The written word carries the real length, 3, taken from the data, so 6 bytes of "\\bin3 " and
  // 3 of data make 9.
  EXPECT_EQ(WriteToken(bin, written), 9u);
  EXPECT_EQ(written.Data(), "\\bin3 a}c");
  EXPECT_EQ(Describe(t.NextToken()), "}");
  // A negative length copies nothing; without digits one byte is copied.
  EXPECT_EQ(t.NextToken().BinData->Data(), "");
  EXPECT_EQ(Describe(t.NextToken()), "c120");
  EXPECT_EQ(t.NextToken().BinData->Data(), "z");
  EXPECT_THROW(t.NextToken(), ERtfSourceEnded);

  kor::MemoryStream cut(std::string("\\bin10 abc"));
  TRtfStreamtokenizer short_(cut, true);
  // A length past the end of the data throws, rather than giving the bytes that are there.
  EXPECT_THROW(short_.NextToken(), ERtfSourceEnded) << "data that ends inside \\bin";
}

TEST(RtfTokenizer, HexDataStopsAtTheFirstOtherByte) {
  struct Case {
    std::string rtf;
    std::string bytes;
    std::string next;
  };
  const Case cases[] = {
      {"89504E\r\nAB}", "\x89\x50\x4E\xAB", "}"},
      {"ff0a1}", std::string("\xFF\x0A", 2), "}"},  // the odd last digit is dropped
      {"\\par", "", "\\par"},
  };
  for (const Case& c : cases) {
    kor::MemoryStream stream(c.rtf);
    TRtfStreamtokenizer t(stream, true);
    // ReadHexData starts at the current token. In the first case that is c56, the first digit. In
    // the "\\par" case no digit is read, and NextToken gives the same word again.
    t.NextToken();
    kor::MemoryStream bytes;
    t.ReadHexData(bytes);
    EXPECT_EQ(bytes.Data(), c.bytes) << c.rtf;
    EXPECT_EQ(Describe(t.NextToken()), c.next) << c.rtf;
  }
  kor::MemoryStream open(std::string("0A0B"));
  TRtfStreamtokenizer t(open, true);
  t.NextToken();
  kor::MemoryStream bytes;
  // Hex digits that run into the end of the data throw, since no other byte ends them.
  EXPECT_THROW(t.ReadHexData(bytes), ERtfSourceEnded);
}

TEST(RtfTokenizer, AnUngotTokenComesBackTheSame) {
  kor::MemoryStream stream(std::string("{\\*\\fldinst X}\t\\bin2 ab\\par"));
  TRtfStreamtokenizer t(stream, true);
  std::vector<std::string> seen;
  for (int i = 0; i < 6; ++i) {
    TRTFSymbolDescriptor& token = t.NextToken();
    const std::string first = Describe(token);
    // UngetToken takes back the token just read, so the next NextToken repeats it.
    t.UngetToken(token);
    EXPECT_EQ(Describe(t.NextToken()), first) << i;
    seen.push_back(first);
  }
  // A \bin word describes with parameter 0, as its source "\\bin0 " reads.
  EXPECT_EQ(seen, (V{"{", "*\\fldinst ", "c88", "}", "\\tab ", "\\bin0 =0"}));
  EXPECT_EQ(t.CurrentToken().BinData->Data(), "ab") << "a \\bin word pushed back keeps its data";
  EXPECT_EQ(Describe(t.NextToken()), "\\par");
}

TEST(RtfTokenizer, LongWordsAreReadWholeAcrossTheWindow) {
  const std::string name60(80, 'q'), name3000(3000, 'z');
  // The 990 single characters put the first long word across the 1000-byte window's edge. The
  // 3000-letter word is longer than a whole window, so the window must grow while it is read.
  std::string rtf = std::string(990, 'a') + "\\" + name60 + "12 x\\" + name3000 + " y";
  kor::MemoryStream stream(rtf);
  TRtfStreamtokenizer t(stream, true);
  for (int i = 0; i < 990; ++i) t.NextToken();
  TRTFSymbolDescriptor& w = t.NextToken();
  EXPECT_EQ(w.ControlWordName(), name60);
  EXPECT_EQ(w.Param, 12);
  EXPECT_EQ(t.NextToken().CharCode, 'x');
  EXPECT_EQ(t.NextToken().ControlWordName(), name3000);
  EXPECT_EQ(t.NextToken().CharCode, 'y');
}

// Written back token by token, a document reads back to the same tokens,
// also when tokens straddle the window's edge.
TEST(RtfTokenizer, WrittenTokensReadBackTheSame) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n";
  for (int i = 0; i < 300; ++i)
    rtf += "{\\*\\bkmkstart b" + std::to_string(i) + "}\\lf\\*dx\\pard\\li-" + std::to_string(i) +
           " Sum \\'e5r\\tab\t{\\pict\\bin4 \x01{}\x02}\\lquote x\\rquote\\\r\n";
  rtf += "}";
  kor::MemoryStream stream(rtf);
  TRtfStreamtokenizer t(stream, true);
  std::vector<std::string> first;
  kor::MemoryStream written;
  try {
    for (;;) {
      TRTFSymbolDescriptor& token = t.NextToken();
      // Binary data is added to the description so that the round trip compares it too.
      first.push_back(Describe(token) + (token.BinData && IsWord(token, "bin") ? token.BinData->Data() : ""));
      WriteToken(token, written);
    }
  } catch (const ERtfSourceEnded&) {
  }
  // Over 7000 tokens make sure the document was read far past the first window.
  EXPECT_GT(first.size(), 7000u);
  // The written stream is rewound before the second tokenizer reads it.
  written.SetPosition(0);
  TRtfStreamtokenizer again(written, true);
  std::vector<std::string> second;
  try {
    for (;;) {
      TRTFSymbolDescriptor& token = again.NextToken();
      second.push_back(Describe(token) + (token.BinData && IsWord(token, "bin") ? token.BinData->Data() : ""));
    }
  } catch (const ERtfSourceEnded&) {
  }
  EXPECT_EQ(first, second);
}

TEST(RtfTokens, IsWordParamAndWriting) {
  struct Case {
    std::string rtf;
    std::string name;
    bool is;
  };
  // IsWord matches the whole name and its case: "\\bin" is not "b", "\\B" is not "b", "\\f1" is
  // not "fs", and a character token is never a word.
  const Case cases[] = {
      {"\\b0", "b", true},   {"\\b ", "b", true},   {"\\bin1 x", "b", false}, {"\\bin1 x", "bin", true},
      {"\\B", "b", false},   {"\\~", "~", true},    {"x", "x", false},        {"\\fs24", "fs", true},
      {"\\f1", "fs", false},
  };
  for (const Case& c : cases) {
    kor::MemoryStream stream(c.rtf);
    TRtfStreamtokenizer t(stream, true);
    EXPECT_EQ(IsWord(t.NextToken(), c.name), c.is) << c.rtf << " / " << c.name;
  }
  kor::MemoryStream stream(std::string("\\fs24\\b{\\*\\x}\\lquote "));
  TRtfStreamtokenizer t(stream, true);
  EXPECT_EQ(ParamAsVariant(t.NextToken()).ToInt32(), 24);
  // A word without a parameter, \b, gives 1.
  EXPECT_EQ(ParamAsVariant(t.NextToken()).ToInt32(), 1);
  kor::MemoryStream out;
  for (int i = 0; i < 4; ++i) WriteToken(t.NextToken(), out);
  // Each token writes back its own source, so \lquote comes out as the word with its space, not as
  // the character it was read as.
  EXPECT_EQ(out.Data(), "{\\*\\x}\\lquote ");
  TRTFSymbolDescriptor empty;
  // A default descriptor writes nothing and returns 0.
  EXPECT_EQ(WriteToken(empty, out), 0u);
}

namespace {

// Replaces every \x word by the inserted text and drops every \drop word.
class Replacer : public TCustomRTFFilter {
 public:
  using TCustomRTFFilter::TCustomRTFFilter;
  std::string insert = "{\\b X}";

 protected:
  // Runs for each token read from the source below. InsertText puts the tokens of its text in the
  // current token's place, and an empty text leaves that token as rtNone.
  void FilterToken(IRTFSource& source) override {
    TRTFSymbolDescriptor& token = source.CurrentToken();
    if (IsWord(token, "x")) InsertText(insert);
    if (IsWord(token, "drop")) InsertText("");
  }
};

std::vector<std::string> Filtered(const std::string& rtf, const std::string& insert = "{\\b X}") {
  kor::MemoryStream stream(rtf);
  // The tokenizer reads from the local stream, which lives until Tokens has read everything and
  // Filtered returns.
  auto filter = std::make_shared<Replacer>(std::make_shared<TRtfStreamtokenizer>(stream, true));
  filter->insert = insert;
  return Tokens(*filter);
}

}  // namespace

TEST(RtfFilter, InsertedTextTakesTheFilteredTokensPlace) {
  EXPECT_EQ(Filtered("a\\x b"), (V{"c97", "{", "\\b ", "c88", "}", "c98"}));
  EXPECT_EQ(Filtered("\\x\\x"), (V{"{", "\\b ", "c88", "}", "{", "\\b ", "c88", "}"}));
  EXPECT_EQ(Filtered("a\\drop b"), (V{"c97", "-", "c98"})) << "an emptied token stays, as rtNone";
  EXPECT_EQ(Filtered("a\\x b", "\r\n"), (V{"c97", "-", "c98"})) << "a text without tokens inserts nothing";
  // Inserted text is not filtered again.
  EXPECT_EQ(Filtered("\\x", "\\x y"), (V{"\\x ", "c121"}));
}

TEST(RtfFilter, UngetAndCurrentGoToTheSourceBeingRead) {
  kor::MemoryStream stream(std::string("\\x c"));
  auto filter = std::make_shared<Replacer>(std::make_shared<TRtfStreamtokenizer>(stream, true));
  TRTFSymbolDescriptor& open = filter->NextToken();
  EXPECT_EQ(Describe(open), "{");
  // CurrentToken is the token the filter returned last, here the first inserted one.
  EXPECT_EQ(Describe(filter->CurrentToken()), "{");
  filter->NextToken();
  // The token pushed back is "\\b " from the inserted text, and it comes back from the inserted
  // tokens, not from the stream.
  filter->UngetToken(filter->CurrentToken());
  EXPECT_EQ(Describe(filter->NextToken()), "\\b ");
  EXPECT_EQ(Describe(filter->NextToken()), "c88");
  EXPECT_EQ(Describe(filter->NextToken()), "}");
  EXPECT_EQ(Describe(filter->NextToken()), "c99");
  EXPECT_THROW(filter->NextToken(), ERtfSourceEnded);
}

TEST(RtfSources, NamedAndStringSourcesStartWithTheirFirstToken) {
  const auto dir = pagrin::testing::MakeTempDir();
  const std::string path = (dir / "doc.rtf").string();
  pagrin::testing::WriteFile(path, "{\\rtf1 A}");
  IRTFSourcePtr named = OpenNamedSource(path);
  EXPECT_EQ(Describe(named->CurrentToken()), "{");
  // The first token was already taken as CurrentToken, so Tokens gets only the rest.
  EXPECT_EQ(Tokens(*named), (V{"\\rtf1 =1", "c65", "}"}));
  named.reset();
  std::filesystem::remove_all(dir);
  // Once the file is gone, opening it throws.
  EXPECT_THROW(OpenNamedSource(path), kor::EKorError);

  kor::MemoryStream text(std::string("xx{\\b y}"));
  text.SetPosition(2);  // not rewound
  IRTFSourcePtr source = OpenStringSource(text);
  EXPECT_EQ(Describe(source->CurrentToken()), "{");
  kor::MemoryStream empty;
  IRTFSourcePtr none = OpenStringSource(empty);
  // A source over an empty stream throws on its first NextToken.
  EXPECT_THROW(none->NextToken(), ERtfSourceEnded);
}
