#include "sorter/engine/worker_threads.h"

#include <new>
#include <vector>

#include "textio/host/host.h"

// A worker thread: it runs the job it is given, then waits for the next.
struct Worker {
  std::condition_variable given;
  WorkerJob* job = nullptr;  // under the pool's lock
  void Serve();
};

namespace {

// The workers waiting for a job, under `lock`. Kept for the whole run:
// they are never destroyed, so that no thread outlives what it uses.
struct Pool {
  std::mutex lock;
  std::vector<Worker*> waiting;
  int made = 0;  // the workers alive
  int most = 64;
  size_t stack_bytes = kWorkerStackBytes;
};

Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

void ServeWorker(void* worker) { static_cast<Worker*>(worker)->Serve(); }

}  // namespace

void SetWorkerThreads(int most, size_t stack_bytes) {
  Pool& pool = ThePool();
  const std::lock_guard<std::mutex> held(pool.lock);
  pool.most = most < 0 ? 0 : most;
  pool.stack_bytes = stack_bytes;
}

void Worker::Serve() {
  Pool& pool = ThePool();
  for (;;) {
    WorkerJob* next = nullptr;
    {
      std::unique_lock<std::mutex> held(pool.lock);
      given.wait(held, [&] { return job != nullptr; });
      next = job;
      job = nullptr;
    }
    next->work_();
    // Waiting again before the job is told done: the thread that waits
    // for it finds this one waiting for its next. Where the list of those
    // waiting cannot grow (no memory), this thread ends instead.
    bool waits = true;
    {
      const std::lock_guard<std::mutex> held(pool.lock);
      try {
        pool.waiting.push_back(this);
      } catch (const std::bad_alloc&) {
        waits = false;
        --pool.made;
      }
    }
    next->Finish();
    if (!waits) {
      delete this;
      return;
    }
  }
}

void WorkerJob::Finish() {
  const std::lock_guard<std::mutex> held(lock_);
  done_ = true;
  finished_.notify_one();
}

bool WorkerJob::Start() {
  Pool& pool = ThePool();
  size_t stack_bytes = 0;
  {
    const std::lock_guard<std::mutex> held(pool.lock);
    if (!pool.waiting.empty()) {
      Worker* worker = pool.waiting.back();
      pool.waiting.pop_back();
      worker->job = this;
      worker->given.notify_one();
      return true;
    }
    if (pool.made >= pool.most) return false;
    ++pool.made;
    stack_bytes = pool.stack_bytes;
  }
  Worker* worker = new (std::nothrow) Worker;
  if (worker != nullptr) {
    worker->job = this;
    if (HostStartThread(ServeWorker, worker, stack_bytes) == kNoError) return true;
    // No thread (or no memory for one) to be had.
    delete worker;
  }
  const std::lock_guard<std::mutex> held(pool.lock);
  --pool.made;
  return false;
}

void WorkerJob::Wait() {
  std::unique_lock<std::mutex> held(lock_);
  finished_.wait(held, [&] { return done_; });
}
