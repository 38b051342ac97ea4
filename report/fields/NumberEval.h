#pragma once
// The numeric operands of IF and COMPARE fields: the field formula reader of
// the base library, which the PDF library shares.
#include "library/script/FieldFormula.h"

namespace report {

using kor::EEvalError;
using kor::EvalNumber;

}  // namespace report
