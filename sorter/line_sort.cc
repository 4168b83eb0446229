// The table is put in order by a stable binary insertion sort. Its result is
// that of any stable exchange sort of adjacent slots, the bidirectional one
// included: the same final order, and the number of exchanges such a sort
// makes is the number of inverted pairs, which is exactly the total distance
// the insertions shift the slot references. So the "+" marks come out as
// with one exchange at a time, at a cost of about n log n comparisons, each
// building its two keys afresh (LineKeyGreater). Lines that come in order
// cost one comparison each, and a falling run at the start is turned round
// in one go.
#include "sorter/line_sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "sorter/collation.h"
#include "textio/textio.h"

namespace {

constexpr int kExchangesPerMark = 100;

// The marks go out in batches of whole buffers of standard output, and the
// rest once the sort is done: on a console, where every write is passed on
// at once, few writes, and still the progress shows.
constexpr int64_t kMarksPerWrite = 8 * kTextBufferSize;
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

// True when the line in slot `first` sorts strictly after `line`. Both keys
// are built for this comparison alone.
bool SlotGreater(const SortRun& run, int first, StoredLine line) {
  return LineKeyGreater(run.table[first], line, run.ignore_quotes,
                        run.sort_numbers);
}

// The slot, from 1 to `slot`, that the line in `slot` goes to when slots 1
// to `slot` - 1 are in order: after every slot whose key is not greater than
// the line's, so equal keys keep their order. With `last_first` the last
// slot is tried before the halving starts, which settles a line that stays
// where it is with one comparison: worth it while the lines come in order.
int InsertionSlot(const SortRun& run, int slot, bool last_first) {
  const StoredLine line = run.table[slot];
  // Slots below `low` do not sort after the line; the one at `high` does,
  // unless `high` is `slot` itself.
  int low = 1;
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

// Puts a run of strictly falling keys at the start of the table in order by
// reversing it: its lines are all inverted pairs, and none are equal, so
// the result is that of the exchanges. Returns the length of the run.
int ReverseFallingStart(SortRun& run, int line_count) {
  int run_length = 1;
  while (run_length < line_count &&
         SlotGreater(run, run_length, run.table[run_length + 1])) {
    ++run_length;
  }
  if (run_length < 2) return run_length;
  std::reverse(run.table + 1, run.table + run_length + 1);
  run.exchanges += int64_t{run_length} * (run_length - 1) / 2;
  return run_length;
}

// Writes the "+" marks due for the exchanges counted so far: all of them
// when `all` is set, else as many full buffers of them as there are.
void WriteDueMarks(SortRun& run, bool all) {
  int64_t due = run.exchanges / kExchangesPerMark - run.marks_written;
  if (!all) due -= due % kMarksPerWrite;
  while (due > 0) {
    const int64_t count = due < kMarksPerWrite ? due : kMarksPerWrite;
    WriteText(StandardOutput,
              std::string_view(kMarks.data(), static_cast<size_t>(count)));
    run.marks_written += count;
    due -= count;
  }
}

void InsertionSort(SortRun& run, int line_count) {
  const int ordered = ReverseFallingStart(run, line_count);
  if (run.show_marks) WriteDueMarks(run, false);
  bool stayed = true;
  for (int slot = ordered + 1; slot <= line_count; ++slot) {
    const int target = InsertionSlot(run, slot, stayed);
    stayed = target == slot;
    if (stayed) continue;
    const StoredLine line = run.table[slot];
    std::memmove(&run.table[target + 1], &run.table[target],
                 static_cast<size_t>(slot - target) * sizeof(StoredLine));
    run.table[target] = line;
    run.exchanges += slot - target;
    if (run.show_marks) WriteDueMarks(run, false);
  }
}

}  // namespace

void ShakerSort(StoredLine* table, int line_count, bool ignore_quotes,
                bool sort_numbers) {
  WriteText(StandardOutput, "Sorting ");
  SortRun run{table, ignore_quotes, sort_numbers, true, 0, 0};
  InsertionSort(run, line_count);
  WriteDueMarks(run, true);
  WriteLine(StandardOutput);
  WriteText(StandardOutput, "End sorting");
  WriteLine(StandardOutput);
}

int64_t SortSlots(StoredLine* table, int line_count, bool ignore_quotes,
                  bool sort_numbers) {
  SortRun run{table, ignore_quotes, sort_numbers, false, 0, 0};
  InsertionSort(run, line_count);
  return run.exchanges;
}
