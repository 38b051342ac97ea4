/*
 * A single `QObject`, owned by the application, tracks the root menus given to `Watch`. It notes
 * the menu that is opening, and the one that closed last with its time. `MenuJustClosed` uses
 * these to decide whether a click should open a control's menu again. The same event filter makes
 * Tab close the whole menu chain and Space run the highlighted item, in root menus and in
 * sub-menus alike.
 */
#include "screen/controls/PopupListExt.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <chrono>

namespace screen {

TPopupListExt::TPopupListExt() : QObject(QCoreApplication::instance()) {
  // The default clock is `steady_clock`, so changes to the wall clock cannot shift the pause.
  Now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

TPopupListExt& TPopupListExt::Instance() {
  // `QPointer` makes a deleted instance read as null, so a new one is created.
  static QPointer<TPopupListExt> list;
  if (!list) list = new TPopupListExt();
  return *list;
}

namespace {

// The outermost open menu of a chain of sub-menus.
QMenu* TopMenu(QMenu* menu) {
  while (auto* parent = qobject_cast<QMenu*>(menu->parentWidget())) {
    if (!parent->isVisible()) break;
    menu = parent;
  }
  return menu;
}

}  // namespace

void TPopupListExt::Watch(QMenu* menu, bool root) {
  // The property stops a menu watched twice from getting a second filter and a second pair of
  // connections.
  if (menu->property("penvikWatched").toBool()) return;
  menu->setProperty("penvikWatched", true);
  menu->installEventFilter(this);
  if (!root) return;
  connect(menu, &QMenu::aboutToShow, this, [this, menu] { opening_ = menu; });
  connect(menu, &QMenu::aboutToHide, this, [this, menu] {
    // A hide is recorded only for the menu that last began opening; any other root's hide is
    // ignored.
    if (opening_ != menu) return;
    lastClosed_ = menu;
    closedAt_ = Now();
    opening_ = nullptr;
  });
}

bool TPopupListExt::eventFilter(QObject* watched, QEvent* event) {
  auto* menu = qobject_cast<QMenu*>(watched);
  if (menu && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
      TopMenu(menu)->close();
      return true;
    }
    if (key->key() == Qt::Key_Space) {
      // Space always counts as consumed, but only an enabled item without a sub-menu runs, after
      // the menu chain has closed.
      if (QAction* action = menu->activeAction(); action && action->isEnabled() && !action->menu()) {
        TopMenu(menu)->close();
        action->trigger();
      }
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool MenuJustClosed(QWidget* control) {
  TPopupListExt& list = TPopupListExt::Instance();
  QMenu* menu = control ? control->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
  if (!menu) return list.Opening() != nullptr;
  // Only the control's direct child menu is checked. Closed at 1000 and clicked at 1150, 150 < 200
  // holds, so the click does not reopen the menu.
  return list.LastClosed() == menu && list.Now() - list.ClosedAt() < MenuReopenPause;
}

}  // namespace screen
