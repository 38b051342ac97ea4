/*
 * Implements byte streams over memory and files, where the memory stream can also carry a mark per
 * byte in a side string parallel to its data. Writing plain bytes clears the marks under them,
 * WriteMarked sets them, and copying between two memory streams whose source has marks moves bytes
 * and marks together. File failures throw EStreamError with the path converted to Windows-1252 and
 * the error number turned into a short text.
 */
#include "library/core/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "library/core/SystemError.h"
#include "library/core/Win1252.h"

namespace kor {

void Stream::SetSize(int64_t) { throw EStreamError("Str\xF8mmen kan ikke endre st\xF8rrelse"); }

void Stream::ReadExact(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  // Read may return fewer bytes than asked, so the loop continues until count bytes arrive; a 0
  // before that throws.
  while (count > 0) {
    size_t n = Read(out, count);
    if (n == 0) throw EStreamError("Uventet slutt p\xE5 str\xF8mmen");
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
  auto* marked = dynamic_cast<MemoryStream*>(&source);
  auto* target = dynamic_cast<MemoryStream*>(this);
  // With marks on the source, two memory streams skip the chunk loop: bytes and their marks go
  // across in one step, read from the source's Offset, which then moves past what was taken.
  if (marked && target && marked->HasMarks()) {
    const size_t from = marked->Offset();
    const size_t available = from < marked->Data().size() ? marked->Data().size() - from : 0;
    // A negative count takes everything left; with 10 bytes and offset 4, count 3 gives n 3 and
    // count -1 gives 6.
    const size_t n = count < 0 ? available : std::min(available, static_cast<size_t>(count));
    target->WriteMarked(std::string_view(marked->Data()).substr(from, n), marked->MarksOf(from, n));
    marked->SetOffset(from + n);
    return static_cast<int64_t>(n);
  }
  char chunk[65536];
  int64_t copied = 0;
  // Otherwise copies in 64 KiB chunks until count bytes or the source ends.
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
  // A position past the end pads the gap with zero bytes before writing.
  if (position_ > data_.size()) data_.resize(position_, '\0');
  size_t overlap = std::min(count, data_.size() - position_);
  data_.replace(position_, overlap, static_cast<const char*>(buffer), count);
  // What is written over loses the marks it had.
  if (position_ < marks_.size()) {
    // marks_ can be shorter than data_, since only marked writes grow it, so clearing stops at its
    // end.
    const size_t end = std::min(marks_.size(), position_ + count);
    std::fill(marks_.begin() + static_cast<std::ptrdiff_t>(position_), marks_.begin() + static_cast<std::ptrdiff_t>(end), '\0');
  }
  position_ += count;
}

void MemoryStream::WriteMarked(std::string_view text, std::string_view marks) {
  const size_t start = position_;
  Write(text.data(), text.size());
  // All-zero marks leave the cleared marks from Write and do not grow marks_.
  if (marks.find_first_not_of('\0') == std::string_view::npos) return;
  if (marks_.size() < start + text.size()) marks_.resize(start + text.size(), '\0');
  // Any nonzero mark is stored as 1; text bytes beyond the end of marks stay unmarked.
  for (size_t i = 0; i < text.size() && i < marks.size(); ++i) marks_[start + i] = marks[i] != '\0' ? '\1' : '\0';
}

void MemoryStream::WriteMarked(std::string_view text) { WriteMarked(text, std::string(text.size(), '\1')); }

void WriteMarked(Stream& stream, std::string_view text, std::string_view marks) {
  // Streams other than memory streams get the text only; the marks are dropped.
  if (auto* memory = dynamic_cast<MemoryStream*>(&stream))
    memory->WriteMarked(text, marks);
  else
    stream.Write(text);
}

std::string MemoryStream::MarksOf(size_t offset, size_t count) const {
  std::string marks(count, '\0');
  // Positions past the end of marks_ read as unmarked, so the result is always count bytes long.
  for (size_t i = 0; i < count && offset + i < marks_.size(); ++i) marks[i] = marks_[offset + i];
  return marks;
}

int64_t MemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0
                 : origin == SeekOrigin::Current ? static_cast<int64_t>(position_)
                                                 : static_cast<int64_t>(data_.size());
  int64_t target = base + offset;
  if (target < 0) throw EStreamError("Ugyldig posisjon i str\xF8mmen");
  position_ = static_cast<size_t>(target);
  return target;
}

void MemoryStream::SetSize(int64_t size) {
  if (size < 0) throw EStreamError("Ugyldig st\xF8rrelse");
  data_.resize(static_cast<size_t>(size), '\0');
  // Shrinking cuts the marks too; growing leaves the new bytes unmarked.
  if (marks_.size() > data_.size()) marks_.resize(data_.size());
}

namespace {

// A file's name as the system has it (UTF-8) inside a message, which is
// Windows-1252 as every text the program shows or logs.
std::string Shown(const std::string& path) { return Utf8ToWin1252(path); }

}  // namespace

// Turns an errno value into the short text used in file messages; an unlisted value gives its
// number.
std::string FileErrorText(int error) {
  switch (error) {
    case ENOENT: return "filen finnes ikke";
    case ENOTDIR: return "en del av navnet er ingen mappe";
    case EACCES:
    case EPERM: return "ingen tilgang";
    case EISDIR: return "navnet er en mappe";
    case ENOSPC: return "det er ikke plass p\xE5 disken";
    case EDQUOT: return "diskkvoten er brukt opp";
    case EROFS: return "filsystemet er skrivebeskyttet";
    case ENAMETOOLONG: return "navnet er for langt";
    case ELOOP: return "for mange symbolske lenker i navnet";
    case EMFILE:
    case ENFILE: return "for mange \xE5pne filer";
    case EIO: return "lese- eller skrivefeil p\xE5 disken";
    case EBUSY:
    case ETXTBSY: return "filen er i bruk";
    case EEXIST: return "filen finnes fra f\xF8r";
    case ENXIO:
    case ENODEV: return "enheten finnes ikke";
    case EFBIG: return "filen er for stor";
    case ENOMEM: return "for lite minne";
    case EINVAL: return "ugyldig navn eller handling";
    default: return "systemfeil " + std::to_string(error);
  }
}

FileStream::FileStream(const std::string& path, FileMode mode) : path_(path) {
  // Create truncates or creates the file; the other non-Read modes need an existing file, opened
  // for reading and writing.
  const char* how = mode == FileMode::Read ? "rb" : mode == FileMode::Create ? "w+b" : "r+b";
  file_ = std::fopen(path.c_str(), how);
  if (!file_) {
    // errno is saved at once, since building the message can change it.
    const int error = errno;
    throw EStreamError("Kan ikke \xE5pne filen " + Shown(path) + ": " + FileErrorText(error));
  }
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

size_t FileStream::Read(void* buffer, size_t count) {
  if (!file_) throw EStreamError("Filen er lukket: " + Shown(path_));
  size_t n = std::fread(buffer, 1, count, file_);
  // A read that fails is no end of file: what was read so far is not the file.
  if (n < count && std::ferror(file_)) throw EStreamError("Kan ikke lese filen " + Shown(path_) + ": " + FileErrorText(errno));
  return n;
}

void FileStream::Write(const void* buffer, size_t count) {
  if (!file_) throw EStreamError("Filen er lukket: " + Shown(path_));
  if (std::fwrite(buffer, 1, count, file_) != count)
    throw EStreamError("Kan ikke skrive til filen " + Shown(path_) + ": " + FileErrorText(errno));
}

int64_t FileStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!file_) throw EStreamError("Filen er lukket: " + Shown(path_));
  int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  if (fseeko(file_, offset, whence) != 0) throw EStreamError("Ugyldig posisjon i filen " + Shown(path_));
  return ftello(file_);
}

int64_t FileStream::Size() {
  // Finds the size by seeking to the end, then goes back to the saved position.
  int64_t here = Position();
  int64_t size = Seek(0, SeekOrigin::End);
  SetPosition(here);
  return size;
}

void FileStream::SetSize(int64_t size) {
  if (!file_) throw EStreamError("Filen er lukket: " + Shown(path_));
  // Flushes first so buffered bytes are written before the descriptor is truncated.
  std::fflush(file_);
  if (ftruncate(fileno(file_), size) != 0)
    throw EStreamError("Kan ikke endre st\xF8rrelsen p\xE5 " + Shown(path_) + ": " + FileErrorText(errno));
}

void FileStream::Finish() {
  if (!file_) return;
  // A full disk often shows only when the buffer is flushed.
  int error = std::fflush(file_) != 0 ? errno : std::ferror(file_) ? EIO : 0;
  if (std::fclose(file_) != 0 && error == 0) error = errno;
  // Cleared even on failure, so the destructor never closes the file a second time and later reads
  // or writes throw.
  file_ = nullptr;
  if (error != 0) throw EStreamError("Kan ikke skrive til filen " + Shown(path_) + ": " + SystemErrorText(error));
}

std::string ReadFileBytes(const std::string& path) {
  FileStream file(path, FileMode::Read);
  return file.ReadRest();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  FileStream file(path, FileMode::Create);
  file.Write(bytes);
  // Finish reports a failed flush or close as an exception, which the destructor cannot.
  file.Finish();
}

}  // namespace kor
