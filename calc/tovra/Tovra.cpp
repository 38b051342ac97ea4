// The PF* exports: C boundary of the portfolio library. Handles are keys of a
// table of portfolios; nothing thrown inside crosses this file.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "library/objects/HandleTable.h"
#include "calc/tovra/PortFolio.h"
#include "TovraVersion.h"
#include "calc/tovra/Version.h"
#include "ostrel32.h"
#include "tovra.h"

namespace {

using tovra::TPortFolio;

using HandleTable = kor::THandleTable<TPortFolio, PFHandle>;

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // lives as long as the process
  return *table;
}

template <typename Body>
int WithPortfolio(PFHandle handle, Body body) {
  try {
    const auto portfolio = Handles().Find(handle);  // alive until the call ends
    if (!portfolio) return PF_ERROR_INVALID_HANDLE;
    return body(*portfolio);
  } catch (const std::bad_alloc&) {
    return 1000;  // Ostrel32's "no memory"
  } catch (...) {
    return PF_ERROR_INTERNAL;
  }
}

int VersionNumber() {
  int number = 0;
  for (const char c : std::string(TOVRA_PRODUCT_VERSION))
    if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
  return number;
}

// Why the latest PFinitialize gave no portfolio.
std::mutex startFailureMutex;
std::string startFailure;

void SetStartFailure(std::string text) {
  std::lock_guard lock(startFailureMutex);
  startFailure = std::move(text);
}

std::string StartFailure() {
  std::lock_guard lock(startFailureMutex);
  return startFailure;
}

}  // namespace

extern "C" {

PFHandle PFinitialize(void) {
  try {
    // Tovra reads Ostrel32's course text: with an older Ostrel32 there is no
    // portfolio, and PFgeterror(0, ...) says why. The host goes on running.
    std::string problem = tovra::Ostrel32VersionProblem(QIgetversion());
    if (!problem.empty()) {
      SetStartFailure(std::move(problem));
      return 0;
    }
    return Handles().Add(std::make_unique<TPortFolio>());
  } catch (...) {
    return 0;
  }
}

void PFterminate(PFHandle handle) {
  try {
    Handles().Remove(handle);
  } catch (...) {
  }
}

void PFclear(PFHandle handle) {
  WithPortfolio(handle, [](TPortFolio& p) {
    p.Clear();
    return 0;
  });
}

int32_t PFadd(PFHandle handle, uint32_t ostrel32Handle, const char* name) {
  WithPortfolio(handle, [&](TPortFolio& p) {
    p.Add(ostrel32Handle, name ? name : "");
    return 0;
  });
  return 0;
}

int32_t PFsetvalue(PFHandle handle, const char*, const char*) {
  WithPortfolio(handle, [](TPortFolio& p) {
    p.ClearBuilt();
    return 0;
  });
  return 0;
}

int16_t PFgetresult(PFHandle handle, const char* name, int32_t parameter, char* buffer, int32_t length) {
  return static_cast<int16_t>(WithPortfolio(handle, [&](TPortFolio& p) {
    return p.GetResult(name ? name : "", parameter, buffer, buffer && length > 0 ? static_cast<std::size_t>(length) : 0);
  }));
}

void PFgeterror(PFHandle handle, char* buffer, uint16_t length) {
  if (!buffer || length == 0) return;
  try {
    const auto p = Handles().Find(handle);
    const std::string text = p ? p->ErrorText() : handle == 0 ? StartFailure() : std::string();
    const std::size_t n = std::min<std::size_t>(text.size(), length - 1u);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  } catch (...) {
    buffer[0] = '\0';
  }
}

int32_t PFgetversion(void) {
  try {
    return VersionNumber();
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
