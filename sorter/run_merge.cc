#include "sorter/run_merge.h"

#include <memory>
#include <utility>

#include "textio/bytes/line_reader.h"
#include "textio/bytes/scratch_files.h"

namespace {

constexpr std::string_view kRunLineEnd = "\n";

// One source of a merge: a run read back, or the chunk in memory.
struct Source {
  LineReader reader;            // for a run
  const LineChunk* chunk = nullptr;
  size_t next_in_chunk = 0;
  std::string_view line;        // the line at the head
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
  if (int err = NextLine(source.reader, &source.line, &got)) return err;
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

// Merges `sources` into `out`, each line followed by `line_end`.
int MergeSources(std::vector<std::unique_ptr<Source>>& sources, const LineOrder& order,
                 ByteWriter& out, std::string_view line_end) {
  Heap heap{{}, &sources, &order};
  for (size_t i = 0; i < sources.size(); ++i) {
    if (int err = Advance(*sources[i], order)) return err;
    if (sources[i]->has_line) heap.items.push_back(i);
  }
  for (size_t i = heap.items.size(); i-- > 0;) heap.SiftDown(i);
  while (!heap.items.empty()) {
    Source& top = *sources[heap.items[0]];
    PutBytes(out, top.line);
    PutBytes(out, line_end);
    if (out.error != 0) return out.error;
    if (int err = Advance(top, order)) return err;
    if (!top.has_line) {
      heap.items[0] = heap.items.back();
      heap.items.pop_back();
    }
    if (!heap.items.empty()) heap.SiftDown(0);
  }
  return FlushBytes(out);
}

// Sources for runs `first` to `last` - 1, read back from their starts.
std::vector<std::unique_ptr<Source>> RunSources(RunSet& runs, size_t first, size_t last) {
  std::vector<std::unique_ptr<Source>> sources;
  for (size_t i = first; i < last; ++i) {
    sources.push_back(std::make_unique<Source>());
    StartLines(sources.back()->reader, runs.runs[i], runs.read_block);
  }
  return sources;
}

// Merges runs `first` to `last` - 1 into one new run, which takes their
// place. Returns 0 or an error number.
int MergeGroup(RunSet& runs, size_t first, size_t last, const LineOrder& order) {
  ByteFile merged;
  if (int err = CreateScratchFile(merged, runs.folder)) return err;
  int err = 0;
  {
    auto sources = RunSources(runs, first, last);
    ByteWriter writer;
    StartWriting(writer, merged);
    err = MergeSources(sources, order, writer, kRunLineEnd);
  }
  if (err == 0) err = RewindScratchFile(merged);
  for (size_t i = first; i < last; ++i) CloseScratchFile(runs.runs[i]);
  runs.runs.erase(runs.runs.begin() + static_cast<long>(first),
                  runs.runs.begin() + static_cast<long>(last));
  runs.runs.insert(runs.runs.begin() + static_cast<long>(first), std::move(merged));
  if (err != 0) CloseScratchFile(runs.runs[first]);
  return err;
}

}  // namespace

int WriteRun(RunSet& runs, const LineChunk& chunk, const LineOrder& order) {
  ByteFile run;
  int err = CreateScratchFile(run, runs.folder);
  if (err == 0) {
    ByteWriter writer;
    StartWriting(writer, run);
    for (size_t i = 0; i < chunk.count && writer.error == 0; ++i) {
      FetchAhead(chunk, i);
      PutBytes(writer, ChunkText(chunk, i));
      PutBytes(writer, kRunLineEnd);
    }
    err = FlushBytes(writer);
    if (err == 0) err = RewindScratchFile(run);
    if (err == 0) {
      runs.runs.push_back(std::move(run));
    } else {
      CloseScratchFile(run);
    }
  }
  if (err == 0 && runs.runs.size() >= kMergeFanIn)
    err = MergeGroup(runs, 0, runs.runs.size(), order);
  if (err != 0 && runs.error == 0) runs.error = err;
  return err;
}

int MergeRuns(RunSet& runs, const LineChunk& chunk, const LineOrder& order,
              ByteWriter& out, std::string_view line_end) {
  auto sources = RunSources(runs, 0, runs.runs.size());
  sources.push_back(std::make_unique<Source>());
  sources.back()->chunk = &chunk;
  int err = MergeSources(sources, order, out, line_end);
  DropRuns(runs);
  // A failing write to `out` is the output's error, told by out.error.
  if (out.error != 0) return 0;
  if (err != 0 && runs.error == 0) runs.error = err;
  return err;
}

void DropRuns(RunSet& runs) {
  for (ByteFile& run : runs.runs) CloseScratchFile(run);
  runs.runs.clear();
}
