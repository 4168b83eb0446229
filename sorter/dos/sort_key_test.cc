/*
 * Checks how a line turns into a sort key and how two keys compare, mostly through tables of cases
 * whose expected answers are written out by hand. The collation map is shared global state that
 * has to be built before a key is made or a line compared, so the fixture builds it ahead of each
 * of its tests and the last test builds it for itself. Later tests lean on earlier ones: once keys
 * and their comparison are pinned down, they serve as the reference for the comparison that works
 * directly on stored lines. The last test then takes the same reference to random lines and holds
 * CompareLineKeys to it.
 */
#include "sorter/dos/sort_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sorter/order/line_order.h"

namespace {

std::string Stored(const std::string& text) { return StoredBytes(text); }

// Takes plain text through the stored form and MakeSortKey and gives the key back as a string, so
// a case can compare it byte for byte, NUL bytes included.
std::string KeyOf(const std::string& text, bool ignore_quotes) {
  const std::string line = Stored(text);
  // The temporary key lives until the end of this full expression, long enough for the std::string
  // to copy the viewed characters.
  return std::string(View(MakeSortKey(AsStoredLine(line), ignore_quotes)));
}

// Makes a key straight from its bytes without MakeSortKey, so nothing is folded and no sharp s is
// doubled: cases must spell keys as they stand after folding, in upper case. The capacity is the
// one MakeSortKey uses.
CountedString Key(const std::string& bytes) {
  return MakeString(kMaxKeyLength, bytes);
}

class CollationTest : public ::testing::Test {
 protected:
  // Runs before each TEST_F body, so every one of these tests can also run alone or in another
  // order.
  void SetUp() override { BuildCollationMap(); }
};

TEST_F(CollationTest, MapFoldsCaseAndTheAccentedLettersOnly) {
  struct Fold {
    // An int, not a char, so that codes from 0x80 up stay positive when they index the table.
    int code = 0;
    char base = 0;
  };
  // Codes from 0x80 up that are missing here, such as 0x9C or 0xE0, are expected to map to
  // themselves. The sharp s, 0xE1, stands for a single S in the map; its second S is added while
  // the key is read.
  const Fold folds[] = {
      {.code = 0x80, .base = 'C'}, {.code = 0x81, .base = 'U'}, {.code = 0x82, .base = 'E'},
      {.code = 0x83, .base = 'A'}, {.code = 0x84, .base = 'A'}, {.code = 0x85, .base = 'A'},
      {.code = 0x86, .base = 'A'}, {.code = 0x87, .base = 'C'}, {.code = 0x88, .base = 'E'},
      {.code = 0x89, .base = 'E'}, {.code = 0x8A, .base = 'E'}, {.code = 0x8B, .base = 'I'},
      {.code = 0x8C, .base = 'I'}, {.code = 0x8D, .base = 'I'}, {.code = 0x8E, .base = 'A'},
      {.code = 0x8F, .base = 'A'}, {.code = 0x90, .base = 'E'}, {.code = 0x91, .base = 'A'},
      {.code = 0x92, .base = 'A'}, {.code = 0x93, .base = 'O'}, {.code = 0x94, .base = 'O'},
      {.code = 0x95, .base = 'O'}, {.code = 0x96, .base = 'U'}, {.code = 0x97, .base = 'U'},
      {.code = 0x98, .base = 'Y'}, {.code = 0x99, .base = 'O'}, {.code = 0x9A, .base = 'U'},
      {.code = 0x9B, .base = 'C'}, {.code = 0xA0, .base = 'A'}, {.code = 0xA1, .base = 'I'},
      {.code = 0xA2, .base = 'O'}, {.code = 0xA3, .base = 'U'}, {.code = 0xA4, .base = 'N'},
      {.code = 0xA5, .base = 'N'}, {.code = 0xE1, .base = 'S'},
  };
  // Filled in layers, and the order matters: first every code as itself, then a to z moved down by
  // 32 ('a' 97 to 'A' 65), then the listed folds on top. The first layer also gives every element
  // its initial value.
  int expected[256];
  for (int code = 0; code < 256; ++code) expected[code] = code;
  for (int code = 'a'; code <= 'z'; ++code) expected[code] = code - 32;
  for (const Fold& fold : folds) expected[fold.code] = fold.base;
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(CollationMap[code], expected[code]) << "code " << code;
  }
}

TEST_F(CollationTest, SortKeys) {
  struct Case {
    std::string line = {};
    bool ignore_quotes = false;
    std::string key = {};
  };
  // A literal is split after a hex escape when the next letter is itself a hex digit: "\xE1e"
  // would be read as one escape. Lines holding a NUL are given with their length, as the NUL would
  // otherwise end them. In the last case the ignored quote is skipped as soon as the sharp s is
  // read, which leaves the line used up with the second S still due; the key must be SS all the
  // same.
  const Case cases[] = {
      {.line = "", .key = ""},
      {.line = "Apfel", .key = "APFEL"},
      {.line = "\x84pfel", .key = "APFEL"},
      {.line = "\x8EPFEL", .key = "APFEL"},
      {.line = "Stra\xE1" "e", .key = "STRASSE"},
      {.line = "\xE1", .key = "SS"},
      {.line = "\x9C\xE0 \xB3", .key = "\x9C\xE0 \xB3"},
      {.line = std::string("a\0b", 3), .key = std::string("A\0B", 3)},
      {.line = "\"Zebra\"", .key = "\"ZEBRA\""},
      {.line = "\"Zebra\"", .ignore_quotes = true, .key = "ZEBRA"},
      {.line = "\xAE" "d'accord\xAF", .key = "\xAE" "D'ACCORD\xAF"},
      {.line = "\xAE" "d'accord\xAF", .ignore_quotes = true, .key = "DACCORD"},
      {.line = "`x`", .ignore_quotes = true, .key = "X"},
      {.line = "\"'`\xAE\xAF", .ignore_quotes = true, .key = ""},
      {.line = "\"'`\xAE\xAF", .key = "\"'`\xAE\xAF"},
      {.line = "\xE1\"", .ignore_quotes = true, .key = "SS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOf(c.line, c.ignore_quotes), c.key)
        << "line \"" << c.line << "\" ignore_quotes " << c.ignore_quotes;
  }
}

// The longest key at its exact limit: 80 characters give two S each, 160 in all, which is
// kMaxKeyLength. One less in capacity would lose the last S.
TEST_F(CollationTest, KeyOfEightySharpSIsWhole) {
  const std::string line =
      Stored(std::string(kMaxLineLength, '\xE1'));
  const CountedString key = MakeSortKey(AsStoredLine(line), false);
  EXPECT_EQ(key.capacity, kMaxKeyLength);
  EXPECT_EQ(std::string(View(key)), std::string(160, 'S'));
}

// KeyGreater is strict, so each pair is asked in both directions: one true answer gives the order,
// two false answers mean that the keys rank as equal, as "007" and "7" do by value.
TEST_F(CollationTest, KeyGreaterBothWays) {
  struct Case {
    std::string a = {};
    std::string b = {};
    bool sort_numbers = false;
    bool a_after_b = false;
    bool b_after_a = false;
  };
  // With numbers on, a run is read whole and the characters that ended the two runs are compared
  // next. For "12B" and "12A3" both runs give 12, then B against A decides. For "1" and "1X" the
  // first run ends the key and leaves 0, which is below X. Wrapped values are signed: 2147483648
  // becomes -2147483648 and sorts before 1, and 4294967295 becomes -1 and sorts before 0.
  const Case cases[] = {
      // Plain byte order; a beginning of a key sorts first.
      {.a = "", .b = "", .a_after_b = false, .b_after_a = false},
      {.a = "", .b = "A", .a_after_b = false, .b_after_a = true},
      {.a = "APFEL", .b = "APFEL", .a_after_b = false, .b_after_a = false},
      {.a = "AB", .b = "ABC", .a_after_b = false, .b_after_a = true},
      {.a = "STRASSE", .b = "STRAND", .a_after_b = true, .b_after_a = false},
      {.a = "B", .b = "A\xFF", .a_after_b = true, .b_after_a = false},
      {.a = "10", .b = "2", .a_after_b = false, .b_after_a = true},
      {.a = "007", .b = "7", .a_after_b = false, .b_after_a = true},
      {.a = std::string("1\0", 2), .b = "1", .a_after_b = true, .b_after_a = false},
      // Quote codes compare by their codes: 0x22 and 0x27 before digits
      // and letters, 0x60, 0xAE and 0xAF after the upper-case letters.
      {.a = "\"", .b = "0", .a_after_b = false, .b_after_a = true},
      {.a = "'", .b = "0", .a_after_b = false, .b_after_a = true},
      {.a = "\"", .b = "'", .a_after_b = false, .b_after_a = true},
      {.a = "`", .b = "Z", .a_after_b = true, .b_after_a = false},
      {.a = "\xAE", .b = "`", .a_after_b = true, .b_after_a = false},
      {.a = "\xAF", .b = "\xAE", .a_after_b = true, .b_after_a = false},
      // Runs of digits by their value.
      {.a = "10", .b = "2", .sort_numbers = true, .a_after_b = true, .b_after_a = false},
      {.a = "X10", .b = "X9", .sort_numbers = true, .a_after_b = true, .b_after_a = false},
      {.a = "007", .b = "7", .sort_numbers = true, .a_after_b = false, .b_after_a = false},
      {.a = "0000000000005", .b = "5", .sort_numbers = true, .a_after_b = false,
       .b_after_a = false},
      {.a = "A1A", .b = "A1B", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "1", .b = "1X", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "12B", .b = "12A3", .sort_numbers = true, .a_after_b = true, .b_after_a = false},
      {.a = "9", .b = "A", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "9", .b = "/", .sort_numbers = true, .a_after_b = true, .b_after_a = false},
      {.a = "2", .b = "10", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "A2B", .b = "A10A", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      // A run that ends the key goes on as the value 0, like a NUL byte
      // ending the other run; then the shorter key sorts first.
      {.a = std::string("1\0", 2), .b = "1", .sort_numbers = true, .a_after_b = false,
       .b_after_a = false},
      {.a = std::string("1\0X", 3), .b = "1", .sort_numbers = true, .a_after_b = true,
       .b_after_a = false},
      {.a = std::string("7\0", 2), .b = "007", .sort_numbers = true, .a_after_b = false,
       .b_after_a = false},
      // Values wrap around modulo 2^32 and compare signed.
      {.a = "2147483647", .b = "2147483648", .sort_numbers = true, .a_after_b = true,
       .b_after_a = false},
      {.a = "2147483648", .b = "1", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "4294967295", .b = "0", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "4294967296", .b = "0", .sort_numbers = true, .a_after_b = false, .b_after_a = false},
      {.a = "4294967297", .b = "1", .sort_numbers = true, .a_after_b = false, .b_after_a = false},
      {.a = "4294967297", .b = "2", .sort_numbers = true, .a_after_b = false, .b_after_a = true},
      {.a = "99999999999999999999", .b = "1661992960", .sort_numbers = true, .a_after_b = false,
       .b_after_a = true},
      {.a = "99999999999999999999", .b = "1661992959", .sort_numbers = true, .a_after_b = false,
       .b_after_a = false},
  };
  for (const Case& c : cases) {
    const CountedString a = Key(c.a);
    const CountedString b = Key(c.b);
    EXPECT_EQ(KeyGreater(a, b, c.sort_numbers), c.a_after_b)
        << "\"" << c.a << "\" after \"" << c.b << "\", numbers "
        << c.sort_numbers;
    EXPECT_EQ(KeyGreater(b, a, c.sort_numbers), c.b_after_a)
        << "\"" << c.b << "\" after \"" << c.a << "\", numbers "
        << c.sort_numbers;
  }
}

TEST_F(CollationTest, LineKeyGreaterAnswersAsKeyGreaterOnTheKeys) {
  // One hundred sharp s would give 200 key characters, so the key is cut at 160 and a letter
  // appended to the line never reaches it.
  const std::string sharp_s_100(100, '\xE1');
  struct Case {
    std::string a = {};
    std::string b = {};
    bool ignore_quotes = false;
    bool sort_numbers = false;
    bool a_after_b = false;
  };
  // The pairs steer the comparison into its different branches. "x19" and "x123" part at index 2,
  // inside runs of unequal length, so it goes back to index 1 and compares 19 with 123.
  // "x123456789" and "x123456788" have nine digits each and are settled by 9 against 8. In "12'3"
  // and "13" the digits 2 and 3 would give the wrong order at index 1; with the quote left out the
  // runs are 123 and 13.
  const Case cases[] = {
      {.a = "Apfel", .b = "\x84PFEL", .a_after_b = false},
      {.a = "Stra\xE1" "e", .b = "Strasse", .a_after_b = false},
      {.a = "Stra\xE1" "e", .b = "Strasser", .a_after_b = false},
      {.a = "Strasser", .b = "Stra\xE1" "e", .a_after_b = true},
      {.a = "Stra\xE1", .b = "Stras", .a_after_b = true},
      {.a = "a\"b", .b = "ab", .ignore_quotes = true, .a_after_b = false},
      {.a = "a\"b", .b = "ab", .a_after_b = false},
      {.a = "ab", .b = "a\"b", .a_after_b = true},
      {.a = std::string("a\0b", 3), .b = "a", .a_after_b = true},
      {.a = std::string("1\0", 2), .b = "1", .sort_numbers = true, .a_after_b = false},
      // The lines part inside a digit run: the whole runs compare.
      {.a = "x19", .b = "x123", .sort_numbers = true, .a_after_b = false},
      {.a = "x123", .b = "x19", .sort_numbers = true, .a_after_b = true},
      {.a = "x0005", .b = "x009", .sort_numbers = true, .a_after_b = false},
      {.a = "4294967297", .b = "4294967296", .sort_numbers = true, .a_after_b = true},
      {.a = "2147483647", .b = "2147483648", .sort_numbers = true, .a_after_b = true},
      // A quote left out of the key joins the digits around it into one run.
      {.a = "1'05", .b = "1'9", .ignore_quotes = true, .sort_numbers = true, .a_after_b = true},
      {.a = "1'05", .b = "1'9", .sort_numbers = true, .a_after_b = false},
      {.a = "7\"", .b = "7", .ignore_quotes = true, .sort_numbers = true, .a_after_b = false},
      // Letters that differ in case only, then the difference, in the last
      // eight characters of a long shared beginning.
      {.a = "abcdefghiJk", .b = "abcdefghijl", .a_after_b = false},
      {.a = "ABCDEFGHIJL", .b = "abcdefghijk", .a_after_b = true},
      {.a = "Apfelbaumkrone\x84", .b = "apfelbaumkronea", .a_after_b = false},
      {.a = "apfelbaumkronE", .b = "APFELBAUMKRONE\x8E", .a_after_b = false},
      // Digit runs of one length part at their first differing digit, but
      // not past nine digits, where the value may wrap...
      {.a = "x123456789", .b = "x123456788", .sort_numbers = true, .a_after_b = true},
      {.a = "x2147483648", .b = "x2147483647", .sort_numbers = true, .a_after_b = false},
      // ...and not where a left-out quote joins them to more digits.
      {.a = "12'3", .b = "13", .ignore_quotes = true, .sort_numbers = true, .a_after_b = true},
      {.a = "2147483'648", .b = "2147483'647", .ignore_quotes = true, .sort_numbers = true,
       .a_after_b = false},
      {.a = "2147483'648", .b = "2147483'647", .sort_numbers = true, .a_after_b = true},
      // Quotes left out at the end of the longer line.
      {.a = "ab'\"", .b = "ab", .ignore_quotes = true, .a_after_b = false},
      {.a = "ab'c", .b = "ab", .ignore_quotes = true, .a_after_b = true},
      {.a = "ab", .b = "ab'", .ignore_quotes = true, .sort_numbers = true, .a_after_b = false},
      // Keys of lines longer than kMaxLineLength are cut at kMaxKeyLength.
      {.a = sharp_s_100 + "A", .b = sharp_s_100 + "B", .a_after_b = false},
      {.a = std::string(kMaxLineLength + 1, '\xE1'), .b = std::string(kMaxLineLength, '\xE1') + "s",
       .a_after_b = false},
      {.a = std::string(90, 'x') + "B", .b = std::string(90, 'x') + "A", .a_after_b = true},
  };
  for (const Case& c : cases) {
    const std::string a = Stored(c.a);
    const std::string b = Stored(c.b);
    // The reference answer, from two complete keys.
    const bool keys = KeyGreater(MakeSortKey(AsStoredLine(a), c.ignore_quotes),
                                 MakeSortKey(AsStoredLine(b), c.ignore_quotes),
                                 c.sort_numbers);
    // Holds the reference to the written answer first, so a failure here points at the keys or
    // KeyGreater, while a failure of the next check alone points at LineKeyGreater.
    EXPECT_EQ(keys, c.a_after_b) << "\"" << c.a << "\" after \"" << c.b << "\"";
    EXPECT_EQ(LineKeyGreater(AsStoredLine(a), AsStoredLine(b), c.ignore_quotes,
                             c.sort_numbers),
              keys)
        << "\"" << c.a << "\" after \"" << c.b << "\", quotes "
        << c.ignore_quotes << " numbers " << c.sort_numbers;
  }
}

// Ranks are one more than the key character, which keeps 0 free for an empty key, also one that is
// empty because every character was an ignored quote.
TEST_F(CollationTest, FirstKeyRank) {
  struct Case {
    std::string line = {};
    bool ignore_quotes = false;
    bool sort_numbers = false;
    int rank = 0;
  };
  // With numbers on, 7 and 9 both rank as '0', because a first digit does not tell which number is
  // larger: 10 sorts after 9.
  const Case cases[] = {
      {.line = "", .rank = 0},
      {.line = "'\"`\xAE\xAF", .ignore_quotes = true, .rank = 0},
      {.line = "'a", .rank = 1 + '\''},
      {.line = "'a", .ignore_quotes = true, .rank = 1 + 'A'},
      {.line = "\xE1x", .rank = 1 + 'S'},
      {.line = "\x84pfel", .sort_numbers = true, .rank = 1 + 'A'},
      {.line = "7x", .rank = 1 + '7'},
      {.line = "7x", .sort_numbers = true, .rank = 1 + '0'},
      {.line = "\"9", .ignore_quotes = true, .sort_numbers = true, .rank = 1 + '0'},
      {.line = std::string(100, 'q'), .rank = 1 + 'Q'},
  };
  for (const Case& c : cases) {
    const std::string line = Stored(c.line);
    EXPECT_EQ(FirstKeyRank(AsStoredLine(line), c.ignore_quotes, c.sort_numbers),
              c.rank)
        << "\"" << c.line << "\" quotes " << c.ignore_quotes << " numbers "
        << c.sort_numbers;
  }
}

// Reduces a three-way result of any size to -1, 0 or 1, so that it can be compared with the DOS
// answer.
int Sign(int n) { return (n > 0) - (n < 0); }

// The DOS comparison is the definition for lines it can hold.
TEST(UnixOrderTest, AgreesWithTheDosKeysOnRandomShortLines) {
  // A plain TEST has no fixture to build the map, so the setup is done here.
  BuildCollationMap();
  PrepareLineOrder();
  // A fixed seed gives the same lines on every run, so a failing pair comes up again.
  std::mt19937 random(7);
  // A small alphabet makes shared beginnings and equal keys frequent. It mixes letters in both
  // cases, digits, a space, the five quote characters, the sharp s, accented letters that fold to
  // A, and the highest code.
  const std::string alphabet = "aAbB0129 \"'`\xAE\xAF\xE1\x8E\x84\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string a;
    std::string b;
    // Lengths run from 0 to 7, so empty lines occur, no key exceeds 14 characters, and no number
    // exceeds 9999999, well within 32 bits: neither cutting nor wrapping plays a part here.
    for (int i = static_cast<int>(random() % 8); i > 0; --i) a += alphabet[random() % alphabet.size()];
    for (int i = static_cast<int>(random() % 8); i > 0; --i) b += alphabet[random() % alphabet.size()];
    const bool ignore_quotes = random() % 2;
    const bool numbers = random() % 2;
    const std::string stored_a = StoredBytes(a);
    const std::string stored_b = StoredBytes(b);
    const CountedString key_a = MakeSortKey(AsStoredLine(stored_a), ignore_quotes);
    const CountedString key_b = MakeSortKey(AsStoredLine(stored_b), ignore_quotes);
    // Two strict comparisons make one three-way answer: 1 when a sorts after b, -1 when b sorts
    // after a, 0 when neither does.
    const int dos = KeyGreater(key_a, key_b, numbers) ? 1 : KeyGreater(key_b, key_a, numbers) ? -1 : 0;
    const LineOrder order = {.ignore_quotes = ignore_quotes, .numbers = numbers};
    // CompareLineKeys gets the raw text, not the stored form. The first mismatch ends the test, so
    // the message shows one pair and not thousands.
    ASSERT_EQ(dos, Sign(CompareLineKeys(a, b, order))) << a << " | " << b;
  }
}

}  // namespace
