/*
 * Filters out equal-key lines against an owned copy.
 */
#include "sorter/engine/sorted_output.h"

bool TakesUniqueLine(SortedOutput& out, std::string_view line) {
  // Without `has_last`, an empty first line would be dropped.
  if (out.has_last && CompareLineKeys(out.last, line, *out.order) == 0) return false;
  out.last.assign(line);
  out.has_last = true;
  return true;
}
