#include "sorter/engine/lines_on_threads.h"

#include <algorithm>
#include <atomic>
#include <string_view>
#include <vector>

#include "sorter/engine/parallel_for.h"
#include "textio/bytes/byte_file.h"
#include "textio/bytes/line_splitter.h"
#include "textio/host/host.h"

namespace {

// A piece of the text: from a line's start to just after a line end.
struct Piece {
  size_t from;
  size_t to;
  size_t lines = 0;  // found in it
  size_t first = 0;  // the record of its first line
};

// Calls found(offset, length) for each line of the piece of `text` from
// `from` to `to`, which begins a line and ends just after a line end that
// a CR cannot be split from (an LF, or a NUL of records), as the splitter
// finds them.
template <typename Found>
void LinesOfPiece(const unsigned char* text, size_t from, size_t to, LineMode mode,
                  const Found& found) {
  LineStopFinder stops(text, to, mode);
  size_t start = from;
  while (start < to) {
    const size_t stop = stops.Next(start);
    size_t next = stop + 1;
    if (mode == LineMode::kText && text[stop] == kCR && next < to && text[next] == kLF) ++next;
    found(start, stop - start);
    start = next;
  }
}

}  // namespace

size_t TakeLinesOnThreads(LineChunk& chunk, LineInput& input, int threads, size_t least_bytes) {
  LineSplitter& split = input.split;
  // Where the splitter stands between lines with nothing pending: past the
  // first line (whose end the splitter notes), no byte order mark to look
  // for, no CR whose LF may come next, no line found invalid.
  if (threads < 2 || input.invalid_line != kNoInvalidLine || split.line_number == 0 ||
      split.look_for_bom || split.skip_lf || input.checked > split.line_start)
    return 0;
  const unsigned char* const text = chunk.text;
  const size_t from = split.line_start;
  const size_t size = chunk.text_size;
  if (size < from || size - from < least_bytes) return 0;
  // Up to the last LF (or NUL) held: a line starts after it whatever came
  // before, and none of its bytes can join the line after it.
  const unsigned char cut = split.mode == LineMode::kText ? kLF : 0;
  const LineStops cuts{cut, cut};
  const size_t end = from + FindLastLineStop(text + from, size - from, cuts);
  if (end - from < least_bytes) return 0;
  // Pieces cut just after an LF (or NUL) near even shares, of half the
  // least bytes at least.
  const size_t count = std::clamp<size_t>((end - from) / std::max<size_t>(least_bytes / 2, 1), 1,
                                          static_cast<size_t>(threads));
  std::vector<Piece> pieces;
  size_t start = from;
  for (size_t i = 1; i <= count && start < end; ++i) {
    size_t to = end;
    if (i < count) {
      const size_t near = std::max(start, from + (end - from) * i / count);
      // The LF just before `end` ends every search.
      to = near >= end ? end : near + FindLineStop(text + near, end - near, cuts) + 1;
    }
    pieces.push_back({.from = start, .to = to});
    start = to;
  }
  const TextRule& rule = input.rules.text;
  const LineMode mode = split.mode;
  std::atomic<bool> all_valid{true};
  ParallelFor(pieces.data(), pieces.data() + pieces.size(), threads, 2, SplitInHalves<Piece>,
              [&](Piece* first, Piece* last) {
                for (Piece* piece = first; piece != last; ++piece) {
                  if (rule.valid != nullptr &&
                      !rule.valid(std::string_view(reinterpret_cast<const char*>(text) +
                                                       piece->from,
                                                   piece->to - piece->from),
                                  rule.context)) {
                    all_valid = false;
                    return;
                  }
                  size_t lines = 0;
                  LinesOfPiece(text, piece->from, piece->to, mode,
                               [&lines](size_t, size_t) { ++lines; });
                  piece->lines = lines;
                }
              });
  if (!all_valid) return 0;
  size_t total = 0;
  for (Piece& piece : pieces) {
    piece.first = total;
    total += piece.lines;
  }
  ChunkLine* const records = RoomForLines(chunk, total);
  if (records == nullptr) return 0;
  ParallelFor(pieces.data(), pieces.data() + pieces.size(), threads, 2, SplitInHalves<Piece>,
              [&](Piece* first, Piece* last) {
                for (Piece* piece = first; piece != last; ++piece) {
                  ChunkLine* record = records + piece->first;
                  LinesOfPiece(text, piece->from, piece->to, mode,
                               [&record](size_t offset, size_t length) {
                                 *record++ = {0, static_cast<uint32_t>(offset),
                                              static_cast<uint32_t>(length)};
                               });
                }
              });
  TakeRecords(chunk, total);
  split.line_number += static_cast<long long>(total);
  split.line_start = split.scanned = end;
  split.last_ctrl_z = false;
  input.checked = end;
  input.looked = std::max(input.looked, end);
  return total;
}

namespace {

// A piece of a file read on a thread: bytes `from` to `to` of the chunk's
// text, `read` of them read.
struct ReadPiece {
  size_t from;
  size_t to;
  size_t read = 0;
};

static_assert(kReadPiece % kHostLargePageSize == 0);

}  // namespace

size_t ReadOnThreads(LineChunk& chunk, LineInput& input, int64_t offset, size_t size,
                     int threads, size_t piece_bytes) {
  const size_t start = chunk.text_size;
  piece_bytes = std::max<size_t>(piece_bytes, 1);
  std::vector<ReadPiece> pieces;
  for (size_t from = start; from < start + size;) {
    // Cut where a large page starts.
    const size_t to = std::min(start + size, (from + piece_bytes) / piece_bytes * piece_bytes);
    pieces.push_back({.from = from, .to = to});
    from = to;
  }
  ByteFile& file = *input.file;
  unsigned char* const text = chunk.text;
  std::atomic<size_t> next{0};
  std::vector<int> readers(
      static_cast<size_t>(std::clamp<size_t>(pieces.size(), 1, static_cast<size_t>(threads))));
  ParallelFor(readers.data(), readers.data() + readers.size(), threads, 2, SplitInHalves<int>,
              [&](int* first, int* last) {
                for (int* reader = first; reader != last; ++reader) {
                  for (size_t i; (i = next.fetch_add(1)) < pieces.size();) {
                    ReadPiece& piece = pieces[i];
                    while (piece.from + piece.read < piece.to) {
                      size_t got = 0;
                      const size_t at = piece.from + piece.read;
                      if (ReadBytesAt(file, offset + static_cast<int64_t>(at - start),
                                      text + at, piece.to - at, &got) != kNoError ||
                          got == 0)
                        break;
                      piece.read += got;
                    }
                  }
                }
              });
  size_t read = 0;
  for (const ReadPiece& piece : pieces) {
    read += piece.read;
    if (piece.from + piece.read < piece.to) break;
  }
  TakeText(chunk, read);
  ReadInputFrom(input, offset + static_cast<int64_t>(read));
  return read;
}
