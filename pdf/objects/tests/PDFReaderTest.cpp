/*
 * Tests the PDF reader against files built in memory and against files written by this library's
 * writer. MiniPdf lays out a one-object file with exact byte offsets in its cross-reference table,
 * and ReadMini opens it and reads object 1, so each case checks the syntax of one value. Further
 * tests cover malformed input, the search for "startxref" from the end of the file, update
 * sections chained by /Prev, files rewritten by an external tool, and RC4-enciphered files, whose
 * key is recomputed here from the encryption dictionary. The RC4 primitive and its streaming
 * filter are tested last.
 */
#include "pdf/objects/PDFReader.h"

#include <gtest/gtest.h>

#include "platform/crypto/Crypto.h"

#include <algorithm>

#include "testsupport/pdf/PdfTestTools.h"
#include "platform/crypto/Crypto.h"

using namespace pagrin;
using kor::Variant;
using pagrin::testing::RunTool;

namespace {

// A file of one object holding `value`, with `trailing` bytes after the
// "startxref" line.
std::string MiniPdf(const std::string& value, const std::string& trailing = "%%EOF\n") {
  // Each offset is taken before its append, so the table points at the first byte of what follows.
  // The 9-byte header puts object 1 at 9, and its entry reads "0000000009 00000 n\r\n", the 20
  // bytes an entry takes.
  std::string pdf = "%PDF-1.4\n";
  const size_t object = pdf.size();
  pdf += "1 0 obj\n" + value + "\nendobj\n";
  const size_t xref = pdf.size();
  char entry[32];
  // "%010zu" pads the offset to ten digits; the 32-byte buffer holds the 20 characters and the
  // terminator.
  std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", object);
  // The subsection "0 2" lists the free head entry 0 and object 1, to match /Size 2. startxref
  // gives the offset of "xref", which was recorded before the table was appended.
  pdf += "xref\n0 2\n0000000000 65535 f\r\n" + std::string(entry) + "trailer\n<< /Size 2 >>\nstartxref\n" +
         std::to_string(xref) + "\n" + trailing;
  return pdf;
}

// Each call builds a fresh file and reader, so no case shares state with another.
Variant ReadMini(const std::string& value) {
  kor::MemoryStream stream(MiniPdf(value));
  TPDFFile file(stream, false);
  return file.ReadObject(1);
}

std::string Text(const Variant& v) { return v.ToString(); }

// Every string in a value, dictionaries and arrays included.
void CollectStrings(const Variant& v, std::vector<std::string>& out, int depth = 0) {
  // The depth bound stops the recursion on deeply nested values; 50 levels is far beyond anything
  // the sample documents hold.
  if (depth > 50) return;
  if (v.IsText()) {
    out.push_back(v.ToString());
  } else if (auto* array = PDFObjectOf<TPDFArray>(v)) {
    for (int32_t i = 0; i < array->count; ++i) CollectStrings(array->Get(i), out, depth + 1);
  } else if (auto* dict = PDFObjectOf<TPDFDictionary>(v)) {
    // Only a dictionary's values are visited, by index; its keys are not collected.
    for (int32_t i = 0; i < dict->Count(); ++i) {
      Variant member;
      dict->GetValue(i, member);
      CollectStrings(member, out, depth + 1);
    }
  }
}

// A document of our writer with strings to read back: the catalog carries
// some, a page shows one.
std::string WriteSample(const std::filesystem::path& dir) {
  const std::string path = (dir / "sample.pdf").string();
  TReplacingFileStream stream(path);
  TPDFFile file(stream);
  kor::MemoryStream content("BT /F1 12 Tf 72 712 Td (Sparing) Tj ET");
  Variant contents = file.NewStream(content, {});
  Variant font = file.NewDictionary({Variant("Type"), MakePDFName("Font"), Variant("Subtype"), MakePDFName("Type1"),
                                     Variant("BaseFont"), MakePDFName("Helvetica")},
                                    true);
  // The font, the page and the pages root are each written with WriteObject once they are
  // complete. The catalog is assigned to Root and left to Finish.
  file.WriteObject(font);
  Variant page = file.NewDictionary(
      {Variant("Type"), MakePDFName("Page"), Variant("Parent"), file.PagesRoot(), Variant("MediaBox"),
       Variant(std::vector<Variant>{Variant(int32_t{0}), Variant(int32_t{0}), Variant(int32_t{595}),
                                    Variant(int32_t{842})}),
       Variant("Resources"),
       file.NewDictionary({Variant("Font"), file.NewDictionary({Variant("F1"), font}, false)}, false),
       Variant("Contents"), contents},
      true);
  file.WriteObject(page);
  auto* pages = PDFObjectOf<TPDFDictionary>(file.PagesRoot());
  pages->SetTypeName("Pages");
  // Kids holds a reference built from the page's object number rather than the page itself.
  pages->SetProperty("Kids", Variant(std::vector<Variant>{MakePDFReference(&file, PDFObjectNumber(page))}));
  pages->SetProperty("Count", Variant(int32_t{1}));
  file.WriteObject(file.PagesRoot());
  // PenvikNote holds a byte above 127, parentheses, a backslash and a newline, so writing it and
  // reading it back has to escape and unescape each of them. Later tests look for this exact
  // string.
  file.Root() = file.NewDictionary({Variant("Type"), MakePDFName("Catalog"), Variant("Pages"), file.PagesRoot(),
                                    Variant("Lang"), Variant("nb-NO"), Variant("PenvikNote"),
                                    Variant(std::string("Sparem\xE5l (2026) \\ slutt\n")),
                                    Variant("PenvikList"),
                                    Variant(std::vector<Variant>{Variant("en"), Variant("to")})},
                                   true);
  // Commit comes after Finish, so the file that is committed holds the finished document.
  file.Finish();
  stream.Commit();
  return path;
}

kor::Variant OpenAndReadAll(const std::string& path, std::vector<std::string>& strings) {
  kor::FileStream stream(path, kor::FileMode::Read);
  TPDFFile file(stream, false);
  // Object 0 is the free head of the table, so objects run from 1 to Size − 1. A Size above 3
  // means at least three objects besides entry 0.
  EXPECT_GT(file.Size(), 3);
  for (int32_t n = 1; n < file.Size(); ++n) {
    Variant object;
    // A failing object is reported with its number and the loop goes on, so one bad object does
    // not hide the others.
    EXPECT_NO_THROW(object = file.ReadObject(static_cast<uint32_t>(n))) << "object " << n;
    CollectStrings(object, strings);
  }
  // Root may be a reference, so it is resolved before the catalog's type is checked.
  Variant root = ResolveReference(file.Root());
  auto* catalog = PDFObjectOf<TPDFDictionary>(root);
  EXPECT_NE(catalog, nullptr);
  if (catalog) {
    EXPECT_EQ(catalog->TypeName(), "Catalog");
  }
  return file.Root();
}

}  // namespace

TEST(PDFReader, Values) {
  struct Case {
    std::string pdf;
    std::string text;
  };
  // Each case pairs a string's source with the bytes it must read as. Balanced parentheses need no
  // escape, and "\101" is octal for 'A'. A hex string with an odd digit count gets a trailing 0,
  // so "<414>" reads as 41 40, and blanks between hex digits are ignored. An octal escape stops at
  // the first non-octal character. An unknown escape such as "\q" keeps only the character, and a
  // backslash before LF or CRLF joins the two lines.
  const Case strings[] = {
      {"(a(b)c)", "a(b)c"},
      {"(\\101\\n)", "A\n"},
      {"<414>", "A@"},
      {"< 41 4 2 >", "AB"},
      {"(\\1a\\12b)", "\x01" "a\nb"},  // one to three octal digits
      {"(\\(\\)\\\\\\t\\r\\b\\f\\q)", "()\\\t\r\b\fq"},
      {"(a\\\nb\\\r\nc)", "abc"},
      {"()", ""},
  };
  for (const Case& c : strings) {
    Variant v = ReadMini(c.pdf);
    EXPECT_TRUE(v.IsText()) << c.pdf;
    EXPECT_EQ(Text(v), c.text) << c.pdf;
  }
  // "12 0 R" reads as one reference, not as two numbers and a word.
  Variant reference = ReadMini("12 0 R");
  EXPECT_TRUE(IsPDFReference(reference));
  EXPECT_EQ(PDFObjectNumber(reference), 12u);
  // A leading sign and a real with no digit before the point are both accepted.
  EXPECT_EQ(ReadMini("-17").ToInt32(), -17);
  EXPECT_EQ(ReadMini("+7").ToInt32(), 7);
  EXPECT_DOUBLE_EQ(ReadMini("-3.25").ToDouble(), -3.25);
  EXPECT_DOUBLE_EQ(ReadMini(".5").ToDouble(), 0.5);
  EXPECT_TRUE(ReadMini("null").IsNull());
  EXPECT_TRUE(ReadMini("true").ToBoolean());
  EXPECT_FALSE(ReadMini("false").ToBoolean());
  Variant name = ReadMini("/Helvetica");
  EXPECT_TRUE(IsPDFName(name));
  EXPECT_EQ(Text(name), "Helvetica");

  // The seven members are 12, 0, 5, the reference 12 0 R, the name N, the string x and the array
  // [1]. Two integers form a reference only when R follows, so the "12 0" before 5 stays two
  // numbers.
  Variant array = ReadMini("[12 0 5 12 0 R/N(x)[1]]");
  auto* a = PDFObjectOf<TPDFArray>(array);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->count, 7);
  EXPECT_EQ(a->Get(0).ToInt32(), 12) << "12 0 without R is a number";
  EXPECT_EQ(a->Get(2).ToInt32(), 5);
  EXPECT_TRUE(IsPDFReference(a->Get(3)));
  EXPECT_EQ(Text(a->Get(4)), "N");
  EXPECT_EQ(Text(a->Get(5)), "x");

  // The comment after 3 is skipped up to the end of its line, and nested arrays and dictionaries
  // are read as members. The dictionary takes object number 1 from the object it was read as.
  Variant dict = ReadMini("<< /Type /Font /Size 3 % a comment\n /Kids [1 0 R] /Inner << /A (b) >> >>");
  auto* d = PDFObjectOf<TPDFDictionary>(dict);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->TypeName(), "Font");
  EXPECT_EQ(d->ObjectNumber(), 1u);
  Variant size;
  d->GetProperty("Size", size);
  EXPECT_EQ(size.ToInt32(), 3);
}

TEST(PDFReader, MalformedValuesRaise) {
  struct Case {
    std::string pdf;
    std::string message;
  };
  // Each case gives the exact message of its error. The first is a number where a key must be. The
  // next two are a byte that starts no value, at top level and as a member. The last two are 5000
  // unclosed brackets, bare and inside a dictionary, which the reader refuses by depth.
  const Case cases[] = {
      {"<< 1 2 >>", "Name expected!!"},
      {"@", "Uventa symbol !!!"},
      {"<< /A @ >>", "Uventa symbol !!!"},
      {std::string(5000, '['), "PDF values are nested too deeply"},
      {"<< /A " + std::string(5000, '[') + " >>", "PDF values are nested too deeply"},
  };
  for (const Case& c : cases) {
    try {
      ReadMini(c.pdf);
      ADD_FAILURE() << c.pdf.substr(0, 20) << ": no error";
    } catch (const kor::EKorError& e) {
      EXPECT_EQ(e.what(), c.message) << c.pdf.substr(0, 20);
    }
  }
  // An unterminated string runs into the end of the data and raises the stream's end-of-source
  // error, not EPDFError.
  EXPECT_THROW(ReadMini("(unclosed"), ERtfSourceEnded);
  kor::MemoryStream stream(MiniPdf("1"));
  TPDFFile file(stream, false);
  // The table has entries 0 and 1 only, and entry 0 is the free head, so 0, 2 and any larger
  // number are refused.
  EXPECT_THROW(file.ReadObject(2), EPDFError) << "past the cross-reference table";
  EXPECT_THROW(file.ReadObject(99999), EPDFError);
  EXPECT_THROW(file.ReadObject(0), EPDFError);

  // A subsection that claims object numbers far beyond PDF's limit.
  std::string huge = MiniPdf("1");
  // The subsection's first number is replaced to claim object numbers near 444 million, and
  // reading the table in the constructor must raise EPDFError.
  huge.replace(huge.find("xref\n0 2"), 9, "xref\n444444444 2");
  kor::MemoryStream hugeStream(huge);
  EXPECT_THROW(TPDFFile(hugeStream, false), EPDFError);
}

TEST(PDFReader, StartxrefIsSearchedFromTheEnd) {
  struct Case {
    std::string trailing;
    bool found;
  };
  const Case cases[] = {
      {"%%EOF\n", true},                         // within the last 20 bytes
      {"%%EOF\n" + std::string(30, ' '), true},  // needs the second try
      {std::string(500, '\n'), true},
      {std::string(4096 - 4, '\n'), true},  // the word across two blocks read from the end
      {std::string(20000, ' '), true},
  };
  // However far the trailing bytes push "startxref" from the end, object 1 must still be found
  // through it.
  for (const Case& c : cases) {
    kor::MemoryStream stream(MiniPdf("(x)", c.trailing));
    TPDFFile file(stream, false);
    EXPECT_EQ(Text(file.ReadObject(1)), "x");
  }
  // For a file with no "startxref" and for an empty stream, the constructor's error must name the
  // word.
  for (const std::string& bad : {std::string("%PDF-1.4\nno cross-reference at all\n"), std::string()}) {
    kor::MemoryStream stream(bad);
    try {
      TPDFFile file(stream, false);
      ADD_FAILURE() << "no error";
    } catch (const EPDFError& e) {
      EXPECT_NE(std::string(e.what()).find("startxref"), std::string::npos) << e.what();
    }
  }
}

// Found with a 320 KB file without "startxref": every step of the search
// read the file's tail again. Each byte is read once now.
TEST(PDFReader, TheSearchForStartxrefReadsTheFileOnce) {
  // CountingStream adds up the bytes each Read returns, so the test sees how much of the file the
  // reader fetched.
  struct CountingStream : kor::MemoryStream {
    using kor::MemoryStream::MemoryStream;
    size_t Read(void* buffer, size_t count) override {
      const size_t n = kor::MemoryStream::Read(buffer, count);
      read += n;
      return n;
    }
    size_t read = 0;
  };
  const std::string noXref = "%PDF-1.4\n" + std::string(320 * 1024, 'x');
  CountingStream stream(noXref);
  EXPECT_THROW(TPDFFile(stream, false), EPDFError);
  // The bound allows the whole file once plus one 4096-byte block.
  EXPECT_LE(stream.read, noXref.size() + 4096) << "bytes read of a file of " << noXref.size();
  // The word far from the end is still the last one of the file.
  CountingStream far(MiniPdf("(x)", "%%EOF\n" + std::string(100000, ' ')));
  TPDFFile file(far, false);
  EXPECT_EQ(Text(file.ReadObject(1)), "x");
  // Three times the file's size covers the backward search and the reads of the table and the
  // object.
  EXPECT_LE(far.read, 3 * far.Size()) << "the search and the reading of the tables and objects";
}

TEST(PDFReader, UpdateSectionsFollowPrevOnceAndTheNewestEntryWins) {
  const std::string base = MiniPdf("(old)");
  // "startxref\n" is 10 characters long, so the number after it is the base file's table offset.
  const size_t oldXref = std::stoul(base.substr(base.rfind("startxref") + 10));
  // When cyclic is set, /Prev points at the update's own table, and reading it must still end with
  // the same results.
  for (bool cyclic : {false, true}) {
    std::string pdf = base;
    const size_t object = pdf.size();
    // The update appends a new version of object 1 and a new object 2 after the base file. Its
    // subsection "1 2" lists both, and object holds the offset of the first appended byte.
    pdf += "1 0 obj\n(new)\nendobj\n2 0 obj\n(two)\nendobj\n";
    const size_t two = pdf.rfind("2 0 obj");
    const size_t xref = pdf.size();
    char entries[80];
    std::snprintf(entries, sizeof entries, "%010zu 00000 n\r\n%010zu 00000 n\r\n", object, two);
    pdf += "xref\n1 2\n" + std::string(entries) + "trailer\n<< /Size 3 /Prev " +
           std::to_string(cyclic ? xref : oldXref) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    kor::MemoryStream stream(pdf);
    TPDFFile file(stream, false);
    // Size 3 comes from the update's trailer, not from the base file's /Size 2.
    EXPECT_EQ(file.Size(), 3);
    EXPECT_EQ(Text(file.ReadObject(1)), "new") << "the update's entry wins";
    EXPECT_EQ(Text(file.ReadObject(2)), "two");
  }
}

TEST(PDFReader, ReadsEveryObjectOfAQpdfFile) {
  const auto dir = pagrin::testing::MakeTempDir();
  const std::string sample = WriteSample(dir);
  const std::string rewritten = (dir / "qpdf.pdf").string();
  int status = 0;
  // The external tool rewrites the sample with object streams disabled, so every object is written
  // as a plain indirect object.
  const std::string out =
      RunTool("qpdf --object-streams=disable '" + sample + "' '" + rewritten + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::string> ours, theirs;
  OpenAndReadAll(sample, ours);
  OpenAndReadAll(rewritten, theirs);
  // The rewritten file must still hold the note string byte for byte.
  EXPECT_NE(std::find(theirs.begin(), theirs.end(), "Sparem\xE5l (2026) \\ slutt\n"), theirs.end());
  // Sorting makes the comparison ignore the order in which each writer numbered its objects.
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  EXPECT_EQ(ours, theirs);
  std::filesystem::remove_all(dir);
}

TEST(PDFReader, DeciphersTheStringsOfAnRc4File) {
  const auto dir = pagrin::testing::MakeTempDir();
  const std::string sample = WriteSample(dir);
  const std::string enciphered = (dir / "rc4.pdf").string(), plain = (dir / "plain.pdf").string();
  int status = 0;
  // The file is enciphered with an empty user password and a 40-bit key. A plain copy made by
  // deciphering it with the same tool serves as the reference.
  std::string out = RunTool("qpdf --allow-weak-crypto --object-streams=disable --encrypt \"\" owner 40 -- '" +
                                sample + "' '" + enciphered + "'",
                            &status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("qpdf --decrypt --object-streams=disable '" + enciphered + "' '" + plain + "'", &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::string> deciphered, reference;
  {
    kor::FileStream stream(enciphered, kor::FileMode::Read);
    TPDFFile file(stream, false);
    // A 40-bit file key is 5 bytes; the key for object 1 is checked to be 10 bytes.
    EXPECT_EQ(file.FileKey().size(), 5u);
    EXPECT_EQ(file.ObjectKey(1).size(), 10u);
  }
  OpenAndReadAll(enciphered, deciphered);
  OpenAndReadAll(plain, reference);
  // The file IDs and the O and U strings of the encryption dictionary are
  // not enciphered, and the plain file has no encryption dictionary.
  auto isId = [](const std::string& s) { return s.size() == 16 || s.size() == 32; };
  // Dropping every string of 16 or 32 bytes from both sides would also drop document strings of
  // those lengths; the sample's strings have other lengths.
  deciphered.erase(std::remove_if(deciphered.begin(), deciphered.end(), isId), deciphered.end());
  reference.erase(std::remove_if(reference.begin(), reference.end(), isId), reference.end());
  std::sort(deciphered.begin(), deciphered.end());
  std::sort(reference.begin(), reference.end());
  EXPECT_EQ(deciphered, reference);
  EXPECT_NE(std::find(deciphered.begin(), deciphered.end(), "Sparem\xE5l (2026) \\ slutt\n"), deciphered.end());
  {
    kor::FileStream stream(enciphered, kor::FileMode::Read);
    TPDFFile file(stream, false);
    // The encryption dictionary is resolved as a TEncryptionDict, so that R, O and P are read as
    // its members.
    const Variant held = ResolveReference(file.Encrypt(), &TEncryptionDict::StaticClass());
    auto* encrypt = PDFObjectOf<TEncryptionDict>(held);
    ASSERT_NE(encrypt, nullptr);
    EXPECT_EQ(encrypt->R, 2);
    EXPECT_EQ(encrypt->O.size(), 32u);
    // O read again after the key is set is still the O the key came from.
    static const unsigned char pad[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                          0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                          0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
    // The key is rebuilt as the first 5 bytes of the MD5 of pad, then O, then P as four bytes low
    // byte first, then the first file ID. A P of 0xFFFFFFFC adds FC FF FF FF. It must equal
    // FileKey.
    std::string hashed(reinterpret_cast<const char*>(pad), 32);
    hashed += encrypt->O;
    for (int shift = 0; shift < 32; shift += 8)
      hashed += static_cast<char>((static_cast<uint32_t>(encrypt->P) >> shift) & 0xFF);
    hashed += PDFObjectOf<TPDFArray>(file.ID())->Get(0).ToString();
    EXPECT_EQ(file.FileKey(), platform::crypto::Md5(hashed).substr(0, 5)) << "O is read as it stands";
  }
  std::filesystem::remove_all(dir);
}

TEST(RC4, KnownVectorsAndKeyLengths) {
  // Two fixed vectors, then a round trip: enciphering twice with one key gives back the text.
  EXPECT_EQ(RC4Crypt("Key", "Plaintext"), std::string("\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3", 9));
  EXPECT_EQ(RC4Crypt("Wiki", "pedia"), std::string("\x10\x21\xBF\x04\x20", 5));
  EXPECT_EQ(RC4Crypt("Key", RC4Crypt("Key", "round trip")), "round trip");
  // An empty key and a key of 257 bytes are both refused.
  EXPECT_THROW(RC4Crypt("", "x"), kor::EKorError);
  EXPECT_THROW(RC4Crypt(std::string(257, 'k'), "x"), kor::EKorError);
  // The indices carry on from call to call; reading through the filter deciphers.
  TRc4Filter split("Key", nullptr);
  std::string text = "Plaintext";
  // With no source stream the filter is used only through Crypt, which enciphers in place. Two
  // calls of 4 and 5 bytes must match one call over all 9.
  split.Crypt(text.data(), 4);
  split.Crypt(text.data() + 4, 5);
  EXPECT_EQ(text, RC4Crypt("Key", "Plaintext"));
  kor::MemoryStream cipher(RC4Crypt("Key", "Plaintext"));
  // Reading through a filter over the ciphertext yields the plaintext.
  TRc4Filter reader("Key", &cipher);
  char buffer[9];
  EXPECT_EQ(reader.Read(buffer, 9), 9u);
  EXPECT_EQ(std::string(buffer, 9), "Plaintext");
}
