#pragma once
// Text written into RTF so that a reader gives the same bytes back. Backslashes
// and braces are always escaped; the writers differ only in what a line end and
// the other bytes below a space become, so those are the rules to choose.
#include <map>
#include <string>
#include <string_view>

namespace kor {

enum class RtfLineEnds {
  // CR and LF are control bytes like the others.
  AsControlBytes,
  // A backslash before CR and before a LF that no CR leads: each reads back
  // as a paragraph end, CR LF as one.
  Escaped,
  // \line for CR, LF or CR LF.
  Line,
  // \line for LF; CR follows the control-byte rule.
  LineAtLf,
};

enum class RtfControlBytes {
  Kept,
  // As \'hh, since a reader drops them.
  Hex,
};

struct RtfEscapeRules {
  RtfLineEnds LineEnds = RtfLineEnds::AsControlBytes;
  RtfControlBytes ControlBytes = RtfControlBytes::Kept;
};

std::string EscapeRtfText(std::string_view text, RtfEscapeRules rules = {});

// Appends what byte `at` of `text` becomes (the byte before decides a LF's);
// for a writer that keeps something beside each byte it writes.
void AppendRtfEscapedByte(std::string& out, std::string_view text, size_t at, RtfEscapeRules rules = {});

// The bookmarks of the text a document marks ({\*\bkmkstart Name} ...
// {\*\bkmkend Name}), by name in capitals, each with the RTF written
// between its start and its end. Read ahead of the fields, so that a REF
// standing before its bookmark finds it; a start with no end holds nothing.
std::map<std::string, std::string> RtfBookmarksAhead(std::string_view rtf);

}  // namespace kor
