#pragma once
// Pagrin's mini calculator window, in the Qt companion of libpagrin.so: it
// shows the calculator's state (CalculatorWindow.h) and hands it the user's clicks
// and keys. libpagrin.so loads this library and reaches the window through
// its one C entry.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/pagrinui/BorderText.h"
#include "screen/controls/FastEdit.h"
#include "pdf/lib/CalculatorWindow.h"

namespace pagrin::ui {

class TCalculator : public QDialog {
 public:
  static constexpr int ClientWidth = 270;
  static constexpr int ClientHeight = 173;

  // `state` is the calculator the window shows; it outlives the window.
  explicit TCalculator(pagrin::ICalculatorState& state, QWidget* parent = nullptr);
  ~TCalculator() override;

  // The handlers of the buttons and the entered-number edit.
  void btOpClick(QToolButton* button);
  void btCEClick();
  void btCClick();
  void edValueChange();
  void edValueKeyDown(int& key, platform::ui::TShiftState shift);

  // Shows the state's texts and its entered number.
  void ShowState();

  QToolButton *btAdd, *btSub, *btMult, *btDiv, *btAddPrcnt, *btSubPrcnt, *btCE, *btC;
  TBorderText* txValue;
  QLabel* laOp;
  QLabel* laPrcnt;
  screen::TNumEdit* edValue;
  QLabel* laEquals;
  TBorderText* txSum;
  QPushButton* BitBtn1;  // "Avbryt"
  QPushButton* BitBtn2;  // "Returner"

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* SpeedButton(const char* caption, const char* hint, int index);

  pagrin::ICalculatorState& state_;
  bool showing_ = false;
  // The Ctrl held for the hot key that opened the window, until it is let go.
  bool hotKeyCtrl_ = false;
};

}  // namespace pagrin::ui
