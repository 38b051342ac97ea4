#pragma once
// The protocol of every RTF reader: a parser runs a token loop over a
// tokenizer and receives the tokens through virtual handlers. A reader for one
// destination is created on the tokenizer right after the word that opens the
// destination, consumes the group and leaves its closing brace for the parser
// that created it.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "library/dates/KorDates.h"
#include "library/core/KorError.h"
#include "rtf/parse/RtfTokenizer.h"

namespace rtf {

// Raised to stop a parse without error (a reader that has seen enough).
KOR_ERROR_CLASS(ERTFBreak, kor::EKorError);
// Readers nest one inside the other for nested destinations; a document that
// nests them deeper than any real one would exhaust the stack instead.
KOR_ERROR_CLASS(ERtfNestingTooDeep, kor::EKorError);

class TRtfParser {
 public:
  // Readers active at once on one thread before ERtfNestingTooDeep.
  static constexpr int kMaxNesting = 200;

  TRtfParser() = default;
  virtual ~TRtfParser() = default;
  TRtfParser(const TRtfParser&) = delete;
  TRtfParser& operator=(const TRtfParser&) = delete;

  // Fallback of the other handlers.
  virtual void HandleToken(TRtfTokenizer& tokenizer);
  // "{" of a nested group.
  virtual void GroupOpen(TRtfTokenizer& tokenizer);
  // The first word of a new group; true when the destination was read.
  virtual bool HandleDestination(TRtfTokenizer& tokenizer, bool starred);
  // The "}" that closes the group the parser was started in.
  virtual void GroupEnd(TRtfTokenizer& tokenizer);
  // A control word or symbol (after the special-symbol step); true when handled.
  virtual bool HandleControl(TRtfTokenizer& tokenizer);
  // "}" of a nested group.
  virtual void GroupClose(TRtfTokenizer& tokenizer);
  // A text byte.
  virtual void HandleText(TRtfTokenizer& tokenizer);
  // The token loop, to the close of the current group or the end of the data.
  virtual void Parse(TRtfTokenizer& tokenizer);
  // Parses a whole stream from its start.
  virtual void ParseStream(kor::Stream& stream);

  // Escapes stay escapes: no special-symbol step.
  bool FRawSymbols = false;
};

// Readers active at this moment on this thread (a measure of how deep
// documents read inside documents have gone).
int ActiveReaderCount();

// Creates a reader and lets it read the rest of the current group.
template <class Parser, class... Args>
std::unique_ptr<Parser> CreateParse(TRtfTokenizer& tokenizer, Args&&... args) {
  auto parser = std::make_unique<Parser>(std::forward<Args>(args)...);
  parser->Parse(tokenizer);
  return parser;
}

// Creates a reader and lets it read a whole stream.
template <class Parser, class... Args>
std::unique_ptr<Parser> CreateParseStream(kor::Stream& stream, Args&&... args) {
  auto parser = std::make_unique<Parser>(std::forward<Args>(args)...);
  parser->ParseStream(stream);
  return parser;
}

// A parser that knows destinations: the first word of each nested group is
// offered to HandleDestination, and an optional (\*) destination that nothing
// handles is skipped whole.
class TRtfGroupParser : public TRtfParser {
 public:
  void GroupOpen(TRtfTokenizer& tokenizer) override;

  // Reads unknown optional destinations token by token instead of skipping them.
  bool FKeepStarred = false;
};

// Copies a group verbatim, escapes and binary data included, without its
// closing brace; bytes of marked tokens stay marked.
class TRtfCopier : public TRtfParser {
 public:
  TRtfCopier();
  void HandleToken(TRtfTokenizer& tokenizer) override;
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;

  std::unique_ptr<TRtfStringStream> FOutput;

 protected:
  // Writes text of the current token, marked when the token is.
  void Copy(const TRtfTokenizer& tokenizer, std::string_view text);

 private:
  bool delimiterPending_ = false;
};

// The text of a group, nested groups included; control words add nothing.
class TRtfString : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;
  void HandleText(TRtfTokenizer& tokenizer) override;

  std::string Text;
};

// A date group (\yr \mo \dy \hr \min \sec).
class TRtfTime : public TRtfGroupParser {
 public:
  bool HandleControl(TRtfTokenizer& tokenizer) override;

  int32_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Helpers on a tokenizer positioned inside a group, after its first word.
void SkipRtfGroup(TRtfTokenizer& tokenizer);
// The rest of the group verbatim; the caller owns the stream.
std::unique_ptr<TRtfStringStream> CopyRtfGroup(TRtfTokenizer& tokenizer);
std::string ReadRtfGroupText(TRtfTokenizer& tokenizer);
// The group's date and time; -1 when the date or the time is not valid.
kor::TDateTime ReadRtfGroupTime(TRtfTokenizer& tokenizer);

}  // namespace rtf
