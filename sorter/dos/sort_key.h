// The DOS program's sort key of a stored line and the comparison of two
// keys, on the code page 437 collation map (order/collation.h).
#ifndef SORTER_DOS_SORT_KEY_H_
#define SORTER_DOS_SORT_KEY_H_

#include <cstdint>
#include <cstring>

#include "sorter/dos/stored_line.h"
#include "sorter/order/collation.h"
#include "textio/dos/textio.h"

// The longest stored line, and the longest key one can give: every sharp s
// (0xE1) adds one character to the key.
constexpr int kMaxLineLength = 80;
constexpr int kMaxKeyLength = 2 * kMaxLineLength;

// The key of stored line `line`: each character through CollationMap, a
// sharp s giving SS, the quote characters (IsQuote) left out when
// `ignore_quotes` is set. Capacity kMaxKeyLength, so no key of a stored line
// is ever cut.
CountedString MakeSortKey(StoredLine line, bool ignore_quotes);

// True when key `a` sorts strictly after key `b`. With `sort_numbers`,
// runs of digits compare by their value as wrapping signed 32-bit numbers.
bool KeyGreater(const CountedString& a, const CountedString& b,
                bool sort_numbers);

// The characters LineKeyGreater compares in place before it calls
// LineKeyGreaterFrom.
constexpr int kQuickCompareLength = 8;

// Ranks of the first key character (FirstKeyRank): 0 to kKeyRanks - 1.
constexpr int kKeyRanks = 257;

// As FirstKeyRank, for any line: also one that begins with a sharp s, an
// ignored quote or, with `sort_numbers`, a digit.
int FirstKeyRankInFull(StoredLine line, bool ignore_quotes,
                       bool sort_numbers);

// The rank of the first character of the key of stored line `line`: 0 for
// an empty key, else 1 plus the key character, all digits counting as "0"
// with `sort_numbers`. When two lines' ranks differ, the line of the higher
// rank sorts after the other (LineKeyGreater); equal ranks tell nothing.
inline int FirstKeyRank(StoredLine line, bool ignore_quotes,
                        bool sort_numbers) {
  if (LineLength(line) == 0) return 0;
  const unsigned order = KeyOrderOf(ignore_quotes, sort_numbers)[LineText(line)[0]];
  if (order < kSpecialOrder) return 1 + static_cast<int>(order);
  return FirstKeyRankInFull(line, ignore_quotes, sort_numbers);
}

// As LineKeyGreater, for lines whose keys are known to be the same and in
// step before character `from` (from 0) of both lines: every character
// before it equal in both lines, or standing for one key character that
// is equal in both.
bool LineKeyGreaterFrom(StoredLine a, StoredLine b, int from, bool ignore_quotes, bool sort_numbers);

// True when stored line `a` sorts strictly after stored line `b`: the
// answer of KeyGreater on their keys from MakeSortKey, found without
// building the keys: the lines are read side by side and most pairs are
// settled by the first character in which their keys differ, through
// KeyOrder; only where a sharp s, an ignored quote or a digit run meets
// that place are the two keys built a character at a time, from there on.
// Nothing is kept between calls.
inline bool LineKeyGreater(StoredLine a, StoredLine b,
                           bool ignore_quotes, bool sort_numbers) {
  // The first kQuickCompareLength characters give at most twice as many
  // key characters, far from where the longest key is cut.
  const int length_a = LineLength(a);
  const int length_b = LineLength(b);
  const unsigned char* text_a = LineText(a);
  const unsigned char* text_b = LineText(b);
  const uint16_t* order = KeyOrderOf(ignore_quotes, sort_numbers);
  const int common = length_a < length_b ? length_a : length_b;
  const int quick = common < kQuickCompareLength ? common : kQuickCompareLength;
  int i = 0;
  if (quick == kQuickCompareLength &&
      std::memcmp(text_a, text_b, kQuickCompareLength) == 0) {
    i = kQuickCompareLength;  // a long shared beginning
  }
  for (; i < quick; ++i) {
    const unsigned order_a = order[text_a[i]];
    const unsigned order_b = order[text_b[i]];
    if (order_a != order_b) {
      if ((order_a | order_b) < kSpecialOrder) return order_a > order_b;
      break;
    }
  }
  return LineKeyGreaterFrom(a, b, i, ignore_quotes, sort_numbers);
}

#endif  // SORTER_DOS_SORT_KEY_H_
