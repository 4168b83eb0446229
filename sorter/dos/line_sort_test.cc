/*
 * Checks the line table sort in three ways: against orders written out by hand, against a
 * reference shaker sort on generated input, and by the bytes it writes to standard output. The
 * comparisons the sort rests on are checked too, with LineKeyGreater and FirstKeyRank held to
 * KeyGreater on full keys. Random input comes from seeded generators, and failure messages name
 * the seed or the lines with the options, so that a failing input can be found again. Tables are
 * one-based, as the sort expects, and the fixture builds the collation map before a test body
 * runs.
 */
#include "sorter/dos/line_sort.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sorter/dos/sort_key.h"
#include "testing/child_output.h"
#include "sorter/reference/sort_reference.h"
#include "textio/dos/textio.h"

namespace {

std::string TextOf(StoredLine line) { return std::string(LineView(line)); }

struct Options {
  bool ignore_quotes = false;
  bool sort_numbers = false;
};
// Both switches in every combination; the random tests run each input under all four, since quotes
// and digit runs change the keys independently.
constexpr Options kAllOptions[] = {
    {.ignore_quotes = false, .sort_numbers = false},
    {.ignore_quotes = true, .sort_numbers = false},
    {.ignore_quotes = false, .sort_numbers = true},
    {.ignore_quotes = true, .sort_numbers = true},
};

class LineSortTest : public ::testing::Test {
 protected:
  // The sort and the key functions read CollationMap, so it has to be built before any line is
  // compared.
  void SetUp() override { BuildCollationMap(); }
};

TEST_F(LineSortTest, Orders) {
  struct Case {
    const char* label = "";
    std::vector<std::string> lines = {};
    Options options = {};
    std::vector<std::string> sorted = {};
  };
  // Two rows need care. "Stra\xE1" "e" is split because a hex escape takes every hex digit after
  // it, so "\xE1e" would be one escape. In the wrapping row 2147483648 becomes -2147483648 in 32
  // signed bits and sorts first, while 4294967297 (2^32 + 1) becomes 1, ties with "1" and so stays
  // behind it.
  const Case cases[] = {
      {.label = "case and umlauts fold, equal keys keep their order",
       .lines = {"Birne", "\x8EPFEL", "Apfel", "\x84pfel"},
       .sorted = {"\x8EPFEL", "Apfel", "\x84pfel", "Birne"}},
      {.label = "sharp s sorts as SS",
       .lines = {"Strasse", "Stra\xE1" "e", "Strand", "Stras"},
       .sorted = {"Strand", "Stras", "Strasse", "Stra\xE1" "e"}},
      {.label = "digits by code", .lines = {"2", "10"}, .sorted = {"10", "2"}},
      {.label = "digits by value",
       .lines = {"10", "2"},
       .options = {.sort_numbers = true},
       .sorted = {"2", "10"}},
      {.label = "numbers inside words",
       .lines = {"x10", "x9", "x100"},
       .options = {.sort_numbers = true},
       .sorted = {"x9", "x10", "x100"}},
      {.label = "equal values keep their order",
       .lines = {"007", "7", "07"},
       .options = {.sort_numbers = true},
       .sorted = {"007", "7", "07"}},
      {.label = "after equal numbers the next character decides",
       .lines = {"a1b", "1x", "a1a", "1"},
       .options = {.sort_numbers = true},
       .sorted = {"1", "1x", "a1a", "a1b"}},
      {.label = "a run that wraps compares by its wrapped value",
       .lines = {"1", "2147483648", "4294967297"},
       .options = {.sort_numbers = true},
       .sorted = {"2147483648", "1", "4294967297"}},
      {.label = "quotes ignored: quote-only lines sort with the empty ones",
       .lines = {"Zoo", "\"Zebra\"", "Apfel", "\"\"", "Zange", "", "\xAE\xAF"},
       .options = {.ignore_quotes = true},
       .sorted = {"\"\"", "", "\xAE\xAF", "Apfel", "Zange", "\"Zebra\"", "Zoo"}},
      {.label = "quotes kept compare by their codes",
       .lines = {"`", "\xAF", "Z", "\xAE", "a", "0", "'", "\""},
       .sorted = {"\"", "'", "0", "a", "Z", "`", "\xAE", "\xAF"}},
  };
  for (const Case& c : cases) {
    LineSet set(c.lines);
    // The exchange count is dropped here; ExpectSameAsReference is where it is checked.
    SortSlots(set.table.data(), set.count(), c.options.ignore_quotes,
              c.options.sort_numbers);
    EXPECT_EQ(TextsOf(set.table), c.sorted) << c.label;
  }
}

// Pieces random lines are made of: letters in both cases, accented letters
// and sharp s with the letters they fold to, the five quote codes, NUL,
// blanks and a few other characters.
const std::vector<std::string> kPieces = {
    "a",    "A",    "b",    "B",    "s",    "S",    "ss",   "SS",   "\xE1",
    "\x84", "\x8E", "\x83", "u",    "U",    "\x81", "\x9A", "e",    "\x82",
    "\x90", " ",    " ",    "\"",   "'",    "`",    "\xAE", "\xAF", "z",
    "-",    "\x9C", std::string(1, '\0')};

// Never empty: eight times in ten 1 to 3 digits, else 9 to 22, which reaches past the ten digits
// of 2147483647, so that wrapped values are compared as well.
std::string RandomDigitRun(std::mt19937& rng) {
  // Mostly short runs; some with leading zeros, some too long for 32 bits.
  const int length = std::uniform_int_distribution<int>(0, 9)(rng) < 8
                         ? std::uniform_int_distribution<int>(1, 3)(rng)
                         : std::uniform_int_distribution<int>(9, 22)(rng);
  std::string run;
  for (int k = 0; k < length; ++k) {
    run += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(rng));
  }
  return run;
}

// Joins 0 to 8 pieces, about one in four a digit run and the others from kPieces. No pieces gives
// an empty line, which the sort has to place too.
std::string RandomLine(std::mt19937& rng) {
  const int pieces = std::uniform_int_distribution<int>(0, 8)(rng);
  std::string line;
  for (int k = 0; k < pieces; ++k) {
    if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
      line += RandomDigitRun(rng);
    } else {
      line += kPieces[std::uniform_int_distribution<size_t>(
          0, kPieces.size() - 1)(rng)];
    }
  }
  // Eight runs of 22 digits would make 176 characters, so the length is held to kMaxLineLength
  // whatever was drawn.
  if (line.size() > static_cast<size_t>(kMaxLineLength)) {
    line.resize(kMaxLineLength);
  }
  return line;
}

// The beginning of a line made before with a new tail, so that lines often
// part late, inside digit runs too.
std::string SharedPrefixLine(std::mt19937& rng,
                             const std::vector<std::string>& lines) {
  // `lines` must not be empty, for size() - 1 would wrap around. The reference stays good because
  // the caller appends to the vector after this function has returned.
  const std::string& earlier =
      lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(rng)];
  // The prefix length runs from 0, an entirely new line, to the whole earlier line, which then is
  // a prefix of the new one. A cut inside "123" can give "12" followed by other digits.
  std::string line =
      earlier.substr(0, std::uniform_int_distribution<size_t>(0, earlier.size())(rng)) +
      RandomLine(rng);
  if (line.size() > static_cast<size_t>(kMaxLineLength)) {
    line.resize(kMaxLineLength);
  }
  return line;
}

// A line read before, or a copy of one with its letters' case changed, so
// that equal keys are common.
std::string RepeatedLine(std::mt19937& rng,
                         const std::vector<std::string>& lines) {
  std::string line =
      lines[std::uniform_int_distribution<size_t>(0, lines.size() - 1)(rng)];
  for (char& c : line) {
    // Only a to z change, each with an even chance, by the ASCII distance of 32 between the cases;
    // accented letters stay as they are.
    if (c >= 'a' && c <= 'z' && rng() % 2 == 0) c = static_cast<char>(c - 32);
  }
  return line;
}

std::vector<std::string> RandomLines(std::mt19937& rng, int count) {
  std::vector<std::string> lines;
  while (static_cast<int>(lines.size()) < count) {
    const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
    // Of ten kinds five make a fresh line, two a repeated one and three a shared prefix. The first
    // line is always fresh, because the other two makers pick from lines already there.
    if (lines.empty() || kind < 5) {
      lines.push_back(RandomLine(rng));
    } else if (kind < 7) {
      lines.push_back(RepeatedLine(rng, lines));
    } else {
      lines.push_back(SharedPrefixLine(rng, lines));
    }
  }
  return lines;
}

TEST_F(LineSortTest, LineKeyGreaterAnswersAsKeyGreaterOnRandomLines) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    LineSet set(RandomLines(rng, 60));
    for (const Options& options : kAllOptions) {
      for (int a = 1; a <= set.count(); ++a) {
        // A random partner from slots 1 to count, which may be slot `a` itself; a line compared
        // with itself must not come out greater.
        const int b = 1 + static_cast<int>(rng() % set.count());
        const StoredLine first = set.table[a];
        const StoredLine second = set.table[b];
        // The full keys give the answer that the two shortcuts below are measured by.
        const bool expected = KeyGreater(
            MakeSortKey(first, options.ignore_quotes),
            MakeSortKey(second, options.ignore_quotes), options.sort_numbers);
        ASSERT_EQ(LineKeyGreater(first, second, options.ignore_quotes,
                                 options.sort_numbers),
                  expected)
            << "\"" << TextOf(first) << "\" after \"" << TextOf(second)
            << "\" /I " << options.ignore_quotes << " /N "
            << options.sort_numbers;
        // Lines whose first key characters differ sort by them.
        const int rank_first = FirstKeyRank(first, options.ignore_quotes,
                                            options.sort_numbers);
        const int rank_second = FirstKeyRank(second, options.ignore_quotes,
                                             options.sort_numbers);
        // Equal ranks settle nothing, so only differing ones are held to the full comparison.
        if (rank_first != rank_second) {
          ASSERT_EQ(rank_first > rank_second, expected)
              << "ranks of \"" << TextOf(first) << "\" and \""
              << TextOf(second) << "\" /I " << options.ignore_quotes
              << " /N " << options.sort_numbers;
        }
      }
    }
  }
}

// Holds the production sort to the reference on one input: the same
// final slots (so the same order of equal keys) and the same number of
// exchanges.
void ExpectSameAsReference(const std::vector<std::string>& lines,
                           const std::string& label) {
  for (const Options& options : kAllOptions) {
    LineSet set(lines);
    // Copied before either sort runs, so that both start from the same slots in the same order.
    std::vector<StoredLine> expected = set.table;
    const int64_t expected_exchanges =
        ReferenceShakerSort(expected.data(), set.count(),
                            options.ignore_quotes, options.sort_numbers);
    const int64_t exchanges = SortSlots(set.table.data(), set.count(),
                                        options.ignore_quotes,
                                        options.sort_numbers);
    // ASSERT_EQ leaves just this function: the remaining options are skipped, but the calling test
    // goes on with its next input.
    ASSERT_EQ(set.table, expected)
        << label << " /I " << options.ignore_quotes << " /N "
        << options.sort_numbers;
    ASSERT_EQ(exchanges, expected_exchanges)
        << label << " /I " << options.ignore_quotes << " /N "
        << options.sort_numbers;
  }
}

TEST_F(LineSortTest, SameResultAsShakerSortOnRandomInputs) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 rng(seed);
    // The range takes in 0 and 1, the tables with nothing to exchange.
    const int count = std::uniform_int_distribution<int>(0, 120)(rng);
    std::vector<std::string> lines = RandomLines(rng, count);
    const std::string label = "seed " + std::to_string(seed);
    ExpectSameAsReference(lines, label);
    // Nearly ordered and reversed input take the sort's other paths.
    LineSet ordered(lines);
    // Ordered with both options off, so under the other options the same texts can still be out of
    // order: "10" before "2" is in order here but not with sort_numbers.
    SortSlots(ordered.table.data(), ordered.count(), false, false);
    std::vector<std::string> texts = TextsOf(ordered.table);
    ExpectSameAsReference(texts, label + " ordered");
    // With no lines the modulo would divide by zero. The two indexes may coincide, which leaves
    // the texts fully ordered.
    if (count > 1) {
      std::swap(texts[rng() % count], texts[rng() % count]);
    }
    ExpectSameAsReference(texts, label + " nearly ordered");
    std::reverse(texts.begin(), texts.end());
    ExpectSameAsReference(texts, label + " reversed");
  }
}

TEST_F(LineSortTest, SameResultAsShakerSortOnLargeInputs) {
  for (unsigned seed = 1001; seed <= 1003; ++seed) {
    std::mt19937 rng(seed);
    // 700 lines have 700 * 699 / 2 = 244650 pairs, the upper limit of the exchanges counted here.
    ExpectSameAsReference(RandomLines(rng, 700), "seed " + std::to_string(seed));
  }
}

// Runs ShakerSort on `lines` in a child process whose standard output is a
// pipe, and returns the bytes it wrote there.
std::string ShakerSortOutput(const std::vector<std::string>& lines,
                             Options options) {
  const ChildOutput child = RunInChild([&] {
    char name[] = "sorting_test";
    char* argv[] = {name, nullptr};
    // An argument count of 1 stands for a command line with the program name alone.
    StartRun(1, argv);
    LineSet set(lines);
    ShakerSort(set.table.data(), set.count(), options.ignore_quotes,
               options.sort_numbers);
    EndRun();
  });
  // EXPECT_EQ because the ASSERT macros return without a value, which a function returning a
  // string cannot do.
  EXPECT_EQ(child.status, 0);
  return child.output;
}

// The lines "0001", "0002", ... up to `count`, in order.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) {
    char text[16];
    // Padding to four digits makes order by character code the same as order by number up to 9999;
    // unpadded, "10" would sort before "9".
    std::snprintf(text, sizeof text, "%04d", k);
    lines.push_back(text);
  }
  return lines;
}

// Numbered lines with the first and the last swapped and, when
// `extra_swap` is set, two neighbours in the middle swapped too. The shaker
// sort moves the last line down in its first pass (count - 1 exchanges),
// the first line up in its second (count - 2) and the two neighbours back
// in its third.
std::vector<std::string> SwappedEnds(int count, bool extra_swap) {
  std::vector<std::string> lines = Numbered(count);
  std::swap(lines.front(), lines.back());
  // For 51 lines this swaps "0026" and "0027", adding one wrong pair: 50 + 49 = 99 exchanges
  // become 100. The count must be at least 5, or the swap would touch an end.
  if (extra_swap) std::swap(lines[count / 2], lines[count / 2 + 1]);
  return lines;
}

// Every pair is in the wrong order, so `count` lines need count * (count - 1) / 2 exchanges,
// 499500 for 1000.
std::vector<std::string> Reversed(int count) {
  std::vector<std::string> lines = Numbered(count);
  std::reverse(lines.begin(), lines.end());
  return lines;
}

TEST_F(LineSortTest, ProgressMarksOnStandardOutput) {
  struct Case {
    const char* label = "";
    std::vector<std::string> lines = {};
    int64_t exchanges = 0;
  };
  const Case cases[] = {
      {.label = "no lines", .lines = {}, .exchanges = 0},
      {.label = "one line", .lines = {"only"}, .exchanges = 0},
      {.label = "two lines in order", .lines = {"a", "b"}, .exchanges = 0},
      {.label = "99 exchanges in two passes", .lines = SwappedEnds(51, false), .exchanges = 99},
      {.label = "100 exchanges in three passes", .lines = SwappedEnds(51, true), .exchanges = 100},
      {.label = "199 exchanges in two passes", .lines = SwappedEnds(101, false), .exchanges = 199},
      {.label = "200 exchanges in three passes", .lines = SwappedEnds(101, true), .exchanges = 200},
      {.label = "1000 lines reversed", .lines = Reversed(1000), .exchanges = 499500},
  };
  for (const Case& c : cases) {
    LineSet reference(c.lines);
    // Confirms the figure written in the case first, so that the marks expected below rest on a
    // checked count.
    ASSERT_EQ(ReferenceShakerSort(reference.table.data(), reference.count(),
                                  false, false),
              c.exchanges)
        << c.label;
    // Integer division gives one mark for each full hundred: 99 exchanges give none, 100 and 199
    // give one, 200 two and 499500 give 4995. Without marks an empty line still stands between the
    // two messages.
    const std::string expected = "Sorting \r\n" +
                                 std::string(c.exchanges / 100, '+') +
                                 "\r\nEnd sorting\r\n";
    EXPECT_EQ(ShakerSortOutput(c.lines, Options{}), expected) << c.label;
  }
}

}  // namespace
