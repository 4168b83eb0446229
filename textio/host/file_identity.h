// What the host tells of a file beyond its content: which file it is, and
// what it held when it was opened.
#ifndef TEXTIO_FILE_IDENTITY_H_
#define TEXTIO_FILE_IDENTITY_H_

#include <cstdint>

// Where a file lives on the host: two handles with equal identities reach
// the very same file. Zero when unknown.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
};

inline bool Known(const FileIdentity& id) { return id.device != 0 || id.inode != 0; }

inline bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// What a file held when it was opened: a later change of its content shows
// as another size or modification time (nanoseconds since 1970 on POSIX,
// the host's own count on others; only compared, never shown).
struct FileStamp {
  int64_t size = 0;
  int64_t modified = 0;
};

inline bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.modified == b.modified;
}

#endif  // TEXTIO_FILE_IDENTITY_H_
