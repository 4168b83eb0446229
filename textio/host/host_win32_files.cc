// The host layer on Windows, files: through the wide (UTF-16) Win32 calls.
// Names are code page 437 bytes in the programs and are converted to and
// from UTF-16 here.
//
// Win32 errors and the error numbers they give:
//   ERROR_FILE_NOT_FOUND         2 file not found
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME,
//   ERROR_INVALID_DRIVE, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,
//   ERROR_CANT_RESOLVE_FILENAME and a link's target longer than
//   kMaxHandleName characters    3 path not found
//   ERROR_TOO_MANY_OPEN_FILES    4 too many open files (also when the
//                                  table of open files below is full)
//   ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS,
//   ERROR_DIR_NOT_EMPTY, ERROR_CURRENT_DIRECTORY, and a folder or a
//   read-only file where one is written, deleted or replaced
//                                5 access denied
//   ERROR_INVALID_HANDLE         6 invalid handle
//   ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY
//                                8 not enough memory
//   ERROR_NOT_SAME_DEVICE       17 not the same device
//   ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION (another run holds the
//   file's lock), and a file that another program changed or replaced
//   before it is replaced itself
//                               32 sharing violation
//   ERROR_HANDLE_DISK_FULL, ERROR_DISK_FULL, ERROR_FILE_TOO_LARGE and a
//   short write to a disk file
//                              101 disk write error
//   ERROR_WRITE_PROTECT (19) to ERROR_GEN_FAILURE (31), the device errors
//                              150 to 162 in the same order (150 write-
//                                  protected, 152 drive not ready, 160
//                                  write fault, 161 read fault)
//   ERROR_DEV_NOT_EXIST        152 drive not ready
//   ERROR_BROKEN_PIPE, ERROR_NO_DATA, ERROR_PIPE_NOT_CONNECTED on a write
//                              160 write fault (on a read: the end)
//   anything else              162 general failure
#include "textio/host/host.h"

#include <windows.h>

#include <string>

#include "textio/host/code_page_437.h"
#include "textio/host/host_win32.h"

HANDLE host_files[kMaxHostFiles] = {};

DosError ErrorNumber(DWORD host_error) {
  switch (host_error) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: case ERROR_CANT_RESOLVE_FILENAME: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: case ERROR_CURRENT_DIRECTORY: return kAccessDenied;
    case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return kSharingViolation;
    case ERROR_INVALID_HANDLE: return kInvalidHandle;
    case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return kNotEnoughMemory;
    case ERROR_NOT_SAME_DEVICE: return kNotSameDevice;
    case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return kDiskWriteError;
    case ERROR_DEV_NOT_EXIST: return kDriveNotReady;
    case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: case ERROR_PIPE_NOT_CONNECTED:
      return kWriteFault;
    default:
      if (host_error >= ERROR_WRITE_PROTECT && host_error <= ERROR_GEN_FAILURE)
        return static_cast<DosError>(kWriteProtected + static_cast<int>(host_error - ERROR_WRITE_PROTECT));
      return kGeneralFailure;
  }
}

DosError LastError() { return ErrorNumber(GetLastError()); }

std::wstring Wide(std::string_view bytes) {
  std::u16string utf16 = CodePage437ToUtf16(bytes);
  return std::wstring(utf16.begin(), utf16.end());
}

std::string Narrow(std::wstring_view wide) {
  return Utf16ToCodePage437(std::u16string(wide.begin(), wide.end()));
}

namespace {

// ---------------------------------------------------------------------------
// Names and open files

// The name as the host spells it: folders separated by "/" and the last
// part spelled as the folder entry it reached.
std::string Spelled(const std::wstring& path) {
  std::wstring spelled = path;
  for (wchar_t& c : spelled) {
    if (c == L'\\') c = L'/';
  }
  WIN32_FIND_DATAW entry;
  if (path.find_first_of(L"*?") == std::wstring::npos) {
    HANDLE search = FindFirstFileW(path.c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      size_t slash = spelled.find_last_of(L"/:");
      spelled = spelled.substr(0, slash == std::wstring::npos ? 0 : slash + 1) +
                entry.cFileName;
    }
  }
  return Narrow(spelled);
}

HANDLE HandleOf(int file) {
  if (file < 0 || file >= kMaxHostFiles || host_files[file] == nullptr)
    return INVALID_HANDLE_VALUE;
  return host_files[file];
}

// True when `count` more files fit in the table.
bool Room(int count) {
  for (int slot = 2; slot < kMaxHostFiles && count > 0; ++slot) {
    if (host_files[slot] == nullptr) --count;
  }
  return count == 0;
}

// Enters an open handle in the table (after Room said it fits).
int Enter(HANDLE h) {
  int slot = 2;
  while (host_files[slot] != nullptr) ++slot;
  host_files[slot] = h;
  return slot;
}

// Opens `path`; 0 or an error number.
DosError Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags,
         HANDLE* h) {
  *h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  return *h == INVALID_HANDLE_VALUE ? LastError() : kNoError;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

// The size and the last-write time (in 100-nanosecond steps).
FileStamp StampOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileStamp stamp;
  stamp.size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) |
                                    info.nFileSizeLow);
  stamp.modified = static_cast<int64_t>(
      (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
      info.ftLastWriteTime.dwLowDateTime);
  return stamp;
}

bool Has(const BY_HANDLE_FILE_INFORMATION& info, DWORD attribute) {
  return (info.dwFileAttributes & attribute) != 0;
}

bool OnDisk(HANDLE h) { return GetFileType(h) == FILE_TYPE_DISK; }

// A device (NUL, CON, a printer) or pipe has no volume and file index: it
// is given one of its own kind, which no disk file has (a volume serial
// has 32 bits), the same for all of a kind, as two runs of one device are
// the same file.
constexpr uint64_t kDeviceVolume = uint64_t{1} << 32;

FileIdentity DeviceIdentity(HANDLE h) {
  FileIdentity id;
  id.device = kDeviceVolume;
  id.inode = GetFileType(h);
  return id;
}

// Notes the identity of a file opened for reading; a folder gives 5.
DosError NoteOpened(HANDLE h, FileIdentity* identity) {
  if (!OnDisk(h)) {
    *identity = DeviceIdentity(h);
    return kNoError;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return LastError();
  if (Has(info, FILE_ATTRIBUTE_DIRECTORY)) return kAccessDenied;
  *identity = IdentityOf(info);
  return kNoError;
}

// Closes `h` and gives back `err`.
DosError CloseWith(HANDLE h, DosError err) {
  CloseHandle(h);
  return err;
}

// The attributes of `path`, INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool FolderOrReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// The byte locked to hold a file against other runs: far beyond any
// content, so that reading the file through another handle is never stopped
// by the lock.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// Takes an exclusive lock on an open file without waiting. A file system
// without locks gives no lock and no error; another run's lock gives 32.
DosError LockExclusive(HANDLE h) {
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return kNoError;
  DWORD err = GetLastError();
  if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return kNoError;
  return err == ERROR_IO_PENDING ? kSharingViolation : ErrorNumber(err);
}

// The path of the file an open handle reaches after every link, "/"
// separated and without the "\\?\" prefix; 3 when it is too long a path.
DosError FinalPath(HANDLE h, std::string* found) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetFinalPathNameByHandleW(h, buffer, MAX_PATH + 1, FILE_NAME_NORMALIZED);
  if (n == 0 || n > MAX_PATH) return kPathNotFound;
  std::wstring path(buffer, n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  *found = Spelled(path);
  return kNoError;
}

// The folder part of a found name, with its separator ("" when none).
std::wstring FolderOf(std::string_view found) {
  size_t cut = found.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::wstring() : Wide(found.substr(0, cut + 1));
}

}  // namespace

// Windows itself finds a name whatever the case of its letters.
DosError HostFindDosName(std::string_view name, std::string* path, bool* sure) {
  *path = std::string(name);
  *sure = true;
  return kNoError;
}

DosError HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                 std::string* found) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE h;
  if (DosError err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return err;
  if (DosError err = NoteOpened(h, identity)) return CloseWith(h, err);
  *file = Enter(h);
  *found = Spelled(path);
  return kNoError;
}

// The lock is taken on a handle of its own, opened before the handle read
// from: when both reach the same file, the name still reached the locked
// file after the lock was taken (a run that replaced the file meanwhile has
// left the lock on the old one).
DosError HostOpenExclusive(std::string_view name, size_t longest, int* file, int* lock_file,
                           FileIdentity* identity, FileStamp* stamp, std::string* found) {
  if (!Room(2)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE lock;
  if (DosError err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &lock))
    return err;
  BY_HANDLE_FILE_INFORMATION locked;
  if (!OnDisk(lock) || !GetFileInformationByHandle(lock, &locked) ||
      Has(locked, FILE_ATTRIBUTE_DIRECTORY))
    return CloseWith(lock, kAccessDenied);  // a folder or a device is never replaced
  if (DosError err = LockExclusive(lock)) return CloseWith(lock, err);
  HANDLE h;
  if (DosError err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return CloseWith(lock, err);
  BY_HANDLE_FILE_INFORMATION info;
  DosError err = kNoError;
  if (!GetFileInformationByHandle(h, &info) ||
      !SameIdentity(IdentityOf(info), IdentityOf(locked)))
    err = kSharingViolation;
  DWORD attributes = AttributesOf(path);
  if (err == 0 && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    err = FinalPath(h, found);
  else if (err == 0)
    *found = Spelled(path);
  if (err == 0 && found->size() > longest) err = kPathNotFound;
  if (err != 0) {
    CloseHandle(h);
    return CloseWith(lock, err);
  }
  *file = Enter(h);
  *lock_file = Enter(lock);
  *identity = IdentityOf(info);
  *stamp = StampOf(info);
  return kNoError;
}

DosError HostLookUpTarget(std::string_view name, std::string* found, HostTargetKind* kind,
                          FileIdentity* identity) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE h;
  if (DosError err = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h)) {
    if (err != kFileNotFound) return err;
    *kind = HostTargetKind::kAbsent;
    *identity = FileIdentity{};
    *found = Spelled(path);
    return kNoError;
  }
  if (!OnDisk(h)) {
    *kind = HostTargetKind::kOther;
    *identity = DeviceIdentity(h);
    *found = Spelled(path);
    return CloseWith(h, kNoError);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return CloseWith(h, LastError());
  if (Has(info, FILE_ATTRIBUTE_DIRECTORY)) return CloseWith(h, kAccessDenied);
  *kind = HostTargetKind::kDiskFile;
  *identity = IdentityOf(info);
  DWORD attributes = AttributesOf(path);
  DosError err = kNoError;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    err = FinalPath(h, found);
  else
    *found = Spelled(path);
  return CloseWith(h, err);
}

DosError HostOpenWrite(std::string_view path, int* file) {
  if (!Room(1)) return kTooManyOpenFiles;
  HANDLE h;
  if (DosError err = Open(Wide(path), GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return err;
  *file = Enter(h);
  return kNoError;
}

DosError HostCreateNew(std::string_view path, int* file, FileIdentity* identity) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring wide = Wide(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS ? kFileExists
                                                                   : ErrorNumber(err);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    DosError err = LastError();
    CloseHandle(h);
    DeleteFileW(wide.c_str());
    return err;
  }
  *file = Enter(h);
  *identity = IdentityOf(info);
  return kNoError;
}

// A link (a reparse point) is opened as itself, never followed, and refused.
// The lock is taken on a handle of its own, as for HostOpenExclusive.
DosError HostCreateTemporary(std::string_view original, std::string_view entry,
                             const FileIdentity& original_identity, int* file,
                             int* lock_file, FileIdentity* identity, std::string* found) {
  std::wstring path = FolderOf(original) + Wide(entry);
  if (!Room(2)) return kTooManyOpenFiles;
  HANDLE lock;
  if (DosError err = Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &lock))
    return err;
  BY_HANDLE_FILE_INFORMATION info;
  if (!OnDisk(lock) || !GetFileInformationByHandle(lock, &info) ||
      Has(info, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                    FILE_ATTRIBUTE_REPARSE_POINT) ||
      info.nNumberOfLinks != 1 || SameIdentity(IdentityOf(info), original_identity) ||
      LockExclusive(lock) != 0)
    return CloseWith(lock, kAccessDenied);
  HANDLE h;
  if (DosError err = Open(path, GENERIC_WRITE, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &h))
    return CloseWith(lock, err);
  BY_HANDLE_FILE_INFORMATION opened;
  DosError err = kNoError;
  if (!GetFileInformationByHandle(h, &opened) ||
      !SameIdentity(IdentityOf(opened), IdentityOf(info)))
    err = kAccessDenied;
  if (err == 0 && !SetEndOfFile(h)) err = LastError();
  if (err != 0) {
    CloseHandle(h);
    return CloseWith(lock, err);
  }
  *file = Enter(h);
  *lock_file = Enter(lock);
  *identity = IdentityOf(info);
  *found = Spelled(path);
  return kNoError;
}

// A Ctrl-C typed while the console is read ends that read with nothing and
// ERROR_OPERATION_ABORTED, while the control handler starts on a thread of
// its own: the read waits for the handler to end the run, then is made
// again, so that the break is never taken for the end of the input.
constexpr DWORD kBreakWaitMs = 1000;

DosError HostRead(int file, unsigned char* buffer, int size, int* got) {
  for (;;) {
    DWORD n = 0;
    SetLastError(ERROR_SUCCESS);
    BOOL ok = ReadFile(HandleOf(file), buffer, static_cast<DWORD>(size), &n, nullptr);
    DWORD err = GetLastError();
    if (n == 0 && err == ERROR_OPERATION_ABORTED) {
      Sleep(kBreakWaitMs);
      continue;
    }
    if (!ok) {
      if (err != ERROR_BROKEN_PIPE && err != ERROR_HANDLE_EOF) return ErrorNumber(err);
      n = 0;
    }
    *got = static_cast<int>(n);
    return kNoError;
  }
}

DosError HostWrite(int file, const unsigned char* buffer, int size, bool disk_file) {
  int done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(HandleOf(file), buffer + done, static_cast<DWORD>(size - done), &n,
                   nullptr))
      return LastError();
    done += static_cast<int>(n);
    if (done < size && disk_file) return kDiskWriteError;
    if (n == 0) return kWriteFault;
  }
  return kNoError;
}

DosError HostSyncFile(int file) {
  if (!FlushFileBuffers(HandleOf(file))) return LastError();
  return kNoError;
}

// The folder entry reaches the disk with the file on Windows file systems,
// and the steps that name a file are made to write through.
DosError HostSyncFolder(std::string_view) { return kNoError; }

// A synchronous handle read at an offset moves its position there.
DosError HostReadAt(int file, int64_t offset, unsigned char* buffer, int size, int* got) {
  OVERLAPPED where = {};
  where.Offset = static_cast<DWORD>(static_cast<uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(offset) >> 32);
  DWORD n = 0;
  if (!ReadFile(HandleOf(file), buffer, static_cast<DWORD>(size), &n, &where)) {
    DWORD err = GetLastError();
    if (err != ERROR_HANDLE_EOF) return ErrorNumber(err);
    n = 0;
  }
  *got = static_cast<int>(n);
  return kNoError;
}

DosError HostClose(int file) {
  HANDLE h = HandleOf(file);
  if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
  host_files[file] = nullptr;
  if (!CloseHandle(h)) return LastError();
  return kNoError;
}

namespace {

// What the file `path` reaches, as itself (a link not followed); false when
// it cannot be opened.
bool LookAt(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
  HANDLE h;
  if (Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, &h) != 0)
    return false;
  bool ok = GetFileInformationByHandle(h, info);
  CloseHandle(h);
  return ok;
}


// `path` made absolute (as it is, when that fails): the replacing step
// works in the folder of the name it is given, which a bare name lacks.
std::wstring FullPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetFullPathNameW(path.c_str(), MAX_PATH + 1, buffer, nullptr);
  return n == 0 || n > MAX_PATH ? path : std::wstring(buffer, n);
}

}  // namespace

DosError HostStillNamed(std::string_view path, const FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!LookAt(Wide(path), &info) ||
      !SameIdentity(IdentityOf(info), identity))
    return kSharingViolation;
  return kNoError;
}

DosError HostStillUnchanged(std::string_view path, const FileIdentity& identity,
                       const FileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!LookAt(Wide(path), &info) ||
      !SameIdentity(IdentityOf(info), identity) || !SameStamp(StampOf(info), stamp))
    return kSharingViolation;
  return kNoError;
}

// The read-only attribute stands for the permission bits; the access check
// is an open for writing, given up at once.
DosError HostMayReplace(std::string_view path) {
  std::wstring wide = Wide(path);
  if (FolderOrReadOnly(AttributesOf(wide))) return kAccessDenied;
  HANDLE h;
  if (DosError err = Open(wide, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return err;
  CloseHandle(h);
  return kNoError;
}

// Whether a folder takes a new file is told by its access list, which only
// an attempt reads reliably (its read-only attribute means nothing for new
// files): the file beside fails where it is made.
DosError HostMayAddTo(std::string_view) { return kNoError; }

std::string HostFolderOf(std::string_view path) {
  const size_t cut = path.find_last_of("/\\:");
  if (cut == std::string_view::npos) return ".";
  // A root keeps its separator: C:\ or \ alone.
  if (cut == 0 || path[cut] == ':' || (cut > 0 && path[cut - 1] == ':'))
    return std::string(path.substr(0, cut + 1));
  return std::string(path.substr(0, cut));
}

// ReplaceFileW keeps the replaced file's security, streams and attributes.
DosError HostCarryMetadata(std::string_view, int) { return kNoError; }

// A new file takes the security of its folder.
DosError HostGiveNewFileMode(int) { return kNoError; }

// A file still open cannot be replaced: the locks are given up here.
DosError HostPutInPlace(std::string_view from, std::string_view to, bool replace, int* to_lock,
                   int* from_lock) {
  for (int* lock : {to_lock, from_lock}) {
    if (*lock >= 0) HostClose(*lock);
    *lock = -1;
  }
  std::wstring from_path = FullPath(Wide(from));
  std::wstring to_path = FullPath(Wide(to));
  if (replace) {
    if (!ReplaceFileW(to_path.c_str(), from_path.c_str(), nullptr, 0, nullptr, nullptr))
      return LastError();
    return kNoError;
  }
  if (!MoveFileExW(from_path.c_str(), to_path.c_str(), MOVEFILE_WRITE_THROUGH))
    return LastError();
  return kNoError;
}

void HostRemoveIfSame(const char* path, const FileIdentity& identity) {
  std::wstring wide = Wide(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (LookAt(wide, &info) && SameIdentity(IdentityOf(info), identity))
    DeleteFileW(wide.c_str());
}

HostFileKind HostKindOf(int file) {
  switch (GetFileType(HandleOf(file))) {
    case FILE_TYPE_DISK: return HostFileKind::kDiskFile;
    case FILE_TYPE_CHAR: return HostFileKind::kCharDevice;
    default: return HostFileKind::kOther;
  }
}

// ---------------------------------------------------------------------------
// Whole-file reading by a name as given

DosError HostOpenAsGiven(std::string_view name, int* file, int64_t* size, bool* folder) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE h;
  if (DosError err = Open(path, GENERIC_READ, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, &h)) {
    // A folder cannot be opened as a file: it is told by its attributes.
    DWORD attributes = AttributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      *folder = true;
      return kAccessDenied;
    }
    return err;
  }
  LARGE_INTEGER length = {};
  if (OnDisk(h) && !GetFileSizeEx(h, &length)) return CloseWith(h, LastError());
  *file = Enter(h);
  *size = static_cast<int64_t>(length.QuadPart);
  return kNoError;
}

namespace {

// The number of the next scratch file's name: each is tried once.
unsigned long next_unnamed = 0;
// Names already taken are passed over, up to this many.
constexpr int kUnnamedTries = 1000;

}  // namespace

// A file the system deletes when its last handle closes, the process's
// end included.
// A file deleted on close cannot be given a name afterwards: files beside
// are named from the start.
DosError HostCreateNameless(std::string_view, int*, FileIdentity*) { return kNoUnnamedFile; }

DosError HostGiveName(int, std::string_view, bool* given) {
  *given = false;
  return kNoError;
}

DosError HostCreateUnnamed(std::string_view folder, int* file) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring base = Wide(folder);
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  for (int tries = 0; tries < kUnnamedTries; ++tries) {
    std::wstring path = base + L"scratch-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(next_unnamed++) + L".tmp";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      *file = Enter(h);
      return kNoError;
    }
    DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return ErrorNumber(err);
  }
  return kAccessDenied;
}

DosError HostRewind(int file) {
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(HandleOf(file), start, nullptr, FILE_BEGIN)) return LastError();
  return kNoError;
}

std::string HostTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  return Utf16ToCodePage437(
      std::u16string_view(reinterpret_cast<const char16_t*>(buffer), n));
}

// Windows has no names that reach a process's open files.
DosError HostOpenHeldFile(std::string_view, int*) { return kFileNotFound; }

DosError HostStampOf(int file, FileIdentity* identity, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(HandleOf(file), &info)) return LastError();
  *identity = IdentityOf(info);
  *stamp = StampOf(info);
  return kNoError;
}

DosError HostMapFileForReading(std::string_view path, const unsigned char** data,
                               size_t* size) {
  (void)path;
  (void)data;
  (void)size;
  return kFileNotFound;
}
