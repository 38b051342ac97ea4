/*
 * Implements a mini calculator for edit fields. TCalculator holds a running amount as text, an
 * operation and the entered number, and rebuilds the sum text after each event from its window.
 * ShowMiniCalculator starts a calculator, places the modal window and returns the sum only when
 * the user accepts and the sum parses; otherwise it returns the value it was given.
 * EditCalculatorHook turns an operator key in an edit into that dialog and writes the result back
 * through the edit's filter. The hook without a window argument takes the window from the Qt
 * companion library, whose entry is cached after the first successful load.
 */
#include "pdf/lib/KorCalc.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "library/files/KorLog.h"
#include "library/text/KorText.h"
#include "screen/core/KorValid.h"
#include "platform/sys/SharedLibrary.h"

namespace pagrin {

using platform::ui::HasCtrl;
using platform::ui::HasShift;
using platform::ui::TShiftState;

namespace {

// The sum keeps six decimals at most.
constexpr int kSumDecimals = 6;
// The entered number takes at least this many decimals.
constexpr int kEnteredDecimals = 4;

// A shown amount ("1.234,5") as a number; false when it is none.
bool AmountValue(const std::string& text, double& value) {
  // Separators are removed before parsing. Infinity and NaN count as no amount, so Recalculate
  // shows OverflowText instead.
  return kor::TryTextToFloat(screen::RemoveThousandSeparators(text), value) && std::isfinite(value);
}

// Set while a calculator window is open, so a second one never stacks on it.
thread_local bool calculatorOpen = false;

}  // namespace

// Decimals are clamped to 0..255 so they fit the byte in MinDecimals. The entered number then gets
// at least four: decimals 2 gives 4, decimals 6 gives 6.
void TCalculator::Start(const std::string& op, int decimals, double value) {
  decimals = std::clamp(decimals, 0, 255);
  SetOperation(op);
  MinDecimals = static_cast<std::uint8_t>(decimals);
  runningText_ = kor::FormatAmount(decimals, value);
  enteredDecimals_ = std::max(decimals, kEnteredDecimals);
  Recalculate();
}

void TCalculator::SetOperation(const std::string& text) {
  // With a number entered, choosing an operation makes the current sum the new running amount and
  // clears the entry, so operations chain. Example: running 100, "+", entry 20 gives 120; "x" then
  // makes 120 the running amount.
  if (entered_ != 0) {
    runningText_ = sumText_;
    entered_ = 0;
  }
  if (text.empty()) return;
  // Only the first character, upper-cased, picks the operation, so "x" and "X" both multiply. Any
  // other first character, such as the "c" sent for the C key, keeps the current operation and
  // does only the carry-over above.
  switch (kor::UpperChar(text[0])) {
    case '+':
      operatorSign_ = "+";
      percentShown_ = text == "+%";
      Operation = percentShown_ ? coAddPercent : coAdd;
      break;
    case '-':
      operatorSign_ = "-";
      percentShown_ = text == "-%";
      Operation = percentShown_ ? coSubtractPercent : coSubtract;
      break;
    case '/':
      operatorSign_ = "/";
      percentShown_ = false;
      Operation = coDivide;
      break;
    case 'X':
      operatorSign_ = "\xD7";  // the multiplication sign
      percentShown_ = false;
      Operation = coMultiply;
      break;
    default:
      break;
  }
}

void TCalculator::Recalculate() {
  const double x = entered_;
  double a = 0;
  if (!AmountValue(runningText_, a)) {
    sumText_ = OverflowText;
    return;
  }
  double s = a;
  switch (Operation) {
    case coAdd: s = a + x; break;
    case coSubtract: s = a - x; break;
    case coMultiply: s = a * x; break;
    // Dividing by zero keeps the running amount as the sum.
    case coDivide: s = x == 0 ? a : a / x; break;
    // Example: running 200 with 15 entered gives 200 + 200 * 15 / 100 = 230.
    case coAddPercent: s = a + a * x / 100; break;
    case coSubtractPercent: s = a - a * x / 100; break;
    default: break;
  }
  if (!std::isfinite(s)) {
    sumText_ = OverflowText;
    return;
  }
  // The sum gets from MinDecimals up to six decimals, then thousand separators, the same form
  // AmountValue reads back.
  std::string text = kor::FormatDecimalTrimmed(MinDecimals, kSumDecimals, s);
  screen::InsertThousandSeparators(text);
  sumText_ = text;
}

void TCalculator::SetEntered(double entered) { entered_ = entered; }

void TCalculator::edValueChange(double entered) {
  SetEntered(entered);
  Recalculate();
}

void TCalculator::btOpClick(const std::string& caption) { SetOperation(caption); }

void TCalculator::btCEClick() {
  SetEntered(0);
  Recalculate();
}

void TCalculator::btCClick() {
  SetEntered(0);
  // entered_ is 0 here, so the running amount also becomes zero, written with enteredDecimals_
  // decimals.
  runningText_ = kor::FormatDecimal(enteredDecimals_, entered_);
  Recalculate();
}

void TCalculator::edValueKeyDown(int key, TShiftState shift) {
  const std::string op = CalculatorOpForKey(key, shift);
  if (!op.empty())
    SetOperation(op);
  else if (key == platform::ui::VkOfChar('C'))
    SetOperation("c");
}

bool TCalculator::SumValue(double& value) const { return AmountValue(sumText_, value); }

std::string CalculatorOpForKey(int key, TShiftState shift) {
  const bool ctrl = HasCtrl(shift);
  const bool withShift = HasShift(shift);
  using namespace platform::ui;
  switch (key) {
    // Ctrl+Shift+5 gives subtract-percent, and Ctrl or Shift alone gives add-percent. A plain 5
    // gives no operation, so it stays a digit.
    case VK_5:  // "%" with Shift
      if (ctrl && withShift) return "-%";
      return ctrl || withShift ? "+%" : "";
    case VK_7:  // "/" with Shift on a Norwegian board
      return ctrl || withShift ? "/" : "";
    case '/':
    case VK_DIVIDE:
      return "/";
    case VK_MULTIPLY:
    case VK_OEM_2:
      return "x";
    case VK_ADD:
    case VK_OEM_PLUS:
      return "+";
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      return "-";
    default:
      return "";
  }
}

double ShowMiniCalculator(TCalculatorWindow& window, int x, int y, const std::string& op, int decimals,
                          double value) {
  // A request made while a window is already open returns the value unchanged.
  if (calculatorOpen) return value;
  TCalculator calculator;
  calculator.Start(op, decimals, value);
  // A position above zero on either axis places the window; otherwise it is centred. Example:
  // screen 1920, form 300 and x 1800 give left 1620, keeping the form on screen.
  const bool placed = x > 0 || y > 0;
  const int left = placed ? std::min(x, window.ScreenWidth() - window.FormWidth()) : 0;
  const int top = placed ? std::min(y, window.ScreenHeight() - window.FormHeight()) : 0;

  calculatorOpen = true;
  bool accepted = false;
  // The flag is cleared on an exception too, so a throwing window does not block later calculators
  // on this thread.
  try {
    accepted = window.ShowModal(calculator, placed, left, top);
  } catch (...) {
    calculatorOpen = false;
    throw;
  }
  calculatorOpen = false;

  double result = 0;
  // An overflow sum fails to parse, so even an accepted window then returns the original value.
  return accepted && calculator.SumValue(result) ? result : value;
}

void EditCalculatorHook(TCalculatorWindow& window, screen::TEditFilter& filter, int& key, TShiftState shift) {
  const std::string op = CalculatorOpForKey(key, shift);
  if (op.empty()) return;
  filter.SyncFromEdit();
  // A factor of zero counts as 1. Example: factor 100 and text "2" give 200 to the calculator, and
  // the result is divided by 100 again on the way back.
  const double factor = filter.Factor() == 0 ? 1 : filter.Factor();
  const double value = kor::TextToFloat(filter.GetStr()) * factor;
  const double result = ShowMiniCalculator(window, 0, 0, op, filter.Decimals(), value);
  filter.SetStr(kor::FormatDecimal(filter.Decimals(), result / factor));
  // Clearing the key keeps the operator character out of the edit.
  key = 0;
}

TCalculatorWindow* CompanionCalculatorWindow() {
  // A program without Qt gets no Qt from here: the companion, which needs it,
  // is loaded only into a process that has Qt Widgets already.
  static TCalculatorWindowEntry entry = nullptr;
  // Only a successfully loaded entry is cached. Each failure returns null without caching, so a
  // later call tries again.
  if (!entry) {
    if (!platform::sys::LibraryInProcess("libQt6Widgets.so.6")) return nullptr;
    // The folder of libpagrin.so, or of a test program.
    const std::string folder = platform::sys::FolderOfCode(reinterpret_cast<const void*>(&CompanionCalculatorWindow));
    if (folder.empty()) return nullptr;
    // Only from our own folder: a companion found on the search path could be anyone's.
    const std::string file = folder + "/" + kCalculatorCompanion;
    std::string why;
    entry = reinterpret_cast<TCalculatorWindowEntry>(platform::sys::LoadedSymbol(file, kCalculatorWindowEntry, &why));
    if (!entry) {
      kor::Log("Kalkulatoren kan ikke vises: " + (why.empty() ? file + " mangler " + kCalculatorWindowEntry : why));
      return nullptr;
    }
  }
  return entry(kCalculatorWindowVersion);
}

void EditCalculatorHook(screen::TEditFilter& filter, int& key, unsigned char shift) {
  // Checking the key first means ordinary keys never load the companion.
  if (CalculatorOpForKey(key, shift).empty()) return;
  TCalculatorWindow* window = CompanionCalculatorWindow();
  if (!window) return;
  EditCalculatorHook(*window, filter, key, shift);
}

void InstallCalculatorHook() { screen::FilterCalculatorHook = &EditCalculatorHook; }

}  // namespace pagrin
