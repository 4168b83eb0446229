// Scratch files: temporary files of a run that hold data only the run
// reads back (runs of sorted lines). None outlives the run, on any road
// out: each is made without a name where the host can, and otherwise its
// name is removed right after it is made, breaks and end signals held back
// in between. So a closed, crashed or killed run leaves none.
#ifndef TEXTIO_SCRATCH_FILES_H_
#define TEXTIO_SCRATCH_FILES_H_

#include <string>
#include <string_view>

#include "textio/bytes/byte_file.h"

// The folder for scratch files when none is named: $TMPDIR when set and
// not empty, else /tmp; on Windows the user's temporary folder.
std::string DefaultScratchFolder();

// Makes an empty scratch file in the folder `folder`, open for writing and
// reading back, named "folder (scratch)" in messages. Returns 0 or an error
// number (3 no such folder, 5 access denied, 101 disk full...); `file` is
// set only on success.
DosError CreateScratchFile(ByteFile& file, std::string_view folder);

// Puts the scratch file's position back at its start, for reading what
// was written. Returns 0 or an error number.
DosError RewindScratchFile(ByteFile& file);

// Closes a scratch file; its content is gone. Returns 0 or an error number.
DosError CloseScratchFile(ByteFile& file);

#endif  // TEXTIO_SCRATCH_FILES_H_
