/*
 * Groups of setup pages read from one setup file and shown on one panel, plus the list of setups a
 * file offers. A TMultiplePagesSetup reads a setup's page names, makes one TPageSetup for each and
 * binds it to the group's callbacks before that page loads. The panel's init message later builds
 * the page windows, and a tab bar under the panel either shows one page at a time or stays hidden
 * while all pages show. RunPopupDialog runs a group in a modal pop-up form, saving on OK and
 * putting back a snapshot on Cancel, and is installed as the dialog registry's default.
 * TMultipleSetups lists the visible setups of a file's "Overview" section and loads the chosen one
 * into its single group.
 */
#include "app/setup/PageGroups.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTabBar>
#include <algorithm>

#include "app/setup/DataBuffers.h"
#include "app/setup/SetupList.h"
#include "screen/forms/KorForm.h"
#include "screen/panel/KorPanel.h"
#include "library/files/KorPaths.h"
#include "screen/panel/PopUpForm.h"
#include "library/text/Win1252.h"

namespace penvik {

// Every '&' is dropped, doubled ones included: "Save && &Exit" gives "Save  Exit".
std::string StripAccelerator(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}

// ---- TMultiplePagesSetup -------------------------------------------------------------------

TMultiplePagesSetup::TMultiplePagesSetup(screen::TKorPanel* panel) { AttachPanel(panel); }

// The panel gets its earlier message handler back, so it no longer calls into this destroyed
// group; then the pages and the tab bar this group made are freed.
TMultiplePagesSetup::~TMultiplePagesSetup() {
  if (panel_) panel_->SetOnKorMsg(previousHandler_);
  pages_.clear();
  delete tabs_.data();
}

// Moving to another panel hands the old one its earlier handler back. Each attach replaces any
// earlier tab bar with a new one, and every page already made is pointed at the new panel.
void TMultiplePagesSetup::AttachPanel(screen::TKorPanel* panel) {
  if (panel_ && panel_ != panel) panel_->SetOnKorMsg(previousHandler_);
  panel_ = panel;
  previousHandler_ = nullptr;
  if (!panel) return;
  // A handler the panel had (the pop-up form's Enter and Escape) still
  // hears every message after the group.
  previousHandler_ = panel->OnKorMsg();
  panel->SetOnKorMsg([this](screen::TKorMsg& msg) {
    HandlePanelMessage(msg);
    if (previousHandler_) previousHandler_(msg);
  });
  delete tabs_.data();
  QWidget* parent = panel->parentWidget() ? panel->parentWidget() : panel->Owner();
  auto* tabs = new QTabBar(parent);
  tabs_ = tabs;
  tabs->setVisible(false);
  tabs->setShape(QTabBar::RoundedSouth);
  tabs->setFont(panel->PanelFont());
  // Tab height from the panel font: a 9-point font gives 9 * 20 / 9 = 20 pixels.
  tabs->setFixedHeight(std::abs(panel->PanelFont().pointSize()) * 20 / 9);
  QPalette palette = tabs->palette();
  palette.setColor(QPalette::Window, panel->BrushColor());
  tabs->setPalette(palette);
  // At the bottom of the panel's parent: under the panel in its layout.
  if (auto* layout = parent ? qobject_cast<QBoxLayout*>(parent->layout()) : nullptr) {
    // The bar goes just after the panel, or at the end when the panel is not in that layout;
    // without a box layout it is placed by hand along the parent's bottom edge.
    int at = layout->indexOf(panel);
    layout->insertWidget(at < 0 ? layout->count() : at + 1, tabs);
  } else if (parent) {
    tabs->setGeometry(0, parent->height() - tabs->height(), parent->width(), tabs->height());
  }
  // revertingTab_ keeps the reverting setCurrentIndex from asking TabChanging again, and a
  // negative index (no tabs left) is only recorded. When TabChanging refuses, currentTab_ still
  // holds the tab being left, so the bar goes back to it.
  QObject::connect(tabs, &QTabBar::currentChanged, tabs, [this](int index) {
    if (revertingTab_ || index < 0) {
      currentTab_ = index;
      return;
    }
    bool allow = true;
    TabChanging(index, allow);
    if (allow) {
      currentTab_ = index;
      return;
    }
    revertingTab_ = true;
    tabs_->setCurrentIndex(currentTab_);
    revertingTab_ = false;
  });
  for (auto& [name, page] : pages_)
    if (page) page->SetPanel(panel);
}

// Called once the pop-up form holding the panel is destroyed: panel, handler and tab bar are
// forgotten without being touched, unlike AttachPanel, and currentTab_ of -1 lets the next first
// selection through TabChanging.
void TMultiplePagesSetup::DetachPages() {
  panel_ = nullptr;
  previousHandler_ = nullptr;
  tabs_.clear();
  currentTab_ = -1;
  for (auto& [name, page] : pages_)
    if (page) page->ForgetScreen();
}

// Entries whose page is not made yet (between LoadPages and CreatePages) are skipped, so indexes
// here count made pages only.
std::vector<TPageSetup*> TMultiplePagesSetup::Pages() const {
  std::vector<TPageSetup*> out;
  for (const auto& [name, page] : pages_)
    if (page) out.push_back(page.get());
  return out;
}

void TMultiplePagesSetup::LoadPagesData() {
  for (TPageSetup* page : Pages()) page->LoadPageData();
}

void TMultiplePagesSetup::SavePagesData() {
  for (TPageSetup* page : Pages()) page->SavePageData();
}

bool TMultiplePagesSetup::IsModified() const {
  for (TPageSetup* page : Pages())
    if (page->Modified) return true;
  return false;
}

void TMultiplePagesSetup::SetModified(bool modified) {
  for (TPageSetup* page : Pages()) page->Modified = modified;
}

// Every other page is hidden first; an index out of range leaves all pages hidden.
void TMultiplePagesSetup::ShowPage(int i) {
  std::vector<TPageSetup*> pages = Pages();
  for (int n = 0; n < static_cast<int>(pages.size()); ++n)
    if (n != i) pages[static_cast<std::size_t>(n)]->SetVisible(false);
  if (i >= 0 && i < static_cast<int>(pages.size())) pages[static_cast<std::size_t>(i)]->SetVisible(true);
}

void TMultiplePagesSetup::SelectTab(int i) {
  if (tabs_) tabs_->setCurrentIndex(i);
}

void TMultiplePagesSetup::TabChanging(int newTab, bool& allow) {
  // Refused without a tab bar, and while the bar is hidden unless no tab was current yet.
  if (!tabs_ || (!tabs_->isVisible() && currentTab_ >= 0)) {
    allow = false;
    return;
  }
  // The page being left takes what is typed on it first; an entry its field
  // refuses keeps the page.
  if (panel_ && currentTab_ >= 0 && !screen::TakeTypedEntry(*panel_->window())) {
    allow = false;
    return;
  }
  ShowPage(newTab);
}

// Each setter keeps the handler so pages made later get it through BindPage, and passes it to the
// pages already made.
#define PASS_TO_PAGES(Setter, member)          \
  void TMultiplePagesSetup::Setter(decltype(member) handler) { \
    member = std::move(handler);                 \
    for (TPageSetup* page : Pages()) page->Setter(member); \
  }
PASS_TO_PAGES(SetOnPageKey, onPageKey_)
PASS_TO_PAGES(SetOnFieldChanged, onFieldChanged_)
PASS_TO_PAGES(SetOnGetVariable, onGetVariable_)
PASS_TO_PAGES(SetOnFieldSetup, onFieldSetup_)
PASS_TO_PAGES(SetOnPageLoaded, onPageLoaded_)
PASS_TO_PAGES(SetOnPageSaved, onPageSaved_)
#undef PASS_TO_PAGES

// ---- Loading -------------------------------------------------------------------------------

bool TMultiplePagesSetup::LoadFromFile(const std::string& fileName, const std::string& setupName) {
  SetError(0);
  // The first tab is selected while the old pages still exist, because a tab change shows a page
  // through Pages().
  if (tabbed_ && !pages_.empty()) SelectTab(0);
  FreePages();
  fileName_ = fileName;
  setupName_ = setupName;
  OpenSetupFile(kor::LocateDataFile(fileName));
  if (HasFile()) {
    // The text before the first ';', or the whole name when there is none: "Main;Address" gives
    // "Main".
    sectionPart_ = setupName.substr(0, setupName.find(';'));
    LoadPages();
    caption_ = ReadString("Caption", "");
    if (IsPopup) {
      PopupResult = ReadString("PopupResult", "");
      PopupX = ReadInteger("PopupX", 0);
      PopupY = ReadInteger("PopupY", 0);
      PopupW = ReadInteger("PopupW", 80);
      PopupH = ReadInteger("PopupH", 23);
    }
    // Tabs only when there are pages; the pop-up size keys above default to 80 by 23.
    tabbed_ = !pages_.empty() && ReadBool("TabbedPages", false);
    CreatePages();
    CloseSetupFile();
  }
  // A built panel is asked to rebuild; its init message then makes the new pages' windows.
  if (panel_ && panel_->Built) panel_->PostRebuild();
  int code = ErrorCode();
  if (code != 0)
    screen::ShowErrorMessage(ClassName() + " Loadfromfile",
                             "Error " + std::to_string(code) + "\r" + fileName + " " + setupName);
  // The error is reported once here and then cleared, so the next load and the panel's init
  // message start clean; the returned result still reflects it.
  SetError(0);
  QCoreApplication::processEvents();
  return code == 0;
}

// Without the setup's section no pages are listed. An EditCount of 2 names the pages by Edit1 and
// Edit2, stopping at the first read error; zero or less gives one page named by the setup's item
// part. The filter may drop names, and each kept name gets an empty slot that CreatePages fills.
void TMultiplePagesSetup::LoadPages() {
  if (!SelectSetup(setupName_)) return;
  groupID_ = ReadString("GroupID", setupName_);
  const int count = ReadInteger("EditCount", 0);
  std::vector<std::string> names;
  if (count > 0) {
    for (int i = 1; i <= count && ErrorCode() == 0; ++i) names.push_back(RequireString("Edit" + std::to_string(i), ""));
  } else {
    names.push_back(SetupItemPart(setupName_));
  }
  for (const std::string& name : names) {
    bool accept = true;
    if (onFilter_) onFilter_(groupID_, name, accept);
    if (accept) pages_.emplace_back(name, nullptr);
  }
  SetPgSpace(ReadInteger("PgSpace", 1));
}

void TMultiplePagesSetup::Clear() {
  if (tabbed_ && !pages_.empty()) SelectTab(0);
  FreePages();
  fileName_.clear();
  setupName_.clear();
  sectionPart_.clear();
  groupID_.clear();
  caption_.clear();
  tabbed_ = false;
  currentTab_ = -1;
  UpdateTabs();
  if (panel_ && panel_->Built) panel_->PostRebuild();
}

// A byte: out-of-range values are clamped, never wrapped.
void TMultiplePagesSetup::SetPgSpace(int space) { pgSpace_ = std::clamp(space, 0, 255); }

// Must run before the page loads: its field-setup callback fires while it loads, and
// GlobalsSection must be set by then. The const_cast is needed because the page stores a non-const
// pointer to its group.
void TMultiplePagesSetup::BindPage(TPageSetup& page) const {
  page.Group = const_cast<TMultiplePagesSetup*>(this);
  page.InPopup = IsPopup;
  page.GlobalsSection = setupName_;
  page.SetOnPageKey(onPageKey_);
  page.SetOnFieldChanged(onFieldChanged_);
  page.SetOnGetVariable(onGetVariable_);
  page.SetOnFieldSetup(onFieldSetup_);
  page.SetOnPageLoaded(onPageLoaded_);
  page.SetOnPageSaved(onPageSaved_);
}

void TMultiplePagesSetup::CreatePages() {
  for (auto& [name, page] : pages_) {
    page = std::make_unique<TPageSetup>(panel_);
    BindPage(*page);
    // Each page's setup name joins the section part and its own name, e.g. "Main" and "Address"
    // give "Main;Address".
    page->LoadFromFile(fileName_, sectionPart_ + ";" + name);
  }
}

void TMultiplePagesSetup::FreePages() { pages_.clear(); }

// ---- On the panel --------------------------------------------------------------------------------

void TMultiplePagesSetup::UpdateTabs() {
  // Existing tabs are renamed in place, missing ones added and surplus ones removed from the end.
  // Without tabbed pages every tab goes and the bar hides.
  if (!tabs_) return;
  const int count = PageCount();
  if (tabbed_) {
    for (int i = 0; i < count; ++i) {
      QString caption = QString::fromStdString(kor::Win1252ToUtf8(GetPage(i)->Caption()));
      if (i < tabs_->count())
        tabs_->setTabText(i, caption);
      else
        tabs_->addTab(caption);
    }
    for (int i = tabs_->count() - 1; i >= count; --i) tabs_->removeTab(i);
    // The font's height, or what the platform's tabs need to show their text.
    if (panel_) {
      // The larger of the font rule and the bar's own size hint, so tab text fits; the bar is
      // repositioned by hand only when no box layout manages it.
      int height = std::max(std::abs(panel_->PanelFont().pointSize()) * 20 / 9, tabs_->sizeHint().height());
      tabs_->setFixedHeight(height);
      QWidget* parent = tabs_->parentWidget();
      if (parent && !qobject_cast<QBoxLayout*>(parent->layout()))
        tabs_->setGeometry(0, parent->height() - height, parent->width(), height);
    }
    tabs_->setVisible(tabs_->count() > 0);
  } else {
    while (tabs_->count() > 0) tabs_->removeTab(tabs_->count() - 1);
    tabs_->setVisible(false);
  }
}

void TMultiplePagesSetup::HandlePanelMessage(screen::TKorMsg& msg) {
  if (msg.Kind == screen::kmInit) {
    // Skipped when nothing is loaded or loading failed; the setup file stays open only while the
    // windows are built.
    if (fileName_.empty() || ErrorCode() != 0) return;
    // Open while the pages build, so their reads come from the cache.
    OpenSetupFile(kor::LocateDataFile(fileName_));
    SetError(0);
    if (!pages_.empty() && tabbed_ && tabs_) tabs_->setVisible(true);
    for (TPageSetup* page : Pages()) page->CreateWindow();
    UpdateTabs();
    ShowPages();
      if (panel_) panel_->viewport()->update();
    CloseSetupFile();
  } else if (msg.Kind == screen::kmKey && msg.Key == platform::ui::VK_TAB && msg.Ctrl) {
    if (!tabs_ || !tabs_->isVisible() || tabs_->count() == 0) return;
    int count = tabs_->count(), current = tabs_->currentIndex();
    // Ctrl+Tab moves forward and Ctrl+Shift+Tab back, wrapping round: with 3 tabs, back from tab 0
    // gives (0 + 3 - 1) % 3 = 2.
    SelectTab(msg.Shift ? (current + count - 1) % count : (current + 1) % count);
  }
}

// ShowPage is called besides SelectTab because the bar emits no change when tab 0 is already
// current.
void TMultiplePagesSetup::ShowPages() {
  if (tabbed_) {
    SelectTab(0);
    ShowPage(0);
  } else {
    for (TPageSetup* page : Pages()) page->SetVisible(true);
  }
}

// ---- Pop-ups ---------------------------------------------------------------------------------------

std::function<int(screen::TfoPopUp& form)> RunPopupForm = [](screen::TfoPopUp& form) { return form.exec(); };

int RunPopupDialog(TMultiplePagesSetup& group) {
  // Page data is read only when no page holds unsaved changes, so edits kept from an earlier run
  // are not overwritten.
  if (!group.IsModified()) group.LoadPagesData();
  // The whole state, blanks included: a Cancel puts back exactly this.
  TDataBuffers snapshot;
  snapshot.StoreWhole(group.Pages());
  // The form takes the cells as bytes: out-of-range values are clamped, never wrapped.
  auto byte = [](int value) { return std::clamp(value, 0, 255); };
  int result = screen::mrCancel;
  {
    auto form = std::make_unique<screen::TfoPopUp>(screen::MainForm(), StripAccelerator(group.Caption()),
                                                   byte(group.PopupX), byte(group.PopupY), byte(group.PopupW),
                                                   byte(group.PopupH), 2);
    group.AttachPanel(form->pnKorWin);
    result = RunPopupForm ? RunPopupForm(*form) : screen::mrCancel;
    // The form goes first; DetachPages then drops the group's pointers into it.
    form.reset();
    group.DetachPages();
  }
  if (result == screen::mrOk) {
    // What the dialog wrote through to its connected pages is now a change
    // of theirs, to be saved with the case.
    for (TPageSetup* page : group.Pages())
      if (page->Modified)
        for (const std::string& name : page->ConnectTo())
          if (TPageSetup* connected = SetupList().FindPage(name); connected && connected != page)
            connected->Modified = true;
    group.SavePagesData();
  } else if (group.IsModified()) {
    // What the pop-up wrote through to its connected pages goes back too,
    // and the results follow the values put back.
    snapshot.Restore(group.Pages(), smAllFields, true);
    // Reached only after a Cancel that left changes; a Cancel with none leaves everything as it
    // was loaded.
    if (RecalculateHandler) RecalculateHandler();
  }
  return result;
}

// Each default is installed only when none is set, so one a product installed first stays.
void InstallDialogDefaults(TMultiplePagesSetup*) {
  using Registry = TDialogRegistry<TMultiplePagesSetup>;
  if (!Registry::MakeDialog)
    Registry::MakeDialog = [](const std::string& fileName, const std::string& setupName,
                              const TDialogCallbacks& callbacks) -> std::shared_ptr<TMultiplePagesSetup> {
      // No panel yet: RunPopupDialog attaches the form's panel for each run. IsPopup and the
      // callbacks are set before loading, so the pop-up keys are read and each page is bound with
      // the callbacks; a failed load gives nothing.
      auto group = std::make_shared<TMultiplePagesSetup>(nullptr);
      group->IsPopup = true;
      Registry::PassCallbacks(*group, callbacks);
      if (!group->LoadFromFile(fileName, setupName)) return nullptr;
      return group;
    };
  if (!Registry::PassCallbacks)
    Registry::PassCallbacks = [](TMultiplePagesSetup& group, const TDialogCallbacks& callbacks) {
      group.SetOnGetVariable(callbacks.variable);
      group.SetOnFieldChanged(callbacks.fieldChanged);
      group.SetOnPageKey(callbacks.pageKey);
      group.SetOnPageLoaded(callbacks.pageLoaded);
      group.SetOnPageSaved(callbacks.pageSaved);
      group.SetOnFieldSetup(callbacks.fieldSetup);
    };
  if (!Registry::RunPopupDialog)
    Registry::RunPopupDialog = [](TMultiplePagesSetup& group) { return RunPopupDialog(group); };
}

// ---- TMultipleSetups -----------------------------------------------------------------------------

TMultipleSetups::TMultipleSetups(screen::TKorPanel* panel)
    : pages_(std::make_unique<TMultiplePagesSetup>(panel)) {}

TMultipleSetups::~TMultipleSetups() = default;

// The same filter judges both this list's setups and the group's pages.
void TMultipleSetups::SetOnFilter(TSetupFilterEvent handler) {
  onFilter_ = handler;
  pages_->SetOnFilter(std::move(handler));
}

// Walks the SetupCount entries of "Overview", skipping those whose VisibleN is false; a read error
// or a missing setup section ends the walk. "Overview" is selected again on each turn because the
// previous turn left a setup's section selected.
bool TMultipleSetups::LoadFromFile(const std::string& fileName) {
  SetError(0);
  fileName_ = fileName;
  SetupNames.clear();
  GroupIDs.clear();
  OpenSetupFile(kor::LocateDataFile(fileName));
  if (HasFile() && SelectSection("Overview")) {
    const int count = RequireInteger("SetupCount", 0);
    for (int n = 1; n <= count && ErrorCode() == 0; ++n) {
      SelectSection("Overview");
      if (!RequireBool("Visible" + std::to_string(n), false)) continue;
      std::string name = RequireString("Setup" + std::to_string(n), "");
      if (ErrorCode() != 0 || !SelectSection(name)) break;
      std::string group = RequireString("GroupID", "");
      if (ErrorCode() != 0) break;
      bool accept = true;
      if (onFilter_) onFilter_(group, name, accept);
      if (accept) SetupNames.push_back(name);
    }
    // A second pass fills GroupIDs so it stays parallel to SetupNames, each defaulting to its
    // setup's name.
    for (const std::string& name : SetupNames) {
      SelectSection(name);
      GroupIDs.push_back(ReadString("GroupID", name));
    }
  }
  CloseSetupFile();
  int code = ErrorCode();
  if (code != 0)
    screen::ShowErrorMessage(ClassName() + " LoadFromFile", "Error " + std::to_string(code) + "\r" + fileName);
  SetError(0);
  return code == 0;
}

// Out-of-range indexes, including -1 from IndexOf through SelectByName, do nothing. The name is
// kept so Reload loads the same setup.
void TMultipleSetups::Select(int i) {
  if (i < 0 || i >= SetupCount()) return;
  pages_->LoadFromFile(fileName_, SetupNames[static_cast<std::size_t>(i)]);
  CurrentIndex = i;
  currentName_ = SetupNames[static_cast<std::size_t>(i)];
}

void TMultipleSetups::SelectByName(const std::string& name) { Select(IndexOf(name)); }

void TMultipleSetups::Reload() {
  if (CurrentIndex >= 0) pages_->LoadFromFile(fileName_, currentName_);
}

void TMultipleSetups::Clear() {
  pages_->Clear();
  CurrentIndex = -1;
  currentName_.clear();
}

// Names compare without regard to case under the Windows-1252 rules; -1 when absent.
int TMultipleSetups::IndexOf(const std::string& name) const {
  for (int i = 0; i < SetupCount(); ++i)
    if (kor::CompareText1252(SetupNames[static_cast<std::size_t>(i)], name) == 0) return i;
  return -1;
}

}  // namespace penvik
