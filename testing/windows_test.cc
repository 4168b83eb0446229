// Runs only the Windows programs have: names in code page 437 reach the
// disk as Unicode, and read-only is the file attribute. Run under wine by
// the wine tests (see cmake/WineTests.cmake); elsewhere they are skipped.
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "checksum/quentavo_expected.h"
#include "sorter/meraldix_expected.h"
#include "testing/program_run.h"

namespace {

#define SKIP_UNLESS_UNDER_WINE() \
  if (!UnderWine()) GTEST_SKIP() << "only for the Windows programs under wine"

TEST(WindowsRun, CodePage437NamesAreUnicodeOnDisk) {
  SKIP_UNLESS_UNDER_WINE();
  // "\x8E" is A with diaeresis, "\xE1" sharp s: the names on disk are
  // their UTF-8 spelling, the names shown stay code page 437.
  const std::string dir = MakeTempDir();
  WriteFiles(dir, {{"stra\xC3\x9F" "e.txt", Dos(kFruit)}});
  RunResult r = RunProgram(MERALDIX_PATH, {"stra\xE1" "e.txt", "\x8E.txt"}, dir, "");
  EXPECT_EQ(0, r.status);
  EXPECT_EQ(Printable(Banner() + SortReport("STRA\xE1" "E.TXT", "\x8E.TXT", kFruitSorted)),
            Printable(r.output));
  struct stat st;
  EXPECT_EQ(0, stat((dir + "/\xC3\x84.TXT").c_str(), &st)) << "\xC3\x84.TXT on disk";
}

}  // namespace
