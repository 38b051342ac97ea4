#pragma once
// A window that moves the focus between the fields on it, as the panel does.
// A control placed on it hands over the keys that leave the control (a
// grid's arrow keys past its first or last row) without knowing the window.
#include "platform/keys/VirtualKeys.h"

namespace screen {

class TFieldNavigator {
 public:
  virtual ~TFieldNavigator() = default;
  // Moves on from the field that has the focus, as `key` asks.
  virtual void NavigateFromFocused(int key, platform::ui::TShiftState shift) = 0;
};

}  // namespace screen
