// The text-file and console layer shared by both programs: counted
// strings, DOS text files bound to a name or to standard input and output,
// the run with its command-line words and console sayings, and the ways a
// run ends early. Each has a header of its own; this one brings them all.
#ifndef TEXTIO_TEXTIO_H_
#define TEXTIO_TEXTIO_H_

#include "textio/dos/counted_string.h"
#include "textio/dos/run.h"
#include "textio/dos/run_end.h"
#include "textio/dos/text_file.h"

#endif  // TEXTIO_TEXTIO_H_
