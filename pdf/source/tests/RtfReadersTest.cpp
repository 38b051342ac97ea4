/*
 * Tests for the generic RTF reader base class, which maps control words to published properties by
 * name. The sample readers publish an integer, a flag, an enumeration, a 16-bit field with a
 * default, a string destination and a nested sub reader; ReadInto feeds a group body to one and
 * returns the tokens left after its closing brace. The other tests cover writing the properties
 * back as RTF, resetting defaults, collecting plain text, escaping text and the skipping and
 * copying readers.
 */
#include "pdf/source/RtfReaders.h"

#include <gtest/gtest.h>

using namespace pagrin;

namespace {

// The ordinals follow the list order, so "qr" is 2 and \align3 picks "qj".
const kor::TEnumType kAlign{"TAlign", {"ql", "qc", "qr", "qj"}, 0};

class TSubReader : public TRTFReader {
  KOR_CLASS(TSubReader, TRTFReader)
 public:
  explicit TSubReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  int32_t li = 0;
};

class TSampleReader : public TRTFReader {
  KOR_CLASS(TSampleReader, TRTFReader)
 public:
  explicit TSampleReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  int32_t fs = 0;
  bool b = false;
  int align = 0;
  int16_t small = 0;
  std::string panose;
  TSubReader* sub = nullptr;
  std::vector<std::string> unknown;
  // Records each control word the reader does not know; returning false lets the reading go on
  // past it.
  bool UnknownWord(IRTFSource& source) override {
    unknown.push_back(source.CurrentToken().ControlWordName());
    return false;
  }
};

class TPlainReader : public TRTFReader {
  KOR_CLASS(TPlainReader, TRTFReader)
 public:
  explicit TPlainReader(kor::TObject* owner = nullptr) : TRTFReader(owner) {}
  int32_t fs = 0;
  bool b = false;
};

}  // namespace

KOR_PUBLISH(TPlainReader) {
  p.Property("fs", &TPlainReader::fs);
  p.Property("b", &TPlainReader::b);
}
KOR_PUBLISH(TSubReader) { p.Property("li", &TSubReader::li); }
KOR_PUBLISH(TSampleReader) {
  p.Property("fs", &TSampleReader::fs);
  p.Property("b", &TSampleReader::b);
  p.Enumeration("align", &TSampleReader::align, kAlign).Default(0);
  p.Property("small", &TSampleReader::small).Default(10);
  p.Property("panose", &TSampleReader::panose);
  p.Property("sub", &TSampleReader::sub);
}

namespace {

// Reads `rtf` as the inside of a group that the reader has just entered;
// returns what follows the group.
std::string ReadInto(TRTFReader& reader, const std::string& rtf) {
  kor::MemoryStream stream(rtf);
  auto source = std::make_shared<TRtfStreamtokenizer>(stream, true);
  // ReadGroup stops at the brace that closes the entered group and leaves it in the source, which
  // is why the rest begins with "}".
  reader.ReadGroup(*source);
  std::string rest;
  try {
    // The tokenizer signals the end of data by throwing ERtfSourceEnded, which ends this loop.
    for (;;) rest += std::string(source->NextToken().Source());
  } catch (const ERtfSourceEnded&) {
  }
  return rest;
}

}  // namespace

TEST(RtfReader, WordsSetPropertiesByName) {
  struct Case {
    std::string rtf;
    int32_t fs;
    bool b;
    int align;
    int16_t small;
  };
  const Case cases[] = {
      {"\\fs24", 24, false, 0, 10},
      {"\\fs", 1, false, 0, 10},          // a word without digits is 1
      {"\\B\\FS30", 30, true, 0, 10},     // names match without regard to case
      {"\\b\\b0", 0, false, 0, 10},
      {"\\qr", 0, false, 2, 10},          // a value of an enumeration
      {"\\align3", 0, false, 3, 10},      // the enumeration's own name sets its ordinal
      {"\\small70000", 0, false, 0, 4464},  // a 16-bit property keeps the low bits
  };
  for (const Case& c : cases) {
    kor::TRef<TSampleReader> reader = kor::MakeRef<TSampleReader>();
    ReadInto(*reader, c.rtf);
    EXPECT_EQ(reader->fs, c.fs) << c.rtf;
    EXPECT_EQ(reader->b, c.b) << c.rtf;
    EXPECT_EQ(reader->align, c.align) << c.rtf;
    EXPECT_EQ(reader->small, c.small) << c.rtf;
  }
}

TEST(RtfReader, GroupsDestinationsAndTheEnd) {
  kor::TRef<TSampleReader> reader = kor::MakeRef<TSampleReader>();
  // The starred unknown group is skipped whole, nested braces included; \panose fills the string
  // property, and the {\sub ...} group is read by the sub reader, whose \li5 and "z" do not reach
  // the parent.
  std::string rest = ReadInto(*reader, "A{\\*\\unknownword data {x}}B{\\*\\panose 0102}{\\sub\\li5 z}\\nope C} tail");
  EXPECT_EQ(rest, "} tail") << "the closing brace is left for the parent";
  EXPECT_EQ(reader->Text(), "ABC") << "the skipped destination leaves nothing";
  EXPECT_EQ(reader->panose, "0102");
  EXPECT_EQ(reader->sub->li, 5);
  EXPECT_EQ(reader->sub->Text(), "z");
  EXPECT_EQ(reader->unknown, (std::vector<std::string>{"unknownword", "nope"}));

  kor::TRef<TSampleReader> open = kor::MakeRef<TSampleReader>();
  // With no closing brace the data simply runs out: the rest is empty and the words read so far
  // are kept.
  EXPECT_EQ(ReadInto(*open, "\\fs20 {unclosed {group"), "");
  EXPECT_EQ(open->fs, 20) << "a group that ends with the data returns normally";
}

TEST(RtfReader, TheCharacterSourceTextIsCollected) {
  kor::TRef<TSampleReader> base = kor::MakeRef<TSampleReader>();
  // Text keeps the source form of escapes and drops the tab; ReadGroupText below decodes them
  // instead.
  ReadInto(*base, "\\'e5\\{x\t");
  EXPECT_EQ(base->Text(), "\\'e5\\{x");
  kor::MemoryStream stream(std::string("S\\'e5\\{\\lquote x{\\*\\v hidden}}rest"));
  auto source = std::make_shared<TRtfStreamtokenizer>(stream, true);
  // \'e5 becomes byte 0xE5 and \lquote byte 0x91; the starred \v group's text is kept, and the
  // closing brace stays for the next token.
  EXPECT_EQ(TRTFReader::ReadGroupText(*source), "S\xE5{\x91xhidden") << "starred groups are kept";
  EXPECT_EQ(std::string(source->NextToken().Source()), "}");
}

TEST(RtfReader, WriteRtfGivesValuesInDeclarationOrder) {
  kor::TRef<TPlainReader> plain = kor::MakeRef<TPlainReader>();
  ReadInto(*plain, "\\b Hi\\fs24");
  // Values are written in declaration order (fs before b), not in the order read, and a set flag
  // is written without a number.
  EXPECT_EQ(plain->AsRtf(), "\\fs24\\b Hi");
  kor::TRef<TSampleReader> reader = kor::MakeRef<TSampleReader>();
  ReadInto(*reader, "\\fs24\\b Hi");
  // Integers without a declared default are always written; the 16-bit
  // property sits at its default and the sub reader has its member.
  EXPECT_EQ(reader->AsRtf(), "\\fs24\\b\r\n{\\*\\sub \\li0}Hi");
  reader->align = 1;
  reader->panose = "a{b}";
  reader->sub->PlainDestination = true;
  // Once PlainDestination is set the sub group loses its \*, and braces in the panose string are
  // escaped.
  EXPECT_EQ(reader->AsRtf(), "\\fs24\\b\\qc{\\panose a\\{b\\}}\r\n{\\sub \\li0}Hi");
}

TEST(RtfReader, ResetDefaultsClearsTheText) {
  kor::TRef<TSampleReader> reader = kor::MakeRef<TSampleReader>();
  ReadInto(*reader, "\\fs24\\small3 Hi");
  reader->ResetDefaults();
  EXPECT_EQ(reader->fs, 0);
  // ResetDefaults gives fs its zero value and small its declared default of 10, not zero.
  EXPECT_EQ(reader->small, 10);
  EXPECT_EQ(reader->Text(), "");
}

TEST(RtfReader, EscapingText) {
  struct Case {
    std::string text, rtf;
  };
  const Case cases[] = {
      {"a{b}\\c", "a\\{b\\}\\\\c"},
      {"caf\xE9", "caf\\'e9"},
      {"\\rtf1 {\\b x}", "{\\b x}"},
      {"\\rtf{\\b x}", "{\\b x}"},
      {"a\tb", "a\\tab b"},
      {"a\r\nb", "a\\\r\nb"},
      {"a\nb", "a\\\nb"},
      {"a\x01", "a\\'01"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RtfEscapeText(c.text), c.rtf) << c.text;
  // Escaped text reads back as the same characters.
  kor::MemoryStream stream(RtfEscapeText("S\xF8k {1} \\ 2\tx") + "}");
  auto source = std::make_shared<TRtfStreamtokenizer>(stream, true);
  // The tab was written as \tab, a control word that ReadGroupText does not turn back into a
  // character.
  EXPECT_EQ(TRTFReader::ReadGroupText(*source), "S\xF8k {1} \\ 2x") << "a tab is a word, not a character";
}

TEST(RtfReader, ValidRtfKeepsItsGroupAsRtf) {
  kor::TRef<TvalidRTF> valid = kor::MakeRef<TvalidRTF>();
  EXPECT_EQ(ReadInto(*valid, "{\\b x}y}z"), "}z");
  EXPECT_EQ(valid->Rtf(), "{\\b x}y");
  kor::TRef<TvalidRTF> starred = kor::MakeRef<TvalidRTF>();
  ReadInto(*starred, "{\\*\\fldinst PAGE}}");
  EXPECT_EQ(starred->Rtf(), "{\\*\\fldinst PAGE}");
  kor::TRef<TvalidRTF> longer = kor::MakeRef<TvalidRTF>();
  ReadInto(*longer, std::string(100, 'x') + "}");
  // In this case the stored text breaks its line with CRLF after 81 characters, leaving the last
  // 19 after the break.
  EXPECT_EQ(longer->Rtf(), std::string(81, 'x') + "\r\n" + std::string(19, 'x'));
}

TEST(RtfReader, SkipperAndCopier) {
  kor::TRef<TRTFSkipper> skipper = kor::MakeRef<TRTFSkipper>();
  // The skipper consumes the whole group, nested braces included, keeps no text, and leaves the
  // closing brace for the caller.
  EXPECT_EQ(ReadInto(*skipper, "{\\b x}y}z"), "}z");
  EXPECT_EQ(skipper->Text(), "");

  const std::string group = "A{\\*\\bkmkstart m}{\\b B}\\bin2 {}C}after";
  for (bool keep : {false, true}) {
    kor::MemoryStream stream(group), copy;
    auto source = std::make_shared<TRtfStreamtokenizer>(stream, true);
    TRTFReader::CopySourceAsRtf(copy, *source, keep);
    // Without keep the starred \bkmkstart group is written as an empty "{}"; groups are followed
    // by CRLF, and the two bytes after \bin2 are data, so they pass through as they are.
    EXPECT_EQ(copy.Data(), keep ? "A{\\*\\bkmkstart m}\r\n{\\b B}\r\n\\bin2 {}C" : "A{}\r\n{\\b B}\r\n\\bin2 {}C");
    EXPECT_EQ(std::string(source->NextToken().Source()), "}");
  }
}
