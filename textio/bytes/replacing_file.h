// Files written whole or not at all under a name taken as it is given (a
// host path of any length, no DOS name rules), for the Unix command lines:
// nothing here ends the run, every failure is given back.
//
// The text goes to a new file beside the one it replaces and takes its
// name only when complete and on stable storage, with what the file there
// had beside its content (owner, group, permission bits, access lists,
// extended attributes). Until then, and after any failure, the name keeps
// what it had and the file beside is removed, also when the run is ended
// by a signal. A name that reaches a device or pipe is written directly.
#ifndef TEXTIO_REPLACING_FILE_H_
#define TEXTIO_REPLACING_FILE_H_

#include <string>
#include <string_view>

#include "textio/bytes/byte_file.h"
#include "textio/host/dos_error.h"
#include "textio/host/file_identity.h"

struct ReplacingFile {
  std::string target;          // the host path the text takes
  bool target_exists = false;  // an ordinary file is there, of this identity
  FileIdentity target_identity;
  std::string path;            // the file beside (empty: written directly)
  FileIdentity identity;
  int file = -1;
};

// Starts writing under `name`. Returns 0, or an error number: 5 for a
// folder or a file this process may not replace, 3 for a missing folder,
// and the error of making the file beside.
DosError StartReplacing(ReplacingFile& f, std::string_view name);

// Looks at what StartReplacing would find under `name` without making
// anything: 0, or the error StartReplacing would give for a folder (5), a
// missing folder (3) or a file this process may not replace (5). A run
// calls it before it reads its input, so as not to sort for nothing.
DosError CheckReplacing(std::string_view name);

// Appends `bytes`; 0 or the error number of the write (101 for a full disk).
DosError WriteReplacing(ReplacingFile& f, std::string_view bytes);

// Starts `writer` writing to `f`, started and to be finished by the caller;
// both must outlive the writer.
void StartWritingReplacing(ByteWriter& writer, ReplacingFile& f,
                           size_t block = kByteWriterBlock);

// Puts the complete text in place as the header says; 0 or an error number,
// the file beside then removed and the name keeping what it had.
DosError FinishReplacing(ReplacingFile& f);

// Gives up: the file beside is removed, the name keeps what it had.
void AbandonReplacing(ReplacingFile& f);

// Replaces the file `name` with `bytes`, whole or not at all, only while it
// holds exactly `expected`: the file is locked against other runs (DOS ones
// too) from the first look to the end, read and compared, then replaced as
// FinishReplacing does after one more check that it is unchanged. 32 when
// another run holds it or it no longer holds `expected`; otherwise 0 or an
// error number as above.
DosError ReplaceHeldFile(std::string_view name, std::string_view expected,
                         std::string_view bytes);

#endif  // TEXTIO_REPLACING_FILE_H_
