// The host layer on a POSIX system, process: standard files, the command
// line, the signals that break or end a run, the process and the machine,
// and the end.
#include "textio/host/host.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

// While null, a terminating signal simply ends the run. HostEndOnClosedPipe and HostDefaultBreak
// route SIGPIPE and SIGINT here too.
void (*terminate_handler)() = nullptr;

extern "C" void OnTerminate(int signal_number) {
  if (terminate_handler != nullptr) terminate_handler();
  // The signal is blocked while its own handler runs, so the raised one stays pending until the
  // return and then kills the process. The parent thus sees a death by that signal, not an exit
  // status.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void (*break_handler)() = nullptr;

// The standard files found closed at the start.
bool standard_closed[3] = {};

extern "C" void OnInterrupt(int) {
  if (break_handler == nullptr) _exit(kBreakStatus);
  break_handler();
}

// The signals that break or end a run.
sigset_t BreakSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, signal_number);
  return set;
}

}  // namespace

// Has to run before other files are opened: open gives the lowest free number, so a data file
// could otherwise become standard output.
void HostPrepareStandardFiles() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      standard_closed[fd] = true;
      int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
      // With 0 open and 1 closed, open returns 1 itself; closing it then would undo the repair.
      if (null_fd >= 0 && null_fd != fd) {
        dup2(null_fd, fd);
        close(null_fd);
      }
    }
  }
  // Ignored, these signals no longer kill the process: the write fails with EPIPE or EFBIG
  // instead.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

// Tells the state at the start, even though the number now leads to /dev/null.
bool HostStandardFileWasClosed(int file) {
  return file >= 0 && file <= 2 && standard_closed[file];
}

void HostCommandLine(int*, char***) {}

bool HostNamesAreUtf8() { return true; }

void HostOnBreak(void (*handler)()) {
  break_handler = handler;
  // The flags stay 0, without SA_RESTART, so a blocked terminal read returns with EINTR after the
  // handler.
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void HostOnTerminate(void (*handler)()) {
  terminate_handler = handler;
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
}

void HostEndOnClosedPipe() {
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  // A signal mask survives exec, so the parent may have left SIGPIPE blocked, and the new handler
  // would never run.
  sigaddset(&set, SIGPIPE);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Skips exit handlers and the flushing of stdio buffers: pending output must be written before.
void HostExit(int status) { _exit(status); }

DosError HostWriteError(const unsigned char* buffer, int size) {
  return HostWrite(STDERR_FILENO, buffer, size, false);
}

// Replaces the action HostOnBreak set; the later of the two calls wins.
void HostDefaultBreak() {
  struct sigaction action = {};
  action.sa_handler = OnTerminate;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// A held signal stays pending, repeats of it merging into one. Holds don't nest: a single
// HostLetBreaksThrough ends them.
void HostHoldBreaks() {
  sigset_t set = BreakSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void HostLetBreaksThrough() {
  sigset_t set = BreakSignals();
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

unsigned long HostProcessNumber() { return static_cast<unsigned long>(getpid()); }

uint64_t HostMemorySize() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  // Widened before multiplying: where long has 32 bits, 2097152 pages of 4096 bytes would
  // overflow.
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

// UINT64_MAX means no limit known, which includes a failed query.
uint64_t HostMemoryLimitOf(HostMemoryLimit which) {
  if (which == HostMemoryLimit::kJob) return UINT64_MAX;
  struct rlimit limit;
  if (getrlimit(which == HostMemoryLimit::kAddressSpace ? RLIMIT_AS : RLIMIT_DATA, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY)
    return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t HostOpenFileLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

DosError HostMapMemory(size_t size, unsigned char** memory) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return kNotEnoughMemory;
  *memory = static_cast<unsigned char*>(mapped);
  return kNoError;
}

void HostUnmapMemory(unsigned char* memory, size_t size) { munmap(memory, size); }

bool HostBacksMemoryWhenWritten() { return true; }

// The block may move, so pointers into the old one die on success. On failure the old mapping and
// *memory stay as they were.
DosError HostGrowMapping(unsigned char** memory, size_t size, size_t new_size) {
#ifdef MREMAP_MAYMOVE
  void* moved = mremap(*memory, size, new_size, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return kNotEnoughMemory;
  *memory = static_cast<unsigned char*>(moved);
  return kNoError;
#else
  (void)memory;
  (void)size;
  (void)new_size;
  return kNotEnoughMemory;
#endif
}

// The range is widened to whole pages: populating a page changes nothing
// in it.
void HostPrefaultMemory(unsigned char* memory, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // madvise needs a page-aligned start. With 4096-byte pages, 0x12345 becomes 0x12000, and a size
  // of 0x100 becomes 0x445.
  const uintptr_t start = reinterpret_cast<uintptr_t>(memory) & ~(page - 1);
  madvise(reinterpret_cast<void*>(start), reinterpret_cast<uintptr_t>(memory) + size - start,
          MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

void HostAdviseLargePages(unsigned char* memory, size_t size) {
#ifdef MADV_HUGEPAGE
  madvise(memory, size, MADV_HUGEPAGE);
#else
  (void)memory;
  (void)size;
#endif
}

namespace {

// What a thread HostStartThread starts runs, handed over to it.
struct ThreadStart {
  void (*run)(void*);
  void* argument;
};

extern "C" void* RunThread(void* start) {
  const ThreadStart begun = *static_cast<ThreadStart*>(start);
  // Freed before the run, which may not return here.
  delete static_cast<ThreadStart*>(start);
  begun.run(begun.argument);
  return nullptr;
}

}  // namespace

// The attributes are set in the process's memory; pthread_create is the
// one call to the system.
DosError HostStartThread(void (*run)(void*), void* argument, size_t stack_bytes) {
  // On the heap, because the thread may read it after this call has returned.
  ThreadStart* start = new (std::nothrow) ThreadStart{run, argument};
  if (start == nullptr) return kNotEnoughMemory;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    delete start;
    return kNotEnoughMemory;
  }
  // Nobody can join the thread; its end has to be signalled by the function it runs.
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 10000 bytes round up to 12288, then to PTHREAD_STACK_MIN if that is
  // larger.
  const size_t stack =
      std::max<size_t>((stack_bytes + page - 1) / page * page, PTHREAD_STACK_MIN);
  pthread_attr_setstacksize(&attributes, stack);
  pthread_t thread;
  const int err = pthread_create(&thread, &attributes, RunThread, start);
  pthread_attr_destroy(&attributes);
  if (err == 0) return kNoError;
  // No thread took it over, so it is still owned here.
  delete start;
  return kNotEnoughMemory;
}

void HostLimitAllocatorArenas(int most) {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, most < 1 ? 1 : most);
#else
  (void)most;
#endif
}

void* HostLoadSystemLibrary(const char* name) {
  (void)name;
  return nullptr;
}

void* HostLibraryFunction(void* library, const char* name) {
  (void)library;
  (void)name;
  return nullptr;
}
