// The host operating system as the text-file layer sees it: file services,
// standard input and output, the break signal and the end of the process.
// This is the only part of the programs that knows what host it runs on.
//
// Every operation that can fail gives back an error number in DOS numbering
// (0 for success); host_posix.cc lists how host errors map to them.
//
// File names are DOS names: "\" separates folders as "/" does, and where no
// entry of exactly a given name exists, an existing entry that differs from
// it only in the case of the letters a to z is used. A name that does not
// exist is created as given. A name longer than kMaxHandleName characters,
// or holding a NUL byte, is refused with error 3 and nothing is touched.
#ifndef TEXTIO_HOST_H_
#define TEXTIO_HOST_H_

#include <string_view>

#include "textio/textio.h"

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
                 CountedString* found);

// Creates or empties `name` for writing; 5 for a folder or an existing file
// without any write permission bit. Sets `file`, `identity` and `found`.
int HostCreate(std::string_view name, int* file, FileIdentity* identity,
               CountedString* found);

// Reads up to `size` bytes; `got` is 0 at the end of the file.
int HostRead(int file, unsigned char* buffer, int size, int* got);

// Writes all `size` bytes. A disk file that takes fewer gives 101; a
// character device or pipe is written until all is taken.
int HostWrite(int file, const unsigned char* buffer, int size, bool disk_file);

// Forces the content of an open file, and the folder entry `name` that
// names it, to stable storage.
int HostSync(int file, std::string_view name);

// Closes a host file.
int HostClose(int file);

// Deletes the file `name`; 5 for a folder or a file without any write
// permission bit.
int HostDelete(std::string_view name);

// Renames `from` to `to`, never replacing an existing `to` (5). Sets
// `found` to the new name as the host spells it.
int HostRename(std::string_view from, std::string_view to,
               CountedString* found);

// True when `name` reaches the file of `identity`.
bool HostSameFile(const FileIdentity& identity, std::string_view name);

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

#endif  // TEXTIO_HOST_H_
