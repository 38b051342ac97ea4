/*
 * Implements AES encryption with lookup tables, a counter-mode keystream over it, and a stream
 * filter that applies that keystream to every byte passing through. The S-box and round tables are
 * computed once on first use and shared by all instances. Init expands the key into round keys and
 * sets the counter block; Process then encrypts the counter, XORs the result into the data and
 * advances the counter for each 16-byte block. The filter derives the key size from a strength
 * number and fills reads completely, so the keystream position always matches the byte position in
 * the data.
 */
#include "library/streams/Aes.h"

#include <cstring>
#include <vector>

namespace kor {

namespace {

// Doubles x in the AES field, reducing by 0x1B when the top bit carries out, e.g. 0x80 becomes
// 0x1B.
uint8_t XTime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication: for each set bit of b, XOR in a, which is doubled after every
// step.
uint8_t Multiply(uint8_t a, uint8_t b) {
  uint8_t product = 0;
  for (; b; b >>= 1, a = XTime(a))
    if (b & 1) product ^= a;
  return product;
}

// With row 0 in the low byte, shifting right by 8 moves row 1 into row 0, which is the standard's
// RotWord.
uint32_t RotateRight8(uint32_t x) { return (x >> 8) | (x << 24); }

// The S-box and the four round tables, built once from the field arithmetic.
// Te0[x] holds the column (2s, s, s, 3s) for s = S[x] with row 0 in the low
// byte; Te1..Te3 are its byte rotations.
struct Tables {
  uint8_t sbox[256];
  uint32_t te[4][256];

  // The multiplicative inverse is found by trying every y; 0 has none and keeps 0. The affine step
  // XORs the inverse with its left rotations by 1 to 4 bits and then with 0x63.
  Tables() {
    for (int x = 0; x < 256; ++x) {
      uint8_t inverse = 0;
      if (x != 0)
        for (int y = 1; y < 256; ++y)
          if (Multiply(static_cast<uint8_t>(x), static_cast<uint8_t>(y)) == 1) {
            inverse = static_cast<uint8_t>(y);
            break;
          }
      uint8_t s = inverse;
      for (int shift = 1; shift <= 4; ++shift)
        s ^= static_cast<uint8_t>((inverse << shift) | (inverse >> (8 - shift)));
      sbox[x] = static_cast<uint8_t>(s ^ 0x63);
    }
    for (int x = 0; x < 256; ++x) {
      uint8_t s = sbox[x];
      // Row 0 holds 2s, rows 1 and 2 hold s, and row 3 holds 3s. Each rotation left by 8 moves the
      // column one row down for te[1..3].
      uint32_t column = static_cast<uint32_t>(XTime(s)) | (static_cast<uint32_t>(s) << 8) |
                        (static_cast<uint32_t>(s) << 16) | (static_cast<uint32_t>(Multiply(s, 3)) << 24);
      for (int t = 0; t < 4; ++t) {
        te[t][x] = column;
        column = (column << 8) | (column >> 24);
      }
    }
  }
};

// A function-local static, so the tables are built on first use and initialised only once, even
// across threads.
const Tables& T() {
  static const Tables tables;
  return tables;
}

uint32_t SubWord(uint32_t w) {
  const uint8_t* s = T().sbox;
  return static_cast<uint32_t>(s[w & 0xFF]) | (static_cast<uint32_t>(s[(w >> 8) & 0xFF]) << 8) |
         (static_cast<uint32_t>(s[(w >> 16) & 0xFF]) << 16) | (static_cast<uint32_t>(s[w >> 24]) << 24);
}

uint32_t LoadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void StoreWord(uint32_t w, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(w >> (8 * i));
}

}  // namespace

// Words hold a column with its row 0 in the low byte, so the state loads from
// the 16 bytes in the standard's column order.
void TRijnDaelCTR::Init(const void* key, int keyLengthBits, const uint8_t* iv) {
  // 128 bits gives 4 key words and 10 rounds (44 round-key words), 192 gives 6 and 12 (52), and
  // 256 gives 8 and 14 (60), which exactly fills roundKeys_.
  int words = keyLengthBits <= 135 ? 4 : keyLengthBits <= 199 ? 6 : 8;
  rounds_ = words + 6;
  // A key shorter than the selected size is padded with zeros, and at most 32 bytes are copied.
  uint8_t area[32] = {};
  size_t keyBytes = keyLengthBits > 0 ? std::min<size_t>(static_cast<size_t>(keyLengthBits) / 8, 32) : 0;
  if (keyBytes > 0) std::memcpy(area, key, keyBytes);

  int total = 4 * (rounds_ + 1);
  for (int i = 0; i < words; ++i) roundKeys_[i] = LoadWord(area + 4 * i);
  uint8_t rcon = 1;
  for (int i = words; i < total; ++i) {
    uint32_t w = roundKeys_[i - 1];
    if (i % words == 0) {
      // The round constant goes into the low byte, which is row 0, and doubles each time it is
      // used.
      w = SubWord(RotateRight8(w)) ^ rcon;
      rcon = XTime(rcon);
    } else if (words > 6 && i % words == 4) {
      w = SubWord(w);
    }
    roundKeys_[i] = roundKeys_[i - words] ^ w;
  }
  // Clears the stack copy of the key once the schedule has been derived from it.
  std::memset(area, 0, sizeof area);

  if (iv) {
    std::memcpy(counter_.data(), iv, 16);
  } else {
    uint8_t zero[16] = {};
    EncryptBlock(zero, counter_.data());
  }
}

void TRijnDaelCTR::EncryptBlock(const uint8_t in[16], uint8_t out[16]) const {
  const Tables& t = T();
  const uint32_t* rk = roundKeys_.data();
  uint32_t s[4];
  for (int c = 0; c < 4; ++c) s[c] = LoadWord(in + 4 * c) ^ rk[c];
  for (int round = 1; round < rounds_; ++round) {
    rk += 4;
    uint32_t n[4];
    // Row r of the new column c comes from column c+r, which is ShiftRows. The four table lookups
    // also perform SubBytes and MixColumns.
    for (int c = 0; c < 4; ++c)
      n[c] = t.te[0][s[c] & 0xFF] ^ t.te[1][(s[(c + 1) & 3] >> 8) & 0xFF] ^
             t.te[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ t.te[3][s[(c + 3) & 3] >> 24] ^ rk[c];
    std::memcpy(s, n, sizeof s);
  }
  rk += 4;
  // The final round has no MixColumns, so it uses plain S-box bytes before adding the last round
  // key.
  for (int c = 0; c < 4; ++c) {
    uint32_t w = static_cast<uint32_t>(t.sbox[s[c] & 0xFF]) |
                 (static_cast<uint32_t>(t.sbox[(s[(c + 1) & 3] >> 8) & 0xFF]) << 8) |
                 (static_cast<uint32_t>(t.sbox[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16) |
                 (static_cast<uint32_t>(t.sbox[s[(c + 3) & 3] >> 24]) << 24);
    StoreWord(w ^ rk[c], out + 4 * c);
  }
}

// Little-endian increment: byte 0 first, carrying only while a byte wraps to 0. For example, ff 00
// … becomes 00 01 ….
void TRijnDaelCTR::IncrementCounter() {
  for (auto& byte : counter_)
    if (++byte != 0) break;
}

void TRijnDaelCTR::Process(const void* source, void* destination, size_t length) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  uint8_t keystream[16];
  while (length > 0) {
    EncryptBlock(counter_.data(), keystream);
    IncrementCounter();
    // A tail shorter than 16 bytes still consumes a whole keystream block and a counter step.
    size_t n = std::min<size_t>(length, 16);
    for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ keystream[i];
    in += n;
    out += n;
    length -= n;
  }
}

// ---- TAESEncryptionFilter ----

TAESEncryptionFilter::TAESEncryptionFilter(int strength, std::unique_ptr<Stream> stream, const void* key)
    : TStreamWrapper2(std::move(stream)) {
  Init(strength, key);
}

TAESEncryptionFilter::TAESEncryptionFilter(int strength, Stream& stream, const void* key)
    : TStreamWrapper2(stream) {
  Init(strength, key);
}

void TAESEncryptionFilter::Init(int strength, const void* key) {
  // Only byte 0 is 1, so the little-endian counter starts at the value 1.
  uint8_t iv[16] = {1};
  // Strength 1, 2 or 3 gives 16, 24 or 32 bytes, which is 128, 192 or 256 bits.
  cipher_.Init(key, KeyLength(strength) * 8, iv);
}

size_t TAESEncryptionFilter::Read(void* buffer, size_t count) {
  // Fill the whole request so the keystream stays aligned with the data even
  // when the next stream delivers short reads.
  auto* out = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < count) {
    size_t n = Inner().Read(out + got, count - got);
    // A zero-length read ends the loop, so the decrypted count may be less than count only at the
    // end of the data.
    if (n == 0) break;
    got += n;
  }
  cipher_.Process(out, out, got);
  return got;
}

void TAESEncryptionFilter::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // The bytes are transformed into a separate buffer, because the caller's buffer is const.
  std::vector<uint8_t> encrypted(count);
  cipher_.Process(buffer, encrypted.data(), count);
  Inner().Write(encrypted.data(), count);
}

}  // namespace kor
