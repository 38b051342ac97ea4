#pragma once
// The office's standard values: the nine account types of bank deposit
// accounts (files "knttype.1" to "knttype.9", "knttype.0" the default type)
// and the office data, edited through two dialogs of the setup engine; the
// one-time conversion of the older program's account table; and the printer
// job categories of the program.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/setup/GlobalDialogs.h"

namespace penvik {

class TStdVerd {
 public:
  // The standard setup file ("Std.spc") and the screen setup file
  // ("Screen.spc"), or their language variants.
  TStdVerd(const std::string& stdSetupFile, const std::string& screenSetupFile);
  ~TStdVerd();
  TStdVerd(const TStdVerd&) = delete;
  TStdVerd& operator=(const TStdVerd&) = delete;

  // The located file of account type i + 1; -1 gives the default type's.
  static std::string AccountTypeFile(int i);
  // The lines of "KntTypeRnt" and then "KntTypeStd" of the named type's
  // file; a name not in the list reads the default type. Empty when the
  // file cannot be read.
  std::vector<std::string> GetAccountTypeValues(const std::string& name) const;
  // Runs "StdKonto" on a copy of account type i (-1 the default type) and
  // copies it back when the dialog answers 1 on a writable data folder.
  // True when the dialog answered 1 and nothing failed.
  bool EditAccountType(int i);
  bool EditOffice();

  // Account types 1 to 9, "< kontotype n >" for a type without a name.
  const std::vector<std::string>& Names() const { return names_; }
  // The captions of the menu items of types 1 to 9.
  std::vector<std::string> MenuCaptions() const;
  bool Writable() const { return writable_; }

  // Converts "INNSKSTV.INI" first when it is there (once per run at most),
  // then reads the names.
  void LoadAccountTypes();
  // False when the conversion failed; the legacy file then stays.
  bool ImportLegacyFile();
  void RegisterPrintCategories();

  // Called after the names changed (menu captions).
  std::function<void()> OnNamesChanged;
  // The four printer job categories, in the order the printer setup gets them.
  static const std::vector<std::pair<int, std::string>>& PrintCategories();

 private:
  void CreateDialogs(const std::string& stdSetupFile, const std::string& screenSetupFile);
  void OnDialogFieldSetup(TSetupItem& item) const;
  void ShowFailure(const std::string& text) const;

  TGlobalDialogs dialogs_;
  bool writable_ = false;
  bool importFailed_ = false;
  std::vector<std::string> names_;
};

// The one instance of the run; nullptr before the managers are made.
TStdVerd* StdVerd();
void SetStdVerd(TStdVerd* stdVerd);

}  // namespace penvik
