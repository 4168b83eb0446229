#include "textio/textio.h"

#include <atomic>
#include <bit>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "textio/host.h"

// ---------------------------------------------------------------------------
// Counted strings

namespace {

int ClampCapacity(int capacity) {
  if (capacity < 0) return 0;
  return capacity > kMaxStringLength ? kMaxStringLength : capacity;
}

}  // namespace

CountedString EmptyString(int capacity) {
  CountedString s;
  s.capacity = static_cast<uint8_t>(ClampCapacity(capacity));
  return s;
}

CountedString MakeString(int capacity, std::string_view bytes) {
  CountedString s = EmptyString(capacity);
  SetString(s, bytes);
  return s;
}

void SetString(CountedString& s, std::string_view bytes) {
  size_t n = bytes.size() < s.capacity ? bytes.size() : s.capacity;
  std::memcpy(s.chars, bytes.data(), n);
  s.length = static_cast<uint8_t>(n);
}

void AppendString(CountedString& s, std::string_view bytes) {
  size_t room = static_cast<size_t>(s.capacity - s.length);
  size_t n = bytes.size() < room ? bytes.size() : room;
  std::memcpy(s.chars + s.length, bytes.data(), n);
  s.length = static_cast<uint8_t>(s.length + n);
}

void AppendString(CountedString& s, const CountedString& tail) {
  AppendString(s, View(tail));
}

void AppendChar(CountedString& s, unsigned char c) {
  if (s.length < s.capacity) s.chars[s.length++] = c;
}

void CutString(CountedString& s, int length) {
  if (length < 0) length = 0;
  if (length < s.length) s.length = static_cast<uint8_t>(length);
}

void DeleteChars(CountedString& s, int start, int count) {
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (count <= 0 || start >= s.length) return;
  if (count > s.length - start) count = s.length - start;
  std::memmove(s.chars + start, s.chars + start + count,
               static_cast<size_t>(s.length - start - count));
  s.length = static_cast<uint8_t>(s.length - count);
}

std::string_view View(const CountedString& s) {
  return std::string_view(reinterpret_cast<const char*>(s.chars), s.length);
}

bool EqualStrings(const CountedString& a, const CountedString& b) {
  return View(a) == View(b);
}

void UpperString(CountedString& s) {
  for (int i = 0; i < s.length; ++i) s.chars[i] = UpperAscii(s.chars[i]);
}

// ---------------------------------------------------------------------------
// Text files

namespace {

TextHandle MakeStandardHandle(int host_file, TextMode mode) {
  TextHandle h;
  h.host_file = host_file;
  h.mode = mode;
  return h;
}

// Set while standard output is written out, so that a break in that moment
// waits for the write to finish instead of writing the buffer a second time.
volatile sig_atomic_t writing_standard_output = 0;
volatile sig_atomic_t break_pending = 0;

// Writes out what the handle's buffer holds; 0 or an error number.
int WriteOut(TextHandle& h) {
  if (h.fill == 0) return 0;
  const bool standard_output = &h == &StandardOutput;
  if (standard_output) {
    writing_standard_output = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
  int err = HostWrite(h.host_file, h.buffer, h.fill, h.disk_file);
  h.fill = 0;
  if (standard_output) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writing_standard_output = 0;
    if (break_pending) HostExit(kBreakStatus);
  }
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
  if (int err = WriteOut(h)) IoAbort(err);
}

// Notes whether the bytes just read into the buffer hold a Ctrl-Z.
void NoteCtrlZ(TextHandle& h) {
  h.ctrl_z_in_buffer =
      std::memchr(h.buffer, kCtrlZ, static_cast<size_t>(h.fill)) != nullptr;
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
    if (int err = HostRead(h.host_file, h.buffer, kTextBufferSize, &got)) IoAbort(err);
    h.fill = got;
  } else {
    unsigned char raw[kTextBufferSize / 2];
    if (int err = HostRead(h.host_file, raw, kTextBufferSize / 2, &got)) IoAbort(err);
    for (int i = 0; i < got; ++i) {
      if (raw[i] == kLF && !h.last_was_cr) h.buffer[h.fill++] = kCR;
      h.buffer[h.fill++] = raw[i];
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
  return h.buffer[h.position];
}

// Bits set in the bytes of `word` that equal `c`; the lowest set byte is
// the first such byte (a borrow reaches only the bytes above it).
uint64_t BytesEqual(uint64_t word, unsigned char c) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighBits;
}

// The number of the `count` bytes at the handle's position before the first
// CR or Ctrl-Z. Most lines are short: their first eight bytes are looked at
// in one go (whatever stands past `count` does not count), the rest of a
// longer one by memchr. Ctrl-Z is looked for only in a buffer that has one.
int LineStop(const TextHandle& h, int count) {
  constexpr int kWord = 8;
  const unsigned char* from = h.buffer + h.position;
  int i = 0;
  if (h.position + kWord <= kTextBufferSize) {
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
  h.mode = mode;
  h.host_file = file;
  h.char_device = false;
  h.disk_file = false;
  if (mode == TextMode::kWriting) NoteOutputKind(h);
  h.console_input = false;
  h.last_was_cr = false;
  h.ended = false;
  h.identity = id;
  h.position = 0;
  h.fill = 0;
}

}  // namespace

TextHandle StandardInput = MakeStandardHandle(kHostStandardInput, TextMode::kReading);
TextHandle StandardOutput = MakeStandardHandle(kHostStandardOutput, TextMode::kWriting);

int OpenRead(TextHandle& h, const CountedString& name) {
  int file = -1;
  FileIdentity id;
  std::string found;
  if (int err = CheckDosName(View(name))) return err;
  if (int err = HostOpenRead(View(name), &file, &id, &found)) return err;
  BindFile(h, file, TextMode::kReading, id, found);
  return 0;
}

int OpenExclusive(TextHandle& h, const CountedString& name) {
  int file = -1;
  int lock_file = -1;
  FileIdentity id;
  FileStamp stamp;
  std::string found;
  if (int err = CheckDosName(View(name))) return err;
  if (h.lock_file >= 0) {
    HostClose(h.lock_file);
    h.lock_file = -1;
  }
  if (int err = HostOpenExclusive(View(name), &file, &lock_file, &id, &stamp, &found))
    return err;
  BindFile(h, file, TextMode::kReading, id, found);
  h.stamp = stamp;
  h.lock_file = lock_file;
  return 0;
}

int CreateWrite(TextHandle& h, const CountedString& name,
                const TextHandle* apart_from) {
  int file = -1;
  FileIdentity id;
  std::string found;
  if (int err = CheckDosName(View(name))) return err;
  const FileIdentity* other = apart_from ? &apart_from->identity : nullptr;
  if (int err = HostCreate(View(name), &file, &id, &found, other)) return err;
  BindFile(h, file, TextMode::kWriting, id, found);
  return 0;
}

int CreateTemporary(TextHandle& h, const CountedString& name,
                    const TextHandle& original) {
  int file = -1;
  FileIdentity id;
  std::string found;
  if (int err = CheckDosName(View(name))) return err;
  if (int err = HostCreateTemporary(View(name), View(original.name), original.identity,
                                    &file, &id, &found))
    return err;
  BindFile(h, file, TextMode::kWriting, id, found);
  return 0;
}

int CommitText(TextHandle& h) {
  if (h.mode != TextMode::kWriting) return kFileNotOpen;
  if (int err = WriteOut(h)) return err;
  return HostSync(h.host_file, View(h.name));
}

int CloseText(TextHandle& h) {
  if (h.mode == TextMode::kClosed) return kFileNotOpen;
  int err = h.mode == TextMode::kWriting ? WriteOut(h) : 0;
  int close_err = HostClose(h.host_file);
  h.mode = TextMode::kClosed;
  h.host_file = -1;
  h.position = 0;
  h.fill = 0;
  return err ? err : close_err;
}

CountedString ReadLine(TextHandle& h, int capacity) {
  CountedString line = EmptyString(capacity);
  // Takes the characters of the line a buffer at a time.
  while (line.length < line.capacity) {
    if (h.position >= h.fill && !Refill(h)) break;
    const unsigned char* from = h.buffer + h.position;
    int room = line.capacity - line.length;
    int count = h.fill - h.position < room ? h.fill - h.position : room;
    const int taken = LineStop(h, count);
    std::memcpy(line.chars + line.length, from, static_cast<size_t>(taken));
    line.length = static_cast<uint8_t>(line.length + taken);
    h.position += taken;
    if (taken < count) break;  // a CR or Ctrl-Z
  }
  // Most lines end in CR LF within the buffer.
  if (h.position + 1 < h.fill && h.buffer[h.position] == kCR &&
      h.buffer[h.position + 1] == kLF) {
    h.position += 2;
  } else {
    SkipLine(h);
  }
  return line;
}

void SkipLine(TextHandle& h) {
  for (;;) {
    if (h.position >= h.fill && !Refill(h)) return;
    const unsigned char* from = h.buffer + h.position;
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

void Say(std::string_view text) { WriteText(StandardOutput, text); }
void Say(const CountedString& s) { WriteText(StandardOutput, s); }
void Say(char c) { WriteText(StandardOutput, c); }
void SayNumber(int32_t n) { WriteNumber(StandardOutput, n); }

void SayLine(std::string_view text) {
  WriteText(StandardOutput, text);
  WriteLine(StandardOutput);
}

void ReplaceClosed(TextHandle& original, TextHandle& replacement) {
  if (original.mode != TextMode::kClosed || replacement.mode != TextMode::kClosed)
    IoAbort(kFileStillOpen);
  if (int err = HostReplace(View(replacement.name), replacement.identity,
                            View(original.name), original.identity, original.stamp,
                            &original.lock_file))
    IoAbort(err);
  replacement.name = original.name;
}

// ---------------------------------------------------------------------------
// The run

namespace {

// The command-line words, taken once at the start.
std::vector<std::string> command_words;
bool aborting = false;

// A break writes out standard output and ends the run; in the middle of
// writing it out, it lets that write finish first.
void OnBreak() {
  if (writing_standard_output) {
    break_pending = 1;
    return;
  }
  WriteOut(StandardOutput);
  HostExit(kBreakStatus);
}

}  // namespace

void StartRun(int argc, char** argv) {
  HostPrepareStandardFiles();
  HostCommandLine(&argc, &argv);
  // Standard input is the console whatever it is bound to: a file or pipe
  // of answers is read as typed lines, a lone LF ending a line.
  StandardInput = MakeStandardHandle(kHostStandardInput, TextMode::kReading);
  StandardInput.console_input = true;
  StandardOutput = MakeStandardHandle(kHostStandardOutput, TextMode::kWriting);
  NoteOutputKind(StandardOutput);
  command_words.clear();
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') command_words.emplace_back(argv[i]);
  }
  HostOnBreak(OnBreak);
}

void EndRun(int status) {
  if (int err = WriteOut(StandardOutput)) IoAbort(err);
  HostExit(status);
}

void IoAbort(int error) {
  if (!aborting) {
    aborting = true;
    WriteOut(StandardOutput);
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    line[14] = static_cast<char>('0' + error / 100 % 10);
    line[15] = static_cast<char>('0' + error / 10 % 10);
    line[16] = static_cast<char>('0' + error % 10);
    HostWrite(StandardOutput.host_file, reinterpret_cast<const unsigned char*>(line),
              sizeof line - 1, StandardOutput.disk_file);
  }
  HostExit(error & 0xFF);
}

int ArgCount() { return static_cast<int>(command_words.size()); }

CountedString ArgWord(int index) {
  CountedString word = EmptyString(kMaxStringLength);
  if (index >= 1 && index <= ArgCount()) SetString(word, command_words[index - 1]);
  return word;
}

// ---------------------------------------------------------------------------
// Line storage

namespace {

unsigned char line_pool[kLinePoolSize];
int32_t pool_used = 0;

}  // namespace

int32_t FreeMemory() { return kLinePoolSize - pool_used; }

unsigned char* Allocate(int32_t count) {
  if (count < 0 || count > FreeMemory()) IoAbort(kOutOfStorage);
  unsigned char* storage = line_pool + pool_used;
  pool_used += count;
  return storage;
}
