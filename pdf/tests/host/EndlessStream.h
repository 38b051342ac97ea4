#pragma once
// A caller's stream as a pipe or a socket whose writer goes on: a document's
// bytes, then one byte without end. Not quite without end: past `limit`
// bytes read it breaks, so a library that reads on fails there rather than
// fill the memory.
#include <cstdint>
#include <string>
#include <utility>

#include "pagrin.h"

struct TEndlessStream {
  TEndlessStream(std::string document, char after, int64_t bound)
      : bytes(std::move(document)), more(after), limit(bound) {}

  std::string bytes;
  char more;
  int64_t limit;
  int64_t position = 0, read = 0;

  PagrinStream Stream() { return {this, &Read, &Seek}; }

  static int64_t Read(void* context, void* buffer, int64_t count) {
    auto* self = static_cast<TEndlessStream*>(context);
    if (self->read > self->limit) return -1;
    auto* out = static_cast<char*>(buffer);
    const auto size = static_cast<int64_t>(self->bytes.size());
    for (int64_t i = 0; i < count; ++i, ++self->position)
      out[i] = self->position < size ? self->bytes[static_cast<size_t>(self->position)] : self->more;
    self->read += count;
    return count;
  }
  static int64_t Seek(void* context, int64_t offset, int origin) {
    auto* self = static_cast<TEndlessStream*>(context);
    if (origin == 2) return -1;  // no end to seek to
    self->position = (origin == 0 ? 0 : self->position) + offset;
    return self->position;
  }
};
