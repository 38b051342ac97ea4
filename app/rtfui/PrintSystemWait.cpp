/*
 * Puts a wait window on the print system's waiting callbacks. While a request waits, WhileWaiting
 * is called with the time waited so far; the window is made once 400 ms have passed, events are
 * processed, and returning false ends the wait once the user cancels. Answered destroys the window
 * when the answer comes, so the next wait starts without one. The single window is shared through
 * Shown().
 */
#include "app/rtfui/PrintSystemWait.h"

#include <QApplication>
#include <QVBoxLayout>
#include <memory>

#include "platform/sys/PrintQueues.h"
#include "screen/forms/KorForm.h"

namespace rtfui {

namespace {

// A quick answer shows no window.
constexpr std::chrono::milliseconds kShownAfter{400};

// One window at most exists at a time, kept in this function-local static between calls.
std::unique_ptr<TPrintSystemWait>& Shown() {
  static std::unique_ptr<TPrintSystemWait> window;
  return window;
}

bool WhileWaiting(std::chrono::milliseconds waited) {
  std::unique_ptr<TPrintSystemWait>& window = Shown();
  if (!window && waited >= kShownAfter) {
    window = std::make_unique<TPrintSystemWait>(screen::MainForm());
    window->show();
  }
  // Only the window's button takes input while the print system is waited
  // for: nothing else may start another request under this one.
  QCoreApplication::processEvents(window ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  // True keeps waiting; false, after Avbryt or any other reject, ends the wait.
  return !window || !window->Cancelled();
}

void Answered() { Shown().reset(); }

}  // namespace

TPrintSystemWait::TPrintSystemWait(QWidget* owner) : QDialog(owner) {
  setWindowTitle("Utskrift");
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  laText = new QLabel(QString::fromUtf8("Venter p\u00e5 svar fra utskriftssystemet ..."), this);
  btCancel = new QPushButton("Avbryt", this);
  layout->addWidget(laText);
  layout->addWidget(btCancel, 0, Qt::AlignHCenter);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The flag is set on every reject, so the close button and Escape cancel as well.
  connect(this, &QDialog::rejected, this, [this] { cancelled_ = true; });
}

void InstallPrintSystemWait() {
  // Starts from the current settings and replaces only the two callbacks, so the other fields are
  // kept as they are.
  platform::sys::TPrintWaiting waiting = platform::sys::PrintWaiting();
  waiting.onWait = &WhileWaiting;
  waiting.onAnswer = &Answered;
  platform::sys::SetPrintWaiting(waiting);
}

}  // namespace rtfui
