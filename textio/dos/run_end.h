// How a run ends early: through IoAbort when an operation fails that has
// no caller to give an error back to, and when the user breaks it (Ctrl-C)
// or the system tells it to end. Before the process ends, the steps the
// run has set are taken: an incomplete file is removed and standard output
// is written out.
#ifndef TEXTIO_RUN_END_H_
#define TEXTIO_RUN_END_H_

#include "textio/host/dos_error.h"

// Sets the steps taken before the process ends early: `write_out_console`
// writes out what standard output still holds (its result is not looked
// at), `remove_incomplete` removes a file that is not complete. Both must
// be safe to call in signal context when no console write is under way.
void SetEndingSteps(DosError (*write_out_console)(), void (*remove_incomplete)());

// Takes the steps, then writes "Runtime error NNN at XXXX:XXXX." and CR LF
// to standard output and ends the process with `error` as its status.
[[noreturn]] void IoAbort(int error);

// From here on a break ends the run with kBreakStatus after the steps, and
// an end the system asks for removes an incomplete file first.
void TakeBreaks();

// Around every write of standard output: a break that comes meanwhile lets
// the write finish and then ends the run, so no text is written twice.
void ConsoleWriteStarts();
void ConsoleWriteEnds();

#endif  // TEXTIO_RUN_END_H_
