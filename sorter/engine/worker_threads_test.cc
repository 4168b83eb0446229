#include "sorter/engine/worker_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Jobs run on a thread other than the caller's, are done when Wait
// returns, and one after the other are run by the same waiting thread
// rather than by a new one each.
TEST(WorkerThreadsTest, JobsRunElsewhereOnThreadsThatWaitForTheNext) {
  std::set<std::thread::id> ran_on;
  for (int i = 0; i < 100; ++i) {
    std::thread::id id;
    int done = 0;
    WorkerJob job([&] {
      id = std::this_thread::get_id();
      done = i + 1;
    });
    ASSERT_TRUE(job.Start());
    job.Wait();
    EXPECT_EQ(i + 1, done);
    EXPECT_NE(std::this_thread::get_id(), id);
    ran_on.insert(id);
  }
  EXPECT_LE(ran_on.size(), 2u);
}

// Jobs handed out at once each get a thread: none waits for another.
TEST(WorkerThreadsTest, JobsAtOnceRunAtOnce) {
  constexpr int kJobs = 6;
  std::mutex lock;
  std::condition_variable arrived;
  int here = 0;
  std::vector<std::unique_ptr<WorkerJob>> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(std::make_unique<WorkerJob>([&] {
      std::unique_lock<std::mutex> held(lock);
      ++here;
      arrived.notify_all();
      // Each job ends only once every job has begun.
      arrived.wait(held, [&] { return here == kJobs; });
    }));
    ASSERT_TRUE(jobs.back()->Start());
  }
  for (auto& job : jobs) job->Wait();
  EXPECT_EQ(kJobs, here);
}

// Beyond the most SetWorkerThreads allows, busy at once, a job is refused
// (its caller does the work), as where the host has no thread to give; a
// worker that is free again takes the next.
TEST(WorkerThreadsTest, NoMoreThreadsThanAllowed) {
  // More than every test before has made, so that none waits unused.
  constexpr int kMost = 12;
  SetWorkerThreads(kMost, size_t{256} << 10);
  std::mutex lock;
  std::condition_variable changed;
  int here = 0;
  bool go = false;
  std::vector<std::unique_ptr<WorkerJob>> jobs;
  for (int i = 0; i < kMost; ++i) {
    jobs.push_back(std::make_unique<WorkerJob>([&] {
      std::unique_lock<std::mutex> held(lock);
      ++here;
      changed.notify_all();
      changed.wait(held, [&] { return go; });
    }));
    ASSERT_TRUE(jobs.back()->Start());
  }
  bool extra_ran = false;
  WorkerJob extra([&] { extra_ran = true; });
  EXPECT_FALSE(extra.Start());
  // One more allowed, but on a stack no host can give: refused too, and
  // the one it would have been is still to be had.
  SetWorkerThreads(kMost + 1, size_t{1} << 50);
  WorkerJob no_stack([&] { extra_ran = true; });
  EXPECT_FALSE(no_stack.Start());
  SetWorkerThreads(kMost + 1, size_t{256} << 10);
  bool one_more_ran = false;
  WorkerJob one_more([&] { one_more_ran = true; });
  const bool started = one_more.Start();
  EXPECT_TRUE(started);
  if (started) one_more.Wait();
  EXPECT_EQ(started, one_more_ran);
  {
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return here == kMost; });
    go = true;
    changed.notify_all();
  }
  for (auto& job : jobs) job->Wait();
  EXPECT_FALSE(extra_ran);
  WorkerJob again([&] { extra_ran = true; });
  ASSERT_TRUE(again.Start());
  again.Wait();
  EXPECT_TRUE(extra_ran);
  SetWorkerThreads(64, kWorkerStackBytes);
}

}  // namespace
