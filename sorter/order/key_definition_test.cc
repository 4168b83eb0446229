#include "sorter/order/key_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Pick {
  std::string line;
  std::string keydef;     // as -k has it
  std::string separator;  // as -t has it, in the text's encoding; empty: none
  std::string key;        // the text KeyText picks out
  bool utf8 = true;
  bool newline_blank = false;  // lines that end at NUL (-z)
};

// Each row's key read by ParseKeyDefinition, then picked out of its line.
TEST(SortKeyTest, KeyTextPicksTheKeysPart) {
  const std::string dot = "\xC2\xB7";  // a separator of two UTF-8 bytes
  const std::vector<Pick> picks = {
      // Fields a separator divides, the separator in none of them.
      {"a:b:c", "2,2", ":", "b"},
      {"a:b:c", "2", ":", "b:c"},
      {"a:b:c", "1,2", ":", "a:b"},
      {"a:b:c", "3,3", ":", "c"},
      {"a:b:c", "4", ":", ""},
      {"a::c", "2,2", ":", ""},
      {"a::c", "3", ":", "c"},
      {"a:b:", "3", ":", ""},
      {":b", "1,1", ":", ""},
      // A character place runs past its field, never past the line.
      {"a:b:c", "1.3", ":", "b:c"},
      {"a:b:c", "1,1.3", ":", "a:b"},
      {"a:b:c", "2.2,2", ":", ""},
      {"a:b:c", "1.9", ":", ""},
      {"a:b:c", "2,2.9", ":", "b:c"},
      {"a:b:c", "2.1,2.1", ":", "b"},
      // An end before the start: an empty key.
      {"a:b:c", "2,1", ":", ""},
      {"ab:c", "1.2,1.1", ":", ""},
      // Fields that begin at blanks, the blanks in the field.
      {"  x  yy z", "1,1", "", "  x"},
      {"  x  yy z", "2,2", "", "  yy"},
      {"  x  yy z", "2b,2", "", "yy"},
      {"  x  yy z", "2.2,2", "", " yy"},
      {"  x  yy z", "2.2b,2", "", "y"},
      {"  x  yy z", "2,3", "", "  yy z"},
      {"  x  yy z", "3.5", "", ""},
      {"  x  yy z", "4", "", ""},
      {"  x  yy z", "1.2,1.3", "", " x"},
      {"  x  yy z", "1.2b,1", "", ""},
      {"  x  yy z", "2.1,2.1", "", " "},
      {"  x  yy z", "2,2.1b", "", "  y"},
      {"  x  yy z", "2.1b,2.1b", "", "y"},
      {"  x  yy z", "2,2.0", "", "  yy"},
      {"a\tb", "2", "", "\tb"},
      {"a \t b", "2b", "", "b"},
      {"", "1", "", ""},
      {"", "2,3", "", ""},
      {"   ", "1b", "", ""},
      // b passes over a blank separator too, as over blanks in a field.
      {"x  d", "2b", " ", "d"},
      {"x  d", "2", " ", " d"},
      {"x  d", "2,2", " ", ""},
      {"x  d", "3", " ", "d"},
      // UTF-8: a separator of two bytes, characters counted whole.
      {"a\xC3\xB1" + dot + "b\xC3\xA9" + dot + "c", "2,2", dot, "b\xC3\xA9"},
      {"a\xC3\xB1" + dot + "b\xC3\xA9" + dot + "c", "2.2", dot, "\xC3\xA9" + dot + "c"},
      {"a\xC3\xB1" + dot + "b\xC3\xA9" + dot + "c", "1.2,1.2", dot, "\xC3\xB1"},
      {"a\xC3\xB1" + dot + "b\xC3\xA9" + dot + "c", "1.3,1.3", dot, dot},
      {"a\xC3\xB1" + dot + "b\xC3\xA9" + dot + "c", "1,1.4", dot, "a\xC3\xB1" + dot + "b"},
      {"\xC3\xA9 \xC3\xB1" "and\xC3\xBA", "2.3,2.4", "", "an"},
      {"\xE6\x9D\xB1\xF0\x9F\x98\x80x", "1.3", "", "x"},
      // An 8-bit code page: a byte is a character.
      {"a\xC3\xB1" "b", "1.2,1.2", "", "\xC3", false},
      {"a\xC3\xB1" "b", "1.3", "", "\xB1" "b", false},
      {"a\xFA" "b\xFA" "c", "2,2", "\xFA", "b", false},
      // With lines that end at NUL an LF is a blank, also in a long field
      // read eight bytes at a time; otherwise a character of the field.
      {"x\ny", "2", "", "\ny", true, true},
      {"x\ny", "2", "", "", true, false},
      {"abcdefghijk\nq rstuvwxyz", "2,2", "", "\nq", true, true},
      {"abcdefghijk\nq rstuvwxyz", "2b,2", "", "q", true, true},
      {"abcdefghijk\nq rstuvwxyz", "2,2", "", " rstuvwxyz", true, false},
  };
  for (const Pick& pick : picks) {
    SCOPED_TRACE("-k " + pick.keydef + " -t '" + pick.separator + "' on '" + pick.line + "'");
    KeyDefinition key;
    std::string why;
    ASSERT_TRUE(ParseKeyDefinition(pick.keydef, &key, &why)) << why;
    EXPECT_EQ(pick.key, std::string(KeyText(pick.line, key, pick.separator, pick.utf8,
                                            pick.newline_blank)));
  }
}

TEST(SortKeyTest, ParseSortKeyReadsPositionsAndOptions) {
  KeyDefinition key;
  std::string why;
  ASSERT_TRUE(ParseKeyDefinition("2.3bn,4.5ir", &key, &why));
  EXPECT_EQ(2u, key.start_field);
  EXPECT_EQ(3u, key.start_char);
  EXPECT_TRUE(key.start_blanks);
  EXPECT_EQ(4u, key.end_field);
  EXPECT_EQ(5u, key.end_char);
  EXPECT_FALSE(key.end_blanks);
  EXPECT_TRUE(key.own_options && key.numbers && key.ignore_quotes && key.reverse);
  ASSERT_TRUE(ParseKeyDefinition("3,3b", &key, &why));
  EXPECT_EQ(1u, key.start_char);
  EXPECT_EQ(0u, key.end_char);
  EXPECT_TRUE(key.end_blanks);
  EXPECT_FALSE(key.own_options);  // b alone keeps the global options
  ASSERT_TRUE(ParseKeyDefinition("1", &key, &why));
  EXPECT_EQ(0u, key.end_field);

  const std::vector<std::pair<std::string, std::string>> bad = {
      {"0", "field number is zero"},
      {"1,0", "field number is zero"},
      {"1.0", "character offset is zero"},
      {"2x", "stray character in the field"},
      {"1,2.3x", "stray character in the field"},
      {"", "invalid number at field start"},
      {"b", "invalid number at field start"},
      {"1.", "invalid number after '.'"},
      {"1,", "invalid number after ','"},
      {"1,2.", "invalid number after '.'"},
  };
  for (const auto& [keydef, expected] : bad) {
    SCOPED_TRACE(keydef);
    EXPECT_FALSE(ParseKeyDefinition(keydef, &key, &why));
    EXPECT_EQ(expected, why);
  }
}

}  // namespace
