// The host layer on Windows, through the wide (UTF-16) Win32 calls. Names
// and command-line words are code page 437 bytes in the programs and are
// converted to and from UTF-16 here; the console is switched to code page
// 437 for the run and switched back when the process ends.
//
// Win32 errors and the error numbers they give:
//   ERROR_FILE_NOT_FOUND         2 file not found
//   ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME, ERROR_BAD_PATHNAME,
//   ERROR_INVALID_DRIVE, ERROR_FILENAME_EXCED_RANGE, ERROR_DIRECTORY,
//   ERROR_CANT_RESOLVE_FILENAME and names longer than 79 characters or
//   holding NUL                  3 path not found
//   ERROR_TOO_MANY_OPEN_FILES    4 too many open files (also when the
//                                  table of open files below is full)
//   ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION,
//   ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS, ERROR_DIR_NOT_EMPTY,
//   ERROR_CURRENT_DIRECTORY, and a folder or a read-only file where one is
//   written or deleted           5 access denied
//   ERROR_INVALID_HANDLE         6 invalid handle
//   ERROR_NOT_ENOUGH_MEMORY, ERROR_OUTOFMEMORY
//                                8 not enough memory
//   ERROR_NOT_SAME_DEVICE       17 not the same device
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

constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kNotEnoughMemory = 8;
constexpr int kNotSameDevice = 17;
constexpr int kDiskWriteError = 101;
constexpr int kWriteProtected = 150;
constexpr int kDriveNotReady = 152;
constexpr int kWriteFault = 160;
constexpr int kGeneralFailure = 162;
constexpr unsigned char kUnmappable = '?';
constexpr UINT kCodePage437 = 437;

int ErrorNumber(DWORD host_error) {
  switch (host_error) {
    case ERROR_FILE_NOT_FOUND: return kFileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE: case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: case ERROR_CANT_RESOLVE_FILENAME: return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS:
    case ERROR_DIR_NOT_EMPTY: case ERROR_CURRENT_DIRECTORY: return kAccessDenied;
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

// Turns a DOS name into the wide path it reaches; 0 or an error number.
int ResolveName(std::string_view name, std::wstring* path) {
  if (name.empty()) return kFileNotFound;
  if (name.size() > static_cast<size_t>(kMaxHandleName)) return kPathNotFound;
  if (name.find('\0') != std::string_view::npos) return kPathNotFound;
  *path = Wide(name);
  return 0;
}

// The name as the host spells it: folders separated by "/" and the last
// part spelled as the folder entry it reached.
void SetFound(CountedString* found, const std::wstring& path) {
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
  SetString(*found, Narrow(spelled));
}

// Open host files by number; 0 and 1 are standard input and output.
constexpr int kMaxHostFiles = 32;
HANDLE host_files[kMaxHostFiles] = {};

HANDLE HandleOf(int file) {
  if (file < 0 || file >= kMaxHostFiles || host_files[file] == nullptr)
    return INVALID_HANDLE_VALUE;
  return host_files[file];
}

// Files stay shared for reading, writing, deleting and renaming, as a file
// open on a POSIX system does.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  FileIdentity id;
  id.device = info.dwVolumeSerialNumber;
  id.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return id;
}

// Opens `path` and enters it in the table; 0 or an error number.
int OpenHostFile(const std::wstring& path, DWORD access, DWORD disposition,
                 int* file, FileIdentity* identity) {
  int slot = 2;
  while (slot < kMaxHostFiles && host_files[slot] != nullptr) ++slot;
  if (slot == kMaxHostFiles) return kTooManyOpenFiles;
  HANDLE h = CreateFileW(path.c_str(), access, kShareAll, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  // A device (NUL, CON, a printer) has no identity.
  BY_HANDLE_FILE_INFORMATION info;
  *identity = FileIdentity();
  if (GetFileInformationByHandle(h, &info)) {
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CloseHandle(h);
      return kAccessDenied;
    }
    *identity = IdentityOf(info);
  } else if (GetFileType(h) == FILE_TYPE_DISK) {
    int err = LastError();
    CloseHandle(h);
    return err;
  }
  host_files[slot] = h;
  *file = slot;
  return 0;
}

// The attributes of `path`, INVALID_FILE_ATTRIBUTES when it does not exist.
DWORD AttributesOf(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

bool FolderOrReadOnly(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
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
                 CountedString* found) {
  std::wstring path;
  if (int err = ResolveName(name, &path)) return err;
  if (int err = OpenHostFile(path, GENERIC_READ, OPEN_EXISTING, file, identity)) return err;
  SetFound(found, path);
  return 0;
}

int HostCreate(std::string_view name, int* file, FileIdentity* identity,
               CountedString* found) {
  std::wstring path;
  if (int err = ResolveName(name, &path)) return err;
  if (FolderOrReadOnly(AttributesOf(path))) return kAccessDenied;
  if (int err = OpenHostFile(path, GENERIC_WRITE, CREATE_ALWAYS, file, identity)) return err;
  SetFound(found, path);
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
  std::wstring path;
  if (int err = ResolveName(name, &path)) return err;
  DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
  if (FolderOrReadOnly(attributes)) return kAccessDenied;
  if (!DeleteFileW(path.c_str())) return LastError();
  return 0;
}

int HostRename(std::string_view from, std::string_view to, CountedString* found) {
  std::wstring from_path;
  std::wstring to_path;
  if (int err = ResolveName(from, &from_path)) return err;
  if (int err = ResolveName(to, &to_path)) return err;
  if (AttributesOf(to_path) != INVALID_FILE_ATTRIBUTES) return kAccessDenied;
  if (!MoveFileExW(from_path.c_str(), to_path.c_str(), MOVEFILE_WRITE_THROUGH))
    return LastError();
  SetFound(found, to_path);
  return 0;
}

bool HostSameFile(const FileIdentity& identity, std::string_view name) {
  if (identity.device == 0 && identity.inode == 0) return false;
  std::wstring path;
  if (ResolveName(name, &path) != 0) return false;
  HANDLE h = CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  FileIdentity other;
  if (GetFileInformationByHandle(h, &info)) other = IdentityOf(info);
  bool same = other.device == identity.device && other.inode == identity.inode;
  CloseHandle(h);
  return same;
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
