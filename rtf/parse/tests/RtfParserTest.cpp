/*
 * Tests the RTF readers and writers. Whole documents are loaded through TestDocument, a
 * TRtfFileParser that collects body text and user properties. Single groups are read by handing a
 * group's content to CreateParse through ReadGroup. Written tables are compared as strings through
 * the Written helpers. The cases cover color and font tables, fields, info dates, pictures, bad or
 * truncated input, the nesting limit and a write-then-read round trip.
 */
#include "rtf/parse/RtfFileParser.h"
#include "rtf/parse/RtfPict.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace rtf;

namespace {

// A document-level reader that keeps the body text and the user properties.
class TestDocument : public TRtfFileParser {
 public:
  // Releasing the header is enough here; BreakEndsTheLoadQuietly expects FFontList to be gone
  // after this call.
  void ReleaseDocument() override { ReleaseHeader(); }
  // One byte per text token, with escapes already resolved by the tokenizer, so \'c5 lands in body
  // as the byte 0xC5.
  void HandleText(TRtfTokenizer& tokenizer) override { body.push_back(static_cast<char>(tokenizer.TextByte())); }
  // Copies the collected list and the two acting properties, so the tests can inspect them after
  // the parser is gone.
  void HandleUserProps(TUserPropsParser& parser) override {
    props = parser.Props;
    includeFile = parser.IncludeFile;
    execSql = parser.ExecSql;
  }

  std::string body, props, includeFile, execSql;
};

// The stream is rewound first because a TRtfStringStream built from a string stands at its end
// (TextHelpers sees Position() 3 for "abc"). The second argument is false here;
// BreakEndsTheLoadQuietly passes true and its handler then sees FMetaOnly set.
std::unique_ptr<TestDocument> Load(const std::string& rtf) {
  auto document = std::make_unique<TestDocument>();
  TRtfStringStream stream(rtf);
  stream.SetPosition(0);
  document->LoadFromStream(stream, false);
  return document;
}

// Reads a group's content (the tokenizer placed after its opening word) with a reader.
template <class Parser>
std::unique_ptr<Parser> ReadGroup(const std::string& content) {
  // The content begins after the group's opening word and must end with the group's closing brace;
  // the rewind lets the tokenizer start at its first byte.
  TRtfStringStream stream(content);
  stream.SetPosition(0);
  TRtfTokenizer tokenizer(&stream);
  return CreateParse<Parser>(tokenizer);
}

// Writes into a memory stream and returns the bytes, so written tables can be compared as plain
// strings.
std::string Written(const TColorTableParser& table) {
  kor::MemoryStream out;
  table.WriteColorTable(out);
  return out.Data();
}

std::string Written(const TFontList& fonts) {
  kor::MemoryStream out;
  fonts.WriteFontTable(out);
  return out.Data();
}

}  // namespace

TEST(RtfColorTable, ReadsAndWritesEntries) {
  auto doc = Load("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}}");
  ASSERT_TRUE(doc->FColorTable);
  const TColorTableParser& table = *doc->FColorTable;
  ASSERT_EQ(table.Count(), 3);
  // The empty entry before the first semicolon reads as 0.
  EXPECT_EQ(table.GetColor(0), 0x000000u);
  // Colors come back as 0xBBGGRR: red 255 gives 0x0000FF and blue 255 gives 0xFF0000.
  EXPECT_EQ(table.GetColor(1), 0x0000FFu);
  EXPECT_EQ(table.GetColor(2), 0xFF0000u);
  // An index past the end, like a negative one, gives white 0xFFFFFF rather than failing.
  EXPECT_EQ(table.GetColor(3), 0xFFFFFFu);
  EXPECT_EQ(table.GetColor(-1), 0xFFFFFFu);
  // Each entry is written with its semicolon and CR LF, and the empty first entry as a bare
  // semicolon.
  EXPECT_EQ(Written(table),
            "{\\colortbl;\r\n\\red255\\green0\\blue0;\r\n\\red0\\green0\\blue255;\r\n}");

  // A left-out component repeats the previous value.
  auto repeated = ReadGroup<TColorTableParser>("\\red1\\green2\\blue3;\\red9;}");
  // \red9 alone takes green 2 and blue 3 from the entry before, so blue 0x03, green 0x02 and red
  // 0x09 give 0x030209.
  EXPECT_EQ(repeated->GetColor(1), 0x030209u);

  TColorTableParser built;
  // AddColor returns the index of an equal color if there is one and appends otherwise: 0 is index
  // 0, 0x123456 becomes 1, and adding it again finds 1.
  EXPECT_EQ(built.AddColor(0), 0);
  EXPECT_EQ(built.AddColor(0x123456), 1);
  EXPECT_EQ(built.AddColor(0x123456), 1);
  // With true, the same color gets a new index, 2, instead of the existing 1.
  EXPECT_EQ(built.AddColorEx(0x123456, true), 2);
  EXPECT_EQ(built.IndexOfColor(0x654321), -1);
}

TEST(RtfFontTable, WritesTheNumbersRead) {
  auto doc = Load("{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2 Arial;}{\\f5\\froman Times;}}}");
  ASSERT_TRUE(doc->FFontList);
  const TFontList& fonts = *doc->FFontList;
  // \f5 had neither \fcharset nor \fprq and is written with \fcharset0\fprq0; the numbers read, 0
  // and 5, are kept.
  EXPECT_EQ(Written(fonts),
            "{\\fonttbl\r\n{\\f0\\fswiss\\fcharset0\\fprq2 Arial;}\r\n{\\f5\\froman\\fcharset0\\fprq0 Times;}\r\n}");
  // There is no \f3, and the lookup gives font 0 (Arial); an empty list has no font 0 and gives
  // nullptr.
  ASSERT_NE(fonts.GetFont(3), nullptr);
  EXPECT_EQ(fonts.GetFont(3)->Name, "Arial");
  EXPECT_EQ(fonts.GetFont(5)->Name, "Times");
  EXPECT_EQ(TFontList().GetFont(0), nullptr);
}

TEST(RtfFontTable, PanoseAndAlternativeNames) {
  const std::string withPanose =
      "{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial{\\*\\falt Helv};}}";
  TRtfStringStream stream(withPanose);
  stream.SetPosition(0);
  TRtfTokenizer tokenizer(&stream);
  // These two tokens put the tokenizer just after the group's opening word, where ReadGroup's
  // content would begin.
  tokenizer.NextToken();  // {
  tokenizer.NextToken();  // \fonttbl
  auto reader = CreateParse<TRtfFontTableReader>(tokenizer);
  auto fonts = reader->TakeList();
  EXPECT_EQ(fonts->GetFont(0)->AltName, "Helv");
  // The panose group is written back inside the entry before the name, but the \falt name read
  // into AltName is not written.
  EXPECT_EQ(Written(*fonts),
            "{\\fonttbl\r\n{\\f0\\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}\r\n}");
}

TEST(RtfFontTable, OddNumbersAndNamesStaySafe) {
  // A negative number names no font; a huge one is kept without a huge list;
  // an entry without family is written with \fnil so its name survives.
  auto fonts = ReadGroup<TRtfFontTableReader>(
                   "{\\f-1\\froman Neg;}{\\f2000000000\\fswiss Far;}{\\f3 Plain;}{\\f4\\fnil Br\\'0dace\\}x\\\\;}}")
                   ->TakeList();
  // Three fonts: the entry numbered -1 is dropped, which leaves Far, Plain and the escaped name.
  EXPECT_EQ(fonts->Fonts().size(), 3u);
  EXPECT_EQ(fonts->GetFont(2000000000)->Name, "Far");
  EXPECT_EQ(fonts->GetFont(-1), nullptr);  // no font 0 either
  std::string written = Written(*fonts);
  EXPECT_NE(written.find("{\\f3\\fnil\\fcharset0\\fprq0 Plain;}"), std::string::npos) << written;

  // Dropping the opening brace and reading \fonttbl below places the tokenizer after the opening
  // word, as the reader expects.
  TRtfStringStream again(written.substr(1));  // after the opening brace
  again.SetPosition(0);
  TRtfTokenizer tokenizer(&again);
  tokenizer.NextToken();  // \fonttbl
  auto reread = CreateParse<TRtfFontTableReader>(tokenizer)->TakeList();
  // The CR byte, brace and backslash in the name come back unchanged after writing and reading, so
  // the writer escapes them.
  EXPECT_EQ(reread->GetFont(4)->Name, "Br\race}x\\");
  EXPECT_EQ(reread->GetFont(3)->Name, "Plain");
  EXPECT_EQ(reread->GetFont(3)->Family, "fnil");
}

TEST(RtfFontTable, AddFontFindsNamesWithoutRegardToCase) {
  TFontList fonts;
  auto font = [](const char* name) {
    auto info = std::make_unique<TRtfFontInfo>();
    info->Name = name;
    return info;
  };
  fonts.SetFont(2, font("Arial"));
  // Names match without regard to case, so ARIAL finds Arial's number 2, and a new name gets one
  // past the highest number, here 3.
  EXPECT_EQ(fonts.AddFont(font("ARIAL")), 2);
  EXPECT_EQ(fonts.AddFont(font("Courier New")), 3);
  fonts.SetFont(2, font("Tahoma"));  // replaces Arial
  EXPECT_EQ(fonts.AddFont(font("tahoma")), 2);
  // After Arial was replaced by Tahoma at 2 it is new again and gets 4, one past the highest
  // number 3.
  EXPECT_EQ(fonts.AddFont(font("Arial")), 4);
  fonts.SetFont(2147483647, font("Last"));
  // With INT32_MAX in use, one past it cannot be given, and the new font gets 0, a number not yet
  // taken.
  EXPECT_EQ(fonts.AddFont(font("New")), 0);
}

TEST(RtfGroupParser, SkipsUnknownOptionalDestinations) {
  struct Case {
    const char* content;
    const char* text;
  } cases[] = {
      {"a{\\*\\unknownword x{y{z}}w}b}tail", "ab"},
      {"a{\\*}b}", "ab"},
      {"a{\\*{x}y}b}", "ab"},
      {"a{\\b c}d{}e}", "acde"},
      {"\\'e5\\{}", "\xe5{"},
  };
  // Starred groups are dropped with all their nested groups, even with no word after the star;
  // plain groups like {\b c} keep their text, and \'e5 and \{ become text bytes.
  for (const Case& c : cases) EXPECT_EQ(ReadGroup<TRtfString>(c.content)->Text, c.text) << c.content;

  // The merge engine's reader keeps optional destinations and reads them.
  struct Keeper : TRtfString {
    // FKeepStarred makes the reader descend into optional destinations and keep their text instead
    // of skipping them.
    Keeper() { FKeepStarred = true; }
  };
  EXPECT_EQ(ReadGroup<Keeper>("a{\\*\\unknown x}b}")->Text, "axb");
}

TEST(RtfGroupParser, LeavesTheClosingBraceForItsCreator) {
  TRtfStringStream stream("{\\title Hello {World}}rest");
  stream.SetPosition(0);
  TRtfTokenizer tokenizer(&stream);
  tokenizer.NextToken();  // {
  tokenizer.NextToken();  // \title
  // Text of nested groups is joined, and reading stops before the group's own closing brace.
  EXPECT_EQ(ReadRtfGroupText(tokenizer), "Hello World");
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.Kind(), tkGroupClose);
  // Text tokens are one byte each, so the first token after the group is just "r".
  tokenizer.NextToken();
  EXPECT_EQ(tokenizer.Text(), "r");
}

TEST(RtfCopier, CopiesGroupsVerbatim) {
  // The instruction holds a nested field, an escaped brace and \bin3, whose three bytes '{', CR
  // and LF have to be copied as data, not read as a group opening and line end.
  const std::string instruction =
      " INCLUDETEXT \"{\\field{\\*\\fldinst { MERGEFIELD x }}{\\fldrslt \\'e5\\{}}\" \\bin3 {\r\n\\b0 ";
  auto field = ReadGroup<TRtfFieldParser>("\\flddirty{\\*\\fldinst" + instruction + "}{\\fldrslt old}}");
  // \flddirty sets Dirty, and Lock stays false without \fldlock.
  EXPECT_TRUE(field->Dirty);
  EXPECT_FALSE(field->Lock);
  // The blank after \fldinst and \fldrslt delimits the word.
  EXPECT_EQ(field->Instruction->GetText(), instruction.substr(1));
  EXPECT_EQ(field->Result->GetText(), "old");

  // Words ended by a line end, a TAB and a cut long word get a delimiter, so
  // the text after them stays text.
  struct Case {
    std::string content, copy;
  } copies[] = {
      {"a\tb\t x\t5}", "a\\tab b\\tab  x\\tab 5"},
      {"\\" + std::string(90, 'w') + " x}", "\\" + std::string(79, 'w') + " x"},
      {"\\par\r\nNext\\par\r\n Blank\\par\r\n.\\b\r\n{x}}", "\\par Next\\par  Blank\\par.\\b{x}"},
      {"\\bin\r\n0607}", "\\bin 0607"},
      {"\\bin2\r\n5}", "\\bin2 \r\n5"},
  };
  // A TAB becomes \tab plus a blank. A 90-letter word is cut to 79 letters. A line end that ends a
  // word becomes one blank, while a blank already there stays as text ("\par  Blank"). Before '.'
  // or '{' no blank is added. After \bin2 the CR and LF are the two data bytes, copied after an
  // added blank, and 5 follows as text.
  for (const Case& c : copies) {
    TRtfStringStream stream(c.content);
    stream.SetPosition(0);
    TRtfTokenizer tokenizer(&stream);
    EXPECT_EQ(CopyRtfGroup(tokenizer)->GetText(), c.copy);
  }

  // A field with only \fldlock still has an instruction and a result, both empty, so callers need
  // not test for null.
  auto empty = ReadGroup<TRtfFieldParser>("\\fldlock}");
  EXPECT_TRUE(empty->Lock);
  EXPECT_EQ(empty->Instruction->GetText(), "");
  EXPECT_EQ(empty->Result->GetText(), "");
}

TEST(RtfInfoGroup, ReadsTextsAndDates) {
  auto doc = Load(
      "{\\rtf1{\\info{\\title Brev}{\\author Kari \\'d8}{\\operator Ola}"
      "{\\creatim\\yr2024\\mo2\\dy29\\hr12\\min30\\sec15}{\\revtim\\yr2023\\mo2\\dy29}}}");
  ASSERT_TRUE(doc->FInfo);
  const TDocInfoRec& info = doc->FInfo->Info;
  EXPECT_EQ(info.title, "Brev");
  EXPECT_EQ(info.author, "Kari \xd8");
  EXPECT_EQ(info.operator_, "Ola");
  // creatim is a day number plus the time as a fraction of a day: 29 February 2024 is day 45351,
  // and 12:30:15 adds 45015/86400.
  EXPECT_DOUBLE_EQ(info.creatim, 45351 + (12 * 3600 + 30 * 60 + 15) / 86400.0);
  EXPECT_EQ(info.revtim, -1);  // 29 February in a common year
  // printim never appears in the group and keeps its default 0.
  EXPECT_EQ(info.printim, 0);
}

TEST(RtfUserProps, CollectsPropertiesAndTheTwoThatAct) {
  auto doc = Load(
      "{\\rtf1{\\*\\userprops {\\propname IncludeText}\\proptype30{\\staticval c:\\\\a.rtf}"
      "{\\propname ExecSql}\\proptype30{\\staticval select \"x\"}}}");
  EXPECT_EQ(doc->includeFile, "c:\\a.rtf");
  EXPECT_EQ(doc->execSql, "select \"x\"");
  // props joins quoted name=value entries with commas and doubles the quotes inside a value, so
  // select "x" becomes select ""x"".
  EXPECT_EQ(doc->props, "\"IncludeText=c:\\a.rtf\",\"ExecSql=select \"\"x\"\"\"");
}

TEST(RtfPicture, WindowsMetafileGetsAPlaceableHeader) {
  auto wmf = ReadGroup<TRtfPictReader>("\\wmetafile8\\picw2540\\pich1270 0102 03\r\n04}");
  EXPECT_EQ(wmf->Kind, "WMF");
  EXPECT_EQ(wmf->MapMode, 8);
  const std::string& data = wmf->Data->Data();
  // The data is a 22-byte placeable header followed by the four bytes from the hex text.
  ASSERT_EQ(data.size(), 22u + 4u);
  // Reads the i-th little-endian 16-bit word of the data.
  auto word = [&](size_t i) {
    return static_cast<uint16_t>(static_cast<unsigned char>(data[2 * i]) |
                                 static_cast<unsigned char>(data[2 * i + 1]) << 8);
  };
  EXPECT_EQ(word(0), 0xCDD7);
  EXPECT_EQ(word(1), 0x9AC6);
  // picw2540 and pich1270 are hundredths of a millimetre, so the box is 1440 by 720 at 1440 units
  // per inch (word 7).
  EXPECT_EQ(word(5), 1440);
  EXPECT_EQ(word(6), 720);
  EXPECT_EQ(word(7), 1440);
  uint16_t checksum = 0;
  // The checksum is the XOR of the ten words before it.
  for (size_t i = 0; i < 10; ++i) checksum ^= word(i);
  EXPECT_EQ(word(10), checksum);
  // Hex pairs separated by a blank and a line end still join into the bytes 01 02 03 04.
  EXPECT_EQ(data.substr(22), "\x01\x02\x03\x04");

  // The blipuid group is skipped and not taken as picture data; ScaleY, which is not given, is
  // 100.
  auto emf = ReadGroup<TRtfPictReader>("\\emfblip\\picw100\\picscalex50{\\*\\blipuid 00ff}0a 0b}");
  EXPECT_EQ(emf->Kind, "EMF");
  EXPECT_EQ(emf->ScaleX, 50);
  EXPECT_EQ(emf->ScaleY, 100);
  EXPECT_EQ(emf->Data->Data(), "\x0a\x0b");

  // \bin4 takes a brace, CR LF and a brace as data, so they neither open a group nor are dropped
  // as line ends.
  auto binary = ReadGroup<TRtfPictReader>("\\pngblip\\bin4 }{\r\n}");
  EXPECT_EQ(binary->Kind, "PNG");
  EXPECT_EQ(binary->Data->Data(), "}{\r\n");
}

TEST(RtfFileParser, LoadsAndReportsBadInput) {
  // The stylesheet text does not reach body, but the text in the plain {\b du} group does.
  auto doc = Load("{\\rtf1\\mac\\ansicpg850\\deff3\\deflang1033 Hei{\\stylesheet{x}}{\\b du}}");
  EXPECT_EQ(doc->body, "Heidu");
  EXPECT_EQ(doc->FCharset, "mac");
  EXPECT_EQ(doc->FAnsiCodePage, 850);
  EXPECT_EQ(doc->FDefFont, 3);
  EXPECT_EQ(doc->FDefLang, 1033);
  // No \deflangfe is given, and FDefLangFE takes the \deflang value 1033.
  EXPECT_EQ(doc->FDefLangFE, 1033);

  try {
    // A document that does not open with \rtf is refused with an EKorError.
    Load("{\\rtx1 x}");
    ADD_FAILURE() << "no error";
  } catch (const kor::EKorError& e) {
    EXPECT_STREQ(e.what(), "No RTF.");
  }
  EXPECT_THROW(Load(""), ERtfSourceEnded);

  // A truncated document yields what was read, each byte once, then "slutt".
  TestDocument truncated;
  TRtfStringStream stream("{\\rtf1 x{\\colortbl;\\red5;}{\\info{\\title abc");
  stream.SetPosition(0);
  EXPECT_THROW(truncated.LoadFromStream(stream, false), ERtfSourceEnded);
  EXPECT_EQ(truncated.body, "x");
  EXPECT_EQ(truncated.FColorTable->GetColor(1), 5u);
  EXPECT_EQ(truncated.FInfo->Info.title, "abc");
}

TEST(RtfFileParser, BreakEndsTheLoadQuietly) {
  struct Stopper : TestDocument {
    void HandleText(TRtfTokenizer&) override {
      // ERTFBreak thrown from a handler ends LoadFromStream without an exception, here at the
      // first text, after the font table was read.
      if (FMetaOnly) throw ERTFBreak("Meta Only");
    }
  } stopper;
  TRtfStringStream stream("{\\rtf1{\\fonttbl{\\f0 A;}}text");
  stream.SetPosition(0);
  stopper.LoadFromStream(stream, true);
  EXPECT_EQ(stopper.FFontList->GetFont(0)->Name, "A");
  // ReleaseDocument here calls ReleaseHeader, which drops the font list.
  stopper.ReleaseDocument();
  EXPECT_FALSE(stopper.FFontList);
}

TEST(RtfParser, DeepNestingOfReadersFailsClearly) {
  // A reader that opens a reader of its own kind for every group, as the
  // document readers do for nested destinations.
  struct Nested : TRtfGroupParser {
    // Every group opens a nested reader of the same kind, so the readers nest as deep as the
    // groups do.
    bool HandleDestination(TRtfTokenizer& tokenizer, bool) override {
      CreateParse<Nested>(tokenizer);
      return true;
    }
  };
  std::string deep = std::string(100000, '{') + std::string(100000, '}');
  TRtfStringStream stream(deep);
  // 100000 levels of readers fail with ERtfNestingTooDeep.
  EXPECT_THROW(CreateParseStream<Nested>(stream), ERtfNestingTooDeep);

  // Plain nesting is read by one loop and has no limit.
  TRtfStringStream plain(std::string(100000, '{') + "x" + std::string(100000, '}'));
  EXPECT_EQ(CreateParseStream<TRtfString>(plain)->Text, "x");
}

TEST(RtfFileParser, WritesTheDocumentHeaderAndTables) {
  struct Empty : TRtfFileParser {
    void ReleaseDocument() override {}
  } empty;
  TRtfStringStream body("\\par x");
  TRtfStringStream out;
  // A parser that read nothing writes the default header words, CR LF, the body as given and a
  // closing brace, with no font or color table.
  empty.WriteDocument(body, out);
  EXPECT_EQ(out.GetText(), "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1044\\deflangfe1033\r\n\\par x}");
}

TEST(RtfFileParser, WrittenDocumentsReadBackToTheSameTables) {
  const std::string source =
      "{\\rtf1\\ansi\\ansicpg1252\\deff1\\deflang1044\\deflangfe1033"
      "{\\fonttbl{\\f1\\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}"
      "{\\f7\\fcharset0 Courier New;}}"
      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue255;}"
      "\\pard\\f1\\fs24 Rente og saldo\\par}";
  auto first = Load(source);
  TRtfStringStream body("\\pard\\f1\\fs24 Rente og saldo for \\'c5se\\par ");
  TRtfStringStream written;
  // The tables read from source are written around a new body, so the second load shows what the
  // writer produced.
  first->WriteDocument(body, written);

  auto second = Load(written.GetText());
  EXPECT_EQ(Written(*second->FFontList), Written(*first->FFontList));
  EXPECT_EQ(Written(*second->FColorTable), Written(*first->FColorTable));
  EXPECT_EQ(second->FDefFont, 1);
  // \f7 was read without a family and is written with \fnil, which comes back as the family.
  EXPECT_EQ(second->FFontList->GetFont(7)->Family, "fnil");
  // The \'c5 escape in the written body reads back as the byte 0xC5.
  EXPECT_EQ(second->body, "Rente og saldo for \xc5se");

  // An independent reader finds the text.
  if (access("/usr/bin/unrtf", X_OK) != 0) GTEST_SKIP() << "unrtf is not installed";
  char dir[] = "/tmp/penvik-rtf-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/doc.rtf";
  kor::WriteFileBytes(path, written.GetText());
  // Error output is thrown away, and only the text unrtf writes to its standard output is
  // compared.
  std::string command = "unrtf --text " + path + " 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  unlink(path.c_str());
  rmdir(dir);
  EXPECT_NE(output.find("Rente og saldo for"), std::string::npos) << output;
}
