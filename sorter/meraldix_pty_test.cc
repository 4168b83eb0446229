// MERALDIX at a terminal, driven as a person would: each prompt is seen on
// the screen before anything is typed, Enter sends CR, Ctrl-C breaks. The
// terminal keeps its default modes (echo, CR typed read as LF, LF shown as
// CR LF, Ctrl-C raising the break).
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/program_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to show something; generous so that a
// slow machine does not fail the test.
constexpr std::chrono::seconds kPatience(10);

struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string screen;   // everything the program has shown so far
  size_t looked = 0;    // how far WaitFor has matched
};

// Starts MERALDIX without arguments in `dir` on a new pseudo-terminal.
Terminal StartAtTerminal(const std::string& dir) {
  Terminal t;
  t.pid = forkpty(&t.master, nullptr, nullptr, nullptr);
  if (t.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(MERALDIX_PATH, MERALDIX_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (t.pid < 0) ADD_FAILURE() << "forkpty failed: " << errno;
  return t;
}

// Reads what the program shows, waiting at most until `deadline`. False
// once the terminal's other side is closed or the deadline has passed.
bool ReadScreen(Terminal& t, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p = {t.master, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(left.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  char buf[4096];
  ssize_t n = read(t.master, buf, sizeof buf);
  if (n <= 0) return n < 0 && errno == EINTR;  // EIO: the program has ended
  t.screen.append(buf, static_cast<size_t>(n));
  return true;
}

// Waits until `text` shows after what was matched before.
bool WaitFor(Terminal& t, const std::string& text) {
  Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    size_t at = t.screen.find(text, t.looked);
    if (at != std::string::npos) {
      t.looked = at + text.size();
      return true;
    }
    if (!ReadScreen(t, deadline)) return false;
  }
}

void Type(Terminal& t, const std::string& keys) {
  ASSERT_EQ(static_cast<ssize_t>(keys.size()),
            write(t.master, keys.data(), keys.size()));
}

// Reads the screen until the program ends and gives its exit status (128 +
// the signal if one ended it, -1 if it had to be killed).
int WaitForEnd(Terminal& t) {
  Clock::time_point deadline = Clock::now() + kPatience;
  while (ReadScreen(t, deadline)) {
  }
  int status = 0;
  for (;;) {
    pid_t done = waitpid(t.pid, &status, WNOHANG);
    if (done == t.pid) break;
    if (Clock::now() > deadline) {
      kill(t.pid, SIGKILL);
      waitpid(t.pid, &status, 0);
      close(t.master);
      return -1;
    }
    usleep(10000);
  }
  close(t.master);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// What the screen shows after the last match.
std::string Rest(const Terminal& t) { return t.screen.substr(t.looked); }

void RemoveFolder(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
}

TEST(MeraldixAtTerminal, NamesTypedAtThePrompts) {
  std::string dir = MakeTempDir();
  WriteFiles(dir, {{"in.txt", "pear\r\nApple\r\nfig\r\n"}});
  Terminal t = StartAtTerminal(dir);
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
TEST(MeraldixAtTerminal, CtrlCAtAPromptBreaks) {
  for (bool at_output : {false, true}) {
    SCOPED_TRACE(at_output ? "at the output prompt" : "at the input prompt");
    std::string dir = MakeTempDir();
    WriteFiles(dir, {{"in.txt", "pear\r\n"}});
    Terminal t = StartAtTerminal(dir);
    ASSERT_GT(t.pid, 0);

    ASSERT_TRUE(WaitFor(t, "Input filename:  ")) << Printable(t.screen);
    if (at_output) {
      Type(t, "in.txt\r");
      ASSERT_TRUE(WaitFor(t, "Output filename: ")) << Printable(t.screen);
    }
    Type(t, "\x03");
    EXPECT_EQ(255, WaitForEnd(t)) << Printable(t.screen);

    // Only the terminal's own echo of the break and its line end may follow.
    std::string rest = Rest(t);
    for (const std::string echo : {"^C", "\r", "\n"}) {
      for (size_t at; (at = rest.find(echo)) != std::string::npos;) {
        rest.erase(at, echo.size());
      }
    }
    EXPECT_EQ("", Printable(rest)) << Printable(t.screen);
    EXPECT_EQ(1u, ReadFiles(dir).size()) << "a file was created";
    RemoveFolder(dir);
  }
}

}  // namespace
