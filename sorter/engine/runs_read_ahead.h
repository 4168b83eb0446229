// Runs of a merge read ahead on threads of their own: each run is read
// back in blocks, cut into lines and each line's first order key bytes
// found while the merge takes the lines of the block before. A run has two
// blocks, the merge taking its lines from one while the reading thread
// fills the other; together they take a read block a run, shared in
// proportion to the runs' sizes (a run twice the size of another is taken
// from twice as fast). The merge's thread then only chooses lines and
// writes them.
#ifndef SORTER_ENGINE_RUNS_READ_AHEAD_H_
#define SORTER_ENGINE_RUNS_READ_AHEAD_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "sorter/order/line_order.h"
#include "sorter/engine/worker_threads.h"
#include "textio/bytes/byte_file.h"

// A line read ahead: its text and the first sixteen bytes of its order key
// with where it ends, as FirstKeyWords gives them.
struct AheadLine {
  std::string_view text;
  uint64_t words[2];
  unsigned ended_in;
};

// The room a block of a run grows to when it is full and holds no whole
// line (a line longer than the block): four times the room, or the room
// and what is `left` of the run to read when that is less.
size_t GrownRoom(size_t full, int64_t left);

// Bytes `from` to `to` of scratch file `file`: whole lines, each ended by
// the line end.
struct AheadPart {
  ByteFile* file;
  int64_t from;
  int64_t to;
};

class RunsReadAhead {
 public:
  // Starts reading `parts`, whose lines end with `line_end`, with blocks
  // of `block` bytes a part (a line longer than its half grows it), keyed
  // by `order`, on up to `threads` threads of its own (at least one).
  // Throws std::bad_alloc where the blocks' memory cannot be had, and
  // std::system_error where no thread can be had to read on (the threads
  // started are then stopped).
  RunsReadAhead(const std::vector<AheadPart>& parts, char line_end, size_t block,
                const LineOrder& order, int threads);
  // Stops the reading threads and waits for them.
  ~RunsReadAhead();
  RunsReadAhead(const RunsReadAhead&) = delete;
  RunsReadAhead& operator=(const RunsReadAhead&) = delete;

  // The next line of part `part`, valid until the next call for that part;
  // nullptr at the part's end. Returns kNoError or the error number of a
  // read of the part (a part cut short gives kReadFault). Throws the
  // std::bad_alloc of a reading thread that ran out of memory, when the
  // part it read is reached.
  DosError Next(size_t part, const AheadLine** line);

 private:
  struct Half;
  struct Run;
  void Read();
  void Fill(Run& run);
  void StopReading();

  const LineOrder& order_;
  char line_end_;
  std::vector<std::unique_ptr<Run>> runs_;
  std::mutex lock_;
  std::condition_variable for_reading_;  // a half to fill, or the end
  std::condition_variable for_lines_;    // a half filled
  // The runs whose next half is to be filled, in the order they came to
  // it: the first of them is the first the merge will need.
  std::deque<size_t> to_fill_;
  size_t wake_at_ = 1;
  size_t readers_waiting_ = 0;
  bool merge_waits_ = false;
  bool stop_ = false;
  std::vector<std::unique_ptr<WorkerJob>> readers_;
};

#endif  // SORTER_ENGINE_RUNS_READ_AHEAD_H_
