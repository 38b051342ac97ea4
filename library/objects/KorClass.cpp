/*
 * Out-of-line parts of TCloneAble and TIntList: the list index error, exact-class cloning, an
 * address-based hash and probing whether a class can compare.
 */
#include "library/objects/KorClass.h"

#include <cstdint>

#include "library/text/KorText.h"

namespace kor {

void RaiseListIndexError(std::int64_t index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::unique_ptr<TCloneAble> TCloneAble::Clone() const {
  std::unique_ptr<TCloneAble> copy(NewCopy());
  // A class without its own KOR_CLONE_ABLE would be cut down to an ancestor.
  if (typeid(*copy) != typeid(*this)) RaiseMissingOverride(this, "Clone");
  copy->isClone_ = true;
  return copy;
}

std::int32_t TCloneAble::HashCode() const {
  // The hash is the low 32 bits of the object's address times a fixed multiplier, wrapping modulo
  // 2^32. Distinct objects with equal contents therefore hash differently.
  const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
  return static_cast<std::int32_t>(address * 8974981u);
}

bool TCloneAble::Equals(const TCloneAble& other) const {
  return CanCompare() ? Compare(other) == 0 : this == &other;
}

int TCloneAble::Compare(const TCloneAble&) const { throw EKorError("Compare not implemented !!!!!"); }

bool TCloneAble::CanCompare() const {
  try {
    // Probes by comparing the object with itself. Any override of Compare that does not raise
    // makes Equals use Compare instead of identity.
    Compare(*this);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

int TIntList::IndexOf(std::int32_t value) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] == value) return static_cast<int>(i);
  return -1;
}

}  // namespace kor
