#include "textio/bytes/unix_program.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include "testing/test_folder.h"
#include "textio/host/beside_file.h"
#include "textio/host/host.h"

namespace {

enum class Ending { kExit, kAbort, kSignal };

// In a child: starts a Unix program run in `dir`, notes "first" as incomplete,
// sees a note of "second" refused, and ends the run as `ending` says.
void NoteTwiceAndEnd(const std::string& dir, Ending ending) {
  if (chdir(dir.c_str()) != 0) _exit(90);
  char program[] = "prog";
  char* words[] = {program, nullptr};
  char** argv = words;
  int argc = 1;
  StartUnixProgram(&argc, &argv);
  int file = -1;
  FileIdentity first;
  FileIdentity second;
  if (HostCreateNew("first", &file, &first) != kNoError) _exit(91);
  if (NoteIncompleteFile("first", first) != kNoError) _exit(92);
  if (HostCreateNew("second", &file, &second) != kNoError) _exit(93);
  // The first stays noted: the second is the caller's to deal with.
  if (NoteIncompleteFile("second", second) != kFileStillOpen) _exit(94);
  if (!IncompleteFileNoted()) _exit(95);
  switch (ending) {
    case Ending::kExit:
      EndUnixProgram(3);
    case Ending::kAbort:
      std::terminate();
    case Ending::kSignal:
      raise(SIGTERM);
  }
  _exit(96);
}

TEST(UnixProgramTest, EveryEndRemovesTheNotedIncompleteFileAndASecondNoteIsRefused) {
  const struct {
    Ending ending;
    ::testing::ExitedWithCode exited{0};
    int signal_number;  // 0: ended by exit
  } cases[] = {
      {Ending::kExit, ::testing::ExitedWithCode(3), 0},
      {Ending::kAbort, ::testing::ExitedWithCode(0), SIGABRT},
      {Ending::kSignal, ::testing::ExitedWithCode(0), SIGTERM},
  };
  for (const auto& c : cases) {
    const std::string dir = MakeTempDir();
    if (c.signal_number == 0) {
      EXPECT_EXIT(NoteTwiceAndEnd(dir, c.ending), c.exited, "");
    } else {
      EXPECT_EXIT(NoteTwiceAndEnd(dir, c.ending), ::testing::KilledBySignal(c.signal_number),
                  "");
    }
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"second"}) << c.signal_number;
  }
}

}  // namespace
