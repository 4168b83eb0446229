// The lines of a text file of today read one at a time from a ByteFile in
// large blocks into the reader's own room, through line_input.h: found by
// its rules, each block's checked as text before any of them is handed out.
#ifndef TEXTIO_LINE_READER_H_
#define TEXTIO_LINE_READER_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "textio/bytes/byte_file.h"
#include "textio/bytes/line_input.h"
#include "textio/bytes/line_splitter.h"

struct LineReader {
  size_t block = 0;  // the most one read asks for
  // The line handed out before the last one, the line not yet ended, then
  // what was read after it.
  std::vector<unsigned char> bytes;
  size_t fill = 0;  // bytes held
  LineInput input;
  LineStopFinder stops{nullptr, 0, LineMode::kText};  // over the bytes held, anew with each read
  // Where the last line handed out and the one before it are in `bytes`.
  size_t last_offset = 0;
  size_t last_length = 0;
  size_t previous_offset = 0;
  size_t previous_length = 0;
  bool has_last = false;
  bool has_previous = false;
  DosError error = kNoError;  // of the read that failed
};

// The number of the line last handed out.
inline long long LineNumber(const LineReader& reader) { return reader.input.split.line_number; }

// After kInvalid: the number of the line that is not valid text.
inline long long InvalidLineNumber(const LineReader& reader) { return reader.input.invalid_line; }

// The first line end read (a CR LF split between blocks is known as such
// once its LF is read).
inline LineEnd FirstLineEnd(const LineReader& reader) { return reader.input.split.first_end; }

// True when a byte order mark began the text and was left out.
inline bool HadByteOrderMark(const LineReader& reader) { return reader.input.split.had_bom; }

// The size of the blocks a reader reads unless told otherwise.
constexpr size_t kLineReaderBlock = size_t{1} << 20;

// Starts reading the lines of `file` (open, at its start) in blocks of
// `block` bytes, by `rules`; with `digest`, every byte read goes into it.
// The reader refers to `file` and `digest`, which must outlive it.
void StartLines(LineReader& reader, ByteFile& file, const LineRules& rules = {},
                size_t block = kLineReaderBlock, ByteDigest* digest = nullptr);

// What NextLine found.
enum class LineRead {
  kLine,     // the next line
  kEnded,    // the text has ended
  kInvalid,  // the block read holds a line that is not valid text (see InvalidLineNumber)
  kFailed,   // a read failed (its error number in `reader.error`)
};

// Reads the next line, without its line end, into `line`: valid until the
// next call, which may move the bytes held (the line stays, as
// PreviousLine gives it anew). `line` is empty unless kLine; after
// anything but kLine the reader gives that again.
LineRead NextLine(LineReader& reader, std::string_view* line);

// The line handed out before the last one, while there is one: valid until
// the next call of NextLine.
inline std::string_view PreviousLine(const LineReader& reader) {
  return std::string_view(reinterpret_cast<const char*>(reader.bytes.data()) +
                              reader.previous_offset,
                          reader.previous_length);
}
inline bool HasPreviousLine(const LineReader& reader) { return reader.has_previous; }

// The line handed out last, while there is one: valid until the next call
// of NextLine, and after the text has ended.
inline std::string_view LastLine(const LineReader& reader) {
  return std::string_view(reinterpret_cast<const char*>(reader.bytes.data()) +
                              reader.last_offset,
                          reader.last_length);
}
inline bool HasLastLine(const LineReader& reader) { return reader.has_last; }

#endif  // TEXTIO_LINE_READER_H_
