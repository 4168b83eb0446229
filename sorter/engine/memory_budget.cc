#include "sorter/engine/memory_budget.h"

#include <algorithm>

#include "sorter/engine/worker_threads.h"
#include "textio/bytes/byte_file.h"
#include "textio/host/host.h"

namespace {

// The buffer when none is given: half the physical memory (the rest is
// the system's and other programs'), or this when the host does not tell.
constexpr uint64_t kDefaultBufferWhenUnknown = uint64_t{1} << 30;
// The merge's read blocks take a quarter of the buffer, at least the
// least: as many runs merged at once as that holds in blocks of at least
// kLeastRunBlock, up to kMostMergeFanIn (each pass less writes every line
// once less), in blocks of at most kMostRunBlock.
constexpr uint64_t kLeastMergeReading = uint64_t{512} << 10;
constexpr size_t kLeastRunBlock = size_t{8} << 10;
constexpr size_t kMostRunBlock = size_t{1} << 20;
constexpr size_t kLeastMergeFanIn = 8;
constexpr size_t kMostMergeFanIn = 64;
// What a worker thread takes besides its stack: the guard page below it
// and the host's record of the thread.
constexpr size_t kThreadOverhead = size_t{64} << 10;
// What the chunk's two tables (text and records) take beyond the buffer:
// each is mapped in whole large pages with one more to align them, and
// while one grows it holds its old and new memory at once.
constexpr uint64_t kChunkTablesSlack = 2 * 2 * 2 * uint64_t{kHostLargePageSize};
// The address space the allocator reserves for each arena besides the
// process's first (a 64-bit glibc heap), whether or not it is used.
constexpr uint64_t kArenaReserve = uint64_t{64} << 20;

}  // namespace

MergeShare MergeShareOf(uint64_t buffer) {
  MergeShare share;
  const uint64_t reading = std::max(buffer / 4, kLeastMergeReading);
  share.read_block = static_cast<size_t>(
      std::clamp<uint64_t>(reading / kMostMergeFanIn, kLeastRunBlock, kMostRunBlock));
  share.fan_in = static_cast<size_t>(
      std::clamp<uint64_t>(reading / share.read_block, kLeastMergeFanIn, kMostMergeFanIn));
  return share;
}

size_t MergeBytes(const MergeShare& share) {
  return share.fan_in * share.read_block + kByteWriterBlock;
}

size_t MergeInputBlock(uint64_t buffer, size_t inputs) {
  return static_cast<size_t>(std::clamp<uint64_t>(buffer / 2 / std::max<size_t>(inputs, 1),
                                                  kLeastRunBlock, kMostRunBlock));
}

size_t PartsMemory(size_t merge_bytes) { return std::min(merge_bytes, kEnoughPartsMemory); }

MemoryBudget DecideMemoryBudget(const MemoryLimits& limits, const MemoryWishes& wishes) {
  MemoryBudget budget;
  const uint64_t room = limits.room;
  const bool limited = room != UINT64_MAX;
  // The buffer: as -S says, by default half the physical memory; either
  // way at most a third of the room the limits leave: the chunk grows by
  // copying, holding old and new at once (two thirds at most), and the
  // last third is the threads' and everything else's. At least
  // kLeastBuffer.
  uint64_t buffer = wishes.buffer != 0    ? wishes.buffer
                    : limits.physical == 0 ? kDefaultBufferWhenUnknown
                                           : limits.physical / 2;
  if (limited) buffer = std::min(buffer, room / 3);
  budget.buffer = std::max(buffer, kLeastBuffer);
  // The merge's blocks come out of the buffer; the lines have the rest, at
  // least half.
  budget.merge = MergeShareOf(budget.buffer);
  budget.lines = std::max<uint64_t>(
      budget.buffer - std::min<uint64_t>(budget.buffer, MergeBytes(budget.merge)),
      budget.buffer / 2);

  // The threads: the calling one and up to one worker for each other
  // thread wanted (a sort in parts hands every part to a worker, the
  // calling thread writing them), each on a stack of kWorkerStackBytes.
  const int wanted = std::max(wishes.threads, 1);
  int workers = wanted < 2 ? 0 : wanted;
  int extra_arenas = workers;
  if (limited) {
    // Where a limit is set, the threads come out of what the chunk leaves
    // at its largest (twice the buffer, as it grows by copying, and its
    // tables' slack), of half of it: the other half is for what no share
    // counts (the libraries' memory, the allocator's own pages, the
    // order's tables, the input's and output's buffers).
    const uint64_t chunk_peak = 2 * budget.buffer + kChunkTablesSlack;
    const uint64_t share = room > chunk_peak ? (room - chunk_peak) / 2 : 0;
    const uint64_t each = kWorkerStackBytes + kThreadOverhead;
    workers = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(workers), share / each));
    // One worker alone gains nothing over the calling thread doing the
    // work.
    if (workers < 2) workers = 0;
    // Each arena beyond the first reserves its address space: as many as
    // the rest of the share holds, the threads beyond sharing them.
    const uint64_t arena_share = share - static_cast<uint64_t>(workers) * each;
    extra_arenas = static_cast<int>(
        std::min<uint64_t>(static_cast<uint64_t>(workers), arena_share / kArenaReserve));
  }
  budget.threads = workers == 0 ? 1 : std::min(wanted, workers);
  budget.worker_threads = workers;
  budget.worker_stack = kWorkerStackBytes;
  // One arena for each thread at most, the calling thread's included.
  budget.arenas = 1 + extra_arenas;
  return budget;
}

void UseThreadShares(const MemoryBudget& budget) {
  HostLimitAllocatorArenas(budget.arenas);
  SetWorkerThreads(budget.worker_threads, budget.worker_stack);
}
