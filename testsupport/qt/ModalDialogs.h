#pragma once
// Acts on the next modal dialog of a kind as soon as it shows, so a test can
// read what a real Qt dialog shows and answer it with the mouse as a user does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>

namespace platform::ui::testing {

// Runs `action` once on the first visible modal dialog of type T; returns the
// watching timer, which a test may stop.
template <class T>
QTimer* OnNextModal(std::function<void(T&)> action) {
  auto* timer = new QTimer(qApp);
  timer->setObjectName("penvik-modal-watch");
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
    T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    action(*dialog);
  });
  timer->start();
  return timer;
}

// Stops the watches that found no dialog, so none acts in a later test.
inline void StopWatchingModals() {
  for (QTimer* timer : qApp->findChildren<QTimer*>("penvik-modal-watch", Qt::FindDirectChildrenOnly)) delete timer;
}

// The text a button shows: its caption without the marks of its hot key.
inline QString ShownText(const QAbstractButton& button) { return QString(button.text()).remove('&'); }

// Clicks the visible button of `dialog` that shows `text`; false when there is none.
inline bool ClickButton(QWidget& dialog, const QString& text) {
  for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
    if (button->isVisible() && ShownText(*button) == text) {
      QTest::mouseClick(button, Qt::LeftButton);
      return true;
    }
  return false;
}

// Answers `dialog` with its button that shows `text`; a dialog without such a
// button fails the test and is closed, so the test goes on.
inline void Answer(QDialog& dialog, const QString& text) {
  if (ClickButton(dialog, text)) return;
  ADD_FAILURE() << "no button " << text.toStdString();
  dialog.reject();
}

}  // namespace platform::ui::testing
