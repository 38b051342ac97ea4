// The QI* exports: C boundary of the interest library. Handles are keys of a
// table of calculation objects; nothing thrown inside crosses this file.
#include <cstring>
#include <memory>
#include <new>

#include "library/objects/HandleTable.h"
#include "calc/ostrel32/DllProgI.h"
#include "ostrel32.h"

namespace {

using ostrel32::TCalc;

using HandleTable = kor::THandleTable<TCalc, QIHandle>;

HandleTable& Handles() {
  static HandleTable* table = new HandleTable;  // lives as long as the process
  return *table;
}

// Runs `body` on the handle's object and turns every failure into a code.
template <typename Body>
int16_t WithCalc(QIHandle handle, Body body) {
  try {
    const auto calc = Handles().Find(handle);  // alive until the call ends
    if (!calc) return QI_ERROR_INVALID_HANDLE;
    return static_cast<int16_t>(body(*calc));
  } catch (const std::bad_alloc&) {
    return ostrel32::kErrNoMemory;
  } catch (...) {
    return QI_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

QIHandle QIinitialize(void) {
  try {
    return Handles().Add(std::make_unique<TCalc>());
  } catch (...) {
    return 0;
  }
}

QIHandle QIinitializeclone(QIHandle handle) {
  try {
    const auto calc = Handles().Find(handle);
    return calc ? Handles().Add(std::make_unique<TCalc>(*calc)) : 0;
  } catch (...) {
    return 0;
  }
}

void QIclear(QIHandle handle) {
  WithCalc(handle, [](TCalc& calc) {
    calc.Reset();
    return 0;
  });
}

int16_t QIinput(QIHandle handle, const char* text) {
  return WithCalc(handle, [text](TCalc& calc) { return calc.ParseInput(text ? text : ""); });
}

int16_t QIgetresult(QIHandle handle, const char* name, int32_t parameter, char* buffer, uint16_t length) {
  return WithCalc(handle, [&](TCalc& calc) {
    return calc.GetResult(name ? name : "", parameter, buffer, buffer ? length : 0);
  });
}

void QIterminate(QIHandle handle) {
  try {
    Handles().Remove(handle);
  } catch (...) {
  }
}

void QIgeterror(uint16_t code, char* buffer, uint16_t length) {
  try {
    ostrel32::GetErrorText(code, buffer, buffer ? length : 0);
  } catch (...) {
    if (buffer && length > 0) buffer[0] = '\0';
  }
}

int16_t QIgetversion(void) {
  try {
    return static_cast<int16_t>(ostrel32::VersionNumber());
  } catch (...) {
    return 0;
  }
}

int16_t QIgetcurrenterror(QIHandle handle) {
  return WithCalc(handle, [](TCalc& calc) { return calc.ErrorCode(); });
}

uint8_t QIcalcvalid(QIHandle handle) {
  try {
    const auto calc = Handles().Find(handle);
    return calc && calc->CalcValid() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
