// The quote characters that -i and /I leave out of the comparison, written
// once: each with its code page 437 byte and its Unicode code point, and
// the tests of a code page 437 byte and of UTF-8 bytes built from them.
#ifndef SORTER_QUOTE_CHARACTERS_H_
#define SORTER_QUOTE_CHARACTERS_H_

#include <array>
#include <cstddef>

struct QuoteCharacter {
  unsigned char code_page_437;  // 0 when code page 437 has no such character
  char32_t unicode;
};

// Double quote, apostrophe, grave accent and the two guillemets.
inline constexpr QuoteCharacter kQuoteCharacters[] = {
    {0x22, U'"'}, {0x27, U'\''}, {0x60, U'`'}, {0xAE, U'\u00AB'}, {0xAF, U'\u00BB'},
};

namespace quote_characters_internal {

// Which code page 437 bytes are quotes.
constexpr std::array<bool, 256> QuoteBytes() {
  std::array<bool, 256> quote{};
  for (const QuoteCharacter& q : kQuoteCharacters) {
    if (q.code_page_437 != 0) quote[q.code_page_437] = true;
  }
  return quote;
}
inline constexpr std::array<bool, 256> kQuoteBytes = QuoteBytes();

// A character in UTF-8.
struct Utf8Quote {
  unsigned char bytes[4] = {};
  int length = 0;
};
constexpr Utf8Quote InUtf8(char32_t c) {
  Utf8Quote q;
  if (c < 0x80) {
    q.bytes[0] = static_cast<unsigned char>(c);
    q.length = 1;
  } else if (c < 0x800) {
    q.bytes[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    q.bytes[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    q.length = 2;
  } else if (c < 0x10000) {
    q.bytes[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    q.bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    q.bytes[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    q.length = 3;
  } else {
    q.bytes[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    q.bytes[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    q.bytes[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    q.bytes[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    q.length = 4;
  }
  return q;
}

// Which bytes begin a UTF-8 quote character (`first`) or end one: most
// characters are none, and are told so by one look.
constexpr std::array<bool, 256> Utf8QuoteBytes(bool first) {
  std::array<bool, 256> quote{};
  for (const QuoteCharacter& c : kQuoteCharacters) {
    const Utf8Quote q = InUtf8(c.unicode);
    quote[q.bytes[first ? 0 : q.length - 1]] = true;
  }
  return quote;
}
inline constexpr std::array<bool, 256> kUtf8QuoteFirstBytes = Utf8QuoteBytes(true);
inline constexpr std::array<bool, 256> kUtf8QuoteLastBytes = Utf8QuoteBytes(false);

// The length of the UTF-8 quote character beyond ASCII that begins at `at`
// (the text ending at `end`), or ends just before `at` (the text beginning at
// `begin`); 0 when none does. Out of line: they are seldom asked.
int Utf8LongQuoteLength(const unsigned char* at, const unsigned char* end);
int Utf8LongQuoteLengthBefore(const unsigned char* begin, const unsigned char* at);

}  // namespace quote_characters_internal

// True when code page 437 byte `c` is a quote character.
constexpr bool IsQuote(unsigned char c) { return quote_characters_internal::kQuoteBytes[c]; }

// The length in bytes of the UTF-8 quote character that begins at `at`
// (the text ending at `end`), 0 when none does.
inline int Utf8QuoteLength(const unsigned char* at, const unsigned char* end) {
  using namespace quote_characters_internal;
  if (at == end || !kUtf8QuoteFirstBytes[*at]) return 0;
  if (*at < 0x80) return 1;  // an ASCII byte is a character of its own
  return Utf8LongQuoteLength(at, end);
}

// The length in bytes of the UTF-8 quote character that ends just before
// `at` (the text beginning at `begin`), 0 when none does.
inline int Utf8QuoteLengthBefore(const unsigned char* begin, const unsigned char* at) {
  using namespace quote_characters_internal;
  if (at == begin || !kUtf8QuoteLastBytes[at[-1]]) return 0;
  if (at[-1] < 0x80) return 1;
  return Utf8LongQuoteLengthBefore(begin, at);
}

#endif  // SORTER_QUOTE_CHARACTERS_H_
