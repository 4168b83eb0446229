// MERALDIX end to end: each row is one run with its arguments, standard
// input and files before, and the exact standard output, files after and
// exit status expected.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "textio/dos/textio.h"

namespace {

// Takes its list by value, so the caller's copy keeps its order and can still serve as the input
// file. The order is plain byte order, without the program's folding of case, accents or quotes.
// It therefore gives the program's order only for lines such as the zero-padded numbers it is used
// on here.
Lines Sorted(Lines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Applied to lines in strictly rising order, this puts every pair out of order. The expected
// number of exchanges can then be worked out as n * (n - 1) / 2. Like Sorted, it works on its own
// copy.
Lines Reversed(Lines lines) {
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// The last line moved to the front.
Lines LastFirst(Lines lines) {
  // Seen through reverse iterators the list begins with its last line, and rotating by one sends
  // that line to the far end, which is the front of the real list: a, b, c becomes c, a, b. The
  // list must hold at least one line, because `rbegin() + 1` has nowhere to point in an empty one.
  std::rotate(lines.rbegin(), lines.rbegin() + 1, lines.rend());
  return lines;
}

// Lines "0000", "0001", ... each padded with "-" to `width` characters.
Lines NumberedLines(int count, int width) {
  // `count` may be at most 10000. The padding length `4 - number.size()` is unsigned, so a number
  // of five digits would wrap round to a huge length and the string constructor would throw.
  // Within the range, the fixed four digits make byte order, numeric order and the program's order
  // agree.
  Lines lines;
  for (int i = 0; i < count; ++i) {
    std::string number = std::to_string(i);
    std::string line = std::string(4 - number.size(), '0') + number;
    // `resize` adds dashes up to `width`, so 7 with width 6 gives "0007--". It would also cut, so
    // a width below 4 would lose digits and could make lines equal.
    line.resize(static_cast<size_t>(width), '-');
    lines.push_back(line);
  }
  return lines;
}

// A line of `length` characters cycling through a to z.
std::string Alphabet(int length) {
  // Shorter results are the beginnings of longer ones. The tests rely on this: Alphabet(90) cut to
  // 80 characters is exactly Alphabet(80), which lets a test name the stored form of an overlong
  // line without cutting it itself.
  std::string line;
  for (int i = 0; i < length; ++i) line += static_cast<char>('a' + i % 26);
  return line;
}

// The usual sorted output under `name`.
FileState FruitOut(const std::string& name) { return {name, Dos(kFruitSorted)}; }

// The permission bits a new file gets from this process's umask.
unsigned NewFileMode() {
  // The mask can be read only by setting another one, so it is set to 0 and put back at once.
  // Without the second call, later files of the test process, and the programs it starts, would
  // get wider permissions. With a mask of 022 the result is 0644.
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A file name as long as a handle keeps, the longest a file can have.
const std::string kLongestName = std::string(kMaxHandleName - 4, 'N') + ".TXT";

TEST(MeraldixRun, NameDialogue) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "both names given: output created under its uppercased name",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("OUT.TXT")}},
      {.label = "both names typed: a typed output name is kept as typed",
       .input = Typed({"in.txt", "Out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  Output filename: " +
                 SortReport("IN.TXT", "Out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("Out.txt")}},
      {.label = "input given, output typed",
       .args = {"in.txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")}},
      {.label = "input from the command line cannot be opened: the typed one is "
                 "sorted, but not the job given (1)",
       .args = {"nope.txt", "out.txt"},
       .input = Typed({"in.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Cannot open nope.txt\r\nInput filename:  " +
                 SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("OUT.TXT")},
       .status = kJobNotDone},
      {.label = "typed input cannot be opened, a folder neither",
       .input = Typed({"nope.txt", "sub", "in.txt", "out.txt"}),
       .before = {kFruitIn, {"sub/"}},
       .output = Banner() + "Input filename:  Cannot open nope.txt\r\n" +
                 "Input filename:  Cannot open sub\r\n" +
                 "Input filename:  Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"sub/"}, FruitOut("out.txt")}},
      {.label = "input found apart from the case of its letters",
       .args = {"In.Txt", "out.txt"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("OUT.TXT")}},
      {.label = "command-line output reaches an existing file of other case",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"out.txt", "old content\r\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")}},
      {.label = "a name with a blank is one word; an unrelated b.txt stays",
       .args = {"notes b.txt", "sorted notes.txt"},
       .before = {{"notes b.txt", Dos(kFruit)}, {"b.txt", "keep\r\n"}},
       .output = Banner() + SortReport("NOTES B.TXT", "SORTED NOTES.TXT", kFruitSorted),
       .after = {{"notes b.txt", Dos(kFruit)}, {"b.txt", "keep\r\n"},
                 FruitOut("SORTED NOTES.TXT")}},
      {.label = "empty arguments are skipped",
       .args = {"", "in.txt", "", "out.txt", ""},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("OUT.TXT")}},
      {.label = "backslash separates folders",
       .args = {"sub\\in.txt", "sub\\out.txt"},
       .before = {{"sub/"}, {"sub/in.txt", Dos(kFruit)}},
       .output = Banner() + SortReport("SUB\\IN.TXT", "SUB\\OUT.TXT", kFruitSorted),
       .after = {{"sub/"}, {"sub/in.txt", Dos(kFruit)}, FruitOut("sub/OUT.TXT")}},
  });
}

// The output may not be the input under any spelling: the rows try other case, a ./ prefix, a hard
// link and symbolic links in both directions. Comparing names alone would miss the links, and
// sorting onto the input would lose it. A name that reaches the input brings no error message,
// only the output prompt. From the command line it still counts as a failed name and gives status
// 1; a typed one is just asked for again. In names only the unaccented letters fold, so \x84 and
// \x8E stay different.
TEST(MeraldixRun, OutputNeverTheInput) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "command-line output equal to the input apart from case: the typed name is used, status 1",
       .args = {"in.txt", "In.Txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "typed output equal to the input is asked for again",
       .args = {"in.txt"},
       .input = Typed({"IN.TXT", "in.txt", "out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: Output filename: Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")}},
      {.label = "accented capitals make a different name",
       .args = {"\x84pfel.txt", "\x8Epfel.txt"},
       .before = {{"\x84pfel.txt", Dos(kFruit)}},
       .output = Banner() + SortReport("\x84PFEL.TXT", "\x8E" "PFEL.TXT", kFruitSorted),
       .after = {{"\x84pfel.txt", Dos(kFruit)}, FruitOut("\x8E" "PFEL.TXT")},
       .windows_differs = "Windows names are blind to the case of accented letters too "
                          "(windows_test)"},
      {.label = "command-line output spelled with ./ reaches the input: the typed name is used, status 1",
       .args = {"in.txt", "./in.txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "typed output spelled with ./ is asked for again",
       .args = {"in.txt"},
       .input = Typed({"./IN.txt", "out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, FruitOut("out.txt")}},
      {.label = "command-line output is a hard link to the input: the typed name is used, status 1",
       .args = {"in.txt", "link.txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn, {.name = "link.txt", .link_to = "in.txt"}},
       .output = Banner() + "Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"link.txt", Dos(kFruit)}, FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "typed output is a symbolic link to the input",
       .args = {"in.txt"},
       .input = Typed({"sym.txt", "out.txt"}),
       .before = {kFruitIn,
                  {.name = "sym.txt", .link_to = "in.txt", .symbolic = true}},
       .output = Banner() + "Output filename: Output filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn,
                 {.name = "sym.txt", .link_to = "in.txt", .symbolic = true},
                 FruitOut("out.txt")}},
      {.label = "input through a symbolic link, output the file itself: the typed name is used, status 1",
       .args = {"sym.txt", "in.txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn,
                  {.name = "sym.txt", .link_to = "in.txt", .symbolic = true}},
       .output = Banner() + "Output filename: " +
                 SortReport("SYM.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn,
                 {.name = "sym.txt", .link_to = "in.txt", .symbolic = true},
                 FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "an output name one beyond the input's is refused whole, never cut "
                 "to the input's name",
       .args = {kLongestName, kLongestName + "X"},
       .input = Typed({"out.txt"}),
       .before = {{kLongestName, Dos(kFruit)}},
       .output = Banner() + "Error to create " + kLongestName + "X\r\n" +
                 "Output filename: " + SortReport(kLongestName, "out.txt", kFruitSorted),
       .after = {{kLongestName, Dos(kFruit)}, FruitOut("out.txt")},
       .status = kJobNotDone},
  });
}

// An empty line and the end of standard input have the same effect at a prompt: the run stops
// there, with no further text and no output file. The status depends on what happened earlier. It
// is 1 where a name had already failed, as with nope.txt or the folder SUB, and 0 where the empty
// answer came first.
TEST(MeraldixRun, EmptyNameEndsTheRun) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "empty name at the input prompt",
       .input = Typed({""}),
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  ",
       .after = {kFruitIn}},
      {.label = "standard input ends at the input prompt",
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  ",
       .after = {kFruitIn}},
      {.label = "empty name after an input that cannot be opened",
       .args = {"nope.txt"},
       .input = Typed({""}),
       .output = Banner() + "Cannot open nope.txt\r\nInput filename:  ",
       .status = kJobNotDone},
      {.label = "empty name at the output prompt",
       .args = {"in.txt"},
       .input = Typed({""}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: ",
       .after = {kFruitIn}},
      {.label = "empty name after an output that cannot be created",
       .args = {"in.txt", "sub"},
       .input = Typed({""}),
       .before = {kFruitIn, {"SUB/"}},
       .output = Banner() + "Error to create SUB\r\nOutput filename: ",
       .after = {kFruitIn, {"SUB/"}},
       .status = kJobNotDone},
  });
}

// Status 1 when the job given was not done: a name failed and the run then
// ended at a prompt, a name from the command line failed (even when typed
// names then did the job), a line was cut, too many lines, or the output's
// close failed. A run ended at a prompt without any failure, or whose job
// was done after a typed name failed, ends with 0.
TEST(MeraldixRun, ExitStatus) {
  // The rows come in pairs that differ in one point. A given ./in.txt that is passed over counts
  // as a failure although no message appears, while the same name typed does not. The fifth and
  // the last row meet the same two obstacles, a missing input and a folder as output, and both
  // finish the sort; the fifth ends with 1 because the failed names were given on the command
  // line, the last with 0 because they were typed.
  CheckRuns(MERALDIX_PATH, {
      {.label = "typed input cannot be opened, then the run is ended",
       .input = Typed({"nope.txt", ""}),
       .output = Banner() + "Input filename:  Cannot open nope.txt\r\nInput filename:  ",
       .status = kJobNotDone},
      {.label = "typed output cannot be created, then the run is ended",
       .args = {"in.txt"},
       .input = Typed({"sub", ""}),
       .before = {kFruitIn, {"sub/"}},
       .output = Banner() + "Output filename: Error to create sub\r\nOutput filename: ",
       .after = {kFruitIn, {"sub/"}},
       .status = kJobNotDone},
      {.label = "given output passed over as the input, then the run is ended",
       .args = {"in.txt", "./in.txt"},
       .before = {kFruitIn},
       .output = Banner() + "Output filename: ",
       .after = {kFruitIn},
       .status = kJobNotDone},
      {.label = "typed output asked again as the input, then the run is ended",
       .args = {"in.txt"},
       .input = Typed({"./in.txt", ""}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: Output filename: ",
       .after = {kFruitIn}},
      {.label = "command-line names that failed, then the job done with typed ones",
       .args = {"nope.txt", "sub"},
       .input = Typed({"in.txt", "out.txt"}),
       .before = {kFruitIn, {"SUB/"}},
       .output = Banner() + "Cannot open nope.txt\r\nInput filename:  " +
                 "Error to create SUB\r\nOutput filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"SUB/"}, FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "only the command-line output failed, then a typed one did the job",
       .args = {"in.txt", "sub"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn, {"SUB/"}},
       .output = Banner() + "Error to create SUB\r\nOutput filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"SUB/"}, FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "typed names that failed, then the job done: 0",
       .input = Typed({"nope.txt", "in.txt", "sub", "out.txt"}),
       .before = {kFruitIn, {"sub/"}},
       .output = Banner() + "Input filename:  Cannot open nope.txt\r\n" +
                 "Input filename:  Output filename: Error to create sub\r\n" +
                 "Output filename: " + SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"sub/"}, FruitOut("out.txt")}},
  });
}

// Each name that fails must be shown in its message exactly as it was tried, and whatever stands
// under that name must be unchanged afterwards. That is why the folders and read-only files appear
// again, with the same content and mode, in the files expected after the run.
TEST(MeraldixRun, NamesThatFail) {
  // One character more than a handle keeps, so the smallest length that must be refused. Cut by
  // one it would be kLongestName, which the row provides as a file with the text "keep": a program
  // that shortened the name would overwrite that file and be found out.
  const std::string one_too_long = kLongestName + "Z";
  // 96 letters and ".TXT" make 100 characters. Its first 79 are all "L", without the extension.
  // The input row also places a file under the name cut to kFileNameCapacity, and both files hold
  // sortable text, so shortening to either length would show up as an input that opens instead of
  // "Cannot open".
  const std::string name100 = std::string(96, 'L') + ".TXT";
  CheckRuns(MERALDIX_PATH, {
      {.label = "output is a folder, then a read-only file, both typed",
       .args = {"in.txt"},
       .input = Typed({"sub", "ro.txt", "out.txt"}),
       .before = {kFruitIn, {"sub/"}, {"ro.txt", "keep\r\n", 0444}},
       .output = Banner() + "Output filename: Error to create sub\r\n" +
                 "Output filename: Error to create ro.txt\r\n" +
                 "Output filename: " + SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"sub/"}, {"ro.txt", "keep\r\n", 0444},
                 FruitOut("out.txt")}},
      {.label = "read-only output from the command line: status 1 after the typed one",
       .args = {"in.txt", "ro.txt"},
       .input = Typed({"out.txt"}),
       .before = {kFruitIn, {"RO.TXT", "keep\r\n", 0444}},
       .output = Banner() + "Error to create RO.TXT\r\nOutput filename: " +
                 SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {"RO.TXT", "keep\r\n", 0444}, FruitOut("out.txt")},
       .status = kJobNotDone},
      // A longer name is refused and shown whole; the 79-character name it
      // would be cut to holds a file that stays untouched.
      {.label = "output names longer than 79 characters, given and typed, refused whole",
       .args = {"in.txt", name100},
       .input = Typed({one_too_long, "out.txt"}),
       .before = {kFruitIn, {name100.substr(0, kMaxHandleName), "keep\r\n"},
                  {kLongestName, "keep\r\n"}},
       .output = Banner() + "Error to create " + name100 + "\r\n" +
                 "Output filename: Error to create " + one_too_long + "\r\n" +
                 "Output filename: " + SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {name100.substr(0, kMaxHandleName), "keep\r\n"}, {kLongestName, "keep\r\n"},
                 FruitOut("out.txt")},
       .status = kJobNotDone},
      {.label = "input names longer than 79 characters, given and typed, refused whole",
       .args = {name100},
       .input = Typed({name100}),
       .before = {{name100.substr(0, kMaxHandleName), Dos(kFruit)}, {name100.substr(0, kFileNameCapacity), Dos(kFruit)}},
       .output = Banner() + "Cannot open " + name100 + "\r\n" +
                 "Input filename:  Cannot open " + name100 + "\r\n" +
                 "Input filename:  ",
       .after = {{name100.substr(0, kMaxHandleName), Dos(kFruit)}, {name100.substr(0, kFileNameCapacity), Dos(kFruit)}},
       .status = kJobNotDone},
  });
}

TEST(MeraldixRun, Options) {
  // One input whose order differs under each of the four settings.
  const Lines input = {"\"b\"", "a", "10", "9"};
  // Without options the lines compare character by character: the quotation mark comes before the
  // digits and the digits before the letters. "10" comes before "9" because its first digit is
  // smaller.
  const Lines plain = {"\"b\"", "10", "9", "a"};
  // With quotes ignored, "b" in quotation marks is compared as a plain b and moves from the first
  // place to the last, behind a. The numbers still compare by their digits, so 10 stays before 9.
  // Only the comparison skips the quotation marks; the line is written out with them.
  const Lines quotes = {"10", "9", "a", "\"b\""};
  // With numbers compared by value, 9 comes before 10. The quotation mark still counts as a
  // character here, so that line stays first.
  const Lines numbers = {"\"b\"", "9", "10", "a"};
  // Both effects together. As none of the four orders equals another, the order found in the
  // output file tells exactly which settings were on.
  const Lines both = {"9", "10", "a", "\"b\""};
  struct Case {
    // These words are added behind the two file names. An option can only stand from the third
    // word on, since the first two words that are not empty are taken as names.
    Lines words = {};  // from the third on
    Lines order = {};
  };
  const Case cases[] = {
      {.words = {}, .order = plain},
      {.words = {"/I"}, .order = quotes},
      {.words = {"/N"}, .order = numbers},
      {.words = {"/i"}, .order = quotes},
      {.words = {"/n"}, .order = numbers},
      {.words = {"/I", "/N"}, .order = both},
      {.words = {"/N", "/I"}, .order = both},
      {.words = {"/IN"}, .order = quotes},
      {.words = {"/I/N"}, .order = both},
      {.words = {"X/N"}, .order = numbers},
      {.words = {"junk", "/n"}, .order = numbers},
      {.words = {"/\x8B"}, .order = quotes},  // i with diaeresis folds to I
      {.words = {"/\xA4"}, .order = numbers},  // n with tilde folds to N
      {.words = {"/X", "I"}, .order = plain},
      {.words = {"/", "N"}, .order = plain},
      {.words = {"I/"}, .order = plain},
  };
  for (const Case& c : cases) {
    // Every case sorts the same input under the same names, so the content of OUT.TXT is the only
    // thing that can tell the settings apart.
    ProgramRun run = {
        .args = {"in.txt", "out.txt"},
        .before = {{"in.txt", Dos(input)}},
        .output = Banner() + SortReport("IN.TXT", "OUT.TXT", c.order),
        .after = {{"in.txt", Dos(input)}, {"OUT.TXT", Dos(c.order)}}};
    run.args.insert(run.args.end(), c.words.begin(), c.words.end());
    // The label is put together from the option words, so that a failing case can be recognised by
    // them.
    for (const std::string& word : c.words) run.label += word + " ";
    CheckRun(MERALDIX_PATH, run);
  }
  const FileState in = {"in.txt", Dos(input)};
  // The opposite side of the rule: text that looks like an option in one of the first two words
  // stays a name. Both rows expect the plain order, which shows that the word is not used a second
  // time as an option. In the first row this holds even after /I has failed as an input name. In
  // the second, SUB/N is a file N in the folder SUB.
  CheckRuns(MERALDIX_PATH, {
      {.label = "/I as the first word is the input's name (that fails: status 1)",
       .args = {"/I", "out.txt"},
       .input = Typed({"in.txt"}),
       .before = {in},
       .output = Banner() + "Cannot open /I\r\nInput filename:  " +
                 SortReport("IN.TXT", "OUT.TXT", plain),
       .after = {in, {"OUT.TXT", Dos(plain)}},
       .status = kJobNotDone},
      {.label = "a second word holding /N is the output's name",
       .args = {"in.txt", "SUB/N"},
       .before = {in, {"SUB/"}},
       .output = Banner() + SortReport("IN.TXT", "SUB/N", plain),
       .after = {in, {"SUB/"}, {"SUB/N", Dos(plain)}}},
  });
}

TEST(MeraldixRun, Reading) {
  // 80 times "a" and one "z", so one character over what is stored. The "z" is the part that gets
  // lost: the report shows it, the sorted file does not have it.
  const std::string line81 = std::string(80, 'a') + "z";
  // Long enough to pass two limits at once: the report shows the first 255 characters and storage
  // keeps the first 80. The rest of the line is dropped and does not become a line of its own, so
  // the sorted file still has just two lines.
  const std::string line300 = Alphabet(300);
  // Reading shows one dot for every 100 lines. With exactly 100 lines before the overlong one, a
  // dot is already on the screen when the report begins, and the report has to follow it on the
  // same line.
  const Lines hundred = NumberedLines(100, 4);
  Lines hundred_and_long = hundred;
  // Alphabet(80) is what remains of the 90-character line in the input. Digits sort before
  // letters, so it belongs at the end and the list is already in its sorted order.
  hundred_and_long.push_back(Alphabet(80));
  // CR is what ends a line, and an LF directly behind it belongs to it: "pear\rApple\r\r\n" is
  // three lines, the last one empty. An LF elsewhere is an ordinary character that is kept and
  // written out again. Ctrl-Z ends the text where it stands. The part of a line before it counts
  // as a line, so "Ap" is sorted, but at the start of a line it adds none. Whatever the input's
  // line ends were, each output line gets CR LF.
  CheckRuns(MERALDIX_PATH, {
      {.label = "empty input",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", ""}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {}),
       .after = {{"in.txt", ""}, {"OUT.TXT", ""}}},
      {.label = "no line end after the last line",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", "pear\r\nApple"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {"Apple", "pear"}),
       .after = {{"in.txt", "pear\r\nApple"}, {"OUT.TXT", "Apple\r\npear\r\n"}}},
      {.label = "Ctrl-Z ends the text, also inside a line",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", "pear\r\nfig\r\nAp\x1Aple\r\nbean\r\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {"Ap", "fig", "pear"}),
       .after = {{"in.txt", "pear\r\nfig\r\nAp\x1Aple\r\nbean\r\n"},
                 {"OUT.TXT", "Ap\r\nfig\r\npear\r\n"}}},
      {.label = "Ctrl-Z at the start of a line",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", "pear\r\nfig\r\n\x1A" "bean\r\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {"fig", "pear"}),
       .after = {{"in.txt", "pear\r\nfig\r\n\x1A" "bean\r\n"},
                 {"OUT.TXT", "fig\r\npear\r\n"}}},
      {.label = "LF alone ends no line",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", "pear\nApple\nfig\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {"pear\nApple\nfig\n"}),
       .after = {{"in.txt", "pear\nApple\nfig\n"},
                 {"OUT.TXT", "pear\nApple\nfig\n\r\n"}}},
      {.label = "CR alone ends a line; empty lines are lines",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", "pear\rApple\r\r\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", {"", "Apple", "pear"}),
       .after = {{"in.txt", "pear\rApple\r\r\n"},
                 {"OUT.TXT", "\r\nApple\r\npear\r\n"}}},
      {.label = "line of 81 characters is reported and stored with 80: status 1",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos({"b", line81})}},
       .output = Banner() + "Reading from IN.TXT  *** Line too long\r\n" +
                 line81 + "\r\n\r\n" +
                 SortingReport({line81.substr(0, 80), "b"}) +
                 WritingReport("OUT.TXT", {line81.substr(0, 80), "b"}),
       .after = {{"in.txt", Dos({"b", line81})},
                 {"OUT.TXT", Dos({line81.substr(0, 80), "b"})}},
       .status = kJobNotDone},
      {.label = "line of 300 characters is shown with 255, stored with 80: status 1",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos({line300, "a"})}},
       .output = Banner() + "Reading from IN.TXT  *** Line too long\r\n" +
                 line300.substr(0, 255) + "\r\n\r\n" +
                 SortingReport({"a", line300.substr(0, 80)}) +
                 WritingReport("OUT.TXT", {"a", line300.substr(0, 80)}),
       .after = {{"in.txt", Dos({line300, "a"})},
                 {"OUT.TXT", Dos({"a", line300.substr(0, 80)})}},
       .status = kJobNotDone},
      {.label = "too-long report continues the line of dots: status 1",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(hundred) + Alphabet(90) + "\r\n"}},
       .output = Banner() + "Reading from IN.TXT . *** Line too long\r\n" +
                 Alphabet(90) + "\r\n\r\n" + SortingReport(hundred_and_long) +
                 WritingReport("OUT.TXT", hundred_and_long),
       .after = {{"in.txt", Dos(hundred) + Alphabet(90) + "\r\n"},
                 {"OUT.TXT", Dos(hundred_and_long)}},
       .status = kJobNotDone},
  });
}

// A run that cannot write the whole sorted text leaves the output name as
// it was: a new name is never made, and an existing output keeps its bytes
// and its permission bits. Each failing row runs both ways.
std::vector<ProgramRun> WithoutAndWithAnOldOutput(const ProgramRun& failing) {
  // The name is OUT.TXT because the program puts a command-line name in capitals, so the failing
  // row has to give its output as out.txt. Mode 0604 is unlike the 0644 a new file gets under the
  // common mask 022, so a file deleted and made anew would be noticed even with the same bytes.
  const FileState old = {"OUT.TXT", "old text\r\n", 0604};
  ProgramRun over = failing;
  over.label += "; an existing output keeps its bytes";
  over.before.push_back(old);
  // The same value goes into the files before and after, which states the rule directly: nothing
  // about the old output may change.
  over.after.push_back(old);
  // The second copy adds no file. As the whole folder is expected to be as listed, the output name
  // must still be free after the failure.
  ProgramRun none = failing;
  none.label += "; no output is made";
  return {none, over};
}

TEST(MeraldixRun, LineLimit) {
  // 4999 lines of 80 characters fill nearly all of line storage.
  const Lines full = NumberedLines(4999, 80);
  // The same width as the list that is accepted and just one line more, so the two runs lie on
  // either side of the limit.
  const Lines too_many = NumberedLines(5000, 80);
  // These lines have 4 characters, 20,000 in all, against 399,920 in the list of 4999 lines that
  // is accepted. The refusal therefore comes from the number of lines and not from the room they
  // take.
  Lines more = NumberedLines(5000, 4);
  more.push_back(Alphabet(90));  // never read: no report for it
  // Only the first line is out of place, and it has to pass the 4998 others. That makes 4998
  // exchanges, and the whole-number division by 100 gives the 49 plus signs expected in the
  // report.
  CheckRuns(MERALDIX_PATH, {
      {.label = "4999 lines are sorted",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(LastFirst(full))}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", full, 4998 / 100),
       .after = {{"in.txt", Dos(LastFirst(full))}, {"OUT.TXT", Dos(full)}}},
  });
  // Fifty dots for 5000 lines: the last line still gets its dot before the refusal, which then
  // begins on a new line. No sorting or writing report follows, because the run ends while it is
  // still reading.
  CheckRuns(MERALDIX_PATH, WithoutAndWithAnOldOutput(
      {.label = "5000 lines are refused",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(too_many)}},
       .output = Banner() + "Reading from IN.TXT " + std::string(50, '.') +
                 "\r\nToo many input lines. Not enough memory.\r\n",
       .after = {{"in.txt", Dos(too_many)}},
       .status = kJobNotDone}));
  // The expected screen is the same as for exactly 5000 lines. Had the program read on, the
  // 90-character line would have brought a "Line too long" report, so its absence shows that
  // reading ended at the limit.
  CheckRuns(MERALDIX_PATH, WithoutAndWithAnOldOutput(
      {.label = "reading stops at the 5000th line",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(more)}},
       .output = Banner() + "Reading from IN.TXT " + std::string(50, '.') +
                 "\r\nToo many input lines. Not enough memory.\r\n",
       .after = {{"in.txt", Dos(more)}},
       .status = kJobNotDone}));
}

TEST(MeraldixRun, Order) {
  // The high bytes are letters and quotation marks of the DOS character set. "Stra\xE1" "e" is
  // written as two literals because a hexadecimal escape takes in every hexadecimal digit that
  // follows, and the "e" would become part of it.
  const Lines sample = {"Stra\xE1" "e", "Zoo", "\xAEZebra\xAF", "Strand",
                        "\x8EPFEL", "\"Zulu\"", "Apfel", "\x84pfel", "''",
                        "Strasse", "x10", "x9"};
  // Upper and lower case sort together, and accented letters with their base letter. The three
  // spellings of Apfel therefore compare as equal and stay in the order of the input, \x8EPFEL
  // first, which makes this a check that equal lines are not exchanged. Sharp s sorts among the s
  // words, after Strand, and not at its high byte value. The angle quotation mark does count as a
  // character and puts Zebra behind Zoo.
  const Lines by_key = {"\"Zulu\"", "''", "\x8EPFEL", "Apfel", "\x84pfel",
                        "Strand", "Stra\xE1" "e", "Strasse", "x10", "x9", "Zoo",
                        "\xAEZebra\xAF"};
  // Ignoring quotes also covers the angle ones, so Zebra moves before Zoo, and Zulu goes from the
  // first place to the last. The line of two apostrophes has nothing left to compare and comes
  // first. Comparing numbers by value also works inside a line: x9 now precedes x10.
  const Lines by_key_ignoring_quotes = {
      "''", "\x8EPFEL", "Apfel", "\x84pfel", "Strand", "Stra\xE1" "e",
      "Strasse", "x9", "x10", "\xAEZebra\xAF", "Zoo", "\"Zulu\""};
  const FileState in = {"in.txt", Dos(sample)};
  // 150 lines in falling order need an exchange for each of their 150 * 149 / 2 = 11175 pairs,
  // which gives 111 plus signs. The 12 lines of `sample` have only 66 pairs and can never reach
  // the first plus.
  const Lines reverse = Reversed(NumberedLines(150, 4));
  // The first two rows hand `sample` to the report in its unsorted order. The order is checked
  // through the content of OUT.TXT, which is compared with the lists above.
  CheckRuns(MERALDIX_PATH, {
      {.label = "accents, sharp s and quotes",
       .args = {"in.txt", "out.txt"},
       .before = {in},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", sample),
       .after = {in, {"OUT.TXT", Dos(by_key)}}},
      {.label = "accents, sharp s and quotes with /I /N",
       .args = {"in.txt", "out.txt", "/I", "/N"},
       .before = {in},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", sample),
       .after = {in, {"OUT.TXT", Dos(by_key_ignoring_quotes)}}},
      {.label = "a plus for every 100 exchanges of a reversed input",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(reverse)}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", Sorted(reverse),
                                       150 * 149 / 2 / 100),
       .after = {{"in.txt", Dos(reverse)}, {"OUT.TXT", Dos(Sorted(reverse))}}},
  });
}

TEST(MeraldixRun, OutputFileFull) {
  // 1200 lines of six bytes: more than a buffer of output, which goes out
  // while line 683 is written, after six dots.
  const Lines numbers = NumberedLines(1200, 4);
  // The sorted text is short enough to wait in the buffer until the close, so the screen shows a
  // complete writing report before the failure appears. This ending has a message of its own and
  // status 1, unlike a write that fails on the way.
  CheckRuns(MERALDIX_PATH, WithoutAndWithAnOldOutput(
      {.label = "the last text written out at close does not fit",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted) +
                 "Output close error\r\n",
       .after = {kFruitIn},
       .status = kJobNotDone,
       .file_size_limit = 10}));
  CheckRuns(MERALDIX_PATH, WithoutAndWithAnOldOutput(
      {.label = "a write that does not fit ends the run on the line of dots",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(numbers)}},
       .output = Banner() + ReadingReport("IN.TXT", numbers) +
                 SortingReport(numbers) + "Writing to OUT.TXT ......" +
                 Abort("101"),
       .after = {{"in.txt", Dos(numbers)}},
       .status = 101,
       .file_size_limit = 1000}));
}

TEST(MeraldixRun, TheOutputKeepsWhatItHadBesideItsText) {
  // Rows with this reason check permission bits, which have no counterpart there.
  const std::string kNoPermissionBits =
      "Windows files have a read-only attribute, no permission bits";
  // The sorted text is first written to a temporary file, whose own mode must not end up on the
  // output. An old output hands its 0604 on to the new text. A new one gets what NewFileMode works
  // out from the mask of the test process, which a program started from it inherits.
  CheckRuns(MERALDIX_PATH, {
      {.label = "an existing output keeps its permission bits",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"OUT.TXT", "old\r\n", 0604}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {"OUT.TXT", Dos(kFruitSorted), 0604}},
       .windows_differs = kNoPermissionBits},
      {.label = "a new output gets a new file's permission bits, not its temporary's",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {"OUT.TXT", Dos(kFruitSorted), NewFileMode()}},
       .windows_differs = kNoPermissionBits},
  });
}

// The output is replaced under the name its links lead to; a second name
// of the old file keeps the old text.
TEST(MeraldixRun, AnOutputReachedThroughLinks) {
  const std::string kWineShowsLinksAsFiles =
      "wine shows a POSIX symbolic link as the file it points to";
  // Putting a new file in place of the name OUT.TXT itself would destroy a symbolic link, so the
  // link has to be followed first, also when the file it leads to does not exist yet. A hard link
  // behaves differently: both names belong to one file, and giving OUT.TXT a new file leaves
  // other.txt with the old one. Writing into the old file in place would have changed both names.
  CheckRuns(MERALDIX_PATH, {
      {.label = "a symbolic link: the file it points to takes the text, the link stays",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"data/"}, {"data/SORTED.TXT", "old\r\n", 0640},
                  {.name = "OUT.TXT", .link_to = "data/SORTED.TXT", .symbolic = true}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {"data/"}, {"data/SORTED.TXT", Dos(kFruitSorted), 0640},
                 {.name = "OUT.TXT", .link_to = "data/SORTED.TXT", .symbolic = true}},
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "a symbolic link to no file yet: that file is made, the link stays",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"data/"},
                  {.name = "OUT.TXT", .link_to = "data/NEW.TXT", .symbolic = true}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {"data/"}, {"data/NEW.TXT", Dos(kFruitSorted)},
                 {.name = "OUT.TXT", .link_to = "data/NEW.TXT", .symbolic = true}},
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "an output with a second name: that name keeps the old text",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"OUT.TXT", "old\r\n"},
                  {.name = "other.txt", .link_to = "OUT.TXT"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {"OUT.TXT", Dos(kFruitSorted)}, {"other.txt", "old\r\n"}}},
  });
}

TEST(MeraldixRun, AnExistingOutputKeepsItsAccessListAndAttributes) {
  std::string why;
  // Not every system and file system can store access lists and extended attributes. Where they
  // cannot, the files could not even be set up, so the test is skipped with the reason found
  // instead of failing.
  if (!AccessListsWork(&why)) GTEST_SKIP() << why;
  // User 12345 may write the file; the group and others may only read it.
  const std::vector<std::string> acl = {"user::rw-", "user:12345:rw-", "group::r--",
                                        "mask::rw-", "other::r--"};
  // On Linux, attributes with the prefix "user." are those an ordinary user may set on a file. Two
  // of them are used, so that copying only the first would not pass.
  const std::map<std::string, std::string> xattrs = {{"user.origin", "word lists"},
                                                     {"user.checked", "no"}};
  // The list and the attributes belong to the old file and would be lost with it unless they were
  // carried over to its replacement. Setting permission bits on a file with an access list also
  // changes its mask, so a step that sets the mode afterwards could take away the write access of
  // user 12345. The second row is refused while reading, and the old file must remain complete
  // with its text.
  CheckRuns(MERALDIX_PATH, {
      {.label = "the output's access list and extended attributes stay",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn,
                  {.name = "OUT.TXT", .content = "old\r\n", .acl = acl, .xattrs = xattrs}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, {.name = "OUT.TXT", .content = Dos(kFruitSorted), .acl = acl,
                            .xattrs = xattrs}}},
      {.label = "they stay also when the sort is refused",
       .args = {"in.txt", "out.txt"},
       .before = {{"in.txt", Dos(NumberedLines(5000, 4))},
                  {.name = "OUT.TXT", .content = "old\r\n", .acl = acl, .xattrs = xattrs}},
       .output = Banner() + "Reading from IN.TXT " + std::string(50, '.') +
                 "\r\nToo many input lines. Not enough memory.\r\n",
       .after = {{"in.txt", Dos(NumberedLines(5000, 4))},
                 {.name = "OUT.TXT", .content = "old\r\n", .acl = acl, .xattrs = xattrs}},
       .status = kJobNotDone},
  });
}

// A signal while the output is being made: the output name keeps what it
// had (or stays free), and no temporary is left. The input is a pipe that
// holds the run in its reading, the output already begun.
TEST(MeraldixRun, ASignalLeavesTheOutputAsItWas) {
  if (UnderWine())
    GTEST_SKIP() << "the run is held by a named pipe and signalled, which wine has not";
  struct Case {
    const char* label;
    int signal_number;
    int status;
    bool output_existed;
  };
  // SIGTERM and SIGHUP are expected to end with 128 plus the signal's number, as a shell reports
  // them: 143 for SIGTERM, 129 for SIGHUP. Ctrl-C has the program's own break status instead.
  const Case cases[] = {
      {"Ctrl-C, no output before", SIGINT, kBreakStatus, false},
      {"Ctrl-C over an existing output", SIGINT, kBreakStatus, true},
      {"SIGTERM, no output before", SIGTERM, 128 + SIGTERM, false},
      {"SIGTERM over an existing output", SIGTERM, 128 + SIGTERM, true},
      {"SIGHUP over an existing output", SIGHUP, 128 + SIGHUP, true},
  };
  const FileState old = {"OUT.TXT", "old text\r\n", 0604};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeTempDir();
    if (c.output_existed) WriteFiles(dir, {old});
    const std::string pipe = dir + "/in.txt";
    // The pipe stands under the input's name, so the program opens it like any file. Unlike a
    // file, it gives no end of text as long as somebody holds it open for writing.
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0644));
    // Held open for writing, so that the program's reading waits for more.
    int writer = open(pipe.c_str(), O_RDWR);
    // Opening a pipe for writing alone would wait for a reader, and the program has not been
    // started yet. Opened for both reading and writing it returns at once on Linux.
    ASSERT_GE(writer, 0);
    const std::string lines = Dos(kFruit);
    // A few short lines fit into the pipe's own buffer, so the write completes before anyone
    // reads. They also stay below 100 lines, so no dot appears and the expected screen text is
    // exact.
    ASSERT_EQ(static_cast<ssize_t>(lines.size()), write(writer, lines.data(), lines.size()));
    RunResult r = RunProgramSignalled(MERALDIX_PATH, {"in.txt", "out.txt"}, dir,
                                      "Reading from IN.TXT ", c.signal_number, 60);
    // Closed only after the run has ended. Closing it earlier would end the input, and the program
    // could finish the sort before the signal reached it.
    close(writer);
    EXPECT_EQ(Printable(Banner() + "Reading from IN.TXT "), Printable(r.output));
    EXPECT_EQ(c.status, r.status);
    // Only the name is given for the pipe, as it has no stored content to compare. A temporary
    // file left behind would be one entry too many in the folder.
    std::vector<FileState> after = {{"in.txt"}};
    if (c.output_existed) after.push_back(old);
    CheckFolder(dir, after);
    RemoveFolder(dir);
  }
}

// An existing output is replaced only when it is empty or DOS text: one
// with an LF that no CR precedes (a Unix text file) or a NUL is refused
// with the Unix command line that sorts both onto the screen, and left as
// it is; the run then asks for another name, and ends with status 1 when
// none follows. The same for names from the command line and from a pipe.
TEST(MeraldixRun, OnlyADosTextFileIsReplaced) {
  // The text for the case where both names are spelled in the folder as they are here. The run
  // goes on to the output prompt after it, so each row adds the prompt itself.
  const std::string refusal =
      "OUT.TXT is not a DOS text file: left as it is. To sort both onto the screen: "
      "meraldix -- in.txt OUT.TXT\r\n";
  struct Case {
    const char* label;
    std::string old_text;
    bool replaced;
  };
  // The length 13 is needed for the text with the NUL: built from the literal alone, the string
  // would stop at the NUL and hold only "keep\r\nth". The third case has its single LF in the last
  // byte, so looking only at the beginning of the file would not find it. A CR without LF and a
  // Ctrl-Z are both allowed in DOS text.
  const Case cases[] = {
      {"a Unix text file", "keep\nthese\n", false},
      {"a file with a NUL", std::string("keep\r\nth\0se\r\n", 13), false},
      {"a CR LF file with one LF alone at its end", Dos(kFruit) + "last\n", false},
      {"an empty file", "", true},
      {"a DOS text file", "old\r\nlines\r\n", true},
      {"a DOS text file with a lone CR and a Ctrl-Z", "old\rline\r\n\x1A", true},
  };
  for (const Case& c : cases) {
    const FileState old = {"OUT.TXT", c.old_text};
    // A refused file must come out exactly as it went in. Both rows below share this expectation,
    // since the way the name was given may not change the decision.
    const FileState after = c.replaced ? FruitOut("OUT.TXT") : old;
    // The second row types OUT.TXT in capitals because a typed name is kept as typed; only then do
    // both rows reach the same file and show the same refusal. No name follows in either, so a
    // refused run ends at the prompt with status 1.
    CheckRuns(MERALDIX_PATH, {
        {.label = std::string(c.label) + ", named on the command line",
         .args = {"in.txt", "out.txt"},
         .before = {kFruitIn, old},
         .output = Banner() + (c.replaced ? SortReport("IN.TXT", "OUT.TXT", kFruitSorted)
                                          : refusal + "Output filename: "),
         .after = {kFruitIn, after},
         .status = c.replaced ? 0 : kJobNotDone},
        {.label = std::string(c.label) + ", named through a pipe",
         .input = Typed({"in.txt", "OUT.TXT"}),
         .before = {kFruitIn, old},
         .output = Banner() + "Input filename:  Output filename: " +
                   (c.replaced ? SortReport("IN.TXT", "OUT.TXT", kFruitSorted)
                               : refusal + "Output filename: "),
         .after = {kFruitIn, after},
         .status = c.replaced ? 0 : kJobNotDone},
    });
  }
  // The file is read a block of 64 KiB at a time: a CR that ends one
  // block and the LF that begins the next are one line end.
  const std::string block(64 * 1024 - 1, 'a');
  // The name has a blank and an apostrophe, the two things a shell would trip over. Its text has
  // an LF alone, so it is refused and the name has to appear in the command line shown.
  const FileState unix_file = {"it's mine.txt", "keep\n"};
  // The block has 65,535 characters. With "\r\n" behind it, the CR is the last byte of the first
  // 64 KiB and the LF the first of the next, so the check must remember the last byte between
  // reads. With "a\n" the LF is in the same place without a CR. In the quoted name the apostrophe
  // closes the quotes, stands escaped, and opens them again. The names are shown as the folder
  // spells them, because a Unix command line would not find IN.TXT for in.txt.
  CheckRuns(MERALDIX_PATH, {
      {.label = "CR LF across two blocks: replaced",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"OUT.TXT", block + "\r\n"}},
       .output = Banner() + SortReport("IN.TXT", "OUT.TXT", kFruitSorted),
       .after = {kFruitIn, FruitOut("OUT.TXT")}},
      {.label = "an LF alone at the start of the second block: refused",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"OUT.TXT", block + "a\n"}},
       .output = Banner() + refusal + "Output filename: ",
       .after = {kFruitIn, {"OUT.TXT", block + "a\n"}},
       .status = kJobNotDone},
      {.label = "a Unix file refused, then a new typed name: the sort is done, but "
                "not the job given (1)",
       .args = {"in.txt", "out.txt"},
       .input = Typed({"new.txt"}),
       .before = {kFruitIn, {"OUT.TXT", "keep\n"}},
       .output = Banner() + refusal + "Output filename: " +
                 SortReport("IN.TXT", "new.txt", kFruitSorted),
       .after = {kFruitIn, {"OUT.TXT", "keep\n"}, FruitOut("new.txt")},
       .status = kJobNotDone},
      {.label = "the command line shown spells the names as the folder has them",
       .args = {"IN.TXT", "out.txt"},
       .before = {kFruitIn, {"out.txt", "keep\n"}},
       .output = Banner() +
                 "OUT.TXT is not a DOS text file: left as it is. To sort both onto the "
                 "screen: meraldix -- in.txt out.txt\r\nOutput filename: ",
       .after = {kFruitIn, {"out.txt", "keep\n"}},
       .status = kJobNotDone,
       .windows_differs = "Windows names are blind to case: a name is shown as given"},
      {.label = "through a symbolic link: the file it points to is looked at, "
                "the link named",
       .args = {"in.txt", "out.txt"},
       .before = {kFruitIn, {"data/"}, {"data/list.txt", "keep\n"},
                  {.name = "OUT.TXT", .link_to = "data/list.txt", .symbolic = true}},
       .output = Banner() + refusal + "Output filename: ",
       .after = {kFruitIn, {"data/"}, {"data/list.txt", "keep\n"},
                 {.name = "OUT.TXT", .link_to = "data/list.txt", .symbolic = true}},
       .status = kJobNotDone,
       .windows_differs = "wine shows a POSIX symbolic link as the file it points to"},
      {.label = "a name a shell would split is quoted in the command line shown",
       .input = Typed({"in.txt", "it's mine.txt"}),
       .before = {kFruitIn, unix_file},
       .output = Banner() + "Input filename:  Output filename: " +
                 "it's mine.txt is not a DOS text file: left as it is. To sort both onto "
                 "the screen: meraldix -- in.txt 'it'\\''s mine.txt'\r\nOutput filename: ",
       .after = {kFruitIn, unix_file},
       .status = kJobNotDone},
  });
}

// A script that sorts every file into a folder that is missing: each run's
// output fails, and the prompt that follows reads on from the script's own
// standard input, taking the next file's name from the list as the output
// (and the rest of the list with it). Every run says it did not do its job.
// Given their own standard input, the runs change nothing.
TEST(MeraldixRun, AScriptLoopWhoseOutputFolderIsMissing) {
  // "$0" is the program under test, "$f" the input and "SORTED/$f" the output in a folder that is
  // not there. The %s leaves room for a redirection of the program's own standard input. The
  // program's screen goes to the null device, so only the name and status of each run are left to
  // compare.
  const std::string loop =
      "ls *.TXT | while read -r f; do \"$0\" \"$f\" \"SORTED/$f\" > /dev/null%s; "
      "echo \"$f $?\"; done";
  // Puts the redirection in place of the two characters "%s". With `-c`, the shell takes the first
  // argument after the script as "$0", which is how the program's path gets into the loop without
  // any quoting.
  auto script = [&](const std::string& redirect) {
    std::string text = loop;
    text.replace(text.find("%s"), 2, redirect);
    return std::vector<std::string>{"-c", text, MERALDIX_PATH};
  };
  // The three files have different texts, so the result shows not only that a file was overwritten
  // but also whose lines it received.
  const FileState a = {"A.TXT", Dos(kFruit)};
  const FileState b = {"B.TXT", Dos({"b2", "b1"})};
  const FileState c = {"C.TXT", Dos({"c2", "c1"})};
  const std::string shell = "a POSIX shell's loop";
  // In the first run A.TXT cannot be written to SORTED, and the prompt reads "B.TXT" from the
  // list. B.TXT is DOS text, so it is replaced by A's sorted lines. The list is used up by then,
  // so the loop ends after one pass and prints a single line. With the null device the prompt
  // meets the end of input at once: all three passes take place, each ends with 1, and no file
  // changes.
  const std::vector<ProgramRun> runs = {
      {.label = "the loop's own standard input: B.TXT is taken for A's output; 1",
       .args = script(""),
       .before = {a, b, c},
       .output = "A.TXT 1\n",
       .after = {a, {"B.TXT", Dos(kFruitSorted)}, c},
       .windows_differs = shell},
      {.label = "each run given the null device: nothing changes, 1 for each",
       .args = script(" < /dev/null"),
       .before = {a, b, c},
       .output = "A.TXT 1\nB.TXT 1\nC.TXT 1\n",
       .after = {a, b, c},
       .windows_differs = shell},
  };
  for (const ProgramRun& run : runs) CheckRun("/bin/sh", run);
}

// `ls | meraldix` in a folder of Unix text files: the pipe's first name is
// the input, and no other file is replaced.
TEST(MeraldixRun, NamesFromLsAreNeverReplacedUnlessDosText) {
  // All three texts have LF alone as their line end, so none of them may be replaced. The names
  // are chosen so that `ls` lists them in this order, which makes a_list.txt the input and the
  // other two the answers to the output prompt.
  const FileState a = {"a_list.txt", "pear\nApple\n"};
  const FileState b = {"b_notes.txt", "keep\n"};
  const FileState c = {"c.txt", "keep\tthis\n"};
  // Each refusal brings the prompt again: b_notes.txt is refused, then c.txt, and then the list is
  // at its end and the run stops with status 1. The status of a pipeline is that of its last
  // command, so `echo $?` shows the program's and not that of `ls`.
  CheckRun("/bin/sh",
           {.label = "ls | meraldix: b_notes.txt and c.txt refused, status 1",
            .args = {"-c", "ls | \"$0\" > /dev/null; echo $?", MERALDIX_PATH},
            .before = {a, b, c},
            .output = "1\n",
            .after = {a, b, c},
            .windows_differs = "a POSIX shell's pipe"});
}

}  // namespace
