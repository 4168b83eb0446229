// Code of the programs run in a child process, with what it writes to
// standard output captured.
#ifndef TESTING_CHILD_OUTPUT_H_
#define TESTING_CHILD_OUTPUT_H_

#include <functional>
#include <string>

struct ChildOutput {
  std::string output;  // everything written to standard output
  int status = -1;     // exit status, or 128 + the signal that ended it
};

// Runs `body` in a child process whose standard output is a pipe, and gives
// what it wrote there and how it ended. `body` normally ends the process
// itself (EndRun, IoAbort); a child that returns from it ends with status 0.
ChildOutput RunInChild(const std::function<void()>& body);

#endif  // TESTING_CHILD_OUTPUT_H_
