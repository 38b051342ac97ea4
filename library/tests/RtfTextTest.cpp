/*
 * Checks that RTF escaping follows each writer's rules for line ends and control bytes, both for a
 * whole string through EscapeRtfText and byte by byte through AppendRtfEscapedByte. A table of
 * cases pairs a rule set with an input and its expected output, and one test walks it, requiring
 * both paths to give the same text. Every case escapes backslash and braces, and bytes from 0x7F
 * up pass unchanged.
 */
#include "library/text/RtfText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kor;

namespace {

// The writer name appears only in failure messages.
struct EscapeCase {
  const char* writer;
  RtfEscapeRules rules;
  std::string in;
  std::string out;
};

constexpr RtfEscapeRules kKept{RtfLineEnds::AsControlBytes, RtfControlBytes::Kept};
// Hex turns CR, LF, tab and other low control bytes into a lowercase two-digit \' form, for
// example 0x1F becomes \'1f.
constexpr RtfEscapeRules kHex{RtfLineEnds::AsControlBytes, RtfControlBytes::Hex};
// Escaped puts one backslash before each line end, so CRLF becomes backslash, CR, LF.
constexpr RtfEscapeRules kEscaped{RtfLineEnds::Escaped, RtfControlBytes::Kept};
constexpr RtfEscapeRules kLine{RtfLineEnds::Line, RtfControlBytes::Kept};
// LineAtLf keeps a lone CR and turns each LF into \line, so CRLF keeps its CR; Line turns CRLF
// into a single \line.
constexpr RtfEscapeRules kLineAtLf{RtfLineEnds::LineAtLf, RtfControlBytes::Kept};

// Each writer's rules: report cells (kept), font and table names (hex),
// merge values (escaped), merge language output (line), data rows (line at LF).
const std::vector<EscapeCase> kCases = {
    {"cell", kKept, "a\\b{c}", "a\\\\b\\{c\\}"},
    {"cell", kKept, "1\r2\n3\r\n4\t5\x01", "1\r2\n3\r\n4\t5\x01"},
    {"cell", kKept, "bl\xE5\x80\xFF", "bl\xE5\x80\xFF"},
    {"table", kHex, "a\\b{c}", "a\\\\b\\{c\\}"},
    {"table", kHex, "1\r2\n3\r\n4\t5\x01\x1F", "1\\'0d2\\'0a3\\'0d\\'0a4\\'095\\'01\\'1f"},
    {"table", kHex, "bl\xE5\x80\xFF\x7F ", "bl\xE5\x80\xFF\x7F "},
    {"merge", kEscaped, "a\\b{c}", "a\\\\b\\{c\\}"},
    {"merge", kEscaped, "1\r2\n3\r\n4", "1\\\r2\\\n3\\\r\n4"},
    {"merge", kEscaped, "\n\r\r\n\n", "\\\n\\\r\\\r\n\\\n"},
    {"merge", kEscaped, "4\t5\x01\xE5\xFF", "4\t5\x01\xE5\xFF"},
    {"language", kLine, "a\\b{c}", "a\\\\b\\{c\\}"},
    {"language", kLine, "1\r2\n3\r\n4", "1\\line 2\\line 3\\line 4"},
    {"language", kLine, "\n\r\r\n\n", "\\line \\line \\line \\line "},
    {"language", kLine, "4\t5\x01\xE5\xFF", "4\t5\x01\xE5\xFF"},
    {"data", kLineAtLf, "a\\b{c}", "a\\\\b\\{c\\}"},
    {"data", kLineAtLf, "1\r2\n3\r\n4", "1\r2\\line 3\r\\line 4"},
    {"data", kLineAtLf, "4\t5\x01\xE5\xFF", "4\t5\x01\xE5\xFF"},
    {"data", {RtfLineEnds::LineAtLf, RtfControlBytes::Hex}, "1\r\n2\t", "1\\'0d\\line 2\\'09"},
    {"merge", {RtfLineEnds::Escaped, RtfControlBytes::Hex}, "1\r\n2\t", "1\\\r\n2\\'09"},
    {"language", {RtfLineEnds::Line, RtfControlBytes::Hex}, "1\r\n2\t", "1\\line 2\\'09"},
    {"empty", kHex, "", ""},
};

}  // namespace

TEST(RtfText, EachWritersRulesForLineEndsAndControlBytes) {
  for (const EscapeCase& c : kCases) {
    EXPECT_EQ(EscapeRtfText(c.in, c.rules), c.out) << c.writer << ": " << testing::PrintToString(c.in);
    // Byte by byte, as a writer that marks each byte's source appends it.
    std::string pieces;
    // The whole input and index are passed, so a CRLF can still come out as one \line when each
    // byte is appended by its own call.
    for (size_t i = 0; i < c.in.size(); ++i) AppendRtfEscapedByte(pieces, c.in, i, c.rules);
    EXPECT_EQ(pieces, c.out) << c.writer << " by bytes: " << testing::PrintToString(c.in);
  }
}
