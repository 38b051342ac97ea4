/*
 * Known-answer and behaviour tests for the AES counter-mode cipher and the encryption filter built
 * on it. TRijnDaelCTR is checked directly: rounds chosen by key length, single-block encryption, a
 * default counter, and little-endian counter carry. TAESEncryptionFilter is checked against blocks
 * computed by hand with TRijnDaelCTR: the keystream starts at counter 1, Write call boundaries
 * matter, reading decrypts, and the strength argument picks the key length.
 */
#include "library/streams/Aes.h"

#include <gtest/gtest.h>

#include <array>

using namespace kor;

namespace {

// Reads two hex digits per byte, and the loop bound drops an odd trailing digit, so "0a1" gives
// the single byte 0x0a.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Lowercase output, high nibble first (0x3c becomes "3c"), so it can be compared with the
// lowercase expected strings.
std::string ToHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += {digits[p[i] >> 4], digits[p[i] & 15]};
  return out;
}

// Each chunk is a separate Write call, so the chunk sizes should add up to plain's length; the
// result is everything the sink holds.
std::string Encrypt(TAESEncryptionFilter& filter, MemoryStream& sink, const std::string& plain,
                    std::initializer_list<size_t> chunks) {
  size_t at = 0;
  for (size_t n : chunks) {
    filter.Write(plain.data() + at, n);
    at += n;
  }
  return sink.Data();
}

}  // namespace

TEST(Aes, Fips197KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
    int rounds;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32", 10},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  for (const auto& c : cases) {
    std::string key = FromHex(c.key), plain = FromHex(c.plain);
    TRijnDaelCTR aes;
    // Init takes the key length in bits, not bytes.
    aes.Init(key.data(), static_cast<int>(key.size() * 8));
    EXPECT_EQ(aes.Rounds(), c.rounds);
    uint8_t out[16];
    aes.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data()), out);
    EXPECT_EQ(ToHex(out, 16), c.cipher) << c.key;
  }
}

TEST(Aes, KeyLengthBoundsAndDefaultCounter) {
  std::string key(32, '\x5A');
  TRijnDaelCTR aes;
  // These pairs show the thresholds: up to 135 bits gives 10 rounds, 136 through 199 gives 12, and
  // from 200 it gives 14.
  for (auto [bits, rounds] : {std::pair{128, 10}, {135, 10}, {136, 12}, {199, 12}, {200, 14}, {256, 14}}) {
    aes.Init(key.data(), bits);
    EXPECT_EQ(aes.Rounds(), rounds) << bits;
  }
  // Without an initial counter the counter is the encryption of the zero block.
  aes.Init(key.data(), 128);
  uint8_t zero[16] = {}, expected[16];
  aes.EncryptBlock(zero, expected);
  EXPECT_EQ(ToHex(aes.Counter().data(), 16), ToHex(expected, 16));
}

TEST(Aes, CounterCarriesLittleEndian) {
  TRijnDaelCTR aes;
  std::array<uint8_t, 16> counter{};
  counter[0] = 255;
  aes.SetCounter(counter);
  aes.IncrementCounter();
  // The carry goes from byte 0 into byte 1, so byte 0 is the least significant.
  EXPECT_EQ(aes.Counter()[0], 0);
  EXPECT_EQ(aes.Counter()[1], 1);
  counter.fill(255);
  aes.SetCounter(counter);
  aes.IncrementCounter();
  // An all-255 counter wraps around to all zeros.
  EXPECT_EQ(aes.Counter(), (std::array<uint8_t, 16>{}));
}

TEST(Aes, FilterStartsAtCounterOneAndKeepsKeystreamPerCall) {
  std::string key(16, '\x11');
  std::string zeros(16, '\0');
  MemoryStream sink;
  TAESEncryptionFilter filter(1, sink, key.data());
  filter.Write(zeros);
  TRijnDaelCTR aes;
  aes.Init(key.data(), 128);
  // {1} sets byte 0 to 1 and the rest to 0, which is counter value 1 in little-endian; with zero
  // plaintext, the ciphertext is this keystream block.
  uint8_t one[16] = {1}, block[16];
  aes.EncryptBlock(one, block);
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(sink.Data().data()), 16), ToHex(block, 16));

  std::string plain(40, 'p');
  MemoryStream a, b, c;
  TAESEncryptionFilter fa(1, a, key.data()), fb(1, b, key.data()), fc(1, c, key.data());
  std::string whole = Encrypt(fa, a, plain, {40});
  // 32+8 splits only on block boundaries and matches the single write.
  EXPECT_EQ(Encrypt(fb, b, plain, {32, 8}), whole);
  // A 20+20 split differs, so a Write does not go on from a keystream block that the previous call
  // only partly used.
  EXPECT_NE(Encrypt(fc, c, plain, {20, 20}), whole);

  // Decryption is the same operation, reading through the filter.
  auto source = std::make_unique<MemoryStream>(whole);
  TAESEncryptionFilter reader(1, std::move(source), key.data());
  EXPECT_EQ(reader.ReadRest(), plain);
}

TEST(Aes, StrengthSelectsKeyLength) {
  std::string key(32, '\x22'), plain(16, 'q');
  for (int strength = 1; strength <= 3; ++strength) {
    MemoryStream sink;
    TAESEncryptionFilter filter(strength, sink, key.data());
    filter.Write(plain);
    TRijnDaelCTR aes;
    aes.Init(key.data(), TAESEncryptionFilter::KeyLength(strength) * 8);
    uint8_t one[16] = {1}, block[16];
    aes.EncryptBlock(one, block);
    // The plaintext is all 'q', so the expected ciphertext is the keystream block XORed with 'q'.
    for (int i = 0; i < 16; ++i) block[i] ^= 'q';
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(sink.Data().data()), 16), ToHex(block, 16)) << strength;
  }
}
