#pragma once
// The application manager and its helpers: it builds the main window's
// working surface, loads products, keeps the crash-recovery dump, reads and
// writes case files and carries entered data across a product reload.
#include <memory>
#include <string>
#include <vector>

#include "app/setup/DataBuffers.h"
#include "app/setup/SetupList.h"
#include "library/files/KorIni.h"
#include "app/main/WorkSurface.h"

namespace app {

class TfoMain;
class TMainMng;

// The question of "Lagre endringer", which names the case Ja saves: its
// file (Windows-1252), or a case never saved.
constexpr const char* kSaveNewCase = "Vil du lagre den nye saken?";
std::string SaveChangesIn(const std::string& fileName);

// The message that reloads the chosen product (WM_USER + 2).
constexpr int kReloadProductMessage = 1026;

// Base of the managers that serve the application manager.
class TMng {
 public:
  explicit TMng(TMainMng& owner) : owner_(owner) {}
  virtual ~TMng() = default;

 protected:
  TMainMng& owner_;
};

// The folder of the dump and the support case file: the user's own data
// folder, which only the user may enter (0700).
std::string PrivateDataDir();

// The crash-recovery dump: the chosen product's name on the first line, then
// the page sections of a case file. A dump that outlives a run marks an
// abnormal end.
//
// A dump belongs to the program that writes it: each running program holds
// a lock beside its own ("Penvik.lck" beside "Penvik.dmp"; a program started
// beside a running one takes "Penvik-2.dmp", and so on). Only a dump whose
// lock nobody holds was left by a program that ended abnormally: a program
// takes such a dump as its own when it has none left of its own, offers it
// and deletes it in the end; a dump whose program runs is never touched.
// Where no lock can tell (the file system refuses locks, or no lock file can
// be made), a program writes its dump under its process's number, and a
// dump it finds may be a running program's: it is offered as such, and
// neither moved nor deleted.
class TDumpMng : public TMng {
 public:
  explicit TDumpMng(TMainMng& owner);
  ~TDumpMng() override;
  TDumpMng(const TDumpMng&) = delete;
  TDumpMng& operator=(const TDumpMng&) = delete;

  const std::string& DumpFileName() const { return fileName_; }
  const std::string& DumpProduct() const { return product_; }

  void WriteDump();
  bool HasDump();
  // Whether the dump HasDump found may be another running program's.
  bool MayStillRun() const { return !offered_.empty() && offered_ == doubtful_; }
  void RestoreDump();
  void DeleteDump();

 private:
  // Takes the first dump slot that no running program holds, keeping its
  // lock; without one (no locks, or no lock file to be made) the dump goes
  // under the process's number.
  void TakeOwnDump(const std::string& folder);
  // Makes a dump its program left behind this program's own.
  void TakeLeftDump(const std::string& folder);
  // The newest dump whose program may still run, as no lock can tell:
  // offered when this program has none of its own, never moved or deleted.
  void FindDoubtfulDump(const std::string& folder);

  std::string fileName_;
  std::string doubtful_;
  // The dump HasDump found: this program's own, else the doubtful one.
  std::string offered_;
  std::string product_;
  int lock_ = -1;
};

// Case files: "[SaveID] Product=" and then the page sections.
class TInOutMng : public TMng {
 public:
  // Takes the case file from the command line: argument 1, or argument 2
  // when argument 1 begins with "/path="; a file that does not exist is dropped.
  explicit TInOutMng(TMainMng& owner);

  const std::string& CaseFileName() const { return fileName_; }
  // `asNew`: the name is one "Lagre som" gave and no save has written yet.
  void SetCaseFileName(const std::string& name, bool asNew = false) {
    fileName_ = name;
    newFile_ = asNew;
  }
  bool NamedAsNew() const { return newFile_; }
  const std::string& CaseProduct() const { return product_; }

  // Loads the case file; a file that is no case of a known product is
  // refused with a message naming it and the reason, and changes nothing.
  // The file becomes the case file once it is read.
  bool ReadCase(const std::string& fileName);
  // Writes the case to its file; false (and the message "Kunne ikke lagre
  // filen ...") when it could not be written whole, the old file kept.
  bool WriteCase(bool updateCaption);
  void OpenCase();
  bool SaveCaseAs();
  void ClearCase();
  void UpdateCaption();
  std::string GetCaseFolder();

  // The lines of the case read (or the dump restored) that no page took, as
  // the "Feil i saken" box showed them: a save would leave them out, so it
  // asks first.
  const std::vector<std::string>& UnreadLines() const { return unread_; }
  void ForgetUnread() { unread_.clear(); }
  // Lets a reading of a file tell its unread lines here.
  void ReadingUnread(penvik::TCaseReading& reading);

 private:
  void RememberFolder(const std::string& fileName);

  std::string fileName_;
  std::string product_;
  // The case file was named by "Lagre som" and not yet written: a file
  // already under that name is not the case's, and is written only where
  // the saver may write it as its owner or through its group.
  bool newFile_ = false;
  std::vector<std::string> unread_;
};

// Entered data kept across a product reload: the case's values across the
// products of its group, the print list's merge data across any.
class TCopyMng : public TMng {
 public:
  using TMng::TMng;
  // Adds the input pages' values to the case's values of the group.
  void KeepInput();
  // Gives the input pages the case's values of the group.
  void RestoreInput();
  void KeepPrintPages();
  void RestorePrintPages();
  void RestoreAll();
  // The case's values of the group go: another case, a new one, another group.
  void ForgetInput() { input_.Clear(); }
  // The labels of the case's figures the loaded product has no place for.
  std::vector<std::string> FiguresWithoutPlace() const;
  // The case's values of the group into the crash dump, with those on
  // screen, and back from it: a restore brings back the figures a switch
  // within the group kept out of sight.
  void WriteKept(kor::TKorIni& dump) const;
  void ReadKept(kor::TKorIni& dump);

 private:
  penvik::TGroupValues input_;
  std::unique_ptr<penvik::TDataBuffers> print_;
};

class TMainMng {
 public:
  // CreateManagers, then Start.
  TMainMng(TfoMain& form, std::unique_ptr<TWorkSurface> surface);
  ~TMainMng();
  TMainMng(const TMainMng&) = delete;
  TMainMng& operator=(const TMainMng&) = delete;

  TfoMain& Form() const { return form_; }
  TWorkSurface& Surface() const { return *surface_; }
  TDumpMng& DumpMng() const { return *dump_; }
  TInOutMng& InOutMng() const { return *inOut_; }
  TCopyMng& CopyMng() const { return *copy_; }
  bool Loading() const { return loading_; }
  const std::vector<TProductEntry>& Products() const { return products_; }
  bool IsProduct(const std::string& name) const;
  std::string GroupIdOf(const std::string& name) const;
  // The product chooser's text.
  std::string ChosenProduct() const;
  void SelectProduct(const std::string& name);

  bool CanClose();
  void NewCase();
  void OpenCase();
  // False when the case was not saved.
  bool SaveCase();
  bool SaveCaseAs();
  void LoadProduct(const std::string& name, bool keep);
  // The product whose pages the window holds; empty when none is loaded.
  const std::string& LoadedProduct() const { return productName_; }
  // The reload the product chooser asked for. A case holds one product: a
  // switch to another group asks first when figures changed (Avbryt puts
  // the chooser back) and starts a new case of the chosen product.
  void ReloadChosenProduct();
  // Puts the chooser back to the product the window holds, without a reload.
  void KeepLoadedProduct();
  void RequestReload();
  void RefreshReports();
  void RefreshAnalysis();
  void ShowCalcError();
  void RunPrintList();
  void EditAmounts();
  void EditAccountType(int n);
  void EditOffice();
  void ShowAbout();
  void ExportReport();
  bool WriteSupportCase(std::string& fileName);
  // `buttons` is a set of button ordinals; returns the button: No without
  // a question for a case with no changes, Cancel when saving failed or the
  // save dialog of a case never saved was cancelled.
  int AskSaveChanges(unsigned buttons);
  // "Lagre endringer", or the save it was answered with, is under way.
  bool Asking() const { return asking_ > 0; }
  // A case is being read or written: the window's commands and its close
  // wait (they are dropped) until it is done.
  bool Busy() const { return busy_ > 0; }
  class TBusy {
   public:
    explicit TBusy(TMainMng& mng) : mng_(mng) { ++mng_.busy_; }
    ~TBusy() {
      if (--mng_.busy_ == 0) mng_.ChooserBackToLoaded();
    }
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TMainMng& mng_;
  };
  void FilterProduct(const std::string& context, const std::string& entry, bool& show);

 private:
  void CreateManagers();
  void FreeManagers(bool all);
  // A product chosen while a case was read or written was dropped: the
  // chooser shows the product whose pages the window holds.
  void ChooserBackToLoaded() noexcept;
  void Start();
  // Figures of the case the product on screen has no place for, and rows
  // without the value their page sorts by, are left out of its file: the
  // user is told which first, and may keep the case unsaved (false).
  bool AgreeToLeaveOut();

  TfoMain& form_;
  bool loading_ = false;
  // The chooser is being put back to the loaded product: no reload.
  bool chooserGoingBack_ = false;
  int asking_ = 0;
  int busy_ = 0;
  std::unique_ptr<TWorkSurface> surface_;
  std::vector<TProductEntry> products_;
  std::string productName_;
  std::unique_ptr<TDumpMng> dump_;
  std::unique_ptr<TInOutMng> inOut_;
  std::unique_ptr<TCopyMng> copy_;
};

}  // namespace app
