// The table is put in order by a stable sort in two steps. First the slot
// references are distributed by the first character of each line's key
// (FirstKeyRank), keeping the input order within each character: lines
// whose first key characters differ are then in order. Then the lines of
// each first character are put in order by a merge sort: short blocks by
// binary insertion, then blocks merged pairwise through a scratch table of
// slot references. The result is that of any stable exchange sort of
// adjacent slots, the bidirectional one included: the same final order, and
// the number of exchanges such a sort makes is the number of inverted
// pairs, which the distribution counts as the lines of a higher first
// character each line passes, the insertions as the distance they shift a
// reference and the merges as the lines of the left block a line of the
// right block passes. So the "+" marks come out as with one exchange at a
// time, at a cost of about n log n comparisons, each building its two keys
// afresh as far as it reads them (LineKeyGreater). Lines that come in order
// cost one comparison each, and a falling run at the start of a first
// character's lines is turned round in one go.
#include "sorter/line_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "sorter/collation.h"
#include "textio/textio.h"
#include "textio/work_memory.h"

namespace {

constexpr int kExchangesPerMark = 100;

// The marks go out in batches of whole buffers of standard output, and the
// rest once the sort is done: on a console, where every write is passed on
// at once, few writes, and still the progress shows.
constexpr int64_t kMarksPerWrite = kTextBufferSize;
constexpr auto kMarks = [] {
  std::array<char, kMarksPerWrite> marks{};
  marks.fill('+');
  return marks;
}();

struct SortRun {
  StoredLine* table;
  bool ignore_quotes;
  bool sort_numbers;
  bool show_marks;
  int64_t exchanges;
  int64_t marks_written;
};

// Lines sorted by insertion before the merging starts.
constexpr int kInsertionBlock = 32;

// The merges' room for the left block of slot references, kLineSlots + 1 of
// them, taken from work memory at the first sort.
StoredLine* merge_scratch = nullptr;

// True when `first` sorts strictly after `second`. Both keys are built for
// this comparison alone.
bool LineGreater(const SortRun& run, StoredLine first, StoredLine second) {
  return LineKeyGreater(first, second, run.ignore_quotes, run.sort_numbers);
}

bool SlotGreater(const SortRun& run, int first, StoredLine line) {
  return LineGreater(run, run.table[first], line);
}

// The slot, from `first` to `slot`, that the line in `slot` goes to when
// slots `first` to `slot` - 1 are in order: after every slot whose key is
// not greater than the line's, so equal keys keep their order. With
// `last_first` the last slot is tried before the halving starts, which
// settles a line that stays where it is with one comparison: worth it while
// the lines come in order.
int InsertionSlot(const SortRun& run, int first, int slot, bool last_first) {
  const StoredLine line = run.table[slot];
  // Slots below `low` do not sort after the line; the one at `high` does,
  // unless `high` is `slot` itself.
  int low = first;
  int high = slot;
  if (last_first) {
    if (!SlotGreater(run, slot - 1, line)) return slot;
    high = slot - 1;
  }
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (SlotGreater(run, middle, line)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

// Puts a run of strictly falling keys at the start of slots `first` to
// `last` in order by reversing it: its lines are all inverted pairs, and
// none are equal, so the result is that of the exchanges.
void ReverseFallingStart(SortRun& run, int first, int last) {
  int run_end = first;
  while (run_end < last && SlotGreater(run, run_end, run.table[run_end + 1])) {
    ++run_end;
  }
  const int64_t run_length = run_end - first + 1;
  if (run_length < 2) return;
  std::reverse(run.table + first, run.table + run_end + 1);
  run.exchanges += run_length * (run_length - 1) / 2;
}

// Writes the "+" marks due for the exchanges counted so far: all of them
// when `all` is set, else as many full buffers of them as there are.
void WriteDueMarks(SortRun& run, bool all) {
  int64_t due = run.exchanges / kExchangesPerMark - run.marks_written;
  if (!all) due -= due % kMarksPerWrite;
  while (due > 0) {
    const int64_t count = due < kMarksPerWrite ? due : kMarksPerWrite;
    Say(std::string_view(kMarks.data(), static_cast<size_t>(count)));
    run.marks_written += count;
    due -= count;
  }
}

// Sorts slots `first` to `last` by binary insertion.
void InsertionSort(SortRun& run, int first, int last) {
  bool stayed = true;
  for (int slot = first + 1; slot <= last; ++slot) {
    const int target = InsertionSlot(run, first, slot, stayed);
    stayed = target == slot;
    if (stayed) continue;
    const StoredLine line = run.table[slot];
    std::memmove(&run.table[target + 1], &run.table[target],
                 static_cast<size_t>(slot - target) * sizeof(StoredLine));
    run.table[target] = line;
    run.exchanges += slot - target;
  }
}

// Merges the ordered slots `first` to `middle` with the ordered slots
// `middle` + 1 to `last`, a left line first among equal keys.
void Merge(SortRun& run, int first, int middle, int last) {
  StoredLine* table = run.table;
  const bool ignore_quotes = run.ignore_quotes;
  const bool sort_numbers = run.sort_numbers;
  if (!LineKeyGreater(table[middle], table[middle + 1], ignore_quotes,
                      sort_numbers)) {
    return;
  }
  std::memcpy(&merge_scratch[first], &table[first],
              static_cast<size_t>(middle - first + 1) * sizeof(StoredLine));
  const StoredLine* left = &merge_scratch[first];
  const StoredLine* const left_end = &merge_scratch[middle + 1];
  const StoredLine* right = &table[middle + 1];
  const StoredLine* const right_end = &table[last + 1];
  StoredLine* to = &table[first];
  int64_t exchanges = 0;
  while (left < left_end && right < right_end) {
    if (LineKeyGreater(*left, *right, ignore_quotes, sort_numbers)) {
      exchanges += left_end - left;
      *to++ = *right++;
    } else {
      *to++ = *left++;
    }
  }
  std::memcpy(to, left, static_cast<size_t>(left_end - left) * sizeof(StoredLine));
  run.exchanges += exchanges;
}

// Sorts slots `first` to `last`: blocks by insertion, then merged.
void MergeSort(SortRun& run, int first, int last) {
  ReverseFallingStart(run, first, last);
  const int count = last - first + 1;
  // A table beyond the scratch room is sorted by insertion alone.
  const int block = last <= kLineSlots ? kInsertionBlock : count;
  for (int from = first; from <= last; from += block) {
    InsertionSort(run, from, std::min(from + block - 1, last));
  }
  if (run.show_marks) WriteDueMarks(run, false);
  for (int width = block; width < count; width *= 2) {
    for (int from = first; from + width <= last; from += 2 * width) {
      Merge(run, from, from + width - 1, std::min(from + 2 * width - 1, last));
      if (run.show_marks) WriteDueMarks(run, false);
    }
  }
}

// Lines so far of each first-key rank, as a binary indexed tree: the
// number of lines up to a rank in a few steps.
struct RankCounts {
  int tree[kKeyRanks + 1];
};

void AddRank(RankCounts& counts, int rank, int lines) {
  for (int i = rank + 1; i <= kKeyRanks; i += i & -i) counts.tree[i] += lines;
}

int LinesUpToRank(const RankCounts& counts, int rank) {
  int lines = 0;
  for (int i = rank + 1; i > 0; i -= i & -i) lines += counts.tree[i];
  return lines;
}

// Lines of each first-key rank, then the slot where the next of them goes.
int rank_slot[kKeyRanks];
RankCounts rank_counts;

// Puts slots 1 to `line_count` in order of the first characters of their
// keys (FirstKeyRank), keeping the order of lines of one rank, and counts
// the pairs this puts right: each line passes the lines before it of a
// higher rank. Then sorts the lines of each rank among themselves.
void SortByFirstCharacter(SortRun& run, int line_count) {
  StoredLine* table = run.table;
  const bool ignore_quotes = run.ignore_quotes;
  const bool sort_numbers = run.sort_numbers;
  std::fill(std::begin(rank_slot), std::end(rank_slot), 0);
  // Until a line comes after one of a higher rank, the plain counts do;
  // from then on the tree counts the lines passed.
  int highest = 0;
  bool counting = false;
  for (int slot = 1; slot <= line_count; ++slot) {
    const int rank = FirstKeyRank(table[slot], ignore_quotes, sort_numbers);
    if (rank < highest && !counting) {
      rank_counts = RankCounts{};
      for (int r = 0; r < kKeyRanks; ++r) AddRank(rank_counts, r, rank_slot[r]);
      counting = true;
    }
    if (counting) {
      run.exchanges += (slot - 1) - LinesUpToRank(rank_counts, rank);
      AddRank(rank_counts, rank, 1);
    }
    highest = std::max(highest, rank);
    ++rank_slot[rank];
  }
  int next = 1;
  for (int& slot : rank_slot) {
    const int lines = slot;
    slot = next;
    next += lines;
  }
  if (counting) {  // else the lines are in order of rank already
    for (int slot = 1; slot <= line_count; ++slot) {
      const int rank = FirstKeyRank(table[slot], ignore_quotes, sort_numbers);
      merge_scratch[rank_slot[rank]++] = table[slot];
    }
    std::memcpy(&table[1], &merge_scratch[1],
                static_cast<size_t>(line_count) * sizeof(StoredLine));
  } else {
    std::copy(std::begin(rank_slot) + 1, std::end(rank_slot), std::begin(rank_slot));
    rank_slot[kKeyRanks - 1] = line_count + 1;
  }
  // Each rank's lines now end right before its rank_slot.
  int first = 1;
  for (const int end : rank_slot) {
    if (end - first > 1) MergeSort(run, first, end - 1);
    first = end;
  }
}

void SortTable(SortRun& run, int line_count) {
  if (merge_scratch == nullptr) {
    merge_scratch = static_cast<StoredLine*>(
        static_cast<void*>(WorkMemory(sizeof(StoredLine) * (kLineSlots + 1))));
  }
  if (line_count <= kLineSlots) {
    SortByFirstCharacter(run, line_count);
  } else {
    MergeSort(run, 1, line_count);
  }
}

}  // namespace

void ShakerSort(StoredLine* table, int line_count, bool ignore_quotes,
                bool sort_numbers) {
  SayLine("Sorting ");
  SortRun run{table, ignore_quotes, sort_numbers, true, 0, 0};
  SortTable(run, line_count);
  WriteDueMarks(run, true);
  SayLine();
  SayLine("End sorting");
}

int64_t SortSlots(StoredLine* table, int line_count, bool ignore_quotes,
                  bool sort_numbers) {
  SortRun run{table, ignore_quotes, sort_numbers, false, 0, 0};
  SortTable(run, line_count);
  return run.exchanges;
}
