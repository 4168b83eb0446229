// A chunk of lines held in memory to be sorted: their text one after the
// other, and for each line a record of 16 bytes (where its text is, and its
// order prefix). Memory grows with the lines, never beyond what they take
// and a part for growing; nothing is given back before the chunk ends.
#ifndef SORTER_ENGINE_LINE_CHUNK_H_
#define SORTER_ENGINE_LINE_CHUNK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "sorter/engine/sorted_output.h"
#include "sorter/order/line_order.h"
#include "textio/host/table_memory.h"

struct ChunkLine {
  uint64_t prefix;  // key bytes of the line, set by the sort
  uint32_t offset;  // of its text in the chunk
  uint32_t length;
};

struct LineChunk {
  unsigned char* text = nullptr;  // in text_memory
  size_t text_size = 0;
  size_t text_capacity = 0;
  ChunkLine* lines = nullptr;     // in line_memory
  size_t count = 0;
  size_t line_capacity = 0;
  TableMemory text_memory;
  TableMemory line_memory;
  // With PrefaultAhead: the threads that back the records' room ahead of
  // the lines added, and the records backed so far.
  int prefault_threads = 0;
  size_t lines_prefaulted = 0;

  LineChunk() = default;
  LineChunk(const LineChunk&) = delete;
  LineChunk& operator=(const LineChunk&) = delete;
  ~LineChunk();
};

// The bytes a chunk's lines take: their text and a record each.
inline size_t ChunkBytes(const LineChunk& chunk) {
  return chunk.text_size + chunk.count * sizeof(ChunkLine);
}

// What AddLine did.
enum class AddResult { kAdded, kChunkFull, kNoMemory };

// Adds `line` at the end of the chunk. kChunkFull when the chunk cannot
// address more text (4 GiB), kNoMemory when the memory for it cannot be
// had; the chunk is unchanged then.
AddResult AddLine(LineChunk& chunk, std::string_view line);

// How the room made for a chunk is filled: as the lines come, a block at a
// time on the reading thread; or on several threads at once, each in
// strides of its own, where large pages (a fault and a clearing each, on
// the thread that touches it, and quicker to give back) cost less than
// small ones.
enum class ChunkFill { kAsLinesCome, kOnThreads };

// Makes room for `text_bytes` of text and `lines` records in all at once,
// where the chunk has less, so that a chunk filled up to them never grows
// on the way (which copies what it holds): room not used is address space
// only. False when the memory cannot be had; the chunk is unchanged then.
bool ReserveChunk(LineChunk& chunk, size_t text_bytes, size_t lines,
                  ChunkFill fill = ChunkFill::kAsLinesCome);

// Backs the room for the next `bytes` of text (within the room there is)
// with memory now, and from here on the records' room a few megabytes
// ahead of the lines added as they come, on up to `threads` threads at
// once: text read into it and records added then take no page faults,
// each of which clears a fresh page on the reading thread.
void PrefaultAhead(LineChunk& chunk, size_t bytes, int threads);

// Forgets every line, keeping the memory for the next ones.
void ClearChunk(LineChunk& chunk);

// Text read straight into the chunk: RoomForText makes room for `count`
// more bytes at the end of the text and gives where they go (nullptr and
// the reason in `why` when there is no room: kChunkFull beyond 4 GiB of
// text, kNoMemory); TakeText counts `count` bytes written there as text;
// AddLineAt adds the line of `length` bytes at `offset` of the text (lines
// must be added in the order of their text); CutText drops the text from
// `size` on; KeepTextFrom forgets every line and moves the text from
// `from` on (a line not yet ended) to the start.
unsigned char* RoomForText(LineChunk& chunk, size_t count, AddResult* why);
inline void TakeText(LineChunk& chunk, size_t count) { chunk.text_size += count; }
AddResult AddLineAt(LineChunk& chunk, size_t offset, size_t length);
inline void CutText(LineChunk& chunk, size_t size) { chunk.text_size = size; }
void KeepTextFrom(LineChunk& chunk, size_t from);

// Records written straight into the chunk: RoomForLines makes room for
// `count` more records after the last and gives where they go (nullptr
// when the memory cannot be had; the chunk is unchanged then); TakeRecords
// counts `count` records written there as lines, which must be of text
// after the lines before them, in order.
ChunkLine* RoomForLines(LineChunk& chunk, size_t count);
void TakeRecords(LineChunk& chunk, size_t count);

// The text of line `i` (in the chunk's present order).
inline std::string_view ChunkText(const LineChunk& chunk, size_t i) {
  const ChunkLine& line = chunk.lines[i];
  return std::string_view(reinterpret_cast<const char*>(chunk.text) + line.offset,
                          line.length);
}

// Asks for the text of line `i + kReadAhead`, when it is before line
// `end`, to be brought into the cache while line `i` is handled: for loops
// that go through the lines in order.
constexpr size_t kReadAhead = 8;
inline void FetchAhead(const LineChunk& chunk, size_t i, size_t end) {
  if (i + kReadAhead < end) __builtin_prefetch(chunk.text + chunk.lines[i + kReadAhead].offset);
}

// Puts the lines in order, lines of equal keys in the order they were
// added, on up to `threads` threads (the result is the same with one);
// the records of lines of one text (the same bytes) may be left in any
// order among them, which their text does not show. Leaves the records'
// prefixes changed. UTF-8 lines must be well-formed.
void SortChunk(LineChunk& chunk, const LineOrder& order, int threads);

// SortChunk in parts that may be sorted and used one by one: splits the
// records into ranges of keys, about `parts` of them (fewer for few lines;
// equal keys in one range), in the order of the keys, on up to `threads`
// threads; gives the record at which each range starts, then
// `chunk.count`. SortChunkPart then sorts range `from` to `to` on its own;
// ranges may be sorted at once.
std::vector<size_t> SplitChunk(LineChunk& chunk, const LineOrder& order, int threads,
                               size_t parts);
void SortChunkPart(LineChunk& chunk, const LineOrder& order, size_t from, size_t to);

// A part of a chunk's sorted output, as PlanChunkParts makes them: the
// records of one range sorted on its own (`sorted` false until
// SortPlannedPart), or of sorted ranges whose lines are merged
// (PartLines), of one key where `equal_keys`; `before`, when the part starts among lines of equal key
// prefixes, the record of the line that comes just before its first in the
// output (else kNoRecord), so that leaving out repeated keys goes on
// across the part's start.
constexpr size_t kNoRecord = static_cast<size_t>(-1);
struct ChunkPart {
  std::vector<std::pair<size_t, size_t>> ranges;
  bool sorted = false;
  bool equal_keys = false;  // the ranges' lines all have one key
  // The range's lines all have one key and go by their text alone (not
  // kept in input order: never with -u), sorted so by SortPlannedPart.
  bool by_text = false;
  size_t before = kNoRecord;
};

// Below this many records a range of the sort is not split for a thread
// of its own: a second thread costs more than it saves.
constexpr size_t kLinesWorthAThread = size_t{1} << 13;

// SplitChunk for output on up to `threads` threads, where many lines may
// have equal keys: splits the records into about `parts` parts in the order
// of the output; the records of equal key prefixes, where they are
// `least_range` or more (for the tests: smaller), are split among as
// many parts as there are threads, by their place in the records, each
// such part sorted here on the threads, and where the sorted parts of one
// prefix do not follow each other in order (parts each of one text, the
// same in all, do), their lines are merged into new parts of about as many
// lines each. Parts may be sorted and written at once. With fewer than 2
// threads, the ranges of SplitChunk.
std::vector<ChunkPart> PlanChunkParts(LineChunk& chunk, const LineOrder& order, int threads,
                                      size_t parts, size_t least_range = kLinesWorthAThread);

// Below this many bytes held (text and records) a chunk is sorted and
// written on one thread: handing its lines to threads costs more than it
// saves. Measured on the 15-core machine (whole runs on word lines, the
// threads forced on, load about 20, two sets of 40 and 60 runs): 2*10^4
// lines (0.74 MB held) took 3.5 ms on one thread and 3.7 and 3.4 on eight,
// about even; 3*10^4 (1.1 MB) 4.3 and 4.9 ms on one, 3.8 and 4.1 on eight.
constexpr size_t kBytesWorthThreads = size_t{1} << 20;

// Whether `chunk` is worth sorting and writing on several threads: it
// holds `least_bytes` or more (for the tests: another figure).
inline bool WorthThreads(const LineChunk& chunk, size_t least_bytes = kBytesWorthThreads) {
  return ChunkBytes(chunk) >= least_bytes;
}

// Sorts the one range of `part` when it is not sorted yet.
void SortPlannedPart(LineChunk& chunk, const LineOrder& order, ChunkPart& part);

// Gives `take` the records of a sorted part of several ranges in the order
// of the output (the ranges' lines merged), until it returns false.
void MergePartLines(const LineChunk& chunk, const LineOrder& order, const ChunkPart& part,
                    const std::function<bool(size_t)>& take);

// Gives `take` the records of a sorted part in the order of the output
// (the lines of one range in turn, of several merged), until it returns
// false.
template <typename Take>
void PartLines(const LineChunk& chunk, const LineOrder& order, const ChunkPart& part,
               Take&& take) {
  if (part.ranges.size() != 1) {
    MergePartLines(chunk, order, part, take);
    return;
  }
  for (size_t i = part.ranges[0].first; i < part.ranges[0].second; ++i) {
    FetchAhead(chunk, i, part.ranges[0].second);
    if (!take(i)) return;
  }
}

// Sorts `part` when it is not sorted yet (SortPlannedPart) and gives `put`
// the records of the part's lines that the output `out` takes, in the
// order of the output, until it returns false: with `unique`, the first
// of each key, across the part's start (the part's output as PartOf makes
// it, through `writer`).
template <typename Put>
void TakePlannedPart(LineChunk& chunk, const LineOrder& order, ChunkPart& part,
                     const SortedOutput& out, ByteWriter& writer, Put&& put) {
  const std::string_view before =
      part.before == kNoRecord ? std::string_view() : ChunkText(chunk, part.before);
  SortedOutput part_out = PartOf(out, writer, part.before == kNoRecord ? nullptr : &before);
  SortPlannedPart(chunk, order, part);
  PartLines(chunk, order, part,
            [&](size_t i) { return !TakesLine(part_out, ChunkText(chunk, i)) || put(i); });
}

#endif  // SORTER_ENGINE_LINE_CHUNK_H_
