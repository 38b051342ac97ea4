/*
 * Thin builds of two date helpers: formatting through the shared formatter, and a minimum in which
 * 0 is special.
 */
#include "calc/tovra/TovraDates.h"

#include <algorithm>

#include "calc/ostrel32/CalcDates.h"

namespace tovra {

std::string FormatDateInt(kor::TDateInt date, std::string_view mask) {
  return ostrel32::FormatDateIntWith(date, mask, "\x86\x8F");
}

kor::TDateInt MinDateInt(kor::TDateInt a, kor::TDateInt b) {
  if (a == 0) return b;
  if (b == 0) return 0;
  return std::min(a, b);
}

}  // namespace tovra
