// The host layer on a POSIX system.
//
// Host errors and the error numbers they give:
//   ENOENT                      2 file not found (3 when its folder is missing)
//   ENOTDIR, ENAMETOOLONG, ELOOP,
//   a link's target longer
//   than 79 characters          3 path not found
//   EMFILE, ENFILE              4 too many open files
//   EACCES, EPERM, EISDIR, EEXIST, ETXTBSY, EBUSY, ENOTEMPTY, and a folder
//   or a file without write permission bits where one is written or
//   deleted                     5 access denied
//   EBADF                       6 invalid handle
//   ENOMEM                      8 not enough memory
//   EXDEV                      17 not the same device
//   EWOULDBLOCK on a lock, and a file that another program changed or
//   replaced before it is replaced itself
//                              32 sharing violation
//   ENOSPC, EDQUOT, EFBIG and a short write to a disk file
//                             101 disk write error
//   EROFS                     150 write-protected disk
//   ENXIO, ENODEV, ENOMEDIUM  152 drive not ready
//   EIO on a write, EPIPE     160 write fault
//   EIO on a read             161 read fault
//   anything else             162 general failure
#include "textio/host.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

enum class Doing { kOther, kReading, kWriting };

int ErrorNumber(int host_error, Doing doing) {
  switch (host_error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return kPathNotFound;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EACCES: case EPERM: case EISDIR: case EEXIST: case ETXTBSY:
    case EBUSY: case ENOTEMPTY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case EXDEV: return kNotSameDevice;
    case ENOSPC: case EDQUOT: case EFBIG: return kDiskWriteError;
    case EROFS: return kWriteProtected;
    case ENXIO: case ENODEV: case ENOMEDIUM: return kDriveNotReady;
    case EPIPE: return kWriteFault;
    case EIO: return doing == Doing::kReading ? kReadFault
                     : doing == Doing::kWriting ? kWriteFault
                                                : kGeneralFailure;
    default: return kGeneralFailure;
  }
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// True for a host error that shows a name reaches nothing.
bool ShowsNothingThere(int host_error) {
  return host_error == ENOENT || host_error == ENOTDIR;
}

// The entry of folder `folder` to use for `component`: itself when it
// exists, else the first (in byte order) that differs only in the case of
// a to z, else itself. `sure` is cleared when a call fails otherwise than
// by finding nothing, so that the answer may be wrong.
std::string MatchEntry(const std::string& folder, const std::string& component,
                       bool* sure) {
  if (component == "." || component == "..") return component;
  std::string exact = folder.empty() ? component : folder + component;
  struct stat st;
  if (lstat(exact.c_str(), &st) == 0) return component;
  if (!ShowsNothingThere(errno)) *sure = false;
  DIR* d = opendir(folder.empty() ? "." : folder.c_str());
  if (d == nullptr) {
    if (!ShowsNothingThere(errno)) *sure = false;
    return component;
  }
  std::string best;
  for (;;) {
    errno = 0;
    dirent* e = readdir(d);
    if (e == nullptr) {
      if (errno != 0) *sure = false;
      break;
    }
    std::string_view entry = e->d_name;
    if (SameApartFromCase(entry, component) &&
        (best.empty() || entry < std::string_view(best)))
      best = entry;
  }
  closedir(d);
  return best.empty() ? component : best;
}

// The host path a DOS name (one that passed CheckDosName) reaches. `sure`,
// when given, as for MatchEntry.
std::string ResolveName(std::string_view name, bool* sure = nullptr) {
  bool unused = true;
  if (sure == nullptr) sure = &unused;
  std::string given(name);
  std::replace(given.begin(), given.end(), '\\', '/');
  std::string path;
  size_t start = 0;
  while (start <= given.size()) {
    size_t slash = given.find('/', start);
    size_t end = slash == std::string::npos ? given.size() : slash;
    std::string component = given.substr(start, end - start);
    if (!component.empty()) path += MatchEntry(path, component, sure);
    if (slash == std::string::npos) break;
    path += '/';
    start = slash + 1;
  }
  return path;
}

// The folder part of a host path ("." when there is none).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// 2 or 3 for a name that was not found, by whether its folder exists.
int NotFound(const std::string& path) {
  struct stat st;
  std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

int OpenError(int host_error, const std::string& path) {
  if (host_error == ENOENT) return NotFound(path);
  return ErrorNumber(host_error, Doing::kOther);
}

bool WithoutWriteBits(const struct stat& st) {
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.inode = static_cast<uint64_t>(st.st_ino);
  return id;
}

FileStamp StampOf(const struct stat& st) {
  FileStamp stamp;
  stamp.size = static_cast<int64_t>(st.st_size);
  stamp.modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   static_cast<int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

// Links followed before a name counts as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

// Turns `path`, when it is a symbolic link, into the path of the file the
// link finally points to (a relative link is read from the link's folder).
// A path that reaches nothing is left for the open to report. False after
// too many links.
bool FollowLinks(std::string* path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char target[PATH_MAX];
    ssize_t n = readlink(path->c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return n <= 0;
    std::string next(target, static_cast<size_t>(n));
    size_t slash = path->rfind('/');
    if (next[0] != '/' && slash != std::string::npos) {
      next = path->substr(0, slash + 1) + next;
    }
    *path = next;
  }
  return false;
}

// Takes an exclusive lock on an open file without waiting. A file system
// without locks gives no lock and no error; another process's lock gives 32.
int LockExclusive(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    switch (errno) {
      case EINTR: continue;
      case EWOULDBLOCK: return kSharingViolation;
      case ENOLCK: case EOPNOTSUPP: case ENOSYS: case EINVAL: return 0;
      default: return ErrorNumber(errno, Doing::kOther);
    }
  }
}

// Forces a folder's entries to stable storage. A file system that cannot
// sync a folder (EINVAL) is no failure.
int SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return ErrorNumber(errno, Doing::kOther);
  int err = fsync(dir) == 0 || errno == EINVAL ? 0 : ErrorNumber(errno, Doing::kWriting);
  close(dir);
  return err;
}

// Gives the open file `fd` (as `now` describes it) the permission bits of
// `model`, and its owner and group as far as the process may set them.
int CopyAttributes(int fd, const struct stat& model, const struct stat& now) {
  if (now.st_uid != model.st_uid || now.st_gid != model.st_gid) {
    if (fchown(fd, model.st_uid, model.st_gid) != 0) {
      if (errno != EPERM) return ErrorNumber(errno, Doing::kOther);
      // Not the owner: the group alone, when the process is in it.
      if (fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 && errno != EPERM)
        return ErrorNumber(errno, Doing::kOther);
    }
  }
  if (fchmod(fd, model.st_mode & 07777) != 0) return ErrorNumber(errno, Doing::kOther);
  return 0;
}

void (*break_handler)() = nullptr;

extern "C" void OnInterrupt(int) {
  if (break_handler == nullptr) _exit(255);
  break_handler();
}

}  // namespace

void HostPrepareStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void HostCommandLine(int*, char***) {}

int HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                 std::string* found) {
  std::string path = ResolveName(name);
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return kAccessDenied;
  }
  *file = fd;
  *identity = IdentityOf(st);
  *found = path;
  return 0;
}

int HostOpenExclusive(std::string_view name, int* file, int* lock_file,
                      FileIdentity* identity, FileStamp* stamp,
                      std::string* found) {
  std::string path = ResolveName(name);
  if (!FollowLinks(&path) || path.size() > static_cast<size_t>(kMaxHandleName))
    return kPathNotFound;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  int err = LockExclusive(fd);
  struct stat st;
  if (err == 0 && fstat(fd, &st) != 0) err = kGeneralFailure;
  if (err == 0 && S_ISDIR(st.st_mode)) err = kAccessDenied;
  // A run that replaced the file before this one took the lock has left
  // this one the old file, no longer under the name.
  struct stat named;
  if (err == 0 && (lstat(path.c_str(), &named) != 0 ||
                   !SameIdentity(IdentityOf(named), IdentityOf(st))))
    err = kSharingViolation;
  int keep = -1;
  if (err == 0) {
    keep = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (keep < 0) err = ErrorNumber(errno, Doing::kOther);
  }
  if (err != 0) {
    close(fd);
    return err;
  }
  *file = fd;
  *lock_file = keep;
  *identity = IdentityOf(st);
  *stamp = StampOf(st);
  *found = path;
  return 0;
}

int HostCreate(std::string_view name, int* file, FileIdentity* identity,
               std::string* found, const FileIdentity* apart_from) {
  bool sure = true;
  std::string path = ResolveName(name, &sure);
  if (apart_from != nullptr && (!sure || !Known(*apart_from))) return kCreateRefused;
  // Opened without emptying: what the name reaches is checked on the open
  // file itself, and only then emptied.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return OpenError(errno, path);
  struct stat st;
  int err = 0;
  if (fstat(fd, &st) != 0) {
    err = apart_from != nullptr ? kCreateRefused : kGeneralFailure;
  } else if (apart_from != nullptr && SameIdentity(IdentityOf(st), *apart_from)) {
    err = kCreateRefused;
  } else if (S_ISREG(st.st_mode) && WithoutWriteBits(st)) {
    err = kAccessDenied;
  } else if (S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    err = ErrorNumber(errno, Doing::kWriting);
  }
  if (err != 0) {
    close(fd);
    return err;
  }
  *file = fd;
  *identity = IdentityOf(st);
  *found = path;
  return 0;
}

int HostCreateTemporary(std::string_view name, std::string_view original,
                        const FileIdentity& original_identity, int* file,
                        FileIdentity* identity, std::string* found) {
  size_t cut = name.find_last_of("/\\");
  std::string entry(cut == std::string_view::npos ? name : name.substr(cut + 1));
  if (entry.empty() || entry == "." || entry == "..") return kAccessDenied;
  std::string beside(original);
  size_t slash = beside.rfind('/');
  std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
  bool sure = true;
  std::string path = folder + MatchEntry(folder, entry, &sure);
  if (!sure) return kAccessDenied;  // which file the name reaches is unknown
  if (path.size() > static_cast<size_t>(kMaxHandleName)) return kPathNotFound;
  if (!Known(original_identity)) return kAccessDenied;
  // A link, folder or device is refused before it is opened at all.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kAccessDenied;
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd < 0) return OpenError(errno, path);
  // What was opened decides, not what the name showed a moment before.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      WithoutWriteBits(st) || SameIdentity(IdentityOf(st), original_identity)) {
    close(fd);
    return kAccessDenied;
  }
  if (ftruncate(fd, 0) != 0) {
    int err = ErrorNumber(errno, Doing::kWriting);
    close(fd);
    return err;
  }
  *file = fd;
  *identity = IdentityOf(st);
  *found = path;
  return 0;
}

int HostRead(int file, unsigned char* buffer, int size, int* got) {
  for (;;) {
    ssize_t n = read(file, buffer, static_cast<size_t>(size));
    if (n >= 0) {
      *got = static_cast<int>(n);
      return 0;
    }
    if (errno != EINTR) return ErrorNumber(errno, Doing::kReading);
  }
}

int HostWrite(int file, const unsigned char* buffer, int size, bool disk_file) {
  int done = 0;
  while (done < size) {
    ssize_t n = write(file, buffer + done, static_cast<size_t>(size - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrorNumber(errno, Doing::kWriting);
    }
    done += static_cast<int>(n);
    if (done < size && disk_file) return kDiskWriteError;
  }
  return 0;
}

int HostSync(int file, std::string_view name) {
  if (fsync(file) != 0) return ErrorNumber(errno, Doing::kWriting);
  return SyncFolder(FolderOf(std::string(name)));
}

int HostClose(int file) {
  if (close(file) != 0 && errno != EINTR) return ErrorNumber(errno, Doing::kWriting);
  return 0;
}

int HostDelete(std::string_view name) {
  std::string path = ResolveName(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return OpenError(errno, path);
  if (S_ISDIR(st.st_mode)) return kAccessDenied;
  if (S_ISREG(st.st_mode) && WithoutWriteBits(st)) return kAccessDenied;
  if (unlink(path.c_str()) != 0) return OpenError(errno, path);
  return 0;
}

int HostRename(std::string_view from, std::string_view to, std::string* found) {
  std::string from_path = ResolveName(from);
  std::string to_path = ResolveName(to);
  if (Exists(to_path)) return kAccessDenied;
  if (rename(from_path.c_str(), to_path.c_str()) != 0) {
    return OpenError(errno, errno == ENOENT && Exists(from_path) ? to_path : from_path);
  }
  *found = to_path;
  return 0;
}

int HostReplace(std::string_view from, const FileIdentity& from_identity,
                std::string_view to, const FileIdentity& to_identity,
                const FileStamp& to_stamp, int*) {
  std::string from_path(from);
  std::string to_path(to);
  struct stat target;
  if (!Known(to_identity) || !Known(from_identity) ||
      lstat(to_path.c_str(), &target) != 0 ||
      !SameIdentity(IdentityOf(target), to_identity) ||
      !SameStamp(StampOf(target), to_stamp))
    return kSharingViolation;
  if (S_ISREG(target.st_mode) && WithoutWriteBits(target)) return kAccessDenied;
  int fd = open(from_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ELOOP ? kSharingViolation : OpenError(errno, from_path);
  struct stat written;
  int err = 0;
  if (fstat(fd, &written) != 0 || !SameIdentity(IdentityOf(written), from_identity))
    err = kSharingViolation;
  if (err == 0) err = CopyAttributes(fd, target, written);
  if (err == 0 && fsync(fd) != 0) err = ErrorNumber(errno, Doing::kWriting);
  close(fd);
  if (err != 0) return err;
  if (rename(from_path.c_str(), to_path.c_str()) != 0) return OpenError(errno, to_path);
  return SyncFolder(FolderOf(to_path));
}

HostFileKind HostKindOf(int file) {
  struct stat st;
  if (fstat(file, &st) != 0) return HostFileKind::kOther;
  if (S_ISREG(st.st_mode)) return HostFileKind::kDiskFile;
  if (S_ISCHR(st.st_mode)) return HostFileKind::kCharDevice;
  return HostFileKind::kOther;
}

void HostOnBreak(void (*handler)()) {
  break_handler = handler;
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void HostExit(int status) { _exit(status); }

// ---------------------------------------------------------------------------
// Today's files

int HostStandardError() { return 2; }

void HostCommandLineBytes(int*, char***) {}

int HostOpenLiteral(std::string_view name, int* file) {
  std::string path(name);
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  *file = fd;
  return 0;
}

int HostCreateUnnamed(std::string_view folder, int* file) {
  std::string path(folder.empty() ? "." : folder);
  int fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    // Kernels and file systems without unnamed files say so in one of
    // these ways; a folder that is missing or refused says so as ever.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
      return kHostNoUnnamedFiles;
    return OpenError(errno, path + "/");
  }
  *file = fd;
  return 0;
}

int HostCreateNew(const char* path, int* file) {
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd < 0) return OpenError(errno, path);
  *file = fd;
  return 0;
}

int HostRemoveName(const char* path) {
  if (unlink(path) != 0) return ErrorNumber(errno, Doing::kOther);
  return 0;
}

int HostRewind(int file) {
  if (lseek(file, 0, SEEK_SET) != 0) return ErrorNumber(errno, Doing::kOther);
  return 0;
}

std::string HostTemporaryFolder() {
  const char* folder = getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

unsigned long HostProcessNumber() { return static_cast<unsigned long>(getpid()); }

uint64_t HostMemorySize() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

namespace {

void (*end_signal_handler)(int) = nullptr;

extern "C" void OnEndSignal(int signal) { end_signal_handler(signal); }

}  // namespace

void HostOnEndSignals(void (*handler)(int signal)) {
  end_signal_handler = handler;
  struct sigaction action = {};
  action.sa_handler = OnEndSignal;
  sigfillset(&action.sa_mask);  // one handler at a time
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

void HostEndBySignal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}
