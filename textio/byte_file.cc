/*
 * Moves raw bytes between host files and memory, passing host error numbers back with 0 for
 * success. Opening fills a ByteFile with the host's handle, which reading and writing use until
 * closing clears it. A ByteWriter gathers small pieces in one block and passes full blocks to
 * WriteBytes. StartWriting has to come before the first put, and a final FlushBytes is needed,
 * since bytes still in the buffer reach the file no other way.
 */
#include "textio/byte_file.h"

#include <algorithm>
#include <cstring>

#include "textio/host.h"

namespace {

// The most one host call reads or writes.
constexpr size_t kMaxHostTransfer = size_t{1} << 30;

ByteFile StandardFile(int host_file, std::string_view name) {
  ByteFile file;
  file.host_file = host_file;
  file.name = std::string(name);
  file.standard = true;
  return file;
}

}  // namespace

void StartByteRun(int* argc, char*** argv) {
  HostPrepareStandardFiles();
  HostCommandLineBytes(argc, argv);
}

uint64_t PhysicalMemory() { return HostMemorySize(); }

ByteFile StandardInputFile(std::string_view name) {
  return StandardFile(kHostStandardInput, name);
}

ByteFile StandardOutputFile(std::string_view name) {
  return StandardFile(kHostStandardOutput, name);
}

ByteFile StandardErrorFile() { return StandardFile(HostStandardError(), "-"); }

int OpenByteInput(ByteFile& file, std::string_view name) {
  int host_file = -1;
  // The file is filled in only after a successful open, so a failure leaves it as it was.
  if (int err = HostOpenLiteral(name, &host_file)) return err;
  file.host_file = host_file;
  file.name = std::string(name);
  file.standard = false;
  return 0;
}

int ReadBytes(ByteFile& file, unsigned char* buffer, size_t size, size_t* got) {
  int n = 0;
  // Capping the size first keeps the cast to int in range: a request for 3 GiB asks for 1 GiB, and
  // the caller has to read on for the rest.
  int err = HostRead(file.host_file, buffer,
                     static_cast<int>(std::min(size, kMaxHostTransfer)), &n);
  *got = err == 0 ? static_cast<size_t>(n) : 0;
  return err;
}

int WriteBytes(ByteFile& file, const unsigned char* buffer, size_t size) {
  while (size > 0) {
    const size_t part = std::min(size, kMaxHostTransfer);
    // A short write goes on until all is taken, wherever it goes.
    if (int err = HostWrite(file.host_file, buffer, static_cast<int>(part), false))
      return err;
    buffer += part;
    size -= part;
  }
  return 0;
}

int CloseByteFile(ByteFile& file) {
  if (file.standard || file.host_file < 0) return 0;
  const int host_file = file.host_file;
  // Clearing the handle before the close makes a second call return 0 without closing a number the
  // host may have given out again.
  file.host_file = -1;
  return HostClose(host_file);
}

void StartWriting(ByteWriter& writer, ByteFile& file, size_t block) {
  writer.file = &file;
  writer.buffer.reset(new unsigned char[block]);
  writer.size = block;
  writer.fill = 0;
  writer.error = 0;
}

void PutBytesInParts(ByteWriter& writer, std::string_view bytes) {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    // A full buffer is written only once more bytes come. With a block of 8 holding 6, five new
    // bytes go in as 2, then a flush, then 3. After a failed write the rest is dropped.
    if (writer.fill == writer.size && FlushBytes(writer) != 0) return;
    const size_t n = std::min(left, writer.size - writer.fill);
    std::memcpy(writer.buffer.get() + writer.fill, from, n);
    writer.fill += n;
    from += n;
    left -= n;
  }
}

int FlushBytes(ByteWriter& writer) {
  if (writer.error == 0 && writer.fill > 0)
    writer.error = WriteBytes(*writer.file, writer.buffer.get(), writer.fill);
  // Emptied even after a failure, so that later puts find room, while the kept error stops further
  // writes.
  writer.fill = 0;
  return writer.error;
}

void SayError(std::string_view text) {
  ByteFile error = StandardErrorFile();
  WriteBytes(error, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string_view ErrorText(int error) {
  switch (error) {
    case kFileNotFound: return "no such file";
    case kPathNotFound: return "no such folder, or a name too long";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kNotEnoughMemory: return "not enough memory";
    case kSharingViolation: return "in use by another program";
    case kDiskWriteError: return "disk full";
    case kWriteProtected: return "write-protected";
    case kDriveNotReady: return "drive not ready";
    case kWriteFault: return "write fault";
    case kReadFault: return "read fault";
    default: return "general failure";
  }
}
