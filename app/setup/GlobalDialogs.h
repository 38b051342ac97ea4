#pragma once
// A small registry of named pop-up dialogs: created at once or remembered
// by name and file and created only when they run. The dialogs are the
// pop-up page groups; how one is made and run is installed by them, so the
// registry's rules hold for any dialog type.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/setup/PageSetup.h"
#include "app/setup/SetupIniTool.h"

namespace penvik {

class TMultiplePagesSetup;

// The callbacks every dialog of the registry receives. Only field changed,
// page loaded, page saved and field setup are ever set here.
struct TDialogCallbacks {
  TGetVariableEvent variable;
  TFieldChangedEvent fieldChanged;
  TPageKeyEvent pageKey;
  TPageEvent pageLoaded;
  TPageEvent pageSaved;
  TFieldSetupEvent fieldSetup;
};

// How a dialog type is made, fed and run by default; the page groups
// install theirs.
template <class Dialog>
void InstallDialogDefaults(Dialog*) {}
void InstallDialogDefaults(TMultiplePagesSetup*);

template <class Dialog>
class TDialogRegistry {
 public:
  TDialogRegistry() { InstallDialogDefaults(static_cast<Dialog*>(nullptr)); }

  // Make gives nothing when loading failed (the load has said why); Run
  // gives the modal result.
  using TMakeDialog = std::function<std::shared_ptr<Dialog>(
      const std::string& fileName, const std::string& setupName, const TDialogCallbacks& callbacks)>;
  using TPassCallbacks = std::function<void(Dialog& dialog, const TDialogCallbacks& callbacks)>;
  using TRunDialog = std::function<int(Dialog& dialog)>;
  inline static TMakeDialog MakeDialog;
  inline static TPassCallbacks PassCallbacks;
  inline static TRunDialog RunPopupDialog;

  static constexpr int kCancelled = 2;

  // Deferred: only the name and the file are kept; otherwise the dialog is
  // made now and kept under the name, also when making it failed.
  void AddDialog(const std::string& fileName, const std::string& name, bool deferred) {
    if (deferred) {
      deferredNames_.push_back(name);
      deferredFiles_.push_back(fileName);
    } else {
      dialogs_.emplace_back(name, CreateDialog(fileName, name));
    }
  }

  // Runs a made dialog found by the setup-name rule, else a deferred one
  // made for this run only; 2 (Cancel) when neither exists or it cannot be made.
  int Execute(const std::string& name) {
    if (Dialog* dialog = FindDialog(name)) return RunPopupDialog ? RunPopupDialog(*dialog) : kCancelled;
    return ExecuteDeferred(name);
  }

  Dialog* FindDialog(const std::string& name) const {
    for (const auto& [entry, dialog] : dialogs_)
      if (SetupNameMatches(entry, name)) return dialog.get();
    return nullptr;
  }

  void SetOnFieldChanged(TFieldChangedEvent handler) {
    callbacks_.fieldChanged = std::move(handler);
    PassToDialogs();
  }
  void SetOnPageLoaded(TPageEvent handler) {
    callbacks_.pageLoaded = std::move(handler);
    PassToDialogs();
  }
  void SetOnPageSaved(TPageEvent handler) {
    callbacks_.pageSaved = std::move(handler);
    PassToDialogs();
  }
  void SetOnFieldSetup(TFieldSetupEvent handler) {
    callbacks_.fieldSetup = std::move(handler);
    PassToDialogs();
  }

 private:
  std::shared_ptr<Dialog> CreateDialog(const std::string& fileName, const std::string& setupName) {
    return MakeDialog ? MakeDialog(fileName, setupName, callbacks_) : nullptr;
  }

  int ExecuteDeferred(const std::string& name) {
    int index = IndexOfSetupName(deferredNames_, name);
    if (index < 0) return kCancelled;
    auto at = static_cast<std::size_t>(index);
    std::shared_ptr<Dialog> dialog = CreateDialog(deferredFiles_[at], deferredNames_[at]);
    if (!dialog || !RunPopupDialog) return kCancelled;
    return RunPopupDialog(*dialog);
  }

  void PassToDialogs() {
    if (!PassCallbacks) return;
    for (const auto& [name, dialog] : dialogs_)
      if (dialog) PassCallbacks(*dialog, callbacks_);
  }

  std::vector<std::pair<std::string, std::shared_ptr<Dialog>>> dialogs_;
  std::vector<std::string> deferredNames_;
  std::vector<std::string> deferredFiles_;
  TDialogCallbacks callbacks_;
};

// The registry of the products and the standard values.
using TGlobalDialogs = TDialogRegistry<TMultiplePagesSetup>;

}  // namespace penvik
