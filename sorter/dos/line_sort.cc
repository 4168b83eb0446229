// The table is put in order by a stable sort in two steps. First the slot
// references are distributed by the first character of each line's key
// (FirstKeyRank), keeping the input order within each character: lines
// whose first key characters differ are then in order. Each goes into an
// entry with the line's first key characters, as far as they are sure.
// Then the lines of each first character are put in order by a merge sort
// of the entries: short blocks by binary insertion, then blocks merged
// pairwise through a scratch table of entries. The result is that of any stable exchange sort of
// adjacent slots, the bidirectional one included: the same final order, and
// the number of exchanges such a sort makes is the number of inverted
// pairs, which the distribution counts as the lines of a higher first
// character each line passes, the insertions as the distance they shift a
// reference and the merges as the lines of the left block a line of the
// right block passes. So the "+" marks come out as with one exchange at a
// time, at a cost of about n log n comparisons. Most are settled by the
// entries' first key characters; the others build the two keys afresh as
// far as they read them (LineKeyGreater). Lines that come in order
// cost one comparison each, and a falling run at the start of a first
// character's lines is turned round in one go.
#include "sorter/dos/line_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "sorter/dos/sort_key.h"
#include "textio/dos/textio.h"
#include "textio/dos/work_memory.h"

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

// A slot reference as the sort moves it: the line, and the first key
// characters of the line where they are sure, which settle most
// comparisons without reading the line.
struct SortEntry {
  // Key characters 0 to kHeadChars - 1 in the bytes from the highest down,
  // as far as they are exact, zero after; in the lowest byte the number of
  // exact ones. They are exact up to the first character that may do more
  // than stand for one key character (KeyOrder); all kHeadChars of them
  // when the line ends before such a character or kHeadChars, the zeros
  // after its end then counting as "no more key".
  uint64_t head;
  StoredLine line;
};

constexpr int kHeadChars = 7;
constexpr uint64_t kHeadCountMask = 0xFF;

struct TableSort {
  SortEntry* entries;
  bool ignore_quotes;
  bool sort_numbers;
  bool show_marks;
  int64_t exchanges;
  int64_t marks_written;
};

// Lines sorted by insertion before the merging starts.
constexpr int kInsertionBlock = 32;

// The entries of a table of up to kLineSlots lines and the merges' room for
// the left block, kLineSlots + 1 of each, taken from work memory at the
// first sort; a longer table's entries are on the heap.
SortEntry* sort_entries = nullptr;
SortEntry* merge_scratch = nullptr;

inline SortEntry MakeEntry(StoredLine line, const uint16_t* order) {
  const int length = LineLength(line);
  const unsigned char* text = LineText(line);
  uint64_t head = 0;
  int exact = 0;
  for (; exact < kHeadChars && exact < length; ++exact) {
    const unsigned key_char = order[text[exact]];
    if (key_char >= kSpecialOrder) break;
    head |= uint64_t{key_char} << (8 * (7 - exact));
  }
  if (exact == length) exact = kHeadChars;
  return SortEntry{head | static_cast<uint64_t>(exact), line};
}

// True when the line of `first` sorts strictly after the line of `second`:
// from their heads where the first character in which they differ is
// exact in both, else from the lines (LineKeyGreater).
inline bool EntryGreater(const TableSort& run, const SortEntry& first,
                         const SortEntry& second) {
  const uint64_t differ = (first.head ^ second.head) & ~kHeadCountMask;
  if (differ != 0) {
    const uint64_t at = static_cast<uint64_t>(std::countl_zero(differ) / 8);
    if (at < (first.head & kHeadCountMask) && at < (second.head & kHeadCountMask)) {
      return first.head > second.head;
    }
  }
  return LineKeyGreater(first.line, second.line, run.ignore_quotes, run.sort_numbers);
}

bool SlotGreater(const TableSort& run, int first, const SortEntry& entry) {
  return EntryGreater(run, run.entries[first], entry);
}

// The slot, from `first` to `slot`, that the line in `slot` goes to when
// slots `first` to `slot` - 1 are in order: after every slot whose key is
// not greater than the line's, so equal keys keep their order. With
// `last_first` the last slot is tried before the halving starts, which
// settles a line that stays where it is with one comparison: worth it while
// the lines come in order.
int InsertionSlot(const TableSort& run, int first, int slot, bool last_first) {
  const SortEntry entry = run.entries[slot];
  // Slots below `low` do not sort after the line; the one at `high` does,
  // unless `high` is `slot` itself.
  int low = first;
  int high = slot;
  if (last_first) {
    if (!SlotGreater(run, slot - 1, entry)) return slot;
    high = slot - 1;
  }
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (SlotGreater(run, middle, entry)) {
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
void ReverseFallingStart(TableSort& run, int first, int last) {
  int run_end = first;
  while (run_end < last && SlotGreater(run, run_end, run.entries[run_end + 1])) {
    ++run_end;
  }
  const int64_t run_length = run_end - first + 1;
  if (run_length < 2) return;
  std::reverse(run.entries + first, run.entries + run_end + 1);
  run.exchanges += run_length * (run_length - 1) / 2;
}

// Writes the "+" marks due for the exchanges counted so far: all of them
// when `all` is set, else as many full buffers of them as there are.
void WriteDueMarks(TableSort& run, bool all) {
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
void InsertionSort(TableSort& run, int first, int last) {
  bool stayed = true;
  for (int slot = first + 1; slot <= last; ++slot) {
    const int target = InsertionSlot(run, first, slot, stayed);
    stayed = target == slot;
    if (stayed) continue;
    const SortEntry entry = run.entries[slot];
    std::memmove(&run.entries[target + 1], &run.entries[target],
                 static_cast<size_t>(slot - target) * sizeof(SortEntry));
    run.entries[target] = entry;
    run.exchanges += slot - target;
  }
}

// Merges the ordered slots `first` to `middle` with the ordered slots
// `middle` + 1 to `last`, a left line first among equal keys.
void Merge(TableSort& run, int first, int middle, int last) {
  SortEntry* entries = run.entries;
  if (!EntryGreater(run, entries[middle], entries[middle + 1])) return;
  std::memcpy(&merge_scratch[first], &entries[first],
              static_cast<size_t>(middle - first + 1) * sizeof(SortEntry));
  const SortEntry* left = &merge_scratch[first];
  const SortEntry* const left_end = &merge_scratch[middle + 1];
  const SortEntry* right = &entries[middle + 1];
  const SortEntry* const right_end = &entries[last + 1];
  SortEntry* to = &entries[first];
  int64_t exchanges = 0;
  // The taking is written without a branch on the comparison: its answer
  // cannot be foreseen.
  while (left < left_end && right < right_end) {
    const bool right_first = EntryGreater(run, *left, *right);
    *to++ = right_first ? *right : *left;
    exchanges += right_first ? left_end - left : 0;
    right += right_first;
    left += !right_first;
  }
  std::memcpy(to, left, static_cast<size_t>(left_end - left) * sizeof(SortEntry));
  run.exchanges += exchanges;
}

// Sorts slots `first` to `last`: blocks by insertion, then merged.
void MergeSort(TableSort& run, int first, int last) {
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

// Lines of each first-key rank, then the slot where the next of them goes.
int rank_slot[kKeyRanks];

// The ranks present, numbered from 0 up, and for each such number the
// lines so far of a higher rank: four 16-bit counts to a word (no count
// exceeds kLineSlots), so that a line adds one to all the numbers below its
// own a word at a time.
constexpr int kCountsPerWord = 4;
constexpr uint64_t kOneEach = 0x0001000100010001u;
int rank_number[kKeyRanks];
uint64_t lines_above[(kKeyRanks + kCountsPerWord - 1) / kCountsPerWord];

// The lines so far of a higher rank than the rank numbered `number`, and
// then one more for every number below it.
int64_t PassLines(int number) {
  const int word = number / kCountsPerWord;
  const int lane = number % kCountsPerWord;
  const int64_t passed = static_cast<int64_t>((lines_above[word] >> (16 * lane)) & 0xFFFF);
  for (int below = 0; below < word; ++below) lines_above[below] += kOneEach;
  lines_above[word] += kOneEach & ((uint64_t{1} << (16 * lane)) - 1);
  return passed;
}

// Puts the entries of slots 1 to `line_count` (at most kLineSlots) of
// `table` in order of the first characters of their keys (FirstKeyRank),
// keeping the order of lines of one rank, and counts the pairs this puts
// right: each line passes the lines before it of a higher rank. Then sorts
// the lines of each rank among themselves.
void SortByFirstCharacter(TableSort& run, const StoredLine* table, int line_count) {
  SortEntry* entries = run.entries;
  const bool ignore_quotes = run.ignore_quotes;
  const bool sort_numbers = run.sort_numbers;
  const uint16_t* order = KeyOrderOf(ignore_quotes, sort_numbers);
  std::fill(std::begin(rank_slot), std::end(rank_slot), 0);
  int highest = 0;
  bool passing = false;  // a line comes after one of a higher rank
  for (int slot = 1; slot <= line_count; ++slot) {
    const int rank = FirstKeyRank(table[slot], ignore_quotes, sort_numbers);
    passing = passing || rank < highest;
    highest = std::max(highest, rank);
    ++rank_slot[rank];
  }
  int numbers = 0;
  for (int rank = 0; rank < kKeyRanks; ++rank) {
    if (rank_slot[rank] != 0) rank_number[rank] = numbers++;
  }
  std::fill(std::begin(lines_above), std::end(lines_above), uint64_t{0});
  int next = 1;
  for (int& slot : rank_slot) {
    const int lines = slot;
    slot = next;
    next += lines;
  }
  int64_t exchanges = 0;
  for (int slot = 1; slot <= line_count; ++slot) {
    const int rank = FirstKeyRank(table[slot], ignore_quotes, sort_numbers);
    if (passing) exchanges += PassLines(rank_number[rank]);
    entries[rank_slot[rank]++] = MakeEntry(table[slot], order);
  }
  run.exchanges += exchanges;
  // Each rank's lines now end right before its rank_slot.
  int first = 1;
  for (const int end : rank_slot) {
    if (end - first > 1) MergeSort(run, first, end - 1);
    first = end;
  }
}

// True when slots 1 to `line_count` of `table` are in order already: no
// line sorts after the next.
bool InOrder(const TableSort& run, const StoredLine* table, int line_count) {
  for (int slot = 1; slot < line_count; ++slot) {
    if (LineKeyGreater(table[slot], table[slot + 1], run.ignore_quotes, run.sort_numbers)) {
      return false;
    }
  }
  return true;
}

// Sorts slots 1 to `line_count` of `table` through their entries and puts
// the lines back in their new order. A table in order already costs one
// comparison a line and moves nothing.
void SortTable(TableSort& run, StoredLine* table, int line_count) {
  if (InOrder(run, table, line_count)) return;
  if (sort_entries == nullptr) {
    sort_entries = static_cast<SortEntry*>(
        static_cast<void*>(WorkMemory(sizeof(SortEntry) * (kLineSlots + 1))));
    merge_scratch = static_cast<SortEntry*>(
        static_cast<void*>(WorkMemory(sizeof(SortEntry) * (kLineSlots + 1))));
  }
  std::vector<SortEntry> long_entries;
  if (line_count <= kLineSlots) {
    run.entries = sort_entries;
    SortByFirstCharacter(run, table, line_count);
  } else {
    long_entries.resize(static_cast<size_t>(line_count) + 1);
    run.entries = long_entries.data();
    const uint16_t* order = KeyOrderOf(run.ignore_quotes, run.sort_numbers);
    for (int slot = 1; slot <= line_count; ++slot) {
      run.entries[slot] = MakeEntry(table[slot], order);
    }
    MergeSort(run, 1, line_count);
  }
  for (int slot = 1; slot <= line_count; ++slot) table[slot] = run.entries[slot].line;
}

}  // namespace

void ShakerSort(StoredLine* table, int line_count, bool ignore_quotes,
                bool sort_numbers) {
  SayLine("Sorting ");
  TableSort run{nullptr, ignore_quotes, sort_numbers, true, 0, 0};
  SortTable(run, table, line_count);
  WriteDueMarks(run, true);
  SayLine();
  SayLine("End sorting");
}

int64_t SortSlots(StoredLine* table, int line_count, bool ignore_quotes,
                  bool sort_numbers) {
  TableSort run{nullptr, ignore_quotes, sort_numbers, false, 0, 0};
  SortTable(run, table, line_count);
  return run.exchanges;
}
