#pragma once
// Filters that sit on another Stream and transform what passes through them:
// the common base, a pass-through, a window onto part of a stream and hashing.
// Compression lives in KorZlib.h, AES in Aes.h.
#include <cstdint>
#include <memory>
#include <string>

#include "library/core/Stream.h"

namespace kor {

// Base of every filter. It holds the next stream either borrowed (the caller
// keeps it alive) or owned (freed with the filter, and finished by Finish()).
// A filter may also have no stream at all. Read, write and seek must be
// overridden by what a descendant supports.
class TStreamWrapper2 : public Stream {
 public:
  TStreamWrapper2() = default;
  explicit TStreamWrapper2(Stream& stream) : inner_(&stream) {}
  explicit TStreamWrapper2(std::unique_ptr<Stream> stream) : inner_(stream.get()), owned_(std::move(stream)) {}
  TStreamWrapper2(const TStreamWrapper2&) = delete;
  TStreamWrapper2& operator=(const TStreamWrapper2&) = delete;

  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // The size as a seek to the end tells it; the position is kept.
  int64_t Size() override;
  // Finishes an owned next stream; a borrowed one stays with its owner.
  void Finish() override;

  bool HasStream() const { return inner_ != nullptr; }

 protected:
  Stream& Inner();

 private:
  Stream* inner_ = nullptr;
  std::unique_ptr<Stream> owned_;
};

// Reads and writes pass straight through; the position always reads as 0.
class TIdentityFilter : public TStreamWrapper2 {
 public:
  using TStreamWrapper2::TStreamWrapper2;
  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
};

// A window of `size` bytes onto the next stream, starting at its position when
// the window is made. A negative size means the window runs to the stream's end.
class TSubStreamFilter : public TStreamWrapper2 {
 public:
  TSubStreamFilter(int64_t size, Stream& stream);
  TSubStreamFilter(int64_t size, std::unique_ptr<Stream> stream);

  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;

  int64_t Start() const { return start_; }

 private:
  size_t Limit(size_t count);

  int64_t start_ = 0;
  int64_t size_ = -1;
};

// A hash algorithm fed with bytes; its digest is DigestSize() bytes.
class TCustomHash {
 public:
  virtual ~TCustomHash() = default;
  virtual void Update(const void* buffer, size_t length) = 0;
  virtual int32_t DigestSize() const = 0;
  // Copies the digest; `length` must equal DigestSize().
  virtual void Final(void* buffer, size_t length) = 0;

  // A stream over `source` that adds every byte read or written to this hash.
  // The hash must outlive the stream.
  std::unique_ptr<Stream> HashingStream(Stream& source);
  std::unique_ptr<Stream> HashingStream(std::unique_ptr<Stream> source);
  std::string DigestString();

 protected:
  void CheckSize(size_t length) const;
};

// Reads and writes pass through and feed the hash (not owned).
class THashingFilter : public TIdentityFilter {
 public:
  THashingFilter(TCustomHash& hash, Stream& stream) : TIdentityFilter(stream), hash_(hash) {}
  THashingFilter(TCustomHash& hash, std::unique_ptr<Stream> stream)
      : TIdentityFilter(std::move(stream)), hash_(hash) {}
  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;

 private:
  TCustomHash& hash_;
};

// The CRC-32 of the ZIP format; its digest is the value in little-endian order.
class TCRC32hash : public TCustomHash {
 public:
  void Update(const void* buffer, size_t length) override;
  int32_t DigestSize() const override { return 4; }
  void Final(void* buffer, size_t length) override;

  uint32_t Value() const { return value_; }

 private:
  uint32_t value_ = 0;
};

}  // namespace kor
