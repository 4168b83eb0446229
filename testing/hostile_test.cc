// Hostile runs of both programs: every byte value, huge files, devices and
// folders where files are expected, names too long or full of control
// characters, a full disk, folders where nothing can be created, standard
// input gone at every prompt and a standard output that goes away early.
//
// Whatever comes, each run ends the way the programs may end (status 0,
// status 1 when the program could not do the job given, or the abort line
// and its error number) within its time and with bounded memory, and every
// file it was not meant to change is byte for byte what it was before, an
// output it could not finish included: each row names every file of the
// folder after the run, so no temporary may be left either.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/pro_check.h"
#include "testing/quentavo_expected.h"
#include "sorter/dos/sort_key.h"
#include "sorter/reference/sort_reference.h"
#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "textio/dos/textio.h"

namespace {

// Generous for a sanitizer build; a run that hangs is killed and reported.
constexpr int kTimeLimit = 300;

// Far above what either program needs, even under the sanitizers, and far
// below what holding a 200 MB line, or the whole of a huge file, would take.
constexpr long kMemoryLimitKb = 96 * 1024;

// Standard output is a pipe the kernel buffers 64 KiB of; output larger
// than this many bytes cannot all have been written when the reader quits.
constexpr size_t kBeyondPipe = 256 * 1024;

// ---------------------------------------------------------------------------
// MERALDIX

// `lines` in the order of the collation, equal keys in input order, and the
// number of exchanges an exchange sort makes on the way (the pairs in the
// wrong order). The order itself is tested on its own and fuzzed against
// the shaker sort; here it only has to say what the file must hold.
struct Ordered {
  Lines lines;
  int64_t exchanges = 0;
};

Ordered Order(const Lines& lines, bool ignore_quotes, bool sort_numbers) {
  BuildCollationMap();
  LineSet set(lines);
  Ordered result;
  result.exchanges =
      ReferenceShakerSort(set.table.data(), set.count(), ignore_quotes, sort_numbers);
  result.lines = TextsOf(set.table);
  return result;
}

// Every byte value but CR and Ctrl-Z, one to a line; an LF line works as a
// line of its own only because the LF does not follow a CR directly.
Lines ByteLines() {
  Lines lines;
  for (int b = 0; b < 256; ++b) {
    if (b != 0x0D && b != 0x1A) lines.push_back(std::string(1, static_cast<char>(b)));
  }
  return lines;
}

// Lines of 14 characters, 16 bytes with the line end, so that a text buffer
// holds whole lines; `count` of them in reverse order.
constexpr int kRecordBytes = 16;

Lines Records(int count) {
  Lines lines;
  for (int i = count - 1; i >= 0; --i) {
    std::string n = std::to_string(i);
    lines.push_back("record " + std::string(7 - n.size(), '0') + n);
  }
  return lines;
}

TEST(MeraldixHostile, EveryByteValue) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // A CR ends the first line (the LF before it is an ordinary character),
  // the Ctrl-Z after the second ends the text.
  const Lines two = {all.substr(0, 0x0D), all.substr(0x0E, 0x1A - 0x0E)};
  const Lines bytes = ByteLines();
  const Ordered plain = Order(bytes, false, false);
  const Ordered options = Order(bytes, true, true);
  CheckRuns(MERALDIX_PATH, {
      {.label = "the bytes 0 to 255 in order: two lines, the rest after Ctrl-Z",
       .args = {"all.txt", "out.txt"},
       .before = {{"all.txt", all}},
       .output = Banner() + SortReport("ALL.TXT", "OUT.TXT", two),
       .after = {{"all.txt", all}, {"OUT.TXT", Dos(two)}}},
      {.label = "every byte value on a line of its own",
       .args = {"bytes.txt", "out.txt"},
       .before = {{"bytes.txt", Dos(bytes)}},
       .output = Banner() + SortReport("BYTES.TXT", "OUT.TXT", bytes,
                                       static_cast<size_t>(plain.exchanges / 100)),
       .after = {{"bytes.txt", Dos(bytes)}, {"OUT.TXT", Dos(plain.lines)}}},
      {.label = "every byte value on a line of its own, /I /N",
       .args = {"bytes.txt", "out.txt", "/I", "/N"},
       .before = {{"bytes.txt", Dos(bytes)}},
       .output = Banner() + SortReport("BYTES.TXT", "OUT.TXT", bytes,
                                       static_cast<size_t>(options.exchanges / 100)),
       .after = {{"bytes.txt", Dos(bytes)}, {"OUT.TXT", Dos(options.lines)}}},
  }, kTimeLimit);
}

TEST(MeraldixHostile, HugeFiles) {
  // 200 MiB without a line end: one line, read to 255 characters, the rest
  // passed over without being held.
  const std::string unit = "abcdefghijklmnop";
  const long units = 200L * 1024 * 1024 / static_cast<long>(unit.size());
  const std::string shown = Repeat(unit, 16).substr(0, 255);
  const Lines one = {shown.substr(0, 80)};
  // A million lines: reading stops when the 5000th is stored.
  const std::string pair = "zebra\r\napple\r\n";
  CheckRuns(MERALDIX_PATH, {
      {.label = "a 200 MB file with no line end: its line cut, status 1",
       .args = {"big.txt", "out.txt"},
       .before = {{.name = "big.txt", .content = unit, .repeat = units}},
       .output = Banner() + SortReport("BIG.TXT", "OUT.TXT", one, 0,
                                       " *** Line too long\r\n" + shown + "\r\n"),
       .after = {{.name = "big.txt", .content = unit, .repeat = units},
                 {"OUT.TXT", Dos(one)}},
       .status = kJobNotDone,
       .memory_limit_kb = kMemoryLimitKb},
      {.label = "a million lines: an existing output keeps its bytes",
       .args = {"million.txt", "out.txt"},
       .before = {{.name = "million.txt", .content = pair, .repeat = 500000},
                  {"OUT.TXT", "old\r\n"}},
       .output = Banner() + "Reading from MILLION.TXT " + std::string(50, '.') +
                 "\r\nToo many input lines. Not enough memory.\r\n",
       .after = {{.name = "million.txt", .content = pair, .repeat = 500000},
                 {"OUT.TXT", "old\r\n"}},
       .status = kJobNotDone,
       .memory_limit_kb = kMemoryLimitKb},
  }, kTimeLimit);
}

TEST(MeraldixHostile, DevicesAndFoldersForFiles) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "/dev/null as input: no lines",
       .args = {"/dev/null", "out.txt"},
       .output = Banner() + SortReport("/DEV/NULL", "OUT.TXT", {}),
       .after = {{"OUT.TXT", ""}},
       .windows_differs = "/dev/null is a POSIX device path; Windows has NUL (windows_test)"},
      {.label = "/dev/null as output, reached under its uppercased name",
       .args = {"in.txt", "/dev/null"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "/DEV/NULL", kFruitSorted),
       .after = {kFruitIn},
       .windows_differs = "/dev/null is a POSIX device path; Windows has NUL (windows_test)"},
      {.label = "a folder as input",
       .args = {"sub", "out.txt"},
       .before = {{"sub/"}},
       .output = Banner() + "Cannot open sub\r\nInput filename:  ",
       .after = {{"sub/"}},
       .status = kJobNotDone},
      {.label = "a folder as output, then a name in it: status 1 for the name given",
       .args = {"in.txt", "sub"},
       .input = Typed({"sub/out.txt"}),
       .before = {kFruitIn, {"sub/"}},
       .output = Banner() + "Error to create SUB\r\nOutput filename: " +
                 SortReport("IN.TXT", "sub/out.txt", kFruitSorted),
       .after = {kFruitIn, {"sub/"}, {"sub/out.txt", Dos(kFruitSorted)}},
       .status = kJobNotDone},
  }, kTimeLimit);
}

TEST(MeraldixHostile, NameLengthsAndControlCharacters) {
  const std::string longest = std::string(kMaxHandleName - 4, 'n') + ".txt";
  const std::string too_long = std::string(kMaxHandleName - 3, 'n') + ".txt";
  const std::string name300 = std::string(296, 'n') + ".txt";
  const std::string upper_longest = std::string(kMaxHandleName - 4, 'N') + ".TXT";
  const std::string control = "\x01in\x7F\x1B[2J\xFF.txt";
  CheckRuns(MERALDIX_PATH, {
      {.label = "names as long as a handle keeps are used",
       .args = {longest, std::string("x") + longest.substr(1)},
       .before = {{longest, Dos(kFruit)}},
       .output = Banner() + SortReport(upper_longest, std::string("X") + upper_longest.substr(1), kFruitSorted),
       .after = {{longest, Dos(kFruit)}, {std::string("X") + upper_longest.substr(1), Dos(kFruitSorted)}}},
      {.label = "an existing file under a name one longer is never opened",
       .args = {too_long},
       .before = {{too_long, Dos(kFruit)}},
       .output = Banner() + "Cannot open " + too_long + "\r\nInput filename:  ",
       .after = {{too_long, Dos(kFruit)}},
       .status = kJobNotDone},
      // A word and a typed line hold 255 characters: that much is shown, the
      // rest of the typed line is passed over, and nothing is cut to a name
      // (such as the 79 characters a file name holds).
      {.label = "names of 300 characters, given and typed, are refused, never cut",
       .args = {"in.txt", name300},
       .input = Typed({name300, "out.txt"}),
       .before = {kFruitIn, {std::string(79, 'N'), "keep\r\n"}},
       .output = Banner() + "Error to create " + std::string(255, 'N') + "\r\n" +
                 "Output filename: Error to create " + std::string(255, 'n') + "\r\n" +
                 "Output filename: " + SortReport("IN.TXT", "out.txt", kFruitSorted),
       .after = {kFruitIn, {std::string(79, 'N'), "keep\r\n"}, {"out.txt", Dos(kFruitSorted)}},
       .status = kJobNotDone},
      {.label = "control characters and high bytes in typed names",
       .input = Typed({control, "\x02out\x7F"}),
       .before = {{control, Dos(kFruit)}},
       .output = Banner() + "Input filename:  Output filename: " +
                 SortReport("\x01IN\x7F\x1B[2J\xFF.TXT", "\x02out\x7F", kFruitSorted),
       .after = {{control, Dos(kFruit)}, {"\x02out\x7F", Dos(kFruitSorted)}},
       .windows_differs = "Windows names hold no control characters"},
      {.label = "a NUL in a typed name: no such name",
       .input = Typed({std::string("in\0.txt", 7)}),
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  Cannot open " + std::string("in\0.txt", 7) +
                 "\r\nInput filename:  ",
       .after = {kFruitIn},
       .status = kJobNotDone},
      {.label = "a tab and a blank inside a command-line word belong to the name",
       .args = {"in\t b.txt", "out.txt"},
       .before = {{"in\t b.txt", Dos(kFruit)}},
       .output = Banner() + SortReport("IN\t B.TXT", "OUT.TXT", kFruitSorted),
       .after = {{"in\t b.txt", Dos(kFruit)}, {"OUT.TXT", Dos(kFruitSorted)}},
       .windows_differs = "Windows names hold no control characters"},
  }, kTimeLimit);
}

TEST(MeraldixHostile, FullDiskAndNowhereToCreate) {
  const int count = 2000;
  const Lines records = Records(count);
  Lines sorted = records;
  std::reverse(sorted.begin(), sorted.end());
  const FileState in = {"in.txt", Dos(records)};
  const size_t plus = static_cast<size_t>(count) * (count - 1) / 2 / 100;
  const std::string before_writing = Banner() + ReadAndSortReport("IN.TXT", records, plus);
  // The limit is two full buffers. The third fills as the line that ends it
  // is written, and its write fails before that line is counted.
  const long limit = 2L * kTextBufferSize;
  const int counted = 3 * kTextBufferSize / kRecordBytes - 1;
  CheckRuns(MERALDIX_PATH, {
      {.label = "the file-size limit falls between two buffers: 101, no output made",
       .args = {"in.txt", "out.txt"},
       .before = {in},
       .output = before_writing + "Writing to OUT.TXT " + Dots(static_cast<size_t>(counted)) +
                 Abort("101"),
       .after = {in},
       .status = 101,
       .file_size_limit = limit},
      {.label = "the same over an existing output: it keeps its bytes",
       .args = {"in.txt", "out.txt"},
       .before = {in, {"OUT.TXT", "old\r\n"}},
       .output = before_writing + "Writing to OUT.TXT " + Dots(static_cast<size_t>(counted)) +
                 Abort("101"),
       .after = {in, {"OUT.TXT", "old\r\n"}},
       .status = 101,
       .file_size_limit = limit},
      {.label = "/dev/full as output: 101 at the first line written",
       .args = {"in.txt", "/dev/full"},
       .before = {in},
       .output = before_writing + "Writing to /DEV/FULL " + Abort("101"),
       .after = {in},
       .status = 101,
       .windows_differs = "/dev/full is a POSIX device; Windows has no full device"},
      {.label = "output in a folder that does not exist, then in one that does: 1",
       .args = {"in.txt", "none/out.txt"},
       .input = Typed({"none/out.txt", "out.txt"}),
       .before = {in},
       .output = Banner() + "Error to create NONE/OUT.TXT\r\n" +
                 "Output filename: Error to create none/out.txt\r\n" +
                 "Output filename: " + SortReport("IN.TXT", "out.txt", records, plus),
       .after = {in, {"out.txt", Dos(sorted)}},
       .status = kJobNotDone},
      {.label = "a folder where not even the superuser can create a file",
       .args = {"in.txt", "/proc/out.txt"},
       .before = {in},
       .output = Banner() + "Error to create /PROC/OUT.TXT\r\nOutput filename: ",
       .after = {in},
       .status = kJobNotDone},
  }, kTimeLimit);
}

TEST(MeraldixHostile, StandardInputGoneAtEachPrompt) {
  CheckRuns(MERALDIX_PATH, {
      {.label = "closed at the input prompt",
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  ",
       .after = {kFruitIn},
       .input_kind = InputKind::kClosed},
      {.label = "the null device at the input prompt",
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  ",
       .after = {kFruitIn},
       .input_kind = InputKind::kDevNull},
      {.label = "closed at the prompt after an input that cannot be opened",
       .args = {"nope.txt", "out.txt"},
       .output = Banner() + "Cannot open nope.txt\r\nInput filename:  ",
       .status = kJobNotDone,
       .input_kind = InputKind::kClosed},
      {.label = "closed at the output prompt: the input is closed, untouched",
       .args = {"in.txt"},
       .before = {kFruitIn},
       .output = Banner() + "Output filename: ",
       .after = {kFruitIn},
       .input_kind = InputKind::kClosed},
      {.label = "ended at the output prompt asked again for the input's name",
       .args = {"in.txt"},
       .input = Typed({"IN.TXT"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: Output filename: ",
       .after = {kFruitIn}},
      {.label = "ended after an output that cannot be created",
       .args = {"in.txt", "sub"},
       .input = "sub",
       .before = {kFruitIn, {"sub/"}},
       .output = Banner() + "Error to create SUB\r\nOutput filename: Error to create sub\r\n" +
                 "Output filename: ",
       .after = {kFruitIn, {"sub/"}},
       .status = kJobNotDone},
      {.label = "a Ctrl-Z typed at the input prompt ends the console's text",
       .input = std::string("\x1A") + Typed({"in.txt", "out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Input filename:  ",
       .after = {kFruitIn}},
      {.label = "a Ctrl-Z typed at the output prompt",
       .args = {"in.txt"},
       .input = std::string("\x1A") + Typed({"out.txt"}),
       .before = {kFruitIn},
       .output = Banner() + "Output filename: ",
       .after = {kFruitIn}},
  }, kTimeLimit);
}

TEST(MeraldixHostile, StandardOutputClosedEarly) {
  // Enough names that cannot be opened to fill the pipe before any file is
  // touched.
  Lines nopes(kBeyondPipe / 30, "nope.txt");
  nopes.push_back("in.txt");
  nopes.push_back("out.txt");
  // A thousand lines too long to keep: a quarter megabyte of reports.
  const std::string long_line(300, 'x');
  const Lines longs(1000, long_line);
  std::string reading = Banner() + "Reading from LONG.TXT ";
  for (size_t i = 0; reading.size() < 4000; ++i) {
    reading += " *** Line too long\r\n" + long_line.substr(0, 255) + "\r\n";
  }
  CheckRuns(MERALDIX_PATH, {
      {.label = "closed after 10 bytes, during the dialogue",
       .input = Typed(nopes),
       .before = {kFruitIn},
       .output = "MERALDIX  ",
       .after = {kFruitIn},
       .status = 160,
       .output_limit = 10},
      {.label = "closed after 4000 bytes, while reading: no output made",
       .args = {"long.txt", "out.txt"},
       .before = {{"long.txt", Dos(longs)}},
       .output = reading.substr(0, 4000),
       .after = {{"long.txt", Dos(longs)}},
       .status = 160,
       .output_limit = 4000},
      {.label = "closed after 4000 bytes, while reading: an existing output keeps its bytes",
       .args = {"long.txt", "out.txt"},
       .before = {{"long.txt", Dos(longs)}, {"OUT.TXT", "old\r\n"}},
       .output = reading.substr(0, 4000),
       .after = {{"long.txt", Dos(longs)}, {"OUT.TXT", "old\r\n"}},
       .status = 160,
       .output_limit = 4000},
  }, kTimeLimit);
}

// ---------------------------------------------------------------------------
// QUENTAVO

// 4096 bytes in 128 lines of 32 pairs; the check byte (01) should be 00.
const std::string k4K = Repeat("00", 31) + "01\r\n" + Repeat(Repeat("00", 32) + "\r\n", 127);
const std::string k4KReport = kBanner + CheckLine("01") + kTakeZero + "....\r\n" +
                              LengthLine(4, 0) + NewCheckLine("00") + kQuestion;

TEST(QuentavoHostile, EveryByteValueAndHugeFiles) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // 200 MiB of digit pairs without a line end: reading stops at the pair
  // that takes the image beyond 26000 characters, the 13001st.
  const std::string unit = "0123456789ABCDEF";
  const long units = 200L * 1024 * 1024 / static_cast<long>(unit.size());
  const int pairs_read = 13001;
  uint8_t sum = 0;
  for (int i = 0; i < pairs_read; ++i) {
    int value = i == CheckIndex ? 0 : std::stoi(unit.substr(2 * (i % 8), 2), nullptr, 16);
    sum = AddToCheckSum(sum, value);
  }
  const std::string big_check = Hex(CheckValue(sum));
  CheckRuns(QUENTAVO_PATH, {
      {.label = "the bytes 0 to 255: the first pair is refused, Y writes nothing",
       .args = {"ALL"},
       .input = Typed({"y"}),
       .before = {{"ALL.PRO", all}},
       .output = kBanner + NoHex('\0') + NoHex('\x01') + "\r\n" + LengthLine(0, 1) + NewCheckLine("FF") + kQuestion + "\r\n",
       .after = {{"ALL.PRO", all}},
       .status = kJobNotDone},
      {.label = "a 200 MB .PRO file: read to 26000 characters only",
       .args = {"BIG"},
       .input = Typed({"y"}),
       .before = {{.name = "BIG.PRO", .content = unit, .repeat = units}},
       .output = kBanner + CheckLine("EF") + kTakeZero + std::string(12, '.') +
                 kTooLong + kTooLong + "\r\n" +
                 LengthLine(12, pairs_read - 12 * 1024) + NewCheckLine(big_check) +
                 kQuestion + "\r\n",
       .after = {{.name = "BIG.PRO", .content = unit, .repeat = units}},
       .status = kJobNotDone,
       .memory_limit_kb = kMemoryLimitKb},
  }, kTimeLimit);
}

TEST(QuentavoHostile, DevicesFoldersAndNames) {
  const std::string too_long = std::string(kMaxHandleName - 3, 'q');
  const std::string longest = std::string(kMaxHandleName - 4, 'q');
  const std::string control = "\x01\x7F\xFF";
  CheckRuns(QUENTAVO_PATH, {
      {.label = "a folder as the .PRO file",
       .args = {"sub"},
       .before = {{"sub.PRO/"}},
       .output = kBanner + "Error to open sub.PRO\r\n" + kPrompt + "\r\n",
       .after = {{"sub.PRO/"}},
       .status = kJobNotDone},
      {.label = "/dev/null: the name gets the extension .PRO",
       .args = {"/dev/null"},
       .output = kBanner + "Error to open /dev/null.PRO\r\n" + kPrompt + "\r\n",
       .status = kJobNotDone,
       .windows_differs = "/dev/null is a POSIX device path; Windows has NUL (windows_test)"},
      {.label = "a name as long as a handle keeps is read and rewritten",
       .args = {longest},
       .input = Typed({"y"}),
       .before = {{longest + ".PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{longest + ".PRO", kFixed}}},
      {.label = "an existing file under a name one longer is never opened",
       .args = {too_long},
       .before = {{too_long + ".PRO", kWrong}},
       .output = kBanner + "Error to open " + too_long + ".PRO\r\n" + kPrompt + "\r\n",
       .after = {{too_long + ".PRO", kWrong}},
       .status = kJobNotDone},
      {.label = "a name of 300 characters is refused as a word holds it (255), never cut",
       .args = {std::string(300, 'q')},
       .before = {{longest + ".PRO", kWrong}},
       .output = kBanner + "Error to open " + std::string(255, 'q') + "\r\n" + kPrompt +
                 "\r\n",
       .after = {{longest + ".PRO", kWrong}},
       .status = kJobNotDone},
      {.label = "a typed name of 300 characters likewise",
       .input = Typed({std::string(300, 'q'), ""}),
       .before = {{longest + ".PRO", kWrong}},
       .output = kBanner + kPrompt + "Error to open " + std::string(255, 'q') + "\r\n" +
                 kPrompt + "\r\n",
       .after = {{longest + ".PRO", kWrong}},
       .status = kJobNotDone},
      {.label = "control characters and high bytes in a typed name",
       .input = Typed({control, "y"}),
       .before = {{control + ".PRO", kWrong}},
       .output = kBanner + kPrompt + kWrongReport.substr(kBanner.size()) + "\r\n",
       .after = {{control + ".PRO", kFixed}},
       .windows_differs = "Windows names hold no control characters"},
      {.label = "a NUL in a typed name: no such name",
       .input = Typed({std::string("a\0b", 3)}),
       .output = kBanner + kPrompt + "Error to open " + std::string("a\0b", 3) +
                 ".PRO\r\n" + kPrompt + "\r\n",
       .status = kJobNotDone},
  }, kTimeLimit);
}

TEST(QuentavoHostile, FullDiskAndNowhereToCreate) {
  // The limit is one full buffer; the second fills in the middle of a pair,
  // which is not counted, so the dots show the whole pairs before it.
  const long limit = kTextBufferSize;
  const int line_chars = 66;
  const int filled = 2 * kTextBufferSize;
  const int pairs = filled / line_chars * 32 + (filled % line_chars - 1) / 2;
  CheckRuns(QUENTAVO_PATH, {
      {.label = "the file-size limit falls between two buffers: 101, .PRO untouched, "
                "the incomplete temporary removed",
       .args = {"FOO"},
       .input = Typed({"y"}),
       .before = {{"FOO.PRO", k4K}},
       .output = k4KReport + std::string(static_cast<size_t>(pairs / 1024), '.') + Abort("101"),
       .after = {{"FOO.PRO", k4K}},
       .status = 101,
       .file_size_limit = limit},
      {.label = "the temporary name leads into a folder that does not exist",
       .args = {"FOO"},
       .input = Typed({"y"}),
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "none/FOO.PRC", true}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "none/FOO.PRC", true}},
       .status = kJobNotDone},
  }, kTimeLimit);
}

TEST(QuentavoHostile, StandardInputGoneAtEachPrompt) {
  CheckRuns(QUENTAVO_PATH, {
      {.label = "closed at the name prompt",
       .before = {{"FOO.PRO", kWrong}},
       .output = kBanner + kPrompt + "\r\n",
       .after = {{"FOO.PRO", kWrong}},
       .input_kind = InputKind::kClosed},
      {.label = "closed at the prompt after a name that cannot be opened",
       .args = {"NOPE"},
       .output = kBanner + "Error to open NOPE.PRO\r\n" + kPrompt + "\r\n",
       .status = kJobNotDone,
       .input_kind = InputKind::kClosed},
      {.label = "closed at the question: N",
       .args = {"FOO"},
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kWrong}},
       .input_kind = InputKind::kClosed},
      {.label = "ended after answers that are neither Y nor N: N",
       .args = {"FOO"},
       .input = Typed({"maybe", "?"}),
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kWrong}}},
      {.label = "a Ctrl-Z typed at the question: N, and nothing after it is read",
       .args = {"FOO"},
       .input = std::string("\x1A") + Typed({"y"}),
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kWrong}}},
  }, kTimeLimit);
}

TEST(QuentavoHostile, StandardOutputClosedEarly) {
  Lines nopes(kBeyondPipe / 40, "nope");
  nopes.push_back("FOO");
  nopes.push_back("y");
  CheckRuns(QUENTAVO_PATH, {
      {.label = "closed after 10 bytes, during the dialogue",
       .input = Typed(nopes),
       .before = {{"FOO.PRO", kWrong}},
       .output = "QUENTAVO  ",
       .after = {{"FOO.PRO", kWrong}},
       .status = 160,
       .output_limit = 10},
  }, kTimeLimit);
}

}  // namespace
