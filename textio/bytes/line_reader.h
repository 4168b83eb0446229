// The lines of a text file of today read one at a time from a ByteFile in
// large blocks, by the rules of line_splitter.h.
#ifndef TEXTIO_LINE_READER_H_
#define TEXTIO_LINE_READER_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "textio/bytes/byte_file.h"
#include "textio/bytes/line_splitter.h"

struct LineReader {
  ByteFile* file = nullptr;
  size_t block = 0;                  // the most one read asks for
  std::vector<unsigned char> bytes;  // the line not yet ended, then what was read after it
  size_t fill = 0;                   // bytes held
  bool file_ended = false;
  LineSplitter split;
  LineStopFinder stops{nullptr, 0};  // over the bytes held, made anew with each read
};

// The number of the line last handed out.
inline long long LineNumber(const LineReader& reader) { return reader.split.line_number; }

// The first line end read (a CR LF split between blocks is known as such
// once its LF is read).
inline LineEnd FirstLineEnd(const LineReader& reader) { return reader.split.first_end; }

// The size of the blocks a reader reads unless told otherwise.
constexpr size_t kLineReaderBlock = size_t{1} << 20;

// Starts reading the lines of `file` (open, at its start) in blocks of
// `block` bytes; with `skip_bom`, a UTF-8 byte order mark at its start is
// no part of the first line. The reader refers to `file`, which must
// outlive it.
void StartLines(LineReader& reader, ByteFile& file, size_t block = kLineReaderBlock,
                bool skip_bom = false);

// True when a byte order mark began the text and was left out.
inline bool HadByteOrderMark(const LineReader& reader) { return reader.split.had_bom; }

// Reads the next line, without its line end, into `line`: valid until the
// next call. Sets `got` false (and `line` empty) once the text has ended.
// Returns 0 or the error number of a failed read.
DosError NextLine(LineReader& reader, std::string_view* line, bool* got);

#endif  // TEXTIO_LINE_READER_H_
