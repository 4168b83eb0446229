// End-to-end runs of a program as data: the arguments, standard input and
// files before a run, and the exact standard output, files after and exit
// status expected of it.
#ifndef TESTING_PROGRAM_RUN_H_
#define TESTING_PROGRAM_RUN_H_

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_folder.h"

// One file in the run's working folder. A name ending in "/" is a folder.
// `mode` is the permission bits the file is given before the run and is
// compared after it when not 0. With `link_to` set the entry is a link to
// that name, laid out after the other files: a symbolic link when
// `symbolic` (read back as such, `content` empty), otherwise a hard link
// (read back as an ordinary file with the content it shares). With
// `repeat` above 1 the file holds `content` that many times in a row, laid
// out and compared without holding the whole file in memory.
// What a file has beside its content is given to it before the run and
// compared after it when set: `owner` as "user" (that user and its group)
// or "user:group"; `acl` as the entries of its access list, one to an
// element as getfacl shows them ("user:1234:rw-"), laid out with setfacl
// (see AccessListsWork); `xattrs` its extended attributes of the "user."
// namespace, name to value, which after the run must be exactly these.
struct FileState {
  std::string name = {};
  std::string content = {};
  unsigned mode = 0;
  std::string link_to = {};
  bool symbolic = false;
  long repeat = 1;
  std::string owner = {};
  std::vector<std::string> acl = {};
  std::map<std::string, std::string> xattrs = {};
};

// How standard input is given to the child: `input`'s bytes, closed (as
// `<&-`), the null device, or the run's own folder opened for reading (as
// `< FOLDER`).
enum class InputKind { kBytes, kClosed, kDevNull, kFolder };

// Every field has a default, so rows may name only the fields they need.
struct ProgramRun {
  std::string label = {};
  std::vector<std::string> args = {};
  std::string input = {};              // standard input bytes (kBytes)
  std::vector<FileState> before = {};  // files laid out before the run
  std::string output = {};             // exact standard output
  std::vector<FileState> after = {};   // every file in the folder after the run
  int status = 0;                      // exit status; 128+N for signal N
  InputKind input_kind = InputKind::kBytes;
  long file_size_limit = -1;           // RLIMIT_FSIZE of the child, -1: none
  // Standard output is read up to this many bytes, then its pipe is closed
  // (as `program | head -c N`); -1: read to its end.
  long output_limit = -1;
  // Seconds the run may take; one still going then is killed, its status
  // then 128 + 9. 0: no limit.
  int time_limit = 0;
  // The child's peak resident memory must stay below this; 0: unchecked.
  long memory_limit_kb = 0;
  // Why the Windows programs do otherwise here (a POSIX device path, a
  // name Windows refuses); such a run is left out under wine.
  std::string windows_differs = {};
  // The user the program runs as (its own group, no others), started by
  // setpriv; empty: this process's user. Only root may run as another
  // user. The run's folder is then open to everyone for reading and
  // searching, so that the files laid out in it can be reached.
  std::string user = {};
  // The exact standard error; when not given, standard error is passed
  // through unchecked.
  std::optional<std::string> error = std::nullopt;
  // Standard output is closed in the child (as `program >&-`); `output`
  // must then be empty.
  bool output_closed = false;
  // The folder the run's own folder is made in (a volume mounted for the
  // run); empty: the temporary folder.
  std::string folder_in = {};
  // Options of strace the run is made under, to make system calls fail as
  // a user's disk or file system would ({"-e", "inject=fsync:error=EIO"});
  // empty: not traced. Such a run is left out under wine, and where strace
  // is missing or may not trace.
  std::vector<std::string> strace = {};
};

struct RunResult {
  std::string output;
  std::string error;      // standard error, when it was asked for
  int status = -1;        // exit status, or 128 + signal number
  long peak_rss_kb = 0;   // the child's peak resident memory
};

// The same runs against the Windows programs: with DOSTEXT_WINE naming the
// wine64 loader and DOSTEXT_WINDOWS_BUILD the Windows build folder, a run
// of a program built here, e.g. <build>/sorter/meraldix, starts
// <DOSTEXT_WINDOWS_BUILD>/sorter/meraldix.exe under wine64 instead.
bool UnderWine();

// The command that starts `program` with `args`: the program itself, or
// under wine the loader, the .exe and the words in UTF-8.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args);

// Runs `program` with `args` in folder `dir`, feeding `input` on standard
// input, capturing standard output, and standard error when
// `capture_error` (else it is passed through). `output_limit`,
// `time_limit` and `output_closed` as in ProgramRun.
RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& dir, const std::string& input,
                     InputKind input_kind = InputKind::kBytes,
                     long file_size_limit = -1, long output_limit = -1,
                     int time_limit = 0, bool capture_error = false,
                     bool output_closed = false);

// Runs `program` with `args` in folder `dir` as RunProgram does, but with
// standard output on a terminal that passes bytes unchanged (so written
// out at once), and standard input a pipe held back until the output has
// shown `wait_for`; then calls
// `meanwhile` (to do what happens while the program waits), writes `answer`
// and closes standard input. `time_limit` as in ProgramRun, above 0.
RunResult RunProgramAnswering(const std::string& program,
                              const std::vector<std::string>& args,
                              const std::string& dir, const std::string& wait_for,
                              const std::function<void()>& meanwhile,
                              const std::string& answer, int time_limit);

// Runs `program` with `args` in folder `dir` as RunProgramAnswering does,
// but instead of answering, sends signal `signal_number` to the program
// once its output has shown `wait_for`; then closes standard input.
RunResult RunProgramSignalled(const std::string& program,
                              const std::vector<std::string>& args,
                              const std::string& dir, const std::string& wait_for,
                              int signal_number, int time_limit);

// Runs a tool of this host (not under wine), such as getfacl, in folder
// `dir` with standard input from the null device, looked for in the usual
// folders of programs (/usr/sbin too) before PATH; its exit status (127
// when it cannot be started), with its standard output in `output` when
// not null.
int RunTool(const std::vector<std::string>& command, const std::string& dir,
            std::string* output = nullptr);

// True when setfacl and getfacl are installed and the temporary folder's
// file system keeps an access list; `why` says what is missing otherwise.
bool AccessListsWork(std::string* why);

// True when this process may run programs as another user (root, with
// setpriv); `why` says what is missing otherwise.
bool MayRunAsAnotherUser(std::string* why);

// Lays out `files` in `dir`.
void WriteFiles(const std::string& dir, const std::vector<FileState>& files);

// Every file and folder under `dir`, by relative name ("sub/" for a folder),
// with content and permission bits.
std::map<std::string, FileState> ReadFiles(const std::string& dir);

// Compares the file `path` byte for byte with what `expected` describes
// (its content, `repeat` times) with GoogleTest assertions.
void ExpectContent(const std::string& path, const FileState& expected);

// Checks with GoogleTest assertions that `dir` holds exactly the files
// `after` describes (as CheckRun does after a run).
void CheckFolder(const std::string& dir, const std::vector<FileState>& after);

// Runs one ProgramRun in a fresh folder and checks output, status and the
// files after it with GoogleTest assertions. Every file of the folder must
// be named in `after`; those that must not change are given there with
// their content before the run. Under wine, a run that ended with status 1
// and nothing written, where the row expects otherwise, is made once more
// in a fresh folder: wine now and then ends a process so.
void CheckRun(const std::string& program, const ProgramRun& run);

// CheckRun of `program` for each of `runs` in turn; a run without a time
// limit of its own gets `time_limit` (0: none).
void CheckRuns(const std::string& program, const std::vector<ProgramRun>& runs,
               int time_limit = 0);

// Bytes shown readably in failure messages: printable ASCII as is, others
// as \xNN.
std::string Printable(const std::string& bytes);

// Empty when `got` is `want`; else what tells them apart, bounded whatever
// their sizes: both sizes, the number of the first line that differs and
// a few lines around it from each (each line cut short when long), shown
// as Printable shows them.
std::string BytesDifference(const std::string& want, const std::string& got);

// A GoogleTest failure naming `what` with BytesDifference when `got` is
// not `want`: the report of a large row stays small.
void ExpectSameBytes(const std::string& want, const std::string& got, const std::string& what);

// Text for the rows of run tables.

// The lines of a text, without their line ends.
using Lines = std::vector<std::string>;

// `s` `count` times in a row.
std::string Repeat(const std::string& s, size_t count);

// `lines`, each ended by CR LF.
std::string Dos(const Lines& lines);

// Lines typed at the console, each ended by Enter (LF).
std::string Typed(const Lines& lines);

// The line a program ends with when it aborts with error `number` ("101").
std::string Abort(const std::string& number);

#endif  // TESTING_PROGRAM_RUN_H_
