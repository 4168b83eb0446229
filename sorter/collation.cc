#include "sorter/collation.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

constexpr CountedString kEmptyKey{kMaxKeyLength, 0, {}};

// How many characters each code adds to a key: sharp s two, a quote none
// when quotes are ignored (second table), every other code one.
constexpr auto kKeyWidth = [] {
  std::array<std::array<unsigned char, 256>, 2> width{};
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    width[0][code] = c == kSharpS ? 2 : 1;
    width[1][code] = IsQuote(c) ? 0 : width[0][code];
  }
  return width;
}();

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads the digit run that starts with `c` (already taken from `key`, the
// next character being at `pos`) as a signed 32-bit number that wraps
// around. Leaves in `c` the character that ended the run, or 0 when the run
// reached the end of the key.
int32_t ReadNumber(const CountedString& key, int& pos, unsigned char& c) {
  uint32_t value = 0;
  do {
    value = value * 10u + static_cast<uint32_t>(c - '0');
    c = pos < key.length ? key.chars[pos++] : 0;
  } while (IsDigit(c));
  return static_cast<int32_t>(value);
}

// Eight characters of a key from `at` as a number that orders as the
// characters do.
uint64_t Chunk(const unsigned char* at) {
  uint64_t chunk;
  std::memcpy(&chunk, at, sizeof chunk);
  if constexpr (std::endian::native == std::endian::little) {
    chunk = __builtin_bswap64(chunk);
  }
  return chunk;
}

// Byte-wise order, eight characters at a time; a key that is a beginning
// of the other sorts first.
bool BytesGreater(const CountedString& a, const CountedString& b) {
  const int common = a.length < b.length ? a.length : b.length;
  int k = 0;
  for (; k + 8 <= common; k += 8) {
    const uint64_t chunk_a = Chunk(a.chars + k);
    const uint64_t chunk_b = Chunk(b.chars + k);
    if (chunk_a != chunk_b) return chunk_a > chunk_b;
  }
  for (; k < common; ++k) {
    if (a.chars[k] != b.chars[k]) return a.chars[k] > b.chars[k];
  }
  return a.length > b.length;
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
  CountedString key = kEmptyKey;
  const int line_length = line[0];
  const unsigned char* text = line + 1;
  int length = 0;
  if (line_length <= kMaxLineLength) {
    // The key of a stored line always fits: each character is written
    // with a second S behind it, and kept as wide as it counts.
    const unsigned char* width = kKeyWidth[ignore_quotes ? 1 : 0].data();
    const unsigned char second_s = CollationMap[kSharpS];
    for (int k = 0; k < line_length; ++k) {
      const unsigned char c = text[k];
      key.chars[length] = CollationMap[c];
      key.chars[length + 1] = second_s;
      length += width[c];
    }
  } else {
    for (int k = 0; k < line_length && length < kMaxKeyLength; ++k) {
      const unsigned char c = text[k];
      if (ignore_quotes && IsQuote(c)) continue;
      key.chars[length++] = CollationMap[c];
      if (c == kSharpS && length < kMaxKeyLength) {
        key.chars[length++] = CollationMap[kSharpS];
      }
    }
  }
  key.length = static_cast<uint8_t>(length);
  return key;
}

bool KeyGreater(const CountedString& a, const CountedString& b,
                bool sort_numbers) {
  if (!sort_numbers) return BytesGreater(a, b);
  int i = 0;
  int j = 0;
  for (;;) {
    if (i >= a.length) return false;
    unsigned char ca = a.chars[i++];
    if (j >= b.length) return true;
    unsigned char cb = b.chars[j++];
    if (IsDigit(ca) && IsDigit(cb)) {
      const int32_t na = ReadNumber(a, i, ca);
      const int32_t nb = ReadNumber(b, j, cb);
      if (na != nb) return na > nb;
      // Equal numbers: go on with the characters that ended the runs.
    }
    if (ca != cb) return ca > cb;
  }
}
