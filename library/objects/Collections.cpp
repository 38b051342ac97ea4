/*
 * Base object equality and the three standard compare functions.
 */
#include "library/objects/Collections.h"

#include <cstring>

namespace kor {

KOR_PUBLISH(XTobject) {}

bool XTobject::Equals(const XTobject* other) const {
  // CanCompare runs Compare(this) and catches any exception, so a class whose Compare throws falls
  // back to address identity.
  if (CanCompare()) return Compare(other) == 0;
  return this == other;
}

int32_t XTobject::Compare(const XTobject*) const { throw ECollectionError("Compare not implemented !!!!!"); }

bool XTobject::CanCompare() const {
  try {
    Compare(this);
    return true;
  } catch (...) {
    return false;
  }
}

int32_t ObjectCompare(const XTobject* a, const XTobject* b) { return a->Compare(b); }

int32_t AddressCompare(const void* a, const void* b) {
  const auto x = reinterpret_cast<intptr_t>(a), y = reinterpret_cast<intptr_t>(b);
  // The comparison is folded to -1, 0 or 1.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int32_t TextCompare(const char* a, const char* b) {
  // A null text compares as "", so null and "" are equal.
  const int c = std::strcmp(a ? a : "", b ? b : "");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace kor
