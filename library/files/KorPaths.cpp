#include "library/files/KorPaths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "library/core/SystemError.h"
#include "library/dates/Clock.h"
#include "library/files/KorLog.h"
#include "library/files/KorIni.h"
#include "library/text/Win1252.h"

namespace fs = std::filesystem;

namespace kor {
namespace {

struct PathState {
  std::vector<std::string> args;
  std::string startDir;
  std::string exePath;
  std::string dataDir;
  std::string dirFileName;
  std::string userIniName;
  std::string tempDir;
  bool development = false;
  bool warnedMissing = false;
  StartupDialogs dialogs;
};

PathState& State() {
  static PathState state;
  return state;
}

// Program file names of the development tools whose running marks a
// developer's machine (no clean-up of installs there).
const char* const kDevelopmentPrograms[] = {"qtcreator", "kdevelop"};

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDir() {
  std::string home = Env("HOME");
  return home.empty() ? std::string("/") : home;
}

std::string UpperText(std::string_view s) { return UpperCase1252(s); }

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c < 0xE0) n = 1;
    else if ((c & 0xF0) == 0xE0) n = 2;
    else if (c >= 0xF0 && c < 0xF5) n = 3;
    else return false;
    if (i + n >= s.size() && n > 0) return false;
    for (size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

// Case-insensitive equality of two native names, folded as Windows-1252.
bool SameNameCaseless(std::string_view a, std::string_view b) {
  return UpperCase1252(Utf8ToWin1252(a)) == UpperCase1252(Utf8ToWin1252(b));
}

void Warn(const std::string& caption, const std::string& text) {
  auto& d = State().dialogs;
  if (d.warn) {
    d.warn(caption, text);
  } else {
    std::cerr << Win1252ToUtf8(caption) << ": " << Win1252ToUtf8(text) << "\n";
  }
}

bool Confirm(const std::string& caption, const std::string& text) {
  auto& d = State().dialogs;
  if (d.confirm) return d.confirm(caption, text);
  std::cerr << Win1252ToUtf8(caption) << ": " << Win1252ToUtf8(text) << "\n";
  return false;
}

bool WildcardMatch(std::string_view mask, std::string_view name) {
  return fnmatch(std::string(mask).c_str(), std::string(name).c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0;
}

}  // namespace

// ---- program and data folder ---------------------------------------------

void SetCommandLine(std::vector<std::string> args) {
  State().args = std::move(args);
  std::error_code ec;
  const fs::path current = fs::current_path(ec);
  State().startDir = ec ? std::string() : AddBackslash(current.string());
}
const std::vector<std::string>& GetCommandLine() { return State().args; }

std::string CommandLineFileName(std::string_view name) {
  if (name.empty() || name[0] == '/') return std::string(name);
  return State().startDir + std::string(name);
}
void SetExePath(std::string path) { State().exePath = std::move(path); }

static std::string ExePath() {
  auto& s = State();
  if (!s.exePath.empty()) return s.exePath;
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string GetExeDir() { return ExtractFilePath(ExePath()); }

std::string GetExeFileName(bool dropHashSuffix) {
  std::string name = ExtractFileName(ExePath());
  if (dropHashSuffix) {
    size_t hash = name.find('#');
    if (hash != std::string::npos) name = name.substr(0, hash) + ExtractFileExt(name);
  }
  return name;
}

std::string GetExeBaseName() {
  std::string name = GetExeFileName(false);
  size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetDataDir() {
  auto& s = State();
  return s.dataDir.empty() ? GetExeDir() : s.dataDir;
}

void SetDataDir(std::string folder) { State().dataDir = AddBackslash(folder); }

bool IsDataDirElsewhere() { return !SamePath(GetDataDir(), GetExeDir()); }

std::string GetDataIniName() { return GetDataDir() + GetExeBaseName() + ".ini"; }

std::string GetUserIniName() {
  auto& s = State();
  if (!s.userIniName.empty()) return s.userIniName;
  std::string base = GetExeBaseName();
  std::string appData = GetSpecialFolder(kFolderAppData) + base + "/" + base + ".ini";
  if (FileExists(appData) && IsFileWritable(appData)) return s.userIniName = appData;
  std::string old = GetWindowsDir() + base + ".ini";
  if (FileExists(old) && IsFileWritable(old)) return s.userIniName = old;
  ForceDirs(ExtractFilePath(appData));
  return s.userIniName = appData;
}

std::string LocateDataFile(std::string_view fileName) {
  std::string name = ExtractFileName(ResolveFileName(fileName));
  std::string inData = ResolveFileName(GetDataDir() + name);
  if (FileExists(inData)) return inData;
  std::string inProgram = ResolveFileName(GetExeDir() + name);
  if (FileExists(inProgram)) return inProgram;
  return GetDataDir() + name;
}

bool IsDevelopmentRun() { return State().development; }

void SetStartupDialogs(StartupDialogs dialogs) { State().dialogs = std::move(dialogs); }

void WarnDataDirMissing() {
  auto& s = State();
  if (s.warnedMissing) return;
  s.warnedMissing = true;
  Warn("Advarsel", "Angitt katalog for applikasjonsdata og konfigurasjon eksisterer ikke!");
}

void CheckDataDir(std::string& folder) {
  if (folder.empty() || DirExists(folder)) return;
  folder.clear();
  WarnDataDirMissing();
}

void InitDataDir() {
  auto& s = State();
  s.development = false;
  for (const char* program : kDevelopmentPrograms)
    if (IsProcessRunning(program)) s.development = true;

  std::string dir = GetCmdLineOption("/path=");
  CheckDataDir(dir);

  std::string exeDir = GetExeDir();
  std::string base = GetExeBaseName();
  s.dirFileName = exeDir + base + "w.dir";
  if (!FileExists(s.dirFileName)) s.dirFileName = exeDir + base + ".dir";

  if (dir.empty()) {
    std::string config = ReadProfileString(s.dirFileName, "Path", "LocalConfigFile", "");
    if (!config.empty()) {
      config = ResolveFileName(config);
      if (FileExists(config)) dir = ResolveFileName(ReadProfileString(config, "Path", "LocalPath", ""));
    }
    CheckDataDir(dir);
  }
  if (dir.empty()) {
    dir = ReadProfileString(s.dirFileName, "Path", "LocalPath", "");
    if (!dir.empty()) dir = ResolveFileName(dir);
    CheckDataDir(dir);
  }
  if (dir.empty()) dir = exeDir;
  s.dataDir = AddBackslash(dir);
  CleanUpMisplacedInstall();
}

// A copy of the program found in the data folder shadows the central
// installation. Only files that are the program's own (the program file and
// the libraries it ships) are removed, and only when the user agrees.
void CleanUpMisplacedInstall() {
  auto& s = State();
  if (s.development || !IsDataDirElsewhere()) return;
  std::string dataDir = GetDataDir();
  std::string exeName = GetExeFileName(false);
  if (!FileExists(dataDir + exeName)) return;
  std::string caption = GetExeBaseName() + " - ADVARSEL!";
  std::string shownDir = Utf8ToWin1252(dataDir);
  if (!IsDirWritable(dataDir)) {
    Warn(caption, "Det er funnet en feilinstallasjon plassert p\xE5 " + shownDir +
                      ", men det er ikke tilgang til \xE5 rydde oppp. Kontakt Korhaug!");
    return;
  }
  std::string text = "Det er funnet en feilinstallasjon plassert p\xE5 " + shownDir +
                     ". Det vil bli foretatt automatisk opprydding for at "
                     "den sentrale installasjonen skal fungere korrekt";
  if (!Confirm(caption, text + "\n\nVil du rydde opp n\xE5?")) return;
  const char* const shipped[] = {"libostrel32.so", "libtovra.so", "libpagrin.so"};
  std::vector<std::string> own = {exeName};
  for (const char* lib : shipped) own.emplace_back(lib);
  std::string exeDir = GetExeDir();
  for (const auto& name : own) {
    if (!FileExists(exeDir + name)) continue;
    std::string victim = dataDir + name;
    struct stat st;
    if (lstat(victim.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(victim.c_str());
  }
}

void ResetPathState() {
  auto& s = State();
  s.dataDir.clear();
  s.dirFileName.clear();
  s.userIniName.clear();
  s.tempDir.clear();
  s.development = false;
  s.warnedMissing = false;
}

// ---- special folders -----------------------------------------------------

std::string GetSpecialFolder(int folder) {
  if (folder == kFolderAppData) {
    std::string config = Env("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') config = HomeDir() + "/.config";
    return AddBackslash(config);
  }
  if (folder == kFolderPersonal) {
    std::string docs = Env("XDG_DOCUMENTS_DIR");
    if (docs.empty()) {
      // xdg-user-dirs keeps the folder in user-dirs.dirs as XDG_DOCUMENTS_DIR="$HOME/..."
      std::ifstream in(GetSpecialFolder(kFolderAppData) + "user-dirs.dirs");
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("XDG_DOCUMENTS_DIR=", 0) != 0) continue;
        std::string v = line.substr(18);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        if (v.rfind("$HOME", 0) == 0) v = HomeDir() + v.substr(5);
        docs = v;
      }
    }
    if (docs.empty() || !DirExists(docs)) {
      docs = HomeDir() + "/Documents";
      if (!DirExists(docs)) docs = HomeDir();
    }
    return AddBackslash(docs);
  }
  return "";
}

std::string GetPersonalDir() { return GetSpecialFolder(kFolderPersonal); }

std::string GetHomeDir() { return AddBackslash(HomeDir()); }

std::string GetWindowsDir() {
  std::string data = Env("XDG_DATA_HOME");
  if (data.empty() || data[0] != '/') data = HomeDir() + "/.local/share";
  return AddBackslash(data) + "penvik/";
}

// A folder only this user can enter, so the fixed names other parts use in it
// ("Penvik.dmp") cannot be planted or read by others.
static bool IsPrivateDir(const std::string& dir) {
  struct stat st;
  return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 077) == 0;
}

std::string GetTempDir() {
  auto& s = State();
  if (!s.tempDir.empty() && IsPrivateDir(RemoveBackslash(s.tempDir))) return s.tempDir;
  std::string runtime = Env("XDG_RUNTIME_DIR");
  if (!runtime.empty() && runtime[0] == '/' && DirExists(runtime)) {
    std::string dir = RemoveBackslash(runtime) + "/penvik";
    mkdir(dir.c_str(), 0700);
    if (IsPrivateDir(dir)) return s.tempDir = dir + "/";
  }
  std::string tmp = Env("TMPDIR");
  if (tmp.empty() || tmp[0] != '/' || !DirExists(tmp)) tmp = "/tmp";
  std::string dir = RemoveBackslash(tmp) + "/penvik-" + std::to_string(geteuid());
  mkdir(dir.c_str(), 0700);
  if (IsPrivateDir(dir)) return s.tempDir = dir + "/";
  // Someone else holds the usual name: take a fresh one.
  std::string pattern = RemoveBackslash(tmp) + "/penvik-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) return s.tempDir = std::string(buf.data()) + "/";
  return s.tempDir = GetWindowsDir();
}

std::string NewTempFileName() {
  std::string pattern = GetTempDir() + "STMPXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd < 0) {
    const int why = errno;
    throw EStreamError("Kan ikke lage en midlertidig fil i " + Utf8ToWin1252(GetTempDir()) + ": " +
                       SystemErrorText(why));
  }
  ::close(fd);
  return buf.data();
}

std::string GetCmdLineOption(std::string_view prefix) {
  std::string up = UpperText(prefix);
  for (const auto& arg : State().args) {
    if (arg.size() >= prefix.size() && UpperText(std::string_view(arg).substr(0, prefix.size())) == up)
      return arg.substr(prefix.size());
  }
  return "";
}

// ---- path texts ----------------------------------------------------------

std::string AddBackslash(std::string_view path) {
  std::string p(path);
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

std::string RemoveBackslash(std::string_view path) {
  std::string p(path);
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  return AddBackslash(folder) + std::string(name);
}

std::string SetFileExt(std::string_view fileName, std::string_view ext) {
  std::string name(fileName);
  size_t start = name.rfind('/');
  start = start == std::string::npos ? 0 : start + 1;
  size_t dot = name.find('.', start);
  if (dot != std::string::npos) name.erase(dot);
  if (!ext.empty()) {
    if (ext.front() != '.') name += '.';
    name += ext;
  }
  return name;
}

std::string ExtractFilePath(std::string_view fileName) {
  size_t slash = fileName.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(fileName.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view fileName) {
  size_t slash = fileName.rfind('/');
  return std::string(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
  std::string name = ExtractFileName(fileName);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Folders on Linux differ by case; two spellings of one folder (a symbolic
// link, "a/../b") are the same folder when the file system says so.
bool SamePath(std::string_view a, std::string_view b) {
  std::string x = AddBackslash(a), y = AddBackslash(b);
  if (x == y) return true;
  std::error_code ec;
  return !x.empty() && !y.empty() && fs::equivalent(x, y, ec) && !ec;
}

bool HasPathChars(std::string_view text) {
  return text.find_first_of(":\\/") != std::string_view::npos;
}

bool IsNetworkPath(std::string_view path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(path)), ec);
  if (ec) return false;
  // The nearest existing folder tells which file system the path is on.
  while (!p.empty() && !fs::exists(p, ec)) {
    if (p == p.parent_path()) break;
    p = p.parent_path();
  }
  struct statfs sf;
  if (statfs(p.c_str(), &sf) != 0) return false;
  switch (static_cast<unsigned long>(sf.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case CODA_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case 0x6B414653UL:  // kAFS
    case 0x65735546UL:  // FUSE (sshfs and other network mounts)
    case 0x564C: /* NCP */
      return true;
    default:
      return false;
  }
}

std::string ResolveFileName(std::string_view name) {
  std::string native = IsValidUtf8(name) ? std::string(name) : Win1252ToUtf8(name);
  std::replace(native.begin(), native.end(), '\\', '/');
  if (native.empty()) return native;
  std::error_code ec;
  if (fs::exists(native, ec)) return native;

  // Walk the components, matching each missing one without regard to case.
  std::string done = native[0] == '/' ? "/" : "";
  size_t pos = native[0] == '/' ? 1 : 0;
  while (pos <= native.size()) {
    size_t slash = native.find('/', pos);
    if (slash == std::string::npos) slash = native.size();
    std::string part = native.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty()) continue;
    std::string candidate = done + part;
    if (!fs::exists(candidate, ec) && part != "." && part != "..") {
      std::string folder = done.empty() ? "." : done;
      std::vector<std::string> matches;
      if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
          if (SameNameCaseless(e->d_name, part)) matches.emplace_back(e->d_name);
        closedir(d);
      }
      if (matches.empty()) return native;
      std::sort(matches.begin(), matches.end());
      candidate = done + matches.front();
    }
    done = pos <= native.size() ? candidate + "/" : candidate;
  }
  return done;
}

// ---- files and folders ---------------------------------------------------

bool DirExists(std::string_view folder) {
  if (folder.empty()) return false;
  struct stat st;
  return stat(std::string(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(std::string_view fileName) {
  if (fileName.empty()) return false;
  struct stat st;
  return stat(std::string(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool ForceDirs(std::string_view folder) {
  std::string name(folder);
  while (!name.empty() && name.front() == ' ') name.erase(0, 1);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return false;
  if (DirExists(name)) return true;
  std::error_code ec;
  fs::create_directories(name, ec);
  return !ec && DirExists(name);
}

bool IsDirWritable(std::string_view folder) {
  if (folder.empty()) return false;
  std::string pattern = AddBackslash(folder) + "TESTXXXXXX.TMP";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemps(buf.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(buf.data());
  return true;
}

bool IsFileWritable(std::string_view fileName) {
  std::string name(fileName);
  if (FileExists(name)) {
    // A FIFO without a reader would hold the open until one comes.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
  }
  std::string folder = ExtractFilePath(name);
  return IsDirWritable(folder.empty() ? "." : folder);
}

int FileReadError(std::string_view fileName) {
  int fd = ::open(std::string(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno;
  struct stat st;
  int result = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) ? EISDIR : 0;
  ::close(fd);
  return result;
}

namespace {

// A descriptor closed when it goes.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() { Reset(); }
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.Release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// The group that holds the user alone: named as the user, the user's own
// first group, no other member (umask 002 makes a user's folders writable
// by it). Root's "root" group is one where nobody else is listed in it.
bool IsOwnPrivateGroup(gid_t gid) {
  const long passwdSize = ::sysconf(_SC_GETPW_R_SIZE_MAX), groupSize = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> passwdBuffer(static_cast<size_t>(passwdSize > 0 ? passwdSize : 16384));
  std::vector<char> groupBuffer(static_cast<size_t>(groupSize > 0 ? groupSize : 16384));
  struct passwd user {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &user, passwdBuffer.data(), passwdBuffer.size(), &found) != 0 || !found ||
      user.pw_gid != gid)
    return false;
  struct group group {};
  struct group* foundGroup = nullptr;
  if (::getgrgid_r(gid, &group, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 || !foundGroup ||
      std::strcmp(group.gr_name, user.pw_name) != 0)
    return false;
  for (char** member = group.gr_mem; member && *member; ++member)
    if (std::strcmp(*member, user.pw_name) != 0) return false;
  return true;
}

// A folder where a name may be put by someone besides the caller (and root,
// who may put one anywhere): everybody may write it, its group may and the
// group is not the caller's own private one, or it is another user's.
bool OthersMayWrite(const struct stat& folder) {
  if (folder.st_uid != ::geteuid() && folder.st_uid != 0) return true;
  if ((folder.st_mode & S_IWOTH) != 0) return true;
  return (folder.st_mode & S_IWGRP) != 0 && !IsOwnPrivateGroup(folder.st_gid);
}

std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t pos = 0; pos <= path.size();) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return parts;
}

// Where a save writes: the folder, reached once from the start of the name,
// and the file's name in it. Every later step goes through the folder's
// descriptor, so a folder swapped on the way after the walk is not met.
struct SavePlace {
  OwnedFd folder;      // O_PATH
  std::string name;    // the file's name in the folder
  std::string path;    // the folder as walked, links followed, with "/"
  struct stat folderStat {};
};

// The walk to the folder of `fileName`, one name at a time, none followed by
// the system: a symbolic link on the way, the file's own included, is
// followed only where nobody else could have put it. A link to a folder in
// a folder others may write ends the walk with ELOOP, as the file it leads
// to may be any of the user's; the file's own link there is left to be
// replaced by the save.
int FindSavePlace(const std::string& fileName, SavePlace& place) {
  if (fileName.empty()) return ENOENT;
  const bool absolute = fileName[0] == '/';
  OwnedFd folder(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (folder.Get() < 0) return errno;
  std::string walked = absolute ? "/" : "";
  std::vector<std::string> parts = PathParts(fileName);
  if (parts.empty()) return EISDIR;
  std::reverse(parts.begin(), parts.end());  // the next name is at the back
  int hops = 0;
  const auto follow = [&](const std::string& part) -> int {
    if (++hops > 40) return EMLINK;
    std::string to(4096, '\0');
    const ssize_t n = ::readlinkat(folder.Get(), part.c_str(), to.data(), to.size());
    if (n < 0) return errno;
    if (n == 0 || static_cast<size_t>(n) >= to.size()) return ENOENT;
    to.resize(static_cast<size_t>(n));
    if (to[0] == '/') {
      folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (folder.Get() < 0) return errno;
      walked = "/";
    }
    std::vector<std::string> more = PathParts(to);
    if (more.empty()) more.push_back(".");
    for (auto it = more.rbegin(); it != more.rend(); ++it) parts.push_back(*it);
    return 0;
  };
  while (!parts.empty()) {
    const std::string part = parts.back();
    parts.pop_back();
    struct stat here;
    if (::fstat(folder.Get(), &here) != 0) return errno;
    if (parts.empty()) {
      if (part == "." || part == "..") return EISDIR;
      struct stat st;
      if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
          !OthersMayWrite(here)) {
        if (int err = follow(part)) return err;
        continue;
      }
      place.folder = std::move(folder);
      place.name = part;
      place.path = walked;
      place.folderStat = here;
      return 0;
    }
    if (part == ".") continue;
    OwnedFd next(::openat(folder.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (next.Get() >= 0 && ::fstat(next.Get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folder = std::move(next);
      if (part != "..") {
        walked += part + "/";
      } else if (walked.empty() || (walked.size() >= 3 && walked.compare(walked.size() - 3, 3, "../") == 0)) {
        walked += "../";
      } else if (walked != "/") {
        walked.erase(walked.rfind('/', walked.size() - 2) + 1);
      }
      continue;
    }
    const int err = next.Get() >= 0 ? ENOTDIR : errno;
    if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return err;
    if (OthersMayWrite(here)) return ELOOP;
    if (int e = follow(part)) return e;
  }
  return ENOENT;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// What tells this program from every other that may save beside it: the
// machine, its start and the process with its own start.
std::string ProcessStart(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // The start time is the 22nd field; the name, the 2nd, ends at ")".
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return field;
  }
  return "";
}

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return "";
  return host;
}

std::string BootId() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string id;
  std::getline(in, id);
  return Trimmed(id);
}

constexpr const char* kWriterAttribute = "user.penvik.writer";

std::string WriterMark() {
  return HostName() + "\n" + BootId() + "\n" + std::to_string(::getpid()) + "\n" + ProcessStart(::getpid());
}

// Whether the program that made a temporary file is known to be gone: it
// ran on this machine, and the machine was started again since, or its
// process has ended. A file of another machine, or without the mark, is
// kept.
bool WriterGone(int fd) {
  char buffer[1024];
  const ssize_t n = ::fgetxattr(fd, kWriterAttribute, buffer, sizeof buffer);
  if (n <= 0) return false;
  std::istringstream mark(std::string(buffer, static_cast<size_t>(n)));
  std::string host, boot, pid, start;
  if (!std::getline(mark, host) || !std::getline(mark, boot) || !std::getline(mark, pid) ||
      !std::getline(mark, start) || host.empty() || host != HostName())
    return false;
  if (boot != BootId()) return true;
  char* end = nullptr;
  const long number = std::strtol(pid.c_str(), &end, 10);
  if (number <= 0 || *end != '\0') return false;
  return ProcessStart(number) != start;
}

// When this program started, as near as its first file work knows it.
const std::chrono::system_clock::time_point kProgramStart = std::chrono::system_clock::now();

// A file without a writer's mark that no save can still be about to fill:
// empty, and made before this program started. A save marks its file the
// moment it has made it, so such a file is one whose program was ended in
// between.
bool UnmarkedAndLeft(int fd, const struct stat& st) {
  char mark[1];
  if (st.st_size != 0 || ::fgetxattr(fd, kWriterAttribute, mark, 0) >= 0) return false;
  const auto made = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return made < kProgramStart;
}

// Temporary files of earlier saves of the same file that never got renamed
// (the program was ended half way): the user's own regular files of the
// name pattern that no save holds. A save locks its temporary file from its
// making to its rename, so one running beside this one keeps its file, and
// one whose writer is gone goes whatever its age. Where the file system
// refuses locks, the mark each save puts on its file tells whether its
// program still runs; a file without one stays, unless it is empty and
// older than this program.
void RemoveStaleSaves(int folder, const std::string& prefix) {
  OwnedFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listed.Get() < 0) return;
  DIR* dir = ::fdopendir(listed.Get());
  if (!dir) return;
  listed.Release();
  while (struct dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    OwnedFd fd(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) continue;
    struct stat st, named;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    bool stale = ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
    if (!stale && errno != EWOULDBLOCK) stale = WriterGone(fd.Get()) || UnmarkedAndLeft(fd.Get(), st);
    if (stale && ::fstatat(::dirfd(dir), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == st.st_ino && named.st_dev == st.st_dev)
      ::unlinkat(::dirfd(dir), name.c_str(), 0);
  }
  ::closedir(dir);
}

// A new temporary file in the folder, its name the stem and six letters,
// marked as this program's and locked for this save. A save beside this one
// that took the file between its making and the lock (and removed it as
// left behind) makes another be made. Where the file system has no locks to
// give (NFS without its lock service: ENOLCK) no other save can hold one
// either, and the file is this save's own as it was made.
int MakeLockedTemp(int folder, const std::string& stem, std::string& temp) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  const std::string mark = WriterMark();
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = stem;
    for (int i = 0; i < 6; ++i) temp += kLetters[letter(random)];
    OwnedFd fd(::openat(folder, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      return -errno;
    }
    // A file system without such marks keeps the file as before.
    (void)::fsetxattr(fd.Get(), kWriterAttribute, mark.data(), mark.size(), 0);
    // The lock waits while another save's clean-up looks at the file; it
    // fails only where the file system gives none.
    while (::flock(fd.Get(), LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat mine, named;
    if (::fstat(fd.Get(), &mine) == 0 && ::fstatat(folder, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
      return fd.Release();
  }
  return -EAGAIN;
}

// The stem of the temporary names beside `base`: "." + base + ".", cut (at
// a whole UTF-8 letter) where the `tail` letters after it would take the
// name past the folder's length limit, so a file whose name fills that
// limit can still be saved.
std::string TempStem(int folder, const std::string& base, size_t tail = 6) {
  long limit = ::fpathconf(folder, _PC_NAME_MAX);
  if (limit <= 0) limit = 255;
  const size_t room = static_cast<size_t>(limit) > tail + 2 ? static_cast<size_t>(limit) - tail - 2 : 0;
  std::string kept = base;
  if (kept.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(kept[cut]) & 0xC0) == 0x80) --cut;
    kept.resize(cut);
  }
  return "." + kept + ".";
}

// The longest a save or a read of a file waits for another save written
// into the same file to end, in all.
constexpr uint64_t kLockPatienceMs = 20000;

std::function<void(std::chrono::microseconds)>& LockWaitPause() {
  static std::function<void(std::chrono::microseconds)> pause;
  return pause;
}

}  // namespace

void SetLockWaitPause(std::function<void(std::chrono::microseconds)> pause) { LockWaitPause() = std::move(pause); }

uint64_t LockDeadline() { return Clock::Ticks() + kLockPatienceMs; }

int LockWholeFile(int fd, bool exclusive) { return LockWholeFileUntil(fd, exclusive, LockDeadline()); }

int LockWholeFileUntil(int fd, bool exclusive, uint64_t deadline) {
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return 0;  // no locks here: nobody else holds one either
    if (Clock::Ticks() >= deadline) return EWOULDBLOCK;
    if (const auto& waiting = LockWaitPause()) waiting(pause);
    else std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(20000));
  }
}

std::string SaveTargetOf(const std::string& fileName, int* error) {
  SavePlace place;
  const int err = FindSavePlace(fileName, place);
  if (error) *error = err;
  return err != 0 ? fileName : place.path + place.name;
}

namespace {

// The whole of a save written into a file in place, kept beside the file
// until the write has ended: a program ended half way leaves the file part
// new and part old, and the next open of the file writes the new save into
// it. The copy holds the file as the save found it beside the save itself,
// and is taken back only into a file that is a mix of the two, as a write
// cut short leaves it: not into the old file whole (the write never reached
// it, or failed before), nor into anything put in its place since, nor
// where the file has moved to another disk or machine and a copy came with
// it, whatever its numbers there. Each save makes a copy of its own, a new
// file of the saver's under a name nobody can foresee, readable by those who
// may read the file; a copy is taken only where its owner may write the file
// itself.
constexpr char kWholeCopyMark[8] = {'P', 'e', 'n', 'v', 'i', 'k', 'K', '2'};
constexpr size_t kWholeCopyHead = sizeof kWholeCopyMark + 3 * sizeof(uint64_t);
constexpr size_t kWholeCopyLetters = 6;

// "." + name + ".~", the copies' names then taking six letters.
std::string WholeCopyStem(int folder, const std::string& name) {
  return TempStem(folder, name, kWholeCopyLetters + 1) + "~";
}

bool IsWholeCopyName(const std::string& entry, const std::string& stem) {
  return entry.size() == stem.size() + kWholeCopyLetters && entry.compare(0, stem.size(), stem) == 0;
}

uint64_t WholeCopySum(std::string_view before, std::string_view saved) {
  uint64_t sum = 14695981039346656037ull;
  const auto add = [&sum](const void* data, size_t size) {
    for (size_t i = 0; i < size; ++i) sum = (sum ^ static_cast<const unsigned char*>(data)[i]) * 1099511628211ull;
  };
  const uint64_t sizes[2] = {before.size(), saved.size()};
  add(sizes, sizeof sizes);
  add(before.data(), before.size());
  add(saved.data(), saved.size());
  return sum;
}

int WriteAllAt(int fd, std::string_view bytes, off_t at) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) done += static_cast<size_t>(n);
  }
  return 0;
}

// The bytes of an open file as its reads give them, no more than `most`;
// nothing when it is longer or a read fails.
std::optional<std::string> ReadAllOf(int fd, size_t most) {
  std::string bytes;
  char chunk[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(chunk, static_cast<size_t>(n));
    if (bytes.size() > most) return std::nullopt;
    at += n;
  }
}

// Whether the user `uid` may write the file `file` (its stat) by its owner,
// group and other rights, his groups those the group database gives him.
// Which group a file of his has tells nothing: in a folder whose files take
// the folder's group, anybody's file has it.
bool UserMayWrite(uid_t uid, const struct stat& file) {
  if (uid == 0 || (file.st_mode & S_IWOTH) != 0) return true;
  if (uid == file.st_uid) return (file.st_mode & S_IWUSR) != 0;
  if ((file.st_mode & S_IWGRP) == 0) return false;
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 16384));
  struct passwd entry {};
  struct passwd* user = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &user) != 0 || !user) return false;
  if (user->pw_gid == file.st_gid) return true;
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count));
    if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) return false;
  }
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}

// Whether this process may write the file as its owner or through one of
// its groups, not only by the rights the file gives everybody.
bool MayWriteAsOwnerOrGroup(const struct stat& file) {
  const uid_t me = ::geteuid();
  if (me == 0) return true;
  if (me == file.st_uid) return (file.st_mode & S_IWUSR) != 0;
  if ((file.st_mode & S_IWGRP) == 0) return false;
  if (::getegid() == file.st_gid) return true;
  std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
  const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
  if (count < 0) return false;
  groups.resize(static_cast<size_t>(count));
  return std::find(groups.begin(), groups.end(), file.st_gid) != groups.end();
}

struct WholeCopy {
  std::string before, saved;
  int64_t made = 0;  // nanoseconds since 1970 of its last write
};

// The copy in an open file when it is whole (its sum holds) and its owner
// may write the file (`file` its stat); nothing otherwise.
std::optional<WholeCopy> ReadWholeCopy(int copy, const struct stat& file) {
  struct stat st;
  if (::fstat(copy, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) < kWholeCopyHead ||
      !UserMayWrite(st.st_uid, file))
    return std::nullopt;
  const std::optional<std::string> data = ReadAllOf(copy, 2 * static_cast<size_t>(kMaxIniBytes) + kWholeCopyHead);
  if (!data || data->size() < kWholeCopyHead || std::memcmp(data->data(), kWholeCopyMark, sizeof kWholeCopyMark) != 0)
    return std::nullopt;
  uint64_t head[3];
  std::memcpy(head, data->data() + sizeof kWholeCopyMark, sizeof head);
  const std::string_view rest = std::string_view(*data).substr(kWholeCopyHead);
  if (head[0] > rest.size() || head[1] != rest.size() - head[0]) return std::nullopt;
  WholeCopy whole;
  whole.before = std::string(rest.substr(0, head[0]));
  whole.saved = std::string(rest.substr(head[0]));
  if (head[2] != WholeCopySum(whole.before, whole.saved)) return std::nullopt;
  whole.made = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return whole;
}

// Whether `now` is what a write of `saved` into a file that held `before`
// leaves when it is cut short (PutBytes): the new save's start over the
// old file's rest, and where the save is longer, the save's bytes past the
// old end. Neither of the two whole.
bool CutBetween(std::string_view now, std::string_view before, std::string_view saved) {
  if (now == before || now == saved) return false;
  const size_t oldEnd = before.size();
  if (now.size() < oldEnd || now.size() > std::max(oldEnd, saved.size())) return false;
  if (now.substr(oldEnd) != saved.substr(std::min(oldEnd, saved.size()), now.size() - oldEnd)) return false;
  // The new save's start reaches at least as far as the old file's rest begins.
  size_t start = 0;
  const size_t most = std::min(oldEnd, saved.size());
  while (start < most && now[start] == saved[start]) ++start;
  size_t rest = oldEnd;
  while (rest > 0 && now[rest - 1] == before[rest - 1]) --rest;
  return rest <= start;
}

// Removes a copy where the caller may (its owner, or the folder's); the
// errno when it could not, 0 when it went.
int RemoveWholeCopy(int folder, const std::string& copyName, int copy) {
  struct stat mine, named;
  if (::fstat(copy, &mine) != 0) return errno;
  if (::fstatat(folder, copyName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
  if (mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) return 0;
  return ::unlinkat(folder, copyName.c_str(), 0) == 0 ? 0 : errno;
}

// Writes the bytes into an open file of `size` bytes, the old bytes changed
// only once the file system has the room for the new ones: where room
// cannot be reserved beforehand (network file systems refuse it), the part
// past the old end is written first and cut off again when the disk is full.
// `touched` tells whether the old bytes were written over before it failed.
int PutBytes(int fd, off_t size, std::string_view bytes, bool roomReserved, bool& touched) {
  touched = false;
  const off_t length = static_cast<off_t>(bytes.size());
  size_t head = bytes.size();
  if (!roomReserved && length > size) {
    head = static_cast<size_t>(size);
    if (int err = WriteAllAt(fd, bytes.substr(head), size)) {
      (void)::ftruncate(fd, size);
      return err;
    }
    if (::fsync(fd) != 0) {
      const int err = errno;
      (void)::ftruncate(fd, size);
      return err;
    }
  }
  touched = true;
  if (int err = WriteAllAt(fd, bytes.substr(0, head), 0)) return err;
  if (::ftruncate(fd, length) != 0) return errno;
  return ::fsync(fd) != 0 ? errno : 0;
}

// The room for `size` bytes reserved in an open file; false where the file
// system cannot reserve room (the bytes then go in as PutBytes tells).
int ReserveRoom(int fd, size_t size, bool& reserved) {
  reserved = false;
  if (size == 0) return 0;
  if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
    reserved = true;
    return 0;
  }
  return errno == EOPNOTSUPP ? 0 : errno;
}

// With the file (`fd`, open for reading and writing, `st`) locked for
// writing: a save into it that a program ended half way is finished from
// its copy, and the copy removed. Copies that fit the file no more are set
// aside: removed where the caller may remove them, else left, as they can
// never be taken back. A copy the caller could not remove after it was
// taken back is told in the log, with why. 0, or the errno of the step
// that failed.
int FinishCutWrite(int folder, const std::string& name, int fd, const struct stat& st) {
  const std::string stem = WholeCopyStem(folder, name);
  OwnedFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listed.Get() < 0) return errno;
  DIR* dir = ::fdopendir(listed.Get());
  if (!dir) return errno;
  listed.Release();
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir))
    if (IsWholeCopyName(entry->d_name, stem)) names.emplace_back(entry->d_name);
  ::closedir(dir);
  if (names.empty()) return 0;
  const std::optional<std::string> now = ReadAllOf(fd, static_cast<size_t>(kMaxIniBytes));
  if (!now) return EFBIG;
  const uid_t me = ::geteuid();
  struct Found {
    std::string name;
    OwnedFd fd;
    WholeCopy copy;
  };
  std::optional<Found> taken;
  std::vector<Found> aside;
  for (const std::string& copyName : names) {
    OwnedFd copy(::openat(folder, copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (copy.Get() < 0) continue;
    std::optional<WholeCopy> whole = ReadWholeCopy(copy.Get(), st);
    if (whole && CutBetween(*now, whole->before, whole->saved)) {
      // Of two that fit, the later save's.
      if (taken && taken->copy.made >= whole->made) {
        aside.push_back({copyName, std::move(copy), {}});
        continue;
      }
      if (taken) aside.push_back(std::move(*taken));
      taken = Found{copyName, std::move(copy), std::move(*whole)};
      continue;
    }
    struct stat cs;
    // Another user's copy that fits nothing is his to remove: it is never
    // taken back here.
    if (::fstat(copy.Get(), &cs) == 0 && (cs.st_uid == me || me == 0)) aside.push_back({copyName, std::move(copy), {}});
  }
  for (Found& left : aside) (void)RemoveWholeCopy(folder, left.name, left.fd.Get());
  if (!taken) return 0;
  bool reserved = false, touched = false;
  if (int err = ReserveRoom(fd, taken->copy.saved.size(), reserved)) return err;
  if (int err = PutBytes(fd, static_cast<off_t>(now->size()), taken->copy.saved, reserved, touched)) return err;
  if (int err = RemoveWholeCopy(folder, taken->name, taken->fd.Get())) {
    struct stat cs {};
    (void)::fstat(taken->fd.Get(), &cs);
    Log("Lagringen av " + Utf8ToWin1252(name) + " som ble avbrutt, er fullf\xF8rt fra kopien " +
        Utf8ToWin1252(taken->name) + ", men kopien kunne ikke fjernes (" + FileErrorText(err) + "): den eies av bruker " +
        std::to_string(cs.st_uid) + ", som fjerner den ved sin neste lagring eller henting av saken.");
    return err;
  }
  return 0;
}

// The whole copy of a save made beside the file: a new file of the saver's
// own, made exclusively under a name nobody can foresee, never one that was
// there; readable by those who may read the file (its group where the
// saver may give it that group). It holds the file as the save found it
// (`before`) and the save.
int MakeWholeCopy(int folder, const std::string& name, const struct stat& st, std::string_view before,
                  std::string_view bytes, OwnedFd& copy, std::string& copyName) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  const std::string stem = WholeCopyStem(folder, name);
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) return EAGAIN;
    copyName = stem;
    for (size_t i = 0; i < kWholeCopyLetters; ++i) copyName += kLetters[letter(random)];
    copy.Reset(::openat(folder, copyName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (copy.Get() >= 0) break;
    if (errno != EEXIST) return errno;
  }
  struct stat made;
  (void)::fchown(copy.Get(), static_cast<uid_t>(-1), st.st_gid);
  int err = ::fstat(copy.Get(), &made) != 0 ? errno : 0;
  if (err == 0) {
    mode_t mode = S_IRUSR | S_IWUSR | (st.st_mode & S_IROTH);
    if (made.st_gid == st.st_gid) mode |= st.st_mode & S_IRGRP;
    if (::fchmod(copy.Get(), mode) != 0) err = errno;
  }
  const uint64_t head[3] = {before.size(), bytes.size(), WholeCopySum(before, bytes)};
  std::string start(kWholeCopyMark, sizeof kWholeCopyMark);
  start.append(reinterpret_cast<const char*>(head), sizeof head);
  if (err == 0) err = WriteAllAt(copy.Get(), start, 0);
  if (err == 0) err = WriteAllAt(copy.Get(), before, static_cast<off_t>(start.size()));
  if (err == 0) err = WriteAllAt(copy.Get(), bytes, static_cast<off_t>(start.size() + before.size()));
  if (err == 0 && ::fsync(copy.Get()) != 0) err = errno;
  if (err != 0) (void)RemoveWholeCopy(folder, copyName, copy.Get());
  return err;
}

// In a folder with the sticky bit only a file's owner (or the folder's) may
// rename over it, though a colleague whose group may write the file may
// write into it: the bytes go into the file itself. A full disk stops the
// save before an old byte changes, and the save's copy goes with it; a
// whole copy of the save kept beside the file until the write ends makes
// the file the new save at its next open when the program was ended half
// way. The file is locked while it is written, as every read of it is, so a
// read gets one whole save, never parts of two.
int WriteInPlace(int folder, const std::string& name, std::string_view bytes, bool ownOrGroups) {
  const uint64_t deadline = LockDeadline();
  for (int attempt = 0; attempt < 8; ++attempt) {
    OwnedFd fd(::openat(folder, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0) return errno;
    struct stat st, named;
    if (::fstat(fd.Get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EINVAL;
    // A save as new never fills a file an outsider left for everybody to write.
    if (ownOrGroups && !MayWriteAsOwnerOrGroup(st)) return EACCES;
    bool reserved = false;
    if (int err = ReserveRoom(fd.Get(), bytes.size(), reserved)) return err;
    if (int err = LockWholeFileUntil(fd.Get(), true, deadline)) return err;
    // Its owner may have renamed another file over it meanwhile: that one is
    // the case now.
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_ino != st.st_ino ||
        named.st_dev != st.st_dev)
      continue;
    // A save of another program ended half way is finished first.
    (void)FinishCutWrite(folder, name, fd.Get(), st);
    if (::fstat(fd.Get(), &st) != 0) return errno;
    const std::optional<std::string> before = ReadAllOf(fd.Get(), static_cast<size_t>(kMaxIniBytes));
    if (!before) return EFBIG;
    OwnedFd copy;
    std::string copyName;
    if (int err = MakeWholeCopy(folder, name, st, *before, bytes, copy, copyName)) return err;
    bool touched = false;
    if (int err = PutBytes(fd.Get(), static_cast<off_t>(before->size()), bytes, reserved, touched)) {
      // The file is the old one whole: the copy has nothing to finish.
      if (!touched) (void)RemoveWholeCopy(folder, copyName, copy.Get());
      return err;
    }
    (void)RemoveWholeCopy(folder, copyName, copy.Get());
    (void)::flock(fd.Get(), LOCK_UN);
    return 0;
  }
  return EAGAIN;
}

}  // namespace

int FinishCutSave(const std::string& fileName, uint64_t deadline) {
  SavePlace place;
  if (int err = FindSavePlace(fileName, place)) return err;
  const int folder = place.folder.Get();
  // The temporary files the reader's own saves of the file left when their
  // program was ended go now, not only at his next save.
  RemoveStaleSaves(folder, TempStem(folder, place.name));
  const std::string stem = WholeCopyStem(folder, place.name);
  // Most files have no copy beside them: the folder is looked through first.
  {
    OwnedFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listed.Get() < 0) return errno;
    DIR* dir = ::fdopendir(listed.Get());
    if (!dir) return errno;
    listed.Release();
    bool any = false;
    while (struct dirent* entry = ::readdir(dir))
      if (IsWholeCopyName(entry->d_name, stem)) any = true;
    ::closedir(dir);
    if (!any) return 0;
  }
  OwnedFd fd(::openat(folder, place.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.Get() < 0) return errno;
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (int err = LockWholeFileUntil(fd.Get(), true, deadline)) return err;
  const int err = FinishCutWrite(folder, place.name, fd.Get(), st);
  (void)::flock(fd.Get(), LOCK_UN);
  return err;
}

int ReplaceFileContents(const std::string& fileName, std::string_view bytes, bool ownOrGroups) {
  SavePlace place;
  if (int err = FindSavePlace(fileName, place)) return err;
  const int folder = place.folder.Get();
  const std::string& target = place.name;

  // A link left in place is replaced, and what it names lends the new file nothing.
  struct stat old;
  const bool existed = ::fstatat(folder, target.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode);
  // In a folder with the sticky bit, where neither the file nor the folder
  // is the caller's, no rename over the file is allowed: the bytes go
  // straight into it, and no temporary file is made that a kill could leave
  // behind where only its maker may remove it.
  const uid_t me = ::geteuid();
  if (existed && S_ISREG(old.st_mode) && (place.folderStat.st_mode & S_ISVTX) != 0 && me != 0 &&
      old.st_uid != me && place.folderStat.st_uid != me) {
    const int err = WriteInPlace(folder, target, bytes, ownOrGroups);
    if (err != EACCES && err != EPERM) return err;
  }
  const std::string stem = TempStem(folder, target);
  std::string temp;
  const int made = MakeLockedTemp(folder, stem, temp);
  if (made < 0) return -made;
  OwnedFd fd(made);
  mode_t mode = existed ? old.st_mode & 07777 : 0;
  if (!existed) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  int err = 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0 && err == 0) {
    ssize_t n = ::write(fd.Get(), p, left);
    if (n < 0) {
      if (errno != EINTR) err = errno;
    } else {
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  // The file of a shared folder stays its group's: the owner where the
  // caller may give it (root, or the owner himself), else at least the
  // group, which a member may give. What could not be kept the caller
  // learns from OwnershipNotKept. The mode comes after, as a change of
  // owner clears the set-id bits.
  if (err == 0 && existed && ::fchown(fd.Get(), old.st_uid, old.st_gid) != 0)
    (void)::fchown(fd.Get(), static_cast<uid_t>(-1), old.st_gid);
  if (err == 0 && ::fchmod(fd.Get(), mode) != 0) err = errno;
  if (err == 0 && ::fsync(fd.Get()) != 0) err = errno;
  // Renamed while still locked: until then it is this save's own file.
  bool inPlace = false;
  if (err == 0 && ::renameat(folder, temp.c_str(), folder, target.c_str()) != 0) {
    err = errno;
    inPlace = err == EPERM && existed && (place.folderStat.st_mode & S_ISVTX) != 0;
    if (inPlace) err = WriteInPlace(folder, target, bytes, ownOrGroups);
  }
  if (err != 0 || inPlace) ::unlinkat(folder, temp.c_str(), 0);
  fd.Reset();
  if (err == 0) RemoveStaleSaves(folder, stem);
  return err;
}

std::string WhyNotWritten(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return "mappen finnes ikke";
    case EACCES:
    case EPERM:
    case EROFS: return "du har ikke lov til \xE5 skrive der";
    case EISDIR: return "navnet er en mappe";
    case ENOSPC:
    case EDQUOT: return "det er ikke plass p\xE5 disken";
    case EFBIG: return "filen blir for stor";
    case ENAMETOOLONG: return "navnet er for langt";
    case EINVAL: return "navnet er ingen vanlig fil";
    case ELOOP: return "en lenke p\xE5 veien dit ligger i en mappe andre kan skrive i, og den f\xF8lges ikke";
    case EWOULDBLOCK: return "filen er i bruk av et annet program";
    default: return "filen kunne ikke skrives";
  }
}

FileOwnership OwnershipOf(const std::string& fileName) {
  FileOwnership owner;
  SavePlace place;
  struct stat st;
  if (FindSavePlace(fileName, place) != 0 ||
      ::fstatat(place.folder.Get(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return owner;
  owner.known = true;
  owner.uid = st.st_uid;
  owner.gid = st.st_gid;
  owner.mode = st.st_mode & 07777;
  return owner;
}

namespace {

std::string UserName(unsigned uid) {
  if (const struct passwd* user = ::getpwuid(uid)) return Utf8ToWin1252(user->pw_name);
  return std::to_string(uid);
}

std::string GroupName(unsigned gid) {
  if (const struct group* group = ::getgrgid(gid)) return Utf8ToWin1252(group->gr_name);
  return std::to_string(gid);
}

}  // namespace

std::string OwnershipNotKept(const std::string& fileName, const FileOwnership& before) {
  const FileOwnership now = OwnershipOf(fileName);
  if (!before.known || !now.known || (now.uid == before.uid && now.gid == before.gid)) return "";
  const unsigned ownerRights = (before.mode >> 6) & 7, groupRights = (before.mode >> 3) & 7;
  if (now.gid == before.gid && (groupRights & ownerRights) == ownerRights) return "";
  std::string text = "Filen " + Utf8ToWin1252(fileName) + " er lagret, men ";
  if (now.gid != before.gid)
    text += "tilh\xF8rer n\xE5 gruppen " + GroupName(now.gid) + ", ikke " + GroupName(before.gid) +
            " (du er ikke med i den gruppen)";
  else
    text += "eies n\xE5 av " + UserName(now.uid) + ", ikke " + UserName(before.uid) +
            ", og gruppen " + GroupName(now.gid) + " har ikke alle rettighetene " + UserName(before.uid) + " hadde";
  return text + ": " + UserName(before.uid) + " og andre som brukte filen, kan ha mistet tilgangen til den.";
}

bool CopyFileOverwrite(std::string_view source, std::string_view target) {
  std::error_code ec;
  fs::copy_file(std::string(source), std::string(target), fs::copy_options::overwrite_existing, ec);
  return !ec;
}

int64_t FileSizeOf(std::string_view fileName) {
  struct stat st;
  if (stat(std::string(fileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileModificationTime(std::string_view fileName) {
  struct stat st;
  if (stat(std::string(fileName).c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtime);
}

TDateInt FileDateToDateInt(int64_t stamp) {
  if (stamp == 0) return 0;
  time_t t = static_cast<time_t>(stamp);
  struct tm local;
  if (!localtime_r(&t, &local)) return 0;
  return MakeDateInt(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

TDateInt FileDateInt(std::string_view fileName) {
  return FileDateToDateInt(FileModificationTime(fileName));
}

std::vector<FoundFile> FindFilesRecursive(std::string_view mask, const FindFilesOptions& options) {
  std::vector<FoundFile> found;
  std::string folder = ExtractFilePath(mask);
  std::string pattern = ExtractFileName(mask);
  std::function<void(const std::string&, bool)> scan = [&](const std::string& dir, bool top) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    std::vector<std::string> subfolders;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::string full = dir + name;
      struct stat st;
      if (stat(full.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        if (options.recursive) subfolders.push_back(full + "/");
        continue;
      }
      if (top && !WildcardMatch(pattern, name)) continue;
      found.push_back({options.fullNames ? full : name, static_cast<int64_t>(st.st_size), false,
                       static_cast<int64_t>(st.st_mtime)});
    }
    closedir(d);
    for (const auto& sub : subfolders) scan(sub, false);
  };
  scan(folder, true);
  auto less = [&](const FoundFile& a, const FoundFile& b) {
    switch (options.sort) {
      case FindSort::Name: return CompareText1252(Utf8ToWin1252(a.name), Utf8ToWin1252(b.name)) < 0;
      case FindSort::Size: return a.size < b.size;
      case FindSort::Time: return a.modified < b.modified;
      default: return false;
    }
  };
  if (options.sort != FindSort::None) {
    std::stable_sort(found.begin(), found.end(), less);
    if (options.descending) std::reverse(found.begin(), found.end());
  }
  return found;
}

std::vector<std::string> FindFileNames(std::string_view mask) {
  std::vector<std::string> names;
  for (auto& f : FindFilesRecursive(mask, {})) names.push_back(std::move(f.name));
  return names;
}

std::string ReadProfileString(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  std::string value;
  ReadIniString(std::string(fileName), section, key, defaultValue, value);
  if (value.size() > 255) value.resize(255);
  size_t b = value.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return value.substr(b, value.find_last_not_of(' ') - b + 1);
}

std::string ReadTextFile(std::string_view fileName) {
  try {
    auto stream = OpenFileStreamRetry(std::string(fileName), FileMode::Read);
    return LoadStreamText(*stream);
  } catch (const std::exception&) {
    return "";
  }
}

// Linux has no sharing violations; a file that is briefly busy (ETXTBSY,
// EBUSY) gets the same patience.
std::unique_ptr<FileStream> OpenFileStreamRetry(const std::string& fileName, FileMode mode) {
  for (int attempt = 0;; ++attempt) {
    errno = 0;
    try {
      return std::make_unique<FileStream>(fileName, mode);
    } catch (const EStreamError&) {
      int e = errno;
      if ((e != EBUSY && e != ETXTBSY) || attempt >= 50) throw;
    }
    BusyWait(100);
  }
}

std::string ReadRegularFile(const std::string& fileName, const std::function<void(size_t)>& counted) {
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    throw EStreamError("Kan ikke \xE5pne filen " + Utf8ToWin1252(fileName) + ": " + FileErrorText(error));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw ENotRegularFile("Filen " + Utf8ToWin1252(fileName) + " er ingen vanlig fil");
  if (LockWholeFile(fd, false) != 0)
    throw EStreamError("Kan ikke lese filen " + Utf8ToWin1252(fileName) + ": " + WhyNotWritten(EWOULDBLOCK));
  // The bytes the reads give, not the size the file states.
  std::string bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Kan ikke lese filen " + Utf8ToWin1252(fileName) + ": " + FileErrorText(errno));
    if (n == 0) break;
    if (counted) counted(static_cast<size_t>(n));
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

std::string LoadStreamText(Stream& stream) {
  try {
    int64_t saved = stream.Position();
    stream.SetPosition(0);
    std::string bytes = stream.ReadRest();
    stream.SetPosition(saved);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
      return Utf8ToWin1252(std::string_view(bytes).substr(3));
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) {
      std::string out;
      out.reserve(bytes.size() / 2);
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
          char32_t lo = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
          if (lo >= 0xDC00 && lo < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
          }
        }
        out += static_cast<char>(UnicodeToWin1252(cp));
      }
      return out;
    }
    return bytes;
  } catch (const std::exception&) {
    return "";
  }
}

void SaveStreamToFile(Stream& stream, const std::string& fileName) {
  auto file = OpenFileStreamRetry(fileName, FileMode::Create);
  int64_t left = stream.Size() - stream.Position();
  if (left > 0) file->CopyFrom(stream, left);
  file->Finish();
}

void BusyWait(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds + 1));
}

bool IsProcessRunning(std::string_view text) {
  std::string want = UpperText(text);
  DIR* d = opendir("/proc");
  if (!d) return false;
  bool found = false;
  while (dirent* e = readdir(d)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    std::string base = std::string("/proc/") + e->d_name;
    std::string name;
    std::error_code ec;
    fs::path exe = fs::read_symlink(base + "/exe", ec);
    if (!ec) {
      name = exe.filename().string();
    } else {
      std::ifstream cmd(base + "/cmdline");
      std::getline(cmd, name, '\0');
      name = ExtractFileName(name);
      if (name.empty()) {
        std::ifstream comm(base + "/comm");
        std::getline(comm, name);
      }
    }
    if (!name.empty() && UpperText(name).find(want) != std::string::npos) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// ---- the settings store in place of the registry -------------------------

std::string RegistryFileName(RegRoot root) {
  if (root == RegRoot::CurrentUser) return GetSpecialFolder(kFolderAppData) + "penvik/registry.ini";
  std::string dirs = Env("XDG_CONFIG_DIRS");
  std::string first = dirs.substr(0, dirs.find(':'));
  if (first.empty() || first[0] != '/') first = "/etc/xdg";
  return AddBackslash(first) + "penvik/registry.ini";
}

void WriteRegString(RegRoot root, std::string_view keyPath, std::string_view valueName,
                    std::string_view text) {
  std::string file = RegistryFileName(root);
  if (!ForceDirs(ExtractFilePath(file)) ||
      !WriteIniString(file, keyPath, valueName, text)) {
    throw ERegistryError("Mangler skrivetilgang til registry! (" + std::string(keyPath) + " / " +
                         std::string(valueName) + ")");
  }
}

void RegisterAppPath() {
  // A program started from its own build tree is not the installed one.
  std::string source = __FILE__;
  std::string tree = ExtractFilePath(RemoveBackslash(ExtractFilePath(source)));
  if (!tree.empty() && source[0] == '/' && FileExists(source) && GetExeDir().rfind(tree, 0) == 0) return;
  for (RegRoot root : {RegRoot::CurrentUser, RegRoot::LocalMachine}) {
    try {
      WriteRegString(root, "Software\\Korhaug\\Applications", Utf8ToWin1252(GetExeFileName(false)),
                     Utf8ToWin1252(GetExeDir()));
    } catch (const std::exception&) {
    }
  }
}

}  // namespace kor
