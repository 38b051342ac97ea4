#pragma once
// What every setup reader shares: setup names ("Section;Item"), the
// resolution of a setup name to its INI section with the group-level
// ParentSetup fallback, and TSetupIniTool, the reader base with its latched
// error codes and its optional and required key reads.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/files/KorIni.h"

namespace penvik {

// The setup errors.
enum TSetupError : int { seFileOpen = 1000, seNoSection = 1001, seNoKey = 1003 };

// "General;Kontor" -> section part "General", item part "Kontor"; a name
// without ";" is its own item part with an empty section part.
void SplitSetupName(std::string_view name, std::string& sectionPart, std::string& itemPart);
std::string SetupItemPart(std::string_view name);

// The setup-name rule of registry lookups: a name holding ";" matches only an
// entry equal to it as a whole; a name without ";" matches an entry equal to
// it or whose part after the first ";" equals it. Case is ignored; the first
// match in list order wins; none gives -1.
bool SetupNameMatches(std::string_view entry, std::string_view name);
int IndexOfSetupName(const std::vector<std::string>& names, std::string_view name);
template <class T>
T* FindSetupObject(const std::vector<std::pair<std::string, T*>>& list, std::string_view name) {
  for (const auto& [entry, object] : list)
    if (SetupNameMatches(entry, name)) return object;
  return nullptr;
}

class TSetupIniTool {
 public:
  TSetupIniTool() = default;
  virtual ~TSetupIniTool();
  TSetupIniTool(const TSetupIniTool&) = delete;
  TSetupIniTool& operator=(const TSetupIniTool&) = delete;

  // The first error since the last reset (0 none) and the result of the last
  // section or key access (0 found).
  int ErrorCode() const { return errorCode_; }
  int LastError() const { return lastError_; }
  // Whether a failed access also sets ErrorCode.
  bool LatchErrors = true;

  // 0 clears both; any other code sets LastError and, when latching and no
  // error is latched yet, ErrorCode.
  void SetError(int code);
  bool Check(bool ok, int code);

  // Opens an existing INI file (error 1000 when it cannot be opened).
  bool OpenSetupFile(const std::string& fileName);
  void CloseSetupFile();
  bool HasFile() const { return ini_ != nullptr; }
  kor::TKorIni* Ini() { return ini_.get(); }

  bool SelectSection(std::string_view name);
  bool TrySelectSection(std::string_view name);
  // The section of a setup: its own, else by the ParentSetup key of its
  // section part, repeatedly. A chain that comes back to a section it
  // passed stops with error 1001.
  bool SelectSetup(std::string_view name);

  // Optional reads: the default when the key is absent, no error.
  std::string ReadString(std::string_view key, std::string_view defaultValue);
  int ReadInteger(std::string_view key, int defaultValue);
  bool ReadBool(std::string_view key, bool defaultValue);
  double ReadFloat(std::string_view key, double defaultValue);
  // Required reads: error 1003 and the default when the key is absent.
  std::string RequireString(std::string_view key, std::string_view defaultValue);
  int RequireInteger(std::string_view key, int defaultValue);
  bool RequireBool(std::string_view key, bool defaultValue);
  double RequireFloat(std::string_view key, double defaultValue);

 private:
  // Every read leaves LastError at 0 (found) or 1003 (absent).
  bool Found(bool found, bool required);
  template <class T, class TryRead>
  T Read(std::string_view key, T defaultValue, bool required, TryRead tryRead);

  std::unique_ptr<kor::TKorIni> ini_;
  bool sectionSelected_ = false;
  int errorCode_ = 0;
  int lastError_ = 0;
};

}  // namespace penvik
