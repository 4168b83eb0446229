// End-to-end runs of QUENTAVO: arguments, standard input and files before,
// exact standard output, files after and exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testing/file_content.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "textio/dos/textio.h"

namespace {

// Why rows cannot hold for the Windows programs under wine.
const std::string kWineShowsLinksAsFiles =
    "wine shows a POSIX symbolic link as the file it points to";
// Given as windows_differs by the rows that compare modes such as 0640.
const std::string kNoPermissionBits = "Windows files have a read-only attribute, no permission bits";

// The output of a run on kFixed without the final line end, which each row adds. The 31 bytes of
// 00 and the check byte's place sum to 32, so the computed value is 256 - 32 = 224, E0. It equals
// the stored one, so kSame follows and no question is asked.
const std::string kFixedReport =
    kBanner + CheckLine("E0") + kTakeZero + "\r\n" + LengthLine(0, 32) + kSame;

// 2048 bytes in 64 lines; the check byte (01) should be 00.
const std::string k2K = Repeat("00", 31) + "01" + "\r\n" + HexLines(63, 32, "00");
// All 2048 bytes are 00 and add 1 each, the check byte's place included. 2048 is 8 * 256, so the
// sum is 0 modulo 256 and the right check byte is 00.
const std::string k2KFixed = HexLines(64, 32, "00");
// Ends with the question, so a row appends what the answer brings: two more dots and a line end
// for a rewrite, or a message. The dots here are those of reading 2048 bytes.
const std::string k2KReport = kBanner + CheckLine("01") + kTakeZero + "..\r\n" +
                              LengthLine(2, 0) + NewCheckLine("00") + kQuestion;

// A run that turns kWrong into kFixed in FOO.PRO. The text is shorter than a kilobyte, so writing
// it shows no dot, and the final line end alone follows the question.
ProgramRun Rewrite(const char* label, std::vector<std::string> args,
                   std::string input) {
  return {.label = label,
          .args = std::move(args),
          .input = std::move(input),
          .before = {{"FOO.PRO", kWrong}},
          .output = kWrongReport + "\r\n",
          .after = {{"FOO.PRO", kFixed}}};
}

// Expects the same output as Rewrite: whether the answer was taken as Y or N shows in the file
// afterwards. N is no failure, so no failing status is set.
ProgramRun Keep(const char* label, std::vector<std::string> args,
                std::string input) {
  return {.label = label,
          .args = std::move(args),
          .input = std::move(input),
          .before = {{"FOO.PRO", kWrong}},
          .output = kWrongReport + "\r\n",
          .after = {{"FOO.PRO", kWrong}}};
}

TEST(QuentavoRun, TheFileNameIsCutAtItsLastDotAndEndsInPro) {
  // The last row gives kMaxHandleName - 3 letters, and .PRO adds four, one more than a handle
  // keeps. The name is printed with its .PRO, so it passed the first length test in OpenProFile
  // and was refused later. With no input left the prompt reads an empty name, and the run ends
  // with kJobNotDone because NameRefused is set.
  CheckRuns(QUENTAVO_PATH, {
      Rewrite("FOO opens FOO.PRO", {"FOO"}, "y\n"),
      Rewrite("FOO.PRO opens FOO.PRO", {"FOO.PRO"}, "y\n"),
      {.label = "FOO.XYZ opens FOO.PRO",
       .args = {"FOO.XYZ"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.XYZ", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}, {"FOO.XYZ", kWrong}}},
      {.label = "FOO.B.C opens FOO.B.PRO",
       .args = {"FOO.B.C"},
       .input = "y\n",
       .before = {{"FOO.B.PRO", kWrong}, {"FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.B.PRO", kFixed}, {"FOO.PRO", kWrong}}},
      {.label = "data.v2.PRO opens data.v2.PRO, never data.PRO",
       .args = {"data.v2.PRO"},
       .input = "y\n",
       .before = {{"data.v2.PRO", kWrong}, {"data.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"data.v2.PRO", kFixed}, {"data.PRO", kWrong}}},
      {.label = "data.v2 opens data.PRO",
       .args = {"data.v2"},
       .input = "y\n",
       .before = {{"data.v2.PRO", kWrong}, {"data.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"data.v2.PRO", kWrong}, {"data.PRO", kFixed}}},
      {.label = "A.PRO B.PRO is one name, A.PRO B.PRO: A.PRO is left alone",
       .args = {"A.PRO", "B.PRO"},
       .input = "",
       .before = {{"A.PRO", kWrong}, {"B.PRO", kWrong}},
       .output = kBanner + "Error to open A.PRO B.PRO\r\n" + kPrompt + "\r\n",
       .after = {{"A.PRO", kWrong}, {"B.PRO", kWrong}},
       .status = kJobNotDone},
      // Dots in the folder part are no extension: .PRO and my.PRO stay.
      {.label = "./FOO.PRO opens FOO.PRO",
       .args = {"./FOO.PRO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {".PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}, {".PRO", kWrong}}},
      {.label = "my.dir/FOO opens FOO.PRO in my.dir",
       .args = {"my.dir/FOO"},
       .input = "y\n",
       .before = {{"my.dir/"}, {"my.dir/FOO.PRO", kWrong}, {"my.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"my.dir/"}, {"my.dir/FOO.PRO", kFixed}, {"my.PRO", kWrong}}},
      {.label = "my.dir\\FOO.XYZ: the extension of the file name is replaced",
       .args = {"my.dir\\FOO.XYZ"},
       .input = "y\n",
       .before = {{"my.dir/"}, {"my.dir/FOO.PRO", kWrong}, {"my.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"my.dir/"}, {"my.dir/FOO.PRO", kFixed}, {"my.PRO", kWrong}}},
      {.label = "SUB\\..\\FOO reaches FOO.PRO through the folder above SUB",
       .args = {"SUB\\..\\FOO"},
       .input = "y\n",
       .before = {{"SUB/"}, {"FOO.PRO", kWrong}, {".PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"SUB/"}, {"FOO.PRO", kFixed}, {".PRO", kWrong}}},
      {.label = "..\\NAME is looked for in the folder above, never as .PRO here",
       .args = {"..\\QUENTAVONOSUCHNAME"},
       .input = "",
       .before = {{".PRO", kWrong}},
       .output = kBanner + "Error to open ..\\QUENTAVONOSUCHNAME.PRO\r\n" + kPrompt + "\r\n",
       .after = {{".PRO", kWrong}},
       .status = kJobNotDone},
      {.label = "a folder given with \\ is reached",
       .args = {"SUB\\FOO"},
       .input = "y\n",
       .before = {{"SUB/"}, {"SUB/FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"SUB/"}, {"SUB/FOO.PRO", kFixed}}},
      {.label = "a name beginning with - is given as ./-NAME",
       .args = {"./-W"},
       .input = "y\n",
       .before = {{"-W.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"-W.PRO", kFixed}}},
      {.label = "two words are joined with one blank",
       .args = {"A", "B"},
       .input = "y\n",
       .before = {{"A B.PRO", kWrong}, {"A.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"A B.PRO", kFixed}, {"A.PRO", kWrong}}},
      {.label = "found as foo.pro for FOO.PRO, the file keeps its name on disk",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"foo.pro", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"foo.pro", kFixed}}},
      {.label = "a name one longer than a handle keeps is not opened (nothing cut to fit)",
       .args = {Repeat("N", kMaxHandleName - 3)},
       .input = "",
       .before = {},
       .output = kBanner + "Error to open " + Repeat("N", kMaxHandleName - 3) + ".PRO\r\n" + kPrompt +
           "\r\n",
       .after = {},
       .status = kJobNotDone},
  });
}

// A name longer than a file name may be is refused as given: cut to 80
// characters and then at its first dot, this one would be ./BOARD.PRO.
TEST(QuentavoRun, ANameTooLongIsRefusedWholeNeverCut) {
  // 19 characters with three dots and 66 times x make 85; with /BOARD the whole name has 91.
  const std::string folder = "BOARD.saved.copies." + Repeat("x", 66);
  ASSERT_EQ(85u, folder.size());
  const std::string name = folder + "/BOARD";
  // BOARD.PRO is what a cut name would reach, and the file under the full path exists as well. The
  // refusal thus comes from the length and not from a missing file, and both files must stay as
  // they are.
  const std::vector<FileState> files = {
      {"BOARD.PRO", kWrong}, {folder + "/"}, {folder + "/BOARD.PRO", kWrong}};
  // The refused name is shown without .PRO, because OpenProFile tests the length before
  // MakeProName changes the name. The y meant for the question is read at the prompt as a name, so
  // y.PRO is tried, and the end of the input gives the empty name that ends the run. In the last
  // row the joining blank makes 60 + 1 + 31 = 92 characters.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "given: an 85-character folder with dots, then BOARD",
       .args = {name},
       .input = "y\n",
       .before = files,
       .output = kBanner + "Error to open " + name + "\r\n" + kPrompt +
                 "Error to open y.PRO\r\n" + kPrompt + "\r\n",
       .after = files,
       .status = kJobNotDone},
      {.label = "typed: the same name",
       .input = name + "\ny\n",
       .before = files,
       .output = kBanner + kPrompt + "Error to open " + name + "\r\n" + kPrompt +
                 "Error to open y.PRO\r\n" + kPrompt + "\r\n",
       .after = files,
       .status = kJobNotDone},
      {.label = "given as two words that join beyond 79 characters",
       .args = {folder.substr(0, 60), folder.substr(60) + "/BOARD"},
       .input = "\n",
       .before = files,
       .output = kBanner + "Error to open " + folder.substr(0, 60) + " " +
                 folder.substr(60) + "/BOARD\r\n" + kPrompt + "\r\n",
       .after = files,
       .status = kJobNotDone},
  });
}

// The status depends on where a refused name came from. No name and an empty answer refuse nothing
// and give 0. NOPE came from the command line, so kJobNotDone stays even after the typed FOO is
// rewritten. A refused typed name counts when the run then ends at the prompt without opening a
// file.
TEST(QuentavoRun, AMissingOrUnopenableNameIsAskedFor) {
  // A typed name does not go through TrimBlanks, which OpenProFile applies to the joined
  // command-line words to drop the blank after the last one. The blank before FOO therefore stays
  // in the name, and the file is not found although FOO.PRO exists. A closed standard input reads
  // as an empty line, just as its end does.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "no name: the prompt; an empty answer ends the run",
       .args = {},
       .input = "\n",
       .before = {},
       .output = kBanner + kPrompt + "\r\n",
       .after = {}},
      {.label = "no name and standard input closed", .args = {}, .input = "", .before = {},
       .output = kBanner + kPrompt + "\r\n", .after = {}, .status = 0, .input_kind = InputKind::kClosed},
      {.label = "a typed name is cut at its dot and opened",
       .args = {},
       .input = "foo.txt\ny\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kBanner + kPrompt + kWrongReport.substr(kBanner.size()) + "\r\n",
       .after = {{"FOO.PRO", kFixed}}},
      {.label = "Error to open, then the prompt: the typed name is rewritten, but "
                 "the job given was not done as given",
       .args = {"NOPE"},
       .input = "FOO\ny\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kBanner + "Error to open NOPE.PRO\r\n" + kPrompt +
           kWrongReport.substr(kBanner.size()) + "\r\n",
       .after = {{"FOO.PRO", kFixed}},
       .status = kJobNotDone},
      {.label = "a folder cannot be opened",
       .args = {"DIR"},
       .input = "\n",
       .before = {{"DIR.PRO/"}},
       .output = kBanner + "Error to open DIR.PRO\r\n" + kPrompt + "\r\n",
       .after = {{"DIR.PRO/"}},
       .status = kJobNotDone},
      {.label = "a typed name keeps its blanks",
       .args = {},
       .input = " FOO\n\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kBanner + kPrompt + "Error to open  FOO.PRO\r\n" + kPrompt + "\r\n",
       .after = {{"FOO.PRO", kWrong}},
       .status = kJobNotDone},
  });
}

// AskToPutChecksum looks at the first character of a line in upper case, so yes and Yes please
// count as Y and nope as N. A line that starts with a blank or another character is read over. The
// question is printed once, before the loop, so the output is the same however many lines are read
// over.
TEST(QuentavoRun, YesAndNoAnswers) {
  // An empty line counts as N at once, so the y after it has no effect. In the last row z has no
  // line end but is still a line and is read over; the next read finds the end of the input and
  // gives an empty line, that is N.
  CheckRuns(QUENTAVO_PATH, {
      Rewrite("y", {"FOO"}, "y\n"),
      Rewrite("Y", {"FOO"}, "Y\n"),
      Rewrite("yes", {"FOO"}, "yes\n"),
      Rewrite("other lines are read over until Y", {"FOO"},
              "maybe\n?\n y\nYes please\n"),
      Keep("n", {"FOO"}, "n\n"),
      Keep("no", {"FOO"}, "no\n"),
      Keep("N", {"FOO"}, "N\n"),
      Keep("an empty line", {"FOO"}, "\ny\n"),
      Keep("other lines are read over until N", {"FOO"}, "x\nnope\ny\n"),
      Keep("the end of standard input", {"FOO"}, ""),
      Keep("the end of standard input after other lines", {"FOO"}, "x\nz"),
  });
}

// A file without a check byte has the stored value 0. The empty file has sum 0 and computed value
// 0, so it is reported as the same and no question follows. The bytes 01 and 02 sum to 5 and give
// 256 - 5 = 251, FB; the question is asked, but Y finds no place for the value and ends with
// status 1.
TEST(QuentavoRun, ReportAndRewrite) {
  // 4096 bytes, consistent: 0x01 at byte 40 makes the sum 4097, so the
  // check byte must be FF.
  const std::string consistent4k = Repeat("00", 31) + "FF\r\n" +
                                   Repeat("00", 8) + "01" + Repeat("00", 23) +
                                   "\r\n" + HexLines(126, 32, "00");
  // CR-only and empty lines, a last line without its end, then Ctrl-Z.
  const std::string ragged = Repeat("00", 16) + "\r" + Repeat("00", 15) +
                             "5A\r\n\r\n0102\x1A" + "JUNK\r\n";
  // The 31 bytes of 00 add 31, the check byte's place 1, and 01 and 02 add 2 and 3. That makes 37
  // over 34 bytes, and 256 - 37 = 219 is DB. JUNK stands after Ctrl-Z and is not counted.
  const std::string ragged_report = kBanner + CheckLine("5A") + kTakeZero +
                                    "\r\n" + LengthLine(0, 34) + NewCheckLine("DB") +
                                    kQuestion + "\r\n";
  // Dots count whole kilobytes in both directions: 4096 bytes show four while reading, and 2048
  // bytes show two while reading and two more after the answer. Eight lines of 32 bytes are 256
  // bytes, less than a kilobyte, so no dot appears and the length reads 0 K 256.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "a consistent file: no question, file untouched",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kFixed}},
       .output = kFixedReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}}},
      {.label = "a consistent file of 4096 bytes",
       .args = {"FOO"},
       .input = "",
       .before = {{"FOO.PRO", consistent4k}},
       .output = kBanner + CheckLine("FF") + kTakeZero + "....\r\n" + LengthLine(4, 0) +
           kSame + "\r\n",
       .after = {{"FOO.PRO", consistent4k}}},
      {.label = "a consistent check byte of 00 shows no Take zero line",
       .args = {"FOO"},
       .input = "",
       .before = {{"FOO.PRO", HexLines(8, 32, "00")}},
       .output = kBanner + CheckLine("00") + "\r\n" + LengthLine(0, 256) + kSame +
           "\r\n",
       .after = {{"FOO.PRO", HexLines(8, 32, "00")}}},
      {.label = "2048 bytes: two dots reading and two writing",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", k2K}},
       .output = k2KReport + "..\r\n",
       .after = {{"FOO.PRO", k2KFixed}}},
      {.label = "the rewritten bytes: CR LF line ends, nothing from Ctrl-Z on",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", ragged}},
       .output = ragged_report,
       .after = {{"FOO.PRO", Repeat("00", 16) + "\r\n" + Repeat("00", 15) +
                        "DB\r\n\r\n0102"}}},
      {.label = "fewer than 32 bytes: no check byte to write, Y writes nothing",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", "0102\r\n\x1A"}},
       .output = kBanner + "\r\n" + LengthLine(0, 2) + NewCheckLine("FB") + kQuestion + "\r\n",
       .after = {{"FOO.PRO", "0102\r\n\x1A"}},
       .status = 1},
      {.label = "an empty file is consistent",
       .args = {"FOO"},
       .input = "",
       .before = {{"FOO.PRO", ""}},
       .output = kBanner + "\r\n" + LengthLine(0, 0) + kSame + "\r\n",
       .after = {{"FOO.PRO", ""}}},
      {.label = "an old temporary file is replaced",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD JUNK"}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}}},
  });
}

// A reading error does not end the run: the length, the computed value and the question still
// follow, based on what was read. ImageOk is false then, so RunDosCommandLine does not call
// ReplaceFile. Y ends with kJobNotDone, while N ends with 0, since leaving the file as it is was
// the job.
TEST(QuentavoRun, AfterAReadingErrorYesWritesNothing) {
  // One pair beyond the limit, so both of its characters bring the message. The pair still counts:
  // 13001 is 12 * 1024 + 713, and 13001 modulo 256 is 201, which gives the check value 256 - 201 =
  // 55, 37 in hexadecimal.
  const std::string too_long = Repeat("00", 13001);  // 26002 characters
  // After kWrong, 0g is a byte counted as 00: 32 + 1 = 33, and 256 - 33 = 223 is DF. In ABC the CR
  // is taken as the fourth digit with value 0, so the bytes are AB and C0. They add 172 + 193 =
  // 365, which is 109 modulo 256, and 256 - 109 = 147 is 93.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "no hex",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong + "0g\r\n"}},
       .output = kBanner + CheckLine("5A") + kTakeZero + NoHex('g') + "\r\n" +
           LengthLine(0, 33) + NewCheckLine("DF") + kQuestion + "\r\n",
       .after = {{"FOO.PRO", kWrong + "0g\r\n"}},
       .status = kJobNotDone},
      {.label = "no hex, answered N: the job is done",
       .args = {"FOO"},
       .input = "n\n",
       .before = {{"FOO.PRO", kWrong + "0g\r\n"}},
       .output = kBanner + CheckLine("5A") + kTakeZero + NoHex('g') + "\r\n" +
           LengthLine(0, 33) + NewCheckLine("DF") + kQuestion + "\r\n",
       .after = {{"FOO.PRO", kWrong + "0g\r\n"}}},
      {.label = "an odd digit count shows the CR",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", "ABC\r\n"}},
       .output = kBanner + NoHex('\r') + "\r\n" + LengthLine(0, 2) +
           NewCheckLine("93") + kQuestion + "\r\n",
       .after = {{"FOO.PRO", "ABC\r\n"}},
       .status = kJobNotDone},
      {.label = ".PRO too long, once for each character beyond 26000",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", too_long}},
       .output = kBanner + CheckLine("00") + Repeat(".", 12) +
           kTooLong + kTooLong + "\r\n" +
           LengthLine(12, 713) + NewCheckLine("37") + kQuestion + "\r\n",
       .after = {{"FOO.PRO", too_long}},
       .status = kJobNotDone},
  });
}

// Two kinds of failure are kept apart. One ends the run on the spot with an Abort text and its own
// number as status. The other makes ReplaceFile return false, after which the run prints its final
// line end and ends with kJobNotDone. Both must leave the old text in FOO.PRO.
TEST(QuentavoRun, TheFileIsNeverLost) {
  // The copy of k2K has 64 lines of 66 characters, 4224 in all, so a limit of 1000 is met in the
  // middle of the writing. The second dot is not reached, and no final line end follows, because
  // the abort skips the rest of RunDosCommandLine.
  ProgramRun size_limit{
      .label = "a write beyond the file-size limit aborts with 101",
      .args = {"FOO"},
      .input = "y\n",
      .before = {{"FOO.PRO", k2K}},
      // The first kilobyte is counted before the first buffer goes out.
      .output = k2KReport + "." + Abort("101"),
      .after = {{"FOO.PRO", k2K}},  // the incomplete copy is removed
      .status = 101,
      .file_size_limit = 1000};
  // A limit of 0 refuses the first byte, but the short text of kWrong stays in the buffer until
  // the copy is finished. The error therefore appears at the close instead of during the writing,
  // and the run goes on to its normal end.
  ProgramRun size_limit_at_close{
      .label = "a write that fails while the copy is finished: Error closing output.",
      .args = {"FOO"},
      .input = "y\n",
      .before = {{"FOO.PRO", kWrong}},
      .output = kWrongReport + "Error closing output.\r\n\r\n",
      .after = {{"FOO.PRO", kWrong}},
      .status = kJobNotDone,
      .file_size_limit = 0};
  // A complete copy is kept when the .PRO file cannot be replaced, so FOO.PRC holds kFixed after
  // 005. When the temporary name cannot be used, what stands under it is left as found. A link
  // there that leads to FOO.PRO would send the writing into the very file to be kept, and the row
  // with foo.prc shows that such a link is also noticed under another case.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "a read-only .PRO file: 5, the complete copy stays beside it",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong, 0444}},
       .output = kWrongReport + Abort("005"),
       .after = {{"FOO.PRO", kWrong, 0444}, {"FOO.PRC", kFixed}},
       .status = 5},
      {.label = "a read-only .PRO file is reported normally",
       .args = {"FOO"},
       .input = "n\n",
       .before = {{"FOO.PRO", kWrong, 0444}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kWrong, 0444}}},
      size_limit,
      size_limit_at_close,
      {.label = "the temporary name is a hard link to the .PRO file",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO"}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC", kWrong}},
       .status = kJobNotDone},
      {.label = "the temporary name is a symbolic link to the .PRO file",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO", true}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO", true}},
       .status = kJobNotDone},
      {.label = "the temporary name is a link under another case to foo.pro",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"foo.pro", kWrong}, {"foo.prc", "", 0, "foo.pro", true}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"foo.pro", kWrong}, {"foo.prc", "", 0, "foo.pro", true}},
       .status = kJobNotDone},
      {.label = "a read-only temporary file cannot be created",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD", 0444}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD", 0444}},
       .status = kJobNotDone},
      {.label = "a folder under the temporary name",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC/"}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC/"}},
       .status = kJobNotDone},
  });
}

// A rewrite puts a new file in the place of the old one, so what belongs to the old file besides
// its text has to be carried over or left alone: its mode, the links that lead to it and the files
// beside it. A new file with default permissions would usually lose write bits of 0666 to the
// umask.
TEST(QuentavoRun, NeighboursLinksAndPermissions) {
  // Differs from kWrong and kFixed, so text written or copied under a wrong name shows up in the
  // comparison.
  const std::string other = Dos({"someone else's file"});
  // When FOO.PRO is a symbolic link, the temporary file lies in the folder of the file it points
  // to but is named after the name given: data/REAL.PRO gets data/FOO.PRC. The rename stays within
  // one folder, and the link remains a link. A link under the temporary name itself is refused
  // even when it leads to nothing, since opening it for writing could create or overwrite a file
  // elsewhere.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "FOO.PRO beside an unrelated foo.pro: only FOO.PRO is rewritten",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"foo.pro", other}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}, {"foo.pro", other}},
       .windows_differs = "on Windows two names apart only in case are one file; wine's "
                          "replacing step cannot tell two such POSIX files apart"},
      {.label = "the temporary name is a symbolic link to another file: that file stays",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt", true}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt", true}},
       .status = kJobNotDone,
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "the temporary name is a hard link to another file: that file stays",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt"}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", other}},
       .status = kJobNotDone},
      {.label = "the temporary name is a link to nothing: nothing is made through it",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "made.txt", true}},
       .output = kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "made.txt", true}},
       .status = kJobNotDone,
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "a .PRO that is a symbolic link: the file it points to is rewritten",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"data/"}, {"data/REAL.PRO", kWrong}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       .output = kWrongReport + "\r\n",
       .after = {{"data/"}, {"data/REAL.PRO", kFixed}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "links are read from their own folder, through a chain of two",
       .args = {"sub/FOO"},
       .input = "y\n",
       .before = {{"sub/"},
        {"real.pro", kWrong},
        {"sub/MID", "", 0, "../real.pro", true},
        {"sub/FOO.PRO", "", 0, "MID", true}},
       .output = kWrongReport + "\r\n",
       .after = {{"sub/"},
        {"real.pro", kFixed},
        {"sub/MID", "", 0, "../real.pro", true},
        {"sub/FOO.PRO", "", 0, "MID", true}},
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "a link to a read-only file: 5, the file and the link stay",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"data/"}, {"data/REAL.PRO", kWrong, 0444}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       .output = kWrongReport + Abort("005"),
       .after = {{"data/"},
        {"data/REAL.PRO", kWrong, 0444},
        {"data/FOO.PRC", kFixed},
        {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       .status = 5,
       .windows_differs = kWineShowsLinksAsFiles},
      {.label = "a 0600 .PRO stays 0600", .args = {"FOO"}, .input = "y\n", .before = {{"FOO.PRO", kWrong, 0600}},
       .output = kWrongReport + "\r\n", .after = {{"FOO.PRO", kFixed, 0600}},
       .windows_differs = kNoPermissionBits},
      {.label = "a 0640 .PRO stays 0640", .args = {"FOO"}, .input = "y\n", .before = {{"FOO.PRO", kWrong, 0640}},
       .output = kWrongReport + "\r\n", .after = {{"FOO.PRO", kFixed, 0640}},
       .windows_differs = kNoPermissionBits},
      {.label = "a 0666 .PRO stays 0666", .args = {"FOO"}, .input = "y\n", .before = {{"FOO.PRO", kWrong, 0666}},
       .output = kWrongReport + "\r\n", .after = {{"FOO.PRO", kFixed, 0666}},
       .windows_differs = kNoPermissionBits},
  });
}

// What happens to FOO.PRO (kWrong) while a run waits at its question, and
// how the run, answered Y, ends.
struct WhileWaiting {
  const char* label = "";
  // Called with the run's folder while the run waits. An ASSERT inside it ends this function
  // alone; the run still gets its answer and its outcome is compared.
  std::function<void(const std::string& dir)> meanwhile = {};
  // Stands after kWrongReport in the expected output: the final line end for a rewrite, or an
  // Abort text when the run stops.
  std::string ending = {};  // written after the question
  int status = 0;
  // The whole folder afterwards. After 032 it includes FOO.PRC, as the finished copy is kept when
  // it may not take the place of FOO.PRO.
  std::vector<FileState> after = {};
};

// The editing cases take away one clue after another: a later time, another size, another file
// under the name, and at last changed text with the old size and the old time stamps. In each of
// these the run has to notice before it replaces FOO.PRO, or the edit would be lost. The case with
// the same bytes shows that a write alone is no reason to stop.
TEST(QuentavoRun, NothingDoneWhileTheQuestionWaitsIsOverwritten) {
  if (UnderWine())
    GTEST_SKIP() << "the run waits at a pseudo-terminal, which wine's console fills with "
                    "its own control sequences (windows_test has these rows with a pipe)";
  const std::string edited = Repeat("11", 31) + "5A\r\n";  // as long as kWrong
  // Four characters longer than kWrong, so the size alone gives the edit away.
  const std::string longer = kWrong + "00\r\n";
  const WhileWaiting cases[] = {
      {.label = "a second run cannot open the file: Error to open, status 1",
       .meanwhile = [](const std::string& dir) {
         // The waiting run holds its lock on FOO.PRO, so this one cannot open it, takes the y as a
         // file name and ends at the prompt. It must not disturb the first run, which still
         // rewrites the file.
         RunResult second = RunProgram(QUENTAVO_PATH, {"FOO"}, dir, "y\n");
         EXPECT_EQ(Printable(kBanner + "Error to open FOO.PRO\r\n" + kPrompt +
                             "Error to open y.PRO\r\n" + kPrompt + "\r\n"),
                   Printable(second.output));
         EXPECT_EQ(kJobNotDone, second.status);
       },
       .ending = "\r\n", .status = 0, .after = {{"FOO.PRO", kFixed}}},
      {.label = "edited in place to the same size, at a later time: 032, the edit stays",
       .meanwhile = [&](const std::string& dir) {
         std::string path = dir + "/FOO.PRO";
         struct stat st;
         ASSERT_EQ(0, stat(path.c_str(), &st));
         ASSERT_TRUE(WriteFileContent(path, edited));
         // UTIME_OMIT leaves the access time as it is, and the modification time becomes the old
         // one plus a second. Without this the write could fall into the same clock tick, and the
         // case would no longer be about a later time.
         struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
         times[1].tv_sec += 1;
         ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
       },
       .ending = Abort("032"), .status = 32, .after = {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
      {.label = "edited in place to another size: 032, the edit stays",
       .meanwhile =
           [&](const std::string& dir) { ASSERT_TRUE(WriteFileContent(dir + "/FOO.PRO", longer)); },
       .ending = Abort("032"), .status = 32, .after = {{"FOO.PRO", longer}, {"FOO.PRC", kFixed}}},
      {.label = "replaced by another file: 032, the other file stays",
       .meanwhile = [&](const std::string& dir) {
         // Writing under another name and renaming puts a different file in the place of FOO.PRO.
         // The path and the size are as before, but the file that the run read has lost its name.
         ASSERT_TRUE(WriteFileContent(dir + "/FOO.NEW", edited));
         ASSERT_EQ(0, std::rename((dir + "/FOO.NEW").c_str(), (dir + "/FOO.PRO").c_str()));
       },
       .ending = Abort("032"), .status = 32, .after = {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
      {.label = "edited to the same size, its time stamps put back (as touch -r does): 032, "
                "the edit stays",
       .meanwhile =
           [&](const std::string& dir) {
             std::string path = dir + "/FOO.PRO";
             struct stat st;
             ASSERT_EQ(0, stat(path.c_str(), &st));
             ASSERT_TRUE(WriteFileContent(path, edited));
             // Both times are put back and the size is that of kWrong, so neither can show the
             // edit; the text itself has to be compared.
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
           },
       .ending = Abort("032"), .status = 32, .after = {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
      {.label = "one digit changed in place within one tick of the clock (the time stamp "
                "stays): 032, the edit stays",
       .meanwhile =
           [&](const std::string& dir) {
             std::string path = dir + "/FOO.PRO";
             struct stat st;
             ASSERT_EQ(0, stat(path.c_str(), &st));
             // Opened without O_TRUNC, so that the characters around the changed one stay.
             int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             // One character at offset 1, the second digit of the first pair: 00 becomes 01 and
             // the size stays.
             ASSERT_EQ(1, pwrite(fd, "1", 1, 1));
             close(fd);
             // Putting the times back gives the result of a write within one clock tick, which a
             // test could not time reliably.
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
           },
       .ending = Abort("032"), .status = 32,
       .after = {{"FOO.PRO", "01" + kWrong.substr(2)}, {"FOO.PRC", kFixed}}},
      {.label = "the same bytes written back, time stamps put back: nothing differs, rewritten",
       .meanwhile =
           [&](const std::string& dir) {
             std::string path = dir + "/FOO.PRO";
             struct stat st;
             ASSERT_EQ(0, stat(path.c_str(), &st));
             // The text stays the same, but the write updates the file's status change time, which
             // utimensat cannot set back. The case fails if that time alone is taken for an edit.
             ASSERT_TRUE(WriteFileContent(path, kWrong));
             struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
           },
       .ending = "\r\n", .status = 0, .after = {{"FOO.PRO", kFixed}}},
      {.label = "deleted: 032, the new text stays in FOO.PRC",
       .meanwhile =
           [](const std::string& dir) { ASSERT_EQ(0, unlink((dir + "/FOO.PRO").c_str())); },
       .ending = Abort("032"), .status = 32, .after = {{"FOO.PRC", kFixed}}},
      {.label = "a same-named file appears in another case: it is left alone",
       .meanwhile =
           [&](const std::string& dir) { ASSERT_TRUE(WriteFileContent(dir + "/foo.pro", edited)); },
       .ending = "\r\n", .status = 0, .after = {{"FOO.PRO", kFixed}, {"foo.pro", edited}}},
  };
  for (const WhileWaiting& c : cases) {
    SCOPED_TRACE(c.label);
    // A folder for each case, since a case may leave FOO.PRC or foo.pro behind, which the next
    // must not find.
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    // The lambda runs once the question has appeared, when the file has been read but not yet
    // replaced; the y follows afterwards.
    RunResult r = RunProgramAnswering(QUENTAVO_PATH, {"FOO"}, dir, kQuestion,
                                      [&] { c.meanwhile(dir); }, "y\n", 60);
    EXPECT_EQ(Printable(kWrongReport + c.ending), Printable(r.output));
    EXPECT_EQ(c.status, r.status);
    CheckFolder(dir, c.after);
    RemoveFolder(dir);
  }
}

// Timing decides how the runs meet, so two outputs are accepted from the run that does not
// rewrite, but each attempt must have exactly one rewrite.
TEST(QuentavoRun, TwoRunsAtOnceLeaveOneCompleteRewrite) {
  if (UnderWine()) GTEST_SKIP() << "the two runs are started by a POSIX shell";
  // Both runs answer Y at once: one rewrites the file, the other finds it
  // in use (and takes the Y for a name) or finds it already right.
  const std::string rewrite = kWrongReport + "\r\n";
  // The y meant for the question is read at the name prompt instead, and there is no y.PRO.
  const std::string in_use = kBanner + "Error to open FOO.PRO\r\n" + kPrompt +
                             "Error to open y.PRO\r\n" + kPrompt + "\r\n";
  // Seen when the second run opens the file after the first has finished: the stored and the
  // computed value agree, no question is asked and the y has no effect.
  const std::string after_it = kFixedReport + "\r\n";
  // sh -c takes the argument after the script as $0, here the path of the program. The & starts
  // each run in the background, so that both go side by side. $? after the pipe is the status of
  // its last command, the program, and not of printf. wait keeps the shell from ending before both
  // outputs are complete.
  const std::string script =
      "for run in a b; do (printf 'y\\n' | \"$0\" FOO > $run.out; echo $? > $run.status) & "
      "done; wait";
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    RunResult r = RunProgram("/bin/sh", {"-c", script, QUENTAVO_PATH}, dir, "");
    // This is the status of wait, so it tells that the script ran; the status of each run is in
    // its .status file.
    EXPECT_EQ(0, r.status);
    std::map<std::string, FileState> files = ReadFiles(dir);
    // Output and status are joined, so that one comparison covers both; echo adds the number and a
    // line end, as in 0 and LF.
    const std::string a = files["a.out"].content + files["a.status"].content;
    const std::string b = files["b.out"].content + files["b.status"].content;
    const bool a_rewrote = a == rewrite + "0\n";
    const bool b_rewrote = b == rewrite + "0\n";
    // Both true would mean two rewrites from the same old text, both false that neither answer was
    // carried out.
    EXPECT_NE(a_rewrote, b_rewrote) << "exactly one run rewrites the file";
    // Picks the run that did not rewrite, or a when neither did.
    for (const std::string& other : {a_rewrote ? b : a}) {
      EXPECT_TRUE(other == in_use + "1\n" || other == after_it + "0\n") << Printable(other);
    }
    EXPECT_EQ(Printable(kFixed), Printable(files["FOO.PRO"].content));
    // FOO.PRO and an .out and a .status file for each run; a sixth would be a leftover such as
    // FOO.PRC.
    EXPECT_EQ(5u, files.size()) << "FOO.PRO and the runs' outputs, nothing else";
    RemoveFolder(dir);
  }
}

// Two runs at once on two different .PRO files whose temporaries are one
// file: FOO.PRO and foo.PRO (FOO.PRC is found as foo.PRC), or a link whose
// file lies in the other's folder. Each run either rewrites its own file
// and says 0, or finds the temporary held, changes nothing and says 1:
// never does a file take the other's text.
TEST(QuentavoRun, TwoRunsWhoseTemporariesCoincideNeverMix) {
  if (UnderWine()) GTEST_SKIP() << "the runs are raced by threads of this process";
  // One of the two runs. The file it rewrites may differ from the one args names: e/FOO leads
  // through a link to d/BAR.PRO.
  struct Side {
    std::vector<std::string> args;
    std::string file;  // the file it rewrites
    std::string text;  // and its text before
    std::string temporary;  // the temporary's name as the run shows it
  };
  struct Collision {
    const char* label;
    std::vector<FileState> before;  // beside the two sides' files
    Side a, b;
  };
  // What each text gives: the report up to the question, the dots and line
  // end of a rewrite, and the rewritten text.
  struct Outcome {
    std::string report, rewrite, fixed;
  };
  // Looked up by the text a file had before. The two texts differ in length and check byte, 64
  // lines in k2K against one in kWrong, so a file with the other's text, or with a mixture,
  // matches neither expectation.
  const std::map<std::string, Outcome> outcomes = {
      {kWrong, {kWrongReport, "\r\n", kFixed}}, {k2K, {k2KReport, "..\r\n", k2KFixed}}};
  // In the second pair e/FOO.PRO leads to d/BAR.PRO, so its temporary lies in d and is named after
  // FOO. That is d/FOO.PRC, the file the other run uses too, although the message shows it as
  // e/FOO.PRC.
  const Collision collisions[] = {
      {"FOO.PRO and foo.PRO in one folder", {}, {{"FOO"}, "FOO.PRO", kWrong, "FOO.PRC"},
       {{"foo"}, "foo.PRO", k2K, "foo.PRC"}},
      {"d/FOO.PRO and e/FOO.PRO, a link to d/BAR.PRO",
       {{"d/"}, {"e/"}, {"e/FOO.PRO", "", 0, "../d/BAR.PRO", true}},
       {{"d/FOO"}, "d/FOO.PRO", kWrong, "d/FOO.PRC"},
       {{"e/FOO"}, "d/BAR.PRO", k2K, "e/FOO.PRC"}},
  };
  // Whether two runs meet is up to the scheduler, so the race is repeated for each collision to
  // give it many chances.
  constexpr int kAttempts = 40;
  for (const Collision& c : collisions) {
    SCOPED_TRACE(c.label);
    int overlapped = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      SCOPED_TRACE("attempt " + std::to_string(attempt));
      std::string dir = MakeTempDir();
      std::vector<FileState> files = c.before;
      // The two files go after the entries of before, because the folder d has to exist when
      // d/FOO.PRO is written.
      files.insert(files.end(), {{c.a.file, c.a.text}, {c.b.file, c.b.text}});
      WriteFiles(dir, files);
      RunResult ra, rb;
      // Each thread fills its own result, and both are joined before either is read.
      std::thread run_a([&] { ra = RunProgram(QUENTAVO_PATH, c.a.args, dir, "y\n"); });
      std::thread run_b([&] { rb = RunProgram(QUENTAVO_PATH, c.b.args, dir, "y\n"); });
      run_a.join();
      run_b.join();
      std::vector<FileState> after = c.before;
      for (const auto& [side, r] : {std::pair{c.a, ra}, std::pair{c.b, rb}}) {
        const Outcome& o = outcomes.at(side.text);
        // The run's own output decides what its file must hold further down. A run that reports a
        // rewrite while its file has the old text or the other's therefore fails in CheckFolder.
        const bool rewrote = r.output == o.report + o.rewrite;
        if (rewrote) {
          EXPECT_EQ(0, r.status) << side.file;
        } else {
          // The held temporary is the one failure accepted here. The .PRO files are two different
          // files, so their locks do not meet, and each run gets as far as its question.
          EXPECT_EQ(Printable(o.report + "Error to create " + side.temporary + ".\r\n\r\n"),
                    Printable(r.output))
              << side.file;
          EXPECT_EQ(kJobNotDone, r.status) << side.file;
          ++overlapped;
        }
        after.push_back({side.file, rewrote ? o.fixed : side.text});
      }
      // Compares the whole folder, so a temporary left behind by either run fails as well.
      CheckFolder(dir, after);
      RemoveFolder(dir);
      // Stops at the first failing attempt. HasFailure speaks for the whole test, so after a
      // failure in the first collision the second ends after one attempt.
      if (HasFailure()) break;
    }
    // Printed and not required: a machine on which no two runs meet passes as well, and the number
    // tells how often the collision really took place.
    std::printf("%s: %d of %d runs found the temporary held\n", c.label, overlapped,
                2 * kAttempts);
  }
}

// The rewritten file is a new one. By itself it would have no access list or attributes, or a list
// taken from its folder, so the rows expect those of the old .PRO file to be put on it.
TEST(QuentavoRun, ARewriteKeepsTheAccessListAndAttributes) {
  std::string why;
  // Not each file system keeps access lists; the reason is handed on to the skip message.
  if (!AccessListsWork(&why)) GTEST_SKIP() << why;
  // User 12345 may write the file; the group and others may only read it.
  const std::vector<std::string> acl = {"user::rw-", "user:12345:rw-", "group::r--",
                                        "mask::rw-", "other::r--"};
  // user.empty has a value of no length. The attribute exists all the same and has to be there
  // after the rewrite.
  const std::map<std::string, std::string> xattrs = {{"user.project", "board 7"},
                                                     {"user.empty", ""}};
  // A folder whose new files get a list of their own: user 12346 may read.
  const FileState inheriting = {
      .name = "data/",
      .acl = {"user::rwx", "group::r-x", "other::r-x", "default:user::rwx",
              "default:user:12346:r--", "default:group::r-x", "default:mask::r-x",
              "default:other::r-x"}};
  // A file created in data/ takes the folder's default entries, among them read access for user
  // 12346, whom the list of FOO.PRO does not name. If they stayed, a rewrite would open the file
  // to a further user. The last row does the same through the Unix command line: no question, one
  // line ended by LF, and nothing expected as error output.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "the .PRO's access list and extended attributes stay",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{.name = "FOO.PRO", .content = kWrong, .acl = acl, .xattrs = xattrs}},
       .output = kWrongReport + "\r\n",
       .after = {{.name = "FOO.PRO", .content = kFixed, .acl = acl, .xattrs = xattrs}}},
      {.label = "through a symbolic link: the file it points to keeps them",
       .args = {"FOO"},
       .input = "y\n",
       .before = {{"data/"},
                  {.name = "data/REAL.PRO", .content = kWrong, .acl = acl, .xattrs = xattrs},
                  {.name = "FOO.PRO", .link_to = "data/REAL.PRO", .symbolic = true}},
       .output = kWrongReport + "\r\n",
       .after = {{"data/"},
                 {.name = "data/REAL.PRO", .content = kFixed, .acl = acl, .xattrs = xattrs},
                 {.name = "FOO.PRO", .link_to = "data/REAL.PRO", .symbolic = true}}},
      {.label = "in a folder with a default list, which a new file takes: the .PRO's own "
                "list replaces the one taken",
       .args = {"data/FOO"},
       .input = "y\n",
       .before = {inheriting, {.name = "data/FOO.PRO", .content = kWrong, .acl = acl}},
       .output = kWrongReport + "\r\n",
       .after = {inheriting, {.name = "data/FOO.PRO", .content = kFixed, .acl = acl}}},
      {.label = "the same with --fix",
       .args = {"--fix", "data/FOO.PRO"},
       .before = {inheriting, {.name = "data/FOO.PRO", .content = kWrong, .acl = acl}},
       .output = "data/FOO.PRO: fixed: 5A -> E0\n",
       .after = {inheriting, {.name = "data/FOO.PRO", .content = kFixed, .acl = acl}},
       .error = ""},
  });
}

// Errors are put into chosen fsync calls, since an ordinary disk will not give them on demand.
// EINVAL from a folder sync is passed over; EINVAL from the file's own sync and EIO from a folder
// are failures.
TEST(QuentavoRun, AFileSystemThatCannotSyncAFolderIsNoFailure) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // strace may be installed and still not be allowed to trace, as in some containers; a trial run
  // of /bin/true finds out.
  if (RunProgram(strace, {"-o", "/dev/null", "/bin/true"}, ".", "").status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  // A rewrite syncs, in this order: the temporary file, its folder, the
  // temporary file with the .PRO's permissions, the folder after the rename.
  auto traced = [&](const std::string& inject) {
    // -f follows child processes, and -o /dev/null keeps strace's own lines out of the output that
    // is compared. inject makes the chosen fsync return an error instead of being carried out. The
    // program and its argument stand last, and strace ends with the status of that program.
    return std::vector<std::string>{"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                    "-e", "inject=fsync:" + inject, QUENTAVO_PATH, "FOO"};
  };
  // when=2+2 means the second call and each second one after it, so calls 2 and 4, the two folder
  // syncs. when=1 hits the temporary file before the rename, so FOO.PRO keeps kWrong and no copy
  // stays. when=4 comes after the rename, so kFixed is in place although the run ends with 160. If
  // the number or order of the syncs changes, these numbers have to change with it.
  const std::vector<ProgramRun> runs = {
      {.label = "EINVAL from both folder syncs: the file is rewritten, status 0",
       .args = traced("error=EINVAL:when=2+2"),
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + "\r\n",
       .after = {{"FOO.PRO", kFixed}}},
      {.label = "EINVAL from the file's own sync: Error closing output., status 1",
       .args = traced("error=EINVAL:when=1"),
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + "Error closing output.\r\n\r\n",
       .after = {{"FOO.PRO", kWrong}},
       .status = kJobNotDone},
      {.label = "EIO from the folder sync after the rename: 160, the new text in place",
       .args = traced("error=EIO:when=4"),
       .input = "y\n",
       .before = {{"FOO.PRO", kWrong}},
       .output = kWrongReport + Abort("160"),
       .after = {{"FOO.PRO", kFixed}},
       .status = 160},
  };
  // strace is the program started here; QUENTAVO and FOO are the end of its arguments.
  CheckRuns(strace, runs);
}

// The run works on a copy named SAMPLE.PRO in its own folder, so the shipped file is not touched.
// The answer N leaves the copy unchanged too.
TEST(QuentavoRun, TheShippedSampleHasAWrongCheckByte) {
  const std::optional<std::string> sample = FileContent(SAMPLE_PRO_PATH);
  // Has to come before the size test, which reads through the optional.
  ASSERT_TRUE(sample.has_value()) << SAMPLE_PRO_PATH;
  // A line is 32 digits and two characters of line end, and 4 * 34 = 136. The run counts pairs and
  // reports the same text as 64 bytes.
  ASSERT_EQ(136u, sample->size()) << "4 lines of 16 pairs with CR LF";
  // The computed value 67 is 103 in decimal, so the bytes, with 1 for the check byte's place, sum
  // to 256 - 103 = 153 modulo 256. The stored 5C differs and the question is asked. A change to
  // the sample's bytes needs these values worked out again.
  CheckRun(QUENTAVO_PATH,
           {.label = "SAMPLE, answered N",
            .args = {"SAMPLE"},
            .input = "n\n",
            .before = {{"SAMPLE.PRO", *sample}},
            .output = kBanner + CheckLine("5C") + kTakeZero + "\r\n" + LengthLine(0, 64) +
                      NewCheckLine("67") + kQuestion + "\r\n",
            .after = {{"SAMPLE.PRO", *sample}}});
}

}  // namespace
