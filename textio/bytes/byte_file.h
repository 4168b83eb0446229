// Files of today's programs read and written as plain bytes in large
// blocks: an input named on the command line (its name used exactly as
// given), standard input, output and error. No line ends are changed and
// nothing is converted. Errors are error numbers (DosError, 0 for success);
// ErrorReason (error_reason.h) gives the words for a message. The run
// itself, its words and its messages, is unix_program.h's.
#ifndef TEXTIO_BYTE_FILE_H_
#define TEXTIO_BYTE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "textio/host/dos_error.h"

// A host file read or written as bytes, with the name it is reported under.
struct ByteFile {
  int host_file = -1;
  std::string name;
  bool standard = false;  // standard input, output or error: never closed
  int64_t size = 0;       // in bytes when it is an ordinary file; else 0
};

// The machine's physical memory in bytes; 0 when the host does not tell.
uint64_t PhysicalMemory();

// Standard output, reported as `name`.
ByteFile StandardOutputFile(std::string_view name);

// Standard input, reported as `name`, for reading. Returns 0, or an error
// number: 6 (invalid handle) when it was closed when the run started (the
// null device that StartUnixProgram put there, so that no file opened later
// takes its place, must not read as an empty input), 5 with `folder` set
// for a folder; `file` is set only on success.
DosError OpenStandardInput(ByteFile& file, std::string_view name, bool* folder);

// Opens the existing file of exactly the name `name` for reading. Returns
// 0 or an error number (2 not found, 3 path not found, 5 access denied, and
// `folder` set for a folder); `file` is set only on success.
DosError OpenByteInput(ByteFile& file, std::string_view name, bool* folder);

// Reads up to `size` bytes into `buffer`; `got` is 0 at the end of the
// file. A read of a folder gives 5. Returns 0 or an error number.
DosError ReadBytes(ByteFile& file, unsigned char* buffer, size_t size, size_t* got);

// Reads up to `size` bytes from `offset` on, leaving the file's position
// where it was; `got` is 0 at the end of the file. Returns 0 or an error
// number.
DosError ReadBytesAt(ByteFile& file, int64_t offset, unsigned char* buffer, size_t size,
                     size_t* got);

// Writes all `size` bytes. Returns 0 or an error number (101 a full disk,
// 160 a broken pipe or write fault...).
DosError WriteBytes(ByteFile& file, const unsigned char* buffer, size_t size);

// Closes a file (standard files stay open). Returns 0 or an error number.
DosError CloseByteFile(ByteFile& file);

// Where a writer's full buffer goes: writes all `size` bytes to `to`;
// returns 0 or an error number.
using ByteSink = DosError (*)(void* to, const unsigned char* bytes, size_t size);

// Bytes written through a large buffer to a sink: a file, or one written
// whole or not at all (replacing_file.h).
struct ByteWriter {
  ByteSink sink = nullptr;
  void* to = nullptr;
  std::unique_ptr<unsigned char[]> buffer;
  size_t size = 0;
  size_t fill = 0;
  DosError error = kNoError;  // the first failed write's; later writes do nothing
};

// The size of a writer's buffer unless told otherwise.
constexpr size_t kByteWriterBlock = size_t{1} << 20;

// Starts writing to `file`, which must outlive the writer.
void StartWriting(ByteWriter& writer, ByteFile& file, size_t block = kByteWriterBlock);

// Starts writing to `sink` with `to`, which must outlive the writer.
void StartWritingTo(ByteWriter& writer, ByteSink sink, void* to,
                    size_t block = kByteWriterBlock);

// Appends `bytes`; a full buffer is written out. A failure is kept in
// `error` (see FlushBytes).
void PutBytesInParts(ByteWriter& writer, std::string_view bytes);
inline void PutBytes(ByteWriter& writer, std::string_view bytes) {
  // Most fit in the buffer as it is.
  if (bytes.size() < writer.size - writer.fill) {
    // An empty view may have no data at all.
    if (!bytes.empty()) std::memcpy(writer.buffer.get() + writer.fill, bytes.data(), bytes.size());
    writer.fill += bytes.size();
    return;
  }
  PutBytesInParts(writer, bytes);
}

// Writes out what the buffer holds. Returns 0 or the error number of the
// first write that failed since the writer started.
DosError FlushBytes(ByteWriter& writer);

#endif  // TEXTIO_BYTE_FILE_H_
