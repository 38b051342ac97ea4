/*
 * Wraps nettle's MD5, RC4, HMAC-SHA1, SHA-256 and PBKDF2 so that the header never names a nettle
 * type. Each class keeps its nettle context in a private State behind a unique_ptr made in the
 * constructor, so every object always has a context. Update calls feed that context in order, and
 * a digest call ends the message. HmacSha1 is the only class that can be copied; the copy takes
 * the whole context.
 */
#include "platform/crypto/Crypto.h"

#include <nettle/arcfour.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>

#include <stdexcept>

namespace platform::crypto {

namespace {
const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }
}  // namespace

std::string Md5(std::string_view bytes) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, bytes.size(), Bytes(bytes.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  return std::string(reinterpret_cast<const char*>(digest), MD5_DIGEST_SIZE);
}

struct Rc4::State {
  arcfour_ctx ctx;
};

Rc4::Rc4(std::string_view key) : state_(std::make_unique<State>()) {
  static_assert(kRc4MaxKeyLength == ARCFOUR_MAX_KEY_SIZE);
  // The length is checked before keying, so a key outside 1 to kRc4MaxKeyLength bytes never
  // reaches arcfour_set_key.
  if (key.empty() || key.size() > kRc4MaxKeyLength) throw std::invalid_argument("RC4: invalid key length");
  arcfour_set_key(&state_->ctx, key.size(), Bytes(key.data()));
}

Rc4::~Rc4() = default;

void Rc4::Crypt(void* bytes, std::size_t count) {
  auto* p = static_cast<uint8_t*>(bytes);
  // Input and output are the same pointer, so the bytes are changed in place. The context moves
  // on, so the next call takes up the key stream where this one stopped.
  arcfour_crypt(&state_->ctx, count, p, p);
}

struct HmacSha1::State {
  hmac_sha1_ctx ctx;
};

// Keys with the empty key (length 0), so a default-made object can take Update and Digest before
// any SetKey.
HmacSha1::HmacSha1() : state_(std::make_unique<State>()) { SetKey("", 0); }
HmacSha1::~HmacSha1() = default;
// Copies the whole context, including the message taken in so far, so the copy can finish with a
// different ending than the original.
HmacSha1::HmacSha1(const HmacSha1& other) : state_(std::make_unique<State>(*other.state_)) {}
// Copies into the State this object already owns instead of replacing it.
HmacSha1& HmacSha1::operator=(const HmacSha1& other) {
  *state_ = *other.state_;
  return *this;
}

void HmacSha1::SetKey(const void* key, std::size_t length) { hmac_sha1_set_key(&state_->ctx, length, Bytes(key)); }

void HmacSha1::Update(const void* bytes, std::size_t length) { hmac_sha1_update(&state_->ctx, length, Bytes(bytes)); }

void HmacSha1::Digest(void* out, std::size_t length) {
  hmac_sha1_digest(&state_->ctx, length, static_cast<uint8_t*>(out));
}

struct Sha256::State {
  sha256_ctx ctx;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->ctx); }
Sha256::~Sha256() = default;

void Sha256::Update(const void* bytes, std::size_t length) { sha256_update(&state_->ctx, length, Bytes(bytes)); }

std::string Sha256::HexDigest() {
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&state_->ctx, SHA256_DIGEST_SIZE, digest);
  static const char hex[] = "0123456789abcdef";
  std::string text;
  // The high nibble comes first: byte 0xba gives 186 >> 4 = 11, which is 'b', and 186 & 15 = 10,
  // which is 'a'. The 32 digest bytes give 64 characters.
  for (uint8_t b : digest) {
    text += hex[b >> 4];
    text += hex[b & 15];
  }
  return text;
}

void Pbkdf2HmacSha1(std::string_view password, const void* salt, std::size_t saltLength, unsigned iterations,
                    void* out, std::size_t outLength) {
  // Puts the arguments into nettle's order: password, iterations, salt, then output.
  pbkdf2_hmac_sha1(password.size(), Bytes(password.data()), iterations, saltLength, Bytes(salt), outLength,
                   static_cast<uint8_t*>(out));
}

}  // namespace platform::crypto
