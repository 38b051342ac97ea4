#pragma once
// The program's own message boxes (Qt's, as the user sees them, through the
// dialog service the program itself installs) in a test whose file dialogs
// are answered by the recording service: while an object lives, boxes are
// real and modal, file dialogs answered as before.
#include <memory>
#include <string>

#include "app/main/LoggedDialogs.h"
#include "platform/ui/DialogService.h"
#include "testsupport/qt/MainFixture.h"

namespace app::testing {

struct QtBoxes : platform::ui::DialogService {
  FileDialogs& files;
  std::unique_ptr<platform::ui::DialogService> qt = std::make_unique<app::TLoggedDialogs>();
  explicit QtBoxes(FileDialogs& f) : files(f) { platform::ui::SetDialogService(this); }
  ~QtBoxes() override { platform::ui::SetDialogService(&files); }
  int MessageBox(QWidget* parent, const std::string& caption, const std::string& text, platform::ui::TBoxType type,
                 platform::ui::TBoxIcon icon) override {
    return qt->MessageBox(parent, caption, text, type, icon);
  }
  int MessageBoxDefault(QWidget* parent, const std::string& caption, const std::string& text,
                        platform::ui::TBoxType type, platform::ui::TBoxIcon icon,
                        platform::ui::TMsgButton defaultButton) override {
    return qt->MessageBoxDefault(parent, caption, text, type, icon, defaultButton);
  }
  std::string FileDialog(QWidget* parent, const platform::ui::TFileDialogRequest& request) override {
    return files.FileDialog(parent, request);
  }
  void ShowWait(const std::string&, const std::string&, int, int) override {}
  void HideWait() override {}
  bool WaitShown() const override { return false; }
};

}  // namespace app::testing
