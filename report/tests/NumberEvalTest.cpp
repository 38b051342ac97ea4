/*
 * Table-driven checks of EvalNumber's three outcomes. It returns true and sets the value for text
 * it reads as a number or an expression. It returns false for text that is not a number. It throws
 * EEvalError when evaluation fails. The cases also show that trailing text is ignored, and that a
 * comma is a decimal mark once semicolons separate the arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "report/fields/NumberEval.h"

namespace report {
namespace {

struct Case {
  const char* text;
  double expected;
};

TEST(EvalNumber, Expressions) {
  const Case cases[] = {
      {"12 kr", 12},
      {"  7", 7},
      {"SUM(1;2;3)", 6},
      {"SUM(1,2,3)", 6},
      {"SUM(1,5;2)", 3.5},
      {"SUM(1.5,2)", 3.5},
      {"2+3*4", 14},
      {"(2+3)*4", 20},
      {"-(2)", -2},
      {"(2+3", 5},  // a missing closing parenthesis is accepted
      {"5=5", 1},
      {"5=3", 0},
      {"3<5", 1},
      {"3<=3", 1},
      {"4<>4", 0},
      {"Sum", 0},
      {"True", 1},
      {"false", 0},
      {"ROUND(2,5;0)", 2},
      {"ROUND(3,5;0)", 4},
      {"ROUND(1234;-2)", 1200},
      {"OR(1;-1)", 0},
      {"OR(0;0,5)", 1},
      {"AND(2;3)", 1},
      {"AND(0;3)", 0},
      {"ABS -3", 3},
      {"ABS(-3)+1", 4},
      {"INT(-2,7)", -2},
      {"SIGN(-4)", -1},
      {"NOT(0)", 1},
      {"NOT 2", 0},
      {"IF(1;10;20)", 10},
      {"IF(0;10;20)", 20},
      {"PRODUCT(2;3;4)", 24},
      {"PRODUCT()", 1},
      {"AVERAGE(1;2;6)", 3},
      {"MAX(3;9;-1)", 9},
      {"MIN(3;9;-1)", -1},
      {"MAX()", 0},
      {"COUNT(5;5;5;5)", 4},
      {"MOD(7;3)", 1},
      {"MOD(-7;3)", -1},  // the sign of the dividend
      {"+4", 4},
      {"10/4", 2.5},
      {"1-2-3", -4},
      {"8/2/2", 2},
  };
  for (const Case& c : cases) {
    // The -999 start makes any case that leaves value untouched fail instead of passing by
    // accident.
    double value = -999;
    ASSERT_TRUE(EvalNumber(c.text, value)) << c.text;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.text;
  }
}

TEST(EvalNumber, ManyArguments) {
  std::string text = "SUM(";
  // Builds SUM(1;2;...;60), whose total is 60 * 61 / 2 = 1830.
  for (int i = 1; i <= 60; ++i) text += std::to_string(i) + (i < 60 ? ";" : ")");
  double value = 0;
  ASSERT_TRUE(EvalNumber(text, value));
  EXPECT_DOUBLE_EQ(value, 1830);
}

TEST(EvalNumber, NotANumber) {
  // Leading words, empty or blank text, and words that only begin like a function name are not
  // numbers.
  for (const char* text : {"Oslo", "", "   ", "ABSOLUT", "*3", "kr 12", "SUMMEN"}) {
    double value = 0;
    EXPECT_FALSE(EvalNumber(text, value)) << text;
  }
}

TEST(EvalNumber, EvaluationErrors) {
  for (const char* text : {"1/0", "SIGN(0)", "MOD(5;0)", "AVERAGE()", "3+10/(2-2)"}) {
    double value = 0;
    EXPECT_THROW(EvalNumber(text, value), EEvalError) << text;
  }
  // Nesting beyond any real formula fails instead of exhausting the stack.
  double value = 0;
  // Both deep parentheses and long chains of unary minus must be stopped by a depth limit. The
  // 50-level case below must still pass.
  EXPECT_THROW(EvalNumber(std::string(100000, '(') + "1", value), EEvalError);
  EXPECT_THROW(EvalNumber(std::string(100000, '-') + "1", value), EEvalError);
  EXPECT_TRUE(EvalNumber(std::string(50, '(') + "1" + std::string(50, ')'), value));
}

}  // namespace
}  // namespace report
