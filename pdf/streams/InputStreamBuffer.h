#pragma once
// The stream base of Pagrin's readers: a look-ahead window over a byte
// stream, which the RTF tokenizer and the PDF file's reader both read through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace pagrin {

// The end of the RTF data ("slutt"); readers take it as the quiet end of
// their group.
class ERtfSourceEnded : public kor::EKorError {
 public:
  ERtfSourceEnded() : kor::EKorError("slutt") {}
};

// A look-ahead window over a stream: after every Advance at least 45 bytes
// follow the cursor unless the stream has ended, so a control word with its
// parameter fits. A longer token grows the window while it is read.
class TInputStreamBuffer {
 public:
  static constexpr size_t kWindow = 1000;
  static constexpr size_t kLookAhead = 45;

  explicit TInputStreamBuffer(kor::Stream& stream);
  // Moves the cursor; raises ERtfSourceEnded when it reaches the end.
  void Advance(size_t n);
  // Moves the cursor, at most to the end of the data; false there.
  bool TryAdvance(size_t n);
  const char* Current() const { return data_.data() + cursor_; }
  // The byte `offset` places after the cursor, reading on as needed; 0 past
  // the end of the data.
  char Peek(size_t offset);
  int64_t Position() const { return windowPosition_ + static_cast<int64_t>(cursor_); }
  void Reset();
  int64_t Seek(int64_t offset, kor::SeekOrigin origin);
  // Copies `count` bytes from the cursor on and moves past them; raises
  // ERtfSourceEnded when the data ends first.
  void CopyTo(kor::Stream& destination, int64_t count);
  bool AtEnd() const { return ended_ && cursor_ >= count_; }
  // How many of the next `wanted` bytes from the cursor on the data holds.
  size_t Available(size_t wanted);

 private:
  void Compact();
  // Reads until at least `wanted` bytes follow the cursor or the data ends.
  void Fill(size_t wanted = kWindow);

  kor::Stream& stream_;
  int64_t windowPosition_ = 0;
  std::string data_;  // count_ valid bytes, then a zero byte
  bool ended_ = false;
  size_t count_ = 0;
  size_t cursor_ = 0;
};

}  // namespace pagrin
