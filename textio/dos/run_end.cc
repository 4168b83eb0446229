#include "textio/dos/run_end.h"

#include <atomic>
#include <csignal>

#include "textio/host/host.h"

namespace {

DosError (*write_out_console)() = nullptr;
void (*remove_incomplete)() = nullptr;
bool aborting = false;

// Set while standard output is written out, so that a break in that moment
// waits for the write to finish instead of writing the text a second time.
volatile sig_atomic_t writing_console = 0;
volatile sig_atomic_t break_pending = 0;

void RemoveIncomplete() {
  if (remove_incomplete != nullptr) remove_incomplete();
}

void WriteOutConsole() {
  if (write_out_console != nullptr) write_out_console();
}

// A break removes an incomplete file, writes out standard output and ends
// the run; in the middle of writing it out, it lets that write finish first.
void OnBreak() {
  if (writing_console) {
    break_pending = 1;
    return;
  }
  RemoveIncomplete();
  WriteOutConsole();
  HostExit(kBreakStatus);
}

}  // namespace

void SetEndingSteps(DosError (*write_out)(), void (*remove)()) {
  write_out_console = write_out;
  remove_incomplete = remove;
}

void IoAbort(int error) {
  RemoveIncomplete();
  if (!aborting) {
    aborting = true;
    WriteOutConsole();
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    line[14] = static_cast<char>('0' + error / 100 % 10);
    line[15] = static_cast<char>('0' + error / 10 % 10);
    line[16] = static_cast<char>('0' + error % 10);
    HostWrite(kHostStandardOutput, reinterpret_cast<const unsigned char*>(line),
              sizeof line - 1, false);
  }
  HostExit(error & 0xFF);
}

void TakeBreaks() {
  HostOnBreak(OnBreak);
  HostOnTerminate(RemoveIncomplete);
}

void ConsoleWriteStarts() {
  writing_console = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ConsoleWriteEnds() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  writing_console = 0;
  if (break_pending) {
    RemoveIncomplete();
    HostExit(kBreakStatus);
  }
}
