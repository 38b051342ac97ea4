/*
 * Replaces fallocate() and pwrite() for the whole test program. File-scope flags, set by the
 * classes' constructors and by KillAfterWriting, decide each call's fate: it is refused with an
 * errno, passed to the C library's function found with dlsym(RTLD_NEXT), or lets the process write
 * up to a byte count and then die. KillAfterWriting must be called before the writes it should
 * count.
 */
#include "testsupport/sys/FileSystemFaults.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <string>

namespace {

std::atomic<bool> refuseRoom{false};
std::atomic<int> refusedRoom{0};

std::function<bool(const std::string&)> refuseChosen;
int refuseError = 0;
std::atomic<int> refusedWrites{0};

// Set only in a child made to be killed, before it writes.
std::function<bool(const std::string&)> killChosen;
long long killLeft = -1;

// The path comes from the fd's /proc link, cut to readlink's length because readlink adds no
// terminator; when readlink fails, the chosen test sees an empty name.
std::string NameOf(int fd) {
  char name[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return n > 0 ? std::string(name, static_cast<size_t>(n)) : std::string();
}

}  // namespace

namespace platform::testing {

RefusedRoomReservation::RefusedRoomReservation() {
  // The count is zeroed before refusing starts, so Refused() covers only this object's lifetime.
  refusedRoom = 0;
  refuseRoom = true;
}

RefusedRoomReservation::~RefusedRoomReservation() { refuseRoom = false; }

int RefusedRoomReservation::Refused() const { return refusedRoom; }

RefusedWriting::RefusedWriting(std::function<bool(const std::string&)> chosen, int error) {
  refusedWrites = 0;
  refuseError = error;
  refuseChosen = std::move(chosen);
}

RefusedWriting::~RefusedWriting() { refuseChosen = nullptr; }

int RefusedWriting::Refused() const { return refusedWrites; }

void KillAfterWriting(std::function<bool(const std::string& file)> chosen, long long bytes) {
  killChosen = std::move(chosen);
  killLeft = bytes;
}

}  // namespace platform::testing

// Defined in the test program itself, they are the calls every part of the
// program reaches, the libraries linked into it included.
extern "C" int fallocate(int fd, int mode, off_t offset, off_t len) {
  using Fallocate = int (*)(int, int, off_t, off_t);
  // Looked up once, on the first call; RTLD_NEXT skips this definition and finds the library's.
  static const auto real = reinterpret_cast<Fallocate>(::dlsym(RTLD_NEXT, "fallocate"));
  if (refuseRoom) {
    ++refusedRoom;
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(fd, mode, offset, len);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto real = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite"));
  // Refusal comes before the kill check, so a refused write never counts toward killLeft.
  if (refuseChosen && refuseChosen(NameOf(fd))) {
    ++refusedWrites;
    errno = refuseError;
    return -1;
  }
  if (killLeft < 0 || !killChosen || !killChosen(NameOf(fd))) return real(fd, buffer, count, offset);
  // A write shorter than what is left goes through whole. For example, with killLeft 100 and count
  // 40, it writes 40 and leaves 60.
  if (static_cast<long long>(count) < killLeft) {
    const ssize_t n = real(fd, buffer, count, offset);
    if (n > 0) killLeft -= n;
    return n;
  }
  // Writes exactly the remaining killLeft bytes, looping over short writes, then dies. With
  // killLeft 60 and count 100, 60 bytes land.
  for (size_t done = 0; done < static_cast<size_t>(killLeft);) {
    const ssize_t n = real(fd, static_cast<const char*>(buffer) + done, static_cast<size_t>(killLeft) - done,
                           offset + static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::raise(SIGKILL);
  // SIGKILL cannot be caught, so this return only satisfies the signature.
  return -1;
}
