/*
 * Checks CompareLines and the prefixes of OrderPrefix against expected orders and against a second
 * implementation of the sort key. Tables of line pairs go through CheckPairs, which compares each
 * pair in both directions and then holds its prefixes to the same answer. The last test builds
 * random lines instead and compares CompareLines with KeyGreater on keys from MakeSortKey. The
 * tests share the lookup tables that PrepareLineOrder fills, so it has to run before the first
 * comparison.
 */
#include "sorter/line_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sorter/collation.h"
#include "sorter/sort_reference.h"

namespace {

// Fields an initializer leaves out keep the defaults of LineOrder; the pairs under kPlain count on
// those meaning code page 437, quotes kept and digits compared one by one.
constexpr LineOrder kPlain = {};
constexpr LineOrder kQuotes = {.ignore_quotes = true};
constexpr LineOrder kNumbers = {.numbers = true};
constexpr LineOrder kUtf8 = {.encoding = TextEncoding::kUtf8};
constexpr LineOrder kUtf8Quotes = {.ignore_quotes = true, .encoding = TextEncoding::kUtf8};
constexpr LineOrder kUtf8Numbers = {.numbers = true, .encoding = TextEncoding::kUtf8};

// Reduces a result to -1, 0 or 1, so the tests rest on its sign and not on its size.
int Sign(int n) { return (n > 0) - (n < 0); }

struct Pair {
  std::string label;
  std::string a;
  std::string b;
  LineOrder order;
  int expected;  // -1: a sorts first, 0: equal keys, 1: b sorts first
};

// The tables are globals that the tests only read, so filling them once for the suite is enough.
class LineOrderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { PrepareLineOrder(); }
};

// Each pair both ways round; the prefixes never say otherwise.
void CheckPairs(const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.label);
    EXPECT_EQ(p.expected, Sign(CompareLines(p.a, p.b, p.order)));
    // Swapping the lines must flip the sign; an expected 0 stays 0.
    EXPECT_EQ(-p.expected, Sign(CompareLines(p.b, p.a, p.order)));
    const uint64_t prefix_a = OrderPrefix(p.a, p.order);
    const uint64_t prefix_b = OrderPrefix(p.b, p.order);
    // Equal prefixes settle nothing, since the keys may differ further on, so only unequal ones
    // are checked. A pair expected to be equal fails here if its prefixes differ, because the
    // right side is then -1 or 1.
    if (prefix_a != prefix_b) {
      EXPECT_EQ(p.expected, prefix_a < prefix_b ? -1 : 1);
    }
  }
}

// Literals such as "\xE1" "e" are split because a hex escape would take the following e as one
// more digit. The line with a NUL passes its length, or the string would stop before it.
TEST_F(LineOrderTest, CodePage437Collation) {
  CheckPairs({
      {"case folded", "apple", "Banana", kPlain, -1},
      {"umlaut as its base letter", "\x8Epfel", "apfel", kPlain, 0},
      {"sharp s as SS", "Stra\xE1" "e", "STRASSE", kPlain, 0},
      {"sharp s after Strand", "Strand", "Stra\xE1" "e", kPlain, -1},
      {"a line used up first sorts first", "ab", "abc", kPlain, -1},
      {"empty lines are equal", "", "", kPlain, 0},
      {"a NUL is a character", "a", std::string("a\0", 2), kPlain, -1},
      {"quotes by their codes", "\"Zebra\"", "apple", kPlain, -1},
      {"guillemet after the letters", "\xAE" "a", "z", kPlain, 1},
      {"quotes left out", "\"Zebra\"", "zebra", kQuotes, 0},
      {"quotes left out: among the Z", "\"Zebra\"", "apple", kQuotes, 1},
      {"only quotes: empty key", "\"'`\xAE\xAF", "", kQuotes, 0},
      {"0xFF after 0xFE", "\xFF", "\xFE", kPlain, 1},
      {"0xFF before a longer line of it", "\xFF", "\xFF\xFF", kPlain, -1},
  });
}

// A run that ends the line leaves kEndWeight, which is 0, in its weight. So "1" and "1\0" match
// there and both are then at their end: equal. With "1\0x" the second line still has its x, so "1"
// comes first. In the last pair x and X differ in their first byte, so nothing is skipped as
// shared and the whole run of 255 digits is read before a and b decide.
TEST_F(LineOrderTest, NumbersByExactValue) {
  CheckPairs({
      {"without -n digit by digit", "10", "2", kPlain, -1},
      {"with -n by value", "x9", "x10", kNumbers, -1},
      {"leading zeros count for nothing", "007", "7", kNumbers, 0},
      {"then the characters after them", "a1a", "a1b", kNumbers, -1},
      {"a run that ends the line first", "1", "1x", kNumbers, -1},
      {"a NUL after a run is its end", "1", std::string("1\0", 2), kNumbers, 0},
      {"more after that NUL", "1", std::string("1\0x", 3), kNumbers, -1},
      {"beyond 32 bits, never wrapped", "4294967296", "1", kNumbers, 1},
      {"just beyond 2^31 - 1", "2147483648", "2147483647", kNumbers, 1},
      {"beyond 64 bits", "123456789012345678901234567890",
       "123456789012345678901234567889", kNumbers, 1},
      {"more digits, larger", "99999999999999999999", "100000000000000000000", kNumbers, -1},
      {"beyond 64 bits with leading zeros", std::string(40, '0') + "12345678901234567890123",
       "12345678901234567890123", kNumbers, 0},
      {"zero and zeros", "0", "0000", kNumbers, 0},
      {"zero before one", "000", "1", kNumbers, -1},
      {"a number against a letter", "5", "a", kNumbers, -1},
      {"a number against a blank", "5", " ", kNumbers, 1},
      {"a quote inside a run is left out", "1'2", "12", {.ignore_quotes = true, .numbers = true}, 0},
      {"the same long start, then the runs", std::string(70, 'p') + " 9",
       std::string(70, 'p') + " 10", kNumbers, -1},
      {"runs that share their first digits", "x123456789012", "x1234567890120", kNumbers, -1},
      {"a run of 300 digits", std::string(300, '9'), "1" + std::string(300, '0'), kNumbers, -1},
      // A run's digit count takes one byte below 255 digits, nine from 255 on.
      {"254 digits before 255", std::string(254, '9'), "1" + std::string(254, '0'), kNumbers, -1},
      {"255 digits before 256", std::string(255, '9'), "1" + std::string(255, '0'), kNumbers, -1},
      {"255 equal digits, then the characters after", "x" + std::string(255, '7') + "a",
       "X" + std::string(255, '7') + "b", kNumbers, -1},
  });
}

// C3 A4 and C3 A5 share one byte, and SafeStart steps back from 1 to 0 so that decoding begins at
// the lead byte. The euro sign, U+20AC, weighs 0x100 + 0x20AC = 0x21AC, above any code page
// weight.
TEST_F(LineOrderTest, Utf8AsCodePage437) {
  CheckPairs({
      {"umlaut as its base letter", "\xC3\x84pfel", "apfel", kUtf8, 0},
      {"sharp s as SS", "Stra\xC3\x9F" "e", "Strasse", kUtf8, 0},
      {"y with diaeresis as Y", "\xC3\xBF", "y", kUtf8, 0},
      {"a character the code page lacks comes after all",
       "\xE2\x82\xAC", "\xC2\xA0", kUtf8, 1},
      {"after a code page box character too", "\xE2\x82\xAC", "\xE2\x96\x88", kUtf8, 1},
      {"those by code point", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", kUtf8, -1},
      {"guillemets left out", "\xC2\xAB" "a\xC2\xBB", "A", kUtf8Quotes, 0},
      {"guillemets kept", "\xC2\xAB" "a", "z", kUtf8, 1},
      {"numbers in UTF-8", "\xC3\xA4 9", "a 10", kUtf8Numbers, -1},
      {"a start shared inside a character", "\xC3\xA4", "\xC3\xA5", kUtf8, 0},
      {"two characters beyond that share bytes", "\xE2\x82\xAC", "\xE2\x82\xAD", kUtf8, -1},
  });
}

// The q and Q differ at byte 0, so no shared start is skipped and the comparison walks all 100000
// weights.
TEST_F(LineOrderTest, VeryLongLines) {
  const std::string long_a = std::string(100000, 'q') + "a";
  const std::string long_b = std::string(100000, 'Q') + "b";
  CheckPairs({
      {"case folded to the end", long_a, long_b, kPlain, -1},
      {"equal apart from case", long_a, std::string(100000, 'Q') + "A", kPlain, 0},
  });
}

// The DOS comparison is the definition for lines it can hold.
TEST_F(LineOrderTest, AgreesWithTheDosKeysOnRandomShortLines) {
  // The fixed seed gives the same lines on every run. The small alphabet makes quotes, leading
  // zeros, sharp s and equal keys frequent.
  std::mt19937 random(7);
  const std::string alphabet = "aAbB0129 \"'`\xAE\xAF\xE1\x8E\x84\xFF";
  for (int round = 0; round < 20000; ++round) {
    std::string a;
    std::string b;
    // The length is drawn once, from 0 to 7, so empty lines occur too.
    for (int i = static_cast<int>(random() % 8); i > 0; --i) a += alphabet[random() % alphabet.size()];
    for (int i = static_cast<int>(random() % 8); i > 0; --i) b += alphabet[random() % alphabet.size()];
    const bool ignore_quotes = random() % 2;
    const bool numbers = random() % 2;
    const std::string stored_a = StoredBytes(a);
    const std::string stored_b = StoredBytes(b);
    const CountedString key_a = MakeSortKey(AsStoredLine(stored_a), ignore_quotes);
    const CountedString key_b = MakeSortKey(AsStoredLine(stored_b), ignore_quotes);
    // KeyGreater only tells whether its first key is greater, so it is asked both ways; two
    // refusals mean equal keys.
    const int dos = KeyGreater(key_a, key_b, numbers) ? 1 : KeyGreater(key_b, key_a, numbers) ? -1 : 0;
    const LineOrder order = {.ignore_quotes = ignore_quotes, .numbers = numbers};
    ASSERT_EQ(dos, Sign(CompareLines(a, b, order))) << a << " | " << b;
  }
}

}  // namespace
