// The run: options, then a check of the order of the input, a merge of
// inputs in order already, or a sort: the inputs are read into a chunk in
// memory, their line ends found in place; a chunk that reaches the buffer
// size is sorted and written as a run to a scratch file; at the end the
// chunk is sorted and written out, merged with the runs if there are any.
// Every road reads its inputs by the same rules (line_input.h), and tells
// the first trouble in the order it reads. Nothing of a sort reaches the
// output before every input has been read, so a sort that fails on an
// input writes nothing; a merge writes its lines as they come. An output
// file named by -o takes the result whole or keeps what it had.
#include "sorter/unix/meraldix_unix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sorter/engine/line_chunk.h"
#include "sorter/engine/lines_on_threads.h"
#include "sorter/engine/memory_budget.h"
#include "sorter/engine/ordered_parts.h"
#include "sorter/engine/run_merge.h"
#include "sorter/engine/sorted_output.h"
#include "sorter/order/key_definition.h"
#include "sorter/order/line_order.h"
#include "sorter/unix/meraldix_help.h"
#include "sorter/unix/debug_output.h"
#include "sorter/unix/sort_options.h"
#include "textio/bytes/byte_file.h"
#include "textio/bytes/error_reason.h"
#include "textio/bytes/line_input.h"
#include "textio/bytes/line_reader.h"
#include "textio/bytes/line_splitter.h"
#include "textio/bytes/memory_room.h"
#include "textio/bytes/unix_program.h"
#include "textio/bytes/replacing_file.h"
#include "textio/bytes/scratch_files.h"
#include "textio/bytes/shown_name.h"
#include "textio/bytes/utf8.h"
#include "textio/host/host.h"

namespace {

// What a step of the run ends with, and at last the run's exit status: a
// type of its own, so that the compiler keeps it apart from an error
// number (DosError) and from a count.
enum Status : int { kDone = 0, kDisorder = 1, kTrouble = kProgramTrouble };

constexpr std::string_view kStandardOutputName = "standard output";
// Standard input where the file itself is in trouble (closed, a folder);
// its lines are told as those of "-".
constexpr std::string_view kStandardInputTitle = "standard input";

// The files a merge of inputs leaves for what it holds open besides them:
// standard input, output and error, two scratch files, the -o file and its
// folder, with room for files inherited.
constexpr uint64_t kMergeFileMargin = 16;
// Lines are counted this long, their line end included, when room for the
// records of an input is made before it is read: few lines are shorter.
constexpr uint64_t kLeastLineBytes = 8;

// ---------------------------------------------------------------------------
// Messages

void Complain(std::string_view text) {
  WriteError(std::string(kProgram) + ": " + std::string(text) + "\n");
}

// "meraldix: NAME: what went wrong" (the name as ShownName writes it);
// returns kTrouble.
Status FileTrouble(std::string_view name, std::string_view what) {
  Complain(ShownName(name) + ": " + std::string(what));
  return kTrouble;
}
Status FileTrouble(std::string_view name, int error) { return FileTrouble(name, ErrorReason(error)); }

// ---------------------------------------------------------------------------
// Reading

// Opens input `name` ("-": standard input, which must have been open when
// the run started). Returns kDone, or kTrouble after saying why not.
Status OpenInput(ByteFile& file, const std::string& name) {
  bool folder = false;
  if (name == kStandardInputName) {
    if (DosError err = OpenStandardInput(file, name, &folder))
      return folder ? FileTrouble(kStandardInputTitle, "is a folder")
                    : FileTrouble(kStandardInputTitle, err);
    return kDone;
  }
  if (DosError err = OpenByteInput(file, name, &folder))
    return folder ? FileTrouble(name, "is a folder") : FileTrouble(name, err);
  return kDone;
}

// "meraldix: NAME:LINE: invalid UTF-8", and when UTF-8 was not asked for,
// how to read a file of an 8-bit code page; in a code page, the byte it
// leaves undefined. Returns kTrouble.
Status NotUtf8(const SortOptions& options, const std::string& name, long long line_number) {
  std::string text = ShownName(name) + ":" + std::to_string(line_number) + ": ";
  if (options.order.encoding != TextEncoding::kUtf8) {
    text += "a byte the code page leaves undefined";
  } else {
    text += "invalid UTF-8";
    if (!options.encoding_given)
      text += " (a file in an 8-bit code page needs -e and its name, such as -e cp437)";
  }
  Complain(text);
  return kTrouble;
}

// "meraldix: NAME:LINE: disorder: TEXT".
void TellDisorder(const std::string& name, long long line_number, std::string_view line) {
  Complain(ShownName(name) + ":" + std::to_string(line_number) + ": disorder: " +
           ShownName(line));
}

bool IsValidIn(std::string_view text, const void* encoding) {
  return IsValidText(text, *static_cast<const TextEncoding*>(encoding));
}

// The rules every input is read by, whoever reads it: lines end as -z says,
// a UTF-8 byte order mark begins no line, and each line is text of the
// encoding.
LineRules InputRules(const SortOptions& options) {
  return {.mode = options.zero_terminated ? LineMode::kNul : LineMode::kText,
          .skip_bom = options.order.encoding == TextEncoding::kUtf8,
          .text = {.valid = IsValidIn, .context = &options.order.encoding}};
}

// Says what stopped the reader of input `name` short of its end (`read`:
// a line that is not text, or a read that failed). Returns kTrouble.
Status ReadTrouble(const SortOptions& options, const std::string& name, const LineReader& reader,
                LineRead read) {
  if (read == LineRead::kInvalid) return NotUtf8(options, name, InvalidLineNumber(reader));
  return FileTrouble(name, reader.error);
}

// The ordinary file -o names, when there is one, and what was read of it
// when it is an input too: it must be unchanged when it is replaced.
struct OutputOriginal {
  bool exists = false;
  FileIdentity identity;
  bool read = false;
  ReadOriginal original;
};

// Where the bytes of the input `file`, just opened, go to be compared
// later: the digest of the output's original the first time that file is
// read, else nowhere (nullptr).
ByteDigest* OutputDigest(OutputOriginal& output, const ByteFile& file) {
  if (!output.exists || output.read || !StartReadOriginal(file, &output.original) ||
      !SameIdentity(output.original.identity, output.identity))
    return nullptr;
  output.read = true;
  return &output.original.digest;
}

// ---------------------------------------------------------------------------
// Checking

// True when `line` may not follow `previous` in the order checked: with
// -u, lines of equal keys may not follow each other either.
bool OutOfOrder(const SortOptions& options, std::string_view previous, std::string_view line) {
  const int order = CompareLines(previous, line, options.order);
  return options.unique ? order >= 0 : order > 0;
}

// Checks the lines of input `name`, the first after `*last` (the last line
// of the inputs before it, when `*has_last`), and leaves there its own
// last line. Returns kDone, kDisorder after telling the first line out of
// order, or kTrouble after saying what went wrong.
Status CheckInput(const SortOptions& options, const std::string& name, std::string* last,
               bool* has_last) {
  ByteFile file;
  if (const Status status = OpenInput(file, name); status != kDone) return status;
  LineReader reader;
  StartLines(reader, file, InputRules(options));
  Status status = kDone;
  for (;;) {
    std::string_view line;
    const LineRead read = NextLine(reader, &line);
    if (read == LineRead::kEnded) break;
    if (read != LineRead::kLine) {
      status = ReadTrouble(options, name, reader, read);
      break;
    }
    const bool in_this = HasPreviousLine(reader);
    if ((in_this || *has_last) &&
        OutOfOrder(options, in_this ? PreviousLine(reader) : std::string_view(*last), line)) {
      if (!options.check_quiet) TellDisorder(name, LineNumber(reader), line);
      status = kDisorder;
      break;
    }
  }
  if (status == kDone && HasLastLine(reader)) {
    last->assign(LastLine(reader));
    *has_last = true;
  }
  CloseByteFile(file);
  return status;
}

Status CheckOrder(const SortOptions& options) {
  std::string last;
  bool has_last = false;
  for (const std::string& name : options.inputs) {
    if (const Status status = CheckInput(options, name, &last, &has_last); status != kDone)
      return status;
  }
  return kDone;
}

// ---------------------------------------------------------------------------
// Writing

// How the result is written: as the first input began and ended its first
// line (with -z, every line ends with NUL).
struct OutputForm {
  std::string_view line_end;
  bool bom = false;  // a byte order mark first
};

OutputForm FormOf(const SortOptions& options, LineEnd first_end, bool first_bom) {
  if (options.zero_terminated) return {std::string_view("\0", 1), first_bom};
  return {first_end == LineEnd::kCRLF || first_end == LineEnd::kCR ? "\r\n" : "\n", first_bom};
}

// Before any input is read: the -o file must be one that can be replaced
// (and when it exists, `original` watches for it among the inputs), else
// standard output must be open, or the lines would go unseen. Returns
// kDone, or kTrouble after saying why not.
Status ReadyOutput(const SortOptions& options, OutputOriginal& original) {
  if (options.output.empty()) {
    if (int err = FlushOutput()) return FileTrouble(kStandardOutputName, err);
    return kDone;
  }
  bool folder = false;
  std::string refusing_folder;
  if (DosError err = CheckReplacing(options.output, &folder, &refusing_folder)) {
    if (folder) return FileTrouble(options.output, "is a folder");
    // The folder is what refuses the new file: named, as the user must
    // change it.
    if (!refusing_folder.empty())
      return FileTrouble(refusing_folder, ErrorReason(err) + " (no new file can be made in this "
                                                              "folder for " +
                                              ShownName(options.output) + ")");
    return FileTrouble(options.output, err);
  }
  original.exists = ReplacedIdentity(options.output, &original.identity);
  return kDone;
}

// Writes the result in `form` through `put(SortedOutput&)`, which returns
// kDone or kTrouble after saying why (a write that fails is the writer's to
// tell), to `writer`, named `name` in messages. Returns kDone or kTrouble.
template <typename Put>
Status PutResult(const SortOptions& options, const OutputForm& form, ByteWriter& writer,
              std::string_view name, Put& put) {
  if (form.bom) {
    PutBytes(writer, std::string_view(reinterpret_cast<const char*>(kByteOrderMark),
                                      sizeof kByteOrderMark));
  }
  // With --debug the lines go through a writer that adds their marks.
  DebugOutput debug{.to = &writer, .order = &options.order, .line_end = form.line_end};
  ByteWriter debug_writer;
  if (options.debug) StartWritingTo(debug_writer, PutDebugBytes, &debug, kWriteBlock);
  SortedOutput out{.writer = options.debug ? &debug_writer : &writer, .line_end = form.line_end,
                   .order = &options.order, .unique = options.unique};
  if (const Status status = put(out); status != kDone) return status;
  if (options.debug) {
    if (DosError err = FlushBytes(debug_writer)) return FileTrouble(name, err);
  }
  if (DosError err = FlushBytes(writer)) return FileTrouble(name, err);
  return kDone;
}

// Writes the result as PutResult does to standard output, or to the -o
// file whole or not at all: it takes the new text only when it is not an
// input, or is still what `original` read of it. Returns kDone or
// kTrouble.
template <typename Put>
Status WriteResult(const SortOptions& options, const OutputOriginal& original, const OutputForm& form,
                Put put) {
  if (options.output.empty()) {
    ByteFile out = StandardOutputFile(kStandardOutputName);
    ByteWriter writer;
    StartWriting(writer, out, kWriteBlock);
    return PutResult(options, form, writer, kStandardOutputName, put);
  }
  const std::string& name = options.output;
  ReplacingFile out;
  bool folder = false;
  if (DosError err = StartReplacing(out, name, &folder))
    return folder ? FileTrouble(name, "is a folder") : FileTrouble(name, err);
  ByteWriter writer;
  StartWritingReplacing(writer, out, kWriteBlock);
  if (const Status status = PutResult(options, form, writer, name, put); status != kDone) {
    AbandonReplacing(out);
    return status;
  }
  const DosError err = original.read ? FinishReplacingUnchanged(out, original.original)
                                     : FinishReplacing(out);
  if (err == kFileChanged)
    return FileTrouble(name, "changed while it was sorted; it keeps what the other program wrote");
  if (err != kNoError && out.in_place)
    return FileTrouble(name, "holds the sorted lines, but the rename may not survive a crash: " +
                                 ErrorReason(err));
  if (err != kNoError) return FileTrouble(name, err);
  return kDone;
}

// ---------------------------------------------------------------------------
// Sorting

// The threads: as --parallel says, by default one a core up to
// kDefaultThreads.
int Threads(const SortOptions& options) {
  if (options.threads != 0) return options.threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kDefaultThreads));
}

// The shares of memory for `options` under the host's limits.
MemoryBudget BudgetFor(const SortOptions& options) {
  const MemoryLimits limits = {.room = MemoryRoom(), .physical = PhysicalMemory()};
  // -S N%: that share of the room the limits leave, or of the machine's
  // memory where they set none.
  const uint64_t may_have = limits.room != UINT64_MAX ? limits.room : limits.physical;
  const uint64_t buffer = options.buffer_percent != 0 ? may_have / 100 * options.buffer_percent
                                                      : options.buffer_size;
  return DecideMemoryBudget(limits, {.buffer = buffer, .threads = Threads(options)});
}

Status ScratchTrouble(const SortedRuns& runs, DosError error) {
  Complain("temporary file in " + ShownName(runs.folder) + ": " + ErrorReason(error));
  return kTrouble;
}

// Every budget leaves the lines at least this much (half the least
// buffer): until the lines held could reach it, the host is not asked for
// its memory and limits.
constexpr uint64_t kUnaskedBuffer = kLeastBuffer / 2;
// Room made for an input before the host is asked: a larger input asks it.
constexpr uint64_t kUnaskedRoom = uint64_t{4} << 20;

// The state of a sort: the chunk being filled and the runs written.
struct SortState {
  const SortOptions* options;
  uint64_t buffer = kUnaskedBuffer;  // for the lines held
  bool buffer_known = false;  // from the host's memory and limits (else kUnaskedBuffer)
  int threads = 1;  // the budget's once asked (RunThreads)
  LineChunk chunk;
  SortedRuns runs;
  LineEnd first_end = LineEnd::kNone;  // of the first input
  bool first_bom = false;  // the first input began with a byte order mark
  OutputOriginal output;
};

// Shares the memory from the host's memory and limits (BudgetFor), once:
// the buffer, the merge's blocks and the threads.
void LearnBuffer(SortState& run) {
  if (run.buffer_known) return;
  run.buffer_known = true;
  const MemoryBudget budget = BudgetFor(*run.options);
  UseThreadShares(budget);
  run.buffer = budget.lines;
  run.runs.read_block = budget.merge.read_block;
  run.runs.fan_in = budget.merge.fan_in;
  run.threads = budget.threads;
  run.runs.threads = run.threads;
}

// The threads of the run, from the budget asked for the first time they
// are needed (no worker thread starts before).
int RunThreads(SortState& run) {
  LearnBuffer(run);
  return run.threads;
}

// The buffer lowered to the lines held, where memory ran out.
void LowerBuffer(SortState& run) {
  LearnBuffer(run);
  run.buffer = std::min<uint64_t>(run.buffer, ChunkBytes(run.chunk));
}

// Sorts the chunk's lines and writes them as a run, keeping the text from
// the line `input` has not ended yet on. Returns kDone or kTrouble.
Status Spill(SortState& run, LineInput& input) {
  RunThreads(run);
  if (const DosError err = WriteRun(run.runs, run.chunk, run.options->order))
    return ScratchTrouble(run.runs, err);
  const size_t keep_from = input.split.line_start;
  KeepTextFrom(run.chunk, keep_from);
  ShiftInput(input, keep_from);
  return kDone;
}

// Whether what the buffer leaves holds `size` bytes of text (with the read
// that finds their end) and a record for as many lines as they can hold,
// a byte each: then no chunk can fill on the way.
bool FitsARecordAByte(const SortState& run, uint64_t size) {
  const uint64_t room = run.buffer - std::min<uint64_t>(run.buffer, ChunkBytes(run.chunk));
  const uint64_t margin = kLeastReadBlock + sizeof(ChunkLine);
  return room > margin && size <= (room - margin) / (sizeof(ChunkLine) + 1);
}

// Whether a file of `size` bytes that fits so is read on the threads:
// large enough to pay for them, its bytes wanted by no digest.
bool ReadsOnThreads(const SortState& run, uint64_t size, const ByteDigest* digest) {
  return run.threads >= 2 && digest == nullptr && size >= kBytesWorthReadThreads;
}

// Makes room in the chunk for the text of `file` when its size is known
// (and for the read that finds its end), and for its lines, within the
// buffer, so that the chunk does not grow (which copies what it holds) on
// the way: once the buffer is known and holds that much, room for the
// most lines the file can hold, address space only until they come where
// the host backs memory as it is written (for a file read on the threads,
// ReadsOnThreads, in large pages); else, or where that much address space
// cannot be had, for lines of kLeastLineBytes each, the chunk growing
// seldom. Where the memory is not there, the chunk grows as the lines
// come. Returns whether the file is read on the threads.
bool ReserveFor(SortState& run, const ByteFile& file, const ByteDigest* digest) {
  if (file.size <= 0) return false;
  // Until the host is asked, room for an input of a few megabytes whole:
  // the lines held, once they reach the least buffer, ask it.
  const uint64_t size = static_cast<uint64_t>(file.size);
  if (!run.buffer_known &&
      ChunkBytes(run.chunk) + size + (size / kLeastLineBytes + 1) * sizeof(ChunkLine) >
          kUnaskedRoom)
    LearnBuffer(run);
  const size_t whole = static_cast<size_t>(run.chunk.text_size + size + kLeastReadBlock);
  if (run.buffer_known && FitsARecordAByte(run, size)) {
    const bool on_threads = ReadsOnThreads(run, size, digest);
    // (A host that backs its memory at once: as many records as below.)
    const uint64_t lines = HostBacksMemoryWhenWritten() ? size + 1 : size / kLeastLineBytes + 1;
    if (ReserveChunk(run.chunk, whole, static_cast<size_t>(run.chunk.count + lines),
                     on_threads ? ChunkFill::kOnThreads : ChunkFill::kAsLinesCome) &&
        run.chunk.text_capacity >= whole) {
      // Read in order: the text's pages and the records' cleared on
      // threads, not one by one as they are first written.
      if (!on_threads)
        PrefaultAhead(run.chunk, static_cast<size_t>(size),
                      size < kBytesWorthThreads ? 1 : RunThreads(run));
      return on_threads;
    }
  }
  const uint64_t buffer = run.buffer_known ? run.buffer : kUnaskedRoom;
  const uint64_t room = buffer > ChunkBytes(run.chunk) ? buffer - ChunkBytes(run.chunk) : 0;
  uint64_t text = std::min<uint64_t>(static_cast<uint64_t>(file.size), room);
  // Text and records of lines that short together within the buffer.
  if (text / kLeastLineBytes * (kLeastLineBytes + sizeof(ChunkLine)) > room)
    text = room / (kLeastLineBytes + sizeof(ChunkLine)) * kLeastLineBytes;
  const uint64_t lines = text / kLeastLineBytes + 1;
  ReserveChunk(run.chunk, static_cast<size_t>(run.chunk.text_size + text + kLeastReadBlock),
               static_cast<size_t>(run.chunk.count + lines));
  // The text's pages and the records' cleared on threads, not one by one
  // as they are first written.
  PrefaultAhead(run.chunk, static_cast<size_t>(text),
                text < kBytesWorthThreads ? 1 : RunThreads(run));
  return false;
}

// Reads input `index` straight into the chunk, a block at a time, and
// adds its lines, each block's checked before the next is read; a chunk
// that reaches the buffer size is spilled as a run. Returns kDone or
// kTrouble.
Status ReadInput(SortState& run, size_t index) {
  const std::string& name = run.options->inputs[index];
  LineChunk& chunk = run.chunk;
  ByteFile file;
  if (const Status status = OpenInput(file, name); status != kDone) return status;
  ByteDigest* const digest = OutputDigest(run.output, file);
  const bool on_threads = ReserveFor(run, file, digest);
  LineInput input;
  StartInput(input, file, InputRules(*run.options), chunk.text_size, digest);
  Status status = kDone;
  // Where no record can be had for a line, it and the lines after it wait
  // for the next chunk.
  auto add = [&](size_t offset, size_t length) {
    if (AddLineAt(chunk, offset, length) == AddResult::kAdded) return true;
    if (chunk.count == 0) {
      Complain("not enough memory");
      status = kTrouble;
    }
    return false;
  };
  // Takes the lines of the text held (once the input has ended, the last
  // one without a line end too); where the records run out, the chunk is
  // spilled and the rest taken anew, the chunks going on at the size
  // reached.
  auto take_held = [&] {
    // Of a file read whole at once, the first line on its own (its end and
    // a byte order mark before it are looked for), with the lines up to
    // an LF after the first read block's worth, so that the threads take
    // the rest.
    const size_t after = input.split.line_start + kReadBlock;
    if (on_threads && input.split.line_number == 0 && chunk.text_size > after) {
      const unsigned char cut = input.rules.mode == LineMode::kText ? kLF : 0;
      const void* const found = std::memchr(chunk.text + after, cut, chunk.text_size - after);
      const size_t first =
          found == nullptr
              ? chunk.text_size
              : static_cast<size_t>(static_cast<const unsigned char*>(found) - chunk.text) + 1;
      if (TakeLines(input, chunk.text, first, add) == TakeResult::kInvalid) {
        status = NotUtf8(*run.options, name, input.invalid_line);
        return;
      }
    }
    for (;;) {
      // Once the threads are known, most of a block's lines on them.
      if (run.buffer_known) TakeLinesOnThreads(chunk, input, run.threads);
      const TakeResult taken = TakeLines(input, chunk.text, chunk.text_size, add);
      if (taken == TakeResult::kInvalid) status = NotUtf8(*run.options, name, input.invalid_line);
      if (taken != TakeResult::kRefused || status != kDone) return;
      LowerBuffer(run);
      if ((status = Spill(run, input)) != kDone) return;
    }
  };
  // The bytes read so far: once they are the whole of the last input's
  // known size, a full chunk is not spilled, as nothing more comes that it
  // would make room for.
  int64_t read_so_far = 0;
  const bool last_input = index + 1 == run.options->inputs.size();
  // A file read on the threads: then read on in order from where its
  // pieces' reads stopped, which finds its end.
  if (on_threads) {
    read_so_far = static_cast<int64_t>(
        ReadOnThreads(chunk, input, 0, static_cast<size_t>(file.size), run.threads));
    take_held();
  }
  while (status == kDone) {
    const bool more = !last_input || file.size <= 0 || read_so_far < file.size;
    // The bytes of a known size yet to come, and their end.
    const uint64_t to_come = file.size <= 0 ? kReadBlock
                             : file.size > read_so_far
                                 ? static_cast<uint64_t>(file.size - read_so_far) + 1
                                 : 1;
    if (ChunkBytes(chunk) >= run.buffer) LearnBuffer(run);
    if (chunk.count > 0 && ChunkBytes(chunk) >= run.buffer && more) {
      if ((status = Spill(run, input)) != kDone) break;
    }
    // A line that fills the buffer alone is read on in the largest blocks.
    const uint64_t left =
        run.buffer > ChunkBytes(chunk) ? run.buffer - ChunkBytes(chunk) : kReadBlock;
    // Of a known size, no more than what is left of it (and its end).
    const size_t block = static_cast<size_t>(
        std::clamp<uint64_t>(std::min(left, to_come), kLeastReadBlock, kReadBlock));
    AddResult why = AddResult::kAdded;
    // A line beyond the buffer doubles its room as it grows: few copies.
    const size_t wanted = chunk.count == 0 && ChunkBytes(chunk) >= run.buffer
                              ? std::max(block, chunk.text_size)
                              : block;
    unsigned char* room = RoomForText(chunk, wanted, &why);
    if (room == nullptr && wanted != block) room = RoomForText(chunk, block, &why);
    if (room == nullptr && chunk.count > 0) {
      // Where memory ran out, the chunks go on at the size reached.
      if (why == AddResult::kNoMemory) LowerBuffer(run);
      if ((status = Spill(run, input)) != kDone) break;
      room = RoomForText(chunk, block, &why);
    }
    if (room == nullptr && why == AddResult::kChunkFull) {
      Complain(ShownName(name) + ":" + std::to_string(input.split.line_number + 1) +
               ": line of 4 GiB or more; not sorted");
      status = kTrouble;
      break;
    }
    if (room == nullptr) {
      Complain("not enough memory");
      status = kTrouble;
      break;
    }
    size_t got = 0;
    if (int err = ReadInputBlock(input, room, block, &got)) {
      status = FileTrouble(name, err);
      break;
    }
    TakeText(chunk, got);
    read_so_far += static_cast<int64_t>(got);
    take_held();
    if (status != kDone || input.ended) break;
  }
  if (index == 0) {
    run.first_end = input.split.first_end;
    run.first_bom = input.split.had_bom;
  }
  CloseByteFile(file);
  return status;
}

// Writes line `i` of the chunk and `line_end` (one or two bytes): in one
// piece where the text of the line is followed by that line end already
// (most lines).
void PutLine(ByteWriter& writer, const LineChunk& chunk, size_t i, std::string_view line_end) {
  const std::string_view text = ChunkText(chunk, i);
  const size_t end = chunk.lines[i].offset + text.size();
  if (end + line_end.size() <= chunk.text_size && chunk.text[end] == line_end[0] &&
      (line_end.size() == 1 || chunk.text[end + 1] == line_end[1])) {
    PutBytes(writer, std::string_view(text.data(), text.size() + line_end.size()));
    return;
  }
  PutBytes(writer, text);
  PutBytes(writer, line_end);
}

// Puts the sorted lines (the chunk's, merged with the runs if any) into
// `out`. Returns kDone or kTrouble.
Status PutSorted(SortState& run, SortedOutput& out) {
  LineChunk& chunk = run.chunk;
  if (!run.runs.runs.empty()) {
    if (const DosError err = MergeRuns(run.runs, chunk, run.options->order, out))
      return ScratchTrouble(run.runs, err);
    return kDone;
  }
  // Sorted in parts, each written once sorted, on threads within the
  // merge's memory, which is not needed; each part leaves out its own
  // repeated keys, and those of the line before it where lines of equal
  // keys may be on both sides of its start.
  const LineOrder& order = run.options->order;
  // Few lines on the calling thread alone, in one part.
  const bool few = !WorthThreads(chunk);
  const int threads = few ? 1 : RunThreads(run);
  std::vector<ChunkPart> parts = PlanChunkParts(chunk, order, threads, few ? 1 : ChunkParts(chunk),
                                                few ? SIZE_MAX : kLinesWorthAThread);
  PutPartsInOrder(parts.size(), threads, kWriteBlock,
                  PartsMemory(MergeMemory(run.runs)), *out.writer,
                  [&](size_t index, ByteWriter& writer) {
                    TakePlannedPart(chunk, order, parts[index], out, writer, [&](size_t i) {
                      PutLine(writer, chunk, i, out.line_end);
                      return writer.error == kNoError;
                    });
                    return writer.error;
                  });
  return kDone;
}

Status SortLines(const SortOptions& options) {
  SortState run;
  run.options = &options;
  if (const Status status = ReadyOutput(options, run.output); status != kDone) return status;
  // The merge's share of the least buffer until the budget is asked.
  const MergeShare least = MergeShareOf(kLeastBuffer);
  run.runs.read_block = least.read_block;
  run.runs.fan_in = least.fan_in;
  run.runs.folder = options.temporary_folder;
  run.runs.line_end = options.zero_terminated ? '\0' : '\n';
  for (size_t i = 0; i < options.inputs.size(); ++i) {
    if (const Status status = ReadInput(run, i); status != kDone) return status;
  }
  // Without runs the chunk is sorted as it is written.
  if (!run.runs.runs.empty()) SortChunk(run.chunk, options.order, run.threads);
  // The merge's blocks from the buffer as it ended, lowered where memory
  // ran out.
  const MergeShare merge = MergeShareOf(run.buffer);
  run.runs.read_block = merge.read_block;
  run.runs.fan_in = merge.fan_in;
  if (ReduceRuns(run.runs, options.order) != kNoError)
    return ScratchTrouble(run.runs, run.runs.error);
  return WriteResult(options, run.output, FormOf(options, run.first_end, run.first_bom),
                     [&](SortedOutput& out) { return PutSorted(run, out); });
}

// ---------------------------------------------------------------------------
// Merging

// An input of a merge (-m), read by the rules of every input: opened and
// its first line read by Start, then handed to the merge a line at a time,
// which checks the order. What stops it is told here.
class MergedFile final : public SortedInput {
 public:
  MergedFile(const SortOptions& options, const std::string& name, bool* told)
      : options_(options), name_(name), told_(told) {}
  MergedFile(const MergedFile&) = delete;
  MergedFile& operator=(const MergedFile&) = delete;
  ~MergedFile() override { CloseByteFile(file_); }

  // Opens the input and reads its first line, in blocks of `block`, the
  // bytes read going to the -o file's original where OutputDigest says.
  // Returns kDone, or kTrouble after saying what stopped it.
  Status Start(size_t block, OutputOriginal& output) {
    if (const Status status = OpenInput(file_, name_); status != kDone) return status;
    StartLines(reader_, file_, InputRules(options_), block, OutputDigest(output, file_));
    started_ = true;
    return Advance();
  }

  // The first line, then each next; at the end the input is closed, so
  // that its file is free for the next one. Returns kNoError, or
  // kGeneralFailure once what stopped the input has been told (`*told`).
  DosError NextLine(std::string_view* line, bool* got) override {
    if (started_) {
      started_ = false;
    } else if (Advance() != kDone) {
      *told_ = true;
      return kGeneralFailure;
    }
    *got = has_line_;
    *line = line_;
    if (!has_line_) CloseByteFile(file_);
    return kNoError;
  }

  std::string_view LineBefore() const override { return PreviousLine(reader_); }

  // Tells the line last read out of order, as -c tells it. Returns
  // kGeneralFailure (`*told`).
  DosError OutOfOrder() override {
    TellDisorder(name_, LineNumber(reader_), line_);
    *told_ = true;
    return kGeneralFailure;
  }

  // How the input's first line ended, and whether a byte order mark began
  // it (once Start has read it).
  LineEnd FirstEnd() const { return FirstLineEnd(reader_); }
  bool HadBom() const { return HadByteOrderMark(reader_); }

 private:
  // Moves on to the next line. Returns kDone (`has_line_` false at the
  // end), or kTrouble after saying what stopped it: a line that is not
  // text, a read that failed.
  Status Advance() {
    const LineRead read = ::NextLine(reader_, &line_);
    has_line_ = read == LineRead::kLine;
    if (read == LineRead::kLine || read == LineRead::kEnded) return kDone;
    return ReadTrouble(options_, name_, reader_, read);
  }

  const SortOptions& options_;
  const std::string& name_;
  bool* told_;
  ByteFile file_;
  LineReader reader_;
  std::string_view line_;
  bool has_line_ = false;
  bool started_ = false;  // the first line read, not yet handed out
};

// Each input's read block: the buffer shared among them, within the
// merge's least and most blocks.
size_t MergeBlock(const SortOptions& options) {
  return MergeInputBlock(BudgetFor(options).buffer, options.inputs.size());
}

// The inputs a merge holds open at once: as many as the host lets the run
// open, less kMergeFileMargin for the files it holds besides, at least 2.
size_t MergeBatch() {
  const uint64_t limit = HostOpenFileLimit();
  if (limit < kMergeFileMargin + 2) return 2;
  return static_cast<size_t>(std::min<uint64_t>(limit - kMergeFileMargin, SIZE_MAX));
}

// Merges the inputs, each in order already, into the output as the lines
// come. Where they are more than MergeBatch, they are merged a batch at a
// time into runs in scratch files, which are merged with the last batch:
// among equal keys the line of the earlier input goes first either way.
// Each batch's inputs are opened and their first lines read in turn.
Status MergeLines(const SortOptions& options) {
  OutputOriginal output;
  if (const Status status = ReadyOutput(options, output); status != kDone) return status;
  const size_t block = MergeBlock(options);
  const size_t batch = MergeBatch();
  // The runs of the batches, merged and read ahead with the budget's
  // shares.
  const MemoryBudget budget = BudgetFor(options);
  UseThreadShares(budget);
  SortedRuns runs;
  runs.read_block = budget.merge.read_block;
  runs.fan_in = budget.merge.fan_in;
  runs.threads = budget.threads;
  runs.folder = options.temporary_folder;
  runs.line_end = options.zero_terminated ? '\0' : '\n';
  bool told = false;  // an input said what stopped it
  OutputForm form;
  std::vector<std::unique_ptr<MergedFile>> files;
  std::vector<SortedInput*> inputs;
  size_t next = 0;
  for (;;) {
    files.clear();
    inputs.clear();
    for (; next < options.inputs.size() && files.size() < batch; ++next) {
      files.push_back(std::make_unique<MergedFile>(options, options.inputs[next], &told));
      inputs.push_back(files.back().get());
      if (const Status status = files.back()->Start(block, output); status != kDone) return status;
      if (next == 0) form = FormOf(options, files.back()->FirstEnd(), files.back()->HadBom());
    }
    if (next == options.inputs.size()) break;
    if (const DosError err = AddMergedRun(runs, inputs, options.order))
      return told ? kTrouble : ScratchTrouble(runs, err);
  }
  return WriteResult(options, output, form, [&](SortedOutput& out) {
    if (const DosError err = MergeRunsAndInputs(runs, inputs, options.order, out))
      return told ? kTrouble : ScratchTrouble(runs, err);
    return kDone;
  });
}

}  // namespace

void RunUnixCommandLine(int argc, char** argv) {
  StartUnixProgram(&argc, &argv);
  SortOptions options;
  ReadSortOptions(argc, argv, &options);
  PrepareLineOrder();
  if (options.debug) {
    for (const std::string& note : DebugNotes(options)) Complain(note);
  }
  Status status = kTrouble;
  try {
    status = options.check   ? CheckOrder(options)
             : options.merge ? MergeLines(options)
                             : SortLines(options);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no caller could be told: the output file is
    // left as it was (the end of the run removes the file beside it), and
    // nothing more is written.
    Complain("not enough memory");
  }
  EndUnixProgram(status);
}

void RunHelp(int argc, char** argv) {
  StartUnixProgram(&argc, &argv);
  ShowAndEnd(MeraldixHelp());
}
