/*
 * Keeps the title, the language code and the two setup file names in one function-local static,
 * which the getters return by reference. SetLanguage rewrites the code and both extensions.
 * InitLanguageFiles builds the title from the version info and then takes the default language
 * from sp_info.spc. ResetLanguage puts every start value back.
 */
#include "app/main/Language.h"

#include <memory>

#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "platform/sys/Shell.h"
#include "platform/sys/VersionInfo.h"

namespace app {

namespace {

// The product name with blanks between its letters, as the title shows it.
constexpr const char* kSpacedProductName = " P e n v i k  ";

struct LanguageState {
  std::string title = kSpacedProductName;
  std::string code = "Cfg";
  std::string screenSetup = "Screen.spc";
  std::string stdSetup = "Std.spc";
};

LanguageState& State() {
  static LanguageState state;
  return state;
}

// The name up to its first "." with the code as extension.
std::string WithExtension(const std::string& name, const std::string& code) {
  // Everything after the first dot is replaced: "Screen.spc" with "nyn" becomes "Screen.nyn". A
  // name with no dot keeps its whole text, because find gives npos.
  return name.substr(0, name.find('.')) + "." + code;
}

}  // namespace

const std::string& WindowTitle() { return State().title; }
const std::string& LanguageCode() { return State().code; }
const std::string& ScreenSetupName() { return State().screenSetup; }
const std::string& StdSetupName() { return State().stdSetup; }

void SetLanguage(const std::string& code) {
  // ".nyn" and "nyn" both store "nyn".
  std::string plain = !code.empty() && code[0] == '.' ? code.substr(1) : code;
  auto& s = State();
  s.code = plain;
  // The current name is rewritten, so each call replaces the extension the previous call set.
  s.screenSetup = WithExtension(s.screenSetup, plain);
  s.stdSetup = WithExtension(s.stdSetup, plain);
}

void InitLanguageFiles() {
  platform::sys::RegisterFileType("pvk", "Penvik-fil");

  platform::sys::TVersionInfo version;
  platform::sys::ReadOwnVersionInfo(version);
  State().title = std::string(kSpacedProductName) + version.ProductVersion;

  std::unique_ptr<kor::TKorIni> info;
  // A missing file, section or value returns early, keeping "Cfg" and the start file names.
  if (!kor::OpenIniFile(info, kor::LocateDataFile("sp_info.spc"))) return;
  if (!info->SelectSection("Info")) return;
  std::string language = kor::TrimText(info->ReadString("Default Language"));
  if (language.empty()) return;
  SetLanguage(language);
  // "spc" turns the names back into "Screen.spc" and "Std.spc" and sets the code to "spc".
  if (!kor::FileExists(kor::LocateDataFile(ScreenSetupName()))) SetLanguage("spc");
}

// The title goes back to the spaced name without the version as well.
void ResetLanguage() { State() = LanguageState(); }

}  // namespace app
