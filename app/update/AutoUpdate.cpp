/*
 * Decides once, at construction, whether online update may run, and keeps that in a single
 * process-wide manager. Update is allowed only when the program's folder is writable and is also
 * the data folder, this is not a development run, [Config] does not set PreventWebUpdate, the
 * program is a known product and an update host is set. The user's settings file then tells
 * whether this is a first run (no [VersionUpdate] section) and whether to check at each start.
 * CheckAtStart and the menu's ShowDialog open the dialog; ShowDialog stores the Auto choice and
 * then checks the server or updates.
 */
#include "app/update/AutoUpdate.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace app {

namespace {

// Texts here are held in Windows-1252 and converted to UTF-8 for Qt.
QString Q(const std::string& text) { return QString::fromStdString(kor::Win1252ToUtf8(text)); }

// Replaces each "programmet" (10 characters) with the name. The search resumes after the inserted
// name, so a name containing "programmet" is not replaced again. Example: "hver gang programmet
// startes" with "Penvik" gives "hver gang Penvik startes".
std::string ReplaceProgram(std::string text, const std::string& name) {
  for (size_t at = text.find("programmet"); at != std::string::npos; at = text.find("programmet", at + name.size()))
    text.replace(at, 10, name);
  return text;
}

// A function-local static holds the one manager; FreeVersionUpdate resets it to null.
std::unique_ptr<TVersionUpdate>& Manager() {
  static std::unique_ptr<TVersionUpdate> manager;
  return manager;
}

// substr(0, 3) gives the whole name when it is shorter, so a name such as "we" does not match
// "web".
bool IsWebProgram() { return kor::CompareText1252(kor::GetExeBaseName().substr(0, 3), "web") == 0; }

}  // namespace

std::string UpdateHost() { return kor::ReadProfileString(kor::GetDataIniName(), "Config", "UpdateHost", ""); }

// The default runs the dialog with exec and gives its modal result.
std::function<int(TformAutoUpdate&)> TVersionUpdate::RunModal = [](TformAutoUpdate& form) { return form.exec(); };

// The texts keep the word "programmet"; ShowDialog later puts the product's display name in its
// place.
TformAutoUpdate::TformAutoUpdate(QWidget* owner) : TKorForm(owner) {
  auto* layout = new QVBoxLayout(this);
  memoInfo = new QPlainTextEdit(this);
  memoInfo->setReadOnly(true);
  memoInfo->setPlainText(Q("Dersom du har internett-tilgang kan det ved oppstart av \n"
                           "programmet sjekkes om det foreligger ny versjon som er \n"
                           "tilgjengelig for nedlasting. "));
  edAutoCheck = new QCheckBox(Q("Automatisk sjekk hver gang programmet startes opp"), this);
  edUpdateNow = new QCheckBox(Q("Sjekk oppdatering n\xE5"), this);
  btOK = new QPushButton("OK", this);
  btCancel = new QPushButton("Avbryt", this);
  btOK->setDefault(true);
  connect(btOK, &QPushButton::clicked, this, [this] { done(screen::mrOk); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(screen::mrCancel); });
  layout->addWidget(memoInfo);
  layout->addWidget(edAutoCheck);
  layout->addWidget(edUpdateNow);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
}

// Each test runs only while the earlier ones passed, so the data ini is read and InitInstaller is
// called only for a still-allowed program. If the user ini cannot be opened, firstRun_ and auto_
// stay false.
TVersionUpdate::TVersionUpdate() {
  allowed_ = kor::IsDirWritable(kor::GetExeDir()) && kor::GetExeDir() == kor::GetDataDir() && !kor::IsDevelopmentRun();
  if (allowed_) {
    std::unique_ptr<kor::TKorIni> ini;
    if (kor::OpenIniFile(ini, kor::GetDataIniName()) && ini->SelectSection("Config"))
      allowed_ = !ini->ReadBool("PreventWebUpdate");
    if (ini) ini->Close();
  }
  if (allowed_) allowed_ = InitInstaller();
  if (allowed_) {
    std::unique_ptr<kor::TKorIni> ini;
    if (kor::OpenOrCreateIniFile(ini, kor::GetUserIniName())) {
      firstRun_ = !ini->SelectSection("VersionUpdate");
      bool value = false;
      auto_ = !firstRun_ && ini->TryReadBool("Auto", value) && value;
      ini->Close();
    }
  }
}

// Maps the program's base name to its display name and installer name. An unknown name shows an
// error and leaves update off.
bool TVersionUpdate::InitInstaller() {
  struct Product {
    const char* program;
    const char* display;
    const char* installer;
  };
  static const Product products[] = {
      {"varnisw", "Varnis", "VarnisInstall"},    {"orvanew", "Orv\xE5ne", "OrvaneInstall"},
      {"Orvane", "Orv\xE5ne", "OrvaneInstall"},  {"miltraw", "Miltra", "MiltraInstall"},
      {"holtrl", "Holtra", "HoltraUpdate"},      {"grevel", "Grevel", "GrevelUpdate"},
      {"mirell", "Mirell", "MirellInstall"},     {"penvik", "Penvik", "PenvikInstall"},
      {"tandor", "Tandor", "TandorInstall"},     {"Kvarnel", "Kvarnel", "KvarnelInstall"},
  };
  std::string base = kor::GetExeBaseName();
  for (const Product& p : products)
    if (kor::CompareText1252(base, p.program) == 0) return SetupInstaller(p.display, p.installer, ".exe");
  screen::ShowErrorMessage("Error",
                           "VersionMng-objektet i AutoUpdate kjenner ikke igjen applikasjonen.\r\n"
                           "Prosedyren InitInstaller m\xE5 oppdateres med evt nye appliasjoner");
  return false;
}

bool TVersionUpdate::SetupInstaller(const std::string& displayName, const std::string& installerName,
                                    const std::string& ext) {
  std::string name = installerName;
  // A "<base name>.upd" file in the data folder replaces the installer name. With no such file,
  // "penvik" gives "/download/PenvikInstall.exe".
  std::string overrideFile = kor::JoinPath(kor::GetDataDir(), kor::GetExeBaseName() + ".upd");
  // An editor ends the name with a line end, which is no part of it.
  if (kor::FileExists(overrideFile)) name = kor::TrimText(kor::ReadTextFile(overrideFile));
  std::string host = UpdateHost();
  // An empty name or host leaves installer_ null and makes the constructor turn update off.
  if (name.empty() || host.empty()) return false;
  installer_ = std::make_unique<TKorWebInstaller>();
  displayName_ = displayName;
  installer_->RemotePathname = "/download/" + name + ext;
  installer_->Hostname = host;
  return true;
}

// When allowed_ is true, SetupInstaller has created installer_. A check that fails quietly only
// logs and returns no newer version.
void TVersionUpdate::CheckAtStart() {
  if (!allowed_) return;
  if (firstRun_)
    ShowDialog(false);
  else if (auto_ && !installer_->GetNewerVersion(TKorWebInstaller::kQuietFailure).empty())
    ShowDialog(false);
}

void TVersionUpdate::ShowDialog(bool forced) {
  if (!allowed_) {
    screen::ShowErrorMessage("Error", "Kan ikke kj\xF8re oppdatering over internett.\r\nFunksjonaliteten er deaktivert.");
    return;
  }
  if (!kor::IsDirWritable(kor::GetExeDir())) {
    screen::ShowErrorMessage("Error",
                             "Kan ikke oppdatere programvaren.\r\nMangler skrivetilgang til programkatalogen " +
                                 kor::Utf8ToWin1252(kor::GetExeDir()));
    return;
  }
  // CreatePlacedForm fills in form; the unique_ptr deletes it on every return.
  TformAutoUpdate* form = nullptr;
  screen::CreatePlacedForm(form, screen::MainForm());
  std::unique_ptr<TformAutoUpdate> owner(form);
  screen::ShadeControlColor(*form, 231);
  form->setWindowTitle(Q(displayName_ + " - Auto oppdatering"));
  form->edAutoCheck->setChecked(auto_);
  form->edAutoCheck->setText(Q(ReplaceProgram("Automatisk sjekk hver gang programmet startes opp", displayName_)));
  form->memoInfo->setPlainText(Q(ReplaceProgram(kor::Utf8ToWin1252(form->memoInfo->toPlainText().toStdString()),
                                                displayName_)));
  form->edUpdateNow->setChecked(true);
  int answer = RunModal(*form);

  // The Auto choice is saved whatever button closed the dialog, Cancel included.
  auto_ = form->edAutoCheck->isChecked();
  std::unique_ptr<kor::TKorIni> ini;
  if (kor::OpenOrCreateIniFile(ini, kor::GetUserIniName())) {
    ini->SelectOrAddSection("VersionUpdate");
    ini->WriteBool("Auto", auto_);
    ini->Close();
  }
  if (answer != screen::mrOk || !form->edUpdateNow->isChecked()) return;
  // A first run or a menu call asks the server first. Otherwise CheckAtStart has already found a
  // newer version. When RemoteVersionRead is false, the failure has already been shown, so no
  // "newest version" message follows.
  if (firstRun_ || forced) {
    if (!installer_->GetNewerVersion().empty())
      RunUpdate();
    else if (installer_->RemoteVersionRead())
      screen::ShowInfoMessage("Oppdatering un\xF8" "dvendig", "Du har den nyeste versjonen av programmet");
  } else {
    RunUpdate();
  }
}

// The local Restore object puts the cursor back on every way out of this method.
void TVersionUpdate::RunUpdate() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  installer_->Update();
}

void CreateVersionUpdate() {
  if (!IsWebProgram()) Manager() = std::make_unique<TVersionUpdate>();
}

void FreeVersionUpdate() { Manager().reset(); }

TVersionUpdate* VersionUpdate() { return Manager().get(); }

}  // namespace app
