#include "sorter/engine/ordered_parts.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "sorter/engine/worker_threads.h"

namespace {

// Full blocks a part may have waiting before its maker waits too.
constexpr size_t kBlocksAhead = 2;

// What a put gives back once the work has stopped elsewhere; never seen
// by the caller.
constexpr DosError kStopped = kWriteFault;

struct Block {
  unsigned char* bytes = nullptr;  // in the pool
  size_t size = 0;
  bool ahead = false;  // queued before its part was being written
};

struct PartQueue {
  std::deque<Block> blocks;
  bool done = false;
};

// What the threads share, under `lock`.
struct Shared {
  size_t block = 0;
  const MakePart* make = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<PartQueue> parts;
  // The blocks, in one piece of memory whose pages are touched only as
  // blocks are first used, and given back whole at the end.
  std::unique_ptr<unsigned char[]> pool;
  std::vector<unsigned char*> free_blocks;
  size_t next_part = 0;   // the next part a thread takes
  size_t written = 0;     // parts written whole
  size_t blocks_ahead = 0;  // queued by the parts after it
  size_t most_ahead = 0;
  bool stop = false;      // a part failed, `out` failed, or a thread threw
  int error = 0;          // the first part's own failure
  std::exception_ptr thrown;
};

// A thread's writer: its full blocks go to the queue of part `part`.
struct Maker {
  Shared* shared;
  size_t part = 0;
};

unsigned char* TakeFreeBlock(Shared& s) {
  unsigned char* bytes = s.free_blocks.back();
  s.free_blocks.pop_back();
  return bytes;
}

// The sink of a maker's writer: the block is copied into one of the
// queue's. A part being written waits while its queue is full; the others
// wait while the blocks ahead of it take all there is.
DosError QueueBlock(void* to, const unsigned char* bytes, size_t size) {
  Maker& maker = *static_cast<Maker*>(to);
  Shared& s = *maker.shared;
  PartQueue& queue = s.parts[maker.part];
  std::unique_lock<std::mutex> held(s.lock);
  s.changed.wait(held, [&] {
    return s.stop || (maker.part == s.written ? queue.blocks.size() <= kBlocksAhead
                                              : s.blocks_ahead < s.most_ahead);
  });
  if (s.stop) return kStopped;
  if (maker.part != s.written) ++s.blocks_ahead;
  Block block{TakeFreeBlock(s), size, maker.part != s.written};
  held.unlock();
  std::memcpy(block.bytes, bytes, size);
  held.lock();
  queue.blocks.push_back(std::move(block));
  s.changed.notify_all();
  return kNoError;
}

// Takes parts in turn and makes each, until none is left or the work
// stops.
void MakeParts(Shared& s) {
  Maker maker{&s};
  ByteWriter writer;
  StartWritingTo(writer, QueueBlock, &maker, s.block);
  for (;;) {
    {
      std::lock_guard<std::mutex> held(s.lock);
      if (s.stop || s.next_part == s.parts.size()) return;
      maker.part = s.next_part++;
    }
    writer.fill = 0;
    writer.error = kNoError;
    int err = (*s.make)(maker.part, writer);
    if (err == 0) err = FlushBytes(writer);
    std::lock_guard<std::mutex> held(s.lock);
    if (err != 0 && !s.stop) {
      s.stop = true;
      s.error = err;
    }
    s.parts[maker.part].done = true;
    s.changed.notify_all();
  }
}

// MakeParts on a thread of its own: what it throws stops the work and is
// kept for the caller.
void MakePartsCatching(Shared& s) {
  try {
    MakeParts(s);
  } catch (...) {
    std::lock_guard<std::mutex> held(s.lock);
    if (!s.thrown) s.thrown = std::current_exception();
    s.stop = true;
    s.changed.notify_all();
  }
}

// Puts `bytes` through `out` as they are, after what it holds.
void WriteThrough(ByteWriter& out, const unsigned char* bytes, size_t size) {
  if (FlushBytes(out) != kNoError) return;
  out.error = out.sink(out.to, bytes, size);
}

// Writes the parts' blocks in order as they come, until every part is
// written or the work stops.
void WriteParts(Shared& s, ByteWriter& out) {
  std::unique_lock<std::mutex> held(s.lock);
  while (s.written < s.parts.size()) {
    PartQueue& queue = s.parts[s.written];
    s.changed.wait(held, [&] { return s.stop || !queue.blocks.empty() || queue.done; });
    if (s.stop) return;
    if (queue.blocks.empty()) {
      ++s.written;
      s.changed.notify_all();
      continue;
    }
    Block block = std::move(queue.blocks.front());
    queue.blocks.pop_front();
    s.changed.notify_all();
    held.unlock();
    WriteThrough(out, block.bytes, block.size);
    held.lock();
    s.free_blocks.push_back(block.bytes);
    if (block.ahead) --s.blocks_ahead;
    if (out.error != kNoError) {
      s.stop = true;
      s.changed.notify_all();
      return;
    }
  }
}

}  // namespace

size_t LeastPartsMemory(int threads, size_t block) {
  // Each thread's writer, the part being written's queue and the block
  // being written.
  return (static_cast<size_t>(std::max(threads, 0)) + kBlocksAhead + 2) * block;
}

int PutPartsInOrder(size_t count, int threads, size_t block, size_t memory, ByteWriter& out,
                    const MakePart& make) {
  Shared s;
  std::vector<std::unique_ptr<WorkerJob>> makers;
  // Every maker started ends before this returns or throws.
  auto stop_and_wait = [&] {
    {
      std::lock_guard<std::mutex> held(s.lock);
      s.stop = true;
      s.changed.notify_all();
    }
    for (const std::unique_ptr<WorkerJob>& maker : makers) maker->Wait();
  };
  if (threads >= 2 && count >= 2) {
    s.block = block;
    s.make = &make;
    s.parts = std::vector<PartQueue>(count);
    const size_t least = LeastPartsMemory(threads, block);
    s.most_ahead = memory > least ? (memory - least) / block : 0;
    // Blocks in use: those queued ahead, the queue of the part being
    // written with the one being added, and the one being written.
    const size_t blocks = s.most_ahead + kBlocksAhead + 2;
    // Where that memory is not there, the calling thread does the work.
    s.pool.reset(new (std::nothrow) unsigned char[blocks * block]);
    for (size_t i = blocks; s.pool && i-- > 0;) s.free_blocks.push_back(s.pool.get() + i * block);
    // Room for every maker first: one started is always waited for.
    makers.reserve(static_cast<size_t>(threads));
    try {
      for (int i = 0; s.pool && i < threads && static_cast<size_t>(i) < count; ++i) {
        makers.push_back(std::make_unique<WorkerJob>([&s] { MakePartsCatching(s); }));
        if (!makers.back()->Start()) {
          makers.pop_back();
          break;  // the threads there are do the work
        }
      }
    } catch (...) {
      stop_and_wait();
      throw;
    }
  }
  if (makers.empty()) {
    for (size_t part = 0; part < count && out.error == kNoError; ++part) {
      if (int err = make(part, out)) return out.error != kNoError ? 0 : err;
    }
    return 0;
  }
  try {
    WriteParts(s, out);
  } catch (...) {
    stop_and_wait();
    throw;
  }
  stop_and_wait();
  if (s.thrown) std::rethrow_exception(s.thrown);
  if (out.error != kNoError) return 0;
  return s.error;
}
