/*
 * Reads setup values from an INI file and resolves setup names of the form "section;item". A
 * caller opens a file, selects a section directly or through SelectSetup's ParentSetup chain, and
 * then reads keys. Each read falls back to its default when no file is open, no section was ever
 * selected, or the key is missing. Failures set lastError_ on every call; with LatchErrors,
 * errorCode_ keeps the first failure until SetError(0) clears both.
 */
#include "app/setup/SetupIniTool.h"

#include <set>

#include "library/text/Win1252.h"

namespace penvik {

// Splits at the first semicolon: "Page;A;B" gives "Page" and "A;B". A name with no semicolon gives
// an empty section and the whole name as item.
void SplitSetupName(std::string_view name, std::string& sectionPart, std::string& itemPart) {
  std::size_t semicolon = name.find(';');
  if (semicolon == std::string_view::npos) {
    sectionPart.clear();
    itemPart = std::string(name);
  } else {
    sectionPart = std::string(name.substr(0, semicolon));
    itemPart = std::string(name.substr(semicolon + 1));
  }
}

std::string SetupItemPart(std::string_view name) {
  std::string section, item;
  SplitSetupName(name, section, item);
  return item;
}

// A bare name also matches the item part of a qualified entry: entry "Page;SUM" matches "SUM", but
// not "Other;SUM", because a qualified name needs an exact match.
bool SetupNameMatches(std::string_view entry, std::string_view name) {
  if (kor::CompareText1252(entry, name) == 0) return true;
  if (name.find(';') != std::string_view::npos) return false;
  std::size_t semicolon = entry.find(';');
  return semicolon != std::string_view::npos && kor::CompareText1252(entry.substr(semicolon + 1), name) == 0;
}

int IndexOfSetupName(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (SetupNameMatches(names[i], name)) return static_cast<int>(i);
  return -1;
}

// ---- TSetupIniTool -----------------------------------------------------------

TSetupIniTool::~TSetupIniTool() = default;

// A latched errorCode_ also stops SelectSetup's loop, so one early failure ends later chain walks
// until it is cleared.
void TSetupIniTool::SetError(int code) {
  if (code == 0) {
    errorCode_ = 0;
    lastError_ = 0;
    return;
  }
  lastError_ = code;
  if (LatchErrors && errorCode_ == 0) errorCode_ = code;
}

bool TSetupIniTool::Check(bool ok, int code) {
  if (!ok) SetError(code);
  return ok;
}

// A constructor that throws leaves ini_ null, which Check turns into seFileOpen.
bool TSetupIniTool::OpenSetupFile(const std::string& fileName) {
  CloseSetupFile();
  try {
    ini_ = std::make_unique<kor::TKorIni>(fileName, kor::imOpen);
  } catch (const kor::EKorError&) {
    ini_.reset();
  }
  return Check(ini_ != nullptr, seFileOpen);
}

void TSetupIniTool::CloseSetupFile() {
  // A reader writes nothing, so closing cannot fail to save.
  ini_.reset();
  sectionSelected_ = false;
}

// A failed select leaves sectionSelected_ as it was, so later reads still use the previously
// selected section.
bool TSetupIniTool::TrySelectSection(std::string_view name) {
  if (!ini_) return false;
  bool found = ini_->SelectSection(name);
  if (found) sectionSelected_ = true;
  return found;
}

bool TSetupIniTool::SelectSection(std::string_view name) { return Check(TrySelectSection(name), seNoSection); }

// When "Base;Fields" is missing, section "Base" is selected and its ParentSetup, for example
// "Root", gives the next try, "Root;Fields". A section seen twice ends the walk. A missing
// ParentSetup or section also ends it, and seNoSection then replaces lastError_.
bool TSetupIniTool::SelectSetup(std::string_view name) {
  std::string current(name);
  std::set<std::string> passed;
  bool found = false;
  while (!found && errorCode_ == 0) {
    if (TrySelectSection(current)) {
      found = true;
      break;
    }
    std::string section, item;
    SplitSetupName(current, section, item);
    if (!passed.insert(kor::UpperCase1252(section)).second) break;  // the chain came back
    if (!SelectSection(section)) break;
    std::string parent = RequireString("ParentSetup", "");
    if (LastError() != 0) break;
    current = parent + ";" + item;
  }
  if (!found) SetError(seNoSection);
  return found;
}

// Only a missing required key goes through SetError and can latch; a missing optional key only
// sets lastError_.
bool TSetupIniTool::Found(bool found, bool required) {
  if (found)
    lastError_ = 0;
  else if (required)
    SetError(seNoKey);
  else
    lastError_ = seNoKey;
  return found;
}

// tryRead is a TKorIni member pointer, so every typed reader shares this single fallback path.
template <class T, class TryRead>
T TSetupIniTool::Read(std::string_view key, T defaultValue, bool required, TryRead tryRead) {
  T value{};
  bool found = ini_ && sectionSelected_ && (ini_.get()->*tryRead)(key, value);
  return Found(found, required) ? value : defaultValue;
}

std::string TSetupIniTool::ReadString(std::string_view key, std::string_view defaultValue) {
  return Read(key, std::string(defaultValue), false, &kor::TKorIni::TryReadString);
}
int TSetupIniTool::ReadInteger(std::string_view key, int defaultValue) {
  return Read(key, defaultValue, false, &kor::TKorIni::TryReadInteger);
}
bool TSetupIniTool::ReadBool(std::string_view key, bool defaultValue) {
  return Read(key, defaultValue, false, &kor::TKorIni::TryReadBool);
}
double TSetupIniTool::ReadFloat(std::string_view key, double defaultValue) {
  return Read(key, defaultValue, false, &kor::TKorIni::TryReadFloat);
}
std::string TSetupIniTool::RequireString(std::string_view key, std::string_view defaultValue) {
  return Read(key, std::string(defaultValue), true, &kor::TKorIni::TryReadString);
}
int TSetupIniTool::RequireInteger(std::string_view key, int defaultValue) {
  return Read(key, defaultValue, true, &kor::TKorIni::TryReadInteger);
}
bool TSetupIniTool::RequireBool(std::string_view key, bool defaultValue) {
  return Read(key, defaultValue, true, &kor::TKorIni::TryReadBool);
}
double TSetupIniTool::RequireFloat(std::string_view key, double defaultValue) {
  return Read(key, defaultValue, true, &kor::TKorIni::TryReadFloat);
}

}  // namespace penvik
