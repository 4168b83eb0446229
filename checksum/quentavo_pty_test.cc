// QUENTAVO at a terminal, driven as a person would: one Ctrl-D at the name
// prompt or at the question ends the input at once, and Ctrl-C breaks.
#include <string>

#include <gtest/gtest.h>

#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "testing/terminal.h"

namespace {

// At the name prompt an ended input is an empty name: the final line end,
// status 0. At the question it is an empty line, that is N: the file stays.
// Ctrl-C at either ends the run with 255 and no message.
TEST(QuentavoAtTerminal, CtrlDAndCtrlCAtThePromptAndTheQuestion) {
  struct Case {
    const char* label = "";
    bool name_given = false;
    const char* wait_for = "";
    const char* key = "";
    int status = 0;
  };
  const Case cases[] = {
      {.label = "Ctrl-D at the name prompt", .name_given = false,
       .wait_for = "Input filename (.PRO): ", .key = "\x04", .status = 0},
      {.label = "Ctrl-D at the question", .name_given = true, .wait_for = "(Y/N) ? ", .key = "\x04",
       .status = 0},
      {.label = "Ctrl-C at the name prompt", .name_given = false,
       .wait_for = "Input filename (.PRO): ", .key = "\x03", .status = 255},
      {.label = "Ctrl-C at the question", .name_given = true, .wait_for = "(Y/N) ? ", .key = "\x03",
       .status = 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"FOO.PRO", kWrong}});
    Terminal t = StartAtTerminal(
        QUENTAVO_PATH, c.name_given ? std::vector<std::string>{"FOO"}
                                    : std::vector<std::string>{},
        dir);
    ASSERT_GT(t.pid, 0);
    ASSERT_TRUE(WaitFor(t, c.wait_for)) << Printable(t.screen);
    Type(t, c.key);
    EXPECT_EQ(c.status, WaitForEnd(t)) << Printable(t.screen);
    EXPECT_EQ("", Printable(RestWithoutEcho(t))) << Printable(t.screen);
    auto files = ReadFiles(dir);
    EXPECT_EQ(1u, files.size()) << "a file was created";
    EXPECT_EQ(kWrong, files["FOO.PRO"].content);
    RemoveFolder(dir);
  }
}

}  // namespace
