// Work on a range of records split into parts handled at once, each part
// on a worker thread of its own (worker_threads.h), the calling thread
// taking one of them. What a part's work throws (memory that runs out)
// reaches the caller as if the calling thread had done that part itself,
// once every part has ended.
#ifndef SORTER_ENGINE_PARALLEL_FOR_H_
#define SORTER_ENGINE_PARALLEL_FOR_H_

#include <cstddef>
#include <exception>

#include "sorter/engine/worker_threads.h"

// The split of ParallelFor that cuts a range of records (or of pieces,
// parts or threads) in the middle.
template <typename Record>
Record* SplitInHalves(Record* first, Record* last) { return first + (last - first) / 2; }

// Runs `work(from, to)` on parts of `first` to `last` at once, on up to
// `threads` threads; `split(from, to)` gives the place between two parts
// of a range, which is split only while it holds `least` records or more
// (below, a thread costs more than it saves). Where no thread can be had,
// the calling thread does the part itself. An exception a part throws is
// thrown here once every part has ended (of several, one); the other
// parts run to their end.
template <typename Record, typename Split, typename Work>
void ParallelFor(Record* first, Record* last, int threads, size_t least, const Split& split,
               const Work& work) {
  const size_t count = static_cast<size_t>(last - first);
  if (threads < 2 || count < least || count < 2) {
    work(first, last);
    return;
  }
  Record* const middle = split(first, last);
  const int here = threads / 2;
  std::exception_ptr failed;
  auto rest = [&] {
    try {
      ParallelFor(middle, last, threads - here, least, split, work);
    } catch (...) {
      failed = std::current_exception();
    }
  };
  WorkerJob other(rest);
  if (!other.Start()) {
    ParallelFor(first, middle, 1, least, split, work);
    rest();
    if (failed) std::rethrow_exception(failed);
    return;
  }
  try {
    ParallelFor(first, middle, here, least, split, work);
  } catch (...) {
    other.Wait();
    throw;
  }
  other.Wait();
  if (failed) std::rethrow_exception(failed);
}

#endif  // SORTER_ENGINE_PARALLEL_FOR_H_
