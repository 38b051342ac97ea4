#include <gtest/gtest.h>

#include <cmath>

#include "calc/ostrel32/EffRente.h"
#include "calc/ostrel32/tests/TestDates.h"

namespace ostrel32 {
namespace {

using testing::Packed;

struct Flow {
  TPackedDate date;
  double amount;
};

double RateOf(std::initializer_list<Flow> flows, bool* ok = nullptr) {
  TEffRente e;
  EXPECT_TRUE(e.AllocFlows());
  for (const Flow& f : flows) e.AddFlow(f.date, f.amount);
  double rate = -1;
  const bool result = e.EffectiveRate(rate);
  if (ok) *ok = result;
  return rate;
}

TEST(EffRente, KnownRates) {
  // One year of 360 days at 5 %.
  EXPECT_NEAR(RateOf({{Packed(2, 1, 2021), 1000}, {Packed(2, 1, 2022), -1050}}), 5.0, 5e-4);
  // Day steps 0, 180 and 180: 31 December minus 1 July counts 5 months and 30 days.
  EXPECT_NEAR(RateOf({{Packed(1, 1, 2021), 1000}, {Packed(1, 7, 2021), 1000}, {Packed(31, 12, 2021), -2100}}),
              6.703, 5e-4);
  // Scaling every amount leaves the rate.
  EXPECT_NEAR(RateOf({{Packed(1, 1, 2021), 1000}, {Packed(1, 7, 2021), 1000}, {Packed(31, 12, 2021), -2100}}),
              RateOf({{Packed(1, 1, 2021), 7000}, {Packed(1, 7, 2021), 7000}, {Packed(31, 12, 2021), -14700}}),
              1e-6);
  // A loss gives a negative rate, as exact as a gain's although the iteration
  // takes half steps below a factor of 1.
  EXPECT_NEAR(RateOf({{Packed(2, 1, 2021), 1000}, {Packed(2, 1, 2022), -900}}), -10.0, 1e-9);
}

TEST(EffRente, SingleFlowEndsAtTheStartingFactor) {
  bool ok = false;
  const double rate = RateOf({{Packed(2, 1, 2021), 1000}}, &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(rate, (std::exp(360 * std::log(1.0000001)) - 1) * 100, 1e-12);
}

TEST(EffRente, NoFlowsIsZeroAndFine) {
  TEffRente e;
  ASSERT_TRUE(e.AllocFlows());
  double rate = -1;
  EXPECT_TRUE(e.EffectiveRate(rate));
  EXPECT_EQ(rate, 0);
}

TEST(EffRente, OverflowAndHugeAmountsFail) {
  TEffRente e;
  ASSERT_TRUE(e.AllocFlows());
  const TPackedDate d = Packed(2, 1, 2021);
  for (int i = 0; i < TEffRente::kMaxFlows; ++i) ASSERT_TRUE(e.AddFlow(d, 1));
  EXPECT_FALSE(e.AddFlow(d, -1));
  double rate = -1;
  EXPECT_FALSE(e.EffectiveRate(rate));
  EXPECT_EQ(rate, 0);

  ASSERT_TRUE(e.AllocFlows());  // a new calculation starts clean
  EXPECT_TRUE(e.AddFlow(d, 1000));
  EXPECT_FALSE(e.AddFlow(Packed(2, 1, 2022), -5e12));
  EXPECT_FALSE(e.EffectiveRate(rate));
}

TEST(EffRente, ExplosiveGrowthFails) {
  bool ok = true;
  // Tenfold in a day is beyond any yearly rate the engine reports.
  RateOf({{Packed(1, 1, 2021), 1}, {Packed(2, 1, 2021), -1e9}}, &ok);
  EXPECT_FALSE(ok);
  // The rate exists, only beyond reach: that is a growth too large, where
  // flows that keep one sign of value at every growth have no rate at all.
  for (const bool beyond : {true, false}) {
    TEffRente e;
    ASSERT_TRUE(e.AllocFlows());
    e.AddFlow(Packed(1, 1, 2021), 1);
    e.AddFlow(Packed(2, 1, 2021), beyond ? -1e9 : 1e9);
    double rate = -1;
    EXPECT_FALSE(e.EffectiveRate(rate));
    EXPECT_EQ(e.RateExists(), beyond);
  }
}

TEST(EffRente, CopiesShareNoFlowList) {
  TEffRente e;
  ASSERT_TRUE(e.AllocFlows());
  e.AddFlow(Packed(2, 1, 2021), 1000);
  TEffRente copy(e);
  double rate = -1;
  EXPECT_TRUE(copy.EffectiveRate(rate));  // no list: no flows
  EXPECT_EQ(rate, 0);
}

}  // namespace
}  // namespace ostrel32
