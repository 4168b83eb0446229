// The host operating system as the text-file layer sees it: file services,
// standard input and output, the break signal and the end of the process.
// This is the only part of the programs that knows what host it runs on.
//
// It speaks plain types only: byte strings in (std::string_view) and out
// (std::string), host file numbers, and error numbers (DosError, 0 for
// success); each host file lists how its errors map to them.
//
// File names are host paths. A DOS name (one that passed CheckDosName)
// becomes one through HostFindDosName: "\" separates folders as "/" does,
// and where no entry of exactly a given name exists, an existing entry that
// differs from it only in the case of the letters a to z is used; a name
// that does not exist stays as given. `found` gives back the name as the
// host spells it. "A file without any write permission bit" is, on a host
// with a read-only attribute, one that has it.
#ifndef TEXTIO_HOST_H_
#define TEXTIO_HOST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/host/dos_error.h"
#include "textio/host/file_identity.h"

// The host file numbers of standard input and output.
constexpr int kHostStandardInput = 0;
constexpr int kHostStandardOutput = 1;

// Makes sure standard input, output and error are open (a missing one is
// bound to the null device, so that no file opened later takes its place)
// and that a failed write gives an error instead of ending the process.
void HostPrepareStandardFiles();

// True when standard file `file` (0 input, 1 output, 2 error) was closed
// when HostPrepareStandardFiles ran, and so is bound to the null device.
bool HostStandardFileWasClosed(int file);

// Gives the run's command-line words as code page 437 bytes: a host whose
// command line is held in another encoding replaces `argc` and `argv` with
// the converted words (kept for the whole run); the others leave them.
void HostCommandLine(int* argc, char*** argv);

// True when names and command-line words are UTF-8 bytes as the user gave
// them (a POSIX host); false where HostCommandLine makes them code page 437
// bytes, each a character a terminal of that code page shows.
bool HostNamesAreUtf8();

// The host path the DOS name `name` reaches. `sure` is cleared when a
// lookup failed otherwise than by finding nothing, so that the path may be
// wrong.
DosError HostFindDosName(std::string_view name, std::string* path, bool* sure);

// Opens the existing file `name` for reading. On success sets `file`, its
// identity and `found` (the name as the host spells it).
DosError HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                 std::string* found);

// Opens the existing file `name` for reading as HostOpenRead does, except
// that where the name is a symbolic link, the file it finally points to is
// opened and `found` is that file's path (a relative link read from the
// link's folder; 3 when the path is longer than `longest`). Takes an
// exclusive lock on the file without waiting (32 when another process
// holds it, or when the name no longer reaches the locked file), held until
// the process ends by `lock_file`, which stays open after `file` is closed.
// Sets `stamp` to the file's size and modification time.
DosError HostOpenExclusive(std::string_view name, size_t longest, int* file, int* lock_file,
                      FileIdentity* identity, FileStamp* stamp,
                      std::string* found);

// What a name reaches when a file is to be written under it.
enum class HostTargetKind {
  kAbsent,     // nothing yet: a new file takes the name
  kDiskFile,   // an ordinary file: a new one takes its place when complete
  kOther,      // a device or pipe: written directly
};

// Looks up `name` for writing a file under it: the host path it reaches
// (`found`; where it is a symbolic link to an ordinary file, the path of the
// file it finally points to), what is there and its identity. 5 for a
// folder; 3 when the folder of the name is missing.
DosError HostLookUpTarget(std::string_view name, std::string* found, HostTargetKind* kind,
                          FileIdentity* identity);

// Opens the device or pipe at host path `path` for writing. Sets `file`.
DosError HostOpenWrite(std::string_view path, int* file);

// Creates a new, empty ordinary file at host path `path` for reading and
// writing, readable and writable by its owner only; kFileExists when the name is
// taken, never following a link. Sets `file` and `identity`.
DosError HostCreateNew(std::string_view path, int* file, FileIdentity* identity);

// Creates a new, empty file without a name in the folder `folder` ("" is
// the current one), open for reading and writing, readable and writable by
// its owner only, that HostGiveName may give a name once it is complete,
// and is gone when it is closed or the process ends without one, however
// it ends. kNoUnnamedFile where the host or the folder's file system cannot
// make one (then a named file is made instead). Sets `file` and `identity`.
DosError HostCreateNameless(std::string_view folder, int* file, FileIdentity* identity);

// Gives the open file `file`, made by HostCreateNameless and still without
// a name, the host path `path`, which must be free (5 when it is taken);
// `given` is then set. A file that has a name already is left as it is and
// `given` cleared.
DosError HostGiveName(int file, std::string_view path, bool* given);

// Creates the temporary file for replacing the file of identity
// `original_identity` at host path `original`: in its folder, under the
// name `entry`, found in that folder as names are. A new file gets
// permission bits for its owner only. An existing entry is opened without
// following a link and without being emptied. The file is then locked
// exclusively without waiting (held by `lock_file`, which stays open after
// `file` is closed), and it is used, and only then emptied, when the name
// still reaches the locked file and that is an ordinary file of this
// process's user with a write permission bit, a single name and another
// identity than the original; otherwise 5 with nothing changed, also when
// its identity or owner cannot be read or another process holds it. Sets
// `file`, `lock_file`, `identity` and `found`.
DosError HostCreateTemporary(std::string_view original, std::string_view entry,
                             const FileIdentity& original_identity, int* file,
                             int* lock_file, FileIdentity* identity, std::string* found);

// Reads up to `size` bytes; `got` is 0 at the end of the file.
DosError HostRead(int file, unsigned char* buffer, int size, int* got);

// Writes all `size` bytes. A disk file that takes fewer gives 101; a
// character device or pipe is written until all is taken.
DosError HostWrite(int file, const unsigned char* buffer, int size, bool disk_file);

// Forces the content of an open file to stable storage.
DosError HostSyncFile(int file);

// Forces the entries of the folder of host path `path` to stable storage. A
// file system that cannot sync a folder is no failure.
DosError HostSyncFolder(std::string_view path);

// Reads up to `size` bytes from `offset` on, without moving the file's
// position; `got` is 0 at the end of the file.
DosError HostReadAt(int file, int64_t offset, unsigned char* buffer, int size, int* got);

// Closes a host file.
DosError HostClose(int file);

// 0 when host path `path` still names the file of (known) `identity`, else
// 32.
DosError HostStillNamed(std::string_view path, const FileIdentity& identity);

// 0 when host path `path` still names the file of `identity` with the size
// and modification time of `stamp`, else 32.
DosError HostStillUnchanged(std::string_view path, const FileIdentity& identity,
                       const FileStamp& stamp);

// 0 when this process may replace the file at host path `path`: it may
// write it (by its effective user and groups) and may give a new file the
// file's owner and group; else 5, also for a file without any write
// permission bit, whoever runs.
DosError HostMayReplace(std::string_view path);

// 0 when this process may make a new entry in the folder of host path
// `path` (by its effective user and groups: write and search permission on
// the folder), else the error of the look: 5 access denied, 150 a
// write-protected volume. Makes nothing. A file system that leaves the
// check to itself and answers nothing (FUSE without one) passes. A host
// that tells this only by trying (Windows, whose folders' access lists are
// not read here) gives 0.
DosError HostMayAddTo(std::string_view path);

// The folder part of host path `path`, to name it in a message: "." when
// the path has none.
std::string HostFolderOf(std::string_view path);

// Gives the open file `file` what the file at host path `model` has beside
// its content: on a host whose replacing step keeps it by itself, nothing;
// on others its owner, group, permission bits and every extended attribute
// (access lists included), removing the ones `model` has not. 5 when any of
// it cannot be given, the file's content unchanged.
DosError HostCarryMetadata(std::string_view model, int file);

// Gives the open file `file` the permission bits a file newly created by
// this process gets (on a host without them, nothing).
DosError HostGiveNewFileMode(int file);

// Puts the closed file at host path `from` (on a host that makes files
// without a name, also one still open) in the place of `to` in one
// step: `to` reaches either what it reached before or the file `from`,
// never nothing. With `replace`, an existing `to` is replaced (its
// metadata kept as the host's replacing step keeps it); without, 5 when
// `to` exists. `to_lock` and `from_lock` are files the process holds open
// on `to` and `from` (or -1): a host that cannot replace or move a file
// still open closes them first and sets them to -1; the others keep them,
// so that no other run takes `from` before the step.
DosError HostPutInPlace(std::string_view from, std::string_view to, bool replace,
                   int* to_lock, int* from_lock);

// Removes the file at host path `path` when it still is the file of
// `identity`; nothing when the name reaches another file or none. May be
// called in signal context: `path` is a NUL-terminated host path.
void HostRemoveIfSame(const char* path, const FileIdentity& identity);

// What an open host file is: an ordinary disk file, a character device
// (terminal, null device, printer), or something else (a pipe, a socket).
enum class HostFileKind { kDiskFile, kCharDevice, kFolder, kOther };
HostFileKind HostKindOf(int file);

// Calls `handler` when the user breaks the run (Ctrl-C). The handler runs
// in signal context: it may only write with HostWrite, end the process with
// HostExit, or note the break and return.
void HostOnBreak(void (*handler)());

// Holds back a break and the signals that end the process until
// HostLetBreaksThrough, which delivers what came meanwhile: so that a file
// made in between is noted before a handler looks for it. A host whose
// breaks are not signals does nothing.
void HostHoldBreaks();
void HostLetBreaksThrough();

// Calls `handler` when the process is told to end (a termination or hang-up
// signal); then the process ends as that signal ends it. The handler runs
// in signal context: it may only call HostRemoveIfSame.
void HostOnTerminate(void (*handler)());

// From here on a write to a pipe that nobody reads any more ends the
// process as the host's filters end on it: on POSIX by SIGPIPE, after the
// handler HostOnTerminate set. A host without such a signal does nothing:
// the write fails.
void HostEndOnClosedPipe();

// Ends the process at once with `status`.
[[noreturn]] void HostExit(int status);

// ---------------------------------------------------------------------------
// Whole-file reading by a name as given, standard error and the break, for
// the Unix command lines.

// Opens the file `name` for reading, the name used exactly as given: no
// case matching, no DOS name rules, no length limit but the host's. Sets
// `file` and `size` (its size in bytes; 0 for what has none, such as a
// device). A folder gives 5 and sets `folder`.
DosError HostOpenAsGiven(std::string_view name, int* file, int64_t* size, bool* folder);

// Writes all `size` bytes to standard error.
DosError HostWriteError(const unsigned char* buffer, int size);

// From here on a break (Ctrl-C) ends the process as the host's own programs
// end on one, after the handler HostOnTerminate set: on POSIX by the signal
// itself, so that a shell loop around the program stops too; on Windows
// with the host's status for a break, the console's code page put back
// first.
void HostDefaultBreak();

// ---------------------------------------------------------------------------
// Outputs that are descriptors, and files compared before they are
// replaced, for the Unix command lines.

// When `name` reaches, through a link of the host's process file system
// (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link to one
// of them), descriptor N of this process, sets `file` to a new host file
// sharing that descriptor's open file (its position too) and returns 0: 6
// when descriptor N is not open or is a standard file closed at the start,
// 5 when it is not open for writing. kFileNotFound when `name` reaches no
// descriptor (on a host without such names, always).
DosError HostOpenHeldFile(std::string_view name, int* file);

// The identity of the open file `file` and its size and modification time
// now.
DosError HostStampOf(int file, FileIdentity* identity, FileStamp* stamp);

// ---------------------------------------------------------------------------
// Scratch files and the machine, for the Unix sort.

// Creates a file without a name in the folder `folder` ("" is the current
// one), open for reading and writing, that is gone once it is closed or the
// process ends, however it ends. kNoUnnamedFile where the host or the
// folder's file system cannot make one.
DosError HostCreateUnnamed(std::string_view folder, int* file);

// Puts the position of an open file back at its start.
DosError HostRewind(int file);

// The folder for temporary files: $TMPDIR when set and not empty, else
// /tmp; on Windows the user's temporary folder.
std::string HostTemporaryFolder();

// A number no other process running now has.
unsigned long HostProcessNumber();

// The host's physical memory in bytes; 0 when unknown.
uint64_t HostMemorySize();

// A limit the host sets on the memory of this process, in bytes.
enum class HostMemoryLimit {
  kAddressSpace,  // all its mappings together (POSIX RLIMIT_AS)
  kData,          // its data and private mappings (POSIX RLIMIT_DATA)
  kJob,           // the memory its job may commit (Windows job objects)
};

// The limit `which` on this process, UINT64_MAX where none is set or the
// host has no such limit.
uint64_t HostMemoryLimitOf(HostMemoryLimit which);

// Starts a thread of its own running `run(argument)`, on a stack of
// `stack_bytes` (rounded up to what the host allows), detached: nothing
// waits for its end. 8 when the host has not the memory or the thread to
// give; `run` is then not called.
DosError HostStartThread(void (*run)(void*), void* argument, size_t stack_bytes);

// Lets the memory allocator keep at most `most` arenas (at least 1) for
// the process's threads, each of which reserves address space of its own
// where the host's allocator has them; threads beyond share them. Advice
// only: a host or allocator without arenas does nothing. Call it before a
// second thread starts.
void HostLimitAllocatorArenas(int most);

// The most files this process may hold open at once (POSIX RLIMIT_NOFILE),
// UINT64_MAX where none is set or the host has no such limit.
uint64_t HostOpenFileLimit();

// ---------------------------------------------------------------------------
// Memory for the run's tables.

// The size of the host's large pages: memory aligned to it and advised with
// HostAdviseLargePages takes one page fault where small pages take hundreds.
constexpr size_t kHostLargePageSize = size_t{2} << 20;

// Maps `size` bytes of new memory, zero-filled, readable and writable, held
// until HostUnmapMemory or the process's end. 8 when the host has not that
// much to give.
DosError HostMapMemory(size_t size, unsigned char** memory);

// Gives back the `size` bytes at `memory`, all that one HostMapMemory call
// mapped.
void HostUnmapMemory(unsigned char* memory, size_t size);

// Whether memory HostMapMemory maps is address space only until it is first
// written (each page backed then): true on POSIX hosts; false on Windows,
// which commits it all at once.
bool HostBacksMemoryWhenWritten();

// Grows the `size` bytes at `*memory` (all that one HostMapMemory call
// mapped, or this one) to `new_size` (more), keeping what they hold without
// copying it, the pages moved where the host moves the mapping, the bytes
// beyond zero-filled; `*memory` then gives where they are. 8 where the
// host cannot (Windows: always), `*memory` unchanged then.
DosError HostGrowMapping(unsigned char** memory, size_t size, size_t new_size);

// Asks the host to back `size` bytes at `memory` (mapped by HostMapMemory,
// both aligned to kHostLargePageSize) with large pages. Advice only: a host
// without them, or that cannot follow it, leaves small pages.
void HostAdviseLargePages(unsigned char* memory, size_t size);

// Asks the host to back the `size` bytes at `memory` (within memory
// HostMapMemory mapped) with memory now, as writing to them would, without
// changing what they hold: so that the faults of fresh pages are taken on
// the calling thread, not where the memory is first written. Advice only:
// a host that cannot leaves the faults where they fall.
void HostPrefaultMemory(unsigned char* memory, size_t size);

// Loads the library `name` from the system's own folder for the rest of
// the run, and gives it; nullptr where it is not there or cannot be
// loaded. A POSIX host loads none (nullptr): its programs are linked with
// the libraries they use.
void* HostLoadSystemLibrary(const char* name);

// The function `name` of a library HostLoadSystemLibrary gave; nullptr
// when it has none.
void* HostLibraryFunction(void* library, const char* name);

// Maps the whole file at host path `path` into memory, read-only, for the
// rest of the run: `*data` and `*size` give its bytes. A host that loads
// libraries itself (Windows) maps none: 2.
DosError HostMapFileForReading(std::string_view path, const unsigned char** data,
                               size_t* size);

#endif  // TEXTIO_HOST_H_
