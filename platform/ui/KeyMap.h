#pragma once
// Qt key events in the toolkit's terms: virtual-key codes, shift states and
// Windows-1252 characters.
#include <QKeyEvent>

#include "platform/keys/VirtualKeys.h"

namespace platform::ui {

// The virtual-key code of a Qt key (0 when it has none).
int VirtualKeyOfQtKey(int qtKey, bool keypad);
int VirtualKeyOf(const QKeyEvent& event);
// The Qt key of a virtual-key code (Qt::Key_unknown when it has none).
int QtKeyOfVirtualKey(int vk);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);
// The character a key press types, as one Windows-1252 byte: control
// characters for Backspace, Tab, Enter and Escape; 0 when it types none or
// the character has no Windows-1252 form.
char CharOf(const QKeyEvent& event);

}  // namespace platform::ui
