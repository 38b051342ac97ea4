/*
 * One test checks each wrapper against fixed expected outputs. It also checks that RC4 throws at
 * both ends of the key length range. For HMAC it checks that a copy taken partway through a
 * message, and then finished, gives the same digest as the original.
 */
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::crypto;

namespace {

// Same nibble encoding as Sha256::HexDigest, so raw-byte results can be compared as hex text.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace

// Published test vectors: RFC 1321, RFC 6229, RFC 2202, FIPS 180-2, RFC 6070.
TEST(Crypto, DigestsAndCiphersGiveThePublishedVectors) {
  EXPECT_EQ(Hex(Md5("abc")), "900150983cd24fb0d6963f7d28e17f72");

  // With zero bytes as input, the RC4 output is the key stream itself.
  std::string bytes(16, '\0');
  Rc4 rc4("\x01\x02\x03\x04\x05");
  rc4.Crypt(bytes.data(), 8);
  rc4.Crypt(bytes.data() + 8, 8);  // the key stream goes on across calls
  EXPECT_EQ(Hex(bytes), "b2396305f03dc027ccc3524a0a1118a8");
  // An empty key and a key one byte over the maximum test the two bounds of the length check.
  EXPECT_THROW(Rc4(""), std::invalid_argument);
  EXPECT_THROW(Rc4(std::string(Rc4::kRc4MaxKeyLength + 1, 'k')), std::invalid_argument);

  HmacSha1 hmac;
  hmac.SetKey("Jefe", 4);
  hmac.Update("what do ya want ", 16);
  // The copy is taken after the first part of the message. Both objects then get the same ending,
  // so both must give the same digest.
  HmacSha1 copy = hmac;
  hmac.Update("for nothing?", 12);
  std::string digest(HmacSha1::kDigestSize, '\0');
  hmac.Digest(digest.data(), digest.size());
  EXPECT_EQ(Hex(digest), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  copy.Update("for nothing?", 12);
  copy.Digest(digest.data(), digest.size());
  EXPECT_EQ(Hex(digest), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");

  Sha256 sha;
  sha.Update("ab", 2);
  sha.Update("c", 1);
  EXPECT_EQ(sha.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  std::string key(20, '\0');
  // Two iterations with a 20-byte output, which is exactly one SHA-1 digest.
  Pbkdf2HmacSha1("password", "salt", 4, 2, key.data(), key.size());
  EXPECT_EQ(Hex(key), "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
}
