#include "textio/bytes/unix_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "textio/host/beside_file.h"
#include "textio/host/host.h"

namespace {

constexpr size_t kOutputBufferSize = 64 * 1024;

unsigned char output_buffer[kOutputBufferSize];
size_t output_fill = 0;
int output_error = 0;
bool output_at_once = false;  // a terminal or another character device
bool output_on_disk = false;  // a short write to it is an error

// Writes out the buffer; false when the write fails (noted for FlushOutput).
bool WriteOutBuffer() {
  if (output_fill == 0 || output_error != 0) return output_error == 0;
  output_error = HostWrite(kHostStandardOutput, output_buffer, static_cast<int>(output_fill),
                           output_on_disk);
  output_fill = 0;
  return output_error == 0;
}

}  // namespace

void StartUnixProgram(int* argc, char*** argv) {
  HostPrepareStandardFiles();
  HostCommandLine(argc, argv);
  // Whatever ends the run removes the file it left incomplete: a signal
  // here, an abort through std::terminate, and EndUnixProgram.
  HostOnTerminate(RemoveIncompleteFile);
  std::set_terminate([] {
    RemoveIncompleteFile();
    std::abort();
  });
  HostDefaultBreak();
  HostEndOnClosedPipe();
  // A closed standard output takes nothing: no write may seem to succeed.
  if (HostStandardFileWasClosed(kHostStandardOutput)) output_error = kInvalidHandle;
  const HostFileKind kind = HostKindOf(kHostStandardOutput);
  output_at_once = kind == HostFileKind::kCharDevice;
  output_on_disk = kind == HostFileKind::kDiskFile;
}

bool WriteOutput(std::string_view text) {
  while (!text.empty() && output_error == 0) {
    if (output_fill == kOutputBufferSize) WriteOutBuffer();
    const size_t n = std::min(text.size(), kOutputBufferSize - output_fill);
    std::memcpy(output_buffer + output_fill, text.data(), n);
    output_fill += n;
    text.remove_prefix(n);
  }
  if (output_at_once || output_fill == kOutputBufferSize) WriteOutBuffer();
  return output_error == 0;
}

int FlushOutput() {
  WriteOutBuffer();
  return output_error;
}

void WriteError(std::string_view text) {
  WriteOutBuffer();
  HostWriteError(reinterpret_cast<const unsigned char*>(text.data()),
                 static_cast<int>(text.size()));
}

void ShowAndEnd(std::string_view text) {
  WriteOutput(text);
  EndUnixProgram(FlushOutput() == 0 ? 0 : kProgramTrouble);
}

void RefuseCommandLine(std::string_view program, std::string_view what) {
  const std::string name(program);
  WriteError(name + ": " + std::string(what) + "\nTry '" + name +
             " --help' for more information.\n");
  EndUnixProgram(kProgramTrouble);
}

void EndUnixProgram(int status) {
  RemoveIncompleteFile();
  HostExit(status);
}
