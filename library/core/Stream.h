#pragma once
// Penvik's byte stream: read, write, seek and size, in place of the COM
// IStream that the libraries and the document engine pass RTF and PDF data
// through. Filters (compression, hashing, encryption) wrap another Stream.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/core/KorError.h"

namespace kor {

KOR_ERROR_CLASS(EStreamError, EKorError);

// Why the system refused a file operation (an errno value), in Norwegian and
// in Windows-1252, as the file layer's messages are (the file's name in them
// too): "filen finnes ikke".
std::string FileErrorText(int error);

enum class SeekOrigin { Begin, Current, End };

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to `count` bytes; returns how many were read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all `count` bytes or throws EStreamError.
  virtual void Write(const void* buffer, size_t count) = 0;
  // Moves the position; returns the new position from the start.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t Size() = 0;
  // Streams that cannot change size throw EStreamError.
  virtual void SetSize(int64_t size);
  // Work that may fail at the end (flushing, trailers) happens here; a
  // destructor that still finishes left-over work only logs a failure. The
  // default does nothing.
  virtual void Finish() {}

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t position) { Seek(position, SeekOrigin::Begin); }
  void Write(std::string_view text) { Write(text.data(), text.size()); }
  // Reads exactly `count` bytes or throws EStreamError.
  void ReadExact(void* buffer, size_t count);
  // Everything from the position to the end.
  std::string ReadRest();
  // Copies up to `count` bytes (all when negative) from `source`; returns the
  // count copied. Between memory streams the marks of the bytes come along.
  int64_t CopyFrom(Stream& source, int64_t count = -1);
};

// A growable buffer in memory. Its bytes may carry a mark beside the text:
// the report merge marks the bytes that came from values (case data, rows of
// a database, results built from them), which no reader may take as syntax.
// Marks() may be shorter than Data(); the bytes past it are unmarked.
class MemoryStream : public Stream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }
  void SetSize(int64_t size) override;

  const std::string& Data() const { return data_; }
  std::string& Data() { return data_; }
  void Clear() {
    data_.clear();
    marks_.clear();
    position_ = 0;
  }

  // Writes text whose byte i is marked when marks[i] is not '\0' (marks as
  // long as the text); plain Write leaves the bytes it writes unmarked.
  void WriteMarked(std::string_view text, std::string_view marks);
  // Writes text marked whole.
  void WriteMarked(std::string_view text);
  bool MarkedAt(size_t offset) const { return offset < marks_.size() && marks_[offset] != '\0'; }
  bool HasMarks() const { return !marks_.empty(); }
  const std::string& Marks() const { return marks_; }
  // The marks of `count` bytes from `offset`, one byte each ('\0' unmarked).
  std::string MarksOf(size_t offset, size_t count) const;
  // One byte as Read would give it, -1 at the end: for readers that take
  // their input byte by byte.
  int ReadByte() {
    if (position_ >= data_.size()) return -1;
    return static_cast<unsigned char>(data_[position_++]);
  }
  // The position without a virtual call, for readers that walk Data()
  // themselves; it may lie past the end, as after Seek.
  size_t Offset() const { return position_; }
  void SetOffset(size_t position) { position_ = position; }

 private:
  std::string data_;
  std::string marks_;
  size_t position_ = 0;
};

// Writes text with its marks (as MemoryStream::WriteMarked) where the stream
// keeps marks, and plainly to any other stream.
void WriteMarked(Stream& stream, std::string_view text, std::string_view marks);

enum class FileMode { Read, Create, ReadWrite };

// A file on disk; names are UTF-8 paths (the Qt and file-system edge).
class FileStream : public Stream {
 public:
  FileStream(const std::string& path, FileMode mode);
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t size) override;
  // Flushes and closes, reporting a failed write (a full disk) as EStreamError.
  void Finish() override;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// Whole-file helpers.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

}  // namespace kor
