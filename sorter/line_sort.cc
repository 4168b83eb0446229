// The table is put in order by a stable binary insertion sort. Its result is
// that of any stable exchange sort of adjacent slots, the bidirectional one
// included: the same final order, and the number of exchanges such a sort
// makes is the number of inverted pairs, which is exactly the total distance
// the insertions shift the slot references. So the "+" marks come out as
// with one exchange at a time, at a cost of about n log n comparisons.
#include "sorter/line_sort.h"

#include <cstring>
#include <string_view>

#include "sorter/collation.h"
#include "textio/textio.h"

namespace {

constexpr int kExchangesPerMark = 100;

// Marks written with one call; more due are written in several calls.
constexpr char kMarks[] =
    "++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++++";
constexpr int64_t kMarksPerWrite = sizeof kMarks - 1;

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
  const CountedString first_key = MakeSortKey(run.table[first], run.ignore_quotes);
  const CountedString line_key = MakeSortKey(line, run.ignore_quotes);
  return KeyGreater(first_key, line_key, run.sort_numbers);
}

// The slot, from 1 to `slot`, that the line in `slot` goes to when slots 1
// to `slot` - 1 are in order: after every slot whose key is not greater than
// the line's, so equal keys keep their order. Ends are tried first, which
// settles a line that belongs last or first (ordered, equal or reversed
// input) with one or two comparisons.
int InsertionSlot(const SortRun& run, int slot) {
  const StoredLine line = run.table[slot];
  if (!SlotGreater(run, slot - 1, line)) return slot;
  if (slot == 2 || SlotGreater(run, 1, line)) return 1;
  // Slots below `low` do not sort after the line; the one at `high` does.
  int low = 2;
  int high = slot - 1;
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

// Writes the "+" marks due for the exchanges counted so far.
void WriteDueMarks(SortRun& run) {
  int64_t due = run.exchanges / kExchangesPerMark - run.marks_written;
  while (due > 0) {
    const int64_t count = due < kMarksPerWrite ? due : kMarksPerWrite;
    WriteText(StandardOutput,
              std::string_view(kMarks, static_cast<size_t>(count)));
    run.marks_written += count;
    due -= count;
  }
}

void InsertionSort(SortRun& run, int line_count) {
  for (int slot = 2; slot <= line_count; ++slot) {
    const int target = InsertionSlot(run, slot);
    if (target == slot) continue;
    const StoredLine line = run.table[slot];
    std::memmove(&run.table[target + 1], &run.table[target],
                 static_cast<size_t>(slot - target) * sizeof(StoredLine));
    run.table[target] = line;
    run.exchanges += slot - target;
    if (run.show_marks) WriteDueMarks(run);
  }
}

}  // namespace

void ShakerSort(StoredLine* table, int line_count, bool ignore_quotes,
                bool sort_numbers) {
  WriteText(StandardOutput, "Sorting ");
  SortRun run{table, ignore_quotes, sort_numbers, true, 0, 0};
  InsertionSort(run, line_count);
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
