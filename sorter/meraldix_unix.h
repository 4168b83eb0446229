// MERALDIX's Unix command line: the DOS program's order for today's files,
// without its limits, in scripts and pipes.
//
//   meraldix [OPTION]... [FILE]...
#ifndef SORTER_MERALDIX_UNIX_H_
#define SORTER_MERALDIX_UNIX_H_

// Runs the Unix command line `argc`, `argv` (as `main` gets it; the first
// argument begins with "-"). Returns the exit status: 0 done, 1 disorder
// found by --check, 2 trouble (a message on standard error said which).
// Ends the process as the signal does on SIGINT, SIGTERM or SIGHUP.
int RunUnixCommandLine(int argc, char** argv);

#endif  // SORTER_MERALDIX_UNIX_H_
