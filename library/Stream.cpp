/*
 * Implements byte streams: the base Stream builds exact reads, read-to-end and copying on the
 * virtual Read and Write, a memory stream keeps its bytes in a string with a position that may lie
 * past the end, and a file stream wraps a C stdio file. Failures throw EStreamError, and a Read
 * returning 0 marks the end for the loops here.
 */
#include "Stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace kor {

void Stream::SetSize(int64_t) { throw EStreamError("Strømmen kan ikke endre størrelse"); }

void Stream::ReadExact(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // Read may return fewer bytes than asked, so the loop asks again for the rest; running out
    // before count bytes throws.
    size_t n = Read(out, count);
    if (n == 0) throw EStreamError("Uventet slutt på strømmen");
    out += n;
    count -= n;
  }
}

std::string Stream::ReadRest() {
  std::string out;
  char chunk[65536];
  for (;;) {
    size_t n = Read(chunk, sizeof chunk);
    if (n == 0) break;
    out.append(chunk, n);
  }
  return out;
}

int64_t Stream::CopyFrom(Stream& source, int64_t count) {
  char chunk[65536];
  int64_t copied = 0;
  // A negative count copies until the source is exhausted; otherwise the last chunk is trimmed so
  // no more than count bytes are read.
  while (count < 0 || copied < count) {
    size_t want = sizeof chunk;
    if (count >= 0 && static_cast<int64_t>(want) > count - copied) want = static_cast<size_t>(count - copied);
    size_t n = source.Read(chunk, want);
    if (n == 0) break;
    Write(chunk, n);
    copied += static_cast<int64_t>(n);
  }
  return copied;
}

size_t MemoryStream::Read(void* buffer, size_t count) {
  if (position_ >= data_.size()) return 0;
  size_t n = std::min(count, data_.size() - position_);
  std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void MemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Writing past the end first pads the gap with zero bytes: size 4, position 6, two bytes give
  // size 8.
  if (position_ > data_.size()) data_.resize(position_, '\0');
  size_t overlap = std::min(count, data_.size() - position_);
  // Replaces only the bytes that already exist and inserts the rest: position 2 of 4 bytes,
  // writing 5, gives 7 bytes.
  data_.replace(position_, overlap, static_cast<const char*>(buffer), count);
  position_ += count;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0
                 : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                 : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  // Positions past the end are accepted; only negative ones are refused.
  if (target < 0) throw EStreamError("Ugyldig posisjon i strømmen");
  position_ = static_cast<size_t>(target);
  return target;
}

void MemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Ugyldig størrelse");
  data_.resize(static_cast<size_t>(size), '\0');
}

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
  // Create truncates or creates the file; other non-Read modes need an existing file.
  const char* how = mode == FileMode::Read ? "rb" : mode == FileMode::Create ? "w+b" : "r+b";
  file_ = std::fopen(path.c_str(), how);
  if (!file_) throw EStreamError("Kan ikke åpne filen " + path + ": " + std::strerror(errno));
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

size_t FileStream::Read(void* buffer, size_t count) {
  if (!file_) throw EStreamError("Filen er lukket: " + path_);
  size_t n = std::fread(buffer, 1, count, file_);
  // A read that fails is no end of file: what was read so far is not the file.
  if (n < count && std::ferror(file_)) throw EStreamError("Kan ikke lese filen " + path_ + ": " + std::strerror(errno));
  return n;
}

void FileStream::Write(const void* buffer, size_t count) {
  if (!file_) throw EStreamError("Filen er lukket: " + path_);
  if (std::fwrite(buffer, 1, count, file_) != count)
    throw EStreamError("Kan ikke skrive til filen " + path_ + ": " + std::strerror(errno));
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!file_) throw EStreamError("Filen er lukket: " + path_);
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, offset, whence) != 0) throw EStreamError("Ugyldig posisjon i filen " + path_);
  return ftello(file_);
}

int64_t FileStream::Size() {
  // Measures by seeking to the end, then returns to the saved position.
  int64_t here = Position();
  int64_t size = Seek(0, SeekOrigin::End);
  SetPosition(here);
  return size;
}

void FileStream::SetSize(int64_t size) {
  if (!file_) throw EStreamError("Filen er lukket: " + path_);
  // Flushes the stdio buffer first so bytes still buffered land before the descriptor is
  // truncated.
  std::fflush(file_);
  if (ftruncate(fileno(file_), size) != 0)
    throw EStreamError("Kan ikke endre størrelsen på " + path_ + ": " + std::strerror(errno));
}

void FileStream::Finish() {
  if (!file_) return;
  bool failed = std::fflush(file_) != 0 || std::ferror(file_);
  // Closes even when the flush failed, and clears file_ so the destructor does not close it again.
  failed = (std::fclose(file_) != 0) || failed;
  file_ = nullptr;
  if (failed) throw EStreamError("Kan ikke skrive til filen " + path_);
}

std::string ReadFileBytes(const std::string& path) {
  FileStream file(path, FileMode::Read);
  return file.ReadRest();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  FileStream file(path, FileMode::Create);
  // Finish makes a failed flush or close throw instead of being lost in the destructor.
  file.Write(bytes);
  file.Finish();
}

}  // namespace kor
