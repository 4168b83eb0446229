/*
 * Holds the line order to tables of pairs and lists whose right order is written out by hand. Pair
 * tables go through CheckPairs, which compares the keys in both directions and then holds the
 * eight-byte prefix of each key to the same answer. Word lists go through Sorted, which uses
 * CompareLines and so also tests how equal keys are ordered by text. The windows of the order key
 * are compared with the slower character-at-a-time form, and the 8-bit code pages with the UTF-8
 * order of the same words. The tests that compare lines depend on the fixture having prepared the
 * order first.
 */
#include "sorter/order/line_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "textio/bytes/utf8.h"

#include "sorter/order/character_tables.h"
#include "textio/host/code_page_437.h"

namespace {

// Members not named in these initializers keep their defaults: code page 437, no keys, no
// language's order, not reversed. The whole line is therefore the one key in each of these orders,
// and the smaller key sorts first.
const LineOrder kPlain = {};
const LineOrder kQuotes = {.ignore_quotes = true};
const LineOrder kNumbers = {.numbers = true};
const LineOrder kUtf8 = {.encoding = TextEncoding::kUtf8};
const LineOrder kUtf8Quotes = {.ignore_quotes = true, .encoding = TextEncoding::kUtf8};
const LineOrder kUtf8Numbers = {.numbers = true, .encoding = TextEncoding::kUtf8};

// Comparisons promise a negative, zero or positive number and no particular size, so results are
// reduced to -1, 0 or 1 before they meet an expected value.
int Sign(int n) { return (n > 0) - (n < 0); }

// One row of a table: two lines, the order to compare them by and the sign expected. The lines are
// std::string so that a NUL can stand inside them; such rows give the length, as a literal alone
// would end at its first NUL.
struct Pair {
  std::string label;
  std::string a;
  std::string b;
  LineOrder order;
  int expected;  // -1: a sorts first, 0: equal keys, 1: b sorts first
};

class LineOrderTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because the order's tables must be filled before
  // any comparison. A test that compares lines has to use this fixture.
  static void SetUpTestSuite() { PrepareLineOrder(); }
};

// Each pair both ways round; the prefixes never say otherwise.
void CheckPairs(const std::vector<Pair>& pairs) {
  for (const Pair& p : pairs) {
    // Rows share the assertions below, so the label is what tells a failing row from the others.
    SCOPED_TRACE(p.label);
    EXPECT_EQ(p.expected, Sign(CompareLineKeys(p.a, p.b, p.order)));
    // Swapping the lines must turn the sign round; an expected 0 stays 0. This catches a
    // comparison that treats its two arguments differently, for example when one line is the
    // beginning of the other.
    EXPECT_EQ(-p.expected, Sign(CompareLineKeys(p.b, p.a, p.order)));
    const uint64_t prefix_a = OrderPrefix(p.a, p.order);
    const uint64_t prefix_b = OrderPrefix(p.b, p.order);
    // Equal prefixes prove nothing: the keys may differ after eight bytes, or only in zero bytes
    // at the end, as with "a" and "a" followed by NUL, where the character 0 writes a zero byte.
    if (prefix_a != prefix_b) {
      // Where the row expects 0, either outcome here fails, so lines of equal keys must have equal
      // prefixes too. These orders are not reversed, so the smaller prefix belongs to the line
      // that sorts first.
      EXPECT_EQ(p.expected, prefix_a < prefix_b ? -1 : 1);
    }
  }
}

// Letters compare by base letter and without case, so rows expecting 0 are lines whose text
// differs but whose keys do not. For sharp s, "Strand" against byte E1 in "Stra\xE1e" compares N
// with the first S of SS, and N sorts first. The quote rows show the same line on either side of
// "apple", depending on whether its opening quote counts.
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
      {"0xFF (a no-break space) before 0xFE (a square): by code point", "\xFF", "\xFE", kPlain, -1},
      {"a Greek letter of the code page after z", "\xE0", "z", kPlain, 1},
      {"0xFF before a longer line of it", "\xFF", "\xFF\xFF", kPlain, -1},
  });
}

// The long runs sit where a fixed-width number would fail: 300 nines against a 1 and 300 zeros are
// neighbouring values of 300 and 301 digits, and the shorter must sort first. The row with 70
// letters p puts the numbers beyond the 64 bytes an order key can be read to, so the prefixes are
// equal and the full comparison has to decide.
TEST_F(LineOrderTest, NumbersByExactValue) {
  CheckPairs({
      {"without -n digit by digit", "10", "2", kPlain, -1},
      {"with -n by value", "x9", "x10", kNumbers, -1},
      {"leading zeros count for nothing", "007", "7", kNumbers, 0},
      {"then the characters after them", "a1a", "a1b", kNumbers, -1},
      {"a run that ends the line first", "1", "1x", kNumbers, -1},
      // A NUL is a character of the line like any other.
      {"a NUL after a run is a character", "1", std::string("1\0", 2), kNumbers, -1},
      {"a NUL after a run in UTF-8", "1", std::string("1\0", 2), kUtf8Numbers, -1},
      {"a NUL after a run against a NUL", std::string("1\0", 2), std::string("01\0", 3), kNumbers, 0},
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
      {"a run of 300 digits", std::string(300, '9'), std::string(1, '1').append(300, '0'), kNumbers, -1},
      // A run's digit count takes one byte below 255 digits, nine from 255 on.
      {"254 digits before 255", std::string(254, '9'), std::string(1, '1').append(254, '0'), kNumbers, -1},
      {"255 digits before 256", std::string(255, '9'), std::string(1, '1').append(255, '0'), kNumbers, -1},
      {"255 equal digits, then the characters after", std::string(1, 'x').append(255, '7').append("a"),
       std::string(1, 'X').append(255, '7').append("b"), kNumbers, -1},
  });
}

// Some rows share bytes but not characters: C3 A4 and C3 A5 agree in their first byte, yet both
// are accented forms of A and must give equal keys. A comparison that skips the common start by
// bytes has to go back to the beginning of the character before it reads on.
TEST_F(LineOrderTest, Utf8AsCodePage437) {
  CheckPairs({
      {"umlaut as its base letter", "\xC3\x84pfel", "apfel", kUtf8, 0},
      {"sharp s as SS", "Stra\xC3\x9F" "e", "Strasse", kUtf8, 0},
      {"y with diaeresis as Y", "\xC3\xBF", "y", kUtf8, 0},
      {"a character the code page lacks comes after all",
       "\xE2\x82\xAC", "\xC2\xA0", kUtf8, 1},
      {"box characters by code point too", "\xE2\x82\xAC", "\xE2\x96\x88", kUtf8, -1},
      {"those by code point", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", kUtf8, -1},
      {"guillemets left out", "\xC2\xAB" "a\xC2\xBB", "A", kUtf8Quotes, 0},
      {"guillemets kept", "\xC2\xAB" "a", "z", kUtf8, 1},
      {"numbers in UTF-8", "\xC3\xA4 9", "a 10", kUtf8Numbers, -1},
      {"a start shared inside a character", "\xC3\xA4", "\xC3\xA5", kUtf8, 0},
      {"two characters beyond that share bytes", "\xE2\x82\xAC", "\xE2\x82\xAD", kUtf8, -1},
      // Three bytes from lead E0 on (U+0800 to U+0FFF): Devanagari a, aa.
      {"lead byte E0: Devanagari a before aa", "\xE0\xA4\x85", "\xE0\xA4\x86", kUtf8, -1},
      {"lead byte E0 after two bytes: two symbols by code point", "\xDF\xBF", "\xE0\xBF\x95",
       kUtf8, -1},
  });
}

// The one difference lies after 100000 letters, far beyond any window of the order key. The
// prefixes are equal, so CompareLineKeys alone must find the last letter, while the case differs
// all the way along.
TEST_F(LineOrderTest, VeryLongLines) {
  const std::string long_a = std::string(100000, 'q') + "a";
  const std::string long_b = std::string(100000, 'Q') + "b";
  CheckPairs({
      {"case folded to the end", long_a, long_b, kPlain, -1},
      {"equal apart from case", long_a, std::string(100000, 'Q') + "A", kPlain, 0},
  });
}

// A line of simple characters, of every length around the ends of the
// first two windows of its key: the bytes as the character-at-a-time road
// has them, each character's weight byte in turn and zeros after the end,
// and the end seen exactly where the line ends within the window.
TEST_F(LineOrderTest, KeyWindowsOfShortAndLongLines) {
  // Nineteen letters reach past byte 16, where the second window ends, so that window is seen
  // partly filled, exactly full and overrun. Each of these letters gives one key byte, so
  // positions in the line and in the key agree.
  const std::string letters = "abcdefghijklmnopqrs";
  for (const LineOrder& order : {kPlain, kUtf8}) {
    // Length 0 is included: an empty line must give zero bytes and report its end in both windows.
    for (size_t length = 0; length <= letters.size(); ++length) {
      const std::string line = letters.substr(0, length);
      for (const size_t from : {size_t{0}, size_t{8}}) {
        SCOPED_TRACE(line + " from " + std::to_string(from));
        // OrderKeyBytes sets the flag when the key ends and otherwise leaves it alone, so both
        // flags must start false for each window.
        bool ends = false;
        bool slow_ends = false;
        const uint64_t bytes = OrderKeyBytes(line, order, from, &ends);
        EXPECT_EQ(OrderKeyBytesCharacterwise(line, order, from, &slow_ends), bytes);
        // From 0, a line of 8 letters fills the window and has ended, while one of 9 has not. From
        // 8, the same change comes between 16 and 17.
        EXPECT_EQ(length <= from + 8, ends);
        EXPECT_EQ(slow_ends, ends);
        // The last byte the line reaches in the window holds its last
        // character; those after it are zero.
        const size_t in_window = length > from ? std::min<size_t>(length - from, 8) : 0;
        // With no letter in the window the shift below would be by 64 bits, which is undefined for
        // a 64-bit number.
        if (in_window > 0) {
          // The first key byte is the highest. With three letters in the window the shift is 8 * 5
          // = 40 bits, which brings the third byte down to the lowest place; it must not be zero,
          // or the letter would look like the end of the key.
          EXPECT_NE(0u, (bytes >> (8 * (8 - in_window))) & 0xFF);
        }
        // A full window has no bytes left to check, and the mask would again need a shift by 64.
        if (in_window < 8) {
          // With three letters the mask is all ones shifted right by 24, which covers the five
          // bytes after them.
          EXPECT_EQ(0u, bytes & (~uint64_t{0} >> (8 * in_window)));
        }
      }
    }
  }
}

using Words = std::vector<std::string>;

const LineOrder kDefault = {.encoding = TextEncoding::kUtf8};

// `words` sorted by CompareLines, from the order given.
Words Sorted(Words words, const LineOrder& order) {
  // The test for less than 0 makes equal lines compare false both ways, as std::stable_sort
  // requires. Stability means that lines CompareLines calls equal keep their input order, so a
  // missing tie-break shows up as a wrong result.
  std::stable_sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
    return CompareLines(a, b, order) < 0;
  });
  return words;
}

// Words of many languages and scripts, each list in the order expected
// (root's at primary strength, equal keys by code point); sorted from
// reversed and from shuffled input.
struct Script {
  std::string name;
  Words words;
};
// Position in a list is the expected result, so a new word must go in its exact place. Words of
// equal keys stand by code point: Apfel, apfel, then the two with an umlaut, as U+0041, U+0061,
// U+00C4 and U+00E4. The lists also feed CodePagesSortAsUtf8.
const std::vector<Script> kScripts = {
    {"German",
     {"Aal", "\xC3\x84hre", "Apfel", "apfel", "\xC3\x84pfel", "\xC3\xA4pfel", "\xE1\xBA\x9E",
      "Strand", "Strasse", "Stra\xC3\x9F" "e", "Z\xC3\xBCrich"}},
    {"French",
     {"cote", "cot\xC3\xA9", "c\xC3\xB4te", "c\xC3\xB4t\xC3\xA9", "\xC3\xA9l\xC3\xA8ve",
      "\xC3\x89lys\xC3\xA9" "e", "\xC5\x93uvre", "ordre", "ouvrir"}},
    {"Spanish",
     {"Ana", "angel", "\xC3\x81ngel", "nino", "ni\xC3\xB1o", "Nirvana"}},
    {"Latin extras",
     {"dorn", "\xC3\xB0orn", "dz", "Istanbul", "\xC4\xB0stanbul", "iz", "\xC4\xB1rmak", "Lodz",
      "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Lublin", "lza", "\xC5\x82za", "mak", "Ore",
      "\xC3\x98resund", "Oslo", "zebra", "\xC3\x9Eorn", "\xC3\xBEorn"}},
    {"Greek",
     {"\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1",
      "\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1", "\xCF\x80\xCF\x8C\xCE\xBB\xCE\xB7",
      "\xCE\xA3\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83",
      "\xCF\x83\xCE\xBF\xCF\x86\xCF\x8C\xCF\x82", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
      "\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"}},
    {"Russian",
     {"\xD0\xB1\xD0\xB8\xD0\xBA", "\xD0\xB1\xD1\x8B\xD0\xBA",
      "\xD0\xB5\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0",
      "\xD0\xB5\xD0\xBB\xD1\x8C", "\xD0\xB6\xD1\x83\xD0\xBA",
      "\xD0\xB8\xD1\x8E\xD0\xBB\xD1\x8C", "\xD0\x99\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD",
      "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE",
      "\xD1\x8F\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE"}},
    {"Ukrainian",
     {"\xD2\x91\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xBA", "\xD0\xB3\xD0\xBE\xD1\x80\xD0\xB0",
      "\xD0\xB5\xD1\x82\xD0\xB5\xD1\x80", "\xD1\x94\xD0\xBD\xD0\xBE\xD1\x82",
      "\xD0\xB6\xD0\xB8\xD1\x82\xD0\xBE", "\xD0\xB8\xD0\xBD\xD1\x96\xD0\xB9",
      "\xD1\x97\xD0\xB6\xD0\xB0\xD0\xBA", "\xD1\x96\xD1\x82\xD0\xB8"}},
    {"Serbian",
     {"\xD0\xB4\xD1\x83\xD1\x9A\xD0\xB0", "\xD1\x92\xD0\xB0\xD0\xBA",
      "\xD0\xBB\xD1\x83\xD0\xBA", "\xD1\x99\xD0\xB8\xD1\x99\xD0\xB0\xD0\xBD",
      "\xD0\xBD\xD0\xBE\xD0\xB6", "\xD1\x9A\xD0\xB8\xD0\xB2\xD0\xB0",
      "\xD1\x82\xD0\xB0\xD1\x82\xD0\xB0", "\xD1\x9B\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0",
      "\xD1\x87\xD0\xB0\xD1\x88\xD0\xB0", "\xD1\x9F\xD0\xB0\xD0\xBA"}},
    {"Thai",
     {"\xE0\xB8\x81\xE0\xB8\xB2", "\xE0\xB9\x80\xE0\xB8\x81\xE0\xB8\xA1",
      "\xE0\xB9\x84\xE0\xB8\x81\xE0\xB9\x88", "\xE0\xB8\x82\xE0\xB8\xB2",
      "\xE0\xB9\x81\xE0\xB8\x82", "\xE0\xB8\x84\xE0\xB8\x99", "\xE0\xB9\x82\xE0\xB8\x84"}},
    {"Japanese kana",
     {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x82\xA2\xE3\x82\xA4", "\xE3\x81\x8B\xE3\x81\x8D",
      "\xE3\x81\x8C\xE3\x81\x8D", "\xE3\x82\xAB\xE3\x82\xAD", "\xEF\xBD\xB6\xEF\xBD\xB7",
      "\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "\xE3\x82\xB5\xE3\x82\xAF\xE3\x83\xA9"}},
    {"Korean, decomposed and composed",
     {"\xE1\x84\x80\xE1\x85\xA1\xE1\x84\x82\xE1\x85\xA1", "\xEA\xB0\x80\xEB\x82\x98",
      "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "\xEA\xB0\x81", "\xEB\x82\x98\xEB\xAC\xB4",
      "\xED\x95\x98\xEB\x8A\x98"}},
    {"ligatures",
     {"ffix", "\xEF\xAC\x83x", "\xC4\xB3s", "is", "ixe", "oeuvre", "\xC5\x93uvre", "opera",
      "sun", "\xC5\xBFun"}},
    {"fullwidth",
     {"12", "\xEF\xBC\x91\xEF\xBC\x92", "13", "abc", "\xEF\xBC\xA1\xEF\xBD\x82\xEF\xBD\x83",
      "abd"}},
    {"mixed scripts",
     {"123", "\xD9\xA1\xD9\xA2\xD9\xA3", "zebra", "\xCE\xA9mega",
      "\xD0\xAF\xD0\xB1\xD0\xBB\xD0\xBE\xD0\xBA\xD0\xBE", "\xE0\xB8\x81\xE0\xB8\xB2",
      "\xE3\x82\xA2\xE3\x82\xA4", "\xE4\xB8\xAD\xE6\x96\x87"}},
};

TEST_F(LineOrderTest, WordsOfManyLanguages) {
  // A fixed seed gives the same random numbers on each run, so a failure can be repeated.
  std::mt19937 random(11);
  for (const auto& [name, words] : kScripts) {
    SCOPED_TRACE(name);
    // Reversal puts words of equal keys in the wrong order too, and the stable sort would leave
    // them so unless CompareLines ordered them by their text.
    Words reversed(words.rbegin(), words.rend());
    EXPECT_EQ(words, Sorted(reversed, kDefault));
    Words shuffled = words;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    EXPECT_EQ(words, Sorted(shuffled, kDefault));
  }
}

// The first table looks at keys alone, the second at what happens once keys are equal. In the rows
// with a mark or a quote inside a run, the lines share "1" and the character left out, and then
// the numbers are 105 and 19: the comparison must go back to the start of the run, as 0 against 9
// alone would give the opposite answer.
TEST_F(LineOrderTest, BaseLettersMarksAndTies) {
  const LineOrder stable = {.encoding = TextEncoding::kUtf8, .stable = true};
  CheckPairs({
      {"a letter code page 437 lacks as its base", "\xC3\x81ngel", "angel", kUtf8, 0},
      {"a stroke by the letter's name", "\xC5\x82" "a", "La", kUtf8, 0},
      {"a ligature as its letters", "\xC5\x93", "oe", kUtf8, 0},
      {"capital sharp s as SS", "\xE1\xBA\x9E", "ss", kUtf8, 0},
      {"dotless i after i", "\xC4\xB1", "iz", kUtf8, 1},
      {"a combining mark counts for nothing", "e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9", kUtf8, 0},
      {"only marks: an empty key", "\xCC\x81\xCC\x88", "", kUtf8, 0},
      {"a mark inside a number", "1\xCC\x81" "0", "9", kUtf8Numbers, 1},
      {"a run that the shared start reaches through a mark", "1\xCC\x81" "05", "1\xCC\x81" "9",
       kUtf8Numbers, 1},
      {"the same through a quote left out", "1\xE2\x80\x9D" "05", "1\xE2\x80\x9D" "9",
       {.ignore_quotes = true, .numbers = true, .encoding = TextEncoding::kUtf8}, 1},
      {"Cyrillic cases alike", "\xD0\x81", "\xD0\xB5", kUtf8, 0},
      {"Cyrillic after all Latin", "\xD0\x90", "z\xC3\xBF", kUtf8, 1},
      {"eth among the letters, before the symbols", "\xC3\xB0", "\xE2\x96\x88", kUtf8, -1},
      {"a decimal digit of another script as its value", "\xD9\xA1\xD9\xA0", "9",
       kUtf8Numbers, 1},
      {"fullwidth digits too", "\xEF\xBC\x91\xEF\xBC\x90", "10", kUtf8Numbers, 0},
      {"a Thai vowel before its consonant counts after it, the shared start going back to it",
       "\xE0\xB9\x80\xE0\xB8\x81", "\xE0\xB9\x80" "a", kUtf8, -1},
      {"a decomposed short i as the composed, after i", "\xD0\xB8\xCC\x86", "\xD0\xB9", kUtf8, 0},
      {"the short i after every i", "\xD0\xB9", "\xD0\xB8\xD1\x8F", kUtf8, 1},
      {"typographic quotes left out with -i",
       "\xE2\x80\x9C" "b\xE2\x80\x9D", "a", kUtf8Quotes, 1},
      {"and kept without", "\xE2\x80\x9C" "b", "z", kUtf8, 1},
      {"low and angle quotes too", "\xE2\x80\x9E\xE2\x80\xB9" "a\xE3\x80\x8C", "A", kUtf8Quotes, 0},
  });
  // Equal keys: by code point, identical lines alike; -s leaves them.
  const std::vector<Pair> ties = {
      {"lower case after upper", "Apfel", "apfel", kDefault, -1},
      {"an umlaut after its base", "apfel", "\xC3\x84pfel", kDefault, -1},
      {"SS before sharp s", "Strasse", "Stra\xC3\x9F" "e", kDefault, -1},
      {"decomposed before composed", "e\xCC\x81", "\xC3\xA9", kDefault, -1},
      {"identical lines", "cote", "cote", kDefault, 0},
      {"-n: more zeros first", "007", "07", {.numbers = true, .encoding = TextEncoding::kUtf8}, -1},
      {"code page 437 by the code points", "\x8E", "a", {}, 1},
      {"-s: equal keys equal", "Apfel", "apfel", stable, 0},
  };
  // CheckPairs would see 0 for these rows, since it compares keys without their text. For "007"
  // and "07" both values are 7, so the text decides: the second characters are 0 and 7, and the
  // line with more zeros comes first. Byte 8E stands for U+00C4, which is above U+0061.
  for (const Pair& p : ties) {
    SCOPED_TRACE(p.label);
    EXPECT_EQ(p.expected, Sign(CompareLines(p.a, p.b, p.order)));
    EXPECT_EQ(-p.expected, Sign(CompareLines(p.b, p.a, p.order)));
  }
}

// UTF-8 `text` in an 8-bit code page of `points` (the code point of each
// byte); false when the code page lacks a character.
bool Encoded(const std::string& text, const int32_t* points, std::string* out) {
  out->clear();
  const auto* at = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = at + text.size();
  while (at < end) {
    // DecodeUtf8 moves the pointer on past the character it reads, which is what ends the loop.
    const char32_t c = DecodeUtf8(&at);
    const int32_t* found = std::find(points, points + 256, static_cast<int32_t>(c));
    // Leaves the characters encoded so far in the output, so a caller may use it only when the
    // result is true.
    if (found == points + 256) return false;
    // The position in the table is the byte itself, as the table is indexed by byte.
    out->push_back(static_cast<char>(found - points));
  }
  return true;
}

// In each 8-bit code page the words it can hold sort as in UTF-8.
TEST_F(LineOrderTest, CodePagesSortAsUtf8) {
  int32_t code_page_437[256];
  // Code page 437 is reached through a function, so its table is built here to have the same form
  // as the other three.
  for (int b = 0; b < 256; ++b) code_page_437[b] = CodePage437ToUnicode(static_cast<unsigned char>(b));
  const std::vector<std::pair<TextEncoding, const int32_t*>> pages = {
      {TextEncoding::kCodePage437, code_page_437}, {TextEncoding::kCodePage850, kCodePage850},
      {TextEncoding::kCodePage1252, kCodePage1252}, {TextEncoding::kLatin1, kLatin1}};
  for (const auto& [encoding, points] : pages) {
    SCOPED_TRACE(static_cast<int>(encoding));
    // Counts the words this code page can hold, over all the lists.
    int held = 0;
    for (const auto& [name, words] : kScripts) {
      Words bytes;
      for (const std::string& word : words) {
        std::string encoded;
        if (Encoded(word, points, &encoded)) bytes.push_back(encoded);
      }
      held += static_cast<int>(bytes.size());
      Words reversed(bytes.rbegin(), bytes.rend());
      // Equal keys must be ordered by code point and not by byte. In code page 437 the small a
      // with umlaut is byte 84 and the capital 8E, but their code points are U+00E4 and U+00C4, so
      // the capital comes first.
      const Words sorted = Sorted(reversed, {.encoding = encoding});
      Words back;
      for (const std::string& line : sorted) {
        std::string text;
        for (const char c : line) {
          // Each byte here was found in this table by Encoded, so looking it up again gives the
          // original character.
          AppendUtf8(text, static_cast<char32_t>(points[static_cast<unsigned char>(c)]));
        }
        back.push_back(text);
      }
      // The sorted words, turned back into UTF-8, must already be in UTF-8 order, so sorting them
      // again may change nothing.
      EXPECT_EQ(Sorted(back, kDefault), back);
    }
    // Without this the loop would pass with empty lists, for instance if Encoded refused every
    // word.
    EXPECT_GT(held, 40);
  }
  // Code page 1252 has characters at 80 and 8A but none at 81, while code page 850 has one there.
  // The leading letter a makes sure that bytes after the first are checked too.
  EXPECT_TRUE(IsValidText("\x80\x8A", TextEncoding::kCodePage1252));
  EXPECT_FALSE(IsValidText("a\x81", TextEncoding::kCodePage1252));
  EXPECT_TRUE(IsValidText("a\x81", TextEncoding::kCodePage850));
}

// Stands outside the fixture, as encoding a character does not depend on the prepared order. The
// same character can have different bytes, U+00B7 being FA in code pages 437 and 850 but B7 in
// 1252, or none at all, as the euro sign in ISO-8859-1.
TEST(EncodeCharacterTest, TheBytesOfACharacterInEachEncoding) {
  const std::vector<std::tuple<char32_t, TextEncoding, bool, std::string>> rows = {
      {0xB7, TextEncoding::kUtf8, true, "\xC2\xB7"},
      {0x1F600, TextEncoding::kUtf8, true, "\xF0\x9F\x98\x80"},
      {0xB7, TextEncoding::kCodePage437, true, "\xFA"},
      {0xB7, TextEncoding::kCodePage850, true, "\xFA"},
      {0xB7, TextEncoding::kCodePage1252, true, "\xB7"},
      {0x20AC, TextEncoding::kCodePage1252, true, "\x80"},
      {0x20AC, TextEncoding::kLatin1, false, ""},
      {0x20AC, TextEncoding::kCodePage437, false, ""},
      {0x1F600, TextEncoding::kCodePage437, false, ""},
  };
  for (const auto& [c, encoding, found, expected] : rows) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    std::string bytes;
    EXPECT_EQ(found, EncodeCharacter(c, encoding, &bytes));
    // After a false result the contents of the string are not tested, so callers should not count
    // on them.
    if (found) {
      EXPECT_EQ(expected, bytes);
    }
  }
}

}  // namespace
