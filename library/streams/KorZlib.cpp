/*
 * Wraps zlib to compress or decompress data passing through another stream. The deflate side works
 * in either direction: writes compress into the inner stream through buffer_, and reads compress
 * the inner stream's data into the caller's buffer, with buffer_ serving as input. direction_
 * records which mode was used, so Finish and the destructor flush a trailer only after writing.
 * The inflate side only reads, refilling buffer_ from the inner stream and stopping for good at
 * the end of the compressed data. Seeking is limited to position queries, a restart at offset 0
 * and forward skips done by reading.
 */
#include "library/streams/KorZlib.h"

#include <algorithm>
#include <climits>
#include <exception>

#include "library/files/KorLog.h"

namespace kor {

namespace {
const char* const kInvalidOperation = "Invalid stream operation";
// Maps a level index to a zlib level (store, fastest, default, best); indices above 3 are clamped
// to 3.
const int kLevels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};

// zlib counts in uInt, so larger requests are handled in chunks of at most UINT_MAX bytes.
uInt Chunk(size_t count) { return static_cast<uInt>(std::min<size_t>(count, UINT_MAX)); }
}  // namespace

TCustomZlibStream::TCustomZlibStream(Stream& stream) : TStreamWrapper2(stream), buffer_(kBufferSize) {}

TCustomZlibStream::TCustomZlibStream(std::unique_ptr<Stream> stream)
    : TStreamWrapper2(std::move(stream)), buffer_(kBufferSize) {}

// ---- TDeflationStream ----

TDeflationStream::TDeflationStream(uint8_t levelIndex, bool zlibHeader, Stream& stream) : TCustomZlibStream(stream) {
  Init(levelIndex, zlibHeader);
}

TDeflationStream::TDeflationStream(uint8_t levelIndex, bool zlibHeader, std::unique_ptr<Stream> stream)
    : TCustomZlibStream(std::move(stream)) {
  Init(levelIndex, zlibHeader);
}

void TDeflationStream::Init(uint8_t levelIndex, bool zlibHeader) {
  int level = kLevels[std::min<uint8_t>(levelIndex, 3)];
  // windowBits 15 produces a zlib header and checksum; -15 produces raw deflate data.
  Check(deflateInit2(&zs_, level, Z_DEFLATED, zlibHeader ? 15 : -15, 8, Z_DEFAULT_STRATEGY));
  zs_.next_out = buffer_.data();
  zs_.avail_out = kBufferSize;
}

TDeflationStream::~TDeflationStream() {
  // Written data left unfinished still gets its tail; Finish() is the way
  // that reports a failure.
  if (direction_ == Direction::Written && !finished_) {
    // An exception escaping a destructor would terminate the program, so a failure here is only
    // logged.
    try {
      Finish();
    } catch (const std::exception& e) {
      LogFmt("Komprimeringen ble ikke avsluttet: %s", e.what());
    }
  }
  deflateEnd(&zs_);
}

void TDeflationStream::Check(int result) {
  if (result < 0) throw ECompressionError("error");
}

void TDeflationStream::FlushBuffer() {
  size_t ready = kBufferSize - zs_.avail_out;
  if (ready > 0) Inner().Write(buffer_.data(), ready);
  zs_.next_out = buffer_.data();
  zs_.avail_out = kBufferSize;
}

void TDeflationStream::Write(const void* buffer, size_t count) {
  if (finished_) throw ECompressionError(kInvalidOperation);
  direction_ = Direction::Written;
  const auto* in = static_cast<const Bytef*>(buffer);
  while (count > 0) {
    uInt part = Chunk(count);
    zs_.next_in = const_cast<Bytef*>(in);
    zs_.avail_in = part;
    while (zs_.avail_in > 0) {
      Check(deflate(&zs_, Z_NO_FLUSH));
      // Output is flushed as soon as buffer_ fills, so deflate always has room to consume the
      // remaining input.
      if (zs_.avail_out == 0) FlushBuffer();
    }
    in += part;
    count -= part;
  }
}

size_t TDeflationStream::Read(void* buffer, size_t count) {
  direction_ = Direction::Read;
  zs_.next_out = static_cast<Bytef*>(buffer);
  zs_.avail_out = Chunk(count);
  size_t asked = zs_.avail_out;
  while (zs_.avail_out > 0) {
    if (zs_.avail_in == 0 && readFlush_ != Z_FINISH) {
      size_t n = Inner().Read(buffer_.data(), kBufferSize);
      // At the end of the inner stream, the flush mode switches to Z_FINISH, and deflate keeps
      // producing the tail until Z_STREAM_END.
      if (n == 0) readFlush_ = Z_FINISH;
      zs_.next_in = buffer_.data();
      zs_.avail_in = static_cast<uInt>(n);
    }
    int result = deflate(&zs_, readFlush_);
    Check(result);
    if (result == Z_STREAM_END) break;
  }
  return asked - zs_.avail_out;
}

int64_t TDeflationStream::Seek(int64_t offset, SeekOrigin origin) {
  // Only a position query is supported; it reports the number of uncompressed bytes consumed so
  // far.
  if (offset == 0 && origin == SeekOrigin::Current) return static_cast<int64_t>(zs_.total_in);
  throw ECompressionError(kInvalidOperation);
}

void TDeflationStream::Finish() {
  // Setting finished_ first means a repeated call, including the one from the destructor, does
  // nothing.
  if (finished_) return;
  finished_ = true;
  if (direction_ == Direction::Written) {
    zs_.next_in = nullptr;
    zs_.avail_in = 0;
    for (;;) {
      int result = deflate(&zs_, Z_FINISH);
      Check(result);
      if (result == Z_STREAM_END) break;
      if (zs_.avail_out == 0) FlushBuffer();
    }
    // Writes whatever part of the last buffer Z_STREAM_END left behind.
    FlushBuffer();
  }
  TCustomZlibStream::Finish();
}

// ---- TInflationStream ----

TInflationStream::TInflationStream(Stream& source, bool zlibHeader) : TCustomZlibStream(source) { Init(zlibHeader); }

TInflationStream::TInflationStream(std::unique_ptr<Stream> source, bool zlibHeader)
    : TCustomZlibStream(std::move(source)) {
  Init(zlibHeader);
}

void TInflationStream::Init(bool zlibHeader) {
  zs_.next_in = buffer_.data();
  zs_.avail_in = 0;
  Check(inflateInit2(&zs_, zlibHeader ? 15 : -15));
}

TInflationStream::~TInflationStream() { inflateEnd(&zs_); }

void TInflationStream::Check(int result) {
  // A preset dictionary is never supplied; waiting for one would loop forever.
  if (result < 0 || result == Z_NEED_DICT) throw EDecompressionError("Feil i komprimerte data: de er skadet");
}

size_t TInflationStream::Read(void* buffer, size_t count) {
  if (ended_) return 0;
  zs_.next_out = static_cast<Bytef*>(buffer);
  zs_.avail_out = Chunk(count);
  size_t asked = zs_.avail_out;
  while (zs_.avail_out > 0) {
    if (zs_.avail_in == 0) {
      size_t n = Inner().Read(buffer_.data(), kBufferSize);
      // At the end of the inner stream, the bytes produced so far are returned without error.
      if (n == 0) break;
      zs_.next_in = buffer_.data();
      zs_.avail_in = static_cast<uInt>(n);
    }
    int result = inflate(&zs_, Z_NO_FLUSH);
    Check(result);
    if (result == Z_STREAM_END) {
      ended_ = true;
      break;
    }
  }
  return asked - zs_.avail_out;
}

void TInflationStream::Write(const void*, size_t) { throw EDecompressionError(kInvalidOperation); }

int64_t TInflationStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t here = static_cast<int64_t>(zs_.total_out);
  if (offset == 0 && origin == SeekOrigin::Begin) {
    // Resets the inflater and drops the buffered input, so decoding starts anew and ended_ no
    // longer blocks reads.
    Check(inflateReset(&zs_));
    zs_.next_in = buffer_.data();
    zs_.avail_in = 0;
    ended_ = false;
    return 0;
  }
  int64_t skip;
  // Forward seeks are done by decompressing and discarding data. For example, from position 100, a
  // seek to 5000 from the beginning skips 4900 bytes: 4096, then 804. Backward seeks other than to
  // 0 throw.
  if (origin == SeekOrigin::Current && offset >= 0)
    skip = offset;
  else if (origin == SeekOrigin::Begin && offset >= here)
    skip = offset - here;
  else
    throw EDecompressionError(kInvalidOperation);
  char discard[4096];
  for (; skip > 0; skip -= std::min<int64_t>(skip, sizeof discard))
    ReadExact(discard, static_cast<size_t>(std::min<int64_t>(skip, sizeof discard)));
  return static_cast<int64_t>(zs_.total_out);
}

// ---- free functions ----

std::unique_ptr<Stream> InflateStream(Stream& source, bool zlibHeader) {
  return std::make_unique<TInflationStream>(source, zlibHeader);
}

std::unique_ptr<Stream> InflateStream(std::unique_ptr<Stream> source, bool zlibHeader) {
  return std::make_unique<TInflationStream>(std::move(source), zlibHeader);
}

std::unique_ptr<Stream> DeflateStream(Stream& source, bool zlibHeader) {
  return std::make_unique<TDeflationStream>(clDefault, zlibHeader, source);
}

std::unique_ptr<Stream> DeflateStream(std::unique_ptr<Stream> source, bool zlibHeader) {
  return std::make_unique<TDeflationStream>(clDefault, zlibHeader, std::move(source));
}

}  // namespace kor
