/*
 * Builds a dialog placed and sized in the page panel's character cells, measured from the main
 * form's top-left corner. One vertical layout stacks a speed-button bar, the page panel, a tab bar
 * and a footer, and the flags choose which of these show. Enter and Escape reported by the page
 * panel close the form through that panel. The OK and Avbryt buttons end it with mrOk or mrCancel.
 * The footer's buttons sit in an inner widget that is re-centred at construction and after every
 * resize.
 */
#include "screen/panel/PopUpForm.h"

#include <QFont>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "screen/panel/KorPanel.h"
#include "library/text/Win1252.h"

namespace screen {

using namespace platform::ui;

namespace {

// Page text arrives in Windows-1252 and is turned into UTF-8 before Qt reads it, so captions keep
// their characters beyond ASCII.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

}  // namespace

TfoPopUp::TfoPopUp(QWidget* owner, const std::string& caption, int column, int row, int width, int rows, int flags)
    : TKorForm(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(Q(caption));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnSpeedBtns = new TKorPanel(this, this);
  pnSpeedBtns->setFixedHeight(33);
  pnKorWin = new TKorPanel(this, this);
  QFont font("Tahoma");
  font.setPointSize(8);
  pnKorWin->SetPanelFont(font);
  tabset = new QTabBar(this);
  pnFooter = new QWidget(this);
  pnFooter->setFixedHeight(45);
  pnButtons = new QWidget(pnFooter);
  btOK = new QPushButton("OK", pnButtons);
  btOK->setDefault(true);
  btCancel = new QPushButton("Avbryt", pnButtons);
  btSave = new QPushButton("&Lagre", pnButtons);
  btSave->hide();
  // Each button is 75 pixels wide with 8 pixels between buttons, so they start at x = 0, 83 and
  // 166.
  int x = 0;
  for (QPushButton* b : {btOK, btCancel, btSave}) {
    b->setGeometry(x, 10, 75, 25);
    x += 83;
  }
  connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  layout->addWidget(pnSpeedBtns);
  layout->addWidget(pnKorWin, 1);
  layout->addWidget(tabset);
  layout->addWidget(pnFooter);

  // With flags 0, only the page panel stays visible, and it takes all the height because of its
  // stretch factor of 1.
  pnSpeedBtns->setVisible(flags & 1);
  pnFooter->setVisible(flags & 2);
  tabset->setVisible(flags & 4);
  pnKorWin->SetOnKorMsg([this](TKorMsg& msg) { pnKorWinKorMsg(msg); });

  // Without a main form the position is measured from (0, 0). For example, column 2 with a
  // CharWidth of 7 puts the left edge 14 pixels right of that origin.
  QWidget* main = MainForm();
  QPoint origin = main ? main->geometry().topLeft() : QPoint(0, 0);
  setGeometry(origin.x() + pnKorWin->CharWidth() * column, origin.y() + pnKorWin->RowHeight() * row,
              pnKorWin->CharWidth() * width, pnKorWin->RowHeight() * rows);
  ShadeControlColor(*this, -20);
  pnFooterAlignPosition();
}

TfoPopUp::~TfoPopUp() {
  // The panels outlive this part of the form: they must not call back into it.
  pnKorWin->SetOnKorMsg(nullptr);
}

void TfoPopUp::pnKorWinKorMsg(TKorMsg& msg) {
  if (msg.Kind != kmKey) return;
  if (msg.Key == VK_RETURN)
    pnKorWin->CloseOwner(1, true);
  else if (msg.Key == VK_ESCAPE)
    pnKorWin->CloseOwner(0, true);
}

void TfoPopUp::pnFooterAlignPosition() {
  // The row ends at the save button only while that button is shown. With it hidden, width = 83 +
  // 74 + 1 = 158, and the inner widget is centred on that width.
  QPushButton* last = btSave->isVisibleTo(pnButtons) ? btSave : btCancel;
  int width = last->geometry().right() + 1;
  pnButtons->setGeometry((pnFooter->width() - width) / 2, 0, width, pnFooter->height());
}

// The footer's width follows the form, so the buttons are re-centred for each new size after the
// base class has handled the event.
void TfoPopUp::resizeEvent(QResizeEvent* event) {
  TKorForm::resizeEvent(event);
  pnFooterAlignPosition();
}

}  // namespace screen
