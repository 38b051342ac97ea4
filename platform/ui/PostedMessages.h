#pragma once
// Posted window messages on Qt: a message number with two parameters travels
// as a custom event whose type is derived from the number, so that removing
// queued duplicates of one message number leaves the others alone.
#include <QEvent>
#include <QObject>
#include <cstdint>

namespace platform::ui {

constexpr int WM_USER = 1024;

class KorMessageEvent : public QEvent {
 public:
  KorMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam)
      : QEvent(TypeOf(message)), message_(message), wParam_(wParam), lParam_(lParam) {}

  int Message() const { return message_; }
  std::intptr_t WParam() const { return wParam_; }
  std::intptr_t LParam() const { return lParam_; }

  static QEvent::Type TypeOf(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }
  // The message carried by an event, or nullptr when it is no posted message.
  static const KorMessageEvent* From(const QEvent* event);

 private:
  int message_;
  std::intptr_t wParam_;
  std::intptr_t lParam_;
};

// Queues the message for the receiver; it is handled once the event loop runs.
void PostMessage(QObject* receiver, int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
// Removes every queued message with this number, whoever it was posted to.
void FlushQueuedMessages(int message);
// Removes the queued messages with this number for the receiver and its
// children (for every receiver when it is null).
void RemoveQueuedMessage(QObject* receiver, int message);

}  // namespace platform::ui
