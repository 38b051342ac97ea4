/*
 * Reads and rewrites the document level of RTF. LoadFromStream checks the opening {\rtf and runs
 * the inherited token loop. Header words go to HandleControl, and the first word of each nested
 * group goes to HandleDestination, which builds the colour table, the font list and the
 * information and skips the other header tables whole. WriteDocument rebuilds the header from
 * these fields around a separate body.
 */
#include "rtf/parse/RtfFileParser.h"

namespace rtf {

namespace {

const char* const kSkippedTables[] = {"stylesheet", "filetbl", "listtable", "listoverridetable", "revtbl"};

}  // namespace

bool TRtfFileParser::IsHeaderDestination(const TRtfTokenizer& tokenizer) {
  for (const char* word : {"colortbl", "fonttbl", "info", "userprops"})
    if (tokenizer.IsControlWord(word)) return true;
  for (const char* word : kSkippedTables)
    if (tokenizer.IsControlWord(word)) return true;
  return false;
}

bool TRtfFileParser::HandleDestination(TRtfTokenizer& tokenizer, bool) {
  const auto& skipped = kSkippedTables;
  if (tokenizer.IsControlWord("colortbl")) {
    FColorTable = CreateParse<TColorTableParser>(tokenizer);
  } else if (tokenizer.IsControlWord("fonttbl")) {
    // Only the list is kept; the reader that built it is destroyed at the end of this statement.
    FFontList = CreateParse<TRtfFontTableReader>(tokenizer)->TakeList();
  } else if (tokenizer.IsControlWord("info")) {
    FInfo = CreateParse<TInfoGroupParser>(tokenizer);
  } else if (tokenizer.IsControlWord("userprops")) {
    // The properties parser lives only for this call, so an override must copy whatever it keeps.
    HandleUserProps(*CreateParse<TUserPropsParser>(tokenizer));
  } else {
    for (const char* word : skipped) {
      if (tokenizer.IsControlWord(word)) {
        SkipRtfGroup(tokenizer);
        return true;
      }
    }
    return false;
  }
  return true;
}

bool TRtfFileParser::HandleControl(TRtfTokenizer& tokenizer) {
  static const char* const charsets[] = {"ansi", "mac", "pc", "pca"};
  struct NumberWord {
    const char* name;
    int16_t TRtfFileParser::*field;
  };
  static const NumberWord numbers[] = {
      {"ansicpg", &TRtfFileParser::FAnsiCodePage},
      {"deff", &TRtfFileParser::FDefFont},
      {"deflang", &TRtfFileParser::FDefLang},
      {"deflangfe", &TRtfFileParser::FDefLangFE},
  };
  // The version parameter of \rtf is not kept; WriteDocument always writes \rtf1.
  if (tokenizer.IsControlWord("rtf")) return true;
  for (const char* charset : charsets) {
    if (tokenizer.IsControlWord(charset)) {
      // The word itself is kept and written back after "\rtf1\".
      FCharset = charset;
      return true;
    }
  }
  for (const NumberWord& word : numbers) {
    if (tokenizer.IsControlWord(word.name)) {
      this->*word.field = static_cast<int16_t>(tokenizer.Param());
      return true;
    }
  }
  return false;
}

void TRtfFileParser::HandleUserProps(TUserPropsParser&) {}

void TRtfFileParser::LoadFromStream(kor::Stream& stream, bool metaOnly) {
  FMetaOnly = metaOnly;
  FEndPosition = -1;
  TRtfTokenizer tokenizer(&stream);
  try {
    tokenizer.NextToken();
    tokenizer.NextToken();
    // The first token read is the opening brace; the second must be \rtf.
    if (!tokenizer.IsControlWord("rtf")) throw ENoRtf("No RTF.");
    Parse(tokenizer);
    // Parse ends quietly at the end of the data, so a missing closing brace surfaces here, as the
    // tokenizer's end-of-source error.
    tokenizer.NextToken();  // the document's closing brace
    // The tokenizer has read one byte ahead of the brace, unless the data ended.
    FEndPosition = stream.Position() - (tokenizer.EndOfSource() ? 0 : 1);
  } catch (const ERTFBreak&) {
    // A reader has seen all it needs.
  }
}

int64_t TRtfFileParser::ContentAfterEnd(kor::Stream& stream) const {
  if (FEndPosition < 0) return -1;
  const int64_t kept = stream.Position();
  stream.SetPosition(FEndPosition);
  const std::string rest = stream.ReadRest();
  stream.SetPosition(kept);
  // The length is 7 so that the NUL byte is in the set; read as a plain C string, the set would
  // stop before it. Example: if the brace ended at 100 and "\r\n}" follows, the result is -1; if
  // "\r\nX" follows, it is 102.
  const size_t at = rest.find_first_not_of(std::string_view(" \t\r\n\0\x1A}", 7));
  return at == std::string::npos ? -1 : FEndPosition + static_cast<int64_t>(at);
}

void TRtfFileParser::WriteDocument(kor::Stream& body, kor::Stream& output) {
  output.Write("{\\rtf1\\" + FCharset + "\\ansicpg" + std::to_string(FAnsiCodePage) + "\\deff" +
               std::to_string(FDefFont) + "\\deflang" + std::to_string(FDefLang) + "\\deflangfe" +
               std::to_string(FDefLangFE) + "\r\n");
  if (FFontList) FFontList->WriteFontTable(output);
  if (FColorTable) FColorTable->WriteColorTable(output);
  body.SetPosition(0);
  output.CopyFrom(body);
  output.Write("}");
}

void TRtfFileParser::ReleaseHeader() {
  FInfo.reset();
  FColorTable.reset();
  FFontList.reset();
}

}  // namespace rtf
