/*
 * Converts each quote character's code page 437 byte to Unicode and expects the code point that
 * stands beside it in the table.
 */
#include "sorter/order/quote_characters.h"

#include <gtest/gtest.h>

#include "textio/host/code_page_437.h"

namespace {

TEST(QuoteCharactersTest, EachIsTheSameCharacterInCodePage437AndUnicode) {
  for (const QuoteCharacter& q : kQuoteCharacters) {
    if (q.code_page_437 == 0) continue;
    EXPECT_EQ(static_cast<char32_t>(CodePage437ToUnicode(q.code_page_437)), q.unicode)
        << "code page 437 byte " << int{q.code_page_437};
  }
}

}  // namespace
