// The quote characters that -i and /I leave out of the comparison, written
// once: each with its code page 437 byte and its Unicode code point, and
// the test of a code page 437 byte built from them. (In UTF-8 and the other
// code pages -i leaves out every quotation mark of Unicode besides these:
// line_order.cc.)
#ifndef SORTER_ORDER_QUOTE_CHARACTERS_H_
#define SORTER_ORDER_QUOTE_CHARACTERS_H_

#include <array>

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

}  // namespace quote_characters_internal

// True when code page 437 byte `c` is a quote character.
constexpr bool IsQuote(unsigned char c) { return quote_characters_internal::kQuoteBytes[c]; }

#endif  // SORTER_ORDER_QUOTE_CHARACTERS_H_
