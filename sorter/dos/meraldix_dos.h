// MERALDIX's DOS command line: the program as it ran under DOS.
#ifndef SORTER_DOS_MERALDIX_DOS_H_
#define SORTER_DOS_MERALDIX_DOS_H_

// Runs the DOS program on the command line `argc`, `argv` (as `main` gets
// it): banner, name dialogue, reading, sort and writing. Never returns: the
// run ends through EndRun or IoAbort with its status.
[[noreturn]] void RunDosCommandLine(int argc, char** argv);

#endif  // SORTER_DOS_MERALDIX_DOS_H_
