/*
 * Saves a file so that a failure leaves the old one whole. TReplacingFile's constructor resolves
 * the target through SaveTargetOf and checks what kind of file it is. For a regular target or a
 * new one, it creates an empty file beside the target, copying a replaced file's owner, group and
 * modes onto it. For another kind of target (such as a FIFO) it takes a temporary-folder name
 * instead. The caller writes to WriteName and then calls Commit, and the destructor removes the
 * written file unless Commit succeeded. ReplaceFileWith runs this whole sequence for a Stream,
 * turning errno values thrown as ints into EStreamError through Fail.
 */
#include "library/files/KorReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "library/core/SystemError.h"
#include "library/files/KorPaths.h"
#include "library/core/Stream.h"
#include "library/text/Win1252.h"

namespace kor {

namespace {

// The message is `what`, the name converted to Windows-1252, and the system's text for `error`.
[[noreturn]] void Fail(const std::string& what, const std::string& name, int error) {
  throw EStreamError(what + " " + Utf8ToWin1252(name) + ": " + SystemErrorText(error));
}

// Keeps the trailing slash, so "a/b.txt" gives "a/"; a name without a slash gives "", which makes
// the fallback stem "." in the current folder.
std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A file of a name not taken beside `target`, created with the modes 0666 less
// the caller's umask, which the system applies as for every new file (the
// umask is never changed, so other threads of the caller are not touched).
int CreateBeside(const std::string& target, std::string& created) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device device;
  std::mt19937 random(device());
  // sizeof counts the terminating NUL, so the top index is sizeof - 2, the last of the 62 letters.
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  // Names look like "report.txt.k3Jx9a": the target plus a dot and six random letters.
  std::string stem = target + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += kLetters[letter(random)];
    // O_EXCL makes the open fail with EEXIST on a taken name instead of opening that file, so each
    // collision just tries another name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = name;
      return fd;
    }
    // A name at the length limit leaves no room for the suffix.
    if (errno == ENAMETOOLONG && stem != FolderOf(target) + ".") {
      stem = FolderOf(target) + ".";
      continue;
    }
    // The caller reads errno to report the failure; 100 collisions in a row end with EEXIST.
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Loops over short writes and retries on EINTR; any other error is thrown as the int errno, which
// the callers' catch (int) turns into EStreamError.
void WriteAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw errno;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace

TReplacingFile::TReplacingFile(const std::string& fileName, TOtherFile other)
    : fileName_(fileName) {
  int way = 0;
  target_ = SaveTargetOf(fileName, &way);
  // Only ELOOP from SaveTargetOf stops the save here; WhyNotWritten gives the reason text.
  if (way == ELOOP) throw EStreamError("Kan ikke skrive " + Utf8ToWin1252(fileName) + ": " + WhyNotWritten(way));
  struct stat old;
  // lstat, not stat, so a link SaveTargetOf left as the target takes the replacing path below.
  if (::lstat(target_.c_str(), &old) == 0 && !S_ISLNK(old.st_mode)) {
    if (S_ISDIR(old.st_mode)) throw EStreamError(Utf8ToWin1252(fileName) + " er en mappe, ikke en fil");
    if (!S_ISREG(old.st_mode)) {
      if (other == TOtherFile::Refuse)
        throw ENotRegularFile(Utf8ToWin1252(fileName) +
                              (S_ISFIFO(old.st_mode) ? " er en pipe (FIFO), ikke en vanlig fil" : " er ingen vanlig fil"));
      throughTarget_ = true;
      writeName_ = NewTempFileName();
      return;
    }
  }
  // A link left in place is replaced, and what it names lends the new file nothing.
  const bool replacing = ::lstat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const int fd = CreateBeside(target_, writeName_);
  if (fd < 0) Fail("Kan ikke lage en fil ved siden av", target_, errno);
  // fchmod comes after fchown because changing the owner can clear the set-user-ID and
  // set-group-ID bits; & 07777 keeps those bits and the sticky bit but drops the file type.
  if (replacing) {
    // Best effort: an owner or group the caller may not give leaves its own.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)::fchmod(fd, old.st_mode & 07777);
  }
  ::close(fd);
}

TReplacingFile::~TReplacingFile() {
  // A Commit that throws leaves committed_ false, so the written file is removed and the target is
  // untouched on the rename path.
  if (!committed_ && !writeName_.empty()) ::unlink(writeName_.c_str());
}

void TReplacingFile::Commit() {
  if (throughTarget_) {
    const int in = ::open(writeName_.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("Kan ikke lese", writeName_, errno);
    // Without O_CREAT or O_TRUNC, the target must still exist and is written from its start;
    // O_NOCTTY keeps a terminal target from becoming the controlling terminal.
    const int out = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) {
      const int error = errno;
      ::close(in);
      Fail("Kan ikke skrive", fileName_, error);
    }
    // Read errors are thrown as ints like WriteAll's, so one handler records either.
    int error = 0;
    try {
      char buffer[65536];
      for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw errno;
        if (n == 0) break;
        WriteAll(out, buffer, static_cast<size_t>(n));
      }
    } catch (int e) {
      error = e;
    }
    ::close(in);
    // A close failure is reported only when the copy itself succeeded, so the first cause is the
    // one named.
    if (::close(out) != 0 && error == 0) error = errno;
    if (error != 0) Fail("Kan ikke skrive", fileName_, error);
    ::unlink(writeName_.c_str());
    committed_ = true;
    return;
  }
  const int fd = ::open(writeName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Kan ikke lese", writeName_, errno);
  // The data is synced through a fresh read-only descriptor before the rename makes it visible; a
  // failed sync stops the commit before the target is touched.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (synced != 0) Fail("Kan ikke skrive", target_, synced);
  // rename replaces the target in one step, and works only within one file system, which is why
  // the file is created beside the target.
  if (::rename(writeName_.c_str(), target_.c_str()) != 0) Fail("Kan ikke skrive", fileName_, errno);
  committed_ = true;
}

void ReplaceFileWith(const std::string& fileName, Stream& content, TOtherFile other) {
  TReplacingFile replacement(fileName, other);
  // O_TRUNC empties the file; without O_CREAT, WriteName must already exist.
  const int fd = ::open(replacement.WriteName().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) Fail("Kan ikke skrive", fileName, errno);
  try {
    // Rewinds so the whole stream is saved, whatever was read from it before; Read returning 0
    // ends the loop.
    content.SetPosition(0);
    char buffer[65536];
    for (size_t n; (n = content.Read(buffer, sizeof buffer)) > 0;) WriteAll(fd, buffer, n);
  } catch (int error) {
    ::close(fd);
    // An errno from WriteAll names `fileName`; other exceptions are rethrown as they are, after
    // the descriptor is closed.
    Fail("Kan ikke skrive", fileName, error);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A failed close stops the save before Commit, and the replacement's destructor removes the
  // written file.
  if (::close(fd) != 0) Fail("Kan ikke skrive", fileName, errno);
  replacement.Commit();
}

}  // namespace kor
