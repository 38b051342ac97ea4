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
    // Sparse enough that most probes end at once, small enough (16 bytes a
    // slot) to stay in the first-level cache next to the reader's own data.
    size_t capacity = 16;
    while (capacity < count * 3) capacity *= 2;
    slots_.resize(capacity);
    mask_ = capacity - 1;
    words_.reserve(count);
    values_.reserve(count);
    for (const auto& [word, value] : entries) Add(word, value);
  }

  // The value of `word`, or null when the table does not hold it.
  const Value* Find(std::string_view word) const {
    if (slots_.empty()) return nullptr;
    const uint64_t head = Head(word);
    for (size_t i = Hash(word, head) & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.sizePlusOne == 0) return nullptr;
      // Most words are at most eight bytes: their first eight bytes and
      // their length decide without a string comparison.
      if (slot.head == head && slot.sizePlusOne == word.size() + 1 &&
          (word.size() <= 8 || words_[slot.entry].substr(8) == word.substr(8)))
        return &values_[slot.entry];
    }
  }

 private:
  struct Slot {
    uint64_t head = 0;
    uint32_t sizePlusOne = 0;  // 0: the slot is free
    uint32_t entry = 0;        // index into words_ and values_
  };

  // The first eight bytes of the word, zero-padded.
  static uint64_t Head(std::string_view word) {
    uint64_t head = 0;
    const size_t n = word.size() < 8 ? word.size() : 8;
    for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
    return head;
  }

  static size_t Hash(std::string_view word, uint64_t head) {
    uint64_t h = (head ^ word.size()) * 0x9E3779B97F4A7C15ull;
    // Long words differ late as often as early: their tail counts too.
    for (size_t i = 8; i < word.size(); ++i) h = (h ^ static_cast<unsigned char>(word[i])) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }

  void Add(std::string_view word, const Value& value) {
    const uint64_t head = Head(word);
    size_t i = Hash(word, head) & mask_;
    while (slots_[i].sizePlusOne != 0) {
      if (words_[slots_[i].entry] == word) return;  // a repeated word keeps its first value
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{head, static_cast<uint32_t>(word.size() + 1), static_cast<uint32_t>(words_.size())};
    words_.push_back(word);
    values_.push_back(value);
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> words_;
  std::vector<Value> values_;
  size_t mask_ = 0;
};

}  // namespace rtf
