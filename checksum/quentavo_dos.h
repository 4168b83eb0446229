// QUENTAVO's DOS command line: the program as it ran under DOS.
#ifndef CHECKSUM_QUENTAVO_DOS_H_
#define CHECKSUM_QUENTAVO_DOS_H_

// Runs the DOS program on the command line `argc`, `argv` (as `main` gets
// it): banner, name dialogue, reading, report, question and rewrite. Never
// returns: the run ends through EndRun or IoAbort with its status.
[[noreturn]] void RunDosCommandLine(int argc, char** argv);

#endif  // CHECKSUM_QUENTAVO_DOS_H_
