#pragma once
// VBScript's words: names, numbers, strings, date literals and operators,
// each with its line and column (from 1). Comments and line continuations
// ("_" at a line's end) leave no token; a line's end does.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/objects/Variant.h"

namespace kor::vb {

struct Token {
  enum class Kind { Name, Number, String, Date, Symbol, LineEnd, Colon, End };
  Kind kind = Kind::End;
  std::string text;  // a name as written, a symbol
  std::string key;   // a name in upper case
  Variant value;     // a number, a string, a date
  int32_t line = 1, column = 1;
  bool blankBefore = false;  // a blank (or a line's start) stands right before it

  bool Is(std::string_view symbol) const { return kind == Kind::Symbol && text == symbol; }
  // A name (reserved words included) whose upper case is `word`.
  bool IsWord(std::string_view word) const { return kind == Kind::Name && key == word; }
};

// The clock of reading a script: read now and then as its words and its
// tree are made, so a long script stops at the time budget as a long loop
// does (EVbStopped). One made without a budget reads any text.
class ReadingBudget {
 public:
  ReadingBudget() = default;
  explicit ReadingBudget(int32_t timeMs);
  // One more word or node made.
  void Made();

 private:
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  int32_t budgetMs_ = 0;
  uint32_t steps_ = 0;
};

// Raises EVbError (a syntax error with its place) for text that makes no token.
std::vector<Token> Tokenize(std::string_view text, ReadingBudget* budget = nullptr);

// A date literal's text (#...#): m/d/yyyy or yyyy-mm-dd, a time after it.
bool ReadDateLiteral(std::string_view text, double& value);

}  // namespace kor::vb
