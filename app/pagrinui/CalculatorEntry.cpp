// The companion's one entry, which libpagrin.so looks up by name.
#include <QApplication>
#include <QScreen>

#include "app/pagrinui/CalculatorForm.h"

namespace {

// The window of libpagrin.so's calculator.
class TQtCalculatorWindow : public pagrin::TCalculatorWindow {
 public:
  int ScreenWidth() const override { return Screen().width(); }
  int ScreenHeight() const override { return Screen().height(); }
  int FormWidth() const override { return pagrin::ui::TCalculator::ClientWidth; }
  int FormHeight() const override { return pagrin::ui::TCalculator::ClientHeight; }

  bool ShowModal(pagrin::ICalculatorState& calculator, bool placed, int left, int top) override {
    pagrin::ui::TCalculator form(calculator, QApplication::activeWindow());
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
    if (placed)
      form.move(left, top);
    else if (!screen.isEmpty())
      form.move(screen.center() - QPoint(form.width() / 2, form.height() / 2));
    return form.exec() == QDialog::Accepted;
  }

 private:
  static QRect Screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  }
};

}  // namespace

// The window, or null without a Qt application (or for another version of
// the window interface).
extern "C" __attribute__((visibility("default"))) pagrin::TCalculatorWindow* PagrinCalculatorWindow(int version) {
  if (version != pagrin::kCalculatorWindowVersion) return nullptr;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  static TQtCalculatorWindow window;
  return &window;
}
