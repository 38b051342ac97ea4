#pragma once
// The language of the setup files and the window title, settled once at
// start-up (InitLanguageFiles): the screen and standard setup files carry
// the language code as their extension ("Screen.spc", "Screen.nyn").
#include <string>

namespace app {

// " P e n v i k  " followed by the program's ProductVersion; the main
// window's caption and the first part of several messages.
const std::string& WindowTitle();
// "Cfg" until a language is set.
const std::string& LanguageCode();
// The screen setup file name, "Screen.spc" at first.
const std::string& ScreenSetupName();
// The standard setup file name, "Std.spc" at first.
const std::string& StdSetupName();

// Stores the code (a leading "." dropped) and gives both setup file names
// the code as extension.
void SetLanguage(const std::string& code);

// Registers the case-file type, forms the window title and takes the
// language from "Default Language" of [Info] in "sp_info.spc"; a language
// whose screen setup file cannot be found falls back to "spc".
void InitLanguageFiles();

// Puts the start values back (tests).
void ResetLanguage();

}  // namespace app
