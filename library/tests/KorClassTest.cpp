/*
 * Checks TCloneAble objects and two list types. KOR_CLONE_ABLE lets Clone build an object of the
 * exact class of the original and mark it as a clone, while a plain copy construction is not
 * marked. TListExt numbers its items from a base index given to its constructor and, when it owns
 * them, deletes the items it drops and those it still holds when destroyed. Item records its id
 * when destroyed, so a test can see which items were deleted.
 */
#include "library/objects/KorClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kor;

namespace {

class TBalance : public TCloneAble {
  KOR_CLONE_ABLE(TBalance)
 public:
  double amount = 0;
  std::string account;
  void Clear() override { amount = 0; }
};

class TRatedBalance : public TBalance {
  KOR_CLONE_ABLE(TRatedBalance)
 public:
  double rate = 0;
  // TBalance::Clear is not called, so amount keeps its value.
  void Clear() override { rate = 0; }
  // other must be a TRatedBalance; the rates compare as -1, 0 or 1.
  int Compare(const TCloneAble& other) const override {
    const double r = static_cast<const TRatedBalance&>(other).rate;
    return rate < r ? -1 : rate > r ? 1 : 0;
  }
};

// Counts live items so a test sees which ones a list freed.
struct Item {
  explicit Item(int itemId, std::vector<int>* freedIds) : id(itemId), freed(freedIds) {}
  ~Item() { freed->push_back(id); }
  int id;
  std::vector<int>* freed;
};

}  // namespace

TEST(KorClass, CloneCopiesTheExactClassAndMarksIt) {
  TRatedBalance original;
  original.amount = 100;
  original.account = "BSU";
  original.rate = 3.5;
  // Clone returns a TCloneAble pointer, whereas CloneOf returns the caller's own type.
  std::unique_ptr<TCloneAble> clone = original.Clone();
  auto* copy = dynamic_cast<TRatedBalance*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsClone());
  EXPECT_FALSE(original.IsClone());
  EXPECT_EQ(copy->amount, 100);
  EXPECT_EQ(copy->account, "BSU");
  EXPECT_EQ(copy->rate, 3.5);
  std::unique_ptr<TRatedBalance> typed = CloneOf(original);
  EXPECT_TRUE(typed->IsClone());
  TRatedBalance plainCopy(*typed);
  EXPECT_FALSE(plainCopy.IsClone());
}

TEST(KorClass, ClearResetsOnlyTheOwnClassFields) {
  TRatedBalance balance;
  balance.amount = 5;
  balance.rate = 2;
  balance.Clear();
  EXPECT_EQ(balance.rate, 0);
  EXPECT_EQ(balance.amount, 5);
}

TEST(KorClass, EqualsFallsBackToIdentityWithoutCompare) {
  TBalance a, b;
  EXPECT_FALSE(a.CanCompare());
  EXPECT_TRUE(a.Equals(a));
  EXPECT_FALSE(a.Equals(b));
  EXPECT_THROW(a.Compare(b), EKorError);
  try {
    a.Compare(b);
  } catch (const EKorError& e) {
    EXPECT_STREQ(e.what(), "Compare not implemented !!!!!");
  }
  TRatedBalance x, y;
  x.rate = y.rate = 1;
  EXPECT_TRUE(x.CanCompare());
  // With Compare overridden, Equals holds exactly when Compare gives 0.
  EXPECT_TRUE(x.Equals(y));
  y.rate = 2;
  EXPECT_FALSE(x.Equals(y));
}

TEST(KorClass, ListExtCountsFromItsBaseIndex) {
  std::vector<int> freed;
  TListExt<Item> list(1, true);
  // The base is 1 and the list owns its items, so the first Add returns index 1.
  EXPECT_EQ(list.Add(new Item(1, &freed)), 1);
  list.Add(new Item(2, &freed));
  list.Add(new Item(3, &freed));
  EXPECT_EQ(list.LastIndex(), 3);
  EXPECT_EQ(list[1]->id, 1);
  list.Insert(4, new Item(4, &freed));  // LastIndex + 1 appends
  // 99 is past LastIndex + 1 and still appends, as item 5 ending at index 6 shows; an Insert at 1
  // puts the item first.
  list.Insert(99, new Item(5, &freed));
  list.Insert(1, new Item(6, &freed));
  EXPECT_EQ(list.Count(), 6);
  EXPECT_EQ(list[1]->id, 6);
  EXPECT_EQ(list[6]->id, 5);
  // Index 0 is below the base and 7 is past the last index, so both throw.
  EXPECT_THROW(list.Item(0), EListError);
  EXPECT_THROW(list.Item(7), EListError);
  // Deleting from an owning list deletes the item, so id 6 is freed.
  list.Delete(1);
  EXPECT_EQ(freed, std::vector<int>{6});
}

TEST(KorClass, OwningListFreesTruncatedItemsAndTheRestAtTheEnd) {
  std::vector<int> freed;
  {
    TListExt<Item> list(0, true);
    for (int i = 1; i <= 5; ++i) list.Add(new Item(i, &freed));
    // Shrinking deletes the cut items 3, 4 and 5; growing again adds empty slots holding nullptr.
    list.SetCount(2);
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(freed, (std::vector<int>{3, 4, 5}));
    list.SetCount(4);
    EXPECT_EQ(list[3], nullptr);
    freed.clear();
  }
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST(KorClass, ListThatDoesNotOwnNeverFrees) {
  std::vector<int> freed;
  auto a = std::make_unique<Item>(1, &freed), b = std::make_unique<Item>(2, &freed);
  {
    // A default TListExt does not own its items, so Delete and Clear leave the objects alive.
    TListExt<Item> list;
    list.Add(a.get());
    list.Add(b.get());
    list.Delete(0);
    list.Clear();
  }
  EXPECT_TRUE(freed.empty());
}

TEST(KorClass, IntList) {
  TIntList list;
  // Add returns the new index, counting from 0.
  EXPECT_EQ(list.Add(7), 0);
  EXPECT_EQ(list.Add(-3), 1);
  list.Put(0, 9);
  EXPECT_EQ(list.Get(0), 9);
  EXPECT_EQ(list.IndexOf(-3), 1);
  EXPECT_EQ(list.IndexOf(7), -1);
  EXPECT_THROW(list.Get(2), EListError);
  EXPECT_THROW(list.Put(-1, 0), EListError);
}
