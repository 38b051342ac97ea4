/*
 * Checks TValues, a list of doubles whose capacity grows and shrinks in steps, whose reads outside
 * the count throw EListError, and which can sum, find its maximum and copy another list. It also
 * checks TValuesSet, which keeps its own copies of series and sums them column by column. Each
 * test builds its lists from scratch, so no state is shared between them.
 */
#include "library/objects/Values.h"

#include <gtest/gtest.h>

#include "library/objects/KorClass.h"

using namespace kor;

namespace {

TEST(Values, GrowsInStepsOfFiftyAndShrinksWhenMoreThanHundredAreSpare) {
  TValues v;
  // Capacity starts at 1 and stays there for the first value; only the second Add grows it, by 50,
  // to 51.
  EXPECT_EQ(v.Capacity(), 1);
  EXPECT_EQ(v.Add(1.5), 0);
  EXPECT_EQ(v.Capacity(), 1);
  EXPECT_EQ(v.Add(2.5), 1);
  EXPECT_EQ(v.Capacity(), 51);

  TValues big;
  big.SetCount(500);
  EXPECT_EQ(big.Count(), 500);
  // Setting the count leaves one slot more than the count, as the first list did.
  EXPECT_EQ(big.Capacity(), 501);
  // New slots read as 0.
  EXPECT_EQ(big.Get(499), 0);
  for (int i = 0; i < 500; ++i) big.Add(0);  // keeps growing by 50
  big.SetCount(10);
  // After 1000 values, shrinking to 10 leaves far more than 100 slots spare, so capacity drops to
  // the count plus 50: 10 + 50 = 60.
  EXPECT_EQ(big.Capacity(), 60);
  big.SetCount(20);  // a lengthened series reads 0 beyond the old count
  EXPECT_EQ(big.Get(15), 0);
  // A count of 20 fits within 60, so lengthening does not grow the capacity.
  EXPECT_EQ(big.Capacity(), 60);
}

TEST(Values, ShortenedValuesAreGone) {
  TValues v;
  for (double x : {1.0, 2.0, 3.0}) v.Add(x);
  // Shortening and then lengthening gives zeros, not the values that were cut off.
  v.SetCount(1);
  v.SetCount(3);
  EXPECT_EQ(v.Get(0), 1.0);
  EXPECT_EQ(v.Get(1), 0.0);
  EXPECT_EQ(v.Get(2), 0.0);
  EXPECT_EQ(v.LastIndex(), 2);
  try {
    v.Get(3);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (3)");
  }
  // Negative indexes throw as well.
  EXPECT_THROW(v.Get(-1), EListError);
}

TEST(Values, SumsMaximaAndCopies) {
  TValues neg;
  for (double x : {-3.0, -1.5, -2.0}) neg.Add(x);
  EXPECT_EQ(neg.MaxValue(), -1.5);
  EXPECT_EQ(neg.Sum(), -6.5);
  // An empty list's maximum is 0, not the lowest double.
  EXPECT_EQ(TValues().MaxValue(), 0);
  TValues copy;
  copy.Add(9);
  // Assign replaces the 9 with copies of neg's three values; a null source empties the list.
  copy.Assign(&neg);
  EXPECT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Get(2), -2.0);
  copy.Assign(nullptr);
  EXPECT_EQ(copy.Count(), 0);
}

TEST(ValuesSet, ColumnSumsAndMaxima) {
  TValuesSet set;
  EXPECT_EQ(set.MaxLength(), 0);
  EXPECT_EQ(set.MaxColumnSum(), 0);
  // On an empty set MaxValue throws, while MaxLength and MaxColumnSum give 0.
  EXPECT_THROW(set.MaxValue(), EListError);

  TValues a, b;
  for (int i = 0; i < 3; ++i) a.Add(i + 1);        // 1 2 3
  for (int i = 0; i < 8; ++i) b.Add(10 * (i + 1));  // 10 .. 80
  set.Add(a);
  set.Add(b);
  a.Add(100);  // the set holds its own copy
  EXPECT_EQ(set.Get(0).Count(), 3);
  EXPECT_EQ(set.Count(), 2);
  EXPECT_EQ(set.LastIndex(), 1);
  EXPECT_EQ(set.MaxLength(), 8);
  // Only b is long enough to have index 5, so that column sums to 60 alone; column 1 is 2 + 20 =
  // 22.
  EXPECT_EQ(set.ColumnSum(5), 60);
  EXPECT_EQ(set.ColumnSum(1), 22);
  EXPECT_EQ(set.MaxValue(), 80);
  // The columns sum to 11, 22, 33 and then 40 to 80, so the largest is b's last value, 80.
  EXPECT_EQ(set.MaxColumnSum(), 80);
  EXPECT_THROW(set.Get(2), EListError);
  set.Clear();
  EXPECT_EQ(set.Count(), 0);
}

}  // namespace
