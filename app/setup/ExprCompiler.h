#pragma once
// The evaluation of formula values (a formula in braces) by the mask of the
// field they belong to: numbers, texts and dates.
#include <functional>
#include <string>
#include <string_view>

namespace penvik {

// The value of a formula variable, asked of the owning field setup.
using TVariableLookup = std::function<std::string(const std::string& name)>;

// Whether every code of a choice list (the texts between "[" and "]") is numeric.
bool CodesAreNumeric(std::string_view mask);

class TExprCompiler {
 public:
  void SetOnGetVariable(TVariableLookup lookup) { lookup_ = std::move(lookup); }
  // `value` begins with "{"; the formula runs to the first "}". The type (a
  // field mask) chooses the evaluator. An unusable type shows "Cannot
  // evaluate formula" and gives an empty value; so does a date formula over
  // a date that is empty or no date, or whose result is no date.
  std::string Evaluate(const std::string& value, const std::string& type);

 private:
  TVariableLookup lookup_;
  // Formulas whose variables are other formulas evaluate inside each other.
  int depth_ = 0;
};

}  // namespace penvik
