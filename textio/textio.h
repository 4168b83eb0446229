// The text-file and console layer shared by both programs: counted strings,
// DOS text files bound to a name or to standard input and output, the
// command-line words, line storage and the two ways a run ends early
// (IoAbort and a break).
//
// Text files are DOS text files of code page 437 bytes. A CR ends a line; an
// LF right after that CR belongs to the line end for ReadLine and SkipLine,
// an LF anywhere else is an ordinary character. A Ctrl-Z ends the text. On
// output every line ends with CR LF and no end-of-file mark is written.
//
// Two failure styles: OpenRead, OpenExclusive, CreateWrite, CreateTemporary,
// CloseText and CommitText give back an error number (0 for success) and
// leave the reaction to the caller; every other file or console operation
// ends the run through IoAbort when it fails.
#ifndef TEXTIO_TEXTIO_H_
#define TEXTIO_TEXTIO_H_

#include <cstdint>
#include <string_view>

#include "textio/dos_error.h"
#include "textio/dos_name.h"
#include "textio/file_identity.h"

// ---------------------------------------------------------------------------
// Counted strings

constexpr int kMaxStringLength = 255;

// A byte string of 0 to 255 characters with a declared capacity. Storing a
// longer value keeps its first `capacity` characters; nothing is reported.
struct CountedString {
  uint8_t capacity = kMaxStringLength;
  uint8_t length = 0;
  unsigned char chars[kMaxStringLength];  // only the first `length` hold a value
};

// An empty string of the given capacity (0 to 255; larger is taken as 255).
CountedString EmptyString(int capacity);

// A string of the given capacity holding `bytes`, cut to the capacity.
CountedString MakeString(int capacity, std::string_view bytes);

// Replaces the value of `s` with `bytes`, cut to the capacity of `s`.
void SetString(CountedString& s, std::string_view bytes);

// Appends `bytes` to `s`: the joined value is cut to 255 and then to the
// capacity of `s`.
void AppendString(CountedString& s, std::string_view bytes);
void AppendString(CountedString& s, const CountedString& tail);
void AppendChar(CountedString& s, unsigned char c);

// Cuts `s` to at most `length` characters (a longer or negative length
// leaves it unchanged or empties it).
void CutString(CountedString& s, int length);

// Deletes `count` characters of `s` starting at index `start` (from 0); the
// range is clipped to the string.
void DeleteChars(CountedString& s, int start, int count);

// The characters of `s` as a byte view (valid while `s` lives unchanged).
std::string_view View(const CountedString& s);

// True when both strings have the same length and the same bytes.
bool EqualStrings(const CountedString& a, const CountedString& b);

// Passes every character of `s` through UpperAscii.
void UpperString(CountedString& s);

// ---------------------------------------------------------------------------
// Text files

// The longest file name a program tries (typed, or taken from the command
// line); a handle keeps at most kMaxHandleName.
constexpr int kFileNameCapacity = 80;
// Text written to a disk file reaches it a full buffer at a time, or at
// CloseText or CommitText.
constexpr int kTextBufferSize = 4096;
constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr unsigned char kCtrlZ = 0x1A;

enum class TextMode : uint8_t { kClosed, kReading, kWriting };

// A text file bound to a name, or standard input or output. The fields are
// the layer's own; callers use the operations below and may read `name`.
struct TextHandle {
  // The name the file was opened or created under, as found on the host:
  // folders separated by "/", and the existing entry's own spelling where a
  // name matched it only apart from the case of a to z; after OpenExclusive
  // of a symbolic link, the path of the file it points to. At most
  // kMaxHandleName characters.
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
  FileStamp stamp;            // at OpenExclusive, for ReplaceClosed
  int lock_file = -1;         // holds OpenExclusive's lock to the run's end
  int position = 0;
  int fill = 0;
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
// than kMaxHandleName characters), 4 too many open files, 5 access denied (also for a
// directory). The handle is unchanged on failure.
int OpenRead(TextHandle& h, const CountedString& name);

// Opens `name` for reading as OpenRead does, for replacing the file later
// with ReplaceClosed. Where `name` is a symbolic link, the file it finally
// points to is opened, and the handle's name is that file's path (a
// relative link read from the link's folder; a path longer than
// kMaxHandleName characters gives 3). Holds an exclusive lock on the file from here to the
// end of the run, also after CloseText: a file another run holds gives 32
// (sharing violation). A lock the handle held from an earlier OpenExclusive
// is given up first. Notes the file's size and modification time.
int OpenExclusive(TextHandle& h, const CountedString& name);

// Creates `name` as an ordinary file for writing, emptying it if it exists.
// Returns 0 or an error number as OpenRead; an existing read-only file (no
// write permission bit) or a directory gives 5. The file is emptied only
// once it is open and has passed these checks.
// With `apart_from`, the file the name reaches is compared with the file
// `apart_from` was last opened or created on before anything is emptied:
// when it is that file, or when the name's lookup or the comparison fails,
// nothing is emptied and kCreateRefused is returned (only when the
// comparison fails on a name that did not exist may an empty file be left
// under it).
int CreateWrite(TextHandle& h, const CountedString& name,
                const TextHandle* apart_from = nullptr);

// Creates the temporary file for a new content of the file `original` was
// opened on with OpenExclusive: in that file's folder, under the last part
// of `name` (after the last "/" or "\"). A new file is readable by its owner
// only until ReplaceClosed. An existing one is used, and only then emptied,
// when the opened entry is an ordinary file with a write permission bit, no
// other name and another identity than the original; a symbolic link, a
// folder, a device, a read-only file, a second name of any file, the
// original itself or an entry whose identity cannot be read gives 5 and is
// left as it was. Returns 0 or an error number as CreateWrite.
int CreateTemporary(TextHandle& h, const CountedString& name,
                    const TextHandle& original);

// Writes out the buffer of a handle open for writing and puts the file's
// content on stable storage (the file and the folder entry naming it).
// Returns 0 or the error number of the failing step; the handle stays open.
int CommitText(TextHandle& h);

// Writes out text still buffered, then closes. The file is closed even when
// that write fails; the error number is then that of the write, or of the
// close if it fails too. Returns 0 on success.
int CloseText(TextHandle& h);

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

// The console: text, a counted string, a character or a number written to
// standard output, and SayLine's text followed by a line end. Abort the run
// as the writes they make.
void Say(std::string_view text);
void Say(const CountedString& s);
void Say(char c);
void SayNumber(int32_t n);
void SayLine(std::string_view text = "");

// Puts the file of the closed handle `replacement` (made with
// CreateTemporary) in the place of the file the closed handle `original`
// was opened on with OpenExclusive, in one step: the original's name
// reaches either the old file or the complete new one, never nothing. The
// new file gets the original's permission bits, and its owner and group
// where the process may set them; then the folder entry is put on stable
// storage. The original's name is used as it was found at opening, never
// looked up again. Aborts the run, both files left as they are: with 32
// when that name no longer reaches the very file opened, unchanged since
// (or the replacement is no longer the file written), with 5 when the
// original has no write permission bit, and with the host's error number
// when a step fails.
void ReplaceClosed(TextHandle& original, TextHandle& replacement);

// ---------------------------------------------------------------------------
// The run

// Binds standard input and output, takes the command-line words and sets
// up the break. Called once at the start of `main`.
void StartRun(int argc, char** argv);

// The exit status of a run that could not do the job it was given.
constexpr int kJobNotDone = 1;

// Writes out buffered standard output and ends the process with `status`
// (0: the job was done, or none was asked for).
[[noreturn]] void EndRun(int status = 0);

// Writes out buffered standard output, then "Runtime error NNN at
// XXXX:XXXX." and CR LF, and ends the process with `error` as its status.
[[noreturn]] void IoAbort(int error);

// The number of words on the command line. The host's shell has already
// split the command line: each argument it hands over is one word, blanks
// and control characters inside it included. Empty arguments are skipped.
int ArgCount();

// Word number `index` (from 1), capacity 255; empty beyond the count.
CountedString ArgWord(int index);

// ---------------------------------------------------------------------------
// Line storage

// The bytes of the fixed line-storage pool, all free at the start of a run.
constexpr int32_t kLinePoolSize = 409600;

// Bytes Allocate can still hand out from the line-storage pool.
int32_t FreeMemory();

// Storage for exactly `count` bytes, held until the run ends. Aborts the
// run with 203 when `count` exceeds FreeMemory().
unsigned char* Allocate(int32_t count);

#endif  // TEXTIO_TEXTIO_H_
