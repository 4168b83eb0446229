#include "sorter/collation.h"

#include <cstdint>

unsigned char CollationMap[256];

namespace {

constexpr unsigned char kSharpS = 0xE1;

// The letters of code page 437 that stand for a base letter in a key.
struct AccentFold {
  unsigned char code;
  unsigned char base;
};

constexpr AccentFold kAccentFolds[] = {
    {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'}, {0x84, 'A'},
    {0x85, 'A'}, {0x86, 'A'}, {0x87, 'C'}, {0x88, 'E'}, {0x89, 'E'},
    {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0x8E, 'A'},
    {0x8F, 'A'}, {0x90, 'E'}, {0x91, 'A'}, {0x92, 'A'}, {0x93, 'O'},
    {0x94, 'O'}, {0x95, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0x98, 'Y'},
    {0x99, 'O'}, {0x9A, 'U'}, {0x9B, 'C'}, {0xA0, 'A'}, {0xA1, 'I'},
    {0xA2, 'O'}, {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}, {kSharpS, 'S'},
};

// The characters /I leaves out of a key: double quote, apostrophe, grave
// accent and the two guillemets.
constexpr bool IsQuote(unsigned char c) {
  return c == 0x22 || c == 0x27 || c == 0x60 || c == 0xAE || c == 0xAF;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The key of a stored line handed out a character at a time, built as it is
// read: each character through CollationMap, a sharp s twice, quotes left
// out when they are ignored, and no more than kMaxKeyLength characters.
struct LineKey {
  const unsigned char* text;
  int length;
  int pos;  // the next character of the line that adds to the key
  int taken;
  bool ignore_quotes;
  bool second_s;  // the second S of a sharp s is due
};

void SkipIgnored(LineKey& key) {
  if (!key.ignore_quotes) return;
  while (key.pos < key.length && IsQuote(key.text[key.pos])) ++key.pos;
}

// The key of `line` from character `start` (from 0) on.
LineKey StartLineKey(const unsigned char* line, int start,
                     bool ignore_quotes) {
  LineKey key{line + 1, line[0], start, 0, ignore_quotes, false};
  SkipIgnored(key);
  return key;
}

bool AtEnd(const LineKey& key) {
  return key.taken >= kMaxKeyLength || (!key.second_s && key.pos >= key.length);
}

unsigned char Next(LineKey& key) {
  ++key.taken;
  if (key.second_s) {
    key.second_s = false;
    return CollationMap[kSharpS];
  }
  const unsigned char c = key.text[key.pos++];
  key.second_s = c == kSharpS;
  SkipIgnored(key);
  return CollationMap[c];
}

// A key already built, read a character at a time.
struct BuiltKey {
  const unsigned char* chars;
  int length;
  int pos;
};

bool AtEnd(const BuiltKey& key) { return key.pos >= key.length; }
unsigned char Next(BuiltKey& key) { return key.chars[key.pos++]; }

// Reads the digit run that starts with `c`, already taken from `key`, as a
// signed 32-bit number that wraps around. Leaves in `c` the character that
// ended the run, or 0 when the run reached the end of the key.
template <typename Key>
int32_t ReadNumber(Key& key, unsigned char& c) {
  uint32_t value = 0;
  do {
    value = value * 10u + static_cast<uint32_t>(c - '0');
    c = AtEnd(key) ? 0 : Next(key);
  } while (IsDigit(c));
  return static_cast<int32_t>(value);
}

// True when key `a` sorts strictly after key `b`: character by character
// as unsigned bytes, a key used up first sorting first; with
// `sort_numbers`, two runs of digits met at once compare by value and the
// comparison goes on with the characters that ended them.
template <typename Key>
bool Greater(Key a, Key b, bool sort_numbers) {
  for (;;) {
    if (AtEnd(a)) return false;
    unsigned char ca = Next(a);
    if (AtEnd(b)) return true;
    unsigned char cb = Next(b);
    if (sort_numbers && IsDigit(ca) && IsDigit(cb)) {
      const int32_t na = ReadNumber(a, ca);
      const int32_t nb = ReadNumber(b, cb);
      if (na != nb) return na > nb;
    }
    if (ca != cb) return ca > cb;
  }
}

// Where the comparison of two stored lines may start: both keys are the
// same up to the first character in which the lines differ, as each
// character gives its part of the key alone. With `sort_numbers` it starts
// at the beginning of a digit run that reaches that character, quotes
// left out of the key counting as part of the run.
int SharedStart(const unsigned char* a, const unsigned char* b,
                bool ignore_quotes, bool sort_numbers) {
  const int common = a[0] < b[0] ? a[0] : b[0];
  const unsigned char* text = a + 1;
  int start = 0;
  while (start < common && text[start] == b[1 + start]) ++start;
  if (sort_numbers) {
    while (start > 0 && (IsDigit(text[start - 1]) ||
                         (ignore_quotes && IsQuote(text[start - 1])))) {
      --start;
    }
  }
  return start;
}

}  // namespace

void BuildCollationMap() {
  for (int code = 0; code < 256; ++code) {
    CollationMap[code] = static_cast<unsigned char>(code);
  }
  for (int code = 'a'; code <= 'z'; ++code) {
    CollationMap[code] = static_cast<unsigned char>(code - 'a' + 'A');
  }
  for (const AccentFold& fold : kAccentFolds) {
    CollationMap[fold.code] = fold.base;
  }
}

CountedString MakeSortKey(const unsigned char* line, bool ignore_quotes) {
  CountedString key = EmptyString(kMaxKeyLength);
  LineKey source = StartLineKey(line, 0, ignore_quotes);
  int length = 0;
  while (!AtEnd(source)) key.chars[length++] = Next(source);
  key.length = static_cast<uint8_t>(length);
  return key;
}

bool KeyGreater(const CountedString& a, const CountedString& b,
                bool sort_numbers) {
  return Greater(BuiltKey{a.chars, a.length, 0}, BuiltKey{b.chars, b.length, 0},
                 sort_numbers);
}

bool LineKeyGreater(const unsigned char* a, const unsigned char* b,
                    bool ignore_quotes, bool sort_numbers) {
  // Past kMaxLineLength a key might be cut, which the shortcut would miss.
  const int start = a[0] <= kMaxLineLength && b[0] <= kMaxLineLength
                        ? SharedStart(a, b, ignore_quotes, sort_numbers)
                        : 0;
  // Most lines differ in their first key characters: settle that at once.
  if (start < a[0] && start < b[0]) {
    const unsigned char ca = a[1 + start];
    const unsigned char cb = b[1 + start];
    const bool plain = !(ignore_quotes && (IsQuote(ca) || IsQuote(cb))) &&
                       !(sort_numbers && IsDigit(ca) && IsDigit(cb));
    if (plain && CollationMap[ca] != CollationMap[cb]) {
      return CollationMap[ca] > CollationMap[cb];
    }
  }
  return Greater(StartLineKey(a, start, ignore_quotes),
                 StartLineKey(b, start, ignore_quotes), sort_numbers);
}
