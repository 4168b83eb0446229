// MERALDIX's Unix command line: the DOS program's order for today's files,
// without its limits, in scripts and pipes:
//
//   meraldix [OPTION]... [FILE]...
//
// and the help of both command lines.
#ifndef SORTER_UNIX_MERALDIX_UNIX_H_
#define SORTER_UNIX_MERALDIX_UNIX_H_

// Runs the Unix command line `argc`, `argv` (as `main` gets it; the first
// argument begins with "-"). Never returns: the run ends with 0 when done,
// 1 when --check found the input out of order, 2 on trouble (a message on
// standard error said which); a break or an end signal ends it as the
// signal does, no temporary file and no incomplete output left.
[[noreturn]] void RunUnixCommandLine(int argc, char** argv);

// Writes the help of both command lines to standard output and ends the
// run with 0 (2 when it cannot be written).
[[noreturn]] void RunHelp(int argc, char** argv);

#endif  // SORTER_UNIX_MERALDIX_UNIX_H_
