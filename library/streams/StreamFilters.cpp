/*
 * Implements the filter base and its descendants declared in StreamFilters.h. The base turns every
 * read, write or seek a descendant does not override into an EStreamError, answers Size() with
 * three seeks, and finishes only a next stream it owns. The identity filter forwards reads and
 * writes to Inner(), and the hashing filter adds every byte it passes on to a TCustomHash. The
 * window filter clips reads and writes to its bytes and moves its seeks by its start. TCRC32hash
 * feeds zlib's crc32 and hands its digest out low byte first.
 */
#include "library/streams/StreamFilters.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace kor {

// ---- TStreamWrapper2 ----

static const char* const kMissingOverride = "Invalid stream operation or override methode missing";

size_t TStreamWrapper2::Read(void*, size_t) { throw EStreamError(kMissingOverride); }

void TStreamWrapper2::Write(const void*, size_t) { throw EStreamError(kMissingOverride); }

int64_t TStreamWrapper2::Seek(int64_t, SeekOrigin) { throw EStreamError(kMissingOverride); }

// Seeks to the end and then back to where it was. A descendant whose Seek answers everything with
// 0, as the identity filter does, therefore reports a size of 0.
int64_t TStreamWrapper2::Size() {
  int64_t here = Seek(0, SeekOrigin::Current);
  int64_t size = Seek(0, SeekOrigin::End);
  Seek(here, SeekOrigin::Begin);
  return size;
}

void TStreamWrapper2::Finish() {
  if (owned_) owned_->Finish();
}

// A filter built with no stream throws here, so a descendant's call through Inner() fails as an
// EStreamError instead of dereferencing null.
Stream& TStreamWrapper2::Inner() {
  if (!inner_) throw EStreamError(kMissingOverride);
  return *inner_;
}

// ---- TIdentityFilter ----

size_t TIdentityFilter::Read(void* buffer, size_t count) { return Inner().Read(buffer, count); }

void TIdentityFilter::Write(const void* buffer, size_t count) { Inner().Write(buffer, count); }

int64_t TIdentityFilter::Seek(int64_t, SeekOrigin) { return 0; }

// ---- TSubStreamFilter ----

TSubStreamFilter::TSubStreamFilter(int64_t size, Stream& stream)
    : TStreamWrapper2(stream), start_(stream.Position()), size_(size) {}

TSubStreamFilter::TSubStreamFilter(int64_t size, std::unique_ptr<Stream> stream)
    : TStreamWrapper2(std::move(stream)), size_(size) {
  start_ = Inner().Position();
}

// Clips a request to the bytes left in the window, measured by the next stream's current position.
// Example: start 100, size 50, position 130 and count 64 leave 20, so 20 is returned; at position
// 150 or beyond the result is 0.
size_t TSubStreamFilter::Limit(size_t count) {
  if (size_ < 0) return count;
  int64_t left = size_ - (Inner().Position() - start_);
  if (left <= 0) return 0;
  return static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(count)));
}

size_t TSubStreamFilter::Read(void* buffer, size_t count) {
  count = Limit(count);
  return count == 0 ? 0 : Inner().Read(buffer, count);
}

// Writes as much as fits and only then throws, so the bytes up to the window's end are already
// written when the error arrives.
void TSubStreamFilter::Write(const void* buffer, size_t count) {
  size_t allowed = Limit(count);
  if (allowed > 0) Inner().Write(buffer, allowed);
  if (allowed < count) throw EStreamError("SubStream write past its end.");
}

int64_t TSubStreamFilter::Seek(int64_t offset, SeekOrigin origin) {
  int64_t position;
  switch (origin) {
    case SeekOrigin::Begin: position = Inner().Seek(start_ + offset, SeekOrigin::Begin); break;
    case SeekOrigin::Current: position = Inner().Seek(offset, SeekOrigin::Current); break;
    default:
      // With a known size, End means the window's end; otherwise it means the next stream's end.
      position = size_ >= 0 ? Inner().Seek(start_ + size_ + offset, SeekOrigin::Begin)
                            : Inner().Seek(offset, SeekOrigin::End);
  }
  // A position before the window's start throws; results are always relative to start_.
  if (position - start_ < 0) throw EStreamError("SubStream seek error.");
  return position - start_;
}

int64_t TSubStreamFilter::Size() { return size_ >= 0 ? size_ : Inner().Size() - start_; }

// ---- hashing ----

std::unique_ptr<Stream> TCustomHash::HashingStream(Stream& source) {
  return std::make_unique<THashingFilter>(*this, source);
}

std::unique_ptr<Stream> TCustomHash::HashingStream(std::unique_ptr<Stream> source) {
  return std::make_unique<THashingFilter>(*this, std::move(source));
}

std::string TCustomHash::DigestString() {
  std::string digest(static_cast<size_t>(DigestSize()), '\0');
  Final(digest.data(), digest.size());
  return digest;
}

void TCustomHash::CheckSize(size_t length) const {
  if (length != static_cast<size_t>(DigestSize())) throw EKorError("Feil st\xF8rrelse p\xE5 hash");
}

// Only the n bytes actually read are hashed, not the count that was asked for.
size_t THashingFilter::Read(void* buffer, size_t count) {
  size_t n = TIdentityFilter::Read(buffer, count);
  hash_.Update(buffer, n);
  return n;
}

void THashingFilter::Write(const void* buffer, size_t count) {
  hash_.Update(buffer, count);
  TIdentityFilter::Write(buffer, count);
}

void TCRC32hash::Update(const void* buffer, size_t length) {
  const auto* bytes = static_cast<const Bytef*>(buffer);
  while (length > 0) {
    // zlib's crc32 takes a uInt length, so a larger buffer is fed in parts of at most UINT_MAX
    // bytes.
    uInt part = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
    value_ = static_cast<uint32_t>(crc32(value_, bytes, part));
    bytes += part;
    length -= part;
  }
}

void TCRC32hash::Final(void* buffer, size_t length) {
  CheckSize(length);
  auto* out = static_cast<unsigned char*>(buffer);
  // CheckSize has already required length 4; the value is stored low byte first.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(value_ >> (8 * i));
}

}  // namespace kor
