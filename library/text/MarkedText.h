#pragma once
// A text with a mark beside each byte: the report merge marks the bytes that
// came from values (case data, rows of a database, results built from them),
// so that no reader takes them as syntax: not the merge language, not a field
// instruction, not a script and not SQL.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace kor {

struct MarkedText {
  std::string Text;
  // As long as Text: '\0' for the template's own bytes, '\1' for a value's.
  std::string Marks;

  MarkedText() = default;
  MarkedText(std::string text, bool marked) : Text(std::move(text)), Marks(Text.size(), marked ? '\1' : '\0') {}
  MarkedText(std::string text, std::string marks) : Text(std::move(text)), Marks(std::move(marks)) {
    Marks.resize(Text.size(), '\0');
  }

  size_t size() const { return Text.size(); }
  bool empty() const { return Text.empty(); }
  bool Marked(size_t i) const { return i < Marks.size() && Marks[i] != '\0'; }
  bool AnyMarked() const { return Marks.find('\1') != std::string::npos; }
  bool AllMarked() const { return !Text.empty() && Marks.find('\0') == std::string::npos; }

  void Append(std::string_view text, bool marked) {
    Text.append(text);
    Marks.append(text.size(), marked ? '\1' : '\0');
  }
  void Append(char c, bool marked) {
    Text.push_back(c);
    Marks.push_back(marked ? '\1' : '\0');
  }
  void Append(const MarkedText& other) {
    Text += other.Text;
    Marks += other.Marks;
  }
  // Template text in front.
  void Prepend(std::string_view text) {
    Text.insert(0, text);
    Marks.insert(0, text.size(), '\0');
  }
  MarkedText Substr(size_t pos, size_t count = std::string::npos) const {
    pos = std::min(pos, Text.size());
    return MarkedText(Text.substr(pos, count), Marks.substr(pos, count));
  }
  // The whole text marked when any byte of it is: for a result computed
  // from a text (a picture applied, a date read) that held a value.
  void MarkAllWhenAny() {
    if (AnyMarked()) Marks.assign(Text.size(), '\1');
  }
};

}  // namespace kor
