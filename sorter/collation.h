// The order of the sorter: the code page 437 collation map, the sort key of
// a line and the comparison of two keys.
#ifndef SORTER_COLLATION_H_
#define SORTER_COLLATION_H_

#include "textio/textio.h"

// The longest stored line, and the longest key one can give: every sharp s
// (0xE1) adds one character to the key.
constexpr int kMaxLineLength = 80;
constexpr int kMaxKeyLength = 2 * kMaxLineLength;

// The character that stands for each code in a key: letters folded to upper
// case, accented letters of code page 437 to their base letter, sharp s to
// S. Filled by BuildCollationMap.
extern unsigned char CollationMap[256];

// Fills CollationMap. Called once at start-up.
void BuildCollationMap();

// The key of `line` (a stored line: a length byte followed by the text):
// each character through CollationMap, a sharp s giving SS, the five quote
// codes left out when `ignore_quotes` is set. Capacity kMaxKeyLength, so no
// key of a stored line is ever cut.
CountedString MakeSortKey(const unsigned char* line, bool ignore_quotes);

// True when key `a` sorts strictly after key `b`. With `sort_numbers`,
// runs of digits compare by their value as wrapping signed 32-bit numbers.
bool KeyGreater(const CountedString& a, const CountedString& b,
                bool sort_numbers);

// True when stored line `a` sorts strictly after stored line `b`: the
// answer of KeyGreater on their keys from MakeSortKey, found by building
// the two keys a character at a time, only as far as the comparison reads
// them, and from the first character in which the lines differ (or the
// start of a digit run reaching it, with `sort_numbers`). Nothing is kept
// between calls.
bool LineKeyGreater(const unsigned char* a, const unsigned char* b,
                    bool ignore_quotes, bool sort_numbers);

#endif  // SORTER_COLLATION_H_
