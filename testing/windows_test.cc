// Runs only the Windows programs have: names in code page 437 reach the
// disk as Unicode and are blind to the case of every letter, NUL is the
// null device, "\\" separates folders and names Windows refuses are not
// opened; and a .PRO file held by a run waiting at its question is kept
// from other runs and never overwritten once changed (wine's console fills
// what the run shows with control sequences of its own: the run is judged
// by its status and the files). Run under
// wine by the wine tests (cmake/WineTests.cmake); elsewhere they are
// skipped.
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/file_content.h"
#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "testing/terminal.h"
#include "textio/dos/textio.h"

namespace {

#define SKIP_UNLESS_UNDER_WINE() \
  if (!UnderWine()) GTEST_SKIP() << "only for the Windows programs under wine"

TEST(WindowsRun, CodePage437NamesAreUnicodeOnDisk) {
  SKIP_UNLESS_UNDER_WINE();
  // "\xE1" is sharp s and "\x8E" A with diaeresis: on disk the names are
  // their UTF-8 spelling; the names shown stay code page 437.
  const std::string dir = MakeTempDir();
  WriteFiles(dir, {{"stra\xC3\x9F" "e.txt", Dos(kFruit)}});
  RunResult r = RunProgram(MERALDIX_PATH, {"stra\xE1" "e.txt", "\x8E.txt"}, dir, "");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Printable(Banner() + SortReport("STRA\xE1" "E.TXT", "\x8E.TXT", kFruitSorted)),
            Printable(r.output));
  struct stat st;
  EXPECT_EQ(0, stat((dir + "/\xC3\x84.TXT").c_str(), &st)) << "\xC3\x84.TXT on disk";
  EXPECT_EQ(0, stat((dir + "/stra\xC3\x9F" "e.txt").c_str(), &st)) << "the input kept";
  RemoveFolder(dir);
}

TEST(WindowsRun, NamesAndDevices) {
  SKIP_UNLESS_UNDER_WINE();
  const std::vector<ProgramRun> meraldix = {
      {.label = "accented capitals name the same file: the output is asked for again, "
                 "and the run given was not done as given",
       .args = {"\x84pfel.txt", "\x8Epfel.txt"},
       .input = Typed({"out.txt"}),
       .before = {{"\x84pfel.txt", Dos(kFruit)}},
       .output = Banner() + "Output filename: " +
                 SortReport("\x84PFEL.TXT", "out.txt", kFruitSorted),
       .after = {{"\x84pfel.txt", Dos(kFruit)}, {"out.txt", Dos(kFruitSorted)}},
       .status = 1},
      {.label = "NUL as input: no lines",
       .args = {"nul", "out.txt"},
       .output = Banner() + SortReport("NUL", "OUT.TXT", {}),
       .after = {{"OUT.TXT", ""}}},
      {.label = "NUL as output",
       .args = {"in.txt", "nul"},
       .before = {kFruitIn},
       .output = Banner() + SortReport("IN.TXT", "NUL", kFruitSorted),
       .after = {kFruitIn}},
      {.label = "folders with backslashes",
       .args = {"sub\\in.txt", "sub\\out.txt"},
       .before = {{"sub/"}, {"sub/in.txt", Dos(kFruit)}},
       .output = Banner() + SortReport("SUB\\IN.TXT", "SUB\\OUT.TXT", kFruitSorted),
       .after = {{"sub/"}, {"sub/in.txt", Dos(kFruit)}, {"sub/OUT.TXT", Dos(kFruitSorted)}}},
      {.label = "a name Windows refuses cannot be opened",
       .args = {"a|b.txt", "out.txt"},
       .input = Typed({""}),
       .output = Banner() + "Cannot open a|b.txt\r\nInput filename:  ",
       .status = kJobNotDone},
  };
  CheckRuns(MERALDIX_PATH, meraldix);
  CheckRun(QUENTAVO_PATH,
           {.label = "a .PRO file of an accented name, given in lowercase, keeps its spelling",
            .args = {"\x84pfel"},
            .input = Typed({"y"}),
            .before = {{"\x8EPFEL.PRO", kWrong}},
            .output = kWrongReport + "\r\n",
            .after = {{"\x8EPFEL.PRO", kFixed}}});
}

TEST(WindowsRun, AFileHeldByAWaitingRun) {
  SKIP_UNLESS_UNDER_WINE();
  const std::string longer = kWrong + "00\r\n";
  const std::string edited = Repeat("11", 31) + "5A\r\n";
  struct Case {
    const char* label = "";
    std::function<void(const std::string& dir)> meanwhile = {};
    int status = 0;
    std::vector<FileState> after = {};
  };
  const Case cases[] = {
      {.label = "left alone: the run rewrites the file", .meanwhile = [](const std::string&) {},
       .status = 0, .after = {{"FOO.PRO", kFixed}}},
      {.label = "edited in place to another size: 032, the edit stays",
       .meanwhile =
           [&](const std::string& dir) { ASSERT_TRUE(WriteFileContent(dir + "/FOO.PRO", longer)); },
       .status = 32, .after = {{"FOO.PRO", longer}, {"FOO.PRC", kFixed}}},
      {.label = "replaced by another file: 032, the other file stays",
       .meanwhile = [&](const std::string& dir) {
         ASSERT_TRUE(WriteFileContent(dir + "/FOO.NEW", edited));
         ASSERT_EQ(0, std::rename((dir + "/FOO.NEW").c_str(), (dir + "/FOO.PRO").c_str()));
       },
       .status = 32, .after = {{"FOO.PRO", edited}, {"FOO.PRC", kFixed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    std::vector<std::string> command = ProgramCommand(QUENTAVO_PATH, {"FOO"});
    Terminal run = StartAtTerminal(command[0], {command.begin() + 1, command.end()}, dir);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(WaitFor(run, "(Y/N) ?")) << "the question never came";
    // A second run cannot open the file (and wine's console meanwhile gets
    // ready to read what is typed, which it would throw away before).
    RunResult second = RunProgram(QUENTAVO_PATH, {"FOO"}, dir, "y\n");
    EXPECT_EQ(Printable(kBanner + "Error to open FOO.PRO\r\n" + kPrompt +
                        "Error to open y.PRO\r\n" + kPrompt + "\r\n"),
              Printable(second.output));
    EXPECT_EQ(kJobNotDone, second.status);
    c.meanwhile(dir);
    Type(run, "y\r");
    EXPECT_EQ(c.status, WaitForEnd(run));
    CheckFolder(dir, c.after);
    RemoveFolder(dir);
  }
}

}  // namespace
