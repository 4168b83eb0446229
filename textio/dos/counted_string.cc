/*
 * Edits strings of bounded length in place. EmptyString sets the capacity, and the editing
 * functions keep the length within it by dropping what does not fit, without telling the caller.
 */
#include "textio/dos/counted_string.h"

#include <cstring>

#include "textio/dos/dos_name.h"

namespace {

// Must run before the narrowing to uint8_t, which would turn -1 into 255.
int ClampCapacity(int capacity) {
  if (capacity < 0) return 0;
  return capacity > kMaxStringLength ? kMaxStringLength : capacity;
}

}  // namespace

CountedString EmptyString(int capacity) {
  CountedString s;
  s.capacity = static_cast<uint8_t>(ClampCapacity(capacity));
  return s;
}

CountedString MakeString(int capacity, std::string_view bytes) {
  CountedString s = EmptyString(capacity);
  SetString(s, bytes);
  return s;
}

// With capacity 3, "ABCDE" becomes "ABC". `bytes` must not overlap the string's own characters,
// since memcpy does the copying.
void SetString(CountedString& s, std::string_view bytes) {
  size_t n = bytes.size() < s.capacity ? bytes.size() : s.capacity;
  std::memcpy(s.chars, bytes.data(), n);
  s.length = static_cast<uint8_t>(n);
}

void AppendString(CountedString& s, std::string_view bytes) {
  size_t room = static_cast<size_t>(s.capacity - s.length);
  size_t n = bytes.size() < room ? bytes.size() : room;
  std::memcpy(s.chars + s.length, bytes.data(), n);
  s.length = static_cast<uint8_t>(s.length + n);
}

// `tail` may be `s` itself: the copy starts behind the characters it reads, and the length changes
// only after it.
void AppendString(CountedString& s, const CountedString& tail) {
  AppendString(s, View(tail));
}

void AppendChar(CountedString& s, unsigned char c) {
  if (s.length < s.capacity) s.chars[s.length++] = c;
}

// Only shortens: a length beyond the present one changes nothing, a negative one empties the
// string.
void CutString(CountedString& s, int length) {
  if (length < 0) length = 0;
  if (length < s.length) s.length = static_cast<uint8_t>(length);
}

void DeleteChars(CountedString& s, int start, int count) {
  if (start < 0) {
    // The part before the string counts as deleted: start -2 and count 5 remove the first three
    // characters.
    count += start;
    start = 0;
  }
  if (count <= 0 || start >= s.length) return;
  if (count > s.length - start) count = s.length - start;
  // Source and target can overlap, hence memmove. With length 6, start 1 and count 2, three bytes
  // move from 3 to 1 and the length becomes 4.
  std::memmove(s.chars + start, s.chars + start + count,
               static_cast<size_t>(s.length - start - count));
  s.length = static_cast<uint8_t>(s.length - count);
}

// The view points into `s` and keeps the length of this moment, so take a new one after an edit.
std::string_view View(const CountedString& s) {
  return std::string_view(reinterpret_cast<const char*>(s.chars), s.length);
}

// Capacities and bytes beyond the length play no part.
bool EqualStrings(const CountedString& a, const CountedString& b) {
  return View(a) == View(b);
}

void UpperString(CountedString& s) {
  for (int i = 0; i < s.length; ++i) s.chars[i] = UpperAscii(s.chars[i]);
}
