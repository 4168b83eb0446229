// The lines of a text file of today, found in bytes the caller holds and
// adds to a block at a time. In text (LineMode::kText) a line ends at an
// LF, a CR LF or a CR alone, and a Ctrl-Z that is the very last byte of the
// text is an old end mark and left out (any other Ctrl-Z is a character of
// its line). In NUL-ended records (LineMode::kNul) a line ends at a NUL
// byte alone: LF, CR and Ctrl-Z are characters. Either way a last line
// without a line end is still a line, and when asked, a UTF-8 byte order
// mark at the start of the text is no part of the first line. Lines may be
// of any length and hold any other byte. Places are offsets in the
// caller's bytes, which may move (grow, or be shifted down with
// ShiftLines) between calls.
#ifndef TEXTIO_LINE_SPLITTER_H_
#define TEXTIO_LINE_SPLITTER_H_

#include <bit>
#include <cstddef>
#include <cstdint>

#include "textio/host/line_end_bytes.h"

// The end of a line as it was in the file.
enum class LineEnd : unsigned char { kNone, kLF, kCRLF, kCR, kNul };

// What ends a line: LF, CR LF or CR (text), or NUL (records).
enum class LineMode : unsigned char { kText, kNul };

struct LineSplitter {
  LineMode mode = LineMode::kText;
  size_t line_start = 0;   // where the line not yet ended begins
  size_t scanned = 0;      // the bytes before it have been looked at
  bool skip_lf = false;    // a CR ended the last line at the end of the bytes
  bool last_ctrl_z = false;  // the bytes looked at so far end in a Ctrl-Z
  bool look_for_bom = false;  // a byte order mark may still begin the text
  bool had_bom = false;       // one did, and was left out
  LineEnd first_end = LineEnd::kNone;
  long long line_number = 0;  // of the line last found
};

// The UTF-8 byte order mark.
constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// The bytes that end a line of `mode` (LF and CR, or NUL twice).
struct LineStops {
  unsigned char first;
  unsigned char second;
};
constexpr LineStops StopsOf(LineMode mode) {
  return mode == LineMode::kText ? LineStops{kLF, kCR} : LineStops{0, 0};
}

// The index of the first stop of the `count` bytes at `from`, or `count`
// when none is there.
size_t FindLineStop(const unsigned char* from, size_t count, LineStops stops);

// The index after the last stop of the `count` bytes at `from`, or 0 when
// none is there.
size_t FindLastLineStop(const unsigned char* from, size_t count, LineStops stops);

// The stops among the 64 bytes at `from`: bit k set when byte k is one.
constexpr size_t kStopWindow = 64;
uint64_t LineStopMask(const unsigned char* from, LineStops stops);

// Finds the line stops of `size` bytes one after the other, going through
// them a window of kStopWindow bytes at a time (most hold a few lines).
class LineStopFinder {
 public:
  LineStopFinder(const unsigned char* text, size_t size, LineMode mode)
      : text_(text), size_(size), stops_(StopsOf(mode)) {}

  // The place of the first stop at or after `from`, `size` when none is.
  // `from` never goes back from one call to the next.
  size_t Next(size_t from) {
    if (!loaded_ || from >= base_ + kStopWindow) {
      base_ = from;
      loaded_ = false;
    }
    for (;;) {
      if (loaded_) {
        const unsigned skip = from > base_ ? static_cast<unsigned>(from - base_) : 0;
        const uint64_t ahead = mask_ >> skip << skip;
        if (ahead != 0) return base_ + static_cast<size_t>(std::countr_zero(ahead));
        base_ += kStopWindow;
      }
      if (base_ >= size_) return size_;
      if (size_ - base_ < kStopWindow) {  // the last bytes: no whole window
        loaded_ = false;
        return base_ + FindLineStop(text_ + base_, size_ - base_, stops_);
      }
      mask_ = LineStopMask(text_ + base_, stops_);
      loaded_ = true;
    }
  }

 private:
  const unsigned char* text_;
  size_t size_;
  LineStops stops_;
  size_t base_ = 0;       // where the window begins
  uint64_t mask_ = 0;     // the stops in the window, once loaded
  bool loaded_ = false;
};

// Starts finding lines of `mode` in bytes that begin at offset `start`;
// with `skip_bom`, a UTF-8 byte order mark there is left out (then
// `had_bom`).
inline void StartSplitting(LineSplitter& s, size_t start, LineMode mode = LineMode::kText,
                           bool skip_bom = false) {
  s = LineSplitter{};
  s.mode = mode;
  s.line_start = start;
  s.scanned = start;
  s.look_for_bom = skip_bom;
}

// Leaves out a byte order mark at the start of the text once its first
// three bytes are there (fewer, all of a mark, hold no line end).
inline void SkipByteOrderMark(LineSplitter& s, const unsigned char* text, size_t size) {
  const size_t have = size - s.line_start;
  const size_t n = have < sizeof kByteOrderMark ? have : sizeof kByteOrderMark;
  for (size_t i = 0; i < n; ++i) {
    if (text[s.line_start + i] != kByteOrderMark[i]) {
      s.look_for_bom = false;
      return;
    }
  }
  if (n < sizeof kByteOrderMark) return;
  s.look_for_bom = false;
  s.had_bom = true;
  s.line_start += sizeof kByteOrderMark;
  if (s.scanned < s.line_start) s.scanned = s.line_start;
}

// Finds the next line that ends in `text` up to `size`, from where the
// last call stopped, through `stops` (a finder over the same bytes): sets
// `offset` and `length` (its line end left out), and `s.line_number` is its
// number. False when no line ends there.
inline bool NextSplitLine(LineSplitter& s, const unsigned char* text, size_t size,
                          LineStopFinder& stops, size_t* offset, size_t* length) {
  if (s.look_for_bom) SkipByteOrderMark(s, text, size);
  size_t i = s.scanned;
  if (s.skip_lf && i < size) {
    s.skip_lf = false;
    if (text[i] == kLF) {  // the LF of a CR LF split between blocks
      ++i;
      s.line_start = i;
      if (s.line_number == 1 && s.first_end == LineEnd::kCR) s.first_end = LineEnd::kCRLF;
    }
  }
  const size_t stop = stops.Next(i);
  if (stop == size) {
    s.scanned = size;
    s.last_ctrl_z =
        s.mode == LineMode::kText && size > s.line_start && text[size - 1] == kCtrlZ;
    return false;
  }
  const unsigned char c = text[stop];
  *offset = s.line_start;
  *length = stop - s.line_start;
  LineEnd end = c == 0 ? LineEnd::kNul : LineEnd::kLF;
  size_t next = stop + 1;
  if (c == kCR) {
    end = LineEnd::kCR;
    if (next < size) {
      if (text[next] == kLF) {
        end = LineEnd::kCRLF;
        ++next;
      }
    } else {
      s.skip_lf = true;
    }
  }
  ++s.line_number;
  if (s.line_number == 1) s.first_end = end;
  s.line_start = next;
  s.scanned = next;
  return true;
}

// At the end of the file (`size` bytes, all looked at by NextSplitLine):
// finds a last line without a line end, if there is one, as NextSplitLine
// does, a Ctrl-Z that ends the text left out.
inline bool EndSplitLine(LineSplitter& s, size_t size, size_t* offset, size_t* length) {
  const size_t end = s.last_ctrl_z ? size - 1 : size;
  if (end <= s.line_start) return false;
  ++s.line_number;
  *offset = s.line_start;
  *length = end - s.line_start;
  s.line_start = size;
  s.scanned = size;
  return true;
}

// Gives back the line just found at `offset` (by NextSplitLine or
// EndSplitLine): the next call finds it again.
inline void UnsplitLine(LineSplitter& s, size_t offset) {
  s.line_start = s.scanned = offset;
  --s.line_number;
  s.skip_lf = false;
  s.last_ctrl_z = false;
}

// Calls found(offset, length) for each line NextSplitLine finds in `text`
// up to `size`, and with `at_end` for the line EndSplitLine finds after
// them, until found returns false: that line is given back (UnsplitLine).
// False when found refused a line.
template <typename Found>
bool SplitLines(LineSplitter& s, const unsigned char* text, size_t size, bool at_end,
                Found&& found) {
  LineStopFinder stops(text, size, s.mode);
  size_t offset = 0;
  size_t length = 0;
  bool more = true;
  while (more) {
    more = NextSplitLine(s, text, size, stops, &offset, &length);
    if (!more && !(at_end && EndSplitLine(s, size, &offset, &length))) return true;
    if (!found(offset, length)) {
      UnsplitLine(s, offset);
      return false;
    }
  }
  return true;
}

// The bytes from offset `from` on have been moved down to offset 0.
inline void ShiftLines(LineSplitter& s, size_t from) {
  s.line_start -= from;
  s.scanned -= from;
}

#endif  // TEXTIO_LINE_SPLITTER_H_
