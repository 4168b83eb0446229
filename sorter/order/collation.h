// The code page 437 collation map, on which both command lines' orders
// stand: letter case folded, the accented letters of code page 437 as their
// base letters, the sharp s as S (twice in a key); and the tables of what
// each byte stands for that the DOS sort key reads first.
#ifndef SORTER_ORDER_COLLATION_H_
#define SORTER_ORDER_COLLATION_H_

#include <cstdint>

#include "sorter/order/quote_characters.h"

// The sharp s: it stands for two S in a key.
constexpr unsigned char kSharpS = 0xE1;

// The character that stands for each code in a key: letters folded to upper
// case, accented letters of code page 437 to their base letter, sharp s to
// S. Filled by BuildCollationMap.
extern unsigned char CollationMap[256];

// Fills CollationMap. Called once at start-up.
void BuildCollationMap();

// The order the comparison of stored lines reads first, one table for each
// of the kKeyOrderModes option sets, at KeyOrderMode: for each byte the key
// character it stands for, or kSpecialOrder plus the byte when with those
// options it may do more than stand for one key character (a sharp s gives
// two, /I leaves a quote out, /N reads a digit as part of a number). Filled
// by BuildCollationMap.
constexpr uint16_t kSpecialOrder = 0x100;
constexpr int kKeyOrderModes = 4;
extern uint16_t KeyOrder[kKeyOrderModes][256];

// The index in KeyOrder of the table for the options: 0 to kKeyOrderModes - 1.
constexpr int KeyOrderMode(bool ignore_quotes, bool sort_numbers) {
  return (ignore_quotes ? 2 : 0) + (sort_numbers ? 1 : 0);
}

// The table of KeyOrder for the options.
inline const uint16_t* KeyOrderOf(bool ignore_quotes, bool sort_numbers) {
  return KeyOrder[KeyOrderMode(ignore_quotes, sort_numbers)];
}

#endif  // SORTER_ORDER_COLLATION_H_
