// End-to-end runs of QUENTAVO: arguments, standard input and files before,
// exact standard output, files after and exit status.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/quentavo_expected.h"
#include "testing/program_run.h"
#include "textio/textio.h"

namespace {

// `count` lines of `pairs` copies of `pair`, each ended by CR LF.
std::string Lines(int count, int pairs, const std::string& pair) {
  return Repeat(Repeat(pair, pairs) + "\r\n", count);
}

const std::string kFixedReport =
    kBanner + CheckLine("E0") + kTakeZero + "\r\n" + LengthLine(0, 32) + kSame;

// 2048 bytes in 64 lines; the check byte (01) should be 00.
const std::string k2K = Repeat("00", 31) + "01" + "\r\n" + Lines(63, 32, "00");
const std::string k2KFixed = Lines(64, 32, "00");
const std::string k2KReport = kBanner + CheckLine("01") + kTakeZero + "..\r\n" +
                              LengthLine(2, 0) + NewCheckLine("00") + kQuestion;

ProgramRun Rewrite(const char* label, std::vector<std::string> args,
                   std::string input) {
  return {label, std::move(args), std::move(input), {{"FOO.PRO", kWrong}},
          kWrongReport + "\r\n", {{"FOO.PRO", kFixed}}};
}

ProgramRun Keep(const char* label, std::vector<std::string> args,
                std::string input) {
  return {label, std::move(args), std::move(input), {{"FOO.PRO", kWrong}},
          kWrongReport + "\r\n", {{"FOO.PRO", kWrong}}};
}

void CheckRuns(const std::vector<ProgramRun>& runs) {
  for (const ProgramRun& run : runs) CheckRun(QUENTAVO_PATH, run);
}

TEST(QuentavoRun, TheFileNameIsCutAtItsFirstDotAndEndsInPro) {
  CheckRuns({
      Rewrite("FOO opens FOO.PRO", {"FOO"}, "y\n"),
      Rewrite("FOO.PRO opens FOO.PRO", {"FOO.PRO"}, "y\n"),
      {"FOO.XYZ opens FOO.PRO",
       {"FOO.XYZ"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.XYZ", kWrong}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kFixed}, {"FOO.XYZ", kWrong}}},
      Rewrite("FOO.B.C opens FOO.PRO", {"FOO.B.C"}, "y\n"),
      // Dots in the folder part are no extension: .PRO and my.PRO stay.
      {"./FOO.PRO opens FOO.PRO",
       {"./FOO.PRO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {".PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kFixed}, {".PRO", kWrong}}},
      {"my.dir/FOO opens FOO.PRO in my.dir",
       {"my.dir/FOO"},
       "y\n",
       {{"my.dir/"}, {"my.dir/FOO.PRO", kWrong}, {"my.PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"my.dir/"}, {"my.dir/FOO.PRO", kFixed}, {"my.PRO", kWrong}}},
      {"my.dir\\FOO.XYZ: the extension of the file name is replaced",
       {"my.dir\\FOO.XYZ"},
       "y\n",
       {{"my.dir/"}, {"my.dir/FOO.PRO", kWrong}, {"my.PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"my.dir/"}, {"my.dir/FOO.PRO", kFixed}, {"my.PRO", kWrong}}},
      {"SUB\\..\\FOO reaches FOO.PRO through the folder above SUB",
       {"SUB\\..\\FOO"},
       "y\n",
       {{"SUB/"}, {"FOO.PRO", kWrong}, {".PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"SUB/"}, {"FOO.PRO", kFixed}, {".PRO", kWrong}}},
      {"..\\NAME is looked for in the folder above, never as .PRO here",
       {"..\\QUENTAVONOSUCHNAME"},
       "",
       {{".PRO", kWrong}},
       kBanner + "Error to open ..\\QUENTAVONOSUCHNAME.PRO\r\n" + kPrompt + "\r\n",
       {{".PRO", kWrong}},
       kJobNotDone},
      {"a folder given with \\ is reached",
       {"SUB\\FOO"},
       "y\n",
       {{"SUB/"}, {"SUB/FOO.PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"SUB/"}, {"SUB/FOO.PRO", kFixed}}},
      {"two words are joined with one blank",
       {"A", "B"},
       "y\n",
       {{"A B.PRO", kWrong}, {"A.PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"A B.PRO", kFixed}, {"A.PRO", kWrong}}},
      {"found as foo.pro for FOO.PRO, the file keeps its name on disk",
       {"FOO"},
       "y\n",
       {{"foo.pro", kWrong}},
       kWrongReport + "\r\n",
       {{"foo.pro", kFixed}}},
      {"a name beyond 79 characters is not opened (nothing cut to fit)",
       {Repeat("N", 76)},
       "",
       {},
       kBanner + "Error to open " + Repeat("N", 76) + ".PRO\r\n" + kPrompt +
           "\r\n",
       {},
       kJobNotDone},
  });
}

TEST(QuentavoRun, AMissingOrUnopenableNameIsAskedFor) {
  CheckRuns({
      {"no name: the prompt; an empty answer ends the run",
       {},
       "\n",
       {},
       kBanner + kPrompt + "\r\n",
       {}},
      {"no name and standard input closed", {}, "", {},
       kBanner + kPrompt + "\r\n", {}, 0, InputKind::kClosed},
      {"a typed name is cut at its dot and opened",
       {},
       "foo.txt\ny\n",
       {{"FOO.PRO", kWrong}},
       kBanner + kPrompt + kWrongReport.substr(kBanner.size()) + "\r\n",
       {{"FOO.PRO", kFixed}}},
      {"Error to open, then the prompt",
       {"NOPE"},
       "FOO\ny\n",
       {{"FOO.PRO", kWrong}},
       kBanner + "Error to open NOPE.PRO\r\n" + kPrompt +
           kWrongReport.substr(kBanner.size()) + "\r\n",
       {{"FOO.PRO", kFixed}}},
      {"a folder cannot be opened",
       {"DIR"},
       "\n",
       {{"DIR.PRO/"}},
       kBanner + "Error to open DIR.PRO\r\n" + kPrompt + "\r\n",
       {{"DIR.PRO/"}},
       kJobNotDone},
      {"a typed name keeps its blanks",
       {},
       " FOO\n\n",
       {{"FOO.PRO", kWrong}},
       kBanner + kPrompt + "Error to open  FOO.PRO\r\n" + kPrompt + "\r\n",
       {{"FOO.PRO", kWrong}},
       kJobNotDone},
  });
}

TEST(QuentavoRun, YesAndNoAnswers) {
  CheckRuns({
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

TEST(QuentavoRun, ReportAndRewrite) {
  // 4096 bytes, consistent: 0x01 at byte 40 makes the sum 4097, so the
  // check byte must be FF.
  const std::string consistent4k = Repeat("00", 31) + "FF\r\n" +
                                   Repeat("00", 8) + "01" + Repeat("00", 23) +
                                   "\r\n" + Lines(126, 32, "00");
  // CR-only and empty lines, a last line without its end, then Ctrl-Z.
  const std::string ragged = Repeat("00", 16) + "\r" + Repeat("00", 15) +
                             "5A\r\n\r\n0102\x1A" + "JUNK\r\n";
  const std::string ragged_report = kBanner + CheckLine("5A") + kTakeZero +
                                    "\r\n" + LengthLine(0, 34) + NewCheckLine("DB") +
                                    kQuestion + "\r\n";
  CheckRuns({
      {"a consistent file: no question, file untouched",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kFixed}},
       kFixedReport + "\r\n",
       {{"FOO.PRO", kFixed}}},
      {"a consistent file of 4096 bytes",
       {"FOO"},
       "",
       {{"FOO.PRO", consistent4k}},
       kBanner + CheckLine("FF") + kTakeZero + "....\r\n" + LengthLine(4, 0) +
           kSame + "\r\n",
       {{"FOO.PRO", consistent4k}}},
      {"a consistent check byte of 00 shows no Take zero line",
       {"FOO"},
       "",
       {{"FOO.PRO", Lines(8, 32, "00")}},
       kBanner + CheckLine("00") + "\r\n" + LengthLine(0, 256) + kSame +
           "\r\n",
       {{"FOO.PRO", Lines(8, 32, "00")}}},
      {"2048 bytes: two dots reading and two writing",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", k2K}},
       k2KReport + "..\r\n",
       {{"FOO.PRO", k2KFixed}}},
      {"the rewritten bytes: CR LF line ends, nothing from Ctrl-Z on",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", ragged}},
       ragged_report,
       {{"FOO.PRO", Repeat("00", 16) + "\r\n" + Repeat("00", 15) +
                        "DB\r\n\r\n0102"}}},
      {"fewer than 32 bytes: the stored value counts as 0",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", "0102\r\n\x1A"}},
       kBanner + "\r\n" + LengthLine(0, 2) + NewCheckLine("FB") + kQuestion + "\r\n",
       {{"FOO.PRO", "0102\r\n"}}},
      {"an empty file is consistent",
       {"FOO"},
       "",
       {{"FOO.PRO", ""}},
       kBanner + "\r\n" + LengthLine(0, 0) + kSame + "\r\n",
       {{"FOO.PRO", ""}}},
      {"an old temporary file is replaced",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD JUNK"}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kFixed}}},
  });
}

TEST(QuentavoRun, AfterAReadingErrorYesWritesNothing) {
  const std::string too_long = Repeat("00", 13001);  // 26002 characters
  CheckRuns({
      {"no hex",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong + "0g\r\n"}},
       kBanner + CheckLine("5A") + kTakeZero + "*** no hex: g.\r\n\r\n" +
           LengthLine(0, 33) + NewCheckLine("DF") + kQuestion + "\r\n",
       {{"FOO.PRO", kWrong + "0g\r\n"}},
       kJobNotDone},
      {"no hex, answered N: the job is done",
       {"FOO"},
       "n\n",
       {{"FOO.PRO", kWrong + "0g\r\n"}},
       kBanner + CheckLine("5A") + kTakeZero + "*** no hex: g.\r\n\r\n" +
           LengthLine(0, 33) + NewCheckLine("DF") + kQuestion + "\r\n",
       {{"FOO.PRO", kWrong + "0g\r\n"}}},
      {"an odd digit count shows the CR",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", "ABC\r\n"}},
       kBanner + "*** no hex: \r.\r\n\r\n" + LengthLine(0, 2) +
           NewCheckLine("93") + kQuestion + "\r\n",
       {{"FOO.PRO", "ABC\r\n"}},
       kJobNotDone},
      {".PRO too long, once for each character beyond 26000",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", too_long}},
       kBanner + CheckLine("00") + Repeat(".", 12) +
           "*** .PRO too long.\r\n*** .PRO too long.\r\n\r\n" +
           LengthLine(12, 713) + NewCheckLine("37") + kQuestion + "\r\n",
       {{"FOO.PRO", too_long}},
       kJobNotDone},
  });
}

TEST(QuentavoRun, TheFileIsNeverLost) {
  ProgramRun size_limit{
      "a write beyond the file-size limit aborts with 101",
      {"FOO"},
      "y\n",
      {{"FOO.PRO", k2K}},
      // The first kilobyte is counted before the first buffer goes out.
      k2KReport + "." + Abort("101"),
      {{"FOO.PRO", k2K}, {"FOO.PRC", k2KFixed.substr(0, 1000)}},
      101};
  size_limit.file_size_limit = 1000;
  ProgramRun size_limit_at_close{
      "a write that fails while the copy is finished: Error closing output.",
      {"FOO"},
      "y\n",
      {{"FOO.PRO", kWrong}},
      kWrongReport + "Error closing output.\r\n\r\n",
      {{"FOO.PRO", kWrong}, {"FOO.PRC", ""}},
      kJobNotDone};
  size_limit_at_close.file_size_limit = 0;
  CheckRuns({
      {"a read-only .PRO file: the delete fails, the copy stays beside it",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong, 0444}},
       kWrongReport + Abort("005"),
       {{"FOO.PRO", kWrong, 0444}, {"FOO.PRC", kFixed}},
       5},
      {"a read-only .PRO file is reported normally",
       {"FOO"},
       "n\n",
       {{"FOO.PRO", kWrong, 0444}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kWrong, 0444}}},
      size_limit,
      size_limit_at_close,
      {"the temporary name is a hard link to the .PRO file",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO"}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", kWrong}},
       kJobNotDone},
      {"the temporary name is a symbolic link to the .PRO file",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO", true}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "FOO.PRO", true}},
       kJobNotDone},
      {"the temporary name is a link under another case to foo.pro",
       {"FOO"},
       "y\n",
       {{"foo.pro", kWrong}, {"foo.prc", "", 0, "foo.pro", true}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"foo.pro", kWrong}, {"foo.prc", "", 0, "foo.pro", true}},
       kJobNotDone},
      {"a read-only temporary file cannot be created",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD", 0444}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "OLD", 0444}},
       kJobNotDone},
      {"a folder under the temporary name",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC/"}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC/"}},
       kJobNotDone},
  });
}

TEST(QuentavoRun, NeighboursLinksAndPermissions) {
  const std::string other = Dos({"someone else's file"});
  CheckRuns({
      {"FOO.PRO beside an unrelated foo.pro: only FOO.PRO is rewritten",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"foo.pro", other}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kFixed}, {"foo.pro", other}}},
      {"the temporary name is a symbolic link to another file: that file stays",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt", true}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt", true}},
       kJobNotDone},
      {"the temporary name is a hard link to another file: that file stays",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", "", 0, "other.txt"}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"other.txt", other}, {"FOO.PRC", other}},
       kJobNotDone},
      {"the temporary name is a link to nothing: nothing is made through it",
       {"FOO"},
       "y\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "made.txt", true}},
       kWrongReport + "Error to create FOO.PRC.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", "", 0, "made.txt", true}},
       kJobNotDone},
      {"a .PRO that is a symbolic link: the file it points to is rewritten",
       {"FOO"},
       "y\n",
       {{"data/"}, {"data/REAL.PRO", kWrong}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       kWrongReport + "\r\n",
       {{"data/"}, {"data/REAL.PRO", kFixed}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}}},
      {"links are read from their own folder, through a chain of two",
       {"sub/FOO"},
       "y\n",
       {{"sub/"},
        {"real.pro", kWrong},
        {"sub/MID", "", 0, "../real.pro", true},
        {"sub/FOO.PRO", "", 0, "MID", true}},
       kWrongReport + "\r\n",
       {{"sub/"},
        {"real.pro", kFixed},
        {"sub/MID", "", 0, "../real.pro", true},
        {"sub/FOO.PRO", "", 0, "MID", true}}},
      {"a link to a read-only file: 5, the file and the link stay",
       {"FOO"},
       "y\n",
       {{"data/"}, {"data/REAL.PRO", kWrong, 0444}, {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       kWrongReport + Abort("005"),
       {{"data/"},
        {"data/REAL.PRO", kWrong, 0444},
        {"data/FOO.PRC", kFixed},
        {"FOO.PRO", "", 0, "data/REAL.PRO", true}},
       5},
      {"a 0600 .PRO stays 0600", {"FOO"}, "y\n", {{"FOO.PRO", kWrong, 0600}},
       kWrongReport + "\r\n", {{"FOO.PRO", kFixed, 0600}}},
      {"a 0640 .PRO stays 0640", {"FOO"}, "y\n", {{"FOO.PRO", kWrong, 0640}},
       kWrongReport + "\r\n", {{"FOO.PRO", kFixed, 0640}}},
      {"a 0666 .PRO stays 0666", {"FOO"}, "y\n", {{"FOO.PRO", kWrong, 0666}},
       kWrongReport + "\r\n", {{"FOO.PRO", kFixed, 0666}}},
  });
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// What happens to FOO.PRO (kWrong) while a run waits at its question, and
// how the run, answered Y, ends.
struct WhileWaiting {
  const char* label;
  std::function<void(const std::string& dir)> meanwhile;
  std::string ending;  // written after the question
  int status;
  std::vector<FileState> after;
};

TEST(QuentavoRun, NothingDoneWhileTheQuestionWaitsIsOverwritten) {
  const std::string edited = Repeat("11", 31) + "5A\r\n";  // as long as kWrong
  const std::string longer = kWrong + "00\r\n";
  const WhileWaiting cases[] = {
      {"a second run cannot open the file: Error to open, status 1",
       [](const std::string& dir) {
         RunResult second = RunProgram(QUENTAVO_PATH, {"FOO"}, dir, "y\n");
         EXPECT_EQ(Printable(kBanner + "Error to open FOO.PRO\r\n" + kPrompt +
                             "Error to open y.PRO\r\n" + kPrompt + "\r\n"),
                   Printable(second.output));
         EXPECT_EQ(kJobNotDone, second.status);
       },
       "\r\n", 0, {{"FOO.PRO", kFixed}}},
      {"edited in place to the same size, at a later time: 032, the edit stays",
       [&](const std::string& dir) {
         std::string path = dir + "/FOO.PRO";
         struct stat st;
         ASSERT_EQ(0, stat(path.c_str(), &st));
         WriteWhole(path, edited);
         struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
         times[1].tv_sec += 1;
         ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), times, 0));
       },
       Abort("032"), 32, {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
      {"edited in place to another size: 032, the edit stays",
       [&](const std::string& dir) { WriteWhole(dir + "/FOO.PRO", longer); },
       Abort("032"), 32, {{"FOO.PRO", longer}, {"FOO.PRC", kFixed}}},
      {"replaced by another file: 032, the other file stays",
       [&](const std::string& dir) {
         WriteWhole(dir + "/FOO.NEW", edited);
         ASSERT_EQ(0, std::rename((dir + "/FOO.NEW").c_str(), (dir + "/FOO.PRO").c_str()));
       },
       Abort("032"), 32, {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
      {"deleted: 032, the new text stays in FOO.PRC",
       [](const std::string& dir) { ASSERT_EQ(0, unlink((dir + "/FOO.PRO").c_str())); },
       Abort("032"), 32, {{"FOO.PRC", kFixed}}},
      {"a same-named file appears in another case: it is left alone",
       [&](const std::string& dir) { WriteWhole(dir + "/foo.pro", edited); },
       "\r\n", 0, {{"FOO.PRO", kFixed}, {"foo.pro", edited}}},
  };
  for (const WhileWaiting& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    RunResult r = RunProgramAnswering(QUENTAVO_PATH, {"FOO"}, dir, kQuestion,
                                      [&] { c.meanwhile(dir); }, "y\n", 60);
    EXPECT_EQ(Printable(kWrongReport + c.ending), Printable(r.output));
    EXPECT_EQ(c.status, r.status);
    CheckFolder(dir, c.after);
    RemoveFolder(dir);
  }
}

TEST(QuentavoRun, TwoRunsAtOnceLeaveOneCompleteRewrite) {
  // Both runs answer Y at once: one rewrites the file, the other finds it
  // in use (and takes the Y for a name) or finds it already right.
  const std::string rewrite = kWrongReport + "\r\n";
  const std::string in_use = kBanner + "Error to open FOO.PRO\r\n" + kPrompt +
                             "Error to open y.PRO\r\n" + kPrompt + "\r\n";
  const std::string after_it = kFixedReport + "\r\n";
  const std::string script =
      "for run in a b; do (printf 'y\\n' | \"$0\" FOO > $run.out; echo $? > $run.status) & "
      "done; wait";
  for (int attempt = 0; attempt < 20; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    RunResult r = RunProgram("/bin/sh", {"-c", script, QUENTAVO_PATH}, dir, "");
    EXPECT_EQ(0, r.status);
    std::map<std::string, FileState> files = ReadFiles(dir);
    const std::string a = files["a.out"].content + files["a.status"].content;
    const std::string b = files["b.out"].content + files["b.status"].content;
    const bool a_rewrote = a == rewrite + "0\n";
    const bool b_rewrote = b == rewrite + "0\n";
    EXPECT_NE(a_rewrote, b_rewrote) << "exactly one run rewrites the file";
    for (const std::string& other : {a_rewrote ? b : a}) {
      EXPECT_TRUE(other == in_use + "1\n" || other == after_it + "0\n") << Printable(other);
    }
    EXPECT_EQ(Printable(kFixed), Printable(files["FOO.PRO"].content));
    EXPECT_EQ(5u, files.size()) << "FOO.PRO and the runs' outputs, nothing else";
    RemoveFolder(dir);
  }
}

TEST(QuentavoRun, AFileSystemThatCannotSyncAFolderIsNoFailure) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  if (RunProgram(strace, {"-o", "/dev/null", "/bin/true"}, ".", "").status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  // A rewrite syncs, in this order: the temporary file, its folder, the
  // temporary file with the .PRO's permissions, the folder after the rename.
  auto traced = [&](const std::string& inject) {
    return std::vector<std::string>{"-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                                    "-e", "inject=fsync:" + inject, QUENTAVO_PATH, "FOO"};
  };
  const std::vector<ProgramRun> runs = {
      {"EINVAL from both folder syncs: the file is rewritten, status 0",
       traced("error=EINVAL:when=2+2"),
       "y\n",
       {{"FOO.PRO", kWrong}},
       kWrongReport + "\r\n",
       {{"FOO.PRO", kFixed}}},
      {"EINVAL from the file's own sync: Error closing output., status 1",
       traced("error=EINVAL:when=1"),
       "y\n",
       {{"FOO.PRO", kWrong}},
       kWrongReport + "Error closing output.\r\n\r\n",
       {{"FOO.PRO", kWrong}, {"FOO.PRC", kFixed}},
       kJobNotDone},
      {"EIO from the folder sync after the rename: 160, the new text in place",
       traced("error=EIO:when=4"),
       "y\n",
       {{"FOO.PRO", kWrong}},
       kWrongReport + Abort("160"),
       {{"FOO.PRO", kFixed}},
       160},
  };
  for (const ProgramRun& run : runs) CheckRun(strace, run);
}

TEST(QuentavoRun, TheShippedSampleHasAWrongCheckByte) {
  std::ifstream in(SAMPLE_PRO_PATH, std::ios::binary);
  std::ostringstream sample;
  sample << in.rdbuf();
  ASSERT_EQ(136u, sample.str().size()) << "4 lines of 16 pairs with CR LF";
  CheckRun(QUENTAVO_PATH,
           {"SAMPLE, answered N",
            {"SAMPLE"},
            "n\n",
            {{"SAMPLE.PRO", sample.str()}},
            kBanner + CheckLine("5C") + kTakeZero + "\r\n" +
                LengthLine(0, 64) + NewCheckLine("67") + kQuestion + "\r\n",
            {{"SAMPLE.PRO", sample.str()}}});
}

}  // namespace
