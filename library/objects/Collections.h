#pragma once
// A small collection library: abstract collections and lists with iterators
// and functor-driven traversal, an array list of element pointers, a sorted
// map with a pluggable compare function and list views of its keys and
// values. The concrete ones are thin typed layers over the standard
// containers, and none owns its elements: FreeCollectionItems and
// FreeListObjects free them on request.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "library/objects/KorClass.h"
#include "library/core/KorError.h"
#include "library/objects/Published.h"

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

template <class E>
class AbstractCollection;
template <class E>
class AbstractList;

// ---- iterators ------------------------------------------------------------
// Held through shared references: the holder keeps an iterator alive.

template <class E>
class TIterator {
 public:
  virtual ~TIterator() = default;
  virtual bool HasNext() = 0;
  virtual E Next() = 0;
  // Removes the element last returned.
  virtual void Remove() = 0;
};

template <class E>
class TListIterator : public virtual TIterator<E> {
 public:
  virtual int32_t PreviousIndex() = 0;
  virtual int32_t LastIndex() = 0;
  virtual bool HasPrevious() = 0;
  virtual E Previous() = 0;
  // Inserts before the next element and steps past it.
  virtual void Add(E item) = 0;
  // Replaces the element last returned.
  virtual void SetItem(E item) = 0;
};

template <class E>
using TIteratorRef = std::shared_ptr<TIterator<E>>;
template <class E>
using TListIteratorRef = std::shared_ptr<TListIterator<E>>;

// The base of the iterators here.
template <class E>
class TIteratorObj : public virtual TIterator<E> {};

// Walks a list by index.
template <class E>
class TListIteratorImpl : public TIteratorObj<E>, public TListIterator<E> {
 public:
  TListIteratorImpl(AbstractList<E>& list, int32_t cursor) : List(&list), Cursor(cursor) {}

  bool HasNext() override { return Cursor < List->Count(); }
  E Next() override {
    E item = List->Get(Cursor);
    LastForward = true;
    ++Cursor;
    return item;
  }
  bool HasPrevious() override { return Cursor > 0; }
  E Previous() override {
    --Cursor;
    LastForward = false;
    return List->Get(Cursor);
  }
  int32_t PreviousIndex() override { return Cursor - 1; }
  int32_t LastIndex() override { return LastForward ? Cursor - 1 : Cursor; }
  // The next Next() returns the element that followed the removed one.
  void Remove() override {
    List->DeleteAt(LastIndex());
    if (LastForward) --Cursor;
  }
  void Add(E item) override {
    List->InsertAt(Cursor, item);
    Next();
  }
  void SetItem(E item) override { List->Put(LastIndex(), item); }

  AbstractList<E>* List;
  int32_t Cursor;  // index of the next element
  bool LastForward = false;
};

// ---- functors -------------------------------------------------------------
// ForEach calls Execute for each element; a functor raises EIterationBreak to
// end the walk.

template <class E>
class TObjProc {
 public:
  virtual ~TObjProc() = default;
  virtual void Execute(E) {}
  int32_t Visited = 0;  // set by ForEach
};

template <class E>
class TStdProc : public TObjProc<E> {
 public:
  explicit TStdProc(AbstractCollection<E>* collection) : Collection(collection) {}
  bool Result = false;
  AbstractCollection<E>* Collection;
};

// Looks for an element equal to `Sought` by the collection's compare function.
template <class E>
class TContProc : public TStdProc<E> {
 public:
  TContProc(AbstractCollection<E>* collection, E sought) : TStdProc<E>(collection), Sought(sought) {}
  void Execute(E item) override {
    if (this->Collection->ItemCompare(item, Sought) != 0) return;
    Found = true;
    throw EIterationBreak();
  }
  E Sought;
  bool Found = false;
};

// Stops at the first element its collection does not contain (Result set).
template <class E>
class PrContainsAll : public TStdProc<E> {
 public:
  using TStdProc<E>::TStdProc;
  void Execute(E item) override {
    if (this->Collection->Contains(item)) return;
    this->Result = true;
    throw EIterationBreak();
  }
};

// Adds each element to its collection; Result is the last Add's.
template <class E>
class PrAddAll : public TStdProc<E> {
 public:
  using TStdProc<E>::TStdProc;
  void Execute(E item) override { this->Result = this->Collection->Add(item); }
};

// Runs a function as a functor.
template <class E>
class TFunctionProc : public TObjProc<E> {
 public:
  explicit TFunctionProc(const std::function<void(E)>& f) : f_(f) {}
  void Execute(E item) override { f_(item); }

 private:
  const std::function<void(E)>& f_;
};

// ---- collections ----------------------------------------------------------
// E is the element as it is handed around: a pointer, or a key or value of a
// map. The collections never own what their elements point to.

template <class E>
class AbstractCollection : public XTobject {
 public:
  using CompareFn = std::function<int32_t(const E&, const E&)>;

  // The equality of Contains, IndexOf, LastIndexOf and Remove.
  CompareFn ItemCompare;

  // Counts with ForEach; collections with storage know better.
  virtual int32_t Count() {
    TObjProc<E> counter;
    return ForEach(counter).Visited;
  }
  virtual bool Add(E) { throw ECollectionError("Add not supported"); }
  virtual bool Remove(E) { throw ECollectionError("Remove not supported"); }
  // The result of the last Add; false when `other` is empty.
  virtual bool AddAll(AbstractCollection<E>& other) {
    PrAddAll<E> add(this);
    other.ForEach(add);
    return add.Result;
  }
  virtual bool AddList(const std::vector<E>& list) {
    bool result = false;
    for (const E& item : list) result = Add(item);
    return result;
  }
  virtual bool Contains(E item) {
    TContProc<E> look(this, item);
    ForEach(look);
    return look.Found;
  }
  virtual bool ContainsAll(AbstractCollection<E>& other) {
    PrContainsAll<E> check(this);
    other.ForEach(check);
    return !check.Result;
  }
  virtual bool RemoveAll(AbstractCollection<E>& other) {
    return RemoveWhere([&](E item) { return other.Contains(item); });
  }
  // Keeps only what `other` contains; nullptr removes everything.
  virtual bool RetainAll(AbstractCollection<E>* other) {
    return RemoveWhere([&](E item) { return other == nullptr || !other->Contains(item); });
  }
  virtual void Clear() { RetainAll(nullptr); }
  virtual bool IsEmpty() { return Count() == 0; }
  virtual TIteratorRef<E> Iterator() = 0;
  // Runs the functor over the elements in order; its Visited counts them,
  // the one whose Execute raised EIterationBreak included.
  virtual TObjProc<E>& ForEach(TObjProc<E>& functor) {
    int32_t visited = 0;
    const TIteratorRef<E> it = Iterator();
    try {
      while (it->HasNext()) {
        ++visited;
        functor.Execute(it->Next());
      }
    } catch (const EIterationBreak&) {
    }
    functor.Visited = visited;
    return functor;
  }
  // The same with a function; returns the count visited.
  int32_t ForEach(const std::function<void(E)>& f) {
    TFunctionProc<E> functor(f);
    return ForEach(static_cast<TObjProc<E>&>(functor)).Visited;
  }

 protected:
  template <class P>
  bool RemoveWhere(P predicate) {
    bool removed = false;
    for (const TIteratorRef<E> it = Iterator(); it->HasNext();) {
      if (predicate(it->Next())) {
        it->Remove();
        removed = true;
      }
    }
    return removed;
  }
};

template <class E>
class AbstractList : public AbstractCollection<E> {
 public:
  using typename AbstractCollection<E>::CompareFn;
  using AbstractCollection<E>::ForEach;

  virtual E Get(int32_t index) = 0;
  // Returns the element that was there.
  virtual E Put(int32_t index, E item) = 0;
  virtual int32_t IndexOf(E item) {
    TContProc<E> look(this, item);
    ForEach(look);
    return look.Found ? look.Visited - 1 : -1;
  }
  virtual int32_t LastIndexOf(E item) {
    for (const TListIteratorRef<E> it = ListIterator(this->Count()); it->HasPrevious();)
      if (this->ItemCompare(it->Previous(), item) == 0) return it->LastIndex();
    return -1;
  }
  virtual bool AddAt(int32_t, E) { throw ECollectionError("Add not supported"); }
  virtual E RemoveAt(int32_t index) = 0;
  virtual TListIteratorRef<E> ListIterator(int32_t index) {
    return std::make_shared<TListIteratorImpl<E>>(*this, index);
  }
  virtual void Sort(const CompareFn& compare) = 0;
  virtual bool InsertAt(int32_t, E) { throw ECollectionError("Add not supported"); }
  virtual E DeleteAt(int32_t index) = 0;

  TIteratorRef<E> Iterator() override { return ListIterator(0); }
  bool Add(E item) override {
    InsertAt(this->Count(), item);
    return true;
  }
  // Removes the first equal element.
  bool Remove(E item) override {
    for (const TIteratorRef<E> it = Iterator(); it->HasNext();)
      if (this->ItemCompare(it->Next(), item) == 0) {
        it->Remove();
        return true;
      }
    return false;
  }
};

// A list reached only through its list iterator, which a descendant gives.
template <class E>
class AbstractSequentialList : public AbstractList<E> {
 public:
  using typename AbstractList<E>::CompareFn;

  TListIteratorRef<E> ListIterator(int32_t) override { throw ECollectionError("Not Implemented."); }
  void Sort(const CompareFn&) override { throw ECollectionError("Not Implemented."); }
  // At the end: E{}.
  E Get(int32_t index) override {
    const TListIteratorRef<E> it = this->ListIterator(index);
    return it->HasNext() ? it->Next() : E{};
  }
  E Put(int32_t index, E item) override {
    const TListIteratorRef<E> it = this->ListIterator(index);
    if (!it->HasNext()) return E{};
    E old = it->Next();
    it->SetItem(item);
    return old;
  }
  bool InsertAt(int32_t index, E item) override {
    this->ListIterator(index)->Add(item);
    return true;
  }
  E DeleteAt(int32_t index) override {
    const TListIteratorRef<E> it = this->ListIterator(index);
    if (!it->HasNext()) return E{};
    E old = it->Next();
    it->Remove();
    return old;
  }
  E RemoveAt(int32_t index) override { return DeleteAt(index); }
};

// An array list of element pointers. Elements that are XTobjects compare with
// their Compare; others by address.
template <class T>
class TArrayList : public AbstractList<T*> {
 public:
  using typename AbstractList<T*>::CompareFn;
  using AbstractList<T*>::ForEach;

  TArrayList() { this->ItemCompare = DefaultCompare(); }
  explicit TArrayList(CompareFn compare) { this->ItemCompare = std::move(compare); }

  int32_t Count() override { return static_cast<int32_t>(items_.size()); }
  bool IsEmpty() override { return items_.empty(); }
  T* Get(int32_t index) override {
    Check(index, Count() - 1);
    return items_[static_cast<size_t>(index)];
  }
  T* Put(int32_t index, T* item) override {
    Check(index, Count() - 1);
    return std::exchange(items_[static_cast<size_t>(index)], item);
  }
  // Inserts before `index` (0 .. Count).
  bool InsertAt(int32_t index, T* item) override {
    Check(index, Count());
    items_.insert(items_.begin() + index, item);
    return true;
  }
  bool AddAt(int32_t index, T* item) override { return InsertAt(index, item); }
  T* DeleteAt(int32_t index) override {
    Check(index, Count() - 1);
    T* old = items_[static_cast<size_t>(index)];
    items_.erase(items_.begin() + index);
    return old;
  }
  T* RemoveAt(int32_t index) override { return DeleteAt(index); }
  void Clear() override { items_.clear(); }

  // Sorts with `compare`, or with the list's own compare function; stable.
  void Sort(const CompareFn& compare = nullptr) override {
    const CompareFn& c = compare ? compare : this->ItemCompare;
    std::stable_sort(items_.begin(), items_.end(), [&](T* a, T* b) { return c(a, b) < 0; });
  }

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<T*>& Items() const { return items_; }

 private:
  static CompareFn DefaultCompare() {
    if constexpr (std::is_base_of_v<XTobject, T>)
      return [](T* const& a, T* const& b) { return ObjectCompare(a, b); };
    else
      return [](T* const& a, T* const& b) { return AddressCompare(a, b); };
  }
  static void Check(int32_t index, int32_t high) {
    if (index < 0 || index > high) RaiseListIndexError(index);
  }

  std::vector<T*> items_;
};

// ---- maps -----------------------------------------------------------------

template <class K, class V>
class TKeysList;
template <class K, class V>
class TValuesList;

// A sorted map with a pluggable compare function. Text keys are the business
// of maps whose keys are texts; other maps refuse them.
template <class K, class V>
class AbstractMap {
 public:
  using CompareFn = std::function<int32_t(const K&, const K&)>;

  virtual ~AbstractMap() = default;
  virtual void SetCompare(CompareFn compare) = 0;
  virtual const CompareFn& GetCompare() const = 0;
  virtual V Put(const K& key, V value) = 0;
  virtual V PutString(const std::string&, V) { throw ECollectionError("Not Implemented."); }
  virtual V Get(const K& key) const = 0;
  virtual V GetString(const std::string&) const { throw ECollectionError("Not Implemented."); }
  virtual bool ContainsKey(const K& key) const = 0;
  virtual int32_t Reserved() { return 0; }
  // New views of the keys and values in ascending key order; they must not
  // outlive the map.
  virtual std::unique_ptr<TKeysList<K, V>> Keys() = 0;
  virtual std::unique_ptr<TValuesList<K, V>> Values() = 0;
};

// A sorted map on a balanced tree (std::map). K is a key pointer type or
// std::string; the compare function is fixed by the first SetCompare or Put
// and never changes. Equal keys replace the entry's key and value.
template <class K, class V>
class TreeMap : public AbstractMap<K, V> {
  struct Less {
    const TreeMap* owner;
    bool operator()(const K& a, const K& b) const { return owner->compare_(a, b) < 0; }
  };

 public:
  using typename AbstractMap<K, V>::CompareFn;
  using Tree = std::map<K, V, Less>;

  TreeMap() : map_(Less{this}) {}
  TreeMap(const TreeMap&) = delete;
  TreeMap& operator=(const TreeMap&) = delete;

  // Only the first setting counts.
  void SetCompare(CompareFn compare) override {
    if (!compare_) compare_ = std::move(compare);
  }
  const CompareFn& GetCompare() const override { return compare_; }

  // Returns the old value of an equal key, else V{}.
  V Put(const K& key, V value) override {
    if (!compare_) compare_ = DefaultCompare();
    return Replace(key, std::move(value));
  }
  V Get(const K& key) const override {
    if (!compare_) return V{};
    auto found = map_.find(key);
    return found == map_.end() ? V{} : found->second;
  }
  bool ContainsKey(const K& key) const override { return compare_ && map_.find(key) != map_.end(); }
  int32_t Count() const { return static_cast<int32_t>(map_.size()); }

  // Text keys, compared byte by byte unless the map has another compare.
  V InsertString(const std::string& key, V value)
    requires std::is_same_v<K, std::string>
  {
    if (!compare_) compare_ = DefaultCompare();
    return Replace(key, std::move(value));
  }
  // An empty key stores nothing.
  V PutString(const std::string& key, V value) override {
    if constexpr (std::is_same_v<K, std::string>) {
      if (key.empty()) return V{};
      return InsertString(key, std::move(value));
    } else {
      return AbstractMap<K, V>::PutString(key, std::move(value));
    }
  }
  V GetString(const std::string& key) const override {
    if constexpr (std::is_same_v<K, std::string>)
      return Get(key);
    else
      return AbstractMap<K, V>::GetString(key);
  }

  std::unique_ptr<TKeysList<K, V>> Keys() override { return std::make_unique<TKeysList<K, V>>(*this); }
  std::unique_ptr<TValuesList<K, V>> Values() override { return std::make_unique<TValuesList<K, V>>(*this); }

  Tree& Entries() { return map_; }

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
  Tree map_;
};

// Walks a map's entries in ascending key order; Remove deletes the entry last
// returned and the walk goes on with the next larger key.
template <class K, class V, class E>
class TTreeIterator : public TIteratorObj<E> {
 public:
  explicit TTreeIterator(TreeMap<K, V>& map) : map_(&map), next_(map.Entries().begin()), last_(map.Entries().end()) {}
  bool HasNext() override { return next_ != map_->Entries().end(); }
  void Remove() override {
    if (last_ == map_->Entries().end()) throw ECollectionError("Remove not supported");
    next_ = map_->Entries().erase(last_);
    last_ = map_->Entries().end();
  }

 protected:
  typename TreeMap<K, V>::Tree::iterator Step() {
    last_ = next_++;
    return last_;
  }

 private:
  TreeMap<K, V>* map_;
  typename TreeMap<K, V>::Tree::iterator next_, last_;
};

template <class K, class V>
class TTreeSetIterator : public TTreeIterator<K, V, K> {
 public:
  using TTreeIterator<K, V, K>::TTreeIterator;
  K Next() override { return this->Step()->first; }
};

template <class K, class V>
class TValuesIterator : public TTreeIterator<K, V, V> {
 public:
  using TTreeIterator<K, V, V>::TTreeIterator;
  V Next() override { return this->Step()->second; }
};

// The keys of a map, to be iterated; keys compare with the map's compare.
template <class K, class V>
class TKeysList : public AbstractSequentialList<K> {
 public:
  explicit TKeysList(TreeMap<K, V>& map) : Map(&map) {
    this->ItemCompare = [m = &map](const K& a, const K& b) { return m->GetCompare()(a, b); };
  }
  TIteratorRef<K> Iterator() override { return std::make_shared<TTreeSetIterator<K, V>>(*Map); }

  TreeMap<K, V>* Map;
};

// The values of a map, to be iterated; values compare as themselves.
template <class K, class V>
class TValuesList : public AbstractSequentialList<V> {
 public:
  explicit TValuesList(TreeMap<K, V>& map) : Map(&map) {
    this->ItemCompare = [](const V& a, const V& b) -> int32_t {
      if constexpr (requires { a < b; })
        return a < b ? -1 : (b < a ? 1 : 0);
      else
        throw ECollectionError("Compare not implemented !!!!!");
    };
  }
  TIteratorRef<V> Iterator() override { return std::make_shared<TValuesIterator<K, V>>(*Map); }

  TreeMap<K, V>* Map;
};

// Frees every element of a collection through its iterator (the collection
// keeps its pointers); nullptr gives nullptr.
template <class T>
AbstractCollection<T*>* FreeCollectionItems(AbstractCollection<T*>* collection) {
  if (collection)
    for (const TIteratorRef<T*> it = collection->Iterator(); it->HasNext();) delete it->Next();
  return collection;
}

template <class T>
std::vector<T*>* FreeListObjects(std::vector<T*>* list) {
  if (list)
    for (T* item : *list) delete item;
  return list;
}

}  // namespace kor
