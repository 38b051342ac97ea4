#pragma once
// Script fields whose code holds backslashes, as a template's RTF writes
// them ("\\" is one backslash), and what each prints: a letter merged and
// one converted by Pagrin print the same.
#include <string>
#include <utility>
#include <vector>

namespace penvik::testing {

inline std::vector<std::pair<std::string, std::string>> BackslashScripts() {
  return {
      {"PRIVATE VBSCRIPT text.Add 7\\\\2", "3"},
      {"PRIVATE VBSCRIPT x = 7 \\\\ 2: text.Add x", "3"},
      {"PRIVATE VBSCRIPT text.Add DateDiff(\"m\", DateSerial(2016, 1, 1), DateSerial(2026, 1, 1)) \\\\ 12", "10"},
      {"PRIVATE VBSCRIPT text.Add \"C:\\\\Data\"", "C:\\Data"},
      // Written twice, as a Word field's text writes one backslash.
      {"PRIVATE VBSCRIPT text.Add 7\\\\\\\\2", "3"},
      {"PRIVATE SCRIPT VBSCRIPT \\par If 1 = 1 Then\\par text.Add 9 \\\\ 4\\par End If", "2"},
      {"PRIVATE JSCRIPT text.Add(\"a  b   c\".replace(/\\\\s+/g, \"-\"));", "a-b-c"},
      {"PRIVATE JSCRIPT text.Add(/\\\\d\\\\d/.test(\"x42\") ? \"ja\" : \"nei\");", "ja"},
  };
}

}  // namespace penvik::testing
