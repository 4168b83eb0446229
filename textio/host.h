// The host operating system as the text-file layer sees it: file services,
// standard input and output, the break signal and the end of the process.
// This is the only part of the programs that knows what host it runs on.
//
// It speaks plain types only: byte strings in (std::string_view) and out
// (std::string), host file numbers, and error numbers (DosError, 0 for
// success); each host file lists how its errors map to them.
//
// File names are DOS names that have passed CheckDosName: "\" separates
// folders as "/" does, and where no entry of exactly a given name exists,
// an existing entry that differs from it only in the case of the letters a
// to z is used. A name that does not exist is created as given. `found`
// gives back the name as the host spells it. "A file without any write
// permission bit" is, on a host with a read-only attribute, one that has it.
#ifndef TEXTIO_HOST_H_
#define TEXTIO_HOST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/dos_error.h"
#include "textio/dos_name.h"
#include "textio/file_identity.h"

// The host file numbers of standard input and output.
constexpr int kHostStandardInput = 0;
constexpr int kHostStandardOutput = 1;

// Makes sure standard input, output and error are open (a missing one is
// bound to the null device, so that no file opened later takes its place)
// and that a failed write gives an error instead of ending the process.
void HostPrepareStandardFiles();

// Gives the run's command-line words as code page 437 bytes: a host whose
// command line is held in another encoding replaces `argc` and `argv` with
// the converted words (kept for the whole run); the others leave them.
void HostCommandLine(int* argc, char*** argv);

// Opens the existing file `name` for reading. On success sets `file`, its
// identity and `found` (the name as the host spells it).
int HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                 std::string* found);

// Opens the existing file `name` for reading as HostOpenRead does, except
// that where the name is a symbolic link, the file it finally points to is
// opened and `found` is that file's path (a relative link read from the
// link's folder; 3 when the path is longer than kMaxHandleName). Takes an
// exclusive lock on the file without waiting (32 when another process
// holds it, or when the name no longer reaches the locked file), held until
// the process ends by `lock_file`, which stays open after `file` is closed.
// Sets `stamp` to the file's size and modification time.
int HostOpenExclusive(std::string_view name, int* file, int* lock_file,
                      FileIdentity* identity, FileStamp* stamp,
                      std::string* found);

// Creates or empties `name` for writing; 5 for a folder or an existing file
// without any write permission bit. The file is opened first and emptied
// only after these checks. Sets `file`, `identity` and `found`.
// With `apart_from`, gives kCreateRefused and empties nothing when the file
// opened is the one of that identity, or when that cannot be established:
// the identity is unknown, a lookup of the name fails otherwise than by
// finding nothing, or the opened file's status cannot be read.
int HostCreate(std::string_view name, int* file, FileIdentity* identity,
               std::string* found, const FileIdentity* apart_from = nullptr);

// Creates the temporary file for replacing `original`, the host path of a
// file of identity `original_identity`: in the folder of `original`, under
// the last part of the DOS name `name`, found in that folder as names are.
// A new file gets permission bits for its owner only. An existing entry is
// opened without following a link and without being emptied; it is used,
// and then emptied, only when the opened file is an ordinary file with a
// write permission bit, a single name and another identity than the
// original; otherwise 5 with nothing changed, also when its identity cannot
// be read. Sets `file`, `identity` and `found`.
int HostCreateTemporary(std::string_view name, std::string_view original,
                        const FileIdentity& original_identity, int* file,
                        FileIdentity* identity, std::string* found);

// Reads up to `size` bytes; `got` is 0 at the end of the file.
int HostRead(int file, unsigned char* buffer, int size, int* got);

// Writes all `size` bytes. A disk file that takes fewer gives 101; a
// character device or pipe is written until all is taken.
int HostWrite(int file, const unsigned char* buffer, int size, bool disk_file);

// Forces the content of an open file, and the folder entry `name` that
// names it, to stable storage. A file system that cannot sync a folder
// (EINVAL) is no failure.
int HostSync(int file, std::string_view name);

// Closes a host file.
int HostClose(int file);

// Deletes the file `name`; 5 for a folder or a file without any write
// permission bit.
int HostDelete(std::string_view name);

// Renames `from` to `to`, never replacing an existing `to` (5). Sets
// `found` to the new name as the host spells it.
int HostRename(std::string_view from, std::string_view to,
               std::string* found);

// Puts the file `from` (of identity `from_identity`) in the place of `to`
// (of identity `to_identity`, unchanged since `to_stamp`) with one rename
// that replaces `to`, then forces the folder of `to` to stable storage (a
// file system that cannot sync a folder is no failure). Both are host paths
// as found, used as they are. Before renaming: 32 unless `to` still names
// the file of `to_identity` with the size and modification time of
// `to_stamp` and `from` the file of `from_identity`; 5 when that file has no
// write permission bit. Then `from` is given the permission bits of `to`,
// and its owner and group where the process may set them, and is synced.
// Nothing is renamed when any of this fails. `to_lock` is the lock file
// HostOpenExclusive gave for `to`: a host that cannot rename over a file
// still open closes it right before the rename and sets it to -1; the
// others leave it.
int HostReplace(std::string_view from, const FileIdentity& from_identity,
                std::string_view to, const FileIdentity& to_identity,
                const FileStamp& to_stamp, int* to_lock);

// What an open host file is: an ordinary disk file, a character device
// (terminal, null device, printer), or something else (a pipe, a socket).
enum class HostFileKind { kDiskFile, kCharDevice, kOther };
HostFileKind HostKindOf(int file);

// Calls `handler` when the user breaks the run (Ctrl-C). The handler runs
// in signal context: it may only write with HostWrite, end the process with
// HostExit, or note the break and return.
void HostOnBreak(void (*handler)());

// Ends the process at once with `status`.
[[noreturn]] void HostExit(int status);

// ---------------------------------------------------------------------------
// Today's files, for the programs' Unix command lines. Names here are the
// host's own bytes (UTF-8 on Windows) and are used literally: no DOS name
// rules, no lookup apart from case.

// What HostCreateUnnamed gives back on a host or file system that cannot
// make a file without a name. No host error gives it.
constexpr int kHostNoUnnamedFiles = -2;

// The host file number of standard error (bound to the null device when
// the process was started without one).
int HostStandardError();

// Gives the run's command-line words as the host's own bytes: a host whose
// command line is held in another encoding replaces `argc` and `argv` with
// the words in UTF-8 (kept for the whole run); the others leave them.
void HostCommandLineBytes(int* argc, char*** argv);

// Opens the existing file of exactly the name `name` for reading.
int HostOpenLiteral(std::string_view name, int* file);

// Creates a file without a name in the folder `folder`, open for reading
// and writing, that is gone once it is closed or the process ends, however
// it ends. kHostNoUnnamedFiles where the host or the folder's file system
// cannot make one.
int HostCreateUnnamed(std::string_view folder, int* file);

// Creates the new file `path` for reading and writing, readable by its
// owner only; 5 when `path` exists. `path` ends with a NUL byte.
int HostCreateNew(const char* path, int* file);

// Removes the name `path` (ending with a NUL byte) from its folder. Safe
// in a signal handler.
int HostRemoveName(const char* path);

// Puts the position of an open file back at its start.
int HostRewind(int file);

// The folder for temporary files: $TMPDIR when set and not empty, else
// /tmp; on Windows the user's temporary folder.
std::string HostTemporaryFolder();

// A number no other process running now has.
unsigned long HostProcessNumber();

// The host's physical memory in bytes; 0 when unknown.
uint64_t HostMemorySize();

// Calls `handler` with the signal's number when the run is interrupted or
// told to end (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// the console's closing). The handler runs in signal context: it may only
// call HostRemoveName, HostWrite and HostEndBySignal.
void HostOnEndSignals(void (*handler)(int signal));

// Ends the process as signal `signal` does when nothing handles it, so
// that whoever waits for the run sees that signal. Safe in a signal
// handler.
[[noreturn]] void HostEndBySignal(int signal);

#endif  // TEXTIO_HOST_H_
