#pragma once
// Pagrin's RTF token sources: a tokenizer over a byte stream and filters that
// sit on another source and may change, swallow or insert tokens. A
// conversion builds a chain of them; readers pull tokens from its last link.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/streams/InputStreamBuffer.h"
#include "library/core/KorError.h"
#include "library/core/Stream.h"
#include "library/objects/Variant.h"

namespace pagrin {

enum TRTFTokenKind : uint8_t {
  rtNone = 0,         // emptied by a filter; readers ignore it
  rtDestination = 1,  // "\*" while it is read; folded into the next word
  rtBinary = 2,       // \bin while it is read; delivered as the word "\bin0 "
  rtWord = 3,         // control word or control symbol
  rtGroupOpen = 4,
  rtGroupClose = 5,
  rtChar = 6,
};

class TRtfStreamtokenizer;

// One token. A tokenizer owns one descriptor and refills it on every read,
// so its contents are valid until the next read.
struct TRTFSymbolDescriptor {
  uint8_t Kind = rtNone;
  uint16_t CharCode = 0;
  const char* Text = "";  // the token's source text (or a text made up for it)
  int32_t Length = 0;     // bytes of Text, a control word's delimiter included
  bool Starred = false;   // came right after "\*"
  int32_t Param = 0;
  bool HasParam = false;
  TRtfStreamtokenizer* Owner = nullptr;
  kor::MemoryStream* BinData = nullptr;  // the bytes of the last \bin

  std::string_view Source() const { return {Text, static_cast<size_t>(Length > 0 ? Length : 0)}; }
  // The letters after the backslash of a control word.
  std::string ControlWordName() const;
};

class IRTFSource {
 public:
  virtual ~IRTFSource() = default;
  virtual TRTFSymbolDescriptor& NextToken() = 0;
  virtual TRTFSymbolDescriptor& CurrentToken() = 0;
  // The next NextToken returns the current token once more.
  virtual void UngetToken(TRTFSymbolDescriptor& token) = 0;
  // Hexadecimal picture data from the current token on, until a byte that is
  // neither a digit nor a line break; that byte starts the next token.
  virtual void ReadHexData(kor::Stream& stream) = 0;
  // Appends the data of the last \bin word.
  virtual void ReadBinData(kor::Stream& stream) = 0;
};
using IRTFSourcePtr = std::shared_ptr<IRTFSource>;

using TRTFSource = IRTFSource;

class TRtfStreamtokenizer : public IRTFSource {
 public:
  // Reads `stream` (which must outlive the tokenizer) from its position, or
  // from its start when `rewind` is set.
  TRtfStreamtokenizer(kor::Stream& stream, bool rewind);
  // Holds a reference to the stream.
  TRtfStreamtokenizer(std::shared_ptr<kor::Stream> stream, bool rewind);

  TRTFSymbolDescriptor& NextToken() override;
  TRTFSymbolDescriptor& CurrentToken() override { return token_; }
  void UngetToken(TRTFSymbolDescriptor& token) override;
  void ReadHexData(kor::Stream& stream) override;
  void ReadBinData(kor::Stream& stream) override;
  // Stream position of the next byte the tokenizer reads.
  int64_t Position() const { return window_.Position() + static_cast<int64_t>(step_); }

 private:
  void ParseToken();
  void ParseControl();
  void SetTokenText(std::string text);

  std::shared_ptr<kor::Stream> held_;
  TInputStreamBuffer window_;
  size_t step_ = 0;  // how far the next NextToken moves the cursor
  std::string replacement_;
  TRTFSymbolDescriptor token_;
  kor::MemoryStream binData_;
  bool ungotStarred_ = false;
  bool lastWasBin_ = false;  // the current token is a \bin word
  bool binUngot_ = false;
};

// Forwards everything to one source.
class TRTFFilter : public IRTFSource {
 public:
  explicit TRTFFilter(IRTFSourcePtr source) : source_(std::move(source)) {}
  TRTFSymbolDescriptor& NextToken() override { return source_->NextToken(); }
  TRTFSymbolDescriptor& CurrentToken() override { return source_->CurrentToken(); }
  void UngetToken(TRTFSymbolDescriptor& token) override { source_->UngetToken(token); }
  void ReadHexData(kor::Stream& stream) override { source_->ReadHexData(stream); }
  void ReadBinData(kor::Stream& stream) override { source_->ReadBinData(stream); }

 protected:
  IRTFSourcePtr source_;  // the current source
};

// A filter that sees every token of its underlying source (FilterToken) and
// may replace it by inserted RTF text.
class TCustomRTFFilter : public TRTFFilter {
 public:
  explicit TCustomRTFFilter(IRTFSourcePtr source);
  ~TCustomRTFFilter() override;

  TRTFSymbolDescriptor& NextToken() override;
  TRTFSymbolDescriptor& CurrentToken() override { return *current_; }
  // Non-empty: the text's tokens come in place of the current token, which
  // is replaced by the text's first token (returned). Empty: the current
  // token is emptied (rtNone, Length 0) and returned.
  TRTFSymbolDescriptor& InsertText(const std::string& text);

 protected:
  // Called for each token taken from the underlying source (not for inserted
  // ones); may read further tokens from `source` and call InsertText.
  virtual void FilterToken(IRTFSource& source);
  virtual IRTFSourcePtr CreateInsertSource();
  IRTFSource& Underlying() { return *underlying_; }

 private:
  IRTFSourcePtr underlying_;
  std::shared_ptr<kor::MemoryStream> insertBuffer_;
  IRTFSourcePtr insertSource_;
  TRTFSymbolDescriptor* current_ = nullptr;
};

// A tokenizer over a file it opens (read-only) and owns.
class TNamedRTFSource : public TRtfStreamtokenizer {
 public:
  explicit TNamedRTFSource(const std::string& fileName);
};

IRTFSourcePtr OpenNamedSource(const std::string& fileName);
// Over a stream the caller keeps, not rewound; the first token already read.
IRTFSourcePtr OpenStringSource(kor::Stream& stream);

bool IsWord(const TRTFSymbolDescriptor& token, std::string_view name);
// Writes the token as RTF; returns the number of bytes written.
size_t WriteToken(const TRTFSymbolDescriptor& token, kor::Stream& stream);
// The parameter, or 1 when the word has none.
kor::Variant ParamAsVariant(const TRTFSymbolDescriptor& token);

}  // namespace pagrin
