#pragma once
// Small date helpers shared by the engine tests.
#include "calc/ostrel32/RntDato.h"

namespace ostrel32::testing {

inline TDateInt DateInt(int day, int month, int year) {
  return (year << 16) | ((month - 1) << 8) | (day - 1);
}

inline TPackedDate Packed(int day, int month, int year) {
  return TRntDato().EncodeDate(DateInt(day, month, year));
}

}  // namespace ostrel32::testing
