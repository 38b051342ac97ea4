#include "Collections.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kor;

namespace {

class Number : public XTobject {
 public:
  explicit Number(int v) : value(v) {}
  int32_t Compare(const XTobject* other) const override {
    return value - static_cast<const Number*>(other)->value;
  }
  int value;
};

class Plain : public XTobject {};

}  // namespace

TEST(XTobject, EqualityHashAndCompare) {
  Plain a, b;
  EXPECT_FALSE(a.Equals(&b));
  EXPECT_TRUE(a.Equals(&a));
  EXPECT_FALSE(a.CanCompare());
  EXPECT_THROW(a.Compare(&b), ECollectionError);
  EXPECT_EQ(XTobject::HashOfAddress(16), 143599696);
  Number x(3), y(3);
  EXPECT_TRUE(x.Equals(&y));
}

TEST(TArrayList, IndexesIteratorsAndBulkOperations) {
  std::vector<std::unique_ptr<Number>> owned;
  TArrayList<Number> list;
  for (int i = 0; i < 5; ++i) {
    owned.push_back(std::make_unique<Number>(i * 10));
    list.Add(owned.back().get());
  }
  Number twenty(20), missing(99);
  EXPECT_EQ(list.IndexOf(&twenty), 2);
  EXPECT_EQ(list.IndexOf(&missing), -1);
  EXPECT_EQ(list.LastIndexOf(&twenty), 2);
  EXPECT_THROW(list.Get(5), EListError);
  EXPECT_THROW(list.InsertAt(6, &missing), EListError);

  // Removing through the iterator continues with the element that followed.
  auto it = list.Iterator();
  std::vector<int> seen;
  while (it.HasNext()) {
    Number* n = it.Next();
    seen.push_back(n->value);
    if (n->value == 10) it.Remove();
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 10, 20, 30, 40}));
  EXPECT_EQ(list.Count(), 4);

  TArrayList<Number> two;
  two.Add(owned[2].get());
  two.Add(owned[3].get());
  EXPECT_TRUE(list.ContainsAll(two));
  EXPECT_TRUE(list.RemoveAll(two));  // adjacent elements both go
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Get(1)->value, 40);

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
  it.Add(&c);  // before b, then steps past it
  EXPECT_EQ(it.Next(), &b);
  it.SetItem(&d);
  EXPECT_EQ(list.Get(2), &d);
  EXPECT_EQ(it.Previous(), &d);
  EXPECT_EQ(it.LastIndex(), 2);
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
  EXPECT_EQ(map.Keys().ToVector(), (std::vector<std::string>{"plain", "row", "trowd"}));
}

TEST(TreeMap, PutReplacesKeyAndValue) {
  Number k1(5), k2(5);
  int v1 = 1, v2 = 2;
  TreeMap<Number*, int*> map;
  EXPECT_EQ(map.Put(&k1, &v1), nullptr);
  EXPECT_EQ(map.Put(&k2, &v2), &v1);
  EXPECT_EQ(map.Get(&k1), &v2);
  auto keys = map.Keys().ToVector();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], &k2);  // the map now holds the newer key
}

TEST(TreeMap, FirstCompareWinsAndIteratorRemoves) {
  TreeMap<std::string, int> map;
  map.SetCompare([](const std::string& a, const std::string& b) { return TextCompare(b.c_str(), a.c_str()); });
  map.SetCompare([](const std::string& a, const std::string& b) { return TextCompare(a.c_str(), b.c_str()); });
  for (int i = 0; i < 1000; ++i) map.InsertString(std::to_string(1000 + i), i);
  auto keys = map.Keys().ToVector();
  ASSERT_EQ(keys.size(), 1000u);
  EXPECT_EQ(keys.front(), "1999");  // the descending compare was kept

  int visits = 0;
  auto view = map.Keys();
  for (auto it = view.GetIterator(); it.HasNext();) {
    it.Next();
    it.Remove();
    ++visits;
  }
  EXPECT_EQ(visits, 1000);
  EXPECT_EQ(map.Count(), 0);
}

TEST(FreeCollectionItems, FreesElementsNotTheList) {
  TArrayList<Number> list;
  list.Add(new Number(1));
  list.Add(new Number(2));
  EXPECT_EQ(FreeCollectionItems(&list), &list);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(FreeCollectionItems<Number>(nullptr), nullptr);
}
