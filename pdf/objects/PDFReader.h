#pragma once
// The reading half of the PDF object library: the PDF tokenizer on the
// look-ahead window of the RTF sources, values and indirect objects read
// into the object model, and the standard security handler (RC4, 40-bit
// key, revision 2, empty user password) that deciphers the strings read.
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/objects/PDFLibrary.h"
#include "pdf/streams/InputStreamBuffer.h"
#include "library/streams/StreamFilters.h"

namespace pagrin {

// PDF tokens: white space is every byte from 1 to 32, "%" starts a comment
// to the line end; delimiters are tokens of one byte except "<<" and ">>".
class TPDFSource : public TInputStreamBuffer {
 public:
  explicit TPDFSource(kor::Stream& stream) : TInputStreamBuffer(stream) {}
  // Skips white space and comments, then measures the token there.
  void SkipWhite();
  std::string Token();
  // The current token; moves past it and the white space after it.
  std::string TakeToken();
  // The byte under the cursor (0 at the end) and reading one byte (raises
  // ERtfSourceEnded at the end).
  char Byte() { return Peek(0); }
  char TakeByte();
  // "/" and the bytes up to the next white space or delimiter.
  std::string TakeName();
  int32_t TokenLength = 0;

  static bool IsWhite(char c) { return c >= 1 && c <= 32; }
  static bool IsDelimiter(char c);
};

class TEncryptionDict : public TPDFDictionary {
  KOR_CLASS(TEncryptionDict, TPDFDictionary)
 public:
  explicit TEncryptionDict(kor::TObject* owner = nullptr) : TPDFDictionary(owner) {}
  double R = 0;
  std::string O, U;
  int32_t P = 0;
  double V = 0;
};

// The RC4 stream cipher as a stream filter: what is written is enciphered,
// what is read is deciphered. The indices carry on from call to call.
class TRc4Filter : public kor::TStreamWrapper2 {
 public:
  // Raises "RC4: Invalid key length" outside 1 to 256 bytes.
  TRc4Filter(std::string_view key, kor::Stream* stream);
  ~TRc4Filter() override;
  void Crypt(void* buffer, size_t count);
  size_t Read(void* buffer, size_t count) override;
  using kor::Stream::Write;
  void Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, kor::SeekOrigin origin) override { return target_ ? target_->Seek(offset, origin) : 0; }

 private:
  struct State;
  State* state_;
  kor::Stream* target_;
};

std::string RC4Crypt(std::string_view key, std::string_view text);

kor::Variant ReadObject(TPDFFile& file, uint32_t number, const kor::TClassInfo* cls = nullptr);
// ReadObject for the file and number a reference carries.
kor::Variant ResolveReference(const kor::Variant& reference, const kor::TClassInfo* cls = nullptr);

}  // namespace pagrin
