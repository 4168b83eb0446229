/*
 * Checks the quote table's two encodings against each other, then the UTF-8 lookups from both ends
 * of short texts, including characters cut in half and bytes shared with other characters.
 */
#include "sorter/quote_characters.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/host/code_page_437.h"

namespace {

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

TEST(QuoteCharactersTest, EachIsTheSameCharacterInCodePage437AndUnicode) {
  for (const QuoteCharacter& q : kQuoteCharacters) {
    if (q.code_page_437 == 0) continue;
    EXPECT_EQ(static_cast<char32_t>(CodePage437ToUnicode(q.code_page_437)), q.unicode)
        << "code page 437 byte " << int{q.code_page_437};
  }
}

TEST(QuoteCharactersTest, Utf8QuotesAreFoundWholeFromEitherSide) {
  // The guillemets literal is split before the a, which would otherwise be read as another hex
  // digit of the escape.
  const struct {
    const char* label;
    std::string text;
    int length_at_start;  // Utf8QuoteLength at the start
    int length_at_end;    // Utf8QuoteLengthBefore the end
  } cases[] = {
      {"double quote", "\"", 1, 1},
      {"apostrophe and grave accent", "'x`", 1, 1},
      {"guillemets", "\xC2\xAB" "a\xC2\xBB", 2, 2},
      {"a guillemet alone", "\xC2\xBB", 2, 2},
      {"a guillemet cut after its first byte", "\xC2", 0, 0},
      {"the second byte of a guillemet alone", "\xBB", 0, 0},
      {"another character beginning with C2", "\xC2\xAC", 0, 0},
      {"code page 437 guillemets are no UTF-8 quotes", "\xAE\xAF", 0, 0},
      {"letters", "ab", 0, 0},
      {"nothing", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const unsigned char* begin = Bytes(c.text);
    const unsigned char* end = begin + c.text.size();
    // A lone C2 passes the first-byte table but is shorter than the two bytes needed, so 0; C2 AC
    // is long enough but differs in its second byte, also 0.
    EXPECT_EQ(Utf8QuoteLength(begin, end), c.length_at_start);
    EXPECT_EQ(Utf8QuoteLengthBefore(begin, end), c.length_at_end);
  }
}

}  // namespace
