#pragma once
// The visible text of an RTF document, for tests of what the merge writes.
#include <string>

#include "library/core/Stream.h"
#include "rtf/parse/RtfFileParser.h"

namespace report::test {

// Text bytes, "\n" for \par, \line and \row.
class TextReader : public rtf::TRtfFileParser {
 public:
  bool HandleControl(rtf::TRtfTokenizer& tokenizer) override {
    if (TRtfFileParser::HandleControl(tokenizer)) return true;
    const std::string_view word = tokenizer.WordName();
    if (word == "par" || word == "line" || word == "row") Text += '\n';
    return true;
  }
  void HandleText(rtf::TRtfTokenizer& tokenizer) override { Text += static_cast<char>(tokenizer.TextByte()); }
  void ReleaseDocument() override {}
  std::string Text;
};

inline std::string VisibleText(const std::string& rtf) {
  kor::MemoryStream stream(rtf);
  TextReader reader;
  reader.LoadFromStream(stream, false);
  return reader.Text;
}

}  // namespace report::test
