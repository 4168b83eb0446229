/*
 * Splits a byte file into lines, block by block. StartLines resets the reader, then each NextLine
 * call scans from the current position and calls Refill when the block is used up. A line lying
 * within one block is returned as a view into the buffer; one that spans blocks is gathered in the
 * carry. Either view lasts only until the next call, which clears the carry and may overwrite the
 * buffer.
 */
#include "textio/line_reader.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "textio/line_splitter.h"
#include "textio/textio.h"

namespace {

// Reads the next block; false at the end of the file.
int Refill(LineReader& r, bool* more) {
  size_t got = 0;
  if (int err = ReadBytes(*r.file, r.buffer.get(), r.size, &got)) return err;
  r.position = 0;
  r.fill = got;
  *more = got > 0;
  if (!*more) r.at_end = true;
  if (r.cr_at_block_end) {
    r.cr_at_block_end = false;
    if (got > 0 && r.buffer[0] == kLF) {
      r.position = 1;  // the LF of a CR LF split between blocks
      // The first line went out marked kCR and no other has followed, so its end can still be
      // corrected here.
      if (r.line_number == 1 && r.first_end == LineEnd::kCR) r.first_end = LineEnd::kCRLF;
    }
  }
  return 0;
}

// Hands out `text` as the next line: from the carry when one began before.
void HandOut(LineReader& r, std::string_view text, std::string_view* line) {
  if (r.carry.empty()) {
    *line = text;
  } else {
    r.carry.append(text);
    *line = r.carry;
  }
  ++r.line_number;
}

}  // namespace

void StartLines(LineReader& reader, ByteFile& file, size_t block) {
  reader.file = &file;
  reader.buffer.reset(new unsigned char[block]);
  reader.size = block;
  reader.position = 0;
  reader.fill = 0;
  reader.carry.clear();
  reader.at_end = false;
  reader.cr_at_block_end = false;
  reader.first_end = LineEnd::kNone;
  reader.line_number = 0;
}

int NextLine(LineReader& r, std::string_view* line, bool* got) {
  *line = std::string_view();
  *got = false;
  r.carry.clear();
  bool begun = false;  // bytes of a line were passed into the carry
  for (;;) {
    if (r.position == r.fill) {
      if (r.at_end) break;
      bool more = false;
      if (int err = Refill(r, &more)) return err;
      if (!more) break;
      continue;
    }
    const unsigned char* from = r.buffer.get() + r.position;
    const size_t left = r.fill - r.position;
    const size_t stop = FindLineStop(from, left);
    if (stop == left) {
      r.carry.append(reinterpret_cast<const char*>(from), left);
      begun = true;
      r.position = r.fill;
      continue;
    }
    const std::string_view text(reinterpret_cast<const char*>(from), stop);
    const unsigned char c = from[stop];
    if (c == kCtrlZ) {
      r.at_end = true;
      // With the block marked used up, later calls stop at the at_end test and read nothing more.
      r.position = r.fill;
      // A Ctrl-Z at the start of a line adds no empty line, while "ab" before it is still handed
      // out.
      if (stop == 0 && !begun) break;
      HandOut(r, text, line);
      *got = true;
      return 0;
    }
    LineEnd end = LineEnd::kLF;
    r.position += stop + 1;
    if (c == kCR) {
      end = LineEnd::kCR;
      if (r.position < r.fill) {
        if (r.buffer[r.position] == kLF) {
          end = LineEnd::kCRLF;
          ++r.position;
        }
      } else {
        // Refilling now to look for the LF would overwrite the bytes `text` points to. With blocks
        // of 4, "abc" CR is handed out first, and the next Refill skips the LF.
        r.cr_at_block_end = true;
      }
    }
    HandOut(r, text, line);
    if (r.line_number == 1) r.first_end = end;
    *got = true;
    return 0;
  }
  // An unended last line is already wholly in the carry; first_end stays as it was, kNone if no
  // line end was read.
  if (!begun) return 0;
  HandOut(r, std::string_view(), line);
  *got = true;
  return 0;
}
