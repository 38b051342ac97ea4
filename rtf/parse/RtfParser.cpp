#include "rtf/parse/RtfParser.h"

#include <cstdint>

namespace rtf {

namespace {

bool IsLetter(unsigned char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// Readers of one thread active at this moment, across all tokenizers: a field
// result is read again over a stream of its own, so the count cannot live in
// one tokenizer.
thread_local int activeReaders = 0;

class NestingGuard {
 public:
  NestingGuard() {
    if (activeReaders >= TRtfParser::kMaxNesting)
      throw ERtfNestingTooDeep("RTF-gruppene er nestet for dypt");
    ++activeReaders;
  }
  ~NestingGuard() { --activeReaders; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
};

}  // namespace

int ActiveReaderCount() { return activeReaders; }

// ---------------------------------------------------------------------------
// TRtfParser

void TRtfParser::HandleToken(TRtfTokenizer&) {}

void TRtfParser::GroupOpen(TRtfTokenizer& tokenizer) { HandleToken(tokenizer); }

bool TRtfParser::HandleDestination(TRtfTokenizer&, bool) { return false; }

void TRtfParser::GroupEnd(TRtfTokenizer&) {}

bool TRtfParser::HandleControl(TRtfTokenizer& tokenizer) {
  HandleToken(tokenizer);
  return true;
}

void TRtfParser::GroupClose(TRtfTokenizer& tokenizer) { HandleToken(tokenizer); }

void TRtfParser::HandleText(TRtfTokenizer& tokenizer) { HandleToken(tokenizer); }

void TRtfParser::Parse(TRtfTokenizer& tokenizer) {
  NestingGuard guard;
  int64_t depth = 0;
  try {
    for (;;) {
      tokenizer.NextToken();
      switch (tokenizer.Kind()) {
        case tkGroupOpen:
          ++depth;
          GroupOpen(tokenizer);
          break;
        case tkGroupClose:
          if (--depth < 0) {
            // The brace closes the group this parser was started in; the
            // creator sees it as the close of its nested group.
            GroupEnd(tokenizer);
            tokenizer.UngetToken();
            return;
          }
          GroupClose(tokenizer);
          break;
        case tkText:
          HandleText(tokenizer);
          break;
        default:
          if (!FRawSymbols) tokenizer.HandleSpecialSymbol();
          if (tokenizer.Kind() == tkText)
            HandleText(tokenizer);
          else
            HandleControl(tokenizer);
          break;
      }
    }
  } catch (const ERtfSourceEnded&) {
    // The end of the data is the quiet end of the group.
  }
}

void TRtfParser::ParseStream(kor::Stream& stream) {
  stream.SetPosition(0);
  TRtfTokenizer tokenizer(&stream);
  Parse(tokenizer);
}

// ---------------------------------------------------------------------------
// TRtfGroupParser

void TRtfGroupParser::GroupOpen(TRtfTokenizer& tokenizer) {
  tokenizer.NextToken();
  if (tokenizer.Kind() != tkStar) {
    // When the destination read its group, the current token is its "}",
    // already pushed back; otherwise the loop sees the group's first token.
    HandleDestination(tokenizer, false);
    tokenizer.UngetToken();
    return;
  }
  tokenizer.NextToken();
  switch (tokenizer.Kind()) {
    case tkGroupClose:  // {\*}
      // Told as any empty group is ({}): its close follows, and a copy that
      // wrote the close without the open would end the enclosing group there.
      HandleDestination(tokenizer, true);
      tokenizer.UngetToken();
      return;
    case tkGroupOpen:
      // {\*{...}...}: no word names the destination. The brace belongs to
      // the starred group, so it is counted by whoever reads that group.
      if (FKeepStarred) HandleDestination(tokenizer, true);
      tokenizer.UngetToken();
      if (!FKeepStarred) SkipRtfGroup(tokenizer);
      return;
    default:
      break;
  }
  if (HandleDestination(tokenizer, true)) return;
  if (HandleControl(tokenizer)) return;
  if (!FKeepStarred) SkipRtfGroup(tokenizer);
}

// ---------------------------------------------------------------------------
// TRtfCopier

TRtfCopier::TRtfCopier() : FOutput(std::make_unique<TRtfStringStream>()) { FRawSymbols = true; }

void TRtfCopier::HandleToken(TRtfTokenizer& tokenizer) {
  delimiterPending_ = false;
  Copy(tokenizer, tokenizer.Text());
}

void TRtfCopier::Copy(const TRtfTokenizer& tokenizer, std::string_view text) {
  // A value's bytes stay marked in the copy.
  if (tokenizer.Marked())
    FOutput->WriteMarked(text);
  else
    FOutput->WriteText(text);
}

bool TRtfCopier::HandleControl(TRtfTokenizer& tokenizer) {
  // Escapes are copied as they stand, but \bin data is read as data: copied
  // byte by byte it would lose its line ends and could close groups.
  const bool binary = tokenizer.Kind() == tkControl && tokenizer.WordName() == "bin";
  if (binary) tokenizer.ReadBinToken();
  const std::string& text = tokenizer.Text();
  Copy(tokenizer, text);
  // Neither the data nor the text after empty data may join \bin's number.
  if (binary && text.back() != ' ') FOutput->WriteText(" ");
  // A word ended by a line end (dropped), a TAB byte ("\tab") and a word cut
  // to the kept length have no delimiter in the copy; see HandleText.
  delimiterPending_ = tokenizer.Kind() == tkControl && text.size() > 1 && IsLetter(text[1]) && text.back() != ' ';
  if (tokenizer.Kind() == tkBinary && tokenizer.BinData()) {
    kor::MemoryStream& data = *tokenizer.BinData();
    Copy(tokenizer, data.Data());
  }
  return true;
}

void TRtfCopier::HandleText(TRtfTokenizer& tokenizer) {
  unsigned char byte = tokenizer.TextByte();
  // Text that would be read as part of the word before it (or as its
  // delimiter) gets a delimiting blank first.
  if (delimiterPending_ && (IsLetter(byte) || (byte >= '0' && byte <= '9') || byte == '-' || byte == ' '))
    FOutput->WriteText(" ");
  delimiterPending_ = false;
  Copy(tokenizer, std::string_view(reinterpret_cast<const char*>(&byte), 1));
}

// ---------------------------------------------------------------------------
// TRtfString and TRtfTime

bool TRtfString::HandleControl(TRtfTokenizer&) { return false; }

void TRtfString::HandleText(TRtfTokenizer& tokenizer) {
  Text.push_back(static_cast<char>(tokenizer.TextByte()));
}

bool TRtfTime::HandleControl(TRtfTokenizer& tokenizer) {
  struct Word {
    const char* name;
    int32_t TRtfTime::*value;
  };
  static constexpr Word words[] = {
      {"yr", &TRtfTime::Year},  {"mo", &TRtfTime::Month},   {"dy", &TRtfTime::Day},
      {"hr", &TRtfTime::Hour},  {"min", &TRtfTime::Minute}, {"sec", &TRtfTime::Second},
  };
  for (const Word& word : words) {
    if (tokenizer.IsControlWord(word.name)) {
      this->*word.value = tokenizer.ParamOr(0);
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Group helpers

void SkipRtfGroup(TRtfTokenizer& tokenizer) { CreateParse<TRtfParser>(tokenizer); }

std::unique_ptr<TRtfStringStream> CopyRtfGroup(TRtfTokenizer& tokenizer) {
  return std::move(CreateParse<TRtfCopier>(tokenizer)->FOutput);
}

std::string ReadRtfGroupText(TRtfTokenizer& tokenizer) {
  return std::move(CreateParse<TRtfString>(tokenizer)->Text);
}

kor::TDateTime ReadRtfGroupTime(TRtfTokenizer& tokenizer) {
  auto time = CreateParse<TRtfTime>(tokenizer);
  try {
    return kor::EncodeDateTime(time->Year, time->Month, time->Day, time->Hour, time->Minute, time->Second);
  } catch (const kor::EConvertError&) {
    return -1;
  }
}

}  // namespace rtf
