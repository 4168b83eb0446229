// Counted strings: byte strings of 0 to 255 characters with a declared
// capacity, the strings of names, lines read and messages.
#ifndef TEXTIO_COUNTED_STRING_H_
#define TEXTIO_COUNTED_STRING_H_

#include <cstdint>
#include <string_view>

constexpr int kMaxStringLength = 255;

// A byte string of 0 to 255 characters with a declared capacity. Storing a
// longer value keeps its first `capacity` characters; nothing is reported.
struct CountedString {
  uint8_t capacity = kMaxStringLength;
  uint8_t length = 0;
  unsigned char chars[kMaxStringLength];  // only the first `length` hold a value
};

// An empty string of the given capacity (0 to 255; larger is taken as 255).
CountedString EmptyString(int capacity);

// A string of the given capacity holding `bytes`, cut to the capacity.
CountedString MakeString(int capacity, std::string_view bytes);

// Replaces the value of `s` with `bytes`, cut to the capacity of `s`.
void SetString(CountedString& s, std::string_view bytes);

// Appends `bytes` to `s`: the joined value is cut to 255 and then to the
// capacity of `s`.
void AppendString(CountedString& s, std::string_view bytes);
void AppendString(CountedString& s, const CountedString& tail);
void AppendChar(CountedString& s, unsigned char c);

// Cuts `s` to at most `length` characters (a longer or negative length
// leaves it unchanged or empties it).
void CutString(CountedString& s, int length);

// Deletes `count` characters of `s` starting at index `start` (from 0); the
// range is clipped to the string.
void DeleteChars(CountedString& s, int start, int count);

// The characters of `s` as a byte view (valid while `s` lives unchanged).
std::string_view View(const CountedString& s);

// True when both strings have the same length and the same bytes.
bool EqualStrings(const CountedString& a, const CountedString& b);

// Passes every character of `s` through UpperAscii.
void UpperString(CountedString& s);

#endif  // TEXTIO_COUNTED_STRING_H_
