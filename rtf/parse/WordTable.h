#pragma once
// A fixed table from RTF control words to values. Every control word of a
// document is looked up, so the table is an open-addressed array with a hash
// that suits words of a few letters, filled once and read without allocation.
// Keys must outlive the table (string literals).
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace rtf {

template <class Value>
class TWordTable {
 public:
  TWordTable() = default;
  template <class Range>
  explicit TWordTable(const Range& entries) {
    size_t count = 0;
    for (const auto& entry : entries) {
      (void)entry;
      ++count;
    }
    size_t capacity = 16;
    while (capacity < count * 4) capacity *= 2;  // sparse: most probes end at once
    slots_.resize(capacity);
    mask_ = capacity - 1;
    for (const auto& [word, value] : entries) Add(word, value);
  }

  // The value of `word`, or null when the table does not hold it.
  const Value* Find(std::string_view word) const {
    if (slots_.empty()) return nullptr;
    for (size_t i = Hash(word) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (!slot.used) return nullptr;
      if (slot.word == word) return &slot.value;
    }
  }

 private:
  struct Slot {
    std::string_view word;
    Value value{};
    bool used = false;
  };

  static size_t Hash(std::string_view word) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (unsigned char c : word) h = (h ^ c) * 16777619u;
    return h ^ (h >> 15);
  }

  void Add(std::string_view word, const Value& value) {
    size_t i = Hash(word) & mask_;
    while (slots_[i].used) {
      if (slots_[i].word == word) return;  // a repeated word keeps its first value
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{word, value, true};
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace rtf
