#pragma once
// VBScript's text to a tree: a program of statements, or one expression
// (the "=" field's formula, where "=" compares). A syntax error raises
// EVbError with the line and column of the word it stopped at.
#include <memory>
#include <string_view>

#include "library/script/vbscript/VbTree.h"

namespace kor::vb {

std::unique_ptr<Program> ParseProgram(std::string_view text);
std::unique_ptr<Program> ParseExpression(std::string_view text);

}  // namespace kor::vb
