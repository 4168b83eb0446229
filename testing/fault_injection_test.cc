// Faults injected into every system call of a run, with strace's fault
// injection: first the run is traced to list the system calls it makes,
// then it is repeated once for each occurrence of each call, that call made
// to fail with one error after another, and once more with a signal
// delivered as it is entered (SIGINT, SIGTERM, SIGKILL).
//
// After every run:
// - the files the run must never change hold what they held before;
// - a file being replaced (the .PRO, MERALDIX's output) holds either its old
//   or its complete new content under its own name, and a name that held
//   no file before holds none or the complete new content;
// - nothing else is left in the folder: no temporary, whole or not, but
//   the one a failed replacement leaves complete beside the .PRO; only a
//   SIGKILL, which no process can answer, or a fault in the very calls that
//   remove a temporary may leave one behind, and where the file system
//   makes files without a name (O_TMPFILE) a SIGKILL only between the link
//   that names a complete new file and the rename that puts it in place, or
//   to the DOS QUENTAVO's NAME.PRC, which is named from its start;
// - the exit status is 0 only when the job was done, and never when the
//   job given cannot be done at all (a name given is refused);
// - a run that ends with 0 has put each file it wrote on stable storage
//   before naming it, and its folder after (read from the run's trace);
// - the abort line is written exactly when the exit status is an error
//   number (any status but 0, 1 and 255);
// - the process died of a signal only when that signal was injected.
//
// The tests skip when strace is missing or may not trace (ptrace refused).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testing/file_content.h"
#include "testing/meraldix_expected.h"
#include "testing/program_run.h"
#include "testing/quentavo_expected.h"
#include "testing/sanitizer.h"
#include "textio/dos/textio.h"

namespace {

// One run to break: its command line, standard input and files, and what
// they must or may hold after it.
struct Scenario {
  std::string label = {};
  std::string program = {};
  std::vector<std::string> args = {};
  std::string input = {};
  std::vector<FileState> before = {};
  std::vector<FileState> kept = {};      // never changed, whatever comes
  std::vector<FileState> replaced = {};  // its content before the run (or none), or this one
  std::vector<FileState> done = {};      // what the job leaves; exit 0 only then
  // Complete files a failed run may leave beside the ones above.
  std::vector<FileState> may_stay = {};
  // The status of the run without a fault. kJobNotDone: the job given
  // cannot be done, and no run may exit with 0.
  int status = 0;
  // A Unix command line: statuses 0, 1 and 2, never an abort line.
  bool plain = false;
  // The Unix sort: what standard output holds after an exit 0, and a
  // folder of its temporary files, empty after any run.
  std::optional<std::string> sorted = std::nullopt;
  std::string scratch = {};
  // Its temporary has a name from its start (the DOS QUENTAVO's NAME.PRC),
  // so that a SIGKILL anywhere may leave it.
  bool named_temporary = false;
};

// One fault: the call `syscall` at its `when`th occurrence fails with
// `error`, or gets `signal` delivered on entry. `in_removal`: the call is
// one of those that remove a temporary (its check and its unlink).
// `named_beside`: a complete new file made without a name has its hidden
// name (the calls after the link that gives it, up to the rename that puts
// it in place).
struct Fault {
  std::string syscall = {};
  int when = 0;
  std::string error = {};
  std::string signal = {};
  bool in_removal = false;
  bool named_beside = false;
};

// The text-file layer's first call in every run. The calls before it are
// the C runtime starting the process, which no program can answer; faults
// are injected from this call on.
const char kFirstCallOfTheRun[] = "fcntl(0, F_GETFD)";

// Calls where a fault says nothing about the programs: the end of the
// process, and under the address sanitizer the calls by which its runtime
// maps its own memory, which ends the process by design when one fails.
#ifdef DOSTEXT_UNDER_ASAN
const char* const kNotInjected[] = {"exit_group", "exit", "mmap", "munmap", "mprotect"};
#else
const char* const kNotInjected[] = {"exit_group", "exit"};
#endif

// Calls that never fail with an error number: brk reports a refusal by the
// break it gives back, so an injected error number would only be read as a
// nonsense break; futex, by which threads wait for each other, fails only
// with the interruptions and timeouts the thread library answers itself,
// and the library ends the process on any other error by design. They
// still get the signals.
const char* const kNoErrorNumber[] = {"brk", "futex"};

// ENOENT is left out: a lookup told that nothing is there believes it, and
// the name is then created anew as given (no file is harmed).
const char* const kErrors[] = {"EIO", "ENOSPC", "EACCES", "EINTR"};

struct InjectedSignal {
  const char* name = "";
  int number = 0;
};
const InjectedSignal kSignals[] = {
    {.name = "SIGINT", .number = SIGINT},
    {.name = "SIGTERM", .number = SIGTERM},
    {.name = "SIGKILL", .number = SIGKILL},
};

// The status RunProgram gives a run killed by signal N: 128 + N.
constexpr int kSignalBase = 128;

// Calls with more occurrences than this are broken at the first and last
// few and at evenly spread ones between, to keep the whole under a minute.
constexpr int kEveryOccurrenceUpTo = 16;

// A run that takes longer has hung: it is killed and reported.
constexpr int kTimeLimit = 60;

// The path of strace, or "" when it is not installed.
std::string FindStrace() {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = (folder.empty() ? "." : folder) + "/strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The strace arguments that run `scenario` with `options` before it.
std::vector<std::string> StraceArgs(const std::vector<std::string>& options,
                                    const Scenario& scenario) {
  std::vector<std::string> args = {"-qq"};
  // The leak checker cannot work under a tracer; a sanitizer build would
  // otherwise fail every traced run at its end.
  args.insert(args.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.push_back(scenario.program);
  args.insert(args.end(), scenario.args.begin(), scenario.args.end());
  return args;
}

// The calls of one traced run, in the order made: each call's name and
// which occurrence of that name it is (from 1), and whether it removes a
// file (an unlink, or the call just before it on the same name, which
// checks that the name still reaches the file to remove). Only the calls
// from the layer's first call on are kept.
struct Call {
  std::string name;
  int occurrence = 0;
  bool in_removal = false;
  bool named_beside = false;
};

// True for a trace line of a link that gives a file a hidden name
// (".NAME.xxxxxx").
bool NamesHidden(const std::string& line) {
  if (line.rfind("linkat(", 0) != 0 || line.find(") = 0") == std::string::npos) return false;
  size_t end = line.rfind("\", ");
  size_t start = end == std::string::npos ? end : line.rfind('"', end - 1);
  if (start == std::string::npos) return false;
  const std::string name = line.substr(start + 1, end - start - 1);
  const size_t last = name.rfind('/');
  return name[last == std::string::npos ? 0 : last + 1] == '.';
}

// The name an unlink call of a trace line removes, or "".
std::string UnlinkedName(const std::string& line) {
  const std::string call = "unlink(\"";
  if (line.rfind(call, 0) != 0) return "";
  size_t end = line.find('"', call.size());
  return end == std::string::npos ? "" : line.substr(call.size(), end - call.size());
}

std::vector<Call> TracedCalls(const std::string& strace, const Scenario& scenario) {
  std::string trace_dir = MakeTempDir();
  std::string trace = trace_dir + "/trace";
  std::string dir = MakeTempDir();
  WriteFiles(dir, scenario.before);
  RunResult r = RunProgram(strace, StraceArgs({"-o", trace}, scenario), dir,
                           scenario.input, InputKind::kBytes, -1, -1, kTimeLimit);
  EXPECT_EQ(scenario.status, r.status) << "the run without a fault";
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  bool started = false;
  std::istringstream lines(FileContent(trace).value_or(""));
  std::string line;
  std::string previous;  // the line of the last call kept
  bool named_beside = false;
  while (std::getline(lines, line)) {
    size_t open = line.find('(');
    if (open == std::string::npos || open == 0) continue;
    std::string name = line.substr(0, open);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos)
      continue;  // a signal or exit note
    int occurrence = ++counts[name];
    started = started || line.rfind(kFirstCallOfTheRun, 0) == 0;
    if (!started) continue;
    const std::string removed = UnlinkedName(line);
    const bool removal = !removed.empty();
    if (removal && !calls.empty() &&
        previous.find("\"" + removed + "\"") != std::string::npos)
      calls.back().in_removal = true;
    calls.push_back({name, occurrence, removal, named_beside});
    named_beside = (named_beside && name.rfind("rename", 0) != 0) || NamesHidden(line);
    previous = line;
  }
  EXPECT_TRUE(started) << "no " << kFirstCallOfTheRun << " in the trace";
  RemoveFolder(dir);
  RemoveFolder(trace_dir);
  return calls;
}

// Which of `occurrences` (in order) are broken: all of them up to
// kEveryOccurrenceUpTo, else the first and last few and evenly spread ones
// between.
std::vector<int> Chosen(const std::vector<int>& occurrences) {
  const int count = static_cast<int>(occurrences.size());
  if (count <= kEveryOccurrenceUpTo) return occurrences;
  std::vector<int> chosen;
  const int ends = kEveryOccurrenceUpTo / 4;
  for (int i = 0; i < ends; ++i) chosen.push_back(occurrences[i]);
  const int middle = kEveryOccurrenceUpTo - 2 * ends;
  for (int k = 1; k <= middle; ++k)
    chosen.push_back(occurrences[ends - 1 + k * (count - 2 * ends + 1) / (middle + 1)]);
  for (int i = count - ends; i < count; ++i) chosen.push_back(occurrences[i]);
  return chosen;
}

bool Listed(const std::string& name, const char* const* list, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    if (name == list[i]) return true;
  }
  return false;
}

// Every fault for `calls`: each error and each signal at each chosen
// occurrence of each call.
std::vector<Fault> Faults(const std::vector<Call>& calls) {
  std::map<std::string, std::vector<int>> occurrences;
  std::map<std::pair<std::string, int>, bool> in_removal, named_beside;
  std::vector<std::string> order;
  for (const Call& c : calls) {
    if (occurrences[c.name].empty()) order.push_back(c.name);
    occurrences[c.name].push_back(c.occurrence);
    in_removal[{c.name, c.occurrence}] = c.in_removal;
    named_beside[{c.name, c.occurrence}] = c.named_beside;
  }
  std::vector<Fault> faults;
  for (const std::string& name : order) {
    if (Listed(name, kNotInjected, std::size(kNotInjected))) continue;
    const bool errors = !Listed(name, kNoErrorNumber, std::size(kNoErrorNumber));
    for (int when : Chosen(occurrences[name])) {
      const bool removal = in_removal[{name, when}];
      const bool named = named_beside[{name, when}];
      if (errors) {
        for (const char* e : kErrors)
          faults.push_back({.syscall = name, .when = when, .error = e, .in_removal = removal,
                            .named_beside = named});
      }
      for (const InjectedSignal& s : kSignals)
        faults.push_back({.syscall = name, .when = when, .signal = s.name,
                          .in_removal = removal, .named_beside = named});
    }
  }
  return faults;
}

std::string Describe(const Fault& f) {
  return f.syscall + " #" + std::to_string(f.when) + " " +
         (f.error.empty() ? f.signal : f.error);
}

std::string InjectOption(const Fault& f) {
  return "inject=" + f.syscall + ":" +
         (f.error.empty() ? "signal=" + f.signal : "error=" + f.error) +
         ":when=" + std::to_string(f.when);
}

const FileState* Named(const std::vector<FileState>& files, const std::string& name) {
  for (const FileState& f : files) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

// Every file and folder under `dir` (not followed into folders' links),
// by relative name ("sub/" for a folder).
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& [name, f] : ReadFiles(dir)) names.push_back(name);
  return names;
}

// The content of the ordinary file `path`, or false when there is none.
bool RegularContent(const std::string& path, std::string* content) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::optional<std::string> bytes = FileContent(path);
  if (!bytes) return false;
  *content = std::move(*bytes);
  return true;
}

// The files in `dir` after the run of `scenario` that it names nowhere,
// and that may not stay.
std::vector<std::string> LeftBehind(const Scenario& scenario, const std::string& dir) {
  std::vector<std::string> left;
  std::string content;
  for (const std::string& name : Entries(dir)) {
    if (Named(scenario.before, name) || Named(scenario.kept, name) ||
        Named(scenario.replaced, name) || Named(scenario.done, name))
      continue;
    const FileState* allowed = Named(scenario.may_stay, name);
    if (allowed == nullptr || !RegularContent(dir + "/" + name, &content) ||
        content != allowed->content)
      left.push_back(name);
  }
  return left;
}

// What strace -y shows of one call: its name, its quoted strings, its first
// descriptor and that descriptor's path, and whether it returned 0.
struct TracedCall {
  std::string name;
  std::vector<std::string> quoted;
  std::string fd;
  std::string fd_path;
  bool succeeded = false;
};

TracedCall ParseCall(const std::string& line) {
  TracedCall call;
  const size_t open = line.find('(');
  if (open == std::string::npos) return call;
  call.name = line.substr(0, open);
  for (size_t at = open; at < line.size(); ++at) {
    if (line[at] == '"') {
      std::string text;
      for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] == '\\' && at + 1 < line.size()) text += line[at++];
        text += line[at];
      }
      call.quoted.push_back(text);
    } else if (line[at] == '<' && call.fd_path.empty()) {
      const size_t end = line.find('>', at);
      if (end == std::string::npos) break;
      size_t digits = at;
      while (digits > 0 && std::isdigit(static_cast<unsigned char>(line[digits - 1]))) --digits;
      call.fd = line.substr(digits, at - digits);
      call.fd_path = line.substr(at + 1, end - at - 1);
      at = end;
    }
  }
  const size_t result = line.rfind(" = ");
  call.succeeded = result != std::string::npos && line.compare(result, 4, " = 0") == 0 &&
                   (result + 4 == line.size() || line[result + 4] == ' ');
  return call;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// What a run that ended with 0 did not put on stable storage, read from
// its trace (strace -y, run in `dir`): each file of `done` must have been
// synced after its last change and before the call that gave it its name,
// and its folder synced after that call.
std::string Unsynced(const Scenario& scenario, const std::string& dir, const std::string& trace) {
  char real[PATH_MAX];
  const std::string root = realpath(dir.c_str(), real) ? real : dir;
  std::vector<TracedCall> calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) calls.push_back(ParseCall(line));
  std::string wrong;
  for (const FileState& f : scenario.done) {
    size_t named = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
      const TracedCall& c = calls[i];
      if (!c.succeeded || c.quoted.empty() ||
          !OneOf(c.name, {"rename", "renameat", "renameat2", "link", "linkat"}))
        continue;
      const std::string& to = c.quoted.back();
      if (to == f.name || (to.size() > f.name.size() &&
                           to.compare(to.size() - f.name.size() - 1, std::string::npos,
                                      "/" + f.name) == 0))
        named = i;
    }
    if (named == calls.size()) {
      wrong += " [exit 0, but " + f.name + " was never named from a file beside]";
      continue;
    }
    const TracedCall& naming = calls[named];
    // The file named, by every path it had before: a file made without a
    // name is named through its descriptor's link, maybe first under a
    // hidden name that is then renamed.
    auto source = [&](const TracedCall& c) {
      const std::string& from = c.quoted.front();
      std::string path = c.quoted.size() < 2 || from.empty() ? c.fd_path
                         : from[0] == '/'                    ? from
                                                             : root + "/" + from;
      const std::string by_descriptor = "/proc/self/fd/";
      if (path.compare(0, by_descriptor.size(), by_descriptor) == 0) {
        const std::string fd = path.substr(by_descriptor.size());
        for (const TracedCall& before : calls) {
          if (&before == &c) break;
          if (before.fd == fd) path = before.fd_path;
        }
      }
      return path;
    };
    std::vector<std::string> paths = {source(naming)};
    for (size_t i = named; i-- > 0;) {
      const TracedCall& c = calls[i];
      if (!c.succeeded || c.quoted.empty() || !OneOf(c.name, {"link", "linkat"})) continue;
      const std::string& to = c.quoted.back();
      const std::string target = to[0] == '/' ? to : root + "/" + to;
      if (std::find(paths.begin(), paths.end(), target) != paths.end())
        paths.push_back(source(c));
    }
    bool synced = false;
    for (size_t i = 0; i < named; ++i) {
      const TracedCall& c = calls[i];
      if (std::find(paths.begin(), paths.end(), c.fd_path) == paths.end()) continue;
      if (OneOf(c.name, {"fsync", "fdatasync"})) {
        synced = c.succeeded;
      } else if (OneOf(c.name, {"write", "writev", "pwrite64", "pwritev", "pwritev2",
                                "ftruncate", "fallocate", "fchmod", "fchown", "fsetxattr",
                                "fremovexattr"})) {
        synced = false;
      }
    }
    if (!synced) wrong += " [exit 0, but " + f.name + " was not synced before it was named]";
    // The output's own folder, by its path: a sync of another folder (the
    // working folder) does not count.
    const size_t slash = f.name.rfind('/');
    const std::string folder =
        slash == std::string::npos ? root : root + "/" + f.name.substr(0, slash);
    const std::string folder_shown = slash == std::string::npos ? "." : f.name.substr(0, slash);
    bool folder_synced = false;
    for (size_t i = named + 1; i < calls.size(); ++i) {
      const TracedCall& c = calls[i];
      folder_synced = folder_synced || (c.succeeded && c.fd_path == folder &&
                                        OneOf(c.name, {"fsync", "fdatasync"}));
    }
    if (!folder_synced)
      wrong += " [exit 0, but " + f.name + "'s folder " + folder_shown +
               " was not synced after it was named]";
  }
  return wrong;
}

// The status of a Unix command line that met trouble.
constexpr int kProgramTrouble = 2;

// True when the folder `dir`'s file system makes files without a name, so
// that a new file being written has none.
bool MakesUnnamedFiles(const std::string& dir) {
  const int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// True when nothing can remove a temporary under `fault`: a fault in the
// calls that remove it, or SIGKILL, which no process can answer, while a
// temporary has a name: where files are made without one (`unnamed`) only
// between the link that names a complete one and the rename, or in a
// scenario whose temporary is named from the start.
bool MayLeaveATemporary(const Scenario& scenario, const Fault& fault, bool unnamed) {
  if (fault.in_removal) return true;
  if (fault.signal != "SIGKILL") return false;
  return !unnamed || scenario.named_temporary || fault.named_beside;
}

// Names in the folder `dir`/`scratch` other than "." and "..".
std::string LeftIn(const std::string& dir, const std::string& scratch) {
  std::string left;
  for (const auto& [name, f] : ReadFiles(dir + "/" + scratch)) left += " " + name;
  return left;
}

// What is wrong after the run of `scenario` under `fault`; empty when all
// holds.
std::string Violations(const Scenario& scenario, const Fault& fault,
                       const std::string& dir, const RunResult& r, const std::string& trace) {
  std::string wrong;
  std::string content;
  if (!scenario.scratch.empty()) {
    const std::string left = LeftIn(dir, scenario.scratch);
    if (!left.empty()) wrong += " [temporary files left:" + left + "]";
  }
  for (const FileState& f : scenario.kept) {
    if (!RegularContent(dir + "/" + f.name, &content) || content != f.content)
      wrong += " [" + f.name + " changed]";
  }
  for (const FileState& f : scenario.replaced) {
    const FileState* old = Named(scenario.before, f.name);
    struct stat st;
    const bool there = lstat((dir + "/" + f.name).c_str(), &st) == 0;
    if (!there && old == nullptr) continue;  // the name stays free
    if (!RegularContent(dir + "/" + f.name, &content)) {
      wrong += " [" + f.name + " gone]";
    } else if (content != f.content && (old == nullptr || content != old->content)) {
      wrong += " [" + f.name + " damaged]";
    }
  }
  if (!MayLeaveATemporary(scenario, fault, MakesUnnamedFiles(dir))) {
    for (const std::string& name : LeftBehind(scenario, dir)) wrong += " [" + name + " left behind]";
  }
  // RunProgram gives 128 + N for a run killed by signal N; the programs
  // themselves never exit with such a number.
  int killed_by = 0;
  for (const InjectedSignal& s : kSignals) {
    if (r.status == kSignalBase + s.number) killed_by = s.number;
  }
  if (killed_by != 0) {
    bool injected = false;
    for (const InjectedSignal& s : kSignals)
      injected = injected || (s.number == killed_by && fault.signal == s.name);
    if (!injected) wrong += " [killed by signal " + std::to_string(killed_by) + "]";
    return wrong;
  }
  if (r.status == 0 && scenario.status == kJobNotDone)
    wrong += " [exit 0, but the job given cannot be done]";
  if (r.status == 0) {
    for (const FileState& f : scenario.done) {
      if (!RegularContent(dir + "/" + f.name, &content) || content != f.content)
        wrong += " [exit 0, but " + f.name + " does not hold the result]";
    }
    wrong += Unsynced(scenario, dir, trace);
  }
  if (scenario.plain) {
    if (r.status > kProgramTrouble) wrong += " [status " + std::to_string(r.status) + "]";
    if (r.status == 0 && scenario.sorted && (r.output != *scenario.sorted || !r.error.empty()))
      wrong += " [exit 0, but the output is not the sorted lines alone]";
    if (r.status == kProgramTrouble && r.error.empty()) wrong += " [status 2 without a message]";
    if (r.output.find("Runtime error ") != std::string::npos) wrong += " [an abort line]";
    return wrong;
  }
  const bool error_number = r.status != 0 && r.status != kJobNotDone &&
                            r.status != kBreakStatus;
  const size_t at = r.output.find("Runtime error ");
  if (error_number) {
    std::string number = std::to_string(r.status);
    number.insert(0, 3 - std::min<size_t>(3, number.size()), '0');
    const std::string line = Abort(number);
    if (r.output.size() < line.size() ||
        r.output.compare(r.output.size() - line.size(), line.size(), line) != 0)
      wrong += " [status " + std::to_string(r.status) + " without its abort line]";
  } else if (at != std::string::npos) {
    wrong += " [status " + std::to_string(r.status) + " after an abort line]";
  }
  return wrong;
}

// Runs `scenario` under every fault and checks the invariants after each.
void BreakEveryCall(const Scenario& scenario) {
  SCOPED_TRACE(scenario.label);
  const std::string strace = FindStrace();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian package strace)";
  RunResult probe = RunProgram(strace, {"-qq", "-o", "/dev/null", "--", "/bin/true"},
                               "/", "", InputKind::kDevNull, -1, -1, kTimeLimit);
  if (probe.status != 0) GTEST_SKIP() << "strace may not trace here (ptrace not permitted)";

  const std::vector<Fault> faults = Faults(TracedCalls(strace, scenario));
  ASSERT_FALSE(faults.empty()) << "no system call traced";
  int failures = 0;
  int leaving = 0;
  const std::string trace_dir = MakeTempDir();
  const std::string trace = trace_dir + "/trace";
  for (const Fault& fault : faults) {
    std::string dir = MakeTempDir();
    WriteFiles(dir, scenario.before);
    RunResult r = RunProgram(strace, StraceArgs({"-y", "-o", trace, "-e", InjectOption(fault)}, scenario),
                             dir, scenario.input, InputKind::kBytes, -1, -1, kTimeLimit,
                             scenario.plain);
    std::string wrong = Violations(scenario, fault, dir, r, FileContent(trace).value_or(""));
    if (!wrong.empty()) {
      ADD_FAILURE() << Describe(fault) << ": status " << r.status << wrong << "\n"
                    << Printable(r.output.substr(r.output.size() > 200 ? r.output.size() - 200 : 0));
      ++failures;
    }
    if (MayLeaveATemporary(scenario, fault, MakesUnnamedFiles(dir)) &&
        !LeftBehind(scenario, dir).empty())
      ++leaving;
    RemoveFolder(dir);
  }
  std::cout << scenario.label << ": " << faults.size() << " faults injected, "
            << failures << " broke an invariant, " << leaving
            << " (SIGKILL or in a removal) left a temporary\n";
  RemoveFolder(trace_dir);
}

// ---------------------------------------------------------------------------
// MERALDIX

const FileState kSortedOut = {"OUT.TXT", Dos(kFruitSorted)};
const FileState kTypedOut = {"out.txt", Dos(kFruitSorted)};

// The output name holds nothing or the whole sorted text.
TEST(MeraldixFaults, BothNamesGiven) {
  BreakEveryCall({.label = "meraldix in.txt out.txt",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "out.txt"},
                  .before = {kFruitIn},
                  .kept = {kFruitIn},
                  .replaced = {kSortedOut},
                  .done = {kSortedOut}});
}

// The existing output holds its old bytes or the whole sorted text.
TEST(MeraldixFaults, OutputReplacesAFileOfOtherCase) {
  BreakEveryCall({.label = "meraldix in.txt out.txt over an existing out.txt",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "out.txt"},
                  .before = {kFruitIn, {"out.txt", "old\r\n"}},
                  .kept = {kFruitIn},
                  .replaced = {kTypedOut},
                  .done = {kTypedOut}});
}

// A run that never writes its output: the existing one keeps its bytes.
TEST(MeraldixFaults, TooManyLinesOverAnExistingOutput) {
  const FileState too_many = {"in.txt", Repeat("line\r\n", 5000)};
  const FileState old = {"OUT.TXT", "old\r\n"};
  BreakEveryCall({.label = "meraldix in.txt out.txt, 5000 lines, over an existing OUT.TXT",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "out.txt"},
                  .before = {too_many, old},
                  .kept = {too_many, old},
                  .status = kJobNotDone});
}

// Output names that reach the input: the input is never emptied, whatever
// call fails (the status call comparing the two files, the folder read that
// finds "IN.TXT" as in.txt), and the name typed after is used; the job
// given is not done as given.
TEST(MeraldixFaults, OutputSpelledWithDotSlash) {
  BreakEveryCall({.label = "meraldix in.txt ./IN.TXT",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "./IN.TXT"},
                  .input = Typed({"out.txt"}),
                  .before = {kFruitIn},
                  .kept = {kFruitIn},
                  .replaced = {kTypedOut},
                  .status = kJobNotDone});
}

TEST(MeraldixFaults, OutputIsASymbolicLinkToTheInput) {
  BreakEveryCall({.label = "meraldix in.txt sym.txt, sym.txt a link to in.txt",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "sym.txt"},
                  .input = Typed({"out.txt"}),
                  .before = {kFruitIn, {.name = "sym.txt", .link_to = "in.txt", .symbolic = true}},
                  .kept = {kFruitIn},
                  .replaced = {kTypedOut},
                  .status = kJobNotDone});
}

TEST(MeraldixFaults, OutputIsAHardLinkToTheInput) {
  BreakEveryCall({.label = "meraldix in.txt link.txt, link.txt a hard link to in.txt",
                  .program = MERALDIX_PATH,
                  .args = {"in.txt", "link.txt"},
                  .input = Typed({"out.txt"}),
                  .before = {kFruitIn, {.name = "link.txt", .link_to = "in.txt"}},
                  .kept = {kFruitIn, {"link.txt", Dos(kFruit)}},
                  .replaced = {kTypedOut},
                  .status = kJobNotDone});
}

// 30000 lines "line N" and a filler in a scrambled order, as in.txt, and
// sorted: more than the least buffer holds, in chunks of too few lines for
// a second thread, merged with the runs read ahead on threads of their own.
std::vector<std::string> ScrambledList() {
  constexpr long long kCount = 30000;
  const std::string filler(40, '.');
  std::vector<std::string> lines;
  for (long long i = kCount - 1; i >= 0; --i)
    lines.push_back("line " + std::to_string(i * 7919 % kCount) + filler);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

FileState ScrambledLines() { return {"in.txt", Joined(ScrambledList())}; }

std::string SortedLines() {
  std::vector<std::string> lines = ScrambledList();
  std::sort(lines.begin(), lines.end());
  return Joined(lines);
}

// The Unix command line sorting in a buffer of 1K: runs written to
// scratch files and merged. A full disk, a failed read and a signal at each
// step: the input never changes, no temporary file is left, and the status
// tells the truth.
TEST(MeraldixFaults, UnixExternalMerge) {
  const FileState in = ScrambledLines();
  const std::string sorted_text = SortedLines();
  BreakEveryCall({.label = "meraldix -S 1K -T tmp in.txt",
                  .program = MERALDIX_PATH,
                  .args = {"-S", "1K", "-T", "tmp", "in.txt"},
                  .before = {in, {"tmp/"}},
                  .kept = {in},
                  .plain = true,
                  .sorted = sorted_text,
                  .scratch = "tmp"});
}

// The same, written with -o onto its own input: the input holds its old
// lines or the sorted ones, nothing else is left.
TEST(MeraldixFaults, UnixExternalMergeOntoItsInput) {
  BreakEveryCall({.label = "meraldix -S 1K -T tmp -o in.txt in.txt",
                  .program = MERALDIX_PATH,
                  .args = {"-S", "1K", "-T", "tmp", "-o", "in.txt", "in.txt"},
                  .before = {ScrambledLines(), {"tmp/"}},
                  .replaced = {{"in.txt", SortedLines()}},
                  .done = {{"in.txt", SortedLines()}},
                  .plain = true,
                  .sorted = "",
                  .scratch = "tmp"});
}

// Over 4 MiB of lines, as in.txt, read on threads in pieces at once, its
// records' room address space only: a failed read, map or thread at each
// step, and the output holds the sorted lines or what it held.
TEST(MeraldixFaults, UnixInputReadOnThreads) {
  std::vector<std::string> lines;
  constexpr long long kCount = 200000;
  for (long long i = kCount - 1; i >= 0; --i)
    lines.push_back("line " + std::to_string(i * 7919 % kCount) + " of a file read on threads");
  const FileState in = {"in.txt", Joined(lines)};
  std::sort(lines.begin(), lines.end());
  const std::string sorted = Joined(lines);
  BreakEveryCall({.label = "meraldix --parallel=4 -o out.txt in.txt (read on threads)",
                  .program = MERALDIX_PATH,
                  .args = {"--parallel=4", "-o", "out.txt", "in.txt"},
                  .before = {in, {"out.txt", "old\n"}},
                  .kept = {in},
                  .replaced = {{"out.txt", sorted}},
                  .done = {{"out.txt", sorted}},
                  .plain = true,
                  .sorted = ""});
}

// A new output in a folder of its own, beside the working folder: a run
// that ends with 0 has synced that folder, not the working one.
TEST(MeraldixFaults, UnixOutputInAFolderOfItsOwn) {
  const std::string in = "pear\nApple\nfig\n";
  const std::string sorted = "Apple\nfig\npear\n";
  BreakEveryCall({.label = "meraldix -o sub/out.txt in.txt",
                  .program = MERALDIX_PATH,
                  .args = {"-o", "sub/out.txt", "in.txt"},
                  .before = {{"in.txt", in}, {"sub/"}},
                  .kept = {{"in.txt", in}},
                  .replaced = {{"sub/out.txt", sorted}},
                  .done = {{"sub/out.txt", sorted}},
                  .plain = true,
                  .sorted = ""});
}

// Two sorted halves of the scrambled list merged with -m onto the first:
// it holds its old lines or the merged ones, the second is never touched.
TEST(MeraldixFaults, UnixMergeOntoAnInput) {
  const std::vector<std::string> lines = ScrambledList();
  std::vector<std::string> first(lines.begin(), lines.begin() + lines.size() / 2);
  std::vector<std::string> second(lines.begin() + lines.size() / 2, lines.end());
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  const FileState a = {"a.txt", Joined(first)};
  const FileState b = {"b.txt", Joined(second)};
  BreakEveryCall({.label = "meraldix -m -o a.txt a.txt b.txt",
                  .program = MERALDIX_PATH,
                  .args = {"-m", "-o", "a.txt", "a.txt", "b.txt"},
                  .before = {a, b},
                  .kept = {b},
                  .replaced = {{"a.txt", SortedLines()}},
                  .done = {{"a.txt", SortedLines()}},
                  .plain = true,
                  .sorted = ""});
}

// ---------------------------------------------------------------------------
// QUENTAVO

// Whatever call fails or whatever signal comes, FOO.PRO holds its old bytes
// or the complete new ones, and status 0 means the new ones; a temporary is
// left only complete, after a failed replacement.
TEST(QuentavoFaults, RewriteAnsweredYes) {
  BreakEveryCall({.label = "quentavo FOO, answered Y",
                  .program = QUENTAVO_PATH,
                  .args = {"FOO"},
                  .input = Typed({"y"}),
                  .before = {{"FOO.PRO", kWrong}},
                  .replaced = {{"FOO.PRO", kFixed}},
                  .done = {{"FOO.PRO", kFixed}},
                  .may_stay = {{"FOO.PRC", kFixed}},
                  .named_temporary = true});
}

TEST(QuentavoFaults, UnixFix) {
  BreakEveryCall({.label = "quentavo --fix FOO.PRO",
                  .program = QUENTAVO_PATH,
                  .args = {"--fix", "FOO.PRO"},
                  .before = {{"FOO.PRO", kWrong}},
                  .replaced = {{"FOO.PRO", kFixed}},
                  .done = {{"FOO.PRO", kFixed}},
                  .plain = true});
}

}  // namespace
