#include "library/text/FieldSwitches.h"

#include <vector>

namespace kor {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsQuote(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return c == '"' || u == 147 || u == 148;
}

bool IsGeneral(char letter) { return letter == '*' || letter == '#' || letter == '@' || letter == '!'; }

}  // namespace

size_t TrailingSwitchesStart(std::string_view text, std::string_view marks) {
  auto own = [&](size_t i) { return i >= marks.size() || marks[i] == 0; };
  auto blank = [&](size_t i) { return own(i) && IsBlank(text[i]); };
  // A switch's backslash: the template's own, after a blank or at the start,
  // followed by a letter of the template.
  auto switchAt = [&](size_t i) {
    return i + 1 < text.size() && text[i] == '\\' && own(i) && own(i + 1) && !IsBlank(text[i + 1]) &&
           !IsQuote(text[i + 1]) && text[i + 1] != '\\' && (i == 0 || blank(i - 1));
  };
  // The switches peeled off the end, last first.
  std::vector<size_t> found;
  size_t end = text.size();
  for (;;) {
    while (end > 0 && blank(end - 1)) --end;
    if (end == 0) break;
    // The last word: a quoted text, or the bytes back to a blank.
    size_t start = end - 1;
    if (IsQuote(text[start]) && own(start)) {
      if (start == 0) break;
      --start;
      while (start > 0 && !(IsQuote(text[start]) && own(start))) --start;
      if (!(IsQuote(text[start]) && own(start))) break;
    } else {
      while (start > 0 && !blank(start - 1)) --start;
    }
    if (switchAt(start)) {
      // A switch without a value, or with its value joined to it (\*MERGEFORMAT).
      found.push_back(start);
      end = start;
      continue;
    }
    // A value: the word before it must be a switch of its own.
    size_t before = start;
    while (before > 0 && blank(before - 1)) --before;
    if (before < 2 || before == start || !switchAt(before - 2)) break;
    found.push_back(before - 2);
    end = before - 2;
  }
  // The run starts at its first general switch; what stands before that is code.
  for (size_t k = found.size(); k-- > 0;)
    if (IsGeneral(text[found[k] + 1])) return found[k];
  return text.size();
}

}  // namespace kor
