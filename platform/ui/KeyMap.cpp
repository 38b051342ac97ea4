/*
 * Translates between Qt key events and the toolkit's virtual-key codes, shift states and
 * Windows-1252 characters. Letters, digits and function keys map by offset within their contiguous
 * ranges, keypad keys get their own codes, and other keys go through one shared table in both
 * directions. The reverse lookup takes the first table entry with a code, so when two Qt keys
 * share a code, the earlier one wins.
 */
#include "platform/ui/KeyMap.h"

#include <array>
#include <utility>

#include "library/text/Win1252.h"

namespace platform::ui {

namespace {

// Keys whose code is not their character.
constexpr std::pair<int, int> kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},   {Qt::Key_Tab, VK_TAB},         {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Clear, VK_CLEAR},      {Qt::Key_Return, VK_RETURN},   {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},      {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},      {Qt::Key_CapsLock, VK_CAPITAL}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE},      {Qt::Key_PageUp, VK_PRIOR},    {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},          {Qt::Key_Home, VK_HOME},       {Qt::Key_Left, VK_LEFT},
    {Qt::Key_Up, VK_UP},            {Qt::Key_Right, VK_RIGHT},     {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},   {Qt::Key_Insert, VK_INSERT},   {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, VK_HELP},        {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL},
    {Qt::Key_Semicolon, VK_OEM_1},  {Qt::Key_Plus, VK_OEM_PLUS},   {Qt::Key_Equal, VK_OEM_PLUS},
    {Qt::Key_Comma, VK_OEM_COMMA},  {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
    {Qt::Key_Slash, VK_OEM_2},      {Qt::Key_Apostrophe, VK_OEM_2}, {Qt::Key_QuoteLeft, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_BracketRight, VK_OEM_6},
    {Qt::Key_Less, VK_OEM_102},     {Qt::Key_Greater, VK_OEM_102}, {Qt::Key_Bar, VK_OEM_5},
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Ooblique, VK_OEM_3},   {Qt::Key_AE, VK_OEM_7},
    {Qt::Key_Aring, VK_OEM_6},      {Qt::Key_Meta, VK_NONE},
};

}  // namespace

int VirtualKeyOfQtKey(int qtKey, bool keypad) {
  if (keypad) {
    // Keypad keys are checked first so they get numpad codes, e.g. Qt::Key_7 with keypad set gives
    // VK_NUMPAD0 + 7; without keypad the same key falls through to '7'.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return VK_NUMPAD0 + (qtKey - Qt::Key_0);
    switch (qtKey) {
      case Qt::Key_Asterisk: return VK_MULTIPLY;
      case Qt::Key_Plus: return VK_ADD;
      case Qt::Key_Minus: return VK_SUBTRACT;
      case Qt::Key_Slash: return VK_DIVIDE;
      case Qt::Key_Period:
      case Qt::Key_Comma: return VK_DECIMAL;
      default: break;
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
  // Qt::Key_F3 gives VK_F1 + 2.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  for (auto [qt, vk] : kKeys)
    if (qt == qtKey) return vk;
  return VK_NONE;
}

int VirtualKeyOf(const QKeyEvent& event) {
  // The keypad flag comes from the event's KeypadModifier, which is what separates a numpad digit
  // from a top-row one.
  return VirtualKeyOfQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

int QtKeyOfVirtualKey(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  // Numpad codes come back as plain Qt digits, so a round trip of VK_NUMPAD5 yields Qt::Key_5
  // without the keypad flag.
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return Qt::Key_0 + (vk - VK_NUMPAD0);
  if (vk >= VK_F1 && vk <= VK_F1 + 23) return Qt::Key_F1 + (vk - VK_F1);
  switch (vk) {
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DIVIDE: return Qt::Key_Slash;
    case VK_DECIMAL: return Qt::Key_Comma;
    default: break;
  }
  // The first match wins: VK_TAB gives Key_Tab, not Key_Backtab, and VK_RETURN gives Key_Return.
  // Meta's VK_NONE entry is skipped, so VK_NONE yields Key_unknown.
  for (auto [qt, v] : kKeys)
    if (v == vk && v != VK_NONE) return qt;
  return Qt::Key_unknown;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers) {
  // Only Shift, Control and Alt are carried over; Meta and Keypad are dropped.
  TShiftState s = 0;
  if (modifiers.testFlag(Qt::ShiftModifier)) s |= ssShift;
  if (modifiers.testFlag(Qt::ControlModifier)) s |= ssCtrl;
  if (modifiers.testFlag(Qt::AltModifier)) s |= ssAlt;
  return s;
}

char CharOf(const QKeyEvent& event) {
  // These keys are matched before the event's text is read, so they give their control characters
  // whatever text Qt reports.
  switch (event.key()) {
    case Qt::Key_Backspace: return '\b';
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return '\t';
    case Qt::Key_Return:
    case Qt::Key_Enter: return '\r';
    case Qt::Key_Escape: return '\x1b';
    default: break;
  }
  QString text = event.text();
  // Empty text or more than one code unit yields 0.
  if (text.size() != 1) return 0;
  char32_t cp = text.at(0).unicode();
  // Control characters, such as the ones Ctrl+letter produces, pass through unchanged without
  // conversion.
  if (cp < 32) return static_cast<char>(cp);
  unsigned char c = kor::UnicodeToWin1252(cp, 0);
  return static_cast<char>(c);
}

}  // namespace platform::ui
