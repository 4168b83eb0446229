// Threads that wait between the sort's steps for the next piece of work:
// handing a piece to one costs a wake-up, not the start and end of a
// thread, so that even a small chunk of lines is worth sorting on several.
// A thread is made when none is waiting, up to the most SetWorkerThreads
// allows, and then waits in turn; they are never ended (the process's end
// ends them).
#ifndef SORTER_ENGINE_WORKER_THREADS_H_
#define SORTER_ENGINE_WORKER_THREADS_H_

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

// From here on at most `most` worker threads are made in all (0: none),
// each on a stack of `stack_bytes`; those made already stay. By default
// 64, on stacks of kWorkerStackBytes.
void SetWorkerThreads(int most, size_t stack_bytes);

// The stack of a worker thread unless SetWorkerThreads says otherwise: the
// deepest work handed to one (a sort of records, whose recursion is
// bounded, and the order's comparisons) takes a small part of it.
constexpr size_t kWorkerStackBytes = size_t{1} << 20;

// A piece of work handed to a worker thread, and whether it is done.
class WorkerJob {
 public:
  explicit WorkerJob(std::function<void()> work) : work_(std::move(work)) {}
  WorkerJob(const WorkerJob&) = delete;
  WorkerJob& operator=(const WorkerJob&) = delete;

  // Hands the work to a waiting worker thread, or to a new one when none
  // waits. False when no thread (or no memory for one) can be had, or the
  // most SetWorkerThreads allows are all busy; the work is then not done.
  // Throws nothing.
  bool Start();

  // Waits until the work handed over by Start is done. The work must not
  // throw.
  void Wait();

 private:
  friend struct Worker;
  void Finish();

  std::function<void()> work_;
  std::mutex lock_;
  std::condition_variable finished_;
  bool done_ = false;
};

#endif  // SORTER_ENGINE_WORKER_THREADS_H_
