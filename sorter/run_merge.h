// Sorting more lines than memory holds: sorted chunks are written as runs
// to scratch files, then the runs are merged, the latest chunk straight
// from memory. Runs are kept in the order their lines came, and among equal
// keys a line of an earlier run goes first, so the whole stays stable.
#ifndef SORTER_RUN_MERGE_H_
#define SORTER_RUN_MERGE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sorter/line_chunk.h"
#include "sorter/line_order.h"
#include "textio/bytes/byte_file.h"

// The runs written so far, each a scratch file of lines ended by LF (a
// line of the input holds no LF or CR), in the order of the input.
struct RunSet {
  std::string folder;       // where the scratch files are made
  std::vector<ByteFile> runs;
  size_t read_block = 0;    // the read buffer of each run while merging
  int error = 0;            // the first failure's error number
};

// The most runs merged at once, and the most kept open: so few that a
// host with a small table of open files has room for them.
constexpr size_t kMergeFanIn = 16;

// Writes the lines of the sorted `chunk`, in its order, as a new run in a
// scratch file in `runs.folder`; when that makes kMergeFanIn runs, merges
// them into one. Returns 0 or the error number of the failed step
// (creating, writing, rewinding or reading a file), also kept in
// `runs.error`.
int WriteRun(RunSet& runs, const LineChunk& chunk, const LineOrder& order);

// Merges every run and then the sorted `chunk` (the lines that came last)
// into `out`, each line followed by `line_end`. Every scratch file is
// closed at the end. Returns 0 or the error number of a scratch file's
// read, also kept in `runs.error`; a write to `out` that fails ends the
// merge with its error in `out.error` alone (the output's, not the merge's).
int MergeRuns(RunSet& runs, const LineChunk& chunk, const LineOrder& order,
              ByteWriter& out, std::string_view line_end);

// Closes every scratch file of `runs` (their content is gone).
void DropRuns(RunSet& runs);

#endif  // SORTER_RUN_MERGE_H_
