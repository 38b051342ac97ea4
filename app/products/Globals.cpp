#include "app/products/Globals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "platform/ui/DialogService.h"
#include "rtf/print/ExtendedPrinterSetup.h"
#include "library/files/KorIni.h"
#include "library/files/KorPaths.h"
#include "library/text/KorText.h"
#include "library/core/Stream.h"
#include "library/text/Win1252.h"

namespace penvik {

namespace {

TStdVerd* gStdVerd = nullptr;

const char* const kLegacyFile = "INNSKSTV.INI";

std::string AccountTypeName(int n) { return "knttype." + kor::IntToText(n); }

// The legacy table writes a zero where the new files leave a value empty.
std::string ZeroIsEmpty(const std::string& value) {
  return kor::IndexOfText(value, {"0", "0,0", "0,00", "0,000"}) > 0 ? std::string() : value;
}

std::string DaysText(const std::string& value) {
  const int days = kor::TextToInt(value);
  return days == 365 ? "365" : days == 366 ? "365(6)" : "360";
}

// A new empty file beside the given one, only this run's; "" when none can
// be made.
std::string NewFileBeside(const std::string& fileName) {
  std::string pattern = kor::ExtractFilePath(fileName) + "." + kor::ExtractFileName(fileName) + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return "";
  ::close(fd);
  return pattern;
}

// Replaces a file by a copy of another in one rename; "" or why it failed.
std::string CopyOver(const std::string& source, const std::string& target) {
  std::string bytes;
  try {
    bytes = kor::ReadFileBytes(source);
  } catch (const std::exception& e) {
    return e.what();
  }
  const int err = kor::ReplaceFileContents(target, bytes);
  return err == 0 ? std::string()
                  : "Kunne ikke lagre filen " + kor::Utf8ToWin1252(target) + ": " + kor::WhyNotWritten(err) + ".";
}

struct TLegacyType {
  std::vector<std::pair<std::string, std::string>> name, rates, standard;
};

// One legacy section as the three sections of an account-type file.
TLegacyType ConvertLegacy(kor::TKorIni& legacy, int n, const std::string& valueDays) {
  TLegacyType type;
  const bool present = legacy.SelectSection("Konto " + kor::IntToText(n + 1));
  const auto read = [&](const std::string& key) { return present ? legacy.ReadString(key) : std::string(); };
  type.name.emplace_back("Kontotype", ZeroIsEmpty(read("NAMN")));
  const std::string rate0 = ZeroIsEmpty(read("RENTE"));
  type.rates.emplace_back("Rente#0", rate0);
  type.rates.emplace_back("Grense#0", "");
  // The legacy file holds the steps between the tiers, the new files the rates.
  double rate = kor::TextToFloat(rate0);
  for (int i = 1; i <= 3; ++i) {
    const std::string tier = kor::IntToText(i);
    const double step = kor::TextToFloat(read("SATS " + tier));
    if (step != 0) {
      rate += step;
      type.rates.emplace_back("Grense#" + tier, ZeroIsEmpty(read("GRENSE " + tier)));
      type.rates.emplace_back("Rente#" + tier, kor::FormatDecimal(3, rate));
    } else {
      type.rates.emplace_back("Grense#" + tier, "");
      type.rates.emplace_back("Rente#" + tier, "");
    }
  }
  type.standard.emplace_back("Kapital", ZeroIsEmpty(read("KAPITALPERIODE")));
  type.standard.emplace_back("ValDgr", valueDays);
  type.standard.emplace_back("Beregn", ZeroIsEmpty(read("TRAPPEBEREGNING")));
  type.standard.emplace_back("DbtRnt", ZeroIsEmpty(read("DEBETRENTE")));
  type.standard.emplace_back("RntBroek", DaysText(read("RENTEDAGERPRAAR")) + "/" +
                                             DaysText(read("RENTEDIVISOR")));
  return type;
}

void WriteSection(kor::TKorIni& ini, const std::string& section,
                  const std::vector<std::pair<std::string, std::string>>& values) {
  ini.SelectOrAddSection(section);
  for (const auto& [key, value] : values) ini.WriteString(key, value);
}

}  // namespace

TStdVerd* StdVerd() { return gStdVerd; }
void SetStdVerd(TStdVerd* stdVerd) { gStdVerd = stdVerd; }

TStdVerd::TStdVerd(const std::string& stdSetupFile, const std::string& screenSetupFile) {
  writable_ = kor::IsDirWritable(kor::GetDataDir());
  CreateDialogs(stdSetupFile, screenSetupFile);
  LoadAccountTypes();
  RegisterPrintCategories();
}

TStdVerd::~TStdVerd() {
  if (gStdVerd == this) gStdVerd = nullptr;
}

void TStdVerd::CreateDialogs(const std::string& stdSetupFile, const std::string& screenSetupFile) {
  dialogs_.SetOnPageLoaded([](TPageSetup&) {});
  dialogs_.SetOnPageSaved([](TPageSetup&) {});
  dialogs_.SetOnFieldSetup(
      [this](const std::string&, const std::string&, TSetupItem& item) { OnDialogFieldSetup(item); });
  dialogs_.AddDialog(kor::LocateDataFile(stdSetupFile), "StdKonto", true);
  dialogs_.AddDialog(kor::LocateDataFile(screenSetupFile), "General;Kontor", false);
}

// Standard values can be looked at, not changed, on a read-only data folder.
void TStdVerd::OnDialogFieldSetup(TSetupItem& item) const {
  if (!writable_ && item.Status == fsEditable) item.Status = fsShown;
}

std::string TStdVerd::AccountTypeFile(int i) { return kor::LocateDataFile(AccountTypeName(i + 1)); }

std::vector<std::string> TStdVerd::GetAccountTypeValues(const std::string& name) const {
  std::vector<std::string> lines;
  std::unique_ptr<kor::TKorIni> ini;
  if (!kor::OpenIniFile(ini, AccountTypeFile(kor::IndexOfText(name, names_) - 1))) return lines;
  for (const char* section : {"KntTypeRnt", "KntTypeStd"})
    for (std::string& line : ini->GetSectionLines(section)) lines.push_back(std::move(line));
  ini->Close();
  return lines;
}

void TStdVerd::ShowFailure(const std::string& text) const {
  platform::ui::Dialogs().MessageBox(nullptr, "Penvik", text, platform::ui::btOk, platform::ui::biError);
}

// The dialog edits a copy in the user's own folder; an accepted edit goes
// back over the account type's file in one rename, so a failed copy never
// leaves a half-written file and is never passed over in silence.
bool TStdVerd::EditAccountType(int i) {
  const std::string copy = kor::GetWindowsDir() + "knttype.tmp";
  kor::ForceDirs(kor::GetWindowsDir());
  const std::string source = AccountTypeFile(i);
  std::remove(copy.c_str());
  if (kor::FileExists(source)) kor::CopyFileOverwrite(source, copy);
  const int answer = dialogs_.Execute("StdKonto");
  bool saved = true;
  if (answer == 1 && writable_) {
    const std::string target = kor::GetDataDir() + AccountTypeName(i + 1);
    const kor::FileOwnership owner = kor::OwnershipOf(target);
    const std::string failure = CopyOver(copy, target);
    if (!failure.empty()) {
      saved = false;
      ShowFailure("Kontotypen ble ikke lagret.\n" + failure);
    } else if (const std::string lost = kor::OwnershipNotKept(target, owner); !lost.empty()) {
      platform::ui::Dialogs().MessageBox(nullptr, "Penvik", lost, platform::ui::btOk, platform::ui::biInformation);
    }
  }
  std::remove(copy.c_str());
  LoadAccountTypes();
  return answer == 1 && saved;
}

bool TStdVerd::EditOffice() { return dialogs_.Execute("Kontor") == 1; }

void TStdVerd::LoadAccountTypes() {
  if (writable_ && !importFailed_ && kor::FileExists(kor::LocateDataFile(kLegacyFile))) ImportLegacyFile();
  names_.clear();
  for (int n = 1; n <= 9; ++n) {
    std::string name;
    kor::ReadIniString(AccountTypeFile(n - 1), "KntTypeNavn", "Kontotype", "", name);
    names_.push_back(name.empty() ? "< kontotype " + kor::IntToText(n) + " >" : name);
  }
  if (OnNamesChanged) OnNamesChanged();
}

std::vector<std::string> TStdVerd::MenuCaptions() const {
  std::vector<std::string> captions;
  for (const std::string& name : names_) captions.push_back(name + " ...");
  return captions;
}

// All nine files are written to temporary copies first and only then
// renamed into place; the legacy file is deleted only when every one is
// saved. A failure is shown once and not tried again in this run, so a type
// the user saves afterwards is never converted over.
bool TStdVerd::ImportLegacyFile() {
  const std::string legacyName = kor::LocateDataFile(kLegacyFile);
  std::unique_ptr<kor::TKorIni> legacy;
  if (!kor::OpenIniFile(legacy, legacyName)) return false;
  std::vector<TLegacyType> types;
  const std::string valueDays =
      legacy->SelectSection("DIVERSE") ? legacy->ReadString("VAL DIFF INNSKUDD") : std::string();
  for (int n = 1; n <= 9; ++n) types.push_back(ConvertLegacy(*legacy, n, valueDays));
  legacy->Close();
  legacy.reset();

  std::vector<std::string> temps;
  std::string failure;
  for (int n = 1; n <= 9 && failure.empty(); ++n) {
    try {
      const std::string temp = NewFileBeside(kor::GetDataDir() + AccountTypeName(n));
      if (temp.empty()) throw kor::EKorError("Cannot create a file in " + kor::GetDataDir());
      temps.push_back(temp);
      const std::string existing = AccountTypeFile(n - 1);
      if (kor::FileExists(existing) && !kor::CopyFileOverwrite(existing, temp))
        throw kor::EKorError("Cannot read file " + existing);
      std::unique_ptr<kor::TKorIni> ini;
      if (!kor::OpenOrCreateIniFile(ini, temp)) throw kor::EKorError("Cannot create file " + temp);
      const TLegacyType& type = types[static_cast<std::size_t>(n - 1)];
      WriteSection(*ini, "KntTypeNavn", type.name);
      WriteSection(*ini, "KntTypeRnt", type.rates);
      WriteSection(*ini, "KntTypeStd", type.standard);
      ini->Close();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  // The files as they were, to put back should a later one fail.
  struct TPrevious {
    std::string target;
    bool existed;
    std::string bytes;
  };
  std::vector<TPrevious> replaced;
  for (int n = 1; n <= 9 && failure.empty(); ++n) {
    const std::string target = kor::GetDataDir() + AccountTypeName(n);
    std::string old;
    const bool existed = kor::FileExists(target);
    try {
      if (existed) old = kor::ReadFileBytes(target);
    } catch (const std::exception& e) {
      failure = e.what();
      break;
    }
    failure = CopyOver(temps[static_cast<std::size_t>(n - 1)], target);
    if (failure.empty()) replaced.push_back({target, existed, std::move(old)});
  }
  if (!failure.empty()) {
    for (const TPrevious& previous : replaced) {
      if (previous.existed)
        kor::ReplaceFileContents(previous.target, previous.bytes);
      else
        std::remove(previous.target.c_str());
    }
  }
  for (const std::string& temp : temps) std::remove(temp.c_str());
  if (failure.empty() && std::remove(legacyName.c_str()) == 0) return true;
  if (failure.empty()) failure = "Cannot delete file " + legacyName + ": " + std::strerror(errno);
  importFailed_ = true;
  ShowFailure("Kontotypene fra " + std::string(kLegacyFile) + " kunne ikke overf\xF8res.\n" + failure);
  return false;
}

const std::vector<std::pair<int, std::string>>& TStdVerd::PrintCategories() {
  static const std::vector<std::pair<int, std::string>> categories = {
      {1, "Brev/Dokumenter"}, {2, "Forl\xF8p/Rapporter"}, {3, "Grafiske fremstillinger"}, {10, "Andre utskrifter"}};
  return categories;
}

// A category the printer setup has already (standard values made again in
// the same run) is not added twice. Its options are read when a print needs
// them: the start waits on no print system.
void TStdVerd::RegisterPrintCategories() {
  rtf::TPrinterSetup& setup = rtf::GetPrinterSetup();
  for (const auto& [jobType, name] : PrintCategories())
    if (setup.IndexOfJobType(jobType) < 0) setup.AddJobType(jobType, name, rtf::TPrintJobOptions::kLoadWhenNeeded);
}

}  // namespace penvik
