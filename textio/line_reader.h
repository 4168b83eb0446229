// The lines of a text file of today: a line ends at an LF, a CR LF or a CR
// alone; a last line without a line end is still a line; a Ctrl-Z ends the
// text, and nothing after it is read. Lines may be of any length and hold
// any other byte. Read from a ByteFile in large blocks.
#ifndef TEXTIO_LINE_READER_H_
#define TEXTIO_LINE_READER_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "textio/byte_file.h"

// The end of a line as it was in the file.
enum class LineEnd : unsigned char { kNone, kLF, kCRLF, kCR };

struct LineReader {
  ByteFile* file = nullptr;
  std::unique_ptr<unsigned char[]> buffer;
  size_t size = 0;          // of the buffer
  size_t position = 0;      // the next byte not yet handed out
  size_t fill = 0;          // bytes in the buffer
  std::string carry;        // a line that began in an earlier block
  bool at_end = false;      // the file or its text has ended
  bool cr_at_block_end = false;  // an LF first in the next block is skipped
  LineEnd first_end = LineEnd::kNone;  // the first line end read
  long long line_number = 0;           // of the line last handed out
};

// The size of the blocks a reader reads unless told otherwise.
constexpr size_t kLineReaderBlock = size_t{1} << 20;

// Starts reading the lines of `file` (open, at its start) in blocks of
// `block` bytes. The reader refers to `file`, which must outlive it.
void StartLines(LineReader& reader, ByteFile& file,
                size_t block = kLineReaderBlock);

// Reads the next line, without its line end, into `line`: valid until the
// next call. Sets `got` false (and `line` empty) once the text has ended.
// Returns 0 or the error number of a failed read.
int NextLine(LineReader& reader, std::string_view* line, bool* got);

#endif  // TEXTIO_LINE_READER_H_
