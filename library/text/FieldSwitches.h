#pragma once
// The general switches Word writes at the end of a field's instruction
// (\* MERGEFORMAT, \# "0,00", \@ "d. MMMM yyyy", \!), told apart from the
// code or formula before them, whose own backslashes stay theirs
// (VBScript's 7 \ 2, JScript's /\s+/).
#include <cstddef>
#include <string_view>

namespace kor {

// Where the run of switches that ends `text` begins; text.size() when the
// text does not end in one. The run starts with a general switch (\*, \#,
// \@, \!) that stands after a blank or a line end (or at the text's start);
// after it, each switch takes at most one value, a quoted text or a word
// (\d "," after a number picture is one of the run). With `marks` (one
// byte per byte of the text, non-zero for a value's bytes) a value's
// backslash never opens a switch.
size_t TrailingSwitchesStart(std::string_view text, std::string_view marks = {});

}  // namespace kor
