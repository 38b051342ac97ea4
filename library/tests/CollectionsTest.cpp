/*
 * Exercises the kor collection classes through what they do: equality and ordering of XTobject,
 * index and iterator operations of TArrayList, TreeMap with text and object keys and its key and
 * value views, the defaults AbstractCollection builds on nothing but an iterator, and
 * FreeCollectionItems. Most elements point at objects the test keeps alive itself, so a container
 * under test is not their only holder. Items drains any collection through ForEach, so every
 * expected order is the order that collection's own iterator gives.
 */
#include "library/objects/Collections.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace kor;

namespace {

// Orders by the difference of the two values, so comparing 3 with 5 gives -2; the other object
// must be a Number too, since the static_cast does no check.
class Number : public XTobject {
 public:
  explicit Number(int v) : value(v) {}
  int32_t Compare(const XTobject* other) const override {
    return value - static_cast<const Number*>(other)->value;
  }
  int value;
};

// Overrides nothing, so it shows the XTobject defaults for equality and ordering.
class Plain : public XTobject {};

// The elements of a collection in the order its iterator gives them.
template <class E>
std::vector<E> Items(AbstractCollection<E>& collection) {
  std::vector<E> items;
  // ForEach hands each element over by value and the vector receives them in iterator order.
  collection.ForEach([&](E item) { items.push_back(item); });
  return items;
}

}  // namespace

TEST(XTobject, EqualityHashAndCompare) {
  Plain a, b;
  // Plain has no Compare, so Equals falls back to identity: two distinct objects differ while an
  // object equals itself.
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.Equals(&a));
  // Without a Compare, CanCompare reports false and calling Compare throws ECollectionError.
  EXPECT_FALSE(a.CanCompare());
  EXPECT_THROW(a.Compare(&b), ECollectionError);
  // The result for 16 is pinned so any change to the address hash shows up here.
  EXPECT_EQ(XTobject::HashOfAddress(16), 143599696);
  Number x(3), y(3);
  // Number has a Compare, so two different objects whose values compare as zero are equal.
  EXPECT_TRUE(x.Equals(&y));
}

TEST(TArrayList, IndexesIteratorsAndBulkOperations) {
  std::vector<std::unique_ptr<Number>> owned;
  TArrayList<Number> list;
  // owned keeps the five Numbers 0, 10, 20, 30, 40 alive for the whole test while the list only
  // stores their pointers.
  for (int i = 0; i < 5; ++i) {
    owned.push_back(std::make_unique<Number>(i * 10));
    list.Add(owned.back().get());
  }
  Number twenty(20), missing(99);
  // IndexOf matches by Compare, not address: twenty is a separate object with value 20 and is
  // found at index 2, while 99 matches nothing and gives -1.
  EXPECT_EQ(list.IndexOf(&twenty), 2);
  EXPECT_EQ(list.IndexOf(&missing), -1);
  EXPECT_EQ(list.LastIndexOf(&twenty), 2);
  // With five elements the last index is 4, so Get(5) throws; InsertAt(6) is past the end and
  // throws as well.
  EXPECT_THROW(list.Get(5), EListError);
  EXPECT_THROW(list.InsertAt(6, &missing), EListError);

  // Removing through the iterator continues with the element that followed.
  auto it = list.Iterator();
  std::vector<int> seen;
  while (it->HasNext()) {
    Number* n = it->Next();
    seen.push_back(n->value);
    // After 10 is removed from index 1, the element 20 shifts into index 1, and the walk still
    // reports 20, 30 and 40 next.
    if (n->value == 10) it->Remove();
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(list.Count(), 4);

  TArrayList<Number> two;
  two.Add(owned[2].get());
  two.Add(owned[3].get());
  EXPECT_TRUE(list.ContainsAll(two));
  EXPECT_TRUE(list.RemoveAll(two));  // adjacent elements both go
  EXPECT_EQ(list.Count(), 2);
  // Removing 10, 20 and 30 leaves 0 and 40, so index 1 holds 40.
  EXPECT_EQ(list.Get(1)->value, 40);

  // ForEach returns how many elements it visited; the break comes on the very first element, 0,
  // and that element is counted, giving 1.
  int visited = list.ForEach([](Number* n) {
    if (n->value == 0) throw EIterationBreak();
  });
  EXPECT_EQ(visited, 1);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.IsEmpty());
}

TEST(TArrayList, ListIteratorAddSetAndSort) {
  Number a(3), b(1), c(2), d(7);
  TArrayList<Number> list;
  list.Add(&a);
  list.Add(&b);
  auto it = list.ListIterator(1);
  // ListIterator(1) starts between a and b; Add puts c at index 1, so the list reads a, c, b and
  // the next call to Next returns b.
  it->Add(&c);  // before b, then steps past it
  EXPECT_EQ(it->Next(), &b);
  // SetItem replaces the element Next last returned, b at index 2, with d.
  it->SetItem(&d);
  EXPECT_EQ(list.Get(2), &d);
  // Previous steps back over that same slot and returns d; LastIndex then reports that slot, 2.
  EXPECT_EQ(it->Previous(), &d);
  EXPECT_EQ(it->LastIndex(), 2);
  // Sort orders by Compare, so the values 3, 2, 7 become 2, 3, 7.
  list.Sort();
  EXPECT_EQ(list.Get(0)->value, 2);
  EXPECT_EQ(list.Get(2)->value, 7);
}

TEST(TreeMap, TextKeysAreCaseSensitive) {
  TreeMap<std::string, intptr_t> map;
  map.PutString("plain", 1);
  map.PutString("trowd", 153);
  map.PutString("row", 4);
  EXPECT_EQ(map.PutString("", 7), 0);
  EXPECT_EQ(map.GetString("row"), 4);
  EXPECT_EQ(map.GetString("Row"), 0);
  EXPECT_EQ(map.GetString(""), 0);
  // Keys come out in compare order, byte by byte: plain, then row, then trowd.
  EXPECT_EQ(Items(*map.Keys()), (std::vector<std::string>{"plain", "row", "trowd"}));
}

TEST(TreeMap, PutReplacesKeyAndValue) {
  Number k1(5), k2(5);
  int v1 = 1, v2 = 2;
  TreeMap<Number*, int*> map;
  EXPECT_EQ(map.Put(&k1, &v1), nullptr);
  // Put returns the value it replaces: nullptr for a new key, then &v1 because k2 compares equal
  // to k1.
  EXPECT_EQ(map.Put(&k2, &v2), &v1);
  // Get finds entries by compare, so k1 reaches the entry that now holds v2.
  EXPECT_EQ(map.Get(&k1), &v2);
  auto keys = Items(*map.Keys());
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], &k2);  // the map now holds the newer key
}

TEST(TreeMap, FirstCompareWinsAndIteratorRemoves) {
  TreeMap<std::string, int> map;
  map.SetCompare([](const std::string& a, const std::string& b) { return TextCompare(b.c_str(), a.c_str()); });
  map.SetCompare([](const std::string& a, const std::string& b) { return TextCompare(a.c_str(), b.c_str()); });
  // The keys 1000 to 1999 all have four digits, so text order matches numeric order and a
  // descending map starts at 1999.
  for (int i = 0; i < 1000; ++i) map.InsertString(std::to_string(1000 + i), i);
  auto keys = Items(*map.Keys());
  ASSERT_EQ(keys.size(), 1000u);
  EXPECT_EQ(keys.front(), "1999");  // the descending compare was kept

  int visits = 0;
  auto view = map.Keys();
  for (auto it = view->Iterator(); it->HasNext();) {
    it->Next();
    // Each Remove deletes the key Next just returned; the test expects every one of the 1000 keys
    // to be visited once and the map to end empty.
    it->Remove();
    ++visits;
  }
  EXPECT_EQ(visits, 1000);
  EXPECT_EQ(map.Count(), 0);
}

TEST(FreeCollectionItems, FreesElementsNotTheList) {
  TArrayList<Number> list;
  list.Add(new Number(1));
  list.Add(new Number(2));
  // The elements are deleted but their pointers stay in the list, so Count is still 2; the list
  // pointer itself is returned, and nullptr in gives nullptr out.
  EXPECT_EQ(FreeCollectionItems(&list), &list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(FreeCollectionItems<Number>(nullptr), nullptr);
}

namespace {

// A collection that gives nothing but an iterator: everything else is the
// abstract defaults.
class TBare : public AbstractCollection<Number*> {
 public:
  // Contains and the other abstract defaults match elements through ItemCompare, set here to
  // ObjectCompare on the two Numbers, so elements match by value.
  TBare() { ItemCompare = [](Number* const& a, Number* const& b) { return ObjectCompare(a, b); }; }
  // Each call makes a fresh walker starting at index 0 over the same items vector.
  TIteratorRef<Number*> Iterator() override { return std::make_shared<TWalk>(items); }
  std::vector<Number*> items;

 private:
  class TWalk : public TIteratorObj<Number*> {
   public:
    explicit TWalk(std::vector<Number*>& items) : items_(items) {}
    bool HasNext() override { return next_ < items_.size(); }
    Number* Next() override { return items_[next_++]; }
    // Decrementing next_ first points it at the element Next just returned; erasing that element
    // shifts the rest left, so next_ then names the element that followed.
    void Remove() override { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(--next_)); }

   private:
    std::vector<Number*>& items_;
    size_t next_ = 0;
  };
};

}  // namespace

TEST(AbstractCollection, DefaultsWorkThroughTheIterator) {
  Number a(1), b(2), c(3), d(4), two(2), nine(9);
  TBare bare;
  bare.items = {&a, &b, &c, &d};
  // TBare gives nothing but an iterator, so Count is found by walking it: 4 here.
  EXPECT_EQ(bare.Count(), 4);
  EXPECT_FALSE(bare.IsEmpty());
  EXPECT_TRUE(bare.Contains(&two));  // by the compare function, not the address
  EXPECT_FALSE(bare.Contains(&nine));

  TArrayList<Number> some;
  some.Add(&b);
  some.Add(&c);
  // ContainsAll holds only while every element of some is found: b and c are, but once nine is
  // added it fails.
  EXPECT_TRUE(bare.ContainsAll(some));
  some.Add(&nine);
  EXPECT_FALSE(bare.ContainsAll(some));

  // Adding everything of another collection gives the last Add's result.
  TArrayList<Number> copy;
  // copy starts empty and takes the four elements, giving true; an empty source makes no Add call
  // at all, so AddAll then gives false.
  EXPECT_TRUE(copy.AddAll(bare));
  EXPECT_EQ(copy.Count(), 4);
  TBare empty;
  EXPECT_FALSE(copy.AddAll(empty));
  EXPECT_TRUE(empty.IsEmpty());

  // Removal goes through the iterator.
  EXPECT_TRUE(bare.RemoveAll(some));  // b and c, next to each other
  EXPECT_EQ(bare.items, (std::vector<Number*>{&a, &d}));
  EXPECT_FALSE(bare.RemoveAll(some));
  TArrayList<Number> keep;
  keep.Add(&d);
  // a is not in keep and is removed while d stays; the change makes RetainAll return true.
  EXPECT_TRUE(bare.RetainAll(&keep));
  EXPECT_EQ(bare.items, (std::vector<Number*>{&d}));
  bare.Clear();
  EXPECT_EQ(bare.Count(), 0);

  // A functor ends the walk with EIterationBreak; the element that ended it counts.
  class TUntilThree : public TObjProc<Number*> {
   public:
    void Execute(Number* n) override {
      if (n->value == 3) throw EIterationBreak();
    }
  } until;
  // copy holds a, b, c, d; the break is thrown on c, the third element, so Visited is 3.
  EXPECT_EQ(copy.ForEach(until).Visited, 3);
  EXPECT_EQ(copy.IndexOf(&c), 2);
  EXPECT_EQ(copy.LastIndexOf(&nine), -1);
}

TEST(AbstractCollection, WhatTheAbstractClassesLeaveOut) {
  TBare bare;
  TreeMap<std::string, int> map;
  map.PutString("a", 1);
  // keys is a view onto the map; each list operation it lacks throws ECollectionError with the
  // message Not Implemented.
  const auto keys = map.Keys();
  Number n(1);
  TreeMap<Number*, int> objects;
  // Each case names an action that must throw ECollectionError with exactly this message; an
  // action that returns normally is reported by its name.
  const struct {
    const char* what;
    std::function<void()> action;
    const char* message;
  } cases[] = {
      {"Add", [&] { bare.Add(&n); }, "Add not supported"},
      {"AddList", [&] { bare.AddList({&n}); }, "Add not supported"},
      {"Remove", [&] { bare.Remove(&n); }, "Remove not supported"},
      {"keys Add", [&] { keys->Add("b"); }, "Not Implemented."},
      {"keys Get", [&] { keys->Get(0); }, "Not Implemented."},
      {"keys Sort", [&] { keys->Sort(nullptr); }, "Not Implemented."},
      {"keys ListIterator", [&] { keys->ListIterator(0); }, "Not Implemented."},
      {"text key of an object map", [&] { objects.PutString("a", 1); }, "Not Implemented."},
  };
  for (const auto& c : cases) {
    try {
      c.action();
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const ECollectionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(TreeMap, KeysAndValuesAreListsOfTheMap) {
  Number one(1), two(2), three(3);
  TreeMap<std::string, Number*> map;
  map.PutString("tre", &three);
  map.PutString("en", &one);
  map.PutString("to", &two);
  const auto keys = map.Keys();
  const auto values = map.Values();
  EXPECT_EQ(keys->Count(), 3);
  // Both views walk in key order, en, to, tre, and each value follows its key.
  EXPECT_EQ(Items(*keys), (std::vector<std::string>{"en", "to", "tre"}));
  EXPECT_EQ(Items(*values), (std::vector<Number*>{&one, &two, &three}));
  EXPECT_TRUE(keys->Contains("to"));
  EXPECT_FALSE(keys->Contains("To"));  // the map's own compare
  EXPECT_TRUE(values->Contains(&two));
  // IndexOf counts positions in that same order, so tre is at 2.
  EXPECT_EQ(keys->IndexOf("tre"), 2);

  // The values are a collection like any other.
  TArrayList<Number> list;
  list.AddAll(*values);
  EXPECT_TRUE(list.ContainsAll(*values));

  // Removing through a view removes from the map.
  TreeMap<std::string, Number*> other;
  other.PutString("to", &two);
  other.PutString("fire", &one);
  // Of other's keys, to is in this map and fire is not, so exactly one entry goes and RemoveAll
  // returns true.
  EXPECT_TRUE(keys->RemoveAll(*other.Keys()));
  EXPECT_EQ(Items(*keys), (std::vector<std::string>{"en", "tre"}));
  list.Remove(&three);
  // list now holds one and two; to is already gone from the map, so RetainAll drops only the entry
  // for three and en remains.
  EXPECT_TRUE(values->RetainAll(&list));
  EXPECT_EQ(Items(*keys), (std::vector<std::string>{"en"}));
  // Clearing the values view empties the map itself.
  values->Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_TRUE(keys->IsEmpty());

  // Freeing through a view frees the values, not the map's entries.
  TreeMap<std::string, Number*> owned;
  owned.PutString("x", new Number(7));
  FreeCollectionItems(owned.Values().get());
  EXPECT_EQ(owned.Count(), 1);
}
