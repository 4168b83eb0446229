// The host layer on Windows, through the wide (UTF-16) Win32 calls. Names
// and command-line words are code page 437 bytes in the programs and are
// converted to and from UTF-16 here; the console is switched to code page
// 437 for the run and switched back when the process ends.
//
// Win32 errors and the error numbers they give:
//   ERROR_FILE_NOT_FOUND         2 file not found
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME,
//   ERROR_INVALID_DRIVE, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,
//   ERROR_CANT_RESOLVE_FILENAME and a link's target longer than 79
//   characters                   3 path not found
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
#include "textio/host.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "textio/code_page_437.h"

namespace {

constexpr unsigned char kUnmappable = '?';
constexpr UINT kCodePage437 = 437;

int ErrorNumber(DWORD host_error) {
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
        return kWriteProtected + static_cast<int>(host_error - ERROR_WRITE_PROTECT);
      return kGeneralFailure;
  }
}

int LastError() { return ErrorNumber(GetLastError()); }

// ---------------------------------------------------------------------------
// Code page 437 and UTF-16

std::wstring Wide(std::string_view bytes) {
  std::wstring wide;
  wide.reserve(bytes.size());
  for (char c : bytes) {
    unsigned char b = static_cast<unsigned char>(c);
    wide += static_cast<wchar_t>(CodePage437ToUnicode(b));
  }
  return wide;
}

// A character code page 437 lacks becomes "?".
std::string Narrow(std::wstring_view wide) {
  std::string bytes;
  bytes.reserve(wide.size());
  for (wchar_t w : wide) {
    unsigned char b;
    if (!UnicodeToCodePage437(static_cast<char16_t>(w), &b)) b = kUnmappable;
    bytes += static_cast<char>(b);
  }
  return bytes;
}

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

// Open host files by number; 0 and 1 are standard input and output.
constexpr int kMaxHostFiles = 32;
HANDLE host_files[kMaxHostFiles] = {};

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

// Files stay shared for reading, writing, deleting and renaming, as a file
// open on a POSIX system does.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path`; 0 or an error number.
int Open(const std::wstring& path, DWORD access, DWORD disposition, DWORD flags,
         HANDLE* h) {
  *h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  return *h == INVALID_HANDLE_VALUE ? LastError() : 0;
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
int NoteOpened(HANDLE h, FileIdentity* identity) {
  if (!OnDisk(h)) {
    *identity = DeviceIdentity(h);
    return 0;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return LastError();
  if (Has(info, FILE_ATTRIBUTE_DIRECTORY)) return kAccessDenied;
  *identity = IdentityOf(info);
  return 0;
}

// Closes `h` and gives back `err`.
int CloseWith(HANDLE h, int err) {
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
int LockExclusive(HANDLE h) {
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where))
    return 0;
  DWORD err = GetLastError();
  if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) return 0;
  return err == ERROR_IO_PENDING ? kSharingViolation : ErrorNumber(err);
}

// The path of the file an open handle reaches after every link, "/"
// separated and without the "\\?\" prefix; 3 when it is too long a name.
int FinalPath(HANDLE h, std::string* found) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = GetFinalPathNameByHandleW(h, buffer, MAX_PATH + 1, FILE_NAME_NORMALIZED);
  if (n == 0 || n > MAX_PATH) return kPathNotFound;
  std::wstring path(buffer, n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  *found = Spelled(path);
  return found->size() > static_cast<size_t>(kMaxHandleName) ? kPathNotFound : 0;
}

// The folder part of a found name, with its separator ("" when none).
std::wstring FolderOf(std::string_view found) {
  size_t cut = found.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::wstring() : Wide(found.substr(0, cut + 1));
}

// ---------------------------------------------------------------------------
// Console, break and the end of the process

UINT saved_input_code_page = 0;   // 0: no console to switch back
UINT saved_output_code_page = 0;

void RestoreConsole() {
  if (saved_input_code_page != 0) SetConsoleCP(saved_input_code_page);
  if (saved_output_code_page != 0) SetConsoleOutputCP(saved_output_code_page);
}

// The command-line words in code page 437, for the whole run.
std::vector<std::string> command_words;
std::vector<char*> command_argv;

void (*break_handler)() = nullptr;
HANDLE main_thread = nullptr;

// Runs on a thread of its own: the main thread is held still while the
// handler runs, as a signal would interrupt it.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  if (break_handler == nullptr || main_thread == nullptr) HostExit(255);
  SuspendThread(main_thread);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(main_thread, &context);  // waits until it is held
  break_handler();
  ResumeThread(main_thread);
  return TRUE;
}

}  // namespace

void HostPrepareStandardFiles() {
  const DWORD standard[2] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE};
  for (int i = 0; i < 2; ++i) {
    HANDLE h = GetStdHandle(standard[i]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      h = CreateFileW(L"NUL", i == 0 ? GENERIC_READ : GENERIC_WRITE, kShareAll,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    }
    host_files[i] = h;
  }
  saved_input_code_page = GetConsoleCP();
  saved_output_code_page = GetConsoleOutputCP();
  if (saved_input_code_page != 0) SetConsoleCP(kCodePage437);
  if (saved_output_code_page != 0) SetConsoleOutputCP(kCodePage437);
}

void HostCommandLine(int* argc, char*** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return;
  command_words.clear();
  for (int i = 0; i < count; ++i) command_words.push_back(Narrow(words[i]));
  LocalFree(words);
  command_argv.clear();
  for (std::string& word : command_words) command_argv.push_back(word.data());
  command_argv.push_back(nullptr);
  *argc = count;
  *argv = command_argv.data();
}

int HostOpenRead(std::string_view name, int* file, FileIdentity* identity,
                 std::string* found) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE h;
  if (int err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return err;
  if (int err = NoteOpened(h, identity)) return CloseWith(h, err);
  *file = Enter(h);
  *found = Spelled(path);
  return 0;
}

// The lock is taken on a handle of its own, opened before the handle read
// from: when both reach the same file, the name still reached the locked
// file after the lock was taken (a run that replaced the file meanwhile has
// left the lock on the old one).
int HostOpenExclusive(std::string_view name, int* file, int* lock_file,
                      FileIdentity* identity, FileStamp* stamp,
                      std::string* found) {
  if (!Room(2)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE lock;
  if (int err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &lock))
    return err;
  BY_HANDLE_FILE_INFORMATION locked;
  if (!OnDisk(lock) || !GetFileInformationByHandle(lock, &locked) ||
      Has(locked, FILE_ATTRIBUTE_DIRECTORY))
    return CloseWith(lock, kAccessDenied);  // a folder or a device is never replaced
  if (int err = LockExclusive(lock)) return CloseWith(lock, err);
  HANDLE h;
  if (int err = Open(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, &h))
    return CloseWith(lock, err);
  BY_HANDLE_FILE_INFORMATION info;
  int err = 0;
  if (!GetFileInformationByHandle(h, &info) ||
      !SameIdentity(IdentityOf(info), IdentityOf(locked)))
    err = kSharingViolation;
  DWORD attributes = AttributesOf(path);
  if (err == 0 && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    err = FinalPath(h, found);
  else if (err == 0)
    *found = Spelled(path);
  if (err != 0) {
    CloseHandle(h);
    return CloseWith(lock, err);
  }
  *file = Enter(h);
  *lock_file = Enter(lock);
  *identity = IdentityOf(info);
  *stamp = StampOf(info);
  return 0;
}

// Opened without emptying: what the name reaches is checked on the open
// file itself, and only then emptied.
int HostCreate(std::string_view name, int* file, FileIdentity* identity,
               std::string* found, const FileIdentity* apart_from) {
  if (apart_from != nullptr && !Known(*apart_from)) return kCreateRefused;
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring path = Wide(name);
  HANDLE h;
  if (int err = Open(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, &h))
    return err;
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool disk = OnDisk(h);
  FileIdentity id = DeviceIdentity(h);
  if (disk) {
    if (!GetFileInformationByHandle(h, &info))
      return CloseWith(h, apart_from != nullptr ? kCreateRefused : LastError());
    id = IdentityOf(info);
  }
  if (apart_from != nullptr && SameIdentity(id, *apart_from))
    return CloseWith(h, kCreateRefused);
  if (disk && Has(info, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
    return CloseWith(h, kAccessDenied);
  if (disk && !SetEndOfFile(h)) return CloseWith(h, LastError());
  *file = Enter(h);
  *identity = id;
  *found = Spelled(path);
  return 0;
}

// A link (a reparse point) is opened as itself, never followed, and refused.
int HostCreateTemporary(std::string_view name, std::string_view original,
                        const FileIdentity& original_identity, int* file,
                        FileIdentity* identity, std::string* found) {
  size_t cut = name.find_last_of("/\\");
  std::string_view entry = cut == std::string_view::npos ? name : name.substr(cut + 1);
  if (entry.empty() || entry == "." || entry == "..") return kAccessDenied;
  if (!Known(original_identity)) return kAccessDenied;
  std::wstring path = FolderOf(original) + Wide(entry);
  if (path.size() > static_cast<size_t>(kMaxHandleName)) return kPathNotFound;
  if (!Room(1)) return kTooManyOpenFiles;
  HANDLE h;
  if (int err = Open(path, GENERIC_WRITE, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, &h))
    return err;
  BY_HANDLE_FILE_INFORMATION info;
  if (!OnDisk(h) || !GetFileInformationByHandle(h, &info) ||
      Has(info, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY |
                    FILE_ATTRIBUTE_REPARSE_POINT) ||
      info.nNumberOfLinks != 1 || SameIdentity(IdentityOf(info), original_identity))
    return CloseWith(h, kAccessDenied);
  if (!SetEndOfFile(h)) return CloseWith(h, LastError());
  *file = Enter(h);
  *identity = IdentityOf(info);
  *found = Spelled(path);
  return 0;
}

// A Ctrl-C typed while the console is read ends that read with nothing and
// ERROR_OPERATION_ABORTED, while the control handler starts on a thread of
// its own: the read waits for the handler to end the run, then is made
// again, so that the break is never taken for the end of the input.
constexpr DWORD kBreakWaitMs = 1000;

int HostRead(int file, unsigned char* buffer, int size, int* got) {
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
    return 0;
  }
}

int HostWrite(int file, const unsigned char* buffer, int size, bool disk_file) {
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
  return 0;
}

// The folder entry reaches the disk with the file on Windows file systems.
int HostSync(int file, std::string_view) {
  if (!FlushFileBuffers(HandleOf(file))) return LastError();
  return 0;
}

int HostClose(int file) {
  HANDLE h = HandleOf(file);
  if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
  host_files[file] = nullptr;
  if (!CloseHandle(h)) return LastError();
  return 0;
}

int HostDelete(std::string_view name) {
  std::wstring path = Wide(name);
  DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (FolderOrReadOnly(attributes)) return kAccessDenied;
  if (!DeleteFileW(path.c_str())) return LastError();
  return 0;
}

int HostRename(std::string_view from, std::string_view to, std::string* found) {
  std::wstring from_path = Wide(from);
  std::wstring to_path = Wide(to);
  if (AttributesOf(to_path) != INVALID_FILE_ATTRIBUTES) return kAccessDenied;
  if (!MoveFileExW(from_path.c_str(), to_path.c_str(), MOVEFILE_WRITE_THROUGH))
    return LastError();
  *found = Spelled(to_path);
  return 0;
}

// The read-only attribute stands for the permission bits: the original
// has none (it is refused), so the replacement keeps its own attributes.
// Both names are opened as themselves, never through a link.
int HostReplace(std::string_view from, const FileIdentity& from_identity,
                std::string_view to, const FileIdentity& to_identity,
                const FileStamp& to_stamp, int* to_lock) {
  if (!Known(to_identity) || !Known(from_identity)) return kSharingViolation;
  std::wstring from_path = Wide(from);
  std::wstring to_path = Wide(to);
  HANDLE target;
  if (Open(to_path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
           &target) != 0)
    return kSharingViolation;
  BY_HANDLE_FILE_INFORMATION info;
  bool same = GetFileInformationByHandle(target, &info) &&
              SameIdentity(IdentityOf(info), to_identity) &&
              SameStamp(StampOf(info), to_stamp);
  CloseHandle(target);
  if (!same) return kSharingViolation;
  if (Has(info, FILE_ATTRIBUTE_READONLY)) return kAccessDenied;
  HANDLE written;
  if (int err = Open(from_path, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                     &written))
    return err;
  int err = 0;
  if (!GetFileInformationByHandle(written, &info) ||
      Has(info, FILE_ATTRIBUTE_REPARSE_POINT) ||
      !SameIdentity(IdentityOf(info), from_identity))
    err = kSharingViolation;
  if (err == 0 && !FlushFileBuffers(written)) err = LastError();
  CloseHandle(written);
  if (err != 0) return err;
  // A file still open cannot be renamed over: the lock is given up here.
  if (*to_lock >= 0) HostClose(*to_lock);
  *to_lock = -1;
  if (!MoveFileExW(from_path.c_str(), to_path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastError();
  return 0;
}

HostFileKind HostKindOf(int file) {
  switch (GetFileType(HandleOf(file))) {
    case FILE_TYPE_DISK: return HostFileKind::kDiskFile;
    case FILE_TYPE_CHAR: return HostFileKind::kCharDevice;
    default: return HostFileKind::kOther;
  }
}

void HostOnBreak(void (*handler)()) {
  break_handler = handler;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// Ends at once, as a signal handler may: no exit handlers of the runtime
// run, nor wait for a lock the held main thread may own.
void HostExit(int status) {
  RestoreConsole();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

// ---------------------------------------------------------------------------
// Today's files

namespace {

std::wstring WideFromUtf8(std::string_view bytes) {
  if (bytes.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                              nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                      wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                              nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                      bytes.data(), n, nullptr, nullptr);
  return bytes;
}

int standard_error_file = -1;

std::vector<std::string> byte_words;
std::vector<char*> byte_argv;

// The number of the next temporary's name: each is tried once.
unsigned long next_unnamed = 0;
// Names already taken are passed over, up to this many.
constexpr int kUnnamedTries = 1000;

void (*end_signal_handler)(int) = nullptr;
constexpr int kInterruptSignal = 2;
constexpr int kHangUpSignal = 1;

BOOL WINAPI OnEndControl(DWORD event) {
  if (end_signal_handler == nullptr) return FALSE;
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    end_signal_handler(kInterruptSignal);
  } else if (event == CTRL_CLOSE_EVENT) {
    end_signal_handler(kHangUpSignal);
  } else {
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int HostStandardError() {
  if (standard_error_file >= 0) return standard_error_file;
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) {
    h = CreateFileW(L"NUL", GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  if (!Room(1)) return kHostStandardOutput;
  standard_error_file = Enter(h);
  return standard_error_file;
}

void HostCommandLineBytes(int* argc, char*** argv) {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return;
  byte_words.clear();
  for (int i = 0; i < count; ++i) byte_words.push_back(Utf8FromWide(words[i]));
  LocalFree(words);
  byte_argv.clear();
  for (std::string& word : byte_words) byte_argv.push_back(word.data());
  byte_argv.push_back(nullptr);
  *argc = count;
  *argv = byte_argv.data();
}

int HostOpenLiteral(std::string_view name, int* file) {
  if (!Room(1)) return kTooManyOpenFiles;
  HANDLE h;
  if (int err = Open(WideFromUtf8(name), GENERIC_READ, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, &h))
    return err;
  *file = Enter(h);
  return 0;
}

// A file the system deletes when its last handle closes, the process's
// end included.
int HostCreateUnnamed(std::string_view folder, int* file) {
  if (!Room(1)) return kTooManyOpenFiles;
  std::wstring base = WideFromUtf8(folder);
  if (!base.empty() && base.back() != L'\\' && base.back() != L'/') base += L'\\';
  for (int tries = 0; tries < kUnnamedTries; ++tries) {
    std::wstring path = base + L"scratch-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(next_unnamed++) + L".tmp";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      *file = Enter(h);
      return 0;
    }
    DWORD err = GetLastError();
    if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) return ErrorNumber(err);
  }
  return kAccessDenied;
}

int HostCreateNew(const char* path, int* file) {
  if (!Room(1)) return kTooManyOpenFiles;
  HANDLE h;
  if (int err = Open(WideFromUtf8(path), GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                     FILE_ATTRIBUTE_TEMPORARY, &h))
    return err;
  *file = Enter(h);
  return 0;
}

int HostRemoveName(const char* path) {
  if (!DeleteFileW(WideFromUtf8(path).c_str())) return LastError();
  return 0;
}

int HostRewind(int file) {
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(HandleOf(file), start, nullptr, FILE_BEGIN)) return LastError();
  return 0;
}

std::string HostTemporaryFolder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  return Utf8FromWide(std::wstring_view(buffer, n));
}

unsigned long HostProcessNumber() { return GetCurrentProcessId(); }

uint64_t HostMemorySize() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

void HostOnEndSignals(void (*handler)(int signal)) {
  end_signal_handler = handler;
  SetConsoleCtrlHandler(OnEndControl, TRUE);
}

// The status a console process ended by Ctrl-C has.
constexpr UINT kControlCExit = 0xC000013A;

void HostEndBySignal(int) {
  RestoreConsole();
  TerminateProcess(GetCurrentProcess(), kControlCExit);
  ExitProcess(kControlCExit);
}
