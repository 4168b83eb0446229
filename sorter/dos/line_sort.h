// The sort of the line table: stable, exchanging slot references only, with
// its progress shown on standard output.
#ifndef SORTER_DOS_LINE_SORT_H_
#define SORTER_DOS_LINE_SORT_H_

#include <cstdint>

#include "sorter/dos/stored_line.h"

// Puts slots 1 to `line_count` of `table` (table[0] is unused) in key
// order, equal keys keeping their input order. Writes the line "Sorting ",
// one "+" for every 100 exchanges an adjacent-exchange sort makes, a line
// end and the line "End sorting" to standard output. A comparison looks at
// the first key characters, kept for each line while it sorts, and where
// they do not settle it builds the two keys afresh (LineKeyGreater); the
// lines themselves never move.
// Tables of up to kLineSlots lines go through the merges, a longer one is
// sorted by insertion alone. Expects CollationMap to be built.
void ShakerSort(StoredLine* table, int line_count, bool ignore_quotes,
                bool sort_numbers);

// Sorts as ShakerSort does but writes nothing. Returns the number of
// exchanges an adjacent-exchange sort of the same slots makes: the number
// of pairs of slots whose keys are in the wrong order.
int64_t SortSlots(StoredLine* table, int line_count, bool ignore_quotes,
                  bool sort_numbers);

#endif  // SORTER_DOS_LINE_SORT_H_
