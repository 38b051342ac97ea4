#pragma once
// The one Qt application of a benchmark program that needs widgets or fonts,
// made on first use without a screen.
#include <QApplication>
#include <cstdlib>

namespace bench {

inline QApplication& App() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *app;
}

}  // namespace bench
