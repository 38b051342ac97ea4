/*
 * Reads and writes ZIP archives through TZipFile, with stored or deflated data and optional
 * traditional or WinZip AES encryption, and extracts entries to disk. Opening an archive reads its
 * central directory into TZipHdr entries. AddEntry followed by WriteCurrent, or WriteEntry
 * directly, appends a local header and its data at nextHeaderOffset_. Close then writes a fresh
 * central directory and end record after the last entry. Writing builds a chain of filters from
 * the archive file outward (encryption, then deflation, then a CRC on top), and reading builds the
 * mirror chain over a window of the compressed bytes.
 */
#include "library/streams/Zip.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "library/streams/Aes.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "library/streams/KorZlib.h"
#include "library/text/Win1252.h"

namespace kor {

namespace fs = std::filesystem;

namespace {

const char kLocalSig[] = "PK\x03\x04";
const char kCentralSig[] = "PK\x01\x02";
const char kEndSig[] = "PK\x05\x06";
const uint16_t kAesHeaderId = 0x9901;
const uint16_t kAesMethod = 99;
const unsigned kAesIterations = 1000;
const size_t kAesCodeLength = 10;
const size_t kChunk = 65536;  // a multiple of 16, as counter mode needs


// ---- little-endian fields ----

void Put16(std::string& out, uint16_t v) {
  // Every ZIP field is stored low byte first.
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

uint16_t Get16(const std::string& s, size_t at) {
  // A field past the end of the string throws, so a truncated header or directory is reported
  // rather than read beyond its bytes.
  if (at + 2 > s.size()) throw EZip("Feil SIG.");
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8));
}

uint32_t Get32(const std::string& s, size_t at) {
  // Built from two Get16 calls, so the bounds check covers all four bytes.
  return static_cast<uint32_t>(Get16(s, at)) | (static_cast<uint32_t>(Get16(s, at + 2)) << 16);
}

// The 26 bytes the local header shares with the central header.
void PutCommon(std::string& out, const TZipHeaderFields& h) {
  Put16(out, h.VersionNeeded);
  Put16(out, h.Flags);
  Put16(out, h.Method);
  Put16(out, h.Time);
  Put16(out, h.Date);
  Put32(out, h.Crc32);
  Put32(out, h.CompressedSize);
  Put32(out, h.UncompressedSize);
  Put16(out, h.NameLength);
  Put16(out, h.ExtraLength);
}

std::string ReadBytes(Stream& stream, size_t count) {
  std::string bytes(count, '\0');
  // ReadExact is called only for a nonzero count, so a zero-length name or extra field yields an
  // empty string.
  if (count > 0) stream.ReadExact(bytes.data(), count);
  return bytes;
}

// Reads until `count` bytes or the end, so that chunks stay whole.
size_t FillRead(Stream& stream, char* buffer, size_t count) {
  size_t got = 0;
  while (got < count) {
    // Only a read of 0 ends the loop; a short read just asks again for the rest.
    size_t n = stream.Read(buffer + got, count - got);
    if (n == 0) break;
    got += n;
  }
  return got;
}

void RandomBytes(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    // getrandom may return fewer bytes than asked or be interrupted; the loop retries on EINTR and
    // carries on after partial results.
    ssize_t n = getrandom(out, count, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EZip("Ingen tilfeldige tall tilgjengelig");
    }
    out += n;
    count -= static_cast<size_t>(n);
  }
}

// ---- names: Windows-1252 with "\" inside, code page 850 with "/" in the archive ----

const char16_t kCp850High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C,
    0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

std::string NameToArchive(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    // Backslashes become '/' and ASCII passes through. Any other byte is looked up by its Unicode
    // code point in the 128-entry table, whose index plus 0x80 is the stored byte; a character not
    // in the table becomes '_'.
    if (c == '\\') {
      out += '/';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      char32_t cp = Win1252ToUnicode(c);
      const char16_t* hit = std::find(std::begin(kCp850High), std::end(kCp850High), static_cast<char16_t>(cp));
      out += hit == std::end(kCp850High) ? '_' : static_cast<char>(0x80 + (hit - kCp850High));
    }
  }
  return out;
}

std::string NameFromArchive(const std::string& stored, bool utf8) {
  // With the UTF-8 flag the whole name is converted at once; otherwise each high byte goes through
  // the table to Unicode and then to Windows-1252, the reverse of NameToArchive.
  std::string name = utf8 ? Utf8ToWin1252(stored) : std::string();
  if (!utf8)
    for (unsigned char c : stored) name += c < 0x80 ? static_cast<char>(c) : static_cast<char>(UnicodeToWin1252(kCp850High[c - 0x80]));
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// ---- traditional PKWARE encryption ----

class TraditionalCipher {
 public:
  explicit TraditionalCipher(const std::string& password) {
    // Each password byte stirs the three keys through UpdateKeys before any data byte is handled.
    for (unsigned char c : password) UpdateKeys(c);
  }
  uint8_t Decrypt(uint8_t c) {
    uint8_t plain = c ^ StreamByte();
    // Both directions update the keys with the plain byte, so encrypting and decrypting the same
    // data move through the same key states.
    UpdateKeys(plain);
    return plain;
  }
  uint8_t Encrypt(uint8_t plain) {
    uint8_t c = plain ^ StreamByte();
    UpdateKeys(plain);
    return c;
  }

 private:
  // One byte-wise CRC-32 step using zlib's table.
  static uint32_t Crc(uint32_t crc, uint8_t b) { return static_cast<uint32_t>(get_crc_table()[(crc ^ b) & 0xFF]) ^ (crc >> 8); }
  void UpdateKeys(uint8_t c) {
    keys_[0] = Crc(keys_[0], c);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
  }
  uint8_t StreamByte() const {
    uint32_t t = (keys_[2] | 2) & 0xFFFF;
    return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
  }
  uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

// Decrypts what is read; checks the password against the 12-byte header first.
class TraditionalDecryptFilter : public TStreamWrapper2 {
 public:
  TraditionalDecryptFilter(std::unique_ptr<Stream> stream, const std::string& password, uint8_t check)
      : TStreamWrapper2(std::move(stream)), cipher_(password) {
    // The 12 header bytes are decrypted and discarded. This leaves the cipher in the state the
    // data needs, and only the last byte is compared with `check`.
    std::string header = ReadBytes(Inner(), 12);
    uint8_t last = 0;
    for (char c : header) last = cipher_.Decrypt(static_cast<uint8_t>(c));
    if (last != check) throw EZip("Feil passord for zip-fil");
  }
  size_t Read(void* buffer, size_t count) override {
    size_t n = Inner().Read(buffer, count);
    auto* p = static_cast<uint8_t*>(buffer);
    // Decrypts in place, and only the n bytes that the next stream delivered.
    for (size_t i = 0; i < n; ++i) p[i] = cipher_.Decrypt(p[i]);
    return n;
  }

 private:
  TraditionalCipher cipher_;
};

// Writes the 12-byte header (11 random bytes and the check byte), then encrypts.
class TraditionalEncryptFilter : public TStreamWrapper2 {
 public:
  TraditionalEncryptFilter(std::unique_ptr<Stream> stream, const std::string& password, uint8_t check)
      : TStreamWrapper2(std::move(stream)), cipher_(password) {
    uint8_t header[12];
    // The header goes through this filter's own Write, so it is encrypted and advances the keys
    // before any data does.
    RandomBytes(header, 11);
    header[11] = check;
    Write(header, sizeof header);
  }
  using Stream::Write;
  void Write(const void* buffer, size_t count) override {
    // Encrypts into a copy, so the caller's buffer is left unchanged.
    std::string out(count, '\0');
    const auto* p = static_cast<const uint8_t*>(buffer);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(cipher_.Encrypt(p[i]));
    Inner().Write(out.data(), count);
  }

 private:
  TraditionalCipher cipher_;
};

// ---- WinZip AES ----

struct AesKeys {
  std::string encryption, authentication, verifier;
};

// One PBKDF2 output of 2·keyLength+2 bytes is split into the encryption key, the authentication
// key and a 2-byte password verifier. With a 16-byte key the output is 34 bytes, split as 0-15,
// 16-31 and 32-33.
AesKeys DeriveKeys(const std::string& password, const std::string& salt, int strength) {
  size_t keyLength = static_cast<size_t>(TAESEncryptionFilter::KeyLength(strength));
  std::string out(2 * keyLength + 2, '\0');
  DeriveZipAesKeys(password, salt.data(), salt.size(), out.size(), out.data(), kAesIterations);
  return {out.substr(0, keyLength), out.substr(keyLength, keyLength), out.substr(2 * keyLength)};
}

// Strength 1 gives 8 bytes of salt, 2 gives 12 and 3 gives 16.
size_t SaltLength(int strength) { return static_cast<size_t>(strength) * 4 + 4; }

// Encrypts with AES in counter mode and authenticates the ciphertext; Finish
// appends the authentication code.
class AesEncryptFilter : public TStreamWrapper2 {
 public:
  // The salt and verifier go straight to the archive. The filters are then stacked as aes, hmac,
  // archive, so the HMAC covers the ciphertext as it is written. The raw hmac pointer stays valid
  // because the returned filter owns the chain that owns it.
  static std::unique_ptr<Stream> Make(int strength, const std::string& password, Stream& archive) {
    std::string salt(SaltLength(strength), '\0');
    RandomBytes(salt.data(), salt.size());
    AesKeys keys = DeriveKeys(password, salt, strength);
    archive.Write(salt);
    archive.Write(keys.verifier);
    auto hmac = std::make_unique<HMAC_SHA1Stream>(archive, keys.authentication.data(), keys.authentication.size());
    HMAC_SHA1Stream* hmacRef = hmac.get();
    auto aes = std::make_unique<TAESEncryptionFilter>(strength, std::move(hmac), keys.encryption.data());
    return std::unique_ptr<Stream>(new AesEncryptFilter(std::move(aes), hmacRef, archive));
  }
  using Stream::Write;
  void Write(const void* buffer, size_t count) override { Inner().Write(buffer, count); }
  // The chain is finished before the digest is taken, so the code also covers whatever the chain
  // writes on finishing. Only the first kAesCodeLength bytes are written, directly to the archive
  // after the data.
  void Finish() override {
    TStreamWrapper2::Finish();
    std::string code = hmac_->Hash().DigestString();
    archive_.Write(code.data(), kAesCodeLength);
  }

 private:
  AesEncryptFilter(std::unique_ptr<Stream> aes, HMAC_SHA1Stream* hmac, Stream& archive)
      : TStreamWrapper2(std::move(aes)), hmac_(hmac), archive_(archive) {}
  HMAC_SHA1Stream* hmac_;
  Stream& archive_;
};

// Reads the salt and checks the password; decrypts the data while
// authenticating it. Finish authenticates whatever the reader left unread too,
// then compares the stored code.
class AesDecryptFilter : public TStreamWrapper2 {
 public:
  static std::unique_ptr<AesDecryptFilter> Make(Stream& window, int64_t size, const std::string& password,
                                                int strength) {
    // dataLength is what lies between the salt-and-verifier prefix and the trailing code. Example:
    // strength 3 and size 1000 give 1000 - (16 + 2 + 10) = 972 bytes of ciphertext; any size below
    // 28 throws.
    int64_t dataLength = size - static_cast<int64_t>(SaltLength(strength) + 2 + kAesCodeLength);
    if (dataLength < 0) throw EZip("Autentisering feila!!");
    std::string salt = ReadBytes(window, SaltLength(strength));
    std::string verifier = ReadBytes(window, 2);
    AesKeys keys = DeriveKeys(password, salt, strength);
    // A wrong password is caught by the 2-byte verifier before any data is decrypted.
    if (verifier != keys.verifier) throw EZip("Feil passord!");
    // Reads pass through aes, then hmac, then the window clipped to the ciphertext. The HMAC
    // therefore sees the ciphertext, and the code that follows stays in `window` for Finish.
    auto data = std::make_unique<TSubStreamFilter>(dataLength, window);
    auto hmac = std::make_unique<HMAC_SHA1Stream>(std::move(data), keys.authentication.data(),
                                                  keys.authentication.size());
    HMAC_SHA1Stream* hmacRef = hmac.get();
    auto aes = std::make_unique<TAESEncryptionFilter>(strength, std::move(hmac), keys.encryption.data());
    return std::unique_ptr<AesDecryptFilter>(new AesDecryptFilter(std::move(aes), hmacRef, window));
  }
  size_t Read(void* buffer, size_t count) override { return Inner().Read(buffer, count); }
  void Finish() override {
    char rest[4096];
    // Ciphertext the reader did not consume is drained through the HMAC alone, without decrypting.
    // The code then covers all of it, and the window is left at the stored code.
    while (hmac_->Read(rest, sizeof rest) > 0) {
    }
    std::string code = hmac_->Hash().DigestString().substr(0, kAesCodeLength);
    if (ReadBytes(window_, kAesCodeLength) != code) throw EZip("Autentisering feila!!");
  }

 private:
  AesDecryptFilter(std::unique_ptr<Stream> aes, HMAC_SHA1Stream* hmac, Stream& window)
      : TStreamWrapper2(std::move(aes)), hmac_(hmac), window_(window) {}
  HMAC_SHA1Stream* hmac_;
  Stream& window_;
};

uint16_t DosDate(const std::tm& t) {
  // Years since 1980 go in bits 9-15, the month 1-12 in bits 5-8 and the day in bits 0-4.
  return static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

uint16_t DosTime(const std::tm& t) {
  // Hours go in bits 11-15, minutes in bits 5-10 and halved seconds in bits 0-4, so 59 seconds is
  // stored as 29.
  return static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

}  // namespace

// ---- HMAC-SHA1 ----

void HMAC_SHA1Hash::Init(const void* key, size_t length) {
  hmac_.SetKey(key, length);
}

void HMAC_SHA1Hash::Update(const void* buffer, size_t length) {
  hmac_.Update(buffer, length);
}

void HMAC_SHA1Hash::Final(void* buffer, size_t length) {
  CheckSize(length);
  hmac_.Digest(buffer, length);
}

HMAC_SHA1Stream::HMAC_SHA1Stream(Stream& stream, const void* key, size_t keyLength) : TStreamWrapper2(stream) {
  hash_.Init(key, keyLength);
}

HMAC_SHA1Stream::HMAC_SHA1Stream(std::unique_ptr<Stream> stream, const void* key, size_t keyLength)
    : TStreamWrapper2(std::move(stream)) {
  hash_.Init(key, keyLength);
}

size_t HMAC_SHA1Stream::Read(void* buffer, size_t count) {
  size_t n = Inner().Read(buffer, count);
  hash_.Update(buffer, n);
  return n;
}

void HMAC_SHA1Stream::Write(const void* buffer, size_t count) {
  Inner().Write(buffer, count);
  // The bytes are hashed only after the next stream has accepted them, so a write that throws
  // leaves them out of the hash.
  hash_.Update(buffer, count);
}

void DeriveZipAesKeys(const std::string& password, const void* salt, size_t saltLength, size_t outputLength,
                      void* output, unsigned iterations) {
  platform::crypto::Pbkdf2HmacSha1(password, salt, saltLength, iterations, output, outputLength);
}

// ---- TZipHdr ----

size_t TZipHdr::AesRecord() const {
  // Walks the extra field as records of id, size and data. It returns the offset of the AES
  // record's data, which must hold at least 7 bytes and lie wholly inside the field. Within that
  // data, offset 0 holds the vendor version, 4 the strength and 5 the real method.
  for (size_t at = 0; at + 4 <= ExtraField.size();) {
    uint16_t id = Get16(ExtraField, at), size = Get16(ExtraField, at + 2);
    if (id == kAesHeaderId && size >= 7 && at + 4 + size <= ExtraField.size()) return at + 4;
    at += 4 + size;
  }
  throw EZip("EFData missing.");
}

void TZipHdr::SetPassword(const std::string& password) {
  // An empty password clears encryption. A non-empty one chooses AES only when the entry is not
  // already encrypted, so a traditional entry stays traditional.
  Password = password;
  if (password.empty())
    SetEncryption(zeNone);
  else if (Encryption() == zeNone)
    SetEncryption(zeWinZipAes);
}

TZipEncryption TZipHdr::Encryption() const {
  // Bit 0 of Flags marks encryption and bit 6 strong encryption; method 99 then tells AES apart
  // from traditional.
  if (!(Header.Flags & 1)) return zeNone;
  if (Header.Flags & 0x40) return zeStrong;
  return Header.Method == kAesMethod ? zeWinZipAes : zeTraditional;
}

void TZipHdr::SetEncryption(int kind) {
  switch (kind) {
    case zeNone:
    case zeTraditional:
      // Leaving AES puts the real method back, or the entry would claim
      // method 99 for data that is not AES.
      if (Header.Method == kAesMethod) Header.Method = ActualMethod();
      if (kind == zeNone)
        Header.Flags &= static_cast<uint16_t>(~1u);
      else
        Header.Flags |= 1;
      break;
    case zeWinZipAes:
      // A new AES record replaces the whole extra field and carries the current method inside it,
      // while the header method becomes 99. An entry already on AES keeps its record.
      if (Header.Method != kAesMethod) {
        std::string record;
        Put16(record, kAesHeaderId);
        Put16(record, 7);
        Put16(record, 2);  // vendor version AE-2
        record += "AE";
        record += '\x01';  // strength: AES-128
        Put16(record, Header.Method);
        ExtraField = record;
        Header.Method = kAesMethod;
      }
      Header.Flags |= 1;
      Header.VersionNeeded = 20;
      break;
    default:
      throw EZip("N. Sup.");
  }
}

uint16_t TZipHdr::ActualMethod() const {
  // For AES entries the real method is the two bytes at offset 5 of the record's data.
  return Header.Method == kAesMethod ? Get16(ExtraField, AesRecord() + 5) : Header.Method;
}

void TZipHdr::SetActualMethod(uint16_t method) {
  if (Header.Method == kAesMethod) {
    size_t at = AesRecord() + 5;
    ExtraField[at] = static_cast<char>(method & 0xFF);
    ExtraField[at + 1] = static_cast<char>(method >> 8);
  } else {
    Header.Method = method;
  }
}

// The strength byte sits at offset 4; a record made by SetEncryption holds 1 there.
int TZipHdr::AesStrength() const { return static_cast<unsigned char>(ExtraField[AesRecord() + 4]); }

int TZipHdr::AesVendorVersion() const { return Get16(ExtraField, AesRecord()); }

// DOS dates cannot go before 1980, so an earlier local time is stored as the earliest DOS date at
// midnight.
void TZipHdr::SetDateTime(std::time_t dateTime) {
  std::tm local{};
  localtime_r(&dateTime, &local);
  if (local.tm_year < 80) {
    local = std::tm{};
    local.tm_mday = 1;
    local.tm_year = 80;
  }
  Header.Date = DosDate(local);
  Header.Time = DosTime(local);
}

// ---- TZipFile ----

TZipFile::TZipFile(const std::string& fileName, FileMode mode) : fileName_(fileName), mode_(mode) {
  // A new archive opens no file here; File() creates it on the first write.
  if (mode == FileMode::Create) return;
  try {
    file_ = std::make_unique<FileStream>(fileName, mode);
  } catch (const EStreamError&) {
    return;  // an archive that cannot be opened has no entries
  }
  ReadDirectory();
}

TZipFile::~TZipFile() {
  // An archive left open still gets its directory, so the file is a ZIP
  // archive; Close() is the way that reports a failure.
  try {
    Close();
  } catch (const std::exception& e) {
    LogFmt("Zip-arkivet %s ble ikke lukket: %s", fileName_, e.what());
  }
}

Stream& TZipFile::File() {
  if (!file_) {
    // An archive to append to that did not exist yet starts as a new one.
    bool create = mode_ == FileMode::Create || (mode_ == FileMode::ReadWrite && !fs::exists(fs::path(fileName_)));
    // The file is opened lazily, so a Create archive that is closed without entries is never
    // created.
    file_ = std::make_unique<FileStream>(fileName_, create ? FileMode::Create : mode_);
  }
  return *file_;
}

void TZipFile::ReadDirectory() {
  Stream& file = *file_;
  // An empty file is treated as an archive with no entries.
  int64_t size = file.Size();
  if (size == 0) return;

  // The end record sits in the last 22 bytes unless a comment of up to
  // 65535 bytes follows it.
  int64_t endAt = -1;
  std::string tail;
  // Searches the last 512 bytes first, then the largest span an end record plus its comment can
  // need. Each search runs backwards, so the signature nearest the end wins.
  for (int64_t span : {int64_t{512}, int64_t{22 + 65535}}) {
    span = std::min(span, size);
    file.SetPosition(size - span);
    tail = ReadBytes(file, static_cast<size_t>(span));
    for (int64_t i = span - 4; i >= 0 && endAt < 0; --i)
      if (tail.compare(static_cast<size_t>(i), 4, kEndSig, 4) == 0) endAt = size - span + i;
    if (endAt >= 0) break;
  }
  if (endAt < 0) throw EZip("Not a zip file!");

  file.SetPosition(endAt);
  // Example: a 100-byte file with the signature at offset 78 reads 22 bytes. A signature found
  // nearer the end gives fewer bytes, and Get16 throws for the fields that are missing.
  std::string end = ReadBytes(file, std::min<int64_t>(22, size - endAt));
  uint16_t total = Get16(end, 10);
  uint32_t cdSize = Get32(end, 12), cdOffset = Get32(end, 16);
  // The directory must end at or before the end record.
  if (static_cast<int64_t>(cdOffset) + cdSize > endAt) throw EZip("Feil SIG.");
  file.SetPosition(cdOffset);
  centralDirectory_ = ReadBytes(file, cdSize);
  // New entries are written over the old directory, and Close writes a new one after them.
  nextHeaderOffset_ = cdOffset;

  const std::string& cd = centralDirectory_;
  size_t at = 0;
  // Each central record is 46 fixed bytes followed by the name, extra field and comment. Comments
  // are skipped and CommentLength set to 0, so they are not kept.
  for (int i = 0; i < total; ++i) {
    if (at + 46 > cd.size() || cd.compare(at, 4, kCentralSig, 4) != 0) throw EZip("Feil SIG.");
    auto entry = std::make_unique<TZipHdr>(this);
    TZipHeaderFields& h = entry->Header;
    h.VersionMadeBy = Get16(cd, at + 4);
    h.VersionNeeded = Get16(cd, at + 6);
    h.Flags = Get16(cd, at + 8);
    h.Method = Get16(cd, at + 10);
    h.Time = Get16(cd, at + 12);
    h.Date = Get16(cd, at + 14);
    h.Crc32 = Get32(cd, at + 16);
    h.CompressedSize = Get32(cd, at + 20);
    h.UncompressedSize = Get32(cd, at + 24);
    h.NameLength = Get16(cd, at + 28);
    h.ExtraLength = Get16(cd, at + 30);
    h.CommentLength = Get16(cd, at + 32);
    h.FirstDisk = Get16(cd, at + 34);
    h.InternalAttributes = Get16(cd, at + 36);
    h.ExternalAttributes = Get32(cd, at + 38);
    h.LocalHeaderOffset = Get32(cd, at + 42);
    at += 46;
    if (at + h.NameLength + h.ExtraLength + h.CommentLength > cd.size()) throw EZip("Feil SIG.");
    // Flag bit 11 (0x800) marks a UTF-8 name.
    entry->fileName_ = NameFromArchive(cd.substr(at, h.NameLength), (h.Flags & 0x800) != 0);
    at += h.NameLength;
    entry->ExtraField = cd.substr(at, h.ExtraLength);
    at += h.ExtraLength + h.CommentLength;
    h.CommentLength = 0;
    // Entries read from disk count as written, so Close lists them again.
    entry->new_ = false;
    entries_.push_back(std::move(entry));
  }
}

// Names are compared with CompareText1252, and the first match in order wins.
int TZipFile::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (CompareText1252(entries_[i]->FileName(), name) == 0) return static_cast<int>(i);
  return -1;
}

TZipHdr& TZipFile::AddEntry(const std::string& name, std::time_t dateTime) {
  auto entry = std::make_unique<TZipHdr>(this);
  entry->fileName_ = name;
  // A time of 0 means now.
  entry->SetDateTime(dateTime == 0 ? std::time(nullptr) : dateTime);
  entries_.push_back(std::move(entry));
  // The new entry becomes the current one for WriteCurrent.
  current_ = Count() - 1;
  return *entries_.back();
}

void TZipFile::WriteCurrent(Stream& source) {
  if (current_ < 0) throw EZip("Ingen aktiv post i zip-filen");
  TZipHdr& entry = Entry(current_);
  // current_ is cleared before writing, so afterwards there is no current entry whether the write
  // succeeds or throws.
  current_ = -1;
  WriteEntry(entry, source);
}

void TZipFile::WriteEntry(TZipHdr& entry, Stream& source) {
  // Set first, so Close rewrites the directory even when this write fails.
  modified_ = true;
  Stream& file = File();
  // Each entry starts where the previous one ended, overwriting the old directory or a failed
  // entry.
  file.SetPosition(nextHeaderOffset_);

  TZipHeaderFields& h = entry.Header;
  std::string storedName = NameToArchive(entry.FileName());
  // Name and extra-field lengths are 16-bit fields.
  if (storedName.size() > 0xFFFF || entry.ExtraField.size() > 0xFFFF) throw EZip("For langt navn i zip-fil");
  h.VersionMadeBy = 20;
  h.NameLength = static_cast<uint16_t>(storedName.size());
  h.ExtraLength = static_cast<uint16_t>(entry.ExtraField.size());
  h.CommentLength = 0;
  h.LocalHeaderOffset = static_cast<uint32_t>(nextHeaderOffset_);
  // The local header is written with the sizes and CRC the header holds now; these are patched
  // once the data is written.
  std::string local = std::string(kLocalSig, 4);
  PutCommon(local, h);
  local += storedName;
  local += entry.ExtraField;
  file.Write(local);
  int64_t dataStart = file.Position();

  TZipEncryption kind = entry.Encryption();
  uint16_t method = entry.ActualMethod();
  try {
    // Only stored (0) and deflated (8) data are handled.
    if (method != 0 && method != 8) throw EZip("Unsupported compression method");
    Stream* input = &source;
    MemoryStream buffered;
    // The chain starts as a pass-through that borrows the archive file, so finishing the chain
    // never finishes the file.
    std::unique_ptr<Stream> chain = std::make_unique<TIdentityFilter>(file);
    if (kind == zeTraditional) {
      // The encryption header carries the CRC, so the data is read first.
      TCRC32hash crc;
      auto hashing = crc.HashingStream(buffered);
      // The whole source is copied into memory while its CRC is taken, because the check byte in
      // the encryption header is the CRC's top byte.
      hashing->CopyFrom(source);
      buffered.SetPosition(0);
      input = &buffered;
      chain = std::make_unique<TraditionalEncryptFilter>(std::move(chain), entry.Password,
                                                         static_cast<uint8_t>(crc.Value() >> 24));
    } else if (kind == zeWinZipAes) {
      // AES writes its salt and verifier to the file at once, ahead of any data.
      chain = AesEncryptFilter::Make(entry.AesStrength(), entry.Password, file);
    } else if (kind == zeStrong) {
      throw EZip("N.Sup.");
    }
    // Raw deflate data without the zlib header, placed above the encryption, so the data is
    // compressed first and then encrypted.
    if (method == 8) chain = std::make_unique<TDeflationStream>(clDefault, false, std::move(chain));
    TCRC32hash crc;
    // The CRC sits on top of the chain, so it is taken over the plain, uncompressed bytes.
    auto top = crc.HashingStream(std::move(chain));
    std::vector<char> chunk(kChunk);
    // Touch the chain once so an empty file still gets deflate's end block:
    // unzip rejects deflated entries with no data at all.
    top->Write(chunk.data(), 0);
    int64_t total = 0;
    // total counts the uncompressed bytes.
    for (size_t n; (n = FillRead(*input, chunk.data(), chunk.size())) > 0; total += static_cast<int64_t>(n))
      top->Write(chunk.data(), n);
    // Finish ends the deflate data, writes any AES code and finishes each owned filter down to the
    // identity filter, which leaves the file open.
    top->Finish();
    top.reset();

    int64_t end = file.Position();
    // ZIP's size fields are 32 bits.
    if (end - dataStart > 0xFFFFFFFFll || total > 0xFFFFFFFFll) throw EZip("For stor fil for zip-fil");
    // AE-2 leaves the CRC out: it would tell about the plain data.
    h.Crc32 = kind == zeWinZipAes && entry.AesVendorVersion() == 2 ? 0 : crc.Value();
    // The compressed size includes any encryption header, salt, verifier and code, since all of
    // them lie between the local header and `end`.
    h.CompressedSize = static_cast<uint32_t>(end - dataStart);
    h.UncompressedSize = static_cast<uint32_t>(total);
    std::string common;
    PutCommon(common, h);
    // Only the 26 common bytes after the signature are rewritten; the name and extra lengths have
    // not changed since the local header was written.
    file.SetPosition(h.LocalHeaderOffset + 4);
    file.Write(common);
    file.SetPosition(end);
    nextHeaderOffset_ = end;
    entry.new_ = false;
  } catch (...) {
    // The entry stays out of the directory; the next one takes its place.
    entry.new_ = true;
    // The file goes back to the data start and nextHeaderOffset_ stays unchanged, so the next
    // entry overwrites this one's header as well.
    file.SetPosition(dataStart);
    throw;
  }
}

void TZipFile::ReadEntry(TZipHdr& entry, Stream& destination, const std::string& password, uint64_t cap) {
  if (!file_) throw EZip("Feil SIG.");
  Stream& file = *file_;
  const TZipHeaderFields& h = entry.Header;
  file.SetPosition(h.LocalHeaderOffset);
  std::string local = ReadBytes(file, 30);
  if (local.compare(0, 4, kLocalSig, 4) != 0) throw EZip("Feil SIG.");
  // The data is reached through the local header's own name and extra lengths, which can differ
  // from the central ones.
  file.Seek(Get16(local, 26) + Get16(local, 28), SeekOrigin::Current);

  // Sizes and CRC come from the central directory: with a trailing data
  // descriptor the local header holds zeros.
  TSubStreamFilter window(h.CompressedSize, file);
  // The chain borrows `window`, which is declared before `top` and so outlives it.
  std::unique_ptr<Stream> chain = std::make_unique<TIdentityFilter>(window);
  AesDecryptFilter* aes = nullptr;
  bool checkCrc = true;
  switch (entry.Encryption()) {
    case zeNone:
      break;
    case zeTraditional: {
      // Archives written with a data descriptor check against the time instead.
      uint8_t check = (h.Flags & 8) ? static_cast<uint8_t>(h.Time >> 8) : static_cast<uint8_t>(h.Crc32 >> 24);
      chain = std::make_unique<TraditionalDecryptFilter>(std::move(chain), password, check);
      break;
    }
    case zeWinZipAes: {
      // The AES filter reads its salt and verifier from the window itself, and its Finish is what
      // checks the code.
      auto filter = AesDecryptFilter::Make(window, h.CompressedSize, password, entry.AesStrength());
      aes = filter.get();
      // AE-2 stores no CRC, so no CRC check is made.
      checkCrc = entry.AesVendorVersion() != 2;
      chain = std::move(filter);
      break;
    }
    default:
      throw EZip("N.Sup.");
  }
  uint16_t method = entry.ActualMethod();
  if (method == 8)
    chain = std::make_unique<TInflationStream>(std::move(chain), false);
  else if (method != 0)
    throw EZip("Unsupported compression method");
  TCRC32hash crc;
  auto top = crc.HashingStream(std::move(chain));
  // An entry gives no more than its declared size (nor than the caller's
  // cap): a small archive cannot fill the disk with what it inflates to.
  const uint64_t limit = std::min<uint64_t>(h.UncompressedSize, cap);
  try {
    std::vector<char> chunk(kChunk);
    uint64_t written = 0;
    for (size_t n; (n = top->Read(chunk.data(), chunk.size())) > 0;) {
      // Comparing against the room left instead of adding keeps written + n from wrapping.
      // Example: declared 1000, cap 5000, 900 written and 200 read: 200 > 100 throws, and the
      // message names the declared size as the one exceeded.
      if (n > limit - written)
        throw EZip("Feil i zip-fil: " + entry.FileName() +
                   (written + n > h.UncompressedSize ? " er st\xF8rre enn arkivet oppgir"
                                                     : " er st\xF8rre enn tillatt"));
      written += n;
      destination.Write(chunk.data(), n);
    }
  } catch (...) {
    // Damaged AES data shows as a decompression error; the code tells the truth.
    if (aes) aes->Finish();
    throw;
  }
  // Authentication runs before the CRC check, so an AES entry whose code does not match fails
  // there first.
  if (aes) aes->Finish();
  if (checkCrc && crc.Value() != h.Crc32) throw EZip("Feil CRC!");
}

void TZipFile::Close() {
  // With nothing written, the file is closed and left exactly as it was.
  if (!modified_) {
    file_.reset();
    return;
  }
  // Cleared before writing, so the destructor's Close does not write the directory a second time
  // after a failure here.
  modified_ = false;
  Stream& file = File();
  file.SetPosition(nextHeaderOffset_);
  std::string directory;
  uint16_t count = 0;
  for (const auto& entry : entries_) {
    // Entries whose data was never written, or whose write failed, stay out of the directory.
    if (entry->new_) continue;
    TZipHeaderFields h = entry->Header;
    std::string storedName = NameToArchive(entry->FileName());
    h.VersionMadeBy = 20;
    h.NameLength = static_cast<uint16_t>(storedName.size());
    h.ExtraLength = static_cast<uint16_t>(entry->ExtraField.size());
    h.CommentLength = 0;
    directory.append(kCentralSig, 4);
    Put16(directory, h.VersionMadeBy);
    PutCommon(directory, h);
    Put16(directory, h.CommentLength);
    Put16(directory, h.FirstDisk);
    Put16(directory, h.InternalAttributes);
    Put32(directory, h.ExternalAttributes);
    Put32(directory, h.LocalHeaderOffset);
    directory += storedName;
    directory += entry->ExtraField;
    ++count;
  }
  std::string end(kEndSig, 4);
  // Two disk numbers of 0, then the entry count on this disk and in total, the directory's size
  // and offset, and a comment length of 0.
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, count);
  Put16(end, count);
  Put32(end, static_cast<uint32_t>(directory.size()));
  Put32(end, static_cast<uint32_t>(nextHeaderOffset_));
  Put16(end, 0);
  file.Write(directory);
  file.Write(end);
  // Appending over an old directory or a failed entry can leave bytes behind.
  file.SetSize(file.Position());
  file_->Finish();
  file_.reset();
}

// ---- free functions ----

TZipHdr& ZipAddFile(TZipFile& archive, const std::string& fileName, const std::string& password,
                    const std::string& entryName) {
  FileStream source(fileName, FileMode::Read);
  // A file whose time cannot be read gets 0, which AddEntry turns into the current time.
  struct stat info {};
  std::time_t modified = ::stat(fileName.c_str(), &info) == 0 ? info.st_mtime : 0;
  TZipHdr& entry = archive.AddEntry(entryName, modified);
  // The method is set before the password, so SetEncryption copies 8 into a new AES record.
  entry.SetActualMethod(8);
  entry.SetPassword(password);
  archive.WriteCurrent(source);
  return entry;
}

namespace {

// The entry name as a relative native path, or an empty path when it would
// reach outside the target folder: "..", a leading separator or a drive.
fs::path SafeRelativePath(const std::string& name) {
  // Names that start with a separator or contain a colon anywhere are refused.
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return {};
  fs::path relative;
  size_t start = 0;
  // Splits on both separators, drops empty and '.' parts, and refuses the whole name for any '..'
  // part. Example: 'a\.\b/c' gives a/b/c, while 'a\..\b' gives an empty path.
  while (start <= name.size()) {
    size_t stop = name.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = name.size();
    std::string part = name.substr(start, stop - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") relative /= Win1252ToUtf8(part);
    start = stop + 1;
  }
  return relative;
}

// A descriptor closed with its owner.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  // Moving swaps the descriptors, so the one held before is closed when the moved-from object is
  // destroyed.
  TFd& operator=(TFd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes to a file opened by descriptor; Finish() closes it and reports a
// failure.
class TFdWriteStream : public Stream {
 public:
  TFdWriteStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  size_t Read(void*, size_t) override { throw EStreamError("Invalid stream operation"); }
  void Write(const void* buffer, size_t count) override {
    const char* p = static_cast<const char*>(buffer);
    while (count > 0) {
      // write may take fewer bytes than asked. The loop carries on after partial writes and
      // retries on EINTR, and written_ counts the bytes for Size() and Seek(0, Current).
      const ssize_t n = ::write(fd_.Get(), p, count);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw EStreamError("Kan ikke skrive til filen " + name_ + ": " + std::strerror(errno));
      p += n;
      count -= static_cast<size_t>(n);
      written_ += n;
    }
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    if (offset == 0 && origin == SeekOrigin::Current) return written_;
    throw EStreamError("Invalid stream operation");
  }
  int64_t Size() override { return written_; }
  void Finish() override {
    // Release hands the descriptor over before close, so a failing close is reported once and the
    // destructor does not close it again.
    if (fd_.Get() < 0) return;
    if (::close(fd_.Release()) != 0) throw EStreamError("Kan ikke skrive til filen " + name_ + ": " + std::strerror(errno));
  }

 private:
  TFd fd_;
  std::string name_;
  int64_t written_ = 0;
};

}  // namespace

uint64_t ZipExtractEntry(TZipHdr& entry, const std::string& folder, const std::string& password,
                         const std::string& name, uint64_t cap) {
  // A name given by the caller replaces the entry's own as the path on disk.
  std::string entryName = name.empty() ? entry.FileName() : name;
  fs::path relative = SafeRelativePath(entryName);
  if (relative.empty()) throw EZip("Ugyldig navn i zip-fil: " + entryName);
  // A trailing separator marks a folder entry.
  bool isFolder = entryName.back() == '/' || entryName.back() == '\\';
  std::vector<std::string> parts;
  for (const fs::path& part : relative) parts.push_back(part.string());
  // Folders to walk through or make; a file entry's last name is the file.
  const size_t folders = isFolder ? parts.size() : parts.size() - 1;
  auto refuse = [&] { throw EZip("Ugyldig navn i zip-fil: " + entryName); };
  auto fail = [&](const std::string& what) {
    throw EZip(Utf8ToWin1252(what + ": " + std::strerror(errno)));
  };

  try {
    fs::create_directories(fs::path(folder));
  } catch (const fs::filesystem_error& e) {
    throw EZip(Utf8ToWin1252(e.what()));
  }
  // Every later step works relative to this descriptor, not to a path string.
  TFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.Get() < 0) fail(folder);

  // Every name is looked at inside the folder before anything is made: a
  // symbolic link already there (to a file or a folder, dangling or not)
  // must not carry the entry elsewhere.
  {
    TFd dir(::dup(root.Get()));
    for (size_t i = 0; i < parts.size(); ++i) {
      struct stat st {};
      // AT_SYMLINK_NOFOLLOW looks at a link itself rather than at its target.
      if (::fstatat(dir.Get(), parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) break;  // from here on everything is new
        fail(parts[i]);
      }
      if (S_ISLNK(st.st_mode)) refuse();
      // Names before `folders` must be directories and the last name a regular file; anything else
      // already there is refused.
      if (i < folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) refuse();
      // The loop stops at the file's own name, and nothing is opened past it.
      if (i == folders) break;
      // O_NOFOLLOW makes openat fail on a link, and the entry is refused.
      TFd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.Get() < 0) refuse();
      dir = std::move(next);
    }
  }

  // Then made one name at a time, never through a link: one planted
  // meanwhile is refused too.
  TFd dir(::dup(root.Get()));
  for (size_t i = 0; i < folders; ++i) {
    // A folder that already exists is accepted and then opened with O_NOFOLLOW, as in the check
    // above.
    if (::mkdirat(dir.Get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) fail(parts[i]);
    TFd next(::openat(dir.Get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.Get() < 0) refuse();
    dir = std::move(next);
  }
  // A folder entry has no data to write.
  if (isFolder) return 0;

  // A file already there is looked at on its open descriptor: one with
  // other names (a hard link planted in the folder) is replaced by a new
  // file, so the entry never writes into a file elsewhere; a pipe is not
  // waited for.
  const std::string& file = parts.back();
  // O_NONBLOCK keeps the open from waiting on a FIFO. This open never creates, so ENOENT leads to
  // the creation below.
  int fd = ::openat(dir.Get(), file.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      refuse();
    }
    if (st.st_nlink > 1) {
      ::close(fd);
      fd = -1;
      if (::unlinkat(dir.Get(), file.c_str(), 0) != 0) fail(relative.string());
    } else if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      fail(relative.string());
    }
  } else if (errno == ELOOP || errno == ENXIO) {
    refuse();
  } else if (errno != ENOENT) {
    fail(relative.string());
  }
  if (fd < 0) {
    // Made new: a name planted meanwhile is refused, not followed.
    fd = ::openat(dir.Get(), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST || errno == ELOOP) refuse();
      fail(relative.string());
    }
  }
  try {
    // The stream owns fd from here and closes it when destroyed.
    TFdWriteStream output(fd, relative.string());
    if (!entry.Archive()) throw EZip("Feil SIG.");
    entry.Archive()->ReadEntry(entry, output, password, cap);
    // written_ counts what reached the descriptor. Finish then closes it and throws if the close
    // fails, which also removes the file.
    const uint64_t written = static_cast<uint64_t>(output.Size());
    output.Finish();
    return written;
  } catch (...) {
    ::unlinkat(dir.Get(), file.c_str(), 0);
    throw;
  }
}

int32_t UnzipFiles(const std::string& archive, const std::string& folder, const std::vector<std::string>* names,
                   const std::string& password) {
  try {
    fs::create_directories(fs::path(folder));
    TZipFile zip(archive, FileMode::Read);
    // One budget covers the whole archive: each entry's cap is what the earlier entries left.
    uint64_t left = kMaxExtractedBytes;
    for (int i = 0; i < zip.Count(); ++i) {
      TZipHdr& entry = zip.Entry(i);
      if (names) {
        auto same = [&](const std::string& wanted) {
          // Wanted names may use '/', and are compared with entry names that use '\'.
          std::string a = wanted, b = entry.FileName();
          std::replace(a.begin(), a.end(), '/', '\\');
          return CompareText1252(a, b) == 0;
        };
        if (std::none_of(names->begin(), names->end(), same)) continue;
      }
      left -= ZipExtractEntry(entry, folder, password, "", left);
    }
    return 0;
  } catch (...) {
    // Any failure becomes -1, even one that comes after some files were extracted; those files
    // stay on disk.
    return -1;
  }
}

// ---- TZip ----

void TZip::DoProgress(const std::string& name, int64_t size) {
  if (OnProgress) OnProgress(name, size);
}

void TZip::Execute() {
  if (Files.empty()) throw EZip("No files specified");
  std::error_code ignored;
  // An existing archive is removed first, so the new archive never reuses its entries.
  fs::remove(fs::path(ArchiveName), ignored);
  TZipFile zip(ArchiveName, FileMode::Create);
  try {
    for (const std::string& line : Files) {
      // Patterns and folders take every file below them, named from the
      // line's folder part on; a plain line is one file under its bare name.
      std::vector<std::pair<std::string, std::string>> files;  // disk name, entry name
      bool pattern = line.find_first_of("*?") != std::string::npos;
      if (pattern || DirExists(line)) {
        std::string base = line.substr(0, line.find_last_of('/') + 1);
        std::string mask = pattern ? line : AddBackslash(line) + "*";
        for (const FoundFile& found : FindFilesRecursive(mask, {.recursive = true, .fullNames = true})) {
          std::string relative =
              found.name.compare(0, base.size(), base) == 0 ? found.name.substr(base.size()) : ExtractFileName(found.name);
          files.emplace_back(found.name, relative);
        }
      } else {
        files.emplace_back(line, ExtractFileName(line));
      }
      for (auto& [name, relative] : files) {
        // A listed file that does not exist stops the whole run; the catch below still closes the
        // entries packed so far.
        if (!FileExists(name)) throw EZip("File not found (" + Utf8ToWin1252(name) + ")");
        DoProgress(name, FileSizeOf(name));
        std::string entryName = Utf8ToWin1252(relative);
        std::replace(entryName.begin(), entryName.end(), '/', '\\');
        ZipAddFile(zip, name, Password, entryName);
      }
    }
  } catch (...) {
    // What was packed before the failure still gets its directory.
    try {
      zip.Close();
    } catch (const std::exception&) {
    }
    throw;
  }
  zip.Close();
}

}  // namespace kor
