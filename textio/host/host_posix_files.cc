// The host layer on a POSIX system, files.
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
#include "textio/host/host.h"
#include "textio/host/name_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Doing { kOther, kReading, kWriting };

DosError ErrorNumber(int host_error, Doing doing) {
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
DosError NotFound(const std::string& path) {
  struct stat st;
  std::string folder = FolderOf(path);
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kFileNotFound;
}

DosError OpenError(int host_error, const std::string& path) {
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

// True when the link `link` (of `link_stat`) may be followed by this
// process, by the kernel's rule for protected links: in a folder everyone
// may write that has the sticky bit (as /tmp), only a link of this
// process's user or of the folder's owner is followed.
bool MayFollow(const std::string& link, const struct stat& link_stat) {
  const uid_t user = geteuid();
  if (link_stat.st_uid == user) return true;
  struct stat folder;
  if (stat(FolderOf(link).c_str(), &folder) != 0) return false;
  if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
  return link_stat.st_uid == folder.st_uid;
}

// Turns `path`, when it is a symbolic link, into the path of the file the
// link finally points to (a relative link is read from the link's folder).
// A path that reaches nothing is left for the open to report. 3 after too
// many links or for a target too long to read; 5 for a link the kernel
// would not follow either (MayFollow).
DosError FollowLinks(std::string* path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kNoError;
    if (!MayFollow(*path, st)) return kAccessDenied;
    char target[PATH_MAX];
    ssize_t n = readlink(path->c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return n <= 0 ? kNoError : kPathNotFound;
    std::string next(target, static_cast<size_t>(n));
    size_t slash = path->rfind('/');
    if (next[0] != '/' && slash != std::string::npos) {
      next = path->substr(0, slash + 1) + next;
    }
    *path = next;
  }
  return kPathNotFound;
}

// Takes an exclusive lock on an open file without waiting. A file system
// without locks gives no lock and no error; another process's lock gives 32.
DosError LockExclusive(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return kNoError;
    switch (errno) {
      case EINTR: continue;
      case EWOULDBLOCK: return kSharingViolation;
      case ENOLCK: case EOPNOTSUPP: case ENOSYS: case EINVAL: return kNoError;
      default: return ErrorNumber(errno, Doing::kOther);
    }
  }
}

// Forces a folder's entries to stable storage. A file system that cannot
// sync a folder (EINVAL) is no failure.
DosError SyncFolder(const std::string& folder) {
  int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return ErrorNumber(errno, Doing::kOther);
  DosError err = fsync(dir) == 0 || errno == EINVAL ? kNoError : ErrorNumber(errno, Doing::kWriting);
  close(dir);
  return err;
}

// True for the errors of a volume that holds no such attribute at all
// (owners, permission bits, extended attributes), as FAT through FUSE.
bool HoldsNoSuchAttribute(int host_error) {
  return host_error == ENOSYS || host_error == ENOTSUP || host_error == EOPNOTSUPP ||
         host_error == EPERM;
}

// The value of the extended attribute `name` of the open file `fd`; false
// when it cannot be read.
bool FileAttributeValue(int fd, const std::string& name, std::string* value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<size_t>(size), '\0');
    ssize_t got = fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value->resize(static_cast<size_t>(got));
    return true;
  }
}

// The names of the extended attributes of `path` (not following a link),
// or of the open file `fd` when `path` is null: false when they cannot be
// read. A file system without extended attributes has none.
bool AttributeNames(const char* path, int fd, std::vector<std::string>* names) {
  names->clear();
  for (;;) {
    ssize_t size = path ? llistxattr(path, nullptr, 0) : flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP || errno == ENOSYS;
    std::string list(static_cast<size_t>(size), '\0');
    ssize_t got = path ? llistxattr(path, list.data(), list.size())
                       : flistxattr(fd, list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grown meanwhile
    if (got < 0) return false;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      size_t end = list.find('\0', at);
      if (end == std::string::npos) end = static_cast<size_t>(got);
      if (end > at) names->push_back(list.substr(at, end - at));
      at = end + 1;
    }
    return true;
  }
}

// The value of the extended attribute `name` of `path` (not following a
// link); false when it cannot be read.
bool AttributeValue(const char* path, const std::string& name, std::string* value) {
  for (;;) {
    ssize_t size = lgetxattr(path, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->assign(static_cast<size_t>(size), '\0');
    ssize_t got = lgetxattr(path, name.c_str(), value->data(), value->size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value->resize(static_cast<size_t>(got));
    return true;
  }
}

// True when this process may give a file the owner and group of `st`.
bool MayOwnAs(const struct stat& st) {
  const uid_t user = geteuid();
  if (user == 0) return true;
  if (st.st_uid != user) return false;
  if (st.st_gid == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 &&
         std::find(groups.begin(), groups.begin() + count, st.st_gid) != groups.begin() + count;
}

// The permission bits a new file gets: 0666 less the process's umask.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

DosError HostFindDosName(std::string_view name, std::string* path, bool* sure) {
  *path = ResolveName(name, sure);
  return kNoError;
}

DosError HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                      std::string* found) {
  std::string path(name);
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
  return kNoError;
}

DosError HostOpenExclusive(std::string_view name, size_t longest, int* file, int* lock_file,
                           FileIdentity* identity, FileStamp* stamp, std::string* found) {
  // The name is opened as given, so that the kernel's rules for links
  // apply; the path the links lead to (where the file is replaced) is
  // found by the same rules and must fit, and reach the file opened.
  std::string path(name);
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  const int open_error = errno;
  DosError err = FollowLinks(&path);
  if (err == 0 && path.size() > longest) err = kPathNotFound;
  if (fd < 0) return err != 0 ? err : OpenError(open_error, path);
  if (err == 0) err = LockExclusive(fd);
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
  return kNoError;
}

// A device or pipe is written under the name as given (such as
// /dev/stdout, whose link names no file); an ordinary file through the
// path its links finally reach, since that file is replaced.
DosError HostLookUpTarget(std::string_view name, std::string* found, HostTargetKind* kind,
                          FileIdentity* identity) {
  std::string path(name);
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    *kind = HostTargetKind::kOther;
    *identity = IdentityOf(st);
    *found = path;
    return kNoError;
  }
  if (DosError err = FollowLinks(&path)) return err;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return OpenError(errno, path);
    DosError err = NotFound(path);
    if (err != kFileNotFound) return err;
    *kind = HostTargetKind::kAbsent;
    *identity = FileIdentity{};
  } else if (!S_ISREG(st.st_mode)) {
    return kAccessDenied;  // changed under the lookup
  } else {
    *kind = HostTargetKind::kDiskFile;
    *identity = IdentityOf(st);
  }
  *found = path;
  return kNoError;
}

DosError HostOpenWrite(std::string_view path, int* file) {
  std::string p(path);
  int fd = open(p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, p);
  *file = fd;
  return kNoError;
}

DosError HostCreateNew(std::string_view path, int* file, FileIdentity* identity) {
  std::string p(path);
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd < 0) return errno == EEXIST ? kFileExists : OpenError(errno, p);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    DosError err = ErrorNumber(errno, Doing::kOther);
    close(fd);
    unlink(p.c_str());
    return err;
  }
  *file = fd;
  *identity = IdentityOf(st);
  return kNoError;
}

DosError HostCreateNameless(std::string_view folder, int* file, FileIdentity* identity) {
  std::string path(folder.empty() ? "." : folder);
  // Without O_EXCL, so that a name may be given to it.
  int fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFile;
    return OpenError(errno, path + "/");
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    DosError err = ErrorNumber(errno, Doing::kOther);
    close(fd);
    return err;
  }
  *file = fd;
  *identity = IdentityOf(st);
  return kNoError;
}

// Through /proc, which any process may use on its own files; where /proc
// is missing, by the descriptor itself, which needs a capability.
DosError HostGiveName(int file, std::string_view path, bool* given) {
  *given = false;
  struct stat st;
  if (fstat(file, &st) != 0) return ErrorNumber(errno, Doing::kOther);
  if (st.st_nlink > 0) return kNoError;
  std::string to(path);
  const std::string self = "/proc/self/fd/" + std::to_string(file);
  if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
      (errno != ENOENT || linkat(file, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) != 0))
    return OpenError(errno, to);
  *given = true;
  return kNoError;
}

DosError HostCreateTemporary(std::string_view original, std::string_view entry,
                             const FileIdentity& original_identity, int* file,
                             int* lock_file, FileIdentity* identity, std::string* found) {
  std::string beside(original);
  size_t slash = beside.rfind('/');
  std::string folder = slash == std::string::npos ? "" : beside.substr(0, slash + 1);
  bool sure = true;
  std::string path = folder + MatchEntry(folder, std::string(entry), &sure);
  if (!sure) return kAccessDenied;  // which file the name reaches is unknown
  // A link, folder or device is refused before it is opened at all.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kAccessDenied;
  // Made new when it is not there; an entry already there is opened as it is.
  bool made = true;
  int fd = open(path.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    made = false;
    fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  }
  if (fd < 0) return OpenError(errno, path);
  // What was opened and locked decides, not what the name showed before:
  // another run's temporary is held by its lock, and one that another run
  // has already put in place is no longer under the name.
  const DosError lock = LockExclusive(fd);
  DosError err = lock == kNoError ? kNoError : kAccessDenied;
  struct stat named;
  if (err == 0 &&
      (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
       st.st_uid != geteuid() || WithoutWriteBits(st) ||
       SameIdentity(IdentityOf(st), original_identity) ||
       lstat(path.c_str(), &named) != 0 ||
       !SameIdentity(IdentityOf(named), IdentityOf(st))))
    err = kAccessDenied;
  int keep = -1;
  if (err == 0) {
    keep = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (keep < 0) err = ErrorNumber(errno, Doing::kOther);
  }
  if (err == 0 && ftruncate(fd, 0) != 0) err = ErrorNumber(errno, Doing::kWriting);
  if (err != 0) {
    // A file this run made goes again, while the name still reaches it,
    // unless another run took it between its making and the lock.
    struct stat opened;
    if (made && lock != kSharingViolation && fstat(fd, &opened) == 0 &&
        lstat(path.c_str(), &named) == 0 &&
        SameIdentity(IdentityOf(named), IdentityOf(opened)))
      unlink(path.c_str());
    if (keep >= 0) close(keep);
    close(fd);
    return err;
  }
  *file = fd;
  *lock_file = keep;
  *identity = IdentityOf(st);
  *found = path;
  return kNoError;
}

DosError HostRead(int file, unsigned char* buffer, int size, int* got) {
  for (;;) {
    ssize_t n = read(file, buffer, static_cast<size_t>(size));
    if (n >= 0) {
      *got = static_cast<int>(n);
      return kNoError;
    }
    if (errno != EINTR) return ErrorNumber(errno, Doing::kReading);
  }
}

DosError HostWrite(int file, const unsigned char* buffer, int size, bool disk_file) {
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
  return kNoError;
}

DosError HostSyncFile(int file) {
  if (fsync(file) != 0) return ErrorNumber(errno, Doing::kWriting);
  return kNoError;
}

DosError HostSyncFolder(std::string_view path) { return SyncFolder(FolderOf(std::string(path))); }

DosError HostReadAt(int file, int64_t offset, unsigned char* buffer, int size, int* got) {
  for (;;) {
    ssize_t n = pread(file, buffer, static_cast<size_t>(size), static_cast<off_t>(offset));
    if (n >= 0) {
      *got = static_cast<int>(n);
      return kNoError;
    }
    if (errno != EINTR) return ErrorNumber(errno, Doing::kReading);
  }
}

DosError HostClose(int file) {
  if (close(file) != 0 && errno != EINTR) return ErrorNumber(errno, Doing::kWriting);
  return kNoError;
}

DosError HostStillNamed(std::string_view path, const FileIdentity& identity) {
  struct stat st;
  if (lstat(std::string(path).c_str(), &st) != 0 ||
      !SameIdentity(IdentityOf(st), identity))
    return kSharingViolation;
  return kNoError;
}

DosError HostStillUnchanged(std::string_view path, const FileIdentity& identity,
                       const FileStamp& stamp) {
  struct stat st;
  if (lstat(std::string(path).c_str(), &st) != 0 ||
      !SameIdentity(IdentityOf(st), identity) || !SameStamp(StampOf(st), stamp))
    return kSharingViolation;
  return kNoError;
}

DosError HostMayReplace(std::string_view path) {
  std::string p(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0) return OpenError(errno, p);
  if (S_ISREG(st.st_mode) && WithoutWriteBits(st)) return kAccessDenied;
  if (faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) != 0)
    return ErrorNumber(errno, Doing::kOther);
  if (!MayOwnAs(st)) return kAccessDenied;
  return kNoError;
}

std::string HostFolderOf(std::string_view path) { return FolderOf(std::string(path)); }

DosError HostMayAddTo(std::string_view path) {
  if (faccessat(AT_FDCWD, FolderOf(std::string(path)).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return ErrorNumber(errno, Doing::kOther);
  return kNoError;
}

// Owner and group first (a change of owner clears the set-id bits), then
// the permission bits, then the extended attributes, which carry the
// access list and with it the group bits again. Each is compared first and
// set only where the new file differs: a volume that holds no owners, modes
// or attributes (FAT through FUSE answers ENOSYS) reports the same for both
// files, and nothing is asked of it.
DosError HostCarryMetadata(std::string_view model, int file) {
  std::string path(model);
  struct stat want, now;
  if (lstat(path.c_str(), &want) != 0 || fstat(file, &now) != 0) return kAccessDenied;
  if (now.st_uid != want.st_uid || now.st_gid != want.st_gid) {
    if (fchown(file, want.st_uid, want.st_gid) != 0 || fstat(file, &now) != 0)
      return kAccessDenied;
  }
  if ((now.st_mode & 07777) != (want.st_mode & 07777) &&
      fchmod(file, want.st_mode & 07777) != 0)
    return kAccessDenied;
  std::vector<std::string> wanted, present;
  if (!AttributeNames(path.c_str(), -1, &wanted) || !AttributeNames(nullptr, file, &present))
    return kAccessDenied;
  for (const std::string& name : present) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        fremovexattr(file, name.c_str()) != 0)
      return kAccessDenied;
  }
  std::string value, has;
  for (const std::string& name : wanted) {
    if (!AttributeValue(path.c_str(), name, &value)) return kAccessDenied;
    if (std::find(present.begin(), present.end(), name) != present.end() &&
        FileAttributeValue(file, name, &has) && has == value)
      continue;
    if (fsetxattr(file, name.c_str(), value.data(), value.size(), 0) != 0) return kAccessDenied;
  }
  return kNoError;
}

// A volume without permission bits (FAT through FUSE: ENOSYS) gives its
// new files what it gives them.
DosError HostGiveNewFileMode(int file) {
  const mode_t mode = NewFileMode();
  struct stat st;
  if (fstat(file, &st) == 0 && (st.st_mode & 07777) == mode) return kNoError;
  if (fchmod(file, mode) != 0 && !HoldsNoSuchAttribute(errno))
    return ErrorNumber(errno, Doing::kOther);
  return kNoError;
}

namespace {

// True for the errors of a volume that makes no second name for a file
// (FAT, exFAT).
bool MakesNoHardLinks(int host_error) {
  return host_error == EPERM || host_error == ENOSYS || host_error == EOPNOTSUPP;
}

// Gives the closed file `from` the free name `to` on a volume without hard
// links: in one step where the volume renames without replacing; else the
// name is first claimed with an empty file of this process's own making
// (which fails when it is taken), and the file renamed over that claim
// while the name still reaches it. Another program can take the name only
// by removing the claim in between; a run killed at that moment leaves the
// empty claim.
DosError PutUnderFreeName(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return kNoError;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return OpenError(errno, to);
  int claim = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                   S_IRUSR | S_IWUSR);
  if (claim < 0) return OpenError(errno, to);
  struct stat claimed, named;
  const bool known = fstat(claim, &claimed) == 0;
  close(claim);
  if (!known || lstat(to.c_str(), &named) != 0 ||
      !SameIdentity(IdentityOf(named), IdentityOf(claimed))) {
    if (known) HostRemoveIfSame(to.c_str(), IdentityOf(claimed));
    return kSharingViolation;
  }
  if (rename(from.c_str(), to.c_str()) != 0) {
    const DosError err = OpenError(errno, to);
    HostRemoveIfSame(to.c_str(), IdentityOf(claimed));
    return err;
  }
  return kNoError;
}

}  // namespace

// Without replacing, a second name is made and the first removed: the
// link fails when `to` exists, where a check before a rename could not. A
// volume without hard links takes the name as PutUnderFreeName does.
DosError HostPutInPlace(std::string_view from, std::string_view to, bool replace, int*,
                   int*) {
  std::string from_path(from);
  std::string to_path(to);
  if (replace) {
    if (rename(from_path.c_str(), to_path.c_str()) != 0) return OpenError(errno, to_path);
    return kNoError;
  }
  if (link(from_path.c_str(), to_path.c_str()) != 0) {
    if (!MakesNoHardLinks(errno)) return OpenError(errno, to_path);
    return PutUnderFreeName(from_path, to_path);
  }
  if (unlink(from_path.c_str()) != 0) return ErrorNumber(errno, Doing::kOther);
  return kNoError;
}

void HostRemoveIfSame(const char* path, const FileIdentity& identity) {
  struct stat st;
  if (lstat(path, &st) == 0 && SameIdentity(IdentityOf(st), identity)) unlink(path);
}

HostFileKind HostKindOf(int file) {
  struct stat st;
  if (fstat(file, &st) != 0) return HostFileKind::kOther;
  if (S_ISREG(st.st_mode)) return HostFileKind::kDiskFile;
  if (S_ISCHR(st.st_mode)) return HostFileKind::kCharDevice;
  if (S_ISDIR(st.st_mode)) return HostFileKind::kFolder;
  return HostFileKind::kOther;
}

// ---------------------------------------------------------------------------
// Whole-file reading by a name as given

DosError HostOpenAsGiven(std::string_view name, int* file, int64_t* size, bool* folder) {
  std::string path(name);
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, path);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    DosError err = ErrorNumber(errno, Doing::kOther);
    close(fd);
    return err;
  }
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    *folder = true;
    return kAccessDenied;
  }
  *file = fd;
  *size = S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : 0;
  return kNoError;
}

DosError HostCreateUnnamed(std::string_view folder, int* file) {
  std::string path(folder.empty() ? "." : folder);
  int fd = open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    // Kernels and file systems without unnamed files say so in one of
    // these ways; a folder that is missing or refused says so as ever.
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFile;
    return OpenError(errno, path + "/");
  }
  *file = fd;
  return kNoError;
}

DosError HostRewind(int file) {
  if (lseek(file, 0, SEEK_SET) != 0) return ErrorNumber(errno, Doing::kOther);
  return kNoError;
}

std::string HostTemporaryFolder() {
  const char* folder = getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// ---------------------------------------------------------------------------
// Outputs that are descriptors, and files compared before they are replaced

namespace {

// The number of the descriptor of this process that host path `path`, a
// symbolic link, stands for: its last part when its folder is this
// process's own folder of descriptors; -1 for any other path.
int HeldDescriptorNumber(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty() || last.size() > 9 ||
      last.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  struct stat own, folder;
  if (stat("/proc/self/fd", &own) != 0 || stat(FolderOf(path).c_str(), &folder) != 0 ||
      !SameIdentity(IdentityOf(own), IdentityOf(folder)))
    return -1;
  return std::atoi(last.c_str());
}

// A new descriptor sharing this process's descriptor `held`, which must be
// open for writing.
DosError ShareHeld(int held, int* file) {
  if (HostStandardFileWasClosed(held)) return kInvalidHandle;
  const int flags = fcntl(held, F_GETFL);
  if (flags < 0) return ErrorNumber(errno, Doing::kOther);
  if ((flags & O_ACCMODE) == O_RDONLY || (flags & O_PATH) != 0) return kAccessDenied;
  const int fd = fcntl(held, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) return ErrorNumber(errno, Doing::kOther);
  *file = fd;
  return kNoError;
}

}  // namespace

// The links are followed one at a time, as FollowLinks does, until one is
// an entry of the process's folder of descriptors.
DosError HostOpenHeldFile(std::string_view name, int* file) {
  std::string path(name);
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return kFileNotFound;
    const int held = HeldDescriptorNumber(path);
    if (held >= 0) return ShareHeld(held, file);
    char target[PATH_MAX];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) return kFileNotFound;
    std::string next(target, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return kFileNotFound;
}

DosError HostStampOf(int file, FileIdentity* identity, FileStamp* stamp) {
  struct stat st;
  if (fstat(file, &st) != 0) return ErrorNumber(errno, Doing::kOther);
  *identity = IdentityOf(st);
  *stamp = StampOf(st);
  return kNoError;
}

DosError HostMapFileForReading(std::string_view path, const unsigned char** data,
                               size_t* size) {
  const std::string name(path);
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return OpenError(errno, name);
  struct stat st;
  DosError err = kNoError;
  void* mapped = MAP_FAILED;
  if (fstat(fd, &st) != 0) {
    err = ErrorNumber(errno, Doing::kReading);
  } else if (st.st_size > 0) {
    mapped = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) err = kNotEnoughMemory;
  }
  close(fd);
  if (err != kNoError) return err;
  *data = mapped == MAP_FAILED ? nullptr : static_cast<const unsigned char*>(mapped);
  *size = static_cast<size_t>(st.st_size);
  return kNoError;
}
