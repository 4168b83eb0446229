// The quote characters that -i and /I leave out of the comparison, written
// once: each with its code page 437 byte and its Unicode code point, and
// the tests of a code page 437 byte and of UTF-8 bytes built from them.
#ifndef SORTER_QUOTE_CHARACTERS_H_
#define SORTER_QUOTE_CHARACTERS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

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

// Each quote character in UTF-8.
struct Utf8Quote {
  unsigned char bytes[4] = {};
  int length = 0;
};
constexpr std::array<Utf8Quote, std::size(kQuoteCharacters)> Utf8Quotes() {
  std::array<Utf8Quote, std::size(kQuoteCharacters)> quotes{};
  for (size_t i = 0; i < quotes.size(); ++i) {
    const char32_t c = kQuoteCharacters[i].unicode;
    Utf8Quote& q = quotes[i];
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
  }
  return quotes;
}
inline constexpr std::array<Utf8Quote, std::size(kQuoteCharacters)> kUtf8Quotes = Utf8Quotes();

}  // namespace quote_characters_internal

// True when code page 437 byte `c` is a quote character.
constexpr bool IsQuote(unsigned char c) { return quote_characters_internal::kQuoteBytes[c]; }

// The length in bytes of the UTF-8 quote character that begins at `at`
// (the text ending at `end`), 0 when none does.
constexpr int Utf8QuoteLength(const unsigned char* at, const unsigned char* end) {
  for (const auto& q : quote_characters_internal::kUtf8Quotes) {
    if (end - at >= q.length && std::equal(q.bytes, q.bytes + q.length, at)) return q.length;
  }
  return 0;
}

// The length in bytes of the UTF-8 quote character that ends just before
// `at` (the text beginning at `begin`), 0 when none does.
constexpr int Utf8QuoteLengthBefore(const unsigned char* begin, const unsigned char* at) {
  for (const auto& q : quote_characters_internal::kUtf8Quotes) {
    if (at - begin >= q.length && std::equal(q.bytes, q.bytes + q.length, at - q.length))
      return q.length;
  }
  return 0;
}

#endif  // SORTER_QUOTE_CHARACTERS_H_
