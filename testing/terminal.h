// A program run at a pseudo-terminal, driven as a person would: what it
// shows is read as it comes, keys are typed only once a prompt is seen. The
// terminal keeps its default modes (echo, CR typed read as LF, LF shown as
// CR LF, Ctrl-C raising the break, Ctrl-D ending the input).
#ifndef TESTING_TERMINAL_H_
#define TESTING_TERMINAL_H_

#include <sys/types.h>

#include <string>
#include <vector>

struct Terminal {
  pid_t pid = -1;
  int master = -1;
  std::string screen;   // everything the program has shown so far
  size_t looked = 0;    // how far WaitFor has matched
};

// Starts `program` with `args` in folder `dir` on a new pseudo-terminal.
// The pid is -1 (and a test failure added) when that fails.
Terminal StartAtTerminal(const std::string& program,
                         const std::vector<std::string>& args,
                         const std::string& dir);

// Waits until `text` shows after what was matched before; false when it
// does not within a generous time or the program has ended first.
bool WaitFor(Terminal& t, const std::string& text);

// Types `keys` at the terminal.
void Type(Terminal& t, const std::string& keys);

// Reads the screen until the program ends and gives its exit status (128 +
// the signal if one ended it, -1 if it had to be killed).
int WaitForEnd(Terminal& t);

// What the screen shows after the last match.
std::string Rest(const Terminal& t);

// What the screen shows after the last match, without the terminal's own
// echo of control keys ("^C", "^D") and without line ends.
std::string RestWithoutEcho(const Terminal& t);

#endif  // TESTING_TERMINAL_H_
