/*
 * Keeps a calculator's expression line with its cursor and recomputes the running result after
 * each edit. Every command that changes the line ends in Changed. Changed folds a just-typed
 * second operator, evaluates a completed copy of the line through kor::TExpression, and stores the
 * result text and its red flag. Moving the cursor alone leaves the result as it was. Equals writes
 * the stored result back as the new line, and Percent rewrites the trailing number from the value
 * of what stands before it.
 */
#include "screen/core/CalculatorCore.h"

#include <algorithm>
#include <cmath>

#include "library/script/Expression.h"
#include "library/core/KorError.h"
#include "library/text/KorText.h"

namespace screen {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsOperator(char c) {
  return c == '+' || c == '-' || c == '/' || c == '^' || c == TCalculatorCore::Times;
}
int Size(const std::string& s) { return static_cast<int>(s.size()); }

// The number text of a value as the calculator writes it: up to 4 decimals.
std::string NumberText(double value) { return kor::FormatDecimalTrimmed(0, 4, value); }

}  // namespace

void TCalculatorCore::Open(double value, const std::string& op) {
  // A nonzero value is written with up to 4 decimals and followed by op; 0 opens an empty line and
  // drops op as well.
  expression_ = value != 0 ? NumberText(value) + op : std::string();
  cursor_ = Size(expression_);
  Changed();
}

void TCalculatorCore::SetExpression(const std::string& text, int cursor) {
  expression_ = text.substr(0, MaxLength);
  cursor_ = std::clamp(cursor, 0, Size(expression_));
  Changed();
}

void TCalculatorCore::SetCursor(int cursor) { cursor_ = std::clamp(cursor, 0, Size(expression_)); }

void TCalculatorCore::Remove(int start, int length) {
  start = std::clamp(start, 0, Size(expression_));
  length = std::clamp(length, 0, Size(expression_) - start);
  expression_.erase(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
  cursor_ = start;
  Changed();
}

void TCalculatorCore::InsertAtCursor(const std::string& text) {
  // Text that would push the line past MaxLength is refused whole, never inserted in part.
  if (Size(expression_) + Size(text) > MaxLength) return;
  expression_.insert(static_cast<std::size_t>(cursor_), text);
  cursor_ += Size(text);
  Changed();
}

void TCalculatorCore::Insert(const std::string& text) {
  // Example: ',' at the line's start or right after '+' inserts "0,"; after a digit it goes in as
  // it is.
  if (text == "," && (cursor_ == 0 || !IsDigit(expression_[static_cast<std::size_t>(cursor_ - 1)])))
    InsertAtCursor("0,");
  else
    InsertAtCursor(text);
}

bool TCalculatorCore::TypeChar(char c) {
  if (c == '\b' || c == '\t') return false;
  if (IsDigit(c) || c == '(' || c == ')' || c == '+' || c == '-' || c == '/' || c == '^')
    InsertAtCursor(std::string(1, c));
  else if (c == '*' || c == 'x')
    InsertAtCursor(std::string(1, Times));
  else if (c == ',' || c == '.')
    Insert(",");
  else if (c == '%')
    Percent();
  return true;
}

void TCalculatorCore::Changed() {
  // A new operator typed after another one takes its place.
  int n = Size(expression_);
  // Only at the line's end, where the last character is the one just typed. Example: "12+" then
  // '-' gives "12+-", the '+' at n - 2 goes, and the line is "12-" with the cursor moved back one.
  if (cursor_ == n && n >= 2 && IsOperator(expression_[n - 1]) && IsOperator(expression_[n - 2])) {
    expression_.erase(static_cast<std::size_t>(n - 2), 1);
    --cursor_;
  }
  bool doubleOperator = false;
  // An operator pair left anywhere else only marks the result red; "^-" is exempt so a negative
  // exponent counts as valid.
  for (std::size_t i = 1; i < expression_.size(); ++i)
    if (IsOperator(expression_[i - 1]) && IsOperator(expression_[i]) &&
        !(expression_[i - 1] == '^' && expression_[i] == '-'))
      doubleOperator = true;
  bool unbalanced = kor::CountChar('(', expression_) != kor::CountChar(')', expression_);
  bool changed = false;
  // Evaluation runs on the completed copy, so an unfinished "(3+" still shows the value of "(3)",
  // red because the copy differed.
  std::string copy = WorkingCopy(expression_, changed);
  try {
    sumText_ = ResultText(Evaluate(copy));
    sumRed_ = !expression_.empty() && (unbalanced || doubleOperator || changed || sumText_ == "OVERFLOW");
  } catch (const std::exception&) {
    sumText_ = "ERROR";
    sumRed_ = true;
  }
}

std::string TCalculatorCore::WorkingCopy(const std::string& text, bool& changed) {
  std::string copy = text;
  changed = false;
  // Strips from the end each character that is neither a digit nor ')', so trailing operators, '('
  // and a dangling ',' all go: "5+(" becomes "5".
  while (!copy.empty()) {
    char last = copy.back();
    bool openSurplus = kor::CountChar('(', copy) > kor::CountChar(')', copy);
    if ((last == '(' && openSurplus) || (last != ')' && !IsDigit(last))) {
      copy.pop_back();
      changed = true;
      continue;
    }
    break;
  }
  // Only a surplus of '(' is closed; a surplus of ')' is left as it stands.
  int missing = kor::CountChar('(', copy) - kor::CountChar(')', copy);
  if (missing > 0) {
    copy.append(static_cast<std::size_t>(missing), ')');
    changed = true;
  }
  return copy;
}

double TCalculatorCore::Evaluate(const std::string& text) {
  kor::TExpression expression;
  expression.SetText(text);
  double value = expression.Evaluate();
  // Our evaluator gives infinity for a division by zero: no result either.
  if (!std::isfinite(value)) throw kor::EKorError("Ugyldig resultat");
  return value;
}

std::string TCalculatorCore::ResultText(double value) {
  std::string text = NumberText(value);
  std::size_t comma = text.find(',');
  std::size_t whole = comma == std::string::npos ? text.size() : comma;
  // Grouping starts at five whole-number characters, sign included: "1234,5" stays, "12345,5"
  // becomes "12 345,5" and "-1234" becomes "-1 234", a blank before each group of three counted
  // back from the comma.
  if (whole >= 5) {
    std::size_t firstDigit = text[0] == '-' ? 1 : 0;
    std::string grouped;
    for (std::size_t i = firstDigit; i < whole; ++i) {
      if (i > firstDigit && (whole - i) % 3 == 0) grouped += ' ';
      grouped += text[i];
    }
    text = text.substr(0, firstDigit) + grouped + text.substr(whole);
  }
  // The length limit counts the blanks just added; text with an exponent 'E' also counts as
  // overflow.
  if (text.size() >= 21 || text.find('E') != std::string::npos) return "OVERFLOW";
  return text;
}

bool TCalculatorCore::Result(double& value) const {
  std::string digits = kor::ReplaceText(" ", "", sumText_);
  return kor::TryTextToFloat(digits, value) && sumText_ != "ERROR" && sumText_ != "OVERFLOW";
}

bool TCalculatorCore::PercentAllowed() const {
  return !expression_.empty() && IsDigit(expression_.back()) && expression_.find('^') == std::string::npos &&
         cursor_ == Size(expression_);
}

bool TCalculatorCore::Equals() {
  double value = 0;
  if (!Result(value)) return false;
  expression_ = NumberText(value);
  cursor_ = Size(expression_);
  Changed();
  return true;
}

void TCalculatorCore::Clear() {
  expression_.clear();
  cursor_ = 0;
  Changed();
}

void TCalculatorCore::DeleteLast() {
  if (!expression_.empty()) expression_.pop_back();
  cursor_ = Size(expression_);
  Changed();
}

bool TCalculatorCore::Percent() {
  if (!PercentAllowed()) return false;
  std::size_t start = expression_.size();
  while (start > 0 && (IsDigit(expression_[start - 1]) || expression_[start - 1] == ',')) --start;
  std::string base = expression_.substr(0, start);
  std::string percent = expression_.substr(start);
  try {
    bool changed = false;
    double b = Evaluate(WorkingCopy(base, changed));
    double p = Evaluate(percent);
    std::string result = base + NumberText(b * p / 100);
    // A result longer than MaxLength, or any evaluation failure below, leaves line and result
    // untouched and reports false.
    if (Size(result) > MaxLength) return false;
    expression_ = result;
  } catch (const std::exception&) {
    return false;
  }
  cursor_ = Size(expression_);
  Changed();
  return true;
}

}  // namespace screen
