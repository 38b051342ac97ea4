#pragma once
// The version record of a program file. Penvik's files carry no version
// block: every file the project builds has the record generated from the
// project version, so a file that exists gets that record and a missing one
// an empty record.
#include <cstdint>
#include <string>

namespace platform::sys {

struct TVersionInfo {
  uint16_t Language = 0;
  uint16_t CodePage = 0;
  std::string Comments;
  std::string CompanyName;
  std::string FileDescription;
  std::string FileVersion;
  std::string InternalName;
  std::string LegalCopyright;
  std::string LegalTrademarks;
  std::string OriginalFilename;
  std::string PrivateBuild;
  std::string ProductName;
  std::string ProductVersion;  // normalised
  std::string SpecialBuild;
  std::string BuildDateText;   // "DD.MM.YYYY  -  " + FileVersion
  double FileDate = 0;         // days since 30.12.1899, 0 when the file is missing
  double AgeYears = 0;
};

// The ProductVersion shown to users: "1.0.0.0" or empty falls back to the
// first three parts of FileVersion, trailing zeros of a long second part go
// ("4.930" -> "4.93"), and a version with "x" is built from FileVersion.
std::string NormaliseProductVersion(std::string productVersion, const std::string& fileVersion);

void ReadVersionInfo(const std::string& fileName, TVersionInfo& info);
void ReadOwnVersionInfo(TVersionInfo& info);

}  // namespace platform::sys
