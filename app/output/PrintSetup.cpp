#include "app/output/PrintSetup.h"

#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <unistd.h>

#include "screen/forms/KorForm.h"
#include "app/internet/KorInternet.h"
#include "screen/panel/KorPanel.h"
#include "library/text/KorText.h"
#include "app/output/PdfOutput.h"
#include "platform/sys/PrintQueues.h"
#include "platform/ui/PostedMessages.h"
#include "platform/ui/WinHelpers.h"
#include "app/setup/SetupList.h"
#include "library/text/Win1252.h"
#include "report/merge/RtfExtended.h"

namespace penvik {

namespace {

std::string FirstWord(const std::string& text) {
  std::string trimmed = kor::TrimText(text);
  return trimmed.substr(0, trimmed.find(' '));
}

// No absolute name and no ".." part: the name stays inside the folder it is
// looked up in.
bool StaysInsideFolder(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (name.substr(start, end - start) == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TPrintSetup::TPrintSetup(QListWidget* box, screen::TKorPanel* panel) : TMultiplePagesSetup(panel), box_(box) {
  // The mail folders an earlier start of the program left behind.
  RemoveOldMailFolders();
  if (!box_) return;
  QObject::connect(box_, &QListWidget::itemChanged, box_, [this](QListWidgetItem* item) {
    if (applying_ || !box_) return;
    platform::ui::GuardEvent([&] { EntryCheckClicked(box_->row(item)); });
  });
  QObject::connect(box_, &QListWidget::itemDoubleClicked, box_,
                   [this](QListWidgetItem*) { platform::ui::GuardEvent([&] { ToggleCurrentEntry(); }); });
}

TPrintSetup::~TPrintSetup() {
  *self_ = nullptr;
  if (box_) QObject::disconnect(box_, nullptr, box_, nullptr);
}

void TPrintSetup::SetOnFieldSetup(TFieldSetupEvent handler) {
  onFieldSetup_ = handler;
  TMultiplePagesSetup::SetOnFieldSetup(std::move(handler));
}

void TPrintSetup::SetOnGetVariable(TGetVariableEvent handler) {
  onGetVariable_ = handler;
  TMultiplePagesSetup::SetOnGetVariable(std::move(handler));
}

void TPrintSetup::SetOnFilter(TSetupFilterEvent handler) {
  onFilter_ = handler;
  TMultiplePagesSetup::SetOnFilter(std::move(handler));
}

bool TPrintSetup::LoadFromFile(const std::string& fileName, const std::string& productSection) {
  productSection_ = productSection;
  return TMultiplePagesSetup::LoadFromFile(fileName, productSection + ";Print");
}

bool TPrintSetup::Reload() { return LoadFromFile(SetupFileName(), productSection_); }

void TPrintSetup::LoadPages() {
  WaitCursor cursor;
  std::string groupID = productSection_;
  if (TrySelectSection(productSection_)) groupID = ReadString("GroupID", productSection_);
  // A product without a print list has an empty list.
  LatchErrors = false;
  bool found = SelectSetup(SetupName());
  LatchErrors = true;
  SetPgSpace(found ? ReadInteger("PgSpace", 1) : 1);
  if (!found) return;

  int count = ReadInteger("PrintCount", 0);
  int fontSize = box_ ? std::max(box_->font().pointSize(), 1) : 8;
  itemHeight_ = fontSize * 15 / (count <= 14 ? 7 : count <= 21 ? 8 : 9);
  for (int n = 1; n <= count; ++n) {
    std::string name = RequireString("Print" + std::to_string(n), "");
    if (ErrorCode() != 0) break;
    bool accept = true;
    if (onFilter_) onFilter_(groupID, name, accept);
    if (!accept || EntryCount() >= kMaxEntries) continue;
    TEntry entry;
    entry.name = name;
    entry.defaultTicked = ReadBool("Enabled" + std::to_string(EntryCount()), false);
    entries_.push_back(std::move(entry));
  }

  if (box_) box_->clear();
  for (TEntry& entry : entries_) {
    if (ErrorCode() != 0) break;
    std::string setup = productSection_ + ";" + entry.name;
    if (!SelectSetup(setup)) break;
    int type = ReadInteger("Type", 0);
    std::string text;
    if (type >= 0 && type <= 2) {
      entry.group = std::make_unique<TMultipleReports>();
      entry.group->SetOnFillReport(onFillReport_);
      entry.group->SetOnFieldSetup(onFieldSetup_);
      entry.group->LoadFromFile(SetupFileName(), productSection_, entry.name);
      entry.group->HeadedPages = true;
      entry.jobKind = entry.group->JobKind;
      text = entry.group->Caption;
    } else if (type == 3) {
      entry.rtf = std::make_unique<TRtfSetup>();
      entry.rtf->SetOnGetVariable([this](const std::string& name) {
        std::string value;
        if (onGetVariable_) onGetVariable_(name, value);
        return value;
      });
      entry.rtf->LoadFromFile(SetupFileName(), productSection_, entry.name);
      entry.jobKind = entry.rtf->JobKind;
      text = entry.rtf->Caption;
    } else {
      text = "--- Udefinert ---";
    }
    if (box_) {
      auto* item = new QListWidgetItem(QString::fromStdString(kor::Win1252ToUtf8(text)));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
      item->setSizeHint(QSize(item->sizeHint().width(), itemHeight_));
      applying_ = true;
      box_->addItem(item);
      applying_ = false;
    }
    if (ErrorCode() != 0) break;
    entry.listed = true;
  }

  for (TEntry& entry : entries_) {
    if (!entry.listed || !SelectSetup(productSection_ + ";" + entry.name)) continue;
    int edits = ReadInteger("EditCount", 0);
    for (int i = 1; i <= edits; ++i) {
      std::string page = RequireString("Edit" + std::to_string(i), "");
      if (ErrorCode() != 0) break;
      // Pages of the input surface are not repeated here.
      if (SetupList().FindPage(productSection_ + ";" + page)) continue;
      int index = -1;
      for (std::size_t p = 0; p < pages_.size(); ++p)
        if (kor::CompareText1252(pages_[p].first, page) == 0) index = static_cast<int>(p);
      if (index < 0) {
        pages_.emplace_back(page, nullptr);
        index = static_cast<int>(pages_.size()) - 1;
      }
      entry.pages.push_back(index);
    }
  }
  // The group goes on reading its own keys (caption, tabs) from the list's section.
  SelectSetup(SetupName());
}

void TPrintSetup::ShowPages() {
  for (TPageSetup* page : Pages()) page->SetVisible(false);
  for (int i = 0; i < EntryCount(); ++i)
    if (entries_[static_cast<std::size_t>(i)].listed && DefaultTicked(i)) {
      SetEntryTicked(i, true);
      ApplyEntryPages(i);
    }
}

void TPrintSetup::FreePages() {
  TMultiplePagesSetup::FreePages();
  if (box_) box_->clear();
  entries_.clear();
}

std::string TPrintSetup::EntryText(int entry) const {
  if (!box_ || entry < 0 || entry >= box_->count()) return {};
  return kor::Utf8ToWin1252(box_->item(entry)->text().toStdString());
}

std::string TPrintSetup::EntryCommand(int entry) {
  const TEntry& e = entries_[static_cast<std::size_t>(entry)];
  return e.rtf ? e.rtf->GetCommand() : e.name;
}

TMultipleReports* TPrintSetup::EntryGroup(int entry) const { return entries_[static_cast<std::size_t>(entry)].group.get(); }
TRtfSetup* TPrintSetup::EntryRtf(int entry) const { return entries_[static_cast<std::size_t>(entry)].rtf.get(); }

bool TPrintSetup::EntryTicked(int entry) const {
  return box_ && entry >= 0 && entry < box_->count() && box_->item(entry)->checkState() == Qt::Checked;
}

void TPrintSetup::SetEntryTicked(int entry, bool ticked) {
  if (!box_ || entry < 0 || entry >= box_->count()) return;
  applying_ = true;
  box_->item(entry)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
  applying_ = false;
}

void TPrintSetup::EntryCheckClicked(int entry) { ApplyEntryPages(entry); }

void TPrintSetup::ToggleCurrentEntry() {
  if (!box_ || box_->currentRow() < 0) return;
  int entry = box_->currentRow();
  SetEntryTicked(entry, !EntryTicked(entry));
  ApplyEntryPages(entry);
}

void TPrintSetup::ApplyEntryPages(int entry) {
  if (entry < 0 || entry >= EntryCount()) return;
  bool ticked = EntryTicked(entry);
  for (int p : EntryPages(entry)) {
    TPageSetup* page = GetPage(p);
    if (!page) continue;
    bool keep = ticked;
    for (int other = 0; !keep && other < EntryCount(); ++other)
      if (other != entry && EntryTicked(other)) {
        const auto& pages = EntryPages(other);
        keep = std::find(pages.begin(), pages.end(), p) != pages.end();
      }
    page->SetVisible(keep);
  }
  if (Panel()) platform::ui::PostMessage(Panel(), screen::kmsgScrollSync, 0, 1);
}

void TPrintSetup::HideAllPages() {
  for (TPageSetup* page : Pages()) page->SetVisible(false);
}

void TPrintSetup::GetMergeValue(const std::string& name, kor::Variant& value) {
  std::string text = SetupList().GetValue(name);
  if (text.empty() && onGetVariable_) onGetVariable_(name, text);
  value = kor::Variant(text);
}

void TPrintSetup::InsertStream(const std::string& name, kor::Stream& stream) {
  TStreamRequest request{0, &stream};
  if (onEntry_) {
    onEntry_(name, request);
    if (request.Result != 0) return;
  }
  if (SetupList().HasField(name)) {
    try {
      kor::Variant value;
      GetMergeValue(name, value);
      std::string text = value.ToString();
      // The merge engine takes a stream that begins "{\\rtf1" as RTF and
      // merges it. Such a typed value goes as a document holding the field
      // itself, so the engine shows it as a merge value: as it was typed.
      if (kor::UpperCase1252(text.substr(0, 6)) == "{\\RTF1")
        stream.Write("{\\rtf1\\ansi\\ansicpg1252\\pard \\{" + name + "\\}\\par }");
      else
        stream.Write(text);
    } catch (const std::exception&) {
      // A value that cannot be read inserts nothing.
    }
    return;
  }
  TMultipleReports group;
  group.SetOnFillReport(onFillReport_);
  group.SetOnRowStyle(onRowStyle_);
  group.SetOnFieldSetup(onFieldSetup_);
  group.SetOnStreamRequest(onEntry_);
  if (group.LoadFromFile(SetupFileName(), productSection_, FirstWord(name))) group.WriteRtf(stream);
}

std::string TPrintSetup::TemplateName(int entry) {
  const TEntry& e = entries_[static_cast<std::size_t>(entry)];
  std::string name = FirstWord(EntryCommand(entry));
  bool computed = e.rtf && !e.rtf->Command.empty() && e.rtf->Command[0] == '{';
  if (computed && !StaysInsideFolder(name)) throw EOutputError("Ugyldig malnavn: " + name);
  return name;
}

bool TPrintSetup::ProduceEntry(int entry, kor::MemoryStream& stream) {
  TEntry& e = entries_[static_cast<std::size_t>(entry)];
  bool print = OutputMode & omPrint;
  try {
    if (e.group) {
      e.group->SetOnRowStyle(onRowStyle_);
      e.group->SetOnFieldSetup(onFieldSetup_);
      e.group->SetOnStreamRequest(onEntry_);
      if (print)
        e.group->Print(e.jobKind);
      else
        e.group->WriteRtf(stream);
    } else if (e.rtf) {
      report::TRtfExtended engine;
      engine.OnGetValue = [this](const std::string& name, kor::Variant& value) { GetMergeValue(name, value); };
      engine.OnMergeRtfStream = [this](const std::string& name, kor::Stream& s) { InsertStream(name, s); };
      engine.ConvertFile(TemplateName(entry), stream);
      // A letter without a word in it is no letter to save, show, mail or
      // print; the user learns why nothing came of it.
      if (stream.Size() == 0) throw EOutputError("Brevet er tomt: malen har ingen tekst.");
      if (print) {
        stream.SetPosition(0);
        PrintRtfJob(stream, EntryText(entry), e.jobKind);
        stream.Clear();
      }
    }
    return true;
  } catch (const kor::EAbort&) {
    throw;
  } catch (const EPrintNoticed&) {
    // The run's notices tell it, once for all its entries.
    stream.Clear();
    return false;
  } catch (const std::exception& error) {
    // The failed entry gives nothing; the run goes on with the next. The
    // box is not to be read under "Vent...": the run shows it again for the
    // entries after this one.
    stream.Clear();
    const std::string caption = EntryText(entry);
    screen::HideWaitMessage();
    screen::ShowErrorMessage(caption.empty() ? std::string("Utskrift") : caption, error.what());
    return false;
  }
}

void TPrintSetup::Run() {
  // A run is done once, however often it is asked for meanwhile: nothing
  // the run lets the window handle starts another inside it.
  if (running_) return;
  struct Running {
    bool& flag;
    explicit Running(bool& f) : flag(f) { flag = true; }
    ~Running() {
      // What the user clicked and typed while the run worked is not a new
      // run: the work it asked for is done.
      platform::ui::FlushInputMessages();
      flag = false;
    }
  } running(running_);
  // A list with entries and none ticked is told so; an empty one (no
  // product) has nothing to tick.
  bool anyTicked = false;
  const int entries = box_ ? std::min(EntryCount(), box_->count()) : 0;
  for (int i = 0; i < entries; ++i) anyTicked = anyTicked || EntryTicked(i);
  if (entries > 0 && !anyTicked) {
    screen::ShowInfoMessage("Kj\xF8r", "Ingen utskrift er krysset av. Kryss av for det du vil ha, og trykk Kj\xF8r igjen.");
    return;
  }
  auto showWait = [] { screen::ShowWaitMessage("Utskrift p\xE5g\xE5r", "\\Vent..."); };
  showWait();
  bool waitHidden = false;
  kor::MemoryStream stream;
  std::vector<std::string> pdfFiles;
  // The PDFs of this run's mail, in a folder of their own: a later run's
  // letter of the same name never takes the place of one a mail client holds.
  std::string mailFolder;
  // The entries of this run's mail are marked with its number, which the
  // hand-off, done at once or later, unticks.
  static qulonglong mailRuns = 0;
  const qulonglong mailRun = ++mailRuns;
  bool stopped = false, completed = false, anyFailed = false, mailStarted = false;
  std::string failure;
  TPrintNotices notices;
  // A print system that did not answer one entry is not waited for again by the next.
  platform::sys::TPrintErrand errand;
  try {
    for (int i = 0; i < EntryCount() && box_ && i < box_->count(); ++i) {
      if (!EntryTicked(i)) continue;
      if (waitHidden) showWait();
      waitHidden = false;
      // An earlier mail of this entry is no longer what its tick says.
      applying_ = true;
      box_->item(i)->setData(kMailRunRole, QVariant());
      applying_ = false;
      notices.SetEntry(EntryText(i));
      stream.Clear();
      TStreamRequest request{0, &stream};
      if (onEntry_) onEntry_(EntryCommand(i), request);
      bool produced = true;
      if (request.Result == 1) {
        if ((OutputMode & omPrint) && stream.Size() > 0) {
          stream.SetPosition(0);
          try {
            PrintRtfJob(stream, EntryText(i), EntryJobKind(i));
          } catch (const EPrintNoticed&) {
            produced = false;
          }
        }
      } else if (request.Result == 0) {
        produced = ProduceEntry(i, stream);
      } else if (request.Result == 3) {
        stopped = true;
        break;
      }
      // A failed entry stays ticked, so the user can run it again, with the
      // pages it brings still there to be filled in.
      if (!produced) {
        anyFailed = true;
        waitHidden = true;
        continue;
      }
      // A mailed entry stays ticked until its mail is handed over.
      if (!(OutputMode & omMail)) SetEntryTicked(i, false);
      // An entry that made no document has nothing to save, show or mail.
      if (stream.Size() == 0) {
        SetEntryTicked(i, false);
        continue;
      }
      std::string text = EntryText(i);
      // A cancelled save dialog ends the run with the entry done; a file
      // that could not be written leaves it ticked, as every failed entry.
      const std::string target = OutputMode & omSavePdf ? AskPdfTarget(text) : std::string();
      try {
        if (OutputMode & omSavePdf) SaveRtfOrPdf(stream, target);
        if (OutputMode & omPreview) ShowPreview(text, stream, EntryJobKind(i));
        if (OutputMode & omMail) {
          if (mailFolder.empty()) mailFolder = NewMailFolder();
          std::string name = MailPdfName(mailFolder, text);
          SaveRtfOrPdf(stream, name);
          pdfFiles.push_back(name);
          applying_ = true;
          box_->item(i)->setData(kMailRunRole, mailRun);
          applying_ = false;
        }
      } catch (...) {
        SetEntryTicked(i, true);
        throw;
      }
      // The window paints between the entries; clicks and keys wait for the run's end.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A mail with nothing to attach is no mail: every entry failed, and said why.
    if (!stopped && (OutputMode & omMail) && !pdfFiles.empty()) {
      // The mail hand-off asks and tells in boxes of its own: the run's
      // work is done, and they are not to be read under "Vent...".
      screen::HideWaitMessage();
      mailStarted = true;
      const std::weak_ptr<TPrintSetup*> list(self_);
      screen::SendMail(
          "", "", "", false, false, &pdfFiles,
          [list, mailRun, mailFolder] {
            MailFolderHandedOver(mailFolder, true);
            if (const auto alive = list.lock(); alive && *alive) (*alive)->MailHandedOver(mailRun);
          },
          [list, mailRun, mailFolder] {
            MailFolderHandedOver(mailFolder, false);
            if (const auto alive = list.lock(); alive && *alive) (*alive)->MailFailedLater(mailRun);
          });
    }
    completed = true;
  } catch (const kor::EAbort&) {
    // Already shown.
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // PDFs made for a mail that was never started: their entries stay ticked,
  // and the user reads where the PDFs are.
  if (!failure.empty() && !mailStarted && !pdfFiles.empty())
    failure += screen::FilesIn("\n\nE-posten ble ikke laget. Vedlegget som var klart, ligger til du logger ut i ",
                               "\n\nE-posten ble ikke laget. Vedleggene som var klare, ligger til du logger ut i ",
                               pdfFiles);
  // A folder whose PDFs were never made holds nothing to keep.
  if (!mailFolder.empty() && !mailStarted) ::rmdir(mailFolder.c_str());
  screen::HideWaitMessage();
  notices.Tell();
  if (!failure.empty()) screen::ShowErrorMessage("", failure);
  // A mailed entry's pages go with its tick, once the mail is handed over.
  if (completed && !stopped && !anyFailed && !(OutputMode & omMail)) HideAllPages();
}

void TPrintSetup::MailHandedOver(qulonglong mailRun) {
  if (!box_) return;
  for (int i = 0; i < box_->count(); ++i) {
    QListWidgetItem* item = box_->item(i);
    if (item->data(kMailRunRole).toULongLong() != mailRun) continue;
    SetEntryTicked(i, false);
    ApplyEntryPages(i);
  }
}

void TPrintSetup::MailFailedLater(qulonglong mailRun) {
  if (!box_) return;
  for (int i = 0; i < box_->count(); ++i) {
    QListWidgetItem* item = box_->item(i);
    if (item->data(kMailRunRole).toULongLong() != mailRun) continue;
    applying_ = true;
    item->setData(kMailRunRole, QVariant());
    applying_ = false;
    SetEntryTicked(i, true);
    ApplyEntryPages(i);
  }
}

}  // namespace penvik
