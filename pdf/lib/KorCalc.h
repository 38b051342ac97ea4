#pragma once
// Pagrin's mini calculator: a running value, an operation (+, -, x, /, +%,
// -%), the entered number and the sum, which the window's OK button hands
// back. The window (buttons, edits, modal loop) shows this state and calls
// the handlers; ShowMiniCalculator and EditCalculatorHook reach it through
// TCalculatorWindow. libpagrin.so holds no Qt: its window is in the
// companion library beside it, which sees this state only as the
// ICalculatorState of CalculatorWindow.h and never includes this header.
#include <cstdint>
#include <string>

#include "screen/core/EditFilter.h"
#include "platform/keys/VirtualKeys.h"
#include "pdf/lib/CalculatorWindow.h"

namespace pagrin {

enum TCalculatorOperation : int {
  coAdd = 0,
  coSubtract = 1,
  coMultiply = 2,
  coDivide = 3,
  coAddPercent = 4,
  coSubtractPercent = 5,
};

class TCalculator : public ICalculatorState {
 public:
  // What the sum shows when the result is no finite number; it stays there
  // (the running value reads as none) until "C".
  static constexpr const char* OverflowText = "OVERFLOW";

  // The opening state: the operation, the decimals the sum keeps at least,
  // and the start value as an amount with those decimals.
  void Start(const std::string& op, int decimals, double value);

  // Moves a pending sum into the running value and picks the operation by
  // the first character of `text` ("+", "+%", "-", "-%", "/", "x"). The
  // entered number goes back to 0 without a new sum: the sum already is the
  // new running value. The window shows that 0 without reporting it back
  // through edValueChange, which would compute it under the old operation.
  void SetOperation(const std::string& text);
  // The sum of the running value and the entered number under the operation.
  void Recalculate();

  // The window's events.
  void btOpClick(const std::string& caption) override;
  void btCEClick() override;
  void btCClick() override;
  void edValueChange(double entered) override;
  void edValueKeyDown(int key, platform::ui::TShiftState shift) override;

  // What the window shows.
  const std::string& RunningText() const override { return runningText_; }
  const std::string& OperatorSign() const override { return operatorSign_; }
  bool PercentShown() const override { return percentShown_; }
  double Entered() const override { return entered_; }
  int EnteredDecimals() const override { return enteredDecimals_; }
  const std::string& SumText() const override { return sumText_; }

  int Operation = coAdd;
  std::uint8_t MinDecimals = 0;

  // The sum as a number; false while it is no number (overflow).
  bool SumValue(double& value) const;

 private:
  void SetEntered(double entered);

  std::string runningText_ = "0";
  std::string operatorSign_ = "+";
  bool percentShown_ = false;
  double entered_ = 0;
  int enteredDecimals_ = 4;
  std::string sumText_ = "0";
};

// The operator a key asks for: "+", "-", "x", "/", "+%", "-%", or empty.
std::string CalculatorOpForKey(int key, platform::ui::TShiftState shift);

// Opens the calculator on `value` with the operation `op`; the sum on OK,
// `value` on cancel, when the sum is no number, and when a calculator is
// already open.
double ShowMiniCalculator(TCalculatorWindow& window, int x, int y, const std::string& op, int decimals,
                          double value);

// The number edit's calculator key: with an operator key the calculator opens
// on the edit's value (scaled by the filter's factor) and its result goes
// back into the edit; the key is then consumed (0).
void EditCalculatorHook(TCalculatorWindow& window, screen::TEditFilter& filter, int& key,
                        platform::ui::TShiftState shift);

// The companion's window, or none: the companion is loaded (from this
// library's own folder) only when Qt Widgets is in the process already, and
// gives a window only while a Qt application runs.
TCalculatorWindow* CompanionCalculatorWindow();

// The hook the library installs as the input filters' FilterCalculatorHook:
// EditCalculatorHook on the companion's window; without one the key and the
// value stay as they are.
void EditCalculatorHook(screen::TEditFilter& filter, int& key, unsigned char shift);
void InstallCalculatorHook();

}  // namespace pagrin
