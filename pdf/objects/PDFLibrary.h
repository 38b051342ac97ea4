#pragma once
// The PDF object library: values held in Variants, dictionaries and arrays
// whose keys are published properties plus keys added by name, and the file
// object that numbers objects, writes them and keeps the cross-reference
// table. Every byte of a PDF file is written through here; line ends inside
// the file structure are CR LF, all text is code page 1252.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/objects/AutoInitObjects.h"
#include "library/files/KorReplace.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"

namespace pagrin {

KOR_ERROR_CLASS(EPDFError, kor::EKorError);
// The PDF file cannot be created, written or put in place under its name.
KOR_ERROR_CLASS(EPdfNotWritable, kor::EKorError);

// The text of a name, without its "/", at most 127 characters.
class TPDFNameData : public kor::TRefCountedObject {
  KOR_CLASS(TPDFNameData, kor::TRefCountedObject)
 public:
  static constexpr size_t kMaxLength = 127;
  explicit TPDFNameData(std::string text) : text_(text.substr(0, kMaxLength)) {}
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

// A name reads as its text; every other cast of it is an "Illegal cast".
// Copies share the name's data, which never changes once made. Names take
// part in no operator: adding or comparing one raises the Variant's
// invalid-operation error.
class TPDFNameVariantType : public kor::TCustomVariantType {
 public:
  bool IsClear(const kor::Variant& v) const override;
  std::string CastToString(const kor::Variant& v) const override;
  kor::IDispatch* CastToDispatch(const kor::Variant& v) const override;

 protected:
  void ThrowCastError(const kor::Variant& v, kor::VarTypeCode target) const override;
};

const TPDFNameVariantType& PDFNameVariantType();

class TPDFFile;
class TPDFSource;

// A PDF dictionary or array: the published properties of its class, then
// keys added by name. Object number 0 means a direct object.
class TPDFStructuredObject : public TAttachedPropertyList {
  KOR_CLASS(TPDFStructuredObject, TAttachedPropertyList)
 public:
  explicit TPDFStructuredObject(kor::TObject* = nullptr) {}
  uint32_t ObjectNumber() const { return objectNumber_; }
  void SetObjectNumber(uint32_t number) { objectNumber_ = number; }
  // Reads the object's PDF text at the file's reading position; `number` is
  // the object being read (its strings are deciphered with its key).
  virtual void ReadFrom(uint32_t number, TPDFFile& file);
  // Appends the object's PDF text.
  virtual void WriteTo(std::string& out) = 0;

 private:
  uint32_t objectNumber_ = 0;
};

class TPDFDictionary : public TPDFStructuredObject {
  KOR_CLASS(TPDFDictionary, TPDFStructuredObject)
 public:
  explicit TPDFDictionary(kor::TObject* owner = nullptr) : TPDFStructuredObject(owner) {}
  const std::string& TypeName() const { return typeName_; }
  void SetTypeName(const std::string& name) { typeName_ = name; }
  // Stored as text, read back as a name.
  kor::Variant GetSubtype() const;
  void SetSubtype(const kor::Variant& value);

  void WriteTo(std::string& out) override;
  std::string AsText() override;
  void ReadFrom(uint32_t number, TPDFFile& file) override;

 private:
  std::string typeName_;
  std::string subtype_;
};

class TPDFArray : public TPDFStructuredObject {
  KOR_CLASS(TPDFArray, TPDFStructuredObject)
 public:
  explicit TPDFArray(kor::TObject* owner = nullptr) : TPDFStructuredObject(owner) {}
  int32_t count = 0;
  // Appends `value` as the member named by the current count.
  void Add(const kor::Variant& value);
  kor::Variant Get(int32_t index);
  void WriteTo(std::string& out) override;
};

class TPDFTrailerDict : public TPDFDictionary {
  KOR_CLASS(TPDFTrailerDict, TPDFDictionary)
 public:
  explicit TPDFTrailerDict(kor::TObject* owner = nullptr) : TPDFDictionary(owner) {}
  int32_t size = 0;
  kor::Variant prev, root, info, id, encrypt;
};

// Value operations.
kor::Variant MakePDFName(const std::string& text);
bool IsPDFName(const kor::Variant& v);
bool IsPDFObject(const kor::Variant& v);
bool IsPDFReference(const kor::Variant& v);
uint32_t PDFObjectNumber(const kor::Variant& v);
// A reference to object `number` of `file` that holds no object.
kor::Variant MakePDFReference(const TPDFFile* file, uint32_t number);
// An object Variant holding a new instance of a TPDFStructuredObject class.
kor::Variant NewPDFObject(const kor::TClassInfo& cls);
kor::Variant NewPDFArray(const std::vector<kor::Variant>& values);
template <class T>
T* PDFObjectOf(const kor::Variant& v) {
  return dynamic_cast<T*>(v.CustomObject());
}

std::string PDFRealText(double x);
std::string PDFNameText(const std::string& name);
std::string PDFStringLiteral(const std::string& bytes);
std::string PDFValueText(uint32_t context, const kor::Variant& v);
std::string PDFObjectText(const kor::Variant& v);
std::string ASCII85Encode(const std::string& bytes);
std::string ASCII85Encode(kor::Stream& stream);
std::unique_ptr<kor::Stream> ASCII85EncodeStream(kor::Stream& stream);
// The stream data written without a filter of their own: Flate-compressed
// (zlib header, default level), then ASCII85-encoded; the filter list for
// them is [/ASCII85Decode /FlateDecode].
std::string FlateASCII85Encode(const std::string& bytes);
void WritePDFLine(kor::Stream& stream, const std::string& text);
// A file opened with `mode` (the name as FileStream takes it); the caller owns it.
std::unique_ptr<kor::Stream> CreateFileIStream(const std::string& fileName, kor::FileMode mode);

// The cross-reference table: one entry per object number, from 0.
class TXrefTable {
 public:
  struct Entry {
    uint32_t offset = 0;
    uint16_t generation = 0;
    uint8_t flags = 0;  // bit 0: free
  };
  TXrefTable() { entries_.push_back({0, 65535, 1}); }
  uint32_t Add() {
    entries_.push_back({});
    return static_cast<uint32_t>(entries_.size() - 1);
  }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  const Entry& At(uint32_t number) const { return entries_.at(number); }
  // An entry read from a file's table; the table grows to hold it.
  void SetEntry(uint32_t number, uint32_t offset, uint16_t generation);
  void SetOffset(uint32_t number, kor::Stream& stream);
  // Writes the table at the stream's position; returns that position.
  int64_t WriteTo(kor::Stream& stream);

 private:
  std::vector<Entry> entries_;
  std::vector<bool> written_;
};

class TPDFFile {
 public:
  // Writing: the header is written and the pages root (object 1) is made.
  // Reading: the cross-reference sections and trailers are read, and the
  // file key of an RC4-protected file is derived.
  TPDFFile(kor::Stream& stream, bool forWriting = true);
  ~TPDFFile();
  TPDFFile(const TPDFFile&) = delete;
  TPDFFile& operator=(const TPDFFile&) = delete;

  TXrefTable& Xref() { return xref_; }
  kor::Variant& Root() { return root_; }
  kor::Variant& PagesRoot() { return pagesRoot_; }

  void MakeIndirect(kor::Variant& v);
  // pairs: key, value, key, value, ...; a key "Type" in any case sets the type name.
  kor::Variant NewObject(const kor::TClassInfo& cls, const std::vector<kor::Variant>& pairs, bool indirect);
  kor::Variant NewDictionary(const std::vector<kor::Variant>& pairs, bool indirect);
  kor::Variant NewArray(const std::vector<kor::Variant>& values, bool indirect);
  // Writes an indirect object, with stream content when `data` is given;
  // number 0 means the number the Variant carries. Returns the number.
  uint32_t WriteObject(const kor::Variant& v, uint32_t number = 0, kor::Stream* data = nullptr);
  kor::Variant NewStream(kor::Stream& data, const std::vector<kor::Variant>& pairs);
  int64_t WriteXref();
  void WriteTrailer(int64_t xrefOffset);
  void WriteCatalog();
  void Finish();

  // Reading. An object number outside the table raises EPDFError.
  kor::Variant ReadObject(uint32_t number, const kor::TClassInfo* cls = nullptr);
  // One value at the reading position; `number` is the object being read.
  kor::Variant ReadValue(uint32_t number, const kor::TClassInfo* cls = nullptr);
  TPDFSource& Source() { return *source_; }
  int32_t Size() const { return size_; }
  kor::Variant& Encrypt() { return encrypt_; }
  kor::Variant& ID() { return id_; }
  // The 5-byte key of an RC4-protected file; empty otherwise.
  const std::string& FileKey() const { return fileKey_; }
  // The RC4 key of one object's strings.
  std::string ObjectKey(uint32_t number) const;

 private:
  void OpenForReading();
  kor::Variant ReadDictionary(uint32_t number, const kor::TClassInfo* cls);
  std::string ReadLiteralString();
  std::string ReadHexString();

  std::unique_ptr<TPDFSource> source_;
  std::string fileKey_;
  int32_t size_ = 0;
  int depth_ = 0;
  kor::Stream& stream_;
  TXrefTable xref_;
  bool writing_;
  kor::Variant encrypt_, root_, pagesRoot_, id_;
};

// A file written under a temporary name and put in the target's place only by
// Commit, so a failed conversion leaves no broken PDF behind (the rules for
// links, modes, owners and targets that are no regular file are those of
// kor::TReplacingFile). Every failure of the file raises EPdfNotWritable.
class TReplacingFileStream : public kor::Stream {
 public:
  explicit TReplacingFileStream(const std::string& path);
  ~TReplacingFileStream() override;
  size_t Read(void* buffer, size_t count) override;
  using kor::Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, kor::SeekOrigin origin) override;
  int64_t Size() override { return size_; }
  // Closes the temporary file and puts it in the target's place.
  void Commit();
  const std::string& TemporaryPath() const { return temporaryPath_; }

 private:
  // Hands what was appended to the file.
  void WritePending();
  // Runs a step on the file; its stream errors become EPdfNotWritable.
  template <class Step>
  void OnFile(Step step);

  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<kor::TReplacingFile> replacement_;
  std::unique_ptr<kor::FileStream> file_;
  // The PDF writer asks for the end and the position before every object:
  // on a file each ask is a flush and a seek. Appended bytes are held here
  // and the position is kept, so the file sees few large writes.
  std::string pending_;
  int64_t position_ = 0, size_ = 0;  // pending bytes included
};

}  // namespace pagrin
