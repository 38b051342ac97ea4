/*
 * Tests the calculator at two levels. TCalculatorCore is fed key by key through Typed and checked
 * for the expression it builds, its formatted running sum and the red flag on that sum.
 * TFormKalkulator is checked through its buttons, its expression edit and its result. Modal use
 * goes through WhenCalculatorOpens, which polls on a timer for the active modal widget and then
 * acts on it, because the opening call blocks until the form closes. The test that installs the
 * number-edit calculator hook resets it afterwards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "screen/controls/FastEdit.h"
#include "screen/controls/KorhaugKalkulator.h"
#include "screen/core/KorValid.h"
#include "testsupport/qt/RecordingDialogs.h"
#include "platform/ui/WinHelpers.h"
#include "library/text/Win1252.h"

using namespace screen;
using namespace platform::ui;

namespace {

// Expected strings are built from the core's own times character, so they hold whatever that
// character is.
const std::string Dot(1, TCalculatorCore::Times);

// Feeds a line of typed characters to the calculator.
TCalculatorCore Typed(const std::string& keys, double value = 0, const std::string& op = "") {
  TCalculatorCore core;
  // Open seeds the expression with the starting value and operator before any key is typed.
  core.Open(value, op);
  for (char c : keys) core.TypeChar(c);
  return core;
}

// Runs `action` on the calculator form once it is open and modal (the
// event loop may run a few times before it opens).
void WhenCalculatorOpens(std::function<void(TFormKalkulator&)> action, int tries = 200) {
  // Each try waits 10 ms. After 200 misses the assertion fails and the polling stops, rather than
  // repeating forever.
  QTimer::singleShot(10, [action, tries] {
    auto* form = dynamic_cast<TFormKalkulator*>(QApplication::activeModalWidget());
    if (!form) {
      ASSERT_GT(tries, 0) << "the calculator did not open";
      WhenCalculatorOpens(action, tries - 1);
      return;
    }
    action(*form);
  });
}

}  // namespace

TEST(CalculatorCore, ExpressionsAndTheirRunningResults) {
  // The sum turns red when the line cannot be evaluated as typed. A trailing operator or an open
  // bracket is left out of the working copy, and a second operator replaces the first. A division
  // by zero shows ERROR and a result too large shows OVERFLOW. "x" and "*" both type the times
  // sign, "." becomes a decimal comma with a leading zero, and other keys are dropped. Sums group
  // thousands with spaces, and a starting value is rounded to four decimals.
  struct Case {
    const char* keys;
    double value;
    const char* op;
    std::string expression;
    const char* sum;
    bool red;
  } cases[] = {
      {"", 1250, "+", "1250+", "1250", true},  // a final operator is left out of the working copy
      {"10", 1250, "+", "1250+10", "1260", false},
      {"(2+3", 0, "", "(2+3", "5", true},
      {"2+*", 0, "", "2" + Dot, "2", true},
      {"3x4", 0, "", "3" + Dot + "4", "12", false},
      {"1.5*2", 0, "", "1,5" + Dot + "2", "3", false},
      {".5+,5", 0, "", "0,5+0,5", "1", false},
      {"1234567,891", 0, "", "1234567,891", "1 234 567,891", false},
      {"12345,5", 0, "", "12345,5", "12 345,5", false},
      {"0-12345", 0, "", "0-12345", "-12 345", false},
      {"1/0", 0, "", "1/0", "ERROR", true},
      {"99999999999^2", 0, "", "99999999999^2", "OVERFLOW", true},
      {"2a b#", 0, "", "2", "2", false},  // other keys are dropped
      {"", 0, "", "", "0", false},
      {"", 0.12345, "-", "0,1235-", "0,1235", true},
  };
  for (const Case& c : cases) {
    TCalculatorCore core = Typed(c.keys, c.value, c.op);
    EXPECT_EQ(core.Expression(), c.expression) << c.keys;
    EXPECT_EQ(core.SumText(), c.sum) << c.keys;
    EXPECT_EQ(core.SumRed(), c.red) << c.keys;
  }
}

TEST(CalculatorCore, APowerOfANegativeNumberIsNoDoubleOperator) {
  // A minus after "^" is the exponent's sign, so 2^-1 gives 0,5 and is not red. After "+", the
  // minus makes an operator pair: the sum 1 shows in red.
  TCalculatorCore core;
  core.SetExpression("2^-1", 2);
  EXPECT_EQ(core.SumText(), "0,5");
  EXPECT_FALSE(core.SumRed());
  core.SetExpression("2+-1", 2);
  EXPECT_EQ(core.SumText(), "1");
  EXPECT_TRUE(core.SumRed());
}

TEST(CalculatorCore, PercentTakesTheTrailingNumberAsAShareOfWhatStandsBefore) {
  // The trailing 10% after "200+" becomes 10 percent of 200, so the line reads 200+20.
  TCalculatorCore core = Typed("200+10%");
  EXPECT_EQ(core.Expression(), "200+20");
  EXPECT_EQ(core.SumText(), "220");

  // Not after an operator, with "^" in the line, or with the cursor inside.
  for (const char* keys : {"200+", "2^3", ""}) {
    TCalculatorCore refused = Typed(keys);
    EXPECT_FALSE(refused.Percent()) << keys;
    // A refused percent leaves the line as typed.
    EXPECT_EQ(refused.Expression(), keys);
  }
  TCalculatorCore inside = Typed("200+10");
  // A cursor inside the line, here at 2, disables percent even where it would otherwise apply.
  inside.SetCursor(2);
  EXPECT_FALSE(inside.PercentAllowed());
}

TEST(CalculatorCore, EqualsAndReturnTakeOnlyARealResult) {
  // Equals replaces the line with its result, without grouping, only when the line computes. On
  // ERROR or OVERFLOW, both Result and Equals return false and the line stays.
  TCalculatorCore core = Typed("1234567+1");
  EXPECT_TRUE(core.Equals());
  EXPECT_EQ(core.Expression(), "1234568");
  double value = 0;
  ASSERT_TRUE(core.Result(value));
  EXPECT_EQ(value, 1234568);

  for (const char* keys : {"1/0", "99999999999^2"}) {
    TCalculatorCore faulty = Typed(keys);
    EXPECT_FALSE(faulty.Result(value)) << keys;
    EXPECT_FALSE(faulty.Equals()) << keys;
    EXPECT_EQ(faulty.Expression(), keys);
  }
}

TEST(CalculatorCore, ClearDeleteAndRemove) {
  // DeleteLast drops the final character and recomputes. Remove(0, 1) cuts the first character and
  // leaves the cursor at 0. Clear empties the line, and the sum then reads 0.
  TCalculatorCore core = Typed("12+34");
  core.DeleteLast();
  EXPECT_EQ(core.Expression(), "12+3");
  EXPECT_EQ(core.SumText(), "15");
  core.Remove(0, 1);
  EXPECT_EQ(core.Expression(), "2+3");
  EXPECT_EQ(core.Cursor(), 0);
  core.Clear();
  EXPECT_EQ(core.Expression(), "");
  EXPECT_EQ(core.SumText(), "0");
}

// ---- The form --------------------------------------------------------------------------

TEST(Kalkulator, CtrlPlusInANumberEditAddsTheTypedAmount) {
  // This installs a global hook, which is set back to null at the end so later tests run without
  // it.
  InstallCalculator();
  TKorForm form;
  auto* edit = new TNumEdit(&form);
  edit->setGeometry(10, 10, 120, 24);
  form.show();
  QApplication::setActiveWindow(&form);
  edit->setFocus();
  QApplication::processEvents();
  edit->SetStr("1250");
  std::string opened;
  // Scheduled before SendCalculatorKey, which opens the form modally with the edit's value and "+"
  // and returns only after the form closes. Return then writes 1260 into the edit, which shows it
  // grouped.
  WhenCalculatorOpens([&](TFormKalkulator& calc) {
    opened = calc.edUttrykk->GetStr();
    EXPECT_TRUE(calc.windowTitle().endsWith("  -  Kalkulator"));
    QTest::keyClicks(calc.edUttrykk, "10");
    EXPECT_EQ(calc.edSum->GetStr(), "1260");
    calc.btnReturner->click();
  });
  SendCalculatorKey(edit, '+');
  EXPECT_EQ(opened, "1250+");
  EXPECT_EQ(edit->GetStr(), "1260");
  EXPECT_EQ(edit->text().toStdString(), "1.260");
  CalculatorHook = nullptr;
}

TEST(Kalkulator, CancelOrAFaultyResultLeaveTheValue) {
  struct Case {
    const char* keys;
    bool cancel;
  } cases[] = {{"5", true}, {"/0", false}};
  for (const Case& c : cases) {
    double value = 10;
    // The lambda captures c and value by reference. Both outlive it because ShowCalculator blocks
    // until Cancel closes the form.
    WhenCalculatorOpens([&](TFormKalkulator& calc) {
      QTest::keyClicks(calc.edUttrykk, c.keys);
      if (!c.cancel) {
        EXPECT_EQ(calc.edSum->GetStr(), "ERROR");
        EXPECT_EQ(calc.edSum->palette().color(QPalette::Text), QColor(Qt::red));
        calc.btnReturner->click();  // beeps and stays open
        calc.btnErLik->click();     // beeps and keeps the line
        EXPECT_TRUE(calc.isVisible());
        EXPECT_EQ(calc.edUttrykk->GetStr(), "10/0");
      }
      calc.btnAvbryt->click();
    });
    // Opened with 10 and no operator, so the typed keys append to "10". Both cases must return
    // false and leave the value unchanged.
    EXPECT_FALSE(ShowCalculator(value, "")) << c.keys;
    EXPECT_EQ(value, 10);
  }
}

TEST(Kalkulator, ButtonsAndKeysEditTheExpression) {
  TFormKalkulator calc;
  calc.show();
  // Buttons edit the same line as keys. 7, times, the btnPkt button and 5 give 7·0,5 = 3,5.
  // btnSlett removes the 5 so 2 replaces it, and equals yields 1,4.
  calc.btn[7]->click();
  calc.btnMult->click();
  calc.btnPkt->click();
  calc.btn[5]->click();
  EXPECT_EQ(calc.edUttrykk->GetStr(), "7" + Dot + "0,5");
  EXPECT_EQ(calc.edSum->GetStr(), "3,5");
  calc.btnSlett->click();
  calc.btn[2]->click();
  calc.btnErLik->click();
  EXPECT_EQ(calc.edUttrykk->GetStr(), "1,4");
  calc.btnBlankUt->click();
  EXPECT_EQ(calc.edUttrykk->GetStr(), "");
  calc.edUttrykk->setFocus();
  QTest::keyClicks(calc.edUttrykk, "300+5");
  QApplication::processEvents();
  EXPECT_TRUE(calc.btnPrsnt->isEnabled());
  // Percent turns the trailing 5 into 5 percent of 300. After Backspace and "+", a trailing
  // operator disables the button.
  calc.btnPrsnt->click();
  EXPECT_EQ(calc.edUttrykk->GetStr(), "300+15");
  QTest::keyClick(calc.edUttrykk, Qt::Key_Backspace);
  QTest::keyClick(calc.edUttrykk, Qt::Key_Plus);
  QApplication::processEvents();
  EXPECT_EQ(calc.edUttrykk->GetStr(), "300+1+");
  EXPECT_FALSE(calc.btnPrsnt->isEnabled());
}

// The expression line holds 250 characters; keys, buttons and "%" that
// would make it longer are refused, so the result is always that of the
// expression the user sees.
TEST(Kalkulator, WhatIsComputedIsTheExpressionShown) {
  TFormKalkulator calc;
  calc.show();
  QApplication::setActiveWindow(&calc);
  calc.edUttrykk->setFocus();
  QApplication::processEvents();
  std::string keys;
  for (int i = 0; i < 124; ++i) keys += "1+";
  keys += "10";  // 250 characters: 124 + 10
  // The extra "0" key, the 5 and btnPkt buttons, and percent would each lengthen the full line, so
  // each is refused.
  for (char c : keys + "0") QTest::keyClick(calc.edUttrykk, c);
  calc.btn[5]->click();
  calc.btnPkt->click();
  calc.btnPrsnt->click();  // 12,4 for the last 10 would not fit
  QApplication::processEvents();
  EXPECT_EQ(calc.edUttrykk->GetStr(), keys);
  // The core and the edit must hold the same line, so the result taken is that of the visible
  // expression.
  EXPECT_EQ(calc.Core().Expression(), keys);
  EXPECT_EQ(calc.edSum->GetStr(), "134");
  double value = 0;
  ASSERT_TRUE(calc.Result(value));
  EXPECT_EQ(value, 134);
}
