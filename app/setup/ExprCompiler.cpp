#include "app/setup/ExprCompiler.h"

#include <algorithm>

#include "library/script/Expression.h"
#include "library/dates/KorDates.h"
#include "screen/forms/KorForm.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"

namespace penvik {

namespace {

// Formulas that name each other without end stop here instead of exhausting the stack.
constexpr int kMaxFormulaDepth = 32;

class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

// A calendar date of a year of ours; a day count or a packed date of the year 0 is none.
bool IsWholeDate(kor::TDateInt date) { return kor::DateIntYear(date) >= 1 && kor::IsValidDateInt(date); }

// A date written whole: day, month and year, each of digits ("15." is the
// 15th of January 2000 to the date reader, and no date to anyone else).
bool IsWholeDateText(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = std::min(text.find('.', start), text.size());
    if (end == start || text.find_first_not_of("0123456789", start) < end) return false;
    ++parts;
    start = end + 1;
  }
  return parts == 3 && IsWholeDate(kor::TextToDateInt(text));
}

}  // namespace

bool CodesAreNumeric(std::string_view mask) {
  std::size_t at = 0;
  while ((at = mask.find('[', at)) != std::string_view::npos) {
    std::size_t end = mask.find(']', at + 1);
    if (end == std::string_view::npos) break;
    if (!kor::IsNumericText(mask.substr(at + 1, end - at - 1))) return false;
    at = end + 1;
  }
  return true;
}

std::string TExprCompiler::Evaluate(const std::string& value, const std::string& type) {
  std::string formula = value.empty() || value[0] != '{' ? value : value.substr(1);
  std::size_t close = formula.find('}');
  if (close != std::string::npos) formula.erase(close);
  if (depth_ >= kMaxFormulaDepth)
    throw kor::EExpressionError("KorExpr - Too deep nesting of variables in " + formula, formula, 1);
  DepthScope scope(depth_);
  // Each evaluation has its own evaluator: a variable may be another formula.
  kor::TGetValueEvent ask = [this](const std::string& name) { return lookup_ ? lookup_(name) : std::string(); };
  char first = type.empty() ? '\0' : type[0];
  if (first == 'N' || first == 'T') {
    kor::TExpression number;
    number.OnGetValue = ask;
    number.SetText(formula);
    return kor::FormatDecimalOrBlank(screen::MaskDecimals(type), number.Evaluate());
  }
  if (first == 'A') {
    kor::TStringExpression text;
    text.OnGetValue = ask;
    text.SetText(formula);
    return text.EvaluateString();
  }
  if (type.find("YY") != std::string::npos) {
    // A formula over an empty or broken date has no date to give: {STARTDTO+3600}
    // over an empty start is the day count 3600, which no field may show as a date.
    bool brokenDate = false;
    kor::TDateExpression date;
    date.OnGetValue = [&](const std::string& name) {
      std::string text = ask(name);
      if (text.find('.') != std::string::npos && !IsWholeDateText(text)) brokenDate = true;
      return text;
    };
    date.DateFormat = type;
    date.SetText(formula);
    const kor::TDateInt result = date.EvaluateDate();
    if (brokenDate || !IsWholeDate(result)) return {};
    std::string shown = kor::FormatDateInt(result, type);
    return screen::UnformatValue(screen::mkLiteral, type, shown);
  }
  if (type.find('\\') != std::string::npos) {
    if (CodesAreNumeric(type)) {
      kor::TExpression number;
      number.OnGetValue = ask;
      number.SetText(formula);
      return kor::FormatDecimalTrimmed(0, 6, number.Evaluate());
    }
    kor::TStringExpression text;
    text.OnGetValue = ask;
    text.SetText(formula);
    return text.EvaluateString();
  }
  screen::ShowErrorMessage("Cannot evaluate formula", value);
  return {};
}

}  // namespace penvik
