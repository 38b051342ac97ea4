#pragma once
// The program's own dialog service: Qt's dialogs, with every message box
// also written to the log, so a log shows what the user was told. Every
// call goes on to the service it wraps as it came: a box's default button,
// the print dialog and the wait window included.
#include <memory>
#include <string>

#include "platform/ui/DialogService.h"

namespace app {

class TLoggedDialogs : public platform::ui::DialogService {
 public:
  // Wraps Qt's dialogs; tests hand in another service to see what reaches it.
  explicit TLoggedDialogs(std::unique_ptr<platform::ui::DialogService> shown = platform::ui::MakeQtDialogService());

  int MessageBox(QWidget* parent, const std::string& caption, const std::string& text, platform::ui::TBoxType type,
                 platform::ui::TBoxIcon icon) override;
  int MessageBoxDefault(QWidget* parent, const std::string& caption, const std::string& text,
                        platform::ui::TBoxType type, platform::ui::TBoxIcon icon,
                        platform::ui::TMsgButton defaultButton) override;
  std::string FileDialog(QWidget* parent, const platform::ui::TFileDialogRequest& request) override;
  void ShowWait(const std::string& caption, const std::string& text, int width, int height) override;
  void HideWait() override;
  bool WaitShown() const override;
  bool PrintDialog(QWidget* parent, platform::ui::TPrintDialogRequest& request) override;

 private:
  std::unique_ptr<platform::ui::DialogService> shown_;
};

}  // namespace app
