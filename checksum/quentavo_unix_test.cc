// End-to-end runs of QUENTAVO's Unix command line: arguments and files
// before, exact standard output and standard error, files after and exit
// status.
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/pro_check.h"
#include "checksum/quentavo_help.h"
#include "testing/program_run.h"
#include "testing/test_folder.h"

namespace {

// The check byte is byte 31, and the sum of (byte + 1) over the file must be a multiple of 256.
// The 31 zero bytes give 31, so the check byte must bring 225: E0 is 224, plus 1, and 31 + 225 =
// 256.
const std::string kRight = Repeat("00", 31) + "E0\n";          // LF line ends
const std::string kRightDos = Repeat("00", 31) + "E0\r\n";     // CR LF
// Stored 5A is 90, so the sum is 31 + 91 = 122, not a multiple of 256. The text has the same
// length as the right one, and a correction changes two characters of it and nothing else.
const std::string kWrong = Repeat("00", 31) + "5A\n";
const std::string kWrongDos = Repeat("00", 31) + "5A\r\n";
// Begins at the colon, so that a row puts the file's name, as the program shows it, in front. It
// fits the LF and the CR LF file alike, since line ends do not count in the sum.
const std::string kWrongLine = ": wrong: stored 5A, computed E0\n";

// Second line of standard error when the command line itself is refused. Messages about a file, or
// about standard output, come without it, so a row that expects it also proves that the run ended
// in the option reading and not in a file.
const std::string kTryHelp = "Try 'quentavo --help' for more information.\n";

// Why rows cannot hold for the Windows programs under wine.
const std::string kPosixNames = "a POSIX name rule: Windows names are blind to case and "
                                "take \\ as a folder separator";
const std::string kWineLinks = "wine shows a POSIX symbolic link as the file it points to";
const std::string kTraced = "run under strace";

// strace options that make the `when`th call `call` fail with `error`.
std::vector<std::string> Fail(const std::string& call, const std::string& error,
                              int when = 1) {
  // The count picks one call and lets the others through: Fail("fsync", "EIO", 2) gives
  // "inject=fsync:error=EIO:when=2", where the first fsync works and the second fails.
  return {"-e", "inject=" + call + ":error=" + error + ":when=" + std::to_string(when)};
}

// A wrong (or, `fixed`, right) .PRO of `size` bytes: its check byte, then a
// Ctrl-Z and bytes that make up the size.
std::string ProOfSize(size_t size, bool fixed) {
  // The text is 62 zero digits, 2 digits of the check byte, a line end and the Ctrl-Z: 66 bytes,
  // right or wrong. `size` must be at least that, or the unsigned subtraction below wraps to a
  // huge count.
  const std::string text = (fixed ? kRight : kWrong) + "\x1A";
  // An x is no hexadecimal digit, so a program that read on past the Ctrl-Z would report the file
  // as invalid. The tail also shows whether a rewrite kept every byte of the file.
  return text + std::string(size - text.size(), 'x');
}

// The expected statuses are written out as numbers here and not taken from the program, so a
// changed exit status there fails these rows.
constexpr int kNotRight = 1;
constexpr int kTrouble = 2;

// A row that names no status expects 0, and one that names no output expects none. Rows with
// several files also pin the order of the lines, which is that of the arguments, and the status,
// which is the worst of the files': one wrong file among right ones gives 1. With -c the files
// after a run must equal the files before it.
TEST(QuentavoUnixRun, OneLineForEachFile) {
  // This is the longest text accepted. One more character is reported at column 26001, even when
  // it is the CR of a line end, so line ends count towards the length. Without one the file is
  // merely wrong: the other 12999 zero bytes give 12999, which is 199 over a multiple of 256, so
  // the check byte must bring 57 and is computed as 38 (56).
  const std::string kLong = Repeat("00", 13000);  // 26000 characters
  // The row with lone CRs shows that bytes after the check byte count too: 31 bytes of 01 give 62,
  // BF gives 192 and the last 01 gives 2, together 256. A fault outranks the check byte: LOWER.PRO
  // has a right byte 31 in its first line but is invalid for the a in its second. An odd digit is
  // reported at the digit that lacks its partner, column 3 in 0A0.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "right, LF line ends",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .output = "A.PRO: ok E0\n",
       .after = {{"A.PRO", kRight}},
       .error = ""},
      {.label = "right, CR LF line ends",
       .args = {"--check", "A.PRO"},
       .before = {{"A.PRO", kRightDos}},
       .output = "A.PRO: ok E0\n",
       .after = {{"A.PRO", kRightDos}},
       .error = ""},
      {.label = "wrong, LF line ends: status 1, the file untouched",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", kWrong}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrong}},
       .status = kNotRight,
       .error = ""},
      {.label = "wrong, CR LF line ends",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", kWrongDos}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrongDos}},
       .status = kNotRight,
       .error = ""},
      {.label = "several files, in the order given",
       .args = {"-c", "B.PRO", "A.PRO", "C.PRO"},
       .before = {{"A.PRO", kRight}, {"B.PRO", kWrongDos}, {"C.PRO", kRightDos}},
       .output = "B.PRO" + kWrongLine + "A.PRO: ok E0\nC.PRO: ok E0\n",
       .after = {{"A.PRO", kRight}, {"B.PRO", kWrongDos}, {"C.PRO", kRightDos}},
       .status = kNotRight,
       .error = ""},
      {.label = "the check byte on the second line, lone CRs ending lines",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", Repeat("01", 16) + "\r" + Repeat("01", 15) + "BF\r01\r"}},
       .output = "A.PRO: ok BF\n",
       .after = {{"A.PRO", Repeat("01", 16) + "\r" + Repeat("01", 15) + "BF\r01\r"}},
       .error = ""},
      {.label = "a Ctrl-Z ends the text",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", kRightDos + "\x1A" "not hex\n"}},
       .output = "A.PRO: ok E0\n",
       .after = {{"A.PRO", kRightDos + "\x1A" "not hex\n"}},
       .error = ""},
      {.label = "fewer than 32 bytes, and an empty file: no check byte",
       .args = {"-c", "A.PRO", "E.PRO"},
       .before = {{"A.PRO", "0102\n"}, {"E.PRO", ""}},
       .output = "A.PRO: no check byte\nE.PRO: no check byte\n",
       .after = {{"A.PRO", "0102\n"}, {"E.PRO", ""}},
       .status = kNotRight,
       .error = ""},
      {.label = "each kind of invalid file, with its line and column",
       .args = {"-c", "LOWER.PRO", "ODD.PRO", "OTHER.PRO", "LONG.PRO", "LONGER.PRO"},
       .before = {{"LOWER.PRO", kRight + "00ab\n"},
                  {"ODD.PRO", "0102\r\n0A0\r\n"},
                  {"OTHER.PRO", "01 02\n"},
                  {"LONG.PRO", kLong + "\r\n"},
                  {"LONGER.PRO", kLong + "00"}},
       .output = "LOWER.PRO: invalid: line 2, column 3: lower-case digit\n"
                 "ODD.PRO: invalid: line 2, column 3: odd digit\n"
                 "OTHER.PRO: invalid: line 1, column 3: other character\n"
                 "LONG.PRO: invalid: line 1, column 26001: too long\n"
                 "LONGER.PRO: invalid: line 1, column 26001: too long\n",
       .after = {{"LOWER.PRO", kRight + "00ab\n"},
                 {"ODD.PRO", "0102\r\n0A0\r\n"},
                 {"OTHER.PRO", "01 02\n"},
                 {"LONG.PRO", kLong + "\r\n"},
                 {"LONGER.PRO", kLong + "00"}},
       .status = kNotRight,
       .error = ""},
      {.label = "26000 characters are not too long",
       .args = {"-c", "A.PRO"},
       .before = {{"A.PRO", kLong}},
       .output = "A.PRO: wrong: stored 00, computed 38\n",
       .after = {{"A.PRO", kLong}},
       .status = kNotRight,
       .error = ""},
      {.label = "--quiet leaves out the right files",
       .args = {"--quiet", "A.PRO", "B.PRO", "C.PRO"},
       .before = {{"A.PRO", kRight}, {"B.PRO", kWrong}, {"C.PRO", "0g"}},
       .output = "B.PRO" + kWrongLine + "C.PRO: invalid: line 1, column 2: other character\n",
       .after = {{"A.PRO", kRight}, {"B.PRO", kWrong}, {"C.PRO", "0g"}},
       .status = kNotRight,
       .error = ""},
      {.label = "-q with every file right: nothing written, status 0",
       .args = {"-q", "A.PRO", "B.PRO"},
       .before = {{"A.PRO", kRight}, {"B.PRO", kRightDos}},
       .after = {{"A.PRO", kRight}, {"B.PRO", kRightDos}},
       .error = ""},
      {.label = "short options joined, and options after the files",
       .args = {"-qc", "A.PRO", "B.PRO", "--check"},
       .before = {{"A.PRO", kRight}, {"B.PRO", kWrong}},
       .output = "B.PRO" + kWrongLine,
       .after = {{"A.PRO", kRight}, {"B.PRO", kWrong}},
       .status = kNotRight,
       .error = ""},
      {.label = "standard input is never read",
       .args = {"-c", "A.PRO"},
       .input = "y\nB.PRO\n",
       .before = {{"A.PRO", kWrong}, {"B.PRO", kRight}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrong}, {"B.PRO", kRight}},
       .status = kNotRight,
       .error = ""},
  });
}

// Several rows place a second file where another reading of the name would lead, with content that
// gives a different line. If data.v2 were turned into data.PRO, as the DOS command line does with
// an extension, the output would say invalid instead of wrong; if a backslash led into a folder,
// sub/A.PRO would be reported wrong instead of ok.
TEST(QuentavoUnixRun, NamesAreTakenAsGiven) {
  // 150 letters and the four characters of .PRO make the 154 of the row's label.
  const std::string long_name = Repeat("n", 150) + ".PRO";
  // A name that needs escapes has a backslash before it and its own backslashes doubled, so
  // sub\A.PRO is shown as \sub\\A.PRO. For the file named -, standard input holds right text while
  // the file is wrong, so the result line tells which of the two was read. The rows with standard
  // input closed cover the case where the opened file may get descriptor 0 itself.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "several dots: the name as it is",
       .args = {"-c", "data.v2.PRO", "data.v2"},
       .before = {{"data.v2.PRO", kRight}, {"data.v2", kWrong}, {"data.PRO", "0g"}},
       .output = "data.v2.PRO: ok E0\ndata.v2" + kWrongLine,
       .after = {{"data.v2.PRO", kRight}, {"data.v2", kWrong}, {"data.PRO", "0g"}},
       .status = kNotRight,
       .error = ""},
      {.label = "no .PRO is added",
       .args = {"-c", "DATA"},
       .before = {{"DATA.PRO", kRight}},
       .after = {{"DATA.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: DATA: file not found\n"},
      {.label = "blanks inside a name",
       .args = {"-c", "my data.PRO", " lead.PRO"},
       .before = {{"my data.PRO", kRight}, {" lead.PRO", kWrong}},
       .output = "my data.PRO: ok E0\n lead.PRO" + kWrongLine,
       .after = {{"my data.PRO", kRight}, {" lead.PRO", kWrong}},
       .status = kNotRight,
       .error = ""},
      {.label = "no other case is tried",
       .args = {"-c", "a.pro"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .windows_differs = kPosixNames,
       .error = "quentavo: a.pro: file not found\n"},
      {.label = "a backslash is part of the name, shown escaped",
       .args = {"-c", "sub\\A.PRO"},
       .before = {{"sub/"}, {"sub/A.PRO", kWrong}, {"sub\\A.PRO", kRight}},
       .output = "\\sub\\\\A.PRO: ok E0\n",
       .after = {{"sub/"}, {"sub/A.PRO", kWrong}, {"sub\\A.PRO", kRight}},
       .windows_differs = kPosixNames,
       .error = ""},
      {.label = "a name of 154 characters",
       .args = {"-c", long_name},
       .before = {{long_name, kRight}},
       .output = long_name + ": ok E0\n",
       .after = {{long_name, kRight}},
       .error = ""},
      {.label = "names beginning with - after --, and - is a file, never standard input",
       .args = {"-c", "--", "-q", "-"},
       .input = kRight,
       .before = {{"-q", kRight}, {"-", kWrong}},
       .output = "-q: ok E0\n-" + kWrongLine,
       .after = {{"-q", kRight}, {"-", kWrong}},
       .status = kNotRight,
       .error = ""},
      {.label = "standard input closed: - is still the file of that name, fixed in place",
       .args = {"--fix", "--", "-"},
       .before = {{"-", kWrong}},
       .output = "-: fixed: 5A -> E0\n",
       .after = {{"-", kRight}},
       .input_kind = InputKind::kClosed,
       .error = ""},
      {.label = "standard input closed and no file named -: that file not found",
       .args = {"-c", "--", "-"},
       .status = kTrouble,
       .input_kind = InputKind::kClosed,
       .error = "quentavo: -: file not found\n"},
      {.label = "a file in a folder, and a folder name with dots",
       .args = {"-c", "my.dir/A", "./my.dir/A"},
       .before = {{"my.dir/"}, {"my.dir/A", kRight}},
       .output = "my.dir/A: ok E0\n./my.dir/A: ok E0\n",
       .after = {{"my.dir/"}, {"my.dir/A", kRight}},
       .error = ""},
  });
}

// A file that cannot be read gives a message on standard error and no result line, and the run
// goes on to the next. In the first row the files end with 0, 2 and 1, and the greatest becomes
// the exit status, so the wrong B.PRO is still reported but does not lower the 2.
TEST(QuentavoUnixRun, FilesThatCannotBeRead) {
  CheckRuns(QUENTAVO_PATH, {
      {.label = "a missing file: status 2, the other files still checked",
       .args = {"-c", "A.PRO", "NONE.PRO", "B.PRO"},
       .before = {{"A.PRO", kRight}, {"B.PRO", kWrong}},
       .output = "A.PRO: ok E0\nB.PRO" + kWrongLine,
       .after = {{"A.PRO", kRight}, {"B.PRO", kWrong}},
       .status = kTrouble,
       .error = "quentavo: NONE.PRO: file not found\n"},
      {.label = "a missing folder",
       .args = {"-c", "none/A.PRO"},
       .status = kTrouble,
       .error = "quentavo: none/A.PRO: path not found\n"},
      {.label = "a folder",
       .args = {"-c", "DIR.PRO"},
       .before = {{"DIR.PRO/"}},
       .after = {{"DIR.PRO/"}},
       .status = kTrouble,
       .error = "quentavo: DIR.PRO: is a folder\n"},
      {.label = "a symbolic link is followed",
       .args = {"-c", "LINK.PRO"},
       .before = {{"A.PRO", kWrong}, {"LINK.PRO", "", 0, "A.PRO", true}},
       .output = "LINK.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrong}, {"LINK.PRO", "", 0, "A.PRO", true}},
       .status = kNotRight,
       .windows_differs = kWineLinks,
       .error = ""},
      {.label = "a symbolic link to a file that has gone",
       .args = {"-c", "LINK.PRO", "A.PRO"},
       .before = {{"A.PRO", kRight}, {"LINK.PRO", "", 0, "GONE.PRO", true}},
       .output = "A.PRO: ok E0\n",
       .after = {{"A.PRO", kRight}, {"LINK.PRO", "", 0, "GONE.PRO", true}},
       .status = kTrouble,
       .windows_differs = kWineLinks,
       .error = "quentavo: LINK.PRO: file not found\n"},
      {.label = "a device that has no end is read no further than needed",
       .args = {"-c", "/dev/zero"},
       .output = "/dev/zero: invalid: line 1, column 1: other character\n",
       .status = kNotRight,
       .windows_differs = "/dev/zero is a POSIX device",
       .error = ""},
  });
}

TEST(QuentavoUnixRun, FilesThatVanishOrFailWhileRead) {
  const std::string strace = "/usr/bin/strace";
  if (UnderWine()) GTEST_SKIP() << "the runs are made under strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  // The fault is made only in the calls that reach B.PRO (-P), and strace
  // keeps quiet on standard error, which the rows compare.
  const std::vector<std::string> quiet = {"-f", "--quiet=attach,exit,path-resolution",
                                          "-o", "/dev/null"};
  // A dry run with the same options: where tracing is not permitted, or an older strace does not
  // know them, it ends with a status other than 0. The test is then skipped, since its rows would
  // fail for a reason outside the program.
  std::vector<std::string> probe = quiet;
  probe.push_back("/bin/true");
  if (RunProgram(strace, probe, ".", "").status != 0)
    GTEST_SKIP() << "strace cannot trace here, or lacks these options";
  // strace's own options must come before the program's path; what follows the path is the
  // program's command line. The path filter is the name as the program is given it, relative to
  // the folder of the run.
  auto traced = [&](const std::string& inject) {
    std::vector<std::string> args = quiet;
    args.insert(args.end(), {"-P", "B.PRO", "-e", inject, QUENTAVO_PATH, "-c", "A.PRO",
                             "B.PRO", "C.PRO"});
    return args;
  };
  // Used as the state before and after, so a failed read must leave the folder unchanged. B.PRO is
  // wrong on purpose: if the fault did not reach it, its line would appear in the output and the
  // row would fail.
  const std::vector<FileState> files = {{"A.PRO", kRight}, {"B.PRO", kWrong}, {"C.PRO", kRight}};
  // ENOENT and EACCES at the open and EIO at the read must each come out as their own reason, with
  // status 2.
  const std::vector<ProgramRun> runs = {
      {.label = "B.PRO is gone when it is opened",
       .args = traced("inject=openat:error=ENOENT"),
       .before = files,
       .output = "A.PRO: ok E0\nC.PRO: ok E0\n",
       .after = files,
       .status = kTrouble,
       .error = "quentavo: B.PRO: file not found\n"},
      {.label = "B.PRO may not be read",
       .args = traced("inject=openat:error=EACCES"),
       .before = files,
       .output = "A.PRO: ok E0\nC.PRO: ok E0\n",
       .after = files,
       .status = kTrouble,
       .error = "quentavo: B.PRO: access denied\n"},
      {.label = "reading B.PRO fails",
       .args = traced("inject=read:error=EIO"),
       .before = files,
       .output = "A.PRO: ok E0\nC.PRO: ok E0\n",
       .after = files,
       .status = kTrouble,
       .error = "quentavo: B.PRO: read fault\n"},
  };
  // Here strace is the program that is run. It ends with the exit status of the program it traces,
  // so the rows can expect the statuses of an untraced run.
  for (const ProgramRun& run : runs) CheckRun(strace, run);
}

// A name cannot forge a result line: a backslash, a line end or another
// control character in it is escaped (\\\\, \\n, \\xHH) and the line begins
// with a backslash; messages escape names the same way.
TEST(QuentavoUnixRun, NamesThatWouldForgeLinesAreEscaped) {
  // Written raw, this name would put a complete line "GOOD.PRO: ok 67" into the output, for a file
  // that was never checked. Escaped, it stays one line that begins with a backslash.
  const std::string forged = "GOOD.PRO: ok 67\nx.PRO";
  // Escapes go byte by byte: of the sequence ESC [2J the ESC alone becomes \x1B. C2 9B is valid
  // UTF-8 but stands for a control character, so both bytes are escaped, while C3 A9, a printable
  // letter, stays and its line has no leading backslash. Messages on standard error escape the
  // name but have no such mark before it, as they begin with the program's name. A line feed has
  // the short form \n, a CR is \x0D.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "a line end in a name",
       .args = {"-q", "--check", "--", forged},
       .before = {{forged, kWrong}},
       .output = "\\GOOD.PRO: ok 67\\nx.PRO" + kWrongLine,
       .after = {{forged, kWrong}},
       .status = kNotRight,
       .windows_differs = "Windows names cannot hold these",
       .error = ""},
      {.label = "a backslash, and an escape sequence in a fixed file's name",
       .args = {"--fix", "--", "a\\b.PRO", "\x1B[2J.PRO"},
       .before = {{"a\\b.PRO", kRight}, {"\x1B[2J.PRO", kWrong}},
       .output = "\\a\\\\b.PRO: ok E0\n\\\\x1B[2J.PRO: fixed: 5A -> E0\n",
       .after = {{"a\\b.PRO", kRight}, {"\x1B[2J.PRO", kRight}},
       .windows_differs = "Windows names cannot hold these",
       .error = ""},
      {.label = "invalid UTF-8 and a C1 control in names: each byte escaped",
       .args = {"--fix", "--", "bad\xFF.PRO", "csi\xC2\x9B.PRO", "caf\xC3\xA9.PRO"},
       .before = {{"bad\xFF.PRO", kWrong}, {"csi\xC2\x9B.PRO", kRight},
                  {"caf\xC3\xA9.PRO", kRight}},
       .output = "\\bad\\xFF.PRO: fixed: 5A -> E0\n\\csi\\xC2\\x9B.PRO: ok E0\n"
                 "caf\xC3\xA9.PRO: ok E0\n",
       .after = {{"bad\xFF.PRO", kRight}, {"csi\xC2\x9B.PRO", kRight},
                 {"caf\xC3\xA9.PRO", kRight}},
       .windows_differs = "Windows names are code page 437 characters",
       .error = ""},
      {.label = "invalid UTF-8 in a name in a message",
       .args = {"-c", "--", "no\xE2\x82.PRO"},
       .status = kTrouble,
       .windows_differs = "Windows names are code page 437 characters",
       .error = "quentavo: no\\xE2\\x82.PRO: file not found\n"},
      {.label = "a name in a message",
       .args = {"-c", "--", "no\nsuch\r.PRO"},
       .status = kTrouble,
       .windows_differs = "Windows names cannot hold these",
       .error = "quentavo: no\\nsuch\\x0D.PRO: file not found\n"},
  });
}

// Covers the choice between the two command lines, the options that end the run at once, the
// refusals, and an output that is closed. A word that begins with - chooses the Unix command line
// even after the files; A.PRO alone gets the DOS program's banner and report.
TEST(QuentavoUnixRun, TheCommandLine) {
  const std::string version = "quentavo (dostext) " DOSTEXT_VERSION "\n";
  // Comes from the function the program itself calls, so the rows check that the help arrives
  // whole on standard output with status 0, not how it is worded.
  const std::string help = QuentavoHelp();
  // An unknown letter is named differently by its place. In -qx it ends the word, so getopt_long
  // has moved past it; in -xq it has not, and the word before optind is still --quiet, which must
  // not be blamed. For --fi=1 the name is cut at the = and shown as typed, not completed to --fix.
  // With standard output closed the run ends before the first file, so even --fix leaves the wrong
  // file as it was.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "--help", .args = {"--help"}, .output = help, .error = ""},
      {.label = "--help ends the run before any file", .args = {"--help", "A.PRO"},
       .before = {{"A.PRO", kWrong}}, .output = help, .after = {{"A.PRO", kWrong}},
       .error = ""},
      {.label = "/? alone: the help", .args = {"/?"}, .output = help, .error = ""},
      {.label = "--version", .args = {"--version"}, .output = version, .error = ""},
      {.label = "long options may be cut short", .args = {"--vers"}, .output = version,
       .error = ""},
      {.label = "an unknown long option",
       .args = {"--bogus", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: unknown option '--bogus'\n" + kTryHelp},
      {.label = "an unknown long option of controls and invalid UTF-8: escaped",
       .args = {"--bo\x1B[2J\xFF", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .windows_differs = "Windows words are code page 437 characters",
       .error = "quentavo: unknown option '--bo\\x1B[2J\\xFF'\n" + kTryHelp},
      {.label = "an unknown short option among known ones",
       .args = {"-qx", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: unknown option '-x'\n" + kTryHelp},
      {.label = "an argument to an option that takes none",
       .args = {"--check=yes", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: option '--check' takes no argument\n" + kTryHelp},
      {.label = "an argument to an option cut short: named as typed",
       .args = {"--fi=1", "A.PRO"},
       .before = {{"A.PRO", kWrong}},
       .after = {{"A.PRO", kWrong}},
       .status = kTrouble,
       .error = "quentavo: option '--fi' takes no argument\n" + kTryHelp},
      {.label = "an unknown letter inside a word, after a long option",
       .args = {"--quiet", "-xq", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: unknown option '-x'\n" + kTryHelp},
      {.label = "standard output closed: trouble, no file touched",
       .args = {"--fix", "A.PRO"},
       .before = {{"A.PRO", kWrong}},
       .after = {{"A.PRO", kWrong}},
       .status = kTrouble,
       .error = "quentavo: standard output: invalid handle\n",
       .output_closed = true},
      {.label = "a closed pipe ends the run quietly, by SIGPIPE",
       .args = [] {
         // Each result line is 13 bytes, so 10000 of them make 130000, more than the 65536 a Linux
         // pipe holds by default. The program therefore still has lines to write when the reader,
         // content with the 6 bytes of "A.PRO:", has closed its end. The expected status is 128 +
         // 13 = 141, the shell's way of telling a death by that signal.
         std::vector<std::string> args(10000, "A.PRO");
         // Without an option in front no word would begin with -, and the 10000 names would go to
         // the DOS command line as one name.
         args.insert(args.begin(), "-c");
         return args;
       }(),
       .before = {{"A.PRO", kRight}},
       .output = "A.PRO:",
       .after = {{"A.PRO", kRight}},
       .status = 128 + SIGPIPE,
       .output_limit = 6,
       .windows_differs = "Windows has no SIGPIPE; its pipes report a closed reader otherwise",
       .error = ""},
      {.label = "standard output closed, -q: still trouble",
       .args = {"-q", "A.PRO"},
       .before = {{"A.PRO", kRight}},
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: standard output: invalid handle\n",
       .output_closed = true},
      {.label = "no FILE",
       .args = {"-q"},
       .status = kTrouble,
       .error = "quentavo: no FILE given\n" + kTryHelp},
      {.label = "no FILE after --",
       .args = {"--"},
       .status = kTrouble,
       .error = "quentavo: no FILE given\n" + kTryHelp},
      {.label = "an option after the files is the Unix command line",
       .args = {"A.PRO", "--check"},
       .before = {{"A.PRO", kRightDos}},
       .output = "A.PRO: ok E0\n",
       .after = {{"A.PRO", kRightDos}},
       .error = ""},
      {.label = "no word that begins with - is the DOS program",
       .args = {"A.PRO"},
       .before = {{"A.PRO", kRightDos}},
       .output = "QUENTAVO   7-IX-1993\r\n"
                 "Actual checksum at position 31 in .PRO: 16'E0.\r\n"
                 "Take zero for check value.\r\n\r\n"
                 "Length: 0 K 32 Bytes.\r\nSame checksum calculated.\r\n\r\n",
       .after = {{"A.PRO", kRightDos}}},
  });
}

// A failed rewrite must leave either the old file or the new one, whole, and the output must tell
// which. Before the replacement the line says wrong and the file is unchanged; after it the line
// says fixed although the status is 2. --quiet drops the ok lines but not the fixed ones.
TEST(QuentavoUnixRun, FixRewritesOnlyWrongFilesAndKeepsTheirLineEnds) {
  // The limit of 40 bytes stops the new file, which needs 65, but not the check of B.PRO, which
  // writes no file. The first fsync is the new file's, before the rename, and the second the
  // folder's, after it, hence the count of 2 in one row. At kDecidingBytes and above the first
  // read may have stopped short, so the file is read again whole; written from the first read
  // alone, C.PRO would lose its last byte. A rename needs write permission on the folder, not on
  // the file, so the refusal of the 0444 file must be the program's own.
  CheckRuns(QUENTAVO_PATH, {
      {.label = "--fix: each wrong file rewritten, LF and CR LF kept, its mode kept",
       .args = {"--fix", "A.PRO", "B.PRO", "C.PRO"},
       .before = {{"A.PRO", kWrong, 0640}, {"B.PRO", kWrongDos}, {"C.PRO", kRight}},
       .output = "A.PRO: fixed: 5A -> E0\nB.PRO: fixed: 5A -> E0\nC.PRO: ok E0\n",
       .after = {{"A.PRO", kRight, 0640}, {"B.PRO", kRightDos}, {"C.PRO", kRight}},
       .windows_differs = "Windows files have no permission bits",
       .error = ""},
      {.label = "-f -q: the fixed lines are shown, invalid and short files never rewritten",
       .args = {"-fq", "A.PRO", "B.PRO", "C.PRO"},
       .before = {{"A.PRO", kWrong}, {"B.PRO", kWrong + "0g\n"}, {"C.PRO", "0102\n"}},
       .output = "A.PRO: fixed: 5A -> E0\n"
                 "B.PRO: invalid: line 2, column 2: other character\n"
                 "C.PRO: no check byte\n",
       .after = {{"A.PRO", kRight}, {"B.PRO", kWrong + "0g\n"}, {"C.PRO", "0102\n"}},
       .status = kNotRight,
       .error = ""},
      {.label = "a link: the file it points to is rewritten, the link stays",
       .args = {"--fix", "L.PRO"},
       .before = {{"REAL.PRO", kWrong}, {"L.PRO", "", 0, "REAL.PRO", true}},
       .output = "L.PRO: fixed: 5A -> E0\n",
       .after = {{"REAL.PRO", kRight}, {"L.PRO", "", 0, "REAL.PRO", true}},
       .windows_differs = kWineLinks,
       .error = ""},
      {.label = "files about the size that decides a second read: each whole after the fix",
       .args = {"--fix", "A.PRO", "B.PRO", "C.PRO"},
       .before = {{"A.PRO", ProOfSize(kDecidingBytes - 1, false)},
                  {"B.PRO", ProOfSize(kDecidingBytes, false)},
                  {"C.PRO", ProOfSize(kDecidingBytes + 1, false)}},
       .output = "A.PRO: fixed: 5A -> E0\nB.PRO: fixed: 5A -> E0\nC.PRO: fixed: 5A -> E0\n",
       .after = {{"A.PRO", ProOfSize(kDecidingBytes - 1, true)},
                 {"B.PRO", ProOfSize(kDecidingBytes, true)},
                 {"C.PRO", ProOfSize(kDecidingBytes + 1, true)}},
       .error = ""},
      {.label = "set-group-id and sticky bits kept",
       .args = {"--fix", "A.PRO", "B.PRO"},
       .before = {{"A.PRO", kWrong, 02664}, {"B.PRO", kWrongDos, 01644}},
       .output = "A.PRO: fixed: 5A -> E0\nB.PRO: fixed: 5A -> E0\n",
       .after = {{"A.PRO", kRight, 02664}, {"B.PRO", kRightDos, 01644}},
       .windows_differs = "Windows files have no permission bits",
       .error = ""},
      {.label = "a full disk while the new file is written: status 2, the file as it was",
       .args = {"--fix", "A.PRO", "B.PRO"},
       .before = {{"A.PRO", kWrong}, {"B.PRO", kRight}},
       .output = "A.PRO" + kWrongLine + "B.PRO: ok E0\n",
       .after = {{"A.PRO", kWrong}, {"B.PRO", kRight}},
       .status = kTrouble,
       .file_size_limit = 40,
       .error = "quentavo: A.PRO: disk full\n"},
      {.label = "the file's sync fails: status 2, the file as it was, nothing left",
       .args = {"--fix", "A.PRO"},
       .before = {{"A.PRO", kWrong}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrong}},
       .status = kTrouble,
       .error = "quentavo: A.PRO: write fault\n",
       .strace = Fail("fsync", "EIO")},
      {.label = "the file's sync finds the disk full",
       .args = {"--fix", "A.PRO"},
       .before = {{"A.PRO", kWrongDos}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrongDos}},
       .status = kTrouble,
       .error = "quentavo: A.PRO: disk full\n",
       .strace = Fail("fsync", "ENOSPC")},
      {.label = "the folder's sync fails after the rename: status 2, the fix in place",
       .args = {"--fix", "A.PRO"},
       .before = {{"A.PRO", kWrong}},
       .output = "A.PRO: fixed: 5A -> E0\n",
       .after = {{"A.PRO", kRight}},
       .status = kTrouble,
       .error = "quentavo: A.PRO: fixed, but the rename may not survive a crash: write fault\n",
       .strace = Fail("fsync", "EIO", 2)},
      {.label = "a read-only file is told and left as it was, status 2",
       .args = {"--fix", "A.PRO"},
       .before = {{"A.PRO", kWrong, 0444}},
       .output = "A.PRO" + kWrongLine,
       .after = {{"A.PRO", kWrong, 0444}},
       .status = kTrouble,
       .windows_differs = "Windows files have no permission bits",
       .error = "quentavo: A.PRO: access denied\n"},
  });
}

// --fix decides and writes from one read, and compares all of it before the
// file is replaced: another program edits FOO.PRO at each point between
// the reads (strace holds the run there, an inotify watch tells the test
// that it is there), and the file keeps the edit, status 2.
TEST(QuentavoUnixRun, FixFindsAnEditBetweenItsReads) {
  const std::string strace = "/usr/bin/strace";
  if (UnderWine()) GTEST_SKIP() << "the runs are made under strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const std::vector<std::string> quiet = {"-f", "--quiet=attach,exit,path-resolution",
                                          "-o", "/dev/null"};
  // The same trial as for the read faults: it tells a strace that cannot work here from a program
  // that fails.
  std::vector<std::string> probe = quiet;
  probe.push_back("/bin/true");
  if (RunProgram(strace, probe, ".", "").status != 0)
    GTEST_SKIP() << "strace cannot trace here, or lacks these options";
  // Beyond the bytes that decide: the text, a Ctrl-Z, then a tail.
  const std::string big = kWrong + "\x1A" + std::string(60000, 't');
  // Same length and same text before the Ctrl-Z, so the verdict and the computed byte do not
  // change. Comparing the content in full is what finds this edit.
  const std::string big_edited = kWrong + "\x1A" + std::string(60000, 'T');
  // One edit and the point at which it is made, told by counting inotify events on the file.
  struct Case {
    std::string label, before;
    std::string inject;  // holds the run
    // The edit comes after this many of these events on FOO.PRO.
    uint32_t event;
    // Two opens for a small file: the check, then the open that is to be locked. Three for a long
    // one, which is read whole in between. A change in how often the program opens the file needs
    // new counts here.
    int count;
    std::string edited;
  };
  // The delays are in microseconds, so the run is held for one second. In the last case the second
  // openat is held, and the first close without writing marks the end of the first read. The added
  // 00 moves 5A to byte 32: byte 31 is then 00 and the computed byte 85, since 31 + 91 + 134 =
  // 256. The file is still wrong, but in another way, and writing the E0 found earlier would spoil
  // it.
  const Case cases[] = {
      {"a small file, edited before the held read", kWrong,
       "inject=flock:delay_enter=1000000", IN_OPEN, 2, "00" + kWrong},
      {"a file with a long tail, its tail edited before the held read", big,
       "inject=flock:delay_enter=1000000", IN_OPEN, 3, big_edited},
      {"a file with a long tail, its check byte's line moved before the whole read", big,
       "inject=openat:delay_enter=1000000:when=2", IN_CLOSE_NOWRITE, 1, "00" + big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = MakeTempDir();
    const std::string path = dir + "/FOO.PRO";
    WriteFiles(dir, {{"FOO.PRO", c.before}});
    // The watch is set up after the file is written and before the run starts: earlier, it would
    // count the test's own open, and later, it could miss the program's first.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Closes are watched too: two opens in a row would be told as one.
    ASSERT_GE(inotify_add_watch(watch, path.c_str(), IN_OPEN | IN_CLOSE), 0);
    std::vector<std::string> args = quiet;
    args.insert(args.end(), {"-P", "FOO.PRO", "-e", c.inject, QUENTAVO_PATH, "--fix",
                             "FOO.PRO"});
    RunResult result;
    // The call returns when the program has ended, so it needs a thread of its own while this one
    // waits for the events and makes the edit. `result` belongs to that thread until the join.
    std::thread run([&] {
      result = RunProgram(strace, args, dir, "", InputKind::kBytes, -1, -1, 30, true);
    });
    int seen = 0;
    // The kernel fills the buffer with inotify_event records that are read in place through a cast
    // pointer, so it must have their alignment.
    alignas(inotify_event) char events[4096];
    while (seen < c.count) {
      pollfd p = {watch, POLLIN, 0};
      // Twenty seconds without an event end the wait, so a program that never reaches the point
      // cannot hang the test.
      if (poll(&p, 1, 20000) <= 0) break;
      const ssize_t n = read(watch, events, sizeof events);
      // One read may return several records. If it fails, n is -1 and the loop is not entered.
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        // Closes arrive along with opens, so the mask is tested for the one kind this case counts.
        if ((event->mask & c.event) != 0) ++seen;
        // A record is its fixed head and `len` bytes of name after it, so the step differs from
        // record to record.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    close(watch);
    // This must not be an ASSERT: returning here would destroy a thread not yet joined, which ends
    // the whole test program.
    EXPECT_EQ(seen, c.count) << "the run never reached the point";
    // Truncates and rewrites the same file, as an editor might; a flock is advisory and does not
    // stop it. The stream is a temporary, so the text is flushed and the file closed by the end of
    // this statement, which has to happen within the second for which the run is held.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.edited;
    run.join();
    EXPECT_EQ(result.status, kTrouble);
    // The line still tells what the first read found, as nothing was written. The reason why the
    // correction was not made goes to standard error.
    EXPECT_EQ(result.output, "FOO.PRO" + kWrongLine);
    EXPECT_EQ(result.error, "quentavo: FOO.PRO: changed while it was checked\n");
    // The edit must have survived, neither overwritten nor mixed with the older content.
    CheckFolder(dir, {{"FOO.PRO", c.edited}});
    RemoveFolder(dir);
  }
}

TEST(QuentavoUnixRun, FixWaitsForNoDosRunAndMixesNothing) {
  if (UnderWine())
    GTEST_SKIP() << "the DOS run waits at a pseudo-terminal, which wine's console fills "
                    "with its own control sequences";
  // A DOS run holds the file while it asks its question: --fix meanwhile
  // fails and changes nothing; the DOS run then rewrites it as asked.
  const std::string dir = MakeTempDir();
  // CR LF line ends, so that the final comparison also shows that the DOS run keeps them.
  WriteFiles(dir, {{"FOO.PRO", kWrongDos}});
  // Declared outside the callback that fills it, to be checked after both runs have ended.
  RunResult fix;
  // Both runs mean the same file, as the DOS command line makes FOO.PRO of FOO. The callback runs
  // once the question is on the screen, and the answer y follows when it returns.
  RunResult dos = RunProgramAnswering(
      QUENTAVO_PATH, {"FOO"}, dir, "(Y/N) ? ",
      [&] {
        // This run has to end before the question is answered. If --fix waited for the file to
        // become free, each run would wait for the other; it must give up at once instead.
        fix = RunProgram(QUENTAVO_PATH, {"--fix", "FOO.PRO"}, dir, "", InputKind::kBytes, -1,
                         -1, 30, true);
      },
      "y\n", 60);
  EXPECT_EQ(fix.status, kTrouble);
  // The result line shows that the DOS run's hold does not keep others from reading and checking
  // the file; it is the replacement that is refused.
  EXPECT_EQ(fix.output, "FOO.PRO" + kWrongLine);
  EXPECT_EQ(fix.error, "quentavo: FOO.PRO: in use by another program\n");
  EXPECT_EQ(dos.status, 0);
  // --fix has reported failure, so the corrected byte comes from the DOS run, which could still
  // finish its rewrite undisturbed.
  CheckFolder(dir, {{"FOO.PRO", kRightDos}});
  RemoveFolder(dir);
}

}  // namespace
