/*
 * Derives both tables in one pass of start-up work: CollationMap is completed first, and the
 * KeyOrder tables are then filled from it, so a change to the folding reaches both.
 */
#include "sorter/order/collation.h"

#include <cstdint>

unsigned char CollationMap[256];
uint16_t KeyOrder[kKeyOrderModes][256];

namespace {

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

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

void BuildCollationMap() {
  for (int code = 0; code < 256; ++code) {
    CollationMap[code] = static_cast<unsigned char>(code);
  }
  for (int code = 'a'; code <= 'z'; ++code) {
    CollationMap[code] = static_cast<unsigned char>(code - 'a' + 'A');
  }
  // Runs after the identity fill, whose entries for these codes it replaces.
  for (const AccentFold& fold : kAccentFolds) {
    CollationMap[fold.code] = fold.base;
  }
  for (const bool ignore_quotes : {false, true}) {
    for (const bool sort_numbers : {false, true}) {
      uint16_t* order = KeyOrder[KeyOrderMode(ignore_quotes, sort_numbers)];
      for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<unsigned char>(code);
        const bool special = c == kSharpS || (ignore_quotes && IsQuote(c)) ||
                             (sort_numbers && IsDigit(c));
        // CollationMap values stay below 0x100, so a reader tells the two cases apart by comparing
        // with kSpecialOrder. For example, 'a' gives 0x41 in each table and the sharp s 0x1E1,
        // while '5' gives 0x135 with sort_numbers and 0x35 without.
        order[code] = special ? kSpecialOrder + code : CollationMap[code];
      }
    }
  }
}
