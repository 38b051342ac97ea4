#include "platform/ui/WinHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <qpa/qwindowsysteminterface_p.h>
#include <thread>

#include "platform/ui/DialogService.h"
#include "platform/ui/KeyMap.h"
#include "library/text/Win1252.h"

namespace platform::ui {

namespace {

std::array<unsigned char, 256> g_keyState{};

QScreen* Screen() { return QGuiApplication::primaryScreen(); }

void InvokeOn(QWidget* widget, const char* method) {
  QWidget* target = widget ? widget : QApplication::focusWidget();
  if (target) QMetaObject::invokeMethod(target, method, Qt::DirectConnection);
}

}  // namespace

void ProcessAllMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void ProcessPaintMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

void DelayMs(int ms) { DelayMsPumping(ms, false); }

void DelayMsPumping(int ms, bool pump) {
  if (ms < 0) return;
  if (!pump) {
    // No event loop: timers, posted messages and input all wait meanwhile.
    QElapsedTimer timer;
    timer.start();
    for (qint64 left = ms + 1; left > 0; left = ms + 1 - timer.elapsed())
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
    return;
  }
  QEventLoop loop;
  QTimer::singleShot(ms + 1, &loop, &QEventLoop::quit);
  loop.exec();
}

namespace {
std::atomic<int> pendingDelayedActions{0};

// Counts a delayed action from its scheduling until its functor is gone: run,
// or dropped with its context.
struct PendingMark {
  PendingMark() { ++pendingDelayedActions; }
  ~PendingMark() { --pendingDelayedActions; }
  PendingMark(const PendingMark&) = delete;
  PendingMark& operator=(const PendingMark&) = delete;
};
}  // namespace

int PendingDelayedActions() { return pendingDelayedActions.load(); }

void RunAfter(QObject* context, int ms, std::function<void()> action) {
  auto mark = std::make_shared<PendingMark>();
  QTimer::singleShot(std::max(ms, 0), context, [action = std::move(action), mark] {
    try {
      action();
    } catch (const std::exception& e) {
      ReportException(e);
    } catch (...) {
      ReportUnknownException();
    }
  });
}

namespace {

bool IsKeyEvent(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

// Key input typed before a flush that reaches Qt only after it. On X11 the
// keys typed while the program was busy still sit in the display
// connection's reader when the flush runs; they arrive later, carrying the
// window system's time stamps. The filter drops every key stamped before
// the flush. The window system's clock is learned from the keys seen:
// stamp minus our monotonic time, at its largest, is the clock's offset
// less the smallest delivery delay, so the mark never lies after the flush
// and a key typed after it always passes.
class KeyFlushFilter : public QObject {
 public:
  static KeyFlushFilter& Instance() {
    static KeyFlushFilter* filter = [] {
      auto* f = new KeyFlushFilter(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(f);
      return f;
    }();
    return *filter;
  }

  void Learn(unsigned long stamp) {
    if (stamp == 0) return;
    qint64 offset = static_cast<qint64>(stamp) - Now();
    if (!offsetKnown_ || offset > offset_) offset_ = offset;
    offsetKnown_ = true;
  }

  void Mark() {
    if (!offsetKnown_) return;
    markSet_ = true;
    markedAt_ = Now();
    // Both clocks count whole milliseconds, so the learned offset can be one
    // too high; without the step back, a key stamped in the flush's own
    // millisecond would look older than the flush and be dropped.
    mark_ = static_cast<unsigned long>(markedAt_ + offset_ - 1);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsKeyEvent(event->type()) || !event->spontaneous()) return QObject::eventFilter(watched, event);
    unsigned long stamp = static_cast<QKeyEvent*>(event)->timestamp();
    Learn(stamp);
    if (markSet_) {
      // Stamps of X11 wrap at 32 bits: compare them as a difference. A key
      // stamped in the millisecond of the flush may have come after it: it stays.
      bool before = static_cast<std::int32_t>(static_cast<std::uint32_t>(stamp) - static_cast<std::uint32_t>(mark_)) < 0;
      if (before && Now() - markedAt_ < kMarkLifetimeMs) return true;
      markSet_ = false;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  using QObject::QObject;
  // A mark no key has passed for this long has nothing left to drop.
  static constexpr qint64 kMarkLifetimeMs = 60000;
  static qint64 Now() {
    static QElapsedTimer clock = [] {
      QElapsedTimer t;
      t.start();
      return t;
    }();
    return clock.elapsed();
  }

  bool offsetKnown_ = false;
  qint64 offset_ = 0;
  bool markSet_ = false;
  qint64 markedAt_ = 0;
  unsigned long mark_ = 0;
};

}  // namespace

void FlushKeyboardMessages() {
  // Keys the program posted itself.
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
  QCoreApplication::removePostedEvents(nullptr, QEvent::ShortcutOverride);
  // Keys the window system has handed to Qt and that wait for delivery;
  // everything else in that queue (mouse buttons, exposures) stays.
  KeyFlushFilter& filter = KeyFlushFilter::Instance();
  auto& queue = QWindowSystemInterfacePrivate::windowSystemEventQueue;
  while (auto* key = queue.peekAtFirstOfType(QWindowSystemInterfacePrivate::Key)) {
    filter.Learn(static_cast<QWindowSystemInterfacePrivate::KeyEvent*>(key)->timestamp);
    queue.remove(key);
  }
  // Keys still on their way from the window system.
  filter.Mark();
}

namespace {

// Eats the user's keys and mouse buttons while the queues are drained.
class InputEater : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!event->spontaneous()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }
};

}  // namespace

void FlushInputMessages() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  // Input waits in more than one place (the window system's connection,
  // Qt's queue of its events): the queues are run through with the input
  // eaten, everything else (paints, timers, posted messages) handled as the
  // window's loop would handle it next.
  InputEater eater;
  app->installEventFilter(&eater);
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&eater);
}

void SendCut(QWidget* widget) {
  if (auto* handler = dynamic_cast<ClipboardHandler*>(widget ? widget : QApplication::focusWidget()))
    handler->CutToClipboard();
  else
    InvokeOn(widget, "cut");
}

void SendCopy(QWidget* widget) {
  if (auto* handler = dynamic_cast<ClipboardHandler*>(widget ? widget : QApplication::focusWidget()))
    handler->CopyToClipboard();
  else
    InvokeOn(widget, "copy");
}

void SendPaste(QWidget* widget) {
  if (!ClipboardHoldsText()) return;
  if (auto* handler = dynamic_cast<ClipboardHandler*>(widget ? widget : QApplication::focusWidget()))
    handler->PasteFromClipboard();
  else
    InvokeOn(widget, "paste");
}

bool IsPasteKey(int key, TShiftState shift) {
  return (key == VkOfChar('V') && HasCtrl(shift) && !HasAlt(shift)) ||
         (key == VK_INSERT && HasShift(shift) && !HasCtrl(shift) && !HasAlt(shift));
}

bool ClipboardHoldsText() { return !QGuiApplication::clipboard()->text().isEmpty(); }

namespace {
std::function<std::optional<QString>()>& SelectionSource() {
  static std::function<std::optional<QString>()> source;
  return source;
}
}  // namespace

std::optional<QString> PrimarySelectionText() {
  if (SelectionSource()) return SelectionSource()();
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) return std::nullopt;
  return clipboard->text(QClipboard::Selection);
}

void SetPrimarySelectionSource(std::function<std::optional<QString>()> source) {
  SelectionSource() = std::move(source);
}

bool AnyClipboardFormat(const std::vector<std::string>& mimeTypes) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return false;
  for (const std::string& type : mimeTypes)
    if (data->hasFormat(QString::fromStdString(type))) return true;
  return false;
}

void CopyFilesToClipboard(const std::vector<std::string>& fileNames) {
  QList<QUrl> urls;
  QStringList names;
  for (const std::string& name : fileNames) {
    QString path = QString::fromStdString(kor::Win1252ToUtf8(name));
    urls << QUrl::fromLocalFile(path);
    names << path;
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setText(names.join('\n'));
  QGuiApplication::clipboard()->setMimeData(data);
}

TShiftState CurrentShiftState() { return ShiftStateOf(QGuiApplication::queryKeyboardModifiers()); }

bool IsKeyDown(int vk) {
  if (vk < 0 || vk > 255) return false;
  if (g_keyState[static_cast<std::size_t>(vk)] & 0x80) return true;
  TShiftState s = CurrentShiftState();
  switch (vk) {
    case VK_SHIFT: return HasShift(s);
    case VK_CONTROL: return HasCtrl(s);
    case VK_MENU: return HasAlt(s);
    default: return false;
  }
}

unsigned char SetKeyState(int vk, unsigned char state) {
  if (vk < 0 || vk > 255) return 0;
  unsigned char old = g_keyState[static_cast<std::size_t>(vk)];
  g_keyState[static_cast<std::size_t>(vk)] = state;
  return old;
}

namespace {
void SendKey(QWidget* widget, int vk, Qt::KeyboardModifiers modifiers) {
  QWidget* target = widget ? widget : QApplication::focusWidget();
  if (!target) return;
  bool keypad = vk >= VK_NUMPAD0 && vk <= VK_DIVIDE;
  if (keypad) modifiers |= Qt::KeypadModifier;
  QKeyEvent event(QEvent::KeyPress, QtKeyOfVirtualKey(vk), modifiers);
  QCoreApplication::sendEvent(target, &event);
}
}  // namespace

void SendKeyDown(QWidget* widget, int vk) {
  Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers();
  if (IsKeyDown(VK_CONTROL)) modifiers |= Qt::ControlModifier;
  if (IsKeyDown(VK_SHIFT)) modifiers |= Qt::ShiftModifier;
  SendKey(widget, vk, modifiers);
}

void SendCalculatorKey(QWidget* widget, char c) {
  ProcessAllMessages();
  int vk;
  switch (c) {
    case 0: vk = VK_F12; break;
    case '%': vk = VK_5; break;
    case '*':
    case 'x':
    case 'X': vk = VK_MULTIPLY; break;
    case '+': vk = VK_ADD; break;
    case '-': vk = VK_SUBTRACT; break;
    case '/': vk = VK_DIVIDE; break;
    default: return;
  }
  unsigned char old = SetKeyState(VK_CONTROL, 0x80);
  try {
    SendKey(widget, vk, Qt::ControlModifier);
  } catch (...) {
    SetKeyState(VK_CONTROL, old);
    throw;
  }
  SetKeyState(VK_CONTROL, old);
}

int GetFullScreenHeight() {
  QScreen* screen = Screen();
  int caption = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
  return (screen ? screen->availableGeometry().height() : 768) + caption;
}

int GetFullScreenWidth() {
  QScreen* screen = Screen();
  return screen ? screen->availableGeometry().width() : 1024;
}

int GetColorDepth() {
  static int depth = Screen() ? Screen()->depth() : 24;
  return depth;
}

void PixelsToHiMetric(int x, int y, int& xOut, int& yOut) {
  QScreen* screen = Screen();
  double dpiX = screen ? screen->logicalDotsPerInchX() : 96;
  double dpiY = screen ? screen->logicalDotsPerInchY() : 96;
  xOut = static_cast<int>(std::lround(x * 2540.0 / dpiX));
  yOut = static_cast<int>(std::lround(y * 2540.0 / dpiY));
}

bool PointInRectIncl(int x, int y, const QRect& rect) {
  return x >= rect.left() && x <= rect.left() + rect.width() && y >= rect.top() && y <= rect.top() + rect.height();
}

std::vector<std::string> GetFontNames() {
  std::vector<std::string> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(kor::Utf8ToWin1252(family.toStdString()));
  return names;
}

std::string FirstInstalledFont(const std::vector<std::string>& candidates) {
  std::vector<std::string> installed = GetFontNames();
  for (const std::string& candidate : candidates)
    for (const std::string& name : installed)
      if (kor::CompareText1252(candidate, name) == 0) return candidate;
  return {};
}

}  // namespace platform::ui
