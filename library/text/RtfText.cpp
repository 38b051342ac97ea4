/*
 * Turns bytes into RTF under chosen RtfEscapeRules and reads bookmark contents out of RTF ahead of
 * field processing. EscapeRtfText calls AppendRtfEscapedByte for every index. That call reads the
 * byte before each LF from the same text, so a caller must pass the whole text and an index, not
 * single bytes. RtfBookmarksAhead pairs start and end marks by their upper-cased names.
 */
#include "library/text/RtfText.h"

#include "library/core/Win1252.h"

namespace kor {

void AppendRtfEscapedByte(std::string& out, std::string_view text, size_t at, RtfEscapeRules rules) {
  const char c = text[at];
  // A LF right after a CR belongs to that CR's line end, so for "a\r\nb" the Escaped rule writes
  // one backslash and the Line rule one \line.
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
  // Example: a tab (0x09) becomes \'09; bytes from 0x20 up, and control bytes under Kept, are
  // copied as they are.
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

namespace {

// The name of the bookmark mark opening at `at` ("{\*\bkmkstart " or
// "{\*\bkmkend "), with `end` past its closing brace; false for no mark.
bool BookmarkMark(std::string_view rtf, size_t at, std::string_view word, std::string& name, size_t& end) {
  // `word` carries its trailing space, so a mark matches only when a space follows the control
  // word.
  if (rtf.substr(at, word.size()) != word) return false;
  const size_t close = rtf.find('}', at + word.size());
  if (close == std::string_view::npos) return false;
  std::string_view text = rtf.substr(at + word.size(), close - at - word.size());
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  name = UpperCase1252(text);
  end = close + 1;
  return !name.empty();
}

}  // namespace

std::map<std::string, std::string> RtfBookmarksAhead(std::string_view rtf) {
  std::map<std::string, std::string> held;
  std::map<std::string, size_t> open;
  // Each occurrence is tried as a start, then as an end. A later start of a still-open name
  // replaces the earlier one, a start with no end is dropped, and emplace keeps the first finished
  // pair of a name.
  for (size_t at = rtf.find("{\\*\\bkmk"); at != std::string_view::npos; at = rtf.find("{\\*\\bkmk", at + 1)) {
    std::string name;
    size_t end = 0;
    if (BookmarkMark(rtf, at, "{\\*\\bkmkstart ", name, end)) {
      open[name] = end;
    } else if (BookmarkMark(rtf, at, "{\\*\\bkmkend ", name, end)) {
      const auto start = open.find(name);
      if (start == open.end()) continue;
      // The first of a name counts, as where the letter marks it again.
      held.emplace(name, std::string(rtf.substr(start->second, at - start->second)));
      open.erase(start);
    }
  }
  return held;
}

}  // namespace kor
