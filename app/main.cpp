// Penvik: the start-up of the program and its message loop.
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "AutoUpdate.h"
#include "DialogService.h"
#include "KorForm.h"
#include "KorHelp.h"
#include "KorLog.h"
#include "KorPanel.h"
#include "KorPaths.h"
#include "KorhaugKalkulator.h"
#include "Language.h"
#include "Main.h"
#include "SetupList.h"

namespace app {

namespace {

// What the units do before the main window exists, in their order: the
// data folder from "/path=", the screen toolkit, the setup list, the update
// manager, the interest library's version and the language.
void StartUnits(const std::vector<std::string>& args) {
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
  penvik::SetupList();
  CreateVersionUpdate();
  InitLanguageFiles();
}

}  // namespace

int RunApplication(int argc, char** argv) {
  QApplication application(argc, argv);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  StartUnits(args);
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
  return result;
}

}  // namespace app

int main(int argc, char** argv) { return app::RunApplication(argc, argv); }
