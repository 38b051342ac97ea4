/*
 * Evaluates formula text to a double, with subclasses for date arithmetic and for joining text.
 * SetText strips spaces, turns commas into points and upper-cases; Evaluate builds a fresh
 * Evaluator that reads each level left to right and recurses into parentheses, operator right
 * operands, function arguments and variable values. The Evaluator calls back into its owner for
 * Add, Sub, StrToValue and GetValue; TDateExpression supplies its own, in which values of 10000
 * and above are dates and day counts follow 30/360. Two depth counters bound the recursion.
 * TStringExpression joins quoted literals and variable values, with one optional IF comparison.
 */
#include "library/script/Expression.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "library/dates/Date360.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace kor {
namespace {

// Deep enough for any real formula, shallow enough for the stack; a variable
// whose value names itself ends here instead of overflowing the stack.
constexpr int kMaxNesting = 200;
// A variable whose value names itself, A = A+1, raises after 32 lookups.
constexpr int kMaxVariableNesting = 32;

// Counting the point as a digit lets ".5" start a number and lets names contain points.
bool IsDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Operators among the characters from "A" upwards never belong to a name.
bool IsNameStart(char ch) {
  const unsigned char c = static_cast<unsigned char>(ch);
  return c >= 'A' && c != '^' && c != '|' && c != '\\' && c != 149;
}

bool IsNameChar(char c) { return IsNameStart(c) || IsDigitOrPoint(c) || c == '#'; }

bool IsFunctionName(std::string_view name) {
  // Only these five are called as functions; any other name followed by "(" stays a variable name,
  // its parentheses included.
  return name == "IF" || name == "MIN" || name == "MAX" || name == "POW" || name == "MINMAX";
}

enum class Relation { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// NaN makes every relation false except NotEqual.
bool Holds(Relation relation, double a, double b) {
  switch (relation) {
    case Relation::Equal: return a == b;
    case Relation::NotEqual: return a != b;
    case Relation::Less: return a < b;
    case Relation::LessOrEqual: return a <= b;
    case Relation::Greater: return a > b;
    case Relation::GreaterOrEqual: return a >= b;
  }
  return false;
}

// 30/360 counting can stop on a day that exists in neither calendar (31.02).
TDateInt FirstExistingDay(TDateInt date) {
  while (!IsValid360Date(date) && !IsValidDateInt(date)) date = AddDays360(1, date);
  return date;
}

// lround rounds half away from zero.
TDateInt ToDateInt(double value) { return static_cast<TDateInt>(std::lround(value)); }

// Day counts are below 10000 by the rule above; clamped so no count overflows.
int DayCount(double value) {
  // NaN counts as zero days; the clamp keeps the rounded count inside int.
  if (std::isnan(value)) return 0;
  return static_cast<int>(std::lround(std::clamp(value, -1e8, 1e8)));
}

}  // namespace

// Reads one level of a formula from left to right; parts in parentheses and
// the right operands of operators are read by the same procedure on their own
// stretch of the text.
class TExpression::Evaluator {
 public:
  // One Evaluator per Evaluate call, so both depth counters start at zero each time.
  explicit Evaluator(TExpression& owner) : owner_(owner) {}

  double Run(const std::string& text) { return Eval(text, 0, text.size()); }

 private:
  using Pos = std::size_t;

  [[noreturn]] void SyntaxError(const std::string& src, Pos pos) {
    // Positions in messages and in the error are 1-based.
    const int position = static_cast<int>(pos) + 1;
    throw EExpressionError("KorExpr - Syntax error at position " + std::to_string(position) + " in " + src, src,
                           position);
  }
  [[noreturn]] void Unbalanced(const std::string& src, Pos pos) {
    throw EExpressionError("KorExpr - Unballanced parantees in " + src, src, static_cast<int>(pos) + 1);
  }

  // Formula text has no spaces after SetText, but variable values from GetValue keep theirs, so
  // every scan still skips them.
  Pos SkipBlanks(const std::string& src, Pos i, Pos end) {
    while (i < end && src[i] == ' ') ++i;
    return i;
  }

  // Index of the ")" that closes the "(" at `open`.
  Pos MatchingParen(const std::string& src, Pos open, Pos end) {
    // Only the given stretch is searched: in "(1+(2))" the "(" at 0 closes at 6; no match raises
    // Unbalanced at the "(".
    int depth = 0;
    for (Pos i = open; i < end; ++i) {
      if (src[i] == '(') ++depth;
      else if (src[i] == ')' && --depth == 0) return i;
    }
    Unbalanced(src, open);
  }

  // A number run, or a name with its parts in parentheses (one for a function).
  Pos ScanBody(const std::string& src, Pos i, Pos end) {
    // A number run such as "1.2.3" is scanned whole and rejected later by StrToValue. "2A" ends at
    // "A", which EvalLevel then rejects as a second operand.
    if (IsDigitOrPoint(src[i])) {
      while (i < end && IsDigitOrPoint(src[i])) ++i;
      return i;
    }
    const Pos start = i;
    while (i < end && IsNameChar(src[i])) ++i;
    // A function takes one parenthesised part; a variable name takes every one that follows, so
    // "A(1)(2)" is one name.
    const bool function = IsFunctionName(std::string_view(src).substr(start, i - start));
    while (i < end && src[i] == '(') {
      i = MatchingParen(src, i, end) + 1;
      if (function) break;
    }
    return i;
  }

  // End of the operand that starts at `i`: an optional sign, then a number,
  // a name or a part in parentheses; with `powers` also the "^" chain after it,
  // so a power binds before a product.
  Pos ScanOperand(const std::string& src, Pos i, Pos end, bool powers) {
    // One sign is allowed before each operand. With powers, "2^3^2*4" scans up to the "*";
    // without, only "2".
    for (;;) {
      i = SkipBlanks(src, i, end);
      if (i < end && (src[i] == '+' || src[i] == '-')) i = SkipBlanks(src, i + 1, end);
      if (i >= end) SyntaxError(src, i);
      if (src[i] == '(') i = MatchingParen(src, i, end) + 1;
      else if (IsDigitOrPoint(src[i]) || IsNameStart(src[i])) i = ScanBody(src, i, end);
      else SyntaxError(src, i);
      if (!powers) return i;
      const Pos next = SkipBlanks(src, i, end);
      if (next >= end || src[next] != '^') return i;
      i = next + 1;
    }
  }

  // End of the product that starts at `i`: operands joined by * / (and their
  // ^ powers), the right side of an integer division as VBScript binds it.
  Pos ScanProduct(const std::string& src, Pos i, Pos end) {
    for (;;) {
      i = ScanOperand(src, i, end, true);
      const Pos next = SkipBlanks(src, i, end);
      // Character 149 multiplies like "*".
      if (next >= end || (src[next] != '*' && src[next] != '/' && src[next] != '\x95')) return i;
      i = next + 1;
    }
  }

  double Eval(const std::string& src, Pos begin, Pos end) {
    // The error points at the start of the stretch that went too deep.
    if (nesting_ >= kMaxNesting)
      throw EExpressionError("KorExpr - Too deep nesting in " + src, src, static_cast<int>(begin) + 1);
    ++nesting_;
    const double value = EvalLevel(src, begin, end);
    --nesting_;
    return value;
  }

  double EvalLevel(const std::string& src, Pos begin, Pos end) {
    // sum holds the folded + and - terms, term the current product. "1+2*3": term 1, "+" folds sum
    // to 1, term becomes 2 and then 6, the final fold gives 7.
    double sum = 0, term = 0;
    // With no sign pending, fold adds nothing, so a comparison takes one operand on its right:
    // "1<2+3" gives 1 for the comparison, plus 3, which is 4.
    char sign = '+';  // 0: no sign pending after a comparison or logic
    bool haveOperand = false;
    // A + or - with nothing after it is an error at its own position, as in "1+".
    Pos danglingSign = std::string::npos;
    auto fold = [&] {
      if (sign == '+') sum = owner_.Add(sum, term);
      else if (sign == '-') sum = owner_.Sub(sum, term);
    };
    // Evaluates only the operand span, with its ^ chain when asked, so higher operators bind
    // tighter than the caller's.
    auto rightOperand = [&](Pos& i, bool powers) {
      const Pos start = i;
      i = ScanOperand(src, start, end, powers);
      return Eval(src, start, i);
    };

    Pos i = begin;
    while (i < end) {
      const char c = src[i];
      if (c == ' ') {
        ++i;
        continue;
      }
      if (c == '(') {
        const Pos close = MatchingParen(src, i, end);
        const double value = Eval(src, i + 1, close);
        // A part in parentheses right after a number or another part multiplies: 2(3+4).
        term = haveOperand ? term * value : value;
        haveOperand = true;
        danglingSign = std::string::npos;
        i = close + 1;
        continue;
      }
      if (IsDigitOrPoint(c) || IsNameStart(c)) {
        // Two operands in a row, as in "(1)2", are a syntax error at the second.
        if (haveOperand) SyntaxError(src, i);
        const Pos bodyEnd = ScanBody(src, i, end);
        term = OperandValue(src, i, bodyEnd);
        haveOperand = true;
        danglingSign = std::string::npos;
        i = bodyEnd;
        continue;
      }
      switch (c) {
        // A leading sign works through the sum: "-5" folds 0 and then subtracts 5. "5-2*3"
        // finishes the product before folding, giving -1.
        case '+':
        case '-':
          fold();
          term = 0;
          sign = c;
          haveOperand = false;
          danglingSign = i++;
          continue;
        case '*':
        case '/':
        case '^':
        case '\x95': {
          if (!haveOperand) SyntaxError(src, i);
          ++i;
          // The right operand carries its own ^ chain, so "2^3^2" is 2^9 = 512 and "2*3^2" is 18.
          const double value = rightOperand(i, true);
          // Division by zero here follows the floating-point rules (1/0 is infinity); only "\"
          // raises.
          if (c == '/') term = term / value;
          else if (c == '^') term = std::pow(term, value);
          else term = term * value;
          continue;
        }
        // The left side is the whole sum so far: "1+2=3" gives 1. "!" must be followed by "="; "="
        // alone is Equal.
        case '=':
        case '<':
        case '>':
        case '!': {
          if (!haveOperand) SyntaxError(src, i);
          const char next = i + 1 < end ? src[i + 1] : '\0';
          Relation relation = Relation::Equal;
          Pos length = 1;
          if (c == '!') {
            if (next != '=') SyntaxError(src, i);
            relation = Relation::NotEqual;
            length = 2;
          } else if (c == '<' && next == '>') {
            relation = Relation::NotEqual;
            length = 2;
          } else if (c == '<' && next == '=') {
            relation = Relation::LessOrEqual;
            length = 2;
          } else if (c == '<') {
            relation = Relation::Less;
          } else if (c == '>' && next == '=') {
            relation = Relation::GreaterOrEqual;
            length = 2;
          } else if (c == '>') {
            relation = Relation::Greater;
          }
          fold();
          sign = 0;
          i += length;
          const double value = rightOperand(i, false);
          sum = Holds(relation, sum, value) ? 1 : 0;
          term = 0;
          continue;
        }
        case '\\': {
          // Integer division as VBScript's: both sides rounded to whole
          // numbers, the quotient cut toward zero. It binds below * and /,
          // so its right side is the whole product after it: 7\2*3 is 1.
          if (!haveOperand) SyntaxError(src, i);
          const Pos at = i++;
          const Pos start = i;
          i = ScanProduct(src, start, end);
          // The divisor rounds half to even: 7\2.5 divides by 2 and gives 3; -7\2 gives
          // trunc(-3.5) = -3.
          const double divisor = std::nearbyint(Eval(src, start, i));
          if (divisor == 0)
            throw EExpressionError("KorExpr - Division by zero at position " + std::to_string(at + 1) + " in " + src,
                                   src, static_cast<int>(at) + 1);
          term = std::trunc(std::nearbyint(term) / divisor);
          continue;
        }
        case '&':
        case '|': {
          if (!haveOperand) SyntaxError(src, i);
          ++i;
          const Pos start = i;
          i = ScanOperand(src, start, end, false);
          double flag;
          // The right operand is always scanned, so the position moves past it, but it is only
          // evaluated when the left term does not already decide the result.
          if (c == '&') flag = term != 0 ? (Eval(src, start, i) != 0 ? 1 : 0) : 0;
          else flag = term == 0 ? (Eval(src, start, i) != 0 ? 1 : 0) : 1;
          // The test uses the current term (the last product) and its 0 or 1 replaces everything
          // summed before it; with no sign pending, later folds add nothing to it.
          sum = term = flag;
          sign = 0;
          continue;
        }
        case ')':
          // Matched pairs are skipped whole, so a ")" seen here has no "(" in this stretch.
          Unbalanced(src, i);
        default:
          SyntaxError(src, i);
      }
    }
    if (danglingSign != std::string::npos) SyntaxError(src, danglingSign);
    fold();
    return sum;
  }

  double OperandValue(const std::string& src, Pos begin, Pos end) {
    if (IsDigitOrPoint(src[begin])) {
      try {
        // In a TDateExpression a dotted number is read as a date. A conversion failure becomes a
        // syntax error at the operand's start, e.g. for "1.2.3".
        return owner_.StrToValue(src.substr(begin, end - begin));
      } catch (const EConvertError&) {
        SyntaxError(src, begin);
      }
    }
    Pos nameEnd = begin;
    while (nameEnd < end && src[nameEnd] != '(') ++nameEnd;
    const std::string name = src.substr(begin, nameEnd - begin);
    // The argument stretch starts after the "(" and stops before the last character, which
    // ScanBody left as the closing ")". Any other name, such as "A(1)", goes to GetValue whole.
    if (nameEnd < end && IsFunctionName(name)) return CallFunction(name, src, begin, nameEnd + 1, end - 1);
    return VariableValue(src.substr(begin, end - begin), src, begin);
  }

  double VariableValue(const std::string& name, const std::string& src, Pos at) {
    if (variableNesting_ >= kMaxVariableNesting)
      throw EExpressionError("KorExpr - Too deep nesting of variables at " + name + " in " + src, src,
                             static_cast<int>(at) + 1);
    ++variableNesting_;
    const std::string value = owner_.GetValue(name);
    // The value is itself a formula, so a variable may hold "B*2". The counter is only lowered on
    // success; an exception ends the Evaluator anyway.
    const double result = Eval(value, 0, value.size());
    --variableNesting_;
    return result;
  }

  // Arguments between `begin` and `end` (inside the parentheses), split at ";".
  double CallFunction(const std::string& name, const std::string& src, Pos at, Pos begin, Pos end) {
    // Splits only at top-level ";": "MAX(1;MIN(2;3))" has two arguments. "MAX()" has one empty
    // argument, which evaluates to 0.
    std::vector<std::pair<Pos, Pos>> args;
    int depth = 0;
    Pos start = begin;
    for (Pos i = begin; i < end; ++i) {
      if (src[i] == '(') ++depth;
      else if (src[i] == ')') --depth;
      else if (src[i] == ';' && depth == 0) {
        args.emplace_back(start, i);
        start = i + 1;
      }
    }
    args.emplace_back(start, end);
    auto arg = [&](std::size_t k) { return Eval(src, args[k].first, args[k].second); };
    auto given = [&](std::size_t k) {
      return k < args.size() && SkipBlanks(src, args[k].first, args[k].second) < args[k].second;
    };

    if (name == "IF") {
      if (args.size() != 3) SyntaxError(src, at);
      // The second argument is evaluated even when the condition is 0, so errors in it raise
      // either way; the third is skipped when the condition holds.
      if (arg(0) != 0) return arg(1);
      arg(1);
      return arg(2);
    }
    if (name == "POW") {
      if (args.size() != 2) SyntaxError(src, at);
      return std::pow(arg(0), arg(1));
    }
    if (name == "MINMAX") {
      // A clamp: MINMAX(15;0;10) gives 10. An empty second or third argument skips that bound, so
      // MINMAX(X;;10) only caps.
      if (args.size() > 3) SyntaxError(src, at);
      double x = arg(0);
      if (given(1)) x = std::max(x, arg(1));
      if (given(2)) x = std::min(x, arg(2));
      return x;
    }
    // MIN and MAX accept any number of arguments, each evaluated in turn.
    double result = arg(0);  // MIN, MAX
    for (std::size_t k = 1; k < args.size(); ++k)
      result = name == "MIN" ? std::min(result, arg(k)) : std::max(result, arg(k));
    return result;
  }

  TExpression& owner_;
  int nesting_ = 0;
  int variableNesting_ = 0;
};

// ---- TExpression ----------------------------------------------------------

void TExpression::SetText(std::string_view text) {
  std::string prepared;
  prepared.reserve(text.size());
  // "1,5 + 2" becomes "1.5+2"; ";" is untouched, so it still separates arguments.
  for (char c : text) {
    if (c == ' ') continue;
    prepared += c == ',' ? '.' : c;
  }
  // Upper case makes names and function names match whatever case was written.
  text_ = UpperCase1252(prepared);
}

// A fresh Evaluator per call keeps no state between evaluations.
double TExpression::Evaluate() { return Evaluator(*this).Run(text_); }

std::string TExpression::GetValue(const std::string& name) {
  // The owner's answer is prepared like SetText's text, except that spaces stay.
  return UpperCase1252(ReplaceChar(',', '.', AskOwner(name)));
}

double TExpression::StrToValue(const std::string& text) {
  double value = 0;
  // EConvertError is what OperandValue turns into a syntax error.
  if (!TryTextToFloat(text, value)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return value;
}

// ---- TDateExpression ------------------------------------------------------

std::int32_t TDateExpression::EvaluateDate() { return static_cast<std::int32_t>(std::lround(Evaluate())); }

std::string TDateExpression::GetValue(const std::string& name) {
  // Both are written in DateFormat so StrToValue reads them back as dates; NEWYEAR is the first
  // day of the next year.
  if (TextEquals(name, "TODAY")) return FormatDateInt(TodayDateInt(), DateFormat);
  if (TextEquals(name, "NEWYEAR")) return FormatDateInt(MakeDateInt(DateIntYear(TodayDateInt()) + 1, 1, 1), DateFormat);
  return TExpression::GetValue(name);
}

double TDateExpression::StrToValue(const std::string& text) {
  // Text without a point is a plain number (a day count); with a point it is a date in DateFormat.
  if (text.find('.') == std::string::npos) return TExpression::StrToValue(text);
  // Day-first formats take two- and four-digit years alike (TODAY writes four).
  const std::string format = UpperCase1252(DateFormat);
  return !format.empty() && format[0] == 'D' ? TextToDateInt(text) : MaskTextToDateInt(text, format);
}

double TDateExpression::Add(double a, double b) {
  // Both below 10000 means two day counts. Otherwise the larger is the date and the smaller the
  // day count, so 30 + date and date + 30 both move 30 days in 30/360 counting; two dates raise.
  if (a < 10000 && b < 10000) return a + b;
  const double date = std::max(a, b), days = std::min(a, b);
  if (days >= 10000)
    throw EKorError("Warning! Adding date values make no sense (" + ClassNameOf(*this) + ".Add)");
  return FirstExistingDay(AddDays360(DayCount(days), ToDateInt(date)));
}

double TDateExpression::Sub(double a, double b) {
  // Date - date gives the 30/360 days between them; date - days steps back; days - date raises.
  if (a < 10000 && b < 10000) return a - b;
  if (a >= 10000 && b >= 10000) return Days360Between(ToDateInt(a), ToDateInt(b));
  if (b >= 10000)
    throw EKorError("Cannot subract date value from day value (" + ClassNameOf(*this) + ".Sub)");
  return FirstExistingDay(AddDays360(-DayCount(b), ToDateInt(a)));
}

// ---- TStringExpression ----------------------------------------------------

std::string TStringExpression::EvaluateString() {
  // Text without the "IF(" prefix is a plain join.
  if (!TextStartsWith(text_, "IF(")) return Join(text_);
  std::string body = text_.substr(3);
  // One trailing ")" is dropped; the body is then "condition;then;else".
  if (!body.empty() && body.back() == ')') body.pop_back();
  const std::string condition = GetFieldByChar(body, 1, ';');
  const std::size_t equals = condition.find('=');
  const std::string left = condition.substr(0, equals);
  // The condition splits at its first "="; without one, the right side is empty and the left join
  // is compared with the empty text.
  const std::string right = equals == std::string::npos ? std::string() : condition.substr(equals + 1);
  // The comparison ignores case; field 2 is taken on equality, else field 3.
  const bool equal = TextEquals(Join(left), Join(right));
  return Join(GetFieldByChar(body, equal ? 2 : 3, ';'));
}

std::string TStringExpression::Join(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t plus = text.find('+', start);
    // Parts split at every "+"; surrounding spaces are trimmed.
    const std::string part = TrimSpaces(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    // A part quoted at both ends gives its inner text; any other non-empty part is a variable
    // whose value is cut to 255 characters; empty parts, as in "A++B", add nothing.
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"') out += part.substr(1, part.size() - 2);
    else if (!part.empty()) out += GetValue(part).substr(0, 255);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  return out;
}

}  // namespace kor
