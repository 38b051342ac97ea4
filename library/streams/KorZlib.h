#pragma once
// Compression and decompression streams over zlib: a deflation stream that
// compresses what is written to it (push) or what it reads from its source
// (pull), and an inflation stream that decompresses what it reads.
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "library/streams/StreamFilters.h"

namespace kor {

KOR_ERROR_CLASS(EZlibError, EKorError);
KOR_ERROR_CLASS(ECompressionError, EZlibError);
KOR_ERROR_CLASS(EDecompressionError, EZlibError);

// Compression level index: 0 none, 1 fastest, 2 zlib's default, 3 best.
enum TCompressionLevel : uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

// zlib is linked with the program, so there is no binding to clear; kept for
// callers that reset it at start-up.
inline void ResetZlibBinding() {}

// The zlib state and one 64 KiB buffer. `zlibHeader` chooses the zlib format
// (window bits 15) over raw deflate data (window bits -15).
class TCustomZlibStream : public TStreamWrapper2 {
 public:
  static constexpr size_t kBufferSize = 65536;

 protected:
  explicit TCustomZlibStream(Stream& stream);
  explicit TCustomZlibStream(std::unique_ptr<Stream> stream);

  z_stream zs_{};
  std::vector<unsigned char> buffer_;
};

class TDeflationStream : public TCustomZlibStream {
 public:
  TDeflationStream(uint8_t levelIndex, bool zlibHeader, Stream& stream);
  TDeflationStream(uint8_t levelIndex, bool zlibHeader, std::unique_ptr<Stream> stream);
  ~TDeflationStream() override;

  // Compresses the bytes and writes full buffers on to the next stream.
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  // Reads the source and delivers its compressed form.
  size_t Read(void* buffer, size_t count) override;
  // Only Seek(0, Current): the uncompressed bytes consumed so far.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // After writing: ends the compressed data and writes the rest of it, then
  // finishes an owned next stream. Nothing is written when the stream was
  // only read or never used. A written stream destroyed unfinished is
  // finished then, a failure only logged.
  void Finish() override;

 private:
  void Init(uint8_t levelIndex, bool zlibHeader);
  void Check(int result);
  void FlushBuffer();

  enum class Direction { None, Written, Read } direction_ = Direction::None;
  int readFlush_ = Z_NO_FLUSH;
  bool finished_ = false;
};

class TInflationStream : public TCustomZlibStream {
 public:
  TInflationStream(Stream& source, bool zlibHeader);
  TInflationStream(std::unique_ptr<Stream> source, bool zlibHeader);
  ~TInflationStream() override;

  // Decompresses up to `count` bytes; fewer when the source ends early.
  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  // Seek(0, Begin) restarts decompression (the source is not moved); forward
  // seeks decompress and discard.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

 private:
  void Init(bool zlibHeader);
  void Check(int result);

  bool ended_ = false;
};

// A stream whose reads deliver the decompressed form of `source`.
std::unique_ptr<Stream> InflateStream(Stream& source, bool zlibHeader);
std::unique_ptr<Stream> InflateStream(std::unique_ptr<Stream> source, bool zlibHeader);
// A stream whose reads deliver the compressed form of the whole `source`,
// with zlib's default level.
std::unique_ptr<Stream> DeflateStream(Stream& source, bool zlibHeader);
std::unique_ptr<Stream> DeflateStream(std::unique_ptr<Stream> source, bool zlibHeader);

}  // namespace kor
