#pragma once

// Keys and typed text sent to whichever widget has the focus, as a user's
// keyboard would, with the events handled before the next step.

#include <QApplication>
#include <QTest>
#include <string>

namespace screen::testing {

inline QWidget* Focused() { return QApplication::focusWidget(); }

inline void KeyToFocused(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(Focused(), static_cast<Qt::Key>(qtKey), modifiers);
  QApplication::processEvents();
}

inline void TypeToFocused(const std::string& keys) {
  for (char c : keys) {
    QTest::keyClick(Focused(), c);
    QApplication::processEvents();
  }
}

}  // namespace screen::testing
