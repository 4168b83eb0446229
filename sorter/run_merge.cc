#include "sorter/run_merge.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "textio/bytes/scratch_files.h"

namespace {

// A run read back from its offset, a block at a time; a line longer than
// the block grows the room to hold it. Runs are this program's own format,
// every line ended by one byte no line holds: read by this reader alone,
// not by the rules of the inputs' lines.
struct RunReader {
  ByteFile* file = nullptr;
  char line_end = '\n';
  int64_t next = 0;  // the offset of the next byte to read
  int64_t end = 0;   // the offset after the run
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;     // of `bytes`
  size_t start = 0;    // of the line not yet handed out
  size_t scanned = 0;  // bytes before this hold no LF after `start`
  size_t fill = 0;
};

void StartRun(RunReader& reader, RunSet& runs, const Run& run) {
  reader.file = &runs.files[run.file];
  reader.line_end = runs.line_end;
  reader.next = run.offset;
  reader.end = run.offset + run.size;
  reader.size = std::max<size_t>(runs.read_block, 1);
  reader.bytes.reset(new unsigned char[reader.size]);
}

// Reads the next line of the run into `line`, valid until the next call;
// `got` false at the end of the run. Returns 0 or a read's error number.
int NextRunLine(RunReader& r, std::string_view* line, bool* got) {
  for (;;) {
    const void* end = std::memchr(r.bytes.get() + r.scanned, r.line_end, r.fill - r.scanned);
    if (end != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(end) - r.bytes.get());
      *line = std::string_view(reinterpret_cast<const char*>(r.bytes.get()) + r.start,
                               at - r.start);
      r.start = r.scanned = at + 1;
      *got = true;
      return 0;
    }
    r.scanned = r.fill;
    if (r.next >= r.end) {
      // Every line of a run ends with its line end: what is left is nothing.
      *got = false;
      return 0;
    }
    if (r.start > 0) {
      std::memmove(r.bytes.get(), r.bytes.get() + r.start, r.fill - r.start);
      r.fill -= r.start;
      r.scanned -= r.start;
      r.start = 0;
    }
    if (r.fill == r.size) {
      // A line longer than the room: four times the room, or what is left
      // of the run when that is less.
      const size_t grown = static_cast<size_t>(std::min<int64_t>(
          static_cast<int64_t>(4 * r.size), static_cast<int64_t>(r.fill) + (r.end - r.next)));
      std::unique_ptr<unsigned char[]> bytes(new unsigned char[grown]);
      std::memcpy(bytes.get(), r.bytes.get(), r.fill);
      r.bytes = std::move(bytes);
      r.size = grown;
    }
    const size_t room = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(r.size - r.fill), r.end - r.next));
    size_t read = 0;
    if (int err = ReadBytesAt(*r.file, r.next, r.bytes.get() + r.fill, room, &read)) return err;
    if (read == 0) return kReadFault;  // the run was cut short
    r.fill += read;
    r.next += static_cast<int64_t>(read);
  }
}

// One source of a merge: a run read back, or the chunk in memory.
struct Source {
  RunReader reader;  // for a run
  const LineChunk* chunk = nullptr;
  size_t next_in_chunk = 0;
  std::string_view line;  // the line at the head
  uint64_t prefix = 0;
  bool has_line = false;
};

// Moves `source` on to its next line. Returns 0 or a read's error number.
int Advance(Source& source, const LineOrder& order) {
  if (source.chunk != nullptr) {
    source.has_line = source.next_in_chunk < source.chunk->count;
    if (source.has_line) {
      source.line = ChunkText(*source.chunk, source.next_in_chunk);
      source.prefix = OrderPrefix(source.line, order);
      ++source.next_in_chunk;
    }
    return 0;
  }
  bool got = false;
  if (int err = NextRunLine(source.reader, &source.line, &got)) return err;
  source.has_line = got;
  if (got) source.prefix = OrderPrefix(source.line, order);
  return 0;
}

// True when the head of source `x` goes out before that of source `y`;
// sources are numbered in the order of the input.
bool HeadFirst(const std::vector<std::unique_ptr<Source>>& sources, size_t x, size_t y,
               const LineOrder& order) {
  const Source& a = *sources[x];
  const Source& b = *sources[y];
  if (a.prefix != b.prefix) return a.prefix < b.prefix;
  const int by_key = CompareLines(a.line, b.line, order);
  if (by_key != 0) return by_key < 0;
  return x < y;
}

// A binary heap of source numbers, the first to go out on top.
struct Heap {
  std::vector<size_t> items;
  const std::vector<std::unique_ptr<Source>>* sources;
  const LineOrder* order;

  bool First(size_t i, size_t j) const {
    return HeadFirst(*sources, items[i], items[j], *order);
  }
  void SiftDown(size_t i) {
    for (;;) {
      size_t best = i;
      const size_t left = 2 * i + 1;
      if (left < items.size() && First(left, best)) best = left;
      if (left + 1 < items.size() && First(left + 1, best)) best = left + 1;
      if (best == i) return;
      std::swap(items[i], items[best]);
      i = best;
    }
  }
};

// Merges `sources` into `out`. Returns 0 or the error number of a source's
// read or of `out`'s write (then in its writer's `error` too).
int MergeSources(std::vector<std::unique_ptr<Source>>& sources, const LineOrder& order,
                 SortedOutput& out) {
  Heap heap{{}, &sources, &order};
  for (size_t i = 0; i < sources.size(); ++i) {
    if (int err = Advance(*sources[i], order)) return err;
    if (sources[i]->has_line) heap.items.push_back(i);
  }
  for (size_t i = heap.items.size(); i-- > 0;) heap.SiftDown(i);
  while (!heap.items.empty()) {
    Source& top = *sources[heap.items[0]];
    PutSortedLine(out, top.line);
    if (out.writer->error != 0) return out.writer->error;
    if (int err = Advance(top, order)) return err;
    if (!top.has_line) {
      heap.items[0] = heap.items.back();
      heap.items.pop_back();
    }
    if (!heap.items.empty()) heap.SiftDown(0);
  }
  return FlushBytes(*out.writer);
}

// Sources for runs `first` to `last` - 1.
std::vector<std::unique_ptr<Source>> RunSources(RunSet& runs, size_t first, size_t last) {
  std::vector<std::unique_ptr<Source>> sources;
  for (size_t i = first; i < last; ++i) {
    sources.push_back(std::make_unique<Source>());
    StartRun(sources.back()->reader, runs, runs.runs[i]);
  }
  return sources;
}

// Makes scratch file `file` when it is not there yet. Returns 0 or an error
// number.
int MakeFile(RunSet& runs, int file) {
  if (runs.files[file].host_file >= 0) return 0;
  return CreateScratchFile(runs.files[file], runs.folder);
}

// Writes a new run at the end of scratch file `file` through `write(writer)`,
// which returns the bytes it put; the run is set in `run`. Returns 0 or an
// error number.
template <typename Write>
int AddRun(RunSet& runs, int file, Run* run, const Write& write) {
  if (int err = MakeFile(runs, file)) return err;
  ByteWriter writer;
  StartWriting(writer, runs.files[file]);
  int64_t size = 0;
  int err = write(writer, &size);
  if (err == 0) err = FlushBytes(writer);
  if (err != 0) return err;
  *run = Run{file, runs.ends[file], size};
  runs.ends[file] += size;
  runs.bytes_written += static_cast<uint64_t>(size);
  return 0;
}

// Merges runs `first` to `last` - 1 into a new run at the end of scratch
// file `file`, set in `merged`. Returns 0 or an error number.
int MergeGroup(RunSet& runs, size_t first, size_t last, int file, const LineOrder& order,
               Run* merged) {
  int64_t size = 0;
  for (size_t i = first; i < last; ++i) size += runs.runs[i].size;
  return AddRun(runs, file, merged, [&](ByteWriter& writer, int64_t* put) {
    auto sources = RunSources(runs, first, last);
    *put = size;
    SortedOutput out{.writer = &writer, .line_end = std::string_view(&runs.line_end, 1)};
    return MergeSources(sources, order, out);
  });
}

// Empties scratch file `file` for new runs: what it held is no longer read.
int StartOver(RunSet& runs, int file) {
  if (int err = MakeFile(runs, file)) return err;
  runs.ends[file] = 0;
  return RewindScratchFile(runs.files[file]);
}

int Failed(RunSet& runs, int err) {
  if (err != 0 && runs.error == 0) runs.error = err;
  return err;
}

}  // namespace

size_t MergeMemory(const RunSet& runs) { return runs.fan_in * runs.read_block + kByteWriterBlock; }

int WriteRun(RunSet& runs, const LineChunk& chunk, const LineOrder&) {
  Run run;
  const int err = AddRun(runs, runs.current, &run, [&](ByteWriter& writer, int64_t* put) {
    int64_t size = 0;
    for (size_t i = 0; i < chunk.count && writer.error == 0; ++i) {
      FetchAhead(chunk, i);
      const std::string_view line = ChunkText(chunk, i);
      PutBytes(writer, line);
      PutBytes(writer, std::string_view(&runs.line_end, 1));
      size += static_cast<int64_t>(line.size() + 1);
    }
    *put = size;
    return writer.error;
  });
  if (err == 0) runs.runs.push_back(run);
  return Failed(runs, err);
}

int ReduceRuns(RunSet& runs, const LineOrder& order) {
  const size_t fan_in = std::max(runs.fan_in, kLeastFanIn);
  const size_t most_left = fan_in - 1;
  while (runs.runs.size() > most_left) {
    // Each group of g runs merged leaves g - 1 fewer. When merging the
    // first ones alone is enough, the others stay where they are and this
    // is the last pass; otherwise every run goes through it.
    const size_t excess = runs.runs.size() - most_left;
    const size_t groups = (excess + fan_in - 2) / (fan_in - 1);
    const bool last_pass = excess + groups <= runs.runs.size();
    const int to = 1 - runs.current;
    if (int err = StartOver(runs, to)) return Failed(runs, err);
    std::vector<Run> merged;
    size_t first = 0;
    size_t left_over = excess;
    while (first < runs.runs.size() && (!last_pass || left_over > 0)) {
      const size_t group =
          std::min({fan_in, runs.runs.size() - first, last_pass ? left_over + 1 : fan_in});
      Run run;
      if (int err = MergeGroup(runs, first, first + group, to, order, &run))
        return Failed(runs, err);
      merged.push_back(run);
      left_over -= std::min(left_over, group - 1);
      first += group;
    }
    merged.insert(merged.end(), runs.runs.begin() + static_cast<ptrdiff_t>(first),
                  runs.runs.end());
    runs.runs = std::move(merged);
    runs.current = to;
  }
  return 0;
}

int MergeRuns(RunSet& runs, const LineChunk& chunk, const LineOrder& order, SortedOutput& out) {
  int err = ReduceRuns(runs, order);
  if (err == 0) {
    auto sources = RunSources(runs, 0, runs.runs.size());
    sources.push_back(std::make_unique<Source>());
    sources.back()->chunk = &chunk;
    err = MergeSources(sources, order, out);
    if (out.writer->error == 0) Failed(runs, err);
  }
  DropRuns(runs);
  // A failing write to `out` is the output's error, told by its writer.
  if (out.writer->error != 0) return 0;
  return err;
}

void DropRuns(RunSet& runs) {
  for (ByteFile& file : runs.files) {
    if (file.host_file >= 0) CloseScratchFile(file);
  }
  runs.runs.clear();
  runs.ends[0] = runs.ends[1] = 0;
}
