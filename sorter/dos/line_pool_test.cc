/*
 * Takes the pool from wholly free to used up in a single test, as its state lasts for the whole
 * process.
 */
#include "sorter/dos/line_pool.h"

#include <gtest/gtest.h>

namespace {

TEST(LinePoolTest, AllocateLowersFreeMemoryExactly) {
  EXPECT_EQ(FreeMemory(), kLinePoolSize);
  unsigned char* a = Allocate(81);
  unsigned char* b = Allocate(1);
  EXPECT_EQ(b - a, 81);
  EXPECT_EQ(FreeMemory(), kLinePoolSize - 82);
  // The failing call runs in a child process, leaving pool_used here unchanged.
  EXPECT_EXIT(Allocate(FreeMemory() + 1), ::testing::ExitedWithCode(203), "");
  Allocate(FreeMemory());
  EXPECT_EQ(FreeMemory(), 0);
  Allocate(0);
  EXPECT_EQ(FreeMemory(), 0);
}

}  // namespace
