// Files written beside the file they will replace: a new file under a
// hidden name of its own in the same folder, and the one such file of the
// run that is not yet complete, which is removed when the run ends early.
#ifndef TEXTIO_BESIDE_FILE_H_
#define TEXTIO_BESIDE_FILE_H_

#include <string>
#include <string_view>

#include "textio/host/dos_error.h"
#include "textio/host/file_identity.h"

// The folder part of a host path, with its separator ("" when none).
std::string_view FolderPart(std::string_view path);

// Makes a new, empty file beside host path `target`, readable and writable
// by its owner only: where the folder's file system makes files without a
// name, one that takes a name only when PutBesideInPlace puts it in place
// (so that no end of the run, SIGKILL included, leaves it behind, but for
// SIGKILL in the instant between its hidden name and the rename over an
// existing target); else under a hidden name of its own from the start,
// which SIGKILL at any time may leave, complete or not. Either way `path` is that hidden name
// ("." and the target's last part, "." and six random letters), noted as
// the run's incomplete file, breaks held back in between so that none
// finds it unnoted (the error of NoteIncompleteFile when it cannot be
// noted). When `target_exists`, 5 first unless this process may replace
// the target. Sets `file`, `identity` and `path`; on failure nothing is
// left and `path` is empty.
DosError StartBesideFile(const std::string& target, bool target_exists, int* file,
                         FileIdentity* identity, std::string* path);

// Notes the file at host path `path` of `identity` as the run's incomplete
// file. Returns kNoError; kPathNotFound when the path is too long to keep;
// kFileStillOpen when another file is noted still (it stays noted: the run
// has one incomplete file at a time). Nothing is noted on failure.
DosError NoteIncompleteFile(const std::string& path, const FileIdentity& identity);

// True while a file is noted as incomplete.
bool IncompleteFileNoted();

// The noted file is complete, or no longer the run's: it is left alone.
void ForgetIncompleteFile();

// Removes the noted file when its name still reaches it, and forgets it.
// Safe in signal context. The end of a run calls it, whatever ends the run
// (its exit, a signal, an abort), so that no road has to remember it.
void RemoveIncompleteFile();

// A file read and held locked, which must be unchanged when it is replaced.
struct HeldOriginal {
  int lock_file = -1;      // open on it, holding its lock; -1 once given up
  FileIdentity identity;
  FileStamp stamp;
  std::string_view bytes;  // every byte read from its start
};

// True when the file `held` is open on still holds `held.bytes` from its
// start.
bool StillHolds(const HeldOriginal& held);

// Puts the complete file beside, open as `file` at host path `path` (of
// `identity`, the run's incomplete file), in the place of host path
// `target`: gives it what the target has beside its content (when one
// exists, of `target_identity`) or a new file's mode, puts it on stable
// storage, closes it, and gives it the target's name in one step, then puts
// the folder entry on stable storage. A file without a name gets the
// target's name directly when no file has it, else first `path`. With `held`, the target must still be
// that file, unchanged in size, time and bytes. `file` is closed in every
// case; when a step fails, the file beside is removed, the target keeps
// what it had, and the error number is returned (32 when a name no longer
// reaches the file it reached, or `held` changed).
DosError PutBesideInPlace(int file, const std::string& path, const FileIdentity& identity,
                          const std::string& target, bool target_exists,
                          const FileIdentity& target_identity, HeldOriginal* held);

#endif  // TEXTIO_BESIDE_FILE_H_
