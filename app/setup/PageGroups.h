#pragma once
// Page groups: the input pages of a product or of a pop-up dialog, read from
// one setup section and shown stacked or as tabs on one character-cell
// panel; the product list of the product file with the current product's
// page group; the modal run of a pop-up group.
#include <QPointer>
#include <QTabBar>

#include "screen/panel/KorPanel.h"
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/setup/GlobalDialogs.h"
#include "app/setup/PageSetup.h"
#include "app/setup/SetupIniTool.h"

namespace screen {
class TfoPopUp;
}  // namespace screen

namespace penvik {

// Offered every page (group id, page name) and every product (group id,
// setup name); clearing `accept` leaves it out.
using TSetupFilterEvent = std::function<void(const std::string& groupID, const std::string& name, bool& accept)>;

// The text without any "&".
std::string StripAccelerator(const std::string& text);

class TMultiplePagesSetup : public TSetupIniTool {
 public:
  explicit TMultiplePagesSetup(screen::TKorPanel* panel = nullptr);
  ~TMultiplePagesSetup() override;
  virtual std::string ClassName() const { return "TMultiplePagesSetup"; }

  // Replaces the pages by those of the setup; false when an error was
  // latched (its box has been shown). A panel built before rebuilds later.
  bool LoadFromFile(const std::string& fileName, const std::string& setupName);
  // Frees the pages and forgets the setup: the group is empty until it loads again.
  void Clear();
  void AttachPanel(screen::TKorPanel* panel);
  // The pop-up form that owned the panel and the tab set was freed.
  void DetachPages();

  void LoadPagesData();
  void SavePagesData();
  bool IsModified() const;
  void SetModified(bool modified);

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TPageSetup* GetPage(int i) const { return pages_.at(static_cast<std::size_t>(i)).second.get(); }
  const std::string& PageName(int i) const { return pages_.at(static_cast<std::size_t>(i)).first; }
  std::vector<TPageSetup*> Pages() const;
  void ShowPage(int i);
  void SelectTab(int i);

  void SetOnPageKey(TPageKeyEvent handler);
  void SetOnFieldChanged(TFieldChangedEvent handler);
  void SetOnGetVariable(TGetVariableEvent handler);
  void SetOnFieldSetup(TFieldSetupEvent handler);
  void SetOnPageLoaded(TPageEvent handler);
  void SetOnPageSaved(TPageEvent handler);
  void SetOnFilter(TSetupFilterEvent handler) { onFilter_ = std::move(handler); }

  screen::TKorPanel* Panel() const { return panel_.data(); }
  QTabBar* TabSet() const { return tabs_; }
  const std::string& Caption() const { return caption_; }
  const std::string& SetupFileName() const { return fileName_; }
  const std::string& SetupName() const { return setupName_; }
  const std::string& SectionPart() const { return sectionPart_; }
  const std::string& GroupID() const { return groupID_; }
  bool TabbedPages() const { return tabbed_; }
  int PgSpace() const { return pgSpace_; }

  // Pop-up mode: set before loading; the pop-up keys are read and every
  // page knows it lives in a pop-up.
  bool IsPopup = false;
  int PopupX = 0;
  int PopupY = 0;
  int PopupW = 80;
  int PopupH = 23;
  std::string PopupResult;

  // The panel's message handler.
  void HandlePanelMessage(screen::TKorMsg& msg);
  // A tab is about to become the current one.
  void TabChanging(int newTab, bool& allow);

 protected:
  virtual void LoadPages();
  virtual void ShowPages();
  virtual void FreePages();
  void CreatePages();
  void BindPage(TPageSetup& page) const;
  // A group whose own loading reads the spacing itself; clamped to a byte.
  void SetPgSpace(int space);

  // Page names with their pages once created.
  std::vector<std::pair<std::string, std::unique_ptr<TPageSetup>>> pages_;

 private:
  void UpdateTabs();

  QPointer<screen::TKorPanel> panel_;
  std::function<void(screen::TKorMsg&)> previousHandler_;
  QPointer<QTabBar> tabs_;
  std::string caption_, fileName_, setupName_, sectionPart_, groupID_;
  bool tabbed_ = false;
  int pgSpace_ = 1;
  int currentTab_ = -1;
  bool revertingTab_ = false;
  TPageKeyEvent onPageKey_;
  TFieldChangedEvent onFieldChanged_;
  TGetVariableEvent onGetVariable_;
  TFieldSetupEvent onFieldSetup_;
  TPageEvent onPageLoaded_, onPageSaved_;
  TSetupFilterEvent onFilter_;
};

// Shows a pop-up group modally and gives its modal result (1 OK). OK saves
// the pages' own data; any other result restores the values from before
// the run when something was changed.
int RunPopupDialog(TMultiplePagesSetup& group);
// How the pop-up form is run: modally, unless a test answers it.
extern std::function<int(screen::TfoPopUp& form)> RunPopupForm;

// The product list of a product file and the page group of the current product.
class TMultipleSetups : public TSetupIniTool {
 public:
  explicit TMultipleSetups(screen::TKorPanel* panel);
  ~TMultipleSetups() override;
  virtual std::string ClassName() const { return "TMultipleSetups"; }

  bool LoadFromFile(const std::string& fileName);
  void Select(int i);
  void SelectByName(const std::string& name);
  void Reload();
  // No product selected: its pages freed, the current index -1, the name empty.
  void Clear();
  int IndexOf(const std::string& name) const;
  const std::string& GetCurrentName() const { return currentName_; }
  TMultiplePagesSetup& GetPages() { return *pages_; }

  // Read by the application manager.
  std::vector<std::string> SetupNames;
  std::vector<std::string> GroupIDs;
  int SetupCount() const { return static_cast<int>(SetupNames.size()); }
  int CurrentIndex = -1;

  void SetOnFilter(TSetupFilterEvent handler);
  void SetOnPageKey(TPageKeyEvent handler) { pages_->SetOnPageKey(std::move(handler)); }
  void SetOnFieldChanged(TFieldChangedEvent handler) { pages_->SetOnFieldChanged(std::move(handler)); }
  void SetOnGetVariable(TGetVariableEvent handler) { pages_->SetOnGetVariable(std::move(handler)); }
  void SetOnFieldSetup(TFieldSetupEvent handler) { pages_->SetOnFieldSetup(std::move(handler)); }
  void SetOnPageLoaded(TPageEvent handler) { pages_->SetOnPageLoaded(std::move(handler)); }
  void SetOnPageSaved(TPageEvent handler) { pages_->SetOnPageSaved(std::move(handler)); }

 private:
  std::string fileName_, currentName_;
  std::unique_ptr<TMultiplePagesSetup> pages_;
  TSetupFilterEvent onFilter_;
};

}  // namespace penvik
