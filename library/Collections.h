#pragma once
// A small collection library: an array list of element pointers and a sorted
// map with a pluggable compare function, with iterators and functor-driven
// traversal. Both are thin typed layers over the standard containers, and
// neither owns its elements: FreeCollectionItems and FreeListObjects free
// them on request.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "KorClass.h"
#include "KorError.h"
#include "Published.h"

namespace kor {

// "Add not supported", "Remove not supported", "Not Implemented.", ...
KOR_ERROR_CLASS(ECollectionError, EKorError);

// Raised by a ForEach functor to end the walk.
class EIterationBreak : public EKorError {
 public:
  EIterationBreak() : EKorError("Iteration break") {}
};

class XTobject : public TObject {
  KOR_CLASS(XTobject, TObject)
 public:
  // The address multiplied by 8974981 (32-bit wrap-around).
  virtual int32_t HashCode() const { return HashOfAddress(reinterpret_cast<uintptr_t>(this)); }
  // Compare(other) = 0 when the class can compare, else identity.
  virtual bool Equals(const XTobject* other) const;
  // "Compare not implemented !!!!!" unless a descendant compares.
  virtual int32_t Compare(const XTobject* other) const;
  bool CanCompare() const;

  static int32_t HashOfAddress(uintptr_t address) {
    return static_cast<int32_t>(static_cast<uint32_t>(address) * 8974981u);
  }
};

// The three standard compare functions.
int32_t ObjectCompare(const XTobject* a, const XTobject* b);
int32_t AddressCompare(const void* a, const void* b);
int32_t TextCompare(const char* a, const char* b);

template <class T>
class TArrayList;

// A list iterator: Next/Previous walk, Remove/Add/SetItem change the list
// at the iterator's place.
template <class T>
class TListIterator {
 public:
  TListIterator(TArrayList<T>& list, int32_t cursor) : list_(&list), cursor_(cursor) {}
  bool HasNext() const { return cursor_ < list_->Count(); }
  T* Next() {
    T* item = list_->Get(cursor_);
    lastForward_ = true;
    ++cursor_;
    return item;
  }
  bool HasPrevious() const { return cursor_ > 0; }
  T* Previous() {
    --cursor_;
    lastForward_ = false;
    return list_->Get(cursor_);
  }
  int32_t PreviousIndex() const { return cursor_ - 1; }
  int32_t LastIndex() const { return lastForward_ ? cursor_ - 1 : cursor_; }
  void Remove() {
    list_->DeleteAt(LastIndex());
    if (lastForward_) --cursor_;
  }
  void Add(T* item) {
    list_->InsertAt(cursor_, item);
    Next();
  }
  void SetItem(T* item) { list_->Put(LastIndex(), item); }

 private:
  TArrayList<T>* list_;
  int32_t cursor_;
  bool lastForward_ = false;
};

template <class T>
class TArrayList {
 public:
  using CompareFn = std::function<int32_t(const T*, const T*)>;

  // Elements that are XTobjects compare with their Compare; others by address.
  TArrayList() : compare_(DefaultCompare()) {}
  explicit TArrayList(CompareFn compare) : compare_(std::move(compare)) {}

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  T* Get(int32_t index) const {
    Check(index, Count() - 1);
    return items_[static_cast<size_t>(index)];
  }
  // Replaces the item; returns the one that was there.
  T* Put(int32_t index, T* item) {
    Check(index, Count() - 1);
    T* old = items_[static_cast<size_t>(index)];
    items_[static_cast<size_t>(index)] = item;
    return old;
  }
  bool Add(T* item) { return InsertAt(Count(), item); }
  // Inserts before `index` (0 .. Count).
  bool InsertAt(int32_t index, T* item) {
    Check(index, Count());
    items_.insert(items_.begin() + index, item);
    return true;
  }
  bool AddAt(int32_t index, T* item) { return InsertAt(index, item); }
  T* DeleteAt(int32_t index) {
    Check(index, Count() - 1);
    T* old = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return old;
  }
  T* RemoveAt(int32_t index) { return DeleteAt(index); }

  int32_t IndexOf(const T* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (compare_(items_[i], item) == 0) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t LastIndexOf(const T* item) const {
    for (size_t i = items_.size(); i-- > 0;)
      if (compare_(items_[i], item) == 0) return static_cast<int32_t>(i);
    return -1;
  }
  bool Contains(const T* item) const { return IndexOf(item) >= 0; }
  // Removes the first equal element.
  bool Remove(const T* item) {
    const int32_t index = IndexOf(item);
    if (index < 0) return false;
    DeleteAt(index);
    return true;
  }

  // The other collection is anything with ForEach (a list, a map's keys or values).
  template <class C>
  bool AddAll(C& other) {
    bool result = false;
    other.ForEach([&](T* item) { result = Add(item); });
    return result;
  }
  bool AddList(const std::vector<T*>& list) {
    bool result = false;
    for (T* item : list) result = Add(item);
    return result;
  }
  template <class C>
  bool ContainsAll(C& other) const {
    bool missing = false;
    other.ForEach([&](T* item) {
      if (!Contains(item)) {
        missing = true;
        throw EIterationBreak();
      }
    });
    return !missing;
  }
  template <class C>
  bool RemoveAll(const C& other) {
    return RemoveWhere([&](T* item) { return other.Contains(item); });
  }
  // Keeps only what `other` contains; nullptr removes everything.
  template <class C>
  bool RetainAll(const C* other) {
    return RemoveWhere([&](T* item) { return other == nullptr || !other->Contains(item); });
  }
  void Clear() { items_.clear(); }

  // Calls `f` for each element in order; returns how many were visited
  // (the element whose functor raised EIterationBreak counts).
  int32_t ForEach(const std::function<void(T*)>& f) const {
    int32_t visited = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      ++visited;
      try {
        f(items_[i]);
      } catch (const EIterationBreak&) {
        break;
      }
    }
    return visited;
  }

  // Sorts with `compare`, or with the list's own compare function.
  void Sort(const CompareFn& compare = nullptr) {
    const CompareFn& c = compare ? compare : compare_;
    std::stable_sort(items_.begin(), items_.end(), [&](T* a, T* b) { return c(a, b) < 0; });
  }

  TListIterator<T> ListIterator(int32_t index = 0) { return TListIterator<T>(*this, index); }
  TListIterator<T> Iterator() { return ListIterator(0); }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<T*>& Items() const { return items_; }

 private:
  static CompareFn DefaultCompare() {
    if constexpr (std::is_base_of_v<XTobject, T>)
      return [](const T* a, const T* b) { return ObjectCompare(a, b); };
    else
      return [](const T* a, const T* b) { return AddressCompare(a, b); };
  }
  static void Check(int32_t index, int32_t high) {
    if (index < 0 || index > high) RaiseListIndexError(index);
  }
  template <class P>
  bool RemoveWhere(P predicate) {
    bool removed = false;
    for (auto it = ListIterator(0); it.HasNext();) {
      if (predicate(it.Next())) {
        it.Remove();
        removed = true;
      }
    }
    return removed;
  }

  std::vector<T*> items_;
  CompareFn compare_;
};

// A sorted map on a balanced tree. K is a key pointer type or std::string;
// the compare function is fixed by the first SetCompare or Put and never
// changes. Equal keys replace the entry's key and value.
template <class K, class V>
class TreeMap {
  struct Less {
    const TreeMap* owner;
    bool operator()(const K& a, const K& b) const { return owner->compare_(a, b) < 0; }
  };

 public:
  using CompareFn = std::function<int32_t(const K&, const K&)>;

  TreeMap() : map_(Less{this}) {}
  TreeMap(const TreeMap&) = delete;
  TreeMap& operator=(const TreeMap&) = delete;

  // Only the first setting counts.
  void SetCompare(CompareFn compare) {
    if (!compare_) compare_ = std::move(compare);
  }
  const CompareFn& GetCompare() const { return compare_; }

  // Returns the old value of an equal key, else V{}.
  V Put(const K& key, V value) {
    if (!compare_) compare_ = DefaultCompare();
    return Replace(key, std::move(value));
  }
  V Get(const K& key) const {
    if (!compare_) return V{};
    auto found = map_.find(key);
    return found == map_.end() ? V{} : found->second;
  }
  bool ContainsKey(const K& key) const { return compare_ && map_.find(key) != map_.end(); }
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }

  // Text keys, compared byte by byte unless the map has another compare.
  V InsertString(const std::string& key, V value)
    requires std::is_same_v<K, std::string>
  {
    if (!compare_) compare_ = DefaultCompare();
    return Replace(key, std::move(value));
  }
  // An empty key stores nothing.
  V PutString(const std::string& key, V value)
    requires std::is_same_v<K, std::string>
  {
    if (key.empty()) return V{};
    return InsertString(key, std::move(value));
  }
  V GetString(const std::string& key) const
    requires std::is_same_v<K, std::string>
  {
    return Get(key);
  }

  // A view of the keys or values in ascending key order; it must not
  // outlive the map.
  template <bool Keys>
  class View {
   public:
    using Item = std::conditional_t<Keys, K, V>;
    explicit View(TreeMap& map) : map_(&map) {}
    class Iterator {
     public:
      explicit Iterator(TreeMap& map) : map_(&map), next_(map.map_.begin()) {}
      bool HasNext() const { return next_ != map_->map_.end(); }
      const Item& Next() {
        last_ = next_++;
        if constexpr (Keys) return last_->first;
        else return last_->second;
      }
      // Removes the entry last returned; the walk goes on with the next key.
      void Remove() { next_ = map_->map_.erase(last_); }

     private:
      TreeMap* map_;
      typename std::map<K, V, Less>::iterator next_, last_;
    };
    Iterator GetIterator() { return Iterator(*map_); }
    int32_t Count() const { return map_->Count(); }
    bool Contains(const Item& item) const {
      for (auto& [k, v] : map_->map_)
        if constexpr (Keys) {
          if (map_->compare_(k, item) == 0) return true;
        } else {
          if (v == item) return true;
        }
      return false;
    }
    int32_t ForEach(const std::function<void(const Item&)>& f) const {
      int32_t visited = 0;
      for (auto& [k, v] : map_->map_) {
        ++visited;
        try {
          if constexpr (Keys) f(k);
          else f(v);
        } catch (const EIterationBreak&) {
          break;
        }
      }
      return visited;
    }
    std::vector<Item> ToVector() const {
      std::vector<Item> items;
      ForEach([&](const Item& i) { items.push_back(i); });
      return items;
    }

   private:
    TreeMap* map_;
  };

  View<true> Keys() { return View<true>(*this); }
  View<false> Values() { return View<false>(*this); }

 private:
  static CompareFn DefaultCompare() {
    if constexpr (std::is_same_v<K, std::string>) {
      return [](const std::string& a, const std::string& b) { return TextCompare(a.c_str(), b.c_str()); };
    } else if constexpr (std::is_pointer_v<K> && std::is_base_of_v<XTobject, std::remove_cv_t<std::remove_pointer_t<K>>>) {
      return [](const K& a, const K& b) { return ObjectCompare(a, b); };
    } else if constexpr (std::is_pointer_v<K>) {
      return [](const K& a, const K& b) { return AddressCompare(a, b); };
    } else {
      return [](const K& a, const K& b) { return a < b ? -1 : (b < a ? 1 : 0); };
    }
  }

  V Replace(const K& key, V value) {
    auto found = map_.find(key);
    if (found == map_.end()) {
      map_.emplace(key, std::move(value));
      return V{};
    }
    auto node = map_.extract(found);
    V old = std::move(node.mapped());
    node.key() = key;
    node.mapped() = std::move(value);
    map_.insert(std::move(node));
    return old;
  }

  CompareFn compare_;
  std::map<K, V, Less> map_;
};

// Frees every element of the list (the list keeps its pointers); nullptr gives nullptr.
template <class T>
TArrayList<T>* FreeCollectionItems(TArrayList<T>* list) {
  if (list)
    for (T* item : *list) delete item;
  return list;
}

template <class T>
std::vector<T*>* FreeListObjects(std::vector<T*>* list) {
  if (list)
    for (T* item : *list) delete item;
  return list;
}

}  // namespace kor
