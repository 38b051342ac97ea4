#include "platform/ui/PostedMessages.h"

#include <QCoreApplication>

namespace platform::ui {

const KorMessageEvent* KorMessageEvent::From(const QEvent* event) {
  if (!event || event->type() <= QEvent::User || event->type() > QEvent::MaxUser) return nullptr;
  return dynamic_cast<const KorMessageEvent*>(event);
}

void PostMessage(QObject* receiver, int message, std::intptr_t wParam, std::intptr_t lParam) {
  QCoreApplication::postEvent(receiver, new KorMessageEvent(message, wParam, lParam));
}

void FlushQueuedMessages(int message) { RemoveQueuedMessage(nullptr, message); }

void RemoveQueuedMessage(QObject* receiver, int message) {
  // A window's queue holds its children's messages too, so a panel's queued
  // rebuild goes with its form's. Qt keeps no quit message in the queue, so
  // nothing needs to be posted again.
  QEvent::Type type = KorMessageEvent::TypeOf(message);
  QCoreApplication::removePostedEvents(receiver, type);
  if (receiver)
    for (QObject* child : receiver->findChildren<QObject*>()) QCoreApplication::removePostedEvents(child, type);
}

}  // namespace platform::ui
