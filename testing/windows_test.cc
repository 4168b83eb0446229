// Runs only the Windows programs have: names in code page 437 reach the
// disk as Unicode and are blind to the case of every letter, NUL is the
// null device, "\\" separates folders and names Windows refuses are not
// opened. Run under wine by the wine tests (cmake/WineTests.cmake);
// elsewhere they are skipped.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checksum/quentavo_expected.h"
#include "sorter/meraldix_expected.h"
#include "testing/program_run.h"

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
}

TEST(WindowsRun, NamesAndDevices) {
  SKIP_UNLESS_UNDER_WINE();
  const std::vector<ProgramRun> meraldix = {
      {.label = "accented capitals name the same file: the output is asked for again",
       .args = {"\x84pfel.txt", "\x8Epfel.txt"},
       .input = Typed({"out.txt"}),
       .before = {{"\x84pfel.txt", Dos(kFruit)}},
       .output = Banner() + "Output filename: " +
                 SortReport("\x84PFEL.TXT", "out.txt", kFruitSorted),
       .after = {{"\x84pfel.txt", Dos(kFruit)}, {"out.txt", Dos(kFruitSorted)}}},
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
       .output = Banner() + "Cannot open a|b.txt\r\nInput filename:  "},
  };
  for (const ProgramRun& run : meraldix) CheckRun(MERALDIX_PATH, run);
  CheckRun(QUENTAVO_PATH,
           {.label = "a .PRO file of an accented name, given in lowercase, keeps its spelling",
            .args = {"\x84pfel"},
            .input = Typed({"y"}),
            .before = {{"\x8EPFEL.PRO", kWrong}},
            .output = kWrongReport + "\r\n",
            .after = {{"\x8EPFEL.PRO", kFixed}}});
}

}  // namespace
