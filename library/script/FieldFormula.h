#pragma once
// The formulas of word-processor fields: numbers with a decimal comma or
// point and the field formula vocabulary (ABS ... SUM), with ";" or "," between
// a function's arguments. The operands of IF and COMPARE fields and the "="
// field of both the merge and the PDF library read through here, so a letter
// computes the same figure on paper and in its PDF.
#include <cstddef>
#include <string>
#include <string_view>

#include "library/core/KorError.h"

namespace kor {

// A text that reads as a formula but cannot be computed (a division by zero,
// SIGN of 0, MOD by 0, AVERAGE of nothing, a formula nested too deep).
KOR_ERROR_CLASS(EEvalError, EKorError);

// Reads one expression from the start of `text` (leading blanks skipped); the
// rest of the text is ignored. False when the text does not begin with a
// number, a parenthesis, a sign or a function; EEvalError when it does but
// cannot be computed. `used`, when given, gets how much of the text was read
// (blanks after the expression included).
bool EvalNumber(std::string_view text, double& value, size_t* used = nullptr);

// An "=" field's formula read whole: false when the text is no field formula
// from its start to its end (a script expression, a name), EEvalError when it
// is one that cannot be computed.
bool EvalFieldFormula(std::string_view text, double& value);

// What an "=" field shows when its formula cannot be computed: never the
// result an earlier merge left in the letter.
inline const std::string kFormulaFailedText = "!Formelen kunne ikke regnes ut";

}  // namespace kor
