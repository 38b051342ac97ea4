#pragma once
// The lowest layer of every RTF reader: the memory stream that carries RTF
// text between the stages of the document engine and the report merge, and the
// tokenizer that cuts RTF bytes into tokens. The tokenizer only delimits words;
// what they mean is the readers' business. Text is Windows-1252 bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "library/core/KorError.h"
#include "library/core/Stream.h"

namespace rtf {

// Raised when a token is asked for after the data has ended. Parser loops take
// it as the quiet end of their group.
KOR_ERROR_CLASS(ERtfSourceEnded, kor::EKorError);

// A memory stream with the text helpers the RTF stages use.
class TRtfStringStream : public kor::MemoryStream {
 public:
  // Writes `text` when not empty; the position is left after it.
  explicit TRtfStringStream(std::string_view text = {});

  // The whole content; the position is kept.
  std::string GetText();
  // The first 256 bytes (fewer when shorter); the position is kept.
  std::string GetHead();
  // Up to `count` bytes from the position.
  std::string ReadText(int64_t count);
  // The bytes of `text` at the position.
  void WriteText(std::string_view text);
};

enum TRtfTokenKind : uint8_t {
  tkStar = 0,        // \* before an optional destination
  tkBinary = 1,      // \binN with its N raw bytes in BinData()
  tkControl = 2,     // a control word or control symbol
  tkGroupOpen = 3,   // {
  tkGroupClose = 4,  // }
  tkText = 5,        // one text byte
};

class TRtfTokenizer {
 public:
  // Longest control word text kept; longer words are consumed but cut here.
  static constexpr size_t kMaxTokenText = 80;

  // Reads `source` from its current position; without a source an empty
  // stream of its own is read. The source is not owned.
  explicit TRtfTokenizer(kor::Stream* source = nullptr);
  ~TRtfTokenizer();
  TRtfTokenizer(const TRtfTokenizer&) = delete;
  TRtfTokenizer& operator=(const TRtfTokenizer&) = delete;

  void Reset();
  // Hands out the look-ahead byte and reads the next one (0 once the data has ended).
  unsigned char NextChar() {
    if (!memory_) return NextCharFromStream();
    unsigned char current = FLookAhead;
    int byte = memory_->ReadByte();
    if (byte >= 0) {
      FLookAhead = static_cast<unsigned char>(byte);
    } else {
      FEndOfSource = true;
      FLookAhead = 0;
    }
    return current;
  }
  // Makes the next token current; throws ERtfSourceEnded after the last one.
  void NextToken();
  // The next NextToken keeps the current token. Once the end has been reported
  // there is no current token left to keep, so nothing is handed out twice.
  void UngetToken() {
    if (!FEndReported) FPushedBack = true;
  }
  // After a text token: the text bytes that follow it up to the next byte with
  // a meaning of its own (backslash, brace, line end, TAB), taken in one piece
  // instead of as one token each. Empty unless the source is a memory stream.
  // The view lies in the source and stays valid until the source is changed.
  std::string_view NextTextRun();
  // Turns escapes (\'hh, \{, \bullet ...) into text bytes and \bin into binary data.
  void HandleSpecialSymbol() {
    if (FKind == tkControl && FMaybeSymbol) LookUpSpecialSymbol();
  }

  // True when the word after the backslash begins with `word` and is not
  // followed by a lower-case letter: \b0 and "\b " match "b", \bin8 does not.
  bool IsControlWord(std::string_view word) const;
  int32_t Param() const { return FHasParam ? FParamValue : 0; }
  int32_t ParamOr(int32_t fallback) const { return FHasParam ? FParamValue : fallback; }
  // False only for a word with the parameter 0.
  bool BoolParam() const { return !(FHasParam && FParamValue == 0); }

  // Reads hexadecimal data, starting with the current text token, into `target`;
  // the character that ends the data becomes the next token.
  void ReadHexData(kor::Stream& target);
  // Reads up to `count` raw bytes (the look-ahead first) into `target`, or skips
  // them without a target. Returns the number of bytes written.
  int64_t ReadBinary(kor::Stream* target, int64_t count);
  static int HexDigitValue(unsigned char ch);

  // The current token.
  TRtfTokenKind Kind() const { return FKind; }
  // The current token began at a byte its memory stream marks as a value's
  // (kor::MemoryStream::Marks): text read from it is a value, never syntax.
  bool Marked() const { return FMarked; }
  const std::string& Text() const {
    if (FTextPending) CopyPendingText();
    return FText;
  }
  // The name of a control word (letters only) or the character of a control symbol.
  std::string_view WordName() const {
    // A word read in place: its letters in the source, as the copied text would give them.
    if (FTextPending) return std::string_view(memory_->Data()).substr(FPendingStart, FPendingNameLength);
    return CopiedWordName();
  }
  // The first eight bytes of WordName() as RtfWordHead gives them: the key
  // the word tables take, found while the word is read.
  uint64_t WordHead() const {
    if (!FHeadKnown) ComputeWordHead();
    return FWordHead;
  }
  int32_t WordLength() const { return FWordLength; }
  bool HasParam() const { return FHasParam; }
  int32_t ParamValue() const { return FParamValue; }
  bool EndOfSource() const { return FEndOfSource; }
  unsigned char LookAhead() const { return FLookAhead; }
  // Data of the last \bin word; null when there is none.
  kor::MemoryStream* BinData() const { return FBinData.get(); }
  kor::Stream& Source() { return *FSource; }
  // The byte of a text token.
  unsigned char TextByte() const { return Text().empty() ? 0 : static_cast<unsigned char>(FText[0]); }

  // Makes the current token one text byte (used by the special symbols).
  void SetTextToken(unsigned char byte);
  // Makes the current token a \bin token with the data read after it.
  void ReadBinToken();

  // Code of the current word, filled by the document reader from its word map;
  // the tokenizer itself never reads it.
  int32_t FWordCode = 0;

 private:
  unsigned char NextCharFromStream();
  // Where the look-ahead byte lies in the source.
  size_t LookAheadOffset() const { return memory_ ? memory_->Offset() - 1 : lookAheadOffset_; }
  void ReadControl();
  void ReadWordInMemory();
  void AppendText(unsigned char ch);
  void ComputeWordHead() const;
  void CopyPendingText() const;
  std::string_view CopiedWordName() const;
  void LookUpSpecialSymbol();
  // The token decided by a delimiting byte, as NextToken does; `tabWithBlank`
  // spells TAB "\tab " as hex data ends do.
  void TokenFromByte(unsigned char ch, bool tabWithBlank);

  std::unique_ptr<kor::Stream> FOwnSource;
  kor::Stream* FSource = nullptr;
  unsigned char FLookAhead = 0;
  kor::MemoryStream* memory_ = nullptr;  // FSource, when it is a plain memory stream
  // FSource, when it is a memory stream of any class: its marks.
  const kor::MemoryStream* marksSource_ = nullptr;
  size_t lookAheadOffset_ = 0;
  bool FMarked = false;
  bool FPushedBack = false;
  int32_t FParamValue = 0;
  bool FEndOfSource = false;
  bool FEndReported = false;
  bool FHasParam = false;
  int32_t FWordLength = 0;
  mutable bool FHeadKnown = false;
  mutable uint64_t FWordHead = 0;
  TRtfTokenKind FKind = tkText;
  // A word read from a memory stream is copied into FText only when its
  // text is asked for: its letters after FText's backslash are the
  // FPendingCount bytes of the source at FPendingStart.
  mutable std::string FText;
  mutable bool FTextPending = false;
  size_t FPendingStart = 0;
  size_t FPendingCount = 0;
  size_t FPendingNameLength = 0;
  // False when the current word cannot be a special symbol.
  bool FMaybeSymbol = true;
  std::unique_ptr<kor::MemoryStream> FBinData;
};

}  // namespace rtf
