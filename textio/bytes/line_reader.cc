#include "textio/bytes/line_reader.h"

#include <cstring>

namespace {

// Moves the line handed out last (the one before the next) and the line
// not yet ended down to the start of the bytes and reads the next block
// after them. Returns 0 or the error number of the failed read.
DosError ReadMore(LineReader& r) {
  const size_t from = r.has_last ? r.last_offset : r.input.split.line_start;
  if (from > 0) {
    std::memmove(r.bytes.data(), r.bytes.data() + from, r.fill - from);
    r.fill -= from;
    r.last_offset -= r.has_last ? from : 0;
    ShiftInput(r.input, from);
  }
  if (r.bytes.size() < r.fill + r.block) r.bytes.resize(r.fill + r.block);
  size_t got = 0;
  if (DosError err = ReadInputBlock(r.input, r.bytes.data() + r.fill, r.block, &got)) return err;
  r.fill += got;
  CheckNewLines(r.input, r.bytes.data(), r.fill);
  r.stops = LineStopFinder(r.bytes.data(), r.fill, r.input.rules.mode);
  return kNoError;
}

}  // namespace

void StartLines(LineReader& reader, ByteFile& file, const LineRules& rules, size_t block,
                ByteDigest* digest) {
  reader.block = block;
  reader.bytes.clear();
  reader.fill = 0;
  StartInput(reader.input, file, rules, 0, digest);
  reader.stops = LineStopFinder(nullptr, 0, rules.mode);
  reader.has_last = reader.has_previous = false;
  reader.error = kNoError;
}

LineRead NextLine(LineReader& r, std::string_view* line) {
  *line = std::string_view();
  if (r.error != kNoError) return LineRead::kFailed;
  LineSplitter& split = r.input.split;
  size_t offset = 0;
  size_t length = 0;
  for (;;) {
    if (r.input.invalid_line != kNoInvalidLine) return LineRead::kInvalid;
    if (NextSplitLine(split, r.bytes.data(), r.fill, r.stops, &offset, &length)) break;
    if (r.input.ended) {
      if (!EndSplitLine(split, r.fill, &offset, &length)) return LineRead::kEnded;
      break;
    }
    if ((r.error = ReadMore(r)) != kNoError) return LineRead::kFailed;
  }
  r.previous_offset = r.last_offset;
  r.previous_length = r.last_length;
  r.has_previous = r.has_last;
  r.last_offset = offset;
  r.last_length = length;
  r.has_last = true;
  *line = std::string_view(reinterpret_cast<const char*>(r.bytes.data()) + offset, length);
  return LineRead::kLine;
}
