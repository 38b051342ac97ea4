#pragma once
// The hashes and the stream cipher that stand in for the Windows crypto
// units, on nettle. Only this unit includes nettle's headers.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform::crypto {

// The 16 raw bytes of the MD5 digest of `bytes`.
std::string Md5(std::string_view bytes);

// RC4 keyed once; every call goes on with the key stream. Keys are 1 to
// kRc4MaxKeyLength bytes; another length throws std::invalid_argument.
class Rc4 {
 public:
  static constexpr std::size_t kRc4MaxKeyLength = 256;
  explicit Rc4(std::string_view key);
  ~Rc4();
  Rc4(const Rc4&) = delete;
  Rc4& operator=(const Rc4&) = delete;
  // Enciphers or deciphers in place (RC4 is its own inverse).
  void Crypt(void* bytes, std::size_t count);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// HMAC-SHA1 with a 20-byte digest; Digest leaves it keyed for the next message.
class HmacSha1 {
 public:
  static constexpr std::size_t kDigestSize = 20;
  HmacSha1();
  ~HmacSha1();
  HmacSha1(const HmacSha1& other);
  HmacSha1& operator=(const HmacSha1& other);
  void SetKey(const void* key, std::size_t length);
  void Update(const void* bytes, std::size_t length);
  // Writes the first `length` bytes (at most kDigestSize) of the digest.
  void Digest(void* out, std::size_t length);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// SHA-256 over bytes given in pieces.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* bytes, std::size_t length);
  // The digest as 64 lower-case hexadecimal digits.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// PBKDF2 with HMAC-SHA1 (RFC 2898), as ZIP's AES entries derive their keys.
void Pbkdf2HmacSha1(std::string_view password, const void* salt, std::size_t saltLength, unsigned iterations,
                    void* out, std::size_t outLength);

}  // namespace platform::crypto
