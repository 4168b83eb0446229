#include "sorter/dos/sort_key.h"

#include <cstdint>
#include <bit>
#include <cstring>

#include "sorter/order/quote_characters.h"

namespace {

constexpr bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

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
LineKey StartLineKey(StoredLine line, int start,
                     bool ignore_quotes) {
  LineKey key{LineText(line), LineLength(line), start, 0, ignore_quotes, false};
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

// KeyGreater on the keys of two stored lines, built a character at a time
// from character `start` on, where the keys are the same before it and no
// digit run reaches it from before.
[[gnu::noinline]] bool GreaterFrom(StoredLine a, StoredLine b, int start,
                                   bool ignore_quotes, bool sort_numbers) {
  return Greater(StartLineKey(a, start, ignore_quotes),
                 StartLineKey(b, start, ignore_quotes), sort_numbers);
}

// The index, from `i` on, of the first byte in which `a` and `b` differ,
// or `end` when none before it does: eight bytes at a time while they can.
int FirstDifference(const unsigned char* a, const unsigned char* b, int i,
                    int end) {
  for (; i + 8 <= end; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (const uint64_t differ = x ^ y) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + std::countr_zero(differ) / 8;
      } else {
        return i + std::countl_zero(differ) / 8;
      }
    }
  }
  if (i < end && end >= 8) {
    // The last eight bytes, those before `i` left out.
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + end - 8, sizeof x);
    std::memcpy(&y, b + end - 8, sizeof y);
    const int before_i = 8 * (i - (end - 8));
    const uint64_t differ =
        (x ^ y) & (std::endian::native == std::endian::little
                       ? ~uint64_t{0} << before_i
                       : ~uint64_t{0} >> before_i);
    if (differ == 0) return end;
    if constexpr (std::endian::native == std::endian::little) {
      return end - 8 + std::countr_zero(differ) / 8;
    } else {
      return end - 8 + std::countl_zero(differ) / 8;
    }
  }
  while (i < end && a[i] == b[i]) ++i;
  return i;
}

// The start of the digit run that reaches index `i` of `text` (quotes left
// out of the key counting as part of it), or `i` when none does.
int RunStart(const unsigned char* text, int i, bool ignore_quotes) {
  while (i > 0 && (IsDigit(text[i - 1]) ||
                   (ignore_quotes && IsQuote(text[i - 1])))) {
    --i;
  }
  return i;
}

// The end of the digits of `text` from index `i` on, before `length`.
int DigitsEnd(const unsigned char* text, int i, int length) {
  while (i < length && IsDigit(text[i])) ++i;
  return i;
}

// With `sort_numbers`: whether two digit runs that part at index `i`, where
// both hold a digit, settle the comparison there; `a_after_b` is then set.
// They do when they begin together, have the same length of at most nine
// digits and hold no quote that would join them to more digits: then the
// larger number has the larger digit at `i`.
bool RunsSettle(const unsigned char* a, int length_a, const unsigned char* b,
                int length_b, int i, bool ignore_quotes, bool& a_after_b) {
  constexpr int kSafeDigits = 9;  // 999999999 fits in 32 bits
  int start = i;
  while (start > 0 && IsDigit(a[start - 1])) --start;
  // A quote left out of the key might join the run to digits before it.
  if (ignore_quotes && start > 0 && IsQuote(a[start - 1])) return false;
  const int end_a = DigitsEnd(a, i, length_a);
  const int end_b = DigitsEnd(b, i, length_b);
  if (end_a != end_b || end_a - start > kSafeDigits) return false;
  if (ignore_quotes && ((end_a < length_a && IsQuote(a[end_a])) ||
                        (end_b < length_b && IsQuote(b[end_b])))) {
    return false;
  }
  a_after_b = a[i] > b[i];
  return true;
}

// The answer of LineKeyGreater for lines whose keys are the same and in
// step up to index `i`, where the lines part at a character that may do
// more than stand for one key character, or where one of them ends.
[[gnu::noinline]] bool GreaterAtSpecial(StoredLine a, StoredLine b, int i,
                                        bool ignore_quotes,
                                        bool sort_numbers) {
  const int length_a = LineLength(a);
  const int length_b = LineLength(b);
  const unsigned char* text_a = LineText(a);
  const unsigned char* text_b = LineText(b);
  if (i < length_a && i < length_b) {
    bool a_after_b;
    if (sort_numbers && IsDigit(text_a[i]) && IsDigit(text_b[i]) &&
        RunsSettle(text_a, length_a, text_b, length_b, i, ignore_quotes,
                   a_after_b)) {
      return a_after_b;
    }
  }
  // A digit run reaching index `i` compares as a whole.
  const int start = sort_numbers ? RunStart(text_a, i, ignore_quotes) : i;
  if (start == i && (i == length_a || i == length_b)) {
    if (i == length_a) return false;
    // Line `b` is used up: `a` sorts after it unless the rest of it is
    // left out of its key.
    for (int k = i; k < length_a; ++k) {
      if (!(ignore_quotes && IsQuote(text_a[k]))) return true;
    }
    return false;
  }
  return GreaterFrom(a, b, start, ignore_quotes, sort_numbers);
}

}  // namespace

CountedString MakeSortKey(StoredLine line, bool ignore_quotes) {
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

int FirstKeyRankInFull(StoredLine line, bool ignore_quotes,
                       bool sort_numbers) {
  const unsigned char* text = LineText(line);
  int i = 0;
  if (ignore_quotes) {
    while (i < LineLength(line) && IsQuote(text[i])) ++i;
  }
  if (i == LineLength(line)) return 0;
  // A digit meets another digit as a number and any other character as
  // itself; no other character stands between "0" and "9".
  const unsigned char c = text[i];
  return 1 + (sort_numbers && IsDigit(c) ? '0' : CollationMap[c]);
}

bool LineKeyGreaterFrom(StoredLine a, StoredLine b, int from, bool ignore_quotes, bool sort_numbers) {
  const int length_a = LineLength(a);
  const int length_b = LineLength(b);
  // Past kMaxLineLength a key might be cut, which the shortcuts would miss.
  if (length_a > kMaxLineLength || length_b > kMaxLineLength) {
    return GreaterFrom(a, b, 0, ignore_quotes, sort_numbers);
  }
  const unsigned char* text_a = LineText(a);
  const unsigned char* text_b = LineText(b);
  const int common = length_a < length_b ? length_a : length_b;
  const uint16_t* order = KeyOrderOf(ignore_quotes, sort_numbers);
  // Up to index `i` the keys are the same and in step.
  for (int i = from;; ++i) {
    i = FirstDifference(text_a, text_b, i, common);
    if (i == common) break;
    const unsigned order_a = order[text_a[i]];
    const unsigned order_b = order[text_b[i]];
    if ((order_a | order_b) >= kSpecialOrder) {
      return GreaterAtSpecial(a, b, i, ignore_quotes, sort_numbers);
    }
    if (order_a != order_b) return order_a > order_b;
  }
  // One line is used up and the keys agree so far.
  if (sort_numbers || (ignore_quotes && length_a > length_b)) {
    return GreaterAtSpecial(a, b, common, ignore_quotes, sort_numbers);
  }
  return length_a > length_b;
}
