#pragma once
// JScript fields that go deep in the engine's own C code (a regular
// expression's backtracking, calls through built-ins, nested literals,
// conversions and getters that call themselves, eval in eval), as a
// template's RTF writes them, and how each field begins once printed:
// a script error or its value, on a thread of any stack.
#include <string>
#include <utility>
#include <vector>

namespace penvik::testing {

inline std::vector<std::pair<std::string, std::string>> DeepJScripts() {
  const std::string parens = std::string(2400, '(') + "1" + std::string(2400, ')');
  const std::string arrays = std::string(2400, '[') + std::string(2400, ']');
  return {
      {"var s = \"\"; while (s.length < 2000) s += \"Hei \"; text.Add(/^(\\\\w|\\\\s)*$/.test(s));", "True"},
      {"function f(n) \\{ return n > 0 ? [n - 1].map(f)[0] : 0; \\} text.Add(f(400));", "0"},
      {"text.Add(" + parens + ");", "1"},
      {"text.Add(" + arrays + ".length);", "1"},
      {"var o = \\{\\}; o.toString = function () \\{ return \"\" + this; \\}; text.Add(\"\" + o);", "Scriptfeil: RangeError: "},
      {"var o = \\{ get x() \\{ return this.x; \\} \\}; text.Add(o.x);", "Scriptfeil: RangeError: "},
      {"function e(n) \\{ return n > 0 ? eval(\"e(\" + (n - 1) + \")\") : 0; \\} text.Add(e(100000));", "Scriptfeil: RangeError: "},
      {"function c(a, b) \\{ [2, 1].sort(c); return a - b; \\} text.Add([2, 1].sort(c));", "Scriptfeil: RangeError: "},
  };
}

// VBScript built-ins that compare a 120 MB text `s` as text or split it,
// and what each field prints: the text is copied once, counted, or not at all.
inline std::vector<std::pair<std::string, std::string>> LongTextComparisons() {
  return {
      {"text.Add Len(UCase(s))", "Felt: 120000000 Slutt"},
      {"text.Add InStr(1, s, \"x\", 1)", "Felt: 0 Slutt"},
      {"text.Add Len(Replace(s, \"x\", \"y\", 1, -1, 1))", "Felt: 120000000 Slutt"},
      {"text.Add UBound(Split(s, \"x\"))", "Felt: 0 Slutt"},
  };
}

}  // namespace penvik::testing
