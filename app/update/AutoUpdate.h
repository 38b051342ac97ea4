#pragma once
// The update manager: whether online update may run, which product this
// program is, the user's choice of a check at every start, and the update
// dialog. The program creates it at start (CreateVersionUpdate), checks once
// at the main window's first activation and offers the menu item
// "Oppgradering over internett ...".
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>

#include "screen/forms/KorForm.h"
#include "app/update/KorWebInstaller.h"

namespace app {

// The download server: "UpdateHost" of [Config] in the data folder's
// settings file. Empty switches online update off.
std::string UpdateHost();

class TformAutoUpdate : public screen::TKorForm {
 public:
  explicit TformAutoUpdate(QWidget* owner = nullptr);
  QCheckBox* edAutoCheck;
  QPlainTextEdit* memoInfo;
  QCheckBox* edUpdateNow;
  QPushButton* btOK;
  QPushButton* btCancel;
};

class TVersionUpdate {
 public:
  TVersionUpdate();

  bool Allowed() const { return allowed_; }
  bool FirstRun() const { return firstRun_; }
  bool Auto() const { return auto_; }
  const std::string& DisplayName() const { return displayName_; }
  // Null while online update is off.
  TKorWebInstaller* Installer() const { return installer_.get(); }

  // The first run asks; later starts with Auto set open the dialog when the
  // server has a newer version, and say nothing when it cannot be asked.
  void CheckAtStart();
  // Asked for (first run or forced), a check that fails says only that.
  void ShowDialog(bool forced);
  void ShowDialogForced() { ShowDialog(true); }
  void RunUpdate();

  // Runs the update dialog modally and gives its modal result; tests put
  // their own in place of the window.
  static std::function<int(TformAutoUpdate&)> RunModal;

 private:
  bool InitInstaller();
  bool SetupInstaller(const std::string& displayName, const std::string& installerName, const std::string& ext);

  bool allowed_ = false;
  bool firstRun_ = false;
  bool auto_ = false;
  std::string displayName_;
  std::unique_ptr<TKorWebInstaller> installer_;
};

// Creates the update manager, except for a program whose base name begins
// with "web"; FreeVersionUpdate ends it.
void CreateVersionUpdate();
void FreeVersionUpdate();
// The update manager, or null.
TVersionUpdate* VersionUpdate();

}  // namespace app
