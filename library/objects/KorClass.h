#pragma once
// Small building blocks of the engines: objects that can be cloned and
// compared, an object list whose first index need not be 0 and which may own
// its items, and a list of whole numbers.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "library/core/KorError.h"

namespace kor {

// An index outside a list.
KOR_ERROR_CLASS(EListError, EKorError);

[[noreturn]] void RaiseListIndexError(std::int64_t index);

// Base of objects that copy themselves field by field and may compare.
// Every concrete descendant states KOR_CLONE_ABLE(ItsClass) so Clone() makes
// an object of its exact class through its copy constructor. Fields that
// refer to shared data hold it by value or shared_ptr, so a clone and its
// original can be destroyed in any order.
class TCloneAble {
 public:
  TCloneAble() = default;
  // A copy is an object of its own; only Clone() marks one as a clone.
  TCloneAble(const TCloneAble&) {}
  TCloneAble& operator=(const TCloneAble&) { return *this; }
  virtual ~TCloneAble() = default;

  // A copy of this object of its exact class, marked as a clone.
  std::unique_ptr<TCloneAble> Clone() const;
  bool IsClone() const { return isClone_; }

  // Resets the fields that the object's own class introduces (not those of
  // its ancestors): each class overrides it for its own fields.
  virtual void Clear() {}
  virtual std::int32_t HashCode() const;
  // Compare(other) == 0 when the class can compare, else identity.
  virtual bool Equals(const TCloneAble& other) const;
  // Three-way comparison; the base raises "Compare not implemented !!!!!".
  virtual int Compare(const TCloneAble& other) const;
  // True unless Compare(*this) raises.
  virtual bool CanCompare() const;

 protected:
  virtual TCloneAble* NewCopy() const { return new TCloneAble(*this); }

 private:
  bool isClone_ = false;
};

// Declares the exact-class copy of a TCloneAble descendant.
#define KOR_CLONE_ABLE(ClassName)                                      \
 protected:                                                            \
  ::kor::TCloneAble* NewCopy() const override { return new ClassName(*this); } \
                                                                       \
 public:

// Clone() typed as the object's static class.
template <class T>
std::unique_ptr<T> CloneOf(const T& object) {
  return std::unique_ptr<T>(static_cast<T*>(object.Clone().release()));
}

// A list of objects addressed from a base index, which frees its items on
// Delete, truncation and destruction when it owns them. Items may be null.
template <class T>
class TListExt {
 public:
  explicit TListExt(int baseIndex = 0, bool ownsObjects = false) : base_(baseIndex), owns_(ownsObjects) {}
  virtual ~TListExt() { FreeFrom(0); }
  TListExt(const TListExt&) = delete;
  TListExt& operator=(const TListExt&) = delete;

  virtual int Count() const { return static_cast<int>(items_.size()); }
  // Truncates (freeing removed items when owning) or extends with null items.
  virtual void SetCount(int n) {
    if (n < 0) RaiseListIndexError(n);
    if (static_cast<std::size_t>(n) < items_.size()) FreeFrom(static_cast<std::size_t>(n));
    else items_.resize(static_cast<std::size_t>(n), nullptr);
  }
  virtual void Clear() { SetCount(0); }

  int BaseIndex() const { return base_; }
  bool OwnsObjects() const { return owns_; }
  int LastIndex() const { return Count() + base_ - 1; }

  // Appends; an owning list takes the item over. Returns the item's index.
  int Add(T* item) {
    Adopt(item, [&] { items_.push_back(item); });
    return static_cast<int>(items_.size()) - 1 + base_;
  }
  // Inserts before `index`; an index above LastIndex() appends.
  void Insert(int index, T* item) {
    if (index > LastIndex()) {
      Add(item);
      return;
    }
    const std::size_t position = Position(index);
    Adopt(item, [&] { items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(position), item); });
  }
  void Delete(int index) {
    const std::size_t position = Position(index);
    T* item = items_[position];
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    if (owns_) delete item;
  }
  T* Item(int index) const { return items_[Position(index)]; }
  T* operator[](int index) const { return Item(index); }

 private:
  std::size_t Position(int index) const {
    const std::int64_t position = static_cast<std::int64_t>(index) - base_;
    if (position < 0 || position >= static_cast<std::int64_t>(items_.size())) RaiseListIndexError(position);
    return static_cast<std::size_t>(position);
  }
  template <class Store>
  void Adopt(T* item, Store store) {
    try {
      store();
    } catch (...) {
      if (owns_) delete item;
      throw;
    }
  }
  void FreeFrom(std::size_t position) {
    while (items_.size() > position) {
      T* item = items_.back();
      items_.pop_back();
      if (owns_) delete item;
    }
  }

  int base_;
  bool owns_;
  std::vector<T*> items_;
};

// A list of 32-bit whole numbers; indexes count from 0.
class TIntList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }
  std::int32_t Get(int index) const { return items_[Position(index)]; }
  void Put(int index, std::int32_t value) { items_[Position(index)] = value; }
  int Add(std::int32_t value) {
    items_.push_back(value);
    return Count() - 1;
  }
  int IndexOf(std::int32_t value) const;
  void Delete(int index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Position(index))); }

 private:
  std::size_t Position(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return static_cast<std::size_t>(index);
  }
  std::vector<std::int32_t> items_;
};

}  // namespace kor
