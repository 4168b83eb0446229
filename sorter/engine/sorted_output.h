// Sorted lines on their way out, one place for what every road that writes
// them applies: each line followed by the line end, and with `unique`, of
// each run of lines of equal keys (CompareLineKeys 0) only the first.
#ifndef SORTER_ENGINE_SORTED_OUTPUT_H_
#define SORTER_ENGINE_SORTED_OUTPUT_H_

#include <string>
#include <string_view>

#include "sorter/order/line_order.h"
#include "textio/bytes/byte_file.h"

struct SortedOutput {
  ByteWriter* writer = nullptr;
  std::string_view line_end;
  const LineOrder* order = nullptr;  // whose keys `unique` compares
  bool unique = false;
  std::string last = {};  // with `unique`, the last line taken
  bool has_last = false;
};

// An output for one part of the lines `out` takes, written through
// `writer`: the same line end and the same leaving out, starting afresh,
// or, where lines of equal keys may straddle the part's start, after
// `before` (the line before the part's first in the output).
inline SortedOutput PartOf(const SortedOutput& out, ByteWriter& writer,
                           const std::string_view* before = nullptr) {
  SortedOutput part{
      .writer = &writer, .line_end = out.line_end, .order = out.order, .unique = out.unique};
  if (before != nullptr && out.unique) {
    part.last.assign(*before);
    part.has_last = true;
  }
  return part;
}

// TakesLine with `unique`: false when `line`'s keys equal those of the line
// taken last; true otherwise, and `line` is then the one taken last.
bool TakesUniqueLine(SortedOutput& out, std::string_view line);

// False when `line` is left out (with `unique`, its keys equal those of the
// line taken last); true when it is to be written. Lines must come in
// order.
inline bool TakesLine(SortedOutput& out, std::string_view line) {
  return !out.unique || TakesUniqueLine(out, line);
}

// Writes `line` and the line end when TakesLine takes it; a failed write
// is kept in the writer's `error`.
inline void PutSortedLine(SortedOutput& out, std::string_view line) {
  if (!TakesLine(out, line)) return;
  PutBytes(*out.writer, line);
  PutBytes(*out.writer, out.line_end);
}

#endif  // SORTER_ENGINE_SORTED_OUTPUT_H_
