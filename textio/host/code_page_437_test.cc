/*
 * Checks the conversions between code page 437 and Unicode: chosen characters pin the table to
 * fixed values, and a round trip over all 256 bytes shows that none is lost. The other tests cover
 * characters without a byte and whole strings.
 */
#include "textio/host/code_page_437.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage437, KnownCharacters) {
  const struct {
    unsigned char byte = 0;
    char16_t unicode = 0;
  } known[] = {
      {.byte = 'A', .unicode = u'A'}, {.byte = 0x7F, .unicode = 0x007F},
      {.byte = 0x80, .unicode = u'\u00C7'}, {.byte = 0x84, .unicode = u'\u00E4'},
      {.byte = 0x8E, .unicode = u'\u00C4'}, {.byte = 0x99, .unicode = u'\u00D6'},
      {.byte = 0x9E, .unicode = u'\u20A7'}, {.byte = 0xAE, .unicode = u'\u00AB'},
      {.byte = 0xAF, .unicode = u'\u00BB'}, {.byte = 0xB0, .unicode = u'\u2591'},
      {.byte = 0xDB, .unicode = u'\u2588'}, {.byte = 0xE1, .unicode = u'\u00DF'},
      {.byte = 0xE6, .unicode = u'\u00B5'}, {.byte = 0xFE, .unicode = u'\u25A0'},
      {.byte = 0xFF, .unicode = u'\u00A0'},
  };
  for (const auto& k : known) {
    EXPECT_EQ(k.unicode, CodePage437ToUnicode(k.byte)) << int{k.byte};
    unsigned char back = 0;
    EXPECT_TRUE(UnicodeToCodePage437(k.unicode, &back));
    EXPECT_EQ(k.byte, back);
  }
}

// The round trip also rules out sharing: if two bytes gave one character, the way back could
// return only one of them.
TEST(CodePage437, EveryByteComesBackAndNoTwoShareACharacter) {
  for (int b = 0; b < 256; ++b) {
    unsigned char back = 0;
    ASSERT_TRUE(UnicodeToCodePage437(CodePage437ToUnicode(static_cast<unsigned char>(b)), &back));
    EXPECT_EQ(b, back) << "byte " << b;
  }
}

TEST(CodePage437, CharactersItLacksAreRefused) {
  unsigned char b = 0;
  for (char16_t c : {u'\u00C0', u'\u20AC', u'\u0100', u'\uFFFD'})
    EXPECT_FALSE(UnicodeToCodePage437(c, &b)) << int{c};
}

TEST(CodePage437, WholeNamesBothWays) {
  // A hex escape takes in every hex digit that follows; the "p" ends \x84, where a letter from a
  // to f would not.
  EXPECT_EQ(CodePage437ToUtf16("\x84pfel \xE1.TXT"), u"\u00E4pfel \u00DF.TXT");
  EXPECT_EQ(Utf16ToCodePage437(u"\u00C4pfel \u20AC.txt"), "\x8Epfel ?.txt");
  EXPECT_EQ(CodePage437ToUtf8("\x84pfel \xE1 \xDB"), "\u00E4pfel \u00DF \u2588");
}

}  // namespace
