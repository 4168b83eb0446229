/*
 * Checks the conversion between code page 437 and Unicode in both directions, for single
 * characters and for whole names.
 */
#include "textio/code_page_437.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage437, KnownCharacters) {
  const struct {
    unsigned char byte;
    char16_t unicode;
  } known[] = {
      {'A', u'A'},       {0x7F, 0x007F},   {0x80, u'\u00C7'}, {0x84, u'\u00E4'},
      {0x8E, u'\u00C4'}, {0x99, u'\u00D6'}, {0x9E, u'\u20A7'}, {0xAE, u'\u00AB'},
      {0xAF, u'\u00BB'}, {0xB0, u'\u2591'}, {0xDB, u'\u2588'}, {0xE1, u'\u00DF'},
      {0xE6, u'\u00B5'}, {0xFE, u'\u25A0'}, {0xFF, u'\u00A0'},
  };
  for (const auto& k : known) {
    // The braces make an int of the byte, so that a failure prints its number and not a raw
    // character.
    EXPECT_EQ(k.unicode, CodePage437ToUnicode(k.byte)) << int{k.byte};
    unsigned char back = 0;
    EXPECT_TRUE(UnicodeToCodePage437(k.unicode, &back));
    EXPECT_EQ(k.byte, back);
  }
}

TEST(CodePage437, EveryByteComesBackAndNoTwoShareACharacter) {
  // If two bytes gave the same character, the way back could return only one of them and the other
  // would fail here. The counter is an int because an unsigned char would wrap from 255 to 0 and
  // never end the loop.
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
  EXPECT_EQ(CodePage437ToUtf16("\x84pfel \xE1.TXT"), u"\u00E4pfel \u00DF.TXT");
  // A character the code page lacks becomes a question mark in a whole name, where the single
  // conversion returns false.
  EXPECT_EQ(Utf16ToCodePage437(u"\u00C4pfel \u20AC.txt"), "\x8Epfel ?.txt");
}

}  // namespace
