#pragma once
// The pop-up form on which the setup engine shows a pop-up page of fields:
// a form base with a panel for the page, a speed-button bar, a tab set and a
// footer with OK and Avbryt.
#include <QPushButton>
#include <QTabBar>
#include <QWidget>
#include <string>

#include "screen/forms/KorForm.h"

namespace screen {

class TKorPanel;
struct TKorMsg;

// The pop-up form of a pop-up page: the page is built on pnKorWin.
class TfoPopUp : public TKorForm {
 public:
  // Flags: 1 speed-button bar, 2 footer with OK and Avbryt, 4 tab set.
  TfoPopUp(QWidget* owner, const std::string& caption, int column, int row, int width, int rows, int flags);
  ~TfoPopUp() override;

  TKorPanel* pnKorWin;
  TKorPanel* pnSpeedBtns;
  QTabBar* tabset;
  QWidget* pnFooter;
  QWidget* pnButtons;
  QPushButton* btOK;
  QPushButton* btCancel;
  QPushButton* btSave;

  void pnKorWinKorMsg(TKorMsg& msg);
  void pnFooterAlignPosition();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

}  // namespace screen
