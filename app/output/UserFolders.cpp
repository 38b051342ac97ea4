/*
 * Picks the folders where file dialogs start, reading each from a settings file and falling back
 * in turn when the setting is blank or names a folder that no longer exists. ExistingFolder does
 * the reading and checking for every key, and PdfFolder falls back to CaseFolder.
 * RememberPdfFolder writes the key PdfFolder reads.
 */
#include "app/output/UserFolders.h"

#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

// A folder named by a settings key, when it still exists.
std::string ExistingFolder(const std::string& iniName, const char* section, const char* key) {
  std::string folder;
  kor::ReadIniString(iniName, section, key, "", folder);
  folder = kor::TrimText(folder);
  if (folder.empty()) return {};
  folder = kor::ResolveFileName(folder);
  return kor::DirExists(folder) ? kor::AddBackslash(folder) : std::string();
}

}  // namespace

std::string CaseFolder() {
  std::string folder = ExistingFolder(kor::GetDataIniName(), "Config", "DataDir");
  if (folder.empty()) folder = ExistingFolder(kor::GetUserIniName(), "User", "Currentdir");
  if (!folder.empty()) return folder;
  return kor::IsDataDirElsewhere() ? kor::GetDataDir() : kor::GetHomeDir();
}

std::string PdfFolder() {
  std::string folder = ExistingFolder(kor::GetUserIniName(), "User", "Pdfdir");
  return folder.empty() ? CaseFolder() : folder;
}

void RememberPdfFolder(const std::string& fileName) {
  // Only the folder part of the name is kept, converted from UTF-8 to Windows-1252 before it is
  // written.
  kor::WriteIniString(kor::GetUserIniName(), "User", "Pdfdir", kor::Utf8ToWin1252(kor::ExtractFilePath(fileName)));
}

}  // namespace penvik
