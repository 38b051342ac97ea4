#pragma once
// The key codes and shift states the screen toolkit works with. They keep the
// numbering of the desktop virtual-key codes, because setup files and stored
// key bindings name keys by these numbers. Free of Qt, so the toolkit's pure
// logic can use them; KeyMap.h turns Qt key events into them.
#include <cstdint>

namespace platform::ui {

using TShiftState = std::uint8_t;
enum : TShiftState {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,    // mouse buttons, for mouse events
  ssRight = 16,
  ssMiddle = 32,
  ssDouble = 64,
};

inline bool HasShift(TShiftState s) { return (s & ssShift) != 0; }
inline bool HasCtrl(TShiftState s) { return (s & ssCtrl) != 0; }
inline bool HasAlt(TShiftState s) { return (s & ssAlt) != 0; }

// Virtual-key codes. Letters and main-row digits are their upper-case ASCII codes.
enum : int {
  VK_NONE = 0,
  VK_LBUTTON = 0x01,
  VK_RBUTTON = 0x02,
  VK_BACK = 0x08,
  VK_TAB = 0x09,
  VK_CLEAR = 0x0C,
  VK_RETURN = 0x0D,
  VK_SHIFT = 0x10,
  VK_CONTROL = 0x11,
  VK_MENU = 0x12,
  VK_PAUSE = 0x13,
  VK_CAPITAL = 0x14,
  VK_ESCAPE = 0x1B,
  VK_SPACE = 0x20,
  VK_PRIOR = 0x21,
  VK_NEXT = 0x22,
  VK_END = 0x23,
  VK_HOME = 0x24,
  VK_LEFT = 0x25,
  VK_UP = 0x26,
  VK_RIGHT = 0x27,
  VK_DOWN = 0x28,
  VK_SNAPSHOT = 0x2C,
  VK_INSERT = 0x2D,
  VK_DELETE = 0x2E,
  VK_HELP = 0x2F,
  VK_0 = 0x30,
  VK_1, VK_2, VK_3, VK_4, VK_5, VK_6, VK_7, VK_8, VK_9,
  VK_A = 0x41,
  VK_NUMPAD0 = 0x60,
  VK_MULTIPLY = 0x6A,
  VK_ADD = 0x6B,
  VK_SEPARATOR = 0x6C,
  VK_SUBTRACT = 0x6D,
  VK_DECIMAL = 0x6E,
  VK_DIVIDE = 0x6F,
  VK_F1 = 0x70,
  VK_F2, VK_F3, VK_F4, VK_F5, VK_F6, VK_F7, VK_F8, VK_F9, VK_F10, VK_F11, VK_F12,
  VK_NUMLOCK = 0x90,
  VK_SCROLL = 0x91,
  VK_OEM_1 = 0xBA,      // ; on a US board
  VK_OEM_PLUS = 0xBB,   // the main "+" key
  VK_OEM_COMMA = 0xBC,
  VK_OEM_MINUS = 0xBD,  // the main "-" key
  VK_OEM_PERIOD = 0xBE,
  VK_OEM_2 = 0xBF,      // "/" on a US board, "'" on a Norwegian one
  VK_OEM_3 = 0xC0,
  VK_OEM_4 = 0xDB,
  VK_OEM_5 = 0xDC,
  VK_OEM_6 = 0xDD,
  VK_OEM_7 = 0xDE,
  VK_OEM_102 = 0xE2,
};

// The code of a letter key (either case) or main-row digit key.
constexpr int VkOfChar(char c) {
  return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : static_cast<unsigned char>(c);
}

}  // namespace platform::ui
