#include "sorter/engine/parallel_for.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Every record is handled once, by as many threads as asked for while the
// parts are long enough, and by the caller alone below that.
TEST(OnThreadsTest, EachRecordOnceOnTheThreadsAskedFor) {
  struct Case {
    int records, threads;
    size_t least;
    int parts;
  };
  for (const Case c : {Case{1000, 1, 10, 1}, Case{1000, 4, 10, 4}, Case{1000, 3, 10, 3},
                       Case{1000, 8, 400, 4}, Case{5, 8, 10, 1}}) {
    std::vector<int> records(static_cast<size_t>(c.records), 0);
    std::atomic<int> parts = 0;
    ParallelFor(records.data(), records.data() + records.size(), c.threads, c.least, SplitInHalves<int>,
              [&](int* from, int* to) {
                for (int* r = from; r != to; ++r) ++*r;
                ++parts;
              });
    EXPECT_EQ(c.parts, parts.load()) << c.records << " records, " << c.threads << " threads";
    EXPECT_EQ(c.records, std::accumulate(records.begin(), records.end(), 0));
    EXPECT_EQ(1, *std::min_element(records.begin(), records.end()));
  }
}

// Memory that runs out on another thread reaches the caller as it would
// on its own, after every part has been done; the same on the caller's
// own part.
TEST(OnThreadsTest, MemoryRunningOutOnAThreadReachesTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  for (const bool on_caller : {false, true}) {
    std::vector<int> records(1 << 16, 0);
    std::atomic<int> done = 0;
    EXPECT_THROW(ParallelFor(records.data(), records.data() + records.size(), 4, 1024, SplitInHalves<int>,
                           [&](int*, int*) {
                             ++done;
                             if ((std::this_thread::get_id() == caller) == on_caller)
                               throw std::bad_alloc();
                           }),
                 std::bad_alloc)
        << (on_caller ? "on the caller" : "on a worker");
    EXPECT_EQ(4, done.load());
  }
}

}  // namespace
