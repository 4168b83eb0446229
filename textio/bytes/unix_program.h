// The run of a Unix command line: its words as given, standard output and
// standard error as plain byte streams, and the end of the process.
//
// Unlike the DOS run of textio.h, nothing here ends the run by itself: a
// failing write is told to the caller, nothing is added to the text (no CR
// before an LF), and a break ends the process as the host's own programs end
// on one.
#ifndef TEXTIO_PLAIN_RUN_H_
#define TEXTIO_PLAIN_RUN_H_

#include <string_view>

// Makes sure the standard files are open and gives the command-line words
// as code page 437 bytes: a host whose command line is held in another
// encoding replaces `argc` and `argv` with the converted words (every word,
// empty ones too, kept for the run). A write to a pipe nobody reads any
// more then ends the process quietly, as filters end (by SIGPIPE where the
// host has it). Called once, at the start of the run.
void StartUnixProgram(int* argc, char*** argv);

// Appends `text` to standard output. It is written out when the buffer is
// full, at FlushOutput, and at once when standard output is a terminal or
// another character device. False once a write has failed: from then on
// nothing more is written, and FlushOutput gives the error.
bool WriteOutput(std::string_view text);

// Writes out what standard output holds. Returns 0, or the error number of
// the first write that failed in the run: 6 (invalid handle) from the
// start when standard output was closed when the run started.
int FlushOutput();

// Writes out what standard output holds, then writes `text` to standard
// error at once, so that both read in order where they meet. A failure is
// not reported: there is nowhere left to tell of it.
void WriteError(std::string_view text);

// The exit status of a run that met trouble: a wrong command line, a file
// that could not be read or written.
constexpr int kProgramTrouble = 2;

// Writes `text` to standard output and ends the run with 0, or with
// kProgramTrouble when it could not be written: for --help and --version.
[[noreturn]] void ShowAndEnd(std::string_view text);

// Says "PROGRAM: WHAT" and "Try 'PROGRAM --help' for more information." on
// standard error, and ends the run with kProgramTrouble.
[[noreturn]] void RefuseCommandLine(std::string_view program, std::string_view what);

// Ends the process with `status`. What standard output still holds is
// dropped: FlushOutput first. A file still noted as incomplete (see
// beside_file.h) is removed first; so it is when a signal or an abort ends
// the run.
[[noreturn]] void EndUnixProgram(int status);

#endif  // TEXTIO_PLAIN_RUN_H_
