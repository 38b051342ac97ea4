#pragma once
// The pop-up calculator a number field opens with Ctrl and an operator key:
// the field's value and the operator start the expression, the user
// completes it, and "Returner" writes the result back into the field.
#include <QPushButton>
#include <string>

#include "screen/core/CalculatorCore.h"
#include "screen/controls/FastEdit.h"
#include "screen/forms/KorForm.h"

namespace screen {

class TFormKalkulator : public TKorForm {
 public:
  explicit TFormKalkulator(QWidget* owner = nullptr);

  TCalculatorCore& Core() { return core_; }
  double Evaluate(const std::string& text) const { return TCalculatorCore::Evaluate(text); }
  // False while the result shows "ERROR" or "OVERFLOW".
  bool Result(double& value) const { return core_.Result(value); }
  // Puts the value and operator into the expression (nothing for 0).
  void Open(double value, const std::string& op);

  TAlfaEdit* edUttrykk;
  TAlfaEdit* edSum;
  QPushButton* btn[10];
  QPushButton* btnPkt;
  QPushButton* btnAdd;
  QPushButton* btnSub;
  QPushButton* btnMult;
  QPushButton* btnDiv;
  QPushButton* btnPtns;
  QPushButton* btnPrntsStart;
  QPushButton* btnPrntsStopp;
  QPushButton* btnPrsnt;
  QPushButton* btnErLik;
  QPushButton* btnBlankUt;
  QPushButton* btnSlett;
  QPushButton* btnReturner;
  QPushButton* btnAvbryt;

 private:
  QPushButton* AddButton(const char* text, int column, int row, int columns = 1);
  void Command(bool (TCalculatorCore::*command)());
  void Show();
  void ScheduleUpdate();
  void KeyDown(int& key);
  void KeyPress(char& c);

  TCalculatorCore core_;
  bool showing_ = false;
  bool updatePending_ = false;
};

// The function behind CalculatorHook: true with the new value when the user
// pressed "Returner".
bool ShowCalculator(double& value, const std::string& op);

// Sets CalculatorHook to the calculator; the program's start-up calls it.
void InstallCalculator();

}  // namespace screen
