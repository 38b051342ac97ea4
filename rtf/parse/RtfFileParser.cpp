#include "rtf/parse/RtfFileParser.h"

namespace rtf {

bool TRtfFileParser::HandleDestination(TRtfTokenizer& tokenizer, bool) {
  static const char* const skipped[] = {"stylesheet", "filetbl", "listtable", "listoverridetable", "revtbl"};
  if (tokenizer.IsControlWord("colortbl")) {
    FColorTable = CreateParse<TColorTableParser>(tokenizer);
  } else if (tokenizer.IsControlWord("fonttbl")) {
    FFontList = CreateParse<TRtfFontTableReader>(tokenizer)->TakeList();
  } else if (tokenizer.IsControlWord("info")) {
    FInfo = CreateParse<TInfoGroupParser>(tokenizer);
  } else if (tokenizer.IsControlWord("userprops")) {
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
  if (tokenizer.IsControlWord("rtf")) return true;
  for (const char* charset : charsets) {
    if (tokenizer.IsControlWord(charset)) {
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
  TRtfTokenizer tokenizer(&stream);
  try {
    tokenizer.NextToken();
    tokenizer.NextToken();
    if (!tokenizer.IsControlWord("rtf")) throw kor::EKorError("No RTF.");
    Parse(tokenizer);
    tokenizer.NextToken();  // the document's closing brace
  } catch (const ERTFBreak&) {
    // A reader has seen all it needs.
  }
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
