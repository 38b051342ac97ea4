#pragma once
// ZIP archives: entries stored or deflated, unencrypted, with the traditional
// PKWARE encryption or as WinZip AES entries. Names are held with "\" between
// folders and stored in the OEM code page (850) with "/".

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/streams/StreamFilters.h"
#include "platform/crypto/Crypto.h"

namespace kor {

KOR_ERROR_CLASS(EZip, EKorError);

// HMAC-SHA1 with a 20-byte digest; Final leaves it keyed for the next message.
class HMAC_SHA1Hash : public TCustomHash {
 public:
  HMAC_SHA1Hash() { Init("", 0); }
  void Init(const void* key, size_t length);
  void Assign(const HMAC_SHA1Hash& other) { hmac_ = other.hmac_; }
  void Update(const void* buffer, size_t length) override;
  int32_t DigestSize() const override { return 20; }
  void Final(void* buffer, size_t length) override;

 private:
  platform::crypto::HmacSha1 hmac_;
};

// Passes reads and writes through and adds the bytes transferred to its hash.
class HMAC_SHA1Stream : public TStreamWrapper2 {
 public:
  HMAC_SHA1Stream(Stream& stream, const void* key, size_t keyLength);
  HMAC_SHA1Stream(std::unique_ptr<Stream> stream, const void* key, size_t keyLength);
  size_t Read(void* buffer, size_t count) override;
  using Stream::Write;
  void Write(const void* buffer, size_t count) override;
  HMAC_SHA1Hash& Hash() { return hash_; }

 private:
  HMAC_SHA1Hash hash_;
};

// Encryption kinds of an entry.
enum TZipEncryption { zeNone = 0, zeTraditional = 1, zeWinZipAes = 2, zeStrong = 3 };

// The fields of a central header, in their order there.
struct TZipHeaderFields {
  uint16_t VersionMadeBy = 20;
  uint16_t VersionNeeded = 10;
  uint16_t Flags = 0;
  uint16_t Method = 8;
  uint16_t Time = 0;
  uint16_t Date = 0;
  uint32_t Crc32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t NameLength = 0;
  uint16_t ExtraLength = 0;
  uint16_t CommentLength = 0;
  uint16_t FirstDisk = 0;
  uint16_t InternalAttributes = 0;
  uint32_t ExternalAttributes = 0;
  uint32_t LocalHeaderOffset = 0;
};

class TZipFile;

// One entry of an archive.
class TZipHdr {
 public:
  explicit TZipHdr(TZipFile* archive) : archive_(archive) {}

  TZipHeaderFields Header;
  std::string ExtraField;  // raw bytes
  std::string Password;

  const std::string& FileName() const { return fileName_; }
  void SetFileName(const std::string& name) { fileName_ = name; }
  TZipFile* Archive() const { return archive_; }
  // True while the entry's data is not (successfully) written.
  bool IsNew() const { return new_; }

  // An empty password makes the entry unencrypted; a password turns an
  // unencrypted entry into a WinZip AES entry.
  void SetPassword(const std::string& password);
  TZipEncryption Encryption() const;
  void SetEncryption(int kind);
  uint16_t ActualMethod() const;
  void SetActualMethod(uint16_t method);
  int AesStrength() const;
  int AesVendorVersion() const;
  // The file's local time as DOS date and time.
  void SetDateTime(std::time_t dateTime);

 private:
  friend class TZipFile;
  // Offset of the AES record's data inside the extra field.
  size_t AesRecord() const;

  TZipFile* archive_;
  std::string fileName_;
  bool new_ = true;
};

// One archive file. FileMode::Create starts a new archive (the file is made
// when the first entry is written); the other modes read an existing one.
// Written entries reach the archive's directory through Close(), or through
// the destructor, which only logs a failure.
class TZipFile {
 public:
  TZipFile(const std::string& fileName, FileMode mode);
  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  TZipHdr& Entry(int index) { return *entries_.at(static_cast<size_t>(index)); }
  // Index of the entry with this name, compared without regard to case; -1 when none.
  int IndexOf(const std::string& name) const;
  const std::string& FileName() const { return fileName_; }

  // A new deflated entry, made current; a date-time of 0 means now.
  TZipHdr& AddEntry(const std::string& name, std::time_t dateTime);
  void WriteCurrent(Stream& source);
  void WriteEntry(TZipHdr& entry, Stream& source);
  // Writes the entry's data; stops with "Feil i zip-fil" past the entry's
  // declared size or `cap` bytes.
  void ReadEntry(TZipHdr& entry, Stream& destination, const std::string& password,
                 uint64_t cap = UINT64_MAX);
  // Writes the central directory and end record when something was written.
  void Close();

 private:
  void Open(FileMode mode);
  void ReadDirectory();
  Stream& File();

  std::string fileName_;
  FileMode mode_;
  std::unique_ptr<FileStream> file_;
  std::vector<std::unique_ptr<TZipHdr>> entries_;
  int current_ = -1;
  int64_t nextHeaderOffset_ = 0;
  bool modified_ = false;
  std::string centralDirectory_;
};

// Adds a disk file under `entryName`, deflated, encrypted when a password is given.
TZipHdr& ZipAddFile(TZipFile& archive, const std::string& fileName, const std::string& password,
                    const std::string& entryName);
// What one extraction may write to the disk: a template taken from an
// archive, or all that UnzipFiles extracts of one archive together. A few
// megabytes of deflated zeros inflate to gigabytes.
constexpr uint64_t kMaxExtractedBytes = uint64_t{64} << 20;

// Extracts an entry into `folder` under `name` (the entry's own name when
// empty) and gives the bytes written. Names that would land outside the
// folder are refused; a file already there with other names (a hard link)
// is replaced, never written through; a partial file is deleted on failure,
// also when the data passes the entry's declared size or `cap` bytes.
uint64_t ZipExtractEntry(TZipHdr& entry, const std::string& folder, const std::string& password,
                         const std::string& name = "", uint64_t cap = UINT64_MAX);
// PBKDF2 with HMAC-SHA1.
void DeriveZipAesKeys(const std::string& password, const void* salt, size_t saltLength, size_t outputLength,
                      void* output, unsigned iterations);
// Extracts all entries, or those named in `names` (without regard to case),
// at most kMaxExtractedBytes in all; 0 when all went well, -1 on any failure.
int32_t UnzipFiles(const std::string& archive, const std::string& folder, const std::vector<std::string>* names,
                   const std::string& password);

// Packs a list of files, folders and wildcard patterns into a new archive.
class TZip {
 public:
  explicit TZip(const std::string& archiveName) : ArchiveName(archiveName) {}
  virtual ~TZip() = default;

  std::string ArchiveName;
  std::vector<std::string> Files;
  std::string Password;
  std::function<void(const std::string& name, int64_t size)> OnProgress;

  void Execute();

 protected:
  virtual void DoProgress(const std::string& name, int64_t size);
};

}  // namespace kor
