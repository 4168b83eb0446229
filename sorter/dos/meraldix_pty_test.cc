// MERALDIX at a terminal, driven as a person would: each prompt is seen on
// the screen before anything is typed, Enter sends CR, Ctrl-C breaks and
// Ctrl-D ends the input.
#include <string>

#include <gtest/gtest.h>

#include "testing/program_run.h"
#include "testing/terminal.h"

namespace {

TEST(MeraldixAtTerminal, NamesTypedAtThePrompts) {
  std::string dir = MakeTempDir();
  WriteFiles(dir, {{"in.txt", "pear\r\nApple\r\nfig\r\n"}});
  Terminal t = StartAtTerminal(MERALDIX_PATH, {}, dir);
  ASSERT_GT(t.pid, 0);

  ASSERT_TRUE(WaitFor(t, "Input filename:  ")) << Printable(t.screen);
  Type(t, "in.txt\r");
  ASSERT_TRUE(WaitFor(t, "in.txt")) << "typed name not echoed";
  ASSERT_TRUE(WaitFor(t, "Output filename: ")) << Printable(t.screen);
  Type(t, "Out.txt\r");
  EXPECT_TRUE(WaitFor(t, "Reading from IN.TXT ")) << Printable(t.screen);
  EXPECT_TRUE(WaitFor(t, "Source lines:     3")) << Printable(t.screen);
  EXPECT_TRUE(WaitFor(t, "Writing to Out.txt ")) << Printable(t.screen);
  EXPECT_EQ(0, WaitForEnd(t)) << Printable(t.screen);

  auto files = ReadFiles(dir);
  ASSERT_TRUE(files.count("Out.txt")) << Printable(t.screen);
  EXPECT_EQ("Apple\r\nfig\r\npear\r\n", files["Out.txt"].content);
  RemoveFolder(dir);
}

// Ctrl-C at either prompt ends the run at once: status 255, no message.
// One Ctrl-D at either prompt ends the input: the name is empty and the run
// ends normally, with nothing more shown and no file created.
TEST(MeraldixAtTerminal, CtrlCAndCtrlDAtAPrompt) {
  struct Case {
    const char* label = "";
    bool at_output = false;
    const char* key = "";
    int status = 0;
  };
  const Case cases[] = {
      {.label = "Ctrl-C at the input prompt", .at_output = false, .key = "\x03", .status = 255},
      {.label = "Ctrl-C at the output prompt", .at_output = true, .key = "\x03", .status = 255},
      {.label = "Ctrl-D at the input prompt", .at_output = false, .key = "\x04", .status = 0},
      {.label = "Ctrl-D at the output prompt", .at_output = true, .key = "\x04", .status = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"in.txt", "pear\r\n"}});
    Terminal t = StartAtTerminal(MERALDIX_PATH, {}, dir);
    ASSERT_GT(t.pid, 0);

    ASSERT_TRUE(WaitFor(t, "Input filename:  ")) << Printable(t.screen);
    if (c.at_output) {
      Type(t, "in.txt\r");
      ASSERT_TRUE(WaitFor(t, "Output filename: ")) << Printable(t.screen);
    }
    Type(t, c.key);
    EXPECT_EQ(c.status, WaitForEnd(t)) << Printable(t.screen);
    EXPECT_EQ("", Printable(RestWithoutEcho(t))) << Printable(t.screen);
    EXPECT_EQ(1u, ReadFiles(dir).size()) << "a file was created";
    RemoveFolder(dir);
  }
}

}  // namespace
