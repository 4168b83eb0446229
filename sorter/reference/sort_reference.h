// The plain sort the fast one is checked against, the plain order of lines
// by keys, and lines held outside line storage, for the tests, the fuzzers
// and the benchmarks.
#ifndef SORTER_REFERENCE_SORT_REFERENCE_H_
#define SORTER_REFERENCE_SORT_REFERENCE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "sorter/order/line_order.h"
#include "sorter/order/key_definition.h"
#include "sorter/dos/stored_line.h"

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

// The text of `key` in `line` found the plain way, for KeyText to be held
// to: the line cut into its characters (UTF-8 characters with `utf8`, else
// bytes) and into a list of fields (between separators, or each a run of
// blanks and the non-blanks after it, a newline a blank with
// `newline_blank`), the key's places counted in characters on that list.
std::string ReferenceKeyText(const std::string& line, const KeyDefinition& key,
                             const std::string& separator, bool utf8, bool newline_blank = false);

// The order of lines by `order`, written plainly from its rules: each
// key's ReferenceKeyText compared by CompareLineKeys as a whole line of the
// key's options (with d, its characters that are not blanks, letters or
// digits left out first; of kinds g, h, M and V by numeric_forms.h, of R
// by a whole-line key of R), reversed with the key's r, the first difference deciding
// (with no keys the whole line, reversed with -r); then, unless
// `order.stable`, the lines' lists of code points, reversed with -r.
// Negative, 0 or positive as CompareLines.
int ReferenceCompareLines(const std::string& a, const std::string& b, const LineOrder& order);

#endif  // SORTER_REFERENCE_SORT_REFERENCE_H_
