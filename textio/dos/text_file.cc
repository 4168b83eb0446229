#include "textio/dos/text_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "textio/host/beside_file.h"
#include "textio/host/byte_words.h"
#include "textio/host/host.h"
#include "textio/dos/run_end.h"

namespace {

// The buffer a handle reads through, and its size.
unsigned char* ReadBuffer(TextHandle& h) {
  return h.given_buffer != nullptr ? h.given_buffer : h.buffer;
}
const unsigned char* ReadBuffer(const TextHandle& h) {
  return h.given_buffer != nullptr ? h.given_buffer : h.buffer;
}
int ReadBufferSize(const TextHandle& h) {
  return h.given_buffer != nullptr ? h.given_size : kTextBufferSize;
}

// The handle whose file is the run's incomplete file, if any.
const TextHandle* pending_handle = nullptr;

// Notes `h`'s file as the run's incomplete file. Returns the error of
// NoteIncompleteFile.
DosError NotePending(const TextHandle& h) {
  if (DosError err = NoteIncompleteFile(h.path, h.identity)) return err;
  pending_handle = &h;
  return kNoError;
}

bool IsPending(const TextHandle& h) { return pending_handle == &h && IncompleteFileNoted(); }

// The incomplete file is complete now: nothing to remove.
void ForgetPending() {
  ForgetIncompleteFile();
  pending_handle = nullptr;
}

void RemovePending() {
  RemoveIncompleteFile();
  pending_handle = nullptr;
}

TextHandle MakeStandardHandle(int host_file, TextMode mode) {
  TextHandle h;
  h.host_file = host_file;
  h.mode = mode;
  return h;
}

// Writes out what the handle's buffer holds; 0 or an error number.
DosError WriteOut(TextHandle& h) {
  if (h.fill == 0) return kNoError;
  const bool standard_output = &h == &StandardOutput;
  if (standard_output) ConsoleWriteStarts();
  DosError err = HostWrite(h.host_file, h.buffer, h.fill, h.disk_file);
  h.fill = 0;
  if (standard_output) ConsoleWriteEnds();
  return err;
}

// Notes how a handle open for writing is written out: at the end of every
// write for a character device, and a short write is an error on a disk file.
void NoteOutputKind(TextHandle& h) {
  HostFileKind kind = HostKindOf(h.host_file);
  h.char_device = kind == HostFileKind::kCharDevice;
  h.disk_file = kind == HostFileKind::kDiskFile;
}

void WriteOutOrAbort(TextHandle& h) {
  if (DosError err = WriteOut(h)) IoAbort(err);
}

// Notes whether the bytes just read into the buffer hold a Ctrl-Z.
void NoteCtrlZ(TextHandle& h) {
  h.ctrl_z_in_buffer =
      std::memchr(ReadBuffer(h), kCtrlZ, static_cast<size_t>(h.fill)) != nullptr;
}

// Refills the buffer of a reading handle; false at the physical end.
// Once the host has said end of input (a Ctrl-D at a terminal), every later
// refill sees the end without asking again. Console input hands a lone LF
// on as CR LF, so it reads half a buffer of bytes to leave room for the CRs
// put in.
bool Refill(TextHandle& h) {
  h.position = 0;
  h.fill = 0;
  if (h.mode != TextMode::kReading) IoAbort(kNotOpenForInput);
  if (h.ended) return false;
  int got = 0;
  if (!h.console_input) {
    unsigned char* buffer = ReadBuffer(h);
    if (DosError err = HostRead(h.host_file, buffer, ReadBufferSize(h), &got)) IoAbort(err);
    h.fill = got;
    if (h.recording) h.recorded.append(reinterpret_cast<const char*>(buffer),
                                       static_cast<size_t>(got));
  } else {
    unsigned char raw[kTextBufferSize / 2];
    if (DosError err = HostRead(h.host_file, raw, kTextBufferSize / 2, &got)) IoAbort(err);
    for (int i = 0; i < got; ++i) {
      if (raw[i] == kLF && !h.last_was_cr) ReadBuffer(h)[h.fill++] = kCR;
      ReadBuffer(h)[h.fill++] = raw[i];
      h.last_was_cr = raw[i] == kCR;
    }
  }
  h.ended = got == 0;
  NoteCtrlZ(h);
  return got > 0;
}

// The next character without consuming it; -1 at the physical end.
int Peek(TextHandle& h) {
  if (h.position >= h.fill && !Refill(h)) return -1;
  return ReadBuffer(h)[h.position];
}

// The number of the `count` bytes at the handle's position before the first
// CR or Ctrl-Z. Most lines are short: their first eight bytes are looked at
// in one go (whatever stands past `count` does not count), the rest of a
// longer one by memchr. Ctrl-Z is looked for only in a buffer that has one.
int LineStop(const TextHandle& h, int count) {
  constexpr int kWord = 8;
  const unsigned char* from = ReadBuffer(h) + h.position;
  int i = 0;
  if (h.position + kWord <= ReadBufferSize(h)) {
    uint64_t word;
    std::memcpy(&word, from, sizeof word);
    uint64_t stops = BytesEqual(word, kCR);
    if (h.ctrl_z_in_buffer) stops |= BytesEqual(word, kCtrlZ);
    if (stops) {
      const int stop = (std::endian::native == std::endian::little
                            ? std::countr_zero(stops)
                            : std::countl_zero(stops)) / 8;
      return stop < count ? stop : count;
    }
    if (count <= kWord) return count;
    i = kWord;
  }
  const auto* cr = static_cast<const unsigned char*>(
      std::memchr(from + i, kCR, static_cast<size_t>(count - i)));
  const int stop = cr ? static_cast<int>(cr - from) : count;
  if (!h.ctrl_z_in_buffer) return stop;
  const auto* ctrl_z = static_cast<const unsigned char*>(
      std::memchr(from + i, kCtrlZ, static_cast<size_t>(stop - i)));
  return ctrl_z ? static_cast<int>(ctrl_z - from) : stop;
}

// Put for any write: checks the handle, passes on full buffers, and for a
// character device the rest at once.
[[gnu::noinline]] void PutInParts(TextHandle& h, const unsigned char* bytes,
                                  size_t count) {
  if (h.mode != TextMode::kWriting) IoAbort(kNotOpenForOutput);
  while (count > 0) {
    if (h.fill == kTextBufferSize) WriteOutOrAbort(h);
    size_t room = static_cast<size_t>(kTextBufferSize - h.fill);
    size_t n = count < room ? count : room;
    std::memcpy(h.buffer + h.fill, bytes, n);
    h.fill += static_cast<int>(n);
    bytes += n;
    count -= n;
  }
  if (h.char_device || h.fill == kTextBufferSize) WriteOutOrAbort(h);
}

// Appends `count` bytes to a handle open for writing. Most writes to a file
// fit in the buffer and leave room in it: they only go into it.
inline void Put(TextHandle& h, const unsigned char* bytes, size_t count) {
  if (h.mode == TextMode::kWriting && !h.char_device &&
      count < static_cast<size_t>(kTextBufferSize - h.fill)) {
    std::memcpy(h.buffer + h.fill, bytes, count);
    h.fill += static_cast<int>(count);
    return;
  }
  PutInParts(h, bytes, count);
}

void BindFile(TextHandle& h, int file, TextMode mode, const FileIdentity& id,
              std::string_view found) {
  h.name = MakeString(kMaxHandleName, found);
  h.path = found;
  h.mode = mode;
  h.host_file = file;
  h.char_device = false;
  h.disk_file = false;
  if (mode == TextMode::kWriting) NoteOutputKind(h);
  h.console_input = false;
  h.last_was_cr = false;
  h.ended = false;
  h.identity = id;
  h.recording = false;
  h.recorded.clear();
  h.target.clear();
  h.target_exists = false;
  h.target_identity = FileIdentity{};
  h.position = 0;
  h.fill = 0;
}

// Aborts the run with 32 unless the name of `h` (opened with
// OpenExclusive) still reaches the file opened, unchanged in size and time,
// holding every byte read through the handle.
void CheckStillAsRead(const TextHandle& h) {
  if (!Known(h.identity)) IoAbort(kSharingViolation);
  if (DosError err = HostStillUnchanged(h.path, h.identity, h.stamp)) IoAbort(err);
  HeldOriginal held;
  held.lock_file = h.lock_file;
  held.bytes = h.recorded;
  if (!StillHolds(held)) IoAbort(kSharingViolation);
}

}  // namespace

TextHandle StandardInput = MakeStandardHandle(kHostStandardInput, TextMode::kReading);
TextHandle StandardOutput = MakeStandardHandle(kHostStandardOutput, TextMode::kWriting);

DosError OpenRead(TextHandle& h, const CountedString& name) {
  std::string path;
  bool sure = true;
  if (DosError err = CheckDosName(View(name))) return err;
  if (DosError err = HostFindDosName(View(name), &path, &sure)) return err;
  int file = -1;
  FileIdentity id;
  std::string found;
  if (DosError err = HostOpenRead(path, &file, &id, &found)) return err;
  BindFile(h, file, TextMode::kReading, id, found);
  return kNoError;
}

namespace {

// OpenExclusive of the host path `path`, a link's path at most `longest`.
DosError OpenExclusiveAt(TextHandle& h, std::string_view path, size_t longest) {
  if (h.lock_file >= 0) {
    HostClose(h.lock_file);
    h.lock_file = -1;
  }
  int file = -1;
  int lock_file = -1;
  FileIdentity id;
  FileStamp stamp;
  std::string found;
  if (DosError err =
          HostOpenExclusive(path, longest, &file, &lock_file, &id, &stamp, &found))
    return err;
  BindFile(h, file, TextMode::kReading, id, found);
  h.stamp = stamp;
  h.lock_file = lock_file;
  h.recording = true;
  return kNoError;
}

// The bytes of an existing file read at a time when it is looked at.
constexpr int kLookBlockSize = 64 * 1024;

// True when the `count` bytes at `bytes` hold neither a NUL nor an LF that
// no CR precedes; `after_cr` says whether the byte before them was a CR,
// and is set for the bytes that follow.
bool AllDosText(const unsigned char* bytes, int count, bool* after_cr) {
  bool cr = *after_cr;
  for (int i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    if (b == 0 || (b == kLF && !cr)) return false;
    cr = b == kCR;
  }
  *after_cr = cr;
  return true;
}

// Looks at the ordinary file at host path `target` (of `identity`) before a
// DOS text takes its place: 0 when it is empty or DOS text, kNotDosText at
// the first NUL or LF that no CR precedes (read a block at a time, so a
// file of any size takes a block of memory), 32 when the name reaches
// another file by now, or the error of the open or read. Sets `stamp` to
// the file's size and modification time as looked at.
DosError LookAtDosText(const std::string& target, const FileIdentity& identity,
                       FileStamp* stamp) {
  int file = -1;
  FileIdentity opened;
  std::string found;
  if (DosError err = HostOpenRead(target, &file, &opened, &found)) return err;
  DosError err = HostStampOf(file, &opened, stamp);
  if (err == kNoError && !SameIdentity(opened, identity)) err = kSharingViolation;
  unsigned char block[kLookBlockSize];
  bool after_cr = false;
  while (err == kNoError) {
    int got = 0;
    err = HostRead(file, block, kLookBlockSize, &got);
    if (err != kNoError || got == 0) break;
    if (!AllDosText(block, got, &after_cr)) err = kNotDosText;
  }
  HostClose(file);
  return err;
}

// CreateWrite of the host path `path`, apart from `apart_from` (when given)
// as far as `sure` allows.
DosError CreateWriteAt(TextHandle& h, std::string_view path, bool sure,
                       const TextHandle* apart_from) {
  std::string target;
  HostTargetKind kind = HostTargetKind::kAbsent;
  FileIdentity target_id;
  DosError err = HostLookUpTarget(path, &target, &kind, &target_id);
  if (apart_from != nullptr &&
      (!sure || !Known(apart_from->identity) ||
       (err == 0 && kind != HostTargetKind::kAbsent &&
        SameIdentity(target_id, apart_from->identity))))
    return kCreateRefused;
  if (err != 0) return err;
  int file = -1;
  if (kind == HostTargetKind::kOther) {
    if (DosError open_err = HostOpenWrite(target, &file)) return open_err;
    BindFile(h, file, TextMode::kWriting, target_id, target);
    return kNoError;
  }
  std::string beside;
  FileIdentity id;
  const bool target_exists = kind == HostTargetKind::kDiskFile;
  FileStamp stamp;
  if (target_exists) {
    if (DosError look_err = LookAtDosText(target, target_id, &stamp)) {
      if (look_err == kNotDosText) h.name = MakeString(kMaxHandleName, path);
      return look_err;
    }
  }
  if (DosError start_err = StartBesideFile(target, target_exists, &file, &id, &beside))
    return start_err;
  BindFile(h, file, TextMode::kWriting, id, beside);
  h.name = MakeString(kMaxHandleName, target);
  h.target = target;
  h.target_exists = target_exists;
  h.target_identity = target_id;
  h.stamp = stamp;
  pending_handle = &h;  // the file beside is the run's incomplete file
  return kNoError;
}

}  // namespace

DosError OpenExclusive(TextHandle& h, const CountedString& name) {
  std::string path;
  bool sure = true;
  if (DosError err = CheckDosName(View(name))) return err;
  if (DosError err = HostFindDosName(View(name), &path, &sure)) return err;
  return OpenExclusiveAt(h, path, static_cast<size_t>(kMaxHandleName));
}

DosError CreateWrite(TextHandle& h, const CountedString& name,
                     const TextHandle* apart_from) {
  std::string path;
  bool sure = true;
  if (DosError err = CheckDosName(View(name))) return err;
  if (DosError err = HostFindDosName(View(name), &path, &sure)) return err;
  return CreateWriteAt(h, path, sure, apart_from);
}

void DiscardText(TextHandle& h) {
  if (h.mode == TextMode::kClosed) return;
  HostClose(h.host_file);
  h.mode = TextMode::kClosed;
  h.host_file = -1;
  h.position = 0;
  h.fill = 0;
  if (IsPending(h)) RemovePending();
}

DosError CreateTemporary(TextHandle& h, const CountedString& name,
                         const TextHandle& original) {
  if (DosError err = CheckDosName(View(name))) return err;
  // The last part of the name, beside the original whatever its folder.
  std::string_view entry = View(name).substr(FolderPart(View(name)).size());
  if (entry.empty() || entry == "." || entry == "..") return kAccessDenied;
  if (!Known(original.identity)) return kAccessDenied;
  if (FolderPart(original.path).size() + entry.size() > static_cast<size_t>(kMaxHandleName))
    return kPathNotFound;
  int file = -1;
  int lock_file = -1;
  FileIdentity id;
  std::string found;
  HostHoldBreaks();  // the file is noted before a break can look for it
  if (DosError err = HostCreateTemporary(original.path, entry, original.identity, &file,
                                         &lock_file, &id, &found)) {
    HostLetBreaksThrough();
    return err;
  }
  BindFile(h, file, TextMode::kWriting, id, found);
  if (h.lock_file >= 0) HostClose(h.lock_file);
  h.lock_file = lock_file;
  const DosError note_err = NotePending(h);
  HostLetBreaksThrough();
  if (note_err != kNoError) {
    CloseText(h);
    return note_err;
  }
  return kNoError;
}

DosError CommitText(TextHandle& h) {
  if (h.mode != TextMode::kWriting) return kFileNotOpen;
  if (DosError err = WriteOut(h)) return err;
  if (DosError err = HostSyncFile(h.host_file)) return err;
  if (DosError err = HostSyncFolder(h.path)) return err;
  if (IsPending(h) && h.target.empty()) ForgetPending();
  return kNoError;
}

DosError CloseText(TextHandle& h) {
  if (h.mode == TextMode::kClosed) return kFileNotOpen;
  DosError err = h.mode == TextMode::kWriting ? WriteOut(h) : kNoError;
  const bool beside = h.mode == TextMode::kWriting && !h.target.empty();
  const int file = h.host_file;
  h.mode = TextMode::kClosed;
  h.host_file = -1;
  h.position = 0;
  h.fill = 0;
  if (beside && err == kNoError) {
    pending_handle = nullptr;
    // A file there must still be as it was looked at.
    HeldOriginal looked_at;
    looked_at.identity = h.target_identity;
    looked_at.stamp = h.stamp;
    return PutBesideInPlace(file, h.path, h.identity, h.target, h.target_exists,
                            h.target_identity, h.target_exists ? &looked_at : nullptr);
  }
  DosError close_err = HostClose(file);
  if (IsPending(h)) RemovePending();
  return err != kNoError ? err : close_err;
}

void GiveReadBuffer(TextHandle& h, unsigned char* memory, int size) {
  if (&h == &StandardInput || h.mode == TextMode::kWriting || size <= kTextBufferSize) return;
  if (h.position < h.fill) {
    std::memmove(memory, ReadBuffer(h) + h.position, static_cast<size_t>(h.fill - h.position));
  }
  h.fill -= h.position;
  h.position = 0;
  h.given_buffer = memory;
  h.given_size = size;
}

CountedString ReadLine(TextHandle& h, int capacity) {
  CountedString line = EmptyString(capacity);
  // Takes the characters of the line a buffer at a time.
  while (line.length < line.capacity) {
    if (h.position >= h.fill && !Refill(h)) break;
    const unsigned char* from = ReadBuffer(h) + h.position;
    int room = line.capacity - line.length;
    int count = h.fill - h.position < room ? h.fill - h.position : room;
    const int taken = LineStop(h, count);
    std::memcpy(line.chars + line.length, from, static_cast<size_t>(taken));
    line.length = static_cast<uint8_t>(line.length + taken);
    h.position += taken;
    if (taken < count) break;  // a CR or Ctrl-Z
  }
  // Most lines end in CR LF within the buffer.
  const unsigned char* buffer = ReadBuffer(h);
  if (h.position + 1 < h.fill && buffer[h.position] == kCR && buffer[h.position + 1] == kLF) {
    h.position += 2;
  } else {
    SkipLine(h);
  }
  return line;
}

void SkipLine(TextHandle& h) {
  for (;;) {
    if (h.position >= h.fill && !Refill(h)) return;
    const unsigned char* from = ReadBuffer(h) + h.position;
    const size_t left = static_cast<size_t>(h.fill - h.position);
    const auto* cr = static_cast<const unsigned char*>(std::memchr(from, kCR, left));
    const size_t before = cr ? static_cast<size_t>(cr - from) : left;
    if (const auto* ctrl_z =
            static_cast<const unsigned char*>(std::memchr(from, kCtrlZ, before))) {
      h.position += static_cast<int>(ctrl_z - from);
      return;
    }
    h.position += static_cast<int>(before);
    if (cr) {
      ++h.position;
      if (Peek(h) == kLF) ++h.position;
      return;
    }
  }
}

unsigned char ReadChar(TextHandle& h) {
  int c = Peek(h);
  if (c < 0) return kCtrlZ;
  ++h.position;
  return static_cast<unsigned char>(c);
}

bool AtTextEnd(TextHandle& h) {
  int c = Peek(h);
  return c < 0 || c == kCtrlZ;
}

bool AtLineEnd(TextHandle& h) {
  int c = Peek(h);
  return c < 0 || c == kCtrlZ || c == kCR;
}

void WriteText(TextHandle& h, const CountedString& s) {
  Put(h, s.chars, s.length);
}

void WriteText(TextHandle& h, std::string_view bytes) {
  Put(h, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void WriteText(TextHandle& h, char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  Put(h, &byte, 1);
}

void WriteNumber(TextHandle& h, int32_t n) {
  char digits[12];
  int at = sizeof digits;
  uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) digits[--at] = '-';
  WriteText(h, std::string_view(digits + at, sizeof digits - static_cast<size_t>(at)));
}

void WriteLine(TextHandle& h) { WriteText(h, "\r\n"); }

void ReplaceClosed(TextHandle& original, TextHandle& replacement) {
  if (original.mode != TextMode::kClosed || replacement.mode != TextMode::kClosed)
    IoAbort(kFileStillOpen);
  CheckStillAsRead(original);
  if (DosError err = HostMayReplace(original.path)) IoAbort(err);
  if (DosError err = HostCarryMetadata(original.path, replacement.lock_file)) IoAbort(err);
  if (DosError err = HostSyncFile(replacement.lock_file)) IoAbort(err);
  // Once more, as late as can be: the original as it was read, the
  // replacement as written.
  CheckStillAsRead(original);
  if (!Known(replacement.identity)) IoAbort(kSharingViolation);
  if (DosError err = HostStillNamed(replacement.path, replacement.identity)) IoAbort(err);
  if (DosError err = HostPutInPlace(replacement.path, original.path, true, &original.lock_file,
                               &replacement.lock_file))
    IoAbort(err);
  // The new file is in place: the next run may have it.
  if (replacement.lock_file >= 0) HostClose(replacement.lock_file);
  replacement.lock_file = -1;
  if (DosError err = HostSyncFolder(original.path)) IoAbort(err);
  replacement.name = original.name;
  replacement.path = original.path;
}

void BindStandardFiles() {
  // Standard input is the console whatever it is bound to: a file or pipe
  // of answers is read as typed lines, a lone LF ending a line.
  StandardInput = MakeStandardHandle(kHostStandardInput, TextMode::kReading);
  StandardInput.console_input = true;
  StandardOutput = MakeStandardHandle(kHostStandardOutput, TextMode::kWriting);
  NoteOutputKind(StandardOutput);
}

DosError WriteOutConsole() { return WriteOut(StandardOutput); }
