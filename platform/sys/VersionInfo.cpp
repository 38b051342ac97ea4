/*
 * Fills a version record from constants compiled in through VersionRecord.h for any file that
 * exists, adding only that file's own date and age. NormaliseProductVersion turns the product
 * version into the form users see.
 */
#include "platform/sys/VersionInfo.h"

#include <string_view>
#include <vector>

#include "library/files/KorPaths.h"
#include "library/KorUtils.h"
#include "VersionRecord.h"

namespace platform::sys {
namespace {

std::vector<std::string> SplitDots(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    // A string without dots gives one part, and "" gives one empty part; PartOf gives "" past the
    // end.
    parts.push_back(s.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

std::string PartOf(const std::vector<std::string>& parts, size_t i) {
  return i < parts.size() ? parts[i] : std::string();
}

}  // namespace

std::string NormaliseProductVersion(std::string productVersion, const std::string& fileVersion) {
  std::string version = kor::TrimSpaces(productVersion);
  auto file = SplitDots(fileVersion);
  if (version.empty() || version == "1.0.0.0")
    version = PartOf(file, 0) + "." + PartOf(file, 1) + "." + PartOf(file, 2);
  // Trailing '0' characters of the whole string are dropped while its second part has three or
  // more characters: "4.930" loses one zero, giving "4.93", then stops because "93" has two.
  while (PartOf(SplitDots(version), 1).size() >= 3 && !version.empty() && version.back() == '0')
    version.pop_back();
  if (version.find_first_of("xX") != std::string::npos) {
    std::string second = PartOf(file, 1);
    version = PartOf(file, 0) + "." + second;
    if (second.size() < 2) version += PartOf(file, 2);
  }
  return version;
}

void ReadVersionInfo(const std::string& fileName, TVersionInfo& info) {
  // The record is reset first, so a missing file leaves an empty record with FileDate 0.
  info = TVersionInfo();
  if (!kor::FileExists(fileName)) return;
  info.Language = record::kLanguage;
  info.CodePage = record::kCodePage;
  info.CompanyName = record::kCompanyName;
  info.FileDescription = record::kFileDescription;
  info.FileVersion = record::kFileVersion;
  info.InternalName = record::kInternalName;
  info.LegalCopyright = record::kLegalCopyright;
  info.OriginalFilename = record::kOriginalFilename;
  info.ProductName = record::kProductName;
  info.ProductVersion = NormaliseProductVersion(record::kProductVersion, info.FileVersion);
  // The date of the file that was asked about, wherever the current folder is.
  kor::TDateInt date = kor::FileDateInt(fileName);
  info.FileDate = kor::DateIntToDateTime(date);
  info.BuildDateText = kor::FormatDateInt(date, "DD.MM.YYYY") + "  -  " + info.FileVersion;
  // FileDate counts days, so the difference divided by 365 gives years, ignoring leap days.
  info.AgeYears = (kor::NowDateTime() - info.FileDate) / 365;
}

void ReadOwnVersionInfo(TVersionInfo& info) {
  ReadVersionInfo(kor::GetExeDir() + kor::GetExeFileName(false), info);
}

}  // namespace platform::sys
