/*
 * Checks the UTF-8 validator, decoder and encoder separately, each against byte sequences or code
 * points written out by hand, so an error shared by two of them cannot cancel out. The validator
 * runs over a table of labelled texts; the decoder walks one string and the encoder builds one,
 * character by character.
 */
#include "textio/bytes/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Test, WellFormedAndNot) {
  // Sixteen bytes fill one SSE2 step of IsValidUtf8, so what follows is met only after a fast
  // skip.
  const std::string ascii16(16, 'a');
  const struct {
    std::string label;
    std::string text;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with controls", std::string("a\0\t\x7F", 4), true},
      {"two, three and four bytes", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"the last code point", "\xF4\x8F\xBF\xBF", true},
      {"a stray continuation byte", "\x80", false},
      {"a lead byte alone", "\xC3", false},
      {"a lead byte before ASCII", "\xC3" "a", false},
      {"overlong two bytes", "\xC0\xAF", false},
      {"overlong C1", "\xC1\xBF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
      {"F5 and above", "\xF5\x80\x80\x80", false},
      {"a three-byte character cut", "\xE2\x82", false},
      {"after sixteen ASCII bytes", ascii16 + "\xFF", false},
      {"a cut character at the end of a long ASCII run", ascii16 + ascii16 + "\xE2\x82", false},
      {"a long valid text", ascii16 + "\xC3\xA4" + ascii16 + "\xE2\x82\xAC" + ascii16, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.valid, IsValidUtf8(c.text)) << c.label;
  }
}

TEST(Utf8Test, DecodesEachLength) {
  const std::string text = "a\xC3\xA4\xE0\xA4\x85\xE2\x82\xAC\xF0\x9F\x98\x80";
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  EXPECT_EQ(U'a', DecodeUtf8(&at));
  EXPECT_EQ(U'\u00E4', DecodeUtf8(&at));
  // The lead adds no bits here: 0x24 << 6 | 0x05 gives 0x905.
  EXPECT_EQ(U'\u0905', DecodeUtf8(&at));  // lead byte E0
  EXPECT_EQ(U'\u20AC', DecodeUtf8(&at));
  EXPECT_EQ(U'\U0001F600', DecodeUtf8(&at));
  // The lengths 1 + 2 + 3 + 3 + 4 must use up all 13 bytes.
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(text.data()) + text.size(), at);
}

TEST(Utf8Test, EncodesEachLengthAsItDecodes) {
  std::string text;
  // Includes both sides of a length change: U+07FF is the last in two bytes (DF BF), U+0800 the
  // first in three (E0 A0 80).
  for (const char32_t c : {U'a', U'\u00E4', U'\u07FF', U'\u0800', U'\u20AC', U'\uFFFD',
                           U'\U00010000', U'\U0001F600', U'\U0010FFFF'})
    AppendUtf8(text, c);
  EXPECT_EQ(
      "a\xC3\xA4\xDF\xBF\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBD\xF0\x90\x80\x80"
      "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
      text);
}

}  // namespace
