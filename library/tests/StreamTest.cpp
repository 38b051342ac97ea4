/*
 * Tests the stream layer: MemoryStream's growth past the end, seeks, per-byte marks and exact
 * reads, and FileStream's truncation and its errors with their message text. The file tests work
 * in a fresh mkdtemp directory and remove it at the end. The message test runs each failing
 * operation from one table, and every row must throw EStreamError with exactly that row's text.
 */
#include "library/core/Stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "library/files/KorPaths.h"

using namespace kor;

TEST(MemoryStream, OverwritesInsideAndGrowsPastTheEnd) {
  MemoryStream s("abcdef");
  // Writing three bytes at position 4 of six overwrites e and f and appends the third, so the data
  // grows from six to seven bytes.
  s.SetPosition(4);
  s.Write("XYZ");
  EXPECT_EQ(s.Data(), "abcdXYZ");
  s.SetPosition(9);  // a gap is filled with zero bytes
  s.Write("!");
  EXPECT_EQ(s.Data(), std::string("abcdXYZ\0\0!", 10));
  s.SetPosition(2);
  char buf[3];
  EXPECT_EQ(s.Read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "cdX");
  // The read left the position at 5, so moving back 100 would go below zero and must throw.
  EXPECT_THROW(s.Seek(-100, SeekOrigin::Current), EStreamError);
}

TEST(MemoryStream, MarksStayBesideTheirBytes) {
  MemoryStream s;
  s.Write("a");
  s.WriteMarked("{x}");
  s.Write("b");
  EXPECT_EQ(s.Data(), "a{x}b");
  // Marks are one flag byte per data byte: the three bytes from WriteMarked are 1, and the plain
  // ones are 0.
  EXPECT_EQ(s.MarksOf(0, 5), std::string("\0\1\1\1\0", 5));
  // A copy into another memory stream keeps them; what is written over loses them.
  s.SetPosition(2);
  MemoryStream copy;
  copy.Write(">");
  // CopyFrom reads two bytes from s's position 2, appends them after the copy's own byte and
  // returns the count.
  EXPECT_EQ(copy.CopyFrom(s, 2), 2);
  EXPECT_EQ(copy.Data(), ">x}");
  EXPECT_EQ(copy.MarksOf(0, 3), std::string("\0\1\1", 3));
  s.SetPosition(1);
  // An unmarked write over position 1 clears that byte's mark and leaves the next byte's mark in
  // place.
  s.Write("(");
  EXPECT_FALSE(s.MarkedAt(1));
  EXPECT_TRUE(s.MarkedAt(2));
  // After truncating to two bytes, a byte written at the old third position carries no mark.
  s.SetSize(2);
  s.SetPosition(2);
  s.Write("y");
  EXPECT_FALSE(s.MarkedAt(2));
}

TEST(MemoryStream, ReadExactFailsAtTheEnd) {
  MemoryStream s("ab");
  char buf[3];
  EXPECT_THROW(s.ReadExact(buf, 3), EStreamError);
}

TEST(FileStream, AFailingReadIsAnErrorNotAnEnd) {
  // Reading a process's memory file at offset 0 fails with an I/O error.
  FileStream f("/proc/self/mem", FileMode::Read);
  char buf[16];
  // The open succeeds; the read's failure must throw rather than come back as zero bytes read.
  EXPECT_THROW(f.Read(buf, sizeof buf), EStreamError);
}

TEST(FileStream, WritesReadsAndReportsMissingFiles) {
  char dir[] = "/tmp/penvik-stream-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/f.bin";
  WriteFileBytes(path, std::string("x\0y", 3));
  EXPECT_EQ(ReadFileBytes(path), std::string("x\0y", 3));
  {
    FileStream f(path, FileMode::ReadWrite);
    EXPECT_EQ(f.Size(), 3);
    f.SetSize(1);
    // Finish runs inside the block, before the stream is destroyed, so the truncation is on disk
    // when the file is read again.
    f.Finish();
  }
  EXPECT_EQ(ReadFileBytes(path), "x");
  EXPECT_THROW(FileStream(std::string(dir) + "/missing", FileMode::Read), EStreamError);
  unlink(path.c_str());
  rmdir(dir);
}

// The file layer's messages reach boxes and the log, which read
// Windows-1252: its words and the file's name (UTF-8 on the disk) come in
// that code page. They came in UTF-8 and read "p\xC3\xA5" and "\xC3\x98konomi".
TEST(FileStream, MessagesAreWindows1252WithTheFilesNameToo) {
  char dir[] = "/tmp/penvik-stream-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string folder = std::string(dir) + "/\xC3\x98konomi", shown = std::string(dir) + "/\xD8konomi";
  std::filesystem::create_directory(folder);
  // /dev/full opens but fails every write with ENOSPC, which gives a file under the non-ASCII
  // folder that can be created but not written.
  std::filesystem::create_symlink("/dev/full", folder + "/full.pdf");
  struct Row {
    const char* what;
    std::function<void()> act;
    std::string told;
  } rows[] = {
      {"open", [&] { FileStream(folder + "/mangler.rtf", FileMode::Read); },
       "Kan ikke \xE5pne filen " + shown + "/mangler.rtf: filen finnes ikke"},
      {"regular file", [&] { ReadRegularFile(folder + "/mangler.rtf"); },
       "Kan ikke \xE5pne filen " + shown + "/mangler.rtf: filen finnes ikke"},
      {"write", [&] { FileStream(folder + "/full.pdf", FileMode::Create).Write(std::string(1 << 20, 'x')); },
       "Kan ikke skrive til filen " + shown + "/full.pdf: det er ikke plass p\xE5 disken"},
      {"finish", [&] {
         FileStream file(folder + "/full.pdf", FileMode::Create);
         file.Write("x");
         file.Finish();
       },
       "Kan ikke skrive til filen " + shown + "/full.pdf: disken er full"},
      {"end", [] {
         MemoryStream s("ab");
         char buf[3];
         s.ReadExact(buf, 3);
       },
       "Uventet slutt p\xE5 str\xF8mmen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    try {
      row.act();
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), row.told);
    }
  }
  EXPECT_EQ(FileErrorText(EMFILE), "for mange \xE5pne filer");
  std::filesystem::remove_all(dir);
}
