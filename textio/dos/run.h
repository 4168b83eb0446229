// The run of a program: its start, the command-line words, the console
// sayings on standard output and its normal end. How a run ends early is in
// run_end.h.
#ifndef TEXTIO_RUN_H_
#define TEXTIO_RUN_H_

#include <cstdint>
#include <string_view>

#include "textio/dos/counted_string.h"
#include "textio/dos/run_end.h"

// Binds standard input and output, takes the command-line words and sets
// up the break. Called once at the start of `main`.
void StartRun(int argc, char** argv);

// The exit status of a run that could not do the job it was given.
constexpr int kJobNotDone = 1;

// Writes out buffered standard output and ends the process with `status`
// (0: the job was done, or none was asked for).
[[noreturn]] void EndRun(int status = 0);

// The number of words on the command line. The host's shell has already
// split the command line: each argument it hands over is one word, blanks
// and control characters inside it included. Empty arguments are skipped.
int ArgCount();

// Word number `index` (from 1), capacity 255; empty beyond the count.
CountedString ArgWord(int index);

// The console: text, a counted string, a character or a number written to
// standard output, and SayLine's text followed by a line end. Abort the run
// as the writes they make.
void Say(std::string_view text);
void Say(const CountedString& s);
void Say(char c);
void SayNumber(int32_t n);
void SayLine(std::string_view text = "");

#endif  // TEXTIO_RUN_H_
