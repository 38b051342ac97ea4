/*
 * Exercises the stream classes. A bare wrapper refuses every operation, the identity filter passes
 * data through, and sub-streams are windows onto an inner stream. CRC32 hashing can also run
 * through a stream. The deflate and inflate streams are checked both with and without the zlib
 * header: round trips, pull-mode compression, what a destructor writes, damaged input, and seeking
 * within decompressed data.
 */
#include "library/streams/KorZlib.h"
#include "library/streams/StreamFilters.h"

#include <gtest/gtest.h>

#include <random>

using namespace kor;

namespace {

// The same seed always gives the same bytes. About one byte in seven is random; the rest are 'a'
// to 'd', so the data compresses yet spans all byte values.
std::string Bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() % 7 == 0 ? gen() : 'a' + gen() % 4);
  return s;
}

// Two uppercase digits per byte, high nibble first, bytes in order.
std::string Hex(const std::string& s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// Finish must come after the writes to flush the compressed tail into out.
std::string Deflate(const std::string& data, bool zlibHeader) {
  MemoryStream out;
  TDeflationStream deflater(clDefault, zlibHeader, out);
  deflater.Write(data);
  deflater.Finish();
  return out.Data();
}

}  // namespace

// Read, Write and Seek without an inner stream each throw EStreamError with the same message.
TEST(StreamWrapper, BareWrapperRefusesEveryOperation) {
  TStreamWrapper2 bare;
  char c;
  EXPECT_FALSE(bare.HasStream());
  for (auto op : {0, 1, 2}) {
    try {
      if (op == 0) bare.Read(&c, 1);
      if (op == 1) bare.Write(&c, 1);
      if (op == 2) bare.Seek(0, SeekOrigin::Begin);
      FAIL() << "operation " << op << " did not throw";
    } catch (const EStreamError& e) {
      EXPECT_STREQ(e.what(), "Invalid stream operation or override methode missing");
    }
  }
}

// The 5-byte read leaves inner at its end, so the write appends "!". The filter reports 0 for both
// Position and Size whatever the inner stream holds.
TEST(StreamWrapper, IdentityPassesThroughAndReadsPositionZero) {
  MemoryStream inner("hello");
  TIdentityFilter filter(inner);
  char buf[5];
  EXPECT_EQ(filter.Read(buf, 5), 5u);
  filter.Write("!");
  EXPECT_EQ(inner.Data(), "hello!");
  EXPECT_EQ(filter.Position(), 0);
  EXPECT_EQ(filter.Size(), 0);
}

// The window starts where inner stood (100) and spans 10 bytes. A 50-byte read stops at 10, the
// next read gives 0, and seeks count from the window's start. Seeking before that start throws.
TEST(SubStream, WindowLimitsReadsAndSeeks) {
  MemoryStream inner(Bytes(1000, 1));
  inner.SetPosition(100);
  TSubStreamFilter window(10, inner);
  EXPECT_EQ(window.Start(), 100);
  char buf[50];
  EXPECT_EQ(window.Read(buf, 50), 10u);
  EXPECT_EQ(std::string(buf, 10), inner.Data().substr(100, 10));
  EXPECT_EQ(window.Read(buf, 50), 0u);
  EXPECT_EQ(window.Seek(0, SeekOrigin::End), 10);
  EXPECT_EQ(window.Size(), 10);
  EXPECT_EQ(window.Seek(3, SeekOrigin::Begin), 3);
  EXPECT_EQ(window.Seek(-1, SeekOrigin::Current), 2);
  try {
    window.Seek(-1, SeekOrigin::Begin);
    FAIL();
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "SubStream seek error.");
  }
}

// Size -1 reaches to inner's end: 1000 - 990 gives 10. In the second window, "abc" overwrites
// bytes 2..4; "d" would pass the window's end, so it throws and the target keeps its other bytes.
TEST(SubStream, NegativeSizeRunsToTheEndAndWritesStayInside) {
  MemoryStream inner(Bytes(1000, 2));
  inner.SetPosition(990);
  TSubStreamFilter open(-1, inner);
  EXPECT_EQ(open.ReadRest(), inner.Data().substr(990));
  EXPECT_EQ(open.Size(), 10);

  MemoryStream target("0123456789");
  target.SetPosition(2);
  TSubStreamFilter window(3, target);
  window.Write("abc");
  EXPECT_THROW(window.Write("d"), EStreamError);
  EXPECT_EQ(target.Data(), "01abc56789");
}

// 0x352441C2 is the CRC-32 of "abc". DigestString puts the least significant byte first, so the
// hex reads C2412435. Final into a 3-byte buffer throws because the digest takes four.
TEST(Crc32Hash, KnownAnswerAndHashingStream) {
  TCRC32hash crc;
  crc.Update("abc", 3);
  EXPECT_EQ(crc.Value(), 0x352441C2u);
  std::string digest = crc.DigestString();
  EXPECT_EQ(Hex(digest), "C2412435");
  char small[3];
  try {
    crc.Final(small, 3);
    FAIL();
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Feil st\xF8rrelse p\xE5 hash");
  }

  // Reading and writing through the hashing stream both feed the hash.
  TCRC32hash readHash, writeHash;
  MemoryStream source("abc"), sink;
  // The returned stream feeds the hash with every byte read from or written to the stream it
  // wraps.
  auto reader = readHash.HashingStream(source);
  EXPECT_EQ(reader->ReadRest(), "abc");
  auto writer = writeHash.HashingStream(sink);
  writer->Write("abc");
  EXPECT_EQ(readHash.Value(), 0x352441C2u);
  EXPECT_EQ(writeHash.Value(), 0x352441C2u);
  EXPECT_EQ(sink.Data(), "abc");
}

// 200000 zeros raw-deflate (no header) to under 1000 bytes and inflate back whole.
TEST(Zlib, RawRoundTripOfZeros) {
  std::string zeros(200000, '\0');
  std::string packed = Deflate(zeros, false);
  EXPECT_LT(packed.size(), 1000u);
  MemoryStream source(packed);
  TInflationStream inflater(source, false);
  EXPECT_EQ(inflater.ReadRest(), zeros);
}

TEST(Zlib, HeaderAndPullModeMatchZlibItself) {
  std::string data = Bytes(300000, 3);
  std::string packed = Deflate(data, true);
  ASSERT_GE(packed.size(), 2u);
  // With the header, the first byte is 0x78, and the first two bytes read as a big-endian number
  // are a multiple of 31, which zlib checks.
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  EXPECT_EQ((static_cast<unsigned char>(packed[0]) * 256 + static_cast<unsigned char>(packed[1])) % 31, 0);
  // zlib's own one-shot decoder accepts it.
  std::string plain(data.size(), '\0');
  uLongf plainSize = plain.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(plain.data()), &plainSize,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
            Z_OK);
  EXPECT_EQ(plain, data);

  // Pulling the compressed form in odd-sized reads gives the same bytes.
  MemoryStream source(data);
  // Pull mode compresses while reading from source. Reads of 777 bytes must still match the
  // one-shot output. Position counts source bytes consumed, not compressed bytes, and seeking
  // throws ECompressionError.
  auto pull = DeflateStream(source, true);
  std::string pulled;
  char buf[777];
  for (size_t n; (n = pull->Read(buf, sizeof buf)) > 0;) pulled.append(buf, n);
  EXPECT_EQ(pulled, packed);
  EXPECT_EQ(pull->Position(), static_cast<int64_t>(data.size()));
  EXPECT_THROW(pull->Seek(1, SeekOrigin::Current), ECompressionError);
}

// A raw deflater finished without data writes nothing, and one that was only read from writes
// nothing when destroyed either.
TEST(Zlib, UnusedOrReadDeflaterWritesNothing) {
  MemoryStream out;
  {
    TDeflationStream deflater(clDefault, false, out);
    deflater.Finish();
  }
  EXPECT_EQ(out.Size(), 0);
  // Only read: the destructor writes nothing either.
  {
    TDeflationStream deflater(clDefault, false, out);
    char b[4];
    deflater.Read(b, sizeof b);
  }
  EXPECT_EQ(out.Size(), 0);
}

// A stream that refuses every write.
class TFullDisk : public Stream {
 public:
  // Reads give 0 and every Write throws EStreamError.
  size_t Read(void*, size_t) override { return 0; }
  void Write(const void*, size_t) override { throw EStreamError("full"); }
  int64_t Seek(int64_t, SeekOrigin) override { return 0; }
  int64_t Size() override { return 0; }
};

TEST(Zlib, AWrittenDeflaterDestroyedUnfinishedEndsItsData) {
  const struct {
    bool zlibHeader;
    std::string data;
  } cases[] = {{false, "some text"}, {true, "some text"}, {false, Bytes(300000, 5)}, {true, ""}};
  for (const auto& c : cases) {
    MemoryStream out;
    {
      // Leaving the scope without Finish still ends the compressed data, so each case inflates
      // back, even empty data with a header.
      TDeflationStream deflater(clDefault, c.zlibHeader, out);
      deflater.Write(c.data.data(), c.data.size());
    }
    MemoryStream packed(out.Data());
    TInflationStream inflater(packed, c.zlibHeader);
    EXPECT_EQ(inflater.ReadRest(), c.data) << c.data.size();
  }
  // A failing destination: the destructor gives up quietly, Finish() reports.
  TFullDisk full;
  { TDeflationStream deflater(clNone, false, full); deflater.Write("x"); }
  // The destructor above swallowed the failed write; an explicit Finish reports it.
  TDeflationStream deflater(clNone, false, full);
  deflater.Write("x");
  EXPECT_THROW(deflater.Finish(), EStreamError);
}

TEST(Zlib, TruncatedAndCorruptInput) {
  std::string data = Bytes(100000, 4);
  std::string packed = Deflate(data, false);
  // Half of the compressed data inflates to a prefix of the original, shorter than the whole.
  MemoryStream truncated(packed.substr(0, packed.size() / 2));
  TInflationStream partial(truncated, false);
  std::string got = partial.ReadRest();
  EXPECT_LT(got.size(), data.size());
  EXPECT_EQ(got, data.substr(0, got.size()));

  MemoryStream corrupt(std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6));
  TInflationStream bad(corrupt, false);
  char buf[16];
  try {
    // Corrupt input throws EDecompressionError on the first read, and writing to an inflater
    // throws it too.
    bad.Read(buf, sizeof buf);
    FAIL();
  } catch (const EDecompressionError& e) {
    EXPECT_STREQ(e.what(), "Feil i komprimerte data: de er skadet");
  }
  EXPECT_THROW(bad.Write("x"), EDecompressionError);
}

TEST(Zlib, InflationSeeks) {
  std::string data = Bytes(20000, 5);
  MemoryStream source(Deflate(data, true));
  auto inflater = InflateStream(source, true);
  // Forward seeks decompress and discard bytes: from 0, +5000 reaches 5000, then Begin 9001. After
  // the 10-byte read at 9011, seeking back to 100 throws, as does seeking from End.
  EXPECT_EQ(inflater->Seek(5000, SeekOrigin::Current), 5000);
  EXPECT_EQ(inflater->Seek(9001, SeekOrigin::Begin), 9001);
  char buf[10];
  inflater->ReadExact(buf, 10);
  EXPECT_EQ(std::string(buf, 10), data.substr(9001, 10));
  EXPECT_THROW(inflater->Seek(100, SeekOrigin::Begin), EDecompressionError);
  EXPECT_THROW(inflater->Seek(0, SeekOrigin::End), EDecompressionError);
  // Restart: the source is not moved, so put it back first.
  source.SetPosition(0);
  EXPECT_EQ(inflater->Seek(0, SeekOrigin::Begin), 0);
  EXPECT_EQ(inflater->ReadRest(), data);
  // After ReadRest reaches the end, one more byte forward throws EStreamError.
  EXPECT_THROW(inflater->Seek(1, SeekOrigin::Current), EStreamError);  // past the end
}
