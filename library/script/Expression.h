#pragma once
// The small formulas of setup files, report merges and the pop-up calculator:
// numbers with + - * / ^ and \ (integer division, as VBScript's),
// comparisons, & and |, the functions IF, MIN, MAX, POW and MINMAX, and named
// variables whose values the owner supplies.
//
// Binding, as the formulas have always been read: * / ^ take only the next
// operand (with its own ^ powers), a comparison compares the sum so far with
// the next operand only (1+2=3+4 is 5), and & | see the term before them.
// \ binds below * and /, as in VBScript: 7\2*3 is 7\6.
#include <functional>
#include <string>
#include <string_view>

#include "library/dates/KorDates.h"
#include "library/core/KorError.h"

namespace kor {

// A formula that cannot be read. Position() counts from 1 in Source(), the
// text in which the fault was found (the formula or a variable's value).
class EExpressionError : public EKorError {
 public:
  EExpressionError(const std::string& message, std::string source, int position)
      : EKorError(message), source_(std::move(source)), position_(position) {}
  const std::string& Source() const { return source_; }
  int Position() const { return position_; }

 private:
  std::string source_;
  int position_;
};

// The owner's answer for a variable name: its value as text ("" when unknown).
using TGetValueEvent = std::function<std::string(const std::string& name)>;

class TExpressionLL {
 public:
  virtual ~TExpressionLL() = default;
  virtual void SetText(std::string_view text) { text_ = std::string(text); }
  const std::string& Text() const { return text_; }

  TGetValueEvent OnGetValue;

 protected:
  std::string text_;
};

class TExpression : public TExpressionLL {
 public:
  // Keeps the text without blanks, with "," as "." and letters upper-cased.
  void SetText(std::string_view text) override;
  double Evaluate();

 protected:
  virtual std::string GetValue(const std::string& name);
  virtual double Add(double a, double b) { return a + b; }
  virtual double Sub(double a, double b) { return a - b; }
  virtual double StrToValue(const std::string& text);

  // The raw answer of OnGetValue.
  std::string AskOwner(const std::string& name) const { return OnGetValue ? OnGetValue(name) : std::string(); }

 private:
  class Evaluator;
};

// Dates (packed, 10000 or more) and day counts (below 10000) added and
// subtracted in 30/360 counting.
class TDateExpression : public TExpression {
 public:
  // The date format of TODAY, NEWYEAR and date texts in a formula.
  std::string DateFormat = "DD.MM.YY";

  // Evaluate() rounded: a packed date or a number of days.
  std::int32_t EvaluateDate();

 protected:
  std::string GetValue(const std::string& name) override;
  double Add(double a, double b) override;
  double Sub(double a, double b) override;
  double StrToValue(const std::string& text) override;
};

// Texts joined with "+" ("quoted" parts stand for themselves, other parts are
// variables) and a simple IF(a=b;then;else).
class TStringExpression : public TExpression {
 public:
  void SetText(std::string_view text) override { TExpressionLL::SetText(text); }
  std::string EvaluateString();

 protected:
  std::string GetValue(const std::string& name) override { return AskOwner(name); }

 private:
  std::string Join(std::string_view text);
};

}  // namespace kor
