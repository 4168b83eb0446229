#include "sorter/engine/run_merge.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "sorter/engine/memory_budget.h"
#include "sorter/engine/ordered_parts.h"
#include "sorter/engine/parallel_for.h"
#include "sorter/engine/runs_read_ahead.h"
#include "textio/bytes/scratch_files.h"

namespace {

// The last merge in ranges of keys: about this many bytes a range, written
// through blocks of kRangeBlock, each run of a range read in blocks of
// kRangeReadBlock; the place a range starts in a run is found by reading
// from a sample on in blocks of kCutBlock.
constexpr uint64_t kRangeBytes = uint64_t{512} << 10;
constexpr size_t kRangeBlock = size_t{64} << 10;
constexpr size_t kRangeReadBlock = size_t{32} << 10;
constexpr size_t kCutBlock = size_t{16} << 10;
constexpr size_t kLeastParts = 32;

// Every line of a run ends with one byte, SortedRuns's `line_end`.
constexpr size_t kRunLineEndBytes = 1;
std::string_view RunLineEnd(const SortedRuns& runs) { return std::string_view(&runs.line_end, 1); }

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

// Starts `reader` on the lines of `run` from `from` to `to` bytes into
// it (each a line's start or the run's end), read in blocks of `block`.
void StartRunPart(RunReader& reader, SortedRuns& runs, const SortedRun& run, int64_t from, int64_t to,
                  size_t block) {
  reader.file = &runs.files[run.file];
  reader.line_end = runs.line_end;
  reader.next = run.offset + from;
  reader.end = run.offset + to;
  reader.size = std::max<size_t>(block, 1);
  reader.bytes.reset(new unsigned char[reader.size]);
}

void StartRun(RunReader& reader, SortedRuns& runs, const SortedRun& run) {
  StartRunPart(reader, runs, run, 0, run.size, runs.read_block);
}

// Reads the next line of the run into `line`, valid until the next call;
// `got` false at the end of the run. Returns 0 or a read's error number.
DosError NextRunLine(RunReader& r, std::string_view* line, bool* got) {
  for (;;) {
    const void* end = std::memchr(r.bytes.get() + r.scanned, r.line_end, r.fill - r.scanned);
    if (end != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(end) - r.bytes.get());
      *line = std::string_view(reinterpret_cast<const char*>(r.bytes.get()) + r.start,
                               at - r.start);
      r.start = r.scanned = at + 1;
      *got = true;
      return kNoError;
    }
    r.scanned = r.fill;
    if (r.next >= r.end) {
      // Every line of a run ends with its line end: what is left is nothing.
      *got = false;
      return kNoError;
    }
    if (r.start > 0) {
      std::memmove(r.bytes.get(), r.bytes.get() + r.start, r.fill - r.start);
      r.fill -= r.start;
      r.scanned -= r.start;
      r.start = 0;
    }
    if (r.fill == r.size) {
      const size_t grown = GrownRoom(r.size, r.end - r.next);
      std::unique_ptr<unsigned char[]> bytes(new unsigned char[grown]);
      std::memcpy(bytes.get(), r.bytes.get(), r.fill);
      r.bytes = std::move(bytes);
      r.size = grown;
    }
    const size_t room = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(r.size - r.fill), r.end - r.next));
    size_t read = 0;
    if (DosError err = ReadBytesAt(*r.file, r.next, r.bytes.get() + r.fill, room, &read))
      return err;
    if (read == 0) return kReadFault;  // the run was cut short
    r.fill += read;
    r.next += static_cast<int64_t>(read);
  }
}

// The order key of the line at a source's head (OrderKeyBytes), read
// eight bytes at a time as far as comparisons with other heads need: heads
// of a merge are close in order, so their first eight bytes are often the
// same.
struct HeadKey {
  static constexpr size_t kWords = kMaxOrderKeyBytes / 8;
  static constexpr size_t kNotEnded = kWords;
  uint64_t words[kWords];
  size_t known = 0;           // words read so far
  size_t ended_in = kNotEnded;  // the word after which the key has no byte
};

// Starts `key` with the first sixteen bytes of a line's key, `words`,
// and `ended_in` as FirstKeyWords gives them (the first eight of the heads
// of a merge are often the same, the next eight seldom).
void StartHeadKey(HeadKey& key, const uint64_t words[2], unsigned ended_in) {
  key.words[0] = words[0];
  key.words[1] = words[1];
  key.ended_in = ended_in < 2 ? ended_in : HeadKey::kNotEnded;
  key.known = 2;
}

// Starts `key` for `line`.
void StartHeadKey(HeadKey& key, std::string_view line, const LineOrder& order) {
  uint64_t words[2];
  unsigned ended_in = 0;
  FirstKeyWords(line, order, words, &ended_in);
  StartHeadKey(key, words, ended_in);
}

// Word `i` of the key of `line`, read now when not yet known.
uint64_t HeadKeyWord(HeadKey& key, std::string_view line, const LineOrder& order, size_t i) {
  for (; key.known <= i; ++key.known) {
    bool ended = false;
    key.words[key.known] = OrderKeyBytes(line, order, 8 * key.known, &ended);
    if (ended && key.ended_in == HeadKey::kNotEnded) key.ended_in = key.known;
  }
  return key.words[i];
}

// The order of lines `a` and `b` of head keys `a_key` and `b_key`: below 0
// when `a` goes first, 0 for equal keys and texts (CompareLines). The keys'
// bytes decide where they differ; where both have ended equal, or are equal
// as far as they are read, the lines are compared.
int CompareHeadKeys(std::string_view a, HeadKey& a_key, std::string_view b, HeadKey& b_key,
                    const LineOrder& order) {
  if (a_key.words[0] != b_key.words[0]) return a_key.words[0] < b_key.words[0] ? -1 : 1;
  for (size_t i = 0;; ++i) {
    if (i > 0) {
      const uint64_t x = HeadKeyWord(a_key, a, order, i);
      const uint64_t y = HeadKeyWord(b_key, b, order, i);
      if (x != y) return x < y ? -1 : 1;
    }
    if ((a_key.ended_in <= i && b_key.ended_in <= i) || i + 1 == HeadKey::kWords) break;
  }
  if (a == b) return 0;
  return CompareLines(a, b, order);
}

// One source of a merge: a run read back, by its own reader or as part
// `ahead_part` of `ahead`, the chunk in memory (its lines from
// `next_in_chunk` to `chunk_end`), or an input the caller reads.
struct Source {
  RunReader reader;  // for a run
  SortedInput* input = nullptr;  // for an input of the caller's
  RunsReadAhead* ahead = nullptr;
  size_t ahead_part = 0;
  const LineChunk* chunk = nullptr;
  size_t next_in_chunk = 0;
  size_t chunk_end = 0;
  std::string_view line;  // the line at the head
  HeadKey key;            // its order key
  bool has_line = false;
};

// Moves `source` on to its next line. Returns 0 or a read's error number.
DosError Advance(Source& source, const LineOrder& order) {
  if (source.chunk != nullptr) {
    source.has_line = source.next_in_chunk < source.chunk_end;
    if (source.has_line) {
      source.line = ChunkText(*source.chunk, source.next_in_chunk);
      StartHeadKey(source.key, source.line, order);
      ++source.next_in_chunk;
    }
    return kNoError;
  }
  if (source.ahead != nullptr) {
    const AheadLine* line = nullptr;
    if (DosError err = source.ahead->Next(source.ahead_part, &line)) return err;
    source.has_line = line != nullptr;
    if (source.has_line) {
      source.line = line->text;
      StartHeadKey(source.key, line->words, line->ended_in);
    }
    return kNoError;
  }
  if (source.input != nullptr) {
    // The line before, to which the next must not sort before: by the
    // keys' sixteen bytes where they differ, else by the lines.
    const bool had_line = source.has_line;
    const uint64_t before_words[2] = {source.key.words[0], source.key.words[1]};
    bool got = false;
    if (DosError err = source.input->NextLine(&source.line, &got)) return err;
    source.has_line = got;
    if (!got) return kNoError;
    StartHeadKey(source.key, source.line, order);
    if (!had_line) return kNoError;
    const uint64_t* words = source.key.words;
    const bool out_of_order =
        before_words[0] != words[0]   ? before_words[0] > words[0]
        : before_words[1] != words[1] ? before_words[1] > words[1]
                                      : CompareLines(source.input->LineBefore(), source.line,
                                                     order) > 0;
    return out_of_order ? source.input->OutOfOrder() : kNoError;
  }
  bool got = false;
  if (DosError err = NextRunLine(source.reader, &source.line, &got)) return err;
  source.has_line = got;
  if (got) StartHeadKey(source.key, source.line, order);
  return kNoError;
}

// The order of lines `a` and `b` of prefixes `a_prefix` and `b_prefix`
// (OrderPrefix): below 0 when `a` goes first, 0 for equal keys.
int CompareHeads(std::string_view a, uint64_t a_prefix, std::string_view b, uint64_t b_prefix,
                 const LineOrder& order) {
  if (a_prefix != b_prefix) return a_prefix < b_prefix ? -1 : 1;
  return CompareLines(a, b, order);
}

// True when the head of source `x` goes out before that of source `y`;
// sources are numbered in the order of the input, and one without a line
// goes out after every other.
bool HeadFirst(const std::vector<std::unique_ptr<Source>>& sources, size_t x, size_t y,
               const LineOrder& order) {
  Source& a = *sources[x];
  Source& b = *sources[y];
  if (!a.has_line || !b.has_line) return a.has_line || (!b.has_line && x < y);
  const int by_key = CompareHeadKeys(a.line, a.key, b.line, b.key, order);
  if (by_key != 0) return by_key < 0;
  return x < y;
}

// Keeps samples of a run being written (see Run), when `samples` is set.
struct Sampler {
  std::vector<RunSample>* samples = nullptr;
  int64_t at = 0;    // the offset of the next line
  int64_t next = 0;  // no sample before this offset
};

// Notes line `line`, `size` bytes with its line end, as written.
void NoteLine(Sampler& sampler, std::string_view line, size_t size) {
  if (sampler.samples != nullptr && sampler.at >= sampler.next &&
      line.size() <= kLongestRunSample) {
    sampler.samples->push_back({sampler.at, std::string(line)});
    sampler.next = sampler.at + kRunSampleSpacing;
  }
  sampler.at += static_cast<int64_t>(size);
}

// A tournament over the sources: each match between two sources, or
// between the winners of two earlier matches, is held at a node of a
// binary tree whose leaves are the sources; the node keeps the loser, and
// node 0 the source whose head goes out next. When that source has moved
// on, its new head plays the losers on the way from its leaf up, one match
// a level. A node keeps the first sixteen bytes of its source's key beside
// it, which decide most matches.
struct Tournament {
  struct Entry {
    uint64_t words[2];  // the first sixteen bytes of the key
    uint64_t source;
    uint64_t live;  // 1: the source has a line
  };
  std::vector<Entry> nodes;  // node i's children: 2i and 2i + 1; leaf k + s
  const std::vector<std::unique_ptr<Source>>* sources;
  const LineOrder* order;

  Entry EntryOf(size_t source) const {
    const Source& s = *(*sources)[source];
    return {{s.key.words[0], s.key.words[1]}, source, s.has_line ? 1u : 0u};
  }
  // True when `a`'s head goes out before `b`'s: by the keys' sixteen
  // bytes where both have a line and those differ, else as HeadFirst.
  bool First(const Entry& a, const Entry& b) const {
    const bool same0 = a.words[0] == b.words[0];
    if (__builtin_expect((a.live & b.live) != 0 && !(same0 && a.words[1] == b.words[1]), 1))
      return same0 ? a.words[1] < b.words[1] : a.words[0] < b.words[0];
    return HeadFirst(*sources, a.source, b.source, *order);
  }
  // Plays the matches below node `node`; returns the winner.
  Entry Play(size_t node) {
    const size_t k = sources->size();
    if (node >= k) return EntryOf(node - k);
    Entry left = Play(2 * node);
    Entry right = Play(2 * node + 1);
    if (First(right, left)) std::swap(left, right);
    nodes[node] = right;
    return left;
  }
  void Start() {
    nodes.assign(sources->size(), Entry{{0, 0}, 0, false});
    nodes[0] = sources->size() > 1 ? Play(1) : EntryOf(0);
  }
  // Plays the matches of the winner's new head up to the top: the two
  // entries of a match change places or not without a branch to guess.
  void Replay() {
    Entry winner = EntryOf(nodes[0].source);
    for (size_t node = (winner.source + sources->size()) / 2; node > 0; node /= 2) {
      Entry& held = nodes[node];
      const uint64_t swap = uint64_t{0} - static_cast<uint64_t>(First(held, winner));
      Exchange(held.words[0], winner.words[0], swap);
      Exchange(held.words[1], winner.words[1], swap);
      Exchange(held.source, winner.source, swap);
      Exchange(held.live, winner.live, swap);
    }
    nodes[0] = winner;
  }
  // Exchanges `a` and `b` where `mask` is all ones, leaves them where it is
  // zero.
  static void Exchange(uint64_t& a, uint64_t& b, uint64_t mask) {
    const uint64_t differ = (a ^ b) & mask;
    a ^= differ;
    b ^= differ;
  }
};

// Returns `err`, which stopped `source`; sets `*input_failed` (when given)
// when the source is an input of the caller's.
DosError Stopped(const Source& source, DosError err, bool* input_failed) {
  if (input_failed != nullptr && source.input != nullptr) *input_failed = true;
  return err;
}

// Merges `sources` into `out`, the lines noted in `sampler` when given.
// Returns kNoError or the error number of a source's read (`*input_failed`
// set, when given, where an input stopped it) or of `out`'s write (then in
// its writer's `error` too).
DosError MergeSources(std::vector<std::unique_ptr<Source>>& sources, const LineOrder& order,
                      SortedOutput& out, Sampler* sampler = nullptr,
                      bool* input_failed = nullptr) {
  if (sources.empty()) return FlushBytes(*out.writer);
  for (std::unique_ptr<Source>& source : sources) {
    if (DosError err = Advance(*source, order)) return Stopped(*source, err, input_failed);
  }
  Tournament tournament{{}, &sources, &order};
  tournament.Start();
  for (;;) {
    Source& top = *sources[tournament.nodes[0].source];
    if (!top.has_line) break;
    if (sampler != nullptr) NoteLine(*sampler, top.line, top.line.size() + out.line_end.size());
    PutSortedLine(out, top.line);
    if (out.writer->error != 0) return out.writer->error;
    if (DosError err = Advance(top, order)) return Stopped(top, err, input_failed);
    tournament.Replay();
  }
  return FlushBytes(*out.writer);
}

// Sources for runs `first` to `last` - 1 merged on one thread: where the
// threads of `runs` leave room for more, read ahead (RunsReadAhead) on up
// to kReadAheadThreads threads that `ahead` then holds; else (or where no
// thread can be had) each by its own reader.
constexpr int kReadAheadThreads = 2;
std::vector<std::unique_ptr<Source>> RunSources(SortedRuns& runs, size_t first, size_t last,
                                                const LineOrder& order,
                                                std::unique_ptr<RunsReadAhead>* ahead) {
  std::vector<std::unique_ptr<Source>> sources;
  const int reading = std::min(runs.threads - 1, kReadAheadThreads);
  if (reading >= 1) {
    std::vector<AheadPart> parts;
    for (size_t i = first; i < last; ++i) {
      const SortedRun& run = runs.runs[i];
      parts.push_back({&runs.files[run.file], run.offset, run.offset + run.size});
    }
    try {
      *ahead = std::make_unique<RunsReadAhead>(parts, runs.line_end, runs.read_block, order,
                                               reading);
    } catch (const std::system_error&) {
      // No thread to be had: the merge reads for itself.
    }
  }
  for (size_t i = first; i < last; ++i) {
    sources.push_back(std::make_unique<Source>());
    if (*ahead != nullptr) {
      sources.back()->ahead = ahead->get();
      sources.back()->ahead_part = i - first;
    } else {
      StartRun(sources.back()->reader, runs, runs.runs[i]);
    }
  }
  return sources;
}

// Makes scratch file `file` when it is not there yet. Returns 0 or an error
// number.
DosError MakeFile(SortedRuns& runs, int file) {
  if (runs.files[file].host_file >= 0) return kNoError;
  return CreateScratchFile(runs.files[file], runs.folder);
}

// Writes a new run at the end of scratch file `file` through `write(writer)`,
// which returns the bytes it put; the run is set in `run`. Returns 0 or an
// error number.
template <typename Write>
DosError AddRun(SortedRuns& runs, int file, SortedRun* run, const Write& write) {
  if (DosError err = MakeFile(runs, file)) return err;
  ByteWriter writer;
  StartWriting(writer, runs.files[file]);
  int64_t size = 0;
  DosError err = write(writer, &size);
  if (err == kNoError) err = FlushBytes(writer);
  if (err != kNoError) return err;
  *run = SortedRun{file, runs.ends[file], size, {}};
  runs.ends[file] += size;
  runs.bytes_written += static_cast<uint64_t>(size);
  return kNoError;
}

// Empties scratch file `file` for new runs: what it held is no longer read.
DosError StartOver(SortedRuns& runs, int file) {
  if (DosError err = MakeFile(runs, file)) return err;
  runs.ends[file] = 0;
  return RewindScratchFile(runs.files[file]);
}

DosError Failed(SortedRuns& runs, DosError err) {
  if (err != kNoError && runs.error == kNoError) runs.error = err;
  return err;
}

// A key that splits the sources: lines below it go before it. A sampled
// line of source `source` (a run, or the chunk after them), the line at
// `at` there (an offset into the run, a record of the chunk); where lines
// equal to it come before it in the merge (`within`: many lines are
// equal), it splits them by their place too: the equal lines of the
// sources before `source`, and those before `at` in it, go before it.
struct SplitKey {
  std::string_view line;
  uint64_t prefix = 0;
  size_t source = 0;
  int64_t at = 0;
  bool within = false;
};

// True when `line` of prefix `prefix`, of source `source`, goes before
// `key` (not at its own place in the key's source, which the caller
// knows).
bool BeforeKey(std::string_view line, uint64_t prefix, size_t source, const SplitKey& key,
               const LineOrder& order) {
  const int by_line = CompareHeads(line, prefix, key.line, key.prefix, order);
  return by_line < 0 || (by_line == 0 && key.within && source < key.source);
}

// What a merge in ranges merges: runs `first` to `last` - 1 of `runs`,
// then the lines of `chunk` when there is one.
struct Merged {
  SortedRuns& runs;
  size_t first;
  size_t last;
  const LineChunk* chunk;

  size_t RunCount() const { return last - first; }
  const SortedRun& RunAt(size_t r) const { return runs.runs[first + r]; }
  uint64_t Bytes() const {
    uint64_t bytes = chunk != nullptr ? chunk->text_size : 0;
    for (size_t r = 0; r < RunCount(); ++r) bytes += static_cast<uint64_t>(RunAt(r).size);
    return bytes;
  }
};

// The samples of the runs and of the chunk, sorted.
std::vector<SplitKey> SortedSamples(const Merged& merged, const LineOrder& order) {
  std::vector<SplitKey> keys;
  for (size_t r = 0; r < merged.RunCount(); ++r) {
    for (const RunSample& sample : merged.RunAt(r).samples)
      keys.push_back({sample.line, OrderPrefix(sample.line, order), r, sample.offset});
  }
  if (merged.chunk != nullptr) {
    // Records about as far apart as the runs' samples are.
    const LineChunk& chunk = *merged.chunk;
    const size_t step = std::max<size_t>(
        1, static_cast<size_t>(static_cast<uint64_t>(chunk.count) * kRunSampleSpacing /
                               std::max<size_t>(chunk.text_size, 1)));
    for (size_t i = 0; i < chunk.count; i += step) {
      const std::string_view line = ChunkText(chunk, i);
      if (line.size() <= kLongestRunSample)
        keys.push_back({line, OrderPrefix(line, order), merged.RunCount(),
                        static_cast<int64_t>(i)});
    }
  }
  // Equal lines in the order the merge gives them: by source, then place.
  std::sort(keys.begin(), keys.end(), [&](const SplitKey& a, const SplitKey& b) {
    const int by_line = CompareHeads(a.line, a.prefix, b.line, b.prefix, order);
    if (by_line != 0) return by_line < 0;
    return a.source != b.source ? a.source < b.source : a.at < b.at;
  });
  return keys;
}

// Where key ranges start in each source: range j takes, from source r, what
// lies from cuts[j * sources + r] to cuts[(j + 1) * sources + r]: offsets
// into a run, record numbers of the chunk (the last source, when there is
// one).
struct KeyRanges {
  size_t count = 0;
  size_t sources = 0;
  std::vector<SplitKey> keys;  // the key that starts range j + 1
  std::vector<int64_t> cuts;
  int64_t& Cut(size_t range, size_t source) { return cuts[range * sources + source]; }
};

// The offset in `run`, source `source`, of its first line that does not
// go before `key` (its size when there is none), read from the sample
// before it in blocks of `block`. Returns 0 or a read's error number.
DosError CutRun(SortedRuns& runs, const SortedRun& run, size_t source, const SplitKey& key,
                const LineOrder& order, size_t block, int64_t* cut) {
  if (key.within && key.source == source) {
    *cut = key.at;
    return kNoError;
  }
  // Between the last sample before the key and the next one.
  const auto after = std::partition_point(
      run.samples.begin(), run.samples.end(), [&](const RunSample& sample) {
        return BeforeKey(sample.line, OrderPrefix(sample.line, order), source, key, order);
      });
  int64_t at = after == run.samples.begin() ? 0 : std::prev(after)->offset;
  const int64_t to = after == run.samples.end() ? run.size : after->offset;
  RunReader reader;
  StartRunPart(reader, runs, run, at, to, block);
  for (;;) {
    std::string_view line;
    bool got = false;
    if (DosError err = NextRunLine(reader, &line, &got)) return err;
    if (!got || !BeforeKey(line, OrderPrefix(line, order), source, key, order)) break;
    at += static_cast<int64_t>(line.size() + kRunLineEndBytes);
  }
  *cut = std::min(at, to);
  return kNoError;
}

// The first record of the sorted `chunk`, source `source`, that does not
// go before `key`.
size_t CutChunk(const LineChunk& chunk, size_t source, const SplitKey& key,
                const LineOrder& order) {
  if (key.within && key.source == source) return static_cast<size_t>(key.at);
  size_t low = 0;
  size_t high = chunk.count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const std::string_view line = ChunkText(chunk, middle);
    if (BeforeKey(line, OrderPrefix(line, order), source, key, order)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

// Splits what is merged into about `wanted` ranges of keys at sampled
// keys, on `threads` threads. Returns 0 or a read's error number.
DosError SplitIntoRanges(const Merged& merged, const LineOrder& order, size_t wanted,
                         int threads, KeyRanges* ranges) {
  const std::vector<SplitKey> samples = SortedSamples(merged, order);
  const size_t run_count = merged.RunCount();
  ranges->sources = run_count + (merged.chunk != nullptr ? 1 : 0);
  ranges->keys.clear();
  size_t taken = 0;
  for (size_t j = 1; j < wanted && !samples.empty(); ++j) {
    const size_t pick = j * samples.size() / wanted;
    if (pick == taken) continue;
    taken = pick;
    SplitKey key = samples[pick];
    // Where the sample before is an equal line, the lines equal to this
    // one are split by their place.
    const SplitKey& previous = samples[pick - 1];
    key.within =
        CompareHeads(previous.line, previous.prefix, key.line, key.prefix, order) == 0;
    ranges->keys.push_back(key);
  }
  ranges->count = ranges->keys.size() + 1;
  ranges->cuts.assign((ranges->count + 1) * ranges->sources, 0);
  for (size_t r = 0; r < run_count; ++r) ranges->Cut(ranges->count, r) = merged.RunAt(r).size;
  if (merged.chunk != nullptr)
    ranges->Cut(ranges->count, run_count) = static_cast<int64_t>(merged.chunk->count);
  std::vector<size_t> starts(ranges->keys.size());
  for (size_t j = 0; j < starts.size(); ++j) starts[j] = j + 1;
  std::vector<DosError> errors(starts.size() + 1, kNoError);
  ParallelFor(starts.data(), starts.data() + starts.size(), threads, 1,
            SplitInHalves<size_t>,
            [&](size_t* first, size_t* last) {
              for (size_t* j = first; j != last; ++j) {
                const SplitKey& key = ranges->keys[*j - 1];
                for (size_t r = 0; r < run_count && errors[*j] == kNoError; ++r)
                  errors[*j] = CutRun(merged.runs, merged.RunAt(r), r, key, order, kCutBlock,
                                      &ranges->Cut(*j, r));
                if (merged.chunk != nullptr)
                  ranges->Cut(*j, run_count) =
                      static_cast<int64_t>(CutChunk(*merged.chunk, run_count, key, order));
              }
            });
  for (const DosError err : errors) {
    if (err != kNoError) return err;
  }
  return kNoError;
}

// The sources of range `range`: each run's and the chunk's lines in it.
std::vector<std::unique_ptr<Source>> RangeSources(const Merged& merged, KeyRanges& ranges,
                                                  size_t range, size_t block) {
  std::vector<std::unique_ptr<Source>> sources;
  const size_t run_count = merged.RunCount();
  for (size_t r = 0; r < run_count; ++r) {
    const int64_t from = ranges.Cut(range, r);
    const int64_t to = ranges.Cut(range + 1, r);
    if (from >= to) continue;
    sources.push_back(std::make_unique<Source>());
    StartRunPart(sources.back()->reader, merged.runs, merged.RunAt(r), from, to, block);
  }
  if (merged.chunk == nullptr) return sources;
  const size_t from = static_cast<size_t>(ranges.Cut(range, run_count));
  const size_t to = static_cast<size_t>(ranges.Cut(range + 1, run_count));
  if (from < to) {
    sources.push_back(std::make_unique<Source>());
    sources.back()->chunk = merged.chunk;
    sources.back()->next_in_chunk = from;
    sources.back()->chunk_end = to;
  }
  return sources;
}

// The threads a merge in ranges takes: as many as each find, within
// MergeMemory, a read block of kRangeReadBlock for every run, a writer's
// block and the room to make a range ahead of the one being written
// (without it the threads take turns); fewer than 2 when there are not the
// lines or the memory for them.
int MergeThreads(const Merged& merged) {
  const SortedRuns& runs = merged.runs;
  if (runs.threads < 2 || merged.Bytes() < 4 * kRangeBytes) return 1;
  const size_t memory = MergeMemory(runs);
  for (int threads = runs.threads; threads >= 2; --threads) {
    const size_t each = merged.RunCount() * kRangeReadBlock + static_cast<size_t>(kRangeBytes);
    if (static_cast<size_t>(threads) * each + LeastPartsMemory(threads, kRangeBlock) <= memory)
      return threads;
  }
  return 1;
}

// Merges `merged` into `out`, in ranges
// of keys on `threads` threads (MergeThreads); with `samples` (runs
// alone), notes samples of what it writes there. Returns as MergeSources.
DosError MergeInRanges(const Merged& merged, const LineOrder& order, SortedOutput& out,
                       int threads, std::vector<RunSample>* samples) {
  const size_t wanted = static_cast<size_t>(
      std::max<uint64_t>(merged.Bytes() / kRangeBytes, 4 * static_cast<uint64_t>(threads)));
  KeyRanges ranges;
  if (DosError err = SplitIntoRanges(merged, order, wanted, threads, &ranges)) return err;
  // Where each range starts in what is written: the bytes of the ranges
  // before it, the line ends being the runs' own.
  std::vector<int64_t> starts(ranges.count + 1, 0);
  for (size_t j = 0; j < ranges.count; ++j) {
    starts[j + 1] = starts[j];
    for (size_t r = 0; r < merged.RunCount(); ++r)
      starts[j + 1] += ranges.Cut(j + 1, r) - ranges.Cut(j, r);
  }
  std::vector<std::vector<RunSample>> range_samples(samples != nullptr ? ranges.count : 0);
  const size_t reading = static_cast<size_t>(threads) * merged.RunCount() * kRangeReadBlock;
  const DosError err = static_cast<DosError>(PutPartsInOrder(
      ranges.count, threads, kRangeBlock,
      PartsMemory(MergeMemory(merged.runs) - reading), *out.writer,
      [&](size_t range, ByteWriter& writer) {
        auto sources = RangeSources(merged, ranges, range, kRangeReadBlock);
        // Each range leaves out its own repeated keys, and where it starts
        // among equal lines (equal keys with -u), those of the lines
        // before it.
        const bool within = range > 0 && ranges.keys[range - 1].within;
        const std::string_view before = within ? ranges.keys[range - 1].line : std::string_view();
        SortedOutput part = PartOf(out, writer, within ? &before : nullptr);
        if (samples == nullptr) return MergeSources(sources, order, part);
        Sampler sampler{&range_samples[range], starts[range], starts[range]};
        return MergeSources(sources, order, part, &sampler);
      }));
  for (std::vector<RunSample>& part : range_samples) {
    samples->insert(samples->end(), std::make_move_iterator(part.begin()),
                    std::make_move_iterator(part.end()));
  }
  return err;
}

// Merges runs `first` to `last` - 1 into a new run at the end of scratch
// file `file`, set in `merged`, in ranges of keys on threads where they
// are worth it. Returns 0 or an error number.
DosError MergeGroup(SortedRuns& runs, size_t first, size_t last, int file, const LineOrder& order,
                    SortedRun* merged) {
  int64_t size = 0;
  for (size_t i = first; i < last; ++i) size += runs.runs[i].size;
  std::vector<RunSample> samples;
  const Merged group{runs, first, last, nullptr};
  const int threads = MergeThreads(group);
  const DosError err = AddRun(runs, file, merged, [&](ByteWriter& writer, int64_t* put) {
    *put = size;
    SortedOutput out{.writer = &writer, .line_end = RunLineEnd(runs)};
    if (threads >= 2) return MergeInRanges(group, order, out, threads, &samples);
    std::unique_ptr<RunsReadAhead> ahead;
    auto sources = RunSources(runs, first, last, order, &ahead);
    Sampler sampler{&samples};
    return MergeSources(sources, order, out, &sampler);
  });
  merged->samples = std::move(samples);
  return err;
}

// Sources for `inputs`, in their order.
std::vector<std::unique_ptr<Source>> InputSources(const std::vector<SortedInput*>& inputs) {
  std::vector<std::unique_ptr<Source>> sources;
  for (SortedInput* input : inputs) {
    sources.push_back(std::make_unique<Source>());
    sources.back()->input = input;
  }
  return sources;
}

// Merges every run, then `chunk` when given, then `inputs` into `out` on
// one thread, the runs read ahead where RunSources can. Returns as
// MergeSources; a scratch file's error is kept in `runs.error`.
DosError MergeLast(SortedRuns& runs, const LineChunk* chunk, const std::vector<SortedInput*>& inputs,
                   const LineOrder& order, SortedOutput& out) {
  std::unique_ptr<RunsReadAhead> ahead;
  auto sources = RunSources(runs, 0, runs.runs.size(), order, &ahead);
  if (chunk != nullptr) {
    sources.push_back(std::make_unique<Source>());
    sources.back()->chunk = chunk;
    sources.back()->chunk_end = chunk->count;
  }
  auto from_inputs = InputSources(inputs);
  sources.insert(sources.end(), std::make_move_iterator(from_inputs.begin()),
                 std::make_move_iterator(from_inputs.end()));
  bool input_failed = false;
  const DosError err = MergeSources(sources, order, out, nullptr, &input_failed);
  if (out.writer->error == kNoError && !input_failed) Failed(runs, err);
  return err;
}

}  // namespace

size_t MergeMemory(const SortedRuns& runs) { return MergeBytes({runs.read_block, runs.fan_in}); }

size_t ChunkParts(const LineChunk& chunk) {
  return std::max<size_t>(chunk.text_size / kRangeBytes, kLeastParts);
}

DosError WriteRun(SortedRuns& runs, LineChunk& chunk, const LineOrder& order) {
  // Many lines of equal keys split among the parts as the output's are.
  std::vector<ChunkPart> planned = PlanChunkParts(chunk, order, runs.threads, ChunkParts(chunk));
  const size_t parts = planned.size();
  // Each part's samples from where it starts in the run, its lines' sizes
  // before it whatever their order.
  std::vector<std::vector<RunSample>> samples(parts);
  std::vector<int64_t> part_offsets(parts + 1, 0);
  for (size_t part = 0; part < parts; ++part) {
    int64_t size = 0;
    for (const auto& [from, to] : planned[part].ranges) {
      for (size_t i = from; i < to; ++i)
        size += static_cast<int64_t>(chunk.lines[i].length + kRunLineEndBytes);
    }
    part_offsets[part + 1] = part_offsets[part] + size;
  }
  SortedRun run;
  const DosError err = AddRun(runs, runs.current, &run, [&](ByteWriter& writer, int64_t* put) {
    *put = part_offsets[parts];
    return static_cast<DosError>(PutPartsInOrder(
        parts, runs.threads, kRangeBlock, PartsMemory(MergeMemory(runs)), writer,
        [&](size_t part, ByteWriter& out) {
          SortPlannedPart(chunk, order, planned[part]);
          Sampler sampler{&samples[part], part_offsets[part], part_offsets[part]};
          PartLines(chunk, order, planned[part], [&](size_t i) {
            const std::string_view line = ChunkText(chunk, i);
            NoteLine(sampler, line, line.size() + kRunLineEndBytes);
            PutBytes(out, line);
            PutBytes(out, RunLineEnd(runs));
            return out.error == kNoError;
          });
          return out.error;
        }));
  });
  for (std::vector<RunSample>& part : samples) {
    run.samples.insert(run.samples.end(), std::make_move_iterator(part.begin()),
                       std::make_move_iterator(part.end()));
  }
  if (err == kNoError) runs.runs.push_back(std::move(run));
  return Failed(runs, err);
}

DosError ReduceRuns(SortedRuns& runs, const LineOrder& order) {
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
    if (DosError err = StartOver(runs, to)) return Failed(runs, err);
    std::vector<SortedRun> merged;
    size_t first = 0;
    size_t left_over = excess;
    while (first < runs.runs.size() && (!last_pass || left_over > 0)) {
      const size_t group =
          std::min({fan_in, runs.runs.size() - first, last_pass ? left_over + 1 : fan_in});
      SortedRun run;
      if (DosError err = MergeGroup(runs, first, first + group, to, order, &run))
        return Failed(runs, err);
      merged.push_back(std::move(run));
      left_over -= std::min(left_over, group - 1);
      first += group;
    }
    merged.insert(merged.end(),
                  std::make_move_iterator(runs.runs.begin() + static_cast<ptrdiff_t>(first)),
                  std::make_move_iterator(runs.runs.end()));
    runs.runs = std::move(merged);
    runs.current = to;
  }
  return kNoError;
}

DosError MergeRuns(SortedRuns& runs, const LineChunk& chunk, const LineOrder& order,
                   SortedOutput& out) {
  DosError err = ReduceRuns(runs, order);
  const Merged all{runs, 0, runs.runs.size(), &chunk};
  const int threads = err == kNoError ? MergeThreads(all) : 1;
  if (err == kNoError && threads >= 2) {
    err = MergeInRanges(all, order, out, threads, nullptr);
    if (out.writer->error == kNoError) Failed(runs, err);
  } else if (err == kNoError) {
    err = MergeLast(runs, &chunk, {}, order, out);
  }
  DropRuns(runs);
  // A failing write to `out` is the output's error, told by its writer.
  if (out.writer->error != kNoError) return kNoError;
  return err;
}

DosError AddMergedRun(SortedRuns& runs, const std::vector<SortedInput*>& inputs,
                      const LineOrder& order) {
  std::vector<RunSample> samples;
  SortedRun run;
  bool input_failed = false;
  const DosError err = AddRun(runs, runs.current, &run, [&](ByteWriter& writer, int64_t* put) {
    auto sources = InputSources(inputs);
    SortedOutput out{.writer = &writer, .line_end = RunLineEnd(runs)};
    Sampler sampler{&samples};
    const DosError merged = MergeSources(sources, order, out, &sampler, &input_failed);
    *put = sampler.at;
    return merged;
  });
  if (err != kNoError) return input_failed ? err : Failed(runs, err);
  run.samples = std::move(samples);
  runs.runs.push_back(std::move(run));
  return kNoError;
}

DosError MergeRunsAndInputs(SortedRuns& runs, const std::vector<SortedInput*>& inputs,
                            const LineOrder& order, SortedOutput& out) {
  DosError err = ReduceRuns(runs, order);
  if (err == kNoError) err = MergeLast(runs, nullptr, inputs, order, out);
  DropRuns(runs);
  if (out.writer->error != kNoError) return kNoError;
  return err;
}

void DropRuns(SortedRuns& runs) {
  for (ByteFile& file : runs.files) {
    if (file.host_file >= 0) CloseScratchFile(file);
  }
  runs.runs.clear();
  runs.ends[0] = runs.ends[1] = 0;
}
