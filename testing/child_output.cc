/*
 * Forks, drains the child's output through a pipe, then collects its status, which stays -1 if
 * pipe or fork fails.
 */
#include "testing/child_output.h"

#include <sys/wait.h>
#include <unistd.h>

ChildOutput RunInChild(const std::function<void()>& body) {
  ChildOutput result;
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    dup2(pipe_ends[1], STDOUT_FILENO);
    close(pipe_ends[1]);
    body();
    _exit(0);
  }
  // With this end still open here, the read loop would never meet end of file.
  close(pipe_ends[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
    result.output.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  // Waiting before reading could hang on a child blocked by a full pipe.
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}
