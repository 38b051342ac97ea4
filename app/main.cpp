// Penvik: the start-up of the program and its message loop.
#include <QApplication>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "app/update/AutoUpdate.h"
#include "app/products/CalcDLL.h"
#include "platform/ui/DialogService.h"
#include "screen/forms/KorForm.h"
#include "app/help/KorHelp.h"
#include "library/files/KorLog.h"
#include "screen/panel/KorPanel.h"
#include "library/files/KorPaths.h"
#include "screen/controls/KorhaugKalkulator.h"
#include "app/main/Language.h"
#include "app/main/LoggedDialogs.h"
#include "app/main/Main.h"
#include "app/setup/PageSetup.h"
#include "platform/ui/QtTexts.h"
#include "app/setup/SetupList.h"

namespace app {

namespace {

// What the units do before the main window exists, in their order: the
// data folder from "/path=", the screen toolkit, the setup list, the update
// manager, the interest library's version and the language.
bool StartUnits(const std::vector<std::string>& args) {
  kor::SetCommandLine(args);
  kor::SetStartupDialogs({[](const std::string& caption, const std::string& text) {
                            screen::ShowErrorMessage(caption, text);
                          },
                          [](const std::string& caption, const std::string& text) {
                            return screen::AskMessage(caption, text,
                                                      screen::ButtonSet(platform::ui::mbYes) |
                                                          screen::ButtonSet(platform::ui::mbNo)) == platform::ui::mbYes;
                          }});
  kor::InitDataDir();
  kor::GetLogFile();
  screen::InitDrawing({kor::GetDataDir(), kor::GetExeDir()});
  screen::InstallCalculator();
  InstallOutputWindows();
  penvik::SetupList();
  penvik::FieldHelpHandler = ShowFieldHelp;
  CreateVersionUpdate();
  if (!CheckInterestLibraryVersion()) return false;
  InitLanguageFiles();
  return true;
}

}  // namespace

int RunApplication(int argc, char** argv) {
  // A write to a pipe or socket whose reader has gone fails with EPIPE,
  // which the writer tells; the signal would end the program and lose the
  // case on screen.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication application(argc, argv);
  platform::ui::InstallNorwegianQtTexts();
  TLoggedDialogs dialogs;
  platform::ui::SetDialogService(&dialogs);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  if (!StartUnits(args)) return 1;
  QApplication::setApplicationName("Penvik");
  SetApplicationHelpFile("Penvik.hlp");
  std::unique_ptr<TfoMain> form;
  if (!platform::ui::GuardEvent([&] { form = std::make_unique<TfoMain>(); })) return 1;
  screen::SetMainForm(form.get());
  form->show();
  int result = application.exec();
  platform::ui::GuardEvent([&] { form.reset(); });
  screen::SetMainForm(nullptr);
  kor::Log("Penvik avsluttet");
  FreeVersionUpdate();
  platform::ui::SetDialogService(nullptr);
  return result;
}

}  // namespace app

int main(int argc, char** argv) { return app::RunApplication(argc, argv); }
