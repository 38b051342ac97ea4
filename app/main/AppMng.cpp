#include "app/main/AppMng.h"

#include <QApplication>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "app/help/About.h"
#include "screen/forms/KorForm.h"
#include "app/help/KorHelp.h"
#include "library/files/KorIni.h"
#include "library/files/KorLog.h"
#include "library/files/KorPaths.h"
#include "library/script/ScriptHost.h"
#include "library/text/KorText.h"
#include "app/main/Language.h"
#include "app/main/Main.h"
#include "app/products/CalcDLL.h"
#include "app/setup/PageSetup.h"
#include "platform/ui/PostedMessages.h"
#include "screen/core/FastEditRules.h"
#include "app/setup/SetupList.h"
#include "app/output/UserFolders.h"
#include "library/text/Win1252.h"

namespace app {

using platform::ui::mbCancel;
using platform::ui::mbNo;
using platform::ui::mbYes;
using screen::ButtonSet;

namespace {

constexpr const char* kDumpName = "Penvik";
// The programs one user runs at once, each with a dump of its own.
constexpr int kDumpSlots = 32;
constexpr const char* kSupportCaseName = "PenvikDump.pvk";
constexpr const char* kCaseFilter = "Penvik *.pvk|*.pvk";
constexpr const char* kCaseExtension = "pvk";
constexpr const char* kMomentText = "Vent et \xF8yeblikk...";
// A file name in a box: long enough for the folders of an office.
constexpr size_t kShownNameChars = 240;
// The largest case a user makes holds some kilobytes; a file past this is
// no case, and reading it froze the window. The dump is a case too.
constexpr int64_t kMaxCaseBytes = 1 << 20;

// How a case or the dump is read: bounded, a UTF-8 mark that an editor put
// before it read past, and a line broken by a control character kept out
// to be told.
const kor::TIniReading kCaseReading{kMaxCaseBytes, true, true};
// The dump holds the case on screen and the values kept for its group
// besides, each as long as a case may be: a case near its bound, its figures
// written out with their decimals, is still kept for a restore.
constexpr int64_t kMaxDumpBytes = 4 * kMaxCaseBytes;
const kor::TIniReading kDumpReading{kMaxDumpBytes, true, true};
// The dump's record of the program that wrote it: its process's number, the
// machine and when the process started.
constexpr const char* kWriterSection = "Skrevet av";
// The dump's sections of the case's values of the group, before the page's name.
constexpr std::string_view kKeptSection = "Saken:";
// Where no lock tells whether the program that wrote a dump has ended.
constexpr const char* kMayStillRun =
    "Dataene kan h\xF8re til et annet Penvik-program som fortsatt kj\xF8rer, og blir derfor liggende. ";
// Why a case is not read, or not saved: the same bound holds both ways.
constexpr const char* kTooLongCase = "for stor til \xE5 v\xE6re en Penvik-sak (over 1 MB).";

// Creates the file, when missing, readable and writable by the user only;
// an existing one is narrowed to that. The INI engine's save keeps the mode
// of the file it replaces, so what is written there stays private. Only a
// regular file is taken: a FIFO is not waited for.
bool MakePrivateFile(const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

// The pages' modified flags, put back when a save did not go through or
// wrote no more than a copy.
class ModifiedFlags {
 public:
  ModifiedFlags() {
    for (const auto& [name, page] : penvik::SetupList().Pages()) flags_.emplace_back(page, page->Modified);
  }
  void Restore() const {
    for (const auto& [page, modified] : flags_)
      for (const auto& [name, registered] : penvik::SetupList().Pages())
        if (registered == page) page->Modified = modified;
  }

 private:
  std::vector<std::pair<penvik::TPageSetup*, bool>> flags_;
};

// The hourglass while a file is written.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

std::string Ansi(const std::string& native) { return kor::Utf8ToWin1252(native); }

}  // namespace

std::string SaveChangesIn(const std::string& fileName) {
  return "Vil du lagre endringene i " + screen::QuotedInBox(Ansi(fileName), kShownNameChars) + "?";
}

std::string PrivateDataDir() {
  std::string dir = kor::GetWindowsDir();
  kor::ForceDirs(dir);
  struct stat st;
  if (::lstat(kor::RemoveBackslash(dir).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) != 0)
    ::chmod(kor::RemoveBackslash(dir).c_str(), st.st_mode & 0700);
  return dir;
}

// ---- TDumpMng --------------------------------------------------------------

namespace {

// The name of a program's dump and lock without their extensions: "Penvik",
// then "Penvik-2" for a second program running beside it.
std::string DumpSlot(const std::string& folder, int slot) {
  return folder + kDumpName + (slot == 0 ? std::string() : "-" + std::to_string(slot + 1));
}

// A slot's lock: `taken` by this program, `held` by a running one; where
// its file cannot be made (a full disk, a quota, a name taken) or the file
// system gives no locks, whether a program runs there cannot be known.
enum class TLock { taken, held, noFile, refused };

// Locks a slot's lock file for as long as `fd` stays open.
TLock LockSlot(const std::string& slot, int& fd) {
  fd = ::open((slot + ".lck").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return TLock::noFile;
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (result == 0) return TLock::taken;
  const TLock lock = errno == EWOULDBLOCK ? TLock::held : TLock::refused;
  ::close(fd);
  fd = -1;
  return lock;
}

// The dumps of programs past the slots, and of those that had no lock, go
// under their process's number.
std::string ProcessDump(const std::string& folder, pid_t pid) {
  return folder + kDumpName + "-p" + std::to_string(pid) + ".dmp";
}

bool IsProcessDump(const std::string& name) {
  const std::string prefix = std::string(kDumpName) + "-p";
  if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - 4, 4, ".dmp") != 0)
    return false;
  return name.find_first_not_of("0123456789", prefix.size()) == name.size() - 4;
}

// The process number of a dump named by IsProcessDump; 0 for a number no
// process can have.
pid_t ProcessOfDump(const std::string& name) {
  const std::size_t prefix = std::string(kDumpName).size() + 2;
  const std::string digits = name.substr(prefix, name.size() - prefix - 4);
  if (digits.size() > 10) return 0;
  const long long pid = std::strtoll(digits.c_str(), nullptr, 10);
  return pid > 0 && pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// A file of the kernel's, whose size says nothing of its text.
std::string KernelFile(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// When a running process started: the boot it runs in and the clock ticks
// from that boot to its start; empty when it cannot be read.
std::string ProcessStart(pid_t pid) {
  const std::string boot = kor::TrimText(KernelFile("/proc/sys/kernel/random/boot_id"));
  const std::string stat = KernelFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may hold blanks; the fields after it
  // are counted from the state, the third field; the start is the 22nd.
  const std::size_t close = stat.rfind(')');
  if (boot.empty() || close == std::string::npos) return {};
  std::size_t pos = close + 1;
  std::string field;
  for (int n = 3; n <= 22; ++n) {
    pos = stat.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return {};
    const std::size_t end = std::min(stat.find(' ', pos), stat.size());
    field = stat.substr(pos, end - pos);
    pos = end;
  }
  return boot + "/" + field;
}

// Whether the program that wrote a dump under its process's number is known
// to have ended: no process has that number now, or the one that has it
// started at another time than the dump's writer on this machine. A dump
// written on another machine sharing the folder, or one that does not say
// when its writer started, may be a running program's.
bool WriterGone(const std::string& fileName) {
  const pid_t pid = ProcessOfDump(kor::ExtractFileName(fileName));
  if (pid == 0) return true;
  std::string program, host, start;
  try {
    kor::TKorIni dump(fileName, kor::imOpen, kDumpReading);
    if (dump.SelectSection(kWriterSection)) {
      dump.TryReadString("Program", program);
      dump.TryReadString("Maskin", host);
      dump.TryReadString("Start", start);
    }
  } catch (const kor::EIniError& e) {
    kor::Log(std::string("Dump: ") + e.what());
  }
  // A dump taken over by another program keeps its first writer's record
  // until its new program writes it.
  const bool recorded = program == std::to_string(pid) && !host.empty() && !start.empty();
  if (recorded && host != HostName()) return false;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  if (!recorded) return false;
  const std::string now = ProcessStart(pid);
  return !now.empty() && now != start;
}

// The dumps left under process numbers in the folder, but `own`.
std::vector<std::string> ProcessDumps(const std::string& folder, const std::string& own) {
  std::vector<std::string> dumps;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const struct dirent* entry = ::readdir(dir))
      if (IsProcessDump(entry->d_name) && folder + entry->d_name != own) dumps.push_back(folder + entry->d_name);
    ::closedir(dir);
  }
  return dumps;
}

}  // namespace

TDumpMng::TDumpMng(TMainMng& owner) : TMng(owner) {
  const std::string folder = PrivateDataDir();
  TakeOwnDump(folder);
  FindDoubtfulDump(folder);
}

TDumpMng::~TDumpMng() {
  DeleteDump();
  if (lock_ >= 0) ::close(lock_);
}

void TDumpMng::TakeOwnDump(const std::string& folder) {
  for (int slot = 0; slot < kDumpSlots; ++slot) {
    const TLock lock = LockSlot(DumpSlot(folder, slot), lock_);
    if (lock == TLock::taken) {
      fileName_ = DumpSlot(folder, slot) + ".dmp";
      break;
    }
    if (lock == TLock::refused) break;
  }
  // No slot of its own: a dump under its process's number, where no other
  // program writes.
  if (fileName_.empty()) fileName_ = ProcessDump(folder, ::getpid());
  if (!kor::FileExists(fileName_)) TakeLeftDump(folder);
}

void TDumpMng::TakeLeftDump(const std::string& folder) {
  for (int slot = 0; slot < kDumpSlots; ++slot) {
    const std::string left = DumpSlot(folder, slot) + ".dmp";
    if (left == fileName_ || !kor::FileExists(left)) continue;
    int fd = -1;
    if (LockSlot(DumpSlot(folder, slot), fd) != TLock::taken) continue;
    const bool taken = ::rename(left.c_str(), fileName_.c_str()) == 0;
    ::close(fd);
    if (taken) return;
  }
  // A dump left under the number of a process known to have ended is taken
  // as well, the newest first: offered once, and gone at this program's
  // end as its own dump goes, whatever the answer. Two programs starting at
  // once cannot both take it: the rename moves it once.
  std::vector<std::pair<int64_t, std::string>> gone;
  for (const std::string& left : ProcessDumps(folder, fileName_))
    if (WriterGone(left)) gone.emplace_back(kor::FileModificationTime(left), left);
  std::sort(gone.rbegin(), gone.rend());
  for (const auto& [written, left] : gone)
    if (::rename(left.c_str(), fileName_.c_str()) == 0) return;
}

void TDumpMng::FindDoubtfulDump(const std::string& folder) {
  std::vector<std::string> found;
  for (int slot = 0; slot < kDumpSlots; ++slot) {
    const std::string dump = DumpSlot(folder, slot) + ".dmp";
    if (dump == fileName_ || !kor::FileExists(dump)) continue;
    int fd = -1;
    const TLock lock = LockSlot(DumpSlot(folder, slot), fd);
    if (fd >= 0) ::close(fd);
    // A held dump is a running program's; one whose lock is free now ended
    // after this program took its own dump, and waits for the next start.
    if (lock == TLock::noFile || lock == TLock::refused) found.push_back(dump);
  }
  // One whose program is known to have ended waits for the next start, which
  // takes it.
  for (const std::string& dump : ProcessDumps(folder, fileName_))
    if (!WriterGone(dump)) found.push_back(dump);
  int64_t newest = -1;
  for (const std::string& dump : found)
    if (const int64_t written = kor::FileModificationTime(dump); written > newest) {
      newest = written;
      doubtful_ = dump;
    }
}

void TDumpMng::WriteDump() {
  // The new dump goes into a file beside the last one and is renamed over
  // it only when whole (the INI engine's save), so a dump that cannot be
  // written leaves the last one as it was.
  const bool existed = kor::FileExists(fileName_);
  std::unique_ptr<kor::TKorIni> dump;
  // Saved up to the length a dump is read, as a case is: a longer one would
  // never be offered, so the last one stays.
  bool written = MakePrivateFile(fileName_);
  if (written) {
    try {
      dump = std::make_unique<kor::TKorIni>(fileName_, kor::imReplace, kDumpReading);
    } catch (const kor::EIniError& e) {
      kor::Log(std::string("Dump: ") + e.what());
      written = false;
    }
  }
  if (written) {
    // The first line names the product; the page sections follow and the
    // whole dump is saved once, when the last handle on it closes. A dump
    // is a copy: the figures on screen still wait to be saved by the user.
    dump->Clear();
    dump->WriteSectionLines("", {owner_.ChosenProduct()});
    try {
      written = penvik::SetupList().WriteCopyToFile(fileName_);
      owner_.CopyMng().WriteKept(*dump);
      dump->WriteSectionLines(kWriterSection, {"Program=" + std::to_string(::getpid()), "Maskin=" + HostName(),
                                               "Start=" + ProcessStart(::getpid())});
      dump->Close();
    } catch (const kor::EIniSaveError& e) {
      kor::Log(std::string("Dump: ") + e.what());
      written = false;
    }
  }
  if (!written && !existed) ::unlink(fileName_.c_str());
}

namespace {

// The product named by a dump's first line; "" when it holds none.
std::string DumpProductOf(const std::string& fileName) {
  if (!kor::FileExists(fileName)) return {};
  // Read as a case is: a regular file only, a FIFO not waited for, and no
  // further than a case may be long.
  std::string text;
  try {
    size_t read = 0;
    text = kor::ReadRegularFile(fileName, [&read](size_t n) {
      if ((read += n) > static_cast<size_t>(kMaxDumpBytes)) throw kor::EStreamError("Penvik.dmp er for stor");
    });
  } catch (const std::exception& e) {
    kor::Log(std::string("Dump: ") + e.what());
    text.clear();
  }
  return kor::TrimText(text.substr(0, text.find_first_of("\r\n")));
}

}  // namespace

bool TDumpMng::HasDump() {
  for (const std::string* dump : {&fileName_, &doubtful_}) {
    if (dump->empty()) continue;
    product_ = DumpProductOf(*dump);
    offered_ = *dump;
    if (!product_.empty() && owner_.IsProduct(product_)) return true;
  }
  product_.clear();
  offered_.clear();
  return false;
}

void TDumpMng::RestoreDump() {
  if (!HasDump()) return;
  TWorkSurface& surface = owner_.Surface();
  surface.BeginUpdate();
  struct EndUpdate {
    TWorkSurface& s;
    ~EndUpdate() { s.EndUpdate(); }
  } end{surface};
  owner_.SelectProduct(product_);
  owner_.LoadProduct(product_, false);
  // Held open while the pages read it, so they read it as a case is read.
  std::unique_ptr<kor::TKorIni> dump;
  kor::OpenIniFile(dump, offered_, kDumpReading);
  // The dump is the program's own file, not the user's: what the user is
  // told of is what was brought back. Its first line names the product, and
  // its own sections hold the values kept for the group and its writer.
  penvik::TCaseReading reading;
  reading.subject = "Dataene som ble gjenopprettet";
  reading.within = "dataene som ble gjenopprettet";
  reading.readElsewhere = [](const kor::TIniSectionRead& section, std::size_t line) {
    if (section.header.empty()) return line == 0;
    return section.first &&
           (section.name.starts_with(kKeptSection) || kor::SameIniName(section.name, kWriterSection));
  };
  owner_.InOutMng().ReadingUnread(reading);
  penvik::SetupList().LoadFromFile(offered_, reading);
  if (dump) owner_.CopyMng().ReadKept(*dump);
  // The figures brought back were never saved.
  owner_.Surface().SetInputModified(true);
}

void TDumpMng::DeleteDump() {
  product_.clear();
  ::unlink(fileName_.c_str());
}

// ---- TInOutMng -------------------------------------------------------------

TInOutMng::TInOutMng(TMainMng& owner) : TMng(owner) {
  const std::vector<std::string>& args = kor::GetCommandLine();
  size_t index = !args.empty() && kor::TextEqualsFirstN(args[0], "/path=", 6) ? 1 : 0;
  if (index >= args.size()) return;
  // The name is the file of the folder the program was started in: by now
  // the program folder is current.
  const std::string name = kor::CommandLineFileName(args[index]);
  // A case named on the command line that cannot be read is told about at
  // start, not dropped: anything there under that name, or a ".pvk" name.
  struct stat st;
  if (::lstat(name.c_str(), &st) == 0 || kor::TextEquals(kor::ExtractFileExt(name), ".pvk")) fileName_ = name;
}

namespace {

// Why a case file could not be opened, from the errno.
std::string CannotRead(int error) {
  return error == EACCES || error == EPERM ? "kan ikke leses: du har ikke lov til \xE5 lese den."
         : error == EIO                    ? "kan ikke leses: disken gir en lesefeil."
         : error == EWOULDBLOCK            ? "kan ikke leses: " + kor::WhyNotWritten(error) + "."
                                           : "kan ikke leses.";
}

// Why a case file cannot be read, before it is opened; empty when it is a
// regular file. A pipe or a device is never opened.
std::string UnreadableCase(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "finnes ikke."
           : errno == ELOOP                    ? "er en lenke som peker i ring."
                                               : CannotRead(errno);
  if (S_ISDIR(st.st_mode)) return "er en mappe, ikke en sak.";
  if (S_ISFIFO(st.st_mode)) return "kan ikke leses: den er et r\xF8r (FIFO), ikke en fil.";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "kan ikke leses: den er en enhet, ikke en fil.";
  if (!S_ISREG(st.st_mode)) return "kan ikke leses: den er ingen vanlig fil.";
  // The system's own views of its processes and devices look like files
  // but hold no bytes of their own ("/proc/self/mem" only fails to read).
  struct statfs fs;
  if (::statfs(fileName.c_str(), &fs) == 0 &&
      (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC || fs.f_type == DEBUGFS_MAGIC))
    return "kan ikke leses: den er ingen vanlig fil, men en del av systemets oversikt over prosesser og enheter.";
  return {};
}

// Whether a case holds a page: a section besides "SaveID" with a value. A
// case cut short after its product holds none.
bool HoldsAPage(kor::TKorIni& ini) {
  for (bool more = ini.FirstSection(); more; more = ini.NextSection()) {
    const std::string name = ini.GetSectionName();
    if (name.empty() || kor::TextEquals(name, "SaveID")) continue;
    for (const std::string& line : ini.GetSectionLines(name))
      if (line.find('=') != std::string::npos) return true;
  }
  return false;
}

}  // namespace

bool TInOutMng::ReadCase(const std::string& fileName) {
  if (fileName.empty()) return false;
  // Commands and the window's close wait while the case is read: a save
  // meanwhile would write the case on screen into a file half read.
  const TMainMng::TBusy busy(owner_);
  // A file that is no case of a known product changes nothing; the user
  // learns which file it was and why.
  auto refuse = [&fileName](const std::string& why) {
    screen::ShowErrorMessage("Kan ikke hente saken", "Filen " + screen::QuotedInBox(Ansi(fileName), kShownNameChars) +
                                                         " " + why);
    return false;
  };
  if (std::string why = UnreadableCase(fileName); !why.empty()) return refuse(why);
  std::unique_ptr<kor::TKorIni> ini;
  try {
    ini = std::make_unique<kor::TKorIni>(fileName, kor::imOpen, kCaseReading);
  } catch (const kor::EIniError& e) {
    if (e.Code() == EFBIG) return refuse(std::string("er ") + kTooLongCase);
    return refuse(kor::FileExists(fileName) ? CannotRead(e.Code()) : "finnes ikke.");
  }
  std::string product;
  if (!ini->SelectSection("SaveID") || !ini->TryReadString("Product", product))
    return refuse("er ikke en Penvik-sak: den sier ikke hvilket produkt den gjelder.");
  if (!owner_.IsProduct(product))
    return refuse("gjelder produktet \"" + screen::QuotedInBox(product) + "\", som ikke finnes i produktlisten.");
  if (!HoldsAPage(*ini)) return refuse("er ufullstendig: den har ingen av produktets sider.");
  TWorkSurface& surface = owner_.Surface();
  surface.BeginUpdate();
  {
    struct EndUpdate {
      TWorkSurface& s;
      ~EndUpdate() { s.EndUpdate(); }
    } end{surface};
    owner_.SelectProduct(product);
    owner_.LoadProduct(product, false);
    // The frame reads the product's line of "SaveID"; the pages the rest.
    penvik::TCaseReading reading;
    reading.readElsewhere = [productSeen = false](const kor::TIniSectionRead& section, std::size_t line) mutable {
      if (!section.first || !kor::SameIniName(section.name, "SaveID") || productSeen) return false;
      const std::string& text = section.lines[line];
      const std::size_t equals = text.find('=');
      productSeen = equals != std::string::npos && equals > 0 && text[equals - 1] != ' ' &&
                    kor::SameIniName(text.substr(0, equals), "Product");
      return productSeen;
    };
    ReadingUnread(reading);
    penvik::SetupList().LoadFromFile(fileName, reading);
  }
  // Only a case read is the case of the window: its name, the title.
  fileName_ = fileName;
  newFile_ = false;
  product_ = product;
  UpdateCaption();
  kor::Log("Hentet sak " + Ansi(fileName_));
  return true;
}

bool TInOutMng::WriteCase(bool updateCaption) {
  if (fileName_.empty()) return false;
  // Commands and the window's close wait while the case is written.
  const TMainMng::TBusy busy(owner_);
  bool ok = false;
  {
    WaitCursor cursor;
    ModifiedFlags modified;
    bool existed = kor::FileExists(fileName_);
    const kor::FileOwnership owner = kor::OwnershipOf(fileName_);
    int error = 0;
    bool tooLong = false;
    std::unique_ptr<kor::TKorIni> ini;
    // What the file held is not read: it is no part of the case saved over
    // it, and "Lagre som" may name a file of any size.
    try {
      kor::TIniReading writing = kCaseReading;
      writing.asNewFile = newFile_;
      ini = std::make_unique<kor::TKorIni>(fileName_, kor::imReplace, writing);
    } catch (const kor::EIniError& e) {
      error = e.Code();
    }
    if (ini) {
      // The case is written anew into a temporary file beside the old one
      // and renamed over it only when whole: a failed save keeps the old case.
      ini->Clear();
      // The product whose pages are written, whatever the chooser shows
      // meanwhile: a case's product always fits its pages.
      if (const std::string& product = owner_.LoadedProduct(); !product.empty()) {
        ini->SelectOrAddSection("SaveID");
        ini->WriteString("Product", product);
      }
      try {
        ok = penvik::SetupList().SaveToFile(fileName_, false);
        ini->Close();
      } catch (const kor::EIniTooLongError& e) {
        kor::Log(std::string("WriteCase: ") + e.what());
        tooLong = true;
        ok = false;
      } catch (const kor::EIniSaveError& e) {
        kor::Log(std::string("WriteCase: ") + e.what());
        error = e.Code();
        ok = false;
      }
      if (!ok && !existed && kor::FileSizeOf(fileName_) == 0) ::unlink(fileName_.c_str());
    }
    if (ok) newFile_ = false;
    if (!ok) {
      modified.Restore();
      const std::string why = tooLong      ? std::string(": den blir ") + kTooLongCase
                              : error != 0 ? ": " + kor::WhyNotWritten(error) + "."
                                           : ".\rKan f.eks skyldes skrivebeskyttelse eller for liten diskplass";
      screen::ShowErrorMessage("Feil!",
                               "Kunne ikke lagre filen " + screen::QuotedInBox(Ansi(fileName_), kShownNameChars) + why);
    } else if (const std::string lost = kor::OwnershipNotKept(fileName_, owner); !lost.empty()) {
      kor::Log("WriteCase: " + lost);
      screen::ShowInfoMessage("Saken er lagret", screen::QuotedInBox(lost, lost.size()));
    }
  }
  if (updateCaption) UpdateCaption();
  return ok;
}

void TInOutMng::OpenCase() {
  platform::ui::TFileDialogRequest request;
  request.caption = "Hente fra fil";
  request.filter = kCaseFilter;
  request.defaultExtension = kCaseExtension;
  if (kor::FileExists(fileName_)) {
    request.folder = kor::ExtractFilePath(fileName_);
    request.fileName = kor::ExtractFileName(fileName_);
  } else {
    request.folder = GetCaseFolder();
  }
  std::string chosen = platform::ui::Dialogs().FileDialog(&owner_.Form(), request);
  if (chosen.empty()) return;
  RememberFolder(chosen);
  if (::chdir(kor::GetExeDir().c_str()) != 0) kor::Log("OpenCase: " + kor::GetExeDir());
  // The file becomes the case file only once it is read: one that is no
  // case of a known product, or that a save of the case on screen would
  // reach while it is read (a colleague's lock waited for), is never
  // written with the pages on screen.
  ReadCase(chosen);
}

bool TInOutMng::SaveCaseAs() {
  platform::ui::TFileDialogRequest request;
  request.caption = "Lagre til fil";
  request.filter = kCaseFilter;
  request.defaultExtension = kCaseExtension;
  request.save = true;
  request.folder = GetCaseFolder();
  if (kor::FileExists(fileName_)) request.fileName = kor::ExtractFileName(fileName_);
  std::string chosen = platform::ui::Dialogs().FileDialog(&owner_.Form(), request);
  if (chosen.empty()) return false;
  // A dialog that did not add the extension itself.
  if (kor::ExtractFileExt(kor::ExtractFileName(chosen)).empty()) chosen += std::string(".") + kCaseExtension;
  fileName_ = chosen;
  newFile_ = true;
  product_ = owner_.ChosenProduct();
  RememberFolder(chosen);
  if (::chdir(kor::GetExeDir().c_str()) != 0) kor::Log("SaveCaseAs: " + kor::GetExeDir());
  return WriteCase(true);
}

void TInOutMng::RememberFolder(const std::string& fileName) {
  kor::WriteIniString(kor::GetUserIniName(), "User", "Currentdir", Ansi(kor::ExtractFilePath(fileName)));
}

std::string TInOutMng::GetCaseFolder() { return penvik::CaseFolder(); }

void TInOutMng::ReadingUnread(penvik::TCaseReading& reading) {
  reading.unread = &unread_;
}

void TInOutMng::ClearCase() {
  fileName_.clear();
  newFile_ = false;
  product_.clear();
  ForgetUnread();
  owner_.Form().SetCaption(WindowTitle());
}

void TInOutMng::UpdateCaption() {
  owner_.Form().SetCaption(fileName_.empty() ? WindowTitle() : WindowTitle() + " - " + Ansi(fileName_));
}

// ---- TCopyMng --------------------------------------------------------------

namespace {

// Values of fields the user may edit (status 2 or 3) ...
std::unique_ptr<penvik::TDataBuffers> Keep(const std::vector<penvik::TPageSetup*>& pages) {
  auto buffers = std::make_unique<penvik::TDataBuffers>();
  buffers->Store(pages, 2);
  return buffers;
}

// ... go back into every shown field of the pages of the same names, once.
void Restore(std::unique_ptr<penvik::TDataBuffers>& buffers, const std::vector<penvik::TPageSetup*>& pages) {
  if (!buffers) return;
  buffers->Restore(pages, 1, false);
  buffers.reset();
}

}  // namespace

void TCopyMng::KeepInput() { input_.Take(owner_.Surface().InputPages()); }
void TCopyMng::RestoreInput() { input_.Give(owner_.Surface().InputPages()); }

std::vector<std::string> TCopyMng::FiguresWithoutPlace() const {
  return input_.WithoutPlace(owner_.Surface().InputPages());
}

void TCopyMng::WriteKept(kor::TKorIni& dump) const {
  // Nothing kept out of sight before a switch within the group.
  if (input_.Empty()) return;
  penvik::TGroupValues kept = input_;
  kept.Take(owner_.Surface().InputPages());
  for (const auto& [page, lines] : kept.Sections()) dump.WriteSectionLines(std::string(kKeptSection) + page, lines);
}

void TCopyMng::ReadKept(kor::TKorIni& dump) {
  input_.Clear();
  for (bool more = dump.FirstSection(); more; more = dump.NextSection()) {
    const std::string section = dump.GetSectionName();
    if (section.starts_with(kKeptSection))
      input_.ReadSection(section.substr(kKeptSection.size()), dump.GetSectionLines(section));
  }
}
void TCopyMng::KeepPrintPages() { print_ = Keep(owner_.Surface().PrintPages()); }
void TCopyMng::RestorePrintPages() { Restore(print_, owner_.Surface().PrintPages()); }

void TCopyMng::RestoreAll() {
  RestorePrintPages();
  RestoreInput();
}

// ---- TMainMng --------------------------------------------------------------

namespace {

// A file another program holds locked (a colleague's save) is waited for
// with the windows painted, the user's keys and clicks left till after.
void PaintedPause(std::chrono::microseconds pause) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread())
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  std::this_thread::sleep_for(pause);
}

// A letter's script fields run on a thread of their own; the window thread
// waits for each with its windows painted, the user's keys and clicks left
// till after, as for a locked file.
bool OnWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PaintWhileScriptRuns() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

}  // namespace

TMainMng::TMainMng(TfoMain& form, std::unique_ptr<TWorkSurface> surface) : form_(form), surface_(std::move(surface)) {
  static const bool painted =
      (kor::SetLockWaitPause(PaintedPause), kor::SetScriptWaitPause(OnWindowThread, PaintWhileScriptRuns), true);
  (void)painted;
  // A date typed on an input page goes to the calculation: one it cannot
  // take is refused where it is typed, not saved to fail each calculation.
  screen::SetInputDateCheck(InterestLibraryTakesDate);
  CreateManagers();
  Start();
}

TMainMng::~TMainMng() { FreeManagers(true); }

void TMainMng::CreateManagers() {
  if (::chdir(kor::GetExeDir().c_str()) != 0) kor::Log("CreateManagers: " + kor::GetExeDir());
  RegisterHelpFile(Ansi(kor::GetExeDir()) + "helpfiles\\index.html", "");
  surface_->CreateStandardValues();
  if (!dump_) dump_ = std::make_unique<TDumpMng>(*this);
  if (!inOut_) inOut_ = std::make_unique<TInOutMng>(*this);
  if (!copy_) copy_ = std::make_unique<TCopyMng>(*this);
}

void TMainMng::FreeManagers(bool all) {
  surface_->FreeAll();
  if (!all) return;
  dump_.reset();
  copy_.reset();
  inOut_.reset();
}

void TMainMng::Start() {
  kor::Log("Start");
  loading_ = true;
  struct EndLoading {
    bool& flag;
    ~EndLoading() { flag = false; }
  } end{loading_};
  products_ = surface_->LoadPageGroup(kor::LocateDataFile(ScreenSetupName()),
                                      [this](const std::string& context, const std::string& entry, bool& show) {
                                        FilterProduct(context, entry, show);
                                      });
  surface_->CreateReportSetups();
  std::vector<std::string> names;
  for (const TProductEntry& entry : products_) names.push_back(entry.Name);
  form_.edProduct->SetItems(names);
  if (!names.empty()) form_.edProduct->SetItemIndex(0);

  // A case file named on the command line is the case once it is read; one
  // that did not load is forgotten.
  const std::string named = inOut_->CaseFileName();
  inOut_->SetCaseFileName("");
  const bool caseRead = inOut_->ReadCase(named);
  // A start with a case asks too: the end of this run would delete the
  // dump, and with it the figures of the run that ended abnormally.
  if (dump_->HasDump() &&
      screen::AskMessage("Gjennopprette data?",
                         WindowTitle() + " finner data som kan gjennopprettes etter unormal programterminering. " +
                             (dump_->MayStillRun() ? kMayStillRun : "") + "Vil du gjenopprette data?",
                         ButtonSet(mbYes) | ButtonSet(mbNo)) == mbYes) {
    // The figures brought back need not be the case's: they are saved where
    // the user says, never over the case read.
    if (caseRead) inOut_->ClearCase();
    dump_->RestoreDump();
    return;
  }
  if (caseRead) return;
  if (products_.empty()) {
    kor::Log("Ingen produkter i " + ScreenSetupName());
    return;
  }
  LoadProduct(ChosenProduct(), false);
}

bool TMainMng::IsProduct(const std::string& name) const {
  for (const TProductEntry& entry : products_)
    if (entry.Name == name) return true;
  return false;
}

std::string TMainMng::GroupIdOf(const std::string& name) const {
  for (const TProductEntry& entry : products_)
    if (entry.Name == name) return entry.GroupId;
  return "";
}

std::string TMainMng::ChosenProduct() const { return form_.edProduct->ShownValue(); }

void TMainMng::SelectProduct(const std::string& name) { form_.edProduct->SelectValue(name); }

void TMainMng::LoadProduct(const std::string& name, bool keep) {
  kor::Log("Laster produkt " + name);
  surface_->BeginUpdate();
  {
    struct EndUpdate {
      TWorkSurface& s;
      ~EndUpdate() { s.EndUpdate(); }
    } end{*surface_};
    std::string screenFile = kor::LocateDataFile(ScreenSetupName());
    // One cached copy of the screen setup file serves every load below.
    std::unique_ptr<kor::TKorIni> screenIni;
    if (kor::OpenIniFile(screenIni, screenFile)) {
      form_.ShowPage(pgInput);
      std::string oldGroup = surface_->HasProduct() ? GroupIdOf(productName_) : "";
      std::string newGroup = GroupIdOf(name);
      bool groupChanged = !kor::TextEquals(oldGroup, newGroup);
      // Figures changed and carried into the new pages are still unsaved.
      const bool carriedChanges =
          keep && !groupChanged && (surface_->InputModified() || surface_->PrintModified());
      if (surface_->HasProduct()) {
        screen::ShowWaitMessage("Laster produkt", kMomentText);
        surface_->FreeProduct();
        productName_.clear();
        if (keep) {
          if (!groupChanged) copy_->KeepInput();
          copy_->KeepPrintPages();
        }
      }
      // Another group, another case: the values kept for this one go.
      if (!keep || groupChanged) copy_->ForgetInput();
      struct HideWait {
        ~HideWait() { screen::HideWaitMessage(); }
      } hideWait;
      const std::string caption = "TMainMng.LoadProduct";
      bool known = surface_->CreateProduct(newGroup);
      if (known) {
        productName_ = name;
        surface_->WireProduct();
        surface_->SelectPages(name);
        surface_->LoadResultSetups(screenFile, name);
        surface_->LoadPrintList(screenFile, name);
        if (keep) copy_->RestoreAll();
        if (carriedChanges) surface_->SetInputModified(true);
        kor::Log("Produkt lastet " + name);
      } else {
        // No product stands behind the window now: nothing may call into
        // the freed one, and the pages stay empty until another is chosen.
        surface_->UnwireProduct();
        screen::ShowErrorMessage(caption, "Unknown groupID \"" + newGroup + "\" for config \"" + name + "\"");
        surface_->SelectPages("");
        screen::ShowErrorMessage(caption, "Unknown groupID");
        surface_->LoadResultSetups(screenFile, "");
        surface_->LoadPrintList(screenFile, "");
        copy_ = std::make_unique<TCopyMng>(*this);
      }
    }
  }
  form_.FitToProduct();
  form_.pnMainInput->FocusFirstObject();
}

void TMainMng::ReloadChosenProduct() {
  const std::string chosen = ChosenProduct();
  const bool anotherGroup = !surface_->HasProduct() || !kor::TextEquals(GroupIdOf(productName_), GroupIdOf(chosen));
  if (anotherGroup && AskSaveChanges(ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel)) == mbCancel) {
    KeepLoadedProduct();
    return;
  }
  LoadProduct(chosen, true);
  // The case file holds the other product's pages: saving these into it
  // would lose both.
  if (anotherGroup) inOut_->ClearCase();
}

void TMainMng::KeepLoadedProduct() {
  chooserGoingBack_ = true;
  struct GoneBack {
    bool& flag;
    ~GoneBack() { flag = false; }
  } goneBack{chooserGoingBack_};
  SelectProduct(productName_);
}

void TMainMng::ChooserBackToLoaded() noexcept {
  if (!surface_ || !surface_->HasProduct() || productName_.empty() || ChosenProduct() == productName_) return;
  try {
    KeepLoadedProduct();
  } catch (const std::exception& e) {
    kor::Log(std::string("ChooserBackToLoaded: ") + e.what());
  }
}

void TMainMng::RequestReload() {
  if (loading_ || chooserGoingBack_ || surface_->UpdateLocked()) return;
  platform::ui::PostMessage(&form_, kReloadProductMessage);
}

bool TMainMng::CanClose() {
  return AskSaveChanges(ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel)) != mbCancel;
}

void TMainMng::NewCase() {
  if (AskSaveChanges(ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel)) == mbCancel) return;
  surface_->BeginUpdate();
  struct EndUpdate {
    TWorkSurface& s;
    ~EndUpdate() { s.EndUpdate(); }
  } end{*surface_};
  screen::ShowWaitMessage("Klargj\xF8r ny sak", kMomentText);
  struct HideWait {
    ~HideWait() { screen::HideWaitMessage(); }
  } hideWait;
  inOut_->ClearCase();
  copy_->ForgetInput();
  form_.ShowPage(pgInput);
  {
    std::unique_ptr<kor::TKorIni> screenIni;
    kor::OpenIniFile(screenIni, kor::LocateDataFile(ScreenSetupName()));
    surface_->ReloadPrintList();
    surface_->ReloadPages();
  }
  surface_->ResetProduct();
  // A new case keeps the product's grids: they would show it where the user
  // had scrolled the last one.
  form_.ScrollGridsToFirstColumn();
}

void TMainMng::OpenCase() {
  if (AskSaveChanges(ButtonSet(mbYes) | ButtonSet(mbNo) | ButtonSet(mbCancel)) == mbCancel) return;
  inOut_->OpenCase();
}

bool TMainMng::SaveCase() {
  if (inOut_->CaseFileName().empty()) return SaveCaseAs();
  if (!AgreeToLeaveOut() || !inOut_->WriteCase(true)) return false;
  // What was not read is no part of the case the user saved.
  inOut_->ForgetUnread();
  return true;
}

bool TMainMng::SaveCaseAs() {
  if (!AgreeToLeaveOut() || !inOut_->SaveCaseAs()) return false;
  inOut_->ForgetUnread();
  return true;
}

bool TMainMng::AgreeToLeaveOut() {
  std::string text;
  if (const std::vector<std::string> labels = copy_->FiguresWithoutPlace(); !labels.empty()) {
    std::string named;
    for (const std::string& label : labels) named += (named.empty() ? "" : ", ") + label;
    text = productName_ + " har ikke plass til alle tallene i saken. Dette lagres ikke i filen: " + named +
           ".~Velg produktet som viser dem, og lagre der, for \xE5 ta dem med.";
  }
  // Rows of figures without the value they are sorted by (a deposit without
  // its date) are no part of a case file either; the row says so on screen,
  // but only while its cell is in view.
  for (penvik::TPageSetup* page : surface_->InputPages()) {
    std::string rows;
    for (int record = 0; record < page->RecordCount(); ++record)
      if (page->RecordLeftOut(record)) rows += (rows.empty() ? "" : ", ") + std::to_string(record + 1);
    if (rows.empty()) continue;
    const std::string label = page->GetLabel(page->SortByField());
    // The page's name as its tab shows it, without the mark of its key.
    const std::string& shown = page->Caption();
    std::string caption;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (shown[i] == '&' && ++i >= shown.size()) break;
      caption += shown[i];
    }
    text += (text.empty() ? "" : "~") + caption + ": rad " + rows + " mangler " + label +
            " og lagres ikke i filen.~Fyll inn " + label + " for \xE5 ta med tallene der.";
  }
  // Lines of the file that no page took when it was read: the save writes
  // the pages, and would leave them out.
  if (const std::vector<std::string>& unread = inOut_->UnreadLines(); !unread.empty()) {
    text += std::string(text.empty() ? "" : "~") + "Disse linjene ble ikke lest inn, og blir ikke med i filen:";
    for (const std::string& line : unread) text += "~" + line;
  }
  if (text.empty()) return true;
  // Enter keeps the lines: only a chosen Ja drops them.
  return screen::AskMessage("Lagre", text + "~~Lagre uten dem?", ButtonSet(mbYes) | ButtonSet(mbNo), mbNo) == mbYes;
}

int TMainMng::AskSaveChanges(unsigned buttons) {
  // A case that was never saved is asked about too: giving it up without a
  // question would lose the figures typed for a customer.
  if (!surface_->InputModified() && !surface_->PrintModified()) return mbNo;
  ++asking_;
  struct Asked {
    int& count;
    ~Asked() { --count; }
  } asked{asking_};
  // The box names the case Ja would save: the file, or a case never saved.
  const std::string& file = inOut_->CaseFileName();
  const std::string question = file.empty() ? std::string(kSaveNewCase) : SaveChangesIn(file);
  int answer = screen::AskMessage("Lagre endringer", question, buttons);
  // A case that could not be saved is not given up.
  if (answer == mbYes && !SaveCase()) return mbCancel;
  return answer;
}

void TMainMng::RefreshReports() {
  dump_->WriteDump();
  surface_->RefreshReports();
}

void TMainMng::RefreshAnalysis() {
  dump_->WriteDump();
  surface_->ShowGraph();
}

void TMainMng::ShowCalcError() { form_.ShowErrorText(surface_->CalcErrorText()); }

void TMainMng::RunPrintList() {
  // The window's other commands wait while the list runs: a case read or a
  // product chosen meanwhile would take the list from under the run.
  const TBusy busy(*this);
  dump_->WriteDump();
  surface_->RunPrintList(form_.OutputMode());
}

void TMainMng::EditAmounts() { surface_->EditAmounts(); }

void TMainMng::EditAccountType(int n) {
  dump_->WriteDump();
  if (surface_->EditAccountType(n)) RequestReload();
}

void TMainMng::EditOffice() {
  dump_->WriteDump();
  if (surface_->EditOffice()) RequestReload();
}

void TMainMng::ShowAbout() {
  TfoAbout about(&form_);
  about.exec();
}

void TMainMng::ExportReport() { surface_->ExportReport(); }

bool TMainMng::WriteSupportCase(std::string& fileName) {
  fileName = PrivateDataDir() + kSupportCaseName;
  // A copy for support is no save: every page keeps its changed mark, the
  // print list's merge data too.
  const ModifiedFlags modified;
  std::string caseFile = inOut_->CaseFileName();
  const bool asNew = inOut_->NamedAsNew();
  ::unlink(fileName.c_str());
  bool ok = false;
  try {
    inOut_->SetCaseFileName(fileName);
    ok = MakePrivateFile(fileName) && inOut_->WriteCase(false);
  } catch (...) {
    inOut_->SetCaseFileName(caseFile, asNew);
    modified.Restore();
    throw;
  }
  inOut_->SetCaseFileName(caseFile, asNew);
  modified.Restore();
  return ok;
}

void TMainMng::FilterProduct(const std::string& context, const std::string& entry, bool& show) {
  if (surface_->HasProduct()) surface_->FilterEntry(context, entry, show);
}

}  // namespace app
