#include "sorter/engine/memory_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sorter/engine/worker_threads.h"

namespace {

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kNone = UINT64_MAX;

// What a worker thread is counted at: its stack and 64 KiB besides.
constexpr uint64_t kEachWorker = kWorkerStackBytes + 64 * kKiB;
// What the chunk takes at most beyond twice the buffer: its two tables in
// large pages of 2 MiB, with one more to align them, old and new at once.
constexpr uint64_t kTablesSlack = 16 * kMiB;

struct BudgetCase {
  std::string label;
  MemoryLimits limits;
  MemoryWishes wishes;
  uint64_t buffer;
  int threads;
  int arenas;
};

// The shares at limits from tiny to huge, each threshold from just below
// and just above: the buffer at a third of the room, the threads and then
// each arena out of half of what the chunk leaves at twice the buffer.
TEST(MemoryBudgetTest, SharesAtEachLimit) {
  // With -S 1M the chunk takes 2 MiB and its tables' slack at most: eight
  // workers need half the rest to hold eight stacks, an arena more 64 MiB
  // on top.
  const uint64_t eight_workers = 2 * kMiB + kTablesSlack + 2 * 8 * kEachWorker;
  const uint64_t two_workers = 2 * kMiB + kTablesSlack + 2 * 2 * kEachWorker;
  const uint64_t one_more_arena = eight_workers + 2 * 64 * kMiB;
  const std::vector<BudgetCase> cases = {
      {"no limit, physical memory unknown: 1 GiB, every thread its arena",
       {kNone, 0}, {0, 8}, kGiB, 8, 9},
      {"no limit, 1 TiB of memory: half of it", {kNone, 1024 * kGiB}, {0, 8}, 512 * kGiB, 8, 9},
      {"no limit, --parallel=1: no worker, one arena", {kNone, 16 * kGiB}, {0, 1}, 8 * kGiB, 1, 1},
      {"-S below a third of the room: as given",
       {3 * 64 * kMiB + 3, 16 * kGiB}, {64 * kMiB, 8}, 64 * kMiB, 8, 1},
      {"-S just above a third of the room: a third",
       {3 * 64 * kMiB - 3, 16 * kGiB}, {64 * kMiB, 8}, 64 * kMiB - 1, 8, 1},
      {"tiny room: the least buffer, no worker", {3 * kMiB, kGiB}, {0, 8}, kMiB, 1, 1},
      {"room for eight workers' stacks", {eight_workers, kGiB}, {kMiB, 8}, kMiB, 8, 1},
      {"just short of eight: seven", {eight_workers - 1, kGiB}, {kMiB, 8}, kMiB, 7, 1},
      {"room for two workers", {two_workers, kGiB}, {kMiB, 8}, kMiB, 2, 1},
      {"just short of two: the calling thread alone", {two_workers - 1, kGiB}, {kMiB, 8}, kMiB,
       1, 1},
      {"an arena more", {one_more_arena, kGiB}, {kMiB, 8}, kMiB, 8, 2},
      {"just short of an arena more", {one_more_arena - 1, kGiB}, {kMiB, 8}, kMiB, 8, 1},
      {"195 MiB (ulimit -v 200000), -S 1M", {200000 * kKiB, kGiB}, {kMiB, 8}, kMiB, 8, 2},
      {"a large room: an arena for each thread", {64 * kGiB, kGiB}, {kMiB, 8}, kMiB, 8, 9},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.label);
    const MemoryBudget budget = DecideMemoryBudget(c.limits, c.wishes);
    EXPECT_EQ(c.buffer, budget.buffer);
    EXPECT_EQ(c.threads, budget.threads);
    EXPECT_EQ(c.threads < 2 ? 0 : c.threads, budget.worker_threads);
    EXPECT_EQ(c.arenas, budget.arenas);
    EXPECT_EQ(kWorkerStackBytes, budget.worker_stack);
    // The lines and the merge's blocks within the buffer, the lines at
    // least half of it.
    EXPECT_GE(budget.lines, budget.buffer / 2);
    EXPECT_EQ(MergeBytes(MergeShareOf(budget.buffer)), MergeBytes(budget.merge));
    if (budget.lines > budget.buffer / 2) {
      EXPECT_EQ(budget.buffer, budget.lines + MergeBytes(budget.merge));
    }
    // Everything counted fits the room: the chunk at its largest, the
    // stacks and the arenas.
    if (c.limits.room != kNone && budget.threads > 1) {
      const uint64_t counted = 2 * budget.buffer + kTablesSlack +
                               static_cast<uint64_t>(budget.worker_threads) * kEachWorker +
                               static_cast<uint64_t>(budget.arenas - 1) * 64 * kMiB;
      EXPECT_LE(counted, c.limits.room);
    }
  }
}

// The merge reads a quarter of the buffer in 64 blocks, at least 512 KiB
// in all, each block from 8 KiB to 1 MiB.
TEST(MemoryBudgetTest, MergeBlocksFromTheBuffer) {
  struct Row {
    uint64_t buffer;
    size_t read_block;
    size_t fan_in;
  };
  for (const Row& row : std::vector<Row>{{kMiB, 8 * kKiB, 64},
                                         {2 * kMiB + 4 * 64, 8 * kKiB + 1, 64},
                                         {256 * kMiB - 4 * 64, kMiB - 1, 64},
                                         {256 * kMiB, kMiB, 64},
                                         {4 * kGiB, kMiB, 64}}) {
    SCOPED_TRACE(row.buffer);
    const MergeShare share = MergeShareOf(row.buffer);
    EXPECT_EQ(row.read_block, share.read_block);
    EXPECT_EQ(row.fan_in, share.fan_in);
  }
  EXPECT_EQ(64 * 8 * kKiB + kMiB, MergeBytes(MergeShareOf(kMiB)));
  // -m: half the buffer over its inputs, within the same blocks.
  EXPECT_EQ(8 * kKiB, MergeInputBlock(kMiB, 1000));
  EXPECT_EQ(kMiB, MergeInputBlock(64 * kMiB, 2));
  EXPECT_EQ(256 * kKiB, MergeInputBlock(2 * kMiB, 4));
  EXPECT_EQ(kEnoughPartsMemory, PartsMemory(64 * kMiB));
  EXPECT_EQ(kMiB, PartsMemory(kMiB));
}

}  // namespace
