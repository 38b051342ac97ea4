/*
 * Reads a kor::Stream through a window held in data_. count_ is the number of bytes read, cursor_
 * points at the next unread one, and windowPosition_ is the stream offset of data_[0]; a zero byte
 * always follows the last valid byte. Advance, TryAdvance and Peek refill once fewer than
 * kLookAhead bytes would follow the cursor. Fill first compacts, moving the unread tail to the
 * front, then reads until the window is full or Read returns 0. That sets ended_, which stays set
 * until Reset.
 */
#include "pdf/streams/InputStreamBuffer.h"

#include <algorithm>
#include <cstring>

namespace pagrin {

TInputStreamBuffer::TInputStreamBuffer(kor::Stream& stream)
    : stream_(stream), windowPosition_(stream.Position()), data_(kWindow + 1, '\0') {}

void TInputStreamBuffer::Compact() {
  if (cursor_ == 0) return;
  const size_t keep = cursor_ < count_ ? count_ - cursor_ : 0;
  if (keep) std::memmove(data_.data(), data_.data() + cursor_, keep);
  // Position() stays the same: the bytes dropped before the cursor move into windowPosition_.
  windowPosition_ += static_cast<int64_t>(cursor_);
  count_ = keep;
  cursor_ = 0;
  data_[count_] = '\0';
}

void TInputStreamBuffer::Fill(size_t wanted) {
  if (ended_) return;
  Compact();
  if (wanted + 1 > data_.size()) data_.resize(wanted + 1, '\0');
  const size_t capacity = data_.size() - 1;
  while (count_ < capacity) {
    size_t read = stream_.Read(data_.data() + count_, capacity - count_);
    if (read == 0) {
      ended_ = true;
      break;
    }
    count_ += read;
  }
  data_[count_] = '\0';
}

void TInputStreamBuffer::Advance(size_t n) {
  if (cursor_ + n + kLookAhead >= count_) Fill();
  cursor_ += n;
  if (cursor_ >= count_) throw ERtfSourceEnded();
}

bool TInputStreamBuffer::TryAdvance(size_t n) {
  if (cursor_ + n + kLookAhead >= count_) Fill();
  cursor_ = std::min(cursor_ + n, count_);
  if (cursor_ >= count_) Fill();
  return cursor_ < count_;
}

char TInputStreamBuffer::Peek(size_t offset) {
  // Far offsets grow the window: Peek(1500) asks Fill for 1546 bytes, while near offsets ask for
  // kWindow.
  if (cursor_ + offset >= count_ && !ended_) Fill(std::max(kWindow, offset + 1 + kLookAhead));
  return cursor_ + offset < count_ ? data_[cursor_ + offset] : '\0';
}

size_t TInputStreamBuffer::Available(size_t wanted) {
  if (wanted > 0) Peek(wanted - 1);
  return std::min(wanted, count_ > cursor_ ? count_ - cursor_ : 0);
}

void TInputStreamBuffer::Reset() {
  count_ = cursor_ = 0;
  ended_ = false;
  data_[0] = '\0';
  Fill();
}

int64_t TInputStreamBuffer::Seek(int64_t offset, kor::SeekOrigin origin) {
  windowPosition_ = stream_.Seek(offset, origin);
  Reset();
  return windowPosition_;
}

void TInputStreamBuffer::CopyTo(kor::Stream& destination, int64_t count) {
  while (count > 0) {
    if (cursor_ >= count_) {
      Fill();
      if (cursor_ >= count_) throw ERtfSourceEnded();
    }
    const size_t n = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(count_ - cursor_)));
    destination.Write(data_.data() + cursor_, n);
    cursor_ += n;
    count -= static_cast<int64_t>(n);
  }
}

}  // namespace pagrin
