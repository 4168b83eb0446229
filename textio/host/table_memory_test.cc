#include "textio/host/table_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "textio/host/host.h"

namespace {

// A table of small pages grows keeping what it holds, zero beyond (where
// the host moves pages; else it says it cannot and stays as it was); one
// of large pages, whose start must stay aligned, never grows in place.
TEST(TableMemoryTest, GrowsSmallPagesInPlaceKeepingWhatTheyHold) {
  TableMemory small;
  ASSERT_EQ(kNoError, MapTableMemory(100000, &small, TablePages::kSmall));
  ASSERT_GE(small.size, 100000u);
  for (size_t i = 0; i < small.size; ++i) small.data[i] = static_cast<unsigned char>(i * 7 + 1);
  const size_t before = small.size;
  const DosError grown = GrowTableMemory(&small, 5 * before);
  if (HostBacksMemoryWhenWritten()) {
    ASSERT_EQ(kNoError, grown);
    EXPECT_GE(small.size, 5 * before);
    bool kept = true;
    for (size_t i = 0; i < before; ++i) kept = kept && small.data[i] == static_cast<unsigned char>(i * 7 + 1);
    EXPECT_TRUE(kept);
    bool zero = true;
    for (size_t i = before; i < small.size; ++i) zero = zero && small.data[i] == 0;
    EXPECT_TRUE(zero);
  } else {
    EXPECT_EQ(kNotEnoughMemory, grown);
    EXPECT_EQ(before, small.size);
  }
  EXPECT_EQ(kNotEnoughMemory, GrowTableMemory(&small, small.size));  // no more asked for
  UnmapTableMemory(&small);
  EXPECT_EQ(kNotEnoughMemory, GrowTableMemory(&small, 4096));  // none held

  TableMemory large;
  ASSERT_EQ(kNoError, MapTableMemory(kHostLargePageSize, &large, TablePages::kLarge));
  unsigned char* const data = large.data;
  EXPECT_EQ(kNotEnoughMemory, GrowTableMemory(&large, 4 * kHostLargePageSize));
  EXPECT_EQ(data, large.data);
  EXPECT_EQ(kHostLargePageSize, large.size);
  UnmapTableMemory(&large);
}

}  // namespace
