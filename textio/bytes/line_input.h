// An input of lines: its file read a block at a time into room its caller
// gives, the lines found there by the rules of line_splitter.h, and the
// lines of each block read checked against what their text must be before
// any of them is handed on: a line that is not valid text stops the input
// at the block that holds it, before anything after it is read. Every
// byte read may go into a digest as well. A reader with
// room of its own (line_reader.h) and a sort that reads straight into its
// lines' memory both read through this, so that both take the same lines
// and find the same trouble in the same order.
#ifndef TEXTIO_LINE_INPUT_H_
#define TEXTIO_LINE_INPUT_H_

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/bytes/byte_digest.h"
#include "textio/bytes/byte_file.h"
#include "textio/bytes/line_splitter.h"

// What the text of a line must be: `valid(text, context)` true. No `valid`:
// any bytes.
struct TextRule {
  bool (*valid)(std::string_view text, const void* context) = nullptr;
  const void* context = nullptr;
};

// How an input's lines are found and what they must hold.
struct LineRules {
  LineMode mode = LineMode::kText;
  bool skip_bom = false;  // a UTF-8 byte order mark at the start left out
  TextRule text = {};
};

// No line found invalid.
constexpr long long kNoInvalidLine = LLONG_MAX;

struct LineInput {
  ByteFile* file = nullptr;
  LineRules rules;
  LineSplitter split;
  ByteDigest* digest = nullptr;  // takes every byte read, when set
  bool ended = false;            // the file's end has been read
  // The lines that end before `checked` have been checked (the offset moves
  // with the bytes, as the splitter's do); the bytes from `looked` on up to
  // the end of those held hold no line stop.
  size_t checked = 0;
  size_t looked = 0;
  long long invalid_line = kNoInvalidLine;  // the first line not valid text
  // Where the next block is read from, once the file's start has been read
  // some other way (ReadInputFrom); -1: from the file's position, in turn.
  int64_t read_at = -1;
};

// Starts reading `file` (open, at its start) into bytes the caller holds,
// whose next byte will be at offset `start`; with `digest`, every byte read
// goes into it. The input refers to `file` and `digest`, which must outlive
// it.
void StartInput(LineInput& input, ByteFile& file, const LineRules& rules, size_t start,
                ByteDigest* digest = nullptr);

// Reads up to `size` bytes into `room`, which the caller then counts as held
// right after the bytes it held before; `got` 0 (and `input.ended` set) at
// the end of the file. Returns 0 or the error number of the failed read.
DosError ReadInputBlock(LineInput& input, unsigned char* room, size_t size, size_t* got);

// From here on reads the file by offset, the next block from byte `offset`
// on: after its bytes up to there were read some other way (at once, in
// pieces), into the room the input reads into, and went into no digest.
void ReadInputFrom(LineInput& input, int64_t offset);

// Checks the lines not yet checked that end in `text` up to `size` (once
// the file has ended, the last one without a line end too), the whole
// stretch at once where it can: the first one that is not valid text sets
// `invalid_line`.
void CheckNewLines(LineInput& input, const unsigned char* text, size_t size);

// What TakeLines did.
enum class TakeResult { kAll, kRefused, kInvalid };

// Hands each line of `text` up to `size` (once the file has ended, the last
// one without a line end too) to found(offset, length), its line end left
// out, once the lines not yet checked are: kAll when every one was taken;
// kRefused when found returned false for one (it is found again by the next
// call); kInvalid, and none handed on, when one of them is not valid text
// (its number in `invalid_line`).
template <typename Found>
TakeResult TakeLines(LineInput& input, const unsigned char* text, size_t size, Found&& found) {
  CheckNewLines(input, text, size);
  if (input.invalid_line != kNoInvalidLine) return TakeResult::kInvalid;
  return SplitLines(input.split, text, size, input.ended, found) ? TakeResult::kAll
                                                                 : TakeResult::kRefused;
}

// The bytes from offset `from` on have been moved down to offset 0.
void ShiftInput(LineInput& input, size_t from);

#endif  // TEXTIO_LINE_INPUT_H_
