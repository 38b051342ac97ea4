#pragma once
// The print list: the documents of the current product (report groups and
// RTF letters) in a check list, each with input pages of its own on the
// print page's panel, run in the output mode chosen on the main window:
// printed, previewed, saved as PDF or mailed as PDF. It also answers the
// template merge's value and @INSERT callbacks.
#include <QPointer>
#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/output/MultipleReports.h"
#include "app/setup/PageGroups.h"
#include "library/objects/Variant.h"

class QListWidget;

namespace penvik {

enum TOutputModeBit : std::uint8_t { omPrint = 1, omPreview = 2, omSavePdf = 4, omMail = 8 };
using TOutputMode = std::uint8_t;

class TPrintSetup : public TMultiplePagesSetup {
 public:
  static constexpr int kMaxEntries = 256;

  TPrintSetup(QListWidget* box, screen::TKorPanel* panel);
  ~TPrintSetup() override;
  std::string ClassName() const override { return "TPrintSetup"; }

  // The list of the product's section followed by ";Print".
  bool LoadFromFile(const std::string& fileName, const std::string& productSection);
  bool Reload();
  void Run();

  void GetMergeValue(const std::string& name, kor::Variant& value);
  void InsertStream(const std::string& name, kor::Stream& stream);

  void ApplyEntryPages(int entry);
  void EntryCheckClicked(int entry);
  void ToggleCurrentEntry();

  int EntryCount() const { return static_cast<int>(entries_.size()); }
  const std::string& EntryName(int entry) const { return entries_[static_cast<std::size_t>(entry)].name; }
  // The entry's line in the box.
  std::string EntryText(int entry) const;
  // An RTF entry's command with its formula evaluated, else the entry name.
  std::string EntryCommand(int entry);
  TMultipleReports* EntryGroup(int entry) const;
  TRtfSetup* EntryRtf(int entry) const;
  int EntryJobKind(int entry) const { return entries_[static_cast<std::size_t>(entry)].jobKind; }
  bool EntryTicked(int entry) const;
  void SetEntryTicked(int entry, bool ticked);
  bool DefaultTicked(int entry) const { return entries_[static_cast<std::size_t>(entry)].defaultTicked; }
  // The indexes of the entry's pages in the group's page list.
  const std::vector<int>& EntryPages(int entry) const { return entries_[static_cast<std::size_t>(entry)].pages; }
  int ItemHeight() const { return itemHeight_; }

  void SetOnEntry(TStreamRequestEvent handler) { onEntry_ = std::move(handler); }
  void SetOnFillReport(TFillReportEvent handler) { onFillReport_ = std::move(handler); }
  void SetOnRowStyle(TRowStyleEvent handler) { onRowStyle_ = std::move(handler); }
  void SetOnFieldSetup(TFieldSetupEvent handler);
  void SetOnGetVariable(TGetVariableEvent handler);
  void SetOnFilter(TSetupFilterEvent handler);

  TOutputMode OutputMode = omPreview;

 protected:
  void LoadPages() override;
  void ShowPages() override;
  void FreePages() override;

 private:
  struct TEntry {
    std::string name;
    std::unique_ptr<TMultipleReports> group;
    std::unique_ptr<TRtfSetup> rtf;
    int jobKind = 10;
    bool defaultTicked = false;
    bool listed = false;  // made and shown in the box
    std::vector<int> pages;
  };
  // The template of an RTF entry: the command's first word. A name computed
  // by a formula must stay inside the template folder.
  std::string TemplateName(int entry);
  // Produces the entry's document into the stream (or prints it); false
  // when it failed (the error has been shown).
  bool ProduceEntry(int entry, kor::MemoryStream& stream);
  void HideAllPages();
  // The mail of run `mailRun` was handed over: its entries are unticked,
  // and keep the run's mark until another run takes them.
  void MailHandedOver(qulonglong mailRun);
  // The mail of run `mailRun` failed after it counted as handed over: its
  // entries are ticked again.
  void MailFailedLater(qulonglong mailRun);
  static constexpr int kMailRunRole = Qt::UserRole + 1;
  // This list while it lives, for a mail handed over after its run.
  std::shared_ptr<TPrintSetup*> self_ = std::make_shared<TPrintSetup*>(this);

  QPointer<QListWidget> box_;
  std::string productSection_;
  std::vector<TEntry> entries_;
  int itemHeight_ = 0;
  bool applying_ = false;
  bool running_ = false;
  TStreamRequestEvent onEntry_;
  TFillReportEvent onFillReport_;
  TRowStyleEvent onRowStyle_;
  TFieldSetupEvent onFieldSetup_;
  TGetVariableEvent onGetVariable_;
  TSetupFilterEvent onFilter_;
};

}  // namespace penvik
