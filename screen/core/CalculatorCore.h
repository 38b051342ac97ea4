#pragma once
// The pop-up calculator without its window: the expression line with its
// cursor, the typing rules, the running result and the commands "=", "C",
// delete and "%". The form mirrors this state into its two edits.
#include <string>

namespace screen {

class TCalculatorCore {
 public:
  // The multiplication sign the calculator writes (Windows-1252 bullet).
  static constexpr char Times = '\x95';
  // The longest expression the line shows; nothing makes it longer.
  static constexpr int MaxLength = 250;

  // The value and operator the calculator opens with: "1250+" for 1250 and
  // "+"; nothing for 0.
  void Open(double value, const std::string& op);

  const std::string& Expression() const { return expression_; }
  int Cursor() const { return cursor_; }
  // The text and cursor after the user edited the line directly.
  void SetExpression(const std::string& text, int cursor);

  // Moves the cursor without changing the line.
  void SetCursor(int cursor);
  // Removes `length` characters from `start` (the selection, or the one
  // character a backspace or delete takes); the cursor goes to `start`.
  void Remove(int start, int length);
  // A typed character: false when the edit should handle it itself
  // (backspace, tab). Characters the calculator does not take are dropped.
  bool TypeChar(char c);
  // A button that inserts text at the cursor; "," gets a "0" before it when
  // no digit stands before the cursor. Text that would not fit is left out.
  void Insert(const std::string& text);

  // The commands; false when they could not run (the form beeps).
  bool Equals();
  void Clear();
  void DeleteLast();
  bool Percent();

  // The running result: its text ("ERROR" and "OVERFLOW" included), whether
  // it shows in red, and whether "%" may be used now.
  const std::string& SumText() const { return sumText_; }
  bool SumRed() const { return sumRed_; }
  bool PercentAllowed() const;
  // The result as a number; false while the result is "ERROR" or "OVERFLOW".
  bool Result(double& value) const;

  // The value of an expression; throws when it cannot be read or gives no
  // finite number.
  static double Evaluate(const std::string& text);
  // An expression made complete enough to evaluate: trailing operators and
  // open parentheses dropped, missing ")" added. Tells whether it changed.
  static std::string WorkingCopy(const std::string& text, bool& changed);
  // The result text of a value: at most 4 decimals, grouped by blanks from
  // five whole-number characters, "OVERFLOW" when too long.
  static std::string ResultText(double value);

 private:
  void Changed();
  void InsertAtCursor(const std::string& text);

  std::string expression_;
  int cursor_ = 0;
  std::string sumText_ = "0";
  bool sumRed_ = false;
};

}  // namespace screen
