// DOS text files bound to a name, or to standard input and output.
//
// Text files are DOS text files of code page 437 bytes. A CR ends a line; an
// LF right after that CR belongs to the line end for ReadLine and SkipLine,
// an LF anywhere else is an ordinary character. A Ctrl-Z ends the text. On
// output every line ends with CR LF and no end-of-file mark is written.
//
// Two failure styles: OpenRead, OpenExclusive, CreateWrite, CreateTemporary,
// CloseText and CommitText give back an error number (0 for success) and
// leave the reaction to the caller; every other file operation ends the run
// through IoAbort when it fails.
#ifndef TEXTIO_TEXT_FILE_H_
#define TEXTIO_TEXT_FILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "textio/dos/counted_string.h"
#include "textio/host/dos_error.h"
#include "textio/dos/dos_name.h"
#include "textio/host/file_identity.h"
#include "textio/host/line_end_bytes.h"

// The longest file name a program tries (typed, or taken from the command
// line); a handle keeps at most kMaxHandleName.
constexpr int kFileNameCapacity = 80;
// Text written to a disk file reaches it a full buffer at a time, or at
// CloseText or CommitText.
constexpr int kTextBufferSize = 4096;

enum class TextMode : uint8_t { kClosed, kReading, kWriting };

// A text file bound to a name, or standard input or output. The fields are
// the layer's own; callers use the operations below and may read `name`.
struct TextHandle {
  // The name the file was opened or created under, as found on the host:
  // folders separated by "/", and the existing entry's own spelling where a
  // name matched it only apart from the case of a to z; after OpenExclusive
  // of a symbolic link, the path of the file it points to. At most 79
  // characters.
  CountedString name = EmptyString(kMaxHandleName);
  TextMode mode = TextMode::kClosed;
  int host_file = -1;
  bool char_device = false;   // written out at the end of every write
  bool disk_file = false;     // a short write to it is an error
  bool console_input = false; // a lone LF is read as CR LF
  bool last_was_cr = false;   // for the LF translation of console input
  bool ended = false;         // the host has said end of input: never asked again
  bool ctrl_z_in_buffer = true; // false when the buffer read holds no Ctrl-Z
  FileIdentity identity;      // kept after closing, for comparisons
  FileStamp stamp;            // at OpenExclusive, for ReplaceClosed; at
                              // CreateWrite, of the file it replaces
  int lock_file = -1;         // holds the lock of OpenExclusive or CreateTemporary
  std::string path;           // the host path of the file, whole
  // After OpenExclusive: every byte read from the file, for ReplaceClosed
  // to compare with what the file holds then.
  bool recording = false;
  std::string recorded;
  // After CreateWrite on an ordinary file or a new name: the host path the
  // file takes at CloseText, and whether a file was there (of what identity).
  std::string target;
  bool target_exists = false;
  FileIdentity target_identity;
  int position = 0;
  int fill = 0;
  // A larger buffer given with GiveReadBuffer, used in place of `buffer`.
  unsigned char* given_buffer = nullptr;
  int given_size = 0;
  unsigned char buffer[kTextBufferSize] = {};
};

// The process's standard input and output, open for the whole run.
// Standard input is read as the console whatever it is bound to (a
// terminal, a file of answers, a pipe): a lone LF ends a typed line as CR
// LF does, so answers written on any host are taken. Once it has ended, it
// stays ended.
extern TextHandle StandardInput;
extern TextHandle StandardOutput;

// Opens the existing file `name` for reading from its start. Returns 0 or
// an error number: 2 not found, 3 path not found (also for a name longer
// than 79 characters), 4 too many open files, 5 access denied (also for a
// directory). The handle is unchanged on failure.
DosError OpenRead(TextHandle& h, const CountedString& name);

// Opens `name` for reading as OpenRead does, for replacing the file later
// with ReplaceClosed. Where `name` is a symbolic link, the file it finally
// points to is opened, and the handle's name is that file's path (a
// relative link read from the link's folder; a path longer than 79
// characters gives 3). Holds an exclusive lock on the file from here to the
// end of the run, also after CloseText: a file another run holds gives 32
// (sharing violation). A lock the handle held from an earlier OpenExclusive
// is given up first. Notes the file's size and modification time, and
// keeps every byte read through the handle.
DosError OpenExclusive(TextHandle& h, const CountedString& name);

// Creates `name` for writing, whole or not at all: the text is written to
// a new file beside it, readable by its owner only, and takes the name at
// CloseText, complete and on stable storage, with what a file already there
// had beside its content (owner, group, permission bits, access lists,
// extended attributes); a new name gets a new file's permission bits. Until
// then the name reaches what it reached before, also when the run ends
// early (the file beside is then removed). A name that reaches a device or
// pipe is opened and written directly. A symbolic link is followed: the
// file it points to is replaced. Returns 0 or an error number as OpenRead;
// 5 for a folder or a file this process may not write (or that has no write
// permission bit); the folder must let a new file be made in it.
// With `apart_from`, the file the name reaches is compared with the file
// `apart_from` was last opened on: when it is that file, or when the name's
// lookup or the comparison fails, kCreateRefused is returned and nothing
// is made.
// An ordinary file the name reaches is replaced only when it is empty or
// DOS text: when it holds a NUL or an LF that no CR precedes, kNotDosText
// is returned, nothing is made, and `h.name` is set to the name as found
// on the host (the file is read a block at a time up to the first such
// byte; a file that cannot be read gives the error of the read). At
// CloseText the file must still be the one looked at, unchanged in size
// and modification time (else 32, and it keeps what it had).
DosError CreateWrite(TextHandle& h, const CountedString& name,
                const TextHandle* apart_from = nullptr);

// Closes a handle made by CreateWrite without its text taking the name: the
// file beside is removed and the name keeps what it had.
void DiscardText(TextHandle& h);

// Creates the temporary file for a new content of the file `original` was
// opened on with OpenExclusive: in that file's folder, under the last part
// of `name` (after the last "/" or "\"). A new file is readable by its
// owner only until ReplaceClosed. The file is held exclusively against
// other runs until the run ends. An existing one is used, and only then
// emptied, when the opened entry is an ordinary file of this user with a
// write permission bit, no other name, another identity than the original,
// that no other run holds and that the name still reaches once it is held;
// anything else (a symbolic link, a folder, a device, a read-only file, a
// second name of any file, another user's file, the original itself, a
// file another run holds, an entry whose identity cannot be read) gives 5
// and is left as it was. The file counts as incomplete until CommitText
// succeeds: an incomplete one is removed when the handle is closed or the
// run ends. Returns 0 or an error number as CreateWrite.
DosError CreateTemporary(TextHandle& h, const CountedString& name,
                    const TextHandle& original);

// Writes out the buffer of a handle open for writing and puts the file's
// content on stable storage (the file and the folder entry naming it).
// Returns 0 or the error number of the failing step; the handle stays open.
DosError CommitText(TextHandle& h);

// Writes out text still buffered, then closes. The file is closed even when
// that write fails; the error number is then that of the write, or of the
// close if it fails too. Returns 0 on success. For a handle of CreateWrite
// written through a file beside its name, that file is then put on stable
// storage and given the name in one step; when any of that fails, the
// file beside is removed and the name keeps what it had (32 when the name
// no longer reaches the file that was there at CreateWrite).
DosError CloseText(TextHandle& h);

// Gives the handle `size` bytes at `memory` (more than kTextBufferSize,
// held as long as the handle is used) to read through in place of its own
// buffer, for fewer and larger reads from a file. What is read and when the
// text ends stay as they are; bytes read ahead and not yet taken move to
// the given buffer. Standard input and a handle open for writing keep their
// own buffer.
void GiveReadBuffer(TextHandle& h, unsigned char* memory, int size);

// Reads up to the next CR, Ctrl-Z or the physical end, stopping once
// `capacity` characters are taken, then skips the rest of the line as
// SkipLine. Gives the empty string at the end of the text. Aborts the run
// when the host read fails.
CountedString ReadLine(TextHandle& h, int capacity);

// Skips up to and including the next CR and an LF right after it; stops
// before a Ctrl-Z or at the physical end.
void SkipLine(TextHandle& h);

// Returns the next character and consumes it, whatever it is (CR and Ctrl-Z
// included). At the physical end returns Ctrl-Z and consumes nothing.
unsigned char ReadChar(TextHandle& h);

// True when no character remains or the next one is Ctrl-Z.
bool AtTextEnd(TextHandle& h);

// True when AtTextEnd is true or the next character is CR.
bool AtLineEnd(TextHandle& h);

// Appends characters, no line end. Aborts the run when a write fails.
void WriteText(TextHandle& h, const CountedString& s);
void WriteText(TextHandle& h, std::string_view bytes);
void WriteText(TextHandle& h, char c);

// Appends the decimal digits of `n`, with "-" when negative.
void WriteNumber(TextHandle& h, int32_t n);

// Appends CR LF.
void WriteLine(TextHandle& h);

// Puts the file of the closed handle `replacement` (made with
// CreateTemporary and committed) in the place of the file the closed
// handle `original` was opened on with OpenExclusive, in one step: the
// original's name reaches either the old file or the complete new one,
// never nothing. The new file first gets what the original has beside its
// content (owner, group, permission bits, access lists, extended
// attributes) and is put on stable storage; after the step, the folder
// entry is. The original's name is used as it was found at opening, never
// looked up again. Aborts the run, both files left as they are: with 32
// when that name no longer reaches the very file opened, unchanged since in
// size, modification time and every byte read through `original` (or the
// replacement's name no longer reaches the file written); with 5 when this
// process may not write the original (by its effective ids), the original
// has no write permission bit, or anything the original has beside its
// content cannot be given to the new file; and with the host's error
// number when a step fails.
void ReplaceClosed(TextHandle& original, TextHandle& replacement);

// Binds StandardInput and StandardOutput to the process's standard input
// and output. Called once, at the start of the run.
void BindStandardFiles();

// Writes out what standard output's buffer holds; 0 or an error number.
DosError WriteOutConsole();

#endif  // TEXTIO_TEXT_FILE_H_
