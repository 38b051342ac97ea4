#include "rtf/parse/RtfTokenizer.h"

#include "rtf/parse/WordTable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <typeinfo>
#include <limits>

namespace rtf {

// ---------------------------------------------------------------------------
// TRtfStringStream

TRtfStringStream::TRtfStringStream(std::string_view text) { WriteText(text); }

std::string TRtfStringStream::GetText() { return Data(); }

std::string TRtfStringStream::GetHead() { return Data().substr(0, 256); }

std::string TRtfStringStream::ReadText(int64_t count) {
  if (count <= 0) return {};
  int64_t position = Position();
  int64_t available = std::max<int64_t>(0, Size() - position);
  std::string text(static_cast<size_t>(std::min(count, available)), '\0');
  if (!text.empty()) ReadExact(text.data(), text.size());
  return text;
}

void TRtfStringStream::WriteText(std::string_view text) {
  if (!text.empty()) Write(text);
}

// ---------------------------------------------------------------------------
// The special symbols: escapes that stand for one text byte, and \bin.

namespace {

bool IsLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool IsDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
bool IsLineEnd(unsigned char ch) { return ch == 13 || ch == 10; }

}  // namespace

// Turns the current token into its byte; the apostrophe takes the byte from
// the two hexadecimal characters that follow in the source.
class speccobj {
 public:
  explicit speccobj(unsigned char byte) : byte_(byte) {}
  virtual ~speccobj() = default;
  virtual void Apply(TRtfTokenizer& tokenizer) const {
    unsigned char byte = byte_;
    if (byte == '\'') {
      int high = TRtfTokenizer::HexDigitValue(tokenizer.NextChar());
      int low = TRtfTokenizer::HexDigitValue(tokenizer.NextChar());
      byte = static_cast<unsigned char>(high * 16 + low);
    }
    tokenizer.SetTextToken(byte);
  }

 private:
  unsigned char byte_;
};

// \binN: the N raw bytes after the word become the token's data.
class spbinrdr : public speccobj {
 public:
  spbinrdr() : speccobj(0) {}
  void Apply(TRtfTokenizer& tokenizer) const override { tokenizer.ReadBinToken(); }
};

namespace {

const TWordTable<const speccobj*>& SpecialSymbols() {
  static const speccobj bytes[] = {
      speccobj(39),  speccobj(123), speccobj(125), speccobj(92),  speccobj(149), speccobj(150),
      speccobj(151), speccobj(145), speccobj(146), speccobj(147), speccobj(148),
  };
  static const spbinrdr bin;
  static const TWordTable<const speccobj*> symbols(std::vector<std::pair<std::string_view, const speccobj*>>{
      {"'", &bytes[0]},         {"{", &bytes[1]},         {"}", &bytes[2]},       {"\\", &bytes[3]},
      {"bullet", &bytes[4]},    {"endash", &bytes[5]},    {"emdash", &bytes[6]},  {"lquote", &bytes[7]},
      {"rquote", &bytes[8]},    {"ldblquote", &bytes[9]}, {"rdblquote", &bytes[10]}, {"bin", &bin},
  });
  return symbols;
}

}  // namespace

// ---------------------------------------------------------------------------
// TRtfTokenizer

TRtfTokenizer::TRtfTokenizer(kor::Stream* source) {
  if (!source) {
    FOwnSource = std::make_unique<TRtfStringStream>();
    source = FOwnSource.get();
  }
  FSource = source;
  // Memory streams (nearly every source) are read without a virtual call per
  // byte; a class derived from them may read differently and is not.
  if (typeid(*source) == typeid(kor::MemoryStream) || typeid(*source) == typeid(TRtfStringStream))
    memory_ = static_cast<kor::MemoryStream*>(source);
  marksSource_ = dynamic_cast<const kor::MemoryStream*>(source);
  FText.reserve(kMaxTokenText);
  Reset();
}

TRtfTokenizer::~TRtfTokenizer() = default;

void TRtfTokenizer::Reset() {
  FEndOfSource = false;
  FEndReported = false;
  FPushedBack = false;
  NextChar();
}

unsigned char TRtfTokenizer::NextCharFromStream() {
  unsigned char current = FLookAhead;
  unsigned char next = 0;
  const size_t offset = marksSource_ ? marksSource_->Offset() : 0;
  if (FSource->Read(&next, 1) == 1) {
    FLookAhead = next;
    lookAheadOffset_ = offset;
  } else {
    FEndOfSource = true;
    FLookAhead = 0;
  }
  return current;
}

std::string_view TRtfTokenizer::NextTextRun() {
  auto plain = [](unsigned char ch) {
    return ch != '\\' && ch != '{' && ch != '}' && ch != 13 && ch != 10 && ch != 9;
  };
  if (!memory_ || FKind != tkText || FPushedBack || FEndOfSource || !plain(FLookAhead)) return {};
  // The look-ahead byte is the one just before the stream's position.
  const std::string& data = memory_->Data();
  const size_t start = memory_->Offset() - 1;
  size_t end = start + 1;
  while (end < data.size() && plain(static_cast<unsigned char>(data[end]))) ++end;
  memory_->SetOffset(end);
  NextChar();
  return std::string_view(data).substr(start, end - start);
}

void TRtfTokenizer::NextToken() {
  if (FPushedBack) {
    FPushedBack = false;
    return;
  }
  unsigned char ch;
  // Only sources with marks pay for looking them up.
  const bool marks = marksSource_ && marksSource_->HasMarks();
  size_t start = 0;
  do {
    if (FEndOfSource) {
      FEndReported = true;
      throw ERtfSourceEnded("slutt");
    }
    if (marks) start = LookAheadOffset();
    ch = NextChar();
  } while (IsLineEnd(ch));
  FMarked = marks && marksSource_->MarkedAt(start);
  // Most tokens of a document are words, and most documents are read from
  // memory: that case goes straight to the word.
  if (ch == '\\' && memory_ && IsLetter(FLookAhead)) {
    if (FBinData) FBinData.reset();
    ReadWordInMemory();
    return;
  }
  TokenFromByte(ch, false);
}

void TRtfTokenizer::TokenFromByte(unsigned char ch, bool tabWithBlank) {
  FHasParam = false;
  FParamValue = 0;
  FWordLength = 1;
  FHeadKnown = false;
  FTextPending = false;
  FMaybeSymbol = true;
  FText.assign(1, static_cast<char>(ch));
  switch (ch) {
    case 9:
      FKind = tkControl;
      FText = tabWithBlank ? "\\tab " : "\\tab";
      FWordLength = 3;
      break;
    case '\\':
      ReadControl();
      break;
    case '{':
      FKind = tkGroupOpen;
      break;
    case '}':
      FKind = tkGroupClose;
      break;
    default:
      FKind = tkText;
      break;
  }
}

void TRtfTokenizer::AppendText(unsigned char ch) {
  if (FText.size() < kMaxTokenText) FText.push_back(static_cast<char>(ch));
}

void TRtfTokenizer::ReadControl() {
  FKind = tkControl;
  FHasParam = false;
  FParamValue = 0;
  if (FBinData) FBinData.reset();

  if (memory_ && IsLetter(FLookAhead)) {
    ReadWordInMemory();
    return;
  }
  unsigned char ch = NextChar();
  AppendText(ch);
  FWordLength = 1;
  if (IsLineEnd(ch)) {
    // A backslash at the end of a line is a paragraph mark.
    FText = "\\par ";
    FWordLength = 3;
    return;
  }
  if (ch == '*') {
    FKind = tkStar;
    return;
  }
  if (!IsLetter(ch)) return;  // a control symbol; digits after it are text

  while (IsLetter(FLookAhead)) {
    AppendText(NextChar());
    if (FWordLength < std::numeric_limits<int32_t>::max()) ++FWordLength;
  }
  bool negative = false;
  if (FLookAhead == '-') {
    AppendText(NextChar());
    negative = true;
  }
  // The value saturates: a parameter of any length must not overflow.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  while (IsDigit(FLookAhead)) {
    FHasParam = true;
    unsigned char digit = NextChar();
    AppendText(digit);
    value = std::min(kMax, value * 10 + (digit - '0'));
  }
  if (FLookAhead == ' ') AppendText(NextChar());
  FParamValue = static_cast<int32_t>(negative ? -value : value);
}

namespace {

// How many of the eight bytes (the first in the lowest byte) are letters
// before the first that is not, all eight bytes at once.
unsigned LeadingLetters(uint64_t bytes) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  // Lower case with the high bit cleared: no byte carries into the next below.
  const uint64_t folded = (bytes & ~kHigh) | (0x20 * kOnes);
  const uint64_t fromA = folded + (0x80 - 'a') * kOnes;      // high bit: at least 'a'
  const uint64_t pastZ = folded + (0x80 - 'z' - 1) * kOnes;  // high bit: past 'z'
  const uint64_t letters = fromA & ~pastZ & ~bytes & kHigh;
  const uint64_t others = ~letters & kHigh;
  return others ? static_cast<unsigned>(std::countr_zero(others)) / 8 : 8;
}

}  // namespace

// ReadControl for a word in a memory stream: the same token, found in the
// stream's bytes instead of byte by byte.
void TRtfTokenizer::ReadWordInMemory() {
  FKind = tkControl;
  FHasParam = false;
  FHeadKnown = false;
  const std::string& data = memory_->Data();
  const char* bytes = data.data();
  const size_t size = data.size();
  const size_t start = memory_->Offset() - 1;  // the look-ahead byte, a letter
  size_t end = start + 1;
  // Most words are found, with their head, in one load of eight bytes.
  bool scanned = false;
  if constexpr (std::endian::native == std::endian::little) {
    if (start + 8 <= size) {
      uint64_t head;
      std::memcpy(&head, bytes + start, 8);
      const unsigned letters = LeadingLetters(head);
      FWordHead = letters >= 8 ? head : head & ((uint64_t{1} << (8 * letters)) - 1);
      FHeadKnown = true;
      end = start + letters;
      scanned = letters < 8;
    }
  }
  if (!scanned)
    while (end < size && IsLetter(static_cast<unsigned char>(bytes[end]))) ++end;
  const size_t letters = end - start;
  FWordLength = static_cast<int32_t>(std::min<size_t>(letters, std::numeric_limits<int32_t>::max()));
  // The symbols' names are 3, 6 or 9 letters long and start with one of
  // these: most words need no lookup.
  const unsigned char first = static_cast<unsigned char>(bytes[start]);
  FMaybeSymbol = letters == 3 || ((letters == 6 || letters == 9) &&
                                  (first == 'b' || first == 'e' || first == 'l' || first == 'r'));
  bool negative = false;
  if (end < size && bytes[end] == '-') {
    negative = true;
    ++end;
  }
  // The value saturates: a parameter of any length must not overflow.
  int64_t value = 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  while (end < size && IsDigit(static_cast<unsigned char>(bytes[end]))) {
    FHasParam = true;
    value = std::min(kMax, value * 10 + (bytes[end] - '0'));
    ++end;
  }
  if (end < size && bytes[end] == ' ') ++end;
  FParamValue = static_cast<int32_t>(negative ? -value : value);
  // The text is copied when asked for; the name is the letters.
  FPendingStart = start;
  FPendingCount = std::min(end - start, kMaxTokenText - 1);
  FPendingNameLength = std::min(letters, kMaxTokenText - 1);
  FTextPending = true;
  memory_->SetOffset(end);
  NextChar();
}

void TRtfTokenizer::CopyPendingText() const {
  FTextPending = false;
  FText.assign(1, '\\');
  const std::string& data = memory_->Data();
  if (FPendingStart < data.size()) FText.append(data, FPendingStart, FPendingCount);
}

std::string_view TRtfTokenizer::CopiedWordName() const {
  if (FText.size() < 2 || FText[0] != '\\') return {};
  size_t length = std::min(static_cast<size_t>(std::max(FWordLength, 0)), FText.size() - 1);
  return std::string_view(FText).substr(1, length);
}

void TRtfTokenizer::ComputeWordHead() const {
  FWordHead = RtfWordHead(WordName());
  FHeadKnown = true;
}

// Only a control word is looked up: a \bin token already holds its data and
// must not read a second time when it is handed out again.
void TRtfTokenizer::LookUpSpecialSymbol() {
  // The symbols' names start with one of these and are at most 9 long: most
  // words need no lookup.
  std::string_view name = WordName();
  switch (name.size()) {
    case 1: if (IsLetter(static_cast<unsigned char>(name[0]))) return; break;
    case 3: if (name != "bin") return; break;
    case 6: case 9: if (std::string_view("belr").find(name[0]) == std::string_view::npos) return; break;
    default: return;
  }
  if (const speccobj* const* symbol = SpecialSymbols().Find(name)) (*symbol)->Apply(*this);
}

void TRtfTokenizer::SetTextToken(unsigned char byte) {
  FHeadKnown = false;
  FTextPending = false;
  FMaybeSymbol = true;
  FText.assign(1, static_cast<char>(byte));
  FKind = tkText;
}

void TRtfTokenizer::ReadBinToken() {
  FKind = tkBinary;
  FBinData = std::make_unique<kor::MemoryStream>();
  ReadBinary(FBinData.get(), ParamOr(0));
  FBinData->SetPosition(0);
}

bool TRtfTokenizer::IsControlWord(std::string_view word) const {
  Text();
  if (FText.size() < 1 + word.size()) return false;
  if (std::string_view(FText).substr(1, word.size()) != word) return false;
  if (FText.size() > 1 + word.size()) {
    unsigned char next = static_cast<unsigned char>(FText[1 + word.size()]);
    if (next >= 'a' && next <= 'z') return false;
  }
  return true;
}

int TRtfTokenizer::HexDigitValue(unsigned char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

int64_t TRtfTokenizer::ReadBinary(kor::Stream* target, int64_t count) {
  // Only what the source holds is copied, so a huge count allocates nothing
  // ahead; once the data has ended there is no look-ahead byte to give.
  if (count <= 0 || FEndOfSource) return 0;
  int64_t written = 0;
  if (target) {
    target->Write(&FLookAhead, 1);
    written = 1 + target->CopyFrom(*FSource, count - 1);
  } else {
    char chunk[4096];
    int64_t left = count - 1;
    while (left > 0) {
      size_t got = FSource->Read(chunk, static_cast<size_t>(std::min<int64_t>(left, sizeof chunk)));
      if (got == 0) break;
      left -= static_cast<int64_t>(got);
    }
  }
  NextChar();
  return target ? written : 0;
}

void TRtfTokenizer::ReadHexData(kor::Stream& target) {
  if (FKind != tkText) return;
  unsigned char ch = TextByte();
  bool haveHalf = false;
  unsigned char accumulator = 0;
  for (;;) {
    int value = IsLineEnd(ch) ? -2 : HexDigitValue(ch);
    if (value == -1) break;
    if (value >= 0) {
      accumulator = static_cast<unsigned char>((accumulator << 4) | value);
      haveHalf = !haveHalf;
      if (!haveHalf) target.Write(&accumulator, 1);
    }
    // At the end of the data nothing follows: the next NextToken reports it.
    if (FEndOfSource) return;
    ch = NextChar();
  }
  TokenFromByte(ch, true);
  UngetToken();
}

}  // namespace rtf
