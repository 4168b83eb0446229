/*
 * Hands out lines as views into one buffer that is refilled block by block. NextLine asks the
 * splitter for a line and calls ReadMore when the bytes held contain no complete one. StartLines
 * must come first.
 */
#include "textio/bytes/line_reader.h"

#include <cstring>

namespace {

// Moves the line not yet ended down to the start of the bytes and reads
// the next block after it; `file_ended` at the end of the file.
DosError ReadMore(LineReader& r) {
  // Moving the unfinished line down keeps the buffer from growing with the file; it grows only for
  // long lines. This also overwrites lines handed out earlier.
  const size_t from = r.split.line_start;
  if (from > 0) {
    std::memmove(r.bytes.data(), r.bytes.data() + from, r.fill - from);
    r.fill -= from;
    ShiftLines(r.split, from);
  }
  if (r.bytes.size() < r.fill + r.block) r.bytes.resize(r.fill + r.block);
  size_t got = 0;
  if (DosError err = ReadBytes(*r.file, r.bytes.data() + r.fill, r.block, &got)) return err;
  r.fill += got;
  r.file_ended = got == 0;
  // Made after the resize, which may have moved the bytes.
  r.stops = LineStopFinder(r.bytes.data(), r.fill);
  return kNoError;
}

}  // namespace

void StartLines(LineReader& reader, ByteFile& file, size_t block, bool skip_bom) {
  reader.file = &file;
  reader.block = block;
  reader.bytes.clear();
  reader.fill = 0;
  reader.file_ended = false;
  StartSplitting(reader.split, 0, skip_bom);
  reader.stops = LineStopFinder(nullptr, 0);
}

DosError NextLine(LineReader& r, std::string_view* line, bool* got) {
  *line = std::string_view();
  *got = false;
  size_t offset = 0;
  size_t length = 0;
  DosError err = kNoError;
  for (;;) {
    // Text left without a line end becomes a line only at the end of the file. A failed read
    // leaves the loop with `got` false.
    if (NextSplitLine(r.split, r.bytes.data(), r.fill, r.stops, &offset, &length)) {
      *got = true;
    } else if (r.file_ended) {
      *got = EndSplitLine(r.split, r.fill, &offset, &length);
    } else if ((err = ReadMore(r)) == kNoError) {
      continue;
    }
    break;
  }
  if (*got) {
    *line = std::string_view(reinterpret_cast<const char*>(r.bytes.data()) + offset, length);
  }
  return err;
}
