/*
 * Turns a byte stream into RTF tokens, and adds a filter that can splice extra text into the token
 * stream. The tokenizer keeps one descriptor and overwrites it on each NextToken, so a returned
 * reference lasts only until the next call. step_ holds how many bytes the current token spans;
 * the window moves by it at the start of the next call, which lets UngetToken push a token back by
 * zeroing it. "\*" becomes a Starred flag and \bin data is copied aside. The filter reads its
 * underlying source or a tokenizer over inserted text.
 */
#include "pdf/source/RtfSources.h"

#include <algorithm>
#include <cstring>

#include "library/files/KorPaths.h"

namespace pagrin {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Position in "0123456789ABCDEF" of the upper-cased character; 255 for any
// other character, unchecked as the escape \'hh is read.
unsigned HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 255;
}

int HexDigit(char c) {
  unsigned v = HexDigitValue(c);
  return v < 16 ? static_cast<int>(v) : -1;
}

// Parameters saturate at the int32 maximum, so \fs99999999999 gives 2147483647 and the negated
// value still fits the int32 Param.
constexpr int64_t kParamLimit = 2147483647;

}  // namespace

std::string TRTFSymbolDescriptor::ControlWordName() const {
  std::string_view text = Source();
  if (text.empty() || text[0] != '\\') return {};
  size_t end = 1;
  while (end < text.size() && IsLetter(text[end])) ++end;
  // Only ASCII letters form the name: \fs24 gives fs, and a control symbol such as \~ gives an
  // empty name.
  return std::string(text.substr(1, end - 1));
}

// ---------------------------------------------------------------------------
// TRtfStreamtokenizer

static kor::Stream& Rewound(kor::Stream& stream, bool rewind) {
  if (rewind) stream.Seek(0, kor::SeekOrigin::Begin);
  return stream;
}

TRtfStreamtokenizer::TRtfStreamtokenizer(kor::Stream& stream, bool rewind) : window_(Rewound(stream, rewind)) {
  token_.Owner = this;
  // BinData lets WriteToken reach the bytes read for the latest \bin word.
  token_.BinData = &binData_;
}

TRtfStreamtokenizer::TRtfStreamtokenizer(std::shared_ptr<kor::Stream> stream, bool rewind)
    : held_(std::move(stream)), window_(Rewound(*held_, rewind)) {
  token_.Owner = this;
  token_.BinData = &binData_;
}

void TRtfStreamtokenizer::SetTokenText(std::string text) {
  replacement_ = std::move(text);
  // Text points into replacement_, valid until the next call. step_ is untouched, so the window
  // still moves by the source bytes, e.g. one byte for a tab written as "\tab ".
  token_.Text = replacement_.c_str();
  token_.Length = static_cast<int32_t>(replacement_.size());
  if (!replacement_.empty() && replacement_[0] == '\\') {
    token_.Kind = rtWord;
  } else {
    token_.Kind = rtChar;
    token_.CharCode = replacement_.empty() ? 0 : static_cast<unsigned char>(replacement_[0]);
  }
}

TRTFSymbolDescriptor& TRtfStreamtokenizer::NextToken() {
  // A \bin word pushed back comes again as it is: its data is already read
  // and the cursor stands behind it.
  if (binUngot_) {
    binUngot_ = false;
    return token_;
  }
  lastWasBin_ = false;
  // A token pushed back keeps the "\*" it came after.
  bool starred = step_ == 0 && ungotStarred_;
  ungotStarred_ = false;
  // Moves past the previous token; after UngetToken step_ is 0 and the same bytes are parsed
  // again.
  window_.Advance(step_);
  step_ = 1;
  while (IsLineBreak(*window_.Current())) window_.Advance(1);
  for (;;) {
    ParseToken();
    if (token_.Kind != rtDestination) break;
    // "\*" is folded into the word after it.
    window_.Advance(2);
    while (IsLineBreak(*window_.Current())) window_.Advance(1);
    starred = true;
  }
  // An empty starred group ({\*}) names no destination: its brace only
  // closes it, and nothing after it is skipped.
  token_.Starred = starred && token_.Kind != rtGroupClose;
  return token_;
}

void TRtfStreamtokenizer::ParseToken() {
  // Every field is reset so nothing of the previous token carries over; a one-character token
  // spans one byte.
  token_.Starred = false;
  token_.Length = 1;
  token_.Param = 0;
  token_.HasParam = false;
  step_ = 1;
  const char c = window_.Peek(0);
  switch (c) {
    case '\t':
      SetTokenText("\\tab ");
      return;
    case '\\':
      token_.Kind = rtWord;
      ParseControl();
      return;
    case '{':
      token_.Kind = rtGroupOpen;
      break;
    case '}':
      token_.Kind = rtGroupClose;
      break;
    default:
      token_.Kind = rtChar;
      token_.CharCode = static_cast<unsigned char>(c);
      break;
  }
  token_.Text = window_.Current();
}

void TRtfStreamtokenizer::ParseControl() {
  // Cleared on every control token, so BinData holds the latest \bin data only until the next
  // control.
  binData_.Clear();
  const char first = window_.Peek(1);
  if (IsLetter(first)) {
    size_t i = 1;
    while (IsLetter(window_.Peek(i))) ++i;
    const size_t nameEnd = i;
    bool negative = false;
    if (window_.Peek(i) == '-') {
      negative = true;
      ++i;
    }
    // Parameters saturate instead of overflowing.
    int64_t value = 0;
    for (char d = window_.Peek(i); IsDigit(d); d = window_.Peek(++i)) {
      token_.HasParam = true;
      value = std::min(value * 10 + (d - '0'), kParamLimit);
    }
    const char delimiter = window_.Peek(i);
    // One space, CR with an optional LF, or LF belongs to the word; any other byte starts the next
    // token. "\fs24 x" gives name fs, Param 24 and Length 6.
    if (delimiter == ' ') {
      ++i;
    } else if (delimiter == '\r') {
      ++i;
      if (window_.Peek(i) == '\n') ++i;
    } else if (delimiter == '\n') {
      ++i;
    }
    token_.Param = static_cast<int32_t>(negative ? -value : value);
    token_.Length = static_cast<int32_t>(i);
    step_ = i;
    token_.Text = window_.Current();
    const std::string_view name(window_.Current() + 1, nameEnd - 1);

    if (name == "bin") {
      // The raw bytes follow the word; a negative length copies nothing.
      const int64_t count = token_.HasParam ? token_.Param : 1;
      window_.Advance(i);
      // step_ 0 because the window has already moved past the word here, so the next NextToken
      // must not move it again.
      step_ = 0;
      if (count > 0) window_.CopyTo(binData_, count);
      binData_.SetPosition(0);
      // The token always reads as "\bin0 "; WriteToken writes the real length from BinData.
      SetTokenText("\\bin0 ");
      token_.Param = 0;
      token_.HasParam = true;
      lastWasBin_ = true;
      return;
    }
    static const struct {
      const char* name;
      uint16_t code;
    } kCharWords[] = {{"lquote", 145},    {"rquote", 146}, {"ldblquote", 147}, {"rdblquote", 148},
                      {"bullet", 149},    {"endash", 150}, {"emdash", 151}};
    // These words become characters with fixed codes, but Text and Length still cover the word, so
    // writing the token back gives the word itself.
    for (const auto& word : kCharWords)
      if (name == word.name) {
        token_.Kind = rtChar;
        token_.CharCode = word.code;
        return;
      }
    return;
  }

  token_.Length = 2;
  step_ = 2;
  switch (first) {
    case '\\':
    case '{':
    case '}':
      token_.Kind = rtChar;
      token_.CharCode = static_cast<unsigned char>(first);
      break;
    case '\'': {
      const unsigned high = HexDigitValue(window_.Peek(2));
      const unsigned low = HexDigitValue(window_.Peek(3));
      token_.Kind = rtChar;
      // With two valid digits the code is 0 to 255, e.g. \'e9 gives 14*16+9 = 233.
      token_.CharCode = static_cast<uint16_t>(high * 16 + low);
      token_.Length = 4;
      step_ = 4;
      break;
    }
    case '*':
      token_.Kind = rtDestination;
      break;
    case '\r':
    case '\n':
      // step_ 2 consumes the backslash and CR; NextToken then skips a following LF as a line
      // break.
      SetTokenText("\\par ");
      return;
    default:
      break;  // a control symbol such as \~ or \-
  }
  // A symbol cut off by the end of the data keeps only the bytes there are.
  token_.Length = static_cast<int32_t>(window_.Available(static_cast<size_t>(token_.Length)));
  token_.Text = window_.Current();
}

void TRtfStreamtokenizer::UngetToken(TRTFSymbolDescriptor&) {
  if (lastWasBin_) {
    binUngot_ = true;
    return;
  }
  // The argument is ignored: only the tokenizer's own current token can be pushed back, and
  // pushing back twice does the same as once.
  ungotStarred_ = token_.Starred;
  step_ = 0;
}

// Reads from the byte where the current token begins, skipping line breaks, up to the first
// non-hex byte: "4a" CR LF "6B}" writes 0x4A and 0x6B and stops at }. A trailing odd digit writes
// nothing.
void TRtfStreamtokenizer::ReadHexData(kor::Stream& stream) {
  int pending = 0;
  bool half = false;
  for (;;) {
    const char c = *window_.Current();
    if (IsLineBreak(c)) {
      window_.Advance(1);
      continue;
    }
    const int digit = HexDigit(c);
    if (digit < 0) break;
    pending = pending * 16 + digit;
    if (half) {
      const char byte = static_cast<char>(pending);
      stream.Write(&byte, 1);
      pending = 0;
    }
    half = !half;
    window_.Advance(1);
  }
  // The byte that ended the data starts the next token.
  step_ = 0;
  // Pushed-back state is dropped because the bytes it referred to were consumed as data.
  lastWasBin_ = binUngot_ = false;
  ungotStarred_ = false;
}

void TRtfStreamtokenizer::ReadBinData(kor::Stream& stream) {
  // Writes the data of the latest \bin word, or nothing when there is none.
  if (!binData_.Data().empty()) stream.Write(binData_.Data());
}

// ---------------------------------------------------------------------------
// TCustomRTFFilter

TCustomRTFFilter::TCustomRTFFilter(IRTFSourcePtr source) : TRTFFilter(source), underlying_(std::move(source)) {}

TCustomRTFFilter::~TCustomRTFFilter() {
  // The insertion source reads the buffer: it goes first.
  source_ = underlying_;
  insertSource_.reset();
  insertBuffer_.reset();
}

TRTFSymbolDescriptor& TCustomRTFFilter::NextToken() {
  TRTFSymbolDescriptor* token;
  try {
    token = &source_->NextToken();
  } catch (const ERtfSourceEnded&) {
    // Only the end of inserted text is absorbed; the end of the underlying source reaches the
    // caller.
    if (!insertSource_ || source_ != insertSource_) throw;
    source_ = underlying_;
    insertSource_.reset();
    insertBuffer_.reset();
    token = &source_->NextToken();
  }
  current_ = token;
  // Only underlying tokens are filtered, so inserted text is not filtered again; returning
  // current_ lets FilterToken replace the token through InsertText.
  if (source_ == underlying_) FilterToken(*underlying_);
  return *current_;
}

TRTFSymbolDescriptor& TCustomRTFFilter::InsertText(const std::string& text) {
  if (!current_) current_ = &source_->CurrentToken();
  if (!text.empty()) {
    insertBuffer_ = std::make_shared<kor::MemoryStream>(text);
    insertSource_ = CreateInsertSource();
    source_ = insertSource_;
    try {
      current_ = &source_->NextToken();
      return *current_;
    } catch (const ERtfSourceEnded&) {
      // Text without a token (line breaks only) inserts nothing.
      source_ = underlying_;
      insertSource_.reset();
      insertBuffer_.reset();
      current_ = &source_->CurrentToken();
    }
  }
  // Empty text, or text yielding no token, blanks the current token to rtNone so ReadGroup passes
  // over it.
  current_->Kind = rtNone;
  current_->Length = 0;
  return *current_;
}

void TCustomRTFFilter::FilterToken(IRTFSource&) {}

IRTFSourcePtr TCustomRTFFilter::CreateInsertSource() {
  // Not rewound: tokens start at the buffer's current position.
  return std::make_shared<TRtfStreamtokenizer>(std::shared_ptr<kor::Stream>(insertBuffer_), false);
}

// ---------------------------------------------------------------------------
// Named and string sources, token helpers

TNamedRTFSource::TNamedRTFSource(const std::string& fileName)
    : TRtfStreamtokenizer(std::shared_ptr<kor::Stream>(kor::OpenFileStreamRetry(fileName, kor::FileMode::Read)),
                          false) {}

namespace {

IRTFSourcePtr WithFirstToken(IRTFSourcePtr source) {
  try {
    // Reading the first token makes CurrentToken usable as soon as the source is returned.
    source->NextToken();
  } catch (const ERtfSourceEnded&) {
    // An empty source: its next read ends it again.
  }
  return source;
}

}  // namespace

IRTFSourcePtr OpenNamedSource(const std::string& fileName) {
  return WithFirstToken(std::make_shared<TNamedRTFSource>(fileName));
}

IRTFSourcePtr OpenStringSource(kor::Stream& stream) {
  return WithFirstToken(std::make_shared<TRtfStreamtokenizer>(stream, false));
}

bool IsWord(const TRTFSymbolDescriptor& token, std::string_view name) {
  std::string_view text = token.Source();
  if (text.empty() || text[0] != '\\') return false;
  if (text.substr(1, name.size()) != name) return false;
  // A one-character name that is not a lowercase letter, such as * or ', is a control symbol and
  // matches on that character alone.
  if (name.size() == 1 && !(name[0] >= 'a' && name[0] <= 'z')) return true;
  const size_t after = 1 + name.size();
  // A lowercase letter after the name means a longer word: name b does not match \bin0 but matches
  // \b0 and \b.
  return !(after < text.size() && text[after] >= 'a' && text[after] <= 'z');
}

size_t WriteToken(const TRTFSymbolDescriptor& token, kor::Stream& stream) {
  std::string_view text = token.Source();
  if (text.empty()) return 0;
  size_t written = 0;
  // "\*" goes out with whatever token it came before: dropped before a
  // character, it would glue that character to the word in front of it.
  if (token.Starred) {
    stream.Write("\\*");
    written += 2;
  }
  if (text[0] == '\\') {
    if (token.ControlWordName() == "bin" && token.BinData) {
      const std::string& data = token.BinData->Data();
      // The length is the size of the data read, not the 0 in the token's text; three bytes give
      // "\bin3 " and then the bytes.
      const std::string word = "\\bin" + std::to_string(data.size()) + " ";
      stream.Write(word);
      if (!data.empty()) stream.Write(data);
      return written + word.size() + data.size();
    }
  }
  stream.Write(text);
  return written + text.size();
}

kor::Variant ParamAsVariant(const TRTFSymbolDescriptor& token) {
  // A word without a parameter counts as 1, so \b gives 1 and \b0 gives 0.
  return kor::Variant(static_cast<int32_t>(token.HasParam ? token.Param : 1));
}

}  // namespace pagrin
