// The plain sort the fast one is checked against, and lines held outside
// line storage, for the tests, the fuzzer and the benchmarks.
#ifndef SORTER_SORT_REFERENCE_H_
#define SORTER_SORT_REFERENCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sorter/stored_line.h"

// Lines laid out as stored lines, each in a string of its own, and a table
// of references to them, slot 0 unused, as the sort takes it.
struct LineSet {
  std::vector<std::string> storage;
  std::vector<StoredLine> table{nullptr};

  explicit LineSet(const std::vector<std::string>& lines);
  int count() const { return static_cast<int>(table.size()) - 1; }
};

// The texts of slots 1 on of `table`.
std::vector<std::string> TextsOf(const std::vector<StoredLine>& table);

// The bidirectional exchange sort as the sorter is defined to run it, one
// comparison of two keys built with MakeSortKey and one exchange of
// neighbours at a time, downward and upward passes in turn over a
// shrinking range, on slots 1 to `line_count` of `table`. Returns the
// number of exchanges. Expects CollationMap to be built. Quadratic: for
// tables of a few thousand lines at most.
int64_t ReferenceShakerSort(StoredLine* table, int line_count,
                            bool ignore_quotes, bool sort_numbers);

#endif  // SORTER_SORT_REFERENCE_H_
