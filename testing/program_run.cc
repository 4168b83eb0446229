#include "testing/program_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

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

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Collect(const std::string& root, const std::string& rel,
             std::map<std::string, FileState>& files) {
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
    f.mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      f.name = rel_name + "/";
      files[f.name] = f;
      Collect(root, rel_name, files);
    } else {
      f.name = rel_name;
      if (S_ISREG(st.st_mode)) f.content = ReadWhole(full);
      if (S_ISLNK(st.st_mode)) {
        std::vector<char> target(static_cast<size_t>(st.st_size) + 1);
        ssize_t n = readlink(full.c_str(), target.data(), target.size());
        if (n > 0) f.link_to.assign(target.data(), static_cast<size_t>(n));
        f.symbolic = true;
      }
      files[f.name] = f;
    }
  }
  closedir(d);
}

}  // namespace

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n\n";
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string MakeTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") +
                        "/dostext-run-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    return "/tmp";
  }
  return buf.data();
}

void WriteFiles(const std::string& dir, const std::vector<FileState>& files) {
  for (const FileState& f : files) {
    if (!f.link_to.empty()) continue;  // links once their targets exist
    std::string path = dir + "/" + f.name;
    if (!f.name.empty() && f.name.back() == '/') {
      mkdir(path.c_str(), f.mode ? f.mode : 0755);
      if (f.mode) chmod(path.c_str(), f.mode);
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << f.content;
    out.close();
    if (f.mode) chmod(path.c_str(), f.mode);
  }
  for (const FileState& f : files) {
    if (f.link_to.empty()) continue;
    std::string path = dir + "/" + f.name;
    int made = f.symbolic ? symlink(f.link_to.c_str(), path.c_str())
                          : link((dir + "/" + f.link_to).c_str(), path.c_str());
    if (made != 0) {
      ADD_FAILURE() << "cannot link " << f.name << ": " << std::strerror(errno);
    }
  }
}

std::map<std::string, FileState> ReadFiles(const std::string& dir) {
  std::map<std::string, FileState> files;
  Collect(dir, "", files);
  return files;
}

RunResult RunProgram(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& dir, const std::string& input,
                     InputKind input_kind, long file_size_limit) {
  RunResult result;
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return result;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (input_kind == InputKind::kBytes) {
      dup2(in_pipe[0], 0);
    } else if (input_kind == InputKind::kDevNull) {
      int fd = open("/dev/null", O_RDONLY);
      dup2(fd, 0);
      close(fd);
    } else {
      close(0);
    }
    dup2(out_pipe[1], 1);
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
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  // Feed standard input from a second process so that a large input never
  // blocks against a child that writes a large output.
  signal(SIGPIPE, SIG_IGN);
  pid_t feeder = fork();
  if (feeder == 0) {
    close(out_pipe[0]);
    if (input_kind == InputKind::kBytes) WriteAll(in_pipe[1], input);
    _exit(0);
  }
  close(in_pipe[1]);
  char buf[65536];
  for (;;) {
    ssize_t n = read(out_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buf, static_cast<size_t>(n));
  }
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  int feeder_status = 0;
  waitpid(feeder, &feeder_status, 0);
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

void CheckRun(const std::string& program, const ProgramRun& run) {
  SCOPED_TRACE("run: " + run.label);
  std::string dir = MakeTempDir();
  WriteFiles(dir, run.before);
  RunResult r = RunProgram(program, run.args, dir, run.input, run.input_kind,
                           run.file_size_limit);
  EXPECT_EQ(Printable(run.output), Printable(r.output));
  EXPECT_EQ(run.status, r.status);
  std::map<std::string, FileState> found = ReadFiles(dir);
  std::map<std::string, FileState> expected;
  for (const FileState& f : run.after) expected[f.name] = f;
  for (const auto& [name, f] : expected) {
    auto it = found.find(name);
    if (it == found.end()) {
      ADD_FAILURE() << "missing after the run: " << name;
      continue;
    }
    if (name.back() != '/') {
      EXPECT_EQ(Printable(f.content), Printable(it->second.content))
          << "content of " << name;
    }
    if (f.symbolic) {
      EXPECT_TRUE(it->second.symbolic) << name << " is no symbolic link";
      EXPECT_EQ(f.link_to, it->second.link_to) << "target of " << name;
    }
    if (f.mode) {
      EXPECT_EQ(f.mode, it->second.mode) << "mode of " << name;
    }
  }
  for (const auto& [name, f] : found) {
    if (!expected.count(name)) ADD_FAILURE() << "unexpected after the run: " << name;
  }
  // Read-only files and folders must be made writable again to clean up.
  std::string cleanup = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) ADD_FAILURE() << "cleanup failed";
}
