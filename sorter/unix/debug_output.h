// --debug: the sorted lines as they are written, each followed by lines
// marking the characters each key took, and the notes on standard error
// about the order in force and the options that change nothing.
#ifndef SORTER_UNIX_DEBUG_OUTPUT_H_
#define SORTER_UNIX_DEBUG_OUTPUT_H_

#include <string>
#include <string_view>
#include <vector>

#include "sorter/unix/sort_options.h"
#include "textio/bytes/byte_file.h"

// What the debug writer passes its lines on to.
struct DebugOutput {
  ByteWriter* to = nullptr;
  const LineOrder* order = nullptr;
  std::string_view line_end;
  std::string pending = {};  // the start of a line not yet ended
};

// A ByteSink for a ByteWriter whose `to` is a DebugOutput: each line (up to
// the output's line end) goes on as DebugLine has it. Returns 0 or the
// error of the writer it goes to.
DosError PutDebugBytes(void* to, const unsigned char* bytes, size_t size);

// Line `line` as --debug writes it, tabs shown as '>', then under it for
// each key (the whole line when there is none) a line of blanks up to the
// key and '_' under each of its characters, or "^ no match for key" where
// the key takes none; then, unless equal keys stay in input order, a line
// of '_' under the whole line, for the comparison of their texts. Each
// ended by `line_end`.
std::string DebugLine(std::string_view line, const LineOrder& order, std::string_view line_end);

// The notes --debug writes first, each a line without "meraldix: ": the
// order and encoding in force, then the options that have no effect.
std::vector<std::string> DebugNotes(const SortOptions& options);

#endif  // SORTER_UNIX_DEBUG_OUTPUT_H_
