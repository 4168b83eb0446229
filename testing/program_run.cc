#include "testing/program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "testing/file_content.h"
#include "testing/sanitizer.h"
#include "textio/host/code_page_437.h"

namespace {

// A pipe may take only part of the bytes at once, so the loop goes on from `done`. The callers
// have SIGPIPE ignored beforehand; otherwise a reader that has gone would end this process instead
// of making write() fail.
void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the child closed its input early
    }
    done += static_cast<size_t>(n);
  }
}

// The user and group ids `owner` names ("user", with that user's group, or
// "user:group"); false when there is no such user or group.
bool OwnerIds(const std::string& owner, uid_t* user, gid_t* group) {
  const size_t colon = owner.find(':');
  // Without a colon `colon` is npos, and substr then takes the whole string as the user's name.
  const std::string user_name = owner.substr(0, colon);
  const passwd* pw = getpwnam(user_name.c_str());
  if (pw == nullptr) return false;
  *user = pw->pw_uid;
  *group = pw->pw_gid;
  if (colon == std::string::npos) return true;
  // The word "struct" is needed here, since the parameter `group` hides the type of that name.
  const struct group* gr = getgrnam(owner.substr(colon + 1).c_str());
  if (gr == nullptr) return false;
  *group = gr->gr_gid;
  return true;
}

// The access list of `path`, one entry to a line as getfacl shows it with
// numeric ids and without comments; "" when it cannot be read.
std::string AccessList(const std::string& path) {
  std::string shown;
  if (RunTool({"getfacl", "--omit-header", "--no-effective", "--numeric", "--absolute-names",
               "--", path},
              "/", &shown) != 0)
    return "";
  std::string entries;
  std::istringstream lines(shown);
  // Blank lines, such as the one getfacl prints after its list, are dropped. The result is then
  // exactly the entries with one newline after each, the form ExpectAttributes compares with.
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) entries += line + "\n";
  }
  return entries;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& between) {
  std::string joined;
  // The separator depends on whether `joined` holds anything yet, so "a" and "b" with "," give
  // "a,b" and an empty list gives "".
  for (const std::string& part : parts) joined += (joined.empty() ? "" : between) + part;
  return joined;
}

// The extended attributes of `path` in the "user." namespace (not
// following a link), name to value.
std::map<std::string, std::string> UserAttributes(const std::string& path) {
  std::map<std::string, std::string> attributes;
  // Linux gives at most 64 KiB for a list of names or for one value, so a buffer of that size
  // saves asking for the size first.
  std::string names(65536, '\0');
  ssize_t size = llistxattr(path.c_str(), names.data(), names.size());
  // The names come one after another, each ended by a zero byte, so a name's size plus one leads
  // to the next. A failed call gives a negative size and the loop is not entered, which leaves the
  // map empty.
  for (size_t at = 0; size > 0 && at < static_cast<size_t>(size);) {
    const std::string name = names.c_str() + at;
    at += name.size() + 1;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    if (name.rfind("user.", 0) != 0) continue;
    std::string value(65536, '\0');
    ssize_t got = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    // An attribute that is listed but cannot be read stays in the map with an empty value.
    value.resize(got < 0 ? 0 : static_cast<size_t>(got));
    attributes[name] = value;
  }
  return attributes;
}

// Gives the file `path` (as `f` describes it) its owner, permission bits,
// access list and extended attributes, in that order: a change of owner
// clears set-id bits, and the access list sets the group bits.
void GiveAttributes(const std::string& path, const FileState& f) {
  if (!f.owner.empty()) {
    uid_t user = 0;
    gid_t group = 0;
    // lchown changes a symbolic link itself, where chown would change the file it points to.
    if (!OwnerIds(f.owner, &user, &group) || lchown(path.c_str(), user, group) != 0)
      ADD_FAILURE() << "cannot give " << f.name << " the owner " << f.owner;
  }
  // chmod follows links, so for a link it would change the target's bits. For files and folders it
  // also sets the exact mode, whatever the umask took away when they were created.
  if (f.mode && f.link_to.empty()) chmod(path.c_str(), f.mode);
  if (!f.acl.empty() &&
      RunTool({"setfacl", "--set", Joined(f.acl, ","), "--", path}, "/") != 0)
    ADD_FAILURE() << "cannot give " << f.name << " its access list";
  for (const auto& [name, value] : f.xattrs) {
    if (lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
      ADD_FAILURE() << "cannot give " << f.name << " " << name << ": " << std::strerror(errno);
  }
}

// Compares what the file `path` has beside its content with what `f`
// describes, where `f` sets it.
void ExpectAttributes(const std::string& path, const FileState& f) {
  struct stat st;
  // CheckFolder reports a missing name itself and calls this only for names it has found, so a
  // failure here adds no second message.
  if (lstat(path.c_str(), &st) != 0) return;
  if (!f.owner.empty()) {
    uid_t user = 0;
    gid_t group = 0;
    if (!OwnerIds(f.owner, &user, &group)) {
      ADD_FAILURE() << "no such owner: " << f.owner;
    } else {
      EXPECT_EQ(user, st.st_uid) << "owner of " << f.name;
      EXPECT_EQ(group, st.st_gid) << "group of " << f.name;
    }
  }
  if (!f.acl.empty()) {
    // GiveAttributes joins the same entries with commas for setfacl; getfacl shows them one to a
    // line. The comparison is of plain text, so a row must write its entries with numeric ids and
    // in getfacl's order.
    EXPECT_EQ(Joined(f.acl, "\n") + "\n", AccessList(path)) << "access list of " << f.name;
  }
  if (!f.xattrs.empty()) {
    // The whole maps are compared, so an extra "user." attribute on the file fails too, and a row
    // can expect names of that namespace only.
    EXPECT_EQ(f.xattrs, UserAttributes(path)) << "extended attributes of " << f.name;
  }
}

// The first of the usual places of host tool `name` where it is, or "".
std::string HostTool(const std::string& name) {
  // PATH plays no part; the first folder in this order that has an executable of that name wins.
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

// Files read whole to be compared; larger ones compared a block at a time,
// told by the place of the first difference.
constexpr long kShownWhole = 1 << 20;

// Walks the tree below `root`, keyed by the path relative to it. Folders get a trailing "/", as in
// the test tables, so that found and expected names can be matched directly. Links are recorded
// and not followed, which also keeps the walk from running in circles. Without `with_content`
// large files are not loaded.
void Collect(const std::string& root, const std::string& rel,
             std::map<std::string, FileState>& files, bool with_content) {
  std::string path = rel.empty() ? root : root + "/" + rel;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string rel_name = rel.empty() ? name : rel + "/" + name;
    std::string full = root + "/" + rel_name;
    struct stat st;
    if (lstat(full.c_str(), &st) != 0) continue;
    FileState f;
    // Keeps the permission bits with the set-id and sticky bits, and drops the file type.
    f.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      f.name = rel_name + "/";
      files[f.name] = f;
      Collect(root, rel_name, files, with_content);
    } else {
      f.name = rel_name;
      if (S_ISREG(st.st_mode) && with_content) f.content = FileContent(full).value_or("");
      if (S_ISLNK(st.st_mode)) {
        // For a link st_size is the length of its target. readlink adds no ending zero, so the
        // target is taken by the returned count.
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        ssize_t n = readlink(full.c_str(), target.data(), target.size());
        if (n > 0) f.link_to.assign(target.data(), static_cast<size_t>(n));
        // Only symbolic links are marked; a second hard link to a file is found as an ordinary
        // file with its content.
        f.symbolic = true;
      }
      files[f.name] = f;
    }
  }
  closedir(d);
}

// Writes `content` `repeat` times in a row to `out`, a block at a time.
void WriteRepeated(std::ofstream& out, const std::string& content, long repeat) {
  // A `repeat` of 0 or less leaves the file empty. The test for empty content also keeps the
  // division below from dividing by zero.
  if (repeat <= 1 || content.empty()) {
    if (repeat >= 1) out << content;
    return;
  }
  // For content of 10 bytes a block holds 6553 copies, so 100000 repeats are written as 15 blocks
  // and 1705 single copies. Content larger than 65536 bytes gives blocks of one copy.
  long per_block = std::max(1L, 65536L / static_cast<long>(content.size()));
  std::string block;
  for (long i = 0; i < per_block; ++i) block += content;
  long left = repeat;
  for (; left >= per_block; left -= per_block) out << block;
  for (; left > 0; --left) out << content;
}

// The child's standard output, read until its end, `limit` bytes (then the
// pipe is closed) or `deadline`.
std::string ReadOutput(int fd, long limit,
                       std::chrono::steady_clock::time_point deadline,
                       bool timed) {
  std::string output;
  char buf[65536];
  for (;;) {
    // A negative limit means none. The last read may go past the limit, and the cut after the loop
    // removes the excess: with a limit of 100 and a first read of 4096 bytes, 100 remain.
    if (limit >= 0 && static_cast<long>(output.size()) >= limit) break;
    if (timed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // Tested before poll(), which would take a negative time as leave to wait for ever.
      if (left.count() <= 0) break;
      pollfd p = {fd, POLLIN, 0};
      int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A count of 0 is the end of the output. It comes only when every copy of the pipe's write end
    // is closed, those of processes started by the child included.
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  if (limit >= 0 && static_cast<long>(output.size()) > limit) {
    output.resize(static_cast<size_t>(limit));
  }
  return output;
}

// Waits for `pid`, killing it once `deadline` has passed.
int WaitOrKill(pid_t pid, std::chrono::steady_clock::time_point deadline,
               bool timed, struct rusage* usage) {
  int status = 0;
  if (timed) {
    for (;;) {
      // wait4 has no time limit of its own, so the child is asked for every 5 ms without blocking.
      // It also gives the resource use of this one child, which waitpid would not.
      pid_t done = wait4(pid, &status, WNOHANG, usage);
      if (done == pid) return status;
      if (done < 0 && errno != EINTR) return status;
      if (std::chrono::steady_clock::now() >= deadline) {
        ADD_FAILURE() << "the run did not end in time: killed";
        kill(pid, SIGKILL);
        // The wait below still has to collect the killed child. Its status then shows signal 9,
        // which StatusOf turns into 137.
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  while (wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
  }
  return status;
}

// The Windows program matching `program`: the same place in the Windows
// build folder, with ".exe".
std::string WindowsProgram(const std::string& program) {
  size_t name = program.rfind('/');
  // Looks for the slash before the last one, so that the tail keeps one folder:
  // "/b/sorter/meraldix" gives "/sorter/meraldix". The test for 0 keeps name - 1 from wrapping
  // round to a search of the whole string.
  size_t folder = name == 0 || name == std::string::npos
                      ? std::string::npos
                      : program.rfind('/', name - 1);
  std::string tail = folder == std::string::npos ? program : program.substr(folder);
  // ProgramCommand calls this only when UnderWine() holds, so the variable is set; std::string
  // cannot be built from a null pointer.
  return std::getenv("DOSTEXT_WINDOWS_BUILD") + tail + ".exe";
}

// The names of `files` as they appear on disk under wine.
std::vector<FileState> WithUtf8Names(std::vector<FileState> files) {
  // `files` is a copy, so the caller's table keeps its code page 437 names. The content is left as
  // it is, since the programs read and write it as bytes.
  for (FileState& f : files) {
    f.name = CodePage437ToUtf8(f.name);
    f.link_to = CodePage437ToUtf8(f.link_to);
  }
  return files;
}

// True when a file of `files` has an owner, access list or extended
// attributes laid out or compared.
bool WithPosixAttributes(const std::vector<FileState>& files) {
  for (const FileState& f : files) {
    if (!f.owner.empty() || !f.acl.empty() || !f.xattrs.empty()) return true;
  }
  return false;
}

// Why a row cannot be run under wine; empty when it can.
std::string WhyNotUnderWine(const ProgramRun& run) {
  if (!run.windows_differs.empty()) return run.windows_differs;
  if (!run.user.empty()) return "the run is started as another user by setpriv";
  if (WithPosixAttributes(run.before) || WithPosixAttributes(run.after))
    return "owners, access lists and extended attributes are POSIX ones";
  if (run.file_size_limit >= 0)
    return "the file-size limit's signal ends the wine loader itself";
  if (run.input_kind == InputKind::kClosed)
    return "wine puts a file of its own where standard input was closed";
  if (run.input_kind == InputKind::kFolder)
    return "a folder as standard input is a POSIX descriptor";
  if (run.output_closed)
    return "wine puts a file of its own where standard output was closed";
  if (!run.strace.empty()) return "a system call made to fail by strace";
  return "";
}

// Why a row made under strace cannot be run here; empty when it can.
std::string WhyNotTraced() {
  // Being static, the answer is worked out once in a test process and kept, so the trial run below
  // is not repeated for each row.
  static const std::string why = [] {
    if (kUnderAddressSanitizer)
      return std::string("the address sanitizer's runtime makes calls of its own, which a made "
                         "failure may hit");
    const std::string strace = HostTool("strace");
    if (strace.empty()) return std::string("strace is not installed (Debian package strace)");
    // An installed strace may still be refused the right to trace, so a trial run of /bin/true
    // decides.
    if (RunProgram(strace, {"-qq", "-o", "/dev/null", "--", "/bin/true"}, "/", "",
                   InputKind::kDevNull, -1, -1, 30)
            .status != 0)
      return std::string("strace may not trace here (ptrace not permitted)");
    return std::string();
  }();
  return why;
}

// In a child: starts `program` with `args` (under wine, its Windows
// build), never returning.
[[noreturn]] void ExecProgram(const std::string& program,
                              const std::vector<std::string>& args) {
  const std::vector<std::string> command = ProgramCommand(program, args);
  std::vector<char*> argv;
  // These pointers lead into the strings of `command`, which must therefore stay alive and
  // unchanged until execv.
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Both callers have changed folder by now, so a relative program path would be looked up from
  // the run's folder. PATH is not searched.
  execv(argv[0], argv.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from the
  // test process, which exit() would run and write out a second time. The value 127 is what a
  // shell gives for a command it cannot find.
  _exit(127);
}

}  // namespace

bool UnderWine() {
  const char* wine = std::getenv("DOSTEXT_WINE");
  const char* build = std::getenv("DOSTEXT_WINDOWS_BUILD");
  // Both variables are needed, and one that is set but empty counts as not set.
  return wine != nullptr && *wine != '\0' && build != nullptr && *build != '\0';
}

std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& args) {
  std::vector<std::string> command;
  if (UnderWine()) {
    command.push_back(std::getenv("DOSTEXT_WINE"));
    command.push_back(WindowsProgram(program));
    // Arguments get the same conversion as the names of the files laid out, so that a file named
    // on the command line is found on disk.
    for (const std::string& a : args) command.push_back(CodePage437ToUtf8(a));
  } else {
    command.push_back(program);
    command.insert(command.end(), args.begin(), args.end());
  }
  return command;
}

void ExpectContent(const std::string& path, const FileState& expected) {
  const long repeat = expected.repeat < 1 ? 0 : expected.repeat;
  const long want_size = static_cast<long>(expected.content.size()) * repeat;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "cannot read " << path;
    return;
  }
  if (want_size <= kShownWhole && st.st_size <= kShownWhole) {
    std::string want;
    for (long i = 0; i < repeat; ++i) want += expected.content;
    ExpectSameBytes(want, FileContent(path).value_or(""), "content of " + expected.name);
    return;
  }
  EXPECT_EQ(want_size, static_cast<long>(st.st_size)) << "size of " << expected.name;
  std::ifstream in(path, std::ios::binary);
  const std::string& unit = expected.content;
  std::vector<char> buf(1 << 16);
  long at = 0;
  while (in && at < want_size) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    long got = static_cast<long>(in.gcount());
    for (long k = 0; k < got && at < want_size; ++k, ++at) {
      const size_t in_unit = static_cast<size_t>(at % static_cast<long>(unit.size()));
      if (buf[static_cast<size_t>(k)] != unit[in_unit]) {
        ADD_FAILURE() << "content of " << expected.name << " differs at byte " << at;
        return;
      }
    }
  }
}

std::string Printable(const std::string& bytes) {
  std::string out;
  // The bytes must be unsigned: as negative numbers, those from 0x80 up would miss the two-digit
  // form below.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      // Doubling the backslash keeps the result unambiguous: a real carriage return shows as \x0D,
      // while those four characters in the text show as \\x0D.
      out += "\\\\";
    } else if (c == '\n') {
      // The real line break after the visible one lets a failure message compare the texts line by
      // line.
      out += "\\n\n";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

namespace {

// The lines shown on each side of the first that differs, and the most
// bytes of a line shown.
constexpr size_t kLinesAround = 3;
constexpr size_t kShownLineBytes = 200;

// Where each line of `bytes` starts, and past its end.
std::vector<size_t> LineStarts(const std::string& bytes) {
  std::vector<size_t> starts = {0};
  for (size_t at = bytes.find('\n'); at != std::string::npos; at = bytes.find('\n', at + 1))
    starts.push_back(at + 1);
  if (starts.back() != bytes.size()) starts.push_back(bytes.size());
  return starts;
}

// Lines `first` to `last` (from 0, those there are) of `bytes`, numbered
// from 1, each cut short at kShownLineBytes.
std::string ShownLines(const std::string& bytes, size_t first, size_t last) {
  const std::vector<size_t> starts = LineStarts(bytes);
  std::string shown;
  for (size_t line = first; line <= last && line + 1 < starts.size(); ++line) {
    const size_t length = starts[line + 1] - starts[line];
    std::string text = Printable(bytes.substr(starts[line], std::min(length, kShownLineBytes)));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    shown += "  " + std::to_string(line + 1) + ": " + text +
             (length > kShownLineBytes ? "... (" + std::to_string(length) + " bytes)" : "") + "\n";
  }
  return shown;
}

}  // namespace

std::string BytesDifference(const std::string& want, const std::string& got) {
  if (want == got) return "";
  size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  const size_t line = static_cast<size_t>(std::count(want.begin(), want.begin() + static_cast<long>(at), '\n'));
  const size_t first = line > kLinesAround ? line - kLinesAround : 0;
  return "expected " + std::to_string(want.size()) + " bytes, got " + std::to_string(got.size()) +
         "; the first difference at byte " + std::to_string(at) + ", in line " +
         std::to_string(line + 1) + "\nexpected:\n" + ShownLines(want, first, line + kLinesAround) +
         "got:\n" + ShownLines(got, first, line + kLinesAround);
}

void ExpectSameBytes(const std::string& want, const std::string& got, const std::string& what) {
  if (want != got) ADD_FAILURE() << what << ": " << BytesDifference(want, got);
}

// Entries are made in list order and no parent folder is created on the way, so a folder must
// stand before the files in it. A name ending in "/" makes a folder.
void WriteFiles(const std::string& dir, const std::vector<FileState>& files) {
  for (const FileState& f : files) {
    if (!f.link_to.empty()) continue;  // links once their targets exist
    std::string path = dir + "/" + f.name;
    if (!f.name.empty() && f.name.back() == '/') {
      mkdir(path.c_str(), f.mode ? f.mode : 0755);
      GiveAttributes(path, f);
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    WriteRepeated(out, f.content, f.repeat);
    // The buffered bytes must be written out before the attributes are set, because a later write
    // can clear set-id bits and would fail to be covered by them.
    out.close();
    GiveAttributes(path, f);
  }
  for (const FileState& f : files) {
    if (f.link_to.empty()) continue;
    std::string path = dir + "/" + f.name;
    // A symbolic target is stored as given and is read relative to the link's own folder, while a
    // hard link's target is a name below `dir`.
    int made = f.symbolic ? symlink(f.link_to.c_str(), path.c_str())
                          : link((dir + "/" + f.link_to).c_str(), path.c_str());
    if (made != 0) {
      ADD_FAILURE() << "cannot link " << f.name << ": " << std::strerror(errno);
    } else if (f.symbolic) {
      // A hard link shares owner, mode and attributes with its target, which has them already; a
      // symbolic link has an owner of its own.
      GiveAttributes(path, f);
    }
  }
}

std::map<std::string, FileState> ReadFiles(const std::string& dir) {
  std::map<std::string, FileState> files;
  Collect(dir, "", files, true);
  return files;
}

namespace {

// Starts `program` with `args` in folder `dir`: standard input from
// `in_pipe` (kBytes), the null device or closed, standard output into
// `out_pipe` (or closed, with `output_closed`), standard error into `error_fd` when it is not -1. The parent keeps the write end of `in_pipe` and the read end
// of `out_pipe`.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args,
                 const std::string& dir, const int in_pipe[2], const int out_pipe[2],
                 InputKind input_kind, long file_size_limit, int error_fd,
                 bool output_closed) {
  pid_t pid = fork();
  if (pid == 0) {
    if (error_fd >= 0) {
      dup2(error_fd, 2);
      close(error_fd);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (input_kind == InputKind::kBytes) {
      dup2(in_pipe[0], 0);
    } else if (input_kind == InputKind::kDevNull || input_kind == InputKind::kFolder) {
      int fd = open(input_kind == InputKind::kFolder ? "." : "/dev/null", O_RDONLY);
      dup2(fd, 0);
      close(fd);
    } else {
      close(0);
    }
    if (output_closed) {
      close(1);
    } else {
      dup2(out_pipe[1], 1);
    }
    close(in_pipe[0]);
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (file_size_limit >= 0) {
      struct rlimit lim;
      lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(file_size_limit);
      setrlimit(RLIMIT_FSIZE, &lim);
    }
    signal(SIGPIPE, SIG_DFL);
    ExecProgram(program, args);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  return pid;
}

// What the child has written so far, waiting for at least one byte until
// `deadline`; empty at the end of its output or at the deadline.
std::string ReadAvailable(int fd, std::chrono::steady_clock::time_point deadline) {
  char buf[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p = {fd, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    return n <= 0 ? "" : std::string(buf, static_cast<size_t>(n));
  }
}

// Follows the shell: an exit with 3 gives 3, an end by SIGKILL (9) gives 137. Anything else gives
// -1.
int StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& dir, const std::string& input,
                     InputKind input_kind, long file_size_limit,
                     long output_limit, int time_limit, bool capture_error,
                     bool output_closed) {
  RunResult result;
  const bool timed = time_limit > 0;
  // One deadline covers both the reading and the waiting, so together they take no longer than the
  // limit. Without a limit it is not looked at.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(time_limit);
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // Standard error goes to a file of its own, read once the child has
  // ended, so that neither pipe can block the other.
  FILE* error_file = capture_error ? std::tmpfile() : nullptr;
  if (capture_error && error_file == nullptr) ADD_FAILURE() << "no file for standard error";
  pid_t pid = StartChild(program, args, dir, in_pipe, out_pipe, input_kind,
                         file_size_limit, error_file ? fileno(error_file) : -1,
                         output_closed);
  // Feed standard input from a second process so that a large input never
  // blocks against a child that writes a large output.
  signal(SIGPIPE, SIG_IGN);
  pid_t feeder = fork();
  if (feeder == 0) {
    // With this copy open, the program could go on writing into a pipe that the parent has already
    // closed.
    close(out_pipe[0]);
    if (input_kind == InputKind::kBytes) WriteAll(in_pipe[1], input);
    // Leaves without the test's exit handlers. It also closes the last write end of the input,
    // which is how the program sees the end of its input.
    _exit(0);
  }
  close(in_pipe[1]);
  result.output = ReadOutput(out_pipe[0], output_limit, deadline, timed);
  // Must come before the wait: a program cut off by `output_limit` gets SIGPIPE at its next write,
  // where it would otherwise block on a full pipe.
  close(out_pipe[0]);
  struct rusage usage = {};
  int status = WaitOrKill(pid, deadline, timed, &usage);
  result.peak_rss_kb = usage.ru_maxrss;
  int feeder_status = 0;
  // Collects the feeder so that no ended process is left behind. If the program stopped reading
  // early, the feeder's write has failed and it ends too.
  waitpid(feeder, &feeder_status, 0);
  result.status = StatusOf(status);
  if (error_file != nullptr) {
    // The child wrote through a copy of this descriptor, which shares its file position, so
    // reading has to start again from the front.
    std::rewind(error_file);
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, error_file)) > 0;)
      result.error.append(buf, n);
    std::fclose(error_file);
  }
  return result;
}

namespace {

// Runs `program` as RunProgramAnswering does, calling `meanwhile` with the
// program's process id once the output has shown `wait_for`.
RunResult RunAtTerminal(const std::string& program, const std::vector<std::string>& args,
                        const std::string& dir, const std::string& wait_for,
                        const std::function<void(pid_t)>& meanwhile,
                        const std::string& answer, int time_limit) {
  RunResult result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(time_limit);
  int in_pipe[2];
  if (pipe(in_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  // Standard output is a terminal that passes bytes unchanged, so that the
  // program shows its question before it reads the answer.
  struct termios raw = {};
  // Raw mode turns off output processing; otherwise the terminal would turn each "\n" of the
  // program into "\r\n" and spoil the comparison.
  cfmakeraw(&raw);
  int terminal = -1;
  pid_t pid = forkpty(&terminal, nullptr, &raw, nullptr);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    // forkpty makes the terminal the child's standard input, output and error. Input is then
    // replaced by the pipe, and standard error stays on the terminal, so its text arrives in
    // result.output too.
    dup2(in_pipe[0], 0);
    close(in_pipe[0]);
    close(in_pipe[1]);
    ExecProgram(program, args);
  }
  close(in_pipe[0]);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    close(in_pipe[1]);
    return result;
  }
  signal(SIGPIPE, SIG_IGN);
  // All the output so far is searched and not just the newest piece, since `wait_for` may arrive
  // split over two reads. An empty `wait_for` is found at once. After a failure the steps below
  // still run, so that the child is ended and collected.
  while (result.output.find(wait_for) == std::string::npos) {
    std::string more = ReadAvailable(terminal, deadline);
    if (more.empty()) {
      ADD_FAILURE() << "the program never showed: " << Printable(wait_for);
      break;
    }
    result.output += more;
  }
  // The program has had no input yet, so one that asks a question is still waiting while this
  // runs.
  meanwhile(pid);
  // No second process feeds this pipe, so the answer should be short enough for the pipe's buffer.
  // Closing the pipe then ends the program's input.
  WriteAll(in_pipe[1], answer);
  close(in_pipe[1]);
  // The terminal reads as ended (EIO) once the program has gone.
  for (std::string more; !(more = ReadAvailable(terminal, deadline)).empty();)
    result.output += more;
  close(terminal);
  struct rusage usage = {};
  result.status = StatusOf(WaitOrKill(pid, deadline, true, &usage));
  result.peak_rss_kb = usage.ru_maxrss;
  return result;
}

}  // namespace

RunResult RunProgramAnswering(const std::string& program,
                              const std::vector<std::string>& args,
                              const std::string& dir, const std::string& wait_for,
                              const std::function<void()>& meanwhile,
                              const std::string& answer, int time_limit) {
  return RunAtTerminal(program, args, dir, wait_for, [&](pid_t) { meanwhile(); }, answer,
                       time_limit);
}

RunResult RunProgramSignalled(const std::string& program,
                              const std::vector<std::string>& args,
                              const std::string& dir, const std::string& wait_for,
                              int signal_number, int time_limit) {
  // Waiting for the text first lets the program finish what it does before printing it, such as
  // setting a signal handler. The answer is empty, so a program that survives the signal finds its
  // input ended. One ended by SIGTERM (15) has status 143.
  return RunAtTerminal(program, args, dir, wait_for,
                       [&](pid_t pid) { kill(pid, signal_number); }, "", time_limit);
}

// Gives the tool's status as StatusOf does: 127 when the folder cannot be entered or the tool
// cannot be started, and -1 when no pipe or process could be made, in which case `output` is left
// untouched. `command` must not be empty; `output` may be null.
int RunTool(const std::vector<std::string>& command, const std::string& dir,
            std::string* output) {
  // Tools such as useradd live in folders a user's PATH may lack.
  const std::string found =
      command[0].find('/') == std::string::npos ? HostTool(command[0]) : "";
  std::vector<char*> argv;
  for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out_pipe[2];
  if (pipe(out_pipe) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    // If descriptor 0 was closed in the test process, open() returns 0 itself, and that one must
    // stay open.
    if (null_fd > 0) close(null_fd);
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    if (!found.empty()) execv(found.c_str(), argv.data());
    // Reached when the name has a slash, was not in the usual places or could not be started from
    // there; only now is PATH searched.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    return -1;
  }
  // Reading to the end before waiting keeps a tool with much output from blocking on a full pipe.
  // There is no deadline, so a tool that hangs holds up the test.
  std::string shown = ReadOutput(out_pipe[0], -1, {}, false);
  close(out_pipe[0]);
  if (output != nullptr) *output = shown;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return StatusOf(status);
}

bool AccessListsWork(std::string* why) {
  if (HostTool("setfacl").empty() || HostTool("getfacl").empty()) {
    *why = "setfacl and getfacl are not installed (Debian package acl)";
    return false;
  }
  std::string dir = MakeTempDir();
  WriteFiles(dir, {{"probe", ""}});
  // Setting an entry and reading it back shows whether the file system really keeps it. A numeric
  // id needs no user of that number on the machine.
  const bool kept =
      RunTool({"setfacl", "--modify", "user:12345:rw-", "--", dir + "/probe"}, "/") == 0 &&
      AccessList(dir + "/probe").find("user:12345:rw-") != std::string::npos;
  RemoveFolder(dir);
  if (!kept) *why = "the temporary folder's file system keeps no access lists";
  return kept;
}

// `why` is written only when the answer is false, as in AccessListsWork.
bool MayRunAsAnotherUser(std::string* why) {
  if (geteuid() != 0) {
    *why = "only root may run a program as another user";
    return false;
  }
  if (HostTool("setpriv").empty()) {
    *why = "setpriv is not installed (Debian package util-linux)";
    return false;
  }
  return true;
}

void CheckFolder(const std::string& dir, const std::vector<FileState>& after) {
  std::map<std::string, FileState> found;
  Collect(dir, "", found, false);
  std::map<std::string, FileState> expected;
  for (const FileState& f : after) expected[f.name] = f;
  for (const auto& [name, f] : expected) {
    auto it = found.find(name);
    if (it == found.end()) {
      ADD_FAILURE() << "missing after the run: " << name;
      continue;
    }
    if (name.back() != '/') {
      // Only an ordinary file has content; anything else reads as empty.
      std::string path = dir + "/" + name;
      struct stat st;
      if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        ExpectContent(path, f);
      } else {
        ExpectSameBytes(f.content, "", "content of " + name);
      }
    }
    if (f.symbolic) {
      EXPECT_TRUE(it->second.symbolic) << name << " is no symbolic link";
      EXPECT_EQ(f.link_to, it->second.link_to) << "target of " << name;
    }
    if (f.mode) {
      EXPECT_EQ(f.mode, it->second.mode) << "mode of " << name;
    }
    ExpectAttributes(dir + "/" + name, f);
  }
  for (const auto& [name, f] : found) {
    if (!expected.count(name)) ADD_FAILURE() << "unexpected after the run: " << name;
  }
}

namespace {

// True when a run under wine ended as wine now and then ends a Windows
// process that ends while it has other threads, or that terminates itself:
// status 1 and the output lost, where the row expects something else. Our
// programs never end so on their own: a status of 1 always comes with
// output or a message.
bool EndLostUnderWine(const ProgramRun& run, const RunResult& r) {
  const bool expected = run.status == 1 && run.output.empty() && run.error.value_or("").empty();
  return UnderWine() && r.status == 1 && r.output.empty() && r.error.empty() && !expected;
}

}  // namespace

void CheckRun(const std::string& program, const ProgramRun& run) {
  SCOPED_TRACE("run: " + run.label);
  if (UnderWine() && !WhyNotUnderWine(run).empty()) {
    std::printf("skipped under wine: %s (%s)\n", run.label.c_str(),
                WhyNotUnderWine(run).c_str());
    return;
  }
  std::string started = program;
  std::vector<std::string> args = run.args;
  if (!run.user.empty()) {
    uid_t user = 0;
    gid_t group = 0;
    if (!OwnerIds(run.user, &user, &group)) ADD_FAILURE() << "no such user: " << run.user;
    started = HostTool("setpriv");
    args = {"--reuid=" + std::to_string(user), "--regid=" + std::to_string(group),
            "--clear-groups", "--", program};
    args.insert(args.end(), run.args.begin(), run.args.end());
  }
  if (!run.strace.empty()) {
    if (!WhyNotTraced().empty()) {
      std::printf("skipped: %s (%s)\n", run.label.c_str(), WhyNotTraced().c_str());
      return;
    }
    std::vector<std::string> traced = {"-f", "--quiet=attach,exit,path-resolution", "-o",
                                       "/dev/null"};
    traced.insert(traced.end(), run.strace.begin(), run.strace.end());
    traced.push_back("--");
    traced.push_back(started);
    traced.insert(traced.end(), args.begin(), args.end());
    started = HostTool("strace");
    args = traced;
  }
  std::string dir;
  RunResult r;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      std::printf("run again under wine: %s (it ended with status 1 and no output)\n",
                  run.label.c_str());
      RemoveFolder(dir);
    }
    dir = MakeTempDir(run.folder_in);
    WriteFiles(dir, UnderWine() ? WithUtf8Names(run.before) : run.before);
    if (!run.user.empty()) chmod(dir.c_str(), 0755);
    r = RunProgram(started, args, dir, run.input, run.input_kind, run.file_size_limit,
                   run.output_limit, run.time_limit, run.error.has_value(),
                   run.output_closed);
    if (!EndLostUnderWine(run, r)) break;
  }
  ExpectSameBytes(run.output, r.output, "standard output");
  if (run.error) ExpectSameBytes(*run.error, r.error, "standard error");
  EXPECT_EQ(run.status, r.status);
  // Under wine the memory is the loader's as well as the program's.
  if (run.memory_limit_kb > 0 && !UnderWine()) {
    EXPECT_LT(r.peak_rss_kb, run.memory_limit_kb) << "peak resident memory (KB)";
  }
  CheckFolder(dir, UnderWine() ? WithUtf8Names(run.after) : run.after);
  RemoveFolder(dir);
}

void CheckRuns(const std::string& program, const std::vector<ProgramRun>& runs,
               int time_limit) {
  // Each row is copied, since its time limit may be filled in while the table is const. A row's
  // own limit wins; if both are 0, the run has no limit.
  for (ProgramRun run : runs) {
    if (run.time_limit == 0) run.time_limit = time_limit;
    CheckRun(program, run);
  }
}

std::string Repeat(const std::string& s, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += s;
  return out;
}

// The last line gets its ending too, so "a" and "b" give "a\r\nb\r\n", and no lines give an empty
// text.
std::string Dos(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Like Dos, but with a bare "\n" after each line.
std::string Typed(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string Abort(const std::string& number) {
  return "Runtime error " + number + " at 0000:0000.\r\n";
}
