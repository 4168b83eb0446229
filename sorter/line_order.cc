// Both the comparison and the prefix read a line as its key: a stream of
// weights, one per key character. A code page 437 character weighs its
// CollationMap value (0 to 255); a UTF-8 character that code page 437
// lacks weighs kBeyondCodePage plus its code point.
//
// The order key is a byte string in which each weight and each digit run
// is written so that plain byte order is the order of lines:
// a weight below 0xFF as one byte, 0xFF as FF 00, a weight beyond the code
// page as FF 01 and three bytes of its code point; with `numbers` a digit
// run as "0" (it stands among the other characters where the digits do),
// the count of its digits without leading zeros (below 255 in one byte,
// else FF and eight bytes), then those digits.
#include "sorter/line_order.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "sorter/collation.h"
#include "sorter/quote_characters.h"
#include "textio/host/code_page_437.h"
#include "textio/bytes/utf8.h"

namespace {

constexpr uint32_t kBeyondCodePage = 0x100;

// The weight a digit run that ends the key is ended by.
constexpr uint32_t kEndWeight = 0;

constexpr bool IsDigitWeight(uint32_t w) { return w >= '0' && w <= '9'; }

// Code page 437 bytes of the code points from 0x80 to 0xFF (-1: none), and
// of the code points above them that the code page has, by code point.
std::array<int16_t, 256> latin_bytes;
struct CodePoint437 {
  char32_t code_point;
  unsigned char byte;
};
std::array<CodePoint437, 128> high_code_points;
size_t high_count = 0;

// The code page 437 byte of `c`; false when the code page lacks it.
bool CodePage437Byte(char32_t c, unsigned char* byte) {
  if (c < 0x100) {
    if (latin_bytes[c] < 0) return false;
    *byte = static_cast<unsigned char>(latin_bytes[c]);
    return true;
  }
  const CodePoint437* end = high_code_points.data() + high_count;
  const CodePoint437* at = std::lower_bound(
      static_cast<const CodePoint437*>(high_code_points.data()), end, c,
      [](const CodePoint437& entry, char32_t value) { return entry.code_point < value; });
  if (at == end || at->code_point != c) return false;
  *byte = at->byte;
  return true;
}

// The key of a code page 437 line, a weight at a time.
struct CodePageKeys {
  const unsigned char* at;
  const unsigned char* end;
  bool ignore_quotes;
  bool second_s = false;  // the second S of a sharp s is due

  void SkipQuotes() {
    if (ignore_quotes) {
      while (at < end && IsQuote(*at)) ++at;
    }
  }
  bool AtEnd() const { return !second_s && at == end; }
  uint32_t Next() {
    if (second_s) {
      second_s = false;
      return CollationMap[kSharpS];
    }
    const unsigned char c = *at++;
    second_s = c == kSharpS;
    SkipQuotes();
    return CollationMap[c];
  }
};

// The key of a UTF-8 line, a weight at a time.
struct Utf8Keys {
  const unsigned char* at;
  const unsigned char* end;
  bool ignore_quotes;
  bool second_s = false;

  void SkipQuotes() {
    if (ignore_quotes) {
      while (at < end) {
        const int length = Utf8QuoteLength(at, end);
        if (length == 0) break;
        at += length;
      }
    }
  }
  bool AtEnd() const { return !second_s && at == end; }
  uint32_t Next() {
    if (second_s) {
      second_s = false;
      return CollationMap[kSharpS];
    }
    uint32_t weight;
    if (*at < 0x80) {
      weight = CollationMap[*at++];
    } else {
      const char32_t c = DecodeUtf8(&at);
      unsigned char byte;
      if (CodePage437Byte(c, &byte)) {
        second_s = byte == kSharpS;
        weight = CollationMap[byte];
      } else {
        weight = kBeyondCodePage + c;
      }
    }
    SkipQuotes();
    return weight;
  }
};

template <typename Keys>
uint32_t NextOrEnd(Keys& keys) {
  return keys.AtEnd() ? kEndWeight : keys.Next();
}

// Compares the digit runs that begin with `a` and `b` by value, leaving in
// them the weights that ended the runs (kEndWeight at the end of a key).
template <typename Keys>
int CompareNumbers(Keys& keys_a, uint32_t& a, Keys& keys_b, uint32_t& b) {
  while (a == '0') a = NextOrEnd(keys_a);
  while (b == '0') b = NextOrEnd(keys_b);
  int first_difference = 0;
  while (IsDigitWeight(a) && IsDigitWeight(b)) {
    if (first_difference == 0 && a != b) first_difference = a < b ? -1 : 1;
    a = NextOrEnd(keys_a);
    b = NextOrEnd(keys_b);
  }
  if (IsDigitWeight(a)) return 1;  // more digits: the larger number
  if (IsDigitWeight(b)) return -1;
  return first_difference;
}

template <typename Keys>
int CompareKeys(Keys a, Keys b, bool numbers) {
  a.SkipQuotes();
  b.SkipQuotes();
  for (;;) {
    const bool end_a = a.AtEnd();
    const bool end_b = b.AtEnd();
    if (end_a || end_b) return end_a == end_b ? 0 : (end_a ? -1 : 1);
    uint32_t wa = a.Next();
    uint32_t wb = b.Next();
    if (numbers && IsDigitWeight(wa) && IsDigitWeight(wb)) {
      if (const int by_value = CompareNumbers(a, wa, b, wb)) return by_value;
    }
    if (wa != wb) return wa < wb ? -1 : 1;
  }
}

// The number of leading bytes `a` and `b` share.
size_t SharedLength(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        return i + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
      }
      break;
    }
  }
  while (i < common && a[i] == b[i]) ++i;
  return i;
}

// Where the comparison of two lines that share their first `shared` bytes
// may start, `line` being either of them: at a character's start, and
// before any digit run (with its ignored quotes) that reaches that place,
// since a run compares as a whole. The keys before it are the same.
size_t SafeStart(std::string_view line, size_t shared, const LineOrder& order) {
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  size_t k = shared;
  const bool utf8 = order.encoding == TextEncoding::kUtf8;
  if (utf8) {
    while (k > 0 && k < line.size() && IsUtf8Continuation(text[k])) --k;
  }
  if (!order.numbers) return k;
  while (k > 0) {
    const unsigned char c = text[k - 1];
    if (c >= '0' && c <= '9') {
      --k;
    } else if (order.ignore_quotes && !utf8 && IsQuote(c)) {
      --k;
    } else if (order.ignore_quotes && utf8 && Utf8QuoteLengthBefore(text, text + k) > 0) {
      k -= static_cast<size_t>(Utf8QuoteLengthBefore(text, text + k));
    } else {
      break;
    }
  }
  return k;
}

template <typename Keys>
Keys KeysOf(std::string_view line, size_t start, bool ignore_quotes) {
  const auto* text = reinterpret_cast<const unsigned char*>(line.data());
  return Keys{text + start, text + line.size(), ignore_quotes};
}

// The bytes of the order key from byte `from` on, as they are written.
struct KeyWindow {
  size_t from;
  size_t written = 0;  // key bytes written so far, those before `from` included
  unsigned char bytes[8] = {};

  bool Full() const { return written >= from + 8; }
  void Put(unsigned char b) {
    if (written >= from && written < from + 8) bytes[written - from] = b;
    ++written;
  }
  void PutWeight(uint32_t w) {
    if (w < 0xFF) {
      Put(static_cast<unsigned char>(w));
    } else if (w == 0xFF) {
      Put(0xFF);
      Put(0x00);
    } else {
      const uint32_t c = w - kBeyondCodePage;
      Put(0xFF);
      Put(0x01);
      Put(static_cast<unsigned char>(c >> 16));
      Put(static_cast<unsigned char>(c >> 8));
      Put(static_cast<unsigned char>(c));
    }
  }
  void PutDigitCount(uint64_t count) {
    if (count < 0xFF) {
      Put(static_cast<unsigned char>(count));
      return;
    }
    Put(0xFF);
    for (int shift = 56; shift >= 0; shift -= 8) Put(static_cast<unsigned char>(count >> shift));
  }
  uint64_t Number() const {
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | bytes[i];
    return n;
  }
};

template <typename Keys>
uint64_t KeyBytesOf(Keys keys, bool numbers, size_t from, bool* ends_within) {
  keys.SkipQuotes();
  KeyWindow window{from};
  bool pending = false;  // `w` holds a weight not yet written
  uint32_t w = 0;
  while (!window.Full()) {
    if (!pending) {
      if (keys.AtEnd()) break;
      w = keys.Next();
    }
    pending = false;
    if (!(numbers && IsDigitWeight(w))) {
      window.PutWeight(w);
      continue;
    }
    // A digit run: its significant digits counted, as many kept as the
    // window can show.
    const size_t keep = from + 8;
    unsigned char digits[kMaxOrderKeyBytes];
    size_t kept = 0;
    uint64_t count = 0;
    for (;;) {
      if (count > 0 || w != '0') {
        if (kept < keep) digits[kept++] = static_cast<unsigned char>(w);
        ++count;
      }
      if (keys.AtEnd()) break;
      w = keys.Next();
      if (!IsDigitWeight(w)) {
        pending = true;
        break;
      }
    }
    window.Put('0');
    window.PutDigitCount(count);
    for (size_t i = 0; i < kept; ++i) window.Put(digits[i]);
  }
  if (ends_within != nullptr) *ends_within = !window.Full() || (!pending && keys.AtEnd() &&
                                                                window.written == from + 8);
  return window.Number();
}

// The weight of a character that writes one key byte of its own and does
// nothing else (no sharp s, no quote left out, no digit of a number, no
// weight 0xFF or beyond the code page), per mode (encoding, ignore quotes,
// numbers): for each byte, and in UTF-8 for the two-byte characters from
// U+0080 to U+00FF (lead C2 or C3); kNotSimple for any other.
constexpr uint16_t kNotSimple = 0xFFFF;
uint16_t simple_byte[2][2][2][256];
uint16_t simple_latin[2][2][128];

constexpr unsigned char kLatinLeads = 0xC2;  // C2 and C3

// The common case of SimpleKeyBytes: the line's first `from` + 8 bytes are
// there and each is a simple character of one byte. Reads them eight at a
// time; false when they are not all such.
bool SimpleBytesOnly(const uint16_t* simple, const unsigned char* text, size_t length,
                     size_t from, bool* ends_within, uint64_t* bytes) {
  if (length < from + 8) return false;
  uint64_t n = 0;
  for (size_t block = 0; block <= from; block += 8) {
    const unsigned char* at = text + block;
    uint16_t any = 0;
    uint64_t packed = 0;
    for (int k = 0; k < 8; ++k) {
      const uint16_t weight = simple[at[k]];
      any |= weight;
      packed = (packed << 8) | (weight & 0xFF);
    }
    if (any > 0xFF) return false;  // kNotSimple has its high byte set
    n = packed;
  }
  *bytes = n;
  if (ends_within != nullptr) *ends_within = length == from + 8;
  return true;
}

// OrderKeyBytes for a line whose characters up to the end of the window
// are all simple: each writes one key byte. False when one is not.
bool SimpleKeyBytes(std::string_view line, const LineOrder& order, size_t from,
                    bool* ends_within, uint64_t* bytes) {
  const bool utf8 = order.encoding == TextEncoding::kUtf8;
  const uint16_t* simple = simple_byte[utf8][order.ignore_quotes][order.numbers];
  const uint16_t* latin = simple_latin[order.ignore_quotes][order.numbers];
  const auto* at = reinterpret_cast<const unsigned char*>(line.data());
  if (from % 8 == 0 && SimpleBytesOnly(simple, at, line.size(), from, ends_within, bytes))
    return true;
  const auto* const end = at + line.size();
  uint64_t n = 0;
  size_t written = 0;
  while (written < from + 8 && at < end) {
    uint16_t weight = simple[*at];
    if (weight != kNotSimple) {
      ++at;
    } else if (utf8 && (*at & 0xFE) == kLatinLeads && end - at >= 2) {
      weight = latin[(*at - kLatinLeads) * 64 + (at[1] & 0x3F)];
      if (weight == kNotSimple) return false;
      at += 2;
    } else {
      return false;
    }
    if (written >= from) n = (n << 8) | weight;
    ++written;
  }
  for (size_t i = std::max(written, from); i < from + 8; ++i) n <<= 8;
  *bytes = n;
  if (ends_within != nullptr) *ends_within = at == end;
  return true;
}

// The weight a code page 437 byte gives when it is simple in the mode.
uint16_t SimpleWeight(unsigned char byte, bool ignore_quotes, bool numbers) {
  const bool special = byte == kSharpS || (ignore_quotes && IsQuote(byte)) ||
                       (numbers && byte >= '0' && byte <= '9') || CollationMap[byte] == 0xFF;
  return special ? kNotSimple : CollationMap[byte];
}

}  // namespace

void PrepareLineOrder() {
  BuildCollationMap();
  latin_bytes.fill(-1);
  high_count = 0;
  for (int b = 0; b < 256; ++b) {
    const char32_t c = CodePage437ToUnicode(static_cast<unsigned char>(b));
    if (c < 0x100) {
      latin_bytes[c] = static_cast<int16_t>(b);
    } else {
      high_code_points[high_count++] = {c, static_cast<unsigned char>(b)};
    }
  }
  for (int quotes = 0; quotes < 2; ++quotes) {
    for (int numbers = 0; numbers < 2; ++numbers) {
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const uint16_t weight = SimpleWeight(byte, quotes, numbers);
        simple_byte[0][quotes][numbers][b] = weight;
        simple_byte[1][quotes][numbers][b] = b < 0x80 ? weight : kNotSimple;
      }
      for (int i = 0; i < 128; ++i) {
        unsigned char byte;
        const bool has = CodePage437Byte(static_cast<char32_t>(0x80 + i), &byte);
        simple_latin[quotes][numbers][i] = has ? SimpleWeight(byte, quotes, numbers) : kNotSimple;
      }
    }
  }
  std::sort(high_code_points.begin(), high_code_points.begin() + static_cast<long>(high_count),
            [](const CodePoint437& x, const CodePoint437& y) {
              return x.code_point < y.code_point;
            });
}

int CompareLines(std::string_view a, std::string_view b, const LineOrder& order) {
  const size_t shared = SharedLength(a, b);
  const size_t start = SafeStart(a, shared, order);
  if (order.encoding == TextEncoding::kUtf8) {
    return CompareKeys(KeysOf<Utf8Keys>(a, start, order.ignore_quotes),
                       KeysOf<Utf8Keys>(b, start, order.ignore_quotes), order.numbers);
  }
  return CompareKeys(KeysOf<CodePageKeys>(a, start, order.ignore_quotes),
                     KeysOf<CodePageKeys>(b, start, order.ignore_quotes), order.numbers);
}

uint64_t OrderKeyBytes(std::string_view line, const LineOrder& order, size_t from,
                       bool* ends_within) {
  uint64_t bytes = 0;
  if (SimpleKeyBytes(line, order, from, ends_within, &bytes)) return bytes;
  if (order.encoding == TextEncoding::kUtf8) {
    return KeyBytesOf(KeysOf<Utf8Keys>(line, 0, order.ignore_quotes), order.numbers, from,
                      ends_within);
  }
  return KeyBytesOf(KeysOf<CodePageKeys>(line, 0, order.ignore_quotes), order.numbers, from,
                    ends_within);
}
