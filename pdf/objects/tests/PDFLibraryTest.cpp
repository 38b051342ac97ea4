/*
 * Tests the writing half of the PDF object library. It checks how numbers, strings, names, arrays
 * and dictionaries are turned into PDF text, ASCII85 encoding, and the layout that TPDFFile
 * writes: header, numbered objects, cross-reference table, trailer and filtered streams. One test
 * writes a one-page file and has qpdf, pdfinfo and pdftotext check it. Other tests check that
 * TReplacingFileStream writes to a temporary file that becomes the target only on Commit, and that
 * it answers like a memory stream. The last test opens files with CreateFileIStream.
 */
#include "pdf/objects/PDFLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "testsupport/pdf/PdfTestTools.h"

using namespace pagrin;
using kor::Variant;

using pagrin::testing::Field;
using pagrin::testing::RunTool;

// Reals are rounded to five decimals, and trailing zeros and the point are dropped. 1.000004 gives
// "1", and -0.000001 rounds to "0" with no minus sign.
TEST(PDFText, RealNumbers) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {{3, "3"},          {12.5, "12.5"}, {0.123456, "0.12346"}, {1.000004, "1"},
               {-0.5, "-0.5"},    {0, "0"},       {-0.000001, "0"},      {595.27559, "595.27559"},
               {1e6, "1000000"},  {0.35278, "0.35278"}};
  for (const Case& c : cases) EXPECT_EQ(PDFRealText(c.x), c.text) << c.x;
}

TEST(PDFText, ValuesStringsAndNames) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(std::string("a(b)\\c\n")), "(a\\(b\\)\\\\c\\012)"},
      {Variant(std::string("\xC8")), "(\xC8)"},
      {Variant(std::string("\x7F\x01")), "(\\177\\001)"},
      {Variant(0.5), "0.50000"},
      {Variant(int32_t{-12}), "-12"},
      {Variant(int64_t{5000000000}), "5000000000"},
      {MakePDFName("Helvetica"), "/Helvetica"},
      {MakePDFName("Times New Roman#(\xE6)"), "/Times#20New#20Roman#23#28#E6#29"},
      {MakePDFName("A/B"), "/A#2FB"},
      {Variant(std::vector<Variant>{Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{595}),
                                    Variant(int32_t{842})}),
       "[0 0 595 842 ]"},
      {Variant::Null(), "null"},
  };
  // Parentheses and backslashes are escaped. Bytes below 32 and byte 127 become three-digit octal,
  // while bytes from 128 up pass through. A double Variant keeps all five decimals ("0.50000"),
  // unlike PDFRealText. Name bytes outside the plain set become #hh, for example space #20 and "/"
  // #2F.
  for (const Case& c : cases) EXPECT_EQ(PDFValueText(0, c.value), c.text) << c.text;

  // Names longer than 127 bytes are cut to 127, both in the text and in the name's own string.
  Variant longName = MakePDFName(std::string(200, 'N'));
  EXPECT_EQ(PDFValueText(0, longName), "/" + std::string(127, 'N'));
  EXPECT_EQ(longName.ToString().size(), 127u);
  EXPECT_THROW(longName.ToDispatch(), EPDFError);
  EXPECT_THROW(kor::VarAdd(longName, Variant("x")), kor::EVariantInvalidOpError);

  // A name reads only as its text; any other cast is an illegal cast, and
  // a name takes part in no operator.
  const Variant name = MakePDFName("Font");
  // Returns the error text a cast raises, or "no error" when it raises nothing.
  auto message = [](auto&& cast) {
    try {
      cast();
    } catch (const kor::EKorError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { name.ToInt64(); }), "Illegal cast");
  EXPECT_EQ(message([&] { name.ToInt32(); }), "Illegal cast");
  EXPECT_EQ(message([&] { name.ToDouble(); }), "Illegal cast");
  EXPECT_EQ(message([&] { name.ToBoolean(); }), "Illegal cast");
  EXPECT_EQ(message([&] { name.ToDispatch(); }), "Illegal cast");
  EXPECT_EQ(name.ToString(), "Font");
  EXPECT_THROW(kor::VarAdd(Variant(int32_t{1}), name), kor::EVariantInvalidOpError);
  EXPECT_THROW(kor::VarCompare(name, MakePDFName("Font")), kor::EVariantInvalidOpError);
  // A copy keeps its text when the original goes.
  Variant original = MakePDFName("Subtype");
  Variant copy = original;
  original.Clear();
  EXPECT_TRUE(IsPDFName(copy));
  EXPECT_EQ(PDFValueText(0, copy), "/Subtype");

  // A long array breaks its line after 100 characters.
  std::vector<Variant> many(40, Variant(int32_t{12345}));
  // Each "12345 " is 6 bytes. After "[", 16 elements reach 97, still under 100, and the 17th takes
  // the text to 103, where CR LF is inserted.
  const std::string text = PDFValueText(0, Variant(many));
  EXPECT_EQ(text.find("\r\n"), 103u);  // "[" and 17 elements of 6 bytes
}

TEST(PDFText, ASCII85) {
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {std::string(4, '\0'), "z~>"},
      {std::string(1, '\0'), "!!~>"},
      {"", "~>"},
      {std::string(100, '\0'), std::string(25, 'z') + "~>"},
      {std::string(101, '\0'), std::string(25, 'z') + "\r\n!!~>"},
      {"Man ", "9jqo^~>"},
      {"Ma", "9jn~>"},
      {std::string("\xFF\xFF\xFF\xFF", 4), "s8W-!~>"},
  };
  // Four zero bytes become "z", and a last group of n bytes gives n+1 characters ("Ma" gives 3,
  // one zero gives "!!"). Every result ends with "~>", and 101 zero bytes put a CR LF before the
  // final "!!".
  for (const Case& c : cases) EXPECT_EQ(ASCII85Encode(c.bytes), c.text) << c.text;
  kor::MemoryStream source("Man ");
  EXPECT_EQ(ASCII85EncodeStream(source)->ReadRest(), "9jqo^~>");
}

TEST(PDFDictionary, KeysAndTheirText) {
  Variant d = NewPDFObject(TPDFDictionary::StaticClass());
  auto* dict = PDFObjectOf<TPDFDictionary>(d);
  // A new dictionary already holds one entry, which writes nothing.
  EXPECT_EQ(dict->Count(), 1);
  EXPECT_EQ(dict->AsText(), "<<>>");
  dict->SetProperty("Subtype", MakePDFName("Image"));
  // With only a name value, the dictionary is written on one line.
  EXPECT_EQ(dict->AsText(), "<</Subtype /Image >>");
  dict->SetProperty("Subtype", Variant());
  // A reference is written with generation 0, as "5 0 R", and here the dictionary text breaks onto
  // separate lines.
  Variant ref = MakePDFReference(nullptr, 5);
  EXPECT_TRUE(IsPDFReference(ref));
  dict->SetProperty("Contents", ref);
  EXPECT_EQ(dict->Count(), 2);
  EXPECT_EQ(dict->AsText(), "<<\r\n/Contents 5 0 R\r\n>>");
  Variant looked;
  dict->GetProperty("Unmentioned", looked);  // added, empty, not written
  EXPECT_EQ(dict->Count(), 3);
  EXPECT_EQ(dict->AsText(), "<<\r\n/Contents 5 0 R\r\n>>");

  // Published integers are written even when 0; empty Variants are not.
  Variant t = NewPDFObject(TPDFTrailerDict::StaticClass());
  EXPECT_EQ(PDFObjectText(t), "<<\r\n/Size 0\r\n>>");

  // A dictionary that holds itself is written as a reference the second time.
  dict->SetProperty("Self", d);
  // The object number passed in, 7, is the one the self-reference is written with.
  EXPECT_NE(PDFValueText(7, d).find("/Self 7 0 R"), std::string::npos);
  dict->SetProperty("Self", Variant());
}

TEST(PDFFile, XrefLinesAndTrailer) {
  kor::MemoryStream out;
  TPDFFile file(out);
  // Keys and values alternate; true gives the dictionary an object number of its own.
  Variant font = file.NewDictionary({Variant("Type"), MakePDFName("Font"), Variant("BaseFont"), MakePDFName("Helvetica")}, true);
  file.WriteObject(font);
  Variant unused = file.NewDictionary({}, true);  // numbered, never written
  // Numbering traced from the checks: the pages root is 1, the font 2, the unused dictionary 3 and
  // the catalog 4. With free entry 0 that makes /Size 5.
  file.Finish();
  const std::string& pdf = out.Data();
  EXPECT_EQ(pdf.rfind("%PDF-1.4\r\n", 0), 0u);
  const size_t xref = pdf.find("xref\r\n");
  ASSERT_NE(xref, std::string::npos);
  // startxref must give the byte offset where "xref" begins.
  EXPECT_NE(pdf.find("startxref " + std::to_string(xref) + "\r\n%%EOF\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("trailer\r\n<<\r\n/Size 5\r\n/Root 4 0 R\r\n>>\r\n"), std::string::npos);
  EXPECT_NE(pdf.find("4 0 obj\r\n<</Type /Catalog \r\n/Pages 1 0 R\r\n>>\r\nendobj\r\n"), std::string::npos);
  // Each line of the table is 20 bytes.
  const size_t first = pdf.find("0 5\r\n", xref) + 5;
  for (int i = 0; i < 5; ++i) {
    const std::string line = pdf.substr(first + 20 * i, 20);
    EXPECT_EQ(line.substr(18), "\r\n") << i;
  }
  // Entry 0 is the head of the free list, with generation 65535.
  EXPECT_EQ(pdf.substr(first, 20), "0000000000 65535 f\r\n");
  EXPECT_EQ(pdf.substr(first + 60, 20), "0000000000 00000 f\r\n");  // object 3 was never written
  // Byte 17 of an entry (10 digits, space, 5 digits, space) is its type, and the font's entry is
  // in use.
  EXPECT_EQ(pdf.substr(first + 40, 20).substr(17, 1), "n");
}

TEST(PDFFile, StreamFilters) {
  kor::MemoryStream out;
  TPDFFile file(out);
  kor::MemoryStream content("BT /F1 12 Tf 72 712 Td (Hei) Tj ET");
  // With no filter given, ASCII85Decode and FlateDecode are used, and Filter is placed before
  // Length.
  Variant plain = file.NewStream(content, {});
  EXPECT_EQ(PDFObjectOf<TPDFDictionary>(plain)->NameOf(1), "Filter");  // Filter before Length
  EXPECT_NE(PDFObjectText(plain).find("/Filter [/ASCII85Decode /FlateDecode ]"), std::string::npos);

  kor::MemoryStream jpeg(std::string("\xFF\xD8\xFF", 3));
  Variant image = file.NewStream(jpeg, {Variant("Filter"), MakePDFName("DCTDecode")});
  // A given DCTDecode keeps its place, with ASCII85Decode put in front of it, and the encoded
  // bytes go straight to the output.
  EXPECT_NE(PDFObjectText(image).find("/Filter [/ASCII85Decode /DCTDecode ]"), std::string::npos);
  EXPECT_NE(out.Data().find("s4I>~>"), std::string::npos);

  kor::MemoryStream raw("raw bytes");
  // An empty filter array writes the bytes raw, so Length is 9, the size of "raw bytes".
  Variant unfiltered = file.NewStream(raw, {Variant("Filter"), Variant(std::vector<Variant>{})});
  EXPECT_NE(out.Data().find("stream\r\nraw bytes\r\nendstream"), std::string::npos);
  EXPECT_NE(PDFObjectText(unfiltered).find("/Length 9"), std::string::npos);
}

// A one-page document with a font, checked by qpdf and pdfinfo.
TEST(PDFFile, WritesAFileThatQpdfAccepts) {
  const std::filesystem::path dir = pagrin::testing::MakeTempDir();
  const std::string path = (dir / "out.pdf").string();
  {
    // Output goes to a temporary file, and the path exists only after Commit.
    TReplacingFileStream stream(path);
    TPDFFile file(stream);
    Variant font = file.NewDictionary(
        {Variant("Type"), MakePDFName("Font"), Variant("Subtype"), MakePDFName("Type1"), Variant("BaseFont"),
         MakePDFName("Helvetica"), Variant("Encoding"), MakePDFName("WinAnsiEncoding")},
        true);
    file.WriteObject(font);
    kor::MemoryStream content("BT /F1 12 Tf 72 712 Td (Sparing i b\xE5t) Tj ET");
    Variant contents = file.NewStream(content, {});
    Variant fonts = file.NewDictionary({Variant("F1"), font}, false);
    Variant resources = file.NewDictionary({Variant("Font"), fonts}, false);
    Variant page = file.NewDictionary(
        {Variant("Type"), MakePDFName("Page"), Variant("Parent"), file.PagesRoot(), Variant("MediaBox"),
         Variant(std::vector<Variant>{Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{595}),
                                      Variant(int32_t{842})}),
         Variant("Resources"), resources, Variant("Contents"), contents},
        true);
    file.WriteObject(page);
    auto* pages = PDFObjectOf<TPDFDictionary>(file.PagesRoot());
    pages->SetTypeName("Pages");
    // Kids by reference: the page already holds its parent.
    pages->SetProperty("Kids", Variant(std::vector<Variant>{MakePDFReference(&file, PDFObjectNumber(page))}));
    pages->SetProperty("Count", Variant(int32_t{1}));
    file.WriteObject(file.PagesRoot());
    file.Finish();
    EXPECT_FALSE(std::filesystem::exists(path));  // not before the commit
    stream.Commit();
  }
  int status = 0;
  // RunTool returns the tool's output and stores its exit status.
  const std::string check = RunTool("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
  const std::string info = RunTool("pdfinfo '" + path + "'", &status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_EQ(Field(info, "Pages:"), "1") << info;
  EXPECT_EQ(Field(info, "PDF version:"), "1.4") << info;
  const std::string text = RunTool("pdftotext '" + path + "' -");
  // The byte E5 in the content comes back from pdftotext as the two UTF-8 bytes C3 A5.
  EXPECT_NE(text.find("Sparing i b\xC3\xA5t"), std::string::npos) << text;
  std::filesystem::remove_all(dir);
}

TEST(TReplacingFileStream, AFailureLeavesNothingBehind) {
  const std::filesystem::path dir = pagrin::testing::MakeTempDir();
  const std::string path = (dir / "broken.pdf").string();
  {
    TReplacingFileStream stream(path);
    stream.Write(std::string("%PDF-1.4\r\n"));
    EXPECT_TRUE(std::filesystem::exists(stream.TemporaryPath()));
  }  // no Commit: as when a conversion throws
  // Destroying the stream without Commit removes the temporary file, so the directory ends up
  // empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

// Writes are held back and the position kept by the stream itself: whatever
// the order of appends, seeks, overwrites and reads, the file and every answer
// are those of a memory stream given the same calls.
TEST(TReplacingFileStream, ActsAsTheFileItWrites) {
  const std::filesystem::path dir = pagrin::testing::MakeTempDir();
  const std::string path = (dir / "out.pdf").string();
  const std::string big(3 << 20, 'x');  // past what is held back
  struct TStep {
    char op;  // w: write, e: seek to end, b: seek from the start, c: from here, r: read
    int64_t value;
    std::string text;
  };
  // Covers overwriting inside data still held back, reading right after writing, writing over the
  // tail, seeking 3 past the end before a write, and reads and overwrites after the 3 MiB write.
  // For example, "XY" lands at 2 and the read of 4 then ends at 8.
  const std::vector<TStep> steps = {
      {'w', 0, "%PDF-1.4\r\n"}, {'e', 0, ""}, {'w', 0, "1 0 obj"}, {'b', 2, ""},  {'w', 0, "XY"},
      {'c', 0, ""},              {'r', 4, ""}, {'e', 0, ""},       {'w', 0, big}, {'b', 10, ""},
      {'r', 3, ""},              {'c', -2, ""}, {'w', 0, "zz"},    {'e', -1, ""}, {'w', 0, "end"},
      {'e', 3, ""},              {'w', 0, "!"}, {'b', 0, ""},      {'r', 12, ""}};
  kor::MemoryStream expected;
  {
    TReplacingFileStream stream(path);
    for (const TStep& step : steps) {
      switch (step.op) {
        case 'w':
          stream.Write(step.text);
          expected.Write(step.text);
          break;
        case 'e':
        case 'b':
        case 'c': {
          const auto origin = step.op == 'e' ? kor::SeekOrigin::End
                              : step.op == 'b' ? kor::SeekOrigin::Begin
                                               : kor::SeekOrigin::Current;
          EXPECT_EQ(stream.Seek(step.value, origin), expected.Seek(step.value, origin)) << step.op << step.value;
          break;
        }
        case 'r': {
          std::string got(static_cast<size_t>(step.value), '\0'), want(got);
          EXPECT_EQ(stream.Read(got.data(), got.size()), expected.Read(want.data(), want.size()));
          EXPECT_EQ(got, want);
          break;
        }
      }
      // Size and position are compared after every step, not only at the end.
      EXPECT_EQ(stream.Size(), expected.Size());
      EXPECT_EQ(stream.Position(), expected.Position());
    }
    // Seeking to a negative position throws instead of clamping.
    EXPECT_THROW(stream.Seek(-1, kor::SeekOrigin::Begin), kor::EStreamError);
    stream.Commit();
  }
  // The committed file holds exactly the bytes of the memory stream.
  EXPECT_TRUE(kor::ReadFileBytes(path) == expected.Data());
  std::filesystem::remove_all(dir);
}

TEST(CreateFileIStream, OpensTheFileInTheAskedMode) {
  const std::filesystem::path dir = pagrin::testing::MakeTempDir();
  const std::string path = (dir / "data.bin").string();
  {
    // Create mode makes the file and Read mode opens an existing one, so a missing file throws
    // EKorError below.
    std::unique_ptr<kor::Stream> out = CreateFileIStream(path, kor::FileMode::Create);
    out->Write(std::string("%PDF"));
  }
  {
    std::unique_ptr<kor::Stream> in = CreateFileIStream(path, kor::FileMode::Read);
    EXPECT_EQ(in->Size(), 4);
    char bytes[4] = {};
    EXPECT_EQ(in->Read(bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "%PDF");
  }
  EXPECT_THROW(CreateFileIStream((dir / "missing.bin").string(), kor::FileMode::Read), kor::EKorError);
  std::filesystem::remove_all(dir);
}
