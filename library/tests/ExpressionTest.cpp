/*
 * Checks the 30/360 date helpers and three expression evaluators: TExpression for numbers,
 * TDateExpression for dates and day counts, and TStringExpression for text. Calc gives an
 * expression a lookup for variable names and evaluates it, with names that are not in the map
 * reading as empty text. Errors are checked by their exact message and, for syntax errors, by the
 * position they report. D takes day, month, year in that order and passes them to MakeDateInt as
 * year, month, day.
 */
#include "library/script/Expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "library/dates/Clock.h"
#include "library/dates/Date360.h"
#include "library/dates/KorDates.h"

using namespace kor;

namespace {

constexpr TDateInt D(int day, int month, int year) { return MakeDateInt(year, month, day); }

double Calc(const std::string& text, std::map<std::string, std::string> variables = {}) {
  TExpression expression;
  // The map is captured by value, so the lookup stays valid for as long as the expression holds
  // it.
  expression.OnGetValue = [variables](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
  expression.SetText(text);
  return expression.Evaluate();
}

std::int32_t CalcDate(const std::string& text) {
  TDateExpression expression;
  expression.SetText(text);
  return expression.EvaluateDate();
}

}  // namespace

TEST(Date360, CountsEveryMonthAsThirtyDays) {
  struct Case {
    TDateInt date;
    int days;
    TDateInt expected;
  } cases[] = {
      {D(31, 1, 2024), 30, D(31, 2, 2024)},  // not a date; the date formula moves on
      {D(1, 3, 2024), -1, D(30, 2, 2024)},
      {D(15, 3, 2024), -45, D(30, 1, 2024)},
      {D(31, 12, 2024), 1, D(1, 1, 2025)},
      {D(1, 1, 2025), -1, D(30, 12, 2024)},
      {D(15, 6, 2024), 360, D(15, 6, 2025)},
      {D(31, 5, 2024), 0, D(31, 5, 2024)},
  };
  // AddDays360 takes the day count first and the date second; 31.1 plus 30 keeps day 31 and lands
  // on 31.2, as the first case shows.
  for (const Case& c : cases)
    EXPECT_EQ(AddDays360(c.days, c.date), c.expected) << FormatDateInt(c.date, "DD.MM.YYYY") << " + " << c.days;
  EXPECT_FALSE(IsValid360Date(D(31, 2, 2024)));
  EXPECT_TRUE(IsValid360Date(D(30, 2, 2024)));
  // The later date comes first, and a day 31 counts as 30, so 28.02 minus 31.01 is 30 + 28 - 30 =
  // 28; swapping the dates gives -28.
  EXPECT_EQ(Days360Between(D(28, 2, 2024), D(31, 1, 2024)), 28);
  EXPECT_EQ(Days360Between(D(1, 3, 2024), D(30, 1, 2024)), 31);
  EXPECT_EQ(Days360Between(D(31, 1, 2024), D(28, 2, 2024)), -28);
  EXPECT_EQ(Days360Between(D(1, 1, 2124), D(1, 1, 2024)), 36000);  // beyond 16 bits
  // Going back 13 months from January 2024 is one year and one month, which gives December 2022.
  EXPECT_EQ(AddMonths360(-13, D(15, 1, 2024)), D(15, 12, 2022));
  // The quotient is rounded down, so the remainder takes the divisor's sign: -31 = -2 * 30 + 29.
  EXPECT_EQ(FloorDivMod(-31, 30).quotient, -2);
  EXPECT_EQ(FloorDivMod(-31, 30).remainder, 29);
  EXPECT_EQ(FloorDivMod(59, 30).quotient, 1);
  EXPECT_EQ(FloorDivMod(-30, 30).remainder, 0);
}

TEST(Expression, EvaluatesTheHouseRules) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"2+3*4", 14},        {"2*3^2", 18},       {"-5+2", -3},         {"2(3+4)", 14},
      {"10/4", 2.5},        {"10,5+1", 11.5},    {"1 + 2", 3},         {"(1+2)*3", 9},
      {"1+2=3+4", 5},       {"3>2&1", 0},        {"(3>2)&1", 1},       {"0|0", 0},
      {"0|5", 1},           {"2|0", 1},          {"2<>3", 1},          {"2!=2", 0},
      {"2<=2", 1},          {"3>=4", 0},         {"2<3", 1},           {"IF(1;2;3)", 2},
      {"IF(0;2;3)", 3},     {"MINMAX(15;0;10)", 10}, {"MINMAX(-5;0;10)", 0}, {"MINMAX(5)", 5},
      {"MINMAX(15;;10)", 10}, {"MIN(3;1;2)", 1},  {"MAX(3;1;2)", 3},    {"POW(2;10)", 1024},
      {"if(1;2;3)", 2},     {"2^3^2", 512},      {"2^3*4", 32},        {"2\x95" "3", 6},
      {"(1)(2)", 2},        {"", 0},             {"2*-3", -6},         {"2^-1", 0.5},
      {"1/0", INFINITY},    {"IF(2>1;(1+1)*2;0)", 4}, {"MIN(1+1;IF(1;5;6))", 2},
      // Integer division as VBScript's: both sides rounded, the quotient cut toward zero.
      {"7\\2", 3},          {"17\\4", 4},        {"2+7\\2", 5},        {"-7\\2", -3},
      {"7,5\\2", 4},        {"2*7\\2", 7},       {"120\\12", 10},
      // It binds below * and /, as in VBScript: 7\2*3 is 7\6, not 3*3.
      {"7\\2*3", 1},        {"120\\12*100", 0},  {"100\\10/2", 20},   {"8\\2\\2", 2},
      {"1+9\\2*2", 3},      {"2*9\\2^2", 4},
  };
  // The table also shows that a comma is the decimal mark, a number or a bracket before a bracket
  // multiplies, function names ignore case, ^ groups from the right so 2^3^2 is 2^9 = 512, an
  // empty text is 0, and dividing by zero with / gives infinity rather than an error; as a worked
  // case, 2*9\2^2 first gives 9\4 from ^ and then 18\4 = 4.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Calc(c.text), c.expected) << c.text;
}

TEST(Expression, VariablesAreFormulasOfTheirOwn) {
  // B's value is itself a formula, A+1, and it is evaluated with A = 2 from the same lookup,
  // giving 3.
  EXPECT_DOUBLE_EQ(Calc("B", {{"A", "2"}, {"B", "A+1"}}), 3);
  // The lookup in Calc matches names exactly, yet rente finds the RENTE entry, so the name reaches
  // the lookup in upper case; its value 3,5 uses the decimal comma.
  EXPECT_DOUBLE_EQ(Calc("rente*2", {{"RENTE", "3,5"}}), 7);
  EXPECT_DOUBLE_EQ(Calc("BEL\xD8P+1", {{"BEL\xD8P", " 7 "}}), 8);  // blanks in a value are skipped
  // An unknown name gives empty text, which counts as 0, so the result is 0 + 1.
  EXPECT_DOUBLE_EQ(Calc("UKJENT+1"), 1);
  // # may appear inside a name, even though 2#3 is a syntax error below.
  EXPECT_DOUBLE_EQ(Calc("FELT#1*2", {{"FELT#1", "4"}}), 8);
  TExpression expression;
  expression.SetText("X+1");
  EXPECT_DOUBLE_EQ(expression.Evaluate(), 1);  // no owner: every variable is empty
}

TEST(Expression, AVariableThatNamesItselfIsAnError) {
  try {
    // A's value names B and B's value names A again, so the expansion runs into the nesting limit.
    Calc("A+1", {{"A", "B"}, {"B", "A*2"}});
    FAIL() << "no error";
  } catch (const EExpressionError& e) {
    EXPECT_NE(std::string(e.what()).find("KorExpr - Too deep nesting of variables"), std::string::npos) << e.what();
  }
  // 300 nested brackets also raise EExpressionError.
  EXPECT_THROW(Calc(std::string(300, '(') + "1" + std::string(300, ')')), EExpressionError);
}

TEST(Expression, SyntaxErrorsNameTheTextAndThePosition) {
  struct Case {
    const char* text;
    const char* message;
    int position;
  } cases[] = {
      {"(1+2))*3", "KorExpr - Unballanced parantees in (1+2))*3", 6},
      {"2*(3+4", "KorExpr - Unballanced parantees in 2*(3+4", 3},
      {"2+*3", "KorExpr - Syntax error at position 3 in 2+*3", 3},
      {"2*", "KorExpr - Syntax error at position 3 in 2*", 3},
      {"5-", "KorExpr - Syntax error at position 2 in 5-", 2},
      {"2#3", "KorExpr - Syntax error at position 2 in 2#3", 2},
      {"1.2.3+1", "KorExpr - Syntax error at position 1 in 1.2.3+1", 1},
      {"2A", "KorExpr - Syntax error at position 2 in 2A", 2},
      {"IF(1;2)", "KorExpr - Syntax error at position 1 in IF(1;2)", 1},
      {"=1", "KorExpr - Syntax error at position 1 in =1", 1},
      {"7\\0,4", "KorExpr - Division by zero at position 2 in 7\\0.4", 2},
  };
  // Positions count from 1; for 2* the position is 3, one past the end, where an operand was
  // expected. In the last case the message quotes the text with its decimal comma written as a
  // point, and 0,4 rounds to 0 for integer division.
  for (const Case& c : cases) {
    try {
      Calc(c.text);
      ADD_FAILURE() << c.text << " gave no error";
    } catch (const EExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message);
      EXPECT_EQ(e.Position(), c.position) << c.text;
    }
  }
}

TEST(DateExpression, AddsAndSubtractsIn360Counting) {
  struct Case {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"31.01.24+30", D(1, 3, 2024)},
      {"01.03.24-30", D(1, 2, 2024)},
      {"30+31.01.2024", D(1, 3, 2024)},
      {"15.03.2024-45", D(30, 1, 2024)},
      {"01.03.24-1", D(30, 2, 2024)},       // a 30/360 day, kept as it is
      {"31.03.24-30", D(1, 3, 2024)},       // 31.02 exists in neither counting
      {"28.02.2024-31.01.2024", 28},
      {"01.03.2024-30.01.2024", 31},
      {"10+5", 15},
  };
  // A date plus days ends on a real date here, so 31.01.24 + 30 gives 1.3.2024 where AddDays360
  // above gives 31.2; two-digit years read as 20xx, the days may stand on either side, and date
  // minus date gives the 30/360 days between them.
  for (const Case& c : cases) EXPECT_EQ(CalcDate(c.text), c.expected) << c.text;
}

TEST(DateExpression, TodayAndNewYearComeFromTheClock) {
  // ScopedFixedClock fixes the time that TODAY and NEWYEAR read, for as long as clock lives.
  ScopedFixedClock clock(2026, 5, 10);
  EXPECT_EQ(CalcDate("TODAY"), D(10, 5, 2026));
  EXPECT_EQ(CalcDate("today+30"), D(10, 6, 2026));
  EXPECT_EQ(CalcDate("NEWYEAR"), D(1, 1, 2027));
  // NEWYEAR is 1.1 of the next year; in 30/360 days that is 360 - 4 * 30 - 9 = 231 after
  // 10.5.2026.
  EXPECT_EQ(CalcDate("NEWYEAR-TODAY"), 231);
}

TEST(DateExpression, RefusesDateArithmeticWithoutMeaning) {
  TDateExpression expression;
  expression.SetText("01.01.24+01.02.24");
  try {
    expression.Evaluate();
    FAIL();
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Warning! Adding date values make no sense (TDateExpression.Add)");
  }
  expression.SetText("30-01.02.24");
  try {
    expression.Evaluate();
    FAIL();
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Cannot subract date value from day value (TDateExpression.Sub)");
  }
}

TEST(DateExpression, ReadsDatesInAYearFirstFormat) {
  TDateExpression expression;
  // DateFormat sets how date literals in the text are read, here year first.
  expression.DateFormat = "YYYY.MM.DD";
  expression.SetText("2024.01.31+30");
  EXPECT_EQ(expression.EvaluateDate(), D(1, 3, 2024));
}

TEST(StringExpression, JoinsQuotedTextsAndVariables) {
  TStringExpression expression;
  expression.OnGetValue = [](const std::string& name) {
    if (name == "Navn") return std::string("Kari");
    if (name == "Lang") return std::string(300, 'x');
    return std::string();
  };
  // Quoted texts and variable values join with +.
  expression.SetText("\"Kj\xE6re \" + Navn + \"!\"");
  EXPECT_EQ(expression.EvaluateString(), "Kj\xE6re Kari!");
  // Text comparison with = ignores case, so a equals A.
  expression.SetText("if(\"a\"=\"A\";\"like\";\"ulike\")");
  EXPECT_EQ(expression.EvaluateString(), "like");
  expression.SetText("IF(Navn=\"Ola\";\"like\";\"ulike\")");
  EXPECT_EQ(expression.EvaluateString(), "ulike");
  expression.SetText("Lang");
  // A value longer than 255 characters is cut to 255.
  EXPECT_EQ(expression.EvaluateString().size(), 255u);
}

namespace {
// Makes Add and Sub public so the test can call them with raw doubles.
struct OpenDateExpression : TDateExpression {
  using TDateExpression::Add;
  using TDateExpression::Sub;
};
}  // namespace

TEST(DateExpression, HugeDayCountsStayDefined) {
  OpenDateExpression expression;
  const double date = D(1, 1, 2024);
  // Day counts far outside the 32-bit range, and -2^31 exactly, must not throw.
  for (double days : {-1e12, -2147483648.0, -1e300}) {
    EXPECT_NO_THROW(expression.Add(date, days)) << days;
    EXPECT_NO_THROW(expression.Sub(date, days)) << days;
  }
}
