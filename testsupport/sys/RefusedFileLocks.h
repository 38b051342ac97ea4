#pragma once
// A file system that refuses file locks, as NFS does without its lock
// service: while an object of this class lives, every flock() of the test
// program fails with the error it names (ENOLCK), or only its first
// `times` calls do. A test program that uses it links penvik_refused_locks,
// whose flock() stands in for the C library's in the whole program and
// passes every other call on to it.
namespace platform::testing {

class RefusedFileLocks {
 public:
  explicit RefusedFileLocks(int error, int times = -1);
  ~RefusedFileLocks();
  RefusedFileLocks(const RefusedFileLocks&) = delete;
  RefusedFileLocks& operator=(const RefusedFileLocks&) = delete;

  // How many flock() calls were refused.
  int Refused() const;
};

}  // namespace platform::testing
