/*
 * Checks Variant's conversions to text and to numbers, along with VarAdd, VarCompare and
 * VarSameValue. Text uses a comma as the decimal separator and writes dates as day.month.year.
 * Addition and comparison convert between kinds, and Null is handled apart from an empty Variant.
 */
#include "library/objects/Variant.h"

#include <gtest/gtest.h>

#include "library/objects/PropertyLists.h"

using namespace kor;

// Doubles print with at most 15 significant digits, as the thirds show, and use E notation for
// 1e20 and 1.5e-7 but not for 0,00001. A date is a day count whose fraction gives the time, so
// 36526.75 adds 0.75 × 24 = 18 hours.
TEST(Variant, TextOfEachKind) {
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {Variant(), ""},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(int32_t{-42}), "-42"},
      {Variant(int64_t{1} << 40), "1099511627776"},
      {Variant(2.5), "2,5"},
      {Variant(0.1), "0,1"},
      {Variant(1e20), "1E20"},
      {Variant(1.5e-7), "1,5E-7"},
      {Variant(0.00001), "0,00001"},
      {Variant(123456789012345.0), "123456789012345"},
      {Variant(1.0 / 3), "0,333333333333333"},
      {Variant::FromDate(36526.0), "01.01.2000"},
      {Variant::FromDate(36526.75), "01.01.2000 18:00:00"},
      {Variant("b\xE5" "de"), "b\xE5" "de"},
  };
  // The streamed text names the failing case.
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text) << c.text;
}

TEST(Variant, NumbersFromText) {
  // Both comma and point are accepted, and surrounding spaces are ignored.
  EXPECT_DOUBLE_EQ(Variant("250,7").ToDouble(), 250.7);
  EXPECT_DOUBLE_EQ(Variant(" -3.5 ").ToDouble(), -3.5);
  EXPECT_EQ(Variant("2,5").ToInt64(), 2);  // half to even
  EXPECT_EQ(Variant("3,5").ToInt64(), 4);
  EXPECT_TRUE(Variant("true").ToBoolean());
  EXPECT_FALSE(Variant("0").ToBoolean());
  EXPECT_THROW(Variant("abc").ToDouble(), EVariantTypeCastError);
  // Hexadecimal text is not taken as a number.
  EXPECT_THROW(Variant("0x10").ToDouble(), EVariantTypeCastError);
  // Null cannot become text, while an empty Variant gives "".
  EXPECT_THROW(Variant::Null().ToString(), EVariantTypeCastError);
  // 3e10 lies outside the int32 range.
  EXPECT_THROW(Variant(3e10).ToInt32(), EVariantTypeCastError);
}

TEST(Variant, AddAndCompare) {
  EXPECT_EQ(VarAdd(Variant(int32_t{2}), Variant(int32_t{3})).Type(), varInteger);
  EXPECT_EQ(VarAdd(Variant(int32_t{2}), Variant(int32_t{3})).ToInt32(), 5);
  EXPECT_EQ(VarAdd(Variant("a"), Variant("b")).ToString(), "ab");
  EXPECT_DOUBLE_EQ(VarAdd(Variant(int32_t{1}), Variant("1,5")).ToDouble(), 2.5);
  // A sum that passes INT32_MAX widens to varInt64 instead of wrapping.
  EXPECT_EQ(VarAdd(Variant(INT32_MAX), Variant(int32_t{1})).Type(), varInt64);
  // A Null operand makes the sum Null.
  EXPECT_TRUE(VarAdd(Variant::Null(), Variant(int32_t{1})).IsNull());

  EXPECT_LT(VarCompare(Variant(int32_t{2}), Variant(2.5)), 0);
  // A numeric text compares to a number by its value.
  EXPECT_EQ(VarCompare(Variant("10"), Variant(int32_t{10})), 0);
  EXPECT_LT(VarCompare(Variant("Zebra"), Variant("\xC6gir")), 0);  // Æ after Z
  // Null sorts before any value, even 0.
  EXPECT_LT(VarCompare(Variant::Null(), Variant(int32_t{0})), 0);
}

// Copying a Variant array copies its elements, so changing b leaves a as it was. VarSameValue
// finds two arrays with equal elements the same, and an array has no text form.
TEST(Variant, ArraysCopyDeep) {
  Variant a(std::vector<Variant>{Variant(int32_t{1}), Variant("x")});
  Variant b = a;
  b.Elements()[0] = Variant(int32_t{9});
  EXPECT_EQ(a.Elements()[0].ToInt32(), 1);
  EXPECT_TRUE(VarSameValue(a, Variant(std::vector<Variant>{Variant(int32_t{1}), Variant("x")})));
  EXPECT_THROW(a.ToString(), EVariantTypeCastError);
}
