#include "testsupport/sys/RefusedFileLocks.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/file.h>

#include <atomic>

namespace {

std::atomic<int> refusal{0};  // the error given, 0 while locks are granted
std::atomic<int> left{0};     // refusals still to give; negative: no end
std::atomic<int> refused{0};

}  // namespace

namespace platform::testing {

RefusedFileLocks::RefusedFileLocks(int error, int times) {
  refused = 0;
  left = times;
  refusal = error;
}

RefusedFileLocks::~RefusedFileLocks() { refusal = 0; }

int RefusedFileLocks::Refused() const { return refused; }

}  // namespace platform::testing

// Defined in the test program itself, it is the flock() every call of the
// program reaches, the libraries linked into it included.
extern "C" int flock(int fd, int operation) noexcept {
  using Flock = int (*)(int, int);
  static const auto real = reinterpret_cast<Flock>(::dlsym(RTLD_NEXT, "flock"));
  if (const int error = refusal.load(); error != 0 && left.load() != 0) {
    if (left.load() > 0) --left;
    ++refused;
    errno = error;
    return -1;
  }
  return real(fd, operation);
}
