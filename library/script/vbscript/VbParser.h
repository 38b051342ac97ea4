#pragma once
// VBScript's text to a tree: a program of statements, or one expression
// (the "=" field's formula, where "=" compares). A syntax error raises
// EVbError with the line and column of the word it stopped at.
#include <memory>
#include <string_view>

#include "library/script/vbscript/VbLexer.h"
#include "library/script/vbscript/VbTree.h"

namespace kor::vb {

// With a budget, the clock is read as the words and the tree are made
// (EVbStopped past it).
std::unique_ptr<Program> ParseProgram(std::string_view text, ReadingBudget* budget = nullptr);
std::unique_ptr<Program> ParseExpression(std::string_view text, ReadingBudget* budget = nullptr);

}  // namespace kor::vb
