/*
 * Drives a child program through a pseudo-terminal and gathers its output in the Terminal's screen
 * text. WaitFor and WaitForEnd both take in output through ReadScreen, and looked marks where the
 * last match ended, so Rest starts there. A test starts the program, alternates WaitFor with Type,
 * and finishes with one WaitForEnd, which reaps the child and closes the master.
 */
#include "testing/terminal.h"

#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to show something; generous so that a
// slow machine does not fail the test.
constexpr std::chrono::seconds kPatience(10);

// Reads what the program shows, waiting at most until `deadline`. False
// once the terminal's other side is closed or the deadline has passed.
bool ReadScreen(Terminal& t, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p = {t.master, POLLIN, 0};
  int ready = poll(&p, 1, static_cast<int>(left.count()));
  // An interrupted poll counts as success, so the caller loops and tries again under the same
  // deadline.
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return false;
  char buf[4096];
  ssize_t n = read(t.master, buf, sizeof buf);
  if (n <= 0) return n < 0 && errno == EINTR;  // EIO: the program has ended
  t.screen.append(buf, static_cast<size_t>(n));
  return true;
}

}  // namespace

Terminal StartAtTerminal(const std::string& program,
                         const std::vector<std::string>& args,
                         const std::string& dir) {
  // Built before the fork; the pointers borrow from program and args, which outlive this call.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Terminal t;
  t.pid = forkpty(&t.master, nullptr, nullptr, nullptr);
  if (t.pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (t.pid < 0) ADD_FAILURE() << "forkpty failed: " << errno;
  return t;
}

bool WaitFor(Terminal& t, const std::string& text) {
  Clock::time_point deadline = Clock::now() + kPatience;
  for (;;) {
    // Searching the whole buffer from looked finds a text that was split over two reads.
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

int WaitForEnd(Terminal& t) {
  Clock::time_point deadline = Clock::now() + kPatience;
  // Output is drained before waiting, since a program blocked on a full terminal would never exit.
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
  // An end by SIGINT, signal 2, gives 130.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

std::string Rest(const Terminal& t) { return t.screen.substr(t.looked); }

std::string RestWithoutEcho(const Terminal& t) {
  std::string rest = Rest(t);
  for (const std::string echo : {"^C", "^D", "\r", "\n"}) {
    // Each search restarts at the front, so a pair joined by an erasure goes too: "^^CC" becomes
    // "^C", then nothing.
    for (size_t at; (at = rest.find(echo)) != std::string::npos;) {
      rest.erase(at, echo.size());
    }
  }
  return rest;
}
