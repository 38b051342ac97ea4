/*
 * Wraps another dialog service and passes each call on with its arguments unchanged. The two
 * message-box calls first write "Melding: caption: text" to the log. The entry comes before the
 * box is shown, and the button the user presses is not logged.
 */
#include "app/main/LoggedDialogs.h"

#include <utility>

#include "library/files/KorLog.h"

namespace app {

using platform::ui::DialogService;

TLoggedDialogs::TLoggedDialogs(std::unique_ptr<DialogService> shown) : shown_(std::move(shown)) {}

int TLoggedDialogs::MessageBox(QWidget* parent, const std::string& caption, const std::string& text,
                               platform::ui::TBoxType type, platform::ui::TBoxIcon icon) {
  // The entry is written before the box opens, so it is in the log while the box is still waiting
  // for an answer.
  kor::Log("Melding: " + caption + ": " + text);
  return shown_->MessageBox(parent, caption, text, type, icon);
}

int TLoggedDialogs::MessageBoxDefault(QWidget* parent, const std::string& caption, const std::string& text,
                                      platform::ui::TBoxType type, platform::ui::TBoxIcon icon,
                                      platform::ui::TMsgButton defaultButton) {
  kor::Log("Melding: " + caption + ": " + text);
  return shown_->MessageBoxDefault(parent, caption, text, type, icon, defaultButton);
}

// File dialogs, the wait window and the print dialog pass through without any log entry.
std::string TLoggedDialogs::FileDialog(QWidget* parent, const platform::ui::TFileDialogRequest& request) {
  return shown_->FileDialog(parent, request);
}

void TLoggedDialogs::ShowWait(const std::string& caption, const std::string& text, int width, int height) {
  shown_->ShowWait(caption, text, width, height);
}

void TLoggedDialogs::HideWait() { shown_->HideWait(); }

bool TLoggedDialogs::WaitShown() const { return shown_->WaitShown(); }

bool TLoggedDialogs::PrintDialog(QWidget* parent, platform::ui::TPrintDialogRequest& request) {
  return shown_->PrintDialog(parent, request);
}

}  // namespace app
