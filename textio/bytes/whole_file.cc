#include "textio/bytes/whole_file.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "textio/bytes/error_reason.h"
#include "textio/host/host.h"

namespace {

// Room for the first read of a file whose size the host does not tell.
constexpr size_t kFirstRoom = 64 * 1024;

// The room for the first read: one byte beyond the size the host told, so
// that one read usually meets the end.
size_t FirstRoom(int64_t size, size_t limit) {
  size_t room = size > 0 ? static_cast<size_t>(size) + 1 : kFirstRoom;
  return std::min(room, limit);
}

// Reads the open `file` into `bytes` up to `limit` bytes; 0 or an error number.
int ReadUpTo(int file, size_t limit, int64_t size, std::string* bytes) {
  size_t got = 0;
  bytes->resize(FirstRoom(size, limit));
  while (got < limit) {
    if (got == bytes->size()) bytes->resize(std::min(limit, 2 * bytes->size()));
    const size_t room = std::min<size_t>(bytes->size() - got, INT_MAX);
    int n = 0;
    if (int err = HostRead(file, reinterpret_cast<unsigned char*>(bytes->data()) + got,
                           static_cast<int>(room), &n)) {
      bytes->clear();
      return err;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes->resize(got);
  return 0;
}

}  // namespace

bool ReadWholeFile(std::string_view name, size_t limit, std::string* bytes,
                   std::string* reason) {
  bytes->clear();
  int file = -1;
  int64_t size = 0;
  bool folder = false;
  if (int err = HostOpenAsGiven(name, &file, &size, &folder)) {
    *reason = folder ? "is a folder" : ErrorReason(err);
    return false;
  }
  int err = ReadUpTo(file, limit, size, bytes);
  // Nothing was written: a failing close loses nothing that was read.
  HostClose(file);
  if (err != 0) {
    *reason = ErrorReason(err);
    return false;
  }
  return true;
}
