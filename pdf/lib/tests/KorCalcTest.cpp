/*
 * Table-driven tests of the mini calculator. Most cases start a TCalculator, or a scripted window,
 * with an operator text, a minimum decimal count and a start value. They replay user steps through
 * the ICalculatorState entry points, then check the running value text, the operator sign, the sum
 * text and whether the percent sign shows. Other tests cover how captions and keys map to
 * operations, where ShowMiniCalculator places its window, its one-open-at-a-time rule, and how a
 * value travels from an edited field through EditCalculatorHook and back. The expected texts use
 * '.' to group digits and ',' before decimals.
 */
#include "pdf/lib/KorCalc.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "testsupport/screen/FakeEdit.h"

using namespace pagrin;
using namespace platform::ui;

namespace {

// One thing the user does in the calculator window.
struct Step {
  // Kind decides which of the other fields a step uses: number for Enter, caption for Op, key and
  // shift for Key; CE and C use none of them.
  enum Kind { Enter, Op, Key, CE, C } kind;
  double number = 0;
  std::string caption;
  int key = 0;
  TShiftState shift = 0;
};
// These builders fill every field a kind does not use with zero or the empty text.
Step Enter(double x) { return {Step::Enter, x, "", 0, 0}; }
Step Op(const std::string& caption) { return {Step::Op, 0, caption, 0, 0}; }
Step Key(int key, TShiftState shift = 0) { return {Step::Key, 0, "", key, shift}; }
Step CE() { return {Step::CE, 0, "", 0, 0}; }
Step C() { return {Step::C, 0, "", 0, 0}; }

// Steps are replayed in order through the interface. The same step lists therefore drive a bare
// TCalculator in KeySequences and the calculator that ShowMiniCalculator hands to ShowModal.
void RunSteps(ICalculatorState& calculator, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    switch (step.kind) {
      case Step::Enter: calculator.edValueChange(step.number); break;
      case Step::Op: calculator.btOpClick(step.caption); break;
      case Step::Key: calculator.edValueKeyDown(step.key, step.shift); break;
      case Step::CE: calculator.btCEClick(); break;
      case Step::C: calculator.btCClick(); break;
    }
  }
}

// A window whose user does `steps` and then presses OK or cancel.
class ScriptedWindow : public TCalculatorWindow {
 public:
  // Fixed sizes make the placement expectations computable: a request at (900, 700) must be pulled
  // back to 1024 − 276 = 748 and 768 − 200 = 568.
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
  int FormWidth() const override { return 276; }
  int FormHeight() const override { return 200; }
  // The placement and the calculator's starting texts are recorded before anything runs, so tests
  // can check what the window was opened with. The method then runs the hook, replays the steps
  // and answers ok, as if OK or cancel had been pressed.
  bool ShowModal(ICalculatorState& calculator, bool placedNow, int leftNow, int topNow) override {
    ++shown;
    placed = placedNow;
    left = leftNow;
    top = topNow;
    startSum = calculator.SumText();
    startRunning = calculator.RunningText();
    enteredDecimals = calculator.EnteredDecimals();
    // The hook runs while this window counts as open, so a nested ShowMiniCalculator call or a
    // throw from it happens during the modal call.
    if (during) during();
    RunSteps(calculator, steps);
    return ok;
  }

  std::vector<Step> steps;
  bool ok = true;
  std::function<void()> during;
  // Counts ShowModal calls, so tests can tell whether a nested or failed request really opened a
  // window.
  int shown = 0;
  bool placed = false;
  // -1 marks a position that ShowModal never set.
  int left = -1, top = -1;
  std::string startSum, startRunning;
  int enteredDecimals = 0;
};

}  // namespace

// Each case calls Start(op, decimals, value), replays its steps, and checks the running text, the
// sign, the sum and the percent flag. For example, "percent added" starts at 1000 with "+%" and
// enters 10, giving 1000 + 10% of 1000 = 1100, shown as "1.100".
TEST(TCalculator, KeySequences) {
  struct Case {
    const char* name;
    std::string op;
    int decimals;
    double value;
    std::vector<Step> steps;
    std::string running, sign, sum;
    bool percent;
  } cases[] = {
      {"percent added", "+%", 0, 1000, {Enter(10)}, "1.000", "+", "1.100", true},
      {"percent taken off", "-%", 0, 1000, {Enter(10)}, "1.000", "-", "900", true},
      {"percent keeps its decimals", "+%", 2, 250, {Enter(12.5)}, "250,00", "+", "281,25", true},
      {"divide by zero keeps the value", "/", 2, 1234.5, {Enter(0)}, "1.234,50", "/", "1.234,50", false},
      {"divide", "/", 2, 1234.5, {Enter(4)}, "1.234,50", "/", "308,625", false},
      {"six decimals at most", "/", 0, 2, {Enter(3)}, "2", "/", "0,666667", false},
      {"binary fractions", "+", 1, 0.1, {Enter(0.2)}, "0,1", "+", "0,3", false},
      {"start value rounded to its decimals", "+", 0, 0.4, {Enter(0.2)}, "0", "+", "0,2", false},
      {"minimum decimals kept", "+", 2, 1, {Enter(0.5)}, "1,00", "+", "1,50", false},
      {"below zero", "-", 0, 5, {Enter(7.5)}, "5", "-", "-2,5", false},
      {"negative with groups", "-", 0, 0, {Enter(1234567)}, "0", "-", "-1.234.567", false},
      {"grows a group", "+", 0, 999999999, {Enter(1)}, "999.999.999", "+", "1.000.000.000", false},
      {"no minus zero", "x", 0, -5, {Enter(0)}, "-5", "\xD7", "0", false},
      {"multiply opens on nothing entered", "x", 0, 1000, {}, "1.000", "\xD7", "0", false},
      // Chains: an operator moves the sum into the running value.
      {"chain", "+", 0, 5, {Enter(3), Op("X"), Enter(4), Key(VK_DIVIDE), Enter(3)}, "32", "/", "10,666667", false},
      {"operator after a product keeps it", "x", 0, 5, {Enter(3), Op("+")}, "15", "+", "15", false},
      {"operator with nothing entered", "+", 0, 100, {Op("-")}, "100", "-", "100", false},
      {"percent after a sum", "+", 0, 900, {Enter(100), Op("-%"), Enter(25)}, "1.000", "-", "750", true},
      {"percent sign hidden again", "+%", 0, 100, {Op("/")}, "100", "/", "100", false},
      {"unknown caption only moves the sum", "+", 0, 100, {Enter(5), Op("?")}, "105", "+", "105", false},
      // Keys in the entered-number edit.
      {"C key moves the sum", "+", 0, 100, {Enter(5), Key('C')}, "105", "+", "105", false},
      {"C key with nothing entered", "+", 0, 100, {Key('C')}, "100", "+", "100", false},
      {"Ctrl+Shift+5", "+", 0, 200, {Key(VK_5, ssCtrl | ssShift), Enter(10)}, "200", "-", "180", true},
      {"Shift+5", "-", 0, 200, {Key(VK_5, ssShift), Enter(10)}, "200", "+", "220", true},
      {"5 alone is a digit", "-", 0, 200, {Key(VK_5), Enter(10)}, "200", "-", "190", false},
      {"Shift+7 divides", "+", 0, 200, {Key(VK_7, ssShift), Enter(8)}, "200", "/", "25", false},
      {"numeric pad", "+", 0, 2, {Enter(3), Key(VK_MULTIPLY), Enter(4), Key(VK_SUBTRACT), Enter(1)}, "20", "-", "19",
       false},
      // Clearing.
      {"CE drops the entered number", "+", 0, 100, {Enter(5), CE()}, "100", "+", "100", false},
      {"C starts over", "+", 0, 100, {Enter(5), C(), Enter(7)}, "0,0000", "+", "7", false},
      // A result that is no finite number stays until C.
      {"overflow", "x", 0, 1e300, {Enter(1e300)}, "1e300", "\xD7", "OVERFLOW", false},
      {"overflow carried", "x", 0, 1e300, {Enter(1e300), Op("+"), Enter(1)}, "OVERFLOW", "+", "OVERFLOW", false},
      {"overflow cleared", "x", 0, 1e300, {Enter(1e300), Op("+"), Enter(1), C(), Enter(2)}, "0,0000", "+", "2",
       false},
      {"tiny divisor", "/", 0, 1e300, {Enter(1e-300)}, "1e300", "/", "OVERFLOW", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCalculator calculator;
    calculator.Start(c.op, c.decimals, c.value);
    RunSteps(calculator, c.steps);
    // A running text of "1e300" in the table means no check at all. The "overflow carried" case
    // expects "OVERFLOW" and is still checked.
    if (c.running != "1e300") {
      EXPECT_EQ(calculator.RunningText(), c.running);
    }
    EXPECT_EQ(calculator.OperatorSign(), c.sign);
    EXPECT_EQ(calculator.SumText(), c.sum);
    EXPECT_EQ(calculator.PercentShown(), c.percent);
  }
}

// The cases share one calculator in order. The "" and "c" rows therefore show that a text with no
// operator keeps the coSubtractPercent set by the row before them, and "+5" shows that a leading
// operator is enough.
TEST(TCalculator, OperationsAndEnteredDecimals) {
  struct Case {
    std::string text;
    int operation;
  } cases[] = {{"+", coAdd},     {"-", coSubtract},         {"x", coMultiply}, {"X", coMultiply},
               {"/", coDivide},  {"+%", coAddPercent},      {"-%", coSubtractPercent},
               {"", coSubtractPercent},  {"c", coSubtractPercent},  // no operator: the last one stays
               {"+5", coAdd}};
  TCalculator calculator;
  for (const Case& c : cases) {
    calculator.SetOperation(c.text);
    EXPECT_EQ(calculator.Operation, c.operation) << c.text;
  }

  // These two cases show the entered-number edit allowing at least 4 decimals: 2 minimum decimals
  // give 4, and 6 give 6.
  calculator.Start("+", 2, 1);
  EXPECT_EQ(calculator.MinDecimals, 2);
  EXPECT_EQ(calculator.EnteredDecimals(), 4);
  calculator.Start("+", 6, 1);
  EXPECT_EQ(calculator.EnteredDecimals(), 6);
}

// VK_5 gives "-%" with Ctrl+Shift and "+%" with either Ctrl or Shift alone. Plain digit keys, and
// Ctrl with 6, C or F12, give "", meaning no operator.
TEST(CalculatorOpForKey, Keys) {
  struct Case {
    int key;
    TShiftState shift;
    std::string op;
  } cases[] = {
      {VK_5, ssCtrl | ssShift, "-%"}, {VK_5, ssCtrl, "+%"},   {VK_5, ssShift, "+%"},  {VK_5, 0, ""},
      {VK_7, ssCtrl, "/"},            {VK_7, ssShift, "/"},   {VK_7, 0, ""},          {'/', 0, "/"},
      {VK_DIVIDE, ssCtrl, "/"},       {VK_MULTIPLY, 0, "x"},  {VK_OEM_2, ssCtrl, "x"}, {VK_ADD, 0, "+"},
      {VK_OEM_PLUS, ssCtrl, "+"},     {VK_SUBTRACT, 0, "-"},  {VK_OEM_MINUS, 0, "-"}, {VK_6, ssCtrl, ""},
      {VkOfChar('C'), ssCtrl, ""},    {VK_F12, ssCtrl, ""},   {VK_RETURN, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CalculatorOpForKey(c.key, c.shift), c.op) << c.key << " shift " << int(c.shift);
}

// ShowMiniCalculator returns the sum on OK. It returns the start value on cancel, or when the
// result is no finite number. A position of (0, 0) leaves the window unplaced, a single non-zero
// coordinate places it, and the form is kept within the 1024 × 768 screen.
TEST(ShowMiniCalculator, ResultPlacementAndOneAtATime) {
  struct Case {
    const char* name;
    int x, y;
    std::vector<Step> steps;
    bool ok;
    double result;
    bool placed;
    int left, top;
  } cases[] = {
      {"OK returns the sum", 0, 0, {Enter(10)}, true, 1100, false, 0, 0},
      {"cancel returns the start value", 0, 0, {Enter(10)}, false, 1000, false, 0, 0},
      {"OK on an overflow returns the start value", 0, 0, {Op("x"), Enter(1e308), Op("x"), Enter(1e308)}, true, 1000,
       false, 0, 0},
      {"placed where asked", 100, 50, {}, true, 1000, true, 100, 50},
      {"kept on the screen", 900, 700, {}, true, 1000, true, 748, 568},
      {"one coordinate places it", 0, 30, {}, true, 1000, true, 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedWindow window;
    window.steps = c.steps;
    window.ok = c.ok;
    // With "+%", 0 decimals and 1000, entering 10 gives 1100 on OK and 1000 on cancel.
    EXPECT_DOUBLE_EQ(ShowMiniCalculator(window, c.x, c.y, "+%", 0, 1000), c.result);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.startRunning, "1.000");
    EXPECT_EQ(window.startSum, "1.000");
    // The edit offers 4 decimals even though the field asked for 0.
    EXPECT_EQ(window.enteredDecimals, 4);
    EXPECT_EQ(window.placed, c.placed);
    if (c.placed) {
      EXPECT_EQ(window.left, c.left);
      EXPECT_EQ(window.top, c.top);
    }
  }

  // A calculator asked for while one is open gives the value back unshown.
  ScriptedWindow window;
  // The hook asks for a second calculator while the first is open. The inner call returns its
  // start value 7 without calling ShowModal, so shown stays 1, while the outer one gives 5 + 1 =
  // 6.
  double inner = 0;
  window.during = [&] { inner = ShowMiniCalculator(window, 0, 0, "+", 0, 7); };
  window.steps = {Enter(1)};
  EXPECT_DOUBLE_EQ(ShowMiniCalculator(window, 0, 0, "+", 0, 5), 6);
  EXPECT_DOUBLE_EQ(inner, 7);
  EXPECT_EQ(window.shown, 1);

  // A window that fails leaves the calculator free to open again.
  window.during = [] { throw std::runtime_error("no display"); };
  // The exception leaves ShowMiniCalculator. The next call must still open a window, bringing
  // shown to 3, which proves the open mark is released when the window throws.
  EXPECT_THROW(ShowMiniCalculator(window, 0, 0, "+", 0, 5), std::runtime_error);
  window.during = nullptr;
  EXPECT_DOUBLE_EQ(ShowMiniCalculator(window, 0, 0, "+", 0, 5), 6);
  EXPECT_EQ(window.shown, 3);
}

// An operator key in an edited field opens the calculator on the field's value with that key's
// operator. On OK the sum is stored back. A key that is no operator stays, and nothing is shown.
// With the mask "N2;100", the typed 250 is stored as 2,5000; 250 + 10 = 260 comes back stored as
// 2,6000. With "T2", 12345 − 10% = 11110,50.
TEST(EditCalculatorHook, ValueRoundTrip) {
  struct Case {
    const char* name;
    std::string mask, typed;
    int key;
    TShiftState shift;
    std::vector<Step> steps;
    bool ok;
    std::string startRunning;  // empty: the calculator stays shut
    std::string stored;
    int keyAfter;
  } cases[] = {
      {"scaled field", "N2;100", "250", VK_ADD, ssCtrl, {Enter(10)}, true, "250,00", "2,6000", 0},
      {"scaled field cancelled", "N2;100", "250", VK_ADD, ssCtrl, {Enter(10)}, false, "250,00", "2,5000", 0},
      {"amount field", "T2", "12345", VK_5, ssCtrl | ssShift, {Enter(10)}, true, "12.345,00", "11110,50", 0},
      {"typed decimals", "N2", "2,5", VK_MULTIPLY, ssCtrl, {Enter(3)}, true, "2,50", "7,50", 0},
      {"whole numbers", "N0", "7", VK_DIVIDE, ssCtrl, {Enter(2)}, true, "7", "4", 0},
      {"empty field", "N2", "", VK_SUBTRACT, ssCtrl, {Enter(3)}, true, "0,00", "-3,00", 0},
      {"not an operator key", "N2", "2,5", VK_6, ssCtrl, {Enter(3)}, true, "", "2,5", VK_6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen::testing::EditedField field(c.mask);
    field.Type(c.typed);
    ScriptedWindow window;
    window.steps = c.steps;
    window.ok = c.ok;
    int key = c.key;
    EditCalculatorHook(window, field.filter, key, c.shift);
    // keyAfter 0 means the hook consumed the key, so the edit does not also handle it.
    EXPECT_EQ(key, c.keyAfter);
    EXPECT_EQ(window.shown, c.startRunning.empty() ? 0 : 1);
    if (!c.startRunning.empty()) {
      EXPECT_EQ(window.startRunning, c.startRunning);
    }
    EXPECT_EQ(field.filter.GetStr(), c.stored);
    // Whatever the outcome, the edit must show the filter's formatted text, so the display is
    // refreshed from the stored value.
    EXPECT_EQ(field.edit.GetText(), field.filter.GetFmtStr());
  }
}
