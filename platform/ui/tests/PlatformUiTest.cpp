/*
 * Tests the platform layer's shared window-thread services through real Qt objects: posted
 * messages and their removal, the mapping from Qt keys to virtual keys and characters, calculator
 * keys and key state, the flushes of queued input, delayed actions, the clipboard, colours, errors
 * shown through the dialog service, and the screen and font helpers. Receiver and InputWindow note
 * what actually reaches them. Input that stands for the user's is queued through
 * QWindowSystemInterface, with asynchronous delivery, so it waits in Qt's window-system queue
 * until events are processed, where input from the window system would wait.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <algorithm>
#include <chrono>
#include <thread>
#include <stdexcept>
#include <vector>

#include "platform/ui/Colors.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/KeyMap.h"
#include "platform/ui/PostedMessages.h"
#include "platform/ui/WinHelpers.h"

using namespace platform::ui;

namespace {

void App() {}

// Notes posted messages by number, and key presses as a virtual key plus modifiers. KeypadModifier
// is masked off, so a numeric-pad key sent with Ctrl compares equal to Qt::ControlModifier alone.
class Receiver : public QWidget {
 public:
  std::vector<int> messages;
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

 protected:
  bool event(QEvent* e) override {
    // From gives null for any event that is not a posted message; posted messages are taken here
    // and never reach QWidget::event.
    if (const KorMessageEvent* m = KorMessageEvent::From(e)) {
      messages.push_back(m->Message());
      return true;
    }
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      keys.emplace_back(VirtualKeyOf(*k), k->modifiers() & ~Qt::KeypadModifier);
      return true;
    }
    return QWidget::event(e);
  }
};

// Stands in for the dialog service: every MessageBox records its caption and text and answers
// mbOK, and the other dialogs do nothing.
struct RecordingDialogs : DialogService {
  std::vector<std::pair<std::string, std::string>> boxes;
  int MessageBox(QWidget*, const std::string& caption, const std::string& text, TBoxType, TBoxIcon) override {
    boxes.emplace_back(caption, text);
    return mbOK;
  }
  std::string FileDialog(QWidget*, const TFileDialogRequest&) override { return {}; }
  void ShowWait(const std::string&, const std::string&, int, int) override {}
  void HideWait() override {}
  bool WaitShown() const override { return false; }
};

}  // namespace

// The removal drops both queued WM_USER + 2 messages, whatever their parameters, and keeps WM_USER
// + 1. The one posted after the removal still arrives, so the order seen is + 1, then + 2.
TEST(PostedMessages, RemovingQueuedDuplicatesKeepsOtherMessages) {
  App();
  Receiver r;
  PostMessage(&r, WM_USER + 2, 0, 7);
  PostMessage(&r, WM_USER + 1);
  PostMessage(&r, WM_USER + 2, 1, 0);
  RemoveQueuedMessage(&r, WM_USER + 2);
  PostMessage(&r, WM_USER + 2);
  QCoreApplication::processEvents();
  EXPECT_EQ(r.messages, (std::vector<int>{WM_USER + 1, WM_USER + 2}));
}

// Flushing by number reaches every receiver's queue: a loses its only message, and b keeps WM_USER
// + 1.
TEST(PostedMessages, FlushingAMessageNumberReachesEveryReceiver) {
  App();
  Receiver a, b;
  PostMessage(&a, WM_USER + 2);
  PostMessage(&b, WM_USER + 2);
  PostMessage(&b, WM_USER + 1);
  FlushQueuedMessages(WM_USER + 2);
  QCoreApplication::processEvents();
  EXPECT_TRUE(a.messages.empty());
  EXPECT_EQ(b.messages, std::vector<int>{WM_USER + 1});
}

TEST(KeyMap, QtKeysToVirtualKeys) {
  struct Case {
    int qt;
    bool keypad;
    int vk;
  } cases[] = {
      {Qt::Key_A, false, 'A'},          {Qt::Key_7, false, VK_7},          {Qt::Key_7, true, VK_NUMPAD0 + 7},
      {Qt::Key_Plus, true, VK_ADD},     {Qt::Key_Plus, false, VK_OEM_PLUS}, {Qt::Key_Minus, false, VK_OEM_MINUS},
      {Qt::Key_Slash, true, VK_DIVIDE}, {Qt::Key_F12, false, VK_F12},       {Qt::Key_Return, false, VK_RETURN},
      {Qt::Key_Enter, true, VK_RETURN}, {Qt::Key_Backtab, false, VK_TAB},   {Qt::Key_PageDown, false, VK_NEXT},
      {Qt::Key_Delete, false, VK_DELETE}, {Qt::Key_Escape, false, VK_ESCAPE},
  };
  // The keypad flag picks between the numeric-pad key and the main-keyboard key: Key_7 gives VK_7
  // or VK_NUMPAD0 + 7, and Key_Plus gives VK_OEM_PLUS or VK_ADD. Backtab gives VK_TAB, and keypad
  // Enter gives VK_RETURN.
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyOfQtKey(c.qt, c.keypad), c.vk) << c.qt;
  EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier), ssShift | ssCtrl);
}

// CharOf gives one Windows-1252 byte for the event's text: U+00E5 gives 0xE5, and the euro sign
// U+20AC gives 0x80. Backspace gives '\b', and Left, which has no text, gives 0.
TEST(KeyMap, CharactersAreWindows1252) {
  App();
  QKeyEvent aring(QEvent::KeyPress, Qt::Key_Aring, Qt::NoModifier, QString(QChar(0x00E5)));
  EXPECT_EQ(CharOf(aring), '\xE5');
  QKeyEvent euro(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x20AC)));
  EXPECT_EQ(CharOf(euro), '\x80');
  QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  EXPECT_EQ(CharOf(back), '\b');
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  EXPECT_EQ(CharOf(left), 0);
}

TEST(Keyboard, CalculatorKeysAreSentWithCtrl) {
  App();
  Receiver r;
  SendCalculatorKey(&r, '+');
  SendCalculatorKey(&r, 'x');
  SendCalculatorKey(&r, 0);
  SendCalculatorKey(&r, '%');
  // 'a' is no calculator character and sends nothing, so five calls give four keys.
  SendCalculatorKey(&r, 'a');
  ASSERT_EQ(r.keys.size(), 4u);
  EXPECT_EQ(r.keys[0].first, VK_ADD);
  EXPECT_EQ(r.keys[1].first, VK_MULTIPLY);
  EXPECT_EQ(r.keys[2].first, VK_F12);
  EXPECT_EQ(r.keys[3].first, VK_5);
  for (auto& k : r.keys) EXPECT_EQ(k.second, Qt::ControlModifier);
  // SetKeyState returns the old byte, so 0 shows that Ctrl was not left down after the keys were
  // sent.
  EXPECT_EQ(SetKeyState(VK_CONTROL, 0), 0);  // the Ctrl state was put back
  EXPECT_EQ(SetKeyState(VK_F5, 0x80), 0);
  EXPECT_TRUE(IsKeyDown(VK_F5));
  // F5 is put back to up, so no later test sees it held.
  SetKeyState(VK_F5, 0);
}

TEST(Keyboard, FlushDropsQueuedKeys) {
  App();
  Receiver r;
  QCoreApplication::postEvent(&r, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
  PostMessage(&r, WM_USER + 6);
  // The flush drops the queued key press but not the posted message, which still arrives.
  FlushKeyboardMessages();
  QCoreApplication::processEvents();
  EXPECT_TRUE(r.keys.empty());
  EXPECT_EQ(r.messages.size(), 1u);
}

namespace {
// A window that notes the keys, mouse buttons and messages it receives, in order.
class InputWindow : public QWidget {
 public:
  std::vector<std::string> received;

 protected:
  bool event(QEvent* e) override {
    if (KorMessageEvent::From(e)) received.push_back("message");
    if (e->type() == QEvent::KeyPress)
      received.push_back("key " + static_cast<QKeyEvent*>(e)->text().toStdString());
    if (e->type() == QEvent::MouseButtonPress) received.push_back("mouse");
    return QWidget::event(e);
  }
};

// Queues a key press and release the way the window system hands them to Qt.
// The window system's time of an event now, counted from 1: a stamp of 0
// is no time at all, and the first millisecond after the start would give it.
ulong StampNow() { return static_cast<ulong>(QWindowSystemInterfacePrivate::eventTime.elapsed()) + 1; }

// With asynchronous delivery nothing reaches the widget until events are processed. A stamp of 0
// means now; a test gives an earlier stamp to date a key before a flush that the key only reaches
// after.
void TypeKey(QWindow* window, Qt::Key key, const char* text, ulong stamp = 0) {
  if (stamp == 0) stamp = StampNow();
  for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, stamp, type, key, Qt::NoModifier, QString::fromLatin1(text));
}
}  // namespace

TEST(Keyboard, FlushDropsTypedKeysAndDeliversNothingElse) {
  InputWindow w;
  w.setFocusPolicy(Qt::StrongFocus);
  w.resize(100, 100);
  w.show();
  QApplication::setActiveWindow(&w);
  w.setFocus();
  // Three rounds of event handling let the window show and take the focus before input is queued.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QWindow* window = w.windowHandle();
  ASSERT_NE(window, nullptr);

  // Typed before the flush: a key, a mouse button, another key; and a
  // message the program posted.
  TypeKey(window, Qt::Key_A, "a");
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  TypeKey(window, Qt::Key_B, "b");
  PostMessage(&w, WM_USER + 6);
  FlushKeyboardMessages();
  EXPECT_TRUE(w.received.empty());  // the flush itself delivers nothing
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // The message and the mouse press come through different queues, so they are sorted before they
  // are compared.
  std::sort(w.received.begin(), w.received.end());  // the two queues run in either order
  EXPECT_EQ(w.received, (std::vector<std::string>{"message", "mouse"}));

  // Typed after the flush: delivered.
  w.received.clear();
  TypeKey(window, Qt::Key_C, "c");
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.received, (std::vector<std::string>{"key c"}));

  // A key typed before a flush that the window system hands over only
  // after it (as X11 does with keys still in its reader) is dropped too.
  w.received.clear();
  // The stamp is taken and then 50 ms pass before the flush. Key d, handed over after the flush
  // but carrying that older stamp, is dropped; key e, stamped after the flush, is delivered.
  ulong typedBefore = StampNow();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  FlushKeyboardMessages();
  TypeKey(window, Qt::Key_D, "d", typedBefore);
  TypeKey(window, Qt::Key_E, "e");
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.received, (std::vector<std::string>{"key e"}));
}

// What the user typed and clicked while a piece of work ran is dropped by
// the flush at its end, keys and mouse buttons alike; what the program
// posted itself is handled meanwhile, and a key typed after the flush is
// taken.
TEST(Keyboard, InputFlushDropsKeysAndClicksAndHandlesTheRest) {
  InputWindow w;
  w.setFocusPolicy(Qt::StrongFocus);
  w.resize(100, 100);
  w.show();
  QApplication::setActiveWindow(&w);
  w.setFocus();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QWindow* window = w.windowHandle();
  ASSERT_NE(window, nullptr);
  // One click is a press with the left button held, then a release with no button held, both for
  // the left button.
  auto click = [&] {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
      QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
          window, QPointF(5, 5), QPointF(5, 5), type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
          Qt::LeftButton, type);
  };
  TypeKey(window, Qt::Key_A, "a");
  click();
  click();
  TypeKey(window, Qt::Key_Return, "\r");
  PostMessage(&w, WM_USER + 6);
  FlushInputMessages();
  // No event handling is called between the flush and this check. The posted message was delivered
  // during FlushInputMessages itself, while both keys and both clicks were dropped.
  EXPECT_EQ(w.received, (std::vector<std::string>{"message"}));

  w.received.clear();
  TypeKey(window, Qt::Key_C, "c");
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(w.received, (std::vector<std::string>{"key c"}));
}

// DelayMs without pumping handles neither the zero-delay action nor the posted message; both run
// at the next processEvents.
TEST(EventQueue, DelayWithoutPumpingHandlesNothing) {
  Receiver r;
  bool ran = false;
  RunAfter(&r, 0, [&] { ran = true; });
  PostMessage(&r, WM_USER + 3);
  DelayMs(20);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(r.messages.empty());
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_EQ(r.messages, std::vector<int>{WM_USER + 3});
}

TEST(EventQueue, RunAfterWaitsWithoutBlocking) {
  Receiver r;
  bool ran = false;
  RunAfter(&r, 30, [&] { ran = true; });
  EXPECT_FALSE(ran);  // nothing blocked: the call came straight back
  QElapsedTimer clock;
  clock.start();
  while (!ran && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(ran);
  EXPECT_GE(clock.elapsed(), 20);
  {
    // gone is destroyed at the end of the block, before any event is handled, so its action, which
    // would reset ran, is dropped and ran stays true.
    Receiver gone;
    RunAfter(&gone, 0, [&] { ran = false; });
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);  // the context went first: the action never ran
}

TEST(Clipboard, FilesGoOnTheClipboardAsUris) {
  App();
  CopyFilesToClipboard({"/tmp/a.pvk", "/tmp/b\xE5.pvk"});
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->urls().size(), 2);
  // The Windows-1252 byte 0xE5 in the second name comes back as the same letter, U+00E5, in the
  // URL's local path.
  EXPECT_EQ(data->urls()[1].toLocalFile(), QString::fromUtf8("/tmp/b\xC3\xA5.pvk"));
  // True when any one of the listed types is on the clipboard; the first one is not.
  EXPECT_TRUE(AnyClipboardFormat({"application/x-none", "text/uri-list"}));
}

TEST(Colors, SystemColoursResolve) {
  // ColorToRGB packs red in the low byte and blue in the high one: clNavy, blue 128, gives
  // 0x800000.
  EXPECT_EQ(ColorToRGB(clBtnFace), RGBColor(240, 240, 240));
  EXPECT_EQ(ColorToRGB(clNavy), 0x800000);
  EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
  EXPECT_EQ(FromQColor(QColor(1, 2, 3)), RGBColor(1, 2, 3));
}

TEST(Dialogs, ExceptionsAreShownThroughTheService) {
  App();
  RecordingDialogs dialogs;
  SetDialogService(&dialogs);
  // GuardEvent catches the exception, shows its text with the caption "Feil!" through the service,
  // and returns false. The service is reset to nullptr straight after, so nothing later uses this
  // local object.
  bool ok = GuardEvent([] { throw std::runtime_error("Noe gikk galt"); });
  SetDialogService(nullptr);
  EXPECT_FALSE(ok);
  ASSERT_EQ(dialogs.boxes.size(), 1u);
  EXPECT_EQ(dialogs.boxes[0].first, "Feil!");
  EXPECT_EQ(dialogs.boxes[0].second, "Noe gikk galt");
}

TEST(Screen, PointsAndFonts) {
  App();
  // Both edges are inclusive: QRect(0, 0, 10, 20) has right() 9 and bottom() 19, yet (10, 20)
  // counts as inside and (11, 20) does not.
  EXPECT_TRUE(PointInRectIncl(10, 20, QRect(0, 0, 10, 20)));
  EXPECT_FALSE(PointInRectIncl(11, 20, QRect(0, 0, 10, 20)));
  // The candidate is returned as it was written ("dejavu sans", in lower case), not as the
  // installed family is spelled; an empty string when none of them is installed.
  EXPECT_EQ(FirstInstalledFont({"Ingen slik skrift", "dejavu sans", "Liberation Sans"}), "dejavu sans");
  EXPECT_EQ(FirstInstalledFont({"Ingen slik skrift"}), "");
  int x = 0, y = 0;
  PixelsToHiMetric(96, 48, x, y);
  EXPECT_GT(x, 0);
  EXPECT_GT(GetFullScreenWidth(), 0);
}
