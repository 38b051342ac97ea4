#pragma once
// Knows which pop-up menu is opening and which closed last, and when (on a
// monotonic clock), so that the click that closes an open drop-down menu
// does not open it again. In open menus Tab closes the menu and a blank runs
// the highlighted item.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>

namespace screen {

class TPopupListExt : public QObject {
 public:
  // The one list; menus join it with Watch().
  static TPopupListExt& Instance();

  // A root menu is noted when it opens and closes; sub-menus get the keys only.
  void Watch(QMenu* menu, bool root = true);
  QMenu* Opening() const { return opening_; }
  QMenu* LastClosed() const { return lastClosed_; }
  std::int64_t ClosedAt() const { return closedAt_; }

  // Milliseconds of a monotonic clock; tests put their own in its place.
  std::function<std::int64_t()> Now;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TPopupListExt();

  QPointer<QMenu> opening_;
  QPointer<QMenu> lastClosed_;
  std::int64_t closedAt_ = 0;
};

// How long after closing a menu a click on its control does not reopen it.
constexpr int MenuReopenPause = 200;

// The control's pop-up menu (its first child menu) closed less than 200 ms
// ago; for a control without a menu, whether any menu is opening right now.
bool MenuJustClosed(QWidget* control);

}  // namespace screen
