// The process's C library locale as a Norwegian office desktop has it
// (LANG=nb_NO.UTF-8, which Qt hands to setlocale: "1,5" and "1 234,50"), for
// the life of the object; the locale the process had comes back after.
// scripts/install-deps makes the locale where the system lacks it.
#pragma once

#include <locale.h>

#include <string>

namespace penvik::testing {

inline constexpr const char* kNorwegianDesktopLocale = "nb_NO.UTF-8";

class NorwegianDesktopLocale {
 public:
  NorwegianDesktopLocale() : previous_(setlocale(LC_ALL, nullptr)) {
    made_ = setlocale(LC_ALL, kNorwegianDesktopLocale) != nullptr;
  }
  ~NorwegianDesktopLocale() { setlocale(LC_ALL, previous_.c_str()); }
  NorwegianDesktopLocale(const NorwegianDesktopLocale&) = delete;
  NorwegianDesktopLocale& operator=(const NorwegianDesktopLocale&) = delete;
  // False where the system has no such locale (install-deps not run).
  bool Made() const { return made_; }

 private:
  std::string previous_;
  bool made_ = false;
};

}  // namespace penvik::testing
