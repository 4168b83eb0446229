/*
 * Checks the collation map, the sort keys and the two key comparisons against written-out answers.
 * Text first becomes a stored line, which MakeSortKey turns into a key, while the KeyGreater cases
 * start from ready key bytes. LineKeyGreater is held both to its own table and to KeyGreater on
 * the built keys of the same lines, so the two ways of comparing cannot drift apart. The keys
 * depend on the global CollationMap, which the fixture fills before each test.
 */
#include "sorter/collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Stored(const std::string& text) { return StoredBytes(text); }

// The key is a temporary that lives until the end of the statement, so its characters are copied
// into a string there.
std::string KeyOf(const std::string& text, bool ignore_quotes) {
  const std::string line = Stored(text);
  return std::string(View(MakeSortKey(AsStoredLine(line), ignore_quotes)));
}

// Has the capacity MakeSortKey gives, 160, so KeyGreater meets the same form of key as in a real
// comparison.
CountedString Key(const std::string& bytes) {
  return MakeString(kMaxKeyLength, bytes);
}

class CollationTest : public ::testing::Test {
 protected:
  // CollationMap is all zero until it is filled: without this call each key character would come
  // out as 0 and keys of equal length would tie.
  void SetUp() override { BuildCollationMap(); }
};

TEST_F(CollationTest, MapFoldsCaseAndTheAccentedLettersOnly) {
  struct Fold {
    int code;
    char base;
  };
  const Fold folds[] = {
      {0x80, 'C'}, {0x81, 'U'}, {0x82, 'E'}, {0x83, 'A'}, {0x84, 'A'},
      {0x85, 'A'}, {0x86, 'A'}, {0x87, 'C'}, {0x88, 'E'}, {0x89, 'E'},
      {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0x8E, 'A'},
      {0x8F, 'A'}, {0x90, 'E'}, {0x91, 'A'}, {0x92, 'A'}, {0x93, 'O'},
      {0x94, 'O'}, {0x95, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0x98, 'Y'},
      {0x99, 'O'}, {0x9A, 'U'}, {0x9B, 'C'}, {0xA0, 'A'}, {0xA1, 'I'},
      {0xA2, 'O'}, {0xA3, 'U'}, {0xA4, 'N'}, {0xA5, 'N'}, {0xE1, 'S'},
  };
  // Built in layers, each overwriting the one before: every code as itself, then a to z, then the
  // listed folds. Since all 256 codes are compared, a fold too many fails as well as a missing
  // one; 0x9C, for example, must stay 0x9C.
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
    std::string line;
    bool ignore_quotes;
    std::string key;
  };
  // Some literals are split, as in "\xE1" "e", because a hex escape swallows every hex digit after
  // it and e is one. The case with a NUL gives its length, or the string would end at the NUL. In
  // the last case the quote is skipped while the second S is still due, and the key must still be
  // SS.
  const Case cases[] = {
      {"", false, ""},
      {"Apfel", false, "APFEL"},
      {"\x84pfel", false, "APFEL"},
      {"\x8EPFEL", false, "APFEL"},
      {"Stra\xE1" "e", false, "STRASSE"},
      {"\xE1", false, "SS"},
      {"\x9C\xE0 \xB3", false, "\x9C\xE0 \xB3"},
      {std::string("a\0b", 3), false, std::string("A\0B", 3)},
      {"\"Zebra\"", false, "\"ZEBRA\""},
      {"\"Zebra\"", true, "ZEBRA"},
      {"\xAE" "d'accord\xAF", false, "\xAE" "D'ACCORD\xAF"},
      {"\xAE" "d'accord\xAF", true, "DACCORD"},
      {"`x`", true, "X"},
      {"\"'`\xAE\xAF", true, ""},
      {"\"'`\xAE\xAF", false, "\"'`\xAE\xAF"},
      {"\xE1\"", true, "SS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyOf(c.line, c.ignore_quotes), c.key)
        << "line \"" << c.line << "\" ignore_quotes " << c.ignore_quotes;
  }
}

TEST_F(CollationTest, KeyOfEightySharpSIsWhole) {
  const std::string line =
      Stored(std::string(kMaxLineLength, '\xE1'));
  // The longest key a line of kMaxLineLength can give: 80 sharp s make 160 characters, which fills
  // the capacity exactly and still fits the key's one-byte length.
  const CountedString key = MakeSortKey(AsStoredLine(line), false);
  EXPECT_EQ(key.capacity, kMaxKeyLength);
  EXPECT_EQ(std::string(View(key)), std::string(160, 'S'));
}

// Each pair is compared in both directions, as the order is strict: two false answers mean a tie,
// and both being true would be a contradiction.
TEST_F(CollationTest, KeyGreaterBothWays) {
  struct Case {
    std::string a;
    std::string b;
    bool sort_numbers;
    bool a_after_b;
    bool b_after_a;
  };
  // With numbers on, "12B" against "12A3" ties at 12 and is settled by B over A, the characters
  // that ended the runs. The twenty nines wrap to 1661992959, hence the tie with that number and
  // the place before 1661992960. A digit against a non-digit, as in "9" and "/", still compares by
  // code.
  const Case cases[] = {
      // Plain byte order; a beginning of a key sorts first.
      {"", "", false, false, false},
      {"", "A", false, false, true},
      {"APFEL", "APFEL", false, false, false},
      {"AB", "ABC", false, false, true},
      {"STRASSE", "STRAND", false, true, false},
      {"B", "A\xFF", false, true, false},
      {"10", "2", false, false, true},
      {"007", "7", false, false, true},
      {std::string("1\0", 2), "1", false, true, false},
      // Quote codes compare by their codes: 0x22 and 0x27 before digits
      // and letters, 0x60, 0xAE and 0xAF after the upper-case letters.
      {"\"", "0", false, false, true},
      {"'", "0", false, false, true},
      {"\"", "'", false, false, true},
      {"`", "Z", false, true, false},
      {"\xAE", "`", false, true, false},
      {"\xAF", "\xAE", false, true, false},
      // Runs of digits by their value.
      {"10", "2", true, true, false},
      {"X10", "X9", true, true, false},
      {"007", "7", true, false, false},
      {"0000000000005", "5", true, false, false},
      {"A1A", "A1B", true, false, true},
      {"1", "1X", true, false, true},
      {"12B", "12A3", true, true, false},
      {"9", "A", true, false, true},
      {"9", "/", true, true, false},
      {"2", "10", true, false, true},
      {"A2B", "A10A", true, false, true},
      // A run that ends the key goes on as the value 0, like a NUL byte
      // ending the other run; then the shorter key sorts first.
      {std::string("1\0", 2), "1", true, false, false},
      {std::string("1\0X", 3), "1", true, true, false},
      {std::string("7\0", 2), "007", true, false, false},
      // Values wrap around modulo 2^32 and compare signed.
      {"2147483647", "2147483648", true, true, false},
      {"2147483648", "1", true, false, true},
      {"4294967295", "0", true, false, true},
      {"4294967296", "0", true, false, false},
      {"4294967297", "1", true, false, false},
      {"4294967297", "2", true, false, true},
      {"99999999999999999999", "1661992960", true, false, true},
      {"99999999999999999999", "1661992959", true, false, false},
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
  // Would give 200 key characters, so the cut at 160 falls before whatever a case appends.
  const std::string sharp_s_100(100, '\xE1');
  struct Case {
    std::string a;
    std::string b;
    bool ignore_quotes;
    bool sort_numbers;
    bool a_after_b;
  };
  // "2147483647" and "2147483648" differ only in the last digit, and 7 against 8 alone would give
  // the wrong answer: the comparison has to go back to the start of the run, where the second
  // value wraps to -2147483648. In the case of 81 sharp s, starting at the first difference would
  // set SS against S and answer true, though both keys are cut to the same 160 S.
  const Case cases[] = {
      {"Apfel", "\x84PFEL", false, false, false},
      {"Stra\xE1" "e", "Strasse", false, false, false},
      {"Stra\xE1" "e", "Strasser", false, false, false},
      {"Strasser", "Stra\xE1" "e", false, false, true},
      {"Stra\xE1", "Stras", false, false, true},
      {"a\"b", "ab", true, false, false},
      {"a\"b", "ab", false, false, false},
      {"ab", "a\"b", false, false, true},
      {std::string("a\0b", 3), "a", false, false, true},
      {std::string("1\0", 2), "1", false, true, false},
      // The lines part inside a digit run: the whole runs compare.
      {"x19", "x123", false, true, false},
      {"x123", "x19", false, true, true},
      {"x0005", "x009", false, true, false},
      {"4294967297", "4294967296", false, true, true},
      {"2147483647", "2147483648", false, true, true},
      // A quote left out of the key joins the digits around it into one run.
      {"1'05", "1'9", true, true, true},
      {"1'05", "1'9", false, true, false},
      {"7\"", "7", true, true, false},
      // Letters that differ in case only, then the difference, in the last
      // eight characters of a long shared beginning.
      {"abcdefghiJk", "abcdefghijl", false, false, false},
      {"ABCDEFGHIJL", "abcdefghijk", false, false, true},
      {"Apfelbaumkrone\x84", "apfelbaumkronea", false, false, false},
      {"apfelbaumkronE", "APFELBAUMKRONE\x8E", false, false, false},
      // Digit runs of one length part at their first differing digit, but
      // not past nine digits, where the value may wrap...
      {"x123456789", "x123456788", false, true, true},
      {"x2147483648", "x2147483647", false, true, false},
      // ...and not where a left-out quote joins them to more digits.
      {"12'3", "13", true, true, true},
      {"2147483'648", "2147483'647", true, true, false},
      {"2147483'648", "2147483'647", false, true, true},
      // Quotes left out at the end of the longer line.
      {"ab'\"", "ab", true, false, false},
      {"ab'c", "ab", true, false, true},
      {"ab", "ab'", true, true, false},
      // Keys of lines longer than 80 characters are cut at 160.
      {sharp_s_100 + "A", sharp_s_100 + "B", false, false, false},
      {std::string(81, '\xE1'), std::string(80, '\xE1') + "s", false, false,
       false},
      {std::string(90, 'x') + "B", std::string(90, 'x') + "A", false, false,
       true},
  };
  for (const Case& c : cases) {
    const std::string a = Stored(c.a);
    const std::string b = Stored(c.b);
    const bool keys = KeyGreater(MakeSortKey(AsStoredLine(a), c.ignore_quotes),
                                 MakeSortKey(AsStoredLine(b), c.ignore_quotes),
                                 c.sort_numbers);
    // Pins the reference answer to the table first, so an error shared by both comparisons does
    // not pass as agreement.
    EXPECT_EQ(keys, c.a_after_b) << "\"" << c.a << "\" after \"" << c.b << "\"";
    EXPECT_EQ(LineKeyGreater(AsStoredLine(a), AsStoredLine(b), c.ignore_quotes,
                             c.sort_numbers),
              keys)
        << "\"" << c.a << "\" after \"" << c.b << "\", quotes "
        << c.ignore_quotes << " numbers " << c.sort_numbers;
  }
}

// The sort distributes lines by this rank and compares further only within one rank, so a rank
// must never contradict the full comparison.
TEST_F(CollationTest, FirstKeyRank) {
  struct Case {
    std::string line;
    bool ignore_quotes;
    bool sort_numbers;
    int rank;
  };
  // Rank 0 is the empty key, including a line of nothing but ignored quotes; other ranks are one
  // more than the first key character. With numbers on, digits share the rank of '0', because a
  // first digit does not decide between runs such as 10 and 9.
  const Case cases[] = {
      {"", false, false, 0},
      {"'\"`\xAE\xAF", true, false, 0},
      {"'a", false, false, 1 + '\''},
      {"'a", true, false, 1 + 'A'},
      {"\xE1x", false, false, 1 + 'S'},
      {"\x84pfel", false, true, 1 + 'A'},
      {"7x", false, false, 1 + '7'},
      {"7x", false, true, 1 + '0'},
      {"\"9", true, true, 1 + '0'},
      {std::string(100, 'q'), false, false, 1 + 'Q'},
  };
  for (const Case& c : cases) {
    const std::string line = Stored(c.line);
    EXPECT_EQ(FirstKeyRank(AsStoredLine(line), c.ignore_quotes, c.sort_numbers),
              c.rank)
        << "\"" << c.line << "\" quotes " << c.ignore_quotes << " numbers "
        << c.sort_numbers;
  }
}

}  // namespace
