#pragma once
// What Pagrin's calculator and its window see of each other. The window lives
// in the Qt companion libpagrin_calc.so, which includes this header alone:
// everything here is an interface or a constant, so the companion needs no
// symbol of libpagrin.so. Code in a header the companion includes would be
// copied into it by the optimiser (inlined or speculatively devirtualised)
// with its calls into libpagrin.so, and the companion would not load.
#include <string>

#include "platform/keys/VirtualKeys.h"

namespace pagrin {

// The calculator as its window sees it: the window's events and what it shows.
class ICalculatorState {
 public:
  virtual ~ICalculatorState() = default;
  virtual void btOpClick(const std::string& caption) = 0;
  virtual void btCEClick() = 0;
  virtual void btCClick() = 0;
  // The entered-number edit changed to `entered`.
  virtual void edValueChange(double entered) = 0;
  // A key in the entered-number edit; the edit still gets the key.
  virtual void edValueKeyDown(int key, platform::ui::TShiftState shift) = 0;
  virtual const std::string& RunningText() const = 0;   // txValue
  virtual const std::string& OperatorSign() const = 0;  // laOp
  virtual bool PercentShown() const = 0;                // laPrcnt
  virtual double Entered() const = 0;                   // edValue
  virtual int EnteredDecimals() const = 0;
  virtual const std::string& SumText() const = 0;  // txSum
};

// The host's modal calculator window.
class TCalculatorWindow {
 public:
  virtual ~TCalculatorWindow() = default;
  // The full screen's size and the form's outer size, for the placement.
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  virtual int FormWidth() const = 0;
  virtual int FormHeight() const = 0;
  // Shows the calculator modally, at (left, top) when `placed`, else centred
  // on the screen; true when the user pressed OK ("Returner").
  virtual bool ShowModal(ICalculatorState& calculator, bool placed, int left, int top) = 0;
};

// The companion's file and its one entry, which returns its window or null
// (no Qt application); `version` is kCalculatorWindowVersion.
constexpr const char* kCalculatorCompanion = "libpagrin_calc.so";
constexpr const char* kCalculatorWindowEntry = "PagrinCalculatorWindow";
constexpr int kCalculatorWindowVersion = 1;
using TCalculatorWindowEntry = TCalculatorWindow* (*)(int version);

}  // namespace pagrin
