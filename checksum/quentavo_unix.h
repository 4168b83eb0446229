// QUENTAVO's Unix command line, for scripts and batches:
//
//   quentavo [OPTION]... FILE...
//
// and the help of both command lines.
#ifndef CHECKSUM_QUENTAVO_UNIX_H_
#define CHECKSUM_QUENTAVO_UNIX_H_

// Checks (with --fix: corrects) the check byte of every FILE named on the
// command line `argc`, `argv` (as `main` gets it), a line on standard
// output for each, messages on standard error. Never returns: the run ends
// with 0 when every file is right, 1 when any is wrong, invalid or without
// a check byte, 2 when any could not be read or rewritten, or the command
// line is wrong.
[[noreturn]] void RunUnixCommandLine(int argc, char** argv);

// Writes the help of both command lines to standard output and ends the
// run with 0 (2 when it cannot be written).
[[noreturn]] void RunHelp(int argc, char** argv);

#endif  // CHECKSUM_QUENTAVO_UNIX_H_
