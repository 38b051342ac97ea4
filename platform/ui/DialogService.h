#pragma once
// Every message box, file dialog and wait window of Penvik goes through one
// dialog service, so tests can put their own in its place and never block on
// a modal window. Texts are Windows-1252; the Qt service converts at the edge.
// File names are not texts: they are the system's own (UTF-8) names from the
// dialog to the disk and back.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

// Button ordinals, as answers and as bits of a button set (bit n for ordinal n).
enum TMsgButton : int { mbYes = 0, mbNo = 1, mbOK = 2, mbCancel = 3, mbAbort = 4, mbRetry = 5, mbIgnore = 6 };

// Box types: which buttons a message box offers.
enum TBoxType : int {
  btOk = 0,
  btOkCancel = 1,
  btAbortRetryIgnore = 2,
  btYesNoCancel = 3,
  btYesNo = 4,
  btRetryCancel = 5,
};
enum TBoxIcon : int { biNone = 0, biError = 16, biQuestion = 32, biWarning = 48, biInformation = 64 };

struct TFileDialogRequest {
  std::string caption;           // Windows-1252
  std::string folder;            // start folder (a system name)
  std::string fileName;          // proposed name (a system name)
  std::string filter;            // Windows-1252: "Tekst (*.txt)|*.txt|Alle (*.*)|*.*"
  std::string defaultExtension;  // "pvk": added to a typed name without one
  bool save = false;
};

// The print dialog's question and answer: a printer among the queues, and copies.
struct TPrintDialogRequest {
  std::vector<std::string> printers;
  std::string printer;  // proposed, and chosen
  int copies = 1;
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Shows a modal message box; `text` holds line feeds for its line breaks.
  // Returns the button pressed as an ordinal.
  virtual int MessageBox(QWidget* parent, const std::string& caption, const std::string& text, TBoxType type,
                         TBoxIcon icon) = 0;
  // The same box with `defaultButton` the one that Enter presses, where
  // the first button would drop what the user made.
  virtual int MessageBoxDefault(QWidget* parent, const std::string& caption, const std::string& text, TBoxType type,
                                TBoxIcon icon, TMsgButton defaultButton) {
    (void)defaultButton;
    return MessageBox(parent, caption, text, type, icon);
  }
  // The chosen file name (a system name); "" when the user cancelled. A save
  // dialog asks before it names an existing file, the default extension
  // already added.
  virtual std::string FileDialog(QWidget* parent, const TFileDialogRequest& request) = 0;
  // The modeless wait window: one at a time. `text` holds line feeds.
  virtual void ShowWait(const std::string& caption, const std::string& text, int width, int height) = 0;
  virtual void HideWait() = 0;
  virtual bool WaitShown() const = 0;
  // Asks for a printer and the number of copies; false when cancelled. A
  // service without its own print dialog cancels.
  virtual bool PrintDialog(QWidget* parent, TPrintDialogRequest& request) {
    (void)parent;
    (void)request;
    return false;
  }
};

// The service in use: the Qt one unless a test installed its own.
DialogService& Dialogs();
// Installs a service (nullptr puts the Qt service back). The caller keeps ownership.
void SetDialogService(DialogService* service);
std::unique_ptr<DialogService> MakeQtDialogService();

// Shows the text of an exception that reached an event handler; nothing may
// escape a Qt event handler.
void ReportException(const std::exception& error);
void ReportUnknownException();

// Runs `handler`, showing any exception through the dialog service.
template <class F>
bool GuardEvent(F&& handler) {
  try {
    handler();
    return true;
  } catch (const std::exception& e) {
    ReportException(e);
  } catch (...) {
    ReportUnknownException();
  }
  return false;
}

}  // namespace platform::ui
