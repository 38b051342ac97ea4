#pragma once
// What a file system or the end of a program does to a save, at a place a
// test chooses: fallocate() refused (EOPNOTSUPP), as network and some older
// file systems refuse it, and the program killed half way through its
// writes into a file. A test program that links penvik_refused_locks gets
// these fallocate() and pwrite() in place of the C library's; every call
// the test did not ask for goes on to it.
#include <functional>
#include <string>

namespace platform::testing {

// While it lives, every fallocate() of the program fails with EOPNOTSUPP.
class RefusedRoomReservation {
 public:
  RefusedRoomReservation();
  ~RefusedRoomReservation();
  RefusedRoomReservation(const RefusedRoomReservation&) = delete;
  RefusedRoomReservation& operator=(const RefusedRoomReservation&) = delete;

  // How many fallocate() calls were refused.
  int Refused() const;
};

// While it lives, every pwrite() into files whose names `chosen` picks
// fails with `error` (ENOSPC: the disk is full), as a disk with no room
// left fails a write past a file's end.
class RefusedWriting {
 public:
  RefusedWriting(std::function<bool(const std::string& file)> chosen, int error);
  ~RefusedWriting();
  RefusedWriting(const RefusedWriting&) = delete;
  RefusedWriting& operator=(const RefusedWriting&) = delete;

  int Refused() const;
};

// From now on, the program kills itself (SIGKILL) once `bytes` bytes have
// been written with pwrite() into files whose names (as the system gives
// them, links followed) `chosen` picks: the write that reaches the count
// writes its part up to it, then the program ends. For a child process
// made to be killed.
void KillAfterWriting(std::function<bool(const std::string& file)> chosen, long long bytes);

}  // namespace platform::testing
