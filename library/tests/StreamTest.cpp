#include "library/core/Stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace kor;

TEST(MemoryStream, OverwritesInsideAndGrowsPastTheEnd) {
  MemoryStream s("abcdef");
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
  EXPECT_THROW(s.Seek(-100, SeekOrigin::Current), EStreamError);
}

TEST(MemoryStream, MarksStayBesideTheirBytes) {
  MemoryStream s;
  s.Write("a");
  s.WriteMarked("{x}");
  s.Write("b");
  EXPECT_EQ(s.Data(), "a{x}b");
  EXPECT_EQ(s.MarksOf(0, 5), std::string("\0\1\1\1\0", 5));
  // A copy into another memory stream keeps them; what is written over loses them.
  s.SetPosition(2);
  MemoryStream copy;
  copy.Write(">");
  EXPECT_EQ(copy.CopyFrom(s, 2), 2);
  EXPECT_EQ(copy.Data(), ">x}");
  EXPECT_EQ(copy.MarksOf(0, 3), std::string("\0\1\1", 3));
  s.SetPosition(1);
  s.Write("(");
  EXPECT_FALSE(s.MarkedAt(1));
  EXPECT_TRUE(s.MarkedAt(2));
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
    f.Finish();
  }
  EXPECT_EQ(ReadFileBytes(path), "x");
  EXPECT_THROW(FileStream(std::string(dir) + "/missing", FileMode::Read), EStreamError);
  unlink(path.c_str());
  rmdir(dir);
}
