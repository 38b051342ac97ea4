/*
 * Computes word-processor field formulas by recursive descent. Run enters Expression, which reads
 * a sum and at most one comparison, and descends through Term, Power, Percent and Factor to
 * numbers, parenthesised expressions, signs and named functions. One Evaluator per evaluation
 * carries the shared state of that descent: the read position, the nesting depth bounded by
 * kMaxDepth, how many function argument lists are open (only then is "^" a power) and the decimal
 * separator, which the first number written with one settles. EvalNumber reads a leading
 * expression and reports how far it got, and EvalFieldFormula also requires that only blanks
 * follow.
 */
#include "library/script/FieldFormula.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "library/dates/FormatPictures.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

// Deeper formulas than any template writes; deeper ones would exhaust the stack.
constexpr int kMaxDepth = 200;
// Values whose magnitude is at most this count as false in NOT, AND and OR; IF needs its condition
// above it, so a negative condition chooses the third argument.
constexpr double kTiny = 1e-32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

class Evaluator {
 public:
  explicit Evaluator(std::string_view text) : text_(text) {}

  bool Run(double& value) {
    SkipBlanks();
    return Expression(value);
  }

  size_t Position() const { return pos_; }

 private:
  // Each Expression and Factor call counts one level, so each parenthesis costs two (Factor, then
  // Expression); going past kMaxDepth throws instead of recursing further.
  struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) {
      if (++depth_ > kMaxDepth) throw EEvalError("Formelen er nestet for dypt");
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
  };

  // Past the end this gives '\0', which is no name character, digit or separator, so the scanning
  // loops stop there.
  char Peek(size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }

  // A word matches without regard to case; a name ending in a letter, digit
  // or '_' must not run on into another one (ABSOLUT is not ABS).
  bool Match(std::string_view word) {
    // pos_ never moves beyond the text's end, so this subtraction cannot wrap.
    if (text_.size() - pos_ < word.size()) return false;
    if (CompareText1252(text_.substr(pos_, word.size()), word) != 0) return false;
    // Only words ending in a name character get this check, so operators such as "<" still match
    // right before a digit or a letter.
    if (IsNameChar(word.back()) && IsNameChar(Peek(word.size()))) return false;
    pos_ += word.size();
    SkipBlanks();
    return true;
  }

  bool IsSeparator(char c) const {
    // Until a number has shown its separator, both ',' and '.' are accepted; after that only that
    // one, so in "1,5+2.5" the second number reads as 2 and ".5" stays unread.
    if (decimalSeparatorState_ == 0) return c == ',' || c == '.';
    return c == decimalSeparatorState_;
  }

  // The extent of a number at the position: [start, separator index or npos, end).
  struct NumberText {
    size_t start = 0, separator = std::string::npos, end = 0;
  };

  bool ScanNumber(NumberText& n) const {
    size_t i = pos_;
    n.start = i;
    // The minus belongs to the number here, which is why Factor tries Number before its own unary
    // minus: "-5" reads as one number, "-(5)" through the sign.
    if (i < text_.size() && text_[i] == '-') ++i;
    const size_t digits = i;
    while (i < text_.size() && IsDigit(text_[i])) ++i;
    if (i == digits) return false;
    n.separator = std::string::npos;
    // A separator counts only with a digit after it: "5." reads as 5 and leaves the point unread.
    if (i + 1 < text_.size() && IsSeparator(text_[i]) && IsDigit(text_[i + 1])) {
      n.separator = i++;
      while (i < text_.size() && IsDigit(text_[i])) ++i;
    }
    n.end = i;
    return true;
  }

  double NumberValue(size_t start, size_t end, size_t separator) const {
    std::string s(text_.substr(start, end - start));
    // The separator found is swapped for '.', so the conversion always sees a point.
    if (separator != std::string::npos) s[separator - start] = '.';
    double value = 0;
    TryTextToNumber(s, '.', value);
    return value;
  }

  bool Number(double& value) {
    NumberText n;
    if (!ScanNumber(n)) return false;
    // The first separator seen settles the decimal separator for the rest of the formula.
    if (n.separator != std::string::npos && decimalSeparatorState_ == 0) decimalSeparatorState_ = text_[n.separator];
    value = NumberValue(n.start, n.end, n.separator);
    pos_ = n.end;
    SkipBlanks();
    return true;
  }

  bool Expression(double& value) {
    DepthGuard guard(depth_);
    if (!Additive(value)) return false;
    // "<=" and "<>" are tried before "<", and ">=" before ">", so the longer operator wins; "="
    // cannot take either, since they begin with another character.
    static constexpr std::string_view ops[] = {"=", "<=", ">=", "<>", ">", "<"};
    for (std::string_view op : ops) {
      if (!Match(op)) continue;
      double right = 0;
      if (!Additive(right)) return false;
      bool holds = false;
      if (op == "=") holds = value == right;
      else if (op == "<=") holds = value <= right;
      else if (op == ">=") holds = value >= right;
      else if (op == "<>") holds = value != right;
      else if (op == ">") holds = value > right;
      else holds = value < right;
      value = holds ? 1 : 0;
      // Only one comparison is read: in 1<2<3 the "<3" is left for the caller, and
      // EvalFieldFormula then rejects the text.
      break;
    }
    return true;
  }

  bool Additive(double& value) {
    if (!Term(value)) return false;
    for (;;) {
      double right = 0;
      if (Match("+")) {
        if (!Term(right)) return false;
        value += right;
      } else if (Match("-")) {
        if (!Term(right)) return false;
        value -= right;
      } else {
        return true;
      }
    }
  }

  bool Term(double& value) {
    if (!Power(value)) return false;
    for (;;) {
      double right = 0;
      if (Match("*")) {
        if (!Power(right)) return false;
        value *= right;
      } else if (Match("/")) {
        if (!Power(right)) return false;
        // Division by exactly zero throws instead of giving an infinity.
        if (right == 0) throw EEvalError("Divisjon med null");
        value /= right;
      } else {
        return true;
      }
    }
  }

  // Word's percent sign after a number (4,25% is 0,0425) and, inside a
  // function's arguments, its power (1,0425^10). Outside them "^" stays the
  // script's, where JScript reads it as exclusive or.
  bool Power(double& value) {
    if (!Percent(value)) return false;
    // Outside argument lists "^" is not consumed, so reading stops in front of it. Powers chain
    // left to right: inside a function 2^3^2 is (2^3)^2, 64.
    while (arguments_ > 0 && Match("^")) {
      double right = 0;
      if (!Percent(right)) return false;
      value = std::pow(value, right);
      // A non-finite power such as (-8)^0.5 or 0^-1 throws.
      if (!std::isfinite(value)) throw EEvalError("Potensen kan ikke regnes ut");
    }
    return true;
  }

  bool Percent(double& value) {
    if (!Factor(value)) return false;
    while (Match("%")) value /= 100;
    return true;
  }

  bool Factor(double& value) {
    DepthGuard guard(depth_);
    if (Number(value)) return true;
    if (Match("(")) {
      if (!Expression(value)) return false;
      // The closing parenthesis is optional: "(1+2" reads as 3.
      Match(")");
      return true;
    }
    if (Match("-")) {
      if (!Factor(value)) return false;
      value = -value;
      return true;
    }
    if (Match("+")) return Factor(value);
    // A letter that starts no known function makes Function return false, and the read fails
    // there.
    if (IsLetter(Peek())) return Function(value);
    return false;
  }

  // Counts the function arguments being read.
  struct ArgumentsGuard {
    explicit ArgumentsGuard(int& count) : count_(count) { ++count_; }
    ~ArgumentsGuard() { --count_; }
    int& count_;
  };

  // One argument, with or without parentheses; none reads as 0.
  double OneArgument() {
    ArgumentsGuard inside(arguments_);
    const bool open = Match("(");
    double value = 0;
    const size_t start = pos_;
    // An argument that cannot be read rewinds to where it began, so ABS() is 0 and its ")" is
    // still matched.
    if (!Expression(value)) {
      pos_ = start;
      value = 0;
    }
    if (open) Match(")");
    return value;
  }

  std::vector<double> ListArguments() {
    ArgumentsGuard inside(arguments_);
    std::vector<double> args;
    const bool open = Match("(");
    for (;;) {
      const size_t start = pos_;
      // Word's table positions (SUM(ABOVE)) sum the cells of the table the
      // field stands in, which no reader here gives a formula: no figure,
      // rather than none or the one the letter was saved with.
      for (const char* position : {"ABOVE", "BELOW", "LEFT", "RIGHT"})
        if (Match(position)) {
          if (Peek() != '(') throw EEvalError(std::string("Tabellposisjonen ") + position + " kan ikke regnes ut");
          // Followed by "(", the word is rewound and left to Expression, which knows no function
          // of that name and so ends the list there.
          pos_ = start;
        }
      // While the separator is still open, "1,2" is ambiguous: it was two arguments if the same
      // character follows it again.
      if (decimalSeparatorState_ == 0) {
        NumberText n;
        if (ScanNumber(n) && n.separator != std::string::npos) {
          const char c = text_[n.separator];
          size_t after = n.end;
          while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
          if (after < text_.size() && text_[after] == c) {
            // SUM(1,2,3): the comma separated two arguments.
            args.push_back(NumberValue(n.start, n.separator, std::string::npos));
            args.push_back(NumberValue(n.separator + 1, n.end, std::string::npos));
            // From here on '.' is the decimal separator and commas part the arguments:
            // SUM(1,2,3,4) reads 1 and 2 here, then 3 and 4 through Expression, giving 10.
            decimalSeparatorState_ = '.';
            pos_ = after + 1;
            SkipBlanks();
            continue;
          }
          // Otherwise that character becomes the decimal separator: MAX(1,5;2) reads 1.5 and 2 and
          // gives 2.
          decimalSeparatorState_ = c;
        }
      }
      double value = 0;
      // An argument that cannot be read ends the list and is not counted, so SUM() and COUNT() are
      // both 0.
      if (!Expression(value)) {
        pos_ = start;
        break;
      }
      args.push_back(value);
      // Only ";" or "," continues the list; anything else ends it.
      if (!Match(";") && !Match(",")) break;
    }
    if (open) Match(")");
    return args;
  }

  // Missing arguments read as 0: IF(1;5) gives 5 and IF(0;5) gives 0.
  static double Arg(const std::vector<double>& args, size_t i) { return i < args.size() ? args[i] : 0; }

  bool Function(double& value) {
    if (Match("ABS")) {
      value = std::fabs(OneArgument());
    } else if (Match("INT")) {
      value = std::trunc(OneArgument());
    } else if (Match("SIGN")) {
      const double x = OneArgument();
      if (x == 0) throw EEvalError("SIGN av 0");
      value = x / std::fabs(x);
    } else if (Match("TRUE")) {
      value = 1;
    } else if (Match("FALSE")) {
      value = 0;
    } else if (Match("NOT")) {
      value = std::fabs(OneArgument()) <= kTiny ? 1 : 0;
    } else if (Match("ROUND")) {
      const auto args = ListArguments();
      // The places argument is rounded to a whole number. ROUND(1,25;1) scales to 12.5, which
      // rounds to 12, giving 1.2.
      value = Round(Arg(args, 0), static_cast<int>(std::nearbyint(Arg(args, 1))));
    } else if (Match("AND")) {
      const auto args = ListArguments();
      const double product = Arg(args, 0) * Arg(args, 1);
      // AND gives 1 when the product of its first two arguments exceeds kTiny in magnitude,
      // otherwise that product; any further arguments are read but not used.
      value = std::fabs(product) > kTiny ? 1 : product;
    } else if (Match("OR")) {
      const auto args = ListArguments();
      const double sum = Arg(args, 0) + Arg(args, 1);
      // OR applies the same test to the sum of its first two arguments.
      value = std::fabs(sum) > kTiny ? 1 : sum;
    } else if (Match("IF")) {
      const auto args = ListArguments();
      value = Arg(args, 0) > kTiny ? Arg(args, 1) : Arg(args, 2);
    } else if (Match("SUM")) {
      const auto args = ListArguments();
      value = 0;
      for (double a : args) value += a;
    } else if (Match("PRODUCT")) {
      const auto args = ListArguments();
      value = 1;
      for (double a : args) value *= a;
    } else if (Match("AVERAGE")) {
      const auto args = ListArguments();
      // With no arguments, AVERAGE throws, while SUM gives 0, PRODUCT 1, and MAX and MIN 0.
      if (args.empty()) throw EEvalError("AVERAGE uten argumenter");
      value = 0;
      for (double a : args) value += a;
      value /= static_cast<double>(args.size());
    } else if (Match("MAX")) {
      const auto args = ListArguments();
      value = args.empty() ? 0 : *std::max_element(args.begin(), args.end());
    } else if (Match("MIN")) {
      const auto args = ListArguments();
      value = args.empty() ? 0 : *std::min_element(args.begin(), args.end());
    } else if (Match("COUNT")) {
      value = static_cast<double>(ListArguments().size());
    } else if (Match("MOD")) {
      const auto args = ListArguments();
      const double a = Arg(args, 0), b = Arg(args, 1);
      if (b == 0) throw EEvalError("MOD med 0");
      // The remainder takes the sign of the dividend: MOD(-7;3) is -7 - (-2)*3, which is -1.
      value = a - std::trunc(a / b) * b;
    } else {
      return false;
    }
    return true;
  }

  // Half to the even neighbour, after scaling by tens.
  static double Round(double x, int places) {
    // The clamp bounds each scaling loop to 308 steps.
    places = std::clamp(places, -308, 308);
    for (int i = 0; i < places; ++i) x *= 10;
    for (int i = 0; i > places; --i) x /= 10;
    x = std::nearbyint(x);
    for (int i = 0; i < places; ++i) x /= 10;
    for (int i = 0; i > places; --i) x *= 10;
    return x;
  }

  std::string_view text_;
  size_t pos_ = 0;
  // DecimalSeparatorState: 0 while undetermined, then ',' or '.'.
  char decimalSeparatorState_ = 0;
  int depth_ = 0;
  int arguments_ = 0;
};

}  // namespace

// value is written only after a successful read; on false or an EEvalError the caller's value
// stays as it was.
bool EvalNumber(std::string_view text, double& value, size_t* used) {
  Evaluator evaluator(text);
  double result = 0;
  if (!evaluator.Run(result)) return false;
  value = result;
  // Numbers and matched words skip the blanks after them, so this position includes trailing
  // blanks.
  if (used) *used = evaluator.Position();
  return true;
}

bool EvalFieldFormula(std::string_view text, double& value) {
  size_t used = 0;
  double result = 0;
  if (!EvalNumber(text, result, &used)) return false;
  // Anything but blanks after the expression rejects the whole text: "1 2" reads 1, meets "2" and
  // returns false.
  for (size_t i = used; i < text.size(); ++i)
    if (text[i] != ' ' && text[i] != '\t') return false;
  value = result;
  return true;
}

}  // namespace kor
