/*
 * Moves bytes between callers and the host's files, handing each host failure back as an error
 * number. Input is opened by name or taken from standard input, then read straight into the
 * caller's room. Output can go directly to a file or through a writer, whose buffer reaches its
 * sink when more bytes come than it has room for, or on a flush. A writer has to be started before
 * bytes are put and flushed after the last ones, as nothing else sends the remainder.
 */
#include "textio/bytes/byte_file.h"

#include <algorithm>
#include <cstring>

#include "textio/host/host.h"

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

DosError WriteToByteFile(void* to, const unsigned char* bytes, size_t size) {
  return WriteBytes(*static_cast<ByteFile*>(to), bytes, size);
}

void StartBuffer(ByteWriter& writer, size_t block) {
  // The block must be above zero: with no room, PutBytesInParts would copy nothing and loop
  // forever.
  writer.buffer.reset(new unsigned char[block]);
  writer.size = block;
  writer.fill = 0;
  writer.error = kNoError;
}

}  // namespace

uint64_t PhysicalMemory() { return HostMemorySize(); }

DosError OpenStandardInput(ByteFile& file, std::string_view name, bool* folder) {
  if (HostStandardFileWasClosed(kHostStandardInput)) return kInvalidHandle;
  if (HostKindOf(kHostStandardInput) == HostFileKind::kFolder) {
    *folder = true;
    return kAccessDenied;
  }
  file = StandardFile(kHostStandardInput, name);
  return kNoError;
}

ByteFile StandardOutputFile(std::string_view name) {
  return StandardFile(kHostStandardOutput, name);
}

DosError OpenByteInput(ByteFile& file, std::string_view name, bool* folder) {
  int host_file = -1;
  int64_t size = 0;
  if (DosError err = HostOpenAsGiven(name, &host_file, &size, folder)) return err;
  file.host_file = host_file;
  file.name = std::string(name);
  file.standard = false;
  file.size = size;
  return kNoError;
}

DosError ReadBytes(ByteFile& file, unsigned char* buffer, size_t size, size_t* got) {
  // The host counts in int, so a request above 1 GiB is cut to that; fewer bytes than asked for do
  // not mean the end of the file.
  int n = 0;
  DosError err = HostRead(file.host_file, buffer,
                          static_cast<int>(std::min(size, kMaxHostTransfer)), &n);
  *got = err == kNoError ? static_cast<size_t>(n) : 0;
  return err;
}

DosError ReadBytesAt(ByteFile& file, int64_t offset, unsigned char* buffer, size_t size,
                     size_t* got) {
  int n = 0;
  DosError err = HostReadAt(file.host_file, offset, buffer,
                            static_cast<int>(std::min(size, kMaxHostTransfer)), &n);
  *got = err == kNoError ? static_cast<size_t>(n) : 0;
  return err;
}

DosError WriteBytes(ByteFile& file, const unsigned char* buffer, size_t size) {
  while (size > 0) {
    const size_t part = std::min(size, kMaxHostTransfer);
    // A short write goes on until all is taken, wherever it goes.
    if (DosError err = HostWrite(file.host_file, buffer, static_cast<int>(part), false))
      return err;
    buffer += part;
    size -= part;
  }
  return kNoError;
}

DosError CloseByteFile(ByteFile& file) {
  if (file.standard || file.host_file < 0) return kNoError;
  const int host_file = file.host_file;
  // Cleared before closing, so that a second call does nothing even when this close fails.
  file.host_file = -1;
  return HostClose(host_file);
}

void StartWriting(ByteWriter& writer, ByteFile& file, size_t block) {
  StartWritingTo(writer, WriteToByteFile, &file, block);
}

void StartWritingTo(ByteWriter& writer, ByteSink sink, void* to, size_t block) {
  writer.sink = sink;
  writer.to = to;
  StartBuffer(writer, block);
}

void PutBytesInParts(ByteWriter& writer, std::string_view bytes) {
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  while (left > 0) {
    // Flushes only when more bytes are waiting: with a block of 10 holding 7, putting 8 copies 3,
    // writes out 10 and leaves 5 buffered.
    if (writer.fill == writer.size && FlushBytes(writer) != kNoError) return;
    const size_t n = std::min(left, writer.size - writer.fill);
    std::memcpy(writer.buffer.get() + writer.fill, from, n);
    writer.fill += n;
    from += n;
    left -= n;
  }
}

DosError FlushBytes(ByteWriter& writer) {
  if (writer.error == kNoError && writer.fill > 0) {
    writer.error = writer.sink(writer.to, writer.buffer.get(), writer.fill);
  }
  // Emptied after a failure too: the bytes are dropped and the kept error stops further calls to
  // the sink.
  writer.fill = 0;
  return writer.error;
}
