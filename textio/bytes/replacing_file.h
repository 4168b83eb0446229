// Files written whole or not at all under a name taken as it is given (a
// host path of any length, no DOS name rules), for the Unix command lines:
// nothing here ends the run, every failure is given back.
//
// The text goes to a new file beside the one it replaces and takes its
// name only when complete and on stable storage, with what the file there
// had beside its content (owner, group, permission bits, access lists,
// extended attributes). Until then, and after any failure, the name keeps
// what it had and the file beside is removed, also when the run is ended
// by a signal it can answer. SIGKILL, which none can, may leave the file
// beside under its hidden name (beside_file.h says when), never a damaged
// file under the name. A name that reaches a device or pipe, or a descriptor the
// process holds (/dev/stdout, /dev/fd/N), is written directly: through
// that descriptor, at its position, for the latter.
#ifndef TEXTIO_REPLACING_FILE_H_
#define TEXTIO_REPLACING_FILE_H_

#include <string>
#include <string_view>

#include "textio/bytes/byte_digest.h"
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
  // Set when a step after the new text took the name failed (the folder's
  // entry not put on stable storage): the name holds the new text, but a
  // crash may bring the old file back.
  bool in_place = false;
};

// What a replacement gives back when the file it replaces is no longer
// what was read of it: another program changed it meanwhile. No host error
// gives it.
constexpr DosError kFileChanged = static_cast<DosError>(-3);

// What was read of a file that is then replaced with what was made of it.
struct ReadOriginal {
  FileIdentity identity;
  FileStamp stamp;    // its size and time stamp when it was opened
  ByteDigest digest;  // of every byte read, from its start
};

// Takes the identity and stamp of the input `file`, an ordinary file just
// opened, for `original`, and starts its digest. False for what is no
// ordinary file.
bool StartReadOriginal(const ByteFile& file, ReadOriginal* original);

// Starts writing under `name`. Returns 0, or an error number: 5 for a
// folder (`folder` then set, when given) or a file this process may not
// replace, 3 for a missing folder, 6 for a descriptor not open (or a
// standard file closed at the start), and the error of making the file
// beside.
DosError StartReplacing(ReplacingFile& f, std::string_view name, bool* folder = nullptr);

// The identity of the ordinary file StartReplacing(name) would replace
// now; false when there is none.
bool ReplacedIdentity(std::string_view name, FileIdentity* identity);

// Looks at what StartReplacing would find under `name` without making
// anything: 0, or the error StartReplacing would give for a folder (5,
// `folder` set), a missing folder (3), a file this process may not replace
// (5), a folder this process may not add a file to (5, `refusing_folder`
// then set to that folder's name when given) or a descriptor it cannot
// write. A run calls it before it reads its input, so as not to sort for
// nothing.
DosError CheckReplacing(std::string_view name, bool* folder,
                        std::string* refusing_folder = nullptr);

// Appends `bytes`; 0 or the error number of the write (101 for a full disk).
DosError WriteReplacing(ReplacingFile& f, std::string_view bytes);

// Starts `writer` writing to `f`, started and to be finished by the caller;
// both must outlive the writer.
void StartWritingReplacing(ByteWriter& writer, ReplacingFile& f,
                           size_t block = kByteWriterBlock);

// Puts the complete text in place as the header says; 0 or an error number,
// the file beside then removed and the name keeping what it had.
DosError FinishReplacing(ReplacingFile& f);

// FinishReplacing of a file that replaces the file `original` tells of: only
// while the name still reaches that file, of the same size and time stamp
// and with every byte read. kFileChanged otherwise, the name then keeping
// what the other program made of it.
DosError FinishReplacingUnchanged(ReplacingFile& f, const ReadOriginal& original);

// Gives up: the file beside is removed, the name keeps what it had.
void AbandonReplacing(ReplacingFile& f);

// Replaces the file `name` with `bytes`, whole or not at all, only while it
// holds exactly `expected`: the file is locked against other runs (DOS ones
// too) from the first look to the end, read and compared, then replaced as
// FinishReplacing does after one more check that it is unchanged. 32 when
// another run holds it; kFileChanged when it no longer holds `expected`;
// otherwise 0 or an error number as above, `in_place` (when given) set as
// ReplacingFile's.
DosError ReplaceHeldFile(std::string_view name, std::string_view expected,
                         std::string_view bytes, bool* in_place = nullptr);

#endif  // TEXTIO_REPLACING_FILE_H_
