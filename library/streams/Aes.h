#pragma once
// The AES block cipher (encryption direction), counter mode over it and a
// stream filter that encrypts what is written and decrypts what is read.
// The counter is the one of WinZip's AES entries: a 128-bit little-endian
// number starting at 1.
#include <array>
#include <cstdint>
#include <memory>

#include "library/streams/StreamFilters.h"

namespace kor {

class TRijnDaelCTR {
 public:
  // Key length in bits: up to 135 selects AES-128, up to 199 AES-192, else
  // AES-256. The counter block starts as a copy of `iv`, or without one as
  // the encryption of the zero block.
  void Init(const void* key, int keyLengthBits, const uint8_t* iv = nullptr);
  // XORs `length` bytes with the keystream; source and destination may be
  // the same. Every call starts with a fresh keystream block, so split data
  // gives the same result only at multiples of 16 bytes.
  void Process(const void* source, void* destination, size_t length);

  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;
  void IncrementCounter();
  const std::array<uint8_t, 16>& Counter() const { return counter_; }
  void SetCounter(const std::array<uint8_t, 16>& counter) { counter_ = counter; }
  int Rounds() const { return rounds_; }

 private:
  int rounds_ = 10;
  std::array<uint32_t, 60> roundKeys_{};
  std::array<uint8_t, 16> counter_{};
};

// Counter-mode filter; encryption and decryption are the same operation.
// Strength 1, 2, 3 gives a key of 16, 24, 32 bytes; the first block uses the
// counter value 1. Chunks must be multiples of 16 bytes except the last.
class TAESEncryptionFilter : public TStreamWrapper2 {
 public:
  TAESEncryptionFilter(int strength, std::unique_ptr<Stream> stream, const void* key);
  TAESEncryptionFilter(int strength, Stream& stream, const void* key);

  // Reads as many bytes as the next stream still has, up to `count`.
  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;

  static int KeyLength(int strength) { return strength * 8 + 8; }

 private:
  void Init(int strength, const void* key);

  TRijnDaelCTR cipher_;
};

}  // namespace kor
