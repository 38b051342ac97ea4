// Feeds arbitrary bytes to the RTF tokenizer and the group parsers: a token
// walk with hexadecimal data, the document reader with its drawing objects
// and the page formatter laying the document out on a measuring canvas, a
// document load with fields and pictures read (field results read again, as
// the field computation does), and the document written back and read again
// to the same tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rtf/parse/RtfFileParser.h"
#include "rtf/parse/RtfPict.h"
#include "testsupport/rtf/PageOutputs.h"
#include "library/script/SqlParameters.h"
#include "rtf/reader/DocReader.h"

using namespace rtf;

namespace {

class FuzzDocument : public TRtfFileParser {
 public:
  explicit FuzzDocument(int level = 0) : level_(level) {}

  bool HandleDestination(TRtfTokenizer& tokenizer, bool starred) override {
    if (TRtfFileParser::HandleDestination(tokenizer, starred)) return true;
    if (tokenizer.IsControlWord("pict")) {
      auto picture = CreateParse<TRtfPictReader>(tokenizer);
      pictureBytes += picture->Data->Size();
      return true;
    }
    if (tokenizer.IsControlWord("field")) {
      auto field = CreateParse<TRtfFieldParser>(tokenizer);
      if (level_ < 3) {
        // The result is read as a document body of its own.
        FuzzDocument inner(level_ + 1);
        field->Result->SetPosition(0);
        TRtfTokenizer resultTokens(field->Result.get());
        inner.Parse(resultTokens);
        body += inner.body;
      }
      return true;
    }
    return false;
  }
  void HandleText(TRtfTokenizer& tokenizer) override { body.push_back(static_cast<char>(tokenizer.TextByte())); }
  void ReleaseDocument() override { ReleaseHeader(); }

  std::string body;
  int64_t pictureBytes = 0;

 private:
  int level_;
};

std::string FontTable(const TRtfFileParser& document) {
  kor::MemoryStream out;
  if (document.FFontList) document.FFontList->WriteFontTable(out);
  return out.Data();
}

std::string ColorTable(const TRtfFileParser& document) {
  kor::MemoryStream out;
  if (document.FColorTable) document.FColorTable->WriteColorTable(out);
  return out.Data();
}

// A stream the tokenizer cannot take for a plain memory stream: it reads it
// byte by byte, as it reads files.
class ByteStream : public kor::MemoryStream {
 public:
  using kor::MemoryStream::MemoryStream;
};

// One token with its special-symbol step and any hexadecimal data after it;
// false at the end of the data.
bool NextTokenOf(TRtfTokenizer& tokenizer, kor::MemoryStream& hex) {
  try {
    tokenizer.NextToken();
  } catch (const ERtfSourceEnded&) {
    return false;
  }
  if (tokenizer.Kind() != tkText) tokenizer.HandleSpecialSymbol();
  if (tokenizer.Kind() == tkText && TRtfTokenizer::HexDigitValue(tokenizer.TextByte()) >= 0)
    tokenizer.ReadHexData(hex);
  return true;
}

// Words are read in place from memory and byte by byte from other streams:
// both give the same tokens, hexadecimal and binary data.
void WalkTokens(const std::string& input) {
  TRtfStringStream source(input);
  source.SetPosition(0);
  ByteStream bytes(input);
  TRtfTokenizer tokenizer(&source), byByte(&bytes);
  kor::MemoryStream hex, hexByByte;
  for (;;) {
    const bool more = NextTokenOf(tokenizer, hex);
    if (more != NextTokenOf(byByte, hexByByte)) __builtin_trap();
    if (!more) break;
    // The name before the text: a word read in place is named before its text is copied.
    if (tokenizer.Kind() != byByte.Kind() || tokenizer.WordName() != byByte.WordName() ||
        tokenizer.WordHead() != byByte.WordHead() || tokenizer.Text() != byByte.Text() ||
        tokenizer.HasParam() != byByte.HasParam() || tokenizer.Param() != byByte.Param())
      __builtin_trap();
    if (tokenizer.Kind() == tkBinary && tokenizer.BinData()->Data() != byByte.BinData()->Data()) __builtin_trap();
  }
  if (hex.Data() != hexByByte.Data()) __builtin_trap();
}

// A copy is verbatim, so copying the copy gives the same bytes.
std::string CopyOf(const std::string& input) {
  TRtfStringStream source(input);
  source.SetPosition(0);
  TRtfTokenizer tokenizer(&source);
  return CopyRtfGroup(tokenizer)->GetText();
}

void CopyTwice(const std::string& input) {
  std::string once = CopyOf(input);
  if (CopyOf(once) != once) __builtin_trap();
}

// Every name with a value is bound: the statement holds placeholders, never the
// value (one that the input does not hold must not appear in the statement).
void SubstituteAll(const std::string& input) {
  const std::string value = "\x01VALUE\x01";
  kor::TBoundSql bound = kor::SubstituteSqlParameters(input, [&](const std::string& name) {
    return name.size() % 2 ? value : std::string();
  });
  if (input.find(value) == std::string::npos && bound.Sql.find(value) != std::string::npos) __builtin_trap();
  if (bound.Values.size() != bound.Names.size()) __builtin_trap();
}

// The document reader with its drawing objects and shapes builds a document
// from anything, or fails with an error of ours; the page formatter lays out
// whatever it built.
void ReadAndPaginate(const std::string& input) {
  TRtfStringStream source(input);
  source.SetPosition(0);
  TRtfDocumentParser reader;
  try {
    reader.LoadFromStream(source, false);
  } catch (const kor::EKorError&) {
  }
  if (!reader.Document) return;
  rtf::test::MeasureCanvas canvas;
  rtf::test::OutputPager pager(canvas);
  try {
    pager.PrintDocument(*reader.Document);
  } catch (const kor::EKorError&) {
    // A picture whose data cannot be drawn reports it.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  WalkTokens(input);
  ReadAndPaginate(input);
  SubstituteAll(input);
  CopyTwice(input);

  FuzzDocument document;
  TRtfStringStream source(input);
  source.SetPosition(0);
  try {
    document.LoadFromStream(source, false);
  } catch (const kor::EKorError&) {
    // "No RTF.", "slutt" and too deep nesting are answers, not faults.
  }

  TRtfStringStream body("\\pard Body text\\par ");
  TRtfStringStream written;
  document.WriteDocument(body, written);
  FuzzDocument again;
  written.SetPosition(0);
  again.LoadFromStream(written, false);  // what we write must load without error
  if (FontTable(again) != FontTable(document) || ColorTable(again) != ColorTable(document) ||
      again.body != "Body text" || again.FDefFont != document.FDefFont ||
      again.FAnsiCodePage != document.FAnsiCodePage || again.FCharset != document.FCharset)
    __builtin_trap();
  return 0;
}
