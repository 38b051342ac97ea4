/*
 * Exercises the zip code end to end. TZipFile writes and reads archives, UnzipFiles and
 * ZipExtractEntry extract them into folders, and TZip packs files, folders and patterns, while the
 * external unzip, 7z and zip tools check that these archives agree with the tools' own. Each
 * ZipTest gets a fresh temporary folder from SetUp, which TearDown removes, and every file name
 * goes through Path. Several tests patch bytes at fixed ZIP offsets to provoke CRC, authentication
 * and size errors, then compare the exception texts through ErrorOf.
 */
#include "library/streams/Zip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <random>

#include "library/streams/KorZlib.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

// Returns the what() text of an EKorError thrown by the action, or "(no error)" when nothing is
// thrown; other exception types pass through to the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EKorError& e) {
    return e.what();
  }
  return "(no error)";
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the Xs in place, so afterwards pattern holds the name of the folder it
    // made.
    char pattern[] = "/tmp/penvik-zip-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a tool in the temp folder; true when it exits with 0.
  bool Run(const std::string& command) const {
    // The cd makes the archive names in each command resolve inside the temp folder. Output is
    // discarded, so only the exit status counts.
    std::string line = "cd '" + dir_ + "' && " + command + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }

  // Writes one archive of named entries with our writer.
  void WriteArchive(const std::string& archive, const std::vector<std::pair<std::string, std::string>>& files,
                    const std::string& password = "", int method = 8, int encryption = -1) {
    // Every entry gets the same fixed time stamp. Method 8 is deflate and 0 is stored. An
    // encryption of -1 keeps whatever SetPassword chose, which for a non-empty password is WinZip
    // AES (see EncryptionKinds), so SetEncryption must come after SetPassword to override it.
    TZipFile zip(Path(archive), FileMode::Create);
    for (const auto& [name, data] : files) {
      TZipHdr& entry = zip.AddEntry(name, 1700000000);
      entry.SetActualMethod(static_cast<uint16_t>(method));
      entry.SetPassword(password);
      if (encryption >= 0) entry.SetEncryption(encryption);
      MemoryStream source(data);
      zip.WriteCurrent(source);
    }
    zip.Close();
  }

  std::string ReadEntry(const std::string& archive, const std::string& name, const std::string& password = "") {
    TZipFile zip(Path(archive), FileMode::Read);
    // The lookup ignores case and takes backslashes. On a miss the EXPECT records the failure and
    // the empty result lets the test carry on.
    int index = zip.IndexOf(name);
    EXPECT_GE(index, 0) << name;
    if (index < 0) return "";
    MemoryStream out;
    zip.ReadEntry(zip.Entry(index), out, password);
    return out.Data();
  }

  std::string dir_;
};

// The same seed always gives the same text, so a caller can rebuild it to compare. resize trims
// the last line so the length is exactly n.
std::string Text(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < n) s += "linje " + std::to_string(gen() % 1000) + " med tekst\n";
  s.resize(n);
  return s;
}

}  // namespace

TEST_F(ZipTest, OurArchivesPassUnzipAnd7z) {
  std::string big = Text(300000, 1);
  // Covers an empty entry, one large enough to span many deflate blocks, and a name with a
  // backslash.
  WriteArchive("plain.zip", {{"tom.txt", ""}, {"stor.txt", big}, {"Mappe\\Fil.txt", "fil i mappe"}});
  WriteArchive("stored.zip", {{"stor.txt", big}}, "", 0);
  WriteArchive("traditional.zip", {{"stor.txt", big}, {"liten.txt", "x"}}, "hemmelig", 8, zeTraditional);
  WriteArchive("aes.zip", {{"stor.txt", big}, {"liten.txt", "abc"}, {"tom.txt", ""}}, "hemmelig");
  EXPECT_TRUE(Run("unzip -t plain.zip"));
  EXPECT_TRUE(Run("unzip -t stored.zip"));
  EXPECT_TRUE(Run("unzip -t -P hemmelig traditional.zip"));
  // A wrong password must fail, which shows the entries really are encrypted.
  EXPECT_FALSE(Run("unzip -t -P feil traditional.zip"));
  EXPECT_TRUE(Run("7z t -phemmelig aes.zip"));
  EXPECT_FALSE(Run("7z t -pfeil aes.zip"));
  // The folder separator is "/" in the archive.
  ASSERT_TRUE(Run("unzip -q plain.zip -d ut"));
  EXPECT_EQ(ReadFileBytes(Path("ut/Mappe/Fil.txt")), "fil i mappe");
  EXPECT_EQ(ReadFileBytes(Path("ut/stor.txt")), big);

  // And we read back what we wrote.
  EXPECT_EQ(ReadEntry("plain.zip", "mappe\\fil.TXT"), "fil i mappe");
  EXPECT_EQ(ReadEntry("stored.zip", "stor.txt"), big);
  EXPECT_EQ(ReadEntry("traditional.zip", "stor.txt", "hemmelig"), big);
  EXPECT_EQ(ReadEntry("aes.zip", "stor.txt", "hemmelig"), big);
  EXPECT_EQ(ReadEntry("aes.zip", "tom.txt", "hemmelig"), "");
}

TEST_F(ZipTest, EmptyFileRecords) {
  WriteArchive("tom.zip", {{"tom.txt", ""}});
  std::string bytes = ReadFileBytes(Path("tom.zip"));
  // Local header (30 + 7) with deflate's empty end block, central header
  // (46 + 7), end record (22).
  ASSERT_EQ(bytes.size(), 37u + 2u + 53u + 22u);
  EXPECT_EQ(bytes.substr(0, 4), "PK\x03\x04");
  // An empty input still deflates to the two bytes 03 00, so the compressed size is 2 while the
  // uncompressed size and the CRC are 0.
  EXPECT_EQ(bytes.substr(37, 2), std::string("\x03\x00", 2));
  TZipFile zip(Path("tom.zip"), FileMode::Read);
  ASSERT_EQ(zip.Count(), 1);
  const TZipHeaderFields& h = zip.Entry(0).Header;
  EXPECT_EQ(h.Method, 8);
  EXPECT_EQ(h.Crc32, 0u);
  EXPECT_EQ(h.CompressedSize, 2u);
  EXPECT_EQ(h.UncompressedSize, 0u);
  EXPECT_EQ(h.LocalHeaderOffset, 0u);
  // The central header begins right after those two bytes, at 37 + 2 = 39.
  EXPECT_EQ(bytes.substr(39, 4), "PK\x01\x02");
  EXPECT_EQ(ReadEntry("tom.zip", "tom.txt"), "");
  EXPECT_TRUE(Run("unzip -t tom.zip"));
}

TEST_F(ZipTest, AesEntriesFollowTheWinZipLayout) {
  WriteArchive("aes.zip", {{"a.txt", "samme"}, {"b.txt", "samme"}}, "hemmelig");
  TZipFile zip(Path("aes.zip"), FileMode::Read);
  ASSERT_EQ(zip.Count(), 2);
  TZipHdr& a = zip.Entry(0);
  EXPECT_EQ(a.Encryption(), zeWinZipAes);
  // Method 99 marks an AES entry, while the real method, deflate, is kept in the 11-byte extra
  // field and returned by ActualMethod.
  EXPECT_EQ(a.Header.Method, 99);
  EXPECT_EQ(a.Header.VersionNeeded, 20);
  EXPECT_EQ(a.ExtraField, std::string("\x01\x99\x07\x00\x02\x00" "AE\x01\x08\x00", 11));
  EXPECT_EQ(a.AesVendorVersion(), 2);
  EXPECT_EQ(a.AesStrength(), 1);
  EXPECT_EQ(a.ActualMethod(), 8);
  // salt 8 + verifier 2 + data + code 10
  EXPECT_GE(a.Header.CompressedSize, 20u);

  // Each entry gets its own salt.
  std::string bytes = ReadFileBytes(Path("aes.zip"));
  // The data starts after the 30-byte local header, the 5 bytes of the name and the 11 bytes of
  // the extra field, and begins with the 8-byte salt. Both entries hold the same text, so
  // differing salts cannot come from the content.
  size_t dataA = a.Header.LocalHeaderOffset + 30 + 5 + 11;
  size_t dataB = zip.Entry(1).Header.LocalHeaderOffset + 30 + 5 + 11;
  EXPECT_NE(bytes.substr(dataA, 8), bytes.substr(dataB, 8));

  MemoryStream out;
  // Here the reader reports a wrong password, which is a different message from a failed
  // authentication.
  EXPECT_EQ(ErrorOf([&] { zip.ReadEntry(a, out, "feil"); }), "Feil passord!");
}

TEST_F(ZipTest, FlippedAesByteFailsAuthentication) {
  std::string data = Text(50000, 2);
  for (int method : {0, 8}) {
    WriteArchive("aes.zip", {{"a.txt", data}}, "hemmelig", method);
    std::string bytes = ReadFileBytes(Path("aes.zip"));
    // 10 skips the salt and the verifier, so the flipped byte lies 100 bytes into the encrypted
    // data, for both stored and deflated entries.
    size_t dataStart = 30 + 5 + 11 + 10;
    bytes[dataStart + 100] ^= 0x10;
    WriteFileBytes(Path("aes.zip"), bytes);
    // The test expects the authentication error for both methods, not a decompression or CRC
    // error.
    EXPECT_EQ(ErrorOf([&] { ReadEntry("aes.zip", "a.txt", "hemmelig"); }), "Autentisering feila!!") << method;
  }
}

TEST_F(ZipTest, AesVendorVersionOneChecksTheCrc) {
  WriteArchive("aes.zip", {{"a.txt", "innhold"}}, "hemmelig");
  std::string bytes = ReadFileBytes(Path("aes.zip"));
  TCRC32hash crc;
  crc.Update("innhold", 7);
  // Turn the entry into AE-1, first with a CRC of 0, then with the right one,
  // in the local and the central header.
  auto patch = [&](uint32_t value) {
    // The byte after each extra field's 4-byte id and size is the low byte of the vendor version,
    // set here to 1.
    for (size_t at = 0; (at = bytes.find("\x01\x99\x07\x00", at)) != std::string::npos; at += 4) bytes[at + 4] = 1;
    for (size_t at = 0; (at = bytes.find("PK", at)) != std::string::npos; at += 2) {
      // After "PK", 3 marks a local header, whose CRC sits at offset 14, and 1 a central header,
      // whose CRC sits at offset 16. Any other "PK", such as the end record's, gives 0 and is
      // skipped.
      size_t crcAt = bytes[at + 2] == 3 ? at + 14 : bytes[at + 2] == 1 ? at + 16 : 0;
      for (int i = 0; crcAt && i < 4; ++i) bytes[crcAt + i] = static_cast<char>(value >> (8 * i));
    }
    WriteFileBytes(Path("aes.zip"), bytes);
  };
  patch(0);
  // With vendor version 1 the reader checks the CRC, so a CRC of 0 fails and the true one passes.
  EXPECT_EQ(ErrorOf([&] { ReadEntry("aes.zip", "a.txt", "hemmelig"); }), "Feil CRC!");
  patch(crc.Value());
  EXPECT_EQ(ReadEntry("aes.zip", "a.txt", "hemmelig"), "innhold");
  EXPECT_TRUE(Run("7z t -phemmelig aes.zip"));
}

TEST_F(ZipTest, ReadsWhatOtherToolsWrite) {
  std::string big = Text(200000, 3);
  WriteFileBytes(Path("stor.txt"), big);
  WriteFileBytes(Path("liten.txt"), "hei");
  fs::create_directory(Path("sub"));
  WriteFileBytes(Path("sub/c.txt"), "i mappe");
  ASSERT_TRUE(Run("zip -q -r deflated.zip stor.txt liten.txt sub"));
  ASSERT_TRUE(Run("zip -q -0 stored.zip stor.txt"));
  ASSERT_TRUE(Run("zip -q -P hemmelig traditional.zip stor.txt"));
  // Sizes and CRC only in a trailing data descriptor, also with a password.
  ASSERT_TRUE(Run("zip -q -fd -fz- descriptor.zip stor.txt liten.txt"));
  ASSERT_TRUE(Run("zip -q -fd -fz- -P hemmelig descriptor-pw.zip stor.txt"));
  ASSERT_TRUE(Run("7z a -tzip -mem=AES256 -phemmelig aes256.zip stor.txt liten.txt"));
  // -mx=0 makes the AES-128 entry stored rather than deflated.
  ASSERT_TRUE(Run("7z a -tzip -mem=AES128 -mx=0 -phemmelig aes128.zip stor.txt"));

  EXPECT_EQ(ReadEntry("deflated.zip", "stor.txt"), big);
  EXPECT_EQ(ReadEntry("deflated.zip", "sub\\c.txt"), "i mappe");
  EXPECT_EQ(ReadEntry("stored.zip", "stor.txt"), big);
  EXPECT_EQ(ReadEntry("traditional.zip", "stor.txt", "hemmelig"), big);
  EXPECT_EQ(ReadEntry("descriptor.zip", "stor.txt"), big);
  EXPECT_EQ(ReadEntry("descriptor.zip", "liten.txt"), "hei");
  EXPECT_EQ(ReadEntry("descriptor-pw.zip", "stor.txt", "hemmelig"), big);
  EXPECT_EQ(ReadEntry("aes256.zip", "stor.txt", "hemmelig"), big);
  EXPECT_EQ(ReadEntry("aes256.zip", "liten.txt", "hemmelig"), "hei");
  EXPECT_EQ(ReadEntry("aes128.zip", "stor.txt", "hemmelig"), big);
  // A wrong password for an archive written by 7z gives the same message as one written by
  // TZipFile.
  EXPECT_EQ(ErrorOf([&] { ReadEntry("aes256.zip", "stor.txt", "feil"); }), "Feil passord!");

  // The whole archive, folder entries included, through UnzipFiles.
  EXPECT_EQ(UnzipFiles(Path("deflated.zip"), Path("ut"), nullptr, ""), 0);
  EXPECT_EQ(ReadFileBytes(Path("ut/sub/c.txt")), "i mappe");
  EXPECT_EQ(ReadFileBytes(Path("ut/stor.txt")), big);
}

TEST_F(ZipTest, WrongTraditionalPasswordAndCorruptData) {
  // PENVIK_TEST_DATA points to a prepared archive with one traditionally encrypted entry.
  std::string fixture = std::string(PENVIK_TEST_DATA) + "/zip/traditional.zip";
  TZipFile zip(fixture, FileMode::Read);
  ASSERT_EQ(zip.Count(), 1);
  MemoryStream out;
  zip.ReadEntry(zip.Entry(0), out, "hemmelig");
  EXPECT_EQ(out.Data(), "Innhold i en kryptert fil.\n");
  // A wrong traditional password has its own message, distinct from the AES one.
  EXPECT_EQ(ErrorOf([&] { zip.ReadEntry(zip.Entry(0), out, "feil"); }), "Feil passord for zip-fil");

  // A stored entry with a changed byte fails its CRC.
  WriteArchive("stored.zip", {{"a.txt", "innhold"}}, "", 0);
  std::string bytes = ReadFileBytes(Path("stored.zip"));
  // 30 + 5 is the first data byte of the stored entry "a.txt", so the content changes and only the
  // CRC can catch it.
  bytes[30 + 5] ^= 1;
  WriteFileBytes(Path("stored.zip"), bytes);
  EXPECT_EQ(ErrorOf([&] { ReadEntry("stored.zip", "a.txt"); }), "Feil CRC!");
}

TEST_F(ZipTest, FindsTheEndRecordBehindAComment) {
  for (size_t comment : {size_t{1000}, size_t{65535}}) {
    WriteArchive("c.zip", {{"a.txt", Text(2000, 4)}}, "", 0);
    std::string bytes = ReadFileBytes(Path("c.zip"));
    // The last two bytes of the end record hold the comment length. Writing 65535, the largest
    // length, forces the search for the record back across the whole comment.
    bytes[bytes.size() - 2] = static_cast<char>(comment & 0xFF);
    bytes[bytes.size() - 1] = static_cast<char>(comment >> 8);
    bytes += std::string(comment, 'k');
    WriteFileBytes(Path("c.zip"), bytes);
    EXPECT_EQ(ReadEntry("c.zip", "a.txt"), Text(2000, 4)) << comment;
  }
  WriteFileBytes(Path("not.zip"), std::string(70000, 'x'));
  // 70000 bytes with no end record are rejected when the archive is opened.
  EXPECT_EQ(ErrorOf([&] { TZipFile zip(Path("not.zip"), FileMode::Read); }), "Not a zip file!");
  TZipFile missing(Path("missing.zip"), FileMode::Read);
  // A missing file opened for reading gives an empty archive, not an error.
  EXPECT_EQ(missing.Count(), 0);
}

TEST_F(ZipTest, NamesUseCodePage850AndForwardSlashes) {
  WriteArchive("n.zip", {{"Mappe\\Bj\xF8rn.txt", "x"}});
  std::string bytes = ReadFileBytes(Path("n.zip"));
  // In the archive the name is stored in code page 850 with forward slashes; FileName turns it
  // back into Windows-1252 with backslashes.
  EXPECT_NE(bytes.find("Mappe/Bj\x9Brn.txt"), std::string::npos);
  TZipFile zip(Path("n.zip"), FileMode::Read);
  EXPECT_EQ(zip.Entry(0).FileName(), "Mappe\\Bj\xF8rn.txt");
}

TEST_F(ZipTest, ExtractionStaysInsideTheFolder) {
  // Each name tries to leave the folder: by parent steps with either slash, by an absolute path, a
  // path from the root or a drive letter.
  for (const char* name : {"..\\x.txt", "a/../../x.txt", "/tmp/x.txt", "\\x.txt", "C:\\x.txt", "C:x.txt"}) {
    WriteArchive("evil.zip", {{"ok.txt", "ok"}, {name, "ond"}});
    fs::remove_all(Path("ut"));
    // The target is ut/inne, so checking ut/x.txt and x.txt covers one and two levels above it.
    EXPECT_EQ(UnzipFiles(Path("evil.zip"), Path("ut/inne"), nullptr, ""), -1) << name;
    EXPECT_EQ(ReadFileBytes(Path("ut/inne/ok.txt")), "ok");  // what came before stays
    EXPECT_FALSE(fs::exists(Path("ut/x.txt"))) << name;
    EXPECT_FALSE(fs::exists(Path("x.txt"))) << name;
  }
  // A link planted in the folder does not lead out of it.
  fs::create_directories(Path("ut2"));
  // The link points at the test folder itself, so y.txt written through it would land beside the
  // archive.
  fs::create_directory_symlink(dir_, Path("ut2/lenke"));
  WriteArchive("link.zip", {{"lenke\\y.txt", "ond"}});
  EXPECT_EQ(UnzipFiles(Path("link.zip"), Path("ut2"), nullptr, ""), -1);
  EXPECT_FALSE(fs::exists(Path("y.txt")));
}

TEST_F(ZipTest, ExtractionFollowsNoLinkInTheFolder) {
  const struct {
    const char* link;    // planted in the target folder
    const char* points;  // to this, under the test folder
    const char* entry;
    const char* outside;  // must not appear under the test folder
  } cases[] = {
      {"x.txt", "ute/x.txt", "x.txt", "ute/x.txt"},                  // a dangling link to a file
      {"lenke", "ute", "lenke\\ny\\y.txt", "ute/ny"},               // a linked folder on the way
      {"mappe", "ute", "mappe\\", "ute/mappe"},                       // a folder entry that is a link
      {"finnes.txt", "ute/finnes.txt", "finnes.txt", "ute/x.txt"},  // a link to an existing file
  };
  for (const auto& c : cases) {
    fs::remove_all(Path("ut"));
    fs::remove_all(Path("ute"));
    fs::create_directories(Path("ut"));
    fs::create_directories(Path("ute"));
    WriteFileBytes(Path("ute/finnes.txt"), "uendret");
    // Each link is planted in ut and leads into ute, outside the target folder.
    fs::create_symlink(Path(c.points), Path(std::string("ut/") + c.link));
    WriteArchive("link.zip", {{"ok\\ok.txt", "ok"}, {c.entry, "ond"}});
    EXPECT_EQ(UnzipFiles(Path("link.zip"), Path("ut"), nullptr, ""), -1) << c.entry;
    EXPECT_EQ(ReadFileBytes(Path("ut/ok/ok.txt")), "ok") << c.entry;
    EXPECT_FALSE(fs::exists(Path(c.outside))) << c.entry;
    EXPECT_FALSE(fs::exists(Path("ute/x.txt"))) << c.entry;
    EXPECT_EQ(ReadFileBytes(Path("ute/finnes.txt")), "uendret") << c.entry;
    // The only entry in ute must still be the file made before extraction.
    EXPECT_EQ(fs::directory_iterator(Path("ute"))->path().filename(), "finnes.txt") << "nothing made outside";
  }
  // Without links the same names are made inside.
  fs::remove_all(Path("ut"));
  // Without links, the same three kinds of name (a nested file, a folder entry, a plain file) are
  // made inside.
  WriteArchive("plain.zip", {{"lenke\\ny\\y.txt", "1"}, {"mappe\\", ""}, {"x.txt", "2"}});
  EXPECT_EQ(UnzipFiles(Path("plain.zip"), Path("ut"), nullptr, ""), 0);
  EXPECT_EQ(ReadFileBytes(Path("ut/lenke/ny/y.txt")), "1");
  EXPECT_TRUE(fs::is_directory(Path("ut/mappe")));
  EXPECT_EQ(ReadFileBytes(Path("ut/x.txt")), "2");
  // Extracting again over the same files is fine.
  EXPECT_EQ(UnzipFiles(Path("plain.zip"), Path("ut"), nullptr, ""), 0);
}

// A hard link planted in the target folder under an entry's name is
// replaced by a new file: the file it shares with, outside the folder,
// keeps its contents. A file with one name is rewritten in place.
TEST_F(ZipTest, ExtractionReplacesAFileWithOtherNames) {
  fs::create_directories(Path("ut"));
  fs::create_directories(Path("ute"));
  WriteFileBytes(Path("ute/hemmelig.txt"), "uendret");
  fs::create_hard_link(Path("ute/hemmelig.txt"), Path("ut/x.txt"));
  WriteFileBytes(Path("ut/egen.txt"), "gammel");
  // The owner-only mode lets the test check that rewriting egen.txt in place keeps its permission
  // bits.
  fs::permissions(Path("ut/egen.txt"), fs::perms::owner_read | fs::perms::owner_write);
  WriteArchive("a.zip", {{"x.txt", "ny"}, {"egen.txt", "ny egen"}});
  EXPECT_EQ(UnzipFiles(Path("a.zip"), Path("ut"), nullptr, ""), 0);
  EXPECT_EQ(ReadFileBytes(Path("ute/hemmelig.txt")), "uendret");
  EXPECT_EQ(fs::hard_link_count(Path("ute/hemmelig.txt")), 1u);
  EXPECT_EQ(ReadFileBytes(Path("ut/x.txt")), "ny");
  EXPECT_EQ(fs::hard_link_count(Path("ut/x.txt")), 1u);
  EXPECT_EQ(ReadFileBytes(Path("ut/egen.txt")), "ny egen");
  EXPECT_EQ(fs::status(Path("ut/egen.txt")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A small archive of deflated zeros inflates to far more than it holds:
// UnzipFiles writes at most the bound in all, as a template archive's entry
// does, and the entry that passes it is not left half written.
TEST_F(ZipTest, UnzipFilesWritesNoMoreThanTheBound) {
  // Three entries of 30 MiB of zeros each come to 90 MiB, yet the archive stays under 1 MiB. The
  // expectations here hold only when kMaxExtractedBytes is at least 60 MiB and below 90 MiB.
  const std::string zeros(30 << 20, '\0');
  WriteArchive("bombe.zip", {{"a.bin", zeros}, {"b.bin", zeros}, {"c.bin", zeros}});
  ASSERT_LT(fs::file_size(Path("bombe.zip")), 1u << 20);
  EXPECT_EQ(UnzipFiles(Path("bombe.zip"), Path("ut"), nullptr, ""), -1);
  uint64_t written = 0;
  for (const auto& file : fs::directory_iterator(Path("ut"))) written += file.file_size();
  EXPECT_LE(written, kMaxExtractedBytes);
  // The first entry is whole and the third never begins, so extraction stops before writing past
  // the bound.
  EXPECT_EQ(ReadFileBytes(Path("ut/a.bin")).size(), zeros.size());
  EXPECT_FALSE(fs::exists(Path("ut/c.bin")));
  // Within the bound the same archive's entries extract whole.
  std::vector<std::string> two{"a.bin", "b.bin"};
  fs::remove_all(Path("ut"));
  // Selecting two entries, 60 MiB, stays within the bound and succeeds.
  EXPECT_EQ(UnzipFiles(Path("bombe.zip"), Path("ut"), &two, ""), 0);
  EXPECT_EQ(fs::file_size(Path("ut/b.bin")), zeros.size());
}

TEST_F(ZipTest, UnzipFilesSelectsByNameAndCleansUp) {
  WriteArchive("a.zip", {{"En.txt", "1"}, {"To.txt", "2"}}, "hemmelig");
  std::vector<std::string> none{"tre.txt"};
  // A list that matches nothing still returns 0, and the target folder exists but is empty.
  EXPECT_EQ(UnzipFiles(Path("a.zip"), Path("ut"), &none, "hemmelig"), 0);
  EXPECT_TRUE(fs::is_empty(Path("ut")));
  // Names in the list match regardless of case.
  std::vector<std::string> two{"to.TXT"};
  EXPECT_EQ(UnzipFiles(Path("a.zip"), Path("ut"), &two, "hemmelig"), 0);
  EXPECT_EQ(ReadFileBytes(Path("ut/To.txt")), "2");
  EXPECT_FALSE(fs::exists(Path("ut/En.txt")));
  // A wrong password leaves no partial file behind.
  EXPECT_EQ(UnzipFiles(Path("a.zip"), Path("ut3"), nullptr, "feil"), -1);
  EXPECT_FALSE(fs::exists(Path("ut3/En.txt")));
  // A missing archive is not an error: there is simply nothing to extract.
  EXPECT_EQ(UnzipFiles(Path("mangler.zip"), Path("ut4"), nullptr, ""), 0);
}

TEST_F(ZipTest, AnArchiveLeftOpenIsStillAnArchive) {
  const struct {
    const char* archive;
    std::vector<std::pair<std::string, std::string>> files;
    std::string password;
  } cases[] = {
      {"to.zip", {{"en.txt", "1"}, {"to.txt", Text(100000, 2)}}, ""},
      {"aes.zip", {{"en.txt", "hemmelig innhold"}}, "hemmelig"},
  };
  for (const auto& c : cases) {
    {
      TZipFile zip(Path(c.archive), FileMode::Create);
      for (const auto& [name, data] : c.files) {
        // Without Close the TZipFile destructor has to finish the archive, with and without AES.
        zip.AddEntry(name, 1700000000).SetPassword(c.password);
        MemoryStream source(data);
        zip.WriteCurrent(source);
      }
    }  // no Close()
    EXPECT_TRUE(Run("7z t -p" + (c.password.empty() ? std::string("x") : c.password) + " " + c.archive)) << c.archive;
    for (const auto& [name, data] : c.files) EXPECT_EQ(ReadEntry(c.archive, name, c.password), data) << name;
  }
  // Nothing written, nothing made.
  { TZipFile zip(Path("ingen.zip"), FileMode::Create); }
  EXPECT_FALSE(fs::exists(Path("ingen.zip")));
}

TEST_F(ZipTest, AppendsToAnExistingArchiveAndDropsFailedEntries) {
  WriteArchive("a.zip", {{"en.txt", "1"}});
  {
    TZipFile zip(Path("a.zip"), FileMode::ReadWrite);
    ASSERT_EQ(zip.Count(), 1);
    TZipHdr& bad = zip.AddEntry("feil.txt", 1700000000);
    // After WriteCurrent fails, the failed entry is dropped, so the next entry lands at index 1
    // and the archive still passes unzip.
    bad.SetActualMethod(12);  // not a method we write
    MemoryStream source("x");
    EXPECT_EQ(ErrorOf([&] { zip.WriteCurrent(source); }), "Unsupported compression method");
    zip.AddEntry("to.txt", 1700000000);
    MemoryStream two("2");
    zip.WriteCurrent(two);
    zip.Close();
  }
  EXPECT_TRUE(Run("unzip -t a.zip"));
  TZipFile zip(Path("a.zip"), FileMode::Read);
  ASSERT_EQ(zip.Count(), 2);
  EXPECT_EQ(zip.Entry(1).FileName(), "to.txt");
  EXPECT_EQ(ReadEntry("a.zip", "en.txt"), "1");
  EXPECT_EQ(ReadEntry("a.zip", "to.txt"), "2");

  // Appending to an archive that does not exist yet makes a new one.
  {
    // ReadWrite on a file that does not exist starts an empty archive.
    TZipFile fresh(Path("ny.zip"), FileMode::ReadWrite);
    EXPECT_EQ(fresh.Count(), 0);
    fresh.AddEntry("en.txt", 1700000000);
    MemoryStream one("1");
    fresh.WriteCurrent(one);
    fresh.Close();
  }
  EXPECT_EQ(ReadEntry("ny.zip", "en.txt"), "1");
}

TEST(ZipKeys, Pbkdf2HmacSha1KnownAnswer) {
  // RFC 6070, test case 2.
  uint8_t out[20];
  // The salt is 4 bytes, the output 20, and the last argument, 2, matches that case's iteration
  // count.
  DeriveZipAesKeys("password", "salt", 4, sizeof out, out, 2);
  const uint8_t expected[20] = {0xea, 0x6c, 0x01, 0x4d, 0xc7, 0x2d, 0x6f, 0x8c, 0xcd, 0x1e,
                                0xd9, 0x2a, 0xce, 0x1d, 0x41, 0xf0, 0xd8, 0xde, 0x89, 0x57};
  EXPECT_EQ(std::memcmp(out, expected, 20), 0);
}

TEST(ZipHeader, EncryptionKinds) {
  TZipHdr entry(nullptr);
  // Setting a second non-empty password leaves the encryption as AES.
  entry.SetPassword("x");
  EXPECT_EQ(entry.Encryption(), zeWinZipAes);
  entry.SetPassword("y");
  EXPECT_EQ(entry.Encryption(), zeWinZipAes);
  // Switching to traditional encryption gives the header the real method, 8, instead of 99.
  entry.SetEncryption(zeTraditional);
  EXPECT_EQ(entry.Header.Method, 8);
  EXPECT_EQ(entry.Encryption(), zeTraditional);
  entry.SetPassword("");
  EXPECT_EQ(entry.Encryption(), zeNone);
  // Strong encryption is rejected, and an AES method without its extra field cannot report a
  // strength.
  EXPECT_EQ(ErrorOf([&] { entry.SetEncryption(zeStrong); }), "N. Sup.");
  TZipHdr bare(nullptr);
  bare.Header.Method = 99;
  EXPECT_EQ(ErrorOf([&] { bare.AesStrength(); }), "EFData missing.");
}

TEST_F(ZipTest, ZipPacksPatternsFoldersAndFiles) {
  fs::create_directories(Path("Data/Sub/Dypere"));
  WriteFileBytes(Path("Data/a.txt"), "a");
  WriteFileBytes(Path("Data/ikke.doc"), "nei");
  WriteFileBytes(Path("Data/Sub/b.txt"), "b");
  WriteFileBytes(Path("Data/Sub/Dypere/c.bin"), "c");
  fs::create_directories(Path("Andre"));
  WriteFileBytes(Path("Andre/d.txt"), "d");
  WriteFileBytes(Path("enkel.txt"), "e");

  TZip zip(Path("ut.zip"));
  // For the pattern, matching files in Data are packed along with everything in Data's subfolders,
  // which is why c.bin is included and ikke.doc is not. A named folder keeps its own name as a
  // prefix, and a single file is stored by its bare name.
  zip.Files = {Path("Data/*.txt"), Path("Andre"), Path("enkel.txt")};
  zip.Password = "hemmelig";
  std::vector<std::string> progress;
  zip.OnProgress = [&](const std::string& name, int64_t size) {
    // Progress gets the full path and size, so the test folder's prefix is cut off; both lists are
    // sorted because their order is not checked.
    progress.push_back(name.substr(dir_.size() + 1) + "=" + std::to_string(size));
  };
  zip.Execute();
  std::sort(progress.begin(), progress.end());
  EXPECT_EQ(progress, (std::vector<std::string>{"Andre/d.txt=1", "Data/Sub/Dypere/c.bin=1", "Data/Sub/b.txt=1",
                                                "Data/a.txt=1", "enkel.txt=1"}));
  EXPECT_TRUE(Run("7z t -phemmelig ut.zip"));
  TZipFile archive(Path("ut.zip"), FileMode::Read);
  std::vector<std::string> names;
  for (int i = 0; i < archive.Count(); ++i) names.push_back(archive.Entry(i).FileName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Andre\\d.txt", "Sub\\Dypere\\c.bin", "Sub\\b.txt", "a.txt", "enkel.txt"}));
  EXPECT_EQ(ReadEntry("ut.zip", "Sub\\b.txt", "hemmelig"), "b");
}

TEST_F(ZipTest, ZipReportsMissingFilesAndStillClosesTheArchive) {
  TZip empty(Path("tom.zip"));
  // Execute with no files throws at once.
  EXPECT_EQ(ErrorOf([&] { empty.Execute(); }), "No files specified");

  WriteFileBytes(Path("finnes.txt"), "her");
  TZip zip(Path("ut.zip"));
  zip.Files = {Path("finnes.txt"), Path("mangler.txt")};
  // The missing file is reported only after finnes.txt has been packed, and the archive is still
  // finished and readable.
  EXPECT_EQ(ErrorOf([&] { zip.Execute(); }), "File not found (" + Path("mangler.txt") + ")");
  EXPECT_TRUE(Run("unzip -t ut.zip"));
  EXPECT_EQ(ReadEntry("ut.zip", "finnes.txt"), "her");
}

namespace {

// Sets an archive's size fields of its first entry, local and central, to `size`.
void DeclareSize(std::string& bytes, uint32_t size) {
  auto put32 = [&](size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  put32(22);
  const size_t central = bytes.find("PK\x01\x02");
  ASSERT_NE(central, std::string::npos);
  put32(central + 24);
}

}  // namespace

// An entry inflating past its declared size (or the caller's cap) stops with
// "Feil i zip-fil" and leaves no partial file; a damaged deflate stream says
// so in Norwegian.
TEST_F(ZipTest, ExtractionStopsAtTheDeclaredSizeAndTheCap) {
  // 4 MiB of zeros deflate to under 64 KiB, so the size fields, not the archive's length, are what
  // could stop extraction.
  const std::string zeros(4 << 20, '\0');
  struct Row {
    const char* name;
    uint32_t declared;  // 0: as written
    uint64_t cap;
    const char* error;  // nullptr: extracts whole
  } rows[] = {
      {"honest", 0, UINT64_MAX, nullptr},
      {"declares 10 bytes", 10, UINT64_MAX, "Feil i zip-fil: nuller.bin er st\xF8rre enn arkivet oppgir"},
      {"declares one byte less", (4 << 20) - 1, UINT64_MAX,
       "Feil i zip-fil: nuller.bin er st\xF8rre enn arkivet oppgir"},
      {"past the cap", 0, 1 << 20, "Feil i zip-fil: nuller.bin er st\xF8rre enn tillatt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WriteArchive("bombe.zip", {{"nuller.bin", zeros}});
    std::string bytes = ReadFileBytes(Path("bombe.zip"));
    ASSERT_LT(bytes.size(), 64u << 10);
    if (row.declared) DeclareSize(bytes, row.declared);
    WriteFileBytes(Path("bombe.zip"), bytes);
    fs::remove_all(Path("ut"));
    fs::create_directories(Path("ut"));
    TZipFile zip(Path("bombe.zip"), FileMode::Read);
    const std::string error = ErrorOf([&] { ZipExtractEntry(zip.Entry(0), Path("ut"), "", "", row.cap); });
    if (row.error) {
      EXPECT_EQ(error, row.error);
      EXPECT_FALSE(fs::exists(Path("ut/nuller.bin")));
    } else {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(fs::file_size(Path("ut/nuller.bin")), zeros.size());
    }
  }
  // Damaged deflate data.
  WriteArchive("skadet.zip", {{"tekst.txt", std::string(1000, 'x') + "slutt"}});
  std::string bytes = ReadFileBytes(Path("skadet.zip"));
  // The first block of the data after the local header and its name: a
  // block type deflate does not have.
  bytes[30 + 9] = static_cast<char>(0xFF);
  WriteFileBytes(Path("skadet.zip"), bytes);
  fs::remove_all(Path("ut"));
  TZipFile zip(Path("skadet.zip"), FileMode::Read);
  // The call omits the cap argument, so the damage, not a size limit, is what stops it.
  const std::string error = ErrorOf([&] { ZipExtractEntry(zip.Entry(0), Path("ut"), ""); });
  EXPECT_EQ(error, "Feil i komprimerte data: de er skadet");
  EXPECT_FALSE(fs::exists(Path("ut/tekst.txt")));
}
