#pragma once
// A fixed table from RTF control words to values. Every control word of a
// document is looked up, so the table is built once so that each word lies in
// one of two slots its hash names: a lookup reads both at once and compares,
// without probing further and without allocation. Keys must outlive the table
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
    if (slots_.empty()) return nullptr;
    const uint64_t h = Mix(word, head);
    const size_t first = (h * multiplier1_) >> shift_;
    const size_t second = (h * multiplier2_) >> shift_;
    if (Holds(first, word, head)) return &slots_[first].value;
    if (Holds(second, word, head)) return &slots_[second].value;
    return nullptr;
  }

 private:
  // What a lookup reads, kept small: the word itself is only read for the
  // tail of a word longer than eight bytes.
  struct Slot {
    uint64_t head = 0;
    uint32_t sizePlusOne = 0;  // 0: the slot is free
    Value value{};
  };
  struct Entry {
    std::string_view word;
    Value value;
  };

  bool Holds(size_t slot, std::string_view word, uint64_t head) const {
    const Slot& s = slots_[slot];
    return s.head == head && s.sizePlusOne == word.size() + 1 &&
           (word.size() <= 8 || slotWords_[slot].substr(8) == word.substr(8));
  }

  static uint64_t Mix(std::string_view word, uint64_t head) {
    uint64_t h = head ^ (uint64_t{word.size()} << 59);
    // Long words may differ only after their eighth byte: their tail counts too.
    for (size_t i = 8; i < word.size(); ++i) h = (h ^ static_cast<unsigned char>(word[i])) * 0x100000001B3ull;
    return h;
  }

  void Add(std::string_view word, const Value& value) {
    for (const Entry& entry : entries_)
      if (entry.word == word) return;  // a repeated word keeps its first value
    entries_.push_back(Entry{word, value});
  }

  // Cuckoo placement: a word whose two slots are taken pushes one occupant
  // to its other slot, and so on; when that goes on too long other
  // multipliers are tried, and after many a larger table.
  void Place() {
    if (entries_.empty()) return;
    if (entries_.size() > 0xFFFFFF) throw std::length_error("Word table too large");
    unsigned bits = 4;
    while ((size_t{1} << bits) < entries_.size() * 3) ++bits;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
      // splitmix64: well-spread odd multipliers.
      state += 0x9E3779B97F4A7C15ull;
      uint64_t z = state;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      return (z ^ (z >> 31)) | 1;
    };
    for (;; ++bits) {
      shift_ = 64 - bits;
      for (int attempt = 0; attempt < 64; ++attempt) {
        multiplier1_ = next();
        multiplier2_ = next();
        if (TryPlace(size_t{1} << bits)) return;
      }
    }
  }

  bool TryPlace(size_t capacity) {
    slots_.assign(capacity, Slot{});
    slotWords_.assign(capacity, std::string_view{});
    for (const Entry& entry : entries_) {
      Slot slot{RtfWordHead(entry.word), static_cast<uint32_t>(entry.word.size() + 1), entry.value};
      std::string_view word = entry.word;
      uint64_t h = Mix(word, slot.head);
      size_t at = (h * multiplier1_) >> shift_;
      for (int kicks = 0;; ++kicks) {
        if (kicks > 200) return false;
        std::swap(slots_[at], slot);
        std::swap(slotWords_[at], word);
        if (slot.sizePlusOne == 0) break;
        // The word pushed out goes to its other slot.
        h = Mix(word, slot.head);
        const size_t first = (h * multiplier1_) >> shift_;
        at = at == first ? (h * multiplier2_) >> shift_ : first;
      }
    }
    return true;
  }

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  std::vector<std::string_view> slotWords_;  // the word in each slot
  uint64_t multiplier1_ = 1, multiplier2_ = 1;
  unsigned shift_ = 63;
};

}  // namespace rtf
