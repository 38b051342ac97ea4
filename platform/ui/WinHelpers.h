#pragma once
// Window-thread services many parts share: running waiting events, dropping
// queued keyboard input, the clipboard, key state, screen metrics and fonts.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys/VirtualKeys.h"

namespace platform::ui {

// ---- The event queue ---------------------------------------------------------

void ProcessAllMessages();
// Runs waiting paint and other non-input events only.
void ProcessPaintMessages();
// Waits `ms` milliseconds without spinning; with `pump`, events keep running meanwhile.
void DelayMs(int ms);
void DelayMsPumping(int ms, bool pump);
// Runs `action` on the window thread once `ms` milliseconds have passed,
// without blocking meanwhile; nothing runs when `context` is gone by then.
// Simulated clicks use it for the gap between button-down and button-up and
// for the time a button shows its pressed look.
void RunAfter(QObject* context, int ms, std::function<void()> action);
// How many actions given to RunAfter have neither run nor been dropped yet;
// tests wait for none instead of guessing a time.
int PendingDelayedActions();
// Drops every queued key press and release without handling it.
void FlushKeyboardMessages();
// Drops every key and mouse button the user gave while a piece of work ran
// without handling them, so none is taken as a new command once the work is
// done; the rest of the window's events are handled meanwhile.
void FlushInputMessages();
// Drops every queued key and mouse button without handling it: what the
// user typed and clicked while a piece of work ran is not taken as a new
// command once it is done.
void FlushInputMessages();

// ---- Clipboard ----------------------------------------------------------------

// Cut, copy and paste of a widget that is no text edit, such as a grid.
class ClipboardHandler {
 public:
  virtual ~ClipboardHandler() = default;
  virtual void CutToClipboard() = 0;
  virtual void CopyToClipboard() = 0;
  virtual void PasteFromClipboard() = 0;
};

// Cut, copy or paste in the widget (the focused widget when none is given).
// A paste of nothing (no text on the clipboard, or an empty one) does
// nothing: it would only delete what is selected.
void SendCut(QWidget* widget = nullptr);
void SendCopy(QWidget* widget = nullptr);
void SendPaste(QWidget* widget = nullptr);
// Ctrl+V or Shift+Insert, the keys that paste.
bool IsPasteKey(int key, TShiftState shift);
// Whether the clipboard holds a text that is not empty.
bool ClipboardHoldsText();
// The primary selection of X11 and Wayland desktops: the text selected
// last in any program, which a middle click pastes. None where the desktop
// keeps no primary selection: a middle click pastes nothing there.
std::optional<QString> PrimarySelectionText();
// Stands `source` in for the desktop's primary selection (a test's own,
// where the platform keeps none); an empty function gives it back.
void SetPrimarySelectionSource(std::function<std::optional<QString>()> source);
// Whether the clipboard holds any of the MIME types ("text/plain", "text/uri-list" ...).
bool AnyClipboardFormat(const std::vector<std::string>& mimeTypes);
// Puts the files on the clipboard as a file drop (text/uri-list). Names are
// Windows-1252 paths.
void CopyFilesToClipboard(const std::vector<std::string>& fileNames);

// ---- Keyboard -------------------------------------------------------------------

// Whether the key is down: modifiers from the keyboard, other keys from the
// state set by SetKeyState.
bool IsKeyDown(int vk);
// Sets the key's state byte (bit 7 = down) and returns the old byte.
unsigned char SetKeyState(int vk, unsigned char state);
// The modifiers now held, as a shift state.
TShiftState CurrentShiftState();
// Sends a key press of the key to the widget (the focused widget when none is given).
void SendKeyDown(QWidget* widget, int vk);
// Sends the Ctrl+key that asks a number field for the calculator: "" or
// character 0 -> F12, "%" -> 5, "*"/"x"/"X" -> multiply, "+", "-", "/" ->
// the numeric-pad keys; any other character sends nothing.
void SendCalculatorKey(QWidget* widget, char c);

// ---- Screen and fonts ---------------------------------------------------------

int GetFullScreenHeight();
int GetFullScreenWidth();
int GetColorDepth();
void PixelsToHiMetric(int x, int y, int& xOut, int& yOut);
bool PointInRectIncl(int x, int y, const QRect& rect);
std::vector<std::string> GetFontNames();
// The first candidate that names an installed font family, without regard to case.
std::string FirstInstalledFont(const std::vector<std::string>& candidates);

}  // namespace platform::ui
