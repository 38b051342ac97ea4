// The page's other sources and sinks of values: its own INI data file, the
// saved defaults of the data folder's settings file and the import from
// files that other programs leave behind.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "screen/forms/KorForm.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "app/setup/PageSetup.h"
#include "library/text/Win1252.h"
#include "app/setup/XmlReader.h"

namespace penvik {

namespace {

// A customer file is small; anything larger is no import.
constexpr off_t kMaxImportBytes = 1 << 20;

uid_t& ImportOwner() {
  static uid_t owner = ::geteuid();
  return owner;
}

// The bytes of a file another program left for an import: only a regular
// file within the size bound, and from the temporary folder only one of the
// user's own. A pipe or a device is never waited for or read.
bool ReadImportFile(const std::string& fileName, bool fromTemp, std::string& bytes) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxImportBytes &&
            (!fromTemp || st.st_uid == ImportOwner());
  bytes.clear();
  char chunk[65536];
  while (ok) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
    ok = bytes.size() <= static_cast<size_t>(kMaxImportBytes);
  }
  ::close(fd);
  return ok;
}

bool EndsWithNoCase(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && kor::CompareText1252(text.substr(text.size() - end.size()), end) == 0;
}

}  // namespace

void TPageSetup::FixOwnDataFile() {
  ownDataFile_.clear();
  bool named = !dataFileName_.empty();
  switch (fileType_) {
    case 0:
      return;
    case 1:
      ownDataFile_ = kor::ResolveFileName(kor::GetWindowsDir() +
                                          kor::ResolveFileName(named ? dataFileName_ : kor::GetExeBaseName() + ".ini"));
      return;
    case 2:
      ownDataFile_ = kor::LocateDataFile(named ? dataFileName_ : kor::GetExeBaseName() + ".ini");
      return;
    default:
      if (IsParentCopy()) return;
      if (named)
        screen::ShowErrorMessage("Error", "Cannot use given file name for saving given filetype");
      else if (fileType_ != 3)
        screen::ShowErrorMessage("Error", "Undefined filetype");
  }
}

std::map<std::string, std::string> TPageSetup::ReadSavedDefaults() {
  std::map<std::string, std::string> setAside;
  if (loadDefaults_.empty()) return setAside;
  std::unique_ptr<kor::TKorIni> ini;
  std::string settings = kor::GetDataIniName();
  if (!kor::FileExists(settings) || !kor::OpenIniFile(ini, settings)) return setAside;
  ini->SelectOrAddSection(loadDefaults_);
  for (int f = 0; f < FieldCount(); ++f) {
    const std::string name = FieldName(f);
    std::string value;
    if (!ini->TryReadString(name, value) || value.empty() || IsFixed(name)) continue;
    if (IsFormula(GetRawDefault(name)))
      setAside[kor::UpperCase1252(name)] = value;
    else
      SetDefault(name, value);
  }
  try {
    ini->Close();
  } catch (const kor::EIniSaveError&) {
    // Only the empty section that reading added is lost.
  }
  return setAside;
}

void TPageSetup::LoadPageData() {
  if (!ownDataFile_.empty()) LoadSection(ownDataFile_, ItemPart());
  if (!externalLoad_.empty()) ImportAliasGroups();
  if (onPageLoaded_) onPageLoaded_(*this);
}

int TPageSetup::WritePageFile() {
  if (ownDataFile_.empty()) return 0;
  std::unique_ptr<kor::TKorIni> ini;
  try {
    ini = std::make_unique<kor::TKorIni>(ownDataFile_, kor::imOpenOrCreate);
    std::vector<std::string> lines;
    GetValues(lines, smAllFields);
    ini->WriteSectionLines(ItemPart(), lines);
    ini->Close();
  } catch (const kor::EIniError& e) {
    return e.Code() != 0 ? e.Code() : EIO;
  }
  return 0;
}

void TPageSetup::SavePageData() {
  if (!Modified) return;
  // The data folder's settings file (the office's data) may be the
  // office's, shared through a group.
  const kor::FileOwnership owner = kor::OwnershipOf(ownDataFile_);
  if (const int error = WritePageFile()) {
    screen::ShowErrorMessage("Feil!", "Kunne ikke lagre filen " +
                                          screen::QuotedInBox(kor::Utf8ToWin1252(ownDataFile_), 240) + ": " +
                                          kor::WhyNotWritten(error) + ".");
    return;
  }
  if (const std::string lost = kor::OwnershipNotKept(ownDataFile_, owner); !lost.empty())
    screen::ShowInfoMessage("Lagret", screen::QuotedInBox(lost, lost.size()));
  Modified = false;
  if (onPageSaved_) onPageSaved_(*this);
}

void TPageSetup::ImportAliasGroups() {
  TSetupIniTool setup;
  if (!setup.OpenSetupFile(kor::LocateDataFile(SetupFileName()))) return;
  setup.SelectSetup(SectionPart() + ";" + externalLoad_);
  int groups = setup.RequireInteger("AliasGroupCount", 0);
  for (int g = 1; g <= groups; ++g) {
    std::string group = std::to_string(g);
    std::vector<std::pair<std::string, std::string>> pairs;
    int count = setup.RequireInteger("AliasCount" + group, 0);
    for (int i = 1; i <= count; ++i) {
      std::string line = kor::ReplaceChar(';', '=', setup.RequireString("Alias" + group + "," + std::to_string(i), ""));
      std::string field, source;
      SplitNameValue(line, field, source);
      if (IndexOfField(field) >= 0) pairs.emplace_back(field, source);
    }
    // "%temp%" is the user's own temporary folder, where nobody else can
    // leave a file.
    std::string sourceFile = setup.RequireString("AliasGroupSourceFile" + group, "");
    const bool fromTemp = kor::TextEqualsFirstN(sourceFile, "%temp%\\", 7);
    if (fromTemp) sourceFile = kor::Utf8ToWin1252(kor::GetTempDir()) + sourceFile.substr(7);
    std::string section = setup.RequireString("AliasGroupSourceSection" + group, "");
    std::string fileName = kor::ResolveFileName(sourceFile);
    std::string bytes;
    if (!ReadImportFile(fileName, fromTemp, bytes)) continue;
    if (EndsWithNoCase(sourceFile, ".xml")) {
      try {
        TXMLDoc doc;
        kor::MemoryStream stream(std::move(bytes));
        doc.LoadFromStream(stream);
        if (!doc.Root()) continue;
        TXMLElement* sectionElement = doc.Root()->FindPath(section);
        for (const auto& [field, source] : pairs) SetValue(field, sectionElement->FindPath(source)->Text());
      } catch (const std::exception&) {
        // A document that is missing or broken imports nothing more.
      }
    } else {
      std::unique_ptr<kor::TKorIni> ini;
      if (!kor::OpenIniFile(ini, fileName) || !ini->SelectSection(section)) continue;
      for (const auto& [field, source] : pairs) {
        std::string value;
        ini->TryReadString(source, value);
        SetValue(field, value);
      }
    }
  }
  setup.CloseSetupFile();
}

void SetImportOwner(uid_t owner) { ImportOwner() = owner; }

}  // namespace penvik
