// MERALDIX's Unix command line end to end: each row is one run with its
// arguments, standard input and files before, and the exact standard
// output, standard error, files after and exit status expected.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "sorter/unix/meraldix_help.h"
#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "testing/sanitizer.h"
#include "testing/test_folder.h"

namespace {

using Lines = std::vector<std::string>;

// What follows the output's name when the folder's sync fails after the
// rename.
const std::string kMayNotSurvive =
    ": holds the sorted lines, but the rename may not survive a crash: write fault\n";

// `lines`, each ended by `end`.
std::string Joined(const Lines& lines, const std::string& end) {
  // Every line gets `end`, the last one too, so Joined({"a", "b"}, "\r") is "a\rb\r" and an empty
  // list gives an empty text. A test that needs a last line without a line end therefore spells
  // its bytes out as a literal instead of calling this.
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// The LF form of a list of lines; rows about DOS text use `Dos` for the same list with CR LF. A
// row that passes one list through both, as input and as expected output, pins which line end the
// program chose.
std::string Unix(const Lines& lines) { return Joined(lines, "\n"); }

// "line 000000" (`word` and six digits of `number`).
std::string NumberedLine(const std::string& word, int number) {
  const std::string digits = std::to_string(number);
  return word + " " + std::string(6 - digits.size(), '0') + digits;
}

// Lines "line 000000" to "line NNNNNN" in reverse order.
Lines Numbered(int count) {
  // Counting down makes the input the exact reverse of its sorted order, so
  // `Reversed(Numbered(n))` is what a sort must write. With word, blank and six digits a line is
  // 11 bytes, 12 with its LF: 100000 lines are 1,200,000 bytes, which is more than 1 MiB. Several
  // rows count on that to fill a buffer of 1M.
  Lines lines;
  for (int i = count - 1; i >= 0; --i) lines.push_back(NumberedLine("line", i));
  return lines;
}

// Takes its list by value, so the caller's list keeps its order; the tests go on using the
// original as the input next to the reversed copy as the expected output.
Lines Reversed(Lines lines) {
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// Lines of equal keys told apart by case only: line i is `word` with the
// letters whose bit is set in i in capitals, `count` of them alternating
// between "apple..." and "pear...", in input order; and the same lines in
// sorted order, every equal key in input order (as -s keeps them).
Lines CaseVariants(int count) {
  // Both words have 14 letters, so the low 14 bits of i decide the text: line i and line i + 16384
  // are identical, and 80000 lines hold each text four or five times. Tests of ties by text
  // therefore meet truly equal lines as well as lines that differ in case alone.
  Lines lines;
  for (int i = 0; i < count; ++i) {
    std::string word = i % 2 == 0 ? "pearpearpearpe" : "appleappleappl";
    for (size_t bit = 0; bit < word.size(); ++bit) {
      // The arithmetic holds for small ASCII letters, which is all the two words contain. For i =
      // 3 bits 0 and 1 are set, and the line becomes "APpleappleappl".
      if ((i >> bit) & 1) word[bit] = static_cast<char>(word[bit] - 'a' + 'A');
    }
    lines.push_back(word);
  }
  return lines;
}

Lines StableSorted(const Lines& lines) {
  // Copies before sorting, so the input list can still be written to the input file of the same
  // row.
  Lines sorted = lines;
  // Compares nothing but the first letter without its case, which is the whole key only for lines
  // as `CaseVariants` makes them, where A and p separate the two words. std::stable_sort leaves
  // lines of one word in input order, the order -s promises; plain std::sort could mix them.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return std::tolower(a[0]) < std::tolower(b[0]);
  });
  return sorted;
}

// The permission bits this process's umask leaves of 0666: those of a new
// file.
unsigned NewFileMode() {
  // POSIX has no call that only reads the mask: `umask` returns the old one while setting a new
  // one, so it is set to 0 and put back at once. The mask belongs to the whole process; a file
  // made by another thread between the two calls would get too many permission bits. With a mask
  // of 022 the result is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// strace options that make the `when`th call `call` fail with `error`.
std::vector<std::string> Fail(const std::string& call, const std::string& error,
                              int when = 1) {
  // Fail("fsync", "EIO", 2) gives -e inject=fsync:error=EIO:when=2: the first fsync works, the
  // second returns EIO, later ones work again. Which step of the program a row breaks thus depends
  // on the order of its calls, so a change that adds an fsync, write or pread64 earlier moves the
  // fault to another step.
  return {"-e", "inject=" + call + ":error=" + error + ":when=" + std::to_string(when)};
}

// Given both as a file before the run and as a file after it, this states that the input must be
// left as it was. Its second line, Apple, is smaller than its first, which is why the checks of
// order on it name in.txt:2.
const FileState kFruitUnix = {"in.txt", Unix(kFruit)};
// Apple, fig, pear, each with an LF: the rows that spell the input out, such as
// "pear\nApple\nfig", expect these same bytes.
const std::string kSortedUnix = Unix(kFruitSorted);

// More than the least buffer holds: with any -S, a run goes to scratch.
const std::string kOverBuffer = Repeat("a line of text\n", 100000);

// The line that follows every mistake on the command line.
const std::string kTryHelp = "Try 'meraldix --help' for more information.\n";

// A first argument of "-" or "--" takes a row with no other option to the Unix command line. The
// rows fix three rules together: the first line end met decides the end of every line written, a
// last line without an end gets one, and with no line end anywhere it is LF. Empty input stays
// empty: no line end is added where there is no line.
TEST(MeraldixUnix, LineEnds) {
  // Literals are closed and opened again after some escapes because a hex escape takes all hex
  // digits that follow it: "\x1Afig" would read the f as part of the number, while "\x1A" "fig"
  // ends it. In the row of three inputs, b.txt has CR LF yet the lines come out with LF, and its
  // leading Ctrl-Z stays while the one at its very end goes.
  CheckRuns(MERALDIX_PATH, {
      {.label = "LF in, LF out",
       .args = {"-"}, .input = Unix(kFruit), .output = kSortedUnix, .error = ""},
      {.label = "CR LF in, CR LF out",
       .args = {"-"}, .input = Dos(kFruit), .output = Dos(kFruitSorted), .error = ""},
      {.label = "lone CR in, CR LF out",
       .args = {"-"}, .input = Joined(kFruit, "\r"), .output = Dos(kFruitSorted),
       .error = ""},
      {.label = "the first line end decides: LF, then CR LF",
       .args = {"-"}, .input = "pear\nApple\r\nfig\r", .output = kSortedUnix, .error = ""},
      {.label = "the first line end decides: CR, then LF",
       .args = {"-"}, .input = "pear\rApple\nfig\n", .output = Dos(kFruitSorted),
       .error = ""},
      {.label = "a last line without a line end gets one",
       .args = {"-"}, .input = "pear\nApple\nfig", .output = kSortedUnix, .error = ""},
      {.label = "a single line without an end: LF",
       .args = {"-"}, .input = "pear", .output = "pear\n", .error = ""},
      {.label = "empty input, empty output",
       .args = {"-"}, .input = "", .output = "", .error = ""},
      {.label = "empty lines sort first",
       .args = {"-"}, .input = "b\n\na\n\n", .output = "\n\na\nb\n", .error = ""},
      {.label = "a Ctrl-Z inside a line is a character of it",
       .args = {"-"}, .input = "pear\nApple\x1A" "fig\nzz\n",
       .output = "Apple\x1A" "fig\npear\nzz\n", .error = ""},
      {.label = "a Ctrl-Z as the last byte of each input is left out",
       .args = {"--", "a.txt", "-", "b.txt"}, .input = "fig\n\x1A",
       .before = {{"a.txt", "pear\x1A"}, {"b.txt", "\x1A" "zz\r\nApple\x1A"}},
       .output = Unix({"\x1A" "zz", "Apple", "fig", "pear"}),
       .after = {{"a.txt", "pear\x1A"}, {"b.txt", "\x1A" "zz\r\nApple\x1A"}},
       .error = ""},
      {.label = "a byte order mark is no part of the first line, and begins the output",
       .args = {"-"}, .input = "\xEF\xBB\xBF" "pear\r\nApple\r\nfig\r\n",
       .output = "\xEF\xBB\xBF" + Dos(kFruitSorted), .error = ""},
      {.label = "only the first input's mark begins the output; the others are left out",
       .args = {"--", "a.txt", "b.txt"},
       .before = {{"a.txt", "pear\n"}, {"b.txt", "\xEF\xBB\xBF" "fig\nApple\n"}},
       .output = kSortedUnix,
       .after = {{"a.txt", "pear\n"}, {"b.txt", "\xEF\xBB\xBF" "fig\nApple\n"}},
       .error = ""},
      {.label = "with -e cp437 those bytes are characters",
       .args = {"-e", "cp437"}, .input = "\xEF\xBB\xBF" "z\na\n",
       .output = "a\n\xEF\xBB\xBF" "z\n", .error = ""},
  });
}

// The order has two steps: first the keys, in which case and accents do not count, then, unless -s
// is given, the text of the lines. Rows about keys alone pass -s or use lines whose keys differ;
// the others spell out how the second step breaks the tie.
TEST(MeraldixUnix, Collation) {
  // Compare the first two rows. Both spellings of Strasse have one key. With -s the one with the
  // sharp s stays first, as it was read; without -s the plain spelling comes first, since s has
  // the smaller code point. With -n a number is compared by value, so x and 254 nines come before
  // x and 255 ones, and 007 and 7 tie and are ordered by text, 0 before 7.
  CheckRuns(MERALDIX_PATH, {
      {.label = "code page 437: umlauts as base letters, sharp s as SS, stable",
       .args = {"-s", "-e", "cp437"},
       .input = Unix({"Z\x81rich", "\x84hnlich", "Aal", "Stra\xE1" "e", "Strasse", "Strand",
                      "\x8Epfel", "apfel"}),
       .output = Unix({"Aal", "\x84hnlich", "\x8Epfel", "apfel", "Strand", "Stra\xE1" "e",
                       "Strasse", "Z\x81rich"}),
       .error = ""},
      {.label = "UTF-8: the same order; characters beyond the code page last",
       .args = {"--encoding=utf-8"},
       .input = Unix({"\xE2\x82\xAC" "uro", "Z\xC3\xBCrich", "\xC3\xA4hnlich", "Aal",
                      "Stra\xC3\x9F" "e", "Strasse", "Strand", "zz"}),
       .output = Unix({"Aal", "\xC3\xA4hnlich", "Strand", "Strasse", "Stra\xC3\x9F" "e",
                       "Z\xC3\xBCrich", "zz", "\xE2\x82\xAC" "uro"}),
       .error = ""},
      {.label = "characters of lead byte E0 (U+0800 to U+0FFF): Devanagari a, aa, then a symbol",
       .args = {"--"}, .input = Unix({"\xE0\xA4\x86", "\xE0\xA4\x85", "\xDF\xBF"}),
       .output = Unix({"\xE0\xA4\x85", "\xE0\xA4\x86", "\xDF\xBF"}), .error = ""},
      {.label = "-e utf8 read as -e utf-8",
       .args = {"-e", "UTF8"}, .input = Unix({"\xC3\x84", "b", "a"}),
       .output = Unix({"a", "\xC3\x84", "b"}), .error = ""},
      {.label = "the default: UTF-8, every letter by its base letter, three languages",
       .args = {"--"},
       .input = Unix({"\xC3\xA9t\xC3\xA9", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Zebra",
                      "\xC3\x84pfel", "Lodz", "e\xCC\x81t\xC3\xA9", "apfel", "ete"}),
       .output = Unix({"apfel", "\xC3\x84pfel", "ete", "e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9",
                       "Lodz", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "Zebra"}),
       .error = ""},
      {.label = "-s keeps equal keys in input order",
       .args = {"-s"},
       .input = Unix({"c\xC3\xB4t\xC3\xA9", "cote", "C\xC3\x94TE", "cot\xC3\xA9", "Cote"}),
       .output = Unix({"c\xC3\xB4t\xC3\xA9", "cote", "C\xC3\x94TE", "cot\xC3\xA9", "Cote"}),
       .error = ""},
      {.label = "without -s equal keys by code point, identical lines together",
       .args = {"--"},
       .input = Unix({"c\xC3\xB4t\xC3\xA9", "cote", "C\xC3\x94TE", "cot\xC3\xA9", "cote"}),
       .output = Unix({"C\xC3\x94TE", "cote", "cote", "cot\xC3\xA9", "c\xC3\xB4t\xC3\xA9"}),
       .error = ""},
      {.label = "-e cp850: the bytes as code page 850's characters, written back as read",
       .args = {"-e", "cp850"},
       .input = Unix({"Z\x81rich", "\x8Epfel", "apfel", "\x9Bre", "Ort"}),
       .output = Unix({"apfel", "\x8Epfel", "\x9Bre", "Ort", "Z\x81rich"}), .error = ""},
      {.label = "-e cp1252: quotation marks left out with -i",
       .args = {"-i", "-e", "cp1252"},
       .input = Unix({"Z\xFCrich", "\x84\xC4pfel\x93", "apfel", "\x9Cuvre", "Ort"}),
       .output = Unix({"apfel", "\x84\xC4pfel\x93", "\x9Cuvre", "Ort", "Z\xFCrich"}), .error = ""},
      {.label = "Greek: capitals with their small letters",
       .args = {"-"},
       .input = Unix({"\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1",
                      "\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1", "\xCF\x80\xCF\x8C\xCE\xBB\xCE\xB7",
                      "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"}),
       .output = Unix({"\xCE\x91\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1",
                       "\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1", "\xCF\x80\xCF\x8C\xCE\xBB\xCE\xB7",
                       "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"}),
       .error = ""},
      {.label = "-u: the first line of keys equal in any script",
       .args = {"-u"},
       .input = Unix({"\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",
                      "\xEF\xBC\xA1\xEF\xBD\x82", "Ab"}),
       .output = Unix({"\xEF\xBC\xA1\xEF\xBD\x82", "\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"}),
       .error = ""},
      {.label = "letters of every script before the symbols, the symbols by code point",
       .args = {"--"},
       .input = Unix({"\xC2\xA7", "\xD0\x96", "\xC3\xBE", "z", "\xC2\xA4"}),
       .output = Unix({"z", "\xC3\xBE", "\xD0\x96", "\xC2\xA4", "\xC2\xA7"}), .error = ""},
      {.label = "-c checks the same order: Greek in order",
       .args = {"-c"},
       .input = Unix({"\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1", "\xCE\xB2\xCE\xAE\xCF\x84\xCE\xB1",
                      "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"}),
       .output = "", .error = ""},
      {.label = "-c: a capital omega before alpha is out of order",
       .args = {"-c"},
       .input = Unix({"\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1", "\xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1"}),
       .output = "", .status = 1,
       .error = "meraldix: -:2: disorder: \xCE\xB1\xCE\xBB\xCF\x86\xCE\xB1\n"},
      {.label = "-n: decimal digits of any script by their value",
       .args = {"-n"},
       .input = Unix({"\xD9\xA1\xD9\xA2", "\xEF\xBC\x99", "\xE0\xA5\xA7\xE0\xA5\xA6\xE0\xA5\xA6", "11"}),
       .output = Unix({"\xEF\xBC\x99", "11", "\xD9\xA1\xD9\xA2", "\xE0\xA5\xA7\xE0\xA5\xA6\xE0\xA5\xA6"}),
       .error = ""},
      {.label = "-e latin1",
       .args = {"--encoding=latin1"}, .input = Unix({"\xD8resund", "Oslo", "\xC5re", "Are"}),
       .output = Unix({"Are", "\xC5re", "\xD8resund", "Oslo"}), .error = ""},
      {.label = "a byte code page 1252 leaves undefined: nothing written",
       .args = {"-e", "cp1252"}, .input = "a\nb\x81\n", .output = "", .status = 2,
       .error = "meraldix: -:2: a byte the code page leaves undefined\n"},
      {.label = "-i leaves out the quotation marks of Unicode",
       .args = {"-i"},
       .input = Unix({"\xE2\x80\x9CZebra\xE2\x80\x9D", "apple", "\xE2\x80\x9E" "Bahn\xE2\x80\x9C",
                      "\xE2\x80\xB9" "cela\xE2\x80\xBA", "\xE3\x80\x8C" "d\xE3\x80\x8D"}),
       .output = Unix({"apple", "\xE2\x80\x9E" "Bahn\xE2\x80\x9C", "\xE2\x80\xB9" "cela\xE2\x80\xBA",
                       "\xE3\x80\x8C" "d\xE3\x80\x8D", "\xE2\x80\x9CZebra\xE2\x80\x9D"}),
       .error = ""},
      {.label = "without -i quotes count by their codes",
       .args = {"-e", "cp437"}, .input = Unix({"zebra", "\"Zebra\"", "apple"}),
       .output = Unix({"\"Zebra\"", "apple", "zebra"}), .error = ""},
      {.label = "-i leaves the quotes out",
       .args = {"-i", "-e", "cp437"},
       .input = Unix({"zebra", "\"Zebra\"", "apple", "\xAE\xAF", ""}),
       .output = Unix({"", "\xAE\xAF", "apple", "\"Zebra\"", "zebra"}), .error = ""},
      {.label = "without -n digits one by one",
       .args = {"-"}, .input = Unix({"x9", "x10"}), .output = Unix({"x10", "x9"}),
       .error = ""},
      {.label = "-n: exact values beyond 64 bits, leading zeros count for nothing",
       .args = {"-n"},
       .input = Unix({"123456789012345678901234567890", "x10", "007", "4294967296",
                      "123456789012345678901234567889", "7", "x9", "2147483648"}),
       .output = Unix({"007", "7", "2147483648", "4294967296",
                       "123456789012345678901234567889", "123456789012345678901234567890",
                       "x9", "x10"}),
       .error = ""},
      {.label = "-n: digit runs of 254, 255 and 256 digits, where the key's count grows",
       .args = {"-n", "-e", "cp437"},
       .input = Unix({"x" + std::string(256, '1'), "x" + std::string(255, '9'),
                      "x" + std::string(255, '1'), "x" + std::string(254, '9')}),
       .output = Unix({"x" + std::string(254, '9'), "x" + std::string(255, '1'),
                       "x" + std::string(255, '9'), "x" + std::string(256, '1')}),
       .error = ""},
      {.label = "-in combined",
       .args = {"-in"}, .input = Unix({"\"10\"", "9"}), .output = Unix({"9", "\"10\""}),
       .error = ""},
      {.label = "very long lines",
       .args = {"-"},
       .input = Unix({std::string(200000, 'b'), std::string(200000, 'a') + "z",
                      std::string(200000, 'A')}),
       .output = Unix({std::string(200000, 'A'), std::string(200000, 'a') + "z",
                       std::string(200000, 'b')}),
       .error = ""},
  });
}

TEST(MeraldixUnix, SeveralInputs) {
  // The last two rows begin with a file name and still belong to the Unix command line, because a
  // later word begins with "-". Their exact output shows it: the DOS command line would print its
  // banner, which the rows at `HelpVersionAndTheDosCommandLine` expect. "--" works the other way
  // and turns the word -n into a file name.
  CheckRuns(MERALDIX_PATH, {
      {.label = "two files sorted together, equal keys in input order with -s",
       .args = {"-s", "a.txt", "b.txt"},
       .before = {{"a.txt", "pear\nAPPLE\n"}, {"b.txt", "apple\nfig"}},
       .output = Unix({"APPLE", "apple", "fig", "pear"}),
       .after = {{"a.txt", "pear\nAPPLE\n"}, {"b.txt", "apple\nfig"}},
       .error = ""},
      {.label = "standard input among them as -",
       .args = {"--stable", "a.txt", "-", "b.txt"}, .input = "apple\n",
       .before = {{"a.txt", "Apple\n"}, {"b.txt", "APPLE\n"}},
       .output = Unix({"Apple", "apple", "APPLE"}),
       .after = {{"a.txt", "Apple\n"}, {"b.txt", "APPLE\n"}},
       .error = ""},
      {.label = "-- ends the options: a file named -n",
       .args = {"--", "-n"}, .before = {{"-n", Unix(kFruit)}}, .output = kSortedUnix,
       .after = {{"-n", Unix(kFruit)}}, .error = ""},
      {.label = "options after the files",
       .args = {"-", "in.txt", "-n"}, .input = "x10\n", .before = {{"in.txt", "x9\n"}},
       .output = Unix({"x9", "x10"}), .after = {{"in.txt", "x9\n"}}, .error = ""},
      {.label = "an option after the files is the Unix command line",
       .args = {"in.txt", "-o", "out.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .error = ""},
      {.label = "a lone - after the files is the Unix command line",
       .args = {"in.txt", "-"}, .input = "apple\n", .before = {kFruitUnix},
       .output = Unix({"Apple", "apple", "fig", "pear"}), .after = {kFruitUnix}, .error = ""},
  });
}

// Status 1 is a verdict on the input, status 2 means no verdict could be given, as with the
// invalid line in the last row. The message names the later of the two lines that are the wrong
// way round, with its number counted from 1 within its own file, so a disorder just past a
// boundary is b.txt:1.
TEST(MeraldixUnix, Check) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "in order: nothing written, status 0",
       .args = {"-c"}, .input = kSortedUnix, .output = "", .error = ""},
      {.label = "equal keys in order of their text",
       .args = {"--check"}, .input = Unix({"APPLE", "Apple", "apple", "apple"}),
       .output = "", .error = ""},
      {.label = "equal keys in another order are out of order",
       .args = {"--check"}, .input = Unix({"c\xC3\xB4t\xC3\xA9", "cote", "cot\xC3\xA9"}),
       .output = "", .status = 1, .error = "meraldix: -:2: disorder: cote\n"},
      {.label = "a byte order mark is no part of the first line checked",
       .args = {"-c"}, .input = "\xEF\xBB\xBF" "b\nc\n\x1A", .output = "", .error = ""},
      {.label = "with -s equal keys in any order are in order",
       .args = {"-cs"}, .input = Unix({"c\xC3\xB4t\xC3\xA9", "cote", "cot\xC3\xA9"}),
       .output = "", .error = ""},
      {.label = "out of order: the first line out of order, status 1",
       .args = {"-c", "in.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {kFruitUnix}, .status = 1,
       .error = "meraldix: in.txt:2: disorder: Apple\n"},
      {.label = "across two files: counted in the second",
       .args = {"-c", "a.txt", "b.txt"},
       .before = {{"a.txt", "apple\npear\n"}, {"b.txt", "zebra\r\nfig\r\n"}},
       .output = "", .after = {{"a.txt", "apple\npear\n"}, {"b.txt", "zebra\r\nfig\r\n"}},
       .status = 1, .error = "meraldix: b.txt:2: disorder: fig\n"},
      {.label = "the disorder exactly where the second file begins",
       .args = {"-c", "a.txt", "b.txt"},
       .before = {{"a.txt", "apple\npear\n"}, {"b.txt", "fig\nzebra\n"}},
       .output = "", .after = {{"a.txt", "apple\npear\n"}, {"b.txt", "fig\nzebra\n"}},
       .status = 1, .error = "meraldix: b.txt:1: disorder: fig\n"},
      {.label = "in order across the boundary, the first file's last line unended",
       .args = {"-c", "a.txt", "b.txt"},
       .before = {{"a.txt", "apple\nFIG"}, {"b.txt", "fig\npear\n"}},
       .output = "", .after = {{"a.txt", "apple\nFIG"}, {"b.txt", "fig\npear\n"}},
       .error = ""},
      {.label = "-n changes the order checked",
       .args = {"-cn"}, .input = Unix({"x9", "x10"}), .output = "", .error = ""},
      {.label = "standard input is named -",
       .args = {"-c"}, .input = Unix({"x9", "x10"}), .output = "", .status = 1,
       .error = "meraldix: -:2: disorder: x10\n"},
      {.label = "invalid UTF-8 while checking",
       .args = {"-c", "-e", "utf-8"}, .input = "a\n\xC3\n", .output = "", .status = 2,
       .error = "meraldix: -:2: invalid UTF-8\n"},
  });
}

// Each row states the files after the run next to the message, so a refusal that had already made
// or emptied an output would show. Mistakes in the command line itself end with `kTryHelp`;
// troubles with files and data do not.
TEST(MeraldixUnix, Errors) {
  // Some rows name a missing input beside a bad output: the message must be about the output,
  // which shows it is looked at first. The buffer rows come in pairs: -T none is harmless while
  // the lines fit, and trouble once a run must be written. 100000 lines are 1,200,000 bytes of
  // text, more than the 1,048,576 of -S 1024; 50000 lines are well within -S 4096.
  CheckRuns(MERALDIX_PATH, {
      {.label = "an input that does not exist: nothing written",
       .args = {"--", "in.txt", "nope.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: nope.txt: file not found\n"},
      {.label = "a folder as input",
       .args = {"--", "sub"}, .before = {{"sub/"}}, .output = "", .after = {{"sub/"}},
       .status = 2, .error = "meraldix: sub: is a folder\n"},
      {.label = "invalid UTF-8: the file and line, nothing written",
       .args = {"-e", "utf-8", "in.txt"}, .before = {{"in.txt", "a\r\nb\r\n\xFF\r\n"}},
       .output = "", .after = {{"in.txt", "a\r\nb\r\n\xFF\r\n"}}, .status = 2,
       .error = "meraldix: in.txt:3: invalid UTF-8\n"},
      {.label = "invalid UTF-8 in the second input, past a run written to disk",
       .args = {"-e", "utf-8", "-S", "1b", "-T", ".", "a.txt", "b.txt"},
       .before = {{"a.txt", kOverBuffer}, {"b.txt", "c\nd\n\xE9t\xE9\n"}},
       .output = "", .after = {{"a.txt", kOverBuffer}, {"b.txt", "c\nd\n\xE9t\xE9\n"}},
       .status = 2, .error = "meraldix: b.txt:3: invalid UTF-8\n"},
      {.label = "UTF-8 is the default: a code page 437 file needs -e, nothing written",
       .args = {"-o", "out.txt", "in.txt"}, .before = {{"in.txt", "z\n\x84pfel\n"}},
       .output = "", .after = {{"in.txt", "z\n\x84pfel\n"}}, .status = 2,
       .error = "meraldix: in.txt:2: invalid UTF-8 (a file in an 8-bit code page needs -e "
                "and its name, such as -e cp437)\n"},
      {.label = "an overlong form is invalid UTF-8",
       .args = {"-e", "utf-8"}, .input = "\xC0\xAF\n", .output = "", .status = 2,
       .error = "meraldix: -:1: invalid UTF-8\n"},
      {.label = "an unknown option",
       .args = {"-x"}, .output = "", .status = 2,
       .error = "meraldix: unknown option '-x'\n" + kTryHelp},
      {.label = "an unknown long option",
       .args = {"--reversed"}, .output = "", .status = 2,
       .error = "meraldix: unknown option '--reversed'\n" + kTryHelp},
      {.label = "a long option given a value it does not take: named as typed",
       .args = {"--merge=1"}, .output = "", .status = 2,
       .error = "meraldix: option '--merge' takes no value\n" + kTryHelp},
      {.label = "an abbreviated long option with a value: named as typed",
       .args = {"--num=1", "in.txt"}, .output = "", .status = 2,
       .error = "meraldix: option '--num' takes no value\n" + kTryHelp},
      {.label = "an unknown letter inside a word, after a long option",
       .args = {"--numbers", "-xn"}, .output = "", .status = 2,
       .error = "meraldix: unknown option '-x'\n" + kTryHelp},
      {.label = "-c with -o: refused, nothing made",
       .args = {"-c", "-o", "out.txt", "in.txt"}, .before = {kFruitUnix},
       .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: options -c and -o cannot go together: -c writes nothing\n" +
                kTryHelp},
      {.label = "a second -o of another name: refused, nothing made",
       .args = {"-o", "a.txt", "-o", "b.txt", "in.txt"}, .before = {kFruitUnix},
       .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: multiple output files: 'a.txt' and 'b.txt'\n" + kTryHelp},
      {.label = "the same -o twice: one output",
       .args = {"-o", "out.txt", "--output=out.txt", "in.txt"}, .before = {kFruitUnix},
       .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .error = ""},
      {.label = "-e latin-1 as latin1 and iso-8859-1",
       .args = {"-e", "latin-1"}, .input = "z\n\xE9t\xE9\nf\n",
       .output = "\xE9t\xE9\nf\nz\n", .error = ""},
      {.label = "an empty output name: refused, nothing written",
       .args = {"-o", "", "in.txt"}, .before = {kFruitUnix}, .after = {kFruitUnix},
       .status = 2, .error = "meraldix: an empty output file name\n" + kTryHelp},
      {.label = "an option without its value",
       .args = {"-", "--encoding"}, .output = "", .status = 2,
       .error = "meraldix: option '--encoding' needs a value\n" + kTryHelp},
      {.label = "an unknown encoding",
       .args = {"-e", "latin9"}, .output = "", .status = 2,
       .error = "meraldix: unknown encoding 'latin9' (utf-8, cp437, cp850, cp1252 or latin1)\n" +
                kTryHelp},
      {.label = "a buffer size that is no size",
       .args = {"-S", "12X"}, .output = "", .status = 2,
       .error = "meraldix: invalid buffer size '12X'\n" + kTryHelp},
      {.label = "--parallel of 0 threads",
       .args = {"--parallel=0"}, .output = "", .status = 2,
       .error = "meraldix: invalid number of threads '0'\n" + kTryHelp},
      {.label = "--parallel beyond 64 threads",
       .args = {"--parallel", "65"}, .output = "", .status = 2,
       .error = "meraldix: invalid number of threads '65'\n" + kTryHelp},
      {.label = "a buffer size of 0",
       .args = {"-S", "0"}, .output = "", .status = 2,
       .error = "meraldix: invalid buffer size '0'\n" + kTryHelp},
      {.label = "a buffer size without a unit is in K: 4096, 1.4 MB of lines need no temporary file",
       .args = {"-S", "4096", "-T", "none", "in.txt"},
       .before = {{"in.txt", Unix(Numbered(50000))}}, .output = Unix(Reversed(Numbered(50000))),
       .after = {{"in.txt", Unix(Numbered(50000))}}, .error = ""},
      {.label = "a buffer size without a unit is in K, no more: 1024, 2.8 MB of lines need one",
       .args = {"-S", "1024", "-T", "none", "in.txt"},
       .before = {{"in.txt", Unix(Numbered(100000))}}, .output = "",
       .after = {{"in.txt", Unix(Numbered(100000))}}, .status = 2,
       .error = "meraldix: temporary file in none: path not found\n"},
      {.label = "an output in a folder that does not exist: nothing made",
       .args = {"-o", "none/out.txt", "in.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: none/out.txt: path not found\n"},
      {.label = "a folder as output",
       .args = {"-o", "sub", "in.txt"}, .before = {kFruitUnix, {"sub/"}}, .output = "",
       .after = {kFruitUnix, {"sub/"}}, .status = 2,
       .error = "meraldix: sub: is a folder\n"},
      {.label = "an output in a missing folder is refused before the input is read",
       .args = {"-o", "none/out.txt", "nope.txt"}, .output = "", .status = 2,
       .error = "meraldix: none/out.txt: path not found\n"},
      {.label = "an output that may not be replaced is refused before the input is read",
       .args = {"-o", "out.txt", "nope.txt"}, .before = {{"out.txt", "old\n", 0444}},
       .output = "", .after = {{"out.txt", "old\n", 0444}}, .status = 2,
       .windows_differs = "a read-only file", .error = "meraldix: out.txt: access denied\n"},
      {.label = "an input that fails: the output keeps what it had",
       .args = {"-o", "out.txt", "in.txt", "nope.txt"},
       .before = {kFruitUnix, {"out.txt", "old\n"}}, .output = "",
       .after = {kFruitUnix, {"out.txt", "old\n"}}, .status = 2,
       .error = "meraldix: nope.txt: file not found\n"},
      {.label = "a temporary folder that does not exist, when one is needed",
       .args = {"-S", "1b", "-T", "none"}, .input = kOverBuffer, .output = "", .status = 2,
       .error = "meraldix: temporary file in none: path not found\n"},
      {.label = "-S 1b is raised to the least buffer: no temporary file needed",
       .args = {"-S", "1b", "-T", "none"}, .input = Unix(kFruit), .output = kSortedUnix,
       .error = ""},
      {.label = "a temporary folder that does not exist, when none is needed",
       .args = {"-T", "none"}, .input = Unix(kFruit), .output = kSortedUnix, .error = ""},
      {.label = "an output that fills during the merge of runs: the output's trouble",
       .args = {"-S", "1M", "-T", ".", "-o", "/dev/full", "-"},
       .input = Repeat("a line of text\n", 200000), .output = "", .status = 2,
       .windows_differs = "a POSIX device path", .error = "meraldix: /dev/full: disk full\n"},
  });
}

// Where the lines go cannot take them: a closed standard output is trouble,
// a pipe whose reader has gone ends the run as it ends every filter.
TEST(MeraldixUnix, StandardOutputClosed) {
  // In the pipe rows the reader takes `output_limit` bytes and leaves: "a line" is those six
  // bytes. The 200000 lines are 3,000,000 bytes, far more than a pipe holds by default on Linux,
  // so the program must still be writing when the reader is gone. The status expected is 128 plus
  // the signal's number, the shell's way of telling a death by signal.
  CheckRuns(MERALDIX_PATH, {
      {.label = "standard output closed before the run: trouble, nothing thrown away",
       .args = {"--", "in.txt"}, .before = {kFruitUnix}, .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: standard output: invalid handle\n", .output_closed = true},
      {.label = "standard output closed, the input empty: still trouble",
       .args = {"-"}, .input = "", .status = 2,
       .error = "meraldix: standard output: invalid handle\n", .output_closed = true},
      {.label = "standard output closed, -o /dev/stdout: trouble",
       .args = {"-o", "/dev/stdout", "in.txt"}, .before = {kFruitUnix}, .after = {kFruitUnix},
       .status = 2, .error = "meraldix: /dev/stdout: invalid handle\n",
       .output_closed = true},
      {.label = "standard output closed, -o a file: done",
       .args = {"-o", "out.txt", "in.txt"}, .before = {kFruitUnix},
       .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .error = "", .output_closed = true},
      {.label = "standard output closed, --check: nothing to write",
       .args = {"-c", "in.txt"}, .before = {kFruitUnix}, .after = {kFruitUnix}, .status = 1,
       .error = "meraldix: in.txt:2: disorder: Apple\n", .output_closed = true},
      {.label = "a closed pipe ends the run quietly, by SIGPIPE",
       .args = {"-"}, .input = Repeat("a line of text\n", 200000),
       .output = "a line", .status = 128 + SIGPIPE, .output_limit = 6,
       .windows_differs = "Windows has no SIGPIPE; its pipes report a closed reader otherwise",
       .error = ""},
      {.label = "a closed pipe through -o /dev/stdout: the same",
       .args = {"-o", "/dev/stdout", "-"}, .input = Repeat("a line of text\n", 200000),
       .output = "a line", .status = 128 + SIGPIPE, .output_limit = 6,
       .windows_differs = "a POSIX device path", .error = ""},
      {.label = "standard output closed early while runs are merged: its own fault",
       .args = {"-S", "1b", "-T", "tmp"}, .input = kOverBuffer + kOverBuffer,
       .before = {{"tmp/"}}, .output = "a line", .after = {{"tmp/"}},
       .status = 128 + SIGPIPE, .output_limit = 6,
       .windows_differs = "Windows has no SIGPIPE; its pipes report a closed reader otherwise",
       .error = ""},
  });
}

// A standard input closed when the run starts is trouble wherever it is
// read (-, no FILE, -c, -m), not an empty input: nothing is written and an
// -o file keeps what it had. A folder there is told as one.
TEST(MeraldixUnix, StandardInputClosedOrAFolder) {
  // A descriptor that is closed or a folder is told as "standard input", while faults in the lines
  // read from it are told under the name "-", as in the other tests.
  const std::string closed = "meraldix: standard input: invalid handle\n";
  // The file has contents of its own so that the rows can tell three outcomes apart: kept as it
  // was, replaced with the sorted lines, or replaced with nothing.
  const FileState keep = {"keep.txt", "keep\n"};
  // The null device row is the counterpart of the closed ones: it is a readable, empty input, so
  // keep.txt is replaced and ends up empty. A program that took a closed descriptor for an empty
  // input would do the same to the file in the first row, where it must stay.
  CheckRuns(MERALDIX_PATH, {
      {.label = "-o onto a file from a closed standard input: the file kept",
       .args = {"-o", "keep.txt", "-"}, .before = {keep}, .after = {keep}, .status = 2,
       .input_kind = InputKind::kClosed, .error = closed},
      {.label = "no FILE: standard input closed",
       .args = {"-r"}, .status = 2, .input_kind = InputKind::kClosed, .error = closed},
      {.label = "standard input among other inputs: nothing written",
       .args = {"--", "in.txt", "-"}, .before = {kFruitUnix}, .after = {kFruitUnix},
       .status = 2, .input_kind = InputKind::kClosed, .error = closed},
      {.label = "-c: no verdict of order on a closed standard input",
       .args = {"-c"}, .status = 2, .input_kind = InputKind::kClosed, .error = closed},
      {.label = "-m with standard input after a file, into -o: the file kept",
       .args = {"-m", "-o", "keep.txt", "in.txt", "-"}, .before = {kFruitUnix, keep},
       .after = {kFruitUnix, keep}, .status = 2, .input_kind = InputKind::kClosed,
       .error = closed},
      {.label = "the null device as standard input is an empty input",
       .args = {"-o", "keep.txt", "-"}, .before = {keep}, .after = {{"keep.txt", ""}},
       .input_kind = InputKind::kDevNull, .error = ""},
      {.label = "a folder as standard input: said so, the -o file kept",
       .args = {"-o", "keep.txt"}, .before = {keep}, .after = {keep}, .status = 2,
       .input_kind = InputKind::kFolder, .error = "meraldix: standard input: is a folder\n"},
      {.label = "a folder as standard input of -c",
       .args = {"-c", "-"}, .before = {keep}, .after = {keep}, .status = 2,
       .input_kind = InputKind::kFolder, .error = "meraldix: standard input: is a folder\n"},
  });
}

// A name is shown so that it cannot forge a line or reach the terminal as
// a command: a backslash as \\, a line end as \n, other controls as \xHH.
TEST(MeraldixUnix, NamesInMessagesAreEscaped) {
  // Printed as it stands, this name would break the message in two, and the first half would read
  // like a report of disorder in in.txt. The row that uses it expects the line end as the two
  // characters \n, so that the whole message stays on one line.
  const std::string forged = "in.txt:1: disorder: x\nreal.txt";
  // The expected texts are escaped twice, once for C++ and once for the program: "\\x1B" in the
  // source is the four characters \x1B in the message. A line end has a form of its own, while a
  // tab is written as \x09. The backslash is doubled so that a name that holds a backslash and an
  // n cannot be taken for one with a line end.
  CheckRuns(MERALDIX_PATH, {
      {.label = "a line end, a backslash and an escape in a missing name",
       .args = {"--", "a\nb\\c\x1B[2J"}, .status = 2,
       .windows_differs = "Windows names cannot hold these",
       .error = "meraldix: a\\nb\\\\c\\x1B[2J: file not found\n"},
      {.label = "a name with a line end in the disorder message",
       .args = {"-c", "--", forged}, .before = {{forged, "b\na\n"}},
       .after = {{forged, "b\na\n"}}, .status = 1,
       .windows_differs = "Windows names cannot hold these",
       .error = "meraldix: in.txt:1: disorder: x\\nreal.txt:2: disorder: a\n"},
      {.label = "a folder with a tab as the output",
       .args = {"-o", "a\tb", "in.txt"}, .before = {kFruitUnix, {"a\tb/"}},
       .after = {kFruitUnix, {"a\tb/"}}, .status = 2,
       .windows_differs = "Windows names cannot hold these",
       .error = "meraldix: a\\x09b: is a folder\n"},
      {.label = "invalid UTF-8 in a name: each stray byte escaped",
       .args = {"--", "bad\xFF\xE2\x82.txt"}, .status = 2,
       .windows_differs = "Windows names are code page 437 characters",
       .error = "meraldix: bad\\xFF\\xE2\\x82.txt: file not found\n"},
      {.label = "a C1 control (CSI) in -t: escaped",
       .args = {"-t", "\xC2\x9B" "2J"}, .status = 2,
       .windows_differs = "Windows words are code page 437 characters",
       .error = "meraldix: the field separator must be one character: '\\xC2\\x9B" "2J'\n" +
                kTryHelp},
      {.label = "controls in the line a disorder message quotes",
       .args = {"-c"}, .input = "b\n\x1B[2J\xC2\x85" "a\n", .status = 1,
       .windows_differs = "Windows words are code page 437 characters",
       .error = "meraldix: -:2: disorder: \\x1B[2J\\xC2\\x85" "a\n"},
      {.label = "controls in a refused key and encoding",
       .args = {"-k", "1\x1B"}, .status = 2,
       .error = "meraldix: stray character in the field: invalid field specification "
                "'1\\x1B'\n" + kTryHelp},
  });
}

// An output file is written beside its place, synced, renamed over the old one, and then its
// folder is synced. The rows break these steps one after another: up to the rename a failure must
// leave the old output and no other file, after it the sorted text is in place and the run still
// ends with 2.
TEST(MeraldixUnix, OutputFile) {
  // With LF this is 1,200,000 bytes, with CR LF 1,300,000. The file size limit of 1,250,000 in the
  // row of merged runs lies between the two, so the runs can be written and the output cannot. A
  // change to the number of lines has to move that limit too.
  const Lines lines = Numbered(100000);
  // fsync is called on the output first and on its folder second. Fail("fsync", "EIO") therefore
  // hits the output, and the old text is kept, while the same with 2 hits the folder, and the new
  // text is there. In the row for sub, strace's -P limits the fault to calls on that folder, so no
  // count is needed.
  CheckRuns(MERALDIX_PATH, {
      {.label = "-o makes a new file; nothing on standard output",
       .args = {"-o", "out.txt", "in.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .error = ""},
      {.label = "-o onto its own input replaces it whole",
       .args = {"--output=in.txt", "in.txt"}, .before = {kFruitUnix}, .output = "",
       .after = {{"in.txt", kSortedUnix}}, .error = ""},
      {.label = "-o onto one of several inputs, through an external merge",
       .args = {"-S", "1K", "-T", "tmp", "-o", "b.txt", "a.txt", "b.txt"},
       .before = {{"tmp/"}, {"a.txt", Unix({"pear", "fig"})}, {"b.txt", Unix(lines)}},
       .output = "",
       .after = {{"tmp/"}, {"a.txt", Unix({"pear", "fig"})},
                 {"b.txt", Unix([&] {
                    // Builds the expected text without sorting: the 100000 numbered lines in
                    // rising order, with fig put before them and pear after them, since f comes
                    // before l and p after it. The two words come from a.txt, so the row fails if
                    // either input is lost when b.txt is replaced.
                    Lines all = Reversed(lines);
                    all.push_back("pear");
                    all.insert(all.begin(), "fig");
                    return all;
                  }())}},
       .error = ""},
      {.label = "a full disk while the output is written: status 2, the old output kept",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"},
       .before = {{"in.txt", Unix(lines)}, {"out.txt", "old\n"}}, .output = "",
       .after = {{"in.txt", Unix(lines)}, {"out.txt", "old\n"}}, .status = 2,
       .file_size_limit = 1000,
       .error = "meraldix: out.txt: disk full\n"},
      // The runs hold LF line ends, the output CR LF: the limit lets the
      // one scratch file that holds every run through, not the output.
      {.label = "a full disk while the merged runs are written: no output made, nothing left",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Dos(lines)}}, .output = "",
       .after = {{"tmp/"}, {"in.txt", Dos(lines)}}, .status = 2, .file_size_limit = 1250000,
       .error = "meraldix: out.txt: disk full\n"},
      {.label = "the output's sync fails: status 2, the old output kept, nothing left",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"},
       .before = {kFruitUnix, {"out.txt", "old\n"}}, .output = "",
       .after = {kFruitUnix, {"out.txt", "old\n"}}, .status = 2,
       .error = "meraldix: out.txt: write fault\n", .strace = Fail("fsync", "EIO")},
      {.label = "a new output's sync finds the disk full: no output made",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"}, .before = {kFruitUnix},
       .output = "", .after = {kFruitUnix}, .status = 2,
       .error = "meraldix: out.txt: disk full\n", .strace = Fail("fsync", "ENOSPC")},
      {.label = "the folder's sync fails after the rename: status 2, the sorted text in place",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"},
       .before = {kFruitUnix, {"out.txt", "old\n"}}, .output = "",
       .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .status = 2,
       .error = "meraldix: out.txt" + kMayNotSurvive, .strace = Fail("fsync", "EIO", 2)},
      {.label = "the folder's sync fails after a new output is named: status 2",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"}, .before = {kFruitUnix},
       .output = "", .after = {kFruitUnix, {"out.txt", kSortedUnix}}, .status = 2,
       .error = "meraldix: out.txt" + kMayNotSurvive, .strace = Fail("fsync", "EIO", 2)},
      {.label = "the folder's sync fails after the input is replaced in place: status 2",
       .args = {"-e", "cp437", "-o", "in.txt", "in.txt"}, .before = {kFruitUnix},
       .output = "", .after = {{"in.txt", kSortedUnix}}, .status = 2,
       .error = "meraldix: in.txt" + kMayNotSurvive, .strace = Fail("fsync", "EIO", 2)},
      {.label = "the sync of the output's own folder fails: status 2, the sorted text in place",
       .args = {"-e", "cp437", "-o", "sub/out.txt", "in.txt"},
       .before = {kFruitUnix, {"sub/"}}, .output = "",
       .after = {kFruitUnix, {"sub/"}, {"sub/out.txt", kSortedUnix}}, .status = 2,
       .error = "meraldix: sub/out.txt" + kMayNotSurvive,
       .strace = {"-P", "sub", "-e", "inject=fsync:error=EIO"}},
      {.label = "a new output gets the permission bits the umask leaves",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"}, .before = {kFruitUnix},
       .output = "", .after = {kFruitUnix, {"out.txt", kSortedUnix, NewFileMode()}},
       .windows_differs = "Windows files have no permission bits", .error = ""},
      {.label = "the set-group-id bit kept across the replacement",
       .args = {"-e", "cp437", "-o", "in.txt", "in.txt"},
       .before = {{"in.txt", Unix(kFruit), 02664}}, .output = "",
       .after = {{"in.txt", kSortedUnix, 02664}},
       .windows_differs = "Windows files have no permission bits", .error = ""},
      {.label = "the sticky bit kept across the replacement",
       .args = {"-e", "cp437", "-o", "out.txt", "in.txt"},
       .before = {kFruitUnix, {"out.txt", "old\n", 01644}}, .output = "",
       .after = {kFruitUnix, {"out.txt", kSortedUnix, 01644}},
       .windows_differs = "Windows files have no permission bits", .error = ""},
  });
}

// An output in a folder the runner may not add a file to is refused before
// any input is read, by the reason the file beside it would fail with.
// Root may add files anywhere: testing/shared_machine_test.cc runs the same
// as another user.
TEST(MeraldixUnix, AnOutputInAClosedFolderIsRefusedBeforeReading) {
  // The permission bits of a folder do not bind root: the file would be made, and neither row
  // would meet its refusal.
  if (geteuid() == 0) GTEST_SKIP() << "root may add a file to any folder";
  // A name that ends in "/" is a folder, and its third member is its mode; the same entry before
  // and after shows that nothing was added to it. In the first row the input does not exist
  // either: a program that opened inputs first would answer that nope.txt was not found.
  CheckRuns(MERALDIX_PATH, {
      {.label = "a folder of mode 0555: access denied, the missing input never opened",
       .args = {"-o", "closed/out.txt", "nope.txt"}, .before = {{"closed/", "", 0555}},
       .output = "", .after = {{"closed/", "", 0555}}, .status = 2,
       .windows_differs = "a folder's access list is looked at only by making the file",
       .error = "meraldix: closed: access denied (no new file can be made in this folder for "
                "closed/out.txt)\n"},
      {.label = "a folder of mode 0555 and a long input: nothing sorted, nothing made",
       .args = {"-o", "closed/out.txt", "in.txt"},
       .before = {{"closed/", "", 0555}, {"in.txt", Unix(Numbered(100000))}}, .output = "",
       .after = {{"closed/", "", 0555}, {"in.txt", Unix(Numbered(100000))}}, .status = 2,
       .windows_differs = "a folder's access list is looked at only by making the file",
       .error = "meraldix: closed: access denied (no new file can be made in this folder for "
                "closed/out.txt)\n"},
  });
}

// An output name that reaches a descriptor the run holds is written
// through that descriptor, at its position, as a pipe is: never replaced
// by name. Each row is a shell script run with the program as "$1".
TEST(MeraldixUnix, OutputThroughAHeldDescriptor) {
  // The scripts rely on /dev/fd, /proc/self/fd and a POSIX shell's redirections, which a program
  // run under wine does not see as its own descriptors.
  if (UnderWine()) GTEST_SKIP() << "POSIX descriptor names";
  // `output` is what the whole script writes to its standard output and `status` is the shell's.
  // Most rows leave `status` out and get the 0 of its initializer.
  struct Case {
    std::string label, script;
    std::vector<FileState> before;
    std::string output;
    std::vector<FileState> after;
    int status = 0;
  };
  // The program runs between the two echoes on one shared descriptor. Written at its position, the
  // sorted lines land between header and footer; if out.txt were replaced by name, the footer
  // would go to the old file, which no longer has a name.
  const std::string framed = "header\n" + kSortedUnix + "footer\n";
  // In the row of the removed file, `cat` opens /dev/fd/5 anew, which on Linux starts at the
  // beginning of the file, so it shows all that was written though the file has no name left. In
  // the last row 2>&1 sends the message to standard output, where the test reads it.
  const Case cases[] = {
      {"/dev/stdout inside a redirect: nothing before or after it lost",
       "{ echo header; \"$1\" -o /dev/stdout in.txt; echo footer; } > out.txt",
       {kFruitUnix}, "", {kFruitUnix, {"out.txt", framed}}},
      {"/dev/stderr inside a redirect",
       "{ echo header; \"$1\" -o /dev/stderr in.txt; echo footer >&2; } 2> err.txt",
       {kFruitUnix}, "header\n", {kFruitUnix, {"err.txt", kSortedUnix + "footer\n"}}},
      {"/dev/fd/5 of a file removed meanwhile: no file named after it",
       "exec 5<>f; rm f; \"$1\" -o /dev/fd/5 in.txt && cat /dev/fd/5",
       {kFruitUnix}, kSortedUnix, {kFruitUnix}},
      {"/proc/self/fd/3, appended to",
       "echo header > out.txt; \"$1\" -o /proc/self/fd/3 in.txt 3>> out.txt",
       {kFruitUnix}, "", {kFruitUnix, {"out.txt", "header\n" + kSortedUnix}}},
      {"a link to /dev/fd/4: the link stays, the file is appended to",
       "echo header > out.txt; ln -s /dev/fd/4 link; \"$1\" -o link in.txt 4>> out.txt",
       {kFruitUnix}, "",
       {kFruitUnix, {"out.txt", "header\n" + kSortedUnix},
        {.name = "link", .link_to = "/dev/fd/4", .symbolic = true}}},
      {"a descriptor open for reading only: refused, the file unchanged",
       "\"$1\" -o /dev/fd/4 in.txt 4< in.txt 2>&1",
       {kFruitUnix}, "meraldix: /dev/fd/4: access denied\n", {kFruitUnix}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = MakeTempDir();
    WriteFiles(dir, c.before);
    std::string output;
    // The word after the script becomes $0, so a filler "sh" stands there and the program is $1.
    // The shell ends with the status of its last command: in the scripts that end in echo, a
    // failure of the program shows in the bytes and files alone, not in this number.
    EXPECT_EQ(RunTool({"sh", "-c", c.script, "sh", MERALDIX_PATH}, dir, &output), c.status);
    ExpectSameBytes(c.output, output, "standard output");
    // Compares the folder with the list after the script, which covers the files the redirections
    // made as well as those the program may have made or lost.
    CheckFolder(dir, c.after);
    RemoveFolder(dir);
  }
}

// An input that is also the output is compared before it is replaced, as
// it was read: its size, its time stamp and every byte. Another program
// changes it while the run waits for its second input, a pipe the test
// holds: any change gives status 2, and the file keeps what it was given.
TEST(MeraldixUnix, AnInputReplacedInPlaceIsComparedFirst) {
  // The test needs a named pipe that the program can open as a file, and an open that waits for a
  // writer.
  if (UnderWine()) GTEST_SKIP() << "a named pipe as the second input";
  namespace fs = std::filesystem;
  // In order, so that -m may merge it too.
  const std::string before = "Apple\npear\n";
  // Every changed row expects this message word for word; the two rows left alone expect none and
  // a status of 0.
  const std::string changed =
      "meraldix: f.txt: changed while it was sorted; it keeps what the other program wrote\n";
  // Truncates and rewrites the file under its present name, so it stays the same file for whoever
  // has it open. That is what sets this apart from `replaced` below, which puts a different file
  // under the name.
  auto write = [](const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  };
  // `change` is what the other program does to f.txt in the middle of the run, and `after` is what
  // the file must hold at the end: the sorted lines if nothing was changed, else exactly what
  // `change` left.
  struct Case {
    std::string label;
    std::vector<std::string> options;
    std::function<void(const std::string& path)> change;
    std::string after;
    int status;
    std::string error;
  };
  // "PEAR\nApple\n" is 11 bytes, as "Apple\npear\n" is, and the time stamp is read before the
  // write and set again after it. Size and stamp then look untouched, so the change can be found
  // only by comparing the bytes.
  const auto same_size = [&](const std::string& path) {
    const fs::file_time_type stamp = fs::last_write_time(path);
    write(path, "PEAR\nApple\n");
    fs::last_write_time(path, stamp);
  };
  // The rename puts another file under the name in one step and takes the name f.txt.new away, so
  // the folder still holds just two entries when they are counted at the end.
  const auto replaced = [&](const std::string& path) {
    write(path + ".new", "plum\n");
    fs::rename(path + ".new", path);
  };
  // The sorted text of the rows left alone holds fig, which arrives through the pipe after the
  // change: it proves the run went on to read its second input. The -m rows need both inputs in
  // order, which Apple, pear and the single line fig are. The row with -S 1b has its scratch files
  // in the same folder, where one left behind would be counted.
  const Case cases[] = {
      {"left alone: replaced with the sorted lines", {}, [](const std::string&) {},
       Unix({"Apple", "fig", "pear"}), 0, ""},
      {"-m, left alone: replaced with the merged lines", {"-m"}, [](const std::string&) {},
       Unix({"Apple", "fig", "pear"}), 0, ""},
      {"-m: other bytes of the same size, the time stamp put back", {"-m"}, same_size,
       "PEAR\nApple\n", 2, changed},
      {"-m: another file put in its place", {"-m"}, replaced, "plum\n", 2, changed},
      {"an append", {},
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "kiwi\n"; },
       before + "kiwi\n", 2, changed},
      {"an append, the input spilled to scratch files first", {"-S", "1b", "-T", "."},
       [](const std::string& path) { std::ofstream(path, std::ios::app) << "kiwi\n"; },
       before + "kiwi\n", 2, changed},
      {"other bytes of the same size, the time stamp put back", {}, same_size,
       "PEAR\nApple\n", 2, changed},
      {"another file put in its place", {}, replaced, "plum\n", 2, changed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/f.txt";
    write(path, before);
    // The pipe must exist before the run starts, or the program would report a missing input
    // instead of waiting at it.
    ASSERT_EQ(mkfifo((dir + "/more").c_str(), 0600), 0);
    std::vector<std::string> args = c.options;
    // f.txt is named twice, as the output and as the first input, and the pipe comes second. The
    // order matters: by the time the program opens the pipe, it has finished with f.txt.
    for (const char* word : {"-o", "f.txt", "f.txt", "more"}) args.push_back(word);
    // Filled by the thread below and read by this one. It is touched here only after the join,
    // which is what orders the two.
    RunResult result;
    // `RunProgram` returns when the program has ended, and the program cannot end before this
    // thread has written to the pipe. Called directly it would wait forever, so it gets a thread
    // of its own.
    std::thread run([&] {
      result = RunProgram(MERALDIX_PATH, args, dir, "", InputKind::kBytes, -1, -1, 20, true);
    });
    // The run opens the pipe once it has read f.txt whole.
    int more = -1;
    // Up to 2000 tries with a pause of 10 ms each, about 20 seconds, before the test gives up on
    // the run.
    for (int tries = 0; more < 0 && tries < 2000; ++tries) {
      // Opening a pipe for writing with O_NONBLOCK fails as long as nobody has it open for
      // reading. The first success is thus the signal that the program has reached its second
      // input, with no guess about how long the first one takes.
      more = open((dir + "/more").c_str(), O_WRONLY | O_NONBLOCK);
      if (more < 0) usleep(10000);
    }
    // EXPECT and not ASSERT: an ASSERT would return from the test while `run` is still joinable,
    // and destroying such a thread ends the whole process.
    EXPECT_GE(more, 0) << "the run never opened its second input";
    // The program now waits for the pipe's bytes, with f.txt read and nothing replaced yet, so the
    // change falls between its reading and its writing.
    c.change(path);
    if (more >= 0) {
      // The leading :: is needed because the lambda `write` above hides the system call. These
      // four bytes are the whole second input; closing the pipe afterwards gives the program its
      // end of file and lets it go on to compare and replace.
      EXPECT_EQ(::write(more, "fig\n", 4), 4);
      close(more);
    }
    // From here on the program has ended: its result may be read, and the file and the folder no
    // longer change.
    run.join();
    EXPECT_EQ(result.status, c.status);
    ExpectSameBytes(c.error, result.error, "standard error");
    std::ifstream in(path, std::ios::binary);
    ExpectSameBytes(c.after, std::string(std::istreambuf_iterator<char>(in), {}), "the file after");
    size_t entries = 0;
    // Counts what is left: f.txt and the pipe. An incomplete output, a scratch file or a leftover
    // of `replaced` would make it three, even when the text of f.txt is right.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u) << "only f.txt and the pipe are left";
    RemoveFolder(dir);
  }
}

// The first trouble in the order the inputs are read is told, by the sort,
// the check and the merge alike: an input's invalid line before the next
// input is opened, a block's invalid line before any of its lines is used.
TEST(MeraldixUnix, TroubleInReadingOrder) {
  // The fault is in the middle line, so that the number in the message, 2, differs from both the
  // first and the last line of the file.
  const FileState bad = {"bad.txt", "b\n\xFF\nc\n"};
  const std::string bad_line = "meraldix: bad.txt:2: invalid UTF-8\n";
  const std::string missing = "meraldix: missing.txt: file not found\n";
  // The rows are collected for all modes first and run together by one `CheckRuns` at the end,
  // where the label tells which mode a failure belongs to.
  std::vector<ProgramRun> runs;
  // The four modes are a plain sort, a check, a merge and a sort with a small buffer and scratch
  // files. The same expectations are laid on each, so none may open its inputs ahead or report
  // faults in an order of its own.
  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{}, {"-c"}, {"-m"}, {"-S", "1M", "-T", "."}}) {
    // Puts the mode first, then the encoding, then the files. With -e utf-8 given, the message is
    // the short "invalid UTF-8"; when UTF-8 is merely the default, the program adds advice about
    // code pages, and these expectations would not match.
    auto args = [&](std::vector<std::string> files) {
      std::vector<std::string> all = mode;
      all.insert(all.end(), {"-e", "utf-8"});
      all.insert(all.end(), files.begin(), files.end());
      return all;
    };
    // The label takes the first word of the mode, so the external sort shows up as "-S", and the
    // empty mode, which has no first word, as "sort".
    const std::string label = mode.empty() ? "sort" : mode.front();
    // Both inputs are bad. The invalid line must win, although a program that opens all its files
    // before reading would meet the missing one first; a merge in particular must read its first
    // input before it opens the second.
    runs.push_back({.label = label + ": the invalid line, then a missing input",
                    .args = args({"bad.txt", "missing.txt"}), .before = {bad}, .after = {bad},
                    .status = 2, .error = bad_line});
    // The same two files the other way round: now the missing one comes first in reading order, so
    // bad.txt must not be mentioned.
    runs.push_back({.label = label + ": a missing input, then the invalid line",
                    .args = args({"missing.txt", "bad.txt"}), .before = {bad}, .after = {bad},
                    .status = 2, .error = missing});
    runs.push_back({.label = label + ": an invalid last line without a line end",
                    .args = args({"-"}), .input = "a\n\xC3", .status = 2,
                    .error = "meraldix: -:2: invalid UTF-8\n"});
  }
  // `kOverBuffer` is 100000 lines of 15 bytes, 1,500,000 bytes, more than a buffer of 1M. The
  // invalid line after it is number 100001, met when lines have already gone to a run. The folder
  // named last would be trouble as well, but it comes later in reading order.
  runs.push_back({.label = "sort: an invalid line past a block and a run, then a folder",
                  .args = {"-e", "utf-8", "-S", "1M", "-T", ".", "big.txt", "sub"},
                  .before = {{"big.txt", kOverBuffer + "\xC3\n" + kOverBuffer}, {"sub/"}},
                  .after = {{"big.txt", kOverBuffer + "\xC3\n" + kOverBuffer}, {"sub/"}},
                  .status = 2, .error = "meraldix: big.txt:100001: invalid UTF-8\n"});
  {
    // Over 6 MiB of lines, each block's text checked on threads: a fault
    // in the third block and another in the fifth, the first told; the
    // same from a pipe, whose blocks are checked on threads once the lines
    // held are many.
    std::string blocks;
    // `line` counts the lines written so far. `first_bad` keeps the number of the first faulty
    // one, with 0 meaning none yet, since numbers start at 1.
    long long line = 0;
    long long first_bad = 0;
    // Six stretches of at least 1 MiB each. The loops build the text and count its lines in one
    // go, so the number expected in the message is known without searching the text again.
    for (int block = 0; block < 6; ++block) {
      // Appends whole lines until this stretch has grown by 1 MiB. It may end a few bytes past
      // that, as a line is never cut. The accented letters make every line hold characters of two
      // bytes, so checking the text takes real work.
      for (size_t start = blocks.size(); blocks.size() < start + (size_t{1} << 20);) {
        blocks += "line " + std::to_string(++line) + " \xC3\xA9t\xC3\xA9\n";
      }
      // The third and the fifth stretch end with a line whose last character is cut short: the
      // lead byte is followed by the LF.
      if (block == 2 || block == 4) {
        blocks += "caf\xC3\n";
        // The faulty line is not in the count yet, so its number is line + 1. The test for 0 keeps
        // the fault of the third stretch when the fifth adds its own; threads may find the later
        // one first, but the message must name this one.
        if (first_bad == 0) first_bad = line + 1;
        ++line;
      }
    }
    const std::string told = "meraldix: big.txt:" + std::to_string(first_bad) + ": invalid UTF-8\n";
    runs.push_back({.label = "sort on threads: faults in the third and fifth blocks, the first told",
                    .args = {"-e", "utf-8", "big.txt"}, .before = {{"big.txt", blocks}},
                    .after = {{"big.txt", blocks}}, .status = 2, .error = told});
    // The same bytes with no file behind them: the size is not known in advance, and the name in
    // the message is "-", but the number must be the same as for the file.
    runs.push_back({.label = "sort on threads from a pipe: the first fault told",
                    .args = {"-e", "utf-8"}, .input = blocks, .status = 2,
                    .error = "meraldix: -:" + std::to_string(first_bad) + ": invalid UTF-8\n"});
  }
  runs.push_back({.label = "check: a block is checked as text before its lines are compared",
                  .args = {"-c", "-e", "utf-8", "-"}, .input = "b\na\n\xFF\n", .status = 2,
                  .error = "meraldix: -:3: invalid UTF-8\n"});
  // The same disorder, but 1,500,000 bytes now lie between it and the invalid line. The two are in
  // different blocks, so the check finds the disorder and ends with 1 before it ever reads the
  // fault.
  runs.push_back({.label = "check: a disorder in a block before the invalid line's is told",
                  .args = {"-c", "-e", "utf-8", "-"}, .input = "b\na\n" + kOverBuffer + "\xFF\n",
                  .status = 1, .error = "meraldix: -:2: disorder: a\n"});
  CheckRuns(MERALDIX_PATH, runs);
}

TEST(MeraldixUnix, ZeroTerminated) {
  // Built with a count because a NUL inside a plain literal ends it when it is turned into a
  // string: adding "\0" would add nothing.
  const std::string nul(1, '\0');
  // Records with an LF inside: over the least buffer, through runs.
  const std::string records = Joined(Numbered(100000), "\nx" + nul);
  // The same tail on every record does not change their order, so the list reversed is again the
  // sorted one.
  const std::string records_sorted = Joined(Reversed(Numbered(100000)), "\nx" + nul);
  // With -z the roles change: NUL alone ends a line, LF and CR are characters, and a Ctrl-Z at the
  // very end is kept, unlike in the LF rows above. For keys an LF counts as a blank: in "x\nb" and
  // "y\na" the second fields are b and a, which puts the y record first.
  CheckRuns(MERALDIX_PATH, {
      {.label = "LF and CR are characters of a line; each line written ends with NUL",
       .args = {"-z"}, .input = "pear\nx" + nul + "Apple\r" + nul + "fig" + nul,
       .output = "Apple\r" + nul + "fig" + nul + "pear\nx" + nul, .error = ""},
      {.label = "a last line without a NUL is still a line",
       .args = {"-z"}, .input = "pear" + nul + "Apple", .output = "Apple" + nul + "pear" + nul,
       .error = ""},
      {.label = "no NUL at all: one line",
       .args = {"--zero-terminated"}, .input = "b\na\n", .output = "b\na\n" + nul, .error = ""},
      {.label = "a final Ctrl-Z is a character",
       .args = {"-z"}, .input = "b" + nul + "a\x1A", .output = "a\x1A" + nul + "b" + nul,
       .error = ""},
      {.label = "a byte order mark is left out and written back",
       .args = {"-z"}, .input = "\xEF\xBB\xBF" "b" + nul + "a" + nul,
       .output = "\xEF\xBB\xBF" "a" + nul + "b" + nul, .error = ""},
      {.label = "through runs in temporary files",
       .args = {"-z", "-S", "1M", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", records}}, .output = records_sorted,
       .after = {{"tmp/"}, {"in.txt", records}}, .error = ""},
      {.label = "-o",
       .args = {"-z", "-o", "in.txt", "in.txt"}, .before = {{"in.txt", "b" + nul + "a\n"}},
       .after = {{"in.txt", "a\n" + nul + "b" + nul}}, .error = ""},
      {.label = "an LF is a blank between fields, as space and tab",
       .args = {"-z", "-k", "2"}, .input = "x\nb" + nul + "y\na" + nul,
       .output = "y\na" + nul + "x\nb" + nul, .error = ""},
      {.label = "LFs begin a field of -k 2b, left out with its blanks",
       .args = {"-z", "-k", "2b"}, .input = "x\n\nb" + nul + "y\n a" + nul,
       .output = "y\n a" + nul + "x\n\nb" + nul, .error = ""},
      {.label = "-c: an LF between lines in order ends no line",
       .args = {"-z", "-c"}, .input = "a\nz" + nul + "b" + nul, .error = ""},
      {.label = "-c: the line out of order",
       .args = {"-z", "-c"}, .input = "b" + nul + "a" + nul, .status = 1,
       .error = "meraldix: -:2: disorder: a\n"},
      {.label = "invalid UTF-8: the line counted in NULs",
       .args = {"-z", "-e", "utf-8"}, .input = "a\nb" + nul + "\xFF" + nul, .status = 2,
       .error = "meraldix: -:2: invalid UTF-8\n"},
  });
}

// With -u one line of each key survives, and it is the first one in input order, not the smallest
// by text: from apfel and Apfel the row expects apfel, although the capital has the smaller code.
TEST(MeraldixUnix, Unique) {
  // Lines of two keys, every variant told apart by case: the first of each
  // key in input order is an apple in the first run, a pear at the start.
  const Lines variants = CaseVariants(80000);
  CheckRuns(MERALDIX_PATH, {
      {.label = "Apfel and apfel are one word: the first in input order",
       .args = {"-u"}, .input = Unix({"pear", "apfel", "Apfel", "PEAR", "fig"}),
       .output = Unix({"apfel", "fig", "pear"}), .error = ""},
      {.label = "with -i a quoted word is the same word",
       .args = {"-u", "-i"}, .input = Unix({"\"Apfel\"", "apfel", "'apfel'", "birne"}),
       .output = Unix({"\"Apfel\"", "birne"}), .error = ""},
      {.label = "without -i the quotes count",
       .args = {"-u"}, .input = Unix({"\"Apfel\"", "apfel"}),
       .output = Unix({"\"Apfel\"", "apfel"}), .error = ""},
      {.label = "with -n 007 and 7 are one number",
       .args = {"-u", "-n"}, .input = Unix({"x", "007", "7", "07", "8"}),
       .output = Unix({"007", "8", "x"}), .error = ""},
      {.label = "with -n a NUL after a number is a character: two lines",
       .args = {"-n", "-u"}, .input = std::string("1\n1\0\n", 5),
       .output = std::string("1\n1\0\n", 5), .error = ""},
      {.label = "with -n the line that ends at the number first, whatever the input order",
       .args = {"-n"}, .input = std::string("1\0\n01\n1\n", 8),
       .output = std::string("01\n1\n1\0\n", 8), .error = ""},
      {.label = "without -n they are not",
       .args = {"--unique"}, .input = Unix({"7", "007"}), .output = Unix({"007", "7"}),
       .error = ""},
      {.label = "through runs in temporary files: the first of each key over the runs",
       .args = {"-u", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(variants)}},
       .output = Unix({variants[1], variants[0]}),
       .after = {{"tmp/"}, {"in.txt", Unix(variants)}}, .error = ""},
      {.label = "in memory on threads: the lines of a key split among them, the first kept",
       .args = {"-u", "--parallel=4", "in.txt"}, .before = {{"in.txt", Unix(variants)}},
       .output = Unix({variants[1], variants[0]}), .after = {{"in.txt", Unix(variants)}},
       .error = ""},
      {.label = "-c -u: lines of equal keys are out of order, the second named",
       .args = {"-c", "-u"}, .input = Unix({"Apple", "apple", "fig"}), .status = 1,
       .error = "meraldix: -:2: disorder: apple\n"},
      {.label = "-c -u: lines of different keys in order",
       .args = {"-c", "-u"}, .input = Unix({"Apple", "fig"}), .error = ""},
  });
}

// Appends lines "w<n> <letters>" ended by `end` to `text` up to offset
// `upto`, the last one made long enough that its line end ends right
// there.
void LinesUpTo(std::string& text, size_t upto, const std::string& end, unsigned* seed) {
  // The longest line made here is w, five digits, a blank, 23 letters and an end of at most two
  // bytes, 32 bytes in all. Stopping while 64 bytes are left therefore means the loop cannot run
  // past `upto`, and it leaves a gap for the last line to fill.
  while (text.size() + 64 < upto) {
    *seed = *seed * 1103515245u + 12345u;
    // The shift binds before the mask, so the number is 16 bits of the seed, 0 to 65535. The seed
    // steps on with each line and is handed back to the caller, so later texts go on with other
    // lines, yet the same ones in every run of the test.
    std::string line = "w" + std::to_string(*seed >> 12 & 0xFFFF) + " ";
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Appends 0 to 23 letters of both cases. Lines of different lengths make the pieces' edges
    // fall at different places within a line, unless the caller fixes the place.
    for (unsigned k = 0; k < (*seed >> 8) % 24; ++k) line += letters[(*seed + k * 7) % 52];
    text += line + end;
  }
  // Fills the gap with x so that the text has exactly `upto` bytes once `end` follows. The
  // condition is needed because the sizes are unsigned: if `end` alone already reached `upto` or
  // beyond, the subtraction would wrap around to a huge count.
  if (text.size() + end.size() < upto) text += std::string(upto - text.size() - end.size(), 'x');
  text += end;
}

// The offsets below are multiples of this; the pieces read at once are two of it, so their edges
// lie at 2, 4, 6 and 8 MiB.
constexpr size_t kMiB = size_t{1} << 20;

// A file of known size read on threads, pieces of 2 MiB at once: the
// same output, line ends and trouble as when it is read in order on one
// thread (--parallel=1), which gives each row's output, status and
// message.
TEST(MeraldixUnix, ReadOnThreads) {
  // One seed runs through all the texts, so each file differs from the others. Adding or moving a
  // call to `LinesUpTo` changes the files after it, which does no harm, since the expected output
  // is made afresh from them.
  unsigned seed = 7;
  // LF lines, one ending right at a piece's edge, one across the next.
  std::string lf;
  // After this call the text is 2 MiB long to the byte, so a line end is the last byte of the
  // first piece and the second begins with a fresh line. The next call fixes no line end at the
  // edges after that.
  LinesUpTo(lf, 2 * kMiB, "\n", &seed);
  LinesUpTo(lf, 9 * kMiB + 5, "\n", &seed);
  // CR LF lines after a byte order mark, a CR LF split by each piece's edge.
  std::string crlf = "\xEF\xBB\xBF";
  // The text is brought to edge + 1 bytes with a CR LF at its end, which puts the CR at edge - 1,
  // the last byte of one piece, and the LF at edge, the first byte of the next. A reader that
  // looked at its piece alone would see a lone CR and then an empty line. The byte order mark
  // counts in these offsets.
  for (size_t edge = 2 * kMiB; edge <= 8 * kMiB; edge += 2 * kMiB)
    LinesUpTo(crlf, edge + 1, "\r\n", &seed);
  LinesUpTo(crlf, 9 * kMiB, "\r\n", &seed);
  // NUL-ended records (-z), one ending at an edge; the last without an end.
  std::string nul;
  // This record's NUL is byte 4 MiB - 1, the last byte of the second piece.
  LinesUpTo(nul, 4 * kMiB, std::string(1, '\0'), &seed);
  LinesUpTo(nul, 7 * kMiB, std::string(1, '\0'), &seed);
  // No NUL follows, so the last thread must treat the end of the file as the end of a record.
  nul += "last";
  // Around the least size read on threads, the last line without an end.
  std::string least;
  LinesUpTo(least, 4 * kMiB - 8, "\n", &seed);
  least += "zz last";
  // Invalid UTF-8 in the third piece and the fourth; in the fourth alone.
  std::string third;
  // The first fault follows 5 MiB of good lines, in the piece from 4 to 6 MiB; the other follows
  // at 7 MiB, in the piece from 6 to 8 MiB. The thread with the later piece may well finish first,
  // but the message must be about the earlier one.
  LinesUpTo(third, 5 * kMiB, "\n", &seed);
  third += "caf\xC3\n";
  LinesUpTo(third, 7 * kMiB, "\n", &seed);
  third += "\xFF\n";
  LinesUpTo(third, 9 * kMiB, "\n", &seed);
  // Invalid UTF-8 in the second line, taken before the threads take the
  // rest.
  std::string second = "first\n\xC3(\n";
  // Only the start of this text matters to the fault; the good lines up to 5 MiB make the file
  // large enough to be read on threads at all.
  LinesUpTo(second, 5 * kMiB, "\n", &seed);
  std::string fourth;
  // Three pieces without a fault and one in the fourth, so the line counts of all pieces before it
  // must be added up to give the right number.
  LinesUpTo(fourth, 7 * kMiB, "\n", &seed);
  fourth += "\xFF\n";
  LinesUpTo(fourth, 9 * kMiB, "\n", &seed);
  // 9 MiB of lines of two bytes: records of 8 times their text.
  std::string short_lines;
  // Lines of one letter and an LF, 4,718,592 of them. At eight times the text the records take 16
  // bytes a line, 72 MiB in all, so they and not the text fill a buffer of 20M.
  for (int i = 0; short_lines.size() < 9 * kMiB; ++i)
    short_lines += std::string(1, static_cast<char>('a' + i % 26)) + "\n";
  // A first input read in order, without a line end at its end.
  const FileState small = {"small.txt", "b small\nA small"};
  // A row has no expected output of its own: the loop below gets it by running the same files on
  // one thread. The default of `strace` lets rows without a fault leave it out.
  struct Row {
    std::string label;
    std::vector<std::string> args;
    std::vector<FileState> files;
    std::vector<std::string> strace = {};
  };
  // The last rows let reads fail under strace. Where each thread loses only its first read, the
  // program must fall back to reading in order and still give the result of a run without faults,
  // the number of the invalid line included. Only when all reads fail is the read fault itself the
  // answer.
  const std::vector<Row> rows = {
      {"LF lines, one ended at a piece's edge", {"-e", "utf-8", "in.txt"}, {{"in.txt", lf}}},
      {"CR LF lines split at the edges after a byte order mark: CR LF out",
       {"-e", "utf-8", "in.txt"}, {{"in.txt", crlf}}},
      {"-z: NUL-ended records, the last without one", {"-z", "in.txt"}, {{"in.txt", nul}}},
      {"a byte below the least size read on threads", {"in.txt"},
       {{"in.txt", least.substr(1)}}},
      {"the least size read on threads", {"in.txt"}, {{"in.txt", least}}},
      {"a byte above it", {"in.txt"}, {{"in.txt", least + "z"}}},
      {"a small input, then a large one, then the large one again",
       {"small.txt", "in.txt", "in.txt"}, {small, {"in.txt", lf}}},
      {"-u: the first of equal keys over two inputs on threads", {"-u", "in.txt", "in.txt"},
       {{"in.txt", lf}}},
      {"-S too small for a record a byte: read in order, runs", {"-S", "20M", "-T", ".", "in.txt"},
       {{"in.txt", lf}}},
      {"-S 20M, short lines: read in order, the buffer fills: a run, in no folder",
       {"-S", "20M", "-T", "none", "in.txt"}, {{"in.txt", short_lines}}},
      {"onto its own input: read in order for its digest, replaced", {"-o", "in.txt", "in.txt"},
       {{"in.txt", crlf}}},
      {"invalid UTF-8 in the second line: told", {"-e", "utf-8", "in.txt"},
       {{"in.txt", second}}},
      {"invalid UTF-8 in the third piece and the fourth: the first told",
       {"-e", "utf-8", "in.txt"}, {{"in.txt", third}}},
      // (strace counts the calls of each thread: the first read of each
      // fails, the calling thread's among them, and what follows of each
      // thread's, the calling thread's reading in order among them, not.)
      {"each thread's first read fails: read again in order from there",
       {"-e", "utf-8", "in.txt"}, {{"in.txt", lf}},
       {"-P", "in.txt", "-e", "inject=pread64:error=EIO:when=1"}},
      {"each thread's first read fails, invalid UTF-8 in the fourth piece: the invalid line",
       {"-e", "utf-8", "in.txt"}, {{"in.txt", fourth}},
       {"-P", "in.txt", "-e", "inject=pread64:error=EIO:when=1"}},
      {"every read fails: the read fault", {"-e", "utf-8", "in.txt"}, {{"in.txt", lf}},
       {"-P", "in.txt", "-e", "inject=pread64:error=EIO:when=1+"}},
  };
  std::vector<ProgramRun> runs;
  // For each row the files are written to a folder of their own, sorted there on one thread
  // without strace, and the result becomes the expectation for the run on four. The test shows
  // that threads change nothing; whether the order itself is right is the business of the other
  // tests.
  for (const Row& row : rows) {
    const std::string dir = MakeTempDir();
    WriteFiles(dir, row.files);
    // (Onto its own input: its sorted lines on standard output.)
    const bool onto = row.args.front() == "-o";
    std::vector<std::string> one = {"--parallel=1"};
    // For that row the first two words, -o and in.txt, are skipped, so the reference run writes
    // its lines to standard output, where they can be caught.
    one.insert(one.end(), row.args.begin() + (onto ? 2 : 0), row.args.end());
    RunResult in_order = RunProgram(MERALDIX_PATH, one, dir, "", InputKind::kBytes, -1, -1, 0,
                                    true);
    RemoveFolder(dir);
    // A read that fails on one thread fails everywhere.
    if (row.label == "every read fails: the read fault") {
      // The reference run had no faults injected and succeeded, so this row's expectation is
      // written out by hand. The row is found by its label: the text in the table and the one
      // compared here must stay the same.
      in_order = {.output = "", .error = "meraldix: in.txt: read fault\n", .status = 2};
    }
    // Asks for four threads whatever the machine has, so the pieces are split the same way on
    // small and large machines.
    std::vector<std::string> args = {"--parallel=4"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    std::vector<FileState> after = row.files;
    // The sorted lines move from standard output into the expected contents of in.txt, and
    // standard output is expected to be empty. The list is replaced as a whole, which works
    // because this row has a single file.
    if (onto) {
      after = {{"in.txt", in_order.output}};
      in_order.output = "";
    }
    // Here the row's strace options come in: the faults are laid on the run with threads alone,
    // never on the one that gave the expectation.
    runs.push_back({.label = row.label, .args = args, .before = row.files,
                    .output = in_order.output, .after = after, .status = in_order.status,
                    .error = in_order.error, .strace = row.strace});
  }
  CheckRuns(MERALDIX_PATH, runs);
}

// Lines of two keys, split among the threads: ties by text, with -s in
// input order, as on one thread.
TEST(MeraldixUnix, FewKeysOnThreads) {
  // 60000 lines with two keys: however the work is divided by key, a thread can hardly get a share
  // without equal keys at its edge, so the order of ties has to hold across the threads.
  const Lines variants = CaseVariants(60000);
  Lines by_text = variants;
  // Setting bit 0x20 turns an ASCII capital into its small letter, A (0x41) into a (0x61), so the
  // first letter without its case decides, and lines of one word are then ordered by their bytes,
  // capitals first. Comparing the first letter is enough, as the two words begin with different
  // ones.
  std::stable_sort(by_text.begin(), by_text.end(), [](const std::string& a, const std::string& b) {
    return (a[0] | 0x20) != (b[0] | 0x20) ? (a[0] | 0x20) < (b[0] | 0x20) : a < b;
  });
  const Lines stable = StableSorted(variants);
  CheckRuns(MERALDIX_PATH, {
      {.label = "ties by text on four threads",
       .args = {"--parallel=4", "in.txt"}, .before = {{"in.txt", Unix(variants)}},
       .output = Unix(by_text), .after = {{"in.txt", Unix(variants)}}, .error = ""},
      {.label = "-s: equal keys in input order on four threads",
       .args = {"-s", "--parallel=4", "in.txt"}, .before = {{"in.txt", Unix(variants)}},
       .output = Unix(stable), .after = {{"in.txt", Unix(variants)}}, .error = ""},
      {.label = "-s on one thread",
       .args = {"-s", "--parallel=1", "in.txt"}, .before = {{"in.txt", Unix(variants)}},
       .output = Unix(stable), .after = {{"in.txt", Unix(variants)}}, .error = ""},
      {.label = "-k 2 on a column of two values, ties by the whole line",
       .args = {"--parallel=4", "-k", "2"},
       .input = Unix([&] {
         Lines lines;
         for (size_t i = 0; i < variants.size(); ++i)
           lines.push_back(std::to_string(i % 977) + " " + variants[i].substr(0, 5));
         return lines;
       }()),
       .output = Unix([&] {
         // Builds the input a second time with the same formula, then sorts it. Both copies have
         // to change together.
         Lines lines;
         for (size_t i = 0; i < variants.size(); ++i)
           lines.push_back(std::to_string(i % 977) + " " + variants[i].substr(0, 5));
         // The letter after the first blank is the key here, with its case folded by 0x20. On a
         // tie the whole line is compared from its start, number first and as text, so "10 apple"
         // comes before "9 apple".
         std::stable_sort(lines.begin(), lines.end(),
                          [](const std::string& a, const std::string& b) {
                            const char ka = a[a.find(' ') + 1] | 0x20;
                            const char kb = b[b.find(' ') + 1] | 0x20;
                            return ka != kb ? ka < kb : a < b;
                          });
         return lines;
       }()),
       .error = ""},
  });
}

// Many equal lines (three values, a column of three keys) split among the
// threads in memory and, through runs, in the last merge: the output of
// one thread, -u keeping the first of each key across any split.
TEST(MeraldixUnix, EqualLinesOnThreads) {
  // The three words begin with different letters and are all small ones, so sorting by bytes and
  // by the program's keys gives the same order: apple, fig, pear.
  const Lines values = {"pear", "apple", "fig"};
  Lines three;
  Lines column;
  // The term i / 3 shifts the turn of the words by one after every three lines: pear apple fig,
  // then apple fig pear, then fig pear apple. Any share of consecutive lines holds all three
  // values, so no thread gets a range of its own by luck.
  for (int i = 0; i < 700000; ++i) three.push_back(values[(i * 7 + i / 3) % 3]);
  for (int i = 0; i < 400000; ++i) {
    // Ties by the whole line's bytes in UTF-8, words alike far into them.
    column.push_back(std::string(i % 5 == 0 ? "caf\xC3\xA9" : "cafe") + " alike alike " +
                     std::to_string(i % 13) + " " + values[i % 3]);
  }
  Lines three_sorted = three;
  // Plain comparison of strings is enough for both lists of single words; equal lines are
  // identical, so it does not matter in which order they end up.
  std::sort(three_sorted.begin(), three_sorted.end());
  // The first 90000 lines serve the rows in memory; the full 700000 are for the rows that go
  // through runs.
  const Lines small_three(three.begin(), three.begin() + 90000);
  Lines small_sorted = small_three;
  std::sort(small_sorted.begin(), small_sorted.end());
  Lines column_sorted = column;
  // The key is taken from the last blank on, blank included, which is the same for all lines and
  // decides nothing. Ties go by the bytes of the line, so plain cafe comes before the accented
  // word, whose last letter begins with a byte above 0x7F.
  std::sort(column_sorted.begin(), column_sorted.end(),
            [](const std::string& a, const std::string& b) {
              const std::string ka = a.substr(a.rfind(' '));
              const std::string kb = b.substr(b.rfind(' '));
              return ka != kb ? ka < kb : a < b;
            });
  // With -u the first line of each key in input order.
  Lines column_firsts;
  for (const std::string& value : values) {
    for (const std::string& line : column) {
      if (line.substr(line.rfind(' ') + 1) == value) {
        column_firsts.push_back(line);
        break;
      }
    }
  }
  // The lines were found in the order of `values`; the output has them by key, so they are sorted
  // by the last field. No two have the same key, so there are no ties to settle.
  std::sort(column_firsts.begin(), column_firsts.end(),
            [](const std::string& a, const std::string& b) {
              return a.substr(a.rfind(' ')) < b.substr(b.rfind(' '));
            });
  // All three files have the name in.txt, so rows can share their arguments; a row lists just one
  // of them.
  const FileState in_three = {"in.txt", Unix(three)};
  const FileState in_small = {"in.txt", Unix(small_three)};
  const FileState in_column = {"in.txt", Unix(column)};
  // The -r rows expect the plain result reversed as a whole, ties included: without -s, -r turns
  // the last comparison round too. With -u the three values give exactly one line each, even if
  // equal lines lie on both sides of a split.
  CheckRuns(MERALDIX_PATH, {
      {.label = "in memory on four threads: three values",
       .args = {"--parallel=4", "in.txt"}, .before = {in_small},
       .output = Unix(small_sorted), .after = {in_small}, .error = ""},
      {.label = "in memory on four threads: three values reversed",
       .args = {"-r", "--parallel=4", "in.txt"}, .before = {in_small},
       .output = Unix(Reversed(small_sorted)), .after = {in_small}, .error = ""},
      {.label = "in memory on four threads: -u, one of each",
       .args = {"-u", "--parallel=4", "in.txt"}, .before = {in_small},
       .output = Unix({"apple", "fig", "pear"}), .after = {in_small}, .error = ""},
      {.label = "in memory on four threads: -k on a column of three keys, ties by the line",
       .args = {"-k", "5", "--parallel=4", "in.txt"}, .before = {in_column},
       .output = Unix(column_sorted), .after = {in_column}, .error = ""},
      {.label = "in memory on four threads: -k -r, ties by the line reversed",
       .args = {"-k", "5", "-r", "--parallel=4", "in.txt"}, .before = {in_column},
       .output = Unix(Reversed(column_sorted)), .after = {in_column}, .error = ""},
      {.label = "in memory on four threads: -k -u, the first of each key",
       .args = {"-k", "5", "-u", "--parallel=4", "in.txt"}, .before = {in_column},
       .output = Unix(column_firsts), .after = {in_column}, .error = ""},
      {.label = "through runs, merged on four threads: three values",
       .args = {"-S", "8M", "-T", "tmp", "--parallel=4", "in.txt"},
       .before = {{"tmp/"}, in_three}, .output = Unix(three_sorted),
       .after = {{"tmp/"}, in_three}, .error = ""},
      {.label = "through runs, merged on four threads: -u, one of each",
       .args = {"-u", "-S", "8M", "-T", "tmp", "--parallel=4", "in.txt"},
       .before = {{"tmp/"}, in_three}, .output = Unix({"apple", "fig", "pear"}),
       .after = {{"tmp/"}, in_three}, .error = ""},
      {.label = "through runs, merged on four threads: -k -u, the first of each key",
       .args = {"-k", "5", "-u", "-S", "8M", "-T", "tmp", "--parallel=4", "in.txt"},
       .before = {{"tmp/"}, in_column}, .output = Unix(column_firsts),
       .after = {{"tmp/"}, in_column}, .error = ""},
      {.label = "through runs, merged on four threads: -k -s, equal keys in input order",
       .args = {"-k", "5", "-s", "-S", "8M", "-T", "tmp", "--parallel=4", "in.txt"},
       .before = {{"tmp/"}, in_column},
       .output = Unix([&] {
         // With -s only the key counts, and lines of the same last field keep their place in the
         // input. Hence a stable sort by that field, and no comparison of the whole lines as in
         // `column_sorted`.
         Lines lines = column;
         std::stable_sort(lines.begin(), lines.end(),
                          [](const std::string& a, const std::string& b) {
                            return a.substr(a.rfind(' ')) < b.substr(b.rfind(' '));
                          });
         return lines;
       }()),
       .after = {{"tmp/"}, in_column}, .error = ""},
  });
}

TEST(MeraldixUnix, Merge) {
  // The two inputs share the words apple and pear in opposite cases, so each tie shows which rule
  // settled it. Without -s the text does, and Apple and Pear come first; with -s the earlier input
  // does, and the first line is apple from a.txt or Apple from b.txt, depending on the order of
  // the arguments.
  const FileState a = {"a.txt", Unix({"apple", "Pear"})};
  const FileState b = {"b.txt", Unix({"Apple", "pear", "zebra"})};
  // In order up to its first line and out of order at its second, the place the messages name. A
  // merge cannot use such an input, so this is status 2, not the verdict 1 that -c gives.
  const FileState unsorted = {"c.txt", Unix({"fig", "banana"})};
  const FileState old = {"out.txt", "old\n"};
  // An input of many blocks, in order, and the same with a line out of
  // order far on.
  const Lines many = Reversed(Numbered(100000));
  Lines spoilt = many;
  spoilt[90000] = "line";
  const FileState big = {"big.txt", Unix(many)};
  const FileState big_spoilt = {"big.txt", Unix(spoilt)};
  // In the -u row b.txt comes first, then standard input, then a.txt: Apple and pear are taken
  // from b.txt, while PEAR from standard input and both lines of a.txt are dropped as later lines
  // of the same keys. In the last row the second read of a.txt fails, after the merge has begun
  // with it.
  CheckRuns(MERALDIX_PATH, {
      {.label = "two inputs in order merged",
       .args = {"-m", "a.txt", "b.txt"}, .before = {a, b},
       .output = Unix({"Apple", "apple", "Pear", "pear", "zebra"}), .after = {a, b},
       .error = ""},
      {.label = "with -s lines of equal keys: the earlier input's first",
       .args = {"-m", "-s", "a.txt", "b.txt"}, .before = {a, b},
       .output = Unix({"apple", "Apple", "Pear", "pear", "zebra"}), .after = {a, b},
       .error = ""},
      {.label = "the same the other way round",
       .args = {"--merge", "-s", "b.txt", "a.txt"}, .before = {a, b},
       .output = Unix({"Apple", "apple", "pear", "Pear", "zebra"}), .after = {a, b},
       .error = ""},
      {.label = "-u: the first of equal keys, the earlier input's",
       .args = {"-m", "-u", "b.txt", "-", "a.txt"}, .input = Unix({"fig", "PEAR"}),
       .before = {a, b}, .output = Unix({"Apple", "fig", "pear", "zebra"}), .after = {a, b},
       .error = ""},
      {.label = "an input out of order: status 2, the -c message, the output kept",
       .args = {"-m", "-o", "out.txt", "a.txt", "c.txt"}, .before = {a, unsorted, old},
       .after = {a, unsorted, old}, .status = 2,
       .error = "meraldix: c.txt:2: disorder: banana\n"},
      {.label = "an input of many blocks, merged",
       .args = {"-m", "-S", "1M", "-o", "out.txt", "big.txt", "-"}, .input = Unix({"line"}),
       .before = {big},
       .after = {big, {"out.txt", Unix([&] {
                         // The extra line from standard input is smaller than all the numbered
                         // ones, so it goes to the front and the rest stays as it is.
                         Lines all = many;
                         all.insert(all.begin(), "line");
                         return all;
                       }())}},
       .error = ""},
      {.label = "a line out of order many blocks on: its number",
       .args = {"-m", "-S", "1M", "-o", "out.txt", "big.txt"}, .before = {big_spoilt, old},
       .after = {big_spoilt, old}, .status = 2,
       .error = "meraldix: big.txt:90001: disorder: line\n"},
      {.label = "-o onto one of the inputs",
       .args = {"-m", "-o", "b.txt", "a.txt", "b.txt"}, .before = {a, b},
       .after = {a, {"b.txt", Unix({"Apple", "apple", "Pear", "pear", "zebra"})}}, .error = ""},
      {.label = "-o onto an input out of order: it keeps what it had",
       .args = {"-m", "-o", "c.txt", "a.txt", "c.txt"}, .before = {a, unsorted},
       .after = {a, unsorted}, .status = 2, .error = "meraldix: c.txt:2: disorder: banana\n"},
      {.label = "-z",
       .args = {"-m", "-z", "a.txt", "b.txt"},
       .before = {{"a.txt", std::string("a\nz\0c\0", 6)}, {"b.txt", std::string("b\0", 2)}},
       .output = std::string("a\nz\0b\0c\0", 8),
       .after = {{"a.txt", std::string("a\nz\0c\0", 6)}, {"b.txt", std::string("b\0", 2)}},
       .error = ""},
      {.label = "the first input's line end and byte order mark decide the output's",
       .args = {"-m", "a.txt", "b.txt"},
       .before = {{"a.txt", "\xEF\xBB\xBF" "b\r\nd\r\n"}, {"b.txt", "\xEF\xBB\xBF" "a\nc"}},
       .output = "\xEF\xBB\xBF" + Dos({"a", "b", "c", "d"}),
       .after = {{"a.txt", "\xEF\xBB\xBF" "b\r\nd\r\n"}, {"b.txt", "\xEF\xBB\xBF" "a\nc"}},
       .error = ""},
      {.label = "code page 437",
       .args = {"-m", "-e", "cp437", "a.txt", "b.txt"},
       .before = {{"a.txt", Unix({"\x8Epfel", "Zug"})}, {"b.txt", Unix({"Birne"})}},
       .output = Unix({"\x8Epfel", "Birne", "Zug"}),
       .after = {{"a.txt", Unix({"\x8Epfel", "Zug"})}, {"b.txt", Unix({"Birne"})}},
       .error = ""},
      {.label = "with -c the inputs are checked, not merged",
       .args = {"-m", "-c", "a.txt", "b.txt"}, .before = {a, b}, .after = {a, b},
       .status = 1, .error = "meraldix: b.txt:1: disorder: Apple\n"},
      {.label = "a write that fails: status 2, the output kept",
       .args = {"-m", "-o", "out.txt", "a.txt", "b.txt"}, .before = {a, b, old},
       .after = {a, b, old}, .status = 2, .error = "meraldix: out.txt: disk full\n",
       .strace = Fail("write", "ENOSPC")},
      {.label = "a read of an input that fails mid-merge: status 2, the output kept",
       .args = {"-m", "-o", "out.txt", "a.txt", "b.txt"}, .before = {a, b, old},
       .after = {a, b, old}, .status = 2, .error = "meraldix: a.txt: read fault\n",
       .strace = {"-P", "a.txt", "-e", "inject=read:error=EIO:when=2"}},
  });
}

TEST(MeraldixUnix, ExternalMerge) {
  // 100000 falling lines, 1,200,000 bytes, for the rows with one run or a few; the list `twice`
  // below has four times as many.
  const Lines lines = Numbered(100000);
  // Lines of equal keys, "line N" in the first half and "LINE N" in the
  // second, the numbers shuffled: more runs than are merged at once with
  // the least buffer.
  Lines twice;
  Lines twice_sorted;
  // 7919 shares no factor with 200000, so i * 7919 % 200000 takes each value from 0 to 199999
  // exactly once. The numbers are shuffled, yet none is missing or double, and the sorted list can
  // be made by counting.
  constexpr int kNumbers = 200000;
  for (const char* word : {"line", "LINE"}) {
    for (int i = 0; i < kNumbers; ++i)
      twice.push_back(NumberedLine(word, static_cast<int>(i * 7919LL % kNumbers)));
  }
  // For each number the small form comes first, because that half was read first. This is the
  // order with -s; without it LINE would go ahead, its capitals having the smaller codes. Rows
  // that expect this list therefore pass -s.
  for (int i = 0; i < kNumbers; ++i) {
    twice_sorted.push_back(NumberedLine("line", i));
    twice_sorted.push_back(NumberedLine("LINE", i));
  }
  // 3 MiB without a line end, more than a buffer of 1K holds even after it is raised to the least
  // size. All its letters are b, so it sorts after the lines that begin with a and before c.
  const std::string long_line(3 << 20, 'b');
  // Inputs of more than 4 MiB, whose lines are read on the threads: in CR
  // LF, some split between the blocks read; with a byte that is no UTF-8
  // in the third block of 1 MiB and another after it, the first told.
  const std::string crlf = Joined(twice, "\r\n");
  // 400000 lines of 12 bytes are 4,800,000 bytes, above the 4 MiB (4,194,304) the faults below are
  // placed by.
  std::string faults = Unix(twice);
  // 5 << 19 is 2.5 MiB, the middle of the third block. The search goes on to the next LF and one
  // byte further, to the start of a line: offset 2,621,448, with 218454 whole lines before it.
  const size_t third_block = faults.find('\n', (size_t{5} << 19)) + 1;
  // An 0xFF can occur nowhere in UTF-8, so this line is invalid from its first byte on.
  faults.insert(third_block, "\xFF");
  // The second fault goes right before the first LF past 4 MiB, at the end of a line in a later
  // block. It must not be the one reported, even if its thread finds it first.
  faults.insert(faults.find('\n', size_t{4} << 20), "\xC0");
  // The number of a line is the count of LFs before it plus one, here 218455. Both insertions are
  // at or behind this point, so they do not disturb the count.
  const std::string fault_line =
      std::to_string(std::count(faults.begin(), faults.begin() + third_block, '\n') + 1);
  // In most rows tmp is listed as an empty folder before and after, which is how a scratch file
  // left behind would be noticed. The faults are set on different calls: openat for making a
  // scratch file, write for filling it, pread64 for reading it back. In each case the message
  // speaks of the temporary file, not of in.txt or out.txt, and an existing output keeps its old
  // text.
  CheckRuns(MERALDIX_PATH, {
      {.label = "CR LF ends of lines read on threads",
       .args = {"-s", "--parallel=4", "in.txt"}, .before = {{"in.txt", crlf}},
       .output = Joined(twice_sorted, "\r\n"), .after = {{"in.txt", crlf}}, .error = ""},
      {.label = "invalid UTF-8 in the third block read on threads: the first told",
       .args = {"--parallel=4", "in.txt"}, .before = {{"in.txt", faults}},
       .output = "", .after = {{"in.txt", faults}}, .status = 2,
       .error = "meraldix: in.txt:" + fault_line + ": invalid UTF-8 (a file in an 8-bit code "
                "page needs -e and its name, such as -e cp437)\n"},
      {.label = "runs merged in passes, with -s equal keys in input order; none left",
       .args = {"-s", "-S", "1b", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(twice)}},
       .output = Unix(twice_sorted),
       .after = {{"tmp/"}, {"in.txt", Unix(twice)}},
       .error = ""},
      {.label = "lines of a few megabytes held in memory: no temporary file is made",
       .args = {"-T", "no such folder", "in.txt"}, .before = {{"in.txt", Unix(lines)}},
       .output = Unix(Reversed(lines)), .after = {{"in.txt", Unix(lines)}}, .error = ""},
      {.label = "on one thread",
       .args = {"-s", "--parallel=1", "in.txt"}, .before = {{"in.txt", Unix(twice)}},
       .output = Unix(twice_sorted), .after = {{"in.txt", Unix(twice)}}, .error = ""},
      {.label = "on three threads",
       .args = {"-s", "--parallel=3", "in.txt"}, .before = {{"in.txt", Unix(twice)}},
       .output = Unix(twice_sorted), .after = {{"in.txt", Unix(twice)}}, .error = ""},
      {.label = "a buffer of 1K: runs in scratch files, merged; none left",
       .args = {"-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .output = Unix(Reversed(lines)),
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .error = ""},
      {.label = "a buffer of one byte is raised to the least buffer",
       .args = {"--buffer-size=1b", "--temporary-directory=tmp", "-n"},
       .input = Dos({"x10", "x9", "X9", "x010", "a", "", "B"}),
       .before = {{"tmp/"}},
       .output = Dos({"", "a", "B", "X9", "x9", "x010", "x10"}),
       .after = {{"tmp/"}},
       .error = ""},
      {.label = "without -s equal keys over the runs and the chunk in the order of their text",
       .args = {"-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(CaseVariants(80000))}},
       .output = Unix([] {
         // The key is the first letter without its case, as `CaseVariants` makes lines of two
         // words; equal keys are then put in the order of their bytes. Ties here span all runs and
         // the last lines still in memory, so the merge has to compare texts as the sort does.
         Lines lines = CaseVariants(80000);
         std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
           return std::tolower(a[0]) != std::tolower(b[0]) ? std::tolower(a[0]) < std::tolower(b[0])
                                                           : a < b;
         });
         return lines;
       }()),
       .after = {{"tmp/"}, {"in.txt", Unix(CaseVariants(80000))}},
       .error = ""},
      {.label = "with -s equal keys spread over the runs and the chunk keep their order",
       .args = {"-s", "-e", "cp437", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(CaseVariants(80000))}},
       .output = Unix(StableSorted(CaseVariants(80000))),
       .after = {{"tmp/"}, {"in.txt", Unix(CaseVariants(80000))}},
       .error = ""},
      {.label = "a file system without unnamed files: named ones, removed at once",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .output = Unix(Reversed(lines)),
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .error = "",
       .strace = {"-P", "tmp", "-e", "inject=openat:error=EOPNOTSUPP"}},
      {.label = "a temporary folder that refuses new files: status 2, its reason",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .status = 2,
       .error = "meraldix: temporary file in tmp: access denied\n",
       .strace = {"-P", "tmp", "-e", "inject=openat:error=EACCES"}},
      {.label = "a full disk under the first run: status 2, the output kept",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .status = 2,
       .error = "meraldix: temporary file in tmp: disk full\n",
       .strace = Fail("write", "ENOSPC")},
      {.label = "a read fault on a run read back: status 2, its reason, the output kept",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}, {"out.txt", "old\n"}},
       .status = 2,
       .error = "meraldix: temporary file in tmp: read fault\n",
       .strace = Fail("pread64", "EIO")},
      {.label = "a read fault on a run read back before any line is written: nothing written",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", Unix(lines)}},
       .status = 2,
       .error = "meraldix: temporary file in tmp: read fault\n",
       .strace = Fail("pread64", "EIO")},
      {.label = "a read fault in the last merge on threads, few runs: status 2, the output kept",
       .args = {"-e", "cp437", "-S", "2M", "-T", "tmp", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(Numbered(250000))}, {"out.txt", "old\n"}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", Unix(Numbered(250000))}, {"out.txt", "old\n"}},
       .status = 2,
       .error = "meraldix: temporary file in tmp: read fault\n",
       .strace = Fail("pread64", "EIO")},
      {.label = "invalid UTF-8 in a chunk written as a run: its file and line",
       .args = {"-e", "utf-8", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", "a\n\xFF\n" + Unix(lines)}},
       .output = "",
       .after = {{"tmp/"}, {"in.txt", "a\n\xFF\n" + Unix(lines)}},
       .status = 2,
       .error = "meraldix: in.txt:2: invalid UTF-8\n"},
      {.label = "standard output's reader gone during the merge: quietly, by SIGPIPE, nothing left",
       .args = {"-e", "cp437", "-S", "1K", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Repeat(Unix(lines), 20)}},
       .output = "line", .after = {{"tmp/"}, {"in.txt", Repeat(Unix(lines), 20)}},
       .status = 128 + SIGPIPE, .output_limit = 4,
       .windows_differs = "Windows has no SIGPIPE; its pipes report a closed reader otherwise",
       .error = ""},
      {.label = "a line longer than the buffer ending the last input: held, no run",
       .args = {"-S", "1K", "-T", "none", "in.txt"},
       .before = {{"in.txt", Unix({long_line, "a"})}}, .output = Unix({"a", long_line}),
       .after = {{"in.txt", Unix({long_line, "a"})}}, .error = ""},
      {.label = "a line longer than the buffer, between runs",
       .args = {"-S", "1K", "-T", "."}, .input = kOverBuffer + Unix({long_line, "a", "c"}),
       .output = Unix({"a"}) + kOverBuffer + Unix({long_line, "c"}), .error = ""},
  });
}

// Runs under limits prlimit sets: the buffer chosen from them, and the
// merge within few open files.
TEST(MeraldixUnix, UnderLimits) {
  // The other limits of this test are laid on the program by prlimit, so a runtime that reserves a
  // great deal of address space at the start would fail before any sorting is done.
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "the address sanitizer's runtime needs more address space than the limits";
  Lines lines;
  constexpr int kNumbers = 400000;
  // The product must be a long long: 399999 * 7919 is 3,167,592,081, more than an int holds. As
  // 7919 and 400000 have no common factor, each number appears once.
  for (int i = 0; i < kNumbers; ++i)
    lines.push_back(NumberedLine("line", static_cast<int>(i * 7919LL % kNumbers)));
  Lines sorted;
  // Counting up gives the sorted list, since the numbers are fixed in width and each occurs once.
  for (int i = 0; i < kNumbers; ++i) sorted.push_back(NumberedLine("line", i));
  const std::string in = Unix(lines);
  // Short lines, whose records take more than their text.
  Lines short_lines;
  // Lines such as l0 and l7919, without leading zeros: two to seven bytes each. A record in memory
  // takes more than such a line, so it is the records that press against the limit.
  for (int i = 0; i < kNumbers; ++i)
    short_lines.push_back(std::string(1, 'l').append(std::to_string(i * 7919LL % kNumbers)));
  const std::string short_in = Unix(short_lines);
  // Without the leading zeros the order of the text is not that of the numbers: l10 comes before
  // l9. The list is therefore sorted as strings, which is also how the program compares digits
  // when -n is not given.
  std::sort(short_lines.begin(), short_lines.end());
  // A few MB of random lines of 12 characters: runs of -S 1M merged on
  // threads, whose stacks and allocator arenas once took more than the
  // limit (the merge on one thread fitted).
  Lines random_lines;
  unsigned seed = 33;
  // 400000 lines of 12 characters and an LF are 5,200,000 bytes, about five times the buffer of
  // 1M. The seed starts at a fixed value, so each run of the test sorts the same lines.
  for (int i = 0; i < 400000; ++i) {
    std::string line;
    for (int k = 0; k < 12; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Takes the upper bits of the seed, since the low ones of such a generator repeat after few
      // steps, and picks one of exactly 64 characters.
      line += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[(seed >> 16) % 64];
    }
    random_lines.push_back(line);
  }
  const std::string random_in = Unix(random_lines);
  const std::string one_thread_dir = MakeTempDir();
  // The program's own result on one thread, without any limit, is the measure for the rows with
  // limits. They show that a tight limit changes neither the lines nor their order; they would not
  // notice an error both runs share.
  const RunResult one_thread =
      RunProgram(MERALDIX_PATH, {"-S", "1M", "--parallel=1", "--", "-"}, one_thread_dir, random_in);
  RemoveFolder(one_thread_dir);
  // An ASSERT, because a failed reference run would leave an output that the rows below could not
  // be measured against.
  ASSERT_EQ(0, one_thread.status);
  // A file of 4.5 MiB, large enough to be read on threads, with room for
  // a record a byte within what the limits leave.
  std::string threads_in;
  unsigned threads_seed = 11;
  // 4.5 MiB of lines, of fixed seed. The rows for 400 MB and 60 MB use the same file: with the one
  // the threads have room to read it, with the other the program must turn to reading in order,
  // and the bytes written are the same.
  LinesUpTo(threads_in, 4 * kMiB + kMiB / 2, "\n", &threads_seed);
  const std::string threads_dir = MakeTempDir();
  WriteFiles(threads_dir, {{"in.txt", threads_in}});
  // Again a run on one thread without limits as the measure, here without -S, as in the rows that
  // use it.
  const RunResult threads_sorted =
      RunProgram(MERALDIX_PATH, {"--parallel=1", "in.txt"}, threads_dir, "");
  RemoveFolder(threads_dir);
  ASSERT_EQ(0, threads_sorted.status);
  const std::string limited = "the limits are the host's own";
  // 200 inputs to -m, more than 64 open files let be open at once: file i
  // holds 300 numbers in order after "a" or "A" (by the file's parity) and
  // a prefix of more than sixteen bytes, so that equal keys of many files
  // meet (-s: in the order of the files; -u: the first file's line alone)
  // and lines past their first sixteen bytes are compared; with -S 1M each
  // input is read in blocks of 8 KiB, several a file.
  constexpr int kMerged = 200;
  // Longer than sixteen bytes and the same in all lines, so that two lines can only be told apart,
  // case aside, by the three digits after it.
  const std::string kShared = " shared prefix of sixteen bytes and more ";
  std::vector<FileState> merged_files;
  // The members stand in the order they must be compared in: number, file, line. The plain
  // comparison of tuples then gives the order of a stable merge without a function of its own.
  std::vector<std::tuple<int, int, int, std::string>> merged_lines;  // number, file, line
  for (int i = 0; i < kMerged; ++i) {
    std::vector<int> numbers;
    // 13 and 1000 have no common factor, so the 300 numbers of one file are all different, and i *
    // 7 shifts them from file to file. Equal keys thus never meet within a file, only between
    // files, which is what the order of the files has to settle.
    for (int j = 0; j < 300; ++j) numbers.push_back((i * 7 + j * 13) % 1000);
    // -m requires inputs that are in order already; the numbers as computed jump about.
    std::sort(numbers.begin(), numbers.end());
    Lines file;
    for (int j = 0; j < 300; ++j) {
      // 1000 is added and the first digit cut off, which keeps leading zeros: 7 becomes 1007 and
      // then 007. With three digits throughout, the order of the text is that of the numbers. The
      // letter in front differs in case only and so does not count in the key.
      file.push_back(std::string(i % 2 ? "A" : "a") + kShared +
                     std::to_string(1000 + numbers[j]).substr(1));
      merged_lines.emplace_back(numbers[j], i, j, file.back());
    }
    char name[16];
    // Three digits give f000.txt to f199.txt, eight characters, so the names also sort in the
    // order in which the files are passed.
    std::snprintf(name, sizeof name, "f%03d.txt", i);
    merged_files.push_back({name, Unix(file)});
  }
  // Gives all 60000 lines by number, and those of one number by file: the output of -m -s. The
  // text is the last member and never has to decide, as file and line already name a single entry.
  std::sort(merged_lines.begin(), merged_lines.end());
  Lines merged_stable;
  Lines merged_unique;
  // Walks the sorted entries once: all texts go into the stable list, and the first of each number
  // into the unique one. As entries of one number come in the order of the files, the first is the
  // earliest file's, the line -u must keep.
  for (const auto& [number, file, line, text] : merged_lines) {
    merged_stable.push_back(text);
    // Skips the first character in the comparison, since a and A are the same key; the rest
    // differs only in the number. Comparing with the last line kept is enough, because equal keys
    // stand together.
    if (merged_unique.empty() || merged_unique.back().substr(1) != text.substr(1))
      merged_unique.push_back(text);
  }
  // The program run is prlimit: its own option comes first, then the path of the program it starts
  // under the limit, then that program's arguments. With 64 descriptors it cannot hold all 200
  // inputs open at once, so it has to merge in batches through files in tmp.
  std::vector<std::string> merge_args = {"--nofile=64", MERALDIX_PATH, "-m", "-s", "-S", "1M",
                                         "-T", "tmp"};
  std::vector<FileState> merge_before = merged_files;
  merge_before.push_back({"tmp/"});
  std::vector<std::string> merge_names;
  // The names are passed in the order of the files' numbers, the same order the tuples were sorted
  // by; a different one would change which of two equal keys comes first.
  for (const FileState& file : merged_files) merge_names.push_back(file.name);
  // Takes its first list by value and returns it extended, so `merge_args` itself stays as it is
  // and serves several rows.
  const auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // Starts from a copy of the files and lays others over it: one of a known name takes the old
  // one's place, a new one is added at the end.
  const auto files_with = [](std::vector<FileState> files, const std::vector<FileState>& more) {
    for (const FileState& file : more) {
      const auto same = std::find_if(files.begin(), files.end(),
                                     [&](const FileState& f) { return f.name == file.name; });
      // Replaces instead of adding, because a name listed twice would ask for two contents of one
      // file. f000.txt and f100.txt go this way; out.txt is not in the list and is added.
      if (same != files.end()) *same = file; else files.push_back(file);
    }
    return files;
  };
  // Input 100 (of the third batch) with its lines 2 and 3 the wrong way.
  Lines spoilt_lines;
  // The same lines as file 100 of the set: its shift is 100 * 7 = 700 and, its number being even,
  // its letter is a.
  for (int j = 0; j < 300; ++j)
    spoilt_lines.push_back("a" + kShared + std::to_string(1000 + (700 + j * 13) % 1000).substr(1));
  std::sort(spoilt_lines.begin(), spoilt_lines.end());
  std::swap(spoilt_lines[1], spoilt_lines[2]);
  const FileState spoilt{"f100.txt", Unix(spoilt_lines)};
  const FileState old{"out.txt", "old\n"};
  // Every row calls prlimit with a limit and then the program with its path. The outputs are
  // complete, not just error-free: under a limit the program may take a smaller buffer, fewer
  // threads or more merge passes, but it must not lose a line or give up.
  CheckRuns("/usr/bin/prlimit", {
      {.label = "address space of 80 MB, -S 1M, threads: what one thread sorts",
       .args = {"--as=80000000", MERALDIX_PATH, "-S", "1M", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", random_in}}, .output = one_thread.output,
       .after = {{"tmp/"}, {"in.txt", random_in}}, .windows_differs = limited, .error = ""},
      {.label = "address space of 200 MB, -S 1M, threads: what one thread sorts",
       .args = {"--as=204800000", MERALDIX_PATH, "-S", "1M", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", random_in}}, .output = one_thread.output,
       .after = {{"tmp/"}, {"in.txt", random_in}}, .windows_differs = limited, .error = ""},
      {.label = "address space of 400 MB, a file read on threads: within it",
       .args = {"--as=400000000", MERALDIX_PATH, "-e", "utf-8", "in.txt"},
       .before = {{"in.txt", threads_in}}, .output = threads_sorted.output,
       .after = {{"in.txt", threads_in}}, .windows_differs = limited, .error = ""},
      {.label = "data of 400 MB, a file read on threads: within it",
       .args = {"--data=400000000", MERALDIX_PATH, "-e", "utf-8", "in.txt"},
       .before = {{"in.txt", threads_in}}, .output = threads_sorted.output,
       .after = {{"in.txt", threads_in}}, .windows_differs = limited, .error = ""},
      {.label = "address space of 60 MB, the same file: read in order within it",
       .args = {"--as=60000000", MERALDIX_PATH, "-e", "utf-8", "in.txt"},
       .before = {{"in.txt", threads_in}}, .output = threads_sorted.output,
       .after = {{"in.txt", threads_in}}, .windows_differs = limited, .error = ""},
      {.label = "data of 50 MB, -S 1M, threads: what one thread sorts",
       .args = {"--data=51200000", MERALDIX_PATH, "-S", "1M", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", random_in}}, .output = one_thread.output,
       .after = {{"tmp/"}, {"in.txt", random_in}}, .windows_differs = limited, .error = ""},
      {.label = "64 open files, -m of 200 inputs: merged in batches, in the order of the files",
       .args = with(merge_args, merge_names), .before = merge_before,
       .output = Unix(merged_stable), .after = merge_before, .windows_differs = limited,
       .error = ""},
      {.label = "64 open files, -m -u of 200 inputs onto the first: the first of equal keys",
       .args = with(merge_args, with({"-u", "-o", "f000.txt"}, merge_names)),
       .before = merge_before,
       .after = files_with(merge_before, {{"f000.txt", Unix(merged_unique)}}),
       .windows_differs = limited, .error = ""},
      {.label = "64 open files, -m of 200 inputs, one of a later batch out of order: -o kept",
       .args = with(merge_args, with({"-o", "out.txt"}, merge_names)),
       .before = files_with(merge_before, {spoilt, old}),
       .after = files_with(merge_before, {spoilt, old}), .status = 2,
       .windows_differs = limited,
       .error = "meraldix: f100.txt:3: disorder: " + spoilt_lines[2] + "\n"},
      {.label = "64 open files, -m of 200 inputs, no folder for the temporary files: -o kept",
       .args = with({"--nofile=64", MERALDIX_PATH, "-m", "-T", "none", "-o", "out.txt"},
                    merge_names),
       .before = files_with(merged_files, {old}), .after = files_with(merged_files, {old}),
       .status = 2, .windows_differs = limited,
       .error = "meraldix: temporary file in none: path not found\n"},

      {.label = "address space of 16 MB, no -S: the default buffer fits it",
       .args = {"--as=16000000", MERALDIX_PATH, "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", in}}, .output = Unix(sorted),
       .after = {{"tmp/"}, {"in.txt", in}}, .windows_differs = limited, .error = ""},
      {.label = "address space of 16 MB, -S 1G: the buffer the limit leaves",
       .args = {"--as=16000000", MERALDIX_PATH, "-S", "1G", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", in}}, .output = Unix(sorted),
       .after = {{"tmp/"}, {"in.txt", in}}, .windows_differs = limited, .error = ""},
      // (14 MB: the code of strtold and of the orders of -g -h -M -V is
      // mapped too, and the records' table is prefaulted ahead of the lines.)
      {.label = "address space of 14 MB, short lines: where no record can be had, a run",
       .args = {"--as=14000000", MERALDIX_PATH, "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", short_in}}, .output = Unix(short_lines),
       .after = {{"tmp/"}, {"in.txt", short_in}}, .windows_differs = limited, .error = ""},
      {.label = "eight open files: more runs than that merged",
       .args = {"--nofile=8", MERALDIX_PATH, "-S", "1b", "-T", "tmp", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", in}}, .output = Unix(sorted),
       .after = {{"tmp/"}, {"in.txt", in}}, .windows_differs = limited, .error = ""},
  });
}

// On printable ASCII the order is `LC_ALL=C sort -f`'s, equal keys
// included: many lines of few characters, so that many keys are equal.
TEST(MeraldixUnix, PrintableAsciiAsSortF) {
  std::string text;
  unsigned seed = 5;
  for (int i = 0; i < 3000; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The top four bits are 0 to 15, and the remainder by 5 makes that a length of 0 to 4. Lines
    // so short repeat often, apart from case at least, and about a quarter of them are empty.
    const int length = static_cast<int>(seed >> 28) % 5;
    for (int k = 0; k < length; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The share of each kind of character: below 60 a letter from a to c, in either case, else
      // any of the 95 characters from the blank to the tilde. The latter include those whose codes
      // lie between Z and a, such as the underscore, whose place depends on whether case is folded
      // to capitals or to small letters.
      const unsigned pick = (seed >> 16) % 100;
      // Mostly letters of both cases, and every printable character.
      text += pick < 60 ? static_cast<char>((pick % 2 ? 'a' : 'A') + (seed >> 8) % 3)
                        : static_cast<char>(' ' + (seed >> 8) % 95);
    }
    text += "\n";
  }
  const std::string dir = MakeTempDir();
  WriteFiles(dir, {{"in.txt", text}});
  // sort itself runs here, also when the program runs under wine.
  std::string sorted;
  // With LC_ALL=C sort compares bytes, and -f folds small letters to capitals first. Lines that
  // are equal under -f are put in order by their bytes, so ties are compared here too.
  ASSERT_EQ(0, RunTool({"env", "LC_ALL=C", "sort", "-f", "in.txt"}, dir, &sorted));
  // "--" is there because a lone file name, without any word that begins with "-", would not be a
  // Unix command line.
  const RunResult ours = RunProgram(MERALDIX_PATH, {"--", "in.txt"}, dir, "");
  EXPECT_EQ(0, ours.status);
  ExpectSameBytes(sorted, ours.output, "against sort -f");
  RemoveFolder(dir);
}

// The same DOS file through both command lines, with each option set: the
// DOS program's output file and the Unix command line's standard output
// hold the same bytes.
TEST(MeraldixUnix, SameOrderAsTheDosCommandLine) {
  // Chosen so that each option changes something: quotation marks of several kinds for /I, runs of
  // digits such as x9, x10 and 007 for /N, and letters of code page 437 with their plain forms
  // beside them.
  const Lines words = {"Zebra", "\x84pfel", "Apfel", "\x8EPFEL", "Stra\xE1" "e", "Strasse",
                       "Strand", "caf\x82", "Cafe", "\x80" "edille", "\"Zebra\"",
                       "\xAEZitat\xAF", "'Ofen'", "\x99l", "Oase", "\x81" "ber", "x9", "x10",
                       "007", "7", "2147483647", "a1a", "a1b", "1", "1x", "", "\"\"",
                       "Ni\xA4o", "Nina", "10", "2", "\xE1\xE1", "SSSS", "\x91r", "\x9B" "ent"};
  // Each pair says which Unix options stand for the DOS ones. -s is in all of them, so equal keys
  // keep their input order, and -e cp437 names the code page that the DOS files are in.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> options = {
      {{}, {"-s", "-e", "cp437"}}, {{"/I"}, {"-is", "-e", "cp437"}},
      {{"/N"}, {"-ns", "-e", "cp437"}}, {{"/I", "/N"}, {"-ins", "-e", "cp437"}}};
  for (const auto& [dos_options, unix_options] : options) {
    SCOPED_TRACE(unix_options.front());
    const std::string dir = MakeTempDir();
    WriteFiles(dir, {{"IN.TXT", Dos(words)}});
    // On the DOS command line both names come first and its options follow; the output goes to a
    // file, not to standard output.
    std::vector<std::string> dos_args = {"IN.TXT", "OUT.TXT"};
    dos_args.insert(dos_args.end(), dos_options.begin(), dos_options.end());
    EXPECT_EQ(0, RunProgram(MERALDIX_PATH, dos_args, dir, "").status);
    // On the Unix side the options come first and the same IN.TXT after them, which the DOS run
    // has read and left alone.
    std::vector<std::string> unix_args = unix_options;
    unix_args.push_back("IN.TXT");
    const RunResult unix_run = RunProgram(MERALDIX_PATH, unix_args, dir, "");
    EXPECT_EQ(0, unix_run.status);
    // OUT.TXT is read from the folder only now, after both runs. The two texts must agree in every
    // byte, so the line ends count as well: the input is CR LF, and so are both outputs.
    ExpectSameBytes(ReadFiles(dir)["OUT.TXT"].content, unix_run.output,
                    "the Unix command line against the DOS one");
    RemoveFolder(dir);
  }
}

// The two command lines are told apart by what they print. The Unix one writes just its result,
// the DOS one its banner and a report, so a row that expects `Banner()` also proves which of them
// took the words.
TEST(MeraldixUnix, HelpVersionAndTheDosCommandLine) {
  // "/?" is help only when it is the sole word; with a second one it is the name of an input that
  // cannot be opened, and the DOS program asks for another. A leading ./ keeps a file named
  // -in.txt from making the line a Unix one, and the report shows the names in capitals though the
  // file on disk is -in.txt.
  CheckRuns(MERALDIX_PATH, {
      {.label = "--version", .args = {"--version"},
       .output = "meraldix (dostext) " DOSTEXT_VERSION "\n", .error = ""},
      {.label = "--help shows both command lines",
       .args = {"--help"}, .output = MeraldixHelp(), .error = ""},
      {.label = "/? alone: the help",
       .args = {"/?"}, .output = MeraldixHelp(), .error = ""},
      {.label = "/? with more words is a DOS file name",
       .args = {"/?", "out.txt"}, .input = Typed({""}),
       .output = Banner() + "Cannot open /?\r\nInput filename:  ", .status = 1,
       .windows_differs = "? is no character of a Windows file name"},
      {.label = "a DOS file name beginning with - given as ./-NAME",
       .args = {"./-in.txt", "out.txt"}, .before = {{"-in.txt", Dos(kFruit)}},
       .output = Banner() + SortReport("./-IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {{"-in.txt", Dos(kFruit)}, {"OUT.TXT", Dos(kFruitSorted)}}},
  });
}

// Lines "WORD NNNNNN", the words taking turns and the numbers shuffled, and
// the same lines by their numbers: over a buffer of 1M, so that -k and -r
// go through the external merge.
Lines KeyedOverBuffer() {
  // With their LFs the lines have 11 to 13 bytes, 12 on average, so 100000 of them are about
  // 1,200,000 bytes, more than the 1,048,576 of -S 1M.
  constexpr int kCount = 100000;
  const char* const words[] = {"pear", "Apple", "fig"};
  Lines lines;
  // The word follows i and the number i * 7919 % 100000, where 7919 and 100000 share no factor.
  // Each number thus occurs once, in a single line with one of the three words.
  for (int i = 0; i < kCount; ++i)
    lines.push_back(NumberedLine(words[i % 3], static_cast<int>(i * 7919LL % kCount)));
  return lines;
}

// The keys end to end: -k, -t and -r with the global options, through -c,
// CR LF and a code page, the external merge; and on printable ASCII
// against `LC_ALL=C sort -f` given the same keys (those with options of
// their own, b among them, given f as well: for sort a b keeps a key from
// the global options too).
TEST(MeraldixUnix, Keys) {
  const Lines keyed = KeyedOverBuffer();
  // Sorted by the text from the first blank on, which is what -k 2 takes as the key. As no number
  // occurs twice there are no ties, and the order of the words plays no part.
  Lines by_number = keyed;
  std::sort(by_number.begin(), by_number.end(), [](const std::string& a, const std::string& b) {
    return a.substr(a.find(' ')) < b.substr(b.find(' '));
  });
  // The expected output of -r: pear, then fig, then Apple, and within each word the numbers
  // falling. `by_word` is positive when a's letter is the later one, and a then goes first.
  Lines by_line_reversed = keyed;
  std::sort(by_line_reversed.begin(), by_line_reversed.end(),
            [](const std::string& a, const std::string& b) {
              // Words of different first letters: their first letters,
              // case folded, then the numbers, decide.
              const int by_word = std::tolower(a[0]) - std::tolower(b[0]);
              return by_word != 0 ? by_word > 0 : a > b;
            });
  // In the row with the global -n and -r the two lines with 10 tie, and since -r turns the last
  // comparison round, a comes before A. The next row gives the key an option of its own, which
  // frees it from -r: it rises, 1, 9, 10. The last comparison still belongs to -r, so "a 10" is
  // again before "A 10".
  CheckRuns(MERALDIX_PATH, {
      {.label = "-k 2: by the second field to the end of the line",
       .args = {"-k", "2"}, .input = Unix({"b 2 x", "a 3", "c 1"}),
       .output = Unix({"c 1", "b 2 x", "a 3"}), .error = ""},
      {.label = "-k with the global -n, -r taking the order of equal keys along",
       .args = {"-n", "-r", "-k", "2,2"}, .input = Unix({"b 9", "a 10", "A 10", "c 1"}),
       .output = Unix({"a 10", "A 10", "b 9", "c 1"}), .error = ""},
      {.label = "a key of its own options takes none of the global ones",
       .args = {"-r", "-k", "2n"}, .input = Unix({"b 9", "a 10", "A 10", "c 1"}),
       .output = Unix({"c 1", "b 9", "a 10", "A 10"}), .error = ""},
      {.label = "b alone keeps the global options",
       .args = {"-rn", "-k", "2b"}, .input = Unix({"b   9", "a 10", "c 1"}),
       .output = Unix({"a 10", "b   9", "c 1"}), .error = ""},
      {.label = "-s -r: equal keys in input order",
       .args = {"-s", "-r", "-k", "1,1"}, .input = Unix({"a 1", "b 2", "A 3", "b 4"}),
       .output = Unix({"b 2", "b 4", "a 1", "A 3"}), .error = ""},
      {.label = "-t of a UTF-8 character, characters counted whole",
       .args = {"-t", "\xC2\xB7", "-k", "2.2,2.2"},
       .input = Unix({"x\xC2\xB7\xC3\xA9" "c", "y\xC2\xB7" "ab", "z\xC2\xB7\xC3\xB1" "b"}),
       .output = Unix({"y\xC2\xB7" "ab", "z\xC2\xB7\xC3\xB1" "b", "x\xC2\xB7\xC3\xA9" "c"}),
       .error = ""},
      {.label = "-t of a UTF-8 character of three bytes",
       .args = {"-t", "\xE2\x86\x92", "-k", "2"},
       .input = Unix({"a\xE2\x86\x92z", "b\xE2\x86\x92y"}),
       .output = Unix({"b\xE2\x86\x92y", "a\xE2\x86\x92z"}), .error = ""},
      {.label = "-t of a character of lead byte E0 (U+0800 to U+0FFF)",
       .args = {"-t", "\xE0\xA4\xB9", "-k", "2"},
       .input = Unix({"a\xE0\xA4\xB9z", "b\xE0\xA4\xB9y"}),
       .output = Unix({"b\xE0\xA4\xB9y", "a\xE0\xA4\xB9z"}), .error = ""},
      {.label = "a key's own i leaves the quote out; the global options none of it",
       .args = {"-k", "1,1i"}, .input = Unix({"\"b", "a"}), .output = Unix({"a", "\"b"}),
       .error = ""},
      {.label = "-t in code page 437: the separator's byte there",
       .args = {"-e", "cp437", "-t", "\xC2\xB7", "-k", "2"},
       .input = Unix({"x\xFA" "b", "y\xFA\x8E"}), .output = Unix({"y\xFA\x8E", "x\xFA" "b"}),
       .error = ""},
      {.label = "CR LF: the line end in no key",
       .args = {"-k", "2,2r"}, .input = Dos({"a x", "b y", "c"}), .output = Dos({"b y", "a x", "c"}),
       .error = ""},
      {.label = "-c by the keys: in order",
       .args = {"-c", "-t", ":", "-k", "2,2"}, .input = Unix({"b:a", "a:b"}), .output = "",
       .error = ""},
      {.label = "-c by the keys: out of order",
       .args = {"-c", "-t", ":", "-k", "2,2"}, .input = Unix({"a:b", "b:a"}), .output = "",
       .status = 1, .error = "meraldix: -:2: disorder: b:a\n"},
      {.label = "-c -r",
       .args = {"-c", "-r"}, .input = Unix({"b", "B", "a"}), .output = "", .error = ""},
      {.label = "-k through the external merge, into -o",
       .args = {"-S", "1M", "-T", "tmp", "-k", "2", "-o", "out.txt", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(keyed)}},
       .after = {{"tmp/"}, {"in.txt", Unix(keyed)}, {"out.txt", Unix(by_number)}},
       .error = ""},
      {.label = "-r through the external merge",
       .args = {"-S", "1M", "-T", "tmp", "-r", "in.txt"},
       .before = {{"tmp/"}, {"in.txt", Unix(keyed)}}, .output = Unix(by_line_reversed),
       .after = {{"tmp/"}, {"in.txt", Unix(keyed)}}, .error = ""},
  });

  // Lines of few fields of few letters (both cases, so that keys are
  // often equal apart from case), blanks, colons and other printable
  // characters.
  std::string text;
  // The second half of the test compares with sort itself, on one text for all sets of keys.
  unsigned seed = 17;
  // Steps the shared seed and returns its upper 16 bits. The seed is captured by reference; with a
  // copy each call would give the same number.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  for (int i = 0; i < 2000; ++i) {
    // Zero to eight characters a line, few enough that many lines lack the field or the character
    // a key asks for. Such keys are empty, and how empty keys compare is part of what is tested.
    for (int k = static_cast<int>(next() % 9); k > 0; --k) {
      const unsigned pick = next() % 100;
      // Of 100 picks 55 give a letter from a to c in either case, 20 a blank, 10 a colon, 5 a tab
      // and 10 any printable character. Blanks in a row are common, which matters for b and for
      // keys that begin within a field.
      text += pick < 55   ? static_cast<char>((pick % 2 ? 'a' : 'A') + next() % 3)
              : pick < 75 ? ' '
              : pick < 85 ? ':'
              : pick < 90 ? '\t'
                          : static_cast<char>(' ' + next() % 95);
    }
    text += "\n";
  }
  struct Peer {
    std::vector<std::string> ours;
    std::vector<std::string> sort;  // the options of `LC_ALL=C sort -f`
  };
  // On sort's side an f is added just where the key has a letter of its own: of the pair "3,3" and
  // "1,1r" only the second needs it, since the first takes the global -f.
  const std::vector<Peer> peers = {
      {{"-k", "2"}, {"-k", "2"}},
      {{"-k", "2,2"}, {"-k", "2,2"}},
      {{"-k", "2b,2"}, {"-k", "2bf,2"}},
      {{"-k", "1.3"}, {"-k", "1.3"}},
      {{"-k", "1.2,1.3"}, {"-k", "1.2,1.3"}},
      {{"-k", "2.2b,3.1"}, {"-k", "2.2bf,3.1"}},
      {{"-k", "2,2.1b"}, {"-k", "2,2.1bf"}},
      {{"-k", "3,3", "-k", "1,1r"}, {"-k", "3,3", "-k", "1,1rf"}},
      {{"-t", ":", "-k", "2,2"}, {"-t", ":", "-k", "2,2"}},
      {{"-t", ":", "-k", "2"}, {"-t", ":", "-k", "2"}},
      {{"-t", ":", "-k", "1.2,2.2"}, {"-t", ":", "-k", "1.2,2.2"}},
      {{"-t", ":", "-k", "3", "-k", "1,1"}, {"-t", ":", "-k", "3", "-k", "1,1"}},
      {{"-t", " ", "-k", "2b"}, {"-t", " ", "-k", "2bf"}},
      {{"-r"}, {"-r"}},
      {{"-r", "-k", "2,2"}, {"-r", "-k", "2,2"}},
      {{"-r", "-k", "2,2r"}, {"-r", "-k", "2,2rf"}},
      {{"-s", "-k", "2,2"}, {"-s", "-k", "2,2"}},
      {{"-s", "-r", "-t", ":", "-k", "2,2"}, {"-s", "-r", "-t", ":", "-k", "2,2"}},
  };
  const std::string dir = MakeTempDir();
  WriteFiles(dir, {{"in.txt", text}});
  for (const Peer& peer : peers) {
    // Sets the locale for this one command through env, whatever the test itself runs under.
    std::vector<std::string> sort = {"env", "LC_ALL=C", "sort", "-f"};
    sort.insert(sort.end(), peer.sort.begin(), peer.sort.end());
    sort.push_back("in.txt");
    std::string shown;
    // Collects the options for the trace, so a mismatch names the keys that caused it; all rows
    // share one input file.
    for (const std::string& word : peer.sort) shown += " " + word;
    SCOPED_TRACE("sort -f" + shown);
    std::string sorted;
    ASSERT_EQ(0, RunTool(sort, dir, &sorted));
    std::vector<std::string> args = peer.ours;
    args.push_back("in.txt");
    const RunResult ours = RunProgram(MERALDIX_PATH, args, dir, "");
    EXPECT_EQ(0, ours.status);
    ExpectSameBytes(sorted, ours.output, "against sort -f");
  }
  RemoveFolder(dir);
}

// `LC_ALL=C sort -f` with `options` on the file `name` in `dir`: its
// standard output. sort itself runs here, also when the program runs
// under wine.
std::string SortPeer(const std::string& dir, const std::vector<std::string>& options,
                     const std::string& name) {
  // The global -f is always given, since meraldix never counts letter case. A caller therefore
  // passes no options at all to match a plain sort.
  std::vector<std::string> command = {"env", "LC_ALL=C", "sort", "-f"};
  command.insert(command.end(), options.begin(), options.end());
  command.push_back(name);
  std::string output;
  // EXPECT, because an ASSERT of googletest returns from the function without a value and cannot
  // be used in one that returns a string. If sort fails, the failure is recorded and the caller
  // goes on with what was written.
  EXPECT_EQ(0, RunTool(command, dir, &output));
  return output;
}

// Lines of words that read as numbers of every form (signs, decimals,
// exponents, units, hexadecimal, infinities), months, versions, words
// with punctuation, blanks before them, in two or three fields: no NaN
// (sort orders NaNs by the bytes of their value).
std::string NumberWordLines(int count, unsigned seed) {
  // Several words are equal in one order and differ in another: 1.5 and 1,5, 0 and -0.0, Jan and "
  // jan", 7 and 007. Some hold a blank or are empty, so the number of fields sort sees can differ
  // from the number of words put in a line.
  const char* const words[] = {
      "1K", "2k", "-1M", "0.5G", "1e3", "10", "1.5", "-2", "+3", "inf", "-inf", "abc",
      "Jan", "feb", "MAR", "dec", "sept", "x", "1.0~rc1", "1.0", "1.10", "1.9", "a-b",
      "ab", "a b", "  7", "\t8", "hello-8.txt", "hello-8.2.txt", ".a", "", "0x10", "-0",
      "0", " jan", "AUG", "007", "-1.5e-3", "2.5", "2.10", "1,5", "1,25", "Z9", "z10",
      "v2~beta", "v2", "3T", "-0.0", "Infinity", "9999999999999999999", "~x", "it's",
      "-3", "-2.5", "1.25e1"};
  std::string text;
  for (int i = 0; i < count; ++i) {
    // `seed` is the function's own copy, so the same count and seed always give the same text, and
    // tests with different seeds do not touch one another.
    seed = seed * 1103515245u + 12345u;
    // One to three words a line, so a key on the second or third field is sometimes missing.
    const int fields = 1 + static_cast<int>(seed >> 16) % 3;
    for (int k = 0; k < fields; ++k) {
      seed = seed * 1103515245u + 12345u;
      // One separator in four is a colon, the others blanks, so that both -t ":" and the default
      // fields find something to split.
      if (k > 0) text += (seed >> 8) % 4 == 0 ? ":" : " ";
      text += words[(seed >> 16) % (sizeof words / sizeof words[0])];
    }
    text += "\n";
  }
  return text;
}

// The options sort users type, each against `LC_ALL=C sort -f` with the
// same options on ASCII (a key with letters of its own given f as well:
// for sort such a key takes no global -f).
TEST(MeraldixUnix, SortOptionsAsSortHasThem) {
  struct Peer {
    std::vector<std::string> ours;
    std::vector<std::string> sort;
  };
  // The left side gives the options in the spellings meraldix takes, long forms and --sort=WORD
  // among them; the right side gives sort's short ones. The first row has nothing on the right
  // because `SortPeer` passes -f by itself, and -f must change nothing in meraldix.
  const std::vector<Peer> peers = {
      {{"-f"}, {}},
      {{"--ignore-case", "-r"}, {"-r"}},
      {{"-b"}, {"-b"}},
      {{"-b", "-k", "2"}, {"-b", "-k", "2"}},
      {{"--ignore-leading-blanks", "-t", ":", "-k", "2,2"}, {"-b", "-t", ":", "-k", "2,2"}},
      {{"-d"}, {"-d"}},
      {{"--dictionary-order", "-k", "2"}, {"-d", "-k", "2"}},
      {{"-k", "1,1d"}, {"-k", "1,1df"}},
      {{"-g"}, {"-g"}},
      {{"--general-numeric-sort", "-r"}, {"-g", "-r"}},
      {{"--sort=general-numeric", "-k", "2"}, {"-g", "-k", "2"}},
      {{"-k", "2,2g", "-k", "1,1"}, {"-k", "2,2gf", "-k", "1,1"}},
      {{"-g", "-u"}, {"-g", "-u"}},
      {{"-g", "-s"}, {"-g", "-s"}},
      {{"-h"}, {"-h"}},
      {{"--human-numeric-sort", "-r"}, {"-h", "-r"}},
      {{"--sort=human-numeric", "-u"}, {"-h", "-u"}},
      {{"-t", ":", "-k", "2h"}, {"-t", ":", "-k", "2hf"}},
      {{"-M"}, {"-M"}},
      {{"--month-sort", "-k", "2"}, {"-M", "-k", "2"}},
      {{"--sort=month", "-r", "-u"}, {"-M", "-r", "-u"}},
      {{"-k", "2,2M", "-k", "1,1r"}, {"-k", "2,2Mf", "-k", "1,1rf"}},
      {{"-V"}, {"-V"}},
      {{"--version-sort", "-r"}, {"-V", "-r"}},
      {{"--sort=version", "-k", "2b"}, {"-V", "-k", "2bVf"}},
      {{"-k", "1,1V", "-k", "2g"}, {"-k", "1,1Vf", "-k", "2gf"}},
      {{"-V", "-d"}, {"-V", "-d"}},
      {{"-k", "1.2,1.4bV"}, {"-k", "1.2,1.4bVf"}},
      // --debug: each line's keys underlined, the last comparison's too.
      {{"--debug"}, {"--debug"}},
      {{"--debug", "-k", "2,2", "-k", "1.2"}, {"--debug", "-k", "2,2", "-k", "1.2"}},
      {{"--debug", "-g", "-k", "1,1"}, {"--debug", "-g", "-k", "1,1"}},
      {{"--debug", "-s", "-t", ":", "-k", "2g"}, {"--debug", "-s", "-t", ":", "-k", "2gf"}},
      {{"--debug", "-M", "-r"}, {"--debug", "-M", "-r"}},
      {{"--debug", "-u", "-M", "-b"}, {"--debug", "-u", "-M", "-b"}},
      {{"--debug", "-k", "3.2,3.1", "-k", "2V"}, {"--debug", "-k", "3.2,3.1", "-k", "2Vf"}},
  };
  const std::string dir = MakeTempDir();
  WriteFiles(dir, {{"in.txt", NumberWordLines(3000, 29)}});
  for (const Peer& peer : peers) {
    std::string shown;
    for (const std::string& word : peer.ours) shown += " " + word;
    SCOPED_TRACE("meraldix" + shown);
    const std::string expected = SortPeer(dir, peer.sort, "in.txt");
    std::vector<std::string> args = peer.ours;
    args.push_back("in.txt");
    const RunResult ours = RunProgram(MERALDIX_PATH, args, dir, "");
    EXPECT_EQ(0, ours.status);
    // The texts are compared as a whole inside EXPECT_TRUE, so a mismatch reports the options from
    // the trace and does not print thousands of lines.
    EXPECT_TRUE(expected == ours.output);
  }
  // With -z an LF is a blank: between fields, and d keeps it as it keeps
  // blanks. Lines ended by NUL, two in three of them holding LFs.
  std::string zero = NumberWordLines(3000, 41);
  // `k` counts the LFs only, since the right side of && is not reached for other bytes. Every
  // third LF becomes a NUL, so a record holds up to three of the former lines. The 3000th LF is
  // one of those replaced, so the text ends with a NUL.
  for (size_t i = 0, k = 0; i < zero.size(); ++i) {
    if (zero[i] == '\n' && ++k % 3 == 0) zero[i] = '\0';
  }
  WriteFiles(dir, {{"zero.txt", zero}});
  // The same comparison as above, with -z on both sides. The key letters d and b are the ones that
  // ask what a blank is, so they are the ones tried on records with an LF inside.
  const std::vector<Peer> zero_peers = {
      {{"-z", "-d"}, {"-z", "-d"}},
      {{"-z", "-d", "-k", "2"}, {"-z", "-d", "-k", "2"}},
      {{"-z", "-k", "1,1d", "-k", "2b"}, {"-z", "-k", "1,1df", "-k", "2bf"}},
  };
  for (const Peer& peer : zero_peers) {
    std::string shown;
    for (const std::string& word : peer.ours) shown += " " + word;
    SCOPED_TRACE("meraldix" + shown + " zero.txt");
    const std::string expected = SortPeer(dir, peer.sort, "zero.txt");
    std::vector<std::string> args = peer.ours;
    args.push_back("zero.txt");
    const RunResult ours = RunProgram(MERALDIX_PATH, args, dir, "");
    EXPECT_EQ(0, ours.status);
    EXPECT_TRUE(expected == ours.output);
  }
  RemoveFolder(dir);
}

// Under --locale the forms that read a key as a number, a month or a
// version, and d, order as without it (with -s, so that equal keys keep
// input order rather than the language's order of their texts).
TEST(MeraldixUnix, SortOptionsUnderALocale) {
#if !defined(DOSTEXT_TEST_ICU)
  // Skips and returns at once; the rest of the test is still compiled in a build without ICU, so
  // it cannot fall out of step with the helpers it uses.
  GTEST_SKIP() << "built without ICU";
#endif
  if (UnderWine()) GTEST_SKIP() << "wine has no icu.dll";
  const std::vector<std::vector<std::string>> peers = {
      {"-g"}, {"-M", "-r"}, {"-V"}, {"-d"}, {"-k", "1,1M", "-k", "2g"}, {"-h", "-u"}, {"-h"}};
  const std::string dir = MakeTempDir();
  // Fewer lines than the groups sorted by their language keys at once.
  WriteFiles(dir, {{"in.txt", NumberWordLines(800, 37)}});
  for (const std::vector<std::string>& peer : peers) {
    SCOPED_TRACE("meraldix --locale=en -s " + peer.front());
    // Both programs get -s and the same letters; only meraldix gets --locale, below. sort's result
    // in the C locale is the measure, so the test fails if the language has any say in these
    // orders.
    std::vector<std::string> options = {"-s"};
    options.insert(options.end(), peer.begin(), peer.end());
    const std::string expected = SortPeer(dir, options, "in.txt");
    std::vector<std::string> args = {"--locale=en"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("in.txt");
    const RunResult ours = RunProgram(MERALDIX_PATH, args, dir, "");
    EXPECT_EQ(0, ours.status);
    EXPECT_TRUE(expected == ours.output);
  }
  RemoveFolder(dir);
}

// The key letters through the external merge (a buffer of 1M, many runs),
// against sort; -R: equal keys together, the same order for the same
// --random-source.
TEST(MeraldixUnix, SortOptionsThroughTheExternalMerge) {
  const std::string dir = MakeTempDir();
  // 150000 lines of one to three words are several times what a buffer of 1M can hold with their
  // records, so each set of keys goes through scratch files.
  WriteFiles(dir, {{"tmp/"}, {"in.txt", NumberWordLines(150000, 31)}});
  const std::vector<std::vector<std::string>> keys = {
      {"-k", "2g"}, {"-k", "2,2h", "-k", "1,1V"}, {"-k", "1M", "-k", "3"}, {"-k", "1,1dr"},
      {"-g"}, {"-V", "-u"}};
  for (const std::vector<std::string>& key : keys) {
    std::string shown;
    for (const std::string& word : key) shown += " " + word;
    SCOPED_TRACE("meraldix -S 1M" + shown);
    std::vector<std::string> peer = key;
    // Adds f to each word that is a key: 2g becomes 2gf. For a key with no letters, such as 3, the
    // f says what the global -f would have given it anyway. Words that begin with "-" are options
    // and stay as they are.
    for (std::string& word : peer) {
      if (word != "-k" && word[0] != '-') word += "f";
    }
    const std::string expected = SortPeer(dir, peer, "in.txt");
    std::vector<std::string> args = {"-S", "1M", "-T", "tmp"};
    args.insert(args.end(), key.begin(), key.end());
    args.push_back("in.txt");
    const RunResult ours = RunProgram(MERALDIX_PATH, args, dir, "");
    EXPECT_EQ(0, ours.status);
    EXPECT_TRUE(expected == ours.output);
  }
  // -R: every key's lines together (the first field, its blanks left
  // out), in an order the source fixes.
  WriteFiles(dir, {{"seed", std::string(64, 'x')}, {"other", std::string(64, 'y')}});
  // The key is the first field without its leading blanks. The source has 64 bytes, above the 16
  // that --random-source needs at least, as the refused row at the end of the file shows.
  const std::vector<std::string> random = {"-S", "1M", "-T", "tmp", "-k", "1b,1R",
                                           "--random-source=seed", "in.txt"};
  const RunResult first = RunProgram(MERALDIX_PATH, random, dir, "");
  // The same command once more: with a fixed source the order must repeat to the byte, or scripts
  // could not rely on it.
  const RunResult again = RunProgram(MERALDIX_PATH, random, dir, "");
  std::vector<std::string> other_source = random;
  // Index 6 is the --random-source word in the list above; an option put in before it moves the
  // index.
  other_source[6] = "--random-source=other";
  const RunResult other = RunProgram(MERALDIX_PATH, other_source, dir, "");
  EXPECT_EQ(0, first.status);
  EXPECT_TRUE(first.output == again.output);
  // A different source has to give a different order, otherwise the bytes of the source would not
  // be used.
  EXPECT_FALSE(first.output == other.output);
  // Each first field (case folded) in one run of lines; the lines those
  // of the input.
  Lines lines;
  // Cuts the output into lines without their LFs. Each line written ends with one, so the search
  // always finds it and `at` moves forward.
  for (size_t at = 0; at < first.output.size();) {
    const size_t end = first.output.find('\n', at);
    lines.push_back(first.output.substr(at, end - at));
    at = end + 1;
  }
  // Repeats what the key 1b,1 takes: leading blanks off, then up to the next blank, with case
  // folded. "  7 abc" gives 7, and Jan and " jan" both give JAN. A line of blanks alone gives the
  // empty key.
  const auto first_field = [](std::string line) {
    const size_t start = line.find_first_not_of(" \t");
    line = start == std::string::npos ? "" : line.substr(start);
    line = line.substr(0, line.find_first_of(" \t"));
    // The conversion to unsigned char is required: toupper is not defined for negative values
    // other than EOF.
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return line;
  };
  std::vector<std::string> seen;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string key = first_field(lines[i]);
    // Passes over the lines that continue the present group. What follows therefore runs once for
    // each group, at its first line.
    if (i > 0 && key == first_field(lines[i - 1])) continue;
    // A key that begins a second group was torn apart by the order, though -R must keep equal keys
    // together. This makes no claim about which group comes first, as that depends on the source.
    EXPECT_EQ(std::find(seen.begin(), seen.end(), key), seen.end()) << key << " split";
    seen.push_back(key);
  }
  // The lines those of the input, none lost or doubled.
  WriteFiles(dir, {{"random.txt", first.output}});
  // Sorting both files the same way removes the random order: the results are equal exactly when
  // the two hold the same lines the same number of times.
  EXPECT_TRUE(SortPeer(dir, {}, "in.txt") == SortPeer(dir, {}, "random.txt"));
  RemoveFolder(dir);
}

TEST(MeraldixUnix, CheckBufferSeparatorAndFileLists) {
  // A string of one NUL, made with a count because a literal would end at it; names in a list for
  // --files0-from end with it.
  const std::string nul(1, '\0');
  // In the --debug row the marks show what each comparison used. Under "a 1.5" come the number of
  // key 2g, at columns three to five, then the a of key 1,1, then the whole line for the last
  // comparison. The remarks go to standard error, so the sorted text can still be told apart from
  // them. For -C and -c the status is the same 1; only the message is missing.
  CheckRuns(MERALDIX_PATH, {
      {.label = "-C: out of order, nothing told",
       .args = {"-C"}, .input = Unix({"b", "a"}), .output = "", .status = 1, .error = ""},
      {.label = "--check=quiet and --check=silent as -C",
       .args = {"--check=quiet", "--check=silent"}, .input = Unix({"b", "a"}), .output = "",
       .status = 1, .error = ""},
      {.label = "-C: in order",
       .args = {"-C", "-g"}, .input = Unix({"-1", "2", "1e1"}), .output = "", .error = ""},
      {.label = "--check=diagnose-first as -c",
       .args = {"--check=diagnose-first", "-M"}, .input = Unix({"feb", "jan"}), .output = "",
       .status = 1, .error = "meraldix: -:2: disorder: jan\n"},
      {.label = "-c by -h: in order",
       .args = {"-c", "-h"}, .input = Unix({"-1G", "5", "1K", "2M"}), .output = "",
       .error = ""},
      {.label = "-c -u by -V: equal versions are out of order",
       .args = {"-c", "-u", "-V"}, .input = Unix({"a1", "a01"}), .output = "", .status = 1,
       .error = "meraldix: -:2: disorder: a01\n"},
      {.label = "-S N%: a share of the memory",
       .args = {"-S", "50%"}, .input = Unix({"b", "a"}), .output = Unix({"a", "b"}),
       .error = ""},
      {.label = "-t '\\0': fields end at NUL",
       .args = {"-t", "\\0", "-k", "2,2"}, .input = Unix({"a" + nul + "y", "b" + nul + "x"}),
       .output = Unix({"b" + nul + "x", "a" + nul + "y"}), .error = ""},
      {.label = "--files0-from: the inputs' names, NUL-ended, the last perhaps not",
       .args = {"--files0-from=list"},
       .before = {{"list", "a.txt" + nul + "b.txt"}, {"a.txt", Unix({"pear", "fig"})},
                  {"b.txt", Unix({"apple"})}},
       .output = Unix({"apple", "fig", "pear"}),
       .after = {{"list", "a.txt" + nul + "b.txt"}, {"a.txt", Unix({"pear", "fig"})},
                 {"b.txt", Unix({"apple"})}},
       .error = ""},
      {.label = "--files0-from=-: the names on standard input",
       .args = {"--files0-from=-"}, .input = "a.txt" + nul,
       .before = {{"a.txt", Unix({"pear", "fig"})}}, .output = Unix({"fig", "pear"}),
       .after = {{"a.txt", Unix({"pear", "fig"})}}, .error = ""},
      {.label = "--debug: the order on standard error, and the options that do nothing",
       .args = {"--debug", "-f", "-k", "2g", "-k", "1,1"}, .input = Unix({"b 2", "a 1.5"}),
       .output = Unix({"a 1.5", "  ___", "_", "_____", "b 2", "  _", "_", "___"}),
       .error = "meraldix: text ordering by meraldix's own collation (letter case and accents "
                "never count), text in utf-8\n"
                "meraldix: key 1 is numeric and spans multiple fields\n"
                "meraldix: leading blanks are significant in key 2; consider also specifying 'b'\n"
                "meraldix: option '-f' has no effect: letter case never counts\n"},
      {.label = "--files0-from: a name that is not there",
       .args = {"--files0-from=-"}, .input = "gone.txt" + nul, .output = "", .status = 2,
       .error = "meraldix: gone.txt: file not found\n"},
  });
}

TEST(MeraldixUnix, SortOptionsRefused) {
  // The empty name in a list is made by two NULs in a row; it is the second entry, so the message
  // says list:2.
  const std::string nul(1, '\0');
  // All rows here are mistakes in the command line or in what it refers to, and so end with the
  // pointer to --help. The helper keeps the frame of the message in one place, and the rows give
  // what differs.
  const auto refused = [](const std::string& what) { return "meraldix: " + what + "\n" + kTryHelp; };
  // Options that exclude each other are named in a fixed order, not as typed: -V -n is told as -nV
  // and -fRg as -fgR. b and r are left out, since they go with any of them. Most rows name an
  // in.txt that they never make: the refusal must come before any input is opened, or the message
  // would be that the file was not found.
  CheckRuns(MERALDIX_PATH, {
      {.label = "-g with -n", .args = {"-gn", "in.txt"}, .status = 2,
       .error = refused("options '-gn' are incompatible")},
      {.label = "-h with -M", .args = {"-h", "-M", "in.txt"}, .status = 2,
       .error = refused("options '-hM' are incompatible")},
      {.label = "-n with -V", .args = {"-V", "-n", "in.txt"}, .status = 2,
       .error = refused("options '-nV' are incompatible")},
      {.label = "-R with -g, named with -f", .args = {"-fRg", "in.txt"}, .status = 2,
       .error = refused("options '-fgR' are incompatible")},
      {.label = "-d with -n", .args = {"-d", "--sort=numeric", "in.txt"}, .status = 2,
       .error = refused("options '-dn' are incompatible")},
      {.label = "-i with -M", .args = {"-iM", "in.txt"}, .status = 2,
       .error = refused("options '-iM' are incompatible")},
      {.label = "-R with -V", .args = {"-RV", "in.txt"}, .status = 2,
       .error = refused("options '-RV' are incompatible")},
      {.label = "a key of -g and -h, b and r not named", .args = {"-k", "1,1bghr", "in.txt"},
       .status = 2, .error = refused("options '-gh' are incompatible")},
      {.label = "-c with -C", .args = {"-c", "-C", "in.txt"}, .status = 2,
       .error = refused("options '-cC' are incompatible")},
      {.label = "--check=WORD unknown", .args = {"--check=loud", "in.txt"}, .status = 2,
       .error = refused("invalid argument 'loud' for '--check' (quiet, silent or diagnose-first)")},
      {.label = "--sort=WORD unknown", .args = {"--sort=alpha", "in.txt"}, .status = 2,
       .error = refused("invalid argument 'alpha' for '--sort' (general-numeric, human-numeric, "
                        "month, numeric, random or version)")},
      {.label = "-S N% of 0, above 100, or not a number",
       .args = {"-S", "101%", "in.txt"}, .status = 2,
       .error = refused("invalid buffer size '101%'")},
      {.label = "-S 0%", .args = {"-S", "0%", "in.txt"}, .status = 2,
       .error = refused("invalid buffer size '0%'")},
      {.label = "--files0-from with a file on the command line too",
       .args = {"--files0-from=list", "in.txt"}, .before = {{"list", "a" + nul}},
       .after = {{"list", "a" + nul}}, .status = 2,
       .error = refused("extra operand 'in.txt': file operands cannot be combined with --files0-from")},
      {.label = "--files0-from: an empty name",
       .args = {"--files0-from=list"}, .before = {{"list", "a" + nul + nul + "b"}},
       .after = {{"list", "a" + nul + nul + "b"}}, .status = 2,
       .error = refused("list:2: invalid zero-length file name")},
      {.label = "--files0-from=-: a name of - among them",
       .args = {"--files0-from=-"}, .input = "-" + nul, .status = 2,
       .error = refused("when reading file names from standard input, no file name of '-' allowed")},
      {.label = "--files0-from: no name at all",
       .args = {"--files0-from=list"}, .before = {{"list", ""}}, .after = {{"list", ""}},
       .status = 2, .error = refused("no input from 'list'")},
      {.label = "--files0-from: a file that is not there",
       .args = {"--files0-from=gone"}, .status = 2,
       .error = refused("cannot read file names from 'gone': file not found")},
      {.label = "--random-source too short",
       .args = {"-R", "--random-source=seed"}, .before = {{"seed", "abc"}},
       .after = {{"seed", "abc"}}, .status = 2,
       .error = refused("--random-source seed: end of file before 16 bytes")},
  });
}

}  // namespace
