// The host layer on Windows, console and process: standard input and
// output, the console's code page (437 for the run, switched back when the
// process ends), the command line in code page 437, Ctrl-C, the process and
// the machine, and the end.
#include "textio/host/host.h"

#include <windows.h>
#include <shellapi.h>

#include <new>
#include <string>
#include <vector>

#include "textio/host/host_win32.h"

namespace {

constexpr UINT kCodePage437 = 437;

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
void (*terminate_handler)() = nullptr;
HANDLE main_thread = nullptr;
// How many control handlers hold the main thread still (each event has a
// thread of its own, so two may).
volatile LONG main_thread_holds = 0;

// Runs on a thread of its own: the main thread is held still while the
// handler runs, as a signal would interrupt it.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    if (terminate_handler != nullptr) terminate_handler();
    return FALSE;
  }
  if (break_handler == nullptr || main_thread == nullptr) HostExit(kBreakStatus);
  InterlockedIncrement(&main_thread_holds);
  SuspendThread(main_thread);
  CONTEXT context = {};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(main_thread, &context);  // waits until it is held
  break_handler();
  ResumeThread(main_thread);
  InterlockedDecrement(&main_thread_holds);
  return TRUE;
}

}  // namespace

// The standard files found closed at the start.
namespace {
bool standard_closed[3] = {};
}  // namespace

void HostPrepareStandardFiles() {
  const DWORD standard[2] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE};
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  standard_closed[2] = error == nullptr || error == INVALID_HANDLE_VALUE;
  for (int i = 0; i < 2; ++i) {
    HANDLE h = GetStdHandle(standard[i]);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
      standard_closed[i] = true;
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

bool HostStandardFileWasClosed(int file) {
  return file >= 0 && file <= 2 && standard_closed[file];
}

// Writes to a pipe nobody reads fail with an error: there is no signal.
void HostEndOnClosedPipe() {}

bool HostNamesAreUtf8() { return false; }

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

void HostOnBreak(void (*handler)()) {
  break_handler = handler;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

// The control handler HostOnBreak set up calls it for a console close.
void HostOnTerminate(void (*handler)()) { terminate_handler = handler; }

// Ends as a Windows process ends, with ExitProcess; no exit handlers of
// the runtime run. While the control handler holds the main thread, it ends
// at once instead, as a signal handler may, so that nothing waits for a lock
// the held thread may own. Only then: a process that terminates itself may
// end under wine with status 1 and without the output it wrote.
void HostExit(int status) {
  RestoreConsole();
  if (main_thread_holds > 0) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}

DosError HostWriteError(const unsigned char* buffer, int size) {
  HANDLE h = GetStdHandle(STD_ERROR_HANDLE);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return kInvalidHandle;
  int done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(h, buffer + done, static_cast<DWORD>(size - done), &n, nullptr))
      return LastError();
    if (n == 0) return kWriteFault;
    done += static_cast<int>(n);
  }
  return kNoError;
}

namespace {

// Removes what the run must, puts the console's code page back and leaves
// the break to the host.
BOOL WINAPI OnControlByDefault(DWORD) {
  if (terminate_handler != nullptr) terminate_handler();
  RestoreConsole();
  return FALSE;
}

}  // namespace

void HostDefaultBreak() { SetConsoleCtrlHandler(OnControlByDefault, TRUE); }

// The control handler runs on a thread of its own and holds the main thread
// still: there is nothing to hold back.
void HostHoldBreaks() {}
void HostLetBreaksThrough() {}

unsigned long HostProcessNumber() { return GetCurrentProcessId(); }

uint64_t HostMemorySize() {
  MEMORYSTATUSEX status = {};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return status.ullTotalPhys;
}

// The handles a process may hold are limited only by its memory.
uint64_t HostOpenFileLimit() { return UINT64_MAX; }

uint64_t HostMemoryLimitOf(HostMemoryLimit which) {
  if (which != HostMemoryLimit::kJob) return UINT64_MAX;
  // The job this process is in, if any; the smaller of its limits on one
  // process and on the whole job, where they are set.
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info,
                                 sizeof info, nullptr))
    return UINT64_MAX;
  uint64_t limit = UINT64_MAX;
  const DWORD flags = info.BasicLimitInformation.LimitFlags;
  if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) limit = info.ProcessMemoryLimit;
  if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0 && info.JobMemoryLimit < limit)
    limit = info.JobMemoryLimit;
  return limit;
}

DosError HostMapMemory(size_t size, unsigned char** memory) {
  void* mapped = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapped == nullptr) return kNotEnoughMemory;
  *memory = static_cast<unsigned char*>(mapped);
  return kNoError;
}

void HostUnmapMemory(unsigned char* memory, size_t) { VirtualFree(memory, 0, MEM_RELEASE); }

// HostMapMemory commits what it maps.
bool HostBacksMemoryWhenWritten() { return false; }

// An allocation cannot be moved or widened in place as one: its caller
// copies.
DosError HostGrowMapping(unsigned char**, size_t, size_t) { return kNotEnoughMemory; }

// Large pages need a privilege a user rarely has: small pages it is.
void HostAdviseLargePages(unsigned char*, size_t) {}

// Committed memory takes its faults where it is first written.
void HostPrefaultMemory(unsigned char*, size_t) {}

namespace {

// What a thread HostStartThread starts runs, handed over to it.
struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

DWORD WINAPI RunThread(LPVOID start) {
  const ThreadStart begun = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  begun.run(begun.argument);
  return 0;
}

}  // namespace

// The stack size is the reservation of address space; CreateThread is the
// one call to the system (the handle is closed at once: nothing waits on
// it).
DosError HostStartThread(void (*run)(void*), void* argument, size_t stack_bytes) {
  ThreadStart* start = new (std::nothrow) ThreadStart{run, argument};
  if (start == nullptr) return kNotEnoughMemory;
  HANDLE thread =
      CreateThread(nullptr, stack_bytes, RunThread, start, STACK_SIZE_PARAM_IS_A_RESERVATION,
                   nullptr);
  if (thread == nullptr) {
    delete start;
    return kNotEnoughMemory;
  }
  CloseHandle(thread);
  return kNoError;
}

// The Windows heap has no arenas to limit.
void HostLimitAllocatorArenas(int) {}

void* HostLoadSystemLibrary(const char* name) {
  return reinterpret_cast<void*>(LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* HostLibraryFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
