// A line as the sorter keeps it in line storage until the run ends: one
// length byte (0 to 255), then that many characters. The line table and the
// sort refer to a line by the address of its length byte and never move or
// change its text. This header is the one place that knows that layout.
#ifndef SORTER_DOS_STORED_LINE_H_
#define SORTER_DOS_STORED_LINE_H_

#include <cstring>
#include <string>
#include <string_view>

using StoredLine = const unsigned char*;

// Slots of the line table, numbered from 1: the most lines a run holds, and
// the most the sort takes through its merges.
constexpr int kLineSlots = 5000;

// The longest text a stored line can hold.
constexpr int kMaxStoredLength = 255;

// Bytes of line storage a line of `length` characters takes.
constexpr int StoredSize(int length) { return 1 + length; }

// The number of characters of `line`.
inline int LineLength(StoredLine line) { return line[0]; }

// The first character of `line`; LineLength(line) of them follow.
inline const unsigned char* LineText(StoredLine line) { return line + 1; }

// The characters of `line`.
inline std::string_view LineView(StoredLine line) {
  return std::string_view(reinterpret_cast<const char*>(LineText(line)),
                          static_cast<size_t>(LineLength(line)));
}

// Lays out `text` (at most kMaxStoredLength characters; the rest is left
// out) in `storage` of StoredSize(length) bytes and returns the line.
inline StoredLine LayOutLine(unsigned char* storage, std::string_view text) {
  const size_t length = text.size() < kMaxStoredLength ? text.size() : kMaxStoredLength;
  storage[0] = static_cast<unsigned char>(length);
  std::memcpy(storage + 1, text.data(), length);
  return storage;
}

// `text` laid out as a stored line in a string of its own, for lines kept
// outside line storage (tests, tools); the line is the string's data.
inline std::string StoredBytes(std::string_view text) {
  std::string bytes(static_cast<size_t>(StoredSize(static_cast<int>(
                        text.size() < kMaxStoredLength ? text.size() : kMaxStoredLength))),
                    '\0');
  LayOutLine(reinterpret_cast<unsigned char*>(bytes.data()), text);
  return bytes;
}

// The line a string from StoredBytes holds.
inline StoredLine AsStoredLine(const std::string& bytes) {
  return reinterpret_cast<StoredLine>(bytes.data());
}

#endif  // SORTER_DOS_STORED_LINE_H_
