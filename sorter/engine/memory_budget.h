// The one place the memory of a sort is shared out: from the limits the
// host sets on the process and the options, DecideMemoryBudget gives the
// buffer (the chunk's lines and the merge's read blocks, which the runs
// read ahead share), the merge's fan-in, the blocks of an output made in
// parts, the threads with their stacks and the allocator's arenas. Each
// margin is written beside the rule that takes it, in memory_budget.cc.
#ifndef SORTER_ENGINE_MEMORY_BUDGET_H_
#define SORTER_ENGINE_MEMORY_BUDGET_H_

#include <cstddef>
#include <cstdint>

// What the host allows.
struct MemoryLimits {
  uint64_t room = UINT64_MAX;  // what the process's limits leave (MemoryRoom)
  uint64_t physical = 0;       // the machine's memory, 0 when unknown
};

// What the options ask for.
struct MemoryWishes {
  uint64_t buffer = 0;  // -S in bytes, 0 when not given
  int threads = 1;      // --parallel, or the default for the machine
};

// The merge's share: as many runs merged at once (at least 2), each read
// in blocks of `read_block` bytes.
struct MergeShare {
  size_t read_block = 0;
  size_t fan_in = 2;
};

// The shares.
struct MemoryBudget {
  uint64_t buffer = 0;        // the lines of the chunk and the merge's blocks
  uint64_t lines = 0;         // of the buffer, the chunk's lines
  MergeShare merge;           // of the buffer, the merge's blocks
  int threads = 1;            // the sort's threads, the calling one included
  int worker_threads = 0;     // the most worker threads made (SetWorkerThreads)
  size_t worker_stack = 0;    // each one's stack
  int arenas = 1;             // the most allocator arenas
};

// A buffer below this is raised to it: the tables of a few thousand
// lines, and room for the merge. The lines have half of it at least.
constexpr uint64_t kLeastBuffer = uint64_t{1} << 20;

// Inputs are read in blocks of at most this, straight into the chunk, and
// of at least kLeastReadBlock, also where the buffer is nearly full or a
// line is longer than the buffer.
constexpr uint64_t kReadBlock = uint64_t{1} << 20;
constexpr uint64_t kLeastReadBlock = uint64_t{64} << 10;
// The result is written in blocks of this.
constexpr size_t kWriteBlock = size_t{64} << 10;
// The memory that lets every thread make a part or two of an output ahead
// of the one being written (PutPartsInOrder): more gains little.
constexpr size_t kEnoughPartsMemory = size_t{8} << 20;

// The shares for `limits` and `wishes`. Throws nothing.
MemoryBudget DecideMemoryBudget(const MemoryLimits& limits, const MemoryWishes& wishes);

// The merge's share of a buffer of `buffer` bytes (also of one lowered
// where memory ran out).
MergeShare MergeShareOf(uint64_t buffer);

// The memory a merge of `share` takes on top of the chunk's: a read block
// for each run merged at once and the block the merged lines are written
// through.
size_t MergeBytes(const MergeShare& share);

// The read block of each of `inputs` inputs merged as they are (-m): half
// the buffer `buffer` shared among them, within the merge's least and most
// blocks.
size_t MergeInputBlock(uint64_t buffer, size_t inputs);

// The memory for the blocks of an output made in parts on threads, within
// `merge_bytes` (the merge's memory, which is free while no merge runs).
size_t PartsMemory(size_t merge_bytes);

// Hands the threads their shares: the most worker threads and their stacks
// (SetWorkerThreads), the allocator's arenas (HostLimitAllocatorArenas).
// Call it before a worker thread starts.
void UseThreadShares(const MemoryBudget& budget);

#endif  // SORTER_ENGINE_MEMORY_BUDGET_H_
