#pragma once
// A fixed table from RTF control words to values. Every control word of a
// document is looked up, so the table is built once with a hash under which
// no two of its words share a slot: a lookup is one slot and one comparison,
// without probing and without allocation. Keys must outlive the table
// (string literals).
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

namespace rtf {

// The first eight bytes of a word, the first in the lowest byte, zero-padded:
// with the length, the key that decides for words of up to eight bytes. The
// tokenizer hands it out with each word, so the word is read only once.
inline uint64_t RtfWordHead(std::string_view word) {
  uint64_t head = 0;
  const size_t n = word.size() < 8 ? word.size() : 8;
  for (size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<unsigned char>(word[i])} << (8 * i);
  return head;
}

template <class Value>
class TWordTable {
 public:
  TWordTable() = default;
  template <class Range>
  explicit TWordTable(const Range& entries) {
    for (const auto& [word, value] : entries) Add(word, value);
    Place();
  }

  // The value of `word`, or null when the table does not hold it.
  const Value* Find(std::string_view word) const { return Find(word, RtfWordHead(word)); }
  // The same with the word's head (RtfWordHead) already known.
  const Value* Find(std::string_view word, uint64_t head) const {
    if (index_.empty()) return nullptr;
    const uint16_t slot = index_[Slot(word, head, multiplier_, shift_)];
    if (slot == 0) return nullptr;
    const Entry& entry = entries_[slot - 1];
    if (entry.head != head || entry.word.size() != word.size()) return nullptr;
    if (word.size() > 8 && entry.word.substr(8) != word.substr(8)) return nullptr;
    return &entry.value;
  }

 private:
  struct Entry {
    uint64_t head;
    std::string_view word;
    Value value;
  };

  static size_t Slot(std::string_view word, uint64_t head, uint64_t multiplier, unsigned shift) {
    uint64_t h = head ^ (uint64_t{word.size()} << 59);
    // Long words may differ only after their eighth byte: their tail counts too.
    for (size_t i = 8; i < word.size(); ++i) h = (h ^ static_cast<unsigned char>(word[i])) * 0x100000001B3ull;
    return static_cast<size_t>((h * multiplier) >> shift);
  }

  void Add(std::string_view word, const Value& value) {
    for (const Entry& entry : entries_)
      if (entry.word == word) return;  // a repeated word keeps its first value
    entries_.push_back(Entry{RtfWordHead(word), word, value});
  }

  // Tries multipliers until every word has a slot of its own, in a table
  // about sixteen times the word count (a few KB for a reader's words),
  // doubling it when a size gives no such multiplier soon.
  void Place() {
    if (entries_.empty()) return;
    if (entries_.size() >= 0xFFFF) throw std::length_error("Word table too large");
    unsigned bits = 4;
    while ((size_t{1} << bits) < entries_.size() * 16) ++bits;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (;; ++bits) {
      shift_ = 64 - bits;
      for (int attempt = 0; attempt < 256; ++attempt) {
        // splitmix64: well-spread odd multipliers.
        state += 0x9E3779B97F4A7C15ull;
        uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        multiplier_ = (z ^ (z >> 31)) | 1;
        index_.assign(size_t{1} << bits, 0);
        bool placed = true;
        for (size_t i = 0; i < entries_.size() && placed; ++i) {
          uint16_t& slot = index_[Slot(entries_[i].word, entries_[i].head, multiplier_, shift_)];
          placed = slot == 0;
          slot = static_cast<uint16_t>(i + 1);
        }
        if (placed) return;
      }
    }
  }

  std::vector<Entry> entries_;
  std::vector<uint16_t> index_;  // entry index + 1 per slot; 0: no word
  uint64_t multiplier_ = 1;
  unsigned shift_ = 63;
};

}  // namespace rtf
