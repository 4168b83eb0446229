#include "sorter/quote_characters.h"

#include <algorithm>

namespace quote_characters_internal {
namespace {

// The quote characters beyond ASCII in UTF-8 (those in ASCII are one byte
// and told by the header's byte tables alone).
constexpr size_t kLongQuotes = [] {
  size_t n = 0;
  for (const QuoteCharacter& c : kQuoteCharacters) n += c.unicode >= 0x80;
  return n;
}();
constexpr std::array<Utf8Quote, kLongQuotes> LongQuotes() {
  std::array<Utf8Quote, kLongQuotes> quotes{};
  size_t n = 0;
  for (const QuoteCharacter& c : kQuoteCharacters) {
    if (c.unicode >= 0x80) quotes[n++] = InUtf8(c.unicode);
  }
  return quotes;
}
constexpr std::array<Utf8Quote, kLongQuotes> kUtf8LongQuotes = LongQuotes();

}  // namespace

int Utf8LongQuoteLength(const unsigned char* at, const unsigned char* end) {
  for (const Utf8Quote& q : kUtf8LongQuotes) {
    if (end - at >= q.length && std::equal(q.bytes, q.bytes + q.length, at)) return q.length;
  }
  return 0;
}

int Utf8LongQuoteLengthBefore(const unsigned char* begin, const unsigned char* at) {
  for (const Utf8Quote& q : kUtf8LongQuotes) {
    if (at - begin >= q.length && std::equal(q.bytes, q.bytes + q.length, at - q.length))
      return q.length;
  }
  return 0;
}

}  // namespace quote_characters_internal
