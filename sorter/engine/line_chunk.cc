// The sort reads the order keys eight bytes at a time (OrderKeyBytes): the
// records are sorted by their prefixes, then each group of records with
// equal prefixes by the next eight bytes of their keys, kept in the prefix
// field for the while, and so on, so that most comparisons are of two
// numbers in the records and a line's text is read once a round. A group
// of a few records, one whose keys have all ended, or one still together
// after kMaxOrderKeyBytes, is sorted by comparing whole lines; lines of one
// key in UTF-8 by rounds of their text's bytes the same way; a group of
// lines of one text is left as it is (their order is not to be seen in
// their text). Equal records are
// told apart by where their text is: the text is laid out in the order the
// lines came (an empty line where the next one starts), so any sort is
// stable, and an unstable sort in place (no second table of records) will
// do: records are only exchanged. The prefixes are built on threads, the
// records in halves; then the records are split around the prefix of a
// sampled middle record, each split on threads (each thread's stripe on
// its own, then the records on the wrong side exchanged) and its two sides
// at once on shares of the threads, down to one thread a side, into parts
// of whole groups of equal prefixes, each sorted to the end on its own (by
// SortChunk at once, or by its caller as it goes).
#include "sorter/engine/line_chunk.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

#include "sorter/engine/parallel_for.h"
#include "textio/bytes/utf8.h"

namespace {

constexpr size_t kMinTextCapacity = size_t{64} << 10;
constexpr size_t kMinLineCapacity = size_t{16} << 10;
constexpr size_t kMaxChunkText = std::numeric_limits<uint32_t>::max();

// Records sampled to find the middle one.
constexpr size_t kSample = 1023;
// Below this many bytes to prefault a second thread costs more than it
// saves; records are backed this many ahead of the lines added at a time
// (2 MiB: what is backed and not used at the end counts in the peak).
constexpr size_t kPrefaultWorthAThread = size_t{1} << 20;
constexpr size_t kPrefaultLines = size_t{1} << 17;
constexpr size_t kLeastPrefaultLines = size_t{1} << 12;

constexpr size_t kKeyBytesPerRound = 8;



// A group of this many records or fewer is sorted by comparing its lines:
// fewer reads of their text than a round of key bytes for each.
constexpr ptrdiff_t kComparedGroup = 3;


// Tables from kLeastLargePaged up to kMostLargePaged take large pages, a
// few faults for the whole; larger ones, filled as a large input comes,
// and smaller ones, of which a large page would be mostly cleared for
// nothing, small pages (TablePages). A table filled on threads takes large
// pages from kLeastLargePaged on, whatever its size.
constexpr size_t kLeastLargePaged = size_t{1} << 20;
constexpr size_t kMostLargePaged = size_t{64} << 20;

TablePages PagesFor(size_t bytes, ChunkFill fill = ChunkFill::kAsLinesCome) {
  if (bytes < kLeastLargePaged) return TablePages::kSmall;
  return bytes <= kMostLargePaged || fill == ChunkFill::kOnThreads ? TablePages::kLarge
                                                                   : TablePages::kSmall;
}

// Grows `memory` (of `*capacity` elements of `size` bytes, the first
// `used` of them in use) to hold at least `needed`: where it stays in small
// pages, in place (GrowTableMemory), else into new memory, copied; false
// when that cannot be had, `memory` unchanged.
bool Grow(TableMemory& memory, size_t* capacity, size_t used, size_t needed, size_t size,
          size_t least, ChunkFill fill = ChunkFill::kAsLinesCome) {
  const size_t wanted = std::max({needed, *capacity + *capacity / 2, least});
  // Memory of small pages that stays so grows where it is, its pages
  // moved, not copied.
  if (PagesFor(wanted * size, fill) == TablePages::kSmall &&
      (GrowTableMemory(&memory, wanted * size) == kNoError ||
       GrowTableMemory(&memory, needed * size) == kNoError)) {
    *capacity = memory.size / size;
    return true;
  }
  TableMemory grown;
  if (MapTableMemory(wanted * size, &grown, PagesFor(wanted * size, fill)) != kNoError &&
      MapTableMemory(needed * size, &grown, PagesFor(needed * size, fill)) != kNoError)
    return false;
  if (used > 0) std::memcpy(grown.data, memory.data, used * size);
  UnmapTableMemory(&memory);
  memory = grown;
  *capacity = grown.size / size;
  return true;
}

bool GrowText(LineChunk& chunk, size_t needed, size_t least,
              ChunkFill fill = ChunkFill::kAsLinesCome) {
  if (!Grow(chunk.text_memory, &chunk.text_capacity, chunk.text_size, needed, 1, least, fill))
    return false;
  chunk.text = chunk.text_memory.data;
  return true;
}

bool GrowLines(LineChunk& chunk, size_t needed, size_t least,
               ChunkFill fill = ChunkFill::kAsLinesCome) {
  if (!Grow(chunk.line_memory, &chunk.line_capacity, chunk.count, needed, sizeof(ChunkLine),
            least, fill))
    return false;
  chunk.lines = reinterpret_cast<ChunkLine*>(chunk.line_memory.data);
  // The new room is fresh beyond the records copied.
  chunk.lines_prefaulted = chunk.count;
  return true;
}

// Backs the records' room ahead (within the room there is) with memory, on
// the chunk's prefaulting threads: half as many records as are held, from
// kLeastPrefaultLines up to kPrefaultLines, so that a small input's room,
// reserved for lines of the least length, is not all backed for nothing.
void PrefaultLines(LineChunk& chunk) {
  const size_t ahead = std::clamp(chunk.count / 2, kLeastPrefaultLines, kPrefaultLines);
  ChunkLine* const from = chunk.lines + chunk.count;
  ChunkLine* const to = chunk.lines + std::min(chunk.line_capacity, chunk.count + ahead);
  const auto* base = reinterpret_cast<const unsigned char*>(chunk.lines);
  ParallelFor(from, to, chunk.prefault_threads, kPrefaultWorthAThread / sizeof(ChunkLine),
            SplitInHalves<ChunkLine>, [&](ChunkLine* first, ChunkLine* last) {
              PrefaultTableMemory(
                  chunk.line_memory,
                  static_cast<size_t>(reinterpret_cast<const unsigned char*>(first) - base),
                  static_cast<size_t>(reinterpret_cast<const unsigned char*>(last) - base));
            });
  chunk.lines_prefaulted = static_cast<size_t>(to - chunk.lines);
}

std::string_view TextOf(const LineChunk& chunk, const ChunkLine& line) {
  return std::string_view(reinterpret_cast<const char*>(chunk.text) + line.offset,
                          line.length);
}

// The place of a line's text: the order of the input.
bool Earlier(const ChunkLine& x, const ChunkLine& y) {
  // An empty line takes no text: the next line starts where it does.
  if (x.offset != y.offset) return x.offset < y.offset;
  return x.length < y.length;
}

// The place of a line's text as one number, in the order of Earlier.
uint64_t PlaceKey(const ChunkLine& line) {
  return uint64_t{line.offset} << 32 | line.length;
}

// Whether the records `first` to `last` have one prefix.
bool OnePrefix(const ChunkLine* first, const ChunkLine* last) {
  for (const ChunkLine* line = first; line != last; ++line) {
    if (line->prefix != first->prefix) return false;
  }
  return true;
}

// Whether the lines of the records `first` to `last` are all one text
// (the same bytes): the order of the output then holds them in any order
// of their records, which no output tells apart. Not with `order.stable`
// where they are sorted in pieces to be merged: there lines of other texts
// and equal keys in other pieces go before or after them by their place.
bool OneText(const LineChunk& chunk, const ChunkLine* first, const ChunkLine* last) {
  if (first == last) return true;
  const unsigned char* const text = chunk.text + first->offset;
  const uint32_t length = first->length;
  for (const ChunkLine* line = first + 1; line != last; ++line) {
    if (last - line > static_cast<ptrdiff_t>(kReadAhead))
      __builtin_prefetch(chunk.text + line[kReadAhead].offset);
    if (line->length != length || std::memcmp(chunk.text + line->offset, text, length) != 0)
      return false;
  }
  return true;
}

// By the key bytes in the prefix field alone: records of equal prefixes
// are sorted later by the rest of their keys.
struct ByPrefix {
  bool operator()(const ChunkLine& x, const ChunkLine& y) const { return x.prefix < y.prefix; }
};

// By the key bytes in the prefix field, then in input order: records of
// equal keys come to their last sort (by whole lines) in order, which that
// sort goes through quickly.
struct ByPrefixThenPlace {
  bool operator()(const ChunkLine& x, const ChunkLine& y) const {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    return Earlier(x, y);
  }
};

// Below this many records a range is sorted by insertion.
constexpr ptrdiff_t kInsertionRange = 16;

// Sorts `first` to `last` by `less`, a strict total order: quicksort on a
// median of three, short ranges by insertion, moving records one at a time
// (a library sort moves them with a call to memmove each time), and a heap
// sort where the quicksort goes too deep.
template <typename Less>
void SortRecords(ChunkLine* first, ChunkLine* last, const Less& less, int depth_left = 64) {
  while (last - first > kInsertionRange) {
    if (depth_left-- == 0) {
      std::make_heap(first, last, less);
      std::sort_heap(first, last, less);
      return;
    }
    ChunkLine* middle = first + (last - first) / 2;
    ChunkLine* back = last - 1;
    if (less(*middle, *first)) std::swap(*middle, *first);
    if (less(*back, *middle)) {
      std::swap(*back, *middle);
      if (less(*middle, *first)) std::swap(*middle, *first);
    }
    const ChunkLine pivot = *middle;
    ChunkLine* low = first;
    ChunkLine* high = back;
    for (;;) {
      while (less(*low, pivot)) ++low;
      while (less(pivot, *high)) --high;
      if (low >= high) break;
      std::swap(*low, *high);
      ++low;
      --high;
    }
    // The smaller side first, the larger one in this loop.
    ChunkLine* split = high + 1;
    if (split - first < last - split) {
      SortRecords(first, split, less, depth_left);
      first = split;
    } else {
      SortRecords(split, last, less, depth_left);
      last = split;
    }
  }
  for (ChunkLine* i = first + (first != last); i < last; ++i) {
    const ChunkLine record = *i;
    ChunkLine* j = i;
    for (; j != first && less(record, *(j - 1)); --j) *j = *(j - 1);
    *j = record;
  }
}

// Moves the records of `first` to `last` whose prefix `keep` says yes to
// to the front, in no particular order; returns the end of them. Every
// record is moved the same way whatever it says (no branch to guess).
template <typename Keep>
ChunkLine* PartitionRecords(ChunkLine* first, ChunkLine* last, const Keep& keep) {
  ChunkLine* kept = first;
  for (ChunkLine* read = first; read != last; ++read) {
    const ChunkLine record = *read;
    *read = *kept;
    *kept = record;
    kept += keep(record.prefix) ? 1 : 0;
  }
  return kept;
}

// Runs `work(i)` for each i below `count`, at once on up to `threads`
// threads.
template <typename Work>
void ForEachOnThreads(size_t count, int threads, const Work& work) {
  std::vector<size_t> items(count);
  for (size_t i = 0; i < count; ++i) items[i] = i;
  ParallelFor(items.data(), items.data() + count, threads, 1, SplitInHalves<size_t>,
              [&](size_t* from, size_t* to) {
                for (size_t* item = from; item != to; ++item) work(*item);
              });
}

// Stretches of records, and where the stretches before each start in a
// count of all their records: the i-th record of all is found by a search.
struct Stretches {
  std::vector<std::pair<ChunkLine*, ChunkLine*>> spans;
  std::vector<size_t> before;  // records in the spans before each; then all
  void Add(ChunkLine* from, ChunkLine* to) {
    if (before.empty()) before.push_back(0);
    if (from >= to) return;
    spans.emplace_back(from, to);
    before.push_back(before.back() + static_cast<size_t>(to - from));
  }
  // The span holding record `i` of all, and the record.
  size_t SpanOf(size_t i) const {
    return static_cast<size_t>(std::upper_bound(before.begin(), before.end(), i) -
                               before.begin()) - 1;
  }
};

// PartitionRecords on up to `threads` threads, each stripe of `least`
// records or more (fewer stripes for fewer records) on a thread: each
// stripe is partitioned on its own, then the records on the wrong side of
// where the kept ones end (those not kept before it, those kept after it:
// as many of each) are exchanged, the i-th of one with the i-th of the
// other, the exchanges shared among the threads.
template <typename Keep>
ChunkLine* PartitionOnThreads(ChunkLine* first, ChunkLine* last, int threads, size_t least,
                              const Keep& keep) {
  const size_t count = static_cast<size_t>(last - first);
  const size_t stripes =
      std::min(static_cast<size_t>(std::max(threads, 1)), count / std::max<size_t>(least, 1));
  if (stripes < 2) return PartitionRecords(first, last, keep);
  std::vector<ChunkLine*> start(stripes + 1);
  for (size_t i = 0; i <= stripes; ++i) start[i] = first + count * i / stripes;
  std::vector<ChunkLine*> kept_end(stripes);
  ForEachOnThreads(stripes, threads, [&](size_t i) {
    kept_end[i] = PartitionRecords(start[i], start[i + 1], keep);
  });
  size_t kept = 0;
  for (size_t i = 0; i < stripes; ++i) kept += static_cast<size_t>(kept_end[i] - start[i]);
  ChunkLine* const split = first + kept;
  Stretches left;   // not kept, before `split`
  Stretches right;  // kept, from `split` on
  for (size_t i = 0; i < stripes; ++i) {
    left.Add(kept_end[i], std::min(start[i + 1], split));
    right.Add(std::max(start[i], split), kept_end[i]);
  }
  const size_t wrong = left.before.back();
  ForEachOnThreads(stripes, threads, [&](size_t t) {
    size_t i = wrong * t / stripes;
    const size_t end = wrong * (t + 1) / stripes;
    if (i == end) return;
    size_t l = left.SpanOf(i);
    size_t r = right.SpanOf(i);
    ChunkLine* a = left.spans[l].first + (i - left.before[l]);
    ChunkLine* b = right.spans[r].first + (i - right.before[r]);
    for (; i < end; ++i) {
      if (a == left.spans[l].second) a = left.spans[++l].first;
      if (b == right.spans[r].second) b = right.spans[++r].first;
      std::swap(*a++, *b++);
    }
  });
  return split;
}

// Below this many records SortPrefixes sorts a range by insertion: a
// comparison of two prefixes costs little beside a move.
constexpr ptrdiff_t kInsertionPrefixes = 32;

// Sorts `first` to `last` by ByPrefix: quicksort on a median of three,
// records below the pivot's prefix first, then, when these are few (the
// pivot near the smallest), those of its prefix taken out of the rest;
// short ranges by insertion, a heap sort where the quicksort goes too deep.
void SortPrefixes(ChunkLine* first, ChunkLine* last, int depth_left = 64) {
  while (last - first > kInsertionPrefixes) {
    if (depth_left-- == 0) {
      std::make_heap(first, last, ByPrefix{});
      std::sort_heap(first, last, ByPrefix{});
      return;
    }
    const uint64_t a = first->prefix;
    const uint64_t b = first[(last - first) / 2].prefix;
    const uint64_t c = last[-1].prefix;
    const uint64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
    ChunkLine* const below_end = PartitionRecords(
        first, last, [pivot](uint64_t prefix) { return prefix < pivot; });
    ChunkLine* above = below_end;
    if (below_end - first < (last - first) / 8) {
      above = PartitionRecords(below_end, last,
                               [pivot](uint64_t prefix) { return prefix == pivot; });
    }
    // The smaller side first, the larger one in this loop.
    if (below_end - first < last - above) {
      SortPrefixes(first, below_end, depth_left);
      first = above;
    } else {
      SortPrefixes(above, last, depth_left);
      last = below_end;
    }
  }
  for (ChunkLine* i = first + (first != last); i < last; ++i) {
    const ChunkLine record = *i;
    ChunkLine* j = i;
    for (; j != first && record.prefix < (j - 1)->prefix; --j) *j = *(j - 1);
    *j = record;
  }
}

// Below this many records a distribution by a key byte costs more than it
// saves.
constexpr size_t kDistributionWorth = 64;

// Up to this many records are distributed through a copy on the stack:
// each read once and written to its part's place.
constexpr size_t kCopiedDistribution = 512;

// Puts the records `first` to `last` (at most kCopiedDistribution) in the
// parts of their prefix byte at `shift` (`low` to `high`), part b from
// `starts[b]` on. (Not inlined: the copy's room is on the stack while it
// runs only, not in every level of SortByPrefix.)
[[gnu::noinline]] void DistributeByCopy(ChunkLine* first, ChunkLine* last, unsigned shift,
                                        unsigned low, unsigned high,
                                        ChunkLine* const starts[256]) {
  ChunkLine copy[kCopiedDistribution];
  const size_t count = static_cast<size_t>(last - first);
  std::memcpy(copy, first, count * sizeof(ChunkLine));
  ChunkLine* put[256];
  for (unsigned b = low; b <= high; ++b) put[b] = starts[b];
  for (size_t i = 0; i < count; ++i) {
    const unsigned b = static_cast<unsigned>(copy[i].prefix >> shift) & 0xFFu;
    *put[b]++ = copy[i];
  }
}

// Puts records in the parts of their prefix byte at `shift` (`low` to
// `high`) in place, part b from `next[b]` to `ends[b]` (`next` is used up).
// Each record of a part not yet in place goes to the next free place of
// its own part, in passes over the parts not yet done: the record that
// comes back in its stead waits for the next pass. Every move puts one
// record in place, and no move waits on the one before.
void DistributeInPlace(unsigned shift, unsigned low, unsigned high, ChunkLine* next[256],
                       ChunkLine* const ends[256]) {
  unsigned open[256];
  unsigned opened = 0;
  for (unsigned b = low; b <= high; ++b) {
    if (next[b] != ends[b]) open[opened++] = b;
  }
  while (opened > 0) {
    unsigned still = 0;
    for (unsigned i = 0; i < opened; ++i) {
      const unsigned b = open[i];
      ChunkLine* const end = ends[b];
      for (ChunkLine* line = next[b]; line < end; ++line) {
        const unsigned target = static_cast<unsigned>(line->prefix >> shift) & 0xFFu;
        std::swap(*line, *next[target]);
        ++next[target];
      }
      if (next[b] != end) open[still++] = b;
    }
    opened = still;
  }
}

// Sorts `first` to `last`, whose prefixes are equal above bit `shift` + 8,
// by ByPrefix: distributed in place by the prefix byte at `shift` (most
// lines of one list start with one of a few dozen letters, and so on),
// then each part by the next byte, down to parts too short for it, which
// SortPrefixes sorts. Only the bytes present are gone over, and a byte all
// records share is passed over to the next.
void SortByPrefix(ChunkLine* first, ChunkLine* last, unsigned shift = 56) {
  for (;;) {
    const size_t count = static_cast<size_t>(last - first);
    if (count < kDistributionWorth) {
      SortPrefixes(first, last);
      return;
    }
    auto byte_of = [shift](const ChunkLine& line) {
      return static_cast<unsigned>(line.prefix >> shift) & 0xFFu;
    };
    size_t sizes[256] = {};
    unsigned low = 0xFF;
    unsigned high = 0;
    for (ChunkLine* line = first; line != last; ++line) {
      const unsigned b = byte_of(*line);
      ++sizes[b];
      low = std::min(low, b);
      high = std::max(high, b);
    }
    // All of one byte: on with the next.
    if (low == high) {
      if (shift == 0) return;
      shift -= 8;
      continue;
    }
    ChunkLine* next[256];
    ChunkLine* ends[256];
    ChunkLine* at = first;
    for (unsigned b = low; b <= high; ++b) {
      next[b] = at;
      at += sizes[b];
      ends[b] = at;
    }
    if (count <= kCopiedDistribution) {
      DistributeByCopy(first, last, shift, low, high, next);
    } else {
      DistributeInPlace(shift, low, high, next, ends);
    }
    if (shift == 0) return;
    for (unsigned b = low; b <= high; ++b) {
      ChunkLine* const part = ends[b] - sizes[b];
      if (sizes[b] > 1) SortByPrefix(part, ends[b], shift - 8);
    }
    return;
  }
}

// By the texts of the lines as `Compare` orders them, then in input order.
// Holds the order by its address: a comparator is made for each group.
template <int (*Compare)(std::string_view, std::string_view, const LineOrder&)>
struct ByText {
  const LineChunk* chunk;
  const LineOrder* order;

  bool operator()(const ChunkLine& x, const ChunkLine& y) const {
    const int by_text = Compare(TextOf(*chunk, x), TextOf(*chunk, y), *order);
    if (by_text != 0) return by_text < 0;
    return Earlier(x, y);
  }
};

// By whole lines; by whole lines known to be of equal keys.
using ByLine = ByText<CompareLines>;
using ByEqualKeyLine = ByText<CompareEqualKeyLines>;

// The end of the group of equal prefixes that starts at `group`.
ChunkLine* GroupEnd(ChunkLine* group, ChunkLine* last) {
  ChunkLine* end = group + 1;
  while (end != last && end->prefix == group->prefix) ++end;
  return end;
}

// Whether lines of equal keys go by their text alone, in the order of its
// bytes (SortByText): not kept in input order, in UTF-8 (whose code points
// are in the order of its bytes), without a language's order.
bool ByTextAlone(const LineOrder& order) {
  return !order.stable && order.locale == nullptr && order.encoding == TextEncoding::kUtf8;
}

// Rounds of text bytes SortByText takes before it compares whole lines.
constexpr size_t kMostTextBytes = 64;

// Bytes `from` to `from` + 7 of a line's text as one number, the first
// byte highest, zero bytes where the text has ended; the complement with
// `reverse`, so that the larger text, and the longer of two alike to the
// shorter one's end, comes first.
uint64_t TextBytes(const LineChunk& chunk, const ChunkLine& line, size_t from, bool reverse) {
  uint64_t word = 0;
  if (line.length > from) {
    unsigned char bytes[kKeyBytesPerRound] = {};
    std::memcpy(bytes, chunk.text + line.offset + from,
                std::min<size_t>(kKeyBytesPerRound, line.length - from));
    for (const unsigned char byte : bytes) word = word << 8 | byte;
  }
  return reverse ? ~word : word;
}

// Sorts the records `first` to `last`, of lines of equal keys in UTF-8
// whose texts are alike before byte `from`, as ByEqualKeyLine orders them
// (not `order.stable`, no language's order): by rounds of eight bytes of
// their text, distributed as prefixes are, so that a line's text is read
// once a round; groups of a few, or whose texts have ended, by comparing
// lines.
void SortByText(const LineChunk& chunk, const LineOrder& order, ChunkLine* first,
                ChunkLine* last, size_t from) {
  const ByEqualKeyLine less{&chunk, &order};
  if (last - first <= kComparedGroup || from >= kMostTextBytes) {
    SortRecords(first, last, less);
    return;
  }
  for (ChunkLine* line = first; line != last; ++line) {
    if (last - line > static_cast<ptrdiff_t>(kReadAhead))
      __builtin_prefetch(chunk.text + line[kReadAhead].offset + from);
    line->prefix = TextBytes(chunk, *line, from, order.reverse);
  }
  SortByPrefix(first, last);
  for (ChunkLine* group = first; group != last;) {
    ChunkLine* const end = GroupEnd(group, last);
    bool ended = true;
    for (const ChunkLine* line = group; line != end && ended; ++line)
      ended = line->length <= from + kKeyBytesPerRound;
    if (end - group > 1 && !OneText(chunk, group, end)) {
      if (ended) {
        SortRecords(group, end, less);
      } else {
        SortByText(chunk, order, group, end, from + kKeyBytesPerRound);
      }
    }
    group = end;
  }
}

// Sorts the records `first` to `last`, in input order, whose keys have
// ended with the same bytes. With one key (the lines of a key field often
// have equal keys) their keys are first compared with the first's: when
// all are equal, equal keys are ordered by their text alone, or left in
// input order with `order.stable`. Else by whole lines.
void SortEndedGroup(const LineChunk& chunk, const LineOrder& order, ChunkLine* first,
                    ChunkLine* last) {
  if (order.keys.size() == 1) {
    const std::string_view head = TextOf(chunk, *first);
    ChunkLine* line = first + 1;
    while (line != last && CompareLineKeys(head, TextOf(chunk, *line), order) == 0) ++line;
    if (line == last) {
      if (order.stable) return;
      // Lines of one text (a column of a few values) are in order already.
      if (OneText(chunk, first, last)) return;
      if (ByTextAlone(order)) {
        SortByText(chunk, order, first, last, 0);
        return;
      }
      const ByEqualKeyLine less{&chunk, &order};
      if (!std::is_sorted(first, last, less)) SortRecords(first, last, less);
      return;
    }
  }
  // Lines of one text (a column of a few values) are in order already.
  const ByLine less{&chunk, &order};
  if (!std::is_sorted(first, last, less)) SortRecords(first, last, less);
}

// With a language's order, groups of this many records at most are sorted
// by their whole keys, made at once; larger ones (lines alike far into
// them) by rounds of key bytes down to groups of this size: the keys of a
// group held at once take no more than a few hundred kilobytes a thread.
constexpr ptrdiff_t kMostKeyedGroup = 1024;

// With a language's order: sorts the records `first` to `last` (a group of
// keys equal before byte `from`, at most kMostKeyedGroup of them) by their
// lines' whole order keys, each made once for the group (a key of the
// language's collation costs far more to make than to compare, and a round
// of key bytes would make it again), equal keys by whole lines, then in
// input order. Most keys differ in their next eight bytes, kept with each
// record as a number; the bytes after them are compared where they do
// not.
void SortByLanguageKeys(const LineChunk& chunk, const LineOrder& order, ChunkLine* first,
                        ChunkLine* last, size_t from) {
  struct Keyed {
    uint64_t next;  // key bytes `from` to `from` + 7, the first highest, zeros past the end
    size_t rest_at;  // of the bytes after those, in `keys`
    size_t length;   // of the whole key
    ChunkLine line;
  };
  thread_local std::string room;
  thread_local std::vector<unsigned char> keys;
  thread_local std::vector<Keyed> keyed;
  keys.clear();
  keyed.clear();
  bool reversed = false;
  for (ChunkLine* line = first; line != last; ++line) {
    if (last - line > static_cast<ptrdiff_t>(kReadAhead))
      __builtin_prefetch(chunk.text + line[kReadAhead].offset);
    const size_t length = LanguageOrderKey(TextOf(chunk, *line), order, &room, &reversed);
    uint64_t next = 0;
    for (size_t i = from; i < from + 8; ++i)
      next = next << 8 | (i < length ? static_cast<unsigned char>(room[i]) : 0u);
    const size_t rest = length > from + 8 ? length - from - 8 : 0;
    keyed.push_back({next, keys.size(), length, *line});
    keys.insert(keys.end(), room.begin() + static_cast<ptrdiff_t>(length - rest),
                room.begin() + static_cast<ptrdiff_t>(length));
  }
  const unsigned char* const base = keys.data();
  const bool one_key = order.keys.size() <= 1 && OrderKeyIsWhole(order);
  std::sort(keyed.begin(), keyed.end(), [&](const Keyed& x, const Keyed& y) {
    int by_key = (x.next > y.next) - (x.next < y.next);
    if (by_key == 0) {
      // Of equal next bytes, the rest; a key that is the beginning of the
      // other first.
      const size_t shared = std::min(x.length, y.length);
      if (shared > from + 8)
        by_key = std::memcmp(base + x.rest_at, base + y.rest_at, shared - from - 8);
      if (by_key == 0) by_key = (x.length > y.length) - (x.length < y.length);
    }
    if (by_key != 0) return reversed ? by_key > 0 : by_key < 0;
    const std::string_view a = TextOf(chunk, x.line);
    const std::string_view b = TextOf(chunk, y.line);
    const int by_line = one_key ? CompareEqualKeyLines(a, b, order) : CompareLines(a, b, order);
    if (by_line != 0) return by_line < 0;
    return Earlier(x.line, y.line);
  });
  for (size_t i = 0; i < keyed.size(); ++i) first[i] = keyed[i].line;
}

// Sorts the records `first` to `last`, whose keys are equal before byte
// `from`, by the rest of their keys.
void SortGroup(const LineChunk& chunk, const LineOrder& order, ChunkLine* first,
               ChunkLine* last, size_t from) {
  // Lines of one text (a column of a few values, empty lines) need no
  // rounds, nor an order by place where lines of equal keys go by their
  // text (OneText).
  if (!order.stable && OneText(chunk, first, last)) return;
  if (from + kKeyBytesPerRound > kMaxOrderKeyBytes) {
    SortRecords(first, last, ByLine{&chunk, &order});
    return;
  }
  bool all_ended = true;
  bool one_prefix = true;
  for (ChunkLine* line = first; line != last; ++line) {
    if (last - line > static_cast<ptrdiff_t>(kReadAhead))
      __builtin_prefetch(chunk.text + line[kReadAhead].offset);
    bool ended = false;
    line->prefix = OrderKeyBytes(TextOf(chunk, *line), order, from, &ended);
    all_ended = all_ended && ended;
    one_prefix = one_prefix && line->prefix == first->prefix;
  }
  if (one_prefix) {
    // Lines of a few values: the records in input order by their place
    // (PlaceKey), distributed as prefixes are; then the next round.
    const uint64_t prefix = first->prefix;
    // Where the keys have ended and the lines go by their text, the place
    // decides only among lines of one text, which the last sort tells.
    const bool by_place = order.stable || !all_ended;
    if (by_place && !std::is_sorted(first, last, Earlier)) {
      for (ChunkLine* line = first; line != last; ++line) line->prefix = PlaceKey(*line);
      SortByPrefix(first, last);
      for (ChunkLine* line = first; line != last; ++line) line->prefix = prefix;
    }
    if (all_ended) {
      SortEndedGroup(chunk, order, first, last);
    } else if (last - first <= kComparedGroup) {
      SortRecords(first, last, ByLine{&chunk, &order});
    } else {
      SortGroup(chunk, order, first, last, from + kKeyBytesPerRound);
    }
    return;
  }
  SortRecords(first, last, ByPrefixThenPlace{});
  for (ChunkLine* group = first; group != last;) {
    ChunkLine* end = GroupEnd(group, last);
    if (end - group > 1) {
      if (order.locale != nullptr && end - group <= kMostKeyedGroup) {
        SortByLanguageKeys(chunk, order, group, end, from + kKeyBytesPerRound);
      } else if (all_ended) {
        SortEndedGroup(chunk, order, group, end);
      } else if (end - group <= kComparedGroup) {
        SortRecords(group, end, ByLine{&chunk, &order});
      } else {
        SortGroup(chunk, order, group, end, from + kKeyBytesPerRound);
      }
    }
    group = end;
  }
}

// Sorts each group of equal prefixes among `first` to `last`, which are
// sorted by prefix.
void SortGroups(const LineChunk& chunk, const LineOrder& order, ChunkLine* first,
                ChunkLine* last) {
  // The text of a record a few ahead is asked for when it is in a group
  // (it has the prefix of a neighbour): its line will be read.
  constexpr ptrdiff_t kGroupsAhead = 16;
  if (first == last) return;
  ChunkLine* ahead = first + 1;
  for (ChunkLine* group = first; group != last;) {
    for (; ahead < last - 1 && ahead < group + kGroupsAhead; ++ahead) {
      if (ahead->prefix == ahead[-1].prefix || ahead->prefix == ahead[1].prefix)
        __builtin_prefetch(chunk.text + ahead->offset);
    }
    ChunkLine* end = GroupEnd(group, last);
    if (order.locale != nullptr && end - group > 1 && end - group <= kMostKeyedGroup) {
      SortByLanguageKeys(chunk, order, group, end, kKeyBytesPerRound);
    } else if (end - group > kComparedGroup) {
      SortGroup(chunk, order, group, end, kKeyBytesPerRound);
    } else if (end - group > 1) {
      SortRecords(group, end, ByLine{&chunk, &order});
    }
    group = end;
  }
}

// Splits records not yet sorted in three around the prefix of a sampled
// middle record: those of smaller prefixes first, then those of the middle
// prefix from `*equal` on, then those of larger ones from `*greater` on; on
// up to `threads` threads, stripes of `least` records or more each.
void PartitionAroundMiddle(ChunkLine* first, ChunkLine* last, ChunkLine** equal,
                           ChunkLine** greater, int threads = 1, size_t least = 0) {
  const size_t count = static_cast<size_t>(last - first);
  uint64_t sample[kSample];
  for (size_t i = 0; i < kSample; ++i) sample[i] = first[i * count / kSample].prefix;
  std::nth_element(sample, sample + kSample / 2, sample + kSample);
  const uint64_t middle = sample[kSample / 2];
  // Where every sampled prefix is the middle one (a few values, empty
  // lines), all the records most often are: a look at them, on the
  // threads, moves none.
  if (std::all_of(sample, sample + kSample, [middle](uint64_t prefix) { return prefix == middle; })) {
    const size_t stripes = std::clamp<size_t>(count / std::max<size_t>(least, 1), 1,
                                              static_cast<size_t>(std::max(threads, 1)));
    std::vector<char> other(stripes);
    ForEachOnThreads(stripes, threads, [&](size_t i) {
      const ChunkLine* const to = first + count * (i + 1) / stripes;
      for (const ChunkLine* line = first + count * i / stripes; line != to; ++line) {
        if (line->prefix != middle) {
          other[i] = 1;
          return;
        }
      }
    });
    if (std::find(other.begin(), other.end(), 1) == other.end()) {
      *equal = first;
      *greater = last;
      return;
    }
  }
  *equal = PartitionOnThreads(first, last, threads, least,
                              [middle](uint64_t prefix) { return prefix < middle; });
  *greater = PartitionOnThreads(*equal, last, threads, least,
                                [middle](uint64_t prefix) { return prefix == middle; });
}

// A range of records found by SplitDown: of one prefix (`equal`), or of
// whole groups of equal prefixes.
struct SplitRange {
  size_t from;
  size_t to;
  bool equal;
};

// Splits `first` to `last` around middle prefixes until the parts hold
// fewer than `least` records (or cannot be split), and adds each part,
// counted from `base`, to `ranges`. With `apart`, the records of a middle
// prefix, when they are `least` or more, make a range of their own.
void SplitDown(ChunkLine* first, ChunkLine* last, size_t least, bool apart,
               const ChunkLine* base, std::vector<SplitRange>* ranges) {
  const auto at = [base](const ChunkLine* line) { return static_cast<size_t>(line - base); };
  while (static_cast<size_t>(last - first) >= least) {
    ChunkLine* equal = nullptr;
    ChunkLine* greater = nullptr;
    PartitionAroundMiddle(first, last, &equal, &greater);
    if (apart && static_cast<size_t>(greater - equal) >= least) {
      if (equal != first) SplitDown(first, equal, least, apart, base, ranges);
      ranges->push_back({at(equal), at(greater), true});
      first = greater;
      if (first == last) return;
      continue;
    }
    ChunkLine* const middle = equal - first < last - greater ? greater : equal;
    if (middle == first || middle == last) break;
    SplitDown(first, middle, least, apart, base, ranges);
    first = middle;
  }
  ranges->push_back({at(first), at(last), false});
}

// Below this many records a stripe of a split on the threads costs more in
// handing it over than it saves: at 10^5 word lines, stripes of at least
// this many (three) against stripes of kLinesWorthAThread (eight) took
// 0.90 of the whole run's wall time and 0.89 of its CPU time (61 pairs on
// the 15-core machine, load 5); at 10^6 lines as long (1.00), and 2^17
// there took 1.06. Larger inputs have larger stripes anyway.
constexpr size_t kRecordsWorthAStripe = size_t{1} << 15;

// The records of a stripe of a split into ranges of `least` records: as
// many as pay for a thread, where the ranges are of the sort's own size
// (the tests' smaller ones split in stripes of that size).
size_t StripeOf(size_t least) {
  return least < kLinesWorthAThread ? least : std::max(least, kRecordsWorthAStripe);
}

// SplitDown on up to `threads` threads: each split of `first` to `last`
// on all of them (PartitionAroundMiddle), then its sides at once, each on
// a share of the threads as of the records, down to one thread a side.
// Adds the ranges found to `ranges` (under `lock`), in no order.
void SplitOnThreads(ChunkLine* first, ChunkLine* last, int threads, size_t least, bool apart,
                    const ChunkLine* base, std::mutex& lock, std::vector<SplitRange>* ranges) {
  const auto add = [&](const std::vector<SplitRange>& found) {
    const std::lock_guard<std::mutex> held(lock);
    ranges->insert(ranges->end(), found.begin(), found.end());
  };
  const auto at = [base](const ChunkLine* line) { return static_cast<size_t>(line - base); };
  if (threads < 2 || static_cast<size_t>(last - first) < least) {
    std::vector<SplitRange> found;
    SplitDown(first, last, least, apart, base, &found);
    add(found);
    return;
  }
  ChunkLine* equal = nullptr;
  ChunkLine* greater = nullptr;
  PartitionAroundMiddle(first, last, &equal, &greater, threads, StripeOf(least));
  std::pair<ChunkLine*, ChunkLine*> sides[2];
  if (apart && static_cast<size_t>(greater - equal) >= least) {
    add({{at(equal), at(greater), true}});
    sides[0] = {first, equal};
    sides[1] = {greater, last};
  } else {
    ChunkLine* const middle = equal - first < last - greater ? greater : equal;
    if (middle == first || middle == last) {
      add({{at(first), at(last), false}});  // one prefix in all
      return;
    }
    sides[0] = {first, middle};
    sides[1] = {middle, last};
  }
  const size_t left = static_cast<size_t>(sides[0].second - sides[0].first);
  const size_t both = left + static_cast<size_t>(sides[1].second - sides[1].first);
  const int left_threads = std::clamp(
      static_cast<int>((left * static_cast<size_t>(threads) + both / 2) / std::max<size_t>(both, 1)),
      1, threads - 1);
  const int shares[2] = {left_threads, threads - left_threads};
  ForEachOnThreads(2, threads, [&](size_t side) {
    if (sides[side].first != sides[side].second)
      SplitOnThreads(sides[side].first, sides[side].second, shares[side], least, apart, base,
                     lock, ranges);
  });
}

// Sets each record's prefix, on threads, and splits the records as
// SplitDown does, on threads (SplitOnThreads), into ranges in the order of
// the keys.
std::vector<SplitRange> SplitRanges(LineChunk& chunk, const LineOrder& order, int threads,
                                    size_t least, bool apart) {
  ChunkLine* const first = chunk.lines;
  ChunkLine* const last = chunk.lines + chunk.count;
  ParallelFor(first, last, threads, kLinesWorthAThread, SplitInHalves<ChunkLine>,
            [&](ChunkLine* from, ChunkLine* to) {
              for (ChunkLine* line = from; line != to; ++line) {
                line->prefix = OrderPrefix(TextOf(chunk, *line), order);
              }
            });
  std::vector<SplitRange> ranges;
  std::mutex lock;
  SplitOnThreads(first, last, threads, least, apart, first, lock, &ranges);
  std::sort(ranges.begin(), ranges.end(),
            [](const SplitRange& a, const SplitRange& b) { return a.from < b.from; });
  return ranges;
}

// Sorts the records `from` to `to` (SortChunkPart); true when their lines
// are all one text, left in any order (not with `order.stable`: OneText).
bool SortRange(LineChunk& chunk, const LineOrder& order, size_t from, size_t to) {
  ChunkLine* const first = chunk.lines + from;
  ChunkLine* const last = chunk.lines + to;
  if (OnePrefix(first, last)) {
    if (!order.stable && OneText(chunk, first, last)) return true;
  } else {
    SortByPrefix(first, last);
  }
  SortGroups(chunk, order, first, last);
  return false;
}

// Whether the lines of the records `first` to `last` all have the keys of
// `head` (CompareLineKeys 0).
bool OneKey(const LineChunk& chunk, const LineOrder& order, std::string_view head,
            const ChunkLine* first, const ChunkLine* last) {
  for (const ChunkLine* line = first; line != last; ++line) {
    if (last - line > static_cast<ptrdiff_t>(kReadAhead))
      __builtin_prefetch(chunk.text + line[kReadAhead].offset);
    if (CompareLineKeys(head, TextOf(chunk, *line), order) != 0) return false;
  }
  return true;
}

// The records of `range`, whose lines all have one key (and go by their
// text alone: ByTextAlone), split by the first eight bytes of their text
// (TextBytes, in the prefix field) as SplitOnThreads splits by prefixes,
// on up to `threads` threads: ranges in the order of the output, each to
// be sorted by SortByText.
std::vector<SplitRange> SplitByText(LineChunk& chunk, const LineOrder& order, int threads,
                                    size_t least, const SplitRange& range) {
  ChunkLine* const first = chunk.lines + range.from;
  ChunkLine* const last = chunk.lines + range.to;
  ParallelFor(first, last, threads, kLinesWorthAThread, SplitInHalves<ChunkLine>,
              [&](ChunkLine* from, ChunkLine* to) {
                for (ChunkLine* line = from; line != to; ++line) {
                  if (to - line > static_cast<ptrdiff_t>(kReadAhead))
                    __builtin_prefetch(chunk.text + line[kReadAhead].offset);
                  line->prefix = TextBytes(chunk, *line, 0, order.reverse);
                }
              });
  std::vector<SplitRange> parts;
  std::mutex lock;
  SplitOnThreads(first, last, threads, least, false, chunk.lines, lock, &parts);
  std::sort(parts.begin(), parts.end(),
            [](const SplitRange& a, const SplitRange& b) { return a.from < b.from; });
  return parts;
}

// The records of one range of equal prefixes, each piece sorted: the
// output's parts of them. Where each piece's last line comes before the
// next one's first, the pieces in turn; else the lines of all merged, cut
// at lines sampled from the pieces; parts of about `least` lines, as many
// as the pieces at least.
void PlanMergedParts(const LineChunk& chunk, const LineOrder& order, size_t least,
                     const std::vector<std::pair<size_t, size_t>>& pieces,
                     const std::vector<char>& one_text, std::vector<ChunkPart>* parts) {
  const ChunkLine* const lines = chunk.lines;
  const ByLine less{&chunk, &order};
  // Pieces each of one text, the same in all (a few values, empty lines),
  // are in turn in any order of their records.
  bool in_turn = true;
  for (size_t i = 0; i < pieces.size() && in_turn; ++i) {
    in_turn = one_text[i] != 0 &&
              TextOf(chunk, lines[pieces[i].first]) == TextOf(chunk, lines[pieces[0].first]);
  }
  if (!in_turn) {
    in_turn = true;
    for (size_t i = 1; i < pieces.size() && in_turn; ++i)
      in_turn = less(lines[pieces[i - 1].second - 1], lines[pieces[i].first]);
  }
  // Parts of about `least` lines: the blocks of a part written wait in
  // memory until the parts before it are written.
  if (in_turn) {
    const size_t from = pieces.front().first;
    const size_t to = pieces.back().second;
    const size_t count = std::max(pieces.size(), (to - from + least - 1) / least);
    for (size_t i = 0; i < count; ++i) {
      const size_t start = from + (to - from) * i / count;
      parts->push_back({.ranges = {{start, from + (to - from) * (i + 1) / count}},
                        .sorted = true,
                        .before = i == 0 ? kNoRecord : start - 1});
    }
    return;
  }
  // Where every piece begins and ends with the key of the first line, all
  // have that key (a column of a few values): the merge compares their
  // text alone.
  const std::string_view key = TextOf(chunk, lines[pieces[0].first]);
  bool equal_keys = true;
  for (size_t i = 0; i < pieces.size() && equal_keys; ++i) {
    equal_keys = CompareLineKeys(key, TextOf(chunk, lines[pieces[i].first]), order) == 0 &&
                 CompareLineKeys(key, TextOf(chunk, lines[pieces[i].second - 1]), order) == 0;
  }
  // Lines sampled evenly from every piece, in order: the cuts.
  const size_t cuts =
      std::max(pieces.size(), (pieces.back().second - pieces.front().first + least - 1) / least);
  const size_t per_piece = std::max<size_t>(8, 4 * cuts / pieces.size());
  std::vector<size_t> sample;
  for (const auto& [from, to] : pieces) {
    for (size_t i = 0; i < per_piece; ++i) sample.push_back(from + (to - from) * i / per_piece);
  }
  std::sort(sample.begin(), sample.end(),
            [&](size_t a, size_t b) { return less(lines[a], lines[b]); });
  // Each piece's place of each cut: its first line not before the cut.
  std::vector<size_t> at(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) at[i] = pieces[i].first;
  size_t before = kNoRecord;
  for (size_t cut = 1; cut <= cuts; ++cut) {
    std::vector<size_t> to(pieces.size());
    const bool last_cut = cut == cuts;
    const size_t cut_line = last_cut ? 0 : sample[cut * sample.size() / cuts];
    ChunkPart part;
    size_t part_last = kNoRecord;
    for (size_t i = 0; i < pieces.size(); ++i) {
      to[i] = last_cut ? pieces[i].second
                       : static_cast<size_t>(
                             std::lower_bound(lines + at[i], lines + pieces[i].second,
                                              lines[cut_line], less) -
                             lines);
      if (to[i] == at[i]) continue;
      part.ranges.emplace_back(at[i], to[i]);
      if (part_last == kNoRecord || less(lines[part_last], lines[to[i] - 1])) part_last = to[i] - 1;
      at[i] = to[i];
    }
    if (part.ranges.empty()) continue;
    part.sorted = true;
    part.equal_keys = equal_keys;
    part.before = before;
    before = part_last;
    parts->push_back(std::move(part));
  }
}



}  // namespace

LineChunk::~LineChunk() {
  UnmapTableMemory(&text_memory);
  UnmapTableMemory(&line_memory);
}

bool ReserveChunk(LineChunk& chunk, size_t text_bytes, size_t lines, ChunkFill fill) {
  text_bytes = std::min(text_bytes, kMaxChunkText);
  if (text_bytes > chunk.text_capacity && !GrowText(chunk, text_bytes, text_bytes, fill))
    return false;
  return lines <= chunk.line_capacity || GrowLines(chunk, lines, lines, fill);
}

void PrefaultAhead(LineChunk& chunk, size_t bytes, int threads) {
  unsigned char* const from = chunk.text + chunk.text_size;
  unsigned char* const to = chunk.text + std::min(chunk.text_capacity, chunk.text_size + bytes);
  ParallelFor(from, to, threads, kPrefaultWorthAThread, SplitInHalves<unsigned char>,
            [&](unsigned char* first, unsigned char* last) {
              PrefaultTableMemory(chunk.text_memory, static_cast<size_t>(first - chunk.text),
                                  static_cast<size_t>(last - chunk.text));
            });
  chunk.prefault_threads = threads;
  chunk.lines_prefaulted = std::max(chunk.lines_prefaulted, chunk.count);
}

AddResult AddLine(LineChunk& chunk, std::string_view line) {
  AddResult why = AddResult::kAdded;
  unsigned char* room = RoomForText(chunk, line.size(), &why);
  if (why != AddResult::kAdded) return why;
  if (AddResult added = AddLineAt(chunk, chunk.text_size, line.size());
      added != AddResult::kAdded)
    return added;
  if (!line.empty()) std::memcpy(room, line.data(), line.size());  // no room for none
  TakeText(chunk, line.size());
  return AddResult::kAdded;
}

unsigned char* RoomForText(LineChunk& chunk, size_t count, AddResult* why) {
  const size_t needed = chunk.text_size + count;
  if (needed > kMaxChunkText) {
    *why = AddResult::kChunkFull;
    return nullptr;
  }
  if (needed > chunk.text_capacity && !GrowText(chunk, needed, kMinTextCapacity)) {
    *why = AddResult::kNoMemory;
    return nullptr;
  }
  return chunk.text + chunk.text_size;
}

AddResult AddLineAt(LineChunk& chunk, size_t offset, size_t length) {
  if (chunk.count == chunk.line_capacity && !GrowLines(chunk, chunk.count + 1, kMinLineCapacity))
    return AddResult::kNoMemory;
  if (chunk.count == chunk.lines_prefaulted && chunk.prefault_threads > 0) PrefaultLines(chunk);
  chunk.lines[chunk.count++] = {0, static_cast<uint32_t>(offset),
                                static_cast<uint32_t>(length)};
  return AddResult::kAdded;
}

ChunkLine* RoomForLines(LineChunk& chunk, size_t count) {
  const size_t needed = chunk.count + count;
  if (needed > chunk.line_capacity && !GrowLines(chunk, needed, kMinLineCapacity)) return nullptr;
  return chunk.lines + chunk.count;
}

void TakeRecords(LineChunk& chunk, size_t count) {
  chunk.count += count;
  // The records written took their own pages: the room is backed ahead
  // from the next line added on.
  chunk.lines_prefaulted = std::max(chunk.lines_prefaulted, chunk.count);
}

void KeepTextFrom(LineChunk& chunk, size_t from) {
  std::memmove(chunk.text, chunk.text + from, chunk.text_size - from);
  chunk.text_size -= from;
  chunk.count = 0;
}

void ClearChunk(LineChunk& chunk) {
  chunk.text_size = 0;
  chunk.count = 0;
}

std::vector<size_t> SplitChunk(LineChunk& chunk, const LineOrder& order, int threads,
                               size_t parts) {
  const size_t least = std::max(kLinesWorthAThread, chunk.count / std::max<size_t>(parts, 1));
  std::vector<size_t> starts;
  for (const SplitRange& range : SplitRanges(chunk, order, threads, least, false))
    starts.push_back(range.from);
  starts.push_back(chunk.count);
  return starts;
}

std::vector<ChunkPart> PlanChunkParts(LineChunk& chunk, const LineOrder& order, int threads,
                                      size_t parts, size_t least_range) {
  const size_t least = std::max(least_range, chunk.count / std::max<size_t>(parts, 1));
  const bool apart = threads >= 2;
  const std::vector<SplitRange> ranges = SplitRanges(chunk, order, threads, least, apart);
  // Each range of equal prefixes in pieces of about `least` records (as
  // many as there are threads at least), as they lie: in the order of the
  // input where the split moved none of them (all of one prefix).
  std::vector<std::pair<size_t, size_t>> pieces;
  std::vector<size_t> first_piece;  // of each range; then pieces.size()
  std::vector<size_t> range_of;     // of each piece
  for (size_t r = 0; r < ranges.size(); ++r) {
    first_piece.push_back(pieces.size());
    if (!ranges[r].equal) continue;
    const size_t count = ranges[r].to - ranges[r].from;
    const size_t cut = std::clamp<size_t>(count / least, 2, static_cast<size_t>(threads));
    for (size_t i = 0; i < cut; ++i) {
      pieces.emplace_back(ranges[r].from + count * i / cut,
                          ranges[r].from + count * (i + 1) / cut);
      range_of.push_back(r);
    }
  }
  first_piece.push_back(pieces.size());
  // What each piece holds: lines of one text; lines of the key of its
  // range's first line (asked where the lines would go by their text).
  const bool by_text = ByTextAlone(order);
  std::vector<char> one_text(pieces.size());
  std::vector<char> one_key(pieces.size());
  ForEachOnThreads(pieces.size(), threads, [&](size_t i) {
    const ChunkLine* const first = chunk.lines + pieces[i].first;
    const ChunkLine* const last = chunk.lines + pieces[i].second;
    one_text[i] = OneText(chunk, first, last) ? 1 : 0;
    if (!by_text) return;
    const std::string_view head = TextOf(chunk, chunk.lines[ranges[range_of[i]].from]);
    one_key[i] = (one_text[i] != 0 ? CompareLineKeys(head, TextOf(chunk, *first), order) == 0
                                   : OneKey(chunk, order, head, first, last))
                     ? 1
                     : 0;
  });
  // A range of lines of one text in all its pieces is in order as it
  // lies; one of one key, where lines go by their text alone, is split by
  // the first bytes of their text into parts in order, each sorted by its
  // text as it is written (no merge); the pieces of any other are sorted
  // here at once and merged.
  enum class Kind { kOneText, kOneKey, kMerged };
  std::vector<Kind> kinds(ranges.size(), Kind::kMerged);
  std::vector<size_t> to_sort;
  for (size_t r = 0; r < ranges.size(); ++r) {
    if (!ranges[r].equal) continue;
    bool all_one_text = true;
    bool all_one_key = by_text;
    for (size_t i = first_piece[r]; i < first_piece[r + 1]; ++i) {
      all_one_text = all_one_text && one_text[i] != 0 &&
                     TextOf(chunk, chunk.lines[pieces[i].first]) ==
                         TextOf(chunk, chunk.lines[pieces[first_piece[r]].first]);
      all_one_key = all_one_key && one_key[i] != 0;
    }
    kinds[r] = all_one_text ? Kind::kOneText : all_one_key ? Kind::kOneKey : Kind::kMerged;
    if (kinds[r] != Kind::kMerged) continue;
    for (size_t i = first_piece[r]; i < first_piece[r + 1]; ++i) to_sort.push_back(i);
  }
  ForEachOnThreads(to_sort.size(), threads, [&](size_t k) {
    const size_t i = to_sort[k];
    one_text[i] = SortRange(chunk, order, pieces[i].first, pieces[i].second) ? 1 : 0;
  });
  std::vector<ChunkPart> planned;
  for (size_t r = 0; r < ranges.size(); ++r) {
    if (ranges[r].from == ranges[r].to) continue;
    if (!ranges[r].equal) {
      planned.push_back({.ranges = {{ranges[r].from, ranges[r].to}}});
      continue;
    }
    if (kinds[r] == Kind::kOneKey) {
      for (const SplitRange& part : SplitByText(chunk, order, threads, least, ranges[r]))
        planned.push_back({.ranges = {{part.from, part.to}}, .by_text = true});
      continue;
    }
    const auto piece_from = static_cast<ptrdiff_t>(first_piece[r]);
    const auto piece_to = static_cast<ptrdiff_t>(first_piece[r + 1]);
    const std::vector<std::pair<size_t, size_t>> of_range(pieces.begin() + piece_from,
                                                          pieces.begin() + piece_to);
    const std::vector<char> one_text_of_range(one_text.begin() + piece_from,
                                              one_text.begin() + piece_to);
    PlanMergedParts(chunk, order, least, of_range, one_text_of_range, &planned);
  }
  return planned;
}

void SortChunkPart(LineChunk& chunk, const LineOrder& order, size_t from, size_t to) {
  SortRange(chunk, order, from, to);
}

void SortChunk(LineChunk& chunk, const LineOrder& order, int threads) {
  const std::vector<size_t> starts =
      SplitChunk(chunk, order, threads, static_cast<size_t>(threads));
  std::vector<size_t> parts(starts.size() - 1);
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = i;
  ParallelFor(parts.data(), parts.data() + parts.size(), threads, 1, SplitInHalves<size_t>,
            [&](size_t* from, size_t* to) {
              for (size_t* part = from; part != to; ++part)
                SortChunkPart(chunk, order, starts[*part], starts[*part + 1]);
            });
}

void SortPlannedPart(LineChunk& chunk, const LineOrder& order, ChunkPart& part) {
  if (part.sorted) return;
  if (part.by_text) {
    SortByText(chunk, order, chunk.lines + part.ranges[0].first,
               chunk.lines + part.ranges[0].second, 0);
  } else {
    SortChunkPart(chunk, order, part.ranges[0].first, part.ranges[0].second);
  }
  part.sorted = true;
}

namespace {

// Merges the sorted `ranges` of records by `less` in a tree of the losers
// of each match (one comparison a level for each line), giving `take` each
// record in turn until it returns false.
template <typename Less>
void MergeRanges(const LineChunk& chunk, std::vector<std::pair<size_t, size_t>> ranges,
                 const Less& less, const std::function<bool(size_t)>& take) {
  const size_t k = ranges.size();
  // Whether range `a`'s head goes out before range `b`'s: a range at its
  // end never does.
  const auto first_of = [&](size_t a, size_t b) {
    if (ranges[a].first == ranges[a].second) return false;
    if (ranges[b].first == ranges[b].second) return true;
    return less(chunk.lines[ranges[a].first], chunk.lines[ranges[b].first]);
  };
  // Node n > 0 holds the loser of the match of its two children (2n and
  // 2n + 1; k + i stands for range i); node 0 the winner.
  std::vector<size_t> tree(k);
  const auto play = [&](auto& self, size_t node) -> size_t {
    if (node >= k) return node - k;
    const size_t a = self(self, 2 * node);
    const size_t b = self(self, 2 * node + 1);
    if (first_of(a, b)) {
      tree[node] = b;
      return a;
    }
    tree[node] = a;
    return b;
  };
  size_t winner = play(play, 1);
  while (ranges[winner].first != ranges[winner].second) {
    if (!take(ranges[winner].first)) return;
    if (++ranges[winner].first != ranges[winner].second)
      __builtin_prefetch(chunk.text + chunk.lines[ranges[winner].first].offset);
    for (size_t node = (winner + k) / 2; node > 0; node /= 2) {
      if (first_of(tree[node], winner)) std::swap(tree[node], winner);
    }
  }
}

}  // namespace

void MergePartLines(const LineChunk& chunk, const LineOrder& order, const ChunkPart& part,
                    const std::function<bool(size_t)>& take) {
  if (part.equal_keys) {
    MergeRanges(chunk, part.ranges, ByEqualKeyLine{&chunk, &order}, take);
  } else {
    MergeRanges(chunk, part.ranges, ByLine{&chunk, &order}, take);
  }
}
