// The processor time this program has taken, all its threads together: what
// a piece of work did, however loaded the machine it ran on.
#pragma once

#include <time.h>

namespace penvik::testing {

inline double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace penvik::testing
