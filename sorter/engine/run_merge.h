// Sorting more lines than memory holds: sorted chunks are written as runs,
// one after the other, to a scratch file; at the end the runs are merged
// `fan_in` at a time into a second scratch file, pass after pass (each pass
// writing into the file the pass before read), until few enough are left
// to be merged with the latest chunk, straight from memory, into the
// output. A line is so written about log(runs) / log(fan_in) + 1 times, and
// two scratch files are open whatever the number of runs: a run is read
// back at its offset. Runs are kept in the order their lines came, only
// neighbours are merged, and among equal keys a line of an earlier run goes
// first, so the whole stays stable. A merge is a tournament: each line out
// takes one comparison for each level of a tree over the runs, most of
// them of the first sixteen bytes of two order keys. Where the memory
// allows, a merge runs in ranges of keys on threads; where it does not, on
// one thread, the runs being read ahead (cut into lines and keyed) on up
// to two more.
//
// The same merge takes inputs whose lines are in order already (-m): each
// a SortedInput the caller reads by its own rules, beside the runs, on one
// thread. Where more inputs are merged than files can be open at once,
// they are merged a batch at a time into runs (AddMergedRun), which are
// then merged with the last batch (MergeRunsAndInputs).
//
// Results: the operations return kNoError or an error number (DosError);
// a status of the caller's is never one. Where memory runs out they throw
// std::bad_alloc, whatever was written of a run being then no run.
#ifndef SORTER_ENGINE_RUN_MERGE_H_
#define SORTER_ENGINE_RUN_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorter/engine/line_chunk.h"
#include "sorter/engine/sorted_output.h"
#include "sorter/order/line_order.h"
#include "textio/bytes/byte_file.h"

// A line of a run kept in memory as it was written, at `offset` from the
// run's start: the lines between samples are found by reading from there.
struct RunSample {
  int64_t offset = 0;
  std::string line;
};

// A run: lines each ended by the SortedRuns's `line_end` at `offset` of scratch
// file `file`, `size` bytes in all, and samples of its lines in order, the
// first line among them, about kRunSampleSpacing bytes apart (lines longer
// than kLongestRunSample are not kept).
struct SortedRun {
  int file = 0;
  int64_t offset = 0;
  int64_t size = 0;
  std::vector<RunSample> samples;
};
constexpr int64_t kRunSampleSpacing = int64_t{16} << 10;
constexpr size_t kLongestRunSample = 256;

// The runs written so far, in the order of the input, and the scratch files
// that hold them (made when first needed).
struct SortedRuns {
  std::string folder;        // where the scratch files are made
  // Ends each line of a run: a byte no line holds (LF where lines end at
  // LF or CR, NUL where they end at NUL).
  char line_end = '\n';
  size_t fan_in = 16;        // the most runs merged at once, at least 2
  size_t read_block = 0;     // the read buffer of each run while merging
  ByteFile files[2];         // host_file -1 until made
  int64_t ends[2] = {0, 0};  // where the next run of each file goes
  int current = 0;           // the file new runs go to
  std::vector<SortedRun> runs;
  uint64_t bytes_written = 0;  // to the scratch files in all
  DosError error = kNoError;   // the first scratch file's failure
  int threads = 1;             // the last merge's, into key ranges at once
};

// The least fan-in that merges: two runs into one.
constexpr size_t kLeastFanIn = 2;

// The memory a merge of `runs` takes on top of the chunk's: a read block
// for each run merged at once and the block the merged lines are written
// through.
size_t MergeMemory(const SortedRuns& runs);

// The parts (SplitChunk, PlanChunkParts) in which a chunk is sorted and
// written on threads: about 512 KiB of text each, at least 32.
size_t ChunkParts(const LineChunk& chunk);

// Sorts `chunk` and writes its lines in that order as a new run at the end
// of the scratch file of new runs: on `runs.threads` threads, in the parts
// PlanChunkParts makes of ChunkParts (many lines of equal keys split among
// them), each sorted then written, within MergeMemory. Returns
// kNoError or the error number of the failed step (creating or writing the
// file), also kept in `runs.error`. Throws std::bad_alloc.
DosError WriteRun(SortedRuns& runs, LineChunk& chunk, const LineOrder& order);

// Merges runs `fan_in` at a time, pass after pass, until at most
// `fan_in` - 1 are left, each pass merging as few as that takes, each
// group in ranges of keys on `threads` threads as MergeRuns says. Returns
// kNoError or the error number of a scratch file's read or write, also
// kept in `runs.error`. Throws std::bad_alloc.
DosError ReduceRuns(SortedRuns& runs, const LineOrder& order);

// Merges every run and then the sorted `chunk` (the lines that came last)
// into `out` (which writes each line with its line end, and leaves out
// repeated keys when asked); with more than `fan_in` - 1 runs it calls
// ReduceRuns first. With `threads` above 1 the lines are split by the
// samples of the runs and the chunk into ranges of keys (many equal lines,
// equal keys with -u, by their place too: the merge's order of them kept,
// and with -u only the first of a key across such a split), which are
// merged at once on that many threads and written in order, all within
// MergeMemory. The scratch files are closed at the end.
// Returns kNoError or the error number of a scratch file's read or write,
// also kept in `runs.error`; a write to `out` that fails ends the merge with
// its error in its writer's `error` alone (the output's, not the merge's).
// Throws std::bad_alloc.
DosError MergeRuns(SortedRuns& runs, const LineChunk& chunk, const LineOrder& order,
                   SortedOutput& out);

// An input of a merge whose lines must be in order already, read by the
// caller's own rules (its files, its checks, its messages); the merge
// checks the order, by the keys it compares anyway.
class SortedInput {
 public:
  virtual ~SortedInput() = default;
  // The next line into `line`, valid until the next call; `got` false at
  // the input's end. Returns kNoError, or an error number that stops the
  // merge (the input's own: a read that failed, a line it refused). What
  // it throws, the merge lets through.
  virtual DosError NextLine(std::string_view* line, bool* got) = 0;
  // The line NextLine gave before the last one (once it has given two),
  // valid until the next call of NextLine.
  virtual std::string_view LineBefore() const = 0;
  // Called when the line NextLine gave last sorts before the one it
  // follows (CompareLines above 0): returns the error number that stops
  // the merge, once the input has told it as it tells its trouble.
  virtual DosError OutOfOrder() = 0;
};

// Merges `inputs` into a new run at the end of the runs (in the order of
// the inputs, which come after the runs already written), on one thread.
// Returns kNoError, the error of an input, or that of the scratch file's
// write (also kept in `runs.error`); the runs are then as they were.
// Throws std::bad_alloc.
DosError AddMergedRun(SortedRuns& runs, const std::vector<SortedInput*>& inputs,
                      const LineOrder& order);

// Merges every run and then `inputs` (which follow the runs in the order
// of the input) into `out`, as their lines come: among equal keys the line
// of the earlier source first. With more than `fan_in` - 1 runs it calls
// ReduceRuns first. The runs are read ahead as MergeRuns says; the inputs
// are read on the calling thread. The scratch files are closed at the end.
// Returns kNoError, the error of an input (what was written so far stays
// in `out`), or that of a scratch file's read or write (also kept in
// `runs.error`); a write to `out` that fails ends the merge with its error
// in its writer's `error` alone. Throws std::bad_alloc.
DosError MergeRunsAndInputs(SortedRuns& runs, const std::vector<SortedInput*>& inputs,
                            const LineOrder& order, SortedOutput& out);

// Closes the scratch files of `runs` (their content is gone).
void DropRuns(SortedRuns& runs);

#endif  // SORTER_ENGINE_RUN_MERGE_H_
