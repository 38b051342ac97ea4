#include <gtest/gtest.h>

#include <memory>

#include "library/objects/HandleTable.h"

namespace kor {
namespace {

struct TTracked {
  explicit TTracked(int* destroyed) : destroyed_(destroyed) {}
  ~TTracked() { ++*destroyed_; }
  int value = 7;
  int* destroyed_;
};

TEST(HandleTable, AnObjectOutlivesTheRemovalOfItsHandleWhileACallRuns) {
  int destroyed = 0;
  THandleTable<TTracked> table;
  const uint32_t h = table.Add(std::make_unique<TTracked>(&destroyed));
  {
    const auto running = table.Find(h);
    ASSERT_TRUE(running);
    table.Remove(h);  // as from another thread, in the middle of the call
    EXPECT_FALSE(table.Find(h));
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(running->value, 7);
  }
  EXPECT_EQ(destroyed, 1);

  // Without a running call the object goes with its handle; numbers are not reused.
  const uint32_t next = table.Add(std::make_unique<TTracked>(&destroyed));
  EXPECT_NE(next, h);
  table.Remove(next);
  EXPECT_EQ(destroyed, 2);
  table.Remove(next);
  EXPECT_FALSE(table.Find(0));
}

}  // namespace
}  // namespace kor
