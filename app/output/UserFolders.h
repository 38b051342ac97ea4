#pragma once
// Where the dialogs for the user's own files (cases and PDF files) start.
// Unless the office named a data folder of its own, the data folder is the
// program's folder, which holds the program's files and no user's: the
// dialogs start in the user's home folder then.
#include <string>

namespace penvik {

// "DataDir" of section "Config" of the data folder's settings, else the
// folder of the last case opened or saved, else the data folder when it is
// not the program's folder, else the home folder. Native names, with a
// trailing slash.
std::string CaseFolder();
// The folder of the last PDF file saved, else CaseFolder().
std::string PdfFolder();
void RememberPdfFolder(const std::string& fileName);

}  // namespace penvik
