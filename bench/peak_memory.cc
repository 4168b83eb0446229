// Peak memory of one run of a program, for bench/pair_runs.py:
//
//   peak_memory CONSOLE PROGRAM [ARGUMENT...]
//
// Runs PROGRAM with its standard input from /dev/null and its standard
// output to the file CONSOLE, and writes the peak resident set of the run
// in kilobytes. The run starts from a fork of this small program, whose own
// pages are all a new process holds before it starts the one asked for: a
// run started from a large program (Python, a shell) would be charged that
// program's pages. Exits with the run's exit status (a run that cut a line
// ends with 1, its peak still written); 125 when the run cannot be started
// or is ended by a signal.
// A measuring tool, not part of the programs, so it calls the host directly.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  constexpr int kNoRun = 125;
  if (argc < 3) return 2;
  const pid_t child = fork();
  if (child < 0) return kNoRun;
  if (child == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(127);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return kNoRun;
  std::printf("%ld\n", usage.ru_maxrss);
  return WEXITSTATUS(status);
}
