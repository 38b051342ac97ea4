#include "library/text/RtfText.h"

namespace kor {

void AppendRtfEscapedByte(std::string& out, std::string_view text, size_t at, RtfEscapeRules rules) {
  const char c = text[at];
  const bool lineFeedAfterReturn = c == '\n' && at > 0 && text[at - 1] == '\r';
  const bool lineEnd = c == '\r' || c == '\n';
  if (c == '\\' || c == '{' || c == '}') {
    out += '\\';
    out += c;
    return;
  }
  if (lineEnd && rules.LineEnds == RtfLineEnds::Escaped) {
    if (!lineFeedAfterReturn) out += '\\';
    out += c;
    return;
  }
  if (lineEnd && rules.LineEnds == RtfLineEnds::Line) {
    if (!lineFeedAfterReturn) out += "\\line ";
    return;
  }
  if (c == '\n' && rules.LineEnds == RtfLineEnds::LineAtLf) {
    out += "\\line ";
    return;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 && rules.ControlBytes == RtfControlBytes::Hex) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\'";
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
    return;
  }
  out += c;
}

std::string EscapeRtfText(std::string_view text, RtfEscapeRules rules) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) AppendRtfEscapedByte(out, text, i, rules);
  return out;
}

}  // namespace kor
