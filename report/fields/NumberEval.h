#pragma once
// The numeric operands of IF and COMPARE fields: numbers with a decimal comma
// or point and the formula vocabulary of word-processor fields (ABS ... SUM).
#include <string_view>

#include "library/core/KorError.h"

namespace report {

// An operand that reads as a formula but cannot be computed (a division by
// zero, SIGN of 0, MOD by 0, AVERAGE of nothing, a formula nested too deep).
KOR_ERROR_CLASS(EEvalError, kor::EKorError);

// Reads one expression from the start of `text` (leading blanks skipped); the
// rest of the text is ignored. False when the text does not begin with a
// number, a parenthesis, a sign or a function; EEvalError when it does but
// cannot be computed.
bool EvalNumber(std::string_view text, double& value);

}  // namespace report
