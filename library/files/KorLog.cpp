#include "library/files/KorLog.h"

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "library/files/KorPaths.h"
#include "library/dates/Clock.h"
#include "library/text/KorText.h"

namespace kor {

TLogFile::TLogFile(std::string fileName, bool enabled, bool overwrite)
    : fileName_(std::move(fileName)), enabled_(enabled), overwrite_(overwrite) {}

TLogFile::~TLogFile() {
  if (file_) std::fclose(file_);
}

// Milliseconds on the monotonic clock, 32 bits wide like a tick counter.
uint32_t TLogFile::Ticks() const { return static_cast<uint32_t>(Clock::Ticks()); }

std::string TLogFile::Prefix(uint32_t t) {
  uint32_t hundredths = t / 10 % 360000;
  char text[48];
  std::snprintf(text, sizeof text, "[%02u:%02u:%02u:%02u] ", t / 3600000, hundredths / 6000,
                hundredths % 6000 / 100, hundredths % 6000 % 100);
  return text;
}

// The log may hold personal data from the case being calculated: only the
// user may read it. Only the log's own file is emptied or narrowed: a
// symbolic link under its name is not followed, a FIFO is neither waited
// for nor written, and a file with another name besides (a hard link) is
// left as it is; the log is then silent.
void TLogFile::Open() {
  // Every line goes to the end of the file, also when it is emptied first:
  // a library in the same process adds its lines to the same log.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_APPEND;
  int fd = ::open(fileName_.c_str(), flags, 0600);
  int refused = 0;
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      refused = EINVAL;
    } else if ((overwrite_ && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
      refused = errno ? errno : EIO;
    } else {
      if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) fchmod(fd, st.st_mode & 0700);
      file_ = ::fdopen(fd, overwrite_ ? "w" : "a");
    }
    if (!file_) ::close(fd);
  }
  error_ = file_ ? 0 : refused ? refused : (errno ? errno : EIO);
  if (file_ && !overwrite_) {
    std::fputs("\r\n\r\n", file_);
    if (std::fflush(file_) != 0) error_ = errno ? errno : EIO;
  }
  atLineStart_ = true;
  opened_ = true;
  startTick_ = Ticks();
  started_.store(true, std::memory_order_release);
  CivilTime now = Clock::Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d.%02d.%04d %02d:%02d:%02d", now.day, now.month, now.year, now.hour,
                now.minute, now.second);
  WriteLine(std::string("StartTime ") + stamp);
}

int64_t TLogFile::Elapsed() const {
  if (!started_.load(std::memory_order_acquire)) return -1;
  return static_cast<uint32_t>(Ticks() - startTick_);
}

void TLogFile::Begin() {
  if (enabled_ && error_ == 0 && !opened_) Open();
}

void TLogFile::Put(std::string_view text, bool endLine) {
  if (!enabled_ || error_ != 0) return;
  if (!opened_) {
    Open();
    if (error_ != 0) return;
  }
  std::string line;
  if (timestamps_ && atLineStart_) {
    const int64_t elapsed = elapsedSource_ ? elapsedSource_() : -1;
    line = Prefix(elapsed >= 0 ? static_cast<uint32_t>(elapsed) : Ticks() - startTick_);
  }
  line += text;
  if (endLine) line += "\r\n";
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0)
    error_ = errno ? errno : EIO;
  atLineStart_ = endLine;
}

void TLogFile::Write(std::string_view text) { Put(text, false); }
void TLogFile::WriteLine(std::string_view text) { Put(text, true); }

void TLogFile::Clear() {
  if (!enabled_ || error_ != 0) return;
  if (!opened_) {
    Open();
    if (error_ != 0) return;
  }
  if (std::fflush(file_) != 0 || ::ftruncate(fileno(file_), 0) != 0 || std::fseek(file_, 0, SEEK_SET) != 0)
    error_ = errno ? errno : EIO;
  atLineStart_ = true;
}

namespace {

bool HasLogSwitch() {
  for (const auto& arg : GetCommandLine())
    if ((arg.size() == 5 && (arg[0] == '/' || arg[0] == '-')) && TextEquals(arg.substr(1), "LOGG")) return true;
  return false;
}

std::string LogFolder() {
  for (const std::string& folder : {GetDataDir(), GetPersonalDir(), GetTempDir()})
    if (IsDirWritable(folder)) return folder;
  return "";
}

bool& AddsToProcessLog() {
  static bool adds = false;
  return adds;
}

}  // namespace

// The program's side of a shared log: a library in the process finds this
// entry among the program's symbols (the program exports it by name) and
// counts its lines' time by it. The program's log is opened first, so that
// its start, which empties the file, never comes after a library's lines.
extern "C" __attribute__((visibility("default"))) int64_t KorProcessLogElapsed() {
  try {
    TLogFile& log = GetLogFile();
    log.Begin();
    return log.Elapsed();
  } catch (...) {
    return -1;
  }
}

namespace {

// The program's entry above, when the program exports one; a library's own
// copy of it is never seen from outside the library.
std::function<int64_t()> HostLogElapsed() {
  using Entry = int64_t (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "KorProcessLogElapsed"));
  if (!entry || entry == &KorProcessLogElapsed) return nullptr;
  return [entry] { return entry(); };
}

}  // namespace

void AddToProcessLog() { AddsToProcessLog() = true; }

std::unique_ptr<TLogFile> CreateProcessLog() {
  bool enabled = HasLogSwitch();
  // A log that is off never looks at the folders.
  std::string name = GetExeBaseName() + ".log";
  auto log = std::make_unique<TLogFile>(enabled ? LogFolder() + name : name, enabled, !AddsToProcessLog());
  if (enabled && AddsToProcessLog()) log->SetElapsedSource(HostLogElapsed());
  return log;
}

TLogFile& GetLogFile() {
  static std::unique_ptr<TLogFile> log = CreateProcessLog();
  return *log;
}

bool LogEnabled() { return GetLogFile().Enabled(); }

void Log(std::string_view text) {
  if (GetLogFile().Enabled()) GetLogFile().WriteLine(text);
}

std::string FormatLogText(std::string_view format, const std::vector<LogArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < format.size() && std::string_view("-+ #0123456789.").find(format[j]) != std::string_view::npos) ++j;
    if (j >= format.size()) {
      out += format.substr(i);
      break;
    }
    std::string flags(format.substr(i, j - i));
    char conv = format[j];
    i = j;
    const LogArg* arg = next < args.size() ? &args[next++] : nullptr;
    char buf[512];
    if (!arg) {
      out += '?';
    } else if (conv == 's') {
      if (auto* s = std::get_if<std::string>(arg)) out += *s;
      else if (auto* n = std::get_if<long long>(arg)) out += std::to_string(*n);
      else out += '?';
    } else if (std::string_view("diuxX").find(conv) != std::string_view::npos) {
      if (auto* n = std::get_if<long long>(arg)) {
        std::snprintf(buf, sizeof buf, (flags + "ll" + (conv == 'i' ? 'd' : conv)).c_str(), *n);
        out += buf;
      } else {
        out += '?';
      }
    } else if (std::string_view("feEgGn").find(conv) != std::string_view::npos) {
      double v = 0;
      if (auto* d = std::get_if<double>(arg)) v = *d;
      else if (auto* n = std::get_if<long long>(arg)) v = static_cast<double>(*n);
      else { out += '?'; continue; }
      out += PrintfFloat(flags + (conv == 'n' ? 'f' : conv), v);
    } else {
      out += '?';
    }
  }
  return out;
}

}  // namespace kor
