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

// A run: lines each ended by the RunSet's `line_end` at `offset` of scratch
// file `file`, `size` bytes in all, and samples of its lines in order, the
// first line among them, about kRunSampleSpacing bytes apart (lines longer
// than kLongestRunSample are not kept).
struct Run {
  int file = 0;
  int64_t offset = 0;
  int64_t size = 0;
  std::vector<RunSample> samples;
};
constexpr int64_t kRunSampleSpacing = int64_t{16} << 10;
constexpr size_t kLongestRunSample = 256;

// The runs written so far, in the order of the input, and the scratch files
// that hold them (made when first needed).
struct RunSet {
  std::string folder;        // where the scratch files are made
  // Ends each line of a run: a byte no line holds (LF where lines end at
  // LF or CR, NUL where they end at NUL).
  char line_end = '\n';
  size_t fan_in = 16;        // the most runs merged at once, at least 2
  size_t read_block = 0;     // the read buffer of each run while merging
  ByteFile files[2];         // host_file -1 until made
  int64_t ends[2] = {0, 0};  // where the next run of each file goes
  int current = 0;           // the file new runs go to
  std::vector<Run> runs;
  uint64_t bytes_written = 0;  // to the scratch files in all
  int error = 0;               // the first failure's error number
  int threads = 1;             // the last merge's, into key ranges at once
};

// The least fan-in that merges: two runs into one.
constexpr size_t kLeastFanIn = 2;

// The memory a merge of `runs` takes on top of the chunk's: a read block
// for each run merged at once and the block the merged lines are written
// through.
size_t MergeMemory(const RunSet& runs);

// The parts (SplitChunk) in which a chunk is sorted and written on
// threads: about 512 KiB of text each, at least 32.
size_t ChunkParts(const LineChunk& chunk);

// Sorts `chunk` (SortChunk) and writes its lines in that order as a new run
// at the end of the scratch file of new runs: on `runs.threads` threads, in
// ChunkParts parts, each sorted then written, within MergeMemory. Returns 0
// or the error number of the failed step (creating or writing the file),
// also kept in `runs.error`.
int WriteRun(RunSet& runs, LineChunk& chunk, const LineOrder& order);

// Merges runs `fan_in` at a time, pass after pass, until at most
// `fan_in` - 1 are left, each pass merging as few as that takes, each
// group in ranges of keys on `threads` threads as MergeRuns says. Returns
// 0 or the error number of a scratch file's read or write, also kept in
// `runs.error`.
int ReduceRuns(RunSet& runs, const LineOrder& order);

// Merges every run and then the sorted `chunk` (the lines that came last)
// into `out` (which writes each line with its line end, and leaves out
// repeated keys when asked); with more than `fan_in` - 1 runs it calls
// ReduceRuns first. With `threads` above 1 the lines are split by the
// samples of the runs and the chunk into ranges of keys, equal keys in one
// range, which are merged at once on that many threads and written in
// order, all within MergeMemory. The scratch files are closed at the end.
// Returns 0 or the error number of a scratch file's read or write, also
// kept in `runs.error`; a write to `out` that fails ends the merge with its
// error in its writer's `error` alone (the output's, not the merge's).
int MergeRuns(RunSet& runs, const LineChunk& chunk, const LineOrder& order, SortedOutput& out);

// Closes the scratch files of `runs` (their content is gone).
void DropRuns(RunSet& runs);

#endif  // SORTER_ENGINE_RUN_MERGE_H_
